#include "lua/XLuaDeviceDriverProcessor.h"

#include "lua/XLuaDeviceDriverManager.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "network/XUDPClient.h"
#include "network/XURLCurlClientConnection.h"
#include "parameter/OrvaneGenericParamType.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDeviceGenericParameterID.h"

#include <condition_variable>
#include <thread>

namespace
{
constexpr int C_deliveryPollMs = 10;
constexpr int C_deliveryRetryMs = 2;
constexpr int C_httpCloseSettleMs = 30;

std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

juce::String fromUTF8(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

/** A script's number as an int: truncated toward zero, beyond the range its nearest end, NaN 0. */
int asInt(const XLuaScriptValue& value)
{
    return XCheckedNumber::XsaturatedInt(value.number);
}

XLuaScriptValue number(double value)
{
    return XLuaScriptValue::XmakeNumber(value);
}

XLuaScriptValue text(const juce::String& value)
{
    return XLuaScriptValue::XmakeText(utf8(value));
}

XLuaScriptValue boolean(bool value)
{
    return XLuaScriptValue::XmakeBoolean(value);
}

XLuaScriptValue bytes(const void* data, size_t length)
{
    return XLuaScriptValue::XmakeText(std::string(static_cast<const char*>(data), length));
}
} // namespace

namespace
{
std::mutex& defaultLimitsLock()
{
    static std::mutex lock;
    return lock;
}

XLuaState::Limits& defaultLimits()
{
    static XLuaState::Limits limits;
    return limits;
}
} // namespace

void XLuaDeviceDriverProcessor::XsetDefaultLimits(const XLuaState::Limits& limits)
{
    const std::lock_guard<std::mutex> lock(defaultLimitsLock());
    defaultLimits() = limits;
}

XLuaState::Limits XLuaDeviceDriverProcessor::XgetDefaultLimits()
{
    const std::lock_guard<std::mutex> lock(defaultLimitsLock());
    return defaultLimits();
}

XLuaDeviceDriverProcessor::XLuaDeviceDriverProcessor(const juce::String& ip, XLuaDeviceDriverDefinition* definition,
                                                     XDeviceGenericParameterID* deviceParameters)
    : juce::Thread("LuaDriverProcessor"), m_ip(ip), m_deviceParameters(deviceParameters), m_definition(definition),
      m_limits(XgetDefaultLimits())
{
}

XLuaDeviceDriverProcessor::~XLuaDeviceDriverProcessor()
{
    m_stop = true;
    m_stopEvent.signal();
    stopTimer();
    xcleanupAllServersAndClients();
    stopThread(C_threadStopMs);
    // A script still running (a delivery that came in before the stop) ends before the state goes.
    const std::lock_guard<std::recursive_mutex> lock(m_processorLock);
    m_lua.XcloseState();
}

// ---- Life cycle ---------------------------------------------------------------------------------

void XLuaDeviceDriverProcessor::XstartProcessor(int processorID)
{
    const std::lock_guard<std::recursive_mutex> lock(m_processorLock);
    m_processorID = processorID;
    m_stop = false;
    m_stopEvent.reset();
    {
        const std::lock_guard<std::mutex> console(m_consoleLock);
        m_console.clear();
    }
    XConsoleLog("-------------------- Start of Lua Driver ---------------------\n");
    XConsoleLog(" Lua Processor ID : " + juce::String(processorID) + "\n");
    m_backgroundReply = false;

    const std::string name = m_definition != nullptr ? utf8(m_definition->XgetDefinitionName()) : std::string();
    if (!m_lua.XopenState(name, XLuaDeviceDriverManager::XgetScriptFunctions(), m_limits))
    {
        XConsoleLog("*** Error *** error detected trying to load Lua Script\nnot enough memory\n");
        return;
    }

    const juce::String script = m_overrideScript.isNotEmpty() || m_definition == nullptr
                                    ? m_overrideScript
                                    : m_definition->XgetLuaScript();
    std::string error;
    bool textError = false;
    const auto outcome = m_lua.XrunChunk(utf8(script), error, textError);
    if (outcome == XLuaState::Outcome::LoadFailed)
    {
        XConsoleLog("*** Error *** error detected trying to load Lua Script\n"
                    + (textError ? fromUTF8(error) + "\n" : juce::String()));
        return;
    }
    if (outcome == XLuaState::Outcome::Failed)
    {
        XConsoleLog("*** Error *** error detected when trying initialization script by pcall\n"
                    + (textError ? fromUTF8(error) + "\n" : juce::String()));
        return;
    }

    const XLuaScriptValues args { number(processorID), text(m_ip), xdeviceParameterTable() };
    if (m_lua.XcallGlobal("LuaDriverInitialization", args, error, textError) != XLuaState::Outcome::Ok)
    {
        XConsoleLog("*** Error *** error detected when trying to call LuaDriverInitialization\n"
                    + (textError ? fromUTF8(error) + "\n" : juce::String()));
        return;
    }
    const std::lock_guard<std::mutex> console(m_consoleLock);
    m_console << "------ Lua Driver Initialization Complete Successfully -------\n";
}

void XLuaDeviceDriverProcessor::XstopProcessor()
{
    m_stop = true;
    m_stopEvent.signal(); // wakes a script in XSleep or waiting for a request
    stopTimer();
    xcleanupAllServersAndClients();
}

void XLuaDeviceDriverProcessor::XrestartProcessor(const juce::String& script)
{
    XstopProcessor();
    stopThread(C_threadStopMs);
    {
        const std::lock_guard<std::recursive_mutex> lock(m_processorLock);
        m_overrideScript = script;
        m_timerInterval = 0;
    }
    XstartProcessor(m_processorID);
}

void XLuaDeviceDriverProcessor::XwaitUntilIdle()
{
    const std::lock_guard<std::recursive_mutex> lock(m_processorLock);
}

void XLuaDeviceDriverProcessor::run()
{
    try
    {
        while (!threadShouldExit() && !m_stop)
            wait(50);
    }
    catch (...)
    {
        XLogger::Xlog(XLOG_ERROR, "XLuaDeviceDriverProcessor->run: Exception detected! Skipping...");
    }
}

// ---- Console ------------------------------------------------------------------------------------

juce::String XLuaDeviceDriverProcessor::XgetConsoleMessage() const
{
    const std::lock_guard<std::mutex> console(m_consoleLock);
    return m_console;
}

void XLuaDeviceDriverProcessor::XclearConsoleLog()
{
    juce::String copy;
    {
        const std::lock_guard<std::mutex> console(m_consoleLock);
        m_console.clear();
    }
    m_listeners.call([&](XLuaDeviceDriverListener& listener) { listener.XLuaDeviceDriverConsoleLogUpdated(copy); });
}

void XLuaDeviceDriverProcessor::XConsoleLog(const juce::String& line)
{
    juce::String copy;
    {
        const std::lock_guard<std::mutex> console(m_consoleLock);
        m_console << line;
        // The oldest 1500 characters go as often as it takes: one drop alone left a script's
        // long error lines (a megabyte each) piling up on the console without end.
        const int length = m_console.length();
        if (length > C_consoleLimit)
            m_console = m_console.substring((length - C_consoleLimit + C_consoleDrop - 1) / C_consoleDrop * C_consoleDrop);
        copy = m_console;
    }
    m_listeners.call([&](XLuaDeviceDriverListener& listener) { listener.XLuaDeviceDriverConsoleLogUpdated(copy); });
}

void XLuaDeviceDriverProcessor::XOrvaneRadivareLog(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, "Lua Log : " + line);
}

