// The own family's physical devices: the design load with its seven arguments in order, the
// firmware and recovery checks with the system's own texts (boot IDs in hexadecimal), the card
// comparison and the WAN reconnection.
#include "RegistryTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XCompilableComponent.h"
#include "compilable/XSchematicContainer.h"
#include "foundation/XLiteral.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPOrvaneSchematic.h"
#include "registry/XDravikPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
using XRecordingDravikDSPProxy = XRecordingProxy<XDravikDSPDeviceProxy>;

// Turns a bare number into the system's own text, so an expectation can join or compare texts by
// their numbers and follows any change in their wording.
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// The device under test sits on a recording proxy, which notes a command in proxy->commands
// instead of running it. A test sets proxy->accept to choose the answer to a hand-over, and writes
// to identity to change what the device reports.
class DravikPhysical : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // The model name picks the boot ID that the recovery tests compare with: a file made for
        // 0x5020 is therefore one for another device.
        identity = dravikIdentity(0x001DC1000801ULL, "Hall", "DRAVIK MOSK1"); // boot ID 0x5021
        identity->XsetDeviceVersion("4.0.0");
        identity->XsetDeviceMainBoardVersion("4.0");
        proxy = makeMessageLocked<XRecordingDravikDSPProxy>(identity);
        proxy->XsetDeviceDefinitionCache(definitionFor("DRAVIK MOSK1"));
        device = makeMessageLocked<XDravikDSPPhysicalDevice>(proxy.get());
    }
    // The device was built on the bare pointer from proxy.get(), so it has to go before the proxy.
    // The base fixture comes last, the reverse of SetUp.
    void TearDown() override
    {
        device.reset();
        proxy.reset();
        RegistryTest::TearDown();
    }
    /** A recovery file whose header carries the boot ID. */
    juce::File recoveryFile(std::uint16_t bootID)
    {
        // The boot ID lies high byte first at offsets 4 and 5: 0x5021 becomes 0x50, 0x21 after
        // four zero bytes. The braces build the string from single characters, so the leading
        // zeros stay in it; a plain C string would end at the first of them.
        std::string bytes = { 0, 0, 0, 0, static_cast<char>(bootID >> 8), static_cast<char>(bootID & 0xFF) };
        bytes += "recovery boot image";
        const auto file = settings.child("recovery.bin");
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot stand
        // in a function that returns a file.
        EXPECT_TRUE(writeText(file, bytes));
        return file;
    }

    // Handed to the proxy in SetUp and not released by the fixture. Tests use it while the proxy
    // lives, to write what the device is to report.
    XDravikDeviceID* identity = nullptr;
    MessageLocked<XRecordingDravikDSPProxy> proxy;
    // Declared after the proxy, so that even without TearDown the reverse order of destruction
    // would end the device first.
    MessageLocked<XDravikDSPPhysicalDevice> device;
};
} // namespace

// The last parameter is not among the seven arguments. The load with true there is recorded as
// command 14, the one with false as 13.
TEST_F(DravikPhysical, AForcedLoadHandsCommand14WithItsSevenArgumentsInOrder)
{
    // The Ptr variables hold a reference of their own. Without them the images could be deleted
    // with the recorded arguments that share them, and the second load below would pass dead
    // pointers.
    XDSPOrvaneNetlist::Ptr netlist = new XDSPDravikNetlist();
    XDSPOrvanePreset::Ptr presets = new XDSPDravikPreset();
    XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
    XDSPOrvane3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    ASSERT_TRUE(device->XloadDeviceNetlistSchematic(netlist.get(), presets.get(), schematic.get(), config.get(), true, "Hall",
                                                    "/root/data/Project.xml", true));
    ASSERT_EQ(proxy->commands.size(), 1u);
    const auto& command = proxy->commands[0];
    EXPECT_EQ(command.number, 14);
    ASSERT_EQ(command.arguments.size(), 7u);
    EXPECT_EQ(command.arguments[0].getObject(), netlist.get());
    // The call takes the presets before the schematic, the command carries them the other way
    // round. Both travel as plain objects in a var, so the compiler would not notice a swap; these
    // pointer comparisons do.
    EXPECT_EQ(command.arguments[1].getObject(), schematic.get());
    EXPECT_EQ(command.arguments[2].getObject(), presets.get());
    EXPECT_EQ(command.arguments[3].getObject(), config.get());
    EXPECT_TRUE(static_cast<bool>(command.arguments[4]));
    EXPECT_EQ(command.arguments[5].toString(), "Hall");
    EXPECT_EQ(command.arguments[6].toString(), "/root/data/Project.xml");
    // The status moves as soon as the hand-over is accepted. The recording proxy has loaded
    // nothing at this point.
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_3);

    proxy->accept = false;
    // The first load left status 3, so the status is set to Ready here. If the refused load
    // touched it, the last check would see the difference.
    device->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    EXPECT_FALSE(device->XloadDeviceNetlistSchematic(netlist.get(), presets.get(), schematic.get(), config.get(), false, "Hall", "", false));
    // A refused command is recorded too, behind the one of the first load, hence back().
    EXPECT_EQ(proxy->commands.back().number, 13);
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
}

