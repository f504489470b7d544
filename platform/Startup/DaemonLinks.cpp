#include "Startup/DaemonLinks.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/SysMsgHandler.h"
#include "Dispatch/TimerEventManager.h"
#include "Links/SharcInterface.h"
#include "Models/ModelSelect.h"
#include "Services/ClockService.h"
#include "Services/Dravik3rdPartyControl.h"
#include "Services/DravikNetwork.h"
#include "Services/FrontPanel.h"
#include "Services/Scheduler.h"
#include "Services/SerialBridge.h"
#include "Tasks/MeterTask.h"
#include "Tasks/NetworkStatusTimerEvent.h"
#include "Tasks/NetworkTimerTask.h"
#include "Utility/Log.h"

#include "service/XExternalControlServer.h"

namespace
{
/** The display front panel, once its link has started. */
class FrontPanelLink : public IFrontPanelLink
{
public:
    bool is_serving() const override { return DravikFrontpanel::GetInstance()->is_link_started(); }
    void accept_new_messages(bool accept) override { DravikFrontpanel::GetInstance()->AcceptNewMessage(accept); }
    void tx_value(const std::string& key, const std::vector<unsigned char>& bytes) override
    {
        // The link puts the key's code in front of the bytes it is given.
        std::vector<unsigned char> sent(bytes);
        DravikFrontpanel::GetInstance()->tx_value(key, sent);
    }
    void reload_subscriptions() override { DravikFrontpanel::GetInstance()->init_subscription(); }
};

/** The text control service, once its configuration is loaded. */
class TextControlLink : public ITextControlLink
{
public:
    bool is_serving() const override { return Dravik3rdPartyControl::GetInstance()->is_configured(); }
    void update_all_current_values() override { Dravik3rdPartyControl::GetInstance()->update_all_current_values(); }
    void reload_configuration() override
    {
        // Sessions hold objects of the old configuration: they end before it is replaced.
        XDravik3rdPartyControlService::XgetInstance()->XresetAllConnections();
        Dravik3rdPartyControl::GetInstance()->init_config();
    }
};

/** The scheduler: its task list can be read again whether or not its thread runs yet. */
class ScheduleLink : public IScheduleLink
{
public:
    void reload_schedule() override { DravikScheduler::GetInstance()->load_task_list(); }
};

/** The task "NetworkStatus", registered every 2000 ms. */
class NetworkStatusLink : public INetworkStatusLink
{
public:
    void start_status_task() override
    {
        try
        {
            TimerEventManager::GetInstance()->register_task<DravikNetworkStatusTimerEvent>(
                NetworkSetup::C_StatusTaskName, NetworkSetup::C_StatusTaskIntervalMs, false);
        }
        catch (const char* e)
        {
            DebugMsg::print_console("DravikPlatformLogic::network_init: the network-status task did not start: ", e);
        }
    }
};
/** The front end's periodic tasks, which its start registers: "JuceNetwork" (the network
    tick) and "Meters" (the subscriptions' pass). */
void register_front_end_tasks()
{
    TimerEventManager* tasks = TimerEventManager::GetInstance();
    try
    {
        tasks->register_task<DravikJuceNetworkTimerEvent>(DravikJuceNetworkTimerEvent::C_TaskName,
                                                          DravikJuceNetworkTimerEvent::C_IntervalMs, false);
        tasks->register_task<DravikTargetUpdateTimerEvent>(DravikTargetUpdateTimerEvent::C_TaskName,
                                                           DravikTargetUpdateTimerEvent::C_IntervalMs, false);
    }
    catch (...)
    {
        // Without its tasks the device still answers requests; subscriptions stay silent.
        DebugMsg::print_console("DravikNetwork::start: the network tick or meter task did not start");
    }
}
} // namespace

namespace daemon_links
{
void plug_board_logic(DravikPlatformLogic& logic)
{
    HwMsgHandler::set_board_logic(&logic);
    SharcInterface::SetBoardServices(&logic);
    NetworkSetup::set_board_logic(&logic);
    static NetworkStatusLink network_status;
    service_links::install_network_status(&network_status);
}

void plug_front_end(IFrontEndLink* front_end)
{
    service_links::install_front_end(front_end);
    DravikNetwork::set_task_starter(&register_front_end_tasks);
    HwMsgHandler::set_preset_recall_listener([](int preset) {
        if (IFrontEndLink* front = service_links::front_end())
            front->request_preset_recall(preset);
    });
}

void plug(DravikPlatformLogic& logic)
{
    // The handler threads the dispatcher hands each kind of key to.
    MsgDispatcher::set_handler<SysMsgHandler>(HANDLER_SYS);
    MsgDispatcher::set_handler<HwMsgHandler>(HANDLER_HW);
    MsgDispatcher::set_handler<DspMsgHandler>(HANDLER_DSP);
    MsgDispatcher::set_handler<CtlMsgHandler>(HANDLER_CTL);

    // The board logic, for whoever works the board.
    plug_board_logic(logic);
    DravikClock::GetInstance()->set_board_logic(&logic);
    const bool display = logic.get_model_info().frontpanel_type == 1;
    if (display)
        DravikFrontpanel::GetInstance()->set_board_logic(&logic);

    // The user services, for the netlist and preset work, the data loader, the commands and
    // the tasks. The serial bridge must be there before the power-on netlist load, which tells
    // it the netlist's serial-output keys.
    service_links::install_serial_bridge(DravikSerial::GetInstance());
    plug_front_end(DravikNetwork::GetInstance());
    static TextControlLink text_control;
    service_links::install_text_control(&text_control);
    static ScheduleLink schedule;
    service_links::install_schedule(&schedule);
    if (display)
    {
        static FrontPanelLink front_panel;
        service_links::install_front_panel(&front_panel);
    }
}
} // namespace daemon_links
