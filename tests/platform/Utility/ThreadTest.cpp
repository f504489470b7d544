#include "OwnProcess.h"
#include "TestSupport.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/HwMsgHandler.h"
#include "Utility/Thread.h"
#include "support/DataModelTestRoot.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <alloca.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using orvane_linux::Thread;
using orvane_linux::thread_arg;

namespace
{
/** What a thread saw of itself while it ran. */
struct Observed
{
    std::string kernel_name;
    int policy = -1;
    int priority = -1;
    int detach_state = -1;
    size_t stack_size = 0;
    cpu_set_t cpus{};
    void* start_arg = nullptr;
};

class ProbeThread : public Thread
{
public:
    explicit ProbeThread(const thread_arg& arg, std::function<void()> body = {}) : Thread(arg), body(std::move(body)) {}

    void run() override
    {
        char kernel_name[32] = {};
        pthread_getname_np(pthread_self(), kernel_name, sizeof kernel_name);
        seen.kernel_name = kernel_name;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &seen.policy, &param);
        seen.priority = param.sched_priority;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            pthread_attr_getdetachstate(&attr, &seen.detach_state);
            pthread_attr_getstacksize(&attr, &seen.stack_size);
            pthread_attr_destroy(&attr);
        }
        CPU_ZERO(&seen.cpus);
        sched_getaffinity(0, sizeof seen.cpus, &seen.cpus);
        seen.start_arg = get_start_arg();
        if (body)
            body();
        // Notified under the lock: a detached thread must not touch the object once the test
        // has seen it finish and let it go.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_all();
    }

    /** For detached threads, which cannot be joined. */
    bool wait_finished()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return dravik::test::eventually(done, lock, [this] { return finished; });
    }

    Observed seen;

private:
    std::function<void()> body;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

size_t default_stack_size()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

/** Takes the privilege of real-time scheduling from this thread (and the threads it creates),
    as on a development host without it. */
void drop_realtime_privilege()
{
    rlimit none{0, 0};
    ASSERT_EQ(0, setrlimit(RLIMIT_RTPRIO, &none));
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(0, syscall(SYS_capget, &header, data));
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    ASSERT_EQ(0, syscall(SYS_capset, &header, data));
}
} // namespace

TEST(Thread, RunsItsBodyOnceUnderItsKernelNameWithTheStartArgument)
{
    std::atomic<int> runs{0};
    ProbeThread thread(thread_arg{"SYS", 0, 17, SCHED_RR, false, 16384}, [&] { ++runs; });
    int marker = 0;
    EXPECT_EQ(0, thread.start(&marker));
    EXPECT_EQ(0, thread.join());
    EXPECT_EQ(1, runs.load());
    EXPECT_EQ("SYS", thread.seen.kernel_name);
    EXPECT_EQ(&marker, thread.seen.start_arg);
    EXPECT_EQ("SYS", thread.get_name());
}

TEST(Thread, DaemonParametersGiveRoundRobinPriorityOnCoreZero)
{
    ProbeThread thread(thread_arg{"DSP", 0, 19, SCHED_RR, false, 16384});
    thread.start(nullptr);
    thread.join();

    if (!Thread::real_time_scheduling())
    {
        EXPECT_FALSE(thread.has_requested_scheduling()) << "an instrumented build runs its threads with the ordinary policy";
    }
    if (thread.has_requested_scheduling())
    {
        EXPECT_EQ(SCHED_RR, thread.seen.policy);
        EXPECT_EQ(19, thread.seen.priority);
    }
    else
    {
        // Refused by this host: the thread ran all the same, with the ordinary policy.
        EXPECT_EQ(SCHED_OTHER, thread.seen.policy);
    }
    if (thread.has_requested_affinity())
    {
        EXPECT_EQ(1, CPU_COUNT(&thread.seen.cpus));
        EXPECT_TRUE(CPU_ISSET(0, &thread.seen.cpus));
    }
    EXPECT_EQ(PTHREAD_CREATE_JOINABLE, thread.seen.detach_state);
}

