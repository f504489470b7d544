// The IO-card steps of the serial-IO task and what both IO tasks share.
#include "Tasks/IOCardSteps.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Models/ModelSelect.h"
#include "Services/NetworkGpio.h"
#include "Tasks/SerialIOTask.h"
#include "Utility/Log.h"
#include "Utility/Util.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikService.h"

#include <cstdio>
#include <exception>

namespace io_steps
{
// A control-in card counts whatever its kind; a configurable card counts only with one of the
// listed kinds. No kind is listed both here and in is_output_card, so a card is never served as
// input and output at once.
bool is_input_card(int type, int kind)
{
    return type == C_CardControlIn ||
           (type == C_CardConfigurableLogic && (kind == 600103 || kind == 600119 || kind == 600123 || kind == 600124));
}

bool is_output_card(int type, int kind)
{
    return type == C_CardLogicOut || (type == C_CardConfigurableLogic && (kind == 600120 || kind == 600122));
}

// The numbers in these keys start at 1: slots 0 to 3 share word 1, slots 4 to 7 word 2. Callers
// holding an index from 0 add the 1 themselves.
std::string logic_input_key(int n)
{
    return "/CPU/Logic/Input/" + std::to_string(n);
}

std::string logic_output_key(int n)
{
    return "/CPU/Logic/Output/" + std::to_string(n);
}

std::string control_in_key(int n)
{
    return "/CPU/Logic/ControlIn/" + std::to_string(n);
}

std::string control_out_key(int n)
{
    return "/CPU/Logic/ControlOut/" + std::to_string(n);
}

std::string preset_trigger_key(int n)
{
    return "/CPU/Logic/PresetTrigger/" + std::to_string(n);
}

std::uint32_t read_ulong(DataModelContainer& data, const std::string& key)
{
    try
    {
        return data.get_data_to_ulong(key);
    }
    catch (const std::exception&)
    {
        // A key written with text that is no number reads as nothing set.
        return 0;
    }
}

void store_ulong(DataModelContainer& data, const std::string& key, std::uint32_t value)
{
    data.set_data(SET_DATA_SILENT, key, DataModelValue(static_cast<DataModelULong>(value)));
}

// Reverses the order of the four bit pairs and keeps the two bits within each pair: 0xB1 (10 11 00
// 01) becomes 0x4E (01 00 11 10). Applying it twice gives the original byte back.
std::uint8_t reverse_bit_pairs(std::uint8_t byte)
{
    return static_cast<std::uint8_t>((byte >> 6 & 0x03) | (byte >> 2 & 0x0C) | (byte << 2 & 0x30) | (byte << 6 & 0xC0));
}

// Copies both ways in one call: first what the network delivered goes into the input keys, then
// the output keys go to the service. The buffers start zeroed, so a position that is not filled
// reads as 0.
void mirror_network_gpio(XNetworkGPIOService& gpio, DataModelContainer& data)
{
    std::uint8_t received[XNetworkGPIOService::C_ReceivedLogicBytes] = {};
    std::uint16_t voltages[XNetworkGPIOService::C_Channels] = {};
    gpio.XreadNetworkGPIOLogic(received);
    gpio.XreadNetworkGPIOVoltage(voltages);

    // Four received bytes make one word, the first of them in the lowest eight bits.
    for (int w = 0; w < C_NetworkWords; ++w)
    {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= std::uint32_t(reverse_bit_pairs(received[4 * w + b])) << (8 * b);
        store_ulong(data, logic_input_key(C_FirstNetworkWord + 1 + w), word);
    }
    // The container holds 100 times the service's unit: a reading of 50 is stored as 5000. The
    // largest 16-bit reading gives 6553500, which fits the 32-bit value.
    for (int k = 0; k < C_NetworkVoltages; ++k)
        store_ulong(data, control_in_key(C_FirstNetworkControl + k), std::uint32_t(voltages[k]) * 100u);

    // Channel 0 of a word is bit 0; the service takes channel 0 of each byte in bit 7.
    std::uint8_t outputs[XNetworkGPIOService::C_LocalLogicBytes] = {};
    for (int w = 0; w < C_NetworkWords; ++w)
    {
        // After the reversal bit 0 stands in bit 31, so the top two bytes carry channels 0 to 15
        // and the upper half of the word is not sent. A word of 0x0101 gives the bytes 0x80 and
        // 0x80.
        const std::uint32_t reversed = Util::reverse_bits(read_ulong(data, logic_output_key(C_FirstNetworkWord + 1 + w)));
        outputs[2 * w] = static_cast<std::uint8_t>(reversed >> 24);
        outputs[2 * w + 1] = static_cast<std::uint8_t>(reversed >> 16);
    }
    gpio.XupdateNetworkGPIOLogic(outputs);

    // The opposite of the scaling above. The division drops the remainder: 5099 is sent as 50.
    std::uint16_t levels[XNetworkGPIOService::C_Channels] = {};
    for (int k = 0; k < C_NetworkVoltages; ++k)
        levels[k] = static_cast<std::uint16_t>(read_ulong(data, control_out_key(C_FirstNetworkControl + k)) / 100u);
    gpio.XupdateNetworkGPIOVoltage(levels);
}

DravikPlatformLogic* installed_board_logic()
{
    // The cast yields null when no board logic is installed or when it is of another type, so
    // callers have to test the result.
    return dynamic_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic());
}

