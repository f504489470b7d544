#include "identity/XIOBufferID.h"

#include "foundation/XLogger.h"

#include <algorithm>

namespace
{
void xlogError(const char* className, const char* method, const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, juce::String(className) + "::" + method + ": " + text);
}

XIOBufferIDRange xrangeAt(int first, unsigned short count)
{
    return { static_cast<unsigned short>(first), count };
}
} // namespace

// ---- ID bitmap -----------------------------------------------------------------------------

bool XIOBufferIDBitmap::XcontainsID(unsigned short id) const
{
    return ! used.empty() && (used[id >> 6] >> (id & 63) & 1) != 0;
}

void XIOBufferIDBitmap::XaddID(unsigned short id)
{
    if (used.empty())
    {
        used.assign(C_words, 0);
        fullWords.assign(C_words / 64, 0);
    }
    const int word = id >> 6;
    used[word] |= std::uint64_t(1) << (id & 63);
    if (used[word] == ~std::uint64_t(0))
        fullWords[word >> 6] |= std::uint64_t(1) << (word & 63);
}

void XIOBufferIDBitmap::XremoveID(unsigned short id)
{
    if (used.empty())
        return;
    const int word = id >> 6;
    used[word] &= ~(std::uint64_t(1) << (id & 63));
    fullWords[word >> 6] &= ~(std::uint64_t(1) << (word & 63));
}

void XIOBufferIDBitmap::XclearIDs()
{
    std::fill(used.begin(), used.end(), 0);
    std::fill(fullWords.begin(), fullWords.end(), 0);
}

int XIOBufferIDBitmap::xfindNonFullWord(int word) const
{
    for (int summary = word >> 6; summary < C_words / 64; ++summary)
    {
        std::uint64_t open = ~fullWords[static_cast<size_t>(summary)];
        if (summary == word >> 6)
            open &= ~std::uint64_t(0) << (word & 63);
        if (open != 0)
            return summary * 64 + __builtin_ctzll(open);
    }
    return -1;
}

int XIOBufferIDBitmap::XfindLowestFree(int first, int end) const
{
    end = std::min(end, 65536);
    if (first < 0 || first >= end)
        return -1;
    if (used.empty())
        return first;

    int word = first >> 6;
    std::uint64_t open = ~used[static_cast<size_t>(word)] & (~std::uint64_t(0) << (first & 63));
    while (open == 0)
    {
        word = xfindNonFullWord(word + 1);
        if (word < 0)
            return -1;
        open = ~used[static_cast<size_t>(word)];
    }
    const int found = word * 64 + __builtin_ctzll(open);
    return found < end ? found : -1;
}

// ---- Shared part ---------------------------------------------------------------------------

XIOBufferIDCommon::XIOBufferIDCommon(const char* className)
    : baseClassName(className)
{
}

void XIOBufferIDCommon::xplacePins(unsigned short start)
{
    emptyInputPinID = start;
    emptyOutputPinID = static_cast<unsigned short>(start + 1);
    dynamicStart = static_cast<unsigned short>(start + 2);
}

unsigned short XIOBufferIDCommon::XgetNextIOBufferID()
{
    const int free = dynamicIDs.XfindLowestFree(dynamicStart, C_dynamicLimit);

    if (free >= 0)
    {
        dynamicIDs.XaddID(static_cast<unsigned short>(free));
        return static_cast<unsigned short>(free);
    }

    xlogError(baseClassName, "XgetNextIOBufferID", "Object ID exceed maximum count");
    return C_noID;
}

unsigned short XIOBufferIDCommon::XgetLargestIOBufferID()
{
    const int free = dynamicIDs.XfindLowestFree(dynamicStart, C_dynamicLimit);

    if (free >= 0)
        return static_cast<unsigned short>(free - 1);

    xlogError(baseClassName, "XgetLargestIOBufferID", "Object ID exceed maximum count");
    return C_noID;
}

