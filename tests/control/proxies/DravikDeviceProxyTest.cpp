// The own family's device proxy where it needs no device: logins against the reported
// password, the refusals of a firmware upload and of USB transfers, the status word's
// upgrading bit, the online announcement, the version text, the IO-point table's edges and
// what its model definition gives it at once.
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XMessageThreadLock.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "image/XDravikRecoveryFirmware.h"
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
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
    }
    void TearDown() override
    {
        // The came-online and went-offline commands the tests start run on workers.
        EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
        proxy.reset();
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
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

    // A platform image that is no recovery image of the family is refused before anything.
    auto platform = firmware(OrvaneFirmwareType_Dravik, "fw");
    platform->XsetSerialPortName("/dev/ttyUSB0");
    bool loaded = true;
    auto lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, juce::var(platform.get()));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceProxy::xloadDeviceUSBFirmware: Null firmware data or null serial port passed in!")));

    // A recovery image of a main board: the transfer this system cannot make says so.
    std::string file = { 0, 0, 0, 0, 0x50, 0x22 };
    file += "boot image";
    const juce::File recoveryFile = home.child("recovery.bin");
    ASSERT_TRUE(recoveryFile.replaceWithData(file.data(), file.size()));
    XDravikRecoveryFirmware::Ptr boardImage = new XDravikRecoveryFirmware(static_cast<OrvaneDravikRecoveryType>(2));
    ASSERT_TRUE(boardImage->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, recoveryFile));
    boardImage->XsetSerialPortName("/dev/ttyUSB0");
    lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, juce::var(boardImage.get()));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceProxy::xprocessDravikUSBMainIOFirmwareUpgrade: no serial transfer on "
                                             "this system, 10 bytes not sent to port \"/dev/ttyUSB0\"")));
    EXPECT_FALSE(proxy->XisFirmwareUpgrading());
    EXPECT_FALSE(proxy->XisUSBFirmwareUpgradeInProgress());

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
    removeOnMessageThread(*proxy, recorder);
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

/** The proxy with the definition libraries and its model's definition loaded. */
class DravikWithDefinition : public DravikProxy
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

class DravikModelDefinition : public DravikWithDefinition, public testing::WithParamInterface<FirmwareCase>
{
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

/** The device reporting the same card type in every slot, as the service reads it: types only,
    card IDs 0. */
std::unique_ptr<XDravikDeviceID> reportWithCards(XDravikDeviceID& own, OrvaneDravikDeviceIOBoardType type)
{
    auto report = std::make_unique<XDravikDeviceID>();
    report->XcopyFromIDObject(&own, false);
    report->XsetCardDanteID(0);
    for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
    {
        report->XsetCardType(slot, type);
        report->XsetCardID(slot, 0);
    }
    return report;
}

class DravikCards : public DravikWithDefinition
{
protected:
    void SetUp() override
    {
        DravikWithDefinition::SetUp();
        proxy->XsetDeviceDefinitionCache(definition);
        // Two card types that the model maps to two different boards.
        for (int t = 1; t < 23 && types.size() < 2; ++t)
        {
            const auto type = static_cast<OrvaneDravikDeviceIOBoardType>(t);
            const int board = definition->XgetBoardObjectIDFromType(type);
            if (board > 0 && (types.empty() || board != definition->XgetBoardObjectIDFromType(types[0])))
                types.push_back(type);
        }
        ASSERT_EQ(types.size(), 2u);
        // The boards of the two types, each with IO points of its own (group 3).
        const char* const points[2] = { R"(<IO G_3_T_2_IN="4"/>)", R"(<IO G_3_T_2_IN="8" G_3_T_4_OUT="2"/>)" };
        for (int i = 0; i < 2; ++i)
        {
            const int board = definition->XgetBoardObjectIDFromType(types[static_cast<size_t>(i)]);
            const auto row = juce::parseXML("<DEFINITION ID=\"" + juce::String(board) + "\" NAME=\"TEST_CARD_" + juce::String(i)
                                            + "\" DESC=\"Test card\" IOFIX=\"TRUE\">" + points[i] + "</DEFINITION>");
            ASSERT_NE(row, nullptr);
            auto card = std::make_unique<XIOBoardDefinition>();
            ASSERT_EQ(static_cast<int>(card->XloadXML(row.get())), board);
            ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XreplaceDefinition(OrvaneDefintionLibraryType_IOBoard,
                                                                                      static_cast<unsigned int>(board), card.release()));
        }
        reports[0] = reportWithCards(*record(), types[0]);
        reports[1] = reportWithCards(*record(), types[1]);
    }
    bool mapped(const XDravikDeviceID& id) const
    {
        for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
            if (id.XgetCardID(slot) != definition->XgetBoardObjectIDFromType(id.XgetCardType(slot)))
                return false;
        return id.XgetCardDanteID() == definition->XgetBoardObjectIDFromType(id.XgetCardDanteType());
    }
    std::vector<OrvaneDravikDeviceIOBoardType> types;
    std::unique_ptr<XDravikDeviceID> reports[2];
};
} // namespace

