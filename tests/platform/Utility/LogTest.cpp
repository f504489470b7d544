#include "Utility/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

using dravik::test::readText;
using dravik::test::ScopedEnv;
using dravik::test::TempFolder;
using dravik::test::writeText;
using FileLogger = logging::Logger<logging::FileLogPolicy>;

namespace
{
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/** Works in a folder while alive; the folder the process worked in before afterwards. */
class WorkingIn
{
public:
    explicit WorkingIn(const juce::File& folder)
    {
        char here[4096];
        if (::getcwd(here, sizeof here) != nullptr)
            previous = here;
        entered = ::chdir(folder.getFullPathName().toRawUTF8()) == 0;
    }
    ~WorkingIn()
    {
        if (!previous.empty() && ::chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << previous;
    }
    WorkingIn(const WorkingIn&) = delete;
    WorkingIn& operator=(const WorkingIn&) = delete;

    bool entered = false;

private:
    std::string previous;
};

const std::regex C_Header(R"(^(\d{8,}) \[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d (\d\d):(\d\d):(\d\d) \d{4} UTC\] : (.*)$)");
} // namespace

TEST(Log, NumberingContinuesFromTheLastLineOfTheFile)
{
    const struct
    {
        const char* name;
        bool exists;
        std::string content;
        const char* first_number;
    } cases[] = {
        {"no file", false, "", "00000000"},
        {"empty file", true, "", "00000000"},
        {"last line 41", true, "00000040 [Tue Mar  3 14:05:09 2020 UTC] : a\n00000041 [Tue Mar  3 14:05:10 2020 UTC] : b\n", "00000042"},
        {"last line 0", true, "00000007 [x UTC] : a\n00000000 [x UTC] : b\n", "00000000"},
        {"one line", true, "00000007 [Tue Mar  3 14:05:09 2020 UTC] : only\n", "00000008"},
        {"one short line", true, "5\n", "00000006"},
        {"empty last line", true, "00000005 [x UTC] : a\n\n", "00000000"},
        {"last line of text", true, "00000005 [x UTC] : a\ncontinued text\n", "00000000"},
        {"nine digits", true, "100000000 [x UTC] : a\n", "10000001"},
    };
    for (const auto& c : cases)
    {
        TempFolder folder;
        const juce::File file = folder.child("orvane.log");
        if (c.exists)
        {
            ASSERT_TRUE(writeText(file, c.content));
        }
        const std::string path = file.getFullPathName().toStdString();
        {
            FileLogger logger(path);
            logger.print<logging::debug>("next");
        }
        const auto lines = lines_of(readText(file));
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(c.first_number, lines.back().substr(0, lines.back().find(' '))) << c.name;
        // Earlier content stays: the file is appended to, never truncated.
        EXPECT_EQ(c.content, readText(file).substr(0, c.content.size())) << c.name;
    }
}

// The log lies in the temporary folder, which the file commands write. Its last line is searched
// for from the end, no further back than the size of any document: a last line that fits (with
// its line feed) gives its number, a longer one says so and numbering starts at 0. The lines
// are sparse: a number, then a hole without line feeds.
TEST(Log, ALastLineLongerThan64MiBStartsTheNumberingAt0)
{
    constexpr long long C_bound = 64LL * 1024 * 1024;
    const std::string before = "00000040 [x UTC] : a\n";
    const struct
    {
        long long lineLength;
        const char* first_number;
        bool refused;
    } cases[] = {
        {C_bound - 1, "00000078", false},
        {C_bound, "00000000", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lineLength);
        TempFolder folder;
        const juce::File file = folder.child("orvane.log");
        const std::string path = file.getFullPathName().toStdString();
        ASSERT_TRUE(writeText(file, before + "00000077"));
        ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(before.size() + c.lineLength)));
        std::ofstream(path, std::ios::binary | std::ios::app) << '\n';
        const juce::int64 size = file.getSize();

        testing::internal::CaptureStdout();
        {
            FileLogger logger(path);
            logger.print<logging::debug>("next");
        }
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string refusal = "[DEBUG] FileLogPolicy::read_log_number: the last line of " + path
                                    + " is longer than the 67108864 bytes read: numbering starts at 0\n";
        EXPECT_EQ(console, c.refused ? refusal : std::string());

