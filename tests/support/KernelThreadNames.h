#pragma once
// The names the kernel shows for the threads of a process, as ps and a debugger show them.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace dravik::test
{
/** The comm file of each task of the process (its own when pid is 0), in no particular order;
    a name cut by the kernel may end in a blank. */
inline std::vector<std::string> kernelThreadNames(int pid = 0)
{
    std::vector<std::string> names;
    const juce::File tasks("/proc/" + (pid == 0 ? juce::String("self") : juce::String(pid)) + "/task");
    for (const juce::File& task : tasks.findChildFiles(juce::File::findDirectories, false))
    {
        std::ifstream comm(task.getChildFile("comm").getFullPathName().toStdString());
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

/** Whether a thread of the process shows that name to the kernel. */
inline bool hasKernelThread(const std::string& name, int pid = 0)
{
    const std::vector<std::string> names = kernelThreadNames(pid);
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace dravik::test
