// The devices of other makers and of the HTTP/JSON family: the classes the factory builds, their
// elements with the mapping attributes written only when set, a fixture fragment that loads
// and saves to the same bytes, the control address (a text that is no IPv4 address is kept,
// from the user or from a file, keyed by the pseudo ID of address 0), the generic device's panels from its
// template file, the family base's mapping and the DSP device's schematic from its template.
#include "CardDeviceTestSupport.h"
#include "DesignDeviceRegistrySupport.h"
#include "LargeDocumentSupport.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XDeviceModelDefinition.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "design/XCantorelleDSPDevice.h"
#include "design/XGenericDevice.h"
#include "project/XProjectObjects.h"

#include <gmock/gmock.h>

#include <typeinfo>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// The golden file is read from the source tree through the compile-time path, so the test does not
// depend on the working directory or on a copied resource.
const juce::File C_resources = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("tests/control/resources");

// The factory's IDs of these classes, each with a definition of the test.
constexpr OrvaneObjectID C_generic = 701004;
// Its row below names no CHILD, so the template test can put a valid file in the folder and still
// expect no panel.
constexpr OrvaneObjectID C_genericNoTemplate = 701006;
constexpr OrvaneObjectID C_thirdParty = 701005;
constexpr OrvaneObjectID C_cantorelle = 701501;
// Its row has no CONF_MAP, PHYSICAL_MODEL or CHILD. It stands for the empty answers and for the
// schematic that cannot be created.
constexpr OrvaneObjectID C_cantorelleNoTemplate = 701500;

// SetUp holds one device definition per row, so these attributes decide what the tests see: CHILD
// names the template, CONF_MAP allows the config mapping and PHYSICAL_MODEL is the model name
// answered. Changing a row changes the expectations of several tests.
const char* const C_definitions[] = {
    R"(<DEFINITION ID="701004" NAME="GEN_BOX" DESC="Generic box" MANUFACTURER="Unknown" CTL_MAP="TRUE" CHILD="Box.xml"/>)",
    R"(<DEFINITION ID="701006" NAME="GEN_PLAIN" DESC="Generic plain" CTL_MAP="TRUE"/>)",
    R"(<DEFINITION ID="701005" NAME="TEXT_BOX" DESC="Text box" CTL_MAP="TRUE"/>)",
    R"(<DEFINITION ID="701501" NAME="HTTP_DSP" DESC="HTTP DSP" CONF_MAP="TRUE" PHYSICAL_MODEL="HX-4"
         CHILD="PemdraBT_Schematic_xml"/>)",
    R"(<DEFINITION ID="701500" NAME="HTTP_DSP_0" DESC="HTTP DSP plain"/>)",
};

/** A template document of the given type holding the panel elements. */
std::string templateText(int type, const std::string& panels)
{
    // XML_TYPE decides whether the generic device accepts the file: in the template cases 4 gives
    // panels, while 3 gives none although the panel element is the same.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"" + std::to_string(type)
           + "\"/>" + panels + "\n</ORVANE>";
}

// Both arguments go into the markup as they are, so a caller must pass text that is already
// well-formed XML.
std::string panel(const std::string& name, const std::string& children = "")
{
    return "\n<DRAVIK_PANEL DEF_ID=\"130020\" NAME=\"" + name + "\">" + children + "</DRAVIK_PANEL>";
}

// A panel whose child cannot be built: its load fails.
const std::string C_brokenPanel = panel("Broken", "<COMPONENT DEF_ID=\"7999999\" COMP_ID=\"1\"/>");

// Adds to the registry fixture the definitions of this test and a round trip in two halves:
// loaded() makes a device from text and written() makes text from a device. Comparing the text of
// two such passes shows that nothing is lost or added by a load.
class ThirdPartyDeviceTest : public DesignDeviceRegistryTest
{
protected:
    // The base fixture is set up first and the definitions come last; TearDown undoes this in the
    // reverse order.
    void SetUp() override
    {
        DesignDeviceRegistryTest::SetUp();
        XregisterEngineObjects();
        for (const char* row : C_definitions)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
    }
    // The definitions are released while the base fixture is still up. Left to the destructor of
    // the member, they would outlive the base's TearDown.
    void TearDown() override
    {
        held.clear();
        DesignDeviceRegistryTest::TearDown();
    }