// The service's thread takes over each new report of the device while a parameter proxy copies
// the record for a send (and the design side reads the IO points): the cards are mapped to
// their boards in the copy's own step, so no copy holds the new card types beside IDs that are
// not mapped yet (which a send would name the device's cards by), and the IO-point table is
// replaced under its lock while it is read.
TEST_F(DravikCards, ACopyOfTheRecordTakenWhileANewReportIsTakenOverHoldsMappedCards)
{
    ASSERT_TRUE(proxy->XcheckAndUpdateDeviceID(reports[0].get()));
    ASSERT_TRUE(mapped(*record()));

    std::atomic<bool> done { false };
    std::thread service([&] {
        for (int round = 1; round <= 2000; ++round)
            proxy->XcheckAndUpdateDeviceID(reports[round % 2].get());
        done = true;
    });
    // The design side reads the IO points meanwhile, on a thread of its own.
    std::atomic<int> ioPoints { 0 };
    std::thread design([&] {
        while (!done.load())
            ioPoints += proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(2), OrvaneIOBehavior_Input) > 0 ? 1 : 0;
    });
    int unmapped = 0;
    do
    {
        XDravikDeviceID copy;
        copy.XcopyFromIDObject(proxy->XgetDeviceIDObj(), false);
        unmapped += mapped(copy) ? 0 : 1;
    } while (!done.load());
    service.join();
    design.join();

    EXPECT_EQ(unmapped, 0) << "copies with card types whose IDs were not mapped yet";
    EXPECT_GT(ioPoints.load(), 0) << "the cards give IO points";
    EXPECT_TRUE(mapped(*record()));
    EXPECT_EQ(record()->XgetCardType(5), types[0]); // the last round took the first report
}

// The record names the cards by their boards, a report by their types only: a report the
// record already holds is no change.
TEST_F(DravikCards, AReportThatTheRecordAlreadyHoldsIsNoChange)
{
    for (const auto& report : reports)
    {
        ASSERT_TRUE(proxy->XcheckAndUpdateDeviceID(report.get()));
        ASSERT_TRUE(mapped(*record()));
        EXPECT_FALSE(proxy->XcheckAndUpdateDeviceID(report.get())) << "card type " << report->XgetCardType(0);
        auto renamed = std::make_unique<XDravikDeviceID>();
        renamed->XcopyFromIDObject(report.get(), false);
        renamed->XsetDeviceName("Renamed");
        EXPECT_TRUE(proxy->XcheckAndUpdateDeviceID(renamed.get()));
        EXPECT_EQ(record()->XgetDeviceName(), "Renamed");
        EXPECT_FALSE(proxy->XcheckAndUpdateDeviceID(renamed.get()));
        renamed->XsetDeviceName("Stage");
        EXPECT_TRUE(proxy->XcheckAndUpdateDeviceID(renamed.get()));
    }
}

