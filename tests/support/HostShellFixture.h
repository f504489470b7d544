#pragma once
// A device file system in a temporary folder with the simulated board installed, the working
// folder in its "/root" as the daemon has it, and a reboot that only counts.
#include "HostBoard.h"
#include "TestSupport.h"
#include "shell/HostShellRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class HostShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rootEnv = std::make_unique<dravik::test::ScopedEnv>("DRAVIK_ROOT", root.path());
        netEnv = std::make_unique<dravik::test::ScopedEnv>("DRAVIK_NET_IF", "lo");
        // The MAC address is derived from the device root.
        macEnv = std::make_unique<dravik::test::ScopedUnsetEnv>("DRAVIK_MAC");
        ASSERT_TRUE(root.child("root/tmp").createDirectory());
        ASSERT_TRUE(root.child("root/data").createDirectory());
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        previousFolder = here;
        ASSERT_EQ(::chdir(root.child("root").getFullPathName().toRawUTF8()), 0);
        dravik::host::installHostBoard();
        dravik::host::hostShellRunner().setRebootAction([this]() { ++reboots; });
    }

    void TearDown() override
    {
        // The action counts into this fixture: it goes before the fixture does (a later reboot
        // neither counts nor ends the program). Set under the runner's lock, which a line holds
        // while it runs the action, so a reboot that a thread of the test caused is over (and
        // seen) before the fixture is destroyed.
        dravik::host::hostShellRunner().setRebootAction([] {});
        dravik::host::uninstallHostBoard();
        macEnv.reset();
        if (!previousFolder.empty())
        {
            ASSERT_EQ(::chdir(previousFolder.c_str()), 0);
        }
    }

    std::vector<std::string> shellLines() const { return dravik::host::HostShellRunner::recordedCommands(); }

    /** A file of the device by its device path ("/etc/resolv.conf", "/root/tmp/x"). */
    juce::File deviceFile(const std::string& devicePath) const
    {
        return root.child(juce::String(devicePath).trimCharactersAtStart("/"));
    }

    std::string readDevice(const std::string& devicePath) const { return dravik::test::readText(deviceFile(devicePath)); }

    bool writeDevice(const std::string& devicePath, const std::string& content) const
    {
        deviceFile(devicePath).getParentDirectory().createDirectory();
        return dravik::test::writeText(deviceFile(devicePath), content);
    }

    dravik::test::TempFolder root;
    std::unique_ptr<dravik::test::ScopedEnv> rootEnv;
    std::unique_ptr<dravik::test::ScopedEnv> netEnv;
    std::unique_ptr<dravik::test::ScopedUnsetEnv> macEnv;
    std::string previousFolder;
    int reboots = 0;
};
