/*
 * Checks a registry of names that ignores case, and the way it derives a new name from a used one.
 * Names are added, queried and released, with duplicates reported through the log. Generating
 * takes a single step and may land on another used name, so reaching a free one means repeating
 * the call.
 */
#include "identity/XUniqueName.h"
#include "CapturedLog.h"

#include <gtest/gtest.h>

using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::LoggedLine;

class UniqueName : public dravik::test::LogCaptureTest
{
protected:
    XUniqueName names;
};

TEST_F(UniqueName, NamesCompareWithoutRegardToCase)
{
    names.XaddName("Gain");
    EXPECT_TRUE(names.XisNameUsed("GAIN"));
    EXPECT_TRUE(names.XisNameUsed("gain"));
    EXPECT_FALSE(names.XisNameUsed("Gain "));
    EXPECT_FALSE(names.XisNameUsed("Gai"));

    names.XreleaseName("gain");
    EXPECT_FALSE(names.XisNameUsed("Gain"));

    // Releasing a name that is not there changes nothing.
    names.XaddName("Mute");
    names.XreleaseName("Gain");
    EXPECT_TRUE(names.XisNameUsed("MUTE"));
}

TEST_F(UniqueName, DuplicateIsLoggedWithTheNameAsPassed)
{
    names.XaddName("Gain");
    // The log shows the spelling of the rejected call, not the stored "Gain".
    EXPECT_EQ(capturedLog([&] { names.XaddName("GAIN"); }),
              std::vector<LoggedLine> { errorLine("XUniqueName::XaddName: Duplicate name already exists Name=\"GAIN\"") });
    EXPECT_TRUE(capturedLog([&] { names.XaddName("Level"); }).empty());

    // The duplicate was not counted twice: one release frees it.
    names.XreleaseName("Gain");
    EXPECT_FALSE(names.XisNameUsed("Gain"));
}

TEST_F(UniqueName, OneStepFromAUsedName)
{
    struct Case
    {
        const char* name;
        const char* next;
    };
    // A trailing number is counted on only when a hyphen, underscore or space stands before it, it
    // has no leading zeros, and the result fits an int. Otherwise "-1" is appended: Gain_7 becomes
    // Gain_8, but Gain7 becomes Gain7-1 and Gain_007 becomes Gain_007-1.
    const Case cases[] = {
        { "Gain", "Gain-1" },
        { "Gain-1", "Gain-2" },
        { "Gain_7", "Gain_8" },
        { "Gain 9", "Gain 10" },
        { "Gain7", "Gain7-1" },
        { "Gain_0", "Gain_1" },
        { "Gain0", "Gain0-1" },
        { "Gain_007", "Gain_007-1" },
        { "Gain_007-1", "Gain_007-2" },
        { "Gain-0", "Gain-1" },
        { "Gain_99", "Gain_100" },
        { "Mix--4", "Mix--5" },
        { "7", "7-1" },
        { "-3", "-4" },
        { "", "-1" },
        // Trailing numbers at the end of the int range: counting on would overflow.
        { "Gain_2147483646", "Gain_2147483647" },
        { "Gain_2147483647", "Gain_2147483647-1" },
        { "Gain_99999999999", "Gain_99999999999-1" },
        { "Gain-2147483648", "Gain-2147483648-1" },
        { "Gain_00000000000005", "Gain_00000000000005-1" },
    };

    for (const auto& c : cases)
    {
        // A registry per case, so the name under test is the only one used.
        XUniqueName scope;
        scope.XaddName(c.name);
        EXPECT_EQ(scope.XgenerateName(c.name), juce::String(c.next)) << "from \"" << c.name << "\"";
    }
}

TEST_F(UniqueName, FreeNameComesBackUnchanged)
{
    names.XaddName("Gain");
    EXPECT_EQ(names.XgenerateName("Gain_7"), "Gain_7");
    EXPECT_EQ(names.XgenerateName("Delay"), "Delay");
}

TEST_F(UniqueName, RepeatedStepsReachTheFirstFreeName)
{
    for (const char* used : { "Gain", "GAIN-1", "gain-2", "Gain_2147483647", "Gain_2147483647-1" })
        names.XaddName(used);

    // From "Gain" the steps are Gain-1 and Gain-2, both used in another case, then Gain-3. The
    // limit of 100 ends the loop should the steps ever run in a circle.
    const auto firstFree = [this](juce::String candidate) {
        for (int steps = 0; steps < 100 && names.XisNameUsed(candidate); ++steps)
            candidate = names.XgenerateName(candidate);
        return candidate;
    };

    EXPECT_EQ(firstFree("Gain"), "Gain-3");
    EXPECT_EQ(firstFree("Gain_2147483647"), "Gain_2147483647-2");
}

TEST_F(UniqueName, CleanupForgetsEveryName)
{
    names.XaddName("Gain");
    names.XaddName("Mute");
    names.Xcleanup();
    EXPECT_FALSE(names.XisNameUsed("Gain"));
    EXPECT_FALSE(names.XisNameUsed("Mute"));
    // An empty log proves the name was really forgotten, as a leftover would be reported as a
    // duplicate.
    EXPECT_TRUE(capturedLog([&] { names.XaddName("Gain"); }).empty());
}
