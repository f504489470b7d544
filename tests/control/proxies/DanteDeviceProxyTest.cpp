// The Dante device proxy: what a new proxy reports, the update handlers with the actions they
// send (and the ones they must not send), their refusals of indexes outside the device, the
// online state derived from the interfaces with the tick registration that follows it, and the
// answers of a proxy without a Dante identity.
#include "ProxyTestSupport.h"

#include "foundation/XLogger.h"
#include "identity/XDravikDeviceID.h"
#include "proxies/XDanteDeviceProxy.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
XDanteDeviceID* danteIdentity(int interfaces, int inputs, int outputs)
{
    auto* record = new XDanteDeviceID();
    record->XsetDeviceID(0x001DC1000001ULL);
    record->XsetDeviceName("Stagebox");
    record->XsetDanteNumOfInterface(interfaces);
    record->XsetDanteNumOfInput(inputs);
    record->XsetDanteNumOfOutput(outputs);
    return record;
}

class DanteProxy : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        proxy = std::make_unique<XDanteDeviceProxy>(danteIdentity(2, 8, 4));
        proxy->XobjectInitialize();
    }
    void TearDown() override
    {
        proxy.reset();
        ProxyTickTest::TearDown();
    }

    /** The actions the proxy broadcast while the step ran, in order. */
    std::vector<std::string> actionsOf(const std::function<void()>& step)
    {
        ActionRecorder recorder;
        proxy->addActionListener(&recorder);
        step();
        proxy->XsendActionMessage(XProxyAction_Firmware); // "j", sent by no Dante handler
        auto sent = recorder.untilMarker("j");
        removeOnMessageThread(*proxy, recorder);
        return sent;
    }

    JuceMessageLoop loop;
    std::unique_ptr<XDanteDeviceProxy> proxy;
};

TEST_F(DanteProxy, ANewProxyHasOfflineInterfacesMutedChannelsAndNoServoState)
{
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(proxy->XgetDanteInterfaceOnline(i));
        EXPECT_EQ(proxy->XgetDanteInterfaceSpeed(i), 0u);
    }
    EXPECT_EQ(proxy->XgetDanteDeviceClockServoState(), 6);
    for (int c = 0; c < XDanteDeviceProxy::C_maxChannels; ++c)
    {
        ASSERT_TRUE(proxy->XgetDanteTransmitChannelMuteStates()[c]) << c;
        ASSERT_FALSE(proxy->XgetDanteTransmitChannelEnableStates()[c]) << c;
        ASSERT_TRUE(proxy->XgetDanteReceiveChannelMuteStates()[c]) << c;
        ASSERT_TRUE(proxy->XgetDanteTransmitChannelNames()[c].isEmpty()) << c;
        ASSERT_TRUE(proxy->XgetDanteReceiveConnectionNames()[c].isEmpty()) << c;
    }
    EXPECT_EQ(proxy->XgetNetworkViewGUIObjectID(), 410007);
    EXPECT_EQ(proxy->XgetDeviceImageName(), "device_dante_png");
}

TEST_F(DanteProxy, TransmitChannelInfoSendsRateThenMuteWithTheChannel)
{
    const auto sent = actionsOf([&] { proxy->XdeviceDanteTransmitChannelInfoChanged(3, 48000, false, false); });

    // Rate (23) and mute (24) changed, the enable state (25) did not.
    EXPECT_THAT(sent, ElementsAre("x@3", "y@3"));
    EXPECT_EQ(proxy->XgetDanteTransmitChannelSamplingRate(3), 48000u);
    EXPECT_FALSE(proxy->XgetDanteTransmitChannelMuteState(3));
    EXPECT_THAT(actionsOf([&] { proxy->XdeviceDanteTransmitChannelInfoChanged(3, 48000, true, false); }),
                ElementsAre("z@3"));
}

