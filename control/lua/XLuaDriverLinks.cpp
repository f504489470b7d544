#include "lua/XLuaDriverLinks.h"

#include "lua/XLuaDeviceDriverManager.h"
#include "lua/XLuaDeviceDriverProcessor.h"

#include "parameter/XDSPGenericParameterID.h"
#include "proxies/XDSPGenericProxy.h"

void XLuaDriverLinks::Xplug()
{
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
}
