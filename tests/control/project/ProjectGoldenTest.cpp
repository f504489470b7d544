// A project file with a device of every design class of the platform family (the platform DSP
// device with its own control device and CAN controller, a control device, a wall controller, a
// Dante device, a Dante connection detail, a Lua-driven Dante device, a generic, a third-party
// and an HTTP/JSON DSP device), two system components wired by a network-audio cable, presets,
// schedules and the control schematic with its blocks: what loads saves to the same bytes.
#include "../design/CardDeviceTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "design/XDravikDSPDevice.h"
#include "modules/XControlSchematicContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
const juce::File C_resources = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("tests/control/resources");

constexpr OrvaneObjectID C_luaDriverID = 4500002;

class ProjectGoldenTest : public LogCaptureTest
{
protected:
    ProjectGoldenTest()
    {
        XregisterEngineObjects();
        // The platform DSP model of the file carries a CAN bus.
        platformModel = heldDefinition(OrvaneDefintionLibraryType_DravikDevice,
                                       R"(<DEFINITION ID="700700" NAME="HALL_DSP" DESC="Hall processor" PROCESSOR="SHARC_2C" CAN="TRUE"/>)");
        auto& library = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
        auto driver = std::make_unique<XLuaDeviceDriverDefinition>();
        driver->XsetDefinitionName("Amp driver");
        driver->XsetDefinitionDescription("Amp & driver");
        driver->XsetManufacturer("Maker \"M\"");
        driver->XsetDriverAuthor("A. Author");
        driver->XsetDriverCreateDate("2024-05-06 07:08:09");
        driver->XsetDriverSignature("sig<\"&>");
        driver->XsetCustomDriver(true);
        driver->XsetDefinitionID(static_cast<unsigned int>(C_luaDriverID));
        EXPECT_TRUE(library.XreplaceDefinition(static_cast<unsigned int>(C_luaDriverID), driver.release()));
        library.XupdateDefinitionSignature(C_luaDriverID, "sig<\"&>");
    }
    ~ProjectGoldenTest() override
    {
        XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XremoveDefinition(static_cast<unsigned int>(C_luaDriverID));
    }

    std::unique_ptr<ScopedDefinition> platformModel;
};

TEST_F(ProjectGoldenTest, AProjectWithEveryDeviceClassLoadsAndSavesToTheSameBytes)
{
    const std::string fixture = readText(C_resources.getChildFile("ProjectGolden.xml"));
    ASSERT_THAT(fixture, testing::StartsWith("<PROJECT "));
    const auto root = parsed(fixture);
    ASSERT_NE(root, nullptr);

    auto project = make<XProjectContainer>(130001);
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->XloadXML(root.get()));
    // Nine devices (the DSP device's own control device is not a child of the project) and the
    // two wired system components.
    EXPECT_EQ(project->XgetNumberOfChild(), 11);
    // LORRIN_ID "3 7" beside the own control device: the own one first, then the two the
    // project holds under those IDs.
    auto* hall = dynamic_cast<XDravikDSPDevice*>(project->XgetChildComponent(1));
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(hall->XgetDefaultControlDevice(), nullptr);
    ASSERT_NE(hall->XgetAssociatedCANControllerContainer(), nullptr);
    EXPECT_EQ(hall->XgetAssociatedControlDeviceIDList(), juce::Array<std::uint16_t>({ 0xFFFF, 3, 7 }));
    EXPECT_EQ(hall->XgetAssociatedControlDeviceList(),
              juce::Array<XBaseDevice*>({ hall->XgetDefaultControlDevice(), dynamic_cast<XBaseDevice*>(project->XgetChildComponent(3)),
                                          dynamic_cast<XBaseDevice*>(project->XgetChildComponent(7)) }));
    // The texts as the user typed them: an entity written in a text stays text.
    EXPECT_EQ(project->XgetProjectCompanyName(), "Hall &lt;Ltd&gt;");
    EXPECT_EQ(project->XgetProjectNote(), "it's &amp; more");
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 0);
    EXPECT_EQ(project->XgetProjectScheduleContainer()->XgetNumberOfChild(), 2);
    EXPECT_EQ(project->XgetProjectControlSchematic()->XgetNumberOfChild(), 5);
    const std::string saved =
        writtenBy([&](juce::FileOutputStream* stream) { return project->XupdateXML(stream, true, true, true); }).text;
    EXPECT_EQ("\n" + fixture, saved + "\n");
}
} // namespace
