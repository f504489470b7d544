/*
 * Feeds command lines to the board's shell runner through io::runShell, io::runArgv and
 * io::runArgvWithFileSizeLimit, and checks the returned status together with what the line left
 * behind. Device paths are looked up under a temporary device root, with /root as the working
 * folder, so ./tmp/out in a line is the file the tests read back as /root/tmp/out. Some tools run
 * as real programs on files inside that root. Others change simulated state, which is read through
 * SimProcesses, HostNetwork and HostClock. Within a test the order of lines matters, because
 * files, processes, routes and the clock carry over from one line to the next.
 */
#include "HostShellFixture.h"
#include "StandardOutputInFile.h"
#include "net/HostNetwork.h"
#include "rtc/HostClock.h"
#include "shell/SimProcesses.h"

#include "board/XDeviceIo.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <pthread.h>
#include <thread>

namespace io = dravik::io;
using dravik::host::HostClock;
using dravik::host::HostNetwork;
using dravik::host::HostShellRunner;
using dravik::host::SimProcesses;
using dravik::test::eventually;

namespace
{
// A process that has ended but has not been reaped still counts as existing, so waiting for this
// to turn false also waits for the runner to collect its child.
bool processExists(int pid)
{
    // Signal 0 delivers nothing; kill only checks that the pid exists and may be signalled.
    return ::kill(pid, 0) == 0;
}
} // namespace

using HostShellRunnerTest = HostShellFixture;

TEST_F(HostShellRunnerTest, RecordsEveryCommandLineExactlyAndArgumentVectorsAsTheirLine)
{
    io::runShell("echo nameserver 10.0.0.1 > /etc/resolv.conf");
    io::runShell("no_such_tool --x");
    io::runShell("echo a | rm b"); // refused syntax is recorded too
    io::runArgv({"rm", "-f", "./tmp/it's here", "plain/name.txt"});

    // An argument needs quoting when its characters would not survive a shell. In ./tmp/it's here
    // the quote is written by closing the quoted part, adding an escaped quote and opening a new
    // part; plain/name.txt stays bare.
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"echo nameserver 10.0.0.1 > /etc/resolv.conf", "no_such_tool --x",
                                                      "echo a | rm b", "rm -f './tmp/it'\\''s here' plain/name.txt"}));
}

TEST_F(HostShellRunnerTest, WordsQuotesAndSubstitutionsExpandAsTheBoardShellDoes)
{
    ASSERT_TRUE(writeDevice("/root/tmp/pid", "1234\n"));
    // The run of blanks and the two final line feeds show both halves of substitution: final line
    // feeds are dropped either way, while the inner blanks survive inside double quotes and split
    // words outside them.
    ASSERT_TRUE(writeDevice("/root/tmp/spaced", "a   b\n\n"));
    struct Case
    {
        const char* line;
        const char* output;
    };
    // In the nested case the inner echo receives two and words as separate arguments and joins
    // them with one blank, so the outer double quotes have no longer run left to preserve.
    const Case cases[] = {
        {"echo a   b", "a b\n"},
        {"echo 'a   b' \"c\\\"d\" e\\ f", "a   b c\"d e f\n"},
        {"echo x`cat ./tmp/pid`y", "x1234y\n"},
        {"echo \"$(cat ./tmp/pid) and `cat ./tmp/spaced`\"", "1234 and a   b\n"},
        {"echo `cat ./tmp/spaced`", "a b\n"},
        {"echo \"`echo two   words`\"", "two words\n"},
        {"echo -n no line feed", "no line feed"},
        {"echo '' end", " end\n"},
        {"echo cost \\$5 'and $HOME'", "cost $5 and $HOME\n"},
    };
    for (const auto& c : cases)
    {
        // The redirection truncates ./tmp/out on each round, so an earlier case's output cannot
        // satisfy a later one.
        ASSERT_EQ(io::runShell(std::string(c.line) + " > ./tmp/out"), 0) << c.line;
        EXPECT_EQ(readDevice("/root/tmp/out"), c.output) << c.line;
    }
}

