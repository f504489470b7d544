/*
 * Fixes the byte layout of a buffer of target/value records and checks that writers and reader
 * agree on it. A record is a target, a colon and a value; a text value also gets a zero byte, and
 * a semicolon joins records while a carriage return closes the last. The target's prefix decides
 * how the reader takes a value (/CTL and /D_B mean text), so a number under a text target is
 * refused. Writers append through a used length kept by the caller, and the reader advances a
 * position in the same way. Refused calls leave both unchanged.
 */
#include "foundation/XUtility.h"
#include "CapturedLog.h"
#include "GuardedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using dravik::test::GuardedBuffer;

namespace
{
// The pointer borrows the string's storage. With a temporary, as in bytesOf("123"), it stays valid
// until the end of the full expression, which covers the call it is passed to, but it must not be
// kept in a variable.
const unsigned char* bytesOf(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned int lengthOf(const std::string& s)
{
    return static_cast<unsigned int>(s.size());
}

// Offers the whole vector as capacity and hands used on by reference, so consecutive calls append
// one record after another. Lengths come from the strings, not from a terminator, so a zero byte
// inside a target or value reaches the writer.
bool addNumeric(std::vector<unsigned char>& buffer, unsigned int& used, const std::string& target, const std::string& value)
{
    return XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), used,
                                                    bytesOf(target), lengthOf(target), bytesOf(value), lengthOf(value));
}

bool addText(std::vector<unsigned char>& buffer, unsigned int& used, const std::string& target, const std::string& value)
{
    return XUtility::XaddNextStringSegmentToBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), used,
                                                   bytesOf(target), lengthOf(target), bytesOf(value), lengthOf(value));
}

std::string contentOf(const std::vector<unsigned char>& buffer, unsigned int used)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), used);
}

struct Record
{
    std::string target;
    std::string value;
    bool valueIsNull = false;
};

/** Reads records from position 0 until the reader says no more. */
std::vector<Record> readAll(unsigned char* buffer, unsigned int size, unsigned int* endPosition = nullptr)
{
    std::vector<Record> records;
    // The reader advances this by reference, so the same variable has to go into each call;
    // starting again from 0 would return the first record for ever.
    unsigned int position = 0;
    unsigned char* target = nullptr;
    unsigned char* value = nullptr;
    unsigned int targetLength = 0;
    unsigned int valueLength = 0;

    while (XUtility::XobtainNextTargetDataPairFromBuffer(buffer, size, position, target, targetLength, value, valueLength))
    {
        // Every output must lie inside the bytes the reader was allowed to look at.
        EXPECT_GE(target, buffer);
        EXPECT_LE(target + targetLength, buffer + size);
        if (value != nullptr)
        {
            EXPECT_GE(value, buffer);
            EXPECT_LE(value + valueLength, buffer + size);
        }
        records.push_back({ std::string(reinterpret_cast<char*>(target), targetLength),
                            value == nullptr ? std::string() : std::string(reinterpret_cast<char*>(value), valueLength),
                            value == nullptr });
        if (records.size() > 1000)
            break; // a reader that stops advancing must not hang the test
    }

    // The call that ends the loop has to clear what the previous successful call left in the
    // outputs, so that no caller goes on with a stale pointer. After the early break they still
    // hold the last record, so these checks fail and report a reader that stopped advancing.
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(targetLength, 0u);
    EXPECT_EQ(valueLength, 0u);
    if (endPosition != nullptr)
        *endPosition = position;
    return records;
}
} // namespace

