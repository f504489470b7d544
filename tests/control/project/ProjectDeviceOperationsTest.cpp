// What the project does over all its devices at once: a preset recalled, copied or removed on
// every DSP device (every one is asked even after another failed, and only a change marks the
// project), the lists gathered from the DSP devices, and the bill of materials numbered in
// child order. The devices are the real design classes with their DSP side recorded.
#include "../design/CardDeviceTestSupport.h"

#include "compilable/XDSP3rdPartyControlList.h"
#include "compilable/XModulePreset.h"
#include "design/XDravikControlDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XPellanorDSPDevice.h"
#include "design/XQuorrelDevice.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XSystemComponent.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
// The first four IDs must agree with the definition rows below and with the factory rows of the
// fixture: a device is created by its ID, and the row decides which class comes out. The fixture
// adds no row for 70000.
constexpr OrvaneObjectID C_platformID = 7100501;
constexpr OrvaneObjectID C_olderID = 7100502;
constexpr OrvaneObjectID C_consoleID = 7100503;
constexpr OrvaneObjectID C_plainID = 7100504;
constexpr OrvaneObjectID C_systemComponentID = 70000;

const char* const C_definitionRows[] = {
    R"(<DEFINITION ID="7100501" NAME="PLATFORM_DSP" DESC="Platform DSP device"/>)",
    R"(<DEFINITION ID="7100502" NAME="OLDER_DSP" DESC="Older-family DSP device"/>)",
    R"(<DEFINITION ID="7100503" NAME="CONSOLE" DESC="Console"/>)",
    R"(<DEFINITION ID="7100504" NAME="PLAIN" DESC="Control device"/>)",
};

/** The calls of all devices of a test, in the order they came. */
std::vector<std::string> g_calls;

/** A design device whose preset side answers as the test says and notes what it was asked. */
template <class Base>
class XPresetRecorder : public Base
{
public:
    using Base::Base;

    std::string tag;
    // What activate, copy and remove return. The call is noted first, so a device that answers
    // false still shows up in the list.
    bool answer = true;
    // Replaces the base class's own answer, which is never consulted, so a test can turn a real
    // design class into a DSP device or out of one.
    bool dsp = true;

    bool XisDSPDevice() override { return dsp; }
    bool XactivateDevicePreset(bool online, unsigned short preset) override
    {
        return note("activate " + std::to_string(online) + " " + std::to_string(preset));
    }
    bool XcopyPresetValues(unsigned short from, unsigned short to) override
    {
        return note("copy " + std::to_string(from) + " " + std::to_string(to));
    }
    bool XremovePresetValues(unsigned short preset) override { return note("remove " + std::to_string(preset)); }
    void XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset) override
    {
        note("values " + std::to_string(preset));
        // The list gets the address of this device's own member, so the entry identifies the
        // device and is valid only while the device lives.
        list.add(&value);
    }
    void XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list) override
    {
        note("names");
        list.add(&config);
    }

    XModuleValue value;
    XDSP3rdPartyConfigData config;

private:
    bool note(const std::string& call)
    {
        g_calls.push_back(call + ":" + tag);
        return answer;
    }
};

using XPlatform = XPresetRecorder<XDravikDSPDevice>;
using XOlder = XPresetRecorder<XPellanorDSPDevice>;
using XConsole = XPresetRecorder<XQuorrelDevice>;

// The constructor holds the definitions, adds the factory rows and then makes an empty project;
// the destructor takes the project down before the rows. Tests fill the project through add() or
// addMixed() and read the outcome from the project and g_calls.
class ProjectDeviceOperationsTest : public CardDeviceTest
{
protected:
    ProjectDeviceOperationsTest()
    {
        // The list is global and outlives a fixture, so calls of an earlier test must go first.
        g_calls.clear();
        XregisterEngineObjects();
        for (const char* row : C_definitionRows)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        project = make<XProjectContainer>(130001);
    }
    ~ProjectDeviceOperationsTest() override
    {
        // Done by hand because the members are destroyed only after this body has run, which would
        // be after the rows are gone.
        project.reset();
        XObjectFactory::XremoveRows(rows);
    }