TEST(Thread, StackSizeIsAppliedFrom16384BytesOn)
{
    const size_t system_default = default_stack_size();
    const struct
    {
        int32_t asked;
        size_t expected;
    } cases[] = {
        {0, system_default},
        {16383, system_default},
        // A sanitizer build gives every thread more room than it asks for.
        {16384, 16384 * orvane_linux::C_ThreadStackScale},
        {65536, 65536 * orvane_linux::C_ThreadStackScale},
    };
    for (const auto& c : cases)
    {
        ProbeThread thread(thread_arg{"Stack", 0, 17, SCHED_RR, false, c.asked});
        thread.start(nullptr);
        thread.join();
#ifdef DRAVIK_SANITIZER_STACK_SCALE
        // The thread sanitizer's runtime enlarges a stack too small for its own thread data
        // (to its thread-local storage and 128 KiB) after this wrapper has set it.
        EXPECT_GE(thread.seen.stack_size, c.expected) << "asked for " << c.asked;
#else
        EXPECT_EQ(c.expected, thread.seen.stack_size) << "asked for " << c.asked;
#endif
    }
}

TEST(Thread, DetachedFlagCreatesADetachedThread)
{
    ProbeThread thread(thread_arg{"Detached", 0, 17, SCHED_RR, true, 16384});
    thread.start(nullptr);
    ASSERT_TRUE(thread.wait_finished());
    EXPECT_EQ(PTHREAD_CREATE_DETACHED, thread.seen.detach_state);
}

TEST(Thread, RefusedParametersThrowTheTextError)
{
    const thread_arg refused[] = {
        {"Core", 1024, 17, SCHED_RR, false, 16384},        // beyond the CPU set
        {"Core", 5000, 17, SCHED_RR, false, 16384},
        {"Priority", 0, 1000, SCHED_RR, false, 16384},     // outside the policy's range
        {"Policy", 0, 17, 12345, false, 16384},            // no such policy
    };
    for (const auto& arg : refused)
    {
        try
        {
            ProbeThread thread(arg);
            ADD_FAILURE() << "constructed with core " << arg.core << ", priority " << arg.priority
                          << ", policy " << arg.policy;
        }
        catch (const char* text)
        {
            EXPECT_STREQ("Error", text);
        }
    }
}

TEST(Thread, ANameLongerThanTheKernelKeepsIsCutOnlyForTheKernel)
{
    struct Case
    {
        const char* name;
        const char* kernel;
    };
    const Case cases[] = {
        {"Dravik Device Reset Thread", "Dravik Device R"},
        {"ANameOfSixteen!!", "ANameOfSixteen!"},
        {"FifteenCharsOk!", "FifteenCharsOk!"},
        // A character that would not fit whole goes whole: "é" takes bytes 15 and 16.
        {"Fourteen bytes\xC3\xA9 more", "Fourteen bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<int> runs{0};
        ProbeThread thread(thread_arg{c.name, 0, 17, SCHED_RR, false, 16384}, [&] { ++runs; });
        EXPECT_EQ(0, thread.start(nullptr));
        EXPECT_EQ(0, thread.join());
        EXPECT_EQ(1, runs.load());
        EXPECT_EQ(c.kernel, thread.seen.kernel_name);
        EXPECT_EQ(c.name, thread.get_name());
    }
}

namespace
{
/** Counts the destructors that ran on a thread's stack. */
struct Unwound
{
    explicit Unwound(std::atomic<int>& count) : count(count) {}
    ~Unwound() { ++count; }
    std::atomic<int>& count;
};

/** A thread that loops on a stop flag of its own, which a cancellation sets: how every loop
    of the daemon's threads ends. */
class StopFlagThread : public Thread
{
public:
    StopFlagThread() : Thread(thread_arg{"StopFlag", 0, 17, SCHED_RR, false, 16384}) {}

    void run() override
    {
        Unwound guard(unwound);
        std::unique_lock<std::mutex> lock(mutex);
        if (disable_first)
            cancelstate(false);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return stopping || enable_now; });
        if (!stopping && enable_now)
        {
            // Enabling takes the request that waited: the stop comes from here.
            lock.unlock();
            cancelstate(true);
            lock.lock();
        }
        changed.wait(lock, [this] { return stopping; });
        ended_by_flag = true;
    }

    void wait_entered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(dravik::test::eventually(changed, lock, [this] { return entered; }));
    }
    bool is_stopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }
    void enable()
    {
        std::lock_guard<std::mutex> lock(mutex);
        enable_now = true;
        changed.notify_all();
    }

    bool disable_first = false;
    std::atomic<int> unwound{0};
    std::atomic<int> cancels{0};
    bool ended_by_flag = false;

