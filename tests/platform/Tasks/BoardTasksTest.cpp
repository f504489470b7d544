// The watchdog refresh, the IP-and-password reset the board asks for, and the LEDs, each task's
// pass run against the simulated microcontroller.
#include "Tasks/IpResetTask.h"
#include "Tasks/LedTask.h"
#include "Tasks/WatchdogTask.h"

#include "Board/NetworkSetup.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/TimerEventManager.h"

#include "support/InstalledLogicFixture.h"

#include <gtest/gtest.h>

namespace
{
template <typename TTask>
std::unique_ptr<TTask> makeTask(const char* name, uint32_t interval)
{
    return std::unique_ptr<TTask>(new TTask(TimerEventManager::timerevent_thread_arg(name), name, interval, false));
}

/** Notes what the front-panel link was asked to send. */
class RecordingPanel : public IFrontPanelLink
{
public:
    void accept_new_messages(bool) override {}
    void tx_value(const std::string& key, const std::vector<unsigned char>& bytes) override
    {
        sent.emplace_back(key, bytes);
    }
    std::vector<std::pair<std::string, std::vector<unsigned char>>> sent;
};

class BoardTasksTest : public InstalledLogicFixture
{
protected:
    void SetUp() override
    {
        InstalledLogicFixture::SetUp();
        DravikK10ipResetTimerEvent::set_settle_time(std::chrono::milliseconds(0));
        service_links::install_front_panel(&panel);
    }

    void TearDown() override
    {
        service_links::install_front_panel(nullptr);
        TimerEventManager::GetInstance()->unregister_task(NetworkSetup::C_StatusTaskName);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        TimerEventManager::GetInstance()->tick(now);
        InstalledLogicFixture::TearDown();
    }

    RecordingPanel panel;
};

TEST_F(BoardTasksTest, WatchdogPassRefreshesAndSaysWhen)
{
    const auto task = makeTask<DravikK10WdtTimerEvent>("K10Wdt", 30000);
    const int before = micro->watchdog().refreshes;
    const std::string out = console([&] { task->pass(); });
    EXPECT_EQ(out.rfind("[DEBUG] Refresh WDT @ sec = ", 0), 0u) << out;
    EXPECT_NE(out.find(" and nsec = "), std::string::npos);
    EXPECT_EQ(micro->watchdog().refreshes, before + 1);
}

TEST_F(BoardTasksTest, ResetRequestRestoresNetworkDefaultsAndPasswordAndTellsTheBoard)
{
    const auto task = makeTask<DravikK10ipResetTimerEvent>("K10ipReset", 1000);
    data->set_data(SET_DATA_SILENT, "/Sys/Dhcp", 0);
    setText("/Sys/Ip", "10.9.9.9");
    setText("/Sys/Subnet", "255.0.0.0");
    setText("/Sys/Gateway", "10.0.0.1");
    setText("/Dev/Password", "pw");
    own().XsetDeviceDHCPEnabled(false);
    own().XsetDevicePassword(juce::String("pw"));

    // Without the request nothing happens.
    EXPECT_FALSE(task->pass());
    EXPECT_EQ(micro->ipResetCompleteCount(), 0);

    micro->pressResetButton();
    micro->clearBusLog();
    bool reset = false;
    const std::string out = console([&] { reset = task->pass(); });
    ASSERT_TRUE(reset);
    EXPECT_NE(out.find("[DEBUG] IP & PW reset detected\n"), std::string::npos);

    // Back to the defaults: no password, DHCP on, and the addresses DHCP then gave.
    EXPECT_EQ(text("/Dev/Password"), "");
    EXPECT_EQ(data->get_data_to_int("/Sys/Dhcp"), 1);
    EXPECT_NE(text("/Sys/Ip"), "10.9.9.9");
    EXPECT_EQ(own().XgetDevicePassword(), juce::String());
    EXPECT_TRUE(own().XgetDeviceDHCPEnabled());
    const std::vector<unsigned char> ip = NetworkSetup::address_bytes(text("/Sys/Ip"));
    const auto stored = own().XgetDeviceIP();
    EXPECT_EQ(std::vector<unsigned char>(stored.begin(), stored.end()), ip);
    const std::vector<std::string> expected{"set 128", "heartbeat 128", "info", "clear 128"};
    EXPECT_EQ(announcer.taken(), expected);
    EXPECT_EQ(micro->ipResetCompleteCount(), 1);
    // The display panel sees the reset, the new configuration and then ready again.
    EXPECT_EQ(panelStatuses(), (std::vector<int>{5, 0}));
    ASSERT_EQ(panel.sent.size(), 1u);
    EXPECT_EQ(panel.sent[0].first, "/Sys/NetworkConfig");
    EXPECT_EQ(panel.sent[0].second, NetworkSetup::configuration_value());
}

class NoDisplayBoardTasksTest : public BoardTasksTest
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.modelId = "SORNET";
        info.modelName = "SORNET";
        return info;
    }
};

TEST_F(NoDisplayBoardTasksTest, ResetWithoutDisplaySendsNoPanelTraffic)
{
    const auto task = makeTask<DravikK10ipResetTimerEvent>("K10ipReset", 1000);
    micro->pressResetButton();
    micro->clearBusLog();
    bool reset = false;
    console([&] { reset = task->pass(); });
    EXPECT_TRUE(reset);
    EXPECT_TRUE(panelStatuses().empty());
    EXPECT_TRUE(panel.sent.empty());
    EXPECT_EQ(micro->ipResetCompleteCount(), 1);
}

TEST_F(BoardTasksTest, LedsShowClipBeforeSignalAndTheLink)
{
    const auto task = makeTask<DravikLedsTimerEvent>("Leds", 200);
    const struct
    {
        DataModelULong inClip, inSignal, outClip, outSignal;
        int led0, led1;
    } cases[] = {{0, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 1, 0}, {3, 5, 0, 7, 2, 1}, {3, 0, 1, 1, 2, 2}};
    for (const auto& c : cases)
    {
        data->set_data(SET_DATA_SILENT, "/CPU/Input/Clip/1", c.inClip);
        data->set_data(SET_DATA_SILENT, "/CPU/Input/SP/1", c.inSignal);
        data->set_data(SET_DATA_SILENT, "/CPU/Output/Clip/1", c.outClip);
        data->set_data(SET_DATA_SILENT, "/CPU/Output/SP/1", c.outSignal);
        task->pass();
        EXPECT_EQ(micro->led(0), c.led0);
        EXPECT_EQ(micro->led(1), c.led1);
        EXPECT_EQ(micro->led(2), NetworkMisc::check_link_status("eth0") ? 1 : 2);
    }
}

TEST_F(NoDisplayBoardTasksTest, SignalAndClipPanelGetsTheFourValuesAsOneRecord)
{
    const auto task = makeTask<DravikLedsTimerEvent>("Leds", 200);
    data->set_data(SET_DATA_SILENT, "/CPU/Input/Clip/1", static_cast<DataModelULong>(0x01020304));
    data->set_data(SET_DATA_SILENT, "/CPU/Input/SP/1", static_cast<DataModelULong>(5));
    data->set_data(SET_DATA_SILENT, "/CPU/Output/Clip/1", static_cast<DataModelULong>(0));
    data->set_data(SET_DATA_SILENT, "/CPU/Output/SP/1", static_cast<DataModelULong>(0xFF));
    task->pass();
    const dravik::host::MicroBytes expected{1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(micro->signalClipRecord(), expected);
}
} // namespace
