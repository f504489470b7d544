// The netlist file loaded by the board logic on the host board: the images reach the simulated
// cores, the triggers the board logic, and every parameter record becomes a key of the data
// model with its handler, command map entry and listeners; files that are no loadable netlist
// are refused before the running netlist changes.
#include "support/NetlistTestBoard.h"

#include "Services/CurrentValue.h"

#include <cstdio>

using namespace dravik::test;

namespace
{
// Builds a record whose value ends with a NUL byte, where full_netlist() ends its other records
// with ';'. For C_Text and "hello" the result is the key, ":hello" and one zero byte.
std::string text_record(const std::string& target, const std::string& value)
{
    // The NUL has to be a one-character std::string: appending the literal "\0" would add nothing,
    // because it reads as an empty C string, and the record would run into the next one.
    return target + ":" + value + std::string(1, '\0');
}

/** Words of an image as the core receives them (big-endian, whole words only). */
std::vector<uint32_t> words_of(const Bytes& image)
{
    std::vector<uint32_t> words;
    // Testing i + 4 before the reads keeps all four indexes in range and drops a tail of one to
    // three bytes: 10 bytes give two words, an empty image gives none.
    for (size_t i = 0; i + 4 <= image.size(); i += 4)
        words.push_back(uint32_t(image[i]) << 24 | uint32_t(image[i + 1]) << 16 | uint32_t(image[i + 2]) << 8 | image[i + 3]);
    return words;
}

// The first number of a DSP key is the module id, the second its kind, and the last three go into
// the core's command. With module 12 placed at dynamic number 5, 12/0/3/0/9 addresses 3, 0, 9 of
// module 5. The kinds used here differ on purpose, since type, persistence and polling follow from
// them.
const std::string C_Gain = "/DSP/Gain_0/12/0/3/0/9";
const std::string C_Meter = "/DSP/Meter_0/30/9/0/0/2";
const std::string C_Level = "/DSP/Level_0/12/1/1/0/4";
const std::string C_Mix = "/DSP/Mix_0/12/5/2/0/1";
const std::string C_Text = "/D_B/Text_0/40/2/0/0/1";
const std::string C_Logic = "/CTL/Logic/77/5/0/0/3";
const std::string C_Preset = "/DSP/DVKCPU_0/1/7/255/0/0";
// In the DVKANLG0 keys the last number decides what is created: 1 and 8 give numbers, 3, 4, 6 and
// 28 give bytes. The third number is the channel, which is the sole difference between
// C_SerialOut3 and C_SerialOut25.
const std::string C_Phantom = "/DSP/DVKANLG0/2/2/1/0/1";
const std::string C_SerialIn = "/DSP/DVKANLG0/2/2/3/0/3";
const std::string C_UsbName = "/DSP/DVKANLG0/2/2/4/0/4";
const std::string C_SerialOut3 = "/DSP/DVKANLG0/2/2/3/0/6";
const std::string C_SerialOut25 = "/DSP/DVKANLG0/2/2/25/0/6";
const std::string C_Baud = "/DSP/DVKANLG0/2/2/0/0/8";
const std::string C_LevelRecord = "/DSP/DVKANLG0/2/2/0/0/28";

// Mixes records that become keys with records that must be skipped, so a load also shows that a
// skipped record does not stop the ones behind it. The closing " -12x" checks number parsing: the
// leading blank and the trailing letter are ignored, and -12 is stored.
NetlistFile full_netlist()
{
    NetlistFile netlist;
    // The first byte is the trigger's type and the last its argument. Type 1 names a preset, here
    // 5; type 2 names none, so trigger 7 has no preset although its last byte is 1.
    netlist.triggers[3] = {1, 0x00, 0x05};
    netlist.triggers[7] = {2, 0x00, 0x01};
    netlist.records = C_Gain + ":100;" + C_Meter + ":0;" + C_Level + ":-5;" + C_Mix + ":7;" + text_record(C_Text, "hello") +
                      text_record(C_Logic, "on") + C_Preset + ":0;" + C_Phantom + ":48;" + C_SerialIn + ":AB;" + C_UsbName +
                      ":xy;" + C_SerialOut3 + ":s;" + C_SerialOut25 + ":s;" + C_Baud + ":9600;" + C_LevelRecord + ":LV;" +
                      "/DSP/DVKANLG0/2/2/0/0/15:1;/DSP/DVKANLG0/2/2/0/0/31:1;" + "/DSP/Other_0/12/0/0/0/5:abc;" +
                      "/Dev/NoSuchKey:box;/Sys/Ip:1.2.3.4;" + "/DSP/Nomod_0/99/0/0/0/1:1;" + "/DSP/Empty_0/12/0/0/0/6:;" +
                      "/DSP/Last_0/40/0/0/0/2: -12x;";
    return netlist;
}

class NetlistLoadTest : public DeviceBoardTest
{
protected:
    bool persistent(const std::string& key) { return data->get_data_objects().at(key).is_persistant(); }
    // Turns a value of whichever type into text, so that one table can hold the expected values of
    // numbers, strings and byte vectors: the number -5 is compared as "-5", the bytes of
    // C_SerialIn as "AB".
    std::string bytesOf(const std::string& key)
    {
        const auto bytes = DataModelContainer::variant_to_vector(data->get_data(key));
        return std::string(bytes.begin(), bytes.end());
    }
};
} // namespace

