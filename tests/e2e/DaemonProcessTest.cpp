// The real DravikDsp started as a process on the host board, in a device file system of its
// own, with the upgrade tool in its "/root": its boot options, the protocols it serves once
// booted, and a main-board upgrade handed over to the real upgrade tool by exec, flashed into
// the simulated board, rebooted and reported at the next start.
#include "DaemonSession.h"
#include "platform/support/NetlistTestBoard.h"
#include "platform/support/TextControlTestSupport.h"
#include "upgrade/UpgradeFixture.h"

#include "DeviceProgram.h"
#include "KernelThreadNames.h"
#include "TestSupport.h"
#include "micro/SimulatedMicro.h"
#include "protocol/XDravikMessage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace upgradetest;
using dravik::host::MicroFlashArea;
using dravik::host::SimulatedMicro;
using dravik::test::eventually;
using dravik::test::scaled;

namespace
{
using namespace e2e;

class DaemonProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"root/tmp", "root/data", "etc", "dev"})
            ASSERT_TRUE(root.child(folder).createDirectory());
        // The daemon hands over to "/root/DravikUpgrade2", as on the board.
        const juce::File tool = root.child("root/DravikUpgrade2");
        ASSERT_TRUE(juce::File(DRAVIK_UPGRADE_BINARY).copyFileTo(tool));
        ASSERT_EQ(::chmod(tool.getFullPathName().toRawUTF8(), 0755), 0);
    }

    std::string device(const std::string& path) const { return dravik::test::readText(root.child(path)); }
    bool exists(const std::string& path) const { return root.child(path).exists(); }

    /** Places the netlist where an upload leaves it, so that the start loads it into the cores. */
    void placeNetlist(const std::string& records)
    {
        dravik::test::NetlistFile netlist;
        netlist.records = records;
        ASSERT_TRUE(writeFile(root.child("root/data/dravik_netlist"), netlist.bytes()));
    }

    /** Starts the daemon with boot option 0 and waits until it has unmuted at the end of its
        start (all services up; a netlist must be in place, else the device stays muted). */
    std::unique_ptr<Daemon> boot()
    {
        auto daemon = std::make_unique<Daemon>(root.path(), std::vector<std::string>{"0"});
        EXPECT_TRUE(daemon->waitFor("Device unmuted", std::chrono::seconds(60))) << daemon->out();
        return daemon;
    }

    dravik::test::TempFolder root;
};

// The log and the board logic exist before the argument is looked at: a start without it has
// waited for the main board and read the board information when it prints the usage.
TEST_F(DaemonProcessTest, WithoutBootOptionItPrintsTheUsageAndEndsWithOne)
{
    Daemon daemon(root.path(), {});
    const dravik::test::ProgramRun end = daemon.wait(std::chrono::seconds(20));
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    const std::string out = daemon.out();
    const std::string usage = "[DEBUG] Usage: DravikDsp <boot option>\n";
    ASSERT_GE(out.size(), usage.size()) << out;
    EXPECT_EQ(out.substr(out.size() - usage.size()), usage) << out;
    const size_t waited = out.find("Wait for main board to initialize");
    const size_t slots = out.find("[DEBUG] Slots:");
    EXPECT_NE(waited, std::string::npos) << out;
    EXPECT_NE(slots, std::string::npos) << out;
    EXPECT_LT(waited, slots) << out;
    EXPECT_EQ(out.find("FW Ver:"), std::string::npos) << out;
    EXPECT_TRUE(root.child("root/tmp/orvane.log").existsAsFile()) << "the log is opened before the argument is read";
}

TEST_F(DaemonProcessTest, BootOptionThatIsNoNumberEndsWithAFailureAndAMessage)
{
    for (const char* option : {"abc", ""})
    {
        SCOPED_TRACE(option);
        Daemon daemon(root.path(), {option});
        const dravik::test::ProgramRun end = daemon.wait(std::chrono::seconds(20));
        ASSERT_TRUE(end.exited);
        EXPECT_NE(end.status, 0);
        EXPECT_NE(daemon.out().find("is not a number"), std::string::npos) << daemon.out();
        // The board logic is made and installed before the option is read: it has waited for
        // the main board.
        EXPECT_NE(daemon.out().find("Wait for main board to initialize"), std::string::npos) << daemon.out();
        EXPECT_EQ(daemon.out().find("FW Ver:"), std::string::npos);
    }
}

