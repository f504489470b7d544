#include "foundation/XLogger.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "program/XProgramProfile.h"

#include <iostream>
#include <mutex>
#include <string>

namespace
{
constexpr const char* C_levelNames[6] = { "NONE   ", "ERROR  ", "WARNING", "INFO   ", "DEBUG  ", "TUNING " };
} // namespace

std::atomic<XLogLevel> XLogger::C_CurrentLogLevel { XLOG_ERROR };
juce::File* XLogger::C_logFilePtr = nullptr;
const juce::String XLogger::C_logName DRAVIK_STARTUP_STEP(7)[6] = { C_levelNames[0], C_levelNames[1], C_levelNames[2],
                                             C_levelNames[3], C_levelNames[4], C_levelNames[5] };

namespace
{
// Lines come from every thread of the program. One lock makes the preparation of the file,
// each append and each standard-output write whole: without it two first lines could both
// recreate the file, and two appends or two console lines could interleave. Never destroyed,
// as the log file, so that a line written while the program's statics are torn down still
// finds it.
std::mutex& logLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}
} // namespace

void XLogger::xcheckLogFile()
{
    const XSystemSettingBase& settings = XSystemSettingBase::XgetCurrent();
    if (C_logFilePtr != nullptr || !settings.m_logToFile.load())
        return;
    auto* file = new juce::File(settings.XgetSettingsFilePath(C_logFileName));
    if (file->exists())
        file->deleteFile();
    (void) file->create();
    C_logFilePtr = file;
}

void XLogger::xwriteLine(XLogLevel level, const juce::String& message)
{
    // The name comes from the constant text, not from C_logName: the program's threads may still
    // log while the exit handlers destroy the static strings.
    const juce::String line = XUtility::XgetCurrentTimeStamp() + " *" + C_levelNames[level] + "* " + message;
    std::lock_guard<std::mutex> guard(logLock());

    // Each line asks the settings where it goes, so that a change of LOG_TO_FILE, by the
    // settings file or by a direct write of the field, holds from the next line on.
    if (XSystemSettingBase::XgetCurrent().m_logToFile.load())
    {
        xcheckLogFile();
        // The preparation reads the flag again: switched off by another thread in between, it
        // made no file, and the line goes where lines go with the flag off.
        if (C_logFilePtr != nullptr)
        {
            C_logFilePtr->appendText(line + "\n", false, false, "\r\n");
            return;
        }
    }

    // The upgrade tool has no console: its lines go to the file or nowhere.
    if (!XgetProgramProfile().logToStandardOutput)
        return;
    std::cout << line.toRawUTF8() << std::endl;
}

bool XLogger::XisLevelEnabled(XLogLevel level)
{
    // A level outside the six has no name to write: such a line is dropped.
    if (level < XLOG_NONE || level > XLOG_TUNING)
        return false;
    const XLogLevel current = C_CurrentLogLevel.load(std::memory_order_relaxed);
    if (current == XLOG_TUNING)
        return level == XLOG_TUNING;
    return level <= current;
}

void XLogger::Xlog(XLogLevel level, const char* message)
{
    if (!XisLevelEnabled(level))
        return;
    xwriteLine(level, juce::String::fromUTF8(message != nullptr ? message : ""));
}

void XLogger::Xlog(XLogLevel level, const juce::String& message)
{
    if (!XisLevelEnabled(level))
        return;
    xwriteLine(level, message);
}

void XLogger::Xlog(XLogLevel level, XLiteralID id)
{
    if (!XisLevelEnabled(level))
        return;
    xwriteLine(level, XLiteral::XgetString(id));
}

void XLogger::XlogBuffer(XLogLevel level, juce::String text, void* buffer, unsigned int length)
{
    // Appending to the text byte by byte would measure it from its start each time: the hex
    // is made apart, three characters a byte, and joined once.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (bytes != nullptr && length != 0)
    {
        static constexpr char C_digits[] = "0123456789abcdef";
        std::string hex(static_cast<size_t>(length) * 3, ' ');
        for (size_t i = 0; i < length; ++i)
        {
            hex[3 * i] = C_digits[bytes[i] >> 4];
            hex[3 * i + 1] = C_digits[bytes[i] & 0x0F];
        }
        text += juce::String(juce::CharPointer_ASCII(hex.c_str()));
    }
    Xlog(level, text);
}
