#include "Models/ModelTables.h"

#include "Models/ModelMemoryHooks.h"
#include "protocol/XDravikMessage.h"

#include <initializer_list>
#include <limits>

namespace
{
using R = DravikSubscriptionRecords;

// ---- Values --------------------------------------------------------------------------------
// Text values are built from std::string: a string literal would make a bool.

DataModelValue Int(int v) { return DataModelValue(v); }
DataModelValue ULong(DataModelULong v) { return DataModelValue(v); }
DataModelValue Text(const std::string& v) { return DataModelValue(v); }
DataModelValue Bytes() { return DataModelValue(DataModelVector()); }
DataModelValue Blank() { return DataModelValue(DataModelBlank()); }
DataModelValue Memory(DataModelMemoryHook& hook) { return DataModelValue(DataModelMemory(&hook)); }

constexpr DataModelULong C_ULongMax = std::numeric_limits<DataModelULong>::max();

OrvaneSystemTargetID target_at(OrvaneSystemTargetID first, int offset)
{
    return static_cast<OrvaneSystemTargetID>(static_cast<uint32_t>(first) + static_cast<uint32_t>(offset));
}

// ---- Rows ----------------------------------------------------------------------------------

static_data_object sys_row(OrvaneSystemTargetID target, DataModelValue min, DataModelValue max, DataModelValue def,
                           DataType type, bool persistent, ModelSysCommand command)
{
    return static_data_object{static_cast<uint32_t>(target), std::move(min), std::move(max), std::move(def), type,
                              persistent, HANDLER_SYS, static_cast<std::uintptr_t>(command)};
}

/** Text: any text, since the bounds are empty texts. */
static_data_object text_row(OrvaneSystemTargetID target, const std::string& def, bool persistent,
                            ModelSysCommand command = SYS_CMD_GENERIC)
{
    return sys_row(target, Text(""), Text(""), Text(def), DATA_STRING, persistent, command);
}

/** A persisted IPv4 address held as text. */
static_data_object ipv4_row(OrvaneSystemTargetID target, const std::string& def)
{
    return sys_row(target, Text(""), Text(""), Text(def), DATA_IPV4, true, SYS_CMD_GENERIC);
}

/** A number with int bounds. */
static_data_object int_row(OrvaneSystemTargetID target, int min, int max, int def, bool persistent,
                           ModelSysCommand command = SYS_CMD_GENERIC)
{
    return sys_row(target, Int(min), Int(max), Int(def), DATA_NUMBER, persistent, command);
}

/** A counter or figure that only the daemon writes (unsigned bounds refuse the int that
    incoming text converts to). */
static_data_object ulong_status_row(OrvaneSystemTargetID target)
{
    return sys_row(target, ULong(0), ULong(C_ULongMax), ULong(0), DATA_NUMBER, false, SYS_CMD_GENERIC);
}

/** Bytes kept in the file that the default names. */
static_data_object file_row(OrvaneSystemTargetID target, const std::string& path,
                            ModelSysCommand command = SYS_CMD_GENERIC)
{
    return sys_row(target, Bytes(), Bytes(), Text(path), DATA_FILE, false, command);
}

/** A command without a value. */
static_data_object trigger_row(OrvaneSystemTargetID target, ModelSysCommand command)
{
    return sys_row(target, Blank(), Blank(), Blank(), DATA_NONE, false, command);
}

/** A key computed by a hook at each read. */
static_data_object memory_row(OrvaneSystemTargetID target, ModelMemoryHookSlot& hook)
{
    return sys_row(target, Bytes(), Bytes(), Memory(hook), DATA_MEMORY, false, SYS_CMD_GENERIC);
}

/** A key exchanged with a SHARC core at every poll cycle through its record. Its unsigned
    bounds refuse the int that incoming text converts to: only the daemon's own unsigned writes
    (the answers of the poll, the IO task's values) are stored, a "Set" from outside is not. */
static_data_object dsp_row(OrvaneSystemTargetID target, const hw_subscription_struct& record)
{
    return static_data_object{static_cast<uint32_t>(target), ULong(0), ULong(C_ULongMax), ULong(0), DATA_NUMBER,
                              false, HANDLER_DSP, reinterpret_cast<std::uintptr_t>(&record)};
}

/** A serial port's byte queue on the hardware handler. */
static_data_object queue_row(OrvaneSystemTargetID target)
{
    return static_data_object{static_cast<uint32_t>(target), Bytes(), Bytes(), Bytes(), DATA_BYTE_QUEUE,
                              false, HANDLER_HW, C_HwHandlerArg};
}

// ---- Families ------------------------------------------------------------------------------

/** Keys first_number to last_number of a DSP family whose key 1 is first_target; key n takes
    element n - 1 of the family's records. */
template <std::size_t N>
ModelTable dsp_family(OrvaneSystemTargetID first_target, const std::array<hw_subscription_struct, N>& records,
                      int first_number, int last_number)
{
    ModelTable rows;
    for (int n = first_number; n <= last_number; ++n)
        rows.push_back(dsp_row(target_at(first_target, n - 1), records.at(static_cast<std::size_t>(n - 1))));
    return rows;
}

/** The 24 queue keys of one direction, port 1 first; port n is the family's own row n. */
ModelTable serial_queues(OrvaneSystemTargetID port_1)
{
    ModelTable rows;
    for (int port = 1; port <= C_SerialPortCount; ++port)
        rows.push_back(queue_row(target_at(port_1, port - 1)));
    return rows;
}

ModelTable presets()
{
    ModelTable rows;
    for (int n = 0; n < 200; ++n)
        rows.push_back(file_row(target_at(DravikTarget_Dev_Preset_1, n), "./data/dravik_preset_" + std::to_string(n)));
    return rows;
}

ModelTable join(std::initializer_list<ModelTable> groups)
{
    std::size_t count = 0;
    for (const ModelTable& group : groups)
        count += group.size();
    ModelTable table;
    table.reserve(count);
    for (const ModelTable& group : groups)
        table.insert(table.end(), group.begin(), group.end());
    return table;
}

// ---- The groups, in the one common key order ------------------------------------------------
// Each group is a run of keys that a model holds either entirely or not at all. A group is made
// afresh for each table that holds it and gone once the table holds its rows.

ModelTable serial_inputs() { return serial_queues(DravikTarget_CPU_Serial_Input_1); }
ModelTable serial_outputs() { return serial_queues(DravikTarget_CPU_Serial_Output_1); }

ModelTable input_sp_1() { return dsp_family(DravikTarget_CPU_Input_SP_1, R::input_signals, 1, 1); }
ModelTable input_sp_2_3() { return dsp_family(DravikTarget_CPU_Input_SP_1, R::input_signals, 2, 3); }
ModelTable input_clip_1() { return dsp_family(DravikTarget_CPU_Input_Clip_1, R::input_clip, 1, 1); }
ModelTable input_clip_2_3() { return dsp_family(DravikTarget_CPU_Input_Clip_1, R::input_clip, 2, 3); }
ModelTable output_sp_1() { return dsp_family(DravikTarget_CPU_Output_SP_1, R::output_signals, 1, 1); }
ModelTable output_sp_2_3() { return dsp_family(DravikTarget_CPU_Output_SP_1, R::output_signals, 2, 3); }
ModelTable output_clip_1() { return dsp_family(DravikTarget_CPU_Output_Clip_1, R::output_clip, 1, 1); }
ModelTable output_clip_2_3() { return dsp_family(DravikTarget_CPU_Output_Clip_1, R::output_clip, 2, 3); }

ModelTable logic_in_1_2() { return dsp_family(DravikTarget_CPU_Logic_Input_1, R::logic_in, 1, 2); }
ModelTable logic_in_3_4() { return dsp_family(DravikTarget_CPU_Logic_Input_1, R::logic_in, 3, 4); }
ModelTable logic_in_5_6() { return dsp_family(DravikTarget_CPU_Logic_Input_1, R::logic_in, 5, 6); }
ModelTable logic_in_7_8() { return dsp_family(DravikTarget_CPU_Logic_Input_1, R::logic_in, 7, 8); }
ModelTable logic_out_1_2() { return dsp_family(DravikTarget_CPU_Logic_Output_1, R::logic_out, 1, 2); }
ModelTable logic_out_3_4() { return dsp_family(DravikTarget_CPU_Logic_Output_1, R::logic_out, 3, 4); }
ModelTable logic_out_5_6() { return dsp_family(DravikTarget_CPU_Logic_Output_1, R::logic_out, 5, 6); }
ModelTable logic_out_7_8() { return dsp_family(DravikTarget_CPU_Logic_Output_1, R::logic_out, 7, 8); }

ModelTable control_in_1_32() { return dsp_family(DravikTarget_CPU_Logic_ControlIn_1, R::control_in, 1, 32); }
ModelTable control_in_33_64() { return dsp_family(DravikTarget_CPU_Logic_ControlIn_1, R::control_in, 33, 64); }
ModelTable control_in_65_96() { return dsp_family(DravikTarget_CPU_Logic_ControlIn_1, R::control_in, 65, 96); }
ModelTable control_in_97_128() { return dsp_family(DravikTarget_CPU_Logic_ControlIn_1, R::control_in, 97, 128); }
// Control outputs 1 to 64 have records but no model holds their keys.
ModelTable control_out_65_128() { return dsp_family(DravikTarget_CPU_Logic_ControlOut_1, R::control_out, 65, 128); }
ModelTable preset_triggers() { return dsp_family(DravikTarget_CPU_Logic_PresetTrigger_1, R::preset_trigger, 1, 4); }

ModelTable dsp_load()
{
    ModelTable rows = dsp_family(DravikTarget_CPU_Mips_Overflow_1, R::mips_overflow, 1, 2);
    rows.push_back(ulong_status_row(DravikTarget_CPU_PMDA_Used_1));
    rows.push_back(ulong_status_row(DravikTarget_CPU_PMDA_Used_2));
    rows.push_back(ulong_status_row(DravikTarget_CPU_DMDA_Used_1));
    rows.push_back(ulong_status_row(DravikTarget_CPU_DMDA_Used_2));
    rows.push_back(ulong_status_row(DravikTarget_CPU_ExtMem_Used_1));
    rows.push_back(ulong_status_row(DravikTarget_CPU_ExtMem_Used_2));
    rows.push_back(int_row(DravikTarget_CPU_Temperature, -50, 100, 0, false));
    rows.push_back(ulong_status_row(DravikTarget_CPU_DspErr_Write));
    return rows;
}

ModelTable identity()
{
    return {
        text_row(DravikTarget_Dev_SerialNumber, "", false, SYS_CMD_SERIAL_NO),
        text_row(DravikTarget_Sys_Version, "", false),
        text_row(DravikTarget_Sys_Mac, "", false),
    };
}

ModelTable slot_info()
{
    return {
        sys_row(DravikTarget_Dev_SlotInfo, Bytes(), Bytes(), Bytes(), DATA_BYTES, true, SYS_CMD_SLOT_INFO),
    };
}

ModelTable front_panel_presets()
{
    return {
        int_row(DravikTarget_Dev_SelectedPresetNum, 0, 199, 0, false, SYS_CMD_SELECTED_PRESET_NUM),
        text_row(DravikTarget_Dev_SelectedPresetName, "", false),
        text_row(DravikTarget_Dev_ActivePresetName, "", false),
    };
}

ModelTable model_name()
{
    return {
        text_row(DravikTarget_Dev_Model, "", false, SYS_CMD_MODEL_NAME),
    };
}

ModelTable switches()
{
    return {
        int_row(DravikTarget_Dev_Scheduler_Enable, 0, 1, 0, true),
        int_row(DravikTarget_Dev_Controller_Enable, 0, 1, 0, true),
    };
}

ModelTable sampling_rate()
{
    return {
        int_row(DravikTarget_Dev_SamplingRate, 0, 3, 0, false, SYS_CMD_SAMPLING_RATE),
    };
}

ModelTable device_name()
{
    return {
        text_row(DravikTarget_Dev_Name, "Dravik Device", true, SYS_CMD_DEVICE_NAME),
    };
}

ModelTable project()
{
    return {
        text_row(DravikTarget_Dev_Password, "", true, SYS_CMD_PASSWORD),
        text_row(DravikTarget_Dev_ProjectID, "", true),
        file_row(DravikTarget_CPU_ProjectGroupList, "./data/dravik_group"),
        trigger_row(DravikTarget_Dev_ClearData, SYS_CMD_CLEAR_USER_DATA),
    };
}

ModelTable network()
{
    return {
        sys_row(DravikTarget_Sys_NetworkConfig, Bytes(), Bytes(), Bytes(), DATA_BYTES, false, SYS_CMD_NETWORK_INFO),
        sys_row(DravikTarget_Sys_Dhcp, Int(0), Int(1), Int(1), DATA_BOOL, true, SYS_CMD_GENERIC),
        ipv4_row(DravikTarget_Sys_Ip, "192.168.1.243"),
        ipv4_row(DravikTarget_Sys_Gateway, "192.168.1.1"),
        ipv4_row(DravikTarget_Sys_Subnet, "255.255.255.0"),
        ipv4_row(DravikTarget_Sys_DNSIp, ""),
        text_row(DravikTarget_Sys_Clock, "", false, SYS_CMD_CLOCK_TIME_ZONE),
        text_row(DravikTarget_Sys_TimeZone, "", true, SYS_CMD_CLOCK_TIME_ZONE),
        int_row(DravikTarget_Sys_NTPEnable, 0, 1, 0, true, SYS_CMD_CLOCK_TIME_ZONE),
    };
}

ModelTable project_files()
{
    return {
        text_row(DravikTarget_Dev_Netlist_Hash, "", true),
        text_row(DravikTarget_Dev_Netlist_Size, "", true),
        file_row(DravikTarget_Dev_Netlist, "./data/dravik_netlist"),
        text_row(DravikTarget_Dev_Schematic_Hash, "", true),
        text_row(DravikTarget_Dev_Schematic_Size, "", true),
        file_row(DravikTarget_Dev_Schematic, "./data/dravik_schematic"),
        memory_row(DravikTarget_Dev_CurrentValue, model_hooks::current_value()),
        int_row(DravikTarget_Dev_CurrentPreset, 0, 199, 0, true, SYS_CMD_PRESET_RECALL),
        // 1000 means no power-on preset.
        int_row(DravikTarget_Dev_PowerOnPreset, 0, 1000, 1000, true),
        int_row(DravikTarget_Dev_Mute, 0, 1, 0, false, SYS_CMD_ANALOG_MUTE),
        int_row(DravikTarget_Dev_Flash, 0, 1, 0, false, SYS_CMD_FRONT_PANEL_FLASH),
        memory_row(DravikTarget_Dev_PresetInfo, model_hooks::preset_info()),
        int_row(DravikTarget_Dev_PresetDelete, 0, 199, 0, false, SYS_CMD_PRESET_DELETE),
    };
}

ModelTable preset_files() { return presets(); }

ModelTable commands()
{
    return {
        trigger_row(DravikTarget_Dev_NetlistInit, SYS_CMD_NETLIST_INIT),
        trigger_row(DravikTarget_Dev_NetlistRun, SYS_CMD_NETLIST_RUN),
        file_row(DravikTarget_Dev_Firmware, "./tmp/dravik_fw.zip"),
        text_row(DravikTarget_Dev_FirmwareRun, "", false, SYS_CMD_UPGRADE_RUN),
        // The file-transfer keys only route a request to its command; they name no file.
        sys_row(DravikTarget_CPU_File_Upload, Bytes(), Bytes(), Bytes(), DATA_FILE, false, SYS_CMD_FILE_TRANSFER),
        sys_row(DravikTarget_CPU_File_Download, Bytes(), Bytes(), Bytes(), DATA_FILE, false, SYS_CMD_FILE_TRANSFER),
        text_row(DravikTarget_CPU_File_Info, "", false, SYS_CMD_FILE_TRANSFER),
        trigger_row(DravikTarget_CPU_File_Delete, SYS_CMD_FILE_TRANSFER),
        file_row(DravikTarget_Dev_3rdPartyConfig, "./data/dravik_thirdparty"),
        // Packs the logs whatever the value; the key itself stays 0.
        int_row(DravikTarget_CPU_Log_Prepare, 0, 0, 0, false, SYS_CMD_LOG_PREPARE),
    };
}
/** The rows of the two models with serial IO, Mosk1 and Mosk2. */
ModelTable mosk_with_serial_io()
{
    return join({
        serial_inputs(), serial_outputs(),
        input_sp_1(), input_sp_2_3(), input_clip_1(), input_clip_2_3(),
        output_sp_1(), output_sp_2_3(), output_clip_1(), output_clip_2_3(),
        logic_in_1_2(), logic_in_3_4(), logic_in_5_6(), logic_in_7_8(),
        logic_out_1_2(), logic_out_3_4(), logic_out_5_6(), logic_out_7_8(),
        control_in_1_32(), control_in_33_64(), control_in_65_96(), control_in_97_128(),
        control_out_65_128(), preset_triggers(), dsp_load(),
        identity(), slot_info(), front_panel_presets(), model_name(), switches(), sampling_rate(), device_name(), project(),
        network(), project_files(), preset_files(), commands(),
    });
}
} // namespace

