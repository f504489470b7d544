// The values of a compilable module: current values by duplication policy and shape, their
// listeners, preset slots, the copy buffer and the count of limited parameters.
#include "../model/ModelTestSupport.h"

#include "compilable/XCompilableIO.h"
#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "compilable/XDeviceParameterValues.h"
#include "definitions/XDSPModuleDefinition.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <set>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr OrvaneObjectID C_valueBlockID = 7100301;
constexpr OrvaneObjectID C_noPresetBlockID = 7100302;
/** A block whose output groups lay out no point: any count of them fits. */
constexpr OrvaneObjectID C_pointlessOutputsBlockID = 7100303;
constexpr const char* C_pointsInBothGroups = R"(<IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>)";

class XTestValueBlock : public XDSPModuleComponent
{
public:
    // The bands matter twice: they stand in for the aux count when there are no output groups, and
    // they belong to the shape that the copy buffer compares.
    void setBands(int bands) { xsetNumberOfFrequencyBand(bands); }
};

// The first six differ in how their values are placed, the last three in being limited, kept out
// of presets or without a current value. Where DEFAULT is left out the tests expect 0. The number
// of parameters, nine, enters the expected step count of the test with 256 groups, so a new entry
// here changes that figure.
const char* const C_parameters = R"(
    <DSP_PARAMETER ID="3" NAME="Gain" DUPLICATE_POLICY="CHANNEL" DEFAULT="7"/>
    <DSP_PARAMETER ID="4" NAME="Mute" DUPLICATE_POLICY="MODULE" MODTYPE="2" DEFAULT="1"/>
    <DSP_PARAMETER ID="5" NAME="Cross" DUPLICATE_POLICY="CHANNEL_AUX"/>
    <DSP_PARAMETER ID="6" NAME="First" DUPLICATE_POLICY="AUX_CHNL0"/>
    <DSP_PARAMETER ID="8" NAME="Bus" DUPLICATE_POLICY="AUX"/>
    <DSP_PARAMETER ID="9" NAME="Nothing"/>
    <DSP_PARAMETER ID="10" NAME="Phatom" DUPLICATE_POLICY="CHANNEL" LIMIT="TRUE"/>
    <DSP_PARAMETER ID="11" NAME="Fixed" DUPLICATE_POLICY="CHANNEL" NO_PRESET="TRUE" DEFAULT="3"/>
    <DSP_PARAMETER ID="12" NAME="Shown" DUPLICATE_POLICY="CHANNEL" NON_CURRENT_VALUE_PARAM="TRUE"/>)";

/** A module definition with points and parameters in the manager for the life of the object. */
class ScopedValueDefinition
{
public:
    ScopedValueDefinition(OrvaneObjectID id, const std::string& attributes, const std::string& points = C_pointsInBothGroups)
        : library(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_ControlBlock)), id(id)
    {
        const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"VALUES" + std::to_string(id) + "\" "
                                    + attributes + ">" + points + C_parameters + "</DEFINITION>");
        auto definition = std::make_unique<XDSPModuleDefinition>();
        EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
        // The library is shared by the whole process and takes the released pointer; the
        // destructor has to remove the definition again or later tests would find it.
        EXPECT_TRUE(library->XreplaceDefinition(static_cast<unsigned int>(id), definition.release()));
    }
    ~ScopedValueDefinition() { library->XremoveDefinition(static_cast<unsigned int>(id)); }
    ScopedValueDefinition(const ScopedValueDefinition&) = delete;
    ScopedValueDefinition& operator=(const ScopedValueDefinition&) = delete;

private:
    XObjectDefinitionLibrary* library;
    OrvaneObjectID id;
};

// Several listeners can write into one vector, which makes the order between them visible. The
// vector is held by reference and has to outlive them.
class RecordingValueListener : public XModuleComponentListener
{
public:
    RecordingValueListener(std::vector<std::string>& calls, std::string name) : calls(calls), name(std::move(name)) {}
    void XcurrentValueUpdatedHandler(uint32_t key, bool all) override
    {
        calls.push_back(name + ":" + std::to_string(key) + (all ? ":all" : ""));
    }
    void XnumOfFrequencyBandUpdatedHandler(uint32_t) override {}
    void XmoduleResourceUpdateRequestHandler(XBaseObject*) override {}

private:
    std::vector<std::string>& calls;
    std::string name;
};

