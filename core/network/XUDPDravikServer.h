#pragma once
// The UDP server of the Dravik protocol (heartbeats, discovery, UDP commands): cuts every
// frame, ESC to CR, out of each datagram and hands it to the processor pool as a Dravik
// message. It does not look into the frames and never asks the message filter.
//
// Each datagram is cut on its own: bytes after its last complete frame (a frame whose CR is
// missing) are dropped with that datagram. Peers send every frame whole in one datagram, so
// a broken datagram costs no frame of the next one.
#include "network/XUDPServer.h"

class XUDPDravikServer : public XUDPServer
{
public:
    XUDPDravikServer(int port, bool& ok);
    ~XUDPDravikServer() override;

    /** Reads whole datagrams (xrunReceiveLoop). */
    void run() override;

    /** How long one wait for a datagram lasts before the thread looks at its stop flag. */
    static constexpr int C_receiveWaitMs = 20;

protected:
    /** Hands every complete frame of the datagram to the processors. */
    void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort) override;
};
