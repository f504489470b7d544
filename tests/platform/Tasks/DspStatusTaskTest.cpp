// "DspStatus": temperature alarms and fan hysteresis from the thermal monitor's register in the
// simulated "/dev/mem", the overload and write-error mirrors, and the hourly report.
#include "Tasks/DspStatusTask.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/TimerEventManager.h"

#include "support/InstalledLogicFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Task = DravikDspStatusTimerEvent;

class DspStatusTaskTest : public InstalledLogicFixture
{
protected:
    void SetUp() override
    {
        InstalledLogicFixture::SetUp();
        memPath = deviceFile("/dev/mem").getFullPathName().toStdString();
        deviceFile("/dev").createDirectory();
        const int fd = ::open(memPath.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        struct stat info{};
        ASSERT_EQ(::fstat(fd, &info), 0);
        if (static_cast<std::uint64_t>(info.st_size) < Task::C_ThermalBase + Task::C_ThermalWindow)
        {
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(Task::C_ThermalBase + Task::C_ThermalWindow)), 0);
        }
        ::close(fd);
    }

    std::unique_ptr<Task> makeTask()
    {
        return std::unique_ptr<Task>(new Task(TimerEventManager::timerevent_thread_arg("DspStatus"), "DspStatus", 2000, false));
    }

    std::uint32_t reg(std::size_t offset) const
    {
        std::uint32_t value = 0;
        const int fd = ::open(memPath.c_str(), O_RDONLY);
        EXPECT_EQ(::pread(fd, &value, 4, static_cast<off_t>(Task::C_ThermalBase + offset)), 4);
        ::close(fd);
        return value;
    }

    void setRegister(std::uint32_t raw) const
    {
        const int fd = ::open(memPath.c_str(), O_RDWR);
        ASSERT_EQ(::pwrite(fd, &raw, 4, static_cast<off_t>(Task::C_ThermalBase + Task::C_TemperatureRegister)), 4);
        ::close(fd);
    }

    void setTemperature(int celsius) const { setRegister(static_cast<std::uint32_t>(celsius) << 8); }

    std::uint32_t status() const { return XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag(); }

    std::string memPath;
};

TEST_F(DspStatusTaskTest, ConstructionSetsTheThermalMonitorUp)
{
    const auto task = makeTask();
    ASSERT_TRUE(task->has_thermal_window());
    const std::pair<std::size_t, std::uint32_t> expected[] = {{0x10, 24}, {0x18, 8}, {0x0C, 39}, {0x14, 4},
                                                               {0x20, 0},  {0x28, 2048}, {0x08, 1}, {0x00, 9}};
    for (const auto& e : expected)
        EXPECT_EQ(reg(e.first), e.second) << "offset " << e.first;
}

TEST_F(DspStatusTaskTest, AlarmsAndFanFollowTheTemperatureWithOneLinePerChange)
{
    const auto task = makeTask();
    const struct
    {
        int celsius;
        const char* line;
        std::uint32_t bits;
        int fan;
    } passes[] = {
        {55, "Attention: TMU = 55", 0x400000, 1}, {62, "Warning: TMU = 62", 0x800000, 10},
        {65, nullptr, 0x800000, 10},             {58, "Attention: TMU = 58", 0x400000, 1},
        {48, "Normal: TMU = 48", 0, 0},           {71, "Urgent: TMU = 71", 0x8, 10},
    };
    for (const auto& p : passes)
    {
        SCOPED_TRACE(p.celsius);
        setTemperature(p.celsius);
        const std::string out = console([&] { task->pass(); });
        EXPECT_EQ(out, p.line == nullptr ? std::string() : "[DEBUG] " + std::string(p.line) + "\n");
        EXPECT_EQ(status() & 0xC00008u, p.bits);
        EXPECT_EQ(task->get_fan_level(), p.fan);
        EXPECT_EQ(micro->fanSpeed(), p.fan);
        EXPECT_EQ(data->get_data_to_int("/CPU/Temperature"), p.celsius);
    }
    const auto texts = daemonLogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Warning: TMU = 62"), 1);
    EXPECT_EQ(writesOf(dravik::micro::C_cmdStatus, {0x02, 0x00, 1}), 1u);
}

TEST_F(DspStatusTaskTest, FanKeepsItsSpeedOneDegreeBelowTheThresholdThatStartedIt)
{
    const struct
    {
        int previous;
        int celsius;
        int next;
    } table[] = {{0, 60, 10}, {0, 59, 1}, {0, 50, 1}, {0, 49, 0}, {1, 60, 10}, {1, 59, 1}, {1, 49, 1},
                 {1, 48, 0},  {10, 59, 10}, {10, 58, 1}, {10, 49, 1}, {10, 48, 0}};
    for (const auto& row : table)
        EXPECT_EQ(Task::fan_level(row.previous, row.celsius), row.next) << row.previous << " at " << row.celsius;
}

