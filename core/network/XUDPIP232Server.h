#pragma once
// The UDP server of port 1500 for the RO232 gateways: only datagrams of exactly the reply
// record's 35 bytes go on to the processors, so the service's own 40-byte broadcasts and any
// other traffic on the port are dropped without a word.
#include "network/XUDPServer.h"

class XUDPIP232Server : public XUDPServer
{
public:
    XUDPIP232Server(int port, bool& ok);
    ~XUDPIP232Server() override;

    /** Reads whole datagrams (xrunReceiveLoop). */
    void run() override;

    static constexpr int C_receiveBufferSize = 100;
    static constexpr int C_replySize = 35;
    static constexpr int C_receiveWaitMs = 20;

protected:
    /** A datagram of the reply record's size goes to the processors; any other is dropped. */
    void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort) override;
};
