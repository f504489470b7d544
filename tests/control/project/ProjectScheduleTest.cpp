// The project's schedule entries and the scheduler file: an entry's element and its defaults,
// the type change that moves the end, the line each entry writes in the local zone (east and
// west of UTC), and the whole file with its envelope, its refusals and what a refusal leaves.
#include "../model/ModelTestSupport.h"

#include "PinnedZone.h"
#include "project/XProjectConfigFiles.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <gmock/gmock.h>
#include <juce_cryptography/juce_cryptography.h>

#include <limits>

using namespace dravik::test;

namespace
{
const std::string C_declaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
// Initialised from C_declaration, so the order of these constants matters. C_head ends with a line
// feed and C_tail does not, so entry lines fit between them and the finished file has no final
// line feed.
const std::string C_head = C_declaration + "<ORVANE>\n<SCHEDULE_LIST>\n";
const std::string C_tail = "</SCHEDULE_LIST>\n</ORVANE>";

// Entries are tested alone through line() and element(), and as a whole file through writeFile(),
// which writes the fixture's list to the fixture's file.
class ProjectScheduleTest : public LogCaptureTest
{
protected:
    ProjectScheduleTest()
    {
        // The types have to be registered before the list is made here and before entryFrom()
        // makes entries by number.
        XregisterEngineObjects();
        list = make<XProjectScheduleContainer>(130017);
    }

    // Loads an entry that belongs to no list, as a project file would give it. This is the way to
    // values that the setters' typed arguments don't suggest, such as a type of 9 or a date that
    // is no number.
    std::unique_ptr<XProjectScheduleComponent> entryFrom(const std::string& text)
    {
        auto entry = make<XProjectScheduleComponent>(78103);
        const auto element = parsed(text);
        EXPECT_TRUE(entry->XloadXML(element.get())) << text;
        return entry;
    }

    /** An entry of the list recalling preset from start (local time) on, of the type, until
        end (local time). */
    XProjectScheduleComponent* add(unsigned short preset, juce::Time start, OrvaneScheduleRecurringType type, juce::Time end)
    {
        // The entry is filled before it joins the list, and it gets no name, since its line in the
        // scheduler file carries none.
        auto* entry = make<XProjectScheduleComponent>(78103, list.get()).release();
        entry->XsetPresetID(preset);
        entry->XsetDateTime(start);
        // A change away from one-time sets the end to a day after the start, so the start goes
        // before the type and the wanted end after it.
        entry->XsetRecurringType(type);
        entry->XsetEndDateTime(end);
        list->XaddChild(entry);
        return entry;
    }

    // Returns the entry's line with its closing line feed and reports a refused write. Tests that
    // expect a refusal call writtenBy themselves.
    static std::string line(const XProjectScheduleComponent& entry)
    {
        const auto written = writtenBy([&](juce::FileOutputStream* stream) { return entry.XgenerateScheduleConfigFile(stream); });
        EXPECT_TRUE(written.result);
        return written.text;
    }

    static std::string element(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* stream) { return object.XupdateXML(stream, true, true, true); }).text;
    }

    // Passes whatever file currently names, so a test can point the member elsewhere before
    // calling.
    bool writeFile(OrvaneResultStatus& status, juce::String& message, juce::String& hash)
    {
        return XProjectConfigFiles::XwriteSchedulerFile(file, *list, status, message, hash);
    }

    // Takes the month as people write it and passes it on counted from zero: March, 3, becomes 2.
    // The time is built in the zone in force at the call, so a PinnedZone has to exist first.
    static juce::Time local(int year, int month, int day, int hour, int minute)
    {
        return juce::Time(year, month - 1, day, hour, minute, 0, 0, true);
    }

    std::unique_ptr<XProjectScheduleContainer> list;
    // Declared before file, whose initialiser uses it. Members are initialised in the order of
    // declaration.
    TempFolder folder;
    juce::File file = folder.child(XProjectConfigFiles::C_schedulerFileName);
};
} // namespace

