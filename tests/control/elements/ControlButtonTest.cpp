// The button element: its attributes with their written-when rules, the type a panel device's
// name gives, the caption of panel device files, embedded pictures (never for a picture built
// into the program), the pictures it adds to a panel image list and the 2 MiB picture limit.
#include "../model/ModelTestSupport.h"

#include "elements/XControlButtonComponent.h"
#include "foundation/XLiteral.h"
#include "image/XPellanorPanelConfig.h"

using namespace dravik::test;

namespace
{
// The tests share a two-way path: loaded turns document text into a button, written turns a button
// back into text, and has looks for an attribute in that text. Most checks are therefore made on
// what a save would hold, not only on the getters.
class ControlButtonTest : public LogCaptureTest
{
protected:
    // XobjectInitialize runs before XloadXML, so the attributes meet an initialised object. The
    // checks are EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT.
    // The caller gets a button even after a failed parse, and the && keeps a null document from
    // being dereferenced.
    std::unique_ptr<XControlButtonComponent> loaded(const std::string& text)
    {
        auto button = std::make_unique<XControlButtonComponent>();
        button->XobjectInitialize();
        auto xml = parsed(text);
        EXPECT_NE(xml, nullptr);
        EXPECT_TRUE(xml != nullptr && button->XloadXML(xml.get()));
        return button;
    }

    // The third flag is the one the tests vary: with true the text is that of a panel device file,
    // which carries NAME and DEF_NAME; with false it is the project form without them.
    static std::string written(XControlButtonComponent& button, bool flag3 = false)
    {
        return writtenBy([&](juce::FileOutputStream* s) { return button.XupdateXML(s, false, false, flag3); }).text;
    }

