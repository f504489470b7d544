// The logic-IO task on the host board: input cards into the group words and control keys,
// output cards every third pass, sixteen-channel cards, the gate of a running netlist, and the
// preset triggers.
#include "Tasks/LogicIOTask.h"

#include "Dispatch/TimerEventManager.h"
#include "Services/NetworkGpio.h"

#include "support/IOTaskTestBoard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
std::vector<bool> channelsOf(std::initializer_list<unsigned> nibbles)
{
    std::vector<bool> channels;
    for (unsigned n : nibbles)
        for (int bit = 0; bit < 4; ++bit)
            channels.push_back((n >> bit & 1) != 0);
    return channels;
}

class LogicIOTaskTest : public IOTaskBoardTest
{
protected:
    void start(std::vector<std::uint8_t> slots, const std::string& model = "DRAVIK_MOSK1")
    {
        // Version 2.0: these boards run the logic-IO task.
        bringUp(board(model, {2, 0}, std::move(slots)));
        task = std::make_unique<DravikLogicIOTimerEvent>(logic.get(), TimerEventManager::timerevent_thread_arg("LogicIO"),
                                                         "LogicIO", 50, false);
        task->set_group_sender(groupSender);
        task->set_network_gpio(&gpio);
    }

    std::unique_ptr<DravikLogicIOTimerEvent> task;
    XNetworkGPIOService gpio;
};

struct GroupCase
{
    const char* name;
    std::vector<std::uint8_t> slots;
    /** Slot and channel of each logic input set. */
    std::vector<std::pair<int, int>> inputs;
    std::uint32_t word1;
    std::uint32_t word2;
};

void PrintTo(const GroupCase& c, std::ostream* out)
{
    *out << c.name;
}

class LogicIOGroupTest : public LogicIOTaskTest, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P(LogicIOGroupTest, CardsOfAGroupShareOneWordAByteEach)
{
    const GroupCase& c = GetParam();
    start(c.slots);
    netlistRuns();
    setUlong("/CPU/Logic/Input/1", 0xDEADBEEF);
    setUlong("/CPU/Logic/Input/2", 0xDEADBEEF);
    for (const auto& input : c.inputs)
        micro->setLogicInput(input.first, input.second, true);

    task->pass();
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), c.word1);
    EXPECT_EQ(ulong("/CPU/Logic/Input/2"), c.word2);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LogicIOGroupTest,
    ::testing::Values(
        GroupCase{"FourCards", {8, 8, 8, 8}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0x08040201u, 0xDEADBEEFu},
        // A group with fewer cards than its word has bytes is stored too, each card in its byte.
        GroupCase{"TwoCards", {8, 8}, {{0, 0}, {1, 3}}, 0x00000801u, 0xDEADBEEFu},
        GroupCase{"SecondGroupIncomplete", {8, 1, 1, 1, 1, 8}, {{0, 2}, {5, 1}}, 0x00000004u, 0x00000200u},
        GroupCase{"NoInputCards", {1, 9}, {}, 0u, 0xDEADBEEFu}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST_F(LogicIOTaskTest, ControlInputsGoToTheCardsKeysTimesAThousand)
{
    start({8, 1, 8});
    netlistRuns();
    micro->setControlVoltage(0, 0, 1);
    micro->setControlVoltage(2, 3, 0x0203);
    task->pass();
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/1"), 1000u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/12"), 515000u);
}

TEST_F(LogicIOTaskTest, OutputCardsAreWrittenEveryThirdPass)
{
    start({9, 1, 9});
    netlistRuns();
    setUlong("/CPU/Logic/Output/1", 0x0A05u);

    task->pass();
    task->pass();
    EXPECT_EQ(micro->logicOutputs(0), channelsOf({0}));
    EXPECT_EQ(micro->logicOutputs(2), channelsOf({0}));

    task->pass();
    EXPECT_EQ(task->get_pass_count(), 3u);
    EXPECT_EQ(micro->logicOutputs(0), channelsOf({0x5}));
    EXPECT_EQ(micro->logicOutputs(2), channelsOf({0xA}));
}

