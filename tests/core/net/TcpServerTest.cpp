#include "KernelThreadNames.h"
#include "NetTestSupport.h"

#include "foundation/XThreadName.h"
#include "network/XTCPDravikProcessor.h"
#include "network/XTCPControllerProcessor.h"
#include "network/XTCPServer.h"
#include "protocol/XDravikMessage.h"

#include <gmock/gmock.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
/** A running server with a recording owner; stopped and deleted as the owner would. */
struct RunningServer
{
    RunningServer(XNetworkProtocol protocol, int port = 0)
    {
        bool ok = false;
        server = std::make_unique<XTCPServer>(port, protocol, ok);
        listening = ok;
        server->XaddServerListener(&owner);
        server->startThread();
    }

    ~RunningServer()
    {
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&owner);
    }

    int port() const { return server->XgetPort(); }

    RecordingServerListener owner;
    std::unique_ptr<XTCPServer> server;
    bool listening = false;
};

std::string echoReply(const std::string& message)
{
    return "<" + message + ">";
}

bool containsLine(const std::vector<LoggedLine>& lines, const LoggedLine& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

struct FramingCase
{
    const char* name;
    XNetworkProtocol protocol;
    std::vector<std::string> chunks; // sent one after the other with a pause between
    std::vector<std::string> messages;
};

void PrintTo(const FramingCase& c, std::ostream* os)
{
    *os << c.name;
}

class TcpFraming : public SteppedTickTest, public testing::WithParamInterface<FramingCase>
{
};

const FramingCase C_framingCases[] = {
    { "GarbageBeforeEscIsDropped", NetworkProtocol_Dravik, { "noise\r\n" + frame("Get /Dev/Name:") },
      { frame("Get /Dev/Name:") } },
    { "EscAndCrAloneIsHandedOn", NetworkProtocol_Dravik, { "\x1b\r" }, { "\x1b\r" } },
    { "TwoFramesInOneSegment", NetworkProtocol_Dravik, { frame("Set /Dev/Mute:1") + frame("Get /Dev/Mute:") },
      { frame("Set /Dev/Mute:1"), frame("Get /Dev/Mute:") } },
    { "FrameSplitInThreeChunks", NetworkProtocol_Dravik, { "\x1bSe", "t /Dev/Mu", "te:0\r" }, { frame("Set /Dev/Mute:0") } },
    { "SecondFrameStartsInFirstChunk", NetworkProtocol_Dravik, { frame("Ok ") + "\x1bGe", "t /Sys/Ip:\rtrailing" },
      { frame("Ok "), frame("Get /Sys/Ip:") } },
    { "ExternalControlSkipsEmptyLines", NetworkProtocol_ExternalControl, { "\r\rtext\r" }, { "text\r" } },
    { "ExternalControlCrLfKeepsTheLf", NetworkProtocol_ExternalControl, { "A 1\r\nB 2\r\n", "C 3\r" },
      { "A 1\r", "\nB 2\r", "\nC 3\r" } },
    { "ExternalControlLineInChunks", NetworkProtocol_ExternalControl, { "SET vol", "ume 3", "\r" }, { "SET volume 3\r" } },
};

TEST_P(TcpFraming, CutsMessagesAndRepliesInOrder)
{
    const FramingCase& c = GetParam();
    RunningServer running(c.protocol);
    ASSERT_TRUE(running.listening);
    running.owner.reply = echoReply;

    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.isConnected());
    for (const auto& chunk : c.chunks)
    {
        ASSERT_TRUE(peer.send(chunk));
        std::this_thread::sleep_for(40ms);
    }

    std::string expectedReplies;
    for (const auto& message : c.messages)
        expectedReplies += echoReply(message);

    EXPECT_EQ(peer.receive(expectedReplies.size()), expectedReplies);
    EXPECT_EQ(peer.receiveFor(100ms), "");
    EXPECT_EQ(running.owner.tcp(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, TcpFraming, testing::ValuesIn(C_framingCases),
                         [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

class TcpServer : public SteppedTickTest
{
};

TEST_F(TcpServer, CreatedHandlerRunsBeforeTheFirstMessageAndGivesTheConnectionID)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.onCreated = [](XTCPProcessor* processor) { processor->XsetConnectionID(42); };
    running.owner.reply = echoReply;

    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.send(frame("KeepAlive ")));
    ASSERT_EQ(peer.receive(echoReply(frame("KeepAlive ")).size()), echoReply(frame("KeepAlive ")));

    std::lock_guard<std::mutex> guard(running.owner.mutex);
    EXPECT_THAT(running.owner.connectionIDs, ElementsAre(42));
    EXPECT_THAT(running.owner.createdPorts, ElementsAre(running.port()));
}

TEST_F(TcpServer, WithoutListenersAMessageGetsNoReplyAndTheConnectionStays)
{
    bool ok = false;
    XTCPServer server(0, NetworkProtocol_Dravik, ok);
    ASSERT_TRUE(ok);
    server.startThread();

    TcpPeer peer(server.XgetPort());
    ASSERT_TRUE(peer.send(frame("Get /Dev/Name:")));
    EXPECT_EQ(peer.receiveFor(200ms), "");
    EXPECT_TRUE(eventually([&] { return server.XgetNumberOfConnections() == 1; }));
    EXPECT_FALSE(peer.closedByServer(100ms));

    server.XstopServer();
    server.signalThreadShouldExit();
    EXPECT_TRUE(server.waitForThreadToExit(5000));
}

TEST_F(TcpServer, AReplyLongerThanTheReplyBlockIsNotSent)
{
    struct OverlongReply : RecordingServerListener
    {
        void XtcpMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock& reply, uint32_t* replyLength,
                                uint8_t*) override
        {
            *replyLength = static_cast<uint32_t>(reply.getSize() + 1);
        }
    } owner;

    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    bool ok = false;
    XTCPServer server(0, NetworkProtocol_Dravik, ok);
    server.XaddServerListener(&owner);
    server.startThread();

    std::string received = "unset";
    const auto lines = capturedLog([&] {
        TcpPeer peer(server.XgetPort());
        peer.send(frame("Get /Dev/Name:"));
        received = peer.receiveFor(300ms);
    });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;

    EXPECT_EQ(received, "");
    EXPECT_TRUE(containsLine(lines, { "DEBUG  ", "XTCPDravikProcessor->run: No reply message generated!" }));

    server.XstopServer();
    server.signalThreadShouldExit();
    server.waitForThreadToExit(5000);
}

TEST_F(TcpServer, AListenerThatThrowsCostsOnlyThatMessage)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.reply = [](const std::string& message) -> std::string {
        if (message == frame("Run boom"))
            throw std::runtime_error("listener failed");
        return echoReply(message);
    };

    // Both frames in one write, so that they are read together: the message after the one
    // that failed must not go with it.
    std::string received;
    const auto lines = capturedLog([&] {
        TcpPeer peer(running.port());
        peer.send(frame("Run boom") + frame("Run fine"));
        received = peer.receive(echoReply(frame("Run fine")).size());
    });

    EXPECT_EQ(received, echoReply(frame("Run fine")));
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikProcessor->run: Exception in Message Processing")));
}

