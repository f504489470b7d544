// The site master: the files its compile writes (home page, page passwords, the web server's
// parameter table, the project list, the schedule and translator files, the pages), the push
// list it hands its physical device, and what it does unmapped or with a child missing. The
// physical device is a site-master proxy that records what it is asked.
#include "../../core/ChildProcess.h"
#include "../model/ModelTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "definitions/XDSPModuleDefinition.h"
#include "design/XDravikDSPDevice.h"
#include "design/XPellanorSMDevice.h"
#include "elements/XControlBaseComponent.h"
#include "elements/XElementObjects.h"
#include "foundation/XMessageThreadLock.h"
#include "foundation/XOem.h"
#include "identity/XPellanorDeviceID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "panels/XControlPanelContainer.h"
#include "panels/XPanelObjects.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectThirdPartyControlComponent.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "proxies/XProxyObjects.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

using namespace dravik::test;
using testing::HasSubstr;
using testing::Not;

namespace
{
constexpr std::uint64_t C_siteMasterID = 0x0050C2000101ULL;
// Has to match the ID in the element of gainModule(), whose load is checked against it.
constexpr OrvaneObjectID C_moduleID = 7100431;

/** A platform DSP device whose stored mapping the test sets without a physical device. */
class XStoredDSPDevice : public XDravikDSPDevice
{
public:
    using XDravikDSPDevice::XDravikDSPDevice;
    // Opens the protected setter to the tests. The stored id is what the project list prints for a
    // device, so no proxy or physical device is needed to get a known line there.
    void store(long long id) { xsetStoredMapping(id, {}); }
};

std::unique_ptr<XObjectDefinition> gainModule()
{
    // Parameter 1 is the one the test buttons name with P="1", and the module's name is the one
    // they give as MN.
    const auto element = parsed(R"(<DEFINITION ID="7100431" NAME="Gain">
        <DSP_PARAMETER ID="1" NAME="Level" PRECISION="1" D_MIN="-800" D_MAX="120" D_STEP="5" UNIT="dB"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_moduleID));
    return definition;
}

/** A site master model of the device library, for the registry to make its physical device. */
std::unique_ptr<XObjectDefinition> siteMasterModel()
{
    // The id 700070 does double duty: the definition is held under it, and the factory makes the
    // site master from it. The class has to be XDravikDeviceDefinition, because
    // announceSiteMaster() casts the held definition to that type for the proxy.
    auto definition = std::make_unique<XDravikDeviceDefinition>();
    const auto element = parsed("<DEFINITION ID=\"700070\" NAME=\"PELLANOR SM1\" DESC=\"Site master\" MANUFACTURER=\"Orvane\" "
                                "PHYSICAL_MODEL=\"PELLANOR_SM1\" PROCESSOR=\"\"/>");
    EXPECT_EQ(definition->XloadXML(element.get()), 700070u);
    return definition;
}

