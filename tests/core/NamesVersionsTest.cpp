/*
 * Checks the text helpers of XUtility: version comparison, building and splitting of "@" names,
 * name and password rules, clock agreement and signed files. Most tests walk a table of inputs and
 * expected results and print the input on failure, so a new case is usually one more row. Output
 * arguments are mostly preset to a value the helper should not return, which shows whether the
 * call wrote them. The clock test reads the real system time, and the signature test writes real
 * files to a temporary folder, using two small functions that build a signed document.
 */
#include "foundation/XUtility.h"
#include "TestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace
{
// ---- Versions ---------------------------------------------------------------------------------

TEST(NamesVersions, FirmwareVersionComparison)
{
    // The required version is a floor, compared number by number from the left: 4.99.99 misses
    // 5.0.0 because the first number already decides. Missing numbers count as zero, so "4.9"
    // meets "4.9.0" but not "4.9.1". Text without numbers ranks like an empty version, below
    // 1.0.0. In "4.9.1-beta" the hyphen is itself a separator, so "beta" falls in the ignored
    // fourth place.
    const struct
    {
        const char* required;
        const char* actual;
        bool met;
    } cases[] = {
        { "4.9.0", "4.10.0", true }, // numbers, not text
        { "4.9.1", "4.9.0", false },
        { "4.9.1", "4.9.1", true },
        { "4.9", "4.9.0", true },
        { "4.9.0", "4.9", true },
        { "4.9.1", "4.9", false },
        { "4", "4.0.0", true },
        { "5.0.0", "4.99.99", false },
        { "3.99", "4.0", true },
        { "4.10.0", "4.9.99", false },
        { "", "", true },
        { "", "1.0.0", true },
        { "1.0.0", "", false },
        // Any of the four separators; a fourth number is ignored.
        { "4.9.1", "4_9_1", true },
        { "4.9.1", "4-9-1", true },
        { "4.9.1", "4 9 1", true },
        { "4.9.2", "4_9_1", false },
        { "4.9.0", "4.9.0.7", true },
        { "4.9.0.9", "4.9.0.1", true },
        { "4.9.1", "4.9.0.7", false },
        { "4.9.1", "4.9.1-beta", true },
        { "1.0.0", "garbage", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XUtility::XcheckDeviceVersion(c.required, c.actual), c.met)
            << "required " << c.required << ", actual " << c.actual;
}

// Here the first number alone decides: 4.0.1 meets 4.9.0, which the full comparison would refuse,
// while 3.99 does not. An empty version again ranks as zero.
TEST(NamesVersions, MajorVersionComparison)
{
    const struct
    {
        const char* required;
        const char* actual;
        bool met;
    } cases[] = {
        { "4.9.0", "4.0.1", true },
        { "4.9.0", "3.99", false },
        { "4.9.0", "5", true },
        { "4_9", "4", true },
        { "", "", true },
        { "4", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XUtility::XcheckDeviceMajorVersion(c.required, c.actual), c.met)
            << "required " << c.required << ", actual " << c.actual;
}

// ---- Subscriptions and action events ------------------------------------------------------------

TEST(NamesVersions, DanteSubscriptionNames)
{
    // The channel stands before the first "@" and the device behind it. An empty device is
    // accepted, but an empty channel is not: "@Device" yields two empty strings, just like a text
    // without a separator.
    const struct
    {
        const char* name;
        const char* device;
        const char* channel;
    } cases[] = {
        { "Mic 1@Stage-Box", "Stage-Box", "Mic 1" },
        { "Ch@Dev@Extra", "Dev@Extra", "Ch" }, // a second "@" stays with the device
        { "Ch@", "", "Ch" },
        { "no separator", "", "" },
        { "@Device", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        // The preset shows that a name that cannot be split still clears both outputs, so a caller
        // never keeps the names of an earlier subscription.
        juce::String device = "stale", channel = "stale";
        XUtility::XbreakDanteConnectionName(c.name, device, channel);
        EXPECT_EQ(device, c.device) << c.name;
        EXPECT_EQ(channel, c.channel) << c.name;
    }

    // The arguments go in as device, channel, but the text is built as channel, "@", device.
    // Swapped arguments therefore fail the comparison below, as does a difference in case.
    const juce::String made = XUtility::XconstructDanteConnectionName("Stage-Box", "Mic 1");
    EXPECT_EQ(made, "Mic 1@Stage-Box");
    EXPECT_TRUE(XUtility::XcompareDanteConnectionName(made, "Stage-Box", "Mic 1"));
    EXPECT_FALSE(XUtility::XcompareDanteConnectionName(made, "Mic 1", "Stage-Box"));
    EXPECT_FALSE(XUtility::XcompareDanteConnectionName(made, "stage-box", "Mic 1"));
}

TEST(NamesVersions, ActionEventsRoundTrip)
{
    // Both ends of a 32-bit int must survive the trip through text. The lowest is written as a
    // subtraction because the literal 2147483648 does not fit an int, and the braced list needs
    // one common type.
    for (int number : { 0, 7, -3, 2147483647, -2147483647 - 1 })
    {
        const juce::String text = XUtility::XconstructActionEventString("Preset Recall", number);
        juce::String name;
        int back = 12345;
        XUtility::XbreakActionEventString(text, name, back);
        EXPECT_EQ(name, "Preset Recall") << text;
        EXPECT_EQ(back, number) << text;
    }
    EXPECT_EQ(XUtility::XconstructActionEventString("Mute", 4), "Mute@4");

    // Unlike a subscription name, a text that cannot be split comes back whole as the name, with
    // number 0; a leading "@" counts as no separator. The number is read up to the first character
    // that is not a digit, so "12x" gives 12 and "3@4" gives 3.
    const struct
    {
        const char* text;
        const char* name;
        int number;
    } cases[] = {
        { "NoSeparator", "NoSeparator", 0 },
        { "@5", "@5", 0 },
        { "Gain@abc", "Gain", 0 },
        { "Gain@12x", "Gain", 12 },
        { "Gain@3@4", "Gain", 3 },
    };
    for (const auto& c : cases)
    {
        juce::String name;
        // Starts away from 0, so the rows that expect 0 prove that it was written.
        int number = 99;
        XUtility::XbreakActionEventString(c.text, name, number);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

// ---- Names ---------------------------------------------------------------------------------------

TEST(NamesVersions, DanteDeviceAndLabelNames)
{
    // Letters, digits and hyphens pass, and so does an empty name. Refused characters are returned
    // in the order they occur: "My Box_1!" gives a space, an underscore and an exclamation mark.
    const struct
    {
        const char* name;
        bool ok;
        const char* invalid; // nullptr: output untouched
    } deviceCases[] = {
        { "Stage-Box-01", true, nullptr },
        { "", true, nullptr },
        { "My Box_1!", false, " _!" },
        { "a  b", false, "  " }, // repeats are kept
        { "Ger\xC3\xA4t", false, "\xC3\xA4" },
        { "box.local", false, "." },
    };
    for (const auto& c : deviceCases)
    {
        juce::String invalid = "untouched";
        // The name goes through fromUTF8 because a juce::String built straight from a char pointer
        // expects plain ASCII, and one row holds a two-byte character.
        EXPECT_EQ(XUtility::XvalidateDanteDeviceName(juce::String::fromUTF8(c.name), invalid), c.ok) << c.name;
        EXPECT_EQ(invalid, c.invalid == nullptr ? juce::String("untouched") : juce::String::fromUTF8(c.invalid))
            << c.name;
    }

    const struct
    {
        const char* label;
        bool ok;
        const char* invalid;
    } labelCases[] = {
        { "Mic 1 Left", true, nullptr },
        { "In.1@x.y@z", false, "@." },
        { "a.b", false, "." },
        { "a@b", false, "@" },
    };
    for (const auto& c : labelCases)
    {
        juce::String invalid = "untouched";
        EXPECT_EQ(XUtility::XvalidateDanteLabelName(c.label, invalid), c.ok) << c.label;
        EXPECT_EQ(invalid, c.invalid == nullptr ? juce::String("untouched") : juce::String(c.invalid)) << c.label;
    }
}

TEST(NamesVersions, MakersDefaultDanteName)
{
    EXPECT_TRUE(XUtility::XisOrvaneDanteName("00-1D-C1-12-34-56"));
    // The pairs need not be hexadecimal; the hyphens and the length of seventeen make the match.
    EXPECT_TRUE(XUtility::XisOrvaneDanteName("ab-cd-ef-gh-ij-kl"));
    EXPECT_FALSE(XUtility::XisOrvaneDanteName("00:1D:C1:12:34:56"));
    EXPECT_FALSE(XUtility::XisOrvaneDanteName("00-1D-C1-12-34-5"));
    EXPECT_FALSE(XUtility::XisOrvaneDanteName("00-1D-C1-12-34-567"));
    EXPECT_FALSE(XUtility::XisOrvaneDanteName(""));
    // Seventeen characters but eighteen bytes.
    EXPECT_FALSE(XUtility::XisOrvaneDanteName(juce::String::fromUTF8("00-1D-C1-12-34-5\xC3\xA4")));
}

TEST(NamesVersions, ThirdPartyControlNames)
{
    // The underscore is allowed here, though a device name refuses it.
    const struct
    {
        const char* name;
        bool ok;
        const char* invalid;
    } cases[] = {
        { "Zone1_Volume", true, nullptr },
        { "a=b \"c\"", false, "=\" " },
        { "\" =", false, "=\" " }, // in the order of the set, each once
        { "Zone 1", false, " " },
    };
    for (const auto& c : cases)
    {
        juce::String invalid = "untouched";
        EXPECT_EQ(XUtility::Xvalidate3rdPartyControlName(c.name, invalid), c.ok) << c.name;
        EXPECT_EQ(invalid, c.invalid == nullptr ? juce::String("untouched") : juce::String(c.invalid)) << c.name;
    }

    EXPECT_TRUE(XUtility::Xvalidate3rdPartyControlNameLength(juce::String::repeatedString("x", 32)));
    EXPECT_FALSE(XUtility::Xvalidate3rdPartyControlNameLength(juce::String::repeatedString("x", 33)));
    EXPECT_TRUE(XUtility::Xvalidate3rdPartyControlNameLength(""));
    // Characters, not bytes, are counted.
    EXPECT_TRUE(XUtility::Xvalidate3rdPartyControlNameLength(juce::String::repeatedString(juce::String::fromUTF8("\xC3\xA4"), 32)));
}

TEST(NamesVersions, SimplePassword)
{
    // A password is either empty or exactly four digits, and leading zeros count.
    for (const char* ok : { "", "0000", "1234", "9870" })
        EXPECT_TRUE(XUtility::XvalidateSimplePassword(ok)) << ok;
    // The last four entries have the right length and fail on their characters alone; reading them
    // as numbers would let " 123" and "-123" through.
    for (const char* bad : { "123", "12345", "12a4", " 123", "-123", "12.4" })
        EXPECT_FALSE(XUtility::XvalidateSimplePassword(bad)) << bad;
}

// ---- Clock agreement ---------------------------------------------------------------------------------

TEST(NamesVersions, ClockAgreementWithinThirtySeconds)
{
    // The offset is that of the text against the system clock. The ahead flag is raised only when
    // the text is later and also out of tolerance: 20 seconds ahead still gives false.
    const struct
    {
        int offsetSeconds;
        bool inTime;
        bool ahead;
    } cases[] = { { 0, true, false }, { 20, true, false }, { -20, true, false },
                  { 31, false, true }, { -31, false, false }, { 3600, false, true }, { -3600, false, false } };

    for (const auto& c : cases)
    {
        // A second that ticks between forming the text and the check could move a case by one
        // second; repeat until both fall in the same second.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const auto before = juce::Time::getCurrentTime();
            const juce::String text = (before + juce::RelativeTime::seconds(c.offsetSeconds)).formatted(XUtility::C_timeFormat);
            // Starts as the opposite of the expected value, so a call that left it alone would
            // fail the check.
            bool ahead = ! c.ahead;
            const bool inTime = XUtility::XvalidateTimeWithSystemClock(text, ahead);
            const auto after = juce::Time::getCurrentTime();
            if (before.formatted("%S") != after.formatted("%S"))
                continue;
            EXPECT_EQ(inTime, c.inTime) << c.offsetSeconds;
            EXPECT_EQ(ahead, c.ahead) << c.offsetSeconds;
            break;
        }
    }

    bool ahead = true;
    EXPECT_FALSE(XUtility::XvalidateTimeWithSystemClock("", ahead));
    EXPECT_FALSE(ahead);
    EXPECT_FALSE(XUtility::XvalidateTimeWithSystemClock("not a time", ahead));
}

// ---- Signed text files -----------------------------------------------------------------------------------

juce::String md5Hex(const juce::String& text)
{
    // The hash covers the UTF-8 bytes without the terminating zero, and toHexString gives 32
    // lower-case digits.
    return juce::MD5(text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}

// A document as the schematic writer leaves it, with the placeholder, then signed.
juce::String signedDocument(const juce::String& before, const juce::String& after)
{
    // The hash is taken while 32 spaces fill the attribute. They are as wide as the digits that
    // replace them, so signing moves no other byte.
    const juce::String placeholder = before + "FILE_HASH=\"" + juce::String::repeatedString(" ", 32) + "\"" + after;
    return before + "FILE_HASH=\"" + md5Hex(placeholder) + "\"" + after;
}

TEST(NamesVersions, FileSignature)
{
    dravik::test::TempFolder folder;
    // The two-byte and three-byte characters make the byte count differ from the character count,
    // so a hash over characters would not match.
    const juce::String before = juce::String::fromUTF8("<?xml version=\"1.0\"?>\n<ORVANE NAME=\"Ger\xC3\xA4t \xE2\x82\xAC\" ");
    const juce::String after = "/>\n<BODY VALUE=\"1\"/>\n";
    const juce::String document = signedDocument(before, after);

    const auto check = [&](const juce::String& content) {
        const juce::File file = folder.child("Schematic.xml");
        // Written as UTF-8 without a byte order mark, and the null line ending keeps each "\n" as
        // it is; a converted line end would change the hashed bytes.
        EXPECT_TRUE(file.replaceWithText(content, false, false, nullptr));
        return XUtility::XvalidateFileSignature(file);
    };

    EXPECT_TRUE(check(document));
    // Any other character changed.
    EXPECT_FALSE(check(document.replace("VALUE=\"1\"", "VALUE=\"2\"")));
    // The signature in upper case.
    const int at = document.indexOf("FILE_HASH=\"") + 11;
    // The attribute name, equals sign and quote take 11 characters, so "at" is the first hash
    // digit and "at + 32" the closing quote.
    EXPECT_FALSE(check(document.substring(0, at) + document.substring(at, at + 32).toUpperCase() + document.substring(at + 32)));
    // The placeholder itself is no signature.
    EXPECT_FALSE(check(document.substring(0, at) + juce::String::repeatedString(" ", 32) + document.substring(at + 32)));
    // Cut short inside the signature, and no attribute at all.
    EXPECT_FALSE(check(document.substring(0, at + 10)));
    // Two characters less than "at" drops the equals sign and the quote, leaving the bare
    // attribute name at the end.
    EXPECT_FALSE(check(document.substring(0, at - 2)));
    EXPECT_FALSE(check("<ORVANE/>"));
    EXPECT_FALSE(check(""));

    EXPECT_FALSE(XUtility::XvalidateFileSignature(folder.child("missing.xml")));
    EXPECT_FALSE(XUtility::XvalidateFileSignature(folder.file())); // a folder is not a file
}
} // namespace
