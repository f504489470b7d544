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

/** The base of every control-logic block. */
class XCTLModuleComponent : public XCompilableComponent
{
public:
    static const juce::String C_compileModIDTag; // " COMPILED_ID=\""
    static const juce::String C_elementName;     // "COMPONENT"

    XCTLModuleComponent() = default;
    ~XCTLModuleComponent() override = default;

    /** The compilable initialisation, then the control-logic element-name tables (length 3). */
    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The base chain, then "COMPILED_ID" (0 when absent, kept as 16 bits). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The base chain, then "COMPILED_ID" (always). */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** "\n<COMPONENT", the component with its points, "\n</COMPONENT>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;

    // Every point of a block takes its buffer from the logic allocator, and a block keeps the
    // buffers of its connected outputs: the engine reads each from its own slot.
    unsigned short XgetNextIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    void XreleaseIOBuffer(int ioType, unsigned short buffer) override;
    unsigned short XgetEmptyInputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    unsigned short XgetEmptyOutputIOBuffer(int ioType, unsigned short& highestAudio, unsigned short& highestLogic) override;
    /** The engine's own "/CTL/" targets. */
    XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType type) const override;

    unsigned short XgetCompiledModuleID() const { return m_compiledID; }
    void XsetCompiledModuleID(unsigned short id) { m_compiledID = id; }

private:
    unsigned short m_compiledID = 0;
};

/** A block that the control schematic's compile sequences: its dynamic ID and buffers. */
class XCTLCompilableComponent : public XCTLModuleComponent
{
public:
    /** Only the first 64 inputs and the first 64 outputs have buffer numbers. */
    static constexpr int C_bufferedPoints = 64;
    static const juce::String C_dynamicIDTag;     // " DYNAMIC_ID=\""
    static const juce::String C_inBufferPrefix;   // " IN_BUF_"
    static const juce::String C_outBufferPrefix;  // " OUT_BUF_"

    XCTLCompilableComponent() = default;
    ~XCTLCompilableComponent() override = default;

    /** Every buffer number 0, then the base initialisation. */
    void XobjectInitialize() override;
    /** The base clone, then the buffer numbers below 64 and below the larger point count. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The base chain, then "DYNAMIC_ID" (0 when absent, kept as 16 bits). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The block with its points, then "IN_BUF_<k>" for each input k below the number of
        inputs and 64, and "OUT_BUF_<k>" likewise (0 when absent). */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The base chain, "DYNAMIC_ID", then every buffer number that is not 0. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** False (logged) when a buffer number of a point lies outside 0 to count - 1. */
    bool XvalidateIOBuffer(int count) const;

    int XgetInputIOBuffer(int index) const;
    int XgetOutputIOBuffer(int index) const;
    void XsetInputIOBuffer(int index, int buffer);
    void XsetOutputIOBuffer(int index, int buffer);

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
};

/** A block that carries values from one pass to the next: loops through it are allowed. */
class XCTLFeedbackModuleComponent : public XCTLCompilableComponent
{
public:
    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token) override;
};

