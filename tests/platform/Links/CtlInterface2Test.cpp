/*
 * Checks a CtlInterface2 from both ends of its shared-memory segment: the tests act as the daemon
 * through the channel and as the engine through a peer that maps the same segment. Ring A carries
 * commands towards the engine and ring B brings its messages back; both hold a 4-byte big-endian
 * length followed by the body, and are tracked by a read and a write index. The channel's
 * constructor creates the segment, stops an engine named by a pid file and launches a new one, so
 * engine files, pid files and shell hooks must be in place before it runs, and the peer can attach
 * only afterwards. Calls that might block run under a time limit, and expected bytes are written
 * out by hand rather than taken from the packing code.
 */
#include "Links/CtlInterface2.h"
#include "support/CtlEnginePeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace dravik::test;
using namespace ctl_channel;

namespace
{
using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

/** Runs the action on a thread of its own; a form of the code that never returns would hang
    the test for good, so it fails and ends the process instead. */
void run_bounded(int limitMs, const std::function<void()>& action)
{
    // The action gets its own thread because a blocked call cannot be interrupted from here. Tests
    // let it write to their locals by reference, which works because this function returns only
    // once the action has finished.
    auto done = std::async(std::launch::async, action);
    if (done.wait_for(scaled(std::chrono::milliseconds(limitMs))) != std::future_status::ready)
    {
        ADD_FAILURE() << "still running after " << limitMs << " ms";
        // Returning normally is no way out: the destructor of a future from std::async waits for
        // its thread, so it would block on the same stuck action. _Exit leaves without running
        // destructors.
        std::_Exit(1);
    }
    // Passes on an exception thrown by the action, which would otherwise be lost with the future.
    done.get();
}

// Builds the two command words as eight bytes, highest byte first whatever the byte order of the
// machine. header(0x20000000, 0xFFE00000) gives 20 00 00 00 FF E0 00 00.
std::vector<uint8_t> header(uint32_t word0, uint32_t word1)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : {word0, word1})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    return bytes;
}

// Reverses header() for one word. Each byte is widened to uint32_t before the shift, since a byte
// of 0x80 or more shifted by 24 as a plain int would run into the sign bit. The caller must make
// sure that four bytes exist from `at`, as nothing is checked here.
uint32_t be32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8)
           | uint32_t(bytes[at + 3]);
}

struct SegmentInfo
{
    bool exists = false;
    off_t size = 0;
    mode_t mode = 0;
    ino_t inode = 0;
};

// Looks the segment up by name on each call, so it describes whichever segment holds the name now,
// not the one a channel or peer has mapped. If the name cannot be opened, the result keeps its
// defaults with exists false.
SegmentInfo segment_info()
{
    SegmentInfo info;
    const int fd = ::shm_open(C_ShmName, O_RDONLY, 0);
    if (fd < 0)
        return info;
    struct stat st{};
    if (::fstat(fd, &st) == 0)
    {
        info.exists = true;
        info.size = st.st_size;
        // The mask removes the file type bits, so the value can be compared directly with a
        // permission such as 0600.
        info.mode = st.st_mode & 07777;
        info.inode = st.st_ino;
    }
    ::close(fd);
    return info;
}

// Processor time used by the calling thread alone. Two readings can be subtracted only if the same
// thread took both, so a measurement has to sit inside the action given to run_bounded.
double thread_cpu_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Returns what the action printed to stdout. Captures cannot be nested, as GoogleTest allows one
// stdout capture at a time.
std::string captured(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    // Text still held in the stream buffer would miss the capture and turn up in later output.
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

class CtlInterface2Test : public ::testing::Test
{
protected:
    /** A channel with a started engine and a peer on its segment. */
    std::unique_ptr<CtlInterface2> open_channel()
    {
        // The order matters: the constructor needs the engine executable to become active, and the
        // peer needs the segment that the constructor creates.
        board.install_engine();
        auto channel = std::make_unique<CtlInterface2>();
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(channel->is_active());
        EXPECT_TRUE(peer.open());
        return channel;
    }

    /** Leaves exactly `free` bytes of room in ring A. */
    void leave_room_in_ring_a(uint32_t free)
    {
        // Room is (read - write - 1) modulo the ring size, as one byte stays free to tell a full
        // ring from an empty one. For 11 free bytes the write index is 5 and the read index 17: 17
        // - 5 - 1 = 11. Only the indices move, so the bytes that now count as occupied are not
        // messages the test sent.
        peer.set_index(C_RingAWriteIndex, 5);
        peer.set_index(C_RingAReadIndex, (5 + free + 1) & C_RingMask);
    }

    CtlTestRoot board;
    CtlEnginePeer peer;
};

// --- the segment and the start of the engine ---------------------------------------------

TEST_F(CtlInterface2Test, CreatesAZeroedSegmentOnlyItsOwnerCanUseAndStartsTheEngine)
{
    board.install_engine();
    std::unique_ptr<CtlInterface2> channel;
    // The constructor does its work and its printing inside the capture, while the pointer outside
    // keeps the channel alive for the checks below.
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface2>(); });

    EXPECT_TRUE(channel->is_active());
    EXPECT_EQ(board.shell.recorded(), std::vector<std::string>{"nice -n 3 ./DravikControlDevice &"});
    EXPECT_EQ(out, "[DEBUG] Enabling Controller App ... \n");

    const SegmentInfo info = segment_info();
    ASSERT_TRUE(info.exists);
    // 0x200010 is two rings of 0x100000 bytes and 16 bytes more.
    EXPECT_EQ(info.size, 0x200010);
    EXPECT_EQ(info.mode, 0600u);

    ASSERT_TRUE(peer.open());
    // Counting first and comparing once gives a single failure with a number instead of one
    // failure per byte.
    size_t nonZero = 0;
    for (uint32_t i = 0; i < C_SegmentSize; ++i)
        nonZero += peer.data()[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

TEST_F(CtlInterface2Test, ASegmentLeftByAnEarlierDaemonIsReplacedNotReused)
{
    // An earlier segment of that name, open to everybody and still mapped by its user.
    const int oldFd = ::shm_open(C_ShmName, O_RDWR | O_CREAT, 0666);
    // The umask cuts the mode given to shm_open, so fchmod sets the full 0666 afterwards. Without
    // it the old segment might not be as open as the test needs.
    ASSERT_GE(oldFd, 0);
    ::fchmod(oldFd, 0666);
    ASSERT_EQ(::ftruncate(oldFd, C_SegmentSize), 0);
    auto* old = static_cast<uint8_t*>(::mmap(nullptr, C_SegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, oldFd, 0));
    ASSERT_NE(old, MAP_FAILED);
    // A pattern other than zero makes reuse visible: a channel that took over this segment would
    // show 0xAB in its data and indices, where a new one shows 0.
    std::memset(old, 0xAB, C_SegmentSize);

    auto channel = open_channel();
    const SegmentInfo info = segment_info();
    EXPECT_EQ(info.mode, 0600u);
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 0u);
    EXPECT_EQ(peer.data()[0], 0u);

    // What the daemon writes now never reaches the old mapping.
    ctl_comm_cmd_t restart = header(0x20000000, 0xFFE00000);
    ASSERT_TRUE(channel->send_to_ctl(false, restart));
    // 4 length bytes and 8 command bytes. The index moved in the new segment while the old mapping
    // below still holds its pattern, so the two share no memory.
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 12u);
    EXPECT_EQ(old[0], 0xAB);
    EXPECT_EQ(old[C_RingAWriteIndex], 0xAB);

    ::munmap(old, C_SegmentSize);
    ::close(oldFd);
}

