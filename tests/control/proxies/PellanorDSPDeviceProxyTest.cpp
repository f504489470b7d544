// The Pellanor DSP proxy's current-value buffer, without a network: values go by parameter
// index to the proxies the netlist names, the proxies it makes are referenced once, and a
// buffer whose values are not enabled or a proxy without netlist applies nothing.
#include "DSPProxyTestSupport.h"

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

    /** A netlist of one core whose parameter table holds the perm IDs given (channel 1, aux 0,
        parameter 2, module type 0). */
    void netlistWith(const std::vector<std::uint16_t>& permIDs)
    {
        XDSPOrvaneNetlist* netlist = nullptr;
        XDSPOrvaneSchematic* schematic = nullptr;
        XDSPOrvanePreset* presets = nullptr;
        proxy->XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
        auto* image = dynamic_cast<XDSPPellanorNetlist*>(netlist);
        ASSERT_NE(image, nullptr);
        image->XinitializeNetlistHeader(C_device, 1);
        image->XsetHeaderNumOfModule(0, static_cast<std::uint16_t>(permIDs.size()));
        for (const auto perm : permIDs)
        {
            ASSERT_TRUE(image->XwriteModuleNumber(perm));
            ASSERT_TRUE(image->XwriteChannelNumber(1));
            ASSERT_TRUE(image->XwriteAuxNumber(0));
            ASSERT_TRUE(image->XwriteParamNumber(2));
            ASSERT_TRUE(image->XwriteModTye(0));
        }
        // The counts are taken from the buffer, as after a read from the device.
        unsigned int size = 0;
        ASSERT_NE(image->XgetEntireNetlistBuffer(size), nullptr);
        image->XUpdateCacheFromBuffer(size);
        ASSERT_EQ(image->XgetTotalNumberOfModules(), permIDs.size());
    }

    static std::vector<unsigned char> bufferWith(const std::vector<std::int32_t>& values, unsigned char enabled = 0)
    {
        std::vector<unsigned char> buffer(XPellanorDSPDeviceProxy::C_currentValueBufferSize, 0);
        buffer[0] = enabled;
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto v = static_cast<std::uint32_t>(values[i]);
            auto* at = buffer.data() + XPellanorDSPDeviceProxy::C_currentValueOffset + 4 * i;
            at[0] = static_cast<unsigned char>(v >> 24);
            at[1] = static_cast<unsigned char>(v >> 16);
            at[2] = static_cast<unsigned char>(v >> 8);
            at[3] = static_cast<unsigned char>(v);
        }
        return buffer;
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
