#include "lua/XLuaDeviceDriverManager.h"

#include "lua/XLuaDeviceDriverProcessor.h"
#include "lua/XLuaState.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"

#include <lua5.3/lua.hpp>

XLuaDeviceDriverManager* XLuaDeviceDriverManager::C_Singleton = nullptr;
bool XLuaDeviceDriverManager::C_debugMode = false;
bool XLuaDeviceDriverManager::C_orvaneRadivareLogMode = false;

namespace
{
std::mutex& singletonLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

XLuaDeviceDriverManager* XLuaDeviceDriverManager::XgetInstance()
{
    const std::lock_guard<std::mutex> lock(singletonLock());
    if (C_Singleton == nullptr)
        C_Singleton = new XLuaDeviceDriverManager();
    return C_Singleton;
}

void XLuaDeviceDriverManager::XclearInstance()
{
    XLuaDeviceDriverManager* instance = nullptr;
    {
        const std::lock_guard<std::mutex> lock(singletonLock());
        instance = C_Singleton;
    }
    if (instance == nullptr)
        return;
    instance->XclearAllLuaDeviceDriverProcessing();
    {
        const std::lock_guard<std::mutex> lock(singletonLock());
        C_Singleton = nullptr;
    }
    delete instance;
    // Requests a stop let go of end within their clients' time-outs; the process's end waits
    // for them, so none runs on while the statics go.
    XLuaDeviceDriverProcessor::XwaitForDetachedRequests(XLuaDeviceDriverProcessor::C_detachedRequestBoundMs);
}

XLuaDeviceDriverManager::~XLuaDeviceDriverManager()
{
    XhostGone(this);
    XclearAllLuaDeviceDriverProcessing();
}

void XLuaDeviceDriverManager::xstopAndSettle(XLuaDeviceDriverProcessor& processor)
{
    processor.XstopProcessor();
    processor.stopThread(XLuaDeviceDriverProcessor::C_threadStopMs);
    processor.XwaitUntilIdle();
}

bool XLuaDeviceDriverManager::XregisterLuaDeviceDriverProcessing(const juce::String& ip,
                                                                 XLuaDeviceDriverDefinition* definition,
                                                                 XDeviceGenericParameterID* deviceParameters,
                                                                 juce::String& errorText)
{
    const juce::ScopedLock lock(m_lock);
    const unsigned int key = XUtility::XconvertStringToIPAddress(ip);
    std::shared_ptr<XLuaDeviceDriverProcessor> processor;
    int processorID = 0;
    {
        const std::lock_guard<std::mutex> maps(m_mapLock);
        if (key == 0 || m_byIP.count(key) != 0)
        {
            errorText = "Device Driver already registered for IP address : " + ip;
            return false;
        }
        processor = std::make_shared<XLuaDeviceDriverProcessor>(ip, definition, deviceParameters);
        processor->XaddDataUpdatedListener(this);
        processorID = static_cast<int>(m_processorIDs.XnextID(processor.get()));
        m_byIP[key] = processor;
        m_byID[processorID] = processor;
    }
    processor->startThread();
    processor->XstartProcessor(processorID);
    return true;
}

bool XLuaDeviceDriverManager::XunregisterLuaDeviceDriverProcessing(const juce::String& ip, XLuaDeviceDriverDefinition*,
                                                                   juce::String& errorText)
{
    const juce::ScopedLock lock(m_lock);
    const unsigned int key = XUtility::XconvertStringToIPAddress(ip);
    std::shared_ptr<XLuaDeviceDriverProcessor> processor;
    {
        const std::lock_guard<std::mutex> maps(m_mapLock);
        const auto found = key != 0 ? m_byIP.find(key) : m_byIP.end();
        if (found == m_byIP.end())
        {
            errorText = "Cannot find Lua processor for IP address : " + ip;
            return false;
        }
        processor = found->second;
        m_byIP.erase(found);
        m_byID.erase(processor->XgetProcessorID());
    }
    // Out of the maps first: a script looking its processor up finds none from now on.
    xstopAndSettle(*processor);
    processor->XremoveDataUpdatedListener(this);
    {
        const std::lock_guard<std::mutex> maps(m_mapLock);
        m_processorIDs.XreleaseID(static_cast<unsigned int>(processor->XgetProcessorID()));
    }
    return true;
}

XLuaDeviceDriverProcessor* XLuaDeviceDriverManager::XgetDeviceDriverProcessor(const juce::String& ip)
{
    return XgetSharedDeviceDriverProcessor(ip).get();
}

std::shared_ptr<XLuaDeviceDriverProcessor> XLuaDeviceDriverManager::XgetSharedDeviceDriverProcessor(const juce::String& ip)
{
    const unsigned int key = XUtility::XconvertStringToIPAddress(ip);
    const std::lock_guard<std::mutex> maps(m_mapLock);
    const auto found = key != 0 ? m_byIP.find(key) : m_byIP.end();
    return found != m_byIP.end() ? found->second : nullptr;
}

std::shared_ptr<XLuaDeviceDriverProcessor> XLuaDeviceDriverManager::XgetProcessorByID(int processorID)
{
    const std::lock_guard<std::mutex> maps(m_mapLock);
    const auto found = m_byID.find(processorID);
    return found != m_byID.end() ? found->second : nullptr;
}

bool XLuaDeviceDriverManager::XclearAllLuaDeviceDriverProcessing()
{
    const juce::ScopedLock lock(m_lock);
    std::map<unsigned int, std::shared_ptr<XLuaDeviceDriverProcessor>> processors;
    {
        const std::lock_guard<std::mutex> maps(m_mapLock);
        processors.swap(m_byIP);
        m_byID.clear();
    }
    for (auto& [key, processor] : processors)
    {
        xstopAndSettle(*processor);
        processor->XremoveDataUpdatedListener(this);
        const std::lock_guard<std::mutex> maps(m_mapLock);
        m_processorIDs.XreleaseID(static_cast<unsigned int>(processor->XgetProcessorID()));
    }
    processors.clear();
    C_debugMode = false;
    return true;
}

void XLuaDeviceDriverManager::XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* id, juce::var& value, bool create)
{
    m_listeners.call([&](XLuaDeviceDriverListener& listener) { listener.XLuaDeviceDriverDataUpdated(id, value, create); });
}