TEST_F(DanteProxy, ChannelHandlersSendOnlyWhatChanged)
{
    const auto sent = actionsOf([&] {
        proxy->XdeviceDanteTransmitChannelNameChanged(0, "Mic 1", "Vocal");
        proxy->XdeviceDanteTransmitChannelNameChanged(0, "Mic 1", "Lead");
        proxy->XdeviceDanteReceiveChannelNameChanged(127, "In 128");
        proxy->XdeviceDanteReceiveChannelNameChanged(127, "In 128");
        proxy->XdeviceDanteReceiveChannelConnectionChanged(2, "Mic 1@Stagebox");
        proxy->XdeviceDanteReceiveChannelInfoChanged(2, 96000, false);
    });
    EXPECT_THAT(sent, ElementsAre("v@0", "w@0", "w@0", "A@127", "D@2", "B@2", "C@2"));
    EXPECT_EQ(proxy->XgetDanteReceiveConnectionName(2), "Mic 1@Stagebox");
    EXPECT_EQ(proxy->XgetDanteTransmitChannelLabel(0), "Lead");
}

TEST_F(DanteProxy, AChannelIndexOutsideTheTableIsLoggedAndChangesNothing)
{
    for (const int index : { 128, -1 })
    {
        std::vector<std::string> sent;
        const auto lines = capturedLog([&] {
            sent = actionsOf([&] {
                proxy->XdeviceDanteTransmitChannelInfoChanged(index, 48000, true, false);
                proxy->XdeviceDanteReceiveChannelNameChanged(index, "x");
            });
        });
        EXPECT_THAT(sent, IsEmpty()) << index;
        EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxy->XdeviceDanteTransmitChannelInfoChanged: Invalid Out Channel "
                                                 + std::to_string(index)),
                                       errorLine("XDanteDeviceProxy->XdeviceDanteReceiveChannelNameChanged: Invalid Out Channel "
                                                 + std::to_string(index))));
    }
}

TEST_F(DanteProxy, ChannelGettersStopAtTheDevicesChannelCount)
{
    proxy->XdeviceDanteTransmitChannelNameChanged(5, "Beyond", "");
    std::string name = "unset";
    const auto lines = capturedLog([&] { name = proxy->XgetDanteTransmitChannelName(5).toStdString(); });
    EXPECT_EQ(name, "");
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxy->XgetDanteTransmitChannelName: Invalid Output Channel Number 5")));
    // The whole array holds what the handler stored; channel 3 of 4 outputs is readable.
    EXPECT_EQ(proxy->XgetDanteTransmitChannelNames()[5], "Beyond");
    proxy->XdeviceDanteTransmitChannelNameChanged(3, "Last", "");
    EXPECT_EQ(proxy->XgetDanteTransmitChannelName(3), "Last");

    const auto more = capturedLog([&] { EXPECT_FALSE(proxy->XgetDanteReceiveChannelMuteState(8)); });
    EXPECT_THAT(more, ElementsAre(errorLine("XDanteDeviceProxy->XgetDanteReceiveChannelMuteState: Invalid Input Channel Number 8")));
}

TEST_F(DanteProxy, AnIdentityUpdateSendsOneActionWhenAnythingChanged)
{
    const auto same = actionsOf([&] { proxy->XdeviceIdentityUpdate("Stagebox", "", 0, "", 0, ""); });
    EXPECT_THAT(same, IsEmpty());

    const auto changed = actionsOf([&] { proxy->XdeviceIdentityUpdate("Stagebox", "", 0, "DIO", 0, ""); });
    EXPECT_THAT(changed, ElementsAre("p"));
    EXPECT_EQ(proxy->XgetDanteDeviceProductType(), "DIO");

    const auto all = actionsOf([&] { proxy->XdeviceIdentityUpdate("Booth", "Maker", 77, "DIO", 12, "2.1"); });
    EXPECT_THAT(all, ElementsAre("p"));
    EXPECT_EQ(proxy->XgetDeviceName(), "Booth");
    EXPECT_EQ(proxy->XgetDanteDeviceManufacturerID(), 77u);
    EXPECT_EQ(proxy->XgetDanteDeviceModelID(), 12u);
    EXPECT_EQ(proxy->XgetDanteDeviceVendor(), "Maker");
}

TEST_F(DanteProxy, InterfaceAddressesAreStoredWithTheLeastSignificantByteFirst)
{
    const unsigned char mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x01 };
    const std::uint32_t ip = 192u | (168u << 8) | (0u << 16) | (10u << 24);
    const auto sent = actionsOf([&] { proxy->XdeviceInterfaceUpdate(2, 1, mac, ip); });

    EXPECT_THAT(sent, ElementsAre("r", "t"));
    const auto stored = proxy->XgetDanteDeviceIp(1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_THAT(std::vector<int>(stored->begin(), stored->end()), ElementsAre(192, 168, 0, 10));
    const auto storedMac = proxy->XgetDanteDeviceMac(1);
    ASSERT_TRUE(storedMac.has_value());
    EXPECT_EQ(std::memcmp(storedMac->data(), mac, 6), 0);
    EXPECT_THAT(actionsOf([&] { proxy->XdeviceInterfaceUpdate(2, 1, mac, ip); }), IsEmpty());
}

