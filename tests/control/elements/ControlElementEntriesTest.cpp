// Control elements inside a project: the parameter children of every kind they read (third-party
// under both names, the native parameter of the older form in the element's own attributes,
// generic parameters with their name and value table), the property entries each kind of
// element offers, the queries and the operations on their binding, the tooltip built from the
// project's names, and how the element moves between its proxies and a design module.
#include "ElementObserver.h"
#include "ElementTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "compilable/XModulePreset.h"
#include "definitions/XDSPModuleDefinition.h"
#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "elements/XControlPresetButtonComponent.h"
#include "elements/XDeviceMaps.h"
#include "foundation/XLiteral.h"
#include "model/XDocumentContainer.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "identity/XDravikDeviceID.h"
#include "proxies/XProxyObjects.h"
#include "setting/XSystemSetting.h"

#include <map>
#include <set>

using namespace dravik::test;

namespace
{
// These numbers are repeated as text in the definitions parsed below, 7100442 for the module and
// 2500041 for the protocol, and each loader's return value is compared with its constant. Changing
// one here means changing the XML as well. C_elementID + 10 is taken too: the fixture registers
// the element with the switchable write under it.
constexpr OrvaneObjectID C_elementID = 7100441;
constexpr OrvaneObjectID C_moduleID = 7100442;
constexpr OrvaneObjectID C_protocolID = 2500041;

/** A project as the elements ask it: device names are those of its children, module and
    parameter names are made of the numbers asked for. */
class XTestElementProject : public XDocumentContainer, public XElementHostProject
{
public:
    bool XisProjectContainer() const override { return true; }
    int XgetProjectOptionMasterDevicePermID(int role) const override { return role == 0 ? 5 : 6; }
    // Device and module stay visible in the answer, so a test can tell which pair the element
    // asked for: device 3 and module 7 give "Module 3.7". Where an expected text reads "Module 3.7
    // (7)", the number in parentheses does not come from here.
    juce::String XgetProjectDeviceModuleName(unsigned short device, unsigned short module) override
    {
        return "Module " + juce::String(device) + "." + juce::String(module);
    }
    // Device and module are ignored, so parameter 1 is "Param 1" on every device. Expected texts
    // can therefore differ in their device or module part while this part stays the same.
    juce::String XgetProjectDeviceModuleParamName(unsigned short, unsigned short, unsigned char parameter) override
    {
        return "Param " + juce::String(parameter);
    }
};

/** A DSP module definition "ENTRYMOD" with a parameter that takes presets (1), one that does
    not (3), a binary one (6) and one that names its three values and has a unit (7). */
std::unique_ptr<XObjectDefinition> moduleDefinition()
{
    // Several tests lean on these attributes. The step 5 of parameter 1 is why a written 17 is
    // stored as 15, while 20 and 35 pass unchanged. NO_PRESET on 3 and the value type of 6 decide
    // the preset and binary queries. The names and the unit of 7 give displays such as "On%" and
    // "Auto%".
    const auto element = parsed(R"(<DEFINITION ID="7100442" NAME="ENTRYMOD">
        <IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>
        <DSP_PARAMETER ID="1" NAME="Gain" D_MIN="0" D_MAX="100" D_STEP="5" DEFAULT="10"/>
        <DSP_PARAMETER ID="3" NAME="Level" D_MIN="0" D_MAX="100" NO_PRESET="TRUE"/>
        <DSP_PARAMETER ID="6" NAME="Coefficients" VT="4"/>
        <DSP_PARAMETER ID="7" NAME="Mode" D_MIN="0" D_MAX="2" UNIT="%" MAP_STR="TRUE" STR_0="Off" STR_1="On" STR_2="Auto"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    // The loader returns the ID it read. EXPECT is used because ASSERT needs a function that
    // returns void, so after a mismatch the definition is still returned and the failure shows up
    // in the test that asked for it.
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_moduleID));
    return definition;
}

/** A described protocol whose read message 5 names value table 1. */
std::unique_ptr<XObjectDefinition> protocolDefinition()
{
    // Message 5 points to value table 1 through LOOKUP_TABLE and message 6 is the same without
    // that attribute, so the two differ in the table alone. The protocol's name "Tables" is also
    // expected later as part of a parameter's description.
    const auto element = parsed(R"(<DEFINITION ID="2500041" NAME="Tables" CUSTOM="TRUE" TRANSPORT="0" REMOTE_PORT="4001">
        <VALUE_TABLE TABLE_ID="1"><ENTRY DSP="0" UI="0" DS="off"/><ENTRY DSP="1" UI="1" DS="on"/></VALUE_TABLE>
        <KEY_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Channel" DEFAULT="1"/>
        <MSG ID="5" NAME="Read" IN_OUT="0" LOOKUP_TABLE="1"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG>
        <MSG ID="6" NAME="Plain" IN_OUT="0"><FIELD ID="0" FIELD_D_TYPE="10" WIDTH="1"/></MSG></DEFINITION>)");
    auto definition = std::make_unique<XGenericProtocolDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_protocolID));
    return definition;
}

/** A module of the definition above, its current values built. */
class XEntryModule : public XDSPModuleComponent
{
};

/** An element whose forced write a test may switch. */
class XForcingElement : public XControlBaseComponent
{
public:
    using XControlBaseComponent::xsetForcedWrite;
};

// Channel and aux are counted from zero here and shown from one: channel 2 and aux 4 appear as "Ch
// 3" and "Aux 5". The value 255 stands for no channel or no aux in the tooltip cases. Device 3 is
// the fixture's "Hall DSP", and the module's number is fixed at 7.
std::string native(int parameter, int channel = 0, int aux = 0, int device = 3, const char* module = "ENTRYMOD")
{
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"" + std::string(module) + "\" DEVICE_PERM_ID=\"" + std::to_string(device)
           + "\" MID=\"7\" MT=\"0\" C=\"" + std::to_string(channel) + "\" A=\"" + std::to_string(aux) + "\" P=\""
           + std::to_string(parameter) + "\"/>";
}

// The attributes are appended directly behind a closing quote, so a caller has to start them with
// a space, as in " READ_MSG_ID=\"5\"". The key becomes the child of the control; the default one
// holds the number 7. Device 4 is the fixture's "Projector".
std::string generic(unsigned int protocol, const std::string& attributes = "", const std::string& key = "<KEY_ATTR T=\"8\" V=\"7\"/>")
{
    return "<GENERIC_CONTROL IP=\"10.0.0.9\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"" + std::to_string(protocol) + "\"" + attributes + ">"
           + key + "</GENERIC_CONTROL>";
}

// Fixture that keeps a project with two named devices, the two installed definitions and the
// factory rows for the classes under test. Tests build their elements through element(), attach
// them to proxies or to a module from module(), and read their property entries through entries()
// and entry().
class ControlEntriesTest : public LogCaptureTest
{
protected:
    // The members are already built when this body runs, so both definitions are installed and the
    // project exists before any class is registered or any device is added. The registrations come
    // first because objects are made through the factory afterwards.
    ControlEntriesTest()
    {
        XregisterProxyObjects();
        XregisterElementObjects();
        XregisterCompilableObjects();
        // The factory is reached through static functions and so outlives the fixture. The
        // destructor takes the same rows out again, which leaves the IDs free for the next test's
        // fixture.
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        project.XobjectInitialize();
        // The IDs are the ones the control XML names in DEVICE_PERM_ID: native() defaults to 3 and
        // generic() uses 4. A device number without a child here, such as 0, has no name to offer,
        // and its parameter is described with "Unknown".
        for (const auto& [id, name] : { std::pair<unsigned short, const char*> { 3, "Hall DSP" }, { 4, "Projector" } })
        {
            auto* device = new XTestComponent();
            device->XobjectInitialize();
            device->XsetComponentID(id);
            device->XsetName(name);
            project.XaddChild(device);
        }
        // The setting belongs to a process-wide instance, and the test of the property entries
        // switches it for each case without putting it back. Saving it here and restoring it in
        // the destructor keeps one test's choice from reaching the next.
        superUser = XSystemSetting::XgetInstance()->m_superUser;
    }
    ~ControlEntriesTest() override
    {
        XSystemSetting::XgetInstance()->m_superUser = superUser;
        XObjectFactory::XremoveRows(rows);
    }

