#pragma once
// What the control test programs do for every case (CaseIsolation.cpp): the process's network
// tick is stepped by the cases, whatever case comes first, and what a case changes for the
// process is put back after it. A case that needs the process's tick to run by itself, as the
// control engine's own start-up makes it, runs in a process of its own (OwnProcess.h) where
// that choice is not made.
#include "OwnProcess.h"

namespace dravik::test
{
/** Set to "1" in the process of its own of a case that needs the process's tick unchosen: the
    control test programs leave the tick's choice to that case then. */
constexpr const char* C_controlTickUnchosenVariable = "DRAVIK_TEST_CONTROL_TICK_UNCHOSEN";

/** For a case that needs a process in which nobody has chosen how the network tick runs:
    true in the process started for it (see inOwnProcessWith); elsewhere the case runs there
    and the answer is false, so that the case returns at once. */
inline bool inOwnProcessWithTickUnchosen()
{
    return inOwnProcessWith(C_controlTickUnchosenVariable);
}
} // namespace dravik::test