TEST_F(TcpServer, BuffersGrowForALongFrameAndShrinkTenMessagesLater)
{
    RunningServer running(NetworkProtocol_Dravik);
    std::atomic<XTCPTextFrameProcessor*> processor { nullptr };
    running.owner.onCreated = [&](XTCPProcessor* created) { processor = dynamic_cast<XTCPTextFrameProcessor*>(created); };
    // The reply to the long frame needs a larger reply block too.
    running.owner.reply = [](const std::string& message) {
        return message.size() > 1000 ? std::string(3000, 'r') : std::string("ok");
    };

    TcpPeer peer(running.port());
    const std::string longFrame = frame("Set /Dev/Name:" + std::string(5000 - 16, 'n'));
    ASSERT_EQ(longFrame.size(), 5000u);
    ASSERT_TRUE(peer.send(longFrame));
    ASSERT_EQ(peer.receive(3000).size(), 3000u);
    ASSERT_NE(processor.load(), nullptr);
    EXPECT_TRUE(eventually([&] { return processor.load()->XgetReceiveBufferSize() == 8192; }));
    // The sizes are published once the reply is out, a moment after the peer has it.
    EXPECT_TRUE(eventually([&] { return processor.load()->XgetReplyBufferSize() > 1024u; }));

    for (int i = 2; i <= 9; ++i)
    {
        ASSERT_TRUE(peer.send(frame("KeepAlive ")));
        ASSERT_EQ(peer.receive(2), "ok");
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(processor.load()->XgetReceiveBufferSize(), 8192u) << "after nine messages";

    ASSERT_TRUE(peer.send(frame("KeepAlive ")));
    ASSERT_EQ(peer.receive(2), "ok");
    EXPECT_TRUE(eventually([&] { return processor.load()->XgetReceiveBufferSize() == 1024; })) << "after the tenth";
    EXPECT_TRUE(eventually([&] { return processor.load()->XgetReplyBufferSize() == 1024; }));
}

// A file chunk of 1 MiB is the largest frame peers send; it must pass whole.
TEST_F(TcpServer, AOneMebibyteFileChunkFramePassesWhole)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.reply = [](const std::string& message) { return std::to_string(message.size()); };

    std::string chunk(1048576, '\0');
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>((i * 7919) & 0xFF); // every byte value, CR and ESC included
    XDravikBinaryMessage upload;
    ASSERT_TRUE(upload.XinitializeMessage(DravikCommand_UploadFile));
    ASSERT_EQ(upload.XaddBinarySegment(DravikCommand_UploadFile, "/root/data/Netlist.bin[0 1048576 1048576]",
                                       chunk.data(), static_cast<uint32_t>(chunk.size())),
              1);
    uint32_t length = 0;
    const char* bytes = upload.XgetOutgoingMessageBuffer(length);
    ASSERT_GT(length, 1050000u);

    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.send(std::string(bytes, length)));
    EXPECT_EQ(peer.receive(std::to_string(length).size(), 5000ms), std::to_string(length));
    EXPECT_EQ(running.owner.tcp(), std::vector<std::string>{ std::string(bytes, length) });
}

TEST_F(TcpServer, AStreamWithoutEndIsDiscardedAndTheConnectionClosed)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.reply = echoReply;

    bool closed = false;
    const auto lines = capturedLog([&] {
        TcpPeer peer(running.port());
        peer.send("\x1b" + std::string(XTCPProcessor::C_maxMessageSize + 4096, 'A'));
        closed = peer.closedByServer(5000ms);
    });

    EXPECT_TRUE(closed);
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikProcessor->run: Message without end exceeds 2097152 bytes. "
                                              "Discarded, closing connection")));
    EXPECT_TRUE(running.owner.tcp().empty());
    tick();
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 0);
}

TEST_F(TcpServer, ExternalControlLineWithoutEndIsBoundedToo)
{
    RunningServer running(NetworkProtocol_ExternalControl);
    TcpPeer peer(running.port());
    peer.send(std::string(XTCPProcessor::C_maxMessageSize + 1, 'x'));
    EXPECT_TRUE(peer.closedByServer(5000ms));
}

