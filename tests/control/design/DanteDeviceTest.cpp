// The Dante devices without the network: the makers' logos, points sized by the reported Dante
// channels, the online rule, the control protocol's device parameter in the element, panels
// from a template, the connection-detail device's reports and pass-through, and the Lua-driven
// device's driver identity and its validation.
#include "CardDeviceTestSupport.h"
#include "DanteDeviceTestSupport.h"
#include "LargeDocumentSupport.h"

#include "../../core/CapturedLog.h"

#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "elements/XControlBaseComponent.h"
#include "elements/XElementObjects.h"
#include "proxies/XProxyObjects.h"
#include "panels/XControlPanelContainer.h"
#include "parameter/XDSPGenericParameterID.h"
#include "panels/XPanelObjects.h"
#include "parameter/XDeviceGenericParameterID.h"
#include "project/XDanteConnectionDetailContainer.h"
#include "project/XSystemIO.h"
#include "setting/XSystemSetting.h"

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// The IDs from here to C_nestedTemplateDeviceID must stay consecutive, because the fixture's
// factory row takes them as one range, 7100401 to 7100406.
constexpr OrvaneObjectID C_protocolDeviceID = 7100401; // controlled through a described protocol
constexpr OrvaneObjectID C_noProtocolDeviceID = 7100402; // control mapping, protocol 9999999
constexpr OrvaneObjectID C_configDeviceID = 7100403;     // configuration mapping
constexpr OrvaneObjectID C_templateDeviceID = 7100404;   // panels from a template
constexpr OrvaneObjectID C_outsideTemplateDeviceID = 7100405; // a template name that leaves the folder
constexpr OrvaneObjectID C_nestedTemplateDeviceID = 7100406;  // one that steps down and back up
constexpr OrvaneObjectID C_detailDeviceID = 702000;
// The official and the first custom ID sit on either side of the limit that driver() compares
// with: 4499999 counts as official, 4500000 as custom.
constexpr OrvaneObjectID C_officialID = 4499999;
constexpr OrvaneObjectID C_customID = 4500000;
// No row of C_danteRows describes this ID. Tests install a driver under it to have a matching
// signature at another ID than the device's own.
constexpr OrvaneObjectID C_otherCustomID = 4500001;
// Also the upper end of the Lua devices' factory row; a Lua device with a higher ID needs that
// range widened.
constexpr OrvaneObjectID C_missingCustomID = 4500002;
// Must equal both the CTL_PCOL of row 7100401 and the ID in deviceAddressedProtocol(), or the
// device finds no protocol.
constexpr unsigned int C_protocolID = 2000401;
// Must equal the CHILD attribute of row 7100404, since the tests write the file under this name
// and the device looks for the one its definition names.
constexpr const char* C_templateName = "dante-test.panels.xml";

// One device definition for each element, parsed and held by the fixture's constructor. What a row
// leaves out matters as much as what it holds: 7100402 has CTL_MAP but no CTL_PCOL, so it has no
// protocol, and 4500002 names no driver type.
const char* const C_danteRows[] = {
    R"(<DEFINITION ID="7100401" NAME="PROTO_DANTE" DESC="Protocol Dante" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_MAP="TRUE"
         CTL_DRIVER_TYPE="0" CTL_PCOL="2000401"/>)",
    R"(<DEFINITION ID="7100402" NAME="PLAIN_DANTE" DESC="Plain Dante" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_MAP="TRUE"/>)",
    R"(<DEFINITION ID="7100403" NAME="CONF_DANTE" DESC="Mapped Dante" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CONF_MAP="TRUE"/>)",
    R"(<DEFINITION ID="7100404" NAME="TPL_DANTE" DESC="Template Dante" MASTER_IO_CARD="CARD_CUSTOM_MASTER"
         CHILD="dante-test.panels.xml"/>)",
    R"(<DEFINITION ID="7100405" NAME="OUT_DANTE" DESC="Outside" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CHILD="../Outside.xml"/>)",
    R"(<DEFINITION ID="7100406" NAME="NEST_DANTE" DESC="Nested" MASTER_IO_CARD="CARD_CUSTOM_MASTER"
         CHILD="Nested/../Inside.xml"/>)",
    R"(<DEFINITION ID="702000" NAME="DETAIL" DESC="Detail" MASTER_IO_CARD="CARD_CUSTOM_MASTER"/>)",
    R"(<DEFINITION ID="4499999" NAME="LUA_OFFICIAL" DESC="Official" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_DRIVER_TYPE="1"
         CTL_PCOL="4499999"/>)",
    R"(<DEFINITION ID="4500000" NAME="LUA_CUSTOM" DESC="Custom" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_DRIVER_TYPE="1"
         CTL_PCOL="4500000"/>)",
    R"(<DEFINITION ID="4500002" NAME="LUA_MISSING" DESC="Missing" MASTER_IO_CARD="CARD_CUSTOM_MASTER"/>)",
};

// A protocol with exactly one device parameter, of type 2, which the tests read and write as an
// unsigned char. Its default of 7 differs from the 42 a test sets later, so a value that was lost
// and made anew from the description would show.
std::unique_ptr<XGenericProtocolDefinition> deviceAddressedProtocol()
{
    const auto element = parsed(R"(<DEFINITION ID="2000401" NAME="Dante test protocol" TRANSPORT="0" REMOTE_PORT="4000">
        <DEVICE_PARAM_ID ID="0" PARAM_ID_D_TYPE="2" NAME="Unit" DEFAULT="7"/></DEFINITION>)");
    auto definition = std::make_unique<XGenericProtocolDefinition>();
    definition->XloadXML(element.get());
    return definition;
}

/** Builds a device through the factory, attached to the physical device. */
template <class T>
std::unique_ptr<T> attached(OrvaneObjectID id, XPhysicalDevice* physical)
{
    // The first owner covers the failed cast: an object of another class is deleted on return and
    // the caller gets null. After a good cast made lets go, so that the returned pointer is the
    // sole owner. The physical device is not owned and has to outlive the result.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, physical));
    auto* typed = dynamic_cast<T*>(made.get());
    if (typed != nullptr)
        made.release();
    return std::unique_ptr<T>(typed);
}

