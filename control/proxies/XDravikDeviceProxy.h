#pragma once
// The proxy of a device of the own family: DSP processors, IO boxes and amplifiers, wall and
// touch panels, devices reached over a WAN. It speaks the Dravik requests of the family's
// service for every maintenance operation, checks logins against the device's password,
// uploads firmware with a byte-for-byte read-back, fetches the device's log files, keeps the
// per-type IO-point counts of the installed cards and reacts to the device's status word.
//
// Every operation that needs the identity uses it only when it is an own-family record;
// otherwise it does nothing and answers false, 0 or "".
#include "proxies/XDeviceProxy.h"
#include "proxies/XProxyLifetime.h"

#include "identity/XDravikDeviceID.h"
#include "image/XOrvaneFirmware.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class XDravikDeviceDefinition;

/** Which device files the DSP proxies read when a device comes online. */
enum OrvaneDravikDeviceProxyMode : int
{
    OrvaneDravikDeviceProxyMode_All = 0,
    OrvaneDravikDeviceProxyMode_LorrinOnly = 1,
    OrvaneDravikDeviceProxyMode_None = 2
};

class XDravikDeviceProxy : public XPellanorDeviceProxy
{
public:
    static const juce::String C_logfileFileName;        // "/root/tmp/orvane_runtime.log"
    static const juce::String C_diagnosticZipFileName;  // "/root/tmp/orvane_log.tar.gz"
    static std::atomic<OrvaneDravikDeviceProxyMode> C_dravikDeviceProxyMode;
    static constexpr int C_numIOTypes = 21;
    static constexpr int C_numIOBehaviors = 3;
    static constexpr int C_wanInfoPort = 19150;

    explicit XDravikDeviceProxy(XDeviceID* identity);

    using XPellanorDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;

    /** Announces a change of the online flag with action 2. */
    bool XsetProxyOnlineStatus(bool online) override;
    /** Takes over a changed identity with its cards mapped to board objects, rebuilds the
        IO-point table and sends action 10 when the cards changed. The report carries no card
        IDs: it is compared, and taken over, as a copy with its card types mapped as the
        take-over maps them, so that only what the device reports differently counts. */
    bool XcheckAndUpdateDeviceID(XDeviceID* incoming) override;
    /** The copy of the record and the mapping of its card types to the board objects of the
        model's definition, in one step of the record: a reader (a parameter proxy copying the
        identity for a send) never sees the new cards beside IDs not mapped yet. */
    void XupdateDeviceID(XDeviceID* incoming) override;
    /** What a status word leaves to do over TCP, each on a copy of the identity that names
        the device (null: nothing of that kind). */
    struct StatusWork
    {
        /** The information-updated bit fell: the device's information is fetched. */
        std::unique_ptr<XDravikDeviceID> infoQuery;
        /** A DSP processor finished loading a netlist: its files and values are read again. */
        std::unique_ptr<XDravikDeviceID> netlistRenewed;
        /** A DSP processor finished updating its configuration: both its connections go. */
        std::unique_ptr<XDravikDeviceID> configurationUpdated;
    };
    /** Runs fn on the proxy while it is still there, holding it meanwhile; false when it is
        gone (fn not run). */
    using Reach = XProxyReach<XDravikDeviceProxy>;

    /** The heartbeat's status word: follows the upgrading bit, and carries out what it asks
        for at once (XcarryOutStatusWork on this proxy). */
    bool XsetDeviceIDStatusFlag(unsigned int flags) override;
    /** The same, but what the word asks for over TCP is not done here: it is handed back, for
        a caller that holds a use of the proxy to carry out once it has let go of it
        (XcarryOutStatusWork). Each step blocks for TCP round trips, and a reply may ask for
        the message-thread lock, where a removal may wait for the uses. */
    virtual bool XsetDeviceIDStatusFlagDeferringWork(unsigned int flags, StatusWork& work);
    /** Carries the work out: the requests go out on the copies, without the proxy; what they
        bring goes to the proxy through reach, only while it is still there. The information
        query comes first, then the netlist's re-read, then the dropped connections. */
    static void XcarryOutStatusWork(StatusWork& work, const Reach& reach);
    void XsetDeviceAsWanBased(bool wan) override;
    juce::String XgetDeviceFullVersionString() const override;
    /** 0 for a type or behaviour outside the table. */
    int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const override;
    /** The IO-point counts by type and behaviour, as a copy of one state of the table. */
    using IOPointTable = std::array<std::array<int, C_numIOBehaviors>, C_numIOTypes>;
    IOPointTable XgetIOPointTable() const;

