// The panel kinds beside the document's own rules: background colours that must load back from
// every file written, picture files at and beyond the size limit, one image list shared by two
// panels, the panel files of each kind with their temp files and type checks, the sizes of the
// screen panels, the Lua page's property entries, and the mini panel's configuration image.
#include "../model/ModelTestSupport.h"
#include "../../core/ChildProcess.h"

#include "elements/XControlMiniControlComponent.h"
#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingPageButtonComponent.h"
#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "image/XPellanorPanelConfig.h"
#include "panels/XControlPanelContainer.h"
#include "parameter/XPropertyData.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

#include <limits>
#include <vector>

using namespace dravik::test;

namespace
{
const juce::File C_sourceTree(DRAVIK_TEST_SOURCE_TREE);

class PanelKindsTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = home.path();
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    template <class Panel = XControlPanelContainer>
    std::unique_ptr<Panel> loaded(OrvaneObjectID id, const std::string& text)
    {
        auto panel = make<Panel>(id);
        EXPECT_NE(panel, nullptr) << id;
        auto xml = parsed(text);
        EXPECT_NE(xml, nullptr) << text;
        EXPECT_TRUE(panel != nullptr && xml != nullptr && panel->XloadXML(xml.get())) << text;
        return panel;
    }

    static std::string written(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* s) { return object.XupdateXML(s, false, false, false); }).text;
    }

    juce::String previousFolder;
};

std::vector<int> listed(XBaseObject& panel)
{
    XPropertyDataList list;
    EXPECT_TRUE(panel.XloadPropertyAttributes(list, true, true));
    std::vector<int> ids;
    for (int id : { 0, 1, 3, 7, 22, 70, 152, 153, 154, 155, 201, 209 })
        if (list.XhasData(static_cast<OrvanePropertyID>(id)))
            ids.push_back(id);
    return ids;
}

// ---- background colour and picture ------------------------------------------------------------

TEST_F(PanelKindsTest, EveryPanelFileWithAnOddColourNameLoadsBack)
{
    const juce::String colour("a&b<c\"d");
    const struct
    {
        OrvaneObjectID id;
        const char* file;
    } cases[] = { { 130007, "Pc.xml" }, { 130013, "Touch.xml" }, { 130008, "Mini.xml" }, { 130020, "Platform.xml" }, { 130023, "Wall.xml" } };

    for (const auto& c : cases)
    {
        auto panel = make<XControlPanelContainer>(c.id);
        ASSERT_NE(panel, nullptr);
        panel->XsetBackgroundColorName(colour);
        const juce::File file(home.child(c.file));
        ASSERT_TRUE(panel->XsavePanelXML(file)) << c.id;

        auto back = make<XControlPanelContainer>(c.id);
        ASSERT_TRUE(back->XloadPanelXML(file)) << c.id << ": " << readText(file);
        EXPECT_EQ(back->XgetBackgroundColorName(), colour) << c.id;
    }

    // The Lua page has no file of its own; it stands inside its driver's and must parse there.
    auto page = make<XControlPanelLuaContainer>(130027);
    juce::var value(colour);
    ASSERT_TRUE(page->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(154), value));
    auto xml = parsed(written(*page));
    ASSERT_NE(xml, nullptr) << written(*page);
    EXPECT_EQ(xml->getStringAttribute("BG_COLOR"), colour);
}

TEST_F(PanelKindsTest, BackgroundFilesUpToTwoMebibytes)
{
    const juce::int64 limit = 2097152;
    const struct
    {
        juce::int64 size;
        bool loads;
    } cases[] = { { limit, true }, { limit + 1, false }, { 0, true } };

    for (const auto& c : cases)
    {
        auto panel = loaded(130020, "<DRAVIK_PANEL BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"3.abcd\"/>");
        const juce::File file(home.child("picture.bin"));
        {
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            if (c.size > 0)
                ASSERT_TRUE(out.writeRepeatedByte(0x5A, static_cast<size_t>(c.size)));
        }

        juce::String message;
        EXPECT_EQ(panel->XloadBackgroundImageDataFromFile(file.getFullPathName(), message), c.loads) << c.size;
        if (c.loads)
        {
            EXPECT_EQ(static_cast<juce::int64>(panel->XgetBackgroundImageDataPtr()->getSize()), c.size);
            EXPECT_EQ(panel->XhasBackgroundImageData(), c.size > 0);
        }
        else
        {
            EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(81)) + juce::String(c.size));
            EXPECT_EQ(panel->XgetBackgroundImageDataPtr()->getSize(), 3u) << "the picture the panel had stays";
        }
    }

    auto panel = make<XDravikControlPanelContainer>(130020);
    juce::String message;
    EXPECT_FALSE(panel->XloadBackgroundImageDataFromFile(home.child("none.png").getFullPathName(), message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(80)) + home.child("none.png").getFullPathName());
}

