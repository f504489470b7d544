// The web control pages in a real browser against the real daemon. A DSP schematic of the
// fixture library (two gain paths) is compiled and deployed to DravikDsp on the host board; a
// site master's compile exports two web pages bound to the gains' keys ("Main Room": a label,
// a slider, a toggle button, an LED, a meter and a page button; "Lobby": a label, the meter's
// parameter again and a page button back). A loopback server serves the export with the
// built-in web resources and carries the pages' reads and writes to the daemon; headless
// Chromium, driven over its DevTools pipe, opens the pages:
// - every file a page names is served, no script throws and no script logs an error;
// - every element's object stands where its entry puts it, and can be seen;
// - a slider dragged and a button clicked with real mouse events change the keys on the device;
// - a write from a page its parameter is not listed for is refused and the key keeps its value;
// - values changed on the device show in the LED, the meter and the value box;
// - the page button opens the other page.
// A screenshot of each page is kept in the test's output folder (printed in the log).
#include "DesignDeployment.h"
#include "control/compilable/DSPFixtureLibrary.h"
#include "control/compilable/SchematicFixtureDevice.h"
#include "control/model/ModelTestSupport.h"

#include "ChromiumDriver.h"
#include "WebPanelServer.h"

#include "compilable/XDSPCompilableComponent.h"
#include "definitions/XContainerDefinition.h"
#include "compilable/XSchematicContainer.h"
#include "design/XPellanorSMDevice.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "model/XLink.h"
#include "panels/XControlPanelContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>

using namespace e2e;
using dravik::test::ChromiumDriver;
using dravik::test::ScopedDefinition;
using dravik::test::TempFolder;
using dravik::test::WebPanelServer;

namespace
{
constexpr OrvaneObjectID C_source = 1;
constexpr OrvaneObjectID C_gain = 5;
constexpr OrvaneObjectID C_sink = 8;
// The daemon's identity comes from its MAC (e2e::C_Mac).
constexpr juce::uint64 C_daemonID = 0x021122334455ULL;
const std::string C_daemonDevice = "0x021122334455";

/** An element's definition named before it enters the library, so that several can stand
    there at once (names are unique in a library). */
std::unique_ptr<XObjectDefinition> elementDefinition(const juce::String& name)
{
    auto definition = std::make_unique<XContainerDefinition>();
    definition->XsetDefinitionName(name);
    return definition;
}

/** A "/DSP/NAME/MOD/MT/CH/AUX/PARAM" target taken apart. */
struct Target
{
    std::string text, name, module, type, channel, aux, parameter;

    static std::optional<Target> of(const std::string& text)
    {
        juce::StringArray fields;
        fields.addTokens(juce::String(text), "/", "");
        if (fields.size() != 8 || fields[1] != "DSP")
            return std::nullopt;
        return Target { text,
                        fields[2].toStdString(),
                        fields[3].toStdString(),
                        fields[4].toStdString(),
                        fields[5].toStdString(),
                        fields[6].toStdString(),
                        fields[7].toStdString() };
    }