TEST(TargetValueRecord, NumericAndTextRecordsGiveTheDocumentedBytes)
{
    // The fill value is no part of what is written, so an overrun shows up at index 20, the first
    // byte behind the two records.
    std::vector<unsigned char> buffer(64, 0xEE);
    unsigned int used = 0;

    ASSERT_TRUE(addNumeric(buffer, used, "/DSP/a", "5"));
    EXPECT_EQ(contentOf(buffer, used), std::string("/DSP/a:5\r"));
    ASSERT_TRUE(addText(buffer, used, "/CTL/b", "on"));

    // The second call turns the closing carriage return at index 8 into a semicolon and goes on
    // behind it: 9 bytes for the first record, 6 + 1 + 2 + 1 for the text record with its zero
    // byte, and 1 for the new carriage return make 20. The length is spelled out because the
    // literal holds a zero byte.
    EXPECT_EQ(contentOf(buffer, used), std::string("/DSP/a:5;/CTL/b:on\0\r", 20));
    EXPECT_EQ(used, 20u);
    EXPECT_EQ(buffer[20], 0xEE) << "nothing may be written past the used length";
}

TEST(TargetValueRecord, MixedRecordsReadBackInOrder)
{
    std::vector<unsigned char> buffer(512, 0);
    unsigned int used = 0;

    // The overloads take a text, an int, a double and a bool; the bool goes out as True or False,
    // not as 1 or 0, as the expected list below shows.
    ASSERT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 512, used, "/DSP/gain", juce::String("-12")));
    ASSERT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 512, used, "/DSP/count", 42));
    ASSERT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 512, used, "/DSP/level", 0.5));
    ASSERT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 512, used, "/DSP/mute", true));
    ASSERT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 512, used, "/DSP/solo", false));
    ASSERT_TRUE(addText(buffer, used, "/D_B/label", "a;b:c\rd")); // text may hold every delimiter but zero
    ASSERT_TRUE(addText(buffer, used, "/CTL/empty", ""));
    ASSERT_TRUE(addNumeric(buffer, used, "/Dev/none", ""));
    ASSERT_TRUE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 512, used, juce::String::fromUTF8("/Dev/Name\xc3\xa9"), juce::String("7")));

    const std::string content = contentOf(buffer, used);
    EXPECT_EQ(std::count(content.begin(), content.end(), ';'), 8 + 1) << "eight separators plus the one inside the text";
    EXPECT_EQ(content.back(), '\r');

    unsigned int end = 0;
    const auto records = readAll(buffer.data(), used, &end);
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "/DSP/gain", "-12" }, { "/DSP/count", "42" }, { "/DSP/level", "0.5" }, { "/DSP/mute", "True" },
        { "/DSP/solo", "False" }, { "/D_B/label", "a;b:c\rd" }, { "/CTL/empty", "" }, { "/Dev/none", "" },
        { "/Dev/Name\xc3\xa9", "7" },
    };
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(records[i].target, expected[i].first) << i;
        EXPECT_EQ(records[i].value, expected[i].second) << i;
        EXPECT_EQ(records[i].valueIsNull, expected[i].second.empty()) << "an empty value has a null start: " << i;
    }
    // A carriage return cannot start a target, so the next call from this position finds no record
    // and returns false; that is how the loop in readAll ends.
    EXPECT_EQ(end, used - 1) << "after the last numeric record the position rests on the final carriage return";
}

TEST(TargetValueRecord, EmptyValuesAreStoredWithoutContent)
{
    std::vector<unsigned char> buffer(32, 0);
    unsigned int used = 0;
    ASSERT_TRUE(addText(buffer, used, "/CTL/x", ""));
    // An empty text still gets its zero byte, so the record has 7 + 0 + 1 + 1 = 9 bytes; the
    // numeric form below has 8.
    EXPECT_EQ(contentOf(buffer, used), std::string("/CTL/x:\0\r", 9));

    used = 0;
    ASSERT_TRUE(addNumeric(buffer, used, "/DSP/x", ""));
    EXPECT_EQ(contentOf(buffer, used), "/DSP/x:\r");
}

