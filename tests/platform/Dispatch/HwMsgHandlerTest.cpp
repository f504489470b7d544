// The hardware handler: which setter a hardware key reaches with which arguments, what it
// answers, what it drops, and the whole way from a dispatch to the simulated microcontroller.
#include "Dispatch/HwMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Links/K10Interface.h"

#include "micro/SimulatedMicro.h"

#include "TestSupport.h"
#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string analogKey(int channel, int param)
{
    return "/DSP/DVKANLG0/2/3/" + std::to_string(channel) + "/0/" + std::to_string(param);
}

const std::string C_PresetKey = "/DSP/DVKCPU_0/1/7/255/0/0";

/** Records every setter call as text. */
class RecordingBoard : public IHwBoardLogic
{
public:
    std::vector<std::string> calls;

    bool set_phantom(int c, std::uint8_t v) override { return note("set_phantom", {c, v}); }
    bool set_miclevel(int c, int v) override { return note("set_miclevel", {c, v}); }
    bool set_ledsink(int s, std::uint8_t v) override { return note("set_ledsink", {s, v}); }
    bool set_usb_enable(int s, int v) override { return note("set_usb_enable", {s, v}); }
    bool set_usb_volume(int s, int sel, int v) override { return note("set_usb_volume", {s, sel, v}); }
    bool set_usb_mute(int s, int sel, std::uint8_t v) override { return note("set_usb_mute", {s, sel, v}); }
    bool set_usb_dev_id(int s, int v) override { return note("set_usb_dev_id", {s, v}); }
    bool set_usb_spkr_bypass(int s, std::uint8_t v) override { return note("set_usb_spkr_bypass", {s, v}); }
    bool set_usb_hid_mute(int s, std::uint8_t v, int d) override { return note("set_usb_hid_mute", {s, v, d}); }
    bool set_usb_name(int s, const std::string& key, const std::string& name) override
    {
        calls.push_back("set_usb_name(" + std::to_string(s) + "," + key + "," + name + ")");
        return true;
    }
    bool set_usb_id_list(int s, int k) override { return note("set_usb_id_list", {s, k}); }

private:
    bool note(const char* name, std::initializer_list<int> args)
    {
        std::ostringstream text;
        text << name << "(";
        bool first = true;
        for (int a : args)
        {
            text << (first ? "" : ",") << a;
            first = false;
        }
        text << ")";
        calls.push_back(text.str());
        return true;
    }
};

/** The handler without its thread: the test runs its cycles. */
class CycledHwHandler : public HwMsgHandler
{
public:
    using HwMsgHandler::run_cycle;
};

struct Reply
{
    std::string target;
    DataModelValue value;
};

class HwMsgHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm = DataModelContainer::GetInstance();
        dm->enable_listeners();
        HwMsgHandler::set_board_logic(&board);
        HwMsgHandler::set_preset_recall_listener([this](int preset) { recalls.push_back(preset); });
    }

    void TearDown() override
    {
        HwMsgHandler::set_board_logic(nullptr);
        HwMsgHandler::set_preset_recall_listener(nullptr);
    }

    void numberKey(const std::string& key, HwMsgHandler::Factory factory)
    {
        dm->create(key, -100000, 100000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_HW);
        handler.set_handler(key, factory);
    }

    void bytesKey(const std::string& key, HwMsgHandler::Factory factory)
    {
        dm->create(key, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES, false, CREATION_NETLIST,
                   HANDLER_HW);
        handler.set_handler(key, factory);
    }

    void request(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value, SetDataMode mode = SET_DATA_NOTIFY)
    {
        std::unique_ptr<Msg> msg(new Msg([this](std::unique_ptr<Msg>& done) { replies.push_back({done->target, done->value}); },
                                         mode, cmd, key, std::move(value)));
        ASSERT_TRUE(handler.add_to_queue(msg));
        handler.run_cycle(0);
    }

    DataModelContainer* dm = nullptr;
    RecordingBoard board;
    CycledHwHandler handler;
    std::vector<Reply> replies;
    std::vector<int> recalls;
};

