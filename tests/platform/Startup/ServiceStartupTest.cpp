// Steps of the post-start sequence on the simulated board, and the entry's reading of the boot
// option.
#include "Startup/ServiceStartup.h"

#include "Board/Platform.h"
#include "Commands/NetlistRunCommand.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/TimerEventManager.h"
#include "Services/Dravik3rdPartyControl.h"
#include "Services/FrontPanel.h"
#include "Services/Scheduler.h"
#include "Services/SerialBridge.h"
#include "Startup/DaemonLinks.h"
#include "service/XExternalControlServer.h"

#include "support/InstalledLogicFixture.h"
#include "support/TextControlTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
class ServiceStartupTest : public InstalledLogicFixture
{
protected:
    void TearDown() override
    {
        TimerEventManager::GetInstance()->unregister_task("K10Wdt");
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        TimerEventManager::GetInstance()->tick(now);
        InstalledLogicFixture::TearDown();
    }
};

TEST_F(ServiceStartupTest, OnlyBootOptionOneArmsTheWatchdogAndRefreshesIt)
{
    std::string out = console([&] { service_startup::init_watchdog(*logic, 0); });
    EXPECT_EQ(out, "[DEBUG] Watchdog Disabled.\n");
    EXPECT_FALSE(micro->watchdog().enabled);
    EXPECT_FALSE(TimerEventManager::GetInstance()->task_exist("K10Wdt"));

    out = console([&] { service_startup::init_watchdog(*logic, 1); });
    EXPECT_EQ(out, "[DEBUG] Watchdog Enabled.\n");
    EXPECT_TRUE(micro->watchdog().enabled);
    EXPECT_TRUE(TimerEventManager::GetInstance()->task_exist("K10Wdt"));
}

TEST_F(ServiceStartupTest, NoPowerOnPresetMarksTheLastPowerOffValuesOnADisplayModel)
{
    data->set_data(SET_DATA_SILENT, "/Dev/PowerOnPreset", 1000);
    const std::string out = console([&] { service_startup::apply_power_on_preset(*logic); });
    EXPECT_EQ(out, "[DEBUG] Power on Preset #: 1000\n");
    EXPECT_EQ(text("/Dev/ActivePresetName"), "***  last power off value   ***");
    EXPECT_EQ(text("/Dev/SelectedPresetName"), "/") << "no preset 0 to name";
}

// The selected name is "/" and the whole 32-byte name field of preset 0, its NUL padding
// included, as the netlist run sets it.
TEST_F(ServiceStartupTest, WithoutPowerOnPresetTheSelectedNameCarriesPresetZerosWholeNameField)
{
    std::string preset(80, '\0');
    const std::string name = "Morning";
    preset.replace(7, name.size(), name);
    ASSERT_TRUE(writeDevice("/root/data/dravik_preset_0", preset));
    data->set_data(SET_DATA_SILENT, "/Dev/PowerOnPreset", 1000);
    console([&] { service_startup::apply_power_on_preset(*logic); });
    std::string expected = "/Morning";
    expected.resize(1 + 32, '\0');
    EXPECT_EQ(text("/Dev/SelectedPresetName"), expected);
}

TEST_F(ServiceStartupTest, UpgradeFoldersAreCreatedOnlyWhenMissing)
{
    ASSERT_TRUE(deviceFile("/root/tmp/io_fw").createDirectory());
    const std::string out = console([] { service_startup::prepare_upgrade_folders(); });
    EXPECT_EQ(out, "[DEBUG] Creating folder: /root/tmp/board\n");
    EXPECT_TRUE(deviceFile("/root/tmp/board").isDirectory());
    const auto lines = shellLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "mkdir /root/tmp/board"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "mkdir /root/tmp/io_fw"), 0);
}

TEST_F(ServiceStartupTest, LastUpgradeSetsOrClearsTheFirmwareErrorBit)
{
    const auto errorBit = [] {
        return (XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag() & DEVICE_STATUS_FW_UPGRADE_ERROR) != 0;
    };
    ASSERT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", "[CPU] Update Failed\n"));
    console([&] { service_startup::report_last_upgrade(*logic); });
    EXPECT_TRUE(errorBit());
    EXPECT_FALSE(deviceFile("/root/tmp/dravik_upgrade.log").exists());

    ASSERT_TRUE(writeDevice("/root/tmp/dravik_upgrade.log", "[CPU] Update Successful [4.10.0 -> ]\n"));
    console([&] { service_startup::report_last_upgrade(*logic); });
    EXPECT_FALSE(errorBit());
}

