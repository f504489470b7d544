// The six device model tables as data: size and make-up of each table, the one common key
// order, the attributes of a sample of keys in every table that holds them, the keys no model
// holds, the model look-up with its properties and the choice of the IO task.
#include "support/ModelTableTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace model_table_test;

namespace
{
// ---- Size and make-up ---------------------------------------------------------------------

struct TableMakeUp
{
    const char* model;
    const ModelTable* table;
    // The three handler counts below must add up to this number, since a row has one handler type:
    // for Vint, 252 + 0 + 182 = 434. A row added to a table therefore changes two figures, or
    // three if it is persistent.
    std::size_t rows;
    int system;
    int hardware;
    int dsp;
    // Counted across the handler types, so it overlaps the three counts above and is no part of
    // their sum.
    int persistent;
};

// GoogleTest finds this overload by argument-dependent look-up, so it has to stay in the namespace
// of TableMakeUp. Without it a failure message would show the struct as raw bytes.
void PrintTo(const TableMakeUp& makeUp, std::ostream* out)
{
    *out << makeUp.model;
}

// An empty fixture that carries the parameter. The TEST_P bodies below run once for each entry of
// the AllModels instantiation, so a new table joins them all by one more entry there.
class ModelTableMakeUp : public testing::TestWithParam<TableMakeUp>
{
};

TEST_P(ModelTableMakeUp, RowsHandlersAndPersistenceAddUp)
{
    const TableMakeUp& expected = GetParam();
    const ModelTable& table = *expected.table;
    // A wrong size ends the test here, before the counts that would most likely differ as a
    // result.
    ASSERT_EQ(table.size(), expected.rows);

    int system = 0, hardware = 0, dsp = 0, persistent = 0;
    for (const auto& row : table)
    {
        // A comparison yields 0 or 1, so the sums count the matching rows. A row of some other
        // handler type is counted in none of the three and shows up as a shortfall.
        system += row.handler_type == HANDLER_SYS;
        hardware += row.handler_type == HANDLER_HW;
        dsp += row.handler_type == HANDLER_DSP;
        persistent += row.persistent;
    }
    EXPECT_EQ(system, expected.system);
    EXPECT_EQ(hardware, expected.hardware);
    EXPECT_EQ(dsp, expected.dsp);
    EXPECT_EQ(persistent, expected.persistent);
}

// Walks the rows with a set of the keys met so far. An id out of range or an empty key ends the
// test at that row, while a repeated key is reported and the walk goes on, so one run can list
// several duplicates.
TEST_P(ModelTableMakeUp, EveryRowNamesItsOwnValidTargetOnce)
{
    const ModelTable& table = *GetParam().table;
    std::set<std::string> seen;
    for (const auto& row : table)
    {
        // The bound is checked before key() is called, so a row whose id lies beyond the known
        // targets is not asked for its name.
        ASSERT_LT(row.target_id, C_systemTargetCount);
        const std::string key = row.key();
        ASSERT_FALSE(key.empty());
        // The second member of insert()'s result is false when the key is already in the set, so
        // of two rows with one key the later one is reported.
        EXPECT_TRUE(seen.insert(key).second) << "listed twice: " << key;
    }
}

// What handler_arg may hold depends on handler_type, so a row moved to another handler needs a
// matching argument as well. System rows carry a factory index, hardware rows one fixed value, and
// DSP rows must yield a subscription.
TEST_P(ModelTableMakeUp, HandlerArgumentsFitTheirHandler)
{
    for (const auto& row : *GetParam().table)
    {
        switch (row.handler_type)
        {
        case HANDLER_SYS:
            // Indices run from 0 to 20 with a hole at 14. The row of /CPU/Log/Prepare uses 20, so
            // an index added after it needs this limit raised.
            EXPECT_LE(row.handler_arg, 20u) << row.key();
            EXPECT_NE(row.handler_arg, 14u) << row.key(); // names no command class
            break;
        case HANDLER_HW:
            // Hardware rows share this one value, 4294967295, which lies far outside the range of
            // the system indices, and they have no subscription.
            EXPECT_EQ(row.handler_arg, 0xFFFFFFFFu) << row.key();
            EXPECT_EQ(row.subscription(), nullptr) << row.key();
            break;
        case HANDLER_DSP:
            // Tests that a subscription exists, not what it contains.
            EXPECT_NE(row.subscription(), nullptr) << row.key();
            break;
        // Makes the three handler types a closed list: a row of a fourth type fails with its key
        // instead of passing unchecked.
        default:
            ADD_FAILURE() << "a model-table row of handler type " << row.handler_type << ": " << row.key();
        }
    }
}

// The lambda turns the model name into the suffix of the test name. GoogleTest wants such suffixes
// to be unique and made of letters, digits and underscores, so a model name with a space or a dash
// would not do here.
INSTANTIATE_TEST_SUITE_P(
    AllModels, ModelTableMakeUp,
    testing::Values(TableMakeUp{"Vint", &static_data_table_Vint, 434, 252, 0, 182, 19},
                    TableMakeUp{"Mosk", &static_data_table_Mosk, 381, 255, 0, 126, 19},
                    TableMakeUp{"Mosk1", &static_data_table_Mosk1, 530, 256, 48, 226, 19},
                    TableMakeUp{"Mosk2", &static_data_table_Mosk2, 530, 256, 48, 226, 19},
                    TableMakeUp{"Sornet", &static_data_table_Sornet, 374, 256, 0, 118, 19},
                    TableMakeUp{"Orsk", &static_data_table_Orsk, 6, 5, 0, 1, 1}),
    [](const testing::TestParamInfo<TableMakeUp>& info) { return std::string(info.param.model); });

// ---- The common key order -------------------------------------------------------------------

// One line of the common order: its keys in order and the position (from 1) of its first key
// in the tables of Vint, Mosk, Mosk1 (= Mosk2), Sornet and Orsk; 0 where the model lacks them.
struct OrderLine
{
    // Keys that stand next to one another in the tables that hold them. A model has a line as a
    // whole or not at all, so a group must be split as soon as one model takes just a part of it.
    std::vector<std::string> keys;
    // Only the first key's position is stored; the others follow one by one. For Input/SP/2 to 3,
    // {0, 2, 50, 0, 0} means rows 2 and 3 in Mosk, rows 50 and 51 in Mosk1, and absence elsewhere.
    int position[5];
};

// Joins key lists so that several numbered groups can form one line of the order. The left operand
// is a copy that is extended and returned, so the caller's lists stay as they were.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the whole order anew on each call. A model's next start is its previous start plus the
// keys in between: Vint goes from 177 over four preset triggers to 181, and over the ten status
// keys to 191. A key inserted into a line thus moves the later starts of the models that hold it.
std::vector<OrderLine> common_order()
{
    // Both ends given to numbered() are included: 1 to 24 makes 24 keys, so the serial outputs of
    // Mosk1 start at 25. A line that a model lacks leaves no gap in its column: Vint has
    // ControlIn/1 to 32 at 17 to 48, lacks 33 to 64, and has ControlIn/65 at 49.
    return {
        {numbered("/CPU/Serial/Input/", 1, 24), {0, 0, 1, 0, 0}},
        {numbered("/CPU/Serial/Output/", 1, 24), {0, 0, 25, 0, 0}},
        {{"/CPU/Input/SP/1"}, {1, 1, 49, 1, 1}},
        {numbered("/CPU/Input/SP/", 2, 3), {0, 2, 50, 0, 0}},
        {{"/CPU/Input/Clip/1"}, {2, 4, 52, 2, 0}},
        {numbered("/CPU/Input/Clip/", 2, 3), {0, 5, 53, 0, 0}},
        {{"/CPU/Output/SP/1"}, {3, 7, 55, 3, 0}},
        {numbered("/CPU/Output/SP/", 2, 3), {0, 8, 56, 0, 0}},
        {{"/CPU/Output/Clip/1"}, {4, 10, 58, 4, 0}},
        {numbered("/CPU/Output/Clip/", 2, 3), {0, 11, 59, 0, 0}},
        {numbered("/CPU/Logic/Input/", 1, 2), {5, 13, 61, 5, 0}},
        {numbered("/CPU/Logic/Input/", 3, 4), {0, 15, 63, 7, 0}},
        {numbered("/CPU/Logic/Input/", 5, 6), {7, 17, 65, 9, 0}},
        {numbered("/CPU/Logic/Input/", 7, 8), {9, 0, 67, 0, 0}},
        {numbered("/CPU/Logic/Output/", 1, 2), {11, 19, 69, 11, 0}},
        {numbered("/CPU/Logic/Output/", 3, 4), {0, 21, 71, 13, 0}},
        {numbered("/CPU/Logic/Output/", 5, 6), {13, 23, 73, 15, 0}},
        {numbered("/CPU/Logic/Output/", 7, 8), {15, 0, 75, 0, 0}},
        {numbered("/CPU/Logic/ControlIn/", 1, 32), {17, 25, 77, 17, 0}},
        {numbered("/CPU/Logic/ControlIn/", 33, 64), {0, 57, 109, 49, 0}},
        {numbered("/CPU/Logic/ControlIn/", 65, 96), {49, 89, 141, 81, 0}},
        {numbered("/CPU/Logic/ControlIn/", 97, 128), {81, 0, 173, 0, 0}},
        {numbered("/CPU/Logic/ControlOut/", 65, 128), {113, 0, 205, 0, 0}},
        {numbered("/CPU/Logic/PresetTrigger/", 1, 4), {177, 121, 269, 113, 0}},
        {numbered("/CPU/Mips/Overflow/", 1, 2) + numbered("/CPU/PMDA/Used/", 1, 2) + numbered("/CPU/DMDA/Used/", 1, 2) +
             numbered("/CPU/ExtMem/Used/", 1, 2) + std::vector<std::string>{"/CPU/Temperature", "/CPU/DspErr/Write"},
         {181, 125, 273, 117, 0}},
        {{"/Dev/SerialNumber", "/Sys/Version", "/Sys/Mac"}, {191, 135, 283, 127, 2}},
        {{"/Dev/SlotInfo"}, {194, 138, 286, 130, 5}},
        {{"/Dev/SelectedPresetNum", "/Dev/SelectedPresetName", "/Dev/ActivePresetName"}, {0, 139, 287, 131, 0}},
        {{"/Dev/Model"}, {0, 0, 290, 134, 0}},
        {{"/Dev/Scheduler/Enable", "/Dev/Controller/Enable"}, {195, 142, 291, 135, 0}},
        {{"/Dev/SamplingRate"}, {197, 144, 293, 137, 6}},
        {{"/Dev/Name"}, {198, 145, 294, 138, 0}},
        {{"/Dev/Password", "/Dev/ProjectID", "/CPU/ProjectGroupList", "/Dev/ClearData"}, {199, 146, 295, 139, 0}},
        {{"/Sys/NetworkConfig", "/Sys/Dhcp", "/Sys/Ip", "/Sys/Gateway", "/Sys/Subnet", "/Sys/DNSIp", "/Sys/Clock",
          "/Sys/TimeZone", "/Sys/NTPEnable"},
         {203, 150, 299, 143, 0}},
        {{"/Dev/Netlist/Hash", "/Dev/Netlist/Size", "/Dev/Netlist", "/Dev/Schematic/Hash", "/Dev/Schematic/Size",
          "/Dev/Schematic", "/Dev/CurrentValue", "/Dev/CurrentPreset", "/Dev/PowerOnPreset", "/Dev/Mute", "/Dev/Flash",
          "/Dev/PresetInfo", "/Dev/PresetDelete"},
         {212, 159, 308, 152, 0}},
        {numbered("/Dev/Preset/", 1, 200), {225, 172, 321, 165, 0}},
        {{"/Dev/NetlistInit", "/Dev/NetlistRun", "/Dev/Firmware", "/Dev/FirmwareRun", "/CPU/File/Upload",
          "/CPU/File/Download", "/CPU/File/Info", "/CPU/File/Delete", "/Dev/3rdPartyConfig", "/CPU/Log/Prepare"},
         {425, 372, 521, 365, 0}},
    };
}

// Checks the tables from both sides. Listed keys must sit at their computed place, or be absent
// where the start is 0, and the number of listed keys must equal the table size, which catches a
// row that no line mentions.
TEST(ModelTableOrder, EveryTableIsTheCommonOrderRestrictedToItsKeys)
{
    // The first five entries must follow the column order of OrderLine::position, because the loop
    // index doubles as the column. Mosk2 has no column of its own and therefore comes last.
    const NamedTable tables[] = {{"Vint", &static_data_table_Vint},   {"Mosk", &static_data_table_Mosk},
                                 {"Mosk1", &static_data_table_Mosk1}, {"Sornet", &static_data_table_Sornet},
                                 {"Orsk", &static_data_table_Orsk},   {"Mosk2", &static_data_table_Mosk2}};
    for (int t = 0; t < 6; ++t)
    {
        const ModelTable& table = *tables[t].table;
        const int column = t == 5 ? 2 : t; // Mosk2 has Mosk1's positions
        std::size_t listed = 0;
        for (const auto& line : common_order())
        {
            const int start = line.position[column];
            for (std::size_t k = 0; k < line.keys.size(); ++k)
            {
                // A missing key has position 0, so a line with start 0 tests the absence of its
                // keys. Otherwise the offset within the line is added: Logic/Input/3 starts at 15
                // in Mosk, so Logic/Input/4 is expected at 16.
                const int expected = start == 0 ? 0 : start + int(k);
                EXPECT_EQ(position_of(table, line.keys[k]), expected) << tables[t].name << ": " << line.keys[k];
            }
            // Adds up the lines the model holds. For Orsk that is 1 + 3 + 1 + 1 = 6: the SP/1
            // input, the line of serial number, version and MAC, the slot info and the sampling
            // rate.
            if (start != 0)
                listed += line.keys.size();
        }
        // No row beyond the lines: each model's column runs without a gap to its last row.
        EXPECT_EQ(listed, table.size()) << tables[t].name;
    }
}

// The order test holds Mosk2 to Mosk1's key positions but not to its attributes; here these are
// compared index by index.
TEST(ModelTableOrder, Mosk1AndMosk2AreIdenticalRowForRow)
{
    // The loop indexes both tables up to Mosk1's size, so without this stop a shorter Mosk2 would
    // be read past its end.
    ASSERT_EQ(static_data_table_Mosk1.size(), static_data_table_Mosk2.size());
    for (std::size_t i = 0; i < static_data_table_Mosk1.size(); ++i)
    {
        const auto& a = static_data_table_Mosk1[i];
        const auto& b = static_data_table_Mosk2[i];
        EXPECT_EQ(a.target_id, b.target_id);
        // describe() gives the kind of a value along with its content, as in int:0 and ulong:0, so
        // a zero of another type counts as a difference too.
        EXPECT_EQ(describe(a.min_value), describe(b.min_value));
        EXPECT_EQ(describe(a.max_value), describe(b.max_value));
        EXPECT_EQ(describe(a.default_value), describe(b.default_value));
        EXPECT_EQ(a.data_type, b.data_type);
        EXPECT_EQ(a.persistent, b.persistent);
        EXPECT_EQ(a.handler_type, b.handler_type);
        EXPECT_EQ(a.handler_arg, b.handler_arg);
    }
}

// The first table that shows a key sets the reference, and the rows of later tables are compared
// with it. A failure names the later table, though the odd value may just as well be in the
// earlier one.
TEST(ModelTableOrder, AKeyHasTheSameRowInEveryTableThatHoldsIt)
{
    // Holds pointers into the tables, not copies. The loop below must bind its rows by reference,
    // or these addresses would point to a loop variable that is gone.
    std::map<std::string, const static_data_object*> first;
    std::set<std::string> distinct;
    for (const auto& named : all_tables())
        for (const auto& row : *named.table)
        {
            distinct.insert(row.key());
            // emplace() leaves an existing entry alone. Its second member is true on a key's first
            // appearance, when there is nothing yet to compare.
            auto found = first.emplace(row.key(), &row);
            if (found.second)
                continue;
            const static_data_object& other = *found.first->second;
            EXPECT_EQ(describe(row.min_value), describe(other.min_value)) << named.name << " " << row.key();
            EXPECT_EQ(describe(row.max_value), describe(other.max_value)) << named.name << " " << row.key();
            EXPECT_EQ(describe(row.default_value), describe(other.default_value)) << named.name << " " << row.key();
            EXPECT_EQ(row.data_type, other.data_type) << named.name << " " << row.key();
            EXPECT_EQ(row.persistent, other.persistent) << named.name << " " << row.key();
            EXPECT_EQ(row.handler_type, other.handler_type) << named.name << " " << row.key();
            EXPECT_EQ(row.handler_arg, other.handler_arg) << named.name << " " << row.key();
        }
    // Mosk1 (and Mosk2) hold every key of every model.
    EXPECT_EQ(distinct.size(), 530u);
    // Mosk1 has 530 rows with distinct keys, so finding all 530 collected keys there shows that
    // its key set is the union of the models. A key given to another model alone would break both
    // checks.
    for (const auto& key : distinct)
        EXPECT_NE(find_row(static_data_table_Mosk1, key), nullptr) << key;
}

// Looks up 64 + 8 = 72 keys in each table. Several lie just past a populated range, such as a
// fourth SP input where the tables stop at three.
TEST(ModelTableOrder, KeysThatNoModelHolds)
{
    // The control outputs in the tables begin at 65, so the numbers 1 to 64 must be missing
    // everywhere.
    std::vector<std::string> absent = numbered("/CPU/Logic/ControlOut/", 1, 64);
    for (const char* word : {"/CPU/Input/SP/4", "/CPU/Input/Clip/4", "/CPU/Output/SP/4", "/CPU/Output/Clip/4",
                             "/Sys/Dante1/Mac", "/Dev/GroupID", "/Dev/CardID/Dante", "/CPU/BT/Enable"})
        absent.push_back(word);
    for (const auto& named : all_tables())
        for (const auto& key : absent)
            EXPECT_EQ(find_row(*named.table, key), nullptr) << named.name << " holds " << key;
}

// ---- Attributes of a sample of keys ---------------------------------------------------------

struct RowSample
{
    const char* key;
    // Written as describe() prints a value: the kind, a colon and the content. Empty text or bytes
    // leave nothing after the colon, and blank stands alone.
    const char* min;
    const char* max;
    // The default may be of another kind than the limits. Some file rows, such as /Dev/Firmware,
    // have empty bytes as limits and a path in text as default.
    const char* def;
    DataType type;
    bool persistent;
    DataHandlerType handler;
    /** System rows: the factory index; others: unused. */
    std::uintptr_t arg;
    /** How many of the six tables hold it. */
    int tables;
};

// 2^32 - 1, the largest unsigned 32-bit number.
const char* const C_ulongMax = "ulong:4294967295";

// Filled by position, so the columns must match RowSample. The last one follows from the order
// lines: 6 for keys that Orsk has too, 5 for keys that Orsk alone lacks, 2 for the serial ports of
// Mosk1 and Mosk2. Preset keys count from 1 but their files from 0, so Preset/1 goes with
// dravik_preset_0 and Preset/200 with dravik_preset_199; 10 and 11 cover the step to a two-digit
// file number.
const RowSample C_samples[] = {
    {"/Sys/Ip", "text:", "text:", "text:192.168.1.243", DATA_IPV4, true, HANDLER_SYS, 0, 5},
    {"/Sys/Gateway", "text:", "text:", "text:192.168.1.1", DATA_IPV4, true, HANDLER_SYS, 0, 5},
    {"/Sys/Subnet", "text:", "text:", "text:255.255.255.0", DATA_IPV4, true, HANDLER_SYS, 0, 5},
    {"/Sys/DNSIp", "text:", "text:", "text:", DATA_IPV4, true, HANDLER_SYS, 0, 5},
    {"/Sys/Dhcp", "int:0", "int:1", "int:1", DATA_BOOL, true, HANDLER_SYS, 0, 5},
    {"/Sys/Mac", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 0, 6},
    {"/Sys/Version", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 0, 6},
    {"/Sys/NetworkConfig", "bytes:", "bytes:", "bytes:", DATA_BYTES, false, HANDLER_SYS, 2, 5},
    {"/Sys/Clock", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 12, 5},
    {"/Sys/TimeZone", "text:", "text:", "text:", DATA_STRING, true, HANDLER_SYS, 12, 5},
    {"/Sys/NTPEnable", "int:0", "int:1", "int:0", DATA_NUMBER, true, HANDLER_SYS, 12, 5},
    {"/Dev/Model", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 18, 3},
    {"/Dev/Name", "text:", "text:", "text:Dravik Device", DATA_STRING, true, HANDLER_SYS, 1, 5},
    {"/Dev/Flash", "int:0", "int:1", "int:0", DATA_NUMBER, false, HANDLER_SYS, 7, 5},
    {"/Dev/Mute", "int:0", "int:1", "int:0", DATA_NUMBER, false, HANDLER_SYS, 6, 5},
    {"/Dev/Password", "text:", "text:", "text:", DATA_STRING, true, HANDLER_SYS, 11, 5},
    {"/Dev/Firmware", "bytes:", "bytes:", "text:./tmp/dravik_fw.zip", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/ClearData", "blank", "blank", "blank", DATA_NONE, false, HANDLER_SYS, 9, 5},
    {"/Dev/FirmwareRun", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 5, 5},
    {"/Dev/SamplingRate", "int:0", "int:3", "int:0", DATA_NUMBER, false, HANDLER_SYS, 15, 6},
    {"/Dev/ProjectID", "text:", "text:", "text:", DATA_STRING, true, HANDLER_SYS, 0, 5},
    {"/Dev/SerialNumber", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 19, 6},
    {"/Dev/Scheduler/Enable", "int:0", "int:1", "int:0", DATA_NUMBER, true, HANDLER_SYS, 0, 5},
    {"/Dev/Controller/Enable", "int:0", "int:1", "int:0", DATA_NUMBER, true, HANDLER_SYS, 0, 5},
    {"/Dev/SlotInfo", "bytes:", "bytes:", "bytes:", DATA_BYTES, true, HANDLER_SYS, 17, 6},
    {"/CPU/Log/Prepare", "int:0", "int:0", "int:0", DATA_NUMBER, false, HANDLER_SYS, 20, 5},
    {"/Dev/CurrentPreset", "int:0", "int:199", "int:0", DATA_NUMBER, true, HANDLER_SYS, 10, 5},
    {"/Dev/Netlist/Hash", "text:", "text:", "text:", DATA_STRING, true, HANDLER_SYS, 0, 5},
    {"/Dev/Schematic/Size", "text:", "text:", "text:", DATA_STRING, true, HANDLER_SYS, 0, 5},
    {"/Dev/Netlist", "bytes:", "bytes:", "text:./data/dravik_netlist", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/Schematic", "bytes:", "bytes:", "text:./data/dravik_schematic", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/PresetInfo", "bytes:", "bytes:", "memory:preset_info", DATA_MEMORY, false, HANDLER_SYS, 0, 5},
    {"/Dev/3rdPartyConfig", "bytes:", "bytes:", "text:./data/dravik_thirdparty", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/CurrentValue", "bytes:", "bytes:", "memory:current_value", DATA_MEMORY, false, HANDLER_SYS, 0, 5},
    {"/Dev/NetlistInit", "blank", "blank", "blank", DATA_NONE, false, HANDLER_SYS, 13, 5},
    {"/Dev/NetlistRun", "blank", "blank", "blank", DATA_NONE, false, HANDLER_SYS, 3, 5},
    {"/Dev/PowerOnPreset", "int:0", "int:1000", "int:1000", DATA_NUMBER, true, HANDLER_SYS, 0, 5},
    {"/Dev/PresetDelete", "int:0", "int:199", "int:0", DATA_NUMBER, false, HANDLER_SYS, 4, 5},
    {"/Dev/SelectedPresetNum", "int:0", "int:199", "int:0", DATA_NUMBER, false, HANDLER_SYS, 16, 4},
    {"/Dev/SelectedPresetName", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 0, 4},
    {"/Dev/ActivePresetName", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 0, 4},
    {"/CPU/File/Upload", "bytes:", "bytes:", "bytes:", DATA_FILE, false, HANDLER_SYS, 8, 5},
    {"/CPU/File/Download", "bytes:", "bytes:", "bytes:", DATA_FILE, false, HANDLER_SYS, 8, 5},
    {"/CPU/File/Info", "text:", "text:", "text:", DATA_STRING, false, HANDLER_SYS, 8, 5},
    {"/CPU/File/Delete", "blank", "blank", "blank", DATA_NONE, false, HANDLER_SYS, 8, 5},
    {"/Dev/Preset/1", "bytes:", "bytes:", "text:./data/dravik_preset_0", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/Preset/10", "bytes:", "bytes:", "text:./data/dravik_preset_9", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/Preset/11", "bytes:", "bytes:", "text:./data/dravik_preset_10", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/Dev/Preset/200", "bytes:", "bytes:", "text:./data/dravik_preset_199", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/CPU/ProjectGroupList", "bytes:", "bytes:", "text:./data/dravik_group", DATA_FILE, false, HANDLER_SYS, 0, 5},
    {"/CPU/Serial/Input/1", "bytes:", "bytes:", "bytes:", DATA_BYTE_QUEUE, false, HANDLER_HW, 0xFFFFFFFFu, 2},
    {"/CPU/Serial/Output/24", "bytes:", "bytes:", "bytes:", DATA_BYTE_QUEUE, false, HANDLER_HW, 0xFFFFFFFFu, 2},
    {"/CPU/Temperature", "int:-50", "int:100", "int:0", DATA_NUMBER, false, HANDLER_SYS, 0, 5},
    {"/CPU/PMDA/Used/1", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_SYS, 0, 5},
    {"/CPU/ExtMem/Used/2", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_SYS, 0, 5},
    {"/CPU/DspErr/Write", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_SYS, 0, 5},
    // DSP rows: their handler argument is checked against the records elsewhere.
    {"/CPU/Input/SP/1", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_DSP, 0, 6},
    {"/CPU/Mips/Overflow/2", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_DSP, 0, 5},
    {"/CPU/Logic/ControlIn/40", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_DSP, 0, 4},
    {"/CPU/Logic/ControlOut/128", "ulong:0", C_ulongMax, "ulong:0", DATA_NUMBER, false, HANDLER_DSP, 0, 3},
};

TEST(ModelTableRows, SampleKeysCarryTheirAttributesInEveryTable)
{
    for (const RowSample& sample : C_samples)
    {
        int holding = 0;
        for (const auto& named : all_tables())
        {
            const static_data_object* row = find_row(*named.table, sample.key);
            // Absence is no failure at this point, since many keys are missing from some model;
            // the count after the loop decides.
            if (row == nullptr)
                continue;
            ++holding;
            const std::string where = std::string(named.name) + " " + sample.key;
            EXPECT_EQ(describe(row->min_value), sample.min) << where;
            EXPECT_EQ(describe(row->max_value), sample.max) << where;
            EXPECT_EQ(describe(row->default_value), sample.def) << where;
            EXPECT_EQ(row->data_type, sample.type) << where;
            EXPECT_EQ(row->persistent, sample.persistent) << where;
            EXPECT_EQ(row->handler_type, sample.handler) << where;
            // The 0 in the arg column of the DSP samples carries no expectation, so it must not be
            // compared.
            if (sample.handler != HANDLER_DSP)
            {
                EXPECT_EQ(row->handler_arg, sample.arg) << where;
            }
        }
        // Fails when a table has lost the key and also when one has gained it.
        EXPECT_EQ(holding, sample.tables) << sample.key;
    }
}

// Comparing sets finds missing and extra keys but neither a wrong order nor a repetition; the
// order test and the duplicate check above cover those.
TEST(ModelTableRows, OrskHoldsExactlySixKeys)
{
    std::set<std::string> keys;
    for (const auto& row : static_data_table_Orsk)
        keys.insert(row.key());
    // The parentheses round the expected set are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(keys, (std::set<std::string>{"/CPU/Input/SP/1", "/Dev/SerialNumber", "/Sys/Version", "/Sys/Mac",
                                           "/Dev/SlotInfo", "/Dev/SamplingRate"}));
    const static_data_object* slot_info = find_row(static_data_table_Orsk, "/Dev/SlotInfo");
    ASSERT_NE(slot_info, nullptr);
    // The make-up figures give Orsk one persistent row; this check says which one it is.
    EXPECT_TRUE(slot_info->persistent);
}

