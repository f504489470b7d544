#include "proxies/XCantorelleDeviceProxy.h"

XCantorelleDeviceProxy::XCantorelleDeviceProxy(XDeviceID* identity) : XDeviceProxy(identity) {}

bool XCantorelleDeviceProxy::XsetDeviceOnlineStatus(bool online)
{
    const bool before = XgetProxyOnlineStatus();
    const bool result = XDeviceProxy::XsetDeviceOnlineStatus(online);
    if (XgetProxyOnlineStatus() != before)
        XprocessRemoteCommand(XProxyProcessingMode_Async, online ? XProxyCommand_DeviceOnline : XProxyCommand_DeviceOffline);
    return result;
}

bool XCantorelleDeviceProxy::XsetProxyOnlineStatus(bool online)
{
    if (!XDeviceProxy::XsetProxyOnlineStatus(online))
        return false;
    XsendActionMessage(XProxyAction_OnlineStatus);
    xsyncTimerRegistration();
    return true;
}
