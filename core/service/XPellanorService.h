#pragma once
// The process-wide speaker of the frame-based protocol of the older Pellanor device family,
// linked into all three programs; only the control engine starts it.
//
// It owns a TCP server on port 10001 (when started with the server flag), UDP servers on the
// ports 10002, 10006 (DSP value broadcasts, filtered by the devices of interest) and 10003,
// one pooled TCP client and one pooled UDP client. Started with the server and heartbeat
// flags it announces the own identity: device information when its thread starts and a
// heartbeat (CPU command 0x8000, the status word as sequence number) every second. Requests to
// devices run on the caller's thread; what devices send reaches the two listener interfaces.
//
// The operations are spread over several source files by subject: lifecycle, thread,
// heartbeat, device information and the UDP senders (XPellanorService.cpp); the TCP senders
// with their reply check and busy repeat, and the segmented transfers
// (XPellanorServiceTransport.cpp); the catalogue of device requests
// (XPellanorServiceRequests.cpp); incoming frames and the receiving side of bulk loads
// (XPellanorServiceIncoming.cpp).
//
// Threads: the owner's (start, stop, suspend, resume, registration); the service thread
// (device information, heartbeats); the UDP servers' threads and processors and the TCP
// connections' threads (incoming frames, the filter); any number of requesting threads.
#include "identity/XDeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "foundation/XLabelText.h"
#include "network/XConcurrentListenerList.h"
#include "network/XServerListener.h"
#include "network/XTCPClient.h"
#include "network/XTCPServer.h"
#include "network/XUDPClient.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "pellanor/XPellanorMessage.h"
#include "pellanor/XUDPPellanorServer.h"
#include "service/XPellanorDSPServiceListener.h"
#include "service/XPellanorDeviceServiceListener.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class XDSPParameterID;

/** The kinds of image a device may load into this side, one receive slot each. */
enum XPellanorBulkLoadType : uint8_t
{
    PellanorBulkLoad_Netlist = 0,
    PellanorBulkLoad_Schematic = 1,
    PellanorBulkLoad_Firmware = 2,
    PellanorBulkLoad_Preset = 3,
    PellanorBulkLoad_File = 4,
    PellanorBulkLoad_MiniPanel = 5,
    PellanorBulkLoad_Count = 6
};

/** The step of a bulk load a received frame is. */
enum XPellanorBulkLoadAction : uint8_t
{
    PellanorBulkLoad_Begin = 0,
    PellanorBulkLoad_Segment = 1,
    PellanorBulkLoad_End = 2
};

/** The direction of a segmented transfer. */
enum XPellanorCommandSequenceType : uint8_t
{
    PellanorSequence_Read = 0, ///< from the device into the caller's image
    PellanorSequence_Load = 1  ///< from the caller's image to the device
};

/** The load-type byte of a transfer's begin frame; every transfer of the system sends 0. */
enum XPellanorDataLoadType : uint8_t
{
    PellanorDataLoad_Default = 0
};

/** What a handler of a received frame makes of it; TCP replies carry it as result code. */
enum XPellanorHandlerStatus : uint8_t
{
    PellanorStatus_Done = 0,
    PellanorStatus_UDPResultIgnored = 128,   ///< a UDP CPU frame with a non-zero result code
    PellanorStatus_DeviceInfoMismatch = 129, ///< device information not of its sender
    PellanorStatus_UnexpectedPayload = 130,
    PellanorStatus_UnexpectedCommand = 131,  ///< or an unknown bulk action
    PellanorStatus_BulkInProgress = 133,     ///< a begin while that kind is being loaded
    PellanorStatus_BulkNotInProgress = 134,  ///< a segment or end without a begin
    PellanorStatus_ReceiveFileError = 135,   ///< receive file not deletable or openable, or no stream
    PellanorStatus_BulkSequenceError = 136,  ///< a segment out of sequence or empty
    PellanorStatus_PCConfigFileError = 137   ///< old PC configuration file not deletable
};

class XPellanorService : public juce::Thread, public XServerListener, public XMessageFilterListener
{
public:
    /** Programs use the one instance of XgetInstance. Further instances exist only where two
        must run side by side in one process (tests). */
    XPellanorService();
    /** Closes any open receive stream; stops nothing: the owner stops the service first. */
    ~XPellanorService() override;