// ---- The entry in the project file ------------------------------------------------------------------

TEST_F(ProjectScheduleTest, AnEntryReadsItsAttributesByTheirLeadingNumberAndWritesThemBack)
{
    // The end date has a trailing x. Reading stops at the first character that is no digit, and
    // writing gives the clean number back.
    auto entry = entryFrom(
        R"(<SCHEDULE_OBJECT DEF_ID="78103" NAME="Morning" PRESET_ID="4" DATETIME="1709623800000" END_DATE="1719792000000x" TYPE="2"/>)");
    EXPECT_EQ(entry->XgetPresetID(), 4);
    EXPECT_EQ(entry->XgetDateTime().toMilliseconds(), 1709623800000);
    EXPECT_EQ(entry->XgetEndDateTime().toMilliseconds(), 1719792000000);
    EXPECT_EQ(entry->XgetRecurringType(), OrvaneScheduleRecurringType_Weekly);
    const std::string text = element(*entry);
    EXPECT_THAT(text, testing::StartsWith("\n<SCHEDULE_OBJECT DEF_ID=\"78103\""));
    EXPECT_THAT(text, testing::EndsWith(" NAME=\"Morning\" PRESET_ID=\"4\" DATETIME=\"1709623800000\" END_DATE=\"1719792000000\" "
                                        "TYPE=\"2\">\n</SCHEDULE_OBJECT>"));

    // With no leading digits the value is 0, which as a time is the epoch and as a type is
    // one-time. A bad attribute therefore does not make the load fail.
    auto none = entryFrom(R"(<SCHEDULE_OBJECT DEF_ID="78103" PRESET_ID="5" DATETIME="soon" TYPE="x"/>)");
    EXPECT_EQ(none->XgetDateTime().toMilliseconds(), 0);
    EXPECT_EQ(none->XgetRecurringType(), OrvaneScheduleRecurringType_OneTime);
}

// Preset 200 stands for no preset. The times and the type are then left out of the project file as
// well, so they are lost on saving.
TEST_F(ProjectScheduleTest, AnEntryWithoutPresetWritesOnlyItsNameAndReadsBackAtTheEpoch)
{
    // Times and type are set to values other than their defaults, so that their loss can be seen
    // after reading back.
    auto entry = entryFrom(R"(<SCHEDULE_OBJECT DEF_ID="78103" NAME="Idle" PRESET_ID="200" DATETIME="5000" END_DATE="9000" TYPE="3"/>)");
    const std::string text = element(*entry);
    EXPECT_THAT(text, testing::EndsWith(" NAME=\"Idle\">\n</SCHEDULE_OBJECT>"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("PRESET_ID")));

    // substr(1) drops the line feed that the written element begins with.
    auto again = entryFrom(text.substr(1));
    // 200 is also what an element without PRESET_ID gives. An entry that was just made has 1000
    // instead, as the next test shows.
    EXPECT_EQ(again->XgetPresetID(), 200);
    EXPECT_EQ(again->XgetDateTime().toMilliseconds(), 0);
    EXPECT_EQ(again->XgetEndDateTime().toMilliseconds(), 0);
    EXPECT_EQ(again->XgetRecurringType(), OrvaneScheduleRecurringType_OneTime);
}

TEST_F(ProjectScheduleTest, ANewEntryIsAOneTimeEntryOfNoNumberedPresetStartingNow)
{
    // The moment of creation can't be known exactly, so the start is held between a clock reading
    // taken before and one taken after.
    const auto before = juce::Time::getCurrentTime();
    auto entry = make<XProjectScheduleComponent>(114001);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->XgetPresetID(), 1000);
    EXPECT_EQ(entry->XgetRecurringType(), OrvaneScheduleRecurringType_OneTime);
    EXPECT_GE(entry->XgetDateTime(), before);
    EXPECT_LE(entry->XgetDateTime(), juce::Time::getCurrentTime());
    EXPECT_GE(entry->XgetEndDateTime(), before);
}