// Builds a project in memory, lets the site master write into the settings folder and reads the
// files back from there. Most tests call the static compile functions directly, which need no
// mapped device; those about mapping and pushing go through the device itself.
class SiteMasterTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // Fills the object factory, so it has to precede the first XcreateObject call, here the
        // one for the project.
        XregisterEngineObjects();
        // The definitions are held before the project exists and are released after it, so the
        // components made in between find theirs for as long as they live.
        button = std::make_unique<ScopedDefinition>(112005, "BUTTON", "Button");
        module = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DSPModule, C_moduleID, gainModule());
        siteModel = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, 700070, siteMasterModel());
        // Made without a parent, so the fixture owns it. A failed creation or cast leaves null,
        // which the next line turns into a failed setup.
        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
        // The ampersand is deliberate: the project list has to show it as &amp;.
        project->XsetName("Site & Hall");
    }
    void TearDown() override
    {
        // The order follows who points at whom. The site master refers to its physical device, so
        // the project goes before the registry; the registry was given the proxies, so they go
        // after it; a proxy keeps a raw pointer to the site model's definition, so the definitions
        // go last.
        project.reset();
        XPhysicalDeviceManager::XclearInstance();
        proxies.clear();
        siteModel.reset();
        module.reset();
        button.reset();
        RegistryTest::TearDown();
    }

    /** A site master of the project with its default children (the web server holds its first page). */
    XPellanorSMDevice* siteMaster(XPhysicalDevice* physical = nullptr)
    {
        // Made as a project load makes it: by the factory, under its project.
        auto* device = dynamic_cast<XPellanorSMDevice*>(XBaseObject::XcreateObject(700070, project.get(), physical));
        // An ASSERT is not possible in a function that returns a value, so the failure is recorded
        // with EXPECT here and in the helpers below that return a pointer.
        EXPECT_NE(device, nullptr);
        device->XsetName("Site Master");
        // From here the device is part of the project's tree. Callers get a borrowed pointer and
        // do not delete it.
        project->XaddChild(device);
        // This gives the server a first page as well. Tests that compare whole files therefore
        // call clearWebPages() before adding their own pages.
        EXPECT_NE(device->XcreateDefaultWebServer(), nullptr);
        return device;
    }

    /** The site-master proxy of the test announced to the registry; its physical device. */
    XPhysicalDevice* announceSiteMaster(XRecordingProxy<XPellanorSMDeviceProxy>** recording)
    {
        auto* identity = new XPellanorDeviceID();
        identity->XsetDeviceID(C_siteMasterID);
        identity->XsetDeviceName("SM on the wall");
        auto* proxy = new XRecordingProxy<XPellanorSMDeviceProxy>(identity);
        // The proxy gets a raw pointer into siteModel, which is why TearDown clears the proxies
        // before it resets the model.
        proxy->XsetDeviceDefinitionCache(dynamic_cast<XDravikDeviceDefinition*>(siteModel->held));
        *recording = proxy;
        // The vector owns the proxy before the registry hears of it; the pointer given back
        // through recording is borrowed and ends with TearDown.
        proxies.emplace_back(proxy);
        {
            // The handler is called under the message thread lock. The inner scope releases the
            // lock before the device is looked up.
            const XMessageThreadLock lock(nullptr);
            XPhysicalDeviceManager::XgetInstance()->XproxyAddedHandler(proxy);
        }
        // The registry is asked with the same number the identity was given. It fits into 48 bits,
        // so the cast to a signed type does not change it.
        return XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(C_siteMasterID));
    }

    /** A web page of the server, with a password when given. */
    XControlPanelWebContainer* page(XPellanorSMDevice& device, const juce::String& name, const juce::String& password = {})
    {
        auto* made = dynamic_cast<XControlPanelWebContainer*>(
            XBaseObject::XcreateObject(130015, dynamic_cast<XBaseObject*>(device.XgetWebServerContainer()), nullptr));
        EXPECT_NE(made, nullptr);
        made->XsetName(name);
        // A page without a password gets no entry in password.conf, so the property is left unset
        // instead of being set to an empty text.
        if (password.isNotEmpty())
        {
            juce::var value(password);
            EXPECT_TRUE(made->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(70), value));
        }
        // The position in the server's child list becomes the page's number in the object list
        // files and in the PAGE attribute, so the order of the page() calls in a test decides
        // those numbers.
        device.XgetWebServerContainer()->XaddChild(made);
        return made;
    }

    /** A button bound to the gain's level on device 0xA1B2C3D4E5 (component ID 3). */
    static void gainButton(XControlPanelWebContainer& page)
    {
        // The helper returns nothing, so ASSERT can be used here and the later lines do not run on
        // a null button.
        auto* button = dynamic_cast<XControlBaseComponent*>(XBaseObject::XcreateObject(112005, &page, nullptr));
        ASSERT_NE(button, nullptr);
        // DEVICE_PHYSICAL_ID is decimal: 694488913125 is 0xA1B2C3D4E5, the number
        // compileWebPanels() maps to permanent ID 3. MID 12, MT 3, C 0 and A 0 come back in the
        // parameter table as MOD, MT, CH and AUX.
        const auto xml = parsed("<COMPONENT DEF_ID=\"112005\" X=\"5\" Y=\"7\" WIDTH=\"60\" HEIGHT=\"40\"><DSP_CONTROL DSP_TYPE=\"1\" "
                                "MN=\"Gain\" DEVICE_PHYSICAL_ID=\"694488913125\" DEVICE_PERM_ID=\"3\" MID=\"12\" MT=\"3\" C=\"0\" A=\"0\" "
                                "P=\"1\"/></COMPONENT>");
        ASSERT_TRUE(button->XloadXML(xml.get()));
        page.XaddChild(button);
    }

    static void clearWebPages(XPellanorSMDevice& device)
    {
        auto* server = device.XgetWebServerContainer();
        // The list is read afresh on each turn because removing a child changes it; walking it by
        // index or iterator while removing would skip entries.
        while (! server->XgetAllChildrenArray().isEmpty())
        {
            auto* child = server->XgetAllChildrenArray().getFirst();
            server->XremoveChild(child);
        }
    }

    bool compileWebPanels(XPellanorSMDevice& device, OrvaneResultStatus& status, juce::String& message)
    {
        // The buttons name their device by permanent ID 3, so the map needs this entry before the
        // compile resolves them.
        deviceIDs.set(3, 0xA1B2C3D4E5LL);
        // The static compile is given the project and the pages directly, so an unmapped device
        // can be tested without going through XcompileDevice.
        return XPellanorSMDevice::XgenericCompileWebPanels(project.get(), deviceIDs, dspIDs, parameters, types,
                                                           device.XgetWebServerContainer()->XgetAllChildrenArray(), status, message);
    }

    // The home page, the page files, password.conf and webserver.conf lie in the web folder. The
    // project, scheduler and translator files lie one level up and are read with conf().
    std::string web(const juce::String& name) const { return readText(juce::File(settings.path()).getChildFile("web").getChildFile(name)); }
    std::string conf(const juce::String& name) const { return readText(juce::File(settings.path()).getChildFile(name)); }

    std::unique_ptr<XProjectContainer> project;
    std::vector<std::unique_ptr<XBaseProxy>> proxies;
    std::unique_ptr<ScopedDefinition> button, module, siteModel;
    // The tests put an entry only into deviceIDs. The other maps go into the compile empty.
    XDeviceIDMap deviceIDs, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
};

// Converted to standard strings so that a failed comparison prints readable lists.
std::vector<std::string> strings(const juce::StringArray& list)
{
    std::vector<std::string> out;
    for (const auto& each : list)
        out.push_back(each.toStdString());
    return out;
}

// Takes the expected names as a braced list, whose items may be built from a folder and a file
// name.
std::vector<std::string> strings(std::initializer_list<juce::String> list)
{
    std::vector<std::string> out;
    for (const auto& each : list)
        out.push_back(each.toStdString());
    return out;
}

// Opens webserver.conf, project.conf, scheduler.conf and translator.conf. password.conf starts
// straight with its ORVANE element, so its expected text leaves this out.
const std::string C_declaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

/** The action's answer, computed in a forked child that may take only room bytes of address
    space beyond what it holds: an allocation larger than that throws std::bad_alloc, as it
    does on a machine whose memory ran out. */
ChildOutcome answerInChildWithAddressSpaceRoom(rlim_t room, const std::function<bool()>& action)
{
    return answerInChild([&] {
        // Measured inside the child, because RLIMIT_AS bounds the whole address space and not just
        // what is added later. With 200 MiB in use and 32 MiB of room the bound is 232 MiB.
        const rlim_t inUse = addressSpaceInUse();
        const rlimit bounds { inUse + room, inUse + room };
        // A measurement of zero or a refused limit makes the answer false before the action runs,
        // so a test cannot pass without the limit in force.
        return inUse > 0 && setrlimit(RLIMIT_AS, &bounds) == 0 && action();
    });
}

/** Room for everything a compile does but a copy of a name made of C_hugeNameRepeats times
    "Hall " (100 MiB). */
constexpr rlim_t C_allocationRoom = 32 * 1024 * 1024;
// Five bytes times 20971520 are 104857600 bytes, about three times the 32 MiB of room, while the
// rest of a compile fits well within it.
constexpr int C_hugeNameRepeats = 20 * 1024 * 1024;

/** The text without its closing items (the given end). */
std::string without(const std::string& text, const std::string& end)
{
    // The length is compared first, because the subtraction is unsigned and would wrap for a text
    // shorter than the end. "<ORVANE>\n</ORVANE>" without "</ORVANE>" gives "<ORVANE>\n"; a text
    // that ends otherwise comes back whole.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0
               ? text.substr(0, text.size() - end.size())
               : text;
}