protected:
    void on_cancel() override
    {
        ++cancels;
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool stopping = false;
    bool enable_now = false;
};
} // namespace

TEST(Thread, CancelEndsTheThreadAtItsOwnStopCheck)
{
    StopFlagThread thread;
    EXPECT_EQ(ESRCH, thread.cancel()) << "no thread yet";
    EXPECT_FALSE(thread.is_cancel_requested());

    ASSERT_EQ(0, thread.start(nullptr));
    thread.wait_entered();
    EXPECT_EQ(0, thread.cancel());
    EXPECT_TRUE(thread.is_cancel_requested());
    EXPECT_EQ(0, thread.join());
    EXPECT_TRUE(thread.ended_by_flag);
    EXPECT_EQ(1, thread.unwound.load());
    // A second request of an ended thread changes nothing.
    EXPECT_EQ(0, thread.cancel());
    EXPECT_EQ(1, thread.cancels.load());
}

TEST(Thread, DisabledCancellationIgnoresARequestUntilItIsEnabledAgain)
{
    StopFlagThread thread;
    thread.disable_first = true;
    ASSERT_EQ(0, thread.start(nullptr));
    thread.wait_entered();
    EXPECT_EQ(0, thread.cancel());
    // The request waits: a cancellation that takes effect reaches the stop flag within
    // cancel() itself, and this one did not.
    EXPECT_FALSE(thread.is_stopping());
    EXPECT_EQ(0, thread.cancels.load());

    thread.enable();
    EXPECT_EQ(0, thread.join());
    EXPECT_TRUE(thread.ended_by_flag);
    EXPECT_EQ(1, thread.cancels.load());
}

TEST(Thread, ExitAndACancellationPointUnwindTheThreadWithItsDestructors)
{
    // exit() from deep inside run(): nothing after it runs, every object on the way is
    // destroyed, and the thread ends as if run() had returned (no console line).
    std::atomic<int> unwound{0};
    std::atomic<bool> after{false};
    ProbeThread exiting(thread_arg{"Exits", 0, 17, SCHED_RR, false, 16384}, [&] {
        Unwound outer(unwound);
        [&] {
            Unwound inner(unwound);
            Thread::exit();
        }();
        after = true;
    });
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, exiting.start(nullptr));
    EXPECT_EQ(0, exiting.join());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(2, unwound.load());
    EXPECT_FALSE(after.load());

    // testcancel(): nothing without a request, nothing while disabled, the end once enabled.
    std::atomic<int> points{0};
    std::atomic<bool> cancelled_seen{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
    Thread* self = nullptr;
    ProbeThread cancelled(thread_arg{"Cancelled", 0, 17, SCHED_RR, false, 16384}, [&] {
        Unwound guard(unwound);
        Thread::testcancel();
        ++points;
        EXPECT_EQ(0, Thread::cancelstate(false));
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.notify_all();
            changed.wait(lock, [&] { return requested; });
        }
        cancelled_seen = self->is_cancel_requested();
        Thread::testcancel();
        ++points;
        EXPECT_EQ(0, Thread::cancelstate(true));
        Thread::testcancel();
        ++points;
    });
    self = &cancelled;
    unwound = 0;
    ASSERT_EQ(0, cancelled.start(nullptr));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(dravik::test::eventually(changed, lock, [&] { return points.load() == 1; }));
    }
    EXPECT_EQ(0, cancelled.cancel());
    {
        std::lock_guard<std::mutex> lock(mutex);
        requested = true;
        changed.notify_all();
    }
    EXPECT_EQ(0, cancelled.join());
    EXPECT_TRUE(cancelled_seen.load());
    EXPECT_EQ(2, points.load()) << "ended at the first point after cancellation was enabled";
    EXPECT_EQ(1, unwound.load());

    // On a thread the wrapper did not start, a cancellation point does nothing and exit()
    // ends that thread.
    struct Plain
    {
        std::atomic<bool> past_exit{false};
        std::atomic<int> unwound{0};
        static void* body(void* self)
        {
            Plain& plain = *static_cast<Plain*>(self);
            Thread::testcancel();
            Thread::cancelstate(false);
            Unwound guard(plain.unwound);
            Thread::exit();
            plain.past_exit = true;
            return nullptr;
        }
    };
    Plain plain;
    pthread_t handle{};
    ASSERT_EQ(0, pthread_create(&handle, nullptr, &Plain::body, &plain));
    ASSERT_EQ(0, pthread_join(handle, nullptr));
    EXPECT_FALSE(plain.past_exit.load());
    EXPECT_EQ(1, plain.unwound.load());
}

