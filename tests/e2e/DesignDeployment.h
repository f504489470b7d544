#pragma once
// A design as a deployment hands it to the daemon (the netlist image and the preset images),
// what the images hold read back through their own readers, and the requests of a deployment
// as the design software sends them: netlist init, the netlist uploaded to "/Dev/Netlist" (the
// file "/root/data/dravik_netlist"), one upload per preset, netlist run.
#include "DaemonSession.h"

#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e
{
using Bytes = std::vector<std::uint8_t>;

/** What a compile hands to a deployment: the netlist and the preset images. */
struct Design
{
    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    XDSPDravikPreset::Ptr presets = new XDSPDravikPreset();

    Bytes netlistBytes() const
    {
        unsigned int size = 0;
        const unsigned char* bytes = netlist->XgetFilledNetlistBuffer(size);
        return bytes != nullptr ? Bytes(bytes, bytes + size) : Bytes();
    }

    Bytes presetBytes(std::uint16_t preset) const
    {
        unsigned int size = 0;
        const unsigned char* bytes = presets->XgetFilledPresetBuffer(preset, size);
        return bytes != nullptr ? Bytes(bytes, bytes + size) : Bytes();
    }

    /** The parameter targets of the netlist with their values, read back from the image. */
    std::vector<std::pair<std::string, int>> netlistTargets() const
    {
        std::vector<std::pair<std::string, int>> targets;
        XDSPOrvaneParameterID param;
        param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        unsigned int index = 0;
        int value = 0;
        while (netlist->XobtainParamIDAndValueFromBuffer(index, param, value))
            targets.emplace_back(param.XgetProtocolTargetString().toStdString(), value);
        return targets;
    }

    std::vector<std::pair<std::string, int>> presetValues(std::uint16_t preset) const
    {
        std::vector<std::pair<std::string, int>> values;
        XDSPOrvaneParameterID param;
        param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        unsigned int index = 0;
        int value = 0;
        while (presets->XobtainParamIDAndDateFromBuffer(preset, index, param, value))
            values.emplace_back(param.XgetProtocolTargetString().toStdString(), value);
        return values;
    }
};

/** The requests of a deployment, each expected to be answered "Ok". */
inline void deploy(Connection& control, const Design& design, const std::vector<std::uint16_t>& presets)
{
    const auto ok = [&control](OrvaneDravikCommandID command, const std::string& key, const Bytes& data) {
        auto reply = parse(control.ask(frame(command, key, std::string(data.begin(), data.end())), 60000), command);
        EXPECT_EQ(reply.first, DravikCommand_Ok) << key << ": error " << reply.second["/Int/Error"];
    };
    ok(DravikCommand_Run, "/Dev/NetlistInit", {});
    ok(DravikCommand_Upload, "/Dev/Netlist", design.netlistBytes());
    for (const std::uint16_t preset : presets)
        ok(DravikCommand_Upload, "/Dev/Preset/" + std::to_string(preset + 1), design.presetBytes(preset));
    ok(DravikCommand_Run, "/Dev/NetlistRun", {});
}

/** What the daemon answers to a "Get" of the key. */
inline std::string get(Connection& control, const std::string& key)
{
    return parse(control.ask(frame(DravikCommand_Get, key, "0")), DravikCommand_Get).second[key];
}

/** Recalls the preset (numbered from 0, as the images number them); true when answered "Ok". */
inline bool recall(Connection& control, std::uint16_t preset)
{
    return parse(control.ask(frame(DravikCommand_Set, "/Dev/CurrentPreset", std::to_string(preset)), 60000), DravikCommand_Set)
               .first
           == DravikCommand_Ok;
}

/** The folders of a device root that the daemon expects. */
inline void makeDeviceFolders(const dravik::test::TempFolder& root)
{
    for (const char* folder : { "root/tmp", "root/data", "etc", "dev" })
        ASSERT_TRUE(root.child(folder).createDirectory());
}
} // namespace e2e