TEST_F(DaemonProcessTest, WithoutALogToAppendToItStopsAtStartWithTheLoggersMessage)
{
    const struct
    {
        const char* what;
        std::function<bool(const juce::File&)> spoil;
    } cases[] = {
        {"no tmp folder", [](const juce::File& tmp) { return tmp.deleteRecursively(); }},
        {"a folder in the log's place", [](const juce::File& tmp) { return tmp.getChildFile("orvane.log").createDirectory().wasOk(); }},
        {"a file in the tmp folder's place",
         [](const juce::File& tmp) { return tmp.deleteRecursively() && tmp.replaceWithText("not a folder"); }},
    };
    // The log is opened before the argument is looked at: a start without one stops the same.
    const std::vector<std::vector<std::string>> arguments = {{"0"}, {}};
    for (const auto& c : cases)
        for (const auto& args : arguments)
        {
            SCOPED_TRACE(std::string(c.what) + (args.empty() ? ", no argument" : ", boot option 0"));
            const juce::File tmp = root.child("root/tmp");
            ASSERT_TRUE(tmp.deleteRecursively() && tmp.createDirectory());
            ASSERT_TRUE(c.spoil(tmp));
            Daemon daemon(root.path(), args);
            const dravik::test::ProgramRun end = daemon.wait(std::chrono::seconds(30));
            ASSERT_TRUE(end.exited) << daemon.out();
            EXPECT_NE(end.status, 0);
            const std::string out = daemon.out();
            EXPECT_NE(out.find("LOGGER: Unable to open an output stream\n"), std::string::npos) << out;
            // It stops before the board is touched.
            EXPECT_EQ(out.find("Wait for main board"), std::string::npos) << out;
            EXPECT_EQ(out.find("Usage:"), std::string::npos) << out;
        }
    ASSERT_TRUE(root.child("root/tmp").deleteRecursively() && root.child("root/tmp").createDirectory());
}

TEST_F(DaemonProcessTest, DiagnosticModeRunsTheMemoryTestOnTheCoresAndEndsWithItsResult)
{
    Daemon daemon(root.path(), {"3"});
    const dravik::test::ProgramRun end = daemon.wait(std::chrono::seconds(60));
    ASSERT_TRUE(end.exited) << daemon.out();
    const std::string out = daemon.out();
    EXPECT_NE(out.find("[DEBUG] Diagnostic Mode will skip Linux Clock settings.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG] Running DSP Diagnostic\n"), std::string::npos) << out;
    const size_t at = out.find("DSP Mem Test result: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(end.status, std::stoi(out.substr(at + 21)) & 0xFF);
    EXPECT_FALSE(exists("root/tmp/orvane.log") && device("root/tmp/orvane.log").find("START OF LOG") != std::string::npos);
}

TEST_F(DaemonProcessTest, BootedDeviceServesTheDravikAndTextProtocols)
{
    Daemon daemon(root.path(), {"0"});
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon.out();

    // A name written through the protocol is what the device then reports about itself.
    auto reply = parse(control.ask(frame(DravikCommand_SetStr, "/Dev/Name", "Hall A")));
    EXPECT_EQ(reply.first, DravikCommand_Ok) << daemon.out();
    XDravikStringMessage info;
    ASSERT_TRUE(info.XinitializeMessage(DravikCommand_DevInfo));
    info.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Int_SrcMac, "02-AA-BB-CC-DD-EE");
    info.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Int_DestMac, C_Mac);
    uint32_t length = 0;
    const char* bytes = info.XgetOutgoingMessageBuffer(length);
    reply = parse(control.ask(std::string(bytes, length)));
    EXPECT_EQ(reply.second["/Dev/Name"], "Hall A");
    EXPECT_EQ(reply.second["/Sys/Version"], "4.10.0");
    EXPECT_EQ(reply.second["/Dev/Model"], "DRAVIK MOSK1");

    // The model shares logic signals over the network: its network GPIO server listens.
    Connection gpio(10009, std::chrono::seconds(5));
    EXPECT_TRUE(gpio.open());

    Connection text(10007);
    ASSERT_TRUE(text.open());
    EXPECT_EQ(text.ask("HEARTBEAT\r"), "OK\r");
    EXPECT_EQ(text.ask("GET \"Nothing\"\r").rfind("ERROR=", 0), 0u);

    // The text port opens before the last start-up steps (upgrade folders, upgrade report).
    daemon.waitFor("[DEBUG] Network Upgrade File not found.\n", std::chrono::seconds(30));
    const std::string out = daemon.out();
    EXPECT_NE(out.find("[DEBUG] FW Ver: 4.10.0 JUCE Ver: 4.9.0\n"), std::string::npos);
    EXPECT_NE(out.find("[DEBUG] PID: " + std::to_string(daemon.id()) + "\n"), std::string::npos);
    EXPECT_NE(out.find("[DEBUG] Watchdog Disabled.\n"), std::string::npos);
    EXPECT_NE(out.find("[DEBUG] Network Upgrade File not found.\n"), std::string::npos);
    const std::string log = device("root/tmp/orvane.log");
    EXPECT_NE(log.find("START OF LOG"), std::string::npos);
    EXPECT_NE(log.find("DRAVIK MOSK1  MAC Address: " + std::string(C_Mac)), std::string::npos) << log;
    EXPECT_TRUE(root.child("root/tmp/board").isDirectory());
    EXPECT_TRUE(root.child("root/tmp/io_fw").isDirectory());
}

