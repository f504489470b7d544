#pragma once
// Collects the lines the class library logs to standard output while an action runs, so that
// a test can compare the exact messages (the time stamp in front of each line varies).
#include "TestSupport.h"

#include "foundation/XLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace dravik::test
{
struct LoggedLine
{
    std::string level;   // the seven-character level name, e.g. "ERROR  "
    std::string message;

    bool operator==(const LoggedLine& other) const { return level == other.level && message == other.message; }
};

inline std::ostream& operator<<(std::ostream& os, const LoggedLine& line)
{
    return os << '[' << line.level << "] " << line.message;
}

/** Runs the action and answers every line it logged, split into level name and message. A
    line that does not have the logger's shape is kept whole as a message with an empty level,
    so that stray output makes a comparison fail. */
inline std::vector<LoggedLine> capturedLog(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    std::cout.flush();
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<LoggedLine> lines;
    std::istringstream in(out);
    std::string line;

    while (std::getline(in, line))
    {
        const auto star = line.find(" *");
        if (star != std::string::npos && line.size() >= star + 11 && line.compare(star + 9, 2, "* ") == 0)
            lines.push_back({ line.substr(star + 2, 7), line.substr(star + 11) });
        else
            lines.push_back({ "", line });
    }

    return lines;
}

/** Whether one of the lines carries exactly the message. */
inline bool containsMessage(const std::vector<LoggedLine>& lines, const std::string& message)
{
    for (const auto& line : lines)
        if (line.message == message)
            return true;
    return false;
}

/** Lets the lines of a level through while it lives (warnings, say, which the logger's
    start level holds back), then the level before. */
class ScopedLogLevel
{
public:
    explicit ScopedLogLevel(XLogLevel level) : m_previous(XLogger::C_CurrentLogLevel.exchange(level)) {}
    ~ScopedLogLevel() { XLogger::C_CurrentLogLevel = m_previous; }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

private:
    XLogLevel m_previous;
};

inline LoggedLine errorLine(const std::string& message)
{
    return { "ERROR  ", message };
}

/** Keeps the home folder and the device root, from which the settings take the log file's
    folder, away from the real ones, and puts back the logger's level, which is the process's,
    when the case ends. */
class LogCaptureTest : public testing::Test
{
protected:
    ~LogCaptureTest() override { XLogger::C_CurrentLogLevel = levelBefore; }

    TempFolder home;
    ScopedEnv homeEnv { "HOME", home.path() };
    ScopedEnv rootEnv { "DRAVIK_ROOT", home.path() };

private:
    const XLogLevel levelBefore = XLogger::C_CurrentLogLevel.load();
};
} // namespace dravik::test
