// Control panel documents: their attributes with the written-when rules, whole panels read and
// written back byte for byte, the compile that re-targets every control element, the lists the
// devices collect over their panels, the image list, the panel files of the kinds that have one,
// and the CAN controller with its panels.
#include "../model/ModelTestSupport.h"

#include "elements/XControlButtonComponent.h"
#include "image/XPellanorPanelConfig.h"
#include "panels/XCANControllerContainer.h"
#include "panels/XControlPanelContainer.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

using namespace dravik::test;

namespace
{
// Panels are built from XML text, driven through their public methods and compared as written XML.
// The shared settings folder is redirected for each test, because panel files and their temp files
// are expected there.
class ControlPanelTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = home.path();
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    // Builds a panel by its type ID and fills it from XML text. The checks do not stop the test,
    // so a failed step can still return a null or partly loaded panel. The default type suits ID
    // 130020; other kinds name their class or the common XControlPanelContainer.
    template <class Panel = XDravikControlPanelContainer>
    std::unique_ptr<Panel> loaded(OrvaneObjectID id, const std::string& text)
    {
        auto panel = make<Panel>(id);
        EXPECT_NE(panel, nullptr);
        auto xml = parsed(text);
        EXPECT_NE(xml, nullptr);
        // The null tests come first in the chain, so a failed creation or parse is reported as a
        // test failure and never dereferenced.
        EXPECT_TRUE(panel != nullptr && xml != nullptr && panel->XloadXML(xml.get())) << text;
        return panel;
    }

    static std::string written(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* s) { return object.XupdateXML(s, false, false, false); }).text;
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    juce::String previousFolder;
};

// A DSP button with component ID 1, aimed at device 3. Attribute order, spacing and line breaks
// follow the writer's, because the round-trip tests compare whole strings.
const std::string C_button = "\n<COMPONENT DEF_ID=\"112005\" COMP_ID=\"1\" DISPLAY_ORDER=\"0\" X=\"20\" Y=\"30\" WIDTH=\"60\" HEIGHT=\"40\" "
                             "COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" BUTTON_TEXT=\"Mute\" "
                             "BUTTON_TYPE=\"4\">\n<DSP_CONTROL DSP_TYPE=\"1\" MN=\"DVKSYS10\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"1\" "
                             "A=\"0\" P=\"9\">\n</DSP_CONTROL>\n</COMPONENT>";
// A generic button with component ID 2, aimed at device 4 over protocol 2000005. Its IP is empty,
// so an address found there later must have come from a compile.
const std::string C_genericButton = "\n<COMPONENT DEF_ID=\"112005\" COMP_ID=\"2\" DISPLAY_ORDER=\"1\" WIDTH=\"60\" HEIGHT=\"40\" "
                                    "COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" GENERIC=\"TRUE\" "
                                    "BUTTON_TYPE=\"1\">\n<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\">\n"
                                    "<KEY_ATTR T=\"8\" V=\"7\" > </KEY_ATTR>\n</GENERIC_CONTROL>\n</COMPONENT>";

// Wraps children in a panel element laid out as the writer does it. The attributes follow the
// closing quote of NAME directly, so a non-empty string must start with a space. A tag other than
// the two tested gets the ID 130024.
std::string panelText(const std::string& tag, const std::string& attributes, const std::string& children)
{
    return "\n<" + tag + " DEF_ID=\"" + (tag == "DRAVIK_PANEL" ? "130020" : tag == "TEVRIN_PANEL" ? "130023" : "130024")
           + "\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" CONTAINER_WIDTH=\"699\" "
             "CONTAINER_HEIGHT=\"395\" NAME=\"Lobby\""
           + attributes + ">" + children + "\n</" + tag + ">";
}