// A relative path is taken from the working folder, one beginning with "~" too.
TEST_F(PanelKindsTest, ABackgroundFileOfARelativePathIsTakenFromTheWorkingFolder)
{
    const juce::File before = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(home.child("work").createDirectory());
    ASSERT_TRUE(home.child("work").setAsCurrentWorkingDirectory());
    struct Back
    {
        juce::File folder;
        ~Back() { folder.setAsCurrentWorkingDirectory(); }
    } back{ before };

    for (const char* path : { "picture.bin", "~/picture.bin", "sub/picture.bin" })
    {
        SCOPED_TRACE(path);
        const juce::File file(home.child("work").getFullPathName() + "/" + path);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText("xyz"));
        auto panel = make<XDravikControlPanelContainer>(130020);
        juce::String message;
        EXPECT_TRUE(panel->XloadBackgroundImageDataFromFile(path, message)) << message;
        EXPECT_EQ(panel->XgetBackgroundImageDataPtr()->getSize(), 3u);
        ASSERT_TRUE(file.deleteFile());
    }
}

// A background file that opens but gives fewer bytes than its size says is no picture: the load
// fails with literal 82 and keeps the picture before, where taking the bytes read would store a
// picture cut short.
TEST_F(PanelKindsTest, ABackgroundFileThatReadsShortFailsAndLeavesThePicture)
{
    const juce::File shortFile = fileReadingShorterThanItsSize(2097152);
    if (shortFile == juce::File())
        GTEST_SKIP() << "no file here reads shorter than its size";

    const juce::File whole(home.child("whole.png"));
    ASSERT_TRUE(whole.replaceWithData("png", 3));
    auto panel = make<XDravikControlPanelContainer>(130020);
    juce::String message;
    ASSERT_TRUE(panel->XloadBackgroundImageDataFromFile(whole.getFullPathName(), message)) << message;

    EXPECT_FALSE(panel->XloadBackgroundImageDataFromFile(shortFile.getFullPathName(), message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(82)) + shortFile.getFullPathName());
    EXPECT_EQ(*panel->XgetBackgroundImageDataPtr(), juce::MemoryBlock("png", 3)) << "the picture before stays";
}

TEST_F(PanelKindsTest, OneImageListNumbersBothBackgroundsAroundTheFirstPanelsElementImages)
{
    const juce::MemoryBlock picture("xyz", 3);
    const std::string data = picture.toBase64Encoding().toStdString();
    const std::string background = " BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"" + data + "\"";
    const std::string elements = "<COMPONENT DEF_ID=\"112101\" COMP_ID=\"1\" IMAGE=\"i.png\" IMAGE_DATA=\"" + data
                                 + "\"></COMPONENT><COMPONENT DEF_ID=\"112102\" COMP_ID=\"2\"></COMPONENT>"
                                   "<COMPONENT DEF_ID=\"112016\" COMP_ID=\"3\" IMAGE=\"p.png\" IMAGE_DATA=\""
                                 + data + "\"></COMPONENT>";
    auto first = loaded(130007, "<PC_PANEL" + background + ">" + elements + "</PC_PANEL>");
    auto second = loaded(130007, "<PC_PANEL" + background + "/>");

    juce::ReferenceCountedObjectPtr<XPellanorPanelImageConfig> list(new XPellanorPanelImageConfig());
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(first->XgenerateImageList(list.get(), status, message));
    ASSERT_TRUE(second->XgenerateImageList(list.get(), status, message));

    auto* image = dynamic_cast<XDrawingImageComponent*>(first->XgetChildComponent(1));
    auto* pageButton = dynamic_cast<XDrawingPageButtonComponent*>(first->XgetChildComponent(3));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(pageButton, nullptr);
    EXPECT_EQ(first->XgetBackgroundImageName(), "PanelImage_1");
    EXPECT_EQ(image->XgetImageName(), "PanelImage_2");
    EXPECT_EQ(pageButton->XgetImageName(), "PanelImage_3");
    EXPECT_EQ(second->XgetBackgroundImageName(), "PanelImage_4");
    EXPECT_EQ(list->XgetNumberOfImages(), 4);

    // A stale background stays out under its own name; the element images still join.
    auto stale = loaded(130007, "<PC_PANEL" + background + ">" + elements + "</PC_PANEL>");
    stale->XsetBackgroundImageName("new.png");
    ASSERT_TRUE(stale->XgenerateImageList(list.get(), status, message));
    EXPECT_EQ(stale->XgetBackgroundImageName(), "new.png");
    EXPECT_EQ(dynamic_cast<XDrawingImageComponent*>(stale->XgetChildComponent(1))->XgetImageName(), "PanelImage_5");
    EXPECT_EQ(list->XgetNumberOfImages(), 6);
    EXPECT_EQ(status, OrvaneResultStatus_None);

    // The generated name is what the panel writes from now on.
    const auto text = written(*first);
    EXPECT_NE(text.find(" BG_IMAGE=\"PanelImage_1\""), std::string::npos) << text;
    EXPECT_NE(text.find(" SYS=\"TRUE\""), std::string::npos) << text;
}