// A reply and frames pushed from another thread at the same moment must reach the peer as
// whole frames, one after the other.
TEST_F(TcpServer, AStopWhileAConnectionIsBeingSetUpWaitsForItAndEndsIt)
{
    bool ok = false;
    XTCPServer server(0, NetworkProtocol_Dravik, ok);
    ASSERT_TRUE(ok);
    RecordingServerListener owner;
    std::atomic<bool> inCreated { false };
    // The accept thread is still setting the connection up when the stop comes.
    owner.onCreated = [&](XTCPProcessor*) {
        inCreated = true;
        std::this_thread::sleep_for(300ms);
    };
    server.XaddServerListener(&owner);
    server.startThread();

    TcpPeer peer(server.XgetPort());
    ASSERT_TRUE(eventually([&] { return inCreated.load(); }));
    std::thread stopper([&] { server.XstopServer(); });
    stopper.join();

    // The connection was started and then ended by the stop, never deleted half made.
    EXPECT_TRUE(peer.closedByServer());
    ASSERT_TRUE(server.waitForThreadToExit(5000));
    server.XremoveServerListener(&owner);
}

// The server lists a connection before its thread starts (its owner is told of it first): a
// tick in between must not take it for one that ended, drop it and hand it away.
TEST_F(TcpServer, ATickWhileAConnectionIsBeingSetUpKeepsIt)
{
    RunningServer running(NetworkProtocol_Dravik);
    ASSERT_TRUE(running.listening);
    running.owner.reply = echoReply;
    DeliveryHold setUp;
    running.owner.onCreated = [&](XTCPProcessor*) { setUp.enterAndWait(); };

    TcpPeer peer(running.port());
    ASSERT_TRUE(setUp.waitEntered());
    tick();
    setUp.release();

    ASSERT_TRUE(peer.send(frame("Get /Dev/Name:")));
    EXPECT_EQ(peer.receive(echoReply(frame("Get /Dev/Name:")).size()), echoReply(frame("Get /Dev/Name:")));
    std::lock_guard<std::mutex> guard(running.owner.mutex);
    EXPECT_TRUE(running.owner.removed.empty());
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 1);
}

TEST_F(TcpServer, AStopAskedBeforeTheServerThreadRunsStillEndsIt)
{
    bool ok = false;
    XTCPServer server(0, NetworkProtocol_Dravik, ok);
    ASSERT_TRUE(ok);
    server.XstopServer();
    server.startThread();
    EXPECT_TRUE(server.waitForThreadToExit(3000));
}

// An owner may end the accept loop before it stops the server, waking it with a connection of
// its own: that connection is no peer's, and no listener hears of it.
TEST_F(TcpServer, AConnectionAfterTheThreadIsAskedToEndGetsNoProcessor)
{
    RunningServer running(NetworkProtocol_ExternalControl);
    ASSERT_TRUE(running.listening);
    const std::string name = XThreadName::XkernelName(running.server->getThreadName().toStdString());
    ASSERT_TRUE(eventually([&] { return threadWaitsInAccept(name); }));

    running.server->signalThreadShouldExit();
    TcpPeer wake(running.port());
    ASSERT_TRUE(wake.isConnected());
    EXPECT_TRUE(running.server->waitForThreadToExit(5000));
    EXPECT_TRUE(wake.closedByServer());
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 0);
    EXPECT_TRUE(running.owner.waitFor([&] { return running.owner.created.empty(); }));
}

TEST_F(TcpServer, PushedFramesNeverInterleaveWithAReply)
{
    RunningServer running(NetworkProtocol_Dravik);
    constexpr size_t replySize = 8 * 1024 * 1024; // more than the socket buffers hold
    constexpr size_t pushSize = 64 * 1024;
    constexpr int pushes = 20;
    running.owner.reply = [](const std::string&) { return frame(std::string(replySize - 2, 'R')); };

    std::vector<XTCPProcessor*> created;
    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.send(frame("Get /Dev/Name:")));
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.tcpMessages.size() == 1; }));

    std::atomic<int> pushedOk { 0 };
    std::thread pusher([&] {
        std::this_thread::sleep_for(50ms); // the reply is being written and the peer is not reading
        const std::string push = frame(std::string(pushSize - 2, 'P'));
        for (int i = 0; i < pushes; ++i)
            if (running.server->XsendMessageToAllConnections(push.data(), static_cast<uint32_t>(push.size())))
                ++pushedOk;
    });
    std::this_thread::sleep_for(300ms);

    const std::string stream = peer.receive(replySize + pushes * pushSize, 10000ms);
    pusher.join();
    EXPECT_EQ(pushedOk.load(), pushes);

    int replies = 0;
    int pushed = 0;
    size_t position = 0;
    while (position < stream.size())
    {
        ASSERT_EQ(stream[position], '\x1b') << "frame start expected at " << position;
        const size_t end = stream.find('\r', position);
        ASSERT_NE(end, std::string::npos);
        const std::string body = stream.substr(position + 1, end - position - 1);
        const char kind = body.empty() ? '?' : body[0];
        ASSERT_EQ(body.find_first_not_of(kind), std::string::npos) << "mixed frame at " << position;
        if (kind == 'R')
        {
            EXPECT_EQ(body.size(), replySize - 2);
            ++replies;
        }
        else
        {
            EXPECT_EQ(kind, 'P');
            EXPECT_EQ(body.size(), pushSize - 2);
            ++pushed;
        }
        position = end + 1;
    }
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(pushed, pushes);
}

