/*
 * Routes, compares and times numbers between pins: a comparator, a delay line, a holder, a queue
 * and input and output selectors. In a pass a block reads its inputs, reports the ones that moved,
 * and writes an output when a match, a due time, an enable, a waiting entry or a selection calls
 * for it. The delay line and the queue carry values from one pass to later ones, so they ask for
 * further passes while something is waiting. Holder and selector logic is written as templates
 * shared by numbers and byte blocks, and instantiated here for both. Initialisation starts with
 * cleanup, fills the block under m_moduleLock and ends in the base class.
 */
#include "modules/XCTLNumericFlowBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"

#include <cmath>
#include <type_traits>

namespace
{
double number(const juce::var& value)
{
    return XCheckedNumber::XdoubleOf(value);
}

double startNumber(const juce::var& value)
{
    return value.isVoid() ? 0.0 : number(value);
}
} // namespace

juce::uint32 XCTLSelectIndex(double select)
{
    if (std::isnan(select) || select <= 0.0)
        return 0;
    // Both bounds are tested before the cast because converting a double outside the range of the
    // unsigned type is undefined in C++.
    if (select >= 4294967295.0)
        return 4294967295u;
    return static_cast<juce::uint32>(select);
}

// ---- comparator --------------------------------------------------------------------------------------

XCTLNIF____CComponent::~XCTLNIF____CComponent()
{
    XCTLNIF____CComponent::XcleanupProcessControl();
}

// Comparison works on whole thousandths: 1.2345 and 1.2349 both become 1234 and count as equal.
// Beyond about 2147483 in either direction the int saturates, so larger values are equal to each
// other too.
int XCTLNIF____CComponent::XcomparisonValue(double x)
{
    return XsaturatedInt(x * 1000.0);
}

// Both operands must have passed through XcomparisonValue. An operator code outside 0 to 5 never
// holds, so a channel carrying one cannot match.
bool XCTLNIF____CComponent::XconditionHolds(int op, int a, int b)
{
    switch (op)
    {
        case 0: return a == b;
        case 1: return a != b;
        case 2: return a > b;
        case 3: return a >= b;
        case 4: return a < b;
        case 5: return a <= b;
        default: return false;
    }
}

void XCTLNIF____CComponent::XinitializeProcessControl()
{
    XCTLNIF____CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_inTarget = xaddTarget(255, 0);
        m_matchTarget = xaddTarget(255, 1);
        // Output 0 carries the number of the matching channel, so the channels start at output 1
        // and there is one fewer of them than outputs.
        for (int k = 0; k + 1 < XgetBufferedOutputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_channels.push_back({ xaddTarget(c, 2), xintOf(xstartValue(0, c, 3)), startNumber(xstartValue(0, c, 4)) });
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNIF____CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTarget = m_matchTarget = nullptr;
    m_channels.clear();
    m_in = m_matched = 0.0;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNIF____CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // The bound handed over here counts output 0 too and so is one larger than the number of
    // channels. That is why m_channels is indexed below only after its own size check.
    if (m_inTarget == nullptr || ! xisChannelOf(channel, XgetBufferedOutputCount()) || param > 4)
        return;
    // Parameters 2 to 4 belong to one channel, so the block address 255 is refused for them.
    // Parameter 2, the channel's match state, is passed on to the base class without being stored
    // here.
    if (param >= 2 && channel == 255)
        return;

    if (param == 0)
        m_in = XCheckedNumber::XreadDouble(value);
    else if (param == 1)
        m_matched = XCheckedNumber::XreadDouble(value);
    else if (param >= 3 && channel < m_channels.size())
        (param == 3 ? m_channels[channel].op = XCheckedNumber::XreadInt(value) : m_channels[channel].constant = XCheckedNumber::XreadDouble(value));

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLNIF____CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_inTarget == nullptr || XgetBufferedInputCount() < 1 || ! xinputValid(pass, 0))
        return;

    const double x = number(xinput(pass, 0));
    const int compared = XcomparisonValue(x);
    // Reported on the exact value, so a move from 1.2345 to 1.2349 is reported even though the
    // comparison sees no difference.
    if (x != m_in)
    {
        m_in = x;
        xreport(pass, m_inTarget, XUtility::XconvertVarDataValueToString(xinput(pass, 0), OrvaneValueDataTypeDouble));
    }

    // Without a new input the conditions are evaluated again only when processing is requested,
    // which lets a changed operator or constant take effect.
    if (! xinputChanged(pass, 0) && ! XisProcessingNeeded())
        return;

    bool matched = false;
    // From here on this local hides the helper function of the same name, so the input has to be
    // converted before this point.
    double number = 0.0;
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        // The first channel that holds wins and later ones are forced to false. With "greater than
        // 10" before "greater than 5", an input of 12 sets channel 1 alone and output 0 becomes 1.
        // With no match, output 0 becomes 0.
        const bool holds = ! matched && XconditionHolds(m_channels[c].op, compared, XcomparisonValue(m_channels[c].constant));
        if (holds)
        {
            matched = true;
            number = static_cast<double>(c + 1);
        }
        xwrite(pass, static_cast<int>(c) + 1, holds);
        xreport(pass, m_channels[c].target, holds);
    }
    m_matched = number;
    xwrite(pass, 0, number);
    xreport(pass, m_matchTarget, number);
}