TEST_F(NetlistLoadTest, EveryRecordBecomesTheKeyItsModuleAndKindCallFor)
{
    const NetlistFile netlist = full_netlist();
    ASSERT_TRUE(loadNetlist(netlist)) << console;

    for (const std::string line :
         {"[DEBUG] # of Modules in Netlist1: 2  Netlist2: 1\n", "[DEBUG] Length of Netlist1: 8  Netlist2: 8\n",
          "[DEBUG] clear all subscriptions from network services\n", "[DEBUG] Core: 1  Perm: 12  Dyn: 5\n",
          "[DEBUG] Core: 2  Perm: 30  Dyn: 7\n", "[DEBUG] Cannot create data object for/DSP/Other_0/12/0/0/0/5:stoi\n",
          "[DEBUG] netlist_init() completed\n"})
        EXPECT_TRUE(consoleHas(line)) << line << "\nin:\n" << console;
    // 65535 is the id that ends the module table; a line with it would mean that the terminator
    // had been taken for a module.
    EXPECT_FALSE(consoleHas("Perm: 65535"));

    // The images went to their cores, which run them.
    EXPECT_EQ(words_of(netlist.image1()), core(0).netlistImage());
    EXPECT_EQ(words_of(netlist.image2()), core(1).netlistImage());
    EXPECT_TRUE(core(0).netlistRunning());
    EXPECT_TRUE(dsp->is_netlist_ok());
    EXPECT_EQ(1, frontEnd.clears);

    struct Key
    {
        std::string key;
        DataType type;
        bool persistent;
        DataHandlerType handler;
        std::string value;
    };
    // The prefix alone does not settle the handler: /DSP/ and /D_B/ keys go to the DSP handler,
    // but those of DVKCPU_0 and DVKANLG0 go to the hardware handler. Kinds 1 and 9 are not
    // persistent, nor are the serial types 3 and 6.
    const std::vector<Key> keys = {
        {C_Gain, DATA_NUMBER, true, HANDLER_DSP, "100"},
        {C_Meter, DATA_NUMBER, false, HANDLER_DSP, "0"},
        {C_Level, DATA_NUMBER, false, HANDLER_DSP, "-5"},
        {C_Mix, DATA_NUMBER, true, HANDLER_DSP, "7"},
        {C_Text, DATA_STRING, true, HANDLER_DSP, "hello"},
        {C_Logic, DATA_STRING, true, HANDLER_CTL, "on"},
        {C_Preset, DATA_NUMBER, true, HANDLER_HW, "0"},
        {C_Phantom, DATA_NUMBER, true, HANDLER_HW, "48"},
        {C_SerialIn, DATA_BYTES, false, HANDLER_HW, "AB"},
        {C_UsbName, DATA_BYTES, true, HANDLER_HW, "xy"},
        {C_SerialOut3, DATA_BYTES, false, HANDLER_HW, "s"},
        {C_SerialOut25, DATA_BYTES, false, HANDLER_HW, "s"},
        {C_Baud, DATA_NUMBER, true, HANDLER_HW, "9600"},
        {C_LevelRecord, DATA_BYTES, true, HANDLER_HW, "LV"},
        {"/DSP/Last_0/40/0/0/0/2", DATA_NUMBER, true, HANDLER_DSP, "-12"},
    };
    for (const Key& k : keys)
    {
        // Fatal, unlike the checks below it, because they look the key up and have nothing to
        // examine if it was not created.
        ASSERT_TRUE(data->is_exist(k.key)) << k.key;
        EXPECT_EQ(CREATION_NETLIST, data->get_data_mode(k.key)) << k.key;
        EXPECT_EQ(k.type, data->get_data_type(k.key)) << k.key;
        EXPECT_EQ(k.persistent, persistent(k.key)) << k.key;
        EXPECT_EQ(k.handler, data->get_handler_type(k.key)) << k.key;
        EXPECT_EQ(k.value, bytesOf(k.key)) << k.key;
        // Comparing two booleans checks both directions: a hardware key must have its command map
        // entry, and a key of another handler must have none.
        EXPECT_EQ(k.handler == HANDLER_HW, HwMsgHandler::GetInstance()->is_valid(k.key)) << k.key;
    }
    // The reasons differ: types 15 and 31 create no key, "abc" is no number, /Dev/NoSuchKey is not
    // in the data model, module 99 is not in the table, and the last record has an empty value.
    for (const std::string missing : {"/DSP/DVKANLG0/2/2/0/0/15", "/DSP/DVKANLG0/2/2/0/0/31", "/DSP/Other_0/12/0/0/0/5",
                                      "/Dev/NoSuchKey", "/DSP/Nomod_0/99/0/0/0/1", "/DSP/Empty_0/12/0/0/0/6"})
        EXPECT_FALSE(data->is_exist(missing)) << missing;
    // A record under a model-table key changes nothing of it.
    EXPECT_EQ(CREATION_MODEL_TABLE, data->get_data_mode("/Sys/Ip"));
    EXPECT_NE("1.2.3.4", data->get_data_to_str("/Sys/Ip"));

    // Read-back and fixed-report types are polled without a subscription.
    const auto dspStatic = dsp->get_static_map();
    // Kinds 9 and 5 are polled. C_Gain of kind 0 and C_Level of kind 1 must stay out, which
    // comparing the whole map proves.
    EXPECT_EQ((std::map<std::string, std::string>{{C_Meter, C_Meter}, {C_Mix, C_Mix}}), dspStatic);
    const auto ctlStatic = ctl->get_static_map();
    EXPECT_EQ(1u, ctlStatic.size());
    EXPECT_EQ(1u, ctlStatic.count(C_Logic));

    // Only serial outputs of the cards' channels go to the serial bridge.
    EXPECT_EQ(1, serialBridge.clears);
    EXPECT_EQ(std::vector<std::string>{C_SerialOut3}, serialBridge.keys);

    // Trigger 0 was never set and trigger 7 is of type 2, so both report -1 as their preset.
    // do_action_trigger() returns the type byte: 2 for trigger 7, 255 for an unused record, and 0
    // for index 64, one past the last record.
    EXPECT_EQ(5, logic->get_action_trigger_preset(3));
    EXPECT_EQ(-1, logic->get_action_trigger_preset(0));
    EXPECT_EQ(-1, logic->get_action_trigger_preset(7));
    EXPECT_EQ(2, logic->do_action_trigger(7));
    EXPECT_EQ(255, logic->do_action_trigger(63)) << "an unused record is all 0xFF";
    EXPECT_EQ(0, logic->do_action_trigger(64));
}