TEST_F(ProjectScheduleTest, LeavingOneTimeMovesTheEndToADayAfterTheStartAndOtherChangesKeepIt)
{
    // One-time to one-time does not touch the end, so an end of 5 stays although it lies before
    // the start.
    auto* entry = add(1, juce::Time(1000000), OrvaneScheduleRecurringType_OneTime, juce::Time(5));
    // Both the entry and the list are reset because adding and setting have marked them. The check
    // below then shows that a change to an entry reaches its list.
    entry->XsetModifiedState(false);
    list->XsetModifiedState(false);
    entry->XsetRecurringType(OrvaneScheduleRecurringType_Daily);
    // The old end of 5 plays no part: 1000000 + 86400000 = 87400000.
    EXPECT_EQ(entry->XgetEndDateTime().toMilliseconds(), 1000000 + 86400000);
    EXPECT_TRUE(list->XisModified());

    entry->XsetEndDateTime(juce::Time(7777));
    // From one recurring type to another the end is kept, and so it is on the way back to
    // one-time. Otherwise an end chosen by the user would be lost on each change of type.
    entry->XsetRecurringType(OrvaneScheduleRecurringType_Yearly);
    EXPECT_EQ(entry->XgetEndDateTime().toMilliseconds(), 7777);
    entry->XsetRecurringType(OrvaneScheduleRecurringType_OneTime);
    EXPECT_EQ(entry->XgetEndDateTime().toMilliseconds(), 7777);
    // Setting the same type again moves nothing, but still counts as a change.
    entry->XsetModifiedState(false);
    list->XsetModifiedState(false);
    entry->XsetRecurringType(OrvaneScheduleRecurringType_OneTime);
    EXPECT_EQ(entry->XgetEndDateTime().toMilliseconds(), 7777);
    EXPECT_TRUE(list->XisModified());
}

TEST_F(ProjectScheduleTest, LeavingOneTimeNearTheEndOfTimeEndsAtTheEndOfTime)
{
    // A project file may hold any start; the day after one within a day of the last
    // millisecond 64 bits hold is that millisecond, not a sum wrapped to billions of years
    // before the start.
    const juce::int64 last = std::numeric_limits<juce::int64>::max();
    const juce::int64 first = std::numeric_limits<juce::int64>::min();
    // The cases walk up to the limit from both sides. A start of last - 86400000 reaches it
    // exactly, one millisecond more would pass it and is held there, and one less ends at last -
    // 1. The 20-digit numbers don't fit into 64 bits and are read as the nearest limit. Signed
    // overflow is undefined in C++, so the limit has to be tested before the day is added.
    const struct
    {
        std::string dateTime;
        juce::int64 start;
        juce::int64 end;
    } cases[] = {
        { "99999999999999999999", last, last },
        { std::to_string(last - 1), last - 1, last },
        { std::to_string(last - 86400000 + 1), last - 86400000 + 1, last },
        { std::to_string(last - 86400000), last - 86400000, last },
        { std::to_string(last - 86400001), last - 86400001, last - 1 },
        { "-99999999999999999999", first, first + 86400000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dateTime);
        auto entry = entryFrom(R"(<SCHEDULE_OBJECT DEF_ID="78103" NAME="Far" PRESET_ID="1" TYPE="0" DATETIME=")" + c.dateTime + "\"/>");
        // The start is asserted first, since a wrongly read number would make the check of the end
        // meaningless.
        ASSERT_EQ(entry->XgetDateTime().toMilliseconds(), c.start);
        // The entry was loaded with type 0, one-time, so this is the change that moves the end.
        entry->XsetRecurringType(OrvaneScheduleRecurringType_Daily);
        EXPECT_EQ(entry->XgetEndDateTime().toMilliseconds(), c.end);
        // States the rule itself, apart from the exact numbers: the end never lies before the
        // start.
        EXPECT_GE(entry->XgetEndDateTime().toMilliseconds(), entry->XgetDateTime().toMilliseconds());
    }
}

