#include "network/XUDPIP232Server.h"

#include "foundation/XLogger.h"

XUDPIP232Server::XUDPIP232Server(int port, bool& ok) : XUDPServer(port, ok)
{
}

XUDPIP232Server::~XUDPIP232Server()
{
    // The receive loop uses this object's socket: it must have ended before the base goes.
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

void XUDPIP232Server::run()
{
    if (m_socket == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUDPIP232Server->run: Not able to run UDP Server Thread on port " + juce::String(m_port));
        return;
    }
    xclearStopFlag();
    xregisterWithTimer();

    uint8_t buffer[C_receiveBufferSize];
    while (!xshouldStop())
    {
        try
        {
            const int ready = m_socket->waitUntilReady(true, C_receiveWaitMs);
            if (ready != 1)
            {
                if (ready < 0 && !xshouldStop())
                    wait(C_receiveWaitMs); // a failing socket must not spin
                continue;
            }
            const int read = m_socket->read(buffer, static_cast<int>(sizeof(buffer)), false);
            if (read != C_replySize)
                continue;
            if (!xassignProcessor(NetworkProtocol_IP232, buffer, static_cast<uint32_t>(read)))
                XLogger::Xlog(XLOG_DEBUG, "XUDPIP232Server->run: Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            XLogger::Xlog(XLOG_ERROR, "XUDPIP232Server->run: Exception detected! Skipping message...");
        }
    }
    xunregisterFromTimer();
}
