// The real control engine DravikControlDevice on the host board: started by the real DravikDsp
// from its "/root" as on the board, checked, given a control schematic the way the design side
// deploys one, and spoken to through the daemon by a Dravik client; and on its own, when a
// service cannot start.
#include "DaemonSession.h"
#include "control/modules/CompileSchematicKit.h"
#include "image/XDSPDravikNetlist.h"
#include "modules/XCTLIOModules.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "platform/support/NetlistTestBoard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
using namespace e2e;

const std::string C_SchematicPath = "root/data/ProjectControlSchematic.xml";
const std::string C_ConstantKey = "/CTL/NCONST_C/4/9/0/0/0";
const std::string C_GainKey = "/DSP/Gain_0/12/0/3/0/9";

/** A schematic as a compile leaves it: a numeric constant block (module 4, two channels on
    buffers 2 and 3) whose channels feed an add block (module 6, result on buffer 4). */
std::string schematicText()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
           "<ORVANE_HEADER XML_TYPE=\"1\" XML_APP_VERSION=\"1.0.0\" XML_OEM_ID=\"0\"></ORVANE_HEADER>\n"
           "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Deployed\" MAX_IO_BUF=\"4\">\n"
           "<COMPONENT DEF_ID=\"800300\" COMP_ID=\"4\" NAME=\"Constant\" X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
           "DYNAMIC_ID=\"1\" COMPILED_ID=\"4\" NUM_OUT_IO=\"2\" NUM_IN=\"2\" OUT_BUF_0=\"2\" OUT_BUF_1=\"3\">"
           "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT><CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"1\"></CN_OUT>"
           "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"9\" C=\"0\" A=\"0\" P=\"0\" VT=\"2\" V=\"1\"/>"
           "<DSP_V MT=\"9\" C=\"1\" A=\"0\" P=\"0\" VT=\"2\" V=\"2.5\"/></PRESET></COMPONENT>\n"
           "<COMPONENT DEF_ID=\"800304\" COMP_ID=\"6\" NAME=\"Sum\" X=\"90\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
           "DYNAMIC_ID=\"2\" COMPILED_ID=\"6\" NUM_IN_IO=\"2\" NUM_OUT_IO=\"1\" NUM_IN=\"2\" IN_BUF_0=\"2\" IN_BUF_1=\"3\" OUT_BUF_0=\"4\">"
           "<CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"0\"></CN_IN><CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"1\"></CN_IN>"
           "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT></COMPONENT>\n"
           "</CTL_SCHEMATIC>\n</ORVANE>\n";
}

const std::string C_StoreInKey = "/CTL/NSTORE_C/12/9/0/0/0";
const std::string C_StoredKey = "/CTL/NSTORE_C/12/5/0/0/2";

/** A constant (module 4, value on buffer 2) feeding a numeric store block (module 12), whose
    input and stored value the engine reports; the drawings, if any, stand beside them. */
std::string storeChainText(const std::string& constant, const std::string& drawings = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
           "<ORVANE_HEADER XML_TYPE=\"1\" XML_APP_VERSION=\"1.0.0\" XML_OEM_ID=\"0\"></ORVANE_HEADER>\n"
           "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Deployed\" MAX_IO_BUF=\"3\">\n"
           "<COMPONENT DEF_ID=\"800300\" COMP_ID=\"4\" NAME=\"Constant\" X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
           "DYNAMIC_ID=\"1\" COMPILED_ID=\"4\" NUM_OUT_IO=\"1\" NUM_IN=\"1\" OUT_BUF_0=\"2\">"
           "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>"
           "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"9\" C=\"0\" A=\"0\" P=\"0\" VT=\"2\" V=\""
           + constant + "\"/></PRESET></COMPONENT>\n"
           "<COMPONENT DEF_ID=\"800604\" COMP_ID=\"12\" NAME=\"Store\" X=\"90\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
           "DYNAMIC_ID=\"2\" COMPILED_ID=\"12\" NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\" NUM_IN=\"1\" IN_BUF_0=\"2\" OUT_BUF_0=\"3\">"
           "<CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"0\"></CN_IN><CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>"
           "</COMPONENT>\n"
           + drawings + "</CTL_SCHEMATIC>\n</ORVANE>\n";
}

/** A constant (module 4, buffer 2) feeding a numeric IO module (module 14) bound to the DSP
    key of this device, 1 to 1 between the schematic's values and the key's. */
