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
// The held bytes are one sender's: a datagram of another sender drops them before it is
// appended, so a frame begun by one is never finished by another. A stop sequence of more than
// one byte ends the message at its first byte; the other stop bytes stay at the head of the
// held bytes.
//
// Several devices may have a server each on one port (a protocol with a fixed server port,
// registered for several devices). The system hands each datagram to one of their sockets only
// (on Linux the one bound last), so the servers of a port know each other: a datagram from the
// address of another server's device goes to that server, which cuts it with its own framing
// and reports it in its device's name; it takes such datagrams before it waits on its own
// socket and again after each wait. Every other datagram counts for the server that read it,
// whoever sent it (a device may answer from another address of its own), and is reported with
// its device's address.
#include "generic/XGenericFraming.h"
#include "network/XServerListener.h"
#include "network/XUDPServer.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <vector>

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
    /** Datagrams that other servers of the port may hold for this one before it reads them;
        more are dropped with a line, as the socket's own queue would drop them. */
    static constexpr int C_maxHandedDatagrams = 64;

private:
    struct XHandedDatagram
    {
        std::vector<unsigned char> bytes;
        juce::String sender;
        int senderPort = 0;
    };

    /** The one reader behind the six: the next message that the framing cuts from the held
        bytes, else from them and the next datagram within waitMs; reader names the reader in
        the log lines. */
    int xreadFramed(unsigned char* destination, unsigned int capacity, int waitMs, const char* reader);
    /** Takes the next message out of the held bytes: its length, or -1 when it does not fit
        (logged, dropped); found tells whether there was one. Without one only the bytes that
        can never begin a message are dropped. */
    int xtakeHeldMessage(unsigned char* destination, unsigned int capacity, const char* reader, bool& found);
    /** Waits up to waitMs for a datagram of this server (one handed over by another server
        of the port, or one its socket reads that is not another server's) and appends it to
        the held bytes. */
    bool xreceiveDatagram(int waitMs);
    /** Appends a datagram to the held bytes, dropping them first when another sender's. */
    void xappendHeld(const unsigned char* data, int length, const juce::String& sender, int senderPort);
    /** Gives a datagram from the address of another server's device of the port to that
        server; false when the sender is no such device. */
    bool xhandToDeviceServer(const unsigned char* data, int length, const juce::String& sender, int senderPort);
    /** Called by another server of the port, on its thread. */
    void xacceptHandedDatagram(const unsigned char* data, int length, const juce::String& sender, int senderPort);
    /** Appends the oldest datagram handed over; false when there is none. */
    bool xtakeHandedDatagram();
    void xjoinPortGroup();
    void xleavePortGroup();
    void xdeliver(const unsigned char* data, int length);

    unsigned char m_held[C_genericReceiveBufferSize] {};
    int m_heldCount = 0;
    juce::String m_heldSender;
    int m_heldSenderPort = 0;
    /** The port whose servers this one knows, 0 without a socket. */
    int m_groupPort = 0;
    juce::CriticalSection m_handedLock;
    std::deque<XHandedDatagram> m_handed;
    const juce::String m_deviceAddress;
    const XGenericFraming m_framing;
    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericProtocolListener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XUDPGenericServer)
};