void XIOBufferIDCommon::XaddObjectID(unsigned short id)
{
    if (dynamicIDs.XcontainsID(id))
    {
        xlogError(baseClassName, "XaddObjectID", "Duplicate. Cannot add ID:" + juce::String(id));
        return;
    }

    dynamicIDs.XaddID(id);
}

void XIOBufferIDCommon::XreleaseIOBufferID(unsigned short id)
{
    dynamicIDs.XremoveID(id);
}

unsigned short XIOBufferIDCommon::xtakeFromRange(const XIOBufferIDRange& range, IDSet& taken,
                                                 const char* className, const char* getterName)
{
    const int free = taken.XfindLowestFree(range.first, range.first + range.count);

    if (free >= 0)
    {
        taken.XaddID(static_cast<unsigned short>(free));
        return static_cast<unsigned short>(free);
    }

    xlogError(className, getterName, "Object ID exceed maximum count");
    return C_noID;
}

unsigned short XIOBufferIDCommon::xnotSupported(const char* className, const char* getterName)
{
    xlogError(className, getterName, "Should not be called. Error");
    return C_noID;
}

// ---- Base classes --------------------------------------------------------------------------

XUniqueAudioIOBufferID::XUniqueAudioIOBufferID(unsigned short, unsigned short, unsigned short)
    : XIOBufferIDCommon("XUniqueAudioIOBufferID")
{
}

void XUniqueAudioIOBufferID::XCleanup()
{
    xclearDynamic();
    analogInputIDs.XclearIDs();
    analogOutputIDs.XclearIDs();
    networkInputIDs.XclearIDs();
    networkOutputIDs.XclearIDs();
}

XUniqueLogicIOBufferID::XUniqueLogicIOBufferID(unsigned short, unsigned short, unsigned short, unsigned short)
    : XIOBufferIDCommon("XUniqueLogicIOBufferID")
{
}

void XUniqueLogicIOBufferID::XCleanup()
{
    xclearDynamic();
    logicInputIDs.XclearIDs();
    logicOutputIDs.XclearIDs();
    controlInputIDs.XclearIDs();
    controlOutputIDs.XclearIDs();
    triggerOutputIDs.XclearIDs();
}

// ---- Older family --------------------------------------------------------------------------

namespace
{
const char* const C_pellanorAudio = "XUniquePellanorAudioIOBufferID";
const char* const C_pellanorLogic = "XUniquePellanorLogicIOBufferID";
const char* const C_dravikAudio = "XUniqueDravikAudioIOBufferID";
const char* const C_dravikLogic = "XUniqueDravikLogicIOBufferID";
} // namespace

XUniquePellanorAudioIOBufferID::XUniquePellanorAudioIOBufferID(unsigned short a, unsigned short b, unsigned short c)
    : XUniqueAudioIOBufferID(a, b, c)
{
    // Inputs of both kinds come before the outputs.
    analogInputs = xrangeAt(0, a);
    networkInputs = xrangeAt(a, b);
    analogOutputs = xrangeAt(a + b, a);
    networkOutputs = xrangeAt(2 * a + b, b);
    xplacePins(static_cast<unsigned short>(2 * a + 2 * b + c));
}

unsigned short XUniquePellanorAudioIOBufferID::XgetNextAnalogInputID()
{
    return xtakeFromRange(analogInputs, analogInputIDs, C_pellanorAudio, "XgetNextAnalogInputID");
}

unsigned short XUniquePellanorAudioIOBufferID::XgetNextNetworkInputID()
{
    return xtakeFromRange(networkInputs, networkInputIDs, C_pellanorAudio, "XgetNextNetworkInputID");
}

unsigned short XUniquePellanorAudioIOBufferID::XgetNextAnalogOutputID()
{
    return xtakeFromRange(analogOutputs, analogOutputIDs, C_pellanorAudio, "XgetNextAnalogOutputID");
}

unsigned short XUniquePellanorAudioIOBufferID::XgetNextNetworkOutputID()
{
    return xtakeFromRange(networkOutputs, networkOutputIDs, C_pellanorAudio, "XgetNextNetworkOutputID");
}