void XLuaDeviceDriverManager::XLuaDeviceDriverDataGetState(XDSPGenericParameterID* id, juce::var& value)
{
    m_listeners.call([&](XLuaDeviceDriverListener& listener) { listener.XLuaDeviceDriverDataGetState(id, value); });
}

void XLuaDeviceDriverManager::XLuaDeviceDriverConsoleLogUpdated(juce::String& consoleText)
{
    m_listeners.call([&](XLuaDeviceDriverListener& listener) { listener.XLuaDeviceDriverConsoleLogUpdated(consoleText); });
}

// ---- The script functions -----------------------------------------------------------------------

namespace
{
using Method = void (XLuaDeviceDriverProcessor::*)(const XLuaScriptValues&, XLuaScriptValues&);

/** One script function: its arguments after the processor ID ('n' number, 's' text, 'b'
    bytes, 'o' text that counts as empty when missing or of another type), the processor
    operation, and its results for a wrong argument type and for an unknown processor. */
struct ScriptFunction
{
    const char* arguments;
    Method method;
    XLuaScriptValues wrongType;
    XLuaScriptValues unknownProcessor;
};

XLuaScriptValues values(std::initializer_list<XLuaScriptValue> list)
{
    return XLuaScriptValues(list);
}

const XLuaScriptValue C_false = XLuaScriptValue::XmakeBoolean(false);
const XLuaScriptValue C_zero = XLuaScriptValue::XmakeNumber(0);
const XLuaScriptValue C_empty = XLuaScriptValue::XmakeText({});

ScriptFunction setup(const char* arguments, Method method)
{
    return { arguments, method, values({ C_zero }), values({ C_zero }) };
}

ScriptFunction flag(const char* arguments, Method method)
{
    return { arguments, method, values({ C_false }), values({ C_false }) };
}

/** Reads the arguments, finds the processor and runs the operation; C++ frames end here, so
    what it returns is pushed (-1: an error value to raise is on top of the stack). */
int invoke(lua_State* L, const ScriptFunction& function) noexcept
{
    try
    {
        XLuaScriptValues args;
        double processorID = 0.0;
        bool ok = XLuaState::XreadNumber(L, 1, processorID);
        int index = 2;
        for (const char* kind = function.arguments; ok && *kind != '\0'; ++kind, ++index)
        {
            XLuaScriptValue value;
            switch (*kind)
            {
                case 'n':
                    value.kind = XLuaScriptValue::Number;
                    ok = XLuaState::XreadNumber(L, index, value.number);
                    break;
                case 's':
                    value.kind = XLuaScriptValue::Text;
                    ok = XLuaState::XreadText(L, index, value.bytes);
                    break;
                case 'b':
                    value.kind = XLuaScriptValue::Text;
                    ok = XLuaState::XreadBytes(L, index, value.bytes);
                    break;
                default: // 'o'
                    if (XLuaState::XreadText(L, index, value.bytes))
                        value.kind = XLuaScriptValue::Text;
                    break;
            }
            args.push_back(std::move(value));
        }
        if (!ok)
            return XLuaState::XpushResults(L, function.wrongType);
        auto processor = XLuaDeviceDriverManager::XgetInstance()->XgetProcessorByID(XCheckedNumber::XsaturatedInt(processorID));
        if (processor == nullptr)
            return XLuaState::XpushResults(L, function.unknownProcessor);
        XLuaScriptValues results;
        {
            const XLuaState::XScriptFunctionTime working(L);
            ((*processor).*function.method)(args, results);
        }
        return XLuaState::XpushResults(L, results);
    }
    catch (...)
    {
        // Nothing of C++ may cross into Lua: the function fails as on a wrong argument.
        try
        {
            return XLuaState::XpushResults(L, function.wrongType);
        }
        catch (...)
        {
            return 0;
        }
    }
}

/** The Lua side of every script function: no C++ object lives in this frame, so raising the
    error that pushing the results may have left is safe. */
int dispatch(lua_State* L, const ScriptFunction& function)
{
    const int results = invoke(L, function);
    if (results < 0)
        return lua_error(L);
    return results;
}

using P = XLuaDeviceDriverProcessor;
const XLuaScriptValues C_requestFailure = values({ C_empty, XLuaScriptValue::XmakeNumber(200), C_false });

const ScriptFunction F_TCPServerSetup = setup("nn", &P::XTCPServerSetup);
const ScriptFunction F_TCPServerClose = flag("n", &P::XTCPServerClose);
const ScriptFunction F_TCPServerReplyMessage = flag("nnb", &P::XTCPServerReplyMessage);
const ScriptFunction F_TCPClientSetup = setup("snn", &P::XTCPClientSetup);
const ScriptFunction F_TCPClientClose = flag("n", &P::XTCPClientClose);
const ScriptFunction F_TCPClientIsConnected = flag("n", &P::XTCPClientIsConnected);
const ScriptFunction F_TCPClientSendMessage = flag("nb", &P::XTCPClientSendMessage);
const ScriptFunction F_UDPServerSetup = setup("n", &P::XUDPServerSetup);
const ScriptFunction F_UDPServerClose = flag("n", &P::XUDPServerClose);
const ScriptFunction F_UDPClientSendMessage = flag("snnb", &P::XUDPClientSendMessage);
const ScriptFunction F_URLClientSetup = setup("", &P::XURLClientSetup);
const ScriptFunction F_URLClientClose = flag("n", &P::XURLClientClose);
const ScriptFunction F_URLSendGetRequest { "ns", &P::XURLSendGetRequest, C_requestFailure, C_requestFailure };
const ScriptFunction F_URLSendBackgroundGetRequest = flag("ns", &P::XURLSendBackgroundGetRequest);
const ScriptFunction F_URLSendRequest { "nssss", &P::XURLSendRequest, C_requestFailure, C_requestFailure };
const ScriptFunction F_URLSendBackgroundRequest = flag("nssss", &P::XURLSendBackgroundRequest);
const ScriptFunction F_URLJsonGetString = flag("ns", &P::XURLJsonGetString);
const ScriptFunction F_URLJsonGetInteger = flag("ns", &P::XURLJsonGetInteger);
const ScriptFunction F_URLJsonGetDouble = flag("ns", &P::XURLJsonGetDouble);
const ScriptFunction F_HTTPClientSetup = setup("", &P::XHTTPClientSetup);
const ScriptFunction F_HTTPClientClose = flag("n", &P::XHTTPClientClose);
const ScriptFunction F_HTTPSetPassword = flag("ns", &P::XHTTPClientSetPassword);
const ScriptFunction F_HTTPSendRequest { "nssss", &P::XHTTPSendRequest, values({ C_empty, XLuaScriptValue::XmakeNumber(400) }),
                                         values({ C_empty, XLuaScriptValue::XmakeNumber(200) }) };
const ScriptFunction F_HTTPSendBackgroundRequest = flag("nssss", &P::XHTTPSendAsyncRequest);
const ScriptFunction F_UIUpdateRequest = flag("so", &P::XUIUpdateRequest);
const ScriptFunction F_UIGetStatus { "s", &P::XUIGetStatus, values({ C_empty }), values({ C_empty }) };
const ScriptFunction F_StartTimer = flag("n", &P::XStartTimer);
const ScriptFunction F_StopTimer = flag("", &P::XStopTimer);
const ScriptFunction F_Sleep = flag("n", &P::XSleep);
const ScriptFunction F_ConsoleLog = flag("s", &P::XConsoleLog);
} // namespace