    /** The element's binding to this parameter of the daemon. */
    std::string control() const
    {
        return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"" + name + "\" DEVICE_PHYSICAL_ID=\"" + std::to_string(C_daemonID)
               + "\" DEVICE_PERM_ID=\"3\" MID=\"" + module + "\" MT=\"" + type + "\" C=\"" + channel + "\" A=\"" + aux + "\" P=\""
               + parameter + "\"/>";
    }
};

/** Two gain paths of the fixture library, compiled into the images a deployment sends. */
class GainDesign
{
public:
    GainDesign()
    {
        XregisterEngineObjects();
        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        EXPECT_NE(project, nullptr);
        if (project == nullptr)
            return;
        schematic.reset(dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, project.get(), nullptr)));
        EXPECT_NE(schematic, nullptr);
        if (schematic == nullptr)
            return;
        schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, 2);
        schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
        for (const char* path : { "A", "B" })
        {
            auto* source = add(C_source, 0, 1, juce::String("In ") + path);
            auto* gain = add(C_gain, 1, 1, juce::String("Gain ") + path);
            auto* sink = add(C_sink, 1, 0, juce::String("Out ") + path);
            connect(source, gain);
            connect(gain, sink);
            gains.push_back(gain);
        }
        if (gains.size() == 2 && gains[0] != nullptr && gains[1] != nullptr)
        {
            EXPECT_TRUE(gains[0]->XsetCurrentValue(0, 0, 0, 1, juce::var(-600)));
            EXPECT_TRUE(gains[1]->XsetCurrentValue(0, 0, 0, 1, juce::var(-300)));
        }
    }

    bool compile(Design& design, juce::String& message)
    {
        design.netlist->XinitializeNetlistHeader(0x11, 2);
        design.presets->XinitializePresetHeader(0x11);
        XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
        config->XsetDeviceID(0x11);
        OrvaneResultStatus status = OrvaneResultStatus_None;
        return schematic->XcompileSchematic(&device, design.netlist.get(), design.presets.get(), config.get(), status, message);
    }

private:
    XDSPCompilableComponent* add(OrvaneObjectID id, int inGroups, int outGroups, const juce::String& name)
    {
        auto* made = XBaseObject::XcreateObject(id, dynamic_cast<XBaseObject*>(schematic.get()), nullptr);
        auto* block = dynamic_cast<XDSPCompilableComponent*>(made);
        EXPECT_NE(block, nullptr) << id;
        if (block == nullptr)
        {
            delete made;
            return nullptr;
        }
        block->XsetDSPDeviceType(OrvaneDSPType_Dravik);
        block->XsetName(name);
        if (inGroups > 0)
            EXPECT_TRUE(block->XsetNumberOfInGroup(inGroups));
        if (outGroups > 0)
            EXPECT_TRUE(block->XsetNumberOfOutGroup(outGroups));
        schematic->XaddChild(block);
        return block;
    }

    static void connect(XConnectivityComponent* from, XConnectivityComponent* to)
    {
        ASSERT_TRUE(from != nullptr && to != nullptr);
        XIO* point = from->XgetOutputPoint(0);
        ASSERT_NE(point, nullptr);
        ASSERT_NE(point->XcreateNewOutputLink(from->XgetComponentID(), 0, to->XgetComponentID(), 0), nullptr);
    }

    dravik::test::ScopedDSPFixtureLibrary library;
    dravik::test::XFixtureSchematicDevice device;
    std::unique_ptr<XProjectContainer> project;
    std::unique_ptr<XSchematicContainer> schematic;
    std::vector<XDSPCompilableComponent*> gains;
};

/** What the test's output goes to: $DRAVIK_TEST_OUTPUT_DIR, else the working folder (the
    test's folder of the build tree under ctest). */
juce::File outputFolder()
{
    const char* configured = std::getenv("DRAVIK_TEST_OUTPUT_DIR");
    const juce::File base = configured != nullptr && *configured != '\0' ? juce::File(configured)
                                                                        : juce::File::getCurrentWorkingDirectory();
    return base.getChildFile("WebPanelBrowserTest");
}

class WebPanelBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        makeDeviceFolders(root);
        auto* settings = XSystemSetting::XgetInstance();
        previousFolder = settings->m_settingsFolder;
        settings->m_settingsFolder = design.child("settings").getFullPathName();
        ASSERT_TRUE(design.child("settings").createDirectory());

        juce::String message;
        ASSERT_TRUE(gains.compile(images, message)) << message;
        for (const auto& [target, value] : images.netlistTargets())
            compiled[target] = value;
        gainA = find(-600, "1");
        muteA = sibling(gainA, "1", "2");
        gainB = find(-300, "1");
        ASSERT_TRUE(gainA && muteA && gainB) << "the compiled design lacks the gains' keys";
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    /** The compiled target of that parameter holding that value. */
    std::optional<Target> find(int value, const std::string& parameter) const
    {
        for (const auto& [text, held] : compiled)
            if (const auto target = Target::of(text); target && held == value && target->parameter == parameter)
                return target;
        return std::nullopt;
    }
    /** The target of the same module with another module type and parameter. */
    std::optional<Target> sibling(const std::optional<Target>& of, const std::string& type, const std::string& parameter) const
    {
        if (! of)
            return std::nullopt;
        for (const auto& [text, held] : compiled)
            if (const auto target = Target::of(text);
                target && target->module == of->module && target->type == type && target->parameter == parameter)
                return target;
        return std::nullopt;
    }

    /** Exports the two pages through the site master's compile into settings/web. */
    void exportPages()
    {
        auto* server = XBaseObject::XcreateObject(130014, nullptr, nullptr);
        webServer.reset(dynamic_cast<XBaseContainer*>(server));
        ASSERT_NE(webServer, nullptr);
        const std::string main =
            "<WEB_PANEL DEF_ID=\"130015\" NAME=\"Main Room\">"
            "<COMPONENT DEF_ID=\"112100\" COMP_ID=\"6\" DISPLAY_ORDER=\"0\" X=\"20\" Y=\"10\" WIDTH=\"100\" HEIGHT=\"24\" "
            "TEXT_COLOR=\"white\" LABEL_TEXT=\"Hall gain\"/>"
            "<COMPONENT DEF_ID=\"112001\" COMP_ID=\"4\" DISPLAY_ORDER=\"1\" X=\"40\" Y=\"50\" WIDTH=\"40\" HEIGHT=\"200\" DIAL_TYPE=\"2\" "
            "KNOB_COLOR=\"white\" RAIL_COLOR=\"grey\">"
            + gainA->control()
            + "</COMPONENT>"
              "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"3\" DISPLAY_ORDER=\"2\" X=\"120\" Y=\"50\" WIDTH=\"80\" HEIGHT=\"40\" "
              "COMP_COLOR=\"red\" BORDER_COLOR=\"white\" TEXT_COLOR=\"white\" BUTTON_TYPE=\"4\" BUTTON_TEXT=\"Mute\" "
              "BUTTON_ON_TEXT=\"Muted\" BUTTON_OFF_COLOR=\"dimgrey\">"
            + muteA->control()
            + "</COMPONENT>"
              "<COMPONENT DEF_ID=\"112006\" COMP_ID=\"5\" DISPLAY_ORDER=\"3\" X=\"230\" Y=\"55\" WIDTH=\"30\" HEIGHT=\"30\" "
              "LED_COLOR=\"red\" THRESHOLD=\"1\">"
            + muteA->control()
            + "</COMPONENT>"
              "<COMPONENT DEF_ID=\"112003\" COMP_ID=\"8\" DISPLAY_ORDER=\"4\" X=\"300\" Y=\"50\" WIDTH=\"24\" HEIGHT=\"200\" "
              "METER_TYPE=\"1\" LED_COLOR=\"lime\" LED_OFF_COLOR=\"black\">"
            + gainB->control()
            + "</COMPONENT>"
              "<COMPONENT DEF_ID=\"112016\" COMP_ID=\"7\" DISPLAY_ORDER=\"5\" X=\"120\" Y=\"300\" WIDTH=\"100\" HEIGHT=\"30\" "
              "NAME=\"To the lobby\" PAGE_NAME=\"Lobby\"/>"
              "</WEB_PANEL>";
        const std::string lobby =
            "<WEB_PANEL DEF_ID=\"130015\" NAME=\"Lobby\">"
            "<COMPONENT DEF_ID=\"112100\" COMP_ID=\"2\" DISPLAY_ORDER=\"0\" X=\"20\" Y=\"10\" WIDTH=\"100\" HEIGHT=\"24\" "
            "LABEL_TEXT=\"Lobby\"/>"
            "<COMPONENT DEF_ID=\"112003\" COMP_ID=\"3\" DISPLAY_ORDER=\"1\" X=\"40\" Y=\"50\" WIDTH=\"24\" HEIGHT=\"200\" "
            "METER_TYPE=\"1\" LED_COLOR=\"lime\" LED_OFF_COLOR=\"black\">"
            + gainB->control()
            + "</COMPONENT>"
              "<COMPONENT DEF_ID=\"112016\" COMP_ID=\"4\" DISPLAY_ORDER=\"2\" X=\"120\" Y=\"300\" WIDTH=\"100\" HEIGHT=\"30\" "
              "NAME=\"Back\" PAGE_NAME=\"Main Room\"/>"
              "</WEB_PANEL>";
        for (const auto& text : { main, lobby })
        {
            auto* page = XBaseObject::XcreateObject(130015, dynamic_cast<XBaseObject*>(webServer.get()), nullptr);
            ASSERT_NE(dynamic_cast<XControlPanelWebContainer*>(page), nullptr);
            const auto xml = dravik::test::parsed(text);
            ASSERT_TRUE(xml != nullptr && page->XloadXML(xml.get())) << text;
            webServer->XaddChild(page);
        }
        XDeviceIDMap deviceIDs, dspIDs;
        XDeviceGenericParameterMap parameters;
        XDeviceDSPTypeMap types;
        deviceIDs.set(3, static_cast<long long>(C_daemonID));
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        std::unique_ptr<XBaseObject> siteProject(XBaseObject::XcreateObject(130001, nullptr, nullptr));
        ASSERT_TRUE(XPellanorSMDevice::XgenericCompileWebPanels(dynamic_cast<XDeviceProject*>(siteProject.get()), deviceIDs, dspIDs,
                                                                parameters, types, webServer->XgetAllChildrenArray(), status, message))
            << message;
    }

    juce::File webFolder() const { return design.child("settings/web"); }

    TempFolder root;
    TempFolder design;
    juce::String previousFolder;
    ScopedDefinition button { OrvaneDefintionLibraryType_Container, 112005, elementDefinition("BUTTON") };
    ScopedDefinition slider { OrvaneDefintionLibraryType_Container, 112001, elementDefinition("SLIDER") };
    ScopedDefinition led { OrvaneDefintionLibraryType_Container, 112006, elementDefinition("LED") };
    ScopedDefinition meter { OrvaneDefintionLibraryType_Container, 112003, elementDefinition("METER") };
    ScopedDefinition label { OrvaneDefintionLibraryType_Container, 112100, elementDefinition("LABEL") };
    ScopedDefinition pageButton { OrvaneDefintionLibraryType_Container, 112016, elementDefinition("PAGE_BUTTON") };
    GainDesign gains;
    Design images;
    std::map<std::string, int> compiled;
    std::optional<Target> gainA, muteA, gainB;
    std::unique_ptr<XBaseContainer> webServer;
};