TEST_F(DspStatusTaskTest, NegativeFixedPointTemperatureIsStoredAsItsWholeDegrees)
{
    const auto task = makeTask();
    setRegister(0xFF80); // -0.5 degrees
    const std::string out = console([&] { task->pass(); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(data->get_data_to_int("/CPU/Temperature"), 0);
    EXPECT_EQ(task->get_alarm_level(), Task::C_AlarmNormal);
    EXPECT_EQ(task->get_fan_level(), Task::C_FanOff);
}

TEST_F(DspStatusTaskTest, OverloadBitsAndWriteErrorsAreMirroredEvenWithoutTheThermalMonitor)
{
    // The fan runs at low speed beforehand: without the monitor nothing changes it.
    ASSERT_TRUE(logic->set_k10_fan_speed(static_cast<std::uint8_t>(Task::C_FanLow)));
    // A memory file too short for the window (the simulated cores keep their own mapping of
    // the real one, moved aside meanwhile).
    const std::string aside = memPath + ".aside";
    ASSERT_EQ(::rename(memPath.c_str(), aside.c_str()), 0);
    ASSERT_TRUE(dravik::test::writeText(deviceFile("/dev/mem"), std::string(4096, '\0')));
    std::unique_ptr<Task> task;
    // The task goes on without the monitor and says nothing of it.
    EXPECT_EQ("", console([&] { task = makeTask(); }));
    ASSERT_EQ(::rename(aside.c_str(), memPath.c_str()), 0);
    EXPECT_FALSE(task->has_thermal_window());
    data->set_data(SET_DATA_SILENT, "/CPU/Mips/Overflow/1", static_cast<DataModelULong>(1));
    data->set_data(SET_DATA_SILENT, "/CPU/Mips/Overflow/2", static_cast<DataModelULong>(0));
    console([&] { task->pass(); });
    EXPECT_NE(status() & DEVICE_STATUS_DSP_CORE1_OVERLOAD, 0u);
    EXPECT_EQ(status() & DEVICE_STATUS_DSP_CORE2_OVERLOAD, 0u);
    EXPECT_TRUE(data->is_exist("/CPU/DspErr/Write"));
    EXPECT_EQ(data->get_data_to_int("/CPU/DspErr/Write"), 0);
    EXPECT_EQ(micro->fanSpeed(), Task::C_FanLow);

    data->set_data(SET_DATA_SILENT, "/CPU/Mips/Overflow/1", static_cast<DataModelULong>(0));
    console([&] { task->pass(); });
    EXPECT_EQ(status() & DEVICE_STATUS_DSP_CORE1_OVERLOAD, 0u);
}

TEST_F(DspStatusTaskTest, WithoutMemoryDeviceTheTaskSaysNothingAndDrivesNoFan)
{
    // The fan runs at high speed beforehand: a task that drove it without a temperature would
    // set it off.
    ASSERT_TRUE(logic->set_k10_fan_speed(static_cast<std::uint8_t>(Task::C_FanHigh)));
    ASSERT_EQ(micro->fanSpeed(), Task::C_FanHigh);
    const std::string aside = memPath + ".aside";
    ASSERT_EQ(::rename(memPath.c_str(), aside.c_str()), 0);
    std::unique_ptr<Task> task;
    const std::string made = console([&] { task = makeTask(); });
    ASSERT_EQ(::rename(aside.c_str(), memPath.c_str()), 0);
    EXPECT_EQ("", made);
    EXPECT_FALSE(task->has_thermal_window());
    console([&] { task->pass(); });
    EXPECT_EQ(micro->fanSpeed(), Task::C_FanHigh);
}

TEST_F(DspStatusTaskTest, HourlyReportAccountsForEveryPass)
{
    const auto task = makeTask();
    console([&] {
        for (int i = 0; i < Task::C_PassesPerReport; ++i)
        {
            if (i % 200 == 0)
                setTemperature(i < 600 ? 45 : i < 1200 ? 55 : 65);
            task->pass();
        }
    });
    const auto texts = daemonLogTexts();
    const auto head = std::find(texts.begin(), texts.end(), "*** Periodic Data (cycle = 3600 sec) ***");
    ASSERT_NE(head, texts.end());
    ASSERT_GE(texts.end() - head, 13);
    EXPECT_EQ(head[2], "Current Temp: 65C [WARNING]   Max Temp (cycle): 65C   Max Temp (boot): 65C");
    EXPECT_EQ(head[3], "Current Fan speed: 10");
    EXPECT_EQ(head[4], "Fan Off Time: 1200s  Fan Low Time: 1200s  Fan High Time: 1200s");
    EXPECT_EQ(head[5], "Current DSP Core 1 MIPS: 0%   Max MIPS (cycle): 0%   Max MIPS (boot): 0%");
    EXPECT_EQ(head[7], "DSP Status: ");
    EXPECT_EQ(head[8], "  Packet Write Error: 0");
    EXPECT_EQ(head[9], "  Netlist Error: No");
    EXPECT_EQ(head[12], "*****************************************");
}
} // namespace
