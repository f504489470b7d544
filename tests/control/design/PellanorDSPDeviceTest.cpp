// The older family's DSP device, driven as the project drives it, against a physical device
// whose proxy records what it is handed: the images of the older processors (one core, 70
// presets), the comparison with the hashes the device reports, the push and its failure texts,
// the schematic it imports, and what it shares with every older-family device (size, vendor,
// its one child tag).
#include "DravikDSPDeviceTestSupport.h"

#include "../registry/RegistryTestSupport.h"
#include "../compilable/DSPFixtureLibrary.h"

#include "compilable/XDSPIOModuleComponent.h"
#include "compilable/XDeviceParameterValues.h"
#include "definitions/XDSPModuleDefinition.h"

#include "design/XPellanorDSPDevice.h"
#include "foundation/XLiteral.h"
#include "foundation/XMessageThreadLock.h"
#include "image/XDSPPellanorPreset.h"
#include "project/XProjectObjects.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <set>

using namespace dravik::test;

namespace
{
using XRecordingDSPProxy = XRecordingProxy<XPellanorDSPDeviceProxy>;

// The definition ID from which dspDevice creates its devices. The XML in the load test carries the
// same number as its DEF_ID, so the two must change together.
constexpr OrvaneObjectID C_dsp8 = 700000;
// This ID also names the files a compile leaves in the settings folder, written there in decimal.
// 0x001DC1000701 is 127792056065, so the preset cache is 127792056065_Preset.dat.
constexpr std::uint64_t C_physicalID = 0x001DC1000701ULL;

// Expected texts are looked up by number, so a test checks which text is reported and where the
// device's name stands in it, and does not depend on the wording.
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

/** An older-family DSP physical device over a proxy that records the commands handed to it. */
struct Physical
{
    // Builds from the inside out: the identity is filled in first, the proxy is made around it,
    // and the physical device is made over the proxy. Nothing here sets the proxy online; a test
    // that needs the comparison does that itself.
    explicit Physical(const juce::String& name)
    {
        auto* identity = new XPellanorDeviceID();
        identity->XsetDeviceID(C_physicalID);
        identity->XsetDeviceName(name);
        identity->XsetDeviceModelName("PELLANOR DSP8");
        proxy = makeMessageLocked<XRecordingDSPProxy>(identity);
        // The definition is looked up by the same model name the identity was given, so a change
        // of one needs a change of the other.
        proxy->XsetDeviceDefinitionCache(definitionFor("PELLANOR DSP8"));
        device = makeMessageLocked<XPellanorDSPPhysicalDevice>(proxy.get());
    }
    // Returns the record the proxy holds, not a copy. A hash written through it is what the next
    // compile of a mapped device compares with.
    XPellanorDeviceID& identity() { return *dynamic_cast<XPellanorDeviceID*>(proxy->XgetDeviceIDObj()); }
    // Finds the first recorded load of either kind, or null when there is none. Earlier pushes
    // stay in the list, so a test that pushes twice clears the commands in between. The pointer
    // refers into that list and must not be used after the clear.
    const XRecordingDSPProxy::Command* load() const
    {
        for (const auto& command : proxy->commands)
            if (command.number == XProxyCommand_LoadNetlistPresetSchematic || command.number == XProxyCommand_ForceLoadNetlistPresetSchematic)
                return &command;
        return nullptr;
    }

