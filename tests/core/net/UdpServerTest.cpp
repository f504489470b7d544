/*
 * Runs the Dravik UDP server against real loopback sockets and checks what its listeners, log and
 * processor pool show from outside. A datagram sent by a peer is read by the server's thread, cut
 * into frames, and each frame goes to a processor on its own thread, which calls the listeners.
 * Most cases start the server through a shared harness with a recording listener; holding that
 * listener keeps processors busy, so a case can fix the pool's size before it looks. Idle time
 * passes only as the cases step the tick. Since delivery is asynchronous, a case waits for a count
 * before it compares contents, and later cases call the server directly for sending, failed binds
 * and filtering.
 */
#include "NetTestSupport.h"

#include "network/XUDPDravikServer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

namespace
{
// A started server with a recording listener, stopped when the scope ends. The owner is declared
// before the server, so it is destroyed after it, and the server never holds a pointer to a
// listener that is already gone.
struct RunningUdpServer
{
    explicit RunningUdpServer(int port = 0)
    {
        bool ok = false;
        server = std::make_unique<ObservedUdpServer<XUDPDravikServer>>(port, ok);
        // The constructor reports a failed bind through its flag, not by throwing, so the result
        // is kept here for the case to assert.
        bound = ok;
        server->XaddServerListener(&owner);
        server->startThread();
    }

    ~RunningUdpServer()
    {
        // The stop comes first because it ends the receive loop; only then is the thread asked to
        // exit and given up to five seconds. The listener is removed last, when the loop can no
        // longer hand out messages.
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&owner);
    }

    int port() const { return server->XgetLocalServerPort(); }

    RecordingServerListener owner;
    std::unique_ptr<ObservedUdpServer<XUDPDravikServer>> server;
    bool bound = false;
};

const std::string C_marker = frame("KeepAlive ");
// The explicit length keeps the embedded zero bytes: 24 characters up to Hall, a zero, 18 more up
// to the end of the address, and a final zero make 44. Without it the string would stop after
// Hall.
const std::string C_heartbeat = frame(std::string("HeartBeat /Dev/Name:Hall\0;/Sys/Ip:127.0.0.1\0", 44));

// One datagram and the frames that must come out of it. The name becomes part of the test's name,
// so it may hold only letters, digits and underscores.
struct CuttingCase
{
    const char* name;
    std::string datagram;
    std::vector<std::string> messages;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const CuttingCase& c, std::ostream* os)
{
    *os << c.name;
}

// A frame runs from its ESC to the next CR. In the third case the CR after "cd" therefore ends
// nothing, because no frame is open there, and "ab", "cd" and "ef" vanish without harming the two
// frames between them. The table uses C_heartbeat, which must stay defined above it to be
// initialised first.
const CuttingCase C_cuttingCases[] = {
    { "OneHeartbeat", C_heartbeat, { C_heartbeat } },
    { "TwoFrames", frame("Set /Dev/Mute:1") + frame("Get /Dev/Mute:"), { frame("Set /Dev/Mute:1"), frame("Get /Dev/Mute:") } },
    { "BytesAroundFramesBelongToNone", "ab" + frame("Ok ") + "cd\r" + frame("Error /Int/Error:10") + "ef",
      { frame("Ok "), frame("Error /Int/Error:10") } },
    { "EscWithoutCr", "\x1bHeartBeat /Dev/Name:", {} },
    { "NoEsc", "HeartBeat\r", {} },
    { "CompleteFrameThenBrokenOne", frame("Ok ") + "\x1bGet /Dev", { frame("Ok ") } },
};

class UdpCutting : public SteppedTickTest, public testing::WithParamInterface<CuttingCase>
{
};

