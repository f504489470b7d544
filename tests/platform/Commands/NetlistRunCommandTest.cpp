// Replacing the netlist on a running board: "Run" to "/Dev/NetlistInit" quiets the device and
// clears its stored values but the kept ones, "Run" to "/Dev/NetlistRun" loads the new netlist
// into the simulated cores and brings every service back, in order.
#include "Commands/NetlistRunCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "Commands/BoardCommands.h"
#include "DataModel/DataModelArchive.h"
#include "Dispatch/TimerEventManager.h"
#include "board/XMicroFirmware.h"
#include "identity/XDravikDeviceID.h"
#include "setting/XSystemSetting.h"

#include "support/BoardServicesFixture.h"
#include "support/NetlistTestBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
/** Notes each service step in order. */
class RecordingServices : public NetlistServices
{
public:
    void pause_serial_bridge(bool pause) override { steps.push_back(pause ? "pause bridge" : "resume bridge"); }
    void reload_front_panel_subscriptions() override { steps.push_back("front panel subscriptions"); }
    void reload_static_subscription() override { steps.push_back("static subscription"); }
    void reload_text_control() override { steps.push_back("text control"); }
    void reload_schedule() override { steps.push_back("schedule"); }
    std::vector<std::string> steps;
};

/** An IO task that only waits: the manager's thread is not running, so it is never woken. */
class IdleTask : public ITimerEvent
{
public:
    IdleTask(const std::string& name) : ITimerEvent(TimerEventManager::timerevent_thread_arg(name), name, 50, false) {}
    void run() override
    {
        while (wait())
        {
        }
    }
};

const std::vector<std::string> C_KeptKeys = {"/Sys/Dhcp",     "/Sys/Ip",       "/Sys/Gateway",   "/Sys/Subnet",
                                             "/Dev/Password", "/Sys/TimeZone", "/Sys/NTPEnable", "/Sys/DNSIp"};

class NetlistRunCommandTest : public DeviceBoardTest
{
protected:
    void SetUp() override
    {
        DeviceBoardTest::SetUp();
        XSystemSetting::XgetInstance()->XinitializeSystemDevice(new XDravikDeviceID(), "02-00-00-00-00-01", "10.0.0.2", {});
        DeviceAnnouncer::install(&announcer);
        NetlistServices::install(&services);
        auto task = std::make_unique<IdleTask>("LogicIO");
        ASSERT_EQ(0, task->start(nullptr));
        ioTask = task.get();
        TimerEventManager::GetInstance()->add_task(std::move(task));
    }

    void TearDown() override
    {
        NetlistServices::install(nullptr);
        DeviceAnnouncer::install(nullptr);
        DeviceBoardTest::TearDown();
    }

    template <typename TCommand>
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const std::string& key)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, key, DataModelValue()));
        quietly([&] { TCommand().process(msg); });
        return msg;
    }

    void init() { run<NetlistInitSysMsg>(DravikCommand_Run, "/Dev/NetlistInit"); }
    void runNetlist() { run<NetlistRunSysMsg>(DravikCommand_Run, "/Dev/NetlistRun"); }

    unsigned int status() const { return XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag(); }
    XDravikDeviceID& own() const { return *dynamic_cast<XDravikDeviceID*>(XSystemSetting::XgetInstance()->XgetSystemDevice()); }

    /** The keys the data file holds once the persisted values are saved. */
    std::set<std::string> storedKeys(DataFileStorage& stored)
    {
        EXPECT_TRUE(data->save_data_file());
        std::set<std::string> keys;
        if (!stored.read_from_file(DataModelContainer::C_DataFilePath))
            return keys;
        for (const auto& entry : stored.data)
            keys.insert(entry.first);
        return keys;
    }

    RecordingAnnouncer announcer;
    RecordingServices services;
    IdleTask* ioTask = nullptr;
};

