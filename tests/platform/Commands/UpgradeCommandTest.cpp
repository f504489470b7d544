// "/Dev/FirmwareRun": the hand-over to the upgrade tool with its command line, the processor
// upgrade flashed by the daemon (and what it refuses), and the report of the upgrade log at the
// next start.
#include "Commands/UpgradeCommand.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/SysCommand.h"

#include "board/XCtlInterfaceLayout.h"

#include "support/InstalledLogicFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace firmware_upgrade;

namespace
{
constexpr std::uint32_t C_SysCmdUpgrade = 5;

/** One tar block set: a header with a valid checksum, one data block, two end blocks. */
std::string tar_archive()
{
    std::string header(512, '\0');
    std::memcpy(&header[0], "app/run.sh", 10);
    std::memcpy(&header[100], "0000644", 7);
    std::memcpy(&header[108], "0000000", 7);
    std::memcpy(&header[116], "0000000", 7);
    std::memcpy(&header[124], "00000000004", 11);
    std::memcpy(&header[136], "00000000000", 11);
    header[156] = '0';
    std::memcpy(&header[257], "ustar", 5);
    std::memset(&header[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    std::memcpy(&header[148], field, 7);
    std::string data(512, '\0');
    std::memcpy(&data[0], "true", 4);
    return header + data + std::string(1024, '\0');
}

/** A processor image: the header, a DSP segment of `dspBytes` (a counting pattern) and the
    application segment. */
std::string cpu_image(size_t dspBytes, const std::string& app)
{
    std::string image = "HEADER0123";
    image.reserve(image.size() + dspBytes + app.size());
    for (size_t i = 0; i < dspBytes; ++i)
        image.push_back(static_cast<char>(i * 7 + 3));
    return image + app;
}

class UpgradeCommandTest : public InstalledLogicFixture
{
protected:
    void SetUp() override
    {
        InstalledLogicFixture::SetUp();
        Hooks hooks;
        hooks.exec = [this](const std::vector<std::string>& argv) {
            execs.push_back(argv);
            return ENOENT;
        };
        hooks.park = [this]() { ++parks; };
        hooks.pause = [](std::chrono::milliseconds) {};
        set_hooks(hooks);
    }

    void TearDown() override
    {
        set_hooks(Hooks());
        InstalledLogicFixture::TearDown();
    }

    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const std::string& value)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, "/Dev/FirmwareRun", DataModelValue(value)));
        std::unique_ptr<ISysMsg> command(sys_command_factory(C_SysCmdUpgrade)());
        lastConsole = console([&] { command->process(msg); });
        return msg;
    }

    void put_archive(const std::string& devicePath, const std::string& entryName, const std::string& content)
    {
        juce::ZipFile::Builder builder;
        juce::MemoryBlock data(content.data(), content.size());
        builder.addEntry(new juce::MemoryInputStream(data, true), 0, entryName, juce::Time(2024, 0, 1, 0, 0));
        const juce::File file = deviceFile(devicePath);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream zip(file);
        ASSERT_TRUE(zip.openedOk());
        ASSERT_TRUE(builder.writeToStream(zip, nullptr));
    }

    bool unzipAvailable() const { return ::access("/usr/bin/unzip", X_OK) == 0 || ::access("/bin/unzip", X_OK) == 0; }

    bool hasShellLine(const std::string& line) const
    {
        const auto all = shellLines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    std::vector<std::vector<std::string>> execs;
    int parks = 0;
    std::string lastConsole;
};

TEST_F(UpgradeCommandTest, MainBoardModeHandsOverWithTheToolsCommandLineAndRemovesTheOldLog)
{
    ASSERT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", "[CPU] Update Failed\n"));
    const auto msg = run(DravikCommand_SetStr, "0");

    ASSERT_EQ(execs.size(), 1u);
    const std::vector<std::string> expected{"/root/DravikUpgrade2", "0", "/root/tmp/board/mainboard.xfw",
                                            "DRAVIK MOSK1", "4.10.0", "3.4"};
    EXPECT_EQ(execs[0], expected);
    EXPECT_NE(lastConsole.find("[DEBUG] Removing previous upgrade log file ...\n"), std::string::npos);
    EXPECT_NE(lastConsole.find("[DEBUG] Network upgrade for Mainboard Only.\n"), std::string::npos);
    EXPECT_NE(lastConsole.find("[DEBUG] execl: /root/DravikUpgrade2 0 /root/tmp/board/mainboard.xfw DRAVIK MOSK1 "
                               "4.10.0 3.4\n"),
              std::string::npos);
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_upgrade.log").exists());
    // The exec failed here: the daemon goes on and says so in the answer.
    EXPECT_EQ(msg->result, SYS_MSG_FAILED);
}

