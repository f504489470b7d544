// The start block of the daemon log and the log package that "/CPU/Log/Prepare" builds.
#include "Board/BootLog.h"
#include "Commands/FileTransferCommand.h"
#include "Commands/LogPackage.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/SysCommand.h"

#include "support/InstalledLogicFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{
constexpr std::uint32_t C_SysCmdLogPrepare = 20;

class BootLogTest : public InstalledLogicFixture
{
protected:
    std::vector<std::string> startBlock()
    {
        console([&] { boot_log::write_start_block(*logic); });
        return daemonLogTexts();
    }
};

TEST_F(BootLogTest, StartBlockDescribesTheDevice)
{
    setText("/Dev/Name", "Hall A");
    setText("/Sys/TimeZone", "CET-1CEST");
    data->set_data(SET_DATA_SILENT, "/Sys/NTPEnable", 1);
    setText("/Dev/Password", "secret");
    const auto texts = startBlock();

    ASSERT_GE(texts.size(), 9u);
    EXPECT_EQ(texts[0], "=======================================  START OF LOG  "
                        "===========================================");
    EXPECT_EQ(texts[1], "DRAVIK MOSK1  MAC Address: " + NetworkMisc::get_hw_addr("eth0") + "  Serial #: SIM00000001");
    EXPECT_EQ(texts[2], "Dante Primary Address: 00:1D:C1:10:20:30  Dante Secondary Address: 00:1D:C1:10:20:31");
    EXPECT_EQ(texts[3].rfind("CPU Ver: 4.10.0  JUCE Ver: 4.9.0  DSP Ver: ", 0), 0u) << texts[3];
    EXPECT_NE(texts[3].find("  Mainboard Ver: 3.4  Frontpanel Ver: 1.2   OS Ver: N/A"), std::string::npos) << texts[3];
    EXPECT_EQ(texts[4], "Device Name: Hall A");
    EXPECT_EQ(texts[5], "Sampling Rate: 48kHz");
    EXPECT_EQ(texts[6], "Password Protected: Yes");
    EXPECT_EQ(texts[7], "NTP Enabled: Yes  Timezone: CET-1CEST");
    const std::vector<int> types = logic->get_slot_type();
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(texts[8], "Slot 1 Card Type: 0x01  Card Ver: " + logic->get_slot_version(0));
    EXPECT_TRUE(contains(texts, "Slot 6 Card Type: 0x0C  Card Ver: " + logic->get_slot_version(5)));
    // The password itself never reaches the log.
    EXPECT_EQ(daemonLog().find("secret"), std::string::npos);
}

TEST_F(BootLogTest, EmptySettingsAreNamedUnknown)
{
    setText("/Sys/TimeZone", "");
    const auto texts = startBlock();
    EXPECT_TRUE(contains(texts, "NTP Enabled: No  Timezone: Unknown"));
    EXPECT_TRUE(contains(texts, "Password Protected: No"));
}

class BootLogBoardTest : public BootLogTest
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.dantePrimary = {};
        info.danteSecondary = {};
        info.samplingRate = 3;
        info.serialNumber = "";
        info.frontPanel = false;
        return info;
    }
};

TEST_F(BootLogBoardTest, BoardWithoutDanteSerialOrPanelVersionSaysSo)
{
    const auto texts = startBlock();
    for (const std::string& line : texts)
        EXPECT_EQ(line.find("Dante"), std::string::npos) << line;
    EXPECT_TRUE(contains(texts, "Sampling Rate: Unknown"));
    EXPECT_EQ(texts[1], "DRAVIK MOSK1  MAC Address: " + NetworkMisc::get_hw_addr("eth0") + "  Serial #: Unknown");
    EXPECT_NE(texts[2].find("  Frontpanel Ver: N/A"), std::string::npos) << texts[2];
}

// ---- Log package ---------------------------------------------------------------------------

/** A named thing done to the package's downloads, in a table of cases; it gets the package's size. */
struct DownloadStep
{
    const char* name;
    std::function<void(uint32_t size)> run;
};

class LogPackageTest : public InstalledLogicFixture
{
protected:
    /** The time downloads are measured with; tests move it on by hand. */
    FileTransferSysMsg::Clock::time_point now = FileTransferSysMsg::Clock::now();