TEST_F(DaemonProcessTest, ItsServiceThreadsKeepTheirNamesAndShowTheirStartToTheKernel)
{
    Daemon daemon(root.path(), {"0"});
    Connection text(10007);
    ASSERT_TRUE(text.open()) << daemon.out();
    EXPECT_EQ(text.ask("HEARTBEAT\r"), "OK\r");
    Connection gpio(10009, std::chrono::seconds(10));
    ASSERT_TRUE(gpio.open());

    // The kernel keeps the first 15 bytes of a thread's name: the Dravik service, the text
    // control service, the network GPIO service, the TCP and UDP servers and the processor of
    // an open connection all show theirs.
    // The daemon's own threads keep their short names whole.
    const std::vector<std::string> wanted = {"Dravik Network ", "Dravik 3rd Part", "Network GPIO Se",
                                             "TCP Server Thre", "UDP Server Thre", "TCP Processor T",
                                             "TimerManager",    "FileStorage",     "CPU",
                                             "SYS",             "DSP",             "CTL",
                                             "Thirdparty"};
    std::vector<std::string> names;
    // Some threads start a while after the ports answer (much later in an instrumented build).
    const bool all = eventually([&] {
        names = dravik::test::kernelThreadNames(daemon.id());
        return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        });
    });
    std::string seen;
    for (const std::string& name : names)
        seen += "[" + name + "] ";
    EXPECT_TRUE(all) << seen;
    for (const std::string& name : wanted)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " in " << seen;
}

TEST_F(DaemonProcessTest, UploadedNetlistRunsAndItsValuesReachSubscribers)
{
    const std::string gain1 = "/DSP/Gain_0/12/0/3/0/9";
    const std::string gain2 = "/DSP/Gain_0/12/0/4/0/9";
    // The netlist as an upload leaves it in the data folder; the start loads it into the cores.
    dravik::test::NetlistFile netlist;
    netlist.records = gain1 + ":0;" + gain2 + ":0;";
    ASSERT_TRUE(writeFile(root.child("root/data/dravik_netlist"), netlist.bytes()));

    Daemon daemon(root.path(), {"0"});
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon.out();
    ASSERT_TRUE(daemon.waitFor("Device unmuted", std::chrono::seconds(30))) << daemon.out();
    Connection updates(19151);
    ASSERT_TRUE(updates.open());
    // The next frame of the update connection that carries the key.
    const auto nextWith = [&updates](const std::string& key, const std::string& send) {
        std::string bytes = send;
        std::pair<OrvaneDravikCommandID, std::map<std::string, std::string>> found;
        eventually(
            [&] {
                auto pushed = parse(updates.ask(bytes, 1000), DravikCommand_Update);
                bytes.clear();
                if (pushed.second.count(key) == 0)
                    return false;
                found = pushed;
                return true;
            },
            std::chrono::seconds(5));
        return found;
    };
    auto pushed = nextWith(gain2, frame(DravikCommand_Subscribe, gain2, "0"));
    EXPECT_EQ(pushed.second[gain2], "0") << "the value at once";

    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, gain1, "123")), DravikCommand_Set).first, DravikCommand_Ok)
        << daemon.out();
    auto reply = parse(control.ask(frame(DravikCommand_Get, gain1, "0")), DravikCommand_Get);
    EXPECT_EQ(reply.first, DravikCommand_Ok);
    EXPECT_EQ(reply.second[gain1], "123");

    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, gain2, "-12")), DravikCommand_Set).first, DravikCommand_Ok);
    pushed = nextWith(gain2, "");
    EXPECT_EQ(pushed.first, DravikCommand_Update);
    EXPECT_EQ(pushed.second[gain2], "-12");
}

