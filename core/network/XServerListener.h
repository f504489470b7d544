#pragma once
// The listener interfaces through which servers, connection processors and client pools
// report what they receive. Each is a pure interface; owners register with a server's or
// client's add operation and must remove themselves (after stopping the server or client)
// before they are destroyed.
#include "network/OrvaneControlTransportType.h"
#include "network/XNetworkProtocol.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XTCPProcessor;

/** Implemented by the owners of TCP and UDP servers. */
class XServerListener
{
public:
    virtual ~XServerListener() = default;

    /** A connection was accepted: called on the server's accepting thread before the
        processor's thread starts, so the owner may give it a connection ID here. */
    virtual void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) = 0;

    /** A processor is dropped (ended or idle): called on the network tick thread; the
        processor goes to the thread clean-up right after and must not be used again. */
    virtual void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) = 0;

    /** One complete message of a connection, on that connection's thread. The message is the
        first length bytes of the block. The listener may write a reply to the start of the
        reply block (enlarging it if needed) and must set *replyLength to its size, or to 0 for
        no reply. The flag byte may be set; the processors ignore it. */
    virtual void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                    juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) = 0;

    /** One datagram message that passed the filter, on one of the UDP server's processor
        threads; several may run at once. The block can be longer than the message. */
    virtual void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) = 0;
};

/** Implemented by the servers, so that their processors can hand messages upwards. */
class XServerProcessListener
{
public:
    virtual ~XServerProcessListener() = default;

    virtual void XincomingTCPMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) = 0;
    virtual void XincomingUDPMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) = 0;
};

/** Receives the Dravik frames that arrive on client connections. */
class XDravikProtocolListener
{
public:
    virtual ~XDravikProtocolListener() = default;

    virtual void XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                                       const juce::MemoryBlock& frame, uint32_t length) = 0;
};

/** Asked before a datagram is handed to a processor, while the server's filter is on. */
class XMessageFilterListener
{
public:
    virtual ~XMessageFilterListener() = default;

    /** *drop is false on entry; setting it to true drops the datagram. */
    virtual void XcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length, bool* drop) = 0;
};

/** Receives raw or described-protocol messages with where they came from. */
class XGenericProtocolListener
{
public:
    virtual ~XGenericProtocolListener() = default;

    virtual void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress,
                                        int port, const uint8_t* data, uint32_t length) = 0;
};
