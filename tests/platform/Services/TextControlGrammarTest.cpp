// The line grammar of the text control protocol: numbers, argument counts, and how a line is
// taken apart into command, object, value and value type, or refused with its error code.
#include "Services/Dravik3rdPartyControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The checker accepts an optional sign, digits, and at most one point with a digit on each side.
// Exponents, hex and inner blanks are refused, so "1e3" and "0x10" are not numbers even though C++
// would read them as such.
TEST(TextControlGrammar, NumbersHaveDigitsOnBothSidesOfTheirPoint)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    // The empty text counts as a number here, so a true result does not prove that there is a
    // digit to convert.
    const std::vector<Case> cases = {
        {"12", true},    {"-3.5", true},   {"+0.25", true}, {"", true},       {"0", true},
        {".5", false},   {"5.", false},    {"1.2.3", false}, {"1e3", false},   {"0x10", false},
        {"-", false},    {"+.5", false},   {"--1", false},   {"1-", false},    {"1 2", false},
        {"TRUE", false}, {"-0.0", true},   {"12a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, Dravik3rdPartyControl::check_number(c.text)) << '"' << c.text << '"';
}

// The count is the number of separating blanks, not of words found, and -1 stands for a line that
// cannot be split. In SET "My Gain" "a b" there are four blanks, two of them inside quotes, which
// leaves 2.
TEST(TextControlGrammar, ArgumentsAreSeparatedBySingleBlanksOutsideQuotes)
{
    struct Case
    {
        const char* line;
        int count;
    };
    // These lines carry no closing CR, unlike those given to parse below. A count of 0 does not
    // tell an empty line from a bare command word, as the first two rows show.
    const std::vector<Case> cases = {
        {"", 0},
        {"HEARTBEAT", 0},
        {"GET Gain", 1},
        {"SET Gain 1.5", 2},
        {"SET \"My Gain\" \"a b\"", 2},
        {"GET  Gain", -1},         // two blanks in a row
        {"GET Gain ", 2},          // a blank at the end still separates
        {"SET Gain 1 2", -1},      // more than two separators
        {"SET Gain \"open", -1},   // odd number of quotes
        {"LOGIN \"a  b\"", 1},     // blanks inside quotes belong to the argument
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count, Dravik3rdPartyControl::count_argument(c.line)) << '"' << c.line << '"';
}

// One line with the outcome expected of it. Only code and command are compared for every row; the
// other fields are filler where the refusal comes too early for them to be checked.
struct ParseCase
{
    std::string line;
    int code;
    std::string command;
    std::string object;
    std::string value;
    // Compared only when code is 0, so the 0 in the refused rows says nothing about the type they
    // leave behind.
    int type;
};

// Passes the line as bytes with an explicit length, the closing CR included. The result code is
// returned and the parts go into content, which callers also read after a refusal.
int parse(const std::string& line, Dravik3rdPartyPacketContent& content)
{
    return Dravik3rdPartyControl::parse_packet(reinterpret_cast<const uint8_t*>(line.data()), line.size(), content);
}

TEST(TextControlGrammar, LinesAreTakenApartOrRefusedWithTheirCode)
{
    // The rows fix the order of the checks: SET Gain "5 gets the argument code for its open quote,
    // not the value code. PRESET, INTERVAL and LOGIN put their single argument in value and leave
    // object empty. Quotes are stripped from an accepted value, but the refused INTERVAL "200"
    // still has them.
    const std::vector<ParseCase> cases = {
        {"SET Gain 2.5\r", 0, "SET", "Gain", "2.5", THIRDPARTY_VALUE_NUMBER},
        {"\nSET Gain 2.5\r", 0, "SET", "Gain", "2.5", THIRDPARTY_VALUE_NUMBER}, // LF left from CR LF
        {"SET Mute TRUE\r", 0, "SET", "Mute", "TRUE", THIRDPARTY_VALUE_BOOLEAN},
        {"SET Filter \"24db/Oct\"\r", 0, "SET", "Filter", "24db/Oct", THIRDPARTY_VALUE_TEXT},
        {"GET \"Gain\"\r", 0, "GET", "Gain", "", THIRDPARTY_VALUE_NONE},
        {"GET \"Main Gain\"\r", 0, "GET", "Main Gain", "", THIRDPARTY_VALUE_NONE},
        {"SET \"Main Gain\" -3\r", 0, "SET", "Main Gain", "-3", THIRDPARTY_VALUE_NUMBER},
        {"SUBSCRIBE Gain\r", 0, "SUBSCRIBE", "Gain", "TCP", THIRDPARTY_VALUE_TEXT},
        {"SUBSCRIBE Gain \"UDP\"\r", 0, "SUBSCRIBE", "Gain", "UDP", THIRDPARTY_VALUE_TEXT},
        {"PRESET \"Show\"\r", 0, "PRESET", "", "Show", THIRDPARTY_VALUE_TEXT},
        {"PRESET 3\r", 0, "PRESET", "", "3", THIRDPARTY_VALUE_NUMBER},
        {"JOIN $g \"Gain\"\r", 0, "JOIN", "$g", "Gain", THIRDPARTY_VALUE_TEXT},
        {"HEARTBEAT\r", 0, "HEARTBEAT", "", "", THIRDPARTY_VALUE_NONE},
        {"get Gain\r", THIRDPARTY_ERR_UNKNOWN_COMMAND, "get", "", "", 0},
        {"NOPE\r", THIRDPARTY_ERR_UNKNOWN_COMMAND, "NOPE", "", "", 0},
        {"\r", THIRDPARTY_ERR_UNKNOWN_COMMAND, "", "", "", 0},
        {"\n\r", THIRDPARTY_ERR_UNKNOWN_COMMAND, "", "", "", 0},
        {" GET Gain\r", THIRDPARTY_ERR_UNKNOWN_COMMAND, "", "", "", 0},
        {"GET  Gain\r", THIRDPARTY_ERR_ARGUMENTS, "GET", "", "", 0},
        {"GET Gain \r", THIRDPARTY_ERR_ARGUMENTS, "GET", "", "", 0},
        {"GET\r", THIRDPARTY_ERR_ARGUMENTS, "GET", "", "", 0},
        {"SET Gain\r", THIRDPARTY_ERR_ARGUMENTS, "SET", "", "", 0},
        {"HEARTBEAT now\r", THIRDPARTY_ERR_ARGUMENTS, "HEARTBEAT", "", "", 0},
        {"SET Gain \"5\r", THIRDPARTY_ERR_ARGUMENTS, "SET", "", "", 0},
        {"SUBSCRIBE\r", THIRDPARTY_ERR_ARGUMENTS, "SUBSCRIBE", "", "", 0},
        {"SUBSCRIBE Gain \"TCP\" x\r", THIRDPARTY_ERR_ARGUMENTS, "SUBSCRIBE", "", "", 0},
        {"SET Gain loud\r", THIRDPARTY_ERR_VALUE_KIND, "SET", "Gain", "loud", 0},
        {"SET Mute true\r", THIRDPARTY_ERR_VALUE_KIND, "SET", "Mute", "true", 0},
        {"SET Gain 1e3\r", THIRDPARTY_ERR_VALUE_KIND, "SET", "Gain", "1e3", 0},
        {"INTERVAL \"200\"\r", THIRDPARTY_ERR_VALUE_KIND, "INTERVAL", "", "\"200\"", 0},
        {"SETRAW Gain TRUE\r", THIRDPARTY_ERR_VALUE_KIND, "SETRAW", "Gain", "TRUE", 0},
        {"LOGIN 1234\r", THIRDPARTY_ERR_VALUE_KIND, "LOGIN", "", "1234", 0},
        {"PRESET TRUE\r", THIRDPARTY_ERR_VALUE_KIND, "PRESET", "", "TRUE", 0},
        {"SUBSCRIBE Gain UDP\r", THIRDPARTY_ERR_VALUE_KIND, "SUBSCRIBE", "Gain", "UDP", 0},
        {"SET Gain \"\r", THIRDPARTY_ERR_ARGUMENTS, "SET", "", "", 0},
    };
    for (const ParseCase& c : cases)
    {
        // A new object for each row, so that parts left by an earlier line cannot make a later
        // comparison pass.
        Dravik3rdPartyPacketContent content;
        // Parsing prints to the console; the text is caught and dropped here. GoogleTest allows
        // one stdout capture at a time, so each must be ended before the next begins, and ending
        // it before the checks keeps their failure messages visible.
        testing::internal::CaptureStdout();
        const int code = parse(c.line, content);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.code, code) << c.line;
        EXPECT_EQ(c.command, content.command) << c.line;
        // A wrong value kind is found after the line was split, so object and value are still
        // filled in. For SET Gain loud they are "Gain" and "loud".
        if (code == 0 || code == THIRDPARTY_ERR_VALUE_KIND)
        {
            EXPECT_EQ(c.object, content.control_object) << c.line;
            EXPECT_EQ(c.value, content.value) << c.line;
        }
        if (code == 0)
        {
            EXPECT_EQ(c.type, content.value_type) << c.line;
        }
    }
}

