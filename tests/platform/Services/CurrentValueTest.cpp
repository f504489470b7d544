// The two computed keys: "/Dev/CurrentValue" (every netlist value in one read, rebuilt only
// after a change) and "/Dev/PresetInfo" (the headers of the preset files), read through the
// data model as a client reads them, and the change marks the value listeners set.
#include "DataModel/DataModelContainer.h"
#include "Models/ModelMemoryHooks.h"
#include "Services/CurrentValue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace dravik::test;

namespace
{
// Not each test creates the keys it uses: the listener test passes C_Dsp straight to its own
// object without adding it to the data model.
const std::string C_Dsp = "/DSP/A_0/1/0/0/0/1";
const std::string C_Ctl = "/CTL/B/2/0/0/0/1";
const std::string C_DataBlock = "/D_B/C_0/3/0/0/0/1";
const std::string C_Bytes = "/DSP/DVKANLG0/2/2/0/0/28";

// Tests run inside a temporary folder, since the preset read opens "./data/" relative to the
// working directory. TearDown leaves that folder before the members, and so the folder object, are
// destroyed.
class CurrentValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creating root/data also creates its parent root, which the chdir below needs.
        ASSERT_TRUE(root.child("root/data").createDirectory());
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        previous = here;
        // The working directory belongs to the whole process, so the old one is kept in previous
        // for TearDown to restore.
        ASSERT_EQ(0, ::chdir(root.child("root").getFullPathName().toRawUTF8()));
        data = DataModelContainer::GetInstance();
        // The two keys as the model tables make them.
        data->create("/Dev/CurrentValue", DataModelVector(), DataModelVector(), DataModelMemory(&model_hooks::current_value()),
                     DATA_MEMORY, false, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Dev/PresetInfo", DataModelVector(), DataModelVector(), DataModelMemory(&model_hooks::preset_info()),
                     DATA_MEMORY, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    }

    void TearDown() override { ASSERT_EQ(0, ::chdir(previous.c_str())); }

    // CREATION_NETLIST is what makes a key count: load_from_container takes keys of this kind, and
    // clear(CREATION_NETLIST) drops them.
    void netlistKey(const std::string& key, const DataModelValue& value, DataType type)
    {
        data->create(key, DataModelValue(), DataModelValue(), value, type, false, CREATION_NETLIST, HANDLER_DSP);
    }

    /** A read of the key, with the console lines printed meanwhile. */
    std::string read(const std::string& key, std::string* console = nullptr)
    {
        // gtest allows one stdout capture at a time, so read must not be called while another
        // capture is open.
        testing::internal::CaptureStdout();
        const auto bytes = DataModelContainer::variant_to_vector(data->get_data(key));
        const std::string out = testing::internal::GetCapturedStdout();
        if (console != nullptr)
            *console = out;
        // Built from the byte range, not from a C string, because string values carry NUL bytes
        // that would cut the text short.
        return std::string(bytes.begin(), bytes.end());
    }

    /** The "key:value" records of a snapshot (the order is the map's). */
    static std::multiset<std::string> records(const std::string& snapshot)
    {
        // A multiset, so a record written twice fails the comparison while the order does not
        // matter.
        std::multiset<std::string> found;
        size_t start = 0;
        // "a:1;b:2;" gives "a:1" with start moving to 4, then "b:2" with start at 8, the full
        // size. A value containing ';' would be split, so the tests use none.
        for (size_t end; (end = snapshot.find(';', start)) != std::string::npos; start = end + 1)
            found.insert(snapshot.substr(start, end - start));
        // An unterminated tail leaves start short of the size: "a:1;b" stops at 4 of 5. An empty
        // snapshot passes with no records.
        EXPECT_EQ(snapshot.size(), start) << "every record ends in ';'";
        return found;
    }

    TempFolder root;
    // Declared after root because it is initialised from root's path.
    ScopedEnv env{"DRAVIK_ROOT", root.path()};
    std::string previous;
    DataModelContainer* data = nullptr;
};
} // namespace