// Each case is followed by a second datagram: its frame must arrive too, so a broken
// datagram never costs the next one its frame.
TEST_P(UdpCutting, EveryFrameOfADatagramIsOneMessage)
{
    const CuttingCase& c = GetParam();
    RunningUdpServer running;
    ASSERT_TRUE(running.bound);

    UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(running.port(), c.datagram));
    ASSERT_TRUE(peer.sendTo(running.port(), C_marker));

    std::vector<std::string> expected = c.messages;
    expected.push_back(C_marker);
    // Waiting for at least the expected number lets a surplus message through to the comparison
    // below instead of running into the timeout.
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() >= expected.size(); }));
    // A wrongly cut extra frame could still be on its way on another thread. The pause gives it
    // time to arrive, which matters most for cases such as NoEsc, where the marker alone is
    // expected.
    std::this_thread::sleep_for(50ms);
    // Frames of one datagram are delivered on several threads: in any order.
    EXPECT_THAT(running.owner.udp(), UnorderedElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, UdpCutting, testing::ValuesIn(C_cuttingCases),
                         [](const testing::TestParamInfo<CuttingCase>& info) { return std::string(info.param.name); });

class UdpServer : public SteppedTickTest
{
};

TEST_F(UdpServer, ServesTheDravikUdpPort)
{
    // Binds a fixed port, so it must be free on the machine; elsewhere port 0 lets the system
    // choose one.
    RunningUdpServer running(19153);
    ASSERT_TRUE(running.bound);
    EXPECT_EQ(running.port(), 19153);

    UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(19153, C_heartbeat));
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 1; }));
    EXPECT_THAT(running.owner.udp(), ElementsAre(C_heartbeat));
}

TEST_F(UdpServer, BusyProcessorsMakeThePoolGrowAndIdleOnesRetireOnTheEleventhTick)
{
    RunningUdpServer running;
    running.owner.hold();

    UdpPeer peer;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(peer.sendTo(running.port(), frame("Get /Dev/Item" + std::to_string(i) + ":")));
    // The call count rises while the listener is held, whereas messages are recorded after the
    // release. Ten calls at once therefore prove that ten processors are inside the listener.
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.calls == 10; }));
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 10);

    // Busy processors are not charged idle time.
    tick(15);
    // Fifteen ticks are more than the eleven that retire an idle processor, so an unchanged pool
    // shows that the held ones were passed over.
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 10);

    running.owner.release();
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 10; }));
    ASSERT_TRUE(eventually([&] { return running.server->XgetProcessorPoolSize() == 10; }));
    std::this_thread::sleep_for(50ms); // every processor has finished its delivery

    // Ten ticks leave the pool whole only if the fifteen before the release were not counted; had
    // they been, it would already be empty.
    tick(10);
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 10);
    // All ten retire in the same tick, each checked although the one before it went.
    tick();
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 0);
}

TEST_F(UdpServer, AFreeProcessorIsReusedBeforeThePoolGrows)
{
    RunningUdpServer running;
    UdpPeer peer;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(peer.sendTo(running.port(), C_marker));
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == size_t(i + 1); }));
        // The message is recorded while its processor is still inside the listener call. Without
        // this pause the next datagram could find that processor busy and make the pool grow to
        // two.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 1);
}

