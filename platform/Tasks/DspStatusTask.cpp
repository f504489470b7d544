/*
 * Turns the processor's load and temperature readings into status bits, alarms, a fan speed and a
 * periodic log report. The constructor tries to map the monitor's registers; a null window
 * afterwards marks that this failed, and a pass then stops after the load and error part. With a
 * window, a pass goes on from the temperature to the alarm, the fan, the statistics and, after
 * enough passes, the report. The report reads back what the pass has put into the container and
 * the status flags, so it has to come last.
 */
#include "Tasks/DspStatusTask.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include "board/XDeviceIo.h"
#include "setting/XSystemSetting.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <sstream>

namespace
{
// Set-up of the thermal monitor: register offset and value, in this order.
constexpr std::pair<std::size_t, std::uint32_t> C_ThermalSetup[] = {
    {0x10, 24}, {0x18, 8}, {0x0C, 39}, {0x14, 4}, {0x20, 0}, {0x28, 2048}, {0x08, 1}, {0x00, 1}};
constexpr std::uint32_t C_ThermalEnable = 0x8;

constexpr std::uint16_t C_MicroOverheatCode = 0x200;

const char* const C_Overflow1Key = "/CPU/Mips/Overflow/1";
const char* const C_Overflow2Key = "/CPU/Mips/Overflow/2";
const char* const C_WriteErrorKey = "/CPU/DspErr/Write";
const char* const C_TemperatureKey = "/CPU/Temperature";

DataModelULong read_ulong(DataModelContainer* data, const char* key)
{
    // A value that cannot be converted counts as no overflow, so the pass goes on with its other
    // steps instead of ending in an exception.
    try
    {
        return data->get_data_to_ulong(key);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// Takes a plain number because callers pass both the flag enumerators and the class's alarm
// constants, which are status bits themselves. Passing false clears the bit.
void set_status(std::uint32_t bit, bool on)
{
    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(static_cast<OrvaneDeviceStatusFlag>(bit), on);
}

const char* yes_no(bool on)
{
    return on ? "Yes" : "No";
}
} // namespace

DravikDspStatusTimerEvent::DravikDspStatusTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                     uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(Platform::GetInstance()->GetDravikLogic())
{
    // O_SYNC asks for an uncached mapping, so that register accesses reach the hardware.
    mem_fd = dravik::io::open("/dev/mem", O_RDWR | O_SYNC);
    if (mem_fd < 0)
    {
        // 0 stands for "no descriptor" in this class; the destructor closes any other value.
        mem_fd = 0;
        return;
    }
    // A file standing in for physical memory must reach the window, or reading it would
    // fault; the real device has no size.
    struct stat info{};
    // The window ends at 0x31016000 + 4096 = 0x31017000, so a regular file needs at least that
    // many bytes.
    const bool short_file = ::fstat(mem_fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            static_cast<std::uint64_t>(info.st_size) < C_ThermalBase + C_ThermalWindow;
    // mmap demands an offset on a page boundary; the base is a multiple of 4096.
    void* mapped = short_file ? MAP_FAILED
                              : ::mmap(nullptr, C_ThermalWindow, PROT_READ | PROT_WRITE, MAP_SHARED, mem_fd,
                                       static_cast<off_t>(C_ThermalBase));
    if (mapped == MAP_FAILED)
    {
        dravik::io::close(mem_fd);
        mem_fd = 0;
        return;
    }
    window = static_cast<volatile std::uint32_t*>(mapped);
    // The table gives byte offsets, while the window is an array of 32-bit words: offset 0x10 is
    // element 4. Access through the volatile pointer keeps the writes in table order.
    for (const auto& step : C_ThermalSetup)
        window[step.first / 4] = step.second;
    // Reads the register back and adds one bit, keeping what the last step of the table left in
    // register 0.
    window[0] = window[0] | C_ThermalEnable;
}

DravikDspStatusTimerEvent::~DravikDspStatusTimerEvent()
{
    // munmap does not accept a volatile pointer, hence the cast.
    if (window != nullptr)
        ::munmap(const_cast<std::uint32_t*>(window), C_ThermalWindow);
    if (mem_fd != 0)
        dravik::io::close(mem_fd);
}

void DravikDspStatusTimerEvent::run()
{
    run_each_wakeup("DravikDspStatusTimerEvent::run", [this] { pass(); });
}

std::uint32_t DravikDspStatusTimerEvent::alarm_level(int temperature)
{
    // Tested from the hottest level down, so the first match decides: 70 is urgent, 69 is a
    // warning and 49 is normal. There is no hysteresis here, unlike in fan_level.
    if (temperature >= 70)
        return C_AlarmUrgent;
    if (temperature >= 60)
        return C_AlarmWarning;
    if (temperature >= 50)
        return C_AlarmAttention;
    return C_AlarmNormal;
}

int DravikDspStatusTimerEvent::fan_level(int previous, int temperature)
{
    // Once running, the fan keeps its speed one degree below the threshold that started it.
    const int high = previous == C_FanHigh ? 59 : 60;
    // From off, 49 stays off and 50 starts the low speed; once running, 49 still gives low and 48
    // switches off. In the same way high starts at 60, holds at 59 and falls to low at 58. Without
    // the gap a temperature wavering around a threshold would switch the fan on each pass.
    const int low = previous == C_FanOff ? 50 : 49;
    if (temperature >= high)
        return C_FanHigh;
    if (temperature >= low)
        return C_FanLow;
    return C_FanOff;
}

void DravikDspStatusTimerEvent::pass()
{
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    DataModelContainer* data = DataModelContainer::GetInstance();

    // Asked for again on each pass; xreport later reads the loads from the container under these
    // same keys.
    dsp->add_dynamic_subscription(C_Core1LoadKey);
    dsp->add_dynamic_subscription(C_Core2LoadKey);
    set_status(DEVICE_STATUS_DSP_CORE1_OVERLOAD, read_ulong(data, C_Overflow1Key) != 0);
    set_status(DEVICE_STATUS_DSP_CORE2_OVERLOAD, read_ulong(data, C_Overflow2Key) != 0);
    data->set_data(SET_DATA_SILENT, C_WriteErrorKey, static_cast<DataModelULong>(dsp->get_write_err_count()));

    // Everything below needs a temperature. The pass counter is below too, so without a window no
    // report is written.
    if (window == nullptr)
        return;

    const float celsius = Util::fixed_point_to_float(window[C_TemperatureRegister / 4]);
    // The cast cuts toward zero: 59.9 degrees counts as 59 for the alarm and the fan, while the
    // alarm text keeps the fraction.
    const int t = static_cast<int>(celsius);
    data->set_data(SET_DATA_SILENT, C_TemperatureKey, t);

    // Only a change of level touches the status bits, the microcontroller and the log. The stored
    // level starts at normal, so a cool start reports nothing.
    const std::uint32_t level = alarm_level(t);
    if (level != alarm)
    {
        alarm = level;
        xapply_alarm(level, celsius);
    }

    // The previous level is fed back in as the memory of the hysteresis. Unlike the alarm, the
    // speed is sent on each pass, changed or not.
    fan = fan_level(fan, t);
    if (logic != nullptr)
        logic->set_k10_fan_speed(static_cast<std::uint8_t>(fan));
    // Both maxima start from 0, so temperatures below zero do not show in them.
    max_temperature_hour = std::max(max_temperature_hour, t);
    max_temperature_boot = std::max(max_temperature_boot, t);
    // Exactly one counter grows per pass, so the three add up to the passes of the cycle.
    if (fan == C_FanOff)
        ++fan_off_passes;
    else if (fan == C_FanLow)
        ++fan_low_passes;
    else
        ++fan_high_passes;

    // The report prints these counters, so it must run before they are reset. The maximum since
    // boot is kept.
    if (++passes >= C_PassesPerReport)
    {
        xreport(t);
        passes = 0;
        max_temperature_hour = 0;
        fan_off_passes = fan_low_passes = fan_high_passes = 0;
    }
}

void DravikDspStatusTimerEvent::xapply_alarm(std::uint32_t level, float temperature)
{
    // All three bits are written on each change, so at most one of them stays set: going from
    // warning to urgent sets the one and clears the other. The microcontroller is told 1 for
    // urgent and 0 for the other levels.
    set_status(C_AlarmUrgent, level == C_AlarmUrgent);
    set_status(C_AlarmWarning, level == C_AlarmWarning);
    set_status(C_AlarmAttention, level == C_AlarmAttention);
    if (logic != nullptr)
        logic->set_k10_status(C_MicroOverheatCode, level == C_AlarmUrgent ? 1 : 0);

    const char* text = level == C_AlarmUrgent    ? "Urgent: TMU = "
                       : level == C_AlarmWarning ? "Warning: TMU = "
                       : level == C_AlarmAttention ? "Attention: TMU = "
                                                   : "Normal: TMU = ";
    std::ostringstream line;
    line << text << temperature;
    DebugMsg::print_console(line.str());
    log_inst.print<logging::debug>(line.str());
}

void DravikDspStatusTimerEvent::xreport(int temperature)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    // One snapshot serves both the temperature mark and the yes/no lines, so they agree with each
    // other. The alarm bits in it are current because pass() applies a new level before it
    // reports.
    const std::uint32_t status = XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag();

    const char* mark = (status & C_AlarmUrgent) != 0       ? "C [OVERHEAT]"
                       : (status & C_AlarmWarning) != 0    ? "C [WARNING]"
                       : (status & C_AlarmAttention) != 0  ? "C [ATTENTION]"
                                                           : "C";
    log_inst.print<logging::debug>("*** Periodic Data (cycle = ", C_PassesPerReport * C_SecondsPerPass, " sec) ***");
    log_inst.print<logging::debug>("Parameter changed (cycle): ", data->get_num_of_change(),
                                   "  Parameter changed (boot): ", data->get_num_of_change_since_boot());
    log_inst.print<logging::debug>("Current Temp: ", temperature, mark, "   Max Temp (cycle): ", max_temperature_hour,
                                   "C   Max Temp (boot): ", max_temperature_boot, "C");
    log_inst.print<logging::debug>("Current Fan speed: ", fan);
    log_inst.print<logging::debug>("Fan Off Time: ", C_SecondsPerPass * fan_off_passes,
                                   "s  Fan Low Time: ", C_SecondsPerPass * fan_low_passes,
                                   "s  Fan High Time: ", C_SecondsPerPass * fan_high_passes, "s");

    // The container holds the load in thousandths of a percent: 45250 is printed as 45.25.
    const float core1 = static_cast<float>(data->get_data_to_int(C_Core1LoadKey)) / 1000.0f;
    max_core1_load = std::max(max_core1_load, core1);
    log_inst.print<logging::debug>("Current DSP Core 1 MIPS: ", core1, "%   Max MIPS (cycle): ", std::max(core1, 0.0f),
                                   "%   Max MIPS (boot): ", max_core1_load, "%");
    const float core2 = static_cast<float>(data->get_data_to_int(C_Core2LoadKey)) / 1000.0f;
    max_core2_load = std::max(max_core2_load, core2);
    log_inst.print<logging::debug>("Current DSP Core 2 MIPS: ", core2, "%   Max MIPS (cycle): ", std::max(core2, 0.0f),
                                   "%   Max MIPS (boot): ", max_core2_load, "%");
    log_inst.print<logging::debug>("DSP Status: ");
    log_inst.print<logging::debug>("  Packet Write Error: ", data->get_data_to_int(C_WriteErrorKey));
    log_inst.print<logging::debug>("  Netlist Error: ", yes_no((status & DEVICE_STATUS_DSP_ERROR) != 0));
    log_inst.print<logging::debug>("  Core 1 MIPS Overflow: ", yes_no((status & DEVICE_STATUS_DSP_CORE1_OVERLOAD) != 0));
    log_inst.print<logging::debug>("  Core 2 MIPS Overflow: ", yes_no((status & DEVICE_STATUS_DSP_CORE2_OVERLOAD) != 0));
    log_inst.print<logging::debug>("*****************************************");
    // Comes after the count was printed above, so that the next cycle counts from zero.
    data->reset_num_of_change();
}