// Both instances use the same name, so the inode is what tells their segments apart. The second
// constructor replaces the first segment, and the first destructor must then leave the name alone.
TEST_F(CtlInterface2Test, OnlyTheInstanceThatCreatedTheSegmentRemovesIt)
{
    board.install_engine();
    auto first = std::make_unique<CtlInterface2>();
    const ino_t firstInode = segment_info().inode;
    auto second = std::make_unique<CtlInterface2>();
    const ino_t secondInode = segment_info().inode;
    ASSERT_NE(firstInode, secondInode);

    first.reset();
    const SegmentInfo afterFirst = segment_info();
    ASSERT_TRUE(afterFirst.exists) << "the first instance removed a segment that is not its own";
    EXPECT_EQ(afterFirst.inode, secondInode);
    // The peer attaches by name after the first instance is gone, so the send below also shows
    // that the second channel still writes to the segment a newcomer finds.
    ASSERT_TRUE(peer.open());
    ctl_comm_cmd_t run = header(0x60000000, 0xFFE00000);
    ASSERT_TRUE(second->send_to_ctl(false, run));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 12u);

    second.reset();
    EXPECT_FALSE(segment_info().exists);
}

TEST_F(CtlInterface2Test, WithoutTheEngineExecutableTheChannelStaysInactive)
{
    std::unique_ptr<CtlInterface2> channel;
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface2>(); });
    EXPECT_FALSE(channel->is_active());
    EXPECT_TRUE(board.shell.recorded().empty());
    EXPECT_EQ(out, "[DEBUG] Cannot start DravikControlDevice.\n");

    // An inactive channel still has its segment, so the peer can open it and watch the indices.
    ASSERT_TRUE(peer.open());
    // The key is registered so that the refusal below comes from the missing engine and not from
    // an unknown key.
    ASSERT_TRUE(channel->add_to_map("/CTL/Gain/5/1/2/0/9", 1, 5, 2, 0, 9));
    EXPECT_FALSE(channel->send_to_ctl(false, true, "/CTL/Gain/5/1/2/0/9", "12"));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 0u);
    // An internal command still goes into ring A and waits there for an engine.
    ctl_comm_cmd_t restart = header(0x20000000, 0xFFE00000);
    EXPECT_TRUE(channel->send_to_ctl(true, restart));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 12u);
}

TEST_F(CtlInterface2Test, AShellThatCannotRunLeavesTheChannelInactive)
{
    board.install_engine();
    // The executable is present here, so the failed start comes from the shell result alone.
    // system() returns -1 when it cannot create a child process.
    board.shell.status = -1;
    std::unique_ptr<CtlInterface2> channel;
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface2>(); });
    EXPECT_FALSE(channel->is_active());
    EXPECT_EQ(out, "[DEBUG] Cannot start DravikControlDevice.\n");
}

// Follows a channel that has no segment through its whole life. It must not stop a running engine,
// must answer calls without waiting or touching memory, and must leave the name in place when it
// is destroyed.
TEST_F(CtlInterface2Test, ASegmentThatCannotBeCreatedTouchesNothingAndIsNotRemoved)
{
    // Something else holds the name and cannot be replaced.
    const std::string shmPath = std::string("/dev/shm") + C_ShmName;
    ASSERT_EQ(::mkdir(shmPath.c_str(), 0700), 0);
    board.install_engine();
    // This engine has a pid file, so a constructor that went on past the failed segment would find
    // it and stop it.
    const pid_t engine = board.spawn({true, true, false, false});

    std::unique_ptr<CtlInterface2> channel;
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface2>(); });
    EXPECT_FALSE(channel->is_active());
    EXPECT_EQ(out, "");
    EXPECT_TRUE(board.shell.recorded().empty());
    // wait_child returns -1 when the process has not ended within the given time, so -1 means the
    // engine is still running.
    EXPECT_EQ(wait_child(engine, 50), -1) << "an engine was stopped without a channel";
    EXPECT_TRUE(board.pid_file().existsAsFile());

    ctl_comm_cmd_t message = header(0x20000000, 0xFFE00000);
    EXPECT_FALSE(channel->buffer_available(12));
    EXPECT_FALSE(channel->send_to_ctl(true, message));
    EXPECT_EQ(channel->msg_available(), 0);
    // Starts as true so that the check proves read() wrote false. Other tests preset the opposite
    // of the expected result for the same reason.
    bool ok = true;
    EXPECT_TRUE(channel->read(true, &ok).empty());
    EXPECT_FALSE(ok);

    channel.reset();
    struct stat st{};
    EXPECT_EQ(::stat(shmPath.c_str(), &st), 0);
    ::rmdir(shmPath.c_str());
}

