#pragma once
// The process-wide speaker of the Dravik device protocol, linked into all three programs.
//
// As a device (the daemon, the upgrade tool while it flashes) it listens on TCP 19150
// (control), 19151 (updates and subscriptions) and 19152 (device group) and on UDP 19153,
// broadcasts the device's heartbeat every second, answers keep-alive, device-information,
// project-group and reset requests itself and hands every other request to the program's
// control-command listener.
//
// As a client (the control engine) it listens on UDP 19153 only, hears other devices'
// heartbeats, fetches their device information, keeps one control connection and one update
// connection per device in its client pools and sends requests on them.
//
// The operations are spread over several source files by subject: lifecycle and thread
// (XDravikService.cpp), heartbeat, device information and discovery
// (XDravikServiceHeartbeat.cpp), device groups (XDravikServiceGroups.cpp), incoming frames
// (XDravikServiceIncoming.cpp), request transport and update connections
// (XDravikServiceTransport.cpp); the catalogue of device requests builds on the transport.
//
// Threads: the service thread (1000 ms loop: heartbeat, group countdown, reaping); the
// servers' threads, which call the XServerListener operations; the pools' connection threads,
// which call XdravikMessageHandler; the group senders (at most C_maxGroupSenders at once, each
// sending to one member after the other); the reset thread; and the callers' threads for
// requests. Listener calls run on the thread that raised them.
#include "network/XConcurrentListenerList.h"
#include "network/XServerListener.h"
#include "network/XTCPDravikClient.h"
#include "network/XTCPDravikProcessor.h"
#include "network/XTCPServer.h"
#include "network/XUDPClient.h"
#include "network/XUDPDravikServer.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XUniqueID.h"
#include "protocol/XDravikMessage.h"
#include "service/XDeviceGroupTable.h"
#include "service/XDravikControlCommandListener.h"
#include "service/XDravikDSPServiceListener.h"
#include "service/XDravikDeviceServiceListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

struct XDravikFrameSegment;

/** One group message still to go to one online member: the frame's bytes are shared by all
    the members of one send. */
struct XDravikGroupSend
{
    uint64_t deviceID = 0;
    juce::String ipAddress;
    std::shared_ptr<const juce::MemoryBlock> frame;
};

/** Pointers to texts (targets of subscriptions, targets and data of multi-segment requests);
    the texts stay owned by whoever filled the array. */
using XDravikTextPointerArray = juce::Array<const juce::String*>;

/** Waits 5000 ms after a TCP "Reset", then tells the control-command listeners to reset. */
class XDravikResetProcessor : public juce::Thread
{
public:
    XDravikResetProcessor();
    /** Stops the thread; a reset still waiting is not carried out. */
    ~XDravikResetProcessor() override;

    void XsetListener(XConcurrentListenerList<XDravikControlCommandListener>* listeners);
    void run() override;

    static constexpr int C_resetDelayMs = 5000;

private:
    std::atomic<XConcurrentListenerList<XDravikControlCommandListener>*> m_listeners { nullptr };

    JUCE_DECLARE_NON_COPYABLE(XDravikResetProcessor)
};

