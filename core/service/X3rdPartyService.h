#pragma once
// Carries the raw command strings of other makers' devices (values described by an
// XDSP3rdPartyParameterID) to those devices and brings read replies back. The key names the
// device's address, port and transport; the caller has already built the command bytes. A
// read goes over TCP only and waits for the reply until the length of the key's read-result
// template or, when the key's messages end with a terminator, until that byte; the key then
// takes the value out of the reply and every listener hears of it. A write sends and waits
// for nothing. The test read and the test write of a command test keep what they sent and
// what came back in the key's test buffers.
//
// One instance per process (C_Singleton). Its TCP and UDP clients exist only between
// XstartClient (or XresumeServie) and XstopClient (or XsuspendService); until then every
// transfer fails with its log line. The thread, when started, only waits for its stop.
//
// Callers run on their own threads; requests to one device run one at a time on its pooled
// connection. The clients are held by shared pointers, so a transfer under way keeps its
// client alive while another thread stops the clients: the transfer then fails, it never
// touches a deleted client.
#include "network/XConcurrentListenerList.h"
#include "network/XTCPClient.h"
#include "network/XUDPClient.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

class XDSP3rdPartyParameterID;
class XDanteDeviceID;

class X3rdPartyDSPServiceListener
{
public:
    virtual ~X3rdPartyDSPServiceListener() = default;
    /** A read of the key brought this reply; called on the reading thread. */
    virtual void XDSP3rdPartyDataUpdated(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& reply) = 0;
};

/** What a watcher of the audio-network devices' control managers would be told. Nothing
    reports to it yet. */
class XDanteCMMNetworkListener
{
public:
    virtual ~XDanteCMMNetworkListener() = default;
    /** A device was seen, or its information changed; the identity lives only for the call. */
    virtual void XDanteCMMDeviceUpdated(uint64_t deviceID, const XDanteDeviceID* identity) = 0;
    /** A device is gone from the network. */
    virtual void XDanteCMMDeviceRemoved(uint64_t deviceID) = 0;
};

class X3rdPartyService : public juce::Thread
{
public:
    /** Programs use C_Singleton; further instances exist only for tests. */
    X3rdPartyService();
    /** Ends the thread and stops the clients when they still run. */
    ~X3rdPartyService() override;

    static X3rdPartyService* XgetInstance() { return &C_Singleton; }

    // ---- Lifecycle (each answers true) ----------------------------------------------------------

    /** Clears the stop flag; creates no client and starts no thread. */
    bool XstartService();
    /** Sets the stop flag: the thread's loop ends. */
    bool XstopService();
    /** Stops any clients, then creates and starts the TCP client (idle connections closed
        after 100 ms, at the next network tick) and the UDP client. */
    bool XstartClient();
    /** Stops and deletes both clients. */
    bool XstopClient();
    bool XsuspendService();
    /** Clears the stop flag and starts the clients. */
    bool XresumeServie();
    /** Marks every pooled TCP connection, kept ones too, to be closed at the next tick. */
    bool XclearOpenedConnections();

    void XaddDSPServiceListener(X3rdPartyDSPServiceListener* listener) { m_listeners.add(listener); }
    void XremoveDSPServiceListener(X3rdPartyDSPServiceListener* listener) { m_listeners.remove(listener); }

    /** How long a TCP read waits for the rest of its reply (55000 ms unless chosen otherwise);
        for the present client and every client started later. */
    void XoverrideReplyTimeoutValue(int timeoutMs);

    // ---- Transfers ------------------------------------------------------------------------------

    /** Sends the read command of a TCP key and reads the reply; true when the key took a value
        out of it (value set, listeners told). False, logged, for a null key, a key of another
        transport (nothing is sent), no client, a failed send or a reply that does not match. */
    bool XsendDSPReadCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command, int& value);
    /** Sends the write command over the key's transport without waiting for any answer. The
        value is already in the command. */
    bool XsendDSPWriteCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command, int value);
    /** A read of the command test: the command goes into the key's write-test buffer, the
        reply into its read-test buffer, the value is taken out when it can be (its failure
        does not fail the test); the connection closes at the next tick; listeners are not
        told. */
    bool XsendDSPTestReadCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command, int& value);
    /** A write of the command test: the command goes into the key's write-test buffer. Over
        TCP, a key whose messages end with a terminator waits for an answer that fills the
        read-test buffer (grown to 100 bytes when it is smaller) or ends with that byte, kept
        in the read-test buffer (emptied otherwise). */
    bool XsendDSPTestWriteCommand(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& command, int value);
    /** True when the key names a dotted IPv4 address and a port of 1 to 65535, the TCP client
        runs and a connection to the device opens within 3000 ms (it is closed at once).
        Nothing is logged. */
    bool XtestTCPConnection(XDSP3rdPartyParameterID* parameterID);

    /** Sleeps in steps of a second until the thread is asked to exit or the service stops
        (also when the stop came before the thread started). */
    void run() override;

    static X3rdPartyService C_Singleton;

    /** Idle time of connections without the keep flag: gone at the first tick after use. */
    static constexpr int C_connectionIdleTimeoutMs = 100;
    static constexpr int C_loopStepMs = 1000;
    /** The least room for the answer to a test write of a key with a terminator. */
    static constexpr size_t C_testReplyCapacity = 100;

private:
    /** Sends the request and reads up to the reply block's size (or, with useEndByte, up to
        endByte); the block is cut to what came, emptied on failure. A reply cut short by the
        read time-out still succeeds. */
    bool xtcpSendCommandAndGetReply(const juce::String& ip, int port, bool keepConnection,
                                    const juce::MemoryBlock& request, juce::MemoryBlock& reply, bool useEndByte,
                                    uint8_t endByte);
    /** One datagram to the device. */
    bool xudpSendCommand(const juce::String& ip, int port, const juce::MemoryBlock& bytes);

    std::shared_ptr<XTCPClient> xtcpClient() const;
    std::shared_ptr<XUDPClient> xudpClient() const;

    std::atomic<bool> m_stop { false };
    std::atomic<int> m_replyTimeoutMs { XTCPClientConnection::C_replyBudgetMs };
    /** Guards the two pointers only, never a transfer. */
    juce::CriticalSection m_clientLock;
    std::shared_ptr<XTCPClient> m_tcpClient;
    std::shared_ptr<XUDPClient> m_udpClient;
    XConcurrentListenerList<X3rdPartyDSPServiceListener> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(X3rdPartyService)
};
