#include "Board/DeviceAnnouncer.h"

#include "identity/XDravikDeviceID.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <atomic>

namespace
{
std::atomic<DeviceAnnouncer*> installed{nullptr};
} // namespace

DeviceAnnouncer::~DeviceAnnouncer() = default;

void DeviceAnnouncer::begin_change(OrvaneDeviceStatusFlag bit)
{
    set_status(bit, true);
    send_heartbeat();
}

void DeviceAnnouncer::end_change(OrvaneDeviceStatusFlag bit)
{
    rebuild_device_info();
    set_status(bit, false);
}

void DeviceAnnouncer::change_identity(const std::function<void(XDravikDeviceID&)>& change)
{
    auto access = XSystemSetting::XgetInstance()->XaccessSystemDevice();
    if (auto* own = dynamic_cast<XDravikDeviceID*>(access.get()))
        change(*own);
}

void DeviceAnnouncer::set_status(OrvaneDeviceStatusFlag bit, bool on)
{
    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(bit, on);
}

void DeviceAnnouncer::send_heartbeat()
{
    XDravikService::XgetInstance()->XforceBraodcastDeviceHeartbeatAndStatusFlag();
}

void DeviceAnnouncer::rebuild_device_info()
{
    XDravikService::XgetInstance()->XupdateSystemDeviceInfoMessage();
}

DeviceAnnouncer& DeviceAnnouncer::current()
{
    static DeviceAnnouncer standard;
    DeviceAnnouncer* chosen = installed.load();
    return chosen != nullptr ? *chosen : standard;
}

void DeviceAnnouncer::install(DeviceAnnouncer* announcer)
{
    installed.store(announcer);
}
