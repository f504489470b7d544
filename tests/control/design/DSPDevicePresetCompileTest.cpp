// The presets of a DSP device design after its compile: the design enables each preset of the
// project with its name and mute action, or clears it, and its schematic's compile writes the
// module values into those presets as they stand. Both families: the platform DSP device (200
// presets, mute flag in header byte 6) and the older DSP8 (70 presets, mute flag in byte 65).
#include "DravikDSPDeviceTestSupport.h"

#include "../compilable/DSPFixtureLibrary.h"
#include "../registry/RegistryTestSupport.h"

#include "definitions/XDefinitionLookup.h"
#include "design/XPellanorDSPDevice.h"
#include "image/XDSPPellanorPreset.h"
#include "project/XProjectObjects.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_platformDSP = 7100711;
constexpr OrvaneObjectID C_withholdingProject = 7100712;
constexpr OrvaneObjectID C_dsp8 = 700000;
constexpr std::uint64_t C_platformID = 0x021122334466ULL;
constexpr std::uint64_t C_olderID = 0x001DC1000702ULL;

/** A project whose preset list has lost some entries while its name table still names them:
    the design clears those presets. */
class XWithholdingProject : public XTestDeviceProject
{
public:
    bool XgetProjectPresetEntry(unsigned short preset, juce::String& name, bool& mute) const override
    {
        return withheld.count(preset) == 0 && XTestDeviceProject::XgetProjectPresetEntry(preset, name, mute);
    }
    std::set<unsigned short> withheld;
};

/** The mute byte of a preset's header, or -1 for a preset without a segment. */
int muteByte(XDSPOrvanePreset& presets, std::uint16_t preset, int offset)
{
    unsigned int length = 0;
    const unsigned char* bytes = presets.XgetFilledPresetBuffer(preset, length);
    return bytes != nullptr && length > static_cast<unsigned int>(offset) ? bytes[offset] : -1;
}

Compiled compileDevice(XBaseDevice& device)
{
    XDeviceIDMap ids, dsp;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    Compiled c;
    c.result = device.XcompileDevice(ids, dsp, parameters, types, c.push, c.target, c.online, c.change, c.message, c.status);
    return c;
}

class DSPDevicePresetCompileTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        XregisterEngineObjects();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        library = std::make_unique<ScopedDSPFixtureLibrary>();
        const auto element = parsed(R"(<DEFINITION ID="7100711" NAME="DSP_PRESETS" DESC="DSP with presets" PROCESSOR="SHARC_2C"/>)");
        auto definition = std::make_unique<XDravikDeviceDefinition>();
        ASSERT_EQ(definition->XloadXML(element.get()), C_platformDSP);
        deviceDefinition = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, C_platformDSP, std::move(definition));
        rows = { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_platformDSP, C_platformDSP),
                 XObjectFactory::XclassRow<XWithholdingProject>(C_withholdingProject, C_withholdingProject) };
        ASSERT_TRUE(XObjectFactory::XaddRows(rows));
        project.reset(dynamic_cast<XWithholdingProject*>(XBaseObject::XcreateObject(C_withholdingProject, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
        // 0 and 69 carry the mute action, 1 does not; 5 has no name and 7 no entry any more.
        project->presets[0] = { "Morning", true };
        project->presets[1] = { "Noon", false };
        project->presets[5] = { "", true };
        project->presets[7] = { "Gone", true };
        project->presets[69] = { "Last", true };
        project->withheld = { 7 };
    }
    void TearDown() override
    {
        project.reset();
        XObjectFactory::XremoveRows(rows);
        deviceDefinition.reset();
        library.reset();
        XDefinitionLookup::XsetCurrent(nullptr);
        XPhysicalDeviceManager::XclearInstance();
        RegistryTest::TearDown();
    }

    /** What the compiled presets hold for the project's presets, by number: whether the
        preset has a segment, its name and its mute byte. */
    void expectPresets(XDSPOrvanePreset& presets, int muteOffset)
    {
        struct Expected
        {
            std::uint16_t preset;
            juce::String name;
            int mute;
        };
        for (const Expected& e : { Expected { 0, "Morning", 0xFF }, Expected { 1, "Noon", 0x00 }, Expected { 69, "Last", 0xFF },
                                   Expected { 5, "", -1 }, Expected { 7, "", -1 }, Expected { 2, "", -1 } })
        {
            SCOPED_TRACE(e.preset);
            EXPECT_EQ(presets.XgetPresetName(e.preset), e.name);
            EXPECT_EQ(muteByte(presets, e.preset, muteOffset), e.mute);
        }
    }

    std::unique_ptr<ScopedDSPFixtureLibrary> library;
    std::unique_ptr<ScopedDefinition> deviceDefinition;
    std::vector<XObjectFactoryRow> rows;
    ScopedTestProjectRow projectRow;
    std::unique_ptr<XWithholdingProject> project;
};
} // namespace

