// Own-family parameter proxies of a Pellanor device (DSP type 0) against the simulated device
// on loopback: paced writes and reads through the Pellanor service, and a device whose DSP
// broadcasts are wanted while it has parameter proxies.
#include "PellanorProxyNetTestSupport.h"

#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxyManager.h"

using namespace dravik::test;

namespace
{
class PellanorParameterProxy : public PellanorProxyNetTest
{
protected:
    void SetUp() override
    {
        PellanorProxyNetTest::SetUp();
        parameters = XDSPProxyManager::XgetInstance();
        parameters->XstartService();
    }
    void TearDown() override
    {
        parameters->XstopService();
        XDSPProxyManager::XclearInstance();
        PellanorProxyNetTest::TearDown();
    }

    XDSPOrvaneParameterID keyOf(unsigned short permID)
    {
        XDSPOrvaneParameterID key;
        key.XsetDSPDeviceType(OrvaneDSPType_Pellanor);
        key.XsetModuleDefinitionName("GAIN");
        key.XsetDevicePhysicalID(deviceID());
        key.XsetModulePermID(permID);
        key.XsetDSPModType(0);
        key.XsetDSPChannelID(1);
        key.XsetDSPAuxID(0);
        key.XsetDSPParamID(2);
        key.XregenerateProxyKey();
        return key;
    }

    static bool settled(XDSPProxy* proxy)
    {
        return proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    }

    XDSPProxyManager* parameters = nullptr;
};

TEST_F(PellanorParameterProxy, AWriteReachesTheDeviceAndAReadBringsItsValue)
{
    ASSERT_NE(onlineProxy(), nullptr);
    auto key = keyOf(7);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &key);
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    EXPECT_TRUE(service->XisInterestedDSPBroadcastDeviceID(deviceID()));

    juce::var value(33);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(settled(proxy));
    // The device answers a read with what it holds.
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(33));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());

    sim->setDSPValue(7, -40);
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(-40));
    proxy->XremoveReference();
}

TEST_F(PellanorParameterProxy, WithoutTheDevicesProxyNothingIsSentAndTheWriteIsDropped)
{
    auto key = keyOf(8);
    XDSPProxy* proxy = parameters->XgetDSPProxyObject(static_cast<long long>(deviceID()), &key);
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    juce::var value(5);
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(proxy->XupdateNetwork(value, false));
        ASSERT_TRUE(settled(proxy));
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message, "XDSPOrvaneProxy->xDSPWrite: Null device ID object or Null parameter ID.");
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    EXPECT_TRUE(proxy->XgetProxyDSPValue().isVoid());
    for (const auto& request : sim->requests())
        EXPECT_NE(request.payloadType, PellanorPayloadType_DSP);
    proxy->XremoveReference();
}
} // namespace