TEST_F(PanelKindsTest, PicturesWhoseCountTheirTextCannotHoldAreDropped)
{
    // JUCE's reader trusted the count before the full stop: "-1." threw std::bad_alloc out of
    // the load, a large count took that much memory for a text of a few bytes. Every picture a
    // panel document carries goes through one bounded reader: no more bytes than its text has
    // characters. Any other count is read as JUCE reads it, and a picture is read whatever its
    // size: a document of more than 2 MiB of picture is already in memory when it is read.
    const juce::MemoryBlock large(XUtility::C_maxPictureSize + 1, true);
    const std::string largeText = large.toBase64Encoding().toStdString();
    const std::string crafted[] = { "-1.", "-1.AAAA", "100000.AB", "3000000.", "3." };
    // Counts the characters do not fill, or which JUCE reads from more than digits.
    const std::string asJuceReads[] = { "4.AAAAA", "1.", " 2.abc", "5.abc" };
    const struct
    {
        OrvaneObjectID id;
        const char* element;
        const char* before; // the document up to the data
        const char* after;
    } carriers[] = {
        { 130020, "panel background", "<DRAVIK_PANEL BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"", "\"/>" },
        { 130027, "Lua page background", "<LUA_PANEL BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"", "\"/>" },
        { 130007, "image element", "<PC_PANEL><COMPONENT DEF_ID=\"112101\" COMP_ID=\"1\" IMAGE=\"i.png\" IMAGE_DATA=\"", "\"/></PC_PANEL>" },
        { 130007, "page button", "<PC_PANEL><COMPONENT DEF_ID=\"112016\" COMP_ID=\"1\" IMAGE=\"i.png\" IMAGE_DATA=\"", "\"/></PC_PANEL>" },
        { 130020, "button", "<DRAVIK_PANEL><COMPONENT DEF_ID=\"112005\" COMP_ID=\"1\" BUTTON_TYPE=\"8\" BUTTON_IMG_DATA=\"", "\"/></DRAVIK_PANEL>" },
        { 130020, "button's on picture", "<DRAVIK_PANEL><COMPONENT DEF_ID=\"112005\" COMP_ID=\"1\" BUTTON_TYPE=\"8\" BUTTON_ON_IMG_DATA=\"",
          "\"/></DRAVIK_PANEL>" },
        { 130023, "wall controller item", "<TEVRIN_PANEL><COMPONENT DEF_ID=\"113003\" COMP_ID=\"1\" IMAGE=\"i.png\" IMAGE_DATA=\"",
          "\"/></TEVRIN_PANEL>" },
    };
    for (const auto& carrier : carriers)
    {
        for (const auto& data : crafted)
        {
            SCOPED_TRACE(std::string(carrier.element) + ": " + data.substr(0, 12));
            auto panel = loaded<XUndoableContainer>(carrier.id, carrier.before + data + carrier.after);
            ASSERT_NE(panel, nullptr);
            if (std::string(carrier.before).find("COMPONENT") != std::string::npos)
                EXPECT_EQ(panel->XgetNumberOfChild(), 1);
            const std::string text = written(*panel);
            EXPECT_EQ(text.find("DATA=\""), std::string::npos) << text.substr(0, 400);
        }

        for (const auto& data : asJuceReads)
        {
            SCOPED_TRACE(std::string(carrier.element) + ": " + data);
            juce::MemoryBlock picture;
            ASSERT_TRUE(picture.fromBase64Encoding(data));
            auto panel = loaded<XUndoableContainer>(carrier.id, carrier.before + data + carrier.after);
            ASSERT_NE(panel, nullptr);
            const std::string text = written(*panel);
            EXPECT_NE(text.find("DATA=\"" + picture.toBase64Encoding().toStdString() + "\""), std::string::npos) << text.substr(0, 400);
        }

        SCOPED_TRACE(std::string(carrier.element) + ": a picture of 2 MiB and one byte");
        auto panel = loaded<XUndoableContainer>(carrier.id, carrier.before + largeText + carrier.after);
        ASSERT_NE(panel, nullptr);
        EXPECT_NE(written(*panel).find("DATA=\"" + largeText + "\""), std::string::npos);
    }
}

