// The processor pool of every UDP server kind that hands messages to it stops at its bound: a
// peer needs no login to send datagrams, and each message (each frame of a Dravik datagram)
// would otherwise start a thread of its own while the processors are busy.
#include "NetTestSupport.h"

#include "network/XUDPControllerServer.h"
#include "network/XUDPDravikServer.h"
#include "network/XUDPIP232Server.h"
#include "pellanor/XUDPPellanorServer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace dravik::test;
using testing::UnorderedElementsAreArray;

namespace
{
const std::string C_dropLine64 = "XUDPServer::xassignProcessor: Processor pool full. Current pool size:64. Message dropped!";

template <typename Server>
std::unique_ptr<XUDPServer> makeObserved(bool& ok)
{
    return std::make_unique<ObservedUdpServer<Server>>(0, ok);
}

struct PoolKind
{
    const char* name;
    std::unique_ptr<XUDPServer> (*make)(bool& ok);
    /** The i-th message as its own datagram; the kind hands it whole to the pool. */
    std::string (*message)(int i);
};

void PrintTo(const PoolKind& kind, std::ostream* os)
{
    *os << kind.name;
}

std::string padded(std::string text, size_t size)
{
    text.resize(size, '.');
    return text;
}

const PoolKind C_kinds[] = {
    { "Dravik", &makeObserved<XUDPDravikServer>, [](int i) { return frame("Get /Dev/Item" + std::to_string(i) + ":"); } },
    { "RO232", &makeObserved<XUDPIP232Server>,
      [](int i) { return padded("reply " + std::to_string(i), XUDPIP232Server::C_replySize); } },
    { "Pellanor", &makeObserved<XUDPPellanorServer>,
      [](int i) {
          const std::string body = "item" + std::to_string(i);
          // Start byte, length field, body, end byte; the field holds the frame's size less two.
          const size_t length = body.size() + 2;
          return std::string(1, '\x04') + char(length >> 8) + char(length & 0xff) + body + '\x05';
      } },
    { "Controller", &makeObserved<XUDPControllerServer>, [](int i) { return "raw " + std::to_string(i); } },
};

/** A started server whose listener holds every delivery until it is released. Going, it lets
    the listener go first, so that a case that ends early does not leave a delivery waiting. */
struct HeldServer
{
    explicit HeldServer(std::unique_ptr<XUDPServer> started) : server(std::move(started))
    {
        owner.hold();
        server->XaddServerListener(&owner);
        server->startThread();
    }

    ~HeldServer()
    {
        owner.release();
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&owner);
    }

    int port() const { return server->XgetLocalServerPort(); }
    DatagramCount& counted() { return dynamic_cast<DatagramCount&>(*server); }

    RecordingServerListener owner;
    std::unique_ptr<XUDPServer> server;
};

class UdpPoolBound : public SteppedTickTest, public testing::WithParamInterface<PoolKind>
{
};