    /** The program's instance; never null. */
    static XPellanorService* XgetInstance();

    // ---- Lifecycle ---------------------------------------------------------------------------

    /** Stops earlier servers, prepares heartbeat and device information for the identity
        (not owned; it must outlive the service side), opens the UDP servers and, with server
        on, the TCP server; the heartbeat runs when server and heartbeat are both on. True when
        every port opened; otherwise false with the ports that failed in failedPorts (the
        others are open). Does not start the service thread. */
    bool XstartService(XDeviceID* identity, bool server, bool heartbeat, juce::Array<int>& failedPorts);
    /** (Re)creates and starts the TCP and the UDP client; always true. */
    bool XstartClient();
    /** Stops and deletes the clients; waits for requests still using them. Always true. */
    bool XstopClient();
    /** Heartbeat off, servers closed and deleted, the service thread asked to end: it ends
        after its current sleep, so that an XstartService before then keeps it. Clients,
        listeners and the interest set stay. Always true. */
    bool XstopService();
    /** Heartbeat off, clients and servers gone; the service thread keeps running, idle.
        Always true. */
    bool XsuspendService();
    /** Clients and servers back with the flags of the last start; ports that fail are left
        out silently. Always true. */
    bool XresumeServie();

    // ---- Listeners and devices of interest -------------------------------------------------
    void XaddDeviceServiceListener(XPellanorDeviceServiceListener* listener);
    void XremoveDeviceServiceListener(XPellanorDeviceServiceListener* listener);
    void XaddDSPServiceListener(XPellanorDSPServiceListener* listener);
    void XremoveDSPServiceListener(XPellanorDSPServiceListener* listener);

    /** DSP frames on port 10006 are handed on only from these devices. */
    void XaddInterestedDSPBroadcastDeviceID(uint64_t deviceID);
    void XremoveInterestedDSPBroadcastDeviceID(uint64_t deviceID);
    bool XisInterestedDSPBroadcastDeviceID(uint64_t deviceID) const;
    int XgetNumberOfInterestedDSPBroadcastDevices() const;

    // ---- Timing ------------------------------------------------------------------------------
    /** The wait before a request that a busy device (result 20) refused is sent once more. */
    void XsetBusyRetryDelay(int delayMs) { m_busyRetryDelayMs = delayMs; }
    int XgetBusyRetryDelay() const { return m_busyRetryDelayMs; }
    /** The service thread's sleep between two turns (C_heartbeatIntervalMs unless set); the
        sleep under way keeps its length. */
    void XsetServiceTurnInterval(int intervalMs) { m_turnIntervalMs = intervalMs; }
    /** How long a TCP request waits for its reply (the TCP client's limit, 55000 ms by
        default); applied to the client now and to every client XstartClient makes. */
    void XsetReplyTimeout(int timeoutMs);

    // ---- State, for observers ----------------------------------------------------------------
    bool XisHeartbeatRunning() const { return m_heartbeatOn; }
    bool XisClientRunning() const;
    bool XhasTCPServer() const { return m_tcpServer != nullptr; }
    /** Number of UDP servers that listen now (0 to 3). */
    int XgetNumberOfUDPServers() const;

    // ---- Service thread, heartbeat and device information -------------------------------
    /** Device information once (when the heartbeat runs), then a heartbeat every second. An
        exception in a turn is logged and ends the thread. */
    void run() override;
    /** One turn of the service thread after its sleep: the heartbeat, when it runs. */
    virtual void xserviceTurn();
    void xstartStopDeviceHeartBeat(bool on);
    /** Sends the heartbeat now, rebuilt when the own status word changed. */
    bool xsendSystemHeartBeat();
    /** Broadcasts the own device information on every interface. */
    bool xsendSystemDeviceInfo();

    // ---- UDP senders (to port 10002; a null device means every device) -------------------
    bool xudpSendCommand(XDeviceID* device, XPellanorMessage* frame);
    bool xudpSendCommandToSpecificInterfaces(XDeviceID* device, const juce::String& interfaceAddress,
                                             XPellanorMessage* frame);
    bool xudpSendCommandToAllInterfaces(XDeviceID* device, XPellanorMessage* frame);

