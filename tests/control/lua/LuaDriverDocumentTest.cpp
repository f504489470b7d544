// The design side's Lua driver document: its driver file round trip through the temporary file
// in the settings folder with its pages, the loads it refuses, the setters that mark it
// modified, and the UI object names and driver ID it gathers from and gives to its pages.
#include "LuaDriverPageSupport.h"
#include "../../core/ChildProcess.h"

#include "lua/XLuaDriverContainer.h"
#include "model/XObjectFactory.h"
#include "panels/XControlPanelContainer.h"
#include "panels/XPanelObjects.h"
#include "parameter/XPropertyData.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <regex>

using namespace dravik::test;

namespace
{
class LuaDriverDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XregisterPanelObjects();
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    juce::String write(const std::string& text)
    {
        const juce::File file = files.child("driver.xml");
        writeText(file, text);
        return file.getFullPathName();
    }

    TempFolder settings;
    TempFolder files;
    juce::String previousFolder;
};

const std::string C_definition = R"(<DEFINITION ID="4500009" NAME="First" TYPE="2"/>)";

TEST_F(LuaDriverDocument, ADriverFileRoundTripsThroughTheTemporaryFile)
{
    XLuaDriverContainer document;
    document.XsetDriverID(4500003);
    document.XsetDriverName("Projector & <Screen>");
    document.XsetDriverDescription("Drives \"the\" projector");
    document.XsetDriverManufacturer("Maker");
    document.XsetDriverVersion("2.1.0");
    document.XsetScriptBody("function LuaDriverInitialization(pid) if pid < 2 and pid > 0 then x = '&' end end");
    document.XsetNumInput(2);
    document.XsetNumNetOutput(1);
    int position = 0;
    document.XnewDeviceIDParameterDescription(position)->XsetName("port");
    ASSERT_TRUE(document.XisModified());

    const juce::String target = files.child(XLuaDriverContainer::C_defaultFileName).getFullPathName();
    ASSERT_TRUE(document.XsaveDriverXML(target));
    EXPECT_FALSE(document.XisModified());
    EXPECT_FALSE(settings.child("temp_LuaDriver.xml").exists()); // moved over the target
    EXPECT_FALSE(document.XgetDriverSignature().isEmpty());
    EXPECT_FALSE(document.XgetDriverModifiedDate().isEmpty());

    XLuaDriverContainer loaded;
    ASSERT_TRUE(loaded.XloadDriverXML(target));
    EXPECT_FALSE(loaded.XisModified());
    EXPECT_EQ(loaded.XgetDriverID(), 4500003u);
    EXPECT_EQ(loaded.XgetDriverName(), "Projector & <Screen>");
    EXPECT_EQ(loaded.XgetDriverDescription(), "Drives \"the\" projector");
    EXPECT_EQ(loaded.XgetDriverManufacturer(), "Maker");
    EXPECT_EQ(loaded.XgetDriverVersion(), "2.1.0");
    EXPECT_EQ(loaded.XgetScriptBody(), document.XgetScriptBody());
    EXPECT_EQ(loaded.XgetNumInput(), 2);
    EXPECT_EQ(loaded.XgetNumNetOutput(), 1);
    EXPECT_EQ(loaded.XgetDriverSignature(), document.XgetDriverSignature());
    ASSERT_EQ(loaded.XgetNumberOfDeviceParameters(), 1);
    EXPECT_EQ(loaded.XgetDeviceIDParameterDescription(0)->XgetName(), "port");
}

