// The RO232 service on port 1500 in the test's own network namespace, broadcasts kept on the
// loopback broadcast: discovery at start and on its interval, a gateway's 35-byte answer
// reaching the device listeners (other sizes and the service's own broadcasts ignored), and
// the configuration record followed by a discovery.
#include "NetTestSupport.h"
#include "RO232Gateway.h"

#include "network/XBroadcastAddress.h"
#include "network/XIP232Message.h"
#include "service/XIP232Service.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

using namespace dravik::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
class Reports : public XIP232DeviceServiceListener
{
public:
    void XIP232DeviceInfoReceived(uint64_t deviceID, XIP232DeviceID* identity, bool online) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ids.push_back(deviceID);
        ports.push_back(identity != nullptr ? identity->XgetDevicePort() : -1);
        allOnline = allOnline && online;
    }
    std::vector<uint64_t> seen()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return ids;
    }
    std::mutex mutex;
    std::vector<uint64_t> ids;
    std::vector<int> ports;
    bool allOnline = true;
};

void makeGateway(XIP232DeviceID& id)
{
    const unsigned char mac[6] = { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E };
    id.XsetDeviceMac(mac);
    id.XsetDevicePort(4001);
}

class RO232Service : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        service.XaddDeviceServiceListener(&reports);
    }

    void TearDown() override
    {
        service.XstopClient();
        service.XstopService();
        service.stopThread(5000);
        service.XremoveDeviceServiceListener(&reports);
        XIP232DeviceID::XclearAdapterPassword();
        XBroadcastAddress::XsetBroadcastOverride("");
        SteppedTickTest::TearDown();
    }

    void start(int intervalMs = XIP232Service::C_discoveryIntervalMs)
    {
        service.XoverrideDiscoveryInterval(intervalMs);
        ASSERT_TRUE(service.XstartService(nullptr));
        ASSERT_TRUE(service.XstartClient());
        service.startThread();
    }

    Reports reports;
    XIP232Service service;
};
} // namespace

TEST_F(RO232Service, DiscoveryAtStartAndTheAnswerOf35BytesOnlyIsReported)
{
    Gateway gateway;
    ASSERT_TRUE(gateway.bound);
    start();
    ASSERT_TRUE(eventually([&] { return gateway.count(C_discovery) >= 1; }));

    ASSERT_TRUE(gateway.broadcast(replyRecord(0x01, 1, 34)));
    ASSERT_TRUE(gateway.broadcast(replyRecord(0x02, 2, 36)));
    ASSERT_TRUE(gateway.broadcast(replyRecord(0x5E, 4001)));
    ASSERT_TRUE(gateway.broadcast(replyRecord(0x5F, 4002)));
    ASSERT_TRUE(eventually([&] { return reports.seen().size() >= 2; }));
    EXPECT_THAT(reports.seen(), testing::UnorderedElementsAre(0x001A2B3C4D5Eull, 0x001A2B3C4D5Full));
    EXPECT_TRUE(reports.allOnline);
    // The service's own 40-byte discovery reached its server too and was not reported.
    EXPECT_EQ(reports.seen().size(), 2u);
}

TEST_F(RO232Service, DiscoveryRepeatsOnItsInterval)
{
    Gateway gateway;
    ASSERT_TRUE(gateway.bound);
    const auto started = Clock::now();
    start(1000);
    ASSERT_TRUE(eventually([&] { return gateway.count(C_discovery) >= 2; }));
    // Measured from the start, not between arrivals: a first datagram that the receiving thread
    // of a loaded machine takes late would shorten the gap between arrivals without the
    // service sending early.
    const auto arrivals = gateway.requests();
    EXPECT_GE(arrivals[1].at - started, 1000ms);
}

TEST_F(RO232Service, ConfigurationIsFollowedByADiscovery)
{
    ASSERT_TRUE(XIP232DeviceID::XsetAdapterPassword("135790"));
    Gateway gateway;
    ASSERT_TRUE(gateway.bound);
    start();
    ASSERT_TRUE(eventually([&] { return gateway.count(C_discovery) == 1; }));

    XIP232DeviceID id;
    makeGateway(id);
    ASSERT_TRUE(service.XsendRO232Config(&id));
    ASSERT_TRUE(eventually([&] { return gateway.requests().size() >= 3; }));
    const auto arrivals = gateway.requests();
    EXPECT_EQ(arrivals[1].bytes.substr(0, 12), std::string("\x00\x1A\x2B\x3C\x4D\x5E", 6) + "135790");
    EXPECT_EQ(arrivals[2].bytes, C_discovery);
    EXPECT_GE(arrivals[2].at - arrivals[1].at, 90ms);
    EXPECT_LT(arrivals[2].at - arrivals[0].at, 9s) << "not the periodic discovery";
}

TEST_F(RO232Service, ConfigurationRefusedWithoutAccessCodeOrClient)
{
    Gateway gateway;
    ASSERT_TRUE(gateway.bound);
    XIP232DeviceID id;
    makeGateway(id);
    auto lines = capturedLog([&] { EXPECT_FALSE(service.XsendRO232Config(&id)); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XIP232Service->XsendRO232Config: Error sending UDP message to remote")));

    start();
    ASSERT_TRUE(eventually([&] { return gateway.count(C_discovery) == 1; }));
    lines = capturedLog([&] { EXPECT_FALSE(service.XsendRO232Config(&id)); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XIP232Service->XsendRO232Config: Error sending UDP message to remote")));
    EXPECT_EQ(gateway.requests().size(), 1u) << "no configuration left";
}
