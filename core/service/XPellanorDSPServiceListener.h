#pragma once
// What XPellanorService tells the owner of the parameter mirrors of Pellanor devices (the
// control engine's DSP proxy manager) about parameter values: those read by a request (on the
// requesting thread) and those devices broadcast or send (on the network thread that
// received them). The parameter handed over is valid for the call only.
#include <juce_core/juce_core.h>

#include <cstdint>

class XDSPOrvaneParameterID;

class XPellanorDSPServiceListener
{
public:
    virtual ~XPellanorDSPServiceListener() {}

    virtual void XDSPPellanorDataUpdated(uint64_t deviceID, XDSPOrvaneParameterID* parameter, int value) = 0;

    /** Asked before the values of a multi-parameter frame are read: set interested when the
        device's values are wanted (it starts false). */
    virtual void XDSPQueryInterestedInDevice(uint64_t deviceID, bool& interested) = 0;
};
