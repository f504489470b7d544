// The platform DSP device of a project against the real DravikDsp on the host board, reached
// through the real proxy manager (reading the device's files) and the registry, driven directly
// as the project drives it: the first compile differs, the push runs the netlist with its presets
// and uploads the control devices' configuration, after the next online check nothing differs,
// then a changed preset and a changed rate are told apart.
#include "DravikDesignBesideDaemon.h"

#include "foundation/XUtility.h"
#include "project/XProjectContainer.h"

#include <gmock/gmock.h>

#include <map>

using namespace dravik::test;

namespace
{
/** The hashes of the device's compiled presets, taken without keeping the image. */
std::map<unsigned short, juce::String> compiledPresetHashes(XDravikDSPDevice& device, std::initializer_list<unsigned short> numbers)
{
    std::map<unsigned short, juce::String> hashes;
    XDSPDravikPreset::Ptr presets = device.XgetCompiledPreset();
    if (presets == nullptr)
        return hashes;
    presets->XgenerateAllHash();
    for (const unsigned short preset : numbers)
        hashes[preset] = presets->XgetHash(preset);
    return hashes;
}

class DravikDSPDeviceBesideDaemon : public DravikDesignBesideDaemon
{
protected:
    // As the engine starts the manager: values of proxied parameters only; of the device's
    // files the control devices' configuration.
    DravikDSPDeviceBesideDaemon() : DravikDesignBesideDaemon(OrvaneDravikDeviceProxyMode_LorrinOnly) {}

    void SetUp() override
    {
        DravikDesignBesideDaemon::SetUp();
        project.reset(dynamic_cast<XTestDeviceProject*>(XBaseObject::XcreateObject(C_testDeviceProjectID, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
    }
    void TearDown() override
    {
        project.reset();
        DravikDesignBesideDaemon::TearDown();
    }

    ScopedTestProjectRow projectRow;
    std::unique_ptr<XTestDeviceProject> project;
};

TEST_F(DravikDSPDeviceBesideDaemon, TheDesignIsPushedOnceAndThenToldApartByPresetAndRate)
{
    daemon = startDaemon();
    startManagedClient();
    auto* physical = readyDevice();
    ASSERT_NE(physical, nullptr);
    auto* proxy = dynamic_cast<XDravikDSPDeviceProxy*>(physical->XgetDeviceProxy());
    ASSERT_NE(proxy, nullptr);

    project->presets[0] = { "Morning", false };
    project->presets[5] = { "Evening", false };
    project->presets[199] = { "Night", false };
    project->powerOn = 5;
    auto* stageDSP = addDSPDevice(*project, C_stageDevice, physical, 2, "Stage DSP");
    ASSERT_NE(stageDSP, nullptr);
    auto* gain = addGainChain(*schematicOf(*stageDSP), "Main");
    ASSERT_NE(gain, nullptr);
    for (unsigned short preset : { 0, 5, 199 })
        ASSERT_TRUE(stageDSP->XsetCurrentValueToPreset(preset));
    auto* control = dynamic_cast<XDravikBaseDevice*>(XBaseObject::XcreateObject(701012, project.get(), nullptr));
    ASSERT_NE(control, nullptr);
    control->XsetName("Wall 1");
    project->XaddChild(control);
    ASSERT_TRUE(stageDSP->XaddAssociatedControlDevice(control));

    // The device holds another design: the first compile differs.
    auto c = compile(*stageDSP);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_TRUE(c.push);
    EXPECT_TRUE(c.online);
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_Modified);
    const juce::String netlistHash = stageDSP->XgetCompiledDSPNetlistHash();
    // Only the hashes are kept: the device's images are then held by nothing but the device,
    // so that a transfer reading an image the device let go of is caught (AddressSanitizer).
    const auto presetHashes = compiledPresetHashes(*stageDSP, { 0, 5, 199 });
    const juce::File lorrin = home.child(juce::String(static_cast<long long>(C_daemonID)) + "temp_LorrinConfig.xml");
    ASSERT_TRUE(lorrin.existsAsFile());
    const juce::String lorrinHash = XUtility::XgenerateFileHashCode(lorrin);
    EXPECT_EQ(stageDSP->XgetLorrinConfigHash(), lorrinHash);

    // The push hands the images over and lets go of them at once; the transfer completes.
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(stageDSP->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_FALSE(stageDSP->XhasCompiledImages());
    ASSERT_TRUE(eventually([&] {
        return ! proxy->XisDeviceLoadingInProgress() && proxy->XgetDeviceNetlistHash() == netlistHash
               && physical->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
    }, std::chrono::milliseconds(60000))) << daemon->out();
    for (const auto& [preset, hash] : presetHashes)
        EXPECT_EQ(proxy->XgetDevicePresetHash(preset), hash) << preset;
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & LOCAL_STATUS_LOAD_ERROR, 0u);
    // The uploaded configuration is the local file, byte for byte.
    const juce::File uploaded = device.child("root/data/LorrinConfig.xml");
    ASSERT_TRUE(uploaded.existsAsFile()) << daemon->out();
    EXPECT_EQ(XUtility::XgenerateFileHashCode(uploaded), lorrinHash);

    // After the next online check the device reports what was compiled.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline)) << daemon->out();
    EXPECT_EQ(physical->XgetPhysicalLorrinConfigFileHash(), lorrinHash);
    c = compile(*stageDSP);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_Same);

    // Preset 199 alone changes.
    ASSERT_TRUE(gain->XsetDataValueToPreset(199, 0, 0, 0, 1, juce::var(-500)));
    c = compile(*stageDSP);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_Modified);
    EXPECT_EQ(stageDSP->XgetCompiledDSPNetlistHash(), netlistHash);

