#include "generic/XUDPGenericServer.h"

#include "foundation/XLogger.h"
#include "generic/XGenericProtocolDescription.h"

#include <cstring>

XUDPGenericServer::XUDPGenericServer(const juce::String& deviceAddress, int port,
                                     const XGenericProtocolDescription* description, bool& ok)
    : XUDPServer(port, ok), m_deviceAddress(deviceAddress), m_description(description)
{
}

XUDPGenericServer::~XUDPGenericServer()
{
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

void XUDPGenericServer::xtakeDatagram(const unsigned char* data, int length)
{
    // A datagram longer than the free part of the buffer loses its rest, as a longer one
    // than the buffer would.
    const int taken = juce::jmin(length, C_genericReceiveBufferSize - m_heldCount);
    std::memcpy(m_held + m_heldCount, data, static_cast<size_t>(taken));
    m_heldCount += taken;

    while (m_heldCount > 0 && ! xshouldStop())
    {
        const auto cut = XfindNextGenericFrame(m_description, m_held, m_heldCount);
        if (cut.kind == XGenericFrameCut::XMessage)
        {
            // The message is handed out from a copy: a listener may take its time, and the
            // held bytes move on below.
            unsigned char message[C_genericReceiveBufferSize];
            std::memcpy(message, m_held + cut.start, static_cast<size_t>(cut.length));
            const int consumed = juce::jlimit(0, m_heldCount, cut.consumed);
            std::memmove(m_held, m_held + consumed, static_cast<size_t>(m_heldCount - consumed));
            m_heldCount -= consumed;
            xdeliver(message, cut.length);
            continue;
        }
        const int consumed = juce::jlimit(0, m_heldCount, cut.consumed);
        std::memmove(m_held, m_held + consumed, static_cast<size_t>(m_heldCount - consumed));
        m_heldCount -= consumed;
        // A full buffer that holds no message can never become one.
        if (m_heldCount >= C_genericReceiveBufferSize)
            m_heldCount = 0;
        return;
    }
}

void XUDPGenericServer::run()
{
    if (m_socket == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUDPGenericServer->run: Not able to run UDP Server Thread on port "
                                      + juce::String(m_port));
        return;
    }

    xclearStopFlag();
    unsigned char datagram[C_genericReceiveBufferSize];
    while (! xshouldStop())
    {
        try
        {
            const int ready = m_socket->waitUntilReady(true, C_waitMs);
            if (ready != 1)
            {
                if (ready < 0 && ! xshouldStop())
                    wait(C_waitMs); // a failing socket must not spin
                continue;
            }
            juce::String sender;
            int senderPort = 0;
            const int length = m_socket->read(datagram, static_cast<int>(sizeof(datagram)), false, sender, senderPort);
            if (length <= 0)
                continue;
            if (sender != m_deviceAddress)
            {
                XLogger::Xlog(XLOG_DEBUG, "XUDPGenericServer->run: Datagram from " + sender + ":"
                                              + juce::String(senderPort) + " dropped: not the device "
                                              + m_deviceAddress);
                continue;
            }
            xtakeDatagram(datagram, length);
        }
        catch (...)
        {
            XLogger::Xlog(XLOG_ERROR, "XUDPGenericServer->run: Exception detected! Skipping message...");
        }
    }
}