    // This is a plain substring search, so a leading space in part matters: " NAME=" finds the
    // attribute NAME but not the tail of DEF_NAME=.
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(ControlButtonTest, PanelDeviceNamesGiveATypeOnlyWhenNoneIsStored)
{
    // A stored BUTTON_TYPE wins over the name, so type 4 stays although DEF_NAME is present. Names
    // are matched with their case: "togglebutton" gives 0, as does ActionImageButton, which yields
    // no type either.
    const struct
    {
        const char* attributes;
        int type;
        bool forced;
    } cases[] = {
        { " DEF_NAME=\"ToggleRoundButton\"", 6, true }, // a new button's forced write stays
        { " DEF_NAME=\"ActionColourButton\"", 2, true },
        { " DEF_NAME=\"ActionImageButton\"", 0, true },
        { " DEF_NAME=\"togglebutton\"", 0, true },
        { " BUTTON_TYPE=\"4\" DEF_NAME=\"ActionButton\"", 4, true },
        { " BUTTON_TYPE=\"12\"", 12, true },
    };

    for (const auto& c : cases)
    {
        auto button = loaded("<COMPONENT" + std::string(c.attributes) + "/>");
        EXPECT_EQ(button->XgetButtonType(), c.type) << c.attributes;
        EXPECT_EQ(button->XisForcedWrite(), c.forced) << c.attributes;
    }
}

TEST_F(ControlButtonTest, NameIsTheCaptionOnlyWhenBothTextsAreAbsent)
{
    // With neither text attribute present, NAME fills both captions.
    auto named = loaded("<COMPONENT NAME=\"Mute\"/>");
    EXPECT_EQ(named->XgetButtonOffText(), "Mute");
    EXPECT_EQ(named->XgetButtonOnText(), "Mute");

    // One text attribute is enough to switch the fallback off: the missing off text stays empty
    // and does not become "Mute".
    auto texts = loaded("<COMPONENT NAME=\"Mute\" BUTTON_ON_TEXT=\"On\"/>");
    EXPECT_EQ(texts->XgetButtonOffText(), "");
    EXPECT_EQ(texts->XgetButtonOnText(), "On");

    // Panel device files get the caption back under NAME, and the type name.
    auto device = loaded("<COMPONENT BUTTON_ON_TEXT=\"A &amp; B\" DEF_NAME=\"ToggleButton\"/>");
    // No off text is stored here, so the NAME written comes from the on text. The ampersand is
    // unescaped on loading and has to be escaped again on writing.
    const auto file = written(*device, true);
    EXPECT_TRUE(has(file, " NAME=\"A &amp; B\"")) << file;
    EXPECT_TRUE(has(file, " DEF_NAME=\"ToggleButton\"")) << file;
    // The same button is written a second time. The flag acts on one write and changes nothing in
    // the button, so the loaded DEF_NAME is simply left out.
    const auto project = written(*device, false);
    EXPECT_FALSE(has(project, " NAME=")) << project;
    EXPECT_FALSE(has(project, "DEF_NAME")) << project;
}

TEST_F(ControlButtonTest, HoldAndRepeatTimesAreWrittenOnlyAboveTheirDefaults)
{
    // The limits are tested from both sides: a hold time of 50 is not written and 51 is, a repeat
    // time of 0 is not written and 1 is. A hold time of 20 is held by the button as read but is
    // below the limit, so it is not written. The last two rows show 50 as the hold time when the
    // attribute is absent.
    const struct
    {
        const char* attributes;
        int hold;
        const char* written;
        const char* absent;
    } cases[] = {
        { " BUTTON_MIN_HOLD_TIME=\"50\"", 50, nullptr, "BUTTON_MIN_HOLD_TIME" },
        { " BUTTON_MIN_HOLD_TIME=\"51\"", 51, " BUTTON_MIN_HOLD_TIME=\"51\"", nullptr },
        { " BUTTON_MIN_HOLD_TIME=\"20\"", 20, nullptr, "BUTTON_MIN_HOLD_TIME" },
        { " BUTTON_REPEAT_TIME=\"1\"", 50, " BUTTON_REPEAT_TIME=\"1\"", nullptr },
        { " BUTTON_REPEAT_TIME=\"0\"", 50, nullptr, "BUTTON_REPEAT_TIME" },
    };

    for (const auto& c : cases)
    {
        auto button = loaded("<COMPONENT BUTTON_TYPE=\"11\"" + std::string(c.attributes) + "/>");
        EXPECT_EQ(button->XgetButtonMomentaryMinHoldTime(), c.hold) << c.attributes;
        const auto text = written(*button);
        // A null column skips its check, so a row tests either that an attribute is there or that
        // it is not.
        if (c.written != nullptr)
            EXPECT_TRUE(has(text, c.written)) << text;
        if (c.absent != nullptr)
            EXPECT_FALSE(has(text, c.absent)) << text;
    }
}

TEST_F(ControlButtonTest, ImageButtonsRoundTripTheirPicturesByteForByte)
{
    // The length is given by hand because the ninth byte is zero; a length taken from the C string
    // would drop it and the byte after it.
    juce::MemoryBlock picture("\x89PNG\r\n\x1a\n\0\xff", 10);
    juce::MemoryBlock onPicture("on", 2);
    // This text is both the input and the expected output, so the order of the attributes, the
    // spaces and the separate closing tag all count. The picture texts must come from
    // toBase64Encoding, because JUCE uses its own form with the byte count in front, which a
    // standard encoder does not produce.
    const std::string text = "\n<COMPONENT DEF_ID=\"9999999\" WIDTH=\"10\" HEIGHT=\"10\" COMP_COLOR=\"black\" "
                             "BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" BUTTON_TEXT=\"Off\" BUTTON_ON_TEXT=\"On\" "
                             "BUTTON_IMG_NAME=\"off.png\" BUTTON_ON_IMG_NAME=\"on.png\" BUTTON_IMG_DATA=\""
                             + picture.toBase64Encoding().toStdString() + "\" BUTTON_ON_IMG_DATA=\""
                             + onPicture.toBase64Encoding().toStdString()
                             + "\" IMG_SYS=\"TRUE\" ON_IMG_SYS=\"TRUE\" BUTTON_TYPE=\"8\" REVERSE=\"TRUE\">\n</COMPONENT>";
    auto button = loaded(text);
    // The block is compared before the text, so a failure tells whether loading or writing changed
    // the bytes.
    EXPECT_EQ(*button->XgetButtonImageDataPtr(), picture);
    EXPECT_EQ(written(*button), text);
}

TEST_F(ControlButtonTest, PicturesAreEmbeddedOnlyForImageTypesAndNotForBuiltInPictures)
{
    const juce::MemoryBlock picture("abc", 3);
    const std::string data = " BUTTON_IMG_DATA=\"" + picture.toBase64Encoding().toStdString() + "\"";
    // Types 7 and 1 differ in whether a picture is written at all: type 1 drops the name along
    // with the data. For type 7 the name alone decides about the data.
    const struct
    {
        const char* type;
        const char* name;
        bool nameWritten;
        bool dataWritten;
    } cases[] = {
        { "7", "off.png", true, true },
        { "7", "SystemDevice_xml", true, false }, // built into the program: the name says it all
        { "1", "off.png", false, false },
    };

    for (const auto& c : cases)
    {
        // Each row loads the same picture data, the built-in name included. Data missing from the
        // output was therefore left out by the element, not missing from the input.
        auto button = loaded("<COMPONENT BUTTON_TYPE=\"" + std::string(c.type) + "\" BUTTON_IMG_NAME=\"" + c.name + "\"" + data + "/>");
        const auto text = written(*button);
        EXPECT_EQ(has(text, "BUTTON_IMG_NAME"), c.nameWritten) << text;
        EXPECT_EQ(has(text, "BUTTON_IMG_DATA"), c.dataWritten) << text;
    }
}

TEST_F(ControlButtonTest, ImageListNamesPicturesInOrderAndWarnsOfMissingData)
{
    // Both buttons below add to this one list, so the numbers in the names run on from the first
    // button to the second.
    juce::ReferenceCountedObjectPtr<XPellanorPanelImageConfig> list(new XPellanorPanelImageConfig());
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;

    auto missing = loaded("<COMPONENT BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"lost.png\"/>");
    // A picture with a name but no data is a warning and not a failure: the call returns true, the
    // button keeps the name lost.png, and the list gets no entry for it.
    EXPECT_TRUE(missing->XgenerateImageList(list.get(), status, message));
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, "Empty Image detected. Image name:lost.png\n");
    EXPECT_EQ(missing->XgetButtonImageName(), "lost.png");
    EXPECT_EQ(missing->XgetButtonOnImageName(), "PanelImage_1") << "no name and no data still takes a place";

