// The platform DSP device's compile and push, driven directly as the project drives it, against
// a physical device whose proxy records what it is handed: the comparison with what the device
// reports, the control devices' configuration file, the routing tables, generic protocols and
// Lua drivers of the handed-over netlist, images that live from the compile to the request, and
// one case per failure text.
#include "DravikDSPDeviceTestSupport.h"

#include "../../core/ChildProcess.h"
#include "../compilable/DSPFixtureLibrary.h"
#include "../definitions/DefinitionTestSupport.h"
#include "../model/ConnectivityTestSupport.h"
#include "../modules/BlockTestKit.h"
#include "../registry/RegistryTestSupport.h"

#include "compilable/XDSPPhysicalIOCardComponent.h"
#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XDefinitionLookup.h"
#include "definitions/XIOBoardDefinition.h"
#include "elements/XControlBaseComponent.h"
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "modules/XControlSchematicContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "registry/XDravikPhysicalDevice.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{
using XRecordingDravikDSPProxy = XRecordingProxy<XDravikDSPDeviceProxy>;

// Model IDs tie two tables together: the same number is the ID attribute of a row in C_devices and
// an ID given to a factory row in SetUp. If one of them changes alone, the class can no longer be
// created with its definition behind it.
constexpr OrvaneObjectID C_gpioDevice = 7100701;
constexpr OrvaneObjectID C_sourceDevice = 7100702;
// The compile names its transfer files after this ID written in decimal, not in hex:
// 0x021122334455 is 2272611484757, so the control devices' configuration lands in
// 2272611484757temp_LorrinConfig.xml. Tests that build such a path convert through long long in
// the same way.
constexpr std::uint64_t C_physicalID = 0x021122334455ULL;
constexpr std::uint64_t C_sourceID = 0x0A0B0C0D0E0FULL;

// Expected messages are put together from this text and the device's name, so rewording an entry
// of the table leaves most comparisons valid. The texts 67 and 71 are also spelled out in
// EachFailureReportsItsText and would have to follow such a change.
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// The first two cards mirror each other: 70 points of one kind come first and 3 of another after
// them, inputs on one card and outputs on the other. That gives 73 points a side, with logic at 0
// to 69 and control at 70 to 72, and the route tests compute their port numbers from this layout.
const char* const C_boards[] = {
    R"(<DEFINITION ID="600020" NAME="GPIO_PORTS" DESC="GPIO ports" IOFIX="TRUE" MASTER="TRUE">
         <IO G_3_T_3_IN="70" G_3_T_7_IN="3"/></DEFINITION>)",
    R"(<DEFINITION ID="600021" NAME="GPIO_SOURCES" DESC="GPIO sources" IOFIX="TRUE" MASTER="TRUE">
         <IO G_3_T_3_OUT="70" G_3_T_7_OUT="3"/></DEFINITION>)",
    // Built-in network cards with a range of point counts, on the card modules of the platform.
    R"(<DEFINITION ID="600022" NAME="DANTE_8_16" DESC="Dante 8 to 16" IOFIX="TRUE" NUM_OF_POINTS="16" MIN_NUM_OF_POINTS="8"
         CARD_MODULE_ID="65525"><IO G_3_T_2_IN="16" G_3_T_2_OUT="16"/></DEFINITION>)",
    R"(<DEFINITION ID="600023" NAME="NETLOG_2_6" DESC="Network logic" IOFIX="TRUE" NUM_OF_POINTS="6" MIN_NUM_OF_POINTS="2"
         CARD_MODULE_ID="65511"/>)",
    R"(<DEFINITION ID="600024" NAME="NETCTL_3_5" DESC="Network control" IOFIX="TRUE" NUM_OF_POINTS="5" MIN_NUM_OF_POINTS="3"
         CARD_MODULE_ID="65509"/>)",
};
// Device rows refer to the cards above by NAME, through MASTER_IO_CARD, DANTE_DEFAULT_TYPE,
// NETWORK_LOGIC_TYPE and NETWORK_VOLTAGE_TYPE, so a renamed card has to be renamed here too.
// DSP_GPIO has no CHILD attribute, which is what ADefaultChildNeedsTheModelsTemplate relies on.
const char* const C_devices[] = {
    R"(<DEFINITION ID="7100701" NAME="DSP_GPIO" DESC="DSP with GPIO ports" PROCESSOR="SHARC_2C" MASTER_IO_CARD="GPIO_PORTS"
         SCHEDULER="TRUE" CONTROLLER="TRUE"/>)",
    R"(<DEFINITION ID="7100702" NAME="GPIO_SOURCE" DESC="GPIO source" PROCESSOR="SHARC_2C" MASTER_IO_CARD="GPIO_SOURCES"/>)",
    // Models whose new devices take the schematic of their template, with a built-in Dante card
    // and network GPIO cards; the second of fixed architecture.
    R"(<DEFINITION ID="7100705" NAME="DSP_TEMPLATE" DESC="DSP from its template" PROCESSOR="SHARC_2C" DSP_D_TYPE="1" CHILD="PemdraBT_Schematic_xml"
         DANTE_DEFAULT_TYPE="DANTE_8_16" NETWORK_GPIO_AVAILABLE="TRUE" NETWORK_LOGIC_TYPE="NETLOG_2_6"
         NETWORK_VOLTAGE_TYPE="NETCTL_3_5"/>)",
    R"(<DEFINITION ID="7100706" NAME="DSP_TEMPLATE_FIXED" DESC="Fixed DSP from its template" PROCESSOR="SHARC_2C" DSP_D_TYPE="1"
         CHILD="PemdraBT_Schematic_xml" DANTE_DEFAULT_TYPE="DANTE_8_16" FIXED_ARCHI="TRUE" NETWORK_GPIO_AVAILABLE="TRUE"
         NETWORK_LOGIC_TYPE="NETLOG_2_6" NETWORK_VOLTAGE_TYPE="NETCTL_3_5"/>)",
};
// Apart from ID, name and description, the two template models differ in FIXED_ARCHI alone, so a
// different outcome between them in the default child test comes from that attribute.
constexpr OrvaneObjectID C_templateDevice = 7100705;
constexpr OrvaneObjectID C_fixedTemplateDevice = 7100706;

/** The pushed netlist carries exactly the expected network logic and control routes. */
void expectRoutes(const XDSPDravikNetlist& netlist, const XDSPDravikNetlist& expected)
{
    // The assertions in this helper end the helper and not the calling test. The size is asserted
    // before each comparison because memcmp reads C_networkConfigSize bytes whatever the netlist
    // handed out.
    unsigned int size = 0;
    unsigned int expectedSize = 0;
    const unsigned char* logic = netlist.XgetNetworkLogicBuffer(size);
    ASSERT_EQ(size, XDSPDravikNetlist::C_networkConfigSize);
    // The whole table is compared, unused slots included. An expected netlist therefore has to
    // write ID 0 and index 0 into the slots without a route, which is why the tests fill theirs up
    // to slot 63.
    EXPECT_EQ(std::memcmp(logic, expected.XgetNetworkLogicBuffer(expectedSize), XDSPDravikNetlist::C_networkConfigSize), 0)
        << "logic routes";
    const unsigned char* voltage = netlist.XgetNetworkVoltageBuffer(size);
    ASSERT_EQ(size, XDSPDravikNetlist::C_networkConfigSize);
    EXPECT_EQ(std::memcmp(voltage, expected.XgetNetworkVoltageBuffer(expectedSize), XDSPDravikNetlist::C_networkConfigSize), 0)
        << "control routes";
}

/** A physical platform DSP device over a proxy that records the commands handed to it. */
struct Physical
{
    // The name given here comes back as the target of a compile ("Rack" in the first test), while
    // the ID becomes the prefix of the transfer files and the source ID in the routes of other
    // devices.
    Physical(std::uint64_t id, const juce::String& name)
        : proxy(makeMessageLocked<XRecordingDravikDSPProxy>(dravikIdentity(id, name, "DRAVIK MOSK1"))),
          device(makeMessageLocked<XDravikDSPPhysicalDevice>(proxy.get()))
    {
    }
    // Hands out the identity object the proxy itself uses, not a copy. Hashes and rates written
    // through it are what the device reports, and the next compile of a device that is online
    // compares its images with them.
    XDravikDeviceID& identity() { return *dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj()); }

    // The proxy is declared before the device because members are built in that order and the
    // device is constructed from the proxy's pointer. Destruction runs the other way round, so the
    // device goes while its proxy still exists.
    MessageLocked<XRecordingDravikDSPProxy> proxy;
    MessageLocked<XDravikDSPPhysicalDevice> device;
};

/** A schematic that removes the file it was just saved to, as another hand could meanwhile. */
class XVanishingSchematic : public XSchematicContainer
{
public:
    // The compile makes this call between saving the design and reading it back, and case 71
    // depends on that moment: the save has succeeded, yet the read finds nothing. The base class
    // still does its own work, so the modified flags end up as they would for an ordinary
    // schematic.
    bool XpropagateChildModifiedState(bool state) override
    {
        if (vanish.existsAsFile())
            vanish.deleteFile();
        return XSchematicContainer::XpropagateChildModifiedState(state);
    }
    // Empty until a test sets it. An empty juce::File is no existing file, so calls that come
    // before the path is set delete nothing.
    juce::File vanish;
};
constexpr OrvaneObjectID C_vanishingSchematic = 7100703;

/** A device of the system diagram that is no card device: its ports are those of its file, in
    the file's order, and keep the point type index 0 that a card layout alone would set. */
class XFilePortsDevice : public XFamilyDevice<XTestSystemBox>
{
public:
    explicit XFilePortsDevice(XPhysicalDevice* device) : XFamilyDevice(device) {}
    /** The mapping a project file gives it, without a physical device to attach. */
    void storeMapping(long long mappedID) { xsetStoredMapping(mappedID, {}); }
};
// Used in two places that have to agree: the factory creates the class by this number, and the
// tests pass it to blockElement for the element they load into the device.
constexpr OrvaneObjectID C_filePortsDevice = 7100707;

