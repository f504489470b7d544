/*
 * Keeps a process table as a text file under the device root and reads it afresh for every
 * question, so no state lives in memory and other processes with the same root see the same
 * entries. A change is a cycle: list() gives the rows, the method edits its copy, save() replaces
 * the whole file. Entries for real processes also store the kernel's start time, which stillRuns()
 * holds against /proc.
 */
#include "shell/SimProcesses.h"

#include "foundation/XDevicePath.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace dravik::host
{
namespace
{
std::string tableFile()
{
    const juce::String root = XgetDeviceRoot();
    return root.isEmpty() ? std::string() : root.toStdString() + "/sim/processes";
}

bool save(const std::vector<SimProcess>& processes)
{
    // An empty path means no device root is set; nothing can be kept then, and list() finds no
    // rows.
    const std::string path = tableFile();
    if (path.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // Written beside the table and then renamed over it, so a reader sees the old table or the new
    // one, not half of one.
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const auto& p : processes)
            file << p.pid << '\t' << (p.real ? 1 : 0) << '\t' << p.name << '\t' << p.detail << '\n';
        if (!file.good())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

/** Simulated daemons get numbers far above those a small board hands out. */
constexpr int C_FirstSimulatedPid = 31000;
} // namespace

std::vector<SimProcess> SimProcesses::list()
{
    std::vector<SimProcess> processes;
    std::ifstream file(tableFile());
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        SimProcess p;
        std::string real;
        if (!std::getline(fields, real, '\t'))
            continue;
        p.pid = std::atoi(real.c_str());
        if (!std::getline(fields, real, '\t') || !std::getline(fields, p.name, '\t'))
            continue;
        p.real = real == "1";
        // The last field takes the rest of the line. It may be missing, as for ntpd, whose detail
        // is empty.
        std::getline(fields, p.detail);
        if (p.pid > 0)
            processes.push_back(p);
    }
    return processes;
}

std::optional<SimProcess> SimProcesses::find(int pid)
{
    for (const auto& p : list())
        if (p.pid == pid)
            return p;
    return std::nullopt;
}

int SimProcesses::addSimulated(const std::string& name, const std::string& detail)
{
    // Numbers are not handed out again soon, as on the board: a stale pid file must not name
    // the next daemon.
    if (tableFile().empty())
        return 0;
    const std::string counter = tableFile() + ".next";
    int pid = C_FirstSimulatedPid;
    {
        std::ifstream file(counter);
        file >> pid;
        // A missing or unreadable counter ends here too, so the first number is 31000 and the file
        // then holds 31001.
        if (pid < C_FirstSimulatedPid)
            pid = C_FirstSimulatedPid;
    }
    {
        std::ofstream file(counter, std::ios::trunc);
        file << pid + 1 << '\n';
    }
    auto processes = list();
    processes.push_back(SimProcess{pid, name, false, detail});
    return save(processes) ? pid : 0;
}

void SimProcesses::addReal(int pid, const std::string& name, const std::string& program)
{
    auto processes = list();
    std::vector<SimProcess> kept;
    // An old entry under this number is stale, since the host has given the number out again.
    for (const auto& p : processes)
        if (p.pid != pid)
            kept.push_back(p);
    kept.push_back(SimProcess{pid, name, true, program + "|" + startTimeOf(pid)});
    save(kept);
}

void SimProcesses::remove(int pid)
{
    auto processes = list();
    std::vector<SimProcess> kept;
    for (const auto& p : processes)
        if (p.pid != pid)
            kept.push_back(p);
    save(kept);
}

void SimProcesses::clear()
{
    // The counter file stays, so numbers go on from where they were.
    save({});
}

std::string SimProcesses::startTimeOf(int pid)
{
    // Field 22 of the kernel's stat line, counted after the command name in brackets (which may
    // hold blanks itself).
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return {};
    // The last bracket counts, because the name may contain one.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field))
            return {};
    return field;
}

bool SimProcesses::stillRuns(const SimProcess& process)
{
    if (!process.real)
        return false;
    // The start time holds no bar, so the last one separates it even from a path that has its own.
    const size_t bar = process.detail.rfind('|');
    if (bar == std::string::npos)
        return false;
    const std::string started = startTimeOf(process.pid);
    // Two empty start times would compare equal, hence the first test.
    return !started.empty() && started == process.detail.substr(bar + 1);
}
} // namespace dravik::host
