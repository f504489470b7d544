#pragma once
// A UDP server of the Pellanor service (ports 10002, 10003 and 10006): takes one frame per
// datagram, checks its start byte, length and end byte, asks the message filter and hands
// the frame (without any bytes after its end byte) to a processor of the pool. Extended
// frames do not travel over UDP. Datagrams are read into 2048 bytes; a longer one is cut.
#include "network/XUDPServer.h"

class XUDPPellanorServer : public XUDPServer
{
public:
    XUDPPellanorServer(int port, bool& ok);
    ~XUDPPellanorServer() override;

    /** Reads whole datagrams (xrunReceiveLoop). */
    void run() override;

    static constexpr int C_receiveWaitMs = 20;

protected:
    /** Checks the frame, asks the message filter and hands the frame to the processors. */
    void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort) override;
};
