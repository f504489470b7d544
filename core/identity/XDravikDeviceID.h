#pragma once
// Identity of a device of the Dravik family, the family of this board: what the device reports
// in its device information (ports, serial number, password, versions, cards, Dante
// interfaces, network and clock settings) and what this side learns while it works with the
// device (hashes, usage, Bluetooth, USB and amplifier state). The daemon's and the upgrade
// tool's own identity is one of these; the device list saves it as a DEVICE_DRAVIK element.
#include "identity/OrvaneDeviceEnums.h"
#include "identity/XDanteInterfaceRecord.h"
#include "identity/XFamilyDeviceID.h"

#include <array>
#include <cstdint>
#include <functional>

// One getter and one setter per amplifier channel value, for channels 1 to 4.
#define XDRAVIK_AMP_CHANNEL_ACCESSORS(n)                                                                        \
    juce::String XgetDeviceAmpCh##n##Name() const { return ampChannelName[n - 1]; }                            \
    void XsetDeviceAmpCh##n##Name(const juce::String& name) { ampChannelName[n - 1] = name; }                  \
    int XgetDeviceAmpCh##n##AutoStatus() const { return XidentityLoad(ampChannelAutoStatus[n - 1]); }                         \
    void XsetDeviceAmpCh##n##AutoStatus(int status) { XidentityStore(ampChannelAutoStatus[n - 1], status); }                  \
    int XgetDeviceAmpCh##n##ConfStatus() const { return XidentityLoad(ampChannelConfStatus[n - 1]); }                         \
    void XsetDeviceAmpCh##n##ConfStatus(int status) { XidentityStore(ampChannelConfStatus[n - 1], status); }                  \
    int XgetDeviceAmpCh##n##Test() const { return XidentityLoad(ampChannelTest[n - 1]); }                                     \
    void XsetDeviceAmpCh##n##Test(int test) { XidentityStore(ampChannelTest[n - 1], test); }                                  \
    int XgetDeviceAmpCh##n##Impedance() const { return XidentityLoad(ampChannelImpedance[n - 1]); }                           \
    void XsetDeviceAmpCh##n##Impedance(int impedance) { XidentityStore(ampChannelImpedance[n - 1], impedance); }              \
    bool XgetDeviceAmpCh##n##Mute() const { return XidentityLoad(ampChannelMute[n - 1]); }                                    \
    void XsetDeviceAmpCh##n##Mute(bool mute) { XidentityStore(ampChannelMute[n - 1], mute); }

/** Load, save, comparison and copy are XFamilyDeviceID's over the field table:
    - a load reads every saved Dravik field except the last recalled preset and the
      uninitialised flag;
    - comparison is false for null and other families. What the device reports takes part;
      the local password, the run-time codes, the clock, the image and configuration hashes,
      the usage figures and the Bluetooth, USB and amplifier state do not;
    - a copy whose flag is set (skip hashes) leaves the target its image sizes and hashes,
      scheduler and controller flags and configuration hashes (and, in the base part, its
      preset hashes). The run-time codes, clock, write-error count and upgrading flag are
      never copied.
    The Dante interfaces' accessors are XDanteInterfacePair's. */
class XDravikDeviceID : public XFamilyDeviceID<XDravikDeviceID>, public XDanteInterfacePair
{
public:
    /** IO card slots 0 to 23. */
    static constexpr unsigned int C_cardSlotCount = 24;
    static constexpr const char* C_elementTag = "DEVICE_DRAVIK";

    XDravikDeviceID() = default;
    ~XDravikDeviceID() override = default;

    /** Whether the other identity has the same Dante card and the same card in every slot
        (IDs and types; versions take no part). Both are read in one hold of the identity
        lock, so that a record being rewritten by a copy is compared as it was before the copy
        or as it is after it. */
    bool XisTheSameCardConfig(const XDeviceID* other) const;

