#include "network/XUDPIP232Server.h"

XUDPIP232Server::XUDPIP232Server(int port, bool& ok)
    : XUDPServer(port, ok, { "XUDPIP232Server", NetworkProtocol_IP232, C_receiveWaitMs, C_receiveBufferSize })
{
}

XUDPIP232Server::~XUDPIP232Server()
{
    xendReceiveLoop();
}

void XUDPIP232Server::run()
{
    xrunReceiveLoop();
}

void XUDPIP232Server::xhandleDatagram(const uint8_t* data, int length, const juce::String&, int)
{
    if (length == C_replySize)
        xpassToProcessor(NetworkProtocol_IP232, data, static_cast<uint32_t>(length));
}