std::vector<unsigned char> bytesOf(const DataModelValue& value)
{
    return DataModelContainer::variant_to_vector(value);
}
} // namespace

TEST_F(HwMsgHandlerTest, SetReachesTheSetterOfItsParameter)
{
    struct Case
    {
        int param;
        int channel;
        int value;
        const char* call; // empty: no setter
    };
    const std::vector<Case> cases = {
        {0, 3, 1, "set_phantom(3,1)"},
        {0, 4, 257, "set_phantom(4,1)"},
        {1, 2, -20, "set_miclevel(2,-20)"},
        {2, 5, 1, "set_ledsink(5,1)"},
        {19, 3, 1, "set_usb_enable(1,1)"},
        {20, 4, 70000, "set_usb_volume(2,0,70000)"},
        {21, 5, 1, "set_usb_mute(2,0,1)"},
        {22, 0, 7, "set_usb_dev_id(0,7)"},
        {23, 1, 1, "set_usb_spkr_bypass(0,1)"},
        {24, 6, 5, "set_usb_volume(3,1,5)"},
        {25, 7, 1, "set_usb_mute(3,1,1)"},
        {26, 2, 1, "set_usb_hid_mute(1,1,10)"},
        {29, 2, 2, "set_usb_id_list(1,2)"},
        {3, 0, 1, ""},
        {27, 0, 1, ""},
        {30, 0, 1, ""},
    };
    for (const auto& c : cases)
    {
        const std::string key = analogKey(c.channel, c.param);
        numberKey(key, &HwMsgHandler::make<Analog0HwMsg>);
        board.calls.clear();
        replies.clear();
        request(DravikCommand_Set, key, c.value);
        EXPECT_EQ(dm->get_data_to_int(key), c.value) << key;
        ASSERT_EQ(replies.size(), 1u) << key;
        EXPECT_EQ(replies[0].target, key);
        if (*c.call == 0)
            EXPECT_TRUE(board.calls.empty()) << key;
        else
            EXPECT_EQ(board.calls, std::vector<std::string> {c.call}) << key;
    }
}

TEST_F(HwMsgHandlerTest, UsbNameIsDecodedFromItsHexadecimalText)
{
    const std::string key = analogKey(3, 28);
    dm->create(key, std::string(), std::string(), std::string(), DATA_STRING, false, CREATION_NETLIST, HANDLER_HW);
    handler.set_handler(key, &HwMsgHandler::make<Analog0HwMsg>);

    request(DravikCommand_SetStr, key, std::string("41424"));
    request(DravikCommand_SetStr, key, std::string("4"));
    EXPECT_EQ(board.calls, (std::vector<std::string> {"set_usb_name(1," + key + ",AB)", "set_usb_name(1," + key + ",)"}));
}

TEST_F(HwMsgHandlerTest, GetStrAnswersSerialDataAsHexTextOrBytes)
{
    const std::vector<unsigned char> stored {0x01, 0xAB};
    struct Case
    {
        int param;
        std::vector<unsigned char> answer;
    };
    const std::vector<Case> cases = {
        {3, {'0', '1', 'A', 'B'}},
        {6, {'0', '1', 'A', 'B'}},
        {4, stored},
        {5, stored},
        {7, {'x'}}, // any other parameter leaves the message as it came
    };
    for (const auto& c : cases)
    {
        const std::string key = analogKey(1, c.param);
        bytesKey(key, &HwMsgHandler::make<Analog0HwMsg>);
        dm->set_data(SET_DATA_SILENT, key, DataModelVector(stored));
        replies.clear();
        request(DravikCommand_GetStr, key, DataModelVector({'x'}), SET_DATA_NONE);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(bytesOf(replies[0].value), c.answer) << key;
        EXPECT_EQ(bytesOf(dm->get_data(key)), stored) << "a read changes nothing";
    }
    EXPECT_TRUE(board.calls.empty());
}