    /** An element of the class loaded from the attributes and children, inside the project
        (parent null: outside any project). */
    template <class T = XControlBaseComponent>
    std::unique_ptr<T> element(const std::string& attributes, const std::string& children, OrvaneObjectID id = C_elementID,
                               XBaseObject* parent = nullptr)
    {
        // A call without a parent puts the element into the fixture's project. A test that needs
        // an element outside it calls make with the ID alone, as the test of the entry names does
        // near its end. The parent is given before the XML is loaded.
        auto made = make<T>(id, parent != nullptr ? parent : &project);
        // A function that returns a value cannot use ASSERT, so the failure is recorded here and
        // the null pointer is passed on. Tests that go on to use the element in a loop check it
        // again with ASSERT_NE.
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        const auto xml = parsed("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        // The attributes and children are streamed into the failure message because most callers
        // run through a table, where the line number alone would not tell which case failed to
        // load.
        EXPECT_TRUE(made->XloadXML(xml.get())) << attributes << children;
        return made;
    }

    // Maps each entry's key to whether it can be edited. With flag2 false the caller locks the
    // list, which the test of the entries uses to see which locks follow the caller and which do
    // not.
    static std::map<int, bool> entries(XControlBaseComponent& element, bool flag1 = true, bool flag2 = true)
    {
        return controlEntries(element, flag1, flag2);
    }

    // The list is local, so the value is returned as a var of its own and not as a reference into
    // the list. Both flags are true: the caller does not lock anything.
    static juce::var entry(XControlBaseComponent& element, int key)
    {
        XPropertyDataList list;
        EXPECT_TRUE(element.XloadPropertyAttributes(list, true, true));
        return list.XgetData(static_cast<OrvanePropertyID>(key));
    }

    std::unique_ptr<XEntryModule> module() { return moduleWithValues<XEntryModule>(C_moduleID); }

    // Members are destroyed in reverse order of declaration. With the definitions and rows
    // declared before the project, the project and the devices in it go first, while the
    // definitions are still installed. Keep new definitions above the project as well.
    ScopedDefinition moduleRow { OrvaneDefintionLibraryType_DSPModule, C_moduleID, moduleDefinition() };
    ScopedDefinition protocolRow { OrvaneDefintionLibraryType_GenericProtocol, C_protocolID, protocolDefinition() };
    // The module class is registered under the same number as its definition, since module() asks
    // for it by C_moduleID. The element with the switchable write has a row of its own because
    // make creates the class registered for the ID.
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XControlBaseComponent>(C_elementID, C_elementID),
                                          XObjectFactory::XclassRow<XForcingElement>(C_elementID + 10, C_elementID + 10),
                                          XObjectFactory::XclassRow<XEntryModule>(C_moduleID, C_moduleID) };
    XTestElementProject project;
    bool superUser = false;
};
} // namespace

// ---- the parameter children --------------------------------------------------------------------

TEST_F(ControlEntriesTest, EveryKindOfParameterChildIsReadIntoTheList)
{
    // Each case gives the attributes and children of one element and the list they have to become,
    // in order. The text is a different property for each kind, so the loop below first checks the
    // class of a parameter and then compares the property that belongs to it.
    struct Expected
    {
        const char* kind; // "native", "third", "generic"
        juce::String text; // third-party: its address; generic: its name; native: its module
    };
    // The control type follows from the attributes: 1 is native, 2 third-party and 3 generic; a
    // Lua driver's 4 is checked in another test. In the case with both names the older child
    // stands first in the XML but second in the list, so the children are collected by name and
    // not in document order.
    const struct
    {
        const char* name;
        std::string attributes;
        std::string children;
        int controlType;
        std::vector<Expected> parameters;
    } cases[] = {
        { "third party", "THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL IP=\"10.0.0.7\" PORT=\"4001\"/>", 2, { { "third", "10.0.0.7" } } },
        { "third party, older name", "3RD_PARTY=\"TRUE\"", "<3RD_PARTY_CONTROL IP=\"10.0.0.8\" PORT=\"23\"/>", 2,
          { { "third", "10.0.0.8" } } },
        { "both names, the newer first", "THIRD_PARTY=\"TRUE\"",
          "<3RD_PARTY_CONTROL IP=\"10.0.0.8\"/><THIRD_PARTY_CONTROL IP=\"10.0.0.7\"/>", 2,
          { { "third", "10.0.0.7" }, { "third", "10.0.0.8" } } },
        { "older native form", "MOD_DEF_NAME=\"ENTRYMOD\" DSP_TYPE=\"1\" DEV_ID=\"3\" MOD_ID=\"7\" MOD_TYPE=\"0\" CHNL_ID=\"1\" AUX_ID=\"0\" PARAM_ID=\"3\"", "",
          1, { { "native", "ENTRYMOD" } } },
        { "older form and a child", "MOD_DEF_NAME=\"ENTRYMOD\" DSP_TYPE=\"1\" DEV_ID=\"3\" MOD_ID=\"7\" MOD_TYPE=\"0\" CHNL_ID=\"1\" AUX_ID=\"0\" PARAM_ID=\"3\"",
          native(1), 1, { { "native", "ENTRYMOD" }, { "native", "ENTRYMOD" } } },
        { "generic without a name takes the description", "GENERIC=\"TRUE\" CTRL_DESC=\"Volume\"", generic(C_protocolID), 3,
          { { "generic", "Volume" } } },
        { "generic with a name keeps it", "GENERIC=\"TRUE\" CTRL_DESC=\"Volume\"", generic(C_protocolID, " DESC_NAME=\"Own\""), 3,
          { { "generic", "Own" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.children);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->XgetControlType(), c.controlType);
        // This has to be an ASSERT: the loop below indexes the element's list by the number of
        // expected parameters, and a shorter list would hand it parameters that are not there.
        ASSERT_EQ(made->XgetNumberOfDSPParameters(), static_cast<int>(c.parameters.size()));
        for (size_t i = 0; i < c.parameters.size(); ++i)
        {
            auto* parameter = made->XgetDSPParameter(static_cast<int>(i));
            // Copied into a std::string so that == compares the characters. Comparing the const
            // char pointers themselves would depend on whether equal literals share one address.
            const std::string kind = c.parameters[i].kind;
            if (kind == "third")
            {
                auto* third = dynamic_cast<XDSP3rdPartyParameterID*>(parameter);
                ASSERT_NE(third, nullptr) << i;
                EXPECT_EQ(third->m_deviceIP, c.parameters[i].text) << i;
            }
            else if (kind == "generic")
            {
                ASSERT_NE(dynamic_cast<XDSPGenericParameterID*>(parameter), nullptr) << i;
                EXPECT_EQ(parameter->XgetParameterDescriptionName(), c.parameters[i].text) << i;
            }
            else
            {
                ASSERT_NE(dynamic_cast<XDSPOrvaneParameterID*>(parameter), nullptr) << i;
                EXPECT_EQ(parameter->XgetModuleDefinitionName(), c.parameters[i].text) << i;
            }
        }
    }

    // The older form's parameter is the one of the element's own attributes.
    auto older = element("MOD_DEF_NAME=\"ENTRYMOD\" DSP_TYPE=\"1\" DEV_ID=\"3\" MOD_ID=\"7\" MOD_TYPE=\"0\" CHNL_ID=\"1\" AUX_ID=\"0\" PARAM_ID=\"3\"", "");
    // The four values are the attributes CHNL_ID, PARAM_ID, DEV_ID and MOD_ID given above. The
    // loop compared only the module's name, so this is where a mix-up between these numbers would
    // be noticed.
    EXPECT_EQ(older->XgetDSPParameter(0)->XgetDSPChannelID(), 1);
    EXPECT_EQ(older->XgetDSPParameter(0)->XgetDSPParamID(), 3);
    EXPECT_EQ(older->XgetDSPParameter(0)->XgetDeviceProjectPermID(), 3);
    EXPECT_EQ(older->XgetDSPParameter(0)->XgetModulePermID(), 7);
}

TEST_F(ControlEntriesTest, OnlyAGenericElementOfADescribedProtocolHasTheValueTableOfItsMessages)
{
    // The first case passes through three lookups: READ_MSG_ID 5 finds the message, its
    // LOOKUP_TABLE names table 1, and the protocol holds that table. Each other case changes one
    // thing: message 6 names no table, protocol 2500042 has no definition, and the last element is
    // of another kind although protocol and message are those of the first.
    const struct
    {
        const char* attributes;
        std::string child;
        bool table;
    } cases[] = {
        { "GENERIC=\"TRUE\"", generic(C_protocolID, " READ_MSG_ID=\"5\""), true },
        { "GENERIC=\"TRUE\"", generic(C_protocolID, " READ_MSG_ID=\"6\""), false },   // a message without table
        { "GENERIC=\"TRUE\"", generic(2500042, " READ_MSG_ID=\"5\""), false },        // a protocol not installed
        { "LUA_DRIVER=\"TRUE\"", generic(C_protocolID, " READ_MSG_ID=\"5\""), false }, // a driver converts in its script
    };
    for (const auto& c : cases)
    {
        auto made = element(c.attributes, c.child);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->XhasLookupTable(), c.table) << c.attributes << c.child;
    }
}

// ---- property entries ----------------------------------------------------------------------------