TEST_F(LuaDriverDocument, ANewDriverGetsItsFirstPage)
{
    XLuaDriverContainer document;
    ASSERT_TRUE(document.XcreateDefaultChild());
    ASSERT_EQ(document.XgetNumberOfChild(), 1);
    auto* page = dynamic_cast<XControlPanelLuaContainer*>(document.XgetAllChildrenArray()[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->XgetComponentName(), "Page 1");
    EXPECT_TRUE(document.XisModified());
}

TEST_F(LuaDriverDocument, PagesKeepTheirBytesThroughSaveAndLoadAndTheirElementsAddressTheDriver)
{
    ScopedLuaPageRows pageRows;
    const juce::String image = juce::MemoryBlock("\0\xff\n", 3).toBase64Encoding();
    const juce::String pages = "<LUA_INTERFACE_DEF DEF_ID=\"130026\" NAME=\"Pages &amp; more\">"
                               "<LUA_PANEL DEF_ID=\"130027\" COMP_ID=\"1\" NAME=\"Page 1\" PASSWORD=\"a&quot;&lt;b\" "
                               "TIMEOUT_LOGOUT=\"TRUE\" BG_COLOR=\"x&amp;y\" BG_IMAGE=\"i.png\" BG_IMAGE_DATA=\"" + image + "\" SYS=\"TRUE\">"
                               + uiObjectElement(1, "Volume") + uiObjectElement(2, "Mute") + "</LUA_PANEL>"
                               "<LUA_PANEL DEF_ID=\"130027\" COMP_ID=\"2\" NAME=\"Page 2\">"
                               + uiObjectElement(1, "Mute") + uiObjectElement(2, "Bass") + "</LUA_PANEL></LUA_INTERFACE_DEF>";
    XLuaDriverContainer document;
    ASSERT_TRUE(document.XloadDriverXML(write("<ORVANE><LIBRARY><DRIVER_DEF>" + C_definition + "</DRIVER_DEF>"
                                              + pages.toStdString() + "</LIBRARY></ORVANE>")));
    ASSERT_EQ(document.XgetNumberOfChild(), 2);

    document.XupdateAllUIObjectsNameList();
    EXPECT_EQ(document.XgetUIObjectNames(), "Bass\nMute\nVolume\n");
    XPropertyDataList properties;
    ASSERT_TRUE(document.XloadPropertyAttributes(properties, true, true));
    EXPECT_EQ(properties.XgetData(static_cast<OrvanePropertyID>(203)).toString(), "Bass\nMute\nVolume\n");
    EXPECT_FALSE(properties.XhasData(static_cast<OrvanePropertyID>(1)));

    // A save gives every element of every page the driver ID.
    const juce::String first = files.child("first.xml").getFullPathName();
    ASSERT_TRUE(document.XsaveDriverXML(first));
    for (auto* child : document.XgetAllChildrenArray())
        for (auto* element : dynamic_cast<XControlPanelLuaContainer*>(child)->XgetAllChildrenArray())
            EXPECT_EQ(dynamic_cast<XTestLuaUIObject*>(element)->driverID, 4500009u);

    XLuaDriverContainer loaded;
    ASSERT_TRUE(loaded.XloadDriverXML(first));
    const juce::String second = files.child("second.xml").getFullPathName();
    ASSERT_TRUE(loaded.XsaveDriverXML(second));
    // Only the modification date may differ: the second save may fall in the next second.
    const auto withoutDate = [](const juce::String& path) {
        const std::string text = readText(juce::File(path));
        return std::regex_replace(text, std::regex(" M_DATE=\"[^\"]*\""), "");
    };
    const std::string text = withoutDate(first);
    EXPECT_EQ(withoutDate(second), text);
    EXPECT_THAT(text, testing::HasSubstr(" PASSWORD=\"a&quot;&lt;b\" TIMEOUT_LOGOUT=\"TRUE\" BG_COLOR=\"x&amp;y\""));
    EXPECT_THAT(text, testing::HasSubstr((" BG_IMAGE_DATA=\"" + image + "\"").toStdString()));
    EXPECT_THAT(text, testing::HasSubstr("\n</LUA_PANEL>\n</LUA_INTERFACE_DEF>\n"));
}

TEST_F(LuaDriverDocument, FilesThatBreakJucesParserAreRefusedBeforeItSeesThem)
{
    // Each load runs in a child process: read by JUCE's parser alone, the first file never
    // returned (its entity expansion loops), the second was read past its end, and the third,
    // not UTF-8, was loaded into text that saved to a file that no longer loads.
    const std::string body = "<LIBRARY><DRIVER_DEF>" + C_definition + "</DRIVER_DEF><LUA_INTERFACE_DEF/></LIBRARY>";
    const std::string files[] = {
        "<!DOCTYPE O [<!ENTITY e \"aa;&\">]><ORVANE><LIBRARY><DRIVER_DEF><DEFINITION ID=\"4500009\" NAME=\"&e;\"/>"
        "</DRIVER_DEF><LUA_INTERFACE_DEF/></LIBRARY></ORVANE>",
        "<ORVANE><LIBRARY><DRIVER_DEF><DEFINITION ID=\"4500009\" NAME=\"&#x",
        "<ORVANE><LIBRARY><DRIVER_DEF><DEFINITION ID=\"4500009\" NAME=\"Caf\xE9\"/></DRIVER_DEF><LUA_INTERFACE_DEF/></LIBRARY></ORVANE>",
    };
    for (const auto& text : files)
    {
        SCOPED_TRACE(text);
        const juce::String path = write(text);
        EXPECT_EQ(answerInChild([&] {
                      XLuaDriverContainer document;
                      return document.XloadDriverXML(path);
                  }),
                  ChildOutcome::False);
    }
    // The same document in UTF-8 loads.
    XLuaDriverContainer document;
    EXPECT_TRUE(document.XloadDriverXML(write("<ORVANE>" + body + "</ORVANE>")));
}

// A few bytes of card names in a row build choices of every slot at every rate: a driver file
// whose rows would build more than the driver library holds of its rows is refused unread,
// one of a few cards loads as it did.
TEST_F(LuaDriverDocument, AFileWhoseRowsCardListsWouldTakeTooMuchIsRefusedUnread)
{
    const auto file = [&](const std::string& slotTypes) {
        return write("<ORVANE><LIBRARY><DRIVER_DEF><DEFINITION ID=\"4500009\" NAME=\"First\" TYPE=\"2\" SLOT_TYPE=\"" + slotTypes
                     + "\"/></DRIVER_DEF><LUA_INTERFACE_DEF DEF_ID=\"130026\"/></LIBRARY></ORVANE>");
    };
    std::string many;
    for (int i = 0; i < 100 * 1000; ++i)
        many += "a ";
    const juce::String tooMuch = file(many);
    XLuaDriverContainer refused;
    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = refused.XloadDriverXML(tooMuch); });
    EXPECT_FALSE(loaded);
    const std::vector<LoggedLine> expected { errorLine("XLuaDriverContainer::XloadDriverXML: Driver file not loaded, its rows would take more than 128 MiB : "
                                                       + juce::File(tooMuch).getFileName().toStdString()) };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(refused.XgetDriverID(), 0u);

    XLuaDriverContainer document;
    ASSERT_TRUE(document.XloadDriverXML(file("CARD_A CARD_B")));
    EXPECT_EQ(document.XgetDriverID(), 4500009u);
    EXPECT_EQ(document.XgetDefinition().XgetAllAvailableIOCardTypeName(), "CARD_A CARD_B");
}

