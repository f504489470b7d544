#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/SysMsgHandler.h"
#include "Models/ModelSelect.h"
#include "Models/ModelTables.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"
#include "Utility/Util.h"

#include "board/XDeviceIo.h"
#include "foundation/XDevicePath.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>
#include <thread>

using namespace dravik::micro;

std::atomic<std::uint32_t> nReadI2C_TotalCnt{0};
std::atomic<std::uint32_t> nReadI2C_ErrCnt{0};
std::atomic<std::uint32_t> nReadI2C_RetryCnt{0};
std::uint32_t nReadSPI_TotalCnt[24] = {};
std::uint32_t nReadSPI_ErrCnt[24] = {};

namespace
{
std::mutex bring_up_hooks_mutex;
board_bring_up::Hooks bring_up_hooks;

board_bring_up::Hooks current_bring_up_hooks()
{
    std::lock_guard<std::mutex> lock(bring_up_hooks_mutex);
    return bring_up_hooks;
}

std::unique_ptr<DravikModelInfo> make_model_info(const std::string& model_identifier, const std::string& model_name)
{
    const board_bring_up::Hooks hooks = current_bring_up_hooks();
    if (hooks.make_model_info)
        return hooks.make_model_info(model_identifier, model_name);
    return std::make_unique<DravikModelInfo>(model_identifier, model_name);
}

void park_for_ever()
{
    const board_bring_up::Hooks hooks = current_bring_up_hooks();
    if (hooks.park)
        hooks.park();
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

// Card types the board logic acts on.
constexpr int C_CardMicLine = 1;
constexpr int C_CardControlIn = 8;
constexpr int C_CardLogicOut = 9;
constexpr int C_CardSerial = 10;
constexpr int C_CardConfigurableLogic = 11;
constexpr int C_CardUsb = 12;
constexpr int C_CardAes = 17;
// Cards of types 8 to 253 carry a firmware version of their own.
constexpr int C_FirstVersionedCard = 8;
constexpr int C_LastVersionedCard = 253;

// Card-kind words of configurable logic and AES cards.
constexpr int C_KindUnusable = 999999;
bool is_logic_input_kind(int kind)
{
    return kind == 600103 || kind == 600119 || kind == 600123 || kind == 600124;
}
bool is_logic_output_kind(int kind)
{
    return kind == 600120 || kind == 600122;
}
constexpr int C_KindAesMode0 = 600131;

constexpr int C_ReadAttempts = 3;
// Outcomes of a control-input read.
constexpr int C_ReadDone = 0;
constexpr int C_ReadGivenUp = 1;
constexpr int C_ReadRefused = 2;
constexpr int C_ModelRecordSize = 97;
constexpr int C_BootStampsSize = 28;
constexpr int C_SpiCountersSize = 192;
constexpr int C_SerialNumberLength = 24;
constexpr int C_UsbNameFrame = 33;
constexpr int C_UsbNameMaxLength = 31;
constexpr std::uint8_t C_UsbHoldoffVolume = 10;
constexpr std::uint8_t C_UsbHoldoffMute = 30;
constexpr int C_PhantomMuteMs = 10;
constexpr int C_PhantomUnmuteRamp = 500;

const char* const C_SlotInfoKey = "/Dev/SlotInfo";
const char* const C_PasswordKey = "/Dev/Password";

std::uint32_t be32(const std::vector<std::uint8_t>& b, size_t at = 0)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

std::string mac_text(const std::array<std::uint8_t, 6>& mac)
{
    std::string text;
    for (size_t i = 0; i < mac.size(); ++i)
        text += (i > 0 ? ":" : "") + hex2(mac[i]);
    return text;
}

// A NUL-padded text field of the model record; a field that fills all its bytes ends there.
std::string record_text(const std::vector<std::uint8_t>& record, size_t from, size_t length)
{
    std::string text;
    for (size_t i = from; i < from + length && record[i] != 0; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

std::uint8_t byte_of(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

DravikPlatformLogic* sys_board_logic()
{
    return dynamic_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic());
}

// ---- Construction ---------------------------------------------------------------------------

DravikPlatformLogic::DravikPlatformLogic() : K10Interface(C_busDevice, C_slaveAddress)
{
    PlatformName = "DRAVIK";

    std::vector<std::uint8_t> reply;
    linux_end_time = read_bytes(0, C_cmdGetClock, reply) == 4 ? be32(reply) : 0;

    std::printf("Wait for main board to initialize ");
    std::fflush(stdout);
    while (!(read_bytes(0, C_cmdBoardReady, reply) == 1 && reply[0] == 1))
    {
        std::printf(".");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(C_BoardReadyPollMs));
    }
    std::printf("\r\n");

    if (read_bytes(0, C_cmdBootStamps, reply) == C_BootStampsSize)
    {
        std::printf("FPGA Start = %d   FPGA End = %d\r\n", static_cast<int>(be32(reply, 0)), static_cast<int>(be32(reply, 4)));
        std::printf("Dante Start = %d   Dante End = %d\r\n", static_cast<int>(be32(reply, 8)),
                    static_cast<int>(be32(reply, 12)));
        std::printf("Linux Start = %d   Linux End = %d\r\n", static_cast<int>(be32(reply, 24)),
                    static_cast<int>(linux_end_time));
        const std::uint32_t done = read_bytes(0, C_cmdGetClock, reply) == 4 ? be32(reply) : 0;
        std::printf("All Done = %d\r\n", static_cast<int>(done));
    }
    std::fflush(stdout);

    send(C_cmdHostStarted, {});
    get_board_info();
    if (model_info->frontpanel_type == 1)
        frontpanel_write_status(1);
}

DravikPlatformLogic::~DravikPlatformLogic()
{
    // A board logic that goes away takes itself out of the links it was plugged into.
    if (HwMsgHandler::get_board_logic() == this)
        HwMsgHandler::set_board_logic(nullptr);
    if (SharcInterface::GetBoardServices() == this)
        SharcInterface::SetBoardServices(nullptr);
    if (NetworkSetup::board_logic() == this)
        NetworkSetup::set_board_logic(nullptr);
}

void DravikPlatformLogic::get_board_info()
{
    std::vector<std::uint8_t> reply;

    std::ifstream osFile(XgetDevicePath("/usr/share/os_ver.txt").toStdString());
    if (osFile)
    {
        std::string line;
        std::getline(osFile, line);
        os_version = line.substr(0, 7);
        DebugMsg::print_console("OS Version = ", os_version);
    }
    else
        DebugMsg::print_console("Cannot open OS version file");

    const std::string serial = read_serial_no();
    if (serial.empty())
        DebugMsg::print_console("Invalid or no Serial #.");
    else
        DebugMsg::print_console("Serial # = ", serial);

    DebugMsg::print_console("Device MAC address: ", NetworkMisc::get_hw_addr("eth0"));

    if (read_bytes(0, C_cmdHardwareId, reply) == 2)
    {
        hardware_id = static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
        DebugMsg::print_console("Hardware ID: 0x", hex2(hardware_id >> 8), hex2(hardware_id));
    }

    if (read_bytes(0, C_cmdBootVersion, reply) == 2)
    {
        boot_version = static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
        DebugMsg::print_console("Boot Ver: v", hex2(reply[0]), ".", hex2(reply[1]));
    }
    else
        boot_version = 0;

    if (read_bytes(0, C_cmdFpgaType, reply) == 1)
    {
        fpga_type = reply[0];
        DebugMsg::print_console("FPGA Type: ", hex2(fpga_type));
    }
    else
        DebugMsg::print_console("Cannot read FPGA Type!\r\n");

    std::string modelName;
    std::string modelId;
    if (read_bytes(0, C_cmdModelRecord, reply) == C_ModelRecordSize)
    {
        modelName = record_text(reply, 32, 32);
        modelId = record_text(reply, 64, 32);
    }
    try
    {
        model_info = make_model_info(modelId, modelName);
    }
    catch (const std::bad_alloc&)
    {
        // Nothing of the daemon can run without its model.
        park_for_ever();
    }
    if (!model_info->is_known())
        DebugMsg::print_console("Unknown model identifier: \"", modelId, "\"; no data model will be built");

    if (read_bytes(0, C_cmdSamplingRate, reply) == 1)
    {
        sampling_rate = reply[0];
        DebugMsg::print_console("Sampling Rate Configured: ", sampling_rate);
    }
    else if (boot_version == 0)
    {
        DebugMsg::print_console("Cannot retrieve sampling rate.  Defaulted to 48K.");
        sampling_rate = 0;
    }

    if ((get_k10_status() & C_statusSamplingRateMismatch) != 0)
    {
        DebugMsg::print_console("Sampling Rate Mismatched, DSP will be disabled");
        if (nDspBootMode != C_DspBootMemoryTest)
            nDspBootMode = C_DspBootOff;
    }

    bool answered = false;
    const std::string mainVersion = version_of(0, &answered);
    if (answered)
    {
        board_version = mainVersion;
        DebugMsg::print_console("Main Board Version: ", board_version);
    }

    read_bytes(0, C_cmdBoardQuery, reply);

    const int count = read_bytes(0, C_cmdSlotTypes, reply);
    slot_count = count > 0 ? count : 0;
    std::string slotsLine;
    for (int s = 0; s < slot_count; ++s)
    {
        slot_types.push_back(reply[static_cast<size_t>(s)]);
        slot_versions.emplace_back();
        slotsLine += " [" + hex2(reply[static_cast<size_t>(s)]) + "]";
    }
    if (slot_count > 0)
    {
        DebugMsg::print_console("Slots:", slotsLine);
        std::string versionsLine;
        for (int j = 1; j <= slot_count; ++j)
        {
            bool slotAnswered = false;
            const std::string version = version_of(j, &slotAnswered);
            if (!slotAnswered)
                continue;
            const int type = slot_types[static_cast<size_t>(j - 1)];
            slot_versions[static_cast<size_t>(j - 1)] =
                (type < C_FirstVersionedCard || type > C_LastVersionedCard) ? "N/A" : version;
            versionsLine += " [" + slot_versions[static_cast<size_t>(j - 1)] + "]";
        }
        DebugMsg::print_console("Slot Version: ", versionsLine);
    }

    if (model_info->frontpanel_type != 0)
    {
        bool panelAnswered = false;
        const std::string version = version_of(slot_count + 1, &panelAnswered);
        if (panelAnswered)
        {
            frontpanel_version = version;
            DebugMsg::print_console("Frontpanel Version: ", frontpanel_version);
        }
    }

    if (read_bytes(0, C_cmdDanteMac, reply) == 12)
    {
        std::copy(reply.begin(), reply.begin() + 6, dante_mac[0].begin());
        std::copy(reply.begin() + 6, reply.begin() + 12, dante_mac[1].begin());
        dante_present = dante_mac[0] != std::array<std::uint8_t, 6>{};
        if (dante_present)
            DebugMsg::print_console("Dante Primary: ", mac_text(dante_mac[0]), "   Dante Secondary: ", mac_text(dante_mac[1]));
        else if (model_info->dante_module == 1)
            DebugMsg::print_console("Ultimo card is not installed, DSP is forced to be disabled");
        else if (model_info->dante_module == 2)
            DebugMsg::print_console("Brooklyn-II is not installed, DSP running with local oscillator");
    }
}

// ---- Data model ---------------------------------------------------------------------------

bool DravikPlatformLogic::sys_structure_init()
{
    const ModelTable* table = model_info->model_table;
    if (table == nullptr)
    {
        DebugMsg::print_console("No model table for model \"", model_info->model_id, "\"");
        return false;
    }
    DataModelContainer* data = DataModelContainer::GetInstance();
    SysMsgHandler* sys = SysMsgHandler::GetInstance();
    for (const static_data_object& row : *table)
    {
        const std::string key = row.key();
        try
        {
            data->create(key, row.min_value, row.max_value, row.default_value, row.data_type, row.persistent,
                         CREATION_MODEL_TABLE, row.handler_type);
        }
        catch (const std::exception&)
        {
            // A key the container could not make is passed over; the row still registers.
        }
        if (row.handler_type == HANDLER_SYS)
            sys->set_handler(key, sys_command_factory(static_cast<std::uint32_t>(row.handler_arg)));
        else if (row.handler_type == HANDLER_DSP)
        {
            const hw_subscription_struct* record = row.subscription();
            if (record != nullptr)
                DspMsgHandler::GetInstance()->add_hardware_subscription(key, record->core, record->command());
        }
    }
    return true;
}

// ---- Slots and mute -------------------------------------------------------------------------

bool DravikPlatformLogic::config_slots()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    const std::vector<unsigned char> info = DataModelContainer::variant_to_vector(data->get_data(C_SlotInfoKey));
    std::lock_guard<std::mutex> lock(state_mutex);
    slot_ctl_types.clear();
    if (info.empty() || info.size() % 4 != 0)
    {
        DebugMsg::print_console("slot vector size = ", info.size());
        slot_ctl_types.assign(static_cast<size_t>(slot_count), C_KindUnusable);
        return false;
    }

    const int stride = model_info->io_ramp_stride;
    for (size_t i = 0; i < info.size() / 4; ++i)
    {
        const int kind = static_cast<int>(std::uint32_t(info[4 * i]) | std::uint32_t(info[4 * i + 1]) << 8 |
                                          std::uint32_t(info[4 * i + 2]) << 16 | std::uint32_t(info[4 * i + 3]) << 24);
        slot_ctl_types.push_back(kind);
        if (i >= slot_types.size())
            continue;
        const int slot = static_cast<int>(i);
        switch (slot_types[i])
        {
        case C_CardConfigurableLogic:
        {
            DebugMsg::print_console("Slot ", slot + 1, ": ", kind);
            const std::uint8_t mode = is_logic_input_kind(kind)    ? C_gpioModeInputs
                                      : is_logic_output_kind(kind) ? C_gpioModeOutputs
                                                                   : C_gpioModePlain;
            send(C_cmdGpioMode, {byte_of(slot), mode});
            break;
        }
        case C_CardAes:
            DebugMsg::print_console("Slot ", slot + 1, ": ", kind);
            set_aes_mode(slot, kind == C_KindAesMode0 ? 0 : 1);
            break;
        case C_CardSerial:
        {
            DebugMsg::print_console("Slot ", slot + 1, ": ", kind);
            const std::string key = generate_target_string("DSP", "DVKANLG0", 2, 2, slot, 0, 7);
            set_baud_rate(slot, static_cast<std::uint16_t>(data->get_data_to_int(key)));
            break;
        }
        case 1:
        case 3:
        case C_CardUsb:
        {
            SharcInterface* dsp = DspMsgHandler::GetInstance();
            dsp->set_io_ramp(slot * stride, 1);
            dsp->set_io_ramp(slot * stride + 1, 1);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

bool DravikPlatformLogic::device_mute(bool mute)
{
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    std::uint8_t muteByte = 1;
    if (!mute)
    {
        if (dsp->is_netlist_ok())
            muteByte = 0;
        else
            DebugMsg::print_console("Netlist not ready, forced to stay muted.");
    }
    dsp->set_config_unmute(muteByte == 0);
    const bool sent = send(C_cmdMute, {muteByte});
    DebugMsg::print_console(muteByte != 0 ? "Device muted" : "Device unmuted");
    return sent;
}

// ---- Accessors ------------------------------------------------------------------------------

std::vector<int> DravikPlatformLogic::get_slot_ctl_type() const
{
    std::lock_guard<std::mutex> lock(state_mutex);
    return slot_ctl_types;
}

std::string DravikPlatformLogic::get_slot_version(int slot) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= slot_versions.size())
        throw std::out_of_range("get_slot_version: no slot " + std::to_string(slot));
    return slot_versions[static_cast<size_t>(slot)];
}

std::array<std::uint8_t, 6> DravikPlatformLogic::get_dante_mac(int index) const
{
    return index == 1 ? dante_mac[1] : dante_mac[0];
}

int DravikPlatformLogic::get_action_trigger_preset(int trigger) const
{
    std::lock_guard<std::mutex> lock(state_mutex);
    if (trigger < 0 || static_cast<size_t>(trigger) >= action_triggers.size())
        return -1;
    const ActionTrigger& t = action_triggers[static_cast<size_t>(trigger)];
    if (t.type != 1 || t.data.size() < 2)
        return -1;
    return t.data[0] << 8 | t.data[1];
}

void DravikPlatformLogic::set_action_triggers(std::vector<ActionTrigger> triggers)
{
    std::lock_guard<std::mutex> lock(state_mutex);
    action_triggers = std::move(triggers);
}

int DravikPlatformLogic::do_action_trigger(int trigger)
{
    int type = 0;
    int preset = -1;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        if (trigger < 0 || static_cast<size_t>(trigger) >= action_triggers.size())
            return 0;
        const ActionTrigger& t = action_triggers[static_cast<size_t>(trigger)];
        type = t.type;
        if (t.type == 1 && t.data.size() >= 2)
            preset = t.data[0] << 8 | t.data[1];
    }
    // The recall runs outside the lock: it may load a netlist's triggers anew.
    if (preset >= 0 && preset <= 199)
        preset_recall(preset, false);
    return type;
}

bool DravikPlatformLogic::have_password() const
{
    return !DataModelContainer::GetInstance()->get_data_to_str(C_PasswordKey).empty();
}

int DravikPlatformLogic::get_hid_mute_debounce(int slot) const
{
    return slot >= 0 && slot < C_HidMuteSlots ? nHidMuteDebounce[static_cast<size_t>(slot)].load() : 0;
}

void DravikPlatformLogic::set_hid_mute_debounce(int slot, int value)
{
    if (slot >= 0 && slot < C_HidMuteSlots)
        nHidMuteDebounce[static_cast<size_t>(slot)].store(value);
}

int DravikPlatformLogic::get_dsp_platform()
{
    return model_info ? model_info->dsp_platform : 0;
}

int DravikPlatformLogic::get_sampling_rate()
{
    return sampling_rate;
}

// ---- Link helpers ---------------------------------------------------------------------------

bool DravikPlatformLogic::slot_is(int slot, std::initializer_list<int> types) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= slot_types.size())
        return false;
    for (int t : types)
        if (slot_types[static_cast<size_t>(slot)] == t)
            return true;
    return false;
}

bool DravikPlatformLogic::send(int command, std::initializer_list<std::uint8_t> payload)
{
    return send(command, std::vector<std::uint8_t>(payload));
}

bool DravikPlatformLogic::send(int command, const std::vector<std::uint8_t>& payload)
{
    return write(0, command, payload.data(), static_cast<int>(payload.size())) == 1;
}

int DravikPlatformLogic::read_bytes(int target, int command, std::vector<std::uint8_t>& out)
{
    std::uint8_t buffer[C_maxData];
    const int n = read(target, command, buffer);
    out.assign(buffer, buffer + (n > 0 ? n : 0));
    return n;
}

std::string DravikPlatformLogic::version_of(int target, bool* answered)
{
    std::vector<std::uint8_t> reply;
    *answered = read_bytes(target, C_cmdVersion, reply) == 2;
    return *answered ? std::to_string(reply[0]) + "." + std::to_string(reply[1]) : std::string();
}

// ---- Microcontroller operations -------------------------------------------------------------

std::uint16_t DravikPlatformLogic::get_k10_status()
{
    std::vector<std::uint8_t> reply;
    if (read_bytes(0, C_cmdStatus, reply) == 2)
        last_status.store(static_cast<std::uint16_t>(reply[0] << 8 | reply[1]));
    return last_status.load();
}

bool DravikPlatformLogic::set_k10_status(std::uint16_t code, std::uint8_t value)
{
    return send(C_cmdStatus, {byte_of(code >> 8), byte_of(code), value});
}

bool DravikPlatformLogic::clear_k10_data()
{
    return send(C_cmdClearData, {});
}

bool DravikPlatformLogic::set_phantom(int channel, std::uint8_t value)
{
    // Types 1 and 3: the type with bit 1 cleared is 1.
    if (channel < 0 || !slot_is(channel / 2, {1, 3}))
        return false;
    // The switch of the phantom supply clicks; the channel is muted around it.
    SharcInterface* dsp = DspMsgHandler::GetInstance();
    dsp->set_io_mute(channel, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(C_PhantomMuteMs));
    const bool sent = send(C_cmdPhantom, {byte_of(channel), value});
    dsp->set_io_mute(channel, 0, C_PhantomUnmuteRamp);
    return sent;
}

bool DravikPlatformLogic::set_miclevel(int channel, int level)
{
    if (channel < 0 || !slot_is(channel / 2, {1, 3}))
        return false;
    return send(C_cmdMicLevel, {byte_of(channel), byte_of(level)});
}

bool DravikPlatformLogic::set_ledsink(int sink, std::uint8_t value)
{
    if (sink < 0 || !slot_is(sink / 4, {C_CardLogicOut, C_CardConfigurableLogic}))
        return false;
    return send(C_cmdLedSink, {byte_of(sink), value});
}

bool DravikPlatformLogic::set_k10_led(int led, std::uint8_t value)
{
    return send(C_cmdLedBase + led, {value});
}

bool DravikPlatformLogic::flash_k10_led(bool on)
{
    return send(C_cmdFlashLed, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

bool DravikPlatformLogic::set_error_led(bool on)
{
    return send(C_cmdErrorLed, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

bool DravikPlatformLogic::set_io_sp_clip(const std::vector<std::uint8_t>& record)
{
    if (record.size() != 16)
        return false;
    return send(C_cmdSignalClip, record);
}

bool DravikPlatformLogic::set_k10_fan_speed(std::uint8_t speed)
{
    return send(C_cmdFanSpeed, {speed});
}

void DravikPlatformLogic::refresh_wdt()
{
    send(C_cmdWatchdog, {C_watchdogRefresh});
}

bool DravikPlatformLogic::ip_reset_complete()
{
    return send(C_cmdIpResetComplete, {});
}

std::uint32_t DravikPlatformLogic::get_time(bool& ok)
{
    std::vector<std::uint8_t> reply;
    if (read_bytes(0, C_cmdGetClock, reply) != 4)
    {
        DebugMsg::print_console("Failed to update RTC");
        ok = false;
        return 0;
    }
    ok = true;
    return be32(reply);
}

bool DravikPlatformLogic::set_time(std::uint32_t seconds)
{
    return send(C_cmdSetClock, {byte_of(static_cast<int>(seconds >> 24)), byte_of(static_cast<int>(seconds >> 16)),
                                byte_of(static_cast<int>(seconds >> 8)), byte_of(static_cast<int>(seconds))});
}

void DravikPlatformLogic::sys_reset()
{
    DebugMsg::print_console("Remote Reset.");
    dravik::io::runShell("SysReset");
}

void DravikPlatformLogic::set_sampling_rate(int code)
{
    DebugMsg::print_console("New Sampling Rate = ", code);
    const std::uint8_t rate = static_cast<std::uint8_t>(code & 0xFF);
    K10Interface::write(0, C_cmdSetSamplingRate, &rate, 1);
    DebugMsg::print_console("Please reboot device now if it doesn't reboot automatically!");
    // Let the microcontroller store the code before the board goes down.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    dravik::io::runShell("SysReset");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(100));
}

bool DravikPlatformLogic::set_gpio_mode(int slot, std::uint8_t mode)
{
    return send(C_cmdGpioMode, {byte_of(slot), mode});
}

bool DravikPlatformLogic::set_aes_mode(int slot, std::uint8_t mode)
{
    bool sent = send(C_cmdAesMode, {byte_of(slot), mode});
    if (mode == 0)
    {
        // The format bytes follow the board's sampling rate.
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        switch (sampling_rate)
        {
        case 0:
            a = 129;
            b = 0;
            break;
        case 1:
            a = 1;
            b = 16;
            break;
        case 2:
            a = 1;
            b = 24;
            break;
        default:
            break;
        }
        sent = send(C_cmdAesFormat, {byte_of(slot), a, 128, 44, 0, b, 0}) && sent;
    }
    return sent;
}

bool DravikPlatformLogic::set_baud_rate(int slot, std::uint16_t rate)
{
    return send(C_cmdBaudRate, {byte_of(slot), byte_of(rate >> 8), byte_of(rate)});
}

bool DravikPlatformLogic::set_relay_output(int slot, std::uint8_t first, std::uint8_t second)
{
    return send(C_cmdRelayOutput, {byte_of(slot), first, second});
}

bool DravikPlatformLogic::write_ctl_out(int slot, const std::vector<std::uint8_t>& logic)
{
    const size_t bytes = static_cast<size_t>(model_info->logic_points_per_card / 4);
    std::vector<std::uint8_t> payload(1 + bytes, 0);
    payload[0] = byte_of(slot);
    std::copy_n(logic.begin(), std::min(bytes, logic.size()), payload.begin() + 1);
    return send(C_cmdLogicOutputs, payload);
}

int DravikPlatformLogic::read_with_retries(int target, int command, std::vector<std::uint8_t>& buffer,
                                           bool explicit_length)
{
    const int expected = static_cast<int>(buffer.size());
    for (int attempt = 0; attempt < C_ReadAttempts; ++attempt)
    {
        ++nReadI2C_TotalCnt;
        std::uint8_t reply[C_maxData];
        const int n = explicit_length ? read2(target, command, reply, expected) : read(target, command, reply);
        // A reply too long for the link will not get shorter by asking again.
        if (n == -3)
            return C_ReadRefused;
        if (n == expected)
        {
            std::copy_n(reply, n, buffer.begin());
            return C_ReadDone;
        }
        ++nReadI2C_ErrCnt;
    }
    ++nReadI2C_RetryCnt;
    return C_ReadGivenUp;
}

bool DravikPlatformLogic::read_ctl_in(int slot, std::vector<std::uint8_t>& buffer)
{
    std::vector<std::uint8_t> record(static_cast<size_t>(model_info->control_in_bytes));
    if (read_with_retries(slot + 1, C_cmdControlInputs, record, false) != C_ReadDone)
        return false;
    buffer = std::move(record);
    return true;
}

bool DravikPlatformLogic::read_ctl_in2(std::vector<std::uint8_t>& buffer)
{
    const std::vector<int> kinds = get_slot_ctl_type();
    int cards = 0;
    for (size_t s = 0; s < slot_types.size(); ++s)
    {
        const int kind = s < kinds.size() ? kinds[s] : 0;
        if (slot_types[s] == C_CardControlIn || (slot_types[s] == C_CardConfigurableLogic && is_logic_input_kind(kind)))
            ++cards;
    }
    if (cards == 0)
        return false;
    std::vector<std::uint8_t> records(static_cast<size_t>(cards * model_info->control_in_bytes));
    const int result = read_with_retries(0, C_cmdControlInputs, records, true);
    if (result == C_ReadGivenUp)
        DebugMsg::print_console("Failed to read CTL IN 3 times");
    if (result != C_ReadDone)
        return false;
    buffer = std::move(records);
    return true;
}

int DravikPlatformLogic::read_serial_buffer(std::uint8_t* buffer)
{
    bool retry = false;
    return read_rx_buffer(buffer, retry);
}

bool DravikPlatformLogic::write_serial_buffer(int port, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(bytes.size() + 1);
    payload.push_back(byte_of(port));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return send(C_cmdSerialOutput, payload);
}

bool DravikPlatformLogic::frontpanel_polling(bool on)
{
    DebugMsg::print_console(on ? "Start polling for messages from front panel display!"
                               : "Stop polling for messages from front panel display!");
    return send(C_cmdFrontPanelPoll, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

int DravikPlatformLogic::frontpanel_read_data(std::uint8_t* buffer)
{
    return read(0, C_cmdFrontPanelRead, buffer);
}

bool DravikPlatformLogic::frontpanel_write_data(const std::uint8_t* bytes, int length)
{
    return write(0, C_cmdFrontPanelData, bytes, length) == 1;
}

bool DravikPlatformLogic::frontpanel_write_status(std::uint16_t status)
{
    return send(C_cmdFrontPanelStatus, {byte_of(status >> 8), byte_of(status)});
}

bool DravikPlatformLogic::write_serial_no(const std::string& serial)
{
    if (serial.size() > static_cast<size_t>(C_SerialNumberLength))
        return false;
    std::vector<std::uint8_t> field(C_SerialNumberLength, 0xFF);
    std::copy(serial.begin(), serial.end(), field.begin());
    return send(C_cmdSetSerialNumber, field);
}

std::string DravikPlatformLogic::read_serial_no()
{
    std::vector<std::uint8_t> reply;
    read_bytes(0, C_cmdSerialNumber, reply);
    std::string serial;
    for (size_t i = 0; i < reply.size() && i < static_cast<size_t>(C_SerialNumberLength); ++i)
    {
        if (reply[i] == 0 || reply[i] == 0xFF)
            break;
        serial += static_cast<char>(reply[i]);
    }
    return serial;
}

bool DravikPlatformLogic::set_usb_enable(int slot, int value)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    return send(C_cmdUsbEnable, {byte_of(slot), byte_of(value)});
}

bool DravikPlatformLogic::set_usb_id_list(int slot, int kind)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    // The list byte and its code by kind; a kind without a list still sends the command,
    // those two bytes left 0.
    std::uint8_t list = 4;
    std::uint8_t code = 0;
    switch (kind)
    {
    case 0:
        code = 3;
        break;
    case 1:
        code = 5;
        break;
    case 2:
        code = 0;
        break;
    default:
        list = 0;
        break;
    }
    return send(C_cmdUsbIdList, {byte_of(slot), list, code});
}

bool DravikPlatformLogic::set_usb_dev_id(int slot, int value)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    return send(C_cmdUsbDeviceId, {byte_of(slot), byte_of(value)});
}

bool DravikPlatformLogic::set_usb_spkr_bypass(int slot, std::uint8_t value)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    return send(C_cmdUsbSpeakerBypass, {byte_of(slot), value});
}

bool DravikPlatformLogic::set_usb_volume(int slot, int selector, int volume)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    // The card needs a moment before its read-back shows the new volume.
    usb_read_holdoff.store(C_UsbHoldoffVolume);
    return send(selector == 0 ? C_cmdUsbVolume0 : C_cmdUsbVolume1,
                {byte_of(slot), byte_of(volume >> 24), byte_of(volume >> 16), byte_of(volume >> 8), byte_of(volume)});
}

bool DravikPlatformLogic::set_usb_mute(int slot, int selector, std::uint8_t value)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    usb_read_holdoff.store(C_UsbHoldoffMute);
    return send(selector == 0 ? C_cmdUsbMute0 : C_cmdUsbMute1, {byte_of(slot), value});
}

bool DravikPlatformLogic::set_usb_hid_mute(int slot, std::uint8_t value, int debounce)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    if (debounce != 0)
        set_hid_mute_debounce(slot, debounce);
    return send(C_cmdUsbHidMute, {byte_of(slot), value});
}