TEST_F(TcpServer, IdleConnectionIsClosedOnTheEleventhTickAfterItsLastMessage)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.reply = echoReply;

    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.send(frame("KeepAlive ")));
    ASSERT_EQ(peer.receive(echoReply(frame("KeepAlive ")).size()), echoReply(frame("KeepAlive ")));

    tick(10);
    EXPECT_FALSE(peer.closedByServer(100ms));
    EXPECT_TRUE(running.owner.removed.empty());

    tick();
    EXPECT_TRUE(peer.closedByServer());
    std::lock_guard<std::mutex> guard(running.owner.mutex);
    ASSERT_EQ(running.owner.removed.size(), 1u);
    EXPECT_EQ(running.owner.removed[0], running.owner.created[0]);
    EXPECT_EQ(running.owner.removedPorts[0], running.port());
}

TEST_F(TcpServer, AConnectionBusyInAListenerIsNeverClosedForIdleness)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.reply = echoReply;
    running.owner.hold();

    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.send(frame("Upload ")));
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.calls == 1; }));

    tick(20);
    running.owner.release();
    EXPECT_EQ(peer.receive(echoReply(frame("Upload ")).size()), echoReply(frame("Upload ")));
    EXPECT_TRUE(running.owner.removed.empty());
}

TEST_F(TcpServer, WithIdleTimeoutZeroOnlyEndedConnectionsAreDropped)
{
    RunningServer running(NetworkProtocol_ExternalControl);
    running.server->XoverrideProcessorIdleTimeoutValue(0);
    running.owner.reply = echoReply;

    TcpPeer first(running.port());
    TcpPeer second(running.port());
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 2; }));
    tick(30);
    ASSERT_TRUE(first.send("PING\r"));
    EXPECT_EQ(first.receive(7), "<PING\r>");

    first.close();
    second.close();
    // Both ended connections go in the same tick, with the owner told of each.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(running.owner.mutex);
        return running.owner.created[0]->XisStopped() && running.owner.created[1]->XisStopped();
    }));
    tick();
    std::lock_guard<std::mutex> guard(running.owner.mutex);
    EXPECT_EQ(running.owner.removed.size(), 2u);
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 0);
}

TEST_F(TcpServer, AnOwnerThatCallsTheServerUnderItsOwnLockIsToldOfARemovalWithoutDeadlock)
{
    // A service keeps its connections under a lock of its own: its removed handler takes that
    // lock, and another of its threads holds it while it sends through the server. The handler
    // waits for its lock a bounded time only, so that a server that calls it under the
    // server's lock fails this test instead of hanging it.
    struct LockingOwner : RecordingServerListener
    {
        void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override
        {
            entered = true;
            // Tried rather than waited for with a time limit: the thread sanitizer does not see
            // a timed lock taken, and would report its unlock.
            const bool locked = eventually([&] { return ownLock.try_lock(); });
            gotLock = locked;
            if (locked)
                ownLock.unlock();
            RecordingServerListener::XtcpConnectionRemovedHandler(processor, localPort);
        }

        std::mutex ownLock;
        std::atomic<bool> entered { false };
        std::atomic<bool> gotLock { false };
    };

    LockingOwner service;
    RunningServer running(NetworkProtocol_ExternalControl);
    running.server->XaddServerListener(&service);
    running.server->XoverrideProcessorIdleTimeoutValue(0);

    TcpPeer peer(running.port());
    ASSERT_TRUE(service.waitFor([&] { return service.created.size() == 1; }));
    peer.close();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(service.mutex);
        return service.created[0]->XisStopped();
    }));

    std::unique_lock<std::mutex> held(service.ownLock);
    std::thread ticking([] { tick(); });
    ASSERT_TRUE(eventually([&] { return service.entered.load(); }));
    // The service's sending thread, under the service's lock.
    const std::string update = frame("Update /Dev/Mute:1");
    running.server->XsendMessageToAllConnections(update.data(), static_cast<uint32_t>(update.size()));
    held.unlock();
    ticking.join();

    EXPECT_TRUE(service.gotLock.load());
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 0);
    running.server->XremoveServerListener(&service);
}

TEST_F(TcpServer, SendsToOneConnectionByIDOrToAll)
{
    RunningServer running(NetworkProtocol_Dravik);
    running.owner.onCreated = [](XTCPProcessor* processor) { processor->XsetConnectionID(7); };

    TcpPeer first(running.port());
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 1; }));
    TcpPeer second(running.port());
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 2; }));

    const std::string update = frame("Update /Dev/Mute:1");
    EXPECT_FALSE(running.server->XsendMessageToConnection(8, update.data(), static_cast<uint32_t>(update.size())));
    // Two connections with one ID: the first in the list gets it.
    EXPECT_TRUE(running.server->XsendMessageToConnection(7, update.data(), static_cast<uint32_t>(update.size())));
    EXPECT_EQ(first.receive(update.size()), update);
    EXPECT_EQ(second.receiveFor(100ms), "");

    const std::string all = frame("Update /Dev/Mute:0");
    EXPECT_TRUE(running.server->XsendMessageToAllConnections(all.data(), static_cast<uint32_t>(all.size())));
    EXPECT_EQ(first.receive(all.size()), all);
    EXPECT_EQ(second.receive(all.size()), all);
}

