#include "identity/XIOBufferID.h"

#include "foundation/XLogger.h"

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
    for (int n = dynamicStart; n < C_dynamicLimit; ++n)
    {
        const auto key = static_cast<short>(n);

        if (! dynamicIDs.contains(key))
        {
            dynamicIDs.set(key, static_cast<unsigned short>(n));
            return static_cast<unsigned short>(n);
        }
    }

    xlogError(baseClassName, "XgetNextIOBufferID", "Object ID exceed maximum count");
    return C_noID;
}

unsigned short XIOBufferIDCommon::XgetLargestIOBufferID()
{
    for (int j = dynamicStart; j < C_dynamicLimit; ++j)
    {
        if (! dynamicIDs.contains(static_cast<short>(j)))
            return static_cast<unsigned short>(j - 1);
    }

    xlogError(baseClassName, "XgetLargestIOBufferID", "Object ID exceed maximum count");
    return C_noID;
}

void XIOBufferIDCommon::XaddObjectID(unsigned short id)
{
    const auto key = static_cast<short>(id);

    if (dynamicIDs.contains(key))
    {
        xlogError(baseClassName, "XaddObjectID", "Duplicate. Cannot add ID:" + juce::String(id));
        return;
    }

    dynamicIDs.set(key, id);
}

void XIOBufferIDCommon::XreleaseIOBufferID(unsigned short id)
{
    dynamicIDs.remove(static_cast<short>(id));
}

unsigned short XIOBufferIDCommon::xtakeFromRange(const XIOBufferIDRange& range, IDSet& taken,
                                                 const char* className, const char* getterName)
{
    const int end = range.first + range.count;

    for (int n = range.first; n < end; ++n)
    {
        const auto id = static_cast<unsigned short>(n);
        const auto key = static_cast<short>(id);

        if (! taken.contains(key))
        {
            taken.set(key, id);
            return id;
        }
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
    analogInputIDs.clear();
    analogOutputIDs.clear();
    networkInputIDs.clear();
    networkOutputIDs.clear();
}

XUniqueLogicIOBufferID::XUniqueLogicIOBufferID(unsigned short, unsigned short, unsigned short, unsigned short)
    : XIOBufferIDCommon("XUniqueLogicIOBufferID")
{
}

void XUniqueLogicIOBufferID::XCleanup()
{
    xclearDynamic();
    logicInputIDs.clear();
    logicOutputIDs.clear();
    controlInputIDs.clear();
    controlOutputIDs.clear();
    triggerOutputIDs.clear();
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