    /** The object IDs of the board definitions of the Dante card and of the card in each slot. */
    struct CardIDs
    {
        int dante = 0;
        std::array<int, 24> slots {};
        bool operator==(const CardIDs& other) const { return dante == other.dante && slots == other.slots; }
    };
    /** The card IDs of one state of the record (read in one hold of the identity lock). */
    CardIDs XgetCardIDs() const;
    /** The object ID of the board definition of a card type. */
    using BoardIDOfType = std::function<int(OrvaneDravikDeviceIOBoardType)>;
    /** XcopyFromIDObject, then the Dante card's and every slot's card ID set from its card type
        by boardIDOfType, all in one hold of the identity lock: whoever copies or compares the
        record meanwhile sees it before the copy or with the copy's cards mapped, never the
        new types beside IDs not mapped yet. boardIDOfType runs under that lock: it only looks
        up, taking no lock and allocating nothing. */
    void XcopyFromIDObjectMappingCards(const XDeviceID* source, bool keepOwnData, const BoardIDOfType& boardIDOfType);

    // ---- Ports, serial number, passwords ------------------------------------------------------
    std::uint32_t XgetControlPort() const { return XidentityLoad(controlPort); }
    void XsetControlPort(std::uint32_t port) { XidentityStore(controlPort, port); }
    std::uint32_t XgetUpdatePort() const { return XidentityLoad(updatePort); }
    void XsetUpdatePort(std::uint32_t port) { XidentityStore(updatePort, port); }
    juce::String XgetDeviceSerialNumber() const { return serialNumber; }
    void XsetDeviceSerialNumber(const juce::String& serial) { serialNumber = serial; }
    /** The password the user entered for this device. */
    juce::String XgetDeviceLocalPassword() const { return localPassword; }
    void XsetDeviceLocalPassword(const juce::String& password) { localPassword = password; }
    /** From the 8-byte password field of a message: at most 8 bytes are kept. */
    void XsetDeviceLocalPassword(const char* password);
    /** The password the device reports as its own; empty when it has none. */
    juce::String XgetDevicePassword() const { return devicePassword; }
    void XsetDevicePassword(const juce::String& password) { devicePassword = password; }
    /** At most 8 bytes are kept. */
    void XsetDevicePassword(const char* password);

    // ---- Run-time status codes ----------------------------------------------------------------
    std::uint8_t XgetDeviceUpgradeError() const { return XidentityLoad(upgradeError); }
    void XsetDeviceUpgradeError(std::uint8_t code) { XidentityStore(upgradeError, code); }
    std::uint8_t XgetDeviceDSPStatus() const { return XidentityLoad(dspStatus); }
    void XsetDeviceDSPStatus(std::uint8_t code) { XidentityStore(dspStatus, code); }
    std::uint8_t XgetDeviceLastRecalledPreset() const { return XidentityLoad(lastRecalledPreset); }
    void XsetDeviceLastRecalledPreset(std::uint8_t preset) { XidentityStore(lastRecalledPreset, preset); }
    std::uint8_t XgetDeviceUninitializedFlag() const { return XidentityLoad(uninitialized); }
    void XsetDeviceUninitializedFlag(std::uint8_t flag) { XidentityStore(uninitialized, flag); }

    // ---- Sampling rate and capabilities -------------------------------------------------------
    OrvaneDSPSamplingRate XgetDeviceSamplingRate() const { return XidentityLoad(samplingRate); }
    void XsetDeviceSamplingRate(OrvaneDSPSamplingRate rate) { XidentityStore(samplingRate, rate); }
    bool XgetDeviceSupportQuilletRecovery() const { return XidentityLoad(supportQuilletRecovery); }
    void XsetDeviceSupportQuilletRecovery(bool supported) { XidentityStore(supportQuilletRecovery, supported); }
    bool XgetDeviceSupport3rdPartyControl() const { return XidentityLoad(support3rdPartyControl); }
    void XsetDeviceSupport3rdPartyControl(bool supported) { XidentityStore(support3rdPartyControl, supported); }

    // ---- Cards --------------------------------------------------------------------------------
    /** Object ID of the Dante card's board definition; 0: no Dante card. */
    int XgetCardDanteID() const { return XidentityLoad(cardDanteID); }
    void XsetCardDanteID(int id) { XidentityStore(cardDanteID, id); }
    OrvaneDravikDeviceIOBoardType XgetCardDanteType() const { return XidentityLoad(cardDanteType); }
    void XsetCardDanteType(OrvaneDravikDeviceIOBoardType type) { XidentityStore(cardDanteType, type); }
    /** Object ID of the board definition of the card in the slot; 0 (also for a slot above
        23): no card. A slot with ID 0 counts as empty whatever its type and version hold. */
    int XgetCardID(unsigned int slot) const;
    /** A slot above 23 is ignored. */
    void XsetCardID(unsigned int slot, int id);
    OrvaneDravikDeviceIOBoardType XgetCardType(unsigned int slot) const;
    void XsetCardType(unsigned int slot, OrvaneDravikDeviceIOBoardType type);
    /** The card's firmware version; an empty text for a slot above 23. */
    juce::String XgetCardVersion(unsigned int slot) const;
    void XsetCardVersion(unsigned int slot, const juce::String& version);