TEST_F(DaemonProcessTest, APresetRecallAppliesItsValuesAndTellsTheTextControlSubscribers)
{
    const std::string gain1 = "/DSP/Gain_0/12/0/3/0/9";
    const std::string gain2 = "/DSP/Gain_0/12/0/4/0/9";
    const std::string recalled = "/DSP/DVKCPU_0/1/7/255/0/0";
    placeNetlist(gain1 + ":0;" + gain2 + ":0;" + recalled + ":0;");
    // Preset files count from 0: file 5 is the sixth preset ("PRESET 6" on the text port).
    ASSERT_TRUE(writeFile(root.child("root/data/dravik_preset_5"),
                          dravik::test::preset_bytes(5, "Show", 0x00, gain1 + ":33;" + gain2 + ":-7;")));
    ASSERT_TRUE(writeFile(root.child("root/data/dravik_preset_6"),
                          dravik::test::preset_bytes(6, "Late", 0xFF, gain1 + ":44;" + gain2 + ":12;")));
    ASSERT_TRUE(writeFile(root.child("root/data/dravik_thirdparty"),
                          textcontrol::config_bytes({{"Gain", textcontrol::flags_of(THIRDPARTY_FORM_SCALED, false, true),
                                                      0, 0, 1, -1000, 1000, gain2}})));

    const auto daemon = boot();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon->out();
    Connection text(10007);
    ASSERT_TRUE(text.open());
    EXPECT_EQ(text.ask("SUBSCRIBE Gain\r"), "#Gain=0\r") << daemon->out();
    EXPECT_EQ(text.ask(""), "OK\r");
    const auto get = [&control](const std::string& key) {
        auto reply = parse(control.ask(frame(DravikCommand_Get, key, "0")), DravikCommand_Get);
        return reply.first == DravikCommand_Ok ? reply.second[key] : std::string("no answer");
    };

    // Asked for by a write of the recalled-preset key: the answer comes once the values are in.
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, gain1, "1")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, recalled, "5")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_TRUE(daemon->waitFor("Recalling Preset #: 6(Show", std::chrono::seconds(5))) << daemon->out();
    EXPECT_EQ(get(gain1), "33") << daemon->out();
    EXPECT_EQ(get(gain2), "-7");
    EXPECT_EQ(get(recalled), "5");
    // The text control service learns the recalled values and pushes the subscribed one.
    EXPECT_EQ(text.ask("", 5000), "#Gain=-7\r") << daemon->out();

    // Asked for by the preset-recall system key; this preset mutes while it is applied.
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, "/Dev/CurrentPreset", "6")), DravikCommand_Set).first,
              DravikCommand_Ok);
    EXPECT_EQ(get(gain1), "44") << daemon->out();
    EXPECT_EQ(get(recalled), "6");
    EXPECT_EQ(text.ask("", 5000), "#Gain=12\r");

    // Asked for on the text port, counted from 1.
    EXPECT_EQ(text.ask("PRESET 6\r"), "OK\r");
    EXPECT_EQ(get(gain1), "33");
    EXPECT_EQ(text.ask("", 5000), "#Gain=-7\r");
    EXPECT_EQ(text.ask("PRESET 9\r").rfind("ERROR=", 0), 0u) << "no such preset";
}

