// The CAN controller and its panels: the panel file of type 14 whose template name loads back
// whatever characters it holds, and the editor hooks that this system answers without editors.
#include "../model/ModelTestSupport.h"

#include "foundation/XXMLUtility.h"
#include "panels/XCANControllerContainer.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

using namespace dravik::test;

namespace
{
// The settings folder belongs to a shared instance, so every test points it at its own temporary
// folder and puts the old value back afterwards.
class CANControllerTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        // The old folder has to be read before the next line overwrites it, or TearDown would
        // restore the temporary path.
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = home.path();
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    static std::string written(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* s) { return object.XupdateXML(s, false, false, false); }).text;
    }

    TempFolder home;
    juce::String previousFolder;
};

class CANPanelFile : public CANControllerTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(CANPanelFile, IsOfTypeFourteenAndLoadsBackWithItsTemplateName)
{
    // The parameters are UTF-8 bytes. The wrapper makes JUCE decode \xc3\xa9 as one character
    // instead of reading two separate ones.
    const juce::String resource = juce::CharPointer_UTF8(GetParam());
    auto panel = make<XControlPanelCANContainer>(130024);
    ASSERT_NE(panel, nullptr);
    panel->XsetName("Lobby");
    panel->XsetCANBusID(7);
    panel->XsetPanelResourceName(resource);

    const juce::File file(home.child("Saved.xml"));
    ASSERT_TRUE(panel->XsavePanelXML(file));
    EXPECT_FALSE(home.child("temp_CANPanel.xml").exists()) << "the temp file was moved over the target";
    juce::String application, version, path = file.getFullPathName();
    OrvaneOemID oem {};
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(path, application, version, oem), 14);

    auto back = make<XControlPanelCANContainer>(130024);
    ASSERT_TRUE(back->XloadPanelXML(path)) << file.loadFileAsString();
    EXPECT_EQ(back->XgetPanelResourceName(), resource);
    EXPECT_EQ(back->XgetCANBusID(), 7);
    // XsetName stored "Lobby" and XsetCANBusID(7) then appended the suffix. Loading a name that
    // already carries the suffix must not append it again.
    EXPECT_EQ(back->XgetComponentName(), "Lobby (ID:7)");
    EXPECT_EQ(written(*back), written(*panel));
}

// These names hold the characters XML reserves, alone and mixed, plus one non-ASCII letter. An
// unescaped one would break the file or change the name.
INSTANTIATE_TEST_SUITE_P(TemplateNames, CANPanelFile,
                         testing::Values("Keypad_xml", "Bar & Grill", "<Hall>", "say \"hi\"", "a&b<c\"d'e>f", "Caf\xc3\xa9"));

TEST_F(CANControllerTest, TheEditorHooksMakeNoEditorAndKnowOnlyTheirOwnPanels)
{
    auto controller = make<XCANControllerContainer>(130025);
    auto other = make<XCANControllerContainer>(130025);
    ASSERT_NE(controller, nullptr);
    // Without release() the temporary unique_ptr would delete the panel at the end of this
    // statement, leaving the pointer dangling.
    auto* own = make<XControlPanelCANContainer>(130024).release();
    controller->XaddChild(own);
    auto* foreign = make<XControlPanelCANContainer>(130024).release();
    other->XaddChild(foreign);

    // Starting from 0 makes the 1 expected below proof that the call wrote the type.
    OrvaneEditingPanelType type = static_cast<OrvaneEditingPanelType>(0);
    juce::Array<XBaseObject*> editors;
    editors.add(own);
    EXPECT_TRUE(controller->XcreateObjectEditor(nullptr, type, editors));
    EXPECT_EQ(type, static_cast<OrvaneEditingPanelType>(1));
    EXPECT_EQ(editors.size(), 1) << "the array is left as it was";

    // Both child calls return false, so the log is what tells them apart: the other controller's
    // panel is reported as not found, the controller's own is not.
    auto lines = capturedLog([&] { EXPECT_FALSE(controller->XcreateObjectEditorForChild(nullptr, foreign)); });
    EXPECT_TRUE(containsMessage(lines, "XCANControllerContainer->XcreateObjectEditorForChild: Child not found!"));
    lines = capturedLog([&] { EXPECT_FALSE(controller->XcreateObjectEditorForChild(nullptr, own)); });
    EXPECT_FALSE(containsMessage(lines, "Child not found!"));
}
} // namespace