    template <class T>
    T* add(OrvaneObjectID id, const std::string& tag = {}, bool answer = true)
    {
        auto* object = XBaseObject::XcreateObject(id, project.get(), nullptr);
        auto* typed = dynamic_cast<T*>(object);
        EXPECT_NE(typed, nullptr) << id;
        // The two classes used as they are have no tag or answer member. The condition must be
        // constexpr, since with a plain if the assignments would be compiled for them too and
        // fail.
        if constexpr (! std::is_same_v<T, XDravikControlDevice> && ! std::is_same_v<T, XSystemComponent>)
        {
            typed->tag = tag;
            typed->answer = answer;
        }
        project->XaddChild(object);
        return typed;
    }

    /** A platform DSP device, a control device (no DSP device), an older-family DSP device and a console that is
        no DSP device (no definition of its family gives it the DSP compile type), answering as
        given. */
    void addMixed(bool platform, bool older, bool console)
    {
        // The order of these calls is the child order that the expected call lists rely on. The
        // plain control device records nothing, so it never appears in them.
        add<XPlatform>(C_platformID, "platform", platform);
        add<XDravikControlDevice>(C_plainID);
        add<XOlder>(C_olderID, "older", older);
        // The flag keeps the console out of the gathered lists only. The expected calls show that
        // activate, copy and remove still reach it, so those do not depend on XisDSPDevice.
        add<XConsole>(C_consoleID, "console", console)->dsp = false;
    }

    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XclassRowWithData<XPlatform, XPhysicalDevice>(C_platformID, C_platformID),
        XObjectFactory::XclassRowWithData<XOlder, XPhysicalDevice>(C_olderID, C_olderID),
        XObjectFactory::XclassRowWithData<XConsole, XPhysicalDevice>(C_consoleID, C_consoleID),
        XObjectFactory::XclassRowWithData<XDravikControlDevice, XPhysicalDevice>(C_plainID, C_plainID),
    };
    std::unique_ptr<XProjectContainer> project;
};

enum class Operation
{
    Activate,
    ActivateOnline,
    Copy,
    Remove
};

// One operation with the answers the devices give and what must come of it. The platform, older
// and console fields are answers, not presence, and have no effect when withDevices is false.
struct PresetCase
{
    const char* name;
    Operation operation;
    bool withDevices;
    bool platform, older, console;
    bool result;
    bool marksModified;
    std::vector<std::string> calls;
};

class PresetsOverAllDevices : public ProjectDeviceOperationsTest, public testing::WithParamInterface<PresetCase>
{
};

TEST_P(PresetsOverAllDevices, EveryDSPDeviceIsAskedInChildOrderAndOnlyAChangeMarksTheProject)
{
    const auto& c = GetParam();
    if (c.withDevices)
        addMixed(c.platform, c.older, c.console);
    // Building the project may leave modified marks on it and its children. Both are cleared so
    // that the last check sees only the operation's own effect.
    project->XpropagateChildModifiedState(false);
    project->XsetModifiedState(false);
    g_calls.clear();

    bool result = false;
    switch (c.operation)
    {
        case Operation::Activate: result = project->XactivatePreset(false, 4); break;
        case Operation::ActivateOnline: result = project->XactivatePreset(true, 199); break;
        case Operation::Copy: result = project->XcopyPresetValues(2, 9); break;
        case Operation::Remove: result = project->XremovePresetValues(7); break;
    }
    // The expected result is true only if each device asked said true, which also holds when there
    // is none.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_calls, c.calls);
    // Copy and remove mark the project even when one device fails, activation does not, and
    // nothing is marked without devices.
    EXPECT_EQ(project->XisModified(), c.marksModified);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresetsOverAllDevices,
    testing::Values(
        PresetCase { "activateWithoutDevices", Operation::Activate, false, true, true, true, true, false, {} },
        PresetCase { "activateAll", Operation::Activate, true, true, true, true, true, false,
                     { "activate 0 4:platform", "activate 0 4:older", "activate 0 4:console" } },
        PresetCase { "activateOnlineFirstFails", Operation::ActivateOnline, true, false, true, true, false, false,
                     { "activate 1 199:platform", "activate 1 199:older", "activate 1 199:console" } },
        PresetCase { "copyOneFails", Operation::Copy, true, true, false, true, false, true,
                     { "copy 2 9:platform", "copy 2 9:older", "copy 2 9:console" } },
        PresetCase { "copyWithoutDevices", Operation::Copy, false, true, true, true, true, false, {} },
        PresetCase { "removeLastFails", Operation::Remove, true, true, true, false, false, true,
                     { "remove 7:platform", "remove 7:older", "remove 7:console" } },
        PresetCase { "removeWithoutDevices", Operation::Remove, false, true, true, true, true, false, {} }),
    [](const testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectDeviceOperationsTest, OnlyADeviceThatIsADSPDeviceGivesItsValuesAndNames)
{
    addMixed(true, true, true);
    // Keeps dsp at its default of true and is added last, so its entries stand at index 2 behind
    // platform and older.
    auto* dspConsole = add<XConsole>(C_consoleID, "dsp console");
    g_calls.clear();

    juce::Array<XModuleValue*> values;
    project->XfillProjectPresetList(values, 12);
    juce::Array<XDSP3rdPartyConfigData*> names;
    project->XfillProject3rdPartyControlConfigList(names);

    // The console built without its family's definition is no DSP device; the second says it is.
    EXPECT_EQ(g_calls, std::vector<std::string>({ "values 12:platform", "values 12:older", "values 12:dsp console",
                                                  "names:platform", "names:older", "names:dsp console" }));
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[2], &dspConsole->value);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[2], &dspConsole->config);
}

