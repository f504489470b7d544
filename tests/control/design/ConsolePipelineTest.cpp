// The console's pipeline for each compile type, driven as the project drives it, against
// physical devices of the older family whose proxies record what they are handed: a DSP
// console compiles as the DSP device does but compares only its netlist and schematic with
// what the device reports, a panel console travels as the device
// file of the panel it stands for, a site master console hands over the site's files, and the
// transfer files live only during the push.
#include "CardDeviceTestSupport.h"
#include "DravikDSPDeviceTestSupport.h"

#include "../../core/ChildProcess.h"
#include "../registry/RegistryTestSupport.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XQuorrelDevice.h"
#include "foundation/XLiteral.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;
using testing::HasSubstr;
using testing::Not;

namespace
{
// Indexed by the console type that the tests pass to console(); the 0 in front lets types start at
// 1, so type 5 gives 200005. Each ID must match the ID of a row in C_rows, or the factory has no
// definition to build the console from.
constexpr OrvaneObjectID C_typeID[7] = { 0, 200001, 200002, 200003, 200004, 200005, 200006 };

// The COMPILE_TYPE of a row decides which pipeline a console of that ID takes. SetUp registers the
// rows before a test creates its consoles.
const char* const C_rows[] = {
    R"(<DEFINITION ID="200001" NAME="Q1" DESC="DSP console" COMPILE_TYPE="PELLANOR_DSP" DSP_D_TYPE="0"/>)",
    R"(<DEFINITION ID="200002" NAME="Q2" DESC="Touch console" COMPILE_TYPE="PELLANOR_TOUCH"/>)",
    R"(<DEFINITION ID="200003" NAME="Q3" DESC="Mini console" COMPILE_TYPE="PELLANOR_MINI"/>)",
    R"(<DEFINITION ID="200004" NAME="Q4" DESC="PC console" COMPILE_TYPE="PELLANOR_PC"/>)",
    R"(<DEFINITION ID="200005" NAME="Q5" DESC="Site master console" COMPILE_TYPE="PELLANOR_SITE_MANAGER"/>)",
    R"(<DEFINITION ID="200006" NAME="Q6" DESC="Control console" COMPILE_TYPE="DRAVIK_CONTROL"/>)",
};

// Looks a message text up by its number, so that the tests pin which text is reported and not its
// wording. 68 is the line of a push without compiled images, 70 that of a transfer file which
// could not be written.
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

/** A physical device of class D over a recording proxy of class P. */
template <class P, class D>
struct Physical
{
    // The identity is filled in before the proxy is built around it, and the proxy exists before
    // the device that is given a plain pointer to it.
    Physical(std::uint64_t id, const juce::String& name, const juce::String& model)
    {
        auto* record = new XPellanorDeviceID();
        record->XsetDeviceID(id);
        record->XsetDeviceName(name);
        record->XsetDeviceModelName(model);
        proxy = makeMessageLocked<XRecordingProxy<P>>(record);
        device = makeMessageLocked<D>(proxy.get());
    }
    // Reads the identity back through the proxy, so a hash written here is what the next compile
    // sees as the device's own report. The cast is not checked: the proxy's ID object must be an
    // XPellanorDeviceID.
    XPellanorDeviceID& identity() { return *dynamic_cast<XPellanorDeviceID*>(proxy->XgetDeviceIDObj()); }