std::string homeHead()
{
    // The name is read at run time, so the expected page follows whatever name the build carries.
    // The text stops inside the open button list, and a test appends buttons or messages and then
    // the closing tags.
    const std::string oem = XOem::XgetOemName().toStdString();
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" name=\"viewport\" content=\"width=device-width; "
           "initial-scale=1.0; maximum-scale=1.0;\">\n<title>"
           + oem + " Web Control Home</title>\n<link rel=\"stylesheet\" href=\"styles/XHome.css\" />\n</head>\n<body bgcolor=\"black\">\n"
                   "<div class=\"XHeader\">\n<p>"
           + oem + " Web Control Home</p></div>\n<div class=\"XButtonList\" align=\"center\">\n";
}
} // namespace

TEST_F(SiteMasterTest, ANewSiteMasterHoldsItsThreeDocumentsAndIsWrittenAsItsElement)
{
    auto* device = siteMaster();
    const auto& children = device->XgetAllChildrenArray();
    ASSERT_EQ(children.size(), 3);
    // The order of the three children is part of what is checked: web server, third-party
    // controls, schedule.
    EXPECT_EQ(children[0], dynamic_cast<XBaseObject*>(device->XgetWebServerContainer()));
    EXPECT_EQ(children[1], dynamic_cast<XBaseObject*>(device->XgetThirdPartyControlContainer()));
    EXPECT_EQ(children[2], dynamic_cast<XBaseObject*>(device->XgetScheduleContainer()));
    ASSERT_EQ(device->XgetWebServerContainer()->XgetAllChildrenArray().size(), 1);
    EXPECT_NE(dynamic_cast<XDeviceWebPage*>(device->XgetWebServerContainer()->XgetAllChildrenArray()[0]), nullptr);
    EXPECT_EQ(device->XgetMappedDeviceID(), 0);

    const auto xml = writtenBy([&](juce::FileOutputStream* s) { return device->XupdateXML(s, false, false, false); });
    ASSERT_TRUE(xml.result);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // without scanning the text.
    EXPECT_EQ(xml.text.rfind("\n<PELLANOR_SITE_MASTER_DEVICE", 0), 0u) << xml.text;
    EXPECT_THAT(xml.text, HasSubstr("\n</PELLANOR_SITE_MASTER_DEVICE>"));

    // Starts as an error so that the zero below has to be set by the validation itself.
    OrvaneResultStatus status = OrvaneResultStatus_Error;
    juce::String message;
    EXPECT_TRUE(device->XvalidateDeviceForSave(status, message));
    EXPECT_EQ(static_cast<int>(status), 0);
    EXPECT_EQ(device->XcreateObjectEditorForChild(nullptr, children[0]), false);
}

TEST_F(SiteMasterTest, AnEmptyWebServerGivesTheTwoMessageBlocksAndEmptyTables)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(web("index.html"), homeHead() + "<div class=\"XMessage\">\n<p>No control page defined!</p></div>\n"
                                              "<div class=\"XMessage\">\n<p>Please use \""
                                     + XSystemSetting::XgetInstance()->m_applicationName.toStdString()
                                     + "\" to setup web control page</p></div>\n</div>\n</body>\n</html>\n");
    // With no pages both tables keep their outer elements and hold no entries. Neither file ends
    // with a newline, so the comparison is exact to the last character.
    EXPECT_EQ(web("password.conf"), "<ORVANE>\n</ORVANE>");
    EXPECT_EQ(web("webserver.conf"), C_declaration + "<ORVANE>\n<DSP_DATA>\n</DSP_DATA>\n</ORVANE>");
}

// The application's name is the one the program was started with; the home page shows it as
// text of the page, which a quote, an ampersand or an angle bracket would otherwise end.
TEST_F(SiteMasterTest, TheApplicationNameOnAnEmptyHomePageIsEscapedAsText)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    // Each character is replaced once: R&D becomes R&amp;D, and the ampersands that &quot; and
    // &lt; bring along are not escaped again.
    XSystemSetting::XgetInstance()->m_applicationName = "Site \"Pro\" <R&D>";
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;
    EXPECT_THAT(web("index.html"), HasSubstr("<p>Please use \"Site &quot;Pro&quot; &lt;R&amp;D&gt;\" to setup web control page</p>"));
}

