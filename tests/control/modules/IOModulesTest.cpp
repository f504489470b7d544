// The IO modules against a proxy that records what they write: the conversions over the
// module's range (also ranges of no width and the full 32-bit default), the write path, the
// read path that follows the device without walking its value down, and an offline proxy.
#include "BlockTestKit.h"

#include "modules/XCTLIOModules.h"
#include "proxies/XDSPProxy.h"

#include <gmock/gmock.h>

#include <limits>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
/** A parameter proxy that keeps every write instead of sending it. */
class RecordingProxy : public XDSPProxy
{
public:
    RecordingProxy()
    {
        XobjectInitialize();
        XsetProxyOnlineStatus(true);
    }
    XDeviceID* XgetDeviceIDCache() override { return nullptr; }
    void XclearDeviceIDCache() override {}
    bool XupdateNetwork(juce::var& value, bool) override
    {
        writes.push_back(value);
        if (deviceTakesWrites)
            deviceValue(value);
        return true;
    }
    void deviceValue(juce::var value)
    {
        XupdateUIObject(value);
        XsetProxyValueValidated();
    }
    bool xDSPWrite() override { return true; }
    bool xDSPRead() override { return true; }

    std::vector<juce::var> writes;
    /** Whether a write shows as the device's value at once (else the device keeps its own). */
    bool deviceTakesWrites = false;
};

std::vector<int> asInts(const std::vector<juce::var>& values)
{
    std::vector<int> ints;
    for (const auto& v : values)
        ints.push_back(static_cast<int>(v));
    return ints;
}

class IOModulesTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
    RecordingProxy proxy;

    /** The module (component ID 12) with its input on buffer 2 and output on buffer 3. */
    XCTLIOModuleComponent* load(int objectID, int type, const juce::String& range, bool connected = true)
    {
        const bool ok = kit.load(blockElement(objectID, 12, 1, "NUM_IN=\"1\" " + range
                                                                  + bufferAttributes(connected ? 1 : 0, 2, 1, 3),
                                              pointElements({ type }, { type })),
                                 3);
        EXPECT_TRUE(ok);
        auto* module = ok ? kit.block<XCTLIOModuleComponent>(12) : nullptr;
        if (module != nullptr)
            module->XsetDSPProxy(&proxy);
        return module;
    }
};

const juce::String C_percentRange("UI_MIN=\"0\" UI_MAX=\"100\" DSP_MIN=\"0\" DSP_MAX=\"1000\"");

TEST_F(IOModulesTest, NumericRangeConversionsTruncateAndNeverOverflowOrDivideByZero)
{
    auto* module = load(800001, 18, C_percentRange);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->XconvertUIToRaw(12.34), 123);
    EXPECT_EQ(module->XconvertRawToUI(500), 50.0);
    module->XsetDSPRange(0, 10, 0, 1);
    EXPECT_EQ(module->XconvertUIToRaw(0.29), 2);

    // The default range spans all 32 bits.
    module->XsetDSPRange(-2147483647, 2147483647, -2147483647.0, 2147483647.0);
    EXPECT_EQ(module->XconvertUIToRaw(1000.0), 1000);
    EXPECT_EQ(module->XconvertRawToUI(-5), -5.0);
    EXPECT_EQ(module->XconvertUIToRaw(1e12), std::numeric_limits<int>::max());
    module->XsetDSPRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, 1);
    EXPECT_EQ(module->XconvertUIToRaw(1), std::numeric_limits<int>::max());
    EXPECT_EQ(module->XconvertRawToUI(std::numeric_limits<int>::max()), 1.0);

    // Ranges of no width give their low end.
    module->XsetDSPRange(0, 1000, 5, 5);
    EXPECT_EQ(module->XconvertUIToRaw(7), 0);
    module->XsetDSPRange(40, 40, 0, 100);
    EXPECT_EQ(module->XconvertRawToUI(40), 0.0);
}

TEST_F(IOModulesTest, NumericInputIsSentAsRawAndShownOnTheOutput)
{
    ASSERT_NE(load(800001, 18, C_percentRange), nullptr);
    kit.write(2, 12.34);
    const auto reports = kit.pass();
    EXPECT_THAT(asInts(proxy.writes), ElementsAre(123));
    EXPECT_EQ(static_cast<double>(kit.value(3)), 12.34);
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(12, 255, 0)), ElementsAre("12.34"));
    EXPECT_EQ(kit.target(12, 255, 0), "/CTL/NIN____C/12/9/255/0/0");

    // The same value again: written (the proxy drops equal values), the output not changed.
    kit.write(2, 12.34);
    kit.pass();
    EXPECT_EQ(proxy.writes.size(), 2u);
    EXPECT_FALSE(kit.wasChanged(3));
}

