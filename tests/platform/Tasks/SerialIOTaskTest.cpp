// The serial-IO task's serial steps: the receive stream taken apart into the front-panel and
// serial-bridge queues, the serial output with its shared budget, the gate of the IO-card
// steps, and the choice of the IO task by model and main-board version.
#include "Tasks/SerialIOTask.h"

#include "Dispatch/TimerEventManager.h"
#include "Tasks/LogicIOTask.h"

#include "support/IOTaskTestBoard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// ---- Stream parser ----------------------------------------------------------------------------

struct Parsed
{
    // Bytes of channel 0, in the order they were delivered.
    std::string frontPanel;
    // Bytes of channels 1 to 24, keyed by the port the parser reports, which is the channel less
    // one: channel 0x18 arrives as port 23.
    std::map<int, std::string> ports;
};

// Feeds all chunks to one parser, so a record or marker cut between two chunks has to be resumed
// from the state the parser kept.
Parsed parse(const std::vector<Bytes>& chunks)
{
    Parsed out;
    SerialStreamParser parser([&](std::uint8_t b) { out.frontPanel += static_cast<char>(b); },
                              [&](int port, std::uint8_t b) { out.ports[port] += static_cast<char>(b); });
    for (const Bytes& chunk : chunks)
        parser.feed(chunk.data(), static_cast<int>(chunk.size()));
    return out;
}