// --- stopping the engine a previous daemon left running ------------------------------------

// An engine is stopped as a whole process: one whose main thread has ended while another
// thread still runs is running, and it has ended only when its last thread has.
const std::vector<std::pair<const char*, bool>> C_OldEngineForms = {{"one thread", false},
                                                                    {"main thread ended first", true}};

TEST_F(CtlInterface2Test, TheOldEngineHasEndedBeforeTheNewOneIsStarted)
{
    board.install_engine();
    for (const auto& [form, mainThreadEndsFirst] : C_OldEngineForms)
    {
        SCOPED_TRACE(form);
        const pid_t old = board.spawn({true, true, false, false, mainThreadEndsFirst});
        bool endedAtStart = false;
        // The state is taken at the moment the launch command runs. A check after the constructor
        // would also pass if the old engine ended too late. The callback refers to locals of this
        // round and is replaced in the next one before another channel is built.
        board.shell.on_run = [&](const std::string&) { endedAtStart = child_has_ended(old); };

        std::unique_ptr<CtlInterface2> channel;
        const std::string out = captured([&] { channel = std::make_unique<CtlInterface2>(); });

        EXPECT_TRUE(endedAtStart) << "the new engine was started while the old one still ran";
        const int status = wait_child(old, 2000);
        // A child that has been waited for gives its number back to the system, so the board has
        // to drop it before that number can name another process.
        board.forget(old);
        ASSERT_NE(status, -1);
        // The process ended by SIGTERM itself, so no SIGKILL was needed for an engine that obeys.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_FALSE(board.pid_file().exists());
        EXPECT_EQ(out, "[DEBUG] Stopping DravikControlDevice\n[DEBUG] Enabling Controller App ... \n");
        EXPECT_EQ(board.shell.recorded().back(), "nice -n 3 ./DravikControlDevice &");
    }
    // The recorded commands add up over the rounds: one launch per form, with nothing extra for
    // stopping the old engine.
    EXPECT_EQ(board.shell.recorded().size(), C_OldEngineForms.size());
}

TEST_F(CtlInterface2Test, AnOldEngineThatIgnoresSigtermIsKilledWithinABoundedTime)
{
    board.install_engine();
    for (const auto& [form, mainThreadEndsFirst] : C_OldEngineForms)
    {
        SCOPED_TRACE(form);
        // The fourth flag makes the process ignore SIGTERM, so the constructor has to go through
        // both stages of stopping it.
        const pid_t old = board.spawn({true, true, false, true, mainThreadEndsFirst});
        bool endedAtStart = false;
        board.shell.on_run = [&](const std::string&) { endedAtStart = child_has_ended(old); };

        const auto start = Clock::now();
        std::unique_ptr<CtlInterface2> channel;
        run_bounded(15000, [&] { channel = std::make_unique<CtlInterface2>(); });
        // The constructor may use up the wait after SIGTERM and the wait after SIGKILL. The scaled
        // allowance covers the rest of its work on slow builds. The 15000 ms above only catch a
        // constructor that hangs.
        EXPECT_LT(elapsed_ms(start), C_EngineTermWaitMs + C_EngineKillWaitMs + scaled(std::chrono::milliseconds(2000)).count());

        EXPECT_TRUE(endedAtStart);
        const int status = wait_child(old, 2000);
        board.forget(old);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_TRUE(channel->is_active());
    }
}

TEST_F(CtlInterface2Test, AStalePidFileNeverGetsAnotherProcessSignalled)
{
    board.install_engine();
    // A process that is not the engine now has the number the pid file names.
    const pid_t stranger = board.spawn({false, true, false, false});
    const std::string out = captured([] { CtlInterface2 channel; });

    EXPECT_EQ(wait_child(stranger, 100), -1) << "a process that is not the engine was signalled";
    // The file goes although nothing was stopped; left in place, it would keep naming a process
    // that has nothing to do with the engine.
    EXPECT_FALSE(board.pid_file().exists());
    EXPECT_EQ(board.shell.recorded(), std::vector<std::string>{"nice -n 3 ./DravikControlDevice &"});
    EXPECT_EQ(out, "[DEBUG] Stopping DravikControlDevice\n[DEBUG] Process " + std::to_string(stranger)
                       + " is not a running DravikControlDevice: not stopped.\n[DEBUG] Enabling Controller App ... \n");
}

TEST_F(CtlInterface2Test, PidFilesThatNameNoEngineAreRemovedWithoutASignal)
{
    // The daemon's own number would end the test process if it were signalled.
    const std::vector<std::string> texts = {std::to_string(::getpid()) + "\n", "", "garbage\n", "12abc", "-5",
                                            "0",  "99999999999"};
    board.install_engine();
    for (const auto& text : texts)
    {
        SCOPED_TRACE("pid file: " + text);
        // Written anew in each round, as the constructor removes the file.
        board.write_pid_file(text);
        { CtlInterface2 channel; EXPECT_TRUE(channel.is_active()); }
        EXPECT_FALSE(board.pid_file().exists());
    }
    EXPECT_EQ(board.shell.recorded().size(), texts.size());
}

