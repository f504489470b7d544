#pragma once
// The proxy of one device of the older family, reached through the Pellanor service. It knows
// what the device's model can do (from the model definition its manager attaches), carries out
// the family's numbered commands (reset, name, flash, mute, password, network set-up, network
// tests, clear user data, firmware upgrades, clock, DNS, time zone) and supervises the UDP
// tests on the network tick. The own family's proxies build on it and replace the lower-case
// network actions with their own protocol's.
#include "proxies/XDeviceProxy.h"

#include "foundation/XLiteral.h"
#include "image/OrvaneFirmwareTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class XDravikDeviceDefinition;
class XOrvaneFirmware;
class XOrvaneNetworkConfig;
class XPellanorDeviceID;

/** Where a firmware transfer over the USB serial link stands. The transfer itself is not made
    in this system (see xprocessPellanorUSBFirmwareUpgrade); the states are those a transfer
    would step through. */
enum OrvaneUSBUpgradeState : int
{
    OrvaneUSBUpgradeState_Idle = 0,
    OrvaneUSBUpgradeState_Connecting = 1,
    OrvaneUSBUpgradeState_Erasing = 2,
    OrvaneUSBUpgradeState_Writing = 3,
    OrvaneUSBUpgradeState_Verifying = 4,
    OrvaneUSBUpgradeState_Done = 5,
    OrvaneUSBUpgradeState_Failed = 6
};

/** The state of a TCP or UDP test. */
enum OrvaneNetworkTestStatus : int
{
    OrvaneNetworkTest_Ready = 0,
    OrvaneNetworkTest_Running = 1,
    OrvaneNetworkTest_Passed = 2,
    OrvaneNetworkTest_Failed = 3
};

class XPellanorDeviceProxy : public XDeviceProxy
{
public:
    static constexpr int C_udpResponseBuckets = 13;
    /** Reply-time bounds of the loop test's buckets, in milliseconds. */
    static const int C_udpResponseTime[C_udpResponseBuckets];
    /** The message shown for each test status. */
    static const XLiteralID C_testStatusMessageID[4];
    /** Ticks a single UDP probe may stay unanswered before the test fails (the 62nd tick
        fails), and ticks a loop probe may before it counts as lost (the 5th tick). */
    static constexpr int C_udpSingleTestTicks = 60;
    static constexpr int C_udpLoopTestTicks = 3;
    /** Android application packages the device takes. */
    static constexpr unsigned int C_androidMinimumSize = 14;
    static constexpr unsigned int C_androidMaximumSize = 40000000;

    using XDeviceProxy::XDeviceProxy;
    ~XPellanorDeviceProxy() override;

    void XobjectInitialize() override;

    // ---- Commands -----------------------------------------------------------------------------
    using XDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;

    // ---- Online state and identity ------------------------------------------------------------
    /** The base behaviour, and action 2 on a change. */
    bool XsetProxyOnlineStatus(bool online) override;
    /** The base behaviour; on a change queues command 6 or 7 on a worker and answers whether
        that was accepted. */
    bool XsetDeviceOnlineStatus(bool online) override;
    /** The base update, then the firmware status; action 9 when the upgrade state changed. */
    bool XcheckAndUpdateDeviceID(XDeviceID* incoming) override;
    /** The base tick, then the supervision of the UDP tests. */
    void XtimerCallback() override;

