// Every case of a control test program finds the process as the program started it, whichever
// cases ran before it in the same process: ctest runs each case in a process of its own, and a
// developer who runs a whole program, a suite or a shuffled order gets the same results.
//
// The network tick is the one thing that cannot be put back: the process makes it once and
// never again after it is cleared. It is made stepped for every case (the fixtures step it
// themselves; no case lasts the second a tick of its own would take), no case clears it, and
// each case leaves it as it found it, which is checked. What else a case may change for the
// whole process is put back after it, once its fixture has gone: the singletons its objects
// made on first use, the settings, the log's level and where its lines go, the environment,
// the working folder, and the process-wide switches and sources of the proxies, the Lua
// drivers, the timed blocks and the broadcasts.
#include "CaseIsolation.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "engine/XControlDeviceTimer.h"
#include "engine/XControllerProcessor.h"
#include "foundation/XLogger.h"
#include "lua/XLuaDeviceDriverManager.h"
#include "lua/XLuaDeviceDriverProcessor.h"
#include "modules/XCTLModuleComponent.h"
#include "network/XBroadcastAddress.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "proxies/XCantorelleDeviceProxyManager.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDanteDeviceProxyManager.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XIP232DeviceProxyManager.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "proxies/XProxyClock.h"
#include "proxies/XProxyProcessorPool.h"
#include "registry/XPhysicalDeviceManager.h"
#include "service/XCantorelleService.h"
#include "service/XIP232Service.h"
#include "setting/XSystemSetting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

extern char** environ;

namespace
{
std::map<std::string, std::string> environment()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr)
            variables.emplace(std::string(*entry, static_cast<size_t>(equals - *entry)), std::string(equals + 1));
    }
    return variables;
}

