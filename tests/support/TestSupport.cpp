#include "TestSupport.h"

#include <cstdlib>
#include <stdexcept>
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
} // namespace dravik::test
