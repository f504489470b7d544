// The web panel export: the page, its object list and the web server's lines for a two-page
// fixture against golden files; the page number across a failed element; the page names that
// would leave the web folder, those of dots, a leading tilde or control characters that stay in
// it, and a later page that takes an earlier one's page file; a page the disk does not take
// whole; the page name escaped in the page; and the page sets of
// the control map, each freed once whatever fails.
#include "../model/ModelTestSupport.h"
#include "../../core/ChildProcess.h"

#include "definitions/XContainerDefinition.h"
#include "definitions/XDSPModuleDefinition.h"
#include "panels/XControlPanelContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XProxyObjects.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
const juce::File C_golden = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("tests/control/golden");
constexpr OrvaneObjectID C_moduleID = 7100431;
using PageMap = XWebParameterPageMap;

/** An element's definition named before it enters the library, so that several can stand
    there at once (names are unique in a library). */
std::unique_ptr<XObjectDefinition> elementDefinition(const juce::String& name)
{
    auto definition = std::make_unique<XContainerDefinition>();
    definition->XsetDefinitionName(name);
    return definition;
}

std::unique_ptr<XObjectDefinition> gainModule()
{
    const auto element = parsed(R"(<DEFINITION ID="7100431" NAME="Gain">
        <DSP_PARAMETER ID="1" NAME="Level" PRECISION="1" D_MIN="-800" D_MAX="120" D_STEP="5" UNIT="dB"/>
        <DSP_PARAMETER ID="2" NAME="Mute" D_MIN="0" D_MAX="1" D_STEP="1"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_moduleID));
    return definition;
}

std::string gainControl(int parameter)
{
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"Gain\" DEVICE_PHYSICAL_ID=\"694488913125\" DEVICE_PERM_ID=\"3\" MID=\"12\" MT=\"3\" "
           "C=\"0\" A=\"0\" P=\""
           + std::to_string(parameter) + "\"/>";
}

// "Main Room": a toggle button on the mute, a vertical slider and an LED on the level, a label and
// a page button to the second page, written in an order apart from their display order.
const std::string C_mainRoom =
    "<WEB_PANEL DEF_ID=\"130015\" NAME=\"Main Room\">"
    "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"3\" DISPLAY_ORDER=\"2\" X=\"20\" Y=\"40\" WIDTH=\"60\" HEIGHT=\"40\" COMP_COLOR=\"black\" "
    "BORDER_COLOR=\"white\" TEXT_COLOR=\"white\" BUTTON_TYPE=\"4\" BUTTON_TEXT=\"Mute\" BUTTON_ON_TEXT=\"Muted\">"
    + gainControl(2)
    + "</COMPONENT>"
      "<COMPONENT DEF_ID=\"112001\" COMP_ID=\"4\" DISPLAY_ORDER=\"1\" X=\"100\" Y=\"10\" WIDTH=\"40\" HEIGHT=\"160\" DIAL_TYPE=\"2\">"
    + gainControl(1)
    + "</COMPONENT>"
      "<COMPONENT DEF_ID=\"112006\" COMP_ID=\"5\" DISPLAY_ORDER=\"3\" X=\"160\" Y=\"10\" WIDTH=\"30\" HEIGHT=\"30\" LED_COLOR=\"red\" "
      "THRESHOLD=\"-200\">"
    + gainControl(1)
    + "</COMPONENT>"
      "<COMPONENT DEF_ID=\"112100\" COMP_ID=\"6\" DISPLAY_ORDER=\"0\" X=\"20\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"20\" LABEL_TEXT=\"Hall\"/>"
      "<COMPONENT DEF_ID=\"112016\" COMP_ID=\"7\" DISPLAY_ORDER=\"4\" X=\"20\" Y=\"200\" WIDTH=\"80\" HEIGHT=\"30\" NAME=\"Lobby\" "
      "PAGE_NAME=\"Empty Lobby\"/>"
      "</WEB_PANEL>";

class WebExportTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        XregisterProxyObjects();
        auto* settings = XSystemSetting::XgetInstance();
        previousFolder = settings->m_settingsFolder;
        previousApplication = settings->m_applicationName;
        settings->m_settingsFolder = home.path();
        settings->m_applicationName = "Dravik Designer";
        server = make<XBaseContainer>(130014);
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override
    {
        server.reset();
        clearMap();
        auto* settings = XSystemSetting::XgetInstance();
        settings->m_settingsFolder = previousFolder;
        settings->m_applicationName = previousApplication;
    }

    XControlPanelWebContainer* addPage(const std::string& text)
    {
        auto* page = dynamic_cast<XControlPanelWebContainer*>(XBaseObject::XcreateObject(130015, dynamic_cast<XBaseObject*>(server.get()), nullptr));
        EXPECT_NE(page, nullptr);
        if (page == nullptr)
            return nullptr;
        const auto xml = parsed(text);
        EXPECT_TRUE(xml != nullptr && page->XloadXML(xml.get())) << text;
        server->XaddChild(page);
        return page;
    }

    XControlPanelWebContainer* addEmptyPage(const juce::String& name)
    {
        return addPage("<WEB_PANEL DEF_ID=\"130015\" NAME=\"" + XXMLUtility::XconvertTextForXML(name).toStdString() + "\"/>");
    }

    std::string web(const juce::String& relative) const { return readText(home.child("web").getChildFile(relative)); }

    void clearMap()
    {
        for (PageMap::Iterator i(pages); i.next();)
            delete i.getValue();
        pages.clear();
    }

    ScopedDefinition button { OrvaneDefintionLibraryType_Container, 112005, elementDefinition("BUTTON") };
    ScopedDefinition slider { OrvaneDefintionLibraryType_Container, 112001, elementDefinition("SLIDER") };
    ScopedDefinition led { OrvaneDefintionLibraryType_Container, 112006, elementDefinition("LED") };
    ScopedDefinition label { OrvaneDefintionLibraryType_Container, 112100, elementDefinition("LABEL") };
    ScopedDefinition pageButton { OrvaneDefintionLibraryType_Container, 112016, elementDefinition("PAGE_BUTTON") };
    ScopedDefinition module { OrvaneDefintionLibraryType_DSPModule, C_moduleID, gainModule() };
    std::unique_ptr<XBaseContainer> server;
    PageMap pages;
    juce::String previousFolder, previousApplication;
};

std::string golden(const char* name)
{
    return readText(C_golden.getChildFile(name));
}

TEST_F(WebExportTest, TwoPagesWriteTheGoldenPagesObjectListsAndServerLines)
{
    auto* main = addPage(C_mainRoom);
    auto* lobby = addEmptyPage("Empty Lobby");
    ASSERT_TRUE(main != nullptr && lobby != nullptr);

    int pageIndex = 0;
    ASSERT_TRUE(main->XgenerateContainerWebFiles(pages, pageIndex));
    EXPECT_EQ(pageIndex, 1);
    ASSERT_TRUE(lobby->XgenerateContainerWebFiles(pages, pageIndex));
    EXPECT_EQ(pageIndex, 2);

    EXPECT_EQ(web("Main_Room.html"), golden("WebExport_Main_Room.html"));
    EXPECT_EQ(web("javascript/XObjectList_0.js"), golden("WebExport_XObjectList_0.js"));
    EXPECT_EQ(web("Empty_Lobby.html"), golden("WebExport_Empty_Lobby.html"));
    EXPECT_EQ(web("javascript/XObjectList_1.js"), golden("WebExport_XObjectList_1.js"));
    // The two parameters of the first page, one set each.
    EXPECT_EQ(pages.size(), 2);

    const auto lines = writtenBy([&](juce::FileOutputStream* s) {
        return main->XgenerateContainerWebConfigFiles(s, pages) && lobby->XgenerateContainerWebConfigFiles(s, pages);
    });
    EXPECT_TRUE(lines.result);
    EXPECT_EQ(lines.text, golden("WebExport_webserver.conf"));
    EXPECT_EQ(pages.size(), 0);
}

TEST_F(WebExportTest, AFailingElementLeavesTheFilesAsWrittenAndThePageNumber)
{
    ScopedTestRows rows;
    auto* main = addPage(C_mainRoom);
    ASSERT_NE(main, nullptr);
    // A component without an object definition cannot write its geometry; it comes after the
    // slider and the button in display order.
    auto* broken = XBaseObject::XcreateObject(C_testComponentID, main, nullptr);
    ASSERT_NE(broken, nullptr);
    main->XaddChild(broken);
    main->XinsertChildDisplayOrder(broken, 3);

    int pageIndex = 4;
    EXPECT_FALSE(main->XgenerateContainerWebFiles(pages, pageIndex));
    EXPECT_EQ(pageIndex, 4);

    const std::string page = web("Main_Room.html");
    const std::string script = web("javascript/XObjectList_4.js");
    EXPECT_THAT(page, testing::HasSubstr("id=\"X_3_Obj\""));
    EXPECT_THAT(page, testing::Not(testing::HasSubstr("id=\"X_5_Obj\"")));
    EXPECT_THAT(page, testing::Not(testing::HasSubstr("</html>")));
    EXPECT_THAT(script, testing::HasSubstr("G_objectList[2] =\n{\nobjType:\"ToggleButton\""));
    EXPECT_THAT(script, testing::Not(testing::HasSubstr("XobjectListInit")));
    // The sets registered before the failure stay with the caller, who frees them once.
    EXPECT_EQ(pages.size(), 2);
}

