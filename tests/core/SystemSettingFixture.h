#pragma once
// A settings singleton at its first-use values with HOME and the device root in temporary
// folders, so that no test reaches the real home folder or the host's "/".
#include "setting/XSystemSetting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

namespace dravik::test
{
/** The settings at their first-use values, with the fields that the first use leaves empty
    emptied again. */
inline XSystemSetting& freshSettings()
{
    XSystemSetting& s = *XSystemSetting::XgetInstance();
    XSystemSetting::XsingletonInitialization();
    s.m_secondStartup = s.m_firstStartup = s.m_changed = false;
    s.m_settingsFolder.clear();
    s.m_userFolder.clear();
    s.m_applicationName.clear();
    s.m_applicationTitle.clear();
    s.m_lastUsedIP.clear();
    s.m_lastUsedMAC.clear();
    s.m_lastControlWidth = s.m_lastControlHeight = s.m_consoleEditingSimplifyCount = 0;
    s.m_ownIPList.clear();
    s.m_luaDriverListVersion.clear();
    s.m_installedLuaDrivers.clear();
    return s;
}

/** The settings are the process's: once a case and its folders and variables are gone, they
    go back to their first-use values (and no own identity), so that the next case does not
    find them pointing into this case's folders. A base, so that it goes after the members. */
class FreshSettingsAfterwards
{
protected:
    ~FreshSettingsAfterwards()
    {
        freshSettings();
        XSystemSetting::XsingletonCleanup();
    }
};

class SystemSettingTest : private FreshSettingsAfterwards, public testing::Test
{
protected:
    // settings is made after the environment members: the home folder is taken from HOME.
    SystemSettingTest() : settings(freshSettings()) {}

    TempFolder home;
    TempFolder root;
    ScopedEnv homeEnv { "HOME", home.path() };
    ScopedEnv rootEnv { "DRAVIK_ROOT", root.path() };
    XSystemSetting& settings;

    /** The header that every document of XML_TYPE 4 written by this program starts with. */
    static std::string systemHeader(const char* version = "4.9.0")
    {
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n"
                           "  <ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"DravikConsole\" XML_APP_VERSION=\"")
            + version + "\" XML_OEM_ID=\"0\"></ORVANE_HEADER>";
    }

    /** Writes a document's bytes; an empty one is still a file (writeText would delete it). */
    static bool writeDocument(const juce::File& file, const std::string& content)
    {
        if (!content.empty())
            return writeText(file, content);
        file.deleteFile();
        return file.create().wasOk() && file.existsAsFile();
    }

    /** Whatever the action wrote to standard output (where this program's log lines go). */
    static std::string loggedBy(const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        action();
        std::cout.flush();
        return testing::internal::GetCapturedStdout();
    }
};
} // namespace dravik::test
