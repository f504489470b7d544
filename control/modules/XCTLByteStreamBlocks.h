#pragma once
// The byte-stream blocks: the constant, the fixed-range extractor, the splitter, the combiner,
// the comparator ("If Statement"), the delay, the holder, the queue and the input and output
// selectors. Streams are reported as lower-case hex. The extractor and the splitter never read
// outside their input, whatever ranges the daemon writes; the delay's and the queue's waiting
// streams are bounded (XCTLByteQueue), and so is the stream the combiner joins.
#include "modules/XCTLBlockBase.h"
#include "modules/XCTLByteQueue.h"
#include "modules/XCTLNumericFlowBlocks.h"

#include <memory>
#include <vector>

/** Puts its constants out after start and after every write of one. */
class XCTLBCONST_CComponent : public XCTLBlockComponent<800400, XCTLBlockBase>
{
public:
    ~XCTLBCONST_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    std::vector<juce::MemoryBlock> m_constants;
    std::vector<juce::String*> m_targets;
};

/** What the extractor and the splitter share: the input step and the per-channel outputs. */
class XCTLByteCutterBlock : public XCTLBlockBase
{
public:
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** Channel settings from the start values (parameters 2, 3, 4 of the channel). */
    virtual void xreadSettings(unsigned char channel) = 0;
    /** A taken write of a channel setting; false for a parameter the block does not have. */
    virtual bool xstoreSetting(unsigned char channel, unsigned char param, const juce::String& value) = 0;
    virtual void xresetSettings() = 0;
    /** The cut of every channel, in channel order. */
    virtual void xcut(const juce::MemoryBlock& input, std::vector<juce::MemoryBlock>& outputs) const = 0;
    int xchannels() const { return static_cast<int>(m_outTargets.size()); }

private:
    juce::String* m_inTarget = nullptr;
    std::vector<juce::String*> m_outTargets;
    juce::MemoryBlock m_input;
};

/** Bytes "From Byte" to "To Byte" of its input on each channel. */
class XCTLBEXTRA_CComponent : public XCTLBlockComponent<800401, XCTLByteCutterBlock>
{
public:
    ~XCTLBEXTRA_CComponent() override;
    /** Bytes from to to (both counted from 0) of the input, clipped to it: never outside it. */
    static juce::MemoryBlock Xextract(const juce::MemoryBlock& input, int from, int to);

protected:
    void xreadSettings(unsigned char channel) override;
    bool xstoreSetting(unsigned char channel, unsigned char param, const juce::String& value) override;
    void xresetSettings() override { m_from.clear(); m_to.clear(); }
    void xcut(const juce::MemoryBlock& input, std::vector<juce::MemoryBlock>& outputs) const override;

private:
    std::vector<int> m_from;
    std::vector<int> m_to;
};

/** Cuts its input into consecutive pieces: up to a terminator or of a fixed width. */
class XCTLBEXVAR_CComponent : public XCTLBlockComponent<800408, XCTLByteCutterBlock>
{
public:
    ~XCTLBEXVAR_CComponent() override;

protected:
    void xreadSettings(unsigned char channel) override;
    bool xstoreSetting(unsigned char channel, unsigned char param, const juce::String& value) override;
    void xresetSettings() override { m_variable.clear(); m_width.clear(); m_terminator.clear(); }
    void xcut(const juce::MemoryBlock& input, std::vector<juce::MemoryBlock>& outputs) const override;

private:
    std::vector<bool> m_variable;
    std::vector<int> m_width;
    std::vector<juce::uint8> m_terminator;
};

/** Joins its inputs in channel order once every one has been written. A joined stream longer
    than every byte queue of the engine takes is not put out: it is dropped, counted and logged
    once until a joined stream fits again. Fed back into its own inputs, a combiner doubles its
    stream every pass, and would otherwise grow the engine until an allocation ends the
    controller's thread. */
class XCTLBCOMB__CComponent : public XCTLBlockComponent<800402, XCTLBlockBase>
{
public:
    static constexpr size_t C_maxBytes = XCTLByteQueue::C_maxBytes;

    ~XCTLBCOMB__CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    /** Joined streams dropped for their length, since the block was made. */
    juce::int64 XgetDroppedCount() const;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    std::vector<juce::MemoryBlock> m_inputs;
    std::vector<juce::String*> m_inTargets;
    juce::String* m_outTarget = nullptr;
    juce::int64 m_dropped = 0;
    bool m_dropping = false;
};