// Both files are written through a buffer: a disk that takes only part of them (or nothing)
// shows only when the buffers go out. The page is not counted. Each export runs in a child
// process that may write only so many bytes to any file.
TEST_F(WebExportTest, APageTheDiskDoesNotTakeWholeIsNotCounted)
{
    auto* main = addPage(C_mainRoom);
    ASSERT_NE(main, nullptr);
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        EXPECT_EQ(answerInChild([&] {
                      if (! limitFileSize(limit))
                          return false;
                      int pageIndex = 4;
                      return ! main->XgenerateContainerWebFiles(pages, pageIndex) && pageIndex == 4;
                  }),
                  ChildOutcome::True);
    }
    // With room, the same page is written and counted.
    int pageIndex = 4;
    EXPECT_TRUE(main->XgenerateContainerWebFiles(pages, pageIndex));
    EXPECT_EQ(pageIndex, 5);
}

TEST_F(WebExportTest, PageNamesThatLeaveTheWebFolderAreRefused)
{
    // "/" would take the page file out of the web folder or below it, where its style and script
    // paths no longer reach; a browser reads "\" in a link as "/", so a page of that name could
    // not be reached by its link.
    for (const juce::String name : { "../Escape", "a/b", "Sub\\Page" })
    {
        server->XclearContainer();
        auto* page = addEmptyPage(name);
        ASSERT_NE(page, nullptr);
        int pageIndex = 0;
        bool result = true;
        const auto log = capturedLog([&] { result = page->XgenerateContainerWebFiles(pages, pageIndex); });
        EXPECT_FALSE(result) << name;
        EXPECT_EQ(pageIndex, 0) << name;
        EXPECT_TRUE(containsMessage(log, "XControlPanelWebContainer::XgenerateContainerWebFiles: Invalid web page name "
                                             + name.toStdString() + ". Web Panel NOT saved!"))
            << name;
        // Nothing was written anywhere, in the web folder or beside it.
        EXPECT_FALSE(home.child("web").exists()) << name;
        EXPECT_FALSE(home.child("Escape.html").exists()) << name;
    }
}

TEST_F(WebExportTest, DotsAndALeadingTildeArePlainCharactersOfAPageFileInTheWebFolder)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = { { "x..y", "x..y.html" }, { "..", "...html" }, { ".", "..html" }, { "~Lobby", "~Lobby.html" }, { "~", "~.html" } };
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();
    int pageIndex = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        server->XclearContainer();
        auto* page = addEmptyPage(c.name);
        ASSERT_NE(page, nullptr);
        const int before = pageIndex;
        EXPECT_TRUE(page->XgenerateContainerWebFiles(pages, pageIndex));
        EXPECT_EQ(pageIndex, before + 1);
        // Nothing beside the web folder: not in the settings folder, not where the program runs.
        const juce::File stray = workingFolder.getChildFile("./" + juce::String(c.file));
        EXPECT_FALSE(stray.exists()) << stray.getFullPathName();
        stray.deleteFile();
        EXPECT_EQ(home.file().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        const juce::File file = home.child("web").getChildFile("./" + juce::String(c.file));
        ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
        EXPECT_THAT(readText(file), testing::HasSubstr("<div class=\"XPageHeader\">\nPage - " + std::string(c.name) + "\n</div>\n"));
    }
}

