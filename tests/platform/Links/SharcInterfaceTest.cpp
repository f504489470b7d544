/*
 * Runs SharcInterface against two simulated DSP cores and checks command packing, boot, version
 * query, keyed commands, both message rings and muting. A typical test first sets the board values
 * and faults, then calls powerUp(), which provides the device memory file, and then constructs the
 * interface, whose constructor boots the cores. Commands then travel through a ring in that shared
 * memory to the core, and replies come back through a second ring. The cores work on their own
 * time, so tests wait with eventually() before looking at what was taken. The boot mode is a
 * global that the constructor reads and may change.
 */
#include "support/SharcTestBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace dravik::test;
using dravik::host::SharcFault;
using namespace sharc;

namespace
{
using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes of the system time, so the time limits checked below
// hold. The result is cut to whole milliseconds.
long msSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class SharcInterfaceTest : public SharcBoardTest
{
};

// The module starts at bit 21 of word 1, the channel at bit 13 and the aux value at bit 5. The
// parameter is split: its upper five bits end word 1 and its lower three start word 0. Parameter
// 14 gives 14 >> 3 = 1 in word 1 and 6 << 29 = 0xC0000000 in word 0. Bit 31 of word 1 stays free
// for the write flag.
TEST(SharcPackTest, PacksModuleChannelAuxAndParameter)
{
    struct Case
    {
        int module, channel, aux, parameter;
        uint32_t word1, word0;
    };
    const Case cases[] = {
        {1023, 0, 0, 14, 0x7FE00001u, 0xC0000000u}, // the version query
        {1023, 3, 0, 32, 0x7FE06004u, 0u},
        {1, 255, 255, 255, 0x003FFFFFu, 0xE0000000u},
        {0, 0, 1, 7, 0x00000020u, 0xE0000000u},
    };
    for (const auto& c : cases)
    {
        const uint64_t packed = SharcInterface::pack_dsp_command(c.module, c.channel, c.aux, c.parameter);
        EXPECT_EQ(c.word1, word1Of(packed)) << c.module << "/" << c.channel << "/" << c.aux << "/" << c.parameter;
        EXPECT_EQ(c.word0, word0Of(packed)) << c.module << "/" << c.channel << "/" << c.aux << "/" << c.parameter;
        // Putting the two halves of the parameter together again must give the number that went
        // in.
        EXPECT_EQ(c.parameter, parameterOf(word0Of(packed), word1Of(packed)));
    }
}

// A program that installs the board again under another device root (a test after the one before)
// finds the cores on the memory of its own root, not on that of the root they started on.
TEST_F(SharcInterfaceTest, CoresStartedUnderAnotherDeviceRootRunOnTheMemoryOfThisOne)
{
    {
        TempFolder other;
        // At the end of the block the environment is restored first and the folder deleted after
        // it, in reverse order of declaration. The cores were started on a memory file that is
        // then gone.
        ScopedEnv there("DRAVIK_ROOT", other.path());
        powerUp();
        EXPECT_TRUE(other.child("dev/mem").existsAsFile());
    }
    powerUp();
    EXPECT_TRUE(root.child("dev/mem").existsAsFile());
    // The boot messages are captured only to keep them out of the test output.
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dsp.is_core_active(0));
    EXPECT_TRUE(dsp.is_core_active(1));
    EXPECT_EQ(C_StatusRunning, core(0).status());
}