TEST_F(ProjectDeviceOperationsTest, ThePlatformDSPDevicesAreListedInChildOrder)
{
    juce::Array<XDravikDSPDevice*> list;
    EXPECT_FALSE(project->XgetProjectDravikDSPDeviceList(list));
    EXPECT_TRUE(list.isEmpty());

    auto* first = add<XPlatform>(C_platformID, "first");
    add<XOlder>(C_olderID, "older");
    auto* second = add<XPlatform>(C_platformID, "second");
    ASSERT_TRUE(project->XgetProjectDravikDSPDeviceList(list));
    // The older-family device between the two is left out although its XisDSPDevice answers true;
    // only the platform devices are listed.
    EXPECT_EQ(list, juce::Array<XDravikDSPDevice*>({ first, second }));
}

TEST_F(ProjectDeviceOperationsTest, BillOfMaterialsNumbersDevicesAndSystemComponentsInChildOrder)
{
    auto* platform = add<XPlatform>(C_platformID, "platform");
    // A drawing is a component too, but no equipment: it gets no record and no number.
    auto* label = XBaseObject::XcreateObject(70010, project.get(), nullptr);
    ASSERT_NE(dynamic_cast<XComponent*>(label), nullptr);
    project->XaddChild(label);
    auto* box = add<XSystemComponent>(C_systemComponentID);
    auto* older = add<XOlder>(C_olderID, "older");
    ASSERT_NE(box, nullptr);
    platform->XsetName("Hall DSP");
    box->XsetName("Amplifier rack");
    older->XsetName("Foyer DSP");

    juce::Array<XBOMData*> list;
    project->XfillProjectBOMList(list);
    // The list holds raw pointers and deletes nothing. The owned array deletes the records at the
    // end, and takes them before the first ASSERT so that an early return leaks none.
    juce::OwnedArray<XBOMData> owned;
    owned.addArray(list);

    ASSERT_EQ(list.size(), 3);
    std::vector<int> numbers;
    // The record points at the component's own name instead of holding a copy, so the comparison
    // below is by address and the record's name is usable only as long as the component lives.
    std::vector<const juce::String*> names;
    for (auto* record : list)
    {
        numbers.push_back(record->m_equipmentNumber);
        names.push_back(record->m_componentName);
    }
    EXPECT_EQ(numbers, std::vector<int>({ 1, 2, 3 }));
    EXPECT_EQ(names, std::vector<const juce::String*>({ &platform->XgetComponentName(), &box->XgetComponentName(),
                                                        &older->XgetComponentName() }));

    // A project without devices or components gives no record.
    auto empty = make<XProjectContainer>(130001);
    juce::Array<XBOMData*> none;
    empty->XfillProjectBOMList(none);
    EXPECT_TRUE(none.isEmpty());
}
} // namespace