    // Declared before the device, so it is destroyed after it: the device was built on this
    // proxy's pointer.
    MessageLocked<XRecordingDSPProxy> proxy;
    MessageLocked<XPellanorDSPPhysicalDevice> device;
};

// Collects what XcompileDevice returns and writes through its reference arguments. The three flags
// start as false, so a true found in them was set by the compile.
struct Compiled
{
    bool result = false;
    bool push = false;
    bool online = false;
    OrvaneDSPNetlistModifiedType change = OrvaneDSPNetlistModifiedType_NotCompared;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String target;
    juce::String message;
};

// Each call starts with empty maps, so no compile sees entries left by an earlier one. That
// matters where a test compiles the same device several times and compares the answers.
Compiled compile(XBaseDevice& device)
{
    XDeviceIDMap ids, dsp;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    Compiled c;
    c.result = device.XcompileDevice(ids, dsp, parameters, types, c.push, c.target, c.online, c.change, c.message, c.status);
    return c;
}

class PellanorDSPDeviceTest : public RegistryTest
{
protected:
    // The base set-up and the registration of the engine's objects come before XcreateObject,
    // which makes objects by their ID. The projectRow member already exists by then, since gtest
    // constructs the fixture before it calls SetUp.
    void SetUp() override
    {
        RegistryTest::SetUp();
        XregisterEngineObjects();
        project.reset(dynamic_cast<XTestDeviceProject*>(XBaseObject::XcreateObject(C_testDeviceProjectID, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
        // The filled slots lie on both sides of the limit of 70: slots 0 and 69 are the ends of
        // what the compile takes, 70 is the first one left out and 199 the last of the image's
        // room. Slot 5 is within the limit but has no name.
        project->presets[0] = { "Morning", false };
        project->presets[5] = { "", true };
        project->presets[69] = { "Last", true };
        project->presets[70] = { "Beyond", false };
        project->presets[199] = { "Night", true };
    }
    // Undoes SetUp from the end: the project and its devices go first, while the physical device
    // manager and the base fixture's registry still stand.
    void TearDown() override
    {
        project.reset();
        XPhysicalDeviceManager::XclearInstance();
        RegistryTest::TearDown();
    }

    /** A DSP8 of the project mapped to the physical device, an empty older-family schematic
        as its child. */
    XPellanorDSPDevice* dspDevice(XPhysicalDevice* mapped, const juce::String& name, bool withSchematic = true)
    {
        // A null mapped pointer gives an unmapped device. The project is passed as the parent
        // here, and the device is also added to its children below.
        auto* device = dynamic_cast<XPellanorDSPDevice*>(XBaseObject::XcreateObject(C_dsp8, project.get(), mapped));
        EXPECT_NE(device, nullptr);
        // The function returns a value, and gtest's ASSERT macros work only in functions that
        // return void. So the failure is recorded with EXPECT and null is returned; some callers
        // go on to assert on it.
        if (device == nullptr)
            return nullptr;
        device->XsetName(name);
        project->XaddChild(device);
        if (withSchematic)
            if (auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, device, nullptr)))
            {
                // A schematic made directly does not go through the device's XloadXML, so its
                // processor type and resources are set by hand. The type is also what the import
                // test changes to get a refusal.
                schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
                schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
                device->XaddChild(schematic);
            }
        return device;
    }

    /** The device reports what the last compile built. */
    static void reportCompiled(XPellanorDSPDevice& device, XPellanorDeviceID& identity)
    {
        // Needs a compile that succeeded and has not been pushed, because the images are used
        // without a null check and a push lets go of them.
        identity.XsetDeviceNetlistHash(device.XgetCompiledNetlist()->XgetHash());
        identity.XsetDeviceSchematicHash(device.XgetCompiledSchematic()->XgetHash());
        // The preset hashes are generated before the loop reads them. The loop then ends at
        // C_presetCount, so the slots past the older processor's presets are left as they were.
        device.XgetCompiledPreset()->XgenerateAllHash();
        for (unsigned short n = 0; n < XPellanorDSPDevice::C_presetCount; ++n)
            identity.XsetDevicePresetHash(n, device.XgetCompiledPreset()->XgetHash(n));
    }

    // Declared before the project and so destroyed after it, which keeps the row in place as long
    // as a project made from it can exist.
    ScopedTestProjectRow projectRow;
    std::unique_ptr<XTestDeviceProject> project;
};
} // namespace

// The device is made without a schematic, so that the child count after the load shows only what
// the XML brought in.
TEST_F(PellanorDSPDeviceTest, ANewDeviceHasTheOlderSizeVendorAndOnlyItsSchematicChildLoads)
{
    auto* device = dspDevice(nullptr, "Old DSP", false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetComponentWidth(), 250);
    EXPECT_EQ(device->XgetComponentHeight(), 120);
    EXPECT_EQ(device->XgetDeviceVendor(), "Orvane");
    EXPECT_TRUE(device->XisDSPDevice());

    // The element offers two children, a mini panel and a schematic. The count of 1 below shows
    // that the mini panel was passed over without failing the load.
    const auto element = juce::parseXML("<PELLANOR_DEVICE DEF_ID=\"700000\" NAME=\"Old DSP\">"
                                        "<MINI_PANEL DEF_ID=\"130008\"/><SCHEMATIC DEF_ID=\"130005\"/></PELLANOR_DEVICE>");
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(device->XloadXML(element.get()));
    ASSERT_EQ(device->XgetNumberOfChild(), 1);
    auto* schematic = dynamic_cast<XSchematicContainer*>(device->XgetAllChildrenArray().getFirst());
    ASSERT_NE(schematic, nullptr);
    // The definition's IO reaches the schematic it loaded.
    EXPECT_EQ(schematic->XgetDSPDeviceType(), OrvaneDSPType_Pellanor);
}

// A device without a mapping does not fail the compile: the result is true with a warning, nothing
// is to be pushed and the message stays empty. The text comes only from the push, which does
// answer false.
TEST_F(PellanorDSPDeviceTest, AnUnmappedDeviceIsSkippedAndItsPushSaysSo)
{
    auto* device = dspDevice(nullptr, "Spare");
    const auto c = compile(*device);
    EXPECT_TRUE(c.result);
    EXPECT_FALSE(c.push);
    EXPECT_EQ(c.status, OrvaneResultStatus_Warning);
    EXPECT_TRUE(c.message.isEmpty());
    EXPECT_FALSE(device->XhasCompiledImages());

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    // The device name stands between two texts, and the line ends with a newline. The whole
    // message is compared, so an extra line would fail here too.
    EXPECT_EQ(message, literal(12) + "Spare" + literal(15) + "\n");
}

// The proxy is never set online in this case. The compile still builds all images and asks for a
// push, but there is nothing to compare with, so the change stays NotCompared.
TEST_F(PellanorDSPDeviceTest, AnOfflineDeviceGetsOneCoreAndSeventyPresetsWithoutComparing)
{
    Physical physical("Rack");
    auto* device = dspDevice(physical.device.get(), "Old DSP");
    const auto c = compile(*device);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_TRUE(c.push);
    EXPECT_EQ(c.target, "Rack");
    EXPECT_FALSE(c.online);
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_NotCompared);
    ASSERT_TRUE(device->XhasCompiledImages());
    // The getter returns the general netlist type, so the cast is what shows that the older
    // family's class was built.
    EXPECT_NE(dynamic_cast<XDSPPellanorNetlist*>(device->XgetCompiledNetlist()), nullptr);
    XDSPOrvanePreset& presets = *device->XgetCompiledPreset();
    // Given its device ID only, the image keeps room for 200 presets and its cache file holds
    // 200 segments; the compile fills the first 70.
    EXPECT_EQ(presets.XgetMaxNumberOfSystemPreset(), 200u);
    // Slots 0 and 69 are the first and the last of the 70 that are filled. Together with slot 70
    // being empty below, they would expose a limit that is off by one in either direction.
    EXPECT_EQ(presets.XgetPresetName(0), "Morning");
    EXPECT_EQ(presets.XgetPresetName(69), "Last");
    // A preset without a name is cleared even though the project holds it.
    EXPECT_FALSE(presets.XhasPreset(5));
    EXPECT_FALSE(presets.XhasPreset(70));
    EXPECT_FALSE(presets.XhasPreset(199));
    ASSERT_TRUE(presets.XwriteToCacheFile());
    const juce::File cache = settings.child(juce::String(static_cast<juce::uint64>(C_physicalID)) + "_Preset.dat");
    // 200 segments of 20992 bytes are 4198400 bytes. A file with only the 70 filled presets would
    // be 1469440 bytes, so the size proves that the unused segments are written as well.
    EXPECT_EQ(cache.getSize(), 200 * 20992);
    // A fresh image is read back to check the file and not the memory it came from. It gets the
    // device ID before the load, since the cache file is named by that ID.
    XDSPPellanorPreset cached;
    cached.XsetDeviceID(C_physicalID);
    ASSERT_TRUE(cached.XloadFromCacheFile());
    EXPECT_EQ(cached.XgetPresetName(69), "Last");
    EXPECT_FALSE(cached.XhasPreset(70));
    EXPECT_EQ(device->XgetCompiledSchematic()->XgetProjectID(), "");
    EXPECT_GT(device->XgetCompiledSchematic()->XgetSchematicSize(), 0);
    // The transfer file lives only during the compile.
    EXPECT_FALSE(settings.child(juce::String(static_cast<long long>(C_physicalID)) + "temp_Schematic.xml").exists());
}