    /** The device an element describes, built by its DEF_ID and loaded (null when either fails). */
    template <class T = XBaseObject>
    std::unique_ptr<T> loaded(const std::string& text, std::vector<LoggedLine>* lines = nullptr)
    {
        // Owns the parsed tree during the whole load, which works on a raw pointer into it.
        const auto element = parsed(text);
        EXPECT_NE(element, nullptr) << text;
        // EXPECT_NE only records the failure and ASSERT cannot be used in a function that returns
        // a value, so the null case needs its own return.
        if (element == nullptr)
            return nullptr;
        // Declared outside the lambda so that the log covers both the creation and the load while
        // the device survives the capture.
        std::unique_ptr<T> object;
        const auto logged = capturedLog([&] {
            // The class is chosen by DEF_ID and not by the tag, which is why tests can load an
            // element simply named X. A missing DEF_ID reads as 0.
            object = make<T>(static_cast<OrvaneObjectID>(element->getIntAttribute("DEF_ID")));
            if (object != nullptr && ! object->XloadXML(element.get()))
                object.reset();
        });
        // The log is captured in either case; without the pointer it is dropped, so a test that
        // cares about messages has to ask for them.
        if (lines != nullptr)
            *lines = logged;
        return object;
    }

    // Gives the exact text the device writes, starting with a line break. A failed write is
    // recorded as a test failure, but the text written so far is still returned for the caller's
    // comparison.
    static std::string written(XBaseObject& object)
    {
        const auto result = writtenBy([&](juce::FileOutputStream* stream) { return object.XupdateXML(stream, true, true, true); });
        EXPECT_TRUE(result.result);
        return result.text;
    }

    /** Writes the template file the generic device's definition names. */
    void writeTemplate(const std::string& text, const juce::String& name = "Box.xml")
    {
        // This sub-folder of the settings path is where the generic device looks for its template.
        // A failing ASSERT here leaves only this helper, and the calling test goes on.
        const juce::File folder = juce::File(settings.path()).getChildFile("ThirdPartyControlScreen");
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText(juce::String::fromUTF8(text.c_str())));
    }

    // Lists the children in their order in the container, so a comparison checks the sequence as
    // well as the names.
    static std::vector<std::string> childNames(const XBaseContainer& container)
    {
        // A child that is no named container is listed by its type name instead of being skipped,
        // so an unexpected child makes the comparison fail and shows what it is.
        std::vector<std::string> names;
        for (auto* child : container.XgetAllChildrenArray())
            if (auto* named = dynamic_cast<XNamedContainer*>(child))
                names.push_back(named->XgetComponentName().toStdString());
            else
                names.push_back(typeid(*child).name());
        return names;
    }

    // Owns the definitions until TearDown. A test may add another row for an ID already held: the
    // test of the template folder does so with 701004 and relies on the newer row being used.
    std::vector<std::unique_ptr<ScopedDefinition>> held;
};
} // namespace

// Calls the factory directly instead of make(), since the choice of the class by ID is what is
// tested. The objects are then written without ever having been loaded.
TEST_F(ThirdPartyDeviceTest, TheFactoryBuildsEachClassAtItsSizeAndItWritesItsElement)
{
    struct Case
    {
        OrvaneObjectID id;
        const char* element;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*isClass)(XBaseObject*);
    };
    // Several IDs lead to the same class. 701007 and 701036 have no row in C_definitions, so the
    // class may not depend on a definition from there.
    const Case cases[] = {
        { C_thirdParty, "THIRD_PARTY_DEVICE", [](XBaseObject* o) { return dynamic_cast<X3rdPartyDevice*>(o) != nullptr; } },
        { 701004, "GENERIC_DEVICE", [](XBaseObject* o) { return dynamic_cast<XGenericDevice*>(o) != nullptr; } },
        { 701006, "GENERIC_DEVICE", [](XBaseObject* o) { return dynamic_cast<XGenericDevice*>(o) != nullptr; } },
        { 701007, "GENERIC_DEVICE", [](XBaseObject* o) { return dynamic_cast<XGenericDevice*>(o) != nullptr; } },
        { 701036, "GENERIC_DEVICE", [](XBaseObject* o) { return dynamic_cast<XGenericDevice*>(o) != nullptr; } },
        { 701500, "CANTORELLE_DSP_DEVICE", [](XBaseObject* o) { return dynamic_cast<XCantorelleDSPDevice*>(o) != nullptr; } },
        { 701501, "CANTORELLE_DSP_DEVICE", [](XBaseObject* o) { return dynamic_cast<XCantorelleDSPDevice*>(o) != nullptr; } },
    };
    // The size a device is constructed with, before anything initialises it.
    const X3rdPartyDevice thirdParty(nullptr);
    const XGenericDevice generic(nullptr);
    const XCantorelleDSPDevice cantorelle(nullptr);
    // Each pair is width, then height. The DSP device is the upright one with 200 by 300, the two
    // others are 250 by 120.
    const std::pair<const XSizableComponent*, std::pair<int, int>> sizes[] = {
        { &thirdParty, { 250, 120 } }, { &generic, { 250, 120 } }, { &cantorelle, { 200, 300 } }
    };
    // typeid is applied to the object and not to the pointer, so a failure names the real class.
    for (const auto& [device, size] : sizes)
        EXPECT_EQ(std::make_pair(device->XgetComponentWidth(), device->XgetComponentHeight()), size) << typeid(*device).name();

    for (const auto& c : cases)
    {
        std::unique_ptr<XBaseObject> object;
        // Only the object matters here; whatever the factory logs on the way is captured and
        // dropped.
        capturedLog([&] { object.reset(XBaseObject::XcreateObject(c.id, nullptr, nullptr)); });
        ASSERT_NE(object, nullptr) << c.id;
        EXPECT_TRUE(c.isClass(object.get())) << c.id;

        const std::string text = written(*object);
        // DEF_ID has to be the first attribute, directly after the tag name that belongs to the
        // class.
        EXPECT_THAT(text, testing::StartsWith("\n<" + std::string(c.element) + " DEF_ID=\"" + std::to_string(c.id) + "\"")) << c.id;
        // The element ends with a closing tag on a line of its own, even for a device that was
        // never given any content.
        EXPECT_THAT(text, testing::EndsWith("\n</" + std::string(c.element) + ">")) << c.id;
        // Unmapped and without an address: no mapping attribute.
        EXPECT_THAT(text, testing::Not(testing::HasSubstr("MAPPED_"))) << c.id;
    }
}

