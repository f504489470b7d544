// Model selection: the model identifier from the board's model record picks the per-model
// values and the model table; nothing is guessed for an identifier of no known model.
#include "Models/ModelSelect.h"

#include "Models/ModelTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Expected
{
    std::string id;
    int ioRampStride, logicPoints, controlInputs, controlInBytes, dspPlatform, danteModule, frontPanel;
    bool networkGpio;
    const ModelTable* table;
};
} // namespace

TEST(ModelSelect, EachModelGetsItsValuesAndItsTable)
{
    const std::vector<Expected> models = {
        {"DRAVIK_VINT", 2, 4, 4, 9, 1, 1, 0, true, &static_data_table_Vint},
        {"DRAVIK_MOSK", 8, 16, 16, 36, 2, 2, 1, false, &static_data_table_Mosk},
        {"DRAVIK_MOSK1", 2, 4, 4, 9, 2, 2, 1, true, &static_data_table_Mosk1},
        {"DRAVIK_MOSK2", 2, 4, 4, 9, 2, 2, 1, false, &static_data_table_Mosk2},
        {"SORNET", 2, 4, 4, 9, 2, 2, 2, false, &static_data_table_Sornet},
        {"ORSK", 2, 4, 4, 9, 1, 1, 0, false, &static_data_table_Orsk},
        // The mixed-case spellings of the same two models.
        {"Sornet", 2, 4, 4, 9, 2, 2, 2, false, &static_data_table_Sornet},
        {"Orsk", 2, 4, 4, 9, 1, 1, 0, false, &static_data_table_Orsk},
    };
    for (const auto& m : models)
    {
        const DravikModelInfo info(m.id, "Name of " + m.id);
        EXPECT_TRUE(info.is_known()) << m.id;
        EXPECT_EQ(m.id, info.model_id);
        EXPECT_EQ("Name of " + m.id, info.model_name);
        EXPECT_EQ(m.ioRampStride, info.io_ramp_stride) << m.id;
        EXPECT_EQ(m.logicPoints, info.logic_points_per_card) << m.id;
        EXPECT_EQ(m.controlInputs, info.control_inputs_per_card) << m.id;
        EXPECT_EQ(m.controlInBytes, info.control_in_bytes) << m.id;
        EXPECT_EQ(m.dspPlatform, info.dsp_platform) << m.id;
        EXPECT_EQ(m.danteModule, info.dante_module) << m.id;
        EXPECT_EQ(m.frontPanel, info.frontpanel_type) << m.id;
        EXPECT_EQ(m.networkGpio, info.network_gpio) << m.id;
        EXPECT_EQ(m.table, info.model_table) << m.id;
        EXPECT_EQ(8u, info.initialisers.size()) << "six models, two of them under two spellings";
    }
}

TEST(ModelSelect, OnlyTheExactIdentifierSelects)
{
    for (const std::string id : {"dravik_mosk1", "DRAVIK_MOSK1 ", "DRAVIK_MOSK3", "DRAVIK", "", "Dravik_Vint", "orsk",
                               "sornet", "SorNet", "Sornet ", "ORSk"})
    {
        const DravikModelInfo info(id, "some name");
        EXPECT_FALSE(info.is_known()) << "'" << id << "'";
        EXPECT_EQ(nullptr, info.model_table) << id;
        EXPECT_EQ(0, info.dsp_platform) << id;
        EXPECT_EQ(0, info.control_in_bytes) << id;
        EXPECT_TRUE(info.model_id.empty()) << id;
    }
}

TEST(ModelSelect, TheNameIsKeptAsGiven)
{
    EXPECT_EQ("", DravikModelInfo("DRAVIK_VINT", "").model_name);
    EXPECT_EQ("Quite Another Name", DravikModelInfo("SORNET", "Quite Another Name").model_name);
    const std::string full(32, 'N');
    EXPECT_EQ(full, DravikModelInfo("ORSK", full).model_name);
}