class XDravikService : public juce::Thread,
                       public XServerListener,
                       public XDravikProtocolListener,
                       public XMessageFilterListener
{
public:
    /** Programs use the one instance of XgetInstance. Further instances exist only where a
        device and a client must run side by side in one process (tests). */
    XDravikService();
    /** Stops whatever still runs: the service side, the thread, the client side. */
    ~XDravikService() override;

    /** The program's instance; never null. */
    static XDravikService* XgetInstance();

    // ---- Lifecycle ---------------------------------------------------------------------------

    /** Starts (or restarts) the service side for the identity: with server on the three TCP
        servers, always the UDP server, the heartbeat when server and heartbeat are both on.
        True when every port opened; else false with the ports that failed in failedPorts.
        Does not start the service thread: the caller does after a successful call. The
        identity is not owned and must outlive the service side. */
    bool XstartService(XDeviceID* identity, bool server, bool deviceInfoQuery, bool heartbeat, bool filter,
                       juce::Array<int>& failedPorts);
    /** (Re)creates the control, update and group pools and the UDP client; always true. */
    bool XstartClient();
    /** Sends a last heartbeat when it was on, closes the servers, stops and deletes the group
        threads and makes run end within a turn; always true. Leaves the client side and the
        thread to the caller. */
    bool XstopService();
    /** Stops and deletes the pools and the UDP client; always true. */
    bool XstopClient();
    /** Stops servers and clients without ending run; always true. */
    bool XsuspendService();
    /** Opens again what XsuspendService closed; always true. */
    bool XresumeServie();

    /** The times of the client pools (the protocol's by default); applied to the pools at
        once and to every pool the next XstartClient makes. */
    void XsetClientTiming(const XTCPDravikClientTiming& timing);

    // ---- Listeners ---------------------------------------------------------------------------
    void XaddDeviceServiceListener(XDravikDeviceServiceListener* listener);
    void XremoveDeviceServiceListener(XDravikDeviceServiceListener* listener);
    void XaddDSPServiceListener(XDravikDSPServiceListener* listener);
    void XremoveDSPServiceListener(XDravikDSPServiceListener* listener);
    void XaddControlCommandListener(XDravikControlCommandListener* listener);
    void XremoveControlCommandListener(XDravikControlCommandListener* listener);

    /** Heartbeats of other devices reach the device listeners only for these IDs while the
        filter flag is set. */
    void XaddInterestedDeviceList(const juce::Array<uint64_t>& deviceIDs);
    void XclearInterestedDevicesList();
    juce::Array<uint64_t> XgetInterestedDeviceList() const
    {
        const juce::ScopedLock lock(m_interestedLock);
        return m_interestedDevices;
    }

    void XconstructNewProxyObjectMode(bool on) { m_constructNewProxy = on; }
    bool XgetConstructNewProxyObjectMode() const { return m_constructNewProxy; }

    /** The filter question of the UDP servers: the answer is left as it is. */
    void XcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length, bool* drop) override;

    /** The service thread: heartbeat, group countdown and reaping once a second. */
    void run() override;

    // ---- Heartbeat, device information and discovery -----------------------------------------

    /** Rebuilds the device-information reply from the own identity. */
    void XupdateSystemDeviceInfoMessage();
    /** Sends the heartbeat now, whether it is switched on or not. */
    bool XforceBraodcastDeviceHeartbeatAndStatusFlag();
    bool XSuspendHeartBeat();
    bool XResumeHeartBeat();
    /** Asks the device for its device information and reports it to the device listeners. */
    bool XsendDeviceInfoRequest(XDeviceID* identity);
    /** Asks the device at that address for its information and writes it into identity. */
    bool XsendWanDeviceInfoQueryRequest(uint64_t deviceID, const juce::String& ipAddress, unsigned int port,
                                        XDravikDeviceID* identity);

    void xstartStopDeviceHeartBeat(bool on);
    bool xsendSystemHeartBeat();
    void xupdateSystemHeartBeatAndKeepAliveMessage();
    bool xhandleHeartBeatMessage(XDravikMessage* frame);
    bool xhandleDeviceInfoReplyMessage(XDravikMessage* frame);
    bool xhandleWanDeviceInfoReplyMessage(XDravikMessage* frame, uint64_t expectedDeviceID,
                                          XDravikDeviceID* identity);
    /** False for the own MAC text and for anything that is no MAC text; otherwise true with
        the sender's device ID. */
    bool xcheckUDPSourceMac(const char* mac, uint32_t length, uint64_t& senderID) const;
    /** True for the own MAC text and for "00-00-00-00-00-00". */
    bool xcheckUDPDestMac(const char* mac, uint32_t length) const;

    /** The addressing of a received datagram as read so far. */
    struct XUDPAddressing
    {
        bool sourceSeen = false;
        bool destinationSeen = false;
        bool destinationPassed = false;
        uint64_t senderID = 0;
        /** The source MAC text once it passed: where an answer to the sender goes. */
        juce::String sourceMac;
    };
    /** What a segment was to the addressing of its datagram. */
    enum class OrvaneAddressingStep
    {
        Failed, ///< an addressing segment that does not pass: the datagram is read no further
        Taken,  ///< an addressing segment that passed
        Other   ///< any other segment, for the caller to read
    };
    /** Only the first source MAC segment and the first destination MAC segment address a
        datagram: the source must be another device (xcheckUDPSourceMac, its ID becomes the
        sender), the destination this device or every device (xcheckUDPDestMac). */
    OrvaneAddressingStep xreadAddressingSegment(const XDravikFrameSegment& segment, XUDPAddressing& addressing) const;
    /** Walks the datagram's segments that carry data: the addressing ones go into addressing,
        every other one to read, until an addressing segment fails or read answers false. */
    void xreadAddressedDatagram(XDravikMessage& frame, XUDPAddressing& addressing,
                                const std::function<bool(const XDravikFrameSegment&)>& read) const;

    bool xudpSendBroadcastCommand(XDravikMessage* frame, bool alsoToAll);
    /** The two senders choose where a broadcast goes: to 255.255.255.255, and to the broadcast
        of each interface. Virtual so that a test can record which a request asks for, without
        a datagram. */
    virtual bool xudpSendBroadcastCommandtoUniverse(XDravikMessage* frame);
    virtual bool xudpSendBroadcastCommandToAllInterfaces(XDravikMessage* frame);
    bool xudpSendBroadcastCommandToSpecificInterfaces(XDeviceID* identity, const juce::String& interfaceAddress,
                                                      XDravikMessage* frame);

    // ---- Device groups -----------------------------------------------------------------------

    void XcreateGroupDeviceList(const uint64_t* deviceIDs, int count);
    void XclearAllGroupDevices();
    /** The member's IP text while it is online; "" otherwise. */
    juce::String XgetGroupDeviceIP(uint64_t deviceID) const;
    /** Sends the frame to every online member on port 19152, each member on its own
        connection. The sends are handed to the group senders, at most C_maxGroupSenders
        threads at once, each sending to one member after the other: a group of any size costs
        no more threads. False when a send could not be handed on (no sender thread could be
        started, or C_maxPendingGroupSends sends are already waiting); the sends themselves are
        not awaited. */
    bool XsendGroupTCPMessage(XDravikMessage* frame);
    bool xaddGroupDevice(uint64_t deviceID);
    bool xremoveGroupDevice(uint64_t deviceID);
    void xcheckGroupDeviceOnline();
    void xupdateGroupDeviceOnlineStatus(uint64_t deviceID, const juce::String& ipAddress);
    /** Creates a group sender on the group pool and lists it (not started). */
    XTCPDravikGroupMessageProcessor* xcreateGroupProcessor();
    void xremoveGroupProcessors();
    /** The group senders listed: running, or finished and not yet reaped. */
    int XgetNumberOfGroupProcessors() const;
    const XDeviceGroupTable& XgetGroupTable() const { return m_group; }
    /** Runs after every project-group message the service took, once its listeners have the
        new group; the daemon rereads its network GPIO configuration there. Set before the
        service starts. */
    void XsetProjectGroupTakenCallback(std::function<void()> callback) { m_projectGroupTaken = std::move(callback); }

    // ---- Incoming frames ---------------------------------------------------------------------

    void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;
    void XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                               const juce::MemoryBlock& frame, uint32_t length) override;

    /** Pushes the frame on the update connection with that ID (no reply). */
    bool XsendDSPTCPUpdateMessage(int connectionID, XDravikMessage* frame);
    /** Closes the update connection with that ID (a client that does not keep up with what is
        pushed to it): its connection ends within moments, and its removal is reported as for
        any connection that ends. False for an ID the service does not know. */
    bool XcloseUpdateConnection(int connectionID);

    bool xhandleTCPInternalTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                  const char* data, uint32_t dataLength, XDravikMessage* reply);
    bool xhandleTCPDeviceReset();
    bool xhandleUDPRunCommand(XDravikMessage* frame);
    bool xhandleUDPDeviceReset(XDravikMessage* frame);
    bool xhandleUDPDeviceEthernetSetup(XDravikMessage* frame);
    bool xhandleUDPTestMessage(const juce::String& requesterMac);
    bool xhandleUDPTestResponseMessage(uint64_t senderID);

    bool XisResetRequested() const { return m_resetRequested; }
    int XgetNumberOfUpdateConnections() const;

    // ---- Request transport and update connections --------------------------------------------

    /** Sends on the device's control connection and waits for the reply; true only for "Ok",
        replyLength then holds its length. */
    bool xtcpSendControlCommandAndGetReply(XDeviceID* device, XDravikMessage* message, juce::MemoryBlock& reply,
                                           unsigned int& replyLength);
    bool xtcpSendControlCommandNoReply(XDeviceID* device, XDravikMessage* message);
    /** Makes sure the device's update connection exists, then sends on it without waiting. */
    bool xtcpSendUpdateAysncCommand(XDeviceID* device, XDravikMessage* message);

    bool XsendSimpleTCPCommand(XDeviceID* device, OrvaneDravikCommandID command);
    bool XsendSimpleTCPStringCommand(XDeviceID* device, OrvaneDravikCommandID command);
    bool XsendTCPCommand(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                         const juce::String& data);
    bool XsendTCPCommandNoReply(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                const juce::String& data);
    bool XsendTCPStringCommand(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                               const juce::String& data);
    bool XsendTCPStringCommandNoReply(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                      const juce::String& data);
    bool XsendTCPBinaryCommand(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                               const void* bytes, uint32_t length);
    bool XsendTCPBinaryCommandNoReply(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                      const void* bytes, uint32_t length);
    /** One segment per pair of target and data, up to the shorter array. */
    bool XsendTCPMultiSegmentCommand(XDeviceID* device, OrvaneDravikCommandID command,
                                     const XDravikTextPointerArray& targets, const XDravikTextPointerArray& data);
    bool XsendTCPMultiSegmentStringCommand(XDeviceID* device, OrvaneDravikCommandID command,
                                           const XDravikTextPointerArray& targets,
                                           const XDravikTextPointerArray& data);

    /** Opens the update connection (with the start-up subscriptions) unless it exists; true
        only when this call made it. */
    bool xcheckAndCreateUpdateTCPConnection(uint64_t deviceID, const juce::String& host, int port);
    /** Whether a device listener follows the device; true with no device listener at all. */
    bool xisDeviceFollowed(uint64_t deviceID) const;
    bool xunscribeAllforUpdateTCPConnection(uint64_t deviceID, const juce::String& host, int port);
    bool XsendDSPSubscriptionMessage(XDeviceID* device, const XDravikTextPointerArray& targets);
    bool XsendDSPUnsubscriptionMessage(XDeviceID* device, const XDravikTextPointerArray& targets);
    bool XreconnectRemoteDeviceUpdateConnection(XDeviceID* device);
    bool XdisconnectRemoteDevice(XDeviceID* device, bool control, bool update);

    /** Calls XDeviceLocalProgressUpdate on every device listener (long transfers). */
    void xreportProgress(uint64_t deviceID, bool started, bool finished, const juce::String& text, double fraction);

    // ---- Requests of the device catalogue ----------------------------------------------------
    // (settings, loads, reads, file transfers, DSP and control values; declared below by
    // their own source files' subjects)

    // ---- Constants ---------------------------------------------------------------------------
    static constexpr int C_controlPort = 19150;
    static constexpr int C_updatePort = 19151;
    static constexpr int C_groupPort = 19152;
    /** Group sender threads at most at once. Connections of the group pool are opened one at
        a time under the pool's lock, so more would only wait there. */
    static constexpr int C_maxGroupSenders = 8;
    /** Group sends waiting for a sender at most: every member of the largest group a
        "ProjectGroup" frame can name (2 MiB of 8-byte IDs). */
    static constexpr size_t C_maxPendingGroupSends = 262144;
    static constexpr int C_udpPort = 19153;
    static constexpr int C_serviceTurnMs = 1000;
    static constexpr int C_serverStopTimeoutMs = 120000;
    static constexpr int C_serverWakeIntervalMs = 100;
    static constexpr size_t C_replyBlockSize = 1024;
    /** Keep-alive replies of this device ID never open an update connection. */
    static constexpr uint64_t C_noUpdateConnectionDeviceID = 99;