TEST_F(CtlInterface2Test, WithoutAPidFileNothingIsStopped)
{
    board.install_engine();
    // The second flag is off, so this engine runs without a pid file. It must survive, which shows
    // that the channel goes by the file and does not search for processes.
    const pid_t running = board.spawn({true, false, false, false});
    const std::string out = captured([] { CtlInterface2 channel; });
    EXPECT_EQ(wait_child(running, 100), -1);
    EXPECT_EQ(out, "[DEBUG] Enabling Controller App ... \n");
    EXPECT_EQ(board.shell.recorded(), std::vector<std::string>{"nice -n 3 ./DravikControlDevice &"});
}

// --- messages into ring A ------------------------------------------------------------------

TEST_F(CtlInterface2Test, MessagesInRingAHaveTheirExactBytes)
{
    auto channel = open_channel();
    ASSERT_TRUE(channel->add_to_map("/CTL/Gain/5/1/2/0/9", 1, 5, 2, 0, 9));
    struct Case
    {
        const char* name;
        std::function<bool()> send;
        std::vector<uint8_t> bytes;
    };
    // In the value write, the length 0x0B is 8 header bytes plus "12" and its closing NUL. The
    // read differs in two ways: its top bit is clear, 00 A0 instead of 80 A0, and its empty value
    // still sends the NUL, which gives length 9.
    const std::vector<Case> cases = {
        {"restart",
         [&] { ctl_comm_cmd_t m = header(0x20000000, 0xFFE00000); return channel->send_to_ctl(true, m); },
         {0x00, 0x00, 0x00, 0x08, 0x20, 0x00, 0x00, 0x00, 0xFF, 0xE0, 0x00, 0x00}},
        {"check",
         [&] { ctl_comm_cmd_t m = header(0xE0000000, 0x7FE00000); return channel->send_to_ctl(false, m); },
         {0x00, 0x00, 0x00, 0x08, 0xE0, 0x00, 0x00, 0x00, 0x7F, 0xE0, 0x00, 0x00}},
        {"value write", [&] { return channel->send_to_ctl(false, true, "/CTL/Gain/5/1/2/0/9", "12"); },
         {0x00, 0x00, 0x00, 0x0B, 0x20, 0x00, 0x00, 0x00, 0x80, 0xA0, 0x40, 0x01, 0x31, 0x32, 0x00}},
        {"value read", [&] { return channel->send_to_ctl(false, false, "/CTL/Gain/5/1/2/0/9", ""); },
         {0x00, 0x00, 0x00, 0x09, 0x20, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x40, 0x01, 0x00}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.send());
        EXPECT_EQ(peer.ring_a_bytes(), c.bytes);
        // Empties ring A, so the next comparison sees one message and not the sum of those before
        // it.
        peer.take_all();
    }
}

// The second word holds the write flag in bit 31, the perm id in bits 21 to 30, the channel in 13
// to 20, the aux value in 5 to 12 and the upper five bits of the parameter in 0 to 4. The lower
// three parameter bits are the top of the first word.
TEST_F(CtlInterface2Test, PackedCommandsKeepEveryFieldInItsPlace)
{
    // 5 << 21 is 0x00A00000 and 2 << 13 is 0x4000. Parameter 9 splits into 9 >> 3 = 1 at the
    // bottom of the second word and 9 & 7 = 1 at the top of the first, 0x20000000. The second word
    // forms the upper half of the result.
    EXPECT_EQ(CtlInterface2::pack_ctl_command(5, 2, 0, 9), 0x00A0400120000000ull);
    struct Fields
    {
        int perm, channel, aux, param;
    };
    // The cases cover zero, the largest values, alternating bits, and parameters 7 and 8, which
    // lie on either side of the split: 7 fills just the three bits in the first word, 8 sets just
    // the lowest bit of the second.
    for (const Fields f : {Fields{0, 0, 0, 0}, Fields{1022, 255, 255, 255}, Fields{513, 170, 85, 0xA5},
                           Fields{1, 0, 0, 7}, Fields{0, 1, 0, 8}})
    {
        SCOPED_TRACE(testing::Message() << f.perm << "/" << f.channel << "/" << f.aux << "/" << f.param);
        const uint64_t packed = CtlInterface2::pack_ctl_command(f.perm, f.channel, f.aux, f.param);
        const auto word1 = static_cast<uint32_t>(packed >> 32);
        const auto word0 = static_cast<uint32_t>(packed);
        EXPECT_FALSE(is_write(word1));
        EXPECT_EQ(perm_id_of(word1), f.perm);
        EXPECT_EQ(channel_of(word1), f.channel);
        EXPECT_EQ(aux_of(word1), f.aux);
        EXPECT_EQ(param_of(word0, word1), f.param);
        // The 29 bits below the parameter part stay zero.
        EXPECT_EQ(word0 & 0x1FFFFFFFu, 0u);
    }
}

