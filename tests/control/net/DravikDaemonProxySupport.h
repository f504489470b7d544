#pragma once
// The own family's proxy manager beside the real DravikDsp on the host board, in the test's
// network namespace, as the engine sits beside the daemon on the board. Without a DHCP server
// the daemon takes a link-local address and reports it; the namespace's loopback is given the
// addresses of the simulated board's interface, as the device's LAN would carry them, so that
// the engine reaches the daemon at the address it reports.
#include "DravikProxyNetSupport.h"

#include "DeviceProgram.h"

namespace dravik::test
{
constexpr std::uint64_t C_daemonID = 0x021122334455ULL;

class DravikProxyBesideDaemon : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        for (const char* folder : { "root/tmp", "root/data", "etc", "dev" })
            ASSERT_TRUE(device.child(folder).createDirectory());
    }

    std::unique_ptr<DeviceProgram> startDaemon()
    {
        auto daemon = std::make_unique<DeviceProgram>(DRAVIK_DSP_BINARY, device.path(), std::vector<std::string> { "0" },
                                                      DeviceProgram::Environment { { "DRAVIK_MAC", "02-11-22-33-44-55" },
                                                                                   { "DRAVIK_NET_IF", "lo" } });
        std::string why;
        EXPECT_TRUE(reachBoardAddresses(device.path(), why)) << why << daemon->out();
        return daemon;
    }

    /** The daemon's proxy once it is online and its information has arrived. */
    XDravikDeviceProxy* informedProxy(DeviceProgram& daemon)
    {
        XDravikDeviceProxy* proxy = nullptr;
        EXPECT_TRUE(eventually([&] {
            proxy = managed->XgetDravikDeviceProxy(static_cast<long long>(C_daemonID));
            return proxy != nullptr && proxy->XgetProxyOnlineStatus() && proxy->XgetDeviceName().isNotEmpty();
        }, std::chrono::milliseconds(60000))) << daemon.out();
        return proxy;
    }

    TempFolder device;
};
} // namespace dravik::test