protected:
    /** The pools and the UDP client, guarded by m_clientLock: a request holds the read lock
        for its whole run, XstopClient the write lock while it deletes them. */
    struct ClientSide
    {
        XTCPDravikClient* control = nullptr;
        XTCPDravikClient* update = nullptr;
        XTCPDravikClient* group = nullptr;
        XUDPClient* udp = nullptr;
    };

private:
    // Lifecycle helpers.
    std::unique_ptr<XTCPServer> xcreateTCPServer(int port, const char* name, bool logStart, bool logged,
                                                 juce::Array<int>* failedPorts, bool& failed);
    void xcreateUDPServer(juce::Array<int>* failedPorts, bool& failed);
    void xstopServers();
    void xstopServerThread(XTCPServer& server);
    void xstopGroupProcessors();
    /** A group sender's next send: false when there is none, or the sender is stopping; the
        sender then ends and no longer counts as active. */
    bool xtakeNextGroupSend(XDravikGroupSend& next, bool stopping);

    // Frame helpers.
    static std::unique_ptr<XDravikMessage> xcreateMessage(OrvaneDravikCommandID command);
    static void xcopyToReply(const void* bytes, uint32_t length, juce::MemoryBlock& reply, uint32_t* replyLength);
    static void xwriteErrorReply(int code, juce::MemoryBlock& reply, uint32_t* replyLength);
    static void xwriteMessageReply(const XDravikMessage& message, juce::MemoryBlock& reply, uint32_t* replyLength);
    void xcopyPrebuiltFrame(const XDravikMessage& frame, juce::MemoryBlock& reply, uint32_t* replyLength);

    // Incoming helpers.
    void xhandleTCPRequest(int connectionID, OrvaneDravikCommandID command, const juce::MemoryBlock& message,
                           uint32_t length, juce::MemoryBlock& reply, uint32_t* replyLength);
    void xhandleTCPFileRequest(OrvaneDravikCommandID command, const juce::MemoryBlock& message, uint32_t length,
                               juce::MemoryBlock& reply, uint32_t* replyLength);
    void xhandleTCPProjectGroup(const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                                uint32_t* replyLength);

    // Heartbeat helpers.
    bool xsendBroadcastBytes(const juce::MemoryBlock& bytes, bool alsoToAll);
    bool xreadDeviceInfoSegments(XDravikMessage* frame, XDravikDeviceID& identity, bool wan,
                                 uint64_t expectedDeviceID, XUDPAddressing& addressing, juce::String& ipText);
    bool xqueryDeviceInfo(uint64_t deviceID, const juce::String& ipAddress, int port, juce::MemoryBlock& reply,
                          uint32_t& replyLength);
    unsigned int xgetOwnStatusWord() const;
    juce::String xgetOwnMacText() const;
    uint64_t xgetOwnDeviceID() const;

    // Transport helpers.
    bool xsendCommand(const char* logText, XDeviceID* device, XDravikMessage& message, bool built, bool waitForOk);
    void xcollectStartupSubscriptions(uint64_t deviceID, XDravikTextPointerArray& targets);

    // ---- State --------------------------------------------------------------------------------
    std::atomic<XDeviceID*> m_ownIdentity { nullptr };
    /** The own MAC text; rebuilt by XstartService, read by the MAC checks of every thread. */
    juce::String m_ownMacText;
    mutable juce::CriticalSection m_ownMacLock;

    std::atomic<bool> m_heartbeatOn { false };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_server { false };
    std::atomic<bool> m_deviceInfoQuery { false };
    std::atomic<bool> m_heartbeat { false };
    std::atomic<bool> m_filter { false };
    std::atomic<bool> m_constructNewProxy { false };
    std::atomic<bool> m_resetRequested { false };

    /** The status word the heartbeat and the keep-alive reply were last built with; -1 forces
        a rebuild. Guarded by m_frameLock. */
    std::int64_t m_statusCache = 0;

    std::unique_ptr<XTCPServer> m_controlServer;
    std::unique_ptr<XTCPServer> m_updateServer;
    std::unique_ptr<XTCPServer> m_groupServer;
    std::unique_ptr<XUDPDravikServer> m_udpServer;

    ClientSide m_clients;
    juce::ReadWriteLock m_clientLock;
    XTCPDravikClientTiming m_clientTiming;

    /** Update connections by ID. Pushes hold the read lock while they write, so a connection
        leaves the table (and may then be deleted) only when no push uses it. */
    juce::HashMap<int, XTCPDravikProcessor*> m_connections { 101 };
    XUnique32BitID m_connectionIDs;
    juce::ReadWriteLock m_connectionLock;
    /** Set while the update server is being closed: new connections get no ID then. */
    bool m_acceptUpdateConnections = true;

    juce::Array<uint64_t> m_interestedDevices;
    mutable juce::CriticalSection m_interestedLock;

    XConcurrentListenerList<XDravikDeviceServiceListener> m_deviceListeners;
    XConcurrentListenerList<XDravikDSPServiceListener> m_dspListeners;
    XConcurrentListenerList<XDravikControlCommandListener> m_controlListeners;

    /** The prebuilt frames; rebuilt in place under m_frameLock, copied out under it. The
        start-up keep-alive is borrowed by the pools and changes only while they are down. */
    XDravikNumericMessage m_startupKeepAlive;
    XDravikNumericMessage m_keepAliveReply;
    XDravikStringMessage m_deviceInfoRequest;
    XDravikStringMessage m_deviceInfoReply;
    XDravikStringMessage m_heartbeatFrame;
    juce::CriticalSection m_frameLock;

    XDravikResetProcessor m_resetProcessor;

    XDeviceGroupTable m_group;
    std::function<void()> m_projectGroupTaken;
    juce::Array<XTCPDravikGroupMessageProcessor*> m_groupProcessors;
    mutable juce::CriticalSection m_processorListLock;
    /** The sends waiting for a group sender and the senders still taking sends; guarded by
        m_groupSendLock (taken after m_processorListLock when both are needed). */
    std::deque<XDravikGroupSend> m_pendingGroupSends;
    int m_activeGroupSenders = 0;
    juce::CriticalSection m_groupSendLock;

    // =========================================================================================
    // Requests of the catalogue
    // Settings and actions (XDravikServiceSettingRequests.cpp), image loads
    // (XDravikServiceLoadRequests.cpp), reads (XDravikServiceReadRequests.cpp), file transfers
    // (XDravikServiceFileTransfer.cpp), DSP and control values (XDravikServiceValueRequests.cpp).
    // Each takes the device's identity (a Dravik one for everything sent over TCP), runs on the
    // caller's thread and returns true on success; failures are logged.
    // =========================================================================================