TEST_F(UpgradeCommandTest, BoardModesHandTheFrontPanelAndSlotVersionsOver)
{
    const std::string versions = "1.2;" + logic->get_slot_version(0) + ";" + logic->get_slot_version(1) + ";" +
                                 logic->get_slot_version(2) + ";" + logic->get_slot_version(3) + ";" +
                                 logic->get_slot_version(4) + ";" + logic->get_slot_version(5);
    const struct
    {
        const char* mode;
        const char* toolMode;
        const char* file;
        const char* line;
    } cases[] = {
        {"3", "1", "/root/tmp/board/io-fp.xfw", "Network upgrade for individual IO cards/Frontpanel."},
        {"7", "2", "/root/tmp/board/io.zip", "Network upgrade for all BIOS package."},
        {" 7abc", "2", "/root/tmp/board/io.zip", "Network upgrade for all BIOS package."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        execs.clear();
        run(DravikCommand_SetStr, c.mode);
        ASSERT_EQ(execs.size(), 1u);
        const std::vector<std::string> expected{"/root/DravikUpgrade2", c.toolMode, c.file, "DRAVIK MOSK1", "4.10.0",
                                                versions};
        EXPECT_EQ(execs[0], expected);
        EXPECT_NE(lastConsole.find(c.line), std::string::npos);
    }
}

namespace
{
/** Whether the process ignores the signal, by its status in the process table. */
bool ignores(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

std::string program_name(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}
} // namespace

TEST_F(UpgradeCommandTest, ThePackageModeEndsAnEngineThatIgnoresSigtermBeforeTheHandOver)
{
    // An engine that goes on running through the upgrade would go on driving devices while the
    // board is flashed: one that does not end on SIGTERM is killed.
    const juce::File program = deviceFile("/root/tmp/engine/DravikControlDevice");
    ASSERT_TRUE(program.getParentDirectory().createDirectory());
    ASSERT_TRUE(juce::File("/bin/sleep").copyFileTo(program));
    ASSERT_TRUE(program.setExecutePermission(true));
    const std::string script = "trap '' TERM; exec '" + program.getFullPathName().toStdString() + "' 600";
    std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    pid_t engine = -1;
    ASSERT_EQ(0, ::posix_spawn(&engine, "/bin/sh", nullptr, nullptr, argv.data(), environ));
    struct Reap
    {
        pid_t pid;
        ~Reap()
        {
            if (pid <= 0)
                return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{engine};
    ASSERT_TRUE(dravik::test::eventually([&] {
        return program_name(engine) == std::string(ctl_channel::C_EngineProcessName).substr(0, 15) && ignores(engine, SIGTERM);
    }));
    ASSERT_TRUE(writeDevice("/root/tmp/DravikControlDevice.pid", std::to_string(engine) + "\n"));

    int statusAtHandOver = 0;
    pid_t endedAtHandOver = 0;
    set_hooks([&] {
        Hooks hooks;
        hooks.exec = [&](const std::vector<std::string>& argv) {
            endedAtHandOver = ::waitpid(engine, &statusAtHandOver, WNOHANG);
            execs.push_back(argv);
            return ENOENT;
        };
        hooks.park = [this]() { ++parks; };
        hooks.pause = [](std::chrono::milliseconds) {};
        return hooks;
    }());
    run(DravikCommand_SetStr, "7");

    ASSERT_EQ(execs.size(), 1u);
    ASSERT_EQ(endedAtHandOver, engine) << "the engine still ran when the tool took over";
    reap.pid = 0; // reaped by the hook's wait
    EXPECT_TRUE(WIFSIGNALED(statusAtHandOver) && WTERMSIG(statusAtHandOver) == SIGKILL);
    EXPECT_FALSE(deviceFile("/root/tmp/DravikControlDevice.pid").exists());
    const size_t stopping = lastConsole.find("[DEBUG] Stopping DravikControlDevice\n");
    const size_t killing = lastConsole.find("[DEBUG] DravikControlDevice did not end on SIGTERM: killing it.\n");
    const size_t handOver = lastConsole.find("[DEBUG] execl: /root/DravikUpgrade2 2 /root/tmp/board/io.zip");
    ASSERT_NE(stopping, std::string::npos) << lastConsole;
    ASSERT_NE(killing, std::string::npos) << lastConsole;
    EXPECT_LT(stopping, killing);
    EXPECT_LT(killing, handOver);
}

TEST_F(UpgradeCommandTest, ModesOutsideTheTableAndOtherCommandsDoNothing)
{
    const struct
    {
        OrvaneDravikCommandID cmd;
        const char* value;
        int32_t result;
        bool logRemoved;
    } cases[] = {
        {DravikCommand_SetStr, "5", SYS_MSG_DONE, true},
        {DravikCommand_SetStr, "abc", SYS_MSG_REFUSED, false},
        {DravikCommand_SetStr, "", SYS_MSG_REFUSED, false},
        {DravikCommand_SetStr, "99999999999", SYS_MSG_REFUSED, false},
        {DravikCommand_Upload, "0", SYS_MSG_DONE, false},
        {DravikCommand_Get, "7", SYS_MSG_DONE, false},
        {DravikCommand_GetStr, "7", SYS_MSG_DONE, false},
        {DravikCommand_Download, "7", SYS_MSG_DONE, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", "old\n"));
        const auto msg = run(c.cmd, c.value);
        EXPECT_TRUE(execs.empty());
        EXPECT_EQ(msg->result, c.result);
        EXPECT_EQ(boost::get<std::string>(msg->value), c.value);
        EXPECT_EQ(deviceFile("/root/tmp/dravik_upgrade.log").exists(), !c.logRemoved);
        EXPECT_EQ(reboots, 0);
    }
}

TEST_F(UpgradeCommandTest, CpuUpgradeFlashesTheDspSegmentLogsSuccessAndReboots)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    setText("/Sys/Ip", "10.1.2.3");
    setText("/Dev/Name", "Hall A");
    data->set_data(SET_DATA_SILENT, "/Sys/NTPEnable", 1);
    const std::string app = tar_archive();
    const std::string image = cpu_image(C_DspSegmentSize, app);
    put_archive("/root/tmp/Firmware.zip", "dravik_unified_v4.10.0.xfw", image);
    micro->clearBusLog();

    run(DravikCommand_SetStr, "1");

    const std::string flash = readDevice("/dev/mtd0");
    ASSERT_GE(flash.size(), C_DspSegmentSize);
    EXPECT_TRUE(flash.compare(0, C_DspSegmentSize, image, C_ImageHeaderSize, C_DspSegmentSize) == 0);
    EXPECT_EQ(readDevice("/root/tmp/dravik_app.tar"), app);
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Successful [4.10.0 -> ]\n");
    EXPECT_TRUE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_TRUE(hasShellLine("flashcp -v ./tmp/dravik_dsp.bin /dev/mtd0"));
    EXPECT_TRUE(hasShellLine("SysReset"));
    EXPECT_EQ(reboots, 1);
    EXPECT_EQ(parks, 1);
    EXPECT_TRUE(execs.empty());
    EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {1}), 1u);
    EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {0}), 1u);
    EXPECT_EQ(micro->muted(), 1);
    EXPECT_NE(XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag() & DEVICE_STATUS_UPGRADING_FW, 0u);
    EXPECT_EQ(panelStatuses(), std::vector<int>{6});
    EXPECT_NE(lastConsole.find("[DEBUG] split out DSP segment: written = 5308416  read = 5308416\n"), std::string::npos);
    EXPECT_NE(lastConsole.find("[DEBUG] CPU Upgrade Result: [CPU] Update Successful [4.10.0 -> ]\n"), std::string::npos);

    // The backup: nine key and value lines, the NTP flag as a number.
    const auto backup = lines(readDevice("/root/tmp/dravik_backup.dat"));
    ASSERT_EQ(backup.size(), 18u);
    std::map<std::string, std::string> pairs;
    for (size_t i = 0; i + 1 < backup.size(); i += 2)
        pairs[backup[i]] = backup[i + 1];
    EXPECT_EQ(pairs.size(), 9u);
    EXPECT_EQ(pairs["/Sys/Ip"], "10.1.2.3");
    EXPECT_EQ(pairs["/Dev/Name"], "Hall A");
    EXPECT_EQ(pairs["/Sys/NTPEnable"], "1");
    EXPECT_EQ(pairs.count("/Dev/Password"), 1u);
}

TEST_F(UpgradeCommandTest, AnImageWithItsDspSegmentCutShortIsNeverFlashedNorReportedAsSuccess)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    deviceFile("/dev/mtd0").deleteFile();
    put_archive("/root/tmp/Firmware.zip", "dravik_unified_v4.10.0.xfw", cpu_image(C_DspSegmentSize - 4096, ""));

    run(DravikCommand_SetStr, "1");

    EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
    EXPECT_FALSE(hasShellLine("flashcp -v ./tmp/dravik_dsp.bin /dev/mtd0"));
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 1);
    EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {0}), 0u);
}