// The fixture gives a test a definition library, factory rows and a project that stands in for the
// real one. A typical test adds a DSP device with dspDevice, compiles it, may have reportCompiled
// write the results into the physical device's identity, and then pushes and reads the recorded
// command back through loadCommand.
class DravikDSPDeviceTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        // The order matters from here on: the lookup is pointed at the library manager, then the
        // library is filled, then the factory learns the classes, and the project is created last
        // because it is made by ID through that factory.
        RegistryTest::SetUp();
        XregisterEngineObjects();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        library = std::make_unique<ScopedDSPFixtureLibrary>();
        // Cards are added before the devices that name them, so that a device's definition finds
        // its cards already in the library.
        for (const char* row : C_boards)
            add<XIOBoardDefinition>(OrvaneDefintionLibraryType_IOBoard, row);
        for (const char* row : C_devices)
            add<XDravikDeviceDefinition>(OrvaneDefintionLibraryType_DravikDevice, row);
        // Each row takes a pair of IDs. The first and third rows serve two models at once, and the
        // other two repeat one ID. The rows with data hand an XPhysicalDevice pointer to the
        // constructor, which is how a device gets mapped when it is created.
        rows = { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_gpioDevice, C_sourceDevice),
                 XObjectFactory::XclassRow<XVanishingSchematic>(C_vanishingSchematic, C_vanishingSchematic),
                 XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_templateDevice, C_fixedTemplateDevice),
                 XObjectFactory::XclassRowWithData<XFilePortsDevice, XPhysicalDevice>(C_filePortsDevice, C_filePortsDevice) };
        ASSERT_TRUE(XObjectFactory::XaddRows(rows));
        // The row for this project ID is not in the list above: projectRow is a member, so it is
        // in place before SetUp runs.
        project.reset(dynamic_cast<XTestDeviceProject*>(XBaseObject::XcreateObject(C_testDeviceProjectID, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
        // A described protocol the project's controller uses, where the engine keeps its own.
        ASSERT_TRUE(home.child("root/data").createDirectory());
        ASSERT_TRUE(writeText(home.child("root/data/CustomGenericProtocolConf.xml"),
                              libraryDocument(oneLibrary("<DEFINITION ID=\"2500005\" NAME=\"Volume control\" CUSTOM=\"TRUE\" "
                                                         "TRANSPORT=\"0\" REMOTE_PORT=\"4001\"></DEFINITION>"))));
        // The library manager reads the protocol file during this call, so the file has to be
        // written first. Without the second initialisation protocol 2500005 would be unknown when
        // a push exports the protocols in use.
        ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XreInitializeGenericProtocolDefinition());
        // Two entries far apart, 0 and 199, leave the numbers between without a name. Tests use 1
        // and 7 as numbers the project lacks, and erase and restore 199 to change the preset
        // image.
        project->presets[0] = { "Morning", false };
        project->presets[199] = { "Night", true };
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp. The project goes first because it holds
        // devices whose classes come from the rows and whose models come from the held
        // definitions, and the lookup is cleared only after the library is gone.
        project.reset();
        XObjectFactory::XremoveRows(rows);
        held.clear();
        library.reset();
        XDefinitionLookup::XsetCurrent(nullptr);
        RegistryTest::TearDown();
    }

    // Loads one definition from its XML text and registers it for the rest of the test. Tests may
    // call it from their own body, as the CAN tests do: the entry joins the held list, and
    // TearDown takes it out with the others.
    template <class Definition>
    void add(OrvaneDefintionLibraryType type, const char* row)
    {
        const auto element = parsed(row);
        ASSERT_NE(element, nullptr) << row;
        auto definition = std::make_unique<Definition>();
        // XloadXML answers the ID it read, and 0 counts as a failed load. The ID is needed again
        // to register the definition, so it does not have to be repeated by the caller.
        const auto id = static_cast<OrvaneObjectID>(definition->XloadXML(element.get()));
        ASSERT_NE(id, 0) << row;
        held.push_back(std::make_unique<ScopedDefinition>(type, id, std::move(definition)));
    }

    // A null physical device gives an unmapped device, which the compile skips with a warning. The
    // project holds the result, so a test that wants it gone calls XremoveChild on the project and
    // must not delete it.
    XDravikDSPDevice* dspDevice(XPhysicalDevice* mapped, const juce::String& name = "Hall DSP")
    {
        return addDSPDevice(*project, C_gpioDevice, mapped, 2, name);
    }

    /** A control device of the project that the DSP device carries. */
    XDravikBaseDevice* associatedControlDevice(XDravikDSPDevice& device, const juce::String& name = "Wall 1")
    {
        auto* control = dynamic_cast<XDravikBaseDevice*>(XBaseObject::XcreateObject(701012, project.get(), nullptr));
        EXPECT_NE(control, nullptr);
        // An expectation followed by a return, because the ASSERT macros of GoogleTest return
        // without a value and cannot be used in a function that returns a pointer. Callers check
        // the result for null themselves.
        if (control == nullptr)
            return nullptr;
        control->XsetName(name);
        project->XaddChild(control);
        // The device refuses a control device it already carries, so this expectation also shows
        // that the new one was not in its list yet.
        EXPECT_TRUE(device.XaddAssociatedControlDevice(control));
        return control;
    }

    /** The device reports what the last compile built: netlist, schematic, control devices'
        configuration, presets and rate. */
    static void reportCompiled(XDravikDSPDevice& device, XDravikDeviceID& identity)
    {
        // Call this after a compile and before the push: the push lets go of the images, and the
        // hashes are read from them. Once it has run, a further compile of an unchanged design
        // reports Same.
        identity.XsetDeviceNetlistHash(device.XgetCompiledNetlist()->XgetHash());
        identity.XsetDeviceSchematicHash(device.XgetCompiledSchematic()->XgetHash());
        identity.XsetLorrinConfigHash(device.XgetLorrinConfigHash());
        identity.XsetDeviceSamplingRate(device.XgetSchematicSamplingRate());
        // Preset hashes are not there until they are generated, so this call has to precede the
        // loop that reads them.
        device.XgetCompiledPreset()->XgenerateAllHash();
        // The loop goes over every preset number and not just the ones in use, so that numbers
        // without a preset are reported as the image has them. A single differing number is enough
        // for the compile to say Modified, as case "a preset the design lacks" shows with 7.
        for (unsigned short n = 0; n < XDSPOrvanePreset::C_maxSystemPreset; ++n)
            identity.XsetDevicePresetHash(n, device.XgetCompiledPreset()->XgetHash(n));
    }

    /** Compiles and pushes the device; the netlist the compile built (null when it failed). */
    XDSPDravikNetlist::Ptr compiledAndPushed(XDravikDSPDevice& device)
    {
        const auto c = compile(device);
        EXPECT_TRUE(c.result) << c.message;
        if (! c.result)
            return nullptr;
        // Taken as a counted reference before the push, because the push drops the device's own
        // references. Without it the caller would depend on the recorded command to keep the
        // netlist alive.
        XDSPDravikNetlist::Ptr netlist = device.XgetCompiledNetlist();
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        // The third argument is the flag that leaves Dante channels alone, so the push consists of
        // the load command and what goes with it.
        EXPECT_TRUE(device.XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
        return netlist;
    }

    /** What the load command carried (netlist, schematic, presets, configuration, control
        devices flag, name, project file). */
    const XRecordingDravikDSPProxy::Command* loadCommand(const Physical& physical)
    {
        // Finds the first load, plain or forced. After several pushes it still answers the first
        // one, so a test that needs the latest has to walk the list to its end, as the protocol
        // file test does. The pointer leads into the proxy's own record.
        for (const auto& command : physical.proxy->commands)
            if (command.number == XProxyCommand_LoadNetlistPresetSchematic || command.number == XProxyCommand_ForceLoadNetlistPresetSchematic)
                return &command;
        return nullptr;
    }

    std::unique_ptr<ScopedDSPFixtureLibrary> library;
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    // Kept as a member because TearDown has to give the same list back to the factory that SetUp
    // registered.
    std::vector<XObjectFactoryRow> rows;
    ScopedTestProjectRow projectRow;
    std::unique_ptr<XTestDeviceProject> project;
};

// Two different kinds of doing less: without a physical device the compile succeeds, builds
// nothing and asks for no push; with one that is offline it builds the images and asks for the
// push, but has nothing reported to compare them with.
TEST_F(DravikDSPDeviceTest, AnUnmappedDeviceIsSkippedAndAnOfflineOneCompilesWithoutComparing)
{
    auto* unmapped = dspDevice(nullptr, "Spare");
    ASSERT_NE(unmapped, nullptr);
    auto c = compile(*unmapped);
    EXPECT_TRUE(c.result);
    EXPECT_FALSE(c.push);
    // A warning and not an error, so that a spare device in a project does not keep the other
    // devices from being compiled and pushed.
    EXPECT_EQ(c.status, OrvaneResultStatus_Warning);
    EXPECT_FALSE(unmapped->XhasCompiledImages());

    Physical physical(C_physicalID, "Rack");
    auto* device = dspDevice(physical.device.get());
    c = compile(*device);
    EXPECT_TRUE(c.result) << c.message;
    EXPECT_TRUE(c.push);
    EXPECT_EQ(c.target, "Rack");
    EXPECT_FALSE(c.online);
    // NotCompared is distinct from Modified: the device may hold the very same design, but offline
    // there is no telling.
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_NotCompared);
    ASSERT_TRUE(device->XhasCompiledImages());
    EXPECT_NE(device->XgetCompiledDSPNetlistHash(), "");
    EXPECT_EQ(device->XgetCompiledSchematic()->XgetProjectID(), "PRJ-29");
    // Presets with a name and a project entry; the others cleared.
    EXPECT_EQ(device->XgetCompiledPreset()->XgetPresetName(0), "Morning");
    EXPECT_EQ(device->XgetCompiledPreset()->XgetPresetName(199), "Night");
    EXPECT_EQ(device->XgetCompiledPreset()->XgetPresetName(1), "");
}

// Starts from a device that reports exactly what was compiled and changes one reported value per
// case. As the design stays as it is, the change in the answer comes from that value alone.
TEST_F(DravikDSPDeviceTest, TheCompileTellsWhatDiffersFromWhatTheDeviceReports)
{
    struct Case
    {
        const char* what;
        // Each change works on the reported identity and leaves the design untouched. "0123" is
        // simply a text that no generated hash equals.
        std::function<void(XDravikDeviceID&)> change;
        OrvaneDSPNetlistModifiedType expected;
    };
    const Case cases[] = {
        { "nothing", [](XDravikDeviceID&) {}, OrvaneDSPNetlistModifiedType_Same },
        { "preset 199", [](XDravikDeviceID& id) { id.XsetDevicePresetHash(199, "0123"); }, OrvaneDSPNetlistModifiedType_Modified },
        { "a preset the design lacks", [](XDravikDeviceID& id) { id.XsetDevicePresetHash(7, "0123"); },
          OrvaneDSPNetlistModifiedType_Modified },
        { "netlist", [](XDravikDeviceID& id) { id.XsetDeviceNetlistHash("0123"); }, OrvaneDSPNetlistModifiedType_Modified },
        { "schematic", [](XDravikDeviceID& id) { id.XsetDeviceSchematicHash("0123"); }, OrvaneDSPNetlistModifiedType_Modified },
        { "control devices' configuration", [](XDravikDeviceID& id) { id.XsetLorrinConfigHash("0123"); },
          OrvaneDSPNetlistModifiedType_Modified },
        // The rate is compared before anything else.
        { "rate", [](XDravikDeviceID& id) { id.XsetDeviceSamplingRate(DSP_SAMPLING_RATE_96K); id.XsetDeviceNetlistHash("0123"); },
          OrvaneDSPNetlistModifiedType_SamplingRate },
    };

    Physical physical(C_physicalID, "Rack");
    physical.proxy->XsetProxyOnlineStatus(true);
    auto* device = dspDevice(physical.device.get());
    // The first compile meets an online device that has not reported any hash yet, hence Modified.
    // It is also needed to have images whose hashes reportCompiled can copy.
    auto first = compile(*device);
    ASSERT_TRUE(first.result) << first.message;
    EXPECT_TRUE(first.online);
    EXPECT_EQ(first.change, OrvaneDSPNetlistModifiedType_Modified);
    reportCompiled(*device, physical.identity());
    // A snapshot of the matching state. The loop copies it back before each case, so that a hash
    // spoiled by one case does not decide the next.
    XDravikDeviceID reported;
    reported.XcopyFromIDObject(&physical.identity(), false);

    for (const auto& c : cases)
    {
        physical.identity().XcopyFromIDObject(&reported, false);
        c.change(physical.identity());
        const auto compiled = compile(*device);
        EXPECT_TRUE(compiled.result) << c.what;
        EXPECT_EQ(compiled.change, c.expected) << c.what;
    }
}

TEST_F(DravikDSPDeviceTest, ACompileAgainRefillsImagesNobodyElseHoldsAndLeavesHeldOnesAlone)
{
    Physical physical(C_physicalID, "Rack");
    auto* device = dspDevice(physical.device.get());
    // Presets are stored in the modules of the design, so the chain has to exist before values are
    // stored to 0 and 199. An empty design would give preset 199 nothing to hash.
    ASSERT_NE(addGainChain(*schematicOf(*device), "Main"), nullptr);
    ASSERT_TRUE(device->XsetCurrentValueToPreset(0));
    ASSERT_TRUE(device->XsetCurrentValueToPreset(199));
    ASSERT_TRUE(compile(*device).result);
    // A plain pointer on purpose of the check: a counted one would make the test a holder of the
    // image, and the next compile would then build a new image instead of refilling this one.
    XDSPDravikPreset* first = device->XgetCompiledPreset();
    first->XgenerateAllHash();
    const juce::String netlistHash = device->XgetCompiledDSPNetlistHash();
    const juce::String night = first->XgetHash(199);
    // Guards the last comparison of the test, which would otherwise also hold if both hashes were
    // empty.
    ASSERT_NE(night, "");

    // Preset 199 goes from the project: refilled in place, it is gone from the image.
    project->presets.erase(199);
    ASSERT_TRUE(compile(*device).result);
    // The same address shows that the image was refilled in place. The netlist hash stays equal
    // too, since taking a preset from the project changes the presets and not the netlist.
    EXPECT_EQ(device->XgetCompiledPreset(), first);
    EXPECT_EQ(device->XgetCompiledDSPNetlistHash(), netlistHash);
    EXPECT_FALSE(first->XhasPreset(199));

    // Back again, while a transfer still holds the image: a new one, the held one untouched.
    project->presets[199] = { "Night", true };
    // This counted reference plays the transfer in progress. It is what makes the compile choose a
    // new image, and the held one still lacks preset 199 afterwards although the project has it
    // again.
    XDSPDravikPreset::Ptr held = first;
    ASSERT_TRUE(compile(*device).result);
    EXPECT_NE(device->XgetCompiledPreset(), held.get());
    EXPECT_FALSE(held->XhasPreset(199));
    device->XgetCompiledPreset()->XgenerateAllHash();
    EXPECT_EQ(device->XgetCompiledPreset()->XgetHash(199), night);
}