TEST(TextControlGrammar, ConsoleShowsTheLinesPartsAndWhyItWasRefused)
{
    // Shared by the parses up to the loop below, which look at the console text and the code but
    // not at the parts.
    Dravik3rdPartyPacketContent content;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, parse("SET Gain -3.5\r", content));
    std::string out = testing::internal::GetCapturedStdout();
    // Compared as a whole, so the order of the lines, their spacing and the absence of further
    // output are fixed too.
    EXPECT_EQ("[DEBUG] Command = \"SET\"\n"
              "[DEBUG] Control Object = \"Gain\"\n"
              "[DEBUG]    Value = \"-3.5\"\n",
              out);

    testing::internal::CaptureStdout();
    // The blank at the end makes two separators where GET takes one, which brings up the line
    // naming the expected count.
    parse("GET Gain \r", content);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Argument Error, expected: 1\n")) << out;

    testing::internal::CaptureStdout();
    parse("SUBSCRIBE Gain\r", content);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Default Value = \"TCP\"\n")) << out;

    // The optional value has no count to name: a wrong count is only refused.
    testing::internal::CaptureStdout();
    EXPECT_EQ(THIRDPARTY_ERR_ARGUMENTS, parse("SUBSCRIBE Gain \"TCP\" x\r", content));
    out = testing::internal::GetCapturedStdout();
    // Equality instead of a search proves that no line about an expected count follows the
    // command.
    EXPECT_EQ("[DEBUG] Command = \"SUBSCRIBE\"\n", out);

    for (const auto& refused : std::vector<std::pair<std::string, std::string>>{
             {"SET Gain loud\r", "Data Format Error"},
             {"SETRAW Gain TRUE\r", "3rd Party Control: Boolean not accepted"},
             {"INTERVAL \"5\"\r", "3rd Party Control: String not accepted"},
             {"LOGIN 5\r", "3rd Party Control: Numbers not accepted"}})
    {
        Dravik3rdPartyPacketContent c;
        testing::internal::CaptureStdout();
        EXPECT_EQ(THIRDPARTY_ERR_VALUE_KIND, parse(refused.first, c));
        out = testing::internal::GetCapturedStdout();
        // With the tag in front and the line break behind, the message must fill its console line
        // and not just occur within a longer one.
        EXPECT_NE(std::string::npos, out.find("[DEBUG] " + refused.second + "\n")) << out;
    }
}