int XLuaDeviceDriverManager::XTCPServerSetup(lua_State* L) { return dispatch(L, F_TCPServerSetup); }
int XLuaDeviceDriverManager::XTCPServerClose(lua_State* L) { return dispatch(L, F_TCPServerClose); }
int XLuaDeviceDriverManager::XTCPServerReplyMessage(lua_State* L) { return dispatch(L, F_TCPServerReplyMessage); }
int XLuaDeviceDriverManager::XTCPClientSetup(lua_State* L) { return dispatch(L, F_TCPClientSetup); }
int XLuaDeviceDriverManager::XTCPClientClose(lua_State* L) { return dispatch(L, F_TCPClientClose); }
int XLuaDeviceDriverManager::XTCPClientIsConnected(lua_State* L) { return dispatch(L, F_TCPClientIsConnected); }
int XLuaDeviceDriverManager::XTCPClientSendMessage(lua_State* L) { return dispatch(L, F_TCPClientSendMessage); }
int XLuaDeviceDriverManager::XUDPServerSetup(lua_State* L) { return dispatch(L, F_UDPServerSetup); }
int XLuaDeviceDriverManager::XUDPServerClose(lua_State* L) { return dispatch(L, F_UDPServerClose); }
int XLuaDeviceDriverManager::XUDPClientSendMessage(lua_State* L) { return dispatch(L, F_UDPClientSendMessage); }
int XLuaDeviceDriverManager::XURLClientSetup(lua_State* L) { return dispatch(L, F_URLClientSetup); }
int XLuaDeviceDriverManager::XURLClientClose(lua_State* L) { return dispatch(L, F_URLClientClose); }
int XLuaDeviceDriverManager::XURLSendGetRequest(lua_State* L) { return dispatch(L, F_URLSendGetRequest); }
int XLuaDeviceDriverManager::XURLSendBackgroundGetRequest(lua_State* L) { return dispatch(L, F_URLSendBackgroundGetRequest); }
int XLuaDeviceDriverManager::XURLSendRequest(lua_State* L) { return dispatch(L, F_URLSendRequest); }
int XLuaDeviceDriverManager::XURLSendBackgroundRequest(lua_State* L) { return dispatch(L, F_URLSendBackgroundRequest); }
int XLuaDeviceDriverManager::XURLJsonGetString(lua_State* L) { return dispatch(L, F_URLJsonGetString); }
int XLuaDeviceDriverManager::XURLJsonGetInteger(lua_State* L) { return dispatch(L, F_URLJsonGetInteger); }
int XLuaDeviceDriverManager::XURLJsonGetDouble(lua_State* L) { return dispatch(L, F_URLJsonGetDouble); }
int XLuaDeviceDriverManager::XHTTPClientSetup(lua_State* L) { return dispatch(L, F_HTTPClientSetup); }
int XLuaDeviceDriverManager::XHTTPClientClose(lua_State* L) { return dispatch(L, F_HTTPClientClose); }
int XLuaDeviceDriverManager::XHTTPSetPassword(lua_State* L) { return dispatch(L, F_HTTPSetPassword); }
int XLuaDeviceDriverManager::XHTTPSendRequest(lua_State* L) { return dispatch(L, F_HTTPSendRequest); }
int XLuaDeviceDriverManager::XHTTPSendBackgroundRequest(lua_State* L) { return dispatch(L, F_HTTPSendBackgroundRequest); }
int XLuaDeviceDriverManager::XUIUpdateRequest(lua_State* L) { return dispatch(L, F_UIUpdateRequest); }
int XLuaDeviceDriverManager::XUIGetStatus(lua_State* L) { return dispatch(L, F_UIGetStatus); }
int XLuaDeviceDriverManager::XStartTimer(lua_State* L) { return dispatch(L, F_StartTimer); }
int XLuaDeviceDriverManager::XStopTimer(lua_State* L) { return dispatch(L, F_StopTimer); }
int XLuaDeviceDriverManager::XSleep(lua_State* L) { return dispatch(L, F_Sleep); }
int XLuaDeviceDriverManager::XConsoleLog(lua_State* L) { return dispatch(L, F_ConsoleLog); }

