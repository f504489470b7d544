#include "Commands/ClearUserData.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/SysMsgHandler.h"
#include "Models/ModelSelect.h"
#include "Services/Scheduler.h"
#include "Utility/Log.h"

#include "identity/XDravikDeviceID.h"
#include "service/XDravikService.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
const char* const C_DataFolder = "./data/";
// The settings that keep the device reachable, written back in this order.
const char* const C_KeptKeys[] = {"/Sys/Ip", "/Sys/Subnet", "/Sys/Gateway", "/Dev/Password", "/Sys/Dhcp"};

std::atomic<long long> quiet_step_ms{1000};

void clear_data_folder()
{
    DIR* folder = ::opendir(C_DataFolder);
    if (folder == nullptr)
    {
        DebugMsg::print_console("Error(", errno, ") opening ", C_DataFolder);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : names)
        std::remove((C_DataFolder + name).c_str());

    const int fd = ::open(C_DataFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

void accept_messages(DravikPlatformLogic& logic, bool accept)
{
    if (IFrontEndLink* front = service_links::front_end())
        front->accept_new_messages(accept);
    if (logic.get_model_info().frontpanel_type == 1)
        if (IFrontPanelLink* panel = service_links::front_panel())
            panel->accept_new_messages(accept);
}
} // namespace

void ClearUserDataSysMsg::set_quiet_step(std::chrono::milliseconds step)
{
    quiet_step_ms.store(step.count());
}

void ClearUserDataSysMsg::process(std::unique_ptr<Msg>& msg)
{
    // Every request for the key clears, whatever its command, a read included.
    DebugMsg::print_console("Clear All User Data");
    DravikPlatformLogic* logic = Platform::GetInstance()->GetDravikLogic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("ClearUserDataSysMsg: no board logic");
        return;
    }
    if (logic->is_netlist_loading())
    {
        DebugMsg::print_console("Loading Netlist, cannot clear all user data.");
        return;
    }

    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    CtlMsgHandler* ctl = CtlMsgHandler::GetInstance();
    HwMsgHandler* hw = HwMsgHandler::GetInstance();
    DataModelContainer* data = DataModelContainer::GetInstance();

    dsp->disable_subscription();
    ctl->disable_subscription();
    accept_messages(*logic, false);
    while (!hw->is_empty() || !dsp->is_empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(quiet_step_ms.load()));
    dsp->wait_for_idle();
    ctl->wait_for_idle();

    logic->device_mute(true);

    std::vector<std::pair<std::string, DataModelValue>> kept;
    for (const char* key : C_KeptKeys)
        kept.emplace_back(key, data->get_data(key));

    data->remove_data_file();
    clear_data_folder();

    // No subscription may be created or served while the data model is reset.
    IFrontEndLink* front = service_links::front_end();
    std::unique_lock<std::mutex> subscriptions;
    if (front != nullptr)
    {
        subscriptions = std::unique_lock<std::mutex>(front->subscription_mutex());
        front->clear_subscriptions();
    }

    hw->clear_handlers();
    dsp->clear_user_data();
    SysMsgHandler::GetInstance()->clear_user_data();
    data->reset_data("/Dev/Scheduler/Enable");
    data->reset_data(CtlMsgHandler::C_EnableKey);

    ctl->init_config(false);
    ctl->check_state();

    for (const auto& entry : kept)
        data->set_data(SET_DATA_SILENT, entry.first, entry.second);

    XDravikService::XgetInstance()->XclearAllGroupDevices();
    logic->clear_k10_data();

    const std::string name = data->get_data_to_str("/Dev/Name");
    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_INFO_UPDATED);
    announcer.change_identity([&](XDravikDeviceID& own) { own.XsetDeviceName(juce::String::fromUTF8(name.c_str())); });
    announcer.end_change(DEVICE_STATUS_INFO_UPDATED);

    DravikScheduler::GetInstance()->load_task_list();
    dsp->enable_subscription();
    ctl->enable_subscription();
    accept_messages(*logic, true);
}