TEST_F(ControlPanelTest, PanelsWithTheirElementsRoundTripByteForByte)
{
    // The length is given explicitly because this is binary data: the byte 0x89, three letters, a
    // carriage return and a line feed make 6.
    const juce::MemoryBlock picture("\x89PNG\r\n", 6);
    // The first case sets every optional attribute, with a password so that the logout flags
    // survive and a timeout of 0, which is written because it differs from the omitted 120. The
    // second is nearly bare, and the third repeats the button under another panel kind.
    const std::string cases[] = {
        panelText("DRAVIK_PANEL",
                  " PASSWORD=\"a&amp;&quot;b\" AUTO_LOGOUT=\"TRUE\" TIMEOUT_LOGOUT=\"TRUE\" TIMEOUT_HOME=\"TRUE\" TIMEOUT_TIME=\"0\" "
                  "BG_COLOR=\"blue\" BG_IMAGE=\"back.png\" BG_IMAGE_DATA=\""
                      + picture.toBase64Encoding().toStdString() + "\" SYS=\"TRUE\"",
                  C_button + C_genericButton),
        panelText("DRAVIK_PANEL", " BG_COLOR=\"transparentBlack\"", ""),
        panelText("TEVRIN_PANEL", " BG_COLOR=\"transparentBlack\"", C_button),
    };

    for (const auto& text : cases)
    {
        // The ID must match the tag, since it decides which class is created, while the XML
        // decides what is loaded into it.
        const OrvaneObjectID id = has(text, "TEVRIN_PANEL") ? 130023 : 130020;
        auto panel = loaded<XControlPanelContainer>(id, text);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(written(*panel), text);
    }
}

TEST_F(ControlPanelTest, AttributeRulesOnLoadAndWrite)
{
    // Each row loads the attributes and then looks for one fragment that must be written and one
    // that must not; nullptr skips that check. Short fragments cover several attributes: "LOGOUT"
    // matches both logout flags, and "BG_IMAGE" also matches "BG_IMAGE_DATA". The second row shows
    // that flag values are case-sensitive, as "true" does not switch the flag on. A timeout of 120
    // is left out when writing, while -5 is kept as it is.
    const struct
    {
        const char* attributes;
        const char* present;
        const char* absent;
    } cases[] = {
        // No password: nobody can log out, so neither flag survives.
        { " AUTO_LOGOUT=\"TRUE\" TIMEOUT_LOGOUT=\"TRUE\"", nullptr, "LOGOUT" },
        { " PASSWORD=\"x\" AUTO_LOGOUT=\"true\"", " PASSWORD=\"x\"", "AUTO_LOGOUT" },
        { " TIMEOUT_TIME=\"120\"", nullptr, "TIMEOUT_TIME" },
        { " TIMEOUT_TIME=\"-5\"", " TIMEOUT_TIME=\"-5\"", nullptr },
        // A picture without a name is not written; a name without a picture is.
        { " BG_IMAGE_DATA=\"3.abcd\"", nullptr, "BG_IMAGE" },
        { " BG_IMAGE=\"x.png\"", " BG_IMAGE=\"x.png\"", "BG_IMAGE_DATA" },
        { " BG_IMAGE=\"SystemDevice_xml\" BG_IMAGE_DATA=\"3.abcd\"", " BG_IMAGE=\"SystemDevice_xml\"", "BG_IMAGE_DATA" },
        { "", nullptr, " SYS=" },
    };

    for (const auto& c : cases)
    {
        // The element has no DEF_ID, size or colours, which shows that loading succeeds when they
        // are absent.
        auto panel = loaded(130020, "<DRAVIK_PANEL" + std::string(c.attributes) + "/>");
        ASSERT_NE(panel, nullptr);
        const auto text = written(*panel);
        if (c.present != nullptr)
            EXPECT_TRUE(has(text, c.present)) << c.attributes << " -> " << text;
        if (c.absent != nullptr)
            EXPECT_FALSE(has(text, c.absent)) << c.attributes << " -> " << text;
    }

    // A new panel has the transparent background and its picture counts as the system's.
    auto fresh = make<XDravikControlPanelContainer>(130020);
    // A panel loaded from an empty element writes no SYS, as the last row shows, but an unloaded
    // one does. Loading therefore resets this flag when the attribute is missing instead of
    // keeping the initial value.
    const auto text = written(*fresh);
    EXPECT_TRUE(has(text, " BG_COLOR=\"transparentBlack\"")) << text;
    EXPECT_TRUE(has(text, " SYS=\"TRUE\"")) << text;
    EXPECT_EQ(fresh->XgetContainerWidth(), 699);
    EXPECT_EQ(fresh->XgetContainerHeight(), 395);
}

