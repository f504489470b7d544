#pragma once
// The proxy of one endpoint of the Dante audio network. Besides the identity (an
// XDanteDeviceID) it mirrors what the identity does not hold: the state of the device's two
// network interfaces, its clocking, its unicast latency and up to 128 transmit and 128
// receive channels.
//
// It is fed through its update handlers: each compares what it is given with what is stored,
// stores what differs and broadcasts the action of what changed, so that the physical device
// that wraps the proxy reads the new values back through the getters. The configuration and
// device commands are accepted and send nothing: no control channel to the device exists.
//
// Without a Dante identity every operation that needs one does nothing and every getter of an
// identity value answers its default. The proxy takes no lock of its own.
#include "proxies/XDeviceProxy.h"

#include "identity/XDanteDeviceID.h"

#include <array>
#include <cstdint>

/** The clock state of one interface, as the Dante network reports it. */
enum OrvaneDanteClockState : std::int32_t
{
    OrvaneDanteClockState_Unknown = 0
};

/** The state of the device's clock servo, as the Dante network reports it (6: none yet). */
enum OrvaneDanteClockServoState : std::int32_t
{
    OrvaneDanteClockServoState_None = 6
};

class XDanteDeviceProxy : public XDeviceProxy
{
public:
    static const juce::String C_defaultDanteDeviceImageName; // "device_dante_png"
    static const XDanteDeviceID::NumberList C_emptyAvailableList;
    static constexpr int C_networkViewGUIObjectID = 410007;
    static constexpr int C_maxInterfaces = XDanteDeviceID::C_interfaceCount;
    static constexpr int C_maxChannels = 128;
    /** The IO type of the points a Dante device offers (network audio). */
    static constexpr int C_danteIOType = 2;

    template <class T>
    using ChannelArray = std::array<T, C_maxChannels>;

    /** Takes the identity over (XDeviceProxy). */
    explicit XDanteDeviceProxy(XDeviceID* identity);
    ~XDanteDeviceProxy() override = default;

    // ---- Overridden device-proxy operations ---------------------------------------------------
    /** On a change: action 16, and the network tick joined (online) or left (offline). */
    bool XsetProxyOnlineStatus(bool online) override;
    /** Interface 0's MAC, IP and DHCP flag; null or false without a Dante identity. */
    std::optional<XMacAddress> XgetDeviceMacAddress() const override;
    std::optional<XIPAddress> XgetDeviceIPAddress() const override;
    bool XgetDeviceDHCPEnableFlag() const override;
    int XgetNetworkViewGUIObjectID() const override { return C_networkViewGUIObjectID; }
    juce::String XgetDeviceImageName() const override { return C_defaultDanteDeviceImageName; }
    /** Network audio points: behaviour 0 the inputs, 1 the outputs; anything else 0. */
    int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const override;
    /** The device's presence comes from the Dante network's reports, not from a countdown:
        each tick only asks for the interface statistics when they are wanted. */
    void XtimerCallback() override;

    // ---- Identity values (defaults without a Dante identity) ------------------------------------
    std::uint64_t XgetDanteDeviceManufacturerID() const;
    std::uint64_t XgetDanteDeviceModelID() const;
    juce::String XgetDanteDeviceVendor() const;
    juce::String XgetDanteDeviceProductType() const;
    juce::String XgetDanteDeviceProductVersion() const;
    juce::String XgetDanteDeviceModelName() const;
    juce::String XgetDanteDeviceSWVersion() const;
    juce::String XgetDanteDeviceFWVersion() const;
    std::uint64_t XgetDanteDeviceSRate() const;
    std::uint64_t XgetDanteDeviceEnc() const;
    XDanteDeviceID::NumberList XgetDanteDeviceAvailableSRate() const;
    XDanteDeviceID::NumberList XgetDanteDeviceAvailabeEnc() const;
    std::uint32_t XgetDanteDeviceCapability() const;
    bool XgetDanteDeviceClockPreferredMaster() const;
    int XgetDanteNumOfInterface() const;
    int XgetDanteNumOfInput() const;
    int XgetDanteNumOfOutput() const;

