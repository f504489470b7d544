// The own family's DSP proxy where it needs no device: the load limiter of the process's
// deployments, a deployment command whose images are of the wrong kind, a platform firmware
// for a proxy without its model definition, the accessors without a definition, the re-read
// after a netlist beside a load of the proxy, and the bound on the parameter proxies that
// current-value replies make.
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"
#include "image/XDravikFirmware.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XProxyLifetime.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <set>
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

/** Opens the load of the DSP proxy, for a load that a case runs beside a re-read. */
class XLoadingDSPProxy : public XDravikDSPDeviceProxy
{
public:
    using XDravikDSPDeviceProxy::XDravikDSPDeviceProxy;
    void beginLoad(int steps) { xbeginLoading(steps); }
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
    EXPECT_EQ(&proxy->XgetDeviceSupportedSamplingRate(), &XDravikDSPDeviceProxy::C_emptySamplingRateList);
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

TEST_F(DravikDSPProxy, AProxyIsMadeWithARandomPhaseWithinThePeriodOrNoneWhileTheReadsAreOff)
{
    auto* settings = XSystemSetting::XgetInstance();
    const int period = settings->m_dspPeriodicRead;
    for (const int setting : { 0, -5, 7 })
    {
        settings->m_dspPeriodicRead = setting;
        std::set<int> phases;
        for (int i = 0; i < 40; ++i)
        {
            // The phase is drawn from the time in milliseconds: each proxy is made in a
            // millisecond of its own.
            const juce::int64 earlier = juce::Time::currentTimeMillis();
            while (juce::Time::currentTimeMillis() == earlier)
                std::this_thread::yield();
            XDravikDSPDeviceProxy made(nullptr);
            phases.insert(made.XgetPeriodicReadCounter());
        }
        if (setting <= 0)
        {
            EXPECT_EQ(phases, std::set<int> { 0 }) << setting;
            continue;
        }
        EXPECT_GT(*phases.begin(), -setting);
        EXPECT_LE(*phases.rbegin(), 0);
        EXPECT_GT(phases.size(), 1u) << "proxies made at other moments take other phases";
    }
    settings->m_dspPeriodicRead = period;
}

TEST_F(DravikDSPProxy, AnOnlineDeviceIsReadEveryPeriodPlusTwoTicksFromARandomPhase)
{
    // Coming online reads nothing here: no device files, no proxied values.
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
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
    EXPECT_EQ(resets.front(), 11); // made while the reads were off: no phase, then 12 ticks less one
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
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
}

class DravikDSPProxyDefinitionCache : public DravikDSPProxy
{
protected:
    void SetUp() override
    {
        DravikDSPProxy::SetUp();
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        definition = dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(juce::String("DRAVIK MOSK1")));
        ASSERT_NE(definition, nullptr);
    }
    void TearDown() override
    {
        DravikDSPProxy::TearDown();
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
    }

    /** A proxy of the same device, made as the manager makes one from the device's identity. */
    std::unique_ptr<XDravikDSPDeviceProxy> another()
    {
        auto* record = new XDravikDeviceID();
        record->XcopyFromIDObject(proxy->XgetDeviceIDObj(), false);
        auto made = std::make_unique<XDravikDSPDeviceProxy>(record);
        made->XobjectInitialize();
        return made;
    }

    XDravikDeviceDefinition* definition = nullptr;
};