// Compiles once, lets the device report exactly that result, then changes one reported hash per
// case. The unchanged case also shows that compiling the same design twice gives the same hashes;
// otherwise each later case would be Modified for a reason of its own.
TEST_F(PellanorDSPDeviceTest, TheCompileTellsWhatDiffersFromWhatTheDeviceReports)
{
    struct Case
    {
        const char* what;
        std::function<void(XPellanorDeviceID&)> change;
        OrvaneDSPNetlistModifiedType expected;
    };
    // The indices test the limit from both sides: a change at 0 or 69 counts, while one at 70 does
    // not, because the comparison covers 0 to 69.
    const Case cases[] = {
        { "nothing", [](XPellanorDeviceID&) {}, OrvaneDSPNetlistModifiedType_Same },
        { "preset 69", [](XPellanorDeviceID& id) { id.XsetDevicePresetHash(69, "0123"); }, OrvaneDSPNetlistModifiedType_Modified },
        { "preset 0", [](XPellanorDeviceID& id) { id.XsetDevicePresetHash(0, "0123"); }, OrvaneDSPNetlistModifiedType_Modified },
        // A preset the older processor does not hold is never compared.
        { "preset 70", [](XPellanorDeviceID& id) { id.XsetDevicePresetHash(70, "0123"); }, OrvaneDSPNetlistModifiedType_Same },
        { "netlist", [](XPellanorDeviceID& id) { id.XsetDeviceNetlistHash("0123"); }, OrvaneDSPNetlistModifiedType_Modified },
        { "schematic", [](XPellanorDeviceID& id) { id.XsetDeviceSchematicHash("0123"); }, OrvaneDSPNetlistModifiedType_Modified },
    };

    Physical physical("Rack");
    // The proxy must be online before the compile, otherwise the change would be NotCompared as in
    // the offline case.
    physical.proxy->XsetProxyOnlineStatus(true);
    auto* device = dspDevice(physical.device.get(), "Old DSP");
    const auto first = compile(*device);
    ASSERT_TRUE(first.result) << first.message;
    EXPECT_TRUE(first.online);
    // The device has not reported any hash of this design yet, so the first compile finds a
    // difference.
    EXPECT_EQ(first.change, OrvaneDSPNetlistModifiedType_Modified);
    reportCompiled(*device, physical.identity());
    XPellanorDeviceID reported;
    // Keeps a copy of the matching report. The cases write into the live record, so there has to
    // be something to restore it from.
    reported.XcopyFromIDObject(&physical.identity(), false);

    for (const auto& c : cases)
    {
        // Restores the full match before the one change is made. Without this the changed preset
        // 69 of the second case would still be there in the preset 70 case and turn its Same into
        // Modified.
        physical.identity().XcopyFromIDObject(&reported, false);
        c.change(physical.identity());
        const auto compiled = compile(*device);
        EXPECT_TRUE(compiled.result) << c.what;
        EXPECT_EQ(compiled.change, c.expected) << c.what;
    }
}

