#pragma once
// The identity record of one device on the network, the base of one identity class per device
// family. Its fields are listed once in a field table (XIdentityFieldTable.h) that drives
// comparison, copy and the XML attributes; each family class adds its own table.
#include "identity/XIdentityFieldTable.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

/** Status bits that a device reports about itself (heartbeat, device information); the own
    identity carries them for other devices to read. Bits 22 to 31 have no meaning but are kept
    and passed on. */
enum OrvaneDeviceStatusFlag : std::uint32_t
{
    DEVICE_STATUS_BUSY = 0x1,
    DEVICE_STATUS_FLASHING = 0x2,
    DEVICE_STATUS_MUTE = 0x4,
    DEVICE_STATUS_OVERHEAT = 0x8,
    DEVICE_STATUS_DSP_ERROR = 0x10,
    DEVICE_STATUS_LOADING_NETLIST = 0x20,
    DEVICE_STATUS_UPGRADING_FW = 0x40,
    DEVICE_STATUS_UPDATING_CONFIG = 0x80,
    DEVICE_STATUS_INFO_UPDATED = 0x100,
    DEVICE_STATUS_DSP_CORE1_OVERLOAD = 0x200,
    DEVICE_STATUS_DSP_CORE2_OVERLOAD = 0x400,
    DEVICE_STATUS_RECOVERY_IN_PROGRESS = 0x800,
    DEVICE_STATUS_SAMPLING_RATE_MISMATCH = 0x1000,
    DEVICE_STATUS_FW_UPGRADE_ERROR = 0x2000,
    DEVICE_STATUS_FAULT_DC_VOLTAGE = 0x4000,
    DEVICE_STATUS_FAULT_OVER_CURRENT = 0x8000,
    DEVICE_STATUS_FAULT_OVER_VOLTAGE = 0x10000,
    DEVICE_STATUS_FAULT_UNDER_VOLTAGE = 0x20000,
    DEVICE_STATUS_FAULT_OVER_TEMP_SHUTDOWN = 0x40000,
    DEVICE_STATUS_FAULT_OVER_TEMP_WARNING = 0x80000,
    DEVICE_STATUS_FAULT_AMP_SHUTDOWN = 0x100000,
    DEVICE_STATUS_DANTE_ERROR = 0x200000
};

/** Status bits that the program keeps about a device on its own (set by the device proxies). */
enum OrvaneDeviceLocalStatusFlag : std::uint32_t
{
    LOCAL_STATUS_ACTION_IN_PROGRESS = 0x1,
    LOCAL_STATUS_RTC_ERROR = 0x2,
    LOCAL_STATUS_FW_MINOR_OUTDATED = 0x4,
    LOCAL_STATUS_FW_MAJOR_OUTDATED = 0x8,
    LOCAL_STATUS_RTC_AHEAD = 0x10,
    LOCAL_STATUS_MAIN_BOARD_FW_OUTDATED = 0x20,
    LOCAL_STATUS_LOAD_ERROR = 0x40,
    LOCAL_STATUS_NETLIST_MISMATCH = 0x80
};

class XDeviceID
{
public:
    /** Number of preset hashes an identity can hold (presets 0 to 199). */
    static constexpr unsigned short C_maxPresetHashes = 200;

    XDeviceID();
    virtual ~XDeviceID();

    // Identities are copied field by field with XcopyFromIDObject, which knows what to leave.
    XDeviceID(const XDeviceID&) = delete;
    XDeviceID& operator=(const XDeviceID&) = delete;

