// A design deployed to the real DravikDsp as the design software deploys it: netlist init, the
// netlist image uploaded to "/Dev/Netlist" (the file "/root/data/dravik_netlist"), one upload
// per preset, netlist run. Afterwards every parameter target the netlist names is a key holding
// its compiled value, a Set takes and reads back, and each preset recalled gives its values.
//
// The images come from core/image's writers; CompiledSchematicDeploymentTest deploys the
// DSP schematic compiler's own images the same way (DesignDeployment.h).
#include "DesignDeployment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace e2e;

namespace
{
/** A small design on both cores: two gains, a mute and a meter, and two presets. */
Design smallDesign()
{
    Design design;
    XDSPDravikNetlist& netlist = *design.netlist;
    netlist.XinitializeNetlistHeader(0x11, 2);
    EXPECT_TRUE(netlist.XwriteBinaryDataArray(0, 0x0102));
    EXPECT_TRUE(netlist.XwriteBinaryDataArray(1, 0x0304));
    netlist.XsetHeaderNumOfModule(0, 1);
    netlist.XsetHeaderNumOfModule(1, 1);
    EXPECT_TRUE(netlist.XwritePermID(12));
    EXPECT_TRUE(netlist.XwriteDynamicID(0x005));
    EXPECT_TRUE(netlist.XwritePermID(30));
    EXPECT_TRUE(netlist.XwriteDynamicID(0x1007));
    const std::pair<const char*, int> targets[] = {
        { "/DSP/Gain_0/12/0/3/0/9", -6 },
        { "/DSP/Gain_0/12/0/4/0/9", 3 },
        { "/DSP/Mute_0/30/0/0/0/1", 1 },
        { "/DSP/Meter_0/30/5/0/0/2", 0 },
    };
    for (const auto& [target, value] : targets)
        EXPECT_TRUE(netlist.XwriteParameterTarget(target, value));
    netlist.XupdateNetlistSize();
    netlist.XgenerateHash();

    XDSPDravikPreset& presets = *design.presets;
    presets.XinitializePresetHeader(0x11);
    EXPECT_TRUE(presets.XenablePreset(0, "Speech", false));
    EXPECT_TRUE(presets.XwriteNextPresetValue(0, "/DSP/Gain_0/12/0/3/0/9", -20));
    EXPECT_TRUE(presets.XwriteNextPresetValue(0, "/DSP/Mute_0/30/0/0/0/1", 0));
    EXPECT_TRUE(presets.XenablePreset(1, "Music", false));
    EXPECT_TRUE(presets.XwriteNextPresetValue(1, "/DSP/Gain_0/12/0/3/0/9", 4));
    EXPECT_TRUE(presets.XwriteNextPresetValue(1, "/DSP/Gain_0/12/0/4/0/9", -9));
    presets.XgenerateAllHash();
    return design;
}

class DeploymentTest : public ::testing::Test
{
protected:
    void SetUp() override { makeDeviceFolders(root); }

    dravik::test::TempFolder root;
};
} // namespace

TEST_F(DeploymentTest, ADeployedDesignHoldsItsValuesTakesWritesAndRecallsItsPresets)
{
    const Design design = smallDesign();
    const auto targets = design.netlistTargets();
    ASSERT_EQ(targets.size(), 4u);

    // A device without a netlist yet, as a new device meets its first deployment.
    Daemon daemon(root.path(), {"0"});
    ASSERT_TRUE(daemon.waitFor("Device muted", std::chrono::seconds(60))) << daemon.out();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon.out();

    deploy(control, design, {0, 1});
    const Bytes netlist = design.netlistBytes();
    EXPECT_TRUE(dravik::test::readText(root.child("root/data/dravik_netlist")) == std::string(netlist.begin(), netlist.end()));
    for (const std::uint16_t preset : {0, 1})
    {
        const Bytes bytes = design.presetBytes(preset);
        EXPECT_TRUE(dravik::test::readText(root.child("root/data/dravik_preset_" + std::to_string(preset)))
                    == std::string(bytes.begin(), bytes.end()))
            << "preset " << preset;
    }
    EXPECT_TRUE(daemon.waitFor("Device unmuted", std::chrono::seconds(30))) << daemon.out();

    for (const auto& [target, value] : targets)
        EXPECT_EQ(get(control, target), std::to_string(value)) << target << daemon.out();

    const std::string gain = targets.front().first;
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, gain, "-33")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_EQ(get(control, gain), "-33");

    for (const std::uint16_t preset : {0, 1})
    {
        SCOPED_TRACE(preset);
        EXPECT_TRUE(recall(control, preset));
        const auto values = design.presetValues(preset);
        ASSERT_EQ(values.size(), 2u);
        for (const auto& [target, value] : values)
            EXPECT_EQ(get(control, target), std::to_string(value)) << target << daemon.out();
    }
}