TEST(TextControlGrammar, LoginPasswordNeverReachesTheConsole)
{
    // Well formed, without its blank, in lower case and with a wrong kind of value: none of
    // them may show the password.
    for (const std::string line : {"LOGIN \"Secret7\"\r", "LOGIN\"Secret7\"\r", "login \"Secret7\"\r",
                                   "LOGIN \"Secret7\" x\r", "LOGIN Secret7\r"})
    {
        Dravik3rdPartyPacketContent content;
        testing::internal::CaptureStdout();
        // The code is ignored because the list mixes accepted and refused lines; only what was
        // printed matters.
        parse(line, content);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string::npos, out.find("Secret7")) << out;
        // The search is case sensitive, so a password printed in upper case would slip past the
        // check above.
        EXPECT_EQ(std::string::npos, out.find("SECRET7")) << out;
    }
}

TEST(TextControlGrammar, EveryCommandWordHasItsArgumentsAndValueKind)
{
    // Each word with a well-formed line gets through the grammar; the same word with one
    // argument too many is refused with 102.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"STATUS", ""},           {"LS", ""},           {"LG", ""},          {"LC", ""},
        {"SET", " o 1"},          {"SETRAW", " o 1"},   {"GET", " o"},       {"GETRAW", " o"},
        {"INC", " o 1"},          {"INCRAW", " o 1"},   {"DEC", " o 1"},     {"DECRAW", " o 1"},
        {"TOGGLE", " o"},         {"PRESET", " 1"},     {"SUBSCRIBE", " o"}, {"UNSUBSCRIBE", " o"},
        {"INTERVAL", " 100"},     {"LOGIN", " \"p\""},  {"REBOOT", ""},      {"REFRESH", ""},
        {"KEEPALIVE", ""},        {"HEARTBEAT", ""},    {"DEVINFO", ""},     {"CREATE", " g"},
        {"REMOVE", " $g"},        {"JOIN", " $g \"o\""}, {"LEAVE", " $g \"o\""},
    };
    // Equal sizes plus the lookup of each word below mean that list and map hold the same words,
    // as long as no word is listed twice. A command added to the map fails here until it gets a
    // row.
    ASSERT_EQ(Dravik3rdPartyCommandMap.size(), lines.size());
    for (const auto& l : lines)
    {
        // Stands before the capture starts: a failed ASSERT leaves the test at once and would
        // otherwise leave stdout captured.
        ASSERT_EQ(1u, Dravik3rdPartyCommandMap.count(l.first)) << l.first;
        Dravik3rdPartyPacketContent good;
        Dravik3rdPartyPacketContent extra;
        testing::internal::CaptureStdout();
        const int goodCode = parse(l.first + l.second + "\r", good);
        // Two words are added because one may still fit: SUBSCRIBE o x has a count that its
        // optional value allows, while SUBSCRIBE o x y does not.
        const int extraCode = parse(l.first + l.second + " x y\r", extra);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, goodCode) << l.first;
        EXPECT_EQ(THIRDPARTY_ERR_ARGUMENTS, extraCode) << l.first;
    }
}
} // namespace