TEST_F(SiteMasterTest, PagesGiveButtonsPasswordsAndOneParameterLineForEveryPageThatShowsIt)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    // The pages get the numbers 0, 1 and 2. The same parameter sits on pages 0 and 2, and the
    // Lobby between them shows that the page list names the pages by number and not by counting
    // buttons.
    gainButton(*page(*device, "Main Hall", "s3cret"));
    page(*device, "Lobby");
    gainButton(*page(*device, "Stage"));

    auto* dsp = new XStoredDSPDevice(nullptr);
    // Made with new and not by the factory, so its initialisation is called by hand before it is
    // used.
    dsp->XobjectInitialize();
    dsp->store(0x0A0B0C0D0E0FLL);
    project->XaddChild(dsp);
    // Nothing is stored in this one, so its id stays 0 and it gives the line of zeros in the
    // project list.
    auto* unmapped = new XStoredDSPDevice(nullptr);
    unmapped->XobjectInitialize();
    project->XaddChild(unmapped);

    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;

    // The first argument is the name as shown, the second the name used for the file, in which a
    // space has become an underscore.
    const auto button = [](const std::string& name, const std::string& web) {
        return "<div><input class=\"XPageButton\" type=\"button\" value=\"" + name
               + "\" onClick=\"window.location='cgi/XLogin.php?PAGE=" + web + ".html'\"></div>\n";
    };
    EXPECT_EQ(web("index.html"), homeHead() + button("Main Hall", "Main_Hall") + button("Lobby", "Lobby") + button("Stage", "Stage")
                                     + "</div>\n</body>\n</html>\n");
    // Only "Main Hall" was given a password, so the other two pages are missing here.
    EXPECT_EQ(web("password.conf"),
              "<ORVANE>\n<PAGE>\n  <PAGE_NAME>Main_Hall.html</PAGE_NAME>\n  <PASSWORD>s3cret</PASSWORD>\n</PAGE>\n</ORVANE>");
    // Two buttons with the same parameter share one line, with PAGE="0, 2". The device id has ten
    // hexadecimal digits and is padded to twelve: A1B2C3D4E5 gives 0x00A1B2C3D4E5.
    EXPECT_EQ(web("webserver.conf"), C_declaration + "<ORVANE>\n<DSP_DATA>\n"
                                                     "<DSP DEV=\"0x00A1B2C3D4E5\" NAME=\"Gain\" MT=\"3\" MOD=\"12\" CH=\"0\" AUX=\"0\" "
                                                     "PARAM=\"1\" PAGE=\"0, 2\" ></DSP>\n</DSP_DATA>\n</ORVANE>");
    // The pages and their object lists, numbered by the web pages in order.
    EXPECT_THAT(web("Main_Hall.html"), HasSubstr("javascript/XObjectList_0.js"));
    EXPECT_THAT(web("Stage.html"), HasSubstr("javascript/XObjectList_2.js"));
    EXPECT_THAT(web("javascript/XObjectList_2.js"), HasSubstr("modName:[\"Gain\"]"));
    // Page 1 has no controls. Its object list file is still looked at, to show that it holds no
    // object entry.
    EXPECT_THAT(web("javascript/XObjectList_1.js"), Not(HasSubstr("G_objectList[")));
    // The DSP devices of the project, an unmapped one with twelve zeros; the site master is not one.
    EXPECT_EQ(conf("project.conf"), C_declaration + "<ORVANE>\n<PROJECT NAME=\"Site &amp; Hall\">\n"
                                                    "    <DEVICE ID=\"0x0A0B0C0D0E0F\"></DEVICE>\n"
                                                    "    <DEVICE ID=\"0x000000000000\"></DEVICE>\n"
                                                    "</PROJECT>\n</ORVANE>\n");
}

TEST_F(SiteMasterTest, WhatThePagesCarryIsEscapedForWhereItStands)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    // One name carries the five characters that have a meaning in markup, the password four of
    // them, so a single compile covers the attribute, the link and the XML text.
    page(*device, "A<b> & \"c\" 'd'", "p<&>\"w");
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;
    const std::string index = web("index.html");
    // The name as an attribute value; the link's page percent-encoded, so that neither the
    // attribute nor the script string inside it can be left.
    EXPECT_THAT(index, HasSubstr("value=\"A&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;\""));
    // The space turns into an underscore first, then the rest is encoded: < is %3C, > is %3E, & is
    // %26, the double quote %22 and the single quote %27. The quote after .html is the script's
    // own.
    EXPECT_THAT(index, HasSubstr("PAGE=A%3Cb%3E_%26_%22c%22_%27d%27.html'\""));
    EXPECT_THAT(web("password.conf"), HasSubstr("<PASSWORD>p&lt;&amp;&gt;&quot;w</PASSWORD>"));
}

TEST_F(SiteMasterTest, APageWhoseWebNameIsNoPlainFileNameFailsTheCompile)
{
    for (const juce::String name : { "up/../../etc", "back\\slash" })
    {
        SCOPED_TRACE(name.toStdString());
        // Each name gets a site master of its own, which is taken out of the project at the end of
        // the pass, so the second name starts without the first one's page.
        auto* device = siteMaster();
        clearWebPages(*device);
        page(*device, name);
        OrvaneResultStatus status = OrvaneResultStatus_Warning;
        juce::String message;
        EXPECT_FALSE(compileWebPanels(*device, status, message));
        // Unlike a web file that cannot be created, a refused name does change the status and adds
        // a text to the message.
        EXPECT_EQ(status, OrvaneResultStatus_Error);
        EXPECT_EQ(message, "\nError compiling web control page.");
        // Taken as a path, web/up/../../etc.html would lead out of the web folder to etc.html in
        // the settings folder, so that is where a page written in spite of the failure would turn
        // up.
        EXPECT_FALSE(juce::File(settings.path()).getChildFile("etc.html").exists());
        project->XremoveChild(device);
    }
}

TEST_F(SiteMasterTest, PagesNamedByDotsOrATildeCompileIntoPageFilesOfTheWebFolder)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    page(*device, "..");
    page(*device, ".");
    page(*device, "~Lobby");
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    // The result is kept and checked later, so that the stray file is looked for and deleted even
    // when the compile fails.
    const bool compiled = compileWebPanels(*device, status, message);
    // juce::File takes a path that begins with a tilde for an absolute one on systems other than
    // Windows. The leading "./" keeps it a child of the folder, here and in the reads below.
    const juce::File stray = juce::File::getCurrentWorkingDirectory().getChildFile("./~Lobby.html");
    EXPECT_FALSE(stray.exists()) << "nothing where the program runs";
    stray.deleteFile();
    ASSERT_TRUE(compiled) << message;
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, "");
    // The extension is added to the name: ".." gives "...html" and "." gives "..html". Both are
    // ordinary file names and no steps up the tree.
    EXPECT_THAT(web("./...html"), HasSubstr("Page - ..\n"));
    EXPECT_THAT(web("./..html"), HasSubstr("Page - .\n"));
    EXPECT_THAT(web("./~Lobby.html"), HasSubstr("Page - ~Lobby\n"));
}

TEST_F(SiteMasterTest, TwoPagesOfOneWebNameCompileAndTheSecondHoldsThePageFile)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    // Only the first page has a button, so the text for a page without controls below proves that
    // the second page's content is in the file.
    gainButton(*page(*device, "Main Room"));
    page(*device, "Main_Room");
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, "");

    // The page file is the second page's, which loads the second object list.
    const std::string file = web("Main_Room.html");
    // Pages are written in list order to Main_Room.html, so the later one replaces the earlier.
    // The object lists are named by page number and do not collide.
    EXPECT_THAT(file, HasSubstr("Page - Main_Room\n"));
    EXPECT_THAT(file, HasSubstr("javascript/XObjectList_1.js"));
    EXPECT_THAT(file, HasSubstr("No control object defined!"));
    EXPECT_THAT(file, Not(HasSubstr("Main Room")));
    EXPECT_THAT(web("javascript/XObjectList_1.js"), HasSubstr("var G_pageIndex = 1;\n"));
    // Both pages keep their button on the home page; both lead to the one page file.
    EXPECT_THAT(web("index.html"), HasSubstr("value=\"Main Room\" onClick=\"window.location='cgi/XLogin.php?PAGE=Main_Room.html'\""));
    EXPECT_THAT(web("index.html"), HasSubstr("value=\"Main_Room\" onClick=\"window.location='cgi/XLogin.php?PAGE=Main_Room.html'\""));
    EXPECT_THAT(web("webserver.conf"), HasSubstr("</DSP_DATA>\n</ORVANE>"));
}

