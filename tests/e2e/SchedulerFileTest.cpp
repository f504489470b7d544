// The scheduler file the project writes, run by the real DravikDsp: the file written from
// schedule entries in one pinned zone, uploaded as "/root/data/scheduler.conf" before a design
// is deployed (its netlist run reads the schedule), the device given the same zone and the
// scheduler switched on. Then the device clock is set to just before each entry's minute: a
// due entry recalls its preset with its stored values; an entry outside its dates, on another
// weekday, a one-time entry on a later day of its end, or any entry with the scheduler off
// recalls nothing. A scheduled recall is no client's: "/Dev/CurrentPreset" keeps its value.
// Once with the zone east of UTC, once west.
#include "DesignDeployment.h"

#include "PinnedZone.h"
#include "project/XProjectConfigFiles.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace e2e;

namespace
{
const std::string C_gain = "/DSP/Gain_0/12/0/3/0/9";
const std::string C_speech = "-20"; // preset 0
const std::string C_music = "4";    // preset 1
// What the daemon prints when it recalls them: numbered from 1, with the whole 32-byte name
// field, its NUL padding included.
const std::string C_speechRecall = std::string("Recalling Preset #: 1(Speech") + std::string(32 - 6, '\0') + ")\n";
const std::string C_musicRecall = std::string("Recalling Preset #: 2(Music") + std::string(32 - 5, '\0') + ")\n";
const std::string C_currentPreset = "/Dev/CurrentPreset";

/** A gain on the first core, a mute on the second, and two presets that give the gain their
    own values. */
Design gainDesign()
{
    Design design;
    XDSPDravikNetlist& netlist = *design.netlist;
    netlist.XinitializeNetlistHeader(0x11, 2);
    EXPECT_TRUE(netlist.XwriteBinaryDataArray(0, 0x0102));
    EXPECT_TRUE(netlist.XwriteBinaryDataArray(1, 0x0304));
    netlist.XsetHeaderNumOfModule(0, 1);
    netlist.XsetHeaderNumOfModule(1, 1);
    EXPECT_TRUE(netlist.XwritePermID(12));
    EXPECT_TRUE(netlist.XwriteDynamicID(0x005));
    EXPECT_TRUE(netlist.XwritePermID(30));
    EXPECT_TRUE(netlist.XwriteDynamicID(0x1007));
    EXPECT_TRUE(netlist.XwriteParameterTarget(C_gain.c_str(), 0));
    EXPECT_TRUE(netlist.XwriteParameterTarget("/DSP/Mute_0/30/0/0/0/1", 0));
    netlist.XupdateNetlistSize();
    netlist.XgenerateHash();

    XDSPDravikPreset& presets = *design.presets;
    presets.XinitializePresetHeader(0x11);
    EXPECT_TRUE(presets.XenablePreset(0, "Speech", false));
    EXPECT_TRUE(presets.XwriteNextPresetValue(0, C_gain.c_str(), std::stoi(C_speech)));
    EXPECT_TRUE(presets.XenablePreset(1, "Music", false));
    EXPECT_TRUE(presets.XwriteNextPresetValue(1, C_gain.c_str(), std::stoi(C_music)));
    presets.XgenerateAllHash();
    return design;
}

class SchedulerFileTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        makeDeviceFolders(root);
        XregisterEngineObjects();
        list.reset(dynamic_cast<XProjectScheduleContainer*>(XBaseObject::XcreateObject(130017, nullptr, nullptr)));
        ASSERT_NE(list, nullptr);
    }

    /** An entry recalling preset from the local start on, of the type, until the local end. */
    void add(unsigned short preset, const juce::Time& start, OrvaneScheduleRecurringType type, const juce::Time& end)
    {
        auto* entry = dynamic_cast<XProjectScheduleComponent*>(XBaseObject::XcreateObject(78103, list.get(), nullptr));
        ASSERT_NE(entry, nullptr);
        entry->XsetPresetID(preset);
        entry->XsetDateTime(start);
        entry->XsetRecurringType(type);
        entry->XsetEndDateTime(end);
        list->XaddChild(entry);
    }

    static juce::Time local(int year, int month, int day, int hour, int minute)
    {
        return juce::Time(year, month - 1, day, hour, minute, 0, 0, true);
    }

    /** The file as the project writes it. */
    std::string schedulerFile()
    {
        const juce::File file = files.child(XProjectConfigFiles::C_schedulerFileName);
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message, hash;
        EXPECT_TRUE(XProjectConfigFiles::XwriteSchedulerFile(file, *list, status, message, hash)) << message;
        return dravik::test::readText(file);
    }

    bool ok(Connection& control, OrvaneDravikCommandID command, const std::string& key, const std::string& value)
    {
        return parse(control.ask(frame(command, key, value), 60000), command).first == DravikCommand_Ok;
    }

    /** Sets the device clock two seconds before the minute and waits until the scheduler has
        rung for it; "at" is the minute as the device prints it ("2024-3-12 @ 7:30"). */
    void ringAt(Connection& control, const Daemon& daemon, const std::string& clock, const std::string& at)
    {
        ASSERT_TRUE(ok(control, DravikCommand_SetStr, "/Sys/Clock", clock)) << clock;
        ASSERT_TRUE(daemon.waitFor("Scheduler alarm rang on " + at + ":0", std::chrono::seconds(30))) << at << daemon.out();
    }

    /** What the daemon printed from the first line holding from up to the first after it holding
        to (to the end without one). */
    static std::string between(const std::string& out, const std::string& from, const std::string& to)
    {
        const auto start = out.find(from);
        if (start == std::string::npos)
            return {};
        const auto end = to.empty() ? std::string::npos : out.find(to, start);
        return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    static int occurrences(const std::string& out, const std::string& text)
    {
        int count = 0;
        for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++count;
        return count;
    }

    dravik::test::TempFolder root;
    dravik::test::TempFolder files;
    std::unique_ptr<XProjectScheduleContainer> list;
};
} // namespace