// A control character leaves no folder and stands in a file name and in the page's path on the
// site master as any other: the page is written under it.
TEST_F(WebExportTest, ControlCharactersArePlainCharactersOfAPageFileInTheWebFolder)
{
    int pageIndex = 0;
    for (const juce::String name : { juce::String("Tab\tRoom"), juce::String("Two\nLines"), juce::String("\x01"), juce::String("Del\x7f") })
    {
        SCOPED_TRACE(name.toStdString());
        server->XclearContainer();
        auto* page = addEmptyPage("Placeholder");
        ASSERT_NE(page, nullptr);
        page->XsetName(name);
        const int before = pageIndex;
        bool result = false;
        const auto log = capturedLog([&] { result = page->XgenerateContainerWebFiles(pages, pageIndex); });
        EXPECT_TRUE(result);
        EXPECT_THAT(log, testing::IsEmpty());
        EXPECT_EQ(pageIndex, before + 1);
        const juce::File file = home.child("web").getChildFile(name + ".html");
        ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
        EXPECT_THAT(readText(file), testing::HasSubstr("<div class=\"XPageHeader\">\nPage - " + name.toStdString() + "\n</div>\n"));
    }
    EXPECT_EQ(home.file().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(WebExportTest, ASecondPageWithTheSameWebNameReplacesTheFirstsPageFile)
{
    auto* first = addPage(C_mainRoom);
    auto* second = addEmptyPage("Main_Room");
    ASSERT_TRUE(first != nullptr && second != nullptr);

    int pageIndex = 0;
    ASSERT_TRUE(first->XgenerateContainerWebFiles(pages, pageIndex));
    ASSERT_EQ(web("Main_Room.html"), golden("WebExport_Main_Room.html"));
    bool result = false;
    const ScopedLogLevel warnings(XLOG_WARNING);
    const auto log = capturedLog([&] { result = second->XgenerateContainerWebFiles(pages, pageIndex); });
    EXPECT_TRUE(result);
    EXPECT_EQ(pageIndex, 2);
    // Without a line: the page file is simply written again.
    EXPECT_THAT(log, testing::IsEmpty());

    // The page file is the second page's: its own name, its own object list, no element.
    const std::string page = web("Main_Room.html");
    EXPECT_THAT(page, testing::HasSubstr(" Web Control - Main_Room</title>\n"));
    EXPECT_THAT(page, testing::HasSubstr("<div class=\"XPageHeader\">\nPage - Main_Room\n</div>\n"));
    EXPECT_THAT(page, testing::HasSubstr("<script src=\"javascript/XObjectList_1.js\"> </script>\n"));
    EXPECT_THAT(page, testing::HasSubstr("<p>No control object defined!</p>"));
    EXPECT_THAT(page, testing::Not(testing::HasSubstr("Main Room")));
    EXPECT_THAT(page, testing::Not(testing::HasSubstr("id=\"X_3_Obj\"")));
    EXPECT_THAT(web("javascript/XObjectList_1.js"), testing::HasSubstr("var G_pageIndex = 1;\n"));
    // The first page's parameters are still the caller's to write and free.
    EXPECT_EQ(pages.size(), 2);
}

TEST_F(WebExportTest, ThePageNameIsEscapedInTitleAndHeader)
{
    auto* page = addEmptyPage("R&D <Lab> \"B\"");
    ASSERT_NE(page, nullptr);
    int pageIndex = 0;
    ASSERT_TRUE(page->XgenerateContainerWebFiles(pages, pageIndex));
    const std::string text = web("R&D_<Lab>_\"B\".html");
    EXPECT_THAT(text, testing::HasSubstr(" Web Control - R&amp;D &lt;Lab&gt; &quot;B&quot;</title>\n"));
    EXPECT_THAT(text, testing::HasSubstr("<div class=\"XPageHeader\">\nPage - R&amp;D &lt;Lab&gt; &quot;B&quot;\n</div>\n"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("<Lab>")));
}

TEST_F(WebExportTest, AFailedLineFreesItsOwnSetOnlyAndLeavesTheOthersToTheCaller)
{
    auto* main = addPage(C_mainRoom);
    ASSERT_NE(main, nullptr);
    int pageIndex = 0;
    ASSERT_TRUE(main->XgenerateContainerWebFiles(pages, pageIndex));
    ASSERT_EQ(pages.size(), 2);

    // No stream: the slider's line (first in display order) cannot be written.
    EXPECT_FALSE(main->XgenerateContainerWebConfigFiles(nullptr, pages));
    ASSERT_EQ(pages.size(), 1);
    // The set left is the button's, whole, and the next pass writes its line.
    for (PageMap::Iterator i(pages); i.next();)
    {
        ASSERT_NE(i.getValue(), nullptr);
        EXPECT_TRUE(i.getValue()->contains(0));
    }
    const auto lines = writtenBy([&](juce::FileOutputStream* s) { return main->XgenerateContainerWebConfigFiles(s, pages); });
    EXPECT_TRUE(lines.result);
    EXPECT_THAT(lines.text, testing::HasSubstr("PARAM=\"2\" PAGE=\"0\" ></DSP>\n"));
    EXPECT_THAT(lines.text, testing::Not(testing::HasSubstr("PARAM=\"1\"")));
    EXPECT_EQ(pages.size(), 0);
}
} // namespace
