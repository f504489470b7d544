// The serial bridge: hexadecimal text from network clients into the serial-output queues,
// received bytes into the serial-input keys once per pass, pause and resume, the netlist gate,
// and the whole road between a serial card of the simulated board and the network keys.
#include "Services/SerialBridge.h"

#include "Dispatch/TimerEventManager.h"
#include "Tasks/SerialIOTask.h"

#include "support/IOTaskTestBoard.h"
#include "ThreadWakeups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace dravik::test;

namespace
{
// Builds the data-model key that carries one port's outgoing network text. Only the fifth argument
// varies, so the keys of two ports differ in nothing but the port number.
std::string outputKey(int port)
{
    return DravikPlatformLogic::generate_target_string("D_B", "DVKANLG0", 2, 0, port, 0, 6);
}

// Most tests drive the bridge by calling pass() themselves, so queues and keys can be checked
// right after it. Only the last two start the bridge's own thread and have to wait for its
// effects.
class SerialBridgeTest : public IOTaskBoardTest
{
protected:
    // Must run before any other helper, because the bridge does not exist until then. It does not
    // mark a netlist as running: tests call netlistRuns() themselves, so that the gate can also be
    // tested closed.
    void start(std::vector<std::uint8_t> slots = {10, 10, 10, 10})
    {
        bringUp(board("DRAVIK_MOSK1", {3, 4}, std::move(slots)));
        bridge = std::make_unique<DravikSerial>();
        data->enable_listeners();
    }

    /** A port's network keys as the netlist loading makes them, with a counter of the
        notifications of its serial-input key. */
    void netlistKeys(int port)
    {
        createBytesKey(outputKey(port));
        createBytesKey(DravikSerial::serial_input_key(port));
        // The counter is atomic because a pass, and with it this listener, may run on the bridge's
        // thread while the test reads the count.
        data->set_listener(DravikSerial::serial_input_key(port), [this](const std::string&, const DataModelValue&) { ++notified; });
        bridge->add_network_output_key(outputKey(port));
    }

    // Stores the hex characters themselves, undecoded: "41" is put in the key as the two bytes '4'
    // and '1', and becomes the single byte 'A' only in a pass.
    void writeFromNetwork(int port, const std::string& text)
    {
        data->set_data(SET_DATA_NOTIFY, outputKey(port), DataModelValue(DataModelVector(bytesOf(text))));
    }

    // Queues one message per byte, so a text of n characters takes n places in the bridge's queue.
    // A refused byte ends only this helper, not the calling test, though the test is still marked
    // as failed.
    void receive(int port, const std::string& bytes)
    {
        for (char c : bytes)
        {
            std::unique_ptr<SerialMsg> message(new SerialMsg(port, static_cast<std::uint8_t>(c)));
            ASSERT_TRUE(bridge->add_to_queue(message));
        }
    }

