#include "lua/XLuaDriverLinks.h"

#include "lua/XLuaDeviceDriverManager.h"
#include "lua/XLuaDeviceDriverProcessor.h"

#include "parameter/XDSPGenericParameterID.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxyManager.h"

namespace
{
/** Passes the drivers' calls to the parameter proxy manager of the moment. */
class ProxyManagerLink : public XLuaDeviceDriverListener
{
public:
    void XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* id, juce::var& value, bool create) override
    {
        XDSPProxyManager::XgetInstance()->XLuaDeviceDriverDataUpdated(id, value, create);
    }
    void XLuaDeviceDriverDataGetState(XDSPGenericParameterID* id, juce::var& value) override
    {
        XDSPProxyManager::XgetInstance()->XLuaDeviceDriverDataGetState(id, value);
    }
    void XLuaDeviceDriverConsoleLogUpdated(juce::String& text) override
    {
        XDSPProxyManager::XgetInstance()->XLuaDeviceDriverConsoleLogUpdated(text);
    }
};

ProxyManagerLink& link()
{
    static ProxyManagerLink instance;
    return instance;
}
} // namespace

void XLuaDriverLinks::Xplug()
{
    XLuaDeviceDriverManager::XgetInstance()->XaddDataUpdatedListener(&link());
    XDSPGenericProxy::XsetLuaWriteHandler([](const juce::String& ip, XDSPGenericParameterID* key, const juce::var& value) {
        // Held while the driver runs, so that clear-all cannot delete it under the call.
        auto processor = XLuaDeviceDriverManager::XgetInstance()->XgetSharedDeviceDriverProcessor(ip);
        if (processor == nullptr)
            return false;
        processor->XUIChangedHandler(key, value);
        return true;
    });
}

void XLuaDriverLinks::Xunplug()
{
    XDSPGenericProxy::XsetLuaWriteHandler({});
    XLuaDeviceDriverManager::XgetInstance()->XremoveDataUpdatedListener(&link());
}