// ---- delay line -----------------------------------------------------------------------------------------

XCTLNDELAY_CComponent::~XCTLNDELAY_CComponent()
{
    XCTLNDELAY_CComponent::XcleanupProcessControl();
}

void XCTLNDELAY_CComponent::XinitializeProcessControl()
{
    XCTLNDELAY_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        const int channels = std::min(XgetBufferedInputCount(), XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            // The remembered input starts out empty instead of 0, so the first valid value is
            // reported even when it is 0.
            m_channels.push_back({ xaddTarget(c, 0), xaddTarget(c, 1), std::nullopt, 0.0, {}, false });
        }
        m_delay = xstartTime(2);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNDELAY_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    m_delay = C_defaultTime;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// A waiting value comes due through time alone, without an input change, so the block has to keep
// being processed until its lists are empty.
bool XCTLNDELAY_CComponent::XneedToProcessModule(bool* changed)
{
    for (const auto& channel : m_channels)
        if (! channel.pending.empty())
            return true;
    return XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLNDELAY_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (m_channels.empty() || ! xisChannelOf(channel, static_cast<int>(m_channels.size())) || param != 2)
        return;
    // The new delay applies to values that enter from now on. Entries already waiting keep the due
    // time they were given.
    m_delay = xtimeFromText(value);

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLNDELAY_CComponent::xprocess(XCTLPassBuffers& pass)
{
    // One reading of the clock serves the whole pass, so all channels measure against the same
    // moment.
    const juce::int64 now = XgetNowMilliseconds();

    for (size_t k = 0; k < m_channels.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        auto& channel = m_channels[k];

        if (xinputValid(pass, pin))
        {
            const double x = number(xinput(pass, pin));
            if (! channel.in.has_value() || x != *channel.in)
            {
                channel.in = x;
                xreport(pass, channel.inTarget, x);
            }
            // A requested pass queues the current input again even if it has not changed.
            if (xinputChanged(pass, pin) || XisProcessingNeeded())
            {
                // An entry holds its due time and its value: 7 arriving at 1000 with a delay of
                // 500 waits as 1500 and 7. When the list is full the newcomer is dropped and the
                // older entries stay.
                if (channel.pending.size() < static_cast<size_t>(C_maxPendingPerChannel))
                    channel.pending.emplace_back(now + m_delay, x);
                else
                {
                    // A delay beyond the library's range and an input written every pass would
                    // grow the list, and the scan of every pass, for as long as the delay. One
                    // line per congestion of the channel, the count on the block.
                    ++m_dropped;
                    // The flag silences only the log. m_dropped goes on counting, so the next
                    // logged line includes the drops that went unlogged.
                    if (! channel.dropping)
                        XLogger::Xlog(XLOG_ERROR, "XCTLNDELAY_CComponent::XprocessControlModule: " + XgetComponentName()
                                                        + ": queue full, values dropped (" + juce::String(m_dropped)
                                                        + " so far)");
                    channel.dropping = true;
                }
            }
        }

        // The whole list is searched, not just its front, because a shortened delay can make a
        // later entry due first: one queued at 1000 for 1500 is overtaken by one queued at 1050
        // with a delay of 100. Among entries already due, the one queued first leaves first.
        for (auto it = channel.pending.begin(); it != channel.pending.end(); ++it)
            if (it->first <= now)
            {
                channel.out = it->second;
                channel.pending.erase(it);
                xwrite(pass, pin, channel.out);
                xreport(pass, channel.outTarget, channel.out);
                // One value per channel leaves in a pass; others already due wait for the next.
                // Leaving the loop is also required because the erase has invalidated the
                // iterator.
                break;
            }
        // Congestion ends when the list has drained completely, not when it first drops below the
        // limit, so a list hovering at the limit does not log again and again.
        if (channel.pending.empty())
            channel.dropping = false; // the congestion is over: the next drop is logged again
    }
}

// ---- holder -------------------------------------------------------------------------------------------------

XCTLNBUFFERCComponent::~XCTLNBUFFERCComponent()
{
    XCTLNBUFFERCComponent::XcleanupProcessControl();
}

void XCTLNBUFFERCComponent::XinitializeProcessControl()
{
    XCTLNBUFFERCComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_enableTarget = xaddTarget(255, 0);
        m_enable = static_cast<bool>(xstartValue(9, 255, 0));
        // At start the mode is level only for a stored 1, which matches the text comparison made
        // for a parameter write.
        m_level = xintOf(xstartValue(0, 255, 3)) == 1;
        // Input 0 is the enable, so channel c reads input c + 1 and writes output c. Without any
        // input the count is -1 and no channel is created.
        const int channels = std::min(XgetBufferedInputCount() - 1, XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_channels.push_back({ xaddTarget(c, 1), xaddTarget(c, 2), startNumber(xstartValue(9, c, 1)),
                                   startNumber(xstartValue(9, c, 2)) });
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}


void XCTLNBUFFERCComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (m_enableTarget == nullptr || ! xisChannelOf(channel, XgetBufferedInputCount()) || param != 3)
        return;

    // Any text other than C_string1 selects edge mode.
    m_level = value == XUtility::C_string1;
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

template <class Value>
void XCTLHolderBlock<Value>::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // The null enable target stops both xprocess and parameter writes until the block is
    // initialised again.
    m_enableTarget = nullptr;
    m_enable = m_level = false;
    m_channels.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

template <class Value>
void XCTLHolderBlock<Value>::xprocess(XCTLPassBuffers& pass)
{
    if (m_enableTarget == nullptr || XgetBufferedInputCount() < 1)
        return;

    // An enable without a valid value counts as off.
    const bool enable = xinputValid(pass, 0) && static_cast<bool>(xinput(pass, 0));
    if (enable != m_enable)
    {
        m_enable = enable;
        xreport(pass, m_enableTarget, enable);
    }

    Value scratch {};
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        const auto* value = this->xinputOfKind(pass, static_cast<int>(c) + 1, scratch);
        // An input that yields no value of this kind is passed over, and its output goes on
        // holding what it had.
        if (value == nullptr)
            continue;

        auto& channel = m_channels[c];
        if (*value != channel.in)
        {
            channel.in = *value;
            xreportValue(pass, channel.inTarget, *value);
        }
        // In level mode the outputs follow the inputs while enable is on. In edge mode they are
        // taken only in a pass where the enable input changed and is on: enable rises at 7 and the
        // output is 7; the input then moves to 9 and the output stays 7.
        if (enable && (m_level || xinputChanged(pass, 0)))
        {
            channel.out = *value;
            xwrite(pass, static_cast<int>(c), *value);
            xreportValue(pass, channel.outTarget, *value);
        }
    }
}

// The number holder here and the byte-stream holder (XCTLByteStreamBlocks.cpp).
template class XCTLHolderBlock<double>;
// The template bodies live in this source file, so other sources can link against these two
// instantiations only. A holder for another value type needs its own line here.
template class XCTLHolderBlock<juce::MemoryBlock>;

// ---- queue ----------------------------------------------------------------------------------------------------

XCTLNQUEUE_CComponent::~XCTLNQUEUE_CComponent()
{
    XCTLNQUEUE_CComponent::XcleanupProcessControl();
}

void XCTLNQUEUE_CComponent::XinitializeProcessControl()
{
    XCTLNQUEUE_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            // Targets and remembered values share the channel index, so both vectors must grow
            // together.
            m_inTargets.push_back(xaddTarget(c, 0));
            m_in.push_back(startNumber(xstartValue(9, c, 0)));
        }
        m_outTarget = xaddTarget(255, 1);
        m_out = startNumber(xstartValue(9, 255, 1));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNQUEUE_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTargets.clear();
    m_in.clear();
    m_outTarget = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// While entries wait, further passes are requested even if no input changes; otherwise the rest of
// a burst would stay in the queue.
bool XCTLNQUEUE_CComponent::XneedToProcessModule(bool* changed)
{
    return ! m_queue.empty() || XCTLBlockBase::XneedToProcessModule(changed);
}

// Merges all inputs into one queue and releases one value per pass. If channels 0 and 1 bring 3
// and 5 together, 3 leaves in this pass and 5 in the next.
void XCTLNQUEUE_CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_outTarget == nullptr)
        return;

    for (size_t c = 0; c < m_inTargets.size(); ++c)
    {
        const int pin = static_cast<int>(c);
        if (! xinputValid(pass, pin))
            continue;
        const double x = number(xinput(pass, pin));
        // A rewrite of an equal value still counts as a new entry, because the changed flag alone
        // is enough to queue it.
        if (x == m_in[c] && ! xinputChanged(pass, pin))
            continue;

        // The value is remembered before the room check, so a dropped value is not tried again in
        // the next pass unless the input changes.
        m_in[c] = x;
        xreport(pass, m_inTargets[c], x);
        if (m_queue.size() >= static_cast<size_t>(C_maxQueuedValues))
        {
            // A producer faster than one value per pass would grow the queue without end. One
            // line per congestion, the count on the block.
            ++m_dropped;
            if (! m_dropping)
                XLogger::Xlog(XLOG_ERROR, "XCTLNQUEUE_CComponent::XprocessControlModule: " + XgetComponentName()
                                                + ": queue full, values dropped (" + juce::String(m_dropped) + " so far)");
            m_dropping = true;
            continue;
        }
        m_queue.push_back(x);
    }

    if (m_queue.empty())
        return;

    m_out = m_queue.front();
    m_queue.pop_front();
    // Only an empty queue ends the congestion; one free place does not.
    if (m_queue.empty())
        m_dropping = false; // the congestion is over: the next drop is logged again
    xwrite(pass, 0, m_out);
    xreport(pass, m_outTarget, m_out);
}