TEST_F(ServiceStartupTest, LinkedIoServicesArePausedAndReloadedByTheNetlistCommands)
{
    daemon_links::plug(*logic);
    NetlistServices& services = NetlistServices::current();
    DravikSerial* bridge = DravikSerial::GetInstance();
    services.pause_serial_bridge(true);
    EXPECT_FALSE(bridge->is_paused()) << "nothing is plugged in yet: the bridge does not run";

    bridge->start(nullptr);
    ASSERT_TRUE(dravik::test::eventually([&] { return bridge->is_running(); }));
    services.pause_serial_bridge(true);
    EXPECT_TRUE(bridge->is_paused());
    services.pause_serial_bridge(false);
    EXPECT_FALSE(bridge->is_paused());

    // A schedule uploaded with the new netlist is read when the netlist runs.
    ASSERT_TRUE(writeDevice("/root/data/scheduler.conf",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n <SCHEDULE_LIST>\n"
                            "  <SCHEDULE TYPE=\"Daily\" PRESET=\"3\" START_DATE=\"2024-01-01\" END_DATE=\"2030-12-31\" "
                            "TIME=\"07:00\" MONTH=\"1\" DAY=\"1\" DAY_OF_WEEK=\"1\"/>\n </SCHEDULE_LIST>\n</ORVANE>\n"));
    ASSERT_TRUE(DravikScheduler::GetInstance()->get_task_list().empty());
    services.reload_schedule();
    const auto tasks = DravikScheduler::GetInstance()->get_task_list();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].preset, "3");

    // The display's link is what a recall quiets, once the panel runs.
    EXPECT_EQ(service_links::front_panel(), nullptr);
    console([] { DravikFrontpanel::GetInstance()->start(nullptr); });
    ASSERT_TRUE(dravik::test::eventually([] { return service_links::front_panel() != nullptr; }));
    service_links::front_panel()->accept_new_messages(false);
    EXPECT_FALSE(DravikFrontpanel::GetInstance()->IsAcceptingNewMessage());
    service_links::front_panel()->accept_new_messages(true);
    EXPECT_TRUE(DravikFrontpanel::GetInstance()->IsAcceptingNewMessage());
    // The panel's thread works with the board logic: it ends before the fixture deletes that.
    DravikFrontpanel::GetInstance()->stop();
}

