// The model tables put to work in a data model: one key per row, and the rows' bounds, types
// and defaults deciding what a key accepts from outside, where a file-backed key keeps its
// bytes, how the byte queues and computed keys behave, and the serial ports' own keys.
#include "DataModel/DataModelContainer.h"
#include "support/ModelTableTestSupport.h"

#include "support/DataModelTestRoot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace model_table_test;

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

/** Creates one key per row, as the start-up does. */
void create_keys(DataModelContainer& dm, const ModelTable& table)
{
    for (const auto& row : table)
        dm.create(row.key(), row.min_value, row.max_value, row.default_value, row.data_type, row.persistent,
                  CREATION_MODEL_TABLE, row.handler_type);
}

class ModelTableDataModel : public testing::Test
{
protected:
    DataModelTestRoot root;
    DataModelContainer dm;
};

TEST_F(ModelTableDataModel, EachModelCreatesOneKeyPerRowWithTheRowsAttributes)
{
    for (const auto& named : all_tables())
    {
        DataModelContainer fresh;
        create_keys(fresh, *named.table);
        EXPECT_EQ(fresh.get_data_objects().size(), named.table->size()) << named.name;
        for (const auto& row : *named.table)
        {
            EXPECT_EQ(fresh.get_handler_type(row.key()), row.handler_type) << named.name << " " << row.key();
            EXPECT_EQ(fresh.get_data_type(row.key()), row.data_type) << named.name << " " << row.key();
            EXPECT_EQ(fresh.get_data_mode(row.key()), CREATION_MODEL_TABLE) << named.name << " " << row.key();
        }
    }
}

TEST_F(ModelTableDataModel, OrskDataModelHoldsOnlyItsSixKeys)
{
    create_keys(dm, static_data_table_Orsk);
    std::set<std::string> keys;
    for (const auto& entry : dm.get_data_objects())
        keys.insert(entry.first);
    EXPECT_EQ(keys, (std::set<std::string>{"/CPU/Input/SP/1", "/Dev/SerialNumber", "/Sys/Version", "/Sys/Mac",
                                           "/Dev/SlotInfo", "/Dev/SamplingRate"}));
    for (const char* missing : {"/Dev/Name", "/Dev/Netlist", "/Dev/Preset/1"})
        EXPECT_FALSE(dm.is_exist(missing)) << missing;
}

TEST_F(ModelTableDataModel, ANetlistKeyOfTheSameNameLeavesTheTablesKeyAlone)
{
    create_keys(dm, static_data_table_Mosk);
    dm.create("/Dev/Name", DataModelValue(0), DataModelValue(9), DataModelValue(5), DATA_NUMBER, false,
              CREATION_NETLIST, HANDLER_DSP);
    EXPECT_EQ(dm.get_data_type("/Dev/Name"), DATA_STRING);
    EXPECT_EQ(dm.get_handler_type("/Dev/Name"), HANDLER_SYS);
    EXPECT_EQ(dm.get_data_mode("/Dev/Name"), CREATION_MODEL_TABLE);
    EXPECT_EQ(dm.get_data_to_str("/Dev/Name"), "Dravik Device");

    // Clearing the netlist's keys keeps it; clearing by the table's mode resets it.
    dm.set_data(SET_DATA_SILENT, "/Dev/Name", DataModelValue(std::string("Hall A")));
    dm.clear(CREATION_NETLIST);
    EXPECT_EQ(dm.get_data_to_str("/Dev/Name"), "Hall A");
    dm.clear(CREATION_MODEL_TABLE);
    EXPECT_EQ(dm.get_data_to_str("/Dev/Name"), "Dravik Device");
    EXPECT_EQ(dm.get_data_objects().size(), static_data_table_Mosk.size());
}

// What arrives from outside as bytes, converted for the key and written, and the value the key
// then holds ("unchanged" cases hold the default).
struct IncomingCase
{
    const char* key;
    const char* bytes;
    bool accepted;
    const char* held;
};

