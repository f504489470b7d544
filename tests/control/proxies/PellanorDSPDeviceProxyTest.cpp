// The Pellanor DSP proxy's current-value buffer, without a network: values go by parameter
// index to the proxies the netlist names, the proxies it makes are referenced once, and a
// buffer whose values are not enabled or a proxy without netlist applies nothing.
#include "DSPProxyTestSupport.h"
#include "PellanorValueBufferSupport.h"

#include "identity/XPellanorDeviceID.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
constexpr std::uint64_t C_device = 0x020000000051ULL;

class PellanorDSPDeviceProxyTest : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        auto* identity = new XPellanorDeviceID();
        identity->XsetDeviceID(C_device);
        proxy = std::make_unique<XPellanorDSPDeviceProxy>(identity);
    }
    void TearDown() override
    {
        proxy.reset();
        XDSPProxyManager::XclearInstance();
        XPellanorDeviceProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        ProxyTickTest::TearDown();
    }

    void netlistWith(const std::vector<std::uint16_t>& permIDs) { pellanorNetlistWith(*proxy, C_device, permIDs); }
    static std::vector<unsigned char> bufferWith(const std::vector<std::int32_t>& values, unsigned char enabled = 0)
    {
        return pellanorValueBuffer(values, enabled);
    }

    static XDSPOrvaneParameterID keyOf(std::uint16_t perm)
    {
        XDSPOrvaneParameterID key;
        key.XsetDSPDeviceType(OrvaneDSPType_Pellanor);
        key.XsetDevicePhysicalID(C_device);
        key.XsetModulePermID(perm);
        key.XsetDSPChannelID(1);
        key.XsetDSPParamID(2);
        key.XregenerateProxyKey();
        return key;
    }

    JuceMessageLoop loop;
    std::unique_ptr<XPellanorDSPDeviceProxy> proxy;
};

TEST_F(PellanorDSPDeviceProxyTest, ValuesGoByIndexToTheParametersTheNetlistNamesUntilItsTableEnds)
{
    netlistWith({ 7, 8 });
    // A third value: the table ends after two entries, so it is not applied.
    const auto buffer = bufferWith({ 21, -5, 99 });
    ASSERT_TRUE(proxy->xapplyDeviceCurrentValueToDSPProxy(buffer.data()));
    auto* manager = XDSPProxyManager::XgetInstance();
    juce::Array<juce::int64> devices;
    manager->XgetAllDSPProxyDeviceID(devices);
    ASSERT_EQ(devices, juce::Array<juce::int64>(static_cast<juce::int64>(C_device)));

    auto first = keyOf(7), second = keyOf(8);
    XDSPProxy* a = manager->XgetExistingDSPProxyObject(static_cast<long long>(C_device), &first);
    XDSPProxy* b = manager->XgetExistingDSPProxyObject(static_cast<long long>(C_device), &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->XgetProxyDSPValue(), juce::var(21));
    EXPECT_EQ(b->XgetProxyDSPValue(), juce::var(-5));
    EXPECT_TRUE(a->XgetProxyValueValidatedState());

    // Applied again: the proxies it made keep one reference each.
    ASSERT_TRUE(proxy->xapplyDeviceCurrentValueToDSPProxy(bufferWith({ 22, -6 }).data()));
    EXPECT_EQ(proxy->XgetNumberOfReferencedDSPProxies(), 2);
    EXPECT_EQ(a->XgetReferenceCount(), 1);
    EXPECT_EQ(a->XgetProxyDSPValue(), juce::var(22));

    proxy->xdeReferenceAllDSPProxyObject();
    EXPECT_EQ(a->XgetReferenceCount(), 0);
    EXPECT_EQ(proxy->XgetNumberOfReferencedDSPProxies(), 0);
}

TEST_F(PellanorDSPDeviceProxyTest, ABufferWithoutEnabledValuesOrAProxyWithoutNetlistAppliesNothing)
{
    auto lines = capturedLog([&] { EXPECT_FALSE(proxy->xapplyDeviceCurrentValueToDSPProxy(bufferWith({ 1 }).data())); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "XPellanorDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: Invalid Netlist Data");

    netlistWith({ 7 });
    lines = capturedLog([&] { EXPECT_FALSE(proxy->xapplyDeviceCurrentValueToDSPProxy(bufferWith({ 1 }, 1).data())); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "XPellanorDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: Current Preset Value not enabled");
    juce::Array<juce::int64> devices;
    XDSPProxyManager::XgetInstance()->XgetAllDSPProxyDeviceID(devices);
    EXPECT_TRUE(devices.isEmpty());
}
} // namespace