TEST(TargetValueRecord, CapacityMustHoldTheWholeRecord)
{
    struct Case
    {
        bool text;
        // Passed in place of the buffer's true size of 16, so that a write just beyond the
        // capacity still lands in the vector and shows in the comparison.
        unsigned int capacity;
        bool fits;
    };
    // 5-byte target and 3-byte value: a numeric record takes 10 bytes, a text record 11.
    const Case cases[] = { { false, 10, true }, { false, 9, false }, { true, 11, true }, { true, 10, false } };

    for (const auto& c : cases)
    {
        std::vector<unsigned char> buffer(16, 0xEE);
        unsigned int used = 0;
        const std::string target = c.text ? "/CTLx" : "/DSPx";
        const bool written = c.text
            ? XUtility::XaddNextStringSegmentToBuffer(buffer.data(), c.capacity, used, bytesOf(target), 5, bytesOf("abc"), 3)
            : XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), c.capacity, used, bytesOf(target), 5, bytesOf("123"), 3);

        EXPECT_EQ(written, c.fits) << c.text << " " << c.capacity;
        // The fitting cases are exact fits, 5 + 1 + 3 + 1 = 10 and one more for the text's zero
        // byte, so used ends equal to the capacity.
        EXPECT_EQ(used, c.fits ? c.capacity : 0u);
        if (! c.fits)
            EXPECT_EQ(std::vector<unsigned char>(16, 0xEE), buffer) << "a refused record leaves the buffer untouched";
    }

    // A second record must fit behind the first.
    std::vector<unsigned char> buffer(19, 0);
    // The first record fills 10 of 19 bytes. The second would replace the carriage return at index
    // 9 with a semicolon and add 10 bytes, ending at 20, one too many; a capacity check that came
    // after that replacement would leave the first record without its proper end.
    unsigned int used = 0;
    ASSERT_TRUE(XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), 19, used, bytesOf("/DSPx"), 5, bytesOf("123"), 3));
    const auto before = buffer;
    EXPECT_FALSE(XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), 19, used, bytesOf("/DSPy"), 5, bytesOf("123"), 3));
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(buffer, before) << "the first record's carriage return must survive a refused second record";
}

TEST(TargetValueRecord, HugeLengthsDoNotWrapTheCapacityCheck)
{
    std::vector<unsigned char> buffer(64, 0xEE);
    unsigned int used = 0;
    // 0xFFFFFFFF + 1 + 2 wraps to 2 in 32-bit arithmetic and would pass a naive check; the
    // guarded copies fault if anything then touches the bytes behind them.
    GuardedBuffer target(std::string("/DSP/a"));
    GuardedBuffer value(std::string("1"));
    EXPECT_FALSE(XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), 64, used, target.data(), 0xFFFFFFFFu,
                                                          value.data(), 1));
    GuardedBuffer textTarget(std::string("/CTL/a"));
    // Here the wrapped sum is 6 + 1 + 0xFFFFFFFD + 2 = 6, which would seem to fit into 64 bytes.
    EXPECT_FALSE(XUtility::XaddNextStringSegmentToBuffer(buffer.data(), 64, used, textTarget.data(), 6,
                                                         value.data(), 0xFFFFFFFDu));
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0xEE));
}

TEST(TargetValueRecord, ANumericRecordOnATextTargetIsRefusedATextRecordOnANumericTargetIsWrittenWithAWarning)
{
    std::vector<unsigned char> buffer(128, 0);
    unsigned int used = 0;
    ASSERT_TRUE(addNumeric(buffer, used, "/DSP/a", "1"));

    const auto before = buffer;
    const unsigned int usedBefore = used;
    // Numeric value for a text target: a reader would take everything up to the next zero
    // byte as its text and lose every record behind it.
    EXPECT_FALSE(addNumeric(buffer, used, "/CTL/b", "2"));
    EXPECT_FALSE(addNumeric(buffer, used, "/D_B/b", "2"));
    EXPECT_FALSE(XUtility::XaddNextTargetNumericDataToBuffer(buffer.data(), 128, used, "/CTL/c", 3));
    EXPECT_EQ(used, usedBefore);
    EXPECT_EQ(buffer, before);

    // Text value for a numeric target (a DSP parameter whose value is a flag, a double or a
    // text): written after the warning; the reader takes the text and its zero byte as the
    // numeric value, and the records behind it stay readable.
    const auto lines = dravik::test::capturedLog([&] { EXPECT_TRUE(addText(buffer, used, "/DSP/d", "0.5")); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], dravik::test::errorLine("XUtility::XaddNextStringSegmentToBuffer: Detected writing non CTL and D_B target "
                                                "as string. Warning this can cause error !!!!"));
    // 6 + 1 + 3 + 1 + 1 = 12: target, colon, text, zero byte and closing carriage return. The old
    // carriage return became the semicolon in place and adds nothing.
    EXPECT_EQ(used, usedBefore + 12);

    ASSERT_TRUE(addText(buffer, used, "/CTL/e", "text"));
    ASSERT_TRUE(addNumeric(buffer, used, "/DSP/f", "6"));

    const auto records = readAll(buffer.data(), used);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].target, "/DSP/a");
    EXPECT_EQ(records[1].target, "/DSP/d");
    // Under a numeric target the value runs to the next semicolon, which puts the zero byte inside
    // it: four characters instead of three.
    EXPECT_EQ(records[1].value, std::string("0.5\0", 4));
    EXPECT_EQ(records[2].value, "text");
    EXPECT_EQ(records[3].target, "/DSP/f");
    EXPECT_EQ(records[3].value, "6");
}

