#pragma once
// Through this interface the values, value requests and console text of the Lua drivers reach
// the rest of the engine: the driver manager listens to every processor and passes each call
// on to its own listeners (the parameter proxy manager, through XLuaDriverLinks).
#include <juce_core/juce_core.h>

class XDSPGenericParameterID;

class XLuaDeviceDriverListener
{
public:
    virtual ~XLuaDeviceDriverListener() = default;
    /** A driver reported the value of the parameter (the processor always asks to create). */
    virtual void XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* id, juce::var& value, bool createIfMissing) = 0;
    /** A driver asks for the current value of the parameter; the listener assigns it. */
    virtual void XLuaDeviceDriverDataGetState(XDSPGenericParameterID* id, juce::var& value) = 0;
    /** The console of a driver changed; the whole text is passed. */
    virtual void XLuaDeviceDriverConsoleLogUpdated(juce::String& consoleText) = 0;
};
