#include "modules/XCTLFeedbackBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XNumberText.h"

// ---- values ------------------------------------------------------------------------------------------------

juce::var XCTLKeptValue::Xtake(XCTLValueKind kind, const juce::var& value)
{
    switch (kind)
    {
        case XCTLValueKind::Logic: return static_cast<bool>(value);
        case XCTLValueKind::Number: return XCheckedNumber::XdoubleOf(value);
        case XCTLValueKind::Bytes: break;
    }
    const auto* bytes = value.getBinaryData();
    return bytes != nullptr ? juce::var(*bytes) : juce::var();
}

juce::var XCTLKeptValue::XfromStart(XCTLValueKind kind, const juce::var& value, bool strictLogic)
{
    if (kind == XCTLValueKind::Logic && strictLogic)
        return XCheckedNumber::XsaturatedInt(XCheckedNumber::XdoubleOf(value)) == 1;
    const auto taken = Xtake(kind, value);
    return taken.isVoid() ? juce::var(juce::MemoryBlock()) : taken;
}

juce::var XCTLKeptValue::XfromText(XCTLValueKind kind, const juce::String& text)
{
    switch (kind)
    {
        case XCTLValueKind::Logic: return XCheckedNumber::XreadInt(text) == 1;
        case XCTLValueKind::Number: return XCheckedNumber::XreadDouble(text);
        case XCTLValueKind::Bytes: break;
    }
    juce::MemoryBlock bytes;
    bytes.loadFromHexString(text);
    return bytes;
}

bool XCTLKeptValue::Xsame(XCTLValueKind kind, const juce::var& a, const juce::var& b)
{
    switch (kind)
    {
        case XCTLValueKind::Logic: return static_cast<bool>(a) == static_cast<bool>(b);
        case XCTLValueKind::Number: return XCheckedNumber::XdoubleOf(a) == XCheckedNumber::XdoubleOf(b);
        case XCTLValueKind::Bytes: break;
    }
    const auto* x = a.getBinaryData();
    const auto* y = b.getBinaryData();
    return x != nullptr && y != nullptr && XCTLBlockBase::XsameBytes(*x, *y);
}

juce::String XCTLKeptValue::XtextOf(XCTLValueKind kind, const juce::var& value)
{
    switch (kind)
    {
        case XCTLValueKind::Logic: return static_cast<bool>(value) ? XUtility::C_string1 : XUtility::C_string0;
        case XCTLValueKind::Number: return XNumberText::XdoubleText(XCheckedNumber::XdoubleOf(value));
        case XCTLValueKind::Bytes: break;
    }
    const auto* bytes = value.getBinaryData();
    return XCTLBlockBase::XhexText(bytes != nullptr ? *bytes : juce::MemoryBlock());
}

// ---- feedback --------------------------------------------------------------------------------------------------

XCTLFeedbackBlock::~XCTLFeedbackBlock()
{
    XCTLFeedbackBlock::XcleanupProcessControl();
}

void XCTLFeedbackBlock::XinitializeProcessControl()
{
    XCTLFeedbackBlock::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        const int channels = std::min(XgetBufferedInputCount(), XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            juce::var last, initial;
            XgetCurrentValue(9, c, 0, 0, last);
            XgetCurrentValue(0, c, 0, 2, initial);
            m_channels.push_back({ xmakeTarget(c, 0), XCTLKeptValue::XfromStart(m_kind, last, false),
                                   XCTLKeptValue::XfromStart(m_kind, initial, true), false });
        }
    }
    XCTLFeedbackModuleComponent::XinitializeProcessControl();
}

void XCTLFeedbackBlock::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    XCTLFeedbackModuleComponent::XcleanupProcessControl();
}

void XCTLFeedbackBlock::XprocessControlModule(juce::var** values, bool* valid, bool* changed, int,
                                              juce::Array<juce::String*>&, juce::StringArray&)
{
    const juce::ScopedLock lock(m_moduleLock);
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        auto& channel = m_channels[c];
        const int o = XgetOutputIOBuffer(static_cast<int>(c));
        if (! valid[o] && ! channel.fed)
            *values[o] = channel.initial;
        else if (channel.fed)
            *values[o] = channel.last;
        else
            continue;
        valid[o] = true;
        changed[o] = true;
        channel.fed = false;
    }
    // The base step under the lock held already.
    xendPass();
}

void XCTLFeedbackBlock::XpostProcessControlModule(juce::var** values, bool* valid, bool* changed, int,
                                                  juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues)
{
    const juce::ScopedLock lock(m_moduleLock);
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        const int i = XgetInputIOBuffer(static_cast<int>(c));
        if (! valid[i] || ! changed[i])
            continue;
        const auto value = XCTLKeptValue::Xtake(m_kind, *values[i]);
        if (value.isVoid())
            continue; // a byte input that holds no stream
        auto& channel = m_channels[c];
        if (! XCTLKeptValue::Xsame(m_kind, value, channel.last))
        {
            channel.last = value;
            reportTargets.add(&channel.target);
            reportValues.add(XCTLKeptValue::XtextOf(m_kind, value));
        }
        channel.fed = true;
    }
}

void XCTLFeedbackBlock::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                      juce::String& value)
{
    {
        const juce::ScopedLock lock(m_moduleLock);
        if (param != 2 || (channel != 255 && channel >= m_channels.size()))
            return;
        if (channel != 255)
            m_channels[channel].initial = XCTLKeptValue::XfromText(m_kind, value);
    }
    XCTLFeedbackModuleComponent::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

// ---- persistent store ------------------------------------------------------------------------------------------

XCTLStoreBlock::~XCTLStoreBlock()
{
    XCTLStoreBlock::XcleanupProcessControl();
}

void XCTLStoreBlock::XinitializeProcessControl()
{
    XCTLStoreBlock::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        const int channels = std::min(XgetBufferedInputCount(), XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_channels.push_back({ xaddTarget(c, 0), xaddTarget(c, 2, 5),
                                   XCTLKeptValue::XfromStart(m_kind, xstartValue(9, c, 0), false),
                                   XCTLKeptValue::XfromStart(m_kind, xstartValue(5, c, 2), true) });
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLStoreBlock::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

juce::var XCTLStoreBlock::XgetStoredValue(int channel) const
{
    const juce::ScopedLock lock(m_moduleLock);
    return channel >= 0 && channel < static_cast<int>(m_channels.size()) ? m_channels[static_cast<size_t>(channel)].stored
                                                                         : juce::var();
}

void XCTLStoreBlock::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                   juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (param != 2 || channel >= m_channels.size())
        return;
    m_channels[channel].stored = XCTLKeptValue::XfromText(m_kind, value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLStoreBlock::xprocess(XCTLPassBuffers& pass)
{
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        const int pin = static_cast<int>(c);
        if (! xinputValid(pass, pin) || ! xinputChanged(pass, pin))
            continue;
        const auto value = XCTLKeptValue::Xtake(m_kind, xinput(pass, pin));
        auto& channel = m_channels[c];
        if (value.isVoid() || XCTLKeptValue::Xsame(m_kind, value, channel.last))
            continue;

        const auto text = XCTLKeptValue::XtextOf(m_kind, value);
        channel.last = value;
        xreport(pass, channel.inTarget, text);
        channel.stored = value;
        xreport(pass, channel.storedTarget, text);
        xwrite(pass, pin, value);
    }
}
