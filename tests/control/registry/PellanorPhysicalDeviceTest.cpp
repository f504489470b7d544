// The older family's physical device hands each operation to its proxy as one numbered
// command with its arguments in order, on a worker; a design load counts as replacing the
// design only when a worker took it; firmware checks answer with the system's own texts; a
// network set-up keeps every field it does not change.
#include "RegistryTestSupport.h"

#include "compilable/XCompilableComponent.h"
#include "compilable/XCompilableObjects.h"
#include "compilable/XSchematicContainer.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XDSPPellanorPreset.h"
#include "image/XDSPOrvaneSchematic.h"

#include "foundation/XLiteral.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "foundation/XUtility.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPOrvaneSchematic.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
using XRecordingDSPProxy = XRecordingProxy<XPellanorDSPDeviceProxy>;

// The older family's device on a recording proxy: commands are noted and not run, and
// proxy->accept sets the answer to a hand-over. The identity has no member here; a test that needs
// it asks the proxy.
class PellanorPhysical : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        auto* identity = new XPellanorDeviceID();
        identity->XsetDeviceID(0x001DC1000701ULL);
        identity->XsetDeviceName("Old");
        identity->XsetDeviceModelName("PELLANOR DSP8");
        // Three different addresses, so the network tests can tell which field a kept value came
        // from.
        const unsigned char dns[4] = { 10, 0, 0, 53 }, dante1[4] = { 169, 254, 1, 1 }, dante2[4] = { 169, 254, 2, 2 };
        identity->XsetDeviceDNSIP(dns);
        identity->XsetDeviceDante1IP(dante1);
        identity->XsetDeviceDante2IP(dante2);
        proxy = makeMessageLocked<XRecordingDSPProxy>(identity);
        proxy->XsetDeviceDefinitionCache(definitionFor("PELLANOR DSP8"));
        device = makeMessageLocked<XPellanorDSPPhysicalDevice>(proxy.get());
    }
    // The device points to the proxy and goes first. The shared device manager, which the login
    // test reaches through the device list, is dropped before the base fixture ends.
    void TearDown() override
    {
        device.reset();
        proxy.reset();
        XPhysicalDeviceManager::XclearInstance();
        RegistryTest::TearDown();
    }
    // Gives the one command a test has caused and fails if there were more. The count is an EXPECT
    // because an ASSERT cannot stand in a function that returns a value. Tests with several
    // commands index the list themselves.
    const XRecordingDSPProxy::Command& only() const
    {
        EXPECT_EQ(proxy->commands.size(), 1u);
        return proxy->commands.back();
    }

    MessageLocked<XRecordingDSPProxy> proxy;
    MessageLocked<XPellanorDSPPhysicalDevice> device;
};

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}
} // namespace

// Five arguments here against the own family's seven: no project path and no flag. The final true
// is not passed on; it makes the command 14 where false gives 13.
TEST_F(PellanorPhysical, AForcedLoadHandsCommand14WithTheSchematicBeforeThePresets)
{
    // The netlist, presets and configuration are of the other family's classes. That does no harm,
    // since the load takes base types and the test asks only whether the same objects arrive.
    XDSPOrvaneNetlist::Ptr netlist = new XDSPDravikNetlist();
    XDSPOrvanePreset::Ptr presets = new XDSPDravikPreset();
    XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
    XDSPOrvane3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    ASSERT_TRUE(device->XloadDeviceNetlistSchematic(netlist.get(), presets.get(), schematic.get(), config.get(), "Hall", true));
    const auto& command = only();
    EXPECT_EQ(command.mode, XProxyProcessingMode_Async);
    EXPECT_EQ(command.number, 14);
    ASSERT_EQ(command.arguments.size(), 5u);
    EXPECT_EQ(command.arguments[0].getObject(), netlist.get());
    // The schematic comes second in the command but third in the call. Both are plain objects in a
    // var, so a mix-up would show only in these comparisons.
    EXPECT_EQ(command.arguments[1].getObject(), schematic.get());
    EXPECT_EQ(command.arguments[2].getObject(), presets.get());
    EXPECT_EQ(command.arguments[3].getObject(), config.get());
    EXPECT_EQ(command.arguments[4].toString(), "Hall");
    // Accepting the hand-over is enough to change the status; nothing has been loaded yet.
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
}

