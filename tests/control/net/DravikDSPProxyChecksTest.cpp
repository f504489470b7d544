// The DSP processor's proxy against a device built on the class library's service, which can
// answer what the real daemon never would: a main-board read-back that differs, and sizes of a
// netlist or schematic beyond what the proxy reads into memory.
#include "DravikProxyNetSupport.h"

#include "CapturedLog.h"
#include "DravikFirmwarePackage.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyClock.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <thread>

using namespace dravik::test;
using testing::Contains;

namespace
{
/** The device's files and the texts it answers to "GetStr" reads; it can spoil the last byte
    of a file it sends back. */
class ScriptedFiles
{
public:
    void answer(const RecordingControlListener::Call& call, XDravikMessage* reply)
    {
        // The reads of the current values the device answers at one time.
        struct Inside
        {
            explicit Inside(ScriptedFiles& files) : f(files)
            {
                const int now = ++f.readsInside;
                for (int most = f.mostReadsInside.load(); now > most && !f.mostReadsInside.compare_exchange_weak(most, now);)
                {
                }
            }
            ~Inside() { --f.readsInside; }
            ScriptedFiles& f;
        };
        std::optional<Inside> inside;
        if (call.target == "/Dev/CurrentValue")
            inside.emplace(*this);
        if (call.target == "/Dev/CurrentValue" && holdCurrentValue)
        {
            // Keeps the reader waiting for its answer until the case lets it go.
            std::unique_lock<std::mutex> hold(holdLock);
            ++holding;
            held.wait_for(hold, scaled(std::chrono::milliseconds(10000)), [this] { return !holdCurrentValue; });
        }
        const std::lock_guard<std::mutex> guard(lock);
        if (refused.count(call.target) != 0)
        {
            reply->XsetMessageResultCode(1);
            return;
        }
        if (call.operation == "upload")
        {
            std::string& file = files[call.target];
            if (call.numbers[0] == 0)
                file.clear();
            file.resize(call.numbers[0]);
            file += call.data;
        }
        else if (call.operation == "download")
        {
            const std::string& file = files[call.target];
            const uint32_t start = call.numbers[0], end = call.numbers[1];
            if (end > file.size())
                return;
            std::string chunk = file.substr(start, end - start);
            if (spoilLastByte && end == file.size() && !chunk.empty())
                chunk.back() = static_cast<char>(chunk.back() ^ 0x5A);
            const std::string target = call.target + "[" + std::to_string(start) + " " + std::to_string(end) + " "
                                       + std::to_string(call.numbers[2]) + "]";
            static_cast<XDravikBinaryMessage*>(reply)->XaddBinarySegment(DravikCommand_Ok, juce::String(target), chunk.data(),
                                                                         uint32_t(chunk.size()));
        }
        else if (call.operation == "fileInfo")
        {
            if (files.count(call.target) == 0)
                return; // no such file: no answer
            const std::string& file = files[call.target];
            static_cast<XDravikStringMessage*>(reply)->XaddStringFileInfoSegment(
                DravikCommand_Ok, "/CPU/File/Info", uint32_t(file.size()), juce::MD5(file.data(), file.size()).toHexString());
        }
        else if (call.operation == "target" && call.command == DravikCommand_GetStr && texts.count(call.target) != 0)
        {
            static_cast<XDravikStringMessage*>(reply)->XaddStringSegment(DravikCommand_Ok, call.target, texts[call.target]);
        }
        else if (call.operation == "target" && call.command == DravikCommand_Download && images.count(call.target) != 0)
        {
            const std::string& image = images[call.target];
            static_cast<XDravikBinaryMessage*>(reply)->XaddBinarySegment(DravikCommand_Ok, juce::String(call.target), image.data(),
                                                                         uint32_t(image.size()));
        }
        reply->XsetMessageResultCode(0);
    }

    void put(const std::string& path, const std::string& content)
    {
        const std::lock_guard<std::mutex> guard(lock);
        files[path] = content;
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> guard(holdLock);
            holdCurrentValue = false;
        }
        held.notify_all();
    }

    std::map<std::string, std::string> texts;
    /** What the device answers to reads of these targets ("/Dev/Netlist", "/Dev/PresetInfo", ...). */
    std::map<std::string, std::string> images;
    /** Targets the device answers with an error. */
    std::set<std::string> refused;
    std::atomic<bool> spoilLastByte { false };
    std::atomic<bool> holdCurrentValue { false };
    /** Reads of the current values that reached the device while it held them. */
    std::atomic<int> holding { 0 };
    /** Reads of the current values being answered now, and the most at one time. */
    std::atomic<int> readsInside { 0 };
    std::atomic<int> mostReadsInside { 0 };
    std::mutex holdLock;
    std::condition_variable held;

private:
    std::mutex lock;
    std::map<std::string, std::string> files;
};

class DravikDSPProxyChecks : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        control.answer = [this](const auto& call, XDravikMessage* reply) { device.answer(call, reply); };
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_None;
        // The engine's came-online read: the full check is run by the cases themselves.
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
    }
    void TearDown() override
    {
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
        DravikProxyDiscovery::TearDown();
    }

    XDravikDSPDeviceProxy* dspProxy()
    {
        auto* proxy = dynamic_cast<XDravikDSPDeviceProxy*>(discoveredProxy());
        // The came-online work has ended and the online-check flag is free again.
        EXPECT_TRUE(proxy != nullptr && eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
        return proxy;
    }

    size_t requestsFor(const std::string& target)
    {
        const auto calls = control.calls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.target == target; }));
    }

    ScriptedFiles device;
};