// The segments are written where the simulated device's "./tmp/dravik_dsp.bin" and
// "./tmp/dravik_app.tar" lead: a device that refuses every write, or one that keeps nothing of
// what it takes.
TEST_F(UpgradeCommandTest, ASegmentThatIsNotWrittenWholeIsNeverFlashedNorReportedAsSuccess)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    const struct
    {
        const char* segment;
        const char* leadsTo;
        std::string line;
    } cases[] = {
        {"/root/tmp/dravik_dsp.bin", "/dev/full", "[DEBUG] Cannot write file: ./tmp/dravik_dsp.bin\n"},
        {"/root/tmp/dravik_app.tar", "/dev/full", "[DEBUG] Cannot write file: ./tmp/dravik_app.tar\n"},
        {"/root/tmp/dravik_dsp.bin", "/dev/null",
         "[DEBUG] Firmware image segments do not match the image: ./tmp/dravik_unified_v4.10.0.xfw\n"},
        {"/root/tmp/dravik_app.tar", "/dev/null",
         "[DEBUG] Firmware image segments do not match the image: ./tmp/dravik_unified_v4.10.0.xfw\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.segment) + " -> " + c.leadsTo);
        deviceFile("/dev/mtd0").deleteFile();
        put_archive("/root/tmp/Firmware.zip", "dravik_unified_v4.10.0.xfw", cpu_image(C_DspSegmentSize, tar_archive()));
        const juce::File segment = deviceFile(c.segment);
        segment.deleteFile();
        ASSERT_EQ(0, ::symlink(c.leadsTo, segment.getFullPathName().toRawUTF8()));
        const size_t shellBefore = shellLines().size();
        const size_t ends = writesOf(C_cmdCpuUpgrade, {0});

        run(DravikCommand_SetStr, "1");
        segment.deleteFile();

        EXPECT_NE(lastConsole.find(c.line), std::string::npos) << lastConsole;
        const auto shell = shellLines();
        EXPECT_EQ(std::find(shell.begin() + static_cast<std::ptrdiff_t>(shellBefore), shell.end(),
                            "flashcp -v ./tmp/dravik_dsp.bin /dev/mtd0"),
                  shell.end());
        EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
        EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
        EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {0}), ends);
    }
}

TEST_F(UpgradeCommandTest, RunWithoutAPathShowsTheUpgradeStatusNamesTheFileAndEnds)
{
    ASSERT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", "[CPU] Update Failed\n"));
    micro->clearBusLog();
    const auto msg = run(DravikCommand_Run, "");

    EXPECT_EQ(panelStatuses(), std::vector<int>{6});
    EXPECT_EQ(lastConsole, "[DEBUG] CPU Upgrade filename = \n");
    // Nothing else happens: no flashing, no reboot, the log of the last upgrade stays, and the
    // message is answered as it came.
    EXPECT_EQ(msg->result, SYS_MSG_DONE);
    EXPECT_EQ(boost::get<std::string>(msg->value), "");
    EXPECT_TRUE(shellLines().empty());
    EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {1}), 0u);
    EXPECT_EQ(XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag() & DEVICE_STATUS_UPGRADING_FW, 0u);
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 0);
    EXPECT_EQ(parks, 0);
}

TEST_F(UpgradeCommandTest, WhateverFollowsAWholeDspSegmentTheDspSegmentIsFlashed)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    const struct
    {
        const char* what;
        std::string app;
    } cases[] = {
        {"no application segment", ""},
        {"application that is no archive", std::string(1024, 'x')},
        {"application cut inside a block", tar_archive().substr(0, 700)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        deviceFile("/dev/mtd0").deleteFile();
        const std::string image = cpu_image(C_DspSegmentSize, c.app);
        put_archive("/root/tmp/Firmware.zip", "dravik_unified_v4.10.0.xfw", image);
        const size_t ends = writesOf(C_cmdCpuUpgrade, {0});

        run(DravikCommand_SetStr, "1");

        const std::string flash = readDevice("/dev/mtd0");
        ASSERT_GE(flash.size(), C_DspSegmentSize);
        EXPECT_TRUE(flash.compare(0, C_DspSegmentSize, image, C_ImageHeaderSize, C_DspSegmentSize) == 0);
        EXPECT_EQ(readDevice("/root/tmp/dravik_app.tar"), c.app);
        EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Successful [4.10.0 -> ]\n");
        EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {0}), ends + 1);
    }
}

// unzip writes a member whose bytes fail their check all the same, and says so only in its
// exit status.
TEST_F(UpgradeCommandTest, AnArchiveThatDoesNotUnpackCleanlyIsNeverFlashed)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    const std::string image = cpu_image(C_DspSegmentSize, tar_archive());
    put_archive("/root/tmp/Firmware.zip", "dravik_unified_v4.10.0.xfw", image);
    // One byte of the stored image changed inside the archive.
    const juce::File zip = deviceFile("/root/tmp/Firmware.zip");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(zip.loadFileAsData(bytes));
    const std::string archive(static_cast<const char*>(bytes.getData()), bytes.getSize());
    const size_t at = archive.find("HEADER0123");
    ASSERT_NE(std::string::npos, at);
    static_cast<char*>(bytes.getData())[at + 5000] ^= 0x5A;
    ASSERT_TRUE(zip.replaceWithData(bytes.getData(), bytes.getSize()));

    run(DravikCommand_SetStr, "1");

    EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
    EXPECT_FALSE(hasShellLine("flashcp -v ./tmp/dravik_dsp.bin /dev/mtd0"));
    EXPECT_NE(lastConsole.find("[DEBUG] Cannot extract firmware file: /root/tmp/Firmware.zip\n"), std::string::npos)
        << lastConsole;
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {0}), 0u);
}

TEST_F(UpgradeCommandTest, AFlashThatFailsIsReportedAsAFailedUpgrade)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    put_archive("/root/tmp/Firmware.zip", "dravik_unified_v4.10.0.xfw", cpu_image(C_DspSegmentSize, tar_archive()));
    // The flash device cannot be written: it leads into a folder that does not exist.
    deviceFile("/dev/mtd0").deleteFile();
    ASSERT_TRUE(deviceFile("/dev").createDirectory());
    ASSERT_TRUE(deviceFile("/dev/gone/mtd0").createSymbolicLink(deviceFile("/dev/mtd0"), true));

    run(DravikCommand_SetStr, "1");

    EXPECT_TRUE(hasShellLine("flashcp -v ./tmp/dravik_dsp.bin /dev/mtd0"));
    EXPECT_NE(lastConsole.find("[DEBUG] Cannot flash firmware file: /root/tmp/Firmware.zip\n"), std::string::npos)
        << lastConsole;
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    EXPECT_EQ(writesOf(C_cmdCpuUpgrade, {0}), 0u);
}

