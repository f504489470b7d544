#pragma once
// The proxy of the small IO boxes and the amplifier of the ZVR line ("ZVR-IO-BT",
// "ZVR-IO-USB", "ZVR-IO-XLR", "VESSA-AMP"): DSP devices with a fixed factory design. Per model
// it holds a default netlist and schematic embedded in the program, which an empty device
// receives when it comes online; it reads and sets the device's Bluetooth, USB-audio and
// amplifier settings (kept in the device's identity, not written to files), and its firmware
// comes as a package of up to three images.
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikPackageFirmware.h"

#include "image/XDSPDravikNetlist.h"
#include "image/XDSPOrvaneSchematic.h"

class XDravikZVRIODeviceProxy : public XDravikPackageFirmware<XDravikDSPDeviceProxy>
{
public:
    /** Local status bit: the device runs another netlist than its model's default. */
    static constexpr unsigned int C_nonDefaultNetlistFlag = 0x80;
    /** The size of an amplifier test command. */
    static constexpr size_t C_ampTestCommandSize = 8;

    explicit XDravikZVRIODeviceProxy(XDeviceID* identity);

    using XDravikDSPDeviceProxy::XperformRemoteCommand;
    /** 41, 42 and 44 read the Bluetooth, USB and amplifier settings; the rest is the DSP
        proxy's. */
    bool XperformRemoteCommand(XProxyCommandType command) override;
    /** Command 24 with a recovery image goes to the serial recovery; the rest is the DSP
        proxy's. */
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;

    /** The DSP proxy's, then the model's defaults from the embedded files. */
    void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition) override;

    // ---- Cached settings (outputs untouched without an own-family identity) ---------------------
    void XgetDeviceBluetoothInfo(bool& enable, juce::String& broadcastName, bool& pairing, bool& ledEnable,
                                 OrvaneBluetoothConnectMode& mode, OrvaneBluetoothProfile& profile, bool& pinEnable,
                                 juce::String& pinCode) const;
    void XgetDeviceUSBInfo(bool& enable, juce::String& name, OrvaneUSBConnectionType& type) const;
    void XgetDeviceAmpInfo(juce::String& micName, juce::String& ch1Name, juce::String& ch2Name, juce::String& ch3Name,
                           juce::String& ch4Name, int& micStatus, int& ch1Auto, int& ch2Auto, int& ch3Auto, int& ch4Auto,
                           int& ch1Conf, int& ch2Conf, int& ch3Conf, int& ch4Conf, int& ch1Test, int& ch2Test,
                           int& ch3Test, int& ch4Test, int& testTone, int& testVolume, int& startTest, int& inputPower,
                           bool& standby, int& ch1Impedance, int& ch2Impedance, int& ch3Impedance, int& ch4Impedance,
                           bool& masterMute, bool& ch1Mute, bool& ch2Mute, bool& ch3Mute, bool& ch4Mute) const;

    // ---- Setters: one request each; the amplifier's are kept in the identity first -------------
    bool XsetDeviceBTEnable(bool enable);
    bool XsetDeviceBTBroadcastName(juce::String& name);
    bool XsetDeviceBTPairing(bool on);
    bool XsetDeviceBTConnectionMode(OrvaneBluetoothConnectMode mode);
    bool XsetDeviceBTLEDEnable(bool enable);
    bool XsetDeviceBTSupportedProfile(OrvaneBluetoothProfile profile);
    bool XsetDeviceBTPINEnable(bool enable);
    bool XsetDeviceBTPINCode(juce::String& code);
    bool XsetDeviceBTClearPairing();
    bool XsetDeviceBTDisconnect();
    bool XsetDeviceBTConfigApply();
    bool XsetDeviceUSBEnable(bool enable);
    bool XsetDeviceUSBName(juce::String& name);
    bool XsetDeviceUSBConnectionType(OrvaneUSBConnectionType type);
    bool XsetDeviceUSBConfigApply();
    bool XsetDeviceAmpMicName(juce::String& name);
    bool XsetDeviceAmpCh1Name(juce::String& name);
    bool XsetDeviceAmpCh2Name(juce::String& name);
    bool XsetDeviceAmpCh3Name(juce::String& name);
    bool XsetDeviceAmpCh4Name(juce::String& name);
    bool XsetDeviceAmpCh1Test(int value);
    bool XsetDeviceAmpCh2Test(int value);
    bool XsetDeviceAmpCh3Test(int value);
    bool XsetDeviceAmpCh4Test(int value);
    bool XsetDeviceAmpTestTone(int value);
    bool XsetDeviceAmpTestVolume(int value);
    bool XsetDeviceAmpStartTest(int value);
    bool XsetDeviceAmpStandby(bool standby);
    bool XsetDeviceAmpMasterMute(bool mute);
    bool XsetDeviceAmpCh1Mute(bool mute);
    bool XsetDeviceAmpCh2Mute(bool mute);
    bool XsetDeviceAmpCh3Mute(bool mute);
    bool XsetDeviceAmpCh4Mute(bool mute);
    /** The four output configurations and the apply in one request. */
    bool XsetDeviceAmpChannelConfig(int out1, int out2, int out3, int out4);
    /** A raw command of the amplifier's power stage: exactly eight bytes, else nothing is sent. */
    bool XsetDeviceAmpTestCmd(juce::MemoryBlock& command);

    bool XhasBluetooth() const { return m_hasBluetooth; }
    bool XhasUSBAudio() const { return m_hasUSBAudio; }
    bool XhasAmplifier() const { return m_hasAmplifier; }
    const juce::String& XgetDefaultNetlistHash() const { return m_defaultNetlistHash; }
    unsigned int XgetDefaultNetlistSize() const { return m_defaultNetlistSize; }

    /** A type-4 package: the CPU image, and the main board and front panel when their versions
        differ from the device's, in one upgrade request of the mode of the images sent. */
    bool xloadDeviceFirmware(XOrvaneFirmware* firmware) override;
    /** The serial recovery with the boot ID of the recovery type (10 to 13). */
    bool xloadDeviceUSBFirmware(XOrvaneFirmware* firmware) override;

    bool xreadDeviceBluetoothInfo();
    bool xreadDeviceUSBInfo();
    bool xreadDeviceAmpInfo();

    /** Loads the model's default netlist into the device, with the default schematic's hash
        and size in its configuration (the schematic itself stays here), and runs it. Without
        an embedded default the device is sent the bare header with size 0, so that it still
        reports itself empty. */
    bool xreloadDefaultNetlistSchematic();

