// The mini-panel controls: the 64-byte control item each writes per parameter (and per device
// for an element sent to all devices) into the panel's configuration image, blank items, a
// full image, and their attributes ("REVERSE" and "AS_ACTION" with two blanks) and properties.
#include "ElementTestSupport.h"

#include "elements/XControlMiniControlComponent.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"

#include <vector>

using namespace dravik::test;

namespace
{
class MiniPanelTest : public LogCaptureTest
{
protected:
    // Each test starts with an empty image; elements and blank items are then appended to it.
    void SetUp() override { image.XinitMiniPanelConfigBuffer(); }

    // Only the values the tests vary are arguments. The module type 7, channel 1 and auxiliary 2
    // are the same for all parameters, so a test can look for them at known places in an item.
    static XDSPOrvaneParameterID* parameter(juce::uint64 device, unsigned short module, const char* name, unsigned char param)
    {
        auto* made = new XDSPOrvaneParameterID();
        made->XsetDevicePhysicalID(device);
        made->XsetModulePermID(module);
        made->XsetDSPModType(7);
        made->XsetModuleDefinitionName(juce::String(name));
        made->XsetDSPChannelID(1);
        made->XsetDSPAuxID(2);
        made->XsetDSPParamID(param);
        return made;
    }

    // Copies the 64 bytes that start at index * 64, so item 1 is bytes 64 to 127. The index is not
    // checked against the number of items; a test that needs the item to exist should assert
    // items() first.
    std::vector<unsigned char> item(int index) const
    {
        unsigned int size = 0;
        const unsigned char* bytes = image.XgetMiniPanelConfigBuffer(&size);
        return std::vector<unsigned char>(bytes + index * 64, bytes + (index + 1) * 64);
    }

    // The image reports its size in bytes: 384 bytes are 6 items.
    int items() const { return static_cast<int>(image.XgetMiniPanelConfigSize() / 64); }

    XPellanorMiniPanelConfig image;
};

TEST_F(MiniPanelTest, OneParameterGivesTheGoldenItem)
{
    auto dial = loadedElement<XControlMiniDialComponent>("<COMPONENT CONTROLLER_ID=\"3\" MAX=\"100\" MIN=\"0\" STEP=\"1\"/>");
    ASSERT_TRUE(dial->XaddDSPParameter(parameter(0xAABBCCDDEEFFull, 258, "EQ", 5)));

    // No device list is needed here: an element that is not sent to all devices uses the device ID
    // of its parameter.
    ASSERT_TRUE(dial->XfillMiniPanelConfigBuffer({}, &image));
    ASSERT_EQ(items(), 1);
    std::vector<unsigned char> expected = { 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x07, 0x45, 0x51, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x05, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00 };
    // The rest of the item, up to 64 bytes, must be filled with 0xFF, so stray bytes after the
    // last field fail the comparison too.
    expected.resize(64, 0xFF);
    EXPECT_EQ(item(0), expected);
}

TEST_F(MiniPanelTest, LongModuleNamesAreCutToEightBytesAndReverseIsCarried)
{
    auto button = loadedElement<XControlMiniButtonComponent>("<COMPONENT REVERSE=\"5\"/>");
    ASSERT_TRUE(button->XaddDSPParameter(parameter(1, 1, "ABCDEFGHIJ", 1)));
    ASSERT_TRUE(button->XfillMiniPanelConfigBuffer({}, &image));
    const auto bytes = item(0);
    // The name has bytes 11 to 18 and no closing zero when it fills them. Byte 19 must still hold
    // the channel ID, which shows that the ten-letter name did not run into the next field.
    EXPECT_EQ(std::string(bytes.begin() + 11, bytes.begin() + 19), "ABCDEFGH");
    EXPECT_EQ(bytes[19], 0x01);
    EXPECT_EQ(bytes[39], 5);

    XPropertyDataList list;
    ASSERT_TRUE(button->XloadPropertyAttributes(list, true, true));
    // The stored 5 goes unchanged into the item and back into the document, but the property list
    // shows it as false.
    EXPECT_FALSE(static_cast<bool>(list.XgetData(static_cast<OrvanePropertyID>(32))));
    EXPECT_TRUE(contains(writtenElement(*button), "\"  REVERSE=\"5\"")) << writtenElement(*button);
}

TEST_F(MiniPanelTest, ElementsSentToAllDevicesWriteEveryParameterPerDeviceUntilTheImageIsFull)
{
    auto dial = loadedElement<XControlMiniDialComponent>("<COMPONENT/>");
    dial->XsetControlToAllDevices(true);
    ASSERT_TRUE(dial->XaddDSPParameter(parameter(99, 1, "A", 1)));
    ASSERT_TRUE(dial->XaddDSPParameter(parameter(99, 1, "A", 2)));

    // The listed devices take the place of the parameters' own device 99. Three devices with two
    // parameters each give six items, all parameters of one device before the next device: item 3
    // is device 22, parameter 2.
    ASSERT_TRUE(dial->XfillMiniPanelConfigBuffer({ 11, 22, 33 }, &image));
    ASSERT_EQ(items(), 6);
    const int order[6][2] = { { 11, 1 }, { 11, 2 }, { 22, 1 }, { 22, 2 }, { 33, 1 }, { 33, 2 } };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(item(i)[7], order[i][0]) << i;
        EXPECT_EQ(item(i)[21], order[i][1]) << i;
    }