TEST_F(PanelKindsTest, AnObjectOfAnotherClassIsNoPanelElement)
{
    // A device, a schedule or a system component under a "COMPONENT" element was built and
    // added, and written under an element of its own, which the panel did not read back: the
    // saved panel lost it. Such an element is left out, with its line, and the rest of the
    // panel is read.
    const struct
    {
        OrvaneObjectID panel;
        const char* element;
    } panels[] = { { 130007, "PC_PANEL" }, { 130020, "DRAVIK_PANEL" }, { 130027, "LUA_PANEL" } };
    for (const auto& p : panels)
        for (const OrvaneObjectID stranger : { 701012, 78103, 75000 })
        {
            SCOPED_TRACE(std::string(p.element) + " " + std::to_string(stranger));
            auto panel = make<XUndoableContainer>(p.panel);
            ASSERT_NE(panel, nullptr);
            const auto xml = parsed(std::string("<") + p.element + "><COMPONENT DEF_ID=\"112100\" COMP_ID=\"1\"/><COMPONENT DEF_ID=\""
                                    + std::to_string(stranger) + "\" COMP_ID=\"2\"/><COMPONENT DEF_ID=\"112100\" COMP_ID=\"3\"/></"
                                    + p.element + ">");
            bool loadedPanel = false;
            const auto lines = capturedLog([&] { loadedPanel = panel->XloadXML(xml.get()); });
            EXPECT_TRUE(loadedPanel);
            EXPECT_TRUE(containsMessage(lines, "XBaseContainer->XloadContainerXML: COMPONENT of object ID " + std::to_string(stranger)
                                                   + " does not belong here, left out"));
            EXPECT_EQ(panel->XgetNumberOfChild(), 2);
            EXPECT_EQ(panel->XgetChildComponent(2), nullptr);
            EXPECT_NE(panel->XgetChildComponent(3), nullptr);
        }
}

// ---- panel files ------------------------------------------------------------------------------

TEST_F(PanelKindsTest, EachKindSavesThroughItsOwnTempFileAndElement)
{
    const struct
    {
        OrvaneObjectID id;
        const char* className;
        const char* element;
        const char* temp;
        int type;
    } cases[] = {
        { 130007, "XControlPanelPCContainer", "PC_PANEL", "temp_Panel.xml", 3 },
        { 130013, "XControlPanelTouchContainer", "TOUCH_PANEL", "temp_Panel.xml", 3 },
        { 130020, "XDravikControlPanelContainer", "DRAVIK_PANEL", "temp_Panel.xml", 3 },
        { 130008, "XControlPanelMiniContainer", "MINI_PANEL", "temp_MiniPanel.xml", 6 },
        { 130023, "TevrinPanelContainer", "TEVRIN_PANEL", "temp_TevrinPanel.xml", 3 },
    };

    for (const auto& c : cases)
    {
        auto panel = make<XControlPanelContainer>(c.id);
        const juce::File target(home.child("Target.xml"));
        ASSERT_TRUE(target.replaceWithText("old"));

        // A folder in the way of the kind's temp file: the save stops and the target stays.
        const juce::File blocker(home.child(c.temp));
        ASSERT_TRUE(blocker.getChildFile("inside").create().wasOk());
        const auto lines = capturedLog([&] { EXPECT_FALSE(panel->XsavePanelXML(target)) << c.element; });
        EXPECT_TRUE(containsMessage(lines, std::string(c.className) + "::XsavePanelXML: Error creating temp file")) << c.element;
        EXPECT_EQ(readText(target), "old");
        ASSERT_TRUE(blocker.deleteRecursively());

        ASSERT_TRUE(panel->XsavePanelXML(target.getFullPathName())) << c.element;
        EXPECT_FALSE(blocker.exists());
        const auto root = juce::parseXML(target);
        ASSERT_NE(root, nullptr);
        EXPECT_NE(root->getChildByName(c.element), nullptr) << readText(target);
        juce::String application, version, path = target.getFullPathName();
        OrvaneOemID oem {};
        EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(path, application, version, oem), c.type) << c.element;
    }
}

TEST_F(PanelKindsTest, LoadingRefusesForeignTypesAndFilesOfOtherKinds)
{
    auto mini = loaded(130008, "<MINI_PANEL><COMPONENT DEF_ID=\"113001\" COMP_ID=\"1\"></COMPONENT></MINI_PANEL>");
    const juce::File miniFile(home.child("MiniPanel.xml"));
    ASSERT_TRUE(mini->XsavePanelXML(miniFile));

    // Type 6 is no PC panel file: the path form refuses it before reading.
    auto pc = make<XControlPanelPCContainer>(130007);
    EXPECT_FALSE(pc->XloadPanelXML(miniFile.getFullPathName()));
    EXPECT_EQ(pc->XgetNumberOfChild(), 0);

    auto again = make<XControlPanelMiniContainer>(130008);
    EXPECT_TRUE(again->XloadPanelXML(miniFile));
    EXPECT_EQ(again->XgetNumberOfChild(), 1);

    // A touch panel's file holds no PC panel; neither does a file that is not XML at all.
    auto touch = make<XControlPanelTouchContainer>(130013);
    const juce::File touchFile(home.child("Touch.xml"));
    ASSERT_TRUE(touch->XsavePanelXML(touchFile));
    const juce::File junk(home.child("junk.xml"));
    ASSERT_TRUE(junk.replaceWithText("<<< no xml"));
    for (const auto& file : { touchFile, junk })
    {
        const auto lines = capturedLog([&] { EXPECT_FALSE(pc->XloadPanelXML(file)); });
        EXPECT_TRUE(containsMessage(lines, "XControlPanelPCContainer::XloadPanelXML: Panel Node not found, Invalid XML file!"))
            << file.getFileName();
    }
    EXPECT_FALSE(pc->XloadPanelXML(junk.getFullPathName()));

    const auto lines = capturedLog([&] { EXPECT_FALSE(pc->XloadPanelXML(home.child("gone.xml"))); });
    EXPECT_TRUE(containsMessage(lines, "XControlPanelPCContainer::XloadpanelXML: Panel file does not exists!"));
    EXPECT_FALSE(pc->XloadPanelXML(home.child("gone.xml").getFullPathName()));
}