TEST_F(ProjectScheduleTest, CloneCopiesPresetTimesAndTypeAndRefusesAnotherKind)
{
    auto entry = entryFrom(R"(<SCHEDULE_OBJECT DEF_ID="78103" PRESET_ID="9" DATETIME="123" END_DATE="456" TYPE="4"/>)");
    auto copy = make<XProjectScheduleComponent>(78103);
    // The object called is the source and the argument is the target.
    entry->XobjectClone(copy.get(), true);
    EXPECT_EQ(copy->XgetPresetID(), 9);
    EXPECT_EQ(copy->XgetDateTime().toMilliseconds(), 123);
    // The end must survive the copying of the type. If the change to yearly moved it, the copy
    // would end at 123 + 86400000 = 86400123.
    EXPECT_EQ(copy->XgetEndDateTime().toMilliseconds(), 456);
    EXPECT_EQ(copy->XgetRecurringType(), OrvaneScheduleRecurringType_Yearly);

    auto other = make<XProjectPreset>(78101);
    // XobjectClone is called here without a result to look at, so the logged line is the sign of
    // the refusal.
    const auto lines = capturedLog([&] { entry->XobjectClone(other.get(), true); });
    EXPECT_TRUE(containsMessage(lines, "XProjectScheduleComponent::XobjectClone: Invalid object type!"));
}

// ---- The line of the scheduler file ------------------------------------------------------------------

struct LineCase
{
    // Becomes part of the test's name, so it may hold letters and digits but no spaces.
    const char* name;
    unsigned short preset;
    int start[5]; // year, month, day, hour, minute (local)
    OrvaneScheduleRecurringType type;
    int end[5];
    const char* line;
};

// The parameter is a pair of zone and case, which lets the same expected line be checked on both
// sides of UTC.
class ScheduleLine : public ProjectScheduleTest, public testing::WithParamInterface<std::tuple<const char*, LineCase>>
{
};

TEST_P(ScheduleLine, IsTheLocalBreakdownOfStartAndEnd)
{
    // The zone is pinned before local() builds the times, so that building and writing use the
    // same one.
    const PinnedZone zone(std::get<0>(GetParam()));
    const LineCase& c = std::get<1>(GetParam());
    auto* entry = add(c.preset, local(c.start[0], c.start[1], c.start[2], c.start[3], c.start[4]), c.type,
                      local(c.end[0], c.end[1], c.end[2], c.end[3], c.end[4]));
    // The expected line is the same in both zones. A breakdown in UTC would fail: with the five
    // hours seen in the epoch test below, 00:00 on 1 January in the east is still 19:00 on 31
    // December in UTC.
    EXPECT_EQ(line(*entry), c.line);
}