        std::ifstream in(path, std::ios::binary);
        in.seekg(size);
        std::string appended;
        std::getline(in, appended);
        EXPECT_EQ(c.first_number, appended.substr(0, appended.find(' ')));
        EXPECT_EQ(file.getSize(), size + static_cast<juce::int64>(appended.size()) + 1) << "the log is only appended to";
    }
}

TEST(Log, LineLayoutAndArgumentFormatting)
{
    TempFolder folder;
    const std::string path = folder.child("orvane.log").getFullPathName().toStdString();
    {
        FileLogger logger(path);
        logger.print<logging::debug>("DSP temperature: ", 36.5f, " load ", 1234567.0f, " core ", 2u, " code ", -3,
                                     " flag ", static_cast<unsigned char>('A'), " big ", 4000000000ul);
        logger.print<logging::debug>(std::string("second"));
    }
    const auto lines = lines_of(readText(folder.child("orvane.log")));
    ASSERT_EQ(2u, lines.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, C_Header)) << lines[0];
    EXPECT_EQ("00000000", match[1].str());
    EXPECT_EQ("DSP temperature: 36.5 load 1.23457e+06 core 2 code -3 flag A big 4000000000", match[7].str());
    ASSERT_TRUE(std::regex_match(lines[1], match, C_Header)) << lines[1];
    EXPECT_EQ("00000001", match[1].str());
    EXPECT_EQ("second", match[7].str());
}

TEST(Log, TimeIsLocalUnderTheCurrentTimeZoneButMarkedUtc)
{
    TempFolder folder;
    const std::string path = folder.child("orvane.log").getFullPathName().toStdString();
    FileLogger logger(path);
    // Two lines a moment apart under zones 5 h 30 min apart; retried if a second ticks over
    // between them.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        {
            ScopedEnv tz("TZ", "UTC0");
            logger.print<logging::debug>("utc");
        }
        {
            ScopedEnv tz("TZ", "IST-5:30");
            logger.print<logging::debug>("india");
        }
        const auto lines = lines_of(readText(folder.child("orvane.log")));
        ASSERT_GE(lines.size(), 2u);
        std::smatch utc, india;
        ASSERT_TRUE(std::regex_match(lines[lines.size() - 2], utc, C_Header));
        ASSERT_TRUE(std::regex_match(lines.back(), india, C_Header));
        if (utc[6] != india[6])
            continue;
        const int utc_minutes = std::stoi(utc[4]) * 60 + std::stoi(utc[5]);
        const int india_minutes = std::stoi(india[4]) * 60 + std::stoi(india[5]);
        EXPECT_EQ(330, ((india_minutes - utc_minutes) % 1440 + 1440) % 1440);
        return;
    }
    FAIL() << "the clock never held still for two lines";
}

TEST(Log, LinesOfConcurrentThreadsStayWholeAndNumberedInFileOrder)
{
    TempFolder folder;
    const std::string path = folder.child("orvane.log").getFullPathName().toStdString();
    constexpr int C_LinesPerThread = 300;
    {
        FileLogger logger(path);
        auto writer = [&](const char* who) {
            for (int i = 0; i < C_LinesPerThread; ++i)
                logger.print<logging::debug>(who, " line ", i, " end");
        };
        std::thread a(writer, "alpha");
        std::thread b(writer, "beta");
        a.join();
        b.join();
    }
    const auto lines = lines_of(readText(folder.child("orvane.log")));
    ASSERT_EQ(2u * C_LinesPerThread, lines.size());
    const std::regex body(R"((alpha|beta) line (\d+) end)");
    int next_alpha = 0, next_beta = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::smatch header, text;
        ASSERT_TRUE(std::regex_match(lines[i], header, C_Header)) << lines[i];
        EXPECT_EQ(static_cast<int>(i), std::stoi(header[1]));
        const std::string message = header[7];
        ASSERT_TRUE(std::regex_match(message, text, body)) << message;
        int& expected = text[1] == "alpha" ? next_alpha : next_beta;
        EXPECT_EQ(expected++, std::stoi(text[2]));
    }
}