TEST_F(HwMsgHandlerTest, GetAnswersTheStoredValue)
{
    const std::string key = analogKey(0, 1);
    numberKey(key, &HwMsgHandler::make<Analog0HwMsg>);
    numberKey(C_PresetKey, &HwMsgHandler::make<Cpu0HwMsg>);
    dm->set_data(SET_DATA_SILENT, key, 42);
    dm->set_data(SET_DATA_SILENT, C_PresetKey, 9);

    request(DravikCommand_Get, key, DataModelValue());
    request(DravikCommand_Get, C_PresetKey, DataModelValue());
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(DataModelContainer::variant_to_int(replies[0].value), 42);
    EXPECT_EQ(DataModelContainer::variant_to_int(replies[1].value), 9);
    EXPECT_TRUE(board.calls.empty());
    EXPECT_TRUE(recalls.empty());
}

// What a read answers is what its key's command puts into the message: the stored value for
// a "Get", the serial data for a "GetStr" of a serial key; any other read leaves the message
// as it came (the network front end sends reads without a value, so that a blank answer
// becomes an error for the client). A read for a key outside the map is dropped without an
// answer, as every request for such a key is. No read stores anything or reaches the board.
TEST_F(HwMsgHandlerTest, ReadsAnswerWhatTheirKeysCommandGivesAndReachNoSetter)
{
    const std::string phantom = analogKey(2, 0);
    const std::string serial = analogKey(1, 3);
    const std::string outside = analogKey(4, 1);
    const std::string unparsed = "/DSP/DVKANLG0/2/3/0";
    numberKey(phantom, &HwMsgHandler::make<Analog0HwMsg>);
    numberKey(C_PresetKey, &HwMsgHandler::make<Cpu0HwMsg>);
    numberKey(unparsed, &HwMsgHandler::make<Analog0HwMsg>);
    bytesKey(serial, &HwMsgHandler::make<Analog0HwMsg>);
    // A key of the data model that the loaded netlist names no command for.
    dm->create(outside, -100, 100, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_HW);
    dm->set_data(SET_DATA_SILENT, phantom, 1);
    dm->set_data(SET_DATA_SILENT, C_PresetKey, 9);
    dm->set_data(SET_DATA_SILENT, unparsed, 3);
    dm->set_data(SET_DATA_SILENT, serial, DataModelVector({0x01, 0xAB}));
    dm->set_data(SET_DATA_SILENT, outside, -5);

    const char* const asCarried = "(as carried)";
    const char* const noAnswer = "(no answer)";
    const struct
    {
        std::string key;
        OrvaneDravikCommandID cmd;
        std::string answer;
    } rows[] = {
        {phantom, DravikCommand_Get, "1"},
        {phantom, DravikCommand_GetStr, asCarried},
        {phantom, DravikCommand_Download, asCarried},
        {C_PresetKey, DravikCommand_Get, "9"},
        {C_PresetKey, DravikCommand_GetStr, asCarried},
        {C_PresetKey, DravikCommand_Download, asCarried},
        {unparsed, DravikCommand_Get, "3"},
        {unparsed, DravikCommand_GetStr, asCarried},
        {serial, DravikCommand_Get, std::string("\x01\xAB")},
        {serial, DravikCommand_GetStr, "01AB"},
        {serial, DravikCommand_Download, asCarried},
        {outside, DravikCommand_Get, noAnswer},
        {outside, DravikCommand_GetStr, noAnswer},
        {outside, DravikCommand_Download, noAnswer},
    };
    for (const auto& row : rows)
        for (const DataModelValue& carried : {DataModelValue(), DataModelValue(0), DataModelValue(std::string("7"))})
        {
            SCOPED_TRACE(row.key + " " + std::to_string(row.cmd) + " \"" + DataModelContainer::variant_to_string(carried) + "\"");
            replies.clear();
            request(row.cmd, row.key, carried, SET_DATA_NOTIFY);
            if (row.answer == noAnswer)
            {
                EXPECT_TRUE(replies.empty());
                continue;
            }
            ASSERT_EQ(replies.size(), 1u);
            if (row.answer == asCarried)
            {
                EXPECT_EQ(replies[0].value, carried);
                continue;
            }
            const std::vector<unsigned char> answer = bytesOf(replies[0].value);
            EXPECT_EQ(std::string(answer.begin(), answer.end()), row.answer);
        }
    EXPECT_TRUE(board.calls.empty());
    EXPECT_TRUE(recalls.empty());
    EXPECT_EQ(dm->get_data_to_int(phantom), 1);
    EXPECT_EQ(dm->get_data_to_int(C_PresetKey), 9);
    EXPECT_EQ(dm->get_data_to_int(unparsed), 3);
    EXPECT_EQ(bytesOf(dm->get_data(serial)), (std::vector<unsigned char>{0x01, 0xAB}));
    EXPECT_EQ(dm->get_data_to_int(outside), -5);
}