TEST_F(UpgradeCommandTest, ImageLeftByAnEarlierUploadIsNotFlashed)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    ASSERT_TRUE(writeDevice("/root/tmp/dravik_unified_v4.9.0.xfw", cpu_image(C_DspSegmentSize, tar_archive())));
    put_archive("/root/tmp/Firmware.zip", "readme.txt", "no image in here");

    run(DravikCommand_SetStr, "1");

    EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_unified_v4.9.0.xfw").exists());
    EXPECT_NE(lastConsole.find("[DEBUG] Removed firmware image of an earlier upload: ./tmp/dravik_unified_v4.9.0.xfw\n"),
              std::string::npos)
        << lastConsole;
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
}

TEST_F(UpgradeCommandTest, ArchivePathFromTheNetworkNeverReachesAShell)
{
    const std::string hostile = "/root/tmp/x.zip; echo pwned > /root/tmp/pwned";
    run(DravikCommand_Run, hostile);

    EXPECT_FALSE(deviceFile("/root/tmp/pwned").exists());
    for (const std::string& line : shellLines())
        EXPECT_NE(line.compare(0, 4, "echo"), 0) << line;
    EXPECT_TRUE(hasShellLine("unzip -o '/root/tmp/x.zip; echo pwned > /root/tmp/pwned' -d ./tmp/"));
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");

    // A path a program would take for an option is refused before anything happens.
    const int rebootsBefore = reboots;
    const auto msg = run(DravikCommand_Run, "-d/tmp");
    EXPECT_EQ(msg->result, SYS_MSG_REFUSED);
    EXPECT_EQ(reboots, rebootsBefore);
}

TEST_F(UpgradeCommandTest, APathWithControlCharactersReachesUnzipAsOneArgument)
{
    // No shell reads the path, so a tab or a line feed in it is a character of the name like
    // any other.
    for (const std::string& path : {std::string("/root/tmp/fw\tnew.zip"), std::string("/root/tmp/fw\nnew.zip")})
    {
        SCOPED_TRACE(path);
        const int rebootsBefore = reboots;
        const auto msg = run(DravikCommand_Run, path);
        EXPECT_NE(msg->result, SYS_MSG_REFUSED);
        EXPECT_NE(lastConsole.find("CPU Upgrade filename = " + path), std::string::npos) << lastConsole;
        // The record of the commands is kept line by line: a line feed of the argument splits it.
        std::string recorded;
        for (const std::string& line : shellLines())
            recorded += line + "\n";
        EXPECT_NE(recorded.find("unzip -o " + dravik::io::shellQuote(path) + " -d ./tmp/\n"), std::string::npos) << recorded;
        EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
        EXPECT_EQ(reboots, rebootsBefore + 1);
    }
}

TEST_F(UpgradeCommandTest, CpuAndMainBoardModeHandsOverAfterTheCpuUpgradeEvenWhenItFailed)
{
    run(DravikCommand_SetStr, "2");

    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    ASSERT_EQ(execs.size(), 1u);
    EXPECT_EQ(execs[0][1], "0");
    EXPECT_EQ(execs[0][2], "/root/tmp/board/mainboard.xfw");
    // The exec failed: the device is rebooted rather than left without a system handler.
    EXPECT_EQ(reboots, 1);
}

// ---- What a processor image archive may unpack to -----------------------------------------

