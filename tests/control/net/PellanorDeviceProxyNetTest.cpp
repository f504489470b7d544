// The Pellanor device proxy's network actions against a simulated device on loopback:
// firmware loads verified by reading them back, the single UDP test supervised on the stepped
// tick, the UDP loop test with its reply-time buckets on a clock the test moves and the counts
// its physical device shows, and the answer to this family's UDP test that an own-family proxy
// sends for its device.
#include "PellanorProxyNetTestSupport.h"

#include "identity/XDravikDeviceID.h"
#include "image/XOrvaneFirmware.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XProxyClock.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::Not;

namespace
{
// A firmware object made straight from a type and bytes, so a case decides exactly what is loaded.
class XTestFirmware : public XOrvaneFirmware
{
public:
    XTestFirmware(OrvaneFirmwareType type, const std::vector<uint8_t>& bytes)
    {
        m_firmwareType = type;
        // The object owns its own copy, so the caller's vector may go away before the load runs.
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
        // The source is set through a static and the loop test's source refers to a local of its
        // body, so it must not stay for the next case.
        XProxyClock::XsetNowSource({});
        PellanorProxyNetTest::TearDown();
    }

    int udpStatus(XPellanorDeviceProxy* proxy) const { return proxy->XgetDeviceUDPTestStatus(); }

    /** The device answers the UDP test; waits until the manager has routed it. */
    void udpReply()
    {
        // Taken before the broadcast: earlier replies are counted too, and only a rise above this
        // number shows that the new one came through. A failed ASSERT in here ends this helper
        // alone, not the case that called it.
        const size_t before = heardCount("udpTest ");
        ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::cpuFrame(PellanorCPU_UDPTestReply, mac())));
        ASSERT_TRUE(eventually([&] { return heardCount("udpTest ") > before; }));
    }

    // Counts over the whole datagram record, so answered and lost probes stay in the number; it is
    // a total, not the probes still out.
    size_t probes()
    {
        size_t count = 0;
        for (const auto& frame : sim->datagrams())
            if (frame.command == PellanorCPU_UDPTest)
                ++count;
        return count;
    }

    /** Listens to a proxy for the rest of the case: it is not taken off while the message
        thread may be delivering to it. */
    ActionRecorder actions;

    static size_t occurrences(const std::vector<std::string>& messages, const std::string& message)
    {
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
    }
};

/** Devices that stay online for the many ticks a UDP test waits. */
class PellanorDeviceProxyNetLongOnline : public PellanorDeviceProxyNet
{
protected:
    // Set in the constructor because that runs before SetUp(), so the value is there when the base
    // fixture starts its work.
    PellanorDeviceProxyNetLongOnline() { offlineTolerance = 1000; }
};
} // namespace

// Loads the same image twice, once with a device that reads back one changed byte and once with a
// faithful one. Only the second load may lead to the run command and the upgrading state.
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
    // The mismatch has to come first: the matching case leaves the proxy in its upgrading state,
    // which the mismatch case expects to be unset.
    for (const Case c : { Case { 1000, false }, Case { -1, true } })
    {
        // The checks on loaded bytes and sent commands below are about this round only.
        sim->clearRecords();
        auto readBack = image;
        if (c.differentAt >= 0)
            readBack[static_cast<size_t>(c.differentAt)] = 0x13;
        // What the device serves on a read is set apart from what it is sent, so the load cannot
        // repair the changed byte.
        sim->setReadImage(PellanorCPU_FirmwareReadData, readBack);

        // Starts as the opposite of the expected result, so a command that never ran cannot pass.
        bool result = !c.result;
        const auto lines = capturedLog([&] {
            // The var holds a counted reference to the new firmware object, so nothing here
            // deletes it.
            result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware,
                                                  juce::var(new XTestFirmware(OrvaneFirmwareType_PellanorImage, image)));
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(sim->loaded(PellanorCPU_FirmwareLoadData), image);
        EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
        // The values are decimal: 0x12 is 18 and the changed 0x13 is 19. The text is compared as
        // the proxy logs it, spelling included.
        const LoggedLine mismatch = errorLine(
            "XPellanorDeviceProxy::xloadDeviceFirmware: Validation error at positoin :1000 value:18 device value:19");
        // Fetches the commands anew on each call, so that it can be polled while the request is
        // still on its way.
        const auto runRequested = [&] {
            const auto commands = sim->commands();
            return std::find(commands.begin(), commands.end(), PellanorCPU_RunFirmwareUpgrade) != commands.end();
        };
        if (c.result)
        {
            EXPECT_THAT(lines, Not(Contains(mismatch)));
            // Sent without waiting for an answer: it may arrive after the command returned.
            EXPECT_TRUE(eventually(runRequested));
            EXPECT_TRUE(proxy->XisFirmwareUpgrading());
        }
        else
        {
            EXPECT_THAT(lines, Contains(mismatch));
            EXPECT_FALSE(runRequested());
            EXPECT_FALSE(proxy->XisFirmwareUpgrading());
        }
    }
}

