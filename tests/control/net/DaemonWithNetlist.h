#pragma once
// The real DravikDsp on the host board booted with a netlist file of the parameter records given
// (each "target:value;"), known to the engine's family manager at loopback: the parameter
// proxies then reach its keys, and a test reads and sets a key on a connection of its own as
// another client of the device would.
#include "DravikServiceTestSupport.h"

#include "DeviceProgram.h"

#include "../../../platform/Startup/NetlistLoad.h"

#include "proxies/XDravikDeviceProxyManager.h"

namespace dravik::test
{
/** The netlist file as an upload leaves it, with the parameter records given. */
inline std::vector<char> netlistWith(const std::string& records)
{
    using namespace netlist_file;
    std::vector<char> file(C_RecordOffset, 0);
    const auto put16 = [&file](size_t at, int value) {
        file[at] = static_cast<char>((value >> 8) & 0xFF);
        file[at + 1] = static_cast<char>(value & 0xFF);
    };
    for (const size_t image : { C_Image1Offset, C_Image2Offset })
    {
        put16(image + C_ModuleCountOffset, 1);
        put16(image + C_ImageLengthOffset, 8);
    }
    for (int i = 0; i < C_ModuleTableEntries; ++i)
    {
        put16(C_ModuleIdOffset + 2 * size_t(i), i == 0 ? 12 : 0xFFFF);
        put16(C_PlacementOffset + 2 * size_t(i), i == 0 ? 0x005 : 0xFFFF);
    }
    std::fill(file.begin() + long(C_TriggerOffset), file.begin() + long(C_RecordOffset), char(0xFF));
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

/** The daemon in the device folder (which gets the board's folders), once it has unmuted. */
inline std::unique_ptr<DeviceProgram> bootDaemonWith(const juce::File& device, const std::string& records)
{
    for (const char* folder : { "root/tmp", "root/data", "etc", "dev" })
        EXPECT_TRUE(device.getChildFile(folder).createDirectory());
    const auto bytes = netlistWith(records);
    EXPECT_TRUE(device.getChildFile("root/data/dravik_netlist").replaceWithData(bytes.data(), bytes.size()));
    auto daemon = std::make_unique<DeviceProgram>(
        DRAVIK_DSP_BINARY, device.getFullPathName(), std::vector<std::string> { "0" },
        DeviceProgram::Environment { { "DRAVIK_MAC", "02-11-22-33-44-55" }, { "DRAVIK_NET_IF", "lo" } });
    EXPECT_TRUE(daemon->waitFor("Device unmuted", std::chrono::seconds(60))) << daemon->out();
    return daemon;
}

/** The key's value as the daemon answers a "Get" on a connection of its own. */
inline std::string daemonValue(const std::string& target)
{
    TcpPeer peer(19150);
    const auto reply = segmentsOf(request(peer, numericFrame(DravikCommand_Get, { { target, "0" } })));
    for (const auto& [key, value] : reply)
        if (key == target)
            return value;
    return {};
}

/** A device of the host model known to the family manager at loopback and the ports. */
inline void knownDevice(std::uint64_t id, int controlPort, int updatePort)
{
    XDravikDeviceID identity;
    const unsigned char ip[4] = { 127, 0, 0, 1 };
    identity.XsetDeviceID(id);
    identity.XsetDeviceIP(ip);
    identity.XsetDeviceName("Device " + juce::String::toHexString(static_cast<juce::int64>(id)));
    identity.XsetDeviceModelName("DRAVIK MOSK1");
    identity.XsetControlPort(static_cast<std::uint32_t>(controlPort));
    identity.XsetUpdatePort(static_cast<std::uint32_t>(updatePort));
    XDravikDeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(id, &identity);
    ASSERT_NE(XDravikDeviceProxyManager::XgetInstance()->XgetDravikDeviceIDObj(static_cast<long long>(id)), nullptr);
}
} // namespace dravik::test