    // Runs one pass with standard output captured, and returns what was printed for tests that
    // check the console text.
    std::string quietPass()
    {
        testing::internal::CaptureStdout();
        bridge->pass();
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<DravikSerial> bridge;
    std::atomic<int> notified{0};
};

TEST_F(SerialBridgeTest, HexTextFromTheNetworkIsAddedBehindWhatThePortHasNotSentYet)
{
    start();
    netlistRuns();
    netlistKeys(3);
    appendToQueue(DravikPlatformLogic::serial_output_key(3), "old");
    writeFromNetwork(3, "48656C6C6F");

    const std::string console = quietPass();
    EXPECT_EQ(drainQueue(DravikPlatformLogic::serial_output_key(3)), "oldHello");
    EXPECT_EQ(frontEnd.taken(), (std::vector<std::pair<std::string, std::string>>{{outputKey(3), "Hello"}}));
    EXPECT_EQ(bytesIn(outputKey(3)), "");
    // Both figures count the ten hex digits of the text, not the five bytes they decode to.
    EXPECT_NE(console.find("DravikSerial::run => got data from network for channel 3  outdata=10   outstr=10"),
              std::string::npos)
        << console;
}

TEST_F(SerialBridgeTest, TextThatTheFullQueueCannotTakeIsDroppedWholeAndNotAnnounced)
{
    start();
    netlistRuns();
    netlistKeys(2);
    const std::string queue = DravikPlatformLogic::serial_output_key(2);
    // Leaves room for 4 bytes while "Hello" needs 5, so the text misses by a single byte. A
    // partial write would show up as "Hell" in the drain below.
    appendToQueue(queue, std::string(DataModel::C_ByteQueueLimit - 4, 'x'));
    writeFromNetwork(2, "48656C6C6F");

    const std::string console = quietPass();
    EXPECT_NE(console.find("[DEBUG] Byte queue " + queue + " is full: 5 bytes dropped"), std::string::npos) << console;
    EXPECT_TRUE(frontEnd.taken().empty());
    EXPECT_EQ(bytesIn(outputKey(2)), "") << "the text is taken away, not met again in every pass";
    // Draining also empties the queue, which makes the room the second half of the test needs.
    EXPECT_EQ(drainQueue(queue), std::string(DataModel::C_ByteQueueLimit - 4, 'x'));

    // With room again, the next text goes behind.
    appendToQueue(queue, "old");
    writeFromNetwork(2, "48656C6C6F");
    quietPass();
    EXPECT_EQ(drainQueue(queue), "oldHello");
    EXPECT_EQ(frontEnd.taken(), (std::vector<std::pair<std::string, std::string>>{{outputKey(2), "Hello"}}));
}

TEST_F(SerialBridgeTest, SingleBlankIsLeftAloneAndAnyOtherSingleCharacterEmptiesTheQueue)
{
    start();
    netlistRuns();
    netlistKeys(1);
    appendToQueue(DravikPlatformLogic::serial_output_key(1), "abc");

    writeFromNetwork(1, " ");
    quietPass();
    EXPECT_EQ(bytesIn(outputKey(1)), " ");
    EXPECT_TRUE(frontEnd.taken().empty());

    writeFromNetwork(1, "A");
    quietPass();
    EXPECT_EQ(drainQueue(DravikPlatformLogic::serial_output_key(1)), "");
    // Emptying the queue is announced to the front ends as an empty text, whereas the blank above
    // was not announced at all.
    EXPECT_EQ(frontEnd.taken(), (std::vector<std::pair<std::string, std::string>>{{outputKey(1), ""}}));
    EXPECT_EQ(bytesIn(outputKey(1)), "");
}

TEST_F(SerialBridgeTest, ChannelWithoutASerialPortTakesTheTextAwayAndSendsNothing)
{
    start();
    netlistRuns();
    createBytesKey(outputKey(24));
    bridge->add_network_output_key(outputKey(24));
    writeFromNetwork(24, "4142");
    quietPass();
    EXPECT_EQ(bytesIn(outputKey(24)), "");
    EXPECT_TRUE(frontEnd.taken().empty());
    // Checks ports 0 to 23, so that text for channel 24 cannot have ended up in another port's
    // queue unnoticed.
    for (int port = 0; port < 24; ++port)
        EXPECT_EQ(drainQueue(DravikPlatformLogic::serial_output_key(port)), "") << port;
}

TEST_F(SerialBridgeTest, BytesOfAPassArePublishedAsOneValuePerPort)
{
    start();
    netlistRuns();
    netlistKeys(3);
    netlistKeys(0);
    receive(3, "Hel");
    receive(0, "x");
    // Port 3's bytes arrive on both sides of port 0's, yet must be joined in order: "Hel" and "lo"
    // give "Hello".
    receive(3, "lo");
    bridge->pass();
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(3)), "Hello");
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(0)), "x");
    // Six bytes were received, but there is one notification for each of the two ports.
    EXPECT_EQ(notified.load(), 2);

    // The same bytes again notify again; a pass without bytes keeps the last value.
    receive(3, "Hello");
    bridge->pass();
    EXPECT_EQ(notified.load(), 3);
    bridge->pass();
    EXPECT_EQ(notified.load(), 3);
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(3)), "Hello");
}

TEST_F(SerialBridgeTest, UnknownPortsAreDroppedAndAFullQueueRefusesMore)
{
    start();
    netlistRuns();
    netlistKeys(2);
    receive(2, std::string(1000, 'a'));
    // Bytes for an unknown port are still accepted here and take up places; they are discarded
    // only by the pass.
    receive(30, "zz");
    receive(2, std::string(21, 'b'));
    // 1000 + 2 + 21 = 1023 messages fill the queue, so the next one is refused.
    ASSERT_EQ(bridge->num_available(), 1023);
    std::unique_ptr<SerialMsg> extra(new SerialMsg(2, 'c'));
    EXPECT_FALSE(bridge->add_to_queue(extra));

    bridge->pass();
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(2)), std::string(1000, 'a') + std::string(21, 'b'));
    EXPECT_EQ(bridge->num_available(), 0);
}