    /** Main-board version, "-", front-panel version. */
    juce::String XgetDeviceMainBoardVersion() const { return mainBoardVersion; }
    void XsetDeviceMainBoardVersion(const juce::String& version) { mainBoardVersion = version; }
    /** The main-board version: up to the first "-", or the whole text without one. */
    juce::String XextractMainBoardVersionFromVersionString() const;
    /** The front-panel version: after the first "-", or empty without one. */
    juce::String XextractFrontPanelVersionFromVersionString() const;

    // ---- Clock, DNS, NTP, time zone -----------------------------------------------------------
    juce::String XgetDeviceClock() const { return deviceClock; }
    void XsetDeviceClock(const juce::String& clock) { deviceClock = clock; }
    XIPAddress XgetDeviceDNSIP() const { return dnsIP.get(); }
    void XsetDeviceDNSIP(const unsigned char* bytes);
    bool XgetDeviceNTPEnabled() const { return XidentityLoad(ntpEnabled); }
    void XsetDeviceNTPEnabled(bool enabled) { XidentityStore(ntpEnabled, enabled); }
    juce::String XgetDeviceTimeZone() const { return timeZone; }
    void XsetDeviceTimeZone(const juce::String& zone) { timeZone = zone; }

    // ---- Images held by the device ------------------------------------------------------------
    std::uint32_t XgetDeviceNetlistSize() const { return XidentityLoad(netlistSize); }
    void XsetDeviceNetlistSize(std::uint32_t size) { XidentityStore(netlistSize, size); }
    juce::String XgetDeviceNetlistHash() const { return netlistHash; }
    void XsetDeviceNetlistHash(const juce::String& hash) { netlistHash = hash; }
    std::uint32_t XgetDeviceSchematicSize() const { return XidentityLoad(schematicSize); }
    void XsetDeviceSchematicSize(std::uint32_t size) { XidentityStore(schematicSize, size); }
    juce::String XgetDeviceSchematicHash() const { return schematicHash; }
    void XsetDeviceSchematicHash(const juce::String& hash) { schematicHash = hash; }

    // ---- DSP usage and health -----------------------------------------------------------------
    int XgetDeviceUsedDM1() const { return XidentityLoad(memoryUsage[0]); }
    int XgetDeviceUsedDM2() const { return XidentityLoad(memoryUsage[1]); }
    int XgetDeviceUsedPM1() const { return XidentityLoad(memoryUsage[2]); }
    int XgetDeviceUsedPM2() const { return XidentityLoad(memoryUsage[3]); }
    int XgetDeviceUsedEM1() const { return XidentityLoad(memoryUsage[4]); }
    int XgetDeviceUsedEM2() const { return XidentityLoad(memoryUsage[5]); }
    void XsetDeviceMemoryUsage(int dm1, int dm2, int pm1, int pm2, int em1, int em2);
    int XgetDeviceTemperature() const { return XidentityLoad(temperature); }
    void XsetDeviceTemperature(int value) { XidentityStore(temperature, value); }
    int XgetDeviceDSPWriteErrorCount() const { return XidentityLoad(dspWriteErrorCount); }
    void XsetDeviceDSPWriteErrorCount(int count) { XidentityStore(dspWriteErrorCount, count); }