// Compiling turns the project device IDs in the controls into physical ones. Later steps work on
// the same panel and depend on that result, so their order matters.
TEST_F(ControlPanelTest, CompileRetargetsEveryControlElementAndAlwaysSucceeds)
{
    auto panel = loaded(130020, panelText("DRAVIK_PANEL", "", C_button + C_genericButton));
    // The map below stores a pointer to this object, so it has to stay alive until the compile is
    // done.
    XDSPGenericParameterID address;
    address.XsetDeviceIPAddress("10.0.0.5");
    XDeviceMaps maps;
    // The keys are the DEVICE_PERM_ID values of the two buttons: 3 for the DSP control and 4 for
    // the generic one.
    maps.devices.set(3, 0x0011223344556677ull);
    maps.devices.set(4, 0x0F0000000A000005ull);
    maps.deviceParameters.set(4, &address);

    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    EXPECT_TRUE(panel->XcompilePanel(maps, status, message));
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());

    // Children are looked up by their COMP_ID, 1 and 2, and not by position.
    auto* dsp = dynamic_cast<XControlBaseComponent*>(panel->XgetChildComponent(1));
    auto* generic = dynamic_cast<XControlBaseComponent*>(panel->XgetChildComponent(2));
    ASSERT_NE(dsp, nullptr);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(dsp->XgetFirstControlParamID()->XgetDevicePhysicalID(), 0x0011223344556677ull);
    EXPECT_EQ(generic->XgetFirstControlParamID()->XgetDevicePhysicalID(), 0x0F0000000A000005ull);
    // The XML left IP empty, so this address can only have been copied from the device parameters.
    EXPECT_EQ(dynamic_cast<XDSPGenericParameterID*>(generic->XgetFirstControlParamID())->XgetDeviceIPAddress(), "10.0.0.5");

    juce::Array<unsigned long long> devices;
    juce::Array<OrvaneObjectID> protocols, drivers;
    panel->XdetermineDravikDeviceList(devices);
    panel->XdetermineGenericProtocol(protocols);
    panel->XdetermineLuaDriverProtocol(drivers);
    // The two kinds stay apart: device 4 was compiled as well, but its physical ID is missing here
    // because its control is generic. In turn, the DSP button adds nothing to the protocols.
    EXPECT_EQ(devices, juce::Array<unsigned long long>({ 0x0011223344556677ull }));
    EXPECT_EQ(protocols, juce::Array<OrvaneObjectID>({ 2000005 }));
    EXPECT_TRUE(drivers.isEmpty());

    // Moves the DSP control to another project device, so its ID goes from the 3 in the XML to 8.
    panel->XupdateDravikControlObjectTargetDeviceID(8, 0x88);
    EXPECT_EQ(dsp->XgetFirstControlParamID()->XgetDeviceProjectPermID(), 8);

    // The key is again the project device ID, so the entry for 4 concerns the generic button. The
    // drivers array was still empty after the check above, which means the 4000002 found at the
    // end comes from these updates.
    juce::HashMap<short, int> byDevice;
    byDevice.set(4, 4000002);
    panel->XupdateUIObjectLuaDriverIDFromDeviceID(byDevice);
    panel->XupdateUIObjectLuaDriverID(4000002);
    panel->XdetermineLuaDriverProtocol(drivers);
    EXPECT_EQ(drivers, juce::Array<OrvaneObjectID>({ 4000002 }));
}

