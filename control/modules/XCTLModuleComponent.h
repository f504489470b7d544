#pragma once
// The control-logic blocks of the engine's control schematic. Every block reads its points by
// the control-logic element-name tables ("CL_", "CN_", "CB_" points) and writes itself as a
// "COMPONENT" element. Each block kind is a class of its own, made from one template by its
// object ID, so that code can tell the kinds apart by class; the IO modules, which connect the
// logic to devices, the feedback blocks and the user-defined (Lua script) block share bases.
//
// What the schematic compiler leaves in a block and the engine reads back: the compiled module
// ID ("COMPILED_ID"), the block's place in the processing order ("DYNAMIC_ID") and the IO
// buffer number of each of its first 64 inputs and outputs ("IN_BUF_<k>", "OUT_BUF_<k>"; 0,
// which is never written, is the buffer of an unconnected input).
#include "compilable/XCompilableComponent.h"
#include "network/XConcurrentListenerList.h"

#include <atomic>
#include <memory>

class XDSPParameterID;
class XDSPOrvaneNetlist;

/** What a block calls, outside its own locks, when it learns of new data outside a pass: the
    controller then runs a pass early. */
class XCTLModuleListener
{
public:
    virtual ~XCTLModuleListener() = default;
    virtual void XrequestControllerProcessing() = 0;
};

/** The base of every control-logic block. Abstract: the buffer allocation of a compile is
    XCTLCompilableComponent's. */
class XCTLModuleComponent : public XCompilableComponent
{
public:
    static const XXMLUtility::XTag C_compileModIDTag; // " COMPILED_ID=\""
    static const juce::String C_elementName;     // "COMPONENT"
    /** Some module or proxy asked for an early pass; written only under the lock below, which
        the controller also holds for a whole pass. */
    static bool C_updatePending;
    static juce::CriticalSection C_updatePendingLock;
    /** What a byte-stream block assigns to mean "no data". */
    static const juce::MemoryBlock C_emptyMemoryBlock;

    /** Milliseconds of CLOCK_MONOTONIC; the timed blocks read it once per pass. */
    using XClockSource = juce::int64 (*)();
    static juce::int64 XgetNowMilliseconds();
    /** Replaces the clock of the timed blocks (null restores CLOCK_MONOTONIC), so that a
        pass can be run at any time without waiting for it. */
    static void XsetClockSource(XClockSource source);

    XCTLModuleComponent() = default;
    ~XCTLModuleComponent() override;

    // ---- the controller's protocol -------------------------------------------------------
    /** Once after the schematic is loaded and the buffers exist: the block runs in the first
        pass. Overrides prepare their run-time state and end with this. */
    virtual void XinitializeProcessControl();
    /** Once when the controller stops; overrides free their run-time state. */
    virtual void XcleanupProcessControl() {}
    /** Asked once per pass with the controller's changed flags. */
    virtual bool XneedToProcessModule(bool* changed);
    /** One pass; every override ends with this, which clears the needs-processing flag. */
    virtual void XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                       juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues);
    /** A write of one of the block's parameters by the daemon: the block runs in the next
        pass. Overrides store the value and end with this. */
    virtual void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                               juce::String& value);
    bool XisProcessingNeeded() const { return m_needsProcessing.load(); }
    /** The memory of the flag and the lock a pass takes; see XprefetchForPass. */
    void XprefetchModuleState() const
    {
        __builtin_prefetch(&m_needsProcessing);
        __builtin_prefetch(&m_moduleLock);
    }

    void XaddModuleChangeRequestListener(XCTLModuleListener* listener);
    void XremoveModuleChangeRequestListener(XCTLModuleListener* listener);

    // ---- the bound device parameter (IO modules) -----------------------------------------
    bool XhasDSPParameter() const { return m_parameter != nullptr; }
    /** Lent, not given: the block keeps it. */
    XDSPParameterID* XgetDSPParameterID() const { return m_parameter.get(); }
    /** A copy of the source (own-family, 3rd-party or generic) with its proxy key made anew;
        false when one is bound already or the kind is unknown. */
    bool XaddDSPParameter(const XDSPParameterID* source);
    void XclearDSPParameter();
    juce::String XgetDSPParameterDescriptionName() const;

    /** The block's library name ("LIN____C"): the module name of every target it reports. */
    juce::String XgetModuleDefinitionName() const override;

    /** The compilable initialisation, then the control-logic element-name tables (length 3),
        and the container bit of the control schematic (0x100): a block may be pasted only
        into a container that accepts that bit. */
    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The base chain, then "COMPILED_ID" (0 when absent, kept as 16 bits). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The base chain, then "COMPILED_ID" (always). */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** "\n<COMPONENT", the component with its points, the bound parameter, "\n</COMPONENT>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The component, then every "DSP_CONTROL", "THIRD_PARTY_CONTROL", "3RD_PARTY_CONTROL" and
        "GENERIC_CONTROL" child in that order; the last one read stays bound. */
    bool XloadXML(const juce::XmlElement* element) override;

    /** The engine's own "/CTL/" targets. */
    XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType type) const override;
    /** The block's editing attributes (object 231000, the block as parent), made on the first
        call. */
    XComponentEditingAttributes* XcreateEditingAttributes() override;

    /** The container bit of the control schematic. */
    static constexpr int C_controlSchematicContainerBit = 0x100;

    unsigned short XgetCompiledModuleID() const { return m_compiledID; }
    void XsetCompiledModuleID(unsigned short id) { m_compiledID = id; }

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** The end of a pass for a block that holds m_moduleLock already: clears the
        needs-processing flag without taking the lock a second time. */
    void xendPass() { m_needsProcessing = false; }
    /** Asks every registered listener for an early pass; call it holding none of the block's
        locks. */
    void xrequestControllerProcessing();
    /** The target of one of the block's values ("/CTL/..."), mod type 9 unless given. */
    juce::String xmakeTarget(unsigned char channel, unsigned char param, unsigned char modType = 9) const;

    /** Guards the run-time state against the controller thread and the thread that delivers
        the daemon's writes. Recursive: an override takes it, then the base step again. */
    juce::CriticalSection m_moduleLock;

