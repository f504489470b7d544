// Request transport of the Pellanor service: the TCP senders with their reply check and the
// single repeat for a busy device, and the segmented transfers of images between begin and
// end frames.
#include "service/XPellanorService.h"

#include "foundation/XLogger.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

void logWarning(const juce::String& text)
{
    XLogger::Xlog(XLOG_WARNING, text);
}

juce::String prefixOf(const char* name)
{
    return juce::String("XPellanorService->") + name + ": ";
}

/** The command as "0x%4x": four hexadecimal places padded with blanks. */
juce::String commandText(XPellanorCPUCommand command)
{
    char text[16] = {};
    std::snprintf(text, sizeof(text), "0x%4x", static_cast<unsigned int>(command));
    return text;
}
} // namespace

unsigned int XPellanorService::XgetAnnouncedFrameSize(const unsigned char* bytes, unsigned int received)
{
    if (bytes == nullptr || received == 0)
        return 0;
    // Something that is no frame is judged as it came; waiting longer would not mend it.
    if (bytes[0] != XPellanorMessage::C_startByte)
        return received;
    if (received < 3)
        return 0;
    const uint16_t length = XPellanorBytes::XgetU16(bytes + 1);
    if (length != XPellanorMessage::C_extendedLengthMark)
        return static_cast<unsigned int>(length) + 2;
    if (received < 25)
        return 0;
    const uint32_t extended = XPellanorBytes::XgetU32(bytes + 21);
    return extended >= 0xFFFFFFFEu ? 0xFFFFFFFFu : extended + 2;
}

// ---- One request, one reply ---------------------------------------------------------------------

bool XPellanorService::xexchange(const char* name, XDeviceID* device, XPellanorMessage* request, bool extended,
                                 XPellanorMessage* reply, bool checkReplyBuffer, const char* writeErrorText)
{
    const juce::String prefix = prefixOf(name);
    if (device == nullptr)
    {
        logError(prefix + "Null device to send to! Operation aborted!");
        return false;
    }
    if (request == nullptr || reply == nullptr || !request->XisBound() || !reply->XisBound())
    {
        logError(prefix + "Invalid message to send! Operation aborted!");
        return false;
    }

    request->XupdateSourceDestMacAddress(device->XgetDeviceMac().data());
    request->XupdatePortType(PellanorPortType_TCP);
    uint32_t bufferSize = 0;
    const uint8_t* bytes = request->XgetExtendedMessageBufferAndSize(bufferSize);
    const uint32_t frameLength = extended ? request->XupdateExtendedMessageLengthAndCRC()
                                          : static_cast<uint32_t>(request->XupdateMessageLengthAndCRC());
    // A frame its buffer cannot hold would go out with bytes that are not the frame's.
    if (frameLength == 0 || static_cast<uint64_t>(frameLength) + 2 > bufferSize)
    {
        logError(prefix + "Outgoing message length too large");
        return false;
    }
    const uint32_t sendSize = frameLength + 2;

    uint32_t replySize = 0;
    uint8_t* replyBytes = reply->XgetExtendedMessageBufferAndSize(replySize);
    const juce::String host = device->XgetDeviceIPString();

    for (int retries = 1;;)
    {
        int received = -1;
        {
            const juce::ScopedReadLock lock(m_clientLock);
            if (m_tcpClient != nullptr)
                received = m_tcpClient->XsendMessageAndGetFramedReply(host, C_tcpPort, true, bytes, sendSize,
                                                                      replyBytes, replySize, &XgetAnnouncedFrameSize);
        }
        if (received < 1)
        {
            logError(prefix + writeErrorText);
            return false;
        }

        const auto count = static_cast<uint32_t>(received);
        const uint32_t length = count >= 18 ? XPellanorBytes::XgetU16(replyBytes + 1) : 0;
        // A reply is judged only on bytes that came: all that its length field announces.
        const bool valid = count >= 18 && (!checkReplyBuffer || replySize >= XPellanorMessage::C_minimumFrameSize)
                           && length + 2 <= replySize && count >= length + 2 && reply->XvalidateMessageCRC();
        if (!valid)
        {
            logError(prefix + "Error in message length:" + juce::String(length) + " Larger than available buffer:"
                     + juce::String(replySize) + " Or wrong CRC code");
            return false;
        }

        const uint8_t result = replyBytes[18];
        if (result == 0)
            return true;
        if (result != XPellanorMessage::C_resultBusy)
        {
            logError(prefix + "Error in reply result code :" + juce::String(static_cast<int>(static_cast<int8_t>(result))));
            return false;
        }

        // Every busy reply is waited out, the last one too: a device that stays busy is given
        // the same pause before the caller learns of the failure and moves on to its next request.
        logWarning(prefix + "Device Busy waiting to retry");
        juce::Thread::sleep(m_busyRetryDelayMs);
        if (--retries < 0)
        {
            logWarning(prefix + "Failed after all retry");
            return false;
        }
    }
}