TEST_F(ModelTableDataModel, RowsDecideWhatIncomingValuesAKeyTakes)
{
    const IncomingCase cases[] = {
        {"/Sys/Dhcp", "1", true, "bool:true"},
        {"/Sys/Dhcp", "0", true, "bool:false"},
        {"/Sys/Dhcp", "FALSE", true, "bool:false"},
        {"/Sys/Dhcp", "2", false, "int:1"},
        {"/Sys/Dhcp", "yes", false, "int:1"},
        {"/Dev/CurrentPreset", "5", true, "int:5"},
        {"/Dev/CurrentPreset", "199", true, "int:199"},
        {"/Dev/CurrentPreset", "5.0", false, "int:0"},
        {"/Dev/CurrentPreset", "200", false, "int:0"},
        {"/Dev/CurrentPreset", "-1", false, "int:0"},
        {"/CPU/Temperature", "-50", true, "int:-50"},
        {"/CPU/Temperature", "-51", false, "int:0"},
        {"/CPU/Temperature", "100", true, "int:100"},
        {"/CPU/Temperature", "101", false, "int:0"},
        {"/Dev/PowerOnPreset", "1000", true, "int:1000"},
        {"/Dev/PowerOnPreset", "500", true, "int:500"},
        {"/Dev/PowerOnPreset", "1001", false, "int:1000"},
        {"/CPU/Log/Prepare", "0", true, "int:0"},
        {"/CPU/Log/Prepare", "1", false, "int:0"},
        {"/Sys/NTPEnable", "1", true, "int:1"},
        {"/Sys/NTPEnable", "1.0", false, "int:0"},
        {"/Dev/Scheduler/Enable", "2", false, "int:0"},
        {"/Dev/SamplingRate", "3", true, "int:3"},
        {"/Dev/SamplingRate", "4", false, "int:0"},
        {"/Sys/Ip", "10.0.0.5", true, "text:10.0.0.5"},
        {"/Sys/Ip", "300.1.1.1", false, "text:192.168.1.243"},
        {"/Sys/Ip", "10.0.5", false, "text:192.168.1.243"},
        {"/Dev/Name", "Hall A", true, "text:Hall A"},
        // Meters and counters are the daemon's: the int that incoming text makes is refused.
        {"/CPU/PMDA/Used/1", "42", false, "ulong:0"},
        {"/CPU/Logic/Input/1", "7", false, "ulong:0"},
        // A "Set" of a logic output from outside stores nothing either: the next answer of the
        // core is what the key holds.
        {"/CPU/Logic/Output/1", "1", false, "ulong:0"},
        {"/Dev/SlotInfo", "\x01\x02", true, "bytes:0102"},
        // Computed keys cannot be written from outside.
        {"/Dev/CurrentValue", "abc", false, "memory:current_value"},
        {"/Dev/PresetInfo", "abc", false, "memory:preset_info"},
    };
    for (const IncomingCase& c : cases)
    {
        DataModelContainer fresh;
        create_keys(fresh, static_data_table_Mosk1);
        DataModel& entry = fresh.get_data_objects().at(c.key);
        const DataModelValue value = fresh.vector_to_variant(c.key, bytes_of(c.bytes));
        EXPECT_EQ(entry.set_data(SET_DATA_NOTIFY, value), c.accepted) << c.key << " <- '" << c.bytes << "'";
        EXPECT_EQ(describe(entry.peek_data()), c.held) << c.key << " <- '" << c.bytes << "'";
    }
}

TEST_F(ModelTableDataModel, DaemonWritesUnsignedFiguresIntoMeterKeys)
{
    create_keys(dm, static_data_table_Vint);
    dm.set_data(SET_DATA_SILENT, "/CPU/PMDA/Used/1", DataModelValue(DataModelULong(4000000000u)));
    dm.set_data(SET_DATA_SILENT, "/CPU/Logic/Output/2", DataModelValue(DataModelULong(3u)));
    EXPECT_EQ(dm.get_data_to_ulong("/CPU/PMDA/Used/1"), 4000000000u);
    EXPECT_EQ(dm.get_data_to_ulong("/CPU/Logic/Output/2"), 3u);
}