private:
    void xbind(std::unique_ptr<XDSPParameterID> parameter);

    std::unique_ptr<XDSPParameterID> m_parameter;
    std::atomic<bool> m_needsProcessing { false };
    // Called from the network blocks' receiving threads while the engine adds and removes
    // its listener on its own.
    XConcurrentListenerList<XCTLModuleListener> m_changeListeners;
    unsigned short m_compiledID = 0;
};

/** A block that the control schematic's compile sequences: its dynamic ID and buffers. */
class XCTLCompilableComponent : public XCTLModuleComponent
{
public:
    /** Only the first 64 inputs and the first 64 outputs have buffer numbers. */
    static constexpr int C_bufferedPoints = 64;
    static const XXMLUtility::XTag C_dynamicIDTag;     // " DYNAMIC_ID=\""
    static const juce::String C_inBufferPrefix;   // " IN_BUF_"
    static const juce::String C_outBufferPrefix;  // " OUT_BUF_"

    XCTLCompilableComponent() = default;
    ~XCTLCompilableComponent() override = default;

    /** Every buffer number 0, then the base initialisation. */
    void XobjectInitialize() override;
    /** The base clone, then the buffer numbers below 64 and below the larger point count. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The base chain, then "DYNAMIC_ID" (0 when absent, kept as 16 bits), then "IN_BUF_<k>"
        for each input k below "NUM_IN_IO" and 64, and "OUT_BUF_<k>" likewise below
        "NUM_OUT_IO" (0 when absent). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The block with its points; false (logged) for a block that needs a buffer for every
        point and has more than 64 on a side. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The base chain, "DYNAMIC_ID", then every buffer number that is not 0. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** False (logged) when a buffer number of a point lies outside 0 to count - 1. */
    bool XvalidateIOBuffer(int count) const;

    // Every point of a block takes its buffer from the logic allocator, and a block keeps the
    // buffers of its connected outputs: the engine reads each from its own slot.
    unsigned short XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    void XreleaseIOBuffer(int ioType, unsigned short buffer) override;
    unsigned short XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    unsigned short XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;

    /** What the block's definition says ("IS_SIGNAL_SOURCE", "IS_SIGNAL_OUTPUT"); false
        without one. A block that is both is a feedback block, which starts the processing
        order and so lets a loop through it be sequenced. */
    bool XisSource() const override;
    bool XisOutput() const override;
    /** 1: a block belongs to the current device family, whatever container it stands in and
        whatever its file says. */
    OrvaneDSPType XgetDSPDeviceType() const override { return OrvaneDSPType_Dravik; }

    // ---- compile (design side): the schematic compiler calls these in this order -------------
    /** Counts the block and its pins and resets its compile state; false without a definition
        or when a point fails. */
    bool XcompileInitialization(unsigned short& moduleCount, unsigned short& pinCount);
    bool XupdateModuleCountAndIOPin(unsigned short& moduleCount, unsigned short& pinCount);
    /** At the block's hop count: placed in the sequence and its points given buffers. */
    void XfillInSequenceArray(int level, juce::Array<XCTLCompilableComponent*>& sequence, int& placed,
                              unsigned short& ignored, unsigned short& maxBuffer);
    /** The next dynamic ID, and the buffer number of each point from its compiled buffer. */
    bool XupdateNetlistData(int& nextDynamicID);
    /** The block's current-value parameters into the platform netlist; false past 16385
        parameters or 2049 meters, or when a write fails. */
    bool XwriteNetlistParam(unsigned int& parameterCount, unsigned int& meterCount, XDSPOrvaneNetlist* netlist);
    static constexpr unsigned int C_parameterLimit = 16384;
    static constexpr unsigned int C_meterLimit = 2048;
    /** The needs-processing flag, or a changed flag of an input's buffer; takes no lock. */
    bool XneedToProcessModule(bool* changed) override;