TEST_P(SchedulerFileTest, TheDeviceRecallsTheWrittenEntriesAtTheirLocalMinuteAndNoOthers)
{
    const dravik::test::PinnedZone zone(GetParam());
    // Tuesdays at 07:30 the music, Wednesdays at that time the speech; the music once on
    // Monday 3 June at 10:15 (its end lies on a later day); the speech on the 20th of each
    // month at noon; the music on 21 March at 13:00 of each year.
    add(1, local(2024, 3, 5, 7, 30), OrvaneScheduleRecurringType_Weekly, local(2024, 12, 31, 0, 0));
    add(0, local(2024, 3, 6, 7, 30), OrvaneScheduleRecurringType_Weekly, local(2024, 12, 31, 0, 0));
    add(1, local(2024, 6, 3, 10, 15), OrvaneScheduleRecurringType_OneTime, local(2024, 6, 20, 0, 0));
    add(0, local(2024, 3, 20, 12, 0), OrvaneScheduleRecurringType_Monthly, local(2024, 12, 31, 0, 0));
    add(1, local(2024, 3, 21, 13, 0), OrvaneScheduleRecurringType_Yearly, local(2026, 12, 31, 0, 0));
    const std::string file = schedulerFile();

    Daemon daemon(root.path(), {"0"});
    ASSERT_TRUE(daemon.waitFor("Device muted", std::chrono::seconds(60))) << daemon.out();
    Connection control(19150);
    ASSERT_TRUE(control.open()) << daemon.out();
    ASSERT_TRUE(ok(control, DravikCommand_SetStr, "/Sys/TimeZone", GetParam())) << daemon.out();
    ASSERT_TRUE(ok(control, DravikCommand_UploadFile,
                   "/root/data/scheduler.conf[0 " + std::to_string(file.size()) + " " + std::to_string(file.size()) + "]", file))
        << daemon.out();
    EXPECT_TRUE(dravik::test::readText(root.child("root/data/scheduler.conf")) == file);
    deploy(control, gainDesign(), {0, 1});
    ASSERT_TRUE(daemon.waitFor("Device unmuted", std::chrono::seconds(30))) << daemon.out();
    ASSERT_TRUE(ok(control, DravikCommand_Set, "/Dev/Scheduler/Enable", "1")) << daemon.out();

    struct Minute
    {
        const char* clock;
        const char* at;
        std::string recalled; // what the daemon prints for the recall; empty: nothing fires
        const std::string* gain;
    };
    const Minute minutes[] = {
        { "2024-03-12 07:29:58", "2024-3-12 @ 7:30", C_musicRecall, &C_music },   // Tuesday
        { "2024-03-13 07:29:58", "2024-3-13 @ 7:30", C_speechRecall, &C_speech }, // Wednesday
        { "2025-01-07 07:29:58", "2025-1-7 @ 7:30", "", &C_speech },                                // a Tuesday after the end
        { "2024-02-27 07:29:58", "2024-2-27 @ 7:30", "", &C_speech },                               // a Tuesday before the start
        { "2024-06-03 10:14:58", "2024-6-3 @ 10:15", C_musicRecall, &C_music },    // the one-time entry
        { "2024-06-04 10:14:58", "2024-6-4 @ 10:15", "", &C_music },                                // its next day
        { "2024-04-20 11:59:58", "2024-4-20 @ 12:0", C_speechRecall, &C_speech }, // monthly
        { "2025-03-21 12:59:58", "2025-3-21 @ 13:0", C_musicRecall, &C_music },    // yearly
        { "2024-03-19 07:30:58", "2024-3-19 @ 7:31", "", &C_music },                                // a Tuesday, no entry
    };
    const std::string current = get(control, C_currentPreset);
    for (const Minute& minute : minutes)
    {
        SCOPED_TRACE(minute.at);
        ringAt(control, daemon, minute.clock, minute.at);
        EXPECT_TRUE(eventually([&] { return get(control, C_gain) == *minute.gain; })) << get(control, C_gain) << daemon.out();
        EXPECT_EQ(get(control, C_currentPreset), current) << daemon.out();
    }
    // Each minute recalled exactly what it names: everything the scheduler did for a minute
    // lies between its alarm and the next one.
    const std::string out = daemon.out();
    for (size_t i = 0; i < std::size(minutes); ++i)
    {
        const std::string next = i + 1 < std::size(minutes) ? std::string("Scheduler alarm rang on ") + minutes[i + 1].at : "";
        const std::string said = between(out, std::string("Scheduler alarm rang on ") + minutes[i].at + ":0", next);
        const bool fires = !minutes[i].recalled.empty();
        EXPECT_EQ(said.find("Recalling Preset"), fires ? said.find(minutes[i].recalled) : std::string::npos) << minutes[i].at << said;
        if (fires)
            EXPECT_EQ(said.find("Recalling Preset", said.find(minutes[i].recalled) + 1), std::string::npos) << minutes[i].at << said;
    }

    // Switched off, the Tuesday minute passes without a recall.
    ASSERT_TRUE(ok(control, DravikCommand_Set, "/Dev/Scheduler/Enable", "0")) << daemon.out();
    // The recall of a client is printed too: it must be read before the watch begins.
    const int speeches = occurrences(daemon.out(), C_speechRecall);
    ASSERT_TRUE(ok(control, DravikCommand_Set, "/Dev/CurrentPreset", "0")) << daemon.out();
    ASSERT_TRUE(eventually([&] { return get(control, C_gain) == C_speech; })) << daemon.out();
    ASSERT_TRUE(daemon.waitFor(C_speechRecall, std::chrono::seconds(10), speeches + 1)) << daemon.out();
    const size_t offAt = daemon.out().size();
    ASSERT_TRUE(ok(control, DravikCommand_SetStr, "/Sys/Clock", "2024-03-26 07:29:58"));
    ASSERT_TRUE(eventually(
        [&] {
            auto reply = parse(control.ask(frame(DravikCommand_GetStr, "/Sys/Clock", "")), DravikCommand_GetStr);
            return reply.second["/Sys/Clock"] >= "2024-03-26 07:30:03";
        },
        std::chrono::milliseconds(20000)));
    EXPECT_EQ(daemon.out().find("Recalling Preset", offAt), std::string::npos) << daemon.out().substr(offAt);
    EXPECT_EQ(daemon.out().find("Scheduler alarm rang on 2024-3-26", offAt), std::string::npos);
    EXPECT_EQ(get(control, C_gain), C_speech);
}

INSTANTIATE_TEST_SUITE_P(Zones, SchedulerFileTest, testing::Values(dravik::test::C_zoneEast, dravik::test::C_zoneWest),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == dravik::test::C_zoneEast ? "EastOfUTC" : "WestOfUTC");
                         });