    // ---- Capabilities (false, 0 or empty without a definition) --------------------------------
    juce::String XgetDeviceModelDescription() const override;
    int XgetNetworkViewGUIObjectID() const override;
    juce::String XgetDeviceImageName() const override;
    /** "Digital(<version>) Analog(<a>:<b>) Panel(<a>:<b>)", kept as the proxy's full version
        text; "" without a Pellanor record. */
    juce::String XgetDeviceFullVersionString() const override;
    int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behaviour) const override;

    bool XisSupportClearAllUserData() const;
    bool XisSupportImportDesign() const;
    bool XisSupportConfigMapping() const;
    bool XisSupportControlMapping() const;
    bool XisSupportExportDesign() const;
    bool XisSupportFlash() const;
    bool XisSupportMute() const;
    bool XisSupportFWUpgrade() const;
    bool XisSupportFPFWUpgrade() const;
    bool XisSupportIOFWUpgrade() const;
    bool XisSupportSetNetwork() const;
    bool XisSupportNetworkTest() const;
    bool XisSupportSetName() const;
    bool XisSupportPassword() const;
    bool XisSupportRemoteReset() const;
    bool XisSupportOnlineCheckClock() const;
    bool XisSupportQuilletRecovery() const;
    bool XisDanteDefined() const;
    OrvaneFirmwareType XgetDeviceFirmwareType() const;
    juce::String XgetDeviceModelBaseName() const;
    std::uint16_t XgetDeviceBootID() const;

    /** Attaches the model definition (owned by its library), then evaluates the firmware. */
    virtual void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition);
    XDravikDeviceDefinition* XgetDeviceDefinitionCache() const { return m_definition.load(); }

    // ---- Record data (from a Pellanor record; false, null or empty otherwise) ------------------
    virtual juce::String XgetDevicePassword() const;
    virtual juce::String XgetDeviceLocalPassword() const;
    virtual bool XisDeviceHasPassword() const;
    /** True without a reported password, else whether the typed one equals it. */
    virtual bool XisDevicePasswordValid() const;
    /** Stores the typed password, then answers as XisDevicePasswordValid; the force flag does
        not skip the comparison. */
    virtual bool XloginToDevice(const juce::String& password, bool force);
    virtual bool XisFirmwareUpgrading() const;
    virtual std::optional<XMacAddress> XgetDeviceDante1MacAddress() const { return std::nullopt; }
    virtual std::optional<XIPAddress> XgetDeviceDante1IPAddress() const;
    virtual std::optional<XIPAddress> XgetDeviceDante1SubnetMaskAddress() const;
    virtual std::optional<XIPAddress> XgetDeviceDante1GatewayAddress() const;
    virtual bool XgetDeviceDante1DHCPEnableFlag() const;
    virtual std::optional<XMacAddress> XgetDeviceDante2MacAddress() const { return std::nullopt; }
    virtual std::optional<XIPAddress> XgetDeviceDante2IPAddress() const;
    virtual std::optional<XIPAddress> XgetDeviceDante2SubnetMaskAddress() const;
    virtual std::optional<XIPAddress> XgetDeviceDante2GatewayAddress() const;
    virtual bool XgetDeviceDante2DHCPEnableFlag() const;
    virtual std::optional<XIPAddress> XgetDeviceDNSIP() const;
    virtual bool XgetDeviceNTPEnabled() const;
    virtual juce::String XgetDeviceTimeZone() const;

    // ---- Firmware status ------------------------------------------------------------------------
    /** Local bits 0x4 (minor update available) and 0x8 (below the model's minimum major). */
    virtual void XupdateDeviceFirmwareStatus();
    /** 0 below the minimum major version, 1 a minor update available, 2 current. */
    int XgetDeviceFirmwareStatus() const;

    // ---- Tests -----------------------------------------------------------------------------------
    int XgetDeviceTCPTestStatus() const { return m_tcpTestStatus.load(); }
    int XgetDeviceUDPTestStatus() const;
    /** The literal of the state's text (C_testStatusMessageID). */
    XLiteralID XgetDeviceTCPTestStatusMessage() const;
    XLiteralID XgetDeviceUDPTestStatusMessage() const;
    /** Probes sent and lost, and the 13 reply-time buckets. */
    std::array<int, C_udpResponseBuckets> XgetUDPLoopTestStatistic(int& sent, int& lost) const;
    /** Probes sent and replies received, read together. */
    void XgetUDPLoopTestReplies(int& sent, int& received) const;
    /** The device answered a UDP probe. */
    void XhandleUDPTestResultMessage();

    // ---- Firmware loading from the design side ---------------------------------------------------
    /** Queues command 23 (24) with the firmware on a worker; false with the literal 214 when it
        was not accepted, false without firmware. */
    bool XloadFirmwareFile(XOrvaneFirmware* firmware, juce::String& errorText);
    bool XloadUSBFirmwareFile(XOrvaneFirmware* firmware, juce::String& errorText);
    bool XisUSBFirmwareUpgradeInProgress() const { return m_usbUpgradeInProgress.load(); }
    bool XcancelUSBFirmwareRecovery() { return true; }
    juce::String XgetDeviceUSBUpgradeStatusMessage() const { return m_usbStatusText; }
    double XgetDeviceUSBUpgradeProgress() const { return m_usbProgress; }