TEST_F(DanteProxy, AnInterfaceCountAboveTwoIsCutAndAnIndexAboveOneAborts)
{
    const unsigned char mac[6] = { 1, 2, 3, 4, 5, 6 };
    std::vector<std::string> sent;
    auto lines = capturedLog([&] { sent = actionsOf([&] { proxy->XdeviceInterfaceUpdate(3, 0, mac, 1); }); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxy->XdeviceInterfaceUpdateHandler: max interface too large : 3")));
    EXPECT_EQ(proxy->XgetDanteNumOfInterface(), 2);
    EXPECT_THAT(sent, ElementsAre("r", "t"));

    // The count is stored before the index is checked, and still nothing is announced.
    lines = capturedLog([&] { sent = actionsOf([&] { proxy->XdeviceInterfaceUpdate(1, 2, mac, 1); }); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxy->XdeviceInterfaceUpdateHandler: trying to set interface number : 2. Aborted!")));
    EXPECT_EQ(proxy->XgetDanteNumOfInterface(), 1);
    EXPECT_THAT(sent, IsEmpty());
}

TEST_F(DanteProxy, TheDeviceIsOnlineWhileOneOfItsInterfacesIsAndJoinsTheTickMeanwhile)
{
    auto sent = actionsOf([&] { proxy->XdeviceInterfaceOnlineStatusUpdate(0, true, 1000); });
    EXPECT_THAT(sent, ElementsAre("s", "q", "b"));
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    EXPECT_EQ(timer->XgetNumberOfListeners(), 1);

    sent = actionsOf([&] {
        proxy->XdeviceInterfaceOnlineStatusUpdate(1, true, 1000);
        proxy->XdeviceInterfaceOnlineStatusUpdate(0, false, 0);
    });
    EXPECT_THAT(sent, ElementsAre("s", "s")) << "interface 1 keeps the device online";
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());

    sent = actionsOf([&] { proxy->XdeviceInterfaceOnlineStatusUpdate(1, false, 0); });
    EXPECT_THAT(sent, ElementsAre("s", "q", "b"));
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(timer->XgetNumberOfListeners(), 0);
}

TEST_F(DanteProxy, AnInterfaceTheDeviceDoesNotHaveIsRefused)
{
    proxy.reset(new XDanteDeviceProxy(danteIdentity(1, 2, 2)));
    proxy->XobjectInitialize();
    std::vector<std::string> sent;
    const auto lines = capturedLog([&] {
        sent = actionsOf([&] {
            proxy->XdeviceInterfaceOnlineStatusUpdate(1, true, 100);
            proxy->XdeviceIfstatUpdate(1, 1, 1, 1);
            proxy->XdeviceClockingStateUpdate(-1, OrvaneDanteClockState(3));
            proxy->XdeviceInterfaceDetailUpdate(2, 1, 1, 1, true);
        });
    });
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxy->XdeviceInterfaceOnlineStatusUpdateHandler: trying to set non-exists interface number : 1. Aborted!"),
                                   errorLine("XDanteDeviceProxy->XdeviceIfstatUpdate: trying to set non-exists interface number : 1. Aborted!"),
                                   errorLine("XDanteDeviceProxy->XdeviceClockingStateUpdate: trying to set non-exists interface number : -1. Aborted!"),
                                   errorLine("XDanteDeviceProxy->XdeviceInterfaceDetailUpdate: trying to set non-exists interface number : 2. Aborted!")));
}

TEST_F(DanteProxy, InterfaceStatisticsSplitEachWordIntoUtilisationAndErrors)
{
    const std::uint64_t tx = (42ULL << 32) | 3ULL;
    const std::uint64_t rx = (7ULL << 32) | 0xFFFFFFFFULL;
    EXPECT_THAT(actionsOf([&] { proxy->XdeviceIfstatUpdate(1, tx, rx, 0x11); }), ElementsAre("N@1"));
    EXPECT_EQ(proxy->XgetDanteIfstatTxUtilitization(1), 42u);
    EXPECT_EQ(proxy->XgetDanteIfstatTxErrorCount(1), 3u);
    EXPECT_EQ(proxy->XgetDanteIfstatRxUtilitization(1), 7u);
    EXPECT_EQ(proxy->XgetDanteIfstatRxErrorCount(1), 0xFFFFFFFFu);
    EXPECT_EQ(proxy->XgetDanteIfstatFlags(1), 0x11);
    EXPECT_THAT(actionsOf([&] { proxy->XdeviceIfstatUpdate(1, tx, rx, 0x11); }), IsEmpty());
}

TEST_F(DanteProxy, DetailsClockingLatencyAndRatesSendTheirActions)
{
    XDanteDeviceID::NumberList rates;
    rates.add(48000);
    rates.add(96000);
    const auto sent = actionsOf([&] {
        proxy->XdeviceInterfaceDetailUpdate(0, 0x00FFFFFF, 0x0100A8C0, 0x0100A8C0, true);
        proxy->XdeviceVersionUpdate("DIO-8", "4.1", "4.2", 9);
        proxy->XdeviceSamplingRateUpdate(48000, rates);
        proxy->XdeviceSamplingRateUpdate(48000, {}); // the list is stored, nothing is sent
        proxy->XdeviceEncodingUpdate(24, rates);
        proxy->XdeviceClockingDetailUpdate(OrvaneDanteClockServoState(2), true, -5, 40, 3);
        proxy->XdeviceClockingStateUpdate(1, OrvaneDanteClockState(4));
        proxy->XdeviceUnicastLatencyUpdate(1000, 16, 250);
        proxy->XdeviceUnicastLatencyUpdate(1000, 16, 250);
    });
    EXPECT_THAT(sent, ElementsAre("t", "t", "t", "t", "M", "M", "L"));
    const auto mask = proxy->XgetDanteDeviceSubnetMask(0);
    ASSERT_TRUE(mask.has_value());
    EXPECT_THAT(std::vector<int>(mask->begin(), mask->end()), ElementsAre(255, 255, 255, 0));
    EXPECT_TRUE(proxy->XgetDanteDeviceDHCP(0));
    EXPECT_TRUE(proxy->XgetDanteDeviceAvailableSRate().isEmpty());
    EXPECT_EQ(proxy->XgetDanteDeviceAvailabeEnc().size(), 2);
    EXPECT_EQ(proxy->XgetDanteDeviceClockDrift(), -5);
    EXPECT_TRUE(proxy->XgetDanteDeviceClockPreferredMaster());
    EXPECT_EQ(proxy->XgetDanteDeviceClockState(1), 4);
    EXPECT_EQ(proxy->XgetDanteDeviceLatencyMin(), 250u);
}

TEST_F(DanteProxy, TheOnlineReportRenamesThenGoesOnlineAndReady)
{
    const auto sent = actionsOf([&] {
        proxy->XdeviceOnlineStatusUpdate("Booth", true);
        proxy->XdeviceOnlineStatusUpdate("Booth", true);
    });
    EXPECT_THAT(sent, ElementsAre("d", "q", "b"));
    EXPECT_EQ(proxy->XgetDeviceName(), "Booth");
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
}

TEST_F(DanteProxy, TicksNeverTakeItOfflineAndQueryStatisticsOnlyWhenAskedTo)
{
    proxy->XdeviceOnlineStatusUpdate("Stagebox", true);
    tick(10);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus()) << "presence comes from the Dante reports, not from a countdown";
    EXPECT_EQ(proxy->XgetIfstatQueryCount(), 0);

    proxy->XenableIfstatPeriodicQuery(true);
    tick(3);
    EXPECT_EQ(proxy->XgetIfstatQueryCount(), 3);

    proxy->XdeviceOnlineStatusUpdate("Stagebox", false);
    tick(2);
    EXPECT_EQ(proxy->XgetIfstatQueryCount(), 3);
}

