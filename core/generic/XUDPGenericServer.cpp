#include "generic/XUDPGenericServer.h"

#include "foundation/XLogger.h"
#include "generic/XGenericProtocolDescription.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The servers of each port, in the order they were bound. Their datagrams are handed over
    under the lock, and a server leaves before it goes, so no server is reached once gone. */
struct XPortGroups
{
    juce::CriticalSection lock;
    std::map<int, std::vector<XUDPGenericServer*>> servers;
};

XPortGroups& portGroups()
{
    // Never destroyed: servers of static owners leave it while the program exits.
    static auto* groups = new XPortGroups();
    return *groups;
}
} // namespace

// Messages are delivered on the loop's own thread: neither the processors nor the tick are needed.
XUDPGenericServer::XUDPGenericServer(const juce::String& deviceAddress, int port,
                                     const XGenericProtocolDescription* description, bool& ok)
    : XUDPServer(port, ok, { "XUDPGenericServer", NetworkProtocol_Unused, C_waitMs, C_genericReceiveBufferSize, false }),
      m_deviceAddress(deviceAddress),
      m_framing(description)
{
    if (ok && m_socket != nullptr)
        xjoinPortGroup();
}

XUDPGenericServer::~XUDPGenericServer()
{
    xleavePortGroup();
    XstopServer();
    stopThread(2 * C_waitMs + 1000);
}

void XUDPGenericServer::XaddGenericMessageListener(XGenericProtocolListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    if (listener != nullptr)
        m_listeners.addIfNotAlreadyThere(listener);
}

void XUDPGenericServer::XremoveGenericMessageListener(XGenericProtocolListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.removeAllInstancesOf(listener);
}

void XUDPGenericServer::xdeliver(const unsigned char* data, int length)
{
    juce::Array<XGenericProtocolListener*> copy;
    {
        const juce::ScopedLock lock(m_listenerLock);
        copy = m_listeners;
    }
    for (auto* listener : copy)
        listener->XgenericMessageHandler(ControlTransport_UDP, m_deviceAddress, m_port, data,
                                         static_cast<uint32_t>(length));
}

void XUDPGenericServer::run()
{
    if (m_socket == nullptr)
    {
        logError("XUDPGenericServer->run: Not able to run UDP Server Thread on port " + juce::String(m_port));
        return;
    }

    xclearStopFlag();
    // The message is handed out from a buffer of the loop: a listener may take its time, and
    // the held bytes move on with the next call.
    unsigned char message[C_genericReceiveBufferSize];
    while (! xshouldStop())
    {
        try
        {
            const int length = xreadNextMessage(message, sizeof(message), C_waitMs);
            if (length > 0)
                xdeliver(message, length);
        }
        catch (...)
        {
            logError("XUDPGenericServer->run: Exception detected! Skipping message...");
        }
    }
}

int XUDPGenericServer::xreadNextMessage(unsigned char* destination, unsigned int capacity, int waitMs)
{
    switch (m_framing.XgetFrameType())
    {
        case X_START_STOP_BYTE: return xreadNextStartStopFramingMessage(destination, capacity, waitMs);
        case X_STOP_BYTE_ONLY: return xreadNextStopFramingMessage(destination, capacity, waitMs);
        case X_FIXED_LENGTH: return xreadNextFixedLengthFramingMessage(destination, capacity, waitMs);
        case X_USE_IP_FRAME: return xreadNextIPFramingMessage(destination, capacity, waitMs);
        case X_LENGTH_IN_MESSAGE: return xreadNextLengthInMessageFramingMessage(destination, capacity, waitMs);
        case X_LENGTH_IN_MESSAGE_WITH_START_STOP:
            return xreadNextLengthInMessageStartStopFramingMessage(destination, capacity, waitMs);
        default:
            // No framing: the device's datagrams are read and dropped, so that the loop waits
            // for them as for any other kind.
            return xreadFramed(destination, capacity, waitMs, "XUDPGenericServer::xreadNextMessage: ");
    }
}

