// The DSP schematic compiler's own output run by the daemon on the host board. A two-core
// schematic of the DSP fixture library (two sources, gains, a mixing gain closed by a feedback
// block, an output on each path, two named presets) is compiled by XSchematicContainer into
// netlist and preset images:
// - deployed to the real DravikDsp with the requests of a deployment, both cores run it, every
//   compiled parameter target is a key holding its compiled value, a client write of one of its
//   "/DSP/" keys is taken, and each compiled preset recalled gives the values it holds;
// - loaded by the board logic on the simulated board, each core has received, through the
//   memory the daemon shares with it, its compiled section byte for byte.
#include "DesignDeployment.h"
#include "control/compilable/DSPFixtureLibrary.h"
#include "control/compilable/SchematicFixtureDevice.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XSchematicContainer.h"
#include "image/XImageCacheFile.h"
#include "model/XLink.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace
{
constexpr OrvaneObjectID C_source = 1;
constexpr OrvaneObjectID C_gain = 5;
constexpr OrvaneObjectID C_sink = 8;
constexpr OrvaneObjectID C_feedback = 64000;
constexpr unsigned char C_gainParameter = 1;
constexpr unsigned char C_muteParameter = 2;
const std::vector<std::uint16_t> C_presets = { 0, 1 };

/** The schematic of a project, compiled for the fixture's two-core device. */
class CompiledSchematic
{
public:
    CompiledSchematic()
    {
        XregisterEngineObjects();
        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        EXPECT_NE(project, nullptr);
        if (project == nullptr)
            return;
        schematic.reset(dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, project.get(), nullptr)));
        EXPECT_NE(schematic, nullptr);
        if (schematic == nullptr)
            return;
        schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, 2);
        schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
        build();
    }

    /** Compiles into the design's images as the device design prepares them; false with the
        compiler's message on a failure. */
    bool compile(Design& design)
    {
        design.netlist->XinitializeNetlistHeader(C_deviceID, 2);
        design.presets->XinitializePresetHeader(C_deviceID);
        // The device design enables each preset of the project under its name and mute action.
        for (const std::uint16_t preset : C_presets)
        {
            juce::String name;
            bool mute = false;
            if (project->XgetProjectPresetEntry(preset, name, mute))
                design.presets->XenablePreset(preset, name, mute);
        }
        XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
        config->XsetDeviceID(C_deviceID);
        OrvaneResultStatus status = OrvaneResultStatus_None;
        message.clear();
        return schematic->XcompileSchematic(&device, design.netlist.get(), design.presets.get(), config.get(), status, message);
    }

    /** The cores the blocks were placed on. */
    std::set<int> cores() const
    {
        std::set<int> used;
        for (const auto* block : blocks)
            used.insert(block->XgetDSPCore());
        return used;
    }

    juce::String message;