TEST_F(UdpServer, MessagesBeyondThePoolBoundAreDroppedWithALogLine)
{
    RunningUdpServer running;
    running.server->XsetMaximumProcessorPoolSize(3);
    running.owner.hold();

    std::vector<std::string> items;
    for (int i = 0; i < 7; ++i)
        items.push_back(frame("Get /Dev/Item" + std::to_string(i) + ":"));
    UdpPeer peer;
    // Five frames in one datagram, then two datagrams of one: three processors take the first
    // three frames and hold them, the four after them find the pool full.
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(peer.sendTo(running.port(), items[0] + items[1] + items[2] + items[3] + items[4]));
        ASSERT_TRUE(peer.sendTo(running.port(), items[5]));
        ASSERT_TRUE(peer.sendTo(running.port(), items[6]));
        // The count is of datagrams, not frames: three datagrams carry the seven frames. Waiting
        // inside the capture makes sure that each drop has been logged before the capture ends.
        ASSERT_TRUE(running.server->waitHandled(3));
    });
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 3);
    // Seven frames less the three that fit leave four lines, one for each dropped frame.
    EXPECT_EQ(lines, std::vector<LoggedLine>(
                         4, errorLine("XUDPServer::xassignProcessor: Processor pool full. Current pool size:3. Message dropped!")));
    // The pool counts a processor from its assignment, which may be before its thread has entered
    // the listener, hence the separate wait for the calls.
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.calls == 3; }));

    // The dropped ones are gone for good: after the three, only what comes later arrives.
    running.owner.release();
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 3; }));
    EXPECT_THAT(running.owner.udp(), UnorderedElementsAreArray({ items[0], items[1], items[2] }));
    ASSERT_TRUE(peer.sendTo(running.port(), C_marker));
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 4; }));
    EXPECT_EQ(running.owner.udp().back(), C_marker);
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 3);

    // Idle processors retire on the tick as ever, and the pool has room again.
    ASSERT_TRUE(eventually([&] {
        tick();
        return running.server->XgetProcessorPoolSize() == 0;
    }));
    const auto later = capturedLog([&] {
        ASSERT_TRUE(peer.sendTo(running.port(), items[6]));
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 5; }));
    });
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(later.empty()) << later.front();
    EXPECT_EQ(running.owner.udp().back(), items[6]);
    // The pool starts again from empty, so one message needs one processor.
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 1);
}

TEST_F(UdpServer, StopHandsThePoolToTheCleanUpAndEndsTheLoop)
{
    RunningUdpServer running;
    UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(running.port(), C_marker));
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 1; }));
    ASSERT_EQ(running.server->XgetProcessorPoolSize(), 1);

    running.server->XstopServer();
    // The pool is empty as soon as the stop returns, without a tick; the processors themselves end
    // elsewhere.
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 0);
    // No exit signal is sent before this wait, so the stop alone must end the loop. The harness
    // stops the server a second time at the end of the scope.
    EXPECT_TRUE(running.server->waitForThreadToExit(2000));
}

// A listener that throws costs only the message it was given: the processor logs it and goes
// on delivering, the program is not ended by it.
TEST_F(UdpServer, AListenerThatThrowsCostsOnlyItsOwnMessage)
{
    struct Throwing : XServerListener
    {
        void XtcpConnectionCreatedHandler(XTCPProcessor*, int) override {}
        void XtcpConnectionRemovedHandler(XTCPProcessor*, int) override {}
        void XtcpMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock&, uint32_t*, uint8_t*) override {}
        void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t*) override
        {
            // Only the given length of the block is compared, and as a counted string, because the
            // heartbeat contains zero bytes.
            if (std::string(static_cast<const char*>(data.getData()), length) == C_heartbeat)
            {
                // Counted before the throw, so that the test can see that the exception is about
                // to leave the listener. The counter is atomic because processors call in from
                // their own threads.
                ++thrown;
                throw std::runtime_error("listener failed");
            }
        }
        std::atomic<int> thrown { 0 };
    };

    // Both results live outside the capture because the server is destroyed inside it; that way
    // lines written during its shutdown are captured too.
    std::vector<LoggedLine> lines;
    std::vector<std::string> delivered;
    lines = capturedLog([&] {
        RunningUdpServer running;
        Throwing throwing;
        running.server->XaddServerListener(&throwing); // called first, before the recording owner
        UdpPeer peer;
        ASSERT_TRUE(peer.sendTo(running.port(), C_heartbeat));
        ASSERT_TRUE(peer.sendTo(running.port(), C_marker));
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 1; }));
        // The same processor delivers again after the exception.
        ASSERT_TRUE(peer.sendTo(running.port(), C_marker));
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 2; }));
        // The heartbeat may reach a processor of its own that runs later than the markers'; once
        // its listener has thrown, the server's end waits for that processor's line.
        ASSERT_TRUE(eventually([&] { return throwing.thrown.load() == 1; }));
        delivered = running.owner.udp();
        running.server->XremoveServerListener(&throwing);
    });
    // The heartbeat is missing here although the owner was registered as well: the exception ended
    // that message's round before the owner's turn.
    EXPECT_THAT(delivered, ElementsAre(C_marker, C_marker));
    // Counting this one line leaves room for other lines in the log.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), errorLine("XUDPProcessor->run: Exception in message listener. Message skipped!")), 1);
}