TEST_F(DravikCards, TheIOPointTableIsHandedOutAsOneStateOfIt)
{
    proxy->XcheckAndUpdateDeviceID(reports[0].get());
    const auto first = proxy->XgetIOPointTable();
    proxy->XcheckAndUpdateDeviceID(reports[1].get());
    const auto second = proxy->XgetIOPointTable();
    ASSERT_NE(first, second) << "the two card types must give two tables";
    EXPECT_EQ(proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(2), OrvaneIOBehavior_Input), second[2][OrvaneIOBehavior_Input]);

    std::atomic<bool> done { false };
    std::thread service([&] {
        for (int round = 0; round < 2000; ++round)
            proxy->XcheckAndUpdateDeviceID(reports[round % 2].get());
        done = true;
    });
    int mixed = 0;
    do
    {
        const auto table = proxy->XgetIOPointTable();
        mixed += table == first || table == second ? 0 : 1;
    } while (!done.load());
    service.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(proxy->XgetIOPointTable(), second);
}


namespace
{
/** An own-family proxy that records the came-online and went-offline commands its workers run
    and the USB transfers it is asked for (and what stood meanwhile), instead of making them;
    its clearing of the device's data succeeds. */
class XRecordingDravikProxy : public XDravikDeviceProxy
{
public:
    using XDravikDeviceProxy::XDravikDeviceProxy;
    using XDravikDeviceProxy::XperformRemoteCommand;

    ~XRecordingDravikProxy() override
    {
        destroying = true;
        if (duringDestruction)
            duringDestruction();
    }
    /** Counts the tick's calls that come once the destructor has begun. */
    void XtimerCallback() override
    {
        if (destroying && callsWhileDestroyed != nullptr)
            ++*callsWhileDestroyed;
        XDravikDeviceProxy::XtimerCallback();
    }

    bool XperformRemoteCommand(XProxyCommandType command) override
    {
        if (command == XProxyCommand_DeviceOnline || command == XProxyCommand_DeviceOffline)
        {
            note("command " + std::to_string(static_cast<int>(command)));
            return true;
        }
        return XDravikDeviceProxy::XperformRemoteCommand(command);
    }
    bool xperformClearAllUserData() override { return true; }

    std::vector<std::string> notes() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return noted;
    }

    bool transferResult = true;
    Gate* transferGate = nullptr;
    /** Run inside the destructor, before the bases' destructors. */
    std::function<void()> duringDestruction;
    std::atomic<int>* callsWhileDestroyed = nullptr;
    std::atomic<bool> destroying { false };

protected:
    bool xprocessDravikUSBDSPFirmwareUpgrade(const juce::String& port, const unsigned char*, unsigned int bootSize,
                                             const unsigned char*, unsigned int qspiSize, std::uint8_t hi, std::uint8_t lo) override
    {
        return transfer("dsp " + port.toStdString() + " " + std::to_string(bootSize) + " " + std::to_string(qspiSize) + " "
                        + std::to_string(hi) + " " + std::to_string(lo));
    }
    bool xprocessDravikUSBMainIOFirmwareUpgrade(OrvaneDravikRecoveryType type, const juce::String& port, const unsigned char*,
                                                unsigned int bootSize, std::uint8_t hi, std::uint8_t lo) override
    {
        return transfer("board " + std::to_string(static_cast<int>(type)) + " " + port.toStdString() + " "
                        + std::to_string(bootSize) + " " + std::to_string(hi) + " " + std::to_string(lo));
    }

private:
    bool transfer(const std::string& what)
    {
        note(what + (XisUSBFirmwareUpgradeInProgress() ? " loading" : "") + (XisFirmwareUpgrading() ? " upgrading" : ""));
        if (transferGate != nullptr)
            transferGate->wait();
        return transferResult;
    }
    void note(const std::string& what)
    {
        const std::lock_guard<std::mutex> guard(lock);
        noted.push_back(what);
    }
    mutable std::mutex lock;
    std::vector<std::string> noted;
};