protected:
    /** The device's configuration; an empty device gets the model's default netlist. Local
        bit 0x80 tells whether the device runs another netlist than the default. */
    bool xcheckDSPDeviceOnlineAction(bool readNetlist, bool readValues, bool updateCache) override;
    /** The netlist (unless the device runs it already and force is off) and the third-party
        configuration, verified by reading back, then the name. A box gets no presets, no
        touch-panel configuration and no project file. Without force the device's own project
        ID is read into the schematic and sent back with the new netlist, so the device keeps it;
        with force the configuration sent names the schematic's project. */
    bool xloadDeviceNetlistPresetSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                           XDSPOrvaneSchematic* schematic, XDSPOrvane3rdPartyControlConfig* config,
                                           bool lorrinConfig, const juce::String& name,
                                           const juce::String& projectFileName, bool force) override;

    /** A box's processor and controller answer one multiple read: the proxied parameters are
        asked for all at once. */
    bool xreadsControllerApart() const override { return false; }

private:
    /** The configuration's five values; false (and a size of all ones counts as a failure) when
        the device cannot tell them. */
    bool xreadConfigInfo(XDravikDeviceID* id, std::uint32_t& netlistSize, juce::String& netlistHash);
    /** Init, blank configuration, the netlist's size bytes, then the configuration that names
        it with the netlist's hash and size. */
    bool xsendNetlist(XDravikDeviceID* id, const unsigned char* bytes, unsigned int size, const juce::String& projectID,
                      const juce::String& netlistHash, unsigned int netlistSize, const juce::String& schematicHash,
                      unsigned int schematicSize);

    XDravikService* xservice() const { return XDravikService::XgetInstance(); }

    XDSPDravikNetlist m_defaultNetlist;
    XDSPOrvaneSchematic m_defaultSchematic;
    juce::String m_defaultNetlistHash;
    juce::String m_defaultSchematicHash;
    unsigned int m_defaultNetlistSize = 0;
    unsigned int m_defaultSchematicSize = 0;
    bool m_hasBluetooth = false;
    bool m_hasUSBAudio = false;
    bool m_hasAmplifier = false;
};
