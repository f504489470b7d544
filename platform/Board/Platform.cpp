#include "Board/Platform.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace
{
// The persistence thread signals its first load through IsLoaded(); a short sleep between
// looks keeps the main thread from spinning while the data file is read.
constexpr std::chrono::milliseconds C_LoadPoll{1};
} // namespace

bool boot_option_number(const std::string& option, int& number)
{
    size_t at = 0;
    while (at < option.size() && std::isspace(static_cast<unsigned char>(option[at])))
        ++at;
    size_t digits = at;
    if (digits < option.size() && (option[digits] == '+' || option[digits] == '-'))
        ++digits;
    if (digits >= option.size() || !std::isdigit(static_cast<unsigned char>(option[digits])))
        return false;
    errno = 0;
    const long value = std::strtol(option.c_str() + at, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    number = static_cast<int>(value);
    return true;
}

int boot_mode_for_option(const std::string& option)
{
    if (option == "0" || option == "1" || option == "2" || option == "3")
        return option[0] - '0';
    return C_DspBootOff;
}

Platform* Platform::GetInstance()
{
    static Platform* instance = new Platform();
    return instance;
}

DravikPlatformLogic* Platform::GetDravikLogic() const
{
    return dynamic_cast<DravikPlatformLogic*>(platform_logic);
}

bool Platform::power_on_init()
{
    if (platform_logic == nullptr)
    {
        DebugMsg::print_console("Undefined Platform Logic.");
        return false;
    }
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    // A board logic without a name is a programming error: the process stops here, in every
    // build (an assert would vanish from the daemon's own build).
    if (platform_logic->PlatformName.empty())
    {
        std::fprintf(stderr, "%s:%d: Platform::power_on_init: Assertion `!PlatformName.empty()' failed.\n", __FILE__,
                     __LINE__);
        std::abort();
    }

    if (platform_logic->sys_structure_init())
    {
        platform_logic->netlist_init(true);
        if (dsp->is_netlist_ok())
            platform_logic->serial_init();
        else if (dsp->netlist_exist())
            DebugMsg::print_console("Invalid Netlist caused DSP Error.");
        else
            platform_logic->serial_init();
    }

    DataModelContainer* data = DataModelContainer::GetInstance();
    data->start(nullptr);
    while (!data->IsLoaded())
        std::this_thread::sleep_for(C_LoadPoll);

    data->set_data(SET_DATA_SILENT, "/Sys/Mac", NetworkMisc::get_hw_addr("eth0"));
    data->set_data(SET_DATA_SILENT, "/Sys/Version", std::string(C_DaemonFirmwareVersion));

    if (dsp->netlist_exist())
    {
        CtlMsgHandler* ctl = CtlMsgHandler::GetInstance();
        ctl->load_config(data->get_data_to_int(CtlMsgHandler::C_EnableKey) != 0);
        ctl->check_state();
    }

    platform_logic->boot_log_init();
    return platform_logic->network_init();
}

bool Platform::post_init()
{
    if (platform_logic == nullptr)
    {
        DebugMsg::print_console("Undefined Platform Logic.");
        return false;
    }
    return platform_logic->post_init();
}