/** (channel, aux) of every current value of the parameter. */
std::set<std::pair<int, int>> placesOf(const XModulePreset& values, int param)
{
    // A parameter without values gives an empty set, which is what parameters 9 and 12 are
    // compared with. The module type is left out, so two values that differ in it alone would fall
    // together.
    std::set<std::pair<int, int>> places;
    for (XModulePreset::ValueMap::Iterator it(values.XgetValues()); it.next();)
    {
        const auto& desc = it.getValue()->XgetParamDesc();
        if (desc.XgetDSPParamID() == param)
            places.insert({ desc.XgetDSPChannelID(), desc.XgetDSPAuxID() });
    }
    return places;
}

// Each part is cut to one byte before it enters the key, so an aux of 256 would name the key of
// aux 0. The result is signed, while listeners receive the key as uint32_t.
int32_t key(int mt, int c, int a, int p)
{
    return XDSPParameterDescription::XcomputeParamKey(static_cast<unsigned char>(mt), static_cast<unsigned char>(c),
                                                      static_cast<unsigned char>(a), static_cast<unsigned char>(p));
}

class CompilableValuesTest : public LogCaptureTest
{
protected:
    CompilableValuesTest()
    {
        XregisterCompilableObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~CompilableValuesTest() override { XObjectFactory::XremoveRows(rows); }

    std::unique_ptr<XTestValueBlock> block(int inputs, int outputs, OrvaneObjectID id = C_valueBlockID)
    {
        auto made = make<XTestValueBlock>(id);
        EXPECT_NE(made, nullptr);
        EXPECT_TRUE(made->XsetNumberOfInGroup(inputs));
        EXPECT_TRUE(made->XsetNumberOfOutGroup(outputs));
        return made;
    }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestValueBlock>(C_valueBlockID, C_pointlessOutputsBlockID) };
    ScopedValueDefinition definition { C_valueBlockID, "" };
    ScopedValueDefinition noPresets { C_noPresetBlockID, "NO_PRESET=\"TRUE\"" };
    // Without an output in group 2, extra output groups add no points, which is what lets the test
    // ask for 2147483647 of them.
    ScopedValueDefinition pointlessOutputs { C_pointlessOutputsBlockID, "", R"(<IO G_1_T_0_IN="1" IN_1_TO_64="TRUE"/>)" };
};
} // namespace

TEST_F(CompilableValuesTest, EachDuplicationPolicyPlacesItsValues)
{
    using Places = std::set<std::pair<int, int>>;
    struct Case
    {
        int inputs, outputs, bands;
        std::vector<std::pair<int, Places>> expected;
    };
    // With 2 inputs and 3 outputs, CHANNEL gives one value per input at aux 0, and CHANNEL_AUX
    // gives 2 * 3 = 6. AUX_CHNL0 runs over the outputs on channel 0 alone. MODULE and AUX use
    // channel 255, which belongs to no input. Without a policy, or as a non-current parameter,
    // nothing is placed.
    const Case cases[] = {
        { 2, 3, 0,
          { { 3, { { 0, 0 }, { 1, 0 } } },
            { 4, { { 255, 0 } } },
            { 5, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 } } },
            { 6, { { 0, 0 }, { 0, 1 }, { 0, 2 } } },
            { 8, { { 255, 0 }, { 255, 1 }, { 255, 2 } } },
            { 9, {} },
            { 12, {} } } },
        // No input groups count as one channel; without output groups the bands are the aux.
        { 0, 0, 4,
          { { 3, { { 0, 0 } } }, { 6, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 } } }, { 8, { { 255, 0 }, { 255, 1 }, { 255, 2 }, { 255, 3 } } } } },
    };
    for (const auto& c : cases)
    {
        auto module = make<XTestValueBlock>(C_valueBlockID);
        // The bands come before the group counts, an order that block() does not offer since it
        // sets the counts itself.
        module->setBands(c.bands);
        ASSERT_TRUE(module->XsetNumberOfInGroup(c.inputs));
        ASSERT_TRUE(module->XsetNumberOfOutGroup(c.outputs));
        ASSERT_NE(module->XgetCurrentValues(), nullptr);
        for (const auto& [param, places] : c.expected)
            EXPECT_EQ(placesOf(*module->XgetCurrentValues(), param), places) << "parameter " << param << " inputs " << c.inputs;
    }

    auto module = block(1, 1);
    juce::var value;
    // MODTYPE="2" becomes the first byte of the key, so the value of parameter 4 is found under
    // type 2 and channel 255. Parameter 3 names no type and is found under 0.
    ASSERT_TRUE(module->XgetCurrentValue(2, 255, 0, 4, value)); // the parameter's module type
    EXPECT_EQ(value, juce::var(1));
    ASSERT_TRUE(module->XgetCurrentValue(0, 0, 0, 3, value));
    EXPECT_EQ(value, juce::var(7));
}

