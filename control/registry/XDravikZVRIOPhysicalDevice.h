/*
 * Declares the box's settings as three matching groups of calls on top of what the DSP device
 * class offers: reads that fetch from the device, const getters that hand out what was fetched,
 * and setters that forward a change. The class has no data members of its own; the proxy found by
 * xbox is the state behind the getters and setters. The usual path is a read command and then,
 * once the worker is done, the matching getter.
 */
#pragma once
// The physical device of the ZVR IO boxes and amplifier: a DSP device of the family that also
// reads and sets the box's Bluetooth, USB-audio and amplifier settings through its proxy, and
// takes its firmware as a package. Without an IO box proxy every operation does nothing and
// answers false, its outputs untouched.
#include "registry/XDravikPhysicalDevice.h"

#include "proxies/XDravikZVRIODeviceProxy.h"

// The inherited constructors suffice because there is nothing new to initialise. The netlist,
// preset and schematic calls of the base remain available; only the view ID and the firmware
// upgrade are overridden.
class XDravikZVRIOPhysicalDevice : public XDravikDSPPhysicalDevice
{
public:
    using XDravikDSPPhysicalDevice::XDravikDSPPhysicalDevice;

    // Without this override the box would answer with 410008, the ID of the DSP devices.
    int XgetNetworkViewGUIObjectID() const override { return 410012; }
    /** The package rule of the wall amplifier, with the IO box's proxy. */
    bool XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType, juce::File& file,
                                       juce::String& errorText) override;

    /** Commands 41, 42 and 44: a worker reads the settings into the identity. */
    bool XreadDeviceBluetoothInfo();
    bool XreadDeviceUSBInfo();
    bool XreadDeviceAmpInfo();

    // Const although it works through the proxy: the device object stays as it is and only the
    // caller's outputs are written.
    bool XgetPhysicalDeviceBluetoothInfo(bool& enabled, juce::String& broadcastName, bool& pairing, bool& ledEnabled,
                                         OrvaneBluetoothConnectMode& mode, OrvaneBluetoothProfile& profile, bool& pinEnabled,
                                         juce::String& pinCode) const;
    bool XgetPhysicalDeviceUSBInfo(bool& enabled, juce::String& name, OrvaneUSBConnectionType& connectionType) const;
    // XreadDeviceAmpInfo comes first when present values are wanted, since this call sends no
    // command itself.
    bool XgetPhysicalDeviceAmpInfo(juce::String& micName, juce::String& ch1Name, juce::String& ch2Name, juce::String& ch3Name,
                                   juce::String& ch4Name, int& micStatus, int& ch1Auto, int& ch2Auto, int& ch3Auto,
                                   int& ch4Auto, int& ch1Conf, int& ch2Conf, int& ch3Conf, int& ch4Conf, int& ch1Test,
                                   int& ch2Test, int& ch3Test, int& ch4Test, int& testTone, int& testVolume, int& startTest,
                                   int& inputPower, bool& standby, int& ch1Impedance, int& ch2Impedance, int& ch3Impedance,
                                   int& ch4Impedance, bool& masterMute, bool& ch1Mute, bool& ch2Mute, bool& ch3Mute,
                                   bool& ch4Mute) const;

    bool XsetPhysicalDeviceBTEnable(bool enable);
    bool XsetPhysicalDeviceBTBroadcastName(juce::String& name);
    bool XsetPhysicalDeviceBTPairing(bool on);
    bool XsetPhysicalDeviceBTConnectionMode(OrvaneBluetoothConnectMode mode);
    bool XsetPhysicalDeviceBTLEDEnable(bool enable);
    bool XsetPhysicalDeviceBTSupportedProfile(OrvaneBluetoothProfile profile);
    bool XsetPhysicalDeviceBTPINEnable(bool enable);
    bool XsetPhysicalDeviceBTPINCode(juce::String& code);
    bool XsetPhysicalDeviceBTClearPairing();
    bool XsetPhysicalDeviceBTDisconnect();
    bool XsetPhysicalDeviceBTConfigApply();
    bool XsetPhysicalDeviceUSBEnable(bool enable);
    bool XsetPhysicalDeviceUSBName(juce::String& name);
    bool XsetPhysicalDeviceUSBConnectionType(OrvaneUSBConnectionType type);
    bool XsetPhysicalDeviceUSBConfigApply();
    // One call carries all four outputs. There is no setter for a single one, so a caller changing
    // one has to pass the other three as well.
    bool XsetPhysicalDeviceAmpChannelConfig(int out1, int out2, int out3, int out4);
    bool XsetPhysicalDeviceAmpStandbyMode(bool standby);
    bool XsetPhysicalDeviceAmpMicName(juce::String& name);
    bool XsetPhysicalDeviceAmpCh1Name(juce::String& name);
    bool XsetPhysicalDeviceAmpCh2Name(juce::String& name);
    bool XsetPhysicalDeviceAmpCh3Name(juce::String& name);
    bool XsetPhysicalDeviceAmpCh4Name(juce::String& name);
    bool XsetPhysicalDeviceAmpMasterMute(bool mute);
    bool XsetPhysicalDeviceAmpCh1Mute(bool mute);
    bool XsetPhysicalDeviceAmpCh2Mute(bool mute);
    bool XsetPhysicalDeviceAmpCh3Mute(bool mute);
    bool XsetPhysicalDeviceAmpCh4Mute(bool mute);
    // Each channel has a test setter of its own, so a change on all four takes four calls with
    // four answers to check.
    bool XsetPhysicalDeviceAmpCh1Test(int value);
    bool XsetPhysicalDeviceAmpCh2Test(int value);
    bool XsetPhysicalDeviceAmpCh3Test(int value);
    bool XsetPhysicalDeviceAmpCh4Test(int value);
    bool XsetPhysicalDeviceAmpTestTone(int value);
    bool XsetPhysicalDeviceAmpTestVolume(int value);
    bool XsetPhysicalDeviceAmpStartTest(int value);
    bool XsetPhysicalDeviceAmpTestCmd(juce::MemoryBlock& command);

private:
    // Looked up at each call and never stored, so no old pointer is kept when the device's proxy
    // changes. The result is null for a proxy of another type, and callers must test it before
    // use.
    XDravikZVRIODeviceProxy* xbox() const { return dynamic_cast<XDravikZVRIODeviceProxy*>(XgetDeviceProxy()); }
};
