// The older family's panel devices, driven as the project drives them, against physical
// devices whose proxies record what they are handed: the device XML that travels as the
// panel configuration (touch, PC) or the schematic image (mini), the transfer files that live
// only during the push, the modified state the push's save clears, and the failure texts.
#include "DravikDSPDeviceTestSupport.h"
#include "LargeDocumentSupport.h"

#include "../registry/RegistryTestSupport.h"
#include "../../core/ChildProcess.h"

#include "design/XPellanorPanelDevices.h"
#include "foundation/XLiteral.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
// The IDs differ because the disk-limit test uses all three panels at once, and each ID names its
// own transfer file. In decimal they end in 068, 069 and 067.
constexpr std::uint64_t C_touchID = 0x001DC1000704ULL;
constexpr std::uint64_t C_pcID = 0x001DC1000705ULL;
constexpr std::uint64_t C_miniID = 0x001DC1000703ULL;

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// The record is allocated here and handed straight to the proxy's constructor. It has to be
// complete by then.
XPellanorDeviceID* identity(std::uint64_t id, const juce::String& name, const juce::String& model)
{
    auto* record = new XPellanorDeviceID();
    record->XsetDeviceID(id);
    record->XsetDeviceName(name);
    record->XsetDeviceModelName(model);
    return record;
}

/** A physical panel of class D over a recording proxy of class P. */
template <class P, class D>
struct Physical
{
    Physical(std::uint64_t id, const juce::String& name, const juce::String& model)
        : proxy(makeMessageLocked<XRecordingProxy<P>>(identity(id, name, model))), device(makeMessageLocked<D>(proxy.get()))
    {
    }
    // Returns the first recorded command with this number, or null. It points into the proxy's
    // list, so it is good only while that list is left alone.
    const typename XRecordingProxy<P>::Command* command(int number) const
    {
        for (const auto& c : proxy->commands)
            if (c.number == number)
                return &c;
        return nullptr;
    }
    // Members are initialised in the order they are declared, whatever the initialiser list says.
    // The device is built from proxy.get(), so the proxy has to stay first.
    MessageLocked<XRecordingProxy<P>> proxy;
    MessageLocked<D> device;
};
using Touch = Physical<XPellanorTouchDeviceProxy, XPellanorTouchPhysicalDevice>;
using PC = Physical<XPellanorPCDeviceProxy, XPellanorPCPhysicalDevice>;
using Mini = Physical<XPellanorMiniDeviceProxy, XPellanorMiniPhysicalDevice>;

struct Compiled
{
    bool result = false;
    bool push = false;
    bool online = false;
    // Starts as Same, so the NotCompared that the panel tests expect must have been written by the
    // compile.
    OrvaneDSPNetlistModifiedType change = OrvaneDSPNetlistModifiedType_Same;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String target;
    juce::String message;
};

// The maps are new for each call and dropped afterwards; the panel tests look only at the answer
// and the output values.
Compiled compile(XBaseDevice& device)
{
    XDeviceIDMap ids, dsp;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    Compiled c;
    c.result = device.XcompileDevice(ids, dsp, parameters, types, c.push, c.target, c.online, c.change, c.message, c.status);
    return c;
}

/** The first object argument of the command as class T. */
template <class T, class Command>
T* argumentOf(const Command& command)
{
    // getObject gives null for an argument that holds no object, and a dynamic_cast of null is
    // null again, so plain values are passed over. Since the class decides, the place of the
    // argument in the command does not matter.
    for (const auto& argument : command.arguments)
        if (auto* object = dynamic_cast<T*>(argument.getObject()))
            return object;
    return nullptr;
}