TEST_F(DravikPhysical, ANetworkUpgradeTheDeviceCannotTakeNamesWhatToUpgradeFirst)
{
    // The upgrade asks for an online device first. Left offline, the call would end with the text
    // of the next test and not reach the check meant here.
    proxy->XsetProxyOnlineStatus(true);
    juce::File file = settings.child("firmware.xfw");
    juce::String error;
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_MainBoard, file, error));
    // One message made of three texts joined in this order. The file was never created, so the
    // refusal does not come from its content.
    EXPECT_EQ(error, literal(441) + literal(442) + literal(443));
    EXPECT_TRUE(proxy->commands.empty());

    // This refusal gives no text of its own. The value set beforehand shows that the call neither
    // clears nor overwrites the caller's string.
    error = "kept";
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_AndroidZip, OrvaneDravikFWUpgradeType_CPU, file, error));
    EXPECT_EQ(error, "kept");
}

TEST_F(DravikPhysical, AnOfflineDeviceRefusesTheUpgradeBeforeAnyFileIsRead)
{
    // The file does not exist and the fixture leaves the proxy offline. The answer speaks of the
    // offline device, so that check comes before any complaint about the file.
    juce::File missing = settings.child("none.zip");
    juce::String error;
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_CPU, missing, error));
    EXPECT_EQ(error, "Device is NOT online. Aborting firmware upgrade");
}

TEST_F(DravikPhysical, NetworkRecoveryOfAnotherBootIDOrTypeIsRefusedWith301)
{
    proxy->XsetProxyOnlineStatus(true);
    // The fixture's model has boot ID 0x5021, so this file never fits it, whichever type the loop
    // passes.
    juce::File file = recoveryFile(0x5020);
    for (auto type : { OrvaneFirmwareType_Dravik, static_cast<OrvaneFirmwareType>(6) })
    {
        // A fresh string for each type, so the text of the first refusal cannot satisfy the check
        // of the second.
        juce::String error;
        EXPECT_FALSE(device->XperformDeviceNetworkRecovery(type, file, error));
        EXPECT_EQ(error, "Boot ID not supported by this device. Abort.");
    }
    EXPECT_TRUE(proxy->commands.empty());
}

// One file with a foreign boot ID serves both calls: type 2 compares the ID and refuses, type 9
// takes the same file without comparing. The proxy is left offline throughout, which does not stop
// the accepted recovery.
TEST_F(DravikPhysical, USBRecoveryChecksTheBootIDOnlyForTheTypesThatCarryTheDevicesOwn)
{
    juce::File file = recoveryFile(0x5020);
    juce::String error;
    EXPECT_FALSE(device->XperformDeviceUSBFirmwareRecovery(static_cast<OrvaneDravikRecoveryType>(2), "ttyUSB0", file, error));
    // The device's own ID stands before the arrow and the file's after it, both in hexadecimal
    // without a prefix.
    EXPECT_EQ(error, literal(213) + "5021->5020");
    // A refusal must leave nothing behind: neither a pending image nor a recorded command.
    EXPECT_EQ(device->XgetPendingFirmware(), nullptr);
    EXPECT_TRUE(proxy->commands.empty());

    error.clear();
    EXPECT_TRUE(device->XperformDeviceUSBFirmwareRecovery(static_cast<OrvaneDravikRecoveryType>(9), "ttyUSB0", file, error));
    ASSERT_EQ(proxy->commands.size(), 1u);
    EXPECT_EQ(proxy->commands[0].number, 24);
    // The port name is not an argument beside the image but travels inside the firmware object, so
    // the object has to be taken out of the var to check it.
    auto* image = dynamic_cast<XOrvaneFirmware*>(proxy->commands[0].arguments[0].getObject());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->XgetSerialPortName(), "ttyUSB0");
}

