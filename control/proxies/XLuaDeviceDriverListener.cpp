/*
 * Keeps one process-wide list of signed-on listeners and the current host, so that the two can
 * appear in either order: a listener is stored and also added to a host that is there, and a new
 * host is given the stored list. One lock covers both steps, so no listener slips between them. It
 * is held during calls into the host, which must not sign on or off themselves.
 */
#include "proxies/XLuaDeviceDriverListener.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
struct SignOns
{
    std::mutex lock;
    std::vector<XLuaDeviceDriverListener*> listeners;
    XLuaDeviceDriverListenerHost* host = nullptr;
};

SignOns& signOns()
{
    static SignOns instance;
    return instance;
}
} // namespace

void XLuaDeviceDriverListenerHost::XsignOn(XLuaDeviceDriverListener* listener)
{
    if (listener == nullptr)
        return;
    auto& state = signOns();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (std::find(state.listeners.begin(), state.listeners.end(), listener) == state.listeners.end())
        state.listeners.push_back(listener);
    if (state.host != nullptr)
        state.host->XaddDataUpdatedListener(listener);
}

void XLuaDeviceDriverListenerHost::XsignOff(XLuaDeviceDriverListener* listener)
{
    auto& state = signOns();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.listeners.erase(std::remove(state.listeners.begin(), state.listeners.end(), listener), state.listeners.end());
    if (state.host != nullptr)
        state.host->XremoveDataUpdatedListener(listener);
}

void XLuaDeviceDriverListenerHost::XhostMade(XLuaDeviceDriverListenerHost* host)
{
    auto& state = signOns();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.host = host;
    for (auto* listener : state.listeners)
        host->XaddDataUpdatedListener(listener);
}

void XLuaDeviceDriverListenerHost::XhostGone(XLuaDeviceDriverListenerHost* host)
{
    auto& state = signOns();
    const std::lock_guard<std::mutex> guard(state.lock);
    // If a second host was made before the first one goes, the pointer already names the second
    // and stays.
    if (state.host == host)
        state.host = nullptr;
}