TEST(TargetValueRecord, RecordsThatWouldHideTheirSuccessorsAreRefused)
{
    struct Case
    {
        const char* what;
        bool text;
        std::string target;
        std::string value;
    };
    // A colon ends the target, and a semicolon or carriage return ends a numeric value, so one of
    // them in the wrong place would make the reader cut the record early. A text value under a
    // text target may hold all three but no zero byte, which closes it.
    const Case cases[] = {
        { "target without leading slash", false, "DSP/a", "1" },
        { "empty target", false, "", "1" },
        { "colon in target", false, "/DSP:a", "1" },
        { "separator in target", false, "/DSP;a", "1" },
        { "carriage return in target", true, "/CTL\ra", "x" },
        { "separator in numeric value", false, "/DSP/a", "1;2" },
        { "carriage return in numeric value", false, "/DSP/a", "1\r" },
        { "zero byte in text value", true, "/CTL/a", std::string("a\0b", 3) },
        // A text on a numeric target is read back as a numeric value.
        { "separator in a text value on a numeric target", true, "/DSP/a", "1;2" },
        { "carriage return in a text value on a numeric target", true, "/DSP/a", "1\r" },
    };

    for (const auto& c : cases)
    {
        std::vector<unsigned char> buffer(64, 0);
        unsigned int used = 0;
        ASSERT_TRUE(addNumeric(buffer, used, "/DSP/first", "9"));
        const auto before = buffer;

        EXPECT_FALSE(c.text ? addText(buffer, used, c.target, c.value) : addNumeric(buffer, used, c.target, c.value)) << c.what;
        // /DSP/first, a colon, 9 and the carriage return make 13 bytes, so used still ends on the
        // first record.
        EXPECT_EQ(used, 13u) << c.what;
        EXPECT_EQ(buffer, before) << c.what;
    }

    // Null pointers.
    std::vector<unsigned char> buffer(64, 0);
    unsigned int used = 0;
    EXPECT_FALSE(XUtility::XaddNextNumericSegmentToBuffer(nullptr, 64, used, bytesOf("/DSP/a"), 6, bytesOf("1"), 1));
    EXPECT_FALSE(XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), 64, used, nullptr, 6, bytesOf("1"), 1));
    EXPECT_FALSE(XUtility::XaddNextNumericSegmentToBuffer(buffer.data(), 64, used, bytesOf("/DSP/a"), 6, nullptr, 1));
    EXPECT_EQ(used, 0u);
}

