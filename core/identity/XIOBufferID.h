#pragma once
// Numbering of the IO buffers of one schematic compilation. Every connection between module
// points becomes a dynamic buffer ID; every point of a physical IO module of the older
// (Pellanor) family takes a buffer at a fixed place in its kind's range. A point that is not
// connected uses one of the two empty-pin IDs.
//
// 0xFFFF answers "no ID"; 0xFFF4 to 0xFFFF are never handed out as dynamic IDs.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** A run of fixed IDs of one kind of physical IO point; empty when count is 0. */
struct XIOBufferIDRange
{
    unsigned short first = 0;
    unsigned short count = 0;
};

/** A set of 16-bit IDs as a bitmap of 64-bit words, with a summary bit per word that is full,
    so that the lowest free ID of a span is found in a few word scans whatever the number of
    IDs in use: a compile asks for the lowest free buffer once per link, and a linear search
    from the start of the span made a schematic's validation grow faster than its size. */
class XIOBufferIDBitmap
{
public:
    bool XcontainsID(unsigned short id) const;
    void XaddID(unsigned short id);
    void XremoveID(unsigned short id);
    void XclearIDs();

    /** The lowest ID of [first, end) not in the set; -1 when every one is. */
    int XfindLowestFree(int first, int end) const;

private:
    static constexpr int C_words = 65536 / 64;
    /** The first word at or after word that is not full; -1 when none is. */
    int xfindNonFullWord(int word) const;

    /** Both made on the first ID added: a family without fixed ranges never fills its
        per-kind sets. */
    std::vector<std::uint64_t> used;
    std::vector<std::uint64_t> fullWords;
};

/** Shared part of both allocator families: the empty-pin IDs and the dynamic IDs. */
class XIOBufferIDCommon
{
public:
    static constexpr unsigned short C_noID = 0xFFFF;
    /** Dynamic IDs stay below this value. */
    static constexpr unsigned short C_dynamicLimit = 0xFFF4;

    unsigned short XgetEmptyInputPinID() const { return emptyInputPinID; }
    unsigned short XgetEmptyOutputPinID() const { return emptyOutputPinID; }

    /** The lowest free dynamic ID, 0xFFFF when the dynamic area is full. */
    unsigned short XgetNextIOBufferID();

    /** The last ID of the unbroken run of dynamic IDs in use from the dynamic start: the
        compilers count their buffers from it. The empty output pin ID when no dynamic ID is
        in use; 0xFFFF when the whole area is in use. */
    unsigned short XgetLargestIOBufferID();

    /** Marks an ID as a dynamic ID in use; it may lie anywhere. A duplicate is logged. */
    void XaddObjectID(unsigned short id);

    void XreleaseIOBufferID(unsigned short id);

protected:
    using IDSet = XIOBufferIDBitmap;

    explicit XIOBufferIDCommon(const char* className);
    ~XIOBufferIDCommon() = default;

    /** Hands out the lowest ID of range that is not in taken yet; logs and answers 0xFFFF
        when the range is used up. */
    static unsigned short xtakeFromRange(const XIOBufferIDRange& range, IDSet& taken, const char* className,
                                         const char* getterName);
    /** The answer of a per-kind getter that the family has no range for. */
    static unsigned short xnotSupported(const char* className, const char* getterName);

    /** Places the two empty-pin IDs at start and start + 1 and the dynamic IDs above them. */
    void xplacePins(unsigned short start);

    void xclearDynamic() { dynamicIDs.XclearIDs(); }

private:
    const char* baseClassName;
    unsigned short emptyInputPinID = 0;
    unsigned short emptyOutputPinID = 0;
    unsigned short dynamicStart = 0;
    IDSet dynamicIDs;
};

/** Audio buffers: analog and network inputs and outputs. */
class XUniqueAudioIOBufferID : public XIOBufferIDCommon
{
public:
    virtual ~XUniqueAudioIOBufferID() = default;

    virtual unsigned short XgetNextAnalogInputID() = 0;
    virtual unsigned short XgetNextNetworkInputID() = 0;
    virtual unsigned short XgetNextAnalogOutputID() = 0;
    virtual unsigned short XgetNextNetworkOutputID() = 0;