TEST_F(DravikPhysical, CardsAreComparedInTheFirst24SlotsAndAnEmptySlotFitsAnything)
{
    // Slot 0 of the device is empty while the design below expects card 600001 there; the
    // comparison still answers true.
    identity->XsetCardID(0, 0);
    juce::Array<int> expected;
    // Thirty expected entries, six more than are compared, so indices 24 to 29 are present in the
    // list and must be ignored.
    for (int slot = 0; slot < 30; ++slot)
        expected.add(slot == 0 ? 600001 : 0);
    EXPECT_TRUE(device->XcomparePhysicalCardID(expected, 0));
    // Slot 25 now sets 600002 against an expected 0. The comparison ends with index 23, so the
    // answer stays true.
    identity->XsetCardID(25, 600002); // beyond the compared slots
    EXPECT_TRUE(device->XcomparePhysicalCardID(expected, 0));
}

// A device that is not WAN based gets false and no command is handed over. For a WAN device the
// answer is true even with accept set to false, so a caller must not read true as a reconnection
// under way.
TEST_F(DravikPhysical, OnlyAWanDeviceReconnectsAndItSaysSoEvenWhenNoWorkerTookIt)
{
    EXPECT_FALSE(device->XreconnectWanDevice());
    EXPECT_TRUE(proxy->commands.empty());
    identity->XsetDeviceWanBased(true);
    proxy->accept = false;
    EXPECT_TRUE(device->XreconnectWanDevice());
    ASSERT_EQ(proxy->commands.size(), 1u);
    EXPECT_EQ(proxy->commands[0].number, 39);
}

// Either call sends a whole network configuration, although it changes one part of it. What the
// caller did not give has to be filled in from what is known of the device, or the command would
// overwrite it.
TEST_F(DravikPhysical, ANetworkSetUpKeepsTheDanteAddressesAndTheDNSServerOfTheOwnFamilysRecord)
{
    const unsigned char dns[4] = { 10, 1, 1, 53 }, dante[4] = { 169, 254, 7, 7 };
    identity->XsetDeviceDNSIP(dns);
    identity->XsetDeviceDante1IP(dante);
    const unsigned char ip[4] = { 10, 1, 1, 9 }, mask[4] = { 255, 255, 255, 0 }, gateway[4] = { 10, 1, 1, 1 };
    ASSERT_TRUE(device->XsetDeviceEthernet(ip, mask, gateway, false, dns));
    ASSERT_TRUE(device->XsetDeviceDanteEthernet(dante, mask, gateway, false, dante, mask, gateway, false));
    ASSERT_EQ(proxy->commands.size(), 2u);
    auto* first = dynamic_cast<XOrvaneNetworkConfig*>(proxy->commands[0].arguments[0].getObject());
    auto* second = dynamic_cast<XOrvaneNetworkConfig*>(proxy->commands[1].arguments[0].getObject());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(std::memcmp(first->interfaceIPAddress[0], dante, 4), 0);
    EXPECT_EQ(std::memcmp(second->dnsServer, dns, 4), 0);
}