// ---- Models ---------------------------------------------------------------------------------

struct ModelSample
{
    const char* id;
    const char* init;
    const ModelTable* table;
    // Filled by position, so a member added or moved inside DravikModelProperties shifts the
    // meaning of the values listed below.
    DravikModelProperties properties;
    // The expected result of a method, not a stored property, and therefore kept apart: 36 for
    // DRAVIK_MOSK and 9 for the others.
    int32_t control_in_bytes;
};

TEST(ModelTableModels, EachIdentifierSelectsItsTableAndProperties)
{
    const ModelSample samples[] = {
        {"DRAVIK_VINT", "dravik_vint_model_init", &static_data_table_Vint, {2, 4, 4, 1, 1, 0, true, true, 4}, 9},
        {"DRAVIK_MOSK", "dravik_mosk_model_init", &static_data_table_Mosk, {8, 16, 16, 2, 2, 1, false, false, 0}, 36},
        {"DRAVIK_MOSK1", "dravik_mosk1_model_init", &static_data_table_Mosk1, {2, 4, 4, 2, 2, 1, true, true, 2}, 9},
        {"DRAVIK_MOSK2", "dravik_mosk2_model_init", &static_data_table_Mosk2, {2, 4, 4, 2, 2, 1, false, true, 2}, 9},
        {"SORNET", "dravik_sornet_model_init", &static_data_table_Sornet, {2, 4, 4, 2, 2, 2, false, true, 2}, 9},
        {"ORSK", "orsk_model_init", &static_data_table_Orsk, {2, 4, 4, 1, 1, 0, false, false, 0}, 9},
        // The mixed-case spellings select the same two models.
        {"Sornet", "dravik_sornet_model_init", &static_data_table_Sornet, {2, 4, 4, 2, 2, 2, false, true, 2}, 9},
        {"Orsk", "orsk_model_init", &static_data_table_Orsk, {2, 4, 4, 1, 1, 0, false, false, 0}, 9},
    };
    for (const ModelSample& sample : samples)
    {
        const DravikModelTableEntry* entry = find_model_table(sample.id);
        ASSERT_NE(entry, nullptr) << sample.id;
        // An entry has one main identifier and perhaps a second spelling. The pointer is tested
        // first because a std::string must not be built from null, and strings are compared
        // because == on two char pointers would compare addresses.
        const bool spelling = std::string(entry->model_id) == sample.id
                              || (entry->other_model_id != nullptr && std::string(entry->other_model_id) == sample.id);
        EXPECT_TRUE(spelling) << sample.id;
        EXPECT_STREQ(entry->init_name, sample.init);
        // Compares addresses, not contents. Mosk1 and Mosk2 have equal rows, so this is what tells
        // a mix-up of the two apart.
        EXPECT_EQ(entry->table, sample.table) << sample.id;
        const DravikModelProperties& p = entry->properties;
        EXPECT_EQ(p.io_ramp_stride, sample.properties.io_ramp_stride) << sample.id;
        EXPECT_EQ(p.logic_points_per_card, sample.properties.logic_points_per_card) << sample.id;
        EXPECT_EQ(p.control_inputs_per_card, sample.properties.control_inputs_per_card) << sample.id;
        EXPECT_EQ(p.dsp_platform, sample.properties.dsp_platform) << sample.id;
        EXPECT_EQ(p.dante_module, sample.properties.dante_module) << sample.id;
        EXPECT_EQ(p.frontpanel_type, sample.properties.frontpanel_type) << sample.id;
        EXPECT_EQ(p.network_gpio, sample.properties.network_gpio) << sample.id;
        EXPECT_EQ(p.control_in_bytes(), sample.control_in_bytes) << sample.id;
    }
}