// Builds a driver definition whose texts hold a quotation mark and an ampersand, so the element
// tests see whether these are escaped. The caller still has to set the definition ID, as
// installDriver() does.
std::unique_ptr<XLuaDeviceDriverDefinition> driver(OrvaneObjectID id, const juce::String& signature)
{
    auto definition = std::make_unique<XLuaDeviceDriverDefinition>();
    definition->XsetDefinitionName("Driver" + juce::String(id));
    definition->XsetDefinitionDescription("Amp & driver");
    definition->XsetManufacturer("Maker \"M\"");
    definition->XsetDriverAuthor("A. Author");
    // With an empty date the written element carries no LUA_CDATE, which the attribute lists of
    // LuaDeviceElement rely on.
    definition->XsetDriverCreateDate("");
    definition->XsetDriverSignature(signature);
    definition->XsetCustomDriver(id > XDanteLuaDevice::C_lastOfficialDriverID);
    return definition;
}

// Holds the definitions, the protocol and the factory rows that let the tests make Dante devices
// by ID. Drivers are added per test through installDriver() and taken out again by the destructor.
class DanteDeviceTest : public CardDeviceTest
{
protected:
    DanteDeviceTest()
    {
        XregisterPanelObjects();
        for (const char* row : C_danteRows)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        held.push_back(std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_GenericProtocol,
                                                          static_cast<OrvaneObjectID>(C_protocolID), deviceAddressedProtocol()));
        // rows is a member, so it was set up before this body runs. The check is an EXPECT because
        // the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(rows.wasTaken());
    }
    // The driver library belongs to a singleton and outlives the test. A driver left in it could
    // be found by its signature in a later test, for example S1 at 4500001 where that test expects
    // no match.
    ~DanteDeviceTest() override
    {
        auto& library = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
        for (OrvaneObjectID id : drivers)
            library.XremoveDefinition(static_cast<unsigned int>(id));
    }

    // Puts a driver into the shared library and notes its ID for removal. A failed ASSERT leaves
    // just this helper, not the calling test, and then the ID is not noted.
    void installDriver(OrvaneObjectID id, const juce::String& signature)
    {
        auto& library = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
        auto definition = driver(id, signature);
        definition->XsetDefinitionID(static_cast<unsigned int>(id));
        // release() hands the definition over to the library, so nothing here may use it
        // afterwards.
        ASSERT_TRUE(library.XreplaceDefinition(static_cast<unsigned int>(id), definition.release()));
        // The library is told the signature as well as the definition, because the validation
        // finds a driver by signature and not just by ID.
        library.XupdateDefinitionSignature(id, signature);
        drivers.push_back(id);
    }

    // Writes the device as its XML element and returns the text. The text starts with a line
    // break, so callers that parse it pass substr(1).
    static std::string element(XBaseObject& device)
    {
        return writtenBy([&](juce::FileOutputStream* stream) { return device.XupdateXML(stream, true, false, false); }).text;
    }

    // Declared before rows and therefore destroyed after it: the factory rows go while the
    // definitions they refer to are still held.
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::vector<OrvaneObjectID> drivers;
    // Each row covers a range of IDs, from its first argument to its second. The Lua row runs from
    // 4499999 to 4500002 and so takes in 4500001, the ID a device is remapped to.
    ScopedRowsInPlace rows { {
        XObjectFactory::XclassRowWithData<XDanteDevice, XPhysicalDevice>(C_protocolDeviceID, C_nestedTemplateDeviceID),
        XObjectFactory::XclassRowWithData<XDanteConnectionDetailDevice, XPhysicalDevice>(C_detailDeviceID, C_detailDeviceID),
        XObjectFactory::XclassRowWithData<XDanteLuaDevice, XPhysicalDevice>(C_officialID, C_missingCustomID),
    } };
};

// ---- The makers' logos ------------------------------------------------------------------------------

struct LogoCase
{
    std::uint64_t id;
    const char* logo;
};

// The lookup is a static function that needs no device, so this suite does without the Dante
// fixture.
class DanteVendorLogo : public testing::TestWithParam<LogoCase>
{
};

// The ID is matched as it is packed: 0x426F736500000000 finds a logo, while the same bytes in
// reverse order, 0x65736F42, find none. A maker known in both packings gives the same logo for
// either. An unknown ID and 0 give an empty name.
TEST_P(DanteVendorLogo, IsTheFirstRowOfTheManufacturerIDOrNone)
{
    EXPECT_EQ(XDanteDevice::XgetDanteVendorLogoImageName(GetParam().id), GetParam().logo);
}

INSTANTIATE_TEST_SUITE_P(Cases, DanteVendorLogo,
                         testing::Values(LogoCase { 0x426F736500000000ULL, "device_bose_png" }, // high-first
                                         LogoCase { 0x65736F42ULL, "" },                  // the same low-first
                                         LogoCase { 0x4C4452ULL, "device_rdl_png" },
                                         LogoCase { 0x656E6176724FULL, "device_orvane_png" },
                                         LogoCase { 0x4173686C79000000ULL, "device_ashley_png" }, // both packings
                                         LogoCase { 0x796C687341ULL, "device_ashley_png" },
                                         LogoCase { 0x7261724B00000000ULL, "" }, // no such row
                                         LogoCase { 0, "" }));

// ---- Points, online -----------------------------------------------------------------------------

TEST_F(DanteDeviceTest, ANumberIOReportSizesDanteAndNetworkPointsFromTheAttachedDevice)
{
    // Declared before the device, so that it is destroyed after the device that points to it. The
    // same order holds in the other tests that use attached().
    XRecordingDantePhysicalDevice dante;
    dante.interfaces = 2;
    auto device = attached<XDanteDevice>(C_danteMasterDeviceID, &dante);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XhasDanteProxy());

    // 8 inputs and 4 outputs are reported, and the attached device has 2 interfaces. The input
    // side becomes 8 + 2 = 10 points with the network points last; the output side gets its 4
    // Dante points and no network point.
    device->XdeviceDanteNumberIOChangedHandler(8, 4);
    EXPECT_THAT(labels(*device, true), ElementsAre("Dante 1", "Dante 2", "Dante 3", "Dante 4", "Dante 5", "Dante 6", "Dante 7",
                                                   "Dante 8", "Network 1", "Network 2"));
    EXPECT_THAT(labels(*device, false), ElementsAre("Dante 1", "Dante 2", "Dante 3", "Dante 4"));

    // Without a device the interface count is 0.
    auto* unmapped = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    // The smallest report: one input, no output and no attached device, so no network point
    // follows Dante 1.
    unmapped->XdeviceDanteNumberIOChangedHandler(1, 0);
    EXPECT_THAT(labels(*unmapped, true), ElementsAre("Dante 1"));
}