// ---- The six tables, in construction order ---------------------------------------------------

const ModelTable static_data_table_Vint = join({
    input_sp_1(), input_clip_1(), output_sp_1(), output_clip_1(),
    logic_in_1_2(), logic_in_5_6(), logic_in_7_8(),
    logic_out_1_2(), logic_out_5_6(), logic_out_7_8(),
    control_in_1_32(), control_in_65_96(), control_in_97_128(),
    control_out_65_128(), preset_triggers(), dsp_load(),
    identity(), slot_info(), switches(), sampling_rate(), device_name(), project(), network(), project_files(),
    preset_files(), commands(),
});

const ModelTable static_data_table_Mosk = join({
    input_sp_1(), input_sp_2_3(), input_clip_1(), input_clip_2_3(),
    output_sp_1(), output_sp_2_3(), output_clip_1(), output_clip_2_3(),
    logic_in_1_2(), logic_in_3_4(), logic_in_5_6(),
    logic_out_1_2(), logic_out_3_4(), logic_out_5_6(),
    control_in_1_32(), control_in_33_64(), control_in_65_96(),
    preset_triggers(), dsp_load(),
    identity(), slot_info(), front_panel_presets(), switches(), sampling_rate(), device_name(), project(), network(),
    project_files(), preset_files(), commands(),
});