    void SetUp() override
    {
        InstalledLogicFixture::SetUp();
        FileTransferSysMsg::set_download_clock([this] { return now; });
    }

    void TearDown() override
    {
        FileTransferSysMsg::set_download_clock({});
        InstalledLogicFixture::TearDown();
    }

    std::string prepare(OrvaneDravikCommandID cmd)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NONE, cmd, "/CPU/Log/Prepare", DataModelValue()));
        std::unique_ptr<ISysMsg> command(sys_command_factory(C_SysCmdLogPrepare)());
        return console([&] { command->process(msg); });
    }

    /** One chunk of the package as the device protocol's download takes it; its result code
        comes back in result. */
    std::string downloadChunk(uint32_t start, uint32_t end, uint32_t total, int32_t& result)
    {
        std::unique_ptr<FileMsg> file(new FileMsg(MsgCallback(), DravikCommand_DownloadFile, "/CPU/File/Download",
                                                  "./tmp/orvane_log.tar.gz"));
        file->start = start;
        file->end = end;
        file->total = total;
        std::unique_ptr<Msg> msg(std::move(file));
        console([&] { FileTransferSysMsg().process(msg); });
        result = msg->result;
        const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(msg->value);
        return std::string(bytes.begin(), bytes.end());
    }

    /** The daemon log as the package holds it. */
    std::string packedDaemonLog()
    {
        std::string content;
        dravik::io::runShellCapture("tar xzOf ./tmp/orvane_log.tar.gz orvane.log", content);
        return content;
    }

    /** Packs the logs with a write and answers the package's size. */
    uint32_t packForDownload()
    {
        EXPECT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\n"));
        EXPECT_TRUE(writeDevice("/root/tmp/orvane_runtime.log", "runtime lines\n"));
        prepare(DravikCommand_Set);
        const std::string package = readDevice("/root/tmp/orvane_log.tar.gz");
        EXPECT_GT(package.size(), 2u);
        return static_cast<uint32_t>(package.size());
    }

    /** Runs each step beside a download of the package whose first chunk ends at firstEnd(size):
        a read while it runs packs nothing, the download then gets the package it began on, and a
        read after it packs the logs as they are then. */
    void expectEachStepLeavesTheDownloadRunning(const DownloadStep* begin, const DownloadStep* end,
                                                    uint32_t (*firstEnd)(uint32_t size))
    {
        for (const DownloadStep* c = begin; c != end; ++c)
        {
            SCOPED_TRACE(c->name);
            const uint32_t size = packForDownload();
            const std::string package = readDevice("/root/tmp/orvane_log.tar.gz");
            const uint32_t split = firstEnd(size);
            int32_t result = -1;
            std::string followed = downloadChunk(0, split, size, result);
            ASSERT_EQ(0, result);
            c->run(size);

            ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "lines written meanwhile\n"));
            EXPECT_EQ("", prepare(DravikCommand_Get));
            followed += downloadChunk(split, size, size, result);
            EXPECT_EQ(0, result);
            EXPECT_EQ(package, followed);

            prepare(DravikCommand_Get);
            EXPECT_EQ(packedDaemonLog(), "lines written meanwhile\n");
        }
    }

    /** The names and contents tar finds in the package. */
    std::string listing()
    {
        std::string out;
        dravik::io::runShellCapture("tar tzf ./tmp/orvane_log.tar.gz", out);
        return out;
    }
};

TEST_F(LogPackageTest, AnyWritePacksBothLogsUnderTheirBareNames)
{
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\n"));
    ASSERT_TRUE(writeDevice("/root/tmp/orvane_runtime.log", "runtime lines\n"));

    const std::string out = prepare(DravikCommand_Run);
    EXPECT_NE(out.find("[DEBUG] Cannot removing previous log package file\n"), std::string::npos);
    EXPECT_NE(out.find("[DEBUG] Cannot removing previous log package tmp file\n"), std::string::npos);
    EXPECT_EQ(listing(), "orvane.log\norvane_runtime.log\n");
    EXPECT_FALSE(deviceFile("/root/tmp/orvane_log.tmp").exists());

    // A second request replaces the package with the logs as they are now.
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\nmore\n"));
    const std::string again = prepare(DravikCommand_Set);
    EXPECT_EQ(again.find("Cannot removing previous log package file"), std::string::npos);
    std::string content;
    dravik::io::runShellCapture("tar xzOf ./tmp/orvane_log.tar.gz orvane.log", content);
    EXPECT_EQ(content, "daemon lines\nmore\n");
}

