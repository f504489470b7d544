// The Pellanor connection processor and UDP server on loopback sockets.
#include "NetTestSupport.h"
#include "foundation/XLogger.h"
#include "network/XTCPServer.h"
#include "network/XTCPPellanorProcessor.h"
#include "pellanor/XUDPPellanorServer.h"

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>
#include <thread>

using namespace dravik::test;
using testing::Each;
using testing::ElementsAre;

namespace
{
/** A Pellanor frame of payload type 1 with the given payload bytes. */
std::string pellanorFrame(const std::string& payload, uint8_t endByte = 0x05)
{
    // L is two less than the frame's full size: three leading bytes, fourteen zeros, the type
    // byte, one more zero, the payload and the end byte add up to 20 plus the payload. "good"
    // gives L = 22 and 24 bytes in all.
    const size_t L = 18 + payload.size();
    std::string frame = { 0x04, static_cast<char>(L >> 8), static_cast<char>(L & 0xFF) };
    // The counted constructor is needed because a literal of zero bytes would end at its first
    // one. These fill indexes 3 to 16, which puts the payload type at 17 and the payload at 19.
    frame += std::string(14, '\x00');
    frame += '\x01';
    frame += '\x00';
    frame += payload;
    frame += static_cast<char>(endByte);
    return frame;
}

/** An extended frame of total bytes (L = total - 2). */
std::string extendedFrame(uint32_t total)
{
    // total must be at least 26, or the end byte written last would overwrite the length at
    // indexes 21 to 24.
    const uint32_t L = total - 2;
    std::string frame(total, '\x5A');
    frame[0] = 0x04;
    // 0xFFFF in the 16-bit length field marks the frame as extended; the real length then stands
    // in four bytes, high byte first. A total of 100000 gives L = 99998, stored as 00 01 86 9E.
    frame[1] = frame[2] = static_cast<char>(0xFF);
    frame[21] = static_cast<char>(L >> 24);
    frame[22] = static_cast<char>(L >> 16);
    frame[23] = static_cast<char>(L >> 8);
    frame[24] = static_cast<char>(L);
    frame[total - 1] = 0x05;
    return frame;
}

/** The server side of one connection: records each frame (L + 2 bytes) with its L and
    answers with reply(frame) when set. */
class RecordingProcessListener : public XServerProcessListener
{
public:
    // Called on the processor's thread without the lock, so a test sets it before it sends its
    // first frame.
    std::function<std::string(const std::string&)> reply;

    void XincomingTCPMessageHandler(int, const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& replyBlock,
                                    uint32_t* replyLength, uint8_t*) override
    {
        // The size is given explicitly because frames contain zero bytes and the block may be
        // larger than the frame in it.
        const std::string frame(static_cast<const char*>(message.getData()), length + 2u);
        std::string answer;
        // This runs before anything is recorded, so a frame whose reply throws appears in neither
        // list.
        if (reply)
            answer = reply(frame);
        if (!answer.empty())
        {
            // MemoryBlock's copyFrom clips to the block's present size, so without growing it
            // first a longer answer would be cut short.
            if (replyBlock.getSize() < answer.size())
                replyBlock.setSize(answer.size());
            replyBlock.copyFrom(answer.data(), 0, answer.size());
        }
        *replyLength = static_cast<uint32_t>(answer.size());
        // Both lists grow under one lock, so a waiter that sees a frame also finds its length at
        // the same index.
        std::lock_guard<std::mutex> guard(mutex);
        frames.push_back(frame);
        lengths.push_back(length);
        changed.notify_all();
    }

    void XincomingUDPMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) override {}

    // True means at least count frames came, not exactly count; tests that care about extras
    // compare received() as well.
    bool waitForFrames(size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, [&] { return frames.size() >= count; }, limit);
    }

    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> frames;
    std::vector<uint32_t> lengths;
};

/** One accepted loopback connection served by a Pellanor processor. */
struct Connection
{
    Connection()
    {
        // Port 0 lets the system pick a free port, which the peer then asks for.
        EXPECT_TRUE(listening.createListener(0, "127.0.0.1"));
        // The peer connects before the accept below: the listening socket queues the connection,
        // whereas accepting first would block this thread with nobody left to connect.
        peer = std::make_unique<TcpPeer>(listening.getBoundPort());
        juce::StreamingSocket* accepted = listening.waitForNextConnection();
        processor = std::make_unique<XTCPPellanorProcessor>(accepted, &sink);
        processor->startThread();
    }