const ModelTable static_data_table_Mosk1 = mosk_with_serial_io();

// Mosk2 is Mosk1's board without the network GPIO service: the same keys, row for row.
const ModelTable static_data_table_Mosk2 = mosk_with_serial_io();

const ModelTable static_data_table_Sornet = join({
    input_sp_1(), input_clip_1(), output_sp_1(), output_clip_1(),
    logic_in_1_2(), logic_in_3_4(), logic_in_5_6(),
    logic_out_1_2(), logic_out_3_4(), logic_out_5_6(),
    control_in_1_32(), control_in_33_64(), control_in_65_96(),
    preset_triggers(), dsp_load(),
    identity(), slot_info(), front_panel_presets(), model_name(), switches(), sampling_rate(), device_name(), project(),
    network(), project_files(), preset_files(), commands(),
});

const ModelTable static_data_table_Orsk = join({
    input_sp_1(), identity(), slot_info(), sampling_rate(),
});

// ---- Models --------------------------------------------------------------------------------

const std::array<DravikModelTableEntry, 6> C_ModelTableEntries = {{
    // id, other spelling, init, table, {ramp stride, logic points, control inputs, DSP platform, Dante module,
    //                   front panel, network GPIO, serial IO capable, serial IO above digit}
    {"DRAVIK_VINT", nullptr, "dravik_vint_model_init", &static_data_table_Vint, {2, 4, 4, 1, 1, 0, true, true, 4}},
    {"DRAVIK_MOSK", nullptr, "dravik_mosk_model_init", &static_data_table_Mosk, {8, 16, 16, 2, 2, 1, false, false, 0}},
    {"DRAVIK_MOSK1", nullptr, "dravik_mosk1_model_init", &static_data_table_Mosk1, {2, 4, 4, 2, 2, 1, true, true, 2}},
    {"DRAVIK_MOSK2", nullptr, "dravik_mosk2_model_init", &static_data_table_Mosk2, {2, 4, 4, 2, 2, 1, false, true, 2}},
    {"SORNET", "Sornet", "dravik_sornet_model_init", &static_data_table_Sornet, {2, 4, 4, 2, 2, 2, false, true, 2}},
    {"ORSK", "Orsk", "orsk_model_init", &static_data_table_Orsk, {2, 4, 4, 1, 1, 0, false, false, 0}},
}};