TEST(Log, TheConstructorOpensTheFileOrFailsWithTheLoggersText)
{
    TempFolder folder;
    {
        // Made before any line is written: the file is there, open, its numbering read.
        ASSERT_TRUE(writeText(folder.child("orvane.log"), "00000041 [x UTC] : before\n"));
        const std::string path = folder.child("orvane.log").getFullPathName().toStdString();
        FileLogger logger(path);
        EXPECT_TRUE(logger.is_open());
        EXPECT_EQ(42u, logger.next_line_number());
        FileLogger fresh(folder.child("fresh.log").getFullPathName().toStdString());
        EXPECT_TRUE(folder.child("fresh.log").existsAsFile());
        EXPECT_EQ(0, folder.child("fresh.log").getSize());
    }

    const std::string missing = folder.child("missing/orvane.log").getFullPathName().toStdString();
    try
    {
        FileLogger logger(missing);
        ADD_FAILURE() << "opened a log in a missing folder";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("LOGGER: Unable to open an output stream", e.what());
    }
    EXPECT_FALSE(folder.child("missing").exists());

    // The policy's own open fails with the same text.
    logging::FileLogPolicy policy;
    try
    {
        policy.open_ostream(missing);
        ADD_FAILURE() << "opened a stream in a missing folder";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("LOGGER: Unable to open an output stream", e.what());
    }
}

// The daemon's log is made without opening its file (see DaemonLogOpensRelativeToTheFolder...):
// open() fails with the text; a line written while the file cannot be opened is dropped and the
// text goes to standard error.
TEST(Log, ALogMadeWithoutItsFileReportsAFileThatCannotBeOpened)
{
    TempFolder folder;
    const std::string path = folder.child("missing/orvane.log").getFullPathName().toStdString();
    FileLogger logger(logging::deferred_open, path.c_str());
    EXPECT_FALSE(logger.is_open());
    try
    {
        logger.open();
        ADD_FAILURE() << "opened a log in a missing folder";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("LOGGER: Unable to open an output stream", e.what());
    }
    EXPECT_FALSE(logger.is_open());

    testing::internal::CaptureStderr();
    logger.print<logging::debug>("lost");
    EXPECT_EQ("LOGGER: Unable to open an output stream\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(folder.child("missing").exists());
}

TEST(Log, DaemonLogOpensRelativeToTheFolderTheDaemonWorksIn)
{
    // The daemon changes into its folder only after static initialisation, so the global log
    // must find "./tmp/orvane.log" there, not where the process was started.
    TempFolder root;
    ASSERT_TRUE(root.child("tmp").createDirectory());
    ASSERT_TRUE(writeText(root.child("tmp/orvane.log"), "00000041 [Tue Mar  3 14:05:09 2020 UTC] : before\n"));
    WorkingIn there(root.file());
    ASSERT_TRUE(there.entered);
    EXPECT_FALSE(log_inst.is_open());
    log_inst.open();
    log_inst.print<logging::debug>("Boot ", 1);
    const auto lines = lines_of(readText(root.child("tmp/orvane.log")));
    ASSERT_EQ(2u, lines.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[1], match, C_Header)) << lines[1];
    EXPECT_EQ("00000042", match[1].str());
    EXPECT_EQ("Boot 1", match[7].str());
}

// The daemon keeps its log open for its life; closed, the log opens again in the folder worked in
// then, its numbering taken from the file found there.
TEST(Log, AClosedLogOpensAgainInTheFolderOfThen)
{
    TempFolder first;
    TempFolder second;
    for (const TempFolder* root : {&first, &second})
        ASSERT_TRUE(root->child("tmp").createDirectory());
    ASSERT_TRUE(writeText(second.child("tmp/orvane.log"), "00000007 [Tue Mar  3 14:05:09 2020 UTC] : earlier\n"));
    log_inst.close();
    {
        WorkingIn there(first.file());
        ASSERT_TRUE(there.entered);
        log_inst.print<logging::debug>("in the first");
        log_inst.close();
        EXPECT_FALSE(log_inst.is_open());
    }
    {
        WorkingIn there(second.file());
        ASSERT_TRUE(there.entered);
        log_inst.print<logging::debug>("in the second");
        log_inst.close();
    }
    const auto firstLines = lines_of(readText(first.child("tmp/orvane.log")));
    ASSERT_EQ(1u, firstLines.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(firstLines[0], match, C_Header)) << firstLines[0];
    EXPECT_EQ("in the first", match[7].str());
    const auto secondLines = lines_of(readText(second.child("tmp/orvane.log")));
    ASSERT_EQ(2u, secondLines.size());
    ASSERT_TRUE(std::regex_match(secondLines[1], match, C_Header)) << secondLines[1];
    EXPECT_EQ("00000008", match[1].str());
    EXPECT_EQ("in the second", match[7].str());
}