    // ---- Per interface (0 or 1; any other index is logged and answers the default) -------------
    std::optional<XIPAddress> XgetDanteDeviceIp(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceSubnetMask(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceGateway(int index) const;
    std::optional<XIPAddress> XgetDanteDeviceDNS(int index) const;
    std::optional<XMacAddress> XgetDanteDeviceMac(int index) const;
    bool XgetDanteDeviceDHCP(int index) const;
    bool XgetDanteInterfaceOnline(int index) const;
    std::uint32_t XgetDanteInterfaceSpeed(int index) const;
    OrvaneDanteClockState XgetDanteDeviceClockState(int index) const;
    juce::String XgetDanteDeviceClockStateName(int index) const;
    std::uint32_t XgetDanteIfstatTxUtilitization(int index) const;
    std::uint32_t XgetDanteIfstatRxUtilitization(int index) const;
    std::uint32_t XgetDanteIfstatTxErrorCount(int index) const;
    std::uint32_t XgetDanteIfstatRxErrorCount(int index) const;
    std::uint16_t XgetDanteIfstatFlags(int index) const;

    // ---- Device-level values ------------------------------------------------------------------
    std::uint64_t XgetDanteDeviceUnicastLatency() const { return m_unicastLatency; }
    std::uint64_t XgetDanteDeviceLatencyFPP() const { return m_latencyFPP; }
    std::uint64_t XgetDanteDeviceLatencyMin() const { return m_latencyMin; }
    OrvaneDanteClockServoState XgetDanteDeviceClockServoState() const { return m_clockServoState; }
    const juce::String& XgetDanteDeviceClockServoStateName() const { return m_clockServoStateName; }
    std::int32_t XgetDanteDeviceClockDrift() const { return m_clockDrift; }
    std::int32_t XgetDanteDeviceClockMaxDrift() const { return m_clockMaxDrift; }
    std::uint16_t XgetDanteDeviceClockCapabilityFlag() const { return m_clockCapabilityFlags; }

    // ---- Channels: whole arrays (valid while the proxy lives) ----------------------------------
    const ChannelArray<juce::String>& XgetDanteTransmitChannelNames() const { return m_txNames; }
    const ChannelArray<juce::String>& XgetDanteTransmitChannelLabels() const { return m_txLabels; }
    const ChannelArray<std::uint32_t>& XgetDanteTransmitChannelSamplingRates() const { return m_txRates; }
    const ChannelArray<bool>& XgetDanteTransmitChannelMuteStates() const { return m_txMuted; }
    const ChannelArray<bool>& XgetDanteTransmitChannelEnableStates() const { return m_txEnabled; }
    const ChannelArray<juce::String>& XgetDanteReceiveChannelNames() const { return m_rxNames; }
    const ChannelArray<std::uint32_t>& XgetDanteReceiveChannelSamplingRates() const { return m_rxRates; }
    const ChannelArray<bool>& XgetDanteReceiveChannelMuteStates() const { return m_rxMuted; }
    const ChannelArray<juce::String>& XgetDanteReceiveConnectionNames() const { return m_rxConnections; }

    // ---- One channel (below the device's count of outputs or inputs, and below 128) ------------
    juce::String XgetDanteTransmitChannelName(int index) const;
    juce::String XgetDanteTransmitChannelLabel(int index) const;
    std::uint32_t XgetDanteTransmitChannelSamplingRate(int index) const;
    bool XgetDanteTransmitChannelMuteState(int index) const;
    bool XgetDanteTransmitChannelEnableState(int index) const;
    juce::String XgetDanteReceiveChannelName(int index) const;
    juce::String XgetDanteReceiveConnectionName(int index) const;
    std::uint32_t XgetDanteReceiveChannelSamplingRate(int index) const;
    bool XgetDanteReceiveChannelMuteState(int index) const;

    // ---- Flags and plain setters ----------------------------------------------------------------
    bool XisNumIOReady() const { return m_numIOReady; }
    bool XisProductTypeReady() const { return m_productTypeReady; }
    bool XisProxyAddedToManager() const { return m_addedToManager; }
    void XsetNumIOReady() { m_numIOReady = true; }
    void XsetProductTypeReady() { m_productTypeReady = true; }
    void XsetProxyAddedToManager() { m_addedToManager = true; }
    void XenableIfstatPeriodicQuery(bool enable) { m_periodicIfstat = enable; }
    bool XisIfstatPeriodicQueryEnabled() const { return m_periodicIfstat; }
    /** Without any message. */
    void XsetDanteInterfaceOnline(int index, bool online);
    void XsetNumOfDanteInput(int count);
    void XsetNumOfDanteOutput(int count);

    // ---- Commands: accepted, nothing is sent (a stand-in for a device may record them) ---------
    void XcleanupAndDisconnectDevice() {}
    void XsendDeviceSoftReset() {}
    void XsendDeviceIdentify() {}
    /** Counted only, so that the periodic query can be seen to run. */
    void XsendDeviceIfstatQuery() { ++m_ifstatQueries; }
    void XsendDeviceIfstatClearError() {}
    virtual void XconfigDeviceClockingPerferredMaster(bool) {}
    virtual void XconfigDeviceClockingSlaveOnly(bool) {}
    virtual void XconfigDeviceSamplingRate(std::uint64_t) {}
    virtual void XconfigDeviceEncodingFormat(std::uint64_t) {}
    virtual void XconfigDeviceInterfaceDynamic(int) {}
    virtual void XconfigDeviceInterfaceStatic(int, int, int, int, int) {}
    virtual void XconfigDeviceUnicastPerformance(std::uint64_t, std::uint64_t) {}
    virtual void XconfigConnectDeviceReceiveChannel(std::uint32_t, const juce::String&, const juce::String&) {}
    virtual void XconfigClearDeviceReceiveChannel(std::uint32_t) {}
    virtual void XconfigSetDeviceReceiveChannelName(std::uint32_t, const juce::String&) {}
    virtual void XconfigSetDeviceTransmitChannelLabel(std::uint32_t, const juce::String&) {}
    virtual void XconfigSetDeviceReceiveChannelMute(std::uint32_t, bool) {}
    virtual void XconfigSetDeviceTransmitChannelMute(std::uint32_t, bool) {}
    virtual void XconfigSetDeviceTransmitChannelEnable(std::uint32_t, bool) {}
    virtual void XconfigSetDeviceName(const juce::String&) {}
    int XgetIfstatQueryCount() const { return m_ifstatQueries; }

    // ---- Update handlers ------------------------------------------------------------------------
    void XdeviceOnlineStatusUpdate(const juce::String& name, bool online);
    void XdeviceIdentityUpdate(const juce::String& name, const juce::String& vendor, std::uint64_t manufacturerID,
                               const juce::String& productType, std::uint64_t modelID,
                               const juce::String& productVersion);
    void XdeviceInterfaceUpdate(int count, int index, const unsigned char* mac, std::uint32_t ip);
    void XdeviceInterfaceOnlineStatusUpdate(int index, bool online, std::uint32_t speed);
    void XdeviceInterfaceDetailUpdate(int index, std::uint32_t mask, std::uint32_t gateway, std::uint32_t dns,
                                      bool dhcp);
    void XdeviceVersionUpdate(const juce::String& modelName, const juce::String& swVersion,
                              const juce::String& fwVersion, std::uint32_t capability);
    void XdeviceSamplingRateUpdate(std::uint64_t rate, const XDanteDeviceID::NumberList& available);
    void XdeviceEncodingUpdate(std::uint64_t encoding, const XDanteDeviceID::NumberList& available);
    void XdeviceClockingDetailUpdate(OrvaneDanteClockServoState servo, bool preferredMaster, std::int32_t drift,
                                     std::int32_t maxDrift, std::uint16_t capabilityFlags);
    void XdeviceClockingStateUpdate(int index, OrvaneDanteClockState state);
    void XdeviceIfstatUpdate(int index, std::uint64_t tx, std::uint64_t rx, std::uint16_t flags);
    void XdeviceUnicastLatencyUpdate(std::uint64_t latency, std::uint64_t fpp, std::uint64_t minimum);
    /** Counts above the 128 channels the proxy mirrors are logged and stored as 128. */
    void XdeviceNumberOfDanteIOUpdate(int inputs, int outputs);
    void XdeviceDanteTransmitChannelNameChanged(int index, const juce::String& name, const juce::String& label);
    void XdeviceDanteTransmitChannelInfoChanged(int index, std::uint32_t rate, bool enabled, bool muted);
    void XdeviceDanteReceiveChannelNameChanged(int index, const juce::String& name);
    void XdeviceDanteReceiveChannelConnectionChanged(int index, const juce::String& connection);
    void XdeviceDanteReceiveChannelInfoChanged(int index, std::uint32_t rate, bool muted);

private:
    XDanteDeviceID* xdante() const;
    /** Whether the index names an interface (0 or 1); logs the getter's refusal otherwise. */
    static bool xcheckInterfaceGetter(int index, const char* operation);
    /** Whether the index names one of the device's interfaces, for an update handler; logs
        its refusal otherwise. */
    bool xcheckInterfaceUpdate(int index, const char* operation) const;
    /** Whether the index is a channel below count (the device's count of outputs or inputs
        when it has a Dante identity); logs the getter's refusal otherwise. */
    bool xcheckChannelGetter(int index, bool transmit, const char* operation) const;
    /** Whether the index is a channel (0..127), for an update handler. */
    static bool xcheckChannelUpdate(int index, const char* operation);
    /** Online when one of the device's interfaces is; ready with it. */
    void xapplyInterfaceOnlineState();
    /** Stores the online flag and ready status of the device, announcing what changed. */
    void xapplyDeviceOnlineState(bool online);

    bool m_numIOReady = false;
    bool m_productTypeReady = false;
    bool m_addedToManager = false;
    bool m_periodicIfstat = false;
    bool m_interfaceOnline[C_maxInterfaces] = {};
    std::uint64_t m_unicastLatency = 0;
    std::uint64_t m_latencyFPP = 0;
    std::uint64_t m_latencyMin = 0;
    OrvaneDanteClockState m_clockState[C_maxInterfaces] = { OrvaneDanteClockState_Unknown, OrvaneDanteClockState_Unknown };
    juce::String m_clockStateName[C_maxInterfaces];
    OrvaneDanteClockServoState m_clockServoState = OrvaneDanteClockServoState_None;
    juce::String m_clockServoStateName;
    std::int32_t m_clockDrift = 0;
    std::int32_t m_clockMaxDrift = 0;
    std::uint16_t m_clockCapabilityFlags = 0;
    std::uint32_t m_txUtilisation[C_maxInterfaces] = {};
    std::uint32_t m_rxUtilisation[C_maxInterfaces] = {};
    std::uint32_t m_txErrors[C_maxInterfaces] = {};
    std::uint32_t m_rxErrors[C_maxInterfaces] = {};
    std::uint16_t m_ifstatFlags[C_maxInterfaces] = {};
    std::uint32_t m_interfaceSpeed[C_maxInterfaces] = {};
    ChannelArray<juce::String> m_txNames;
    ChannelArray<juce::String> m_txLabels;
    ChannelArray<std::uint32_t> m_txRates {};
    ChannelArray<bool> m_txEnabled {};
    ChannelArray<bool> m_txMuted;
    ChannelArray<juce::String> m_rxNames;
    ChannelArray<juce::String> m_rxConnections;
    ChannelArray<std::uint32_t> m_rxRates {};
    ChannelArray<bool> m_rxMuted;
    std::atomic<int> m_ifstatQueries { 0 };
};
