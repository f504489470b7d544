#pragma once
// The logic blocks: the gates AND, OR, exclusive OR and NOT, the set/reset flip-flop, and the
// four that shape states in time (edge delay, interval timer, trigger queue, flicker filter).
// States read from a buffer are the variant's truth; states are reported as "1" and "0". The
// timed blocks read the engine's millisecond clock once per pass, just before they take their
// lock; a deadline takes effect at the first pass that reaches it, and they run in every pass
// while one is pending.
#include "modules/XCTLBlockBase.h"

#include <algorithm>
#include <utility>
#include <vector>

/** AND, OR and exclusive OR of 2 to 64 inputs into one output. */
class XCTLCombiningGateComponent : public XCTLBlockBase
{
public:
    enum class XGate { And, Or, Xor };
    explicit XCTLCombiningGateComponent(XGate gate) : m_gate(gate) {}
    ~XCTLCombiningGateComponent() override;

    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    const XGate m_gate;
    std::vector<juce::String*> m_inTargets;
    std::vector<bool> m_inStates;
    juce::String* m_outTarget = nullptr;
    bool m_outState = false;
};

template <XCTLCombiningGateComponent::XGate G>
class XCTLGateComponent : public XCTLCombiningGateComponent
{
public:
    XCTLGateComponent() : XCTLCombiningGateComponent(G) {}
};

class XCTLAND____CComponent : public XCTLBlockComponent<800100, XCTLGateComponent<XCTLCombiningGateComponent::XGate::And>> {};
class XCTLOR_____CComponent : public XCTLBlockComponent<800101, XCTLGateComponent<XCTLCombiningGateComponent::XGate::Or>> {};
class XCTLXOR____CComponent : public XCTLBlockComponent<800103, XCTLGateComponent<XCTLCombiningGateComponent::XGate::Xor>> {};

/** The blocks whose input k drives output k (NOT, the edge delay, the flicker filter): one
    channel per input and output pair, its states reported as they change. Extra is what a
    block keeps per channel besides. */
template <class Extra>
class XCTLStatePairBlock : public XCTLBlockBase
{
protected:
    struct Channel : Extra
    {
        juce::String* inTarget = nullptr;
        juce::String* outTarget = nullptr;
        bool in = false;
        bool out = false;
    };

    /** A channel per pair, its input the pair's parameter 0 and its output parameter 1, with
        their start states. The module lock is held. */
    void xaddChannels()
    {
        const int channels = std::min(XgetBufferedInputCount(), XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            Channel channel;
            channel.inTarget = xaddTarget(c, 0);
            channel.outTarget = xaddTarget(c, 1);
            channel.in = static_cast<bool>(xstartValue(9, c, 0));
            channel.out = static_cast<bool>(xstartValue(9, c, 1));
            m_channels.push_back(std::move(channel));
        }
    }
    /** Channel k's input state, reported when it differs from the last one; false (nothing
        read) when the input was never written. */
    bool xreadInput(XCTLPassBuffers& pass, size_t k, bool& state)
    {
        const int pin = static_cast<int>(k);
        if (! xinputValid(pass, pin))
            return false;
        auto& channel = m_channels[k];
        state = static_cast<bool>(xinput(pass, pin));
        if (state != channel.in)
        {
            channel.in = state;
            xreport(pass, channel.inTarget, state);
        }
        return true;
    }

    std::vector<Channel> m_channels;
};

struct XCTLNoChannelExtra
{
};

/** NOT of 1 to 64 channels. */
class XCTLNOT____CComponent : public XCTLBlockComponent<800102, XCTLStatePairBlock<XCTLNoChannelExtra>>
{
public:
    ~XCTLNOT____CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
};

/** Set/reset flip-flop with a toggle input; its state is the persistent "State" (parameter 4). */
class XCTLLFLIPF_CComponent : public XCTLBlockComponent<800108, XCTLBlockBase>
{
public:
    /** The mod type of "State", the flip-flop's persistent state. */
    static constexpr unsigned char C_stateModType = 5;
    ~XCTLLFLIPF_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_inTargets[3] = {};
    juce::String* m_stateTarget = nullptr;
    bool m_inStates[3] = {};
    bool m_state = false;
};

/** The edges of a delay channel that wait for their time. */
struct XCTLEdgeDeadlines
{
    std::vector<juce::int64> on;
    std::vector<juce::int64> off;
    /** An edge was dropped since the channel's lists last emptied (one line per congestion). */
    bool dropping = false;
};

/** Replays every edge of each input on its output after the on-time or the off-time. A
    channel holds a bounded number of edges: one that comes while it is full is dropped,
    counted and logged. */
class XCTLLDELAY_CComponent : public XCTLBlockComponent<800104, XCTLStatePairBlock<XCTLEdgeDeadlines>>
{
public:
    /** The edges a channel holds at most: a channel takes one edge per pass, and passes are at
        least 100 ms apart, so that the longest time of the library, 600000 ms, needs this many.
        Only a time beyond the library's range (the daemon writes any number) drops an edge. */
    static constexpr int C_maxPendingPerChannel = 600000 / 100 + 2;
    ~XCTLLDELAY_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    /** Edges dropped because a channel's lists were full, since the block was made. */
    juce::int64 XgetDroppedEdgeCount() const { return m_dropped; }

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    bool xreadsClockBeforeLock() const override { return true; }

private:
    int m_onTime = C_defaultTime;
    int m_offTime = C_defaultTime;
    juce::int64 m_dropped = 0;
};

/** While started, a one-pass pulse every trigger time. */
class XCTLLTIMER_CComponent : public XCTLBlockComponent<800105, XCTLBlockBase>
{
public:
    ~XCTLLTIMER_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    bool xreadsClockBeforeLock() const override { return true; }

private:
    juce::String* m_outTarget = nullptr;
    std::atomic<bool> m_started { false };
    bool m_pulse = false;
    int m_triggerTime = C_defaultTime;
    juce::int64 m_deadline = 0;
};

/** Every rising edge of any input becomes a pulse of fixed width, queued after the others. The
    queue is bounded: an edge that comes while it is full gives no pulse, counted and logged. */
class XCTLLTRIG__CComponent : public XCTLBlockComponent<800106, XCTLBlockBase>
{
public:
    /** The pulses that wait or run at most: each takes twice its width, so an input that rises
        more often would otherwise grow the queue, and the scan every pass makes, for ever. */
    static constexpr int C_maxQueuedPulses = 1024;
    ~XCTLLTRIG__CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    /** Rising edges that gave no pulse because the queue was full, since the block was made. */
    juce::int64 XgetDroppedPulseCount() const { return m_dropped; }

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    bool xreadsClockBeforeLock() const override { return true; }

private:
    std::vector<juce::String*> m_inTargets;
    std::vector<bool> m_inStates;
    juce::String* m_outTarget = nullptr;
    bool m_outState = false;
    int m_width = C_defaultTime;
    std::vector<juce::int64> m_rises;
    std::vector<juce::int64> m_falls;
    juce::int64 m_lastFall = 0;
    juce::int64 m_dropped = 0;
    bool m_dropping = false;
};

/** A state of a flicker-filter channel that waits to have held long enough. */
struct XCTLPendingState
{
    bool pending = false;
    juce::int64 deadline = 0;
};

/** Passes a new input state only after it has held for the filter delay. */
class XCTLLFLICK_CComponent : public XCTLBlockComponent<800107, XCTLStatePairBlock<XCTLPendingState>>
{
public:
    ~XCTLLFLICK_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    bool xreadsClockBeforeLock() const override { return true; }

private:
    int m_delay = C_defaultTime;
};