// Generating the list also renames the pictures inside the panels. A background named "b.png" is
// called "PanelImage_1" afterwards, so the panels are changed by the call and not just read.
TEST_F(ControlPanelTest, ImageListNumbersBackgroundsAndButtonsInVisitOrder)
{
    // Every picture here is made of the same three bytes. The list still ends with four entries,
    // so equal pictures are not merged.
    const juce::MemoryBlock picture("abc", 3);
    const std::string background = " BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"" + picture.toBase64Encoding().toStdString() + "\"";
    const std::string imageButton = "\n<COMPONENT DEF_ID=\"112005\" COMP_ID=\"1\" BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"i.png\" BUTTON_IMG_DATA=\""
                                    + picture.toBase64Encoding().toStdString() + "\"></COMPONENT>";
    auto first = loaded(130020, "<DRAVIK_PANEL" + background + ">" + imageButton + "</DRAVIK_PANEL>");
    auto second = loaded(130020, "<DRAVIK_PANEL" + background + "/>");
    auto stale = loaded(130020, "<DRAVIK_PANEL" + background + "/>");
    // Giving a new name without new data makes the loaded picture stale. The panel then keeps this
    // name and takes no number.
    stale->XsetBackgroundImageName("new.png");

    // One list is passed to all three panels, so numbering continues from panel to panel. The raw
    // pointer from get() is valid as long as this reference is held.
    juce::ReferenceCountedObjectPtr<XPellanorPanelImageConfig> list(new XPellanorPanelImageConfig());
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    EXPECT_TRUE(first->XgenerateImageList(list.get(), status, message));
    EXPECT_TRUE(second->XgenerateImageList(list.get(), status, message));
    EXPECT_TRUE(stale->XgenerateImageList(list.get(), status, message));

    EXPECT_EQ(first->XgetBackgroundImageName(), "PanelImage_1");
    auto* button = dynamic_cast<XControlButtonComponent*>(first->XgetChildComponent(1));
    ASSERT_NE(button, nullptr);
    // Within a panel the background comes first, then the button's image, then its on image. The
    // first panel uses 1 to 3, so the second starts at 4. The on image gets its own number
    // although the XML names only one button image.
    EXPECT_EQ(button->XgetButtonImageName(), "PanelImage_2");
    EXPECT_EQ(button->XgetButtonOnImageName(), "PanelImage_3");
    EXPECT_EQ(second->XgetBackgroundImageName(), "PanelImage_4");
    EXPECT_EQ(stale->XgetBackgroundImageName(), "new.png") << "stale data joins no list";
    EXPECT_EQ(list->XgetNumberOfImages(), 4);
    EXPECT_EQ(status, OrvaneResultStatus_None);
}

TEST_F(ControlPanelTest, BackgroundEditsOfTheScreenPanels)
{
    // JUCE's text form of a memory block begins with the size in bytes, so "3.abcd" is a block of
    // 3 bytes.
    auto panel = loaded(130020, "<DRAVIK_PANEL BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"3.abcd\"/>");
    EXPECT_TRUE(panel->XhasBackgroundImageData());
    // A rename keeps the bytes but no longer counts them as this image's data.
    // XhasBackgroundImageData therefore answers false while the size is still 3; the empty name
    // below is what drops the bytes.
    panel->XsetBackgroundImageName("c.png");
    EXPECT_FALSE(panel->XhasBackgroundImageData()) << "the old picture is stale";
    EXPECT_EQ(panel->XgetBackgroundImageDataPtr()->getSize(), 3u);
    panel->XsetBackgroundImageName("");
    EXPECT_EQ(panel->XgetBackgroundImageDataPtr()->getSize(), 0u);

    // "DEFAULT" is stored as an empty colour name, and the writer then leaves the attribute out.
    panel->XsetBackgroundColorName("DEFAULT");
    EXPECT_FALSE(has(written(*panel), "BG_COLOR"));
}