TEST_F(DanteDeviceTest, LabelNamesStayWithinThePointsAndTheLists)
{
    auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    ASSERT_TRUE(device->XsetNumOfDanteInputOutput(0, 3, 3));

    // Two names for three points: the third input has no entry and shows its own label, Dante 3.
    device->XsetInputLabelNames(juce::StringArray("a", "b"));
    // The first list holds names and the second labels, and a label that is not empty wins. Point
    // 0 has an empty label and takes n0, point 1 takes l1 over n1, and point 2 has no label entry
    // and takes n2. The name n3 has no point and is dropped.
    device->XsetOutputLabelNames(juce::StringArray("n0", "n1", "n2", "n3"), juce::StringArray("", "l1"));
    // Hides the helper of the same name and reads XgetPointLabel() of each point, the text these
    // setters change.
    const auto labels = [&](bool input) {
        std::vector<std::string> texts;
        for (XIO* point : points(*device, input))
            texts.push_back(point->XgetPointLabel().toStdString());
        return texts;
    };
    EXPECT_THAT(labels(true), ElementsAre("a", "b", "Dante 3"));
    EXPECT_THAT(labels(false), ElementsAre("n0", "l1", "n2"));

    // A point the lists do not name loses the label it had and shows its own again.
    points(*device, true)[2]->XsetPointLabel("Lectern");
    points(*device, false)[2]->XsetPointLabel("Desk");
    device->XsetInputLabelNames(juce::StringArray("A", "B"));
    // Here the label list is the longer one. Point 0 falls back to N0, point 1 takes L1 although
    // the name list ends before it, and point 2 is in neither list, so Desk is removed.
    device->XsetOutputLabelNames(juce::StringArray("N0"), juce::StringArray("", "L1"));
    EXPECT_THAT(labels(true), ElementsAre("A", "B", "Dante 3"));
    EXPECT_THAT(labels(false), ElementsAre("N0", "L1", "Dante 3"));
}

TEST_F(DanteDeviceTest, AnUnmappableDanteDeviceIsAlwaysOnline)
{
    // CTL_MAP without a protocol does not make a device wait for hardware: it is online with
    // nothing attached.
    EXPECT_TRUE(addDevice<XDanteDevice>(C_noProtocolDeviceID)->XisOnline());

    // With CONF_MAP the device is offline until a physical device is attached, and from then on it
    // reports that device's own state.
    auto* mappable = addDevice<XDanteDevice>(C_configDeviceID);
    EXPECT_FALSE(mappable->XisOnline());
    XRecordingDantePhysicalDevice dante;
    auto mapped = attached<XDanteDevice>(C_configDeviceID, &dante);
    EXPECT_EQ(mapped->XisOnline(), dante.XisDeviceOnline());
    EXPECT_EQ(mapped->XgetNetworkViewGUIObjectID(), 410007);
}

// ---- The control protocol's device parameter ---------------------------------------------------------

TEST_F(DanteDeviceTest, TheDeviceParameterIsMadeOnceAndTravelsInTheElement)
{
    auto* device = addDevice<XDanteDevice>(C_protocolDeviceID, 5);
    XDeviceGenericParameterID* parameter = device->XgetGenericControlDeviceParameter();
    ASSERT_NE(parameter, nullptr);
    // The parameter is made on the first request and the same object is returned after that. A new
    // one on each call would lose the value set below.
    EXPECT_EQ(device->XgetGenericControlDeviceParameter(), parameter);
    ASSERT_NE(device->XgetGenericControlDeviceParamDescription(), nullptr);
    EXPECT_EQ(device->XgetGenericControlDeviceParamDescription()->size(), 1);
    ASSERT_EQ(parameter->XgetNumberOfDeviceAttributers(), 1u);
    parameter->XreplaceDeviceAttr(0, static_cast<unsigned char>(42));

    const std::string written = element(*device);
    // rfind() with position 0 can match at the start only, so this checks what the text begins
    // with.
    EXPECT_EQ(written.rfind("\n<DANTE_DEVICE", 0), 0u) << written;
    EXPECT_NE(written.find("DEV_ATTR"), std::string::npos) << written;
    // The closing tag has 15 characters and the line break before it makes 16. A closing tag is
    // there because the parameter is written as a child of the element.
    EXPECT_EQ(written.substr(written.size() - 16), "\n</DANTE_DEVICE>");

    // The second device starts with the protocol's default, so the 42 read from it further down
    // can have come from the element alone.
    auto copy = make<XDanteDevice>(C_protocolDeviceID);
    const auto parsedElement = parsed(written.substr(1));
    ASSERT_TRUE(copy->XloadXML(parsedElement.get()));
    unsigned char unit = 0;
    ASSERT_NE(copy->XgetGenericControlDeviceParameter(), nullptr);
    ASSERT_TRUE(copy->XgetGenericControlDeviceParameter()->XreadDeviceAttr(0, unit));
    EXPECT_EQ(unit, 42);
    // Writing the copy again shows that the type travels with the value. The two spaces after
    // DEV_ATTR are part of the written format.
    EXPECT_NE(element(*copy).find(R"(<DEV_ATTR  T="2" V="42">)"), std::string::npos);
}

TEST_F(DanteDeviceTest, WithoutAProtocolThereIsNoParameterAndThePushRegistersNothing)
{
    auto* device = addDevice<XDanteDevice>(C_noProtocolDeviceID);
    EXPECT_EQ(device->XgetGenericControlDeviceParameter(), nullptr);
    EXPECT_EQ(device->XgetGenericControlDeviceParamDescription(), nullptr);
    // The address is set, so it is the lack of a protocol, not of an address, that leaves the push
    // with nothing to register.
    ASSERT_TRUE(device->XsetControlDeviceID("127.0.0.1"));
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    // Having nothing to push counts as success: the result is true and the message stays empty.
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, false, message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(element(*device).find("DEV_ATTR"), std::string::npos);
}

// ---- Panels -----------------------------------------------------------------------------------------