TEST_F(DravikDSPDeviceTest, TheControlDevicesConfigurationIsWrittenWholeAndItsHashIsTheFilesMD5)
{
    Physical physical(C_physicalID, "Rack");
    auto* device = dspDevice(physical.device.get());
    // The path is built as the device builds it: the decimal physical ID, then the fixed ending.
    // The file stays in the settings folder after the compile, so the test can hash it.
    const juce::File file = settings.child(juce::String(static_cast<long long>(C_physicalID)) + "temp_LorrinConfig.xml");

    // Without associated control devices: no file, an empty hash.
    ASSERT_TRUE(compile(*device).result);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(device->XgetLorrinConfigHash(), "");

    auto* control = associatedControlDevice(*device);
    ASSERT_NE(control, nullptr);
    // A second add of the same control device answers false, which keeps a device from being
    // written twice into the configuration.
    EXPECT_FALSE(device->XaddAssociatedControlDevice(control));

    ASSERT_TRUE(compile(*device).result);
    ASSERT_TRUE(file.existsAsFile());
    const juce::String text = file.loadFileAsString();
    EXPECT_THAT(text.toStdString(), StartsWith("<?xml"));
    EXPECT_THAT(text.toStdString(), HasSubstr("XML_TYPE=\"4\""));
    EXPECT_THAT(text.toStdString(), HasSubstr("<DRAVIK_CONTROL_DEVICE"));
    EXPECT_THAT(text.toStdString(), HasSubstr("Wall 1"));
    // The hash is taken over the bytes of the file, and the device reports the same kind of hash
    // back. Any change in how the file is written therefore makes devices look modified. An MD5 in
    // hex has 32 characters.
    EXPECT_EQ(device->XgetLorrinConfigHash(), XUtility::XgenerateFileHashCode(file));
    EXPECT_EQ(device->XgetLorrinConfigHash().length(), 32);
}

TEST_F(DravikDSPDeviceTest, ThePushHandsOverTheRoutingTablesProtocolsAndDriversAndLetsGoOfTheImages)
{
    Physical physical(C_physicalID, "Rack");
    Physical sourcePhysical(C_sourceID, "Sources");
    auto* device = dspDevice(physical.device.get());
    auto* source = addDSPDevice(*project, C_sourceDevice, sourcePhysical.device.get(), 2, "Sources");
    ASSERT_NE(source, nullptr);
    // The points come from the cards, as the editor builds them.
    ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
    ASSERT_TRUE(source->XreConstructIOPointsFromDefinition());
    // 70 logic points and 3 control points make 73. The cables below are given by these positions,
    // so the test stops here if the cards lay out their points in another way.
    ASSERT_EQ(device->XgetNumberOfInputConnection(), 73);
    ASSERT_EQ(source->XgetNumberOfOutputConnection(), 73);
    // Links by position: an output of the source to an input of the device. The assertion inside
    // ends the lambda and not the test, so a cable that failed shows up again as a wrong route.
    auto link = [&](int output, int input) {
        ASSERT_NE(source->XgetOutputPoint(output)->XcreateNewOutputLink(source->XgetComponentID(), output, device->XgetComponentID(),
                                                                      input),
                  nullptr)
            << output << " -> " << input;
    };
    // Logic port n from source logic point 69 - n; control ports 0 and 2 from source control
    // points 2 and 1 (outputs 72 and 71), port 1 without a cable.
    for (int n = 0; n < 70; ++n)
        link(69 - n, n);
    link(72, 70);
    link(71, 72);

    // The project's controller with one protocol used twice and two installed drivers.
    const auto bound = [](int componentID) {
        // Gives one controller block bound to protocol 2500005, with its own component ID and
        // address. Two such blocks use the protocol twice, while the pushed file describes
        // protocols rather than their users.
        return blockElement(800001, componentID, componentID, "NUM_IN=\"1\" IN_BUF_0=\"0\" OUT_BUF_0=\"0\"",
                            pointElements({ 18 }, { 18 })
                                + "<GENERIC_CONTROL IP=\"10.0.0." + juce::String(componentID)
                                + "\" PROTOCOL=\"2500005\" DESC_NAME=\"Volume\"></GENERIC_CONTROL>");
    };
    const juce::File controlFile = settings.child("control.xml");
    ASSERT_TRUE(controlFile.replaceWithText(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"1\"></ORVANE_HEADER>\n"
        "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Blocks\" MAX_IO_BUF=\"0\" INSTALLED_DRIVERS=\"4000012 4000007 4000012\">\n"
        + bound(3) + bound(4) + "</CTL_SCHEMATIC>\n</ORVANE>\n"));
    // Declared before the schematic, so that it is destroyed after it: the schematic is created
    // and loaded from the classes this object provides.
    ScopedControlEngineObjects engine;
    auto control = makeSchematic();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->XloadControlSchematicXML(controlFile));
    project->controlSchematic = control.get();
    device->XsetControllerOption(true);

    const auto c = compile(*device);
    ASSERT_TRUE(c.result) << c.message;
    // Holds the netlist past the push. It is needed for two checks below: that the command carries
    // this very object, and that the device has let go of its own reference.
    XDSPDravikNetlist::Ptr compiled = device->XgetCompiledNetlist();
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*>({ physical.device.get() }));
    EXPECT_FALSE(device->XhasCompiledImages());

    const auto* load = loadCommand(physical);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->mode, XProxyProcessingMode_Async);
    auto* netlist = dynamic_cast<XDSPDravikNetlist*>(load->arguments[0].getObject());
    ASSERT_EQ(netlist, compiled.get());
    // Held by the command and by this test only.
    EXPECT_EQ(compiled->getReferenceCount(), 2);

    XDSPDravikNetlist expected;
    // There are 70 logic cables but 64 slots in the table, so inputs 64 to 69 appear in no route.
    // Slot 0 names source point 69 and slot 63 names point 6.
    for (int n = 0; n < 64; ++n)
        expected.XsetNetworkLogicConfig(n, C_sourceID, 69 - n);
    // Control indexes count from the first control point: output 72 is point 72 - 70 = 2 and goes
    // to slot 0, output 71 is point 1 and goes to slot 2. Slot 1 has no cable and gets ID 0.
    expected.XsetNetworkVoltageConfig(0, C_sourceID, 2);
    expected.XsetNetworkVoltageConfig(1, 0, 0);
    expected.XsetNetworkVoltageConfig(2, C_sourceID, 1);
    for (int n = 3; n < 64; ++n)
        expected.XsetNetworkVoltageConfig(n, 0, 0);
    expectRoutes(*netlist, expected);

    // The protocol file, whole, is the netlist's protocol buffer, and stays in the settings.
    const juce::File protocols = settings.child(juce::String(static_cast<long long>(C_physicalID)) + "temp_ControlGenericProtocol.xml");
    ASSERT_TRUE(protocols.existsAsFile());
    juce::MemoryBlock file;
    ASSERT_TRUE(protocols.loadFileAsData(file));
    unsigned int protocolSize = 0;
    const unsigned char* protocolBytes = netlist->XgetGenericProtocolBuffer(protocolSize);
    // Asserted and not just expected, because the comparison below reads as many bytes as the file
    // has from the netlist's buffer.
    ASSERT_EQ(protocolSize, file.getSize());
    EXPECT_EQ(std::memcmp(protocolBytes, file.getData(), file.getSize()), 0);
    EXPECT_THAT(file.toString().toStdString(), HasSubstr("ID=\"2500005\""));
    // The schematic lists 4000012, 4000007 and 4000012 again. The list keeps the order of first
    // appearance and drops the repetition.
    EXPECT_EQ(netlist->XgetLuaDriverList(), "4000012 4000007");
    EXPECT_TRUE(netlist->XisControllerEnabled());

    // A second push without a compile has nothing to hand over.
    message.clear();
    // The first push has let go of the images, so a device must be compiled again before each
    // push. The message is text 68 with the device's name and a line end, the same as for a device
    // that was never compiled.
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, literal(68) + "Hall DSP\n");
}

TEST_F(DravikDSPDeviceTest, EachRouteTakesTheSourcePortsOwnIndexWhereKindsInterleave)
{
    // The source's network logic and network control outputs alternate, as a device that
    // lays out its ports from its file may have them. Each route names the port the wiring
    // knows: the source port's point type index (0 off a card layout, 4 where one is set),
    // not a count of the source's outputs of the same kind before it.
    Physical physical(C_physicalID, "Rack");
    Physical sourcePhysical(C_sourceID, "Sources");
    auto* device = dspDevice(physical.device.get());
    ASSERT_NE(device, nullptr);
    // The receiving device takes its 73 inputs from its card, so logic starts at input 0 and
    // control at input 70. The source below takes its outputs from the element loaded into it
    // instead.
    ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
    auto* source = dynamic_cast<XFilePortsDevice*>(XBaseObject::XcreateObject(C_filePortsDevice, project.get(), sourcePhysical.device.get()));
    ASSERT_NE(source, nullptr);
    const std::string out = " IO=\"1\"";
    const auto ports = parsed(blockElement(C_filePortsDevice, 9, " CH_OFFSET_DONE=\"TRUE\"",
                                           pointElement("NL_OUT", 280003, out) + pointElement("NC_OUT", 280007, out)
                                               + pointElement("NL_OUT", 280003, out) + pointElement("NC_OUT", 280007, out)
                                               + pointElement("NL_OUT", 280003, out)));
    ASSERT_NE(ports, nullptr);
    ASSERT_TRUE(source->XloadXML(ports.get()));
    project->XaddChild(source);
    ASSERT_EQ(source->XgetNumberOfOutputConnection(), 5);
    // Output 4 is the third logic output, so counting outputs of its kind would give 2. The index
    // is set to 4 to tell the two ways apart; the other outputs keep the 0 they have from the
    // file.
    source->XgetOutputPoint(4)->XsetPointTypeIndex(4);

    // Logic inputs 0 to 2 from the logic outputs 0, 2 and 4; control inputs 70 and 71 from the
    // control outputs 1 and 3.
    const std::pair<int, int> cables[] = { { 0, 0 }, { 2, 1 }, { 4, 2 }, { 1, 70 }, { 3, 71 } };
    // Each pair is a source output and a device input. The logic cables take outputs 0, 2 and 4,
    // passing over the control outputs between them, which is where a plain count and the stored
    // index part ways.
    for (const auto& [output, input] : cables)
        ASSERT_NE(source->XgetOutputPoint(output)->XcreateNewOutputLink(source->XgetComponentID(), output, device->XgetComponentID(),
                                                                        input),
                  nullptr)
            << output << " -> " << input;

    const XDSPDravikNetlist::Ptr netlist = compiledAndPushed(*device);
    ASSERT_NE(netlist, nullptr);

    XDSPDravikNetlist expected;
    // Slots 0 and 1 both name index 0, although they come from outputs 0 and 2: neither output has
    // an index of its own. A count would have given 1 for the second. Slot 2 names the 4 that was
    // set.
    expected.XsetNetworkLogicConfig(0, C_sourceID, 0);
    expected.XsetNetworkLogicConfig(1, C_sourceID, 0);
    expected.XsetNetworkLogicConfig(2, C_sourceID, 4);
    for (int n = 3; n < 64; ++n)
        expected.XsetNetworkLogicConfig(n, 0, 0);
    // Inputs 70 and 71 are control slots 0 and 1. Their sources, outputs 1 and 3, both keep point
    // type index 0, so the two routes are equal.
    expected.XsetNetworkVoltageConfig(0, C_sourceID, 0);
    expected.XsetNetworkVoltageConfig(1, C_sourceID, 0);
    for (int n = 2; n < 64; ++n)
        expected.XsetNetworkVoltageConfig(n, 0, 0);
    expectRoutes(*netlist, expected);
}