private:
    static constexpr juce::uint64 C_deviceID = 0x11;

    XDSPCompilableComponent* add(OrvaneObjectID id, int inGroups, int outGroups, const juce::String& name)
    {
        auto* made = XBaseObject::XcreateObject(id, dynamic_cast<XBaseObject*>(schematic.get()), nullptr);
        auto* block = dynamic_cast<XDSPCompilableComponent*>(made);
        EXPECT_NE(block, nullptr) << id;
        if (block == nullptr)
        {
            delete made;
            return nullptr;
        }
        block->XsetDSPDeviceType(OrvaneDSPType_Dravik);
        block->XsetName(name);
        if (inGroups > 0)
        {
            EXPECT_TRUE(block->XsetNumberOfInGroup(inGroups));
        }
        if (outGroups > 0)
        {
            EXPECT_TRUE(block->XsetNumberOfOutGroup(outGroups));
        }
        schematic->XaddChild(block);
        blocks.push_back(block);
        return block;
    }

    static void connect(XConnectivityComponent* from, int output, XConnectivityComponent* to, int input)
    {
        ASSERT_TRUE(from != nullptr && to != nullptr);
        XIO* point = from->XgetOutputPoint(output);
        ASSERT_NE(point, nullptr);
        ASSERT_NE(point->XcreateNewOutputLink(from->XgetComponentID(), output, to->XgetComponentID(), input), nullptr);
    }

    /** source A -> gain A -> mixer (3 in) -> gain out -> output; source B -> gain B -> mixer;
        mixer -> feedback -> mixer's third input; gain B -> second output. The presets set the
        gains and mutes apart from the current values. */
    void build()
    {
        auto* sourceA = add(C_source, 0, 1, "In A");
        auto* sourceB = add(C_source, 0, 1, "In B");
        auto* gainA = add(C_gain, 1, 1, "Gain A");
        auto* gainB = add(C_gain, 1, 2, "Gain B");
        auto* mixer = add(C_gain, 3, 2, "Mixer");
        auto* feedback = add(C_feedback, 1, 1, "Loop");
        auto* gainOut = add(C_gain, 1, 1, "Gain Out");
        auto* outMain = add(C_sink, 1, 0, "Out Main");
        auto* outAux = add(C_sink, 1, 0, "Out Aux");
        connect(sourceA, 0, gainA, 0);
        connect(sourceB, 0, gainB, 0);
        connect(gainA, 0, mixer, 0);
        connect(gainB, 0, mixer, 1);
        connect(mixer, 1, feedback, 0);
        connect(feedback, 0, mixer, 2);
        connect(mixer, 0, gainOut, 0);
        connect(gainOut, 0, outMain, 0);
        connect(gainB, 1, outAux, 0);

        struct Values
        {
            int gain;
            int mute;
        };
        const std::map<XDSPCompilableComponent*, std::vector<Values>> values = {
            // current, preset 0, preset 1
            { gainA, { { -600, 0 }, { -1200, 1 }, { 300, 0 } } },
            { gainOut, { { -100, 0 }, { -2000, 0 }, { 600, 1 } } },
        };
        for (const auto& [block, sets] : values)
        {
            for (size_t set = sets.size(); set-- > 0;)
            {
                EXPECT_TRUE(block->XsetCurrentValue(0, 0, 0, C_gainParameter, juce::var(sets[set].gain)));
                EXPECT_TRUE(block->XsetCurrentValue(1, 255, 0, C_muteParameter, juce::var(sets[set].mute)));
                if (set > 0)
                {
                    EXPECT_TRUE(block->XsetCurrentValueToPreset(static_cast<int>(set - 1)));
                }
            }
        }
        for (auto* block : { sourceA, sourceB, gainB, mixer, feedback, outMain, outAux })
            for (const std::uint16_t preset : C_presets)
                EXPECT_TRUE(block->XsetCurrentValueToPreset(preset));
        project->XsetProjectPresetName(0, "Speech");
        project->XsetProjectPresetName(1, "Music");
    }

    dravik::test::ScopedDSPFixtureLibrary library;
    dravik::test::XFixtureSchematicDevice device;
    std::unique_ptr<XProjectContainer> project;
    std::unique_ptr<XSchematicContainer> schematic;
    std::vector<XDSPCompilableComponent*> blocks;
};

/** The bytes of a core's section that the netlist announces as its image (the length word at
    the end of the section). */
Bytes compiledSection(const Bytes& netlist, unsigned int core)
{
    const size_t section = core * XDSPDravikNetlist::C_sectionSize;
    const size_t length = XImageCacheFile::XgetBigEndian16(netlist.data() + section + XDSPDravikNetlist::C_sectionSize - 4);
    return Bytes(netlist.begin() + static_cast<long>(section), netlist.begin() + static_cast<long>(section + length));
}

/** Whether a preset recall loads the key: its type field (after the module's permanent ID) is
    0, 2, 3, 4, 5 or 9. */
bool recalledType(const std::string& target)
{
    juce::StringArray fields;
    fields.addTokens(juce::String(target), "/", "");
    const juce::String type = fields.size() > 4 ? fields[4] : juce::String();
    return juce::StringArray { "0", "2", "3", "4", "5", "9" }.contains(type);
}

class CompiledSchematicDeploymentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        makeDeviceFolders(root);
        ASSERT_TRUE(compiled.compile(design)) << compiled.message;
        ASSERT_EQ(compiled.cores(), (std::set<int> { 0, 1 })) << "the design is to run on both cores";
    }

    dravik::test::TempFolder root;
    CompiledSchematic compiled;
    Design design;
};
} // namespace