TEST_F(HostShellRunnerTest, ACallerWithTheDaemonsSmallStackCanRunAnyLine)
{
    // The daemon's threads have 16 KiB of stack; the DHCP client's lines (a signal to the pid
    // in its pid file, then a fresh client) must run from such a thread.
    struct Call
    {
        // The start value -1 tells a call that was not reached from one that returned 0.
        int status[3] = {-1, -1, -1};
    } call;
    // An instrumented build gives the daemon's threads more room (platform/Utility/Thread.h);
    // this thread asks for what such a thread would get.
#ifdef DRAVIK_SANITIZER_STACK_SCALE
    const size_t stackSize = 16384 * DRAVIK_SANITIZER_STACK_SCALE;
#else
    // pthread_attr_setstacksize rejects sizes below the platform's minimum, so its result is
    // asserted; otherwise the thread would quietly get the roomy default stack and the test would
    // prove nothing.
    const size_t stackSize = 16384;
#endif
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
    pthread_t thread;
    // The lambda captures nothing, since it has to convert to the plain function pointer
    // pthread_create takes; the results travel through the pointer to call.
    ASSERT_EQ(pthread_create(&thread, &attributes,
                             [](void* argument) -> void* {
                                 // The caller is already some frames deep, as a handler's
                                 // command is: most of the small stack is in use.
                                 volatile char frames[6 * 1024];
                                 // One write every 64 bytes touches the whole 6144-byte array, and
                                 // volatile keeps the writes from being dropped. Of the 16384
                                 // bytes, less than 10240 remain for the runner.
                                 for (size_t i = 0; i < sizeof frames; i += 64)
                                     frames[i] = static_cast<char>(i);
                                 auto* c = static_cast<Call*>(argument);
                                 c->status[0] = io::runShell("udhcpc -i eth0 -b -p ./tmp/udhcpc.pid > ./tmp/udhcpc.out");
                                 // SIGUSR1 has to leave the client running: the next line reads
                                 // the same pid file and must still find a process to end.
                                 c->status[1] = io::runShell("kill -SIGUSR1 `cat ./tmp/udhcpc.pid`");
                                 c->status[2] = io::runShell("kill -SIGTERM `cat ./tmp/udhcpc.pid`");
                                 // Using the address after the calls keeps the array in place
                                 // while they run. The address is not null, so the thread returns
                                 // nullptr.
                                 return const_cast<char*>(&frames[0]) == nullptr ? argument : nullptr;
                             },
                             &call),
              0);
    // The join must come before the statuses are read: the thread writes into call, which lives in
    // this function's frame.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(call.status[0], 0);
    EXPECT_EQ(call.status[1], 0);
    EXPECT_EQ(call.status[2], 0);
}

// A line has to be parsed to its end before any of it runs. In "rm ./tmp/keep &&" the first
// command is complete and would delete the file if the runner executed as it read.
TEST_F(HostShellRunnerTest, SyntaxOutsideTheBoardsUseIsRefusedWholeAndRunsNothing)
{
    ASSERT_TRUE(writeDevice("/root/tmp/keep", "x"));
    const char* lines[] = {"echo a | rm ./tmp/keep", "rm ./tmp/$NAME", "rm ./tmp/${X}", "(rm ./tmp/keep)",
                           "rm ./tmp/keep 'unterminated", "cat <<EOF", "rm ./tmp/keep &&", "echo `rm ./tmp/keep"};
    for (const char* line : lines)
    {
        // Status 2 marks refused syntax, apart from 1 for a command that failed and 127 for one
        // that was not found.
        EXPECT_EQ(io::runShell(line), 2) << line;
        EXPECT_TRUE(deviceFile("/root/tmp/keep").existsAsFile()) << line;
    }
}

TEST_F(HostShellRunnerTest, ListsRunByTheStatusOfTheCommandBefore)
{
    // The skipped echo leaves the status alone, so the list returns the 127 of the unknown
    // command.
    EXPECT_EQ(io::runShell("no_such_tool && echo ran > ./tmp/and"), 127);
    EXPECT_FALSE(deviceFile("/root/tmp/and").exists());
    // Here the echo does run, and its 0 replaces the 127.
    EXPECT_EQ(io::runShell("no_such_tool || echo ran > ./tmp/or"), 0);
    EXPECT_EQ(readDevice("/root/tmp/or"), "ran\n");
    EXPECT_EQ(io::runShell("echo one > ./tmp/seq; echo two >> ./tmp/seq"), 0);
    EXPECT_EQ(readDevice("/root/tmp/seq"), "one\ntwo\n");
}

