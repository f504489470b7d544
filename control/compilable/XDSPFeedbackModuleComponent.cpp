// The feedback and action-trigger blocks of a DSP schematic.
#include "compilable/XCompilableIO.h"
#include "compilable/XDSPCompilableComponent.h"
#include "foundation/XLogger.h"
#include "image/XDSPDravikNetlist.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

constexpr unsigned short C_lastUnmappedBuffer = 4095;
constexpr int C_firstHop = 1;
} // namespace

// ---- feedback -------------------------------------------------------------------------------

bool XDSPFeedbackModuleComponent::XcheckLinkLoop(XComponent*, bool, unsigned int)
{
    return true;
}

bool XDSPFeedbackModuleComponent::XcompileObject()
{
    // The output hop count is 1 (xcompiledOutputHopCount): the block starts the order as a source.
    return XDSPCompilableComponent::XcompileObject();
}

bool XDSPFeedbackModuleComponent::XcompileInitialization(unsigned short& moduleCount, unsigned short& ioPinCount)
{
    m_countFirstHalf = true;
    m_writeFirstHalf = true;
    const bool first = XDSPCompilableComponent::XcompileInitialization(moduleCount, ioPinCount);
    const bool second = XDSPCompilableComponent::XcompileInitialization(moduleCount, ioPinCount);
    return first && second;
}

void XDSPFeedbackModuleComponent::XfillInSequenceArray(int hop, juce::Array<XDSPCompilableComponent*>& sequence, int& sequenced,
                                                       unsigned short& highestAudio, unsigned short& highestLogic)
{
    if (hop != C_firstHop)
    {
        XDSPCompilableComponent::XfillInSequenceArray(hop, sequence, sequenced, highestAudio, highestLogic);
        return;
    }
    ++sequenced;
    XmarkReadyForAssignment();
    sequence.add(this);
    XassignIOBuffer(C_firstHop, highestAudio, highestLogic);
}

void XDSPFeedbackModuleComponent::XassignIOBuffer(int hops, unsigned short& highestAudio, unsigned short& highestLogic)
{
    if (hops != C_firstHop && hops != XgetComponentOutputHopCount())
    {
        logError("XDSPFeedbackModuleComponent::XassignIOBuffer: coding logic issue. Calling assign IO buffer at wrong hop count!");
        return;
    }
    if (! XisReadyForAssignment())
    {
        logError("XDSPFeedbackModuleComponent::XassignIOBuffer: Module not ready for assignment");
        return;
    }

    if (hops == C_firstHop)
    {
        for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
            if (auto* point = XCompilableIO::XcompilablePoint(XgetOutputPoint(i)))
            {
                const int type = point->XgetPointType();
                point->XassignPointAndLinkIOBuffer(point->XisConnected() ? XgetNextIOBuffer(type, highestAudio, highestLogic)
                                                                         : XgetEmptyOutputIOBuffer(type, highestAudio, highestLogic));
            }
        return;
    }

    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
        if (auto* point = XCompilableIO::XcompilablePoint(XgetInputPoint(i)); point != nullptr && ! point->XisConnected())
            point->XassignPointAndLinkIOBuffer(XgetEmptyInputIOBuffer(point->XgetPointType(), highestAudio, highestLogic));
    XreleaseAllInputPointIOBuffers();
}

bool XDSPFeedbackModuleComponent::XupdateModuleCountAndIOPin(unsigned short* moduleCount, unsigned short* ioPinCount)
{
    const size_t core = m_countFirstHalf ? 0 : 1;
    ++moduleCount[core];
    ioPinCount[core] = static_cast<unsigned short>(ioPinCount[core] + XgetNumberOfInputConnection() + XgetNumberOfOutputConnection() + 1);
    m_countFirstHalf = ! m_countFirstHalf;
    return true;
}

std::uint32_t XDSPFeedbackModuleComponent::XwriteNetlistData(XDSPOrvaneNetlist* netlist, bool remap, XIOBufferMap& audioMap,
                                                             XIOBufferMap&)
{
    if (netlist == nullptr)
    {
        logError("XDSPFeedbackModuleComponent::XwriteNetlistData: null netlist parameter");
        return 0;
    }

    const bool source = m_writeFirstHalf;
    const unsigned int core = source ? 0 : 1;
    const auto inputs = static_cast<std::uint16_t>(XgetNumberOfInputConnection());
    for (std::uint16_t word : { C_feedbackModuleType, inputs, inputs, std::uint16_t(0) })
        netlist->XwriteBinaryDataArray(core, word);

    for (int i = 0; i < XgetNumberOfInGroup(); ++i)
    {
        auto* point = XCompilableIO::XcompilablePoint(source ? XgetOutputPoint(i) : XgetInputPoint(i));
        if (point == nullptr)
        {
            logError(source ? "XDSPFeedbackModuleComponent::XwriteNetlistData: null output point. logic error!"
                            : "XDSPFeedbackModuleComponent::XwriteNetlistData: null input point. logic error!");
            continue;
        }
        unsigned short buffer = point->XgetPointIOBuffer();
        if (remap && buffer > C_lastUnmappedBuffer)
            buffer = audioMap[buffer];
        const auto channel = static_cast<std::uint16_t>(C_firstFeedbackChannel + i);
        netlist->XwriteBinaryDataArray(core, source ? channel : buffer);
        netlist->XwriteBinaryDataArray(core, source ? buffer : channel);
    }

    const std::uint32_t position = xfinishRecord(netlist, core);
    m_writeFirstHalf = ! m_writeFirstHalf;
    return position;
}

void XDSPFeedbackModuleComponent::XreMapInterCoreIOBuffers(XIOBufferMap& audioMap, unsigned short& nextAudio, XIOBufferMap&,
                                                           unsigned short&)
{
    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (auto* point = XCompilableIO::XcompilablePoint(XgetOutputPoint(i)); point != nullptr && point->XisConnected())
            xmapBuffer(audioMap, nextAudio, point->XgetPointIOBuffer());
}

// ---- action triggers ------------------------------------------------------------------------

bool XDSPActionTriggerCompilableComponent::XwriteActionTriggerParam(XDSPOrvaneNetlist* netlist)
{
    auto* platform = dynamic_cast<XDSPDravikNetlist*>(netlist);
    if (platform == nullptr)
        return false;

    constexpr unsigned char triggerModuleType = 7;
    constexpr unsigned char triggerTypeParameter = 7;
    constexpr unsigned char triggerValueParameter = 8;
    for (int i = 0; i < XgetNumberOfInGroup(); ++i)
    {
        // Channels are one byte in a key and in a slot number: a channel beyond 255 reads and
        // writes those of its low byte again, which changes nothing.
        const auto channel = static_cast<unsigned char>(i);
        juce::var type;
        juce::var value;
        if (! XgetCurrentValue(triggerModuleType, channel, 0, triggerTypeParameter, type)
            || ! XgetCurrentValue(triggerModuleType, channel, 0, triggerValueParameter, value))
            continue;
        if (static_cast<int>(type) != OrvaneDSPActionTriggerType_PresetRecall)
            continue;
        if (! platform->XwritePresetActionTriggerParameter(static_cast<std::uint8_t>(i), OrvaneDSPActionTriggerType_PresetRecall,
                                                           static_cast<std::uint16_t>(static_cast<int>(value))))
            return false;
    }
    return true;
}