std::string ioModuleText(const std::string& constant, const std::string& dspKey)
{
    XDSPOrvaneParameterID parameter;
    parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    EXPECT_TRUE(parameter.XdecodeParameterFromControlString(juce::String(dspKey)));
    parameter.XsetDevicePhysicalID(0x021122334455ull);
    juce::TemporaryFile file;
    {
        juce::FileOutputStream stream(file.getFile());
        EXPECT_TRUE(parameter.XupdateDSPParamXML(&stream));
    }
    const std::string bound = file.getFile().loadFileAsString().toStdString();
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
           "<ORVANE_HEADER XML_TYPE=\"1\" XML_APP_VERSION=\"1.0.0\" XML_OEM_ID=\"0\"></ORVANE_HEADER>\n"
           "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Deployed\" MAX_IO_BUF=\"3\">\n"
           "<COMPONENT DEF_ID=\"800300\" COMP_ID=\"4\" NAME=\"Constant\" X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
           "DYNAMIC_ID=\"1\" COMPILED_ID=\"4\" NUM_OUT_IO=\"1\" NUM_IN=\"1\" OUT_BUF_0=\"2\">"
           "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>"
           "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"9\" C=\"0\" A=\"0\" P=\"0\" VT=\"2\" V=\""
           + constant + "\"/></PRESET></COMPONENT>\n"
           "<COMPONENT DEF_ID=\"800001\" COMP_ID=\"14\" NAME=\"Gain\" X=\"90\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
           "DYNAMIC_ID=\"2\" COMPILED_ID=\"14\" NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\" NUM_IN=\"1\" IN_BUF_0=\"2\" OUT_BUF_0=\"3\" "
           "UI_MIN=\"-100\" UI_MAX=\"100\" DSP_MIN=\"-100\" DSP_MAX=\"100\">"
           "<CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"0\"></CN_IN><CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>"
           + bound + "</COMPONENT>\n"
           "</CTL_SCHEMATIC>\n</ORVANE>\n";
}

/** A compiled netlist image as a compile leaves it: a gain on core 1 and the given targets
    with their values (the "/CTL/" parameters of the control schematic among them). */
std::string compiledNetlist(const std::vector<std::pair<std::string, std::string>>& targets)
{
    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    netlist->XinitializeNetlistHeader(0x11, 2);
    EXPECT_TRUE(netlist->XwriteBinaryDataArray(0, 0x0102));
    EXPECT_TRUE(netlist->XwriteBinaryDataArray(1, 0x0304));
    netlist->XsetHeaderNumOfModule(0, 1);
    netlist->XsetHeaderNumOfModule(1, 0);
    EXPECT_TRUE(netlist->XwritePermID(12));
    EXPECT_TRUE(netlist->XwriteDynamicID(0x005));
    EXPECT_TRUE(netlist->XwriteParameterTarget("/DSP/Gain_0/12/0/3/0/9", -6));
    for (const auto& [target, value] : targets)
        EXPECT_TRUE(netlist->XwriteParameterTarget(juce::String(target), juce::String(value))) << target;
    netlist->XupdateNetlistSize();
    netlist->XgenerateHash();
    unsigned int size = 0;
    const unsigned char* bytes = netlist->XgetFilledNetlistBuffer(size);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
}

/** As a background job of a script starts the daemon, or nohup: SIGINT and SIGHUP ignored, and
    the daemon leading the job's process group, to which its engine belongs; an interrupt or a
    hangup sent to the job reaches both. */
const dravik::test::StartSignals C_backgroundJob{{SIGHUP, SIGINT}, {SIGTERM}, true};

bool running(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

/** Whether the signal is in the process's set `field` of its status in the process table
    ("SigIgn" the ignored signals, "SigCgt" the caught ones). */
bool inSignalSet(pid_t pid, const char* field, int signal)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return ((std::stoull(line.substr(key.size()), nullptr, 16) >> (signal - 1)) & 1u) != 0;
    ADD_FAILURE() << "no " << field << " in the status of process " << pid;
    return false;
}
} // namespace

class EngineProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"root/tmp", "root/data", "etc", "dev"})
            ASSERT_TRUE(root.child(folder).createDirectory());
        // The daemon starts "./DravikControlDevice" in its "/root", as on the board.
        const juce::File engine = root.child("root/DravikControlDevice");
        ASSERT_TRUE(juce::File(DRAVIK_ENGINE_BINARY).copyFileTo(engine));
        ASSERT_EQ(::chmod(engine.getFullPathName().toRawUTF8(), 0755), 0);
    }
    void TearDown() override
    {
        // The engine runs in the background, apart from the daemon: it must not outlive the test.
        enginePid();
        for (pid_t pid : engines)
            if (running(pid))
            {
                ::kill(pid, SIGTERM);
                if (!eventually([&] { return !running(pid); }, std::chrono::seconds(5)))
                    ::kill(pid, SIGKILL);
            }
    }

    std::string device(const std::string& path) const { return dravik::test::readText(root.child(path)); }

    /** The engine named by its pid file, remembered for the clean-up; -1 without one. */
    pid_t enginePid()
    {
        const std::string text = device("root/tmp/DravikControlDevice.pid");
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const pid_t pid = static_cast<pid_t>(std::stol(text));
        engines.push_back(pid);
        return pid;
    }

    void placeNetlist(const std::string& records)
    {
        dravik::test::NetlistFile netlist;
        netlist.records = records;
        const auto bytes = netlist.bytes();
        ASSERT_TRUE(root.child("root/data/dravik_netlist").replaceWithData(bytes.data(), bytes.size()));
    }

    /** Sends the file in chunks as the design software does. */
    void upload(Connection& control, const std::string& path, const std::string& bytes)
    {
        const size_t chunk = 16384;
        for (size_t start = 0; start < bytes.size(); start += chunk)
        {
            const size_t end = std::min(bytes.size(), start + chunk);
            const std::string target = path + "[" + std::to_string(start) + " " + std::to_string(end) + " " +
                                       std::to_string(bytes.size()) + "]";
            const auto reply = parse(control.ask(frame(DravikCommand_UploadFile, target, bytes.substr(start, end - start))),
                                     DravikCommand_UploadFile);
            ASSERT_EQ(reply.first, DravikCommand_Ok) << path << " at " << start;
        }
    }

    /** Deploys as the design side does: prepare, schematic, netlist, controller switch, run. */
    void deploy(Connection& control, const Daemon& daemon, const std::string& netlistRecords, bool controller)
    {
        deploy(control, daemon, netlistRecords, controller ? schematicText() : std::string());
    }

    /** As the design side deploys: prepare, the schematic, the compiled netlist image on
        "/Dev/Netlist", the controller switch, run. */
    void deployCompiled(Connection& control, const Daemon& daemon, const std::string& netlist,
                        const std::string& schematic)
    {
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Run, "/Dev/NetlistInit", ""), 60000), DravikCommand_Run).first,
                  DravikCommand_Ok)
            << daemon.out();
        upload(control, "/" + C_SchematicPath, schematic);
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Upload, "/Dev/Netlist", netlist), 60000), DravikCommand_Upload)
                      .first,
                  DravikCommand_Ok)
            << daemon.out();
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, "/Dev/Controller/Enable", "1")), DravikCommand_Set).first,
                  DravikCommand_Ok)
            << daemon.out();
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Run, "/Dev/NetlistRun", ""), 60000), DravikCommand_Run).first,
                  DravikCommand_Ok)
            << daemon.out();
    }

    /** The same with the schematic given; none means the controller is off. */
    void deploy(Connection& control, const Daemon& daemon, const std::string& netlistRecords,
                const std::string& schematic)
    {
        const bool controller = !schematic.empty();
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Run, "/Dev/NetlistInit", ""), 60000), DravikCommand_Run).first,
                  DravikCommand_Ok)
            << daemon.out();
        if (controller)
            upload(control, "/" + C_SchematicPath, schematic);
        dravik::test::NetlistFile netlist;
        netlist.records = netlistRecords;
        const auto bytes = netlist.bytes();
        upload(control, "/root/data/dravik_netlist", std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Set, "/Dev/Controller/Enable", controller ? "1" : "0")),
                        DravikCommand_Set)
                      .first,
                  DravikCommand_Ok)
            << daemon.out();
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Run, "/Dev/NetlistRun", ""), 60000), DravikCommand_Run).first,
                  DravikCommand_Ok)
            << daemon.out();
    }

    /** Whether the test has a network namespace of its own (loopback its only interface): the
        engine reaches its device at the address the device announces, the simulated
        interface's link-local address for this MAC, which only there may be put on loopback,
        so that a test never changes a network it does not own. */
    static bool inOwnNetworkNamespace()
    {
        std::vector<std::string> interfaces;
        if (struct if_nameindex* names = ::if_nameindex())
        {
            for (struct if_nameindex* name = names; name->if_index != 0; ++name)
                interfaces.emplace_back(name->if_name);
            ::if_freenameindex(names);
        }
        return interfaces == std::vector<std::string>{"lo"};
    }

    /** A constant whose value (-17) an IO module writes to the daemon's gain key through the
        engine's parameter proxy: deploys the schematic and waits for the key to change. */
    void expectIOModuleDrivesTheGain(const std::string& schematic, const std::string& constantKey, const std::string& ioKey)
    {
        ASSERT_EQ(std::system("ip addr add 169.254.69.85/32 dev lo"), 0);
        loopbackAddress.address = "169.254.69.85/32";

        placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
        Daemon& daemon = startDaemon();
        ASSERT_TRUE(daemon.waitFor("Controller running normally.", std::chrono::seconds(60))) << daemon.out();
        Connection control(19150);
        ASSERT_TRUE(control.open());
        deployCompiled(control, daemon, compiledNetlist({{constantKey, "0"}, {ioKey, "0"}}), schematic);
        ASSERT_EQ(parse(control.ask(frame(DravikCommand_Get, C_GainKey, "0")), DravikCommand_Get).second[C_GainKey], "-6") << daemon.out();
        // The engine's parameter proxy reaches the daemon over loopback as any Dravik client does.
        // The module drops a write while its proxy is not online yet, and the constant changes only
        // once: when the first pass came before the proxy went online, the test offers the constant
        // again (through a neighbouring value, so that the block sees a change) until it arrives.
        auto lastAsked = Clock::now() - std::chrono::seconds(1);
        auto lastOffered = Clock::now();
        int offers = 0;
        std::string seen;
        EXPECT_TRUE(eventually(
            [&] {
                if (Clock::now() - lastAsked < std::chrono::milliseconds(300))
                    return false;
                lastAsked = Clock::now();
                seen = parse(control.ask(frame(DravikCommand_Get, C_GainKey, "0")), DravikCommand_Get).second[C_GainKey];
                if (seen == "-17")
                    return true;
                if (Clock::now() - lastOffered > std::chrono::seconds(3))
                {
                    lastOffered = Clock::now();
                    control.ask(frame(DravikCommand_SetStr, constantKey, ++offers % 2 == 1 ? "-16" : "-17"));
                }
                return false;
            },
            std::chrono::seconds(60)))
            << seen << "\n" << daemon.out();
    }

    /** A daemon that stays until the engines are gone: the engine, started in the background,
        holds the daemon's output open, and a daemon's end waits for the end of its output. */
    Daemon& startDaemon(const dravik::test::StartSignals& signals = {})
    {
        daemons.push_back(std::make_unique<Daemon>(root.path(), std::vector<std::string>{"0"}, signals));
        return *daemons.back();
    }

    /** A daemon on the gain netlist whose controller runs, started with the signals given;
        null (the test has failed) when the controller does not come up. */
    Daemon* controllerRunning(const dravik::test::StartSignals& signals = {})
    {
        placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
        Daemon& daemon = startDaemon(signals);
        if (daemon.waitFor("Controller running normally.", std::chrono::seconds(60)))
            return &daemon;
        ADD_FAILURE() << daemon.out();
        return nullptr;
    }

    /** The netlist of the store chain's three targets. */
    static std::string storeChainNetlist()
    {
        return compiledNetlist({{C_ConstantKey, "0"}, {C_StoreInKey, "0"}, {C_StoredKey, "0"}});
    }

    /** An address put on loopback for the test, taken off again once the daemons are gone (the
        next test of the same namespace puts it on again). */
    struct LoopbackAddress
    {
        std::string address;
        ~LoopbackAddress()
        {
            if (address.empty())
                return;
            [[maybe_unused]] const int removed = std::system(("ip addr del " + address + " dev lo").c_str());
        }
    };

    dravik::test::TempFolder root;
    LoopbackAddress loopbackAddress;
    std::vector<pid_t> engines;
    std::vector<std::unique_ptr<Daemon>> daemons;
};