class DravikRecording : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        auto* record = new XDravikDeviceID();
        record->XsetDeviceID(82);
        record->XsetDeviceName("Gallery");
        proxy = makeMessageLocked<XRecordingDravikProxy>(record);
        proxy->XobjectInitialize();
        // The message thread walks the listener list while it delivers.
        const XMessageThreadLock lock(nullptr);
        proxy->addActionListener(&actions);
    }
    void TearDown() override
    {
        releaseProxy();
        ProxyTickTest::TearDown();
    }
    void releaseProxy()
    {
        if (proxy == nullptr)
            return;
        EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
        {
            const XMessageThreadLock lock(nullptr);
            proxy->removeActionListener(&actions);
        }
        proxy.reset();
    }
    /** A recovery image of the type, loaded from a file of the boot image (none: not loaded). */
    XDravikRecoveryFirmware::Ptr recovery(int type, const char* port, const std::string& boot = {})
    {
        XDravikRecoveryFirmware::Ptr image = new XDravikRecoveryFirmware(static_cast<OrvaneDravikRecoveryType>(type));
        if (!boot.empty())
        {
            const std::string file = std::string { 0, 0, 0, 0, 0x61, 0x25 } + boot;
            const juce::File path = home.child("recovery.bin");
            EXPECT_TRUE(path.replaceWithData(file.data(), file.size()));
            EXPECT_TRUE(image->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, path));
        }
        image->XsetSerialPortName(port);
        return image;
    }

    JuceMessageLoop loop;
    ActionRecorder actions;
    MessageLocked<XRecordingDravikProxy> proxy;
};

struct DisconnectCase
{
    const char* name;
    std::function<void(XRecordingDravikProxy&)> disconnect;
};

class DravikDisconnect : public DravikRecording, public testing::WithParamInterface<DisconnectCase>
{
};

struct RecoveryCase
{
    const char* name;
    int type;
    const char* transfer; // "" for none
};

class DravikUSBRecovery : public DravikRecording, public testing::WithParamInterface<RecoveryCase>
{
};
} // namespace

// Dropping the connections (and clearing the device's data, which drops them) leaves the
// device offline by its flag alone, announced: no went-offline command goes to a worker, whose
// work would drop the connections again and clear the status word.
TEST_P(DravikDisconnect, TheProxyGoesOfflineWithoutTheWentOfflineCommand)
{
    proxy->XsetDeviceOnlineStatus(true);
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
    ASSERT_EQ(proxy->notes(), std::vector<std::string> { "command 6" });

    const int withProxy = timer->XgetNumberOfListeners(); // the proxy and the worker pool

    capturedLog([&] { GetParam().disconnect(*proxy); });
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(timer->XgetNumberOfListeners(), withProxy - 1) << "offline, the proxy left the tick";
    proxy->XsendActionMessage(XProxyAction_Firmware);
    const auto before = actions.untilMarker("j");
    EXPECT_EQ(std::count(before.begin(), before.end(), "c"), 2) << "online, then offline";
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
    EXPECT_EQ(proxy->notes(), std::vector<std::string> { "command 6" });

    // The device's next heartbeat brings it online with its came-online work.
    EXPECT_TRUE(proxy->XsetDeviceOnlineStatus(true));
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
    EXPECT_EQ(proxy->notes(), (std::vector<std::string> { "command 6", "command 6" }));
}

// A proxy that the disconnect took offline is off the tick: a tick that comes while its
// destructors run does not call it.
TEST_P(DravikDisconnect, AProxyDeletedAfterTheDisconnectIsNotCalledByTheTickWhileItGoes)
{
    proxy->XsetDeviceOnlineStatus(true);
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
    const int withProxy = timer->XgetNumberOfListeners();
    capturedLog([&] { GetParam().disconnect(*proxy); });
    ASSERT_FALSE(proxy->XgetProxyOnlineStatus());

    std::atomic<int> calls { 0 };
    proxy->callsWhileDestroyed = &calls;
    proxy->duringDestruction = [this] { tick(); };
    releaseProxy();
    EXPECT_EQ(calls.load(), 0) << "the tick called the proxy while it was being deleted";
    EXPECT_EQ(timer->XgetNumberOfListeners(), withProxy - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DravikDisconnect,
    testing::Values(DisconnectCase { "disconnect", [](XRecordingDravikProxy& p) { p.XdisconnectRemoteDevice(); } },
                    DisconnectCase { "clearUserData",
                                     [](XRecordingDravikProxy& p) {
                                         EXPECT_TRUE(p.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ClearAllUserData));
                                     } }),
    [](const auto& info) { return std::string(info.param.name); });

