/*
 * Takes the device from running handler threads to full service. The member function at the end
 * hands over to the sequence in the namespace, which calls the other functions in a fixed order:
 * stored values are loaded first, the power-on preset is applied over them, and the service and
 * network threads start on the result. The steps keep no state of their own here; they meet in the
 * data model container, the timer task manager and the board logic. The unmute and the enabling of
 * the polls close the sequence.
 */
#include "Startup/ServiceStartup.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Services/DataLoader.h"
#include "Services/Dravik3rdPartyControl.h"
#include "Services/DravikNetwork.h"
#include "Services/FrontPanel.h"
#include "Services/Scheduler.h"
#include "Services/SerialBridge.h"
#include "Tasks/DspStatusTask.h"
#include "Tasks/IpResetTask.h"
#include "Tasks/LedTask.h"
#include "Tasks/WatchdogTask.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"
#include "foundation/XDevicePath.h"
#include "setting/XSystemSetting.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int C_CardUsb = 12;
constexpr int C_NoPowerOnPreset = 1000;
constexpr std::chrono::seconds C_BeforeNetwork{1};

const char* const C_PowerOnPresetKey = "/Dev/PowerOnPreset";
const char* const C_UpgradeFolders[] = {"/root/tmp/board", "/root/tmp/io_fw"};

} // namespace

namespace service_startup
{
// The periodic task is registered after the enable command has been written. In the other boot
// modes no such task is registered, so the watchdog is switched off explicitly instead of being
// left as it was.
void init_watchdog(DravikPlatformLogic& logic, int boot_mode)
{
    if (boot_mode == 1)
    {
        const std::uint8_t enable = dravik::micro::C_watchdogEnable;
        logic.write(0, dravik::micro::C_cmdWatchdog, &enable, 1);
        DebugMsg::print_console("Watchdog Enabled.");
        TimerEventManager::GetInstance()->register_task<DravikK10WdtTimerEvent>("K10Wdt", 30000, false);
    }
    else
    {
        const std::uint8_t disable = dravik::micro::C_watchdogDisable;
        logic.write(0, dravik::micro::C_cmdWatchdog, &disable, 1);
        DebugMsg::print_console("Watchdog Disabled.");
    }
}

void apply_power_on_preset(DravikPlatformLogic& logic)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    const int preset = data->get_data_to_int(C_PowerOnPresetKey);
    DebugMsg::print_console("Power on Preset #: ", preset);
    // Numbers below 1000 go to the recall, so 999 is still tried and 1000 is the first value that
    // means no preset. A number the recall turns down leaves the stored values in place. The
    // second argument keeps the recall from muting and then unmuting by itself, which would open
    // the outputs before post_init is done.
    if (preset < C_NoPowerOnPreset)
        logic.preset_recall(preset, true);
    else if (logic.get_model_info().frontpanel_type == 1)
    {
        data->set_data(SET_DATA_SILENT, "/Dev/ActivePresetName", std::string("***  last power off value   ***"));
        // The whole name field of preset 0, NUL padding included, as the netlist run sets it:
        // peers read the key in that form.
        data->set_data(SET_DATA_SILENT, "/Dev/SelectedPresetName", "/" + DravikPlatformLogic::get_preset_name(0));
    }
}

void enable_usb_cards_without_netlist(DravikPlatformLogic& logic)
{
    if (DspMsgHandler::GetInstance()->is_netlist_ok())
        return;
    DebugMsg::print_console("No netlist, so by default enable all USB card and setup their default names");
    // The list has one type per slot, so its index is the slot number handed to the two calls
    // below.
    const std::vector<int> types = logic.get_slot_type();
    for (size_t slot = 0; slot < types.size(); ++slot)
        if (types[slot] == C_CardUsb)
        {
            logic.set_usb_enable(static_cast<int>(slot), 1);
            logic.set_usb_name(static_cast<int>(slot), std::string(), std::string());
        }
}

void prepare_upgrade_folders()
{
    for (const char* folder : C_UpgradeFolders)
        if (!Util::check_directory_exist(XgetDevicePath(folder).toStdString()))
        {
            DebugMsg::print_console("Creating folder: ", folder);
            // Without -p, mkdir creates just the last level, so the parent folder has to exist
            // already.
            dravik::io::runShell(std::string("mkdir ") + folder);
        }
}

void report_last_upgrade(DravikPlatformLogic& logic)
{
    const bool good = logic.check_last_upgrade();
    // Written for both outcomes, so a good upgrade also clears an error flagged earlier.
    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_FW_UPGRADE_ERROR, !good);
}

void start_text_control(Dravik3rdPartyControl& text_control)
{
    // A port that cannot be opened is the service's to report.
    text_control.start_service();
    // Runs whatever became of the start above.
    text_control.init_config();
}

bool post_init(DravikPlatformLogic& logic)
{
    TimerEventManager* tasks = TimerEventManager::GetInstance();
    DataModelContainer* data = DataModelContainer::GetInstance();
    const bool display = logic.get_model_info().frontpanel_type == 1;

    init_watchdog(logic, nDspBootMode);
    tasks->register_task<DravikDspStatusTimerEvent>("DspStatus", 2000, false);
    tasks->register_task<DravikK10ipResetTimerEvent>("K10ipReset", 1000, false);
    logic.config_slots();

    // The stored values go in before the preset, so that the preset's record wins where both hold
    // the same key.
    DravikDataLoader::GetInstance()->data_loader(data->get_data_objects());
    apply_power_on_preset(logic);
    enable_usb_cards_without_netlist(logic);

    if (display)
        DravikFrontpanel::GetInstance()->start(nullptr);
    DravikSerial::GetInstance()->start(nullptr);
    DravikScheduler::GetInstance()->start(nullptr);

    std::this_thread::sleep_for(C_BeforeNetwork);
    tasks->register_task<DravikLedsTimerEvent>("Leds", 200, false);

    DravikNetwork* network = DravikNetwork::GetInstance();
    network->start();
    start_text_control(*Dravik3rdPartyControl::GetInstance());
    network->init_static_subscription();

    // The controller runs only when its enable key is not 0; its polls are enabled at the end in
    // either case.
    if (data->get_data_to_int(CtlMsgHandler::C_EnableKey) != 0)
        CtlMsgHandler::GetInstance()->run_controller();

    prepare_upgrade_folders();
    report_last_upgrade(logic);
    // Lifts the mute that the power-on recall was told to leave alone. It stands behind the value,
    // preset and USB steps so that the outputs open on settled values.
    logic.device_mute(false);
    DspMsgHandler::GetInstance()->enable_subscription();
    CtlMsgHandler::GetInstance()->enable_subscription();
    // The outcome of the single steps, such as a refused recall, does not reach the caller.
    return true;
}
} // namespace service_startup

bool DravikPlatformLogic::post_init()
{
    // The namespace has to be written out: a plain post_init would name this member again.
    return service_startup::post_init(*this);
}