TEST_F(HostShellRunnerTest, RedirectionsApplyLeftToRightAndTargetsAreCreatedEvenWhenTheCommandFails)
{
    // The form the clock helper uses: the last redirection of standard output wins, errors go
    // to the null device.
    ASSERT_EQ(::unsetenv("TZ"), 0);
    // Step by step: output goes to the null device, errors are pointed at the same place, then
    // output alone moves to ./tmp/sec. The +%s between the redirections is still an argument of
    // date. The expected number is the time read as UTC, hence the cleared TZ.
    EXPECT_EQ(io::runShell("date -d \"2020-03-03 14:05:09\" > /dev/null 2>&1 +%s > ./tmp/sec"), 0);
    EXPECT_EQ(readDevice("/root/tmp/sec"), "1583244309\n");

    // The stale content shows that the target is emptied although date then fails: 2020 is a leap
    // year, but February still has no 30th.
    ASSERT_TRUE(writeDevice("/root/tmp/sec", "stale\n"));
    EXPECT_EQ(io::runShell("date -d \"2020-02-30 14:05:09\" > /dev/null 2>&1 +%s > ./tmp/sec"), 1);
    EXPECT_EQ(readDevice("/root/tmp/sec"), "");

    EXPECT_EQ(io::runShell("date -d nonsense 2> ./tmp/err"), 1);
    EXPECT_EQ(readDevice("/root/tmp/err"), "date: invalid date 'nonsense'\n");

    // A redirection creates its file but not the folder it should stand in.
    EXPECT_EQ(io::runShell("echo x > ./no_such_folder/file"), 1);
}