    // Declared before the device on purpose: members are destroyed in reverse order, so the device
    // goes before the proxy it points to.
    MessageLocked<XRecordingProxy<P>> proxy;
    MessageLocked<D> device;
};

// Compiles with fresh, empty maps each time, so no IDs or parameters carry over from an earlier
// compile. The answers are gathered in the returned value, while the images built stay with the
// device until they are pushed.
Compiled compile(XBaseDevice& device)
{
    XDeviceIDMap ids, dsp;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    Compiled c;
    c.result = device.XcompileDevice(ids, dsp, parameters, types, c.push, c.target, c.online, c.change, c.message, c.status);
    return c;
}

/** The bytes of the first argument of the command that is an image carrying a device file. */
std::string deviceFileOf(const std::vector<juce::var>& arguments)
{
    // Arguments that hold no object, or an object of another class, fail both casts and are passed
    // over, as is an image without a buffer. When nothing is found the empty string comes back,
    // which makes the callers' substring checks fail. The bytes are copied by length, so they need
    // no terminating zero and the result does not depend on the image living on.
    for (const auto& argument : arguments)
    {
        unsigned int size = 0;
        if (auto* panel = dynamic_cast<XPellanorPanelConfig*>(argument.getObject()))
            if (const unsigned char* bytes = panel->XgetPanelConfigBuffer(&size))
                return std::string(reinterpret_cast<const char*>(bytes), size);
        if (auto* schematic = dynamic_cast<XDSPOrvaneSchematic*>(argument.getObject()))
        {
            std::uint32_t length = 0;
            if (const unsigned char* bytes = schematic->XgetSchematicBuffer(length))
                return std::string(reinterpret_cast<const char*>(bytes), length);
        }
    }
    return {};
}

// Gives each test the definitions, an ordinary project in document and a test project whose
// presets can be set by hand. Consoles are built by the factory from their definition IDs, so the
// lookup, the engine's object classes and the rows must all be in place first.
class ConsolePipelineTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        // The factory calls below and in console() go by ID alone, so the classes have to be
        // registered before the first of them.
        XregisterEngineObjects();
        for (const char* row : C_rows)
            held.push_back(heldDefinition<XPellanorDeviceDefinition>(OrvaneDefintionLibraryType_PellanorDevice, row));
        document.reset(XBaseObject::XcreateObject(130001, nullptr, nullptr));
        ASSERT_NE(dynamic_cast<XProjectContainer*>(document.get()), nullptr);
        testProject.reset(dynamic_cast<XTestDeviceProject*>(XBaseObject::XcreateObject(C_testDeviceProjectID, nullptr, nullptr)));
        ASSERT_NE(testProject, nullptr);
    }
    // Undoes SetUp from the top down: the projects go first, while the definitions their consoles
    // were built from are still held, and the lookup is cleared before the base class takes its
    // registry down.
    void TearDown() override
    {
        document.reset();
        testProject.reset();
        held.clear();
        XPhysicalDeviceManager::XclearInstance();
        XDefinitionLookup::XsetCurrent(nullptr);
        RegistryTest::TearDown();
    }

    /** A console of the compile type in the project, mapped to the physical device. */
    XQuorrelDevice* console(int type, XPhysicalDevice* physical, const juce::String& name, XBaseObject* project = nullptr)
    {
        // Without a project the console goes into document. The DSP test passes testProject
        // instead, since its compile reads the project's presets.
        XBaseObject* parent = project != nullptr ? project : document.get();
        // The physical device handed to the factory is the whole mapping; no further step connects
        // the console to it.
        auto* device = dynamic_cast<XQuorrelDevice*>(XBaseObject::XcreateObject(C_typeID[type], parent, physical));
        EXPECT_NE(device, nullptr) << type;
        // An ASSERT macro can only be used in a function returning void, so the failure is
        // recorded above and null is returned for the caller to check.
        if (device == nullptr)
            return nullptr;
        device->XsetName(name);
        dynamic_cast<XBaseContainer*>(parent)->XaddChild(device);
        return device;
    }

    // The path where a push puts its transfer file, in the settings folder. The device ID leads
    // the name, so device 42 with "PanelDevice.xml" gives "42temp_PanelDevice.xml" and two panels
    // do not share a file.
    juce::File transfer(long long id, const char* name) const
    {
        return juce::File(settings.path()).getChildFile(juce::String(id) + "temp_" + name);
    }

    std::vector<std::unique_ptr<ScopedDefinition>> held;
    // As a member it is constructed before SetUp runs, so the row is there when testProject is
    // created, and it stays until after TearDown has released that project.
    ScopedTestProjectRow projectRow;
    std::unique_ptr<XBaseObject> document;
    std::unique_ptr<XTestDeviceProject> testProject;
};
} // namespace

