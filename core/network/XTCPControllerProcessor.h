#pragma once
// The connection processor of a TCP server of the "controller" kind (the control engine's TCP
// in logic block): no framing, every read of at most 1024 bytes is one message, handed to the
// server with an empty reply; whatever reply the listener writes goes back to the peer.
#include "network/XTCPProcessor.h"

#include <memory>

class XTCPServer;

class XTCPControllerProcessor : public XTCPProcessor
{
public:
    XTCPControllerProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);

    /** Registers this processor with the TCP servers for NetworkProtocol_Controller. The
        servers have it for that kind from the start; this puts it back where another factory
        was registered in its place. */
    static void XregisterWithTCPServers();
    /** A TCP server of kind NetworkProtocol_Controller on the port, made after registering. */
    static std::unique_ptr<XTCPServer> XcreateTCPServer(int port, bool& ok);

    void run() override;

    static constexpr int C_chunkSize = 1024;
    static constexpr int C_pollMs = 20;
};