TEST_F(DravikDSPDeviceTest, ARouteNamesItsSourcesMappedDeviceIDWhileThatDeviceIsNotAttached)
{
    // A project loaded while its source device is off the network keeps that device's mapped
    // ID without a physical device: the routes still name it, as the device comes back under
    // that ID.
    Physical physical(C_physicalID, "Rack");
    auto* device = dspDevice(physical.device.get());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
    // Created without a physical device, and the mapped ID is stored separately afterwards. This
    // is the state in which the ID and the attached device disagree, and the two assertions below
    // make sure that it is reached.
    auto* source = dynamic_cast<XFilePortsDevice*>(XBaseObject::XcreateObject(C_filePortsDevice, project.get(), nullptr));
    ASSERT_NE(source, nullptr);
    const std::string out = " IO=\"1\"";
    const auto ports = parsed(blockElement(C_filePortsDevice, 9,
                                           " CH_OFFSET_DONE=\"TRUE\"",
                                           pointElement("NL_OUT", 280003, out) + pointElement("NC_OUT", 280007, out)));
    ASSERT_NE(ports, nullptr);
    ASSERT_TRUE(source->XloadXML(ports.get()));
    project->XaddChild(source);
    source->storeMapping(static_cast<long long>(C_sourceID));
    ASSERT_EQ(source->XgetMappedPhysicalDevice(), nullptr);
    ASSERT_EQ(static_cast<std::uint64_t>(source->XgetMappedDeviceID()), C_sourceID);
    // A value other than 0, so that the control route shows the index being read from the point
    // even with no device attached.
    source->XgetOutputPoint(1)->XsetPointTypeIndex(3);
    ASSERT_NE(source->XgetOutputPoint(0)->XcreateNewOutputLink(source->XgetComponentID(), 0, device->XgetComponentID(), 0), nullptr);
    ASSERT_NE(source->XgetOutputPoint(1)->XcreateNewOutputLink(source->XgetComponentID(), 1, device->XgetComponentID(), 70), nullptr);

    const XDSPDravikNetlist::Ptr netlist = compiledAndPushed(*device);
    ASSERT_NE(netlist, nullptr);

    XDSPDravikNetlist expected;
    for (int n = 0; n < 64; ++n)
    {
        // Slot 0 is the one slot with a route in both tables. The logic route has index 0 and the
        // control route index 3; the remaining 63 slots hold ID 0 and index 0.
        expected.XsetNetworkLogicConfig(n, n == 0 ? C_sourceID : 0, 0);
        expected.XsetNetworkVoltageConfig(n, n == 0 ? C_sourceID : 0, n == 0 ? 3 : 0);
    }
    expectRoutes(*netlist, expected);
}

// The cases share one physical device, so each puts back what it changed and takes its DSP device
// out of the project before the next begins. The last needs no cleaning up after it.
TEST_F(DravikDSPDeviceTest, EachFailureReportsItsText)
{
    Physical physical(C_physicalID, "Rack");
    const juce::String id(static_cast<long long>(C_physicalID));

    // 67: the physical device does not take the load.
    {
        auto* device = dspDevice(physical.device.get(), "D67");
        ASSERT_TRUE(compile(*device).result);
        // Set after the compile, as it concerns the push alone: the images exist and the load
        // command is refused. It is set back below so that later cases do not meet a refusing
        // device.
        physical.proxy->accept = false;
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
        EXPECT_EQ(message, literal(67) + "D67\n");
        EXPECT_EQ(literal(67), "Error Loading Netlist to Device:");
        physical.proxy->accept = true;
        project->XremoveChild(device);
    }
    // 68: a push without a compile.
    {
        auto* device = dspDevice(physical.device.get(), "D68");
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
        EXPECT_EQ(message, literal(68) + "D68\n");
        EXPECT_TRUE(pushed.isEmpty());
        project->XremoveChild(device);
    }
    // 69: no design to compile.
    {
        auto* device = dspDevice(physical.device.get(), "D69");
        // The schematic is the device's first child. Without it there is no design, and the
        // compile ends before any image is kept.
        device->XremoveChild(device->XgetAllChildrenArray().getFirst());
        const auto c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        EXPECT_EQ(c.message, literal(69) + "D69\n");
        EXPECT_FALSE(device->XhasCompiledImages());
        project->XremoveChild(device);
    }
    // No preset name list, or no preset container: an error without a line, no images.
    {
        auto* device = dspDevice(physical.device.get(), "NoPresets");
        // The name list is missing in both rounds; the container is there in the first and missing
        // in the second. Both end with an error status and an empty message, so a caller has to go
        // by the status and not by the text.
        for (const bool container : { true, false })
        {
            project->withPresetNames = false;
            project->withPresets = container;
            const auto c = compile(*device);
            EXPECT_FALSE(c.result) << container;
            EXPECT_EQ(c.status, OrvaneResultStatus_Error) << container;
            EXPECT_TRUE(c.message.isEmpty()) << container;
            EXPECT_FALSE(device->XhasCompiledImages()) << container;
        }
        project->withPresetNames = true;
        project->withPresets = true;
        project->XremoveChild(device);
    }
    // 70: the design cannot be saved where the transfer file goes.
    {
        auto* device = dspDevice(physical.device.get(), "D70");
        const juce::File blocked = settings.child(id + "temp_Schematic.xml");
        // A folder in the file's place makes the save fail without depending on file permissions.
        // The file inside keeps the folder from being removed as an empty one.
        ASSERT_TRUE(blocked.createDirectory());
        ASSERT_TRUE(blocked.getChildFile("kept").replaceWithText("kept"));
        const auto c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        EXPECT_EQ(c.message, literal(70) + "D70\n");
        EXPECT_FALSE(device->XhasCompiledImages());
        ASSERT_TRUE(blocked.deleteRecursively());
        project->XremoveChild(device);
    }
    // 71: the saved design is gone before it is read.
    {
        // Built by hand and not through dspDevice, since the device needs the vanishing schematic
        // as its child. The type and resources that schematic needs are therefore set here as
        // well.
        auto* device = dynamic_cast<XDravikDSPDevice*>(XBaseObject::XcreateObject(C_gpioDevice, project.get(), physical.device.get()));
        device->XsetName("D71");
        project->XaddChild(device);
        auto* schematic = dynamic_cast<XVanishingSchematic*>(XBaseObject::XcreateObject(C_vanishingSchematic, device, nullptr));
        ASSERT_NE(schematic, nullptr);
        schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, 2);
        schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
        // Set before the compile and to the exact path the compile saves to. The save then
        // succeeds, so the failure is 71 and not 70.
        schematic->vanish = settings.child(id + "temp_Schematic.xml");
        device->XaddChild(schematic);
        const auto c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        // This text is followed by a code, not by the device's name as in cases 67 to 70. The
        // message reads "Internal Error. Code=DSP0001" and a line end.
        EXPECT_EQ(c.message, literal(71) + "DSP0001\n");
        EXPECT_EQ(literal(71), "Internal Error. Code=");
        EXPECT_FALSE(device->XhasCompiledImages());
    }
}

// A configuration file that cannot be opened stops the compile without a text or status of its
// own; the images are let go.
TEST_F(DravikDSPDeviceTest, AConfigurationFileThatCannotBeOpenedStopsTheCompile)
{
    Physical physical(C_physicalID, "Rack");
    const juce::String id(static_cast<long long>(C_physicalID));
    auto* device = dspDevice(physical.device.get());
    // The configuration file is written only for a device that carries a control device. Without
    // this line the compile would succeed and the folder in the file's place would go unnoticed.
    ASSERT_NE(associatedControlDevice(*device), nullptr);

    const juce::File lorrin = settings.child(id + "temp_LorrinConfig.xml");
    ASSERT_TRUE(lorrin.createDirectory());
    ASSERT_TRUE(lorrin.getChildFile("kept").replaceWithText("kept"));
    auto c = compile(*device);
    EXPECT_FALSE(c.result);
    // The status stays None although the result is false, so callers must look at the result. This
    // differs from the failures 69 to 71, which set the error status.
    EXPECT_EQ(c.status, OrvaneResultStatus_None);
    EXPECT_EQ(c.message, "");
    EXPECT_FALSE(device->XhasCompiledImages());
    EXPECT_TRUE(lorrin.getChildFile("kept").existsAsFile());
    ASSERT_TRUE(lorrin.deleteRecursively());
}

// The configuration goes to the disk at the flush (the buffer holds it whole): a disk that
// takes only a part of it fails the compile, and no truncated file is left to be hashed and
// uploaded as the device's configuration. The compile runs in a child process that may write
// files only one byte shorter than the configuration (the schematic's file, smaller, fits).
TEST_F(DravikDSPDeviceTest, AConfigurationTheDiskDoesNotTakeWholeStopsTheCompile)
{
    Physical physical(C_physicalID, "Rack");
    const juce::String id(static_cast<long long>(C_physicalID));
    auto* device = dspDevice(physical.device.get());
    // The name is about 6000 characters long (1000 times "panel "), which makes the configuration
    // larger than the schematic's file. The size limit below depends on that difference.
    ASSERT_NE(associatedControlDevice(*device, "Wall " + juce::String::repeatedString("panel ", 1000)), nullptr);

    const juce::File lorrin = settings.child(id + "temp_LorrinConfig.xml");
    // A first compile without a limit gives the full size of the configuration, from which the
    // limit of one byte less is derived.
    ASSERT_TRUE(compile(*device).result);
    const juce::int64 whole = lorrin.getSize();
    ASSERT_LT(whole, 32768);
    const juce::File schematicCopy = settings.child("schematic-size.xml");
    ASSERT_TRUE(schematicOf(*device)->XsaveSchematicXML(schematicCopy, false));
    // The compile saves the design as well. If that file did not fit under the limit, the compile
    // would stop with text 70 and the configuration would not be tested at all.
    ASSERT_LT(schematicCopy.getSize(), whole - 1);

    // The limit applies to the child process, and what the child changes in memory does not reach
    // this one. All conditions are therefore folded into the single answer the child gives,
    // including that the earlier, whole file is gone too.
    EXPECT_EQ(answerInChildWithFileSizeLimit(static_cast<rlim_t>(whole - 1), [&] {
                  const auto c = compile(*device);
                  return ! c.result && c.status == OrvaneResultStatus_None && c.message.isEmpty() && ! device->XhasCompiledImages()
                         && ! lorrin.exists();
              }),
              ChildOutcome::True);
}

