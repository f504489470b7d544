// The panel and control-device proxies without a network: which command numbers and argument
// counts each class serves, what it does with arguments of the wrong class, the came-online
// and went-offline commands, a record of another family, and the mini panel's check of its
// cache at construction. (Their deployments run against simulated devices in the network
// tests.)
#include "ProxyTestSupport.h"

#include "foundation/XLogger.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "image/XImageCacheFile.h"
#include "image/XPellanorPanelConfig.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XPellanorPanelDeviceProxy.h"

#include <gmock/gmock.h>

#include <juce_cryptography/juce_cryptography.h>

#include <functional>
#include <memory>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
using Maker = std::function<XDeviceProxy*(XDeviceID*)>;

struct Kind
{
    const char* name;
    Maker make;
    bool dravik; // takes an own-family record
};

template <class P>
Kind kind(const char* name, bool dravik = false)
{
    return { name, [](XDeviceID* id) -> XDeviceProxy* { return new P(id); }, dravik };
}

const std::vector<Kind> C_kinds { kind<XPellanorMiniDeviceProxy>("mini"),
                                  kind<XPellanorPCDeviceProxy>("PC"),
                                  kind<XPellanorTouchDeviceProxy>("touch"),
                                  kind<XPellanorSMDeviceProxy>("site master"),
                                  kind<XDravikControlDeviceProxy>("control panel"),
                                  kind<XTevrinDeviceProxy>("wall controller", true),
                                  kind<XZVROmeldaDeviceProxy>("wall controller with card", true),
                                  kind<XLorrinDeviceProxy>("touch-screen controller", true) };

class PanelDeviceProxyTest : public ProxyTickTest
{
protected:
    std::unique_ptr<XDeviceProxy> make(const Kind& k, XDeviceID* record = nullptr)
    {
        if (record == nullptr)
        {
            record = k.dravik ? static_cast<XDeviceID*>(new XDravikDeviceID()) : new XPellanorDeviceID();
            record->XsetDeviceID(0x0200000000000051ull);
        }
        std::unique_ptr<XDeviceProxy> proxy;
        capturedLog([&] { proxy.reset(k.make(record)); });
        return proxy;
    }

    static std::string unknown(int command, int count)
    {
        return "XBaseProxy->XperformRemoteCommand: unknown command with " + std::to_string(count)
               + " argument :" + std::to_string(command);
    }
};
} // namespace

TEST_F(PanelDeviceProxyTest, ComingOnlineMakesEveryPanelReadyAndGoingOfflineSucceeds)
{
    for (const Kind& k : C_kinds)
    {
        SCOPED_TRACE(k.name);
        auto proxy = make(k);
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline));
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOffline));
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    }
}

TEST_F(PanelDeviceProxyTest, EachDeploymentNumberIsServedOnlyByItsClassAndArgumentCount)
{
    XPellanorPanelConfig::Ptr panel = new XPellanorPanelConfig();
    const juce::var p(panel.get());
    struct Case
    {
        const char* kind;
        XProxyCommandType command;
        std::vector<juce::var> arguments;
    };
    const auto find = [](const char* name) {
        return *std::find_if(C_kinds.begin(), C_kinds.end(), [&](const Kind& k) { return std::string(k.name) == name; });
    };
    for (const Case& c : { Case { "mini", XProxyCommand_LoadPanelConfig, { p, p, "n" } },
                           Case { "site master", XProxyCommand_LoadPanelConfig, { p, p, "n" } },
                           Case { "PC", XProxyCommand_LoadMiniPanelConfig, { p, p, "n", true } },
                           Case { "site master", XProxyCommand_LoadMiniPanelConfig, { p, p, "n", true } },
                           Case { "PC", XProxyCommand_LoadSiteMasterConfig, { p, p, "n" } },
                           Case { "mini", XProxyCommand_LoadSiteMasterConfig, { p, p, "n" } },
                           Case { "wall controller", XProxyCommand_LoadControlPanelConfig, { p, "n" } },
                           Case { "control panel", XProxyCommand_LoadControlPanelConfig, { p, "1", "n" } },
                           Case { "touch", XProxyCommand_LoadPanelConfig, { p, p } } })
    {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.command));
        auto proxy = make(find(c.kind));
        bool result = true;
        const auto lines = capturedLog([&] {
            result = proxy->XperformRemoteCommandWithArguments(c.command, c.arguments.data(),
                                                               static_cast<int>(c.arguments.size()));
        });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, ElementsAre(errorLine(unknown(c.command, static_cast<int>(c.arguments.size())))));
    }
}