/** Runs the proxy's checks as its commands do. */
class OnlineCheckingProxy : public XDravikDSPDeviceProxy
{
public:
    /** The full online check as the design software's came-online command runs it. */
    static bool check(XDravikDSPDeviceProxy* proxy)
    {
        return (proxy->*(&OnlineCheckingProxy::xcheckDSPDeviceOnlineAction))(false, false, true);
    }
    static bool checkFiles(XDravikDSPDeviceProxy* proxy, bool& changed)
    {
        return (proxy->*(&OnlineCheckingProxy::xcheckDSPDeviceConfigFileStatus))(changed);
    }
};

TEST_F(DravikDSPProxyChecks, AReportedSchematicBeyondTheLimitIsRefusedBeforeAnythingIsRead)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    device.texts = { { "/Dev/ProjectID", "P" },
                     { "/Dev/Netlist/Hash", "0123456789abcdef0123456789abcdef" },
                     { "/Dev/Netlist/Size", "0" },
                     { "/Dev/Schematic/Hash", "fedcba9876543210fedcba9876543210" },
                     { "/Dev/Schematic/Size", "4294967040" } };

    bool checked = true;
    const auto lines = capturedLog([&] { checked = OnlineCheckingProxy::check(proxy); });
    EXPECT_FALSE(checked);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy->xcheckDSPDeviceOnlineAction: device reports a schematic of 4294967040 "
                                          "bytes, more than the 16777216 read into memory")));
    EXPECT_EQ(requestsFor("/Dev/Schematic"), 0u);
}

// A netlist size beyond the mirror's buffer: the whole buffer is read, and the mirror takes no
// more of it than it holds (its own line says so); the identity keeps what the device reported.
TEST_F(DravikDSPProxyChecks, AReportedNetlistBeyondTheMirrorIsReadWholeAndCutByTheMirror)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    const juce::String hash = "0123456789abcdef0123456789abcdef";
    device.texts = { { "/Dev/ProjectID", "P" },
                     { "/Dev/Netlist/Hash", hash.toStdString() },
                     { "/Dev/Netlist/Size", "4294967040" },
                     { "/Dev/Schematic/Hash", "fedcba9876543210fedcba9876543210" },
                     { "/Dev/Schematic/Size", "0" } };
    device.images["/Dev/Netlist"] = std::string(64, '\0');
    // The line a mirror of the device's cores writes for that size (the servers' threads may
    // log in the same window: only the mirror's own line is taken).
    auto expected = capturedLog([] {
        XDSPDravikNetlist mirror;
        mirror.XinitializeNetlistHeader(1, 1);
        mirror.XUpdateCacheFromBuffer(4294967040u);
    });
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const LoggedLine& line) { return line.message.find("XUpdateCacheFromBuffer") == std::string::npos; }),
                   expected.end());
    ASSERT_EQ(expected.size(), 1u);

    bool checked = true;
    const auto lines = capturedLog([&] { checked = OnlineCheckingProxy::check(proxy); });
    EXPECT_FALSE(checked) << "the device has no schematic: an empty device";
    EXPECT_EQ(requestsFor("/Dev/Netlist"), 1u);
    EXPECT_THAT(lines, Contains(expected.front()));
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    EXPECT_EQ(identity->XgetDeviceNetlistHash(), hash);
    EXPECT_EQ(identity->XgetDeviceNetlistSize(), 4294967040u);
}

// A preset length beyond the mirror's segment: the segment is read, and the mirror refuses the
// length with its own line; the check goes on.
TEST_F(DravikDSPProxyChecks, AReportedPresetBeyondItsSegmentIsReadAndItsLengthLeftToTheMirror)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    device.texts = { { "/Dev/ProjectID", "P" },
                     { "/Dev/Netlist/Hash", "0123456789abcdef0123456789abcdef" },
                     { "/Dev/Netlist/Size", "64" },
                     { "/Dev/Schematic/Hash", "fedcba9876543210fedcba9876543210" },
                     { "/Dev/Schematic/Size", "12" } };
    device.images["/Dev/Netlist"] = std::string(64, '\0');
    device.images["/Dev/Schematic"] = "<SCHEMATIC/>";
    unsigned int segment = 0;
    {
        XDSPDravikPreset mirror;
        ASSERT_NE(mirror.XgetEntirePresetBuffer(0, segment), nullptr);
    }
    const std::uint32_t length = segment + 100;
    // Preset 0 of that length, under a name and a hash.
    std::string record(80, '\0');
    record[2] = char(length >> 24);
    record[3] = char(length >> 16);
    record[4] = char(length >> 8);
    record[5] = char(length);
    record.replace(7, 4, "Warm");
    record.replace(39, 32, "00112233445566778899aabbccddeeff");
    device.images["/Dev/PresetInfo"] = record;
    device.images["/Dev/Preset/1"] = std::string(10, 'p');
    const auto expected = capturedLog([&] {
        XDSPDravikPreset mirror;
        mirror.XupdatePresetDataSize(0, static_cast<int>(length));
    });
    ASSERT_EQ(expected.size(), 1u);

    bool checked = false;
    const auto lines = capturedLog([&] { checked = OnlineCheckingProxy::check(proxy); });
    EXPECT_TRUE(checked);
    EXPECT_EQ(requestsFor("/Dev/Preset/1"), 1u);
    EXPECT_THAT(lines, Contains(expected.front()));
}