TEST_F(DanteProxy, NetworkAudioPointsAreTheDevicesChannelCounts)
{
    EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(2), OrvaneIOBehavior_Input), 8);
    EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(2), OrvaneIOBehavior_Output), 4);
    EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(2), OrvaneIOBehavior_InputOutput), 0);
    EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(0), OrvaneIOBehavior_Output), 0);

    EXPECT_THAT(actionsOf([&] { proxy->XdeviceNumberOfDanteIOUpdate(16, 4); }), ElementsAre("u"));
    EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(2), OrvaneIOBehavior_Input), 16);
}

TEST_F(DanteProxy, ChannelCountsBeyondTheMirroredChannelsAreCutToThem)
{
    // Whoever walks the mirrored channels by these counts must not be told of more channels
    // than the proxy keeps (a garbled report would otherwise send it past them). A count
    // below 0 walks nothing and is kept as the device gave it, without a line.
    struct Case
    {
        int inputs, outputs;
        int storedInputs, storedOutputs;
        std::vector<LoggedLine> lines;
    };
    const LoggedLine tooManyInputs = errorLine("XDanteDeviceProxy->XdeviceNumberOfDanteIOUpdate: invalid number of inputs : 100000");
    const LoggedLine tooManyOutputs = errorLine("XDanteDeviceProxy->XdeviceNumberOfDanteIOUpdate: invalid number of outputs : 129");
    const Case cases[] = {
        { 100000, -3, 128, -3, { tooManyInputs } },
        { 128, 129, 128, 128, { tooManyOutputs } },
        { -1, 128, -1, 128, {} },
    };
    for (const auto& c : cases)
    {
        const auto lines = capturedLog([&] { proxy->XdeviceNumberOfDanteIOUpdate(c.inputs, c.outputs); });
        EXPECT_EQ(proxy->XgetDanteNumOfInput(), c.storedInputs) << c.inputs;
        EXPECT_EQ(proxy->XgetDanteNumOfOutput(), c.storedOutputs) << c.outputs;
        EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(2), OrvaneIOBehavior_Input), c.storedInputs) << c.inputs;
        EXPECT_EQ(lines, c.lines) << c.inputs << " " << c.outputs;
    }
}

