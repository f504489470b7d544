// Control objects: the configuration file, the text forms of values, the cache of current
// values that the data-model listeners keep, and the push of changed values to subscribers.
#include "support/TextControlTestSupport.h"
#include "ThreadWakeups.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The allocator of both instrumented runtimes exports it (g++ ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace textcontrol;
using dravik::test::eventually;

namespace
{
/** The bytes the program holds on the heap, large blocks (which malloc maps on their own)
    included. The instrumented builds replace malloc with their own allocator, which keeps no
    mallinfo2 figures; it counts what it hands out itself. */
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

/** Growth of the heap from a figure taken before, 0 when it shrank. */
size_t heapGrowthSince(size_t before)
{
    const size_t now = heapInUse();
    return now > before ? now - before : 0;
}

Dravik3rdPartyControlDetails object(int form, int32_t minimum, int32_t maximum, int32_t scale = 1, uint8_t decimals = 0,
                                    uint8_t table = 0)
{
    Dravik3rdPartyControlDetails d;
    d.flags = static_cast<uint8_t>(form << 2);
    d.minimum = minimum;
    d.maximum = maximum;
    d.scale = scale;
    d.decimals = decimals;
    d.table_index = table;
    return d;
}

TEST(TextControlValueText, EachValueFormReadsItsRawValue)
{
    struct Case
    {
        Dravik3rdPartyControlDetails details;
        int raw;
        const char* text;
    };
    const std::vector<Case> cases = {
        {object(THIRDPARTY_FORM_RAW, 0, 100), 42, ""},
        {object(THIRDPARTY_FORM_BOOLEAN, 0, 1), 1, "TRUE"},
        {object(THIRDPARTY_FORM_BOOLEAN, 0, 1), 0, "FALSE"},
        {object(THIRDPARTY_FORM_BOOLEAN, 0, 2), 1, ""},
        {object(THIRDPARTY_FORM_BOOLEAN, 5, 5), 5, "TRUE"},
        {object(THIRDPARTY_FORM_BOOLEAN, -10, 10), -10, "FALSE"},
        {object(THIRDPARTY_FORM_NAMED, 0, 7, 1, 0, 2), 3, "24db/Oct"},
        {object(THIRDPARTY_FORM_NAMED, 0, 7, 1, 0, 3), 4, "Very High"},
        {object(THIRDPARTY_FORM_NAMED, 0, 7, 1, 0, 5), 2, "Audio"},
        {object(THIRDPARTY_FORM_NAMED, 0, 7, 1, 0, 1), 9, ""},
        {object(THIRDPARTY_FORM_NAMED, 0, 7, 1, 0, 0), 0, ""},
        {object(THIRDPARTY_FORM_NAMED, 0, 7, 1, 0, 200), 0, ""},
        {object(THIRDPARTY_FORM_SCALED, -1000, 100, 10, 1), -35, "-3.5"},
        {object(THIRDPARTY_FORM_SCALED, 0, 20000, 100, 2), 12345, "123.50"},
        {object(THIRDPARTY_FORM_SCALED, 0, 20000, 100, 0), 12345, "124"},  // 123.45 -> 123.5 -> 124
        {object(THIRDPARTY_FORM_SCALED, -100, 100, 10, 1), 0, "0.0"},
        {object(THIRDPARTY_FORM_SCALED, -100, 100, 1, 3), 7, "7.000"},
        {object(THIRDPARTY_FORM_SCALED, -100, 100, 100, 1), 25, "0.3"},   // 0.25 rounds away from zero
        {object(THIRDPARTY_FORM_SCALED, -100, 100, 100, 1), -25, "-0.3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Dravik3rdPartyControl::value_text(c.details, c.raw))
            << "form " << c.details.value_form() << " raw " << c.raw;
    EXPECT_EQ(2 + 20u, Dravik3rdPartyControl::value_text(object(THIRDPARTY_FORM_SCALED, 0, 1, 3, 20), 1).size())
        << "as many decimals as the record asks for";
}

TEST(TextControlValueText, NameTablesHoldTheirEntries)
{
    EXPECT_TRUE(Dravik3rdPartyDataStringTable(0).empty());
    EXPECT_EQ(4u, Dravik3rdPartyDataStringTable(1).size());
    EXPECT_EQ(2, Dravik3rdPartyDataStringTable(1).at("LR"));
    EXPECT_EQ(8u, Dravik3rdPartyDataStringTable(2).size());
    EXPECT_EQ(7, Dravik3rdPartyDataStringTable(2).at("48db/Oct"));
    EXPECT_EQ(5u, Dravik3rdPartyDataStringTable(3).size());
    EXPECT_EQ(0, Dravik3rdPartyDataStringTable(3).at("Very Low"));
    EXPECT_EQ(1, Dravik3rdPartyDataStringTable(4).at("Fixed"));
    EXPECT_EQ(1, Dravik3rdPartyDataStringTable(5).at("Log"));
    EXPECT_TRUE(Dravik3rdPartyDataStringTable(6).empty());
    EXPECT_TRUE(Dravik3rdPartyDataStringTable(-1).empty());
}

class TextControlObjectsTest : public TextControlTest
{
};

TEST_F(TextControlObjectsTest, MissingOrEmptyFileLoadsNoObjects)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, control->init_config());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Cannot open 3rd party config file.\n"));

    write_config({});
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, control->init_config());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Nothing in 3rd party config file.\n"));