// The privilege, once dropped, is gone for the rest of the process: the case needs one of its own.
TEST(Thread, StartsWithDefaultSchedulingWhenRealTimeIsRefused)
{
    if (!dravik::test::inOwnProcess())
        return;
    drop_realtime_privilege();
    std::atomic<int> runs{0};
    ProbeThread thread(thread_arg{"CTL", 0, 18, SCHED_RR, false, 16384}, [&] { ++runs; });

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, thread.start(nullptr));
    thread.join();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(1, runs.load());
    EXPECT_FALSE(thread.has_requested_scheduling());
    EXPECT_EQ(SCHED_OTHER, thread.seen.policy);
    EXPECT_EQ("CTL", thread.seen.kernel_name);
    if (Thread::real_time_scheduling())
    {
        EXPECT_EQ("[DEBUG] Thread::start: real-time scheduling refused for thread CTL; it runs with the default scheduling\n",
                  console);
    }
    else
    {
        EXPECT_EQ("", console) << "an instrumented build never asks, so nothing is refused";
    }
}

namespace
{
/** Writes over `bytes` bytes of the calling thread's stack. */
__attribute__((noinline)) void use_stack(size_t bytes)
{
    auto* area = static_cast<volatile unsigned char*>(alloca(bytes));
    for (size_t i = 0; i < bytes; ++i)
        area[i] = static_cast<unsigned char>(i);
}

struct StackLine
{
    std::string name;
    long asked = 0;
    long size = 0;
    long peak = 0;
};

std::vector<StackLine> stack_lines(const juce::File& report)
{
    std::vector<StackLine> lines;
    std::istringstream in(dravik::test::readText(report));
    std::string text;
    while (std::getline(in, text))
    {
        std::istringstream fields(text);
        StackLine line;
        std::getline(fields, line.name, '\t');
        fields >> line.asked >> line.size >> line.peak;
        EXPECT_TRUE(fields.eof() || fields.good()) << text;
        lines.push_back(line);
    }
    return lines;
}
} // namespace

TEST(ThreadStack, AThreadReportsTheHighWaterMarkOfItsStackWhenItEnds)
{
    if (orvane_linux::C_ThreadStackScale != 1)
        GTEST_SKIP() << "a sanitizer build measures no stacks";
    dravik::test::TempFolder folder;
    const juce::File report = folder.child("stacks.txt");
    dravik::test::ScopedEnv measuring("DRAVIK_STACK_REPORT", report.getFullPathName());

    ProbeThread light(thread_arg{"Light", 0, 17, SCHED_RR, false, 65536}, [] { use_stack(1024); });
    ProbeThread heavy(thread_arg{"Heavy", 0, 17, SCHED_RR, false, 65536}, [] { use_stack(32768); });
    light.start(nullptr);
    light.join();
    heavy.start(nullptr);
    heavy.join();

    // The mark counts from the top of the stack, whose first frames are never filled: the light
    // body stays within them, the heavy one reaches 32 KiB deeper than its own frame.
    EXPECT_GT(light.stack_peak(), 1024u);
    EXPECT_GE(heavy.stack_peak(), 32768u);
    EXPECT_GT(heavy.stack_peak(), light.stack_peak() + 16384);
    EXPECT_LT(heavy.stack_peak(), 65536u);

    const auto lines = stack_lines(report);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Light", lines[0].name);
    EXPECT_EQ(65536, lines[0].asked);
    EXPECT_EQ(static_cast<long>(light.seen.stack_size), lines[0].size);
    EXPECT_EQ(static_cast<long>(light.stack_peak()), lines[0].peak);
    EXPECT_EQ("Heavy", lines[1].name);
    EXPECT_EQ(static_cast<long>(heavy.stack_peak()), lines[1].peak);
}