TEST_F(TcpServer, PushToOneConnectionChecksItsState)
{
    RunningServer running(NetworkProtocol_Dravik);
    TcpPeer peer(running.port());
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 1; }));
    auto* processor = dynamic_cast<XTCPDravikProcessor*>(running.owner.created[0]);
    ASSERT_NE(processor, nullptr);
    ASSERT_TRUE(eventually([&] { return !processor->XisStopped(); }));

    const std::string update = frame(std::string("UpdateStr /Dev/Name:Hall\0", 25));
    EXPECT_TRUE(processor->XsendSimpleTCPMessage(update.data(), static_cast<uint32_t>(update.size())));
    EXPECT_EQ(peer.receive(update.size()), update);
    EXPECT_FALSE(processor->XsendSimpleTCPMessage(update.data(), 0));

    processor->XstopProcessor();
    bool sent = true;
    const auto lines = capturedLog([&] { sent = processor->XsendSimpleTCPMessage(update.data(), 5); });
    EXPECT_FALSE(sent);
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikProcessor::XsendSimpleTCPMessage: TCP connection not ready to "
                                              "send data. Abort sending!")));
}

/** The descriptors this process has open now. */
int openDescriptors()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd"))
    {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(folder);
    }
    return count;
}

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

/** The server's end of a loopback peer's connection: the socket of this process whose peer is
    the peer's local port. -1 when there is none (yet). */
int serverEndOf(const TcpPeer& peer)
{
    sockaddr_in own {};
    socklen_t length = sizeof(own);
    if (::getsockname(peer.handle(), reinterpret_cast<sockaddr*>(&own), &length) != 0)
        return -1;
    int found = -1;
    if (DIR* folder = ::opendir("/proc/self/fd"))
    {
        while (const dirent* entry = ::readdir(folder))
        {
            const int fd = std::atoi(entry->d_name);
            sockaddr_in other {};
            socklen_t otherLength = sizeof(other);
            if (entry->d_name[0] != '.' && fd != peer.handle()
                && ::getpeername(fd, reinterpret_cast<sockaddr*>(&other), &otherLength) == 0 && other.sin_family == AF_INET
                && other.sin_port == own.sin_port)
                found = fd;
        }
        ::closedir(folder);
    }
    return found;
}

TEST_F(TcpServer, EndedConnectionsHoldNoDescriptorWhileTheyWaitForTheTick)
{
    // A peer that opens and closes connections faster than the tick comes: every ended
    // connection must let its socket go at once, or the process runs out of descriptors.
    RunningServer running(NetworkProtocol_ExternalControl);
    ASSERT_TRUE(running.listening);
    {
        TcpPeer warmUp(running.port());
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 1; }));
    }
    ASSERT_TRUE(eventually([&] { return running.owner.connectionEnded(0); }));
    const int before = openDescriptors();

    constexpr size_t C_batches = 10;
    constexpr size_t C_batchSize = 50;
    for (size_t batch = 0; batch < C_batches; ++batch)
    {
        std::vector<std::unique_ptr<TcpPeer>> peers;
        for (size_t i = 0; i < C_batchSize; ++i)
            peers.push_back(std::make_unique<TcpPeer>(running.port()));
        const size_t made = 1 + (batch + 1) * C_batchSize;
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == made; }));
        peers.clear();
        for (size_t i = made - C_batchSize; i < made; ++i)
            ASSERT_TRUE(eventually([&] { return running.owner.connectionEnded(i); }));
    }

    // No tick has come: every processor is still listed, and none holds its socket.
    EXPECT_EQ(running.server->XgetNumberOfConnections(), static_cast<int>(1 + C_batches * C_batchSize));
    EXPECT_TRUE(eventually([&] { return openDescriptors() <= before + 10; }))
        << openDescriptors() - before << " descriptors more than before " << C_batches * C_batchSize << " ended connections";

    tick();
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 0);
    std::lock_guard<std::mutex> guard(running.owner.mutex);
    EXPECT_EQ(running.owner.removed.size(), 1 + C_batches * C_batchSize);
}

TEST_F(TcpServer, ASendToAnEndedConnectionFailsWithoutTouchingTheDescriptorThatTookItsNumber)
{
    RunningServer running(NetworkProtocol_Dravik);
    std::atomic<int> nextID { 7 };
    running.owner.onCreated = [&](XTCPProcessor* processor) { processor->XsetConnectionID(nextID++); };

    auto ended = std::make_unique<TcpPeer>(running.port());
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 1; }));
    TcpPeer live(running.port());
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.created.size() == 2; }));
    auto* endedProcessor = dynamic_cast<XTCPDravikProcessor*>(running.owner.created[0]);
    ASSERT_NE(endedProcessor, nullptr);
    int number = -1;
    ASSERT_TRUE(eventually([&] { return (number = serverEndOf(*ended)) >= 0; }));

    ended->close();
    ASSERT_TRUE(eventually([&] { return running.owner.connectionEnded(0); }));
    ASSERT_TRUE(eventually([&] { return !isOpen(number); })) << "the ended connection still holds its descriptor";

    // Another file takes the number, as the next one opened would.
    int pair[2] = { -1, -1 };
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The pair may have got the number itself; else one end is moved onto it.
    int taker = pair[0];
    int reader = pair[1];
    if (reader == number)
        std::swap(taker, reader);
    if (taker != number)
    {
        ASSERT_EQ(::dup2(taker, number), number);
        ::close(taker);
    }
    auto nothingArrived = [&] {
        pollfd pfd { reader, POLLIN, 0 };
        return ::poll(&pfd, 1, 0) == 0;
    };

    const std::string update = frame("Update /Dev/Mute:1");
    const auto size = static_cast<uint32_t>(update.size());
    EXPECT_FALSE(running.server->XsendMessageToConnection(7, update.data(), size));
    EXPECT_FALSE(endedProcessor->XsendMessage(update.data(), size));
    EXPECT_FALSE(endedProcessor->XsendSimpleTCPMessage(update.data(), size));
    // Sent to all: the live connection gets it; the ended one fails the whole.
    EXPECT_FALSE(running.server->XsendMessageToAllConnections(update.data(), size));
    EXPECT_EQ(live.receive(update.size()), update);
    EXPECT_TRUE(running.server->XsendMessageToConnection(8, update.data(), size));
    EXPECT_EQ(live.receive(update.size()), update);
    EXPECT_TRUE(nothingArrived());

    // Dropped by the tick and deleted: the number still belongs to the other file.
    tick();
    ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.removed.size() == 1; }));
    XNetworkThreadCleanupManager::XclearInstance();
    EXPECT_TRUE(nothingArrived());
    ASSERT_TRUE(isOpen(number));
    EXPECT_EQ(::write(number, "x", 1), 1);
    char received = 0;
    EXPECT_EQ(::read(reader, &received, 1), 1);
    EXPECT_EQ(received, 'x');
    ::close(number);
    ::close(reader);
}