TEST_F(HwMsgHandlerTest, PresetSetNotifiesAlwaysAndLeavesARecallPending)
{
    numberKey(C_PresetKey, &HwMsgHandler::make<Cpu0HwMsg>);
    dm->set_data(SET_DATA_SILENT, C_PresetKey, 5);
    int heard = 0;
    dm->set_listener(C_PresetKey, [&](const std::string&, const DataModelValue&) { ++heard; });

    // The request asks for a silent write; the preset key is written with forced notification.
    request(DravikCommand_Set, C_PresetKey, 5, SET_DATA_SILENT);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(recalls, std::vector<int> {5});
    EXPECT_EQ(dm->get_data_to_int(C_PresetKey), 5);

    request(DravikCommand_SetStr, C_PresetKey, 7);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(recalls, std::vector<int> {5});
    EXPECT_EQ(dm->get_data_to_int(C_PresetKey), 5);
    EXPECT_EQ(replies.size(), 2u);
}

TEST_F(HwMsgHandlerTest, TheSystemCommandOnlySaysThatItRan)
{
    // Served by it, a key's requests, reads included, are answered unchanged, and the key,
    // the setters and the preset recall are left alone.
    const std::string key = "/DSP/DVKSYS_0/3/7/0/0/1";
    numberKey(key, &HwMsgHandler::make<System0HwMsg>);
    dm->set_data(SET_DATA_SILENT, key, 4);
    for (OrvaneDravikCommandID cmd : {DravikCommand_Set, DravikCommand_SetStr, DravikCommand_Run, DravikCommand_Get,
                                      DravikCommand_GetStr})
    {
        SCOPED_TRACE(cmd);
        replies.clear();
        testing::internal::CaptureStdout();
        request(cmd, key, 9);
        EXPECT_EQ("[DEBUG] System0HwMsg::process\n", testing::internal::GetCapturedStdout());
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ(key, replies[0].target);
        EXPECT_EQ(DataModelValue(9), replies[0].value);
    }
    EXPECT_EQ(4, dm->get_data_to_int(key));
    EXPECT_TRUE(board.calls.empty());
    EXPECT_TRUE(recalls.empty());
}

TEST_F(HwMsgHandlerTest, KeysOutsideTheMapAreDroppedWithoutReply)
{
    const std::string known = analogKey(0, 0);
    const std::string unknown = analogKey(1, 0);
    numberKey(known, &HwMsgHandler::make<Analog0HwMsg>);
    dm->create(unknown, 0, 1, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_HW);
    EXPECT_TRUE(handler.is_valid(known));
    EXPECT_FALSE(handler.is_valid(unknown));

    request(DravikCommand_Set, unknown, 1);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(dm->get_data_to_int(unknown), 0);

    handler.clear_handlers();
    EXPECT_FALSE(handler.is_valid(known));
    request(DravikCommand_Set, known, 1);
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(board.calls.empty());
}