    write_file(Dravik3rdPartyControl::C_ConfigPath, {0x01});
    EXPECT_EQ(0, control->init_config());
    EXPECT_EQ(0u, control->control_count());
    open(1);
    EXPECT_EQ("ERROR=104\r", send(1, "GET Gain"));
}

TEST_F(TextControlObjectsTest, RecordsAreReadFieldByFieldUpToTheirNul)
{
    ObjectRecord longest{std::string(33, 'N'), 0x0F, 5, 9, -7, -123456, 654321, "/DSP/X_0/1/5/0/0/1" + std::string(46, 'k')};
    ASSERT_EQ(64u, longest.key.size());
    write_config({{"Gain", 0x0E, 1, 2, 100, -2000, 2000, C_GainKey}, longest});
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, control->init_config());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] # of 3rd party controls = 2\n"));

    Dravik3rdPartyControlDetails d;
    ASSERT_TRUE(control->get_control("Gain", d));
    EXPECT_EQ("Gain", d.name);
    EXPECT_EQ(0x0E, d.flags);
    EXPECT_EQ(THIRDPARTY_FORM_SCALED, d.value_form());
    EXPECT_TRUE(d.step_allowed());
    EXPECT_FALSE(d.toggle_allowed());
    EXPECT_EQ(1, d.table_index);
    EXPECT_EQ(2, d.decimals);
    EXPECT_EQ(100, d.scale);
    EXPECT_EQ(-2000, d.minimum);
    EXPECT_EQ(2000, d.maximum);
    EXPECT_EQ(C_GainKey, d.key);

    ASSERT_TRUE(control->get_control(std::string(33, 'N'), d)) << "a name of 33 bytes has no NUL";
    EXPECT_EQ(-7, d.scale);
    EXPECT_EQ(-123456, d.minimum);
    EXPECT_EQ(654321, d.maximum);
    EXPECT_EQ(longest.key, d.key);
}

TEST_F(TextControlObjectsTest, UnusedRecordsAreSkippedAndTheCountNeverReadsPastTheFile)
{
    std::vector<ObjectRecord> records = standard_objects();
    ObjectRecord unused;
    unused.unused = true;
    records.insert(records.begin() + 1, unused);
    // The count covers the unused record but claims 40 more than the file holds.
    write_config(records, static_cast<int>(records.size()) + 40);
    EXPECT_EQ(1, control->init_config());
    EXPECT_EQ(standard_objects().size(), control->control_count());

    // A file cut inside a record keeps only the whole ones before it.
    std::vector<uint8_t> bytes = config_bytes(standard_objects());
    bytes.resize(2 + 128 * 2 + 60);
    write_file(Dravik3rdPartyControl::C_ConfigPath, bytes);
    EXPECT_EQ(1, control->init_config());
    EXPECT_EQ(2u, control->control_count());
}