TEST_F(ConsolePipelineTest, EachPanelKindIsPushedAsTheDeviceFileOfItsKindAndTheTransferFileIsGone)
{
    // The touch and the PC device carry the same model name on purpose: the file each receives
    // follows from the console's type and the device's class, not from the model.
    Physical<XPellanorTouchDeviceProxy, XPellanorTouchPhysicalDevice> touch(42, "Lobby", "PELLANOR TOUCH7");
    Physical<XPellanorMiniDeviceProxy, XPellanorMiniPhysicalDevice> mini(43, "Wall", "PELLANOR WALL4");
    Physical<XPellanorPCDeviceProxy, XPellanorPCPhysicalDevice> pc(44, "Desk", "PELLANOR TOUCH7");
    struct Case
    {
        int type;
        XPhysicalDevice* physical;
        // A function and not a stored pointer, because it is asked both before the push, when
        // there must be no such command, and after it. It also hides that the three proxies are of
        // different types.
        std::function<const std::vector<juce::var>*()> loaded;
        const char* tag;
        const char* xmlType;
        const char* file;
        bool pageNames; // the write flags that carry the pages' own elements
    };
    // Searches from the newest command backwards and returns null when none has the number. The
    // result points into the proxy's own record, so it should be used before another command is
    // added there.
    const auto last = [](auto& proxy, int number) -> const std::vector<juce::var>* {
        for (auto i = proxy.commands.rbegin(); i != proxy.commands.rend(); ++i)
            if (i->number == number)
                return &i->arguments;
        return nullptr;
    };
    const Case cases[] = {
        { 2, touch.device.get(), [&] { return last(*touch.proxy, XProxyCommand_LoadPanelConfig); }, "TAMSEL_TOUCH_DEVICE", "3",
          "PanelDevice.xml", true },
        { 3, mini.device.get(), [&] { return last(*mini.proxy, XProxyCommand_LoadMiniPanelConfig); }, "TAMSEL_MINI_DEVICE", "6",
          "PanelSchematic.xml", false },
        { 4, pc.device.get(), [&] { return last(*pc.proxy, XProxyCommand_LoadPanelConfig); }, "TAMSEL_PC_DEVICE", "3",
          "PCPanelDevice.xml", false },
    };
    for (const Case& c : cases)
    {
        XQuorrelDevice* device = console(c.type, c.physical, "Console " + juce::String(c.type));
        ASSERT_NE(device, nullptr);
        // The mini console is compiled and pushed without default children; the touch and PC
        // consoles get theirs first.
        if (c.type != 3)
        {
            ASSERT_TRUE(device->XcreateDefaultChild()) << c.type;
        }
        ASSERT_TRUE(device->XisDeviceMappedAndConnected()) << c.type;
        // Marks the console as modified beforehand, so that the check after the push can show that
        // writing the transfer file did not clear the mark.
        device->XpropagateParentModifiedState(true);

        // No compile, nothing to hand over.
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << c.type;
        EXPECT_EQ(message, literal(68) + "Console " + juce::String(c.type) + "\n");
        EXPECT_EQ(c.loaded(), nullptr) << c.type;

        const Compiled compiled = compile(*device);
        ASSERT_TRUE(compiled.result) << c.type << compiled.message;
        EXPECT_TRUE(compiled.push);
        // Panel consoles are never compared with what the device reports, so the change type stays
        // at its "not compared" value even though the compile succeeds.
        EXPECT_EQ(compiled.change, OrvaneDSPNetlistModifiedType_NotCompared) << c.type;

        // The line of the refused push is still in the string; clearing it leaves only this push's
        // text for a failure report.
        message.clear();
        ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << c.type << message;
        // The same array was passed to the refused push, so finding the device exactly once also
        // shows that the refusal added nothing.
        EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*>({ c.physical })) << c.type;
        const auto* arguments = c.loaded();
        ASSERT_NE(arguments, nullptr) << c.type;
        const std::string file = deviceFileOf(*arguments);
        // The leading line breaks in these patterns require the panel's tag to start a line, and
        // the closing tag shows that the file arrived to its end. The console's own tag must not
        // appear, since the panel is to see a file of its own kind.
        EXPECT_THAT(file, HasSubstr(std::string("XML_TYPE=\"") + c.xmlType + "\"")) << c.type;
        EXPECT_THAT(file, HasSubstr(std::string("\n<") + c.tag)) << c.type;
        EXPECT_THAT(file, HasSubstr(std::string("\n</") + c.tag + ">")) << c.type;
        EXPECT_THAT(file, Not(HasSubstr("QUORREL_DEVICE"))) << c.type;
        if (c.type == 2)
        {
            EXPECT_THAT(file, HasSubstr("TOUCH_PANEL")) << "the touch file carries its pages";
        }
        EXPECT_FALSE(transfer(static_cast<long long>(c.physical->XgetDeviceID()), c.file).exists()) << c.type;
        // The copy that went with the push is no save of the design.
        EXPECT_TRUE(device->XisModified()) << c.type;
        // A push uses up the images. Another push needs another compile, or it ends like the first
        // one in this loop.
        EXPECT_EQ(device->XgetPanelConfig(), nullptr) << c.type;
        EXPECT_EQ(device->XgetSchematicImage(), nullptr) << c.type;
        EXPECT_EQ(device->XgetPanelImageList(), nullptr) << c.type;
        pushed.clear();
    }
}