/** A model with a signal-and-clip panel instead of a display, whose DSP is not booted. */
class NetlistRunWithoutDisplayTest : public BoardServicesFixture
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.modelId = "SORNET";
        info.modelName = "SORNET";
        return info;
    }
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        NetlistServices::install(&services);
        service_links::install_front_end(&frontEnd);
        service_links::install_front_panel(&frontPanel);
    }
    void TearDown() override
    {
        service_links::install_front_panel(nullptr);
        service_links::install_front_end(nullptr);
        NetlistServices::install(nullptr);
        BoardServicesFixture::TearDown();
    }
    int panelStatusWrites() const { return dravik::test::panel_status_writes(*micro); }

    RecordingServices services;
    FakeFrontEnd frontEnd;
    FakeFrontPanel frontPanel;
};
} // namespace

TEST_F(NetlistRunWithoutDisplayTest, NeitherStatusWordsNorSlotCodesGoToAPanel)
{
    micro->clearBusLog();
    console([] {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, DravikCommand_Run, "/Dev/NetlistInit", DataModelValue()));
        NetlistInitSysMsg().process(msg);
        msg.reset(new Msg(MsgCallback(), SET_DATA_NOTIFY, DravikCommand_Run, "/Dev/NetlistRun", DataModelValue()));
        NetlistRunSysMsg().process(msg);
    });
    EXPECT_FALSE(logic->is_netlist_loading());
    EXPECT_EQ((std::vector<bool>{false, true}), frontEnd.accept_calls());
    EXPECT_TRUE(frontPanel.accepts.empty());
    EXPECT_TRUE(frontPanel.values.empty());
    EXPECT_EQ(0, panelStatusWrites());
    EXPECT_EQ("schedule", services.steps.back());
}

TEST_F(NetlistRunCommandTest, OtherCommandsThanRunDoNothing)
{
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Set, DravikCommand_SetStr})
    {
        run<NetlistInitSysMsg>(cmd, "/Dev/NetlistInit");
        run<NetlistRunSysMsg>(cmd, "/Dev/NetlistRun");
    }
    EXPECT_FALSE(logic->is_netlist_loading());
    EXPECT_FALSE(ioTask->is_paused());
    EXPECT_TRUE(services.steps.empty());
    EXPECT_TRUE(announcer.taken().empty());
    EXPECT_TRUE(frontEnd.accept_calls().empty());
}

TEST_F(NetlistRunCommandTest, InitQuietsTheDeviceUntilTheRunCommand)
{
    ASSERT_TRUE(loadNetlist(NetlistFile(), false));
    dsp->enable_subscription();
    ctl->enable_subscription();
    init();

    EXPECT_TRUE(logic->is_netlist_loading());
    EXPECT_TRUE(ioTask->is_paused());
    EXPECT_EQ(std::vector<std::string>{"pause bridge"}, services.steps);
    EXPECT_FALSE(dsp->is_subscription_enable());
    EXPECT_EQ((std::vector<std::string>{"set 32", "heartbeat 32"}), announcer.taken());
    EXPECT_NE(0u, status() & DEVICE_STATUS_LOADING_NETLIST);
    EXPECT_EQ(1, micro->muted());

    // The old netlist still runs and the mute key still holds 0: a peer reading it while the
    // new netlist arrives leaves the device muted.
    ASSERT_TRUE(dsp->is_netlist_ok());
    ASSERT_EQ(0, data->get_data_to_int("/Dev/Mute"));
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
        run<AnalogMuteSysMsg>(cmd, "/Dev/Mute");
    EXPECT_EQ(1, micro->muted());

    quietly([&] { EXPECT_FALSE(logic->preset_recall(0, false)); });
    EXPECT_TRUE(consoleHas("Loading Netlist, cannot recall preset."));
}

