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

XUDPPellanorServer::XUDPPellanorServer(int port, bool& ok) : XUDPServer(port, ok)
{
}

XUDPPellanorServer::~XUDPPellanorServer()
{
    // The receive loop uses this object's socket: it must have ended before the base goes.
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

void XUDPPellanorServer::run()
{
    if (m_socket == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XUDPPellanorServer->run: Not able to run UDP Server Thread on port " + juce::String(m_port));
        return;
    }

    xclearStopFlag();
    xregisterWithTimer();

    uint8_t buffer[C_maxDatagramSize];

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
            if (xshouldStop())
                break;

            const int held = m_socket->read(buffer, static_cast<int>(sizeof(buffer)), false);
            if (held <= 0)
                continue;

            if (buffer[0] != XPellanorMessage::C_startByte)
            {
                if (XLogger::XisLevelEnabled(XLOG_DEBUG))
                    logDebug("Invalid Start Byte Read " + quoted(buffer[0]) + ". Ignore message.");
                continue;
            }

            // The length is read only from bytes that came; a datagram too short for it is as
            // short as one too short for its frame.
            const uint32_t total = held >= 3 ? static_cast<uint32_t>(XPellanorBytes::XgetU16(buffer + 1)) + 2 : 3;
            if (static_cast<uint32_t>(held) < total)
            {
                if (XLogger::XisLevelEnabled(XLOG_DEBUG))
                    logDebug("Message buffer " + quoted(held) + " shorter than expected message size " + quoted(total)
                             + ". Ignore message.");
                continue;
            }

            if (buffer[total - 1] != XPellanorMessage::C_endByte)
            {
                if (XLogger::XisLevelEnabled(XLOG_DEBUG))
                    logDebug("Unexpected stop byte " + quoted(buffer[total - 1]) + ". Ignore message.");
                continue;
            }

            if (xcheckMessageFilter(NetworkProtocol_Pellanor, buffer, total))
                continue;

            if (!xassignProcessor(NetworkProtocol_Pellanor, buffer, total))
                logDebug("Error Processing UDP message. Skipped!");
        }
        catch (...)
        {
            XLogger::Xlog(XLOG_ERROR, "XUDPPellanorServer->run: Exception detected! Skipping message...");
        }
    }

    xunregisterFromTimer();
}