std::vector<int> slot_types_of(DravikPlatformLogic* logic)
{
    // Without a board logic the list is empty, so loops over the slots do nothing.
    return logic != nullptr ? logic->get_slot_type() : std::vector<int>();
}

GroupSender default_group_sender()
{
    // The service is looked up when a frame is sent, not when the sender is made.
    return [](XDravikMessage& frame) { return XDravikService::XgetInstance()->XsendGroupTCPMessage(&frame); };
}

// Fires each trigger whose bit has risen since the previous call and returns the presets to
// announce, in trigger order. The caller owns the last words and must pass the same array each
// time; with a fresh one, bits that are still set would fire again.
std::vector<int> fire_preset_triggers(DravikPlatformLogic& logic, DataModelContainer& data,
                                      std::array<std::uint32_t, C_PresetTriggerWords>& last)
{
    std::vector<int> presets;
    for (int j = 0; j < C_PresetTriggerWords; ++j)
    {
        // Read once per word, so that the comparison and the stored copy use the same state. A bit
        // that an action changes meanwhile is seen on the next call.
        const std::uint32_t word = read_ulong(data, preset_trigger_key(j + 1));
        for (int k = 0; k < C_TriggersPerWord; ++k)
        {
            const std::uint32_t bit = 1u << k;
            // Only a step from 0 to 1 counts: with 0101 before and 0110 now, just bit 1 fires. Bit
            // 2 is held and bit 0 has fallen.
            if ((word & bit) == 0 || (last[static_cast<size_t>(j)] & bit) != 0)
                continue;
            // Triggers are numbered from 0 across the words, although the keys of the words start
            // at 1.
            const int trigger = C_TriggersPerWord * j + k;
            // A preset trigger is announced with the number it names, whether or not that
            // number recalled anything here.
            if (logic.do_action_trigger(trigger) == 1)
                presets.push_back(logic.get_action_trigger_preset(trigger));
        }
        // Stores cleared bits as well, which is what lets a trigger fire again after it has been
        // released.
        last[static_cast<size_t>(j)] = word;
    }
    return presets;
}

// Puts all presets of a cycle into one message, one segment each. With no preset or an empty
// sender no frame is built.
void announce_presets(const std::vector<int>& presets, const GroupSender& send)
{
    if (presets.empty() || !send)
        return;
    XDravikNumericMessage message;
    message.XinitializeMessage(DravikCommand_Set);
    for (int preset : presets)
        message.XaddNumericSegment(DravikCommand_Set, "/Dev/CurrentPreset", preset);
    send(message);
}
} // namespace io_steps

// ---- Steps of the serial-IO task ----------------------------------------------------------------

