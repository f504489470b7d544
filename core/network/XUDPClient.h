#pragma once
// Sends datagrams for its owner: one sending socket per destination host, local interface
// address, destination port and local port, opened on first use, reused while it is used and
// closed after a short idle time on the network tick. Sockets have broadcast enabled, so one
// pool sends unicast datagrams, broadcasts and broadcasts out of one chosen interface. The
// pool only sends; answers arrive at the owner's UDP server.
//
// A datagram addressed to "255.255.255.255" goes where XBroadcastAddress says (the loopback
// broadcast on the simulated board). Connections are found by their whole key text, never by
// a hash of it alone. A connection's socket lock is held for each whole datagram.
#include "network/XClientConnectionPool.h"
#include "network/XNetworkTimerListener.h"

#include <juce_core/juce_core.h>

#include <memory>

class XUDPClientConnection : public XPooledConnection
{
public:
    /** Opens a socket with broadcast enabled, bound to localPort (0: one the system chooses)
        on the interface address, or on all addresses when it is empty. Active when bound. */
    XUDPClientConnection(const juce::String& host, const juce::String& interfaceAddress, int destinationPort,
                         int localPort);
    /** As above, but bound to the destination port number itself. */
    XUDPClientConnection(const juce::String& host, const juce::String& interfaceAddress, int destinationPort);
    ~XUDPClientConnection();

    /** Sends one datagram of at most 2048 bytes. A failed send inactivates the connection;
        an oversized one is refused and leaves it as it is. */
    bool XsendMessage(const void* data, unsigned int length);

    /** Deletes the socket. */
    void XcloseConnection();
    /** Closes the socket and clears active. */
    void XinactivateConnection();
    bool XisActive() const;

    /** True when the connection is to be removed: never while referenced; an inactive one at
        once; otherwise once its idle time, grown by elapsedMs, exceeds timeoutMs (it is then
        inactivated). */
    bool XcheckAndCloseIdleClient(int elapsedMs, int timeoutMs);

    /** The port the socket is bound to, 0 without one. */
    int XgetLocalPort() const;
    /** Where the datagrams really go (the host, or the steered broadcast address). */
    const juce::String& XgetDestination() const { return m_destination; }

    static constexpr const char* C_broadcastIP = "255.255.255.255";
    static constexpr const char* C_emptyInterfaceIP = "";
    static constexpr unsigned int C_maxDatagramSize = 2048;
    static constexpr int C_sendTimeoutMs = 3000;

private:
    void xopen(int bindPort, bool bindingDestinationPort);

    const juce::String m_host;
    const juce::String m_destination;
    const juce::String m_interfaceAddress;
    const int m_destinationPort;
    std::unique_ptr<juce::DatagramSocket> m_socket;
    int m_idleTime = 0;
    bool m_active = false;
    /** Guards the socket, the idle time and the active flag; held for a whole datagram, as
        the socket keeps the last destination's address for the next write. */
    juce::CriticalSection m_socketLock;

    JUCE_DECLARE_NON_COPYABLE(XUDPClientConnection)
};

class XUDPClient : public XNetworkTimerListener
{
public:
    /** Each socket binds to a port the system chooses. */
    XUDPClient();
    /** Every socket of the pool binds to this local port. */
    explicit XUDPClient(int localPort);
    /** Stops the pool if it still runs. */
    ~XUDPClient() override;

    void XstartClient();
    /** Leaves the tick, hands out no more connections, waits until none is in use and
        deletes them. */
    void XstopClient();
    void XoverrideConnectionIdleTimeoutValue(int timeoutMs);

    /** From any interface, bound to localPort. */
    bool XsendMessage(const juce::String& host, int port, int localPort, const void* data, unsigned int length);
    /** From any interface, with the pool's local port. */
    bool XsendMessage(const juce::String& host, int port, const void* data, unsigned int length);
    /** From the given local address, with the pool's local port. */
    bool XsendMessageToInterface(const juce::String& host, const juce::String& interfaceAddress, int port,
                                 const void* data, unsigned int length);

    /** The key's connection with one reference added, or null. A connection that could not
        bind stays listed until the tick removes it. */
    XUDPClientConnection* xgetConnection(const juce::String& host, const juce::String& interfaceAddress, int port,
                                         int localPort);
    /** Gives back a reference from xgetConnection; null is ignored. */
    void xreleaseConnection(XUDPClientConnection* connection);
    /** Takes the connection out of the pool and deletes it. */
    void xremoveConnection(XUDPClientConnection* connection);

    /** Closes and removes connections idle past the time-out, and failed ones. */
    void XtimerCallback() override;

    bool XisRunning() const;
    int XgetNumberOfConnections() const;
    int XgetDefaultLocalPort() const { return m_defaultLocalPort; }

    /** The text a connection is found by: host, interface address, destination port and
        local port, joined by ":". */
    static juce::String XmakeConnectionKey(const juce::String& host, const juce::String& interfaceAddress, int port,
                                           int localPort);

    static constexpr int C_defaultIdleTimeoutMs = XClientConnectionTable<XUDPClientConnection>::C_defaultIdleTimeoutMs;
    static constexpr int C_tickElapsedMs = XClientConnectionTable<XUDPClientConnection>::C_tickElapsedMs;

private:
    bool xsend(const char* operation, const juce::String& host, const juce::String& interfaceAddress, int port,
               int localPort, const void* data, unsigned int length);

    XClientConnectionTable<XUDPClientConnection> m_table { *this };
    const int m_defaultLocalPort;

    JUCE_DECLARE_NON_COPYABLE(XUDPClient)
};