TEST_F(SiteMasterTest, AProjectListThatCannotBeWrittenFailsTheCompile)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    // A folder that holds a file where the file should be: it can be neither deleted nor made.
    const juce::File blocker = juce::File(settings.path()).getChildFile("project.conf");
    ASSERT_TRUE(blocker.createDirectory());
    // The file inside is what makes the block hold, since an empty folder could simply be deleted
    // to make way for the file.
    ASSERT_TRUE(blocker.getChildFile("inside").replaceWithText("x"));
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    // Starts true so that the false checked below can only come from the compile. The lambda
    // assigns it because capturedLog gives back the log lines.
    bool result = true;
    const auto lines = capturedLog([&] { result = compileWebPanels(*device, status, message); });
    EXPECT_FALSE(result);
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    // The message was empty, so the text stands alone behind its leading newline. The log line
    // comes from the project container, which writes this file.
    EXPECT_EQ(message, "\nError generating config file.");
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XProjectContainer::XgenerateProjectWebConfigFile: Cannot create web config file!")));
}

// The web files go to the disk when they are flushed after the last item: a home page the disk
// takes only a part of fails the compile with the config-file text. The compile runs in a child
// process whose files may be only one byte shorter than the home page (the other files, the
// project list among them, are smaller and fit).
TEST_F(SiteMasterTest, AHomePageTheDiskDoesNotTakeWholeFailsTheCompile)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    // A first compile without a limit gives the size of the home page. The pages do not change in
    // between, so the second compile writes the same number of bytes.
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;
    const juce::File folder(settings.path());
    const juce::int64 home = folder.getChildFile("web/index.html").getSize();
    ASSERT_LT(home, 32768);
    // The limit applies to every file the child writes. The others have to lie below it, or the
    // compile could fail for one of them and the test would prove nothing about the home page.
    for (const juce::File& other : { folder.getChildFile("web/webserver.conf"), folder.getChildFile("web/password.conf"),
                                     folder.getChildFile("project.conf") })
        ASSERT_LT(other.getSize(), home - 1) << other.getFullPathName();

    EXPECT_EQ(answerInChildWithFileSizeLimit(static_cast<rlim_t>(home - 1), [&] {
                  // What the child stores is lost to the parent, so its own status and text are
                  // compared inside it and just the verdict comes back.
                  OrvaneResultStatus own = OrvaneResultStatus_None;
                  juce::String text;
                  return ! compileWebPanels(*device, own, text) && own == OrvaneResultStatus_Error
                         && text == "\nError generating config file.";
              }),
              ChildOutcome::True);
}

// What these writers can throw is an allocation running out (here a copy of a page name of
// 100 MiB, made in a child process whose address space has less room than that): the home page
// writer catches it, logs its line and closes the three files as they stand, with the status and
// the message untouched.
TEST_F(SiteMasterTest, AnAllocationThatFailsWhileTheWebFilesAreWrittenLeavesThemAsTheyStand)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    auto* device = siteMaster();
    clearWebPages(*device);
    page(*device, "Main");
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(compileWebPanels(*device, status, message)) << message;
    // The head and the button of "Main", without the closing tags: what should remain when the
    // writer stops at the second page.
    const std::string homeSoFar = without(web("index.html"), "</div>\n</body>\n</html>\n");
    // Added behind "Main", so one complete button is already written when the copy of this name
    // fails.
    page(*device, juce::String::repeatedString("Hall ", C_hugeNameRepeats));

    EXPECT_EQ(answerInChildWithAddressSpaceRoom(C_allocationRoom, [&] {
                  // Both start with values that a successful or an ordinary failing compile would
                  // not leave together, so an untouched pair can be told from one that was set.
                  OrvaneResultStatus own = OrvaneResultStatus_Warning;
                  juce::String text = "before";
                  bool compiled = true;
                  const auto lines = capturedLog([&] { compiled = compileWebPanels(*device, own, text); });
                  // The home page keeps its first button, password.conf has only its opening tag
                  // because "Main" has no password, and webserver.conf had not been started.
                  return ! compiled
                         && lines == std::vector<LoggedLine> { errorLine("XPellanorSMDevice::XgenericCompileWebPanels: Cannot generate "
                                                                         "web files. Web Panel NOT saved!") }
                         && own == OrvaneResultStatus_Warning && text == "before" && web("index.html") == homeSoFar
                         && web("password.conf") == "<ORVANE>\n" && web("webserver.conf").empty();
              }),
              ChildOutcome::True);
}

