#include "Utility/Thread.h"

#include "Utility/Log.h"

#include "foundation/XThreadName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace orvane_linux
{
namespace
{
const char* const C_Error = "Error";

/** What exit() throws on a thread of the wrapper: caught by exec() alone, so that the thread
    unwinds out of run() with its destructors. No std::exception, so that the run loops'
    handlers of failures let it pass. */
struct ThreadExit
{
};

/** The wrapper's object of the calling thread; null on any other thread. */
thread_local Thread* t_current = nullptr;

/** True when the calling thread may run on the core at all (a host may give the process only
    some of its CPUs). */
bool core_allowed(uint32_t core)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return true;
    return core < CPU_SETSIZE && CPU_ISSET(core, &allowed);
}

// ---- Stack high-water marks (DRAVIK_STACK_REPORT) ----------------------------------------

const char* const C_StackReportVariable = "DRAVIK_STACK_REPORT";
constexpr unsigned char C_StackPattern = 0xA5;
/** Left unfilled below the filling function's own frame: its own call and memset's. */
constexpr uintptr_t C_StackFillMargin = 1024;

/** One thread that measures its stack, while it runs. */
struct MeasuredStack
{
    pthread_t thread;
    std::string name;
    int32_t asked = 0;
    const unsigned char* low = nullptr;
    const unsigned char* high = nullptr;
    std::string report;
};

/** The threads that measure their stacks and still run: the program's end reports them.
    Never destroyed, since that report runs while the statics are torn down. */
struct MeasuredStacks
{
    std::mutex lock;
    std::vector<MeasuredStack> running;
};

MeasuredStacks& measured_stacks()
{
    static MeasuredStacks* stacks = new MeasuredStacks();
    return *stacks;
}

/** Bytes between the top of the stack and the lowest byte that no longer holds the pattern.
    Read while the thread may still run: a moment's view, read byte by byte. */
size_t stack_peak_of(const MeasuredStack& stack)
{
    const volatile unsigned char* byte = stack.low;
    while (byte < stack.high && *byte == C_StackPattern)
        ++byte;
    return static_cast<size_t>(stack.high - const_cast<const unsigned char*>(byte));
}

/** Appends the thread's line to its report, in one write so that the lines of threads and
    of test processes running at once do not mix. */
void write_stack_line(const MeasuredStack& stack, size_t peak)
{
    const std::string line = stack.name + "\t" + std::to_string(stack.asked) + "\t" +
                             std::to_string(stack.high - stack.low) + "\t" + std::to_string(peak) + "\n";
    const int fd = ::open(stack.report.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void) !::write(fd, line.data(), line.size());
    ::close(fd);
}

void report_running_stacks()
{
    MeasuredStacks& stacks = measured_stacks();
    std::lock_guard<std::mutex> guard(stacks.lock);
    for (const MeasuredStack& stack : stacks.running)
        write_stack_line(stack, stack_peak_of(stack));
    stacks.running.clear();
}

/** Fills the calling thread's stack with the pattern, from its lowest byte up to a margin
    below this function's frame, and lists it; false when its bounds cannot be read. */
__attribute__((noinline)) bool start_measuring(MeasuredStack& stack)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known)
        return false;

    stack.thread = pthread_self();
    stack.low = static_cast<const unsigned char*>(low);
    stack.high = stack.low + size;
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(low);
    if (frame > begin + C_StackFillMargin)
        std::memset(low, C_StackPattern, frame - C_StackFillMargin - begin);

    static const bool at_exit = std::atexit(&report_running_stacks) == 0;
    (void) at_exit;
    MeasuredStacks& stacks = measured_stacks();
    std::lock_guard<std::mutex> guard(stacks.lock);
    stacks.running.push_back(stack);
    return true;
}

/** Reports the calling thread's stack as it ends and unlists it; its peak. A thread that the
    program's end has reported already is not reported twice. */
size_t finish_measuring()
{
    MeasuredStacks& stacks = measured_stacks();
    std::lock_guard<std::mutex> guard(stacks.lock);
    for (auto it = stacks.running.begin(); it != stacks.running.end(); ++it)
        if (pthread_equal(it->thread, pthread_self()))
        {
            const size_t peak = stack_peak_of(*it);
            write_stack_line(*it, peak);
            stacks.running.erase(it);
            return peak;
        }
    return 0;
}
} // namespace

Thread::Thread(const thread_arg& arg)
    : name(arg.name != nullptr ? arg.name : ""), core(arg.core), asked_stack_size(arg.stack_size)
{
    if (pthread_attr_init(&attributes) != 0)
        throw C_Error;

    auto fail = [this]() {
        pthread_attr_destroy(&attributes);
        throw C_Error;
    };

    static_assert(C_ThreadCpuSetSize == CPU_SETSIZE, "the affinity set holds 1024 CPUs");
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (arg.core < C_ThreadCpuSetSize)
        CPU_SET(arg.core, &cpus);
    // A core beyond the set leaves it empty: a thread that may run nowhere is refused here.
    if (CPU_COUNT(&cpus) == 0 || pthread_attr_setaffinity_np(&attributes, sizeof cpus, &cpus) != 0)
        fail();
    affinity_applied = true;

    // Explicit scheduling, so that the policy and priority asked for are the ones the thread
    // gets rather than those of whichever thread happens to create it.
    sched_param param{};
    param.sched_priority = arg.priority;
    if (pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED) != 0 ||
        pthread_attr_setschedpolicy(&attributes, arg.policy) != 0 ||
        pthread_attr_setschedparam(&attributes, &param) != 0)
        fail();
    scheduling_applied = true;

    if (arg.detached && pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0)
        fail();

    if (arg.stack_size >= C_MinThreadStackSize &&
        pthread_attr_setstacksize(&attributes, static_cast<size_t>(arg.stack_size) * C_ThreadStackScale) != 0)
        fail();
}