// A processor may still be in a listener when its owner stops and deletes the server (the
// processor itself goes later, on the clean-up thread): the deletion waits for that call, so
// that the processor never returns into a server that is gone.
TEST_F(UdpServer, DeletingAServerWaitsForADeliveryUnderWay)
{
    RecordingServerListener owner;
    owner.hold();
    bool ok = false;
    // Built without the harness, because here the server must be deleted on another thread while a
    // delivery is held.
    auto server = std::make_unique<XUDPDravikServer>(0, ok);
    ASSERT_TRUE(ok);
    server->XaddServerListener(&owner);
    server->startThread();
    UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(server->XgetLocalServerPort(), C_marker));
    ASSERT_TRUE(owner.waitFor([&] { return owner.calls == 1; }));

    std::atomic<bool> deleted { false };
    std::thread deleting([&] {
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server.reset();
        deleted = true;
    });
    // The wait is expected to run out: for 300 ms the deletion must not finish while the listener
    // is held. Only the release below lets the thread be joined.
    EXPECT_FALSE(eventually([&] { return deleted.load(); }, 300ms)) << "deleted while its listener was called";
    owner.release();
    deleting.join();
    EXPECT_TRUE(deleted);
    EXPECT_THAT(owner.udp(), ElementsAre(C_marker));
}

// A datagram the loop read just before the stop is refused by the pool: no processor starts
// after the stop handed the pool over, so none is left that the server does not know.
TEST_F(UdpServer, AMessageAssignedAfterTheStopStartsNoProcessor)
{
    // The using declarations take over the constructors and make xassignProcessor callable from
    // the test, which can then play the part of a loop that still holds a datagram after the stop.
    struct Assigning : XUDPDravikServer
    {
        using XUDPDravikServer::XUDPDravikServer;
        using XUDPServer::xassignProcessor;
    };
    RecordingServerListener owner;
    bool ok = false;
    Assigning server(0, ok);
    ASSERT_TRUE(ok);
    server.XaddServerListener(&owner);
    server.startThread();
    UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(server.XgetLocalServerPort(), C_marker));
    ASSERT_TRUE(owner.waitFor([&] { return owner.udpMessages.size() == 1; }));
    // One processor before the stop shows that assignment worked, so the refusal below comes from
    // the stop.
    ASSERT_EQ(server.XgetProcessorPoolSize(), 1);

    server.XstopServer();
    const auto* bytes = reinterpret_cast<const uint8_t*>(C_heartbeat.data());
    EXPECT_FALSE(server.xassignProcessor(NetworkProtocol_Dravik, bytes, static_cast<uint32_t>(C_heartbeat.size())));
    EXPECT_EQ(server.XgetProcessorPoolSize(), 0);
    server.signalThreadShouldExit();
    server.waitForThreadToExit(5000);
    server.XremoveServerListener(&owner);
}

TEST_F(UdpServer, SendsDatagramsOfAtMost2048Bytes)
{
    RunningUdpServer running;
    UdpPeer peer;

    const std::string largest(2048, 'x');
    EXPECT_TRUE(running.server->XsendMessage("127.0.0.1", peer.port(), largest.data(), 2048));
    EXPECT_THAT(peer.receiveFor(200ms), ElementsAre(largest));

    // Starts as true, so that the false checked below must come from the call.
    bool sent = true;
    // One byte over the limit: the message is refused whole, not cut to 2048 bytes.
    const std::string tooLong(2049, 'y');
    const auto lines = capturedLog([&] { sent = running.server->XsendMessage("127.0.0.1", peer.port(), tooLong.data(), 2049); });
    EXPECT_FALSE(sent);
    EXPECT_EQ(lines, std::vector<LoggedLine>{ errorLine("XUDPServer->XsendMessage: Message size \"2049\" exceed system maximum of \"2048\"") });

    // A length of zero counts as success, yet nothing reaches the peer.
    EXPECT_TRUE(running.server->XsendMessage("127.0.0.1", peer.port(), tooLong.data(), 0));
    EXPECT_TRUE(peer.receiveFor(200ms).empty());
}

