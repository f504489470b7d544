// The Cantorelle DSP proxy against a device played by a real HTTP/1.1 server on port 8000 of
// 127.0.0.1 (the test's own network namespace), reached through the class library's Cantorelle
// service, with the family's proxy manager building the proxy from the device's information:
// the control list read into parameter proxies with one GET per element, a device that never
// answers, a read that fails, a second read while one runs, and a device that comes back.
#include "BeastHttpServer.h"
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XLogger.h"
#include "identity/XCantorelleDeviceID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "proxies/XCantorelleDeviceProxyManager.h"
#include "proxies/XDSPProxyManager.h"
#include "service/XCantorelleService.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <map>
#include <regex>

using namespace dravik::test;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;

namespace
{
constexpr std::uint64_t C_deviceID = 0x001122334455ULL;
constexpr const char* C_listTarget = "/dspmodctrllist/0";
// The module's class name carries characters outside ASCII: the image keeps them as UTF-8.
const std::string C_list = R"([{"mod_name":"Gain1","classID":"Ωmega-Δ","ctrlList":[{"ctrl_name":"gain","size":"10","mask":"ff"}]}])";

std::string target(int offset)
{
    return "/dspcName/0/Gain1/gain/" + std::to_string(offset) + "/1";
}

/** Answers the control list and, for element k, the value k * 10; the rest 404. */
HttpReply device(const HttpRecord& request)
{
    if (request.target == C_listTarget)
        return HttpReply::json(200, C_list);
    static const std::regex element("/dspcName/0/Gain1/gain/([0-9]+)/1");
    std::smatch match;
    if (std::regex_match(request.target, match, element))
        return HttpReply::json(200, "[" + std::to_string(std::stoi(match[1]) * 10) + "]");
    return HttpReply::json(404, "{}");
}

class CantorelleProxyNet : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        XSystemSetting::XgetInstance()->m_offlineTolerance = 3;
        // Every pause of the came-online retries is recorded and returns at once.
        XProxyClock::XsetSleepSource([this](int ms) {
            const std::lock_guard<std::mutex> guard(lock);
            pauses.push_back(ms);
        });
        ASSERT_TRUE(server.isListening());
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        service = XCantorelleService::XgetInstance();
        ASSERT_TRUE(service->XstartService(&own, false));
        manager = std::make_unique<XCantorelleDeviceProxyManager>();
        manager->XstartService();
    }
    void TearDown() override
    {
        if (auto* proxy = manager->XgetCantorelleDeviceProxy(static_cast<long long>(C_deviceID)))
            proxy->XwaitForRunningCommands(-1);
        manager->XstopService();
        manager.reset();
        XDSPProxyManager::XclearInstance();
        service->XstopService();
        XCantorelleService::XclearInstance();
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        ProxyTickTest::TearDown();
    }

    /** The device's information as the family delivers it, online. */
    XCantorelleDSPDeviceProxy* bringOnline()
    {
        XCantorelleDeviceID info;
        info.XsetDeviceID(C_deviceID);
        info.XsetDeviceName("Rack");
        info.XsetDeviceModelName("CANTORELLE DSP16");
        const unsigned char loopback[4] = { 127, 0, 0, 1 };
        info.XsetDeviceIP(loopback);
        manager->XDeviceInfoReceived(C_deviceID, &info, true);
        return dynamic_cast<XCantorelleDSPDeviceProxy*>(manager->XgetCantorelleDeviceProxy(static_cast<long long>(C_deviceID)));
    }
    /** Waits for the came-online (or went-offline) work on the proxy to end. */
    static bool settled(XBaseProxy* proxy)
    {
        return eventually([proxy] { return proxy->XgetRunningCommandCount() == 0; });
    }
    std::map<std::string, int> requestsByTarget() const
    {
        std::map<std::string, int> count;
        for (const auto& request : server.requests())
            ++count[request.target];
        return count;
    }
    XDSPProxy* parameter(int offset) const
    {
        XDSPCantorelleParameterID key;
        key.XsetDevicePhysicalID(C_deviceID);
        key.XsetAWModuleName("Gain1");
        key.XsetAWHandle("gain");
        key.XsetAWOffset(offset);
        return XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID),
                                                                           key.XregenerateProxyKey());
    }
    std::vector<int> recordedPauses() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return pauses;
    }

    BeastHttpServer server { 8000, device };
    XCantorelleDeviceID own;
    XCantorelleService* service = nullptr;
    std::unique_ptr<XCantorelleDeviceProxyManager> manager;
    mutable std::mutex lock;
    std::vector<int> pauses;
};

