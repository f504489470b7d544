// The client half of the Dravik service: how one request reaches a device on its pooled
// control connection and how the answer is judged, the request senders that the device
// requests build on, and the per-device update connection with its subscriptions.
//
// Every wait for a reply is bounded by the pool (55000 ms of silence, one repeat after a busy
// answer); nothing here waits on its own.
#include "service/XDravikService.h"

#include "foundation/XLogger.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

struct FrameBytes
{
    const char* data = nullptr;
    uint32_t length = 0;

    explicit FrameBytes(const XDravikMessage* message)
    {
        if (message != nullptr)
            data = message->XgetOutgoingMessageBuffer(length);
    }
    bool isEmpty() const { return data == nullptr || length == 0; }
};
} // namespace

// ---- Sending primitives ------------------------------------------------------------------------

bool XDravikService::xtcpSendControlCommandAndGetReply(XDeviceID* device, XDravikMessage* message,
                                                       juce::MemoryBlock& reply, unsigned int& replyLength)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(device);
    if (dravik == nullptr)
    {
        logError("XDravikService::xtcpSendControlCommandAndGetReply: Null device to send to! Operation aborted!");
        return false;
    }

    const FrameBytes frame(message);
    {
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_clients.control != nullptr && !frame.isEmpty())
        {
            uint32_t received = 0;
            const int result = m_clients.control->XsendMessageAndGetReply(
                dravik->XgetDeviceID(), dravik->XgetDeviceIPString(), static_cast<int>(dravik->XgetControlPort()), false,
                frame.data, frame.length, reply, received);
            if (result >= 1 && reply.getSize() >= static_cast<size_t>(result)
                && XDravikMessage::XobtainValidateCommandID(reply.getData(), static_cast<uint32_t>(result))
                       == DravikCommand_Ok)
            {
                replyLength = static_cast<unsigned int>(result);
                return true;
            }
        }
    }
    logError("XDravikService->xtcpSendControlCommandAndGetReply: Error writing TCP message to remote. Checking whether "
             "need to retry...");
    return false;
}

bool XDravikService::xtcpSendControlCommandNoReply(XDeviceID* device, XDravikMessage* message)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(device);
    if (dravik == nullptr)
    {
        logError("XDravikService::xtcpSendControlCommandNoReply: Null device to send to! Operation aborted!");
        return false;
    }

    const FrameBytes frame(message);
    {
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_clients.control != nullptr && !frame.isEmpty()
            && m_clients.control->XsendMessage(dravik->XgetDeviceID(), dravik->XgetDeviceIPString(),
                                               static_cast<int>(dravik->XgetControlPort()), false, frame.data,
                                               frame.length))
            return true;
    }
    logError("XDravikService->xtcpSendControlCommandNoReply: Error writing TCP message to remote. Checking whether "
             "need to retry...");
    return false;
}

bool XDravikService::xtcpSendUpdateAysncCommand(XDeviceID* device, XDravikMessage* message)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(device);
    if (dravik == nullptr)
    {
        logError("XDravikService::xtcpSendAysncCommand: Null device to send to! Operation aborted!");
        return false;
    }
    const uint64_t deviceID = dravik->XgetDeviceID();
    const juce::String host = dravik->XgetDeviceIPString();
    const int port = static_cast<int>(dravik->XgetUpdatePort());

    const FrameBytes frame(message);
    {
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_clients.update != nullptr && deviceID != 0)
        {
            xcheckAndCreateUpdateTCPConnection(deviceID, host, port);
            return !frame.isEmpty() && m_clients.update->XsendMessage(deviceID, host, port, false, frame.data, frame.length);
        }
    }
    logError("XDravikService::xtcpSendAysncCommand: Error writing TCP async message to remote, null connection or ID");
    return false;
}

// ---- Request senders ---------------------------------------------------------------------------