TEST_F(PellanorDSPDeviceTest, ThePushHandsTheFourImagesOverAndLetsGoOfThem)
{
    Physical physical("Rack");
    auto* device = dspDevice(physical.device.get(), "Old DSP");
    ASSERT_TRUE(compile(*device).result);
    // These references keep both images alive after the push, when the device lets go of them, so
    // their addresses can still be compared with the recorded arguments.
    XDSPOrvaneNetlist::Ptr netlist = device->XgetCompiledNetlist();
    XDSPOrvaneSchematic::Ptr schematic = device->XgetCompiledSchematic();

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    // The first flag after the list is the force flag. True here leads to the ForceLoad command,
    // false in the second half of the test to the plain one.
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, true, true, message)) << message;
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*>({ physical.device.get() }));
    const auto* load = physical.load();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->number, XProxyCommand_ForceLoadNetlistPresetSchematic);
    // The arguments are searched as base-class pointers, so the check holds whatever their order
    // and however many plain values travel with them.
    std::vector<juce::ReferenceCountedObject*> carried;
    for (const auto& argument : load->arguments)
        if (argument.isObject())
            carried.push_back(argument.getObject());
    EXPECT_THAT(carried, testing::Contains(static_cast<juce::ReferenceCountedObject*>(netlist.get())));
    EXPECT_THAT(carried, testing::Contains(static_cast<juce::ReferenceCountedObject*>(schematic.get())));
    // The push consumed the images, which is why the design is compiled again before the second
    // push.
    EXPECT_FALSE(device->XhasCompiledImages());

    // Without force the request is the plain load.
    ASSERT_TRUE(compile(*device).result);
    // load() returns the first match, so without the clear it would find the forced load again.
    physical.proxy->commands.clear();
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    ASSERT_NE(physical.load(), nullptr);
    EXPECT_EQ(physical.load()->number, XProxyCommand_LoadNetlistPresetSchematic);
}