void XLuaDeviceDriverProcessor::XaddDataUpdatedListener(XLuaDeviceDriverListener* listener)
{
    m_listeners.add(listener);
}

void XLuaDeviceDriverProcessor::XremoveDataUpdatedListener(XLuaDeviceDriverListener* listener)
{
    m_listeners.remove(listener);
}

// ---- Script entries -----------------------------------------------------------------------------

bool XLuaDeviceDriverProcessor::xenterForDelivery(const std::function<bool()>& stillOpen)
{
    for (;;)
    {
        if (m_stop || !stillOpen())
            return false;
        // Polled rather than a timed wait: the timed lock is not seen by the thread checker of
        // the tests, and a few milliseconds do not matter to a driver's event.
        if (m_processorLock.try_lock())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(C_deliveryRetryMs));
    }
    if (m_stop || !stillOpen() || !m_lua.XisOpen())
    {
        m_processorLock.unlock();
        return false;
    }
    return true;
}

void XLuaDeviceDriverProcessor::xlogEntryError(const std::string& error, bool textError, const juce::String& fallback)
{
    if (textError)
        XConsoleLog(fromUTF8(error) + "\n");
    else
        XConsoleLog("Unknown Error when trying to call " + fallback + "\n");
}

void XLuaDeviceDriverProcessor::xcallCallbackLocked(const char* name, const XLuaScriptValues& args)
{
    std::string error;
    bool textError = false;
    if (m_lua.XcallGlobal(name, args, error, textError) != XLuaState::Outcome::Ok)
        xlogEntryError(error, textError, name);
}