TEST_F(CompilableValuesTest, ReshapingKeepsValuesAddsDefaultsAndStripsLostKeysFromPresets)
{
    auto module = block(1, 2);
    // With two output groups parameter 5 has aux 0 and 1. The 42 differs from the default 0, so a
    // value that was reset shows.
    ASSERT_TRUE(module->XsetCurrentValue(key(0, 0, 1, 5), 42));
    ASSERT_TRUE(module->XsetDataValueToPreset(9, 0, 0, 1, 5, 1));
    ASSERT_TRUE(module->XsetDataValueToPreset(9, 0, 0, 2, 5, 1)); // a key of no current value yet
    // Kept for comparison alone. A reshape puts a new set in place, so a pointer fetched earlier
    // must not be used after it.
    auto* before = module->XgetCurrentValues();

    ASSERT_TRUE(module->XsetNumberOfOutGroup(3));
    EXPECT_NE(module->XgetCurrentValues(), before);
    juce::var value;
    EXPECT_TRUE(module->XgetCurrentValue(key(0, 0, 1, 5), value));
    EXPECT_EQ(value, juce::var(42));
    EXPECT_TRUE(module->XgetCurrentValue(key(0, 0, 2, 5), value));
    EXPECT_EQ(value, juce::var(0));

    // Back at two groups, aux 2 disappears from the current values and from slot 9 as well, while
    // aux 1 stays in both and keeps 42 as its current value.
    ASSERT_TRUE(module->XsetNumberOfOutGroup(2));
    EXPECT_FALSE(module->XgetCurrentValue(key(0, 0, 2, 5), value));
    EXPECT_FALSE(module->XhasPresetDefined(9, key(0, 0, 2, 5)));
    EXPECT_TRUE(module->XhasPresetDefined(9, key(0, 0, 1, 5)));
    EXPECT_TRUE(module->XgetCurrentValue(key(0, 0, 1, 5), value));
    EXPECT_EQ(value, juce::var(42));

    module->XapplyDefaultValueToModule();
    EXPECT_TRUE(module->XgetCurrentValue(key(0, 0, 1, 5), value));
    EXPECT_EQ(value, juce::var(0));
}

TEST_F(CompilableValuesTest, GroupsBeyond256NameTheKeysOfTheFirst256AndKeepTheirValues)
{
    // The aux field of a key is one byte: group 256 and beyond name the keys of groups 0 on.
    // A reshape to more keeps the values it had, and the walk goes no further than the keys
    // (a file may give any count of a group that lays out no point).
    auto module = block(1, 2, C_pointlessOutputsBlockID);
    ASSERT_TRUE(module->XsetCurrentValue(key(0, 0, 1, 5), 42));
    // Parameter 8 sits on channel 255 and parameter 5 on channel 0, so both kinds of place are
    // followed through the reshapes.
    ASSERT_TRUE(module->XsetCurrentValue(key(0, 255, 1, 8), 43));
    // The same module grows three times, so the values must survive each step. With 300 groups,
    // groups 256 to 299 fall on aux 0 to 43; if they were written as new defaults, the 42 on aux 1
    // would be lost. 2147483647 is the largest int, which a walk over groups would not finish in
    // useful time.
    for (const int groups : { 300, 70000, 2147483647 })
    {
        SCOPED_TRACE(groups);
        ASSERT_TRUE(module->XsetNumberOfOutGroup(groups));
        juce::var value;
        ASSERT_TRUE(module->XgetCurrentValue(key(0, 0, 1, 5), value));
        ASSERT_EQ(value, juce::var(42));
        ASSERT_TRUE(module->XgetCurrentValue(key(0, 255, 1, 8), value));
        ASSERT_EQ(value, juce::var(43));
        EXPECT_EQ(placesOf(*module->XgetCurrentValues(), 8).size(), 256u);
        EXPECT_EQ(placesOf(*module->XgetCurrentValues(), 5).size(), 256u);
        // 2 * 256 * 9 is 4608 for each of the three counts: the aux range stops at 256, and 9 is
        // the number of entries in C_parameters.
        EXPECT_EQ(module->XdefaultValueSteps(), 2 * 256 * 9);
    }
}