    // ---- Virtual operations (this order is the slot order every family keeps) -------------
    /** Loads the identity from an element through the virtual attribute loader; the tag is
        not looked at. */
    virtual bool XloadDeviceIDXML(juce::XmlElement* element);
    /** Reads the base attributes; missing ones load as 0, off, empty or all-zero bytes. */
    virtual bool XloadDeviceIDXMLAttribute(juce::XmlElement* element);
    /** Writes one whole DEVICE element. */
    virtual bool XupdateDeviceIDXML(juce::FileOutputStream* stream);
    /** Writes the base attributes; false at the first refused append. */
    virtual bool XupdateDeviceIDXMLAttribute(juce::FileOutputStream* stream);
    virtual bool XisTheSameID(const XDeviceID* other) const;
    /** Copies from another identity; with keepOwnPresetHashes the target keeps its hashes.
        Status words and progress are never copied. */
    virtual void XcopyFromIDObject(const XDeviceID* source, bool keepOwnPresetHashes);
    virtual juce::String XgetDeviceVersion() const;

    // ---- Getters ------------------------------------------------------------------------------
    std::uint64_t XgetDeviceID() const { return XidentityLoad(deviceID); }
    juce::String XgetDeviceName() const { return deviceName; }
    juce::String XgetDeviceModelName() const { return modelName; }
    juce::String XgetDeviceIPString() const { return ipText; }
    juce::String XgetDeviceBroadcastIPString() const { return broadcastText; }
    // Addresses are handed out as copies of the whole address.
    XMacAddress XgetDeviceMac() const { return mac.get(); }
    XIPAddress XgetDeviceIP() const { return ip.get(); }
    XIPAddress XgetDeviceGateway() const { return gateway.get(); }
    XIPAddress XgetDeviceSubnetMask() const { return subnetMask.get(); }
    /** The derived broadcast bytes (see XgetDeviceBroadcastIPString for the text). */
    XIPAddress XgetDeviceBroadcastIP() const { return broadcast.get(); }
    bool XgetDeviceDHCPEnabled() const { return XidentityLoad(dhcp) != 0; }
    std::uint32_t XgetDeviceStatusFlag() const { return statusFlags.load(std::memory_order_acquire); }
    std::uint32_t XgetDeviceLocalStatusFlag() const { return localStatusFlags.load(std::memory_order_acquire); }
    double XgetDeviceCurrentProgress() const { return progress.load(std::memory_order_relaxed); }
    juce::String XgetDeviceCurrentProgressName() const { return progressName; }
    /** The hash text of a preset; empty when none is stored. */
    juce::String XgetDevicePresetHash(unsigned short presetNumber) const;

    // ---- Setters ------------------------------------------------------------------------------
    void XsetDeviceID(std::uint64_t id) { XidentityStore(deviceID, id); }
    void XsetDeviceName(const juce::String& name) { deviceName = name; }
    /** From a byte field of a message: at most 32 bytes are kept. */
    void XsetDeviceName(const char* name);
    void XsetDeviceModelName(const juce::String& name) { modelName = name; }
    /** At most 32 bytes are kept. */
    void XsetDeviceModelName(const char* name);
    void XsetDeviceVersion(const juce::String& version) { this->version = version; }
    /** At most 16 bytes are kept. */
    void XsetDeviceVersion(const char* version);
    /** Copies 6 bytes; the device ID is not touched. */
    void XsetDeviceMac(const unsigned char* bytes);
    /** Copies 4 bytes, rebuilds the IP text and the broadcast address. */
    void XsetDeviceIP(const unsigned char* bytes);
    void XsetDeviceGateway(const unsigned char* bytes);
    /** Copies 4 bytes and rebuilds the broadcast address. */
    void XsetDeviceSubnetMask(const unsigned char* bytes);
    void XsetDeviceDHCPEnabled(bool enabled) { XidentityStore(dhcp, enabled ? 1 : 0); }
    /** Stores the hash of preset n (an empty text too); numbers from 200 up are ignored. */
    void XsetDevicePresetHash(unsigned short presetNumber, const juce::String& hash);
    void XclearAllPresetHash();