namespace
{
std::uint32_t le32_at(const std::string& b, size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

unsigned le16_at(const std::string& b, size_t at)
{
    return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8;
}

void put_le32(std::string& b, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<char>(value >> (8 * i));
}

size_t directory_end(const std::string& zip)
{
    for (size_t at = zip.size() - 22; at > 0; --at)
        if (le32_at(zip, at) == 0x06054b50)
            return at;
    return 0;
}

/** Makes the named member's local and central header claim that it unpacks to that many
    bytes; false when the directory names no such member. */
bool claim_unpacked_size(std::string& zip, const std::string& name, std::uint32_t bytes)
{
    const size_t end = directory_end(zip);
    const unsigned members = le16_at(zip, end + 10);
    size_t at = le32_at(zip, end + 16);
    for (unsigned i = 0; i < members && le32_at(zip, at) == 0x02014b50; ++i)
    {
        const unsigned nameLength = le16_at(zip, at + 28);
        if (zip.compare(at + 46, nameLength, name) == 0)
        {
            put_le32(zip, at + 24, bytes);
            put_le32(zip, le32_at(zip, at + 42) + 22, bytes);
            return true;
        }
        at += 46 + nameLength + le16_at(zip, at + 30) + le16_at(zip, at + 32);
    }
    return false;
}

/** Makes the directory's end count one member, whatever the directory holds. */
bool count_one_member(std::string& zip)
{
    const size_t end = directory_end(zip);
    zip[end + 8] = zip[end + 10] = 1;
    zip[end + 9] = zip[end + 11] = 0;
    return end != 0;
}

/** Makes the directory's end of the archive in the file count `counted` of the `entries` it
    holds: those after them are not among what the directory gives. */
bool count_first_members(const juce::File& zip, int entries, int counted)
{
    juce::MemoryBlock bytes;
    if (!zip.loadFileAsData(bytes) || bytes.getSize() <= 22)
        return false;
    auto* end = static_cast<unsigned char*>(bytes.getData()) + bytes.getSize() - 22;
    if (std::memcmp(end, "PK\x05\x06", 4) != 0 || end[8] != entries || end[10] != entries)
        return false;
    end[8] = end[10] = static_cast<unsigned char>(counted);
    return zip.replaceWithData(bytes.getData(), bytes.getSize());
}

using Members = std::vector<std::pair<std::string, std::string>>;

Members image_and_notes(int notes)
{
    Members members{{"dravik_unified_v4.10.0.xfw", cpu_image(C_DspSegmentSize, tar_archive())}};
    for (int i = 0; i < notes; ++i)
        members.push_back({"note" + std::to_string(i) + ".txt", "release note " + std::to_string(i)});
    return members;
}

/** The names of the files the folder holds. */
std::vector<std::string> files_in(const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        names.push_back(file.getFileName().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

class CpuArchiveBoundsTest : public UpgradeCommandTest
{
protected:
    /** Writes the members (deflated) into "/root/tmp/Firmware.zip", then lets patch change
        its bytes. */
    bool put_patched_archive(const Members& members, const std::function<bool(std::string&)>& patch)
    {
        juce::ZipFile::Builder builder;
        for (const auto& m : members)
        {
            juce::MemoryBlock data(m.second.data(), m.second.size());
            builder.addEntry(new juce::MemoryInputStream(data, true), 9, m.first, juce::Time(2024, 0, 1, 0, 0));
        }
        juce::MemoryOutputStream out;
        if (!builder.writeToStream(out, nullptr))
            return false;
        std::string bytes(static_cast<const char*>(out.getData()), out.getDataSize());
        if (!patch(bytes))
            return false;
        const juce::File file = deviceFile("/root/tmp/Firmware.zip");
        file.getParentDirectory().createDirectory();
        return file.replaceWithData(bytes.data(), bytes.size());
    }

    /** A file outside the device's folders, holding "precious", that the links of a case name. */
    juce::File precious_file_outside()
    {
        const juce::File victim = root.child("outside/victim.txt");
        EXPECT_TRUE(victim.getParentDirectory().createDirectory());
        EXPECT_TRUE(victim.replaceWithText("precious"));
        return victim;
    }

    /** The upgrade log is a file of its own, no link, and holds the text. */
    void expect_log_file_holding(const std::string& text)
    {
        struct stat info {};
        ASSERT_EQ(::lstat(deviceFile("/root/tmp/dravik_upgrade.log").getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), text);
    }

    /** Clears what an earlier case unpacked into "./tmp/". */
    void clear_unpacked()
    {
        for (const auto& file : deviceFile("/root/tmp").findChildFiles(juce::File::findFiles, false))
            if (file.getFileName() != "Firmware.zip")
                file.deleteFile();
    }
};

// An archive whose directory says it holds more than a processor image archive does is refused
// before unzip runs: nothing of it is written, nothing is flashed, the upgrade is logged as
// failed and the device reboots.
TEST_F(CpuArchiveBoundsTest, AnArchiveBeyondWhatAnImageArchiveHoldsIsRefusedBeforeUnzipRuns)
{
    const struct
    {
        const char* what;
        Members members;
        std::function<bool(std::string&)> patch;
        std::string why;
    } cases[] = {
        {"one member more than the bound", image_and_notes(C_ArchiveMembers), [](std::string&) { return true; },
         "[DEBUG] Firmware archive holds more than 16 files: /root/tmp/Firmware.zip\n"},
        {"a directory whose end counts fewer members than it holds", image_and_notes(C_ArchiveMembers), count_one_member,
         "[DEBUG] Firmware archive holds more than 16 files: /root/tmp/Firmware.zip\n"},
        {"a member claiming more than a member may hold", image_and_notes(1),
         [](std::string& zip) {
             return claim_unpacked_size(zip, "dravik_unified_v4.10.0.xfw", std::uint32_t(C_ArchiveMemberBytes + 1));
         },
         "[DEBUG] Firmware archive file too large: dravik_unified_v4.10.0.xfw\n"},
        {"members claiming more in all than an archive may hold", image_and_notes(2),
         [](std::string& zip) {
             return claim_unpacked_size(zip, "note0.txt", std::uint32_t(C_ArchiveMemberBytes)) &&
                    claim_unpacked_size(zip, "note1.txt", std::uint32_t(C_ArchiveBytes - C_ArchiveMemberBytes));
         },
         "[DEBUG] Firmware archive unpacks to more than 167772160 bytes: /root/tmp/Firmware.zip\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        clear_unpacked();
        deviceFile("/dev/mtd0").deleteFile();
        ASSERT_TRUE(put_patched_archive(c.members, c.patch));
        const size_t shellBefore = shellLines().size();
        const int rebootsBefore = reboots;

        run(DravikCommand_SetStr, "1");

        const auto shell = shellLines();
        for (auto line = shell.begin() + static_cast<std::ptrdiff_t>(shellBefore); line != shell.end(); ++line)
            EXPECT_NE(line->compare(0, 6, "unzip "), 0) << *line;
        EXPECT_EQ(files_in(deviceFile("/root/tmp")), (std::vector<std::string>{"Firmware.zip", "dravik_backup.dat",
                                                                               "dravik_upgrade.log"}));
        EXPECT_NE(lastConsole.find(c.why + "[DEBUG] Cannot extract firmware file: /root/tmp/Firmware.zip\n"),
                  std::string::npos)
            << lastConsole;
        EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
        EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
        EXPECT_EQ(reboots, rebootsBefore + 1);
    }
}

// A directory may claim less than a member inflates to, and unzip writes what it inflates: no
// file grows past the largest member the directory names, unzip is stopped there and the
// archive is not flashed. The daemon's own limit on the files it writes stays as it was.
TEST_F(CpuArchiveBoundsTest, AMemberInflatingPastWhatItsDirectoryClaimsIsCutOffAndNeverFlashed)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    Members members = image_and_notes(0);
    members.push_back({"zeros.bin", std::string(4 * (C_ImageHeaderSize + C_DspSegmentSize), '\0')});
    ASSERT_TRUE(put_patched_archive(members, [](std::string& zip) { return claim_unpacked_size(zip, "zeros.bin", 1024); }));
    deviceFile("/dev/mtd0").deleteFile();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);

    run(DravikCommand_SetStr, "1");

    EXPECT_TRUE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_LE(deviceFile("/root/tmp/zeros.bin").getSize(), juce::int64(members[0].second.size()));
    EXPECT_NE(lastConsole.find("[DEBUG] Cannot extract firmware file: /root/tmp/Firmware.zip\n"), std::string::npos)
        << lastConsole;
    EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 1);
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &now), 0);
    EXPECT_EQ(now.rlim_cur, before.rlim_cur);
}

// An archive at the bound of members, the image beside files of its own, is unpacked and
// flashed as any other.
TEST_F(CpuArchiveBoundsTest, AnArchiveOfTheImageAndFilesBesideItUpToTheBoundIsFlashed)
{
    if (!unzipAvailable())
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    const Members members = image_and_notes(C_ArchiveMembers - 1);
    ASSERT_TRUE(put_patched_archive(members, [](std::string&) { return true; }));

    run(DravikCommand_SetStr, "1");

    const std::string flash = readDevice("/dev/mtd0");
    ASSERT_GE(flash.size(), C_DspSegmentSize);
    EXPECT_TRUE(flash.compare(0, C_DspSegmentSize, members[0].second, C_ImageHeaderSize, C_DspSegmentSize) == 0);
    EXPECT_EQ(readDevice("/root/tmp/dravik_app.tar"), tar_archive());
    EXPECT_EQ(readDevice("/root/tmp/note14.txt"), "release note 14");
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Successful [4.10.0 -> ]\n");
    EXPECT_EQ(reboots, 1);
}