void XLuaDeviceDriverProcessor::XUIChangedHandler(XDSPGenericParameterID* id, juce::var value)
{
    if (id == nullptr || id->XgetNumberOfKeyAttributes() == 0)
        return; // no key to name: the script could not tell what changed
    juce::String key;
    id->XreadKeyAttr(0, key);
    if (!xenterForDelivery([] { return true; }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    xcallCallbackLocked("LuaUIUpdatedCallback", { text(key), text(value.toString()) });
}

template <typename T>
std::shared_ptr<T> XLuaDeviceDriverProcessor::xfind(Registry<T>& registry, int id)
{
    const std::lock_guard<std::mutex> lock(m_registryLock);
    const auto found = registry.objects.find(id);
    return found != registry.objects.end() ? found->second : nullptr;
}

template <typename T>
std::shared_ptr<T> XLuaDeviceDriverProcessor::xfindForScript(Registry<T>& registry, const Args& a, Results& r,
                                                              const juce::String& notFound, Results failure)
{
    const int id = asInt(a[0]);
    auto object = xfind(registry, id);
    if (object == nullptr)
    {
        XConsoleLog(notFound + juce::String(id));
        r = std::move(failure);
    }
    return object;
}

template <typename T>
bool XLuaDeviceDriverProcessor::xisRegistered(Registry<T>& registry, int id, const T* object)
{
    const std::lock_guard<std::mutex> lock(m_registryLock);
    const auto found = registry.objects.find(id);
    return found != registry.objects.end() && (object == nullptr || found->second.get() == object);
}

template <typename T>
bool XLuaDeviceDriverProcessor::xhasRoom(Registry<T>& registry, const juce::String& refused, Results& r)
{
    {
        const std::lock_guard<std::mutex> lock(m_registryLock);
        if (registry.objects.size() < static_cast<size_t>(C_maxOpenPerKind))
            return true;
    }
    XConsoleLog(refused);
    r = { number(0) };
    return false;
}

template <typename T>
int XLuaDeviceDriverProcessor::xregister(Registry<T>& registry, std::shared_ptr<T> object)
{
    const std::lock_guard<std::mutex> lock(m_registryLock);
    const int id = static_cast<int>(registry.ids.XnextID(object.get()));
    if (id > 0)
        registry.objects[id] = std::move(object);
    return id;
}

template <typename T>
std::shared_ptr<T> XLuaDeviceDriverProcessor::xunregister(Registry<T>& registry, int id)
{
    const std::lock_guard<std::mutex> lock(m_registryLock);
    const auto found = registry.objects.find(id);
    if (found == registry.objects.end())
        return nullptr;
    auto object = std::move(found->second);
    registry.objects.erase(found);
    registry.ids.XreleaseID(static_cast<unsigned int>(id));
    return object;
}

template <typename T, typename Close>
void XLuaDeviceDriverProcessor::xcloseForScript(Registry<T>& registry, const Args& a, Results& r, const char* notFound,
                                                Close close)
{
    const int id = asInt(a[0]);
    auto object = xunregister(registry, id);
    if (object == nullptr)
    {
        XConsoleLog(notFound + juce::String(id));
        r = { boolean(false) };
        return;
    }
    close(*object);
    r = { boolean(true) };
}

template <typename T>
void XLuaDeviceDriverProcessor::xcloseServer(T& server)
{
    server.XremoveLuaServerListener(this);
    server.XstopServer();
    server.stopThread(C_serverStopMs);
}

void XLuaDeviceDriverProcessor::xcloseTCPClient(XTCPLuaClient& client)
{
    client.XreleaseAllConnections();
    client.XstopClient();
    client.XremoveLuaServerListener(this);
}

template <typename T>
void XLuaDeviceDriverProcessor::xcloseURLClient(T& client)
{
    client.XstopClient();
    client.XremoveURLListener(this);
}

void XLuaDeviceDriverProcessor::XtcpLuaConnectionCreatedHandler(int serverID, int connectionID, XTCPProcessor*, int)
{
    if (!xenterForDelivery([&] { return xisRegistered(m_tcpServers, serverID, static_cast<XTCPLuaServer*>(nullptr)); }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    xcallCallbackLocked("LuaTCPServerConnectionCreatedCallback", { number(serverID), number(connectionID) });
}

void XLuaDeviceDriverProcessor::XtcpLuaConnectionRemovedHandler(int serverID, int connectionID, XTCPProcessor*, int)
{
    if (!xenterForDelivery([&] { return xisRegistered(m_tcpServers, serverID, static_cast<XTCPLuaServer*>(nullptr)); }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    xcallCallbackLocked("LuaTCPServerConnectionClosedCallback", { number(serverID), number(connectionID) });
}

void XLuaDeviceDriverProcessor::XtcpLuaMessageHandler(int serverID, int connectionID, const juce::MemoryBlock& data,
                                                      unsigned int length)
{
    if (!xenterForDelivery([&] { return xisRegistered(m_tcpServers, serverID, static_cast<XTCPLuaServer*>(nullptr)); }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    const size_t used = std::min(static_cast<size_t>(length), data.getSize());
    xcallCallbackLocked("LuaTCPServerMessageReceivedCallback",
                        { number(serverID), number(connectionID), bytes(data.getData(), used) });
}

void XLuaDeviceDriverProcessor::XtcpLuaClientMessageHandler(int clientID, const void* data, int length)
{
    if (!xenterForDelivery([&] { return xisRegistered(m_tcpClients, clientID, static_cast<XTCPLuaClient*>(nullptr)); }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    xcallCallbackLocked("LuaTCPClientMessageReceivedCallback",
                        { number(clientID), bytes(data, static_cast<size_t>(std::max(length, 0))) });
}

void XLuaDeviceDriverProcessor::XudpLuaMessageHandler(int serverID, const juce::MemoryBlock& data, unsigned int length)
{
    if (!xenterForDelivery([&] { return xisRegistered(m_udpServers, serverID, static_cast<XUDPLuaServer*>(nullptr)); }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    const size_t used = std::min(static_cast<size_t>(length), data.getSize());
    xcallCallbackLocked("LuaUDPServerMessageReceivedCallback", { number(serverID), bytes(data.getData(), used) });
}

void XLuaDeviceDriverProcessor::XURLCompleted(int clientID, const juce::String&, bool, int status, bool& jsonOK,
                                              const juce::String& reply)
{
    if (!xenterForDelivery([&] {
            return xisRegistered(m_urlClients, clientID, static_cast<XURLClientConnection*>(nullptr));
        }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    m_backgroundReply = true;
    xcallCallbackLocked("LuaURLReplyCallback", { number(clientID), text(reply), number(status), boolean(jsonOK) });
    m_backgroundReply = false;
}

void XLuaDeviceDriverProcessor::XHTTPAsyncMessageHandler(int clientID, int, const juce::String& reply)
{
    if (reply.isEmpty())
        return; // a failed or empty background transfer calls no script
    if (!xenterForDelivery([&] {
            return xisRegistered(m_httpClients, clientID, static_cast<XURLCurlClientConnection*>(nullptr));
        }))
        return;
    const std::unique_lock<std::recursive_mutex> held(m_processorLock, std::adopt_lock);
    m_backgroundReply = true;
    xcallCallbackLocked("LuaHTTPReplyCallback", { number(clientID), text(reply), number(200) });
    m_backgroundReply = false;
}

void XLuaDeviceDriverProcessor::timerCallback()
{
    std::unique_lock<std::recursive_mutex> lock(m_processorLock, std::try_to_lock);
    if (!lock.owns_lock())
    {
        // Another event of this driver runs: try again shortly rather than wait on the
        // message thread.
        if (m_timerInterval < 1)
            stopTimer();
        else
            startTimer(C_timerRetryMs);
        return;
    }
    if (m_stop || !m_lua.XisOpen())
    {
        stopTimer();
        return;
    }
    std::string error;
    bool textError = false;
    if (m_lua.XcallGlobal("LuaTimerCallback", {}, error, textError) != XLuaState::Outcome::Ok)
        xlogEntryError(error, textError, "LuaTimerHandler");
    const int interval = m_timerInterval;
    if (interval < 1)
        stopTimer();
    else
        startTimer(interval); // the next tick one interval after this one ended
}

// ---- Clean-up -----------------------------------------------------------------------------------

void XLuaDeviceDriverProcessor::xcleanupAllServersAndClients()
{
    // Every registry is emptied first, under its lock, so that deliveries under way give up at
    // once; the objects are then closed without any lock of this processor.
    std::map<int, std::shared_ptr<XTCPLuaServer>> tcpServers;
    std::map<int, std::shared_ptr<XTCPLuaClient>> tcpClients;
    std::map<int, std::shared_ptr<XUDPLuaServer>> udpServers;
    std::map<int, std::shared_ptr<XURLClientConnection>> urlClients;
    std::map<int, std::shared_ptr<XURLCurlClientConnection>> httpClients;
    std::shared_ptr<XUDPClient> udpClient;
    {
        const std::lock_guard<std::mutex> lock(m_registryLock);
        tcpServers.swap(m_tcpServers.objects);
        tcpClients.swap(m_tcpClients.objects);
        udpServers.swap(m_udpServers.objects);
        urlClients.swap(m_urlClients.objects);
        httpClients.swap(m_httpClients.objects);
        udpClient.swap(m_udpClient);
        m_tcpServers.ids.Xcleanup();
        m_tcpClients.ids.Xcleanup();
        m_udpServers.ids.Xcleanup();
        m_urlClients.ids.Xcleanup();
        m_httpClients.ids.Xcleanup();
    }
    for (auto& [id, server] : tcpServers)
        xcloseServer(*server);
    for (auto& [id, client] : tcpClients)
        xcloseTCPClient(*client);
    for (auto& [id, server] : udpServers)
        xcloseServer(*server);
    if (udpClient != nullptr)
        udpClient->XstopClient();
    for (auto& [id, client] : urlClients)
        xcloseURLClient(*client);
    for (auto& [id, client] : httpClients)
        xcloseURLClient(*client);
    if (!httpClients.empty())
        juce::Thread::sleep(C_httpCloseSettleMs);
}

// ---- Values -------------------------------------------------------------------------------------

std::unique_ptr<XDSPGenericParameterID> XLuaDeviceDriverProcessor::xmakeKey(const juce::String& key,
                                                                            bool withProtocol) const
{
    auto id = std::make_unique<XDSPGenericParameterID>();
    XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(id.get());
    id->XsetDevicePhysicalID(XUtility::XconvertStringToIPAddress(m_ip));
    if (withProtocol && m_definition != nullptr)
    {
        bool changed = false;
        id->XsetProtocolID(m_definition->XgetDefinitionID(), changed);
    }
    id->XreplaceKeyAttr(0, key);
    id->XregenerateProxyKey();
    return id;
}

void XLuaDeviceDriverProcessor::xsetLogicFieldToTable(XLuaScriptValue& table, const juce::String& key, bool value)
{
    table.fields.emplace_back(utf8(key), boolean(value));
}

void XLuaDeviceDriverProcessor::xsetNumericFieldToTable(XLuaScriptValue& table, const juce::String& key, double value)
{
    table.fields.emplace_back(utf8(key), number(value));
}

void XLuaDeviceDriverProcessor::xsetBinaryFieldToTable(XLuaScriptValue& table, const juce::String& key, const juce::MemoryBlock& value)
{
    table.fields.emplace_back(utf8(key), bytes(value.getData(), value.getSize()));
}

XLuaScriptValue XLuaDeviceDriverProcessor::xdeviceParameterTable() const
{
    XLuaScriptValue table;
    table.kind = XLuaScriptValue::Table;
    if (m_deviceParameters == nullptr)
        return table;
    const unsigned int count = m_deviceParameters->XgetNumberOfDeviceAttributers();
    for (unsigned int i = 0; i < count; ++i)
    {
        const juce::String key = m_definition != nullptr ? m_definition->XgetDeviceParameterKey(static_cast<int>(i)) : juce::String();
        switch (m_deviceParameters->XgetDeviceAttrType(i))
        {
            case X_BINARY:
            {
                const unsigned char* data = nullptr;
                unsigned int length = 0;
                if (m_deviceParameters->XreadDeviceAttr(i, &data, length))
                    xsetBinaryFieldToTable(table, key, juce::MemoryBlock(data, length));
                break;
            }
            case X_DOUBLE:
            {
                double value = 0.0;
                if (m_deviceParameters->XreadDeviceAttr(i, value))
                    xsetNumericFieldToTable(table, key, value);
                break;
            }
            case X_BOOL:
            {
                bool value = false;
                if (m_deviceParameters->XreadDeviceAttr(i, value))
                    xsetLogicFieldToTable(table, key, value);
                break;
            }
            case X_STRING:
            {
                juce::String value;
                if (m_deviceParameters->XreadDeviceAttr(i, value))
                    table.fields.emplace_back(utf8(key), text(value));
                break;
            }
            default:
                break; // other types are not handed to the script
        }
    }
    return table;
}

void XLuaDeviceDriverProcessor::XUIUpdateRequest(const Args& a, Results& r)
{
    auto id = xmakeKey(fromUTF8(a[0].bytes), true);
    juce::var value(a.size() > 1 && a[1].kind == XLuaScriptValue::Text ? fromUTF8(a[1].bytes) : juce::String());
    m_listeners.call([&](XLuaDeviceDriverListener& listener) {
        listener.XLuaDeviceDriverDataUpdated(id.get(), value, true);
    });
    r = { boolean(true) };
}

void XLuaDeviceDriverProcessor::XUIGetStatus(const Args& a, Results& r)
{
    auto id = xmakeKey(fromUTF8(a[0].bytes), false);
    juce::var value;
    m_listeners.call([&](XLuaDeviceDriverListener& listener) { listener.XLuaDeviceDriverDataGetState(id.get(), value); });
    r = { text(value.isVoid() ? juce::String() : value.toString()) };
}

// ---- Timer, sleep, console ----------------------------------------------------------------------

void XLuaDeviceDriverProcessor::XStartTimer(const Args& a, Results& r)
{
    const int interval = asInt(a[0]);
    if (interval < 0)
        XConsoleLog("*** Warning *** XStartTimer called with negative interval. Ignored!");
    else if (interval < C_minTimerIntervalMs)
        XConsoleLog("*** Warning *** XStartTimer inteval cannot be smaller than min interval : "
                    + juce::String(C_minTimerIntervalMs) + ". Timer ignored!");
    else
    {
        stopTimer();
        m_timerInterval = interval;
        startTimer(interval);
    }
    r = { boolean(true) };
}

void XLuaDeviceDriverProcessor::XStopTimer(const Args&, Results& r)
{
    stopTimer();
    m_timerInterval = 0;
    r = { boolean(true) };
}

void XLuaDeviceDriverProcessor::XSleep(const Args& a, Results& r)
{
    const int ms = asInt(a[0]);
    // As long as asked; a stop of the driver cuts it short, so that the stop need not wait.
    if (ms > 0)
        m_stopEvent.wait(ms);
    r = { boolean(true) };
}

void XLuaDeviceDriverProcessor::XConsoleLog(const Args& a, Results& r)
{
    const juce::String line = fromUTF8(a[0].bytes);
    if (XLuaDeviceDriverManager::C_debugMode)
        XConsoleLog(line);
    if (XLuaDeviceDriverManager::C_orvaneRadivareLogMode)
        XOrvaneRadivareLog(line);
    r = { boolean(true) };
}

// ---- Sockets ------------------------------------------------------------------------------------

void XLuaDeviceDriverProcessor::XTCPServerSetup(const Args& a, Results& r)
{
    const int port = asInt(a[0]);
    const int idle = asInt(a[1]);
    r = { number(0) };
    if (port <= 0)
    {
        XConsoleLog("XTCPServerSetup: Error setup TCP server at Port : " + juce::String(port));
        return;
    }
    // Set-ups run under the processor lock, one at a time: the room found here is still there
    // when the server is registered below.
    if (!xhasRoom(m_tcpServers, "XTCPServerSetup: Error too many TCP servers open (" + juce::String(C_maxOpenPerKind)
                                    + "), refused Port : " + juce::String(port), r))
        return;
    bool ok = false;
    auto server = std::make_shared<XTCPLuaServer>(port, NetworkProtocol_Controller, ok);
    if (!ok)
    {
        XConsoleLog("XTCPServerSetup: Error creating TCP Server Port : " + juce::String(port));
        return;
    }
    server->XsetConnectionIdleTimeout(idle);
    server->XaddLuaServerListener(this);
    // Registered before its thread starts: the first connection's event finds it.
    const std::lock_guard<std::mutex> lock(m_registryLock);
    const int id = static_cast<int>(m_tcpServers.ids.XnextID(server.get()));
    server->XsetServerId(id);
    m_tcpServers.objects[id] = server;
    server->startThread();
    r = { number(id) };
}

void XLuaDeviceDriverProcessor::XTCPServerClose(const Args& a, Results& r)
{
    xcloseForScript(m_tcpServers, a, r, "XTCPServerClose: Error cannot find server ID : ",
                    [this](XTCPLuaServer& server) { xcloseServer(server); });
}

void XLuaDeviceDriverProcessor::XTCPServerReplyMessage(const Args& a, Results& r)
{
    auto server = xfindForScript(m_tcpServers, a, r, "XTCPServerReplyMessage: Error cannot find server ID : ", { boolean(false) });
    if (server == nullptr)
        return;
    const std::string& data = a[2].bytes;
    r = { boolean(server->XsendMessageToConnection(asInt(a[1]), data.data(), static_cast<uint32_t>(data.size()))) };
}

void XLuaDeviceDriverProcessor::XTCPClientSetup(const Args& a, Results& r)
{
    const juce::String ip = fromUTF8(a[0].bytes);
    const int port = asInt(a[1]);
    r = { number(0) };
    if (ip.isEmpty() || port < 1)
    {
        XConsoleLog("XTCPClientSetup: Invalid TCP IP and Port : " + ip + ":" + juce::String(port));
        return;
    }
    if (!xhasRoom(m_tcpClients, "XTCPClientSetup: Error too many TCP clients open (" + juce::String(C_maxOpenPerKind)
                                    + "), refused : " + ip + ":" + juce::String(port), r))
        return;
    auto client = std::make_shared<XTCPLuaClient>(ip, port);
    client->XoverrideConnectionIdleTimeoutValue(asInt(a[2]));
    client->XaddLuaServerListener(this);
    const int id = xregister(m_tcpClients, client);
    client->XsetClientId(id);
    client->XstartClient();
    r = { number(id) };
}

void XLuaDeviceDriverProcessor::XTCPClientClose(const Args& a, Results& r)
{
    xcloseForScript(m_tcpClients, a, r, "XTCPClientClose: Error cannot find client ID : ",
                    [this](XTCPLuaClient& client) { xcloseTCPClient(client); });
}

void XLuaDeviceDriverProcessor::XTCPClientIsConnected(const Args& a, Results& r)
{
    auto client = xfindForScript(m_tcpClients, a, r, "XTCPClientIsConnected: Error cannot find client ID : ", { boolean(false) });
    if (client == nullptr)
        return;
    r = { boolean(client->XisTCPConnected()) };
}

void XLuaDeviceDriverProcessor::XTCPClientSendMessage(const Args& a, Results& r)
{
    auto client = xfindForScript(m_tcpClients, a, r, "XTCPClientSendMessage: Error cannot find client ID : ", { boolean(false) });
    if (client == nullptr)
        return;
    bool created = false;
    const std::string& data = a[1].bytes;
    r = { boolean(client->XsendMessage(data.data(), static_cast<unsigned int>(data.size()), created)) };
}

void XLuaDeviceDriverProcessor::XUDPServerSetup(const Args& a, Results& r)
{
    const int port = asInt(a[0]);
    r = { number(0) };
    if (port <= 0)
    {
        XConsoleLog("XUDPServerSetup: Invalid UDP Server Port : " + juce::String(port));
        return;
    }
    if (!xhasRoom(m_udpServers, "XUDPServerSetup: Error too many UDP servers open (" + juce::String(C_maxOpenPerKind)
                                    + "), refused Port : " + juce::String(port), r))
        return;
    bool ok = false;
    auto server = std::make_shared<XUDPLuaServer>(port, ok);
    if (!ok)
    {
        XConsoleLog("XUDPServerSetup: Error creating UDP Server Port : " + juce::String(port));
        return;
    }
    server->XaddLuaServerListener(this);
    const int id = xregister(m_udpServers, server);
    server->XsetServerId(id);
    server->startThread();
    r = { number(id) };
}

void XLuaDeviceDriverProcessor::XUDPServerClose(const Args& a, Results& r)
{
    xcloseForScript(m_udpServers, a, r, "XUDPServerClose: Error cannot find server ID : ",
                    [this](XUDPLuaServer& server) { xcloseServer(server); });
}

void XLuaDeviceDriverProcessor::XUDPClientSendMessage(const Args& a, Results& r)
{
    const juce::String ip = fromUTF8(a[0].bytes);
    const int port = asInt(a[1]);
    const int localPort = asInt(a[2]);
    const std::string& data = a[3].bytes;
    std::shared_ptr<XUDPClient> client;
    {
        const std::lock_guard<std::mutex> lock(m_registryLock);
        if (m_udpClient == nullptr)
        {
            m_udpClient = std::make_shared<XUDPClient>();
            m_udpClient->XstartClient();
        }
        client = m_udpClient;
    }
    const bool sent = data.size() <= XUDPClientConnection::C_maxDatagramSize
                      && client->XsendMessage(ip, port, localPort, data.data(), static_cast<unsigned int>(data.size()));
    if (!sent)
        XConsoleLog("XUDPClientSendMessage: Error sending UDP message to remote " + ip + ":" + juce::String(port));
    r = { boolean(sent) };
}

// ---- URL clients (HTTP with JSON replies) -------------------------------------------------------

namespace
{
/** The requests that a stop left running on their own threads, counted so that the end of the
    process can let them finish first. */
struct DetachedRequests
{
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;

    void xbegin()
    {
        const std::lock_guard<std::mutex> guard(lock);
        ++running;
    }
    void xend()
    {
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        idle.notify_all();
    }
};

DetachedRequests& detachedRequests()
{
    static DetachedRequests requests;
    return requests;
}
} // namespace

bool XLuaDeviceDriverProcessor::XwaitForDetachedRequests(int timeoutMs)
{
    DetachedRequests& requests = detachedRequests();
    std::unique_lock<std::mutex> guard(requests.lock);
    return requests.idle.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return requests.running == 0; });
}

bool XLuaDeviceDriverProcessor::xrunAbortable(std::function<void()> request)
{
    return XrunDetached(std::move(request), m_stop);
}

bool XLuaDeviceDriverProcessor::XrunDetached(std::function<void()> request, const std::atomic<bool>& stop)
{
    // The request runs on a thread of its own, bounded by the client's time-outs; the script
    // waits for it or for the driver's stop, so a silent peer never holds a stopping driver.
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool failed = false;
    };
    auto shared = std::make_shared<Shared>();
    detachedRequests().xbegin();
    std::thread([shared, request = std::move(request)] {
        // An exception that left this thread would end the process.
        bool failed = false;
        try
        {
            request();
        }
        catch (...)
        {
            failed = true;
            XLogger::Xlog(XLOG_ERROR, "XLuaDeviceDriverProcessor::XrunDetached: Exception in a blocking request. Request failed");
        }
        detachedRequests().xend();
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->finished = true;
        shared->failed = failed;
        shared->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(shared->lock);
    while (!shared->finished)
    {
        if (stop)
            return false;
        shared->done.wait_for(guard, std::chrono::milliseconds(C_deliveryPollMs));
    }
    return !shared->failed;
}

template <typename T>
void XLuaDeviceDriverProcessor::xsetupURLClient(Registry<T>& registry, const juce::String& refused, Results& r)
{
    if (!xhasRoom(registry, refused, r))
        return;
    // The listener is in place before the thread runs, so no reply of the new client is lost.
    auto client = std::make_shared<T>();
    client->XaddURLListener(this);
    const int id = xregister(registry, client);
    client->XsetClientId(id);
    client->startThread();
    r = { number(id) };
}

void XLuaDeviceDriverProcessor::XURLClientSetup(const Args&, Results& r)
{
    xsetupURLClient(m_urlClients, "XURLClientSetup: Error too many URL clients open, limit : " + juce::String(C_maxOpenPerKind), r);
}

void XLuaDeviceDriverProcessor::XURLClientClose(const Args& a, Results& r)
{
    xcloseForScript(m_urlClients, a, r, "XURLClientClose: Error cannot find client ID : ",
                    [this](XURLClientConnection& client) { xcloseURLClient(client); });
}

namespace
{
/** What a blocking request of a URL client gives back, shared with the thread that runs it. */
struct URLReply
{
    juce::String body;
    int status = 0;
    bool json = false;
};
} // namespace

void XLuaDeviceDriverProcessor::XURLSendGetRequest(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XLuaDeviceDriverProcessor::XURLSendGetRequest: Error cannot find client ID : ", { text({}), number(400), boolean(false) });
    if (client == nullptr)
        return;
    auto reply = std::make_shared<URLReply>();
    const juce::String url = fromUTF8(a[1].bytes);
    if (!xrunAbortable([client, reply, url] { reply->body = client->XsendURLGetRequest(url, reply->status, reply->json); }))
    {
        r = { text({}), number(400), boolean(false) };
        return;
    }
    r = { text(reply->body), number(reply->status), boolean(reply->json) };
}

void XLuaDeviceDriverProcessor::XURLSendRequest(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XLuaDeviceDriverProcessor::XURLSendRequest: Error cannot find client ID : ", { text({}), number(400), boolean(false) });
    if (client == nullptr)
        return;
    auto reply = std::make_shared<URLReply>();
    const juce::String url = fromUTF8(a[1].bytes), method = fromUTF8(a[2].bytes), headers = fromUTF8(a[3].bytes),
                       body = fromUTF8(a[4].bytes);
    if (!xrunAbortable([client, reply, url, method, headers, body] {
            reply->body = client->XsendURLRequest(url, method, headers, body, reply->status, reply->json);
        }))
    {
        r = { text({}), number(400), boolean(false) };
        return;
    }
    r = { text(reply->body), number(reply->status), boolean(reply->json) };
}

void XLuaDeviceDriverProcessor::XURLSendBackgroundGetRequest(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XLuaDeviceDriverProcessor::XURLSendBackgroundGetRequest: Error cannot find client ID : " , { boolean(false) });
    if (client == nullptr)
        return;
    r = { boolean(client->XaddAsyncURLGetRequest(fromUTF8(a[1].bytes))) };
}

void XLuaDeviceDriverProcessor::XURLSendBackgroundRequest(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XLuaDeviceDriverProcessor::XURLSendBackgroundRequest: Error cannot find client ID : " , { boolean(false) });
    if (client == nullptr)
        return;
    r = { boolean(client->XaddAsyncURLRequest(fromUTF8(a[1].bytes), fromUTF8(a[2].bytes), fromUTF8(a[3].bytes),
                                              fromUTF8(a[4].bytes))) };
}

void XLuaDeviceDriverProcessor::XURLJsonGetString(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XURLJsonGetString: Error cannot find client ID : ", { boolean(false), text({}) });
    if (client == nullptr)
        return;
    juce::String value;
    const bool found = client->XgetJSONStringAttribute(fromUTF8(a[1].bytes), m_backgroundReply, value);
    r = { boolean(found), text(found ? value : juce::String()) };
}

void XLuaDeviceDriverProcessor::XURLJsonGetInteger(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XURLJsonGetInteger: Error cannot find client ID : ", { boolean(false), number(0) });
    if (client == nullptr)
        return;
    int value = 0;
    const bool found = client->XgetJSONIntegerAttribute(fromUTF8(a[1].bytes), m_backgroundReply, value);
    r = { boolean(found), number(found ? value : 0) };
}

void XLuaDeviceDriverProcessor::XURLJsonGetDouble(const Args& a, Results& r)
{
    auto client = xfindForScript(m_urlClients, a, r, "XURLJsonGetDouble: Error cannot find client ID : ", { boolean(false), number(0) });
    if (client == nullptr)
        return;
    double value = 0.0;
    const bool found = client->XgetJSONDoubleAttribute(fromUTF8(a[1].bytes), m_backgroundReply, value);
    r = { boolean(found), number(found ? value : 0.0) };
}

// ---- HTTP clients (libcurl) ---------------------------------------------------------------------

void XLuaDeviceDriverProcessor::XHTTPClientSetup(const Args&, Results& r)
{
    xsetupURLClient(m_httpClients, "XHTTPClientSetup: Error too many HTTP clients open, limit : " + juce::String(C_maxOpenPerKind), r);
}

void XLuaDeviceDriverProcessor::XHTTPClientClose(const Args& a, Results& r)
{
    xcloseForScript(m_httpClients, a, r, "XHTTLClientClose: Error cannot find client ID : ",
                    [this](XURLCurlClientConnection& client) {
                        xcloseURLClient(client);
                        juce::Thread::sleep(C_httpCloseSettleMs);
                    });
}

void XLuaDeviceDriverProcessor::XHTTPClientSetPassword(const Args& a, Results& r)
{
    auto client = xfindForScript(m_httpClients, a, r, "XLuaDeviceDriverProcessor::XHTTPClientSetPassword: Error detected null URL client object for client ID : " , { boolean(false) });
    if (client == nullptr)
        return;
    client->XsetPassword(fromUTF8(a[1].bytes));
    r = { boolean(true) };
}

void XLuaDeviceDriverProcessor::XHTTPSendRequest(const Args& a, Results& r)
{
    auto client = xfindForScript(m_httpClients, a, r, "XLuaDeviceDriverProcessor::XHTTPSendRequest: Error cannot find client ID : ", { text({}), number(400) });
    if (client == nullptr)
        return;
    auto reply = std::make_shared<URLReply>();
    const juce::String url = fromUTF8(a[1].bytes), method = fromUTF8(a[2].bytes), header = fromUTF8(a[3].bytes),
                       body = fromUTF8(a[4].bytes);
    if (!xrunAbortable([client, reply, url, method, header, body] {
            reply->body = client->XsendURLRequest(url, method, header, body, reply->status);
        }))
    {
        r = { text({}), number(400) };
        return;
    }
    r = { text(reply->body), number(reply->status) };
}

void XLuaDeviceDriverProcessor::XHTTPSendAsyncRequest(const Args& a, Results& r)
{
    auto client = xfindForScript(m_httpClients, a, r, "XLuaDeviceDriverProcessor::XHTTPSendAsyncRequest: Error detected null URL client object for client ID : " , { boolean(false) });
    if (client == nullptr)
        return;
    r = { boolean(client->XsendAsyncURLRequest(fromUTF8(a[1].bytes), fromUTF8(a[2].bytes), fromUTF8(a[3].bytes),
                                               fromUTF8(a[4].bytes))) };
}