bool DravikPlatformLogic::set_usb_name(int slot, const std::string& key, const std::string& name)
{
    if (!slot_is(slot, {C_CardUsb}))
        return false;
    std::string text = name;
    if (text.empty())
    {
        text = "ZQ-SUB " + NetworkMisc::get_hw_addr("eth0") + " (" + std::to_string(slot + 1) + ")";
        DebugMsg::print_console("Changed default USB name to : ", text);
        const std::string hex = Util::u8vector_to_binary_str(std::vector<std::uint8_t>(text.begin(), text.end()));
        DataModelContainer::GetInstance()->set_data(SET_DATA_NOTIFY, key,
                                                    DataModelVector(std::vector<unsigned char>(hex.begin(), hex.end())));
    }
    // The card takes 31 characters and their terminating NUL.
    if (text.size() > static_cast<size_t>(C_UsbNameMaxLength))
        text.resize(C_UsbNameMaxLength);
    std::vector<std::uint8_t> frame(C_UsbNameFrame, 0);
    frame[0] = byte_of(slot);
    std::copy(text.begin(), text.end(), frame.begin() + 1);
    return send(C_cmdUsbName, frame);
}

bool DravikPlatformLogic::read_usb(UsbReadout& readout)
{
    std::uint8_t holdoff = usb_read_holdoff.load();
    while (holdoff != 0)
    {
        if (usb_read_holdoff.compare_exchange_weak(holdoff, static_cast<std::uint8_t>(holdoff - 1)))
            return false;
    }
    const int cards = static_cast<int>(std::count(slot_types.begin(), slot_types.end(), C_CardUsb));
    if (cards == 0)
        return false;

    struct UsbRead
    {
        int command;
        int length;
        std::vector<std::uint8_t>* out;
    };
    UsbReadout fresh;
    const UsbRead reads[] = {
        {C_cmdUsbVersions, 2 * cards, &fresh.versions}, {C_cmdUsbMute0, cards, &fresh.mute0},
        {C_cmdUsbVolume0, 4 * cards, &fresh.volume0},   {C_cmdUsbMute1, cards, &fresh.mute1},
        {C_cmdUsbVolume1, 4 * cards, &fresh.volume1},   {C_cmdUsbHidMute, cards, &fresh.hid_mute},
        {C_cmdUsbHidHook, cards, &fresh.hid_hook},
    };
    for (int attempt = 0; attempt < C_ReadAttempts; ++attempt)
    {
        bool complete = true;
        for (const UsbRead& p : reads)
        {
            std::uint8_t reply[C_maxData];
            if (read2(0, p.command, reply, p.length) != p.length)
            {
                complete = false;
                break;
            }
            p.out->assign(reply, reply + p.length);
        }
        if (complete)
        {
            readout = std::move(fresh);
            return true;
        }
    }
    DebugMsg::print_console("Failed to read USB IN 3 times");
    return false;
}