// Each block uses a device of its own, named after the number of its text, and all share one
// physical device. A block therefore has to undo what it changed on the proxy or on disk before
// the next one starts.
TEST_F(PellanorDSPDeviceTest, EachFailureReportsItsText)
{
    Physical physical("Rack");
    // 67: the physical device does not take the load.
    {
        auto* device = dspDevice(physical.device.get(), "D67");
        ASSERT_TRUE(compile(*device).result);
        // Set after the compile, so the refusal meets a device with complete images and the push
        // fails at the hand-over, not for lack of data.
        physical.proxy->accept = false;
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
        EXPECT_EQ(message, literal(67) + "D67\n");
        // The images are released on refusal too. A new attempt needs a new compile, or it would
        // end with text 68 instead.
        EXPECT_FALSE(device->XhasCompiledImages());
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
        // The physical device is not listed as pushed when there was nothing to hand over.
        EXPECT_TRUE(pushed.isEmpty());
        project->XremoveChild(device);
    }
    // 69: no design to compile.
    {
        // Without a schematic child the compile itself fails with an Error, unlike the missing
        // mapping, which is only a warning.
        auto* device = dspDevice(physical.device.get(), "D69", false);
        const auto c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        EXPECT_EQ(c.message, literal(69) + "D69\n");
        EXPECT_FALSE(device->XhasCompiledImages());
        project->XremoveChild(device);
    }
    // 70: the design cannot be saved where the transfer file goes.
    {
        auto* device = dspDevice(physical.device.get(), "D70");
        // A directory takes the name of the transfer file, here 127792056065temp_Schematic.xml, so
        // no file can be written there.
        const juce::File blocked = settings.child(juce::String(static_cast<long long>(C_physicalID)) + "temp_Schematic.xml");
        ASSERT_TRUE(blocked.createDirectory());
        // The file inside keeps the directory from being removed as an empty one, so the path
        // stays blocked during the compile.
        ASSERT_TRUE(blocked.getChildFile("kept").replaceWithText("kept"));
        const auto c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        EXPECT_EQ(c.message, literal(70) + "D70\n");
        EXPECT_FALSE(device->XhasCompiledImages());
        // The next block compiles for the same physical ID and so uses the same path; it must be
        // free again.
        ASSERT_TRUE(blocked.deleteRecursively());
        project->XremoveChild(device);
    }
    // No preset name list, or no preset container: an error without a line, no images.
    {
        auto* device = dspDevice(physical.device.get(), "NoPresets");
        // One part of the project is missing at a time: first the name list, then, with the list
        // back, the container. Each has to cause the error by itself.
        project->withPresetNames = false;
        auto c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        EXPECT_TRUE(c.message.isEmpty());
        EXPECT_FALSE(device->XhasCompiledImages());
        project->withPresetNames = true;
        project->withPresets = false;
        c = compile(*device);
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.status, OrvaneResultStatus_Error);
        EXPECT_TRUE(c.message.isEmpty());
        EXPECT_FALSE(device->XhasCompiledImages());
    }
}

