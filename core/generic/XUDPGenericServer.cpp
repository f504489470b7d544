#include "generic/XUDPGenericServer.h"

#include "foundation/XLogger.h"
#include "generic/XGenericProtocolDescription.h"

#include <cstring>

// Messages are delivered on the loop's own thread: neither the processors nor the tick are needed.
XUDPGenericServer::XUDPGenericServer(const juce::String& deviceAddress, int port,
                                     const XGenericProtocolDescription* description, bool& ok)
    : XUDPServer(port, ok, { "XUDPGenericServer", NetworkProtocol_Unused, C_waitMs, C_genericReceiveBufferSize, false }),
      m_deviceAddress(deviceAddress),
      m_framing(description)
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
        const auto cut = m_framing.XfindNext(m_held, m_heldCount);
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

void XUDPGenericServer::xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort)
{
    if (sender != m_deviceAddress)
    {
        XLogger::Xlog(XLOG_DEBUG, "XUDPGenericServer->run: Datagram from " + sender + ":" + juce::String(senderPort)
                                      + " dropped: not the device " + m_deviceAddress);
        return;
    }
    xtakeDatagram(data, length);
}
