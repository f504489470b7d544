#pragma once
// The daemon's thread wrapper: every long-lived thread of the daemon is an object derived from
// orvane_linux::Thread, configured from a thread_arg record (name, CPU core, priority,
// scheduling policy, detached flag, stack size). The subclass writes its own run() loop and
// keeps its own stop flag.
//
// Cancellation is never asynchronous: cancel() records a request that the thread takes at a
// cancellation point of its own choosing (testcancel(), or its stop check, which on_cancel()
// sets), and ending a thread unwinds its run() so that every destructor on its stack runs.
//
// Stack use: with DRAVIK_STACK_REPORT naming a file in the environment of the thread that
// starts a thread, the new thread fills its free stack with a pattern before run() and, when
// it ends (or when the program ends, for a thread still running then), appends one line
// "name<TAB>asked<TAB>stack size<TAB>peak bytes used" to the file: the high-water mark of its
// stack. scripts/stack-usage.sh runs the suite so and sums the figures up
// (docs/benchmarks.md, "Thread stacks").
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane_linux
{
/** Parameters of one thread, in the order the daemon's tables give them:
    thread_arg{"DSP", 0, 19, SCHED_RR, false, 16384}. */
struct thread_arg
{
    /** The thread's name. The kernel keeps only its first 15 bytes (XThreadName). */
    const char* name = "";
    /** The one CPU core the thread may run on. */
    uint32_t core = 0;
    int32_t priority = 0;
    /** SCHED_RR (2) for every thread of the daemon. */
    int32_t policy = SCHED_RR;
    bool detached = false;
    /** Bytes of stack; smaller values than 16384 keep the system default. */
    int32_t stack_size = 0;
};

/** Stack sizes below this keep the system's default stack. */
constexpr int32_t C_MinThreadStackSize = 16384;

/** A build with a sanitizer gives every thread this many times the stack it asks for
    (DRAVIK_SANITIZER_STACK_SCALE, set by the build): the sanitizers' larger frames and thread
    data do not fit in stacks sized for the daemon's own use. 1 in every other build. */
#ifdef DRAVIK_SANITIZER_STACK_SCALE
constexpr int32_t C_ThreadStackScale = DRAVIK_SANITIZER_STACK_SCALE;
#else
constexpr int32_t C_ThreadStackScale = 1;
#endif
/** The CPU set used for the affinity holds this many CPUs. */
constexpr uint32_t C_ThreadCpuSetSize = 1024;

/** Wrapper of one POSIX thread. Failures of the constructor and of start() throw the plain
    character string "Error" (const char*): start-up code lets it end the daemon. */
class Thread
{
public:
    /** Copies the name and builds the thread attributes: affinity to the one core, explicit
        scheduling with the record's policy and priority, detached state, stack size (times
        C_ThreadStackScale). Throws "Error" when the system refuses one of them. */
    explicit Thread(const thread_arg& arg);
    virtual ~Thread() = 0;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /** Creates the thread (entry exec, argument this), which takes its kernel name before
        run(): the name cut to the kernel's 15 bytes; get_name() keeps it whole.
        A host that refuses the real-time policy or the core still gets the thread, with the
        default scheduling or without the affinity, and a console line says so; any other
        failure throws "Error". Returns 0. */
    int start(void* arg);

    /** True once start() has created the thread (whether or not it still runs). */
    bool is_started() const { return started.load(std::memory_order_acquire); }

    /** Waits for the thread to end; the result of pthread_join. */
    int join();
    /** Requests cancellation of the thread: the request is kept, and the thread ends at its
        next cancellation point (testcancel(), or the stop check that on_cancel() reaches) once
        cancellation is enabled for it. 0; ESRCH when no thread was started. A request never
        ends the thread in the middle of what it does. */
    int cancel();
    /** Ends the calling thread. A thread of this wrapper unwinds out of run(), every
        destructor on its way running, and ends as if run() had returned; any other thread ends
        through pthread_exit. Must not be called from code that may not throw (a destructor, a
        noexcept function), and a catch (...) between the call and run() must rethrow. */
    [[noreturn]] static void exit();
    /** Enables (true) or disables (false) cancellation for the calling thread. A request that
        comes while it is disabled waits: the thread ignores it until it enables cancellation
        again. 0. */
    static int cancelstate(bool enable);
    /** A cancellation point: ends the calling thread (exit()) when cancellation was requested
        for it and is enabled. Nothing on a thread not started by the wrapper. */
    static void testcancel();
    /** True once cancel() was called for this thread. */
    bool is_cancel_requested() const { return cancel_requested.load(std::memory_order_acquire); }
    /** The process ID (not a thread ID). */
    static int get_pid();
    std::string get_name() const { return name; }
    /** Prints the priority range of a scheduling policy as one console line. */
    static void priority_range(int policy);
    void thread_monitor_add() {}

    /** The argument given to start(), for the subclass. */
    void* get_start_arg() const { return start_arg; }
    /** True when the thread was created with the policy and priority it asked for. */
    bool has_requested_scheduling() const { return scheduling_applied; }
    /** False in the instrumented (sanitizer) builds, whose threads never ask for a real-time
        policy and run with the ordinary one (see start()). */
    static bool real_time_scheduling();
    /** True when the thread was created bound to its core. */
    bool has_requested_affinity() const { return affinity_applied; }

    /** Once the thread has ended: the most bytes of its stack it used, counted from the top
        of its stack block (the thread's own data kept there included). 0 when the thread did
        not measure its stack (no DRAVIK_STACK_REPORT when it started, or a sanitizer build,
        whose figures would say nothing of the daemon's). */
    size_t stack_peak() const { return measured_peak.load(std::memory_order_acquire); }

    /** The thread's body, called once by the new thread; the thread ends when it returns. */
    virtual void run() = 0;

protected:
    /** A cancellation that takes effect: called by cancel() (on the cancelling thread) when
        the thread has cancellation enabled, else by the thread's own cancelstate(true) that
        enables it. A subclass whose run() waits or loops on a stop flag of its own sets that
        flag and wakes the wait here, so that the thread ends where it checks the flag.
        Nothing by default. */
    virtual void on_cancel() {}

private:
    static void* exec(void* self);
    /** Calls on_cancel() once for a request that takes effect. */
    void xdeliver_cancel();

    pthread_t handle{};
    pthread_attr_t attributes;
    std::string name;
    void* start_arg = nullptr;
    uint32_t core = 0;
    bool scheduling_applied = false;
    bool affinity_applied = false;
    std::atomic<bool> started{false};
    std::atomic<bool> cancel_requested{false};
    std::atomic<bool> cancel_enabled{true};
    std::atomic<bool> cancel_delivered{false};
    int32_t asked_stack_size = 0;
    /** The report file when the thread measures its stack; empty when it does not. */
    std::string stack_report;
    std::atomic<size_t> measured_peak{0};
};
} // namespace orvane_linux