// The recovery type chooses the transfer: the DSP processor's takes the boot and the flash
// image, a main or IO board's the boot image; both with the image's boot ID and with the
// USB-loading and upgrading flags on, which go off again afterwards. Other types transfer
// nothing and fail.
TEST_P(DravikUSBRecovery, TheRecoveryTypeChoosesTheTransfer)
{
    const RecoveryCase& c = GetParam();
    auto image = recovery(c.type, "ttyACM1", c.type == 3 ? std::string() : std::string("0123456789"));
    bool loaded = false;
    capturedLog([&] { loaded = proxy->xloadDeviceUSBFirmware(image.get()); });

    const bool transfers = std::string(c.transfer).size() > 0;
    EXPECT_EQ(loaded, transfers);
    EXPECT_EQ(proxy->notes(), transfers ? std::vector<std::string> { c.transfer } : std::vector<std::string> {});
    EXPECT_FALSE(proxy->XisUSBFirmwareUpgradeInProgress());
    EXPECT_FALSE(proxy->XisFirmwareUpgrading());
    proxy->XsendActionMessage(XProxyAction_DeviceName);
    EXPECT_EQ(actions.untilMarker("d"), std::vector<std::string> { "j" }) << "the firmware action goes out first";

    // A transfer that fails fails the load.
    proxy->transferResult = false;
    if (transfers)
        EXPECT_FALSE(proxy->xloadDeviceUSBFirmware(image.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Types, DravikUSBRecovery,
    testing::Values(RecoveryCase { "dspProcessor", 3, "dsp ttyACM1 0 0 0 0 loading upgrading" },
                    RecoveryCase { "mainBoard", 2, "board 2 ttyACM1 10 97 37 loading upgrading" },
                    RecoveryCase { "ioBoard", 4, "board 4 ttyACM1 10 97 37 loading upgrading" },
                    RecoveryCase { "otherBoard", 5, "board 5 ttyACM1 10 97 37 loading upgrading" },
                    RecoveryCase { "unknownType", 7, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DravikRecording, AUSBRecoveryIsRefusedWithoutItsImageAndPortWhileAnotherRunsAndWithoutTheFamilysRecord)
{
    // No recovery image of the family, or no port.
    XOrvaneFirmware::Ptr plain = new XOrvaneFirmware();
    plain->XsetSerialPortName("ttyACM1");
    const std::string nullLine = "XDravikDeviceProxy::xloadDeviceUSBFirmware: Null firmware data or null serial port passed in!";
    XOrvaneFirmware::Ptr portless = recovery(2, "", "boot").get();
    for (XOrvaneFirmware* image : { plain.get(), portless.get(), static_cast<XOrvaneFirmware*>(nullptr) })
    {
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = proxy->xloadDeviceUSBFirmware(image); });
        EXPECT_FALSE(loaded);
        EXPECT_THAT(lines, ElementsAre(errorLine(nullLine)));
    }

    // While one recovery runs, a second is refused; the first goes on.
    Gate gate;
    proxy->transferGate = &gate;
    auto image = recovery(2, "ttyACM1", "boot");
    std::atomic<bool> first { false };
    std::thread running([&] { first = proxy->xloadDeviceUSBFirmware(image.get()); });
    ASSERT_TRUE(gate.someoneWaits());
    bool second = true;
    const auto lines = capturedLog([&] { second = proxy->xloadDeviceUSBFirmware(image.get()); });
    gate.release();
    running.join();
    EXPECT_FALSE(second);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikDeviceProxy::xloadDeviceUSBFirmware: Loading already in progress! Abort!")));
    EXPECT_TRUE(first.load());
    EXPECT_EQ(proxy->notes().size(), 1u);

    // A proxy without the family's record refuses, and leaves no load marked as running.
    XRecordingDravikProxy other(new XPellanorDeviceID());
    other.XobjectInitialize();
    const auto refused = capturedLog([&] { EXPECT_FALSE(other.xloadDeviceUSBFirmware(image.get())); });
    EXPECT_THAT(refused, ElementsAre(errorLine("XDravikDeviceProxy::xloadDeviceUSBFirmware: Invalid Device ID object")));
    EXPECT_FALSE(other.XisUSBFirmwareUpgradeInProgress());
    EXPECT_TRUE(other.notes().empty());
}