TEST_F(NetlistRunCommandTest, InitKeepsOnlyTheNetworkPasswordAndClockSettingsStored)
{
    data->set_data(SET_DATA_SILENT, "/Sys/Dhcp", 0);
    data->set_data(SET_DATA_SILENT, "/Sys/Ip", std::string("10.1.1.5"));
    data->set_data(SET_DATA_SILENT, "/Sys/Gateway", std::string("10.1.1.1"));
    data->set_data(SET_DATA_SILENT, "/Sys/Subnet", std::string("255.255.0.0"));
    data->set_data(SET_DATA_SILENT, "/Sys/DNSIp", std::string("10.1.1.53"));
    data->set_data(SET_DATA_SILENT, "/Dev/Password", std::string("pw"));
    data->set_data(SET_DATA_SILENT, "/Sys/TimeZone", std::string("CET-1"));
    data->set_data(SET_DATA_SILENT, "/Sys/NTPEnable", 1);
    data->set_data(SET_DATA_SILENT, "/Dev/Name", std::string("Room 4"));
    data->set_data(SET_DATA_SILENT, "/Dev/PowerOnPreset", 3);
    DataFileStorage before;
    ASSERT_TRUE(storedKeys(before).count("/Dev/Name"));

    init();

    DataFileStorage after;
    EXPECT_EQ(std::set<std::string>(C_KeptKeys.begin(), C_KeptKeys.end()), storedKeys(after));
    EXPECT_EQ("pw", data->get_data_to_str("/Dev/Password"));
    EXPECT_EQ("pw", DataModelContainer::variant_to_string(after.data["/Dev/Password"]));
    EXPECT_EQ("10.1.1.5", DataModelContainer::variant_to_string(after.data["/Sys/Ip"]));
    EXPECT_EQ("CET-1", DataModelContainer::variant_to_string(after.data["/Sys/TimeZone"]));
    // Every kept entry is written back as text, the numbers as their decimal text; the keys
    // read them as before.
    for (const char* key : {"/Sys/Dhcp", "/Sys/NTPEnable", "/Sys/Ip", "/Dev/Password"})
        EXPECT_EQ(VALUE_STRING, after.data[key].which()) << key;
    EXPECT_EQ("0", DataModelContainer::variant_to_string(after.data["/Sys/Dhcp"]));
    EXPECT_EQ("1", DataModelContainer::variant_to_string(after.data["/Sys/NTPEnable"]));
    EXPECT_FALSE(data->get_data_to_bool("/Sys/Dhcp"));
    EXPECT_EQ(1, data->get_data_to_int("/Sys/NTPEnable"));
    // The values themselves stay until the netlist runs.
    EXPECT_EQ("Room 4", data->get_data_to_str("/Dev/Name"));
}

TEST_F(NetlistRunCommandTest, RunWithoutInitOnlySaysSo)
{
    writeNetlist(NetlistFile());
    runNetlist();
    EXPECT_TRUE(consoleHas("Device not prepared for netlist loading, please retry."));
    EXPECT_FALSE(dsp->is_netlist_ok());
    EXPECT_TRUE(frontEnd.accept_calls().empty());
    EXPECT_TRUE(services.steps.empty());
    EXPECT_TRUE(announcer.taken().empty());
}

