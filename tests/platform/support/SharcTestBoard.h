#pragma once
// What the DSP-side tests share: a device root of their own with the simulated cores running
// on it, a board stand-in that names the DSP platform and sampling rate, and a view into the
// daemon's side of the shared memory.
#include "FakeDspBoard.h"
#include "Links/SharcInterface.h"
#include "TestSupport.h"
#include "sharc/SimSharcCores.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>

namespace dravik::test
{
/** SharcInterface with its shared words in reach of the test. */
class SharcProbe : public SharcInterface
{
public:
    uint8_t* block(int core) { return comm_block[core]; }
    uint8_t* bottomOf(int core) { return bottom[core]; }
    uint32_t bottomWord(int core, size_t offset) { return sharc::loadShared(bottom[core], offset); }
    void setBottomWord(int core, size_t offset, uint32_t value) { sharc::storeShared(bottom[core], offset, value); }
    uint32_t blockWord(int core, size_t offset) { return sharc::loadShared(comm_block[core], offset); }
    void setBlockWord(int core, size_t offset, uint32_t value) { sharc::storeShared(comm_block[core], offset, value); }
};

/** A fresh device root with both simulated cores powered up; the boot mode starts at 0. */
class SharcBoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, ::getcwd(here, sizeof here));
        previousFolder = here;
        ASSERT_TRUE(root.child("root").createDirectory());
        ASSERT_EQ(0, ::chdir(root.child("root").getFullPathName().toRawUTF8()));
        SharcInterface::SetBoardServices(&board);
        nDspBootMode = 0;
    }
    void TearDown() override
    {
        sim().stop();
        SharcInterface::SetBoardServices(nullptr);
        if (!previousFolder.empty())
            EXPECT_EQ(0, ::chdir(previousFolder.c_str()));
    }

    /** Powers the cores up; a test that wants a misbehaving core sets the fault first. */
    void powerUp() { ASSERT_TRUE(sim().start()); }

    static host::SimSharcBoard& sim() { return host::SimSharcBoard::instance(); }
    static host::SimSharcCore& core(int index) { return sim().core(index); }

    TempFolder root;
    ScopedEnv env{"DRAVIK_ROOT", root.path()};
    FakeDspBoard board;
    std::string previousFolder;
};

inline comm_cmd_struct command(uint64_t packed, uint32_t value, bool write)
{
    comm_cmd_struct c;
    c.word0 = sharc::word0Of(packed);
    c.word1 = sharc::word1Of(packed) | (write ? sharc::C_WriteFlag : 0u);
    c.value = value;
    return c;
}
} // namespace dravik::test