TEST_F(DravikDSPProxyChecks, TheDeviceFilesAskedForFollowTheModeAndTheirHashesReportAChange)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    const std::string backup = "<PROJECT/>", lorrin = "<LORRIN/>";
    device.put("/root/report", "report");
    device.put("/root/data/ProjectFileBackup.xml", backup);
    device.put("/root/data/LorrinConfig.xml", lorrin);
    const juce::String backupHash = juce::MD5(backup.data(), backup.size()).toHexString();
    const juce::String lorrinHash = juce::MD5(lorrin.data(), lorrin.size()).toHexString();

    // Mode 1: the touch-panel configuration only.
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
    bool changed = false;
    EXPECT_TRUE(OnlineCheckingProxy::checkFiles(proxy, changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(proxy->XhasLorrinConfigFile());
    EXPECT_FALSE(proxy->XhasDiagnosticResult());
    EXPECT_FALSE(proxy->XhasProjectBackupFile());
    EXPECT_EQ(proxy->XgetDeviceLorrinConfigFileHash(), lorrinHash);
    EXPECT_EQ(requestsFor("/root/report"), 0u);

    // Mode 0: all four; the same hashes again report no change.
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_All;
    changed = false;
    EXPECT_TRUE(OnlineCheckingProxy::checkFiles(proxy, changed));
    EXPECT_TRUE(changed); // the backup's hash is new
    EXPECT_TRUE(proxy->XhasDiagnosticResult() && proxy->XhasProjectBackupFile() && proxy->XhasLorrinConfigFile());
    EXPECT_FALSE(proxy->XhasLogfile()); // not on the device
    EXPECT_EQ(proxy->XgetDeviceProjectFileHash(), backupHash);
    changed = false;
    EXPECT_TRUE(OnlineCheckingProxy::checkFiles(proxy, changed));
    EXPECT_FALSE(changed);

    // Mode 2: nothing is asked; the hashes held become empty, which is a change.
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_None;
    const size_t asked = control.count("fileInfo");
    EXPECT_TRUE(OnlineCheckingProxy::checkFiles(proxy, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(control.count("fileInfo"), asked);
    EXPECT_EQ(proxy->XgetDeviceProjectFileHash(), "");
    EXPECT_EQ(proxy->XgetDeviceLorrinConfigFileHash(), "");
    EXPECT_FALSE(proxy->XhasLorrinConfigFile());
}

TEST_F(DravikDSPProxyChecks, ThePartialReadAsksForExactlyTheProxiedDSPAndControlTargets)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    auto* manager = XDSPProxyManager::XgetInstance();
    manager->XstartService();
    const auto deviceID = static_cast<long long>(C_deviceID);
    std::vector<XDSPProxy*> held;
    for (const char* target : { "/DSP/Gain_0/12/0/3/0/9", "/CTL/LOGIC/4/2/1/0/3", "/DSP/Mute_0/14/0/3/0/2" })
    {
        XDSPOrvaneParameterID id;
        id.XsetDevicePhysicalID(C_deviceID);
        id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        ASSERT_TRUE(id.XdecodeParameterFromControlString(juce::String(target)));
        id.XregenerateProxyKey();
        auto* parameter = manager->XgetDSPProxyObject(deviceID, &id);
        ASSERT_NE(parameter, nullptr);
        // The mute has no reference: nobody uses it, it is not read.
        if (juce::String(target).contains("Gain") || juce::String(target).startsWith("/CTL/"))
        {
            parameter->XaddReference();
            held.push_back(parameter);
        }
    }
    const size_t before = control.calls().size();

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues));
    std::vector<std::pair<int, std::string>> asked;
    const auto calls = control.calls();
    for (size_t i = before; i < calls.size(); ++i)
        if (calls[i].operation == "target")
            asked.emplace_back(calls[i].command, calls[i].target);
    EXPECT_THAT(asked, testing::UnorderedElementsAre(std::make_pair(int(DravikCommand_Get), std::string("/DSP/Gain_0/12/0/3/0/9")),
                                                     std::make_pair(int(DravikCommand_GetStr), std::string("/CTL/LOGIC/4/2/1/0/3"))));
    for (auto* parameter : held)
        parameter->XremoveReference();
    manager->XstopService();
    XDSPProxyManager::XclearInstance();
}

// A read that finds the value-read flag set ends at once; reads that found it clear (those that
// tested it before the first set it) read one after the other, each holding the value-read lock.
TEST_F(DravikDSPProxyChecks, OfReadsStartedTogetherThoseFindingOneRunningEndAtOnceAndTheOthersReadInTurn)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(true);
    constexpr int readers = 12;

    for (int round = 0; round < 10; ++round)
    {
        device.holdCurrentValue = true;
        device.holding = 0;
        const size_t before = requestsFor("/Dev/CurrentValue");
        std::atomic<int> ready { 0 }, returned { 0 }, succeeded { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < readers; ++i)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < readers)
                    std::this_thread::yield();
                // Those that find a read running succeed at once; a reader's own result is the
                // device's (which answers no values here).
                if (proxy->XupdateAllDSPValueFromNetwork())
                    ++succeeded;
                ++returned;
            });
        // One read is at the device, held there; no other reaches it meanwhile.
        ASSERT_TRUE(eventually([&] { return device.holding.load() == 1; })) << "round " << round;
        EXPECT_FALSE(eventually([&] { return returned.load() == readers; }, std::chrono::milliseconds(50)));
        EXPECT_EQ(device.holding.load(), 1) << "round " << round;
        device.release();
        for (auto& thread : threads)
            thread.join();
        const int reads = readers - succeeded.load();
        EXPECT_GE(reads, 1) << "round " << round;
        EXPECT_EQ(requestsFor("/Dev/CurrentValue") - before, static_cast<size_t>(reads)) << "round " << round;
    }
    EXPECT_EQ(device.mostReadsInside.load(), 1) << "two reads were at the device at once";
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(false);
}

