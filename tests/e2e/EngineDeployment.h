#pragma once
// What an end-to-end test of the control engine needs: a device file system with the real
// engine in its "/root", daemons that start it there, the engines they started stopped at the
// end of the test, and a deployment as the design side makes it (schematic and netlist
// uploaded, the controller switched, the netlist run).
#include "DaemonSession.h"
#include "platform/support/NetlistTestBoard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace e2e
{
inline const std::string C_SchematicPath = "root/data/ProjectControlSchematic.xml";

inline bool processRunning(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

/** A control schematic file as a compile leaves it, around the given "COMPONENT" elements. */
inline std::string controlSchematic(const std::string& components, int maxBuffer)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
           "<ORVANE_HEADER XML_TYPE=\"1\" XML_APP_VERSION=\"1.0.0\" XML_OEM_ID=\"0\"></ORVANE_HEADER>\n"
           "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Deployed\" MAX_IO_BUF=\""
           + std::to_string(maxBuffer) + "\">\n" + components + "</CTL_SCHEMATIC>\n</ORVANE>\n";
}

class EngineDeploymentTest : public ::testing::Test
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
            if (processRunning(pid))
            {
                ::kill(pid, SIGTERM);
                if (!dravik::test::eventually([&] { return !processRunning(pid); }, std::chrono::seconds(5)))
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

    /** Deploys as the design side does: prepare, the schematic (when the controller is on),
        the netlist with its records, the controller switch, run. */
    void deploy(Connection& control, const Daemon& daemon, const std::string& schematic, const std::string& netlistRecords,
                bool controller)
    {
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

    /** A daemon that stays until the engines are gone: the engine, started in the background,
        holds the daemon's output open, and a daemon's end waits for the end of its output. */
    Daemon& startDaemon()
    {
        daemons.push_back(std::make_unique<Daemon>(root.path(), std::vector<std::string>{"0"}));
        return *daemons.back();
    }

    dravik::test::TempFolder root;
    std::vector<pid_t> engines;
    std::vector<std::unique_ptr<Daemon>> daemons;
};
} // namespace e2e