class PellanorPanelDevicesTest : public RegistryTest
{
protected:
    // The project starts without any device. Each test adds its own after the objects have been
    // registered, because creation goes by ID.
    void SetUp() override
    {
        RegistryTest::SetUp();
        XregisterEngineObjects();
        project.reset(dynamic_cast<XTestDeviceProject*>(XBaseObject::XcreateObject(C_testDeviceProjectID, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
    }
    // The project goes first, with the devices added to it, then the physical device manager, and
    // the base fixture last.
    void TearDown() override
    {
        project.reset();
        XPhysicalDeviceManager::XclearInstance();
        RegistryTest::TearDown();
    }
    template <class Device>
    Device* add(OrvaneObjectID id, XPhysicalDevice* mapped, const juce::String& name)
    {
        // The ID decides which class is created and Device which one is expected. A base class may
        // be given, as the page editor test does, and a mismatch records a failure and returns
        // null.
        auto* device = dynamic_cast<Device*>(XBaseObject::XcreateObject(id, project.get(), mapped));
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return nullptr;
        device->XsetName(name);
        project->XaddChild(device);
        return device;
    }
    // Joins the ID in decimal, temp_ and the name. For the touch panel and PanelDevice.xml that is
    // 127792056068temp_PanelDevice.xml in the settings folder.
    juce::File transfer(std::uint64_t id, const char* name) const
    {
        return settings.child(juce::String(static_cast<long long>(id)) + "temp_" + name);
    }

    // Stands before the project, so it is destroyed after it.
    ScopedTestProjectRow projectRow;
    std::unique_ptr<XTestDeviceProject> project;
};
} // namespace

TEST_F(PellanorPanelDevicesTest, ANewPageDeviceHasOnePageNamedPage1AndTheOlderSize)
{
    auto* touch = add<XPellanorTouchDevice>(700104, nullptr, "Lobby touch");
    auto* pc = add<XPellanorPCDevice>(700100, nullptr, "Desk PC");
    // Both classes are checked through their common base, so size and default page have to be the
    // same for the two.
    for (XPellanorPageDevice* device : { static_cast<XPellanorPageDevice*>(touch), static_cast<XPellanorPageDevice*>(pc) })
    {
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->XgetComponentWidth(), 250);
        EXPECT_EQ(device->XgetComponentHeight(), 120);
        ASSERT_TRUE(device->XcreateDefaultChild());
        // Creating the device gave it no page: the one child counted here is the page that
        // XcreateDefaultChild added.
        ASSERT_EQ(device->XgetNumberOfChild(), 1);
        auto* page = dynamic_cast<XNamedComponent*>(device->XgetAllChildrenArray().getFirst());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->XgetComponentName(), "Page 1");
    }
}

// All three kinds behave like the unmapped DSP device: the compile succeeds with a warning and
// asks for no push, and only the push answers false with a text.
TEST_F(PellanorPanelDevicesTest, UnmappedPanelsAreSkippedAndTheirPushSaysSo)
{
    auto* touch = add<XPellanorTouchDevice>(700104, nullptr, "T");
    auto* pc = add<XPellanorPCDevice>(700100, nullptr, "P");
    auto* mini = add<XPellanorMiniDevice>(700110, nullptr, "M");
    for (XBaseDevice* device : { static_cast<XBaseDevice*>(touch), static_cast<XBaseDevice*>(pc), static_cast<XBaseDevice*>(mini) })
    {
        const auto c = compile(*device);
        EXPECT_TRUE(c.result);
        EXPECT_FALSE(c.push);
        EXPECT_EQ(c.status, OrvaneResultStatus_Warning);
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
        // The expected text is built from the device's own name, so for the first device it is
        // text 12, T, text 15 and a newline.
        EXPECT_EQ(message, literal(12) + device->XgetDeviceDisplayName() + literal(15) + "\n");
    }
}