// The file is a peer's upload and its 16-bit count names at most 65535 records: a file longer
// than the header and that many records is not read, with its console line, and counts as a
// file that cannot be read: no objects, the configuration done (a boot with such a file in
// place still lets the next upload load), and objects loaded before are gone. One of exactly
// that length is read.
TEST_F(TextControlObjectsTest, AFileLongerThanItsLayoutIsReadAsNoObjects)
{
    constexpr long long C_layoutBound = 2 + 65535LL * 128;
    const std::string path = Dravik3rdPartyControl::C_ConfigPath;
    const auto oversized = [&] {
        write_config({{"Other", flags_of(THIRDPARTY_FORM_RAW, false, false), 0, 0, 1, 0, 5, C_RawKey}});
        // Sparse: the one record, then a hole.
        return ::truncate(path.c_str(), static_cast<off_t>(C_layoutBound + 1)) == 0;
    };
    const std::string refusal = "[DEBUG] Dravik3rdPartyControl::init_config: ./data/dravik_thirdparty is 8388483 bytes, "
                                "more than the 8388482 read into memory\n[DEBUG] Cannot open 3rd party config file.\n";

    ASSERT_TRUE(oversized());
    ASSERT_FALSE(control->is_configured());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, control->init_config());
    EXPECT_EQ(refusal, testing::internal::GetCapturedStdout());
    EXPECT_TRUE(control->is_configured()) << "the first load is done, so a reload follows the next upload";
    EXPECT_EQ(0u, control->control_count());

    load();
    ASSERT_EQ(standard_objects().size(), control->control_count());
    ASSERT_TRUE(oversized());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, control->init_config());
    EXPECT_EQ(refusal, testing::internal::GetCapturedStdout());
    EXPECT_EQ(0u, control->control_count()) << "the objects loaded before are gone";
    open(1);
    EXPECT_EQ("ERROR=104\r", send(1, "GET Mute"));

    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(C_layoutBound)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, control->init_config());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, control->control_count());
    Dravik3rdPartyControlDetails d;
    EXPECT_TRUE(control->get_control("Other", d));
}

TEST_F(TextControlObjectsTest, FirstRecordOfANameWins)
{
    write_config({{"Gain", flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100, C_GainKey},
                  {"Gain", flags_of(THIRDPARTY_FORM_RAW, false, false), 0, 0, 1, 0, 5, C_RawKey}});
    EXPECT_EQ(1, control->init_config());
    Dravik3rdPartyControlDetails d;
    ASSERT_TRUE(control->get_control("Gain", d));
    EXPECT_EQ(C_GainKey, d.key);
    EXPECT_EQ(1u, control->control_count());
}

TEST_F(TextControlObjectsTest, AReloadLeavesNoListenerOfTheEarlierLoad)
{
    // The model table's keys outlive every netlist run, and each run reloads the objects: a key
    // keeps one listener per object of the load in force, whatever loads came before, and the
    // listeners of others stay.
    const std::string preset = "/Dev/CurrentPreset";
    int foreign = 0;
    data->set_listener(preset, [&foreign](const std::string&, const DataModelValue&) { ++foreign; });
    std::vector<ObjectRecord> records = standard_objects();
    records.push_back({"Preset", flags_of(THIRDPARTY_FORM_SCALED, false, false), 0, 0, 1, 0, 199, preset});
    records.push_back({"PresetToo", flags_of(THIRDPARTY_FORM_SCALED, false, false), 0, 0, 1, 0, 199, preset});
    for (int reload = 1; reload <= 4; ++reload)
    {
        load(records);
        EXPECT_EQ(3u, data->listener_count(preset)) << "after load " << reload;
        EXPECT_EQ(1u, data->listener_count(C_GainKey)) << "after load " << reload;
    }

    open(1);
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Preset"));
    transport.clear();
    data->set_data(SET_DATA_NOTIFY, preset, 5);
    control->push_changed_values();
    EXPECT_EQ(std::vector<std::string>{"#Preset=5\r"}, transport.sent_to(1));
    EXPECT_EQ(1, foreign);

    // A load of no objects leaves none of its own.
    write_config({});
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, control->init_config());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, data->listener_count(preset));
    EXPECT_EQ(0u, data->listener_count(C_GainKey));
}

