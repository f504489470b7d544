// Lua drivers on real sockets in the test's own network namespace: a script's UDP server turns a
// datagram into a validated parameter proxy value and a proxy write reaches the script; a
// script's TCP server sees the created event before data and a large send in pieces of at most
// 1024 bytes; the JSON readers against an HTTP server; a driver's stop ends a request to a
// silent peer; a script that closes a socket while a delivery of it waits is not held; a
// driver that builds its device's commands from number parameters sends the board's bytes; a
// server without idle time-out drops connections that ended and keeps live ones; and a driver
// holds at most a bounded number of open objects of each kind.
#include "../CaseIsolation.h"
#include "../lua/LuaRuntimeTestSupport.h"

#include "BeastHttpServer.h"

#include "lua/XLuaDriverLinks.h"
#include "parameter/XDeviceGenericParameterID.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gmock/gmock.h>

#include <dirent.h>

#include <thread>

using namespace dravik::test;

namespace
{
const std::string C_init = std::string(C_prelude) + "function LuaDriverInitialization(pid, ip, params) PID = pid\n";

bool sendDatagram(int port, const std::string& bytes)
{
    juce::DatagramSocket socket;
    return socket.write("127.0.0.1", port, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

constexpr int C_devicePort = 15030;

/** What the device peer receives until the text holds the expected one or the wait ends. */
std::string receiveStreamUntil(juce::StreamingSocket& device, const std::string& expected)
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

class LuaDriverNet : public LuaRuntimeTest
{
protected:
    void TearDown() override
    {
        // Before the tick goes with the drivers (the service leaves the tick).
        if (proxyManager != nullptr)
            proxyManager->XstopService();
        LuaRuntimeTest::TearDown();
        XLuaDriverLinks::Xunplug();
        XDSPProxyManager::XclearInstance();
        XProxyProcessorPool::XclearInstance();
    }

    /** The engine's parameter proxies, as its start-up makes them: the proxy manager's service
        (which hears the drivers' values) and the link that takes a parameter's writes to its
        driver. */
    XDSPProxyManager* startProxies()
    {
        XregisterProxyObjects();
        proxyManager = XDSPProxyManager::XgetInstance();
        proxyManager->XstartService();
        XLuaDriverLinks::Xplug();
        return proxyManager;
    }

    XDSPProxyManager* proxyManager = nullptr;
};

TEST_F(LuaDriverNet, ADatagramBecomesAValidatedProxyValueAndAProxyWriteReachesTheScript)
{
    startProxies();
    auto driver = start(C_init + R"(
        XUDPServerSetup(PID, 15010)
    end
    function LuaUDPServerMessageReceivedCallback(server, data) XUIUpdateRequest(PID, 'volume', data) end
    function LuaUIUpdatedCallback(key, value) report('written', key .. '=' .. value) end)");
    ASSERT_NE(driver, nullptr);

    const auto key = luaDriverParameter(*definitions.back(), "volume");
    const long long device = static_cast<long long>(key->XgetDevicePhysicalID());
    auto* manager = XDSPProxyManager::XgetInstance();

    ASSERT_TRUE(sendDatagram(15010, "-12.5"));
    ASSERT_TRUE(eventually([&] { return manager->XgetExistingDSPProxyObject(device, key.get()) != nullptr; }));
    auto* proxy = dynamic_cast<XDSPGenericProxy*>(manager->XgetDSPProxyObject(device, key.get()));
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_EQ(proxy->XgetProxyDSPValue().toString(), "-12.5");

    // A write to the parameter, as an IO module makes it, reaches the script as text.
    juce::var five(5);
    ASSERT_TRUE(proxy->XupdateNetwork(five, false));
    ASSERT_TRUE(listener.waitFor("written"));
    EXPECT_THAT(listener.valuesOf("written"), testing::ElementsAre("volume=5"));
    proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    proxy->XremoveReference();
}

// The server reports a closed connection at a tick after the peer has gone, and closes an idle one
// at the ticks of its idle time: the case lets the process's tick run by itself, as the control
// engine does, in a process of its own (CaseIsolation.h).
TEST_F(LuaDriverNet, ATCPServerSeesTheConnectionBeforeItsDataAndLargeSendsInPiecesOfAtMost1024Bytes)
{
    if (!inOwnProcessWithTickUnchosen())
        return;
    auto driver = start(C_init + R"(
        XTCPServerSetup(PID, 15011, 5000)
    end
    function LuaTCPServerConnectionCreatedCallback(s, c) report('event', 'created ' .. c) end
    function LuaTCPServerConnectionClosedCallback(s, c) report('event', 'closed ' .. c) end
    function LuaTCPServerMessageReceivedCallback(s, c, data)
        report('event', 'data') report('size', #data) report('bytes', data)
        XTCPServerReplyMessage(PID, s, c, 'got ' .. #data .. '\n')
    end)");
    ASSERT_NE(driver, nullptr);
    std::string sent;
    for (int i = 0; i < 3000; ++i)
        sent += static_cast<char>('a' + i % 26);
    juce::StreamingSocket peer;
    ASSERT_TRUE(peer.connect("127.0.0.1", 15011, 3000));
    ASSERT_EQ(peer.write(sent.data(), static_cast<int>(sent.size())), 3000);
    ASSERT_TRUE(eventually([&] {
        size_t total = 0;
        for (const auto& size : listener.valuesOf("size"))
            total += static_cast<size_t>(std::stoi(size));
        return total >= 3000;
    }));
    const auto events = listener.valuesOf("event");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "created 1.0");
    for (const auto& size : listener.valuesOf("size"))
        EXPECT_LE(std::stoi(size), 1024);
    std::string received;
    for (const auto& piece : listener.valuesOf("bytes"))
        received += piece;
    EXPECT_EQ(received, sent);
    char reply[16] {};
    EXPECT_GT(peer.read(reply, 4, true), 0);
    EXPECT_EQ(std::string(reply, 4), "got ");

    peer.close();
    EXPECT_TRUE(eventually([&] { return listener.valuesOf("event").back() == "closed 1.0"; }));
}

TEST_F(LuaDriverNet, ATCPClientConnectsOnItsFirstSendAndSendsAndReceivesBytesWithZerosWhole)
{
    juce::StreamingSocket listening;
    ASSERT_TRUE(listening.createListener(15014, "127.0.0.1"));
    auto driver = start(C_init + R"(
        C = XTCPClientSetup(PID, '127.0.0.1', 15014, 0)
        report('before', tostring(XTCPClientIsConnected(PID, C)))
        report('sent', tostring(XTCPClientSendMessage(PID, C, 'a\0b\0c')))
        report('after', tostring(XTCPClientIsConnected(PID, C)))
    end
    function LuaTCPClientMessageReceivedCallback(c, data) report('received', #data .. ':' .. data:gsub('%z', '0')) end)");
    ASSERT_NE(driver, nullptr);
    EXPECT_THAT(listener.valuesOf("before"), testing::ElementsAre("false"));
    EXPECT_THAT(listener.valuesOf("sent"), testing::ElementsAre("true"));
    EXPECT_THAT(listener.valuesOf("after"), testing::ElementsAre("true"));
    std::unique_ptr<juce::StreamingSocket> peer(listening.waitForNextConnection());
    ASSERT_NE(peer, nullptr);
    char bytes[8] {};
    ASSERT_EQ(peer->read(bytes, 5, true), 5);
    EXPECT_EQ(std::string(bytes, 5), std::string("a\0b\0c", 5));
    ASSERT_EQ(peer->write("x\0y", 3), 3);
    ASSERT_TRUE(listener.waitFor("received"));
    EXPECT_THAT(listener.valuesOf("received"), testing::ElementsAre("3:x0y"));
}

TEST_F(LuaDriverNet, TheJsonReadersFindTheFirstElementOfAnArrayMemberOfTheRightReply)
{
    BeastHttpServer http;
    ASSERT_TRUE(http.isListening());
    http.setReply("/array", HttpReply::json(200, R"({"volume":[12],"name":["Hall"],"gain":[3.5],"whole":[3]})"));
    http.setReply("/bare", HttpReply::json(200, R"({"volume":12})"));
    auto driver = start(C_init + "C = XURLClientSetup(PID)\n"
                        "local b, s, j = XURLSendGetRequest(PID, C, '" + http.url("/array") + "')\n"
                        R"(report('direct', s .. ',' .. tostring(j))
        local f, v = XURLJsonGetInteger(PID, C, 'volume') report('volume', tostring(f) .. ',' .. v)
        f, v = XURLJsonGetString(PID, C, 'name') report('name', tostring(f) .. ',' .. v)
        f, v = XURLJsonGetDouble(PID, C, 'gain') report('gain', tostring(f) .. ',' .. v)
        f, v = XURLJsonGetDouble(PID, C, 'whole') report('whole', tostring(f) .. ',' .. v)
        XURLSendBackgroundGetRequest(PID, C, ')" + http.url("/bare") + R"(')
    end
    function LuaURLReplyCallback(c, body, status, json)
        local f, v = XURLJsonGetInteger(PID, c, 'volume') report('background', tostring(f) .. ',' .. v)
        XUIUpdateRequest(PID, 'done', 1)
    end
    function LuaUIUpdatedCallback(k, v)
        local f, n = XURLJsonGetInteger(PID, C, 'volume') report('afterwards', tostring(f) .. ',' .. n)
    end)");
    ASSERT_NE(driver, nullptr);
    EXPECT_THAT(listener.valuesOf("direct"), testing::ElementsAre("200.0,true"));
    EXPECT_THAT(listener.valuesOf("volume"), testing::ElementsAre("true,12.0"));
    EXPECT_THAT(listener.valuesOf("name"), testing::ElementsAre("true,Hall"));
    EXPECT_THAT(listener.valuesOf("gain"), testing::ElementsAre("true,3.5"));
    EXPECT_THAT(listener.valuesOf("whole"), testing::ElementsAre("false,0.0"));
    ASSERT_TRUE(listener.waitFor("done"));
    EXPECT_THAT(listener.valuesOf("background"), testing::ElementsAre("false,0.0"));
    // Outside the reply callback the readers see the last direct reply again.
    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String("check"));
    driver->XUIChangedHandler(&key, juce::var(1));
    EXPECT_THAT(listener.valuesOf("afterwards"), testing::ElementsAre("true,12.0"));
}

TEST_F(LuaDriverNet, ADriversStopEndsItsRequestToASilentPeer)
{
    BeastHttpServer http;
    ASSERT_TRUE(http.isListening());
    http.setReply("/slow", HttpReply::json(200, R"({"volume":[1]})"));
    http.hold("/slow");
    auto driver = start(C_init + "C = XURLClientSetup(PID) end\n"
                        "function LuaUIUpdatedCallback(k, v) local b, s = XURLSendGetRequest(PID, C, '"
                        + http.url("/slow") + "') report('status', s) end");
    ASSERT_NE(driver, nullptr);
    std::thread writer([&] {
        XDSPGenericParameterID key;
        key.XaddKeyAttr(juce::String("go"));
        driver->XUIChangedHandler(&key, juce::var(1));
    });
    ASSERT_TRUE(eventually([&] { return http.requestCount() >= 1; }));
    const auto before = std::chrono::steady_clock::now();
    juce::String error;
    EXPECT_TRUE(manager->XunregisterLuaDeviceDriverProcessing("127.0.0.1", nullptr, error));
    writer.join();
    // The client's own time-out is 10 s: neither the stop nor the script waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, scaled(std::chrono::milliseconds(5000)));
    EXPECT_THAT(listener.valuesOf("status"), testing::IsEmpty()); // its driver is gone when the request ends
    http.release();
}

TEST_F(LuaDriverNet, AScriptThatClosesASocketIsNotHeldByADeliveryWaitingForTheDriver)
{
    auto driver = start(C_init + R"(
        U = XUDPServerSetup(PID, 15012)
        XTCPServerSetup(PID, 15013, 0)
    end
    function LuaTCPServerMessageReceivedCallback(s, c, data)
        report('closing', 1)
        XSleep(PID, 300)
        report('closed', tostring(XUDPServerClose(PID, U)))
    end
    function LuaUDPServerMessageReceivedCallback(s, data) report('udp', data) end)");
    ASSERT_NE(driver, nullptr);
    juce::StreamingSocket peer;
    ASSERT_TRUE(peer.connect("127.0.0.1", 15013, 3000));
    ASSERT_EQ(peer.write("x", 1), 1);
    ASSERT_TRUE(listener.waitFor("closing"));
    ASSERT_TRUE(sendDatagram(15012, "late")); // its delivery waits for the script above
    ASSERT_TRUE(listener.waitFor("closed"));
    EXPECT_THAT(listener.valuesOf("closed"), testing::ElementsAre("true"));
    EXPECT_THAT(listener.valuesOf("udp"), testing::IsEmpty());
}

// A server without idle time-out keeps a live connection for as long as its peer keeps it, but
// drops one whose peer has gone, tells the script and frees its ID: a peer that connected and
// closed again and again left each connection and its ID held for ever.
TEST_F(LuaDriverNet, AServerWithoutIdleTimeOutDropsEndedConnectionsAndKeepsALiveOne)
{
    auto driver = start(C_init + R"(
        XTCPServerSetup(PID, 15016, 0)
    end
    CREATED, CLOSED = 0, 0
    function LuaTCPServerConnectionCreatedCallback(s, c) CREATED = CREATED + 1 report('created', CREATED) report('id', c) end
    function LuaTCPServerConnectionClosedCallback(s, c) CLOSED = CLOSED + 1 report('closed', CLOSED) report('closedID', c) end
    function LuaTCPServerMessageReceivedCallback(s, c, data) XTCPServerReplyMessage(PID, s, c, c .. ':' .. data) end)");
    ASSERT_NE(driver, nullptr);
    auto tick = [] { XNetworkTimerManager::XgetInstance()->XexternalTimeOut(); };
    auto last = [&](const std::string& key) {
        const auto values = listener.valuesOf(key);
        return values.empty() ? std::string() : values.back();
    };

    juce::StreamingSocket live;
    ASSERT_TRUE(live.connect("127.0.0.1", 15016, 3000));
    ASSERT_TRUE(eventually([&] { return last("created") == "1"; }));
    ASSERT_EQ(last("id"), "1.0");

    constexpr int C_cycles = 200;
    for (int i = 0; i < C_cycles; ++i)
    {
        juce::StreamingSocket peer;
        ASSERT_TRUE(peer.connect("127.0.0.1", 15016, 3000)) << i;
        peer.close();
    }
    const std::string allCreated = std::to_string(C_cycles + 1);
    ASSERT_TRUE(eventually([&] { return last("created") == allCreated; }));

    // Every ended connection is dropped and reported at a tick; the live one is not.
    EXPECT_TRUE(eventually([&] {
        tick();
        return last("closed") == std::to_string(C_cycles);
    })) << "ended connections reported: " << last("closed");
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(last("closed"), std::to_string(C_cycles)) << "a live connection was dropped";
    EXPECT_THAT(listener.valuesOf("closedID"), testing::Not(testing::Contains("1.0")));

    // Their IDs are free again: the next connection gets one of them, not one after them all.
    juce::StreamingSocket next;
    ASSERT_TRUE(next.connect("127.0.0.1", 15016, 3000));
    const std::string nextCreated = std::to_string(C_cycles + 2);
    ASSERT_TRUE(eventually([&] { return last("created") == nextCreated; }));
    EXPECT_LE(std::stod(last("id")), C_cycles + 1.0);

    // The live connection is still served under its own ID.
    ASSERT_EQ(live.write("ping", 4), 4);
    char reply[16] {};
    ASSERT_EQ(live.read(reply, 8, true), 8);
    EXPECT_EQ(std::string(reply, 8), "1.0:ping");
}

TEST_F(LuaDriverNet, NumberParametersBecomeTheBoardsCommandBytes)
{
    // The test is the driven device, a TCP peer. The board's Lua is the library's 32-bit
    // configuration: device parameters and the numbers a script computes are single-precision
    // floats, written into a command as the library writes them.
    startProxies();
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
    EXPECT_EQ(receiveStreamUntil(*device, "INPUT F3.0\r"), "SET VOL 0.1\rINPUT F3.0\r") << driver->XgetConsoleMessage();

    // A level written to the driver's parameter, as an IO module or panel control writes it:
    // 0.5 times the scale is the float 0.1 again.
    const auto key = luaDriverParameter(*definitions.back(), "level");
    auto* proxy = dynamic_cast<XDSPGenericProxy*>(
        XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(key->XgetDevicePhysicalID()), key.get()));
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();
    juce::var level(0.5);
    ASSERT_TRUE(proxy->XupdateNetwork(level, false));
    EXPECT_EQ(receiveStreamUntil(*device, "SET LEVEL 0.1\r"), "SET LEVEL 0.1\r") << driver->XgetConsoleMessage();
    proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count()));
    proxy->XremoveReference();
}

/** The entries of a folder of /proc/self: the process's threads or its open descriptors. */
int entriesOf(const char* folder)
{
    int count = 0;
    if (DIR* entries = ::opendir(folder))
    {
        while (const dirent* entry = ::readdir(entries))
            count += entry->d_name[0] != '.';
        ::closedir(entries);
    }
    return count;
}

/** One kind of object a script opens: a Lua function open(i) that sets the i-th one up (and
    uses it where the set-up alone holds nothing yet) and gives its ID, the kind's close, and
    the console line of a refused open(164). */
struct OpenKind
{
    const char* name;
    const char* open;
    const char* close;
    const char* refused;
};

void PrintTo(const OpenKind& kind, std::ostream* out)
{
    *out << kind.name;
}

constexpr int C_clientPeerPort = 15040;

const OpenKind C_openKinds[] = {
    { "TCPServers", "return XTCPServerSetup(PID, 20000 + i, 0)", "XTCPServerClose",
      "XTCPServerSetup: Error too many TCP servers open (64), refused Port : 20164" },
    // Each client connects to the peer, so that an open client holds its reader thread and socket.
    { "TCPClients", "local c = XTCPClientSetup(PID, '127.0.0.1', 15040, 0) XTCPClientSendMessage(PID, c, 'x') return c",
      "XTCPClientClose", "XTCPClientSetup: Error too many TCP clients open (64), refused : 127.0.0.1:15040" },
    { "UDPServers", "return XUDPServerSetup(PID, 21000 + i)", "XUDPServerClose",
      "XUDPServerSetup: Error too many UDP servers open (64), refused Port : 21164" },
    { "URLClients", "return XURLClientSetup(PID)", "XURLClientClose",
      "XURLClientSetup: Error too many URL clients open, limit : 64" },
    { "HTTPClients", "return XHTTPClientSetup(PID)", "XHTTPClientClose",
      "XHTTPClientSetup: Error too many HTTP clients open, limit : 64" },
};

class LuaDriverOpenBound : public LuaDriverNet, public testing::WithParamInterface<OpenKind>
{
};

TEST_P(LuaDriverOpenBound, ASetUpBeyondTheBoundIsRefusedWithItsLineAndMakesNothingAndACloseMakesRoom)
{
    static_assert(XLuaDeviceDriverProcessor::C_maxOpenPerKind == 64, "the refused lines name the bound");
    const OpenKind& kind = GetParam();
    juce::StreamingSocket peer; // what the TCP clients connect to; their connections wait in its backlog
    ASSERT_TRUE(peer.createListener(C_clientPeerPort, "127.0.0.1"));
    auto driver = start(C_init + "IDS = {} for i = 1, 64 do IDS[i] = open(i) end report('ids', table.concat(IDS, ','))\n"
                        "end\n"
                        "function open(i) " + kind.open + " end\n"
                        "function LuaUIUpdatedCallback(key, value)\n"
                        "  if key == 'more' then\n"
                        "    local refused = 0 for i = 65, 164 do if open(i) == 0 then refused = refused + 1 end end\n"
                        "    report('refused', refused)\n"
                        "  else\n"
                        "    report('closed', tostring(" + kind.close + "(PID, IDS[7])))\n"
                        "    report('again', open(200)) report('beyond', open(164))\n"
                        "  end\n"
                        "end");
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(listener.waitFor("ids")) << driver->XgetConsoleMessage();
    std::string within;
    for (int id = 1; id <= 64; ++id)
        within += (id > 1 ? "," : "") + std::to_string(id) + ".0";
    ASSERT_THAT(listener.valuesOf("ids"), testing::ElementsAre(within)) << driver->XgetConsoleMessage();

    // A hundred set-ups more: each refused, and not one thread or socket made for them.
    const int threads = entriesOf("/proc/self/task"), descriptors = entriesOf("/proc/self/fd");
    XDSPGenericParameterID more;
    more.XaddKeyAttr(juce::String("more"));
    driver->XUIChangedHandler(&more, juce::var(1));
    EXPECT_THAT(listener.valuesOf("refused"), testing::ElementsAre("100"));
    EXPECT_LE(entriesOf("/proc/self/task"), threads);
    EXPECT_LE(entriesOf("/proc/self/fd"), descriptors);
    EXPECT_THAT(driver->XgetConsoleMessage().toStdString(), testing::HasSubstr(kind.refused));

    // A close makes room for one again, which gets the freed ID.
    XDSPGenericParameterID close;
    close.XaddKeyAttr(juce::String("close"));
    driver->XUIChangedHandler(&close, juce::var(1));
    EXPECT_THAT(listener.valuesOf("closed"), testing::ElementsAre("true"));
    EXPECT_THAT(listener.valuesOf("again"), testing::ElementsAre("7.0"));
    EXPECT_THAT(listener.valuesOf("beyond"), testing::ElementsAre("0.0"));
}

INSTANTIATE_TEST_SUITE_P(EachKind, LuaDriverOpenBound, testing::ValuesIn(C_openKinds),
                         [](const testing::TestParamInfo<OpenKind>& info) { return std::string(info.param.name); });
} // namespace