// The look-up neither folds case nor trims nor accepts a part of a name. SORNET and Sornet are
// both known, yet sornet, SorNet and Sornet with a trailing space give null, as does the bare
// table name Vint.
TEST(ModelTableModels, OnlyExactIdentifiersSelectAModel)
{
    for (const char* id : {"", "Vint", "dravik_vint", "DRAVIK_VINT ", "sornet", "SorNet", "Sornet ", "orsk", "ORSk",
                           "DRAVIK_MOSK3"})
        EXPECT_EQ(find_model_table(id), nullptr) << "'" << id << "'";
}

// Ties two separately kept sources together, so that a property can't change without the table.
// The front-panel check works in both directions; the GPIO check in one, as a model without
// network GPIO is skipped and may hold those keys all the same.
TEST(ModelTableModels, PropertiesAgreeWithTheKeysOfTheirModel)
{
    for (const auto& entry : C_ModelTableEntries)
    {
        const ModelTable& table = *entry.table;
        const DravikModelProperties& p = entry.properties;
        // The front-panel preset keys exist exactly where there is a front panel.
        EXPECT_EQ(find_row(table, "/Dev/SelectedPresetNum") != nullptr, p.frontpanel_type != 0) << entry.model_id;
        // Network GPIO needs the logic words 5 to 8 and the control IO 65 to 128.
        if (!p.network_gpio)
            continue;
        for (const char* key : {"/CPU/Logic/Input/8", "/CPU/Logic/Output/5", "/CPU/Logic/ControlIn/128",
                                "/CPU/Logic/ControlOut/65", "/CPU/Logic/ControlOut/128"})
            EXPECT_NE(find_row(table, key), nullptr) << entry.model_id << " " << key;
    }
}