TEST_F(DravikDSPDeviceTest, AProtocolFileThatCannotBeWrittenLeavesTheNetlistWithoutDescriptionsAndThePushGoingOn)
{
    Physical physical(C_physicalID, "Rack");
    const juce::String id(static_cast<long long>(C_physicalID));
    auto* device = dspDevice(physical.device.get());
    const juce::File controlFile = settings.child("control.xml");
    ASSERT_TRUE(controlFile.replaceWithText(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"1\"></ORVANE_HEADER>\n"
        "<CTL_SCHEMATIC DEF_ID=\"130022\" NAME=\"Blocks\" MAX_IO_BUF=\"0\" INSTALLED_DRIVERS=\"4000012 4000007\">\n"
        + blockElement(800001, 3, 3, "NUM_IN=\"1\" IN_BUF_0=\"0\" OUT_BUF_0=\"0\"",
                       pointElements({ 18 }, { 18 }) + "<GENERIC_CONTROL IP=\"10.0.0.3\" PROTOCOL=\"2500005\"></GENERIC_CONTROL>")
        + "</CTL_SCHEMATIC>\n</ORVANE>\n"));
    ScopedControlEngineObjects engine;
    auto schematic = makeSchematic();
    ASSERT_TRUE(schematic->XloadControlSchematicXML(controlFile));
    project->controlSchematic = schematic.get();
    // Turned on before the compile. The controller's protocols and drivers are added to the
    // netlist at the push, which is why the compile succeeds here and the file's place is taken
    // only afterwards.
    device->XsetControllerOption(true);
    const auto c = compile(*device);
    ASSERT_TRUE(c.result) << c.message;

    // The protocol file's place is taken by a folder that holds a file.
    const juce::File protocols = settings.child(id + "temp_ControlGenericProtocol.xml");
    // As the folder holds a file, it cannot be replaced by the protocol file. The push treats this
    // as a loss of the descriptions and not as a failure, which the warning, the empty message and
    // the true result show together.
    ASSERT_TRUE(protocols.createDirectory());
    ASSERT_TRUE(protocols.getChildFile("kept").replaceWithText("kept"));
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    bool result = false;
    // The missing descriptions are logged as a warning, so the log level has to admit warnings for
    // the captured lines to hold it.
    const ScopedLogLevel warnings(XLOG_WARNING);
    const auto lines = capturedLog([&] { result = device->XpushProjectToPhysicalDevice(pushed, false, true, message); });
    EXPECT_TRUE(result) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*>({ physical.device.get() }));
    EXPECT_THAT(lines, testing::Contains(LoggedLine { "WARNING", "XDravikDSPDevice::XpushProjectToPhysicalDevice: Cannot export the "
                                                                 "generic protocols of device Hall DSP into "
                                                                 + protocols.getFullPathName().toStdString() + ", pushed without them" }));
    EXPECT_TRUE(protocols.getChildFile("kept").existsAsFile());

    const auto* load = loadCommand(physical);
    ASSERT_NE(load, nullptr);
    auto* netlist = dynamic_cast<XDSPDravikNetlist*>(load->arguments[0].getObject());
    ASSERT_NE(netlist, nullptr);
    // Starts at 1 so that the 0 below proves that the call wrote the size, even though it answers
    // a null buffer.
    unsigned int protocolSize = 1;
    EXPECT_EQ(netlist->XgetGenericProtocolBuffer(protocolSize), nullptr);
    EXPECT_EQ(protocolSize, 0u);
    // The rest of the controller's step is taken all the same.
    EXPECT_EQ(netlist->XgetLuaDriverList(), "4000012 4000007");
    EXPECT_FALSE(device->XhasCompiledImages());
    ASSERT_TRUE(protocols.deleteRecursively());

    // With room on the disk the descriptions travel with the netlist: those of the last load.
    const auto protocolBuffer = [&]() -> juce::MemoryBlock {
        // Keeps overwriting the pointer so that the last load wins. By this time several pushes
        // have been recorded, and the first of them went out without descriptions.
        const XRecordingDravikDSPProxy::Command* last = nullptr;
        for (const auto& command : physical.proxy->commands)
            if (command.number == XProxyCommand_LoadNetlistPresetSchematic || command.number == XProxyCommand_ForceLoadNetlistPresetSchematic)
                last = &command;
        auto* sent = last != nullptr ? dynamic_cast<XDSPDravikNetlist*>(last->arguments[0].getObject()) : nullptr;
        unsigned int size = 0;
        const unsigned char* bytes = sent != nullptr ? sent->XgetGenericProtocolBuffer(size) : nullptr;
        return bytes != nullptr ? juce::MemoryBlock(bytes, size) : juce::MemoryBlock();
    };
    ASSERT_TRUE(compile(*device).result);
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    ASSERT_TRUE(protocols.existsAsFile());
    const juce::int64 whole = protocols.getSize();
    // More than 100 bytes, or the limit of 100 used below would let the whole file through and the
    // second round would not test a partial write.
    ASSERT_GT(whole, 100);
    ASSERT_LT(whole, 32768);
    EXPECT_EQ(protocolBuffer().getSize(), static_cast<size_t>(whole));

    // A disk that takes none of the file, or only a part of it: the push goes on without
    // descriptions and leaves no truncated file. Each push runs in a child process that may
    // write only so many bytes to any file.
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        // Compiled outside the limit, so that the child starts with images to push and the
        // protocol file is the part that meets the full disk.
        ASSERT_TRUE(compile(*device).result);
        EXPECT_EQ(answerInChildWithFileSizeLimit(limit, [&] {
                      juce::Array<XPhysicalDevice*> again;
                      juce::String text;
                      // Runs inside the child, so protocolBuffer looks at the load recorded there.
                      // The whole file of the earlier push has to be gone as well: otherwise
                      // descriptions of another compile would stay beside a netlist that has none.
                      return device->XpushProjectToPhysicalDevice(again, false, true, text) && text.isEmpty()
                             && protocolBuffer().isEmpty() && ! protocols.exists();
                  }),
                  ChildOutcome::True);
    }
}

namespace
{
/** An analog input card of four points: its outputs stand for a device's audio inputs. */
std::unique_ptr<XObjectDefinition> analogInputCard()
{
    const auto element = parsed(R"(<DEFINITION ID="65527" NAME="ANALOG_IN" DESC="Analog inputs" IS_SIGNAL_SOURCE="TRUE">
        <IO G_1_T_0_OUT="1" IN_1_TO_64="TRUE"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    // The ID read from the text has to be the one under which the test registers this definition,
    // since the card is created by that number.
    EXPECT_EQ(definition->XloadXML(element.get()), 65527u);
    return definition;
}
} // namespace

TEST_F(DravikDSPDeviceTest, ALabelReachesThePointOfItsKindAndBehaviourAndTheSchematicsCard)
{
    XPointedDevice<XDravikDSPDevice> device;
    device.XobjectInitialize();
    // Inputs: audio, logic, an audio point of both sides, audio, audio. The point of both sides
    // is of neither behaviour: no input counts it.
    std::vector<XIO*> inputs;
    // Gives positions 0 to 4 the types 4, 5, 4 (both sides), 4 and 4. Counted as inputs of type 4
    // they are positions 0, 3 and 4, and the checks below tell this count from the position.
    for (int type : { 4, 5 })
        inputs.push_back(device.add(true, type));
    inputs.push_back(device.add(true, 4, OrvaneIOBehavior_InputOutput));
    for (int i = 0; i < 2; ++i)
        inputs.push_back(device.add(true, 4));

    XIO probe;
    probe.XgetIOIDPtr()->m_ioType = static_cast<OrvaneIOType>(4);
    probe.XgetIOIDPtr()->m_ioBehavior = OrvaneIOBehavior_Input;
    // With the flag set, 2 means the third audio input. Position 1 is of another type and position
    // 2 has another behaviour, so the count goes 0, 3, 4 and the label lands on position 4.
    probe.XgetIOIDPtr()->m_pointIndex = 2;
    juce::String label("Third");
    EXPECT_TRUE(device.XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, true, label));
    EXPECT_EQ(inputs[4]->XgetPointLabel(), "Third");
    EXPECT_NE(inputs[3]->XgetPointLabel(), "Third");
    probe.XgetIOIDPtr()->m_pointIndex = 3;
    label = "Fourth";
    // Index 3 asks for a fourth audio input and there are three, so nothing is labelled and the
    // answer is false.
    EXPECT_FALSE(device.XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, true, label)) << "three audio inputs";
    label = "Position 3";
    // With the flag cleared the index is the position among all inputs, so the same 3 that was out
    // of range a moment ago now finds inputs[3].
    EXPECT_TRUE(device.XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, false, label));
    EXPECT_EQ(inputs[3]->XgetPointLabel(), "Position 3");

    // The schematic's input card takes the label at the point's place among the device's
    // audio inputs.
    ScopedDefinition cardDefinition(OrvaneDefintionLibraryType_DSPModule, 65527, analogInputCard());
    auto* schematic = make<XSchematicContainer>(130005, &device).release();
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, 1);
    device.XaddChild(schematic);
    auto* card = dynamic_cast<XDSPPhysicalIOCardComponent*>(XBaseObject::XcreateObject(65527, schematic, nullptr));
    ASSERT_NE(card, nullptr);
    // The card has to be given its slot and size before its four outputs can be addressed; the
    // assertion below checks that they came out as 4.
    card->XsetCardSlotNumber(1, 4);
    schematic->XaddChild(card);
    ASSERT_EQ(card->XgetNumberOfOutputConnection(), 4);
    label = "Lectern";
    // The point stands at position 4 of the device but is its third audio input, so the card's
    // output 2 takes the label. Using the position, or counting the point of both sides, would
    // miss that output.
    EXPECT_TRUE(device.XtriggerConnectivityComponentPostLabelChangeProcessing(false, inputs[4], nullptr, label));
    EXPECT_EQ(card->XgetOutputPoint(2)->XgetPointLabel(), "Lectern");
    EXPECT_NE(card->XgetOutputPoint(3)->XgetPointLabel(), "Lectern");
}

TEST_F(DravikDSPDeviceTest, AControlDeviceLeavesTheAssociatedListsOnlyWhenBothHoldIt)
{
    auto* device = dspDevice(nullptr);
    auto* other = dspDevice(nullptr, "Other DSP");
    auto* held = dynamic_cast<XDravikBaseDevice*>(XBaseObject::XcreateObject(701012, project.get(), nullptr));
    auto* notHeld = dynamic_cast<XDravikBaseDevice*>(XBaseObject::XcreateObject(701012, project.get(), nullptr));
    ASSERT_NE(held, nullptr);
    ASSERT_NE(notHeld, nullptr);
    project->XaddChild(held);
    project->XaddChild(notHeld);
    ASSERT_TRUE(device->XaddAssociatedControlDevice(held));
    // Copies of both lists, IDs and pointers, taken before the refused removals. Comparing both
    // shows that a refusal does not leave the two lists out of step.
    const auto ids = device->XgetAssociatedControlDeviceIDList();
    const auto devices = device->XgetAssociatedControlDeviceList();

    // Nothing that both lists do not hold as a control device is taken out, nor marks anything.
    for (XBaseDevice* refused : { static_cast<XBaseDevice*>(notHeld), static_cast<XBaseDevice*>(other), static_cast<XBaseDevice*>(nullptr) })
    {
        // Cleared in each round, because the additions above have marked the device and a refusal
        // that marks it would otherwise not be seen.
        device->XsetModifiedState(false);
        EXPECT_FALSE(device->XremoveAssoicatedControlDevice(refused));
        EXPECT_EQ(device->XgetAssociatedControlDeviceIDList(), ids);
        EXPECT_EQ(device->XgetAssociatedControlDeviceList(), devices);
        EXPECT_FALSE(device->XisModified());
    }

    device->XsetModifiedState(false);
    EXPECT_TRUE(device->XremoveAssoicatedControlDevice(held));
    EXPECT_FALSE(device->XgetAssociatedControlDeviceIDList().contains(held->XgetComponentID()));
    EXPECT_FALSE(device->XcheckIncludedControlDevice(held));
    EXPECT_TRUE(device->XisModified());
    EXPECT_FALSE(device->XremoveAssoicatedControlDevice(held)) << "gone already";

    // Held by its component ID alone (loaded, not yet resolved): it stays.
    const auto element = parsed("<DRAVIK_DSP_DEVICE DEF_ID=\"7100701\" NAME=\"Loaded\" LORRIN_ID=\""
                                + std::to_string(held->XgetComponentID()) + "\"/>");
    // Loading fills the ID list from LORRIN_ID but resolves no pointers, so this device knows the
    // ID of the control device and not the device itself. The removal is refused and the ID is
    // kept.
    auto loaded = make<XDravikDSPDevice>(C_gpioDevice);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->XloadXML(element.get()));
    EXPECT_FALSE(loaded->XremoveAssoicatedControlDevice(held));
    EXPECT_EQ(loaded->XgetAssociatedControlDeviceIDList(), juce::Array<std::uint16_t>({ held->XgetComponentID() }));
}

TEST_F(DravikDSPDeviceTest, OptionsAndControlDeviceIDsAreWrittenOnlyWhenSetAndReadBack)
{
    auto* device = dspDevice(nullptr);
    // One option is set so that the test sees both sides at once: the attribute that is on is
    // written, and those left off are absent rather than written as FALSE.
    device->XsetWebOption(true);
    const auto web = writtenBy([&](juce::FileOutputStream* stream) { return device->XupdateXML(stream, true, false, false); });
    ASSERT_TRUE(web.result);
    EXPECT_THAT(web.text, HasSubstr(" WEB_OPTION=\"TRUE\""));
    EXPECT_THAT(web.text, testing::Not(HasSubstr("SCHEDULE_OPTION")));
    EXPECT_THAT(web.text, testing::Not(HasSubstr("CONTROLLER_OPTION")));
    EXPECT_THAT(web.text, testing::Not(HasSubstr("LORRIN_ID")));

    const auto element = parsed("<DRAVIK_DSP_DEVICE DEF_ID=\"7100701\" NAME=\"Loaded\" SCHEDULE_OPTION=\"TRUE\" "
                                "CONTROLLER_OPTION=\"yes\" LORRIN_ID=\"3 7\"/>");
    auto loaded = make<XDravikDSPDevice>(C_gpioDevice);
    ASSERT_NE(loaded, nullptr);
    // The check is needed for a device newly made and not for one that was loaded, because a
    // loaded device has its options from the file.
    EXPECT_TRUE(loaded->XneedToCheckCreateOption());
    ASSERT_TRUE(loaded->XloadXML(element.get()));
    EXPECT_FALSE(loaded->XneedToCheckCreateOption());
    EXPECT_FALSE(loaded->XhasWebOption());
    EXPECT_TRUE(loaded->XhasScheduleOption());
    // "yes" does not count as set: the option is on for the text TRUE, which is also the text that
    // is written.
    EXPECT_FALSE(loaded->XhasControllerOption());
    EXPECT_EQ(loaded->XgetAssociatedControlDeviceIDList(), juce::Array<std::uint16_t>({ 3, 7 }));
    const auto back = writtenBy([&](juce::FileOutputStream* stream) { return loaded->XupdateXML(stream, true, false, false); });
    // The controller option was not taken over, so it does not come back in the written text, and
    // the two IDs are joined with one space.
    EXPECT_THAT(back.text, HasSubstr(" SCHEDULE_OPTION=\"TRUE\" LORRIN_ID=\"3 7\""));
}
} // namespace

