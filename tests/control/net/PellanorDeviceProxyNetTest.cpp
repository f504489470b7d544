// The Pellanor device proxy's network actions against a simulated device on loopback:
// firmware loads verified by reading them back, the single UDP test supervised on the stepped
// tick, and the UDP loop test with its reply-time buckets on a clock the test moves.
#include "PellanorProxyNetTestSupport.h"

#include "image/XOrvaneFirmware.h"
#include "proxies/XProxyClock.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::Not;

namespace
{
class XTestFirmware : public XOrvaneFirmware
{
public:
    XTestFirmware(OrvaneFirmwareType type, const std::vector<uint8_t>& bytes)
    {
        m_firmwareType = type;
        auto image = std::make_unique<unsigned char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), image.get());
        xsetImage(std::move(image), static_cast<unsigned int>(bytes.size()));
    }
};

class PellanorDeviceProxyNet : public PellanorProxyNetTest
{
protected:
    void TearDown() override
    {
        XProxyClock::XsetNowSource({});
        PellanorProxyNetTest::TearDown();
    }

    int udpStatus(XPellanorDeviceProxy* proxy) const { return proxy->XgetDeviceUDPTestStatus(); }

    /** The device answers the UDP test; waits until the manager has routed it. */
    void udpReply()
    {
        const size_t before = heardCount("udpTest ");
        ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::cpuFrame(PellanorCPU_UDPTestReply, mac())));
        ASSERT_TRUE(eventually([&] { return heardCount("udpTest ") > before; }));
    }

    size_t probes()
    {
        size_t count = 0;
        for (const auto& frame : sim->datagrams())
            if (frame.command == PellanorCPU_UDPTest)
                ++count;
        return count;
    }

    static size_t occurrences(const std::vector<std::string>& messages, const std::string& message)
    {
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
    }
};
} // namespace

TEST_F(PellanorDeviceProxyNet, FirmwareIsRunOnlyWhenItsReadBackMatchesByteForByte)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    const std::vector<uint8_t> image(2000, 0x12);
    struct Case
    {
        int differentAt; // -1: the device keeps the image as loaded
        bool result;
    };
    for (const Case c : { Case { 1000, false }, Case { -1, true } })
    {
        sim->clearRecords();
        auto readBack = image;
        if (c.differentAt >= 0)
            readBack[static_cast<size_t>(c.differentAt)] = 0x13;
        sim->setReadImage(PellanorCPU_FirmwareReadData, readBack);

        bool result = !c.result;
        const auto lines = capturedLog([&] {
            result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware,
                                                  juce::var(new XTestFirmware(OrvaneFirmwareType_PellanorImage, image)));
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(sim->loaded(PellanorCPU_FirmwareLoadData), image);
        EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
        const LoggedLine mismatch = errorLine(
            "XPellanorDeviceProxy::xloadDeviceFirmware: Validation error at positoin :1000 value:18 device value:19");
        const auto commands = sim->commands();
        if (c.result)
        {
            EXPECT_THAT(lines, Not(Contains(mismatch)));
            EXPECT_THAT(commands, Contains(uint16_t { PellanorCPU_RunFirmwareUpgrade }));
            EXPECT_TRUE(proxy->XisFirmwareUpgrading());
        }
        else
        {
            EXPECT_THAT(lines, Contains(mismatch));
            EXPECT_THAT(commands, Not(Contains(uint16_t { PellanorCPU_RunFirmwareUpgrade })));
            EXPECT_FALSE(proxy->XisFirmwareUpgrading());
        }
    }
}

TEST_F(PellanorDeviceProxyNet, SingleUdpTestWithoutReplyFailsOnThe62ndTick)
{
    settings->m_offlineTolerance = 1000; // the device stays online while the test waits
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    ActionRecorder actions;
    proxy->addActionListener(&actions);

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTest));
    ASSERT_TRUE(eventually([&] { return probes() == 1; }));
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Running);
    tick(61);
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Running);
    tick();
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Failed);
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatusMessage(), XLiteral::XgetString(static_cast<XLiteralID>(58)));
    proxy->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    EXPECT_EQ(occurrences(actions.untilMarker("P"), "h"), 2u); // sent, then failed

    // A reply to a new probe passes it.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTest));
    udpReply();
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Passed);
    proxy->removeActionListener(&actions);
}

TEST_F(PellanorDeviceProxyNet, UdpLoopTestSortsReplyTimesAndCountsProbesLostOnTheFifthTick)
{
    settings->m_offlineTolerance = 1000;
    std::atomic<std::int64_t> now { 50000 };
    XProxyClock::XsetNowSource([&] { return now.load(); });
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTestOnInterface,
                                             juce::var("127.0.0.1")));
    now += 7;
    udpReply(); // 7 ms: the 10 ms bucket
    tick();     // the next probe
    now += 2500;
    udpReply(); // 2500 ms: the last bucket
    tick();     // the third probe, never answered
    tick(4);
    int sent = 0;
    int lost = 0;
    proxy->XgetUDPLoopTestStatistic(sent, lost);
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(lost, 0);
    tick(); // the fifth tick after it left: lost, and the fourth probe leaves
    const auto buckets = proxy->XgetUDPLoopTestStatistic(sent, lost);
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(lost, 1);
    std::array<int, 13> expected {};
    expected[4] = 1;
    expected[12] = 2;
    EXPECT_EQ(buckets, expected);
    EXPECT_TRUE(eventually([&] { return probes() == 4; }));

    // Stopped: ready again, and the tick sends nothing more.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ClearUDPTest));
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Ready);
    tick(10);
    proxy->XgetUDPLoopTestStatistic(sent, lost);
    EXPECT_EQ(sent, 4);
}