// With no download of the package running, a read packs the logs as any other command does.
TEST_F(LogPackageTest, AReadWithNoDownloadRunningPacksTheLogs)
{
    ASSERT_TRUE(writeDevice("/root/tmp/orvane_runtime.log", "runtime lines\n"));
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
    {
        SCOPED_TRACE(cmd);
        const std::string lines = "daemon lines before read " + std::to_string(cmd) + "\n";
        ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", lines));
        const std::string out = prepare(cmd);
        EXPECT_NE(out.find("[DEBUG] Cannot removing previous log package tmp file\n"), std::string::npos) << out;
        EXPECT_EQ(listing(), "orvane.log\norvane_runtime.log\n");
        std::string content;
        dravik::io::runShellCapture("tar xzOf ./tmp/orvane_log.tar.gz orvane.log", content);
        EXPECT_EQ(content, lines);
    }
}

// A peer that reads the key while the package is being downloaded in chunks: the package stays
// the one the download started on, although the logs have grown since. Once the last chunk is
// served, a read packs again.
TEST_F(LogPackageTest, AReadDuringADownloadLeavesThePackageBeingDownloaded)
{
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\n"));
    ASSERT_TRUE(writeDevice("/root/tmp/orvane_runtime.log", "runtime lines\n"));
    prepare(DravikCommand_Set);
    const std::string package = readDevice("/root/tmp/orvane_log.tar.gz");
    ASSERT_GT(package.size(), 2u);
    const auto size = static_cast<uint32_t>(package.size());
    const uint32_t half = size / 2;

    int32_t result = -1;
    std::string downloaded = downloadChunk(0, half, size, result);
    EXPECT_EQ(0, result);
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\n" + std::string(5000, 'x') + "\n"));
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
        EXPECT_EQ("", prepare(cmd)) << cmd;
    downloaded += downloadChunk(half, size, size, result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(package, downloaded);

    prepare(DravikCommand_Get);
    std::string content;
    dravik::io::runShellCapture("tar xzOf ./tmp/orvane_log.tar.gz orvane.log", content);
    EXPECT_EQ(content, "daemon lines\n" + std::string(5000, 'x') + "\n");
}
// Whatever way a download stops, a read afterwards packs the logs as they are then.
TEST_F(LogPackageTest, AReadPacksAgainOnceTheDownloadHasEnded)
{
    const DownloadStep cases[] = {
        {"its last chunk is served",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(size / 2, size, size, result);
             EXPECT_EQ(0, result);
         }},
        {"its next chunk is refused",
         [this](uint32_t size) {
             // A chunk that ends before it begins is refused whatever the file holds.
             int32_t result = -1;
             downloadChunk(size / 2, size / 2 - 1, size, result);
             EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, result);
         }},
        {"a write packs the package anew",
         [this](uint32_t) { prepare(DravikCommand_Set); }},
        {"a write packs the package anew and the next chunk is refused",
         [this](uint32_t size) {
             prepare(DravikCommand_Set);
             int32_t result = -1;
             downloadChunk(size / 2, size, size, result);
             EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, result);
         }},
        {"the peer sends no chunk for the stall limit",
         [this](uint32_t) { now += FileTransferSysMsg::C_DownloadStallLimit; }},
    };
    for (const DownloadStep& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t size = packForDownload();
        int32_t result = -1;
        downloadChunk(0, size / 2, size, result);
        ASSERT_EQ(0, result);
        ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\nlines written meanwhile\n"));
        c.run(size);

        ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "lines after the download\n"));
        EXPECT_NE(prepare(DravikCommand_Get).find("[DEBUG] Cannot removing previous log package tmp file\n"),
                  std::string::npos);
        EXPECT_EQ(packedDaemonLog(), "lines after the download\n");
    }
}

