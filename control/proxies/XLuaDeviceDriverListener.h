#pragma once
// Through this interface the values, value requests and console text of the Lua drivers reach
// the rest of the engine: the driver manager listens to every processor and passes each call
// on to its own listeners, of which the parameter proxy manager is one. The interface lies
// with the proxies, below the drivers, so that the parameter proxy manager can be such a
// listener and sign on for the calls without naming the driver layer.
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

/** What a listener signs on with for the calls of every Lua driver: the Lua driver manager,
    which lies above the proxies. The manager tells this class when it is made and when it goes;
    a listener that lies below it signs on through XsignOn and is added to the manager there is
    and to every manager made until it signs off. (A listener added to one manager directly,
    XLuaDeviceDriverManager::XaddDataUpdatedListener, goes with that manager.) */
class XLuaDeviceDriverListenerHost
{
public:
    static void XsignOn(XLuaDeviceDriverListener* listener);
    /** The listener gets no call that starts after this returns; one under way on a driver's
        thread may still reach it. */
    static void XsignOff(XLuaDeviceDriverListener* listener);

    virtual void XaddDataUpdatedListener(XLuaDeviceDriverListener* listener) = 0;
    virtual void XremoveDataUpdatedListener(XLuaDeviceDriverListener* listener) = 0;

protected:
    XLuaDeviceDriverListenerHost() = default;
    virtual ~XLuaDeviceDriverListenerHost() = default;
    /** The host can take listeners: it is given every one signed on. */
    static void XhostMade(XLuaDeviceDriverListenerHost* host);
    /** The host goes: listeners signing on or off from now on leave it alone. */
    static void XhostGone(XLuaDeviceDriverListenerHost* host);
};
