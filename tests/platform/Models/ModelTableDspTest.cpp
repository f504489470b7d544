// The hardware-subscription records and the DSP rows of the model tables that point at them:
// the command words of every record, the record each key points at, and that the keys one core
// answers never share a command (the answer would land in the wrong key).
#include "support/ModelTableTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

using namespace model_table_test;
using R = DravikSubscriptionRecords;

namespace
{
struct RecordSample
{
    const char* what;
    const hw_subscription_struct* record;
    int32_t core;
    uint32_t first;
    uint32_t second;
};

TEST(ModelTableRecords, RecordsCarryTheirCoreAndCommandWords)
{
    const RecordSample samples[] = {
        {"input_signals[0]", &R::input_signals[0], 0, 0xA0000000u, 0x7FE00002u},
        {"input_signals[3]", &R::input_signals[3], 0, 0xA0000000u, 0x7FE06002u},
        {"output_signals[1]", &R::output_signals[1], 1, 0xC0000000u, 0x7FE02002u},
        {"input_clip[0]", &R::input_clip[0], 0, 0x40000000u, 0x7FE00003u},
        {"output_clip[2]", &R::output_clip[2], 1, 0x60000000u, 0x7FE04003u},
        {"logic_in[0]", &R::logic_in[0], 0, 0xA0000000u, 0xFFE00003u},
        {"logic_out[7]", &R::logic_out[7], 1, 0xC0000000u, 0x7FE0E003u},
        {"control_in[39]", &R::control_in[39], 0, 0x60000000u, 0xFFE4E004u},
        {"control_out[64]", &R::control_out[64], 1, 0x80000000u, 0x7FE80004u},
        {"control_out[127]", &R::control_out[127], 1, 0x80000000u, 0x7FEFE004u},
        {"preset_trigger[3]", &R::preset_trigger[3], 1, 0x40000000u, 0x7FE06004u},
        {"mips_overflow[0]", &R::mips_overflow[0], 0, 0xA0000000u, 0x7FE00004u},
        {"mips_overflow[1]", &R::mips_overflow[1], 1, 0xA0000000u, 0x7FE00004u},
    };
    for (const RecordSample& s : samples)
    {
        EXPECT_EQ(s.record->core, s.core) << s.what;
        EXPECT_EQ(s.record->first_word, s.first) << s.what;
        EXPECT_EQ(s.record->second_word, s.second) << s.what;
        const comm_cmd_struct command = s.record->command();
        EXPECT_EQ(command.word0, s.first) << s.what;
        EXPECT_EQ(command.word1, s.second) << s.what;
        EXPECT_EQ(command.value, 0u) << s.what;
    }
}

// Every element decodes to module 1023, aux 0, its own channel, its family's parameter and
// write flag: read back field by field from the header layout.
struct FamilyLayout
{
    const char* name;
    const hw_subscription_struct* first;
    std::size_t count;
    int32_t core; // -1: element i on core i, all on channel 0
    uint32_t parameter;
    bool write;
};

TEST(ModelTableRecords, EveryElementDecodesToItsChannelAndParameter)
{
    const FamilyLayout families[] = {
        {"input_signals", R::input_signals.data(), R::input_signals.size(), 0, 21, false},
        {"output_signals", R::output_signals.data(), R::output_signals.size(), 1, 22, false},
        {"input_clip", R::input_clip.data(), R::input_clip.size(), 0, 26, false},
        {"output_clip", R::output_clip.data(), R::output_clip.size(), 1, 27, false},
        {"logic_in", R::logic_in.data(), R::logic_in.size(), 0, 29, true},
        {"logic_out", R::logic_out.data(), R::logic_out.size(), 1, 30, false},
        {"control_in", R::control_in.data(), R::control_in.size(), 0, 35, true},
        {"control_out", R::control_out.data(), R::control_out.size(), 1, 36, false},
        {"preset_trigger", R::preset_trigger.data(), R::preset_trigger.size(), 1, 34, false},
        {"mips_overflow", R::mips_overflow.data(), R::mips_overflow.size(), -1, 37, false},
    };
    for (const FamilyLayout& f : families)
        for (std::size_t i = 0; i < f.count; ++i)
        {
            const hw_subscription_struct& r = f.first[i];
            const uint64_t header = (uint64_t(r.second_word) << 32) | r.first_word;
            const std::string where = std::string(f.name) + "[" + std::to_string(i) + "]";
            EXPECT_EQ(r.core, f.core < 0 ? int32_t(i) : f.core) << where;
            EXPECT_EQ(bool(header >> 63), f.write) << where;
            EXPECT_EQ((header >> 53) & 0x3FF, 1023u) << where;
            EXPECT_EQ((header >> 45) & 0xFF, f.core < 0 ? 0u : i) << where;
            EXPECT_EQ((header >> 37) & 0xFF, 0u) << where;
            EXPECT_EQ((header >> 29) & 0xFF, f.parameter) << where;
            EXPECT_EQ(header & 0x1FFFFFFF, 0u) << where;
        }
}

// The record a DSP key must point at: its family's element (key number - 1).
const hw_subscription_struct* expected_record(const std::string& key)
{
    struct Family
    {
        const char* prefix;
        const hw_subscription_struct* first;
        std::size_t count;
    };
    const Family families[] = {
        {"/CPU/Input/SP/", R::input_signals.data(), R::input_signals.size()},
        {"/CPU/Output/SP/", R::output_signals.data(), R::output_signals.size()},
        {"/CPU/Input/Clip/", R::input_clip.data(), R::input_clip.size()},
        {"/CPU/Output/Clip/", R::output_clip.data(), R::output_clip.size()},
        {"/CPU/Logic/Input/", R::logic_in.data(), R::logic_in.size()},
        {"/CPU/Logic/Output/", R::logic_out.data(), R::logic_out.size()},
        {"/CPU/Logic/ControlIn/", R::control_in.data(), R::control_in.size()},
        {"/CPU/Logic/ControlOut/", R::control_out.data(), R::control_out.size()},
        {"/CPU/Logic/PresetTrigger/", R::preset_trigger.data(), R::preset_trigger.size()},
        {"/CPU/Mips/Overflow/", R::mips_overflow.data(), R::mips_overflow.size()},
    };
    for (const Family& f : families)
    {
        const std::string prefix = f.prefix;
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::size_t number = std::stoul(key.substr(prefix.size()));
        return number >= 1 && number <= f.count ? &f.first[number - 1] : nullptr;
    }
    return nullptr;
}

TEST(ModelTableRecords, EveryDspRowPointsAtTheRecordOfItsKey)
{
    for (const auto& named : all_tables())
        for (const auto& row : *named.table)
        {
            if (row.handler_type != HANDLER_DSP)
                continue;
            const hw_subscription_struct* expected = expected_record(row.key());
            ASSERT_NE(expected, nullptr) << named.name << ": a DSP row outside the record families: " << row.key();
            EXPECT_EQ(row.subscription(), expected) << named.name << " " << row.key();
            EXPECT_EQ(row.handler_arg, reinterpret_cast<std::uintptr_t>(expected)) << named.name << " " << row.key();
        }
}

TEST(ModelTableRecords, NoTwoKeysOfOneCoreShareACommand)
{
    for (const auto& named : all_tables())
    {
        std::map<std::pair<int32_t, uint64_t>, std::string> answers;
        for (const auto& row : *named.table)
        {
            const hw_subscription_struct* r = row.subscription();
            if (r == nullptr)
                continue;
            const uint64_t header = (uint64_t(r->second_word) << 32) | r->first_word;
            const auto inserted = answers.emplace(std::make_pair(r->core, header), row.key());
            EXPECT_TRUE(inserted.second) << named.name << ": " << row.key() << " and " << inserted.first->second
                                         << " would take each other's answers";
        }
    }
}

TEST(ModelTableRecords, OnlyRecordElementsCountAsSubscriptions)
{
    hw_subscription_struct stray = R::control_in[0];
    EXPECT_FALSE(hw_subscription::is_record(&stray));
    EXPECT_FALSE(hw_subscription::is_record(nullptr));
    EXPECT_TRUE(hw_subscription::is_record(&R::control_out[0]));
    EXPECT_TRUE(hw_subscription::is_record(&R::mips_overflow[1]));

    // A DSP row whose argument is not a record yields none rather than reading whatever lies there.
    static_data_object row = static_data_table_Orsk.front();
    ASSERT_EQ(row.handler_type, HANDLER_DSP);
    row.handler_arg = reinterpret_cast<std::uintptr_t>(&stray);
    EXPECT_EQ(row.subscription(), nullptr);
    row.handler_arg = reinterpret_cast<std::uintptr_t>(&R::input_signals[0]);
    EXPECT_EQ(row.subscription(), &R::input_signals[0]);
}
} // namespace