TEST_F(LogicIOTaskTest, SixteenChannelCardsTakeAWordEach)
{
    start({9, 8, 9}, "DRAVIK_MOSK");
    netlistRuns();
    setUlong("/CPU/Logic/Output/1", 0x4321u);
    setUlong("/CPU/Logic/Output/3", 0x8765u);
    for (int channel : {0, 9, 15})
        micro->setLogicInput(1, channel, true);
    micro->setControlVoltage(1, 15, 2);

    for (int i = 0; i < 3; ++i)
        task->pass();
    EXPECT_EQ(micro->logicOutputs(0), channelsOf({1, 2, 3, 4}));
    EXPECT_EQ(micro->logicOutputs(2), channelsOf({5, 6, 7, 8}));
    // The card in slot 1 fills the second word on its own.
    EXPECT_EQ(ulong("/CPU/Logic/Input/2"), 0x08020001u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/32"), 2000u);
}

TEST_F(LogicIOTaskTest, NothingHappensUnlessANetlistRunsWithSubscriptions)
{
    start({8, 9});
    micro->setLogicInput(0, 0, true);
    setUlong("/CPU/Logic/Output/1", 0xF0u);
    std::vector<ActionTrigger> triggers(64);
    triggers[1] = ActionTrigger{1, {0x00, 0x03}};
    logic->set_action_triggers(triggers);
    setUlong("/CPU/Logic/PresetTrigger/1", 0x2u);

    netlistRuns(false);
    for (int i = 0; i < 3; ++i)
        task->pass();
    EXPECT_EQ(task->get_pass_count(), 0u);
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0u);
    EXPECT_EQ(micro->logicOutputs(1), channelsOf({0}));
    EXPECT_TRUE(logic->recalls.empty());

    // The trigger that rose meanwhile fires on the first pass that runs.
    netlistRuns(true);
    task->pass();
    EXPECT_EQ(task->get_pass_count(), 1u);
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0x01u);
    EXPECT_EQ(logic->recalls, std::vector<int>{3});
    ASSERT_EQ(groupFrames.size(), 1u);
    EXPECT_EQ(numericSegments(groupFrames[0]), std::vector<std::string>{"/Dev/CurrentPreset=3"});
}

// A preset trigger is announced with the number the board logic gives for it, also when that
// number recalls nothing: one above the last preset, or -1 for a trigger whose data lacks the
// two bytes of a number.
TEST_F(LogicIOTaskTest, APresetTriggerThatRecallsNothingIsAnnouncedWithTheNumberItGives)
{
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* announced;
    } cases[] = {
        {"above the last preset", {0x01, 0x2C}, "/Dev/CurrentPreset=300"},
        {"one data byte", {0x05}, "/Dev/CurrentPreset=-1"},
        {"no data", {}, "/Dev/CurrentPreset=-1"},
    };
    start({1});
    netlistRuns();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        groupFrames.clear();
        std::vector<ActionTrigger> triggers(64);
        triggers[63] = ActionTrigger{1, c.data};
        logic->set_action_triggers(triggers);
        setUlong("/CPU/Logic/PresetTrigger/4", 0x8000u);
        task->pass();
        EXPECT_TRUE(logic->recalls.empty());
        ASSERT_EQ(groupFrames.size(), 1u);
        EXPECT_EQ(numericSegments(groupFrames[0]), std::vector<std::string>{c.announced});
        setUlong("/CPU/Logic/PresetTrigger/4", 0u);
        task->pass();
        EXPECT_EQ(groupFrames.size(), 1u);
    }
}

TEST_F(LogicIOTaskTest, NetworkGpioIsMirroredOnModelsThatHaveIt)
{
    start({1});
    netlistRuns();
    setUlong("/CPU/Logic/Output/6", 0x0001u);
    setUlong("/CPU/Logic/ControlOut/70", 500u);
    task->pass();
    std::uint8_t channels[64];
    gpio.XcopyLocalLogic(channels);
    EXPECT_EQ(channels[16], 1);
    std::uint16_t levels[64];
    gpio.XcopyLocalVoltage(levels);
    EXPECT_EQ(levels[5], 5);
}
} // namespace
