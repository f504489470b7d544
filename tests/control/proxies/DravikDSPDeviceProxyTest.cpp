// The own family's DSP proxy where it needs no device: the load limiter of the process's
// deployments, a deployment command whose images are of the wrong kind, a platform firmware
// for a proxy without its model definition, and the accessors without a definition.
#include "ProxyTestSupport.h"

#include "identity/XDravikDeviceID.h"
#include "image/XDravikFirmware.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
class DravikDSPProxy : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        auto* record = new XDravikDeviceID();
        record->XsetDeviceID(82);
        record->XsetDeviceModelName("DRAVIK MOSK1");
        proxy = std::make_unique<XDravikDSPDeviceProxy>(record);
        proxy->XobjectInitialize();
    }
    void TearDown() override
    {
        proxy.reset();
        ProxyTickTest::TearDown();
    }

    std::unique_ptr<XDravikDSPDeviceProxy> proxy;
};

TEST(DravikDSPProxyLoadLimiter, TheFiftyFirstDeploymentWaitsUntilOneOfTheFiftyHasEnded)
{
    for (int i = 0; i < XDravikDSPDeviceProxy::C_maxConcurrentDeployments; ++i)
        XDravikDSPDeviceProxy::XstartConcurrentProcessing();
    ASSERT_EQ(XDravikDSPDeviceProxy::XgetConcurrentProcessingCount(), 50);

    std::atomic<bool> admitted { false };
    std::thread fiftyFirst([&] {
        XDravikDSPDeviceProxy::XstartConcurrentProcessing();
        admitted = true;
    });
    // It keeps polling while fifty run.
    EXPECT_FALSE(eventually([&] { return admitted.load(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(XDravikDSPDeviceProxy::XgetConcurrentProcessingCount(), 50);

    XDravikDSPDeviceProxy::XreleaseConcurrentProcessing();
    EXPECT_TRUE(eventually([&] { return admitted.load(); }));
    fiftyFirst.join();
    EXPECT_EQ(XDravikDSPDeviceProxy::XgetConcurrentProcessingCount(), 50);

    for (int i = 0; i < 51; ++i) // one more than counted: the count stays at 0
        XDravikDSPDeviceProxy::XreleaseConcurrentProcessing();
    EXPECT_EQ(XDravikDSPDeviceProxy::XgetConcurrentProcessingCount(), 0);
}

TEST_F(DravikDSPProxy, ADeploymentWithImagesOfTheWrongKindEndsAtOnceWithoutCountingOrMarking)
{
    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
    XDSPDravikPreset::Ptr preset = new XDSPDravikPreset();
    XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    const auto before = proxy->XgetDeviceLocalStatusFlag();

    // The preset image where the schematic belongs.
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadNetlistPresetSchematic,
                                                  juce::var(netlist.get()), juce::var(preset.get()), juce::var(preset.get()),
                                                  juce::var(config.get()), false, "Name", ""));
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(XDravikDSPDeviceProxy::XgetConcurrentProcessingCount(), 0);
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag(), before);
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

TEST_F(DravikDSPProxy, WithoutItsModelDefinitionAPlatformFirmwareIsRefusedAndNoRatesAreSupported)
{
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    const auto lines = capturedLog([&] { EXPECT_FALSE(proxy->xloadDeviceFirmware(firmware.get())); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDSPDeviceProxy::xloadDeviceFirmware: Invalid Device ID object")));
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_TRUE(proxy->XgetDeviceSupportedSamplingRate().isEmpty());
}

TEST(DravikDSPProxyWithoutIdentity, AccessorsAnswerEmptyAndLeaveTheMemoryFiguresUntouched)
{
    XDravikDSPDeviceProxy proxy(nullptr);
    proxy.XobjectInitialize();
    int dm1 = 7, dm2 = 7, pm1 = 7, pm2 = 7, em1 = 7, em2 = 7;
    proxy.XgetDeviceMemoryUsage(dm1, dm2, pm1, pm2, em1, em2);
    EXPECT_EQ(std::vector<int>({ dm1, dm2, pm1, pm2, em1, em2 }), std::vector<int>(6, 7));
    EXPECT_EQ(proxy.XgetDeviceTemperature(), 0);
    EXPECT_EQ(proxy.XgetDeviceNetlistHash(), "");
    EXPECT_FALSE(proxy.XhasDanteOptionCardInstalled());
    EXPECT_FALSE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadUsage));
}

TEST_F(DravikDSPProxy, AnOnlineDeviceIsReadEveryPeriodPlusTwoTicksFromARandomPhase)
{
    // Coming online reads nothing here: no device files, no proxied values.
    XDravikDeviceProxyManager::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_None;
    auto* settings = XSystemSetting::XgetInstance();
    const int period = settings->m_dspPeriodicRead;
    settings->m_dspPeriodicRead = 10;
    EXPECT_LE(proxy->XgetPeriodicReadCounter(), 0);

    std::vector<int> resets;
    for (int t = 0; t < 120; ++t)
    {
        proxy->XsetDeviceOnlineStatus(true); // its heartbeat
        tick();
        if (proxy->XgetPeriodicReadCounter() == 0)
            resets.push_back(t);
    }
    ASSERT_GE(resets.size(), 4u);
    EXPECT_LE(resets.front(), 71); // a phase of at most 59 ticks, then 12
    for (size_t i = 1; i < resets.size(); ++i)
        EXPECT_EQ(resets[i] - resets[i - 1], 12) << i;

    // Offline, the counter goes back to a random phase.
    if (proxy->XgetPeriodicReadCounter() == 0)
    {
        proxy->XsetDeviceOnlineStatus(true);
        tick();
    }
    ASSERT_GT(proxy->XgetPeriodicReadCounter(), 0);
    proxy->XsetDeviceOnlineStatus(false);
    proxy->XtimerCallback();
    EXPECT_LE(proxy->XgetPeriodicReadCounter(), 0);
    EXPECT_GT(proxy->XgetPeriodicReadCounter(), -10);
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
    settings->m_dspPeriodicRead = period;
    XDravikDeviceProxyManager::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
}
} // namespace
