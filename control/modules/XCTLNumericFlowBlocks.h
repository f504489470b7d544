#pragma once
// The numeric blocks that steer values rather than compute them: the comparator (in whole
// thousandths), the delay line, the holder, the queue, and the input and output selectors.
#include "modules/XCTLBlockBase.h"

#include <deque>
#include <optional>
#include <type_traits>
#include <vector>

/** Compares one input against a condition per channel; only the first match is true. */
class XCTLNIF____CComponent : public XCTLBlockComponent<800302, XCTLBlockBase>
{
public:
    ~XCTLNIF____CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    /** x in whole thousandths, truncated, kept within 32 bits (NaN gives 0). */
    static int XcomparisonValue(double x);
    /** Whether operator op (0 equal ... 5 less or equal) holds between a and b. */
    static bool XconditionHolds(int op, int a, int b);

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** 64 channel outputs after the "Condition #" output are one output too many. */
    bool xneedsEveryPointBuffered() const override { return true; }

private:
    struct Channel
    {
        juce::String* target;
        int op;
        double constant;
    };
    juce::String* m_inTarget = nullptr;
    juce::String* m_matchTarget = nullptr;
    std::vector<Channel> m_channels;
    double m_in = 0.0;
    double m_matched = 0.0;
};

/** Replays each value that arrived after the delay, at most one per channel and pass. */
class XCTLNDELAY_CComponent : public XCTLBlockComponent<800303, XCTLBlockBase>
{
public:
    ~XCTLNDELAY_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    /** The values a channel holds at most: a channel takes one value per pass, and passes are
        at least 100 ms apart, so that the longest delay of the library, 600000 ms, needs this
        many. Only a delay beyond the library's range (the daemon writes any number) drops a
        value, counted and logged. */
    static constexpr int C_maxPendingPerChannel = 600000 / 100 + 2;
    /** Values dropped because a channel's list was full, since the block was made. */
    juce::int64 XgetDroppedValueCount() const { return m_dropped; }

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    struct Channel
    {
        juce::String* inTarget;
        juce::String* outTarget;
        std::optional<double> in;
        double out;
        std::deque<std::pair<juce::int64, double>> pending;
        /** A value was dropped since the list last emptied (one line per congestion). */
        bool dropping;
    };
    std::vector<Channel> m_channels;
    int m_delay = C_defaultTime;
    juce::int64 m_dropped = 0;
};


/** Lets one value out per pass, in arrival order. The queue is bounded: a value that arrives
    while it is full is dropped, counted and logged. */
class XCTLNQUEUE_CComponent : public XCTLBlockComponent<800314, XCTLBlockBase>
{
public:
    static constexpr int C_maxQueuedValues = 1024;
    ~XCTLNQUEUE_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    /** Values dropped because the queue was full, since the block was made. */
    juce::int64 XgetDroppedValueCount() const { return m_dropped; }

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    std::vector<juce::String*> m_inTargets;
    std::vector<double> m_in;
    juce::String* m_outTarget = nullptr;
    double m_out = 0.0;
    std::deque<double> m_queue;
    juce::int64 m_dropped = 0;
    bool m_dropping = false;
};

/** A selection index from a select value: truncated, negative and NaN giving 0, capped at
    4294967295. */
juce::uint32 XCTLSelectIndex(double select);

/** What the blocks that steer numbers and their byte-stream twins share: the value of the
    block's kind an input holds, and how such a value is reported. */