TEST_F(EngineProcessTest, TheDaemonStartsTheEngineWhoseCheckPassesAndTheNextStartReplacesIt)
{
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    Daemon& old = startDaemon();
    ASSERT_TRUE(old.waitFor("Controller running normally.", std::chrono::seconds(60))) << old.out();
    const pid_t first = enginePid();
    ASSERT_TRUE(running(first)) << old.out();
    EXPECT_TRUE(old.waitFor("Received check command", std::chrono::seconds(10))) << old.out();
    // The daemon ends; its engine runs on until the next daemon's start stops it.
    ::kill(old.id(), SIGKILL);
    ASSERT_TRUE(running(first));
    Daemon& daemon = startDaemon();
    ASSERT_TRUE(daemon.waitFor("Controller running normally.", std::chrono::seconds(60))) << daemon.out();
    const pid_t second = enginePid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(running(second));
    EXPECT_TRUE(eventually([&] { return !running(first); }, std::chrono::seconds(10))) << "the old engine was stopped";
}

TEST_F(EngineProcessTest, ADaemonEndedBySIGTERMStopsItsEngineBeforeItEnds)
{
    // As a service manager stops the daemon: the engine must not run on without it.
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    Daemon& daemon = startDaemon();
    ASSERT_TRUE(daemon.waitFor("Controller running normally.", std::chrono::seconds(60))) << daemon.out();
    const pid_t engine = enginePid();
    ASSERT_TRUE(running(engine)) << daemon.out();

    ASSERT_EQ(::kill(daemon.id(), SIGTERM), 0);
    // Until the engine has ended the daemon's output stays open (the engine holds it): only
    // then is the daemon's own end waited for.
    ASSERT_TRUE(eventually([&] { return !running(engine); }, std::chrono::seconds(30))) << "the engine runs on\n"
                                                                                           << daemon.out();
    const auto run = daemon.wait(std::chrono::seconds(30));
    EXPECT_EQ(run.signal, SIGTERM) << run.out;
    EXPECT_NE(run.out.find("Stopping DravikControlDevice"), std::string::npos) << run.out;
    EXPECT_FALSE(root.child("root/tmp/DravikControlDevice.pid").exists()) << "the pid file names an engine that has ended";
}