// ---- selectors ------------------------------------------------------------------------------------------------

XCTLSelectorBlock::XSelection XCTLSelectorBlock::xreadSelection(XCTLPassBuffers& pass)
{
    XSelection selection;
    if (! xinputValid(pass, 0))
        return selection;

    const double s = number(xinput(pass, 0));
    selection.valid = true;
    selection.index = XCTLSelectIndex(s);
    // Indices are compared, not raw values, so a move from 1.2 to 1.8 is no change. The same holds
    // when the first value read gives the index already loaded as start value.
    if (selection.index != XCTLSelectIndex(m_select))
    {
        m_select = s;
        selection.changed = true;
        // The signed 64-bit type holds the full unsigned 32-bit range, so the largest index keeps
        // its positive text.
        xreport(pass, m_selectTarget, juce::String(static_cast<juce::int64>(selection.index)));
    }
    return selection;
}

template <class Value>
void XCTLSelectorBlock::xselectInput(XCTLPassBuffers& pass, std::vector<Value>& inputs,
                                     const std::vector<juce::String*>& inTargets, Value& output, juce::String* outTarget)
{
    if (m_selectTarget == nullptr || XgetBufferedInputCount() < 1)
        return;

    const auto selection = xreadSelection(pass);
    Value scratch {};
    // All inputs are remembered and reported, not just the selected one, so inputs[] is current
    // when the selection moves to another channel.
    for (size_t c = 0; c < inputs.size(); ++c)
    {
        const auto* value = xinputOfKind(pass, static_cast<int>(c) + 1, scratch);
        if (value != nullptr && *value != inputs[c])
        {
            inputs[c] = *value;
            xreportValue(pass, inTargets[c], inputs[c]);
        }
    }

    const auto i = selection.index;
    // Index 0, or one past the last channel, selects nothing and the output keeps its value. The
    // select sits on pin 0, so index i is pin i but element i - 1.
    if (i == 0 || i > inputs.size() || ! xinputValid(pass, static_cast<int>(i)))
        return;
    // The output follows two events: the selection moved, or the selected input was written.
    // Changes on the other inputs do not reach it.
    if (selection.valid && (selection.changed || xinputChanged(pass, static_cast<int>(i))))
    {
        // An input of the wrong kind leaves the value it last held selected.
        const auto* selected = xinputOfKind(pass, static_cast<int>(i), scratch);
        output = selected != nullptr ? *selected : inputs[i - 1];
        xwrite(pass, 0, output);
        xreportValue(pass, outTarget, output);
    }
}