bool XDravikService::xsendCommand(const char* logText, XDeviceID* device, XDravikMessage& message, bool built,
                                  bool waitForOk)
{
    bool ok = false;
    if (built)
    {
        if (waitForOk)
        {
            juce::MemoryBlock reply(C_replyBlockSize);
            unsigned int replyLength = 0;
            ok = xtcpSendControlCommandAndGetReply(device, &message, reply, replyLength);
        }
        else
        {
            ok = xtcpSendControlCommandNoReply(device, &message);
        }
    }
    if (!ok)
        logError(logText);
    return ok;
}

bool XDravikService::XsendSimpleTCPCommand(XDeviceID* device, OrvaneDravikCommandID command)
{
    XDravikNumericMessage message;
    const bool built = message.XinitializeMessage(command);
    return xsendCommand("XDravikService->XsendSimpleTCPCommand: Error sending message", device, message, built, true);
}

bool XDravikService::XsendSimpleTCPStringCommand(XDeviceID* device, OrvaneDravikCommandID command)
{
    XDravikStringMessage message;
    const bool built = message.XinitializeMessage(command);
    return xsendCommand("XDravikService->XsendSimpleTCPStringCommand: Error sending message", device, message, built,
                        true);
}

bool XDravikService::XsendTCPCommand(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                     const juce::String& data)
{
    XDravikNumericMessage message;
    const bool built = message.XinitializeMessage(command) && message.XaddNumericSegment(command, target, data) != 0;
    return xsendCommand("XDravikService->XsendTCPCommand: Error sending message", device, message, built, true);
}

bool XDravikService::XsendTCPCommandNoReply(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                            const juce::String& data)
{
    XDravikNumericMessage message;
    const bool built = message.XinitializeMessage(command) && message.XaddNumericSegment(command, target, data) != 0;
    return xsendCommand("XDravikService->XsendTCPCommandNoReply: Error sending message", device, message, built, false);
}

bool XDravikService::XsendTCPStringCommand(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                           const juce::String& data)
{
    XDravikStringMessage message;
    const bool built = message.XinitializeMessage(command) && message.XaddStringSegment(command, target, data) != 0;
    return xsendCommand("XDravikService->XsendTCPStringCommand: Error sending message", device, message, built, true);
}

bool XDravikService::XsendTCPStringCommandNoReply(XDeviceID* device, OrvaneDravikCommandID command,
                                                  const juce::String& target, const juce::String& data)
{
    XDravikStringMessage message;
    const bool built = message.XinitializeMessage(command) && message.XaddStringSegment(command, target, data) != 0;
    return xsendCommand("XDravikService->XsendTCPStringCommandNoReply: Error sending message", device, message, built,
                        false);
}

bool XDravikService::XsendTCPBinaryCommand(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                           const void* bytes, uint32_t length)
{
    XDravikBinaryMessage message;
    const bool built = message.XinitializeMessage(command) && message.XaddBinarySegment(command, target, bytes, length) != 0;
    return xsendCommand("XDravikService->XsendTCPBinaryCommand: Error sending message", device, message, built, true);
}

bool XDravikService::XsendTCPBinaryCommandNoReply(XDeviceID* device, OrvaneDravikCommandID command,
                                                  const juce::String& target, const void* bytes, uint32_t length)
{
    XDravikBinaryMessage message;
    const bool built = message.XinitializeMessage(command) && message.XaddBinarySegment(command, target, bytes, length) != 0;
    return xsendCommand("XDravikService->XsendTCPBinaryCommandNoReply: Error sending message", device, message, built,
                        false);
}

bool XDravikService::XsendTCPMultiSegmentCommand(XDeviceID* device, OrvaneDravikCommandID command,
                                                 const XDravikTextPointerArray& targets,
                                                 const XDravikTextPointerArray& data)
{
    XDravikNumericMessage message;
    bool built = message.XinitializeMessage(command);
    const int count = juce::jmin(targets.size(), data.size());
    for (int i = 0; built && i < count; ++i)
        built = targets[i] != nullptr && data[i] != nullptr
                && message.XaddNumericSegment(command, *targets[i], *data[i]) != 0;
    return xsendCommand("XDravikService->XsendTCPMultiSegmentCommand: Error sending message", device, message, built,
                        true);
}