TEST_F(CtlInterface2Test, KeysAreRegisteredOnceAndReportedOnlyForReadBackKinds)
{
    auto channel = open_channel();
    EXPECT_TRUE(channel->add_to_map("/CTL/A/5/1/2/0/9", 1, 5, 2, 0, 9));
    EXPECT_FALSE(channel->add_to_map("/CTL/A/5/1/2/0/9", 1, 6, 3, 1, 10)) << "a second registration";
    uint64_t packed = 0;
    ASSERT_TRUE(channel->find_command("/CTL/A/5/1/2/0/9", packed));
    // The refused second registration must not have changed the entry: the key still gives the
    // fields of the first call.
    EXPECT_EQ(packed, CtlInterface2::pack_ctl_command(5, 2, 0, 9));

    struct KindCase
    {
        int kind;
        bool reported;
    };
    // A new perm id per kind keeps the packed commands distinct, so no case finds a key registered
    // by an earlier one or by the key above.
    int perm = 10;
    for (const KindCase k : {KindCase{0, false}, KindCase{1, true}, KindCase{2, false}, KindCase{5, true},
                             KindCase{9, true}, KindCase{7, false}})
    {
        SCOPED_TRACE(k.kind);
        const std::string key = "/CTL/K/" + std::to_string(perm) + "/" + std::to_string(k.kind) + "/0/0/1";
        EXPECT_TRUE(channel->add_to_map(key, k.kind, perm, 0, 0, 1));
        std::string found;
        EXPECT_EQ(channel->find_report_key(CtlInterface2::pack_ctl_command(perm, 0, 0, 1), found), k.reported);
        if (k.reported)
        {
            EXPECT_EQ(found, key);
        }
        ++perm;
    }
    // A second key for a parameter already reported under another key keeps the first.
    EXPECT_FALSE(channel->add_to_map("/CTL/B/5/1/2/0/9", 5, 5, 2, 0, 9));
    std::string found;
    ASSERT_TRUE(channel->find_report_key(CtlInterface2::pack_ctl_command(5, 2, 0, 9), found));
    EXPECT_EQ(found, "/CTL/A/5/1/2/0/9");

    // Clearing has to empty both directions, from key to command and from command to key.
    channel->clear_map();
    EXPECT_FALSE(channel->find_command("/CTL/A/5/1/2/0/9", packed));
    EXPECT_FALSE(channel->find_report_key(CtlInterface2::pack_ctl_command(5, 2, 0, 9), found));
}

TEST_F(CtlInterface2Test, ReportKeysAreLookedUpWhileALoadRegistersKeys)
{
    // The control handler forwards the engine's reports while a netlist load registers and
    // clears keys on another thread; every lookup sees a whole map.
    auto channel = open_channel();
    ASSERT_TRUE(channel->add_to_map("/CTL/A/5/1/2/0/9", 1, 5, 2, 0, 9));
    std::atomic<bool> loading { true };
    std::atomic<int> rounds { 0 };
    std::thread load([&] {
        for (int round = 0; round < 200; ++round)
        {
            for (int perm = 10; perm < 60; ++perm)
                channel->add_to_map("/CTL/K/" + std::to_string(perm) + "/1/0/0/1", 1, perm, 0, 0, 1);
            // Between this call and the next registration the reported key is missing for a
            // moment, so the reading loop accepts a miss. What it does not accept is a hit with
            // another key.
            channel->clear_map();
            channel->add_to_map("/CTL/A/5/1/2/0/9", 1, 5, 2, 0, 9);
            ++rounds;
        }
        loading = false;
    });
    while (loading || rounds == 0)
    {
        std::string found;
        if (channel->find_report_key(CtlInterface2::pack_ctl_command(5, 2, 0, 9), found))
        {
            EXPECT_EQ(found, "/CTL/A/5/1/2/0/9");
        }
    }
    load.join();
    std::string found;
    // After the join a miss is no longer allowed, because each round ends by registering this key
    // again.
    ASSERT_TRUE(channel->find_report_key(CtlInterface2::pack_ctl_command(5, 2, 0, 9), found));
    EXPECT_EQ(found, "/CTL/A/5/1/2/0/9");
    EXPECT_EQ(rounds, 200);
}

TEST_F(CtlInterface2Test, FieldsTheCommandWordsCannotCarryAreRefused)
{
    auto channel = open_channel();
    struct Fields
    {
        int perm, channel, aux, param;
    };
    // 1023 names the internal commands; the others would spill into a neighbouring field or
    // the write flag.
    for (const Fields f : {Fields{1023, 0, 0, 1}, Fields{1024, 0, 0, 1}, Fields{-1, 0, 0, 1}, Fields{5, 256, 0, 1},
                           Fields{5, 0, 256, 1}, Fields{5, 0, 0, 256}, Fields{5, -1, 0, 1}})
    {
        SCOPED_TRACE(testing::Message() << f.perm << "/" << f.channel << "/" << f.aux << "/" << f.param);
        const std::string key = "/CTL/X/" + std::to_string(f.perm) + "/1/" + std::to_string(f.channel) + "/"
                                + std::to_string(f.aux) + "/" + std::to_string(f.param);
        EXPECT_FALSE(channel->add_to_map(key, 1, f.perm, f.channel, f.aux, f.param));
        uint64_t packed = 0;
        // A refused key must not stay behind in the map, where a later send would find it.
        EXPECT_FALSE(channel->find_command(key, packed));
        EXPECT_FALSE(channel->send_to_ctl(false, true, key, "1"));
    }
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 0u);
}

TEST_F(CtlInterface2Test, AValueForAnUnknownKeyIsNotSent)
{
    auto channel = open_channel();
    EXPECT_FALSE(channel->send_to_ctl(false, true, "/CTL/Unknown/5/1/2/0/9", "12"));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 0u);
}