TEST_F(HostShellRunnerTest, DevicePathsLandUnderTheDeviceRootAndNothingOutsideItIsReached)
{
    // This folder stands beside the device root, and its sentinel file shows whether a line got
    // out: it must neither change, vanish nor be copied in.
    dravik::test::TempFolder outside;
    ASSERT_TRUE(dravik::test::writeText(outside.child("sentinel"), "host file"));
    const std::string outsidePath = outside.child("sentinel").getFullPathName().toStdString();
    // A way out through a link inside the device's file system.
    ASSERT_EQ(::symlink(outside.path().toRawUTF8(), root.child("root/data/way_out").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ(io::runShell("echo nameserver 10.0.0.1 > /etc/resolv.conf"), 1); // no /etc on the device yet
    // Only the folder was lacking: the same line succeeds once /etc exists.
    ASSERT_TRUE(root.child("etc").createDirectory());
    EXPECT_EQ(io::runShell("echo nameserver 10.0.0.1 > /etc/resolv.conf"), 0);
    EXPECT_EQ(readDevice("/etc/resolv.conf"), "nameserver 10.0.0.1\n");

    const std::string hostile[] = {
        "rm " + outsidePath,                                   // an absolute path is the device's
        "rm ../../../../../../../.." + outsidePath,            // climbing out of the working folder
        "rm ./data/way_out/sentinel",                          // through a link
        "echo overwritten > ./data/way_out/sentinel",          // redirection through a link
        "cp ./data/way_out/sentinel ./tmp/copy",               // reading out through a link
        "tar -C/ -cf ./tmp/x.tar etc",                         // an option that carries a path
        "cat ../../../../../../../.." + outsidePath + " > ./tmp/copy",
    };
    for (const auto& line : hostile)
    {
        // The lines fail in different tools and for different reasons, so only a status other than
        // 0 is required.
        EXPECT_NE(io::runShell(line), 0) << line;
        EXPECT_EQ(dravik::test::readText(outside.child("sentinel")), "host file") << line;
    }
    // The copy may exist: the last line's redirection creates its target even though cat fails.
    // What counts is that it does not hold the sentinel's text.
    EXPECT_FALSE(deviceFile("/root/tmp/copy").existsAsFile() && readDevice("/root/tmp/copy") == "host file");
}

TEST_F(HostShellRunnerTest, ArchiveToolsRunForRealInsideTheDeviceRoot)
{
    ASSERT_TRUE(writeDevice("/root/tmp/orvane.log", "log one\n"));
    ASSERT_TRUE(writeDevice("/root/tmp/orvane_runtime.log", "log two\n"));
    // Both -C options must lead to the device's /root/tmp. If the second were taken relative to
    // the first, orvane_runtime.log would be looked for in ./tmp/tmp.
    EXPECT_EQ(io::runShell("tar czf ./tmp/orvane_log.tmp -C ./tmp/ orvane.log -C ./tmp/ orvane_runtime.log "), 0);
    EXPECT_EQ(io::runShell("mv ./tmp/orvane_log.tmp ./tmp/orvane_log.tar.gz"), 0);
    ASSERT_TRUE(root.child("root/unpacked").createDirectory());
    // The archive written through ./tmp is read back by its absolute device path, so both forms
    // must name the same file.
    EXPECT_EQ(io::runShell("tar xzf /root/tmp/orvane_log.tar.gz -C /root/unpacked"), 0);
    EXPECT_EQ(readDevice("/root/unpacked/orvane.log"), "log one\n");
    EXPECT_EQ(readDevice("/root/unpacked/orvane_runtime.log"), "log two\n");

    EXPECT_EQ(io::runShell("rm ./tmp/orvane.log"), 0);
    EXPECT_FALSE(deviceFile("/root/tmp/orvane.log").exists());
    EXPECT_NE(io::runShell("rm ./tmp/orvane.log 2>/dev/null"), 0);
}

TEST_F(HostShellRunnerTest, UnzipExtractsAnUploadIntoTheDevicesFolder)
{
    if (::access("/usr/bin/unzip", X_OK) != 0 && ::access("/bin/unzip", X_OK) != 0)
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    juce::ZipFile::Builder builder;
    juce::MemoryBlock data("firmware", 8);
    // The builder owns the stream, but the stream was told not to copy data, so data must outlive
    // writeToStream.
    builder.addEntry(new juce::MemoryInputStream(data, false), 9, "dravik_dsp.bin", juce::Time(2024, 0, 1, 0, 0));
    juce::FileOutputStream zip(root.child("root/data/Firmware.zip"));
    ASSERT_TRUE(zip.openedOk());
    ASSERT_TRUE(builder.writeToStream(zip, nullptr));
    // The stream is still open when unzip reads the archive; without the flush its last bytes
    // could still be in the buffer.
    zip.flush();

    // With -o unzip overwrites without asking, so it cannot stop to wait for an answer.
    EXPECT_EQ(io::runShell("unzip -o /root/data/Firmware.zip -d ./tmp/ > /dev/null"), 0);
    EXPECT_EQ(readDevice("/root/tmp/dravik_dsp.bin"), "firmware");
}

// unzip under a file-size limit, its console a regular file already past the limit: its lines
// reach the console, and only a member of its own that grows past the limit stops it.
TEST_F(HostShellRunnerTest, UnzipUnderAFileSizeLimitWritesItsLinesToAConsoleInAFileLargerThanIt)
{
    if (::access("/usr/bin/unzip", X_OK) != 0 && ::access("/bin/unzip", X_OK) != 0)
        GTEST_SKIP() << "the unzip program is not installed on this machine";
    constexpr long long limitBytes = 64 * 1024;
    // The output stream closes when the lambda returns, so the archive is complete on disk before
    // unzip opens it.
    const auto put_zip = [this](const char* devicePath, const std::string& content) {
        juce::ZipFile::Builder builder;
        juce::MemoryBlock data(content.data(), content.size());
        builder.addEntry(new juce::MemoryInputStream(data, false), 9, "member.bin", juce::Time(2024, 0, 1, 0, 0));
        juce::FileOutputStream zip(deviceFile(devicePath));
        return zip.openedOk() && builder.writeToStream(zip, nullptr);
    };
    ASSERT_TRUE(put_zip("/root/data/small.zip", "firmware"));
    // 262144 zero bytes compress to a small archive, so it is the extracted member, four times the
    // limit, that runs into it.
    ASSERT_TRUE(put_zip("/root/data/large.zip", std::string(size_t(4 * limitBytes), '\0')));
    const std::string console = root.child("console.log").getFullPathName().toStdString();
    // At 131072 bytes the console file is twice the limit before unzip prints anything, so a limit
    // applied to the console as well would stop even the small archive.
    const std::string earlier(size_t(2 * limitBytes), 'c');
    ASSERT_TRUE(dravik::test::writeText(root.child("console.log"), earlier));
    // The start value -2 differs from the runner's own -1 and from an exit status.
    int small = -2;
    int large = -2;
    {
        // The inner block ends the redirection before the checks below read the console file and
        // report.
        const dravik::test::StandardOutputInFile out(console);
        ASSERT_TRUE(out.ok());
        small = io::runArgvWithFileSizeLimit({"unzip", "-o", "/root/data/small.zip", "-d", "./tmp/small"}, limitBytes);
        large = io::runArgvWithFileSizeLimit({"unzip", "-o", "/root/data/large.zip", "-d", "./tmp/large"}, limitBytes);
    }

    EXPECT_EQ(small, 0);
    EXPECT_EQ(readDevice("/root/tmp/small/member.bin"), "firmware");
    // A program ended by a signal is reported as 128 plus the signal's number, as shells do.
    EXPECT_EQ(large, 128 + SIGXFSZ);
    EXPECT_LE(deviceFile("/root/tmp/large/member.bin").getSize(), limitBytes);
    const std::string text = dravik::test::readText(root.child("console.log"));
    ASSERT_GE(text.size(), earlier.size());
    // The earlier text must still lead the file: the new lines are appended, not written over it.
    EXPECT_EQ(text.compare(0, earlier.size(), earlier), 0);
    // The search starts behind the earlier text, so only what was added can match.
    EXPECT_NE(text.find("small.zip", earlier.size()), std::string::npos) << text.substr(earlier.size());
    EXPECT_NE(text.find("tmp/small/member.bin", earlier.size()), std::string::npos) << text.substr(earlier.size());
}

TEST_F(HostShellRunnerTest, FlashcpWritesTheImageIntoTheSimulatedFlashPaddedWithErasedBytes)
{
    ASSERT_TRUE(writeDevice("/root/tmp/dravik_dsp.bin", std::string(3000, 'A')));
    EXPECT_EQ(io::runShell("flashcp -v ./tmp/dravik_dsp.bin /dev/mtd0 > ./tmp/flash.out"), 0);
    const std::string flash = readDevice("/dev/mtd0");
    // The 3000 bytes of the image are followed by 62536 bytes of 0xFF, the value of erased flash.
    // The progress lines show 2k because 3000 / 1024 is rounded down.
    ASSERT_EQ(flash.size(), 65536u);
    EXPECT_EQ(flash.substr(0, 3000), std::string(3000, 'A'));
    EXPECT_EQ(flash.substr(3000), std::string(65536 - 3000, '\xFF'));
    EXPECT_EQ(readDevice("/root/tmp/flash.out"),
              "Erasing blocks: 1/1 (100%)\nWriting data: 2k/2k (100%)\nVerifying data: 2k/2k (100%)\n");

    EXPECT_EQ(io::runShell("flashcp -v ./tmp/missing.bin /dev/mtd0 2> ./tmp/flash.err"), 1);
    EXPECT_EQ(readDevice("/root/tmp/flash.err"),
              "While trying to open ./tmp/missing.bin for read access: No such file or directory\n");
    // A target that is no flash device is refused, and no ordinary file is created in its place.
    EXPECT_EQ(io::runShell("flashcp ./tmp/dravik_dsp.bin /dev/sda 2>/dev/null"), 1);
    EXPECT_FALSE(deviceFile("/dev/sda").exists());
}

TEST_F(HostShellRunnerTest, DateSetsOnlyTheSimulatedClock)
{
    ASSERT_EQ(::unsetenv("TZ"), 0);
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(io::runShell("date -s \"2020-03-03 14:05:09\" > /dev/null 2>&1"), 0);
    // The simulated clock goes on running after it is set, hence the two seconds of tolerance.
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), 1583244309.0, 2.0);
    // Had the host's clock been set back to 2020, it would now read less than before.
    EXPECT_GE(std::time(nullptr), before); // the host's clock went on as it was

    EXPECT_EQ(io::runShell("date -s @0 > /dev/null 2>&1"), 0);
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), 0.0, 2.0);
    // 2021 is no leap year, so the date is refused and the clock stays where @0 put it, near zero.
    EXPECT_EQ(io::runShell("date -s \"2021-02-29 00:00:00\" 2>/dev/null"), 1);
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), 0.0, 2.0);

    // ntpd brings the system clock back to the true time.
    EXPECT_EQ(io::runShell("ntpd -g -q"), 0);
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST_F(HostShellRunnerTest, KillReachesOnlyTheBoardsOwnProcesses)
{
    // This very test process is not a process of the board.
    EXPECT_EQ(io::runShell("kill -9 " + std::to_string(::getpid()) + " 2> ./tmp/err"), 1);
    EXPECT_EQ(readDevice("/root/tmp/err"), "kill: can't kill pid " + std::to_string(::getpid()) + ": No such process\n");
    // The substitution yields nothing, so kill is left without a pid and must fail rather than
    // pick a target.
    EXPECT_EQ(io::runShell("kill -SIGTERM `cat ./tmp/none.pid` 2>/dev/null"), 1); // no pid file: no pid

    EXPECT_EQ(io::runShell("ntpd -g -p ./tmp/ntp.pid"), 0);
    const int ntpd = std::stoi(readDevice("/root/tmp/ntp.pid"));
    // Started without -q, ntpd stays on as a process of the board, which gives the following kills
    // a target.
    ASSERT_TRUE(SimProcesses::find(ntpd).has_value());
    // An unknown signal name must fail without falling back to the default signal, which would end
    // the process.
    EXPECT_EQ(io::runShell("kill -BOGUS `cat ./tmp/ntp.pid` 2>/dev/null"), 1);
    EXPECT_TRUE(SimProcesses::find(ntpd).has_value());
    EXPECT_EQ(io::runShell("kill -9 `cat ./tmp/ntp.pid`"), 0);
    EXPECT_FALSE(SimProcesses::find(ntpd).has_value());
}