template <class Value>
void XCTLSelectorBlock::xselectOutput(XCTLPassBuffers& pass, Value& input, juce::String* inTarget,
                                      std::vector<Value>& outputs, const std::vector<juce::String*>& outTargets)
{
    // Two inputs are needed here: pin 0 selects and pin 1 carries the value.
    if (m_selectTarget == nullptr || XgetBufferedInputCount() < 2)
        return;

    const auto selection = xreadSelection(pass);
    Value scratch {};
    const auto* value = xinputOfKind(pass, 1, scratch);
    if (value != nullptr && *value != input)
    {
        input = *value;
        xreportValue(pass, inTarget, *value);
    }

    const auto i = selection.index;
    if (value == nullptr || i == 0 || i > outputs.size())
        return;
    // Moving the selection sends the current value to the newly chosen output at once. The output
    // left behind is not written: going from 1 to 2 with an input of 4 puts 4 on pin 1 and leaves
    // pin 0 alone.
    if (selection.valid && (selection.changed || xinputChanged(pass, 1)))
    {
        outputs[i - 1] = *value;
        xwrite(pass, static_cast<int>(i) - 1, *value);
        xreportValue(pass, outTargets[i - 1], *value);
    }
}

// The number selectors here and the byte-stream selectors (XCTLByteStreamBlocks.cpp).
template void XCTLSelectorBlock::xselectInput<double>(XCTLPassBuffers&, std::vector<double>&,
                                                      const std::vector<juce::String*>&, double&, juce::String*);
