// The IO modules against a proxy that records what they write: the conversions over the
// module's range (also ranges of no width and the full 32-bit default), the write path, the
// read path that follows the device without walking its value down, and an offline proxy; the
// range each kind takes from a panel control, and the devices the engine follows for them.
#include "BlockTestKit.h"

#include "modules/XCTLIOModules.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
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

TEST_F(IOModulesTest, AProxyValueOfAnyKindIsReadAsJuceReadsAnInteger)
{
    // A text counts by its leading digits, a 64-bit value by its low 32 bits, a bool as 1 or 0.
    struct Case
    {
        const char* name;
        juce::var device;
        double shown; // on a range where raw and UI are the same
        bool on;      // the logic module on 0 to 1
    };
    const Case cases[] = {
        { "text with an exponent", juce::var("1e3"), 1.0, true },
        { "text with a fraction and an exponent", juce::var("2.5e2"), 2.0, true },
        { "text of a small fraction", juce::var("1e-3"), 1.0, true },
        { "text with blanks, sign and unit", juce::var(" -7 dB"), -7.0, true },
        { "text without digits", juce::var("dB"), 0.0, false },
        { "64 bits beyond an int", juce::var(static_cast<juce::int64>(4294967301LL)), 5.0, true },
        { "64 bits of which the low 32 are 0", juce::var(static_cast<juce::int64>(4294967296LL)), 0.0, false },
        { "64 bits just above an int", juce::var(static_cast<juce::int64>(2147483648LL)), -2147483648.0, true },
        { "bool", juce::var(true), 1.0, true },
        { "int", juce::var(250), 250.0, true },
    };

    ASSERT_NE(load(800001, 18, "UI_MIN=\"0\" UI_MAX=\"1000\" DSP_MIN=\"0\" DSP_MAX=\"1000\"", false), nullptr);
    for (const auto& c : cases)
    {
        proxy.deviceValue(c.device);
        kit.pass();
        EXPECT_DOUBLE_EQ(static_cast<double>(kit.value(3)), c.shown) << c.name;
    }

    ASSERT_NE(load(800000, 17, "DSP_MIN=\"0\" DSP_MAX=\"1\""), nullptr);
    for (const auto& c : cases)
    {
        proxy.deviceValue(c.device);
        kit.pass();
        EXPECT_EQ(static_cast<bool>(kit.value(3)), c.on) << c.name;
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

/** A panel control's ranges as an IO module sees them; its displayed value is the raw one
    divided by scale. */
struct FakeRangeControl : XCTLIORangeSource
{
    int dspMax = 0, dspMin = 0, rawMax = 0, rawMin = 0, rawStep = 1;
    double scale = 1.0;
    bool dynamic = false;

    int XgetDSPMaxValue() const override { return dspMax; }
    int XgetDSPMinValue() const override { return dspMin; }
    int XgetUIRawMaxValue() const override { return rawMax; }
    int XgetUIRawMinValue() const override { return rawMin; }
    int XgetUIRawStep() const override { return rawStep; }
    double XconvertDisplayRawValueToDisplayDouble(int value) override { return value / scale; }
    bool XisRangeFromDynamicCount() const override { return dynamic; }
};

XCTLIOModuleComponent* madeModule(std::unique_ptr<XBaseObject>& holder, int objectID)
{
    holder.reset(XBaseObject::XcreateObject(static_cast<OrvaneObjectID>(objectID), nullptr, nullptr));
    return dynamic_cast<XCTLIOModuleComponent*>(holder.get());
}

TEST_F(IOModulesTest, EachKindChecksAndTakesThePanelControlsRangeByItsOwnRule)
{
    constexpr int C_top = std::numeric_limits<int>::max();
    struct Range
    {
        int dspMin, dspMax;
        double uiMin, uiMax, uiStep;
    };
    const Range unset { -2147483647, 2147483647, -2147483647.0, 2147483647.0, 2147483647.0 };
    struct Case
    {
        const char* name;
        int objectID;
        bool present;
        FakeRangeControl control;
        bool checks, takes;
        Range after;
    };
    auto control = [](int dspMin, int dspMax, int rawMin, int rawMax, int rawStep, double scale = 1.0, bool dynamic = false) {
        FakeRangeControl c;
        c.dspMin = dspMin;
        c.dspMax = dspMax;
        c.rawMin = rawMin;
        c.rawMax = rawMax;
        c.rawStep = rawStep;
        c.scale = scale;
        c.dynamic = dynamic;
        return c;
    };
    const Case cases[] = {
        { "logic, two values", 800000, true, control(4, 5, 0, 1, 1), true, true, { 4, 5, 0.0, 1.0, 1.0 } },
        { "logic, three values", 800000, true, control(0, 2, 0, 2, 1), false, false, unset },
        { "logic, no value above the minimum", 800000, true, control(C_top, -C_top - 1, 0, 1, 1), false, false, unset },
        { "logic, no control", 800000, false, {}, false, false, unset },
        { "numeric, displayed range", 800001, true, control(-100, 100, 0, 1000, 5, 10.0), true, true, { -100, 100, 0.0, 100.0, 0.5 } },
        { "numeric, dynamic count", 800001, true, control(0, 255, 1, 79, 1, 10.0, true), true, true, { 0, 7, 0.1, 7.9, 0.1 } },
        { "numeric, no control", 800001, false, {}, false, false, unset },
        { "byte stream", 800006, true, control(0, 1, 0, 1, 1), true, true, unset },
        { "byte stream, no control", 800006, false, {}, false, false, unset },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XBaseObject> holder;
        auto* module = madeModule(holder, c.objectID);
        ASSERT_NE(module, nullptr);
        FakeRangeControl wired = c.control;
        XCTLIORangeSource* source = c.present ? &wired : nullptr;
        EXPECT_EQ(module->XcheckDSPRange(source), c.checks);
        EXPECT_EQ(module->XupdateDSPRange(source), c.takes);
        EXPECT_EQ(module->XgetDSPMin(), c.after.dspMin);
        EXPECT_EQ(module->XgetDSPMax(), c.after.dspMax);
        EXPECT_DOUBLE_EQ(module->XgetUIMin(), c.after.uiMin);
        EXPECT_DOUBLE_EQ(module->XgetUIMax(), c.after.uiMax);
        EXPECT_DOUBLE_EQ(module->XgetUIStep(), c.after.uiStep);

        // The base of the three answers no for any control and takes nothing.
        if (c.present)
        {
            EXPECT_FALSE(module->XCTLIOModuleComponent::XcheckDSPRange(&wired));
            EXPECT_FALSE(module->XCTLIOModuleComponent::XupdateDSPRange(&wired));
        }
    }
}

TEST_F(IOModulesTest, OnlyOwnFamilyParametersNameTheDevicesTheEngineFollowsEachOnce)
{
    const auto orvane = [](juce::uint64 device) {
        XDSPOrvaneParameterID parameter;
        parameter.XsetDevicePhysicalID(device);
        return parameter;
    };
    std::unique_ptr<XBaseObject> a, b, c, d;
    auto* first = madeModule(a, 800001);
    auto* sameDevice = madeModule(b, 800000);
    auto* generic = madeModule(c, 800006);
    auto* unbound = madeModule(d, 800001);
    ASSERT_TRUE(first != nullptr && sameDevice != nullptr && generic != nullptr && unbound != nullptr);
    const auto p1 = orvane(0x0200000000A1ULL);
    const auto p2 = orvane(0x0200000000A1ULL);
    ASSERT_TRUE(first->XaddDSPParameter(&p1));
    ASSERT_TRUE(sameDevice->XaddDSPParameter(&p2));
    XDSPGenericParameterID described;
    ASSERT_TRUE(generic->XaddDSPParameter(&described));

    juce::Array<uint64_t> devices;
    devices.add(7);
    for (auto* module : { first, sameDevice, generic, unbound })
        module->XdetermineDravikDeviceList(devices);
    EXPECT_EQ(devices, juce::Array<uint64_t>({ 7, 0x0200000000A1ULL }));
}
// A design compile gives the bound parameter the physical device its project device is mapped
// to. A described protocol's parameter stores the address and takes the physical ID from it only
// when its key is made anew, which its owner does at once: the parameter then names the mapped
// device, not the one of the file.
TEST_F(IOModulesTest, ADesignCompileGivesTheParameterTheMappedDeviceWithItsKeyMadeAnew)
{
    std::unique_ptr<XBaseObject> holder;
    auto* module = madeModule(holder, 800001);
    ASSERT_NE(module, nullptr);
    XDSPGenericParameterID described;
    described.XsetDeviceIPAddress("10.0.0.5");
    described.XsetDeviceProjectPermID(7);
    ASSERT_TRUE(module->XaddDSPParameter(&described));
    auto* bound = dynamic_cast<XDSPGenericParameterID*>(module->XgetDSPParameterID());
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->XgetDevicePhysicalID(), (XDSPGenericParameterID::C_physicalIDTag << 32) | 0x0A000005u);

    juce::HashMap<short, long long> physical;
    physical.set(7, 0x0A000009LL);
    const juce::HashMap<short, long long> unused;
    const juce::HashMap<short, XDeviceGenericParameterID*> attributes;
    module->XupdateDSPParameterPhysicalDeviceID(physical, unused, attributes);
    EXPECT_EQ(bound->XgetDeviceIPAddress(), "10.0.0.9");
    EXPECT_EQ(bound->XgetDevicePhysicalID(), (XDSPGenericParameterID::C_physicalIDTag << 32) | 0x0A000009u);
}
} // namespace