    ~Connection()
    {
        // The processor is told to stop before its thread is awaited, so the two seconds are an
        // upper limit and not the usual wait.
        processor->XstopProcessor();
        processor->stopThread(2000);
    }

    juce::StreamingSocket listening;
    std::unique_ptr<TcpPeer> peer;
    RecordingProcessListener sink;
    // Declared last and so destroyed first, while the sink it was given a pointer to still exists.
    std::unique_ptr<XTCPPellanorProcessor> processor;
};

// The answer names the full frame size, L + 2, so a test can tell which frame it belongs to. Its
// own length varies with the digits: "ack26" is 5 bytes, "ack100000" is 9.
std::string ack(const std::string& frame)
{
    return "ack" + std::to_string(frame.size());
}

class PellanorTcpProcessor : public SteppedTickTest
{
};

TEST_F(PellanorTcpProcessor, TwoFramesInOneReadAreDispatchedInOrder)
{
    Connection c;
    c.sink.reply = ack;
    // The explicit count keeps the zero bytes; without it the string would be empty. Six payload
    // bytes make a 26-byte frame with L = 24, and the eight below make 28 with L = 26.
    const std::string first = pellanorFrame(std::string("\x00\x0E\x00\x00\x00\x00", 6));
    const std::string second = pellanorFrame(std::string("\x00\x37\x00\x00\x00\x00\x01\x02", 8));
    ASSERT_TRUE(c.peer->send(first + second));

    ASSERT_TRUE(c.sink.waitForFrames(2));
    EXPECT_THAT(c.sink.received(), ElementsAre(first, second));
    EXPECT_THAT(c.sink.lengths, ElementsAre(24u, 26u));
    EXPECT_EQ(c.peer->receive(10), "ack26ack28");
}

TEST_F(PellanorTcpProcessor, AListenerThatThrowsCostsOnlyThatFrame)
{
    Connection c;
    const std::string failing = pellanorFrame("boom");
    const std::string next = pellanorFrame("fine");
    c.sink.reply = [&](const std::string& frame) -> std::string {
        if (frame == failing)
            throw std::runtime_error("listener failed");
        return ack(frame);
    };

    // Both frames in one write, so that they are read together: the frame after the one that
    // failed must not go with it.
    std::string received;
    // A failed ASSERT in here leaves only the lambda; received then stays empty and the comparison
    // after it fails too.
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(c.peer->send(failing + next));
        received = c.peer->receive(ack(next).size());
    });

    EXPECT_EQ(received, ack(next));
    // This is the check that tells the frames apart: both are 24 bytes long, so either one would
    // have been answered with "ack24".
    EXPECT_THAT(c.sink.received(), ElementsAre(next));
    EXPECT_THAT(lines, testing::Contains(errorLine("XTCPPellanorProcessor->run: Exception in Message Processing")));
}

TEST_F(PellanorTcpProcessor, ATcpServerOfThePellanorKindServesItsConnectionsWithPellanorFraming)
{
    bool ok = false;
    std::unique_ptr<XTCPServer> server = XTCPPellanorProcessor::XcreateTCPServer(0, ok);
    ASSERT_TRUE(ok);
    RecordingServerListener owner;
    // Registered before the thread starts, so that no connection can be served without the
    // listener.
    server->XaddServerListener(&owner);
    server->startThread();

    const std::string request = pellanorFrame(std::string("\x00\x0E\x00\x00\x00\x00", 6));
    TcpPeer peer(server->XgetPort());
    ASSERT_TRUE(peer.send(request));
    ASSERT_TRUE(owner.waitFor([&] { return owner.tcpMessages.size() == 1; }));
    // The listener sees the frame up to its length field's count, as Pellanor framing hands it over.
    EXPECT_EQ(owner.tcp()[0], request.substr(0, request.size() - 2));
    // Serving a request must not end the connection, so it is watched a little longer for a close.
    EXPECT_FALSE(peer.closedByServer(200ms));

    // The thread has to be finished before the listener is removed. The listener is declared after
    // the server and is destroyed before it, so it must not stay registered.
    server->XstopServer();
    server->signalThreadShouldExit();
    server->waitForThreadToExit(5000);
    server->XremoveServerListener(&owner);
}

