/*
 * Runs a FIFO wrapper, an interval timer and a thread state lookup against the kernel's own pipes,
 * clocks and threads. The pipe tests put both ends of one FIFO in the test process, so the order
 * of opens matters: a non-blocking writer needs a reader that is already open. The timer tests
 * either plant fixed start and stop times or measure real sleeps. The thread tests use the host
 * shell fixture, whose recorded shell lines show what was run and what was refused.
 */
#include "HostShellFixture.h"
#include "Utility/IntervalTimer.h"
#include "Utility/Pipe.h"
#include "Utility/ThreadStatus.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using dravik::test::TempFolder;

namespace
{
std::string fifoPath(const TempFolder& folder)
{
    return folder.child("control.fifo").getFullPathName().toStdString();
}

// False also when nothing lies at the path, so it serves both to wait for the FIFO to appear and
// to show that it was removed.
bool isFifo(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Returns the text thrown by the action, or null if it returned normally. Only a C string is
// caught; another exception type escapes and fails the test. The pointer is used after the handler
// has ended, so the text must outlive the throw, as a literal does.
const char* thrown(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const char* error)
    {
        return error;
    }
    return nullptr;
}
} // namespace

TEST(PipeTest, WholeMessagesLinesAndCountsPassThroughTheFifo)
{
    TempFolder folder;
    const std::string path = fifoPath(folder);
    Pipe reader(path, PIPE_READ_NONBLOCK);
    ASSERT_GE(reader.open_pipe(), 0);
    EXPECT_TRUE(isFifo(path));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    {
        Pipe writer(path, PIPE_WRITE_NONBLOCK); // the FIFO exists already: reused
        ASSERT_GE(writer.open_pipe(), 0);
        EXPECT_EQ(writer.write_msg(""), 0u);
        // 3 + 1 + 11 + 1 + 3 = 19 bytes, newlines counted. The last piece has no newline and stays
        // in the FIFO for the counted reads.
        EXPECT_EQ(writer.write_msg("abc\nsecond line\nxyz"), 19u);
        EXPECT_EQ(reader.read_line(), "abc");
        EXPECT_EQ(reader.read_line(), "second line");
        // Takes two of the three bytes left; the "z" must still come out ahead of the long line
        // written next.
        EXPECT_EQ(reader.read_msg(2), "xy");

        const std::string longLine(300, 'L');
        EXPECT_EQ(writer.write_msg(longLine + "\n"), 301u);
        EXPECT_EQ(reader.read_msg(1), "z");
        EXPECT_EQ(reader.read_line(), longLine.substr(0, 255)); // the line buffer's limit
        // The 45 characters after the first 255 are not lost: the next call returns them, up to
        // the newline.
        EXPECT_EQ(reader.read_line(), longLine.substr(255));
    }
    // The writer's object is gone and took the FIFO with it.
    EXPECT_FALSE(isFifo(path));
}

TEST(PipeTest, ReadsStopWithWhatArrivedWhenTheWriterCloses)
{
    TempFolder folder;
    const std::string path = fifoPath(folder);
    Pipe reader(path, PIPE_READ_NONBLOCK);
    ASSERT_GE(reader.open_pipe(), 0);
    // Does not block, since the reader's end is already open.
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "tail", 4), 4);
    ::close(writer);
    // Ten bytes are asked for and four exist: end of file ends the read with the short text.
    EXPECT_EQ(reader.read_msg(10), "tail");
    EXPECT_EQ(reader.read_line(), "");
}

TEST(PipeTest, ABlockingReaderWaitsForTheWholeCount)
{
    TempFolder folder;
    const std::string path = fifoPath(folder);
    std::string received;
    std::thread readerThread([&]() {
        Pipe reader(path, PIPE_READ_BLOCK);
        reader.open_pipe();
        received = reader.read_msg(8);
    });
    // The blocking read end creates the FIFO; wait for it.
    for (int i = 0; i < 500 && !isFifo(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A blocking open for writing waits until the reader has opened its end too, so both sides
    // meet here.
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "1234", 4), 4);
    // Gives the reader time to take the first four bytes alone, so that it has to go on reading to
    // reach eight.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::write(writer, "5678", 4), 4);
    readerThread.join();
    ::close(writer);
    // Read without a lock because the join has already ended the thread that wrote it.
    EXPECT_EQ(received, "12345678");
}

TEST(PipeTest, OpenFailuresThrowTheErrorText)
{
    TempFolder folder;
    // A non-blocking open for writing fails while no one has the FIFO open for reading.
    Pipe noReader(fifoPath(folder), PIPE_WRITE_NONBLOCK);
    const char* error = thrown([&]() { noReader.open_pipe(); });
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Error");
    EXPECT_EQ(noReader.get_descriptor(), -1);

    Pipe noFolder(folder.child("missing/x.fifo").getFullPathName().toStdString(), PIPE_READ_NONBLOCK);
    error = thrown([&]() { noFolder.open_pipe(); });
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Error");

    // A value outside the modes used above; only the fact that it throws is checked, not the text.
    Pipe badMode(folder.child("other.fifo").getFullPathName().toStdString(), static_cast<FileModeType>(7));
    EXPECT_NE(thrown([&]() { badMode.open_pipe(); }), nullptr);
}