TEST_F(DaemonProcessTest, TextForASerialCardFromTheNetworkIsTakenByTheSerialBridge)
{
    // The model's fifth slot holds a serial card: its network output is channel 4.
    const std::string transmit = "/D_B/DVKANLG0/2/0/4/0/6";
    placeNetlist(transmit + ": " + std::string(1, '\0'));
    const auto daemon = boot();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon->out();
    Connection updates(19151);
    ASSERT_TRUE(updates.open());

    EXPECT_EQ(parse(control.ask(frame(DravikCommand_SetStr, transmit, "4142"))).first, DravikCommand_Ok) << daemon->out();
    // The bridge's next pass takes the text, announces the bytes it queued for the card and
    // empties the key for the next text. A pass of the current values may announce the key
    // first, emptied already on a slow machine: what counts is the bridge's announcement.
    std::vector<std::string> announced;
    EXPECT_TRUE(eventually(
        [&] {
            auto values = parse(updates.ask("", 1000), DravikCommand_UpdateStr).second;
            if (values.count(transmit) != 0)
                announced.push_back(values[transmit]);
            return !announced.empty() && announced.back() == "4142";
        },
        std::chrono::seconds(5)))
        << ::testing::PrintToString(announced) << "\n" << daemon->out();
    EXPECT_TRUE(daemon->waitFor("DravikSerial::run => got data from network for channel 4", std::chrono::seconds(5)));
}

TEST_F(DaemonProcessTest, TheClockTheDeviceIsSetToIsTheOneItReads)
{
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    const auto daemon = boot();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon->out();
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_SetStr, "/Sys/Clock", "2031-05-06 07:08:09"))).first, DravikCommand_Ok)
        << daemon->out();
    auto reply = parse(control.ask(frame(DravikCommand_GetStr, "/Sys/Clock", "")), DravikCommand_GetStr);
    EXPECT_EQ(reply.first, DravikCommand_Ok);
    EXPECT_EQ(reply.second["/Sys/Clock"].substr(0, 16), "2031-05-06 07:08") << daemon->out();
    EXPECT_NE(device("sim/shell.log").find("date -s"), std::string::npos);
}

TEST_F(DaemonProcessTest, ReadsOfSystemDspAndHardwareKeysAreAnsweredAsTheirHandlersSay)
{
    const std::string gain = "/DSP/Gain_0/12/0/3/0/9";
    const std::string phantom = "/DSP/DVKANLG0/2/2/1/0/0";
    const std::string transmit = "/D_B/DVKANLG0/2/0/4/0/6";
    placeNetlist(gain + ":-12;" + phantom + ":1;" + transmit + ": " + std::string(1, '\0'));
    const auto daemon = boot();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon->out();
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_SetStr, "/Dev/Name", "Hall A"))).first, DravikCommand_Ok);
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_SetStr, "/Dev/Password", "secret"))).first, DravikCommand_Ok);

    const struct
    {
        OrvaneDravikCommandID command;
        const char* key;
        const char* value;
    } table[] = {
        {DravikCommand_GetStr, "/Sys/Version", "4.10.0"},
        {DravikCommand_GetStr, "/Sys/Mac", C_Mac},
        {DravikCommand_GetStr, "/Dev/SerialNumber", "SIM00000001"},
        {DravikCommand_Get, "/Dev/PowerOnPreset", "1000"},
        {DravikCommand_Get, "/Dev/SamplingRate", "0"},
        {DravikCommand_Get, gain.c_str(), "-12"},
        {DravikCommand_Get, phantom.c_str(), "1"},
        {DravikCommand_GetStr, transmit.c_str(), "20"},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.key);
        const auto reply = parse(control.ask(frame(row.command, row.key, "")), row.command);
        EXPECT_EQ(reply.first, DravikCommand_Ok);
        const auto found = reply.second.find(row.key);
        EXPECT_EQ(found != reply.second.end() ? found->second : std::string("(no value)"), row.value);
    }
    // Reads their commands do not serve come back without value: a segment that cannot be
    // read. The password is never read back.
    for (const char* key : {"/Dev/Name", "/Dev/Model", "/Dev/Password"})
    {
        SCOPED_TRACE(key);
        const auto unread = parse(control.ask(frame(DravikCommand_GetStr, key, "")), DravikCommand_Error);
        EXPECT_EQ(unread.first, DravikCommand_Error);
        EXPECT_EQ(unread.second.count(key), 0u);
        EXPECT_EQ(unread.second.count("/Int/Error") != 0 ? unread.second.at("/Int/Error") : "(no code)", "7");
    }
}

