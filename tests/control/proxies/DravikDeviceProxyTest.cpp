// The own family's device proxy where it needs no device: logins against the reported
// password, the refusals of a firmware upload and of USB transfers, the status word's
// upgrading bit, the online announcement, the version text, the IO-point table's edges and
// what its model definition gives it at once.
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "identity/XDravikDeviceID.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"

#include <algorithm>
#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;

namespace
{
class DravikProxy : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        auto* record = new XDravikDeviceID();
        record->XsetDeviceID(81);
        record->XsetDeviceName("Stage");
        record->XsetDeviceModelName("DRAVIK MOSK1");
        record->XsetDeviceVersion("2.1.0");
        record->XsetDeviceMainBoardVersion("1.4");
        proxy = std::make_unique<XDravikDSPDeviceProxy>(record);
        proxy->XobjectInitialize();
        // Coming online reads only the proxied values (none here), as in the engine, instead
        // of retrying a full check against a device that is not there.
        XDravikDeviceProxyManager::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
    }
    void TearDown() override
    {
        // The came-online and went-offline commands the tests start run on workers.
        EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
        proxy.reset();
        XDravikDeviceProxyManager::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        ProxyTickTest::TearDown();
    }
    XDravikDeviceID* record() { return dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj()); }

    /** A firmware of the type whose image is the bytes (none: an empty image). */
    XOrvaneFirmware::Ptr firmware(OrvaneFirmwareType type, const std::string& bytes)
    {
        XOrvaneFirmware::Ptr image = new XOrvaneFirmware();
        if (!bytes.empty())
        {
            const juce::File file = home.child("image.bin");
            EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
            juce::String error;
            EXPECT_TRUE(image->XloadFirmwareFile(type, file, error)) << error;
        }
        return image;
    }

    std::unique_ptr<XDravikDSPDeviceProxy> proxy;
};

struct LoginCase
{
    const char* name;
    const char* reported;
    const char* typed;
    bool force;
    bool accepted;
};

class DravikLogin : public DravikProxy, public testing::WithParamInterface<LoginCase>
{
};

TEST_P(DravikLogin, OnlyTheDevicesPasswordOpensADeviceThatHasOne)
{
    const LoginCase& c = GetParam();
    record()->XsetDevicePassword(juce::String(c.reported));
    EXPECT_EQ(proxy->XisDeviceHasPassword(), juce::String(c.reported).isNotEmpty());

    std::vector<LoggedLine> lines;
    bool accepted = false;
    lines = capturedLog([&] { accepted = proxy->XloginToDevice(c.typed, c.force); });
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(proxy->XisDevicePasswordValid(), c.accepted);
    // Both passwords are the record's, for the design side's own comparison.
    EXPECT_EQ(proxy->XgetDevicePassword(), c.reported);
    EXPECT_EQ(proxy->XgetDeviceLocalPassword(), c.typed);
    for (const auto& line : lines)
        EXPECT_EQ(line.message.find(c.typed[0] != 0 ? c.typed : "\x01"), std::string::npos) << "a password was logged";
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikLogin,
                         testing::Values(LoginCase { "right", "secret", "secret", false, true },
                                         LoginCase { "wrong", "secret", "secreT", false, false },
                                         LoginCase { "wrongForced", "secret", "guess", true, false },
                                         LoginCase { "prefix", "secret", "secre", false, false },
                                         LoginCase { "noPasswordOnDevice", "", "anything", false, true },
                                         LoginCase { "noPasswordForced", "", "", true, true }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DravikProxy, AFirmwareUploadIsRefusedBeforeAnythingIsSent)
{
    struct Case
    {
        XOrvaneFirmware::Ptr image;
        std::string line;
    } cases[] = {
        { nullptr, "XDravikDeviceProxy::xloadDeviceFirmware: Null firmware data passed in!" },
        { firmware(OrvaneFirmwareType_Quillet, "abc"), "XDravikDeviceProxy::xloadDeviceFirmware: Invalid firmware type." },
        { firmware(OrvaneFirmwareType_None, ""), "XDravikDeviceProxy::xloadDeviceFirmware: Invalid firmware type." },
    };
    for (auto& c : cases)
    {
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = proxy->xloadDeviceFirmware(c.image.get()); });
        EXPECT_FALSE(loaded) << c.line;
        EXPECT_THAT(lines, ElementsAre(errorLine(c.line)));
        EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    }
}

TEST_F(DravikProxy, TheFirmwareCommandTakesOnlyAFirmwareObject)
{
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var("file")));
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetEthernetConfig, juce::var(3)));
    });
    EXPECT_TRUE(lines.empty());
}

TEST_F(DravikProxy, AUSBTransferFailsWithALineInsteadOfReportingSuccess)
{
    // Command 24 concerns only the platform firmware; another type is no work for it.
    auto android = firmware(OrvaneFirmwareType_AndroidZip, "apk");
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, juce::var(android.get())));
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, juce::var()));

    auto platform = firmware(OrvaneFirmwareType_Dravik, "fw");
    platform->XsetSerialPortName("/dev/ttyUSB0");
    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, juce::var(platform.get()));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceProxy::xloadDeviceUSBFirmware: USB and serial transfers are not "
                                             "supported on this system, port \"/dev/ttyUSB0\"")));
    EXPECT_FALSE(proxy->XisFirmwareUpgrading());

    // Booting a device into recovery from a local file needs such a transfer too.
    const auto recovery = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_BootRecovery, juce::var("/tmp/r.img"),
                                              juce::var(3));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(recovery, ElementsAre(errorLine("XDravikDeviceProxy::xbootDeviceIntoRecoveryMode: Recovery boot from file "
                                                "\"/tmp/r.img\" type 3 is not supported on this system")));
}

