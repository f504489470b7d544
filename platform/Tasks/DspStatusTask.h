#pragma once
// "DspStatus", every 2000 ms: keeps the cores' load values polled, mirrors the cores'
// overload and write-error state into the device status, reads the processor's temperature
// from the on-chip thermal monitor, raises and clears the temperature alarms, drives the fan
// in three speeds with hysteresis, and once an hour writes a status report to the daemon log.
#include "Dispatch/TimerEvent.h"

#include <cstdint>
#include <string>

class DravikPlatformLogic;

class DravikDspStatusTimerEvent : public ITimerEvent
{
public:
    /** Alarm levels: the status bit each one sets (0 for normal). */
    static constexpr std::uint32_t C_AlarmNormal = 0;
    static constexpr std::uint32_t C_AlarmUrgent = 0x8;
    static constexpr std::uint32_t C_AlarmWarning = 0x800000;
    static constexpr std::uint32_t C_AlarmAttention = 0x400000;
    /** Fan levels sent to the microcontroller. */
    static constexpr int C_FanOff = 0;
    static constexpr int C_FanLow = 1;
    static constexpr int C_FanHigh = 10;
    /** Passes between two hourly reports (one hour at 2000 ms). */
    static constexpr int C_PassesPerReport = 1800;
    static constexpr int C_SecondsPerPass = 2;

    /** The thermal monitor's register window in physical memory, and its temperature
        register (signed 8.8 fixed point, degrees Celsius). */
    static constexpr std::uint64_t C_ThermalBase = 0x31016000u;
    static constexpr std::size_t C_ThermalWindow = 4096;
    static constexpr std::size_t C_TemperatureRegister = 0x04;

    static constexpr const char* C_Core1LoadKey = "/DSP/DVKSYS10/3/1/0/0/9";
    static constexpr const char* C_Core2LoadKey = "/DSP/DVKSYS20/4/1/0/0/9";

    /** Finds the board logic, maps the thermal monitor and sets it up. Without the mapping
        the task still keeps the load polls, the overload bits and the write-error count. */
    DravikDspStatusTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms,
                              bool once);
    ~DravikDspStatusTimerEvent() override;

    void run() override;
    /** One pass of the task. */
    void pass();

    /** The alarm level of a temperature in whole degrees. */
    static std::uint32_t alarm_level(int temperature);
    /** The fan level after `previous` at a temperature in whole degrees. */
    static int fan_level(int previous, int temperature);

    bool has_thermal_window() const { return window != nullptr; }
    std::uint32_t get_alarm_level() const { return alarm; }
    int get_fan_level() const { return fan; }

private:
    void xapply_alarm(std::uint32_t level, float temperature);
    void xreport(int temperature);

    DravikPlatformLogic* logic;
    int mem_fd = 0;
    volatile std::uint32_t* window = nullptr;

    std::uint32_t alarm = C_AlarmNormal;
    int fan = C_FanOff;
    int max_temperature_hour = 0;
    int max_temperature_boot = 0;
    int fan_off_passes = 0;
    int fan_low_passes = 0;
    int fan_high_passes = 0;
    int passes = 0;
    float max_core1_load = 0;
    float max_core2_load = 0;
};
