#include "Tasks/IpResetTask.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/ServiceLinks.h"
#include "Models/ModelSelect.h"
#include "Utility/Log.h"

#include "board/XMicroFirmware.h"
#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"

#include <atomic>
#include <thread>

namespace
{
std::atomic<long long> settle_ms{3000};

constexpr std::uint16_t C_PanelStatusResetting = 5;
constexpr std::uint16_t C_PanelStatusReady = 0;

// Reset to their defaults, in this order.
const char* const C_ResetKeys[] = {"/Sys/Ip", "/Sys/Subnet", "/Sys/Gateway", "/Dev/Password", "/Sys/Dhcp"};

void address_into(const std::string& text, unsigned char* bytes)
{
    if (!XUtility::XconvertStringToIPAddress(juce::String(text), bytes))
        bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
}
} // namespace

void DravikK10ipResetTimerEvent::set_settle_time(std::chrono::milliseconds time)
{
    settle_ms.store(time.count());
}

DravikK10ipResetTimerEvent::DravikK10ipResetTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                       uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(Platform::GetInstance()->GetDravikLogic())
{
}

DravikK10ipResetTimerEvent::~DravikK10ipResetTimerEvent() = default;

void DravikK10ipResetTimerEvent::run()
{
    run_each_wakeup("DravikK10ipResetTimerEvent::run", [this] { pass(); });
}

bool DravikK10ipResetTimerEvent::pass()
{
    if (logic == nullptr || (logic->get_k10_status() & dravik::micro::C_statusIpResetRequest) == 0)
        return false;

    const bool display = logic->get_model_info().frontpanel_type == 1;
    DebugMsg::print_console("IP & PW reset detected");
    if (display)
        logic->frontpanel_write_status(C_PanelStatusResetting);
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms.load()));

    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_UPDATING_CONFIG);

    DataModelContainer* data = DataModelContainer::GetInstance();
    for (const char* key : C_ResetKeys)
        data->reset_data(key);
    logic->network_init();

    const std::string subnet = data->get_data_to_str(NetworkSetup::C_SubnetKey);
    const std::string gateway = data->get_data_to_str(NetworkSetup::C_GatewayKey);
    const std::string ip = data->get_data_to_str(NetworkSetup::C_IpKey);
    const bool dhcp = data->get_data_to_bool(NetworkSetup::C_DhcpKey);
    const std::string password = data->get_data_to_str("/Dev/Password");
    announcer.change_identity([&](XDravikDeviceID& own) {
        unsigned char bytes[4];
        address_into(subnet, bytes);
        own.XsetDeviceSubnetMask(bytes);
        address_into(gateway, bytes);
        own.XsetDeviceGateway(bytes);
        address_into(ip, bytes);
        own.XsetDeviceIP(bytes);
        own.XsetDeviceDHCPEnabled(dhcp);
        own.XsetDevicePassword(juce::String::fromUTF8(password.c_str()));
    });
    announcer.end_change(DEVICE_STATUS_UPDATING_CONFIG);

    logic->ip_reset_complete();

    if (display)
    {
        if (IFrontPanelLink* panel = service_links::front_panel())
            panel->tx_value(NetworkSetup::C_ConfigKey, NetworkSetup::configuration_value());
        logic->frontpanel_write_status(C_PanelStatusReady);
    }
    return true;
}