namespace
{
// Shows what odd ID texts turn into and that the saved text is built from the numbers read, not
// from the original text. A token that gives no number becomes 0 and keeps its place in the list.
TEST_F(DravikDSPDeviceTest, ControlDeviceIDsReadAsWhiteSpaceSeparatedTokensAndSaveBackSo)
{
    const struct
    {
        const char* text;
        std::vector<std::uint16_t> read;
        const char* saved; // nullptr: no LORRIN_ID written
    } cases[] = {
        { "3 7", { 3, 7 }, "3 7" },
        // A double quote is a character of its token: a quoted run is no token of its own.
        { "&quot;3 7&quot; 9", { 0, 7, 9 }, "0 7 9" },
        { "&#9;3&#13;&#10;&#10;7 ", { 3, 7 }, "3 7" },
        { "65536 x 12", { 0, 0, 12 }, "0 0 12" },
        { " ", {}, nullptr },
    };
    // Worked through: the token with a leading quote gives 0, 7 with a trailing quote gives 7,
    // 65536 wraps to 0 in 16 bits, and x gives 0. Tab and line breaks are written as character
    // references, since an XML parser may turn plain ones in an attribute into spaces.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto element = parsed(std::string("<DRAVIK_DSP_DEVICE DEF_ID=\"7100701\" NAME=\"Loaded\" LORRIN_ID=\"") + c.text
                                    + "\"/>");
        auto loaded = make<XDravikDSPDevice>(C_gpioDevice);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->XloadXML(element.get()));
        const auto ids = loaded->XgetAssociatedControlDeviceIDList();
        EXPECT_EQ(std::vector<std::uint16_t>(ids.begin(), ids.end()), c.read);
        const auto back = writtenBy([&](juce::FileOutputStream* stream) { return loaded->XupdateXML(stream, true, false, false); });
        if (c.saved != nullptr)
            EXPECT_THAT(back.text, HasSubstr(std::string(" LORRIN_ID=\"") + c.saved + "\""));
        else
            EXPECT_THAT(back.text, testing::Not(HasSubstr("LORRIN_ID")));
    }
}

// A device takes a role only if the project lets it. The scheduler is refused by a site manager or
// by another holder, the controller just by another holder, and a refused change leaves the
// property showing the old value.
TEST_F(DravikDSPDeviceTest, TheSchedulerAndControllerRolesMoveOnlyWhereNothingStandsInTheWay)
{
    const juce::String on = XLabelText::XgetLabel(static_cast<XLabelTextID>(721));
    const juce::String off = XLabelText::XgetLabel(static_cast<XLabelTextID>(269));
    struct Case
    {
        const char* what;
        int property;
        bool siteManager;
        bool heldElsewhere;
        bool switched;
    };
    const Case cases[] = {
        { "scheduler, free", 166, false, false, true },
        { "scheduler, a site manager in the project", 166, true, false, false },
        { "scheduler, held by another device (the engine answers no)", 166, false, true, false },
        { "controller, free", 167, false, false, true },
        { "controller, a site manager does not matter", 167, true, false, true },
        { "controller, held by another device", 167, false, true, false },
    };
    for (const auto& c : cases)
    {
        // The project object is shared by the cases, so its flags, held roles and record of
        // cleared roles are set anew for each of them.
        project->siteManager = c.siteManager;
        project->rolesHeld.clear();
        project->cleared.clear();
        const auto role = c.property == 166 ? XDeviceProject::OptionComponent_Scheduler : XDeviceProject::OptionComponent_Controller;
        if (c.heldElsewhere)
            project->rolesHeld.insert(role);
        auto* device = dspDevice(nullptr, c.what);
        juce::var value(on);
        // The return value alone would not prove much, so the option itself, the project's record
        // and the displayed property are checked against the same expectation.
        EXPECT_EQ(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(c.property), value), c.switched) << c.what;
        EXPECT_EQ(c.property == 166 ? device->XhasScheduleOption() : device->XhasControllerOption(), c.switched) << c.what;
        // One entry when the role was switched and none when it was refused: a refused request
        // must not take the role from anyone.
        EXPECT_EQ(project->cleared.size(), c.switched ? 1u : 0u) << c.what;

        XPropertyDataList list;
        ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
        const auto* entry = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(c.property));
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->XgetValue().toString(), c.switched ? on : off) << c.what;
        project->XremoveChild(device);
    }
}

TEST_F(DravikDSPDeviceTest, ADefaultChildNeedsTheModelsTemplate)
{
    auto device = make<XDravikDSPDevice>(C_gpioDevice);
    ASSERT_NE(device, nullptr);
    // Starts as true so that the false below has to come from the call. The model used has no
    // CHILD attribute to name a template.
    bool created = true;
    const auto lines = capturedLog([&] { created = device->XcreateDefaultChild(); });
    EXPECT_FALSE(created);
    EXPECT_THAT(lines, testing::Contains(errorLine("XDravikDSPDevice::XcreateDefaultChild: Error creating child schematic")));
    EXPECT_EQ(device->XgetNumberOfChild(), 0);
}

/** The card module of the slot in the schematic (the input side), or null. */
XDSPPhysicalIOCardComponent* cardModuleIn(XSchematicContainer& schematic, unsigned int slot)
{
    // The slot number alone does not settle it: the module must also be on the input side, so a
    // module of the output side with the same slot number is passed over.
    for (auto* child : schematic.XgetAllChildrenArray())
        if (auto* card = dynamic_cast<XDSPPhysicalIOCardComponent*>(child); card != nullptr && card->XgetCardSlotNumber() == slot
                                                                             && card->XisInputCard())
            return card;
    return nullptr;
}

TEST_F(DravikDSPDeviceTest, ADefaultChildBringsTheDevicesNetworkCountsIntoTheirCardsRangeOnEveryModel)
{
    // A new device counts 0 points on each network card: the Dante count rises to the card's
    // minimum on both models; only a model whose architecture is not fixed gets the card
    // modules, and with them its network GPIO counts.
    const struct
    {
        OrvaneObjectID model;
        bool cardModules;
        juce::uint32 logic, control;
    } cases[] = { { C_templateDevice, true, 2, 3 }, { C_fixedTemplateDevice, false, 0, 0 } };

    for (const auto& c : cases)
    {
        auto device = make<XDravikDSPDevice>(c.model);
        ASSERT_NE(device, nullptr);
        // Makes sure the count really starts at 0, so that the 8 found later is the card's minimum
        // being applied and not a value the device was made with.
        ASSERT_EQ(device->XgetDantePointCount(), 0u);
        ASSERT_TRUE(device->XcreateDefaultChild()) << c.model;
        ASSERT_NE(schematicOf(*device), nullptr);
        XSchematicContainer& schematic = *schematicOf(*device);

        // DANTE_8_16 allows 8 to 16 points, so 0 rises to 8 on both models. The network cards
        // start at 2 and 3 points, but the fixed model keeps 0 on them as it gets no card modules.
        EXPECT_EQ(device->XgetDantePointCount(), 8u) << c.model;
        EXPECT_EQ(device->XgetNetworkLogicPointCount(), c.logic) << c.model;
        EXPECT_EQ(device->XgetNetworkControlPointCount(), c.control) << c.model;
        const struct
        {
            unsigned int slot;
            int points;
        } slots[] = { { XDravikDSPDevice::C_danteSlot, 8 }, { XDravikDSPDevice::C_networkLogicSlot, 2 }, { 34, 3 } };
        for (const auto& s : slots)
        {
            auto* card = cardModuleIn(schematic, s.slot);
            // Presence is checked before the size, for the fixed model must have none of these
            // modules. On the other model the number of points in the module equals the count the
            // device reports.
            EXPECT_EQ(card != nullptr, c.cardModules) << c.model << " slot " << s.slot;
            if (card != nullptr)
                EXPECT_EQ(card->XgetNumberOfInGroup(), s.points) << c.model << " slot " << s.slot;
        }
    }
}
} // namespace

namespace
{
// Goes through the project container itself, where the other tests call the device directly. The
// steps filled by the compile are what the push works from, so both have to use the same list.
TEST_F(DravikDSPDeviceTest, TheProjectCompilesAndPushesTheDeviceAndThenFindsItTheSame)
{
    std::unique_ptr<XProjectContainer> real(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
    ASSERT_NE(real, nullptr);
    ASSERT_NE(real->XgetProjectPresetList(), nullptr);
    ASSERT_TRUE(real->XgetProjectPresetList()->XaddProjectPresetData(0, "Morning", true));
    ASSERT_TRUE(real->XgetProjectPresetList()->XaddProjectPresetData(199, "Night", false));
    real->XsetProjectID("PRJ-REAL");
    Physical physical(C_physicalID, "Rack");
    physical.proxy->XsetProxyOnlineStatus(true);
    auto* device = addDSPDevice(*real, C_gpioDevice, physical.device.get(), 2, "Hall DSP");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(addGainChain(*schematicOf(*device), "Main"), nullptr);
    // Preset 199 gets a stored value while preset 0 has a name alone, so both kinds of entry take
    // part in the comparison after the push.
    ASSERT_TRUE(device->XsetCurrentValueToPreset(199));

    std::vector<XProjectDeviceStep> steps;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(real->XcompileProjectDevices(steps, status, message)) << message;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].push);
    EXPECT_TRUE(steps[0].targetOnline);
    EXPECT_EQ(steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Modified);
    XDSPDravikPreset::Ptr presets = device->XgetCompiledPreset();
    EXPECT_EQ(presets->XgetPresetName(0), "Morning");
    EXPECT_EQ(presets->XgetPresetName(199), "Night");
    EXPECT_EQ(device->XgetCompiledSchematic()->XgetProjectID(), "PRJ-REAL");
    // Has to come before the push, which empties the device of the images the hashes are read
    // from.
    reportCompiled(*device, physical.identity());

    juce::Array<XPhysicalDevice*> pushed;
    ASSERT_TRUE(real->XpushProjectDevices(steps, true, pushed, status, message)) << message;
    EXPECT_NE(loadCommand(physical), nullptr);
    EXPECT_FALSE(device->XhasCompiledImages());

    // The second compile builds the images again from an unchanged design. That it answers Same
    // shows that the hashes do not depend on anything that varies between two compiles.
    steps.clear();
    ASSERT_TRUE(real->XcompileProjectDevices(steps, status, message)) << message;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
}
} // namespace

