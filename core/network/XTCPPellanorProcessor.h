#pragma once
// The connection processor of a TCP server of protocol kind Pellanor: reassembles Pellanor
// frames from the byte stream, hands each whole frame to the server and writes the server's
// reply back. It checks start byte, length and end byte only; checksum, payload type and
// source are the service's business.
//
// A frame starts with 0x04 and holds L + 2 bytes, L being the 16-bit length at bytes 1 and 2
// or, when that is 0xFFFF, the 32-bit length at bytes 21 to 24. Framing errors (a wrong start
// or end byte) discard the buffered bytes and never close the connection. The receive buffer
// grows with the bytes that actually arrive, never ahead of them on the peer's say-so, and a
// frame that announces more than C_maxFrameSize bytes closes the connection: a stream cannot
// be resynchronised after it.
#include "network/XTCPFramingProcessor.h"

#include <memory>

class XTCPServer;

class XTCPPellanorProcessor : public XTCPFramingProcessor<size_t>
{
public:
    XTCPPellanorProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);

    /** Registers this processor with the TCP servers for the kinds NetworkProtocol_Pellanor,
        NetworkProtocol_IP232 and NetworkProtocol_Unused (RO232 records travel on UDP only; a
        TCP server of those kinds speaks Pellanor). The servers have it for those kinds from
        the start; this puts it back where another factory was registered in its place. */
    static void XregisterWithTCPServers();
    /** A TCP server of kind NetworkProtocol_Pellanor on the port (see XTCPServer), made
        after registering this processor. */
    static std::unique_ptr<XTCPServer> XcreateTCPServer(int port, bool& ok);

    void run() override;

    /** Receive and reply buffers start at this size. */
    static constexpr size_t C_initialPellanorBufferSize = 2048;
    /** A grown buffer is cut back to this size C_shrinkCountdown frames after its growth. */
    static constexpr size_t C_shrunkBufferSize = 1024;
    /** Largest frame accepted. The biggest frames are the PC data loads (panel configuration,
        panel image, control firmware archive), far below this. */
    static constexpr uint64_t C_maxFrameSize = 64ull * 1024 * 1024;
    static constexpr int C_pollMs = 20;

private:
    /** Reads until count bytes are buffered, growing the buffer as bytes arrive. False when
        the loop must end first. */
    bool xreadUntil(juce::MemoryBlock& receive, size_t& fill, uint64_t count, int& shrinkCountdown);
    /** One pass of the loop: one frame read, handed over and answered; false ends the loop. */
    bool xhandleNextFrame(Buffers& buffers);
    void xlogDebug(const juce::String& text) const;
};