TEST_F(ConsolePipelineTest, TheTouchTransferFileOfDevice42CannotBeMadeWhereSomethingElseStandsAndBothLinesAreReported)
{
    Physical<XPellanorTouchDeviceProxy, XPellanorTouchPhysicalDevice> touch(42, "Lobby", "PELLANOR TOUCH7");
    XQuorrelDevice* device = console(2, touch.device.get(), "Foyer");
    ASSERT_TRUE(device->XcreateDefaultChild());
    ASSERT_TRUE(compile(*device).result);

    // Something that is no file stands where the transfer file of device 42 goes.
    const juce::File blocker = juce::File(settings.path()).getChildFile("42temp_PanelDevice.xml");
    // Creating the inner file also creates its parent, so a folder that is not empty now bears the
    // transfer file's name and can be neither opened for writing nor removed as a plain file.
    ASSERT_TRUE(blocker.getChildFile("inside").create().wasOk());
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    // The order matters: first the line for the file that could not be made, then the line for
    // having nothing to hand over.
    EXPECT_EQ(message, literal(70) + "Foyer\n" + literal(68) + "Foyer\n");
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_TRUE(touch.proxy->commands.empty());
    EXPECT_EQ(device->XgetPanelConfig(), nullptr);

    // With the place free the file is written there and gone after the push.
    ASSERT_TRUE(blocker.deleteRecursively());
    // The failed push left no panel config behind, so the console must be compiled again before
    // the second attempt.
    ASSERT_TRUE(compile(*device).result);
    message.clear();
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_FALSE(blocker.exists());
    // One command in total, so the failed attempt contributed none.
    ASSERT_EQ(touch.proxy->commands.size(), 1u);
    EXPECT_THAT(deviceFileOf(touch.proxy->commands[0].arguments), HasSubstr("\n<TAMSEL_TOUCH_DEVICE"));
}