TEST_F(SharcInterfaceTest, BootsBothCoresAndReadsTheirVersion)
{
    // The board values and versions have to be set before the constructor runs, as it passes rate
    // and platform to the cores and asks for their version.
    board.rateIndex = 2;
    board.platform = 2;
    core(0).setVersion(0x4a1);
    core(1).setVersion(0x4a1);
    powerUp();
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(dsp.is_core_active(0));
    EXPECT_TRUE(dsp.is_core_active(1));
    // Only the indices 0 and 1 are cores; another index is answered with false.
    EXPECT_FALSE(dsp.is_core_active(2));
    // The version is given as four hexadecimal digits in lower case, so 0x4a1 becomes 04a1.
    EXPECT_EQ("04a1", dsp.get_dsp_version());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(C_StatusRunning, core(i).status());
        EXPECT_EQ(192000u, core(i).samplingRate());
        EXPECT_EQ(2u, core(i).platformBits());
        EXPECT_FALSE(core(i).unmuted()) << "the cores start muted";
    }
    // The bracketed numbers are the states of the two cores: 0 before the start and 7 once they
    // run.
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Initial ready flag value: [0] [0]\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] test DSP RUN 6\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Both cores are running: [7] [7]\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DSP Version - CORE 1: 04a1  CORE 2: 04a1\n"));
    EXPECT_EQ(0, nDspBootMode);
}

TEST_F(SharcInterfaceTest, SamplingRateIndexOtherThanOneOrTwoRunsAt48k)
{
    // Index 2 selects 192000 in the test above; 7 has no rate of its own and falls back to 48000.
    board.rateIndex = 7;
    powerUp();
    SharcInterface dsp;
    ASSERT_TRUE(dsp.is_core_active(0));
    EXPECT_EQ(48000u, core(0).samplingRate());
    EXPECT_EQ(1u, core(1).platformBits());
}

// Differing versions do not stop the cores. Both stay active, and only the common version string
// becomes Unknown.
TEST_F(SharcInterfaceTest, DifferentVersionsGiveUnknown)
{
    core(0).setVersion(0x410);
    core(1).setVersion(0x411);
    powerUp();
    SharcInterface dsp;
    EXPECT_TRUE(dsp.is_core_active(0));
    EXPECT_TRUE(dsp.is_core_active(1));
    EXPECT_EQ("Unknown", dsp.get_dsp_version());
}

// With the boot mode off the constructor returns without starting anything: the control words stay
// zero, no core is active, and the version is empty because nobody asked for it.
TEST_F(SharcInterfaceTest, BootDisabledLeavesTheControlWordsAlone)
{
    nDspBootMode = C_DspBootOff;
    powerUp();
    testing::internal::CaptureStdout();
    SharcProbe dsp;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DSP boot disabled.\n"));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0u, dsp.blockWord(i, C_BottomOffset + C_ControlWordOffset));
        EXPECT_EQ(0u, core(i).status());
        EXPECT_FALSE(dsp.is_core_active(i));
    }
    EXPECT_EQ("", dsp.get_dsp_version());
    EXPECT_EQ(C_DspBootOff, nDspBootMode);
}

// The constructor itself writes the global boot mode here, so the decision outlasts this object
// and applies to an interface made later, until something sets the mode again.
TEST_F(SharcInterfaceTest, ModelWithoutDspPlatformSwitchesTheDspBootOff)
{
    board.platform = 0;
    powerUp();
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DSP Platform undefined.\n"));
    EXPECT_EQ(C_DspBootOff, nDspBootMode);
    EXPECT_EQ(0u, core(0).status());
    EXPECT_FALSE(dsp.is_core_active(0));
}

// In memory test mode a platform of 0 is no reason to switch the boot off; the cores are started
// with platform bits 1 and the mode stays as set.
TEST_F(SharcInterfaceTest, MemoryTestModeStartsCoresWithoutPlatformAsPlatformOne)
{
    board.platform = 0;
    nDspBootMode = C_DspBootMemoryTest;
    powerUp();
    SharcInterface dsp;
    EXPECT_TRUE(dsp.is_core_active(0));
    EXPECT_EQ(1u, core(0).platformBits());
    EXPECT_EQ(C_DspBootMemoryTest, nDspBootMode);
}

// Without board services there is nobody to ask for the platform, and the result is the same as
// for a platform of 0. The services must be removed before the constructor asks.
TEST_F(SharcInterfaceTest, NoBoardServicesCountsAsNoDspPlatform)
{
    SharcInterface::SetBoardServices(nullptr);
    powerUp();
    SharcInterface dsp;
    EXPECT_EQ(C_DspBootOff, nDspBootMode);
    EXPECT_FALSE(dsp.is_core_active(0));
}