TEST_F(PanelKindsTest, APanelFileIsReadByTheCheckedParse)
{
    // Each load by file runs in a child process: read by JUCE's parser alone, the first file
    // never returned (its entity expansion loops), the second was read past its end, and the
    // third, not UTF-8, loaded into a name that saved to a file that did not load again.
    const std::string header = "<ORVANE><ORVANE_HEADER XML_TYPE=\"3\"/>";
    const std::string files[] = {
        "<!DOCTYPE O [<!ENTITY e \"aa;&\">]>" + header + "<PC_PANEL NAME=\"&e;\"/></ORVANE>",
        header + "<PC_PANEL NAME=\"&#x",
        header + "<PC_PANEL NAME=\"Caf\xE9\"/></ORVANE>",
    };
    const juce::File file(home.child("Damaged.xml"));
    for (const auto& text : files)
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(writeText(file, text));
        EXPECT_EQ(answerInChild([&] { return make<XControlPanelPCContainer>(130007)->XloadPanelXML(file); }), ChildOutcome::False);
    }

    // In UTF-8 the same name loads, saves, and loads back as it was.
    ASSERT_TRUE(writeText(file, header + "<PC_PANEL NAME=\"Caf\xC3\xA9\"/></ORVANE>"));
    auto panel = make<XControlPanelPCContainer>(130007);
    ASSERT_TRUE(panel->XloadPanelXML(file));
    EXPECT_EQ(panel->XgetComponentName(), juce::String::fromUTF8("Caf\xC3\xA9"));
    const juce::File saved(home.child("Saved.xml"));
    ASSERT_TRUE(panel->XsavePanelXML(saved));
    auto back = make<XControlPanelPCContainer>(130007);
    ASSERT_TRUE(back->XloadPanelXML(saved));
    EXPECT_EQ(written(*back), written(*panel));
}

// No size limit and no refusal of a document type declaration that gives the parser nothing to
// expand without end: a panel file larger than 64 MiB (blank runs between elements, each below
// the length up to which libxml2 takes a run of text) loads.
TEST_F(PanelKindsTest, APanelFileOfAnySizeWithAPlainDocumentTypeLoads)
{
    const juce::File file(home.child("Large.xml"));
    {
        std::string text = "<!DOCTYPE ORVANE>\n<ORVANE><ORVANE_HEADER XML_TYPE=\"3\"/><PC_PANEL NAME=\"Large\">";
        for (int run = 0; run < 7; ++run)
            text += std::string(9800000, ' ') + "<COMPONENT DEF_ID=\"112101\" COMP_ID=\"" + std::to_string(run + 1) + "\"/>";
        text += "</PC_PANEL></ORVANE>";
        ASSERT_GT(text.size(), size_t(64) * 1024 * 1024);
        ASSERT_TRUE(writeText(file, text));
    }
    auto panel = make<XControlPanelPCContainer>(130007);
    ASSERT_TRUE(panel->XloadPanelXML(file.getFullPathName()));
    EXPECT_EQ(panel->XgetComponentName(), "Large");
    EXPECT_EQ(panel->XgetNumberOfChild(), 7);
}

// The file is written through a buffer: a disk that takes only part of it (or none) shows only
// when the buffer goes out. The target stays as it was. Each save runs in a child process that
// may write only so many bytes to any file.
TEST_F(PanelKindsTest, ASaveWhoseLastFlushFailsLeavesTheTargetAsItWas)
{
    auto panel = loaded(130007, "<PC_PANEL NAME=\"Hall\"><COMPONENT DEF_ID=\"112101\" COMP_ID=\"1\"/></PC_PANEL>");
    const juce::File target(home.child("Target.xml"));
    ASSERT_TRUE(target.replaceWithText("the saved panel"));
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        EXPECT_EQ(answerInChild([&] {
                      if (! limitFileSize(limit))
                          return false;
                      return ! panel->XsavePanelXML(target) && readText(target) == "the saved panel";
                  }),
                  ChildOutcome::True);
    }
    // With room, the same save goes through.
    ASSERT_TRUE(panel->XsavePanelXML(target));
    EXPECT_NE(readText(target).find("NAME=\"Hall\""), std::string::npos);
}