TEST_F(CurrentValueTest, ASnapshotHoldsEveryNetlistValueAndIsRebuiltOnlyAfterAChange)
{
    // The shared instance, not a local object, because reading the key goes through the installed
    // hook.
    DravikNetworkCurrentValue& current = DravikNetworkCurrentValue::instance();
    std::string console;
    EXPECT_EQ("", read("/Dev/CurrentValue", &console)) << "no netlist, no values";

    netlistKey(C_Dsp, -3, DATA_NUMBER);
    netlistKey(C_Ctl, std::string("AB"), DATA_STRING);
    // Two characters, the second a NUL. The snapshot is expected to hold "X" and one NUL, just as
    // "AB" gets one, so a NUL already there is not doubled.
    netlistKey(C_DataBlock, std::string("X\0", 2), DATA_STRING);
    // Made by the model table, not the netlist, so it must be missing from the records below.
    data->create("/Dev/Name", std::string(), std::string(), std::string("box"), DATA_STRING, false, CREATION_MODEL_TABLE,
                 HANDLER_SYS);
    current.load_from_container();

    const std::string first = read("/Dev/CurrentValue", &console);
    EXPECT_EQ((std::multiset<std::string>{C_Dsp + ":-3", C_Ctl + ":AB" + std::string(1, '\0'),
                                          C_DataBlock + ":X" + std::string(1, '\0')}),
              records(first));
    // The first read after a load has to build the snapshot, so the "not changed" line must not
    // appear.
    EXPECT_EQ(std::string::npos, console.find("not changed"));

    EXPECT_EQ(first, read("/Dev/CurrentValue", &console));
    EXPECT_EQ("[DEBUG] current value unordered_map not changed.\n", console);

    // Called directly, without setting the key in the data model: the new 4 must come from the
    // values held by this object.
    current.value_listener(C_Dsp, 4);
    EXPECT_EQ((std::multiset<std::string>{C_Dsp + ":4", C_Ctl + ":AB" + std::string(1, '\0'),
                                          C_DataBlock + ":X" + std::string(1, '\0')}),
              records(read("/Dev/CurrentValue", &console)));
    EXPECT_EQ("", console);
}

TEST_F(CurrentValueTest, NewBytesOfAByteValueAreNotMistakenForNoChange)
{
    DravikNetworkCurrentValue& current = DravikNetworkCurrentValue::instance();
    netlistKey(C_Bytes, DataModelVector({'L', 'V'}), DATA_BYTES);
    current.load_from_container();
    EXPECT_EQ(C_Bytes + ":LV;", read("/Dev/CurrentValue"));

    // Same length as the old value, so only a comparison of the contents can tell them apart. Byte
    // values also get no closing NUL, unlike strings.
    current.binary_value_listener(C_Bytes, DataModelVector({'Q', 'R'}));
    std::string console;
    EXPECT_EQ(C_Bytes + ":QR;", read("/Dev/CurrentValue", &console));
    EXPECT_EQ("", console);
}

TEST_F(CurrentValueTest, ListenersMarkAChangeOnlyWhenTheValueDiffers)
{
    DravikNetworkCurrentValue current;
    struct Step
    {
        bool binary;
        DataModelValue value;
        bool marked;
    };
    // The steps share one object, so each value is compared with the one left by the step before
    // it. Reordering them changes which marks are expected.
    const std::vector<Step> steps = {
        {false, 5, true},                                 // first value
        {false, 5, false},                                // same value
        {false, std::string("5"), true},                  // same text, other type
        {false, DataModelVector({1, 2}), true},
        {false, DataModelVector({1, 2}), false},          // same bytes
        {false, DataModelVector({1, 3}), true},           // other bytes
        {true, DataModelVector({1, 3}), true},            // the binary listener never compares
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        // The mark of the previous step is taken and cleared first, so a mark seen after the
        // listener call can come from this step alone.
        current.set_taken(C_Dsp);
        current.clear_marks_if_taken(C_Dsp);
        ASSERT_FALSE(current.is_changed(C_Dsp));
        if (steps[i].binary)
            current.binary_value_listener(C_Dsp, steps[i].value);
        else
            current.value_listener(C_Dsp, steps[i].value);
        EXPECT_EQ(steps[i].marked, current.is_changed(C_Dsp)) << "step " << i;
        // The value is checked on unmarked steps too.
        EXPECT_TRUE(same_type_and_content(steps[i].value, current.value_of(C_Dsp))) << "step " << i;
    }
}

