#include "Tasks/LogicIOTask.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Models/ModelSelect.h"
#include "Services/NetworkGpio.h"
#include "Utility/Log.h"


DravikLogicIOTimerEvent::DravikLogicIOTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                 std::uint32_t interval_ms, bool once)
    : DravikLogicIOTimerEvent(io_steps::installed_board_logic(), arg, name, interval_ms, once)
{
}

DravikLogicIOTimerEvent::DravikLogicIOTimerEvent(DravikPlatformLogic* board, const orvane_linux::thread_arg& arg,
                                                 const std::string& name, std::uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(board), slot_types(io_steps::slot_types_of(board)),
      group_sender(io_steps::default_group_sender())
{
}

DravikLogicIOTimerEvent::~DravikLogicIOTimerEvent() = default;

void DravikLogicIOTimerEvent::run()
{
    run_each_wakeup("DravikLogicIOTimerEvent::run", [this] { pass(); });
}

void DravikLogicIOTimerEvent::pass()
{
    if (logic == nullptr)
        return;
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    if (!dsp->is_netlist_ok() || !dsp->is_subscription_enable())
        return;
    ++pass_count;

    io_cards();

    DataModelContainer* data = DataModelContainer::GetInstance();
    if (logic->get_model_info().network_gpio)
    {
        XNetworkGPIOService* gpio = network_gpio != nullptr ? network_gpio : XNetworkGPIOService::XgetInstance();
        io_steps::mirror_network_gpio(*gpio, *data);
    }

    const std::vector<int> presets = io_steps::fire_preset_triggers(*logic, *data, preset_trigger_last);
    io_steps::announce_presets(presets, group_sender);
}

void DravikLogicIOTimerEvent::io_cards()
{
    const DravikModelInfo& model = logic->get_model_info();
    const int channels = model.logic_points_per_card;
    const int controls = model.control_inputs_per_card;
    if (channels <= 0)
        return;
    const size_t logic_bytes = static_cast<size_t>(channels / 4);
    const size_t record_size = static_cast<size_t>(model.control_in_bytes);
    const bool output_pass = pass_count % C_OutputEveryPasses == 0;
    const std::vector<int> kinds = logic->get_slot_ctl_type();
    DataModelContainer* data = DataModelContainer::GetInstance();

    const int slots = static_cast<int>(slot_types.size());
    int group = 0;
    int sum = 0;
    std::uint32_t output_word = 0;
    std::uint32_t input_word = 0;
    // A last group with fewer cards than its sixteen channels take is walked to its end with
    // empty positions: its input word is stored too, each card's bytes where they belong.
    for (int slot = 0; slot < slots || sum % io_steps::C_ChannelsPerWord != 0; ++slot)
    {
        if (sum % io_steps::C_ChannelsPerWord == 0 && output_pass)
            output_word = io_steps::read_ulong(*data, io_steps::logic_output_key(group + 1));

        if (slot < slots)
        {
            const int type = slot_types[static_cast<size_t>(slot)];
            const int kind = static_cast<size_t>(slot) < kinds.size() ? kinds[static_cast<size_t>(slot)] : 0;
            if (io_steps::is_input_card(type, kind))
            {
                std::vector<std::uint8_t> record;
                if (logic->read_ctl_in(slot, record) && record.size() >= record_size &&
                    record.size() >= logic_bytes + 2 * static_cast<size_t>(controls))
                {
                    for (int u = 0; u < controls; ++u)
                    {
                        const size_t at = logic_bytes + 2 * static_cast<size_t>(u);
                        const std::uint32_t value = (std::uint32_t(record[at]) * 256u + record[at + 1]) * 1000u;
                        io_steps::store_ulong(*data, io_steps::control_in_key(slot * controls + u + 1), value);
                    }
                    for (size_t k = 0; k < logic_bytes; ++k)
                        input_word = (k != 0 ? input_word >> 8 : input_word) | std::uint32_t(record[k]) << 24;
                }
            }
            else if (io_steps::is_output_card(type, kind) && output_pass)
            {
                std::vector<std::uint8_t> outputs(logic_bytes);
                for (size_t k = 0; k < logic_bytes; ++k)
                {
                    if (k != 0)
                        output_word >>= 4;
                    outputs[k] = static_cast<std::uint8_t>(output_word & 0x0F);
                }
                logic->write_ctl_out(slot, outputs);
            }
        }

        sum += channels;
        if (sum % io_steps::C_ChannelsPerWord == 0)
        {
            io_steps::store_ulong(*data, io_steps::logic_input_key(group + 1), input_word);
            ++group;
            input_word = 0;
        }
        else if (sum % 4 == 0)
        {
            output_word >>= 4;
            input_word >>= 8;
        }
    }
}