TEST_F(PanelKindsTest, SizesOfTheScreenPanels)
{
    const struct
    {
        OrvaneObjectID id;
        int width, height, sizes, portraitWidth, portraitHeight;
    } cases[] = {
        { 130027, 656, 369, 10, 369, 656 }, // Lua page
        { 130020, 699, 395, 10, 395, 699 }, // platform panel
        { 130013, 800, 430, 1, 800, 430 },  // touch panel
        { 130007, 800, 600, 3, 1000, 750 }, // PC panel
    };

    for (const auto& c : cases)
    {
        auto panel = make<XBaseContainer>(c.id);
        ASSERT_NE(panel, nullptr) << c.id;
        EXPECT_EQ(panel->XgetContainerWidth(), c.width) << c.id;
        EXPECT_EQ(panel->XgetContainerHeight(), c.height) << c.id;
    }
    EXPECT_EQ(XControlPanelLuaContainer::C_allowSizeNames[0], "Lorrin50 Landscape");
    EXPECT_EQ(XDravikControlPanelContainer::C_allowSizeNames[2], "Lorrin50 Portrait");
    EXPECT_EQ(XControlPanelLuaContainer::C_allowWidthList[2], 369);
    EXPECT_EQ(XDravikControlPanelContainer::C_allowWidthList[2], 395);
}

// ---- Lua page ---------------------------------------------------------------------------------

TEST_F(PanelKindsTest, TheLuaPageListsOnlyItsBackgroundAndTimeoutEntries)
{
    const struct
    {
        const char* attributes;
        std::vector<int> ids;
    } cases[] = {
        { "", { 154, 155 } },
        { " PASSWORD=\"pw\" TIMEOUT_LOGOUT=\"TRUE\"", { 154, 155, 209 } },
        { " TIMEOUT_HOME=\"TRUE\"", { 154, 155, 209 } },
    };
    for (const auto& c : cases)
    {
        auto page = loaded<XControlPanelLuaContainer>(130027, "<LUA_PANEL" + std::string(c.attributes) + "/>");
        EXPECT_EQ(listed(*page), c.ids) << c.attributes;
    }

    auto page = loaded<XControlPanelLuaContainer>(130027, "<LUA_PANEL PASSWORD=\"pw\" BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"3.abcd\"/>");
    EXPECT_TRUE(page->XhasPanelPassword()) << "the password from the file stays";
    const auto edit = [&](int id, juce::var value) { return page->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), value); };

    EXPECT_TRUE(edit(155, "c.png"));
    EXPECT_FALSE(page->XhasBackgroundImageData()) << "the old picture is stale";
    EXPECT_EQ(page->XgetBackgroundImageData().getSize(), 3u);
    EXPECT_TRUE(edit(155, ""));
    EXPECT_EQ(page->XgetBackgroundImageData().getSize(), 0u);
    EXPECT_TRUE(edit(154, "DEFAULT"));
    EXPECT_EQ(page->XgetBackgroundColorName(), "");
    EXPECT_EQ(written(*page).find("BG_COLOR"), std::string::npos);
    EXPECT_TRUE(edit(209, -3));
    EXPECT_EQ(page->XgetTimeoutTime(), 120);
    EXPECT_TRUE(edit(70, ""));
    EXPECT_FALSE(page->XhasPanelPassword());
    EXPECT_FALSE(edit(4711, 1));
}

// The timeout an editor gives a page arrives as a number of any size: one beyond what an int holds
// is the nearest end of the range, and one below 1 (NaN among them) the default.
// The timeout is the integer of the value: a number as an int reads it (a text by its leading
// digits, a double beyond an int at the end it passed), and none below one is kept.
TEST_F(PanelKindsTest, ATimeoutIsTheIntegerOfTheValueAndNoneBelowOneIsKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const int max = std::numeric_limits<int>::max();
    const struct
    {
        juce::var value;
        int timeout;
    } cases[] = {
        { 30.9, 30 },          { nan, 120 },       { -infinity, 120 }, { -1e12, 120 },
        { 0.5, 120 },          { infinity, max },  { 1e12, max },      { 4294967297.0, max },
        { "45", 45 },          { "1e3", 1 },       { "2147483648", 120 }, { "99999999999", 1215752191 },
        { juce::var(static_cast<juce::int64>(4294967297LL)), 1 },        { 0, 120 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.toString());
        juce::var value(c.value);
        auto page = loaded<XControlPanelLuaContainer>(130027, "<LUA_PANEL TIMEOUT_HOME=\"TRUE\"/>");
        EXPECT_TRUE(page->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(209), value));
        EXPECT_EQ(page->XgetTimeoutTime(), c.timeout) << "Lua page";
        auto panel = loaded(130020, "<DRAVIK_PANEL TIMEOUT_HOME=\"TRUE\"/>");
        EXPECT_TRUE(panel->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(209), value));
        EXPECT_EQ(panel->XgetTimeoutTime(), c.timeout) << "panel";
    }
}