namespace
{
TEST_F(DravikDSPDeviceTest, TheDeviceHasItsProjectAddThePresetEntriesItsDesignUsesAndTheProjectLacks)
{
    std::unique_ptr<XProjectContainer> real(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
    ASSERT_NE(real, nullptr);
    auto* presets = real->XgetProjectPresetList();
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(presets->XaddProjectPresetData(0, "Morning", true));
    auto* device = addDSPDevice(*real, C_gpioDevice, nullptr, 2, "Hall DSP");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(addGainChain(*schematicOf(*device), "Main"), nullptr);
    ASSERT_TRUE(device->XsetCurrentValueToPreset(0));
    // Storing to preset 5 puts a value into the modules and creates no entry in the project, as
    // the assertion below confirms. This is the gap that the call under test closes.
    ASSERT_TRUE(device->XsetCurrentValueToPreset(5));
    ASSERT_EQ(presets->XgetProjectPreset(5), nullptr);

    device->XregenerateProjectMissingPresetEntry();
    ASSERT_NE(presets->XgetProjectPreset(5), nullptr);
    // The made-up name counts from 1, so preset number 5 becomes "Preset 6". The entry that
    // existed keeps its name, and numbers the design does not use get no entry.
    EXPECT_EQ(presets->XgetPresetName(5), "Preset 6");
    EXPECT_EQ(presets->XgetPresetName(0), "Morning");
    EXPECT_EQ(presets->XgetProjectPreset(6), nullptr);
}

TEST_F(DravikDSPDeviceTest, AnExportedDesignImportsIntoAnotherDeviceAndOneOfTheOlderPlatformDoesNot)
{
    auto* source = dspDevice(nullptr, "Source");
    ASSERT_NE(addGainChain(*schematicOf(*source), "Main"), nullptr);
    juce::File exported = settings.child("design.xml");
    ASSERT_TRUE(source->XexportSchematic(exported));
    EXPECT_THAT(exported.loadFileAsString().toStdString(), HasSubstr("XML_TYPE=\"1\""));

    auto* target = dspDevice(nullptr, "Target");
    juce::String message;
    ASSERT_TRUE(target->XimportSchematic(exported, message)) << message;
    ASSERT_EQ(target->XgetNumberOfChild(), 1);
    EXPECT_EQ(schematicOf(*target)->XgetNumberOfChild(), schematicOf(*source)->XgetNumberOfChild());

    // A design of the older platform leaves the device's own in place.
    schematicOf(*source)->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    ASSERT_TRUE(source->XexportSchematic(exported));
    // The address is kept to show that a refused import leaves the same schematic object in place,
    // not just an equal one.
    XSchematicContainer* kept = schematicOf(*target);
    EXPECT_FALSE(target->XimportSchematic(exported, message));
    EXPECT_EQ(message, literal(261));
    EXPECT_EQ(schematicOf(*target), kept);

    juce::File missing = settings.child("none.xml");
    EXPECT_FALSE(target->XimportSchematic(missing, message));
    // A file that is not there and a design of the wrong platform have different texts, 260 and
    // 261, and both leave the target's schematic alone.
    EXPECT_EQ(message, literal(260));
    EXPECT_EQ(schematicOf(*target), kept);
}

// The export goes out through a buffer the whole file fits, so that every byte reaches the disk
// at the flush: a disk that takes none of it, or only a part, leaves the user's file as it was
// and the export answers false. Each export runs in a child process that may write only so
// many bytes to any file.
TEST_F(DravikDSPDeviceTest, AnExportTheDiskDoesNotTakeWholeLeavesTheTargetAsItWas)
{
    auto* source = dspDevice(nullptr, "Source");
    ASSERT_NE(addGainChain(*schematicOf(*source), "Main"), nullptr);
    juce::File target = settings.child("design.xml");
    ASSERT_TRUE(source->XexportSchematic(target));
    // Over 200 bytes, so that a limit of 100 cuts the export in the middle and not after its end.
    ASSERT_GT(target.getSize(), 200);
    ASSERT_LT(target.getSize(), 32768);

    // Written in this process, where no limit holds. The text is 17 bytes long, so it can be told
    // from an empty file as well as from a piece of an exported design.
    ASSERT_TRUE(target.replaceWithText("the user's design"));
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        EXPECT_EQ(answerInChildWithFileSizeLimit(limit, [&] {
                      // The false answer and the untouched text have to hold together. An export
                      // that wrote straight into the target would already have destroyed the text
                      // by the time the write failed.
                      return ! source->XexportSchematic(target) && target.loadFileAsString() == "the user's design";
                  }),
                  ChildOutcome::True);
    }
    // With room, the same export replaces the file.
    ASSERT_TRUE(source->XexportSchematic(target));
    EXPECT_THAT(target.loadFileAsString().toStdString(), HasSubstr("XML_TYPE=\"1\""));
}
} // namespace

namespace
{
/** A control device page with one button bound to a parameter of device 3 of the project. */
const char* const C_ownControlDevice =
    "<DRAVIK_CONTROL_DEVICE DEF_ID=\"701012\" NAME=\"Own panel\">"
    "<DRAVIK_PANEL DEF_ID=\"130020\" CONTAINER_WIDTH=\"699\" CONTAINER_HEIGHT=\"395\" NAME=\"Lobby\">"
    "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"1\" WIDTH=\"60\" HEIGHT=\"40\" BUTTON_TEXT=\"Mute\" BUTTON_TYPE=\"4\">"
    "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"DVKSYS10\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"1\" A=\"0\" P=\"9\"></DSP_CONTROL>"
    "</COMPONENT></DRAVIK_PANEL></DRAVIK_CONTROL_DEVICE>";

/** The parameter of the own control device's first button, null where there is none. */
XDSPOrvaneParameterID* ownButtonParameter(const XDravikDSPDevice& device)
{
    // Walks from the own control device to its first page, to the component with ID 1 and on to
    // its parameter. Each step that finds nothing gives null, so callers assert on the result.
    auto* control = device.XgetDefaultControlDevice();
    if (control == nullptr || control->XgetAllChildrenArray().isEmpty())
        return nullptr;
    auto* page = dynamic_cast<XBaseContainer*>(control->XgetAllChildrenArray().getFirst());
    auto* button = page != nullptr ? dynamic_cast<XControlBaseComponent*>(page->XgetChildComponent(1)) : nullptr;
    return button != nullptr ? dynamic_cast<XDSPOrvaneParameterID*>(button->XgetFirstControlParamID()) : nullptr;
}

TEST_F(DravikDSPDeviceTest, TheOwnControlDeviceAddressesItsDeviceAfterLoadImportAndCompile)
{
    // Loaded: the own control device's elements address the loading device, no physical one yet.
    const auto element = parsed(std::string("<DRAVIK_DSP_DEVICE DEF_ID=\"7100701\" COMP_ID=\"12\" NAME=\"Loaded\">")
                                + C_ownControlDevice + "</DRAVIK_DSP_DEVICE>");
    auto loaded = make<XDravikDSPDevice>(C_gpioDevice);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->XloadXML(element.get()));
    ASSERT_EQ(loaded->XgetComponentID(), 12);
    auto* parameter = ownButtonParameter(*loaded);
    ASSERT_NE(parameter, nullptr);
    // The loaded text names device 3, so the 12 shows that the load has redirected the parameter
    // to the device that owns the panel.
    EXPECT_EQ(parameter->XgetDeviceProjectPermID(), 12);
    EXPECT_EQ(parameter->XgetDevicePhysicalID(), 0u);
    // The file has no list of control device IDs. The own control device enters the list by itself
    // under its fixed ID.
    EXPECT_EQ(loaded->XgetAssociatedControlDeviceIDList(), juce::Array<std::uint16_t>({ XDravikDSPDevice::C_defaultControlDeviceID }));

    // Exported with its design, imported into a mapped device of the project: the control
    // device comes along and addresses the importing device.
    auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, loaded.get(), nullptr));
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, 2);
    loaded->XaddChild(schematic);
    juce::File design = settings.child("own-control.xml");
    ASSERT_TRUE(loaded->XexportSchematic(design));

    Physical physical(C_physicalID, "Rack");
    auto* target = dspDevice(physical.device.get(), "Target");
    // Guards the check after the import: were the target also number 12, an address left over from
    // the exporting device would look right.
    ASSERT_NE(target->XgetComponentID(), 12);
    ASSERT_EQ(target->XgetDefaultControlDevice(), nullptr);
    juce::String message;
    ASSERT_TRUE(target->XimportSchematic(design, message)) << message;
    parameter = ownButtonParameter(*target);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->XgetDeviceProjectPermID(), target->XgetComponentID());
    // Still 0 although the target is mapped. The import sets the project's device number alone,
    // and the physical ID is filled in by the compile below.
    EXPECT_EQ(parameter->XgetDevicePhysicalID(), 0u);
    EXPECT_EQ(target->XgetAssociatedControlDeviceIDList(), juce::Array<std::uint16_t>({ XDravikDSPDevice::C_defaultControlDeviceID }));

    // The compile points them at the physical device it compiles for.
    ASSERT_TRUE(compile(*target).result);
    EXPECT_EQ(parameter->XgetDeviceProjectPermID(), target->XgetComponentID());
    EXPECT_EQ(parameter->XgetDevicePhysicalID(), C_physicalID);

    // A design without a control device takes the device's away, and its entry in the list.
    auto* plain = dspDevice(nullptr, "Plain");
    ASSERT_TRUE(plain->XexportSchematic(design));
    // An import replaces the whole: as this design brings no control device, the one from the
    // earlier import goes together with its entry in the list.
    ASSERT_TRUE(target->XimportSchematic(design, message)) << message;
    EXPECT_EQ(target->XgetDefaultControlDevice(), nullptr);
    EXPECT_TRUE(target->XgetAssociatedControlDeviceIDList().isEmpty());
}
} // namespace

namespace
{
TEST_F(DravikDSPDeviceTest, ALoadOrSaveClearsTheOwnControlDeviceAndTheCANControllerSoThatTheirEditsMarkTheDevice)
{
    // Neither is a child of the device's container: the project's load and save clear them
    // only through the device. One left marked would stop the mark of its edits short of the
    // device and the project.
    constexpr OrvaneObjectID C_canDevice = 7100704;
    // Added here and not in SetUp, since just the CAN tests need this model. The definition leaves
    // with the held list, but the factory row has to be removed at the end of the test.
    add<XDravikDeviceDefinition>(OrvaneDefintionLibraryType_DravikDevice,
                                 R"(<DEFINITION ID="7100704" NAME="DSP_CAN" DESC="DSP on a CAN bus" PROCESSOR="SHARC_2C" MASTER_IO_CARD="GPIO_PORTS" CAN="TRUE"/>)");
    std::vector<XObjectFactoryRow> canRows { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_canDevice, C_canDevice) };
    ASSERT_TRUE(XObjectFactory::XaddRows(canRows));
    {
        // The inner block ends before the factory rows are removed, so the loaded device is
        // destroyed while its class is still registered.
        const auto element = parsed(std::string("<DRAVIK_DSP_DEVICE DEF_ID=\"7100704\" COMP_ID=\"12\" NAME=\"Loaded\">") + C_ownControlDevice
                                    + "<CAN_CONTROLLER DEF_ID=\"130025\" NAME=\"Bus\"><CAN_PANEL DEF_ID=\"130024\" COMP_ID=\"1\" "
                                      "NAME=\"Lobby (ID:3)\" BUS_ID=\"3\" RESOURCE=\"R\"/></CAN_CONTROLLER></DRAVIK_DSP_DEVICE>");
        auto loaded = make<XDravikDSPDevice>(C_canDevice);
        ASSERT_TRUE(loaded->XloadXML(element.get()));
        auto* control = loaded->XgetDefaultControlDevice();
        ASSERT_NE(control, nullptr);
        auto* can = loaded->XgetAssociatedCANControllerContainer();
        ASSERT_NE(can, nullptr);
        ASSERT_EQ(can->XgetNumberOfChild(), 1);
        auto* canPanel = dynamic_cast<XComponent*>(can->XgetAllChildrenArray().getFirst());
        ASSERT_NE(canPanel, nullptr);
        // Clearing starts at the device and has to reach the own control device and the CAN panel,
        // neither of which is among its ordinary children.
        loaded->XpropagateChildModifiedState(false); // how the project's load ends
        EXPECT_FALSE(control->XisModified());
        EXPECT_FALSE(canPanel->XisModified());

        // Counted up at each edit, giving 1001 and then 1002, so that the second edit is a real
        // change and not the same value set again.
        int passcode = 1000;
        const struct
        {
            const char* what;
            std::function<void()> edit;
            XComponent* edited;
        } edits[] = {
            { "CAN controller", [&] { canPanel->XpropagateParentModifiedState(true); }, canPanel },
            { "own control device",
              [&] {
                  juce::var value(juce::String(++passcode));
                  ASSERT_TRUE(control->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(69), value));
              },
              control },
        };
        for (const auto& e : edits)
        {
            SCOPED_TRACE(e.what);
            e.edit();
            EXPECT_TRUE(loaded->XisModified()) << "the edit marks the device";
            loaded->XpropagateChildModifiedState(false); // what the project's save does
            EXPECT_FALSE(e.edited->XisModified());
            e.edit();
            // The check the test is about. An object left marked by the save would not pass its
            // next edit on, and the device would seem unchanged.
            EXPECT_TRUE(loaded->XisModified()) << "the edit after the save marks the device";
            loaded->XpropagateChildModifiedState(false);
        }
    }
    XObjectFactory::XremoveRows(canRows);
}
} // namespace