// A server made with the constructor alone, nothing registered first: the Pellanor kind, the
// RO232 and unused kinds, and any value that names no kind are served with Pellanor framing.
TEST_F(PellanorTcpProcessor, ThePellanorRO232UnusedAndUnnamedKindsAreServedWithPellanorFramingWithoutRegistration)
{
    const std::string request = pellanorFrame(std::string("\x00\x0E\x00\x00\x00\x00", 6));
    for (XNetworkProtocol kind : { NetworkProtocol_Pellanor, NetworkProtocol_IP232, NetworkProtocol_Unused,
                                   static_cast<XNetworkProtocol>(6), static_cast<XNetworkProtocol>(-1) })
    {
        bool ok = false;
        XTCPServer server(0, kind, ok);
        ASSERT_TRUE(ok) << kind;
        RecordingServerListener owner;
        server.XaddServerListener(&owner);
        server.startThread();

        TcpPeer peer(server.XgetPort());
        ASSERT_TRUE(peer.send(request)) << kind;
        EXPECT_TRUE(owner.waitFor([&] { return owner.tcpMessages.size() == 1; })) << kind;
        // The request has 26 bytes and L = 24, so the listener is expected to get the first 24,
        // without the last payload byte and the end byte.
        EXPECT_EQ(owner.tcp(), std::vector<std::string> { request.substr(0, request.size() - 2) }) << kind;
        {
            // The lock is held for this block only, so the server is not stopped while the test
            // holds a mutex its listener uses.
            std::lock_guard<std::mutex> guard(owner.mutex);
            ASSERT_EQ(owner.created.size(), 1u) << kind;
            // The cast looks at the object's real type, so the framing is shown to come from this
            // class and not from one that merely behaves alike.
            EXPECT_NE(dynamic_cast<XTCPPellanorProcessor*>(owner.created[0]), nullptr) << kind;
        }

        server.XstopServer();
        server.signalThreadShouldExit();
        server.waitForThreadToExit(5000);
        server.XremoveServerListener(&owner);
    }
}

TEST_F(PellanorTcpProcessor, AFrameThatTakesLongerThanTheIdleTimeToArriveIsNotCutOff)
{
    Connection c;
    c.sink.reply = ack;
    // 64 payload bytes make an 84-byte frame, sent as pieces of 30, 30 and 24.
    const std::string frame = pellanorFrame(std::string(64, '\x11'));
    constexpr int idleLimitMs = 10000;
    // Each piece comes after six seconds of network ticks: twelve in all, more than the limit,
    // but never ten without a byte.
    for (size_t sent = 0; sent < frame.size(); sent += 30)
    {
        ASSERT_TRUE(c.peer->send(frame.substr(sent, 30)));
        // The processor needs time to take the piece before the tick is counted. If a piece were
        // still unread, two ticks would add up to 12000 ms and pass the limit.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(c.processor->XcheckAndCloseIdleProcessor(6000, idleLimitMs)) << "after byte " << sent;
    }
    ASSERT_TRUE(c.sink.waitForFrames(1));
    EXPECT_EQ(c.sink.received()[0], frame);
}

TEST_F(PellanorTcpProcessor, FrameArrivingByteByByteIsDispatchedOnce)
{
    Connection c;
    c.sink.reply = ack;
    const std::string frame = pellanorFrame("payload-bytes");
    for (char byte : frame)
    {
        ASSERT_TRUE(c.peer->send(std::string(1, byte)));
        // The pause makes it likely that each byte is read on its own; without it the socket could
        // join them into larger reads.
        std::this_thread::sleep_for(2ms);
    }
    // 13 payload bytes make a 33-byte frame.
    EXPECT_EQ(c.peer->receive(5), "ack33");
    EXPECT_THAT(c.sink.received(), ElementsAre(frame));
}