    // ---- Bluetooth ----------------------------------------------------------------------------
    bool XgetDeviceBTEnable() const { return XidentityLoad(btEnable); }
    void XsetDeviceBTEnable(bool enable) { XidentityStore(btEnable, enable); }
    juce::String XgetDeviceBTBroadcastName() const { return btBroadcastName; }
    void XsetDeviceBTBroadcastName(const juce::String& name) { btBroadcastName = name; }
    bool XgetDeviceBTPairing() const { return XidentityLoad(btPairing); }
    void XsetDeviceBTPairing(bool pairing) { XidentityStore(btPairing, pairing); }
    bool XgetDeviceBTLedEnable() const { return XidentityLoad(btLedEnable); }
    void XsetDeviceBTLedEnable(bool enable) { XidentityStore(btLedEnable, enable); }
    OrvaneBluetoothConnectMode XgetDeviceBTConnectionMode() const { return XidentityLoad(btConnectionMode); }
    void XsetDeviceBTConnectionMode(OrvaneBluetoothConnectMode mode) { XidentityStore(btConnectionMode, mode); }
    OrvaneBluetoothProfile XgetDeviceBTSupportedProfile() const { return XidentityLoad(btSupportedProfile); }
    void XsetDeviceBTSupportedProfile(OrvaneBluetoothProfile profile) { XidentityStore(btSupportedProfile, profile); }
    bool XgetDeviceBTPINEnable() const { return XidentityLoad(btPinEnable); }
    void XsetDeviceBTPINEnable(bool enable) { XidentityStore(btPinEnable, enable); }
    juce::String XgetDeviceBTPinCode() const { return btPinCode; }
    void XsetDeviceBTPinCode(const juce::String& code) { btPinCode = code; }

    // ---- USB ----------------------------------------------------------------------------------
    bool XgetDeviceUSBEnable() const { return XidentityLoad(usbEnable); }
    void XsetDeviceUSBEnable(bool enable) { XidentityStore(usbEnable, enable); }
    juce::String XgetDeviceUSBName() const { return usbName; }
    void XsetDeviceUSBName(const juce::String& name) { usbName = name; }
    OrvaneUSBConnectionType XgetDeviceUSBConnectionType() const { return XidentityLoad(usbConnectionType); }
    void XsetDeviceUSBConnectionType(OrvaneUSBConnectionType type) { XidentityStore(usbConnectionType, type); }

    // ---- Amplifier ----------------------------------------------------------------------------
    juce::String XgetDeviceAmpMicName() const { return ampMicName; }
    void XsetDeviceAmpMicName(const juce::String& name) { ampMicName = name; }
    int XgetDeviceAmpMicStatus() const { return XidentityLoad(ampMicStatus); }
    void XsetDeviceAmpMicStatus(int status) { XidentityStore(ampMicStatus, status); }
    XDRAVIK_AMP_CHANNEL_ACCESSORS(1)
    XDRAVIK_AMP_CHANNEL_ACCESSORS(2)
    XDRAVIK_AMP_CHANNEL_ACCESSORS(3)
    XDRAVIK_AMP_CHANNEL_ACCESSORS(4)
    int XgetDeviceAmpTestTone() const { return XidentityLoad(ampTestTone); }
    void XsetDeviceAmpTestTone(int tone) { XidentityStore(ampTestTone, tone); }
    int XgetDeviceAmpTestVolume() const { return XidentityLoad(ampTestVolume); }
    void XsetDeviceAmpTestVolume(int volume) { XidentityStore(ampTestVolume, volume); }
    int XgetDeviceAmpStartTest() const { return XidentityLoad(ampStartTest); }
    void XsetDeviceAmpStartTest(int start) { XidentityStore(ampStartTest, start); }
    int XgetDeviceAmpInputPower() const { return XidentityLoad(ampInputPower); }
    void XsetDeviceAmpInputPower(int power) { XidentityStore(ampInputPower, power); }
    bool XgetDeviceAmpStandby() const { return XidentityLoad(ampStandby); }
    void XsetDeviceAmpStandby(bool standby) { XidentityStore(ampStandby, standby); }
    bool XgetDeviceAmpMasterMute() const { return XidentityLoad(ampMasterMute); }
    void XsetDeviceAmpMasterMute(bool mute) { XidentityStore(ampMasterMute, mute); }

