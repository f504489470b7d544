// The Cantorelle service end to end: its requests against a real HTTP/1.1 server on port 8000
// of the device's address (127.0.0.1 in the test's own network namespace), and its discovery
// fed with announcements sent to UDP 5678 on the loopback broadcast, in the format of JUCE's
// service discovery, while a JUCE message loop runs (the discovery list calls back on it).
#include "BeastHttpServer.h"
#include "NetTestSupport.h"
#include "JuceMessageLoop.h"

#include "identity/XCantorelleDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "service/XCantorelleService.h"

#include <gmock/gmock.h>

#include <juce_events/juce_events.h>

#include <mutex>
#include <set>

using namespace dravik::test;

namespace
{
/** One announcement as JUCE's advertiser sends it. */
bool announce(const std::string& instance, const std::string& description, const std::string& address)
{
    const std::string datagram = "<_http._tcp. id=\"" + instance + "\" name=\"" + description + "\" address=\""
                                 + address + "\" port=\"8000\"/>";
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(XCantorelleService::C_discoveryPort);
    ::inet_pton(AF_INET, XBroadcastAddress::C_loopbackBroadcast, &to.sin_addr);
    const auto sent = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ::close(fd);
    return sent == static_cast<ssize_t>(datagram.size());
}

class Devices : public XCantorelleDeviceServiceListener
{
public:
    void XDeviceHeartBeatReceived(uint64_t deviceID, bool& newDevice) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        newDevice = known.insert(deviceID).second;
        calls.push_back("heartbeat " + hex(deviceID));
    }
    void XNewDeviceHeartBeatReceived(uint64_t deviceID, const juce::String& model, const juce::String& ip,
                                     const juce::String& gateway, const juce::String& subnetMask,
                                     bool dhcpEnabled) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back("new " + hex(deviceID) + " " + model.toStdString() + " " + ip.toStdString() + " ["
                        + gateway.toStdString() + "][" + subnetMask.toStdString() + "] "
                        + (dhcpEnabled ? "dhcp" : "static"));
    }
    void XupdateDeviceOnlineCount(uint64_t deviceID, unsigned int statusFlags) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back("online " + hex(deviceID) + " " + std::to_string(statusFlags));
    }
    void XDeviceInfoReceived(uint64_t, XCantorelleDeviceID*, bool) override {}

    static std::string hex(uint64_t id) { return juce::String::toHexString(static_cast<juce::int64>(id)).toStdString(); }

    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    size_t count(const std::string& call)
    {
        const auto list = all();
        return static_cast<size_t>(std::count(list.begin(), list.end(), call));
    }

    std::mutex mutex;
    std::set<uint64_t> known;
    std::vector<std::string> calls;
};

class CantorelleService : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        const unsigned char loopback[4] = { 127, 0, 0, 1 };
        device.XsetDeviceIP(loopback);
        other.XsetDeviceIP(loopback);
        ASSERT_TRUE(server.isListening());
        service = XCantorelleService::XgetInstance();
        ASSERT_TRUE(service->XstartService(&own, false));
    }
    void TearDown() override
    {
        service->XstopService();
        XCantorelleService::XclearInstance();
    }

    BeastHttpServer server { 8000 };
    XCantorelleDeviceID own;
    XCantorelleDeviceID device;
    XDravikDeviceID other;
    XCantorelleService* service = nullptr;
};
} // namespace

TEST_F(CantorelleService, ControlListIsAGetOfTheListPath)
{
    server.setReply("/dspmodctrllist/0", HttpReply::json(200, R"({"ModList":[{"ModName":"Gain1"}]})"));
    juce::String reply;
    juce::var json;
    ASSERT_TRUE(service->XgetDeviceControlList(&device, reply, json));
    EXPECT_EQ(reply, R"({"ModList":[{"ModName":"Gain1"}]})");
    ASSERT_TRUE(json.getDynamicObject() != nullptr);
    EXPECT_EQ(json["ModList"][0]["ModName"].toString(), "Gain1");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/dspmodctrllist/0");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:8000");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(CantorelleService, ControlListFailsOnAnotherStatusOrNoJSON)
{
    struct Case
    {
        int status;
        std::string body;
    };
    for (const Case& c : { Case { 404, "{\"a\":1}" }, Case { 200, "not json" } })
    {
        SCOPED_TRACE(c.body);
        server.setReply("/dspmodctrllist/0", HttpReply::json(c.status, c.body));
        juce::String reply;
        juce::var json = 42;
        EXPECT_FALSE(service->XgetDeviceControlList(&device, reply, json));
        EXPECT_EQ(reply.toStdString(), c.body) << "the reply text goes to the caller either way";
        EXPECT_EQ(static_cast<int>(json), 42);
    }
}

