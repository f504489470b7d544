#include "network/XUDPControllerServer.h"

#include "foundation/XLogger.h"

XUDPControllerServer::XUDPControllerServer(int port, bool& ok) : XUDPServer(port, ok)
{
}

XUDPControllerServer::~XUDPControllerServer()
{
    // The receive loop uses this object's socket: it must have ended before the base goes.
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

void XUDPControllerServer::run()
{
    if (m_socket == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUDPControllerServer->run: Not able to run UDP Server Thread on port "
                                      + juce::String(m_port));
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
            if (ready < 0)
            {
                XLogger::Xlog(XLOG_ERROR, "XUDPControllerServer->run: ***** UDP socket wait error ***** !");
                if (!xshouldStop())
                    wait(C_receiveWaitMs); // a failing socket must not spin
                continue;
            }
            if (ready == 0)
                continue;

            // A longer datagram is cut to the buffer; its rest is lost.
            const int read = m_socket->read(buffer, static_cast<int>(sizeof(buffer)), false);
            if (read < 0)
            {
                XLogger::Xlog(XLOG_ERROR, "XUDPControllerServer->run: ***** UDP socket read error ***** !");
                continue;
            }
            if (read == 0)
                continue;
            if (!xassignProcessor(NetworkProtocol_Controller, buffer, static_cast<uint32_t>(read)))
                XLogger::Xlog(XLOG_DEBUG, "XUDPControllerServer->run: Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            XLogger::Xlog(XLOG_ERROR, "XUDPControllerServer->run: Exception detected! Skipping message...");
        }
    }
    xunregisterFromTimer();
}

bool XUDPControllerServer::XsendMessage(const juce::String& host, int port, int /*localPort*/, const void* data,
                                        uint32_t length)
{
    if (length > C_maxDatagramSize)
    {
        XLogger::Xlog(XLOG_ERROR, "XUDPControllerServer->XsendMessage: Message size \"" + juce::String(length)
                                      + "\" exceed system maximum of \"" + juce::String(C_maxDatagramSize) + "\"");
        return false;
    }
    if (XUDPServer::XsendMessage(host, port, data, length))
        return true;
    XLogger::Xlog(XLOG_ERROR, "XUDPControllerServer->XsendMessage: Error sending to UDP port " + host + ":"
                                  + juce::String(port) + "!! Inactivating the connection.");
    return false;
}
