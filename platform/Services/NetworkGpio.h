#pragma once
// The network GPIO service: devices share logic signals and control voltages over the
// network. This device offers 64 logic outputs and 64 voltages of its own and takes up to 64
// logic inputs and 64 voltages from other devices, each input naming the device and the
// channel it comes from (the network GPIO configuration files that the design software
// uploads).
//
// Server side (TCP 10009): every connected peer gets this device's logic table and voltage
// table, at once when it asks for them ("Download"), whenever a value changes, and every
// 5 seconds. Client side: a connection to TCP 10009 of every device that an input names; its
// first frame asks for the tables, after which the peer pushes them ("Upload") and the values
// that concern this device's inputs are kept.
//
// Wire: one Dravik frame per message with one binary segment, "/Dev/GPIO/Logic" (64 bytes, 0
// or 1 per channel) or "/Dev/GPIO/Voltage" (64 values of 16 bits, most significant byte
// first); the client's keep-alive is a bare "KeepAlive".
//
// The IO task of the board fills the local tables and reads the received ones every 47 or
// 50 ms. Received logic keeps two bits per input: the lower bit is the last state received;
// the upper bit equals it while nothing changed since the last read, so that every change is
// reported by exactly one read (01 went high, 10 went low).
//
// Locks: the connection lock guards the map of server connections and the ID allocator; the
// table lock guards the value tables and the two prepared table frames; the peer lock guards
// the peer lists (rebuilt by a configuration reload on the protocol service's thread, walked by
// the worker). None is held while sending, and none is taken while another is held.
#include "identity/XUniqueID.h"
#include "network/XServerListener.h"
#include "network/XTCPDravikClient.h"
#include "network/XTCPServer.h"
#include "protocol/XDravikMessage.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class XNetworkGPIOService : public juce::Thread, public XServerListener, public XDravikProtocolListener
{
public:
    static constexpr int C_Port = 10009;
    static constexpr int C_Channels = 64;
    /** Local logic as the IO task hands it over: one bit per channel. */
    static constexpr int C_LocalLogicBytes = 8;
    /** Received logic: two bits per input. */
    static constexpr int C_ReceivedLogicBytes = 16;
    static constexpr int C_RoundMs = 5000;
    static constexpr int C_PeerLogEveryMs = 180000;
    static constexpr int C_ConnectionIdleTimeoutMs = 8000;
    static constexpr int C_ServerStopTimeoutMs = 120000;

    /** What the service learns from the rest of the device. The process's instance asks the
        Dravik protocol service for peer addresses (the project group) and the settings for
        its own address. */
    struct Environment
    {
        /** The current IP address text of a peer device, empty while unknown. */
        std::function<juce::String(uint64_t deviceID)> peer_address;
        /** This device's own IP address text. */
        std::function<juce::String()> own_address;
        /** Port this device serves, and port of the peers' servers. */
        int server_port = C_Port;
        int peer_port = C_Port;
        /** Time between two rounds of the worker. */
        int round_ms = C_RoundMs;
    };

    /** The process's environment, described above. */
    static Environment daemon_environment();

    /** The process's service (C_Singleton): created on first use, with empty tables. */
    static XNetworkGPIOService* XgetInstance();
    /** Deletes the process's service (see the destructor: whatever runs stops): the next
        XgetInstance() makes a new one. The daemon never does; a test does, so that the next
        test meets the service a new run of the daemon would. Nothing may use it meanwhile. */
    static void XclearInstance();

    /** A service with empty tables, no server and no client. */
    explicit XNetworkGPIOService(Environment environment = daemon_environment());
    /** Stops whatever runs (server, client, worker). */
    ~XNetworkGPIOService() override;

    // ---- Lifecycle ---------------------------------------------------------------------------

    /** Reads the configuration, starts the server (its port goes into failedPorts when it
        cannot listen) and the client. True when the server listens. The worker is started
        afterwards with startThread(). */
    bool XstartService(juce::Array<int>& failedPorts);
    /** Stops and deletes server and client and ends the worker at its next round; true. */
    bool XstopService();
    /** Stops and deletes only the server; true. */
    bool XsuspendService();
    /** Clears the stop flag and starts a new server; true. */
    bool XresumeService();
    /** Suspends, forgets every server connection and its ID, resumes. */
    void XresetAllConnection();

    /** Re-read the sources of the inputs from "NetworkLogicConfig.xml" and
        "NetworkVoltageConfig.xml" in "/root/data/" and rebuild the peer lists. The received
        values stay; connections to devices that are no peers any more stay open. */
    void XreloadNetworkLogicConfig();
    void XreloadNetworkVoltageConfig();

    // ---- The IO task's side ------------------------------------------------------------------

    /** New local logic outputs: bit 7 - k of byte n is channel 8 n + k. A change is sent to
        every peer at once. */
    void XupdateNetworkGPIOLogic(const uint8_t* bytes);
    /** New local voltages (64 values); a change is sent to every peer at once. */
    void XupdateNetworkGPIOVoltage(const uint16_t* values);
    /** Copies the 16 bytes of received logic and marks every change as read. */
    void XreadNetworkGPIOLogic(uint8_t* bytes);
    /** Copies the 64 received voltages. */
    void XreadNetworkGPIOVoltage(uint16_t* values);

    // ---- Server and client events ------------------------------------------------------------

    void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;
    /** A frame a peer pushed on a client connection. */
    void XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                               const juce::MemoryBlock& frame, uint32_t length) override;

    /** The worker: a round every 5 seconds until stopped. */
    void run() override;
    /** One round of the worker: own address check, connections to the peers, the periodic
        peer log, both tables to every server connection. */
    void xrunRound();

    // ---- Diagnostics -------------------------------------------------------------------------

    std::vector<uint64_t> XgetLogicPeers() const;
    std::vector<uint64_t> XgetVoltagePeers() const;
    /** This device's local tables as the peers get them. */
    void XcopyLocalLogic(uint8_t* channels) const;
    void XcopyLocalVoltage(uint16_t* values) const;
    int XgetNumberOfServerConnections() const;
    /** Open connections of the client pool (0 without a client). */
    int XgetNumberOfClientConnections() const;
    bool XisServerRunning() const;