TEST_F(CompiledSchematicDeploymentTest, TheDaemonRunsTheCompiledDesignOnBothCoresAndRecallsItsPresets)
{
    const auto targets = design.netlistTargets();
    ASSERT_FALSE(targets.empty());
    std::map<std::string, int> compiledValues(targets.begin(), targets.end());

    Daemon daemon(root.path(), { "0" });
    ASSERT_TRUE(daemon.waitFor("Device muted", std::chrono::seconds(60))) << daemon.out();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon.out();
    const size_t before = daemon.out().size();

    deploy(control, design, C_presets);
    ASSERT_TRUE(daemon.waitFor("Device unmuted", std::chrono::seconds(60))) << daemon.out();
    const std::string run = daemon.out().substr(before);
    EXPECT_NE(run.find("Core1 netlist running normally."), std::string::npos) << run;
    EXPECT_NE(run.find("Core2 netlist running normally."), std::string::npos) << run;
    const Bytes netlist = design.netlistBytes();
    EXPECT_NE(run.find("Length of Netlist1: " + std::to_string(compiledSection(netlist, 0).size())
                       + "  Netlist2: " + std::to_string(compiledSection(netlist, 1).size())),
              std::string::npos)
        << run;

    for (const auto& [target, value] : targets)
        EXPECT_EQ(get(control, target), std::to_string(value)) << target << daemon.out();

    // Each preset recalled gives the values it holds to the keys of the netlist whose type a
    // recall loads; a value of a key of another type (the mutes, type 1) is passed over and
    // the key keeps its compiled value. A preset also carries values of parameters that make
    // no key (the microphone preamplifier's), which have nothing to reach. Some of the
    // recalled values differ from the compiled ones, so the recall is seen to change keys.
    for (const std::uint16_t preset : C_presets)
    {
        SCOPED_TRACE(preset);
        ASSERT_TRUE(recall(control, preset)) << daemon.out();
        int recalled = 0;
        int changed = 0;
        int passedOver = 0;
        for (const auto& [target, value] : design.presetValues(preset))
        {
            if (compiledValues.count(target) == 0)
                continue;
            if (! recalledType(target))
            {
                ++passedOver;
                EXPECT_EQ(get(control, target), std::to_string(compiledValues[target])) << target;
                continue;
            }
            ++recalled;
            EXPECT_EQ(get(control, target), std::to_string(value)) << target << daemon.out();
            changed += value != compiledValues[target] ? 1 : 0;
        }
        EXPECT_GE(recalled, 20);
        EXPECT_GE(changed, 2);
        EXPECT_EQ(passedOver, 4) << "one mute per gain block";
    }

    // A client writes the compiled gain of the first gain block (its current value -6 dB).
    const auto gain = std::find_if(targets.begin(), targets.end(), [](const auto& target) { return target.second == -600; });
    ASSERT_NE(gain, targets.end());
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, gain->first, "-345")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_EQ(get(control, gain->first), "-345");
}

/** The board logic on the simulated board, in this process, so that the cores can be looked at. */
class CompiledSchematicOnTheBoard : public dravik::test::DeviceBoardTest
{
protected:
    CompiledSchematic compiled;
    Design design;
};

TEST_F(CompiledSchematicOnTheBoard, EachCoreReceivesItsCompiledSectionByteForByte)
{
    ASSERT_TRUE(compiled.compile(design)) << compiled.message;
    const Bytes netlist = design.netlistBytes();
    ASSERT_TRUE(dravik::test::writeText(root.child("root/data/dravik_netlist"), asText(netlist)));
    bool loaded = false;
    quietly([&] { loaded = logic->netlist_init(true); });
    ASSERT_TRUE(loaded) << console;

    for (int core = 0; core < 2; ++core)
    {
        SCOPED_TRACE(core);
        const Bytes section = compiledSection(netlist, static_cast<unsigned int>(core));
        ASSERT_GT(section.size(), 24u) << "a section with modules after its header";
        ASSERT_TRUE(eventually([&] { return this->core(core).netlistRunning(); })) << console;

        // What the core took from its ring: the header command announcing the image's whole
        // words, the words, and the one word more the firmware is sent: the four bytes of the
        // file that follow the whole words.
        const std::vector<uint32_t> image = this->core(core).netlistImage();
        ASSERT_EQ(image.size(), section.size() / 4);
        const auto commands = this->core(core).commandsTaken();
        size_t header = commands.size();
        for (size_t at = commands.size(); at-- > 0 && header == commands.size();)
        {
            if (commands[at].value != image.size() || at + image.size() + 1 >= commands.size())
                continue;
            bool words = true;
            for (size_t i = 0; i < image.size() && words; ++i)
                words = commands[at + 1 + i].value == image[i];
            if (words)
                header = at;
        }
        ASSERT_LT(header, commands.size()) << "no netlist image in the core's ring";
        Bytes received;
        for (size_t i = header + 1; i <= header + image.size() + 1; ++i)
            for (int shift = 24; shift >= 0; shift -= 8)
                received.push_back(static_cast<std::uint8_t>(commands[i].value >> shift));
        const size_t start = core * XDSPDravikNetlist::C_sectionSize;
        const Bytes expected(netlist.begin() + static_cast<long>(start),
                             netlist.begin() + static_cast<long>(start + received.size()));
        EXPECT_EQ(received, expected);
    }
}