int XUDPGenericServer::xreadNextStartStopFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs)
{
    return xreadFramed(destination, capacity, waitMs, "XUDPGenericServer::xreadNextStartStopFramingMessage: ");
}

int XUDPGenericServer::xreadNextStopFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs)
{
    return xreadFramed(destination, capacity, waitMs, "XUDPGenericServer::xreadNextStopFramingMessage: ");
}

int XUDPGenericServer::xreadNextFixedLengthFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs)
{
    return xreadFramed(destination, capacity, waitMs, "XUDPGenericServer::xreadNextFixedLengthFramingMessage: ");
}

int XUDPGenericServer::xreadNextIPFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs)
{
    return xreadFramed(destination, capacity, waitMs, "XUDPGenericServer::xreadNextIPFramingMessage: ");
}

int XUDPGenericServer::xreadNextLengthInMessageFramingMessage(unsigned char* destination, unsigned int capacity,
                                                              int waitMs)
{
    return xreadFramed(destination, capacity, waitMs, "XUDPGenericServer::xreadNextLengthInMessageFramingMessage: ");
}

int XUDPGenericServer::xreadNextLengthInMessageStartStopFramingMessage(unsigned char* destination,
                                                                       unsigned int capacity, int waitMs)
{
    return xreadFramed(destination, capacity, waitMs,
                       "XUDPGenericServer::xreadNextLengthInMessageStartStopFramingMessage: ");
}

int XUDPGenericServer::xreadFramed(unsigned char* destination, unsigned int capacity, int waitMs, const char* reader)
{
    try
    {
        // A message among the bytes held after the last one comes first, without a wait.
        bool found = false;
        if (m_heldCount > 0)
        {
            const int held = xtakeHeldMessage(destination, capacity, reader, found);
            if (found)
                return held;
        }
        // Otherwise the next datagram joins what is held. A call that ends without a whole
        // message (none came within the wait, or the buffer is full without one) drops
        // everything held: one wait per call, so a frame counts only when it is complete
        // after this call's read.
        if (xreceiveDatagram(waitMs))
        {
            const int result = xtakeHeldMessage(destination, capacity, reader, found);
            if (found)
                return result;
        }
        m_heldCount = 0;
        return -1;
    }
    catch (...)
    {
        m_heldCount = 0;
        logError(juce::String(reader) + "Exception detected! Skipping message...");
        return -1;
    }
}

int XUDPGenericServer::xtakeHeldMessage(unsigned char* destination, unsigned int capacity, const char* reader,
                                        bool& found)
{
    const auto cut = m_framing.XfindNext(m_held, m_heldCount);
    found = cut.kind == XGenericFrameCut::XMessage;

    int result = -1;
    if (found)
    {
        if (destination == nullptr || static_cast<unsigned int>(cut.length) > capacity)
            logError(juce::String(reader) + "Error Processing message. Buffer too small to hold message. Skipped!");
        else
        {
            std::memcpy(destination, m_held + cut.start, static_cast<size_t>(cut.length));
            result = cut.length;
        }
    }
    // After a message, the bytes that follow it stay for the next one; without one, only the
    // bytes that can never begin a message go (all of them for a framing without messages).
    const int consumed = juce::jlimit(0, m_heldCount, cut.consumed);
    std::memmove(m_held, m_held + consumed, static_cast<size_t>(m_heldCount - consumed));
    m_heldCount -= consumed;
    return result;
}

void XUDPGenericServer::xjoinPortGroup()
{
    m_groupPort = XgetLocalServerPort();
    auto& groups = portGroups();
    const juce::ScopedLock lock(groups.lock);
    groups.servers[m_groupPort].push_back(this);
}

void XUDPGenericServer::xleavePortGroup()
{
    if (m_groupPort == 0)
        return;
    auto& groups = portGroups();
    const juce::ScopedLock lock(groups.lock);
    const auto group = groups.servers.find(m_groupPort);
    if (group == groups.servers.end())
        return;
    auto& servers = group->second;
    servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
    if (servers.empty())
        groups.servers.erase(group);
}

