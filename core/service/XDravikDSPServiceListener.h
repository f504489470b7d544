#pragma once
// What XDravikService tells the owner of parameter mirrors (the control engine's DSP proxy
// manager) about values that devices push on their update connections. Calls run on the
// thread of the connection that received the frame, or on the thread that opens an update
// connection.
#include <juce_core/juce_core.h>

#include <cstdint>

class XDravikDSPServiceListener
{
public:
    virtual ~XDravikDSPServiceListener() = default;

    /** One segment of a pushed "Update" or "UpdateStr": the 64-bit hash of the target text
        (juce::String::hashCode64 of its UTF-8 bytes) and the value text (empty when the
        segment carried none). */
    virtual void XDSPDravikDataUpdated(uint64_t deviceID, juce::int64 targetHash, const juce::String& value) = 0;

    /** An update connection to the device is being opened: append the target texts that
        are to be subscribed on it. The texts stay owned by the listener and must stay valid
        until the call that asked for them returns. Appends nothing unless overridden. */
    virtual void XObtainStartupSubscriptionList(uint64_t deviceID, juce::Array<const juce::String*>& targets)
    {
        juce::ignoreUnused(deviceID, targets);
    }
};