// The serial queues of the model table have no hardware command: a request for one, read or
// write, is dropped without an answer and leaves the queue as it was (the requester learns of
// the drop at once, see DravikNetworkDeviceTest).
TEST_F(HwMsgHandlerTest, ARequestForAByteQueueIsDroppedWithoutReplyAndLeavesTheQueueAsItWas)
{
    const std::string queue = "/CPU/Serial/Output/1";
    dm->create(queue, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTE_QUEUE, false,
               CREATION_MODEL_TABLE, HANDLER_HW);
    dm->set_data(SET_DATA_SILENT, queue, DataModelVector({'a', 'b'}));

    for (OrvaneDravikCommandID cmd : {DravikCommand_Set, DravikCommand_SetStr, DravikCommand_Upload, DravikCommand_Get,
                                      DravikCommand_GetStr, DravikCommand_Download})
        for (const DataModelValue& carried : {DataModelValue(DataModelVector({'c', 'd'})), DataModelValue()})
        {
            SCOPED_TRACE(std::to_string(cmd) + " \"" + DataModelContainer::variant_to_string(carried) + "\"");
            request(cmd, queue, carried);
            EXPECT_TRUE(replies.empty()) << "a request for a queue is answered";
            EXPECT_EQ(bytesOf(dm->vector_to_variant(queue, {})), (std::vector<unsigned char>{'a', 'b'}));
        }
    std::string held;
    for (std::vector<unsigned char> one = bytesOf(dm->get_data(queue)); !one.empty(); one = bytesOf(dm->get_data(queue)))
        held.append(one.begin(), one.end());
    EXPECT_EQ(held, "ab");
    EXPECT_TRUE(board.calls.empty());
}

TEST_F(HwMsgHandlerTest, KeyWithoutItsFieldsIsStoredButNotApplied)
{
    const std::string key = "/DSP/DVKANLG0/2/3/0";
    numberKey(key, &HwMsgHandler::make<Analog0HwMsg>);
    request(DravikCommand_Set, key, 1);
    EXPECT_EQ(dm->get_data_to_int(key), 1);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_TRUE(board.calls.empty());
}