TEST_F(PellanorPhysical, ALoadNoWorkerTookLeavesTheReadyStatus)
{
    proxy->accept = false;
    XDSPOrvaneNetlist::Ptr netlist = new XDSPDravikNetlist();
    // Presets, schematic and configuration may be null: the command is still handed over, and the
    // false answer comes from accept.
    EXPECT_FALSE(device->XloadDeviceNetlistSchematic(netlist.get(), nullptr, nullptr, nullptr, "Hall", false));
    EXPECT_EQ(only().number, 13);
    // A new device starts as NotReady. Had the refused load counted as a replaced design, the
    // status would be 3 as in the test above.
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
}

TEST_F(PellanorPhysical, MaintenanceCommandsCarryTheirArgumentsInOrder)
{
    const unsigned char dns[4] = { 192, 168, 1, 2 };
    device->XsetTimeZone(true, "CET-1");
    device->XsetDeviceDNS(dns);
    device->XrecallDevicePreset(7);
    device->XflashDeviceFrontPanel(true);
    ASSERT_EQ(proxy->commands.size(), 4u);
    EXPECT_EQ(proxy->commands[0].number, 27);
    // A true in a var reads as "1", so the two arguments joined give "1CET-1". Either one missing,
    // or the two exchanged, would give another text.
    EXPECT_EQ(proxy->commands[0].arguments[0].toString() + proxy->commands[0].arguments[1].toString(), "1CET-1");
    EXPECT_EQ(proxy->commands[1].number, 26);
    // The address travels as one number and not as four bytes. Both sides are brought to 64 bits,
    // so equal addresses compare equal whatever integer type the var holds.
    EXPECT_EQ(static_cast<juce::int64>(proxy->commands[1].arguments[0]), static_cast<juce::int64>(XUtility::XconvertIpAddressToInt(dns)));
    EXPECT_EQ(proxy->commands[2].number, 21);
    EXPECT_EQ(static_cast<int>(proxy->commands[2].arguments[0]), 7);
    EXPECT_EQ(proxy->commands[3].number, 2);
}

// The call names no Dante address, yet the command carries a whole configuration. The two
// addresses from SetUp must be in it, or setting the main interface would wipe them.
TEST_F(PellanorPhysical, SettingTheMainInterfaceKeepsTheDanteAddressesOfTheDevice)
{
    const unsigned char ip[4] = { 10, 0, 0, 9 }, mask[4] = { 255, 255, 255, 0 }, gateway[4] = { 10, 0, 0, 1 },
                        dns[4] = { 10, 0, 0, 53 };
    ASSERT_TRUE(device->XsetDeviceEthernet(ip, mask, gateway, false, dns));
    auto* config = dynamic_cast<XOrvaneNetworkConfig*>(only().arguments[0].getObject());
    // The command shares the very object the device keeps as pending, not a copy of it.
    ASSERT_EQ(config, device->XgetPendingNetworkConfig());
    EXPECT_EQ(only().number, 5);
    // The bytes are copied into a vector of int so that a failure prints numbers and not
    // characters.
    EXPECT_THAT(std::vector<int>(config->ipAddress, config->ipAddress + 4), ElementsAre(10, 0, 0, 9));
    // Entry 0 is the first Dante interface and entry 1 the second; the different addresses in
    // SetUp would reveal a swap.
    EXPECT_THAT(std::vector<int>(config->interfaceIPAddress[0], config->interfaceIPAddress[0] + 4), ElementsAre(169, 254, 1, 1));
    EXPECT_THAT(std::vector<int>(config->interfaceIPAddress[1], config->interfaceIPAddress[1] + 4), ElementsAre(169, 254, 2, 2));
}