namespace
{
// The address uses twice the slot number: slot 3 is addressed as 6. The code selects the value of
// that card.
std::string usb_key(int slot, int code)
{
    return DravikPlatformLogic::generate_target_string("DSP", "DVKANLG0", 2, 3, 2 * slot, 0, code);
}

// The highest byte comes first: 00 00 01 2C gives 300. Fewer than four bytes left give 0, and a
// set top bit gives a negative number. Widening before the shift keeps the top byte out of the
// sign bit of an int.
int be32(const std::vector<std::uint8_t>& bytes, size_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    return static_cast<int>(std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                            std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3]);
}

// A byte past the end reads as 0, so a version missing from a short readout looks like a
// disconnected card.
int byte_at(const std::vector<std::uint8_t>& bytes, size_t at)
{
    return at < bytes.size() ? bytes[at] : 0;
}
} // namespace

// Takes one readout for all USB cards and passes on what differs from the container. If the
// readout fails, the keys and the remembered versions stay as they are.
void DravikSerialIOTimerEvent::read_usb()
{
    if (logic == nullptr)
        return;
    UsbReadout readout;
    if (!logic->read_usb(readout))
        return;

    DataModelContainer* data = DataModelContainer::GetInstance();
    // Stores a changed value; true when it changed.
    auto update = [data](const std::string& key, int value) {
        // An unchanged value is not stored, so listeners are not notified on each cycle and the
        // callers' prints and follow-up actions run only on a change.
        if (data->get_data_to_int(key) == value)
            return false;
        data->set_data(SET_DATA_NOTIFY, key, DataModelValue(value));
        return true;
    };

    // Counts USB cards, not slots, because the readout is packed by card. With USB cards in slots
    // 2 and 5, slot 5 is card 1: its version is in bytes 2 and 3 and its volume starts at byte 4.
    // Cards beyond the remembered versions are not served.
    size_t k = 0;
    for (int slot = 0; slot < slot_count() && k < last_version.size(); ++slot)
    {
        if (slot_types[static_cast<size_t>(slot)] != io_steps::C_CardUsb)
            continue;
        const std::array<std::uint8_t, 2> version{static_cast<std::uint8_t>(byte_at(readout.versions, 2 * k)),
                                                  static_cast<std::uint8_t>(byte_at(readout.versions, 2 * k + 1))};
        if (version != last_version[k])
        {
            if (version[0] == 0 && version[1] == 0)
                DebugMsg::print_console("USB [", slot, "] disconnected.");
            else
                std::printf("USB [%d] connected, Version = %02x.%02x\r\n", slot, version[0], version[1]);
            std::fflush(stdout);
            // Stored before the check below, so for the first card that check already sees the
            // version of this cycle.
            last_version[k] = version;
        }
        // Without the first card's firmware nothing the cards report is meaningful.
        if (last_version[0][0] == 0 && last_version[0][1] == 0)
            return;

        // While the count runs, the mute reading of the card is ignored and the count drops by one
        // per cycle. A count of 3 skips three cycles, and the fourth reads again.
        if (logic->get_hid_mute_debounce(slot) != 0)
            logic->set_hid_mute_debounce(slot, logic->get_hid_mute_debounce(slot) - 1);
        else
        {
            const std::string key = usb_key(slot, 26);
            const int value = byte_at(readout.hid_mute, k);
            if (update(key, value))
            {
                std::printf("read hid mute : %s = %d\r\n", key.c_str(), value);
                std::fflush(stdout);
                // Older card firmware does not keep the state itself: it is written back.
                if (last_version[0][0] <= 4)
                    logic->set_usb_hid_mute(slot, static_cast<std::uint8_t>(value), 0);
            }
        }

        {
            const std::string key = usb_key(slot, 27);
            const int value = byte_at(readout.hid_hook, k);
            // The echo canceller is reset only when the hook value changes to 1, not for as long
            // as it stays 1.
            if (update(key, value))
            {
                std::printf("read hid hook : %s = %d\r\n", key.c_str(), value);
                std::fflush(stdout);
                if (value == 1)
                    DspMsgHandler::GetInstance()->adi_aec_reset_aec();
            }
        }
        {
            const std::string key = usb_key(slot, 21);
            const int value = byte_at(readout.mute0, k);
            if (update(key, value))
            {
                std::printf("read usb mute : %s = %d\r\n", key.c_str(), value);
                std::fflush(stdout);
            }
        }
        update(usb_key(slot, 20), be32(readout.volume0, 4 * k));
        update(usb_key(slot, 25), byte_at(readout.mute1, k));
        update(usb_key(slot, 24), be32(readout.volume1, 4 * k));
        // Advances only for a USB card, which keeps the index in step with the packed readout.
        ++k;
    }
}