// The wait needs both cores. Core 0 has reached state 1, yet it is left inactive as well because
// core 1 stays at 0. The constructor must come back after its time limit, with two seconds allowed
// for a slow machine.
TEST_F(SharcInterfaceTest, CoresThatNeverLeaveResetEndTheWaitInBoundedTime)
{
    core(1).setFault(SharcFault::NoBoot, true);
    powerUp();
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    SharcInterface dsp;
    const long took = msSince(start);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Cores not started: [1] [0]\n")) << out;
    EXPECT_LT(took, SharcInterface::C_BootTimeoutMs + 2000);
    EXPECT_FALSE(dsp.is_core_active(0));
    EXPECT_FALSE(dsp.is_core_active(1));
    EXPECT_EQ("", dsp.get_dsp_version());
    EXPECT_EQ(0, nDspBootMode) << "the boot mode is left as it was";
}

// Here both cores leave reset but the first stops at state 1. The second has reached 7 and is
// still not taken as active, and no version is asked for.
TEST_F(SharcInterfaceTest, CoresThatNeverRunTimeOut)
{
    core(0).setFault(SharcFault::NoRun, true);
    powerUp();
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Cores timeout: [1] [7]\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("DSP Version"));
    EXPECT_FALSE(dsp.is_core_active(0));
    EXPECT_FALSE(dsp.is_core_active(1));
}

// After both cores run, a failure counts for one core alone: core 0 remains usable. The common
// version is Unknown because 0410 and Inactive do not match.
TEST_F(SharcInterfaceTest, UnansweredVersionQueryLeavesThatCoreInactive)
{
    core(1).setFault(SharcFault::NoVersion, true);
    powerUp();
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dsp.is_core_active(0));
    EXPECT_FALSE(dsp.is_core_active(1));
    EXPECT_EQ("Unknown", dsp.get_dsp_version());
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Core2 cannot read version.\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DSP Version - CORE 1: 0410  CORE 2: Inactive\n"));
}

// Both cores end up with the text Inactive. The two texts are equal, so they pass the comparison
// that otherwise gives Unknown, and the cut to four characters leaves Inac.
TEST_F(SharcInterfaceTest, WrongEchoOnBothCoresGivesTheFirstFourLettersOfInactive)
{
    core(0).setFault(SharcFault::WrongEcho, true);
    core(1).setFault(SharcFault::WrongEcho, true);
    powerUp();
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dsp.is_core_active(0));
    EXPECT_FALSE(dsp.is_core_active(1));
    EXPECT_EQ("Inac", dsp.get_dsp_version());
    EXPECT_NE(std::string::npos, out.find("[DEBUG] unexpected reply from core1\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] unexpected reply from core2\n"));

    // An inactive core takes nothing more.
    const size_t before = core(0).commandCount();
    EXPECT_FALSE(dsp.send_to_dsp(0, false, command(packCommand(3, 0, 0, 1), 5, true)));
    // The flag starts as true to show that an inactive core does not set it. A caller has to
    // initialise the flag itself, or it cannot tell the zero reply from a real one.
    bool ok = true;
    const comm_cmd_struct reply = dsp.read_from_dsp(0, false, &ok);
    EXPECT_TRUE(ok) << "the flag is left untouched for an inactive core";
    EXPECT_EQ(0u, reply.word0 | reply.word1 | reply.value);
    EXPECT_EQ(before, core(0).commandCount());
}

// Every call must come back with a failure or zero when the constructor found no memory to map;
// none may reach for the rings.
TEST_F(SharcInterfaceTest, WithoutMemoryFileNoCoreStarts)
{
    // The simulated cores are not powered: there is no memory file to map.
    SharcInterface dsp;
    EXPECT_FALSE(dsp.is_core_active(0));
    EXPECT_FALSE(dsp.is_core_active(1));
    EXPECT_EQ(0u, dsp.l3_bulk_active(0));
    EXPECT_FALSE(dsp.send_to_dsp(0, false, command(packCommand(3, 0, 0, 1), 5, true)));
    EXPECT_FALSE(dsp.write(0, false, command(packCommand(3, 0, 0, 1), 5, true)));
    EXPECT_EQ(0, dsp.dsp_msg_available(0));
}