TEST_F(CantorelleProxyNet, ASizeOf10Gives16ParameterProxiesEachReadWithOneGet)
{
    XCantorelleDSPDeviceProxy* proxy = bringOnline();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
    ASSERT_TRUE(settled(proxy));

    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16);
    const auto requests = requestsByTarget();
    EXPECT_EQ(requests.size(), 17u) << "the list and sixteen elements";
    EXPECT_EQ(requests.at(C_listTarget), 1);
    for (int k = 0; k < 16; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(requests.count(target(k)) ? requests.at(target(k)) : 0, 1);
        XDSPProxy* element = parameter(k);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(static_cast<int>(element->XgetProxyDSPValue()), k * 10);
        EXPECT_TRUE(element->XgetProxyOnlineStatus());
        EXPECT_EQ(element->XgetReferenceCount(), 1);
    }
    EXPECT_EQ(parameter(16), nullptr);
    EXPECT_THAT(recordedPauses(), testing::IsEmpty());

    // The list's text in full, as UTF-8, is the device's schematic image.
    std::uint32_t size = 0;
    const unsigned char* image = proxy->XgetDeviceSchematicBuffer(size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), size), C_list);
}

TEST_F(CantorelleProxyNet, AKnownDeviceThatDiscoveryReportsGoesOnlineAndIsRead)
{
    // Known offline from its information (a saved device), then announced by discovery.
    XCantorelleDeviceID info;
    info.XsetDeviceID(C_deviceID);
    info.XsetDeviceName("Rack");
    info.XsetDeviceModelName("CANTORELLE DSP16");
    const unsigned char loopback[4] = { 127, 0, 0, 1 };
    info.XsetDeviceIP(loopback);
    manager->XDeviceInfoReceived(C_deviceID, &info, false);
    auto* proxy = dynamic_cast<XCantorelleDSPDeviceProxy*>(manager->XgetCantorelleDeviceProxy(static_cast<long long>(C_deviceID)));
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(server.requestCount(), 0u);

    XCantorelleService::Service announced;
    announced.instanceID = "rack";
    announced.description = "CANTORELLE_DSP-00:11:22:33:44:55";
    announced.address = juce::IPAddress("127.0.0.1");
    announced.port = 8000;
    announced.lastSeen = juce::Time::getCurrentTime();
    service->XsetDiscoveryAddressPrefix("127.");
    service->XprocessDiscoveredServices({ announced }, juce::Time::currentTimeMillis());

    ASSERT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
    ASSERT_TRUE(settled(proxy));
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16);
    EXPECT_EQ(server.requestCount(), 17u);
}

TEST_F(CantorelleProxyNet, ADeviceThatNeverAnswersTheListFailsAfterThreeAttemptsAndPauses)
{
    server.setReply(C_listTarget, HttpReply::json(503, "{}"));
    std::vector<LoggedLine> lines;
    XCantorelleDSPDeviceProxy* proxy = nullptr;
    lines = capturedLog([&] {
        proxy = bringOnline();
        ASSERT_NE(proxy, nullptr);
        ASSERT_TRUE(eventually([&] { return recordedPauses().size() == 3; }));
        ASSERT_TRUE(settled(proxy));
    });
    EXPECT_THAT(recordedPauses(), ElementsAre(5000, 5000, 5000));
    EXPECT_EQ(requestsByTarget().at(C_listTarget), 3);
    EXPECT_EQ(server.requestCount(), 3u) << "no value is read";
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 0);
    EXPECT_THAT(lines, Contains(errorLine("XCantorelleDSPDeviceProxy->XperformRemoteCommand: Online Full Read action failed after all retry.")));
    EXPECT_THAT(lines, Contains(errorLine("XCantorelleDSPDeviceProxy->xcheckDSPDeviceOnlineAction: error reading control list from device.!")));
}