    // ---- Identity getters ---------------------------------------------------------------------
    juce::String XgetDeviceClock() const;
    int XgetCardID(unsigned int slot) const;
    int XgetCardDanteID() const;
    bool XisWanBasedDevice() const;
    bool XisFirmwareUpgrading() const;
    juce::String XgetDeviceTimeZone() const;
    bool XgetDeviceNTPEnabled() const;
    /** The Dante interfaces and the DNS server of the own family's record (the older family's
        record keeps them elsewhere), as copies; none or false without one. */
    std::optional<XMacAddress> XgetDeviceDante1MacAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante1Mac); }
    std::optional<XIPAddress> XgetDeviceDante1IPAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante1IP); }
    std::optional<XIPAddress> XgetDeviceDante1SubnetMaskAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante1SubnetMask); }
    std::optional<XIPAddress> XgetDeviceDante1GatewayAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante1Gateway); }
    bool XgetDeviceDante1DHCPEnableFlag() const override { return xdravikID() != nullptr && xdravikID()->XgetDeviceDante1DHCPEnabled(); }
    std::optional<XMacAddress> XgetDeviceDante2MacAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante2Mac); }
    std::optional<XIPAddress> XgetDeviceDante2IPAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante2IP); }
    std::optional<XIPAddress> XgetDeviceDante2SubnetMaskAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante2SubnetMask); }
    std::optional<XIPAddress> XgetDeviceDante2GatewayAddress() const override { return xrecord(&XDravikDeviceID::XgetDeviceDante2Gateway); }
    bool XgetDeviceDante2DHCPEnableFlag() const override { return xdravikID() != nullptr && xdravikID()->XgetDeviceDante2DHCPEnabled(); }
    std::optional<XIPAddress> XgetDeviceDNSIP() const override { return xrecord(&XDravikDeviceID::XgetDeviceDNSIP); }

    // ---- Passwords (compared in constant time, never logged) ------------------------------------
    /** The password the device reports and the one last typed for it, for the login
        comparison only; "" without an own-family record. */
    juce::String XgetDevicePassword() const override;
    juce::String XgetDeviceLocalPassword() const override;
    bool XisDeviceHasPassword() const override;
    bool XisDevicePasswordValid() const override;
    /** Stores the typed password and compares; force grants nothing. */
    bool XloginToDevice(const juce::String& password, bool force) override;

    bool XcheckAndUpdateDeviceEthernetConfig(const juce::String& ip, const juce::String& gateway,
                                             const juce::String& mask, bool dhcp);
    /** Drops both connections to the device and sets the online flag off (XsetProxyOnlineStatus:
        the proxy leaves the tick, and no went-offline command is queued). */
    void XdisconnectRemoteDevice();
    void XdisconnectRemoteDeviceUpdateConnection();
    bool XhasLogfile() const { return m_hasLogFile; }
    bool XcheckExistOfDiagnosticLogFile();
    bool XsendDiagnosticLogFileRequest();
    bool XbootDeviceIntoRecoveryMode();
    bool XbootDeviceIntoRecoveryMode(juce::String file, OrvaneDravikRecoveryType type);
    /** Hands the came-online command to a worker. */
    void XforceDravikOnlineCheck();

    long long XgetLastTCPReConnectTime() const { return m_lastTCPReconnectTime.load(); }
    void XsetLastTCPReconnectTime(long long ms) { m_lastTCPReconnectTime = ms; }

    /** The model definition of the device (not owned: the definition libraries keep it), kept
        by the family's base, which evaluates the firmware at once; then the IO-point table. */
    void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition) override;
    void XreconstructCachedIOPoints();

    // ---- Maintenance operations ------------------------------------------------------------------
    bool xremoteResetDevice() override;
    bool xperformClearAllUserData() override;
    bool xsetDeviceName(const juce::String& name) override;
    bool xsetDevicePassword(const juce::String& password) override;
    bool xsetDeviceEthernet(XOrvaneNetworkConfig* config) override;
    bool xflashDeviceFrontPanel(bool on) override;
    bool xmuteDevice(bool mute) override;
    /** The TCP test over the family's service, then action 6. */
    bool xperformTCPTest() override;
    /** One UDP probe over the family's service, to every interface or to the one named; the
        device's answer reaches the proxy through its manager. */
    bool xperformUDPTest() override;
    bool xperformUDPTestOnInterface(juce::String& interfaceName) override;
    /** The older family's UDP test answer, sent for this device. */
    bool xsendUDPTestResponse() override;
    bool xsyncDeviceRealTimeClock() override;
    bool xsetDNSIP(unsigned int ip) override;
    bool xsetTimeZone(bool ntp, const juce::String& zone) override;
    bool xloadDeviceFirmware(XOrvaneFirmware* firmware) override;
    /** A recovery over the USB serial link: a recovery image of the family with its port,
        no other USB load running and an own-family identity; then, with the USB-loading and
        upgrading flags on (and action 9), the transfer of the recovery type (3: the DSP
        processor's boot and flash images; 2, 4 and 5: the boot image of a main or IO board).
        Both flags go off again; the transfer's result. */
    bool xloadDeviceUSBFirmware(XOrvaneFirmware* firmware) override;
    /** Copies a device file into a local file; the size the device reports is checked against
        C_maxDeviceFileSize before anything is allocated. */
    bool xreadDeviceFileToLocalFile(const juce::String& deviceFile, const juce::String& localFile, bool unzip);
    /** Sends the WAN information query; broadcasts a change when it changed the identity. */
    bool xqueryWanDeviceInfo();

    /** The largest device file the proxy reads into memory. */
    static constexpr std::uint32_t C_maxDeviceFileSize = 64u * 1024u * 1024u;

    /** Maps the card types of the identity to board object IDs through the model definition. */
    static void xmapCardIDs(XDravikDeviceID* identity, const XDravikDeviceDefinition* definition);