// ---- mini panel ---------------------------------------------------------------------------------

constexpr juce::uint64 C_device3 = 0x001122334403ull, C_device104 = 0x001122334468ull, C_device4 = 0x001122334404ull;

class MiniCompileTest : public PanelKindsTest
{
protected:
    std::unique_ptr<XControlPanelMiniContainer> fixture()
    {
        return loaded<XControlPanelMiniContainer>(130008, readText(C_sourceTree.getChildFile("tests/control/resources/MiniPanelFixture.xml")));
    }

    static std::vector<unsigned char> bytes(XPellanorMiniPanelConfig& image)
    {
        const auto* start = image.XgetMiniPanelConfigWritableBuffer();
        return std::vector<unsigned char>(start, start + XPellanorMiniPanelConfig::C_bufferSize);
    }

    static std::vector<unsigned char> golden()
    {
        juce::MemoryBlock block;
        EXPECT_TRUE(C_sourceTree.getChildFile("tests/control/golden/MiniPanelGolden.dat").loadFileAsData(block));
        const auto* start = static_cast<const unsigned char*>(block.getData());
        return std::vector<unsigned char>(start, start + block.getSize());
    }

    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
};

TEST_F(MiniCompileTest, TheFixtureCompilesToTheGoldenImageInTheMapsDeviceOrder)
{
    auto panel = fixture();
    ASSERT_EQ(panel->XgetNumberOfChild(), 4);

    // Component IDs 3 and 104 share a slot of the hash map, which then gives 104 first; 5 is a
    // second name for device 3 and adds no device. The dial sent to all devices holds one
    // parameter per DSP device entry (four) and writes them all once per distinct device (three).
    XDeviceIDMap devices, dspDevices;
    for (auto [perm, device] : { std::pair<short, juce::uint64> { 3, C_device3 }, { 104, C_device104 }, { 4, C_device4 }, { 5, C_device3 } })
    {
        devices.set(perm, static_cast<long long>(device));
        dspDevices.set(perm, static_cast<long long>(device));
    }
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    XPellanorMiniPanelConfig::Ptr image(new XPellanorMiniPanelConfig());
    // Items of an earlier compile into the same image are gone.
    ASSERT_TRUE(image->XwriteBlankControlItem() && image->XcommitDataPosition());

    ASSERT_TRUE(panel->XcompileDeviceMiniPanel(devices, dspDevices, parameters, types, image.get(), status, message)) << message;
    EXPECT_EQ(image->XgetMiniPanelConfigSize(), (1u + 3 * 4 + 1) * 64);
    EXPECT_EQ(bytes(*image), golden());
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());

    // The panel's own operation takes the order of the maps it is given: 3 then 104 into one
    // slot iterates as 104, 3.
    XDeviceMaps maps;
    maps.devices.set(3, C_device3);
    for (auto [perm, device] : { std::pair<short, juce::uint64> { 3, C_device3 }, { 104, C_device104 }, { 4, C_device4 }, { 5, C_device3 } })
        maps.allDevices.set(perm, device);
    XPellanorMiniPanelConfig::Ptr second(new XPellanorMiniPanelConfig());
    ASSERT_TRUE(fixture()->XcompileMiniPanel(maps, second.get(), status, message));
    EXPECT_EQ(bytes(*second), golden());
}

TEST_F(MiniCompileTest, AFullImageKeepsTheFirstItemsWithoutAWord)
{
    std::string text = "<MINI_PANEL>";
    for (int i = 1; i <= 241; ++i)
        text += "<COMPONENT DEF_ID=\"113001\" COMP_ID=\"" + std::to_string(i) + "\" MAX=\"10\" MIN=\"0\" STEP=\"1\">"
                + "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"M\" MID=\"" + std::to_string(i) + "\" DEVICE_PERM_ID=\"3\" P=\"1\"></DSP_CONTROL></COMPONENT>";
    auto panel = loaded<XControlPanelMiniContainer>(130008, text + "</MINI_PANEL>");
    XDeviceMaps maps;
    maps.devices.set(3, C_device3);
    XPellanorMiniPanelConfig::Ptr image(new XPellanorMiniPanelConfig());

    EXPECT_TRUE(panel->XcompileMiniPanel(maps, image.get(), status, message));
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(image->XgetMiniPanelConfigSize(), XPellanorMiniPanelConfig::C_bufferSize);
    const auto all = bytes(*image);
    EXPECT_EQ((all[239 * 64 + 8] << 8) | all[239 * 64 + 9], 240) << "the last item is the 240th element's";
}

