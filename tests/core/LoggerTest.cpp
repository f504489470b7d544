#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "setting/XSystemSetting.h"
#include "OwnProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using dravik::test::readText;
using dravik::test::ScopedEnv;
using dravik::test::TempFolder;
using dravik::test::writeText;

namespace
{
const std::string C_stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";

std::vector<std::string> splitCrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
        {
            EXPECT_EQ(start, text.size()) << "text after the last CR LF: " << text.substr(start);
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

/** The settings' LOG_TO_FILE on, with a temporary settings folder: the logger writes to its
    "DravikSystem.log". The first file line of a run fixes the log file for the rest of the
    run, and the cases check what that first line does, or the level a run starts at: each
    case runs in a process of its own, where it sets the settings up. */
class LogFileTest : public testing::Test
{
protected:
    /** In the case's own process: the logger writes to the file; false elsewhere, where the
        case returns at once (its own process has run it). */
    bool inOwnProcessWritingTheFile()
    {
        if (!dravik::test::inOwnProcess())
            return false;
        settings()->m_settingsFolder = folder.path();
        settings()->m_logToFile = true;
        return true;
    }

    static XSystemSetting* settings() { return XSystemSetting::XgetInstance(); }

    juce::File logFile() const { return folder.child("DravikSystem.log"); }
    std::string logText() const { return readText(logFile()); }

    TempFolder home;
    ScopedEnv homeEnv { "HOME", home.path() };
    ScopedEnv rootEnv { "DRAVIK_ROOT", home.path() };
    TempFolder folder;
};
} // namespace

TEST_F(LogFileTest, LineIsStampLevelNameAndMessageEndedByCrLf)
{
    if (!inOwnProcessWritingTheFile())
        return;
    const juce::String before = XUtility::XgetCurrentTimeStamp();
    XLogger::Xlog(XLOG_ERROR, "XDevice::XloadXML: bad file");
    XLogger::Xlog(XLOG_NONE, juce::String("second"));
    XLogger::Xlog(XLOG_NONE, XLITERAL_CANNOT_OPEN_FILE);
    const juce::String after = XUtility::XgetCurrentTimeStamp();

    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(C_stamp + R"( \*ERROR  \* XDevice::XloadXML: bad file)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(C_stamp + R"( \*NONE   \* second)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(C_stamp + R"( \*NONE   \* Cannot open file : )"))) << lines[2];

    // The stamp is the time of the call, in the same form as XgetCurrentTimeStamp.
    const juce::String stamp = juce::String(lines[0]).substring(0, 23);
    EXPECT_GE(stamp.compare(before), 0) << stamp;
    EXPECT_LE(stamp.compare(after), 0) << stamp;
}

TEST_F(LogFileTest, LevelFilterPassesOnlyTheLevelsOfTheCurrentLevel)
{
    if (!inOwnProcessWritingTheFile())
        return;
    struct Case
    {
        XLogLevel current;
        std::vector<int> written;
    };
    const Case cases[] = {
        { XLOG_NONE, { 0 } },
        { XLOG_ERROR, { 0, 1 } },
        { XLOG_WARNING, { 0, 1, 2 } },
        { XLOG_INFO, { 0, 1, 2, 3 } },
        { XLOG_DEBUG, { 0, 1, 2, 3, 4 } },
        { XLOG_TUNING, { 5 } }, // TUNING passes alone: not even NONE and ERROR
    };

    for (const Case& c : cases)
    {
        XLogger::C_CurrentLogLevel = c.current;
        // Levels outside the six are never written, whatever the filter.
        for (int level : { -1, 0, 1, 2, 3, 4, 5, 6, 100 })
            XLogger::Xlog(static_cast<XLogLevel>(level), "at " + juce::String(c.current) + " level " + juce::String(level));
    }

    std::vector<std::string> expected;
    for (const Case& c : cases)
        for (int level : c.written)
            expected.push_back("at " + std::to_string(c.current) + " level " + std::to_string(level));

    std::vector<std::string> messages;
    for (const std::string& line : splitCrLfLines(logText()))
        messages.push_back(line.substr(line.find("* ", 24) + 2));
    EXPECT_EQ(messages, expected);
}

