#include "foundation/XLogger.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XUtility.h"
#include "program/XProgramProfile.h"

#include <iostream>
#include <mutex>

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
/** Where lines go. Every member is read and written under the log lock only. */
struct Destination
{
    bool toFile = false;
    juce::String filePath;
};

// Lines come from every thread of the program. One lock makes the change of the destination,
// the preparation of the file, each append and each standard-output write whole: without it
// two first lines could both recreate the file, and two appends or two console lines could
// interleave. Never destroyed, as the destination below and the log file.
std::mutex& logLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// Built on first use, since a static object of another file may log before this file's
// statics are built, and never destroyed, so that a line written while the program's statics
// are torn down still finds it.
Destination& destination()
{
    static Destination* state = new Destination();
    return *state;
}
} // namespace

void XLogger::xcheckLogFile()
{
    const Destination& state = destination();
    if (C_logFilePtr != nullptr || !state.toFile)
        return;
    auto* file = new juce::File(state.filePath);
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
    Destination& state = destination();

    if (state.toFile)
    {
        xcheckLogFile();
        C_logFilePtr->appendText(line + "\n", false, false, "\r\n");
        return;
    }

    // The upgrade tool has no console: its lines go to the file or nowhere.
    if (!XgetProgramProfile().logToStandardOutput)
        return;
    std::cout << line.toRawUTF8() << std::endl;
}

void XLogger::XsetDestination(bool toFile, const juce::String& filePath)
{
    std::lock_guard<std::mutex> guard(logLock());
    Destination& state = destination();
    state.toFile = toFile;
    state.filePath = filePath;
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
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (bytes != nullptr)
        for (unsigned int i = 0; i < length; ++i)
            text << juce::String::formatted("%02x ", static_cast<unsigned int>(bytes[i]));
    Xlog(level, text);
}