public:
    // ---- Settings and actions: one "Set", "SetStr" or "Run" segment each ---------------------
    bool XsendDeviceFrontPanelFlashRequest(XDeviceID* device, bool on);
    bool XsendDeviceMuteRequest(XDeviceID* device, bool mute);
    bool XsendDeviceSchedulerEnableRequest(XDeviceID* device, bool enable);
    bool XsendDeviceControllerEnableRequest(XDeviceID* device, bool enable);
    /** Returns once the frame is written. */
    bool XsendDeviceSamplingRateSetRequest(XDeviceID* device, OrvaneDSPSamplingRate rate);
    bool XsendDevicePresetRecall(XDeviceID* device, unsigned int presetNumber);
    bool XsendDevicePowerOnPresetRequest(XDeviceID* device, uint16_t presetNumber);
    bool XsendDeviceNameChangeRequest(XDeviceID* device, const juce::String& name);
    bool XsendDevicePasswordChangeRequest(XDeviceID* device, const juce::String& password);
    bool XsendDeviceNetlistInitRequest(XDeviceID* device);
    bool XsendDeviceNetlistRunRequest(XDeviceID* device);
    bool XsendDeviceInitializedRequest(XDeviceID* device);
    bool XsendDeviceClearUserDataRequest(XDeviceID* device);
    /** Starts the CPU upgrade from "/root/tmp/Firmware.zip"; returns once the frame is written. */
    bool XsendDeviceFirmwareUpgradeRunRequest(XDeviceID* device);
    /** Upgrade types 0 to 8 (OrvaneDravikFWUpgradeType); any other is refused unsent. Returns
        once the frame is written. */
    bool XsendDeviceFirmwareUpgradeSetRequest(XDeviceID* device, int upgradeType);
    bool XsendDeviceLogPrepareRequest(XDeviceID* device);

    bool XsendDeviceBTEnable(XDeviceID* device, bool enable);
    bool XsendDeviceBTBroadcastName(XDeviceID* device, const juce::String& name);
    bool XsendDeviceBTPairing(XDeviceID* device, bool on);
    bool XsendDeviceBTConnectionMode(XDeviceID* device, OrvaneBluetoothConnectMode mode);
    bool XsendDeviceBTLEDEnable(XDeviceID* device, bool enable);
    bool XsendDeviceBTSupportedProfile(XDeviceID* device, OrvaneBluetoothProfile profile);
    bool XsendDeviceBTPINEnable(XDeviceID* device, bool enable);
    bool XsendDeviceBTPINCode(XDeviceID* device, const juce::String& code);
    bool XsendDeviceBTClearPairing(XDeviceID* device);
    bool XsendDeviceBTDisconnect(XDeviceID* device);
    bool XsendDeviceBTConfigApply(XDeviceID* device);

    bool XsendDeviceUSBEnable(XDeviceID* device, bool enable);
    bool XsendDeviceUSBName(XDeviceID* device, const juce::String& name);
    bool XsendDeviceUSBConnectionType(XDeviceID* device, OrvaneUSBConnectionType type);
    bool XsendDeviceUSBConfigApply(XDeviceID* device);

    bool XsendDeviceAmpMicName(XDeviceID* device, const juce::String& name);
    bool XsendDeviceAmpCh1Name(XDeviceID* device, const juce::String& name);
    bool XsendDeviceAmpCh2Name(XDeviceID* device, const juce::String& name);
    bool XsendDeviceAmpCh3Name(XDeviceID* device, const juce::String& name);
    bool XsendDeviceAmpCh4Name(XDeviceID* device, const juce::String& name);
    bool XsendDeviceAmpCh1Test(XDeviceID* device, int value);
    bool XsendDeviceAmpCh2Test(XDeviceID* device, int value);
    bool XsendDeviceAmpCh3Test(XDeviceID* device, int value);
    bool XsendDeviceAmpCh4Test(XDeviceID* device, int value);
    bool XsendDeviceAmpTestTone(XDeviceID* device, int value);
    bool XsendDeviceAmpTestVolume(XDeviceID* device, int value);
    bool XsendDeviceAmpStartTest(XDeviceID* device, int value);
    bool XsendDeviceAmpStandby(XDeviceID* device, int value);
    bool XsendDeviceAmpMasterMute(XDeviceID* device, int value);
    bool XsendDeviceAmpCh1Mute(XDeviceID* device, int value);
    bool XsendDeviceAmpCh2Mute(XDeviceID* device, int value);
    bool XsendDeviceAmpCh3Mute(XDeviceID* device, int value);
    bool XsendDeviceAmpCh4Mute(XDeviceID* device, int value);
    /** The four output configurations and "ConfigApply" in one frame. */
    bool XsendDeviceAmpChannelConfig(XDeviceID* device, int out1, int out2, int out3, int out4);

    /** The clock text in the form of XUtility::XgetSystemClock. */
    bool XloadDeviceRTClock(XDeviceID* device, const juce::String& clock);
    bool XloadDeviceDNSIp(XDeviceID* device, const uint8_t* address);
    bool XloadDeviceTimeZone(XDeviceID* device, const juce::String& timeZone);
    bool XloadDeviceNTPEnable(XDeviceID* device, bool enable);
    bool XperformTcpTest(XDeviceID* device);

    /** Project ID, netlist and schematic hashes and sizes in one "SetStr" frame. */
    bool XsetDeviceConfigInfo(XDeviceID* device, const juce::String& projectID, const juce::String& netlistHash,
                              uint32_t netlistSize, const juce::String& schematicHash, uint32_t schematicSize);
    /** One "/Dev/PresetDelete" segment per preset number, all in one frame. */
    bool XremoveDevicePreset(XDeviceID* device, const juce::Array<uint16_t>& presetNumbers);

    /** Network set-up: over TCP as a 17-byte block; when that fails, as a "SetEthernet"
        broadcast addressed by MAC, so that a device whose addresses do not fit the local
        network is still reached. The second and third address sets are accepted and not sent. */
    bool XsendDeviceEthernetSetupRequest(XDeviceID* device, const uint8_t* ipAddress, const uint8_t* gateway,
                                         const uint8_t* subnetMask, uint8_t dhcp, const uint8_t* dnsServer,
                                         const uint8_t* ipAddress2, const uint8_t* gateway2,
                                         const uint8_t* subnetMask2, uint8_t dhcp2, const uint8_t* ipAddress3,
                                         const uint8_t* gateway3, const uint8_t* subnetMask3, uint8_t dhcp3);
    /** "Reset" over TCP, or (when that is off or fails) as a broadcast addressed by MAC. The
        upgrade tool's build makes the broadcast of either request on every interface only. */
    bool XsendDeviceRemoteResetRequest(XDeviceID* device, bool byTCP, bool byUDP);
    /** Asks the device, by broadcast, to answer with a UDP test response; the answer reaches
        the device listeners' XDeviceUDPTestResultReceived. True once the request is built. */
    bool XperformUdpTest(XDeviceID* device);
    bool XperformUdpTestOnInterface(XDeviceID* device, const juce::String& interfaceAddress);

    // ---- Image loads: one binary frame holding the whole image ------------------------------
    bool XloadDeviceNetlist(XDeviceID* device, const void* bytes, uint32_t length);
    bool XloadDeviceSchematic(XDeviceID* device, const void* bytes, uint32_t length);
    bool XloadDeviceGroupID(XDeviceID* device, const void* bytes, uint32_t length);
    bool XloadDevice3rdPartyConfig(XDeviceID* device, const void* bytes, uint32_t length);
    bool XloadDeviceCardConfigInfo(XDeviceID* device, const void* bytes, uint32_t length);
    /** Presets 0 to 199 ("/Dev/Preset/1" to "/Dev/Preset/200"); others are refused unsent. */
    bool XloadDevicePresetData(XDeviceID* device, unsigned int presetNumber, const void* bytes, uint32_t length);
    bool XloadDeviceFirmware(XDeviceID* device, const void* bytes, uint32_t length);
    bool XloadDeviceVessaAmpTAS5822Command(XDeviceID* device, const void* bytes, uint32_t length);

    // ---- Reads ---------------------------------------------------------------------------
    // Outputs are reset first; a target the reply lacks leaves its output at the reset value.
    bool XreadDeviceConfigInfo(XDeviceID* device, juce::String& projectID, juce::String& netlistHash,
                               uint32_t& netlistSize, juce::String& schematicHash, uint32_t& schematicSize);
    bool XreadDeviceResourceInfo(XDeviceID* device, int& temperature, int& pmdaUsed1, int& dmdaUsed1,
                                 int& extMemUsed1, int& pmdaUsed2, int& dmdaUsed2, int& extMemUsed2,
                                 int& dspWriteErrors);
    bool XreadDeviceBluetoothInfo(XDeviceID* device, bool& enabled, juce::String& broadcastName, bool& pairing,
                                  bool& led, OrvaneBluetoothConnectMode& connectMode, OrvaneBluetoothProfile& profile,
                                  bool& pinEnabled, juce::String& pinCode);
    bool XreadDeviceUSBInfo(XDeviceID* device, bool& enabled, juce::String& name, OrvaneUSBConnectionType& type);
    /** names: microphone, then channels 1 to 4 (5 entries); values: the 27 numbers in the
        order of C_ampInfoNumberTargets. Both arrays are resized. */
    bool XreadDeviceAmpInfo(XDeviceID* device, juce::StringArray& names, juce::Array<int>& values);
    /** True only when the reply carried a non-empty "/Sys/Clock"; clock is untouched otherwise. */
    bool XreadDeviceRTClock(XDeviceID* device, juce::String& clock);
    /** The enable flag and, when it is on, the hash of the named file on the device. */
    bool XreadDeviceSchedulerInfo(XDeviceID* device, const juce::String& fileName, bool& enabled,
                                  juce::String& hash);
    bool XreadDeviceControllerInfo(XDeviceID* device, const juce::String& fileName, bool& enabled,
                                   juce::String& hash);

    // Image reads: the image is copied to the start of the buffer; one larger than the buffer
    // is refused.
    bool XreadDeviceNetlist(XDeviceID* device, void* buffer, uint32_t bufferLength);
    bool XreadDeviceSchematic(XDeviceID* device, void* buffer, uint32_t bufferLength);
    bool XreadDevicePresetData(XDeviceID* device, unsigned int presetNumber, void* buffer, uint32_t bufferLength);
    bool XreadDevice3rdPartyConfig(XDeviceID* device, void* buffer, uint32_t bufferLength);
    bool XreadDeviceFirmware(XDeviceID* device, void* buffer, uint32_t bufferLength);
    /** length: the buffer's size in, the snapshot's size out (0 on a failed read-back). */
    bool XreadDeviceCurrentDSPValue(XDeviceID* device, void* buffer, uint32_t& length);
    /** The preset table: each preset below count (and below 200) is first reset to status 255,
        size 0 and empty texts; then every preset below count that the device holds gets status
        0 with its size, name and hash. The four arrays hold count entries each; without one
        the request is refused with a line. */
    bool XreadDevicePresetInfo(XDeviceID* device, uint8_t* status, uint32_t* sizes, juce::String* names,
                               juce::String* hashes, int count);

    // ---- File transfers in chunks of C_fileChunkSize ----------------------------------------
    bool XloadDeviceFile(XDeviceID* device, const juce::String& fileName, const void* bytes, uint32_t length);
    /** length is the file's size as the caller knows it; the buffer holds that many bytes. */
    bool XreadDeviceFile(XDeviceID* device, const juce::String& fileName, void* buffer, uint32_t length);
    bool XreadDeviceFileInfo(XDeviceID* device, const juce::String& fileName, uint32_t& size, juce::String& hash);
    bool XdeleteDeviceFile(XDeviceID* device, const juce::String& fileName);
    /** The target of one chunk: the file name and "[start end total]". */
    static juce::String XmakeFileChunkTarget(const juce::String& fileName, uint32_t start, uint32_t end,
                                             uint32_t total);

    // ---- DSP ("/DSP/", whole numbers) and control ("/CTL", "/D_B/", texts) values --------------
    bool XsendDSPWrite(XDeviceID* device, const juce::String& target, int value);
    bool XsendCTLWrite(XDeviceID* device, const juce::String& target, const juce::String& value);
    /** key: the 64-bit hash of the target text; a reply for another target is no answer. */
    bool XsendDSPRead(XDeviceID* device, const juce::String& target, juce::int64 key, int& value);
    bool XsendCTLRead(XDeviceID* device, const juce::String& target, juce::int64 key, juce::String& value);
    /** Reads the values of the device's own-family parameters, 20 per frame, and hands each to
        the DSP listeners' XDSPDravikDataUpdated. Other kinds of parameter are skipped. */
    bool XsendDeviceDSPMultipleRead(XDeviceID* device, const juce::Array<class XDSPParameterID*>& parameters);
    /** The same for control values, all in one frame. */
    bool XsendDeviceCTLMultipleRead(XDeviceID* device, const juce::Array<class XDSPParameterID*>& parameters);
    /** The text of the "Set" frame without its ESC and CR; nothing is sent. */
    bool XobtainDSPWriteCommandString(XDeviceID* device, const juce::String& target, int value, juce::String& text);
    /** The text of the "Get" frame without its ESC and CR; nothing is sent. */
    bool XobtainDSPReadCommandString(XDeviceID* device, const juce::String& target, juce::String& text);

    /** Largest part of a file one chunk carries. */
    static constexpr uint32_t C_fileChunkSize = 1048576;
    /** Parameters per frame of a DSP bulk read, and the pause after each frame. */
    static constexpr int C_bulkReadBatchSize = 20;
    static constexpr int C_bulkReadPauseMs = 20;
    /** Presets a device holds; numbers 0 to 199. */
    static constexpr unsigned int C_presetCount = 200;
    /** Bytes of one record of the preset table. */
    static constexpr uint32_t C_presetInfoRecordSize = 80;
    static const char* const C_ampInfoNumberTargets[27];
    static const char* const C_ampInfoNameTargets[5];