TEST_F(PellanorTcpProcessor, BadStartOrEndDiscardsWithoutClosing)
{
    Connection c;
    c.sink.reply = ack;
    ASSERT_TRUE(c.peer->send("garbage"));
    ASSERT_TRUE(c.peer->send(pellanorFrame("bad end", 0x06)));
    // A good frame that arrives in the same read as the bad bytes is dropped with them, so it is
    // sent again until one is answered; how many went is up to the scheduler, not the processor.
    const std::string good = pellanorFrame("good");
    // Each try waits only 50 ms for a frame before sending again, so a copy lost with the bad
    // bytes costs little time.
    ASSERT_TRUE(eventually([&] { return c.peer->send(good) && c.sink.waitForFrames(1, 50ms); }));

    // Each() also holds for an empty list, so at least one frame must be present before the
    // comparison.
    ASSERT_TRUE(c.sink.waitForFrames(1));
    EXPECT_THAT(c.sink.received(), Each(good));
    EXPECT_EQ(c.peer->receive(5), "ack24");
    EXPECT_FALSE(c.processor->XisStopped());
}

TEST_F(PellanorTcpProcessor, ExtendedFrameGrowsTheBufferWhichShrinksTenFramesLater)
{
    Connection c;
    c.sink.reply = ack;
    const std::string big = extendedFrame(100000);
    ASSERT_TRUE(c.peer->send(big));
    ASSERT_EQ(c.peer->receive(9), "ack100000");
    ASSERT_TRUE(c.sink.waitForFrames(1));
    EXPECT_EQ(c.sink.received()[0], big);
    EXPECT_EQ(c.sink.lengths[0], 99998u);
    // The reply has arrived by now, so the buffer has already held the whole frame.
    EXPECT_GE(c.processor->XgetReceiveBufferSize(), 100000u);

    const std::string small = pellanorFrame("x");
    for (int i = 1; i <= 9; ++i)
    {
        ASSERT_TRUE(c.peer->send(small));
        ASSERT_EQ(c.peer->receive(5), "ack21") << i;
        // The ninth small frame is the tenth counting the big one, and the buffer may shrink as
        // soon as it is handled, so the size is checked only up to the eighth.
        if (i < 9)
        {
            EXPECT_GE(c.processor->XgetReceiveBufferSize(), 100000u) << i;
        }
    }
    // The reply can reach the peer before the processor has shrunk its buffer, hence the wait
    // instead of a single look.
    EXPECT_TRUE(eventually([&] { return c.processor->XgetReceiveBufferSize() == 1024; }));
}

TEST_F(PellanorTcpProcessor, NoReplyIsSentForAnEmptyReply)
{
    XLogLevel previous = XLogger::C_CurrentLogLevel;
    // The expected line has debug level and would not be logged at a lower setting. The connection
    // lives in the inner block, so its thread has ended before the level is put back.
    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    std::vector<LoggedLine> lines;
    {
        Connection c;
        lines = capturedLog([&] {
            ASSERT_TRUE(c.peer->send(pellanorFrame("no answer")));
            ASSERT_TRUE(c.sink.waitForFrames(1));
            // Besides showing that nothing is sent, the wait gives the processor time to log its
            // line, which comes after the listener has returned and must fall within the capture.
            EXPECT_EQ(c.peer->receiveFor(100ms), "");
        });
    }
    XLogger::C_CurrentLogLevel = previous;
    EXPECT_THAT(lines, testing::Contains(LoggedLine { "DEBUG  ", "XTCPPellanorProcessor->run: No reply message generated!" }));
}

TEST_F(PellanorTcpProcessor, BufferGrowsOnlyWithTheBytesThatCome)
{
    // A header announcing ten million bytes followed by a few hundred: nothing is set aside
    // for bytes that have not arrived.
    Connection c;
    std::string header = extendedFrame(30);
    // 25 bytes reach exactly to the end of the four-byte length; the rest of the frame, end byte
    // included, is cut off.
    header.resize(25);
    // In bytes 00 98 96 80. With 3025 bytes sent in all, the frame stays incomplete.
    const uint32_t L = 10000000;
    header[21] = static_cast<char>(L >> 24);
    header[22] = static_cast<char>(L >> 16);
    header[23] = static_cast<char>(L >> 8);
    header[24] = static_cast<char>(L);
    ASSERT_TRUE(c.peer->send(header + std::string(3000, 'z')));
    // There is no event to wait for when nothing should happen, so the processor simply gets time
    // to read what was sent.
    std::this_thread::sleep_for(150ms);
    EXPECT_LE(c.processor->XgetReceiveBufferSize(), 8192u);
    EXPECT_TRUE(c.sink.received().empty());
}

