#pragma once
// A short look for a wake-up that is due within microseconds, before a thread sleeps for it.
//
// A request that a handler thread carries out crosses two sleeps: the handler's, until the
// message comes, and the asker's, until the answer comes. Each wake-up from a sleep costs more
// than the handler's work on a short message; a thread that looks at the word it would sleep on
// for a few tens of microseconds takes the wake-up without the sleep. The look is only taken
// where it costs nobody: on more than one core (on one, the looker would keep the thread it
// waits for off the core) and only while no more than one asker waits (with many connections
// waiting at once the cores are the handlers' and the connections', and every waiter is woken
// in its turn anyway).
#include "Utility/WakeSignal.h"

#include <chrono>
#include <cstdint>

namespace answer_look
{
/** Counts an asker as waiting for its answer while it lives. */
class Asking
{
public:
    Asking();
    ~Asking();
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;
};

/** Askers waiting for their answers now, in the whole process. */
int askers();

/** Whether this process may run on more than one core (read once, from the cores it was started
    with). */
bool several_cores();

/** Looks at `signal` until its counter moves from `seen` (true), for at most `time`, and gives
    up (false) as soon as more than `most_askers` askers wait. False at once on one core. */
bool look_for(const orvane_linux::WakeSignal& signal, uint32_t seen, std::chrono::microseconds time, int most_askers);
} // namespace answer_look
