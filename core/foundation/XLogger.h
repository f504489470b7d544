#pragma once
// The levelled logger of the class library. One call writes one line: the local time stamp
// with milliseconds, " *", the level name padded to seven characters, "* " and the message.
// Each line that passes the filter asks the settings (XSystemSettingBase::XgetCurrent) where it
// goes: to "DravikSystem.log" in the settings folder when LOG_TO_FILE is on, else to standard
// output (the upgrade tool writes nothing to standard output). The filter level is assigned
// directly.
#include "foundation/XLiteral.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** The filter level of the logger and the level of a line. At XLOG_TUNING only TUNING lines
    pass; at any other level a line passes when its level is at most the current level. The
    names carry a prefix because ERROR and DEBUG are macros on some build configurations. */
enum XLogLevel : int
{
    XLOG_NONE = 0,
    XLOG_ERROR = 1,
    XLOG_WARNING = 2,
    XLOG_INFO = 3,
    XLOG_DEBUG = 4,
    XLOG_TUNING = 5
};

class XLogger
{
public:
    XLogger() = delete;

    /** The filter level; XLOG_ERROR at program start. Assign it directly to change it, from
        any thread: every thread that logs reads it. */
    static std::atomic<XLogLevel> C_CurrentLogLevel;
    /** Level names written in a line, indexed by XLogLevel, seven characters each. */
    static const juce::String C_logName[6];
    /** The name of the log file in the settings folder. */
    static constexpr const char* C_logFileName = "DravikSystem.log";

    // Every call below may come from any thread, at any time until the last thread has ended:
    // also after main has returned and while the exit handlers destroy the program's statics.

    static void Xlog(XLogLevel level, const char* message);
    static void Xlog(XLogLevel level, const juce::String& message);
    /** Logs the message text of the ID in the current language of the message lookups. */
    static void Xlog(XLogLevel level, XLiteralID id);
    /** Logs the text followed by each byte as two lower-case hex digits and a blank. */
    static void XlogBuffer(XLogLevel level, juce::String text, void* buffer, unsigned int length);

    /** True when a line of this level would be written at the current filter level. */
    static bool XisLevelEnabled(XLogLevel level);

private:
    /** The log file: null until the first line that goes to a file, then kept unchanged (and
        never freed) for the rest of the run, so that a line written while the exit handlers
        run still finds it: a later change of the settings folder is not followed, and lines
        written after LOG_TO_FILE was switched off and on again are appended to it. Read and
        written under the log lock only. */
    static juce::File* C_logFilePtr;

    /** Prepares the log file before the first file line of a run: "DravikSystem.log" in the
        settings folder; the file an earlier run left is deleted and an empty one created.
        Runs under the log lock. */
    static void xcheckLogFile();
    /** Writes one line that passed the filter to where lines go, under the log lock. */
    static void xwriteLine(XLogLevel level, const juce::String& message);
};