/** The blocks that exchange values with a device (logic, numeric and binary IO). */
class XCTLIOModuleComponent : public XCTLCompilableComponent
{
public:
    XCTLIOModuleComponent() = default;
    ~XCTLIOModuleComponent() override = default;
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
using XCTLLogicIOModuleComponent = XCTLBlockComponent<800000, XCTLIOModuleComponent>;
using XCTLNumericIOModuleComponent = XCTLBlockComponent<800001, XCTLIOModuleComponent>;
using XCTLBTCPIN_CComponent = XCTLBlockComponent<800002>;
using XCTLBUDPIN_CComponent = XCTLBlockComponent<800003>;
using XCTLBTCPOUTCComponent = XCTLBlockComponent<800004>;
using XCTLBUDPOUTCComponent = XCTLBlockComponent<800005>;
using XCTLBinaryIOModuleComponent = XCTLBlockComponent<800006, XCTLIOModuleComponent>;
using XCTLBUDPIO_CComponent = XCTLBlockComponent<800007>;
// Logic.
using XCTLAND____CComponent = XCTLBlockComponent<800100>;
using XCTLOR_____CComponent = XCTLBlockComponent<800101>;
using XCTLNOT____CComponent = XCTLBlockComponent<800102>;
using XCTLXOR____CComponent = XCTLBlockComponent<800103>;
using XCTLLDELAY_CComponent = XCTLBlockComponent<800104>;
using XCTLLTIMER_CComponent = XCTLBlockComponent<800105>;
using XCTLLTRIG__CComponent = XCTLBlockComponent<800106>;
using XCTLLFLICK_CComponent = XCTLBlockComponent<800107>;
using XCTLLFLIPF_CComponent = XCTLBlockComponent<800108>;
// Numeric.
using XCTLNCONST_CComponent = XCTLBlockComponent<800300>;
using XCTLNRCONV_CComponent = XCTLBlockComponent<800301>;
using XCTLNIF____CComponent = XCTLBlockComponent<800302>;
using XCTLNDELAY_CComponent = XCTLBlockComponent<800303>;
using XCTLNADD___CComponent = XCTLBlockComponent<800304>;
using XCTLNSUB___CComponent = XCTLBlockComponent<800305>;
using XCTLNMULT__CComponent = XCTLBlockComponent<800306>;
using XCTLNDIV___CComponent = XCTLBlockComponent<800307>;
using XCTLNINC___CComponent = XCTLBlockComponent<800309>;
using XCTLNBUFFERCComponent = XCTLBlockComponent<800311>;
using XCTLNINSEL_CComponent = XCTLBlockComponent<800312>;
using XCTLNOUTSELCComponent = XCTLBlockComponent<800313>;
using XCTLNQUEUE_CComponent = XCTLBlockComponent<800314>;
// Byte streams.
using XCTLBCONST_CComponent = XCTLBlockComponent<800400>;
using XCTLBEXTRA_CComponent = XCTLBlockComponent<800401>;
using XCTLBCOMB__CComponent = XCTLBlockComponent<800402>;
using XCTLBIF____CComponent = XCTLBlockComponent<800403>;
using XCTLBDELAY_CComponent = XCTLBlockComponent<800404>;
using XCTLBBUFFERCComponent = XCTLBlockComponent<800405>;
using XCTLBINSEL_CComponent = XCTLBlockComponent<800406>;
using XCTLBOUTSELCComponent = XCTLBlockComponent<800407>;
using XCTLBEXVAR_CComponent = XCTLBlockComponent<800408>;
using XCTLBQUEUE_CComponent = XCTLBlockComponent<800409>;
// Conversions.
using XCTLLTON___CComponent = XCTLBlockComponent<800501>;
using XCTLLTOB___CComponent = XCTLBlockComponent<800502>;
using XCTLNTOL___CComponent = XCTLBlockComponent<800503>;
using XCTLNTOB___CComponent = XCTLBlockComponent<800504>;
using XCTLNTOBS__CComponent = XCTLBlockComponent<800505>;
using XCTLBTOL___CComponent = XCTLBlockComponent<800506>;
using XCTLBTON___CComponent = XCTLBlockComponent<800507>;
using XCTLBSTON__CComponent = XCTLBlockComponent<800508>;
// Feedback and stores.
using XCTLLFB____CComponent = XCTLBlockComponent<800600, XCTLFeedbackModuleComponent>;
using XCTLNFB____CComponent = XCTLBlockComponent<800601, XCTLFeedbackModuleComponent>;
using XCTLBFB____CComponent = XCTLBlockComponent<800602, XCTLFeedbackModuleComponent>;
using XCTLLSTORE_CComponent = XCTLBlockComponent<800603>;
using XCTLNSTORE_CComponent = XCTLBlockComponent<800604>;
using XCTLBSTORE_CComponent = XCTLBlockComponent<800605>;
// User interface and user-defined (Lua) blocks.
using XCTLUIBTN__CComponent = XCTLBlockComponent<800700>;
using XCTLUISLID_CComponent = XCTLBlockComponent<800701>;
using XCTLUIMBTN_CComponent = XCTLBlockComponent<800702>;
using XCTLUIRBTN_CComponent = XCTLBlockComponent<800703>;
using XCTLULUA___CComponent = XCTLBlockComponent<800800, XCTLCompilableUserDefinedComponent>;