TEST_F(PellanorPanelDevicesTest, TheTouchPanelGetsItsDeviceXMLAndImageListAndTheTransferFileIsGone)
{
    Touch physical(C_touchID, "Lobby", "PELLANOR TOUCH7");
    auto* device = add<XPellanorTouchDevice>(700104, physical.device.get(), "Lobby touch");
    ASSERT_TRUE(device->XcreateDefaultChild());
    // Marks the device as modified first. Otherwise the check after the push would pass even if
    // the push had cleared nothing.
    device->XpropagateParentModifiedState(true);

    const auto c = compile(*device);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_TRUE(c.push);
    EXPECT_EQ(c.target, "Lobby");
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_NotCompared);
    // The compile makes the image list and the push uses it up. It is therefore there now and null
    // after the push.
    ASSERT_NE(device->XgetCompiledImageList(), nullptr);

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    EXPECT_EQ(pushed.size(), 1);
    const auto* load = physical.command(XProxyCommand_LoadPanelConfig);
    ASSERT_NE(load, nullptr);
    // The panel configuration and the image configuration travel in the same command and are told
    // apart by class.
    auto* config = argumentOf<XPellanorPanelConfig>(*load);
    ASSERT_NE(config, nullptr);
    EXPECT_NE(argumentOf<XPellanorPanelImageConfig>(*load), nullptr);
    unsigned int size = 0;
    const unsigned char* bytes = config->XgetPanelConfigBuffer(&size);
    ASSERT_NE(bytes, nullptr);
    // The configuration hands out raw UTF-8 bytes and their count. They are made into one text so
    // that the file type, the device element and the model can be searched for.
    const juce::String text(juce::CharPointer_UTF8(reinterpret_cast<const char*>(bytes)), size);
    EXPECT_THAT(text.toStdString(), HasSubstr("XML_TYPE=\"3\""));
    EXPECT_THAT(text.toStdString(), HasSubstr("<TAMSEL_TOUCH_DEVICE"));
    EXPECT_THAT(text.toStdString(), HasSubstr("TOUCH_PANEL"));
    EXPECT_FALSE(config->XgetHash().isEmpty());
    // The configuration still holds its bytes although the transfer file is gone, so the recorded
    // command does not depend on the file.
    EXPECT_FALSE(transfer(C_touchID, "PanelDevice.xml").exists());
    EXPECT_EQ(device->XgetCompiledImageList(), nullptr);
    // The push writes the device file with the device's save, which clears the modified state.
    EXPECT_FALSE(device->XisModified());

    // A second push without a compile has no image list.
    message.clear();
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, literal(68) + "Lobby touch\n");
}

TEST_F(PellanorPanelDevicesTest, ThePCPanelGetsItsDeviceXMLAndARefusalIsReported)
{
    PC physical(C_pcID, "Desk", "PELLANOR TOUCH7");
    auto* device = add<XPellanorPCDevice>(700100, physical.device.get(), "Desk PC");
    ASSERT_TRUE(device->XcreateDefaultChild());
    device->XpropagateParentModifiedState(true);
    ASSERT_TRUE(compile(*device).result);
    // Still modified after the compile, which pins the clearing that is checked below on the push.
    ASSERT_TRUE(device->XisModified());
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    // The push writes the device file with the device's save, which clears the modified state.
    EXPECT_FALSE(device->XisModified());
    const auto* load = physical.command(XProxyCommand_LoadPanelConfig);
    ASSERT_NE(load, nullptr);
    unsigned int size = 0;
    const unsigned char* bytes = argumentOf<XPellanorPanelConfig>(*load)->XgetPanelConfigBuffer(&size);
    const juce::String text(juce::CharPointer_UTF8(reinterpret_cast<const char*>(bytes)), size);
    EXPECT_THAT(text.toStdString(), HasSubstr("<TAMSEL_PC_DEVICE"));
    EXPECT_FALSE(transfer(C_pcID, "PCPanelDevice.xml").exists());

    // The proxy refuses from here on. The device is compiled again so that the push has its data
    // and can fail only at the panel, with text 75.
    physical.proxy->accept = false;
    ASSERT_TRUE(compile(*device).result);
    message.clear();
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, literal(75) + "Desk PC\n");
}

// The first push comes before any compile and must fail without listing the device. The second one
// follows a compile and goes through, although both pass false for force.
TEST_F(PellanorPanelDevicesTest, AMiniPanelPushedWithoutACompileHasNoDataAndOneCompiledIsForced)
{
    Mini physical(C_miniID, "Wall", "PELLANOR WALL4");
    auto* device = add<XPellanorMiniDevice>(700110, physical.device.get(), "Wall keys");
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    // This text is written out here and not looked up by number, unlike the other failure texts in
    // these tests.
    EXPECT_EQ(message, "Cannot obtain compiled data for Device:Wall keys\n");
    EXPECT_TRUE(pushed.isEmpty());

    device->XpropagateParentModifiedState(true);
    const auto c = compile(*device);
    ASSERT_TRUE(c.result) << c.message;
    EXPECT_EQ(c.change, OrvaneDSPNetlistModifiedType_NotCompared);
    message.clear();
    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    const auto* load = physical.command(XProxyCommand_LoadMiniPanelConfig);
    ASSERT_NE(load, nullptr);
    // A mini panel's device XML travels as a schematic image, not as a panel configuration like
    // that of the other two panels.
    auto* schematic = argumentOf<XDSPOrvaneSchematic>(*load);
    ASSERT_NE(schematic, nullptr);
    EXPECT_GT(schematic->XgetSchematicSize(), 0);
    EXPECT_NE(argumentOf<XPellanorMiniPanelConfig>(*load), nullptr);
    // The push was called without force, yet a true is among the arguments: a mini panel load is
    // forced whatever the caller asks.
    EXPECT_THAT(load->arguments, testing::Contains(juce::var(true)));
    EXPECT_FALSE(transfer(C_miniID, "PanelSchematic.xml").exists());
    EXPECT_FALSE(device->XhasCompiledImages());
    // The push writes the device file with the device's save, which clears the modified state.
    EXPECT_FALSE(device->XisModified());
}