TEST_F(TcpServer, StopClosesEveryConnectionAndEndsTheAcceptLoop)
{
    auto running = std::make_unique<RunningServer>(NetworkProtocol_Dravik);
    TcpPeer first(running->port());
    TcpPeer second(running->port());
    ASSERT_TRUE(running->owner.waitFor([&] { return running->owner.created.size() == 2; }));

    running->server->XstopServer();
    EXPECT_TRUE(first.closedByServer());
    EXPECT_TRUE(second.closedByServer());
    EXPECT_TRUE(running->server->waitForThreadToExit(3000));
    EXPECT_EQ(running->server->XgetNumberOfConnections(), 0);
    EXPECT_TRUE(running->owner.removed.empty());
}

TEST_F(TcpServer, ListeningOnAPortInUseFailsAfterThreeAttempts)
{
    bool firstOk = false;
    XTCPServer first(0, NetworkProtocol_Dravik, firstOk);
    ASSERT_TRUE(firstOk);
    const int port = first.XgetPort();
    const juce::String p(port);

    bool ok = true;
    std::unique_ptr<XTCPServer> second;
    const auto start = std::chrono::steady_clock::now();
    const auto lines = capturedLog([&] { second = std::make_unique<XTCPServer>(port, NetworkProtocol_Dravik, ok); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);

    EXPECT_FALSE(ok);
    const std::vector<LoggedLine> expected = {
        errorLine(("XTCPServer->XTCPServer: In New XTCPServer before new Streaming Socket port : " + p).toStdString()),
        errorLine(("XTCPServer->XTCPServer: Trying to Listen on Port : " + p).toStdString()),
        errorLine(("XTCPServer->XTCPServer: ****** Listen failed on Port : " + p + "  retry count : 3").toStdString()),
        errorLine(("XTCPServer->XTCPServer: ****** Listen failed on Port : " + p + "  retry count : 2").toStdString()),
        errorLine(("XTCPServer->XTCPServer: ****** Listen failed on Port : " + p + "  retry count : 1").toStdString()),
        errorLine(("XTCPServer->XTCPServer: Server setup completed on Port : " + p + " *** FAILED ***").toStdString()),
    };
    EXPECT_EQ(lines, expected);

    const auto stopLines = capturedLog([&] { second->XstopServer(); });
    EXPECT_EQ(stopLines, std::vector<LoggedLine>{ errorLine(("XTCPServer->XstopServer: No socket to stop on port " + p).toStdString()) });
}

TEST_F(TcpServer, ServesTheDravikControlPort)
{
    RunningServer running(NetworkProtocol_Dravik, 19150);
    ASSERT_TRUE(running.listening);
    EXPECT_EQ(running.port(), 19150);
    running.owner.reply = [](const std::string&) { return frame("Ok "); };

    TcpPeer peer(19150);
    ASSERT_TRUE(peer.send(frame("Set /Dev/Mute:1")));
    EXPECT_EQ(peer.receive(5), frame("Ok "));
}

TEST_F(TcpServer, AUdpMessageHandedToATcpServerIsOnlyLogged)
{
    bool ok = false;
    XTCPServer server(0, NetworkProtocol_Dravik, ok);
    juce::MemoryBlock block("x", 1);
    uint8_t flag = 0;
    const auto lines = capturedLog([&] { server.XincomingUDPMessageHandler(block, 1, &flag); });
    EXPECT_EQ(lines, std::vector<LoggedLine>{ errorLine("XTCPServer->XincomingUDPMessageHandler: Unexpected UDP message") });
}

/** Connects, sends a line and answers whether the server closed the connection unserved. */
bool refusedUnserved(int port)
{
    TcpPeer peer(port);
    if (!peer.isConnected() || !peer.send("text\r"))
        return false;
    return peer.receiveFor(50ms).empty() && peer.closedByServer();
}

TEST_F(TcpServer, AKindWithoutAProcessorWhileKindZerosIsTakenAwayRefusesEveryConnectionAndLogsWhy)
{
    // A kind of no processor, while kind 0's (the Pellanor frames) has been taken away; the
    // fixture puts it back.
    const auto kind = static_cast<XNetworkProtocol>(40);
    ASSERT_EQ(XTCPServer::XgetProcessorFactory(kind), nullptr);
    XTCPServer::XregisterProcessorFactory(NetworkProtocol_Pellanor, nullptr);
    ASSERT_EQ(XTCPServer::XgetProcessorFactory(NetworkProtocol_Pellanor), nullptr);
    RunningServer running(kind);
    ASSERT_TRUE(running.listening);
    const std::string port = std::to_string(running.port());

    bool firstRefused = false;
    bool secondRefused = false;
    // The accept loop takes the second connection only after it has logged the first.
    const auto lines = capturedLog([&] {
        firstRefused = refusedUnserved(running.port());
        secondRefused = refusedUnserved(running.port());
    });

    EXPECT_TRUE(firstRefused);
    EXPECT_TRUE(secondRefused);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         errorLine("XTCPServer->xcreateProcessor: No connection processor for protocol 40 on port " + port)),
              2);
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPServer->run: Cannot create TCP Processor on port " + port)));
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 0);
    std::lock_guard<std::mutex> guard(running.owner.mutex);
    EXPECT_TRUE(running.owner.created.empty());
    EXPECT_TRUE(running.owner.tcpMessages.empty());
}