bool XPellanorService::xtcpSendCommand(XDeviceID* device, XPellanorMessage* request)
{
    XPellanorCPUCommandMessage reply;
    uint16_t offset = 0;
    reply.XinitializeMessage(offset, nullptr, 0);
    return xexchange("xtcpSendCommand", device, request, false, &reply, false, "Error writing TCP message to remote");
}

bool XPellanorService::xtcpSendCommandAndGetReply(XDeviceID* device, XPellanorMessage* request,
                                                  XPellanorMessage* reply)
{
    return xexchange("xtcpSendCommandAndGetReply", device, request, false, reply, true,
                     "Error writing TCP message to remote. Checking whether need to retry...");
}

bool XPellanorService::xtcpSendExtendedMessageCommandAndGetReply(XDeviceID* device, XPellanorMessage* request,
                                                                 XPellanorMessage* reply)
{
    return xexchange("xtcpSendExtendedMessageCommandAndGetReply", device, request, true, reply, true,
                     "Error writing TCP message to remote. Checking whether need to retry...");
}

bool XPellanorService::xtcpSendCommandWithNoReply(XDeviceID* device, XPellanorMessage* request)
{
    if (device == nullptr)
    {
        logError("XPellanorService->xtcpSendCommandWithNoReply: Null device to send to! Operation aborted!");
        return false;
    }
    bool sent = false;
    if (request != nullptr && request->XisBound())
    {
        request->XupdateSourceDestMacAddress(device->XgetDeviceMac().data());
        request->XupdatePortType(PellanorPortType_TCP);
        uint16_t size = 0;
        const uint8_t* bytes = request->XupdateMessageLengthAndCRC() != 0 ? request->XgetMessageBufferAndMessageLength(size)
                                                                          : nullptr;
        const juce::ScopedReadLock lock(m_clientLock);
        sent = bytes != nullptr && size > 0 && m_tcpClient != nullptr
               && m_tcpClient->XsendMessage(device->XgetDeviceIPString(), C_tcpPort, true, bytes, size);
    }
    if (!sent)
        logError("XPellanorService->xtcpSendCommand: Error writing TCP message with NO reply to remote");
    return sent;
}

bool XPellanorService::xtcpSendSimpleCPUCommandMessage(XDeviceID* device, XPellanorCPUCommand command)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPUCommandMessage reply;
    uint16_t offset = 0;
    request.XinitializeMessage(offset, nullptr, 0);
    reply.XinitializeMessage(offset, nullptr, 0);
    request.XloadCommand(command, 0, 0);
    if (XisClientRunning() && xtcpSendCommandAndGetReply(device, &request, &reply))
        return true;
    logError("XPellanorService->xtcpSendSimpleCPUCommandMessage: Error sending simple command request to device! "
             "Command:"
             + commandText(command));
    return false;
}