// A member with the image's name that is a link (zip -y) claims only the link's few bytes, so
// the directory is within every bound, and unzip restores the link. What it names is no file of
// the archive: it is never copied nor flashed, and the upgrade fails as for an archive without
// its image.
TEST_F(CpuArchiveBoundsTest, AnImageThatIsALinkIsNeverCopiedNorFlashed)
{
    if (!unzipAvailable() || ::access("/usr/bin/zip", X_OK) != 0)
        GTEST_SKIP() << "the zip and unzip programs are not installed on this machine";
    // What the link names is a whole image, so that following it would flash it.
    const juce::File outside = root.child("outside/elsewhere.bin");
    ASSERT_TRUE(outside.getParentDirectory().createDirectory());
    const std::string named = cpu_image(C_DspSegmentSize, tar_archive());
    ASSERT_TRUE(outside.replaceWithData(named.data(), named.size()));
    const juce::File source = root.child("link_source");
    ASSERT_TRUE(source.createDirectory());
    ASSERT_EQ(::symlink(outside.getFullPathName().toRawUTF8(),
                        source.getChildFile("dravik_unified_v9.xfw").getFullPathName().toRawUTF8()),
              0);
    // A file beside the link, so that the archive is one of an ordinary size.
    ASSERT_TRUE(source.getChildFile("pad.bin").replaceWithData(std::string(1 << 20, '\0').data(), 1 << 20));
    const juce::File zip = deviceFile("/root/tmp/Firmware.zip");
    ASSERT_TRUE(zip.getParentDirectory().createDirectory());
    const std::string command = "cd '" + source.getFullPathName().toStdString() + "' && zip -q -y '" +
                                zip.getFullPathName().toStdString() + "' dravik_unified_v9.xfw pad.bin";
    ASSERT_EQ(std::system(command.c_str()), 0);
    deviceFile("/dev/mtd0").deleteFile();

    run(DravikCommand_SetStr, "1");

    // Refused by its directory before anything is unpacked.
    EXPECT_FALSE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_EQ(lastConsole.find("[DEBUG] xfw file = "), std::string::npos) << lastConsole;
    EXPECT_NE(lastConsole.find("[DEBUG] Firmware archive holds a link: dravik_unified_v9.xfw\n"), std::string::npos) << lastConsole;
    EXPECT_NE(lastConsole.find("[DEBUG] Cannot extract firmware file: /root/tmp/Firmware.zip\n"), std::string::npos) << lastConsole;
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_unified_v9.xfw").exists());
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_dsp.bin").exists());
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_app.tar").exists());
    EXPECT_FALSE(deviceFile("/dev/mtd0").exists());
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 1);
}

// Links in the archive named as the files the upgrade writes (its two segments, its log) lead
// anywhere: such an archive is refused before it is unpacked, and what they name is never
// written.
TEST_F(CpuArchiveBoundsTest, LinksNamedAsTheFilesTheUpgradeWritesAreRefusedBeforeAnythingIsWritten)
{
    if (!unzipAvailable() || ::access("/usr/bin/zip", X_OK) != 0)
        GTEST_SKIP() << "the zip and unzip programs are not installed on this machine";
    const juce::File source = root.child("link_source");
    ASSERT_TRUE(source.createDirectory());
    const std::string image = cpu_image(C_DspSegmentSize, tar_archive());
    ASSERT_TRUE(source.getChildFile("dravik_unified_v9.xfw").replaceWithData(image.data(), image.size()));
    std::vector<juce::File> victims;
    std::string members = "dravik_unified_v9.xfw";
    for (const char* name : { "dravik_app.tar", "dravik_dsp.bin", "dravik_upgrade.log" })
    {
        const juce::File victim = root.child(std::string("outside/") + name + ".victim");
        ASSERT_TRUE(victim.getParentDirectory().createDirectory());
        ASSERT_TRUE(victim.replaceWithText("precious"));
        ASSERT_EQ(::symlink(victim.getFullPathName().toRawUTF8(), source.getChildFile(name).getFullPathName().toRawUTF8()), 0);
        victims.push_back(victim);
        members += std::string(" ") + name;
    }
    const juce::File zip = deviceFile("/root/tmp/Firmware.zip");
    ASSERT_TRUE(zip.getParentDirectory().createDirectory());
    const std::string command = "cd '" + source.getFullPathName().toStdString() + "' && zip -q -y '" +
                                zip.getFullPathName().toStdString() + "' " + members;
    ASSERT_EQ(std::system(command.c_str()), 0);

    run(DravikCommand_SetStr, "1");

    for (const auto& victim : victims)
        EXPECT_EQ(victim.loadFileAsString(), "precious") << victim.getFileName();
    EXPECT_FALSE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_NE(lastConsole.find("[DEBUG] Firmware archive holds a link: dravik_app.tar\n"), std::string::npos) << lastConsole;
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_app.tar").exists());
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_dsp.bin").exists());
    expect_log_file_holding("[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 1);
}

// unzip walks the entries past the count the directory's end gives, where the directory check
// reads no further: a link stored there comes out all the same. Every link unzip made is gone
// before the upgrade writes its log (or anything else), and what it named is never written.
TEST_F(CpuArchiveBoundsTest, ALinkUnzipMakesPastWhatTheDirectoryCountsIsRemovedBeforeAnythingIsWritten)
{
    if (!unzipAvailable() || ::access("/usr/bin/zip", X_OK) != 0)
        GTEST_SKIP() << "the zip and unzip programs are not installed on this machine";
    const juce::File victim = precious_file_outside();
    ASSERT_EQ(victim.loadFileAsString(), "precious");
    const juce::File source = root.child("link_source");
    ASSERT_TRUE(source.createDirectory());
    // Longer than the link's text: unzip writes that text as a file first, under the limit of
    // the largest member the directory names.
    ASSERT_TRUE(source.getChildFile("notes.txt").replaceWithText(juce::String::repeatedString("notes ", 700)));
    ASSERT_EQ(::symlink(victim.getFullPathName().toRawUTF8(), source.getChildFile("dravik_upgrade.log").getFullPathName().toRawUTF8()), 0);
    const juce::File zip = deviceFile("/root/tmp/Firmware.zip");
    ASSERT_TRUE(zip.getParentDirectory().createDirectory());
    const std::string command = "cd '" + source.getFullPathName().toStdString() + "' && zip -q -y '" +
                                zip.getFullPathName().toStdString() + "' notes.txt dravik_upgrade.log";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The directory's end counts one entry of the two: the link is not among those read.
    ASSERT_TRUE(count_first_members(zip, 2, 1));

    run(DravikCommand_SetStr, "1");

    EXPECT_TRUE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_EQ(victim.loadFileAsString(), "precious") << lastConsole;
    expect_log_file_holding("[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 1);
}

namespace
{
/** Lowers the process's open-file limit to a few descriptors above those it holds now. */
class FewOpenFiles
{
public:
    explicit FewOpenFiles(int more)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree >= 0)
            ::close(lowestFree);
        rlimit limited = saved;
        limited.rlim_cur = static_cast<rlim_t>(lowestFree + more);
        ::setrlimit(RLIMIT_NOFILE, &limited);
    }
    ~FewOpenFiles() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    FewOpenFiles(const FewOpenFiles&) = delete;
    FewOpenFiles& operator=(const FewOpenFiles&) = delete;

private:
    rlimit saved{};
};
} // namespace

