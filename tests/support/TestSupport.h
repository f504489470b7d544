#pragma once
#include <juce_core/juce_core.h>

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

/** A file's whole content as bytes. */
juce::MemoryBlock readBytes(const juce::File& file);
/** A file's whole content as a std::string (bytes unchanged). */
std::string readText(const juce::File& file);
/** Writes bytes to a file, replacing it. */
bool writeText(const juce::File& file, const std::string& bytes);
} // namespace dravik::test
