#include "modules/XCTLBlockBase.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XNumberText.h"
#include "foundation/XUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

int XCTLBlockBase::XsaturatedInt(double value)
{
    return XCheckedNumber::XsaturatedInt(value);
}

void XCTLBlockBase::xwrite(XCTLPassBuffers& pass, int k, const juce::var& value, bool setValid) const
{
    xwrite(pass, k, juce::var(value), setValid);
}

void XCTLBlockBase::xwrite(XCTLPassBuffers& pass, int k, juce::var&& value, bool setValid) const
{
    // Never through a point the block does not have: that would be buffer 0, which is read as
    // "not connected" by every unconnected input.
    if (k < 0 || k >= XgetBufferedOutputCount())
        return;
    const int buffer = XgetOutputIOBuffer(k);
    *pass.values[buffer] = std::move(value);
    if (setValid)
        pass.valid[buffer] = true;
    pass.changed[buffer] = true;
}

juce::String* XCTLBlockBase::xaddTarget(unsigned char channel, unsigned char param, unsigned char modType)
{
    return m_targets.add(new juce::String(xmakeTarget(channel, param, modType)));
}

void XCTLBlockBase::xreport(XCTLPassBuffers& pass, juce::String* target, const juce::String& text)
{
    pass.reportTargets.add(target);
    pass.reportValues.add(text);
}

void XCTLBlockBase::xreport(XCTLPassBuffers& pass, juce::String* target, bool state)
{
    xreport(pass, target, state ? XUtility::C_string1 : XUtility::C_string0);
}

void XCTLBlockBase::xreport(XCTLPassBuffers& pass, juce::String* target, double value)
{
    xreport(pass, target, XNumberText::XdoubleText(value));
}

juce::String XCTLBlockBase::XhexText(const juce::MemoryBlock& bytes)
{
    return XUtility::XconvertVarDataValueToString(juce::var(bytes), OrvaneValueDataTypeBinary);
}

bool XCTLBlockBase::XsameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

juce::MemoryBlock XCTLBlockBase::xstartBytes(unsigned char modType, unsigned char channel, unsigned char param) const
{
    const auto value = xstartValue(modType, channel, param);
    const auto* bytes = xbytes(value);
    return bytes != nullptr ? *bytes : juce::MemoryBlock();
}

juce::MemoryBlock XCTLBlockBase::xbytesFromHex(const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString(text);
    return bytes;
}

juce::var XCTLBlockBase::xstartValue(unsigned char modType, unsigned char channel, unsigned char param) const
{
    juce::var value;
    if (! XgetCurrentValue(modType, channel, 0, param, value))
        return {};
    return value;
}

int XCTLBlockBase::xstartTime(unsigned char param) const
{
    const auto value = xstartValue(0, 255, param);
    if (value.isVoid())
        return C_defaultTime;
    // A double saturates at the 32-bit range; a text counts by its leading number, as a
    // daemon's write does.
    return xintOf(value);
}

int XCTLBlockBase::xtimeFromText(const juce::String& text)
{
    // The daemon's integer reading: leading blanks skipped, an optional sign, then the digits
    // up to the first other character, kept to 32 bits ("1e3" is 1, "250.9" is 250, digits
    // beyond the 32-bit range wrap).
    return XCheckedNumber::XreadInt(text);
}

void XCTLBlockBase::XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                          juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues)
{
    const juce::int64 now = xreadsClockBeforeLock() ? XgetNowMilliseconds() : 0;
    const juce::ScopedLock lock(m_moduleLock);
    XCTLPassBuffers pass { values, valid, changed, reportTargets, reportValues, now };
    xprocess(pass);
    // The base step without its lock: this one is held, and a block's lock is a recursive
    // mutex that costs as much again to take twice, 10,000 times a pass.
    xendPass();
}