TEST_F(PellanorDSPDeviceTest, ADesignOfAnotherProcessorTypeIsRefusedAndTheOldOneKept)
{
    auto* source = dspDevice(nullptr, "Source");
    juce::File exported = settings.child("design.xml");
    ASSERT_TRUE(source->XexportSchematic(exported));

    auto* target = dspDevice(nullptr, "Target");
    juce::String message;
    // Remembers the child the target had, to show that an accepted import puts another object in
    // its place instead of adding a second child.
    auto* before = target->XgetAllChildrenArray().getFirst();
    ASSERT_TRUE(target->XimportSchematic(exported, message)) << message;
    ASSERT_EQ(target->XgetNumberOfChild(), 1);
    EXPECT_NE(target->XgetAllChildrenArray().getFirst(), before);

    // Only the processor type of the source changes before it is exported to the same file again.
    // The refusal can then come from nothing but the type.
    dynamic_cast<XSchematicContainer*>(source->XgetAllChildrenArray().getFirst())->XsetDSPDeviceType(OrvaneDSPType_Dravik, 2);
    ASSERT_TRUE(source->XexportSchematic(exported));
    // Taken after the accepted import, so the two failures below are checked against the imported
    // design and not the first one.
    auto* kept = target->XgetAllChildrenArray().getFirst();
    EXPECT_FALSE(target->XimportSchematic(exported, message));
    EXPECT_EQ(message, literal(261));
    EXPECT_EQ(target->XgetAllChildrenArray().getFirst(), kept);

    // A file that is not there gives text 260, a wrong processor type 261. In both cases the
    // target keeps its child.
    juce::File missing = settings.child("none.xml");
    EXPECT_FALSE(target->XimportSchematic(missing, message));
    EXPECT_EQ(message, literal(260));
    EXPECT_EQ(target->XgetAllChildrenArray().getFirst(), kept);
}

// The newer device shows that a mapping alone is not enough: its class decides whether a recall is
// sent. The second half shows that with a matching class the answer follows the proxy, true when
// it accepts and false when it refuses.
TEST_F(PellanorDSPDeviceTest, PresetActivationOnlineNeedsAnOlderProcessor)
{
    // A physical device of another class: nothing is sent, and the answer is true.
    auto other = makeMessageLocked<XRecordingProxy<XDravikDSPDeviceProxy>>(dravikIdentity(0x021122334455ULL, "Newer", "DRAVIK MOSK1"));
    auto newer = makeMessageLocked<XDravikDSPPhysicalDevice>(other.get());
    auto* device = dspDevice(newer.get(), "Old DSP");
    EXPECT_TRUE(device->XactivateDevicePreset(true, 3));
    EXPECT_TRUE(other->commands.empty());

    Physical physical("Rack");
    auto* mapped = dspDevice(physical.device.get(), "Mapped");
    EXPECT_TRUE(mapped->XactivateDevicePreset(true, 3));
    ASSERT_EQ(physical.proxy->commands.size(), 1u);
    EXPECT_EQ(physical.proxy->commands[0].number, XProxyCommand_RecallPreset);
    physical.proxy->accept = false;
    EXPECT_FALSE(mapped->XactivateDevicePreset(true, 4));
}

namespace
{
using XPointedDSPDevice = XPointedDevice<XPellanorDSPDevice>;

/** The module definition of an audio source whose outputs stand for a device's inputs. */
std::unique_ptr<XObjectDefinition> audioSourceDefinition()
{
    // The IO element names outputs only, from 1 to 64, so a module of this definition can be given
    // the three outputs the label test needs.
    const auto element = parsed(R"(<DEFINITION ID="3" NAME="AUDIO_IN" DESC="Inputs" IS_SIGNAL_SOURCE="TRUE">
        <IO G_2_T_0_OUT="1" OUT_1_TO_64="TRUE"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), 3u);
    return definition;
}
} // namespace