TEST_F(CantorelleProxyNet, AFailedReadIsLoggedAndTheOthersAreStillRead)
{
    server.setReply(target(3), HttpReply::json(404, "{}"));
    XCantorelleDSPDeviceProxy* proxy = nullptr;
    const auto lines = capturedLog([&] {
        proxy = bringOnline();
        ASSERT_NE(proxy, nullptr);
        ASSERT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
        ASSERT_TRUE(settled(proxy));
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XCantorelleDSPDeviceProxy->XupdateAllDSPValueFromNetwork: error reading or applying Target : "
                                             + target(3))));
    EXPECT_EQ(static_cast<int>(parameter(15)->XgetProxyDSPValue()), 150);
    EXPECT_FALSE(parameter(3)->XgetProxyValueValidatedState());
}

TEST_F(CantorelleProxyNet, ASecondReadWhileOneRunsAnswersAtOnceWithoutReading)
{
    server.hold(target(5));
    XCantorelleDSPDeviceProxy* proxy = bringOnline();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(eventually([&] { return requestsByTarget().count(target(5)) == 1; }));

    const size_t before = server.requestCount();
    EXPECT_TRUE(proxy->XupdateAllDSPValueFromNetwork());
    EXPECT_EQ(server.requestCount(), before);
    server.release();

    ASSERT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(requestsByTarget().at(target(5)), 1);
    // The guard is free again: a read now reads.
    EXPECT_TRUE(proxy->XupdateAllDSPValueFromNetwork());
    EXPECT_EQ(requestsByTarget().at(target(5)), 2);
}

TEST_F(CantorelleProxyNet, OfReadsStartedTogetherExactlyOneReads)
{
    XCantorelleDSPDeviceProxy* proxy = bringOnline();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
    ASSERT_TRUE(settled(proxy));
    ASSERT_EQ(requestsByTarget().at(target(0)), 1);

    // The busy flag is tested and set in one step: of readers let go at the same moment only
    // one gets past it, the others answer at once.
    server.hold(target(0));
    constexpr int readers = 8;
    std::atomic<bool> go { false };
    std::atomic<int> answered { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            if (proxy->XupdateAllDSPValueFromNetwork())
                ++answered;
        });
    go = true;
    EXPECT_TRUE(eventually([&] { return answered.load() == readers - 1; }));
    EXPECT_TRUE(eventually([&] { return requestsByTarget().at(target(0)) == 2; }));
    server.release();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), readers);
    EXPECT_EQ(requestsByTarget().at(target(0)), 2);
    EXPECT_EQ(requestsByTarget().at(target(15)), 2);
}

TEST_F(CantorelleProxyNet, ADeviceThatComesBackIsReadAgainOnTheSameParameterProxies)
{
    XCantorelleDSPDeviceProxy* proxy = bringOnline();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
    ASSERT_TRUE(settled(proxy));

    manager->XsetDeviceProxyOffline(C_deviceID);
    ASSERT_TRUE(eventually([&] { return !parameter(0)->XgetProxyOnlineStatus(); }));
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16) << "going offline keeps the proxies and references";

    manager->XupdateDeviceOnlineCount(C_deviceID, 0);
    ASSERT_TRUE(eventually([&] { return requestsByTarget().count(target(15)) && requestsByTarget().at(target(15)) == 2; }));
    ASSERT_TRUE(settled(proxy));
    EXPECT_EQ(requestsByTarget().at(C_listTarget), 2);
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16);
    EXPECT_EQ(parameter(7)->XgetReferenceCount(), 1);
    EXPECT_TRUE(parameter(7)->XgetProxyOnlineStatus());
}
} // namespace