TEST_F(CompilableValuesTest, SettingACurrentValueTellsEveryListenerOnceMostRecentFirst)
{
    auto module = block(1, 1);
    std::vector<std::string> calls;
    RecordingValueListener first(calls, "first"), second(calls, "second");
    module->XaddValueChangedListener(&first);
    module->XaddValueChangedListener(&second);
    // Adding first again neither doubles it nor moves it: with the latest told first, a moved
    // entry would be called before second.
    module->XaddValueChangedListener(&first);

    ASSERT_TRUE(module->XsetCurrentValue(0, 0, 0, 3, 9));
    // The listener gets the key as uint32_t, so it is converted before it becomes text; a signed
    // key with its top bit set would print with a minus sign.
    const std::string k = std::to_string(static_cast<uint32_t>(key(0, 0, 0, 3)));
    EXPECT_THAT(calls, ElementsAre("second:" + k, "first:" + k));

    calls.clear();
    module->XremoveValueChangedListener(&second);
    // second is gone from the list, and the reset reports once with key 0 and the all flag instead
    // of once per value.
    module->XresetNoPresetValueParamToModule(0);
    EXPECT_THAT(calls, ElementsAre("first:0:all"));

    // A module without a definition has no current values.
    XTestValueBlock bare;
    bare.XaddValueChangedListener(&first);
    calls.clear();
    EXPECT_FALSE(bare.XsetCurrentValue(0, 0, 0, 3, 9));
    EXPECT_TRUE(calls.empty());
}

TEST_F(CompilableValuesTest, TheChannelResetTouchesOnlyValuesWithoutPresetsOnAux0)
{
    auto module = block(2, 1);
    // Parameter 11 has NO_PRESET and default 3. Of the three values, 99 is the one on the reset
    // channel and without presets, so it alone goes back to 3; 98 is on another channel and 97
    // belongs to a parameter that presets may hold.
    ASSERT_TRUE(module->XsetCurrentValue(0, 1, 0, 11, 99));
    ASSERT_TRUE(module->XsetCurrentValue(0, 0, 0, 11, 98));
    ASSERT_TRUE(module->XsetCurrentValue(0, 1, 0, 3, 97));
    module->XresetNoPresetValueParamToModule(1);

    juce::var value;
    module->XgetCurrentValue(0, 1, 0, 11, value);
    EXPECT_EQ(value, juce::var(3));
    module->XgetCurrentValue(0, 0, 0, 11, value);
    EXPECT_EQ(value, juce::var(98));
    module->XgetCurrentValue(0, 1, 0, 3, value);
    EXPECT_EQ(value, juce::var(97));
}