// Two zones times six cases give twelve tests. The weekday runs from 0 for Sunday to 6 for
// Saturday and, like MONTH and DAY, is taken from the start. MONTH and DAY have no leading zero,
// while the dates and TIME do. Presets 200 and 1000 are written as they are, although an entry
// with preset 200 saves no preset in the project file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleLine,
    testing::Combine(
        testing::Values(C_zoneEast, C_zoneWest),
        testing::Values(
            LineCase { "weeklyTuesday", 3, { 2024, 3, 5, 7, 30 }, OrvaneScheduleRecurringType_Weekly, { 2024, 12, 31, 0, 0 },
                       "<SCHEDULE TYPE=\"Weekly\" PRESET=\"3\" START_DATE=\"2024-03-05\" END_DATE=\"2024-12-31\" TIME=\"07:30\" "
                       "MONTH=\"3\" DAY=\"5\" DAY_OF_WEEK=\"2\"></SCHEDULE>\n" },
            LineCase { "weeklyFriday", 3, { 2021, 3, 5, 8, 5 }, OrvaneScheduleRecurringType_Weekly, { 2021, 6, 30, 8, 5 },
                       "<SCHEDULE TYPE=\"Weekly\" PRESET=\"3\" START_DATE=\"2021-03-05\" END_DATE=\"2021-06-30\" TIME=\"08:05\" "
                       "MONTH=\"3\" DAY=\"5\" DAY_OF_WEEK=\"5\"></SCHEDULE>\n" },
            // A one-time entry fires on its start date only, whatever day its end lies on.
            LineCase { "oneTimeEndingLater", 0, { 2025, 11, 30, 23, 59 }, OrvaneScheduleRecurringType_OneTime, { 2026, 1, 2, 1, 0 },
                       "<SCHEDULE TYPE=\"OneTime\" PRESET=\"0\" START_DATE=\"2025-11-30\" END_DATE=\"2025-11-30\" TIME=\"23:59\" "
                       "MONTH=\"11\" DAY=\"30\" DAY_OF_WEEK=\"0\"></SCHEDULE>\n" },
            LineCase { "dailyWithoutPreset", 200, { 2030, 1, 1, 0, 0 }, OrvaneScheduleRecurringType_Daily, { 2030, 1, 1, 0, 0 },
                       "<SCHEDULE TYPE=\"Daily\" PRESET=\"200\" START_DATE=\"2030-01-01\" END_DATE=\"2030-01-01\" TIME=\"00:00\" "
                       "MONTH=\"1\" DAY=\"1\" DAY_OF_WEEK=\"2\"></SCHEDULE>\n" },
            LineCase { "monthly", 199, { 2026, 2, 28, 12, 0 }, OrvaneScheduleRecurringType_Monthly, { 2027, 2, 1, 0, 0 },
                       "<SCHEDULE TYPE=\"Monthly\" PRESET=\"199\" START_DATE=\"2026-02-28\" END_DATE=\"2027-02-01\" TIME=\"12:00\" "
                       "MONTH=\"2\" DAY=\"28\" DAY_OF_WEEK=\"6\"></SCHEDULE>\n" },
            LineCase { "yearlyUnnumbered", 1000, { 2028, 12, 24, 18, 45 }, OrvaneScheduleRecurringType_Yearly, { 2040, 12, 24, 0, 0 },
                       "<SCHEDULE TYPE=\"Yearly\" PRESET=\"1000\" START_DATE=\"2028-12-24\" END_DATE=\"2040-12-24\" TIME=\"18:45\" "
                       "MONTH=\"12\" DAY=\"24\" DAY_OF_WEEK=\"0\"></SCHEDULE>\n" })),
    [](const testing::TestParamInfo<std::tuple<const char*, LineCase>>& info) {
        // The name needs the zone because each case runs twice and test names must be unique.
        // Wrapping the zone in std::string compares the text and not the addresses.
        return std::string(std::get<0>(info.param) == C_zoneEast ? "east_" : "west_") + std::get<1>(info.param).name;
    });

TEST_F(ProjectScheduleTest, AnEntryWithoutDateTimeWritesTheEpochInTheLocalZone)
{
    // The entry is loaded before a zone is pinned. It holds milliseconds, so the zone matters
    // first when the line is written.
    auto entry = entryFrom(R"(<SCHEDULE_OBJECT DEF_ID="78103" PRESET_ID="1"/>)");
    {
        // The inner block ends this zone's life before the eastern one is pinned.
        const PinnedZone zone(C_zoneWest);
        // Midnight UTC on 1 January 1970 is still the evening before in the west, so the year,
        // month, day and weekday all change along with the hour.
        EXPECT_EQ(line(*entry), "<SCHEDULE TYPE=\"OneTime\" PRESET=\"1\" START_DATE=\"1969-12-31\" END_DATE=\"1969-12-31\" "
                                "TIME=\"19:00\" MONTH=\"12\" DAY=\"31\" DAY_OF_WEEK=\"3\"></SCHEDULE>\n");
    }
    const PinnedZone zone(C_zoneEast);
    EXPECT_EQ(line(*entry), "<SCHEDULE TYPE=\"OneTime\" PRESET=\"1\" START_DATE=\"1970-01-01\" END_DATE=\"1970-01-01\" "
                            "TIME=\"05:00\" MONTH=\"1\" DAY=\"1\" DAY_OF_WEEK=\"4\"></SCHEDULE>\n");
}