TEST_F(PellanorDeviceProxyNetLongOnline, SingleUdpTestWithoutReplyFailsOnThe62ndTick)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    proxy->addActionListener(&actions);

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTest));
    // Waits for the probe to reach the device, so that the test is known to be under way before
    // the first tick.
    ASSERT_TRUE(eventually([&] { return probes() == 1; }));
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Running);
    // The last tick on which the test still waits; the single tick after it is the 62nd.
    tick(61);
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Running);
    tick();
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Failed);
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatusMessage(), static_cast<XLiteralID>(58));
    // Sent last as a marker: its message "P" follows those already queued, so the count of "h" is
    // taken once they have all been delivered.
    proxy->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    EXPECT_EQ(occurrences(actions.untilMarker("P"), "h"), 2u); // sent, then failed

    // A reply to a new probe passes it.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTest));
    // Also shows that a failed test does not stand in the way of a new one.
    udpReply();
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Passed);
}

// The test moves the clock and the ticks by hand, so each reply time and each loss is exact. Three
// probes are settled (7 ms, 2500 ms, lost) and a fourth is left out when the counters are
// compared.
TEST_F(PellanorDeviceProxyNetLongOnline, UdpLoopTestSortsReplyTimesAndCountsProbesLostOnTheFifthTick)
{
    // Atomic, because the proxy may read the clock on another thread while the test moves it.
    std::atomic<std::int64_t> now { 50000 };
    XProxyClock::XsetNowSource([&] { return now.load(); });
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTestOnInterface,
                                             juce::var("127.0.0.1")));
    // The first probe left at 50000 with the command itself, so its reply is heard at 50007.
    now += 7;
    udpReply(); // 7 ms: the 10 ms bucket
    tick();     // the next probe
    // The second probe left at 50007, and this puts its reply at 52507. The clock must move before
    // the reply is sent, or the time would be measured too short.
    now += 2500;
    udpReply(); // 2500 ms: the last bucket
    tick();     // the third probe, never answered
    // Four ticks of waiting: the third probe is still out, neither answered nor lost, and no other
    // is sent meanwhile.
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
    // The 2500 ms reply and the lost probe share the last bucket. With the 7 ms reply that makes
    // three; the fourth probe is in no bucket while it is out.
    expected[12] = 2;
    EXPECT_EQ(buckets, expected);
    // The proxy's counter rises when it sends, but the datagram reaches the device a little later,
    // hence the wait.
    EXPECT_TRUE(eventually([&] { return probes() == 4; }));

    // Stopped: ready again, and the tick sends nothing more.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ClearUDPTest));
    EXPECT_EQ(udpStatus(proxy), OrvaneNetworkTest_Ready);
    // Twice the five ticks after which a running loop test would give up the fourth probe and send
    // a fifth.
    tick(10);
    proxy->XgetUDPLoopTestStatistic(sent, lost);
    EXPECT_EQ(sent, 4);
}

