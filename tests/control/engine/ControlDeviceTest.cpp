// The application's drain of ring A and its reports into ring B, against a segment laid out as
// the daemon makes it; the control timer's watchdog.
#include "EngineChannelSupport.h"
#include "EngineTestSupport.h"

#include "engine/XControlDevice.h"
#include "engine/XControlDeviceTimer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dravik::test;
using namespace ctl_channel;

namespace
{
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

/** The payload of an internal command as the daemon sends it: the header, write flag set. */
std::vector<uint8_t> internalCommand(int param)
{
    std::vector<uint8_t> payload;
    for (const uint32_t word : {word0_of(param), word1_of(C_InternalPermId, 0, 0, param, true)})
        for (int shift = 24; shift >= 0; shift -= 8)
            payload.push_back(static_cast<uint8_t>(word >> shift));
    return payload;
}
} // namespace

class ControlDeviceTest : public EngineTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(segment.ok());
        device = std::make_unique<XControlDevice>(segment.segmentName());
        ASSERT_TRUE(device->XgetChannel().is_mapped());
    }
    void TearDown() override
    {
        device.reset();
        EngineTest::TearDown();
    }

    DaemonSideSegment segment;
    std::unique_ptr<XControlDevice> device;
};

TEST_F(ControlDeviceTest, TheCheckIsAnsweredWithItsOwnHeaderAndTwo)
{
    segment.putRaw({0x00, 0x00, 0x00, 0x08, 0xE0, 0x00, 0x00, 0x00, 0x7F, 0xE0, 0x00, 0x00});
    const auto lines = capturedLog([&] { device->XtimerCallback(); });
    EXPECT_TRUE(containsMessage(lines, "Received check command"));
    EXPECT_EQ(segment.takeRingB(),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x09, 0xE0, 0x00, 0x00, 0x00, 0x7F, 0xE0, 0x00, 0x00, 0x32}));
    EXPECT_EQ(segment.index(C_RingAReadIndex), 12u);
}