TEST_F(CurrentValueTest, ALoadTakesTheNetlistValuesWithTheirMarksCleared)
{
    DravikNetworkCurrentValue current;
    netlistKey(C_Dsp, 1, DATA_NUMBER);
    netlistKey(C_Ctl, std::string("on"), DATA_STRING);
    // Leaves a marked 9 that differs from the data model's 1, so the load has both a value to
    // replace and a mark to clear.
    current.value_listener(C_Dsp, 9);
    ASSERT_TRUE(current.is_changed(C_Dsp));

    current.load_from_container();
    EXPECT_EQ(2u, current.size());
    EXPECT_FALSE(current.is_changed(C_Dsp));
    EXPECT_EQ(1, DataModelContainer::variant_to_int(current.value_of(C_Dsp)));

    // A key the data model has dropped stays until the values are cleared.
    data->clear(CREATION_NETLIST);
    netlistKey(C_DataBlock, std::string("x"), DATA_STRING);
    current.load_from_container();
    EXPECT_TRUE(current.holds(C_Dsp));
    EXPECT_TRUE(current.holds(C_DataBlock));
    current.clear();
    EXPECT_EQ(0u, current.size());
    // Clearing must empty the snapshot as well as the values.
    EXPECT_EQ(std::vector<unsigned char>(), current.GetDataToVectorVisitor());
}

// Before a new netlist runs its values are forgotten: a read then answers none, not the snapshot
// built from the old netlist's.
TEST_F(CurrentValueTest, AfterAClearAReadAnswersNoValuesNotTheLastSnapshot)
{
    DravikNetworkCurrentValue& current = DravikNetworkCurrentValue::instance();
    netlistKey(C_Dsp, 7, DATA_NUMBER);
    current.load_from_container();
    ASSERT_EQ(C_Dsp + ":7;", read("/Dev/CurrentValue"));

    current.clear();
    std::string console;
    EXPECT_EQ("", read("/Dev/CurrentValue", &console));
    current.load_from_container();
    // The value is again 7, as before the clear, yet the read must not answer with the empty
    // result of the previous one.
    EXPECT_EQ(C_Dsp + ":7;", read("/Dev/CurrentValue", &console)) << "the values loaded again are read again";
}

TEST_F(CurrentValueTest, PresetInformationIsTheHeaderOfEveryPresetFile)
{
    // Plugged in when the program loaded: nobody had to ask for it.
    ASSERT_NE(nullptr, model_hooks::preset_info().installed());
    // One file is shorter than the 80 bytes taken per preset and one is longer, to cover both
    // padding and cutting.
    std::string shortFile(50, 'S');
    std::string longFile;
    for (int i = 0; i < 100; ++i)
        longFile += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(writeText(root.child("root/data/dravik_preset_0"), shortFile));
    ASSERT_TRUE(writeText(root.child("root/data/dravik_preset_12"), longFile));
    // Lies in the same folder without the preset prefix; including it would make the result 240
    // bytes instead of 160.
    ASSERT_TRUE(writeText(root.child("root/data/dravik_netlist"), longFile));

    const std::string info = read("/Dev/PresetInfo");
    EXPECT_EQ(&DravikNetworkPresetInfo::instance(), model_hooks::preset_info().installed());
    ASSERT_EQ(160u, info.size());
    // Split into 80-byte halves and compared without order, since a directory listing has no fixed
    // order.
    const std::multiset<std::string> headers = {info.substr(0, 80), info.substr(80, 80)};
    // The 50-byte file is filled up with 30 NULs, and the 100-byte file is cut to its first 80.
    EXPECT_EQ((std::multiset<std::string>{shortFile + std::string(30, '\0'), longFile.substr(0, 80)}), headers);

    // Only data is removed, so the working directory stays valid and the open fails with error 2,
    // no such file or directory.
    ASSERT_TRUE(root.child("root/data").deleteRecursively());
    std::string console;
    EXPECT_EQ("", read("/Dev/PresetInfo", &console));
    EXPECT_EQ("[DEBUG] Error(2) opening ./data/\n", console);
}