// JUCE's datagram socket caches the last destination; two threads sending to different
// peers at once must each reach their own.
TEST_F(UdpServer, ConcurrentSendsReachTheirOwnDestination)
{
    RunningUdpServer running;
    UdpPeer a;
    UdpPeer b;
    constexpr int perThread = 300;

    auto sender = [&](UdpPeer& to, char fill) {
        // Read before the thread starts and captured by value, since this local is gone once the
        // outer lambda returns.
        const int port = to.port();
        return std::thread([&, port, fill] {
            const std::string datagram(64, fill);
            for (int i = 0; i < perThread; ++i)
            {
                running.server->XsendMessage("127.0.0.1", port, datagram.data(), 64);
                if (i % 50 == 49)
                    std::this_thread::sleep_for(1ms); // give the peers time to read
            }
        });
    };

    std::vector<std::string> toA;
    std::vector<std::string> toB;
    // The readers start before the senders, so that the sockets are drained while datagrams come
    // in.
    std::thread readA([&] { toA = a.receiveFor(300ms); });
    std::thread readB([&] { toB = b.receiveFor(300ms); });
    std::thread sendA = sender(a, 'a');
    std::thread sendB = sender(b, 'b');
    sendA.join();
    sendB.join();
    readA.join();
    readB.join();

    // UDP may lose datagrams even on loopback, so more than 150 of 300 is enough here. The
    // contents are checked strictly: a single 'b' datagram at the first peer would mean a mixed-up
    // destination.
    EXPECT_GT(toA.size(), perThread / 2u);
    EXPECT_GT(toB.size(), perThread / 2u);
    EXPECT_TRUE(std::all_of(toA.begin(), toA.end(), [](const std::string& d) { return d == std::string(64, 'a'); }));
    EXPECT_TRUE(std::all_of(toB.begin(), toB.end(), [](const std::string& d) { return d == std::string(64, 'b'); }));
}