TEST_F(DravikDSPProxyChecks, ValuesTheDevicePushesWaitUntilARunningReadHasEnded)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(true);
    device.holdCurrentValue = true;
    std::thread reader([&] { proxy->XupdateAllDSPValueFromNetwork(); });
    ASSERT_TRUE(eventually([&] { return device.holding.load() == 1; }));

    std::atomic<bool> allowed { false };
    std::thread pushed([&] {
        managed->XDeviceCheckDSPAllowUpdate(C_deviceID);
        allowed = true;
    });
    EXPECT_FALSE(eventually([&] { return allowed.load(); }, std::chrono::milliseconds(200)));
    device.release();
    EXPECT_TRUE(eventually([&] { return allowed.load(); }));
    reader.join();
    pushed.join();
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(false);
}

TEST_F(DravikDSPProxyChecks, ASamplingRateIsSetAfterTheUserDataWereClearedAndNotWhenClearingFailed)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    XDSPDravikNetlist* netlist = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPDravikPreset* presets = nullptr;
    proxy->XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
    presets->XinitializePresetHeader(C_deviceID);
    ASSERT_TRUE(presets->XenablePreset(4, "P4", false));
    ASSERT_TRUE(presets->XwriteNextPresetValue(4, "/DSP/Gain_0/12/0/3/0/9", -3));
    ASSERT_TRUE(presets->XhasPreset(4));

    device.refused = { "/Dev/ClearData" };
    EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetSamplingRate, 1));
    EXPECT_EQ(requestsFor("/Dev/SamplingRate"), 0u);
    EXPECT_TRUE(presets->XhasPreset(4));

    device.refused.clear();
    std::atomic<int> paused { 0 };
    XProxyClock::XsetSleepSource([&](int ms) { paused += ms; });
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetSamplingRate, 1));
    XProxyClock::XsetSleepSource({});
    EXPECT_EQ(paused.load(), 3000); // the device restarts its cores after clearing
    // The rate goes without waiting for an answer: the device may restart on it.
    ASSERT_TRUE(eventually([&] { return requestsFor("/Dev/SamplingRate") == 1; }));
    const auto calls = control.calls();
    const auto clear = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.target == "/Dev/ClearData"; });
    const auto rate = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.target == "/Dev/SamplingRate"; });
    ASSERT_NE(rate, calls.end());
    EXPECT_LT(clear - calls.begin(), rate - calls.begin());
    EXPECT_EQ(rate->data, "1");
    EXPECT_FALSE(presets->XhasPreset(4)); // the mirror of the cleared device
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
}

TEST_F(DravikDSPProxyChecks, AMainBoardReadBackThatDiffersNamesThePositionAndBothBytes)
{
    // A device whose main board and CPU firmware take network upgrades.
    own->XsetDeviceMainBoardVersion("4.1");
    own->XsetDeviceVersion(juce::String("4.10.0"));
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(proxy->XgetDeviceFullVersionString(), "CPU (4.10.0) Main Board (4.1)");

    const upgradetest::Bytes image = upgradetest::xfwFile(0x5021, upgradetest::imageBlocks(5));
    auto firmware = loadedPlatformFirmware(home.file(), image, "4.2", OrvaneDravikFWUpgradeType_MainBoard);
    device.spoilLastByte = true;

    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get()));
    });
    EXPECT_FALSE(loaded);
    const int local = image.back();
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy::xloadDeviceFirmware: Main board Validation error at positoin :"
                                          + std::to_string(image.size() - 1) + " value:" + std::to_string(local)
                                          + " device value:" + std::to_string(local ^ 0x5A))));
    EXPECT_EQ(requestsFor("/Dev/FirmwareRun"), 0u);
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

/** A platform firmware of a CPU and a main-board image whose upload the device refuses at one
    of its files. */
struct RefusedUpload
{
    const char* name;
    const char* refused;
};

void PrintTo(const RefusedUpload& row, std::ostream* out)
{
    *out << row.name;
}

class DravikDSPProxyRefusedUpload : public DravikDSPProxyChecks, public testing::WithParamInterface<RefusedUpload>
{
};