TEST_F(CompilableValuesTest, PresetSlotsStoreRecallCopyAndEmpty)
{
    auto module = block(1, 1);
    ASSERT_TRUE(module->XsetCurrentValue(0, 0, 0, 3, 11));
    ASSERT_TRUE(module->XsetCurrentValueToPreset(2));
    ASSERT_TRUE(module->XsetCurrentValue(0, 0, 0, 3, 12));

    std::vector<std::string> calls;
    RecordingValueListener listener(calls, "l");
    module->XaddValueChangedListener(&listener);
    module->XapplyPreset(2);
    EXPECT_THAT(calls, ElementsAre("l:0:all"));
    juce::var value;
    module->XgetCurrentValue(0, 0, 0, 3, value);
    EXPECT_EQ(value, juce::var(11));

    // Slot numbers outside 0 to 199 store nothing.
    auto lines = capturedLog([&] { EXPECT_FALSE(module->XsetCurrentValueToPreset(200)); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableComponent::xcreateEmptyPreset: Invalid Preset ID:200")));
    // 199 is the highest slot. Storing a single value creates the slot's set, which carries its
    // slot number as ID.
    EXPECT_TRUE(module->XsetDataValueToPreset(199, 0, 0, 0, 3, 5));
    EXPECT_TRUE(module->XhasPresetDefined(199));
    EXPECT_EQ(module->XgetPreset(199)->XgetPresetID(), 199);

    // Copies: an exact copy; an empty source clears the target; no target beyond 199.
    ASSERT_TRUE(module->XcopyPreset(2, 4));
    EXPECT_EQ(module->XgetPreset(4)->XgetNumberOfValues(), module->XgetPreset(2)->XgetNumberOfValues());
    EXPECT_EQ(module->XgetPreset(4)->XgetPresetID(), 4);
    EXPECT_TRUE(module->XcopyPreset(3, 4));
    EXPECT_FALSE(module->XhasPresetDefined(4));
    EXPECT_FALSE(module->XcopyPreset(3, 250));

    // The last value removed takes the slot's set with it.
    EXPECT_TRUE(module->XremovePresetValues(199, key(0, 0, 0, 3)));
    EXPECT_FALSE(module->XhasPresetDefined(199));
    EXPECT_FALSE(module->XremovePresetValues(199, key(0, 0, 0, 3)));

    // One current value into a slot.
    EXPECT_TRUE(module->XsetCurrentValueToPreset(7, key(0, 0, 0, 3)));
    EXPECT_TRUE(module->XgetPresetValue(7, key(0, 0, 0, 3), value));
    EXPECT_EQ(value, juce::var(11));
    // The 11 above is the current value since the recall of slot 2. Channel 9 does not exist in a
    // block with one input, so there is no current value to store and the call fails.
    EXPECT_FALSE(module->XsetCurrentValueToPreset(7, key(0, 9, 0, 3)));

    auto fixed = block(1, 1, C_noPresetBlockID);
    // The call reports success though nothing is stored, so its result does not tell whether the
    // slot exists; XhasPresetDefined does.
    EXPECT_TRUE(fixed->XsetCurrentValueToPreset(1));
    EXPECT_FALSE(fixed->XhasPresetDefined(1));
}

TEST_F(CompilableValuesTest, OneValueOfASlotIsReachedByItsKeyOrByItsFourBytes)
{
    // The same steps through either form: store one current value into slot 7, look it up,
    // remove it (the slot goes with its last value), and miss a value the module lacks.
    struct Form
    {
        const char* name;
        std::function<bool(XCompilableComponent&, int, int, int, int, int)> store;
        std::function<bool(XCompilableComponent&, int, int, int, int, int)> has;
        std::function<bool(XCompilableComponent&, int, int, int, int, int, juce::var&)> get;
        std::function<bool(XCompilableComponent&, int, int, int, int, int)> remove;
    };
    const auto byte = [](int v) { return static_cast<unsigned char>(v); };
    const Form forms[] = {
        { "key", [](XCompilableComponent& m, int s, int mt, int c, int a, int p) { return m.XsetCurrentValueToPreset(s, key(mt, c, a, p)); },
          [](XCompilableComponent& m, int s, int mt, int c, int a, int p) { return m.XhasPresetDefined(s, key(mt, c, a, p)); },
          [](XCompilableComponent& m, int s, int mt, int c, int a, int p, juce::var& v) { return m.XgetPresetValue(s, key(mt, c, a, p), v); },
          [](XCompilableComponent& m, int s, int mt, int c, int a, int p) { return m.XremovePresetValues(s, key(mt, c, a, p)); } },
        { "bytes",
          [byte](XCompilableComponent& m, int s, int mt, int c, int a, int p) { return m.XsetCurrentValueToPreset(s, byte(mt), byte(c), byte(a), byte(p)); },
          [byte](XCompilableComponent& m, int s, int mt, int c, int a, int p) { return m.XhasPresetDefined(s, byte(mt), byte(c), byte(a), byte(p)); },
          [byte](XCompilableComponent& m, int s, int mt, int c, int a, int p, juce::var& v) {
              return m.XgetPresetValue(s, byte(mt), byte(c), byte(a), byte(p), v);
          },
          [byte](XCompilableComponent& m, int s, int mt, int c, int a, int p) { return m.XremovePresetValues(s, byte(mt), byte(c), byte(a), byte(p)); } },
    };

    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.name);
        // A new module for each form: slot 7 has to be empty at the start.
        auto module = block(2, 1);
        ASSERT_TRUE(module->XsetCurrentValue(0, 1, 0, 3, 21));
        ASSERT_TRUE(module->XsetCurrentValue(2, 255, 0, 4, 0));

        EXPECT_FALSE(form.has(*module, 7, 0, 1, 0, 3));
        EXPECT_TRUE(form.store(*module, 7, 0, 1, 0, 3));
        // The second store adds to slot 7 instead of replacing it. The store for channel 9 fails
        // and adds nothing, so the count further down is 2.
        EXPECT_TRUE(form.store(*module, 7, 2, 255, 0, 4));
        EXPECT_FALSE(form.store(*module, 7, 0, 9, 0, 3));
        EXPECT_TRUE(form.has(*module, 7, 0, 1, 0, 3));
        EXPECT_FALSE(form.has(*module, 7, 0, 0, 0, 3));
        EXPECT_FALSE(form.has(*module, 8, 0, 1, 0, 3));

        juce::var value;
        EXPECT_TRUE(form.get(*module, 7, 0, 1, 0, 3, value));
        EXPECT_EQ(value, juce::var(21));
        EXPECT_FALSE(form.get(*module, 7, 0, 0, 0, 3, value));
        EXPECT_EQ(module->XgetPreset(7)->XgetNumberOfValues(), 2);

        EXPECT_TRUE(form.remove(*module, 7, 0, 1, 0, 3));
        EXPECT_FALSE(form.remove(*module, 7, 0, 1, 0, 3));
        // The value of parameter 4 still holds the slot, so it goes only with the second
        // successful removal.
        EXPECT_TRUE(module->XhasPresetDefined(7));
        EXPECT_TRUE(form.remove(*module, 7, 2, 255, 0, 4));
        EXPECT_FALSE(module->XhasPresetDefined(7));
    }
}