TEST_F(HostShellRunnerTest, TheControlEngineStartsForRealAndIsStoppedThroughItsPidFile)
{
    // A stand-in for the engine: it writes its pid file as the engine does and waits.
    ASSERT_TRUE(writeDevice("/root/DravikControlDevice",
                            "#!/bin/sh\necho $$ > ./tmp/DravikControlDevice.pid\nexec sleep 30\n"));
    // The script is executed as a program, so it needs the execute permission. Its exec keeps the
    // pid: the number written to the pid file is also that of the sleep that follows.
    ASSERT_EQ(::chmod(deviceFile("/root/DravikControlDevice").getFullPathName().toRawUTF8(), 0755), 0);

    EXPECT_EQ(io::runShell("nice -n 3 ./DravikControlDevice &"), 0);
    // The shell creates the pid file empty before echo fills it. Waiting for more than one
    // character, a digit and the line feed, keeps std::stoi from being given an empty string, on
    // which it throws.
    ASSERT_TRUE(eventually([this]() { return readDevice("/root/tmp/DravikControlDevice.pid").size() > 1; }));
    const int engine = std::stoi(readDevice("/root/tmp/DravikControlDevice.pid"));
    // The engine is a real process of the host and is also listed among the board's processes,
    // which is what lets kill reach it.
    ASSERT_TRUE(processExists(engine));
    EXPECT_TRUE(SimProcesses::find(engine).has_value());

    EXPECT_EQ(io::runShell("kill -SIGTERM `cat ./tmp/DravikControlDevice.pid` > /dev/null 2>&1"), 0);
    // SIGTERM takes effect after kill has returned, so the end is waited for.
    EXPECT_TRUE(eventually([engine]() { return !processExists(engine); }));

    // A program that is not on the device.
    EXPECT_EQ(io::runShell("./NoSuchProgram 2> ./tmp/err"), 127);
    // The complaint lands in ./tmp/err, so the redirection is in force before the missing program
    // is noticed.
    EXPECT_EQ(readDevice("/root/tmp/err"), "sh: ./NoSuchProgram: not found\n");
}

