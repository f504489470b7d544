#include "network/XUDPControllerServer.h"

XUDPControllerServer::XUDPControllerServer(int port, bool& ok)
    : XUDPServer(port, ok,
                 { "XUDPControllerServer", NetworkProtocol_Controller, C_receiveWaitMs, C_receiveBufferSize, true, true })
{
}

XUDPControllerServer::~XUDPControllerServer()
{
    xendReceiveLoop();
}

void XUDPControllerServer::run()
{
    xrunReceiveLoop();
}

bool XUDPControllerServer::XsendMessage(const juce::String& host, int port, int /*localPort*/, const void* data,
                                        uint32_t length)
{
    return xsendMessage(host, port, data, length, "XUDPControllerServer", "!! Inactivating the connection.");
}