TEST_F(CtlInterface2Test, RoomInRingAIsCountedWithTheLastByteKeptFree)
{
    auto channel = open_channel();
    struct Case
    {
        uint32_t read, write;
        int n;
        bool fits;
    };
    // Room is (read - write - 1) & 0xFFFFF. Read 10 and write 5 leave 4 bytes, so 4 fits and 5
    // does not. Read 5 and write 10 give -6, which wraps to 0xFFFFA. Read 0 and write 0xFFFFF give
    // 0, a full ring. A size of 0 fits, a negative one is refused.
    const std::vector<Case> cases = {
        {0, 0, 0xFFFFF, true}, {0, 0, 0, true},         {10, 5, 4, true},     {10, 5, 5, false},
        {10, 5, 0, true},      {10, 5, -1, false},      {0, 1, 0xFFFFE, true}, {0, 1, 0xFFFFF, false},
        {5, 10, 0xFFFFA, true}, {5, 10, 0xFFFFB, false}, {0, 0xFFFFF, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read " << c.read << " write " << c.write << " n " << c.n);
        peer.set_index(C_RingAReadIndex, c.read);
        peer.set_index(C_RingAWriteIndex, c.write);
        EXPECT_EQ(channel->buffer_available(c.n), c.fits);
    }
}

TEST_F(CtlInterface2Test, AMessageThatCanNeverFitIsRefusedAtOnceEvenWithWait)
{
    auto channel = open_channel();
    bool fits = true;
    std::string out = captured([&] { fits = channel->buffer_available(0x100000); });
    EXPECT_FALSE(fits);
    EXPECT_EQ(out, "Message Size exceeded Max Length: 1048576\n");

    // With its 4 length bytes this message takes 0x100000 bytes, one more than even an empty ring
    // can offer. Waiting for room would never succeed, so the size has to be checked before the
    // wait begins.
    ctl_comm_cmd_t huge(0x100000 - 4, 0x41);
    bool sent = true;
    run_bounded(2000, [&] { out = captured([&] { sent = channel->send_to_ctl(true, huge); }); });
    EXPECT_FALSE(sent);
    EXPECT_EQ(out, "Message Size exceeded Max Length: 1048576\n");
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 0u);

    // One byte less fits into an empty ring.
    ctl_comm_cmd_t largest(0xFFFFF - 4, 0x42);
    EXPECT_TRUE(channel->send_to_ctl(false, largest));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 0xFFFFFu);
}

TEST_F(CtlInterface2Test, AMessageWrapsAroundTheEndOfRingA)
{
    auto channel = open_channel();
    ASSERT_TRUE(channel->add_to_map("/CTL/Gain/5/1/2/0/9", 1, 5, 2, 0, 9));
    // Eight bytes remain before the end of the ring. The length and the first word fill them, and
    // the second word with "12" and its NUL continues at 0: 0xFFFF8 + 15 = 0x100007, which wraps
    // to 7.
    peer.set_index(C_RingAReadIndex, 0xFFFF8);
    peer.set_index(C_RingAWriteIndex, 0xFFFF8);
    ASSERT_TRUE(channel->send_to_ctl(false, true, "/CTL/Gain/5/1/2/0/9", "12"));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 7u);
    const auto taken = peer.take_all();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].word0, 0x20000000u);
    EXPECT_EQ(taken[0].word1, 0x80A04001u);
    EXPECT_EQ(taken[0].value, std::string("12\0", 3));
}

TEST_F(CtlInterface2Test, AFullRingADropsMessagesSentWithoutWait)
{
    auto channel = open_channel();
    // A command of 8 bytes needs 12 with its length. With 11 free it is dropped whole and the
    // write index stays at 5; with exactly 12 it goes in and the index moves to 17, which fills
    // the ring.
    leave_room_in_ring_a(11);
    ctl_comm_cmd_t check = header(0xE0000000, 0x7FE00000);
    EXPECT_FALSE(channel->send_to_ctl(false, check));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 5u);
    leave_room_in_ring_a(12);
    ctl_comm_cmd_t again = header(0xE0000000, 0x7FE00000);
    EXPECT_TRUE(channel->send_to_ctl(false, again));
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 17u);
}

// --- messages from ring B ------------------------------------------------------------------

TEST_F(CtlInterface2Test, AMessageStraddlingTheEndOfRingBIsCountedAndReadIntact)
{
    auto channel = open_channel();
    // Two bytes are left before the end, so the length field itself is split: half of it lies at
    // 0xFFFFE and the rest at 0. Both counting and reading must wrap inside the length, not just
    // inside the body.
    peer.set_index(C_RingBReadIndex, 0xFFFFE);
    peer.set_index(C_RingBWriteIndex, 0xFFFFE);
    ASSERT_TRUE(peer.report(5, 2, 0, 9, "-3.5"));
    EXPECT_EQ(channel->msg_available(), 1);
    bool ok = false;
    const ctl_comm_cmd_t message = channel->read_from_ctl(true, &ok);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> expected = header(0x20000000, 0x00A04001);
    expected.insert(expected.end(), {'-', '3', '.', '5'});
    EXPECT_EQ(message, expected);
    EXPECT_EQ(peer.index(C_RingBReadIndex), peer.index(C_RingBWriteIndex));
    EXPECT_EQ(channel->msg_available(), 0);
}

TEST_F(CtlInterface2Test, AFullRingBIsCountedToTheLastMessage)
{
    auto channel = open_channel();
    // 69905 messages of 15 bytes fill all 0xFFFFF usable bytes.
    int sent = 0;
    while (peer.send(0x20000000, 0x00A04001, "abc"))
        ++sent;
    ASSERT_EQ(sent, 69905);
    // The difference is masked because the write index may be numerically below the read index
    // once it has wrapped.
    EXPECT_EQ((peer.index(C_RingBWriteIndex) - peer.index(C_RingBReadIndex)) & C_RingMask, 0xFFFFFu);
    EXPECT_EQ(channel->msg_available(), 69905);

    for (int i = 0; i < sent; ++i)
    {
        bool ok = false;
        const ctl_comm_cmd_t message = channel->read(false, &ok);
        ASSERT_TRUE(ok) << "message " << i;
        // 8 header bytes and "abc". The text has no closing NUL, so nothing is dropped.
        ASSERT_EQ(message.size(), 11u) << "message " << i;
    }
    EXPECT_EQ(channel->msg_available(), 0);
    EXPECT_EQ(peer.index(C_RingBReadIndex), peer.index(C_RingBWriteIndex));
}