TEST_F(DravikDSPProxyDefinitionCache, CacheFilesThatMatchTheIdentityAreTakenAndOneThatDoesNotClearsItsHash)
{
    // The mirror of a device as a deployment leaves it: images, cache files, identity hashes.
    capturedLog([&] { proxy->XsetDeviceDefinitionCache(definition); });
    XDSPDravikNetlist* netlist = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPDravikPreset* presets = nullptr;
    proxy->XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
    ASSERT_TRUE(netlist->XwriteParameterTarget("/DSP/Gain_0/12/0/3/0/9", -4));
    std::memcpy(schematic->XcreateSchematicBuffer(6), "<S/>\n\n", 6);
    ASSERT_TRUE(presets->XenablePreset(7, "P7", false));
    ASSERT_TRUE(presets->XwriteNextPresetValue(7, "/DSP/Gain_0/12/0/3/0/9", -1));
    ASSERT_TRUE(netlist->XwriteToCacheFile() && schematic->XwriteToCacheFile() && presets->XwriteToCacheFile());
    auto* record = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    record->XsetDeviceNetlistHash(netlist->XgenerateHash());
    record->XsetDeviceSchematicHash(schematic->XgenerateHash());
    record->XsetDeviceSchematicSize(6);

    auto same = another();
    auto lines = capturedLog([&] { same->XsetDeviceDefinitionCache(definition); });
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    EXPECT_EQ(same->XgetDeviceNetlistHash(), netlist->XgetHash());
    EXPECT_EQ(same->XgetDeviceSchematicHash(), schematic->XgetHash());
    XDSPDravikNetlist* sameNetlist = nullptr;
    XDSPOrvaneSchematic* sameSchematic = nullptr;
    XDSPDravikPreset* samePresets = nullptr;
    same->XobtainDeviceSchematicAndPresetData(sameNetlist, sameSchematic, samePresets);
    EXPECT_TRUE(samePresets->XhasPreset(7));
    EXPECT_EQ(samePresets->XgetHash(7), presets->XgenerateHash(7));

    // The schematic's cache no longer matches the size the device reported.
    record->XsetDeviceSchematicSize(7);
    auto stale = another();
    lines = capturedLog([&] { stale->XsetDeviceDefinitionCache(definition); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: schematic local cache and hash "
                                             "mismatch. Device : " + record->XgetDeviceName().toStdString()),
                                   errorLine("XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: clearing device ID schematic hash value")));
    EXPECT_EQ(stale->XgetDeviceSchematicHash(), "");
    EXPECT_EQ(stale->XgetDeviceNetlistHash(), netlist->XgetHash());
}
} // namespace

TEST_F(DravikDSPProxy, ARereadBesideALoadOnAWorkerEndsNoneOfTheLoad)
{
    // The re-read asks for no device file and reads the whole value buffer, of which nothing
    // is asked for here: it is its begin and end steps alone.
    const auto mode = XDravikDeviceProxy::C_dravikDeviceProxyMode.exchange(OrvaneDravikDeviceProxyMode_None);
    const auto behaviour = XDravikDSPDeviceProxy::C_proxyBehaviour.exchange(OrvaneDSPDeviceProxyBehaviour_ReadAll);
    auto* record = new XDravikDeviceID();
    record->XsetDeviceID(83);
    record->XsetDeviceModelName("DRAVIK MOSK1");
    XLoadingDSPProxy loading(record);
    loading.XobjectInitialize();
    XDravikDeviceID device;
    device.XcopyFromIDObject(record, false);
    const auto reach = XProxyLifetime::XreachHeld<XDravikDeviceProxy>(loading);

    // A worker begins load after load and counts their steps, while re-reads run beside it.
    constexpr int rounds = 200;
    loading.beginLoad(4);
    std::thread worker([&] {
        for (int round = 0; round < rounds; ++round)
        {
            loading.beginLoad(4);
            loading.XupdateDeviceIDLocalProgress(true, false, "Netlist", 0.5);
            loading.XupdateDeviceIDLocalProgress(false, true, "Netlist", 1.0);
        }
    });
    for (int round = 0; round < rounds; ++round)
        XDravikDSPDeviceProxy::XrereadAfterNetlistLoad(device, reach);
    worker.join();
    // One more after the last load began.
    XDravikDSPDeviceProxy::XrereadAfterNetlistLoad(device, reach);

    XDravikDeviceProxy::C_dravikDeviceProxyMode = mode;
    XDravikDSPDeviceProxy::C_proxyBehaviour = behaviour;
    EXPECT_TRUE(loading.XisDeviceLoadingInProgress()) << "a re-read ended the worker's load";
    EXPECT_TRUE(record->XisDeviceActionInProgress()) << "a re-read cleared the load's progress";
    EXPECT_DOUBLE_EQ(record->XgetDeviceCurrentProgress(), 0.25);
}