// The stall limit counts from the last chunk served, not from the first: a slow peer that keeps
// asking keeps its package.
TEST_F(LogPackageTest, ADownloadStallsOnlyWhenNoChunkCameForTheLimit)
{
    const uint32_t size = packForDownload();
    const uint32_t third = size / 3;
    int32_t result = -1;
    std::string downloaded = downloadChunk(0, third, size, result);
    ASSERT_EQ(0, result);
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "lines written meanwhile\n"));

    now += FileTransferSysMsg::C_DownloadStallLimit - std::chrono::seconds(1);
    EXPECT_EQ("", prepare(DravikCommand_Get));
    downloaded += downloadChunk(third, 2 * third, size, result);
    ASSERT_EQ(0, result);
    now += FileTransferSysMsg::C_DownloadStallLimit - std::chrono::seconds(1);
    EXPECT_EQ("", prepare(DravikCommand_Get));
    downloaded += downloadChunk(2 * third, size, size, result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(packedDaemonLog(), "daemon lines\n");
    EXPECT_EQ(downloaded, readDevice("/root/tmp/orvane_log.tar.gz"));

    // A second download, given up after its first chunk.
    downloadChunk(0, third, size, result);
    ASSERT_EQ(0, result);
    now += FileTransferSysMsg::C_DownloadStallLimit;
    prepare(DravikCommand_Get);
    EXPECT_EQ(packedDaemonLog(), "lines written meanwhile\n");
}

// Two peers fetch the package at once. Whatever the second one does, the first one's download
// still runs: a read leaves the package alone, and the first peer gets the package it began on.
TEST_F(LogPackageTest, OverlappingDownloadsAreCountedEachOnItsOwn)
{
    const DownloadStep cases[] = {
        {"the second takes the package in one chunk",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(0, size, size, result);
             EXPECT_EQ(0, result);
         }},
        {"the second takes it in two chunks",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(0, size / 3, size, result);
             EXPECT_EQ(0, result);
             downloadChunk(size / 3, size, size, result);
             EXPECT_EQ(0, result);
         }},
        {"the second's first chunk is refused",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(0, size / 3, size + 1, result);
             EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, result);
         }},
        {"the second's next chunk is refused",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(0, size / 3, size, result);
             EXPECT_EQ(0, result);
             downloadChunk(size / 3, size / 3 - 1, size, result);
             EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, result);
         }},
    };
    expectEachStepLeavesTheDownloadRunning(std::begin(cases), std::end(cases),
                                           [](uint32_t size) { return size / 2; });
}

TEST_F(LogPackageTest, AChunkThatContinuesNoRunningDownloadEndsNone)
{
    // Chunks carry no peer: a chunk belongs to the download it continues, and one that
    // continues none (another peer's part of the file, or the next chunk of a download that
    // ended already) must leave the running download alone.
    const DownloadStep cases[] = {
        {"another peer asks for the package's tail only",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(size - 10, size, size, result);
             EXPECT_EQ(0, result);
         }},
        {"a download of the same package that ended asks for more",
         [this](uint32_t size) {
             int32_t result = -1;
             downloadChunk(0, size / 2, size, result);
             ASSERT_EQ(0, result);
             downloadChunk(size / 2, size / 2 - 1, size, result);
             EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, result);
             downloadChunk(size / 2, size, size, result);
             EXPECT_EQ(0, result);
         }},
    };
    // The download followed begins with a third, so that the step's own downloads never stand
    // where it does.
    expectEachStepLeavesTheDownloadRunning(std::begin(cases), std::end(cases),
                                           [](uint32_t size) { return size / 3; });
}