TEST_F(DaemonProcessTest, AReadWithDataNeverActsAsAWrite)
{
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:-12");
    const auto daemon = boot();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon->out();

    // A mute as a peer writes it; the reads that follow carry the data "0".
    int mutedBefore = 0;
    const std::string started = daemon->out();
    for (size_t at = started.find("Device muted"); at != std::string::npos; at = started.find("Device muted", at + 1))
        ++mutedBefore;
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, "/Dev/Mute", "1"))).first, DravikCommand_Ok);
    ASSERT_TRUE(daemon->waitFor("Device muted", std::chrono::seconds(30), mutedBefore + 1)) << daemon->out();
    const size_t mutes = daemon->out().size();

    // Neither the mute nor the preset recall serves a read: each read is answered as a
    // segment that cannot be read, and neither takes the data it carries.
    for (const char* key : {"/Dev/Mute", "/Dev/CurrentPreset"})
    {
        SCOPED_TRACE(key);
        const auto reply = parse(control.ask(frame(DravikCommand_Get, key, "0")), DravikCommand_Error);
        EXPECT_EQ(reply.first, DravikCommand_Error);
        EXPECT_EQ(reply.second.count("/Int/Error") != 0 ? reply.second.at("/Int/Error") : "(no code)", "7");
    }

    // A frame of two reads, one of them of the mute: the failed segment's code comes back.
    XDravikNumericMessage both;
    ASSERT_TRUE(both.XinitializeMessage(DravikCommand_Get));
    for (const std::string key : {"/Sys/Dhcp", "/Dev/Mute"})
        ASSERT_NE(both.XaddSegment(DravikCommand_Get, key.data(), static_cast<uint32_t>(key.size()), "0", 1), 0u);
    const auto reply = parse(control.ask(dravik::test::frame_of(both)), DravikCommand_Error);
    EXPECT_EQ(reply.first, DravikCommand_Error);
    EXPECT_EQ(reply.second.count("/Int/Error") != 0 ? reply.second.at("/Int/Error") : "(no code)", "7");
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, "/Dev/Mute", ""))).first, DravikCommand_Error);

    // A write after the reads: what it prints comes after anything the reads printed.
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_SetStr, "/Dev/Name", "After reads"))).first, DravikCommand_Ok);
    ASSERT_TRUE(daemon->waitFor("New Device Name is: After reads", std::chrono::seconds(30))) << daemon->out();
    // A read of the mute applies the stored mute again (outside a netlist load), and never the
    // data it carries.
    const std::string afterMute = daemon->out().substr(mutes);
    EXPECT_EQ(afterMute.find("Device unmuted"), std::string::npos) << afterMute;
}

TEST_F(DaemonProcessTest, ANetlistUploadedInChunksAndRunReplacesTheOneTheDeviceStartedWith)
{
    const std::string gain1 = "/DSP/Gain_0/12/0/3/0/9";
    const std::string gain2 = "/DSP/Gain_0/12/0/4/0/9";
    placeNetlist(gain1 + ":7;");
    dravik::test::NetlistFile next;
    next.records = gain1 + ":11;" + gain2 + ":5;";
    const Bytes bytes = next.bytes();

    const auto daemon = boot();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon->out();
    ASSERT_EQ(parse(control.ask(frame(DravikCommand_Get, gain1, "0")), DravikCommand_Get).second[gain1], "7");
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, gain2, "1")), DravikCommand_Set).first, DravikCommand_Error)
        << "not a key of the running netlist";

    // As the design software does it: prepare, send the file in chunks, run.
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Run, "/Dev/NetlistInit", ""), 60000), DravikCommand_Run).first,
              DravikCommand_Ok)
        << daemon->out();
    const size_t chunk = 16384;
    for (size_t start = 0; start < bytes.size(); start += chunk)
    {
        const size_t end = std::min(bytes.size(), start + chunk);
        const std::string target = "/root/data/dravik_netlist[" + std::to_string(start) + " " + std::to_string(end) + " " +
                                   std::to_string(bytes.size()) + "]";
        const std::string data(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(end));
        auto reply = parse(control.ask(frame(DravikCommand_UploadFile, target, data)), DravikCommand_UploadFile);
        ASSERT_EQ(reply.first, DravikCommand_Ok) << "chunk at " << start << ": error " << reply.second["/Int/Error"] << daemon->out();
    }
    EXPECT_TRUE(device("root/data/dravik_netlist") == std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Run, "/Dev/NetlistRun", ""), 60000), DravikCommand_Run).first,
              DravikCommand_Ok)
        << daemon->out();

    // The values of the new netlist, and its new key takes writes.
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, gain1, "0")), DravikCommand_Get).second[gain1], "11") << daemon->out();
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, gain2, "0")), DravikCommand_Get).second[gain2], "5");
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Set, gain2, "-3")), DravikCommand_Set).first, DravikCommand_Ok);
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_Get, gain2, "0")), DravikCommand_Get).second[gain2], "-3");
    EXPECT_TRUE(daemon->waitFor("Device unmuted", std::chrono::seconds(5), 2)) << "unmuted again after the run";
}