Thread::~Thread()
{
    pthread_attr_destroy(&attributes);
}

bool Thread::real_time_scheduling()
{
#ifdef DRAVIK_SANITIZER_ORDINARY_SCHEDULING
    return false;
#else
    return true;
#endif
}

int Thread::start(void* arg)
{
    start_arg = arg;
#ifndef DRAVIK_SANITIZER_STACK_SCALE
    // Read here, on the starting thread: the new thread must not read the environment while
    // another thread may change it.
    const char* report = std::getenv(C_StackReportVariable);
    stack_report = report != nullptr ? report : "";
#endif
#ifdef DRAVIK_SANITIZER_ORDINARY_SCHEDULING
    // The sanitizers' runtimes guard their own data with spin locks that yield. A real-time
    // thread spinning for such a lock on the one core all handler threads share never lets the
    // lower-priority holder run again, and starves every lower-priority thread of that core, in
    // other processes too. The instrumented builds therefore run every thread with the ordinary
    // policy, as a host that refuses real-time scheduling would; the parameters asked for are
    // still checked above.
    if (scheduling_applied)
    {
        if (pthread_attr_setinheritsched(&attributes, PTHREAD_INHERIT_SCHED) != 0)
            throw C_Error;
        scheduling_applied = false;
    }
#endif

    for (;;)
    {
        const int result = pthread_create(&handle, &attributes, &Thread::exec, this);
        if (result == 0)
            break;

        // A development host may refuse the real-time policy (no privilege) or the core (a
        // restricted CPU set). The daemon must still run there, only less strictly scheduled.
        if (result == EPERM && scheduling_applied)
        {
            DebugMsg::print_console("Thread::start: real-time scheduling refused for thread ", name,
                                    "; it runs with the default scheduling");
            if (pthread_attr_setinheritsched(&attributes, PTHREAD_INHERIT_SCHED) != 0)
                throw C_Error;
            scheduling_applied = false;
            continue;
        }
        if (result == EINVAL && affinity_applied && !core_allowed(core))
        {
            DebugMsg::print_console("Thread::start: core ", core, " not available for thread ", name,
                                    "; it runs on any core");
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
                pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed) != 0)
                throw C_Error;
            affinity_applied = false;
            continue;
        }
        DebugMsg::print_console("Thread::start: cannot create thread ", name, ": ", std::strerror(result));
        throw C_Error;
    }
    started.store(true, std::memory_order_release);
    // The thread names itself before run(): naming it from here would race with a thread
    // that has already ended.
    return 0;
}

void* Thread::exec(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    t_current = thread;
    XThreadName::XnameCurrentThread(thread->name);
    MeasuredStack stack;
    stack.name = thread->name;
    stack.asked = thread->asked_stack_size;
    stack.report = thread->stack_report;
    const bool measuring = !stack.report.empty() && start_measuring(stack);
    int detach_state = PTHREAD_CREATE_JOINABLE;
    pthread_attr_getdetachstate(&thread->attributes, &detach_state);
    try
    {
        thread->run();
    }
    catch (const ThreadExit&)
    {
        // exit(), or a cancellation taken at testcancel(): the stack is unwound.
    }
    catch (const std::exception& e)
    {
        DebugMsg::print_console("Thread::exec: thread ", thread->name, " ended by an exception: ", e.what());
    }
    catch (const char* text)
    {
        DebugMsg::print_console("Thread::exec: thread ", thread->name, " ended by an exception: ", text);
    }
    catch (...)
    {
        DebugMsg::print_console("Thread::exec: thread ", thread->name, " ended by an exception");
    }
    // A detached thread's object may be gone by now: only the local record is used.
    if (measuring)
    {
        const size_t peak = finish_measuring();
        if (detach_state != PTHREAD_CREATE_DETACHED)
            thread->measured_peak.store(peak, std::memory_order_release);
    }
    return nullptr;
}

int Thread::join()
{
    return pthread_join(handle, nullptr);
}

int Thread::cancel()
{
    if (!is_started())
        return ESRCH;
    cancel_requested.store(true);
    if (cancel_enabled.load())
        xdeliver_cancel();
    return 0;
}

void Thread::xdeliver_cancel()
{
    if (!cancel_delivered.exchange(true))
        on_cancel();
}

void Thread::exit()
{
    if (t_current != nullptr)
        throw ThreadExit();
    pthread_exit(nullptr);
}

int Thread::cancelstate(bool enable)
{
    Thread* self = t_current;
    if (self == nullptr)
        return 0;
    self->cancel_enabled.store(enable);
    if (enable && self->cancel_requested.load())
        self->xdeliver_cancel();
    return 0;
}

void Thread::testcancel()
{
    Thread* self = t_current;
    if (self != nullptr && self->cancel_requested.load() && self->cancel_enabled.load())
        exit();
}

int Thread::get_pid()
{
    return static_cast<int>(::getpid());
}

void Thread::priority_range(int policy)
{
    DebugMsg::print_console("Max Priority: ", sched_get_priority_max(policy),
                            " Min Priority: ", sched_get_priority_min(policy));
}
} // namespace orvane_linux