    // ---- Incoming frames (XPellanorServiceIncoming.cpp) --------------------------------------
    void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* status) override;
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* status) override;
    void XcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length, bool* reject) override;

    /** The handlers of one payload type: the frame's bytes and their number; the TCP ones
        write their reply into reply (enlarging it when needed) and its size into
        replyLength (0: no reply). Each returns an XPellanorHandlerStatus. */
    uint8_t xhandleTCPCPUMessage(int connectionID, const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                 uint32_t* replyLength);
    uint8_t xhandleUDPCPUMessage(const uint8_t* frame, uint32_t length);
    uint8_t xhandleTCPDSPMessage(const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                 uint32_t* replyLength);
    uint8_t xhandleUDPDSPMessage(const uint8_t* frame, uint32_t length);
    uint8_t xhandleTCPMultiDSPMessage(const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                      uint32_t* replyLength);
    uint8_t xhandleUDPMultiDSPMessage(const uint8_t* frame, uint32_t length);
    uint8_t xhandleTCPPCConfigMessage(const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                      uint32_t* replyLength);
    uint8_t xhandleUDPPCConfigMessage(const uint8_t* frame, uint32_t length);
    /** One step of a load into this side by the connection; segment is the received data
        frame (null for begin and end). A load belongs to the connection that began it. */
    uint8_t xhandleBulkDataLoadMessage(int connectionID, XPellanorBulkLoadType type, XPellanorBulkLoadAction action,
                                       XPellanorCPUDataLoadMessage* segment);
    /** Ends the unfinished loads of the connection (every connection for C_allConnections):
        streams closed, slots free; the partial receive files stay until the next begin. */
    void xabandonBulkLoads(int connectionID);
    static constexpr int C_allConnections = 0;

    // =========================================================================================
    // Request transport (XPellanorServiceTransport.cpp). Each sender takes the device first
    // (null fails with "Null device to send to! Operation aborted!"), addresses the frame to
    // it (destination MAC, port type 1, length and checksum) and sends it to its port 10001.
    // =========================================================================================

    /** Sends the frame; the reply, read into a header-only frame, must be valid with result 0. */
    bool xtcpSendCommand(XDeviceID* device, XPellanorMessage* request);
    /** Sends the frame only. */
    bool xtcpSendCommandWithNoReply(XDeviceID* device, XPellanorMessage* request);
    /** Sends the frame and reads the reply into the caller's frame; it must be valid with
        result 0. A busy device (20) gets the frame once more after the busy wait. */
    bool xtcpSendCommandAndGetReply(XDeviceID* device, XPellanorMessage* request, XPellanorMessage* reply);
    /** The same for a request in the extended-length form. */
    bool xtcpSendExtendedMessageCommandAndGetReply(XDeviceID* device, XPellanorMessage* request,
                                                   XPellanorMessage* reply);
    /** A header-only frame of the command, preset 0, sequence 0. */
    bool xtcpSendSimpleCPUCommandMessage(XDeviceID* device, XPellanorCPUCommand command);
    /** An action frame of the command with the action byte. */
    bool xtcpSendSimpleCPUActionCommandMessage(XDeviceID* device, XPellanorCPUCommand command, unsigned char action);
    /** A segmented transfer: begin frame (with the load type), one frame per segment of
        segmentSize bytes (the last one the rest), end frame. dataFrame is loaded by the
        caller with the segment command and the preset number; reads fill image. With zip
        each read reply is awaited at exactly the segment's size. */
    bool xtcpSendCommandSequenceAndGetReply(XDeviceID* device, XPellanorCommandSequenceType direction,
                                            XPellanorCPUCommand beginCommand, XPellanorCPUCommand endCommand,
                                            XPellanorDataLoadType loadType, unsigned short segmentSize,
                                            XPellanorCPUDataLoadMessage* dataFrame, unsigned char* image,
                                            unsigned int length, bool zip, XLabelTextID label);
    /** The same with a file's begin frame (name, size, second text) instead of a load type. */
    bool xtcpSendFileLoadCommandSequenceAndGetReply(XDeviceID* device, XPellanorCommandSequenceType direction,
                                                    XPellanorCPUCommand beginCommand, XPellanorCPUCommand endCommand,
                                                    const juce::String& fileName, const juce::String& secondText,
                                                    unsigned short segmentSize, XPellanorCPUDataLoadMessage* dataFrame,
                                                    unsigned char* image, unsigned int length, XLabelTextID label);

    /** How many bytes the whole Pellanor frame whose first received bytes are given has
        (L + 2, with the 32-bit L of an extended frame); 0 while that cannot be told yet. A
        reply that does not start with 0x04 is whole as it stands. */
    static unsigned int XgetAnnouncedFrameSize(const unsigned char* bytes, unsigned int received);

    // =========================================================================================
    // Requests of the catalogue (XPellanorServiceRequests.cpp). Each takes the device first,
    // runs on the caller's thread, writes its outputs only on success and returns true then;
    // failures are logged.
    // =========================================================================================

    // ---- DSP values ---------------------------------------------------------------------------
    /** Reads one parameter: its fields and value come back into the arguments and go to the
        DSP listeners. */
    bool XsendDSPReadCommand(XDeviceID* device, XDSPOrvaneParameterID* parameter, int* value);
    bool XsendDSPWriteCommand(XDeviceID* device, XDSPOrvaneParameterID* parameter, int value);
    /** Reads the own-family parameters of the list, 70 per exchange, each value to the DSP
        listeners; parameters of other kinds are skipped. False for an empty list. */
    bool XsendDeviceDSPMultiReadRequest(XDeviceID* device, const juce::Array<XDSPParameterID*>& parameters);
    /** The frame of the request as text ("%02x " per byte); empty for a null device. */
    void XobtainDSPWriteCommandString(XDeviceID* device, XDSPOrvaneParameterID* parameter, int value,
                                      juce::String& text);
    void XobtainDSPReadCommandString(XDeviceID* device, XDSPOrvaneParameterID* parameter, juce::String& text);

    // ---- Tests and discovery --------------------------------------------------------------
    bool XperformTcpTest(XDeviceID* device);
    /** Asks the device, on every interface, for a UDP test answer (XDeviceUDPTestResultReceived). */
    bool XperformUdpTest(XDeviceID* device);
    bool XperformUdpTestOnInterface(XDeviceID* device, const juce::String& interfaceAddress);
    /** The answer to a UDP test (0x8037); to every device when device is null. */
    bool XsendDeviceUDPTestResponse(XDeviceID* device);
    /** Asks every device for its information; the answers arrive as XDeviceInfoReceived. */
    bool XsendDeviceInfoRequest();

    // ---- Information reads -------------------------------------------------------------------
    bool XsendNetlistInfoRequest(XDeviceID* device, unsigned int* size, juce::String& hash);
    bool XsendSchematicInfoRequest(XDeviceID* device, unsigned int* size, juce::String& hash);
    /** Seven exchanges of ten presets; the arrays hold C_presetCount entries. A failed
        exchange leaves the entries read before it. */
    bool XsendPresetInfoRequest(XDeviceID* device, unsigned char* flags, juce::String* names, juce::String* hashes);
    bool XreadFileInfoFromDevice(XDeviceID* device, const juce::String& fileName, juce::String& hash,
                                 unsigned int* size);
    bool XreadDeviceRTClock(XDeviceID* device, juce::String& clock);
    bool XreadDeviceHalvatInfo(XDeviceID* device, unsigned char* dnsAddress, juce::String& timeZone, bool* ntp,
                               juce::String& email1, juce::String& email2, juce::String& email3,
                               juce::String& email4, juce::String& email5, juce::String& email6);

    // ---- Image reads (segmented) -------------------------------------------------------------
    bool XreadNetlistFromDevice(XDeviceID* device, unsigned char* image, unsigned int length);
    bool XreadSchematicFromDevice(XDeviceID* device, unsigned char* image, unsigned int length);
    bool Xread3rdPartyConfigFromDevice(XDeviceID* device, unsigned char* image, unsigned int length);
    bool XreadMiniPanelConfigFromDevice(XDeviceID* device, unsigned char* image, unsigned int length);
    /** The current values, as the preset image of preset number C_currentValuePreset. */
    bool XreadCurrentDSPValueFromDevice(XDeviceID* device, unsigned char* image, unsigned int length);
    bool XreadPresetDataFromDevice(XDeviceID* device, unsigned short preset, unsigned char* image,
                                   unsigned int length);
    bool XreadFirmwareFromDevice(XDeviceID* device, unsigned char* image, unsigned int length,
                                 unsigned int segmentSize);
    bool XreadZipFirmwareFromDevice(XDeviceID* device, unsigned char* image, unsigned int length,
                                    unsigned int segmentSize);

    // ---- Loads -------------------------------------------------------------------------------
    bool XloadNetlistInfoToDevice(XDeviceID* device, unsigned int size, const juce::String& hash);
    bool XloadNetlistToDevice(XDeviceID* device, const unsigned char* image, unsigned int length);
    bool XloadSchematicInfoToDevice(XDeviceID* device, unsigned int size, const juce::String& hash);
    bool XloadSchematicToDevice(XDeviceID* device, const unsigned char* image, unsigned int length);
    bool Xload3rdPartyConfigToDevice(XDeviceID* device, const unsigned char* image, unsigned int length);
    /** One extended frame (0x8200) holding the name and the whole image. */
    bool XloadPCPanelConfigToDevice(XDeviceID* device, const juce::String& name, const unsigned char* image,
                                    unsigned int length);
    /** 70 mask bytes. */
    bool XloadPresetMaskToDevice(XDeviceID* device, const unsigned char* mask);
    bool XloadPresetDataToDevice(XDeviceID* device, unsigned short preset, const unsigned char* image,
                                 unsigned int length);
    /** One extended frame (0x8202). */
    bool XloadPCImageFileToDevice(XDeviceID* device, const juce::String& name, const unsigned char* image,
                                  unsigned int length);
    bool XloadMiniPanelConfigToDevice(XDeviceID* device, const unsigned char* image, unsigned int length);
    /** A file under its name on the device, with its hash text, in segments of 4096 bytes. */
    bool XloadFileToDevice(XDeviceID* device, const juce::String& remoteName, const juce::String& hash,
                           const unsigned char* image, unsigned int length);
    /** Firmware loads end with 0x0025, as the devices expect. */
    bool XloadFirmwareToDevice(XDeviceID* device, const unsigned char* image, unsigned int length,
                               unsigned int segmentSize);
    bool XloadZipFirmwareToDevice(XDeviceID* device, const unsigned char* image, unsigned int length,
                                  unsigned int segmentSize);
    /** One extended frame (0x8204). */
    bool XloadAndroidFirmwareToDevice(XDeviceID* device, const juce::String& name, const unsigned char* image,
                                      unsigned int length);
    /** The clock as its 19 characters. */
    bool XloadRTClockToDevice(XDeviceID* device, const juce::String& clock);
    /** Four address bytes. */
    bool XloadDNSIPToDevice(XDeviceID* device, const unsigned char* address);
    bool XloadTimeZoneToDevice(XDeviceID* device, const juce::String& timeZone, bool ntp);
    bool XloadEmailConfigToDevice(XDeviceID* device, const juce::String& email1, const juce::String& email2,
                                  const juce::String& email3, const juce::String& email4,
                                  const juce::String& email5, const juce::String& email6);

    // ---- Device commands ---------------------------------------------------------------------
    /** By TCP and/or by UDP to all interfaces; false when a chosen way failed. */
    bool XsendRemoteResetRequest(XDeviceID* device, bool byTCP, bool byUDP);
    bool XsendDeviceSetConsoleAppRequest(XDeviceID* device, OrvaneConsoleAppFlag application);
    bool XsendDeviceNetlistRunRequest(XDeviceID* device);
    bool XsendDeviceSiteManagerClearConfigRequest(XDeviceID* device);
    bool XsendDeviceSiteManagerConfigReloadRequest(XDeviceID* device);
    /** Returns once the frame is written; no reply is awaited. */
    bool XsendDeviceFirmwareUpgradeRunRequest(XDeviceID* device);
    bool XsendDeviceInitializedRequest(XDeviceID* device);
    bool XsendDeviceClearUserDataRequest(XDeviceID* device);
    bool XsendDeviceNameChangeRequest(XDeviceID* device, const juce::String& name);
    /** The password travels in clear, as the devices expect. */
    bool XsendDevicePasswordChangeRequest(XDeviceID* device, const juce::String& password);
    bool XsendDeviceFrontPanelFlashRequest(XDeviceID* device, bool on);
    bool XsendDeviceMuteRequest(XDeviceID* device, bool on);
    bool XsendDevicePresetRecallRequest(XDeviceID* device, unsigned short preset);
    /** The addresses (four bytes each) and DHCP byte of the device's own interface, Dante
        interface 1 and Dante interface 2. */
    bool XsendDeviceEthernetSetupRequest(XDeviceID* device, const unsigned char* ip, const unsigned char* gateway,
                                         const unsigned char* subnetMask, unsigned char dhcp,
                                         const unsigned char* ip2, const unsigned char* gateway2,
                                         const unsigned char* subnetMask2, unsigned char dhcp2,
                                         const unsigned char* ip3, const unsigned char* gateway3,
                                         const unsigned char* subnetMask3, unsigned char dhcp3);

    // ---- Constants ---------------------------------------------------------------------------
    static constexpr int C_tcpPort = 10001;
    /** Heartbeats, device information, tests and notifications; every UDP send goes here. */
    static constexpr int C_udpPort = 10002;
    /** DSP value broadcasts, admitted only from the devices of interest. */
    static constexpr int C_udpDSPPort = 10006;
    static constexpr int C_udpAuxPort = 10003;
    static constexpr int C_heartbeatIntervalMs = 1000;
    static constexpr int C_serverStopTimeoutMs = 120000;
    static constexpr int C_defaultBusyRetryDelayMs = 2000;
    /** Parameters per multi-read exchange. */
    static constexpr int C_multiReadBatchSize = 70;
    /** Presets of a device, and per preset-information exchange. */
    static constexpr int C_presetCount = 70;
    static constexpr int C_presetInfoBatch = 10;
    /** The preset number under which a device gives its current values. */
    static constexpr unsigned short C_currentValuePreset = 70;
    /** Spare bytes around the image in the buffer of a PC-configuration frame. */
    static constexpr unsigned int C_pcDataFrameSpare = 100;
    static constexpr int C_heartbeatCommand = 0x8000;
    static constexpr int C_deviceInfoCommand = 0x800E;

    /** Six bytes 0xFF: the destination MAC of every frame to all devices. */
    static const unsigned char C_broadcastDestMac[6];
    /** The receive files of the bulk-load kinds (in the settings folder), by type. */
    static const char* const C_receivingBulkLoadFileName[PellanorBulkLoad_Count];