TEST_F(DanteDeviceTest, ATemplateGivesItsPanelsInFileOrder)
{
    // Has to come before the folder is worked out, because the next line reads the settings folder
    // from the current settings.
    XSystemSetting::XgetInstance()->XinitializeApplication("DravikDanteTest", "Dante test", false, false);
    const juce::File folder = juce::File(XSystemSettingBase::XgetCurrent().m_settingsFolder).getChildFile("ThirdPartyControlScreen");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile(C_templateName);
    auto* device = addDevice<XDanteDevice>(C_templateDeviceID);

    // No template yet: no panel, one line.
    const auto lines = capturedLog([&] { EXPECT_FALSE(device->XcreateDefaultChild()); });
    // ElementsAre demands exactly this one line, so a missing template must not be reported a
    // second time on the way out.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDevice::XcreateDefaultChild: Cannot locate panel config. Aborted!")));

    // The header and the element OTHER stand among the panels and are passed over: of the four
    // children of the root, two become panels.
    ASSERT_TRUE(file.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<ORVANE><ORVANE_HEADER XML_TYPE="4"/>
<DRAVIK_PANEL DEF_ID="130020" COMP_ID="1" NAME="First"/><OTHER/><DRAVIK_PANEL DEF_ID="130020" COMP_ID="2" NAME="Second"/>
</ORVANE>)"));
    // The same device is asked again after its failure, so an attempt without a template must
    // leave nothing behind that blocks the next one.
    ASSERT_TRUE(device->XcreateDefaultChild());
    const auto& children = device->XgetAllChildrenArray();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->XgetObjectID(), 130020);
    EXPECT_EQ(children[1]->XgetObjectID(), 130020);
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(children[0])->XgetComponentName(), "First");
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(children[1])->XgetComponentName(), "Second");

    // The engine builds no panel display, so none is listed.
    juce::Array<XBaseObject*> panels;
    juce::StringArray names;
    // An empty list is no failure: the call returns true although neither array gets an entry.
    EXPECT_TRUE(device->XcreateObjectControlPanel(nullptr, panels, names));
    EXPECT_TRUE(panels.isEmpty());
    // The first half of this test needs the file to be absent, and the size test below writes to
    // the same name.
    file.deleteFile();
}

TEST_F(DanteDeviceTest, ATemplateNameReachesNoFileOutsideTheTemplateFolder)
{
    // A definition may come from outside; its template name names a file of the folder only.
    XSystemSetting::XgetInstance()->XinitializeApplication("DravikDanteTest", "Dante test", false, false);
    const juce::File settingsFolder(XSystemSettingBase::XgetCurrent().m_settingsFolder);
    const juce::File folder = settingsFolder.getChildFile("ThirdPartyControlScreen");
    ASSERT_TRUE(folder.createDirectory());
    // The documents differ in the panel's name alone, so the name of a created panel tells which
    // file was read.
    const auto templateText = [](const char* name) {
        return juce::String(R"(<?xml version="1.0" encoding="UTF-8"?>
<ORVANE><ORVANE_HEADER XML_TYPE="4"/><DRAVIK_PANEL DEF_ID="130020" COMP_ID="1" NAME=")")
               + name + "\"/></ORVANE>";
    };
    // This file exists and is a valid template, so the refusal below comes from the name
    // ../Outside.xml and not from a file that could not be found.
    const juce::File outside = settingsFolder.getChildFile("Outside.xml");
    const juce::File inside = folder.getChildFile("Inside.xml");
    ASSERT_TRUE(outside.replaceWithText(templateText("FromOutside")));
    ASSERT_TRUE(inside.replaceWithText(templateText("FromInside")));

    auto* refused = addDevice<XDanteDevice>(C_outsideTemplateDeviceID);
    bool created = true;
    const auto lines = capturedLog([&] { created = refused->XcreateDefaultChild(); });
    EXPECT_FALSE(created);
    // A refused name must leave the device without children, not with a panel from a partly
    // handled file.
    EXPECT_EQ(refused->XgetNumberOfChild(), 0);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDevice::XcreateDefaultChild: Template name is not a file of the template "
                                             "folder: ../Outside.xml")));

    // A name that stays within the folder is read.
    auto* nested = addDevice<XDanteDevice>(C_nestedTemplateDeviceID);
    // Nested/../Inside.xml comes down to Inside.xml in the template folder. The folder Nested is
    // not created, so the name has to be resolved as a path before the file is opened.
    ASSERT_TRUE(nested->XcreateDefaultChild());
    ASSERT_EQ(nested->XgetNumberOfChild(), 1);
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(nested->XgetAllChildrenArray()[0])->XgetComponentName(), "FromInside");
    outside.deleteFile();
    inside.deleteFile();
}

TEST_F(DanteDeviceTest, ALuaDriversPanelsComeFromItsCachedDocumentOnly)
{
    auto* device = addDevice<XDanteLuaDevice>(C_customID);
    // Unlike a missing template, a missing driver document is not logged: the call just returns
    // false and creates nothing.
    const auto lines = capturedLog([&] { EXPECT_FALSE(device->XcreateDefaultChild()); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(device->XgetNumberOfChild(), 0);

    // The cached document (a device file): every page of every interface, in document order.
    const juce::File file(XgetDevicePath("/root/data/LuaDriverCache/Lua_4500000.xml"));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // Writes the same two panels under a header type of the caller's choice, so the type alone
    // decides between the two attempts below.
    const auto write = [&](int type) {
        return file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE><ORVANE_HEADER XML_TYPE=\"" + juce::String(type)
                                    + "\" XML_LUA_VERSION=\"1.0\"/><LIBRARY><LUA_INTERFACE_DEF>"
                                      "<LUA_PANEL DEF_ID=\"130020\" NAME=\"Main\"/><LUA_PANEL DEF_ID=\"130020\" NAME=\"Setup\"/>"
                                      "</LUA_INTERFACE_DEF></LIBRARY></ORVANE>");
    };
    ASSERT_TRUE(write(4)); // not a Lua driver document
    EXPECT_FALSE(device->XcreateDefaultChild());
    EXPECT_EQ(device->XgetNumberOfChild(), 0);
    // Type 15 is accepted where type 4, the one the panel templates carry, was turned down with
    // the same content.
    ASSERT_TRUE(write(15));
    ASSERT_TRUE(device->XcreateDefaultChild());
    ASSERT_EQ(device->XgetNumberOfChild(), 2);
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(device->XgetAllChildrenArray()[0])->XgetComponentName(), "Main");
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(device->XgetAllChildrenArray()[1])->XgetComponentName(), "Setup");
    // The cached file outlasts the test and the fixture does not remove it. The start of this test
    // relies on its absence.
    file.deleteFile();
}

