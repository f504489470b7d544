/*
 * Implements the logic gates, the flip-flop and the timed state blocks on top of XCTLBlockBase.
 * Each block's initialize first runs its own cleanup, then under the module lock collects its text
 * targets and start values, and only after that runs the base's initialize. In a pass, xprocess
 * reads the buffered inputs, writes results into the pass and reports states through the stored
 * targets, while parameter updates from the network change the same members under the module lock.
 * The timed blocks store absolute deadlines computed from the pass's clock value, and their
 * XneedToProcessModule keeps asking for passes while such work is pending.
 */
#include "modules/XCTLLogicBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"

#include <algorithm>
#include <optional>

namespace
{
// Relies on juce::var's own conversion: a void var is false and a number is true when it is not
// zero.
bool truth(const juce::var& value)
{
    return static_cast<bool>(value);
}

/** Removes the deadlines due at now; the latest of them, none when none is due. A due
    deadline may be 0 or below: a time written far below zero puts the edge before the clock's
    start, and it is due at once like every other negative time. */
std::optional<juce::int64> takeDue(std::vector<juce::int64>& deadlines, juce::int64 now)
{
    std::optional<juce::int64> latest;
    // value_or(d) lets the first due deadline stand as it is, even a negative one, instead of
    // comparing it with an invented 0. With deadlines 900, 1000 and 1200 and now at 1000, the
    // result is 1000 and only 1200 stays in the list.
    for (auto d : deadlines)
        if (now >= d)
            latest = std::max(latest.value_or(d), d);
    deadlines.erase(std::remove_if(deadlines.begin(), deadlines.end(), [now](juce::int64 d) { return now >= d; }),
                    deadlines.end());
    return latest;
}
} // namespace

// ---- AND, OR, XOR ----------------------------------------------------------------------------

XCTLCombiningGateComponent::~XCTLCombiningGateComponent()
{
    // The qualified name states which cleanup runs: inside a destructor a virtual call no longer
    // reaches a derived class. It has to happen here, while this class's members still exist, and
    // it may follow an earlier cleanup, so cleanup must bear being repeated.
    XCTLCombiningGateComponent::XcleanupProcessControl();
}

void XCTLCombiningGateComponent::XinitializeProcessControl()
{
    // Without this, a second initialize would append another set of inputs to the vectors, and
    // index k would no longer match pin k.
    XCTLCombiningGateComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            const auto channel = static_cast<unsigned char>(k);
            // The position in both vectors is the pin number, which xprocess relies on. Inputs use
            // their own channel with parameter 0; the single output uses channel 255 with
            // parameter 1.
            m_inTargets.push_back(xaddTarget(channel, 0));
            m_inStates.push_back(truth(xstartValue(9, channel, 0)));
        }
        m_outTarget = xaddTarget(255, 1);
        m_outState = truth(xstartValue(9, 255, 1));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

// The stored target pointers are dropped under the same lock as xfreeTargets(), so whoever holds
// the lock never finds a pointer that outlived its target.
void XCTLCombiningGateComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTargets.clear();
    m_inStates.clear();
    m_outTarget = nullptr;
    m_outState = false;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLCombiningGateComponent::xprocess(XCTLPassBuffers& pass)
{
    // The start value must not influence the result: true for AND, false for OR and exclusive OR.
    bool result = m_gate == XGate::And;
    bool allValid = true;
    bool anyChanged = false;

    for (size_t k = 0; k < m_inTargets.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        if (! xinputValid(pass, pin))
        {
            // One input without a valid value blocks the output for this pass, but the loop goes
            // on so that the other inputs still report their changes.
            allValid = false;
            continue;
        }
        anyChanged = anyChanged || xinputChanged(pass, pin);

        const bool b = truth(xinput(pass, pin));
        switch (m_gate)
        {
            case XGate::And: result = result && b; break;
            case XGate::Or:  result = result || b; break;
            // Over more than two inputs this is odd parity: 1, 1, 1 gives true and 1, 1, 0 gives
            // false.
            case XGate::Xor: result = result != b; break;
        }

        // Input states are reported only on a difference, unlike the output below, which is
        // written and reported whenever an input counts as changed, even if the result stays the
        // same.
        if (b != m_inStates[k])
        {
            m_inStates[k] = b;
            xreport(pass, m_inTargets[k], b);
        }
    }

    // With no inputs, as after a cleanup, anyChanged stays false and nothing is written.
    if (allValid && anyChanged && m_outTarget != nullptr)
    {
        xwrite(pass, 0, result);
        m_outState = result;
        xreport(pass, m_outTarget, result);
    }
}