TEST_F(ModelTableDataModel, NetlistKeyKeepsItsBytesInItsFile)
{
    create_keys(dm, static_data_table_Sornet);
    const juce::File netlist = root.file("data/dravik_netlist");
    EXPECT_EQ(describe(dm.get_data("/Dev/Netlist")), "blank"); // no file yet

    // Bytes that no range would allow still go to the file.
    const Bytes image = {0x00, 0xFF, 0x10, 0x80};
    dm.set_data(SET_DATA_NOTIFY, "/Dev/Netlist", dm.vector_to_variant("/Dev/Netlist", image));
    ASSERT_TRUE(netlist.existsAsFile());
    EXPECT_EQ(dravik::test::readText(netlist), std::string("\x00\xFF\x10\x80", 4));
    EXPECT_EQ(describe(dm.get_data("/Dev/Netlist")), "bytes:00FF1080");

    // A reset leaves the file, and the key's text is its path.
    dm.reset_data("/Dev/Netlist");
    EXPECT_EQ(dravik::test::readText(netlist), std::string("\x00\xFF\x10\x80", 4));
    EXPECT_EQ(dm.get_data_to_str("/Dev/Netlist"), "./data/dravik_netlist");
}

TEST_F(ModelTableDataModel, FileKeysNameTheirOwnFiles)
{
    create_keys(dm, static_data_table_Mosk);
    struct Case
    {
        const char* key;
        const char* file;
    };
    const Case cases[] = {
        {"/Dev/Preset/1", "data/dravik_preset_0"},     {"/Dev/Preset/11", "data/dravik_preset_10"},
        {"/Dev/Preset/200", "data/dravik_preset_199"}, {"/Dev/Schematic", "data/dravik_schematic"},
        {"/Dev/3rdPartyConfig", "data/dravik_thirdparty"}, {"/CPU/ProjectGroupList", "data/dravik_group"},
        {"/Dev/Firmware", "tmp/dravik_fw.zip"},
    };
    for (const Case& c : cases)
    {
        const std::string payload = std::string("for ") + c.key;
        dm.set_data(SET_DATA_NOTIFY, c.key, dm.vector_to_variant(c.key, bytes_of(payload)));
        EXPECT_EQ(dravik::test::readText(root.file(c.file)), payload) << c.key;
    }
}

TEST_F(ModelTableDataModel, FileTransferRoutingKeysNameNoFile)
{
    create_keys(dm, static_data_table_Mosk);
    for (const char* key : {"/CPU/File/Upload", "/CPU/File/Download"})
    {
        EXPECT_EQ(describe(dm.get_data(key)), "blank") << key;
        DataModel& entry = dm.get_data_objects().at(key);
        EXPECT_FALSE(entry.set_data(SET_DATA_NOTIFY, dm.vector_to_variant(key, bytes_of("chunk")))) << key;
    }
}

TEST_F(ModelTableDataModel, SerialOutputQueueHandsOutItsBytesOneByOne)
{
    create_keys(dm, static_data_table_Mosk1);
    const std::string key = "/CPU/Serial/Output/1";
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, key, bytes_of("AB")));
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, key, bytes_of("C")));
    EXPECT_EQ(describe(dm.get_data(key)), "bytes:41");
    EXPECT_EQ(describe(dm.get_data(key)), "bytes:42");
    EXPECT_EQ(describe(dm.get_data(key)), "bytes:43");
    EXPECT_EQ(describe(dm.get_data(key)), "bytes:");
}

TEST_F(ModelTableDataModel, ByteKeysNotifyEveryWriteTextKeysOnlyChanges)
{
    create_keys(dm, static_data_table_Mosk);
    dm.enable_listeners();
    int slot_calls = 0, name_calls = 0;
    ASSERT_NE(dm.set_listener("/Dev/SlotInfo", [&](const std::string&, const DataModelValue&) { ++slot_calls; }),
              nullptr);
    ASSERT_NE(dm.set_listener("/Dev/Name", [&](const std::string&, const DataModelValue&) { ++name_calls; }), nullptr);
    for (int i = 0; i < 2; ++i)
    {
        dm.set_data(SET_DATA_NOTIFY, "/Dev/SlotInfo", DataModelValue(DataModelVector({1, 0, 0, 0})));
        dm.set_data(SET_DATA_NOTIFY, "/Dev/Name", DataModelValue(std::string("Hall A")));
    }
    EXPECT_EQ(slot_calls, 2);
    EXPECT_EQ(name_calls, 1);
}

// A hook that counts how often it is asked.
class CountingHook : public DataModelMemoryHook
{
public:
    explicit CountingHook(std::string text) : bytes(text.begin(), text.end()) {}
    std::vector<unsigned char> GetDataToVectorVisitor() override
    {
        ++calls;
        return bytes;
    }
    std::vector<unsigned char> bytes;
    int calls = 0;
};