TEST_F(HostShellRunnerTest, SysResetRecordsTheRebootEndsTheBoardsProcessesAndForgetsTheNetwork)
{
    ASSERT_TRUE(writeDevice("/root/DravikControlDevice", "#!/bin/sh\nexec sleep 30\n"));
    ASSERT_EQ(::chmod(deviceFile("/root/DravikControlDevice").getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ(io::runShell("nice -n 3 ./DravikControlDevice &"), 0);
    const auto processes = SimProcesses::list();
    // This script writes no pid file, so the pid comes from the list. Exactly one entry is
    // required before it is indexed: nice must not count as a process of its own.
    ASSERT_EQ(processes.size(), 1u);
    const int engine = processes[0].pid;
    // Gives the reset an address to forget; the last check would otherwise hold without it.
    EXPECT_EQ(io::runShell("ifconfig eth0 192.168.7.2 netmask 255.255.255.0"), 0);

    EXPECT_EQ(io::runShell("SysReset"), 0);
    // The test goes on after SysReset, unlike the next one, which clears the reboot action to get
    // the default.
    EXPECT_EQ(reboots, 1);
    EXPECT_EQ(readDevice("/sim/reboots.log"), "SysReset\n");
    EXPECT_TRUE(eventually([engine]() { return !processExists(engine); }));
    EXPECT_TRUE(SimProcesses::list().empty());
    EXPECT_FALSE(HostNetwork::readInterface("eth0").has_value());
}

TEST_F(HostShellRunnerTest, SysResetEndsTheProgramByDefault)
{
    // The child is a fresh run of this test rather than a fork of this threaded process (the
    // thread sanitizer cannot follow a fork that then starts threads, as the shell runner
    // does); it has a device root of its own, so it is told to reboot this one's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Declared outside the if so that the variable is still set when EXPECT_EXIT starts the child,
    // which inherits it.
    std::unique_ptr<dravik::test::ScopedEnv> parentRoot;
    if (std::getenv("DRAVIK_TEST_PARENT_ROOT") == nullptr) // not in the child, which inherits it
        parentRoot = std::make_unique<dravik::test::ScopedEnv>("DRAVIK_TEST_PARENT_ROOT", root.path());
    // The exit code tells the outcomes apart: 0 when the reboot ended the program, 3 when SysReset
    // returned, 4 when the parent's working folder could not be entered.
    EXPECT_EXIT(
        {
            const std::string parent = std::getenv("DRAVIK_TEST_PARENT_ROOT");
            ::setenv("DRAVIK_ROOT", parent.c_str(), 1);
            if (::chdir((parent + "/root").c_str()) != 0)
                std::_Exit(4);
            // The reboot ends the child before its fixture could remove its own root.
            root.file().deleteRecursively();
            dravik::host::hostShellRunner().setRebootAction(nullptr);
            io::runShell("SysReset");
            std::_Exit(3); // not reached when the reboot ends the program
        },
        ::testing::ExitedWithCode(0), "");
    // Read in the parent: the child was pointed at this root, so its reboot is recorded here.
    EXPECT_EQ(readDevice("/sim/reboots.log"), "SysReset\n");
}

TEST_F(HostShellRunnerTest, WithoutADeviceRootNothingRuns)
{
    ASSERT_EQ(::unsetenv("DRAVIK_ROOT"), 0);
    // -1 says that the line was not run at all, which no exit status of a command can be mistaken
    // for.
    EXPECT_EQ(io::runShell("echo x > ./tmp/out"), -1);
    EXPECT_EQ(io::runArgv({"rm", "./tmp/out"}), -1);
    EXPECT_FALSE(deviceFile("/root/tmp/out").exists());
    // The line is not recorded either, as the log itself lives under the device root.
    EXPECT_FALSE(deviceFile("/sim/shell.log").exists());
}

TEST_F(HostShellRunnerTest, IfconfigRouteAndIpKeepTheNetworkAsTheDeviceWould)
{
    EXPECT_EQ(io::runShell("ifconfig eth0 192.168.1.10 netmask 255.255.255.0"), 0);
    EXPECT_EQ(io::runShell("route add default gw 10.9.9.9 2>/dev/null"), 1); // not on any subnet
    EXPECT_EQ(io::runShell("route add default gw 192.168.1.1"), 0);
    EXPECT_EQ(io::runShell("route add default gw 192.168.1.254 2>/dev/null"), 1); // one default already
    EXPECT_EQ(io::runShell("ip route > ./tmp/gw.tmp"), 0);
    EXPECT_EQ(readDevice("/root/tmp/gw.tmp"),
              "default via 192.168.1.1 dev eth0 \n192.168.1.0/24 dev eth0 scope link  src 192.168.1.10 \n");

    // A new address takes the routes of the old one with it.
    EXPECT_EQ(io::runShell("ifconfig eth0 10.1.0.5 netmask 255.255.0.0"), 0);
    EXPECT_EQ(io::runShell("ip route > ./tmp/gw.tmp"), 0);
    EXPECT_EQ(readDevice("/root/tmp/gw.tmp"), "10.1.0.0/16 dev eth0 scope link  src 10.1.0.5 \n");

    EXPECT_EQ(io::runShell("ifconfig eth0 300.1.1.1 2>/dev/null"), 1);
    EXPECT_EQ(io::runShell("ifconfig eth9 10.0.0.1 2>/dev/null"), 1);
    // Neither the octet above 255 nor the unknown interface may disturb the address set before.
    EXPECT_EQ(HostNetwork::readInterface("eth0")->address, "10.1.0.5");
}