int DravikPlatformLogic::get_spi_error()
{
    std::vector<std::uint8_t> reply;
    const int n = read_bytes(0, C_cmdBootStamps, reply);
    if (n != C_SpiCountersSize)
        return n;
    for (size_t i = 0; i < 24; ++i)
    {
        nReadSPI_TotalCnt[i] = be32(reply, 8 * i);
        nReadSPI_ErrCnt[i] = be32(reply, 8 * i + 4);
    }
    return static_cast<int>(nReadSPI_TotalCnt[23]);
}

// ---- Target keys ----------------------------------------------------------------------------

std::string DravikPlatformLogic::generate_target_string(const std::string& kind, const std::string& module, int mod,
                                                        int type, int ch, int aux, int param)
{
    return ::generate_target_string(kind, module, mod, type, ch, aux, param);
}

TargetInfo DravikPlatformLogic::get_target_info(const std::string& target)
{
    return ::get_target_info(target);
}

std::string DravikPlatformLogic::serial_output_key(int slot)
{
    return ::serial_output_key(slot);
}

std::string DravikPlatformLogic::serial_input_key(int slot)
{
    return ::serial_input_key(slot);
}

void board_bring_up::set_hooks(const Hooks& hooks)
{
    std::lock_guard<std::mutex> lock(bring_up_hooks_mutex);
    bring_up_hooks = hooks;
}