// Each device of the fixture is loaded and saved alone, then the texts are joined inside the root
// element. Any attribute that is dropped, reordered or formatted differently breaks the comparison
// at the end.
TEST_F(ThirdPartyDeviceTest, AFixtureFragmentWithEachClassLoadsAndSavesToTheSameBytes)
{
    const std::string fixture = readText(C_resources.getChildFile("ThirdPartyDevicesGolden.xml"));
    const std::string open = "<PROJECT_DEVICES>";
    // Each saved device begins with its own line break, so the closing tag needs one in front and
    // the opening tag none behind it.
    const std::string close = "\n</PROJECT_DEVICES>";
    // The frame is checked first, because the final comparison puts it back around the saved
    // devices by hand.
    ASSERT_THAT(fixture, testing::StartsWith(open));
    ASSERT_THAT(fixture, testing::EndsWith(close + "\n"));
    const auto root = parsed(fixture);
    ASSERT_NE(root, nullptr);

    std::string saved;
    std::vector<std::string> elements;
    for (const auto* child : root->getChildIterator())
    {
        std::vector<LoggedLine> lines;
        // The element is passed on as a single line without an XML header, so the line layout of
        // the fixture does not reach the loader. The layout compared at the end comes from the
        // writer alone.
        auto device = loaded(child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString(), &lines);
        ASSERT_NE(device, nullptr) << child->getTagName();
        // A card-based device definition gives the module component no point layout, which it
        // says; nothing else is wrong with the fragment.
        EXPECT_THAT(lines, testing::IsSubsetOf({ errorLine("XModuleConnectivityComponent::XreConstructIOPointsFromDefinition: no "
                                                           "defintion found!") }))
            << child->getTagName();
        saved += written(*device);
        elements.push_back(child->getTagName().toStdString());
    }
    // Guards against a fixture that has lost a device: an empty root would also save to the same
    // bytes.
    EXPECT_THAT(elements, ElementsAre("THIRD_PARTY_DEVICE", "GENERIC_DEVICE", "CANTORELLE_DSP_DEVICE"));
    EXPECT_EQ(open + saved + close + "\n", fixture);
}