// The same for the schedule file and the translator table (an entry of 100 MiB whose log line
// or table line cannot be made): each writer logs its line and leaves the file as written so
// far, the lines of the entries before it in place.
TEST_F(SiteMasterTest, AnAllocationThatFailsWhileTheScheduleOrTheTranslatorTableIsWrittenLeavesWhatWasWritten)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    auto* device = siteMaster();
    auto* schedules = device->XgetScheduleContainer();
    auto* controls = device->XgetThirdPartyControlContainer();
    // Loads an entry from the given attributes, adds it to the list and returns it, so that the
    // huge name can be set afterwards instead of being parsed from XML.
    const auto scheduleEntry = [&](const char* attributes) {
        auto* entry = XBaseObject::XcreateObject(78103, nullptr, nullptr);
        const auto element = parsed(std::string("<SCHEDULE_OBJECT DEF_ID=\"78103\" ") + attributes + "/>");
        EXPECT_TRUE(entry->XloadXML(element.get()));
        schedules->XaddChild(entry);
        return dynamic_cast<XNamedComponent*>(entry);
    };
    const auto controlEntry = [&](const juce::String& name) {
        auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(XBaseObject::XcreateObject(78105, nullptr, nullptr));
        EXPECT_NE(entry, nullptr);
        entry->XsetName(name);
        XDSPOrvaneParameterID parameter;
        parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        // Permanent ID 3 is resolved through deviceIDs. These tests do not pass through
        // compileWebPanels(), so the map is filled by hand below before the translator is
        // compiled.
        parameter.XsetDeviceProjectPermID(3);
        parameter.XsetModuleDefinitionName(juce::String("Gain"));
        parameter.XsetModulePermID(12);
        entry->XsetParameterIDData(&parameter);
        controls->XaddChild(entry);
    };
    deviceIDs.set(3, 0xA1B2C3D4E5LL);
    scheduleEntry(R"(NAME="Morning" PRESET_ID="4" DATETIME="1709623800000" TYPE="1")");
    controlEntry("Volume");
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    // Compiled first with one good entry in each list, to learn what the files hold before the bad
    // entries are added.
    ASSERT_TRUE(XPellanorSMDevice::XgenericCompileScheduler(*schedules, status, message));
    ASSERT_TRUE(XPellanorSMDevice::XgenericCompile3rdPartyControl(*controls, deviceIDs, status, message));
    // The closing tags are cut off because a writer that stops half-way does not reach them.
    const std::string scheduleSoFar = without(conf("scheduler.conf"), "</SCHEDULE_LIST>\n</ORVANE>");
    const std::string tableSoFar = without(conf("translator.conf"), "</TRANSLATOR_TABLE>\n</ORVANE>");
    // Makes sure the text to compare with holds a written entry. Otherwise a writer that lost the
    // first entry could still match a bare header.
    ASSERT_THAT(scheduleSoFar, HasSubstr("<SCHEDULE TYPE="));
    ASSERT_THAT(tableSoFar, HasSubstr("<DSP CONTROL_ID=\"Volume"));

    const juce::String huge = juce::String::repeatedString("Hall ", C_hugeNameRepeats);
    // A type the scheduler does not know is logged with the entry's name.
    scheduleEntry(R"(PRESET_ID="2" TYPE="9")")->XsetName(huge);
    controlEntry(huge);
    const struct
    {
        const char* what;
        std::function<bool(OrvaneResultStatus&, juce::String&)> compile;
        const char* file;
        // A reference to one of the two local texts above, which outlive the array.
        const std::string& soFar;
        const char* line;
    } cases[] = {
        { "scheduler",
          [&](OrvaneResultStatus& own, juce::String& text) { return XPellanorSMDevice::XgenericCompileScheduler(*schedules, own, text); },
          "scheduler.conf", scheduleSoFar, "XPellanorSMDevice::XgenericCompileScheduler: Cannot schedule config files. Web Data NOT saved!" },
        { "translator",
          [&](OrvaneResultStatus& own, juce::String& text) {
              return XPellanorSMDevice::XgenericCompile3rdPartyControl(*controls, deviceIDs, own, text);
          },
          "translator.conf", tableSoFar,
          "XPellanorSMDevice::XgenericCompileScheduler: Cannot translation config files. Web Data NOT saved!" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerInChildWithAddressSpaceRoom(C_allocationRoom, [&] {
                      // As with the web files, the whole comparison runs in the child, and the
                      // parent learns only whether it held.
                      OrvaneResultStatus own = OrvaneResultStatus_Warning;
                      juce::String text = "before";
                      bool compiled = true;
                      const auto lines = capturedLog([&] { compiled = c.compile(own, text); });
                      // The status and the message stay as they were because the failure is
                      // reported through the log alone, and the file ends after the first entry
                      // without its closing tags.
                      return ! compiled && lines == std::vector<LoggedLine> { errorLine(c.line) } && own == OrvaneResultStatus_Warning
                             && text == "before" && conf(c.file) == c.soFar;
                  }),
                  ChildOutcome::True)
            << c.what;
}

TEST_F(SiteMasterTest, AScheduleEntryThatCannotBeWrittenFailsTheCompileAndLeavesWhatWasWritten)
{
    auto* device = siteMaster();
    auto* schedules = device->XgetScheduleContainer();
    const auto scheduleEntry = [&](const char* attributes) {
        auto* entry = XBaseObject::XcreateObject(78103, nullptr, nullptr);
        const auto element = parsed(std::string("<SCHEDULE_OBJECT DEF_ID=\"78103\" ") + attributes + "/>");
        EXPECT_TRUE(entry->XloadXML(element.get()));
        schedules->XaddChild(entry);
    };
    // A good entry comes first, so there is something that must survive the failure of the second.
    scheduleEntry(R"(NAME="Morning" PRESET_ID="4" DATETIME="1709623800000" TYPE="1")");
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(XPellanorSMDevice::XgenericCompileScheduler(*schedules, status, message));
    const std::string soFar = without(conf("scheduler.conf"), "</SCHEDULE_LIST>\n</ORVANE>");
    ASSERT_THAT(soFar, HasSubstr("<SCHEDULE TYPE="));

    // A type the device's scheduler does not know, as a project file may carry it.
    scheduleEntry(R"(NAME="Odd" PRESET_ID="2" TYPE="9")");
    status = OrvaneResultStatus_Warning;
    // A text that is already there shows that the error is appended behind a newline and does not
    // replace what earlier steps reported.
    message = "before";
    EXPECT_FALSE(XPellanorSMDevice::XgenericCompileScheduler(*schedules, status, message));
    // An entry of an unknown type is an ordinary failure: it sets the status and adds a text,
    // whereas a failed allocation leaves both untouched.
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, "before\nError generating config file.");
    // The writer stops at the odd entry, so the closing tags are missing and the first entry is
    // still there.
    EXPECT_EQ(conf("scheduler.conf"), soFar);
}