TEST_F(PellanorPanelDevicesTest, TheDeviceFileRoundTripsAndAFileOfAnotherTypeIsRefused)
{
    auto* touch = add<XPellanorTouchDevice>(700104, nullptr, "Lobby touch");
    ASSERT_TRUE(touch->XcreateDefaultChild());
    const juce::File file = settings.child("touch.xml");
    // The file exists with other content before the save, so the save has to replace it and not
    // merely create it.
    ASSERT_TRUE(file.replaceWithText("old"));
    touch->XpropagateParentModifiedState(true);
    ASSERT_TRUE(touch->XsaveTouchDeviceXML(file));
    EXPECT_FALSE(touch->XisModified());
    EXPECT_THAT(file.loadFileAsString().toStdString(), HasSubstr("XML_TYPE=\"3\""));

    // A second device without pages, so the one child counted after the load must have come from
    // the file.
    auto* again = add<XPellanorTouchDevice>(700104, nullptr, "Copy");
    ASSERT_TRUE(again->XloadTouchDeviceXML(file.getFullPathName()));
    EXPECT_EQ(again->XgetNumberOfChild(), 1);

    auto* mini = add<XPellanorMiniDevice>(700110, nullptr, "Wall keys");
    const juce::File miniFile = settings.child("mini.xml");
    ASSERT_TRUE(mini->XsaveMiniPanelDeviceXML(miniFile));
    EXPECT_THAT(miniFile.loadFileAsString().toStdString(), HasSubstr("XML_TYPE=\"6\""));
    // Both files are whole and readable; the type sets them apart, 3 for the touch panel and 6 for
    // the mini panel. The refusal thus comes from the type, and the missing file below is refused
    // as well.
    EXPECT_FALSE(again->XloadTouchDeviceXML(miniFile.getFullPathName()));
    EXPECT_FALSE(again->XloadTouchDeviceXML(settings.child("missing.xml")));
}

// The three device files are read whatever their size (here more than 64 MiB).
TEST_F(PellanorPanelDevicesTest, DeviceFilesOfAnySizeLoad)
{
    auto* touch = add<XPellanorTouchDevice>(700104, nullptr, "Lobby touch");
    auto* pc = add<XPellanorPCDevice>(700100, nullptr, "Desk PC");
    auto* mini = add<XPellanorMiniDevice>(700110, nullptr, "Wall keys");
    ASSERT_TRUE(touch->XcreateDefaultChild());
    ASSERT_TRUE(pc->XcreateDefaultChild());
    // The copies start without a name, so the name compared after the load can come only from the
    // file.
    auto* touchCopy = add<XPellanorTouchDevice>(700104, nullptr, "");
    auto* pcCopy = add<XPellanorPCDevice>(700100, nullptr, "");
    auto* miniCopy = add<XPellanorMiniDevice>(700110, nullptr, "");
    const struct
    {
        const char* what;
        // The lambdas hide that each class has save and load methods of its own, so one loop can
        // drive all three. They refer to the local device pointers and are used only while those
        // are in scope.
        std::function<bool(const juce::File&)> save, load;
        XBaseDevice* copy;
        const char* name;
    } cases[] = {
        { "touch", [&](const juce::File& f) { return touch->XsaveTouchDeviceXML(f); },
          [&](const juce::File& f) { return touchCopy->XloadTouchDeviceXML(f.getFullPathName()); }, touchCopy, "Lobby touch" },
        { "PC", [&](const juce::File& f) { return pc->XsavePCDeviceXML(f); },
          [&](const juce::File& f) { return pcCopy->XloadPCDeviceXML(f.getFullPathName()); }, pcCopy, "Desk PC" },
        { "mini", [&](const juce::File& f) { return mini->XsaveMiniPanelDeviceXML(f); },
          [&](const juce::File& f) { return miniCopy->XloadMiniPanelDeviceXML(f.getFullPathName()); }, miniCopy, "Wall keys" },
    };
    const juce::File file = settings.child("large.xml");
    for (const auto& c : cases)
    {
        // One path serves all cases in turn. Each save replaces the large file of the case before,
        // and the text is then grown again from a file of normal size.
        ASSERT_TRUE(c.save(file)) << c.what;
        ASSERT_TRUE(writeText(file, grownPast64MiB(readText(file)))) << c.what;
        // Checks that the file really passed the limit. If it had not grown, the load would
        // succeed and prove nothing.
        ASSERT_GT(file.getSize(), static_cast<juce::int64>(C_grownDocumentFloor)) << c.what;
        EXPECT_TRUE(c.load(file)) << c.what;
        EXPECT_EQ(dynamic_cast<XNamedComponent*>(c.copy)->XgetComponentName(), juce::String(c.name)) << c.what;
    }
    // The pages have to arrive as well as the names. The mini panel was given no child, so it is
    // not counted.
    EXPECT_EQ(touchCopy->XgetNumberOfChild(), 1);
    EXPECT_EQ(pcCopy->XgetNumberOfChild(), 1);
}