// Each case is loaded, checked, saved, loaded again and saved again. The first save shows which
// attributes are written, the second that the saved text leads back to the same state.
TEST_F(ThirdPartyDeviceTest, MappingAttributesAreWrittenOnlyWhenSetAndReadBackToTheSameState)
{
    struct Case
    {
        OrvaneObjectID id;
        const char* attributes;     // as loaded
        const char* written;        // the mapping attributes written
        long long mappedID;
        std::uint64_t controlID;    // after the load
    };
    const Case cases[] = {
        { C_thirdParty, "", "", 0, 0 },
        { C_thirdParty, " MAPPED_DEVICE_ID=\"0\"", "", 0, 0 },
        { C_thirdParty, " MAPPED_DEVICE_ID=\"-7\"", " MAPPED_DEVICE_ID=\"-7\"", -7, 0 },
        { C_generic, " MAPPED_CONTROL_IP=\"192.168.1.20\"", " MAPPED_CONTROL_IP=\"192.168.1.20\"", 0, 0x0F000000C0A80114ULL },
        { C_generic, " MAPPED_DEVICE_ID=\"5\" MAPPED_CONTROL_IP=\"10.0.0.5\"", " MAPPED_DEVICE_ID=\"5\" MAPPED_CONTROL_IP=\"10.0.0.5\"", 5,
          0x0F0000000A000005ULL },
        // The family base keeps the address as text only: it is not controlled through it.
        { C_cantorelleNoTemplate, " MAPPED_DEVICE_ID=\"5\" MAPPED_CONTROL_IP=\"10.0.0.5\"",
          " MAPPED_DEVICE_ID=\"5\" MAPPED_CONTROL_IP=\"10.0.0.5\"", 5, 0 },
        { C_cantorelleNoTemplate, " MAPPED_DEVICE_ID=\"0\"", "", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const std::string text = "<X DEF_ID=\"" + std::to_string(c.id) + "\" COMP_ID=\"3\"" + c.attributes + "/>";
        auto object = loaded(text);
        ASSERT_NE(object, nullptr) << text;
        // The mapping belongs to XBaseDevice, which is reached from the general object pointer by
        // a checked cast.
        auto* device = dynamic_cast<XBaseDevice*>(object.get());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->XgetMappedDeviceID(), c.mappedID) << text;
        EXPECT_EQ(device->XgetControlMappedDeviceID(), c.controlID) << text;
        // The load marks nothing, and the device stays unattached when its ID is unknown.
        EXPECT_FALSE(dynamic_cast<XComponent*>(object.get())->XisModified()) << text;
        // No device is announced in this test, so even the IDs 5 and -7 stay plain numbers without
        // a physical device behind them.
        EXPECT_FALSE(device->XisDeviceMappedAndConnected()) << text;

        const std::string first = written(*object);
        const auto at = first.find(" MAPPED_");
        // Takes the text from the first mapping attribute up to the end of the opening tag, so
        // these attributes must be the last ones in it. For the ID -7 this leaves
        // MAPPED_DEVICE_ID="-7" with its leading space, and without a mapping an empty text.
        const std::string mapping = at == std::string::npos ? "" : first.substr(at, first.find('>') - at);
        EXPECT_EQ(mapping, c.written) << text;

        auto again = loaded(first);
        ASSERT_NE(again, nullptr);
        // Compared with the first save and not with the text of the case, which has the tag X and
        // only a few attributes.
        EXPECT_EQ(written(*again), first) << text;
        EXPECT_EQ(dynamic_cast<XBaseDevice*>(again.get())->XgetControlMappedDeviceID(), c.controlID) << text;
    }
}

// Every text is accepted and kept as typed; only the ID derived from it tells a usable address
// from another text.
TEST_F(ThirdPartyDeviceTest, AControlTextIsKeptAndKeyedByItsAddress)
{
    struct Case
    {
        const char* address;
        std::uint64_t controlID;
    };
    // The ID of address 0. It differs from plain 0, which is the ID when there is no control
    // address at all.
    constexpr std::uint64_t noAddress = 0x0F00000000000000ULL;
    // The refused forms are an empty text, too few parts, a part above 255, a host name, extra
    // characters after the address and a leading space. The address is therefore not trimmed or
    // cut to its valid beginning.
    const Case cases[] = {
        { "10.0.0.5", 0x0F0000000A000005ULL }, { "192.168.1.20", 0x0F000000C0A80114ULL }, { "", noAddress },
        { "10.0.0", noAddress },               { "10.0.0.256", noAddress },                { "host.example", noAddress },
        { "1.2.3.4\" X=\"", noAddress },       { " 10.0.0.9", noAddress },
    };
    for (const auto& c : cases)
    {
        auto device = make<X3rdPartyDevice>(C_thirdParty);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->XsetControlDeviceID("10.1.1.1"));
        // The first address has marked the device, so the flag is cleared to tie the later check
        // to the second call alone.
        device->XsetModifiedState(false);

        EXPECT_TRUE(device->XsetControlDeviceID(c.address)) << c.address;
        EXPECT_EQ(device->XgetControlDeviceIP(), juce::String(c.address)) << c.address;
        EXPECT_EQ(device->XgetControlMappedDeviceID(), c.controlID) << c.address;
        EXPECT_TRUE(device->XisModified()) << c.address;
    }
    auto device = make<X3rdPartyDevice>(C_thirdParty);
    ASSERT_TRUE(device->XsetControlDeviceID("10.0.0.5"));
    EXPECT_EQ(device->XgetControlMappedDeviceID(), 0x0F0000000A000005ULL);
    // Clearing is not the same as setting an empty text. Both leave the address text empty, but
    // clearing gives the ID 0 while the empty text gives 0x0F00000000000000.
    EXPECT_TRUE(device->XclearControlDeviceID());
    EXPECT_EQ(device->XgetControlMappedDeviceID(), 0u);
    EXPECT_EQ(device->XgetControlDeviceIP(), "");
}