/** The files the page names in its links and scripts. */
std::set<std::string> namedFiles(const juce::File& page)
{
    std::set<std::string> names;
    const std::string text = page.loadFileAsString().toStdString();
    const std::regex named(R"re((?:href|src)="([^"]+)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

/** The problems of the page's load: files named but not served, exceptions, script errors. */
std::vector<std::string> loadProblems(ChromiumDriver& browser, const WebPanelServer& server, const juce::File& page)
{
    std::vector<std::string> problems;
    std::map<std::string, int> statuses;
    for (const auto& event : browser.events("Network.responseReceived"))
        statuses[event.params["response"]["url"].toString().toStdString()] = static_cast<int>(event.params["response"]["status"]);
    for (const auto& name : namedFiles(page))
    {
        const auto status = statuses.find(server.url(name));
        if (status == statuses.end() || status->second != 200)
            problems.push_back("not served: " + name);
    }
    for (const auto& missing : server.missing())
        problems.push_back("asked for a missing file: " + missing);
    for (const auto& event : browser.events("Runtime.exceptionThrown"))
        problems.push_back("exception: " + juce::JSON::toString(event.params["exceptionDetails"], true).toStdString());
    for (const auto& event : browser.events("Runtime.consoleAPICalled"))
        if (event.params["type"].toString() == "error" || event.params["type"].toString() == "assert")
            problems.push_back("console: " + juce::JSON::toString(event.params["args"], true).toStdString());
    for (const auto& event : browser.events("Log.entryAdded"))
    {
        const auto& entry = event.params["entry"];
        // The page's viewport line separates its keys by ";" as the pages always have: the
        // browser notes it, and that note is no script's error.
        if (entry["level"].toString() == "error" && ! entry["text"].toString().containsIgnoreCase("viewport"))
            problems.push_back("log: " + entry["text"].toString().toStdString());
    }
    return problems;
}

/** Every entry whose object does not stand where its entry puts it or cannot be seen. */
const char* const C_placementCheck = R"((function () {
  var wrong = [];
  for (var i = 0; i < G_objectList.length; i++) {
    var o = G_objectList[i];
    if (!o) continue;
    var e = document.getElementById(o.objName + "_Obj");
    if (!e) { wrong.push(o.objName + " missing"); continue; }
    var r = e.getBoundingClientRect();
    var s = getComputedStyle(e);
    if (Math.abs(r.left - o.x) > 1 || Math.abs(r.top - o.y) > 1 || Math.abs(r.width - o.width) > 1 || Math.abs(r.height - o.height) > 1)
      wrong.push(o.objName + " at " + [r.left, r.top, r.width, r.height].join(",") + " not " + [o.x, o.y, o.width, o.height].join(","));
    if (s.display == "none" || s.visibility != "visible" || parseFloat(s.opacity) == 0) wrong.push(o.objName + " hidden");
    var hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || (hit !== e && !e.contains(hit))) wrong.push(o.objName + " covered by " + (hit ? hit.id || hit.className : "nothing"));
  }
  return wrong.join("; ");
})())";

