#pragma once
// The levelled logger of the class library. One call writes one line: the local time stamp
// with milliseconds, " *", the level name padded to seven characters, "* " and the message.
// The line goes to "DravikSystem.log" in the settings folder when the setting LOG_TO_FILE is
// on, else to standard output (the upgrade tool writes nothing to standard output).
#include "foundation/XLiteral.h"

#include <juce_core/juce_core.h>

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

    /** The filter level; XLOG_ERROR at program start. Assign it directly to change it. */
    static XLogLevel C_CurrentLogLevel;
    /** Level names written in a line, indexed by XLogLevel, seven characters each. */
    static const juce::String C_logName[6];
    /** The log file; null until the first line that goes to the file, then kept for the run. */
    static juce::File* C_logFilePtr;

    static void Xlog(XLogLevel level, const char* message);
    static void Xlog(XLogLevel level, const juce::String& message);
    /** Logs the message text of the ID in the current language of the message lookups. */
    static void Xlog(XLogLevel level, XLiteralID id);
    /** Logs the text followed by each byte as two lower-case hex digits and a blank. */
    static void XlogBuffer(XLogLevel level, juce::String text, void* buffer, unsigned int length);

    /** True when a line of this level would be written at the current filter level. */
    static bool XisLevelEnabled(XLogLevel level);

    /** Prepares the log file before the first file line of a run: the file left by an
        earlier run is deleted and an empty one created. Internal to the logger. */
    static void xcheckLogFile();
};
