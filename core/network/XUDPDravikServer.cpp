#include "network/XUDPDravikServer.h"

#include <cstring>

namespace
{
constexpr uint8_t C_esc = 0x1B;
constexpr uint8_t C_cr = 0x0D;
} // namespace

XUDPDravikServer::XUDPDravikServer(int port, bool& ok)
    : XUDPServer(port, ok, { "XUDPDravikServer", NetworkProtocol_Dravik, C_receiveWaitMs })
{
}

XUDPDravikServer::~XUDPDravikServer()
{
    xendReceiveLoop();
}

void XUDPDravikServer::run()
{
    xrunReceiveLoop();
}

void XUDPDravikServer::xhandleDatagram(const uint8_t* data, int length, const juce::String&, int)
{
    int position = 0;
    while (position < length)
    {
        const void* escHit = std::memchr(data + position, C_esc, static_cast<size_t>(length - position));
        if (escHit == nullptr)
            break;
        const int start = static_cast<int>(static_cast<const uint8_t*>(escHit) - data);
        const void* crHit = std::memchr(data + start + 1, C_cr, static_cast<size_t>(length - start - 1));
        if (crHit == nullptr)
            break;
        const int end = static_cast<int>(static_cast<const uint8_t*>(crHit) - data);
        xpassToProcessor(NetworkProtocol_Dravik, data + start, static_cast<uint32_t>(end - start + 1));
        position = end + 1;
    }
}
