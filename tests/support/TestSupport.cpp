#include "TestSupport.h"

#include <cstdlib>

namespace dravik::test
{
TempFolder::TempFolder()
{
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getNonexistentChildFile("dravik_test_", "", false);
    folder.createDirectory();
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