TEST_F(SerialBridgeTest, PausedOrWithoutNetlistTheBytesWaitInTheQueue)
{
    start();
    netlistKeys(3);
    receive(3, "abc");
    writeFromNetwork(3, "41");

    // Without a netlist the pass moves nothing in either direction: the three received bytes stay
    // queued and the hex text stays in its key.
    bridge->pass();
    EXPECT_EQ(bridge->num_available(), 3);
    EXPECT_EQ(bytesIn(outputKey(3)), "41");

    // With the netlist now running, the pause alone can hold the bytes back.
    netlistRuns();
    bridge->pause();
    EXPECT_TRUE(bridge->is_paused());
    bridge->pass();
    EXPECT_EQ(bridge->num_available(), 3);
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(3)), "");

    bridge->resume();
    quietPass();
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(3)), "abc");
    EXPECT_EQ(drainQueue(DravikPlatformLogic::serial_output_key(3)), "A");
}

TEST_F(SerialBridgeTest, NetlistLoadingReplacesTheOutputKeys)
{
    start();
    bridge->add_network_output_key(outputKey(1));
    bridge->clear_network_output_keys();
    bridge->add_network_output_key(outputKey(2));
    EXPECT_EQ(bridge->network_output_keys(), std::vector<std::string>{outputKey(2)});
}

TEST_F(SerialBridgeTest, SerialCardAndNetworkMeetThroughTheTaskAndTheBridge)
{
    start({1, 1, 1, 10});
    netlistRuns();
    netlistKeys(3);
    DravikSerialIOTimerEvent task(logic.get(), TimerEventManager::timerevent_thread_arg("SerialIO"), "SerialIO", 47, false);
    // The task feeds received bytes to this same bridge. As a local, the task is destroyed before
    // the fixture's bridge.
    task.set_serial_queue(bridge.get());

    micro->feedSerialInput(3, bytesOf("ping"));
    // Reading may take several calls; the limit of three keeps a card that never empties from
    // hanging the test.
    for (int i = 0; i < 3 && micro->pendingReceiveBytes() > 0; ++i)
        task.read_serial();
    bridge->pass();
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(3)), "ping");

    writeFromNetwork(3, "706F6E67");
    quietPass();
    // The pass has to come first: it decodes the text into the port's output queue, from which the
    // task then writes "pong" to the board.
    task.write_serial();
    EXPECT_EQ(micro->serialOutput(3), bytesOf("pong"));
}

TEST_F(SerialBridgeTest, WithoutANetlistTheThreadKeepsItsPassesAndServesOnceOneRuns)
{
    start();
    netlistKeys(0);
    bridge->start(nullptr);
    ASSERT_TRUE(eventually([&] { return bridge->is_running(); }));
    receive(0, "t");

    // A pass every 100 ms, with nothing to do: wake-ups of the thread one after the
    // other well under a second apart.
    EXPECT_TRUE(keepsWaking("Serial", std::chrono::milliseconds(5 * DravikSerial::C_PassMs), 5))
        << "the thread did not pass every " << DravikSerial::C_PassMs << " ms";
    // The thread has been passing all along, so an empty key shows that the netlist gate held the
    // byte back.
    EXPECT_EQ(bytesIn(DravikSerial::serial_input_key(0)), "");

    // A netlist is loaded: its load pauses the passes and resumes them; a pass takes the bytes.
    netlistRuns();
    bridge->pause_passes(true);
    bridge->pause_passes(false);
    EXPECT_TRUE(eventually([&] { return bytesIn(DravikSerial::serial_input_key(0)) == "t"; }));
    bridge->stop();
}

TEST_F(SerialBridgeTest, ThreadPassesEveryHundredMillisecondsUntilStopped)
{
    start();
    netlistRuns();
    netlistKeys(0);
    // Pausing before the start shows that start() clears the pause; otherwise the byte would stay
    // queued and the wait below would run out.
    bridge->pause();
    bridge->start(nullptr);
    // The thread starts unpaused.
    receive(0, "t");
    EXPECT_TRUE(eventually([&] { return bytesIn(DravikSerial::serial_input_key(0)) == "t"; }));
    bridge->stop();
}
} // namespace