TEST_P(DravikDSPProxyRefusedUpload, LeavesNoProgressStandingAndNoStepsForTheNextTransfer)
{
    own->XsetDeviceMainBoardVersion("4.1");
    own->XsetDeviceVersion(juce::String("4.10.0"));
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    const upgradetest::Bytes image = upgradetest::xfwFile(0x5021, upgradetest::imageBlocks(5));
    auto firmware = loadedPlatformFirmware(home.file(), image, "4.2", OrvaneDravikFWUpgradeType_CPUAndMainBoard);
    device.refused = { GetParam().refused };
    ProgressAnnouncements told(*proxy, C_deviceID);

    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get()));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy::xloadDeviceFirmware: error loading device firmware!")));
    EXPECT_GT(requestsFor(GetParam().refused), 0u);
    XDeviceID* record = proxy->XgetDeviceIDObj();
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_FALSE(record->XisDeviceActionInProgress()) << "the failed upload's progress is still shown, at "
                                                      << record->XgetDeviceCurrentProgress();
    EXPECT_EQ(record->XgetDeviceCurrentProgress(), 0.0);
    EXPECT_TRUE(record->XgetDeviceCurrentProgressName().isEmpty());
    // Whoever shows the device (its physical device and the design's views) hears of it.
    ASSERT_GT(told.transferReports(), 0);
    // Beside one announcement per report and the one of the cleared progress, the device's own
    // status reports may be told in the meantime (the heartbeat's status word): at least one more.
    EXPECT_GE(told.localStatusAnnouncements(), told.transferReports() + 1) << "the cleared progress was not told";

    // A copy of a device file afterwards is no step of the upload that failed.
    device.put(XDravikDSPDeviceProxy::C_projectBackupFileName, "<Project/>");
    const juce::File copy = home.child("backup.xml");
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchProjectBackup, copy.getFullPathName()));
    EXPECT_EQ(readText(copy), "<Project/>");
    EXPECT_FALSE(record->XisDeviceActionInProgress()) << "the finished copy is shown as a step of the failed upload, at "
                                                      << record->XgetDeviceCurrentProgress();
}

INSTANTIATE_TEST_SUITE_P(Files, DravikDSPProxyRefusedUpload,
                         testing::Values(RefusedUpload { "cpuImage", XDravikDSPDeviceProxy::C_cpuFirmwareFileName },
                                         RefusedUpload { "mainBoardImageAfterTheCPUs", XDravikDSPDeviceProxy::C_mainBoardFirmwareFileName }),
                         [](const auto& info) { return std::string(info.param.name); });

/** Holds one thread in the report that a transfer of it starts, until the case lets it go. */
class HoldingTransferStart : public RecordingDeviceListener
{
public:
    void XDeviceLocalProgressUpdate(uint64_t, bool started, bool, const juce::String&, double) override
    {
        if (started && std::this_thread::get_id() == held.load())
            gate.wait();
    }
    std::atomic<std::thread::id> held {};
    Gate gate;
};

// A status word in which the device's netlist load and its configuration update end together:
// the re-read of the netlist's files and values makes the update connection again, and the
// configuration's end then drops both connections, that one too.
TEST_F(DravikDSPProxyChecks, ANetlistLoadAndAConfigurationUpdateEndingInOneWordDropTheUpdateConnectionLast)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // The words come from the case alone (the device's heartbeats no longer reach the proxy),
    // so that their work is done when the call returns.
    XDravikService::XgetInstance()->XremoveDeviceServiceListener(managed.get());
    const unsigned int busy = DEVICE_STATUS_LOADING_NETLIST | DEVICE_STATUS_UPDATING_CONFIG;
    ASSERT_TRUE(proxy->XsetDeviceIDStatusFlag(busy));
    const size_t before = control.calls().size();
    ASSERT_TRUE(proxy->XsetDeviceIDStatusFlag(0));

    // The update connection the device saw made after the word is the re-read's.
    int reread = 0;
    ASSERT_TRUE(eventually([&] {
        const auto calls = control.calls();
        for (size_t i = before; i < calls.size() && reread == 0; ++i)
            if (calls[i].operation == "connected")
                reread = calls[i].connectionID;
        return reread != 0;
    })) << "the re-read made no update connection";
    // A released connection goes on a network tick once its reader has let it go; a connection
    // in use stays through many more ticks than these.
    const auto dropped = [&] {
        const auto calls = control.calls();
        return std::any_of(calls.begin() + static_cast<long>(before), calls.end(),
                           [&](const auto& c) { return c.operation == "disconnected" && c.connectionID == reread; });
    };
    for (int ticks = 0; ticks < 4 && ! eventually(dropped, std::chrono::milliseconds(300)); ++ticks)
        tick();
    EXPECT_TRUE(dropped()) << "the update connection the re-read made stays";
}

TEST_F(DravikDSPProxyChecks, TheRereadAfterANetlistEndsItsOwnStepAndNotAnUpgradeBegunMeanwhile)
{
    // A device whose CPU firmware takes the older upgrade request.
    own->XsetDeviceVersion(juce::String("4.0.0"));
    own->XsetDeviceMainBoardVersion("4.2");
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // The device's heartbeats tell it loads a netlist; the word that tells it runs it is the case's.
    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_LOADING_NETLIST, true);
    ASSERT_TRUE(eventually([&] { return (proxy->XgetDeviceStatusFlag() & DEVICE_STATUS_LOADING_NETLIST) != 0; }));
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(true);
    HoldingTransferStart transfers;
    XDravikService::XgetInstance()->XaddDeviceServiceListener(&transfers);

    // The re-read, made without holding the proxy, counts a step of its own and is held as
    // its read of the values starts.
    std::thread heartbeat([&] {
        transfers.held = std::this_thread::get_id();
        managed->XupdateDeviceOnlineCount(C_deviceID, 0);
    });
    EXPECT_TRUE(transfers.gate.someoneWaits()) << "the re-read did not read the values";

    // Meanwhile an upgrade is loaded on a worker; the re-read goes on, and ends, while the
    // image is on its way. The device then restarts into the upgrade: the flag stays set.
    const upgradetest::Bytes image = upgradetest::xfwFile(0x5021, upgradetest::imageBlocks(3));
    auto firmware = loadedPlatformFirmware(home.file(), image, "4.2", OrvaneDravikFWUpgradeType_CPU);
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    EXPECT_TRUE(eventually([&] { return requestsFor(XDravikDSPDeviceProxy::C_cpuFirmwareFileName) > 0; })) << "the upgrade did not begin";
    transfers.gate.release();
    heartbeat.join();
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    const bool upgraded = eventually([&] { return requestsFor("/Dev/FirmwareRun") > 0; });
    XDravikService::XgetInstance()->XremoveDeviceServiceListener(&transfers);
    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_LOADING_NETLIST, false);
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(false);

    EXPECT_TRUE(upgraded) << "the upgrade was not asked for";
    EXPECT_TRUE(proxy->XisDeviceLoadingInProgress()) << "the re-read's end ended the upgrade's load";
}