private:
    /** The process's service. Never destroyed: the IO task and the protocol service may reach
        it until the very end of the process. */
    static std::atomic<XNetworkGPIOService*> C_Singleton;

    struct Source
    {
        uint64_t deviceID = 0;
        int channel = 0;
    };
    struct Peer
    {
        uint64_t deviceID = 0;
        juce::String address;
    };

    void xupdateLogicMessage();
    void xupdateVoltageMessage();
    bool xtcpSendSingleMessage(int connectionID, const juce::MemoryBlock& frame);
    bool xtcpSendAllMessage(const juce::MemoryBlock& frame);
    bool xtcpBroadcastLogicToAllClient();
    bool xtcpBroadcastVoltageToAllClient();
    bool xtcpBroadcastAllValueToAllClient();
    /** Zero the local, source and received tables of one direction and empty its peers. */
    void xtcpClientInitializeLogicTable();
    void xtcpClientInitializeVoltageTable();
    /** Empty the peer list (and with it the peers' addresses) of one direction. */
    void xtcpClientInitializeLogicRegTable();
    void xtcpClientInitializeVoltageRegTable();
    /** Rebuild the peer list of one direction from its sources. */
    void xtcpClientUpdateLogicRegIDTable();
    void xtcpClientUpdateVoltageRegIDTable();
    /** The peers that the sources name. */
    std::vector<Peer> xpeersOf(const Source* sources) const;
    /** Replaces a peer list under the peer lock. */
    void xreplacePeers(std::vector<Peer>& list, std::vector<Peer> peers);
    void xcheckAndCreateLogicTCPConnection(uint64_t deviceID);
    void xcheckAndCreateVoltageTCPConnection(uint64_t deviceID);
    void xcheckAndCreateConnection(uint64_t deviceID, const juce::MemoryBlock& request, const char* logPrefix);
    /** Keeps the connections to the logic (or voltage) peers: reconnects moved peers and
        opens the missing connections. */
    void xreconnectPeers(bool logic);
    void xreloadConfig(bool logic);
    void xlogPeers();
    void xdeleteServer();
    void xdeleteClient();
    bool xcreateServer();
    std::shared_ptr<XTCPServer> xserver() const;
    std::shared_ptr<XTCPDravikClient> xclient() const;

    const Environment m_environment;
    std::atomic<bool> m_stop { false };

    // Server and client: replaced and deleted by the lifecycle calls while other threads may
    // be sending; each user holds its own reference for as long as it works with them.
    mutable std::mutex m_linkLock;
    std::shared_ptr<XTCPServer> m_server;
    std::shared_ptr<XTCPDravikClient> m_client;

    mutable juce::CriticalSection m_connectionLock;
    XUnique32BitID m_connectionIDs;
    juce::HashMap<int, XTCPProcessor*> m_connections { 101 };

    mutable juce::CriticalSection m_tableLock;
    juce::MemoryBlock m_logicFrame;
    juce::MemoryBlock m_voltageFrame;
    uint8_t m_localLogic[C_Channels] = {};
    uint16_t m_localVoltage[C_Channels] = {};
    Source m_logicSources[C_Channels];
    Source m_voltageSources[C_Channels];
    uint8_t m_receivedLogic[C_ReceivedLogicBytes] = {};
    uint16_t m_receivedVoltage[C_Channels] = {};

    // Frames that never change: built once, the keep-alive lent to the client for its life.
    juce::MemoryBlock m_keepAliveFrame;
    juce::MemoryBlock m_logicRequest;
    juce::MemoryBlock m_voltageRequest;

    mutable std::mutex m_peerLock;
    std::vector<Peer> m_logicPeers;
    std::vector<Peer> m_voltagePeers;
    /** Counts the rebuilds of the peer lists, so that a round never writes an address back
        into a list rebuilt meanwhile. */
    uint64_t m_peerGeneration = 0;

    // Used by the worker only.
    juce::String m_lastOwnAddress;
    int m_logCountdownMs = C_PeerLogEveryMs;

    JUCE_DECLARE_NON_COPYABLE(XNetworkGPIOService)
};
