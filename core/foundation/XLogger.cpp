#include "foundation/XLogger.h"
#include "foundation/XSystemSetting.h"
#include "foundation/XUtility.h"
#include "program/XProgramProfile.h"

#include <iostream>
#include <mutex>

namespace
{
constexpr const char* C_levelNames[6] = { "NONE   ", "ERROR  ", "WARNING", "INFO   ", "DEBUG  ", "TUNING " };
} // namespace

XLogLevel XLogger::C_CurrentLogLevel = XLOG_ERROR;
const juce::String XLogger::C_logName[6] = { C_levelNames[0], C_levelNames[1], C_levelNames[2],
                                             C_levelNames[3], C_levelNames[4], C_levelNames[5] };
juce::File* XLogger::C_logFilePtr = nullptr;

namespace
{
// Lines come from every thread of the program. One lock makes the preparation of the file,
// each append and each standard-output write whole: without it two first lines could both
// recreate the file, and two appends or two console lines could interleave.
std::mutex& logLock()
{
    static std::mutex lock;
    return lock;
}

// The names the lines carry. A static object of another file may log before this file's
// statics are built, so the lines take their names from a copy made on first use.
const juce::String& levelName(XLogLevel level)
{
    static const juce::String names[6] = { C_levelNames[0], C_levelNames[1], C_levelNames[2],
                                           C_levelNames[3], C_levelNames[4], C_levelNames[5] };
    return names[level];
}

void writeLine(XLogLevel level, const juce::String& message)
{
    // Read the settings before taking the lock: their first use may itself log.
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    const bool toFile = settings->m_logToFile;

    if (toFile)
    {
        const juce::String line = XUtility::XgetCurrentTimeStamp() + " *" + levelName(level) + "* " + message + "\n";
        std::lock_guard<std::mutex> guard(logLock());
        XLogger::xcheckLogFile();
        if (XLogger::C_logFilePtr != nullptr)
            XLogger::C_logFilePtr->appendText(line, false, false, "\r\n");
        return;
    }

    // The upgrade tool has no console: its lines go to the file or nowhere.
    if (!XgetProgramProfile().logToStandardOutput)
        return;

    const juce::String line = XUtility::XgetCurrentTimeStamp() + " *" + levelName(level) + "* " + message;
    std::lock_guard<std::mutex> guard(logLock());
    std::cout << line.toRawUTF8() << std::endl;
}
} // namespace

bool XLogger::XisLevelEnabled(XLogLevel level)
{
    // A level outside the six has no name to write: such a line is dropped.
    if (level < XLOG_NONE || level > XLOG_TUNING)
        return false;
    if (C_CurrentLogLevel == XLOG_TUNING)
        return level == XLOG_TUNING;
    return level <= C_CurrentLogLevel;
}

void XLogger::Xlog(XLogLevel level, const char* message)
{
    if (!XisLevelEnabled(level))
        return;
    writeLine(level, juce::String::fromUTF8(message != nullptr ? message : ""));
}

void XLogger::Xlog(XLogLevel level, const juce::String& message)
{
    if (!XisLevelEnabled(level))
        return;
    writeLine(level, message);
}

void XLogger::Xlog(XLogLevel level, XLiteralID id)
{
    if (!XisLevelEnabled(level))
        return;
    writeLine(level, XLiteral::XgetString(id));
}

void XLogger::XlogBuffer(XLogLevel level, juce::String text, void* buffer, unsigned int length)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (bytes != nullptr)
        for (unsigned int i = 0; i < length; ++i)
            text << juce::String::formatted("%02x ", static_cast<unsigned int>(bytes[i]));
    Xlog(level, text);
}

void XLogger::xcheckLogFile()
{
    if (C_logFilePtr != nullptr)
        return;
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    if (!settings->m_logToFile)
        return;
    // A run starts its own log: the file an earlier run left is replaced by the first line.
    auto* file = new juce::File(settings->XgetSettingsFilePath("DravikSystem.log"));
    if (file->exists())
        file->deleteFile();
    (void) file->create();
    C_logFilePtr = file;
}