bool XPellanorService::xtcpSendSimpleCPUActionCommandMessage(XDeviceID* device, XPellanorCPUCommand command,
                                                             unsigned char action)
{
    XPellanorCPUActionMessage request;
    XPellanorCPUCommandMessage reply;
    uint16_t offset = 0;
    request.XinitializeMessage(offset, nullptr, 0);
    reply.XinitializeMessage(offset, nullptr, 0);
    request.XloadCommand(command, 0, 0);
    request.XloadAction(action);
    if (XisClientRunning() && xtcpSendCommandAndGetReply(device, &request, &reply))
        return true;
    logError("XPellanorService->xtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device! "
             "Command:"
             + commandText(command));
    return false;
}

// ---- Segmented transfers ------------------------------------------------------------------------

void XPellanorService::xreportProgress(uint64_t deviceID, unsigned int segment, unsigned int segments,
                                       XLabelTextID label)
{
    const bool first = segment == 0;
    const bool last = segment + 1 == segments;
    // A transfer of one segment is done with its first segment.
    const double fraction = segments > 1 ? static_cast<double>(segment) / static_cast<double>(segments - 1) : 1.0;
    const juce::String& text = XLabelText::XgetLabel(label);
    m_deviceListeners.call([&](XPellanorDeviceServiceListener& listener) {
        listener.XDeviceLocalProgressUpdate(deviceID, first, last, text, fraction);
    });
}

bool XPellanorService::xtcpSendCommandSequenceAndGetReply(XDeviceID* device, XPellanorCommandSequenceType direction,
                                                          XPellanorCPUCommand beginCommand,
                                                          XPellanorCPUCommand endCommand,
                                                          XPellanorDataLoadType loadType, unsigned short segmentSize,
                                                          XPellanorCPUDataLoadMessage* dataFrame,
                                                          unsigned char* image, unsigned int length, bool zip,
                                                          XLabelTextID label)
{
    XPellanorCPULoadBeginMessage beginFrame;
    uint16_t offset = 0;
    beginFrame.XinitializeMessage(offset, nullptr, 0);
    beginFrame.XloadLoadType(loadType);
    return xrunTransfer("xtcpSendCommandSequenceAndGetReply", device, direction, beginFrame, beginCommand, endCommand,
                        segmentSize, dataFrame, image, length, zip, label);
}

bool XPellanorService::xtcpSendFileLoadCommandSequenceAndGetReply(
    XDeviceID* device, XPellanorCommandSequenceType direction, XPellanorCPUCommand beginCommand,
    XPellanorCPUCommand endCommand, const juce::String& fileName, const juce::String& secondText,
    unsigned short segmentSize, XPellanorCPUDataLoadMessage* dataFrame, unsigned char* image, unsigned int length,
    XLabelTextID label)
{
    XPellanorCPUFileLoadBeginMessage beginFrame;
    uint16_t offset = 0;
    beginFrame.XinitializeMessage(offset, nullptr, 0);
    beginFrame.XloadFileInfo(fileName, length, secondText);
    return xrunTransfer("xtcpSendFileLoadCommandSequenceAndGetReply", device, direction, beginFrame, beginCommand,
                        endCommand, segmentSize, dataFrame, image, length, false, label);
}