TEST_F(TextControlObjectsTest, ChangesWithinOneIntervalArePushedOnceWithTheLastValue)
{
    load();
    open(1);
    open(2);
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    ASSERT_EQ("OK\r", send(2, "SUBSCRIBE Gain \"UDP\""));
    ASSERT_EQ("OK\r", send(2, "SUBSCRIBE Mute \"LOG\""));
    transport.clear();

    data->set_data(SET_DATA_NOTIFY, C_GainKey, 10);
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 20);
    data->set_data(SET_DATA_NOTIFY, C_GainKey, -35);
    data->set_data(SET_DATA_NOTIFY, C_MuteKey, 1);
    control->push_changed_values();
    EXPECT_EQ(std::vector<std::string>{"#Gain=-3.5\r"}, transport.sent_to(1));
    EXPECT_EQ(std::vector<std::string>{"#Gain=-3.5\r"}, transport.broadcast_lines());
    EXPECT_TRUE(transport.sent_to(2).empty()) << "a transport other than TCP and UDP sends nothing";

    control->push_changed_values();
    EXPECT_EQ(1u, transport.sent_to(1).size()) << "nothing changed since";

    // A write of the same value is no change.
    data->set_data(SET_DATA_NOTIFY, C_GainKey, -35);
    control->push_changed_values();
    EXPECT_EQ(1u, transport.sent_to(1).size());
}

