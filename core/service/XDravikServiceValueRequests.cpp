// Single DSP and control values read and written on a Dravik device, and the bulk reads that
// refresh many values at once and hand them to the DSP listeners, as pushed updates are.
#include "foundation/XCheckedNumber.h"
#include "service/XDravikService.h"

#include "foundation/XLogger.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "service/XDravikFrameSegment.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The frame's text without its ESC and CR; "" for a frame too short to have any. */
juce::String frameText(const XDravikMessage& message)
{
    uint32_t length = 0;
    const char* bytes = message.XgetOutgoingMessageBuffer(length);
    if (bytes == nullptr || length < 3)
        return {};
    return juce::String::fromUTF8(bytes + 1, static_cast<int>(length - 2));
}
} // namespace

void XDravikService::xdeliverValues(uint64_t deviceID, XDravikMessage& reply)
{
    XDravikFrameSegment segment;
    while (segment.Xnext(reply))
    {
        const juce::int64 hash = segment.XgetTargetHash();
        const juce::String value = segment.XgetText();
        m_dspListeners.call(
            [&](XDravikDSPServiceListener& listener) { listener.XDSPDravikDataUpdated(deviceID, hash, value); });
    }
}

// ---- Writes ----------------------------------------------------------------------------------

bool XDravikService::XsendDSPWrite(XDeviceID* device, const juce::String& target, int value)
{
    return XsendTCPCommand(device, DravikCommand_Set, target, juce::String(value));
}

bool XDravikService::XsendCTLWrite(XDeviceID* device, const juce::String& target, const juce::String& value)
{
    return XsendTCPStringCommand(device, DravikCommand_SetStr, target, value);
}

// ---- Single reads ----------------------------------------------------------------------------

bool XDravikService::xreadSingleValue(XDeviceID* device, const char* operation, const XDravikMessage& request,
                                      bool built, XDravikMessage& parsed, juce::int64 key, juce::String& value)
{
    auto* dravik = xrequireDravikDevice(device, operation);
    if (dravik == nullptr)
        return false;

    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    if (!built
        || !xsendAndReceiveOk(*dravik, request, reply, replyLength,
                              "XDravikService->" + juce::String(operation) + ": Error sending message"))
        return false;

    // A value of another target is no answer to this read: the caller keeps its old value.
    XDravikFrameSegment segment;
    if (!segment.XreadFirst(parsed, reply.getData(), replyLength) || segment.XgetTargetHash() != key)
        return false;

    value = segment.XgetText();
    return true;
}

bool XDravikService::XsendDSPRead(XDeviceID* device, const juce::String& target, juce::int64 key, int& value)
{
    XDravikNumericMessage request;
    const bool built = request.XinitializeMessage(DravikCommand_Get)
                       && request.XaddNumericSegment(DravikCommand_Get, target, juce::String()) != 0;

    XDravikNumericMessage parsed;
    juce::String text;
    if (!xreadSingleValue(device, "XsendDSPRead", request, built, parsed, key, text))
        return false;

    value = XCheckedNumber::XreadInt(text);
    return true;
}

bool XDravikService::XsendCTLRead(XDeviceID* device, const juce::String& target, juce::int64 key,
                                  juce::String& value)
{
    XDravikStringMessage request;
    const bool built = request.XinitializeMessage(DravikCommand_GetStr)
                       && request.XaddStringSegment(DravikCommand_GetStr, target, juce::String()) != 0;

    XDravikStringMessage parsed;
    return xreadSingleValue(device, "XsendCTLRead", request, built, parsed, key, value);
}

// ---- Bulk reads ------------------------------------------------------------------------------