    const juce::MemoryBlock picture("abc", 3);
    auto full = loaded("<COMPONENT BUTTON_TYPE=\"8\" BUTTON_IMG_NAME=\"a.png\" BUTTON_ON_IMG_NAME=\"b.png\" BUTTON_IMG_DATA=\""
                       + picture.toBase64Encoding().toStdString() + "\" BUTTON_ON_IMG_DATA=\""
                       + picture.toBase64Encoding().toStdString() + "\"/>");
    // The status is passed in and out across several buttons. It is set to Error by hand here to
    // show that a later call that succeeds does not lower it.
    status = OrvaneResultStatus_Error;
    EXPECT_TRUE(full->XgenerateImageList(list.get(), status, message));
    EXPECT_EQ(status, OrvaneResultStatus_Error) << "a higher status stays";
    EXPECT_EQ(full->XgetButtonImageName(), "PanelImage_2");
    EXPECT_EQ(full->XgetButtonOnImageName(), "PanelImage_3");
    EXPECT_TRUE(full->XisButtonImageStored());
    // One place comes from the empty on picture of the first button and two from the second
    // button; lost.png took none.
    EXPECT_EQ(list->XgetNumberOfImages(), 3);
    // Names count from 1 and the array from 0, so PanelImage_2 is at index 1. This compares
    // pointers: the button owns the block and must stay alive as long as the list's blocks are
    // read.
    EXPECT_EQ(list->XgetMemoryBlockArray()[1], full->XgetButtonImageDataPtr()) << "the list refers to the button's block";
}

TEST_F(ControlButtonTest, TwoButtonsWithBothPicturesTakeTheFirstFourListNamesInOrder)
{
    juce::ReferenceCountedObjectPtr<XPellanorPanelImageConfig> list(new XPellanorPanelImageConfig());
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    // Each picture gets two bytes of its own, so the four blocks differ in content.
    const auto data = [](const char* bytes) { return juce::MemoryBlock(bytes, 2).toBase64Encoding().toStdString(); };
    auto first = loaded("<COMPONENT BUTTON_TYPE=\"8\" BUTTON_IMG_NAME=\"a.png\" BUTTON_ON_IMG_NAME=\"b.png\" BUTTON_IMG_DATA=\""
                        + data("a1") + "\" BUTTON_ON_IMG_DATA=\"" + data("b1") + "\"/>");
    auto second = loaded("<COMPONENT BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"c.png\" BUTTON_ON_IMG_NAME=\"d.png\" BUTTON_IMG_DATA=\""
                         + data("c1") + "\" BUTTON_ON_IMG_DATA=\"" + data("d1") + "\"/>");
    // The order of the calls fixes the numbers: the first button takes 1 and 2, the second 3 and
    // 4, with the off picture before the on picture in each.
    EXPECT_TRUE(first->XgenerateImageList(list.get(), status, message));
    EXPECT_TRUE(second->XgenerateImageList(list.get(), status, message));
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty()) << message;
    const std::vector<juce::String> names { first->XgetButtonImageName(), first->XgetButtonOnImageName(), second->XgetButtonImageName(),
                                            second->XgetButtonOnImageName() };
    EXPECT_EQ(names, (std::vector<juce::String> { "PanelImage_1", "PanelImage_2", "PanelImage_3", "PanelImage_4" }));
    // An ASSERT, because index 3 is read next and would be out of range in a shorter list.
    ASSERT_EQ(list->XgetNumberOfImages(), 4);
    EXPECT_EQ(list->XgetMemoryBlockArray()[3], second->XgetButtonOnImageDataPtr());
}