class XCTLValueFlowBlock : public XCTLBlockBase
{
protected:
    /** Input k's value: a number (read into scratch) whenever the input was written, a byte
        stream only when the input holds one; null otherwise. */
    template <class Value>
    const Value* xinputOfKind(const XCTLPassBuffers& pass, int k, Value& scratch) const
    {
        if constexpr (std::is_same_v<Value, double>)
        {
            if (! xinputValid(pass, k))
                return nullptr;
            scratch = static_cast<double>(xinput(pass, k));
            return &scratch;
        }
        else
        {
            static_assert(std::is_same_v<Value, juce::MemoryBlock>, "a block carries numbers or byte streams");
            juce::ignoreUnused(scratch);
            return xinputValid(pass, k) ? xbytes(xinput(pass, k)) : nullptr;
        }
    }
    /** Numbers are reported as they are, byte streams as hex. */
    static void xreportValue(XCTLPassBuffers& pass, juce::String* target, double value) { xreport(pass, target, value); }
    static void xreportValue(XCTLPassBuffers& pass, juce::String* target, const juce::MemoryBlock& value)
    {
        xreport(pass, target, XhexText(value));
    }
};

/** The holder, for numbers or byte streams: passes its inputs on when enabled (input 0), on the
    enabling write or, in level mode, while enabled. */
template <class Value>
class XCTLHolderBlock : public XCTLValueFlowBlock
{
public:
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

    struct Channel
    {
        juce::String* inTarget;
        juce::String* outTarget;
        Value in;
        Value out;
    };
    juce::String* m_enableTarget = nullptr;
    bool m_enable = false;
    bool m_level = false;
    std::vector<Channel> m_channels;
};

// Both kinds are built once, in XCTLNumericFlowBlocks.cpp.
extern template class XCTLHolderBlock<double>;
extern template class XCTLHolderBlock<juce::MemoryBlock>;

/** A selector's select input (input 0), reported as its index when the index changes. */
class XCTLSelectorBlock : public XCTLValueFlowBlock
{
protected:
    struct XSelection
    {
        juce::uint32 index = 0;
        bool valid = false;
        bool changed = false;
    };
    XSelection xreadSelection(XCTLPassBuffers& pass);

    // The two selectors' passes, for numbers (double) and byte streams (juce::MemoryBlock,
    // reported as hex) alike: a value counts only where its input holds one of the block's kind.
    /** Inputs 1 to n each reported when they change; the selected one (1 is the first channel)
        put out on output 0 when the selection or that input changes. */
    template <class Value>
    void xselectInput(XCTLPassBuffers& pass, std::vector<Value>& inputs, const std::vector<juce::String*>& inTargets,
                      Value& output, juce::String* outTarget);
    /** Input 1 reported when it changes and put out on the selected output (1 is the first
        channel) when the selection or the input changes. */
    template <class Value>
    void xselectOutput(XCTLPassBuffers& pass, Value& input, juce::String* inTarget, std::vector<Value>& outputs,
                       const std::vector<juce::String*>& outTargets);

    juce::String* m_selectTarget = nullptr;
    double m_select = 0.0;
};

/** Passes its inputs on when enabled: on the enabling write, or while enabled (level mode). */
class XCTLNBUFFERCComponent : public XCTLBlockComponent<800311, XCTLHolderBlock<double>>
{
public:
    ~XCTLNBUFFERCComponent() override;
    void XinitializeProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    /** 64 channels after the "Enable" input are one input too many. */
    bool xneedsEveryPointBuffered() const override { return true; }
};

/** Puts the selected input (1 is the first channel) on its output. */
class XCTLNINSEL_CComponent : public XCTLBlockComponent<800312, XCTLSelectorBlock>
{
public:
    ~XCTLNINSEL_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** 64 channels after the "Select" input are one input too many. */
    bool xneedsEveryPointBuffered() const override { return true; }

private:
    juce::String* m_outTarget = nullptr;
    std::vector<juce::String*> m_inTargets;
    std::vector<double> m_in;
    double m_out = 0.0;
};

/** Puts its input on the selected output (1 is the first channel). */
class XCTLNOUTSELCComponent : public XCTLBlockComponent<800313, XCTLSelectorBlock>
{
public:
    ~XCTLNOUTSELCComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_inTarget = nullptr;
    std::vector<juce::String*> m_outTargets;
    std::vector<double> m_out;
    double m_in = 0.0;
};