TEST_F(ControlEntriesTest, EachKindOfElementOffersItsEntries)
{
    // These four entries are offered by each element of the plain class in the table, whatever it
    // is bound to. They are also the ones that remain for an element outside a project, as the
    // next test shows.
    const std::map<int, bool> tail { { 23, true }, { 24, true }, { 25, true }, { 95, true } };
    // The map is taken by value and completed in place. Inserting a range leaves keys that are
    // already present untouched, so an entry a case lists itself wins over the one in the tail.
    const auto with = [&tail](std::map<int, bool> own) {
        own.insert(tail.begin(), tail.end());
        return own;
    };
    // The generic and Lua rows differ in who decides the lock. Entries 144, 145 and 163 of a
    // generic element are opened by the super user and stay open under a locking caller, hence the
    // last column. For a Lua driver the same entries are open to everyone and follow the caller.
    // The preset button does not use with(), as it lacks 23, 24 and 25.
    const struct
    {
        const char* name;
        OrvaneObjectID id;
        std::string attributes;
        std::string children;
        bool superUser;
        std::map<int, bool> expected;
        std::set<int> callerIndependent; // besides 19: entries whose lock the caller does not decide
    } cases[] = {
        { "native, two parameters", C_elementID, "", native(1) + native(1, 1), false, with({ { 15, false }, { 16, false }, { 19, true } }) },
        { "native as super user", C_elementID, "", native(1), true,
          with({ { 15, false }, { 16, false }, { 19, true }, { 161, true } }) },
        { "preset button", 112012, "", native(1), true,
          // the leaf has no range entries of its own
          { { 13, false }, { 14, false }, { 15, false }, { 16, false }, { 17, false }, { 18, false }, { 95, true } } },
        { "generic, one parameter", C_elementID, "GENERIC=\"TRUE\"", generic(C_protocolID), false,
          with({ { 13, false }, { 144, false }, { 145, false }, { 163, false } }) },
        { "generic as super user", C_elementID, "GENERIC=\"TRUE\"", generic(C_protocolID), true,
          with({ { 13, false }, { 139, true }, { 143, true }, { 144, true }, { 145, true }, { 160, true }, { 161, true }, { 163, true } }),
          { 144, 145, 163 } },
        { "generic, two parameters", C_elementID, "GENERIC=\"TRUE\"", generic(C_protocolID) + generic(C_protocolID, " WRITE_MSG_ID=\"6\""),
          false, with({ { 19, true }, { 144, false }, { 145, false } }) },
        { "Lua driver, one parameter", C_elementID, "LUA_DRIVER=\"TRUE\"", generic(4000001), false,
          with({ { 13, false }, { 144, true }, { 145, true }, { 161, true }, { 163, true }, { 202, true } }) },
        { "Lua driver, two parameters", C_elementID, "LUA_DRIVER=\"TRUE\"", generic(4000001) + generic(4000001, " WRITE_MSG_ID=\"6\""),
          false, with({ { 19, true }, { 144, true }, { 145, true } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set for every case, also when false, because the setting keeps its value from one case
        // to the next. It comes before the element is made, so loading and listing see the same
        // user.
        XSystemSetting::XgetInstance()->m_superUser = c.superUser;
        auto made = element(c.attributes, c.children, c.id);
        ASSERT_NE(made, nullptr);
        // Whole maps are compared, so a missing entry, an extra one or a wrong lock fails the
        // case. The loop after it then asks for the same list from a locking caller and looks only
        // at the locks.
        EXPECT_EQ(entries(*made), c.expected);
        // A caller that locks the list leaves nothing of these editable.
        for (const auto& [key, editable] : entries(*made, true, false))
            if (key != 19 && c.callerIndependent.count(key) == 0)
                EXPECT_FALSE(editable) << key;
    }
}

TEST_F(ControlEntriesTest, TheEntriesNameTheProjectsDeviceModuleAndParameter)
{
    // Parameter 1 on channel 2 and aux 4 of module 7 in device 3. Entry 13 is the device, 14 the
    // module and 15 the parameter, each number repeated in parentheses for the last two. Entries
    // 17 and 18 are channel and aux counted from one, so 2 becomes 3 and 4 becomes 5.
    auto preset = element<XControlPresetButtonComponent>("", native(1, 2, 4), 112012);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(entry(*preset, 13).toString(), "Hall DSP");
    EXPECT_EQ(entry(*preset, 14).toString(), "Module 3.7 (7)");
    EXPECT_EQ(entry(*preset, 15).toString(), "Param 1 (1)");
    EXPECT_EQ(static_cast<int>(entry(*preset, 17)), 3);
    EXPECT_EQ(static_cast<int>(entry(*preset, 18)), 5);

    // Entry 19 holds one text for each parameter, in the order of the list. The second is channel
    // 2 and aux 0 on device 4, hence "Projector" and "Ch 3 Aux 1". The parameter's own name is not
    // part of these texts.
    auto two = element("", native(1, 0, 1) + native(3, 2, 0, 4));
    const auto texts = entry(*two, 19);
    ASSERT_TRUE(texts.isArray());
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].toString(), "Hall DSP\n  Module 3.7 (7): Ch 1 Aux 2");
    EXPECT_EQ(texts[1].toString(), "Projector\n  Module 4.7 (7): Ch 3 Aux 1");

    // Entry 202 shows the first key attribute when it holds a text. The element after this one has
    // the default key with a number in it, and a fixed text takes its place.
    auto named = element("LUA_DRIVER=\"TRUE\"", generic(4000001, "", "<KEY_ATTR T=\"12\" V=\"Volume\" > </KEY_ATTR>"));
    EXPECT_EQ(entry(*named, 202).toString(), "Volume");
    EXPECT_EQ(entry(*named, 13).toString(), "Projector");
    auto numbered = element("LUA_DRIVER=\"TRUE\"", generic(4000001));
    EXPECT_EQ(entry(*numbered, 202).toString(), "Unknown object name");

    // Outside a project an element offers only what needs no project.
    auto outside = make<XControlBaseComponent>(C_elementID);
    const auto xml = parsed("<COMPONENT GENERIC=\"TRUE\">" + generic(C_protocolID) + "</COMPONENT>");
    ASSERT_TRUE(outside->XloadXML(xml.get()));
    EXPECT_EQ(entries(*outside), (std::map<int, bool> { { 23, true }, { 24, true }, { 25, true }, { 95, true } }));
}

// ---- binding -------------------------------------------------------------------------------------

TEST_F(ControlEntriesTest, TheQueriesOnTheBindingAnswerByControlTypeAndDefinition)
{
    // The three flags and the process type are independent answers. Preset and binary come from
    // the module definition, so they are false for the third-party, generic and Lua cases and for
    // a module name that has no definition. The process type is 3 for those other kinds, while a
    // native element has 0 unless DVK_PROC_T says otherwise. READ_ENABLE alone does not count as
    // periodic reading.
    const struct
    {
        const char* name;
        std::string attributes;
        std::string children;
        bool preset, binary, periodic;
        int processType;
    } cases[] = {
        { "native", "", native(1), true, false, false, 0 },
        { "native without presets", "", native(3), false, false, false, 0 },
        { "native binary", "", native(6), true, true, false, 0 },
        { "native of another processor", "", "<DSP_CONTROL DSP_TYPE=\"1\" DVK_PROC_T=\"2\" MN=\"ENTRYMOD\" MT=\"0\" P=\"1\"/>", true, false,
          false, 2 },
        { "native without definition", "", native(1, 0, 0, 3, "NOSUCHMOD"), false, false, false, 0 },
        { "third party reading", "THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL PERIODIC_READ=\"TRUE\"/>", false, false, true, 3 },
        { "third party not reading", "THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL PERIODIC_READ=\"FALSE\" READ_ENABLE=\"TRUE\"/>", false,
          false, false, 3 },
        { "generic reading", "GENERIC=\"TRUE\"", generic(C_protocolID), false, false, true, 3 },
        { "generic not reading", "GENERIC=\"TRUE\"", generic(C_protocolID, " PERIODIC_READ=\"FALSE\""), false, false, false, 3 },
        { "Lua driver never reads", "LUA_DRIVER=\"TRUE\"", generic(4000001), false, false, false, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.children);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->XisSupportPresetSetting(), c.preset);
        EXPECT_EQ(made->XisBinaryData(), c.binary);
        EXPECT_EQ(made->Xsupport3rdPartyPeriodicRead(), c.periodic);
        EXPECT_EQ(made->XgetDSPDravikProcessType(), c.processType);
    }

    // Similar parameters: same module type and parameter; an element without one matches any.
    auto gain = element("", native(1));
    auto otherChannel = element("", native(1, 3));
    auto level = element("", native(3));
    auto empty = element("", "");
    // The channel does not take part: channels 0 and 3 of parameter 1 are similar, while
    // parameters 1 and 3 of the same module type are not. The empty element is tried on both sides
    // of the call, since either one may be the one without a parameter.
    EXPECT_TRUE(gain->XcheckSimilarParameterID(otherChannel.get()));
    EXPECT_FALSE(gain->XcheckSimilarParameterID(level.get()));
    EXPECT_TRUE(gain->XcheckSimilarParameterID(empty.get()));
    EXPECT_TRUE(empty->XcheckSimilarParameterID(level.get()));
}