TEST_F(ControlDeviceTest, UnknownInternalCommandsAreLoggedAndNotAnswered)
{
    // Check with the write flag set, and a parameter ID no command has.
    segment.putRaw({0x00, 0x00, 0x00, 0x08, 0xE0, 0x00, 0x00, 0x00, 0xFF, 0xE0, 0x00, 0x00});
    segment.putRaw({0x00, 0x00, 0x00, 0x08, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xE0, 0x00, 0x00});
    const auto lines = capturedLog([&] { device->XtimerCallback(); });
    EXPECT_TRUE(containsMessage(lines, "Unknown internal command : 7")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(containsMessage(lines, "Unknown internal command : 4"));
    EXPECT_TRUE(segment.takeRingB().empty());
}

TEST_F(ControlDeviceTest, FramesWaitingAtTheTickAreAllHandledAndAnEmptyRingSendsNothing)
{
    device->XtimerCallback();
    EXPECT_TRUE(segment.takeRingB().empty());
    const std::vector<uint8_t> check{0xE0, 0x00, 0x00, 0x00, 0x7F, 0xE0, 0x00, 0x00};
    for (int i = 0; i < 3; ++i)
        segment.put(check);
    // A write for a module no schematic holds: logged, ignored.
    std::vector<uint8_t> write{0x00, 0x00, 0x00, 0x00, 0x80, 0xA0, 0x20, 0x00};
    const auto text = bytesOf("12");
    write.insert(write.end(), text.begin(), text.end());
    write.push_back(0);
    segment.put(write);
    const auto lines = capturedLog([&] { device->XtimerCallback(); });
    EXPECT_TRUE(containsMessage(lines, "R/W: Write Perm: 5 Ch: 1 Aux: 0 paramID: 0 data: 12"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(segment.takeRingB().size(), 3u * 13u);
    EXPECT_EQ(segment.index(C_RingAReadIndex), segment.index(C_RingAWriteIndex));
}

// A frame shorter than the 8-byte header carries no command: it is passed over without a line
// and without an answer, and the frames behind it are handled. Read as a header, this one's
// first seven bytes are those of a check.
TEST_F(ControlDeviceTest, AFrameShorterThanTheHeaderIsPassedOverSilently)
{
    const std::vector<uint8_t> check{0xE0, 0x00, 0x00, 0x00, 0x7F, 0xE0, 0x00, 0x00};
    for (size_t length : {size_t(0), size_t(1), size_t(4), size_t(7)})
    {
        SCOPED_TRACE(length);
        segment.put(std::vector<uint8_t>(check.begin(), check.begin() + static_cast<std::ptrdiff_t>(length)));
        const auto lines = capturedLog([&] { device->XtimerCallback(); });
        EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
        EXPECT_TRUE(segment.takeRingB().empty());
        EXPECT_EQ(segment.index(C_RingAReadIndex), segment.index(C_RingAWriteIndex));
    }
    segment.put(std::vector<uint8_t>(check.begin(), check.begin() + 7));
    segment.put(check);
    const auto lines = capturedLog([&] { device->XtimerCallback(); });
    EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(containsMessage(lines, "Received check command"));
    EXPECT_EQ(segment.takeRingB().size(), 4u + 9u);
}

// The daemon's shutdown and then its run: the thread the run command starts clears the stop the
// shutdown left and cycles over nothing, polling, until the next stop ends it.
TEST_F(ControlDeviceTest, TheRunCommandAfterAShutdownStartsAThreadThatCyclesWithNothingLoaded)
{
    XControllerProcessor* processor = XControllerProcessor::XgetInstance();
    const int cycles = processor->XgetCycleCount();
    segment.put(internalCommand(C_CmdShutdown));
    segment.put(internalCommand(C_CmdRun));
    const auto lines = capturedLog([&] {
        device->XtimerCallback();
        EXPECT_TRUE(eventually([&] { return processor->XgetCycleCount() > cycles; }));
    });
    EXPECT_TRUE(containsMessage(lines, "Received shutdown command"));
    EXPECT_TRUE(containsMessage(lines, "Received run command"));
    EXPECT_TRUE(containsMessage(lines, "Polling input data....")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(processor->isThreadRunning());
    EXPECT_NE(processor->xgetProcessorState(), OrvaneControllerProcessorState_Ended);
    processor->XstopProcess();
    EXPECT_FALSE(processor->isThreadRunning());
    EXPECT_EQ(processor->xgetProcessorState(), OrvaneControllerProcessorState_Ready);
    XControllerProcessor::XclearInstance();
}

TEST_F(ControlDeviceTest, AReportIsMeasuredInEncodedBytesAgainstWhatRingBHolds)
{
    // What ring B holds: 0xFFFFF bytes, less length field, header and NUL.
    const int largest = 0xFFFFF - 4 - 8 - 1;
    struct Case
    {
        const char* name;
        juce::String text;
        bool sent;
    };
    const juce::String eAcute = juce::String::charToString(static_cast<juce::juce_wchar>(0xE9));
    const Case cases[] = {
        {"the largest that fits", juce::String::repeatedString("a", largest), true},
        {"one byte more", juce::String::repeatedString("a", largest + 1), false},
        {"the longest text a report carries", juce::String::repeatedString("a", XControlDevice::C_maxReportTextLength), false},
        {"few characters of two bytes each", juce::String::repeatedString(eAcute, largest / 2 + 1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String target("/CTL/NCONST_C/5/9/2/1/9");
        juce::Array<juce::String*> targets{&target};
        juce::StringArray values{c.text};
        const auto lines = capturedLog([&] { device->XModuleParameterUpdated(targets, values); });
        const auto taken = segment.takeRingB();
        if (c.sent)
        {
            ASSERT_EQ(taken.size(), static_cast<size_t>(largest) + 13u);
            EXPECT_EQ(std::vector<uint8_t>(taken.begin(), taken.begin() + 12),
                      (std::vector<uint8_t>{0x00, 0x0F, 0xFF, 0xFB, 0x20, 0, 0, 0, 0x00, 0xA0, 0x40, 0x21}));
            EXPECT_EQ(taken.back(), 0);
        }
        else
        {
            EXPECT_TRUE(taken.empty());
            EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
        }
    }
}

TEST_F(ControlDeviceTest, ReportsGoAsValueFramesWithTheWriteFlagClear)
{
    juce::String a("/CTL/NCONST_C/5/9/2/1/9");
    juce::String b("not a target");
    juce::Array<juce::String*> targets{&a, &b, &a};
    juce::StringArray values{"1.5", "x"};
    device->XModuleParameterUpdated(targets, values);
    EXPECT_EQ(segment.takeRingB(), (std::vector<uint8_t>{0, 0, 0, 12, 0x20, 0, 0, 0, 0x00, 0xA0, 0x40, 0x21, '1', '.', '5', 0}));
}

TEST_F(ControlDeviceTest, ATargetStringThatNowNamesAnotherParameterIsReportedUnderItsNewHeader)
{
    // The headers of targets are kept between passes; a string at the same place that names
    // another parameter (the blocks of a later schematic) must not be sent under the old one.
    juce::String target("/CTL/NCONST_C/5/9/2/1/9");
    juce::Array<juce::String*> targets{&target};
    juce::StringArray values{"1.5"};
    device->XModuleParameterUpdated(targets, values);
    device->XModuleParameterUpdated(targets, values);
    const std::vector<uint8_t> frame{0, 0, 0, 12, 0x20, 0, 0, 0, 0x00, 0xA0, 0x40, 0x21, '1', '.', '5', 0};
    std::vector<uint8_t> twice(frame);
    twice.insert(twice.end(), frame.begin(), frame.end());
    EXPECT_EQ(segment.takeRingB(), twice);

    target = "/CTL/NCONST_C/6/9/0/0/0";
    device->XModuleParameterUpdated(targets, values);
    EXPECT_EQ(segment.takeRingB(), (std::vector<uint8_t>{0, 0, 0, 12, 0, 0, 0, 0, 0x00, 0xC0, 0, 0, '1', '.', '5', 0}));
}

TEST_F(ControlDeviceTest, ReportsInAnyOrderGoUnderTheHeadersOfTheirOwnTargets)
{
    // The sender expects a pass's targets in the order of the last pass; passes that skip,
    // repeat, go back or rename a target must still send each report under its own header.
    auto frameOf = [](int moduleID, int channel, int aux, int param, const std::string& text) {
        uint32_t word0 = 0;
        uint32_t word1 = 0;
        XControllerProcessor::XencodeCTLCommand(word0, word1, false, static_cast<uint16_t>(moduleID),
                                                static_cast<uint8_t>(channel), static_cast<uint8_t>(aux),
                                                static_cast<uint8_t>(param));
        const uint32_t length = static_cast<uint32_t>(8 + text.size() + 1);
        std::vector<uint8_t> frame{static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                   static_cast<uint8_t>(length >> 8),  static_cast<uint8_t>(length)};
        for (uint32_t word : {word0, word1})
            for (int shift = 24; shift >= 0; shift -= 8)
                frame.push_back(static_cast<uint8_t>(word >> shift));
        frame.insert(frame.end(), text.begin(), text.end());
        frame.push_back(0);
        return frame;
    };
    ASSERT_EQ(frameOf(5, 2, 1, 9, "1.5"),
              (std::vector<uint8_t>{0, 0, 0, 12, 0x20, 0, 0, 0, 0x00, 0xA0, 0x40, 0x21, '1', '.', '5', 0}));

    std::vector<std::unique_ptr<juce::String>> strings;
    for (int m = 1; m <= 6; ++m)
        strings.push_back(std::make_unique<juce::String>("/CTL/LAND___C/" + juce::String(m) + "/9/" + juce::String(m % 3)
                                                         + "/0/" + juce::String(m + 1)));
    auto pass = [&](const std::vector<int>& order) {
        juce::Array<juce::String*> targets;
        juce::StringArray values;
        std::vector<uint8_t> expected;
        for (int k : order)
        {
            targets.add(strings[static_cast<size_t>(k)].get());
            values.add(juce::String(k * 10));
            const juce::StringArray parts = juce::StringArray::fromTokens(*strings[static_cast<size_t>(k)], "/", "");
            const auto frame = frameOf(parts[3].getIntValue(), parts[5].getIntValue(), parts[6].getIntValue(),
                                       parts[7].getIntValue(), std::to_string(k * 10));
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
        device->XModuleParameterUpdated(targets, values);
        return expected;
    };
    const std::vector<std::vector<int>> passes{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {2, 3, 0, 5}, {5, 4, 3, 3, 1}, {}};
    for (size_t p = 0; p < passes.size(); ++p)
    {
        SCOPED_TRACE(p);
        const auto expected = pass(passes[p]);
        EXPECT_EQ(segment.takeRingB(), expected);
    }
    // A block of a later schematic whose target string took the place of another.
    *strings[3] = "/CTL/LAND___C/40/9/1/0/2";
    for (const auto& order : {std::vector<int>{0, 1, 2, 3, 4, 5}, std::vector<int>{3, 4}})
    {
        const auto expected = pass(order);
        EXPECT_EQ(segment.takeRingB(), expected);
    }
}

TEST_F(ControlDeviceTest, TheWatchdogRestartsATimerWhoseTicksStopped)
{
    // A quarter-second watchdog cycle: three cycles without a tick are 750 ms instead of 3 s.
    XControlDeviceTimer::XsetWatchdogCycleMs(250);
    struct Ticks : XControlDeviceTimerListener
    {
        void XtimerCallback() override { ++count; }
        std::atomic<int> count { 0 };
    } ticks;
    XControlDeviceTimer* timer = XControlDeviceTimer::XgetInstance();
    timer->XaddTimerListener(&ticks);
    ASSERT_TRUE(eventually([&] { return ticks.count.load() > 2; }));

    // Hold the message thread, as a long load does: no tick comes through.
    std::atomic<bool> held { false };
    std::atomic<bool> release { false };
    juce::MessageManager::callAsync([&] {
        held = true;
        eventually([&] { return release.load(); }, std::chrono::milliseconds(30000));
    });
    ASSERT_TRUE(eventually([&] { return held.load(); }));
    const int restartsBefore = timer->XgetRestartCount();
    std::vector<LoggedLine> lines;
    lines = capturedLog([&] {
        EXPECT_TRUE(eventually([&] { return timer->XgetRestartCount() > restartsBefore; }));
    });
    EXPECT_TRUE(containsMessage(lines, "******* Detected failed controller timer, need to restart timer"));
    release = true;
    const int ticksAfter = ticks.count.load();
    EXPECT_TRUE(eventually([&] { return ticks.count.load() > ticksAfter + 2; })) << "the restarted timer ticks";
    timer->XremoveTimerListener(&ticks);
    XControlDeviceTimer::XclearInstance();
    XControlDeviceTimer::XsetWatchdogCycleMs(1000);
}