TEST_F(SiteMasterTest, AFileThatCannotBeMadeIsLoggedInTheSiteMastersWordsAndLeavesStatusAndMessage)
{
    auto* device = siteMaster();
    const juce::File folder(settings.path());
    const struct
    {
        const char* name;
        // The path that is made unusable. For the web compile it is the home page alone, which is
        // enough to stop all of its files.
        juce::File blocked;
        std::function<bool(OrvaneResultStatus&, juce::String&)> compile;
        std::string line;
    } cases[] = {
        { "web", folder.getChildFile("web").getChildFile("index.html"),
          [&](OrvaneResultStatus& status, juce::String& message) { return compileWebPanels(*device, status, message); },
          "XPellanorSMDevice::XgenericCompileWebPanels: Cannot create web files. Web Panel NOT saved!" },
        { "scheduler", folder.getChildFile("scheduler.conf"),
          [&](OrvaneResultStatus& status, juce::String& message) {
              return XPellanorSMDevice::XgenericCompileScheduler(*device->XgetScheduleContainer(), status, message);
          },
          "XPellanorSMDevice::XgenericCompileScheduler: Cannot create config files. Scheduler NOT saved!" },
        { "translator", folder.getChildFile("translator.conf"),
          [&](OrvaneResultStatus& status, juce::String& message) {
              return XPellanorSMDevice::XgenericCompile3rdPartyControl(*device->XgetThirdPartyControlContainer(), deviceIDs, status,
                                                                       message);
          },
          "XPellanorSMDevice::XgenericCompile3rdPartyControl: Cannot create config files. translation XML NOT saved!" },
    };
    for (const auto& c : cases)
    {
        // A folder with a file inside where the file should be: it can be neither deleted nor made.
        ASSERT_TRUE(c.blocked.getChildFile("inside").create()) << c.name;
        // Starting values that must survive: a file that cannot be created is reported by the log
        // line and the false result only.
        OrvaneResultStatus status = OrvaneResultStatus_Warning;
        juce::String message = "before";
        bool compiled = true;
        const auto lines = capturedLog([&] { compiled = c.compile(status, message); });
        EXPECT_FALSE(compiled) << c.name;
        EXPECT_THAT(lines, testing::ElementsAre(errorLine(c.line))) << c.name;
        EXPECT_EQ(status, OrvaneResultStatus_Warning) << c.name;
        EXPECT_EQ(message, "before") << c.name;
        // The folder still holds its inner file, so a plain delete would not remove it. It goes
        // before the next case, which starts with a free path.
        ASSERT_TRUE(c.blocked.deleteRecursively());
    }
}

TEST_F(SiteMasterTest, UnmappedOrMappedToAnotherKindItCompilesToNoPushAndItsPushSaysSo)
{
    auto* device = siteMaster();
    // push starts true and status starts as an error, so the values checked after the call have to
    // be written by it.
    bool push = true, online = false;
    juce::String target, message;
    OrvaneDSPNetlistModifiedType change {};
    OrvaneResultStatus status = OrvaneResultStatus_Error;
    // Being unmapped is no failure of the compile: it returns true, asks for no push and marks
    // this with a warning. The file list is left null, as checked below.
    EXPECT_TRUE(device->XcompileDevice(deviceIDs, dspIDs, parameters, types, push, target, online, change, message, status));
    EXPECT_FALSE(push);
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, "");
    EXPECT_EQ(device->XgetWebFileList(), nullptr);

    juce::Array<XPhysicalDevice*> pushed;
    // The push does count it as a failure, names the device in the message and adds nothing to the
    // list of pushed devices.
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, "Device \"Site Master\" is NOT mapped to a physical device Yet. please map device to a physical device.\n");
    EXPECT_TRUE(pushed.isEmpty());
}

TEST_F(SiteMasterTest, TheCompiledSiteIsPushedAsTheSixFilesTheFortyResourcesAndTwoFilesPerPage)
{
    XRecordingProxy<XPellanorSMDeviceProxy>* proxy = nullptr;
    XPhysicalDevice* physical = announceSiteMaster(&proxy);
    ASSERT_NE(dynamic_cast<XPellanorSMPhysicalDevice*>(physical), nullptr);
    // Passing the physical device at creation is what maps the site master. The next line checks
    // this, because an unmapped one would compile without asking for a push.
    auto* device = siteMaster(physical);
    ASSERT_TRUE(device->XisDeviceMappedAndConnected());
    clearWebPages(*device);
    page(*device, "Main Hall");
    page(*device, "Lobby");

    bool push = false, online = false;
    juce::String target, message;
    OrvaneDSPNetlistModifiedType change {};
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    ASSERT_TRUE(device->XcompileDevice(deviceIDs, dspIDs, parameters, types, push, target, online, change, message, status)) << message;
    EXPECT_TRUE(push);
    // The target is the name from the physical device's identity; the command further down carries
    // the name the device has in the project, "Site Master".
    EXPECT_EQ(target, "SM on the wall");
    for (const auto* name : { "scheduler.conf", "translator.conf", "project.conf" })
        EXPECT_TRUE(juce::File(settings.path()).getChildFile(name).existsAsFile()) << name;

    juce::Array<XPhysicalDevice*> pushed;
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*> { physical });
    // One command carries the whole site. Its first argument is the file list object that the
    // compile left in the device, so the compile has to run before the push.
    ASSERT_EQ(proxy->commands.size(), 1u);
    EXPECT_EQ(proxy->commands[0].number, XProxyCommand_LoadSiteMasterConfig);
    auto* files = device->XgetWebFileList();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(proxy->commands[0].arguments.at(0).getObject(), files);
    EXPECT_EQ(proxy->commands[0].arguments.at(2).toString(), "Site Master");

    const juce::String s = settings.path(), w = s + "/web/";
    // The local and the remote list run in parallel: entry i of one is sent to entry i of the
    // other. Six fixed files and two for each of the two pages make ten entries.
    EXPECT_EQ(strings(files->XgetLocalFileNameList()),
              strings({ s + "/project.conf", w + "webserver.conf", s + "/translator.conf", s + "/scheduler.conf",
                                  w + "index.html", w + "password.conf", w + "Main_Hall.html", w + "javascript/XObjectList_0.js",
                                  w + "Lobby.html", w + "javascript/XObjectList_1.js" }));
    // Four configuration files and password.conf go to ../conf, although webserver.conf and
    // password.conf lie in the web folder locally. The home page and the page files keep their
    // relative paths.
    EXPECT_EQ(strings(files->XgetRemoteFileNameList()),
              strings({ "../conf/project.conf", "../conf/webserver.conf", "../conf/translator.conf", "../conf/scheduler.conf",
                                  "index.html", "../conf/password.conf", "Main_Hall.html", "javascript/XObjectList_0.js", "Lobby.html",
                                  "javascript/XObjectList_1.js" }));
    // The list is compared with the disk too, so a file that is named but was not written is
    // noticed.
    for (const auto& local : files->XgetLocalFileNameList())
        EXPECT_TRUE(juce::File(local).existsAsFile()) << local;
    // Resources are counted apart from the ten files. The last of the 40 has the index 39.
    ASSERT_EQ(files->XgetNumberOfResources(), 40);
    EXPECT_EQ(files->XgetLocalResourceNameList()[0], "Dial10X.png");
    EXPECT_EQ(files->XgetRemoteResourceNameList()[0], "styles/Dial10X.png");
    EXPECT_EQ(files->XgetRemoteResourceNameList()[24], "javascript/XBaseCore.js");
    EXPECT_EQ(files->XgetLocalResourceNameList()[39], "XLogin.php");
    EXPECT_EQ(files->XgetRemoteResourceNameList()[39], "cgi/XLogin.php");

    // Refused by the site master: text 75 and the name.
    proxy->accept = false;
    // Emptied so that the comparison below sees just what the refused push writes.
    message.clear();
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, "Error Loading Panel Config to Device:Site Master\n");
}