// The proxy reports sent and lost, the physical device sent and received. A probe that is still
// out belongs to neither lost nor received, and the case follows the numbers through that state.
TEST_F(PellanorDeviceProxyNetLongOnline, ThePhysicalDeviceCountsTheLoopTestsAnsweredProbesAsReceived)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    auto physical = makeMessageLocked<XPellanorPhysicalDevice>(proxy);
    const auto counts = [&] {
        // Starts at -1, which no counter reaches, so a value that was not written shows up.
        int sent = -1;
        int received = -1;
        physical->XgetUDPLoopTestStatistic(sent, received);
        return std::make_pair(sent, received);
    };

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTestOnInterface,
                                             juce::var("127.0.0.1")));
    EXPECT_EQ(counts(), std::make_pair(1, 0)) << "the first probe is out";
    udpReply();
    EXPECT_EQ(counts(), std::make_pair(1, 1));
    tick(); // the second probe, never answered
    // While it is out, and on the four ticks it waits, it is sent but not received.
    for (int waited = 0; waited < 5; ++waited)
    {
        // Checked before each tick, so the last pass looks at the state after four ticks and then
        // makes the fifth.
        EXPECT_EQ(counts(), std::make_pair(2, 1)) << waited;
        tick();
    }
    // Counted lost on the fifth tick, and the third probe left on it.
    EXPECT_EQ(counts(), std::make_pair(3, 1));
    udpReply();
    // With the third probe answered, three sent less one lost gives two.
    EXPECT_EQ(counts(), std::make_pair(3, 2));

    // Without a proxy of the family the counters are left as they were.
    XPellanorPhysicalDevice unproxied(nullptr);
    // Values the counters would not have by chance, so that even a write of zeros would be
    // noticed.
    int sent = 7;
    int received = 8;
    unproxied.XgetUDPLoopTestStatistic(sent, received);
    EXPECT_EQ(std::make_pair(sent, received), std::make_pair(7, 8));
}

TEST_F(PellanorDeviceProxyNet, NetworkSetUpSendsTheDeviceInterfaceThenBothDanteInterfaces)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    XOrvaneNetworkConfig::Ptr config = new XOrvaneNetworkConfig();
    // Fills four consecutive values, so 10 becomes 10.11.12.13. Each field starts at its own ten,
    // and one that lands in the wrong place shows in the text compared below.
    const auto fill = [](unsigned char* bytes, unsigned char first) {
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(first + i);
    };
    fill(config->ipAddress, 10);
    fill(config->gateway, 20);
    fill(config->subnetMask, 30);
    // The three flags go false, true, false, so the middle interface's flag cannot be mistaken for
    // a neighbour's.
    config->dhcpEnabled = false;
    fill(config->interfaceIPAddress[0], 40);
    fill(config->interfaceGateway[0], 50);
    fill(config->interfaceSubnetMask[0], 60);
    config->interfaceDHCPEnabled[0] = true;
    fill(config->interfaceIPAddress[1], 70);
    fill(config->interfaceGateway[1], 80);
    fill(config->interfaceSubnetMask[1], 90);
    config->interfaceDHCPEnabled[1] = false;
    sim->clearRecords();

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetEthernetConfig,
                                             juce::var(config.get())));
    const auto requests = sim->requests();
    // All three interfaces travel in a single request. The assertion also protects the indexing
    // that follows.
    ASSERT_EQ(requests.size(), 1u);
    auto bytes = requests[0].bytes;
    XPellanorCPUEthernetInfoMessage frame;
    uint16_t offset = 0;
    ASSERT_TRUE(frame.XinitializeMessage(offset, bytes.data(), static_cast<uint32_t>(bytes.size())));
    // 9 is neither on nor off, so a flag that the read did not fill in would be seen.
    uint8_t ip[4], gateway[4], mask[4], dhcp = 9;
    // Captures the arrays by reference and gives whatever the latest read left in them, so each
    // read must be checked before the next one.
    const auto text = [&] {
        std::string out;
        for (const uint8_t* field : { ip, gateway, mask })
            for (int i = 0; i < 4; ++i)
                out += std::to_string(field[i]) + ".";
        return out + std::to_string(dhcp);
    };
    frame.XreadDeviceIpSetup(ip, gateway, mask, &dhcp);
    EXPECT_EQ(text(), "10.11.12.13.20.21.22.23.30.31.32.33.0");
    frame.XreadDante1IpSetup(ip, gateway, mask, &dhcp);
    EXPECT_EQ(text(), "40.41.42.43.50.51.52.53.60.61.62.63.1");
    frame.XreadDante2IpSetup(ip, gateway, mask, &dhcp);
    EXPECT_EQ(text(), "70.71.72.73.80.81.82.83.90.91.92.93.0");

    // Any other value sends nothing.
    EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetEthernetConfig,
                                              juce::var("10.11.12.13")));
    // Still the one request of the valid configuration: the refused value reached no device.
    EXPECT_EQ(sim->requestCount(), 1u);
}