// A project can carry a host name where an address is expected. The text must survive a load and a
// save, since dropping it would lose the user's entry without a word.
TEST_F(ThirdPartyDeviceTest, AProjectFileAddressThatIsNoIPv4AddressIsKeptAndSavedBack)
{
    struct Case
    {
        OrvaneObjectID id;
        std::uint64_t controlID; // the family base forms none: it is not controlled through the text
    };
    for (const Case& c : { Case { C_thirdParty, 0x0F00000000000000ULL }, Case { C_generic, 0x0F00000000000000ULL },
                           Case { C_cantorelleNoTemplate, 0 } })
    {
        const std::string text = "<X DEF_ID=\"" + std::to_string(c.id) + "\" COMP_ID=\"3\" MAPPED_CONTROL_IP=\"host.example\"/>";
        std::vector<LoggedLine> lines;
        // Sets the level for the rest of this pass, before the load whose lines are searched for
        // the address further down.
        const ScopedLogLevel warnings(XLOG_WARNING);
        auto object = loaded(text, &lines);
        ASSERT_NE(object, nullptr) << text;
        auto* device = dynamic_cast<XBaseDevice*>(object.get());
        // Being set depends on the text only, so it holds although no address can be read from it.
        EXPECT_TRUE(device->XisDeviceControlIPSet()) << text;
        EXPECT_EQ(device->XgetControlDeviceIP(), "host.example") << text;
        EXPECT_EQ(device->XgetControlMappedDeviceID(), c.controlID) << text;
        // No logged line may repeat the text from the file. An empty log passes too, so this does
        // not ask for a message.
        EXPECT_THAT(lines, testing::Each(testing::Field(&LoggedLine::message, testing::Not(testing::HasSubstr("host.example")))))
            << text;
        const std::string first = written(*object);
        EXPECT_THAT(first, testing::HasSubstr(" MAPPED_CONTROL_IP=\"host.example\"")) << text;
        auto again = loaded(first);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(written(*again), first) << text;
    }
}

// Two compiles of one device share the same output variables, first without an address and then
// with one, so the second has to replace what the first left behind.
TEST_F(ThirdPartyDeviceTest, AControlMappedDeviceCompilesToItsAddress)
{
    auto device = make<XGenericDevice>(C_generic);
    ASSERT_NE(device, nullptr);
    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    // Both start as true, so the false expected for push after the first compile must have been
    // written by it.
    bool push = true, online = true;
    juce::String name, message;
    auto change = OrvaneDSPNetlistModifiedType_NotCompared;
    auto status = OrvaneResultStatus {};

    // Without an address nothing is pushed and the user is warned.
    ASSERT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, name, online, change, message, status));
    EXPECT_FALSE(push);
    EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_ControlIPOnly);
    EXPECT_EQ(status, OrvaneResultStatus_Warning);

    ASSERT_TRUE(device->XsetControlDeviceID("10.0.0.5"));
    // Resets the warning of the first compile, which could otherwise be taken for a result of the
    // second.
    status = OrvaneResultStatus {};
    ASSERT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, name, online, change, message, status));
    EXPECT_TRUE(push);
    EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_ControlIPOnly);
    // With an address set, the text of the address is the name handed back.
    EXPECT_EQ(name, "10.0.0.5");
    EXPECT_FALSE(online);
    EXPECT_EQ(status, OrvaneResultStatus {});

    // Another device asking for the address is told who uses it.
    EXPECT_TRUE(device->XcheckConfigIPUsed("10.0.0.5", message));
    EXPECT_FALSE(device->XcheckConfigIPUsed("10.0.0.6", message));
}

// The control case comes first: an ordinary device with the same model takes its network-view
// object from the model. Only then does the different answer of the generic device show that it
// ignores the model.
TEST_F(ThirdPartyDeviceTest, AGenericDeviceIsShownAsTheGenericViewAndCreatesNoControlPanel)
{
    // A definition whose model names another network-view object.
    XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
    // The model and the two device rows share BOOT_ID 0x2F31, which ties them together; NV_GUI is
    // the object ID the model asks for.
    held.push_back(heldDefinition<XDeviceModelDefinition>(
        OrvaneDefintionLibraryType_DeviceModel, R"(<DEFINITION ID="245900" NAME="MODEL_GEN" BOOT_ID="0x2F31" NV_GUI="400010"/>)"));
    held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice,
                                  R"(<DEFINITION ID="701007" NAME="GEN_VIEW" DESC="Generic view" BOOT_ID="0x2F31"/>)"));
    held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice,
                                  R"(<DEFINITION ID="701003" NAME="CTL_VIEW" DESC="Control view" BOOT_ID="0x2F31"/>)"));
    // The current lookup is needed only while the rows are taken in and is cleared before any
    // device is made, so nothing of it stays behind for other tests.
    XDefinitionLookup::XsetCurrent(nullptr);
    auto card = make<XDravikBaseDevice>(701003);
    ASSERT_NE(card, nullptr);
    // Proves that the model is found through the definition. Without this check, 410000 below
    // could also mean that there was no model to ask.
    ASSERT_EQ(card->XgetNetworkViewGUIObjectID(), 400010);

    auto device = make<XGenericDevice>(701007);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetNetworkViewGUIObjectID(), 410000);
    juce::Array<XBaseObject*> panels;
    juce::StringArray names;
    // The call succeeds although there is nothing to show, so a caller must look at the array and
    // not at the result to know whether a panel came.
    EXPECT_TRUE(device->XcreateObjectControlPanel(device.get(), panels, names));
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_EQ(device->XgetNumberOfChild(), 0);
}