TEST_F(DSPDevicePresetCompileTest, ThePlatformDevicesPresetsKeepTheirMuteActionAndClearedOnesStayCleared)
{
    auto proxy = makeMessageLocked<XRecordingProxy<XDravikDSPDeviceProxy>>(dravikIdentity(C_platformID, "Rack", "DRAVIK MOSK1"));
    auto physical = makeMessageLocked<XDravikDSPPhysicalDevice>(proxy.get());
    auto* device = addDSPDevice(*project, C_platformDSP, physical.get(), 2, "Hall DSP");
    ASSERT_NE(device, nullptr);
    auto* schematic = schematicOf(*device);
    ASSERT_NE(schematic, nullptr);
    ASSERT_NE(addGainChain(*schematic, "Hall"), nullptr);
    for (unsigned short preset : { 0, 1, 69 })
        ASSERT_TRUE(device->XsetCurrentValueToPreset(preset));

    const auto c = compileDevice(*device);
    ASSERT_TRUE(c.result) << c.message;
    XDSPDravikPreset* presets = device->XgetCompiledPreset();
    ASSERT_NE(presets, nullptr);
    expectPresets(*presets, 6);
    // The values went into the presets the design enabled.
    for (unsigned short preset : { 0, 1, 69 })
        EXPECT_TRUE(presets->XhasPreset(preset)) << preset;
}

TEST_F(DSPDevicePresetCompileTest, TheOlderDevicesPresetsKeepTheirMuteActionAndClearedOnesStayCleared)
{
    auto* identity = new XPellanorDeviceID();
    identity->XsetDeviceID(C_olderID);
    identity->XsetDeviceName("Old rack");
    identity->XsetDeviceModelName("PELLANOR DSP8");
    auto proxy = makeMessageLocked<XRecordingProxy<XPellanorDSPDeviceProxy>>(identity);
    proxy->XsetDeviceDefinitionCache(definitionFor("PELLANOR DSP8"));
    auto physical = makeMessageLocked<XPellanorDSPPhysicalDevice>(proxy.get());

    auto* device = dynamic_cast<XPellanorDSPDevice*>(XBaseObject::XcreateObject(C_dsp8, project.get(), physical.get()));
    ASSERT_NE(device, nullptr);
    device->XsetName("Old DSP");
    project->XaddChild(device);
    auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, device, nullptr));
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
    device->XaddChild(schematic);

    const auto c = compileDevice(*device);
    ASSERT_TRUE(c.result) << c.message;
    XDSPOrvanePreset* presets = device->XgetCompiledPreset();
    ASSERT_NE(presets, nullptr);
    expectPresets(*presets, XDSPPellanorPreset::C_muteOffset);
    for (unsigned short preset : { 0, 1, 69 })
        EXPECT_TRUE(presets->XhasPreset(preset)) << preset;
    EXPECT_FALSE(presets->XhasPreset(7));
}