TEST_F(PanelDeviceProxyTest, ADeploymentWithoutItsImageObjectsIsRefusedSilently)
{
    struct Case
    {
        const char* kind;
        XProxyCommandType command;
        std::vector<juce::var> arguments;
    };
    XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
    const juce::var i(images.get());
    for (const Case& c : { Case { "PC", XProxyCommand_LoadPanelConfig, { "<PANEL/>", i, "n" } },
                           Case { "touch", XProxyCommand_LoadPanelConfig, { i, i, "n" } },
                           Case { "mini", XProxyCommand_LoadMiniPanelConfig, { i, i, "n", false } },
                           Case { "site master", XProxyCommand_LoadSiteMasterConfig, { i, juce::var(), "n" } },
                           Case { "control panel", XProxyCommand_LoadControlPanelConfig, { i, "n" } },
                           Case { "wall controller", XProxyCommand_LoadControlPanelConfig, { juce::var(), "1", "n" } },
                           Case { "touch-screen controller", XProxyCommand_LoadControlPanelConfig, { 19, "", "n" } } })
    {
        SCOPED_TRACE(c.kind);
        const Kind& k = *std::find_if(C_kinds.begin(), C_kinds.end(),
                                      [&](const Kind& each) { return std::string(each.name) == c.kind; });
        auto proxy = make(k);
        proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
        bool result = true;
        const auto lines = capturedLog([&] {
            result = proxy->XperformRemoteCommandWithArguments(c.command, c.arguments.data(),
                                                               static_cast<int>(c.arguments.size()));
        });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, IsEmpty());
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
    }
}

TEST_F(PanelDeviceProxyTest, ARecordOfAnotherFamilyEndsADeploymentWithItsLine)
{
    XPellanorPanelConfig::Ptr panel = new XPellanorPanelConfig();
    XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
    XPellanorWebFileListConfig::Ptr files = new XPellanorWebFileListConfig();
    struct Case
    {
        const char* kind;
        XDeviceID* record;
        std::function<bool(XDeviceProxy&)> deploy;
        std::string line;
    };
    for (const Case& c : {
             Case { "PC", new XDravikDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XPellanorPCDeviceProxy&>(p).xloadDevicePanelConfig(panel.get(), images.get(), "n"); },
                    "XPellanorPCDeviceProxy::xloadDevicePanelConfig: Invalid Device ID object" },
             Case { "touch", new XDravikDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XPellanorTouchDeviceProxy&>(p).xloadDevicePanelConfig(panel.get(), images.get(), "n"); },
                    "XPellanorTouchDeviceProxy::xloadDevicePanelConfig: Invalid Device ID object" },
             Case { "site master", new XDravikDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XPellanorSMDeviceProxy&>(p).xloadDeviceSMConfig(files.get(), images.get(), "n"); },
                    "XPellanorSMDeviceProxy::xloadDeviceSMConfig: Invalid Device ID object" },
             Case { "control panel", new XDravikDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XDravikControlDeviceProxy&>(p).xloadDevicePanelConfig(panel.get(), "n"); },
                    "XDravikControlDeviceProxy::xloadDevicePanelConfig: Invalid Device ID object" },
             Case { "mini", new XDravikDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XPellanorMiniDeviceProxy&>(p).xcheckMiniDeviceOnlineAction(true, true); },
                    "XPellanorMiniDeviceProxy::xcheckMiniDeviceOnlineAction: Invalid Device ID object" },
             Case { "wall controller", new XPellanorDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XTevrinDeviceProxy&>(p).xloadDevicePanelConfig(panel.get(), "1", "n"); },
                    "XTevrinDeviceProxy::xloadDevicePanelConfig: Invalid Device ID object" },
             Case { "touch-screen controller", new XPellanorDeviceID(),
                    [&](XDeviceProxy& p) { return static_cast<XLorrinDeviceProxy&>(p).xloadDevicePanelConfig(nullptr, "1", "n"); },
                    "XLorrinDeviceProxy::xloadDevicePanelConfig: Null panel config  passed in!" } })
    {
        SCOPED_TRACE(c.kind);
        const Kind& k = *std::find_if(C_kinds.begin(), C_kinds.end(),
                                      [&](const Kind& each) { return std::string(each.name) == c.kind; });
        auto proxy = make(k, c.record);
        bool result = true;
        const auto lines = capturedLog([&] { result = c.deploy(*proxy); });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, ElementsAre(errorLine(c.line)));
    }
}

TEST_F(PanelDeviceProxyTest, AMiniPanelWhoseCacheDiffersFromItsRecordSaysSoAndKeepsBoth)
{
    auto* record = new XPellanorDeviceID();
    record->XsetDeviceID(0x0200000000000052ull);
    record->XsetDeviceNetlistHash("0123456789abcdef0123456789abcdef");
    const std::string cache(1024, '\x11');
    const juce::File file = XImageCacheFile::XgetCacheFile(0x0200000000000052ull, "_MiniPanel.dat");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(cache.data(), cache.size()));
    const juce::String cacheHash = juce::MD5(cache.data(), cache.size()).toHexString();

    std::unique_ptr<XPellanorMiniDeviceProxy> proxy;
    const auto lines = capturedLog([&] { proxy = std::make_unique<XPellanorMiniDeviceProxy>(record); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorMiniDeviceProxy::XPellanorMiniDeviceProxy: panel mini local cache and hash mismatch"),
                                   errorLine("Cache File Hash:" + cacheHash.toStdString()),
                                   errorLine("DeviceID Hash:0123456789abcdef0123456789abcdef")));
    EXPECT_EQ(record->XgetDeviceNetlistHash(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(proxy->XgetMiniPanelImage().XgetMiniPanelConfigSize(), 1024u);
    EXPECT_EQ(proxy->XgetSchematicImage().XgetProjectPowerOnPreset(), 1000);
    EXPECT_EQ(proxy->XgetSchematicImage().XgetDeviceID(), 0x0200000000000052ull);
}
