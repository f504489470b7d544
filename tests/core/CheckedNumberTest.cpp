// Numbers from outside converted into integers of a fixed width: beyond the width they come out
// as the end of the range they passed, never wrapped and never converted the undefined way. Texts
// of ints, doubles and JSON texts are read as JUCE reads them wherever its reading is defined;
// int texts beyond the range as glibc's atoi and atoll read them.
#include "foundation/XCheckedNumber.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <pthread.h>

namespace
{
constexpr int C_intMax = std::numeric_limits<int>::max();
constexpr int C_intMin = std::numeric_limits<int>::min();
constexpr juce::int64 C_int64Max = std::numeric_limits<juce::int64>::max();
constexpr juce::int64 C_int64Min = std::numeric_limits<juce::int64>::min();
} // namespace

TEST(CheckedNumber, DoublesBecomeIntsTruncatedOrAtTheEndTheyPassed)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        int expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {3.9, 3},
        {-3.9, -3},
        {-0.5, 0},
        {2147483647.0, C_intMax},
        {2147483647.9, C_intMax},
        {2147483648.0, C_intMax},
        {1e10, C_intMax},
        {1e300, C_intMax},
        {inf, C_intMax},
        {-2147483648.0, C_intMin},
        {-2147483648.9, C_intMin},
        {-2147483649.0, C_intMin},
        {-1e10, C_intMin},
        {-inf, C_intMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::denorm_min(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XCheckedNumber::XsaturatedInt(c.value), c.expected) << c.value;
}