TEST_F(EngineProcessTest, TheRunCommandStopsTheEngineWhenItsDaemonIsKilled)
{
    // The README's run command on the programs already built, in a device root of its own. Its
    // daemon ends without a word, as a crash or a kill ends it: the command ends too and must
    // take the engine with it, which would otherwise go on holding UDP 19153 on this machine.
    const juce::File build = juce::File(DRAVIK_DSP_BINARY).getParentDirectory().getParentDirectory();
    ASSERT_EQ(build.getChildFile("control/DravikControlDevice"), juce::File(DRAVIK_ENGINE_BINARY));
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    const std::string script = std::string(DRAVIK_TEST_SOURCE_TREE) + "/scripts/run.sh";
    dravik::test::DeviceProgram command("/bin/bash", root.path(), {script},
                                        {{"DRAVIK_RUN_PREBUILT", "1"},
                                         {"DRAVIK_BUILD_DIR", build.getFullPathName().toStdString()},
                                         {"DRAVIK_MAC", C_Mac},
                                         {"DRAVIK_NET_IF", "lo"}},
                                        {{}, {SIGHUP, SIGINT, SIGTERM}});
    ASSERT_TRUE(command.waitFor("Controller running normally.", std::chrono::seconds(60))) << command.out();
    const pid_t engine = enginePid();
    ASSERT_TRUE(running(engine)) << command.out();

    // The daemon is the command's child; it names its process number at start.
    const std::string out = command.out();
    const std::string mark = "[DEBUG] PID: ";
    const size_t at = out.find(mark);
    ASSERT_NE(at, std::string::npos) << out;
    const pid_t daemon = static_cast<pid_t>(std::atol(out.c_str() + at + mark.size()));
    ASSERT_GT(daemon, 1) << out;
    ASSERT_NE(daemon, engine);

    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    const bool stopped = eventually([&] { return !running(engine); }, std::chrono::seconds(30));
    EXPECT_TRUE(stopped) << "the engine runs on after the run command ended\n" << command.out();
    // An engine left running holds the command's output open, which the end below reads to.
    if (!stopped)
        ::kill(engine, SIGKILL);
    const auto run = command.wait(std::chrono::seconds(30));
    ASSERT_TRUE(run.exited) << run.out;
    EXPECT_EQ(run.status, 128 + SIGKILL) << run.out;
}

TEST_F(EngineProcessTest, HangupAndInterruptSentToTheJobEndNeitherTheDaemonNorItsEngine)
{
    Daemon* job = controllerRunning(C_backgroundJob);
    ASSERT_NE(job, nullptr);
    Daemon& daemon = *job;
    const pid_t engine = enginePid();
    ASSERT_TRUE(running(engine)) << daemon.out();
    ASSERT_EQ(::getpgid(engine), daemon.id()) << "the engine is not in the daemon's job";
    // Still ignored after the engine's message loop was set up.
    for (const int signal : {SIGHUP, SIGINT})
        EXPECT_TRUE(inSignalSet(engine, "SigIgn", signal)) << "signal " << signal;

    // The engine's watchdog tells that it is alive every eleven seconds: one more such line
    // after the signals shows the engine, which shuts its timer down when it quits, still there.
    const std::string alive = "XControlDeviceTimer checking thread alive";
    const auto count = [&daemon](const std::string& line) {
        const std::string all = daemon.out();
        int found = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            ++found;
        return found;
    };
    const int aliveBefore = count(alive);
    for (const int signal : {SIGHUP, SIGINT})
        ASSERT_EQ(::kill(-daemon.id(), signal), 0);
    Connection text(10007);
    ASSERT_TRUE(text.open()) << daemon.out();
    EXPECT_EQ(text.ask("HEARTBEAT\r"), "OK\r") << daemon.out();
    EXPECT_TRUE(daemon.waitFor(alive, std::chrono::seconds(30), aliveBefore + 1)) << daemon.out();
    EXPECT_TRUE(running(engine)) << daemon.out();
    EXPECT_EQ(enginePid(), engine);
    EXPECT_EQ(count("Abort! cleaning up and exit application"), 0) << daemon.out();
}