TEST_F(SiteMasterTest, AMissingDocumentStopsCompileAndPushWithoutATextOrWithItsOwn)
{
    XRecordingProxy<XPellanorSMDeviceProxy>* proxy = nullptr;
    // The device is mapped here, so the failures below come from the missing documents and not
    // from a missing physical device.
    auto* device = siteMaster(announceSiteMaster(&proxy));
    auto* schedules = dynamic_cast<XBaseObject*>(device->XgetScheduleContainer());
    device->XremoveChild(schedules);

    bool push = false, online = false;
    juce::String target, message;
    OrvaneDSPNetlistModifiedType change {};
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    // The compile returns false without giving a reason: the message stays empty and the status
    // keeps its starting value.
    EXPECT_FALSE(device->XcompileDevice(deviceIDs, dspIDs, parameters, types, push, target, online, change, message, status));
    EXPECT_EQ(message, "");
    EXPECT_EQ(status, OrvaneResultStatus_Warning);

    // Without the web server the push names it; without a compile it has nothing to send.
    auto* server = dynamic_cast<XBaseObject*>(device->XgetWebServerContainer());
    device->XremoveChild(server);
    juce::Array<XPhysicalDevice*> pushed;
    // The push looks for the web server before it sends anything, and this text ends without a
    // newline, unlike the other push messages.
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, "Error getting web server config container");
    message.clear();
    // The static push is called with the mapped device but with nothing compiled to send. It fails
    // silently, leaving the message empty.
    EXPECT_FALSE(XPellanorSMDevice::XgenericPushProjectToPhysicalDevice("Site Master", device->XgetMappedPhysicalDevice(), {}, nullptr,
                                                                       nullptr, pushed, message));
    EXPECT_EQ(message, "");
    // Covers both attempts: neither of them reached the proxy.
    EXPECT_TRUE(proxy->commands.empty());
}

TEST_F(SiteMasterTest, ATranslatorListHoldingAnotherObjectFailsWhileTheScheduleListPassesItOver)
{
    auto* device = siteMaster();
    // The id 130015 makes a web page, which belongs in neither list. Each list gets one of its
    // own.
    for (auto* list : { device->XgetScheduleContainer(), device->XgetThirdPartyControlContainer() })
        list->XaddChild(XBaseObject::XcreateObject(130015, nullptr, nullptr));

    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message;
    EXPECT_TRUE(XPellanorSMDevice::XgenericCompileScheduler(*device->XgetScheduleContainer(), status, message));
    // The foreign object leaves no trace, and the file is complete with its closing tags.
    EXPECT_EQ(conf("scheduler.conf"), C_declaration + "<ORVANE>\n<SCHEDULE_LIST>\n</SCHEDULE_LIST>\n</ORVANE>");
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(XPellanorSMDevice::XgenericCompile3rdPartyControl(*device->XgetThirdPartyControlContainer(), deviceIDs, status,
                                                                       message));
    });
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, "\nError generating config file.");
    // Reported by the status and the text alone; what was written stays.
    EXPECT_TRUE(lines.empty());
    // The translator stops at the foreign object, so the file ends after the opening tags, where
    // the schedule file above is closed properly.
    EXPECT_EQ(conf("translator.conf"), C_declaration + "<ORVANE>\n<TRANSLATOR_TABLE>\n");
}

TEST_F(SiteMasterTest, PicturelessButtonsReportTheirEmptyPicturesInElementOrderAfterWhatTheMessageHeld)
{
    auto* device = siteMaster();
    clearWebPages(*device);
    auto* hall = page(*device, "Main Hall");
    gainButton(*hall);
    gainButton(*hall);
    gainButton(*page(*device, "Stage"));
    // A copy of the page list in server order, used for both runs so that they see the same pages
    // and buttons.
    const auto pages = device->XgetWebServerContainer()->XgetAllChildrenArray();

    // The first list names both pictures of every button, the empty ones too.
    XPellanorPanelImageConfig::Ptr first(new XPellanorPanelImageConfig());
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message = "before\n";
    // This run has a lasting effect: it gives the buttons' pictures their names. The second run
    // depends on it, so the two cannot change places.
    ASSERT_TRUE(XPellanorSMDevice::XgenericGenerateImageList(pages, first.get(), status, message));
    // Three buttons with two pictures each make six.
    EXPECT_EQ(first->XgetNumberOfImages(), 6);
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_EQ(message, "before\n");

    // The next finds six named pictures without bytes: six lines, in page and element order,
    // after what the message held.
    XPellanorPanelImageConfig::Ptr second(new XPellanorPanelImageConfig());
    juce::String expected = "before\n";
    // The numbers run on across the pages: the two buttons of "Main Hall" take 1 to 4 and the one
    // of "Stage" takes 5 and 6.
    for (int n = 1; n <= 6; ++n)
        expected << "Empty Image detected. Image name:PanelImage_" << n << "\n";
    // Empty pictures are a warning and not a failure: the call still returns true, but none of the
    // six enters the second list.
    ASSERT_TRUE(XPellanorSMDevice::XgenericGenerateImageList(pages, second.get(), status, message));
    EXPECT_EQ(second->XgetNumberOfImages(), 0);
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, expected);
}