// Each case gives the device one file and checks three things together: the panels that became
// children, the panel answered and the log.
TEST_F(ThirdPartyDeviceTest, TheTemplateGivesTheGenericDeviceItsPanelsInFileOrder)
{
    struct Case
    {
        const char* what;
        OrvaneObjectID id;
        std::string file; // empty: no file
        std::vector<std::string> children;
        const char* last; // the panel answered, null for none
        std::vector<LoggedLine> lines;
    };
    // The broken panel's child is refused by the factory first.
    std::vector<LoggedLine> failed = refusedCreationLines(7999999, { C_unknownIDText });
    // The order of these lines counts, since the whole list is compared: first the factory refuses
    // the child, then the device gives up the template.
    failed.push_back(errorLine("XGenericDevice::XcreateDefaultChild: Error loading panel. Aborted!"));
    // A failing panel ends the template but takes nothing back. With Main, Broken and Third, Main
    // stays a child, Third is never reached and the answer is null. A null answer therefore does
    // not mean that the device has no children. Files that are missing, malformed or of another
    // type give no panel and no message.
    const Case cases[] = {
        { "two panels", C_generic, templateText(4, panel("Main") + panel("Second")), { "Main", "Second" }, "Second", {} },
        { "a file above 64 MiB", C_generic, grownPast64MiB(templateText(4, panel("Main") + panel("Second"))), { "Main", "Second" },
          "Second", {} },
        { "the second fails", C_generic, templateText(4, panel("Main") + C_brokenPanel + panel("Third")), { "Main" }, nullptr, failed },
        { "the first fails", C_generic, templateText(4, C_brokenPanel + panel("Main")), {}, nullptr, failed },
        { "no panel element", C_generic, templateText(4, "<PC_PANEL NAME=\"x\"/>"), {}, nullptr, {} },
        { "a file of another type", C_generic, templateText(3, panel("Main")), {}, nullptr, {} },
        { "no header", C_generic, "<ORVANE>" + panel("Main") + "</ORVANE>", {}, nullptr, {} },
        { "not XML", C_generic, "<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/>", {}, nullptr, {} },
        { "no file", C_generic, "", {}, nullptr, {} },
        { "no template named", C_genericNoTemplate, templateText(4, panel("Main")), {}, nullptr, {} },
    };
    for (const auto& c : cases)
    {
        const juce::File folder = juce::File(settings.path()).getChildFile("ThirdPartyControlScreen");
        // Removes the file of the case before. Without this, the case with no file would find an
        // old template and get panels from it.
        folder.deleteRecursively();
        // For an empty text not even the folder exists, which is the strictest form of a missing
        // template.
        if (! c.file.empty())
            writeTemplate(c.file);

        auto device = make<XGenericDevice>(c.id);
        ASSERT_NE(device, nullptr) << c.what;
        XBaseObject* last = nullptr;
        const auto lines = capturedLog([&] { last = device->XcreateTemplatePanels(); });
        EXPECT_EQ(childNames(*device), c.children) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        if (c.last == nullptr)
            EXPECT_EQ(last, nullptr) << c.what;
        else
        {
            ASSERT_NE(last, nullptr) << c.what;
            // The answer is the last panel of the file and already a child, so the device owns it
            // and the caller must not delete it.
            EXPECT_EQ(last, device->XgetAllChildrenArray().getLast()) << c.what;
            EXPECT_EQ(dynamic_cast<XNamedContainer*>(last)->XgetComponentName(), juce::String(c.last)) << c.what;
            EXPECT_EQ(last->XgetParent(), device.get()) << c.what;
        }
    }

    // The container's entry answers whether a panel came.
    writeTemplate(templateText(4, panel("Main")));
    auto device = make<XGenericDevice>(C_generic);
    // Runs the same template, but reports only success or failure instead of the panel.
    EXPECT_TRUE(device->XcreateDefaultChild());
    EXPECT_EQ(childNames(*device), std::vector<std::string> { "Main" });
}