TEST_F(LogFileTest, StartsAtErrorLevel)
{
    if (!inOwnProcessWritingTheFile())
        return;
    EXPECT_EQ(XLogger::C_CurrentLogLevel.load(), XLOG_ERROR);
    XLogger::Xlog(XLOG_WARNING, "dropped");
    EXPECT_FALSE(logFile().exists());
}

TEST_F(LogFileTest, FirstLineOfARunReplacesTheOldFileLaterLinesAppend)
{
    if (!inOwnProcessWritingTheFile())
        return;
    ASSERT_TRUE(writeText(logFile(), "line of an earlier run\r\n"));
    XLogger::Xlog(XLOG_ERROR, "first");
    XLogger::Xlog(XLOG_ERROR, "second");

    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("* first"), std::string::npos);
    EXPECT_NE(lines[1].find("* second"), std::string::npos);
}

TEST_F(LogFileTest, LineFeedsInTheMessageBecomeCrLfExistingPairsAndLoneCrStay)
{
    if (!inOwnProcessWritingTheFile())
        return;
    XLogger::Xlog(XLOG_ERROR, "one\ntwo");
    XLogger::Xlog(XLOG_ERROR, "three\r\nfour");
    XLogger::Xlog(XLOG_ERROR, "five\rsix");

    const std::string text = logText();
    EXPECT_NE(text.find("* one\r\ntwo\r\n"), std::string::npos);
    EXPECT_NE(text.find("* three\r\nfour\r\n"), std::string::npos);
    EXPECT_NE(text.find("* five\rsix\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(LogFileTest, TextIsWrittenAsUtf8WithoutByteOrderMark)
{
    if (!inOwnProcessWritingTheFile())
        return;
    XLogger::Xlog(XLOG_ERROR, juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f" "e"));
    const std::string text = logText();
    EXPECT_NE(text.rfind("\xef\xbb\xbf", 0), 0u);
    EXPECT_NE(text.find("* Gr\xc3\xbc\xc3\x9f" "e\r\n"), std::string::npos);
}

TEST_F(LogFileTest, SwitchingToStandardOutputAndBackKeepsTheSameFile)
{
    if (!inOwnProcessWritingTheFile())
        return;
    // The field is written directly, as its users do: the next line follows it.
    XLogger::Xlog(XLOG_ERROR, "to file");
    settings()->m_logToFile = false;
    testing::internal::CaptureStdout();
    XLogger::Xlog(XLOG_ERROR, "to console");
    const std::string out = testing::internal::GetCapturedStdout();
    settings()->m_logToFile = true;
    XLogger::Xlog(XLOG_ERROR, "to file again");

    EXPECT_NE(out.find("* to console\n"), std::string::npos);
    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("* to file"), std::string::npos);
    EXPECT_NE(lines[1].find("* to file again"), std::string::npos);
}

TEST_F(LogFileTest, ASettingsFolderSetAfterTheFirstFileLineIsNotFollowed)
{
    if (!inOwnProcessWritingTheFile())
        return;
    XLogger::Xlog(XLOG_ERROR, "first");
    TempFolder other;
    settings()->m_settingsFolder = other.path();
    XLogger::Xlog(XLOG_ERROR, "second");

    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("* second"), std::string::npos);
    EXPECT_FALSE(other.child("DravikSystem.log").exists());
}

TEST_F(LogFileTest, BufferIsLoggedAsTextFollowedByHexBytes)
{
    if (!inOwnProcessWritingTheFile())
        return;
    unsigned char bytes[] = { 0x01, 0xAB };
    XLogger::XlogBuffer(XLOG_ERROR, "T", bytes, 2);
    XLogger::XlogBuffer(XLOG_ERROR, "empty", bytes, 0);
    XLogger::XlogBuffer(XLOG_ERROR, "null", nullptr, 4);

    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(C_stamp + R"( \*ERROR  \* T01 ab )"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(C_stamp + R"( \*ERROR  \* empty)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(C_stamp + R"( \*ERROR  \* null)"))) << lines[2];
}

TEST_F(LogFileTest, EveryByteValueIsLoggedAsTwoLowerCaseHexDigitsAndABlank)
{
    if (!inOwnProcessWritingTheFile())
        return;
    unsigned char bytes[512];
    std::string expected = "all ";
    for (int i = 0; i < 512; ++i)
    {
        bytes[i] = static_cast<unsigned char>(i % 256);
        expected += juce::String::formatted("%02x ", static_cast<unsigned int>(bytes[i])).toStdString();
    }
    XLogger::XlogBuffer(XLOG_ERROR, "all ", bytes, sizeof bytes);

    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_TRUE(std::regex_match(lines[0].substr(0, 23), std::regex(C_stamp))) << lines[0];
    EXPECT_EQ(lines[0].substr(23), " *ERROR  * " + expected);
}

// The bytes are formatted before the level filter: a buffer of some hundred KiB took half a
// minute when its text was built byte by byte, each append measuring the text from its start.
TEST(Logger, ABufferIsFormattedInTimeOfItsLength)
{
    const auto timeOf = [](size_t length) {
        std::vector<unsigned char> bytes(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7);
        const auto start = std::chrono::steady_clock::now();
        XLogger::XlogBuffer(XLOG_DEBUG, "dump ", bytes.data(), static_cast<unsigned int>(length)); // filtered out at ERROR
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const XLogLevel before = XLogger::C_CurrentLogLevel.load();
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    // The best of three, so that a pause of the machine does not count.
    double small = 1e9;
    double large = 1e9;
    for (int i = 0; i < 3; ++i)
        small = std::min(small, timeOf(16u << 10));
    for (int i = 0; i < 3; ++i)
        large = std::min(large, timeOf(256u << 10));
    // 16 times the bytes: linear work takes about 16 times as long, work that grows with the
    // square some 250 times.
    XLogger::C_CurrentLogLevel = before;
    EXPECT_LT(large, 60 * std::max(small, 1e-3)) << "16 KiB: " << small << " s, 256 KiB: " << large << " s";
}

TEST_F(LogFileTest, LinesFromManyThreadsStayWholeAndNoneIsLost)
{
    if (!inOwnProcessWritingTheFile())
        return;
    // An old file is there: every thread's first line races to prepare the file.
    ASSERT_TRUE(writeText(logFile(), "line of an earlier run\r\n"));

    constexpr int C_threads = 8;
    constexpr int C_linesPerThread = 150;
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < C_threads; ++t)
        threads.emplace_back([t, &go] {
            while (!go.load())
                std::this_thread::yield();
            const juce::String body = juce::String::repeatedString(juce::String::charToString(static_cast<juce::juce_wchar>('a' + t)), 300);
            for (int i = 0; i < C_linesPerThread; ++i)
                XLogger::Xlog(XLOG_ERROR, "thread " + juce::String(t) + " line " + juce::String(i) + " " + body);
        });
    go = true;
    for (auto& thread : threads)
        thread.join();

    const auto lines = splitCrLfLines(logText());
    ASSERT_EQ(lines.size(), static_cast<size_t>(C_threads * C_linesPerThread));
    std::vector<int> nextLine(C_threads, 0);
    const std::regex shape(C_stamp + R"( \*ERROR  \* thread (\d) line (\d+) ([a-h])\3{299})");
    for (const std::string& line : lines)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line.substr(0, 80);
        const int t = std::stoi(match[1]);
        ASSERT_EQ(match[3].str()[0], static_cast<char>('a' + t));
        // Each thread's lines arrive in the order it wrote them.
        EXPECT_EQ(std::stoi(match[2]), nextLine[t]++);
    }
}

TEST(LoggerConsole, WritesStampLevelAndMessageWithALineFeedPerLine)
{
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv rootEnv("DRAVIK_ROOT", home.path());
    XSystemSetting::XgetInstance()->m_settingsFolder = home.path();
    XSystemSetting::XgetInstance()->m_logToFile = false;

    testing::internal::CaptureStdout();
    XLogger::Xlog(XLOG_ERROR, "first\nsecond");
    XLogger::Xlog(XLOG_INFO, "filtered out");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(std::regex_match(out, std::regex(C_stamp + R"( \*ERROR  \* first\nsecond\n)"))) << out;
    EXPECT_FALSE(home.child("DravikSystem.log").exists());
}

TEST(LoggerConsole, UntilToldOtherwiseLinesGoToStandardOutput)
{
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv rootEnv("DRAVIK_ROOT", home.path());

    testing::internal::CaptureStdout();
    XLogger::Xlog(XLOG_ERROR, "before anyone said where");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(std::regex_match(out, std::regex(C_stamp + R"( \*ERROR  \* before anyone said where\n)"))) << out;
    EXPECT_FALSE(home.child("DravikSystem.log").exists());
}

TEST(LoggerConsole, LinesFromManyThreadsStayWhole)
{
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv rootEnv("DRAVIK_ROOT", home.path());
    XSystemSetting::XgetInstance()->m_logToFile = false;

    constexpr int C_threads = 6;
    constexpr int C_linesPerThread = 200;
    testing::internal::CaptureStdout();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < C_threads; ++t)
            threads.emplace_back([t] {
                const juce::String body = juce::String::repeatedString(juce::String::charToString(static_cast<juce::juce_wchar>('a' + t)), 200);
                for (int i = 0; i < C_linesPerThread; ++i)
                    XLogger::Xlog(XLOG_ERROR, body);
            });
        for (auto& thread : threads)
            thread.join();
    }
    const std::string out = testing::internal::GetCapturedStdout();

    std::istringstream in(out);
    std::string line;
    int count = 0;
    const std::regex shape(C_stamp + R"( \*ERROR  \* ([a-f])\1{199})");
    while (std::getline(in, line))
    {
        ++count;
        ASSERT_TRUE(std::regex_match(line, shape)) << line.substr(0, 80);
    }
    EXPECT_EQ(count, C_threads * C_linesPerThread);
}

TEST_F(LogFileTest, TheLevelMayBeChangedWhileOtherThreadsLog)
{
    if (!inOwnProcessWritingTheFile())
        return;
    // Tests and the settings set the level while server threads read it for every line.
    std::atomic<bool> stop { false };
    std::thread logging([&stop] {
        while (!stop.load())
            XLogger::Xlog(XLOG_WARNING, "warning");
    });
    for (int i = 0; i < 1000; ++i)
        XLogger::C_CurrentLogLevel = i % 2 == 0 ? XLOG_WARNING : XLOG_ERROR;
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    EXPECT_TRUE(dravik::test::eventually([&] { return logText().find("* warning\r\n") != std::string::npos; }));
    stop = true;
    logging.join();
    XLogger::C_CurrentLogLevel = XLOG_ERROR;

    for (const std::string& line : splitCrLfLines(logText()))
        EXPECT_TRUE(std::regex_match(line, std::regex(C_stamp + R"( \*WARNING\* warning)"))) << line;
}

namespace
{
void logAfterTheExitHandlers()
{
    XLogger::Xlog(XLOG_ERROR, "written after the exit handlers");
}
} // namespace

TEST(LoggerAtExit, ALineWrittenWhileTheStaticsAreDestroyedIsWhole)
{
    // A thread of the program may still log while the exit handlers destroy the statics. An
    // exit handler registered before the logger's first line runs after every static that the
    // first line built is gone: its line must still be written whole. The child is a fresh
    // run of this test, in which nothing logged before the handler was registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO); // the death test reads standard error
            std::atexit(&logAfterTheExitHandlers);
            XLogger::Xlog(XLOG_ERROR, "first line");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "\\*ERROR  \\* written after the exit handlers");
}

TEST(LoggerLevelNames, AreSevenCharactersPaddedWithBlanks)
{
    const char* expected[] = { "NONE   ", "ERROR  ", "WARNING", "INFO   ", "DEBUG  ", "TUNING " };
    for (int level = 0; level < 6; ++level)
    {
        EXPECT_EQ(XLogger::C_logName[level], juce::String(expected[level])) << level;
        EXPECT_EQ(XLogger::C_logName[level].length(), 7) << level;
    }
}

TEST(LoggerDeviceRoot, WithoutASettingsFolderTheFileLiesUnderTheDevicesRoot)
{
    // Its line is the first file line of the run, which fixes the log file for the rest of it.
    if (!dravik::test::inOwnProcess())
        return;
    // The daemon and the upgrade tool set up no settings folder: their log file is
    // "/DravikSystem.log" of the device, which on a development machine is under DRAVIK_ROOT.
    TempFolder home;
    TempFolder root;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv rootEnv("DRAVIK_ROOT", root.path());
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    settings->m_settingsFolder = juce::String();
    settings->m_logToFile = true;

    XLogger::Xlog(XLOG_ERROR, "on the device");
    EXPECT_NE(readText(root.child("DravikSystem.log")).find("* on the device\r\n"), std::string::npos);
}