// ---- NOT --------------------------------------------------------------------------------------

XCTLNOT____CComponent::~XCTLNOT____CComponent()
{
    XCTLNOT____CComponent::XcleanupProcessControl();
}

void XCTLNOT____CComponent::XinitializeProcessControl()
{
    XCTLNOT____CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        xaddChannels();
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNOT____CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNOT____CComponent::xprocess(XCTLPassBuffers& pass)
{
    for (size_t k = 0; k < m_channels.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        bool b = false;
        // The order matters: xreadInput() stores and reports the input state, so it runs only for
        // an input that counts as changed. Until the first such input, channel.out keeps its start
        // value and is not derived from the input.
        if (! xinputChanged(pass, pin) || ! xreadInput(pass, k, b))
            continue;

        auto& channel = m_channels[k];
        channel.out = ! b;
        xwrite(pass, pin, channel.out);
        xreport(pass, channel.outTarget, channel.out);
    }
}

// ---- flip-flop ----------------------------------------------------------------------------------

XCTLLFLIPF_CComponent::~XCTLLFLIPF_CComponent()
{
    XCTLLFLIPF_CComponent::XcleanupProcessControl();
}

void XCTLLFLIPF_CComponent::XinitializeProcessControl()
{
    XCTLLFLIPF_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (unsigned char p = 0; p < 3; ++p)
        {
            // Pin p belongs to parameter p of channel 255: 0 sets, 1 resets and 2 toggles, as
            // xprocess evaluates them.
            m_inTargets[p] = xaddTarget(255, p);
            m_inStates[p] = truth(xstartValue(9, 255, p));
        }
        // "State" is the one parameter of mod type 5, which the device also keeps in its
        // persistent store; its target carries that mod type.
        m_stateTarget = xaddTarget(255, 4, C_stateModType);
        m_state = truth(xstartValue(C_stateModType, 255, 4));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLLFLIPF_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    std::fill(std::begin(m_inTargets), std::end(m_inTargets), nullptr);
    std::fill(std::begin(m_inStates), std::end(m_inStates), false);
    m_stateTarget = nullptr;
    m_state = false;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLLFLIPF_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    // Only the state itself can be set from outside; updates for the input parameters are ignored.
    if (! xisChannelOf(channel, 3) || param != 4)
        return;

    const juce::ScopedLock lock(m_moduleLock);
    // A value that reads as 1 sets the state, any other number clears it. The output is not
    // written here, but the next toggle starts from the new state.
    m_state = XCheckedNumber::XreadInt(value) == 1;
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLLFLIPF_CComponent::xprocess(XCTLPassBuffers& pass)
{
    // The state target is null before initialize and after cleanup, and then there are no input
    // targets to report to either.
    if (m_stateTarget == nullptr)
        return;

    // The pins are handled in order, each acting on the state the previous one left. If all three
    // rise in one pass, the state goes true, then false, then true; with set and reset alone,
    // reset wins.
    for (int pin = 0; pin < std::min(3, XgetBufferedInputCount()); ++pin)
    {
        const bool s = truth(xinput(pass, pin));
        if (! xinputValid(pass, pin) || ! xinputChanged(pass, pin) || s == m_inStates[pin])
            continue;

        // Only a rising edge acts on the state. A falling edge is just recorded and reported
        // below, which arms the pin for its next rise.
        if (s)
        {
            m_state = pin == 0 ? true : (pin == 1 ? false : ! m_state);
            xreport(pass, m_stateTarget, m_state);
            xwrite(pass, 0, m_state);
        }
        m_inStates[pin] = s;
        xreport(pass, m_inTargets[pin], s);
    }
}

// ---- edge delay ---------------------------------------------------------------------------------

XCTLLDELAY_CComponent::~XCTLLDELAY_CComponent()
{
    XCTLLDELAY_CComponent::XcleanupProcessControl();
}

void XCTLLDELAY_CComponent::XinitializeProcessControl()
{
    XCTLLDELAY_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        xaddChannels();
        m_onTime = xstartTime(2);
        m_offTime = xstartTime(3);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

// Edges still waiting are discarded together with their channels. The count of dropped edges
// stays, because it covers the whole life of the block.
void XCTLLDELAY_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    m_onTime = m_offTime = 0;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// A waiting edge needs passes even when no input changes, or its deadline would be reached
// unnoticed. The early return leaves the caller's changed flag untouched.
bool XCTLLDELAY_CComponent::XneedToProcessModule(bool* changed)
{
    for (const auto& channel : m_channels)
        if (! channel.on.empty() || ! channel.off.empty())
            return true;
    return XCTLBlockBase::XneedToProcessModule(changed);
}

// A new on-time or off-time applies to edges queued from then on; those already waiting keep the
// deadline computed when they arrived.
void XCTLLDELAY_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // Checked under the lock because the limit is the current size of m_channels, which initialize
    // and cleanup change.
    if (! xisChannelOf(channel, static_cast<int>(m_channels.size())) || param > 3)
        return;

    if (param <= 1)
    {
        // Channel 255 has no entry in m_channels, so using it as an index would run past the end.
        if (channel != 255)
            (param == 0 ? m_channels[channel].in : m_channels[channel].out) = value == XUtility::C_string1;
    }
    else
        (param == 2 ? m_onTime : m_offTime) = xtimeFromText(value);

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLLDELAY_CComponent::xprocess(XCTLPassBuffers& pass)
{
    const juce::int64 now = pass.now;

    for (size_t k = 0; k < m_channels.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        auto& channel = m_channels[k];
        bool touched = false;

        bool b = false;
        // xreadInput() comes first so that a changed input state is reported even if nothing gets
        // queued. XisProcessingNeeded() lets the present level be queued without a change of the
        // input.
        if (xreadInput(pass, k, b) && (xinputChanged(pass, pin) || XisProcessingNeeded()))
        {
            // The limit covers both lists together. An edge is queued before the due ones are
            // taken, so with a time of 0 it takes effect in this same pass.
            if (channel.on.size() + channel.off.size() < static_cast<size_t>(C_maxPendingPerChannel))
                (b ? channel.on : channel.off).push_back(now + (b ? m_onTime : m_offTime));
            else
            {
                // A time beyond the library's range and an input written every pass would grow
                // the lists, and the scan of every pass, for as long as the time. One line per
                // congestion of the channel, the count on the block.
                ++m_dropped;
                if (! channel.dropping)
                    XLogger::Xlog(XLOG_ERROR, "XCTLLDELAY_CComponent::XprocessControlModule: " + XgetComponentName()
                                                    + ": queue full, edges dropped (" + juce::String(m_dropped) + " so far)");
                channel.dropping = true;
            }
        }

        // Both lists are emptied of everything due, so a late pass skips the steps in between.
        // With a rise due at 1200 and a fall due at 1250, a pass at 1300 takes both and writes
        // only false.
        const auto rise = takeDue(channel.on, now);
        const auto fall = takeDue(channel.off, now);
        if (channel.on.empty() && channel.off.empty())
            channel.dropping = false; // the congestion is over: the next drop is logged again
        if (rise.has_value() || fall.has_value())
        {
            // The later deadline decides; a rise and a fall at the same millisecond give true.
            channel.out = rise.has_value() && (! fall.has_value() || *rise >= *fall);
            xwrite(pass, pin, channel.out);
            touched = true;
        }

        if (touched)
            xreport(pass, channel.outTarget, channel.out);
    }
}

// ---- interval timer -------------------------------------------------------------------------------

XCTLLTIMER_CComponent::~XCTLLTIMER_CComponent()
{
    XCTLLTIMER_CComponent::XcleanupProcessControl();
}

void XCTLLTIMER_CComponent::XinitializeProcessControl()
{
    XCTLLTIMER_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_outTarget = xaddTarget(255, 0);
        // Initialize sets no deadline; the first pass that finds the timer started does so.
        m_started = xintOf(xstartValue(0, 255, 1)) == 1;
        m_triggerTime = xstartTime(2);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLLTIMER_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_outTarget = nullptr;
    m_started = false;
    m_pulse = false;
    m_deadline = 0;
    m_triggerTime = 0;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

bool XCTLLTIMER_CComponent::XneedToProcessModule(bool* changed)
{
    // The pulse and the deadline are tested besides m_started because a stopped timer may still
    // need a pass to lower its output and clear its deadline.
    return m_started || m_pulse || m_deadline != 0 || XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLLTIMER_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    // Parameter 0, the output, passes this check but changes no member; it only goes on to the
    // base.
    if (channel != 255 || param > 2)
        return;

    const juce::ScopedLock lock(m_moduleLock);
    if (param == 1)
        m_started = value == XUtility::C_string1;
    else if (param == 2)
        m_triggerTime = xtimeFromText(value);

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLLTIMER_CComponent::xprocess(XCTLPassBuffers& pass)
{
    const juce::int64 now = pass.now;
    if (m_outTarget == nullptr)
        return;

    // This comes before the test of m_started, so a timer stopped during its pulse still lowers
    // its output. Because the deadline is cleared as well, a running timer arms the next one
    // further down in the same pass.
    if (m_pulse)
    {
        m_pulse = false;
        m_deadline = 0;
        xwrite(pass, 0, false);
        xreport(pass, m_outTarget, false);
    }

    if (! m_started)
    {
        m_deadline = 0;
        return;
    }

    // A deadline of 0 means that none is set. With a trigger time of 1000, a pass at 5000 sets
    // 6000; a pass at exactly 6000 does not fire yet, one at 6100 raises the output, and one at
    // 6200 lowers it and sets 7200. The period is therefore longer than the trigger time, and a
    // trigger time of 0 or less never arms the timer.
    if (m_deadline != 0 && now > m_deadline)
    {
        m_pulse = true;
        m_deadline = 0;
        xwrite(pass, 0, true);
        xreport(pass, m_outTarget, true);
    }
    else if (m_deadline == 0 && m_triggerTime > 0)
        m_deadline = now + m_triggerTime;
}

// ---- trigger queue ---------------------------------------------------------------------------------

XCTLLTRIG__CComponent::~XCTLLTRIG__CComponent()
{
    XCTLLTRIG__CComponent::XcleanupProcessControl();
}

void XCTLLTRIG__CComponent::XinitializeProcessControl()
{
    XCTLLTRIG__CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_inTargets.push_back(xaddTarget(c, 0));
            m_inStates.push_back(truth(xstartValue(9, c, 0)));
        }
        m_outTarget = xaddTarget(255, 1);
        m_outState = truth(xstartValue(9, 255, 1));
        m_width = xstartTime(2);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLLTRIG__CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTargets.clear();
    m_inStates.clear();
    m_outTarget = nullptr;
    m_outState = false;
    // Pulses that wait or run are discarded, and the gap after the last fall is forgotten with
    // them.
    m_rises.clear();
    m_falls.clear();
    m_lastFall = 0;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

bool XCTLLTRIG__CComponent::XneedToProcessModule(bool* changed)
{
    return ! m_rises.empty() || ! m_falls.empty() || XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLLTRIG__CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (! xisChannelOf(channel, static_cast<int>(m_inTargets.size())) || param != 2)
        return;
    // The width applies to the whole block, whichever channel carried it. Pulses already queued
    // keep their times; later ones use the new width.
    m_width = xtimeFromText(value);

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLLTRIG__CComponent::xprocess(XCTLPassBuffers& pass)
{
    const juce::int64 now = pass.now;
    if (m_outTarget == nullptr)
        return;
    // Held in 64 bits, so that the sums with clock times below are too.
    const juce::int64 w = m_width;

    for (size_t k = 0; k < m_inTargets.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        if (! xinputValid(pass, pin))
            continue;

        const bool b = truth(xinput(pass, pin));
        // The comparison is with the block's own last state, so an input that stays high gives one
        // pulse however many passes see it.
        if (b == m_inStates[k])
            continue;

        // Recorded before the queue is checked: an edge dropped because the queue is full is not
        // tried again in the next pass.
        m_inStates[k] = b;
        xreport(pass, m_inTargets[k], b);
        if (! b)
            continue;

        // m_falls is the measure of the queue because a running pulse has already lost its rise
        // but still holds its fall.
        if (m_falls.size() >= static_cast<size_t>(C_maxQueuedPulses))
        {
            // An input that rises more often than once per two widths would grow the queue, and
            // the scan of every pass, for as long as it goes on. One line per congestion, the
            // count on the block.
            ++m_dropped;
            if (! m_dropping)
                XLogger::Xlog(XLOG_ERROR, "XCTLLTRIG__CComponent::XprocessControlModule: " + XgetComponentName()
                                                + ": queue full, pulses dropped (" + juce::String(m_dropped) + " so far)");
            m_dropping = true;
            continue;
        }

        // Pulses are kept one width apart. With a width of 100 and two inputs rising at 1000, the
        // first pulse runs from 1000 to 1100 and the second from 1200 to 1300. When the queue is
        // empty, the gap counts from the last fall instead.
        juce::int64 rise = now;
        if (! m_falls.empty())
            rise = m_falls.back() + w;
        else if (now < m_lastFall + w)
            rise = m_lastFall + w;
        m_rises.push_back(rise);
        m_falls.push_back(rise + w);
    }

    juce::int64 latest = 0;
    bool settled = false;
    bool state = false;
    // The rises stand in ascending order, so the last due one is the latest.
    for (auto d : m_rises)
        if (now >= d)
        {
            latest = d;
            state = true;
            settled = true;
        }
    takeDue(m_rises, now);
    // A fall counts only if it is later than the latest due rise. With pulses 1000 to 1100 and
    // 1200 to 1300, a pass at 1250 finds the rise at 1200 after the fall at 1100 and gives true; a
    // pass at 1350 finds the fall at 1300 and gives false.
    for (auto d : m_falls)
        if (now >= d && d > latest)
        {
            latest = d;
            state = false;
            settled = true;
        }
    takeDue(m_falls, now);
    if (m_falls.empty())
        m_dropping = false; // the congestion is over: the next drop is logged again

    if (! settled)
        return;
    // The scheduled time is kept, not the time of the pass, so a late pass does not stretch the
    // gap. If a fall due at 1300 is handled at 1350, an edge at 1380 with width 100 starts its
    // pulse at 1400.
    if (! state)
        m_lastFall = latest;
    // If a late pass covers a whole pulse, the state ends where it was and nothing is written.
    if (state != m_outState)
    {
        m_outState = state;
        xwrite(pass, 0, state);
        xreport(pass, m_outTarget, state);
    }
}

// ---- flicker filter ----------------------------------------------------------------------------------

XCTLLFLICK_CComponent::~XCTLLFLICK_CComponent()
{
    XCTLLFLICK_CComponent::XcleanupProcessControl();
}

void XCTLLFLICK_CComponent::XinitializeProcessControl()
{
    XCTLLFLICK_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        xaddChannels();
        m_delay = xstartTime(2);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLLFLICK_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    m_delay = 0;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// A channel that waits needs passes although its input is steady, since it is the steady input
// that lets the delay run out.
bool XCTLLFLICK_CComponent::XneedToProcessModule(bool* changed)
{
    for (const auto& channel : m_channels)
        if (channel.deadline != 0)
            return true;
    return XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLLFLICK_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (! xisChannelOf(channel, static_cast<int>(m_channels.size())) || param != 2)
        return;
    // Waits already running keep their deadline; the new delay counts from the next change of an
    // input.
    m_delay = xtimeFromText(value);

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLLFLICK_CComponent::xprocess(XCTLPassBuffers& pass)
{
    const juce::int64 now = pass.now;

    for (size_t k = 0; k < m_channels.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        auto& channel = m_channels[k];

        bool b = false;
        // While a wait runs, the input is compared with the awaited state, otherwise with the
        // output. So a steady input does not push its own deadline back, but each flip restarts
        // the wait.
        if (xreadInput(pass, k, b)
            && ((channel.deadline != 0 && b != channel.pending) || (channel.deadline == 0 && b != channel.out)))
        {
            channel.pending = b;
            channel.deadline = now + m_delay;
        }

        // With a delay of 300 and the output false, an input going true at 1000 sets 1300. If it
        // returns to false at 1200, the deadline moves to 1500, and the pass that reaches it
        // writes false again, so the brief true never gets out. A delay of 0 passes the state on
        // in the same pass.
        if (channel.deadline != 0 && now >= channel.deadline)
        {
            channel.out = channel.pending;
            xwrite(pass, pin, channel.out);
            xreport(pass, channel.outTarget, channel.out);
            channel.deadline = 0;
        }
    }
}
