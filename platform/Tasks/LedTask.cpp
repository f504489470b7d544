#include "Tasks/LedTask.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Models/ModelSelect.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"

#include <exception>
#include <vector>

namespace
{
const char* const C_InputClipKey = "/CPU/Input/Clip/1";
const char* const C_InputSignalKey = "/CPU/Input/SP/1";
const char* const C_OutputClipKey = "/CPU/Output/Clip/1";
const char* const C_OutputSignalKey = "/CPU/Output/SP/1";
constexpr int C_NetworkLed = 2;

std::uint32_t read_ulong(DataModelContainer* data, const char* key)
{
    try
    {
        return data->get_data_to_ulong(key);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}
} // namespace

DravikLedsTimerEvent::DravikLedsTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                           uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(Platform::GetInstance()->GetDravikLogic())
{
}

DravikLedsTimerEvent::~DravikLedsTimerEvent() = default;

void DravikLedsTimerEvent::run()
{
    run_each_wakeup("DravikLedsTimerEvent::run", [this] { pass(); });
}

std::uint8_t DravikLedsTimerEvent::led_value(std::uint32_t clip, std::uint32_t signal)
{
    return clip != 0 ? C_LedClip : signal != 0 ? C_LedSignal : C_LedOff;
}

void DravikLedsTimerEvent::pass()
{
    if (logic == nullptr)
        return;
    DataModelContainer* data = DataModelContainer::GetInstance();
    const std::uint32_t inClip = read_ulong(data, C_InputClipKey);
    const std::uint32_t inSignal = read_ulong(data, C_InputSignalKey);
    const std::uint32_t outClip = read_ulong(data, C_OutputClipKey);
    const std::uint32_t outSignal = read_ulong(data, C_OutputSignalKey);

    if (logic->get_model_info().frontpanel_type == 2)
    {
        std::vector<std::uint8_t> record;
        for (std::uint32_t word : {inClip, inSignal, outClip, outSignal})
            for (int shift = 24; shift >= 0; shift -= 8)
                record.push_back(static_cast<std::uint8_t>(word >> shift));
        logic->set_io_sp_clip(record);
    }
    else
    {
        logic->set_k10_led(0, led_value(inClip, inSignal));
        logic->set_k10_led(1, led_value(outClip, outSignal));
    }
    logic->set_k10_led(C_NetworkLed, NetworkMisc::check_link_status("eth0") ? C_NetworkUp : C_NetworkDown);
}
