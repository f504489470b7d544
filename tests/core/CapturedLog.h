#pragma once
// Collects the lines the class library logs to standard output while an action runs, so that
// a test can compare the exact messages (the time stamp in front of each line varies).
#include "TestSupport.h"

#include "foundation/XLogger.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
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

/** While it lives, lets a test wait for a line that the library logs on another thread, as
    it is logged: standard output goes through a pipe, and everything is passed on to where it
    went before. capturedLog must not be used meanwhile. */
class LoggedLineWatch
{
public:
    LoggedLineWatch()
    {
        std::cout.flush();
        std::fflush(stdout);
        int ends[2] = { -1, -1 };
        if (::pipe(ends) != 0)
            return;
        m_readEnd = ends[0];
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        m_reader = std::thread([this] {
            char part[4096];
            for (;;)
            {
                const ssize_t n = ::read(m_readEnd, part, sizeof(part));
                if (n <= 0)
                    return;
                (void) !::write(m_saved, part, static_cast<size_t>(n));
                std::lock_guard<std::mutex> guard(m_mutex);
                m_text.append(part, static_cast<size_t>(n));
                m_changed.notify_all();
            }
        });
    }

    ~LoggedLineWatch()
    {
        if (m_saved < 0)
            return;
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO); // the pipe's last writing end goes: the reader ends
        m_reader.join();
        ::close(m_readEnd);
        ::close(m_saved);
    }

    LoggedLineWatch(const LoggedLineWatch&) = delete;
    LoggedLineWatch& operator=(const LoggedLineWatch&) = delete;

    /** Waits until a line holding the text has been logged since the watch began. */
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return eventually(m_changed, lock, [&] { return m_text.find(text) != std::string::npos; }, limit);
    }

    /** What has been logged since the watch began. */
    std::string text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    int m_readEnd = -1;
    int m_saved = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
};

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