TEST_F(PellanorDeviceProxyNet, TcpTestPassesOnTheDevicesReplyAndFailsOnAnError)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->XgetDeviceTCPTestStatus(), OrvaneNetworkTest_Ready);
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_TCPTest));
    EXPECT_EQ(proxy->XgetDeviceTCPTestStatus(), OrvaneNetworkTest_Passed);
    EXPECT_THAT(sim->commands(), Contains(uint16_t { PellanorCPU_TCPTest }));

    // The earlier pass must not linger: with the device refusing, the status has to change from
    // passed to failed.
    sim->resultCode = 5;
    capturedLog([&] { EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_TCPTest)); });
    EXPECT_EQ(proxy->XgetDeviceTCPTestStatus(), OrvaneNetworkTest_Failed);
    EXPECT_EQ(proxy->XgetDeviceTCPTestStatusMessage(), static_cast<XLiteralID>(58));
}

TEST_F(PellanorDeviceProxyNet, ClockSynchronisationMarksADeviceClockOutsideHalfAMinute)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    // Atomic, because the responder reads it on the device's thread while the test changes it.
    std::atomic<int> offsetSeconds { 0 };
    sim->setResponder([&](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
        // Setting the clock is left to the device's default answer and changes nothing here, so
        // the offset is still there when the clock is read back.
        if (request.command != PellanorCPU_ReadRTC)
            return std::nullopt;
        XPellanorCPURTCMessage reply;
        uint16_t offset = 0;
        reply.XinitializeMessage(offset, nullptr, 0);
        // Echoes the preset and sequence of the request, so that the reply belongs to it.
        reply.XloadCommand(PellanorCPU_ReadRTC, request.preset, request.sequence);
        // Worked out at the moment of the request, so the offset holds however long the case has
        // been running.
        reply.XloadRTCString((juce::Time::getCurrentTime() + juce::RelativeTime::seconds(offsetSeconds.load()))
                                 .formatted("%Y-%m-%d %H:%M:%S"));
        return sim->finish(reply, request.source, 0);
    });

    struct Case
    {
        int offset;
        std::uint32_t bits; // clock error 0x2, ahead 0x10
    };
    // An hour ahead gives both bits, 0x10 + 0x2 = 0x12. The exact clock in the middle has to clear
    // them, so the 0x2 of the last case is newly set and not left over.
    for (const Case c : { Case { 3600, 0x12 }, Case { 0, 0 }, Case { -3600, 0x2 } })
    {
        offsetSeconds = c.offset;
        sim->clearRecords();
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SyncRealTimeClock));
        // The mask leaves the other status bits out of the comparison.
        EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & 0x12u, c.bits) << c.offset;
        EXPECT_EQ(sim->commands(), (std::vector<uint16_t> { PellanorCPU_SetRTC, PellanorCPU_ReadRTC })) << c.offset;
    }

    // A device that does not answer the read leaves the bits as they were.
    offsetSeconds = 3600;
    // The last case left only 0x2. This round brings back 0x12, so the check after the failed
    // command can tell that both bits were kept.
    proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SyncRealTimeClock);
    sim->resultCode = 5;
    capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SyncRealTimeClock));
    });
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & 0x12u, 0x12u);
}

