#include "Commands/NetlistRunCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Commands/BoardCommands.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Services/CurrentValue.h"
#include "Services/DataLoader.h"
#include "Utility/Log.h"
#include "identity/XDravikDeviceID.h"
#include "setting/XSystemSetting.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace
{
const char* const C_NtpKey = "/Sys/NTPEnable";
const char* const C_ControllerEnableKey = "/Dev/Controller/Enable";
const char* const C_NameKey = "/Dev/Name";
const char* const C_SelectedPresetNameKey = "/Dev/SelectedPresetName";
const char* const C_SlotInfoKey = "/Dev/SlotInfo";

/** Display status words: a netlist is being loaded, the device is ready. */
constexpr std::uint16_t C_PanelLoading = 3;
constexpr std::uint16_t C_PanelReady = 0;

std::atomic<NetlistServices*> installed{nullptr};

void sleep_a_second()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

DravikPlatformLogic* logic_or_fail(std::unique_ptr<Msg>& msg, const char* command)
{
    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console(command, ": no board logic");
        msg->result = SYS_MSG_FAILED;
    }
    return logic;
}
} // namespace

// ---- Services ---------------------------------------------------------------------------------

NetlistServices::~NetlistServices() = default;

void NetlistServices::pause_serial_bridge(bool pause)
{
    if (ISerialBridgeLink* bridge = service_links::serial_bridge())
        bridge->pause_passes(pause);
}

void NetlistServices::reload_front_panel_subscriptions()
{
    if (IFrontPanelLink* panel = service_links::front_panel())
        panel->reload_subscriptions();
}

void NetlistServices::reload_static_subscription()
{
    if (IFrontEndLink* front_end = service_links::front_end())
        front_end->reload_static_subscription();
}

void NetlistServices::reload_text_control()
{
    if (ITextControlLink* text_control = service_links::text_control())
        text_control->reload_configuration();
}

void NetlistServices::reload_schedule()
{
    if (IScheduleLink* schedule = service_links::schedule())
        schedule->reload_schedule();
}

NetlistServices& NetlistServices::current()
{
    static NetlistServices daemon_services;
    NetlistServices* chosen = installed.load();
    return chosen != nullptr ? *chosen : daemon_services;
}

void NetlistServices::install(NetlistServices* services)
{
    installed.store(services);
}

std::string io_task_name(bool serial_read_scheme)
{
    return serial_read_scheme ? "SerialIO" : "LogicIO";
}

// ---- Init ---------------------------------------------------------------------------------------

const std::vector<std::string>& NetlistInitSysMsg::kept_keys()
{
    static const std::vector<std::string> keys = {"/Sys/Dhcp",     "/Sys/Ip",       "/Sys/Gateway",   "/Sys/Subnet",
                                                  "/Dev/Password", "/Sys/TimeZone", "/Sys/NTPEnable", "/Sys/DNSIp"};
    return keys;
}

void NetlistInitSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_Run)
        return;
    DravikPlatformLogic* logic = logic_or_fail(msg, "NetlistInitSysMsg");
    if (logic == nullptr)
        return;

    logic->set_netlist_loading(true);

    TimerEventManager* tasks = TimerEventManager::GetInstance();
    const std::string io_task = io_task_name(logic->get_read_scheme());
    tasks->pause_task(io_task);
    while (tasks->is_task_running(io_task))
        sleep_a_second();

    NetlistServices::current().pause_serial_bridge(true);

    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    CtlMsgHandler* ctl = CtlMsgHandler::GetInstance();
    HwMsgHandler* hw = HwMsgHandler::GetInstance();
    dsp->disable_subscription();
    ctl->disable_subscription();
    while (!hw->is_empty() || !dsp->is_empty())
        sleep_a_second();
    dsp->wait_for_idle();
    ctl->wait_for_idle();

    DeviceAnnouncer::current().begin_change(DEVICE_STATUS_LOADING_NETLIST);
    logic->device_mute(true);

    DataModelContainer* data = DataModelContainer::GetInstance();
    std::unordered_map<std::string, std::string> kept(10);
    for (const std::string& key : kept_keys())
        kept[key] = key == C_NtpKey ? std::to_string(data->get_data_to_int(key)) : data->get_data_to_str(key);

    data->remove_data_file();

    for (const auto& entry : kept)
        data->set_data(SET_DATA_SILENT, entry.first, DataModelValue(entry.second));
}

// ---- Run ----------------------------------------------------------------------------------------

void NetlistRunSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_Run)
        return;
    DravikPlatformLogic* logic = logic_or_fail(msg, "NetlistRunSysMsg");
    if (logic == nullptr)
        return;
    if (!logic->is_netlist_loading())
    {
        DebugMsg::print_console("Device not prepared for netlist loading, please retry.");
        return;
    }

    NetlistServices& services = NetlistServices::current();
    DataModelContainer* data = DataModelContainer::GetInstance();
    const bool display = logic->get_model_info().frontpanel_type == 1;
    IFrontEndLink* front_end = service_links::front_end();
    IFrontPanelLink* front_panel = display ? service_links::front_panel() : nullptr;

    if (front_end != nullptr)
        front_end->accept_new_messages(false);
    if (display)
    {
        logic->frontpanel_write_status(C_PanelLoading);
        if (front_panel != nullptr)
            front_panel->accept_new_messages(false);
    }

    const bool loaded = logic->netlist_init(false);
    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_DSP_ERROR, !loaded);
    logic->set_error_led(!loaded);

    TimerEventManager::GetInstance()->unpause_task(io_task_name(logic->get_read_scheme()));
    logic->config_slots();

    DravikNetworkCurrentValue& current = DravikNetworkCurrentValue::instance();
    current.clear();
    current.load_from_container();

    DravikDataLoader::GetInstance()->data_loader(data->get_data_objects());

    data->set_data(SET_DATA_SILENT, C_SelectedPresetNameKey, "/" + DravikPlatformLogic::get_preset_name(0));

    services.reload_front_panel_subscriptions();
    services.reload_static_subscription();
    services.reload_text_control();

    if (data->get_data_to_int(C_ControllerEnableKey) != 0)
        CtlMsgHandler::GetInstance()->run_controller();

    // Stays muted when the netlist does not run.
    logic->device_mute(false);

    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    const std::string name = data->get_data_to_str(C_NameKey);
    announcer.change_identity([&](XDravikDeviceID& own) { own.XsetDeviceName(juce::String::fromUTF8(name.c_str())); });
    announcer.end_change(DEVICE_STATUS_LOADING_NETLIST);

    DspMsgHandler::GetInstance()->enable_subscription();
    CtlMsgHandler::GetInstance()->enable_subscription();
    services.pause_serial_bridge(false);
    services.reload_schedule();
    if (front_end != nullptr)
        front_end->accept_new_messages(true);

    if (display)
    {
        if (front_panel != nullptr)
            front_panel->accept_new_messages(true);
        logic->frontpanel_write_status(C_PanelReady);
        if (front_panel != nullptr)
        {
            const std::vector<std::uint8_t> codes = slot_report(logic->get_slot_type(), logic->get_slot_ctl_type());
            front_panel->tx_value(C_SlotInfoKey, std::vector<unsigned char>(codes.begin(), codes.end()));
        }
    }

    logic->set_netlist_loading(false);
}