protected:
    XDravikDeviceID* xdravikID() const { return dynamic_cast<XDravikDeviceID*>(XgetDeviceIDObj()); }
    /** The getter is called on the part of the record that declares it: the Dante interfaces
        lie in a base of the identity that is not its first, and a getter of that base taken as
        one of the identity would be called on an adjusted address the undefined-behaviour
        checks take for a broken object. */
    template <class Record, class Value>
    std::optional<Value> xrecord(Value (Record::*field)() const) const
    {
        const Record* record = xdravikID();
        if (record == nullptr)
            return std::nullopt;
        return (record->*field)();
    }

    juce::String m_firmwareUploadPath { "/root/tmp/Firmware.zip" };
    std::atomic<bool> m_hasLogFile { false };

    /** Command 30: boots the device into recovery from a local file. That needs a transfer
        over a serial link, which this system has none of: logged, false (a recovery that did
        not happen is not reported as done). */
    virtual bool xbootDeviceIntoRecoveryMode(const juce::String& file, OrvaneDravikRecoveryType type);

    // The transfers of a recovery over the USB serial link. This system has no serial link to
    // a device: each logs that and fails, so that nobody is told of a recovery that did not
    // happen.
    /** The DSP processor's recovery: its boot image and its flash (QSPI) image. */
    virtual bool xprocessDravikUSBDSPFirmwareUpgrade(const juce::String& port, const unsigned char* boot, unsigned int bootSize,
                                                     const unsigned char* qspi, unsigned int qspiSize, std::uint8_t bootIDHi,
                                                     std::uint8_t bootIDLo);
    /** The recovery of a main or IO board (types 2, 4 and 5): its boot image. */
    virtual bool xprocessDravikUSBMainIOFirmwareUpgrade(OrvaneDravikRecoveryType type, const juce::String& port,
                                                        const unsigned char* boot, unsigned int bootSize, std::uint8_t bootIDHi,
                                                        std::uint8_t bootIDLo);
    /** The recovery image of the wall amplifier and the IO boxes. */
    virtual bool xprocessOmeldaUSBFirmwareUpgrade(const juce::String& port, const unsigned char* image, unsigned int size,
                                                  bool, bool);

    /** Uploads the bytes as the device file, reads them back and compares them (the two
        below, for one image). */
    bool xuploadAndVerify(const juce::String& path, const unsigned char* bytes, unsigned int size,
                          const juce::String& logPrefix, const juce::String& imageLabel = {});
    /** Uploads the bytes as the device file and reads the file back into readBack, which
        holds size bytes; a failure is logged under the prefix. */
    bool xuploadAndReadBack(const juce::String& path, const unsigned char* bytes, unsigned int size,
                            unsigned char* readBack, const juce::String& logPrefix);
    /** Whether what was read back is the bytes; the first differing byte is logged under the
        prefix, with the image's label ("CPU FW ") before "Validation error". */
    static bool xcompareReadBack(const unsigned char* bytes, const unsigned char* readBack, unsigned int size,
                                 const juce::String& logPrefix, const juce::String& imageLabel);

private:

    /** Rebuilt on the service's thread when the cards change, read by the design side and the
        registry on theirs: replaced and read under its lock. */
    mutable std::mutex m_ioPointsLock;
    IOPointTable m_ioPoints {};
    std::atomic<long long> m_lastTCPReconnectTime { 0 };
};

/** The family's other classes, chosen by the model definition of a device (the DSP processors'
    are in XDravikDSPDeviceProxy.h). */
class XDravikWanDeviceProxy : public XDravikDeviceProxy
{
public:
    using XDravikDeviceProxy::XDravikDeviceProxy;
};
