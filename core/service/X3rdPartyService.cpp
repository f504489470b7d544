#include "service/X3rdPartyService.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "parameter/XDSP3rdPartyParameterID.h"

namespace
{
void logError(const char* text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** How a key's reply is read: the block sized to the expected reply and the terminator. */
struct ReplyShape
{
    juce::MemoryBlock reply;
    bool useEndByte = false;
    uint8_t endByte = 0;
};

ReplyShape replyShapeOf(const XDSP3rdPartyParameterID& parameterID)
{
    ReplyShape shape;
    int expectedLength = 0;
    parameterID.XprepareReadReplyBuffer(shape.reply, expectedLength, shape.useEndByte, shape.endByte);
    shape.reply.setSize(static_cast<size_t>(juce::jmax(0, expectedLength)));
    return shape;
}

int portOf(const XDSP3rdPartyParameterID& parameterID)
{
    return static_cast<int>(parameterID.m_port);
}
} // namespace

X3rdPartyService X3rdPartyService::C_Singleton;

X3rdPartyService::X3rdPartyService() : juce::Thread("3rd Party Network Service")
{
}

X3rdPartyService::~X3rdPartyService()
{
    m_stop = true;
    notify();
    stopThread(2 * C_loopStepMs + 1000);
    XstopClient();
}

// ---- Lifecycle -------------------------------------------------------------------------------

bool X3rdPartyService::XstartService()
{
    m_stop = false;
    return true;
}

bool X3rdPartyService::XstopService()
{
    m_stop = true;
    notify();
    return true;
}

bool X3rdPartyService::XstartClient()
{
    XstopClient();

    auto tcp = std::make_shared<XTCPClient>();
    tcp->XoverrideConnectionIdleTimeoutValue(C_connectionIdleTimeoutMs);
    tcp->XoverrideReplyTimeoutValue(m_replyTimeoutMs);
    tcp->XstartClient();
    auto udp = std::make_shared<XUDPClient>();
    udp->XstartClient();

    const juce::ScopedLock lock(m_clientLock);
    m_tcpClient = std::move(tcp);
    m_udpClient = std::move(udp);
    return true;
}

bool X3rdPartyService::XstopClient()
{
    std::shared_ptr<XTCPClient> tcp;
    std::shared_ptr<XUDPClient> udp;
    {
        const juce::ScopedLock lock(m_clientLock);
        tcp.swap(m_tcpClient);
        udp.swap(m_udpClient);
    }
    // Outside the lock: a stop waits for the transfers under way on the client.
    if (tcp != nullptr)
        tcp->XstopClient();
    if (udp != nullptr)
        udp->XstopClient();
    return true;
}

bool X3rdPartyService::XsuspendService()
{
    return XstopClient();
}

bool X3rdPartyService::XresumeServie()
{
    m_stop = false;
    return XstartClient();
}

bool X3rdPartyService::XclearOpenedConnections()
{
    if (auto tcp = xtcpClient())
        tcp->XreleaseAllConnections();
    return true;
}

void X3rdPartyService::XoverrideReplyTimeoutValue(int timeoutMs)
{
    m_replyTimeoutMs = timeoutMs;
    if (auto tcp = xtcpClient())
        tcp->XoverrideReplyTimeoutValue(timeoutMs);
}

std::shared_ptr<XTCPClient> X3rdPartyService::xtcpClient() const
{
    const juce::ScopedLock lock(m_clientLock);
    return m_tcpClient;
}

std::shared_ptr<XUDPClient> X3rdPartyService::xudpClient() const
{
    const juce::ScopedLock lock(m_clientLock);
    return m_udpClient;
}

void X3rdPartyService::run()
{
    // The loop does no work of its own; it runs until the thread is asked to exit or stopped.
    m_stop = false;
    try
    {
        while (!threadShouldExit() && !m_stop)
            wait(C_loopStepMs);
    }
    catch (...)
    {
        logError("X3rdPartyService->run: Exception detected! Skipping...");
    }
}

// ---- Send steps ------------------------------------------------------------------------------

bool X3rdPartyService::xtcpSendCommandAndGetReply(const juce::String& ip, int port, bool keepConnection,
                                                  const juce::MemoryBlock& request, juce::MemoryBlock& reply,
                                                  bool useEndByte, uint8_t endByte)
{
    int received = -1;
    if (auto tcp = xtcpClient())
        received = tcp->XsendMessageAndGetReply(ip, port, !keepConnection, request.getData(),
                                                static_cast<unsigned int>(request.getSize()), reply.getData(),
                                                static_cast<unsigned int>(reply.getSize()), true, useEndByte, endByte);
    if (received < 0)
    {
        logError("X3rdPartyService::xtcpSendCommandAndGetReply: Error writing TCP message to remote.");
        reply.reset();
        return false;
    }
    reply.setSize(static_cast<size_t>(received));
    return true;
}

bool X3rdPartyService::xudpSendCommand(const juce::String& ip, int port, const juce::MemoryBlock& bytes)
{
    auto udp = xudpClient();
    if (udp == nullptr || !udp->XsendMessage(ip, port, bytes.getData(), static_cast<unsigned int>(bytes.getSize())))
    {
        logError("X3rdPartyService::xudpSendCommand: Error writing UDP message to remote.");
        return false;
    }
    return true;
}

// ---- Transfers -------------------------------------------------------------------------------

bool X3rdPartyService::XsendDSPReadCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command,
                                           int& value)
{
    if (parameterID == nullptr)
    {
        logError("X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Null param ID Send Aborted!");
        return false;
    }
    if (parameterID->m_transport != Orvane3rdPartyTransport_TCP)
    {
        logError("X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP "
                 "Read. Send Aborted!");
        return false;
    }

    ReplyShape shape = replyShapeOf(*parameterID);
    if (!xtcpSendCommandAndGetReply(parameterID->m_deviceIP, portOf(*parameterID), parameterID->m_keepConnection,
                                    command, shape.reply, shape.useEndByte, shape.endByte)
        || !parameterID->XinterpretReadResultString(shape.reply, value))
    {
        logError("X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!");
        return false;
    }

    m_listeners.call([&](X3rdPartyDSPServiceListener& listener) {
        listener.XDSP3rdPartyDataUpdated(parameterID, shape.reply);
    });
    return true;
}

