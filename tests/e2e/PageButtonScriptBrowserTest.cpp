// A page button's label and picture name are texts of the user: they stand in the page's object
// list as script strings. Each text below is exported on a page of its own through the web
// page export, served as a site master serves it (the page, its object list and the built-in
// scripts) and opened in headless Chromium: the page's script runs without an exception, no
// text runs as code, the button shows its label as it was typed, and the picture name and the
// link reach the page's object as written.
#include "control/model/ModelTestSupport.h"

#include "ChromiumDriver.h"
#include "WebPanelServer.h"

#include "definitions/XContainerDefinition.h"
#include "foundation/XXMLUtility.h"
#include "panels/XControlPanelContainer.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dravik::test::ChromiumDriver;
using dravik::test::ScopedDefinition;
using dravik::test::TempFolder;
using dravik::test::WebPanelServer;

namespace
{
std::unique_ptr<XObjectDefinition> elementDefinition(const juce::String& name)
{
    auto definition = std::make_unique<XContainerDefinition>();
    definition->XsetDefinitionName(name);
    return definition;
}

struct ButtonText
{
    const char* what;
    int type;          // 1 text button, 2 image button
    const char* label; // as typed
    const char* image; // the picture name (image buttons)
};

// Each one ends the script string early, or escapes its closing quote, or runs as code,
// unless it is written as a script string.
const ButtonText C_texts[] = {
    { "a double quote", 1, "Say \"hi\"", "" },
    { "a single quote", 1, "It's on", "" },
    { "a trailing backslash", 1, "C:\\", "" },
    { "code after a closed string", 1, "\", injected:(window.G_injected = 1), x:\"", "" },
    { "a closing script tag", 1, "</script><script>window.G_injected = 1</script>", "" },
    { "a quote in the picture name", 2, "Pictured", "logo \"big\".png" },
    { "a backslash in the picture name", 2, "Pictured", "dir\\logo.png" },
};
} // namespace

class PageButtonScriptBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        auto* settings = XSystemSetting::XgetInstance();
        previousFolder = settings->m_settingsFolder;
        settings->m_settingsFolder = home.path();
        server.reset(dynamic_cast<XBaseContainer*>(XBaseObject::XcreateObject(130014, nullptr, nullptr)));
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override
    {
        server.reset();
        for (XWebParameterPageMap::Iterator i(parameters); i.next();)
            delete i.getValue();
        parameters.clear();
        XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder;
    }

    /** A web page named so holding one page button with the text, exported into the web
        folder. */
    bool exportPage(const juce::String& name, const ButtonText& text, int& pageIndex)
    {
        auto* page = dynamic_cast<XControlPanelWebContainer*>(
            XBaseObject::XcreateObject(130015, dynamic_cast<XBaseObject*>(server.get()), nullptr));
        if (page == nullptr)
            return false;
        server->XaddChild(page);
        const auto escaped = [](const char* value) { return XXMLUtility::XconvertTextForXML(juce::String::fromUTF8(value)); };
        const juce::String document = "<WEB_PANEL DEF_ID=\"130015\" NAME=\"" + name
                                      + "\"><COMPONENT DEF_ID=\"112016\" COMP_ID=\"7\" DISPLAY_ORDER=\"0\" X=\"20\" Y=\"60\" "
                                        "WIDTH=\"160\" HEIGHT=\"30\" BUTTON_TYPE=\""
                                      + juce::String(text.type) + "\" NAME=\"" + escaped(text.label) + "\" IMAGE=\""
                                      + escaped(text.image) + "\" PAGE_NAME=\"Next Room\"/></WEB_PANEL>";
        const auto element = juce::parseXML(document);
        return element != nullptr && page->XloadXML(element.get()) && page->XgenerateContainerWebFiles(parameters, pageIndex);
    }

    juce::File webFolder() const { return home.child("web"); }

    TempFolder home;
    juce::String previousFolder;
    ScopedDefinition pageButton { OrvaneDefintionLibraryType_Container, 112016, elementDefinition("PAGE_BUTTON") };
    std::unique_ptr<XBaseContainer> server;
    XWebParameterPageMap parameters;
};

TEST_F(PageButtonScriptBrowserTest, LabelsAndPictureNamesReachThePageAsTypedAndNeverRunAsCode)
{
    ASSERT_TRUE(ChromiumDriver::XbrowserExecutable().existsAsFile()) << "Debian's chromium (scripts/setup.sh)";
    int pageIndex = 0;
    std::vector<juce::String> pages;
    for (const auto& text : C_texts)
    {
        pages.push_back("Case" + juce::String(static_cast<int>(pages.size())));
        ASSERT_TRUE(exportPage(pages.back(), text, pageIndex)) << text.what;
        ASSERT_TRUE(webFolder().getChildFile(pages.back() + ".html").existsAsFile()) << text.what;
    }

    const juce::File resources = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("resources/control/web");
    WebPanelServer site(
        webFolder(), resources, [](const std::string&, const std::string&) { return std::optional<std::string>(); },
        [](const std::string&, const std::string&, const std::string&) { return false; });
    ASSERT_TRUE(site.isListening());
    TempFolder browserHome;
    ChromiumDriver browser(browserHome.child("chromium"));
    ASSERT_TRUE(browser.isRunning()) << browser.lastError() << "\n" << browser.browserLog();

    for (size_t i = 0; i < pages.size(); ++i)
    {
        const ButtonText& text = C_texts[i];
        SCOPED_TRACE(text.what);
        browser.clearEvents();
        ASSERT_TRUE(browser.navigate(site.url((pages[i] + ".html").toStdString()))) << browser.lastError();
        // The load event follows the page's onload, which builds the object list.
        std::vector<std::string> exceptions;
        for (const auto& event : browser.events("Runtime.exceptionThrown"))
            exceptions.push_back(juce::JSON::toString(event.params["exceptionDetails"], true).toStdString());
        EXPECT_TRUE(exceptions.empty()) << ::testing::PrintToString(exceptions) << "\n"
                                        << webFolder().getChildFile("javascript/XObjectList_" + juce::String(static_cast<int>(i)) + ".js")
                                               .loadFileAsString();
        EXPECT_EQ(browser.evaluate("typeof window.G_injected").toString(), "undefined");
        if (! static_cast<bool>(browser.evaluate("typeof G_objectList == 'object' && G_objectList.length == 1 && !!G_objectList[0]")))
        {
            ADD_FAILURE() << "the page's object list did not run";
            continue;
        }
        EXPECT_EQ(browser.evaluate("document.getElementById('X_7_Name').textContent").toString(),
                  juce::String::fromUTF8(text.label));
        EXPECT_EQ(browser.evaluate("G_objectList[0].objLabel").toString(), juce::String::fromUTF8(text.label));
        EXPECT_EQ(browser.evaluate("G_objectList[0].page").toString(), "cgi/XLogin.php?PAGE=Next_Room.html");
        if (text.type == 2)
            EXPECT_EQ(browser.evaluate("G_objectList[0].image").toString(), juce::String::fromUTF8(text.image));
        else
            EXPECT_EQ(browser.evaluate("typeof G_objectList[0].image").toString(), "undefined");
    }
}