bool XDravikService::XsendTCPMultiSegmentStringCommand(XDeviceID* device, OrvaneDravikCommandID command,
                                                       const XDravikTextPointerArray& targets,
                                                       const XDravikTextPointerArray& data)
{
    XDravikStringMessage message;
    bool built = message.XinitializeMessage(command);
    const int count = juce::jmin(targets.size(), data.size());
    for (int i = 0; built && i < count; ++i)
        built = targets[i] != nullptr && data[i] != nullptr
                && message.XaddStringSegment(command, *targets[i], *data[i]) != 0;
    return xsendCommand("XDravikService->XsendTCPMultiSegmentStringCommand: Error sending message", device, message,
                        built, true);
}

// ---- Update connections and subscriptions ------------------------------------------------------

void XDravikService::xcollectStartupSubscriptions(uint64_t deviceID, XDravikTextPointerArray& targets)
{
    // Gathered afresh for every new connection: whatever the listeners hold for the device now.
    m_dspListeners.call([&](XDravikDSPServiceListener& l) { l.XObtainStartupSubscriptionList(deviceID, targets); });
}

bool XDravikService::xcheckAndCreateUpdateTCPConnection(uint64_t deviceID, const juce::String& host, int port)
{
    const juce::ScopedReadLock lock(m_clientLock);
    XTCPDravikClient* pool = m_clients.update;
    if (pool == nullptr || deviceID == 0)
    {
        logError("XDravikService::xcheckAndCreateUpdateTCPConnection: Error writing TCP async message to remote, null "
                 "connection or ID");
        return false;
    }
    if (pool->XcheckTCPConnectionExists(deviceID, host, port))
        return false;

    XDravikTextPointerArray targets;
    xcollectStartupSubscriptions(deviceID, targets);

    if (targets.isEmpty())
    {
        const FrameBytes keepAlive(&m_startupKeepAlive);
        if (keepAlive.isEmpty() || !pool->XsendMessage(deviceID, host, port, false, keepAlive.data, keepAlive.length))
        {
            logError("XDravikService::xcheckAndCreateUpdateTCPConnection: Error connectin update TCP connection");
            return false;
        }
        return true;
    }

    XDravikNumericMessage subscribe;
    subscribe.XinitializeMessage(DravikCommand_Subscribe);
    for (const auto* target : targets)
        if (target != nullptr)
            subscribe.XaddNumericSegment(DravikCommand_Subscribe, *target, juce::String());
    const FrameBytes frame(&subscribe);
    if (!pool->XsendStartupMessage(deviceID, host, port, false, frame.data, frame.length))
        logError("XDravikService::xcheckAndCreateUpdateTCPConnection: Error sending initial startup subscription message");
    return true;
}

bool XDravikService::xunscribeAllforUpdateTCPConnection(uint64_t deviceID, const juce::String& host, int port)
{
    const juce::ScopedReadLock lock(m_clientLock);
    XTCPDravikClient* pool = m_clients.update;
    if (pool == nullptr || deviceID == 0)
    {
        logError("XDravikService::xunscribeAllforUpdateTCPConnection: Error writing TCP async message to remote, null "
                 "connection or ID");
        return false;
    }
    if (!pool->XcheckTCPConnectionExists(deviceID, host, port))
        return true;

    XDravikTextPointerArray targets;
    xcollectStartupSubscriptions(deviceID, targets);
    if (targets.isEmpty())
        return true;

    XDravikNumericMessage unsubscribe;
    unsubscribe.XinitializeMessage(DravikCommand_Unsubscribe);
    for (const auto* target : targets)
        if (target != nullptr)
            unsubscribe.XaddNumericSegment(DravikCommand_Unsubscribe, *target, juce::String());
    const FrameBytes frame(&unsubscribe);
    if (!pool->XsendMessage(deviceID, host, port, false, frame.data, frame.length))
        logError("XDravikService::xunscribeAllforUpdateTCPConnection: Error sending unsubscribe all message");
    return true;
}