struct PartsCase
{
    const char* name;
    const char* cpuVersion;  // the device's CPU firmware
    const char* mainVersion; // the device's main board
    OrvaneDravikFWUpgradeType type;
    std::vector<std::string> files; // transferred, in order
    const char* announced;          // the upgrade type of the set request, or null for none
    bool run;                       // the older run request sent
};

class DravikDSPProxyFirmwareParts : public DravikDSPProxyChecks, public testing::WithParamInterface<PartsCase>
{
};

TEST_P(DravikDSPProxyFirmwareParts, TheFirmwarePartsFollowTheUpgradeTypeAndTheDevicesVersions)
{
    const PartsCase& c = GetParam();
    own->XsetDeviceVersion(juce::String(c.cpuVersion));
    own->XsetDeviceMainBoardVersion(c.mainVersion);
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    const upgradetest::Bytes image = upgradetest::xfwFile(0x5021, upgradetest::imageBlocks(9));
    XDravikFirmware::Ptr firmware;
    if (c.type == OrvaneDravikFWUpgradeType_FrontPanelOrIOCard)
    {
        firmware = new XDravikFirmware();
        const juce::File xfw = home.child("panel.xfw");
        ASSERT_TRUE(upgradetest::writeFile(xfw, image));
        juce::String error;
        ASSERT_TRUE(firmware->XloadXFWFirmwareFile(c.type, xfw, error)) << error;
    }
    else
    {
        firmware = loadedPlatformFirmware(home.file(), image, "4.2", c.type);
    }
    const size_t before = control.calls().size();
    const size_t requestsBefore = requestsFor("/Dev/FirmwareRun");

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    std::vector<std::string> uploaded;
    std::string announced;
    bool run = false;
    // Requests sent without waiting for their answer reach the device a little later.
    if (c.announced != nullptr || c.run)
        EXPECT_TRUE(eventually([&] { return requestsFor("/Dev/FirmwareRun") > requestsBefore; }));
    const auto calls = control.calls();
    for (size_t i = before; i < calls.size(); ++i)
    {
        if (calls[i].operation == "upload" && calls[i].numbers[0] == 0)
            uploaded.push_back(calls[i].target);
        if (calls[i].target == "/Dev/FirmwareRun")
        {
            if (calls[i].command == DravikCommand_SetStr)
                announced = calls[i].data;
            else
                run = true;
        }
    }
    EXPECT_EQ(uploaded, c.files);
    EXPECT_EQ(announced, c.announced == nullptr ? "" : c.announced);
    EXPECT_EQ(run, c.run);
    EXPECT_EQ(proxy->XisDeviceLoadingInProgress(), true); // the device now restarts into the upgrade
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DravikDSPProxyFirmwareParts,
    testing::Values(
        PartsCase { "cpuAndMain", "4.10.0", "4.1", OrvaneDravikFWUpgradeType_CPUAndMainBoard,
                    { "/root/tmp/Firmware.zip", "/root/tmp/board/mainboard.xfw" }, "2", false },
        PartsCase { "cpuAndMainOfTheSameVersion", "4.10.0", "4.2", OrvaneDravikFWUpgradeType_CPUAndMainBoard,
                    { "/root/tmp/Firmware.zip" }, "1", false },
        PartsCase { "cpuAndMainOnABoardWithoutNetworkUpgrade", "4.10.0", "3.4", OrvaneDravikFWUpgradeType_CPUAndMainBoard,
                    { "/root/tmp/Firmware.zip" }, "1", false },
        PartsCase { "mainOfTheSameVersion", "4.10.0", "4.2", OrvaneDravikFWUpgradeType_MainBoard, {}, "0", false },
        PartsCase { "mainOfTheSameVersionOlderCPU", "4.0.0", "4.2", OrvaneDravikFWUpgradeType_MainBoard, {}, nullptr, false },
        PartsCase { "cpuOlderCPU", "4.0.0", "4.2", OrvaneDravikFWUpgradeType_CPU, { "/root/tmp/Firmware.zip" }, nullptr, true },
        PartsCase { "panelOlderCPU", "4.0.0", "4.2", OrvaneDravikFWUpgradeType_FrontPanelOrIOCard,
                    { "/root/tmp/board/io-fp.xfw" }, nullptr, false },
        PartsCase { "panel", "4.10.0", "4.2", OrvaneDravikFWUpgradeType_FrontPanelOrIOCard,
                    { "/root/tmp/board/io-fp.xfw" }, "3", false }),
    [](const auto& info) { return std::string(info.param.name); });

