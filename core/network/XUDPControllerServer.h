#pragma once
// The UDP server of the control engine's raw UDP logic blocks ("controller" kind): every
// datagram, cut to 1024 bytes, goes as it is to the processor pool and from there to the
// server's listeners; no message filter is asked. Answers go out from the server's own
// socket, so the peer sees them come from the port it sent to.
//
// Owner's order as for every UDP server: construct and check ok; add listeners;
// startThread(). To stop: XstopServer, stop the thread, delete the server.
#include "network/XUDPServer.h"

class XUDPControllerServer : public XUDPServer
{
public:
    XUDPControllerServer(int port, bool& ok);
    ~XUDPControllerServer() override;

    /** Reads whole datagrams (xrunReceiveLoop). */
    void run() override;

    /** Sends one datagram of at most 2048 bytes to host and port from the server's socket;
        localPort is the caller's and does not change the sending socket. */
    bool XsendMessage(const juce::String& host, int port, int localPort, const void* data, uint32_t length);

    /** A longer datagram is cut to this many bytes. */
    static constexpr int C_receiveBufferSize = 1024;
    static constexpr int C_receiveWaitMs = 20;
};