TEST_F(MiniCompileTest, DrawingsOnlyGiveABlankImageAndNoImageIsAnInternalError)
{
    auto drawings = loaded<XControlPanelMiniContainer>(
        130008, "<MINI_PANEL><COMPONENT DEF_ID=\"112102\" COMP_ID=\"1\"></COMPONENT><COMPONENT DEF_ID=\"112100\" COMP_ID=\"2\"></COMPONENT></MINI_PANEL>");
    XDeviceMaps maps;
    maps.devices.set(3, C_device3);
    XPellanorMiniPanelConfig::Ptr image(new XPellanorMiniPanelConfig());
    ASSERT_TRUE(fixture()->XcompileMiniPanel(maps, image.get(), status, message));
    ASSERT_GT(image->XgetMiniPanelConfigSize(), 0u);

    EXPECT_TRUE(drawings->XcompileMiniPanel(maps, image.get(), status, message));
    EXPECT_EQ(image->XgetMiniPanelConfigSize(), 0u);
    EXPECT_EQ(bytes(*image), std::vector<unsigned char>(XPellanorMiniPanelConfig::C_bufferSize, 0xFF));

    EXPECT_FALSE(drawings->XcompileMiniPanel(maps, nullptr, status, message));
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(71)) + "MINI0001\n");
}
} // namespace

namespace
{
TEST_F(PanelKindsTest, OwnFamilyControlElementsDependOnThePanelsOwner)
{
    EXPECT_FALSE(make<XDravikControlPanelContainer>(130020)->XisSupportDravikControlElement()) << "no owner";

    auto driver = make<XBaseObject>(130026);
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(make<XDravikControlPanelContainer>(130020, driver.get())->XisSupportDravikControlElement()) << "a Lua driver document";

    // An owner without a device definition that says so.
    ScopedTestRows rows;
    auto plain = make<XBaseObject>(C_testComponentID);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(make<XDravikControlPanelContainer>(130020, plain.get())->XisSupportDravikControlElement());
}
} // namespace

namespace
{
TEST_F(PanelKindsTest, ACopiedLuaPageKeepsItsPasswordAndBackground)
{
    const std::string attributes = " PASSWORD=\"pw\" AUTO_LOGOUT=\"TRUE\" TIMEOUT_HOME=\"TRUE\" TIMEOUT_TIME=\"30\" BG_COLOR=\"blue\" "
                                   "BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"3.abcd\"";
    auto page = loaded<XControlPanelLuaContainer>(130027, "<LUA_PANEL" + attributes + "/>");
    auto copy = make<XControlPanelLuaContainer>(130027);
    page->XobjectClone(copy.get(), true);
    const auto settings = [](const std::string& text) { return text.substr(text.find(" PASSWORD=")); };
    EXPECT_EQ(settings(written(*copy)), settings(written(*page)));
    EXPECT_EQ(copy->XgetBackgroundImageData(), page->XgetBackgroundImageData());

    // The designer's editors are not built here.
    auto panel = loaded(130020, "<DRAVIK_PANEL/>");
    OrvaneEditingPanelType type = static_cast<OrvaneEditingPanelType>(3);
    juce::Array<XBaseObject*> editors;
    EXPECT_FALSE(panel->XcreateObjectEditor(nullptr, type, editors));
    EXPECT_EQ(type, OrvaneEditingPanelType_None);
    EXPECT_TRUE(editors.isEmpty());
    const auto lines = capturedLog([&] { EXPECT_FALSE(panel->XcreateObjectEditorForChild(nullptr, page.get())); });
    EXPECT_TRUE(containsMessage(lines, "XControlPanelContainer->XcreateObjectEditorForChild: Child not found!"));
    EXPECT_EQ(panel->XcreateControlDisplay(nullptr), nullptr);
}
} // namespace

namespace
{
class BackgroundListener : public RecordingContainerListener
{
public:
    void XcontainerBackgroundChangedHandler(juce::String& colour, juce::String& image) override { seen.emplace_back(colour, image); }
    std::vector<std::pair<juce::String, juce::String>> seen;
};

TEST_F(PanelKindsTest, BackgroundEditsOfBothScreenPanelsTellTheirListeners)
{
    const std::pair<int, const char*> edits[] = { { 155, "b.png" }, { 154, "DEFAULT" }, { 155, "" } };
    const std::vector<std::pair<juce::String, juce::String>> expected = { { "transparentBlack", "b.png" }, { "", "b.png" }, { "", "" } };

    for (OrvaneObjectID id : { 130020, 130027 })
    {
        auto panel = make<XUndoableContainer>(id);
        ASSERT_NE(panel, nullptr);
        BackgroundListener listener;
        panel->XaddChildAddedListener(&listener);
        for (const auto& [property, value] : edits)
        {
            juce::var text(value);
            EXPECT_TRUE(panel->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(property), text)) << id;
        }
        panel->XremoveChildAddedListener(&listener);
        EXPECT_EQ(listener.seen, expected) << id;
    }
}
} // namespace