TEST_F(SharcInterfaceTest, KeyedWriteReachesTheCoreAndKeyedReadAnswersIt)
{
    powerUp();
    SharcInterface dsp;
    ASSERT_TRUE(dsp.is_core_active(1));
    const std::string key = "/DSP/Gain_0/12/5/3/0/9";
    // The third argument holds the core index above bit 12 and the module below it: (1 << 12) | 12
    // is module 12 on core 1. The numbers in the key repeat module, kind, channel, aux and
    // parameter.
    ASSERT_TRUE(dsp.add_to_map(key, 5, (1 << 12) | 12, 3, 0, 9));

    // Booting already sent commands such as the version query, so new ones are counted from here.
    const size_t before = core(1).commandCount();
    ASSERT_TRUE(dsp.send_to_dsp(false, true, key, -6));
    ASSERT_TRUE(eventually([&] { return core(1).commandCount() >= before + 1; }));
    const auto taken = core(1).commandsTaken();
    const comm_cmd_struct& written = taken.back();
    // Packing 12, 3, 0, 9 gives word 1 as 0x01806001 and word 0 as 0x20000000. With the write
    // flag, word 1 travels as 0x81806001, and the value -6 as 0xFFFFFFFA.
    const uint64_t packed = packCommand(12, 3, 0, 9);
    EXPECT_EQ(word1Of(packed) | C_WriteFlag, written.word1) << "a write sets bit 31";
    EXPECT_EQ(word0Of(packed), written.word0);
    EXPECT_EQ(static_cast<uint32_t>(-6), written.value);
    EXPECT_EQ(static_cast<uint32_t>(-6), core(1).parameter(written.word0, written.word1).value_or(0));

    // The second argument chooses between write and read. A keyed read only sends the question;
    // the answer has to be fetched with read_from_dsp() from the core the key belongs to.
    ASSERT_TRUE(dsp.send_to_dsp(false, false, key, 0));
    bool ok = false;
    const comm_cmd_struct reply = dsp.read_from_dsp(1, true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(word1Of(packed), reply.word1) << "a read clears bit 31 and is echoed";
    EXPECT_EQ(word0Of(packed), reply.word0);
    EXPECT_EQ(static_cast<uint32_t>(-6), reply.value);
    // The one reply was consumed, so nothing is left that a later read could mistake for its own.
    EXPECT_EQ(0, dsp.dsp_msg_available(1));
}

TEST_F(SharcInterfaceTest, KeyedSendOfUnknownKeyFails)
{
    powerUp();
    SharcInterface dsp;
    const size_t before = core(0).commandCount();
    EXPECT_FALSE(dsp.send_to_dsp(false, true, "/DSP/None/1/1/0/0/0", 1));
    // The key is registered first, so the refusal that follows can only come from clearing the
    // map.
    ASSERT_TRUE(dsp.add_to_map("/DSP/X/1/1/0/0/0", 1, 1, 0, 0, 0));
    dsp.clear_map();
    EXPECT_FALSE(dsp.send_to_dsp(false, true, "/DSP/X/1/1/0/0/0", 1)) << "cleared with the map";
    EXPECT_EQ(before, core(0).commandCount());
}

// The keyed send tells a failure that mends itself (a full ring) from those that do not.
TEST_F(SharcInterfaceTest, KeyedSendTellsWhyACommandDidNotGo)
{
    using Result = SharcInterface::KeyedSendResult;
    // A core that never answers the version query is left inactive while the other works, which
    // gives one key for each situation.
    core(1).setFault(SharcFault::NoVersion, true);
    powerUp();
    testing::internal::CaptureStdout();
    SharcInterface dsp;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dsp.is_core_active(0));
    ASSERT_FALSE(dsp.is_core_active(1));
    const std::string onCore1 = "/DSP/Gain_0/12/5/3/0/9";
    const std::string onCore2 = "/DSP/Gain_1/13/5/3/0/9";
    ASSERT_TRUE(dsp.add_to_map(onCore1, 5, 12, 3, 0, 9));
    ASSERT_TRUE(dsp.add_to_map(onCore2, 5, (1 << 12) | 13, 3, 0, 9));

    EXPECT_EQ(Result::sent, dsp.send_keyed_to_dsp(false, true, onCore1, 1));
    EXPECT_EQ(Result::no_command, dsp.send_keyed_to_dsp(false, true, "/DSP/None/1/1/0/0/0", 1));
    EXPECT_EQ(Result::core_inactive, dsp.send_keyed_to_dsp(false, true, onCore2, 1));
    EXPECT_FALSE(dsp.send_to_dsp(false, true, onCore2, 1));

    core(0).setFault(SharcFault::StallCommands, true);
    // The stalled core takes nothing out, so the loop ends as soon as the ring is full and write()
    // refuses.
    while (dsp.write(0, false, command(packCommand(3, 0, 0, 1), 0, true)))
    {
    }
    EXPECT_EQ(Result::ring_full, dsp.send_keyed_to_dsp(false, true, onCore1, 2));
    EXPECT_FALSE(dsp.send_to_dsp(false, true, onCore1, 2));
    core(0).setFault(SharcFault::StallCommands, false);
    // The core needs a moment to empty its ring after the stall, so the send is repeated until it
    // goes through.
    EXPECT_TRUE(eventually([&] { return dsp.send_keyed_to_dsp(false, true, onCore1, 3) == Result::sent; }));
}