const luaL_Reg* XLuaDeviceDriverManager::XgetScriptFunctions()
{
    static const luaL_Reg functions[] = {
        { "XTCPServerSetup", &XTCPServerSetup },
        { "XTCPServerClose", &XTCPServerClose },
        { "XTCPServerReplyMessage", &XTCPServerReplyMessage },
        { "XTCPClientSetup", &XTCPClientSetup },
        { "XTCPClientClose", &XTCPClientClose },
        { "XTCPClientIsConnected", &XTCPClientIsConnected },
        { "XTCPClientSendMessage", &XTCPClientSendMessage },
        { "XUDPServerSetup", &XUDPServerSetup },
        { "XUDPServerClose", &XUDPServerClose },
        { "XUDPClientSendMessage", &XUDPClientSendMessage },
        { "XURLClientSetup", &XURLClientSetup },
        { "XURLClientClose", &XURLClientClose },
        { "XURLSendGetRequest", &XURLSendGetRequest },
        { "XURLSendBackgroundGetRequest", &XURLSendBackgroundGetRequest },
        { "XURLSendRequest", &XURLSendRequest },
        { "XURLSendBackgroundRequest", &XURLSendBackgroundRequest },
        { "XURLJsonGetString", &XURLJsonGetString },
        { "XURLJsonGetInteger", &XURLJsonGetInteger },
        { "XURLJsonGetDouble", &XURLJsonGetDouble },
        { "XHTTPClientSetup", &XHTTPClientSetup },
        { "XHTTPClientClose", &XHTTPClientClose },
        { "XHTTPSetPassword", &XHTTPSetPassword },
        { "XHTTPSendRequest", &XHTTPSendRequest },
        { "XHTTPSendBackgroundRequest", &XHTTPSendBackgroundRequest },
        { "XUIUpdateRequest", &XUIUpdateRequest },
        { "XUIGetStatus", &XUIGetStatus },
        { "XStartTimer", &XStartTimer },
        { "XStopTimer", &XStopTimer },
        { "XSleep", &XSleep },
        { "XConsoleLog", &XConsoleLog },
        { nullptr, nullptr },
    };
    return functions;
}