TEST(CheckedNumber, SixtyFourBitValuesBecomeIntsOrTheEndTheyPassed)
{
    const std::pair<juce::int64, int> cases[] = {
        { 0, 0 },
        { -7, -7 },
        { C_intMax, C_intMax },
        { C_intMin, C_intMin },
        { static_cast<juce::int64>(C_intMax) + 1, C_intMax },
        { static_cast<juce::int64>(C_intMin) - 1, C_intMin },
        { static_cast<juce::int64>(C_intMax) + 300, C_intMax }, // not wrapped to a negative size
        { C_int64Max, C_intMax },
        { C_int64Min, C_intMin },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(XCheckedNumber::XclampedInt(value), expected) << value;
}

TEST(CheckedNumber, DecimalTextsBeyond64BitsReadAsTheEndTheyPassed)
{
    struct Case
    {
        const char* text;
        juce::int64 expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"5", 5},
        {"-5", -5},
        {"0005", 5},
        {"-", 0},
        {"", 0},
        {"12ab", 12},
        {"9223372036854775807", C_int64Max},
        {"9223372036854775808", C_int64Max},
        // 2^64 + 5: read modulo 2^64 it would be 5.
        {"18446744073709551621", C_int64Max},
        {"99999999999999999999999999999999", C_int64Max},
        {"-9223372036854775807", -C_int64Max},
        {"-9223372036854775808", C_int64Min},
        {"-9223372036854775809", C_int64Min},
        {"-18446744073709551621", C_int64Min},
        {"00000000000000000000000000000000000000042", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XCheckedNumber::XsaturatedDecimal64(c.text), c.expected) << c.text;
}

TEST(CheckedNumber, IntTextsReadAsJuceReadsThemWhereItsReadingIsDefined)
{
    // Each number here is one an int (or, for the 64-bit reading, an int64) holds, where the C
    // library's atoi and atoll that JUCE calls are defined.
    const std::string texts[] = {
        "0", "7", "-7", "+7", "007", "-0", "+0", "2147483647", "-2147483648", "-2147483647", "+2147483647",
        "0000000000000000000000000002147483647", "-000000000000000000000000000002147483648", " \t\n\v\f\r-12x",
        "250.9", "1e3", "12abc", "", "-", "+", "+-1", "-+1", "- 1", "x5", "0x10", "\xc2\xa0" "5", "5\xc2\xa0", "\x7f" "5",
        "\x1c" "5", " " "\x85" "5", "\xe2\x80\x83" "5", "٣", "  +0012", "1 2", "-2147483648-1", "--5",
    };
    for (const auto& text : texts)
    {
        const juce::String t = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        EXPECT_EQ(XCheckedNumber::XreadInt(t), t.getIntValue()) << text;
        EXPECT_EQ(XCheckedNumber::XreadInt64(t), t.getLargeIntValue()) << text;
    }
    const std::string wide[] = { "9223372036854775807", "-9223372036854775808", " +00009223372036854775807x",
                                 "2147483648", "-2147483649", "99999999999", "-99999999999" };
    for (const auto& text : wide)
        EXPECT_EQ(XCheckedNumber::XreadInt64(text.c_str()), juce::String(text.c_str()).getLargeIntValue()) << text;
}

TEST(CheckedNumber, IntTextsBeyondTheRangeReadAsGlibcReadsThem)
{
    // Beyond the range the C library's reading is undefined by the language; glibc's takes
    // the number in 64 bits (the end it passed beyond them) and keeps the low 32.
    struct Case
    {
        const char* text;
        int expected;
        juce::int64 expected64;
    };
    const Case cases[] = {
        { "2147483648", C_intMin, 2147483648LL },
        { "-2147483649", C_intMax, -2147483649LL },
        { "4294967295", -1, 4294967295LL },
        { "4294967296", 0, 4294967296LL },
        { "4294967496", 200, 4294967496LL },
        { "-4294967295", 1, -4294967295LL },
        { "21474836470", -10, 21474836470LL },
        { "99999999999", 1215752191, 99999999999LL },
        { "-99999999999", -1215752191, -99999999999LL },
        { "  +99999999999ms", 1215752191, 99999999999LL },
        { "9223372036854775807", -1, C_int64Max },
        { "9223372036854775808", -1, C_int64Max },
        { "18446744073709551616", -1, C_int64Max },
        { "99999999999999999999", -1, C_int64Max },
        { "-9223372036854775808", 0, C_int64Min },
        { "-9223372036854775809", 0, C_int64Min },
        { "-99999999999999999999", 0, C_int64Min },
        { "-18446744073709551617", 0, C_int64Min },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(XCheckedNumber::XreadInt(c.text), c.expected) << c.text;
        EXPECT_EQ(XCheckedNumber::XreadInt64(c.text), c.expected64) << c.text;
    }
    const std::string many(100000, '9');
    EXPECT_EQ(XCheckedNumber::XreadInt(many.c_str()), -1);
    EXPECT_EQ(XCheckedNumber::XreadInt(("-" + many).c_str()), 0);

    // The same through an attribute and a var.
    auto element = juce::parseXML("<E A=\"-2147483649\" B=\" 12\" C=\"\"/>");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(XCheckedNumber::XreadIntAttribute(*element, "A", 7), C_intMax);
    EXPECT_EQ(XCheckedNumber::XreadIntAttribute(*element, "B", 7), 12);
    EXPECT_EQ(XCheckedNumber::XreadIntAttribute(*element, "C", 7), 0) << "present, without a number";
    EXPECT_EQ(XCheckedNumber::XreadIntAttribute(*element, "D", 7), 7);
    EXPECT_EQ(XCheckedNumber::XreadIntAttribute(*element, "D"), 0);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var("2147483648")), C_intMin);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var(" -17.5")), -17);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var(-17.5)), -17);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var(1e10)), C_intMax);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var(-1e10)), C_intMin);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var((static_cast<juce::int64>(1) << 32) + 5)), 5);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var(C_intMin)), C_intMin);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var(true)), 1);
    EXPECT_EQ(XCheckedNumber::XintOf(juce::var()), 0);
}

namespace
{
bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}
} // namespace

TEST(CheckedNumber, DoubleTextsReadAsJuceReadsThemWhereItsReadingIsDefined)
{
    // Each compared with JUCE's own reading, whose exponent stays within its int here.
    const std::string texts[] = {
        "0", "1.5", "  -2e3", "+7.25", "\t12abc", "", "-", "x", "0x10", "1e308", "1e309", "-1e309", "1e-400",
        "-1e-400", "0e400", "4.9e-324", "1e999999999", "-1e-999999999", "1E+0000000000005", "5e-0000000000001",
        "1e", "1e+", "1e-x", "e5", ".e5", ".5e1", "5.e1", "1.2.3e2", "nan", "-NaN", "inf", "-Infinity", "infx",
        "123456789012345678901234567890", "0.000000000000000000000000000001234", "1" + std::string(400, '0') + "e-400",
    };
    for (const auto& text : texts)
    {
        const juce::String t(text.c_str());
        EXPECT_TRUE(sameDouble(XCheckedNumber::XreadDouble(t), t.getDoubleValue())) << text;
    }
}