// The template file is read whatever its size (here more than 64 MiB); the driver's cached
// document, which driver packages and the network write, only up to 64 MiB: a larger one is
// refused with its line and gives no panel.
TEST_F(DanteDeviceTest, ATemplateOfAnySizeGivesItsPanelsAndADriversDocumentAbove64MiBNone)
{
    XSystemSetting::XgetInstance()->XinitializeApplication("DravikDanteTest", "Dante test", false, false);
    const juce::File folder = juce::File(XSystemSettingBase::XgetCurrent().m_settingsFolder).getChildFile("ThirdPartyControlScreen");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File cache(XgetDevicePath("/root/data/LuaDriverCache/Lua_4500000.xml"));
    ASSERT_TRUE(cache.getParentDirectory().createDirectory());
    // Both documents describe the panels Main and Setup, so one set of checks at the end of the
    // loop serves both. The device of each case is the class that reads that kind of document.
    const struct
    {
        const char* what;
        juce::File file;
        std::string text;
        XBaseDevice* device;
    } cases[] = {
        { "template", folder.getChildFile(C_templateName),
          R"(<?xml version="1.0" encoding="UTF-8"?>
<ORVANE><ORVANE_HEADER XML_TYPE="4"/>
<DRAVIK_PANEL DEF_ID="130020" COMP_ID="1" NAME="Main"/><DRAVIK_PANEL DEF_ID="130020" COMP_ID="2" NAME="Setup"/>
</ORVANE>)",
          addDevice<XDanteDevice>(C_templateDeviceID) },
        { "driver document", cache,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE><ORVANE_HEADER XML_TYPE=\"15\" XML_LUA_VERSION=\"1.0\"/><LIBRARY>"
          "<LUA_INTERFACE_DEF><LUA_PANEL DEF_ID=\"130020\" NAME=\"Main\"/><LUA_PANEL DEF_ID=\"130020\" NAME=\"Setup\"/>"
          "</LUA_INTERFACE_DEF></LIBRARY></ORVANE>",
          addDevice<XDanteLuaDevice>(C_customID) },
    };
    for (const auto& c : cases)
    {
        // The text is grown past the limit first for both cases. The template stays that large for
        // the checks that follow; the driver's document is written anew in its short form.
        ASSERT_TRUE(writeText(c.file, grownPast64MiB(c.text))) << c.what;
        // Makes sure the size is really above the floor; with a smaller file the template case
        // would pass without showing anything.
        ASSERT_GT(c.file.getSize(), static_cast<juce::int64>(C_grownDocumentFloor)) << c.what;
        // Picks out the driver document, the one kind with a limit. This branch expects the
        // refusal and then shrinks the file, so that the shared checks below hold for it too.
        if (c.file == cache)
        {
            bool created = true;
            const auto lines = capturedLog([&] { created = c.device->XcreateDefaultChild(); });
            EXPECT_FALSE(created);
            // Contains lets other log lines stand beside this one. The limit in the text is 64 *
            // 1024 * 1024 = 67108864 bytes, and the size named is that of the file on disk.
            EXPECT_THAT(lines, testing::Contains(errorLine("XDanteDevice::xcreateLuaDriverPanels: " + cache.getFullPathName().toStdString()
                                                           + " is " + std::to_string(cache.getSize())
                                                           + " bytes, more than the 67108864 read into memory")));
            // With no child left from the refused attempt, the count of 2 further down belongs to
            // the second attempt alone.
            EXPECT_EQ(c.device->XgetAllChildrenArray().size(), 0);
            // Within the bound the same document gives its panels.
            ASSERT_TRUE(writeText(c.file, c.text));
        }
        ASSERT_TRUE(c.device->XcreateDefaultChild()) << c.what;
        const auto& children = c.device->XgetAllChildrenArray();
        ASSERT_EQ(children.size(), 2) << c.what;
        EXPECT_EQ(dynamic_cast<XNamedComponent*>(children[0])->XgetComponentName(), "Main") << c.what;
        EXPECT_EQ(dynamic_cast<XNamedComponent*>(children[1])->XgetComponentName(), "Setup") << c.what;
        c.file.deleteFile();
    }
}

// ---- The connection-detail device -------------------------------------------------------------------

class RecordingConnectionListener : public XDanteConnectionListener, public XDanteDetailListener
{
public:
    // Both listener interfaces write into one list, so the order of channel and detail reports can
    // be compared. An entry reads direction, change type, channel: "in 4 1" is type 4 on input
    // channel 1.
    void XdanteConnectionInputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice*, int channel) override
    {
        events.push_back("in " + std::to_string(change) + " " + std::to_string(channel));
    }
    void XdanteConnectionOutputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice*, int channel) override
    {
        events.push_back("out " + std::to_string(change) + " " + std::to_string(channel));
    }
    void XdanteDetailChangedHandler() override { events.push_back("detail"); }
    std::vector<std::string> events;
};

TEST_F(DanteDeviceTest, EveryChannelReportReachesTheListenersWithItsChangeType)
{
    auto* device = addDevice<XDanteConnectionDetailDevice>(C_detailDeviceID);
    RecordingConnectionListener listener, removed;
    // Added twice, yet each report arrives once in the list below: a listener that is already
    // registered is not added again.
    device->XaddDanteConnectionListener(&listener);
    device->XaddDanteConnectionListener(&listener);
    device->XaddDanteDetailListener(&listener);
    device->XaddDanteConnectionListener(&removed);
    device->XaddDanteConnectionListener(&removed);
    // One removal undoes both additions of this listener, and it must hear nothing afterwards.
    device->XremoveDanteConnectionListener(&removed);

    // The flag selects the change type while the channel stays as given. A receive name on channel
    // 1 is type 4 with true and 0 with false; a transmit label on channel 3 is type 13 and then 8.
    for (bool confirmed : { true, false })
    {
        device->XdeviceDanteReceiveNameChanged(confirmed, 1, "n");
        device->XdeviceDanteReceiveMuteChanged(confirmed, 2, true);
        device->XdeviceDanteReceiveConnectionChanged(confirmed, 3, "c");
        device->XdeviceDanteTransmitNameChanged(confirmed, 4, "n");
        device->XdeviceDanteTransmitLabelChanged(confirmed, 3, "l");
        device->XdeviceDanteTransmitMuteChanged(confirmed, 5, false);
        device->XdeviceDanteTransmitEnabledChanged(confirmed, 6, true);
    }
    // The sampling reports have no such flag and one type each, 2 for receive and 10 for transmit.
    // The rate itself is not passed on to the listeners.
    device->XdeviceDanteReceiveSamplingChanged(7, 48000);
    device->XdeviceDanteTransmitSamplingChanged(8, 48000);
    device->XdeviceDanteDeviceDetailChangedHandler();
    // The rows follow the calls: the pass with true, the pass with false, and then the three
    // reports made once after the loop.
    EXPECT_THAT(listener.events, ElementsAre("in 4 1", "in 5 2", "in 6 3", "out 12 4", "out 13 3", "out 14 5", "out 15 6", //
                                             "in 0 1", "in 1 2", "in 3 3", "out 7 4", "out 8 3", "out 9 5", "out 11 6",  //
                                             "in 2 7", "out 10 8", "detail"));
    EXPECT_TRUE(removed.events.empty());

    // Of the three texts the first becomes the component's name.
    device->XdeviceDanteIdentityChangedHandler("Stage Box", "Vendor", "Model");
    EXPECT_EQ(device->XgetComponentName(), "Stage Box");
}