    /** Empties every set; the layout stays. */
    void XCleanup();

protected:
    /** The counts belong to the subclasses; the base only creates the sets. */
    XUniqueAudioIOBufferID(unsigned short analogCount, unsigned short networkCount, unsigned short reservedCount);

    IDSet analogInputIDs;
    IDSet analogOutputIDs;
    IDSet networkInputIDs;
    IDSet networkOutputIDs;
    XIOBufferIDRange analogInputs;
    XIOBufferIDRange networkInputs;
    XIOBufferIDRange analogOutputs;
    XIOBufferIDRange networkOutputs;
};

/** Logic, control and trigger buffers. */
class XUniqueLogicIOBufferID : public XIOBufferIDCommon
{
public:
    virtual ~XUniqueLogicIOBufferID() = default;

    virtual unsigned short XgetNextLogicInputID() = 0;
    virtual unsigned short XgetNextControlInputID() = 0;
    virtual unsigned short XgetNextLogicOutputID() = 0;
    virtual unsigned short XgetNextControlOutputID() = 0;
    virtual unsigned short XgetNextTriggerOutputID() = 0;

    /** Empties every set; the layout stays. */
    void XCleanup();

protected:
    XUniqueLogicIOBufferID(unsigned short logicCount, unsigned short controlCount, unsigned short triggerCount,
                           unsigned short reservedCount);

    IDSet logicInputIDs;
    IDSet logicOutputIDs;
    IDSet controlInputIDs;
    IDSet controlOutputIDs;
    IDSet triggerOutputIDs;
    XIOBufferIDRange logicInputs;
    XIOBufferIDRange controlInputs;
    XIOBufferIDRange logicOutputs;
    XIOBufferIDRange controlOutputs;
    XIOBufferIDRange triggerOutputs;
};

/** Older family: analog inputs, network inputs, analog outputs, network outputs, then the
    reserved IDs, the two empty pins and the dynamic IDs. */
class XUniquePellanorAudioIOBufferID : public XUniqueAudioIOBufferID
{
public:
    /** analogCount analog IO points, networkCount network IO points, reservedCount IDs kept
        free after the outputs. */
    XUniquePellanorAudioIOBufferID(unsigned short analogCount, unsigned short networkCount,
                                   unsigned short reservedCount);

    unsigned short XgetNextAnalogInputID() override;
    unsigned short XgetNextNetworkInputID() override;
    unsigned short XgetNextAnalogOutputID() override;
    unsigned short XgetNextNetworkOutputID() override;
};

/** Older family: logic inputs and outputs, control inputs and outputs, trigger outputs, then
    the reserved IDs, the two empty pins and the dynamic IDs. */
class XUniquePellanorLogicIOBufferID : public XUniqueLogicIOBufferID
{
public:
    XUniquePellanorLogicIOBufferID(unsigned short logicCount, unsigned short controlCount,
                                   unsigned short triggerCount, unsigned short reservedCount);

    unsigned short XgetNextLogicInputID() override;
    unsigned short XgetNextControlInputID() override;
    unsigned short XgetNextLogicOutputID() override;
    unsigned short XgetNextControlOutputID() override;
    unsigned short XgetNextTriggerOutputID() override;
};

/** Current family: no fixed ranges; the empty pins at start and start + 1, dynamic IDs from
    start + 2. */
class XUniqueDravikAudioIOBufferID : public XUniqueAudioIOBufferID
{
public:
    explicit XUniqueDravikAudioIOBufferID(unsigned short start);

    unsigned short XgetNextAnalogInputID() override;
    unsigned short XgetNextNetworkInputID() override;
    unsigned short XgetNextAnalogOutputID() override;
    unsigned short XgetNextNetworkOutputID() override;
};

class XUniqueDravikLogicIOBufferID : public XUniqueLogicIOBufferID
{
public:
    explicit XUniqueDravikLogicIOBufferID(unsigned short start);

    unsigned short XgetNextLogicInputID() override;
    unsigned short XgetNextControlInputID() override;
    unsigned short XgetNextLogicOutputID() override;
    unsigned short XgetNextControlOutputID() override;
    unsigned short XgetNextTriggerOutputID() override;
};