// The second registration returns false but still has an effect: the packed command of module 5
// stays, while the core index changes from 0 to 1. A caller must not take false to mean that
// nothing changed.
TEST_F(SharcInterfaceTest, RegisteringAKeyTwiceKeepsTheFirstCommandButTheSecondCore)
{
    powerUp();
    SharcInterface dsp;
    const std::string key = "/DSP/Mix_0/5/1/0/0/2";
    EXPECT_TRUE(dsp.add_to_map(key, 1, 5, 0, 0, 2));
    EXPECT_FALSE(dsp.add_to_map(key, 1, (1 << 12) | 7, 1, 0, 3));
    ASSERT_TRUE(dsp.send_to_dsp(false, true, key, 42));
    const uint64_t first = packCommand(5, 0, 0, 2);
    EXPECT_TRUE(eventually([&] { return core(1).parameter(word0Of(first), word1Of(first)).has_value(); }))
        << "first packed command, delivered to the second core";
    EXPECT_FALSE(core(0).parameter(word0Of(first), word1Of(first)).has_value());
}

// A command of a kind that is read back also gets an entry that leads from core and packed command
// back to its key. That entry must be unique, while the kinds that are not read back may share a
// parameter.
TEST_F(SharcInterfaceTest, ReverseEntryExistingMakesRegistrationFail)
{
    powerUp();
    SharcInterface dsp;
    // Two keys naming the same read-back parameter of one core: the second has no reverse entry.
    EXPECT_TRUE(dsp.add_to_map("/DSP/A/5/9/0/0/2", 9, 5, 0, 0, 2));
    EXPECT_FALSE(dsp.add_to_map("/DSP/B/5/9/0/0/2", 9, 5, 0, 0, 2));
    // Kinds that are not read back never look at the reverse maps.
    EXPECT_TRUE(dsp.add_to_map("/DSP/C/5/2/0/0/2", 2, 5, 0, 0, 2));
    // A core index above 1 registers without a reverse entry.
    EXPECT_TRUE(dsp.add_to_map("/DSP/D/5/1/0/0/2", 1, (3 << 12) | 5, 0, 0, 2));
}