    // Status words. The own identity's words are changed from several threads at once (the
    // daemon's handlers, the network services), so every change is one atomic step.
    void XsetDeviceStatusFlag(std::uint32_t flags) { statusFlags.store(flags, std::memory_order_release); }
    void XsetDeviceLocalStatusFlag(std::uint32_t flags) { localStatusFlags.store(flags, std::memory_order_release); }
    /** Sets (on) or clears the bits; true when the word changed: on and none of the bits was
        set, or off and at least one of them was set. */
    bool XupdateDeviceStatus(OrvaneDeviceStatusFlag bits, bool on);
    bool XupdateDeviceLocalStatus(OrvaneDeviceLocalStatusFlag bits, bool on);
    /** Marks a local action in progress with its name and fraction done (0.0 to 1.0). */
    void XupdateDeviceCurrentProgress(double fraction, const juce::String& name);
    void XclearDeviceCurrentProgress();

    // ---- Status tests -------------------------------------------------------------------------
    bool XisDeviceBusy() const { return hasStatus(DEVICE_STATUS_BUSY); }
    bool XisDeviceFlashing() const { return hasStatus(DEVICE_STATUS_FLASHING); }
    bool XisDeviceMute() const { return hasStatus(DEVICE_STATUS_MUTE); }
    bool XisDeviceOverheat() const { return hasStatus(DEVICE_STATUS_OVERHEAT); }
    bool XisDeviceDSPError() const { return hasStatus(DEVICE_STATUS_DSP_ERROR); }
    bool XisDeviceLoadingNetlist() const { return hasStatus(DEVICE_STATUS_LOADING_NETLIST); }
    bool XisDeviceUpgradingFW() const { return hasStatus(DEVICE_STATUS_UPGRADING_FW); }
    bool XisDeviceUpdatingConfig() const { return hasStatus(DEVICE_STATUS_UPDATING_CONFIG); }
    bool XisDeviceInfoUpdated() const { return hasStatus(DEVICE_STATUS_INFO_UPDATED); }
    bool XisDeviceDSPCore1Overload() const { return hasStatus(DEVICE_STATUS_DSP_CORE1_OVERLOAD); }
    bool XisDeviceDSPCore2Overload() const { return hasStatus(DEVICE_STATUS_DSP_CORE2_OVERLOAD); }
    bool XisDeviceRecoveryInProgress() const { return hasStatus(DEVICE_STATUS_RECOVERY_IN_PROGRESS); }
    bool XisDeviceSamplingRateMismatch() const { return hasStatus(DEVICE_STATUS_SAMPLING_RATE_MISMATCH); }
    bool XisDeviceFirmwareUpgradeError() const { return hasStatus(DEVICE_STATUS_FW_UPGRADE_ERROR); }
    bool XisDeviceFaultDCVoltage() const { return hasStatus(DEVICE_STATUS_FAULT_DC_VOLTAGE); }
    bool XisDeviceFaultOverCurrent() const { return hasStatus(DEVICE_STATUS_FAULT_OVER_CURRENT); }
    bool XisDeviceFaultOverVoltage() const { return hasStatus(DEVICE_STATUS_FAULT_OVER_VOLTAGE); }
    bool XisDeviceFaultUnderVoltage() const { return hasStatus(DEVICE_STATUS_FAULT_UNDER_VOLTAGE); }
    bool XisDeviceFaultOverTempShutdown() const { return hasStatus(DEVICE_STATUS_FAULT_OVER_TEMP_SHUTDOWN); }
    bool XisDeviceFaultOverTempWarning() const { return hasStatus(DEVICE_STATUS_FAULT_OVER_TEMP_WARNING); }
    bool XisDeviceFaultAmpShutdown() const { return hasStatus(DEVICE_STATUS_FAULT_AMP_SHUTDOWN); }
    bool XisDeviceDanteError() const { return hasStatus(DEVICE_STATUS_DANTE_ERROR); }
    bool XisDeviceActionInProgress() const { return hasLocalStatus(LOCAL_STATUS_ACTION_IN_PROGRESS); }
    /** Whether the device clock is off by more than 30 seconds; ahead tells whether it is
        ahead of the system clock. */
    bool XisDeviceRTCError(bool& ahead) const;