void restoreEnvironment(const std::map<std::string, std::string>& variables)
{
    const auto now = environment();
    for (const auto& [name, value] : now)
        if (variables.count(name) == 0)
            ::unsetenv(name.c_str());
    for (const auto& [name, value] : variables)
    {
        const auto found = now.find(name);
        if (found == now.end() || found->second != value)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

std::string workingFolder()
{
    char path[PATH_MAX];
    return ::getcwd(path, sizeof(path)) != nullptr ? std::string(path) : std::string();
}

/** Whether the program chooses a stepped tick for this process: in all but the process of its
    own of a case that needs the tick unchosen. */
bool chosenTick()
{
    const char* unchosen = std::getenv(dravik::test::C_controlTickUnchosenVariable);
    return unchosen == nullptr || std::strcmp(unchosen, "1") != 0;
}

/** The settings as the first use in a process leaves them, without an own identity: folders a
    case pointed them at are gone with the case (a later write there would make them again). */
void freshSettings()
{
    XSystemSetting& s = *XSystemSetting::XgetInstance();
    XSystemSetting::XsingletonInitialization();
    s.m_secondStartup = s.m_firstStartup = s.m_changed = false;
    s.m_settingsFolder.clear();
    s.m_userFolder.clear();
    s.m_applicationName.clear();
    s.m_applicationTitle.clear();
    s.m_lastUsedIP.clear();
    s.m_lastUsedMAC.clear();
    s.m_lastControlWidth = s.m_lastControlHeight = s.m_consoleEditingSimplifyCount = 0;
    s.m_ownIPList.clear();
    s.m_luaDriverListVersion.clear();
    s.m_installedLuaDrivers.clear();
    XSystemSetting::XsingletonCleanup();
}

class ProcessStateRestorer : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        folder = workingFolder();
        variables = environment();
        level = XLogger::C_CurrentLogLevel.load();
        maxCustomDriverID = XLuaDeviceDriverDefinition::C_maxCustomDriverID.load();
        dravikDSPBehaviour = XDravikDSPDeviceProxy::C_proxyBehaviour.load();
        pellanorDSPBehaviour = XPellanorDSPDeviceProxy::C_proxyBehaviour.load();
        dravikMode = XDravikDeviceProxy::C_dravikDeviceProxyMode.load();
        dspProxyCleanup = XDSPProxy::C_needDSPProxyCleanup.load();
        luaLimits = XLuaDeviceDriverProcessor::XgetDefaultLimits();
        luaDebugMode = XLuaDeviceDriverManager::XgetDebugMode();
        luaLogMode = XLuaDeviceDriverManager::XgetOrvaneRadivareLogMode();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        // The singletons go first, while the folders and the environment they were made in are
        // still there; in the order the control engine's shutdown clears them, the pool after
        // the proxies that queue work on it.
        XPhysicalDeviceManager::XclearInstance();
        XPellanorDeviceProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        XDSPProxyManager::XclearInstance();
        XCantorelleDeviceProxyManager::XclearInstance();
        XIP232DeviceProxyManager::XclearInstance();
        XDanteDeviceProxyManager::XclearInstance();
        XLuaDeviceDriverManager::XclearInstance();
        XControllerProcessor::XclearInstance();
        XControlDeviceTimer::XclearInstance();
        XProxyProcessorPool::XclearInstance();
        XCantorelleService::XclearInstance();
        XIP232Service::XclearInstance();
        XNetworkThreadCleanupManager::XclearInstance();

        // What is still registered with the tick now would be called by the next case's ticks,
        // after the case that registered it has gone.
        if (tickChosen)
            if (XNetworkTimerManager* timer = XNetworkTimerManager::XgetInstance(); timer != nullptr)
                EXPECT_EQ(timer->XgetNumberOfListeners(), 0) << "the case left listeners on the process's network tick";

        restoreEnvironment(variables);
        if (!folder.empty() && workingFolder() != folder)
            (void) !::chdir(folder.c_str());
        freshSettings();
        XLogger::C_CurrentLogLevel = level;
        // A write to standard output that failed (a full disk, a cap on file sizes) leaves the
        // stream failed for good: nothing logged later would reach it.
        std::cout.clear();

        XLuaDeviceDriverDefinition::C_maxCustomDriverID = maxCustomDriverID;
        XDravikDSPDeviceProxy::C_proxyBehaviour = dravikDSPBehaviour;
        XPellanorDSPDeviceProxy::C_proxyBehaviour = pellanorDSPBehaviour;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = dravikMode;
        XDSPProxy::C_needDSPProxyCleanup = dspProxyCleanup;
        XLuaDeviceDriverProcessor::XsetDefaultLimits(luaLimits);
        XLuaDeviceDriverManager::XsetDebugMode(luaDebugMode);
        XLuaDeviceDriverManager::XsetOrvaneRadivareLogMode(luaLogMode);
        XProxyClock::XsetNowSource({});
        XProxyClock::XsetSleepSource({});
        XProxyProcessorPool::XsetWorkerSource({});
        XCTLModuleComponent::XsetClockSource(nullptr);
        XBroadcastAddress::XsetBroadcastOverride({});
    }

private:
    const bool tickChosen = chosenTick();
    std::string folder;
    std::map<std::string, std::string> variables;
    XLogLevel level = XLOG_ERROR;
    std::uint32_t maxCustomDriverID = 0;
    OrvaneDSPDeviceProxyBehaviour dravikDSPBehaviour {};
    OrvaneDSPDeviceProxyBehaviour pellanorDSPBehaviour {};
    OrvaneDravikDeviceProxyMode dravikMode {};
    bool dspProxyCleanup = false;
    XLuaState::Limits luaLimits;
    bool luaDebugMode = false;
    bool luaLogMode = false;
};

class SteppedProcessTick : public testing::Environment
{
public:
    void SetUp() override
    {
        if (chosenTick())
            ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut()) << "the process's tick was made before the first case";
    }

    // The tick goes at the end, after the pool registered with it: a tick running by itself (in a
    // process of its own of a case) has threads, which must not outlive the program's statics.
    void TearDown() override
    {
        XProxyProcessorPool::XclearInstance();
        XNetworkTimerManager::XclearInstance();
    }
};

[[maybe_unused]] testing::Environment* const C_steppedProcessTick = testing::AddGlobalTestEnvironment(new SteppedProcessTick);
// Appended after the result printer: the end of a case reaches it first (listeners hear the end
// of a case in reverse order), so that a leak it finds is printed as a failure of that case.
[[maybe_unused]] const bool C_restorerAdded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateRestorer);
    return true;
}();
} // namespace