// Turns the packed records of the input cards into one control value per key and one logic word
// per four slots. Records are counted by card, keys by slot.
void DravikSerialIOTimerEvent::read_gpio()
{
    if (logic == nullptr)
        return;
    const DravikModelInfo& model = logic->get_model_info();
    const int controls = model.control_inputs_per_card;
    const size_t record_size = static_cast<size_t>(model.control_in_bytes);
    // The control values follow the logic bytes in a record, so the record size of the model has
    // to cover this offset plus two bytes per control input.
    const size_t values_at = static_cast<size_t>(model.logic_points_per_card / 4);
    const std::vector<int> kinds = logic->get_slot_ctl_type();
    std::vector<std::uint8_t> records;
    // After a failed read the control keys keep their last values, while the logic words are still
    // written, with 0.
    const bool read = logic->read_ctl_in2(records);

    DataModelContainer* data = DataModelContainer::GetInstance();
    const int slots = slot_count();
    // Every slot takes one byte of its group's word; a last group with fewer than four slots
    // is padded with empty positions so that its bytes stand where the DSP expects them.
    const int positions = (slots + 3) / 4 * 4;
    std::uint32_t accumulator = 0;
    size_t card = 0;
    for (int slot = 0; slot < positions; ++slot)
    {
        if (slot < slots)
        {
            // A slot missing from the kind list gets kind 0, which is neither an input nor an
            // output kind.
            const int kind = static_cast<size_t>(slot) < kinds.size() ? kinds[static_cast<size_t>(slot)] : 0;
            if (io_steps::is_input_card(slot_types[static_cast<size_t>(slot)], kind))
            {
                const size_t at = card * record_size;
                if (read && at + record_size <= records.size())
                {
                    for (int m = 0; m < controls; ++m)
                    {
                        const size_t v = at + values_at + 2 * static_cast<size_t>(m);
                        // Two bytes, high one first, scaled by 1000: 0x01 0x2C is 300 and is
                        // stored as 300000. The largest value, 65535000, still fits in 32 bits.
                        const std::uint32_t value = (std::uint32_t(records[v]) * 256u + records[v + 1]) * 1000u;
                        io_steps::store_ulong(*data, io_steps::control_in_key(controls * slot + m + 1), value);
                    }
                    // The byte enters at the top and moves down eight bits after each of the
                    // group's first three slots. Slot 0 thus ends in bits 0 to 7 and slot 3 stays
                    // in bits 24 to 31.
                    accumulator |= std::uint32_t(records[at]) << 24;
                }
                // Counted even when the record was not there, so that the following cards keep
                // their own places.
                ++card;
            }
        }
        if (slot % 4 == 3)
        {
            io_steps::store_ulong(*data, io_steps::logic_input_key(slot / 4 + 1), accumulator);
            // Cleared so that the next group does not inherit the bytes of this one.
            accumulator = 0;
        }
        else
            accumulator >>= 8;
    }
}

