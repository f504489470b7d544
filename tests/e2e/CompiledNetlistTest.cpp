// A netlist image as the design side compiles it (core/image's writers), placed where an upload
// leaves it and loaded by the real DravikDsp on the host board: on a one-core model and on a
// two-core model the daemon finds the module table, the triggers and the records where the
// image put them, both cores take their sections and run them, and the keys take values.
#include "DesignDeployment.h"

#include "image/XDSPDravikNetlist.h"
#include "micro/SimulatedMicro.h"
#include "upgrade/UpgradeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace e2e;

namespace
{
const std::string C_gain = "/DSP/Gain_0/12/0/3/0/9";
const std::string C_mute = "/DSP/Mute_0/30/0/0/0/1";

/** A compiled design: module 12 with two record words on core 1, module 30 with one on the
    last core, one numeric record each. */
std::vector<std::uint8_t> compiledDesign(unsigned int cores)
{
    XDSPDravikNetlist image;
    image.XinitializeNetlistHeader(0x11, cores);
    const unsigned int last = cores - 1;
    EXPECT_TRUE(image.XwriteBinaryDataArray(0, 0x0102));
    EXPECT_TRUE(image.XwriteBinaryDataArray(0, 0x0304));
    EXPECT_TRUE(image.XwriteBinaryDataArray(last, 0x0506));
    image.XsetHeaderNumOfModule(0, last == 0 ? 2 : 1);
    if (last != 0)
        image.XsetHeaderNumOfModule(last, 1);
    for (unsigned int core = 0; core < cores; ++core)
        image.XsetHeaderSamplingRate(core, 0);
    // Permanent IDs beside their placements (core << 12 | dynamic number).
    EXPECT_TRUE(image.XwritePermID(12));
    EXPECT_TRUE(image.XwriteDynamicID(0x005));
    EXPECT_TRUE(image.XwritePermID(30));
    EXPECT_TRUE(image.XwriteDynamicID(static_cast<std::uint16_t>(last << 12 | 7)));
    EXPECT_TRUE(image.XwriteParameterTarget(C_gain, -6));
    EXPECT_TRUE(image.XwriteParameterTarget(C_mute, 1));
    image.XupdateNetlistSize();
    image.XgenerateHash();

    unsigned int size = 0;
    const unsigned char* bytes = image.XgetFilledNetlistBuffer(size);
    return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}

class CompiledNetlistTest : public ::testing::Test
{
protected:
    void SetUp() override { makeDeviceFolders(root); }

    void useModel(const std::string& id, const std::string& name)
    {
        dravik::host::MicroBoardInfo board;
        board.modelId = id;
        board.modelName = name;
        ASSERT_TRUE(dravik::host::SimulatedMicro::writeBoardInfo(root.path().toStdString(), board));
    }

    void placeNetlist(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_TRUE(upgradetest::writeFile(root.child("root/data/dravik_netlist"), bytes));
    }

    /** Starts the daemon and waits for the end of its start-up: "Device unmuted" once both
        cores run the netlist, else "Device muted". */
    std::unique_ptr<Daemon> boot()
    {
        auto daemon = std::make_unique<Daemon>(root.path(), std::vector<std::string>{"0"});
        EXPECT_TRUE(eventually([&] { return daemon->out().find("Device unmuted") != std::string::npos
                                            || daemon->out().find("Device muted") != std::string::npos; },
                               std::chrono::seconds(60)))
            << daemon->out();
        return daemon;
    }

    dravik::test::TempFolder root;
};

/** What a start prints when both cores took and run the sections of the design. */
void expectBothCoresRun(const std::string& out, int modules1, int modules2, int length1, int length2)
{
    EXPECT_NE(out.find("# of Modules in Netlist1: " + std::to_string(modules1) + "  Netlist2: " + std::to_string(modules2)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Length of Netlist1: " + std::to_string(length1) + "  Netlist2: " + std::to_string(length2)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Core1 netlist running normally."), std::string::npos) << out;
    EXPECT_NE(out.find("Core2 netlist running normally."), std::string::npos) << out;
    EXPECT_NE(out.find("Device unmuted"), std::string::npos) << out;
}

/** The design's two keys hold the compiled start values and take new ones. */
void expectKeysOfTheDesign(Connection& control, const std::string& out)
{
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, C_gain, "0")), DravikCommand_Get).second[C_gain], "-6") << out;
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, C_mute, "0")), DravikCommand_Get).second[C_mute], "1");
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, C_gain, "-20")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, C_gain, "0")), DravikCommand_Get).second[C_gain], "-20");
}
} // namespace

TEST_F(CompiledNetlistTest, AOneCoreDesignRunsOnAOneCoreModel)
{
    useModel("DRAVIK_VINT", "DRAVIK VINT");
    const auto bytes = compiledDesign(1);
    // The layout the daemon reads for every model.
    ASSERT_GT(bytes.size(), 40960u);
    EXPECT_EQ(std::string(bytes.begin() + 40960, bytes.end()), C_gain + ":-6;" + C_mute + ":1\r");
    placeNetlist(bytes);

    const auto daemon = boot();
    const std::string out = daemon->out();
    // Core 1 runs the design's three words after its header; core 2 its idle section.
    expectBothCoresRun(out, 2, 0, 30, 24);
    EXPECT_NE(out.find("Core: 1  Perm: 12  Dyn: 5"), std::string::npos) << out;
    EXPECT_NE(out.find("Core: 1  Perm: 30  Dyn: 7"), std::string::npos) << out;

    Connection control(19150);
    ASSERT_TRUE(control.open()) << out;
    expectKeysOfTheDesign(control, out);
}

TEST_F(CompiledNetlistTest, AOneCoreDesignLaidOutWithoutTheIdleSectionIsRefused)
{
    // The layout a one-core image had before: the module table straight after core 1's section.
    useModel("DRAVIK_VINT", "DRAVIK VINT");
    const auto bytes = compiledDesign(1);
    std::vector<std::uint8_t> packed(bytes.begin(), bytes.begin() + 8192);
    packed.insert(packed.end(), bytes.begin() + 16384, bytes.end());
    placeNetlist(packed);

    const auto daemon = boot();
    const std::string out = daemon->out();
    EXPECT_NE(out.find("Netlist not ready, forced to stay muted."), std::string::npos) << out;
    EXPECT_EQ(out.find("netlist running normally"), std::string::npos) << out;
    Connection control(19150);
    ASSERT_TRUE(control.open()) << out;
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, C_gain, "-20")), DravikCommand_Set).first, DravikCommand_Error);
}

TEST_F(CompiledNetlistTest, ATwoCoreDesignRunsOnATwoCoreModel)
{
    useModel("DRAVIK_MOSK1", "DRAVIK MOSK1");
    placeNetlist(compiledDesign(2));

    const auto daemon = boot();
    const std::string out = daemon->out();
    expectBothCoresRun(out, 1, 1, 28, 26);
    EXPECT_NE(out.find("Core: 1  Perm: 12  Dyn: 5"), std::string::npos) << out;
    EXPECT_NE(out.find("Core: 2  Perm: 30  Dyn: 7"), std::string::npos) << out;

    Connection control(19150);
    ASSERT_TRUE(control.open()) << out;
    expectKeysOfTheDesign(control, out);
}