TEST_F(CtlInterface2Test, OnlyAFinalNulIsDroppedFromAMessage)
{
    auto channel = open_channel();
    struct Case
    {
        std::string sent;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"2", "2"},
        {std::string("12\0", 3), "12"},
        {std::string("a\0\0", 3), std::string("a\0", 2)},
        {std::string("\0", 1), ""},
        // A header alone keeps its last byte, although that byte is 0.
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.sent));
        ASSERT_TRUE(peer.send(0xE0000000, 0x7FE00000, c.sent));
        bool ok = false;
        const ctl_comm_cmd_t message = channel->read(false, &ok);
        EXPECT_TRUE(ok);
        ASSERT_GE(message.size(), 8u);
        EXPECT_EQ(be32(message, 0), 0xE0000000u);
        EXPECT_EQ(std::string(message.begin() + 8, message.end()), c.expected);
    }
    // A message of length 0 comes back empty, its length field taken.
    ASSERT_TRUE(peer.send_raw({0, 0, 0, 0}));
    bool ok = false;
    EXPECT_TRUE(channel->read(false, &ok).empty());
    // The flag is what separates an empty message from an empty ring: both give an empty result,
    // but only the message sets ok to true.
    EXPECT_TRUE(ok);
    EXPECT_EQ(peer.index(C_RingBReadIndex), peer.index(C_RingBWriteIndex));
}

TEST_F(CtlInterface2Test, AnEmptyRingBGivesNothingWithoutWait)
{
    auto channel = open_channel();
    bool ok = true;
    EXPECT_TRUE(channel->read(false, &ok).empty());
    EXPECT_FALSE(ok);
    // The flag is optional; a caller that does not need it may pass nullptr.
    EXPECT_TRUE(channel->read(false, nullptr).empty());
    EXPECT_EQ(channel->msg_available(), 0);
}