private:
    /** The identity as a Dravik one, or null after logging "XDravikService::<operation>: Null
        device to send to! Operation aborted!". */
    static XDravikDeviceID* xrequireDravikDevice(XDeviceID* device, const char* operation);
    /** Sends the frame on the device's control connection and waits for the reply. True only
        for a non-empty "Ok"; otherwise failureText is logged. */
    bool xsendAndReceiveOk(XDravikDeviceID& device, const XDravikMessage& message, juce::MemoryBlock& reply,
                           uint32_t& replyLength, const juce::String& failureText);
    /** An information read: one frame with each target and data "0"; values[i] receives the
        value of targets[i] ("" when absent): of its last segment, or with firstValueOnly of the
        first segment that has a value. */
    bool xreadInformation(XDravikDeviceID& device, const char* operation, OrvaneDravikCommandID command,
                          const char* const* targets, int count, juce::StringArray& values,
                          bool firstValueOnly = false);
    bool xreadFeatureWithFileHash(XDeviceID* device, const char* operation, const char* target,
                                  const juce::String& fileName, bool& enabled, juce::String& hash);
    bool xloadImage(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target, int label,
                    const void* bytes, uint32_t length);
    /** An image read into the buffer; length is the buffer size in and the image size out. */
    bool xreadImage(XDeviceID* device, const char* operation, const juce::String& target, int label,
                    const char* readBackText, void* buffer, uint32_t& length, bool currentValue);
    /** Starts a frame of the command addressed by MAC: "/Int/SrcMac" (own) and "/Int/DestMac"
        (the device's). */
    bool xstartMacAddressedFrame(XDravikStringMessage& message, OrvaneDravikCommandID command, XDeviceID* device);
    /** The UDP fall-back of the network set-up and reset requests: the frame on every interface
        and, where the program's profile says so, once more to 255.255.255.255; the result of the
        broadcast on every interface. */
    bool xudpSendFallbackBroadcast(XDravikMessage* frame);
    void xdeliverValues(uint64_t deviceID, XDravikMessage& reply);
    /** A read of one target, built into request: the reply, read as parsed, must answer with
        the key's target first; value receives that segment's data. Nothing is sent when built
        is false (a failed build). */
    bool xreadSingleValue(XDeviceID* device, const char* operation, const XDravikMessage& request, bool built,
                          XDravikMessage& parsed, juce::int64 key, juce::String& value);
    bool xsendSettingValue(XDeviceID* device, OrvaneDravikCommandID command, const char* target,
                           const juce::String& data, bool waitForReply);
    static juce::String xpresetTarget(unsigned int presetNumber);

    JUCE_DECLARE_NON_COPYABLE(XDravikService)
};