TEST_F(ControlButtonTest, PictureFilesUpToTwoMebibytesLoad)
{
    const juce::File exact(home.child("exact.png"));
    const juce::File over(home.child("over.png"));
    // 2097152 is 2 * 1024 * 1024, the largest size accepted, and the other file is one byte
    // longer. The files are filled with different letters, so the first byte of the block tells
    // which file it came from.
    ASSERT_TRUE(exact.replaceWithData(std::string(2097152, 'x').data(), 2097152));
    ASSERT_TRUE(over.replaceWithData(std::string(2097153, 'y').data(), 2097153));

    XControlButtonComponent button;
    button.XobjectInitialize();
    juce::String message;
    // The accepted file goes first, so that the refused one has a picture it could wrongly
    // replace.
    EXPECT_TRUE(button.XloadButtonImageDataFromFile(exact.getFullPathName(), message));
    EXPECT_EQ(button.XgetButtonImageDataPtr()->getSize(), 2097152u);
    EXPECT_FALSE(button.XloadButtonImageDataFromFile(over.getFullPathName(), message));
    EXPECT_EQ(message, "Image File larger than 2M image size limit, size =2097153");
    EXPECT_EQ((*button.XgetButtonImageDataPtr())[0], 'x') << "a refused file leaves the picture";

    // An empty name is refused with its own message, distinct from the one for a name that leads
    // to no file.
    button.XsetButtonImageName("");
    EXPECT_FALSE(button.XloadButtonImageDataFromImageName(message));
    EXPECT_EQ(message, "No image name specified. Please retry.");
    button.XsetButtonImageName("nowhere.png");
    EXPECT_FALSE(button.XloadButtonImageDataFromImageName(message));
    EXPECT_TRUE(message.startsWith("Image File Not Found:")) << message;
}

// A picture file that opens but gives fewer bytes than its size says is no picture: the load
// fails with literal 82 and keeps the picture before, where taking the bytes read would store
// a picture cut short. The system's status files are such files: each reports a size of a
// page and holds a few bytes.
TEST_F(ControlButtonTest, APictureFileThatReadsShortFailsAndLeavesThePicture)
{
    const juce::File shortFile = fileReadingShorterThanItsSize(2097152);
    // An empty juce::File means that no such file was found. Whether one exists depends on the
    // system, so the test is skipped and does not fail.
    if (shortFile == juce::File())
        GTEST_SKIP() << "no file here reads shorter than its size";

    const juce::File whole(home.child("whole.png"));
    ASSERT_TRUE(whole.replaceWithData("png", 3));
    XControlButtonComponent button;
    button.XobjectInitialize();
    juce::String message;
    // This load must succeed, since the last check needs a picture that was there before the
    // failed load.
    ASSERT_TRUE(button.XloadButtonImageDataFromFile(whole.getFullPathName(), message));

    EXPECT_FALSE(button.XloadButtonImageDataFromFile(shortFile.getFullPathName(), message));
    // The expected text is looked up by its number and followed by the full path, so the test does
    // not depend on the wording of the literal.
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(82)) + shortFile.getFullPathName());
    EXPECT_EQ(*button.XgetButtonImageDataPtr(), juce::MemoryBlock("png", 3)) << "the picture before stays";
}
} // namespace