TEST_F(ControlPanelTest, PlatformPanelFileGoesThroughItsTempFileAndLoadsBack)
{
    auto panel = loaded(130020, panelText("DRAVIK_PANEL", " PASSWORD=\"pw\"", C_button));
    const juce::File target(home.child("MyPanel.xml"));
    ASSERT_TRUE(panel->XsavePanelXML(target));
    EXPECT_FALSE(home.child("temp_Panel.xml").exists()) << "the temp file was moved over the target";

    const auto text = readText(target);
    EXPECT_TRUE(has(text, "<DRAVIK_PANEL")) << text;
    juce::String application, version;
    OrvaneOemID oem {};
    juce::String path = target.getFullPathName();
    // The type is read from the saved file itself: 3 for this platform panel, where a CAN panel
    // file gives 14. The path form of XloadPanelXML relies on that difference below.
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(path, application, version, oem), 3);

    auto back = make<XDravikControlPanelContainer>(130020);
    ASSERT_TRUE(back->XloadPanelXML(target.getFullPathName()));
    // Comparing the full XML covers the password, the button and its control in one check,
    // whatever the file wraps around the panel.
    EXPECT_EQ(written(*back), written(*panel));

    // A file of another kind: the path form refuses it by its type, the file form finds no panel.
    auto can = make<XControlPanelCANContainer>(130024);
    // Saving a real CAN panel gives a well-formed file of the wrong kind, so the refusals below
    // are not parse errors.
    const juce::File canFile(home.child("Can.xml"));
    ASSERT_TRUE(can->XsavePanelXML(canFile));
    auto other = make<XDravikControlPanelContainer>(130020);
    EXPECT_FALSE(other->XloadPanelXML(canFile.getFullPathName()));
    const auto lines = capturedLog([&] { EXPECT_FALSE(other->XloadPanelXML(canFile)); });
    EXPECT_TRUE(containsMessage(lines, "XDravikControlPanelContainer::XloadPanelXML: Panel Node not found, Invalid XML file!"));
    // Both refused loads leave the panel without children, although it is reused from one attempt
    // to the next.
    EXPECT_EQ(other->XgetNumberOfChild(), 0);

    // Here parsing itself fails, an earlier stop than the missing panel node above.
    const juce::File junk(home.child("junk.xml"));
    ASSERT_TRUE(junk.replaceWithText("not xml at all"));
    EXPECT_FALSE(other->XloadPanelXML(junk));
}

TEST_F(ControlPanelTest, PasteMasksPickTheKindsBit)
{
    // The masks share no bit: 0x30 is 0011 0000 and 0x80 is 1000 0000. A row with one true
    // therefore shows that the answer depends on the bits in the mask, and a row with two false
    // refuses both.
    const struct
    {
        OrvaneObjectID id;
        bool accepts0x30;
        bool accepts0x80;
    } cases[] = {
        { 130007, true, false },  // PC panel
        { 130008, true, false },  // mini panel
        { 130024, true, false },  // CAN panel
        { 130013, false, false }, // touch panel
        { 130023, false, false }, // wall controller's panel
        { 130020, false, true },  // platform panel
        { 130021, false, false }, // expandable panel
    };

    for (const auto& c : cases)
    {
        auto panel = make<XControlPanelContainer>(c.id);
        ASSERT_NE(panel, nullptr) << c.id;
        EXPECT_EQ(panel->XallowComponentPaste(0x30), c.accepts0x30) << c.id;
        EXPECT_EQ(panel->XallowComponentPaste(0x80), c.accepts0x80) << c.id;
    }
}

TEST_F(ControlPanelTest, LuaPanelsListTheirNamedUIObjectsOnceInOrder)
{
    // Makes a Lua-driven control whose key attribute of type 12 holds a text. That text is the
    // name the panel is expected to list.
    const auto control = [](int id, const char* name) {
        return "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"" + std::to_string(id)
               + "\" LUA_DRIVER=\"TRUE\"><GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"4000001\">"
                 "<KEY_ATTR T=\"12\" V=\""
               + name + "\" > </KEY_ATTR></GENERIC_CONTROL></COMPONENT>";
    };
    // The same control with a number in a type 8 key attribute. It has no text, so it must not
    // appear among the names.
    const std::string numbered = "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"9\" LUA_DRIVER=\"TRUE\"><GENERIC_CONTROL IP=\"\" "
                                 "DEVICE_PERM_ID=\"4\" PROTOCOL=\"4000001\"><KEY_ATTR T=\"8\" V=\"3\" > </KEY_ATTR>"
                                 "</GENERIC_CONTROL></COMPONENT>";
    auto one = loaded<XControlPanelLuaContainer>(130027, "<LUA_PANEL>" + control(1, "Volume") + control(2, "Mute") + numbered + "</LUA_PANEL>");
    // An empty text is a text its key attribute holds, too: it is listed, once.
    auto two = loaded<XControlPanelLuaContainer>(130027, "<LUA_PANEL>" + control(1, "Mute") + control(2, "Bass") + control(3, "")
                                                             + control(4, "") + "</LUA_PANEL>");

    // Both pages add to the same array. "Mute" is on both and comes out once, and the result is
    // sorted over the two calls: the first page alone was visited as Volume, then Mute.
    juce::StringArray names;
    one->XgetAllNamedUIObjects(names);
    two->XgetAllNamedUIObjects(names);
    EXPECT_EQ(names, juce::StringArray({ "", "Bass", "Mute", "Volume" }));
}