    // Five places left: the sixth item is left out, and that is no failure.
    image.XinitMiniPanelConfigBuffer();
    // An item counts only once it is written and its position committed. The 235 blanks leave room
    // for five of the 240 items, so the last one written is device 33, parameter 1, at index 239,
    // and parameter 2 is dropped.
    for (int i = 0; i < 235; ++i)
        ASSERT_TRUE(image.XwriteBlankControlItem() && image.XcommitDataPosition());
    EXPECT_TRUE(dial->XfillMiniPanelConfigBuffer({ 11, 22, 33 }, &image));
    EXPECT_EQ(items(), 240);
    EXPECT_EQ(item(239)[7], 33);
    EXPECT_EQ(item(239)[21], 1);
}

TEST_F(MiniPanelTest, AnUnboundElementWritesOneBlankItemWhileThereIsRoom)
{
    XControlMiniDialComponent dial;
    dial.XobjectInitialize();
    EXPECT_FALSE(dial.XhasData());
    ASSERT_TRUE(dial.XfillMiniPanelConfigBuffer({}, &image));
    EXPECT_EQ(items(), 1);
    EXPECT_EQ(item(0), std::vector<unsigned char>(64, 0xFF));

    // Starts at 1 because the element's own blank already holds the first place. At 240 items the
    // image is full, and a further fill reports success but adds nothing.
    for (int i = 1; i < 240; ++i)
        ASSERT_TRUE(image.XwriteBlankControlItem() && image.XcommitDataPosition());
    EXPECT_TRUE(dial.XfillMiniPanelConfigBuffer({}, &image));
    EXPECT_EQ(items(), 240);
}

TEST_F(MiniPanelTest, AttributesKeepTheirLowByteAndTheButtonsTwoBlanks)
{
    auto button = loadedElement<XControlMiniButtonComponent>(
        "<COMPONENT CONTROLLER_ID=\"260\" MINI_LABEL=\"Vol &amp; Mute\" REVERSE=\"1\" AS_ACTION=\"TRUE\"/>");
    EXPECT_TRUE(button->XisActAsAction());
    const auto text = writtenElement(*button);
    // Only the low byte of the controller ID is kept: 260 - 256 = 4. The two blanks before REVERSE
    // and AS_ACTION are part of the expected text.
    EXPECT_TRUE(contains(text, " CONTROLLER_ID=\"4\" MINI_LABEL=\"Vol &amp; Mute\"  REVERSE=\"1\"  AS_ACTION=\"TRUE\"")) << text;

    // A clone starts as a toggle button.
    XControlMiniButtonComponent copy;
    copy.XobjectInitialize();
    button->XobjectClone(&copy, false);
    EXPECT_FALSE(copy.XisActAsAction());
    EXPECT_EQ(copy.XgetMiniLabel(), "Vol & Mute");
    // The controller ID, label and reverse value do reach the clone; only the button kind is left
    // behind.
    EXPECT_TRUE(contains(writtenElement(copy), " CONTROLLER_ID=\"4\" MINI_LABEL=\"Vol &amp; Mute\"  REVERSE=\"1\""));

    auto plain = loadedElement<XControlMiniButtonComponent>("<COMPONENT/>");
    const auto plainText = writtenElement(*plain);
    for (const char* name : { "CONTROLLER_ID", "MINI_LABEL", "REVERSE", "AS_ACTION" })
        EXPECT_FALSE(contains(plainText, name)) << plainText;
}

TEST_F(MiniPanelTest, ButtonKindEditsSetTheTargetAndCountOnlyWhenTheKindChanges)
{
    // MIN and VALUE differ so that the target set by the edits below can be traced: becoming a
    // toggle button sets it to -1, and becoming an action button sets it to the minimum 2, not to
    // the value 7.
    auto button = loadedElement<XControlMiniButtonComponent>("<COMPONENT AS_ACTION=\"TRUE\" MIN=\"2\" VALUE=\"7\"/>");
    juce::var toggle("Act as toggle button");
    EXPECT_TRUE(button->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(28), toggle));
    EXPECT_FALSE(button->XisActAsAction());
    EXPECT_EQ(button->XgetUIRawTargetValue(), -1);
    EXPECT_FALSE(button->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(28), toggle));

    juce::var action("Act as action button");
    EXPECT_TRUE(button->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(28), action));
    EXPECT_EQ(button->XgetUIRawTargetValue(), 2);

    juce::var label("L");
    EXPECT_TRUE(button->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(33), label));
    EXPECT_TRUE(button->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(33), label));  // always a change

    XPropertyDataList list;
    // Property 95 is put in beforehand to show that loading the button's properties removes it,
    // and does not merely fail to add it.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(95), true, juce::var(true));
    ASSERT_TRUE(button->XloadPropertyAttributes(list, true, false));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(95)));
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(28)).toString(), "Act as action button");
    // The last argument of the load was false, so the label entry is there but locked.
    EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(33))->XisEditable());
    EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(26)));
}
} // namespace

TEST_F(MiniPanelTest, AnActionButtonTakesItsTargetAsANumberOrAsANamedValue)
{
    // The button is loaded as an action button, the kind whose target value these shared checks
    // edit.
    expectTargetValueEdits<XControlMiniButtonComponent>(" AS_ACTION=\"TRUE\"");
}