TEST_F(DaemonProcessTest, BootOptionOneArmsTheWatchdog)
{
    Daemon daemon(root.path(), {"1"});
    ASSERT_TRUE(daemon.waitFor("[DEBUG] Watchdog Enabled.\n", std::chrono::seconds(30))) << daemon.out();
    EXPECT_EQ(daemon.out().find("Watchdog Disabled."), std::string::npos);
}

TEST_F(DaemonProcessTest, MainBoardUpgradeIsHandedToTheToolFlashedRebootedAndReportedAtTheNextStart)
{
    const Bytes blocks = imageBlocks(7);
    ASSERT_TRUE(writeFile(root.child("root/tmp/board/mainboard.xfw"), xfwFile(0x5021, blocks)));
    {
        Daemon daemon(root.path(), {"0"});
        Connection control(19150);
        ASSERT_TRUE(control.open()) << daemon.out();
        // The daemon becomes the upgrade tool: the request is not answered, the process (same
        // pid) flashes and ends with the reboot.
        control.ask(frame(DravikCommand_SetStr, "/Dev/FirmwareRun", "0"), 2000);
        const dravik::test::ProgramRun end = daemon.wait(std::chrono::seconds(120));
        ASSERT_TRUE(end.exited) << daemon.out();
        EXPECT_EQ(end.status, 0);
        const std::string out = daemon.out();
        EXPECT_NE(out.find("[DEBUG] execl: /root/DravikUpgrade2 0 /root/tmp/board/mainboard.xfw DRAVIK MOSK1 4.10.0 3.4\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("DravikUpgrade2 Ver: "), std::string::npos) << out;
    }
    SimulatedMicro::powerCycle(root.path().toStdString());
    const auto flash = SimulatedMicro::forRoot(root.path().toStdString())->flashImage(MicroFlashArea::mainBoard);
    EXPECT_EQ(flash.bootId, 0x5021);
    EXPECT_TRUE(flash.blocks == blocks);
    EXPECT_EQ(device("sim/reboots.log"), "SysReset\n");
    EXPECT_EQ(device("root/tmp/dravik_upgrade.log"), logLine("[Mainboard][5021] ", "Update Successful [3.4 -> ]\n"));

    // The next start reports the upgrade with the running version and removes the log.
    Daemon next(root.path(), {"0"});
    ASSERT_TRUE(next.waitFor("Removing old upgrade log file.", std::chrono::seconds(60))) << next.out();
    EXPECT_NE(next.out().find("[DEBUG] Network Upgrade Result: [Mainboard][5021] Update Successful [3.4 -> 3.4]\n"),
              std::string::npos)
        << next.out();
    // The line comes before the removal: the file goes soon after.
    EXPECT_TRUE(eventually([&] { return !exists("root/tmp/dravik_upgrade.log"); }));
    EXPECT_NE(device("root/tmp/orvane.log").find("Network Upgrade Result: [Mainboard][5021] Update Successful [3.4 -> 3.4]"),
              std::string::npos);
}
} // namespace
