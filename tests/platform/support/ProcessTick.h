#pragma once
// The process's network tick in the daemon's tests. The tick is made once per process, by its
// first user, in the mode asked for then: driven from outside (the daemon's "JuceNetwork" task)
// or by a thread of its own. A front end that goes takes it with it for the rest of the process
// (~DravikNetwork), and nothing makes it again. A case that needs the tick in one mode therefore
// runs here only when this process has it (or can still make it) in that mode.
#include "OwnProcess.h"

#include "network/XNetworkTimerManager.h"

namespace dravik::test
{
/** Set to "1" in the new process of a case that needs the tick, started when this process had
    it in the other mode or no more. */
constexpr const char* C_freshTickVariable = "DRAVIK_TEST_FRESH_NETWORK_TICK";

enum class TickMode
{
    /** Stepped from outside, as the daemon's task steps it. */
    external,
    /** Ticking on a thread of its own. */
    ownThread,
};

/** For a case that needs the process's tick in the mode: true when this process has it so, or
    makes it so now (the case goes on here). Otherwise the case is run by a new process of the
    program (inOwnProcessWith), where the tick is made afresh, and the answer is false: the case
    returns at once. */
inline bool withTheProcessTick(TickMode mode)
{
    bool here = false;
    if (mode == TickMode::external)
        here = XNetworkTimerManager::XuseExternalTimeOut() && XNetworkTimerManager::XgetInstance() != nullptr;
    else
    {
        XNetworkTimerManager* tick = XNetworkTimerManager::XgetInstance();
        here = tick != nullptr && tick->isThreadRunning();
    }
    return here || inOwnProcessWith(C_freshTickVariable);
}
} // namespace dravik::test