/** A connection view that records what its devices tell it. */
class RecordingView : public XDanteConnectionDetailContainer
{
public:
    // The overrides record and do not call the base class, so what the container itself would do
    // on a report stays out of this test.
    void XdanteConnectionInputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice*, int channel) override
    {
        events.push_back("in " + std::to_string(change) + " " + std::to_string(channel));
    }
    void XdanteConnectionOutputModifiedHandler(OrvaneDanteConnectionChangeType change, XBaseDevice*, int channel) override
    {
        events.push_back("out " + std::to_string(change) + " " + std::to_string(channel));
    }
    std::vector<std::string> events;
};

TEST_F(DanteDeviceTest, TheConnectionViewHearsTheDetailDevicesItHolds)
{
    RecordingView view;
    // The device is made with the view as its parent, but that alone does not add it to the view's
    // children.
    auto* device = make<XDanteConnectionDetailDevice>(C_detailDeviceID, &view).release();
    // Adding the child is also what makes the view a listener: the test registers none itself.
    // Lines logged by the call are caught and dropped.
    capturedLog([&] { view.XaddChild(device); });
    // One report of each direction, one with the flag false and one with true, gives "in 1 2" and
    // "out 13 3", the same types as for a listener added by hand.
    device->XdeviceDanteReceiveMuteChanged(false, 2, true);
    device->XdeviceDanteTransmitLabelChanged(true, 3, "Mix");
    EXPECT_THAT(view.events, ElementsAre("in 1 2", "out 13 3"));
    view.XremoveChild(device);
}

TEST_F(DanteDeviceTest, ADetailDeviceHasDetailPointsOnlyAndIsNotEditable)
{
    auto* device = addDevice<XDanteConnectionDetailDevice>(C_detailDeviceID);
    EXPECT_FALSE(device->XisEditable());
    EXPECT_EQ(device->XgetDanteDeviceNameDescription(), "");
    // 16 channels each way give 16 points each way, labelled Dante Detail 1 to 16. No Dante or
    // network point of the plain device is mixed in.
    device->XdeviceDanteNumberIOChangedHandler(16, 16);
    const auto inputs = labels(*device, true);
    ASSERT_EQ(inputs.size(), 16u);
    EXPECT_EQ(inputs.front(), "Dante Detail 1");
    EXPECT_EQ(inputs.back(), "Dante Detail 16");
    EXPECT_EQ(labels(*device, false).size(), 16u);
    // The label alone would not prove the class, and connection names are meant for points of this
    // class.
    for (XIO* point : points(*device, true))
        EXPECT_NE(dynamic_cast<XSystemDanteConnectionDetailIO*>(point), nullptr);
}

// Records the two name callbacks. The link callbacks are empty because this test makes no links.
class NameRecorder : public XIOListener
{
public:
    void XinOutLinkCreatedHandler(XBaseObject*, unsigned short, int, unsigned short, int) override {}
    void XoutputLinkCreatedHandler(XBaseObject*, unsigned short, int, unsigned short, int) override {}
    void XinOutLinkDeletedHandler(XBaseObject*) override {}
    void XoutputLinkDeletedHandler(XBaseObject*) override {}
    void XconnectionNameClearedHandler() override { events.push_back("clear"); }
    void XconnectionNameAddedHandler(juce::String name) override { events.push_back("add " + name.toStdString()); }
    std::vector<std::string> events;
};

TEST_F(DanteDeviceTest, ConnectionNamesReachOnlyDetailPointsWithinTheCount)
{
    auto* device = addDevice<XDanteConnectionDetailDevice>(C_detailDeviceID);
    // The 5 in the first place adds no input to a detail device: the counts are 2 inputs and 1
    // output, as the next line checks for the inputs.
    ASSERT_TRUE(device->XsetNumOfDanteInputOutput(5, 2, 1));
    ASSERT_EQ(device->XgetNumberOfInputConnection(), 2);
    NameRecorder first, second, output;
    device->XgetInputPoint(0)->XaddIOListener(&first);
    device->XgetInputPoint(1)->XaddIOListener(&second);
    device->XgetOutputPoint(0)->XaddIOListener(&output);

    // Channels count from 0 here, so 1 is the second input; 2 is one past the end and -1 lies
    // before the start, and both are ignored.
    device->XaddInputConnectionName(1, "Desk:Mix L");
    device->XaddInputConnectionName(2, "beyond");  // the count
    device->XaddInputConnectionName(-1, "before");
    device->XaddOutputConnectionName(0, "Amp:In 1");
    // The device has one output, number 0, so clearing number 1 does nothing. The single clear
    // that the output records comes from the call below.
    device->XclearOutputConnectionName(1);
    // Reaches inputs and outputs alike, and also the first input, which was not given a name.
    device->XclearAllConnectionName();
    EXPECT_THAT(first.events, ElementsAre("clear"));
    EXPECT_THAT(second.events, ElementsAre("add Desk:Mix L", "clear"));
    EXPECT_THAT(output.events, ElementsAre("add Amp:In 1", "clear"));
}

TEST_F(DanteDeviceTest, PassedOperationsReachOnlyAnAttachedDanteDevice)
{
    auto* unmapped = addDevice<XDanteConnectionDetailDevice>(C_detailDeviceID);
    unmapped->XconfigSetDeviceTransmitChannelMute(1, true); // nothing to reach
    XRecordingDantePhysicalDevice other;
    // Starts out pointing at a device, so the null checked below must have been written by the
    // call and is not just left over.
    XPhysicalDevice* out = &other;
    EXPECT_FALSE(unmapped->XisPellanorBasedDenteDevice(out));
    EXPECT_EQ(out, nullptr);

    XRecordingDantePhysicalDevice dante;
    auto device = attached<XDanteConnectionDetailDevice>(C_detailDeviceID, &dante);
    // The same call that did nothing without a physical device now arrives there. The recorder's
    // texts show that channel numbers and names pass through unchanged, in the order of the calls.
    device->XconfigSetDeviceTransmitChannelMute(1, true);
    device->XconfigSetDeviceReceiveChannelName(2, "Vox");
    device->XconfigConnectDeviceReceiveChannel(0, "Desk", "Mix L");
    device->XconfigClearDeviceReceiveChannel(3);
    EXPECT_THAT(dante.calls, ElementsAre("mute 1 on", "rx 2 'Vox'", "connect 0 Desk/Mix L", "clear 3"));
    // A stand-alone Dante device carries no Dante proxy of its own: no older-family module.
    EXPECT_FALSE(device->XisPellanorBasedDenteDevice(out));
}