TEST_F(ServiceStartupTest, LinkedTextControlIsPluggedInAndReloadedByTheNetlistRun)
{
    daemon_links::plug(*logic);
    EXPECT_EQ(service_links::text_control(), nullptr) << "no configuration loaded yet";
    Dravik3rdPartyControl* control = Dravik3rdPartyControl::GetInstance();
    console([control] { control->init_config(); });
    ASSERT_NE(service_links::text_control(), nullptr);

    EXPECT_EQ(control->control_count(), 0u);
    const std::string gain = "/DSP/Gain_0/12/0/3/0/9";
    data->create(gain, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    ASSERT_TRUE(writeDevice("/root/data/dravik_thirdparty",
                            [&] {
                                const auto bytes = textcontrol::config_bytes(
                                    {{"Gain", textcontrol::flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 0, 1, -1000, 1000, gain}});
                                return std::string(bytes.begin(), bytes.end());
                            }()));
    console([] { NetlistServices::current().reload_text_control(); });
    Dravik3rdPartyControlDetails details;
    EXPECT_TRUE(control->get_control("Gain", details));
    EXPECT_EQ(details.key, gain);
    // The reload started the text port's server: its thread ends before the program does.
    XDravik3rdPartyControlService::XgetInstance()->XstopService();
}

// The text control starts and loads its objects; a port it cannot open is reported by the
// service, and the start-up adds no line of its own.
TEST_F(ServiceStartupTest, TheTextControlStartsAndLoadsItsObjectsWithoutALineForATakenPort)
{
    const int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(10007);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(0, ::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(squatter, 1));

    Dravik3rdPartyControl* control = Dravik3rdPartyControl::GetInstance();
    const std::string out = console([control] { service_startup::start_text_control(*control); });
    EXPECT_EQ(std::string::npos, out.find("cannot open port")) << out;
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Cannot open 3rd party config file.\n")) << out;
    EXPECT_TRUE(control->is_configured());
    XDravik3rdPartyControlService::XgetInstance()->XstopService();
    ::close(squatter);
}

// A control-object file too large to be read, in place at boot, counts as no objects: the text
// control is configured all the same, so a correct upload and netlist run later load theirs.
TEST_F(ServiceStartupTest, AnObjectFileTooLargeAtBootStillLetsTheNextNetlistRunLoadObjects)
{
    daemon_links::plug(*logic);
    Dravik3rdPartyControl* control = Dravik3rdPartyControl::GetInstance();
    const std::string gain = "/DSP/Gain_0/12/0/3/0/9";
    data->create(gain, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    const auto objects = [&] {
        const auto bytes = textcontrol::config_bytes(
            {{"Gain", textcontrol::flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 0, 1, -1000, 1000, gain}});
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(writeDevice("/root/data/dravik_thirdparty", objects()));
    ASSERT_EQ(0, ::truncate(deviceFile("/root/data/dravik_thirdparty").getFullPathName().toRawUTF8(),
                            static_cast<off_t>(2 + 65535LL * 128 + 1)));
    console([control] { control->init_config(); });
    ASSERT_NE(service_links::text_control(), nullptr) << "the first load counts although it read nothing";
    EXPECT_EQ(control->control_count(), 0u);

    ASSERT_TRUE(writeDevice("/root/data/dravik_thirdparty", objects()));
    console([] { NetlistServices::current().reload_text_control(); });
    Dravik3rdPartyControlDetails details;
    EXPECT_TRUE(control->get_control("Gain", details));
    XDravik3rdPartyControlService::XgetInstance()->XstopService();
}

class NoDisplayStartupTest : public ServiceStartupTest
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

TEST_F(NoDisplayStartupTest, WithoutADisplayNoFrontPanelIsPluggedIn)
{
    daemon_links::plug(*logic);
    console([] { DravikFrontpanel::GetInstance()->start_link(); });
    EXPECT_EQ(service_links::front_panel(), nullptr);
    DravikSerial* bridge = DravikSerial::GetInstance();
    bridge->start(nullptr);
    ASSERT_TRUE(dravik::test::eventually([&] { return bridge->is_running(); }));
    NetlistServices::current().pause_serial_bridge(true);
    EXPECT_TRUE(bridge->is_paused());
}

TEST_F(NoDisplayStartupTest, NoPowerOnPresetOnAModelWithoutDisplayTouchesNoPresetName)
{
    setText("/Dev/ActivePresetName", "before");
    data->set_data(SET_DATA_SILENT, "/Dev/PowerOnPreset", 1200);
    console([&] { service_startup::apply_power_on_preset(*logic); });
    EXPECT_EQ(text("/Dev/ActivePresetName"), data->is_exist("/Dev/ActivePresetName") ? "before" : "");
}

TEST(BootOptionTest, NumberAndModeAreReadFromTheTextSeparately)
{
    const struct
    {
        const char* option;
        bool number;
        int value;
        int mode;
    } table[] = {
        {"0", true, 0, 0},   {"1", true, 1, 1},   {"2", true, 2, 2},    {"3", true, 3, 3},
        {"03", true, 3, 4},  {" 3", true, 3, 4},  {"5", true, 5, 4},    {"-1", true, -1, 4},
        {"99", true, 99, 4}, {"2x", true, 2, 4},  {"abc", false, 0, 4}, {"", false, 0, 4},
        {"-", false, 0, 4},  {"99999999999", false, 0, 4},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.option);
        int number = -12345;
        EXPECT_EQ(boot_option_number(row.option, number), row.number);
        if (row.number)
        {
            EXPECT_EQ(number, row.value);
        }
        EXPECT_EQ(boot_mode_for_option(row.option), row.mode);
    }
}

class PlatformNameTest : public InstalledLogicFixture
{
};

// A board logic without a name is a programming error: the power-on sequence stops the
// process with an assertion failure, in the daemon's own build as well.
TEST_F(PlatformNameTest, ALogicWithoutANameStopsThePowerOnSequenceWithAnAssertionFailure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            logic->PlatformName.clear();
            Platform::GetInstance()->power_on_init();
        },
        "Assertion `!PlatformName.empty\\(\\)' failed");
}

TEST(PlatformTest, WithoutLogicTheSequencesRefuseToRun)
{
    Platform::GetInstance()->SetLogic(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Platform::GetInstance()->power_on_init());
    EXPECT_FALSE(Platform::GetInstance()->post_init());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] Undefined Platform Logic.\n[DEBUG] Undefined Platform Logic.\n");
}
} // namespace
