#pragma once
// The part of the settings that the foundation itself reads: the settings folder, in which
// the spreadsheet writers keep their temporary folders and the logger its file, the language,
// which picks the brand's help files, and LOG_TO_FILE, which the logger reads for every line. The settings singleton (setting/XSystemSetting.h) is built on it; it
// also holds the program's own device identity and so lies above the identities, while the
// foundation reaches these two values through XgetCurrent without knowing the rest.
#include <juce_core/juce_core.h>

#include <atomic>

class XSystemSettingBase
{
public:
    XSystemSettingBase(const XSystemSettingBase&) = delete;
    XSystemSettingBase& operator=(const XSystemSettingBase&) = delete;

    int m_language = 0;                 // LANGUAGE: an XLanguage, 0 English to 6 Spanish; kept as
                                        // stored, a value outside them reads as English
    juce::String m_settingsFolder;      // no trailing separator; empty in the daemon and upgrade tool
    std::atomic<bool> m_logToFile { false }; // LOG_TO_FILE: the logger writes to "DravikSystem.log" in
                                        // the settings folder, else to standard output; every
                                        // thread that logs reads it, so a write holds at once

    /** A file in the settings folder: the folder, "/" and the name. In the daemon and the
        upgrade tool the folder is empty and the result names a file under the device's "/",
        mapped with XgetDevicePath. */
    juce::String XgetSettingsFilePath(const juce::String& fileName) const;

    /** The program's settings: the settings singleton once it exists, before that (and
        after it is destroyed, while the exit handlers run) settings at their first-use values
        (no settings folder, English, no log file). */
    static const XSystemSettingBase& XgetCurrent();

protected:
    /** Makes this object the one XgetCurrent answers; the settings singleton is the only one. */
    XSystemSettingBase();
    ~XSystemSettingBase();

private:
    struct FirstUseValues
    {
    };
    explicit XSystemSettingBase(FirstUseValues);
};