    /** Asks for the memory a pass reads of the block first (its class, its flags, its input
        buffer numbers), some blocks before the pass reaches it: the blocks lie all over the
        heap, and a pass that waited for each in turn would spend most of its time waiting. */
    void XprefetchForPass() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(m_inputBuffers);
        __builtin_prefetch(m_outputBuffers);
        XprefetchModuleState();
    }

    int XgetInputIOBuffer(int index) const;
    /** The input and output points that have buffer numbers. */
    int XgetBufferedInputCount() const;
    int XgetBufferedOutputCount() const;
    int XgetOutputIOBuffer(int index) const;
    void XsetInputIOBuffer(int index, int buffer);
    void XsetOutputIOBuffer(int index, int buffer);

protected:
    /** A value as an integer, as JUCE's var reads one: a text by its leading number as
        juce::String::getIntValue reads it ("1e3" is 1; XCheckedNumber::XreadInt), a 64-bit integer cut to its low 32
        bits, a bool 1 or 0, other kinds 0; a double beyond the int range, whose cast is
        undefined, is the end of the range it passed (NaN 0). */
    static int xintOf(const juce::var& value);
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);
    /** Whether the schematic's load refuses the block when a side has more points than have
        buffer numbers. A block takes the first 64 points of each side (the others read buffer
        0 and are not written); the blocks whose 64 channels come with one pin more on a side
        than that are refused instead. */
    virtual bool xneedsEveryPointBuffered() const { return false; }

private:
    int m_inputBuffers[C_bufferedPoints] = {};
    int m_outputBuffers[C_bufferedPoints] = {};
};

/** Orders blocks by their compiled dynamic IDs: the engine's processing order. */
class XCTLComponentDynamicIDComparator
{
public:
    /** -1 when a's ID is below b's, 1 when above, 0 when equal or either is null. */
    static int compareElements(XCTLCompilableComponent* a, XCTLCompilableComponent* b);
};

/** A block whose points the user counts (the Lua script block): "U_IN_<type>", "U_OUT_<type>". */
class XCTLCompilableUserDefinedComponent : public XCTLCompilableComponent
{
public:
    void XobjectInitialize() override;
    /** The base properties without the group counts (10, 11), and instead the user's point
        counts as one-based selections: 193/194 logic in/out, 195/196 numeric, 197/198 byte
        stream. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** 193 to 198: a selection v other than count + 1 makes v - 1 points of that kind and
        lays the points out again (true); the same selection changes nothing (false). */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
};

/** A block that carries values from one pass to the next: loops through it are allowed. */
class XCTLFeedbackModuleComponent : public XCTLCompilableComponent
{
public:
    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token) override;
    /** False: the controller runs a feedback block before and after the ordered step. */
    bool XneedToProcessModule(bool* changed) override;
    /** After the ordered step: takes the changed inputs for the next pass. Each feedback block
        carries its own values over. */
    virtual void XpostProcessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                           juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) = 0;
};


/** The block kind of one object ID. */
template <OrvaneObjectID ID, class Base = XCTLCompilableComponent>
class XCTLBlockComponent : public Base
{
public:
    static constexpr OrvaneObjectID C_objectID = ID;
};

/** The object IDs of the control-logic blocks: only these may stand in a control schematic. */
constexpr OrvaneObjectID C_firstControlBlockID = 800000;
constexpr OrvaneObjectID C_lastControlBlockID = 800800;

// IO modules and device blocks.
// The IO modules (800000, 800001, 800006): modules/XCTLIOModules.h; the network byte-stream
// blocks (800002 to 800005, 800007): modules/XCTLNetworkBlocks.h.
// Logic and the computing numeric blocks: modules/XCTLLogicBlocks.h, modules/XCTLNumericBlocks.h.
// Numeric flow: modules/XCTLNumericFlowBlocks.h.
// Byte streams: modules/XCTLByteStreamBlocks.h. Conversions: modules/XCTLConverterBlocks.h.
// Feedback and stores: modules/XCTLFeedbackBlocks.h.
// The panel control blocks (800700 to 800703): modules/XCTLPanelBlocks.h.
// The Lua script block (800800): modules/XCTLLuaScriptBlock.h.
