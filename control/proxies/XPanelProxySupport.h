#pragma once
// What the panel proxies' deployment commands share: taking an image object out of a command
// argument, and the ready status a deployment leaves.
#include "proxies/XDeviceProxy.h"

namespace XPanelProxySupport
{
/** The object the argument holds when it is of the class, else null. */
template <class T>
T* XobjectOf(const juce::var& value)
{
    return dynamic_cast<T*>(value.getObject());
}

/** Ready 1 after a deployment that succeeded, 2 after one that failed; answers the result. */
inline bool XdeploymentDone(XDeviceProxy& proxy, bool result)
{
    proxy.XsetDeviceReadyStatus(result ? OrvaneDeviceReadyStatus_Ready : OrvaneDeviceReadyStatus_2);
    return result;
}
} // namespace XPanelProxySupport