// The values differ from one another, so a getter that read its neighbour's field would fail. They
// are set after the device was built, which a copy taken in its constructor would miss.
TEST_F(DravikPhysical, TheDesignAndUsageTheDeviceReportsAreReadAtTheTimeOfTheCall)
{
    identity->XsetDeviceNetlistHash("netlist-1");
    identity->XsetDeviceSchematicHash("schematic-1");
    identity->XsetSchedulerEnable(true);
    identity->XsetControllerEnable(false);
    identity->XsetSchedulerHash("scheduler-1");
    identity->XsetControllerHash("controller-1");
    identity->XsetProjectFileHash("project-1");
    identity->XsetLorrinConfigHash("panel-1");
    identity->XsetDeviceTemperature(47);
    identity->XsetDeviceDSPWriteErrorCount(3);
    // Six different figures: two output parameters exchanged on the way would show in the ordered
    // comparison below.
    identity->XsetDeviceMemoryUsage(11, 12, 21, 22, 31, 32);
    identity->XsetDeviceSamplingRate(DSP_SAMPLING_RATE_96K);
    // Any card ID other than 0 would do; 0, set further down, stands for no Dante card.
    identity->XsetCardDanteID(7);

    EXPECT_EQ(device->XgetPhysicalDeviceNetlistHash(), "netlist-1");
    EXPECT_EQ(device->XgetPhysicalDeviceSchematicHash(), "schematic-1");
    EXPECT_TRUE(device->XgetPhysicalDeviceSchedulerEnabled());
    EXPECT_FALSE(device->XgetPhysicalDeviceControllerEnabled());
    EXPECT_EQ(device->XgetPhysicalDeviceSchedulerHash(), "scheduler-1");
    EXPECT_EQ(device->XgetPhysicalDeviceControllerHash(), "controller-1");
    EXPECT_EQ(device->XgetPhysicalDeviceProjectFileHash(), "project-1");
    EXPECT_EQ(device->XgetPhysicalLorrinConfigFileHash(), "panel-1");
    EXPECT_EQ(device->XgetPhysicalDeviceTemperature(), 47);
    EXPECT_EQ(device->XgetPhysicalDeviceDSPWriteErrroCount(), 3);
    int figures[6] = { -1, -1, -1, -1, -1, -1 };
    device->XgetPhysicalDeviceMemoryUsage(figures[0], figures[1], figures[2], figures[3], figures[4], figures[5]);
    EXPECT_THAT(figures, testing::ElementsAre(11, 12, 21, 22, 31, 32));
    EXPECT_EQ(device->XgetPhysicalDeviceSamplingRate(), DSP_SAMPLING_RATE_96K);
    EXPECT_TRUE(device->XhasDanteOptionCardInstalled());
    // Compares addresses, not contents: the device hands out the definition's own list and no
    // copy.
    EXPECT_EQ(device->XgetPhysicalDeviceSupportedSamplingRate(), &definitionFor("DRAVIK MOSK1")->XgetSupportedSamplingRate());

    // A new report is seen at the next call: the physical device keeps nothing of its own.
    identity->XsetDeviceNetlistHash("netlist-2");
    identity->XsetCardDanteID(0);
    EXPECT_EQ(device->XgetPhysicalDeviceNetlistHash(), "netlist-2");
    EXPECT_FALSE(device->XhasDanteOptionCardInstalled());
}

// A proxy of another class must count like no proxy at all. The loop runs the same checks on a
// panel's proxy and on null.
TEST_F(DravikPhysical, WithoutADSPProxyTheReportsAreEmptyAndTheFiguresUntouched)
{
    auto other = proxyOfClass(300009, 0x001DC1000802ULL, "Panel");
    // The cast gives null the same type as the other entry, without which the braced list has no
    // common type to loop over.
    for (XDeviceProxy* wrapped : { other.get(), static_cast<XDeviceProxy*>(nullptr) })
    {
        auto held = makeMessageLocked<XDravikDSPPhysicalDevice>(wrapped);
        XDravikDSPPhysicalDevice& bare = *held;
        EXPECT_EQ(bare.XgetPhysicalDeviceNetlistHash(), "");
        EXPECT_EQ(bare.XgetPhysicalDeviceSchematicHash(), "");
        EXPECT_EQ(bare.XgetPhysicalDevicePresetHash(0), "");
        EXPECT_FALSE(bare.XgetPhysicalDeviceSchedulerEnabled());
        EXPECT_EQ(bare.XgetPhysicalDeviceProjectFileHash(), "");
        EXPECT_EQ(bare.XgetPhysicalDeviceTemperature(), 0);
        EXPECT_FALSE(bare.XhasDiagnosticResult());
        EXPECT_FALSE(bare.XhasDanteOptionCardInstalled());
        EXPECT_EQ(bare.XgetPhysicalDeviceSamplingRate(), OrvaneDSPSamplingRate {});
        // The figures start at -1, a value no fallback of 0 could be mistaken for. They come back
        // unchanged, so a caller has to set its variables before the call.
        int figures[6] = { -1, -1, -1, -1, -1, -1 };
        bare.XgetPhysicalDeviceMemoryUsage(figures[0], figures[1], figures[2], figures[3], figures[4], figures[5]);
        EXPECT_THAT(figures, testing::Each(-1));
        // Without a DSP proxy the answer points to one shared empty list and is not null, so a
        // caller can loop over it without a check.
        EXPECT_EQ(bare.XgetPhysicalDeviceSupportedSamplingRate(), &XDravikDSPDeviceProxy::C_emptySamplingRateList);
        EXPECT_TRUE(XDravikDSPDeviceProxy::C_emptySamplingRateList.isEmpty());
        unsigned int size = 9;
        EXPECT_EQ(bare.XgetPhysicalDeviceSchematicBuffer(&size), nullptr);
    }
}