TEST(CheckedNumber, DoubleTextsWithAnExponentBeyondAnIntReadAsTheEndTheyGoTo)
{
    // JUCE's int exponent overflows from ten digits on (undefined); the number goes to the
    // end that every exponent beyond a double's range gives.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        { "1e9999999999", inf },
        { "1e2147483648", inf },
        { "1e4294967306", inf }, // 2^32 + 10: read in 32 bits it would be 1e10
        { "-1e9999999999", -inf },
        { "  +2.5E+12345678901234567890", inf },
        { "0e99999999999", inf }, // as JUCE reads "0e400"
        { "1e-9999999999", 0.0 },
        { "1e-4294967306", 0.0 }, // read in 32 bits it would be 1e-10
        { "-1e-9999999999", -0.0 },
        { ".5e-0000012345678901", 0.0 },
        { "7.e99999999999x", inf },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameDouble(XCheckedNumber::XreadDouble(c.text), c.expected)) << c.text;

    // The same through an attribute and a var holding text; other vars as they convert.
    auto element = juce::parseXML("<E A=\"1e-99999999999\" B=\"2.5\"/>");
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(sameDouble(XCheckedNumber::XreadDoubleAttribute(*element, "A", 7.0), 0.0));
    EXPECT_EQ(XCheckedNumber::XreadDoubleAttribute(*element, "B", 7.0), 2.5);
    EXPECT_EQ(XCheckedNumber::XreadDoubleAttribute(*element, "C", 7.0), 7.0);
    EXPECT_EQ(XCheckedNumber::XdoubleOf(juce::var("-1e99999999999")), -inf);
    EXPECT_EQ(XCheckedNumber::XdoubleOf(juce::var("0.25")), 0.25);
    EXPECT_EQ(XCheckedNumber::XdoubleOf(juce::var(3)), 3.0);
    EXPECT_EQ(XCheckedNumber::XdoubleOf(juce::var(static_cast<juce::int64>(1) << 40)), 1099511627776.0);
    EXPECT_EQ(XCheckedNumber::XdoubleOf(juce::var(true)), 1.0);
    EXPECT_EQ(XCheckedNumber::XdoubleOf(juce::var()), 0.0);
}

TEST(CheckedNumber, JsonTextsParseAsJuceParsesThemWhereItsReadingIsDefined)
{
    const char* const texts[] = {
        "[1, 2, -3]",
        "{\"a\": 9223372036854775807, \"b\": -9223372036854775807}",
        "[00000000000000000000000000001]",
        "[1.99999999999999999999999999]",
        "[0.5e999999999, 1e-999999999]",
        "[\"99999999999999999999\", '99999999999999999999']",
        "[\"a\\\"99999999999999999999\", 'b\\'1e99999999999']",
        "{\"99999999999999999999\": true, \"k\": [null, false, {\"z\": -0.5}]}",
        "[- 5]",
        "[-x99999999999999999]", // JUCE takes the character after "-" as the first digit
        "[1] 99999999999999999999", // after the value JUCE reads nothing
        "[1 2]",
        "[1,",
        "[\"open",
        "",
        "7",
    };
    for (const auto& text : texts)
    {
        juce::var ours;
        juce::var juces;
        const auto result = XCheckedNumber::XparseJSON(text, ours);
        const auto expected = juce::JSON::parse(text, juces);
        EXPECT_EQ(result.wasOk(), expected.wasOk()) << text;
        EXPECT_EQ(juce::JSON::toString(ours, true), juce::JSON::toString(juces, true)) << text;
    }
}

TEST(CheckedNumber, JsonTextsWithANumberBeyondItsReadingAreRefused)
{
    // JUCE would gather these in an int64 or an int that overflows (undefined).
    const char* const texts[] = {
        "[9223372036854775808]",
        "[99999999999999999999]",
        "[-99999999999999999999]",
        "[- \t99999999999999999999]",
        "[99999999999999999999.5]",
        "[1e9999999999]",
        "[1.5E-12345678901]",
        "{\"a\": [1, {\"b\": 12345678901234567890123}]}",
        "{\"a\": \"x\", \"b\": 1e+00000000009999999999}",
        "[-\"99999999999999999999\"]",  // the quote is taken as the first digit
        "[-x999999999999999999]",
    };
    for (const auto& text : texts)
    {
        juce::var result(42);
        const auto parsed = XCheckedNumber::XparseJSON(text, result);
        EXPECT_TRUE(parsed.failed()) << text;
        EXPECT_TRUE(result.isVoid()) << text;
    }
}

