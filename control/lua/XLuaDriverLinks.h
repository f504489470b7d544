#pragma once
// Joins the parameter proxies to the Lua drivers, which lie above them and which they cannot
// name: a write to a Lua-driven parameter reaches its driver's XUIChangedHandler. (The drivers'
// values and value requests reach the parameter proxy manager the other way: it signs on for
// them when its service starts, XLuaDeviceDriverListenerHost.) The engine plugs the link when
// it starts its services and unplugs it when it stops them.
namespace XLuaDriverLinks
{
void Xplug();
void Xunplug();
} // namespace XLuaDriverLinks