TEST_F(PellanorPhysical, SettingTheDanteInterfacesKeepsTheMainInterfaceAndTheDNSServer)
{
    const unsigned char ip1[4] = { 169, 254, 9, 1 }, ip2[4] = { 169, 254, 9, 2 }, mask[4] = { 255, 255, 0, 0 },
                        none[4] = {};
    ASSERT_TRUE(device->XsetDeviceDanteEthernet(ip1, mask, none, false, ip2, mask, none, true));
    auto* config = dynamic_cast<XOrvaneNetworkConfig*>(only().arguments[0].getObject());
    ASSERT_NE(config, nullptr);
    EXPECT_THAT(std::vector<int>(config->dnsServer, config->dnsServer + 4), ElementsAre(10, 0, 0, 53));
    // SetUp gives no main address, so the expected value is read from the device itself. It is
    // optional and must hold a value before it is used.
    const auto ip = device->XgetDeviceIp();
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(std::memcmp(config->ipAddress, ip->data(), 4), 0);
    EXPECT_THAT(std::vector<int>(config->interfaceIPAddress[1], config->interfaceIPAddress[1] + 4), ElementsAre(169, 254, 9, 2));
    // DHCP was asked for on the second interface alone, which ties this flag to entry 1.
    EXPECT_TRUE(config->interfaceDHCPEnabled[1]);
}

TEST_F(PellanorPhysical, FirmwareAndRecoveryChecksAnswerWithTheirTexts)
{
    juce::File missing = settings.child("none.bin");
    juce::String error;
    // The proxy is offline and the file is missing; the offline text wins, so that check comes
    // first.
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_PellanorImage, OrvaneDravikFWUpgradeType_CPU, missing, error));
    EXPECT_EQ(error, literal(210));
    // The number and the wording are both checked: the first ties the answer to the text table,
    // the second notices a change in the table.
    EXPECT_EQ(error, "Device is NOT online. Aborting firmware upgrade");

    error.clear();
    EXPECT_FALSE(device->XperformDeviceNetworkRecovery(OrvaneFirmwareType_Dravik, missing, error));
    EXPECT_EQ(error, "Operation not supported by this device type.");

    // USB recovery is refused without a word. The text set beforehand must survive, as a cleared
    // string would also be a change to the caller's value.
    error = "kept";
    EXPECT_FALSE(device->XperformDeviceUSBFirmwareRecovery(static_cast<OrvaneDravikRecoveryType>(2), "ttyUSB0", missing, error));
    EXPECT_EQ(error, "kept");
    EXPECT_TRUE(proxy->commands.empty());
}

// The proxy is online and the file has content, which takes the upgrade past the earlier refusals.
// What fails here is the hand-over itself, and it has its own text.
TEST_F(PellanorPhysical, AFirmwareNoWorkerTakesIsReportedWithItsText)
{
    proxy->XsetProxyOnlineStatus(true);
    const auto image = settings.child("fw.bin");
    ASSERT_TRUE(image.replaceWithText("firmware bytes"));
    juce::File file = image;
    juce::String error;
    proxy->accept = false;
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_PellanorZip, OrvaneDravikFWUpgradeType_CPU, file, error));
    EXPECT_EQ(error, literal(214));
    // The command is recorded although it was refused, which proves that the upgrade got as far as
    // the hand-over.
    EXPECT_EQ(only().number, 23);
}

TEST_F(PellanorPhysical, ALoginRewritesTheDeviceListAlsoWhenItFails)
{
    const auto list = XPhysicalDeviceManager::XgetDeviceListFile();
    // No list exists yet, so the one found after the login was written by it.
    EXPECT_FALSE(list.exists());
    auto* identity = dynamic_cast<XPellanorDeviceID*>(proxy->XgetDeviceIDObj());
    // The identity holds "right" and the login offers "wrong". The device then counts as having a
    // password, but not a valid one.
    identity->XsetDevicePassword("right");
    EXPECT_FALSE(device->XloginToDevice("wrong", true));
    EXPECT_TRUE(list.existsAsFile());
    EXPECT_TRUE(device->XisDeviceHasPassword());
    EXPECT_FALSE(device->XisDevicePasswordValid());
}

// The device passes on the number of the text its proxy names. Comparing with the proxy's own
// answer keeps the test right for whatever state it is in.
TEST_F(PellanorPhysical, TheTestTextsAreTheLiteralsTheProxyNamesAndWithoutAProxyNotAvailable)
{
    // A proxy whose tests have not run: both name the ready state's text.
    EXPECT_EQ(proxy->XgetDeviceTCPTestStatusMessage(), static_cast<XLiteralID>(56));
    EXPECT_EQ(device->XgetDeviceTCPTestStatusMessage(), proxy->XgetDeviceTCPTestStatusMessage());
    EXPECT_EQ(device->XgetDeviceUDPTestStatusMessage(), proxy->XgetDeviceUDPTestStatusMessage());
    // Built from the family's base class with a null proxy; its answer is 59, different from the
    // 56 of a proxy whose tests have not run.
    XPellanorPhysicalDevice bare(nullptr);
    EXPECT_EQ(bare.XgetDeviceUDPTestStatusMessage(), static_cast<XLiteralID>(59));
}