// A ring of 1024 slots holds at most 1023 commands, because equal indices mean empty. Of 1100
// attempts on a stalled core the first 1023 succeed, with the values 0 to 1022, and the rest must
// leave both slot and write index as they were.
TEST_F(SharcInterfaceTest, FullRingRefusesNonBlockingWritesWithoutTouchingTheSlot)
{
    powerUp();
    SharcProbe dsp;
    ASSERT_TRUE(dsp.is_core_active(0));
    core(0).setFault(SharcFault::StallCommands, true);
    const size_t before = core(0).commandCount();
    const uint64_t packed = packCommand(4, 0, 0, 1);
    int written = 0;
    for (uint32_t i = 0; i < 1100; ++i)
        if (dsp.write(0, false, command(packed, i, true)))
            ++written;
    EXPECT_EQ(1023, written) << "one slot always stays empty";
    const uint32_t w = dsp.blockWord(0, C_CommandWriteIndexOffset);
    const uint32_t r = dsp.blockWord(0, C_CommandReadIndexOffset);
    // The ring is full when the write index stands one slot behind the read index, counted across
    // the wrap.
    EXPECT_EQ((w + 1) % C_RingSlots, r);
    const size_t freeSlot = C_CommandRingOffset + w * sizeof(comm_cmd_struct);
    // The value is the third 32-bit word of a command, eight bytes into its slot.
    const uint32_t untouched = dsp.blockWord(0, freeSlot + 8);

    EXPECT_FALSE(dsp.write(0, false, command(packed, 0xDEAD, true)));
    EXPECT_EQ(untouched, dsp.blockWord(0, freeSlot + 8));
    EXPECT_EQ(w, dsp.blockWord(0, C_CommandWriteIndexOffset));

    core(0).setFault(SharcFault::StallCommands, false);
    ASSERT_TRUE(eventually([&] { return core(0).commandCount() >= before + 1023; }));
    const auto taken = core(0).commandsTaken();
    EXPECT_EQ(1022u, taken.back().value) << "the refused writes left no trace";
}

TEST_F(SharcInterfaceTest, BlockingWriteOnAStalledCoreGivesUpInBoundedTime)
{
    powerUp();
    SharcInterface dsp;
    core(0).setFault(SharcFault::StallCommands, true);
    const uint64_t packed = packCommand(4, 0, 0, 1);
    // This fills the ring exactly, so the next write finds no room and has to wait.
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(dsp.write(0, false, command(packed, 1, true)));
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    const bool ok = dsp.send_to_dsp(0, true, command(packed, 2, true));
    const long took = msSince(start);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    // The lower bound shows that the call really waited for room instead of failing at once; 50 ms
    // are allowed for rounding.
    EXPECT_GE(took, SharcInterface::C_BlockingWriteTimeoutMs - 50);
    EXPECT_LT(took, SharcInterface::C_BlockingWriteTimeoutMs + 1500);
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Core1 command ring full: write timed out\n"));
}

TEST_F(SharcInterfaceTest, BlockingWriteGoesOnOnceTheCoreMakesRoom)
{
    powerUp();
    SharcInterface dsp;
    core(0).setFault(SharcFault::StallCommands, true);
    const size_t before = core(0).commandCount();
    const uint64_t packed = packCommand(4, 0, 0, 1);
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(dsp.write(0, false, command(packed, 1, true)));
    std::thread resume([] {
        // The pause gives the main thread time to enter the blocking write on the full ring. It
        // has to stay well below the time limit of that write.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        core(0).setFault(SharcFault::StallCommands, false);
    });
    EXPECT_TRUE(dsp.write(0, true, command(packed, 77, true)));
    resume.join();
    // The 1023 commands that filled the ring and the one that waited make 1024, and the one that
    // waited must come last.
    ASSERT_TRUE(eventually([&] { return core(0).commandCount() >= before + 1024; }));
    EXPECT_EQ(77u, core(0).commandsTaken().back().value);
}