TEST_F(NetlistRunCommandTest, RunLoadsTheNewNetlistAndBringsEveryServiceBackInOrder)
{
    startHandlers();
    data->set_data(SET_DATA_SILENT, "/Dev/Name", std::string("Stage Left"));
    data->set_data(SET_DATA_SILENT, "/Dev/Controller/Enable", 1);
    int statusWhenReopened = -1;
    bool loadingWhenClosed = false;
    frontEnd.on_accept = [&](bool accept) {
        if (accept)
            statusWhenReopened = micro->frontPanelStatus();
        else
            loadingWhenClosed = logic->is_netlist_loading();
    };

    init();
    writeNetlist(NetlistFile());
    runNetlist();

    EXPECT_TRUE(dsp->is_netlist_ok()) << console;
    EXPECT_FALSE(logic->is_netlist_loading());
    EXPECT_EQ((std::vector<bool>{false, true}), frontEnd.accept_calls());
    EXPECT_TRUE(loadingWhenClosed);
    EXPECT_EQ((std::vector<bool>{false, true}), frontPanel.accepts);
    EXPECT_EQ(3, statusWhenReopened);
    EXPECT_EQ(0, micro->frontPanelStatus());
    EXPECT_EQ((std::vector<std::string>{"pause bridge", "front panel subscriptions", "static subscription",
                                        "text control", "resume bridge", "schedule"}),
              services.steps);
    EXPECT_FALSE(ioTask->is_paused());
    EXPECT_TRUE(dsp->is_subscription_enable());

    EXPECT_EQ(0, micro->muted());
    EXPECT_EQ(0, micro->errorLed());
    EXPECT_EQ(0u, status() & (DEVICE_STATUS_LOADING_NETLIST | DEVICE_STATUS_DSP_ERROR));
    EXPECT_EQ((std::vector<std::string>{"set 32", "heartbeat 32", "info", "clear 32"}), announcer.taken());
    EXPECT_EQ("Stage Left", own().XgetDeviceName().toStdString());

    // No file for preset 0.
    EXPECT_EQ("/", data->get_data_to_str("/Dev/SelectedPresetName"));
    const auto runsToEngine = [&] {
        const std::vector<CtlMessage> toEngine = peer->messages();
        return std::count_if(toEngine.begin(), toEngine.end(),
                             [](const CtlMessage& m) { return m.is_internal(ctl_channel::C_CmdRun); });
    };
    EXPECT_TRUE(eventually([&] { return runsToEngine() == 1; }));

    // The slot codes of the board (cards 1, 1, 8, 9, 10, 12), then zeros up to 24.
    ASSERT_FALSE(frontPanel.values.empty());
    EXPECT_EQ("/Dev/SlotInfo", frontPanel.values.back().first);
    std::string codes = std::string{1, 1, 8, 9, 10, 12};
    codes.resize(24, '\0');
    EXPECT_EQ(codes, frontPanel.values.back().second);
}

TEST_F(NetlistRunCommandTest, TheSelectedPresetNameIsTheNameFieldOfPresetZero)
{
    startHandlers();
    writePreset(0, preset_bytes(0, "Morning", 0, ""));
    init();
    writeNetlist(NetlistFile());
    runNetlist();
    std::string expected = "/Morning";
    expected.resize(1 + 32, '\0');
    EXPECT_EQ(expected, data->get_data_to_str("/Dev/SelectedPresetName"));
}

TEST_F(NetlistRunCommandTest, AFailedLoadEndsRunningButMutedWithTheErrorShown)
{
    startHandlers();
    init();
    ASSERT_TRUE(writeText(root.child("root/data/dravik_netlist"), "too short to be a netlist"));
    runNetlist();

    EXPECT_FALSE(logic->is_netlist_loading());
    EXPECT_NE(0u, status() & DEVICE_STATUS_DSP_ERROR);
    EXPECT_EQ(0u, status() & DEVICE_STATUS_LOADING_NETLIST);
    EXPECT_EQ(1, micro->errorLed());
    EXPECT_EQ(1, micro->muted());
    EXPECT_TRUE(consoleHas("Netlist not ready, forced to stay muted."));
    EXPECT_EQ((std::vector<bool>{false, true}), frontEnd.accept_calls());
    EXPECT_EQ("schedule", services.steps.back());
    EXPECT_FALSE(ioTask->is_paused());

    // A good netlist afterwards clears the error again.
    init();
    writeNetlist(NetlistFile());
    runNetlist();
    EXPECT_EQ(0u, status() & DEVICE_STATUS_DSP_ERROR);
    EXPECT_EQ(0, micro->errorLed());
    EXPECT_EQ(0, micro->muted());
}

TEST_F(NetlistRunCommandTest, TheIoTaskOfTheSerialReadSchemeIsTheOnePaused)
{
    auto task = std::make_unique<IdleTask>("SerialIO");
    ASSERT_EQ(0, task->start(nullptr));
    IdleTask* serialTask = task.get();
    TimerEventManager::GetInstance()->add_task(std::move(task));
    logic->set_read_scheme(true);

    init();
    EXPECT_TRUE(serialTask->is_paused());
    EXPECT_FALSE(ioTask->is_paused());
    startHandlers();
    writeNetlist(NetlistFile());
    runNetlist();
    EXPECT_FALSE(serialTask->is_paused());
}