TEST(ThreadStack, AThreadStillRunningIsReportedWhenTheProgramEnds)
{
    if (orvane_linux::C_ThreadStackScale != 1)
        GTEST_SKIP() << "a sanitizer build measures no stacks";
    dravik::test::TempFolder folder;
    const juce::File report = folder.child("stacks.txt");
    dravik::test::ScopedEnv measuring("DRAVIK_STACK_REPORT", report.getFullPathName());

    // The child ends the program while its thread waits for ever, as the daemon's do.
    EXPECT_EXIT(
        {
            std::atomic<bool> used{false};
            std::mutex never;
            never.lock();
            auto* thread = new ProbeThread(thread_arg{"Forever", 0, 17, SCHED_RR, false, 16384}, [&] {
                use_stack(4096);
                used = true;
                never.lock();
            });
            thread->start(nullptr);
            std::exit(dravik::test::eventually([&] { return used.load(); }) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const auto lines = stack_lines(report);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("Forever", lines[0].name);
    EXPECT_EQ(16384, lines[0].asked);
    EXPECT_GE(lines[0].peak, 4096);
    EXPECT_LE(lines[0].peak, lines[0].size);
}

// Every thread of the daemon runs on a 16 KiB stack: the hardware handler's and the persistence
// thread's deepest paths (a command to the board microcontroller, the load and save of the data
// file) stay well within it.
TEST(ThreadStack, TheHardwareHandlerAndThePersistenceThreadAskForSixteenKiB)
{
    if (orvane_linux::C_ThreadStackScale != 1)
        GTEST_SKIP() << "a sanitizer build measures no stacks";
    DataModelTestRoot root;
    dravik::test::TempFolder folder;
    const juce::File report = folder.child("stacks.txt");
    dravik::test::ScopedEnv measuring("DRAVIK_STACK_REPORT", report.getFullPathName());

    HwMsgHandler* handler = HwMsgHandler::GetInstance();
    handler->start(nullptr);
    handler->stop_thread();
    HwMsgHandler::ClearInstance();
    {
        DataModelContainer data;
        data.set_save_interval(std::chrono::milliseconds(20));
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, data.start(nullptr));
        EXPECT_TRUE(dravik::test::eventually([&] { return data.IsLoaded(); }));
        data.stop_persistence();
        data.join();
        testing::internal::GetCapturedStdout();
    }

    std::vector<std::string> names;
    for (const auto& line : stack_lines(report))
    {
        names.push_back(line.name);
        EXPECT_EQ(16384, line.asked) << line.name;
        EXPECT_LT(line.peak, line.size) << line.name;
    }
    EXPECT_EQ((std::vector<std::string>{"CPU", "FileStorage"}), names);
}

TEST(Thread, ExceptionFromRunEndsOnlyThatThread)
{
    ProbeThread thread(thread_arg{"Throws", 0, 17, SCHED_RR, false, 16384},
                       [] { throw std::runtime_error("bad job"); });
    testing::internal::CaptureStdout();
    thread.start(nullptr);
    EXPECT_EQ(0, thread.join());
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ("[DEBUG] Thread::exec: thread Throws ended by an exception: bad job\n", console);
}

TEST(Thread, PriorityRangeConsoleLine)
{
    testing::internal::CaptureStdout();
    Thread::priority_range(SCHED_RR);
    EXPECT_EQ("[DEBUG] Max Priority: " + std::to_string(sched_get_priority_max(SCHED_RR)) +
                  " Min Priority: " + std::to_string(sched_get_priority_min(SCHED_RR)) + "\n",
              testing::internal::GetCapturedStdout());
}