bool XUDPGenericServer::xhandToDeviceServer(const unsigned char* data, int length, const juce::String& sender,
                                            int senderPort)
{
    if (m_groupPort == 0 || sender == m_deviceAddress)
        return false;
    auto& groups = portGroups();
    const juce::ScopedLock lock(groups.lock);
    const auto group = groups.servers.find(m_groupPort);
    if (group == groups.servers.end())
        return false;
    for (auto* server : group->second)
        if (server != this && server->m_deviceAddress == sender)
        {
            server->xacceptHandedDatagram(data, length, sender, senderPort);
            return true;
        }
    return false;
}

void XUDPGenericServer::xacceptHandedDatagram(const unsigned char* data, int length, const juce::String& sender,
                                              int senderPort)
{
    const juce::ScopedLock lock(m_handedLock);
    if (static_cast<int>(m_handed.size()) >= C_maxHandedDatagrams)
    {
        logError("XUDPGenericServer->run: Datagram from " + sender + ":" + juce::String(senderPort) + " for the device "
                 + m_deviceAddress + " dropped: " + juce::String(C_maxHandedDatagrams) + " are waiting already");
        return;
    }
    m_handed.push_back({ std::vector<unsigned char>(data, data + length), sender, senderPort });
}

bool XUDPGenericServer::xtakeHandedDatagram()
{
    XHandedDatagram datagram;
    {
        const juce::ScopedLock lock(m_handedLock);
        if (m_handed.empty())
            return false;
        datagram = std::move(m_handed.front());
        m_handed.pop_front();
    }
    xappendHeld(datagram.bytes.data(), static_cast<int>(datagram.bytes.size()), datagram.sender, datagram.senderPort);
    return true;
}

void XUDPGenericServer::xappendHeld(const unsigned char* data, int length, const juce::String& sender, int senderPort)
{
    if (m_heldCount > 0 && (sender != m_heldSender || senderPort != m_heldSenderPort))
    {
        XLogger::Xlog(XLOG_DEBUG, "XUDPGenericServer->run: " + juce::String(m_heldCount) + " bytes held from "
                                      + m_heldSender + ":" + juce::String(m_heldSenderPort) + " dropped: a datagram from "
                                      + sender + ":" + juce::String(senderPort) + " followed");
        m_heldCount = 0;
    }
    // What does not fit behind the held bytes is lost.
    const int taken = juce::jlimit(0, C_genericReceiveBufferSize - m_heldCount, length);
    if (taken > 0)
        std::memcpy(m_held + m_heldCount, data, static_cast<size_t>(taken));
    m_heldCount += taken;
    m_heldSender = sender;
    m_heldSenderPort = senderPort;
}

bool XUDPGenericServer::xreceiveDatagram(int waitMs)
{
    if (m_socket == nullptr || xshouldStop())
        return false;
    if (m_heldCount >= C_genericReceiveBufferSize)
        return false;
    if (xtakeHandedDatagram())
        return true;

    // One wait per call; a datagram that goes to another server of the port does not end it.
    const auto started = juce::Time::getMillisecondCounter();
    unsigned char datagram[C_genericReceiveBufferSize];
    for (;;)
    {
        const int remaining = juce::jmax(0, waitMs - static_cast<int>(juce::Time::getMillisecondCounter() - started));
        const int ready = m_socket->waitUntilReady(true, remaining);
        if (ready < 0 && ! xshouldStop())
            wait(remaining); // a failing socket must not spin
        if (xshouldStop())
            return false;
        if (ready > 0)
        {
            juce::String sender;
            int senderPort = 0;
            const int read = m_socket->read(datagram, sizeof(datagram), false, sender, senderPort);
            if (read <= 0)
                return xtakeHandedDatagram();
            if (! xhandToDeviceServer(datagram, read, sender, senderPort))
            {
                xappendHeld(datagram, read, sender, senderPort);
                return true;
            }
        }
        if (xtakeHandedDatagram())
            return true;
        if (ready <= 0 || remaining == 0)
            return false;
    }
}
