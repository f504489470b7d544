#pragma once
// What the built-in blocks share for a pass: the reading of an input pin's buffer, the writing
// of an output pin's buffer, the targets under which a block reports its values to the daemon
// (owned by the block until it is cleaned up, since the controller sends them after the pass)
// and the start values the schematic holds for them.
#include "modules/XCTLModuleComponent.h"
#include "model/XComponentEditingAttributes.h"
#include "foundation/XUtility.h"

/** The IO buffers of one pass as the controller hands them to a block. */
struct XCTLPassBuffers
{
    juce::var** values;
    bool* valid;
    bool* changed;
    juce::Array<juce::String*>& reportTargets;
    juce::StringArray& reportValues;
    /** The pass's time (XgetNowMilliseconds) for a block that reads the clock before it takes
        its lock; 0 for the others. */
    juce::int64 now = 0;
};

class XCTLBlockBase : public XCTLCompilableComponent
{
public:
    ~XCTLBlockBase() override = default;

    /** A double truncated toward zero into 32 bits: the range limit beyond it, 0 for NaN. */
    static int XsaturatedInt(double value);
    /** A byte stream as the daemon is told it: lower-case hex, no separators. */
    static juce::String XhexText(const juce::MemoryBlock& bytes);
    /** Two byte streams hold the same bytes. juce::MemoryBlock's own comparison hands memcmp
        the null data pointer of an empty block, which memcmp must never be given. */
    static bool XsameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b);

protected:
    /** The buffer of input k: whether it was ever written, and whether in this pass. */
    bool xinputValid(const XCTLPassBuffers& pass, int k) const { return pass.valid[XgetInputIOBuffer(k)]; }
    bool xinputChanged(const XCTLPassBuffers& pass, int k) const { return pass.changed[XgetInputIOBuffer(k)]; }
    const juce::var& xinput(const XCTLPassBuffers& pass, int k) const { return *pass.values[XgetInputIOBuffer(k)]; }
    bool xoutputValid(const XCTLPassBuffers& pass, int k) const { return pass.valid[XgetOutputIOBuffer(k)]; }
    /** Writes output k with its valid and, unless told otherwise, changed flags. */
    void xwrite(XCTLPassBuffers& pass, int k, const juce::var& value, bool setValid = true) const;
    /** The same for a value the block gives away: a byte stream moves into the buffer instead
        of being copied. */
    void xwrite(XCTLPassBuffers& pass, int k, juce::var&& value, bool setValid = true) const;

    /** A target the block keeps until it is cleaned up. */
    juce::String* xaddTarget(unsigned char channel, unsigned char param, unsigned char modType = 9);
    static void xreport(XCTLPassBuffers& pass, juce::String* target, const juce::String& text);
    static void xreport(XCTLPassBuffers& pass, juce::String* target, bool state);
    static void xreport(XCTLPassBuffers& pass, juce::String* target, double value);
    void xfreeTargets() { m_targets.clear(); }
    /** The stream a value holds, or null when it holds none. */
    static const juce::MemoryBlock* xbytes(const juce::var& value) { return value.getBinaryData(); }
    /** The stream of a start value; empty when it holds none. */
    juce::MemoryBlock xstartBytes(unsigned char modType, unsigned char channel, unsigned char param) const;
    /** The stream a daemon's hex text gives (pairs of hex digits, anything else skipped). */
    static juce::MemoryBlock xbytesFromHex(const juce::String& text);

    /** The schematic's current value of the parameter, or none (a void var). */
    juce::var xstartValue(unsigned char modType, unsigned char channel, unsigned char param) const;
    /** A time parameter (milliseconds) as the schematic holds it: its integer value, whatever
        the library's range, and the library's default when the schematic holds none. */
    int xstartTime(unsigned char param) const;
    /** A time written by the daemon: the text's integer value (juce::String::getIntValue, read
        by XCheckedNumber::XreadInt), 0
        for a text without a leading number. The library's range is the design software's
        business; the blocks take any time (0 or below: an edge replayed at once, a timer that
        never pulses). */
    static int xtimeFromText(const juce::String& text);

    /** The channel of a daemon's write is one of the block's (or 255, the module). */
    static bool xisChannelOf(unsigned char channel, int channels) { return channel == 255 || channel < channels; }

    /** The pass, once the block holds its lock, then the base step. A block that reads the
        clock before the lock has the pass's time read first. */
    void XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                               juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) override;
    virtual void xprocess(XCTLPassBuffers& pass) = 0;
    /** The block's time is the clock read just before its lock is taken (pass.now): a daemon's
        write that holds the lock meanwhile does not move the pass's time on. */
    virtual bool xreadsClockBeforeLock() const { return false; }

    /** The library's default time, for a time the schematic does not hold. */
    static constexpr int C_defaultTime = 200;

private:
    juce::OwnedArray<juce::String> m_targets;
};