// Like the holder, these member templates are defined only in this file, so each value type used
// elsewhere must be instantiated here.
template void XCTLSelectorBlock::xselectOutput<double>(XCTLPassBuffers&, double&, juce::String*, std::vector<double>&,
                                                       const std::vector<juce::String*>&);
template void XCTLSelectorBlock::xselectInput<juce::MemoryBlock>(XCTLPassBuffers&, std::vector<juce::MemoryBlock>&,
                                                                 const std::vector<juce::String*>&, juce::MemoryBlock&,
                                                                 juce::String*);
template void XCTLSelectorBlock::xselectOutput<juce::MemoryBlock>(XCTLPassBuffers&, juce::MemoryBlock&, juce::String*,
                                                                  std::vector<juce::MemoryBlock>&,
                                                                  const std::vector<juce::String*>&);

XCTLNINSEL_CComponent::~XCTLNINSEL_CComponent()
{
    XCTLNINSEL_CComponent::XcleanupProcessControl();
}

void XCTLNINSEL_CComponent::XinitializeProcessControl()
{
    XCTLNINSEL_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_selectTarget = xaddTarget(255, 0);
        m_select = startNumber(xstartValue(9, 255, 0));
        // The select takes input 0, so there is one channel fewer than inputs. m_inTargets and
        // m_in must end up equally long, as xselectInput indexes the targets by the number of
        // values.
        for (int k = 0; k + 1 < XgetBufferedInputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_inTargets.push_back(xaddTarget(c, 1));
            m_in.push_back(startNumber(xstartValue(9, c, 1)));
        }
        m_outTarget = xaddTarget(255, 2);
        m_out = startNumber(xstartValue(9, 255, 2));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNINSEL_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // With the select target null, xselectInput returns before it touches the pins or the emptied
    // vectors.
    m_selectTarget = m_outTarget = nullptr;
    m_inTargets.clear();
    m_in.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNINSEL_CComponent::xprocess(XCTLPassBuffers& pass)
{
    xselectInput(pass, m_in, m_inTargets, m_out, m_outTarget);
}

XCTLNOUTSELCComponent::~XCTLNOUTSELCComponent()
{
    XCTLNOUTSELCComponent::XcleanupProcessControl();
}

void XCTLNOUTSELCComponent::XinitializeProcessControl()
{
    XCTLNOUTSELCComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_selectTarget = xaddTarget(255, 0);
        m_select = startNumber(xstartValue(9, 255, 0));
        m_inTarget = xaddTarget(255, 1);
        m_in = startNumber(xstartValue(9, 255, 1));
        // No output is set aside for the block itself, so channel k is output pin k, unlike the
        // comparator, where the channels start at pin 1.
        for (int k = 0; k < XgetBufferedOutputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_outTargets.push_back(xaddTarget(c, 2));
            m_out.push_back(startNumber(xstartValue(9, c, 2)));
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNOUTSELCComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // The null select target is the mark xselectOutput tests before doing anything.
    m_selectTarget = m_inTarget = nullptr;
    m_outTargets.clear();
    m_out.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNOUTSELCComponent::xprocess(XCTLPassBuffers& pass)
{
    xselectOutput(pass, m_in, m_inTarget, m_out, m_outTargets);
}