TEST_F(DravikProxy, TheUpgradingBitOfTheStatusWordFollowsIntoTheIdentity)
{
    EXPECT_TRUE(proxy->XsetDeviceIDStatusFlag(DEVICE_STATUS_UPGRADING_FW | DEVICE_STATUS_MUTE));
    EXPECT_TRUE(proxy->XisFirmwareUpgrading());
    EXPECT_FALSE(proxy->XsetDeviceIDStatusFlag(DEVICE_STATUS_UPGRADING_FW | DEVICE_STATUS_MUTE)) << "the same word";
    EXPECT_TRUE(proxy->XsetDeviceIDStatusFlag(DEVICE_STATUS_MUTE));
    EXPECT_FALSE(proxy->XisFirmwareUpgrading());
}

TEST_F(DravikProxy, OnlineChangesAreAnnounced)
{
    JuceMessageLoop loop;
    ActionRecorder recorder;
    proxy->addActionListener(&recorder);
    proxy->XsetDeviceOnlineStatus(true);
    proxy->XsetDeviceOnlineStatus(true);
    proxy->XsetDeviceOnlineStatus(false);
    proxy->XsendActionMessage(XProxyAction_Firmware);
    // Two changes, two announcements; the online and offline commands the changes hand to
    // workers may add their own messages in between.
    const auto before = recorder.untilMarker("j");
    EXPECT_EQ(std::count(before.begin(), before.end(), "c"), 2);
    proxy->removeActionListener(&recorder);
}

TEST_F(DravikProxy, VersionTextAndIOPointTableEdges)
{
    EXPECT_EQ(proxy->XgetDeviceFullVersionString(), "CPU (2.1.0) Main Board (1.4)");
    EXPECT_EQ(proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(21), OrvaneIOBehavior_Input), 0);
    EXPECT_EQ(proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(-1), OrvaneIOBehavior_Input), 0);
    EXPECT_EQ(proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(0), static_cast<OrvaneIOBehavior>(3)), 0);
}

TEST_F(DravikProxy, WithoutAnOwnFamilyIdentityEveryOperationAnswersEmpty)
{
    XDravikDSPDeviceProxy empty(nullptr);
    empty.XobjectInitialize();
    EXPECT_FALSE(empty.XloginToDevice("x", true));
    EXPECT_FALSE(empty.XisDevicePasswordValid());
    EXPECT_EQ(empty.XgetDeviceFullVersionString(), "");
    EXPECT_FALSE(empty.XisWanBasedDevice());
    EXPECT_FALSE(empty.xqueryWanDeviceInfo());
    auto image = firmware(OrvaneFirmwareType_Dravik, "fw");
    const auto lines = capturedLog([&] { EXPECT_FALSE(empty.xloadDeviceFirmware(image.get())); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceProxy::xloadDeviceFirmware: Invalid Device ID object")));
}

struct FirmwareCase
{
    const char* name;
    const char* version;
    int status; // 0 below the model's major version, 1 a minor update available, 2 current
};

class DravikModelDefinition : public DravikProxy, public testing::WithParamInterface<FirmwareCase>
{
protected:
    void SetUp() override
    {
        DravikProxy::SetUp();
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        definition = dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(juce::String("DRAVIK MOSK1")));
        ASSERT_NE(definition, nullptr);
    }
    void TearDown() override
    {
        proxy->XsetDeviceDefinitionCache(nullptr);
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        DravikProxy::TearDown();
    }
    XDravikDeviceDefinition* definition = nullptr;
};

TEST_P(DravikModelDefinition, TheDefinitionGivesCapabilitiesAndEvaluatesTheFirmwareAtOnce)
{
    // The model's CPU firmware is 4.1.0.
    record()->XsetDeviceVersion(GetParam().version);
    proxy->XsetDeviceDefinitionCache(definition);
    EXPECT_EQ(proxy->XgetDeviceDefinitionCache(), definition);
    EXPECT_EQ(proxy->XgetDeviceFirmwareStatus(), GetParam().status);
    EXPECT_TRUE(proxy->XisSupportFWUpgrade());
    EXPECT_TRUE(proxy->XisSupportNetworkTest());
    EXPECT_EQ(proxy->XgetDeviceBootID(), 0x5021);
    EXPECT_EQ(proxy->XgetDeviceModelBaseName(), "MOSK1");
}

INSTANTIATE_TEST_SUITE_P(Versions, DravikModelDefinition,
                         testing::Values(FirmwareCase { "olderMajor", "2.1.0", 0 }, FirmwareCase { "olderMinor", "4.0.9", 1 },
                                         FirmwareCase { "current", "4.1.0", 2 }, FirmwareCase { "newer", "5.0.0", 2 }),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