    // ---- Scheduler, controller, configuration hashes, upgrade, WAN ----------------------------
    bool XgetSchedulerEnable() const { return XidentityLoad(schedulerEnable); }
    void XsetSchedulerEnable(bool enable) { XidentityStore(schedulerEnable, enable); }
    bool XgetControllerEnable() const { return XidentityLoad(controllerEnable); }
    void XsetControllerEnable(bool enable) { XidentityStore(controllerEnable, enable); }
    juce::String XgetSchedulerHash() const { return schedulerHash; }
    void XsetSchedulerHash(const juce::String& hash) { schedulerHash = hash; }
    juce::String XgetControllerHash() const { return controllerHash; }
    void XsetControllerHash(const juce::String& hash) { controllerHash = hash; }
    juce::String XgetProjectFileHash() const { return projectFileHash; }
    void XsetProjectFileHash(const juce::String& hash) { projectFileHash = hash; }
    /** Hash of the touch-panel configuration file on the device. */
    juce::String XgetLorrinConfigHash() const { return lorrinConfigHash; }
    void XsetLorrinConfigHash(const juce::String& hash) { lorrinConfigHash = hash; }
    bool XgetDeviceUpgrading() const { return XidentityLoad(upgrading); }
    void XsetDeviceUpgrading(bool isUpgrading) { XidentityStore(upgrading, isUpgrading); }
    /** The device is reached over a WAN link. */
    bool XgetDeviceWanBased() const { return XidentityLoad(wanBased); }
    void XsetDeviceWanBased(bool wan) { XidentityStore(wanBased, wan); }

private:
    friend class XFamilyDeviceID<XDravikDeviceID>;
    using FieldTable = XIdentityFieldTable<XDravikDeviceID>;
    static const FieldTable& xfieldTable();

    std::uint32_t controlPort = 0;
    std::uint32_t updatePort = 0;
    XIdentityText serialNumber;
    XIdentityText localPassword;
    XIdentityText devicePassword;
    std::uint8_t upgradeError = 255;
    std::uint8_t dspStatus = 1;
    std::uint8_t lastRecalledPreset = 0;
    std::uint8_t uninitialized = 0;
    OrvaneDSPSamplingRate samplingRate = DSP_SAMPLING_RATE_48K;
    bool supportQuilletRecovery = false;
    bool support3rdPartyControl = false;
    int cardDanteID = 0;
    int cardIDs[C_cardSlotCount] = {};
    XIdentityText mainBoardVersion;
    XIdentityText cardVersions[C_cardSlotCount];
    OrvaneDravikDeviceIOBoardType cardDanteType = IO_BOARD_TYPE_NONE;
    OrvaneDravikDeviceIOBoardType cardTypes[C_cardSlotCount] = {};
    XIdentityText deviceClock;
    XIdentityBytes<4> dnsIP;
    bool ntpEnabled = false;
    XIdentityText timeZone;
    std::uint32_t netlistSize = 0;
    XIdentityText netlistHash;
    std::uint32_t schematicSize = 0;
    XIdentityText schematicHash;
    int memoryUsage[6] = {}; // DM1, DM2, PM1, PM2, EM1, EM2
    int temperature = 0;
    int dspWriteErrorCount = 0;
    bool btEnable = false;
    XIdentityText btBroadcastName;
    bool btPairing = false;
    bool btLedEnable = false;
    OrvaneBluetoothConnectMode btConnectionMode = BT_CONNECT_MODE_MANUAL;
    OrvaneBluetoothProfile btSupportedProfile = BT_PROFILE_HFP;
    bool btPinEnable = false;
    XIdentityText btPinCode;
    bool usbEnable = false;
    XIdentityText usbName;
    OrvaneUSBConnectionType usbConnectionType = USB_CONNECTION_SPEAKERPHONE_NO_PC_AEC;
    XIdentityText ampMicName;
    XIdentityText ampChannelName[4];
    int ampMicStatus = 0;
    int ampChannelAutoStatus[4] = {};
    int ampChannelConfStatus[4] = {};
    int ampChannelTest[4] = {};
    int ampTestTone = 0;
    int ampTestVolume = 0;
    int ampStartTest = 0;
    int ampInputPower = 0;
    bool ampStandby = false;
    int ampChannelImpedance[4] = {};
    bool ampMasterMute = false;
    bool ampChannelMute[4] = {};
    bool schedulerEnable = false;
    bool controllerEnable = false;
    XIdentityText schedulerHash;
    XIdentityText controllerHash;
    XIdentityText projectFileHash;
    XIdentityText lorrinConfigHash;
    bool upgrading = false;
    bool wanBased = false;
};

#undef XDRAVIK_AMP_CHANNEL_ACCESSORS
