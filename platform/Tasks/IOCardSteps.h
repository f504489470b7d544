#pragma once
// What the two IO tasks (serial-IO and logic-IO) share: the card types they act on, the names
// of the logic keys, the mirror of the network GPIO service's tables into the data model and
// back, and the preset triggers with their announcement to the device group.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DataModelContainer;
class DravikPlatformLogic;
class XDravikMessage;
class XNetworkGPIOService;

namespace io_steps
{
// Card types of the slots.
constexpr int C_CardControlIn = 8;
constexpr int C_CardLogicOut = 9;
constexpr int C_CardSerial = 10;
constexpr int C_CardConfigurableLogic = 11;
constexpr int C_CardUsb = 12;
constexpr int C_CardRelay = 20;

/** A control-input card: type 8, or a configurable logic card set up for inputs. */
bool is_input_card(int type, int kind);
/** A logic-output card: type 9, or a configurable logic card set up for outputs. */
bool is_output_card(int type, int kind);

/** Channels of one logic word, and the words of the local cards and of the network. */
constexpr int C_ChannelsPerWord = 16;
constexpr int C_NetworkWords = 4;
constexpr int C_FirstNetworkWord = 4;
/** Control values of the network GPIO service, and the first key number they use. */
constexpr int C_NetworkVoltages = 64;
constexpr int C_FirstNetworkControl = 65;
constexpr int C_PresetTriggerWords = 4;
constexpr int C_TriggersPerWord = 16;

/** "/CPU/Logic/Input/n", "/CPU/Logic/Output/n", "/CPU/Logic/ControlIn/n",
    "/CPU/Logic/ControlOut/n", "/CPU/Logic/PresetTrigger/n" (n counts from 1). */
std::string logic_input_key(int n);
std::string logic_output_key(int n);
std::string control_in_key(int n);
std::string control_out_key(int n);
std::string preset_trigger_key(int n);

/** The key's value as the board's unsigned long; 0 for a missing key or one that holds no
    number. */
std::uint32_t read_ulong(DataModelContainer& data, const std::string& key);
/** Stores an unsigned value silently, as the IO tasks store everything they read. */
void store_ulong(DataModelContainer& data, const std::string& key, std::uint32_t value);

/** The four 2-bit groups of a byte in reverse order: bits 7-6 trade places with 1-0, and
    5-4 with 3-2 (so input i's pair moves from the top of the byte to its bottom). */
std::uint8_t reverse_bit_pairs(std::uint8_t byte);

/** Both directions of the network GPIO service: its received logic (input words 5 to 8) and
    voltages (control-in keys 65 to 128, times 100) into the data model, and the output words
    5 to 8 and control-out keys 65 to 128 (divided by 100) out to the service. */
void mirror_network_gpio(XNetworkGPIOService& gpio, DataModelContainer& data);

/** The board logic the hardware handler holds (null without one). */
DravikPlatformLogic* installed_board_logic();
/** The card type of each slot of the board (none without a board logic). */
std::vector<int> slot_types_of(DravikPlatformLogic* logic);

/** Sends a frame to every device of the project group (the Dravik service's by default). */
using GroupSender = std::function<bool(XDravikMessage&)>;
GroupSender default_group_sender();

/** Fires the preset triggers whose bit rose since the previous call (bit k of trigger word j
    is trigger 16 j + k) and records the words; for every preset trigger that fired (type 1),
    in trigger order, the preset number it names (get_action_trigger_preset: also a number
    that recalls nothing, and -1 for a trigger without its two number bytes). */
std::vector<int> fire_preset_triggers(DravikPlatformLogic& logic, DataModelContainer& data,
                                      std::array<std::uint32_t, C_PresetTriggerWords>& last);
/** One "Set" with a "/Dev/CurrentPreset" segment per preset, in order, to the group; nothing
    for an empty list. */
void announce_presets(const std::vector<int>& presets, const GroupSender& send);
} // namespace io_steps