TEST_F(LogPackageTest, TheNextChunkOfADownloadARepackEndedLeavesTheNewDownloadRunning)
{
    // Both downloads ask for the same chunks, as a peer with a fixed chunk size does: the old
    // one's next chunk begins where the new one's does, and only the size it asks for tells
    // them apart.
    const uint32_t oldSize = packForDownload();
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "daemon lines\n" + std::string(3000, 'y') + "\n"));
    int32_t result = -1;
    const uint32_t chunk = oldSize / 2;
    downloadChunk(0, chunk, oldSize, result);
    ASSERT_EQ(0, result);
    prepare(DravikCommand_Set);
    const std::string package = readDevice("/root/tmp/orvane_log.tar.gz");
    const uint32_t size = static_cast<uint32_t>(package.size());
    ASSERT_GT(size, oldSize);
    std::string downloaded = downloadChunk(0, chunk, size, result);
    ASSERT_EQ(0, result);

    downloadChunk(chunk, oldSize, oldSize, result);
    EXPECT_EQ(FileTransferSysMsg::C_ResultIoFailed, result) << "the old package is gone";
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "lines written meanwhile\n"));
    EXPECT_EQ("", prepare(DravikCommand_Get));
    downloaded += downloadChunk(chunk, size, size, result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(package, downloaded);
}

TEST_F(LogPackageTest, DownloadsNeverFinishedDoNotPileUp)
{
    const uint32_t size = packForDownload();
    int32_t result = -1;
    for (std::size_t i = 0; i < 3 * FileTransferSysMsg::C_MaxDownloadsFollowed; ++i)
    {
        downloadChunk(0, 1, size, result);
        ASSERT_EQ(0, result);
    }
    EXPECT_EQ(FileTransferSysMsg::downloads_followed(), FileTransferSysMsg::C_MaxDownloadsFollowed);

    // Past the stall limit any chunk drops them, one that begins no download too.
    now += FileTransferSysMsg::C_DownloadStallLimit;
    downloadChunk(0, size, size, result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(FileTransferSysMsg::downloads_followed(), 0u);
}
namespace
{
/** One chunk of any file of the device, as the device protocol's download takes it. */
int32_t chunkOf(const std::string& path, uint32_t start, uint32_t end, uint32_t total)
{
    std::unique_ptr<FileMsg> file(new FileMsg(MsgCallback(), DravikCommand_DownloadFile, "/CPU/File/Download", path));
    file->start = start;
    file->end = end;
    file->total = total;
    std::unique_ptr<Msg> msg(std::move(file));
    FileTransferSysMsg().process(msg);
    return msg->result;
}

void deleteFile(const std::string& path)
{
    std::unique_ptr<Msg> msg(new FileMsg(MsgCallback(), DravikCommand_DeleteFile, "/CPU/File/Delete", path));
    FileTransferSysMsg().process(msg);
}
} // namespace

TEST_F(LogPackageTest, StalledDownloadsOfFilesNoLongerThereAreDroppedByAChunkOfAnotherFile)
{
    // Files downloaded a little and then deleted get no chunk of their own again.
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "part" + std::to_string(i) + ".bin";
        ASSERT_TRUE(writeDevice("/root/tmp/" + name, std::string(64, 'p')));
        ASSERT_EQ(0, chunkOf("./tmp/" + name, 0, 1, 64));
        deleteFile("./tmp/" + name);
    }
    EXPECT_EQ(FileTransferSysMsg::downloads_followed(), 40u);
    const uint32_t size = packForDownload();
    now += FileTransferSysMsg::C_DownloadStallLimit;
    int32_t result = -1;
    downloadChunk(0, size, size, result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(FileTransferSysMsg::downloads_followed(), 0u);
}

TEST_F(LogPackageTest, ADownloadBegunWhenAsManyAsCanBeFollowedRunIsFollowedInPlaceOfTheOldest)
{
    const uint32_t size = packForDownload();
    const std::string package = readDevice("/root/tmp/orvane_log.tar.gz");
    int32_t result = -1;
    for (std::size_t i = 0; i < FileTransferSysMsg::C_MaxDownloadsFollowed; ++i)
    {
        downloadChunk(0, 1, size, result);
        ASSERT_EQ(0, result);
    }
    now += std::chrono::seconds(1);
    std::string downloaded = downloadChunk(0, size / 2, size, result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(FileTransferSysMsg::downloads_followed(), FileTransferSysMsg::C_MaxDownloadsFollowed);
    // The ones never carried on stall first; the one that took a place still runs.
    now += FileTransferSysMsg::C_DownloadStallLimit - std::chrono::seconds(1);
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "lines written meanwhile\n"));
    EXPECT_EQ("", prepare(DravikCommand_Get));
    downloaded += downloadChunk(size / 2, size, size, result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(package, downloaded);
}
} // namespace