TEST_F(IOModulesTest, NumericReadPathFollowsTheDeviceWithoutWritingItBack)
{
    ASSERT_NE(load(800001, 18, C_percentRange, false), nullptr);
    proxy.deviceValue(500);
    auto reports = kit.pass();
    EXPECT_EQ(static_cast<double>(kit.value(3)), 50.0);
    EXPECT_TRUE(kit.wasChanged(3));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(12, 255, 0)), ElementsAre("50"));

    // 323 reads as 32.3, which converts back to 322: written back, the device value would walk
    // down a step in every pass.
    proxy.deviceValue(323);
    for (int i = 0; i < 5; ++i)
        kit.pass();
    EXPECT_THAT(proxy.writes, IsEmpty());
    EXPECT_EQ(static_cast<int>(proxy.XgetProxyDSPValue()), 323);
    EXPECT_NEAR(static_cast<double>(kit.value(3)), 32.3, 1e-9);
}

TEST_F(IOModulesTest, LogicModuleNormalisesTheDeviceValueAndSendsItsEnds)
{
    ASSERT_NE(load(800000, 17, "DSP_MIN=\"0\" DSP_MAX=\"1\""), nullptr);
    proxy.deviceValue(5);
    auto reports = kit.pass();
    EXPECT_TRUE(static_cast<bool>(kit.value(3)));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(12, 255, 0)), ElementsAre("1"));
    EXPECT_THAT(asInts(proxy.writes), ElementsAre(1));

    proxy.writes.clear();
    proxy.deviceTakesWrites = true;
    kit.write(2, false);
    reports = kit.pass();
    EXPECT_EQ(asInts(proxy.writes).front(), 0);
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(12, 255, 0)), ElementsAre("0"));
}

TEST_F(IOModulesTest, DeviceValuesBeyondAnIntReadAsTheEndTheyPassed)
{
    // A device value is read as an int: beyond the range it is the end it passed, NaN is 0.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double top = std::numeric_limits<int>::max() / 10.0;
    const double bottom = std::numeric_limits<int>::min() / 10.0;
    struct Case
    {
        double device;
        double shown; // on the percent range: raw / 10
        bool on;      // the logic module on 0 to 1
    };
    const Case cases[] = {
        { 500.9, 50.0, true }, { 1e10, top, true }, { inf, top, true }, { -1e10, bottom, true },
        { -inf, bottom, true }, { nan, 0.0, false }, { 0.4, 0.0, false },
    };

    ASSERT_NE(load(800001, 18, C_percentRange, false), nullptr);
    for (const auto& c : cases)
    {
        proxy.deviceValue(c.device);
        kit.pass();
        EXPECT_DOUBLE_EQ(static_cast<double>(kit.value(3)), c.shown) << c.device;
    }

    ASSERT_NE(load(800000, 17, "DSP_MIN=\"0\" DSP_MAX=\"1\""), nullptr);
    for (const auto& c : cases)
    {
        proxy.deviceValue(c.device);
        kit.pass();
        EXPECT_EQ(static_cast<bool>(kit.value(3)), c.on) << c.device;
    }
}

TEST_F(IOModulesTest, AnOfflineProxyDropsWritesWhileTheInputIsStillShown)
{
    ASSERT_NE(load(800001, 18, C_percentRange), nullptr);
    proxy.XsetProxyOnlineStatus(false);
    kit.write(2, 40.0);
    kit.pass();
    EXPECT_THAT(proxy.writes, IsEmpty());
    EXPECT_EQ(static_cast<double>(kit.value(3)), 40.0);
}

TEST_F(IOModulesTest, BinaryModuleTakesOnlyBytesAndReportsThemAsHex)
{
    ASSERT_NE(load(800006, 19, {}), nullptr);
    kit.write(2, 5);
    kit.pass();
    EXPECT_THAT(proxy.writes, IsEmpty());
    EXPECT_FALSE(kit.isValid(3));

    const char bytes[] = { 'A', '\r' };
    kit.write(2, juce::MemoryBlock(bytes, 2));
    const auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(12, 255, 0)), ElementsAre("410d"));
    ASSERT_EQ(proxy.writes.size(), 1u);

    // The device repeating its bytes changes the output once.
    proxy.deviceValue(juce::MemoryBlock(bytes, 1));
    kit.pass();
    EXPECT_TRUE(kit.wasChanged(3));
    kit.pass();
    EXPECT_FALSE(kit.wasChanged(3));
}
} // namespace