    // ---- Comparisons --------------------------------------------------------------------------
    bool XisTheSameDeviceIDNumber(const XDeviceID* other) const;
    bool XisTheSameName(const XDeviceID* other) const;
    bool XisTheSameDeviceModelName(const XDeviceID* other) const;
    /** Whether the stored network settings equal the given texts and flag. */
    bool XisTheSameEthernetConfig(const juce::String& ipText, const juce::String& gatewayText,
                                  const juce::String& subnetMaskText, bool dhcpEnabled) const;

protected:
    /** Writes "\n<tag", the attributes through the virtual writer, then ">\n</tag>". A family
        writes its element through this with its own tag. */
    bool xwriteDeviceElement(juce::FileOutputStream* stream, const juce::String& tag);
    /** The text of a byte field of at most limit bytes (a longer one is cut before its first
        NUL or 0xFF byte, at most limit bytes). */
    static juce::String xtextFromCString(const char* text, int limit);
    /** The base part of a copy, and of a comparison, while the caller holds the identity
        lock for the whole of it (a family adds its own fields under the same hold). */
    void xcopyBaseFields(const XDeviceID& source, bool keepOwnPresetHashes, XIdentityLock& lock);
    bool xisSameBase(const XDeviceID& other, const XIdentityLock& lock) const;
    /** Handles that a copy of the base part may replace. */
    static size_t xbaseHandleCount();

private:
    using FieldTable = XIdentityFieldTable<XDeviceID>;
    static const FieldTable& xfieldTable();
    /** The stored preset hashes, in preset order, each number once. */
    using PresetHashList = std::vector<std::pair<short, juce::String>>;

    /** Derives the broadcast address (IP AND mask, OR NOT mask) and its text. The IP or the
        subnet mask that changed (or neither, after a load) is stored with it in one step, and
        the IP text is rebuilt when asked, so that no reader sees an address beside the
        broadcast address of another. */
    void xupdateDeviceBroadcastIPAddress(XIdentityBytes<4>* changed, const unsigned char* bytes, bool rebuildIPText);
    bool hasStatus(std::uint32_t bit) const { return (XgetDeviceStatusFlag() & bit) != 0; }
    bool hasLocalStatus(std::uint32_t bit) const { return (XgetDeviceLocalStatusFlag() & bit) != 0; }
    static bool xupdateBits(std::atomic<std::uint32_t>& word, std::uint32_t bits, bool on);

    std::uint64_t deviceID = 0;
    XIdentityText deviceName;
    XIdentityText modelName;
    XIdentityText version;
    XIdentityText ipText;
    XIdentityText broadcastText { "255.255.255.255" };
    XIdentityBytes<6> mac;
    XIdentityBytes<4> ip;
    XIdentityBytes<4> gateway;
    XIdentityBytes<4> subnetMask;
    XIdentityBytes<4> broadcast { XIPAddress { 255, 255, 255, 255 } };
    unsigned char dhcp = 1;
    XIdentityShared<PresetHashList> presetHashes;
    std::atomic<std::uint32_t> statusFlags { 0 };
    std::atomic<std::uint32_t> localStatusFlags { 0 };
    XIdentityText progressName;
    std::atomic<double> progress { 0.0 };
};

/** A requested network configuration (main interface, DNS server, the two interfaces of a
    Dante module), handed by a physical device to its proxy inside a juce::var. Its fields are
    not changed after it has been handed on. */
class XOrvaneNetworkConfig : public juce::ReferenceCountedObject
{
public:
    XOrvaneNetworkConfig() = default;
    ~XOrvaneNetworkConfig() override = default;

    unsigned char ipAddress[4] = {};
    unsigned char subnetMask[4] = {};
    unsigned char gateway[4] = {};
    bool dhcpEnabled = false;
    unsigned char dnsServer[4] = {};
    unsigned char interfaceIPAddress[2][4] = {};
    unsigned char interfaceSubnetMask[2][4] = {};
    unsigned char interfaceGateway[2][4] = {};
    bool interfaceDHCPEnabled[2] = {};

    using Ptr = juce::ReferenceCountedObjectPtr<XOrvaneNetworkConfig>;
};
