#pragma once
// The device model the daemon runs as. One daemon serves six models that share the board
// design but differ in their IO cards, DSP cores, Dante module, front panel and data model;
// the board information names the model, and everything that behaves per model reads it here.
// The model table is the list of rows from which the whole data model is created.
#include <map>
#include <string>
#include <vector>

struct static_data_object;
class DravikModelInfo;

/** Sets the per-model values and the model table of one model. */
using DravikModelInit = void (*)(DravikModelInfo&);

void dravik_vint_model_init(DravikModelInfo& info);
void dravik_mosk_model_init(DravikModelInfo& info);
void dravik_mosk1_model_init(DravikModelInfo& info);
void dravik_mosk2_model_init(DravikModelInfo& info);
void dravik_sornet_model_init(DravikModelInfo& info);
void orsk_model_init(DravikModelInfo& info);

class DravikModelInfo
{
public:
    /** Selects the model by its identifier (exact, case-sensitive; "SORNET" or "Sornet",
        "ORSK" or "Orsk") and keeps the identifier as given and the name the device reports.
        An identifier of no known model leaves every value at zero and no model table. */
    DravikModelInfo(const std::string& model_identifier, const std::string& model_name);

    /** True when the identifier named one of the models. */
    bool is_known() const { return model_table != nullptr; }

    /** The model initialisers by model identifier, both spellings of a model included. */
    std::map<std::string, DravikModelInit> initialisers;
    /** What the device reports as its model ("/Dev/Model", identity, upgrade hand-over). */
    std::string model_name;
    /** What selected the model. */
    std::string model_id;
    /** Audio channels of one IO slot: the IO ramp of slot s goes to channels s × n and
        s × n + 1. */
    int io_ramp_stride = 0;
    /** Logic inputs or outputs of one control card, four to a byte. */
    int logic_points_per_card = 0;
    /** Control-voltage inputs of one control card, two bytes each. */
    int control_inputs_per_card = 0;
    /** One card's control-input record: 2 × control inputs + logic points / 4. */
    int control_in_bytes = 0;
    /** SHARC cores in use (1 or 2), the platform bits of the cores' control words. */
    int dsp_platform = 0;
    /** 1: the DSP cannot run without the Dante module; 2: it runs on its local oscillator. */
    int dante_module = 0;
    /** 0 none; 1 display front panel; 2 signal and clip indicators instead of a display. */
    int frontpanel_type = 0;
    /** The model serves the network GPIO service. */
    bool network_gpio = false;
    /** The model's rows; not owned (the tables live as long as the program). */
    const std::vector<static_data_object>* model_table = nullptr;
};
