#pragma once
#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace dravik::test
{
/** A fresh folder under the system's temporary folder, removed with everything in it when
    the object goes. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const juce::File& file() const { return folder; }
    juce::String path() const { return folder.getFullPathName(); }
    juce::File child(const juce::String& relative) const { return folder.getChildFile(relative); }

private:
    juce::File folder;
};

/** Sets an environment variable for the lifetime of the object and restores it afterwards. */
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const juce::String& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string oldValue;
};

/** Takes an environment variable away for the lifetime of the object and restores it
    afterwards. */
class ScopedUnsetEnv
{
public:
    explicit ScopedUnsetEnv(const char* name);
    ~ScopedUnsetEnv();
    ScopedUnsetEnv(const ScopedUnsetEnv&) = delete;
    ScopedUnsetEnv& operator=(const ScopedUnsetEnv&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string oldValue;
};

/** How long a test waits for a condition unless the wait names a limit of its own. A condition
    that holds ends the wait at once, so the limit only decides how long a failing test takes. */
constexpr std::chrono::milliseconds C_WaitLimit{10000};

/** The factor by which every limit of a wait grows: DRAVIK_TEST_TIME_SCALE (e.g. "3" on a slow or
    loaded machine), 1 when the variable is unset, not a number or below 1, at most 1000. */
double timeScale();

/** A wait's limit stretched by timeScale(). */
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

/** Checks the condition every few milliseconds until it holds or the scaled limit has passed;
    whether it held (it is checked once more at the end). */
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = C_WaitLimit);

/** The same for a condition on state that a mutex guards and a condition variable announces:
    waits on the variable with the lock held, which the condition may rely on. */
template <typename Condition>
bool eventually(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Condition condition,
                std::chrono::milliseconds limit = C_WaitLimit)
{
    return changed.wait_for(lock, scaled(limit), condition);
}

/** Holds whoever waits on it until it is opened. */
class Gate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    bool someoneWaits(int count = 1)
    {
        std::unique_lock<std::mutex> guard(lock);
        return eventually(changed, guard, [&] { return waiting >= count; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
};

/** A file's whole content as bytes. */
juce::MemoryBlock readBytes(const juce::File& file);
/** A file's whole content as a std::string (bytes unchanged). */
std::string readText(const juce::File& file);
/** Writes bytes to a file, replacing it. */
bool writeText(const juce::File& file, const std::string& bytes);
/** A file of at most maxSize bytes that opens and gives fewer bytes than its size says: one of
    the kernel's status files, each reporting a page and holding a few bytes. None (a default
    juce::File) where this machine has no such file. */
juce::File fileReadingShorterThanItsSize(juce::int64 maxSize);

/** Seven runs of 9,800,000 blanks, each followed by the element: put between the elements of a
    document it makes the document larger than 64 MiB, while every run of text stays below the
    length up to which libxml2 takes one. */
std::string blankRunsBeyond64MiB(const std::string& element);
} // namespace dravik::test
