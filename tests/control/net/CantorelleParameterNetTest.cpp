// The Cantorelle parameter proxy against an HTTP/1.1 server standing in for the device on
// port 8000 of loopback: its device found through the look-up the family's manager sets, a
// write as a PUT of the value, a read as a GET whose value reaches the proxy, and a device
// that is not known.
#include "BeastHttpServer.h"
#include "ProxyTestSupport.h"

#include "identity/XCantorelleDeviceID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "proxies/XDSPCantorelleProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "service/XCantorelleService.h"

using namespace dravik::test;

namespace
{
constexpr long long C_device = 0x020000000061LL;

/** The family manager's side: one known device at loopback. */
class OneDevice : public XDSPDeviceLookup
{
public:
    OneDevice()
    {
        const unsigned char loopback[4] = { 127, 0, 0, 1 };
        identity.XsetDeviceIP(loopback);
        identity.XsetDeviceID(static_cast<std::uint64_t>(C_device));
    }
    XDeviceID* XgetDeviceIDObj(long long id) override { return id == C_device ? &identity : nullptr; }
    bool XgetDeviceOnlineStatus(long long id, bool& online) override
    {
        if (id != C_device)
            return false;
        online = true;
        return true;
    }
    XCantorelleDeviceID identity;
};

class CantorelleParameter : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        ASSERT_TRUE(server.isListening());
        service = XCantorelleService::XgetInstance();
        ASSERT_TRUE(service->XstartService(&own, false));
        XDSPProxyManager::XsetCantorelleDeviceLookup(&devices);
        manager = XDSPProxyManager::XgetInstance();
    }
    void TearDown() override
    {
        XDSPProxyManager::XclearInstance();
        XDSPProxyManager::XsetCantorelleDeviceLookup(nullptr);
        service->XstopService();
        XCantorelleService::XclearInstance();
        ProxyTickTest::TearDown();
    }

    /** The proxy of control "gain" 2 of module "Gain1", path "/dspcName/0/Gain1/gain/2/1". */
    XDSPCantorelleProxy* proxyOf(long long device)
    {
        XDSPCantorelleParameterID key;
        key.XsetDevicePhysicalID(static_cast<juce::uint64>(device));
        key.XsetAWModuleName("Gain1");
        key.XsetAWHandle("gain");
        key.XsetAWOffset(2);
        key.XregenerateProxyKey();
        auto* proxy = dynamic_cast<XDSPCantorelleProxy*>(manager->XgetDSPProxyObject(device, &key));
        if (proxy != nullptr)
            proxy->XaddReference();
        return proxy;
    }

    static bool settled(XDSPProxy* proxy)
    {
        return proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    }

    JuceMessageLoop loop;
    BeastHttpServer server { 8000 };
    XCantorelleDeviceID own;
    OneDevice devices;
    XCantorelleService* service = nullptr;
    XDSPProxyManager* manager = nullptr;
};

TEST_F(CantorelleParameter, AWriteIsAPutOfTheValueAndAReadBringsTheDevicesValue)
{
    const juce::String target = "/dspcName/0/Gain1/gain/2/1";
    XDSPCantorelleProxy* proxy = proxyOf(C_device);
    EXPECT_EQ(proxy->XgetProtocolControlString(), target);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus()) << "online as its device";

    juce::var value(-3);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(settled(proxy));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, target.toStdString());
    EXPECT_EQ(requests[0].body, "[-3]");

    server.setReply(target.toStdString(), HttpReply::json(200, "[12]"));
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetProxyDSPValue().toString(), "12");
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    proxy->XremoveReference();
}

TEST_F(CantorelleParameter, AnUnknownDeviceIsOfflineAndIsSentNothing)
{
    XDSPCantorelleProxy* proxy = proxyOf(C_device + 1);
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    juce::var value(1);
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(proxy->XupdateNetwork(value, false));
        ASSERT_TRUE(settled(proxy));
    });
    EXPECT_TRUE(containsMessage(lines, "XDSPCantorelleProxy->xDSPWrite: Null device ID object or Null parameter ID."));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    proxy->XremoveReference();
}
} // namespace
