#pragma once
// Pauses the JUCE message thread for a moment, again and again, at instants that fall anywhere
// in what it does: as a busy single core takes it off the processor between any two of its
// steps and runs another thread meanwhile. A timer sends the message thread a signal every few
// hundred microseconds; the handler sleeps a tenth of a millisecond there. Nothing waits on
// these pauses: they only let the other threads go on where the message thread stands.
#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace dravik::test
{
class MessageThreadPauses
{
public:
    /** Needs a running message loop (JuceMessageLoop); ok() tells whether the pauses run. */
    explicit MessageThreadPauses(long periodMicroseconds = 331)
    {
        std::atomic<pid_t> messageThread { 0 };
        juce::MessageManager::callAsync([&messageThread] { messageThread = static_cast<pid_t>(::syscall(SYS_gettid)); });
        if (!eventually([&] { return messageThread.load() != 0; }))
            return;
        struct sigaction pause {};
        pause.sa_handler = &MessageThreadPauses::pauseHere;
        pause.sa_flags = SA_RESTART;
        sigemptyset(&pause.sa_mask);
        if (::sigaction(C_signal, &pause, &previous) != 0)
            return;
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = C_signal;
        event._sigev_un._tid = messageThread.load();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        {
            ::sigaction(C_signal, &previous, nullptr);
            return;
        }
        const itimerspec every { {0, periodMicroseconds * 1000}, {0, periodMicroseconds * 1000} };
        running = ::timer_settime(timer, 0, &every, nullptr) == 0;
        if (!running)
        {
            ::timer_delete(timer);
            ::sigaction(C_signal, &previous, nullptr);
        }
    }
    ~MessageThreadPauses()
    {
        if (!running)
            return;
        ::timer_delete(timer);
        // A signal still on its way finds the default action, which ignores it.
        ::sigaction(C_signal, &previous, nullptr);
    }
    MessageThreadPauses(const MessageThreadPauses&) = delete;
    MessageThreadPauses& operator=(const MessageThreadPauses&) = delete;

    bool ok() const { return running; }

private:
    /** Ignored by default and used by nothing else in the programs under test. */
    static constexpr int C_signal = SIGURG;

    static void pauseHere(int)
    {
        const int saved = errno;
        const timespec moment { 0, 100000 };
        ::nanosleep(&moment, nullptr);
        errno = saved;
    }

    struct sigaction previous {};
    timer_t timer {};
    bool running = false;
};
} // namespace dravik::test