// The eight bytes that bring the parser back to the start of a record, whatever it was reading.
// What follows is a channel byte, a length of two bytes with the high one first, and then the
// data.
Bytes marker()
{
    return bytesOf("~oRvAnE&");
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One stream and what it must yield. The chunks stand for separate reads: where they are cut must
// make no difference to the result.
struct StreamCase
{
    const char* name;
    std::vector<Bytes> chunks;
    std::string frontPanel;
    std::map<int, std::string> ports;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class SerialStreamParserTest : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(SerialStreamParserTest, DeliversEachRecordToItsQueue)
{
    const StreamCase& c = GetParam();
    const Parsed parsed = parse(c.chunks);
    EXPECT_EQ(parsed.frontPanel, c.frontPanel);
    EXPECT_EQ(parsed.ports, c.ports);
}

// Fills a record of the greatest accepted length: 0x0F, 0xFF is 15 * 256 + 255 = 4095. The length
// 0x10, 0x00 is 4096 and is dropped with its header, so the next byte counts as a channel again.
const std::string C_4095(4095, 'q');

INSTANTIATE_TEST_SUITE_P(
    Streams, SerialStreamParserTest,
    ::testing::Values(
        StreamCase{"MarkedRecordOfSlot2", {cat({marker(), {0x03, 0x00, 0x02, 0x41, 0x42}})}, "", {{2, "AB"}}},
        StreamCase{"FrontPanelChannel", {cat({marker(), {0x00, 0x00, 0x03}, bytesOf("a:1")})}, "a:1", {}},
        StreamCase{"RecordsBackToBackWithoutMarker", {{0x01, 0x00, 0x01, 'x', 0x18, 0x00, 0x02, 'y', 'z'}}, "",
                   {{0, "x"}, {23, "yz"}}},
        StreamCase{"SplitBetweenLengthAndData", {cat({marker(), {0x05, 0x00}}), {0x03}, bytesOf("abc")}, "", {{4, "abc"}}},
        StreamCase{"SplitInsideTheMarker", {bytesOf("~oRv"), cat({bytesOf("AnE&"), {0x02, 0x00, 0x01, 'k'}})}, "", {{1, "k"}}},
        // The bytes up to the marker's last one were data; the marker then starts afresh.
        StreamCase{"MarkerInsideARecordEndsIt", {cat({{0x02, 0x00, 0x0A}, marker(), {0x04, 0x00, 0x01, 'n'}})}, "",
                   {{1, "~oRvAnE"}, {3, "n"}}},
        StreamCase{"ChannelsAbove24AreSkipped", {{0x19, 0xFF, 0x40, 0x02, 0x00, 0x01, 'm'}}, "", {{1, "m"}}},
        StreamCase{"Length4096IsNoRecord", {cat({{0x01, 0x10, 0x00}, {0x02, 0x00, 0x01, 'b'}})}, "", {{1, "b"}}},
        StreamCase{"Length4095IsARecord", {cat({{0x01, 0x0F, 0xFF}, bytesOf(C_4095), {0x02, 0x00, 0x01, 'b'}})}, "",
                   {{0, C_4095}, {1, "b"}}},
        // An empty record is complete: what follows is the next record, not data of a record
        // that would swallow the stream up to the next marker.
        StreamCase{"EmptyRecordEndsAtOnce", {{0x03, 0x00, 0x00, 0x04, 0x00, 0x01, 'A', 0x00, 0x00, 0x01, 'F'}}, "F",
                   {{3, "A"}}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// ---- The task on the host board -------------------------------------------------------------

class SerialIOTaskTest : public IOTaskBoardTest
{
protected:
    // Brings up a board with one card per element of slots, the index being the slot number. The
    // task is built but not started, so its steps run on the test's thread, just when a test calls
    // them.
    void start(std::vector<std::uint8_t> slots)
    {
        bringUp(board("DRAVIK_MOSK1", {3, 4}, std::move(slots)));
        task = std::make_unique<DravikSerialIOTimerEvent>(logic.get(), TimerEventManager::timerevent_thread_arg("SerialIO"),
                                                          "SerialIO", 47, false);
        task->set_front_panel_queue(&panelQueue);
        task->set_serial_queue(&serialQueue);
        task->set_group_sender(groupSender);
    }

    // Empties the queue into a string. The loop ends when a removal leaves the pointer null; the
    // reset after each byte makes sure that a byte already taken is not counted again once the
    // queue is empty.
    std::string takePanel()
    {
        std::string bytes;
        for (std::unique_ptr<unsigned char> b; (panelQueue.remove_from_queue(b), b != nullptr); b.reset())
            bytes += static_cast<char>(*b);
        return bytes;
    }
    // Empties the bridge queue and sorts the bytes by port, so the order within a port is checked
    // but not the interleaving of ports.
    std::map<int, std::string> takeSerial()
    {
        std::map<int, std::string> ports;
        for (std::unique_ptr<SerialMsg> m; (serialQueue.remove_from_queue(m), m != nullptr); m.reset())
            ports[m->port] += static_cast<char>(m->data);
        return ports;
    }

    std::unique_ptr<DravikSerialIOTimerEvent> task;
    Queue<unsigned char, 1024> panelQueue;
    Queue<SerialMsg, 1024> serialQueue;
};

TEST_F(SerialIOTaskTest, ReceivedBytesReachTheFrontPanelAndTheBridgeQueues)
{
    start({10, 1, 10});
    micro->sendFromFrontPanel(bytesOf("k1:7;"));
    micro->feedSerialInput(2, bytesOf("hello"));
    micro->feedSerialInput(0, bytesOf("x"));
    // The number of reads is bounded, so input that is not taken up fails the checks below and
    // does not hang the test.
    for (int i = 0; i < 5 && micro->pendingReceiveBytes() > 0; ++i)
        task->read_serial();

    EXPECT_EQ(micro->pendingReceiveBytes(), 0u);
    EXPECT_EQ(takePanel(), "k1:7;");
    EXPECT_EQ(takeSerial(), (std::map<int, std::string>{{0, "x"}, {2, "hello"}}));
}

TEST_F(SerialIOTaskTest, RecordLongerThanOneReadArrivesWhole)
{
    start({1, 10});
    // Cycling letters, so that bytes lost or swapped between two reads show in the comparison.
    std::string big;
    for (int i = 0; i < 700; ++i)
        big += static_cast<char>('a' + i % 26);
    micro->feedSerialInput(1, bytesOf(big));
    for (int i = 0; i < 20 && micro->pendingReceiveBytes() > 0; ++i)
        task->read_serial();
    EXPECT_EQ(takeSerial(), (std::map<int, std::string>{{1, big}}));
}

TEST_F(SerialIOTaskTest, FullQueueDropsTheBytesThatDoNotFit)
{
    start({10});
    micro->feedSerialInput(0, Bytes(1100, 'z'));
    for (int i = 0; i < 20 && micro->pendingReceiveBytes() > 0; ++i)
        task->read_serial();
    // A queue declared with 1024 places holds 1023 elements, so 77 of the 1100 bytes are dropped.
    // The reads go on all the same and do not wait for room.
    EXPECT_EQ(serialQueue.num_available(), 1023);
}

// One call of write_serial() may send 57 bytes for all slots together. The first call spends them
// all on slot 0, which keeps 43 bytes and stays next in line. The second sends those 43, and the
// 14 left over are enough for the 10 bytes of slot 2.
TEST_F(SerialIOTaskTest, SerialOutputSharesFiftySevenBytesAndServesAnUnfinishedSlotFirst)
{
    start({10, 1, 10});
    const std::string first(100, 'a');
    appendToQueue(DravikPlatformLogic::serial_output_key(0), first);
    appendToQueue(DravikPlatformLogic::serial_output_key(2), "0123456789");

    task->write_serial();
    EXPECT_EQ(micro->serialOutput(0), Bytes(57, 'a'));
    EXPECT_TRUE(micro->serialOutput(2).empty());
    EXPECT_EQ(task->get_next_output_slot(), 0);

    task->write_serial();
    EXPECT_EQ(micro->serialOutput(0), bytesOf(first));
    EXPECT_EQ(micro->serialOutput(2), bytesOf("0123456789"));
    // Nothing was left unsent, so the next cycle begins at slot 0 again.
    EXPECT_EQ(task->get_next_output_slot(), 0);
}

TEST_F(SerialIOTaskTest, SlotWhoseBytesDidNotFitComesBeforeEarlierSlots)
{
    start({10, 10});
    appendToQueue(DravikPlatformLogic::serial_output_key(1), std::string(60, 'b'));
    task->write_serial();
    // 57 of the 60 bytes went out; the 3 that remain make slot 1 the start of the next cycle.
    EXPECT_EQ(task->get_next_output_slot(), 1);

    // Slot 0 now has data too, but the cycle starts at slot 1 and sends 3 bytes there. The 54
    // bytes of budget still free are not used for slot 0, because the cycle does not wrap round.
    appendToQueue(DravikPlatformLogic::serial_output_key(0), std::string(60, 'a'));
    task->write_serial();
    EXPECT_EQ(micro->serialOutput(1), Bytes(60, 'b'));
    // A cycle that starts at a later slot ends with the last slot: slot 0 waits for the next.
    EXPECT_TRUE(micro->serialOutput(0).empty());
    EXPECT_EQ(task->get_next_output_slot(), 0);
    task->write_serial();
    EXPECT_EQ(micro->serialOutput(0), Bytes(57, 'a'));
}

TEST_F(SerialIOTaskTest, EachSlotSendsFromItsOwnQueueKey)
{
    start({10, 10, 10});
    for (int slot = 0; slot < 3; ++slot)
        appendToQueue(DravikPlatformLogic::serial_output_key(slot), "s" + std::to_string(slot));
    // Two bytes per slot are 6 of the 57, so one call serves all three.
    task->write_serial();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(micro->serialOutput(slot), bytesOf("s" + std::to_string(slot))) << slot;
}

TEST_F(SerialIOTaskTest, NonSerialCardSendsNothing)
{
    start({1, 10});
    appendToQueue(DravikPlatformLogic::serial_output_key(0), "zz");
    task->write_serial();
    EXPECT_TRUE(micro->serialOutput(0).empty());
    // The bytes for a slot without a serial card are not taken from their queue either: they can
    // still be read back whole.
    EXPECT_EQ(drainQueue(DravikPlatformLogic::serial_output_key(0)), "zz");
}

TEST_F(SerialIOTaskTest, CardStepsRunOnlyWhileANetlistRunsWithSubscriptions)
{
    start({8, 10});
    micro->setLogicInput(0, 1, true);
    micro->feedSerialInput(1, bytesOf("q"));

    // No netlist runs yet: the logic input is not stored, while the serial input is still read and
    // delivered.
    task->cycle();
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0u);
    EXPECT_EQ(takeSerial(), (std::map<int, std::string>{{1, "q"}}));

    netlistRuns(false);
    task->cycle();
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0u);

    netlistRuns(true);
    task->cycle();
    // Input 1 is reported as bit 1 of the value, 1 << 1 = 0x02.
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0x02u);
}

// ---- Choice of the IO task ------------------------------------------------------------------

struct ChoiceCase
{
    const char* name;
    const char* model;
    // Main-board version, major number first.
    std::array<std::uint8_t, 2> version;
    // True if the serial-IO task is expected, false for the logic-IO task.
    bool serial;
    // Text expected on the console. An empty one means that no line about an IO timer may appear.
    const char* line;
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class IoTaskChoiceTest : public IOTaskBoardTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(IoTaskChoiceTest, ModelAndMainBoardVersionChooseTheTask)
{
    const ChoiceCase& c = GetParam();
    bringUp(board(c.model, c.version, {1}));
    // Capturing starts after the bring-up, so that just the output of serial_init() is searched.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(logic->serial_init());
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(logic->get_read_scheme(), c.serial);
    // serial_init() registers its choice with the process-wide manager. Both names are checked,
    // since exactly one of the two tasks may exist.
    TimerEventManager* manager = TimerEventManager::GetInstance();
    EXPECT_EQ(manager->task_exist("SerialIO"), c.serial);
    EXPECT_EQ(manager->task_exist("LogicIO"), !c.serial);
    if (c.line[0] != '\0')
        EXPECT_NE(console.find(c.line), std::string::npos) << console;
    else
        EXPECT_EQ(console.find("IO Timer"), std::string::npos) << console;
}

// The cases sit on both sides of each limit: 4.9 and 5.0 for Vint, 2.0 and 3.x for Mosk1. Sornet
// follows the Mosk1 rule, in either spelling, and prints the Mosk1 line.
INSTANTIATE_TEST_SUITE_P(
    Boards, IoTaskChoiceTest,
    ::testing::Values(ChoiceCase{"Vint49", "DRAVIK_VINT", {4, 9}, false, "Vint is using OLD Logic IO Timer."},
                      ChoiceCase{"Vint50", "DRAVIK_VINT", {5, 0}, true, "Vint is using NEW Serial IO Timer."},
                      ChoiceCase{"Mosk1v34", "DRAVIK_MOSK1", {3, 4}, true, "Mosk1 is using new Serial IO Timer."},
                      ChoiceCase{"Mosk1v20", "DRAVIK_MOSK1", {2, 0}, false, "Mosk1 is using OLD Logic IO Timer."},
                      // Only the first character counts: "10.2" starts with '1'.
                      ChoiceCase{"Mosk1v102", "DRAVIK_MOSK1", {10, 2}, false, "Mosk1 is using OLD Logic IO Timer."},
                      ChoiceCase{"Sornet30", "SORNET", {3, 0}, true, "Mosk1 is using new Serial IO Timer."},
                      ChoiceCase{"SornetMixedCase30", "Sornet", {3, 0}, true, "Mosk1 is using new Serial IO Timer."},
                      ChoiceCase{"SornetMixedCase20", "Sornet", {2, 0}, false, "Mosk1 is using OLD Logic IO Timer."},
                      ChoiceCase{"MoskNeverSerial", "DRAVIK_MOSK", {9, 0}, false, ""}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

} // namespace
