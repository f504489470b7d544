/*
 * Passes the Bluetooth, USB audio and amplifier calls of an IO box on to the device's proxy and
 * keeps no values itself. Three paths run through it: the read calls hand a command to a worker,
 * the getters copy out what the proxy holds, and the setters call the proxy directly and return
 * its answer. Since a read finishes later, a getter called straight after it may still give the
 * earlier values. The getters and setters look the proxy up on each call and hold no pointer to it
 * in between.
 */
#include "registry/XDravikZVRIOPhysicalDevice.h"

// Replaces the DSP base's upgrade, whose loader depends on the upgrade type, with the package
// rule. The base header only declares the template, so the source that defines it has to
// instantiate it for XDravikZVRIODeviceProxy, otherwise this call does not link.
bool XDravikZVRIOPhysicalDevice::XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType,
                                                               juce::File& file, juce::String& errorText)
{
    return xupgradeFromPackage<XDravikZVRIODeviceProxy>(type, upgradeType, file, errorText);
}

// The template argument makes this a command for an IO box proxy. The answer tells of the
// hand-over only, so true does not mean that the Bluetooth settings have been read.
bool XDravikZVRIOPhysicalDevice::XreadDeviceBluetoothInfo()
{
    return xcommand<XDravikZVRIODeviceProxy>(XProxyCommand_ReadBluetoothInfo);
}

bool XDravikZVRIOPhysicalDevice::XreadDeviceUSBInfo()
{
    return xcommand<XDravikZVRIODeviceProxy>(XProxyCommand_ReadUSBInfo);
}

bool XDravikZVRIOPhysicalDevice::XreadDeviceAmpInfo()
{
    return xcommand<XDravikZVRIODeviceProxy>(XProxyCommand_ReadAmplifierInfo);
}

// Callers should give the outputs start values or check the answer first, because a false return
// writes none of the eight.
bool XDravikZVRIOPhysicalDevice::XgetPhysicalDeviceBluetoothInfo(bool& enabled, juce::String& broadcastName, bool& pairing,
                                                                 bool& ledEnabled, OrvaneBluetoothConnectMode& mode,
                                                                 OrvaneBluetoothProfile& profile, bool& pinEnabled,
                                                                 juce::String& pinCode) const
{
    auto* box = xbox();
    // Null covers two cases: no proxy at all, and a proxy of another device type, for which the
    // dynamic_cast in xbox fails.
    if (box == nullptr)
        return false;
    // The true that follows means only that an IO box proxy was asked, not that a read command has
    // succeeded before.
    box->XgetDeviceBluetoothInfo(enabled, broadcastName, pairing, ledEnabled, mode, profile, pinEnabled, pinCode);
    return true;
}

bool XDravikZVRIOPhysicalDevice::XgetPhysicalDeviceUSBInfo(bool& enabled, juce::String& name,
                                                           OrvaneUSBConnectionType& connectionType) const
{
    auto* box = xbox();
    if (box == nullptr)
        return false;
    box->XgetDeviceUSBInfo(enabled, name, connectionType);
    return true;
}

// The 32 outputs stand in long runs of the same type. Swapping two neighbours, such as ch1Conf and
// ch2Conf, still compiles, so the order has to match in the header, here and in the call to the
// proxy.
bool XDravikZVRIOPhysicalDevice::XgetPhysicalDeviceAmpInfo(
    juce::String& micName, juce::String& ch1Name, juce::String& ch2Name, juce::String& ch3Name, juce::String& ch4Name,
    int& micStatus, int& ch1Auto, int& ch2Auto, int& ch3Auto, int& ch4Auto, int& ch1Conf, int& ch2Conf, int& ch3Conf,
    int& ch4Conf, int& ch1Test, int& ch2Test, int& ch3Test, int& ch4Test, int& testTone, int& testVolume, int& startTest,
    int& inputPower, bool& standby, int& ch1Impedance, int& ch2Impedance, int& ch3Impedance, int& ch4Impedance,
    bool& masterMute, bool& ch1Mute, bool& ch2Mute, bool& ch3Mute, bool& ch4Mute) const
{
    auto* box = xbox();
    if (box == nullptr)
        return false;
    box->XgetDeviceAmpInfo(micName, ch1Name, ch2Name, ch3Name, ch4Name, micStatus, ch1Auto, ch2Auto, ch3Auto, ch4Auto, ch1Conf,
                           ch2Conf, ch3Conf, ch4Conf, ch1Test, ch2Test, ch3Test, ch4Test, testTone, testVolume, startTest,
                           inputPower, standby, ch1Impedance, ch2Impedance, ch3Impedance, ch4Impedance, masterMute, ch1Mute,
                           ch2Mute, ch3Mute, ch4Mute);
    return true;
}