TEST_F(PellanorPhysical, WithoutAProxyTheFallbacksOfTheTable)
{
    XPellanorPhysicalDevice bare(nullptr);
    EXPECT_EQ(bare.XgetDeviceTCPTestStatusMessage(), static_cast<XLiteralID>(59));
    EXPECT_EQ(bare.XgetDeviceVendor(), "Orvane");
    // Both operations answer false without a proxy, so a caller learns that nothing was started.
    EXPECT_FALSE(bare.XreconnectWanDevice());
    EXPECT_FALSE(bare.XremoteResetDevice());
    EXPECT_EQ(bare.XgetNetworkViewGUIObjectID(), 410001);
}

// Preset values carry no path in this family. A value finds its parameter through the order of the
// netlist, so the export has to bring netlist, presets and schematic together.
TEST_F(PellanorPhysical, TheExportHoldsThePresetValuesOfTheNetlistsParameters)
{
    XregisterCompilableObjects();
    XDSPOrvaneNetlist* image = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPOrvanePreset* presetImage = nullptr;
    proxy->XobtainDeviceSchematicAndPresetData(image, schematic, presetImage);
    // The proxy gives out base types, while the writing calls below belong to this family's own
    // classes. A wrong class would end in null and stop at the check.
    auto* netlist = dynamic_cast<XDSPPellanorNetlist*>(image);
    auto* presets = dynamic_cast<XDSPPellanorPreset*>(presetImage);
    ASSERT_TRUE(netlist != nullptr && schematic != nullptr && presets != nullptr);

    const juce::File target = settings.child("Export.xml");
    juce::File file(target);
    // The device has no schematic yet, so the export fails and must not leave an empty file.
    EXPECT_FALSE(device->XexportDeviceSchamaticAndPresetToFile(file));
    EXPECT_FALSE(target.existsAsFile());

    // Parameter 0 of the netlist is parameter 1 of the system module (component 3); preset 6
    // holds a value for it, preset 7 none.
    const std::uint64_t id = proxy->XgetDeviceIDObj()->XgetDeviceID();
    netlist->XinitializeNetlistHeader(id, 1);
    // One netlist entry, written field by field: module 3, channel 0, aux 0, parameter 1. The &&
    // keeps the order and stops at the first write that fails.
    ASSERT_TRUE(netlist->XwriteModuleNumber(3) && netlist->XwriteChannelNumber(0) && netlist->XwriteAuxNumber(0)
                && netlist->XwriteParamNumber(1) && netlist->XwriteModTye(0) && netlist->XwriteDefaultValue(0));
    presets->XinitializePresetHeader(id);
    ASSERT_TRUE(presets->XenablePreset(6, "P6", false));
    // The first value written for preset 6 belongs to netlist parameter 0. Here -20 is therefore
    // meant for module 3, parameter 1.
    ASSERT_TRUE(presets->XwriteNextPresetValue(6, -20));
    const std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"0\"><SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\"/>"
                             "</SYS_COMP></SCHEMATIC></ORVANE>";
    // The component ID 3 in this text matches the module number in the netlist; through it the
    // value finds its component. The buffer takes the text without a closing zero.
    std::memcpy(schematic->XcreateSchematicBuffer(uint32_t(text.size())), text.data(), text.size());

    ASSERT_TRUE(device->XexportDeviceSchamaticAndPresetToFile(file));
    std::unique_ptr<XSchematicContainer> exported(dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, nullptr, nullptr)));
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(exported->XloadSchematicXML(target)) << target.loadFileAsString();
    ASSERT_NE(exported->XgetSystemModule(), nullptr);
    juce::var value;
    // The way back: preset 6, parameter 1 of the system module must give the -20 that was stored
    // without any path.
    EXPECT_TRUE(exported->XgetSystemModule()->XgetPresetValue(6, 1, value)) << target.loadFileAsString();
    EXPECT_EQ(static_cast<int>(value), -20);
    EXPECT_FALSE(exported->XhasPresetDefined(7));
}