TEST_F(ControlPanelTest, ALuaPageIsAControlPanelThatCompilesItsElementsAndKeepsItsOwnLook)
{
    // The panel tag, ID and name are given without size or colours, so the page's own defaults
    // apply to the rest.
    const std::string text = "\n<LUA_PANEL DEF_ID=\"130027\" NAME=\"Page 1\">" + C_button + C_genericButton + "\n</LUA_PANEL>";
    auto page = loaded<XControlPanelContainer>(130027, text);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(dynamic_cast<XLuaDriverPage*>(page.get()), nullptr);
    EXPECT_TRUE(page->XallowComponentPaste(0x80));
    // The inverted mask has every bit set except 0x80, so the refusal shows that no other bit is
    // accepted.
    EXPECT_FALSE(page->XallowComponentPaste(~0x80u));
    EXPECT_EQ(static_cast<int>(page->XgetComponentTreeType()), 6);
    const std::string out = written(*page);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The remaining output is checked by fragment because the page writes attributes
    // of its own.
    EXPECT_EQ(out.rfind("\n<LUA_PANEL DEF_ID=\"130027\"", 0), 0u) << out;
    EXPECT_TRUE(has(out, "BUTTON_TEXT=\"Mute\"")) << out;

    // A device's compile of the page, as of any other panel.
    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    // Only device 3 is mapped. The generic button's device 4 is in none of the maps, and the
    // compile below is still expected to return true.
    ids.set(3, static_cast<juce::int64>(0x0011223344556677ull));
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    // The page is held through its container class, so this cast reaches the device's view of the
    // same object and gives null if the page does not offer it.
    auto* panel = dynamic_cast<XDevicePanel*>(page.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->XcompileDevicePanel(ids, dspIDs, parameters, types, status, message));
    auto* dsp = dynamic_cast<XControlBaseComponent*>(page->XgetChildComponent(1));
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(dsp->XgetFirstControlParamID()->XgetDevicePhysicalID(), 0x0011223344556677ull);
    juce::Array<OrvaneObjectID> protocols;
    page->XdetermineGenericProtocol(protocols);
    // The protocol comes from the control's XML and needs no mapped device, so it is listed
    // although device 4 was not resolved.
    EXPECT_EQ(protocols, juce::Array<OrvaneObjectID>({ 2000005 }));
}

// ---- CAN controller ---------------------------------------------------------------------------

TEST_F(ControlPanelTest, NextFreeCANBusID)
{
    // The lowest gap wins: with 0, 1 and 3 taken the answer is 2, not 4. With all of 0 to 15 taken
    // the answer is 99, which lies outside the range and means that none is free.
    const struct
    {
        std::vector<int> taken;
        int next;
    } cases[] = { { {}, 0 }, { { 0, 1, 3 }, 2 }, { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, 99 } };

    for (const auto& c : cases)
    {
        auto controller = make<XCANControllerContainer>(130025);
        ASSERT_NE(controller, nullptr);
        for (int busID : c.taken)
        {
            auto panel = make<XControlPanelCANContainer>(130024);
            panel->XsetCANBusID(static_cast<unsigned char>(busID));
            // The temporary owner lets go of the panel here; otherwise it would be deleted at the
            // end of this loop pass while the controller still refers to it.
            controller->XaddChild(panel.release());
        }
        EXPECT_EQ(controller->XgetNextAvailableCANBusID(), c.next);
    }
}