namespace
{
// Gives a controller with a single panel. The bus number appears in the panel's name and in
// BUS_ID, so the two controllers built from it can be told apart in the written text.
std::string canController(const std::string& name, int busID)
{
    const std::string bus = std::to_string(busID);
    return "<CAN_CONTROLLER DEF_ID=\"130025\" NAME=\"" + name + "\"><CAN_PANEL DEF_ID=\"130024\" COMP_ID=\"1\" NAME=\"Lobby (ID:" + bus
           + ")\" BUS_ID=\"" + bus + "\" RESOURCE=\"R\"/></CAN_CONTROLLER>";
}

TEST_F(DravikDSPDeviceTest, TheCANControllerComesOnlyWithAModelThatSupportsItAndTravelsWithTheDevice)
{
    constexpr OrvaneObjectID C_canDevice = 7100704;
    add<XDravikDeviceDefinition>(OrvaneDefintionLibraryType_DravikDevice,
                                 R"(<DEFINITION ID="7100704" NAME="DSP_CAN" DESC="DSP on a CAN bus" PROCESSOR="SHARC_2C" MASTER_IO_CARD="GPIO_PORTS" CAN="TRUE"/>)");
    std::vector<XObjectFactoryRow> canRows { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_canDevice, C_canDevice) };
    ASSERT_TRUE(XObjectFactory::XaddRows(canRows));

    // A model with CAN support has its controller container from the start, empty, before anything
    // is loaded.
    auto fresh = make<XDravikDSPDevice>(C_canDevice);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->XhasCANControlOption());
    ASSERT_NE(fresh->XgetAssociatedCANControllerContainer(), nullptr);
    EXPECT_EQ(fresh->XgetAssociatedCANControllerContainer()->XgetNumberOfChild(), 0);

    const auto write = [](XDravikDSPDevice& device) {
        return writtenBy([&](juce::FileOutputStream* stream) { return device.XupdateXML(stream, true, false, false); }).text;
    };
    for (const OrvaneObjectID id : { C_canDevice, C_gpioDevice })
    {
        SCOPED_TRACE(id);
        const bool can = id == C_canDevice;
        // Of two controllers in a file the one read last stands.
        const auto element = parsed("<DRAVIK_DSP_DEVICE DEF_ID=\"" + std::to_string(id) + "\" NAME=\"Loaded\">" + canController("First", 3)
                                    + canController("Second", 7) + "</DRAVIK_DSP_DEVICE>");
        auto loaded = make<XDravikDSPDevice>(id);
        ASSERT_TRUE(loaded->XloadXML(element.get()));
        const std::string text = write(*loaded);
        // A model without CAN support ignores the controllers in the file and writes none back.
        // The rest of the loop does not apply to it.
        if (! can)
        {
            EXPECT_EQ(loaded->XgetAssociatedCANControllerContainer(), nullptr);
            EXPECT_THAT(text, testing::Not(HasSubstr("CAN_CONTROLLER")));
            continue;
        }
        auto* controller = loaded->XgetAssociatedCANControllerContainer();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->XgetNumberOfChild(), 1);
        EXPECT_THAT(text, HasSubstr("NAME=\"Second\""));
        EXPECT_THAT(text, HasSubstr("BUS_ID=\"7\""));
        EXPECT_THAT(text, testing::Not(HasSubstr("NAME=\"First\"")));
        // The first and the last place of the opening tag are the same, which means the text
        // contains one controller. This would catch both being kept even if the names alone did
        // not show it.
        EXPECT_EQ(text.find("\n<CAN_CONTROLLER"), text.rfind("\n<CAN_CONTROLLER"));
        EXPECT_THAT(text, testing::EndsWith("\n</CAN_CONTROLLER>\n</DRAVIK_DSP_DEVICE>"));

        // What is written loads back to the same bytes, and a clone carries its own copy.
        auto again = make<XDravikDSPDevice>(id);
        const auto back = parsed(text);
        ASSERT_TRUE(again->XloadXML(back.get()));
        // Comparing whole texts covers the parts not checked by name above: loading and writing
        // again must not add, drop or reorder anything.
        EXPECT_EQ(write(*again), text);
        auto copy = make<XDravikDSPDevice>(id);
        loaded->XobjectClone(copy.get(), true);
        ASSERT_NE(copy->XgetAssociatedCANControllerContainer(), nullptr);
        // The clone needs a controller of its own, as sharing one would leave two devices owning
        // the same object. The texts are compared from the controller's tag on, where the copies
        // must agree.
        EXPECT_NE(copy->XgetAssociatedCANControllerContainer(), controller);
        const std::string copied = write(*copy);
        EXPECT_EQ(copied.substr(copied.find("\n<CAN_CONTROLLER")), text.substr(text.find("\n<CAN_CONTROLLER")));
    }
    // Destroyed by hand because it was made outside the loop and would otherwise outlive the
    // factory rows of its class.
    fresh.reset();
    XObjectFactory::XremoveRows(canRows);
}
} // namespace

namespace
{
/** A control element on the first gain parameter of the block, attached to it offline. */
std::unique_ptr<XControlBaseComponent> elementOn(XDSPCompilableComponent& block, int parameter)
{
    auto element = std::make_unique<XControlBaseComponent>();
    element->XobjectInitialize();
    // The element is bound by numbers: MID is the block's component ID and P the parameter asked
    // for. Loading does not connect it to the block; the tests do that with
    // XconnectOfflineDataValueMode.
    const auto xml = parsed("<COMPONENT><DSP_CONTROL DSP_TYPE=\"1\" MN=\"GAIN\" DEVICE_PERM_ID=\"1\" MID=\""
                            + std::to_string(block.XgetComponentID()) + "\" MT=\"0\" C=\"0\" A=\"0\" P=\"" + std::to_string(parameter)
                            + "\"/></COMPONENT>");
    EXPECT_TRUE(element->XloadXML(xml.get()));
    return element;
}

TEST_F(DravikDSPDeviceTest, AnElementOfflineKeepsItsParametersPresetsInItsModule)
{
    auto* device = dspDevice(nullptr);
    auto* gain = addGainChain(*schematicOf(*device), "Main");
    ASSERT_NE(gain, nullptr);
    auto element = elementOn(*gain, 1);
    // The key under which the block stores this parameter's presets. With it the test can ask the
    // block directly and see that the element keeps nothing of its own.
    const int key = element->XgetFirstControlParamID()->XgenerateParamKey();

    // Online the element has no module to keep presets in.
    EXPECT_FALSE(element->XsetCurrentValueToPreset(5));
    EXPECT_FALSE(element->XhasPresetDefined(5));

    element->XconnectOfflineDataValueMode(gain);
    EXPECT_FALSE(element->XhasPresetDefined(5));
    EXPECT_TRUE(element->XsetCurrentValueToPreset(5));
    EXPECT_TRUE(element->XhasPresetDefined(5));
    // Asked of the block and not of the element: the preset is kept in the module, so it stays
    // part of the design when the element is gone.
    EXPECT_TRUE(gain->XhasPresetDefined(5, key));
    EXPECT_FALSE(element->XhasPresetDefined(6));
    EXPECT_TRUE(element->XremovePresetValue(5));
    EXPECT_FALSE(element->XhasPresetDefined(5));
    EXPECT_FALSE(gain->XhasPresetDefined(5, key));

    // A parameter that takes no presets answers true and stores none.
    auto level = elementOn(*gain, 3);
    level->XconnectOfflineDataValueMode(gain);
    EXPECT_FALSE(level->XisSupportPresetSetting());
    // True here does not mean that something was stored. Callers that need to know have to ask
    // XisSupportPresetSetting or XhasPresetDefined.
    EXPECT_TRUE(level->XsetCurrentValueToPreset(6));
    EXPECT_FALSE(level->XhasPresetDefined(6));
}

TEST_F(DravikDSPDeviceTest, AnElementOfflineNamesItsParameterForThirdPartyControlThroughItsDevice)
{
    // The project answers the requests its devices pass on.
    std::unique_ptr<XProjectContainer> real(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
    // The real project is needed here, since the device passes the requests on and the names are
    // checked against those the project already holds.
    ASSERT_NE(real, nullptr);
    auto* device = addDSPDevice(*real, C_gpioDevice, nullptr, 2, "Hall DSP");
    ASSERT_NE(device, nullptr);
    auto* gain = addGainChain(*schematicOf(*device), "Main");
    ASSERT_NE(gain, nullptr);
    auto element = elementOn(*gain, 1);
    juce::String name = "Hall level";
    EXPECT_FALSE(element->Xset3rdPartyConfigRequest(name)) << "online: no module";

    element->XconnectOfflineDataValueMode(gain);
    EXPECT_FALSE(element->Xhas3rdPartyConfigDefined());
    // Checking a name does not reserve it: the element has no configuration until the set request
    // that follows, and from then on the same check refuses the name.
    EXPECT_TRUE(element->Xcheck3rdPartyConfigNameRequest(name));
    EXPECT_TRUE(element->Xset3rdPartyConfigRequest(name));
    EXPECT_TRUE(element->Xhas3rdPartyConfigDefined());
    juce::String held;
    EXPECT_TRUE(element->Xget3rdPartyConfigName(held));
    EXPECT_EQ(held, name);
    EXPECT_EQ(device->Xget3rdPartyControlConfigCount(), 1);
    EXPECT_EQ(element->Xcheck3rdPartyConfigCountRequest(), 1);
    EXPECT_FALSE(element->Xcheck3rdPartyConfigNameRequest(name)) << "the name is taken";

    juce::String renamed = "Lobby level";
    // A change of name replaces the entry, so the count stays at 1 and the earlier name can be
    // used again.
    EXPECT_TRUE(element->Xmodify3rdPartyConfigRequest(renamed));
    EXPECT_TRUE(element->Xget3rdPartyConfigName(held));
    EXPECT_EQ(held, renamed);
    EXPECT_EQ(device->Xget3rdPartyControlConfigCount(), 1);
    EXPECT_TRUE(element->Xcheck3rdPartyConfigNameRequest(name)) << "the old name is free again";

    EXPECT_TRUE(element->Xremove3rdPartyConfigRequest());
    EXPECT_FALSE(element->Xhas3rdPartyConfigDefined());
    EXPECT_FALSE(element->Xget3rdPartyConfigName(held));
    // A query that fails also empties the text it was given, so the name from the earlier query
    // does not linger in the caller's variable.
    EXPECT_EQ(held, "");
    EXPECT_EQ(device->Xget3rdPartyControlConfigCount(), 0);

    // What the definition says of the parameter for third-party control.
    const struct
    {
        int parameter;
        int dataType;
        bool readOnly, toggle, increment;
        const char* precision;
    } cases[] = { { 1, 3, false, false, true, "2 decimal places (value x 100)" }, { 2, 1, true, true, false, "No decimal (value x 1)" } };
    for (const auto& c : cases)
    {
        // These elements are not connected to the block, and still they answer: the type, the
        // flags and the precision come from the parameter's definition and need no module.
        auto bound = elementOn(*gain, c.parameter);
        EXPECT_EQ(bound->Xget3rdPartyConfigDataType(), c.dataType) << c.parameter;
        EXPECT_EQ(bound->Xget3rdPartyConfigDataReadOnly(), c.readOnly) << c.parameter;
        EXPECT_EQ(bound->Xget3rdPartyConfigToggleEnabled(), c.toggle) << c.parameter;
        EXPECT_EQ(bound->Xget3rdPartyConfigIncrementEnabled(), c.increment) << c.parameter;
        EXPECT_EQ(bound->Xget3rdPartyDravikControlPrecision(), c.precision) << c.parameter;
        EXPECT_EQ(bound->Xget3rdPartyDravikControlTargetString(),
                  dynamic_cast<XDSPOrvaneParameterID*>(bound->XgetFirstControlParamID())->XgetProtocolTargetString());
    }
}
} // namespace
