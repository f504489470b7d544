/*
 * Gives tests folders and environment values of their own, and lets them wait for a condition or
 * watch a thread without fixed sleeps. Waits get their limit through scaled(), which reads the
 * time factor afresh at each call, so keepsWaking() hands its limit to eventually() unscaled. The
 * scoped objects restore in the destructor what the constructor found, so two on the same variable
 * must go in reverse order of creation.
 */
#include "TestSupport.h"
#include "ThreadWakeups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace dravik::test
{
TempFolder::TempFolder()
{
    // mkdtemp picks and creates the folder in one step, so test processes running in
    // parallel never share one.
    std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("dravik_test_XXXXXX")
                              .getFullPathName()
                              .toStdString();
    // mkdtemp writes the chosen letters over the X's in place, so the pattern names the real
    // folder afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    folder = juce::File(pattern);
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

ScopedEnv::ScopedEnv(const char* variable, const juce::String& value) : name(variable)
{
    // The old value is copied before setenv, which may invalidate the pointer from getenv;
    // hadValue tells a variable set to empty from one not set.
    if (const char* old = std::getenv(variable))
    {
        hadValue = true;
        oldValue = old;
    }
    ::setenv(variable, value.toRawUTF8(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue)
        ::setenv(name.c_str(), oldValue.c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedUnsetEnv::ScopedUnsetEnv(const char* variable) : name(variable)
{
    if (const char* old = std::getenv(variable))
    {
        hadValue = true;
        oldValue = old;
    }
    ::unsetenv(variable);
}

ScopedUnsetEnv::~ScopedUnsetEnv()
{
    if (hadValue)
        ::setenv(name.c_str(), oldValue.c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

double timeScale()
{
    const char* text = std::getenv("DRAVIK_TEST_TIME_SCALE");
    if (text == nullptr)
        return 1.0;
    char* end = nullptr;
    // Text after the number is ignored: "3x" gives 3, while "0.5", "nan" and "inf" give 1, and
    // "5000" gives 1000.
    const double factor = std::strtod(text, &end);
    // A misspelt factor must not shorten the waits, nor make them endless.
    if (end == text || !std::isfinite(factor) || factor < 1.0)
        return 1.0;
    return std::min(factor, 1000.0);
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::ceil(limit.count() * timeScale())));
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + scaled(limit);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last sleep may run past the end, and a limit of zero skips the loop, so the condition
    // gets one more check here.
    return condition();
}

long voluntarySwitches(const std::string& threadName)
{
    for (const juce::File& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        // The kernel ends comm with a newline and cuts names to 15 characters, so a longer
        // threadName finds nothing. Of two threads with one name, the first found is counted.
        if (task.getChildFile("comm").loadFileAsString().trim().toStdString() != threadName)
            continue;
        juce::StringArray lines;
        task.getChildFile("status").readLines(lines);
        for (const juce::String& line : lines)
            if (line.startsWith("voluntary_ctxt_switches:"))
                return static_cast<long>(line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue());
    }
    return -1;
}

bool keepsWaking(const std::string& threadName, std::chrono::milliseconds gap, int count,
                 std::chrono::milliseconds limit)
{
    long seen = voluntarySwitches(threadName);
    bool woken = false;
    std::chrono::steady_clock::time_point woken_at;
    int in_a_row = 0;
    return eventually(
        [&] {
            const long now_seen = voluntarySwitches(threadName);
            if (now_seen == seen)
                return false;
            const auto now = std::chrono::steady_clock::now();
            // The first change only starts the clock: a count of 3 takes four changes, the last
            // three each less than gap after the one before. A late one sets the row back to 0.
            // Several sleeps between two polls are seen as one change.
            in_a_row = woken && now - woken_at < gap ? in_a_row + 1 : 0;
            seen = now_seen;
            woken = true;
            woken_at = now;
            return in_a_row >= count;
        },
        limit);
}

juce::MemoryBlock readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

std::string readText(const juce::File& file)
{
    auto block = readBytes(file);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

bool writeText(const juce::File& file, const std::string& bytes)
{
    file.deleteFile();
    return file.replaceWithData(bytes.data(), bytes.size());
}

juce::File fileReadingShorterThanItsSize(juce::int64 maxSize)
{
    for (const char* path : { "/sys/devices/system/cpu/online", "/sys/kernel/uevent_seqnum", "/sys/kernel/mm/transparent_hugepage/enabled" })
    {
        const juce::File candidate(path);
        const auto held = static_cast<juce::int64>(readText(candidate).size());
        if (candidate.existsAsFile() && held > 0 && held < candidate.getSize() && candidate.getSize() <= maxSize)
            return candidate;
    }
    return {};
}

std::string blankRunsBeyond64MiB(const std::string& element)
{
    std::string runs;
    // 7 x 9,800,000 = 68,600,000 bytes pass 64 MiB (67,108,864) even with an empty element; six
    // runs would stop at 58,800,000.
    for (int run = 0; run < 7; ++run)
        runs += std::string(9800000, ' ') + element;
    return runs;
}
} // namespace dravik::test