bool X3rdPartyService::XsendDSPWriteCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command,
                                            int /*value*/)
{
    if (parameterID == nullptr)
    {
        logError("X3rdPartyService->XsendDSPWriteCommand: Error sending DSP write command. Send Aborted!");
        return false;
    }

    switch (parameterID->m_transport)
    {
        case Orvane3rdPartyTransport_TCP:
        {
            juce::MemoryBlock noReply;
            if (!xtcpSendCommandAndGetReply(parameterID->m_deviceIP, portOf(*parameterID),
                                            parameterID->m_keepConnection, command, noReply, false, 0))
            {
                logError("X3rdPartyService->XsendDSPWriteCommand: Error sending TCP DSP write command. Send Aborted!");
                return false;
            }
            return true;
        }
        case Orvane3rdPartyTransport_UDP:
            if (!xudpSendCommand(parameterID->m_deviceIP, portOf(*parameterID), command))
            {
                logError("X3rdPartyService->XsendDSPWriteCommand: Error sending UDP DSP write command. Send Aborted!");
                return false;
            }
            return true;
        default:
            logError("X3rdPartyService->XsendDSPWriteCommand: Invalid transport type. Send Aborted!");
            return false;
    }
}

bool X3rdPartyService::XsendDSPTestReadCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command,
                                               int& value)
{
    if (parameterID == nullptr)
    {
        logError("X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP Test read command. Null param ID Send "
                 "Aborted!");
        return false;
    }
    if (parameterID->m_transport != Orvane3rdPartyTransport_TCP)
    {
        logError("X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP Test read command. Does not support "
                 "NON-TCP Read. Send Aborted!");
        return false;
    }
    if (xtcpClient() == nullptr)
    {
        logError("X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP read command. Null value. Send Aborted!");
        return false;
    }

    parameterID->XgetWriteTestBuffer() = command;
    ReplyShape shape = replyShapeOf(*parameterID);
    // A test leaves no connection behind: it closes at the next tick.
    if (!xtcpSendCommandAndGetReply(parameterID->m_deviceIP, portOf(*parameterID), false, command, shape.reply,
                                    shape.useEndByte, shape.endByte))
    {
        logError("X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!");
        return false;
    }

    (void) parameterID->XinterpretReadResultString(shape.reply, value);
    parameterID->XgetReadTestBuffer() = shape.reply;
    return true;
}

