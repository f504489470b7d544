#include "network/XTCPControllerProcessor.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "network/XTCPServer.h"

namespace
{
XTCPProcessor* makeControllerProcessor(juce::StreamingSocket* socket, XServerProcessListener* server)
{
    return new XTCPControllerProcessor(socket, server);
}

void logDebug(const juce::String& text)
{
    if (XLogger::XisLevelEnabled(XLOG_DEBUG))
        XLogger::Xlog(XLOG_DEBUG, "XTCPControllerProcessor->run: " + text);
}
} // namespace

XTCPControllerProcessor::XTCPControllerProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener)
    : XTCPProcessor(socket, listener)
{
}

void XTCPControllerProcessor::XregisterWithTCPServers()
{
    XTCPServer::XregisterProcessorFactory(NetworkProtocol_Controller, &makeControllerProcessor);
}

std::unique_ptr<XTCPServer> XTCPControllerProcessor::XcreateTCPServer(int port, bool& ok)
{
    XregisterWithTCPServers();
    return std::make_unique<XTCPServer>(port, NetworkProtocol_Controller, ok);
}

void XTCPControllerProcessor::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    if (!xhasSocket())
    {
        XLogger::Xlog(XLOG_ERROR, "XTCPControllerProcessor->run: Cannot Start TCP Server Thread. Socket is null");
        return;
    }
    logDebug("Start TCP Server Thread");
    xmarkRunning();

    juce::MemoryBlock receive(C_initialBufferSize);
    juce::MemoryBlock reply(C_initialBufferSize);
    while (xshouldContinue())
    {
        try
        {
            // The read's own wait paces the loop; a closed peer stops the processor.
            const int read = xreadAvailable(receive.getData(), static_cast<size_t>(C_chunkSize), C_pollMs);
            if (read <= 0)
                continue;
            xmarkRunning();

            uint32_t replyLength = 0;
            if (!xdispatchMessage(receive, static_cast<uint32_t>(read), reply, replyLength))
                break;
            if (replyLength == 0)
                continue;
            if (replyLength > reply.getSize())
                logDebug("No reply message generated!");
            else if (!xwriteFrame(reply.getData(), replyLength))
                logDebug("Error writing response back! ignore");
        }
        catch (...)
        {
            XLogger::Xlog(XLOG_ERROR, "XTCPControllerProcessor->run: Exception in Message Processing");
        }
    }
    xmarkStoppedAndClose();
    logDebug("Stopped TCP Server Thread");
}