TEST_P(UdpPoolBound, EveryKindStopsAtTheDefaultBoundAndDropsTheRestWithALogLine)
{
    const PoolKind& kind = GetParam();
    bool ok = false;
    std::unique_ptr<XUDPServer> made = kind.make(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(made->XgetMaximumProcessorPoolSize(), XUDPServer::C_defaultMaxProcessorPoolSize);
    HeldServer running(std::move(made));

    constexpr int C_messages = XUDPServer::C_defaultMaxProcessorPoolSize + 2;
    UdpPeer peer;
    const auto lines = capturedLog([&] {
        for (int i = 0; i < C_messages; ++i)
        {
            ASSERT_TRUE(peer.sendTo(running.port(), kind.message(i)));
            // A few at a time, so that the socket's receive buffer never drops one.
            if (i % 8 == 7)
                ASSERT_TRUE(running.counted().waitHandled(i + 1));
        }
        ASSERT_TRUE(running.counted().waitHandled(C_messages));
    });
    EXPECT_EQ(running.server->XgetProcessorPoolSize(), XUDPServer::C_defaultMaxProcessorPoolSize);
    EXPECT_EQ(lines, std::vector<LoggedLine>(2, errorLine(C_dropLine64)));

    // The first 64 are delivered once the listener lets them go; the two after them never.
    RecordingServerListener& owner = running.owner;
    ASSERT_TRUE(owner.waitFor([&] { return owner.calls == XUDPServer::C_defaultMaxProcessorPoolSize; }));
    owner.release();
    std::vector<std::string> first;
    for (int i = 0; i < XUDPServer::C_defaultMaxProcessorPoolSize; ++i)
        first.push_back(kind.message(i));
    ASSERT_TRUE(owner.waitFor([&] { return owner.udpMessages.size() == first.size(); }));
    EXPECT_THAT(owner.udp(), UnorderedElementsAreArray(first));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UdpPoolBound, testing::ValuesIn(C_kinds),
                         [](const testing::TestParamInfo<PoolKind>& info) { return std::string(info.param.name); });

class UdpPoolFlood : public SteppedTickTest
{
};

// Four peers flood the Dravik server with datagrams of 24 frames of about 85 bytes while every
// processor is held in the listener: the process never has more than the pool's 64 threads more
// than before, every frame beyond them is dropped with its line, and the pool retires on the
// tick once the listener lets go.
TEST_F(UdpPoolFlood, AFloodOfFramesOnLoopbackKeepsTheThreadCountBounded)
{
    constexpr int C_senders = 4;
    constexpr int C_datagramsEach = 10;
    constexpr int C_framesEach = 24;
    constexpr int C_frames = C_senders * C_datagramsEach * C_framesEach;
    constexpr int C_bound = XUDPServer::C_defaultMaxProcessorPoolSize;

    bool ok = false;
    HeldServer running(std::make_unique<ObservedUdpServer<XUDPDravikServer>>(0, ok));
    ASSERT_TRUE(ok);
    const int port = running.port();
    DatagramCount& counted = running.counted();
    const int before = threadCount();

    std::atomic<int> sent { 0 };
    int most = 0;
    const auto lines = capturedLog([&] {
        std::vector<std::thread> senders;
        for (int s = 0; s < C_senders; ++s)
            senders.emplace_back([&, s] {
                UdpPeer peer;
                for (int d = 0; d < C_datagramsEach; ++d)
                {
                    std::string datagram;
                    for (int f = 0; f < C_framesEach; ++f)
                        datagram += frame(padded("Get /Dev/Flood" + std::to_string(s) + "_" + std::to_string(d) + "_"
                                                     + std::to_string(f) + ":",
                                                 83));
                    // A few datagrams in flight at most, so that the socket's buffer drops none.
                    if (!eventually([&] { return sent.load() - counted.handledSoFar() < 8; }))
                        return;
                    if (!peer.sendTo(port, datagram))
                        return;
                    ++sent;
                }
            });
        EXPECT_TRUE(eventually([&] {
            most = std::max(most, threadCount());
            return counted.handledSoFar() == C_senders * C_datagramsEach;
        }));
        for (auto& sender : senders)
            sender.join();
    });
    most = std::max(most, threadCount());
    ASSERT_EQ(sent.load(), C_senders * C_datagramsEach);

    EXPECT_EQ(running.server->XgetProcessorPoolSize(), C_bound);
    EXPECT_LE(most, before + C_senders + C_bound);
    EXPECT_LE(threadCount(), before + C_bound);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), errorLine(C_dropLine64)), C_frames - C_bound);
    EXPECT_EQ(lines.size(), size_t(C_frames - C_bound));

    RecordingServerListener& owner = running.owner;
    ASSERT_TRUE(owner.waitFor([&] { return owner.calls == C_bound; }));
    owner.release();
    ASSERT_TRUE(owner.waitFor([&] { return owner.udpMessages.size() == size_t(C_bound); }));
    ASSERT_TRUE(eventually([&] {
        tick();
        return running.server->XgetProcessorPoolSize() == 0;
    }));
    // The retired processors end on the clean-up thread, which may stay.
    EXPECT_TRUE(eventually([&] { return threadCount() <= before + 1; }));
}
} // namespace
