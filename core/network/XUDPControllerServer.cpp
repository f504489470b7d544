#include "network/XUDPControllerServer.h"

#include "foundation/XLogger.h"

XUDPControllerServer::XUDPControllerServer(int port, bool& ok)
    : XUDPServer(port, ok,
                 { "XUDPControllerServer", NetworkProtocol_Controller, C_receiveWaitMs, C_receiveBufferSize, true, true })
{
}

XUDPControllerServer::~XUDPControllerServer()
{
    xendReceiveLoop();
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