TEST_F(ThirdPartyDeviceTest, ATemplateNameReachesNoFileOutsideTheTemplateFolder)
{
    // A definition may come from outside; its template name names a file of the folder only.
    held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice,
                                  R"(<DEFINITION ID="701004" NAME="GEN_BOX" DESC="Generic box" CHILD="../Outside.xml"/>)"));
    // Lies exactly where ../Outside.xml leads from the template folder and is itself a valid
    // template. The missing panel is thus due to the name and not to a missing or bad file.
    ASSERT_TRUE(juce::File(settings.path()).getChildFile("Outside.xml").replaceWithText(templateText(4, panel("Main"))));
    // A good file under the usual name shows that a refused name is not replaced by another
    // template of the folder.
    writeTemplate(templateText(4, panel("Inside")));

    auto device = make<XGenericDevice>(C_generic);
    ASSERT_NE(device, nullptr);
    XBaseObject* last = nullptr;
    const auto lines = capturedLog([&] { last = device->XcreateTemplatePanels(); });
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(device->XgetNumberOfChild(), 0);
    // The message repeats the name as the definition gives it, so the faulty row can be found.
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XGenericDevice::XcreateDefaultChild: Template name is not a file of the "
                                                         "template folder: ../Outside.xml") });
}

// Checks which answers come from the definition and which are fixed, then that compile and push
// report success without doing anything.
TEST_F(ThirdPartyDeviceTest, TheCantorelleDeviceTakesTheBasePipelineAndItsDefinitionsAnswers)
{
    auto device = make<XCantorelleDSPDevice>(C_cantorelle);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->XisDSPDevice());
    // Despite its name the class is not part of the DSP device family, so code that casts to
    // XDSPBaseDevice passes it by.
    EXPECT_EQ(dynamic_cast<XDSPBaseDevice*>(device.get()), nullptr);
    EXPECT_TRUE(device->XisSupportConfigMapping());
    // Its row has CONF_MAP but no CTL_MAP, and an attribute that is absent counts as not
    // supported.
    EXPECT_FALSE(device->XisSupportControlMapping());
    EXPECT_EQ(device->XgetDevicePhysicalModelName(), "HX-4");
    EXPECT_EQ(device->XgetDeviceProjectPermID(), 0);
    EXPECT_EQ(device->XgetNetworkViewGUIObjectID(), 410000);
    device->XsetComponentID(12);
    // The project ID associated with the device is its own component ID, so it follows the value
    // set one line above.
    EXPECT_EQ(device->XgetAssociatedDeviceProjectID(), 12);

    auto plain = make<XCantorelleDSPDevice>(C_cantorelleNoTemplate);
    EXPECT_FALSE(plain->XisSupportConfigMapping());
    EXPECT_EQ(plain->XgetDevicePhysicalModelName(), "");

    // The compile succeeds without touching its outputs, the push sends nothing.
    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    // Each output starts with a value that a compile would hardly write by chance, such as the
    // name "kept" and a warning status, so any write to it would be noticed.
    bool push = false, online = true;
    juce::String name = "kept", message;
    auto change = OrvaneDSPNetlistModifiedType_SamplingRate;
    auto status = OrvaneResultStatus_Warning;
    EXPECT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, name, online, change, message, status));
    EXPECT_FALSE(push);
    EXPECT_EQ(name, "kept");
    EXPECT_TRUE(online);
    EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_SamplingRate);
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    juce::Array<XPhysicalDevice*> pushed;
    // Success together with an empty list and an empty message means that there was nothing to
    // push.
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, true, false, message));
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(message, "");
}

// Uses two devices, one loaded before its physical device is known and one after it, and then
// changes the mapping of both to see when the modified flag is set.
TEST_F(ThirdPartyDeviceTest, ALoadedCantorelleDeviceAlwaysTriesToMapAndAMappingChangeMarksIt)
{
    // Not in the registry: the load keeps the ID and the device stays unattached.
    auto device = loaded<XCantorelleDSPDevice>("<X DEF_ID=\"701500\" COMP_ID=\"2\" MAPPED_DEVICE_ID=\"5\"/>");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetMappedDeviceID(), 5);
    EXPECT_EQ(device->XgetMappedPhysicalDevice(), nullptr);
    EXPECT_FALSE(device->XisModified());

    // Announced only after the first load, so the first device had no chance to attach itself.
    XPhysicalDevice* physical = announce(0x001DC1000105ULL, "Roof");
    ASSERT_NE(physical, nullptr);
    // The attribute holds the ID in decimal: 0x001DC1000105 is written as 127792054533. This is
    // beyond 32 bits, so the ID must be read and kept as a 64-bit number.
    auto attached = loaded<XCantorelleDSPDevice>("<X DEF_ID=\"701500\" COMP_ID=\"2\" MAPPED_DEVICE_ID=\""
                                                 + std::to_string(0x001DC1000105ULL) + "\"/>");
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->XgetMappedPhysicalDevice(), physical);

    attached->XsetModifiedState(false);
    // Taking the mapping away is a change of the project: the stored ID goes to 0 and the device
    // is marked.
    EXPECT_TRUE(attached->XunMapPhysicalDevice());
    EXPECT_TRUE(attached->XisModified());
    EXPECT_EQ(attached->XgetMappedDeviceID(), 0);

    device->XsetModifiedState(false);
    // An unknown ID is refused and leaves the flag alone, so a failed attempt does not ask the
    // user to save.
    EXPECT_FALSE(device->XmapPhysicalDevice(0x1234));
    EXPECT_FALSE(device->XisModified());
    // The ID is known by now, so the same call succeeds and marks the device.
    EXPECT_TRUE(device->XmapPhysicalDevice(static_cast<long long>(0x001DC1000105ULL)));
    EXPECT_TRUE(device->XisModified());
}