TEST_F(ControlEntriesTest, ALuaDriverControlStartsWithTheKeyADriverPreparesForAUserInterfaceValue)
{
    // The element's first key is the one a driver's runtime prepares (here over a key that
    // held other attributes), so that once both are given the same name and address the
    // element finds the value the driver reports under it.
    auto lua = make<XControlBaseComponent>(C_elementID, &project);
    // This must succeed before the first parameter is used: the element was made without any XML,
    // so the parameter exists only because this call creates it.
    ASSERT_TRUE(lua->XcreateInitialLuaDriverControlParameter());
    auto* parameter = dynamic_cast<XDSPGenericParameterID*>(lua->XgetFirstControlParamID());
    ASSERT_NE(parameter, nullptr);
    // It is given two attributes, a number and a text, before the driver's function prepares it.
    // The equal attribute count and proxy key below show that nothing of them survives, so the
    // result does not depend on what the key held earlier.
    XDSPGenericParameterID prepared;
    prepared.XaddKeyAttr(7);
    prepared.XaddKeyAttr(juce::String("old"));
    XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(&prepared);
    EXPECT_EQ(parameter->XgetNumberOfKeyAttributes(), prepared.XgetNumberOfKeyAttributes());
    EXPECT_EQ(parameter->XregenerateProxyKey(), prepared.XregenerateProxyKey());

    std::vector<juce::int64> keys;
    // Both keys go through the same four steps. The proxy key is generated last, since device,
    // protocol and key attribute all have to be in place for the comparison to cover them.
    for (auto* key : { parameter, &prepared })
    {
        key->XsetDevicePhysicalID(0x7F000001);
        bool changed = false;
        key->XsetProtocolID(4000001, changed);
        // Attribute 0 is the object name of a Lua-driver parameter. Replacing it keeps the number
        // of attributes, whereas adding one would leave the prepared name in front of the new one.
        key->XreplaceKeyAttr(0, juce::String("Volume"));
        keys.push_back(key->XregenerateProxyKey());
    }
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_TRUE(parameter->XisTheSame(&prepared));
}

TEST_F(ControlEntriesTest, InitialParametersAndTheirRangesAndClearingTheBinding)
{
    // A Lua-driver control starts with the one key "Default" and the element's range.
    auto lua = make<XControlBaseComponent>(C_elementID, &project);
    // The range has to be set before the parameter is created, because creating it copies the
    // element's limits: 50 and -5 come back below as the parameter's maximum and minimum.
    lua->XsetUIRawMaxValue(50);
    lua->XsetUIRawMinValue(-5);
    ASSERT_TRUE(lua->XcreateInitialLuaDriverControlParameter());
    EXPECT_EQ(lua->XgetControlType(), 4);
    auto* parameter = dynamic_cast<XDSPGenericParameterID*>(lua->XgetFirstControlParamID());
    ASSERT_NE(parameter, nullptr);
    juce::String key;
    EXPECT_TRUE(parameter->XreadKeyAttr(0, key));
    EXPECT_EQ(key, "Default");
    EXPECT_EQ(parameter->XgetDSPMax(), 50);
    EXPECT_EQ(parameter->XgetDSPMin(), -5);

    // The synchronisations fill only a range still at its sentinels, and only for their type.
    const struct
    {
        const char* name;
        std::string attributes;
        std::string child;
        bool generic; // the generic synchronisation, else the third-party one
        int max, min, step;
    } cases[] = {
        { "third party", "THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL DSP_MAX=\"900\" DSP_MIN=\"-9\"/>", false, 900, -9, 1 },
        { "third party with a maximum", "THIRD_PARTY=\"TRUE\" MAX=\"40\"", "<THIRD_PARTY_CONTROL DSP_MAX=\"900\" DSP_MIN=\"-9\"/>", false, 40,
          -9, 1 },
        { "generic", "GENERIC=\"TRUE\"", generic(C_protocolID, " DSP_MAX=\"70\" DSP_MIN=\"2\""), true, 70, 2, 1 },
        { "Lua driver: not for the generic one", "LUA_DRIVER=\"TRUE\"", generic(4000001, " DSP_MAX=\"70\" DSP_MIN=\"2\""), true,
          XControlBaseComponent::C_rawMaxSentinel, XControlBaseComponent::C_rawMinSentinel, XControlBaseComponent::C_rawMaxSentinel },
        { "generic: not for the third-party one", "GENERIC=\"TRUE\"", generic(C_protocolID, " DSP_MAX=\"70\" DSP_MIN=\"2\""), false,
          XControlBaseComponent::C_rawMaxSentinel, XControlBaseComponent::C_rawMinSentinel, XControlBaseComponent::C_rawMaxSentinel },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.child);
        ASSERT_NE(made, nullptr);
        if (c.generic)
            made->XsynchronizeGenericParamToControlConfig();
        else
            made->Xsynchronize3rdPartyParamToControlConfig();
        EXPECT_EQ(made->XgetUIRawMaxValue(), c.max);
        EXPECT_EQ(made->XgetUIRawMinValue(), c.min);
        EXPECT_EQ(made->XgetUIRawStepValue(), c.step);
    }

    // Clearing lets go of every parameter and of the all-device lists.
    auto all = element("TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"1 2\" ALL_DSP_TYPE=\"1 1\"", native(1));
    ASSERT_EQ(all->XgetNumberOfDSPParameters(), 2);
    // The project's modified state is reset just before the call, so that the check at the end
    // proves that clearing itself marked the project and not something done while the element was
    // set up.
    project.XpropagateChildModifiedState(false);
    EXPECT_TRUE(all->XclearAllDSPControlParameters());
    EXPECT_EQ(all->XgetNumberOfDSPParameters(), 0);
    EXPECT_EQ(all->XgetFirstControlParamID(), nullptr);
    EXPECT_FALSE(all->XisControlToAllDevices());
    EXPECT_TRUE(all->XgetAllDeviceIDs().isEmpty());
    EXPECT_EQ(all->XgetNumberOfAttachedProxies(), 0);
    EXPECT_TRUE(project.XisModified());
}

// ---- online and offline ------------------------------------------------------------------------

TEST_F(ControlEntriesTest, TheTooltipNamesTheParameterByChannelAuxOrBandOnce)
{
    // Channel and aux are shown counted from one. With USE_AUX, channel 1 and aux 2 read "In 2 Out
    // 3"; with aux 255 only the channel is left, "Ch 2". Without USE_AUX the aux is ignored. When
    // the channel is 255, the aux becomes a band only for PER_OUTPUT or PER_FREQUENCY, so aux 3
    // reads "Band 4"; otherwise just the parameter's name remains.
    const struct
    {
        std::string attributes;
        int channel, aux;
        const char* tooltip;
    } cases[] = {
        { "USE_AUX=\"TRUE\"", 1, 2, "In 2 Out 3 Param 1" },
        { "USE_AUX=\"TRUE\"", 1, 255, "Ch 2 Param 1" },
        { "", 4, 2, "Ch 5 Param 1" },
        { "", 255, 255, "Param 1" },
        { "", 255, 3, "Param 1" },
        { "PER_OUTPUT=\"TRUE\"", 255, 3, "Band 4 Param 1" },
        { "PER_FREQUENCY=\"TRUE\"", 255, 0, "Band 1 Param 1" },
    };
    for (const auto& c : cases)
    {
        auto made = element(c.attributes, native(1, c.channel, c.aux));
        ASSERT_NE(made, nullptr);
        // Loading alone is not relied on for the text: connecting to the online proxies is the
        // step that builds it, so it comes before the tooltip is read.
        made->XconnectOnlineDSPProxyMode();
        EXPECT_EQ(made->XgetObjectToolTips(), c.tooltip) << c.attributes << " " << c.channel << " " << c.aux;
    }

    // Built once: a parameter edited afterwards keeps the first text.
    auto made = element("", native(1, 0, 0));
    made->XconnectOnlineDSPProxyMode();
    // Channel 6 would read "Ch 7" if the second connection built the text again. The expected "Ch
    // 1" is the one made from channel 0 by the first connection.
    made->XsetDSPParameterChannelID(6);
    made->XconnectOnlineDSPProxyMode();
    EXPECT_EQ(made->XgetObjectToolTips(), "Ch 1 Param 1");

    // None for two parameters, another kind or an element outside a project.
    auto two = element("", native(1) + native(1, 1));
    two->XconnectOnlineDSPProxyMode();
    EXPECT_EQ(two->XgetObjectToolTips(), "");
    auto third = element("THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL/>");
    third->XconnectOnlineDSPProxyMode();
    EXPECT_EQ(third->XgetObjectToolTips(), "");
}