XUniquePellanorLogicIOBufferID::XUniquePellanorLogicIOBufferID(unsigned short a, unsigned short b, unsigned short c,
                                                               unsigned short d)
    : XUniqueLogicIOBufferID(a, b, c, d)
{
    // Inputs and outputs of one kind lie together; the outputs take the inputs' counts.
    logicInputs = xrangeAt(0, a);
    logicOutputs = xrangeAt(a, a);
    controlInputs = xrangeAt(2 * a, b);
    controlOutputs = xrangeAt(2 * a + b, b);
    triggerOutputs = xrangeAt(2 * a + 2 * b, c);
    xplacePins(static_cast<unsigned short>(2 * a + 2 * b + c + d));
}

unsigned short XUniquePellanorLogicIOBufferID::XgetNextLogicInputID()
{
    return xtakeFromRange(logicInputs, logicInputIDs, C_pellanorLogic, "XgetNextLogicInputID");
}

unsigned short XUniquePellanorLogicIOBufferID::XgetNextControlInputID()
{
    return xtakeFromRange(controlInputs, controlInputIDs, C_pellanorLogic, "XgetNextControlInputID");
}

unsigned short XUniquePellanorLogicIOBufferID::XgetNextLogicOutputID()
{
    return xtakeFromRange(logicOutputs, logicOutputIDs, C_pellanorLogic, "XgetNextLogicOutputID");
}

unsigned short XUniquePellanorLogicIOBufferID::XgetNextControlOutputID()
{
    return xtakeFromRange(controlOutputs, controlOutputIDs, C_pellanorLogic, "XgetNextControlOutputID");
}

unsigned short XUniquePellanorLogicIOBufferID::XgetNextTriggerOutputID()
{
    return xtakeFromRange(triggerOutputs, triggerOutputIDs, C_pellanorLogic, "XgetNextTriggerOutputID");
}

// ---- Current family ------------------------------------------------------------------------

XUniqueDravikAudioIOBufferID::XUniqueDravikAudioIOBufferID(unsigned short start)
    : XUniqueAudioIOBufferID(0, 0, 0)
{
    xplacePins(start);
}

unsigned short XUniqueDravikAudioIOBufferID::XgetNextAnalogInputID()
{
    return xnotSupported(C_dravikAudio, "XgetNextAnalogInputID");
}

unsigned short XUniqueDravikAudioIOBufferID::XgetNextNetworkInputID()
{
    return xnotSupported(C_dravikAudio, "XgetNextNetworkInputID");
}

unsigned short XUniqueDravikAudioIOBufferID::XgetNextAnalogOutputID()
{
    return xnotSupported(C_dravikAudio, "XgetNextAnalogOutputID");
}

unsigned short XUniqueDravikAudioIOBufferID::XgetNextNetworkOutputID()
{
    return xnotSupported(C_dravikAudio, "XgetNextNetworkOutputID");
}

XUniqueDravikLogicIOBufferID::XUniqueDravikLogicIOBufferID(unsigned short start)
    : XUniqueLogicIOBufferID(0, 0, 0, 0)
{
    xplacePins(start);
}

unsigned short XUniqueDravikLogicIOBufferID::XgetNextLogicInputID()
{
    return xnotSupported(C_dravikLogic, "XgetNextLogicInputID");
}

unsigned short XUniqueDravikLogicIOBufferID::XgetNextControlInputID()
{
    return xnotSupported(C_dravikLogic, "XgetNextControlInputID");
}

unsigned short XUniqueDravikLogicIOBufferID::XgetNextLogicOutputID()
{
    return xnotSupported(C_dravikLogic, "XgetNextLogicOutputID");
}

unsigned short XUniqueDravikLogicIOBufferID::XgetNextControlOutputID()
{
    return xnotSupported(C_dravikLogic, "XgetNextControlOutputID");
}

unsigned short XUniqueDravikLogicIOBufferID::XgetNextTriggerOutputID()
{
    return xnotSupported(C_dravikLogic, "XgetNextTriggerOutputID");
}