class DravikDSPProxyDeployment : public DravikDSPProxyChecks
{
protected:
    /** Deploys with force a netlist, a schematic with the group IDs, one preset and no
        third-party names to the scripted device. */
    bool deploy(XDravikDSPDeviceProxy* proxy, const juce::Array<juce::int64>& groups, std::vector<LoggedLine>& lines,
                bool lorrinConfig = false)
    {
        XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
        netlist->XinitializeNetlistHeader(C_deviceID, 1);
        netlist->XwriteParameterTarget("/DSP/Gain_0/12/0/3/0/9", 1);
        XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
        schematic->XsetDeviceID(C_deviceID, "P", 1000);
        std::memcpy(schematic->XcreateSchematicBuffer(4), "<S/>", 4);
        schematic->XsetProjectGroupID(groups);
        XDSPDravikPreset::Ptr preset = new XDSPDravikPreset();
        preset->XinitializePresetHeader(C_deviceID);
        EXPECT_TRUE(preset->XenablePreset(2, "P2", false));
        EXPECT_TRUE(preset->XwriteNextPresetValue(2, "/DSP/Gain_0/12/0/3/0/9", -1));
        XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
        config->XinitializeBuffer();
        bool deployed = false;
        lines = capturedLog([&] {
            deployed = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ForceLoadNetlistPresetSchematic,
                                                    juce::var(netlist.get()), juce::var(schematic.get()), juce::var(preset.get()),
                                                    juce::var(config.get()), lorrinConfig, "Hall", "");
        });
        return deployed;
    }

    std::vector<RecordingControlListener::Call> callsFor(const std::string& target)
    {
        std::vector<RecordingControlListener::Call> found;
        for (const auto& call : control.calls())
            if (call.target == target)
                found.push_back(call);
        return found;
    }
};

TEST_F(DravikDSPProxyDeployment, AtMost256GroupIDsGoAsEightByteBigEndianValues)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    juce::Array<juce::int64> groups;
    for (int i = 0; i < 300; ++i)
        groups.add(0x0102030405060700LL + i);
    std::vector<LoggedLine> lines;
    // The scripted device keeps no netlist to read back: the verification fails, after the IDs went.
    EXPECT_FALSE(deploy(proxy, groups, lines));
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: Netlist verification error")));

    // The device's service takes the buffer apart into the IDs it holds.
    std::vector<RecordingControlListener::Call> sent;
    for (const auto& call : control.calls())
        if (call.operation == "updateGroup")
            sent.push_back(call);
    ASSERT_EQ(sent.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(sent[0].connectionID, 256);
    juce::StringArray ids = juce::StringArray::fromTokens(juce::String(sent[0].target), false);
    ids.removeEmptyStrings();
    ASSERT_EQ(ids.size(), 256);
    EXPECT_EQ(ids[0], "102030405060700");
    EXPECT_EQ(ids[255], "1020304050607ff");
    // Sent with the third-party names as two zero bytes, as the configuration has none.
    const auto names = callsFor("/Dev/3rdPartyConfig");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].data, std::string(2, '\0'));
}

TEST_F(DravikDSPProxyDeployment, WithoutGroupIDsItFailsAfterNetlistAndPresetsWentAndShowsNoLoading)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    std::vector<LoggedLine> lines;
    EXPECT_FALSE(deploy(proxy, {}, lines));
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: error updating empty device group ID!")));
    EXPECT_EQ(callsFor("/Dev/Netlist").size(), 1u);
    EXPECT_EQ(callsFor("/Dev/Preset/3").size(), 1u); // preset 2, numbered from 1 on the wire
    const auto calls = control.calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const auto& c) { return c.operation == "updateGroup"; }));
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & LOCAL_STATUS_LOAD_ERROR, static_cast<std::uint32_t>(LOCAL_STATUS_LOAD_ERROR));
}

TEST_F(DravikDSPProxyChecks, ADeviceThatCannotTellItsConfigurationFailsToComeOnlineAfterThreeAttempts)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    std::mutex lock;
    std::vector<int> pauses;
    XProxyClock::XsetSleepSource([&](int ms) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            pauses.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    // A device that cannot tell the size of its netlist.
    device.texts = { { "/Dev/Netlist/Hash", "0123456789abcdef0123456789abcdef" }, { "/Dev/Netlist/Size", "-1" } };

    bool online = true;
    const auto lines = capturedLog([&] { online = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline); });
    XProxyClock::XsetSleepSource({});
    EXPECT_FALSE(online);
    const auto configLine = errorLine("XDravikDSPDeviceProxy->xcheckDSPDeviceOnlineAction: error reading device config!");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), configLine), 3);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy->XperformRemoteCommand: Online Full Read action failed after all retry.")));
    EXPECT_EQ(pauses, std::vector<int>({ 5000, 5000, 5000 }));
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_2);
}

TEST_F(DravikDSPProxyChecks, AProxyDeletedBetweenTwoOnlineAttemptsMakesNoFurtherAttempt)
{
    // The real clock: the pause between two attempts is five seconds.
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    device.texts = { { "/Dev/Netlist/Hash", "0123456789abcdef0123456789abcdef" }, { "/Dev/Netlist/Size", "-1" } };
    const size_t before = requestsFor("/Dev/Netlist/Size");

    std::atomic<int> result { -1 };
    std::thread online([&] {
        capturedLog([&] { result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline) ? 1 : 0; });
    });
    // The first attempt has asked; the manager goes (as the engine's end deletes it) while the
    // command fails or waits for its next attempt.
    const bool asked = eventually([&] { return requestsFor("/Dev/Netlist/Size") > before; });
    XDravikService::XgetInstance()->XremoveDeviceServiceListener(managed.get());
    managed.reset();
    online.join();

    ASSERT_TRUE(asked);
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(requestsFor("/Dev/Netlist/Size"), before + 1);
}