TEST_F(ControlEntriesTest, AnElementMovesBetweenItsProxiesAndAModule)
{
    auto made = element("", native(1));
    ASSERT_EQ(made->XgetNumberOfAttachedProxies(), 1);
    // Kept only to compare addresses later. When the element comes back online it has to be
    // attached to this same proxy, which means the proxy is not bound to the element's stay on it.
    XDSPProxy* first = made->XgetAttachedProxy(0);
    // Declared after the element and so destroyed before it. It has to be removed as a listener
    // before the test ends, or the element would be left with a pointer to an object that no
    // longer exists.
    ElementObserver observer;
    made->XaddControlComponentListener(&observer);

    // Offline: the proxies go, the module's value comes, and the element counts as online.
    auto values = module();
    // The value is in the module before the element is connected, so the 35 read below was fetched
    // by connecting and not by a later change. It is a multiple of the step 5 and is therefore
    // stored as given.
    ASSERT_TRUE(values->XsetCurrentValue(made->XgetFirstControlParamID()->XgenerateParamKey(), juce::var(35)));
    made->XconnectOfflineDataValueMode(values.get());
    EXPECT_FALSE(made->XisOnlineMode());
    EXPECT_EQ(made->XgetNumberOfAttachedProxies(), 0);
    EXPECT_EQ(made->XgetAttachedDSPModule(), values.get());
    EXPECT_EQ(made->XgetUIRawValue(), 35);
    EXPECT_TRUE(made->XisOnline());
    EXPECT_EQ(observer.onlineStates().back(), true);

    // Online again on the proxies of the parameters; the module is let go.
    made->XconnectOnlineDSPProxyMode();
    EXPECT_TRUE(made->XisOnlineMode());
    EXPECT_EQ(made->XgetAttachedDSPModule(), nullptr);
    ASSERT_EQ(made->XgetNumberOfAttachedProxies(), 1);
    EXPECT_EQ(made->XgetAttachedProxy(0), first);

    // On another device: the parameters address it and take its proxies.
    made->XconnectOnlineDSPProxyMode(0x0000AABBCCDDEEFFll, nullptr);
    EXPECT_EQ(made->XgetFirstControlParamID()->XgetDevicePhysicalID(), 0x0000AABBCCDDEEFFull);
    ASSERT_EQ(made->XgetNumberOfAttachedProxies(), 1);
    EXPECT_NE(made->XgetAttachedProxy(0), first);
    EXPECT_EQ(made->XgetAttachedProxy(0)->XgetProxyDSPParameter()->XgetDevicePhysicalID(), 0x0000AABBCCDDEEFFull);

    // Disconnected: nothing attached and the value 0.
    made->XdisconnectOnlineDSPProxyMode();
    EXPECT_EQ(made->XgetNumberOfAttachedProxies(), 0);
    EXPECT_EQ(made->XgetAttachedDSPModule(), nullptr);
    EXPECT_EQ(made->XgetUIRawValue(), 0);
    made->XremoveControlComponentListener(&observer);

    // A generic element offline has no module to follow: it is locked instead.
    auto genericElement = element("GENERIC=\"TRUE\"", generic(C_protocolID));
    // Checked beforehand, since the later result would mean nothing for an element that was not
    // controllable to begin with. The module passed next is a real one, which shows that it is the
    // element's kind that keeps it from attaching.
    ASSERT_TRUE(genericElement->XisControllable());
    genericElement->XconnectOfflineDataValueMode(values.get());
    EXPECT_TRUE(genericElement->XisOfflineLocked());
    EXPECT_FALSE(genericElement->XisControllable());
    EXPECT_EQ(genericElement->XgetAttachedDSPModule(), nullptr);
}

// The counter stands for writes to the module: each accepted write reports once, and an unchanged
// value reports nothing although the element still returns true.
TEST_F(ControlEntriesTest, AnUnchangedValueIsWrittenOnlyWhenTheWriteIsForced)
{
    auto values = module();
    int told = 0;
    struct Counter : XModuleComponentListener
    {
        explicit Counter(int& count) : count(count) {}
        void XcurrentValueUpdatedHandler(uint32_t, bool) override { ++count; }
        void XnumOfFrequencyBandUpdatedHandler(uint32_t) override {}
        void XmoduleResourceUpdateRequestHandler(XBaseObject*) override {}
        int& count;
    } counter(told);
    // Added before the element is connected. The first case expects a count of exactly 1, so
    // connecting to the module must not report a value of its own.
    values->XaddValueChangedListener(&counter);

    auto made = element<XForcingElement>("", native(1), C_elementID + 10);
    made->XconnectOfflineDataValueMode(values.get());
    // The module stores its values under this key, so it is used to read back what was really
    // stored and not what the element believes it wrote.
    const int key = made->XgetFirstControlParamID()->XgenerateParamKey();

    const struct
    {
        bool forced;
        int value;
        int writes; // module writes so far
        int stored;
    } cases[] = {
        { false, 20, 1, 20 }, { false, 20, 1, 20 }, { true, 20, 2, 20 }, { false, 17, 3, 15 }, // 17 snaps to the step 5
    };
    // The cases build on each other and cannot be reordered. Writing 20 counts 1, the same 20
    // again leaves it at 1, and forced it counts 2. Then 17 is a new value, counts 3 and is stored
    // as 15, the step below it.
    for (const auto& c : cases)
    {
        made->xsetForcedWrite(c.forced);
        EXPECT_TRUE(made->XupdateNetworkDSPValue(c.value)) << c.value;
        EXPECT_EQ(told, c.writes) << c.forced << " " << c.value;
        juce::var stored;
        ASSERT_TRUE(values->XgetCurrentValue(key, stored));
        EXPECT_EQ(static_cast<int>(stored), c.stored);
    }
    // The counter lives on this test's stack, so it is taken off the module before it goes. The
    // element is released next, while the module it is attached to still exists.
    values->XremoveValueChangedListener(&counter);
    made.reset();
}

TEST_F(ControlEntriesTest, ANativeElementAsksTheDeviceForItsValueOnlyThroughAnOnlineProxy)
{
    // A native parameter is read only through an online proxy (here of a device not known,
    // which the proxy says when it tries).
    const struct
    {
        const char* name;
        std::string attributes;
        std::string child;
        bool online;
        const char* readLine; // logged by the proxy that tries; empty: no read
    } cases[] = {
        { "native online", "", native(1), true, "XDSPOrvaneProxy->xDSPRead: Null device ID object or Null parameter ID." },
        { "native offline", "", native(1), false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.child);
        ASSERT_EQ(made->XgetNumberOfAttachedProxies(), 1);
        XDSPProxy* proxy = made->XgetAttachedProxy(0);
        // Set after the element is loaded, because the proxy is known only once it is attached,
        // and before the request, because a native element asks this status to decide whether to
        // read.
        proxy->XsetProxyOnlineStatus(c.online);
        const auto lines = capturedLog([&] {
            made->XsynchronizeWithRemoteDSPValue();
            // The read runs as a command of the proxy and not within the call above. Waiting
            // inside the capture makes sure its log line is collected, and also that "no line"
            // really means no read took place.
            EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
        });
        if (*c.readLine == '\0')
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_TRUE(containsMessage(lines, c.readLine));
        // Parameters of the same key share one proxy, and both cases use the same parameter. The
        // status is put back so that a proxy left online does not carry over to another element.
        proxy->XsetProxyOnlineStatus(false);
    }
}

// ---- command texts -------------------------------------------------------------------------------

