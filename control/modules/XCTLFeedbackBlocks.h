#pragma once
// The blocks that keep a value: the feedback blocks, which carry what arrived at their inputs
// at the end of a pass to their outputs at the start of the next one (so that a wire may lead
// back to an earlier block), and the persistent store blocks, which pass every new input on and
// report it also as the stored value (module type 5) that the daemon keeps. One block of each
// per pin type: logic, number, byte stream.
#include "modules/XCTLBlockBase.h"

#include <vector>

/** The pin type of a feedback or store block and what it means for its values. */
enum class XCTLValueKind
{
    Logic,
    Number,
    Bytes
};

namespace XCTLKeptValue
{
/** The value of a buffer as the kind; void for a byte-stream value without a stream. */
juce::var Xtake(XCTLValueKind kind, const juce::var& value);
/** A value of the schematic as the kind (logic true only for the integer 1 when strict). */
juce::var XfromStart(XCTLValueKind kind, const juce::var& value, bool strictLogic);
/** A daemon's text: logic true for the integer 1, numbers as doubles, streams from hex. */
juce::var XfromText(XCTLValueKind kind, const juce::String& text);
bool Xsame(XCTLValueKind kind, const juce::var& a, const juce::var& b);
/** "1" or "0", the default text of a double, or lower-case hex. */
juce::String XtextOf(XCTLValueKind kind, const juce::var& value);
} // namespace XCTLKeptValue

/** A feedback block of one value kind. */
class XCTLFeedbackBlock : public XCTLFeedbackModuleComponent
{
public:
    explicit XCTLFeedbackBlock(XCTLValueKind kind) : m_kind(kind) {}
    ~XCTLFeedbackBlock() override;

    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    /** Before the ordered blocks: what was fed in the last pass, or the initial value once. */
    void XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                               juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) override;
    /** After them: what arrived at the inputs, reported when it is new. */
    void XpostProcessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                   juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) override;
    /** Only the initial value (parameter 2) of a channel of the block is taken. */
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

private:
    struct Channel
    {
        juce::String target;
        juce::var last;
        juce::var initial;
        bool fed;
    };
    const XCTLValueKind m_kind;
    std::vector<Channel> m_channels;
};

template <OrvaneObjectID ID, XCTLValueKind Kind>
class XCTLFeedbackBlockComponent : public XCTLFeedbackBlock
{
public:
    static constexpr OrvaneObjectID C_objectID = ID;
    XCTLFeedbackBlockComponent() : XCTLFeedbackBlock(Kind) {}
};

class XCTLLFB____CComponent : public XCTLFeedbackBlockComponent<800600, XCTLValueKind::Logic> {};
class XCTLNFB____CComponent : public XCTLFeedbackBlockComponent<800601, XCTLValueKind::Number> {};
class XCTLBFB____CComponent : public XCTLFeedbackBlockComponent<800602, XCTLValueKind::Bytes> {};

/** A persistent store block of one value kind. */
class XCTLStoreBlock : public XCTLBlockBase
{
public:
    explicit XCTLStoreBlock(XCTLValueKind kind) : m_kind(kind) {}
    ~XCTLStoreBlock() override;

    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    /** Only the stored value (parameter 2) of a channel of the block is taken. */
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;
    /** The stored value of a channel (void outside the channels). */
    juce::var XgetStoredValue(int channel) const;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    struct Channel
    {
        juce::String* inTarget;
        juce::String* storedTarget;
        juce::var last;
        juce::var stored;
    };
    const XCTLValueKind m_kind;
    std::vector<Channel> m_channels;
};

template <OrvaneObjectID ID, XCTLValueKind Kind>
class XCTLStoreBlockComponent : public XCTLStoreBlock
{
public:
    static constexpr OrvaneObjectID C_objectID = ID;
    XCTLStoreBlockComponent() : XCTLStoreBlock(Kind) {}
};

class XCTLLSTORE_CComponent : public XCTLStoreBlockComponent<800603, XCTLValueKind::Logic> {};
class XCTLNSTORE_CComponent : public XCTLStoreBlockComponent<800604, XCTLValueKind::Number> {};
class XCTLBSTORE_CComponent : public XCTLStoreBlockComponent<800605, XCTLValueKind::Bytes> {};
