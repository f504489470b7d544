#include "Models/ModelSelect.h"

#include "Models/ModelTables.h"

#include <cstring>

namespace
{
// The tables and properties of the models are kept with the tables; each init takes those of
// its own model, found by the init's name.
void apply_model(DravikModelInfo& info, const char* init_name)
{
    for (const DravikModelTableEntry& entry : C_ModelTableEntries)
    {
        if (std::strcmp(entry.init_name, init_name) != 0)
            continue;
        info.io_ramp_stride = entry.properties.io_ramp_stride;
        info.logic_points_per_card = entry.properties.logic_points_per_card;
        info.control_inputs_per_card = entry.properties.control_inputs_per_card;
        info.dsp_platform = entry.properties.dsp_platform;
        info.dante_module = entry.properties.dante_module;
        info.frontpanel_type = entry.properties.frontpanel_type;
        info.network_gpio = entry.properties.network_gpio;
        info.model_table = entry.table;
        return;
    }
}
} // namespace

void dravik_vint_model_init(DravikModelInfo& info)
{
    apply_model(info, "dravik_vint_model_init");
}

void dravik_mosk_model_init(DravikModelInfo& info)
{
    apply_model(info, "dravik_mosk_model_init");
}

void dravik_mosk1_model_init(DravikModelInfo& info)
{
    apply_model(info, "dravik_mosk1_model_init");
}

void dravik_mosk2_model_init(DravikModelInfo& info)
{
    apply_model(info, "dravik_mosk2_model_init");
}

void dravik_sornet_model_init(DravikModelInfo& info)
{
    apply_model(info, "dravik_sornet_model_init");
}

void orsk_model_init(DravikModelInfo& info)
{
    apply_model(info, "orsk_model_init");
}

DravikModelInfo::DravikModelInfo(const std::string& model_identifier, const std::string& name)
    // Sornet and Orsk boards have carried their identifier in capitals and in mixed case; each
    // spelling selects the model.
    : initialisers{{"DRAVIK_VINT", &dravik_vint_model_init},   {"DRAVIK_MOSK", &dravik_mosk_model_init},
                   {"DRAVIK_MOSK1", &dravik_mosk1_model_init}, {"DRAVIK_MOSK2", &dravik_mosk2_model_init},
                   {"SORNET", &dravik_sornet_model_init},      {"Sornet", &dravik_sornet_model_init},
                   {"ORSK", &orsk_model_init},                 {"Orsk", &orsk_model_init}}
{
    auto it = initialisers.find(model_identifier);
    if (it == initialisers.end())
        return;
    it->second(*this);
    model_id = model_identifier;
    model_name = name;
    control_in_bytes = control_inputs_per_card * 2 + logic_points_per_card / 4;
}