namespace
{
// Built on the registry fixture and not on the one above, because the command texts need a device
// the proxy manager knows. It therefore has none of the factory rows, definitions or project
// devices, and the test sets up what it needs itself.
class ControlCommandTextTest : public RegistryTest
{
};

TEST_F(ControlCommandTextTest, TheCommandTextsAreThoseOfTheFirstProxyForTheElementsValue)
{
    XregisterProxyObjects();
    constexpr std::uint64_t C_device = 0x0211223344C1ull;
    // The device must exist before the element is loaded, because the XML below addresses it by
    // its physical ID. The assertion after this stops the test early if the manager cannot find
    // it.
    recreateOfflineDevice(C_device, "Rack");
    ASSERT_NE(XDravikDeviceProxyManager::XgetInstance()->XgetDravikDeviceIDObj(static_cast<long long>(C_device)), nullptr);
    ScopedDefinition definition { OrvaneDefintionLibraryType_DSPModule, C_moduleID, moduleDefinition() };

    // Created directly and not through the factory, since no row is registered for it here. It has
    // no project either: the parameter finds its device through DEVICE_PHYSICAL_ID, written as a
    // decimal number.
    auto made = std::make_unique<XControlBaseComponent>();
    made->XobjectInitialize();
    const auto xml = parsed("<COMPONENT><DSP_CONTROL DSP_TYPE=\"1\" MN=\"ENTRYMOD\" DEVICE_PHYSICAL_ID=\"" + std::to_string(C_device)
                            + "\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"1\" A=\"0\" P=\"1\"/></COMPONENT>");
    ASSERT_TRUE(made->XloadXML(xml.get()));
    ASSERT_EQ(made->XgetNumberOfAttachedProxies(), 1);
    const auto target = dynamic_cast<XDSPOrvaneParameterID*>(made->XgetFirstControlParamID())->XgetProtocolTargetString();
    ASSERT_TRUE(target.startsWith("/")) << target;
    // On the message thread, where elements live: the proxy's change announcements reach the
    // element there too, and not in the middle of these steps.
    juce::String readText = "untouched";
    juce::String writeText;
    juce::String raw;
    // The value is written first, because the write text carries the value the element holds at
    // that moment. The four steps run as one block on the message thread, so no announcement can
    // change the value between them.
    onMessageThread([&] {
        EXPECT_TRUE(made->XupdateNetworkDSPValue(35));
        made->XobtainDSPReadCommandString(readText);
        made->XobtainDSPWriteCommandString(writeText);
        raw = made->XgetDSPRawValue().toString();
    });
    EXPECT_EQ(readText, "Get " + target + ":");
    EXPECT_EQ(writeText, "Set " + target + ":" + raw);
    // 35 lies on the parameter's step of 5 and is sent without scaling, so the text ends in plain
    // "35". The write text above is built from the same raw value, and this line ties both to the
    // number that was set.
    EXPECT_EQ(raw, "35");
    juce::String text;

    // Without a proxy the text stays as it was.
    XControlBaseComponent bare;
    // An element that loaded nothing has no proxy. Both calls are made on the same string, which
    // would no longer read "untouched" if either of them cleared or filled it.
    bare.XobjectInitialize();
    text = "untouched";
    bare.XobtainDSPWriteCommandString(text);
    bare.XobtainDSPReadCommandString(text);
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(made->XgetAttachedProxy(0)->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    // The write made the proxy announce a change to the element on the message thread: the
    // element goes there too, as it does in a design, so that no announcement reaches it half
    // destroyed.
    onMessageThread([&] { made.reset(); });
}
} // namespace

// ---- values of every form, the rebuilt display and the read from the device --------------------

namespace
{
/** A generic or Lua-driver parameter of device 4 on loopback whose DSP range 0 to 1000 has one
    decimal and the unit "dB"; the elements that carry it keep the range 0 to 100 (C_range). */
std::string decimalChild(unsigned int protocol, const std::string& attributes = "", const std::string& key = "<KEY_ATTR T=\"8\" V=\"7\"/>")
{
    // As in generic(), further attributes need a leading space. The device's range is ten times
    // the element's 0 to 100, so an element value of 55 is 550 for the device. The single decimal
    // is applied to the element's 55, which gives "5.5dB".
    return "<GENERIC_CONTROL IP=\"127.0.0.1\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"" + std::to_string(protocol)
           + "\" DSP_MAX=\"1000\" DSP_MIN=\"0\" DSP_DECIMAL=\"1\" DSP_UNIT=\"dB\"" + attributes + ">" + key + "</GENERIC_CONTROL>";
}

// Begins with a space because it is appended to the element's attributes. Without it the element
// would be left without a range of its own, and the values below are worked out for 0 to 100.
const std::string C_range = " MAX=\"100\" MIN=\"0\"";
/** A third-party parameter of the same scale, with the unit "V". */
const std::string C_thirdPartyChild =
    "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"4001\" PERIODIC_READ=\"TRUE\" DSP_MAX=\"1000\" DSP_MIN=\"0\" DSP_DECIMAL=\"1\" DSP_UNIT=\"V\"/>";

/** Counts the value reports of a module. */
struct ValueReports : XModuleComponentListener
{
    // Counts a report whatever its key or flag, so a test has to write to one parameter only and
    // compare against a count taken beforehand.
    void XcurrentValueUpdatedHandler(uint32_t, bool) override { ++count; }
    void XnumOfFrequencyBandUpdatedHandler(uint32_t) override {}
    void XmoduleResourceUpdateRequestHandler(XBaseObject*) override {}
    int count = 0;
};
} // namespace

TEST_F(ControlEntriesTest, ATextValueIsShownAsItIsFollowedByTheUnitOfItsBinding)
{
    // The unit comes from the binding: "%" from the module definition for a native parameter, "dB"
    // from the parameter itself for the other kinds. The last two cases are refused, a third-party
    // element for its kind and the native one because its module has no definition.
    const struct
    {
        const char* name;
        std::string attributes;
        std::string child;
        const char* shown; // null: refused
    } cases[] = {
        { "native", "", native(7), "warm%" },
        { "native, unit not shown", "SHOW_UNIT=\"FALSE\"", native(7), "warm" },
        { "generic", "GENERIC=\"TRUE\"" + C_range, decimalChild(C_protocolID), "warmdB" },
        { "Lua driver", "LUA_DRIVER=\"TRUE\"" + C_range, decimalChild(4000001), "warmdB" },
        { "third party", "THIRD_PARTY=\"TRUE\"" + C_range, C_thirdPartyChild, nullptr },
        { "native without definition", "", native(1, 0, 0, 3, "NOSUCHMOD"), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.child);
        ASSERT_NE(made, nullptr);
        bool taken = false;
        const auto lines = capturedLog([&] {
            // Offline without module: nothing leaves for a device.
            made->XconnectOfflineDataValueMode(nullptr);
            // A known number goes in first. After a refused text the element must still hold this
            // 2, and after an accepted one the numeric value of 0 shows that the text has replaced
            // it.
            EXPECT_TRUE(made->XupdateNetworkDSPValue(2));
            taken = made->XupdateNetworkDSPValue(juce::String("warm"));
        });
        if (c.shown == nullptr)
        {
            EXPECT_FALSE(taken);
            EXPECT_TRUE(containsMessage(lines, "XControlBaseComponent->XupdateNetworkDSPValue: String type not supported other than Generic parameter"));
            EXPECT_EQ(made->XgetUIRawValue(), 2);
            EXPECT_FALSE(made->XgetDSPRawValue().isString());
            continue;
        }
        EXPECT_TRUE(taken);
        EXPECT_TRUE(made->XgetDSPRawValue().isString());
        EXPECT_EQ(made->XgetDSPRawValue().toString(), "warm");
        // A text has no numeric reading, so the numeric queries answer 0 while the raw value and
        // the display keep the text. Code that needs the text has to ask for one of those two.
        EXPECT_EQ(made->XgetUIRawValue(), 0);
        EXPECT_EQ(made->XgetUIValue(), 0.0);
        EXPECT_EQ(made->XgetUIValueWithCorrectDecimal(), 0.0);
        EXPECT_EQ(made->XgetDisplayString(), c.shown);
    }
}

TEST_F(ControlEntriesTest, ATruthValueIsShownAsTheRawValueOneOrZeroOfItsBinding)
{
    // True counts as the raw value 1. The native parameter looks it up among its names, which
    // gives "On" plus the unit. A generic or Lua parameter applies its one decimal to it, so 1
    // becomes 0.1 and is shown as "0.1dB", or as "0.1" where the unit is switched off.
    const struct
    {
        const char* name;
        std::string attributes;
        std::string child;
        const char *on, *off; // null: refused
        double onValue;
    } cases[] = {
        // The definition names its values; a generic parameter scales them by its decimal.
        { "native", "", native(7), "On%", "Off%", 1.0 },
        { "generic", "GENERIC=\"TRUE\"" + C_range, decimalChild(C_protocolID), "0.1dB", "0.0dB", 0.1 },
        { "Lua driver", "LUA_DRIVER=\"TRUE\" SHOW_UNIT=\"FALSE\"" + C_range, decimalChild(4000001), "0.1", "0.0", 0.1 },
        { "third party", "THIRD_PARTY=\"TRUE\"" + C_range, C_thirdPartyChild, nullptr, nullptr, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.child);
        ASSERT_NE(made, nullptr);
        capturedLog([&] {
            made->XconnectOfflineDataValueMode(nullptr);
            // A raw value that reads as false: true is new to every element.
            EXPECT_TRUE(made->XupdateNetworkDSPValue(0));
        });
        // True comes first because the element holds 0, which reads as false. In this order both
        // values are a change, so neither is passed over as already set.
        for (const bool value : { true, false })
        {
            bool taken = false;
            const auto lines = capturedLog([&] { taken = made->XupdateNetworkDSPValue(value); });
            if (c.on == nullptr)
            {
                EXPECT_FALSE(taken);
                EXPECT_TRUE(containsMessage(lines, "XControlBaseComponent->XupdateNetworkDSPValue: Boolean type not supported other than Generic parameter"));
                EXPECT_FALSE(made->XgetDSPRawValue().isBool());
                EXPECT_EQ(static_cast<int>(made->XgetDSPRawValue()), 0);
                break; // false is what the element holds already: unchanged, and so taken
            }
            EXPECT_TRUE(taken) << value;
            EXPECT_TRUE(made->XgetDSPRawValue().isBool()) << value;
            EXPECT_EQ(static_cast<bool>(made->XgetDSPRawValue()), value);
            EXPECT_EQ(made->XgetUIRawValue(), value ? 1 : 0);
            EXPECT_DOUBLE_EQ(made->XgetUIValue(), value ? c.onValue : 0.0);
            EXPECT_DOUBLE_EQ(made->XgetUIValueWithCorrectDecimal(), value ? c.onValue : 0.0);
            EXPECT_EQ(made->XgetDisplayString(), value ? c.on : c.off);
        }
    }
}

TEST_F(ControlEntriesTest, TextAndTruthValuesReachTheModuleOnlyWhenTheyChangeOrTheWriteIsForced)
{
    auto values = module();
    ValueReports reports;
    values->XaddValueChangedListener(&reports);
    auto made = element<XForcingElement>("", native(7), C_elementID + 10);
    made->XconnectOfflineDataValueMode(values.get());
    const int key = made->XgetFirstControlParamID()->XgenerateParamKey();
    // The baseline is taken after connecting, so a report made while the element attaches is not
    // counted as one of the writes below.
    const int before = reports.count;

    // Each step starts from the value the one before it left. A repeated "warm" or true adds
    // nothing, a forced repeat adds one. Going from the text "warm" to true is a change of type as
    // well as of value, and it counts as an ordinary write.
    const struct
    {
        bool forced;
        juce::var value;
        int writes; // module writes so far
    } steps[] = {
        { false, "warm", 1 }, { false, "warm", 1 }, { true, "warm", 2 },
        { false, true, 3 },   { false, true, 3 },   { false, false, 4 }, { true, false, 5 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.value.toString() + (step.forced ? " forced" : ""));
        made->xsetForcedWrite(step.forced);
        // The overload is chosen by the type the var holds. Passing the text through the bool
        // overload, or the other way round, would still compile but test a different path.
        EXPECT_TRUE(step.value.isString() ? made->XupdateNetworkDSPValue(step.value.toString())
                                          : made->XupdateNetworkDSPValue(static_cast<bool>(step.value)));
        EXPECT_EQ(reports.count - before, step.writes);
        juce::var stored;
        ASSERT_TRUE(values->XgetCurrentValue(key, stored));
        // The type is compared as well as the text, because a truth value stored as a text could
        // print the same and still be the wrong kind of value for the module.
        EXPECT_EQ(stored.isString(), step.value.isString());
        EXPECT_EQ(stored.toString(), step.value.toString());
    }
    values->XremoveValueChangedListener(&reports);
    made.reset();
}

TEST_F(ControlEntriesTest, TheDisplayIsRebuiltFromTheRawValueTheElementHoldsAndObserversAreTold)
{
    // 55 of the element's 0 to 100 is 550 of the device's 0 to 1000, shown with one decimal.
    auto third = element("THIRD_PARTY=\"TRUE\"" + C_range, C_thirdPartyChild);
    capturedLog([&] {
        third->XconnectOfflineDataValueMode(nullptr);
        EXPECT_TRUE(third->XupdateNetworkDSPValue(55));
    });
    // The two checks use different numbers: the device gets 550, but the display applies the
    // decimal to the element's 55, which is 5.5. With two decimals further down the same 55 reads
    // 0.55, while the 550 stays as it is.
    EXPECT_EQ(third->XgetDSPRawValue(), juce::var(550));
    EXPECT_EQ(third->XgetDisplayString(), "5.5V");

    // Two decimals now: the same raw value reads 0.55 once the display is rebuilt.
    auto* parameter = dynamic_cast<XDSP3rdPartyParameterID*>(third->XgetFirstControlParamID());
    ASSERT_NE(parameter, nullptr);
    bool changed = false;
    // The parameter is changed behind the element's back, so the display still reads "5.5V" until
    // the rebuild is asked for. Code that edits a parameter directly has to call
    // XforceUpdateDisplayString itself.
    ASSERT_TRUE(parameter->XsetNumOfDecimal(2, changed));
    EXPECT_EQ(third->XgetDisplayString(), "5.5V");
    ElementObserver observer;
    // The observer joins after the first value was set, so the one update it counts is that of the
    // rebuild. The rebuild tells it even though the raw value has not changed.
    third->XaddControlComponentListener(&observer);
    third->XforceUpdateDisplayString();
    EXPECT_EQ(third->XgetDisplayString(), "0.55V");
    EXPECT_EQ(third->XgetUIRawValue(), 55);
    EXPECT_DOUBLE_EQ(third->XgetUIValue(), 0.55);
    EXPECT_EQ(third->XgetDSPRawValue(), juce::var(550));
    EXPECT_EQ(observer.valueUpdates(), 1);
    third->XremoveControlComponentListener(&observer);

    // A native element: its definition's text of the value, the unit as the element says.
    auto values = module();
    auto native7 = element("", native(7));
    ASSERT_TRUE(values->XsetCurrentValue(native7->XgetFirstControlParamID()->XgenerateParamKey(), juce::var(2)));
    native7->XconnectOfflineDataValueMode(values.get());
    EXPECT_EQ(native7->XgetDisplayString(), "Auto%");
    // Entry 95 switches the unit on or off and rebuilds the display at once: "Auto%" becomes
    // "Auto" without a further call. The value is a named variable because the method takes it by
    // a modifiable reference.
    juce::var off(false);
    EXPECT_TRUE(native7->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(95), off));
    EXPECT_EQ(native7->XgetDisplayString(), "Auto");
    native7.reset();