// The console's device file goes to the disk at its flush: a disk that takes none of it, or
// only a part, fails the push with text 70 (and nothing is handed to the panel), where the file
// cut short would otherwise travel as the panel's configuration. Each push runs in a child
// process that may write only so many bytes to any file.
TEST_F(ConsolePipelineTest, ATouchTransferFileTheDiskDoesNotTakeWholeStopsThePush)
{
    Physical<XPellanorTouchDeviceProxy, XPellanorTouchPhysicalDevice> touch(42, "Lobby", "PELLANOR TOUCH7");
    XQuorrelDevice* device = console(2, touch.device.get(), "Foyer");
    ASSERT_TRUE(device->XcreateDefaultChild());
    // A limit of 0 bytes lets nothing be written, and one of 100 cuts the file short; the size
    // check at the end of the test proves that the whole file is longer than 100 bytes, so the
    // second case really is a partial write.
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        ASSERT_TRUE(compile(*device).result);
        // The command list and the message changed by the push exist only in the child process, so
        // they are judged there and a single yes or no comes back. Only text 70 is expected here,
        // without the text 68 that follows it when the file cannot be created at all.
        EXPECT_EQ(answerInChildWithFileSizeLimit(limit, [&] {
                      juce::Array<XPhysicalDevice*> pushed;
                      juce::String message;
                      return ! device->XpushProjectToPhysicalDevice(pushed, false, true, message)
                             && message == literal(70) + "Foyer\n" && touch.proxy->commands.empty()
                             && ! transfer(42, "PanelDevice.xml").exists();
                  }),
                  ChildOutcome::True);
    }
    // With room the file is whole and handed over.
    ASSERT_TRUE(compile(*device).result);
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    // The pushes in the child processes left no trace in this proxy, so the one command is that of
    // the push just made.
    ASSERT_EQ(touch.proxy->commands.size(), 1u);
    const std::string file = deviceFileOf(touch.proxy->commands[0].arguments);
    EXPECT_GT(file.size(), 100u);
    EXPECT_THAT(file, HasSubstr("\n</TAMSEL_TOUCH_DEVICE>"));
}

TEST_F(ConsolePipelineTest, ASiteMasterConsoleHandsOverTheSiteFilesResourcesAndPages)
{
    Physical<XPellanorSMDeviceProxy, XPellanorSMPhysicalDevice> master(45, "SM", "PELLANOR SM1");
    XQuorrelDevice* device = console(5, master.device.get(), "Hall console");
    ASSERT_TRUE(device->XcreateDefaultChild());

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, literal(68) + "Hall console\n");

    const Compiled compiled = compile(*device);
    ASSERT_TRUE(compiled.result) << compiled.message;
    EXPECT_TRUE(compiled.push);
    for (const auto* name : { "scheduler.conf", "translator.conf", "project.conf", "web/index.html", "web/Name.html" })
        EXPECT_TRUE(juce::File(settings.path()).getChildFile(name).existsAsFile()) << name;
    // The counted pointer keeps the list alive after the push makes the device let go of it; the
    // checks below on its files and resources rely on that.
    XPellanorWebFileListConfig::Ptr files = device->XgetWebFileList();
    ASSERT_NE(files, nullptr);

    message.clear();
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    ASSERT_EQ(master.proxy->commands.size(), 1u);
    EXPECT_EQ(master.proxy->commands[0].number, XProxyCommand_LoadSiteMasterConfig);
    // Compares addresses: the proxy is handed the very list the compile built, not a copy.
    EXPECT_EQ(master.proxy->commands[0].arguments.at(0).getObject(), files.get());
    EXPECT_EQ(files->XgetNumberOfFiles(), 8);
    // The web server's first page keeps the name it was built with.
    EXPECT_EQ(files->XgetRemoteFileNameList()[6], "Name.html");
    EXPECT_EQ(files->XgetNumberOfResources(), 40);
    EXPECT_EQ(device->XgetWebFileList(), nullptr) << "the push lets go of the lists";
    EXPECT_EQ(device->XgetPanelImageList(), nullptr);

    // Without its documents the site master console cannot compile.
    device->XremoveChild(device->XgetScheduleContainer());
    const Compiled missing = compile(*device);
    EXPECT_FALSE(missing.result);
    EXPECT_EQ(missing.status, OrvaneResultStatus_Error);
    EXPECT_EQ(missing.message, "Internal Error. Code=COM0001\n");
    EXPECT_EQ(device->XgetWebFileList(), nullptr);
}