// A device file the disk does not take whole replaces nothing: the user's save answers false,
// leaves the file before and the device modified, and the push stops with its text before
// anything reaches the panel. Each runs in a child process that may write only so many bytes
// to any file.
TEST_F(PellanorPanelDevicesTest, ADeviceFileTheDiskDoesNotTakeWholeReplacesNothingAndStopsThePush)
{
    Touch touch(C_touchID, "Lobby", "PELLANOR TOUCH7");
    PC pc(C_pcID, "Desk", "PELLANOR TOUCH7");
    Mini mini(C_miniID, "Wall", "PELLANOR WALL4");
    auto* touchDevice = add<XPellanorTouchDevice>(700104, touch.device.get(), "Lobby touch");
    auto* pcDevice = add<XPellanorPCDevice>(700100, pc.device.get(), "Desk PC");
    auto* miniDevice = add<XPellanorMiniDevice>(700110, mini.device.get(), "Wall keys");
    ASSERT_TRUE(touchDevice->XcreateDefaultChild());
    ASSERT_TRUE(pcDevice->XcreateDefaultChild());
    const struct
    {
        const char* name;
        XBaseDevice* device;
        std::function<bool(const juce::File&)> save;
        std::function<std::size_t()> commands;
        // The text depends on what the panel is sent: 74 for the two page panels and 70, the text
        // of a schematic that cannot be saved, for the mini panel.
        juce::String text;
    } cases[] = {
        { "touch", touchDevice, [&](const juce::File& f) { return touchDevice->XsaveTouchDeviceXML(f); },
          [&] { return touch.proxy->commands.size(); }, literal(74) + "Lobby touch\n" },
        { "PC", pcDevice, [&](const juce::File& f) { return pcDevice->XsavePCDeviceXML(f); }, [&] { return pc.proxy->commands.size(); },
          literal(74) + "Desk PC\n" },
        { "mini", miniDevice, [&](const juce::File& f) { return miniDevice->XsaveMiniPanelDeviceXML(f); },
          [&] { return mini.proxy->commands.size(); }, literal(70) + "Wall keys\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File file = settings.child(juce::String(c.name) + ".xml");
        ASSERT_TRUE(c.save(file));
        // The file has to be larger than the 100 bytes allowed in the second round. Otherwise the
        // save would fit and the case of a partly written file would never occur.
        ASSERT_GT(file.getSize(), 100);
        ASSERT_LT(file.getSize(), 32768);
        ASSERT_TRUE(file.replaceWithText("the user's panel"));
        auto& component = dynamic_cast<XComponent&>(*c.device);
        // The successful save above cleared the modified state, so it is set again before the
        // failing ones.
        component.XsetModifiedState(true);
        // With 0 not a single byte can be written. With 100 the write starts and then stops part
        // of the way, which would leave a cut file if the save wrote straight over the old one.
        for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
        {
            SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
            ASSERT_TRUE(compile(*c.device).result);
            EXPECT_EQ(answerInChildWithFileSizeLimit(limit, [&] {
                          // All conditions are joined into one answer, because the child process
                          // reports only a single outcome. The save comes first, and the file and
                          // the modified state are then looked at as it left them.
                          const bool kept = ! c.save(file) && file.loadFileAsString() == "the user's panel" && component.XisModified();
                          juce::Array<XPhysicalDevice*> pushed;
                          juce::String message;
                          // No recorded command means that the push stopped before the panel was
                          // reached and did not send an incomplete configuration.
                          return kept && ! c.device->XpushProjectToPhysicalDevice(pushed, false, true, message) && message == c.text
                                 && c.commands() == 0;
                      }),
                      ChildOutcome::True);
        }
    }
}

TEST_F(PellanorPanelDevicesTest, DeviceFilesThatBreakJucesParserAreRefusedBeforeItSeesThem)
{
    // Each load runs in a child process: read by JUCE's parser alone, the first file never
    // returned (its entity expansion loops), the second was read past its end, and the third,
    // not UTF-8, loaded into a name that saved to a file that did not load again.
    auto* touch = add<XPellanorTouchDevice>(700104, nullptr, "Lobby touch");
    ASSERT_TRUE(touch->XcreateDefaultChild());
    const juce::File file = settings.child("touch.xml");
    ASSERT_TRUE(touch->XsaveTouchDeviceXML(file));
    const std::string saved = readText(file);
    // The saved file is the base for all three broken ones, so apart from the damage each is a
    // document the device would load.
    const size_t name = saved.find(" NAME=\"");
    ASSERT_NE(name, std::string::npos) << saved;
    // The search text, a space, NAME, the equals sign and a quote, is 7 characters long. Adding 7
    // gives the first character of the value.
    const size_t value = name + 7;
    std::string loop = saved;
    // The reference goes in before the declaration. The declaration lands further to the front and
    // would move the value, so that the offset taken from the saved text no longer fitted.
    loop.insert(value, "&e;");
    loop.insert(loop.find("?>") + 2, "<!DOCTYPE ORVANE [<!ENTITY e \"aa;&\">]>");
    std::string notUtf8 = saved;
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the letters that follow are not
    // continuation bytes.
    notUtf8.insert(value, "\xE9");
    // The second text ends in the middle of a character reference, inside an attribute value, with
    // nothing after it.
    for (const std::string& text : { loop, saved.substr(0, value) + "&#x", notUtf8 })
    {
        SCOPED_TRACE(text.substr(0, 300));
        ASSERT_TRUE(writeText(file, text));
        auto* again = add<XPellanorTouchDevice>(700104, nullptr, "Copy");
        // The expected outcome is False, the answer of a load that returned, and not merely that
        // the load did not succeed.
        EXPECT_EQ(answerInChild([&] { return again->XloadTouchDeviceXML(file); }), ChildOutcome::False);
    }
}

namespace
{
/** An editor of the design tool, standing in for the ones this program does not build: it
    keeps what it was made to edit. */
class XRecordingEditor : public XTestComponent
{
public:
    // Keeps the pointer it is given and nothing else, so a test can see which object an editor was
    // made for.
    explicit XRecordingEditor(XBaseObject* subject) : subject(subject) {}
    XBaseObject* subject;
};

/** The editors the factory builds for the duration of a case. */
class ScopedEditorRows
{
public:
    // The rows are a member and so are filled before this body runs. The same rows are taken out
    // again at the end, which keeps other tests free of these editors.
    ScopedEditorRows() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~ScopedEditorRows() { XObjectFactory::XremoveRows(rows); }

private:
    // The first row covers the IDs 220004 and 220005, the editors of a PC page and of a mini
    // panel. The second covers 220011 alone, that of a touch page.
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XRecordingEditor, XBaseObject>(220004, 220005),
                                          XObjectFactory::XclassRowWithData<XRecordingEditor, XBaseObject>(220011, 220011) };
};

TEST_F(PellanorPanelDevicesTest, APageDeviceAsksForOnePageEditorPerPageInDisplayOrder)
{
    ScopedEditorRows editorRows;
    const struct
    {
        OrvaneObjectID device;
        OrvaneObjectID editor;
        const char* className;
    } cases[] = { { 700104, 220011, "XPellanorTouchDevice" }, { 700100, 220004, "XPellanorPCDevice" } };

    for (const auto& c : cases)
    {
        // The base class is enough here, because the ID from the table decides whether a touch or
        // a PC device is made.
        auto* device = add<XPellanorPageDevice>(c.device, nullptr, "Panel");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->XcreateDefaultChild());
        ASSERT_TRUE(device->XcreateDefaultChild());
        // A copy of the list in its first order. The move below changes the device's own list, and
        // pages[0] must still mean the page that was created first.
        const auto pages = device->XgetAllChildrenArray();
        // The list order changes, the display order stays: the first page is shown first.
        device->XmoveChildOrder(0, 1);
        ASSERT_EQ(device->XgetAllChildrenArray().getFirst(), pages[1]);

        // Starts as None, so the 1 found afterwards was set by the call.
        auto type = OrvaneEditingPanelType_None;
        juce::Array<XBaseObject*> editors;
        EXPECT_TRUE(device->XcreateObjectEditor(nullptr, type, editors)) << c.className;
        EXPECT_EQ(static_cast<int>(type), 1) << c.className;
        std::vector<XBaseObject*> subjects;
        for (auto* editor : editors)
        {
            EXPECT_EQ(editor->XgetObjectID(), c.editor) << c.className;
            // The subject is read before the editor is deleted. The test deletes the editors
            // itself, as the call leaves them to its caller.
            subjects.push_back(dynamic_cast<XRecordingEditor*>(editor)->subject);
            delete editor;
        }
        // Display order gives pages[0], pages[1], while the list now starts with pages[1].
        // Following the list order would give the reverse.
        EXPECT_EQ(subjects, (std::vector<XBaseObject*> { pages[0], pages[1] })) << c.className;

        EXPECT_TRUE(device->XcreateObjectEditorForChild(nullptr, pages[1])) << c.className;
        XTestComponent stranger;
        // The stranger is no child of the device, so the call answers false and logs exactly one
        // error. Its text begins with the name of the concrete class, which is why the table
        // carries that name.
        const auto lines = capturedLog([&] { EXPECT_FALSE(device->XcreateObjectEditorForChild(nullptr, &stranger)); });
        EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(std::string(c.className) + "->XcreateObjectEditorForChild: Child not found!") });
    }
}

