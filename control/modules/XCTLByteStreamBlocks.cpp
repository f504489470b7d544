/*
 * Produces, cuts, joins, compares, delays, queues and routes byte streams between a block's input
 * and output pins. Initialising first cleans up, then fills the per-channel vectors and the report
 * targets under m_moduleLock. Daemon writes change settings under the same lock and go on to the
 * base, which asks for a new evaluation. Targets are plain pointers to strings the base owns, so
 * clean-up drops both together.
 */
#include "modules/XCTLByteStreamBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"

#include <algorithm>

namespace
{
/** Bytes first to first + length - 1 of the input; the caller keeps them inside it. */
juce::MemoryBlock bytesAt(const juce::MemoryBlock& input, size_t first, size_t length)
{
    // Without the second test, a first past the end would make getSize() - first wrap to a huge
    // length. With 4 bytes, first 3 and length 5 give the one byte left; first 4 gives an empty
    // block.
    if (length == 0 || first >= input.getSize())
        return {};
    return juce::MemoryBlock(static_cast<const char*>(input.getData()) + first, std::min(length, input.getSize() - first));
}
} // namespace

// ---- constant --------------------------------------------------------------------------------------------

XCTLBCONST_CComponent::~XCTLBCONST_CComponent()
{
    XCTLBCONST_CComponent::XcleanupProcessControl();
}