    // Without a binding nothing is shown, but the observers still hear of it.
    auto bare = element("", "");
    bare->XaddControlComponentListener(&observer);
    bare->XforceUpdateDisplayString();
    EXPECT_EQ(bare->XgetDisplayString(), "");
    // The same observer goes on counting: one update from the third-party element, from which it
    // has been removed, and one from this element. The native element in between was never
    // observed.
    EXPECT_EQ(observer.valueUpdates(), 2);
    bare->XremoveControlComponentListener(&observer);
}

TEST_F(ControlEntriesTest, TheLastModuleComesBackOfflineUntilItIsForgotten)
{
    auto values = module();
    auto made = element("", native(1));
    // Connecting to a module also makes the element remember it. Going online detaches the module
    // but keeps that memory, and a later call with null uses it.
    made->XconnectOfflineDataValueMode(values.get());
    made->XconnectOnlineDSPProxyMode();
    EXPECT_EQ(made->XgetAttachedDSPModule(), nullptr);

    // Offline without a module named: the last one again.
    made->XconnectOfflineDataValueMode(nullptr);
    EXPECT_EQ(made->XgetAttachedDSPModule(), values.get());

    // Forgotten while attached, it stays attached; the next return to offline finds none.
    made->XclearLastOfflineDataValueModule();
    EXPECT_EQ(made->XgetAttachedDSPModule(), values.get());
    made->XconnectOnlineDSPProxyMode();
    capturedLog([&] { made->XconnectOfflineDataValueMode(nullptr); });
    EXPECT_EQ(made->XgetAttachedDSPModule(), nullptr);
}

TEST_F(ControlEntriesTest, OtherKindsAskTheDeviceForTheirValueWhenTheirParameterReadsWhateverTheProxySays)
{
    // Builds a number key with the given value. Each generic and Lua case passes a different
    // value, 111 to 114, so that none of them works on a proxy another case has already used.
    const auto key = [](int value) { return "<KEY_ATTR T=\"8\" V=\"" + std::to_string(value) + "\"/>"; };
    // Third-party, generic and Lua-driver parameters are read when they have something to read
    // with, online proxy or not. Each read that goes out ends at a line of the proxy's way
    // (a transport that cannot read, a protocol service that is not started here, a driver
    // that reads in its script): nothing leaves the machine.
    const struct
    {
        const char* name;
        std::string attributes;
        std::string child;
        const char* readLine; // empty: no read
    } cases[] = {
        { "third party reading", "THIRD_PARTY=\"TRUE\"",
          "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"4101\" TRANSPORT=\"1\" READ_ENABLE=\"TRUE\"/>",
          "X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP Read. Send Aborted!" },
        { "third party not reading", "THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL IP=\"127.0.0.1\" PORT=\"4102\" TRANSPORT=\"1\"/>", "" },
        // Each with a key of its own: parameters of one key share their proxy.
        { "generic with a read message", "GENERIC=\"TRUE\"", decimalChild(C_protocolID, " READ_MSG_ID=\"5\"", key(111)),
          "XDSPGenericProxy->xDSPRead: Error sending Generic DSP TCP read command" },
        { "generic without", "GENERIC=\"TRUE\"", decimalChild(C_protocolID, "", key(112)), "" },
        { "Lua driver with a read message", "LUA_DRIVER=\"TRUE\"", decimalChild(4000001, " READ_MSG_ID=\"5\"", key(113)),
          "XDSPGenericProxy->xDSPRead: Does not support DSP read for Lua Driver parameters" },
        { "Lua driver without", "LUA_DRIVER=\"TRUE\"", decimalChild(4000001, "", key(114)), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.child);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->XgetNumberOfAttachedProxies(), 1);
        XDSPProxy* proxy = made->XgetAttachedProxy(0);
        // Both states are expected to give the same result, in contrast to a native element, which
        // reads only through an online proxy. What decides here is the parameter: READ_ENABLE for
        // a third-party one, a read message for the generic and Lua kinds.
        for (const bool online : { false, true })
        {
            proxy->XsetProxyOnlineStatus(online);
            const auto lines = capturedLog([&] {
                made->XsynchronizeWithRemoteDSPValue();
                EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
            });
            if (*c.readLine == '\0')
                EXPECT_TRUE(lines.empty()) << online << " " << ::testing::PrintToString(lines);
            else
                EXPECT_TRUE(containsMessage(lines, c.readLine)) << online << " " << ::testing::PrintToString(lines);
        }
    }
}