// The inputs are, by position, audio, logic, audio of both sides, audio, audio. Counted by kind,
// the audio inputs are positions 0, 3 and 4, so the third one is inputs[4]. Counted by position,
// index 2 is the point of both sides.
TEST_F(PellanorDSPDeviceTest, ALabelReachesThePointOfItsKindOrPositionAndTheSchematicsIOModule)
{
    XPointedDSPDevice device;
    device.XobjectInitialize();
    // Inputs: audio, logic, an audio point of both sides, audio, audio; outputs: audio, audio.
    // The point of both sides is of neither behaviour: no input counts it.
    std::vector<XIO*> inputs, outputs;
    for (int type : { 4, 5 })
        inputs.push_back(device.add(true, type));
    inputs.push_back(device.add(true, 4, OrvaneIOBehavior_InputOutput));
    for (int i = 0; i < 2; ++i)
        inputs.push_back(device.add(true, 4));
    for (int i = 0; i < 2; ++i)
        outputs.push_back(device.add(false, 4));
    CountingListener listener;
    ChangeMessageSettler messages;
    {
        // JUCE change listeners may be added or removed only with the message thread held, and the
        // test does not run on it.
        const XMessageThreadLock lock(nullptr);
        device.addChangeListener(&listener);
    }

    const struct
    {
        const char* what;
        int type, behavior, index;
        bool byKind;
        XIO* target; // null: none
    } cases[] = {
        { "the third audio input", 4, 0, 2, true, inputs[4] },
        { "the first logic input", 5, 0, 0, true, inputs[1] },
        { "input 1, whatever its kind", 4, 0, 1, false, inputs[1] },
        { "input 2, whatever its kind and behaviour", 4, 0, 2, false, inputs[2] },
        { "a fourth audio input", 4, 0, 3, true, nullptr },
        { "beyond the inputs", 4, 0, 5, false, nullptr },
        { "the second audio output", 4, 1, 1, true, outputs[1] },
        { "a point of both sides", 4, 2, 0, false, nullptr },
    };
    // The listener's count is never reset, so it is compared with a running total. Five of the
    // eight cases have a target, and the total ends at 5.
    int told = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The probe belongs to no device. It only carries the type, behaviour and index to look
        // for, and the label has to land on the device's own point.
        XIO probe;
        probe.XgetIOIDPtr()->m_ioType = static_cast<OrvaneIOType>(c.type);
        probe.XgetIOIDPtr()->m_ioBehavior = static_cast<OrvaneIOBehavior>(c.behavior);
        probe.XgetIOIDPtr()->m_pointIndex = c.index;
        juce::String label = c.what;
        EXPECT_EQ(device.XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, c.byKind, label), c.target != nullptr);
        if (c.target != nullptr)
        {
            EXPECT_EQ(c.target->XgetPointLabel(), label);
            ++told;
        }
        // Change messages arrive asynchronously, so they are let through before counting. The
        // exact count shows one message for a label that was set and none for a miss.
        ASSERT_TRUE(messages.settle());
        EXPECT_EQ(listener.count, told);
    }
    {
        const XMessageThreadLock lock(nullptr);
        // The listener is a local declared after the device and so is destroyed first. It is
        // removed here, or the device would keep a pointer to it.
        device.removeChangeListener(&listener);
    }

    // After a change the schematic's IO module of the point's kind takes the label, at the
    // point's place among the device's points of that kind and behaviour; without one nothing
    // is labelled.
    juce::String label("Lectern");
    // There is no schematic yet, and the answer is still true: having nothing to label is not a
    // failure.
    EXPECT_TRUE(device.XtriggerConnectivityComponentPostLabelChangeProcessing(false, inputs[4], nullptr, label));
    // Must be in the library before the module is created from ID 3 below, and is scoped to this
    // test.
    ScopedDefinition sourceDefinition(OrvaneDefintionLibraryType_DSPModule, 3, audioSourceDefinition());
    auto* schematic = make<XSchematicContainer>(130005, &device).release();
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    device.XaddChild(schematic);
    auto* made = XBaseObject::XcreateObject(3, dynamic_cast<XBaseObject*>(schematic), nullptr);
    auto* module = dynamic_cast<XDSPIOModuleComponent*>(made);
    ASSERT_NE(module, nullptr);
    // Three outputs match the three audio inputs, so each has a counterpart.
    ASSERT_TRUE(module->XsetNumberOfOutGroup(3));
    schematic->XaddChild(made);
    ASSERT_EQ(module->XgetNumberOfOutputConnection(), 3);

    EXPECT_TRUE(device.XtriggerConnectivityComponentPostLabelChangeProcessing(false, inputs[4], nullptr, label));
    // inputs[4] is the third audio input, index 2 among its kind, so output 2 takes the label. Its
    // position 4 would lie beyond the three outputs.
    EXPECT_EQ(module->XgetOutputPoint(2)->XgetPointLabel(), "Lectern");
    juce::String door("Door");
    // inputs[1] is a logic point and the schematic holds no module of that kind. This call and the
    // one for a point the device does not own use the same text, so one loop covers both.
    EXPECT_TRUE(device.XtriggerConnectivityComponentPostLabelChangeProcessing(false, inputs[1], nullptr, door));
    XIO stranger;
    EXPECT_TRUE(device.XtriggerConnectivityComponentPostLabelChangeProcessing(false, &stranger, nullptr, door));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(module->XgetOutputPoint(i)->XgetPointLabel(), "Door") << i;
}