TEST_F(NetlistLoadTest, ListenersTellTheSnapshotAndTheUpdateConnectionsByKind)
{
    ASSERT_TRUE(loadNetlist(full_netlist())) << console;
    data->enable_listeners();
    DravikNetworkCurrentValue& current = DravikNetworkCurrentValue::instance();

    struct Change
    {
        std::string key;
        DataModelValue value;
        std::string tx;  // which front-end listener hears of it ("" none)
        bool snapshot;   // whether the current-value object takes it
    };
    // Every value differs from the one loaded, for example 100 becomes 5 and "hello" becomes
    // "bye", so each write is a real change. The two audiences are independent: C_Level reaches
    // the snapshot but no connection, C_SerialIn a connection but not the snapshot.
    const std::vector<Change> changes = {
        {C_Gain, 5, "int", true},
        {C_Meter, 6, "int", true},
        {C_Level, 7, "", true},
        {C_Mix, 8, "int", true},
        {C_Text, std::string("bye"), "str", true},
        {C_Logic, std::string("off"), "str", true},
        {C_Preset, 3, "int", true},
        {C_Phantom, 0, "int", true},
        {C_SerialIn, DataModelVector({1, 2}), "bin", false},
        {C_UsbName, DataModelVector({3}), "", false},
        {C_SerialOut3, DataModelVector({4}), "", false},
        {C_Baud, 4800, "", false},
        {C_LevelRecord, DataModelVector({5, 6}), "bin", true},
    };
    for (const Change& c : changes)
    {
        data->set_data(SET_DATA_NOTIFY, c.key, c.value);
        for (const std::string kind : {"int", "str", "bin"})
        {
            const auto sent = frontEnd.sent(kind);
            const bool heard = std::find(sent.begin(), sent.end(), c.key) != sent.end();
            // An empty tx equals none of the three kinds, so such a key must be absent from all of
            // them. A key heard by the wrong listener fails as well as one not heard.
            EXPECT_EQ(kind == c.tx, heard) << c.key << " " << kind;
        }
        EXPECT_EQ(c.snapshot, current.is_changed(c.key)) << c.key;
        if (c.snapshot)
        {
            EXPECT_TRUE(same_type_and_content(c.value, current.value_of(c.key))) << c.key;
        }
    }
}