// The record takes its values from the device's reply and not from the command, so the reply also
// brings a DNS address that the command never mentioned.
TEST_F(PellanorDeviceProxyNet, TimeZoneIsSetThenReadBackIntoTheRecordWithOneSettingsAction)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    const uint8_t dns[4] = { 9, 9, 9, 9 };
    sim->setResponder([&](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
        if (request.command != PellanorCPU_HalvatInfoRequest)
            return std::nullopt;
        XPellanorCPUDeviceHalvatInfoMessage reply;
        uint16_t offset = 0;
        reply.XinitializeMessage(offset, nullptr, 0);
        reply.XloadCommand(PellanorCPU_HalvatInfoRequest, request.preset, request.sequence);
        reply.XloadDNSIp(dns);
        reply.XloadTimeZone(true, "Europe/Oslo");
        return sim->finish(reply, request.source, 0);
    });
    // Added before the first round, since the one expected action comes from it.
    proxy->addActionListener(&actions);

    // The second round reads back what the record already holds, so it sends the same two requests
    // but no further action.
    for (int round = 0; round < 2; ++round)
    {
        sim->clearRecords();
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetTimeZone, juce::var(true),
                                                 juce::var("Europe/Oslo")));
        EXPECT_EQ(sim->commands(), (std::vector<uint16_t> { PellanorCPU_SetTimeZone, PellanorCPU_HalvatInfoRequest }));
    }
    EXPECT_EQ(proxy->XgetDeviceTimeZone(), "Europe/Oslo");
    EXPECT_TRUE(proxy->XgetDeviceNTPEnabled());
    const auto storedDNS = proxy->XgetDeviceDNSIP();
    // Has to stop the case when there is no address, as the next line dereferences it.
    ASSERT_TRUE(storedDNS.has_value());
    EXPECT_EQ(std::vector<uint8_t>(storedDNS->begin(), storedDNS->end()), std::vector<uint8_t>(dns, dns + 4));
    // A marker again: the "k" messages are counted only up to it.
    proxy->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    EXPECT_EQ(occurrences(actions.untilMarker("P"), "k"), 1u) << "only the read that changed the record tells";
}

TEST_F(PellanorDeviceProxyNet, FirmwareLoadFailingHalfWayLeavesNeitherLoadingFlagNorProgressBehind)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(proxy, nullptr);
    // The load takes requests 0 to 5 (begin, four segments, end); the read's begin fails.
    sim->failRequestIndex = 6;
    // Drops the requests made while the proxy came online; the numbers 0 to 6 above count from
    // here.
    sim->clearRecords();
    // Starts as true, so only a command that really returned false passes.
    bool result = true;
    const auto lines = capturedLog([&] {
        result = proxy->XprocessRemoteCommand(
            XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware,
            juce::var(new XTestFirmware(OrvaneFirmwareType_PellanorImage, std::vector<uint8_t>(2000, 0x12))));
    });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, Contains(errorLine("XPellanorDeviceProxy::xloadDeviceFirmware: error loading device firmware!")));
    // The failure therefore lies in the verifying read, after all 2000 bytes had arrived.
    EXPECT_EQ(sim->loaded(PellanorCPU_FirmwareLoadData).size(), 2000u) << "the load itself went through";
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    // The action flag, the progress value and its name are kept in the ID record and the loading
    // flag is asked of the proxy, so the failing path has to reset both places.
    EXPECT_FALSE(proxy->XgetDeviceIDObj()->XisDeviceActionInProgress());
    EXPECT_EQ(proxy->XgetDeviceIDObj()->XgetDeviceCurrentProgress(), 0.0);
    EXPECT_TRUE(proxy->XgetDeviceIDObj()->XgetDeviceCurrentProgressName().isEmpty());
}

TEST_F(PellanorDeviceProxyNet, AnOwnFamilyProxySendsTheUDPTestAnswerForItsDevice)
{
    // An own-family device at the simulated device's address.
    auto* record = new XDravikDeviceID();
    sim->describe(*record);
    XDravikDeviceProxy proxy(record);
    proxy.XobjectInitialize();
    // Whatever the set-up sent is dropped, so a matching datagram can only come from the call
    // below.
    sim->clearRecords();

    EXPECT_TRUE(proxy.xsendUDPTestResponse());
    EXPECT_TRUE(eventually([&] {
        // Command and destination must both match: the answer has to bear the simulated device's
        // own address. The wait is needed because a datagram may arrive after the call has
        // returned.
        for (const auto& frame : sim->datagrams())
            if (frame.command == PellanorCPU_UDPTestReply && frame.destination == sim->mac)
                return true;
        return false;
    }));
}

