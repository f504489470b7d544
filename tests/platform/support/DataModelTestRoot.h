#pragma once
// A device root of its own as the working folder, as the daemon has it on the host board:
// DRAVIK_ROOT names a temporary folder and the process works in its "root", so that
// "./data" and "./tmp" land there.
#include "TestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

class DataModelTestRoot
{
public:
    DataModelTestRoot() : env("DRAVIK_ROOT", tmp.path())
    {
        char buffer[4096];
        if (::getcwd(buffer, sizeof(buffer)) != nullptr)
            previous = buffer;
        const juce::File root = tmp.child("root");
        root.getChildFile("data").createDirectory();
        root.getChildFile("tmp").createDirectory();
        if (::chdir(root.getFullPathName().toRawUTF8()) != 0)
            throw std::runtime_error("cannot enter the device root");
    }
    ~DataModelTestRoot()
    {
        if (!previous.empty() && ::chdir(previous.c_str()) != 0)
            std::perror("chdir");
    }
    DataModelTestRoot(const DataModelTestRoot&) = delete;
    DataModelTestRoot& operator=(const DataModelTestRoot&) = delete;

    /** A file under the working folder ("data/dravik_data.bin"). */
    juce::File file(const char* relative) const { return tmp.child("root").getChildFile(relative); }

private:
    dravik::test::TempFolder tmp;
    dravik::test::ScopedEnv env;
    std::string previous;
};