namespace
{
/** The answer of the work on a thread of its own with a stack of the given size (times the
    scale of an instrumented build, whose frames are larger); false when there is no such
    thread. */
bool onThreadWithStack(size_t bytes, const std::function<bool()>& work)
{
#ifdef DRAVIK_SANITIZER_STACK_SCALE
    bytes *= DRAVIK_SANITIZER_STACK_SCALE;
#endif
    struct Run
    {
        const std::function<bool()>& work;
        bool answer = false;
    } run{work};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0
                         && pthread_create(&thread, &attributes, [](void* argument) -> void* {
                                auto* r = static_cast<Run*>(argument);
                                r->answer = r->work();
                                return nullptr;
                            }, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return false;
    pthread_join(thread, nullptr);
    return run.answer;
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}
} // namespace

// JUCE's reader goes down the stack a level per level of arrays and objects, and deletes its
// value the same way: 1,000,000 levels (1 MB) ended the process with a full stack. A text at
// the limit is read even on a thread with 256 KiB of stack, a thirty-second of what the
// threads that read replies have; deeper ones are refused before JUCE reads them.
TEST(CheckedNumber, JsonTextsNestedDeeperThanTheLimitAreRefused)
{
    const int limit = XCheckedNumber::C_maxJSONDepth;
    ASSERT_GE(limit, 64) << "far above the few levels of a device's reply";
    auto arrays = [](int depth) { return repeated("[", depth) + "1" + repeated("]", depth); };
    auto objects = [](int depth) { return repeated("{\"a\": ", depth) + "1" + repeated("}", depth); };
    const struct
    {
        const char* name;
        std::string text;
        bool taken;
    } cases[] = {
        {"arrays at the limit", arrays(limit), true},
        {"objects at the limit", objects(limit), true},
        {"arrays and objects at the limit, brackets in texts besides",
         repeated("{\"[\": [\"{\", ", limit / 2) + "\"]\"" + repeated("]}", limit / 2), true},
        {"arrays one past the limit", arrays(limit + 1), false},
        {"objects one past the limit", objects(limit + 1), false},
        {"1,000,000 arrays", arrays(1000000), false},
        {"1,000,000 objects", objects(1000000), false},
        {"1,000,000 arrays never closed", repeated("[", 1000000), false},
        {"1,000,000 arrays after a closed one", "[[1], " + repeated("[", 1000000), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dravik::test::answerInChild([&] {
                      return onThreadWithStack(256 * 1024, [&] {
                          juce::var result(42);
                          const juce::Result parsed = XCheckedNumber::XparseJSON(juce::String(c.text), result);
                          return c.taken ? parsed.wasOk() && result.isArray() == (c.text[0] == '[')
                                         : parsed.failed() && result.isVoid();
                      });
                  }),
                  dravik::test::ChildOutcome::True);
    }
}

// After a "-" and its blanks JUCE's reader takes the next character as the first digit of a
// number and reads on after it: at the end of the text, past its terminator. Such a text is
// refused. Past the terminator of the text here stand the bytes "5]", which JUCE read as the
// rest of the number: "[-" came out as the array [475].
TEST(CheckedNumber, JsonTextsEndingInAMinusAreRefusedWithoutReadingPastTheirEnd)
{
    for (const char* text : {"[-", "[- \t\n", "[1, 2, -", "{\"a\": [\"-\", -", "{\"a\": -"})
    {
        SCOPED_TRACE(text);
        juce::String held;
        held.preallocateBytes(64);
        // The text's own storage, written through: the text, its terminator, and what follows.
        char* bytes = const_cast<char*>(held.toRawUTF8());
        const size_t length = std::strlen(text);
        std::memcpy(bytes, text, length);
        std::memcpy(bytes + length, "\0" "5]\0", 4);
        ASSERT_EQ(held, juce::String(text));

        juce::var result(42);
        const juce::Result parsed = XCheckedNumber::XparseJSON(held, result);
        EXPECT_TRUE(parsed.failed());
        EXPECT_TRUE(result.isVoid()) << juce::JSON::toString(result, true);
    }

    // A "-" elsewhere is read as before.
    juce::var result;
    ASSERT_TRUE(XCheckedNumber::XparseJSON("[-5, \"-\", - 3]", result).wasOk());
    EXPECT_EQ(juce::JSON::toString(result, true), "[-5, \"-\", -3]");
}