TEST_F(CtlInterface2Test, ALengthThatRunsPastTheWrittenBytesIsNeverReadBeyondThem)
{
    // Counting must stop at the damaged length without looping, and reading must not trust it. The
    // whole message in front of it still has to come out intact.
    auto channel = open_channel();
    // A whole message, then a length field that claims 100 bytes of which only 20 were written.
    ASSERT_TRUE(peer.send(0x20000000, 0x00A04001, std::string("7\0", 2)));
    std::vector<uint8_t> damaged = {0, 0, 0, 100};
    damaged.resize(damaged.size() + 20, 0x55);
    ASSERT_TRUE(peer.send_raw(damaged));
    const uint32_t written = peer.index(C_RingBWriteIndex);

    int count = -1;
    run_bounded(2000, [&] { count = channel->msg_available(); });
    EXPECT_EQ(count, 1);

    bool ok = false;
    const ctl_comm_cmd_t first = channel->read(false, &ok);
    EXPECT_TRUE(ok);
    // 8 header bytes and "7", after the final NUL has been dropped.
    EXPECT_EQ(first.size(), 9u);

    ok = true;
    ctl_comm_cmd_t second;
    // Reads with wait on purpose: the missing 80 bytes may never come, so the call has to return a
    // failure instead of waiting for them.
    run_bounded(2000, [&] { second = channel->read(true, &ok); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(second.empty());
    // The unusable rest is skipped as a whole, which leaves the ring empty and ready for the next
    // message. Adding the claimed length would have carried the read index past the write index.
    EXPECT_EQ(peer.index(C_RingBReadIndex), written) << "the read index left the written bytes";
    EXPECT_EQ(channel->msg_available(), 0);
}

TEST_F(CtlInterface2Test, ReportsWrittenWhileTheDaemonReadsArriveWholeAndInOrder)
{
    auto channel = open_channel();
    constexpr int C_Count = 20000;
    std::thread engine([&] {
        // The texts count upwards, so a lost, repeated or torn message shows at the first value
        // that differs from `next`. A report refused for lack of room is tried again, so the
        // sequence has no gaps of its own.
        for (int i = 0; i < C_Count; ++i)
            while (!peer.report(5, 2, 0, 9, std::to_string(i)))
                std::this_thread::yield();
    });
    int next = 0;
    const auto start = Clock::now();
    // The limit only ends a failing run; it grows with the time scale of slow builds.
    const auto limit = dravik::test::scaled(std::chrono::milliseconds(20000)).count();
    while (next < C_Count && elapsed_ms(start) < limit)
    {
        // Polling the count first tests msg_available() against the running writer as well: once
        // it reports a message, the read that follows must deliver a whole one.
        if (channel->msg_available() == 0)
            continue;
        bool ok = false;
        const ctl_comm_cmd_t message = channel->read(true, &ok);
        ASSERT_TRUE(ok);
        ASSERT_GE(message.size(), 8u);
        ASSERT_EQ(std::string(message.begin() + 8, message.end()), std::to_string(next));
        ++next;
    }
    engine.join();
    EXPECT_EQ(next, C_Count);
}

// --- waiting for the engine ----------------------------------------------------------------

TEST_F(CtlInterface2Test, AWaitingSendGivesUpAndSaysSoWhenTheEngineHasEnded)
{
    // The channel comes first because its constructor would deal with the pid file of an engine
    // spawned earlier and remove it. Here the file has to remain and name a process that has
    // ended.
    auto channel = open_channel();
    // The engine wrote its pid file, then died.
    const pid_t engine = board.spawn({true, true, false, false});
    ::kill(engine, SIGKILL);
    ASSERT_NE(wait_child(engine, 2000), -1);
    board.forget(engine);
    // Four free bytes are too few for the 12 of the restart command, so the send has to wait and
    // meets the ended engine.
    leave_room_in_ring_a(4);

    bool sent = true;
    std::string out;
    const auto start = Clock::now();
    run_bounded(5000, [&] {
        out = captured([&] {
            ctl_comm_cmd_t restart = header(0x20000000, 0xFFE00000);
            sent = channel->send_to_ctl(true, restart);
        });
    });
    EXPECT_FALSE(sent);
    EXPECT_LT(elapsed_ms(start), 1000);
    EXPECT_EQ(out, "[DEBUG] DravikControlDevice is not running: message to the controller dropped.\n");
    EXPECT_EQ(peer.index(C_RingAWriteIndex), 5u);
}

TEST_F(CtlInterface2Test, AWaitingSendOnAChannelWithoutEngineGivesUpAtOnce)
{
    std::unique_ptr<CtlInterface2> channel;
    // Nothing has been installed, so the channel comes up inactive. Such a channel still accepts
    // an internal command when there is room; with ring A full there is no engine to wait for.
    captured([&] { channel = std::make_unique<CtlInterface2>(); });
    ASSERT_FALSE(channel->is_active());
    ASSERT_TRUE(peer.open());
    leave_room_in_ring_a(4);
    bool sent = true;
    run_bounded(2000, [&] {
        ctl_comm_cmd_t run = header(0x60000000, 0xFFE00000);
        sent = channel->send_to_ctl(true, run);
    });
    EXPECT_FALSE(sent);
}

TEST_F(CtlInterface2Test, AWaitingSendToAnEngineThatNeverMakesRoomEndsAtTheLimit)
{
    auto channel = open_channel();
    // A running engine that does not drain ring A.
    board.spawn({true, true, false, false});
    // A short limit keeps the test quick and appears in the expected message. The wait must last
    // at least these 300 ms, since the engine is alive and could still make room.
    channel->set_wait_limit_ms(300);
    leave_room_in_ring_a(4);

    bool sent = true;
    std::string out;
    const auto start = Clock::now();
    run_bounded(5000, [&] {
        out = captured([&] {
            ctl_comm_cmd_t shutdown = header(0x40000000, 0xFFE00000);
            sent = channel->send_to_ctl(true, shutdown);
        });
    });
    const long long waited = elapsed_ms(start);
    EXPECT_FALSE(sent);
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 2000);
    EXPECT_EQ(out, "[DEBUG] DravikControlDevice did not answer within 300 ms: message to the controller dropped.\n");
}

TEST_F(CtlInterface2Test, AWaitingSendLeavesTheProcessorToTheEngineUntilItMakesRoom)
{
    auto channel = open_channel();
    leave_room_in_ring_a(4);
    peer.start(10, 300);

    bool sent = false;
    double cpuMs = 0;
    long long wallMs = 0;
    run_bounded(8000, [&] {
        // Both clocks are read on the thread that sends, as the processor time counts for the
        // calling thread only.
        const double cpuBefore = thread_cpu_ms();
        const auto start = Clock::now();
        ctl_comm_cmd_t restart = header(0x20000000, 0xFFE00000);
        sent = channel->send_to_ctl(true, restart);
        wallMs = elapsed_ms(start);
        cpuMs = thread_cpu_ms() - cpuBefore;
    });
    peer.stop();
    EXPECT_TRUE(sent);
    // The lower bound proves that the send really waited. Without it the processor check below
    // would say little, because a send that returned at once uses hardly any time either.
    EXPECT_GE(wallMs, 250);
    EXPECT_LT(cpuMs, wallMs * 0.5) << "the wait kept the processor busy";
    // The peer's own thread may have stopped before it took the restart command, so the rest of
    // ring A is taken here once more.
    peer.serve_once();
    const auto all = peer.messages();
    ASSERT_FALSE(all.empty());
    // Only the last message is checked. The ring was filled by moving its indices, so whatever the
    // peer took before the restart was never sent by the test.
    EXPECT_TRUE(all.back().is_internal(C_CmdRestart) && all.back().write());
}

TEST_F(CtlInterface2Test, AWaitingReadGivesUpWhenTheEngineHasEnded)
{
    // No room has to be arranged here: ring B of a new segment is empty, so a read with wait has
    // nothing to return and must notice the ended engine.
    auto channel = open_channel();
    const pid_t engine = board.spawn({true, true, false, false});
    ::kill(engine, SIGKILL);
    ASSERT_NE(wait_child(engine, 2000), -1);
    board.forget(engine);

    bool ok = true;
    ctl_comm_cmd_t message;
    const auto start = Clock::now();
    run_bounded(5000, [&] { captured([&] { message = channel->read(true, &ok); }); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.empty());
    EXPECT_LT(elapsed_ms(start), 1000);
}

// --- with an engine process at the other end -----------------------------------------------

TEST_F(CtlInterface2Test, AnEngineStartedThroughTheShellAnswersTheCheckCommand)
{
    board.install_engine();
    pid_t engine = -1;
    // Set before the channel is built, because the launch command runs inside the constructor. The
    // callback puts a real child process in the place of the command, and its number is known once
    // the constructor returns.
    board.shell.on_run = [&](const std::string& line) {
        if (line == "nice -n 3 ./DravikControlDevice &")
            engine = board.spawn();
    };
    CtlInterface2 channel;
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(channel.is_active());

    ctl_comm_cmd_t check = header(0xE0000000, 0x7FE00000);
    ASSERT_TRUE(channel.send_to_ctl(false, check));
    bool ok = false;
    ctl_comm_cmd_t reply;
    run_bounded(5000, [&] { reply = channel.read(true, &ok); });
    ASSERT_TRUE(ok);
    // The reply repeats the header of the check command and adds the text "2", without a closing
    // NUL.
    std::vector<uint8_t> expected = header(0xE0000000, 0x7FE00000);
    expected.push_back('2');
    EXPECT_EQ(reply, expected);
}
} // namespace