TEST_F(SharcInterfaceTest, RingIndicesWrapAndCommandsArriveInOrder)
{
    powerUp();
    SharcProbe dsp;
    ASSERT_TRUE(dsp.is_core_active(1));
    const size_t before = core(1).commandCount();
    const uint64_t packed = packCommand(8, 1, 2, 3);
    // 2 * 1024 + 7 = 2055 commands take the write index past the end of the ring at least twice
    // and leave it 7 slots beyond where it began.
    const uint32_t total = 2 * C_RingSlots + 7;
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_TRUE(dsp.write(1, true, command(packed, i, true))) << i;
    // The writes must block, since there are more commands than slots and the core empties the
    // ring at its own pace.
    ASSERT_TRUE(eventually([&] { return core(1).commandCount() >= before + total; }));
    const auto taken = core(1).commandsTaken();
    for (uint32_t i = 0; i < total; ++i)
        ASSERT_EQ(i, taken[before + i].value);
    EXPECT_EQ((before + total) % C_RingSlots, dsp.blockWord(1, C_CommandWriteIndexOffset));
}

TEST_F(SharcInterfaceTest, RepliesWaitingAreCountedAcrossTheWrap)
{
    // The indices are set by hand below, so the core must not post replies of its own meanwhile.
    core(0).setFault(SharcFault::Silent, true);
    powerUp();
    SharcProbe dsp;
    struct Case
    {
        uint32_t read, write;
        int expected;
    };
    // The count is the distance from read to write index modulo 1024: from 1000 to 4 it is 4 -
    // 1000 + 1024 = 28. When the write index stands one slot behind the read index, the ring is
    // full and the count is reported as 1024.
    const Case cases[] = {{5, 5, 0}, {6, 5, 1024}, {0, 1023, 1024}, {1000, 4, 28}, {3, 10, 7}, {1023, 0, 1}};
    for (const auto& c : cases)
    {
        dsp.setBlockWord(0, C_ReplyReadIndexOffset, c.read);
        dsp.setBlockWord(0, C_ReplyWriteIndexOffset, c.write);
        EXPECT_EQ(c.expected, dsp.dsp_msg_available(0)) << c.read << " " << c.write;
    }
    // An index that names no core gives 0 and must not reach into memory.
    EXPECT_EQ(0, dsp.dsp_msg_available(5));
}

TEST_F(SharcInterfaceTest, ReadTakesRepliesInOrderAndWrapsTheReadIndex)
{
    core(0).setFault(SharcFault::Silent, true);
    powerUp();
    SharcProbe dsp;
    // Two replies placed by hand at the end and the start of the ring.
    dsp.setBlockWord(0, C_ReplyRingOffset + 1023 * 12 + 8, 11);
    // A reply takes 12 bytes with its value at offset 8, so these two lines fill the value of
    // slots 1023 and 0. The write index is set last, once both slots hold their values.
    dsp.setBlockWord(0, C_ReplyRingOffset + 0 * 12 + 8, 22);
    dsp.setBlockWord(0, C_ReplyReadIndexOffset, 1023);
    dsp.setBlockWord(0, C_ReplyWriteIndexOffset, 1);
    bool ok = false;
    EXPECT_EQ(11u, dsp.read(0, false, &ok).value);
    EXPECT_TRUE(ok);
    EXPECT_EQ(0u, dsp.blockWord(0, C_ReplyReadIndexOffset));
    EXPECT_EQ(22u, dsp.read(0, false, &ok).value);
    EXPECT_EQ(1u, dsp.blockWord(0, C_ReplyReadIndexOffset));
    // The ring is empty now, and a read that does not wait returns a zeroed reply and clears the
    // flag.
    EXPECT_EQ(0u, dsp.read(0, false, &ok).value);
    EXPECT_FALSE(ok);
}

TEST_F(SharcInterfaceTest, WaitingReadTimesOutWhenNothingComes)
{
    powerUp();
    SharcInterface dsp;
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    // The flag starts as true, so the check below shows that a timeout on an active core clears
    // it, unlike a read from an inactive one.
    bool ok = true;
    const comm_cmd_struct reply = dsp.read_from_dsp(0, true, &ok);
    const long took = msSince(start);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(0u, reply.word0 | reply.word1 | reply.value);
    EXPECT_GE(took, 85);
    EXPECT_LT(took, 1000);
    EXPECT_NE(std::string::npos, out.find("[DEBUG] read_from_dsp timeout!\n"));
}

