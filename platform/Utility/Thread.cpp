#include "Utility/Thread.h"

#include "Utility/Log.h"

#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <unistd.h>

namespace orvane_linux
{
namespace
{
const char* const C_Error = "Error";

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
} // namespace

Thread::Thread(const thread_arg& arg) : name(arg.name != nullptr ? arg.name : ""), core(arg.core)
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
        pthread_attr_setstacksize(&attributes, static_cast<size_t>(arg.stack_size)) != 0)
        fail();
}

Thread::~Thread()
{
    pthread_attr_destroy(&attributes);
}

int Thread::start(void* arg)
{
    start_arg = arg;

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

    // The thread names itself before run() (naming it from here would race with a thread
    // that has already ended). A name beyond the kernel's 15 characters cannot be given.
    if (name.size() > C_MaxThreadNameLength)
        throw C_Error;
    return 0;
}

void* Thread::exec(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    pthread_setname_np(pthread_self(), thread->name.c_str());
    try
    {
        thread->run();
    }
    catch (abi::__forced_unwind&)
    {
        // Cancellation unwinds through here; it must go on to end the thread.
        throw;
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
    return nullptr;
}

int Thread::join()
{
    return pthread_join(handle, nullptr);
}

int Thread::cancel()
{
    return pthread_cancel(handle);
}

void Thread::exit()
{
    pthread_exit(nullptr);
}

int Thread::cancelstate(bool enable)
{
    int previous = 0;
    return pthread_setcancelstate(enable ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, &previous);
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