// The pattern of every setter below: the && stops at a null proxy, so the proxy is called only
// when it exists, and its own answer is returned unchanged. False can therefore mean a missing IO
// box proxy or a refusal by the proxy; the caller cannot tell the two apart.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTEnable(bool enable)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTEnable(enable);
}

// The name is taken by non-const reference, so a caller needs a named juce::String; standard C++
// does not bind a literal or temporary here.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTBroadcastName(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTBroadcastName(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTPairing(bool on)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTPairing(on);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTConnectionMode(OrvaneBluetoothConnectMode mode)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTConnectionMode(mode);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTLEDEnable(bool enable)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTLEDEnable(enable);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTSupportedProfile(OrvaneBluetoothProfile profile)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTSupportedProfile(profile);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTPINEnable(bool enable)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTPINEnable(enable);
}

// Neither the length nor the characters of the code are checked here, and switching the PIN on is
// a separate call that this one does not make.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTPINCode(juce::String& code)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTPINCode(code);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTClearPairing()
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTClearPairing();
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTDisconnect()
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTDisconnect();
}

// None of the other Bluetooth setters calls this, so a caller who relies on the apply step has to
// make this call as well.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceBTConfigApply()
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceBTConfigApply();
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceUSBEnable(bool enable)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceUSBEnable(enable);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceUSBName(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceUSBName(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceUSBConnectionType(OrvaneUSBConnectionType type)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceUSBConnectionType(type);
}

// The same rule as for the Bluetooth apply call: the USB enable, name and connection-type setters
// do not trigger it.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceUSBConfigApply()
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceUSBConfigApply();
}

// The values go on in the order out1 to out4 without a range check here, so only the proxy can
// refuse them.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpChannelConfig(int out1, int out2, int out3, int out4)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpChannelConfig(out1, out2, out3, out4);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpStandbyMode(bool standby)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpStandby(standby);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpMicName(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpMicName(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh1Name(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh1Name(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh2Name(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh2Name(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh3Name(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh3Name(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh4Name(juce::String& name)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh4Name(name);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpMasterMute(bool mute)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpMasterMute(mute);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh1Mute(bool mute)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh1Mute(mute);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh2Mute(bool mute)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh2Mute(mute);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh3Mute(bool mute)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh3Mute(mute);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh4Mute(bool mute)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh4Mute(mute);
}

// The tests take an int where the mutes take a bool, and the number reaches the proxy unchanged,
// negative ones included.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh1Test(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh1Test(value);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh2Test(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh2Test(value);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh3Test(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh3Test(value);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpCh4Test(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpCh4Test(value);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpTestTone(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpTestTone(value);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpTestVolume(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpTestVolume(value);
}

bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpStartTest(int value)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpStartTest(value);
}

// The block goes to the proxy by reference without a look at its size or content; an empty one is
// passed on too.
bool XDravikZVRIOPhysicalDevice::XsetPhysicalDeviceAmpTestCmd(juce::MemoryBlock& command)
{
    auto* box = xbox();
    return box != nullptr && box->XsetDeviceAmpTestCmd(command);
}