TEST_F(NetlistLoadTest, AFileThatIsNoLoadableNetlistLeavesTheRunningOneAlone)
{
    ASSERT_TRUE(loadNetlist(full_netlist())) << console;
    // Taken after the good load and compared at the end, so an image sent to the core by any of
    // the refused attempts would show.
    const int loads = core(0).netlistLoads();

    struct Case
    {
        const char* what;
        // A function rather than finished bytes, so a file is built when its case runs and the 64
        // MiB one is not held during the others.
        std::function<Bytes()> file;
        // Console text that must appear; when empty, the case checks the refusal without asking
        // for a line.
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no records area", [] {
             Bytes bytes = full_netlist().bytes();
             bytes.resize(netlist_file::C_TriggerOffset);
             return bytes;
         },
         "shorter than its layout"},
        {"only the images", [] {
             Bytes bytes = full_netlist().bytes();
             bytes.resize(16384);
             return bytes;
         },
         "shorter than its layout"},
        {"a few bytes", [] { return Bytes{0, 0, 0, 0}; }, "shorter than its layout"},
        {"word 8190", [] {
             Bytes bytes = full_netlist().bytes();
             // Bytes 8190 and 8191 close the first 8192-byte image section, 16382 and 16383 the
             // second. One case alters the second byte of its word and the other the first, so
             // either byte being set must be enough for a refusal.
             bytes[8191] = 1;
             return bytes;
         },
         ""},
        {"word 16382", [] {
             Bytes bytes = full_netlist().bytes();
             bytes[16382] = 0x80;
             return bytes;
         },
         ""},
        {"1025 modules in core 1", [] {
             NetlistFile netlist = full_netlist();
             netlist.modules1 = 1025;
             return netlist.bytes();
         },
         "[DEBUG] # of Modules in Netlist1: 1025  Netlist2: 1\n"},
        {"image 1 longer than its section", [] {
             NetlistFile netlist = full_netlist();
             // One byte more than the 8192 of the section. The images themselves stay as they
             // were; the announced length alone makes the file unloadable.
             netlist.length1 = 8193;
             return netlist.bytes();
         },
         "[DEBUG] Length of Netlist1: 8193  Netlist2: 8\n"},
        {"image 2 longer than its section", [] {
             NetlistFile netlist = full_netlist();
             netlist.length2 = 12000;
             return netlist.bytes();
         },
         "beyond its 8192 bytes"},
        // The file is a peer's upload: one byte above the size of any document, it is not read.
        {"above 64 MiB", [] {
             Bytes bytes = full_netlist().bytes();
             // Resizing appends zeros behind a complete netlist, so the size is what gets it
             // refused: 64 * 1024 * 1024 + 1 = 67108865.
             bytes.resize(64 * 1024 * 1024 + 1);
             return bytes;
         },
         "[DEBUG] DravikPlatformLogic::netlist_init: ./data/dravik_netlist is 67108865 bytes, more than the 67108864 read into "
         "memory\n"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(writeText(root.child("root/data/dravik_netlist"), asText(c.file())));
        // Starts as true so that the expectation below fails if netlist_init() does not assign its
        // result.
        bool loaded = true;
        quietly([&] { loaded = logic->netlist_init(true); });
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_TRUE(c.line.empty() || consoleHas(c.line)) << c.what << ":\n" << console;
        // This line is printed by a load that goes ahead, so its absence shows that the refusal
        // came before the old subscriptions were dropped.
        EXPECT_FALSE(consoleHas("clear all subscriptions")) << c.what;
        EXPECT_TRUE(data->is_exist(C_Gain)) << c.what;
        EXPECT_EQ(5, logic->get_action_trigger_preset(3)) << c.what;
        EXPECT_EQ(1, frontEnd.clears) << c.what;
    }

    ASSERT_EQ(0, std::remove("./data/dravik_netlist"));
    EXPECT_FALSE(logic->netlist_init(true));
    // A loadable file is written back for this step, which leaves the boot mode as the one reason
    // to refuse. The mode is a global, so it is set back to 0 afterwards, or it would carry over
    // into later loads.
    nDspBootMode = C_DspBootOff;
    writeNetlist(full_netlist());
    EXPECT_FALSE(logic->netlist_init(true)) << "the DSP boot is off";
    nDspBootMode = 0;

    EXPECT_EQ(loads, core(0).netlistLoads());
    EXPECT_TRUE(data->is_exist(C_Gain));
    EXPECT_TRUE(HwMsgHandler::GetInstance()->is_valid(C_Preset));
}