// Folders deeper than the device has descriptors for a walk that holds one per level: a link
// at their bottom and one named as the log, both past the directory's count, are found and
// removed all the same, and what they name is never written.
TEST_F(CpuArchiveBoundsTest, LinksUnzipMakesBelowFoldersDeeperThanTheOpenFileLimitAreRemoved)
{
    if (!unzipAvailable() || ::access("/usr/bin/zip", X_OK) != 0)
        GTEST_SKIP() << "the zip and unzip programs are not installed on this machine";
    const juce::File victim = precious_file_outside();
    ASSERT_EQ(victim.loadFileAsString(), "precious");
    const juce::File source = root.child("link_source");
    // Eight branches, so that a walk stopped by the first branch it enters has most likely not
    // yet come to the link named as the log.
    constexpr int C_Branches = 8;
    std::string members;
    std::string bottom;
    for (int branch = 0; branch < C_Branches; ++branch)
    {
        std::string deep = "deep" + std::to_string(branch);
        for (int level = 0; level < 100; ++level)
            deep += "/d";
        ASSERT_TRUE(source.getChildFile(deep).createDirectory());
        ASSERT_TRUE(source.getChildFile(deep + "/notes.txt").replaceWithText(juce::String::repeatedString("notes ", 700)));
        members += " " + deep + "/notes.txt";
        if (branch == 0)
            bottom = deep;
    }
    const std::string victimPath = victim.getFullPathName().toStdString();
    ASSERT_EQ(::symlink(victimPath.c_str(), source.getChildFile(bottom + "/lnk").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink(victimPath.c_str(), source.getChildFile("dravik_upgrade.log").getFullPathName().toRawUTF8()), 0);
    const juce::File zip = deviceFile("/root/tmp/Firmware.zip");
    ASSERT_TRUE(zip.getParentDirectory().createDirectory());
    // No folder entries (-D): the directory's end is made to count the files only.
    const std::string command = "cd '" + source.getFullPathName().toStdString() + "' && zip -q -y -D '" +
                                zip.getFullPathName().toStdString() + "'" + members + " " + bottom +
                                "/lnk dravik_upgrade.log";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(count_first_members(zip, C_Branches + 2, C_Branches));

    {
        const FewOpenFiles few(40);
        run(DravikCommand_SetStr, "1");
    }

    EXPECT_TRUE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_EQ(victim.loadFileAsString(), "precious") << lastConsole;
    struct stat info {};
    EXPECT_NE(::lstat(deviceFile("/root/tmp/" + bottom + "/lnk").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(deviceFile("/root/tmp/" + bottom + "/notes.txt").existsAsFile()) << lastConsole;
    expect_log_file_holding("[CPU] Update Failed\n");
    EXPECT_EQ(reboots, 1);
}

namespace
{
/** Makes a chain of `levels` folders "a" below the folder, each inside the one before, by
    descriptor (the chain's whole path may be longer than a path the system takes). */
bool make_folder_chain(const juce::File& folder, int levels, const char* link_name, const char* link_text)
{
    int at = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; at >= 0 && level < levels; ++level)
    {
        const int next = ::mkdirat(at, "a", 0755) == 0 ? ::openat(at, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(at);
        at = next;
    }
    const bool made = at >= 0 && ::symlinkat(link_text, at, link_name) == 0;
    if (at >= 0)
        ::close(at);
    return made;
}

/** Removes such a chain and whatever its deepest folder holds, one descriptor at a time. */
void remove_folder_chain(const juce::File& folder)
{
    int at = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (int next; at >= 0 && (next = ::openat(at, "a", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; ++depth)
    {
        ::close(at);
        at = next;
    }
    for (; at >= 0 && depth >= 0; --depth)
    {
        if (DIR* entries = ::fdopendir(::dup(at)))
        {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(entries))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            ::closedir(entries);
            for (const std::string& name : names)
                if (::unlinkat(at, name.c_str(), 0) != 0)
                    ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
        }
        if (depth == 0)
            break;
        const int up = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = up;
    }
    if (at >= 0)
        ::close(at);
}
} // namespace

// A link whose path below the unpack folder is about as long as a path can be, which unzip still
// makes: it is removed like any other, nothing it names is written, and the next upgrade, of an
// archive as it should be, is flashed (a link left there would be found again at every upgrade).
TEST_F(CpuArchiveBoundsTest, ALinkWhosePathIsAsLongAsAPathCanBeIsRemovedAndTheNextUpgradeIsFlashed)
{
    if (!unzipAvailable() || ::access("/usr/bin/zip", X_OK) != 0)
        GTEST_SKIP() << "the zip and unzip programs are not installed on this machine";
    const juce::File victim = precious_file_outside();
    ASSERT_EQ(victim.loadFileAsString(), "precious");
    const juce::File source = root.child("link_source");
    ASSERT_TRUE(source.createDirectory());
    const std::string image = cpu_image(C_DspSegmentSize, tar_archive());
    ASSERT_TRUE(source.getChildFile("dravik_unified_v9.xfw").replaceWithData(image.data(), image.size()));
    // "a/" 2043 times and "lnk": 4089 characters, which unzip still makes below "./tmp/".
    constexpr int C_Levels = 2043;
    struct Chains
    {
        juce::File source, unpacked;
        ~Chains()
        {
            remove_folder_chain(source);
            remove_folder_chain(unpacked);
        }
    } chains{source, deviceFile("/root/tmp")};
    ASSERT_TRUE(make_folder_chain(source, C_Levels, "lnk", victim.getFullPathName().toRawUTF8()));
    std::string deep;
    for (int level = 0; level < C_Levels; ++level)
        deep += "a/";
    deep += "lnk";
    const juce::File zip = deviceFile("/root/tmp/Firmware.zip");
    ASSERT_TRUE(zip.getParentDirectory().createDirectory());
    const std::string command = "cd '" + source.getFullPathName().toStdString() + "' && zip -q -y -D '" +
                                zip.getFullPathName().toStdString() + "' dravik_unified_v9.xfw " + deep;
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The directory's end counts the image alone: the link is not among those read.
    ASSERT_TRUE(count_first_members(zip, 2, 1));
    deviceFile("/dev/mtd0").deleteFile();

    run(DravikCommand_SetStr, "1");

    EXPECT_TRUE(hasShellLine("unzip -o /root/tmp/Firmware.zip -d ./tmp/"));
    EXPECT_EQ(lastConsole.find("Cannot remove link made by the firmware archive"), std::string::npos)
        << lastConsole.substr(0, 4000);
    EXPECT_EQ(victim.loadFileAsString(), "precious");
    EXPECT_EQ(reboots, 1);

    const Members members = image_and_notes(1);
    ASSERT_TRUE(put_patched_archive(members, [](std::string&) { return true; }));
    run(DravikCommand_SetStr, "1");

    const std::string flash = readDevice("/dev/mtd0");
    ASSERT_GE(flash.size(), C_DspSegmentSize) << lastConsole.substr(0, 4000);
    EXPECT_TRUE(flash.compare(0, C_DspSegmentSize, members[0].second, C_ImageHeaderSize, C_DspSegmentSize) == 0);
    EXPECT_EQ(readDevice("/root/tmp/dravik_upgrade.log"), "[CPU] Update Successful [4.10.0 -> ]\n");
    EXPECT_EQ(victim.loadFileAsString(), "precious");
    EXPECT_EQ(reboots, 2);
}

// ---- The upgrade log at the next start -----------------------------------------------------

/** A line as the upgrade tool writes it: its prefix and its message, each ended by a NUL. */
std::string tool_line(const std::string& prefix, const std::string& message)
{
    return prefix + '\0' + message + "\n" + '\0';
}

class UpgradeLogTest : public InstalledLogicFixture
{
protected:
    bool check(const std::string& log)
    {
        EXPECT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", log));
        bool result = false;
        lastConsole = console([&] { result = logic->check_last_upgrade(); });
        return result;
    }
    std::string lastConsole;
};

TEST_F(UpgradeLogTest, EachLineIsReportedWithItsNewVersionAndTheLogRemoved)
{
    const std::string slot1 = logic->get_slot_version(1);
    const struct
    {
        const char* what;
        std::string log;
        bool result;
        std::vector<std::string> reported;
    } cases[] = {
        {"daemon success", "[CPU] Update Successful [4.10.0 -> ]\n", true,
         {"[CPU] Update Successful [4.10.0 -> 4.10.0]"}},
        {"daemon failure", "[CPU] Update Failed\n", false, {"[CPU] Update Failed"}},
        {"main board by the tool", tool_line("[Mainboard][5021] ", "Update Successful [3.3 -> ]"), true,
         {"[Mainboard][5021] Update Successful [3.3 -> 3.4]"}},
        {"front panel by the tool", tool_line("[Frontpanel][6220] ", "Update Successful [1.1 -> ]"), true,
         {"[Frontpanel][6220] Update Successful [1.1 -> 1.2]"}},
        {"IO card of slot 1", tool_line("[IO Card][01][7001] ", "Update Successful [0.9 -> ]"), true,
         {"[IO Card][01][7001] Update Successful [0.9 -> " + slot1 + "]"}},
        {"IO failure of no card", tool_line("[IO Card][7008] ", "Update Failed: Error writing to device"),
         false, {"[IO Card][7008] Update Failed: Error writing to device"}},
        {"CPU then main board",
         "[CPU] Update Successful [4.10.0 -> ]\n" +
             tool_line("[Mainboard][5021] ", "Update Failed: FW file checksum error"),
         false,
         {"[CPU] Update Successful [4.10.0 -> 4.10.0]", "[Mainboard][5021] Update Failed: FW file checksum error"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.log), c.result);
        EXPECT_FALSE(deviceFile("/root/tmp/dravik_upgrade.log").exists());
        for (const std::string& line : c.reported)
        {
            EXPECT_NE(lastConsole.find("[DEBUG] Network Upgrade Result: " + line + "\n"), std::string::npos);
            EXPECT_TRUE(contains(daemonLogTexts(), "Network Upgrade Result: " + line));
        }
        EXPECT_NE(lastConsole.find("[DEBUG] Removing old upgrade log file.\n"), std::string::npos);
    }
}

TEST_F(UpgradeLogTest, SlotFieldIsTakenOnlyFromTheBracketThatHoldsTwoDigits)
{
    // The tool's line for a failure of no particular card carries the boot ID where a slot
    // would stand: its first digits must not be read as a slot.
    EXPECT_EQ(completed_log_line(*logic, "[IO Card][0102] Update Successful [1.0 -> ]"),
              "[IO Card][0102] Update Successful [1.0 -> ]");
    EXPECT_EQ(completed_log_line(*logic, std::string("[IO Card][05][7012] ") + '\0' + "Update Successful [1.0 -> ]"),
              "[IO Card][05][7012] Update Successful [1.0 -> " + logic->get_slot_version(5) + "]");
    // A slot the board does not have gets no version rather than a throw.
    EXPECT_EQ(completed_log_line(*logic, "[IO Card][1F][7012] Update Successful [1.0 -> ]"),
              "[IO Card][1F][7012] Update Successful [1.0 -> ]");
    EXPECT_EQ(completed_log_line(*logic, "[IO Card][0"), "[IO Card][0");
}

// The log lies in the temporary folder, which the file commands write, and its lines are read
// whole: a log larger than any document is not read (the check succeeds as without a log), says
// so, and stays; a failure it starts with is not reported.
TEST_F(UpgradeLogTest, ALogAbove64MiBIsNotReadAndStays)
{
    constexpr juce::int64 C_bound = juce::int64(64) * 1024 * 1024;
    const juce::File log = deviceFile("/root/tmp/dravik_upgrade.log");
    ASSERT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", "[CPU] Update Failed\n"));
    // Sparse: the line, then a hole.
    ASSERT_EQ(0, ::truncate(log.getFullPathName().toRawUTF8(), static_cast<off_t>(C_bound + 1)));
    bool result = false;
    const std::string out = console([&] { result = logic->check_last_upgrade(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(out, "[DEBUG] DravikPlatformLogic::check_last_upgrade: ./tmp/dravik_upgrade.log is 67108865 bytes, more than "
                   "the 67108864 read into memory\n");
    EXPECT_FALSE(contains(daemonLogTexts(), "Network Upgrade Result: [CPU] Update Failed"));
    EXPECT_EQ(log.getSize(), C_bound + 1);

    // The same log at its ordinary size is reported and removed.
    EXPECT_FALSE(check("[CPU] Update Failed\n"));
    EXPECT_NE(lastConsole.find("[DEBUG] Network Upgrade Result: [CPU] Update Failed\n"), std::string::npos);
    EXPECT_FALSE(log.exists());
}

TEST_F(UpgradeLogTest, WithoutALogTheCheckSucceeds)
{
    bool result = false;
    const std::string out = console([&] { result = logic->check_last_upgrade(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(out, "[DEBUG] Network Upgrade File not found.\n");
}
} // namespace