TEST_F(CompilableValuesTest, TheCopyBufferMatchesOnlyTheSameKindAndShape)
{
    auto source = block(2, 1);
    source->setBands(3);
    ASSERT_TRUE(source->XsetCurrentValue(0, 1, 0, 3, 77));
    // The buffer is a static member, one for all modules, and keeps its content after the test.
    ASSERT_TRUE(source->XsetCurrentValueToParamCopyBuffer());
    EXPECT_EQ(XCompilableComponent::C_globalModuleParamCopyBuffer.XgetNumberOfValues(), source->XgetCurrentValues()->XgetNumberOfValues());

    auto same = block(2, 1);
    same->setBands(3);
    // Same definition, 2 inputs, 1 output and 3 bands: a match needs no equal values, as same
    // still has the default where source has 77.
    EXPECT_TRUE(same->XsameAsGlobalParamCopyBuffer());
    same->setBands(4);
    EXPECT_FALSE(same->XsameAsGlobalParamCopyBuffer());
    // This block has the same points, parameters, counts and bands; its different definition is
    // what makes it fail.
    auto other = block(2, 1, C_noPresetBlockID);
    other->setBands(3);
    EXPECT_FALSE(other->XsameAsGlobalParamCopyBuffer());
}

TEST_F(CompilableValuesTest, LimitedParametersThatAreOnAreCounted)
{
    auto module = block(2, 1);
    EXPECT_EQ(module->XcheckNumberOfLimitedPowerDSPParameter(), 0);
    ASSERT_TRUE(module->XsetCurrentValue(0, 0, 0, 10, 1));
    ASSERT_TRUE(module->XsetCurrentValue(0, 1, 0, 10, 1));
    ASSERT_TRUE(module->XsetCurrentValue(0, 1, 0, 3, 1)); // not limited
    // The count is per value, not per parameter: parameter 10 is on for two channels, which gives
    // 2.
    EXPECT_EQ(module->XcheckNumberOfLimitedPowerDSPParameter(), 2);
}

namespace
{
/** A device's parameter values as the layer above would hold them, by the key's target and
    device; records every key it is asked for. */
class FakeDeviceValues : public XDeviceParameterValueSource
{
public:
    bool XgetExistingParameterValue(std::uint64_t deviceID, XDSPParameterID* key, juce::var& value) override
    {
        // A key of another class is answered with false and is not recorded.
        auto* own = dynamic_cast<XDSPOrvaneParameterID*>(key);
        if (own == nullptr)
            return false;
        // Recorded before the lookup, so keys without a held value are in the list too.
        asked.push_back({ deviceID, own->XgetDevicePhysicalID(), own->XgetModulePermID(), own->XgetDSPModType(),
                          own->XgetDSPChannelID(), own->XgetDSPAuxID(), own->XgetDSPParamID() });
        // Aux and module type are not compared, so one held entry answers for every aux of its
        // channel.
        const auto found = held.find({ own->XgetDSPChannelID(), own->XgetDSPParamID() });
        if (deviceID != C_device || found == held.end())
            return false;
        value = found->second;
        return true;
    }

