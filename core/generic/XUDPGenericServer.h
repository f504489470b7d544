#pragma once
// Receives the datagrams of one device whose protocol is described in XML and cuts them into
// messages by its own copy of the description's framing (XGenericFraming.h), taken when the
// server is made. Each message goes, on the server's own thread and in arrival order, to its
// generic listeners as a UDP message of the device it was created for, with the port given at
// construction. The processor pool and the server listeners of XUDPServer are not used, nor is
// the network tick: the server's loop asks xreadNextMessage for one message at a time, which
// waits for the next datagram only when the one at hand holds no more.
//
// The messages of a datagram come out one per call. The bytes after a delivered message stay
// for the next call: when they hold no whole message, that call waits once (20 ms in the loop)
// for the next datagram and appends it, and a call that ends without a whole message drops
// every held byte. What does not fit into the 1024-byte buffer behind the held bytes is lost.
// Every datagram that reaches the port counts, whoever sent it (a device may answer from
// another address of its own); each message is reported with the device's address. A stop
// sequence of more than one byte ends the message at its first byte; the other stop bytes stay
// at the head of the held bytes.
#include "generic/XGenericFraming.h"
#include "network/XServerListener.h"
#include "network/XUDPServer.h"

#include <juce_core/juce_core.h>

class XGenericProtocolDescription;

class XUDPGenericServer : public XUDPServer
{
public:
    /** Binds the port (0: the system chooses one, read with XgetLocalServerPort); ok tells
        whether it is bound. */
    XUDPGenericServer(const juce::String& deviceAddress, int port, const XGenericProtocolDescription* description,
                      bool& ok);
    ~XUDPGenericServer() override;

    void XaddGenericMessageListener(XGenericProtocolListener* listener);
    void XremoveGenericMessageListener(XGenericProtocolListener* listener);

    const juce::String& XgetDeviceAddress() const { return m_deviceAddress; }

    /** The receive loop: until the server stops, the next message (capacity 1024, a wait of
        20 ms) to every listener; an exception is logged and the loop goes on. Without a
        socket it logs and ends. */
    void run() override;

    /** The next message copied to the destination, by the reader of the framing kind: its
        length, or -1 (no whole message among the held bytes nor once a datagram that came
        within waitMs joined them, a message larger than the capacity, logged and dropped, or
        a kind without a reader). Called by one thread at a time, the loop's; a reader stops
        early while the server's stop flag is set, which the loop clears when it starts. */
    int xreadNextMessage(unsigned char* destination, unsigned int capacity, int waitMs);

    // The readers of the framing kinds, with the arguments and result of xreadNextMessage.
    int xreadNextStartStopFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs);
    int xreadNextStopFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs);
    /** Fixed length: no message is delivered; the device's datagrams are read and dropped. */
    int xreadNextFixedLengthFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs);
    /** Each datagram is one message. */
    int xreadNextIPFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs);
    /** Length in the message: no message is delivered, as for the fixed length. */
    int xreadNextLengthInMessageFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs);
    int xreadNextLengthInMessageStartStopFramingMessage(unsigned char* destination, unsigned int capacity, int waitMs);

    static constexpr int C_waitMs = 20;

private:
    /** The one reader behind the six: the next message that the framing cuts from the held
        bytes, else from them and the next datagram within waitMs; reader names the reader in
        the log lines. */
    int xreadFramed(unsigned char* destination, unsigned int capacity, int waitMs, const char* reader);
    /** Takes the next message out of the held bytes: its length, or -1 when it does not fit
        (logged, dropped); found tells whether there was one. Without one only the bytes that
        can never begin a message are dropped. */
    int xtakeHeldMessage(unsigned char* destination, unsigned int capacity, const char* reader, bool& found);
    /** Waits up to waitMs for a datagram and appends it to the held bytes. */
    bool xreceiveDatagram(int waitMs);
    void xdeliver(const unsigned char* data, int length);

    unsigned char m_held[C_genericReceiveBufferSize] {};
    int m_heldCount = 0;
    const juce::String m_deviceAddress;
    const XGenericFraming m_framing;
    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericProtocolListener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XUDPGenericServer)
};