bool X3rdPartyService::XsendDSPTestWriteCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command,
                                                int /*value*/)
{
    if (parameterID == nullptr)
    {
        logError("X3rdPartyService->XsendDSPTestWriteCommand: Error sending DSP Test write command. Send Aborted!");
        return false;
    }

    switch (parameterID->m_transport)
    {
        case Orvane3rdPartyTransport_TCP:
        {
            if (xtcpClient() == nullptr)
            {
                logError("X3rdPartyService->XsendDSPTestWriteCommand: Error sending TCP DSP Test write command. null "
                         "value. Send Aborted!");
                return false;
            }
            bool useEndByte = false;
            uint8_t endByte = 0;
            parameterID->XprepareEndByteChecking(useEndByte, endByte);
            juce::MemoryBlock& reply = parameterID->XgetReadTestBuffer();
            // Without a terminator nothing tells where an answer would end: none is awaited.
            // With one, the buffer holds at least C_testReplyCapacity bytes; a larger one that an
            // earlier test left keeps its size.
            if (!useEndByte)
                reply.reset();
            else if (reply.getSize() < C_testReplyCapacity)
                reply.setSize(C_testReplyCapacity);
            parameterID->XgetWriteTestBuffer() = command;
            if (!xtcpSendCommandAndGetReply(parameterID->m_deviceIP, portOf(*parameterID), false, command, reply,
                                            useEndByte, endByte))
            {
                logError("X3rdPartyService->XsendDSPTestWriteCommand: Error sending TCP DSP Test write command. Send "
                         "Aborted!");
                return false;
            }
            return true;
        }
        case Orvane3rdPartyTransport_UDP:
            if (xudpClient() == nullptr)
            {
                logError("X3rdPartyService->XsendDSPTestWriteCommand: Error sending UDP DSP Test write command. null "
                         "value. Send Aborted!");
                return false;
            }
            parameterID->XgetWriteTestBuffer() = command;
            if (!xudpSendCommand(parameterID->m_deviceIP, portOf(*parameterID), command))
            {
                logError("X3rdPartyService->XsendDSPTestWriteCommand: Error sending UDP DSP Test write command. Send "
                         "Aborted!");
                return false;
            }
            return true;
        default:
            // As the plain write: a transport the service does not know gets nothing sent.
            logError("X3rdPartyService->XsendDSPTestWriteCommand: Invalid transport type. Send Aborted!");
            return false;
    }
}

bool X3rdPartyService::XtestTCPConnection(XDSP3rdPartyParameterID* parameterID)
{
    if (parameterID == nullptr || parameterID->m_deviceIP.isEmpty() || parameterID->m_port < 1
        || parameterID->m_port > 65535)
        return false;
    unsigned char address[4] {};
    if (!XUtility::XconvertStringToIPAddress(parameterID->m_deviceIP, address))
        return false;
    auto tcp = xtcpClient();
    return tcp != nullptr && tcp->XtestTCPConnection(parameterID->m_deviceIP, portOf(*parameterID));
}
