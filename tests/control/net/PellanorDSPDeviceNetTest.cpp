// The older family's DSP device of a project end to end: the project's own pipeline compiles it
// and pushes it through the registry's physical device and the real Pellanor DSP proxy to a
// simulated processor on loopback that keeps what it is loaded with and reports it back. One
// core and 70 presets reach the processor; what the processor then reports makes the next
// compile find the device the same, and a change of one preset is found and loaded alone.
#include "PellanorDSPPeer.h"
#include "PellanorDesignNetSupport.h"

#include "compilable/XSchematicContainer.h"
#include "design/XPellanorDSPDevice.h"
#include "image/XDSPPellanorNetlist.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr OrvaneObjectID C_dsp8 = 700000;

class PellanorDSPDeviceNet : public PellanorDesignNetTest
{
protected:
    void SetUp() override
    {
        PellanorDesignNetTest::SetUp();
        peer = std::make_unique<PellanorDSPPeer>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return peer->respond(request); });
    }

    XPellanorDSPPhysicalDevice* readyDevice()
    {
        auto* physical = registeredDevice<XPellanorDSPPhysicalDevice>("PELLANOR DSP8");
        dspProxy = dynamic_cast<XPellanorDSPDeviceProxy*>(proxy);
        return dspProxy != nullptr ? physical : nullptr;
    }

    /** The project's presets and the DSP8 mapped to the physical device. */
    XPellanorDSPDevice* projectWithDevice(XPhysicalDevice* physical)
    {
        auto* presets = project->XgetProjectPresetList();
        EXPECT_NE(presets, nullptr);
        if (presets == nullptr)
            return nullptr;
        EXPECT_TRUE(presets->XaddProjectPresetData(0, "Morning", false));
        EXPECT_TRUE(presets->XaddProjectPresetData(5, "Evening", true));
        EXPECT_TRUE(presets->XaddProjectPresetData(69, "Last", true));
        EXPECT_TRUE(presets->XaddProjectPresetData(70, "Beyond", false));
        EXPECT_TRUE(presets->XaddProjectPresetData(199, "Night", true));
        auto* dsp = addDevice<XPellanorDSPDevice>(C_dsp8, physical, "Foyer DSP");
        if (dsp == nullptr)
            return nullptr;
        auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, dsp, nullptr));
        EXPECT_NE(schematic, nullptr);
        if (schematic == nullptr)
            return nullptr;
        schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
        schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
        dsp->XaddChild(schematic);
        return dsp;
    }

    struct Pass
    {
        std::vector<XProjectDeviceStep> steps;
        juce::String netlistHash;
        juce::String presetHash[PellanorDSPPeer::C_presetCount];
    };

    /** One compile of the project; the images' hashes kept before a push lets go of them. */
    Pass compile()
    {
        Pass pass;
        pass.steps = compileProject();
        if (auto* device = dynamic_cast<XPellanorDSPDevice*>(pass.steps.empty() ? nullptr : pass.steps[0].device);
            device != nullptr && device->XhasCompiledImages())
        {
            pass.netlistHash = device->XgetCompiledNetlist()->XgetHash();
            device->XgetCompiledPreset()->XgenerateAllHash();
            for (int n = 0; n < PellanorDSPPeer::C_presetCount; ++n)
                pass.presetHash[n] = device->XgetCompiledPreset()->XgetHash(static_cast<std::uint16_t>(n));
        }
        return pass;
    }

    /** The project's push of what the pass compiled, finished on the processor. */
    void push(Pass& pass)
    {
        ASSERT_EQ(pushProject(pass.steps).size(), 1);
        ASSERT_TRUE(eventually([&] {
            return ! dspProxy->XisDeviceLoadingInProgress() && dspProxy->XgetDeviceNetlistHash() == pass.netlistHash
                   && proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
        }, std::chrono::milliseconds(30000))) << commandsText() << " loading " << proxy->XisDeviceLoadingInProgress()
                                                << " ready " << proxy->XisDeviceReady() << " hash " << dspProxy->XgetDeviceNetlistHash();
        ASSERT_TRUE(proxy->XwaitForRunningCommands(20000));
    }

    std::string commandsText()
    {
        std::string out;
        for (const auto command : sim->commands())
            if (command != PellanorCPU_NetlistLoadData && command != PellanorCPU_NetlistReadData && command != PellanorCPU_PresetLoadData
                && command != PellanorCPU_PresetReadData && command != PellanorCPU_SchematicLoadData && command != PellanorCPU_SchematicReadData)
                out += std::to_string(command) + " ";
        return out;
    }

    std::unique_ptr<PellanorDSPPeer> peer;
    XPellanorDSPDeviceProxy* dspProxy = nullptr;
};
} // namespace

