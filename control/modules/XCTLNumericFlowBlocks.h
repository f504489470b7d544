#pragma once
// The numeric blocks that steer values rather than compute them: the comparator (in whole
// thousandths), the delay line, the holder, the queue, and the input and output selectors.
#include "modules/XCTLBlockBase.h"

#include <deque>
#include <optional>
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
    static constexpr int C_maximumTime = 600000;
    ~XCTLNDELAY_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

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
    };
    std::vector<Channel> m_channels;
    int m_delay = C_minimumTime;
};

/** Passes its inputs on when enabled: on the enabling write, or while enabled (level mode). */
class XCTLNBUFFERCComponent : public XCTLBlockComponent<800311, XCTLBlockBase>
{
public:
    ~XCTLNBUFFERCComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    struct Channel
    {
        juce::String* inTarget;
        juce::String* outTarget;
        double in;
        double out;
    };
    juce::String* m_enableTarget = nullptr;
    bool m_enable = false;
    bool m_level = false;
    std::vector<Channel> m_channels;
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

/** A selector's select input (input 0), reported as its index when the index changes. */
class XCTLSelectorBlock : public XCTLBlockBase
{
protected:
    struct XSelection
    {
        juce::uint32 index = 0;
        bool valid = false;
        bool changed = false;
    };
    XSelection xreadSelection(XCTLPassBuffers& pass);

    juce::String* m_selectTarget = nullptr;
    double m_select = 0.0;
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