namespace
{
/** Hands a current-value reply to the proxy as the read does. */
class XReplyFedDSPProxy : public XDravikDSPDeviceProxy
{
public:
    using XDravikDSPDeviceProxy::XDravikDSPDeviceProxy;
    bool apply(std::vector<unsigned char>& reply) { return xapplyDeviceCurrentValueToDSPProxy(reply.data(), static_cast<unsigned int>(reply.size())); }
};

class DravikDSPProxyValueReply : public ProxyTickTest
{
protected:
    static constexpr std::uint64_t C_device = 83;
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        auto* record = new XDravikDeviceID();
        record->XsetDeviceID(C_device);
        record->XsetDeviceModelName("DRAVIK MOSK1");
        proxy = std::make_unique<XReplyFedDSPProxy>(record);
        proxy->XobjectInitialize();
    }
    void TearDown() override
    {
        proxy.reset();
        XDSPProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        ProxyTickTest::TearDown();
    }

    static juce::String target(int n) { return "/DSP/Gain_" + juce::String(n) + "/12/1/3/0/9"; }
    /** A reply with the value of each target of the ranges [first, last). */
    static std::vector<unsigned char> reply(const std::vector<std::pair<int, int>>& ranges, int value)
    {
        std::vector<unsigned char> buffer(1u << 20);
        unsigned int used = 0;
        for (const auto& [first, last] : ranges)
            for (int n = first; n < last; ++n)
                EXPECT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()),
                                                                         used, target(n), juce::String(value)));
        buffer.resize(used);
        return buffer;
    }
    /** The proxies of the targets the case's replies name. */
    static int proxiesOfDevice()
    {
        int made = 0;
        for (int n = 0; n < XDSPProxyManager::C_maxProxiesMadeByValues + 300; ++n)
            made += existing(n) != nullptr ? 1 : 0;
        return made;
    }
    static XDSPProxy* existing(int n)
    {
        XDSPOrvaneParameterID key;
        key.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        key.XsetDevicePhysicalID(C_device);
        EXPECT_TRUE(key.XdecodeParameterFromControlString(target(n)));
        key.XregenerateProxyKey();
        return XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(static_cast<long long>(C_device), &key);
    }

    JuceMessageLoop loop;
    std::unique_ptr<XReplyFedDSPProxy> proxy;
};

TEST_F(DravikDSPProxyValueReply, RepliesNamingEverNewTargetsMakeProxiesUpToTheBoundAndTellTheRestInOneLinePerReply)
{
    const int bound = XDSPProxyManager::C_maxProxiesMadeByValues;
    // Up to the bound, in replies of their own: every target gets its proxy and value, quietly.
    auto lines = capturedLog([&] {
        auto firstHalf = reply({ { 0, bound / 2 } }, 5);
        auto secondHalf = reply({ { bound / 2, bound } }, 5);
        EXPECT_TRUE(proxy->apply(firstHalf));
        EXPECT_TRUE(proxy->apply(secondHalf));
    });
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(proxiesOfDevice(), bound);
    ASSERT_NE(existing(bound - 1), nullptr);
    EXPECT_EQ(existing(bound - 1)->XgetProxyDSPValue(), juce::var(5));

    // Beyond it, reply after reply: the new targets make nothing, the known ones still take
    // their values, and each reply tells its skipped targets once.
    for (int round = 0; round < 3; ++round)
    {
        const int first = bound + round * 100;
        auto both = reply({ { bound - 2, bound }, { first, first + 100 } }, 7 + round);
        lines = capturedLog([&] { EXPECT_TRUE(proxy->apply(both)); });
        EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDSPDeviceProxy->xapplyDeviceCurrentValueToDSPProxy: the device's proxy holds "
                                                 + std::to_string(bound) + " parameter proxies; no more are made: skipped 100 targets "
                                                 "new to it (the first: \"" + target(first).toStdString() + "\")")));
        EXPECT_EQ(proxiesOfDevice(), bound);
        EXPECT_EQ(existing(first), nullptr);
        EXPECT_EQ(existing(bound - 1)->XgetProxyDSPValue(), juce::var(7 + round));
    }

    // A proxy made by its own user stays out of the count: its target's value is taken.
    XDSPOrvaneParameterID key;
    key.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    key.XsetDevicePhysicalID(C_device);
    ASSERT_TRUE(key.XdecodeParameterFromControlString(target(bound + 1000)));
    key.XregenerateProxyKey();
    XDSPProxy* own = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(C_device), &key);
    ASSERT_NE(own, nullptr);
    auto single = reply({ { bound + 1000, bound + 1001 } }, 11);
    lines = capturedLog([&] { EXPECT_TRUE(proxy->apply(single)); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(own->XgetProxyDSPValue(), juce::var(11));
}
} // namespace