TEST_F(HwMsgHandlerTest, BatchIsServedInOrder)
{
    std::vector<std::string> keys;
    for (int ch = 0; ch < 5; ++ch)
    {
        keys.push_back(analogKey(ch, 0));
        numberKey(keys.back(), &HwMsgHandler::make<Analog0HwMsg>);
    }
    for (int ch = 0; ch < 5; ++ch)
    {
        std::unique_ptr<Msg> msg(new Msg([this](std::unique_ptr<Msg>& done) { replies.push_back({done->target, done->value}); },
                                         SET_DATA_NOTIFY, DravikCommand_Set, keys[static_cast<size_t>(ch)], 1));
        ASSERT_TRUE(handler.add_to_queue(msg));
    }
    handler.run_cycle(0);
    ASSERT_EQ(replies.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(replies[i].target, keys[i]);
    EXPECT_EQ(board.calls.size(), 5u);
    EXPECT_TRUE(handler.is_empty());
}

TEST(HwTargetInfo, SplitsKeysFromTheRight)
{
    struct Case
    {
        std::string key;
        int kind;
        std::string module;
        int mod, type, ch, aux, param;
    };
    const std::vector<Case> cases = {
        {"/DSP/DVKSYS10/3/1/0/0/9", 0, "DVKSYS10", 3, 1, 0, 0, 9},
        {"/CTL/X/12/0/1/2/3", 4, "X", 12, 0, 1, 2, 3},
        {"/D_B/DVKANLG0/2/0/4/0/5", 5, "DVKANLG0", 2, 0, 4, 0, 5},
        {"/DSP/DVKANLG0/2/3/-1/0/26", 0, "DVKANLG0", 2, 3, -1, 0, 26},
        {"/DSP/A/B/2/3/4/5/6", 0, "B", 2, 3, 4, 5, 6},
        {"/DSP/DVKANLG0/2/3", 6, "", 0, 0, 0, 0, 0},
        {"/Dev/Name", 1, "", 0, 0, 0, 0, 0},
        {"/Sys/Ip", 6, "", 0, 0, 0, 0, 0},
        {"", 6, "", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const HwTargetInfo info = hw_target_info(c.key);
        EXPECT_EQ(info.kind, c.kind) << c.key;
        EXPECT_EQ(info.module, c.module) << c.key;
        EXPECT_EQ(std::vector<int>({info.mod, info.type, info.ch, info.aux, info.param}),
                  std::vector<int>({c.mod, c.type, c.ch, c.aux, c.param}))
            << c.key;
    }

    testing::internal::CaptureStdout();
    const HwTargetInfo bad = hw_target_info("/DSP/DVKANLG0/2/3/x/0/1");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad.kind, 0);
    EXPECT_EQ(bad.ch, 0);
    EXPECT_EQ(bad.param, 1);
    EXPECT_EQ(console, "[DEBUG] get_target_info::ch : stoi\n");
}

namespace
{
/** Stands in for the board logic: the two setters this test needs, sent over the link with
    the payloads the firmware takes. */
class LinkBoard : public RecordingBoard, public K10Interface
{
public:
    bool set_phantom(int c, std::uint8_t v) override
    {
        const std::uint8_t payload[2] = {static_cast<std::uint8_t>(c), v};
        return write(0, dravik::micro::C_cmdPhantom, payload, 2) == 1;
    }
    bool set_usb_enable(int s, int v) override
    {
        const std::uint8_t payload[2] = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(v)};
        return write(0, dravik::micro::C_cmdUsbEnable, payload, 2) == 1;
    }
};

class Front : public MsgDispatcher
{
};
} // namespace

TEST(HwMsgHandlerThread, DispatchedSetReachesTheMicrocontroller)
{
    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env("DRAVIK_ROOT", root.path());
    dravik::host::installSimulatedMicro();
    auto micro = dravik::host::SimulatedMicro::current();
    LinkBoard board;
    ASSERT_TRUE(board.is_active());
    HwMsgHandler::set_board_logic(&board);

    DataModelContainer* dm = DataModelContainer::GetInstance();
    HwMsgHandler* handler = HwMsgHandler::GetInstance();
    const std::string phantom = analogKey(3, 0);
    const std::string usb = analogKey(11, 19); // slot 5 of the default board is a USB card
    for (const auto& key : {phantom, usb})
    {
        dm->create(key, 0, 1, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_HW);
        handler->set_handler(key, &HwMsgHandler::make<Analog0HwMsg>);
    }
    MsgDispatcher::set_handler_source(HANDLER_HW, [] { return static_cast<MsgHandler*>(HwMsgHandler::GetInstance()); });
    handler->start(nullptr);

    Front front;
    for (const auto& key : {phantom, usb})
    {
        std::promise<std::string> answered;
        DataModelValue one = 1;
        ASSERT_EQ(front.dispatch(SET_DATA_NOTIFY, [&](std::unique_ptr<Msg>& done) { answered.set_value(done->target); },
                                 DravikCommand_Set, key, one),
                  DISPATCH_QUEUED);
        auto reply = answered.get_future();
        ASSERT_EQ(reply.wait_for(dravik::test::scaled(std::chrono::seconds(5))), std::future_status::ready);
        EXPECT_EQ(reply.get(), key);
    }
    handler->stop_thread();
    HwMsgHandler::set_board_logic(nullptr);

    EXPECT_EQ(micro->phantom(3), 1);
    EXPECT_EQ(micro->usbCard(5).enabled, 1);
    EXPECT_TRUE(micro->rejectedFrames().empty());
    dravik::io::clearSimulatedDevices();
}
