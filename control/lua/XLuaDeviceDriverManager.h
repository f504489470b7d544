#pragma once
// The registry of the Lua driver processors, one per driven device address. It creates,
// finds and destroys them, hands out their processor IDs (from 1, released IDs first), and is
// the one point through which the values, value requests and console text of every driver
// reach its listeners: those added to it, and those signed on below the drivers
// (XLuaDeviceDriverListenerHost, the parameter proxy manager's way), which every instance
// takes when it is made.
//
// The thirty functions that driver scripts call are its static members: each finds its
// processor by the processor ID the script passes first. That look-up takes only the small
// lock of the maps and keeps the processor alive while the function runs, so it is safe while
// clear-all deletes processors, and clear-all never waits under a lock a script needs.
#include "identity/XUniqueID.h"
#include "network/XConcurrentListenerList.h"
#include "proxies/XLuaDeviceDriverListener.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>

struct lua_State;
struct luaL_Reg;
class XDeviceGenericParameterID;
class XLuaDeviceDriverDefinition;
class XLuaDeviceDriverProcessor;

class XLuaDeviceDriverManager : public XLuaDeviceDriverListener, public XLuaDeviceDriverListenerHost
{
public:
    static XLuaDeviceDriverManager* XgetInstance();
    static void XclearInstance();
    static void XsetDebugMode(bool on) { C_debugMode = on; }
    static bool XgetDebugMode() { return C_debugMode; }
    static void XsetOrvaneRadivareLogMode(bool on) { C_orvaneRadivareLogMode = on; }
    static bool XgetOrvaneRadivareLogMode() { return C_orvaneRadivareLogMode; }

    void XaddDataUpdatedListener(XLuaDeviceDriverListener* listener) override { m_listeners.add(listener); }
    void XremoveDataUpdatedListener(XLuaDeviceDriverListener* listener) override { m_listeners.remove(listener); }
    void XstartService() {}
    void XstopService() {}

    bool XregisterLuaDeviceDriverProcessing(const juce::String& ip, XLuaDeviceDriverDefinition* definition,
                                            XDeviceGenericParameterID* deviceParameters, juce::String& errorText);
    bool XunregisterLuaDeviceDriverProcessing(const juce::String& ip, XLuaDeviceDriverDefinition* definition,
                                              juce::String& errorText);
    /** The processor of the address, or null; it may be deleted by another thread once this
        returns: callers on other threads use XgetSharedDeviceDriverProcessor. */
    XLuaDeviceDriverProcessor* XgetDeviceDriverProcessor(const juce::String& ip);
    std::shared_ptr<XLuaDeviceDriverProcessor> XgetSharedDeviceDriverProcessor(const juce::String& ip);
    std::shared_ptr<XLuaDeviceDriverProcessor> XgetProcessorByID(int processorID);
    bool XclearAllLuaDeviceDriverProcessing();

    void XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* id, juce::var& value, bool createIfMissing) override;
    void XLuaDeviceDriverDataGetState(XDSPGenericParameterID* id, juce::var& value) override;
    void XLuaDeviceDriverConsoleLogUpdated(juce::String& consoleText) override;

    /** The script functions in the order they are registered, ended by a null entry. */
    static const luaL_Reg* XgetScriptFunctions();

    static int XTCPServerSetup(lua_State* L);
    static int XTCPServerClose(lua_State* L);
    static int XTCPServerReplyMessage(lua_State* L);
    static int XTCPClientSetup(lua_State* L);
    static int XTCPClientClose(lua_State* L);
    static int XTCPClientIsConnected(lua_State* L);
    static int XTCPClientSendMessage(lua_State* L);
    static int XUDPServerSetup(lua_State* L);
    static int XUDPServerClose(lua_State* L);
    static int XUDPClientSendMessage(lua_State* L);
    static int XURLClientSetup(lua_State* L);
    static int XURLClientClose(lua_State* L);
    static int XURLSendGetRequest(lua_State* L);
    static int XURLSendBackgroundGetRequest(lua_State* L);
    static int XURLSendRequest(lua_State* L);
    static int XURLSendBackgroundRequest(lua_State* L);
    static int XURLJsonGetString(lua_State* L);
    static int XURLJsonGetInteger(lua_State* L);
    static int XURLJsonGetDouble(lua_State* L);
    static int XHTTPClientSetup(lua_State* L);
    static int XHTTPClientClose(lua_State* L);
    static int XHTTPSetPassword(lua_State* L);
    static int XHTTPSendRequest(lua_State* L);
    static int XHTTPSendBackgroundRequest(lua_State* L);
    static int XUIUpdateRequest(lua_State* L);
    static int XUIGetStatus(lua_State* L);
    static int XStartTimer(lua_State* L);
    static int XStopTimer(lua_State* L);
    static int XSleep(lua_State* L);
    static int XConsoleLog(lua_State* L);

    static bool C_debugMode;
    static bool C_orvaneRadivareLogMode;

private:
    XLuaDeviceDriverManager() { XhostMade(this); }
    ~XLuaDeviceDriverManager() override;
    /** Stops the processor, waits for its thread and for any script of it to end. */
    static void xstopAndSettle(XLuaDeviceDriverProcessor& processor);

    static XLuaDeviceDriverManager* C_Singleton;

    juce::CriticalSection m_lock; // registration, unregistration, clear-all
    std::mutex m_mapLock;         // the two maps and the ID allocator, held only briefly
    XUnique32BitID m_processorIDs;
    std::map<unsigned int, std::shared_ptr<XLuaDeviceDriverProcessor>> m_byIP;
    std::map<int, std::shared_ptr<XLuaDeviceDriverProcessor>> m_byID;
    XConcurrentListenerList<XLuaDeviceDriverListener> m_listeners;
};
