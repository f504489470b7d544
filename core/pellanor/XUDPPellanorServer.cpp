#include "pellanor/XUDPPellanorServer.h"

#include "foundation/XLogger.h"
#include "pellanor/XPellanorMessage.h"

namespace
{
juce::String quoted(juce::int64 value)
{
    return "\"" + juce::String(value) + "\"";
}

void logDebug(const juce::String& text)
{
    XLogger::Xlog(XLOG_DEBUG, "XUDPPellanorServer->run: " + text);
}
} // namespace

XUDPPellanorServer::XUDPPellanorServer(int port, bool& ok)
    : XUDPServer(port, ok, { "XUDPPellanorServer", NetworkProtocol_Pellanor, C_receiveWaitMs })
{
}

XUDPPellanorServer::~XUDPPellanorServer()
{
    xendReceiveLoop();
}

void XUDPPellanorServer::run()
{
    xrunReceiveLoop();
}

void XUDPPellanorServer::xhandleDatagram(const uint8_t* data, int length, const juce::String&, int)
{
    if (data[0] != XPellanorMessage::C_startByte)
    {
        if (XLogger::XisLevelEnabled(XLOG_DEBUG))
            logDebug("Invalid Start Byte Read " + quoted(data[0]) + ". Ignore message.");
        return;
    }

    // The length is read only from bytes that came; a datagram too short for it is as short as
    // one too short for its frame.
    const uint32_t total = length >= 3 ? static_cast<uint32_t>(XPellanorBytes::XgetU16(data + 1)) + 2 : 3;
    if (static_cast<uint32_t>(length) < total)
    {
        if (XLogger::XisLevelEnabled(XLOG_DEBUG))
            logDebug("Message buffer " + quoted(length) + " shorter than expected message size " + quoted(total)
                     + ". Ignore message.");
        return;
    }

    if (data[total - 1] != XPellanorMessage::C_endByte)
    {
        if (XLogger::XisLevelEnabled(XLOG_DEBUG))
            logDebug("Unexpected stop byte " + quoted(data[total - 1]) + ". Ignore message.");
        return;
    }

    if (!xcheckMessageFilter(NetworkProtocol_Pellanor, data, total))
        xpassToProcessor(NetworkProtocol_Pellanor, data, total);
}
