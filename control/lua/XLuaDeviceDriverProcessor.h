#pragma once
// Runs one Lua device driver for one device (its IPv4 address text): a private Lua state with
// the driver script, the script's sockets, URL and HTTP clients and one UDP client, a timer
// and a console. Created, started and deleted by XLuaDeviceDriverManager, which gives it its
// processor ID. The script runs only inside a start or a callback, always under the processor
// lock, on the thread of the event (socket, client, proxy worker, message thread for the
// timer); the processor's own thread only idles.
//
// Closing is safe against deliveries under way: every registry is guarded by a lock of its own
// and holds its objects by shared ownership, a script function uses an object only through a
// reference it took, and a delivery that waits for the processor lock gives up as soon as its
// object is no longer registered, so a close that waits for a socket's thread never waits for
// a thread that waits for the processor lock.
#include "lua/XLuaScriptSockets.h"
#include "lua/XLuaScriptValue.h"
#include "lua/XLuaState.h"

#include "identity/XUniqueID.h"
#include "network/XURLClientConnection.h"
#include "proxies/XLuaDeviceDriverListener.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class XDeviceGenericParameterID;
class XDSPGenericParameterID;
class XLuaDeviceDriverDefinition;
class XUDPClient;
class XURLCurlClientConnection;

class XLuaDeviceDriverProcessor : public XLuaNetworkListener,
                                  public XURLConnectionListener,
                                  public juce::Thread,
                                  public juce::Timer
{
public:
    XLuaDeviceDriverProcessor(const juce::String& ip, XLuaDeviceDriverDefinition* definition,
                              XDeviceGenericParameterID* deviceParameters);
    ~XLuaDeviceDriverProcessor() override;

    /** Loads the script into a new state and runs its chunk and LuaDriverInitialization. */
    void XstartProcessor(int processorID);
    /** Stop flag, timer stopped, every socket and client closed; the state stays. */
    void XstopProcessor();
    /** Stop, thread stopped, then a start with the text (empty: the definition's script). */
    void XrestartProcessor(const juce::String& script);
    /** Returns once no script of this driver runs (after a stop none starts again). */
    void XwaitUntilIdle();

    int XgetProcessorID() const { return m_processorID; }
    const juce::String& XgetIPAddress() const { return m_ip; }
    juce::String XgetConsoleMessage() const;
    void XclearConsoleLog();

    void XaddDataUpdatedListener(XLuaDeviceDriverListener* listener);
    void XremoveDataUpdatedListener(XLuaDeviceDriverListener* listener);

    /** Appends to the console; above 3000 characters its first 1500 are dropped. */
    void XConsoleLog(const juce::String& text);
    void XOrvaneRadivareLog(const juce::String& text);

    /** A value written to a parameter of this driver: LuaUIUpdatedCallback(key, value). */
    void XUIChangedHandler(XDSPGenericParameterID* id, juce::var value);

    // ---- XLuaNetworkListener and XURLConnectionListener: each calls one script callback ----
    void XtcpLuaConnectionCreatedHandler(int serverID, int connectionID, XTCPProcessor* connection,
                                         int localPort) override;
    void XtcpLuaConnectionRemovedHandler(int serverID, int connectionID, XTCPProcessor* connection,
                                         int localPort) override;
    void XtcpLuaMessageHandler(int serverID, int connectionID, const juce::MemoryBlock& data,
                               unsigned int length) override;
    void XtcpLuaClientMessageHandler(int clientID, const void* data, int length) override;
    void XudpLuaMessageHandler(int serverID, const juce::MemoryBlock& data, unsigned int length) override;
    void XURLCompleted(int clientID, const juce::String& url, bool get, int status, bool& jsonOK,
                       const juce::String& reply) override;
    void XHTTPAsyncMessageHandler(int clientID, int status, const juce::String& reply) override;

    void run() override;
    void timerCallback() override;

    /** The script functions: the arguments after the processor ID, as the interface's table
        gives them (checked by the caller); fills the results. */
    using Args = XLuaScriptValues;
    using Results = XLuaScriptValues;
    void XTCPServerSetup(const Args& a, Results& r);
    void XTCPServerClose(const Args& a, Results& r);
    void XTCPServerReplyMessage(const Args& a, Results& r);
    void XTCPClientSetup(const Args& a, Results& r);
    void XTCPClientClose(const Args& a, Results& r);
    void XTCPClientIsConnected(const Args& a, Results& r);
    void XTCPClientSendMessage(const Args& a, Results& r);
    void XUDPServerSetup(const Args& a, Results& r);
    void XUDPServerClose(const Args& a, Results& r);
    void XUDPClientSendMessage(const Args& a, Results& r);
    void XURLClientSetup(const Args& a, Results& r);
    void XURLClientClose(const Args& a, Results& r);
    void XURLSendGetRequest(const Args& a, Results& r);
    void XURLSendBackgroundGetRequest(const Args& a, Results& r);
    void XURLSendRequest(const Args& a, Results& r);
    void XURLSendBackgroundRequest(const Args& a, Results& r);
    void XURLJsonGetString(const Args& a, Results& r);
    void XURLJsonGetInteger(const Args& a, Results& r);
    void XURLJsonGetDouble(const Args& a, Results& r);
    void XHTTPClientSetup(const Args& a, Results& r);
    void XHTTPClientClose(const Args& a, Results& r);
    void XHTTPClientSetPassword(const Args& a, Results& r);
    void XHTTPSendRequest(const Args& a, Results& r);
    void XHTTPSendAsyncRequest(const Args& a, Results& r);
    void XUIUpdateRequest(const Args& a, Results& r);
    void XUIGetStatus(const Args& a, Results& r);
    void XStartTimer(const Args& a, Results& r);
    void XStopTimer(const Args& a, Results& r);
    void XSleep(const Args& a, Results& r);
    void XConsoleLog(const Args& a, Results& r);

    /** Bounds of every entry into this driver's script, from its next start. */
    void XsetLimits(const XLuaState::Limits& limits) { m_limits = limits; }
    /** The bounds new processors start with. */
    static void XsetDefaultLimits(const XLuaState::Limits& limits);
    static XLuaState::Limits XgetDefaultLimits();
    /** Waits (at most timeoutMs) until no blocking request that a stop left behind still runs;
        each ends within its client's time-out. True when none runs. */
    static bool XwaitForDetachedRequests(int timeoutMs);
    /** Runs a blocking request on a thread of its own and waits for it, or until stop is set.
        True when the request ended; false when the stop came first or the request threw (the
        exception ends there, logged: nothing leaves the request's thread). */
    static bool XrunDetached(std::function<void()> request, const std::atomic<bool>& stop);
    /** Longest time such a request can run: the curl client's bound of a whole request. */
    static constexpr int C_detachedRequestBoundMs = 31000;

    static constexpr int C_minTimerIntervalMs = 50;
    static constexpr int C_timerRetryMs = 10;
    static constexpr int C_consoleLimit = 3000;
    static constexpr int C_consoleDrop = 1500;
    static constexpr int C_threadStopMs = 10000;
    static constexpr int C_serverStopMs = 120000;
    /** Most objects of one kind (TCP servers, TCP clients, UDP servers, URL clients, HTTP
        clients) that one driver holds open at a time. A driver talks to one device and needs a
        few of each; its script, though, comes from an uploaded definition, and each open object
        may hold a thread and a socket: a loop of set-ups would otherwise make thousands. A
        set-up beyond it is refused like any failed set-up; a close makes room again. */
    static constexpr int C_maxOpenPerKind = 64;

private:
    template <typename T>
    struct Registry
    {
        std::map<int, std::shared_ptr<T>> objects;
        XUnique32BitID ids;
    };

    /** Takes the processor lock for a delivery: waits while the object is still registered
        and the processor runs; false (no lock) once either is no longer so. */
    bool xenterForDelivery(const std::function<bool()>& stillOpen);
    /** Calls a script callback under the held processor lock; errors go to the console. */
    void xcallCallbackLocked(const char* name, const XLuaScriptValues& args);
    void xlogEntryError(const std::string& error, bool textError, const juce::String& fallback);
    void xcleanupAllServersAndClients();
    /** Builds the key of a value of this driver. */
    std::unique_ptr<XDSPGenericParameterID> xmakeKey(const juce::String& key, bool withProtocol) const;
    /** The table of the device parameters handed to the script's initialisation. It is built
        as a value and pushed whole inside a protected call, so each field is set on the value. */
    XLuaScriptValue xdeviceParameterTable() const;
    static void xsetLogicFieldToTable(XLuaScriptValue& table, const juce::String& key, bool value);
    static void xsetNumericFieldToTable(XLuaScriptValue& table, const juce::String& key, double value);
    static void xsetBinaryFieldToTable(XLuaScriptValue& table, const juce::String& key, const juce::MemoryBlock& value);
    template <typename T>
    std::shared_ptr<T> xfind(Registry<T>& registry, int id);
    /** The object a script names by the ID in its first argument; when there is none, logs the
        message with the ID on the console and gives the script the failure results. */
    template <typename T>
    std::shared_ptr<T> xfindForScript(Registry<T>& registry, const Args& a, Results& r, const juce::String& notFound,
                                      Results failure);
    template <typename T>
    bool xisRegistered(Registry<T>& registry, int id, const T* object);
    /** True while the registry holds fewer than C_maxOpenPerKind objects; otherwise logs the
        refusal on the console and gives the script the failed set-up's result. */
    template <typename T>
    bool xhasRoom(Registry<T>& registry, const juce::String& refused, Results& r);
    template <typename T>
    int xregister(Registry<T>& registry, std::shared_ptr<T> object);
    template <typename T>
    std::shared_ptr<T> xunregister(Registry<T>& registry, int id);
    /** Makes a URL or HTTP client of the registry, heard by this processor, and gives the script its ID. */
    template <typename T>
    void xsetupURLClient(Registry<T>& registry, const juce::String& refused, Results& r);
    /** Takes the object the script names by the ID in its first argument out of the registry
        and closes it, answering true; one that is not there is logged with the message and
        answered false. */
    template <typename T, typename Close>
    void xcloseForScript(Registry<T>& registry, const Args& a, Results& r, const char* notFound, Close close);
    // How each kind is closed, by a script or by the clean-up; the object is in no registry.
    template <typename T>
    void xcloseServer(T& server);
    void xcloseTCPClient(XTCPLuaClient& client);
    template <typename T>
    void xcloseURLClient(T& client);
    /** Runs a blocking request on a thread of its own and waits for it, or for the stop. */
    bool xrunAbortable(std::function<void()> request);

    std::atomic<int> m_processorID { 0 };
    const juce::String m_ip;
    XDeviceGenericParameterID* m_deviceParameters;
    XLuaDeviceDriverDefinition* m_definition;
    XLuaState m_lua;
    XLuaState::Limits m_limits;

    std::mutex m_registryLock; // the registries, their allocators and the UDP client
    Registry<XTCPLuaServer> m_tcpServers;
    Registry<XTCPLuaClient> m_tcpClients;
    Registry<XUDPLuaServer> m_udpServers;
    Registry<XURLClientConnection> m_urlClients;
    Registry<XURLCurlClientConnection> m_httpClients;
    std::shared_ptr<XUDPClient> m_udpClient;

    mutable std::mutex m_consoleLock;
    juce::String m_console;
    std::atomic<int> m_timerInterval { 0 };
    std::atomic<bool> m_stop { false };
    juce::WaitableEvent m_stopEvent { true };
    bool m_backgroundReply = false;
    juce::String m_overrideScript;
    std::recursive_mutex m_processorLock;
    XConcurrentListenerList<XLuaDeviceDriverListener> m_listeners;
};