    struct Asked
    {
        std::uint64_t device, keyDevice;
        int module, type, channel, aux, param;
    };
    static constexpr std::uint64_t C_device = 0x020000000077ULL;
    std::map<std::pair<int, int>, juce::var> held; // (channel, parameter) -> value
    std::vector<Asked> asked;
};

class DeviceReadBack : public CompilableValuesTest
{
protected:
    void SetUp() override
    {
        CompilableValuesTest::SetUp();
        // The source is one for the whole process. The earlier one is put back in TearDown, before
        // the device member it would otherwise point to is destroyed.
        previous = XDeviceParameterValueSource::XgetSource();
        XDeviceParameterValueSource::XsetSource(&device);
    }
    void TearDown() override
    {
        XDeviceParameterValueSource::XsetSource(previous);
        CompilableValuesTest::TearDown();
    }

    FakeDeviceValues device;
    XDeviceParameterValueSource* previous = nullptr;
};

TEST_F(DeviceReadBack, EachValueTakesWhatTheDevicesMirrorHoldsOrItsDefaultAndNobodyIsTold)
{
    auto module = block(2, 1);
    module->XsetComponentID(31);
    ASSERT_TRUE(module->XsetCurrentValue(0, 1, 0, 3, 55)); // changed since: the device's default wins
    device.held[{ 0, 3 }] = 42;
    // Parameter 4 has default 1, so a held 0 shows that zero is taken as a value and not as
    // missing.
    device.held[{ 255, 4 }] = 0;

    std::vector<std::string> calls;
    RecordingValueListener listener(calls, "listener");
    module->XaddValueChangedListener(&listener);
    module->XsetModifiedState(false);
    EXPECT_TRUE(module->XsetCurrentValueFromPhysicalDevice(FakeDeviceValues::C_device));

    juce::var value;
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 0, 0, 3), value));
    EXPECT_EQ(value, juce::var(42));
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 1, 0, 3), value));
    EXPECT_EQ(value, juce::var(7)) << "no mirror: the default";
    ASSERT_TRUE(module->XgetCurrentValue(key(2, 255, 0, 4), value));
    EXPECT_EQ(value, juce::var(0));
    // The values are the device's own, which the controls follow while it is online: reading
    // them back tells no listener and leaves the module unmodified.
    EXPECT_THAT(calls, testing::IsEmpty());
    EXPECT_FALSE(module->XisModified());

    // Each key names the device, the module by its component ID and the value's four bytes.
    ASSERT_FALSE(device.asked.empty());
    bool gainAsked = false;
    // The loop checks what all keys share; gainAsked adds that one known value, channel 0 of
    // parameter 3, was really among them.
    for (const auto& a : device.asked)
    {
        EXPECT_EQ(a.device, FakeDeviceValues::C_device);
        EXPECT_EQ(a.keyDevice, FakeDeviceValues::C_device);
        EXPECT_EQ(a.module, 31);
        gainAsked = gainAsked || (a.channel == 0 && a.aux == 0 && a.param == 3 && a.type == 0);
    }
    EXPECT_TRUE(gainAsked);
}

TEST_F(DeviceReadBack, NoDeviceAndOtherGenerationsAskNothing)
{
    auto module = block(1, 1);
    ASSERT_TRUE(module->XsetCurrentValue(0, 0, 0, 3, 55));
    device.held[{ 0, 3 }] = 42;
    // Device 0 stands for no device: the call succeeds and asks nothing, although 42 is held. The
    // value ends at the default 7 after the two calls.
    EXPECT_TRUE(module->XsetCurrentValueFromPhysicalDevice(0));
    module->XapplyDefaultValueToModule();
    EXPECT_TRUE(device.asked.empty());
    juce::var value;
    ASSERT_TRUE(module->XgetCurrentValue(key(0, 0, 0, 3), value));
    EXPECT_EQ(value, juce::var(7));
}
} // namespace