TEST_F(EngineProcessTest, HangupAndInterruptIgnoredAtStartStayIgnoredByTheDaemonAndItsEngine)
{
    Daemon* job = controllerRunning(C_backgroundJob);
    ASSERT_NE(job, nullptr);
    Daemon& daemon = *job;
    const pid_t engine = enginePid();
    ASSERT_TRUE(running(engine)) << daemon.out();

    EXPECT_TRUE(inSignalSet(daemon.id(), "SigCgt", SIGTERM));
    for (const int signal : {SIGHUP, SIGINT})
    {
        EXPECT_TRUE(inSignalSet(daemon.id(), "SigIgn", signal)) << "signal " << signal;
        EXPECT_FALSE(inSignalSet(daemon.id(), "SigCgt", signal)) << "signal " << signal;
        EXPECT_TRUE(inSignalSet(engine, "SigIgn", signal)) << "signal " << signal;
    }
    // SIGTERM, by which the daemon stops its engine, is not ignored.
    EXPECT_FALSE(inSignalSet(engine, "SigIgn", SIGTERM));

    for (const int signal : {SIGHUP, SIGINT})
        ASSERT_EQ(::kill(-daemon.id(), signal), 0);
    Connection text(10007);
    ASSERT_TRUE(text.open()) << daemon.out();
    EXPECT_EQ(text.ask("HEARTBEAT\r"), "OK\r") << daemon.out();

    // The end signal that comes next is the one that ends it, and it still stops the engine.
    ASSERT_EQ(::kill(daemon.id(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return !running(engine); }, std::chrono::seconds(30))) << "the engine runs on\n"
                                                                                           << daemon.out();
    const auto run = daemon.wait(std::chrono::seconds(30));
    EXPECT_EQ(run.signal, SIGTERM) << run.out;
    EXPECT_NE(run.out.find("DravikDsp ending on signal " + std::to_string(SIGTERM) + "."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Stopping DravikControlDevice"), std::string::npos) << run.out;
}

TEST_F(EngineProcessTest, HangupAndInterruptNotIgnoredAtStartEndTheDaemonAndItsEngine)
{
    // As a terminal starts it (Ctrl-C, a closed terminal): each ends it, and the engine with it.
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    for (const int signal : {SIGHUP, SIGINT})
    {
        Daemon& daemon = startDaemon({{}, {SIGHUP, SIGINT, SIGTERM}});
        ASSERT_TRUE(daemon.waitFor("Controller running normally.", std::chrono::seconds(60)))
            << "signal " << signal << "\n" << daemon.out();
        const pid_t engine = enginePid();
        ASSERT_TRUE(running(engine)) << daemon.out();
        EXPECT_TRUE(inSignalSet(daemon.id(), "SigCgt", signal)) << "signal " << signal;
        // The engine gets the default action back, as the daemon was given it.
        EXPECT_FALSE(inSignalSet(engine, "SigIgn", SIGHUP)) << "signal " << signal;

        ASSERT_EQ(::kill(daemon.id(), signal), 0);
        ASSERT_TRUE(eventually([&] { return !running(engine); }, std::chrono::seconds(30)))
            << "signal " << signal << ": the engine runs on\n" << daemon.out();
        const auto run = daemon.wait(std::chrono::seconds(30));
        EXPECT_EQ(run.signal, signal) << run.out;
        EXPECT_NE(run.out.find("Stopping DravikControlDevice"), std::string::npos) << run.out;
        EXPECT_FALSE(root.child("root/tmp/DravikControlDevice.pid").exists()) << "signal " << signal;
    }
}

TEST_F(EngineProcessTest, ADeployedSchematicIsRestartedAndRunAndAClientsWriteReachesItsBlock)
{
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    Daemon& daemon = startDaemon();
    ASSERT_TRUE(daemon.waitFor("Controller running normally.", std::chrono::seconds(60))) << daemon.out();
    Connection control(19150);
    ASSERT_TRUE(control.open());

    deploy(control, daemon, "/DSP/Gain_0/12/0/3/0/9:0;" + C_ConstantKey + ":1;/CTL/NADD___C/6/9/255/0/1:0;", true);
    EXPECT_TRUE(daemon.waitFor("Received restart command", std::chrono::seconds(30))) << daemon.out();
    EXPECT_TRUE(daemon.waitFor("Received run command", std::chrono::seconds(30))) << daemon.out();
    // A client's write reaches the constant block through the daemon and the channel.
    EXPECT_EQ(parse(control.ask(frame(DravikCommand_SetStr, C_ConstantKey, "7")), DravikCommand_SetStr).first, DravikCommand_Ok);
    EXPECT_TRUE(daemon.waitFor("R/W: Write Perm: 4 Ch: 0 Aux: 0 paramID: 0 data: 7", std::chrono::seconds(20)))
        << daemon.out();
    const pid_t engine = enginePid();

    // Deployed with the controller off: shutdown, the schematic goes, the engine stays.
    deploy(control, daemon, "/DSP/Gain_0/12/0/3/0/9:0;", false);
    EXPECT_TRUE(daemon.waitFor("Received shutdown command", std::chrono::seconds(30))) << daemon.out();
    EXPECT_TRUE(eventually([&] { return !root.child(C_SchematicPath).exists(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(running(engine));
    EXPECT_EQ(enginePid(), engine);
}

/** What a client reads of a "/CTL/" key through the daemon; empty when the daemon refuses. */
std::string readBack(Connection& control, const std::string& key)
{
    auto reply = parse(control.ask(frame(DravikCommand_GetStr, key, "")), DravikCommand_GetStr);
    if (reply.first != DravikCommand_Ok)
        return "<refused>";
    return reply.second[key];
}

/** Whether a client comes to read the value of the key through the daemon (the last value read
    in seen). The daemon forwards the engine's reports only in cycles without a waiting request:
    a client that asks without pause would hold them back, so it asks at most every 300 ms. */
bool readsBackInTime(Connection& control, const std::string& key, const std::string& expected, std::string& seen)
{
    auto lastAsked = Clock::now() - std::chrono::seconds(1);
    return eventually([&] {
        if (Clock::now() - lastAsked < std::chrono::milliseconds(300))
            return false;
        lastAsked = Clock::now();
        seen = readBack(control, key);
        return seen == expected;
    }, std::chrono::seconds(30));
}

TEST_F(EngineProcessTest, TheEnginesReportsAreReadBackThroughTheDaemonAlsoAfterARedeploy)
{
    Daemon* running = controllerRunning();
    ASSERT_NE(running, nullptr);
    Daemon& daemon = *running;
    Connection control(19150);
    ASSERT_TRUE(control.open());
    const std::string netlist = storeChainNetlist();

    std::string seen;
    // Each deployment brings a new constant; what the store block reports of it is what a
    // client reads from the daemon, the second time as the first.
    for (const char* constant : {"3.5", "8.25"})
    {
        SCOPED_TRACE(constant);
        deployCompiled(control, daemon, netlist, storeChainText(constant));
        EXPECT_TRUE(readsBackInTime(control, C_StoredKey, constant, seen)) << seen << "\n" << daemon.out();
        EXPECT_EQ(readBack(control, C_StoreInKey), constant);
    }
    EXPECT_EQ(daemon.out().find("Invalid message target"), std::string::npos) << daemon.out();
    EXPECT_EQ(daemon.out().find("netlist failed"), std::string::npos) << daemon.out();
}

TEST_F(EngineProcessTest, ASchematicWithALabelAndARectangleBesideItsBlocksRunsItsBlocks)
{
    Daemon* running = controllerRunning();
    ASSERT_NE(running, nullptr);
    Daemon& daemon = *running;
    Connection control(19150);
    ASSERT_TRUE(control.open());
    const std::string netlist = storeChainNetlist();

    // As the design side saves a schematic the user annotated: the drawings carry no points and
    // the engine runs the blocks as it runs them without.
    const std::string drawings =
        "<COMPONENT DEF_ID=\"70010\" COMP_ID=\"20\" X=\"40\" Y=\"80\" WIDTH=\"60\" HEIGHT=\"20\" "
        "LABEL_TEXT=\"Zone &quot;A&quot;\">\n</COMPONENT>\n"
        "<COMPONENT DEF_ID=\"112102\" COMP_ID=\"21\" X=\"120\" Y=\"80\" WIDTH=\"60\" HEIGHT=\"60\" "
        "LINE_THICKNESS=\"2\" FILL_AREA=\"TRUE\">\n</COMPONENT>\n";
    deployCompiled(control, daemon, netlist, storeChainText("4.75", drawings));

    std::string seen;
    EXPECT_TRUE(readsBackInTime(control, C_StoredKey, "4.75", seen)) << seen << "\n" << daemon.out();
    EXPECT_EQ(readBack(control, C_StoreInKey), "4.75");
    EXPECT_EQ(daemon.out().find("netlist failed"), std::string::npos) << daemon.out();
}

TEST_F(EngineProcessTest, ASchematicWhoseBlocksCarryTheirDSPTypeIsTakenByTheDaemonAndRunByTheEngine)
{
    Daemon* running = controllerRunning();
    ASSERT_NE(running, nullptr);
    Daemon& daemon = *running;
    Connection control(19150);
    ASSERT_TRUE(control.open());
    const std::string netlist = storeChainNetlist();

    // Each block carries the DSP type that the compile writes for it.
    const std::string schematic = juce::String(storeChainText("6.5"))
                                      .replace(" COMPILED_ID=", " DSP_TYPE=\"1\" COMPILED_ID=")
                                      .toStdString();
    ASSERT_NE(schematic.find("DYNAMIC_ID=\"1\" DSP_TYPE=\"1\" COMPILED_ID=\"4\""), std::string::npos);
    ASSERT_NE(schematic.find("DYNAMIC_ID=\"2\" DSP_TYPE=\"1\" COMPILED_ID=\"12\""), std::string::npos);
    deployCompiled(control, daemon, netlist, schematic);
    EXPECT_EQ(device(C_SchematicPath), schematic) << "the daemon keeps the file as uploaded";

    std::string seen;
    EXPECT_TRUE(readsBackInTime(control, C_StoredKey, "6.5", seen)) << seen << "\n" << daemon.out();
    EXPECT_EQ(readBack(control, C_StoreInKey), "6.5");
    EXPECT_EQ(daemon.out().find("Error loading"), std::string::npos) << daemon.out();
}
TEST_F(EngineProcessTest, AnIOModuleBoundToOneOfTheDaemonsDSPKeysChangesThatKey)
{
    if (!inOwnNetworkNamespace())
        GTEST_SKIP() << "needs a network namespace of its own";
    expectIOModuleDrivesTheGain(ioModuleText("-17", C_GainKey), C_ConstantKey, "/CTL/NNIO___C/14/9/0/0/0");
}

TEST_F(EngineProcessTest, ACompiledSchematicsIOModuleBoundToTheMappedDeviceChangesTheDaemonsKey)
{
    if (!inOwnNetworkNamespace())
        GTEST_SKIP() << "needs a network namespace of its own";
    // The design side: the constant and the IO module placed, wired and compiled with the
    // project's map from the IO module's design device (component 5) to this device.
    dravik::test::ScopedControlBlockLibrary blocks;
    ASSERT_TRUE(blocks.libraryLoaded);
    auto schematic = dravik::schematic::makeSchematic();
    auto* constant = dravik::test::addControlBlock(*schematic, 800300, 1);
    auto* io = dynamic_cast<XCTLIOModuleComponent*>(dravik::test::addControlBlock(*schematic, 800001, 1));
    ASSERT_TRUE(constant != nullptr && io != nullptr);
    ASSERT_TRUE(dravik::test::link(constant, 0, io, 0));
    constant->XapplyDefaultValueToModule();
    ASSERT_TRUE(constant->XsetCurrentValue(9, 0, 0, 0, juce::var(-17.0)));
    io->XsetDSPRange(-100, 100, -100.0, 100.0);
    XDSPOrvaneParameterID parameter;
    parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    ASSERT_TRUE(parameter.XdecodeParameterFromControlString(juce::String(C_GainKey)));
    parameter.XsetDeviceProjectPermID(5);
    ASSERT_TRUE(io->XaddDSPParameter(&parameter));
    XControlSchematicContainer::XDeviceIDMap devices;
    devices.set(5, 0x021122334455LL);
    const juce::File file = juce::File(root.path()).getChildFile("compiled.xml");
    juce::String hash, message;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    ASSERT_TRUE(schematic->XcompileSchematic(file.getFullPathName(), devices, devices, {}, {}, hash, status, message)) << message;

    const std::string constantKey = "/CTL/NCONST_C/" + std::to_string(constant->XgetComponentID()) + "/9/0/0/0";
    const std::string ioKey = "/CTL/NIN____C/" + std::to_string(io->XgetComponentID()) + "/9/255/0/0";
    expectIOModuleDrivesTheGain(file.loadFileAsString().toStdString(), constantKey, ioKey);
}

namespace
{
/** A device root for the engine started on its own, without a daemon (and so without the
    control channel, which only the daemon makes). */
struct AloneRoot
{
    AloneRoot()
    {
        for (const char* folder : {"root/tmp", "root/data", "etc", "dev"})
            EXPECT_TRUE(root.child(folder).createDirectory());
    }
    /** The pid in the engine's pid file, written once its message loop is set up. */
    bool pidFileNames(pid_t pid) const
    {
        return dravik::test::readText(root.child("root/tmp/DravikControlDevice.pid")) == std::to_string(pid);
    }
    dravik::test::TempFolder root;
};
} // namespace

TEST(EngineAloneTest, AServiceThatCannotStartEndsTheStartUpAndTheEngineStaysUntilItIsEnded)
{
    AloneRoot alone;
    // Someone holds the Dravik UDP port without sharing it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(19153);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    dravik::test::DeviceProgram engine(DRAVIK_ENGINE_BINARY, alone.root.path(), {}, {}, {{}, {SIGINT}});
    // The network layer names the port; the engine adds nothing and does not end by itself.
    ASSERT_TRUE(engine.waitFor("Cannot create datagram and bind to port 19153", std::chrono::seconds(60)))
        << engine.out();
    ASSERT_TRUE(alone.pidFileNames(engine.id()));
    // Its message loop runs: an interrupt from its terminal ends it through its shutdown, and
    // with the success it would have had, not with a failure of its own.
    ASSERT_EQ(::kill(engine.id(), SIGINT), 0);
    const dravik::test::ProgramRun end = engine.wait(std::chrono::seconds(60));
    ::close(holder);
    ASSERT_TRUE(end.exited) << engine.out();
    EXPECT_EQ(end.status, 0) << engine.out();
    EXPECT_NE(end.out.find("Abort! cleaning up and exit application"), std::string::npos) << end.out;
}

TEST(EngineAloneTest, AnInterruptNotIgnoredAtStartEndsTheEngineThroughItsShutdown)
{
    // Ctrl-C at the terminal of the device's start script.
    AloneRoot alone;
    dravik::test::DeviceProgram engine(DRAVIK_ENGINE_BINARY, alone.root.path(), {}, {}, {{}, {SIGINT}});
    ASSERT_TRUE(eventually([&] { return alone.pidFileNames(engine.id()); }, std::chrono::seconds(60)))
        << engine.out();
    EXPECT_TRUE(inSignalSet(engine.id(), "SigCgt", SIGINT));
    ASSERT_EQ(::kill(engine.id(), SIGINT), 0);
    const dravik::test::ProgramRun end = engine.wait(std::chrono::seconds(60));
    ASSERT_TRUE(end.exited) << end.out;
    EXPECT_EQ(end.status, 0) << end.out;
    EXPECT_NE(end.out.find("Abort! cleaning up and exit application"), std::string::npos) << end.out;
}
