#pragma once
// What XPellanorService tells the owner of the Pellanor device mirrors (the control engine's
// Pellanor device proxy manager): heartbeats, device information and notifications that
// devices send, and the progress of segmented transfers. Calls run on the network thread that
// received the frame or on the thread that made the request; a listener must accept calls
// from several threads at once. An identity handed over is valid for the call only.
#include <juce_core/juce_core.h>

#include <cstdint>

class XDeviceID;

class XPellanorDeviceServiceListener
{
public:
    virtual ~XPellanorDeviceServiceListener() {}

    /** A device's heartbeat with its status word (the frame's sequence field). */
    virtual void XDeviceHeartBeatReceived(uint64_t deviceID, uint16_t statusWord) = 0;

    /** Progress of a segmented transfer, once per segment: firstSegment for segment 0,
        lastSegment for the last one, fraction the share of segments done (0 for the first,
        1 for the last; a transfer of one segment reports first and last with 1). */
    virtual void XDeviceLocalProgressUpdate(uint64_t deviceID, bool firstSegment, bool lastSegment,
                                            const juce::String& label, double fraction) = 0;

    /** A device sent its information; the identity exists only during the call. */
    virtual void XDeviceInfoReceived(uint64_t deviceID, XDeviceID* identity, bool valid) = 0;

    virtual void XDevicePresetRecalled(uint64_t deviceID) = 0;
    virtual void XDeviceNetlistRenewed(uint64_t deviceID) = 0;
    /** A PC panel configuration or panel image was stored in the settings folder. */
    virtual void XConfigReLoadReceived() = 0;
    /** A control firmware archive was stored in the settings folder. */
    virtual void XAndroidFirmwareLoadReceived() = 0;
    virtual void XDeviceFlashActionReceived(bool on) = 0;
    /** The device answered a UDP test. */
    virtual void XDeviceUDPTestResultReceived(uint64_t deviceID) = 0;
};