TEST(PipeTest, AWriteAfterTheReaderLeftFailsInsteadOfEndingTheProcess)
{
    TempFolder folder;
    const std::string path = fifoPath(folder);
    auto reader = std::make_unique<Pipe>(path, PIPE_READ_NONBLOCK);
    ASSERT_GE(reader->open_pipe(), 0);
    Pipe writer(path, PIPE_WRITE_NONBLOCK);
    ASSERT_GE(writer.open_pipe(), 0);
    ::close(reader->get_descriptor()); // the reader's end goes away (its FIFO file stays)
    // The count is unsigned: 4294967295 is -1 in 32 bits, which tells a failure from the 0 of an
    // empty message.
    EXPECT_EQ(writer.write_msg("nobody listens"), 4294967295u);

    // No SIGPIPE stays pending for this thread either.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

namespace
{
// Gives the tests write access to the start and stop times of the base class, so exact intervals
// can be checked without waiting.
class TestTimer : public orvane_linux::Timer
{
public:
    TestTimer() = default;
    explicit TestTimer(clockid_t clock) : Timer(clock) {}
    void set(timespec start, timespec stop)
    {
        start_time = start;
        stop_time = stop;
    }
};
} // namespace

TEST(IntervalTimerTest, ElapsedTimesAreNormalisedAndCutToWholeUnits)
{
    // 3.1 s less 1.9 s: the nanoseconds alone give -800000000, so one second is borrowed, leaving
    // 1 s and 200000000 ns.
    const auto d = orvane_linux::Timer::timer_elapse({1, 900000000}, {3, 100000000});
    EXPECT_EQ(d.tv_sec, 1);
    EXPECT_EQ(d.tv_nsec, 200000000);

    struct Case
    {
        timespec start;
        timespec stop;
        int us;
        int ms;
    };
    // Fractions are cut, not rounded: 3499 - 1500 = 1999 ns gives 1 us. The fourth case is the
    // largest int in microseconds; in the last, 2148000000 - 4294967296 = -2146967296, while the
    // milliseconds still fit.
    const Case cases[] = {
        {{1, 999999999}, {2, 0}, 0, 0},
        {{1, 900000000}, {3, 100000000}, 1200000, 1200},
        {{5, 1500}, {5, 3499}, 1, 0},
        {{0, 0}, {2147, 483647999}, 2147483647, 2147483},
        {{0, 0}, {2148, 0}, -2146967296, 2148000}, // microseconds wrap after 2147 s
    };
    for (const auto& c : cases)
    {
        TestTimer timer;
        timer.set(c.start, c.stop);
        EXPECT_EQ(timer.timer_elapse_us(), c.us) << c.stop.tv_sec;
        EXPECT_EQ(timer.timer_elapse_ms(), c.ms) << c.stop.tv_sec;
    }
    EXPECT_FALSE(TestTimer().timer_expired({0, 0}));
}

TEST(IntervalTimerTest, LapsMeasureFromTheSameStartOnAMonotonicClock)
{
    TestTimer timer;
    ASSERT_EQ(timer.timer_start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    const int first = timer.timer_lapped_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    // The lap before did not move the start, so this one covers both sleeps: at least 30000 us.
    // Only lower bounds are checked, as a sleep may overrun.
    const int second = timer.timer_lapped_us();
    EXPECT_GE(first, 15);
    EXPECT_GE(second, 30000);
    ASSERT_EQ(timer.timer_stop(), 0);
    EXPECT_GE(timer.timer_elapse_ms(), 30);

    // No clock has this id, so reading the time fails and both calls report it.
    TestTimer broken(static_cast<clockid_t>(0x7fff));
    EXPECT_EQ(broken.timer_start(), -1);
    EXPECT_EQ(broken.timer_stop(), -1);
}

using ThreadStatusTest = HostShellFixture;

TEST_F(ThreadStatusTest, ASleepingThreadReadsAsSWithItsStateAndNameLines)
{
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::atomic<long> tid{0};
    std::thread sleeper([&]() {
        pthread_setname_np(pthread_self(), "sleeper");
        // The kernel's thread id, the number /proc uses; pthread_self() gives a different kind of
        // handle.
        tid = ::syscall(SYS_gettid);
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&]() { return done; });
    });
    while (tid == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The id is stored before the wait begins; this pause lets the thread reach it and be seen as
    // sleeping.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const std::string id = std::to_string(tid.load());
    testing::internal::CaptureStdout();
    const std::string state = orvane_linux::get_thread_status(id);
    const std::string console = testing::internal::GetCapturedStdout();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    wake.notify_all();
    sleeper.join();

    EXPECT_EQ(state, "S");
    EXPECT_EQ(console, "[DEBUG] State:\tS (sleeping)    Name:\tsleeper\n");
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"cat /proc/" + id + "/status > /root/tmp/tid_status"}));
    EXPECT_TRUE(deviceFile("/root/tmp/tid_status").existsAsFile()); // stays behind
}

TEST_F(ThreadStatusTest, AThreadThatDoesNotExistIsNotFound)
{
    // Seeds a running state that must not be returned as the answer for the missing thread.
    ASSERT_TRUE(writeDevice("/root/tmp/tid_status", "Name:\told\nState:\tR (running)\n")); // an earlier answer
    testing::internal::CaptureStdout();
    EXPECT_EQ(orvane_linux::get_thread_status("999999999"), "not found");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Name and State for 999999999 not found\r\n");
}

TEST_F(ThreadStatusTest, AnIdThatIsNotANumberNeverReachesTheShell)
{
    // "self" and "1/../1" would name real entries under /proc, so the text itself has to be
    // checked, not just whether the file exists.
    for (const char* id : {"1; SysReset", "self", "1/../1", "", "$(SysReset)", "12 34"})
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(orvane_linux::get_thread_status(id), "not found") << id;
        testing::internal::GetCapturedStdout();
    }
    // "not found" alone could also follow a failed cat; the empty list shows that no command was
    // started.
    EXPECT_TRUE(shellLines().empty());
    EXPECT_EQ(reboots, 0);
}