bool XDravikService::XsendDSPSubscriptionMessage(XDeviceID* device, const XDravikTextPointerArray& targets)
{
    if (device == nullptr)
    {
        logError("XDravikService::XsendDSPSubscriptionMessage: Null device to send to! Operation aborted!");
        return false;
    }
    if (targets.isEmpty())
    {
        logError("XDravikService::XsendDSPSubscriptionMessage: empty subscription list! Operation aborted!");
        return false;
    }
    XDravikNumericMessage subscribe;
    subscribe.XinitializeMessage(DravikCommand_Subscribe);
    for (const auto* target : targets)
        if (target != nullptr)
            subscribe.XaddNumericSegment(DravikCommand_Subscribe, *target, juce::String());
    return xtcpSendUpdateAysncCommand(device, &subscribe);
}

bool XDravikService::XsendDSPUnsubscriptionMessage(XDeviceID* device, const XDravikTextPointerArray& targets)
{
    if (device == nullptr)
    {
        logError("XDravikService::XsendDSPUnsubscriptionMessage: Null device to send to! Operation aborted!");
        return false;
    }
    if (targets.isEmpty())
    {
        logError("XDravikService::XsendDSPUnsubscriptionMessage: empty subscription list! Operation aborted!");
        return false;
    }
    XDravikNumericMessage unsubscribe;
    unsubscribe.XinitializeMessage(DravikCommand_Unsubscribe);
    for (const auto* target : targets)
        if (target != nullptr)
            unsubscribe.XaddNumericSegment(DravikCommand_Unsubscribe, *target, juce::String());
    return xtcpSendUpdateAysncCommand(device, &unsubscribe);
}

bool XDravikService::XreconnectRemoteDeviceUpdateConnection(XDeviceID* device)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(device);
    if (dravik == nullptr)
        return false;
    const uint64_t deviceID = dravik->XgetDeviceID();
    const juce::String host = dravik->XgetDeviceIPString();
    const int port = static_cast<int>(dravik->XgetUpdatePort());
    {
        // A connection released a moment ago stays listed until the next network tick, and
        // is dropped then: the reconnection asked for now must not take it for a live one.
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_clients.update != nullptr)
            m_clients.update->XdropReleasedConnection(deviceID, host, port);
    }
    return xcheckAndCreateUpdateTCPConnection(deviceID, host, port);
}

bool XDravikService::XdisconnectRemoteDevice(XDeviceID* device, bool control, bool update)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(device);
    if (dravik == nullptr)
        return false;
    const uint64_t deviceID = dravik->XgetDeviceID();
    const juce::String host = dravik->XgetDeviceIPString();

    const juce::ScopedReadLock lock(m_clientLock);
    if (control && m_clients.control != nullptr)
        m_clients.control->XreleaseConnection(deviceID, host, static_cast<int>(dravik->XgetControlPort()));
    if (update && m_clients.update != nullptr)
    {
        const int port = static_cast<int>(dravik->XgetUpdatePort());
        xunscribeAllforUpdateTCPConnection(deviceID, host, port);
        m_clients.update->XreleaseConnection(deviceID, host, port);
    }
    return true;
}

void XDravikService::xreportProgress(uint64_t deviceID, bool started, bool finished, const juce::String& text,
                                     double fraction)
{
    m_deviceListeners.call(
        [&](XDravikDeviceServiceListener& l) { l.XDeviceLocalProgressUpdate(deviceID, started, finished, text, fraction); });
}