/** Compares its input with a constant per channel; only the first match is true. */
class XCTLBIF____CComponent : public XCTLBlockComponent<800403, XCTLBlockBase>
{
public:
    ~XCTLBIF____CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** 64 channel outputs after the "Condition #" output are one output too many. */
    bool xneedsEveryPointBuffered() const override { return true; }

private:
    std::vector<juce::MemoryBlock> m_constants;
    std::vector<juce::String*> m_stateTargets;
    juce::String* m_inTarget = nullptr;
    juce::String* m_matchTarget = nullptr;
    double m_matched = 0.0;
};

/** Replays each stream that arrived after the delay, at most one per channel and pass. */
class XCTLBDELAY_CComponent : public XCTLBlockComponent<800404, XCTLBlockBase>
{
public:
    ~XCTLBDELAY_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;
    /** Streams dropped because a channel's waiting list was full. */
    juce::int64 XgetDroppedCount() const;
    /** The entries a channel holds at most: a channel takes one stream per pass and lets one
        go per pass once due, so the longest delay of the library, 600000 ms, at passes 100 ms
        apart needs this many. Only a delay beyond the library's range drops a stream by their
        count. */
    static constexpr int C_maxPendingPerChannel = 600000 / 100 + 2;
    /** The bytes a channel holds at most, as every byte queue of the engine: the streams may
        come from a network block, up to that queue's bound each, and so many of them would
        otherwise hold gigabytes for one channel. */
    static constexpr size_t C_maxPendingBytesPerChannel = XCTLByteQueue::C_maxBytes;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    struct Channel
    {
        juce::String* inTarget;
        juce::String* outTarget;
        juce::MemoryBlock input;
        XCTLByteQueue pending { "XCTLBDELAY_CComponent::XprocessControlModule", C_maxPendingPerChannel,
                                C_maxPendingBytesPerChannel };
    };
    std::vector<std::unique_ptr<Channel>> m_channels;
    int m_delay = 0;
};

/** Passes its inputs on when enabled: on the enabling write, or while enabled (level mode). */
class XCTLBBUFFERCComponent : public XCTLBlockComponent<800405, XCTLHolderBlock<juce::MemoryBlock>>
{
public:
    ~XCTLBBUFFERCComponent() override;
    void XinitializeProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    /** 64 channels after the "Enable Output" input are one input too many. */
    bool xneedsEveryPointBuffered() const override { return true; }
};

/** Lets one stream out per pass, in arrival order; bounded by streams and bytes. */
class XCTLBQUEUE_CComponent : public XCTLBlockComponent<800409, XCTLBlockBase>
{
public:
    ~XCTLBQUEUE_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    /** Streams dropped because the queue was full, since the block was made. */
    juce::int64 XgetDroppedCount() const { return m_queue.XgetDroppedCount(); }
    int XgetQueuedCount() const { return m_queue.XgetSize(); }

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    std::vector<juce::String*> m_inTargets;
    std::vector<juce::MemoryBlock> m_inputs;
    juce::String* m_outTarget = nullptr;
    juce::MemoryBlock m_output;
    XCTLByteQueue m_queue { "XCTLBQUEUE_CComponent::XprocessControlModule" };
};

/** Puts the selected input (1 is the first channel) on its output. */
class XCTLBINSEL_CComponent : public XCTLBlockComponent<800406, XCTLSelectorBlock>
{
public:
    ~XCTLBINSEL_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** 64 channels after the "Select Input" input are one input too many. */
    bool xneedsEveryPointBuffered() const override { return true; }

private:
    std::vector<juce::String*> m_inTargets;
    std::vector<juce::MemoryBlock> m_inputs;
    juce::String* m_outTarget = nullptr;
    juce::MemoryBlock m_output;
};

/** Puts its input on the selected output (1 is the first channel). */
class XCTLBOUTSELCComponent : public XCTLBlockComponent<800407, XCTLSelectorBlock>
{
public:
    ~XCTLBOUTSELCComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_inTarget = nullptr;
    juce::MemoryBlock m_input;
    std::vector<juce::String*> m_outTargets;
    std::vector<juce::MemoryBlock> m_outputs;
};