// ---- The Lua-driven device --------------------------------------------------------------------------

struct LuaElementCase
{
    const char* name;
    OrvaneObjectID id;
    bool installed;
    const char* attributes; // what follows the Dante device's attributes
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base.
class LuaDeviceElement : public DanteDeviceTest, public testing::WithParamInterface<LuaElementCase>
{
};

TEST_P(LuaDeviceElement, CarriesTheInstalledDriversIdentityAndTheSignatureOfACustomOneOnly)
{
    const auto& c = GetParam();
    if (c.installed)
        installDriver(c.id, "sig<\"&>");
    // Made after the driver is installed, so the device can find its driver from the start.
    auto device = make<XDanteLuaDevice>(c.id);
    ASSERT_NE(device, nullptr);
    const std::string written = element(*device);
    // The first > ends the opening tag, since one inside an attribute value is written as &gt;.
    // This would fail early if the signature sig<"&> were not escaped.
    const size_t end = written.find('>', 1);
    ASSERT_NE(end, std::string::npos);
    const std::string head = written.substr(0, end);
    // Takes everything from the first LUA_ attribute to the end of the tag, so a missing,
    // additional or reordered attribute fails the comparison.
    const size_t lua = head.find(" LUA_");
    EXPECT_EQ(lua == std::string::npos ? std::string() : head.substr(lua), c.attributes) << head;
}

// The first two cases install the same signature and differ in the ID alone: the custom driver's
// element ends with LUA_SIGN, the official one's with LUA_DESC.
INSTANTIATE_TEST_SUITE_P(
    Cases, LuaDeviceElement,
    testing::Values(LuaElementCase { "official", C_officialID, true,
                                     R"( LUA_MANF="Maker &quot;M&quot;" LUA_AUTHOR="A. Author" LUA_DESC="Amp &amp; driver")" },
                    LuaElementCase { "custom", C_customID, true,
                                     R"( LUA_MANF="Maker &quot;M&quot;" LUA_AUTHOR="A. Author" LUA_DESC="Amp &amp; driver")"
                                     R"( LUA_SIGN="sig&lt;&quot;&amp;&gt;")" },
                    LuaElementCase { "notInstalled", C_customID, false, "" }),
    [](const testing::TestParamInfo<LuaElementCase>& info) { return std::string(info.param.name); });

TEST_F(DanteDeviceTest, AWrittenSignatureLoadsBackAsItWas)
{
    // Contains the two characters that would break the attribute if written raw: the quotation
    // mark would end the value and the ampersand would start an entity.
    installDriver(C_customID, "a\"b&c");
    auto device = make<XDanteLuaDevice>(C_customID);
    const std::string written = element(*device);
    auto copy = make<XDanteLuaDevice>(C_customID);
    const auto parsedElement = parsed(written.substr(1));
    ASSERT_NE(parsedElement, nullptr) << written;
    ASSERT_TRUE(copy->XloadXML(parsedElement.get()));
    EXPECT_EQ(copy->XgetDriverSignature(), "a\"b&c");
    EXPECT_EQ(copy->XgetDriverManufacturer(), "Maker \"M\"");
}

TEST_F(DanteDeviceTest, ADeviceWithoutItsDriverWritesTheIdentityItWasLoadedWith)
{
    // No driver under the device's ID (it may sit under another one, found by its signature):
    // what was loaded is written, so that the saved file still names and finds the driver.
    for (const OrvaneObjectID id : { C_customID, C_officialID })
    {
        auto device = make<XDanteLuaDevice>(id);
        // The attributes are given in another order than the one they are written in, so the
        // comparison below also fixes the written order.
        const auto stored = parsed("<DANTE_DEVICE DEF_ID=\"" + std::to_string(id)
                                   + R"(" LUA_SIGN="S&amp;1" LUA_DESC="Desc" LUA_MANF="Manf" LUA_AUTHOR="Auth" LUA_CDATE="2020"/>)");
        ASSERT_TRUE(device->XloadXMLAttribute(stored.get()));
        const std::string written = element(*device);
        const std::string identity = R"( LUA_MANF="Manf" LUA_AUTHOR="Auth" LUA_CDATE="2020" LUA_DESC="Desc")";
        // For the custom ID the signature has to follow the description. For the official one the
        // tag must close right there, which shows that its loaded signature is not written back.
        EXPECT_NE(written.find(identity + (id == C_customID ? R"( LUA_SIGN="S&amp;1")" : ">")), std::string::npos) << written;
    }
}

// What the stored element and the library hold, and what the check must answer. When result is
// false, foundID is 0 and remap false.
struct ValidationCase
{
    const char* name;
    const char* storedSignature;
    OrvaneObjectID installedAt; // 0: none installed
    const char* installedSignature;
    bool result;
    int foundID;
    // True when the driver was found under another ID than the device's own, so the device still
    // has to be moved to it.
    bool remap;
};

class LuaDriverValidation : public DanteDeviceTest, public testing::WithParamInterface<ValidationCase>
{
};

TEST_P(LuaDriverValidation, FindsTheCustomDriverBySignature)
{
    const auto& c = GetParam();
    if (c.installedAt != 0)
        installDriver(c.installedAt, c.installedSignature);
    // The device ID is the same in each case; where the driver sits and which signature it has
    // make the difference.
    auto device = make<XDanteLuaDevice>(C_customID);
    const auto stored = parsed(std::string(R"(<DANTE_DEVICE DEF_ID="4500000" LUA_SIGN=")") + c.storedSignature
                               + R"(" LUA_DESC="Desc" LUA_MANF="Manf" LUA_AUTHOR="Auth" LUA_CDATE="2020"/>)");
    ASSERT_TRUE(device->XloadXMLAttribute(stored.get()));

    // The start values are none of the answers expected on failure, so the 0 and false there must
    // have been written by the call.
    int found = -1;
    bool remap = true;
    juce::String message = "untouched";
    EXPECT_EQ(device->XcheckAndValidateCustomLuaDriver(found, remap, message), c.result);
    EXPECT_EQ(found, c.foundID);
    EXPECT_EQ(remap, c.remap);
    // On success the message is left alone. On failure it names the device's ID and then the
    // loaded identity, one line each for description, manufacturer, author and date, so the user
    // can tell which driver is needed.
    if (c.result)
        EXPECT_EQ(message, "untouched");
    else
        EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(467)) + "4500000"
                               + "\n      - " + XLabelText::XgetLabel(static_cast<XLabelTextID>(405)) + "Desc"
                               + "\n      - " + XLabelText::XgetLabel(static_cast<XLabelTextID>(24)) + "Manf"
                               + "\n      - " + XLabelText::XgetLabel(static_cast<XLabelTextID>(401)) + "Auth"
                               + "\n      - " + XLabelText::XgetLabel(static_cast<XLabelTextID>(935)) + "2020");
}