void XCTLBCONST_CComponent::XinitializeProcessControl()
{
    // The loop below appends, so it needs empty vectors: a second initialisation would otherwise
    // put its constants behind the old ones, and channel k would no longer be index k.
    XCTLBCONST_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedOutputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_constants.push_back(xstartBytes(9, c, 0));
            m_targets.push_back(xaddTarget(c, 0));
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBCONST_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_constants.clear();
    // The plain pointers go before the strings they point to, and under one lock, so a pass cannot
    // report through a pointer to a deleted string.
    m_targets.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLBCONST_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // m_constants is empty before initialisation and after clean-up, so this bound also refuses a
    // write that comes then.
    if (param != 0 || channel >= m_constants.size())
        return;
    m_constants[channel] = xbytesFromHex(value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLBCONST_CComponent::xprocess(XCTLPassBuffers& pass)
{
    for (size_t c = 0; c < m_constants.size(); ++c)
    {
        // The constants go out in each pass, with no test for change. The var built here holds a
        // copy, so the moving xwrite takes that copy and m_constants keeps its bytes.
        xwrite(pass, static_cast<int>(c), m_constants[c]);
        xreport(pass, m_targets[c], XhexText(m_constants[c]));
    }
}

// ---- extractor and splitter --------------------------------------------------------------------------------

void XCTLByteCutterBlock::XinitializeProcessControl()
{
    XCTLByteCutterBlock::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_inTarget = xaddTarget(255, 0);
        for (int k = 0; k < XgetBufferedOutputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_outTargets.push_back(xaddTarget(c, 1));
            // xreadSettings appends, so it has to be called once per channel in rising order: that
            // is what makes a setting's index equal its output's.
            xreadSettings(c);
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLByteCutterBlock::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTarget = nullptr;
    m_outTargets.clear();
    m_input.reset();
    xresetSettings();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLByteCutterBlock::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                        juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // The pin values (0 block-wide, 1 per channel) are taken only as a request to cut again; the
    // block-wide one on any channel the block answers to, 255 or one of its own.
    const bool ownChannel = static_cast<int>(channel) < xchannels();
    const bool pinValue = (param == 0 && (channel == 255 || ownChannel)) || (param == 1 && ownChannel);
    // ownChannel is tested before xstoreSetting, which indexes its vectors unchecked. With two
    // channels, param 1 on channel 1 passes as a pin value, param 2 on channel 1 is stored, and
    // param 2 on channel 255 is refused.
    if (! pinValue && (! ownChannel || ! xstoreSetting(channel, param, value)))
        return;
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLByteCutterBlock::xprocess(XCTLPassBuffers& pass)
{
    if (m_inTarget == nullptr || XgetBufferedInputCount() < 1 || ! xinputValid(pass, 0))
        return;
    const auto* input = xbytes(xinput(pass, 0));
    if (input == nullptr)
        return;

    bool updated = false;
    if (xinputChanged(pass, 0) || *input != m_input)
    {
        m_input = *input;
        xreport(pass, m_inTarget, XhexText(m_input));
        updated = true;
    }
    // A setting changed by the daemon brings no new input; XisProcessingNeeded lets the remembered
    // m_input be cut again with the new setting.
    if (! updated && ! XisProcessingNeeded())
        return;

    std::vector<juce::MemoryBlock> outputs;
    xcut(m_input, outputs);
    for (size_t c = 0; c < outputs.size() && c < m_outTargets.size(); ++c)
    {
        xwrite(pass, static_cast<int>(c), outputs[c]);
        xreport(pass, m_outTargets[c], XhexText(outputs[c]));
    }
}

XCTLBEXTRA_CComponent::~XCTLBEXTRA_CComponent()
{
    XCTLBEXTRA_CComponent::XcleanupProcessControl();
}

juce::MemoryBlock XCTLBEXTRA_CComponent::Xextract(const juce::MemoryBlock& input, int from, int to)
{
    // The daemon may write any range, negative ones too: only the part inside the input is cut.
    const juce::int64 size = static_cast<juce::int64>(input.getSize());
    const juce::int64 first = std::max<juce::int64>(from, 0);
    const juce::int64 last = std::min<juce::int64>(to, size - 1);
    // Both ends are inclusive. With 5 bytes, -2 to 1 gives bytes 0 and 1, 3 to 9 gives bytes 3 and
    // 4, and 7 to 9 leaves last at 4, below first, so nothing. For an empty input last is -1 or
    // less, which the signed type can hold.
    if (to < from || last < first)
        return {};
    return bytesAt(input, static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
}

void XCTLBEXTRA_CComponent::xreadSettings(unsigned char channel)
{
    m_from.push_back(xintOf(xstartValue(0, channel, 2)));
    m_to.push_back(xintOf(xstartValue(0, channel, 3)));
}

bool XCTLBEXTRA_CComponent::xstoreSetting(unsigned char channel, unsigned char param, const juce::String& value)
{
    if (param == 2)
        m_from[channel] = XCheckedNumber::XreadInt(value);
    else if (param == 3)
        m_to[channel] = XCheckedNumber::XreadInt(value);
    else
        return false;
    return true;
}

void XCTLBEXTRA_CComponent::xcut(const juce::MemoryBlock& input, std::vector<juce::MemoryBlock>& outputs) const
{
    // Each range is taken from the whole input, independent of the others, so outputs may overlap
    // or leave bytes out: 0 to 2 and 2 to 3 both carry byte 2.
    for (size_t c = 0; c < m_from.size(); ++c)
        outputs.push_back(Xextract(input, m_from[c], m_to[c]));
}

XCTLBEXVAR_CComponent::~XCTLBEXVAR_CComponent()
{
    XCTLBEXVAR_CComponent::XcleanupProcessControl();
}

void XCTLBEXVAR_CComponent::xreadSettings(unsigned char channel)
{
    m_variable.push_back(static_cast<bool>(xstartValue(0, channel, 2)));
    m_width.push_back(xintOf(xstartValue(0, channel, 3)));
    // Only the low eight bits count, both here and in a daemon's write: 256 becomes 0 and -1
    // becomes 255.
    m_terminator.push_back(static_cast<juce::uint8>(xintOf(xstartValue(0, channel, 4)) & 0xff));
}

bool XCTLBEXVAR_CComponent::xstoreSetting(unsigned char channel, unsigned char param, const juce::String& value)
{
    if (param == 2)
        m_variable[channel] = XCheckedNumber::XreadInt(value) == 1;
    else if (param == 3)
        m_width[channel] = XCheckedNumber::XreadInt(value);
    else if (param == 4)
        m_terminator[channel] = static_cast<juce::uint8>(XCheckedNumber::XreadInt(value) & 0xff);
    else
        return false;
    return true;
}

// Cuts the input in one run from left to right, so a change to one channel's length moves where
// the later ones start. Once the cursor reaches the end, the remaining channels get empty streams,
// which are still written to their outputs.
void XCTLBEXVAR_CComponent::xcut(const juce::MemoryBlock& input, std::vector<juce::MemoryBlock>& outputs) const
{
    const size_t size = input.getSize();
    const auto* bytes = static_cast<const juce::uint8*>(input.getData());
    size_t cursor = 0;
    for (size_t c = 0; c < m_variable.size(); ++c)
    {
        size_t length = 0;
        if (m_variable[c])
        {
            size_t k = cursor;
            while (k < size && bytes[k] != m_terminator[c])
                ++k;
            // The terminator is neither part of this output nor skipped, so the next channel
            // starts on it. For 01 02 FF 03 with terminator FF, this channel gives 01 02 and a
            // following fixed width of 2 gives FF 03. If no terminator is found, the rest of the
            // input is taken.
            length = k - cursor;
        }
        else
        {
            // A negative width written by the daemon cuts nothing: the cursor never runs back.
            length = std::min(static_cast<size_t>(std::max(m_width[c], 0)), size - cursor);
        }
        outputs.push_back(bytesAt(input, cursor, length));
        cursor += length;
    }
}

// ---- combiner -------------------------------------------------------------------------------------------------

XCTLBCOMB__CComponent::~XCTLBCOMB__CComponent()
{
    XCTLBCOMB__CComponent::XcleanupProcessControl();
}

void XCTLBCOMB__CComponent::XinitializeProcessControl()
{
    XCTLBCOMB__CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            m_inTargets.push_back(xaddTarget(static_cast<unsigned char>(k), 0));
            m_inputs.emplace_back();
        }
        m_outTarget = xaddTarget(255, 1);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBCOMB__CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTargets.clear();
    m_inputs.clear();
    m_outTarget = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// Joins the inputs in pin order, provided that none is invalid and at least one is new. An input
// that is valid but holds no stream adds nothing and does not hold the join back.
void XCTLBCOMB__CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_outTarget == nullptr)
        return;

    juce::MemoryBlock combined;
    size_t length = 0;
    bool allValid = true;
    bool updated = false;
    for (size_t c = 0; c < m_inputs.size(); ++c)
    {
        const int pin = static_cast<int>(c);
        if (! xinputValid(pass, pin))
        {
            // The loop goes on, so the other inputs are still reported and remembered while one is
            // missing. When the last one arrives flagged as changed, that alone sets updated and
            // the join takes place.
            allValid = false;
            continue;
        }
        const auto* input = xbytes(xinput(pass, pin));
        if (input == nullptr)
            continue;
        if (xinputChanged(pass, pin) || *input != m_inputs[c])
        {
            m_inputs[c] = *input;
            xreport(pass, m_inTargets[c], XhexText(*input));
            updated = true;
        }
        // Counted before it is joined: a stream over the bound is never built.
        length += input->getSize();
        if (length <= C_maxBytes)
            combined.append(input->getData(), input->getSize());
    }

    if (! allValid || ! updated)
        return;
    if (length > C_maxBytes)
    {
        // The output keeps the stream it had. m_inputs already holds the new streams, so the same
        // oversized join is not tried again until an input is new. m_dropping limits the log to
        // one line until a joined stream fits again.
        ++m_dropped;
        if (! m_dropping)
            XLogger::Xlog(XLOG_ERROR, "XCTLBCOMB__CComponent::XprocessControlModule: " + XgetComponentName()
                                          + ": joined stream longer than " + juce::String(static_cast<juce::int64>(C_maxBytes))
                                          + " bytes, dropped (" + juce::String(m_dropped) + " so far)");
        m_dropping = true;
        return;
    }
    m_dropping = false;
    xwrite(pass, 0, combined);
    xreport(pass, m_outTarget, XhexText(combined));
}

juce::int64 XCTLBCOMB__CComponent::XgetDroppedCount() const
{
    // A pass may be adding to the count meanwhile, hence the lock. Clean-up leaves m_dropped
    // alone, so the count goes on across a re-initialisation.
    const juce::ScopedLock lock(m_moduleLock);
    return m_dropped;
}

// ---- comparator -----------------------------------------------------------------------------------------------

XCTLBIF____CComponent::~XCTLBIF____CComponent()
{
    XCTLBIF____CComponent::XcleanupProcessControl();
}

void XCTLBIF____CComponent::XinitializeProcessControl()
{
    XCTLBIF____CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_inTarget = xaddTarget(255, 0);
        m_matchTarget = xaddTarget(255, 1);
        // Output 0 carries the number of the match and output c + 1 the state of constant c, so
        // there is one constant fewer than outputs: 4 outputs give 3 constants.
        for (int k = 0; k + 1 < XgetBufferedOutputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_constants.push_back(xstartBytes(0, c, 3));
            m_stateTargets.push_back(xaddTarget(c, 2));
        }
        m_matched = 0.0;
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBIF____CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTarget = m_matchTarget = nullptr;
    m_constants.clear();
    m_stateTargets.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLBIF____CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    const auto channels = m_constants.size();
    if (m_inTarget == nullptr || ! xisChannelOf(channel, static_cast<int>(channels)) || param > 3)
        return;
    // Parameters 0 and 1 are also taken for channel 255, but 2 and 3 belong to one constant;
    // without this test 255 could index m_constants past its end.
    if (param >= 2 && channel >= channels)
        return;
    if (param == 3)
        m_constants[channel] = xbytesFromHex(value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLBIF____CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_inTarget == nullptr || XgetBufferedInputCount() < 1 || ! xinputValid(pass, 0))
        return;
    const auto* input = xbytes(xinput(pass, 0));
    if (input == nullptr)
        return;

    xreport(pass, m_inTarget, XhexText(*input));
    if (! xinputChanged(pass, 0) && ! XisProcessingNeeded())
        return;

    bool matched = false;
    double number = 0.0;
    for (size_t c = 0; c < m_constants.size(); ++c)
    {
        // The first equal constant wins. With constants AA, BB, AA, input AA gives number 1 and
        // only the first state true; BB gives 2. No match gives 0, which counting from 1 leaves
        // free. False states are written too, which clears a hit left from an earlier evaluation.
        const bool hit = ! matched && XsameBytes(m_constants[c], *input);
        if (hit)
        {
            matched = true;
            number = static_cast<double>(c + 1);
        }
        xreport(pass, m_stateTargets[c], hit);
        xwrite(pass, static_cast<int>(c) + 1, hit);
    }
    m_matched = number;
    xwrite(pass, 0, number);
    xreport(pass, m_matchTarget, number);
}

// ---- delay -------------------------------------------------------------------------------------------------------

XCTLBDELAY_CComponent::~XCTLBDELAY_CComponent()
{
    XCTLBDELAY_CComponent::XcleanupProcessControl();
}

void XCTLBDELAY_CComponent::XinitializeProcessControl()
{
    XCTLBDELAY_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        const int channels = std::min(XgetBufferedInputCount(), XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            auto channel = std::make_unique<Channel>();
            channel->inTarget = xaddTarget(c, 0);
            channel->outTarget = xaddTarget(c, 1);
            m_channels.push_back(std::move(channel));
        }
        m_delay = xstartTime(2);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBDELAY_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // The queues belong to the channels, so waiting streams are discarded here, and with them the
    // counts that XgetDroppedCount adds up.
    m_channels.clear();
    m_delay = C_defaultTime;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

juce::int64 XCTLBDELAY_CComponent::XgetDroppedCount() const
{
    const juce::ScopedLock lock(m_moduleLock);
    juce::int64 dropped = 0;
    for (const auto& channel : m_channels)
        dropped += channel->pending.XgetDroppedCount();
    return dropped;
}

bool XCTLBDELAY_CComponent::XneedToProcessModule(bool* changed)
{
    // A waiting stream becomes due by time alone, without a change on an input, so passes have to
    // go on as long as a queue holds anything, due or not.
    for (const auto& channel : m_channels)
        if (! channel->pending.XisEmpty())
            return true;
    return XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLBDELAY_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    const int channels = static_cast<int>(m_channels.size());
    if (channels == 0 || ! xisChannelOf(channel, channels) || param > 2)
        return;
    // The pin values (per channel) hold nothing to store: their write only asks for the next
    // evaluation, which queues every channel's valid input once more.
    if (param < 2 && channel >= channels)
        return;
    // Waiting streams keep the due time they were given. One queued at 1000 with a delay of 200 is
    // due at 1200; one queued at 1010, after a change to 50, is due at 1060 and overtakes it,
    // which is why xprocess takes the first due entry and not simply the front.
    if (param == 2)
        m_delay = xtimeFromText(value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLBDELAY_CComponent::xprocess(XCTLPassBuffers& pass)
{
    const juce::int64 now = XgetNowMilliseconds();
    for (size_t k = 0; k < m_channels.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        auto& channel = *m_channels[k];

        const auto* input = xinputValid(pass, pin) ? xbytes(xinput(pass, pin)) : nullptr;
        if (input != nullptr)
        {
            if (*input != channel.input)
            {
                channel.input = *input;
                xreport(pass, channel.inTarget, XhexText(*input));
            }
            if (xinputChanged(pass, pin) || XisProcessingNeeded())
                channel.pending.XpushBack(*input, XgetComponentName(), now + m_delay);
        }

        juce::MemoryBlock due;
        // The pop follows the push, so with a delay of 0 or less a stream can leave in the pass
        // that brought it. At most one leaves per channel and pass; others already due wait for
        // the following passes, which XneedToProcessModule asks for.
        if (channel.pending.XpopFirstDue(now, due))
        {
            xreport(pass, channel.outTarget, XhexText(due));
            xwrite(pass, pin, due);
        }
    }
}

// ---- holder ---------------------------------------------------------------------------------------------------------

XCTLBBUFFERCComponent::~XCTLBBUFFERCComponent()
{
    XCTLBBUFFERCComponent::XcleanupProcessControl();
}

void XCTLBBUFFERCComponent::XinitializeProcessControl()
{
    XCTLBBUFFERCComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_enableTarget = xaddTarget(255, 0);
        m_enable = xintOf(xstartValue(9, 255, 0)) == 1;
        m_level = xintOf(xstartValue(0, 255, 3)) == 1;
        // One input belongs to no channel, hence the minus 1: 5 inputs and 4 outputs give 4
        // channels. Without inputs the count is -1 and the loop makes none.
        const int channels = std::min(XgetBufferedInputCount() - 1, XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_channels.push_back({ xaddTarget(c, 1), xaddTarget(c, 2), {}, {} });
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}


void XCTLBBUFFERCComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // A null m_enableTarget means the block is not initialised. Parameter 3 is the only one a
    // daemon's write can change here.
    if (m_enableTarget == nullptr || ! xisChannelOf(channel, static_cast<int>(m_channels.size())) || param != 3)
        return;
    m_level = value == XUtility::C_string1;
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

// ---- queue -------------------------------------------------------------------------------------------------------------

XCTLBQUEUE_CComponent::~XCTLBQUEUE_CComponent()
{
    XCTLBQUEUE_CComponent::XcleanupProcessControl();
}

void XCTLBQUEUE_CComponent::XinitializeProcessControl()
{
    XCTLBQUEUE_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            m_inTargets.push_back(xaddTarget(static_cast<unsigned char>(k), 0));
            m_inputs.emplace_back();
        }
        m_outTarget = xaddTarget(255, 1);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBQUEUE_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTargets.clear();
    m_inputs.clear();
    m_outTarget = nullptr;
    m_output.reset();
    m_queue.Xclear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

bool XCTLBQUEUE_CComponent::XneedToProcessModule(bool* changed)
{
    // One stream leaves per pass, so a backlog needs further passes even when no input changes:
    // three streams put into an empty queue in one pass leave in that pass and the next two.
    return ! m_queue.XisEmpty() || XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLBQUEUE_CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_outTarget == nullptr)
        return;

    for (size_t c = 0; c < m_inputs.size(); ++c)
    {
        const int pin = static_cast<int>(c);
        const auto* input = xinputValid(pass, pin) ? xbytes(xinput(pass, pin)) : nullptr;
        if (input == nullptr || (*input == m_inputs[c] && ! xinputChanged(pass, pin)))
            continue;
        // Remembered before the push and whatever it returns: a stream dropped by a full queue is
        // not tried again unless its input is flagged anew.
        m_inputs[c] = *input;
        xreport(pass, m_inTargets[c], XhexText(*input));
        m_queue.XpushBack(*input, XgetComponentName());
    }

    // Popping after the pushes lets a stream go straight through an empty queue in one pass. The
    // inputs share this queue, so streams that arrive together leave in pin order. When nothing
    // waits, the output keeps its last stream.
    if (m_queue.XpopFront(m_output))
    {
        xwrite(pass, 0, m_output);
        xreport(pass, m_outTarget, XhexText(m_output));
    }
}

// ---- selectors -----------------------------------------------------------------------------------------------------------

XCTLBINSEL_CComponent::~XCTLBINSEL_CComponent()
{
    XCTLBINSEL_CComponent::XcleanupProcessControl();
}

void XCTLBINSEL_CComponent::XinitializeProcessControl()
{
    XCTLBINSEL_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_selectTarget = xaddTarget(255, 0);
        // One input pin is not among the selectable ones, so 4 inputs give 3 remembered streams;
        // with 1 or 0 inputs the vectors stay empty.
        for (int k = 0; k + 1 < XgetBufferedInputCount(); ++k)
        {
            m_inTargets.push_back(xaddTarget(static_cast<unsigned char>(k), 1));
            m_inputs.emplace_back();
        }
        m_outTarget = xaddTarget(255, 2);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBINSEL_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_selectTarget = m_outTarget = nullptr;
    m_inTargets.clear();
    m_inputs.clear();
    m_output.reset();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLBINSEL_CComponent::xprocess(XCTLPassBuffers& pass)
{
    // m_inputs and m_inTargets are handed over as a pair and must keep the same length and order,
    // which initialisation ensures by filling both in one loop.
    xselectInput(pass, m_inputs, m_inTargets, m_output, m_outTarget);
}

XCTLBOUTSELCComponent::~XCTLBOUTSELCComponent()
{
    XCTLBOUTSELCComponent::XcleanupProcessControl();
}

void XCTLBOUTSELCComponent::XinitializeProcessControl()
{
    XCTLBOUTSELCComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_selectTarget = xaddTarget(255, 0);
        m_inTarget = xaddTarget(255, 1);
        // Here the vectors follow the outputs, one target and one remembered stream for each,
        // while the single input has just m_input and m_inTarget.
        for (int k = 0; k < XgetBufferedOutputCount(); ++k)
        {
            m_outTargets.push_back(xaddTarget(static_cast<unsigned char>(k), 2));
            m_outputs.emplace_back();
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBOUTSELCComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_selectTarget = m_inTarget = nullptr;
    m_input.reset();
    m_outTargets.clear();
    m_outputs.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLBOUTSELCComponent::xprocess(XCTLPassBuffers& pass)
{
    xselectOutput(pass, m_input, m_inTarget, m_outputs, m_outTargets);
}