// The three calls become flagged writes to the system module on core 0, in the order of the calls.
// The mute state goes into bit 0 and the time above it: 1 | (500 << 1) = 1001. The channel keeps
// its low eight bits, so 260 arrives as 4.
TEST_F(SharcInterfaceTest, IoCommandsGoToCoreOneAsSystemModuleWrites)
{
    powerUp();
    SharcInterface dsp;
    const size_t before = core(0).commandCount();
    dsp.set_io_mute(3, 1, 500);
    dsp.set_io_ramp(2, 1);
    dsp.set_io_level(260, 7);
    ASSERT_TRUE(eventually([&] { return core(0).commandCount() >= before + 3; }));
    const auto taken = core(0).commandsTaken();
    struct Expected
    {
        int parameter, channel;
        uint32_t value;
    };
    const Expected expected[] = {{C_ParamIoMute, 3, 1 | (500 << 1)}, {C_ParamIoRamp, 2, 3}, {C_ParamIoLevel, 4, 7}};
    for (size_t i = 0; i < 3; ++i)
    {
        const comm_cmd_struct& c = taken[before + i];
        const uint64_t packed = packCommand(C_SystemModule, expected[i].channel, 0, expected[i].parameter);
        EXPECT_EQ(word1Of(packed) | C_WriteFlag, c.word1) << i;
        EXPECT_EQ(word0Of(packed), c.word0) << i;
        EXPECT_EQ(expected[i].value, c.value) << i;
    }
}

// Unmuting changes one bit in a control word that also holds the run state, so the other bits have
// to be carried over. Both cores are switched by the one call.
TEST_F(SharcInterfaceTest, ConfigUnmuteSetsAndClearsBitThirtyOfBothCores)
{
    powerUp();
    SharcInterface dsp;
    dsp.set_config_unmute(true);
    EXPECT_TRUE(core(0).unmuted());
    EXPECT_TRUE(core(1).unmuted());
    dsp.set_config_unmute(false);
    EXPECT_FALSE(core(0).unmuted());
    EXPECT_FALSE(core(1).unmuted());
    EXPECT_EQ(C_StatusRunning, core(0).status()) << "the other control bits stay";
}

// Four writers send 12000 commands through 1024 slots, so they compete for the write index and
// often find the ring full. Filling a slot and moving the index must be one step for the others,
// or commands would be overwritten.
TEST_F(SharcInterfaceTest, WritersOnSeveralThreadsNeverLoseACommand)
{
    powerUp();
    SharcInterface dsp;
    const size_t before = core(0).commandCount();
    constexpr int C_Threads = 4;
    constexpr uint32_t C_PerThread = 3000;
    std::vector<std::thread> writers;
    for (int t = 0; t < C_Threads; ++t)
        writers.emplace_back([&dsp, t] {
            // The module number names the writer and the value counts its commands, so each one
            // can be traced after the threads have mixed them.
            for (uint32_t i = 0; i < C_PerThread; ++i)
                dsp.write(0, true, command(packCommand(10 + t, 0, 0, 1), i, true));
        });
    for (auto& w : writers)
        w.join();
    ASSERT_TRUE(eventually([&] { return core(0).commandCount() >= before + C_Threads * C_PerThread; }));
    const auto taken = core(0).commandsTaken();
    // Order is guaranteed only within one writer, so the next expected value is kept separately
    // for each. A lost, doubled or mixed command breaks the count of its writer.
    uint32_t nextOf[C_Threads] = {};
    for (size_t i = before; i < taken.size(); ++i)
    {
        const int t = moduleOf(taken[i].word1) - 10;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, C_Threads);
        ASSERT_EQ(nextOf[t], taken[i].value) << "each writer's commands arrive whole and in order";
        ++nextOf[t];
    }
}
} // namespace