// Follows the device from having no schematic, through one made from the template, to a definition
// that names none.
TEST_F(ThirdPartyDeviceTest, TheCantorelleDeviceGetsItsSchematicFromItsTemplate)
{
    auto device = make<XCantorelleDSPDevice>(C_cantorelle);
    ASSERT_NE(device, nullptr);
    // The first entry starts with a pointer that is not null, to show that the call really writes
    // null when there is no schematic. It is only compared and never followed.
    XDSPCompilableComponent* modules[3] = { reinterpret_cast<XDSPCompilableComponent*>(1), nullptr, nullptr };
    device->XgetSystemModules(modules[0], modules[1], modules[2]);
    EXPECT_THAT(modules, ElementsAre(nullptr, nullptr, nullptr));

    XBaseObject* schematic = nullptr;
    const auto lines = capturedLog([&] { schematic = device->XcreateDefaultSchematic(); });
    EXPECT_EQ(lines, std::vector<LoggedLine> {});
    ASSERT_NE(schematic, nullptr);
    EXPECT_NE(dynamic_cast<XSchematicContainer*>(schematic), nullptr);
    EXPECT_EQ(device->XgetNumberOfChild(), 1);
    // The schematic is a child of the device, which owns it; the pointer is only borrowed here.
    EXPECT_EQ(device->XgetAllChildrenArray().getFirst(), schematic);
    EXPECT_THAT(written(*device), testing::HasSubstr("<SCHEMATIC DEF_ID=\"130005\""));

    // The modules are the schematic's own, in the order hardware, system, CPU.
    juce::String panelName;
    XDSPModuleComponent* micPre = nullptr;
    XDSPCompilableComponent* expected[3] = {};
    // Asks the schematic itself for the modules, so the device's answer can be compared with the
    // source it should come from. The panel name and micPre are filled as well but are not part of
    // this comparison.
    dynamic_cast<XSchematicContainer*>(schematic)->XgetSchematicMicPreModules(panelName, micPre, expected[0], expected[1], expected[2]);
    device->XgetSystemModules(modules[0], modules[1], modules[2]);
    EXPECT_THAT(modules, ElementsAre(expected[0], expected[1], expected[2]));

    // Without a template: logged, and the device keeps no child.
    const auto error = errorLine("XCantorelleDSPDevice::XcreateDefaultChild: Error creating child schematic");
    auto plain = make<XCantorelleDSPDevice>(C_cantorelleNoTemplate);
    // Starts as true so that the false below must come from the call.
    bool created = true;
    EXPECT_EQ(capturedLog([&] { created = plain->XcreateDefaultChild(); }), std::vector<LoggedLine> { error });
    EXPECT_FALSE(created);
    EXPECT_EQ(plain->XgetNumberOfChild(), 0);
}

// Covers both sides of a clone: a target of another class, and one of the same class that must not
// produce these messages.
TEST_F(ThirdPartyDeviceTest, ACloneIntoAnotherClassIsLogged)
{
    auto device = make<XCantorelleDSPDevice>(C_cantorelleNoTemplate);
    auto other = make<X3rdPartyDevice>(C_thirdParty);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(other, nullptr);
    const auto lines = capturedLog([&] { device->XobjectClone(other.get(), false); });
    // Both class levels check the target themselves, so two messages are expected. Further lines
    // are allowed, since other levels may log too.
    EXPECT_THAT(lines, testing::IsSupersetOf({ errorLine("XCantorelleBasedDevice::XobjectClone: Invalid object type!"),
                                               errorLine("XCantorelleDSPDevice::XobjectClone: Invalid object type!") }));

    // A clone of the class copies the component but not the mapping.
    auto target = make<XCantorelleDSPDevice>(C_cantorelleNoTemplate);
    // Set on the source only, after the target was made, so an address found in the target could
    // have come only from the clone.
    device->XsetControlDeviceID("10.0.0.5");
    const auto sameClass = capturedLog([&] { device->XobjectClone(target.get(), false); });
    EXPECT_THAT(sameClass, testing::Not(testing::Contains(errorLine("XCantorelleBasedDevice::XobjectClone: Invalid object type!"))));
    EXPECT_THAT(sameClass, testing::Not(testing::Contains(errorLine("XCantorelleDSPDevice::XobjectClone: Invalid object type!"))));
    EXPECT_EQ(target->XgetControlDeviceIP(), "");
}