// Read as JUCE's parser reads it: past a document type declaration without an ampersand, and
// large (here more than 16 MiB; above 64 MiB a driver document is not read, as a peer's).
TEST_F(LuaDriverDocument, ALargeFileWithADocumentTypeIsRead)
{
    std::string text = "<!DOCTYPE ORVANE [<!ELEMENT ORVANE ANY>]><ORVANE>";
    const std::string comment = "<!--" + std::string(1024 * 1024, ' ') + "-->";
    for (int i = 0; i < 17; ++i)
        text += comment;
    text += "<LIBRARY><DRIVER_DEF>" + C_definition + "</DRIVER_DEF><LUA_INTERFACE_DEF/></LIBRARY></ORVANE>";
    const juce::String path = write(text);
    ASSERT_GT(juce::File(path).getSize(), 16 * 1024 * 1024);
    XLuaDriverContainer document;
    EXPECT_TRUE(document.XloadDriverXML(path));
    EXPECT_EQ(document.XgetDriverID(), 4500009u);
}

// A disk that takes no byte of the new file, or only its first 100 bytes: the save fails and
// the driver file keeps its bytes. Each save runs in a child process, whose files the limit
// holds.
TEST_F(LuaDriverDocument, ASaveTheDiskDoesNotTakeWholeLeavesTheDriverFileAsItWas)
{
    const juce::String path = write("the saved driver");
    XLuaDriverContainer document;
    document.XsetDriverID(4500003);
    document.XsetDriverName("Projector");
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit);
        EXPECT_EQ(answerInChild([&] {
                      if (! limitFileSize(limit))
                          return false;
                      return ! document.XsaveDriverXML(path) && readText(juce::File(path)) == "the saved driver";
                  }),
                  ChildOutcome::True);
    }
    // With room the same save goes through.
    ASSERT_TRUE(document.XsaveDriverXML(path));
    EXPECT_NE(readText(juce::File(path)).find("NAME=\"Projector\""), std::string::npos);
}