TEST_F(TcpServer, ConnectionsBeyondTheBoundAreClosedUnservedWithOneLineUntilOneEnds)
{
    RunningServer running(NetworkProtocol_ExternalControl);
    ASSERT_TRUE(running.listening);
    EXPECT_EQ(running.server->XgetMaxConnections(), XTCPServer::C_defaultMaxConnections);
    running.server->XsetMaxConnections(3);
    running.owner.reply = echoReply;
    const std::string port = std::to_string(running.port());

    std::vector<std::unique_ptr<TcpPeer>> served;
    for (int i = 0; i < 3; ++i)
    {
        served.push_back(std::make_unique<TcpPeer>(running.port()));
        ASSERT_TRUE(served.back()->send("PING\r"));
        ASSERT_EQ(served.back()->receive(7), "<PING\r>");
    }

    // A flood beyond the bound: every one closed at once, one line for all of them.
    int refused = 0;
    const auto lines = capturedLog([&] {
        for (int i = 0; i < 6; ++i)
            refused += refusedUnserved(running.port()) ? 1 : 0;
    });
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         errorLine("XTCPServer->run: 3 connections are served on port " + port
                                   + "; further connections are closed until one ends")),
              1);
    EXPECT_EQ(running.server->XgetNumberOfConnections(), 3);
    {
        std::lock_guard<std::mutex> guard(running.owner.mutex);
        EXPECT_EQ(running.owner.created.size(), 3u);
    }
    // The served ones go on as before.
    ASSERT_TRUE(served[2]->send("PONG\r"));
    EXPECT_EQ(served[2]->receive(7), "<PONG\r>");

    // One ends: there is room for the next at once, before the tick has dropped the ended one.
    served[0]->close();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(running.owner.mutex);
        return running.owner.created[0]->XisStopped();
    }));
    TcpPeer next(running.port());
    ASSERT_TRUE(next.send("PING\r"));
    EXPECT_EQ(next.receive(7), "<PING\r>");
    EXPECT_TRUE(refusedUnserved(running.port())) << "the bound holds again";
    tick();
    EXPECT_TRUE(eventually([&] { return running.server->XgetNumberOfConnections() == 3; }));
}

TEST_F(TcpServer, ServersOfEveryKindServeWithoutAnyRegistration)
{
    // Pellanor frames (for the RO232 and unused kinds too), Dravik frames, controller bytes and
    // external-control lines: each kind with its processor, whoever builds the server.
    for (const auto kind : { NetworkProtocol_Pellanor, NetworkProtocol_Dravik, NetworkProtocol_IP232, NetworkProtocol_Unused,
                             NetworkProtocol_Controller, NetworkProtocol_ExternalControl })
        EXPECT_NE(XTCPServer::XgetProcessorFactory(kind), nullptr) << kind;

    RunningServer running(NetworkProtocol_Controller);
    ASSERT_TRUE(running.listening);
    running.owner.reply = echoReply;
    TcpPeer peer(running.port());
    ASSERT_TRUE(peer.send("raw"));
    EXPECT_EQ(peer.receive(echoReply("raw").size()), echoReply("raw"));
    std::lock_guard<std::mutex> guard(running.owner.mutex);
    ASSERT_EQ(running.owner.created.size(), 1u);
    EXPECT_NE(dynamic_cast<XTCPControllerProcessor*>(running.owner.created[0]), nullptr);
}