TEST_F(ControlEntriesTest, TheFirstParameterIsDescribedByItsDeviceAndModuleOrByItsProtocol)
{
    // Installed only for this test, so that protocol 4000001 has a name to show. The library takes
    // the pointer out of the unique_ptr, and the definition is removed by its ID at the end
    // because the library belongs to a process-wide instance.
    auto driver = std::make_unique<XLuaDeviceDriverDefinition>();
    driver->XsetDefinitionID(4000001);
    driver->XsetDefinitionName("Beamer driver");
    auto& drivers = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
    ASSERT_TRUE(drivers.XreplaceDefinition(4000001, driver.release()));

    // A native parameter is described by device, module, channel, aux and name, a generic or Lua
    // one by device and protocol. The control's own CTRL_DESC does not appear. Device 0 has no
    // child in the project, so its name is "Unknown" while the module's name is still asked for
    // and reads "Module 0.7". A parameter whose kind does not match the element's gives just
    // "Unknown".
    const struct
    {
        const char* name;
        std::string attributes;
        std::string children;
        const char* described;
    } cases[] = {
        { "native", "", native(1, 2, 4), "Hall DSP\nModule 3.7\nCh: 3 Aux: 5 - Param 1" },
        { "native of no device", "", native(1, 0, 0, 0), "Unknown\nModule 0.7\nCh: 1 Aux: 1 - Param 1" },
        { "generic", "GENERIC=\"TRUE\" CTRL_DESC=\"Volume\"", generic(C_protocolID), "Projector\nTables" },
        { "Lua driver", "LUA_DRIVER=\"TRUE\" CTRL_DESC=\"Volume\"", generic(4000001), "Projector\nBeamer driver" },
        { "Cantorelle", "CANTORELLE=\"TRUE\"", "<CANTORELLE_CONTROL MN=\"AWLEAF\" MID=\"9\" DEVICE_PERM_ID=\"4\" MOD=\"Gain1\" HANDLE=\"gain\"/>",
          "Projector\nModule 4.0 - Param 0" },
        { "third party", "THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL DESC_NAME=\"Amp gain\"/>", "Amp gain" },
        { "no parameter", "", "", "Unknown" },
        { "a native parameter of a generic element", "GENERIC=\"TRUE\"", native(1), "Unknown" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto made = element(c.attributes, c.children);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->XgetFirstControlParamDescriptionName(), c.described);
    }
    drivers.XremoveDefinition(4000001);
}

namespace
{
struct Edit
{
    int key;
    juce::var value;
    // The expected return value of the update. It is false both for an entry the element does not
    // take and for some entries whose value is already the one given, so a repeated edit can be
    // taken first and refused next.
    bool taken;
};

// Applies the edits in order to one element, each on the state the previous one left. A mismatch
// is reported with its key and value, and the remaining edits are still tried.
void applyEdits(XControlBaseComponent& element, const std::vector<Edit>& edits)
{
    for (const auto& e : edits)
    {
        // The update takes its value by a modifiable reference, so each edit works on a copy and
        // the table stays constant.
        juce::var value = e.value;
        EXPECT_EQ(element.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(e.key), value), e.taken)
            << e.key << " " << e.value.toString();
    }
}
} // namespace

TEST_F(ControlEntriesTest, GenericLuaDriverAndThirdPartyElementsTakeTheEditsOfTheirKind)
{
    // Each element holds 55 of its 0 to 100, shown with one decimal: 5.5.
    const auto holding55 = [this](const std::string& attributes, const std::string& child) {
        // The element is taken offline without a module before the value is set, so 55 stays
        // within the element and nothing is sent for any of the three kinds.
        auto made = element(attributes, child);
        capturedLog([&] {
            made->XconnectOfflineDataValueMode(nullptr);
            EXPECT_TRUE(made->XupdateNetworkDSPValue(55));
        });
        return made;
    };

    auto genericElement = holding55("GENERIC=\"TRUE\"" + C_range, decimalChild(C_protocolID));
    // The edits are meant to mark the project as modified. Resetting the state after the element
    // is set up keeps that work from satisfying the check below.
    project.XpropagateChildModifiedState(false);
    // A repeated value is answered differently by each entry: 143, 160 and 161 refuse what they
    // already hold, while 145 and 163 take the same text again. Entries 138, 142 and 202 do not
    // belong to a generic element and are refused at once.
    applyEdits(*genericElement, {
                                    { 138, "Amp", false }, { 142, true, false }, { 143, false, true }, { 143, false, false },
                                    { 145, "Hz", true },   { 145, "Hz", true },  { 160, 250, true },   { 160, 250, false },
                                    { 161, true, true },   { 161, true, false }, { 163, "Level", true }, { 163, "Level", true },
                                    { 202, "Zoom", false },
                                });
    EXPECT_TRUE(project.XisModified());
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(genericElement->XgetFirstControlParamID());
    ASSERT_NE(generic, nullptr);
    EXPECT_FALSE(generic->XisPeriodicRead());
    EXPECT_EQ(generic->XgetDisplayUnit(), "Hz");
    EXPECT_EQ(genericElement->XgetDisplayString(), "5.5Hz");
    EXPECT_EQ(genericElement->XgetNetworkDelay(), 250);
    EXPECT_TRUE(genericElement->XisNonControllable());
    EXPECT_EQ(genericElement->XgetControlDescription(), "Level");
    int key = 0;
    // The refused edit of entry 202 must not have touched the key. It still holds the number 7
    // that the child was loaded with.
    EXPECT_TRUE(generic->XreadKeyAttr(0, key));
    EXPECT_EQ(key, 7);

    // A Lua driver reads in its script: no periodic read to switch; its key 0 is its object name.
    auto luaElement = holding55("LUA_DRIVER=\"TRUE\" SHOW_UNIT=\"FALSE\"" + C_range,
                                decimalChild(4000001, "", "<KEY_ATTR T=\"12\" V=\"Volume\" > </KEY_ATTR>"));
    applyEdits(*luaElement, {
                                { 138, "Amp", false }, { 142, true, false }, { 143, false, false }, { 145, "W", true },
                                { 160, 100, true },    { 161, true, true },  { 163, "Beam", true }, { 202, "Zoom", true },
                            });
    auto* lua = dynamic_cast<XDSPGenericParameterID*>(luaElement->XgetFirstControlParamID());
    ASSERT_NE(lua, nullptr);
    // The refused edit of entry 143 leaves the parameter's own flag as it was loaded. The flag is
    // therefore true although a Lua-driver element answers that it does not support periodic
    // reading.
    EXPECT_TRUE(lua->XisPeriodicRead());
    EXPECT_EQ(lua->XgetDisplayUnit(), "W");
    // The unit was changed to "W" but the element was loaded with SHOW_UNIT switched off, so the
    // display has the number alone.
    EXPECT_EQ(luaElement->XgetDisplayString(), "5.5");
    juce::String name;
    EXPECT_TRUE(lua->XreadKeyAttr(0, name));
    EXPECT_EQ(name, "Zoom");
    EXPECT_EQ(luaElement->XgetControlDescription(), "Beam");

    // A third-party element: its own entries, none of the generic ones.
    auto thirdElement = holding55("THIRD_PARTY=\"TRUE\"" + C_range, C_thirdPartyChild);
    applyEdits(*thirdElement, {
                                  { 138, "Amp", true }, { 138, "Amp", true }, { 142, true, true }, { 142, true, false },
                                  { 143, false, true }, { 145, "mV", true },  { 163, "x", false }, { 202, "x", false },
                              });
    auto* third = dynamic_cast<XDSP3rdPartyParameterID*>(thirdElement->XgetFirstControlParamID());
    ASSERT_NE(third, nullptr);
    // Entry 138 edits the third-party parameter's description, 142 its m_keepConnection and 143
    // its m_periodicRead. Entry 163 is refused for this kind, which is why the element's own
    // control description is still empty below.
    EXPECT_EQ(third->XgetParameterDescriptionName(), "Amp");
    EXPECT_TRUE(third->m_keepConnection);
    EXPECT_FALSE(third->m_periodicRead);
    EXPECT_EQ(third->XgetDisplayUnit(), "mV");
    EXPECT_EQ(thirdElement->XgetDisplayString(), "5.5mV");
    EXPECT_EQ(thirdElement->XgetControlDescription(), "");
}

TEST_F(ControlEntriesTest, ARemovalTheElementRefusesKeepsEveryParameter)
{
    // Writing an index to entry 19, which otherwise lists the parameters' texts, removes the
    // parameter at that index. Indexes start at 0, so 1 means the second.
    const auto remove = [](XControlBaseComponent& element, int index) {
        juce::var value(index);
        return element.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(19), value);
    };
    // A third-party element gives none of its parameters up; the editor would show literal 63.
    auto third = element("THIRD_PARTY=\"TRUE\"", "<THIRD_PARTY_CONTROL IP=\"10.0.0.7\"/><3RD_PARTY_CONTROL IP=\"10.0.0.8\"/>");
    ASSERT_EQ(third->XgetNumberOfDSPParameters(), 2);
    // Reset after loading, so that the unmodified project checked below shows that a refused
    // removal leaves no trace there either.
    project.XpropagateChildModifiedState(false);
    EXPECT_FALSE(remove(*third, 1));
    ASSERT_EQ(third->XgetNumberOfDSPParameters(), 2);
    EXPECT_EQ(dynamic_cast<XDSP3rdPartyParameterID*>(third->XgetDSPParameter(1))->m_deviceIP, "10.0.0.8");
    EXPECT_FALSE(project.XisModified());
    EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(63)), "Error removing some control parameter from control object. Please retry.");

    // A generic element's second parameter goes.
    auto two = element("GENERIC=\"TRUE\"", generic(C_protocolID) + generic(C_protocolID, " WRITE_MSG_ID=\"6\""));
    EXPECT_TRUE(remove(*two, 1));
    ASSERT_EQ(two->XgetNumberOfDSPParameters(), 1);
    // The two parameters differ in their write message, 6 for the second and none for the first. A
    // remaining value of 0 shows that the second one went and not the first.
    EXPECT_EQ(dynamic_cast<XDSPGenericParameterID*>(two->XgetFirstControlParamID())->XgetWriteMessageID(), 0u);
    EXPECT_TRUE(project.XisModified());
}