namespace
{
/** A plain proxy of the family for the simulated device, as the object factory builds one:
    the commands of the family base, none of a subclass. */
class PellanorDeviceProxyCommands : public PellanorDeviceProxyNet
{
protected:
    // The base comes first because the record is filled in from its simulated device. This proxy
    // is built directly rather than found by the manager, and the records are cleared last so that
    // a case starts with no requests.
    void SetUp() override
    {
        PellanorDeviceProxyNet::SetUp();
        auto* record = new XPellanorDeviceID();
        sim->describe(*record);
        proxy = std::make_unique<XPellanorDeviceProxy>(record);
        proxy->XobjectInitialize();
        sim->clearRecords();
    }
    void TearDown() override
    {
        // The proxy goes before the base fixture takes down the device it talks to.
        proxy.reset();
        PellanorDeviceProxyNet::TearDown();
    }

public:
    /** The one request the device received, as a frame of the message class. */
    template <class Message>
    void onlyRequest(uint16_t command, const std::function<void(Message&)>& check)
    {
        // Expects the records to have been cleared just before the command. If an assertion fails,
        // only this helper returns: the check is skipped and the case goes on.
        const auto requests = sim->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].command, command);
        auto bytes = requests[0].bytes;
        Message frame;
        uint16_t offset = 0;
        ASSERT_TRUE(frame.XinitializeMessage(offset, bytes.data(), static_cast<uint32_t>(bytes.size())));
        check(frame);
    }

    // Public like onlyRequest(), because the case table reaches both through a reference to this
    // class, which C++ does not allow a derived test class to do with protected members.
    std::unique_ptr<XPellanorDeviceProxy> proxy;
};
} // namespace

TEST_F(PellanorDeviceProxyCommands, EachCommandSendsItsRequestWithItsValue)
{
    // The flash and mute commands send one action request with the action on (1) or off (0).
    const auto action = [](auto request, uint8_t expected) {
        // Captures by value: the returned check runs from the table, long after the arguments of
        // this call are gone.
        return [request, expected](PellanorDeviceProxyCommands& t) {
            t.onlyRequest<XPellanorCPUActionMessage>(request, [expected](auto& frame) {
                // Neither on nor off, so an action that the read did not fill in fails the
                // comparison.
                uint8_t sent = 9;
                frame.XreadAction(sent);
                EXPECT_EQ(int(sent), int(expected));
            });
        };
    };
    const struct
    {
        const char* what;
        XProxyCommandType command;
        juce::var value;
        std::function<void(PellanorDeviceProxyCommands&)> check;
    } cases[] = {
        { "name", XProxyCommand_SetDeviceName, "Hall A",
          [](PellanorDeviceProxyCommands& t) {
              t.onlyRequest<XPellanorCPUDeviceNameMessage>(PellanorCPU_SetDeviceName, [](auto& frame) {
                  juce::String name;
                  frame.XreadDeviceName(name);
                  EXPECT_EQ(name, "Hall A");
              });
          } },
        { "flash on", XProxyCommand_IdentifyDevice, true, action(PellanorCPU_FrontPanelFlash, 1) },
        { "flash off", XProxyCommand_IdentifyDevice, false, action(PellanorCPU_FrontPanelFlash, 0) },
        { "mute", XProxyCommand_MuteDevice, true, action(PellanorCPU_Mute, 1) },
        { "unmute", XProxyCommand_MuteDevice, false, action(PellanorCPU_Mute, 0) },
        { "password", XProxyCommand_SetDevicePassword, "pw123456",
          [](PellanorDeviceProxyCommands& t) {
              t.onlyRequest<XPellanorCPUPasswordMessage>(PellanorCPU_SetPassword, [](auto& frame) {
                  juce::String password;
                  frame.XreadDevicePassword(password);
                  EXPECT_EQ(password, "pw123456");
              });
          } },
        // 192.168.1.20, an address above the largest int: most significant byte first.
        { "DNS server", XProxyCommand_SetDNSServer, static_cast<juce::int64>(0xC0A80114),
          [](PellanorDeviceProxyCommands& t) {
              t.onlyRequest<XPellanorCPUDeviceDNSSetupMessage>(PellanorCPU_SetDNS, [](auto& frame) {
                  uint8_t dns[4] = {};
                  frame.XreadDNSIp(dns);
                  // 0xC0A80114 split into bytes: 0xC0 is 192, 0xA8 is 168, then 0x01 and 0x14,
                  // which is 20.
                  EXPECT_EQ(std::vector<uint8_t>(dns, dns + 4), (std::vector<uint8_t> { 192, 168, 1, 20 }));
              });
              const auto kept = t.proxy->XgetDeviceDNSIP();
              ASSERT_TRUE(kept.has_value());
              EXPECT_EQ(std::vector<uint8_t>(kept->begin(), kept->end()), (std::vector<uint8_t> { 0, 0, 0, 0 }))
                  << "the record waits for the device's own word";
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each check demands exactly one request, so those of the previous row have to go first.
        sim->clearRecords();
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, c.command, c.value));
        c.check(*this);
    }

    // A refusal of the device is the command's result.
    sim->resultCode = 5;
    sim->clearRecords();
    capturedLog([&] { EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_MuteDevice, juce::var(true))); });
    // The request did reach the device; the false result comes from its answer and not from a
    // command that was never sent.
    EXPECT_EQ(sim->commands(), std::vector<uint16_t> { PellanorCPU_Mute });
}

