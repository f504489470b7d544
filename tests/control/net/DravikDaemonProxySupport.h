#pragma once
// The own family's proxy manager beside the real DravikDsp on the host board, in the test's
// network namespace, as the engine sits beside the daemon on the board. Without a DHCP server
// the daemon takes a link-local address and reports it; the namespace's loopback is given the
// addresses of the simulated board's interface, as the device's LAN would carry them, so that
// the engine reaches the daemon at the address it reports.
#include "DravikProxyNetSupport.h"

#include "DeviceProgram.h"

#include "CapturedLog.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XDevicePath.h"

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

    /** The engine's libraries carry no processor definitions; the board's processor has two
        DSP cores, whose images the daemon expects in a netlist, and the proxy sizes its netlist
        mirror by the model's processor. */
    void giveTheBoardsProcessorItsTwoCores()
    {
        const juce::String processorFile = "/engine/TestProcessors.xml";
        const juce::File file(XgetDevicePath(processorFile));
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<ORVANE>
  <ORVANE_HEADER XML_TYPE="4" XML_MOD_TIME="Thu Dec 17 10:00:00 2026"/>
  <LIBRARY>
    <DEFINITION ID="260002" NAME="DRAVIK_DSP_P2" DESC="Dravik DSP platform 2" NUM_OF_DSP_CORE="2" MAX_MIPS="1000"
                MAX_MEM="1 1 1 1 1 1 1" SAMPLE_RATES="0"/>
  </LIBRARY>
</ORVANE>
)"));
        auto* manager = XDefinitionLibraryManager::XgetInstance();
        ASSERT_TRUE(manager->XgetLibrary(OrvaneDefintionLibraryType_DeviceProcessor)->XloadLibraryConfigFile(processorFile));
        auto* devices = manager->XgetLibrary(OrvaneDefintionLibraryType_DravikDevice);
        devices->XcleanupLibraries();
        capturedLog([&] { devices->XloadLibraryXML("OrvaneDravikDeviceComponentConf_xml"); });
        auto* model = dynamic_cast<XDravikDeviceDefinition*>(manager->XgetDefinition(juce::String("DRAVIK MOSK1")));
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->XgetDeviceNumberOfDSPCore(), 2);
    }

    TempFolder device;
};
} // namespace dravik::test