TEST_F(PellanorTcpProcessor, FrameAnnouncingMoreThanTheLimitClosesTheConnection)
{
    Connection c;
    std::string header = extendedFrame(30);
    header.resize(25);
    // The largest 32-bit value, 4294967295. Adding the two remaining bytes in 32 bits would wrap
    // round to 1, so the case also covers a limit compared with that sum.
    header[21] = header[22] = header[23] = header[24] = static_cast<char>(0xFF);
    std::vector<LoggedLine> lines = capturedLog([&] {
        ASSERT_TRUE(c.peer->send(header));
        EXPECT_TRUE(c.peer->closedByServer());
    });
    EXPECT_TRUE(c.sink.received().empty());
    // Asserted, not just expected, because the checks below index the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR  ");
    EXPECT_THAT(lines[0].message, testing::HasSubstr("closing connection"));
}

// ---- UDP -----------------------------------------------------------------------------------------

class DropAll : public XMessageFilterListener
{
public:
    void XcheckMessageFilter(XNetworkProtocol protocol, const uint8_t*, uint32_t length, bool* drop) override
    {
        // The server calls this from its own thread while the test looks at the list, so both
        // sides take the mutex.
        std::lock_guard<std::mutex> guard(mutex);
        asked.emplace_back(protocol, length);
        *drop = true;
    }
    std::mutex mutex;
    std::vector<std::pair<XNetworkProtocol, uint32_t>> asked;
};

struct RunningUdpServer
{
    RunningUdpServer()
    {
        bool ok = false;
        server = std::make_unique<XUDPPellanorServer>(0, ok);
        // Kept for the tests to assert on, since a fatal assertion cannot be used in a
        // constructor.
        bound = ok;
        server->XaddServerListener(&owner);
        server->startThread();
    }

    ~RunningUdpServer()
    {
        // The thread is stopped and awaited before either listener is removed, so no call is under
        // way when they go. The filter is removed here even for tests that did not add it.
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&owner);
        server->XremoveMessageFilterListener(&filter);
    }

    int port() const { return server->XgetLocalServerPort(); }

    RecordingServerListener owner;
    DropAll filter;
    // Declared after the listeners and so destroyed before them.
    std::unique_ptr<XUDPPellanorServer> server;
    bool bound = false;
};

class PellanorUdpServer : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        previous = XLogger::C_CurrentLogLevel;
        // Lowered for the whole case so that the server's debug lines reach the captured log too.
        XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    }
    void TearDown() override
    {
        XLogger::C_CurrentLogLevel = previous;
        SteppedTickTest::TearDown();
    }

    /** Sends the datagrams, waits until done() holds, and answers the server's own log lines. */
    static std::vector<std::string> serverLog(UdpPeer& peer, int port, const std::vector<std::string>& datagrams,
                                              const std::function<bool()>& done)
    {
        // done() must hold only once the last datagram has been dealt with. The capture ends when
        // it does, and a line logged later would be missing from the result.
        const auto lines = capturedLog([&] {
            for (const auto& datagram : datagrams)
                EXPECT_TRUE(peer.sendTo(port, datagram));
            EXPECT_TRUE(eventually(done));
        });
        // Lines are kept only if they begin with the server's prefix, so output from other code
        // cannot upset an exact comparison.
        std::vector<std::string> own;
        for (const auto& line : lines)
            if (line.message.rfind("XUDPPellanorServer->run: ", 0) == 0)
                own.push_back(line.message);
        return own;
    }

    XLogLevel previous = XLOG_ERROR;
};