TEST_F(PellanorPanelDevicesTest, AMiniPanelDeviceAsksForTheEditorOfItsPanelAndSaysWhenItHasNone)
{
    ScopedEditorRows editorRows;
    auto* device = add<XPellanorMiniDevice>(700110, nullptr, "Wall keys");
    ASSERT_NE(device, nullptr);
    // Starts at 1, so the 0 checked below must have been written by the call, even though it fails
    // for lack of a panel.
    auto type = static_cast<OrvaneEditingPanelType>(1);
    juce::Array<XBaseObject*> editors;
    auto lines = capturedLog([&] { EXPECT_FALSE(device->XcreateObjectEditor(nullptr, type, editors)); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XPellanorMiniDevice::XcreateObjectEditor: Not able to obtain mini panel for device") });
    EXPECT_EQ(static_cast<int>(type), 0);
    EXPECT_TRUE(editors.isEmpty());

    XBaseObject* panel = XBaseObject::XcreateObject(130008, device, nullptr);
    ASSERT_NE(panel, nullptr);
    // The panel has to be a child of the device before it is found; the same call that failed
    // above now succeeds.
    device->XaddChild(panel);
    // Set back to 1, because the failed call left 0 and the check would otherwise pass by itself.
    type = static_cast<OrvaneEditingPanelType>(1);
    EXPECT_TRUE(device->XcreateObjectEditor(nullptr, type, editors));
    EXPECT_EQ(static_cast<int>(type), 0);
    // The array was still empty after the failed call, so the one editor in it belongs to this
    // call.
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors[0]->XgetObjectID(), 220005);
    EXPECT_EQ(dynamic_cast<XRecordingEditor*>(editors[0])->subject, panel);
    delete editors[0];

    EXPECT_TRUE(device->XcreateObjectEditorForChild(nullptr, panel));
    XTestComponent stranger;
    lines = capturedLog([&] { EXPECT_FALSE(device->XcreateObjectEditorForChild(nullptr, &stranger)); });
    // Log lines are compared as a whole. This one joins class and method with an arrow, the one
    // for the missing panel with two colons.
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XPellanorMiniDevice->XcreateObjectEditorForChild: Child not found!") });
}
} // namespace
