#pragma once
// Joins the Lua drivers to the parameter proxies, which lie below them and cannot name them:
// a write to a Lua-driven parameter reaches its driver's XUIChangedHandler, and the parameter
// proxy manager hears the drivers' values and value requests. The engine plugs the links when
// it starts its services and unplugs them when it stops them.
namespace XLuaDriverLinks
{
void Xplug();
void Xunplug();
} // namespace XLuaDriverLinks