TEST_F(NetlistLoadTest, ARecordOfTheTerminatingModuleIdTakesThePlacementWordBesideTheTerminator)
{
    // 65535 is 0xFFFF, the terminator's own id. One numeric and one text record use it, so both
    // ways of creating a key have to resolve it to placement word 0x009.
    const std::string term = "/DSP/Term_0/65535/0/3/0/1";
    const std::string termText = "/D_B/TermText_0/65535/2/0/0/1";
    NetlistFile netlist;
    // The terminating entry, with the placement word the file holds beside it.
    netlist.modules.push_back({0xFFFF, 0x009});
    netlist.records = term + ":5;" + text_record(termText, "t");
    ASSERT_TRUE(loadNetlist(netlist)) << console;
    EXPECT_FALSE(consoleHas("No module")) << console;
    EXPECT_FALSE(consoleHas("Perm: 65535")) << "the table ends at its terminator";
    ASSERT_TRUE(data->is_exist(term));
    EXPECT_EQ(HANDLER_DSP, data->get_handler_type(term));
    EXPECT_EQ("5", data->get_data_to_str(term));
    ASSERT_TRUE(data->is_exist(termText));
    EXPECT_EQ("t", data->get_data_to_str(termText));

    // A write reaches the module the terminator's placement word names.
    startHandlers();
    dsp->enable_subscription();
    TestClient client;
    TestClient::Answer answer;
    quietly([&] { answer = client.send(DravikCommand_Set, term, 77); });
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(0, answer.result);
    // Polled because the answer can arrive before the core has taken the command. The address
    // joins the placement word 0x009 with the key's last three numbers, 3/0/1.
    EXPECT_TRUE(eventually([&] { return coreValue(0x009, 3, 0, 1) == std::optional<uint32_t>(77); }));
}

TEST_F(NetlistLoadTest, AParameterListedTwiceEndsTheLoadAtItsSecondRecord)
{
    for (const std::string& twice : {std::string(C_Gain + ":1;"), text_record(C_Text, "a"), text_record(C_Logic, "b")})
    {
        NetlistFile netlist;
        // The order matters: the first copy and C_Mix are created, the second copy ends the load,
        // and C_Baud behind it is never reached. Keys created before that point stay, although the
        // load returns false.
        netlist.records = twice + C_Mix + ":2;" + twice + C_Baud + ":3;";
        EXPECT_FALSE(loadNetlist(netlist)) << twice;
        EXPECT_FALSE(consoleHas("mapped twice")) << console;
        EXPECT_TRUE(data->is_exist(C_Mix)) << twice;
        EXPECT_FALSE(data->is_exist(C_Baud)) << "records after the refused one are not created";
        EXPECT_FALSE(consoleHas("netlist_init() completed"));
        EXPECT_FALSE(consoleHas("size of static map")) << "no verification";
    }
}

TEST_F(NetlistLoadTest, AfterAnUploadTheControlEngineMustAcceptItsConfiguration)
{
    NetlistFile netlist;
    netlist.records = text_record(C_Logic, "on");

    EXPECT_TRUE(loadNetlist(netlist, false)) << console;
    EXPECT_TRUE(consoleHas("netlist_init() completed"));

    // The same netlist has just loaded with the peer answering, so the silent check is the one
    // difference between the two results.
    peer->answer_checks = false;
    EXPECT_FALSE(loadNetlist(netlist, false));
    EXPECT_FALSE(consoleHas("netlist_init() completed"));
    // The engine's refusal is looked for in the log file, not in the captured console text.
    EXPECT_NE(std::string::npos, readText(root.child("root/tmp/orvane.log")).find("<ERROR>: Controller initialization failed."));
    // The keys are there all the same: only the engine refused.
    EXPECT_TRUE(data->is_exist(C_Logic));
}