TEST_F(PellanorDSPDeviceNet, ThePushedDesignIsFoundTheSameAndOnePresetChangeIsLoadedAlone)
{
    auto* physical = readyDevice();
    ASSERT_NE(physical, nullptr);
    auto* device = projectWithDevice(physical);
    ASSERT_NE(device, nullptr);

    // The processor holds nothing yet: the first compile differs.
    auto first = compile();
    ASSERT_EQ(first.steps.size(), 1u);
    EXPECT_TRUE(first.steps[0].push);
    EXPECT_TRUE(first.steps[0].targetOnline);
    EXPECT_EQ(first.steps[0].targetName, "Foyer");
    EXPECT_EQ(first.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Modified);
    ASSERT_TRUE(device->XhasCompiledImages());
    // The older netlist is of one core.
    auto* netlist = dynamic_cast<XDSPPellanorNetlist*>(device->XgetCompiledNetlist());
    ASSERT_NE(netlist, nullptr);

    sim->clearRecords();
    ASSERT_NO_FATAL_FAILURE(push(first));
    EXPECT_FALSE(device->XhasCompiledImages());
    // Deployed and verified: netlist and schematic once, the named presets below 70 only.
    EXPECT_EQ(sentCount(PellanorCPU_NetlistLoadBegin), 1u);
    EXPECT_EQ(sentCount(PellanorCPU_SchematicLoadBegin), 1u);
    EXPECT_EQ(sentCount(PellanorCPU_RunNetlist), 1u);
    auto loaded = peer->takeLoadedPresets();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_THAT(loaded, ElementsAre(0, 5, 69));
    EXPECT_EQ(peer->netlistHash(), first.netlistHash);
    EXPECT_EQ(peer->presetName(69), "Last");
    const auto masks = peer->masksSeen();
    ASSERT_EQ(masks.size(), 1u);
    ASSERT_EQ(masks[0].size(), 70u);
    for (size_t n = 0; n < 70; ++n)
        EXPECT_EQ(masks[0][n], (n == 0 || n == 5 || n == 69) ? 0 : 0xFF) << n;

    // The processor now reports what was compiled.
    auto second = compile();
    ASSERT_EQ(second.steps.size(), 1u);
    EXPECT_EQ(second.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
    EXPECT_FALSE(second.steps[0].needsImages);
    EXPECT_EQ(second.netlistHash, first.netlistHash);

    // Only preset 69 differs: found, and loaded without the netlist.
    project->XsetProjectPresetName(69, "Final");
    auto third = compile();
    ASSERT_EQ(third.steps.size(), 1u);
    EXPECT_EQ(third.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Modified);
    EXPECT_EQ(third.netlistHash, first.netlistHash);
    for (int n = 0; n < 69; ++n)
        EXPECT_EQ(third.presetHash[n], first.presetHash[n]) << n;
    EXPECT_NE(third.presetHash[69], first.presetHash[69]);
    sim->clearRecords();
    ASSERT_NO_FATAL_FAILURE(push(third));
    EXPECT_EQ(sentCount(PellanorCPU_NetlistLoadBegin), 0u);
    EXPECT_THAT(peer->takeLoadedPresets(), ElementsAre(69));
    EXPECT_EQ(peer->presetName(69), "Final");
    EXPECT_EQ(compile().steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
}

TEST_F(PellanorDSPDeviceNet, APresetWhoseNameIsEmptiedLeavesTheProcessorAndTheNextCompileFindsItTheSame)
{
    auto* physical = readyDevice();
    ASSERT_NE(physical, nullptr);
    ASSERT_NE(projectWithDevice(physical), nullptr);
    auto first = compile();
    ASSERT_NO_FATAL_FAILURE(push(first));
    ASSERT_EQ(peer->heldPresets(), (std::set<uint16_t> { 0, 5, 69 }));
    peer->takeLoadedPresets();

    // An empty name takes the preset out of the project's list; the processor is told to drop it.
    project->XsetProjectPresetName(5, "");
    auto cleared = compile();
    ASSERT_EQ(cleared.steps.size(), 1u);
    EXPECT_EQ(cleared.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Modified);
    EXPECT_TRUE(cleared.presetHash[5].isEmpty());
    ASSERT_NO_FATAL_FAILURE(push(cleared));
    // The presets that stay are not loaded again.
    EXPECT_TRUE(peer->takeLoadedPresets().empty());
    ASSERT_FALSE(peer->masksSeen().empty());
    EXPECT_EQ(peer->masksSeen().back()[5], 0xFF);
    EXPECT_EQ(peer->heldPresets(), (std::set<uint16_t> { 0, 69 }));
    EXPECT_EQ(compile().steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
}