/** The connection processors' threads of this process now. */
int processorThreadsAlive()
{
    const std::string name = XThreadName::XkernelName("TCP Processor Thread");
    const std::vector<std::string> names = kernelThreadNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// A peer that asks for a large reply and takes it a little at a time, each part soon enough
// for the server's wait for room, keeps the reply's write going for a long time. When the idle
// tick stops such a connection it no longer counts toward the bound, so its thread must end
// with it: else every peer that does this once more holds one more thread beyond the bound.
TEST_F(TcpServer, AConnectionStoppedWhileItsReplyIsReadSlowlyHoldsNoThreadBeyondTheBound)
{
    RunningServer running(NetworkProtocol_Dravik);
    ASSERT_TRUE(running.listening);
    constexpr int C_bound = 2;
    running.server->XsetMaxConnections(C_bound);
    constexpr size_t C_replySize = 8 * 1024 * 1024; // about 40 s at the peers' pace
    running.owner.reply = [](const std::string&) { return frame(std::string(C_replySize - 2, 'D')); };
    ASSERT_EQ(processorThreadsAlive(), 0);

    std::mutex peersLock;
    std::vector<std::unique_ptr<TcpPeer>> peers;
    std::vector<size_t> received;
    std::atomic<bool> reading { true };
    std::thread trickle([&] {
        char part[4096];
        while (reading)
        {
            {
                std::lock_guard<std::mutex> guard(peersLock);
                for (size_t i = 0; i < peers.size(); ++i)
                {
                    const ssize_t n = ::recv(peers[i]->handle(), part, sizeof(part), MSG_DONTWAIT);
                    if (n > 0)
                        received[i] += static_cast<size_t>(n);
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    auto connectSlowReader = [&] {
        auto peer = std::make_unique<TcpPeer>(running.port());
        if (!peer->isConnected())
            return false;
        // Small buffers on both ends keep the reply in the server's write, not in the kernel.
        const int small = 16 * 1024;
        ::setsockopt(peer->handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        int serverEnd = -1;
        if (!eventually([&] { return (serverEnd = serverEndOf(*peer)) >= 0; }))
            return false;
        ::setsockopt(serverEnd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        if (!peer->send(frame("DownloadFile /root/data/x[0 1048576 1048576]")))
            return false;
        std::lock_guard<std::mutex> guard(peersLock);
        peers.push_back(std::move(peer));
        received.push_back(0);
        return true;
    };
    auto repliesUnderWay = [&](size_t from) {
        std::lock_guard<std::mutex> guard(peersLock);
        for (size_t i = from; i < received.size(); ++i)
            if (received[i] == 0)
                return false;
        return true;
    };

    for (int round = 0; round < 2; ++round)
    {
        const size_t first = static_cast<size_t>(round * C_bound);
        for (int i = 0; i < C_bound; ++i)
            ASSERT_TRUE(connectSlowReader());
        ASSERT_TRUE(running.owner.waitFor([&] { return running.owner.calls == (round + 1) * C_bound; }));
        ASSERT_TRUE(eventually([&] { return repliesUnderWay(first); }));
        EXPECT_EQ(processorThreadsAlive(), C_bound);

        // Idle past the time-out while the replies are still being written: stopped and dropped.
        tick(11);
        EXPECT_TRUE(running.owner.waitFor([&] { return running.owner.removed.size() == first + C_bound; }));
        EXPECT_TRUE(eventually([&] { return processorThreadsAlive() == 0; }))
            << processorThreadsAlive() << " threads of stopped connections still write their replies";
        std::lock_guard<std::mutex> guard(peersLock);
        for (size_t i = first; i < received.size(); ++i)
            EXPECT_LT(received[i], C_replySize) << "the reply was no longer under way when the tick came";
    }

    reading = false;
    trickle.join();
    peers.clear();
}

TEST_F(TcpServer, AKindWithoutAProcessorOfItsOwnIsServedAsKindZero)
{
    // Kind 0's processor stands in for the Pellanor one, so that the peer can speak text lines.
    XTCPServer::XregisterProcessorFactory(NetworkProtocol_Pellanor, [](juce::StreamingSocket* socket, XServerProcessListener* server) -> XTCPProcessor* {
        return new XTCPDravik3rdPartyControlProcessor(socket, server);
    });
    for (const auto kind : { static_cast<XNetworkProtocol>(6), static_cast<XNetworkProtocol>(40), static_cast<XNetworkProtocol>(-3) })
    {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_EQ(XTCPServer::XgetProcessorFactory(kind), nullptr);
        RunningServer running(kind);
        ASSERT_TRUE(running.listening);
        running.owner.reply = echoReply;
        TcpPeer peer(running.port());
        ASSERT_TRUE(peer.send("text\r"));
        EXPECT_EQ(peer.receive(echoReply("text\r").size()), echoReply("text\r"));
        EXPECT_EQ(running.owner.tcp(), std::vector<std::string> { "text\r" });
    }

    // A kind's own processor comes first, and without kind 0's a kind of none is refused.
    {
        RunningServer dravik(NetworkProtocol_Dravik);
        ASSERT_TRUE(dravik.listening);
        dravik.owner.reply = [](const std::string&) { return frame("Ok "); };
        TcpPeer peer(dravik.port());
        ASSERT_TRUE(peer.send(frame("Set /Dev/Mute:1")));
        EXPECT_EQ(peer.receive(5), frame("Ok "));
    }
    XTCPServer::XregisterProcessorFactory(NetworkProtocol_Pellanor, nullptr);
    RunningServer none(static_cast<XNetworkProtocol>(40));
    ASSERT_TRUE(none.listening);
    EXPECT_TRUE(refusedUnserved(none.port()));
}

TEST_F(TcpServer, ARunningServerTakesTheFactoryRegisteredForItsKindFromTheNextConnection)
{
    // A kind no layer uses, so that nothing else in this program depends on its factory; kind
    // 0's is taken away (the fixture puts it back), so that without its own it is refused.
    const auto kind = static_cast<XNetworkProtocol>(40);
    XTCPServer::XregisterProcessorFactory(NetworkProtocol_Pellanor, nullptr);
    RunningServer running(kind);
    ASSERT_TRUE(running.listening);
    running.owner.reply = echoReply;
    EXPECT_TRUE(refusedUnserved(running.port()));

    XTCPServer::XregisterProcessorFactory(kind, [](juce::StreamingSocket* socket, XServerProcessListener* server) -> XTCPProcessor* {
        return new XTCPDravik3rdPartyControlProcessor(socket, server);
    });
    {
        TcpPeer peer(running.port());
        ASSERT_TRUE(peer.send("text\r"));
        EXPECT_EQ(peer.receive(echoReply("text\r").size()), echoReply("text\r"));
        EXPECT_EQ(running.owner.tcp(), std::vector<std::string> { "text\r" });
    }

    // A factory that makes nothing, and none at all, both refuse.
    XTCPServer::XregisterProcessorFactory(kind, [](juce::StreamingSocket*, XServerProcessListener*) -> XTCPProcessor* {
        return nullptr;
    });
    EXPECT_TRUE(refusedUnserved(running.port()));
    XTCPServer::XregisterProcessorFactory(kind, nullptr);
    EXPECT_EQ(XTCPServer::XgetProcessorFactory(kind), nullptr);
    EXPECT_TRUE(refusedUnserved(running.port()));
    EXPECT_EQ(running.owner.tcp(), std::vector<std::string> { "text\r" });
}
} // namespace