// Serves the slots in turn. The caller keeps the cursor between calls: with 12 slots a call visits
// 4 and a full round takes three calls.
void DravikSerialIOTimerEvent::write_gpio(unsigned& cursor)
{
    if (logic == nullptr)
        return;
    const int slots = slot_count();
    if (slots == 0)
        return;
    // A third of the slots per cycle, but at least one: a board with one or two slots still
    // has its outputs served.
    const int visits = std::max(1, slots / 3);
    // The caller's cursor may lie past the end of the slot list, which would index outside it.
    if (cursor >= static_cast<unsigned>(slots))
        cursor = 0;

    DataModelContainer* data = DataModelContainer::GetInstance();
    const std::vector<int> kinds = logic->get_slot_ctl_type();
    const int channels = logic->get_model_info().logic_points_per_card;
    // No slot has word -1, so the first visit reads its word; after that a word is read again only
    // when the slot group changes.
    int cached_word = -1;
    std::uint32_t word = 0;
    for (int i = 0; i < visits; ++i)
    {
        const int slot = static_cast<int>(cursor);
        cursor = (cursor + 1) % static_cast<unsigned>(slots);
        if (slot / 4 != cached_word)
        {
            cached_word = slot / 4;
            word = io_steps::read_ulong(*data, io_steps::logic_output_key(cached_word + 1));
        }
        // Each slot has four bits of its word, unlike the eight on the input side: slot 5 uses
        // bits 4 to 7 of word 2. Relay cards use the lowest two of them and serial cards the
        // lowest one.
        const std::uint8_t states = static_cast<std::uint8_t>(word >> ((slot % 4) * 4) & 0x0F);
        const int type = slot_types[static_cast<size_t>(slot)];
        const int kind = static_cast<size_t>(slot) < kinds.size() ? kinds[static_cast<size_t>(slot)] : 0;

        if (io_steps::is_output_card(type, kind))
            logic->write_ctl_out(slot, {states});
        else if (type == io_steps::C_CardSerial)
        {
            // The last states are indexed by logic point, and a serial card uses the first point
            // of its slot.
            const size_t channel = static_cast<size_t>(slot * channels);
            const std::uint8_t first = states & 1;
            if (channel < logic_out_last.size())
            {
                // The text is sent on the step from 0 to 1, not for as long as the output stays
                // on.
                if (first == 1 && logic_out_last[channel] == 0)
                {
                    const std::string trigger = DravikPlatformLogic::generate_target_string("D_B", "DVKANLG0", 2, 0, slot, 0, 5);
                    const std::vector<unsigned char> text = DataModelContainer::variant_to_vector(data->get_data(trigger));
                    if (!text.empty())
                    {
                        const std::vector<unsigned char> raw = Util::binary_str_to_u8vector(std::string(text.begin(), text.end()));
                        const DataModelValue bytes{DataModelVector(raw)};
                        // Added behind what the card has not taken yet: replacing would lose it.
                        // A text the full queue cannot take is dropped, and not reported as sent.
                        if (data->append_data(SET_DATA_SILENT, DravikPlatformLogic::serial_output_key(slot), raw))
                            if (IFrontEndLink* front_end = service_links::front_end())
                                front_end->tx_binary_value_listener(
                                    DravikPlatformLogic::generate_target_string("D_B", "DVKANLG0", 2, 0, slot, 0, 6), bytes);
                    }
                }
                // Stored whether or not a text was queued, so a dropped text is not tried again
                // until the output has gone off and on.
                logic_out_last[channel] = first;
            }
        }
        else if (type == io_steps::C_CardRelay)
            logic->set_relay_output(slot, states & 1, states >> 1 & 1);
    }
}

void DravikSerialIOTimerEvent::rw_network_gpio()
{
    if (logic == nullptr || !logic->get_model_info().network_gpio)
        return;
    // A service set on the task takes precedence over the shared instance.
    XNetworkGPIOService* gpio = network_gpio != nullptr ? network_gpio : XNetworkGPIOService::XgetInstance();
    io_steps::mirror_network_gpio(*gpio, *DataModelContainer::GetInstance());
}

void DravikSerialIOTimerEvent::do_preset_trigger()
{
    if (logic == nullptr)
        return;
    // The remembered words belong to the task, so a bit held over several cycles fires once.
    // Announcing waits until all words have been handled, which puts the presets of one cycle into
    // one message.
    const std::vector<int> presets =
        io_steps::fire_preset_triggers(*logic, *DataModelContainer::GetInstance(), preset_trigger_last);
    io_steps::announce_presets(presets, group_sender);
}