TEST_F(PellanorUdpServer, FrameIsHandedOverWithoutTheBytesAfterIt)
{
    RunningUdpServer running;
    ASSERT_TRUE(running.bound);
    UdpPeer peer;
    const std::string frame = pellanorFrame("");
    ASSERT_EQ(frame.size(), 20u);
    // The second datagram has 23 bytes, of which L + 2 = 20 are the frame. The surplus is neither
    // delivered nor logged as an error. Unlike the TCP listener, this one gets the frame with its
    // end byte.
    EXPECT_TRUE(serverLog(peer, running.port(), { frame, frame + "xyz" }, [&] { return running.owner.udp().size() == 2; })
                    .empty());
    EXPECT_THAT(running.owner.udp(), ElementsAre(frame, frame));
}

TEST_F(PellanorUdpServer, MalformedDatagramsAreDroppedWithTheirReason)
{
    RunningUdpServer running;
    ASSERT_TRUE(running.bound);
    UdpPeer peer;

    std::string shortFrame = pellanorFrame(std::string(12, 'p')); // 32 bytes, L = 30
    shortFrame[2] = 0x20;                                          // L = 32: 34 bytes expected
    shortFrame.resize(30);
    const std::string badEnd = pellanorFrame("abc", 0x06);
    std::string badStart = pellanorFrame("abc");
    badStart[0] = 0x07;
    // For a datagram the 16-bit field is taken as it stands: 0xFFFF is 65535, so 65537 bytes are
    // expected and the four-byte length is not consulted.
    std::string extended = extendedFrame(40);

    // The receive thread takes datagrams in order: once the last, good one is delivered, the
    // others have been judged.
    const std::string sentinel = pellanorFrame("last");
    // The lone 0x04 is the smallest case: start byte and length field need 3 bytes, so it is
    // refused before a length can be read.
    const auto log = serverLog(peer, running.port(), { shortFrame, badEnd, badStart, extended, "\x04", sentinel },
                               [&] { return running.owner.udp().size() == 1; });
    EXPECT_THAT(log,
                testing::UnorderedElementsAre(
                    "XUDPPellanorServer->run: Message buffer \"30\" shorter than expected message size \"34\". Ignore message.",
                    "XUDPPellanorServer->run: Unexpected stop byte \"6\". Ignore message.",
                    "XUDPPellanorServer->run: Invalid Start Byte Read \"7\". Ignore message.",
                    "XUDPPellanorServer->run: Message buffer \"40\" shorter than expected message size \"65537\". Ignore "
                    "message.",
                    "XUDPPellanorServer->run: Message buffer \"1\" shorter than expected message size \"3\". Ignore message."));
    EXPECT_THAT(running.owner.udp(), ElementsAre(sentinel));
}

TEST_F(PellanorUdpServer, FilterCanDropAFrameBeforeAnyProcessorIsEngaged)
{
    RunningUdpServer running;
    ASSERT_TRUE(running.bound);
    // Registering the filter and switching filtering on are separate steps; the end of this test
    // switches it off with the filter still registered.
    running.server->XaddMessageFilterListener(&running.filter);
    running.server->XsetMessageFilter(true);
    UdpPeer peer;
    const std::string frame = pellanorFrame("filtered");
    // A dropped frame never reaches the owner, so the wait is for the filter having been asked.
    serverLog(peer, running.port(), { frame + "tail" }, [&] {
        std::lock_guard<std::mutex> guard(running.filter.mutex);
        return !running.filter.asked.empty();
    });

    {
        std::lock_guard<std::mutex> guard(running.filter.mutex);
        ASSERT_EQ(running.filter.asked.size(), 1u);
        EXPECT_EQ(running.filter.asked[0].first, NetworkProtocol_Pellanor);
        // The filter is told the frame's 28 bytes, not the 32 of the datagram with its tail.
        EXPECT_EQ(running.filter.asked[0].second, frame.size());
    }
    EXPECT_TRUE(running.owner.udp().empty());
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), 0);

    running.server->XsetMessageFilter(false);
    serverLog(peer, running.port(), { frame }, [&] { return running.owner.udp().size() == 1; });
    // Both datagrams carry the same frame, so a single entry also shows that the dropped one was
    // not delivered late.
    EXPECT_THAT(running.owner.udp(), ElementsAre(frame));
}
} // namespace