// In otherID the device 4500000 stores S1 and the library has S1 at 4500001: the call succeeds,
// found is 4500001 and remap is true. In sameID the driver sits at 4500000 and no remap is asked
// for.
INSTANTIATE_TEST_SUITE_P(
    Cases, LuaDriverValidation,
    testing::Values(ValidationCase { "sameID", "S1", C_customID, "S1", true, 4500000, false },
                    ValidationCase { "otherID", "S1", C_otherCustomID, "S1", true, 4500001, true },
                    ValidationCase { "noMatch", "S1", C_otherCustomID, "S2", false, 0, false },
                    // A device written without its driver has no signature: it matches no driver,
                    // not even one installed without a signature.
                    ValidationCase { "emptySignature", "", C_otherCustomID, "", false, 0, false }),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

TEST_F(DanteDeviceTest, AnOfficialDriverNotCachedIsMissingAndOtherIDsAreNoLuaDevices)
{
    // Being in the library is not enough for an official driver: the check below still returns
    // false, as there is no cached document for it.
    installDriver(C_officialID, "");
    auto device = make<XDanteLuaDevice>(C_officialID);
    int found = -1;
    bool remap = true;
    juce::String message;
    EXPECT_FALSE(device->XcheckAndValidateCustomLuaDriver(found, remap, message));
    // An official driver is reported with a lead text of its own, 466 instead of the 467 for
    // custom ones, and with a closing text, 468, that the custom message does not have.
    EXPECT_TRUE(message.startsWith(XLiteral::XgetString(static_cast<XLiteralID>(466)) + "4499999\n      - "));
    EXPECT_TRUE(message.endsWith(XLiteral::XgetString(static_cast<XLiteralID>(468))));
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(remap);

    // A Lua device class under an ID outside the drivers' range says so and leaves the message.
    XDanteLuaDevice stray(nullptr);
    message = "kept";
    const auto lines = capturedLog([&] { EXPECT_FALSE(stray.XcheckAndValidateCustomLuaDriver(found, remap, message)); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteLuaDevice::XcheckValidCustomLuaDriver: Object ID not Lua device : 9999999")));
    EXPECT_EQ(message, "kept");
}

TEST_F(DanteDeviceTest, ARemappedDevicePointsItsPanelsLuaElementsAtTheNewDriver)
{
    // The factory has to know the element classes before a button can be made from its ID 112005
    // below.
    XregisterProxyObjects();
    XregisterElementObjects();
    const ScopedDefinition button(112005, "BUTTON", "Button");
    installDriver(C_otherCustomID, "S1");
    auto device = make<XDanteLuaDevice>(C_customID);
    const auto stored = parsed(R"(<DANTE_DEVICE DEF_ID="4500000" LUA_SIGN="S1"/>)");
    ASSERT_TRUE(device->XloadXMLAttribute(stored.get()));
    // A control panel of the device: one element bound to a described protocol, one to a DSP
    // parameter.
    auto* panel = dynamic_cast<XControlPanelContainer*>(XBaseObject::XcreateObject(130020, device.get(), nullptr));
    ASSERT_NE(panel, nullptr);
    // The first element is bound to protocol 2000401, which is not the ID of any Lua driver, and
    // the second to a DSP parameter. The remap has to treat the two differently.
    const std::string elements[] = {
        R"(<COMPONENT DEF_ID="112005" GENERIC="TRUE"><GENERIC_CONTROL IP="10.0.0.5" DEVICE_PERM_ID="4" PROTOCOL="2000401">)"
        R"(<KEY_ATTR T="8" V="7" > </KEY_ATTR></GENERIC_CONTROL></COMPONENT>)",
        R"(<COMPONENT DEF_ID="112005"><DSP_CONTROL DSP_TYPE="1" MN="Gain" DEVICE_PERM_ID="3" MID="12" MT="3" C="0" A="0" P="1"/></COMPONENT>)",
    };
    // Kept in the order of the texts above, so 0 is the generic control and 1 the DSP one. The
    // panel holds the controls; these pointers are for looking at them after the remap.
    std::vector<XControlBaseComponent*> controls;
    for (const auto& text : elements)
    {
        auto* control = dynamic_cast<XControlBaseComponent*>(XBaseObject::XcreateObject(112005, panel, nullptr));
        ASSERT_NE(control, nullptr);
        const auto xml = parsed(text);
        ASSERT_TRUE(control->XloadXML(xml.get())) << text;
        panel->XaddChild(control);
        controls.push_back(control);
    }
    // The remap reaches the controls through the device's children, so the panel has to be added
    // before it.
    device->XaddChild(panel);
    ASSERT_EQ(controls[0]->XgetControlType(), XControlBaseComponent::C_controlGeneric);

    int found = 0;
    bool remap = false;
    juce::String message;
    // The check reports the new ID, and moving the device there is a separate call made by the
    // caller with the ID found.
    ASSERT_TRUE(device->XcheckAndValidateCustomLuaDriver(found, remap, message));
    ASSERT_TRUE(remap);
    device->XreMapObjectID(found);
    EXPECT_EQ(device->XgetObjectID(), C_otherCustomID);
    // The generic control becomes a Lua driver control and its protocol ID changes from 2000401 to
    // 4500001. The DSP control keeps its type.
    EXPECT_EQ(controls[0]->XgetControlType(), XControlBaseComponent::C_controlLuaDriver);
    auto* generic = dynamic_cast<XDSPGenericParameterID*>(controls[0]->XgetFirstControlParamID());
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->XgetProtocolID(), static_cast<unsigned int>(C_otherCustomID));
    EXPECT_EQ(controls[1]->XgetControlType(), XControlBaseComponent::C_controlNative);
    // The next write names the new driver's identity.
    EXPECT_NE(element(*device).find(R"(DEF_ID="4500001")"), std::string::npos);
}
} // namespace