TEST_F(ModelTableDataModel, ComputedKeysAskThePluggedInHookAtEachRead)
{
    create_keys(dm, static_data_table_Vint);
    // Nothing plugged in yet: no bytes (and no crash).
    EXPECT_TRUE(DataModelContainer::variant_to_vector(dm.get_data("/Dev/CurrentValue")).empty());

    CountingHook current("a:1;");
    CountingHook presets("headers");
    // The hooks the program plugged in when it loaded go back in for the cases after this one.
    struct PluggedBack
    {
        DataModelMemoryHook* const current = model_hooks::current_value().installed();
        DataModelMemoryHook* const presets = model_hooks::preset_info().installed();
        ~PluggedBack()
        {
            model_hooks::current_value().install(current);
            model_hooks::preset_info().install(presets);
        }
    } pluggedBack;
    model_hooks::current_value().install(&current);
    model_hooks::preset_info().install(&presets);

    EXPECT_EQ(DataModelContainer::variant_to_vector(dm.get_data("/Dev/CurrentValue")), bytes_of("a:1;"));
    current.bytes = bytes_of("a:2;");
    EXPECT_EQ(DataModelContainer::variant_to_vector(dm.get_data("/Dev/CurrentValue")), bytes_of("a:2;"));
    EXPECT_EQ(current.calls, 2);
    EXPECT_EQ(DataModelContainer::variant_to_vector(dm.get_data("/Dev/PresetInfo")), bytes_of("headers"));
    EXPECT_EQ(presets.calls, 1);

    // A slot never forwards to itself.
    model_hooks::preset_info().install(&model_hooks::preset_info());
    EXPECT_EQ(model_hooks::preset_info().installed(), &presets);

    model_hooks::current_value().install(nullptr);
    model_hooks::preset_info().install(nullptr);
    EXPECT_TRUE(DataModelContainer::variant_to_vector(dm.get_data("/Dev/CurrentValue")).empty());
}

// ---- Serial ports ---------------------------------------------------------------------------

TEST(ModelTableSerialPorts, EverySlotHasItsOwnQueueKeys)
{
    for (int slot = 0; slot < C_SerialPortCount; ++slot)
    {
        const std::string output = serial_output_key(slot);
        const std::string input = serial_input_key(slot);
        EXPECT_EQ(output, "/CPU/Serial/Output/" + std::to_string(slot + 1));
        EXPECT_EQ(input, "/CPU/Serial/Input/" + std::to_string(slot + 1));
        for (const std::string& key : {output, input})
        {
            const static_data_object* row = find_row(static_data_table_Mosk1, key);
            ASSERT_NE(row, nullptr) << key;
            EXPECT_EQ(row->data_type, DATA_BYTE_QUEUE) << key;
            EXPECT_EQ(row->handler_type, HANDLER_HW) << key;
        }
    }
    for (int slot : {-1, 24, 25, 1000})
    {
        EXPECT_EQ(serial_output_key(slot), "") << slot;
        EXPECT_EQ(serial_input_key(slot), "") << slot;
    }
}

TEST_F(ModelTableDataModel, LastPortsBytesStayOutOfTheGroupList)
{
    create_keys(dm, static_data_table_Mosk1);
    const std::string last_port = serial_output_key(23);
    ASSERT_EQ(last_port, "/CPU/Serial/Output/24");
    ASSERT_TRUE(dm.append_data(SET_DATA_SILENT, last_port, bytes_of("\x01\x02")));

    EXPECT_FALSE(root.file("data/dravik_group").exists());
    EXPECT_EQ(describe(dm.get_data("/CPU/ProjectGroupList")), "blank");
    EXPECT_EQ(describe(dm.get_data(last_port)), "bytes:01");
    EXPECT_EQ(describe(dm.get_data(last_port)), "bytes:02");
}

TEST(ModelTableSerialPorts, TargetBeyondTheNameTableNamesNoKey)
{
    static_data_object row = static_data_table_Orsk.back();
    row.target_id = C_systemTargetCount;
    EXPECT_STREQ(row.key(), "");
    row.target_id = DravikTarget_CPU_ProjectGroupList;
    EXPECT_STREQ(row.key(), "/CPU/ProjectGroupList");
}
} // namespace