TEST_F(CantorelleService, WriteIsAPutOfAOneElementArrayEvenWhenRefused)
{
    server.setReply("/dspcName/0/Gain1/gain/2/1", HttpReply::json(404, "{}"));
    struct Case
    {
        int value;
        const char* body;
    };
    for (const Case& c : { Case { 7, "[7]" }, Case { -3, "[-3]" }, Case { 123456, "[123456]" } })
    {
        SCOPED_TRACE(c.body);
        const size_t before = server.requestCount();
        EXPECT_TRUE(service->XsendDSPWrite(&device, "/dspcName/0/Gain1/gain/2/1", c.value));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "PUT");
        EXPECT_EQ(requests.back().target, "/dspcName/0/Gain1/gain/2/1");
        EXPECT_EQ(requests.back().body, c.body);
        EXPECT_EQ(requests.back().header("Content-Length"), std::to_string(std::strlen(c.body)));
        EXPECT_EQ(requests.back().header("Content-Type"), "application/json");
    }
}

TEST_F(CantorelleService, ReadTakesTheFirstElementOfAnArray)
{
    struct Case
    {
        int status;
        std::string body;
        bool ok;
        std::string value;
    };
    const Case cases[] = {
        { 200, "[0.25, 1]", true, "0.25" },
        { 200, "[5.6]", true, "5.6" },
        { 200, "[-3]", true, "-3" },
        { 200, R"({"value":[0.25]})", false, "old" },
        { 404, "[0.25]", false, "old" },
        { 200, "[]", false, "old" },
        // Whatever the first element is, it is taken as a number.
        { 200, "[\"5.6\"]", true, "5.6" },
        { 200, "[true, 3]", true, "1" },
        { 200, "[\"x\"]", true, "0" },
        { 200, "no json", false, "old" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        server.setReply("/gain", HttpReply::json(c.status, c.body));
        juce::String value = "old";
        EXPECT_EQ(service->XsendDSPRead(&device, "/gain", value), c.ok);
        EXPECT_EQ(value.toStdString(), c.value);
        EXPECT_EQ(server.requests().back().method, "GET");
        EXPECT_EQ(server.requests().back().target, "/gain");
    }
}

TEST_F(CantorelleService, RequestsNeedACantorelleIdentityAndAClient)
{
    server.setReply("/gain", HttpReply::json(200, "[1]"));
    juce::String reply, value;
    juce::var json;
    for (const XDeviceID* identity : { static_cast<const XDeviceID*>(&other), static_cast<const XDeviceID*>(nullptr) })
    {
        EXPECT_FALSE(service->XgetDeviceControlList(identity, reply, json));
        EXPECT_FALSE(service->XsendDSPWrite(identity, "/gain", 1));
        EXPECT_FALSE(service->XsendDSPRead(identity, "/gain", value));
    }
    EXPECT_EQ(server.requestCount(), 0u) << "another family is not asked";

    ASSERT_TRUE(service->XsendDSPRead(&device, "/gain", value));
    EXPECT_EQ(server.requestCount(), 1u);

    service->XstopService();
    EXPECT_FALSE(service->XgetDeviceControlList(&device, reply, json));
    EXPECT_FALSE(service->XsendDSPWrite(&device, "/gain", 1));
    EXPECT_FALSE(service->XsendDSPRead(&device, "/gain", value));
    EXPECT_EQ(server.requestCount(), 1u) << "no URL client: nothing sent";

    EXPECT_FALSE(service->XstartService(nullptr, false));
    EXPECT_FALSE(service->XsendDSPWrite(&device, "/gain", 1));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(CantorelleService, DeviceInformationIsAnsweredWithoutAskingTheDevice)
{
    // The family's devices describe themselves through the service list: there is nothing to ask.
    EXPECT_TRUE(service->XgetDeviceInfoFromDevice(&device));
    EXPECT_TRUE(service->XgetDeviceInfoFromDevice(&other));
    service->XstopService();
    EXPECT_TRUE(service->XgetDeviceInfoFromDevice(&device));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CantorelleService, DiscoveryReportsNewAndKnownDevices)
{
    JuceMessageLoop loop;
    Devices devices;
    service->XaddDeviceServiceListener(&devices);
    service->XsetDiscoveryAddressPrefix("127.");

    ASSERT_TRUE(announce("a1", "CANTORELLE_DSP-00-11-22-33-44-55", "127.0.0.1"));
    ASSERT_TRUE(eventually([&] { return devices.count("online 1122334455 0") == 1; }));
    EXPECT_THAT(devices.all(), testing::ElementsAre("heartbeat 1122334455",
                                                    "new 1122334455 CANTORELLE_DSP 127.0.0.1 [][] static",
                                                    "online 1122334455 0"));

    // A second device changes the list: the pass goes over both, the first is known by now.
    ASSERT_TRUE(announce("b2", "CANTORELLE_DSP-0A-0B-0C-0D-0E-0F", "127.0.0.1"));
    ASSERT_TRUE(eventually([&] { return devices.count("online a0b0c0d0e0f 0") == 1; }));
    EXPECT_EQ(devices.count("heartbeat 1122334455"), 2u);
    EXPECT_EQ(devices.count("online 1122334455 0"), 2u);
    EXPECT_EQ(devices.count("new 1122334455 CANTORELLE_DSP 127.0.0.1 [][] static"), 1u) << "known: not new again";
    EXPECT_EQ(devices.count("new a0b0c0d0e0f CANTORELLE_DSP 127.0.0.1 [][] static"), 1u);
    EXPECT_EQ(XCantorelleService::C_detectedServiceList.size(), 2u);
    service->XremoveDeviceServiceListener(&devices);
}

// The announced address decides, not the datagram's source: by default only "192." addresses
// are devices of this network.
TEST_F(CantorelleService, DiscoveryKeepsOnlyAddressesWithThePrefix)
{
    JuceMessageLoop loop;
    Devices devices;
    service->XaddDeviceServiceListener(&devices);
    ASSERT_EQ(service->XgetDiscoveryAddressPrefix(), "192.");

    ASSERT_TRUE(announce("far", "CANTORELLE_DSP-00-00-00-00-00-01", "10.1.1.5"));
    ASSERT_TRUE(announce("near", "CANTORELLE_DSP-00-00-00-00-00-02", "192.168.1.20"));
    ASSERT_TRUE(eventually([&] { return devices.count("online 2 0") >= 1; }));
    EXPECT_EQ(devices.count("new 2 CANTORELLE_DSP 192.168.1.20 [][] static"), 1u);
    EXPECT_EQ(devices.count("heartbeat 1"), 0u) << "10.1.1.5 is not of this network";
    service->XremoveDeviceServiceListener(&devices);
}

// An announcement whose description carries no MAC after the prefix names no device; it must
// not show up as device 0.
TEST_F(CantorelleService, DiscoverySkipsADescriptionWithoutMAC)
{
    JuceMessageLoop loop;
    Devices devices;
    service->XaddDeviceServiceListener(&devices);
    service->XsetDiscoveryAddressPrefix("127.");

    ASSERT_TRUE(announce("bad1", "CANTORELLE_DSP-not-a-mac-at-all", "127.0.0.1"));
    ASSERT_TRUE(announce("bad2", "CANTORELLE_DSP", "127.0.0.1"));
    ASSERT_TRUE(announce("good", "CANTORELLE_DSP-00-11-22-33-44-55", "127.0.0.1"));
    ASSERT_TRUE(eventually([&] { return devices.count("online 1122334455 0") >= 1; }));
    EXPECT_EQ(XCantorelleService::C_detectedServiceList.size(), 3u);
    for (const auto& call : devices.all())
        EXPECT_NE(call.find("1122334455"), std::string::npos) << "only the device with a MAC: " << call;
    service->XremoveDeviceServiceListener(&devices);
}

// A pass over a list whose services were last seen at chosen times: only those seen less than
// 2000 ms before the pass count, only "192." addresses, no all-zero MAC; the device ID is the
// MAC, first byte most significant; the model is the description up to its first "-".
TEST_F(CantorelleService, DiscoveryPassKeepsFreshServicesOnly)
{
    Devices devices;
    service->XaddDeviceServiceListener(&devices);
    const juce::int64 now = juce::Time::currentTimeMillis();
    auto make = [&](const char* description, const char* address, juce::int64 age) {
        XCantorelleService::Service entry;
        entry.instanceID = description;
        entry.description = description;
        entry.address = juce::IPAddress(address);
        entry.port = 8000;
        entry.lastSeen = juce::Time(now - age);
        return entry;
    };
    service->XprocessDiscoveredServices({ make("CANTORELLE_DSP-00-00-00-00-00-01", "192.168.1.1", 2500),
                                          make("CANTORELLE_DSP-00-00-00-00-00-02", "192.168.1.2", 2000),
                                          make("CANTORELLE_DSP-00-00-00-00-00-03", "192.168.1.3", 1999),
                                          make("CANTORELLE_DSP-00-00-00-00-00-04", "10.1.1.5", 0),
                                          make("CANTORELLE_DSP-00-00-00-00-00-00", "192.168.1.5", 0),
                                          make("OTHERDEVICE_XY-AA-BB-CC-DD-EE-FF", "192.168.1.9", 0) },
                                        now);
    EXPECT_THAT(devices.all(), testing::ElementsAre("heartbeat 3", "new 3 CANTORELLE_DSP 192.168.1.3 [][] static",
                                                    "online 3 0", "heartbeat aabbccddeeff",
                                                    "new aabbccddeeff OTHERDEVICE_XY 192.168.1.9 [][] static",
                                                    "online aabbccddeeff 0"));
    service->XremoveDeviceServiceListener(&devices);
}