// Projects of older releases hold the schedule and third-party control lists under the IDs
// 78102 and 78104, from which the factory builds the same lists.
TEST_F(ConsolePipelineTest, ASiteMasterConsoleWhoseListsCarryTheirOlderIDsFindsThemAndCompiles)
{
    Physical<XPellanorSMDeviceProxy, XPellanorSMPhysicalDevice> master(46, "SM", "PELLANOR SM1");
    XQuorrelDevice* device = console(5, master.device.get(), "Old hall console");
    ASSERT_TRUE(device->XcreateDefaultChild());
    // The default lists go first, so that what the getters find afterwards can only be the lists
    // created under the older IDs.
    device->XremoveChild(device->XgetScheduleContainer());
    device->XremoveChild(device->XgetThirdPartyControlContainer());
    ASSERT_EQ(device->XgetScheduleContainer(), nullptr);
    auto* controls = XBaseObject::XcreateObject(78104, device, nullptr);
    auto* schedules = XBaseObject::XcreateObject(78102, device, nullptr);
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(schedules, nullptr);
    // Controls are added before schedules, and each getter must still return its own list, so the
    // lookup cannot rest on the order of the children.
    device->XaddChild(controls);
    device->XaddChild(schedules);
    EXPECT_EQ(device->XgetScheduleContainer(), schedules);
    EXPECT_EQ(device->XgetThirdPartyControlContainer(), controls);

    const Compiled compiled = compile(*device);
    ASSERT_TRUE(compiled.result) << compiled.message;
    EXPECT_TRUE(compiled.push);
    EXPECT_THAT(compiled.message.toStdString(), Not(HasSubstr("COM0001")));
    for (const auto* name : { "scheduler.conf", "translator.conf" })
        EXPECT_TRUE(juce::File(settings.path()).getChildFile(name).existsAsFile()) << name;
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
}