TEST_F(ControlPanelTest, CANPanelsKeepBusIDAndTemplateAndTheControllerRoundTrips)
{
    // The panel's name already contains the bus suffix, as the writer stores it. Loading and
    // writing must neither strip nor repeat it for the texts to match.
    const std::string text = "\n<CAN_CONTROLLER DEF_ID=\"130025\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" "
                             "TEXT_COLOR=\"white\" CONTAINER_WIDTH=\"3000\" CONTAINER_HEIGHT=\"2000\" NAME=\"CAN\">"
                             "\n<CAN_PANEL DEF_ID=\"130024\" COMP_ID=\"1\" DISPLAY_ORDER=\"0\" COMP_COLOR=\"black\" "
                             "BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" CONTAINER_WIDTH=\"800\" CONTAINER_HEIGHT=\"600\" "
                             "NAME=\"Lobby (ID:7)\" BG_COLOR=\"transparentBlack\" SYS=\"TRUE\" BUS_ID=\"7\" RESOURCE=\"R\">"
                             + C_button + "\n</CAN_PANEL>\n</CAN_CONTROLLER>";
    auto controller = make<XCANControllerContainer>(130025);
    auto xml = parsed(text);
    ASSERT_TRUE(controller->XloadXML(xml.get()));
    EXPECT_EQ(written(*controller), text);

    auto* panel = dynamic_cast<XControlPanelCANContainer*>(controller->XgetChildComponent(1));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->XgetCANBusID(), 7);
    EXPECT_EQ(panel->XgetPanelResourceName(), "R");
    // False means that the ID is taken, here by the panel just loaded.
    EXPECT_FALSE(controller->XcheckAvailableCANBusID(7));

    // The clone the platform DSP device makes of its controller copies the panels with their
    // bus IDs, templates and suffixes.
    panel->XsetCANBusID(7);
    auto copy = make<XCANControllerContainer>(130025);
    controller->XobjectClone(copy.get(), true);
    EXPECT_EQ(written(*copy), text);
    ASSERT_EQ(copy->XgetNumberOfChild(), 1);
    auto* copied = dynamic_cast<XControlPanelCANContainer*>(copy->XgetChildComponent(1));
    ASSERT_NE(copied, nullptr);
    // A different address shows that the child was duplicated and not shared between the two
    // controllers.
    EXPECT_NE(copied, panel);
    EXPECT_EQ(copied->XgetCANBusID(), 7);
    EXPECT_EQ(copied->XgetPanelResourceName(), "R");
    EXPECT_EQ(copied->XgetCANIDName(), " (ID:7)");
    EXPECT_FALSE(copy->XcheckAvailableCANBusID(7));

    auto wide = loaded<XControlPanelCANContainer>(130024, "<CAN_PANEL BUS_ID=\"300\"/>");
    // The bus ID is held in an unsigned char, so a larger number wraps: 300 - 256 = 44.
    EXPECT_EQ(wide->XgetCANBusID(), 44);

    wide->XsetName("Hall");
    wide->XsetCANBusID(3);
    // Setting the same ID twice must leave one suffix, "Hall (ID:3)", so the old suffix is
    // replaced and not extended.
    wide->XsetCANBusID(3);
    EXPECT_EQ(wide->XgetComponentName(), "Hall (ID:3)");
}

TEST_F(ControlPanelTest, CANPanelsComeOnlyFromTemplatesAndFreeBusIDs)
{
    auto controller = make<XCANControllerContainer>(130025);
    // Bus IDs run from 0 to 15, so 16 is just past the end. The log names both the template and
    // the ID.
    auto lines = capturedLog([&] { EXPECT_EQ(controller->XcreateSpecificChild("Template_xml", "Hall", 16), nullptr); });
    EXPECT_TRUE(containsMessage(lines, "XCANControllerContainer::XcreateSpecificChild: Error creating child web panel :Template_xml ID :16"));

    // Bus ID 2 is free this time, so the failure comes from the template that cannot be parsed.
    lines = capturedLog([&] { EXPECT_EQ(controller->XcreateSpecificChild("NoSuchTemplate_xml", "Hall", 2), nullptr); });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().message.find("XControlPanelCANContainer->XloadContainerXMLFromResource: Cannot Parse XML from resource:"
                                         "NoSuchTemplate_xml"),
              std::string::npos)
        << lines.front();
    // Neither failed attempt leaves a half-built panel in the controller. A default child is
    // refused too, since it would have no template.
    EXPECT_EQ(controller->XgetNumberOfChild(), 0);
    EXPECT_FALSE(controller->XcreateDefaultChild());
}
} // namespace

