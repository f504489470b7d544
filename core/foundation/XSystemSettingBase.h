#pragma once
// The part of the settings that the foundation itself reads: the settings folder, in which
// the spreadsheet writers keep their temporary folders, and the language, which picks the
// brand's help files. The settings singleton (setting/XSystemSetting.h) is built on it; it
// also holds the program's own device identity and so lies above the identities, while the
// foundation reaches these two values through XgetCurrent without knowing the rest.
#include <juce_core/juce_core.h>

class XSystemSettingBase
{
public:
    XSystemSettingBase(const XSystemSettingBase&) = delete;
    XSystemSettingBase& operator=(const XSystemSettingBase&) = delete;

    int m_language = 0;                 // LANGUAGE: an XLanguage, 0 English to 6 Spanish; kept as
                                        // stored, a value outside them reads as English
    juce::String m_settingsFolder;      // no trailing separator; empty in the daemon and upgrade tool

    /** A file in the settings folder: the folder, "/" and the name. In the daemon and the
        upgrade tool the folder is empty and the result names a file under the device's "/",
        mapped with XgetDevicePath. */
    juce::String XgetSettingsFilePath(const juce::String& fileName) const;

    /** The program's settings: the settings singleton once it exists, before that settings
        at their first-use values (no settings folder, English). */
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
