#include "network/XUDPDravikServer.h"

#include "foundation/XLogger.h"

#include <cstring>

namespace
{
constexpr uint8_t C_esc = 0x1B;
constexpr uint8_t C_cr = 0x0D;
} // namespace

XUDPDravikServer::XUDPDravikServer(int port, bool& ok) : XUDPServer(port, ok)
{
}

XUDPDravikServer::~XUDPDravikServer()
{
    // The receive loop uses this object's socket: it must have ended before the base goes.
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

void XUDPDravikServer::run()
{
    if (m_socket == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUDPDravikServer->run: Not able to run UDP Server Thread on port " + juce::String(m_port));
        return;
    }

    xclearStopFlag();
    xregisterWithTimer();

    uint8_t buffer[C_maxDatagramSize];

    while (!xshouldStop())
    {
        const int ready = m_socket->waitUntilReady(true, C_receiveWaitMs);
        if (ready != 1)
        {
            if (ready < 0 && !xshouldStop())
                wait(C_receiveWaitMs); // a failing socket must not spin
            continue;
        }

        // A longer datagram is cut to the buffer; its rest is lost.
        const int held = m_socket->read(buffer, static_cast<int>(sizeof(buffer)), false);
        if (held <= 0)
            continue;

        int position = 0;
        while (position < held)
        {
            const void* escHit = std::memchr(buffer + position, C_esc, static_cast<size_t>(held - position));
            if (escHit == nullptr)
                break;
            const int start = static_cast<int>(static_cast<const uint8_t*>(escHit) - buffer);
            const void* crHit = std::memchr(buffer + start + 1, C_cr, static_cast<size_t>(held - start - 1));
            if (crHit == nullptr)
                break;
            const int end = static_cast<int>(static_cast<const uint8_t*>(crHit) - buffer);
            const auto length = static_cast<uint32_t>(end - start + 1);

            try
            {
                if (!xassignProcessor(NetworkProtocol_Dravik, buffer + start, length))
                    XLogger::Xlog(XLOG_DEBUG, "XUDPDravikServer->run: Error Processing UDP message. Skipped!");
            }
            catch (...)
            {
                XLogger::Xlog(XLOG_ERROR, "XUDPDravikServer->run: Exception detected! Skipping message...");
            }
            position = end + 1;
        }
    }

    xunregisterFromTimer();
}