namespace
{
/** The values a device's mirrors hold, as the proxies of the process keep them: gain 42 on
    channel 0 of the one device; records which devices it is asked about. */
class XDeviceGainValues : public XDeviceParameterValueSource
{
public:
    // Answers for one device, parameter 1 and channel 0. For anything else it returns false and
    // leaves the value untouched.
    bool XgetExistingParameterValue(std::uint64_t deviceID, XDSPParameterID* key, juce::var& value) override
    {
        // Recorded before the checks, so a question that gets no answer still shows up.
        asked.insert(deviceID);
        if (deviceID != C_physicalID || key == nullptr || key->XgetDSPParamID() != 1 || key->XgetDSPChannelID() != 0)
            return false;
        value = 42;
        return true;
    }
    std::set<std::uint64_t> asked;
};
} // namespace

// Three cases must leave the schematic alone and one must fill it: the device has to be mapped, of
// the older family and online. The module starts at 7 and the source holds 42, so the value tells
// which happened.
TEST_F(PellanorDSPDeviceTest, AnOnlineOlderProcessorGivesItsSchematicTheValuesItHolds)
{
    ScopedDSPFixtureLibrary library;
    XDeviceGainValues values;
    // The source is shared by the whole process, so the earlier one is kept and put back at the
    // end, before the local one goes away.
    XDeviceParameterValueSource* previous = XDeviceParameterValueSource::XgetSource();
    XDeviceParameterValueSource::XsetSource(&values);

    Physical physical("Rack");
    auto other = makeMessageLocked<XRecordingProxy<XDravikDSPDeviceProxy>>(dravikIdentity(0x021122334455ULL, "Newer", "DRAVIK MOSK1"));
    auto newer = makeMessageLocked<XDravikDSPPhysicalDevice>(other.get());
    // The newer device is online, so its family is the only reason left for not reading its
    // values.
    other->XsetProxyOnlineStatus(true);
    const struct
    {
        const char* what;
        XPhysicalDevice* mapped;
        bool online;
        bool read;
    } cases[] = {
        { "unmapped", nullptr, false, false },
        { "offline", physical.device.get(), false, false },
        { "of another family", newer.get(), true, false },
        { "online", physical.device.get(), true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        physical.proxy->XsetProxyOnlineStatus(c.online);
        auto* device = dspDevice(c.mapped, c.what);
        auto* schematic = dynamic_cast<XSchematicContainer*>(device->XgetAllChildrenArray().getFirst());
        ASSERT_NE(schematic, nullptr);
        auto* gain = addModule(*schematic, 5, 1, 1, "Gain");
        ASSERT_NE(gain, nullptr);
        const int key = XDSPParameterDescription::XcomputeParamKey(0, 0, 0, 1);
        ASSERT_TRUE(gain->XsetCurrentValue(key, juce::var(7)));
        // Forgets questions asked while the module was being set up, so the set shows only what
        // the retrieval asks.
        values.asked.clear();

        // Both start with values the call would not leave by chance. They must come back
        // unchanged, whether values were read or not.
        OrvaneResultStatus status = OrvaneResultStatus_Warning;
        juce::String message = "kept";
        EXPECT_TRUE(device->XretreveDataFromPhysicalDevice(status, message));
        EXPECT_EQ(status, OrvaneResultStatus_Warning);
        EXPECT_EQ(message, "kept");
        juce::var value;
        ASSERT_TRUE(gain->XgetCurrentValue(key, value));
        EXPECT_EQ(static_cast<int>(value), c.read ? 42 : 7);
        // An empty set proves that the source was not even asked, which the value 7 alone would
        // not show.
        EXPECT_EQ(values.asked, c.read ? std::set<std::uint64_t> { C_physicalID } : std::set<std::uint64_t> {});
        project->XremoveChild(device);
    }
    physical.proxy->XsetProxyOnlineStatus(false);
    XDeviceParameterValueSource::XsetSource(previous);
}