const DravikModelTableEntry* find_model_table(const std::string& model_id)
{
    for (const auto& entry : C_ModelTableEntries)
        if (model_id == entry.model_id || (entry.other_model_id != nullptr && model_id == entry.other_model_id))
            return &entry;
    return nullptr;
}

bool model_uses_serial_io(const std::string& model_id, const std::string& board_version)
{
    const DravikModelTableEntry* entry = find_model_table(model_id);
    if (entry == nullptr || !entry->properties.serial_io_capable)
        return false;
    // The first character as the board's firmware text has it; an empty text is its
    // terminating zero, far below any digit.
    const int digit = static_cast<int>(static_cast<signed char>(board_version.empty() ? '\0' : board_version[0])) - '0';
    return digit > entry->properties.serial_io_above_digit;
}

namespace
{
std::string port_key(OrvaneSystemTargetID port_1, int slot)
{
    if (slot < 0 || slot >= C_SerialPortCount)
        return std::string();
    return XDravikMessage::C_systemTarget[target_at(port_1, slot)];
}
} // namespace

std::string serial_output_key(int slot)
{
    return port_key(DravikTarget_CPU_Serial_Output_1, slot);
}

std::string serial_input_key(int slot)
{
    return port_key(DravikTarget_CPU_Serial_Input_1, slot);
}