TEST_F(ConsolePipelineTest, ADSPConsoleComparesNetlistAndSchematicOnlyAndHandsOverItsFourImages)
{
    Physical<XPellanorDSPDeviceProxy, XPellanorDSPPhysicalDevice> dsp(46, "Rack", "PELLANOR DSP8");
    // Number 0 and 69 are named and below 70, so they reach the image. Number 5 has an empty name,
    // and 70 and 199 lie beyond the limit, so they do not. The second value does not decide this:
    // preset 0 has false and is kept, preset 5 has true and is left out.
    testProject->presets[0] = { "Morning", false };
    testProject->presets[5] = { "", true };
    testProject->presets[69] = { "Last", true };
    testProject->presets[70] = { "Beyond", true };
    testProject->presets[199] = { "Night", true };
    XQuorrelDevice* device = console(1, dsp.device.get(), "Desk DSP", testProject.get());
    ASSERT_NE(device, nullptr);
    auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, device, nullptr));
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
    device->XaddChild(schematic);

    // Offline: images, no comparison.
    Compiled offline = compile(*device);
    ASSERT_TRUE(offline.result) << offline.message;
    EXPECT_FALSE(offline.online);
    EXPECT_EQ(offline.change, OrvaneDSPNetlistModifiedType_NotCompared);
    // Bound by reference, so after a later compile the same name shows the images of that compile.
    // The hashes read further down depend on this.
    const XPellanorDSPImages& images = device->XgetCompiledDSPImages();
    ASSERT_NE(images.preset, nullptr);
    // The preset image is given its device ID only: room for 200 presets, of which the
    // project's named presets below 70 are filled.
    EXPECT_EQ(images.preset->XgetMaxNumberOfSystemPreset(), 200u);
    EXPECT_EQ(images.preset->XgetPresetName(0), "Morning");
    EXPECT_EQ(images.preset->XgetPresetName(69), "Last");
    for (const std::uint16_t absent : { 1, 5, 70, 199 })
        EXPECT_FALSE(images.preset->XhasPreset(absent)) << absent;

    // Online, the device reporting the compiled netlist and schematic: the same, whatever the
    // presets it reports. Netlist or schematic differing is a change.
    dsp.proxy->XsetProxyOnlineStatus(true);
    ASSERT_TRUE(compile(*device).result);
    // Kept as separate strings, because they are needed again to restore the reported values after
    // each one has been spoilt.
    const juce::String netlistHash = images.netlist->XgetHash();
    const juce::String schematicHash = images.schematic->XgetHash();
    dsp.identity().XsetDeviceNetlistHash(netlistHash);
    dsp.identity().XsetDeviceSchematicHash(schematicHash);
    // The hashes are generated before they are read, then reported for every preset, so that the
    // first online comparison starts with the device matching in all respects.
    images.preset->XgenerateAllHash();
    for (unsigned short n = 0; n < XPellanorDSPDevice::C_presetCount; ++n)
        dsp.identity().XsetDevicePresetHash(n, images.preset->XgetHash(n));
    Compiled same = compile(*device);
    ASSERT_TRUE(same.result) << same.message;
    EXPECT_TRUE(same.online);
    EXPECT_EQ(same.change, OrvaneDSPNetlistModifiedType_Same);

    // From here one reported value is changed at a time. A wrong preset hash leaves the result at
    // "same", and so does removing preset 0 from the project, although the new image no longer
    // holds it.
    dsp.identity().XsetDevicePresetHash(69, "0123");
    EXPECT_EQ(compile(*device).change, OrvaneDSPNetlistModifiedType_Same);
    testProject->presets.erase(0);
    const Compiled withoutPreset = compile(*device);
    EXPECT_EQ(withoutPreset.change, OrvaneDSPNetlistModifiedType_Same);
    EXPECT_FALSE(device->XgetCompiledDSPImages().preset->XhasPreset(0));
    // The schematic hash is spoilt alone and put back before the netlist hash is spoilt, so each
    // "modified" result has a single cause. The last compile shows that restoring both brings back
    // "same".
    dsp.identity().XsetDeviceSchematicHash("0123");
    EXPECT_EQ(compile(*device).change, OrvaneDSPNetlistModifiedType_Modified);
    dsp.identity().XsetDeviceSchematicHash(schematicHash);
    dsp.identity().XsetDeviceNetlistHash("0123");
    EXPECT_EQ(compile(*device).change, OrvaneDSPNetlistModifiedType_Modified);
    dsp.identity().XsetDeviceNetlistHash(netlistHash);
    EXPECT_EQ(compile(*device).change, OrvaneDSPNetlistModifiedType_Same);

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    // The first flag is true here, where the other tests pass false, and the command recorded is
    // the forced load. It is the only command, so the compiles before it, online ones included,
    // sent nothing to the device.
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, true, true, message)) << message;
    ASSERT_EQ(dsp.proxy->commands.size(), 1u);
    EXPECT_EQ(dsp.proxy->commands[0].number, XProxyCommand_ForceLoadNetlistPresetSchematic);
    EXPECT_EQ(device->XgetCompiledDSPImages().netlist, nullptr);

    // Another kind of physical device, a project without its presets or without their name
    // list: status 2, no line, no images.
    Physical<XPellanorTouchDeviceProxy, XPellanorTouchPhysicalDevice> touch(47, "Lobby", "PELLANOR TOUCH7");
    XQuorrelDevice* misplaced = console(1, touch.device.get(), "Misplaced", testProject.get());
    // A refused compile still leaves the push flag true, so that flag alone says nothing about
    // success; the result and the status do. The message stays empty, unlike the site master's
    // internal error line.
    const auto expectRefused = [](XQuorrelDevice& console, const char* why) {
        const Compiled refused = compile(console);
        EXPECT_FALSE(refused.result) << why;
        EXPECT_TRUE(refused.push) << why;
        EXPECT_EQ(refused.status, OrvaneResultStatus_Error) << why;
        EXPECT_EQ(refused.message, "") << why;
        EXPECT_EQ(console.XgetCompiledDSPImages().netlist, nullptr) << why;
        EXPECT_EQ(console.XgetCompiledDSPImages().preset, nullptr) << why;
    };
    // The project is complete at this point, so the mapping to a touch panel is the sole reason
    // for the refusal.
    expectRefused(*misplaced, "a touch panel");
    testProject->withPresetNames = false;
    expectRefused(*device, "no preset name list");
    // The name list is restored before the presets are withdrawn, so that each refusal is tested
    // by itself.
    testProject->withPresetNames = true;
    testProject->withPresets = false;
    expectRefused(*device, "no preset container");
    testProject->withPresets = true;
    OrvaneResultStatus status = OrvaneResultStatus_Warning;
    // With the presets back, the console may be saved, even though its last compile was refused.
    EXPECT_TRUE(device->XvalidateDeviceForSave(status, message));
}