juce::String objectIndexOf(const juce::String& name)
{
    return "G_objectList.findIndex(function (o) { return o && o.objName == \"" + name + "\"; })";
}

/** The centre of the first element the CSS selector finds (page coordinates). */
std::pair<double, double> centreOf(ChromiumDriver& browser, const juce::String& selector)
{
    const juce::var box = browser.evaluate("(function () { var r = document.querySelector(\"" + selector
                                           + "\").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    if (! box.isArray() || box.size() != 2)
        return { -1, -1 };
    return { static_cast<double>(box[0]), static_cast<double>(box[1]) };
}
} // namespace

TEST_F(WebPanelBrowserTest, ThePagesWorkInABrowserAgainstTheDaemon)
{
    ASSERT_TRUE(ChromiumDriver::XbrowserExecutable().existsAsFile()) << "Debian's chromium (scripts/setup.sh)";
    exportPages();
    ASSERT_TRUE(webFolder().getChildFile("Main_Room.html").existsAsFile());
    ASSERT_TRUE(webFolder().getChildFile("Lobby.html").existsAsFile());

    Daemon daemon(root.path(), { "0" });
    ASSERT_TRUE(daemon.waitFor("Device muted", std::chrono::seconds(60))) << daemon.out();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon.out();
    deploy(control, images, {});
    ASSERT_TRUE(daemon.waitFor("Device unmuted", std::chrono::seconds(60))) << daemon.out();
    ASSERT_EQ(get(control, gainA->text), "-600") << daemon.out();

    // The server's own connection to the daemon, as the site master's scripts would have.
    Connection serverLink(19150);
    std::mutex linkLock;
    const juce::File resources = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("resources/control/web");
    WebPanelServer server(
        webFolder(), resources,
        [&](const std::string& device, const std::string& target) -> std::optional<std::string> {
            if (device != C_daemonDevice)
                return std::nullopt;
            const std::lock_guard<std::mutex> guard(linkLock);
            const std::string value = get(serverLink, target);
            return value.empty() ? std::nullopt : std::optional<std::string>(value);
        },
        [&](const std::string& device, const std::string& target, const std::string& value) {
            if (device != C_daemonDevice)
                return false;
            const std::lock_guard<std::mutex> guard(linkLock);
            return parse(serverLink.ask(frame(DravikCommand_Set, target, value)), DravikCommand_Set).first == DravikCommand_Ok;
        });
    ASSERT_TRUE(server.isListening());

    const juce::File output = outputFolder();
    ASSERT_TRUE(output.createDirectory()) << output.getFullPathName();
    TempFolder browserHome;
    ChromiumDriver browser(browserHome.child("chromium"));
    ASSERT_TRUE(browser.isRunning()) << browser.lastError() << "\n" << browser.browserLog();

    // ---- the first page ----------------------------------------------------------------------
    ASSERT_TRUE(browser.navigate(server.url("Main_Room.html"))) << browser.lastError();
    ASSERT_TRUE(browser.waitUntil("typeof G_objectList == 'object' && G_objectList.length == 6 && G_objectList[5]"))
        << browser.lastError();
    // The first poll has answered when the slider shows the device's value.
    const juce::String slider = "G_objectList[" + objectIndexOf("X_4") + "]";
    ASSERT_TRUE(browser.waitUntil(slider + ".value === -600")) << browser.lastError();
    {
        const auto problems = loadProblems(browser, server, webFolder().getChildFile("Main_Room.html"));
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    EXPECT_EQ(browser.evaluate(C_placementCheck).toString(), "");
    EXPECT_EQ(browser.evaluate("document.getElementById('X_6_Name').textContent").toString(), "Hall gain");
    EXPECT_EQ(browser.evaluate("document.getElementById('X_4_Value').value").toString(), "-6.00");

    // The slider dragged from its thumb to the top of its rail: the gain's maximum.
    const auto [thumbX, thumbY] = centreOf(browser, "#X_4_Thumb");
    ASSERT_GT(thumbY, 0);
    browser.drag(thumbX, thumbY, thumbX, 40, 10);
    const juce::var top = browser.evaluate(slider + ".uimax");
    ASSERT_TRUE(eventually([&] { return get(control, gainA->text) == top.toString().toStdString(); }))
        << get(control, gainA->text) << " for " << top.toString();
    // Half way down its rail: a value between the ends, the one the page shows.
    const auto [railX, railY] = centreOf(browser, "#X_4_Obj");
    browser.drag(thumbX, 50 + 30 + 7, railX, railY, 10);
    ASSERT_TRUE(eventually([&] {
        const juce::var shown = browser.evaluate(slider + ".value");
        return ! shown.isVoid() && get(control, gainA->text) == shown.toString().toStdString() && shown.toString() != top.toString();
    })) << get(control, gainA->text);

    // The toggle button clicked twice: muted, then not.
    const auto [buttonX, buttonY] = centreOf(browser, "#X_3_Obj");
    browser.click(buttonX, buttonY);
    ASSERT_TRUE(eventually([&] { return get(control, muteA->text) == "1"; })) << get(control, muteA->text);
    browser.click(buttonX, buttonY);
    ASSERT_TRUE(eventually([&] { return get(control, muteA->text) == "0"; })) << get(control, muteA->text);
    EXPECT_TRUE(browser.waitUntil("getComputedStyle(document.getElementById('X_5_OnMask')).visibility == 'hidden'"));

    // Values changed on the device: the LED lights with the mute, the meter and the slider's
    // value box follow their gains.
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, muteA->text, "1")), DravikCommand_Set).first, DravikCommand_Ok);
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, gainB->text, "-5000")), DravikCommand_Set).first, DravikCommand_Ok);
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, gainA->text, "-1234")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_TRUE(browser.waitUntil("getComputedStyle(document.getElementById('X_5_OnMask')).visibility == 'visible'"));
    EXPECT_TRUE(browser.waitUntil("document.getElementById('X_3_Name').textContent == 'Muted'"));
    // -50 dB of -100 to +12 dB.
    EXPECT_TRUE(browser.waitUntil("document.getElementById('X_8_Obj').getAttribute('data-level') == '0.446'"))
        << browser.evaluate("document.getElementById('X_8_Obj').getAttribute('data-level')").toString();
    EXPECT_TRUE(browser.waitUntil("document.getElementById('X_8_Value').value == '-50.00'"));
    EXPECT_TRUE(browser.waitUntil("document.getElementById('X_4_Value').value == '-12.34'"));

    const juce::File firstShot = output.getChildFile("Main_Room.png");
    EXPECT_TRUE(browser.screenshot(firstShot)) << browser.lastError();
    std::cout << "Screenshot of the first page: " << firstShot.getFullPathName() << std::endl;
    EXPECT_TRUE(server.refusedWrites().empty()) << ::testing::PrintToString(server.refusedWrites());

    // ---- the page button opens the second page -------------------------------------------------
    browser.clearEvents();
    const auto [pageX, pageY] = centreOf(browser, "#X_7_Obj");
    browser.click(pageX, pageY);
    ASSERT_TRUE(browser.waitUntil("location.pathname == '/Lobby.html' && document.readyState == 'complete' && "
                                  "typeof G_pageIndex == 'number' && G_pageIndex == 1"))
        << browser.evaluate("location.href").toString();
    ASSERT_TRUE(browser.waitUntil("document.getElementById('X_3_Value').value == '-50.00'"));
    {
        const auto problems = loadProblems(browser, server, webFolder().getChildFile("Lobby.html"));
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    EXPECT_EQ(browser.evaluate(C_placementCheck).toString(), "");

    // The first gain is not on this page: a write of it from here is refused and changes nothing.
    const juce::String forged = "new Promise(function (done) { XRequest('XDSPWrite.php', 'PAGE=' + G_pageIndex + '&DEV="
                                + juce::String(C_daemonDevice) + "&NAME=" + juce::String(gainA->name) + "&MT=" + gainA->type
                                + "&MOD=" + gainA->module + "&CH=" + gainA->channel + "&AUX=" + gainA->aux + "&PARAM="
                                + gainA->parameter + "&VALUE=100', function (status) { done(status); }); })";
    EXPECT_EQ(static_cast<int>(browser.evaluate(forged)), 403) << browser.lastError();
    EXPECT_EQ(get(control, gainA->text), "-1234");
    EXPECT_EQ(server.refusedWrites(), std::vector<std::string> { "PAGE 1 " + gainA->text });

    const juce::File secondShot = output.getChildFile("Lobby.png");
    EXPECT_TRUE(browser.screenshot(secondShot)) << browser.lastError();
    std::cout << "Screenshot of the second page: " << secondShot.getFullPathName() << std::endl;

    // The home button leads to the site master's home page, whose page buttons open the pages
    // through the login script.
    browser.clearEvents();
    const auto [homeX, homeY] = centreOf(browser, ".XHomeButton");
    browser.click(homeX, homeY);
    ASSERT_TRUE(browser.waitUntil("location.pathname == '/index.html' && document.readyState == 'complete'"))
        << browser.evaluate("location.href").toString();
    {
        const auto problems = loadProblems(browser, server, webFolder().getChildFile("index.html"));
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    const auto [mainX, mainY] = centreOf(browser, ".XPageButton[value='Main Room']");
    browser.click(mainX, mainY);
    ASSERT_TRUE(browser.waitUntil("location.pathname == '/Main_Room.html' && typeof G_pageIndex == 'number' && G_pageIndex == 0 && "
                                  "document.getElementById('X_4_Value').value == '-12.34'"))
        << browser.evaluate("location.href").toString();
}