bool XDravikService::XsendDeviceDSPMultipleRead(XDeviceID* device, const juce::Array<XDSPParameterID*>& parameters)
{
    if (parameters.isEmpty())
        return true;

    logError("XDravikService::XsendDeviceDSPMultipleRead: ************ Using DSP Periodic Sync ************ Trying to "
             "sync number of parameters : "
             + juce::String(parameters.size()));

    auto* dravik = xrequireDravikDevice(device, "XsendDeviceDSPMultipleRead");
    if (dravik == nullptr)
        return false;

    const uint64_t deviceID = dravik->XgetDeviceID();
    XDravikNumericMessage request;
    XDravikNumericMessage parsed;
    juce::MemoryBlock reply(C_replyBlockSize);
    // Made once, then reset for each batch: a message is reset only to the command it has.
    request.XinitializeMessage(DravikCommand_Get);

    for (int first = 0; first < parameters.size(); first += C_bulkReadBatchSize)
    {
        const int last = juce::jmin(first + C_bulkReadBatchSize, parameters.size());
        bool built = request.XresetMessage(DravikCommand_Get);
        int segments = 0;
        for (int i = first; built && i < last; ++i)
        {
            // Parameters of other kinds take a place in the batch but are not asked for.
            auto* parameter = dynamic_cast<XDSPOrvaneParameterID*>(parameters[i]);
            if (parameter == nullptr)
                continue;
            built = request.XaddNumericSegment(DravikCommand_Get, parameter->XgetProtocolTargetString(), juce::String())
                    != 0;
            ++segments;
        }

        // A batch without one parameter of this family has nothing to ask: the device would
        // answer an empty "Get" with an error and end the whole read.
        if (built && segments == 0)
            continue;

        uint32_t replyLength = 0;
        if (!built
            || !xsendAndReceiveOk(*dravik, request, reply, replyLength,
                                  "XDravikService->XsendDeviceDSPMultipleRead: Error sending message"))
            return false;
        if (!parsed.XinterpretMessageBuffer(reply.getData(), replyLength))
            return false;
        xdeliverValues(deviceID, parsed);

        juce::Thread::sleep(C_bulkReadPauseMs);
    }
    return true;
}

bool XDravikService::XsendDeviceCTLMultipleRead(XDeviceID* device, const juce::Array<XDSPParameterID*>& parameters)
{
    if (parameters.isEmpty())
        return true;

    XDravikStringMessage request;
    bool built = request.XinitializeMessage(DravikCommand_GetStr);
    for (int i = 0; built && i < parameters.size(); ++i)
        if (auto* parameter = dynamic_cast<XDSPOrvaneParameterID*>(parameters[i]))
            built = request.XaddStringSegment(DravikCommand_GetStr, parameter->XgetProtocolTargetString(),
                                              juce::String())
                    != 0;

    auto* dravik = xrequireDravikDevice(device, "XsendDeviceCTLMultipleRead");
    if (dravik == nullptr)
        return false;

    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    if (!built
        || !xsendAndReceiveOk(*dravik, request, reply, replyLength,
                              "XDravikService->XsendDeviceCTLMultipleRead: Error sending message"))
        return false;

    XDravikStringMessage parsed;
    if (!parsed.XinterpretMessageBuffer(reply.getData(), replyLength))
        return false;
    xdeliverValues(dravik->XgetDeviceID(), parsed);
    return true;
}

// ---- Frame texts -----------------------------------------------------------------------------

bool XDravikService::XobtainDSPWriteCommandString(XDeviceID* device, const juce::String& target, int value,
                                                  juce::String& text)
{
    juce::ignoreUnused(device);
    XDravikNumericMessage message;
    const bool built = message.XinitializeMessage(DravikCommand_Set)
                       && message.XaddNumericSegment(DravikCommand_Set, target, value) != 0;
    text = built ? frameText(message) : juce::String();
    return built;
}

bool XDravikService::XobtainDSPReadCommandString(XDeviceID* device, const juce::String& target, juce::String& text)
{
    juce::ignoreUnused(device);
    XDravikNumericMessage message;
    const bool built = message.XinitializeMessage(DravikCommand_Get)
                       && message.XaddNumericSegment(DravikCommand_Get, target, juce::String()) != 0;
    text = built ? frameText(message) : juce::String();
    return built;
}
