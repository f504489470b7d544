// The daemons the device drives through their pid files (the NTP daemon, the DHCP client). The
// pid files lie in the temporary folder, which any peer can write with the file commands: their
// text is read by the program, never by a shell, and a signal goes only to the daemon of the
// file. Whatever else a file holds (another process of the board or of the host, init, every
// process, shell syntax, no number, more than a pid file) reaches no process and no shell.
#include "HostShellFixture.h"
#include "Services/ClockService.h"
#include "Utility/NetworkMisc.h"
#include "net/HostNetwork.h"
#include "shell/SimProcesses.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <memory>

using dravik::host::HostNetwork;
using dravik::host::SimProcesses;

namespace
{
/** An operation that signals a daemon through its pid file. */
struct PidFileUser
{
    const char* name;
    const char* pidFile;
    /** The program the file's process must run. */
    const char* program;
    std::function<void(DravikClock&)> run;
    /** The shell lines of a run whose signal reaches no process. */
    std::vector<std::string> refusedLines;
    /** Those of a run that signals the daemon. */
    std::vector<std::string> signalledLines;
    /** True once the daemon got the signal. */
    std::function<bool(int daemon)> signalled;
};

void PrintTo(const PidFileUser& user, std::ostream* out)
{
    *out << user.name;
}

bool runs(int pid)
{
    const auto processes = SimProcesses::list();
    return std::any_of(processes.begin(), processes.end(), [pid](const auto& p) { return p.pid == pid; });
}

const std::vector<std::string> C_StaticLines{"ifconfig eth0 10.0.0.7 netmask 255.0.0.0", "route add default gw 10.0.0.1",
                                             "echo nameserver 10.0.0.2 > /etc/resolv.conf"};

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const PidFileUser C_users[] = {
    {"DravikClock::disable_ntp", "/root/tmp/ntp.pid", "ntpd", [](DravikClock& clock) { clock.disable_ntp(); }, {"rm ./tmp/ntp.pid"},
     {"kill -9 `cat ./tmp/ntp.pid`", "rm ./tmp/ntp.pid"}, [](int daemon) { return !runs(daemon); }},
    {"NetworkMisc::static_ip_config", "/root/tmp/udhcpc.pid", "udhcpc",
     [](DravikClock&) { NetworkMisc::static_ip_config("eth0", "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2"); },
     joined({"rm ./tmp/udhcpc.pid", "rm ./tmp/udhcpc.out"}, C_StaticLines),
     joined({"kill -SIGUSR2 `cat ./tmp/udhcpc.pid`", "kill -SIGTERM `cat ./tmp/udhcpc.pid`", "rm ./tmp/udhcpc.pid",
             "rm ./tmp/udhcpc.out"},
            C_StaticLines),
     [](int daemon) { return !runs(daemon); }},
    {"NetworkMisc::renew_dhcp_lease", "/root/tmp/udhcpc.pid", "udhcpc", [](DravikClock&) { NetworkMisc::renew_dhcp_lease(); }, {},
     {"kill -SIGUSR1 `cat ./tmp/udhcpc.pid`"},
     [](int) {
         return dravik::test::readText(juce::File::getCurrentWorkingDirectory().getChildFile("tmp/udhcpc.out"))
                    .find("udhcpc: sending renew to server 192.168.1.1")
                != std::string::npos;
     }},
};

class PidFileSignal : public HostShellFixture, public testing::WithParamInterface<PidFileUser>
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        ASSERT_TRUE(root.child("etc").createDirectory());
        dravik::host::SimDhcpLease lease;
        lease.address = "192.168.1.50";
        lease.netmask = "255.255.255.0";
        lease.router = "192.168.1.1";
        lease.dns = "192.168.1.2";
        lease.server = "192.168.1.1";
        lease.leaseSeconds = 86400;
        ASSERT_TRUE(HostNetwork::setDhcpServer(lease));
        // Both daemons run, each started as the device starts it.
        clock = std::make_unique<DravikClock>();
        clock->enable_ntp();
        ASSERT_FALSE(NetworkMisc::bound_dhcp_client("eth0"));
        ntpd = std::stoi(readDevice("/root/tmp/ntp.pid"));
        udhcpc = std::stoi(readDevice("/root/tmp/udhcpc.pid"));
        ASSERT_TRUE(runs(ntpd));
        ASSERT_TRUE(runs(udhcpc));
    }

    /** The shell lines of one run of the operation, and its console. */
    std::vector<std::string> linesOfRun(std::string& console)
    {
        const size_t before = shellLines().size();
        testing::internal::CaptureStdout();
        GetParam().run(*clock);
        console = testing::internal::GetCapturedStdout();
        auto lines = shellLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        return lines;
    }

    void TearDown() override
    {
        clock.reset();
        HostShellFixture::TearDown();
    }

    /** The clock service, which starts and stops the NTP daemon. */
    std::unique_ptr<DravikClock> clock;
    int ntpd = 0;
    int udhcpc = 0;
};
} // namespace

TEST_P(PidFileSignal, OnlyTheDaemonOfThePidFileIsSignalledAndItsTextNeverReachesAShell)
{
    const PidFileUser& user = GetParam();
    const int daemon = std::string(user.program) == "ntpd" ? ntpd : udhcpc;
    const int other = daemon == ntpd ? udhcpc : ntpd;
    const std::string own = std::to_string(daemon);
    const struct
    {
        const char* what;
        std::string text;
    } refused[] = {
        {"another process of the board", std::to_string(other) + "\n"},
        {"a process of the host", std::to_string(::getppid()) + "\n"},
        {"this process", std::to_string(::getpid()) + "\n"},
        {"init", "1\n"},
        {"every process", "-1\n"},
        {"no process", "0\n"},
        {"two numbers", own + " " + std::to_string(other) + "\n"},
        {"a command substitution", "$(SysReset)\n"},
        {"backticks", "`SysReset`\n"},
        {"a command list", own + "; SysReset\n"},
        {"a file-name pattern", "*\n"},
        {"a name", "ntpd\n"},
        {"nothing", ""},
        {"a number beyond any process", "99999999999\n"},
        {"the number after more than a pid file holds", std::string(40, ' ') + own + "\n"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        {
            // Written as the file commands write it, an empty text too.
            std::ofstream file(deviceFile(user.pidFile).getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            file << c.text;
            ASSERT_TRUE(file.good());
        }
        std::string console;
        EXPECT_EQ(linesOfRun(console), user.refusedLines);
        EXPECT_NE(console.find("not signalled."), std::string::npos) << console;
        EXPECT_TRUE(runs(ntpd));
        EXPECT_TRUE(runs(udhcpc));
        EXPECT_FALSE(user.signalled(daemon));
        EXPECT_EQ(reboots, 0);
    }

    // The file as the daemon wrote it: the daemon gets the signal.
    ASSERT_TRUE(writeDevice(user.pidFile, own + "\n"));
    std::string console;
    EXPECT_EQ(linesOfRun(console), user.signalledLines);
    EXPECT_EQ(console.find("not signalled."), std::string::npos) << console;
    EXPECT_TRUE(user.signalled(daemon));
    EXPECT_TRUE(runs(other));
}

INSTANTIATE_TEST_SUITE_P(Daemons, PidFileSignal, testing::ValuesIn(C_users), [](const auto& info) {
    std::string name = info.param.name;
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
               name.end());
    return name;
});