TEST_F(ProjectScheduleTest, ATypeOutsideTheFiveKnownIsRefusedAndWritesNothing)
{
    // The values are the first past the known types, one below them, and the largest a 32-bit int
    // holds.
    for (const char* type : { "5", "-1", "2147483647" })
    {
        auto entry = entryFrom(std::string(R"(<SCHEDULE_OBJECT DEF_ID="78103" NAME="Odd" PRESET_ID="1" TYPE=")") + type + "\"/>");
        Written written;
        // The write runs inside the log capture, and its result is handed out through written,
        // because capturedLog returns the lines.
        const auto lines = capturedLog(
            [&] { written = writtenBy([&](juce::FileOutputStream* stream) { return entry->XgenerateScheduleConfigFile(stream); }); });
        EXPECT_FALSE(written.result) << type;
        // Not even the start of a line may appear, so the type has to be judged before the first
        // byte is written.
        EXPECT_EQ(written.text, "") << type;
        EXPECT_TRUE(containsMessage(lines, std::string("XProjectScheduleComponent::XgenerateScheduleConfigFile: Invalid schedule type:")
                                               + type + " in Odd"))
            << type;
        // The project file keeps what it read.
        EXPECT_THAT(element(*entry), testing::HasSubstr(std::string(" TYPE=\"") + type + "\""));
    }
}

TEST_F(ProjectScheduleTest, ALineThatCannotBeWrittenIsReportedAsFailed)
{
    auto* entry = add(3, juce::Time(0), OrvaneScheduleRecurringType_Daily, juce::Time(0));
    // Every write reaches the device at once: a full device refuses it.
    juce::FileOutputStream full(juce::File("/dev/full"), 1);
    ASSERT_TRUE(full.openedOk());
    bool written = true;
    // The captured lines are not looked at. What counts is that the result is false, since the
    // file writer depends on it to reject the whole file.
    capturedLog([&] { written = entry->XgenerateScheduleConfigFile(&full); });
    EXPECT_FALSE(written);
}

// ---- The whole file ------------------------------------------------------------------------------------

TEST_F(ProjectScheduleTest, AnEmptyListIsTheEnvelopeOfFiveLinesWithoutFinalLineFeed)
{
    // A longer file from before must not leave its end behind.
    ASSERT_TRUE(file.replaceWithText(std::string(5000, 'x')));
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message = "kept", hash;
    ASSERT_TRUE(writeFile(status, message, hash));
    // A juce::FileOutputStream on an existing file continues at its end, so the old content has to
    // be removed first or the 5000 characters would stay.
    EXPECT_EQ(readText(file), C_head + C_tail);
    EXPECT_EQ(juce::StringArray::fromLines(juce::String(readText(file))).size(), 5);
    // The file is read back from disk for this, so the hash must match what was finally stored and
    // not an earlier state.
    EXPECT_EQ(hash, juce::MD5(file).toHexString());
    EXPECT_EQ(status, OrvaneResultStatus_None);
    // A success adds nothing to the caller's message.
    EXPECT_EQ(message, "kept");

    juce::String again;
    ASSERT_TRUE(writeFile(status, message, again));
    EXPECT_EQ(again, hash);
}