protected:
    /** The record when it is a Pellanor one, else null. */
    XPellanorDeviceID* xpellanorID() const;

    // The network actions behind the commands; the own family's proxies replace them.
    virtual bool xremoteResetDevice();
    virtual bool xperformClearAllUserData();
    virtual bool xperformTCPTest();
    virtual bool xperformUDPTest();
    virtual bool xperformUDPTestOnInterface(juce::String& interfaceName);
    virtual bool xsetDeviceName(const juce::String& name);
    virtual bool xsetDevicePassword(const juce::String& password);
    virtual bool xsetDeviceEthernet(XOrvaneNetworkConfig* config);
    virtual bool xflashDeviceFrontPanel(bool on);
    virtual bool xmuteDevice(bool on);
    virtual bool xsendUDPTestResponse();
    virtual bool xsyncDeviceRealTimeClock();
    virtual bool xsetDNSIP(unsigned int address);
    virtual bool xsetTimeZone(bool ntp, const juce::String& zone);
    virtual bool xcheckDNSTimeZoneFromDevice();
    virtual bool xloadDeviceFirmware(XOrvaneFirmware* firmware);
    virtual bool xloadDeviceUSBFirmware(XOrvaneFirmware* firmware);
    virtual bool xloadAndroidDeviceFirmware(XOrvaneFirmware* firmware);

    /** Takes the USB-loading flag for one USB load; false (nothing changed) while another
        runs. */
    bool xbeginUSBLoading()
    {
        bool idle = false;
        return m_usbUpgradeInProgress.compare_exchange_strong(idle, true);
    }
    void xendUSBLoading() { m_usbUpgradeInProgress = false; }

    /** The serial transfer of a USB upgrade. This system has no serial link to a device: it
        logs that and fails, so that nobody is told of an upgrade that did not happen. */
    virtual bool xprocessPellanorUSBFirmwareUpgrade(const juce::String& port, unsigned char* image, unsigned int size,
                                                    unsigned int lineCount, unsigned int lineLength,
                                                    unsigned int thirdValue, unsigned int fourthValue);

    // What a serial transfer works with: its state with the time it may take, and the byte
    // patterns by which a device's answers are recognised in what the link delivered.
    /** Stores the new state and its time-out (seconds) in milliseconds. */
    static void xusbModeSet(OrvaneUSBUpgradeState& state, int& timeoutMs, OrvaneUSBUpgradeState newState, int timeoutSeconds);
    /** Whether the pattern starts anywhere in the first length bytes; false for an empty or
        missing pattern or buffer. */
    static bool xcheckBufferForBytePattern(const unsigned char* buffer, int length, const unsigned char* pattern,
                                           int patternLength);
    /** Finds the first occurrence of the pattern and drops it with everything before it: the
        bytes after it move to the start and the length shrinks by as much. False, with the
        buffer and the length unchanged, when the pattern does not occur. */
    static bool xcheckAndClearBufferForBytePattern(unsigned char* buffer, int& length, const unsigned char* pattern,
                                                   int patternLength);

    /** Keeps the text as the proxy's full version text and returns it. */
    juce::String xkeepFullVersionString(const juce::String& text) const;

    /** A TCP test by the family's request: status 1 while it runs, then 2 or 3 by its result. */
    bool xrunTCPTest(const std::function<bool()>& request);
    /** One UDP probe by the family's request: status 1, its send time, one more probe sent
        and its reply awaited (XhandleUDPTestResultMessage); when it could not be sent, none of
        that but status 3. The send result. */
    bool xsendUDPProbe(const std::function<bool()>& request);

private:
    /** Starts the loop test on the interface; the send result. */
    bool xstartUDPLoopTest(const juce::String& interfaceName);
    /** Queues a firmware command; the literal 214 on refusal. */
    bool xqueueFirmware(XProxyCommandType command, XOrvaneFirmware* firmware, juce::String& errorText);

protected:
    /** Frames a network load: counters and the loading flag set here, cleared on every exit. */
    class LoadScope;

private:

    std::atomic<int> m_tcpTestStatus { OrvaneNetworkTest_Ready };

    // The UDP test, shared by the command's worker, the service's thread and the tick.
    juce::CriticalSection m_udpLock;
    int m_udpTestStatus = OrvaneNetworkTest_Ready;
    int m_udpProbeWait = -1;
    juce::String m_udpLoopInterface;
    bool m_udpLoopRunning = false;
    std::int64_t m_probeSendTime = 0;
    int m_probesSent = 0;
    int m_repliesReceived = 0;
    int m_probesLost = 0;
    std::array<int, C_udpResponseBuckets> m_buckets {};

    // Built by a const getter that several threads may call.
    mutable std::mutex m_fullVersionLock;
    mutable juce::String m_fullVersionText;
    std::atomic<XDravikDeviceDefinition*> m_definition { nullptr };
    juce::String m_usbStatusText;
    double m_usbProgress = 0.0;
    std::atomic<bool> m_usbUpgradeInProgress { false };
};

class XPellanorDeviceProxy::LoadScope
{
public:
    LoadScope(XPellanorDeviceProxy& proxy, int steps);
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    XPellanorDeviceProxy& m_proxy;
    const std::uint64_t m_load;
};

// The DSP processor's proxy, with its images and value reads.
#include "proxies/XPellanorDSPDeviceProxy.h"