bool XPellanorService::xrunTransfer(const char* name, XDeviceID* device, XPellanorCommandSequenceType direction,
                                    XPellanorCPUMessage& beginFrame, XPellanorCPUCommand beginCommand,
                                    XPellanorCPUCommand endCommand, unsigned short segmentSize,
                                    XPellanorCPUDataLoadMessage* dataFrame, unsigned char* image, unsigned int length,
                                    bool zip, XLabelTextID label)
{
    const juce::String prefix = prefixOf(name);
    if (!XisClientRunning())
    {
        logError(prefix + "cannot obtain TCP client! Message sending abort");
        return false;
    }
    auto* payload = dataFrame != nullptr ? dynamic_cast<XPellanorCPUDataLoadPayload*>(dataFrame->XgetPayload())
                                         : nullptr;
    // The segment numbers and lengths of both sides follow from the frame's segment size:
    // any other size would put bytes at the wrong places.
    if (payload == nullptr || !dataFrame->XisBound() || segmentSize == 0 || payload->XgetSegmentSize() != segmentSize)
    {
        logError(prefix + "Invalid data message or segment size:" + juce::String(segmentSize));
        return false;
    }

    XPellanorCPUCommand segmentCommand = 0;
    uint16_t preset = 0;
    uint16_t sequence = 0;
    dataFrame->XreadCommand(segmentCommand, preset, sequence);

    beginFrame.XloadCommand(beginCommand, preset, 0);
    XPellanorCPUCommandMessage endFrame;
    uint16_t offset = 0;
    endFrame.XinitializeMessage(offset, nullptr, 0);
    endFrame.XloadCommand(endCommand, preset, 0);

    XPellanorCPUCommandMessage segmentRequest;
    if (direction == PellanorSequence_Read)
    {
        segmentRequest.XinitializeMessage(offset, nullptr, 0);
        segmentRequest.XloadCommand(segmentCommand, preset, 0);
    }
    else if (direction != PellanorSequence_Load)
    {
        logError(prefix + "Invalid Sequence Type:" + juce::String(static_cast<int>(direction)));
        return false;
    }
    dataFrame->XsetupFullMessageSize(length);

    const uint32_t segments = length / segmentSize + (length % segmentSize != 0 ? 1u : 0u);
    if (segments == 0 || image == nullptr)
    {
        logError(prefix + "Number of segment is less than or equal zero");
        return false;
    }
    if (segments > 0xFFFFu)
    {
        logError(prefix + "Number of segment exceeds the segment numbers: " + juce::String(segments));
        return false;
    }

    if (!xtcpSendCommand(device, &beginFrame))
    {
        logError(prefix + "Error sending begin message:" + juce::String(beginCommand));
        return false;
    }

    const uint64_t deviceID = device != nullptr ? device->XgetDeviceID() : 0;
    for (uint32_t i = 0; i < segments; ++i)
    {
        const auto number = static_cast<uint16_t>(i);
        const uint32_t start = i * segmentSize;
        const auto segmentLength = static_cast<uint16_t>(i + 1 == segments ? length - start : segmentSize);

        if (direction == PellanorSequence_Read)
        {
            segmentRequest.XloadPayloadNubmer(number);
            if (zip)
            {
                // The reply is awaited at exactly one segment's frame.
                dataFrame->XsetupCurrentDataSize(segmentLength);
                dataFrame->XregenerateMessageBufferFromMessageLength();
            }
            if (!xtcpSendCommandAndGetReply(device, &segmentRequest, dataFrame))
            {
                logError(prefix + "Failed to send read command at segment:" + juce::String(i));
                return false;
            }
            // The reply's own number is checked before a byte is copied: a reply of another
            // segment would otherwise be copied at this segment's place with its own length.
            uint16_t replyNumber = 0;
            dataFrame->XreadPayloadNubmer(replyNumber);
            uint16_t copied = 0;
            if (replyNumber != number || dataFrame->XreadDataSegment(replyNumber, image + start, copied) != segmentLength
                || copied != segmentLength)
            {
                logError(prefix + "return buffer wrong at segment:" + juce::String(i));
                return false;
            }
        }
        else
        {
            if (!dataFrame->XloadDataSegment(number, image + start, segmentLength)
                || !xtcpSendCommand(device, dataFrame))
            {
                logError(prefix + "Failed to send load command at segment:" + juce::String(i));
                return false;
            }
        }
        xreportProgress(deviceID, i, segments, label);
    }

    if (!xtcpSendCommand(device, &endFrame))
    {
        logError(prefix + "Error sending end message:" + juce::String(endCommand));
        return false;
    }
    return true;
}