TEST_F(ProjectScheduleTest, TheFileHoldsOneLinePerEntryInChildOrderAndPassesOverOtherChildren)
{
    const PinnedZone zone(C_zoneEast);
    add(7, local(2024, 3, 5, 7, 30), OrvaneScheduleRecurringType_Weekly, local(2024, 4, 1, 0, 0));
    // A child of another class sits between the two entries. It is passed over without a line and
    // without failing the file.
    list->XaddChild(make<XProjectPreset>(78101).release());
    // This entry starts earlier than the one before it but is written after it, so the file is not
    // sorted by start.
    add(2, local(2024, 1, 2, 9, 0), OrvaneScheduleRecurringType_OneTime, local(2024, 1, 2, 9, 0));
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message, hash;
    ASSERT_TRUE(writeFile(status, message, hash));
    EXPECT_EQ(readText(file), C_head
                                  + "<SCHEDULE TYPE=\"Weekly\" PRESET=\"7\" START_DATE=\"2024-03-05\" END_DATE=\"2024-04-01\" "
                                    "TIME=\"07:30\" MONTH=\"3\" DAY=\"5\" DAY_OF_WEEK=\"2\"></SCHEDULE>\n"
                                    "<SCHEDULE TYPE=\"OneTime\" PRESET=\"2\" START_DATE=\"2024-01-02\" END_DATE=\"2024-01-02\" "
                                    "TIME=\"09:00\" MONTH=\"1\" DAY=\"2\" DAY_OF_WEEK=\"2\"></SCHEDULE>\n"
                                  + C_tail);
    // What the device's scheduler reads: one well-formed document of SCHEDULE elements.
    const auto document = juce::parseXML(file);
    ASSERT_NE(document, nullptr);
    // Two elements for three children: the preset left no trace in the document.
    EXPECT_EQ(document->getChildByName("SCHEDULE_LIST")->getNumChildElements(), 2);
}

TEST_F(ProjectScheduleTest, AnEntryThatCannotBeWrittenFailsTheFileAndLeavesNoFile)
{
    add(1, juce::Time(0), OrvaneScheduleRecurringType_Daily, juce::Time(0));
    // The bad entry stands in the middle, so one line may already be in the file when the failure
    // comes. Removing the file is what keeps such a part from being taken for the whole.
    list->XaddChild(entryFrom(R"(<SCHEDULE_OBJECT DEF_ID="78103" NAME="Odd" PRESET_ID="2" TYPE="9"/>)").release());
    add(3, juce::Time(0), OrvaneScheduleRecurringType_Daily, juce::Time(0));
    // An old file is put in place so that its disappearance can be checked too.
    ASSERT_TRUE(file.replaceWithText("the schedule of before"));

    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message = "Compiling", hash = "stale";
    bool written = true;
    const auto lines = capturedLog([&] { written = writeFile(status, message, hash); });
    EXPECT_FALSE(written);
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    // The error goes on a line of its own after what the message already held.
    EXPECT_EQ(message, "Compiling\nError generating config file.");
    // An empty hash keeps a caller from pairing the old value with a file that is gone.
    EXPECT_TRUE(hash.isEmpty());
    // Neither a truncated schedule nor the old one is left to be uploaded.
    EXPECT_FALSE(file.exists());
    // The entry says why; the file logs no line of its own.
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XProjectScheduleComponent::XgenerateScheduleConfigFile: Invalid schedule type:9 in Odd")));
}

TEST_F(ProjectScheduleTest, AFileThatCannotBeMadeIsLoggedAndLeavesStatusAndMessage)
{
    // The folder "missing" does not exist, so the stream can't be opened and no entry is ever
    // asked for its line.
    file = folder.child("missing/" + XProjectConfigFiles::C_schedulerFileName);
    // Starts as a warning, which differs from both the initial and the error state, so a write to
    // it would be noticed.
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    juce::String message = "before", hash = "stale";
    bool written = true;
    const auto lines = capturedLog([&] { written = writeFile(status, message, hash); });
    EXPECT_FALSE(written);
    // Unlike a refused entry, this failure changes neither status nor message. A caller has to go
    // by the result, and the log tells why.
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, "before");
    // The hash is emptied on this path too, so it is never left over from an earlier run when the
    // result is false.
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_TRUE(containsMessage(lines, "XProjectConfigFiles::XwriteSchedulerFile: Cannot create config files. Scheduler NOT saved!"));
}