TEST_F(LuaDriverDocument, EditorsAreMadeForTheDriverAndEachPageAsFarAsTheFactoryBuildsThem)
{
    // Of the driver's two editors only 220020 is built here, and the page editor.
    const std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestComponent>(220020, 220020),
                                                XObjectFactory::XclassRow<XTestComponent>(220008, 220008) };
    ASSERT_TRUE(XObjectFactory::XaddRows(rows));
    XLuaDriverContainer document;
    ASSERT_TRUE(document.XcreateDefaultChild());
    ASSERT_TRUE(document.XcreateDefaultChild());
    juce::Array<XBaseObject*> editors;
    auto type = OrvaneEditingPanelType_None;
    EXPECT_TRUE(document.XcreateObjectEditor(nullptr, type, editors));
    EXPECT_EQ(static_cast<int>(type), 1);
    std::vector<OrvaneObjectID> ids;
    for (auto* editor : editors)
        ids.push_back(editor->XgetObjectID());
    EXPECT_EQ(ids, (std::vector<OrvaneObjectID> { 220020, 220008, 220008 }));
    for (auto* editor : editors)
        delete editor;

    EXPECT_TRUE(document.XcreateObjectEditorForChild(nullptr, document.XgetAllChildrenArray()[1]));
    XLuaDriverContainer other;
    ASSERT_TRUE(other.XcreateDefaultChild());
    EXPECT_FALSE(document.XcreateObjectEditorForChild(nullptr, other.XgetAllChildrenArray()[0]));
    XObjectFactory::XremoveRows(rows);
}

TEST_F(LuaDriverDocument, SettingAValueItHoldsAlreadyLeavesItUnmodified)
{
    XLuaDriverContainer document;
    document.XsetDriverName("Same");
    document.XpropagateChildModifiedState(false);
    document.XsetDriverName("Same");
    document.XsetNumInput(document.XgetNumInput());
    EXPECT_FALSE(document.XisModified());
    document.XsetNumInput(3);
    EXPECT_TRUE(document.XisModified());
}

struct BadFile
{
    const char* name;
    std::string text;
    bool missing;
    std::vector<std::string> lines;
};

class LuaDriverDocumentLoad : public LuaDriverDocument, public testing::WithParamInterface<BadFile>
{
};

TEST_P(LuaDriverDocumentLoad, IsRefusedWithItsLine)
{
    const juce::String path = GetParam().missing ? files.child("absent.xml").getFullPathName() : write(GetParam().text);
    XLuaDriverContainer document;
    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = document.XloadDriverXML(path); });
    EXPECT_FALSE(loaded);
    std::vector<std::string> messages;
    for (const auto& line : lines)
        if (line.message.rfind("XLuaDriverContainer", 0) == 0)
            messages.push_back(line.message);
    std::vector<std::string> expected = GetParam().lines;
    for (auto& line : expected)
        if (line.back() == ':')
            line += path.toStdString();
    EXPECT_EQ(messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LuaDriverDocumentLoad,
    testing::Values(BadFile { "missing", "", true, { "XLuaDriverContainer::XloadDriverXML: Driver file does not exists :" } },
                    BadFile { "not_orvane", "<OTHER><LIBRARY/></OTHER>", false, {} },
                    BadFile { "no_interface", "<ORVANE><LIBRARY><DRIVER_DEF>" + C_definition + "</DRIVER_DEF></LIBRARY></ORVANE>",
                              false, { "XLuaDriverContainer::XloadXML: Interface tag not found!" } },
                    BadFile { "no_driver", "<ORVANE><LIBRARY><LUA_INTERFACE_DEF/></LIBRARY></ORVANE>", false,
                              { "XLuaDriverContainer::XloadXML: Driver tag not found!" } }),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });
} // namespace