private:
    // ---- Lifecycle helpers -------------------------------------------------------------------
    /** Creates the servers of start steps 5 to 8; failedPorts null drops failures silently. */
    bool xcreateServers(juce::Array<int>* failedPorts);
    std::unique_ptr<XUDPPellanorServer> xcreateUDPServer(int port, bool filtered, juce::Array<int>* failedPorts,
                                                         bool& failed);
    void xstopServers();
    void xstopTCPServerThread(XTCPServer& server);
    /** The frame's bytes as sent by UDP: length field plus 2, at most the buffer size. */
    static const uint8_t* xfinishUDPFrame(XDeviceID* device, XPellanorMessage* frame, uint16_t& size);
    /** Where a UDP frame to the device (or to every device) goes. */
    static juce::String xudpTarget(XDeviceID* device);

    // ---- Transport helpers -------------------------------------------------------------------
    /** The exchange shared by the three senders with a reply: send, read up to the reply's
        announced end, check, repeat once for a busy device. name is the sender's name in the
        log lines. */
    bool xexchange(const char* name, XDeviceID* device, XPellanorMessage* request, bool extended,
                   XPellanorMessage* reply, bool checkReplyBuffer, const char* writeErrorText);
    /** The steps of a segmented transfer after its begin frame is built (name: the sender's
        name in the log lines). */
    bool xrunTransfer(const char* name, XDeviceID* device, XPellanorCommandSequenceType direction,
                      XPellanorCPUMessage& beginFrame, XPellanorCPUCommand beginCommand,
                      XPellanorCPUCommand endCommand, unsigned short segmentSize,
                      XPellanorCPUDataLoadMessage* dataFrame, unsigned char* image, unsigned int length, bool zip,
                      XLabelTextID label);
    /** The report of one segment of a transfer to the device listeners. */
    void xreportProgress(uint64_t deviceID, unsigned int segment, unsigned int segments, XLabelTextID label);
    /** Sends one PC-configuration image in an extended frame. */
    bool xloadPCData(XDeviceID* device, XPellanorCPUCommand command, const juce::String& name,
                     const unsigned char* image, unsigned int length, const char* failureText);
    /** A header-only request sent with xtcpSendCommandAndGetReply; failureText logged on failure. */
    bool xsendHeaderRequest(XDeviceID* device, XPellanorCPUCommand command, unsigned short preset,
                            const char* failureText);
    /** Sends request (loaded by the caller) and reads the reply; failureText on failure. */
    bool xsendRequest(XDeviceID* device, XPellanorMessage& request, XPellanorMessage& reply, const char* failureText);
    /** A DSP frame addressed as for TCP, as text ("%02x " per byte). */
    static juce::String xframeAsText(XDeviceID* device, XPellanorMessage& frame);

    // ---- State --------------------------------------------------------------------------------
    std::atomic<XDeviceID*> m_ownIdentity { nullptr };
    std::atomic<bool> m_heartbeatOn { false };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_server { false };
    std::atomic<bool> m_heartbeat { false };

    std::unique_ptr<XTCPServer> m_tcpServer;
    std::unique_ptr<XUDPPellanorServer> m_udpServer;    // 10002
    std::unique_ptr<XUDPPellanorServer> m_udpDSPServer; // 10006
    std::unique_ptr<XUDPPellanorServer> m_udpAuxServer; // 10003

    /** The clients, guarded by m_clientLock: a request holds the read lock for its whole run,
        XstopClient the write lock while it deletes them. */
    XTCPClient* m_tcpClient = nullptr;
    XUDPClient* m_udpClient = nullptr;
    juce::ReadWriteLock m_clientLock;
    std::atomic<int> m_replyTimeoutMs { XTCPClientConnection::C_replyBudgetMs };
    std::atomic<int> m_busyRetryDelayMs { C_defaultBusyRetryDelayMs };
    std::atomic<int> m_turnIntervalMs { C_heartbeatIntervalMs };

    XConcurrentListenerList<XPellanorDeviceServiceListener> m_deviceListeners;
    XConcurrentListenerList<XPellanorDSPServiceListener> m_dspListeners;

    mutable juce::CriticalSection m_interestLock;
    struct XDeviceIDHash
    {
        static int generateHash(uint64_t key, int upperLimit) noexcept
        {
            return static_cast<int>(key % static_cast<uint64_t>(upperLimit));
        }
    };
    juce::HashMap<uint64_t, uint64_t, XDeviceIDHash> m_interestSet { 101 };

    /** The prebuilt frames, touched only by XstartService and the service thread. */
    XPellanorCPUCommandMessage m_heartbeatFrame;
    XPellanorCPUDeviceInfoMessage m_deviceInfoFrame;
    std::int32_t m_statusCache = 0;
    /** Guards the two frames: a restart rebuilds them while the thread may still send. */
    juce::CriticalSection m_frameLock;

    /** One receiving slot of a bulk-load kind: a load is in progress from an accepted begin
        to its end, writing the accepted segments in order to the slot's stream. */
    struct XBulkLoadSlot
    {
        uint8_t inProgress = 0;
        std::unique_ptr<juce::FileOutputStream> stream;
        uint16_t expectedSegment = 0;
        /** The connection that began the load, and the receive file it writes. */
        int owner = 0;
        juce::File file;
    };
    std::array<XBulkLoadSlot, PellanorBulkLoad_Count> m_bulkLoad;
    /** Guards the slots: two connections may load the same kind at once. */
    juce::CriticalSection m_bulkLoadLock;
    /** The ID the next TCP connection gets (IDs start at 1; C_allConnections is none). */
    std::atomic<int> m_nextConnectionID { 1 };
    /** Closes the slot's stream and frees it, leaving its receive file; under
        m_bulkLoadLock. */
    void xabandonBulkLoadSlot(XBulkLoadSlot& slot);
    /** Gives the own identity the name and has the settings save their own identity; false
        when there is no own identity or saving failed. */
    bool xrenameOwnDevice(const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE(XPellanorService)
};