TEST_F(UdpServer, PortZeroReportsTheChosenPort)
{
    bool ok = false;
    XUDPDravikServer server(0, ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(server.XgetLocalServerPort(), 0);
}

TEST_F(UdpServer, ABindFailureLeavesAServerWithoutSocket)
{
    // A socket without address reuse holds the port, so a reusing bind cannot share it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed port asks the system for a free one, which getsockname then reads back into the
    // same structure.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    const std::string p = std::to_string(port);

    // Starts as true, so that the failed bind has to clear it.
    bool ok = true;
    std::unique_ptr<XUDPDravikServer> server;
    auto lines = capturedLog([&] { server = std::make_unique<XUDPDravikServer>(port, ok); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, std::vector<LoggedLine>{ errorLine("XUDPServer->XUDPServer: Cannot create datagram and bind to port " + p + ". Abort!") });
    // Without a socket the reported port is 0, while the log lines go on naming the port that was
    // asked for.
    EXPECT_EQ(server->XgetLocalServerPort(), 0);

    lines = capturedLog([&] { server->XstopServer(); });
    EXPECT_EQ(lines, std::vector<LoggedLine>{ errorLine("XUDPServer->XstopServer: No socket to stop on port " + p) });

    lines = capturedLog([&] {
        // Starting the thread is still allowed: run logs its line and returns by itself, with no
        // stop or exit signal.
        server->startThread();
        server->waitForThreadToExit(2000);
    });
    EXPECT_EQ(lines, std::vector<LoggedLine>{ errorLine("XUDPDravikServer->run: Not able to run UDP Server Thread on port " + p) });
    EXPECT_FALSE(server->XsendMessage("127.0.0.1", 9, "x", 1));
    ::close(holder);
}

TEST_F(UdpServer, ATcpMessageIsOnlyLogged)
{
    bool ok = false;
    XUDPDravikServer server(0, ok);
    RecordingServerListener owner;
    server.XaddServerListener(&owner);
    juce::MemoryBlock message("\x1bOk \r", 5);
    juce::MemoryBlock reply;
    uint32_t replyLength = 0;
    uint8_t flag = 0;
    // Called directly on a server that was never started; the message must end in the log and not
    // reach the registered listener.
    const auto lines = capturedLog([&] { server.XincomingTCPMessageHandler(1, message, 5, reply, &replyLength, &flag); });
    EXPECT_EQ(lines, std::vector<LoggedLine>{ errorLine("XUDPServer->XincomingTCPMessageHandler: Unexpected TCP message") });
    EXPECT_EQ(owner.calls, 0);
    server.XremoveServerListener(&owner);
}

// ---- Message filter ---------------------------------------------------------------------

struct DropByFirstByte : XMessageFilterListener
{
    explicit DropByFirstByte(char b) : byte(b) {}
    void XcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length, bool* drop) override
    {
        ++asked;
        seenProtocol = protocol;
        // The flag must be false on entry, so no listener sees a drop that another one has already
        // asked for.
        EXPECT_FALSE(*drop);
        // The length is checked first, so an empty message is not read. The cast matters where
        // char is signed: a byte of 0xff would otherwise compare as -1 against 255 and not match.
        if (length > 0 && data[0] == static_cast<uint8_t>(byte))
            *drop = true;
    }
    char byte;
    int asked = 0;
    // A start value that no case sends, so that finding Pellanor here later proves that the
    // protocol was passed on.
    XNetworkProtocol seenProtocol = NetworkProtocol_Unused;
};

/** The base's filter as a filtering subclass uses it. */
struct FilteringServer : XUDPServer
{
    FilteringServer(bool& ok) : XUDPServer(0, ok) {}
    // Empty because the thread is never started; the filter is called on the test's own thread.
    void run() override {}
    using XUDPServer::xcheckMessageFilter;
};

TEST_F(UdpServer, FilterDropsWhenAnyListenerSaysSoAndAsksNoneWhenOff)
{
    bool ok = false;
    FilteringServer server(ok);
    DropByFirstByte dropX('X');
    DropByFirstByte dropY('Y');
    server.XaddMessageFilterListener(&dropX);
    server.XaddMessageFilterListener(&dropY);
    const uint8_t x[] = { 'X', '1' };
    const uint8_t y[] = { 'Y', '1' };
    const uint8_t z[] = { 'Z', '1' };

    EXPECT_FALSE(server.xcheckMessageFilter(NetworkProtocol_Pellanor, x, 2));
    // With the filter off, which is the state after construction, the message passes and neither
    // listener is asked.
    EXPECT_EQ(dropX.asked + dropY.asked, 0);

    server.XsetMessageFilter(true);
    // Each listener drops a different first byte, so the X and Y messages show that one vote is
    // enough wherever that listener stands in the list. Z gets no vote and passes.
    EXPECT_TRUE(server.xcheckMessageFilter(NetworkProtocol_Pellanor, x, 2));
    EXPECT_TRUE(server.xcheckMessageFilter(NetworkProtocol_Pellanor, y, 2));
    EXPECT_FALSE(server.xcheckMessageFilter(NetworkProtocol_Pellanor, z, 2));
    EXPECT_EQ(dropX.seenProtocol, NetworkProtocol_Pellanor);

    server.XremoveMessageFilterListener(&dropX);
    server.XremoveMessageFilterListener(&dropY);
}

TEST_F(UdpServer, TheDravikServerNeverAsksTheFilter)
{
    RunningUdpServer running;
    // ESC opens every frame, so this listener would drop the marker if it were asked. Its arrival
    // and the count of zero together show that the filter is not used, even when switched on.
    DropByFirstByte dropAll('\x1b');
    running.server->XaddMessageFilterListener(&dropAll);
    running.server->XsetMessageFilter(true);

    UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(running.port(), C_marker));
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.udpMessages.size() == 1; }));
    EXPECT_EQ(dropAll.asked, 0);
    running.server->XremoveMessageFilterListener(&dropAll);
}
} // namespace
