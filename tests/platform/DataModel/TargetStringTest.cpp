// Target keys "/kind/module/mod/type/ch/aux/param": built from their parts and taken apart,
// with the malformed keys that arrive from the network and from netlist files.
#include "Board/DravikPlatformLogic.h"
#include "DataModel/TargetString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct Case
{
    std::string key;
    int kind;
    std::string module;
    int mod, type, ch, aux, param;
};

std::vector<int> numbers(const TargetInfo& info)
{
    return {info.mod, info.type, info.ch, info.aux, info.param};
}
} // namespace

TEST(TargetString, KeysAreTakenApartByKindAndFromTheRight)
{
    const std::vector<Case> cases = {
        {"/DSP/DVKSYS10/3/1/0/0/9", TARGET_DSP, "DVKSYS10", 3, 1, 0, 0, 9},
        {"/CTL/X/12/0/1/2/3", TARGET_CTL, "X", 12, 0, 1, 2, 3},
        {"/D_B/DVKANLG0/2/0/4/0/5", TARGET_DATA_BLOCK, "DVKANLG0", 2, 0, 4, 0, 5},
        {"/DSP/DVKANLG0/2/3/-1/0/26", TARGET_DSP, "DVKANLG0", 2, 3, -1, 0, 26},
        // More than seven fields: only the field before mod is the module.
        {"/DSP/A/B/2/3/4/5/6", TARGET_DSP, "B", 2, 3, 4, 5, 6},
        // An empty module name is still a module name.
        {"/DSP//1/2/3/4/5", TARGET_DSP, "", 1, 2, 3, 4, 5},
        // Too few fields.
        {"/DSP/DVKANLG0/2/3", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        {"/DSP/1/2/3/4/5", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        {"/CTL", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        // The other kinds carry no numbers, whatever follows.
        {"/Dev/Name", TARGET_DEV, "", 0, 0, 0, 0, 0},
        {"/SYS/A/1/2/3/4/5", TARGET_SYS, "", 0, 0, 0, 0, 0},
        {"/CPU/Temperature", TARGET_CPU, "", 0, 0, 0, 0, 0},
        // The kind is compared case-sensitively.
        {"/Sys/Ip", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        {"/dsp/M/1/2/3/4/5", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        {"/Int/Error", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        {"", TARGET_OTHER, "", 0, 0, 0, 0, 0},
        {"/DS", TARGET_OTHER, "", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const TargetInfo info = get_target_info(c.key);
        EXPECT_EQ(c.kind, info.kind) << c.key;
        EXPECT_EQ(c.module, info.module) << c.key;
        EXPECT_EQ(std::vector<int>({c.mod, c.type, c.ch, c.aux, c.param}), numbers(info)) << c.key;
    }
}

TEST(TargetString, UnreadableFieldsCountAsZeroAndAreReportedOnce)
{
    struct Bad
    {
        std::string key;
        std::string console;
        std::vector<int> numbers;
    };
    const std::vector<Bad> cases = {
        {"/DSP/DVKANLG0/2/3/x/0/1", "[DEBUG] get_target_info::ch : stoi\n", {2, 3, 0, 0, 1}},
        {"/DSP/DVKANLG0/2/3/4/0/", "[DEBUG] get_target_info::param : stoi\n", {2, 3, 4, 0, 0}},
        {"/CTL/M/q/1/2/3/4", "[DEBUG] get_target_info::mod : stoi\n", {0, 1, 2, 3, 4}},
        // Beyond 32 bits is no number either.
        {"/D_B/M/1/99999999999/2/3/4", "[DEBUG] get_target_info::type : stoi\n", {1, 0, 2, 3, 4}},
        // Reading stops at the first character that is no digit.
        {"/DSP/M/1/2/3/7z/4", "", {1, 2, 3, 7, 4}},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStdout();
        const TargetInfo info = get_target_info(c.key);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(TARGET_OTHER, info.kind) << c.key;
        EXPECT_EQ(c.numbers, numbers(info)) << c.key;
        EXPECT_EQ(c.console, console) << c.key;
    }
}

TEST(TargetString, GeneratedKeysReadBackWhole)
{
    EXPECT_EQ("/DSP/DVKANLG0/2/2/3/0/7", generate_target_string("DSP", "DVKANLG0", 2, 2, 3, 0, 7));
    EXPECT_EQ("/CTL/M/-1/0/-20/0/5", generate_target_string("CTL", "M", -1, 0, -20, 0, 5));

    const std::vector<std::string> kinds = {"DSP", "Dev", "SYS", "CPU", "CTL", "D_B"};
    for (size_t k = 0; k < kinds.size(); ++k)
    {
        const std::string key = DravikPlatformLogic::generate_target_string(kinds[k], "DVKCPU_0", 1, 7, 255, -3, 12);
        const TargetInfo info = DravikPlatformLogic::get_target_info(key);
        EXPECT_EQ(static_cast<int>(k), info.kind) << key;
        if (info.kind == TARGET_DSP || info.kind == TARGET_CTL || info.kind == TARGET_DATA_BLOCK)
        {
            EXPECT_EQ("DVKCPU_0", info.module) << key;
            EXPECT_EQ(std::vector<int>({1, 7, 255, -3, 12}), numbers(info)) << key;
        }
    }
}

TEST(TargetString, EverySerialSlotHasItsOwnQueueKeys)
{
    // Slot s sends from "/CPU/Serial/Output/<s + 1>"; no slot reaches the key after the
    // family ("/CPU/ProjectGroupList") or a neighbour's queue.
    std::vector<std::string> seenKeys;
    for (int slot = 0; slot < 24; ++slot)
    {
        const std::string out = DravikPlatformLogic::serial_output_key(slot);
        const std::string in = DravikPlatformLogic::serial_input_key(slot);
        EXPECT_EQ("/CPU/Serial/Output/" + std::to_string(slot + 1), out);
        EXPECT_EQ("/CPU/Serial/Input/" + std::to_string(slot + 1), in);
        seenKeys.push_back(out);
    }
    EXPECT_EQ("/CPU/Serial/Output/24", DravikPlatformLogic::serial_output_key(23));
    for (int slot : {-1, 24, 1000})
    {
        EXPECT_EQ("", DravikPlatformLogic::serial_output_key(slot)) << slot;
        EXPECT_EQ("", DravikPlatformLogic::serial_input_key(slot)) << slot;
    }
    EXPECT_EQ(seenKeys.end(), std::find(seenKeys.begin(), seenKeys.end(), "/CPU/ProjectGroupList"));
}