TEST(TargetValueRecord, UsedLengthThatDoesNotEndOnARecordIsRefused)
{
    std::vector<unsigned char> buffer(64, 0);
    unsigned int used = 0;
    ASSERT_TRUE(addNumeric(buffer, used, "/DSP/a", "12"));
    unsigned int wrong = used - 2; // points into the value
    const auto before = buffer;

    // With used at 10, wrong is 8 and the last byte it covers is the '1' at index 7. Appending
    // there would cut into the first record; a used length has to be 0 or end on a carriage
    // return.
    EXPECT_FALSE(addNumeric(buffer, wrong, "/DSP/b", "3"));
    EXPECT_EQ(buffer, before);

    // One past the 64-byte capacity: the byte in front of it, index 64, already lies outside the
    // vector, so the length has to be checked before that byte is looked at.
    unsigned int beyond = 65;
    EXPECT_FALSE(addNumeric(buffer, beyond, "/DSP/b", "3"));
    EXPECT_EQ(buffer, before);
}

TEST(TargetValueRecord, ReaderRejectsMalformedRecordsWithoutMoving)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "empty content", "" },
        { "only the final carriage return", "\r" },
        { "no leading slash", "DSP/a:1\r" },
        { "no colon before the carriage return", "/DSP/a1\r" },
        { "separator inside the target", "/DSP;a:1\r" },
        { "numeric value without terminator", "/DSP/a:1" },
        { "target without colon at the end", "/DSP/a" },
        { "text target ending at its colon", "/CTL/a:" },
    };

    for (const auto& c : cases)
    {
        GuardedBuffer buffer(c.bytes);
        unsigned int position = 0;
        // The outputs start out non-null and at 99 so that a call which returns false without
        // clearing them is caught.
        unsigned char* target = buffer.data();
        unsigned char* value = buffer.data();
        unsigned int targetLength = 99;
        unsigned int valueLength = 99;

        EXPECT_FALSE(XUtility::XobtainNextTargetDataPairFromBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()),
                                                                   position, target, targetLength, value, valueLength))
            << c.what;
        EXPECT_EQ(position, 0u) << c.what;
        EXPECT_EQ(target, nullptr) << c.what;
        EXPECT_EQ(value, nullptr) << c.what;
        EXPECT_EQ(targetLength, 0u) << c.what;
        EXPECT_EQ(valueLength, 0u) << c.what;
    }

    unsigned int position = 0;
    unsigned char* target = nullptr;
    unsigned char* value = nullptr;
    unsigned int targetLength = 0;
    unsigned int valueLength = 0;
    EXPECT_FALSE(XUtility::XobtainNextTargetDataPairFromBuffer(nullptr, 10, position, target, targetLength, value, valueLength));
}

TEST(TargetValueRecord, TextValueCutBeforeItsZeroByteEndsAtTheLastByte)
{
    // The last byte of the range closes the text (it does not belong to it).
    GuardedBuffer buffer(std::string("/CTL/a:on\r"));
    const auto records = readAll(buffer.data(), static_cast<unsigned int>(buffer.size()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value, "on");
}

TEST(TargetValueRecord, TruncatedBuffersNeverReadPastTheirEnd)
{
    std::vector<unsigned char> full(256, 0);
    unsigned int used = 0;
    ASSERT_TRUE(addNumeric(full, used, "/DSP/in/1/gain", "-3.5"));
    ASSERT_TRUE(addText(full, used, "/CTL/name", "Lobby; left"));
    ASSERT_TRUE(addNumeric(full, used, "/DSP/in/1/mute", "True"));
    ASSERT_TRUE(addText(full, used, "/D_B/x", "y"));
    // The uncut content gives the reference. The semicolon in "Lobby; left" does not split that
    // record, because the reader takes a /CTL value up to its zero byte.
    const auto complete = readAll(full.data(), used);
    ASSERT_EQ(complete.size(), 4u);

    for (unsigned int size = 0; size < used; ++size)
    {
        // The cut copy ends right at a page that faults when touched.
        GuardedBuffer cut(full.data(), size);
        const auto records = readAll(cut.data(), size);

        // Fewer records are fine: a numeric value without its terminator yields none, so a cut
        // inside -3.5 reads nothing.
        ASSERT_LE(records.size(), complete.size()) << size;
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].target, complete[i].target) << size;
            // A cut text value may come back shortened, never altered or lengthened.
            EXPECT_EQ(complete[i].value.compare(0, records[i].value.size(), records[i].value), 0) << size;
        }
    }
}