TEST(Log, ConsoleLineJoinsItsArgumentsAfterThePrefix)
{
    testing::internal::CaptureStdout();
    DebugMsg::print_console("Not accepting new message: ", "/Dev/Name");
    DebugMsg::print_console("count left = ", 5);
    DebugMsg::print_console("diff = ", 25u, "  interval = ", 30000l, " x ", static_cast<unsigned char>('Z'));
    EXPECT_EQ("[DEBUG] Not accepting new message: /Dev/Name\n"
              "[DEBUG] count left = 5\n"
              "[DEBUG] diff = 25  interval = 30000 x Z\n",
              testing::internal::GetCapturedStdout());
}

// A console line goes out in a write of its own; what other parts of the daemon wrote through the
// stream before it, and the stream still holds, must come out before it, not after.
TEST(Log, AConsoleLineComesAfterWhatTheStreamStillHeld)
{
    testing::internal::CaptureStdout();
    std::fputs("[DEBUG] written inline, ", stdout); // no line end: the stream keeps it
    std::cout << "and through the C++ stream\n";
    DebugMsg::print_console("the console line");
    std::printf("[DEBUG] %s\n", "inline after it");
    DebugMsg::print_console("the last line");
    EXPECT_EQ("[DEBUG] written inline, and through the C++ stream\n"
              "[DEBUG] the console line\n"
              "[DEBUG] inline after it\n"
              "[DEBUG] the last line\n",
              testing::internal::GetCapturedStdout());
}

// Console lines of many threads come out whole on a pipe too, where the system may split a write
// longer than PIPE_BUF (a line can hold what a peer sent).
TEST(Log, LongConsoleLinesOfManyThreadsComeOutWholeOnAPipe)
{
    constexpr int C_Threads = 8;
    constexpr int C_Lines = 100;
    constexpr size_t C_Length = 3 * PIPE_BUF;
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    int ends[2] = {-1, -1};
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_GE(::dup2(ends[1], STDOUT_FILENO), 0);
    ::close(ends[1]);
    std::string out;
    // Read in small pieces, so that the pipe fills and the system splits long writes.
    std::thread reader([&] {
        char buffer[512];
        ssize_t got;
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(got));
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < C_Threads; ++t)
        writers.emplace_back([t] {
            const std::string text(C_Length, static_cast<char>('a' + t));
            for (int i = 0; i < C_Lines; ++i)
                DebugMsg::print_console(text);
        });
    for (auto& writer : writers)
        writer.join();
    ::dup2(saved, STDOUT_FILENO); // the pipe's last write end goes: the reader ends
    ::close(saved);
    reader.join();
    ::close(ends[0]);

    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(C_Threads * C_Lines));
    int mixed = 0;
    for (const auto& line : lines)
        if (line.size() != 8 + C_Length || line.compare(0, 8, "[DEBUG] ") != 0
            || line.find_first_not_of(line[8], 8) != std::string::npos)
            ++mixed;
    EXPECT_EQ(mixed, 0);
}

// Texts and whole numbers are joined without a stream; every kind must still come out exactly
// as the standard stream writes it, the kinds left to the stream included.
TEST(Log, ConsoleLineWritesEveryKindAsTheStandardStreamDoes)
{
    const std::string text = "/DSP/Gain_0/12/0/3/0/9";
    char buffer[] = "mutable";
    const long long lowest = std::numeric_limits<long long>::min();
    const unsigned long long highest = std::numeric_limits<unsigned long long>::max();
    const short small = -32768;
    std::ostringstream expected;
    expected << "[DEBUG] " << "Command: " << text << ' ' << buffer << -17 << lowest << highest << small << "\n"
             << "[DEBUG] " << true << 2.5 << 1e20 << 0.1f << static_cast<signed char>('q') << std::string_view("view")
             << 7u << "\n";
    testing::internal::CaptureStdout();
    DebugMsg::print_console("Command: ", text, ' ', buffer, -17, lowest, highest, small);
    DebugMsg::print_console(true, 2.5, 1e20, 0.1f, static_cast<signed char>('q'), std::string_view("view"), 7u);
    EXPECT_EQ(expected.str(), testing::internal::GetCapturedStdout());
}
