// The threads of the network layer keep their full names (what the logs print of them) and hand
// the kernel the first 15 bytes, which is what ps and a debugger show.
#include "ClientPoolTestSupport.h"
#include "KernelThreadNames.h"

#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "network/XTCPDravikClient.h"
#include "network/XTCPServer.h"
#include "network/XUDPDravikServer.h"
#include "service/XDravikService.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dravik::test;

namespace
{
TEST(NetworkThreadNames, ServersAndTheirProcessorsShowTheStartOfTheirNames)
{
    bool ok = false;
    XTCPServer tcp(0, NetworkProtocol_Dravik, ok);
    ASSERT_TRUE(ok);
    RecordingServerListener owner;
    juce::String processorName;
    owner.onCreated = [&](XTCPProcessor* processor) { processorName = processor->getThreadName(); };
    tcp.XaddServerListener(&owner);
    EXPECT_EQ(juce::String("TCP Server Thread :0"), tcp.getThreadName());
    tcp.startThread();
    TcpPeer peer(tcp.XgetPort());
    ASSERT_TRUE(peer.isConnected());
    // The name is written before the processor is listed, under the owner's lock.
    ASSERT_TRUE(owner.waitFor([&] { return owner.created.size() == 1; }));
    EXPECT_EQ(juce::String("TCP Processor Thread"), processorName);

    bool bound = false;
    XUDPDravikServer udp(0, bound);
    ASSERT_TRUE(bound);
    udp.XaddServerListener(&owner);
    EXPECT_EQ(juce::String("UDP Server Thread :0"), udp.getThreadName());
    udp.startThread();
    UdpPeer sender;
    ASSERT_TRUE(sender.sendTo(udp.XgetLocalServerPort(), frame("KeepAlive ")));

    for (const char* name : {"TCP Server Thre", "TCP Processor T", "UDP Server Thre", "UDP Processor T"})
        EXPECT_TRUE(eventually([&] { return hasKernelThread(name); })) << name;

    udp.XstopServer();
    udp.signalThreadShouldExit();
    udp.waitForThreadToExit(5000);
    udp.XremoveServerListener(&owner);
    tcp.XstopServer();
    tcp.signalThreadShouldExit();
    tcp.waitForThreadToExit(5000);
    tcp.XremoveServerListener(&owner);
}

TEST(NetworkThreadNames, TheTickTheCleanUpAndAClientConnectionShowTheirs)
{
    // The tick's thread runs only where the process's tick runs by itself.
    if (!inOwnProcessWithItsOwnTick())
        return;
    ASSERT_NE(nullptr, XNetworkTimerManager::XgetInstance());
    EXPECT_EQ(juce::String("XNetworkTimerThrad"), XNetworkTimerManager::XgetInstance()->getThreadName());
    EXPECT_EQ(juce::String("XNetworkCleanupThrad"), XNetworkThreadCleanupManager::XgetInstance()->getThreadName());

    RawListener device;
    ASSERT_TRUE(device.isListening());
    XTCPDravikClient client;
    client.XstartClient(true, nullptr, 0);
    const std::string keepAlive = frame("KeepAlive ");
    ASSERT_TRUE(client.XsendMessage(0x0011223344AAULL, "127.0.0.1", device.port(), false, keepAlive.data(),
                                    static_cast<uint32_t>(keepAlive.size())));
    ASSERT_GE(device.accept(), 0);

    // "TCP_Dravik_" and the port: the kernel keeps the port's first digits only.
    const std::string connection = ("TCP_Dravik_" + std::to_string(device.port())).substr(0, 15);
    for (const std::string& name : {std::string("XNetworkTimerTh"), std::string("XNetworkCleanup"), connection})
        EXPECT_TRUE(eventually([&] { return hasKernelThread(name); })) << name;
    client.XstopClient();
}

TEST(NetworkThreadNames, TheServicesOneShotThreadsKeepTheirNames)
{
    // Named here; each names itself for the kernel as it starts (one sends a frame and ends,
    // the other waits 5 s before a reset).
    XTCPDravikGroupMessageProcessor group;
    EXPECT_EQ(juce::String("TCP Group Processor Thread"), group.getThreadName());

    XDravikResetProcessor reset;
    EXPECT_EQ(juce::String("Dravik Device Reset Thread"), reset.getThreadName());
    XConcurrentListenerList<XDravikControlCommandListener> nobody;
    reset.XsetListener(&nobody);
    reset.startThread();
    EXPECT_TRUE(eventually([] { return hasKernelThread("Dravik Device R"); }));
}
} // namespace