TEST_F(TextControlObjectsTest, AByteValuedObjectChangesWithItsBytes)
{
    // A key of byte values: its cache compares the bytes, so every new content is a change
    // and the same bytes again are none, both when a listener reports them and when a recall
    // catches the cache up.
    const std::string key = "/DSP/Serial_0/18/1/0/0/3";
    data->create(key, DataModelVector(), DataModelVector(), DataModelVector({1, 2}), DATA_BYTES, false,
                 CREATION_NETLIST, HANDLER_DSP);
    std::vector<ObjectRecord> records = standard_objects();
    records.push_back({"Serial", flags_of(THIRDPARTY_FORM_RAW, false, false), 0, 0, 1, 0, 255, key});
    load(records);
    open(1);
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Serial"));
    transport.clear();

    const auto pushes = [&] {
        control->push_changed_values();
        return transport.sent_to(1).size();
    };
    data->set_data(SET_DATA_NOTIFY, key, DataModelVector({3, 4}));
    EXPECT_EQ(1u, pushes()) << "new bytes";
    data->set_data(SET_DATA_NOTIFY, key, DataModelVector({3, 4}));
    EXPECT_EQ(1u, pushes()) << "the same bytes";
    data->set_data(SET_DATA_SILENT, key, DataModelVector({5}));
    control->update_all_current_values();
    EXPECT_EQ(2u, pushes()) << "bytes changed silently, caught up";
    control->update_all_current_values();
    EXPECT_EQ(2u, pushes()) << "nothing new to catch up";
    const std::vector<std::string> lines = transport.sent_to(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("#Serial=\r", lines.back());
}

TEST_F(TextControlObjectsTest, TheCacheTakesNoByteFromAQueue)
{
    // The serial-IO task sends what a serial output queue holds; the cache reads the queue at
    // the load, at each catch-up after a recall and after a failed request, and none of these
    // reads may take a byte of it. The object still follows the queue's changes.
    const std::string queue = "/CPU/Serial/Output/1";
    data->create(queue, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTE_QUEUE, false,
                 CREATION_MODEL_TABLE, HANDLER_DSP);
    ASSERT_TRUE(data->append_data(SET_DATA_SILENT, queue, bytesOf("abcd")));
    const auto held = [&] { return DataModelContainer::variant_to_vector(data->vector_to_variant(queue, {})); };
    std::vector<ObjectRecord> records = standard_objects();
    records.push_back({"Serial", flags_of(THIRDPARTY_FORM_RAW, true, false), 0, 0, 1, 0, 1, queue});
    records.push_back({"SerialToo", flags_of(THIRDPARTY_FORM_RAW, false, false), 0, 0, 1, 0, 1, queue});
    load(records);
    EXPECT_EQ(bytesOf("abcd"), held()) << "the load";
    control->update_all_current_values();
    EXPECT_EQ(bytesOf("abcd"), held()) << "the catch-up";
    open(1);
    handler.fail(queue);
    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=119\r", send(1, "TOGGLE Serial"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bytesOf("abcd"), held()) << "the reread after a failed request";

    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Serial"));
    transport.clear();
    control->push_changed_values();
    EXPECT_TRUE(transport.sent_to(1).empty()) << "nothing changed since the load";
    ASSERT_TRUE(data->append_data(SET_DATA_NOTIFY, queue, bytesOf("e")));
    control->push_changed_values();
    EXPECT_EQ(std::vector<std::string>{"#Serial=\r"}, transport.sent_to(1));
    EXPECT_EQ(bytesOf("abcde"), held());
}

TEST_F(TextControlObjectsTest, ObjectsOnALargeValueHoldNoCopyOfItEach)
{
    // An object file may put thousands of objects on one key. The cache keeps one copy of a
    // key's value for all of them, at the load and at each catch-up, and none at all of the
    // file behind a file-backed key, whose bytes no text of an object shows.
    constexpr size_t C_Large = 1 << 20;
    constexpr int C_Objects = 100;
    const std::string fileKey = "/Dev/Schematic";
    const std::string textKey = "/Dev/LongText";
    data->create(fileKey, DataModelVector(), DataModelVector(), std::string("./data/schematic.bin"), DATA_FILE, false,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    data->create(textKey, std::string(), std::string(), std::string("short"), DATA_STRING, false,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    const auto objects_on = [&](const std::string& key) {
        std::vector<ObjectRecord> records;
        for (int i = 0; i < C_Objects; ++i)
            records.push_back({"O" + std::to_string(i), flags_of(THIRDPARTY_FORM_RAW, false, false), 0, 0, 1, 0, 1, key});
        return records;
    };
    const auto reload = [&](const std::vector<ObjectRecord>& records) {
        write_config(records);
        testing::internal::CaptureStdout();
        const int loaded = control->init_config();
        testing::internal::GetCapturedStdout();
        return loaded;
    };
    // A first load of as many objects on a small key: what the objects themselves take is then
    // in place before each figure is taken.
    ASSERT_EQ(1, reload(objects_on(C_GainKey)));

    // The file comes after the load (an upload): the catch-up keeps nothing of it, and nor
    // does a load while it is there.
    ASSERT_EQ(1, reload(objects_on(fileKey)));
    EXPECT_EQ(C_Objects, static_cast<int>(control->control_count()));
    write_file("./data/schematic.bin", std::vector<uint8_t>(C_Large, 0x5A));
    size_t before = heapInUse();
    control->update_all_current_values();
    EXPECT_LT(heapGrowthSince(before), C_Large / 2) << "the catch-up of objects on a file-backed key";
    ASSERT_EQ(1, reload(objects_on(C_GainKey)));
    before = heapInUse();
    ASSERT_EQ(1, reload(objects_on(fileKey)));
    EXPECT_LT(heapGrowthSince(before), C_Large / 2) << "the load of objects on a file-backed key";

    // The text grows long after the load: the catch-up takes one copy of it for all objects.
    ASSERT_EQ(1, reload(objects_on(textKey)));
    data->set_data(SET_DATA_SILENT, textKey, std::string(C_Large, 'x'));
    before = heapInUse();
    testing::internal::CaptureStdout();
    control->update_all_current_values();
    testing::internal::GetCapturedStdout();
    EXPECT_LT(heapGrowthSince(before), 2 * C_Large) << "the catch-up of objects on a key holding a long text";

    // So does a load while the key holds it.
    ASSERT_EQ(1, reload(objects_on(C_GainKey)));
    before = heapInUse();
    ASSERT_EQ(1, reload(objects_on(textKey)));
    EXPECT_LT(heapGrowthSince(before), 2 * C_Large) << "the load of objects on a key holding a long text";
}

TEST_F(TextControlObjectsTest, ChangeOfAnUnsubscribedObjectIsForgottenAtThePush)
{
    load();
    open(1);
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 50);
    control->push_changed_values();
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    EXPECT_EQ(std::vector<std::string>{"#Gain=5.0\r"}, transport.sent_to(1)) << "the value at subscription";
    control->push_changed_values();
    EXPECT_EQ(1u, transport.sent_to(1).size()) << "the old change is not pushed again";
}

TEST_F(TextControlObjectsTest, PushLineShowsTheValueFormOfItsObject)
{
    load();
    open(1);
    for (const char* name : {"Mute", "Filter", "Raw"})
        ASSERT_EQ("OK\r", send(1, std::string("SUBSCRIBE ") + name));
    transport.clear();
    data->set_data(SET_DATA_NOTIFY, C_MuteKey, 1);
    data->set_data(SET_DATA_NOTIFY, C_FilterKey, 3);
    data->set_data(SET_DATA_NOTIFY, C_RawKey, 17);
    control->push_changed_values();
    std::vector<std::string> lines = transport.sent_to(1);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ((std::vector<std::string>{"#Filter=Bessel\r", "#Mute=TRUE\r", "#Raw=\r"}), lines);
}

TEST_F(TextControlObjectsTest, RefreshSendsEveryCachedObjectToTheAskingConnection)
{
    load();
    open(1);
    open(2);
    data->set_data(SET_DATA_SILENT, C_GainKey, 7);
    data->set_data(SET_DATA_NOTIFY, C_MuteKey, 1);
    EXPECT_EQ("", send(2, "REFRESH"));
    std::vector<std::string> lines = transport.sent_to(2);
    std::sort(lines.begin(), lines.end());
    // The silent write did not reach the cache; the cache holds what was loaded and notified.
    EXPECT_EQ((std::vector<std::string>{"#Filter=None\r", "#Gain2=0.0\r", "#Gain=0.0\r", "#Locked=0.0\r",
                                        "#Mute=TRUE\r", "#Raw=\r"}),
              lines);
    EXPECT_TRUE(transport.sent_to(1).empty());
}

TEST_F(TextControlObjectsTest, RecallCatchUpPushesWhatChangedSilently)
{
    load();
    open(1);
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Mute"));
    transport.clear();
    data->set_data(SET_DATA_SILENT, C_GainKey, 42);
    control->push_changed_values();
    EXPECT_TRUE(transport.sent_to(1).empty());
    control->update_all_current_values();
    control->push_changed_values();
    EXPECT_EQ(std::vector<std::string>{"#Gain=4.2\r"}, transport.sent_to(1));
}

TEST_F(TextControlObjectsTest, ObjectWithAKeyTheDataModelLacksStillLoads)
{
    load({{"Ghost", flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -100, 100, "/DSP/Ghost_0/1/5/0/0/1"}});
    open(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=119\r", send(1, "GET Ghost")) << "no handler takes the key";
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Ghost"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, transport.sent_to(1).size());
}

TEST_F(TextControlObjectsTest, PushLoopPacesPushesAtTheIntervalButNeverBelow100ms)
{
    load();
    open(1);
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    ASSERT_EQ("OK\r", send(1, "INTERVAL 50"));
    transport.clear();
    control->start_push_loop();
    // A change every 10 ms: one push per interval at most, so ten pushes take at least nine
    // intervals of 100 ms.
    const auto begun = std::chrono::steady_clock::now();
    int value = 0;
    EXPECT_TRUE(eventually([&] {
        data->set_data(SET_DATA_NOTIFY, C_GainKey, ++value % 90);
        return transport.sent_to(1).size() >= 10;
    }));
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(took, std::chrono::milliseconds(9 * Dravik3rdPartyControl::C_MinPushInterval))
        << transport.sent_to(1).size() << " pushes";
    control->stop_thread();
}

TEST_F(TextControlObjectsTest, PushLoopSleepsOneIntervalAndPushesWhatChangedInIt)
{
    load();
    open(1);
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    ASSERT_EQ("OK\r", send(1, "INTERVAL 1000"));
    transport.clear();
    control->start_push_loop();

    // With nothing changed the loop still wakes at every interval: wake-ups of its thread one
    // after the other, each well within two intervals of the one before.
    EXPECT_TRUE(dravik::test::keepsWaking("Thirdparty", std::chrono::milliseconds(2000), 3, std::chrono::seconds(30)))
        << "the loop slept while no value changed";
    EXPECT_TRUE(transport.sent_to(1).empty());

    // Just after one push, three changes: the next push carries the last of them, once.
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 44);
    ASSERT_TRUE(eventually([&] { return !transport.sent_to(1).empty(); }));
    EXPECT_EQ(std::vector<std::string>{"#Gain=4.4\r"}, transport.sent_to(1));
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 10);
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 20);
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 30);
    ASSERT_TRUE(eventually([&] { return transport.sent_to(1).size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"#Gain=4.4\r", "#Gain=3.0\r"}), transport.sent_to(1));
    control->stop_thread();
}