    // The design's rate is not the device's.
    schematicOf(*stageDSP)->XsetDSPSamplingRate(DSP_SAMPLING_RATE_96K);
    c = compile(*stageDSP);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_SamplingRate);
}

TEST_F(DravikDSPDeviceBesideDaemon, TheProjectsPipelineCompilesPushesAndThenFindsTheDeviceTheSame)
{
    daemon = startDaemon();
    startManagedClient();
    auto* physical = readyDevice();
    ASSERT_NE(physical, nullptr);
    auto* proxy = dynamic_cast<XDravikDSPDeviceProxy*>(physical->XgetDeviceProxy());
    ASSERT_NE(proxy, nullptr);

    // The project as the engine holds it, with its preset list and one device on the board.
    std::unique_ptr<XProjectContainer> real(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
    ASSERT_NE(real, nullptr);
    ASSERT_NE(real->XgetProjectPresetList(), nullptr);
    ASSERT_TRUE(real->XgetProjectPresetList()->XaddProjectPresetData(0, "Morning", false));
    ASSERT_TRUE(real->XgetProjectPresetList()->XaddProjectPresetData(199, "Night", true));
    real->XsetProjectID("PRJ-STAGE");
    auto* stageDSP = addDSPDevice(*real, C_stageDevice, physical, 2, "Stage DSP");
    ASSERT_NE(stageDSP, nullptr);
    ASSERT_NE(addGainChain(*schematicOf(*stageDSP), "Main"), nullptr);
    for (unsigned short preset : { 0, 199 })
        ASSERT_TRUE(stageDSP->XsetCurrentValueToPreset(preset));

    std::vector<XProjectDeviceStep> steps;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(real->XcompileProjectDevices(steps, status, message)) << message;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].device, stageDSP);
    EXPECT_TRUE(steps[0].push);
    EXPECT_TRUE(steps[0].targetOnline);
    EXPECT_EQ(steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Modified);
    const juce::String netlistHash = stageDSP->XgetCompiledDSPNetlistHash();
    const auto presetHashes = compiledPresetHashes(*stageDSP, { 0, 199 });

    juce::Array<XPhysicalDevice*> pushed;
    ASSERT_TRUE(real->XpushProjectDevices(steps, true, pushed, status, message)) << message;
    EXPECT_TRUE(pushed.contains(physical));
    EXPECT_FALSE(stageDSP->XhasCompiledImages());
    ASSERT_TRUE(eventually([&] {
        return ! proxy->XisDeviceLoadingInProgress() && proxy->XgetDeviceNetlistHash() == netlistHash
               && physical->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
    }, std::chrono::milliseconds(60000))) << daemon->out();
    for (const auto& [preset, hash] : presetHashes)
        EXPECT_EQ(proxy->XgetDevicePresetHash(preset), hash) << preset;
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & LOCAL_STATUS_LOAD_ERROR, 0u);

    // After the next online check the project finds nothing to push.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline)) << daemon->out();
    steps.clear();
    ASSERT_TRUE(real->XcompileProjectDevices(steps, status, message)) << message;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
}
} // namespace