// The cases fix where the answer turns: Sornet is still false at 2.9 and true from 3.0.0, Vint
// false at 4.9 and true at 5.0. DRAVIK_MOSK, Orsk and an unknown model stay false even at 9.
TEST(ModelTableModels, IoTaskFollowsModelAndBoardVersion)
{
    struct Case
    {
        const char* model;
        // May lack a minor part, as in "3". An empty version or one with a leading space counts as
        // too old, so the answer is false.
        const char* version;
        bool serial;
    };
    const Case cases[] = {
        {"SORNET", "2.0.1", false}, {"SORNET", "3.0.0", true},   {"DRAVIK_VINT", "4.9", false},
        {"DRAVIK_VINT", "5.0", true}, {"DRAVIK_MOSK1", "3", true}, {"DRAVIK_MOSK2", "2", false},
        {"DRAVIK_MOSK2", "9", true},  {"DRAVIK_MOSK", "9", false}, {"ORSK", "9", false},
        {"SORNET", "", false},        {"DRAVIK_VINT", "", false},  {"DRAVIK_MOSK1", "", false},
        {"Unknown", "9", false},      {"Sornet", " 3", false},   {"Sornet", "3.0.0", true},
        {"Sornet", "2.9", false},     {"Orsk", "9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model_uses_serial_io(c.model, c.version), c.serial) << c.model << " '" << c.version << "'";
}
} // namespace
