#pragma once
// The device model tables: for each of the six device models the list of system keys that its
// data model holds, one static_data_object per key, in the order in which the board logic
// creates them at start-up, and the numeric properties that go with the model.
//
// The tables are built before main, in the order Vint, Mosk, Mosk1, Mosk2, Sornet, Orsk, and
// are destroyed at exit in the reverse order. They are read-only from then on, so any thread
// may read them. Code that runs during static initialisation in another file must not read
// them (they may not be built yet); everything after main may.
//
// The models share most of their keys: every table is the one common key order restricted to
// the groups of keys its model holds, each group built once.
#include "Models/ModelTableRow.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using ModelTable = std::vector<static_data_object>;

extern const ModelTable static_data_table_Vint;
extern const ModelTable static_data_table_Mosk;
extern const ModelTable static_data_table_Mosk1;
extern const ModelTable static_data_table_Mosk2;
extern const ModelTable static_data_table_Sornet;
extern const ModelTable static_data_table_Orsk;

/** The numeric properties that a model's init sets beside its table. */
struct DravikModelProperties
{
    /** DSP IO-ramp channel stride of one IO slot. */
    int32_t io_ramp_stride;
    /** Logic points that one slot position contributes to the logic words. */
    int32_t logic_points_per_card;
    /** Control inputs of one slot position. */
    int32_t control_inputs_per_card;
    /** Written into the control word of both SHARC cores: 1 bit 0, 2 bit 1. */
    int32_t dsp_platform;
    /** 1: without the Dante module the DSP boot is switched off; 2: the DSP runs on its local
        oscillator. */
    int32_t dante_module;
    /** 0 none, 1 display front panel, 2 signal and clip panel. */
    int32_t frontpanel_type;
    /** The network GPIO service runs and the IO task exchanges its keys. */
    bool network_gpio;
    /** The model's boards can run the serial IO task in place of the logic IO task... */
    bool serial_io_capable;
    /** ...which they do when the first digit of the main-board version exceeds this. */
    int32_t serial_io_above_digit;

    /** Bytes that one control-in card returns: two per control input after the logic block. */
    constexpr int32_t control_in_bytes() const { return 2 * control_inputs_per_card + logic_points_per_card / 4; }
};

/** One model: its identifier (as the board reports it), the name of its init, its table and
    its properties. Two models have been written two ways in the boards' model records, in
    capitals and in mixed case ("SORNET" and "Sornet"): the second spelling selects the same
    model. */
struct DravikModelTableEntry
{
    const char* model_id;
    /** The model's other spelling; null for a model written one way only. */
    const char* other_model_id;
    const char* init_name;
    const ModelTable* table;
    DravikModelProperties properties;
};

/** The six models in table order: Vint, Mosk, Mosk1, Mosk2, Sornet, Orsk. */
extern const std::array<DravikModelTableEntry, 6> C_ModelTableEntries;

/** The model of an identifier, by exact case-sensitive comparison with either of its
    spellings; null for any other text. */
const DravikModelTableEntry* find_model_table(const std::string& model_id);

/** Whether the serial IO task ("SerialIO", every 47 ms) runs instead of the logic IO task
    ("LogicIO", every 50 ms): decided by the model and the first character of the main-board
    version (an empty version counts as its terminating zero). An unknown model never runs it. */
bool model_uses_serial_io(const std::string& model_id, const std::string& board_version);

// ---- Keys of the serial ports ------------------------------------------------------------
// Port n (1 to 24) is IO slot index n - 1. Its keys are named from the port's own target row,
// never by arithmetic on a neighbouring family, so slot 23 is "/CPU/Serial/Output/24" and no
// slot reaches "/CPU/ProjectGroupList", the row that follows.

constexpr int C_SerialPortCount = 24;

/** "/CPU/Serial/Output/" followed by slot + 1; empty outside slots 0 to 23. */
std::string serial_output_key(int slot);
/** "/CPU/Serial/Input/" followed by slot + 1; empty outside slots 0 to 23. */
std::string serial_input_key(int slot);