TEST_F(DravikDSPProxyDeployment, TheTouchPanelConfigurationGoesOnlyWhenItDiffersAndIsDeletedWhenNoLongerUsed)
{
    XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    const juce::File local(XSystemSetting::XgetInstance()->XgetSettingsFilePath(juce::String(C_deviceID) + "temp_LorrinConfig.xml"));
    ASSERT_TRUE(local.replaceWithText("<LORRIN/>"));
    const auto uploads = [this] {
        const auto calls = control.calls();
        return std::count_if(calls.begin(), calls.end(), [](const auto& c) {
            return c.operation == "upload" && c.target == "/root/data/LorrinConfig.xml" && c.numbers[0] == 0;
        });
    };
    std::vector<LoggedLine> lines;

    deploy(proxy, { 1 }, lines, true);
    EXPECT_EQ(uploads(), 1);
    // The check that verifies the deployment has read the file's hash from the device.
    EXPECT_EQ(proxy->XgetDeviceLorrinConfigFileHash(), XUtility::XgenerateFileHashCode(local));
    EXPECT_TRUE(proxy->XhasLorrinConfigFile());
    deploy(proxy, { 1 }, lines, true);
    EXPECT_EQ(uploads(), 1);

    deploy(proxy, { 1 }, lines, false);
    const auto calls = control.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& c) { return c.operation == "delete" && c.target == "/root/data/LorrinConfig.xml"; }),
              1);
    EXPECT_EQ(uploads(), 1);
}

// A current-value read the device refuses ends with no progress left shown: a read that
// fails part way never sends its last report, and "Reading Current Value" would stay shown.
TEST_F(DravikDSPProxyChecks, AFailedCurrentValueReadLeavesNoProgressShown)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(true);
    device.refused = { "/Dev/CurrentValue" };
    bool read = true;
    capturedLog([&] { read = proxy->XupdateAllDSPValueFromNetwork(); });
    device.refused.clear();
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(false);
    EXPECT_FALSE(read);
    EXPECT_GT(requestsFor("/Dev/CurrentValue"), 0u);
    XDeviceID* record = proxy->XgetDeviceIDObj();
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_FALSE(record->XisDeviceActionInProgress()) << "the failed read's progress is still shown, at "
                                                      << record->XgetDeviceCurrentProgress() << " \""
                                                      << record->XgetDeviceCurrentProgressName() << "\"";
}
/** Gives the given number of zero bytes, which pack to a few kilobytes. */
class ZeroStream : public juce::InputStream
{
public:
    explicit ZeroStream(juce::int64 length) : total(length) {}
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64>(0, total, newPosition);
        return true;
    }
    int read(void* destination, int maxBytes) override
    {
        const int count = static_cast<int>(juce::jmax<juce::int64>(0, juce::jmin<juce::int64>(maxBytes, total - position)));
        std::memset(destination, 0, static_cast<size_t>(count));
        position += count;
        return count;
    }

private:
    juce::int64 total;
    juce::int64 position = 0;
};

/** A zip archive of one entry, as the device keeps its project backup. */
std::string zipOf(juce::InputStream* entry)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(entry, 9, "ProjectFileBackup.xml", juce::Time(2024, 0, 1, 0, 0));
    juce::MemoryOutputStream packed;
    if (!builder.writeToStream(packed, nullptr))
        return {};
    return std::string(static_cast<const char*>(packed.getData()), packed.getDataSize());
}

// The project backup comes zipped from the device, which any peer may have written: a backup
// that unpacks to more than any document is refused before it is unpacked, with its line, and
// the local copy stays as it was; one of an ordinary size is unpacked into it.
TEST_F(DravikDSPProxyChecks, AProjectBackupThatUnpacksAbove64MiBIsNotUnpackedAndTheLocalCopyStays)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    constexpr juce::int64 C_bound = juce::int64(64) * 1024 * 1024;
    const std::string large = zipOf(new ZeroStream(C_bound + 1));
    ASSERT_FALSE(large.empty());
    ASSERT_LT(large.size(), size_t(1) << 20) << "the archive itself is small";
    device.put(XDravikDSPDeviceProxy::C_projectBackupFileName, large);
    const juce::File copy = home.child("backup.xml");
    ASSERT_TRUE(copy.replaceWithText("earlier copy"));

    bool fetched = true;
    const auto lines = capturedLog([&] {
        fetched = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchProjectBackup, copy.getFullPathName());
    });
    EXPECT_FALSE(fetched);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxy->xreadDeviceFileToLocalFile: device file /root/data/ProjectFileBackup.xml "
                                          "unpacks to 67108865 bytes, more than the 67108864 read into memory")));
    EXPECT_EQ(readText(copy), "earlier copy");

    const std::string project = "<PROJECT NAME=\"Hall\"/>";
    device.put(XDravikDSPDeviceProxy::C_projectBackupFileName, zipOf(new juce::MemoryInputStream(project.data(), project.size(), true)));
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchProjectBackup, copy.getFullPathName()));
    EXPECT_EQ(readText(copy), project);
}
} // namespace
