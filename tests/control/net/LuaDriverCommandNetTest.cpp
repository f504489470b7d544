// A Lua driver that builds its device's commands from numbers, on real sockets in the test's
// own network namespace: the test is the driven device, a TCP peer on loopback, and receives
// the bytes the driver sends on the board, whose Lua is the library's 32-bit configuration:
// device parameters and the numbers a script computes are single-precision floats, written into
// a command as the library writes them.
#include "../lua/LuaRuntimeTestSupport.h"

#include "lua/XLuaDriverLinks.h"
#include "parameter/XDeviceGenericParameterID.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
constexpr int C_devicePort = 15030;

/** What the device peer receives until the text holds the expected one or the wait ends. */
std::string receiveUntil(juce::StreamingSocket& device, const std::string& expected)
{
    std::string received;
    const auto end = std::chrono::steady_clock::now() + scaled(C_WaitLimit);
    while (received.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end)
    {
        if (device.waitUntilReady(true, 100) != 1)
            continue;
        char bytes[256];
        const int count = device.read(bytes, sizeof(bytes), false);
        if (count <= 0)
            break;
        received.append(bytes, static_cast<size_t>(count));
    }
    return received;
}

class LuaDriverCommandNet : public LuaRuntimeTest
{
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        XregisterProxyObjects();
        XLuaDriverLinks::Xplug();
    }
    void TearDown() override
    {
        LuaRuntimeTest::TearDown();
        XLuaDriverLinks::Xunplug();
        XDSPProxyManager::XclearInstance();
        XProxyProcessorPool::XclearInstance();
    }
};

TEST_F(LuaDriverCommandNet, NumberParametersBecomeTheBoardsCommandBytes)
{
    juce::StreamingSocket listening;
    ASSERT_TRUE(listening.createListener(C_devicePort, "127.0.0.1"));

    // The device's own parameters, as the schematic gives them to its driver.
    XDeviceGenericParameterID parameters;
    parameters.XaddDeviceAttr(0.1);  // volume
    parameters.XaddDeviceAttr(0.2);  // scale of a written level
    parameters.XaddDeviceAttr(3.0);  // input
    definitions.push_back(luaDriver(R"(
        function LuaDriverInitialization(pid, ip, params)
            PID, P = pid, params
            C = XTCPClientSetup(PID, '127.0.0.1', )" + std::to_string(C_devicePort) + R"(, 0)
            XTCPClientSendMessage(PID, C, 'SET VOL ' .. P.volume .. '\r')
            XTCPClientSendMessage(PID, C, 'INPUT F' .. P.input .. '\r')
        end
        function LuaUIUpdatedCallback(key, value)
            XTCPClientSendMessage(PID, C, 'SET ' .. key:upper() .. ' ' .. tonumber(value) * P.scale .. '\r')
        end)"));
    for (const char* name : { "volume", "scale", "input" })
    {
        int position = 0;
        definitions.back()->XnewDeviceIDParameterDescription(position)->XsetName(name);
    }
    juce::String error;
    ASSERT_TRUE(manager->XregisterLuaDeviceDriverProcessing("127.0.0.1", definitions.back().get(), &parameters, error))
        << error;
    auto driver = manager->XgetSharedDeviceDriverProcessor("127.0.0.1");
    ASSERT_NE(driver, nullptr);

    std::unique_ptr<juce::StreamingSocket> device(listening.waitForNextConnection());
    ASSERT_NE(device, nullptr) << driver->XgetConsoleMessage();
    // 0.1 is the float nearest to it, and the library writes that float as 0.1; a whole float
    // keeps its ".0".
    EXPECT_EQ(receiveUntil(*device, "INPUT F3.0\r"), "SET VOL 0.1\rINPUT F3.0\r") << driver->XgetConsoleMessage();

    // A level written to the driver's parameter, as an IO module or panel control writes it:
    // 0.5 times the scale is the float 0.1 again.
    const auto key = luaDriverParameter(*definitions.back(), "level");
    auto* proxy = dynamic_cast<XDSPGenericProxy*>(
        XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(key->XgetDevicePhysicalID()), key.get()));
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    juce::var level(0.5);
    ASSERT_TRUE(proxy->XupdateNetwork(level, false));
    EXPECT_EQ(receiveUntil(*device, "SET LEVEL 0.1\r"), "SET LEVEL 0.1\r") << driver->XgetConsoleMessage();
    proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    proxy->XremoveReference();
}
} // namespace