namespace
{
// Reports which of a fixed set of property IDs the panel offers. A property outside this set goes
// unnoticed, so a new one has to be added here as well. The result follows the order of the set,
// which is ascending, and the expected lists must do the same.
std::vector<int> listed(XControlPanelContainer& panel)
{
    XPropertyDataList list;
    EXPECT_TRUE(panel.XloadPropertyAttributes(list, true, true));
    std::vector<int> ids;
    for (int id : { 0, 1, 3, 7, 22, 70, 152, 153, 154, 155, 201, 209 })
        if (list.XhasData(static_cast<OrvanePropertyID>(id)))
            ids.push_back(id);
    return ids;
}

TEST_F(ControlPanelTest, EachKindListsItsPanelProperties)
{
    // The password is needed for the logout flag to survive loading, so the two are given
    // together.
    const std::string withPassword = " PASSWORD=\"pw\" TIMEOUT_LOGOUT=\"TRUE\"";
    // Property 209, the timeout time, appears once either timeout flag is on: the third row gets
    // it from TIMEOUT_HOME without a password. The logout properties 152 and 153 need a password
    // and a kind that offers them, so the PC and mini panels list them but the TEVRIN panel does
    // not. The background properties 154 and 155 show up for the platform panel alone among these
    // rows.
    const struct
    {
        OrvaneObjectID id;
        const char* tag;
        std::string attributes;
        std::vector<int> ids;
    } cases[] = {
        { 130007, "PC_PANEL", "", { 70, 201 } },
        { 130007, "PC_PANEL", withPassword, { 70, 152, 153, 201, 209 } },
        { 130007, "PC_PANEL", " TIMEOUT_HOME=\"TRUE\"", { 70, 201, 209 } },
        { 130008, "MINI_PANEL", withPassword, { 152, 153, 201, 209 } },
        { 130024, "CAN_PANEL", "", { 201 } },
        { 130023, "TEVRIN_PANEL", withPassword, { 201, 209 } },
        { 130020, "DRAVIK_PANEL", "", { 70, 154, 155, 201 } },
    };

    for (const auto& c : cases)
    {
        auto panel = loaded<XControlPanelContainer>(c.id, "<" + std::string(c.tag) + c.attributes + "/>");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(listed(*panel), c.ids) << c.tag << c.attributes;
    }
}

TEST_F(ControlPanelTest, PropertyEditsKeepThePasswordRules)
{
    auto panel = loaded(130020, "<DRAVIK_PANEL PASSWORD=\"pw\" AUTO_LOGOUT=\"TRUE\" TIMEOUT_LOGOUT=\"TRUE\" TIMEOUT_HOME=\"TRUE\"/>");
    // The value is taken by copy, so literals can be passed while the panel still receives a named
    // variable.
    const auto edit = [&](int id, juce::var value) { return panel->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), value); };

    // An edit to 0 falls back to 120. Loading treats it differently: a TIMEOUT_TIME of 0 in the
    // XML is kept and written back.
    EXPECT_TRUE(edit(209, 0));
    EXPECT_EQ(panel->XgetTimeoutTime(), 120);
    EXPECT_TRUE(edit(209, 30));
    EXPECT_EQ(panel->XgetTimeoutTime(), 30);
    // Removing the password switches off both logout flags at once, because nobody could log in
    // again to make use of them.
    EXPECT_TRUE(edit(70, ""));
    EXPECT_FALSE(panel->XisAutoLogout());
    EXPECT_FALSE(panel->XisTimeoutLogout());
    EXPECT_TRUE(panel->XisTimeoutHome()) << "timeout home does not need a password";

    EXPECT_TRUE(edit(154, "DEFAULT"));
    EXPECT_EQ(panel->XgetBackgroundColorName(), "");
    // An ID the panel does not know is answered with false, which lets the caller tell it from an
    // accepted edit.
    EXPECT_FALSE(edit(4711, 1));

    auto pc = loaded<XControlPanelContainer>(130007, "<PC_PANEL/>");
    juce::var colour("red");
    EXPECT_FALSE(pc->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(154), colour)) << "only the screen panels edit the background";
}
} // namespace