TEST_F(DravikPhysical, TheExportHoldsTheStoredPresetsAndReplacesAnOlderFileWhole)
{
    // Registers the classes by their numbers; the container that reads the export back is created
    // through number 130005.
    XregisterCompilableObjects();
    XDSPDravikNetlist* netlist = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPDravikPreset* presets = nullptr;
    // The proxy gives out its own images by pointer. Filling them below puts the device in the
    // state it has after its design was read.
    proxy->XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
    ASSERT_TRUE(netlist != nullptr && schematic != nullptr && presets != nullptr);

    const juce::File target = settings.child("Export.xml");
    // Without the device's schematic nothing is written.
    juce::File file(target);
    EXPECT_FALSE(device->XexportDeviceSchamaticAndPresetToFile(file));
    EXPECT_FALSE(target.existsAsFile());

    // The smallest design the test needs: one system component with ID 3, the same 3 that stands
    // in the preset path below.
    const std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\"><SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\"/>"
                             "</SYS_COMP></SCHEMATIC></ORVANE>";
    // The buffer is made for exactly the text's length, so the copy leaves out the closing zero.
    std::memcpy(schematic->XcreateSchematicBuffer(uint32_t(text.size())), text.data(), text.size());
    presets->XinitializePresetHeader(identity->XgetDeviceID());
    ASSERT_TRUE(presets->XenablePreset(4, "P4", false));
    // The path names component 3 and ends in parameter 1. That is why the exported file is asked
    // below for parameter 1 of preset 4 in the system module.
    ASSERT_TRUE(presets->XwriteNextPresetValue(4, "/DSP/System_0/3/0/0/0/1", -20));
    // An older file under the same name, so that the export has to replace something and not
    // merely create it.
    ASSERT_TRUE(writeText(target, "older export"));

    ASSERT_TRUE(device->XexportDeviceSchamaticAndPresetToFile(file));
    // Saved as every schematic is, through the settings folder's temporary file.
    const juce::File work = settings.child(XSchematicContainer::C_temporaryFileName);
    EXPECT_FALSE(work.exists());

    // The factory returns the base type. The cast yields null for any other class, which the next
    // line catches before the pointer is used.
    std::unique_ptr<XSchematicContainer> exported(dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, nullptr, nullptr)));
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(exported->XloadSchematicXML(target)) << target.loadFileAsString();
    ASSERT_NE(exported->XgetSystemModule(), nullptr);
    juce::var value;
    EXPECT_TRUE(exported->XgetSystemModule()->XgetPresetValue(4, 1, value)) << target.loadFileAsString();
    EXPECT_EQ(static_cast<int>(value), -20);
    // Preset 5 was never enabled, so the export must not invent it.
    EXPECT_FALSE(exported->XhasPresetDefined(5));

    // Where the settings folder cannot take that file, the export fails and the older file
    // stays as it was.
    const std::string before = readText(target);
    // A folder under the temporary file's name keeps that file from being created. The file put
    // inside makes sure that a simple delete cannot clear the folder away.
    ASSERT_TRUE(work.createDirectory());
    ASSERT_TRUE(writeText(work.getChildFile("held"), "x"));
    // Starts as true, so the false checked afterwards must have come from the call.
    bool exportedAgain = true;
    const auto lines = capturedLog([&] { exportedAgain = device->XexportDeviceSchamaticAndPresetToFile(file); });
    EXPECT_FALSE(exportedAgain);
    // The container reports the cause and the device the aborted export. Contains lets other lines
    // stand between or around them.
    EXPECT_THAT(lines, testing::Contains(errorLine("XSchematicContainer::XsaveSchematicXML: Error creating temp file")));
    EXPECT_THAT(lines, testing::Contains(errorLine("XDravikDSPPhysicalDevice::XexportDeviceSchamaticAndPresetToFile: Error saving "
                                                   "schematic to file. operation aborted!")));
    EXPECT_EQ(readText(target), before);
    // The folder is not empty, so it has to go with its content; left in place, it would block
    // later saves through that name.
    work.deleteRecursively();
}
