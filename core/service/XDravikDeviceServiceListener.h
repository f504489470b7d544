#pragma once
// What XDravikService tells the owner of device mirrors (the control engine's Dravik device
// proxy manager) about the devices it hears and queries. Calls run on the network thread that
// received the traffic or on the thread that made a request; a listener must accept calls from
// several threads at once.
#include <juce_core/juce_core.h>

#include <cstdint>

class XDeviceID;

class XDravikDeviceServiceListener
{
public:
    virtual ~XDravikDeviceServiceListener() = default;

    /** An accepted heartbeat. The three answers start false: drop ends the handling of this
        heartbeat; newDevice asks for XNewDeviceHeartBeatReceived; query asks the service to
        fetch the device's information (only while no control connection to it exists). */
    virtual void XDeviceHeartBeatReceived(uint64_t deviceID, bool& drop, bool& newDevice, bool& query) = 0;

    /** The heartbeat of a device this listener called new, with what the heartbeat carries. */
    virtual void XNewDeviceHeartBeatReceived(uint64_t deviceID, const juce::String& model, const juce::String& ip,
                                             const juce::String& gateway, const juce::String& subnetMask,
                                             bool dhcpEnabled) = 0;

    /** The device-information query after a heartbeat failed; the addresses are those of the
        heartbeat. */
    virtual void XUpdateDeviceIPConfigAfterFailed(uint64_t deviceID, const juce::String& ip,
                                                  const juce::String& gateway, const juce::String& subnetMask,
                                                  bool dhcpEnabled) = 0;

    /** The device was seen alive with this status word. */
    virtual void XupdateDeviceOnlineCount(uint64_t deviceID, unsigned int statusFlags) = 0;

    /** Progress of a long transfer: (true, false, text, 0.0) at the start, (false, false,
        text, fraction) after each chunk, (false, true, text, 1.0) after success. */
    virtual void XDeviceLocalProgressUpdate(uint64_t deviceID, bool started, bool finished, const juce::String& text,
                                            double fraction) = 0;

    /** Device information was read. The identity exists only during the call: a listener
        copies what it keeps. */
    virtual void XDeviceInfoReceived(uint64_t deviceID, XDeviceID* identity, bool reachable, bool wanBased) = 0;

    /** Whether the listener follows the device (keeps a mirror of it). The service keeps
        connections only to devices that some listener follows: an update connection and a
        control connection are each a thread, and the devices a heartbeat or a reply names are
        the sender's to choose. */
    virtual bool XisDeviceFollowed(uint64_t deviceID)
    {
        (void) deviceID;
        return true;
    }

    // Raised by other parts of a program, never by the service itself.
    virtual void XDevicePresetRecalled(uint64_t deviceID) = 0;
    virtual void XDeviceNetlistRenewed(uint64_t deviceID) = 0;
    virtual void XConfigReLoadReceived() = 0;
    virtual void XAndroidFirmwareLoadReceived() = 0;
    virtual void XDeviceFlashActionReceived(bool flash) = 0;

    /** The device answered a UDP test. */
    virtual void XDeviceUDPTestResultReceived(uint64_t deviceID) = 0;

    /** Before the values of a pushed "Update" or "UpdateStr" of the device are handed on. */
    virtual void XDeviceCheckDSPAllowUpdate(uint64_t deviceID) = 0;
};