TEST_F(PellanorDeviceProxyCommands, AResetGoesOverTCPAndAsADatagram)
{
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ResetDevice));
    // The request can be checked at once because the synchronous command has had its answer. The
    // datagram has none, so the next step waits for it.
    EXPECT_EQ(sim->commands(), std::vector<uint16_t> { PellanorCPU_RemoteReset });
    EXPECT_TRUE(sim->waitForDatagram([](const PellanorFrame& frame) { return frame.command == PellanorCPU_RemoteReset; },
                                     scaled(C_WaitLimit)));
}

TEST_F(PellanorDeviceProxyCommands, ClearingTheUserDataLeavesReadyStatusThreeWhetherTheDeviceDidItOrNot)
{
    for (const bool refused : { false, true })
    {
        SCOPED_TRACE(refused ? "refused" : "done");
        // Set again in each round, so that the status found afterwards was put there by this
        // command.
        proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
        // -1 leaves the device to answer as usual, while 5 makes it refuse.
        sim->resultCode = refused ? 5 : -1;
        sim->clearRecords();
        // Starts as the opposite of what the round expects.
        bool result = refused;
        capturedLog([&] { result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ClearAllUserData); });
        EXPECT_EQ(result, ! refused);
        EXPECT_EQ(sim->commands(), std::vector<uint16_t> { PellanorCPU_ClearUserData });
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
    }
}

TEST_F(PellanorDeviceProxyCommands, CommandSixWithAValueMarksTheDeviceReadyAndWithoutOneIsNotTheBasesCommand)
{
    // The case proves nothing if the proxy is ready from the start.
    ASSERT_NE(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    // The value itself is 0: what counts is that one is given.
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline, juce::var(0)));
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    EXPECT_TRUE(sim->requests().empty());

    // Taken back, so that the call without a value would show if it marked the device ready after
    // all.
    proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_NotReady);
    bool result = true;
    const auto lines = capturedLog([&] { result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline); });
    EXPECT_FALSE(result);
    // The 6 at the end of the logged text is the command's number.
    EXPECT_THAT(lines, Contains(errorLine("XBaseProxy->XperformRemoteCommand: unknown command with 0 argument :6")));
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
    // Neither form of the command talks to the device; the first only changes the proxy's own
    // status.
    EXPECT_TRUE(sim->requests().empty());
}