TEST_F(TextControlObjectsTest, ReloadWhileValuesChangeNeverBlocks)
{
    // Writers notify under the data model's lock and the listener takes the cache's lock; a
    // reload or a catch-up reads the data model, so it must never hold the cache's lock while
    // it does. The work runs on threads of their own, so that a deadlock fails the case
    // instead of hanging it.
    load();
    struct Progress
    {
        std::atomic<bool> stop{false};
        std::atomic<int> finished{0};
        std::atomic<int> rounds{0};
    };
    auto progress = std::make_shared<Progress>();
    DataModelContainer* model = data;
    Dravik3rdPartyControl* text = control.get();
    for (const std::string* key : {&C_GainKey, &C_MuteKey})
        std::thread([progress, model, key] {
            int v = 0;
            while (!progress->stop.load())
                model->set_data(SET_DATA_NOTIFY, *key, ++v % 2);
            ++progress->finished;
        }).detach();
    // Two seconds of rounds, and at least 200 of them, so that a loaded machine only takes
    // longer; the deadline lies far beyond what the rounds take on a slow one.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + dravik::test::scaled(std::chrono::seconds(15));
    std::thread([progress, text, start, until] {
        const auto more = [&] {
            const auto now = std::chrono::steady_clock::now();
            return now < until && (progress->rounds.load() < 200 || now < start + std::chrono::seconds(2));
        };
        while (more())
        {
            if (progress->rounds.load() % 50 == 0)
                text->init_config();
            text->update_all_current_values();
            text->push_changed_values();
            ++progress->rounds;
        }
        progress->stop = true;
        ++progress->finished;
    }).detach();

    testing::internal::CaptureStdout();
    eventually([&] { return progress->finished.load() >= 3; }, std::chrono::seconds(25));
    testing::internal::GetCapturedStdout();
    if (progress->finished.load() < 3)
    {
        std::fprintf(stderr, "reload and writers blocked each other after %d rounds\n", progress->rounds.load());
        std::_Exit(1);
    }
    EXPECT_GE(progress->rounds.load(), 200) << "the reload or the catch-up waited for the writers";
    EXPECT_EQ(standard_objects().size(), control->control_count());
}

TEST_F(TextControlObjectsTest, ListenerOfAGoneObjectDoesNothing)
{
    load();
    control.reset();
    data->set_data(SET_DATA_NOTIFY, C_GainKey, 12);
    EXPECT_EQ(12, data->get_data_to_int(C_GainKey));
}
} // namespace
