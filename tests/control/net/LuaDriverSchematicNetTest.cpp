// A Lua driver joined to a running control schematic, on real sockets in the test's own network
// namespace: a datagram to the script's UDP server becomes the value of the driver parameter's
// proxy, which the controller binds to the schematic's IO module and shows on its output; a
// value the schematic writes through that module reaches the script, which sends it back.
#include "../engine/EngineTestSupport.h"
#include "../lua/LuaRuntimeTestSupport.h"

#include "lua/XLuaDriverLinks.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace dravik::test;

namespace
{
constexpr int C_driverPort = 15020;
constexpr int C_peerPort = 15021;

/** The parameter's element as a schematic file carries it under its IO module. */
juce::String parameterElement(XDSPGenericParameterID& parameter)
{
    const auto element = writtenBy([&](juce::FileOutputStream* stream) { return parameter.XupdateDSPParamXML(stream); });
    EXPECT_TRUE(element.result);
    return juce::String::fromUTF8(element.text.c_str());
}

/** What the peer at C_peerPort received, up to and with the expected datagram. */
std::vector<std::string> receiveUntil(juce::DatagramSocket& socket, const std::string& expected)
{
    std::vector<std::string> received;
    const auto end = std::chrono::steady_clock::now() + scaled(C_WaitLimit);
    while (std::find(received.begin(), received.end(), expected) == received.end()
           && std::chrono::steady_clock::now() < end)
    {
        if (socket.waitUntilReady(true, 100) != 1)
            continue;
        char bytes[2048];
        const int count = socket.read(bytes, sizeof(bytes), false);
        if (count > 0)
            received.emplace_back(bytes, static_cast<size_t>(count));
    }
    return received;
}
} // namespace

class LuaDriverSchematicNet : public LuaRuntimeTest
{
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        XregisterProxyObjects();
        // As the engine starts them: the proxy manager hears the drivers' values, the link
        // takes a parameter's writes to its driver.
        XDSPProxyManager::XgetInstance()->XstartService();
        XLuaDriverLinks::Xplug();
    }
    void TearDown() override
    {
        processor.XstopProcess();
        processor.stopThread(5000);
        // Before the tick goes with the drivers (the service leaves the tick).
        XDSPProxyManager::XgetInstance()->XstopService();
        LuaRuntimeTest::TearDown();
        XLuaDriverLinks::Xunplug();
        XDSPProxyManager::XclearInstance();
        XProxyProcessorPool::XclearInstance();
        XGenericDSPService* generic = XGenericDSPService::XgetInstance();
        generic->XstopService();
        generic->stopThread(5000);
        generic->XstopClient();
    }

    /** The values the controller reported under the target, over all passes so far. */
    std::vector<std::string> reported(const std::string& target)
    {
        std::vector<std::string> values;
        for (const auto& pass : recorder.taken())
            for (const auto& [t, v] : pass)
                if (t == target)
                    values.push_back(v);
        return values;
    }

    TempFolder home;
    ScopedEnv homeEnv { "HOME", home.path() };
    ScopedEnv rootEnv { "DRAVIK_ROOT", home.path() };
    JuceMessageLoop messageLoop;
    ScopedControlEngineObjects objects;
    XControllerProcessor processor;
    PassRecorder recorder;
};

TEST_F(LuaDriverSchematicNet, ADatagramReachesTheIOModulesOutputAndTheSchematicsWriteReachesTheScript)
{
    juce::DatagramSocket peer;
    ASSERT_TRUE(peer.bindToPort(C_peerPort, "127.0.0.1"));
    auto driver = start(std::string(C_prelude) + "function LuaDriverInitialization(pid, ip, params) PID = pid\n"
                        "    XUDPServerSetup(PID, " + std::to_string(C_driverPort) + ")\n"
                        "end\n"
                        "function LuaUDPServerMessageReceivedCallback(server, data)\n"
                        "    XUIUpdateRequest(PID, 'volume', tonumber(data))\n"
                        "end\n"
                        "function LuaUIUpdatedCallback(key, value)\n"
                        "    XUDPClientSendMessage(PID, '127.0.0.1', " + std::to_string(C_peerPort) + ", 0, key .. '=' .. value)\n"
                        "end\n");
    ASSERT_NE(driver, nullptr);

    // A constant (the daemon writes its channel 0) feeds the numeric IO module of the driver's
    // "volume", whose range passes values through unchanged.
    const auto parameter = luaDriverParameter(*definitions.back(), "volume");
    const juce::String blocks
        = blockElement(800300, 4, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                       pointElements({}, { 18 }) + currentValues({ { 9, 0, 0, 2, "0" } }))
          + blockElement(800001, 12, 2,
                         "NUM_IN=\"1\" UI_MIN=\"0\" UI_MAX=\"100\" DSP_MIN=\"0\" DSP_MAX=\"100\"" + bufferAttributes(1, 2, 1, 3),
                         pointElements({ 18 }, { 18 }) + parameterElement(*parameter));
    const juce::File file = juce::File(home.path()).getChildFile("ProjectControlSchematic.xml");
    ASSERT_TRUE(file.replaceWithText(controlSchematicText(blocks, 3)));
    ASSERT_TRUE(processor.XstartProcess(file.getFullPathName()));
    ASSERT_TRUE(processor.XrunProcess());
    processor.XaddParameterListener(&recorder);
    processor.startThread();

    // The controller bound the module to the very proxy the driver's values go to.
    auto* manager = XDSPProxyManager::XgetInstance();
    const long long device = static_cast<long long>(parameter->XgetDevicePhysicalID());
    auto* proxy = dynamic_cast<XDSPGenericProxy*>(manager->XgetExistingDSPProxyObject(device, parameter.get()));
    ASSERT_NE(proxy, nullptr);

    // The first pass writes the constant's 0 through the module: the script hears of it.
    EXPECT_THAT(receiveUntil(peer, "volume=0"), testing::Contains("volume=0"));
    // A device value that comes while the proxy still sends is dropped (the local write wins).
    ASSERT_TRUE(eventually([&] { return proxy->XgetProxyNetworkState() == OrvaneDSPProxyNetworkState_Idle; }));

    const std::string output = "/CTL/NIN____C/12/9/255/0/0";
    juce::DatagramSocket sender;
    ASSERT_EQ(sender.write("127.0.0.1", C_driverPort, "42", 2), 2);
    ASSERT_TRUE(eventually([&] {
        const auto values = reported(output);
        return ! values.empty() && values.back() == "42";
    })) << testing::PrintToString(reported(output));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_EQ(static_cast<int>(proxy->XgetProxyDSPValue()), 42);

    // The daemon writes 5 into the constant: the module sends it through the proxy to the script.
    juce::String five("5");
    ASSERT_TRUE(processor.XprocessCTLParameterUpdate(4, 0, 0, 0, five));
    const auto received = receiveUntil(peer, "volume=5");
    EXPECT_THAT(received, testing::Contains("volume=5"));
    EXPECT_THAT(received, testing::Not(testing::Contains("volume=42"))) << "the device's own value is not written back";
    ASSERT_TRUE(eventually([&] { return reported(output).back() == "5"; }));
}