TEST_F(DanteProxy, InterfaceGettersRefuseAnIndexOutsideTheTwoInterfaces)
{
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XgetDanteDeviceIp(2).has_value());
        EXPECT_FALSE(proxy->XgetDanteInterfaceOnline(-1));
        proxy->XsetDanteInterfaceOnline(2, true);
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxy->XgetDanteDeviceIp: Invalid interface Number 2"),
                                   errorLine("XDanteDeviceProxy->XgetDanteInterfaceOnline: Invalid interface Number -1"),
                                   errorLine("XDanteDeviceID->XsetDanteInterfaceOnline: Invalid interface Number 2")));
}

TEST_F(DanteProxy, WithoutADanteIdentityHandlersDoNothingAndGettersAnswerDefaults)
{
    auto* other = new XDravikDeviceID();
    other->XsetDeviceName("Rack");
    proxy.reset(new XDanteDeviceProxy(other));
    proxy->XobjectInitialize();

    std::vector<std::string> sent;
    const auto lines = capturedLog([&] {
        sent = actionsOf([&] {
            proxy->XdeviceOnlineStatusUpdate("Other", true);
            proxy->XdeviceIdentityUpdate("Other", "Maker", 1, "DIO", 2, "1");
            proxy->XdeviceInterfaceOnlineStatusUpdate(0, true, 100);
            proxy->XdeviceNumberOfDanteIOUpdate(4, 4);
            proxy->XsetNumOfDanteInput(4);
        });
    });
    EXPECT_THAT(sent, IsEmpty());
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(proxy->XgetDeviceName(), "Rack");
    EXPECT_FALSE(proxy->XgetDeviceMacAddress().has_value());
    EXPECT_FALSE(proxy->XgetDanteDeviceIp(0).has_value());
    EXPECT_TRUE(proxy->XgetDanteDeviceAvailableSRate().isEmpty());
    EXPECT_EQ(proxy->XgetNumIOPoints(OrvaneIOType(2), OrvaneIOBehavior_Input), 0);
    // Channels do not need the identity.
    EXPECT_THAT(actionsOf([&] { proxy->XdeviceDanteReceiveChannelNameChanged(1, "In 2"); }), ElementsAre("A@1"));
}

TEST_F(DanteProxy, TheFactoryBuildsItForObject300006)
{
    std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(300006, nullptr, danteIdentity(1, 0, 0)));
    auto* built = dynamic_cast<XDanteDeviceProxy*>(object.get());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->XgetDeviceName(), "Stagebox");
}
} // namespace
