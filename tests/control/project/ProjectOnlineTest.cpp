// Going online with a project: the lists the check fills, the firmware, login and Dante-rate
// rules over physical devices whose reports the test sets, which devices the push takes (and
// that one failing push does not stop the others), the zip copy of the project file, and going
// offline. The design devices record their pipeline calls; the physical devices are real
// classes with a proxy (firmware, password) or a Dante rate that the test sets.
#include "ProjectOnlineLists.h"
#include "../../core/ChildProcess.h"
#include "../modules/CompileSchematicKit.h"
#include "../design/CardDeviceTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "modules/XCTLIOModules.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "registry/XDantePhysicalDevice.h"
#include "registry/XDravikPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_onlineDeviceID = 7100481;

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

/** The pushes of all devices of a test, in the order they came. */
std::vector<std::string> g_pushes;

/** A platform device whose compile and push answer as the test says. */
class XOnlineDevice : public XDravikBaseDevice
{
public:
    using XDravikBaseDevice::XDravikBaseDevice;

    std::string tag;
    bool compiles = true;
    bool pushes = true;
    bool mappedAnswer = true;
    OrvaneDSPNetlistModifiedType change = OrvaneDSPNetlistModifiedType_Modified;
    juce::Array<bool> forces, skips;

    void mapTo(long long id) { xsetStoredMapping(id, {}); }

    bool XisOnline() override { return true; }
    bool XisSupportConfigMapping() override { return true; }
    bool XneedToCheckCreateOption() override { return false; }
    bool XcompileDevice(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&, bool& push,
                        juce::String& targetName, bool& targetOnline, OrvaneDSPNetlistModifiedType& netlistChange,
                        juce::String& message, OrvaneResultStatus& status) override
    {
        push = mappedAnswer;
        targetName = juce::String(tag) + " on board";
        targetOnline = true;
        netlistChange = change;
        if (! compiles)
        {
            message << tag << " does not compile;";
            status = OrvaneResultStatus_Error;
        }
        return compiles;
    }
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>&, bool force, bool skipDante, juce::String& message) override
    {
        g_pushes.push_back(tag);
        forces.add(force);
        skips.add(skipDante);
        if (! pushes)
            message << tag << " failed;";
        return pushes;
    }
    bool posts = true;
    bool reads = true;
    bool XpushProjectPostProcessing(OrvaneResultStatus&, juce::String&) override
    {
        g_pushes.push_back("post " + tag);
        return posts;
    }
    bool XretreveDataFromPhysicalDevice(OrvaneResultStatus&, juce::String&) override
    {
        g_pushes.push_back("read " + tag);
        return reads;
    }

protected:
    const char* xdeviceElementName() const override { return "COMPONENT"; }
};

/** A Dante device on the network reporting the rate the test sets. */
class XRateDantePhysicalDevice : public XDantePhysicalDevice
{
public:
    XRateDantePhysicalDevice() : XDantePhysicalDevice(nullptr) {}
    std::uint64_t XgetDanteDeviceSRate() const override { return rate; }
    std::uint64_t rate = 0;
};

class ProjectOnlineTest : public CardDeviceTest
{
protected:
    ProjectOnlineTest()
    {
        XregisterEngineObjects();
        held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice,
                                      R"(<DEFINITION ID="7100481" NAME="ONLINE" DESC="Device of the online tests"/>)"));
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
        project = make<XProjectContainer>(130001);
        g_pushes.clear();
    }
    ~ProjectOnlineTest() override
    {
        project.reset();
        XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder;
        XObjectFactory::XremoveRows(rows);
    }

    XOnlineDevice* add(const std::string& tag, XPhysicalDevice* physical = nullptr, long long mappedID = 0)
    {
        auto* device = dynamic_cast<XOnlineDevice*>(XBaseObject::XcreateObject(C_onlineDeviceID, project.get(), physical));
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return nullptr;
        device->tag = tag;
        device->XsetName(juce::String(tag));
        if (mappedID != 0)
            device->mapTo(mappedID);
        project->XaddChild(device);
        return device;
    }

    /** A platform DSP device on the network, its proxy's identity for the test to set. */
    XPhysicalDevice* ownFamilyDevice(std::uint64_t id, const juce::String& name)
    {
        proxies.push_back(proxyOfClass(300007, id, name, "DRAVIK MOSK1", false));
        EXPECT_NE(proxies.back(), nullptr);
        physicals.push_back(makeMessageLocked<XDravikDSPPhysicalDevice>(proxies.back().get()));
        return physicals.back().get();
    }
    static XDravikDeviceID& identityOf(XPhysicalDevice* device)
    {
        return *dynamic_cast<XDravikDeviceID*>(device->XgetDeviceProxy()->XgetDeviceIDObj());
    }

    XPhysicalDevice* danteDevice(std::uint64_t rate)
    {
        auto physical = makeMessageLocked<XRateDantePhysicalDevice>();
        physical->rate = rate;
        physicals.push_back(std::move(physical));
        return physicals.back().get();
    }

    using Lists = ProjectOnlineLists;
    bool check(Lists& l) { return l.checkOnline(*project); }

    juce::File zip() const { return settings.child("TempProjectXML.zip"); }
    /** The push of a project without devices: only the zip copy is made. */
    bool pushWithoutDevices()
    {
        juce::Array<XPhysicalDevice*> physical;
        juce::Array<XBaseDevice*> devices;
        juce::Array<bool> flags;
        juce::Array<OrvaneDSPNetlistModifiedType> types;
        bool allowed = true;
        juce::String message;
        return project->XgoOnline(physical, devices, flags, flags, types, flags, allowed, message);
    }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XOnlineDevice, XPhysicalDevice>(C_onlineDeviceID,
                                                                                                             C_onlineDeviceID) };
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    // Physical devices outlive the project whose devices are attached to them.
    std::vector<MessageLocked<XDeviceProxy>> proxies;
    std::vector<MessageLocked<XPhysicalDevice>> physicals;
    juce::String previousFolder;
    TempFolder settings;
    TempFolder work;
    std::unique_ptr<XProjectContainer> project;
};

TEST_F(ProjectOnlineTest, TheListsHoldOneEntryPerCompiledDeviceAndStopAtTheDeviceThatFails)
{
    auto* same = add("Same");
    same->change = OrvaneDSPNetlistModifiedType_Same;
    auto* unmapped = add("Unmapped");
    unmapped->mappedAnswer = false;
    unmapped->change = OrvaneDSPNetlistModifiedType_NotCompared;
    add("Broken")->compiles = false;
    add("Never");

    Lists l;
    EXPECT_FALSE(check(l));
    ASSERT_EQ(l.devices.size(), 2);
    EXPECT_EQ(l.devices[0], same);
    EXPECT_EQ(l.devices[1], unmapped);
    EXPECT_EQ(l.names, (juce::Array<juce::String> { "Same", "Unmapped" }));
    EXPECT_EQ(l.physicalNames, (juce::Array<juce::String> { "Same on board", "Unmapped on board" }));
    EXPECT_EQ(l.mapped, (juce::Array<bool> { true, false }));
    EXPECT_EQ(l.selected, l.mapped);
    EXPECT_EQ(l.online, (juce::Array<bool> { true, true }));
    EXPECT_EQ(l.types, (juce::Array<OrvaneDSPNetlistModifiedType> { OrvaneDSPNetlistModifiedType_Same,
                                                                     OrvaneDSPNetlistModifiedType_NotCompared }));
    // Only a device found the same as its physical device needs no load.
    EXPECT_EQ(l.loadNeeded, (juce::Array<bool> { false, true }));
    EXPECT_EQ(l.backups, (juce::Array<bool> { false, false }));
    EXPECT_EQ(l.status, OrvaneResultStatus_Error);
    EXPECT_TRUE(l.message.contains("Broken does not compile;"));
    // A failed compile writes none of the project's files.
    EXPECT_FALSE(settings.child("systemScheduler.conf").exists());
    EXPECT_FALSE(settings.child("ProjectControlSchematic.xml").exists());
}

TEST_F(ProjectOnlineTest, ACompiledProjectWritesTheSchedulerAndTheControlSchematicIntoTheSettingsFolder)
{
    add("Only")->change = OrvaneDSPNetlistModifiedType_Same;
    Lists l;
    ASSERT_TRUE(check(l)) << l.message;
    EXPECT_EQ(l.status, OrvaneResultStatus_None);
    EXPECT_TRUE(settings.child("systemScheduler.conf").existsAsFile());
    const juce::File schematic = settings.child("ProjectControlSchematic.xml");
    ASSERT_TRUE(schematic.existsAsFile());
    EXPECT_TRUE(schematic.loadFileAsString().contains("<CTL_SCHEMATIC"));
    // Without a project file the backup is allowed and skipped.
    EXPECT_TRUE(l.backupAllowed);
    EXPECT_EQ(l.backupMessage, literal(459));
}

TEST_F(ProjectOnlineTest, AControlSchematicFileThatCannotBeWrittenStopsTheCheckAsAnErrorWithTheConfigFileLine)
{
    add("Only")->change = OrvaneDSPNetlistModifiedType_Same;
    // The schematic file's place is taken by a folder that holds a file: the compile fails
    // without a word of its own.
    const juce::File schematic = settings.child("ProjectControlSchematic.xml");
    ASSERT_TRUE(schematic.createDirectory());
    ASSERT_TRUE(schematic.getChildFile("held").replaceWithText("held"));
    Lists l;
    bool result = true;
    const auto lines = capturedLog([&] { result = check(l); });
    EXPECT_FALSE(result);
    EXPECT_EQ(l.status, OrvaneResultStatus_Error);
    EXPECT_EQ(l.message, "\nError generating config file.");
    // The project adds a status and a text, no line of its own.
    EXPECT_THAT(lines, testing::Not(testing::Contains(testing::Field(&LoggedLine::message, testing::HasSubstr("XProjectContainer::")))));
    EXPECT_TRUE(schematic.getChildFile("held").existsAsFile());
}

/** The control schematic of a project, whose file, once a compile has put it in place, is
    gone before the compile hashes it while gone is set: a file the disk no longer gives back. */
class XSchematicLosingItsFile : public XControlSchematicContainer
{
public:
    static inline const juce::File* gone = nullptr;

    bool XpropagateChildModifiedState(bool state) override
    {
        // The compile marks the schematic saved between putting the file in place and hashing it.
        if (! state && gone != nullptr && gone->existsAsFile())
            EXPECT_TRUE(gone->deleteFile());
        return XControlSchematicContainer::XpropagateChildModifiedState(state);
    }
};

/** While it lives, projects are made with that schematic. */
class ScopedSchematicClass
{
public:
    static constexpr OrvaneObjectID C_schematicID = 130022;

    ScopedSchematicClass()
    {
        EXPECT_TRUE(XObjectFactory::XfindRow(C_schematicID, original));
        XObjectFactory::XremoveRows({ original });
        EXPECT_TRUE(XObjectFactory::XaddRows({ replacement }));
    }
    ~ScopedSchematicClass()
    {
        XObjectFactory::XremoveRows({ replacement });
        EXPECT_TRUE(XObjectFactory::XaddRows({ original }));
    }

private:
    XObjectFactoryRow original {};
    XObjectFactoryRow replacement = XObjectFactory::XclassRow<XSchematicLosingItsFile>(C_schematicID, C_schematicID);
};

// A compile that answers true but gives no hash leaves nothing for the device to report back
// against: the check stops as for a file that could not be written.
TEST_F(ProjectOnlineTest, AControlSchematicWithoutAHashStopsTheCheckAsAnErrorWithTheConfigFileLine)
{
    ScopedSchematicClass schematicClass;
    project = make<XProjectContainer>(130001);
    ASSERT_NE(dynamic_cast<XSchematicLosingItsFile*>(project->XgetProjectControlSchematic()), nullptr);
    add("Only")->change = OrvaneDSPNetlistModifiedType_Same;
    const juce::File schematic = settings.child("ProjectControlSchematic.xml");
    XSchematicLosingItsFile::gone = &schematic;
    Lists l;
    const bool result = check(l);
    XSchematicLosingItsFile::gone = nullptr;
    project.reset();

    EXPECT_FALSE(result);
    EXPECT_EQ(l.status, OrvaneResultStatus_Error);
    EXPECT_EQ(l.message, "\nError generating config file.");
    EXPECT_FALSE(l.backupAllowed) << "the check ended at the schematic";
}

struct RateCase
{
    std::vector<std::uint64_t> rates;
    bool mismatch;
};

class ProjectOnlineRates : public ProjectOnlineTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(ProjectOnlineRates, EachDanteRateIsHeldAgainstTheOneMetJustBefore)
{
    long long id = 0x100;
    for (std::uint64_t rate : GetParam().rates)
        add("Dante " + std::to_string(id), danteDevice(rate), ++id);

    Lists l;
    EXPECT_EQ(check(l), ! GetParam().mismatch) << l.message;
    EXPECT_EQ(l.message.contains(literal(218)), GetParam().mismatch) << l.message;
    EXPECT_EQ(l.status, GetParam().mismatch ? OrvaneResultStatus_Warning : OrvaneResultStatus_None);
    if (GetParam().mismatch)
        for (std::uint64_t rate : GetParam().rates)
            EXPECT_TRUE(l.message.contains(literal(216) + juce::String(static_cast<juce::uint64>(rate)))) << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, ProjectOnlineRates,
                         ::testing::Values(RateCase { { 48000, 0, 96000 }, false }, RateCase { { 48000, 96000, 0 }, true },
                                           RateCase { { 48000, 48000, 48000 }, false }, RateCase { { 0, 96000, 96000 }, false }));

TEST_F(ProjectOnlineTest, APasswordTheEngineHasNotGivenAsksForTheLoginAndIsAnError)
{
    auto* physical = ownFamilyDevice(0xA1, "Locked DSP");
    identityOf(physical).XsetDevicePassword(juce::String("secret"));
    add("Locked", physical);

    Lists l;
    EXPECT_FALSE(check(l));
    EXPECT_EQ(l.status, OrvaneResultStatus_Error);
    EXPECT_TRUE(l.message.contains("\n" + literal(12) + "Locked DSP" + literal(229))) << l.message;
    EXPECT_FALSE(l.message.contains(literal(228)));

    // Logged in: nothing to say.
    identityOf(physical).XsetDeviceLocalPassword(juce::String("secret"));
    Lists again;
    EXPECT_TRUE(check(again)) << again.message;
    EXPECT_EQ(again.status, OrvaneResultStatus_None);
}

TEST_F(ProjectOnlineTest, EveryDeviceWithOutdatedFirmwareIsNamedAndARateMismatchBesideItStaysAnError)
{
    for (auto [id, name] : { std::pair<std::uint64_t, const char*> { 0xB1, "Old One" }, { 0xB2, "Old Two" } })
    {
        auto* physical = ownFamilyDevice(id, name);
        identityOf(physical).XsetDeviceLocalStatusFlag(LOCAL_STATUS_FW_MAJOR_OUTDATED);
        add(name, physical);
    }
    add("Dante A", danteDevice(48000), 0xC1);
    add("Dante B", danteDevice(96000), 0xC2);

    Lists l;
    EXPECT_FALSE(check(l));
    for (const char* name : { "Old One", "Old Two" })
        EXPECT_TRUE(l.message.contains("\n" + literal(12) + name + literal(228))) << name << l.message;
    EXPECT_TRUE(l.message.contains(literal(218)));
    EXPECT_EQ(l.status, OrvaneResultStatus_Error);
}

TEST_F(ProjectOnlineTest, OneFailingPushStillPushesTheRestAndTheFlagsChooseWhichArePushed)
{
    struct Row
    {
        const char* tag;
        bool first, second;
        OrvaneDSPNetlistModifiedType type;
        bool fails;
        bool pushed;
    };
    const Row table[] = {
        { "A", true, true, OrvaneDSPNetlistModifiedType_Modified, false, true },
        { "B", true, true, OrvaneDSPNetlistModifiedType_Modified, true, true },
        { "C", false, true, OrvaneDSPNetlistModifiedType_ControlIPOnly, false, true },
        { "D", true, false, OrvaneDSPNetlistModifiedType_Modified, false, false },
        { "E", false, true, OrvaneDSPNetlistModifiedType_Modified, false, false },
        { "F", true, true, OrvaneDSPNetlistModifiedType_Same, false, true },
    };
    juce::Array<XBaseDevice*> devices;
    juce::Array<bool> first, second, backups;
    juce::Array<OrvaneDSPNetlistModifiedType> types;
    std::vector<XOnlineDevice*> made;
    for (const auto& row : table)
    {
        auto* device = add(row.tag);
        device->pushes = ! row.fails;
        made.push_back(device);
        devices.add(device);
        first.add(row.first);
        second.add(row.second);
        types.add(row.type);
        backups.add(std::string(row.tag) == "A");
    }
    juce::Array<XPhysicalDevice*> physical;
    bool backupAllowed = true;
    juce::String message;
    EXPECT_FALSE(project->XgoOnline(physical, devices, first, second, types, backups, backupAllowed, message));
    EXPECT_EQ(g_pushes, (std::vector<std::string> { "A", "B", "C", "F" }));
    EXPECT_TRUE(message.contains("B failed;"));
    // The backup flag forces the load of the device that keeps the copy; an allowed backup
    // does not make any push skip the Dante channels.
    EXPECT_EQ(made[0]->forces, (juce::Array<bool> { true }));
    EXPECT_EQ(made[2]->forces, (juce::Array<bool> { false }));
    for (auto* device : made)
        for (bool skip : device->skips)
            EXPECT_FALSE(skip) << device->tag;

    // Every push succeeding: true.
    g_pushes.clear();
    made[1]->pushes = true;
    message.clear();
    EXPECT_TRUE(project->XgoOnline(physical, devices, first, second, types, backups, backupAllowed, message)) << message;
    EXPECT_EQ(g_pushes.size(), 4u);
}

TEST_F(ProjectOnlineTest, TheProjectFileGoesIntoTheZipUnderTheFixedEntryNameOnlyWithinTheSizeLimit)
{
    const juce::File file = work.child("Hall.xml");
    ASSERT_TRUE(file.replaceWithText("<ORVANE>project</ORVANE>"));
    project->XsetProjectFileName(file.getFullPathName());
    ASSERT_TRUE(zip().replaceWithText("an old copy"));

    EXPECT_TRUE(pushWithoutDevices());
    ASSERT_TRUE(zip().existsAsFile());
    EXPECT_EQ(XUtility::XgetZipFileNames(zip()), juce::StringArray("zipFile.zip"));
    const TempFolder unpacked;
    ASSERT_TRUE(XUtility::XunzipFile(zip(), unpacked.file()));
    EXPECT_EQ(unpacked.child("zipFile.zip").loadFileAsString(), "<ORVANE>project</ORVANE>");

    // One byte above the limit: no copy, and the old one is gone all the same.
    std::filesystem::resize_file(file.getFullPathName().toStdString(), XProjectContainer::C_backupSizeLimit + 1);
    EXPECT_TRUE(pushWithoutDevices());
    EXPECT_FALSE(zip().exists());
}

// The scheduler holder's push uploads the zip as the device's copy of the project: a zip the
// disk did not take whole is taken away again, so that no half copy reaches the device. Each
// push runs in a child process that may write only so many bytes to any file.
TEST_F(ProjectOnlineTest, AZipTheDiskDoesNotTakeWholeIsTakenAway)
{
    // Text that does not compress much: its zip is far more than the limits below.
    juce::Random random(7);
    juce::String text = "<ORVANE>";
    for (int i = 0; i < 4000; ++i)
        text << juce::String::toHexString(random.nextInt());
    text << "</ORVANE>";
    const juce::File file = work.child("Hall.xml");
    ASSERT_TRUE(file.replaceWithText(text));
    project->XsetProjectFileName(file.getFullPathName());

    const std::string line = "XProjectContainer::xpushProjectToPhysicalDevice: Error zipping project file "
                             + file.getFullPathName().toStdString();
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        // The lines go through a pipe, which the limit does not reach; the child outlasts the
        // wait for the line, so that a missing line answers false.
        EXPECT_EQ(answerInChild(
                      [&] {
                          LoggedLineWatch watch;
                          return limitFileSize(limit) && pushWithoutDevices() && ! zip().exists() && watch.waitFor(line);
                      },
                      2 * C_WaitLimit),
                  ChildOutcome::True);
    }
}

TEST_F(ProjectOnlineTest, GoingOfflineClearsTheStatusAndLeavesTheMessage)
{
    OrvaneResultStatus status = OrvaneResultStatus_Error;
    juce::String message("earlier text");
    EXPECT_TRUE(project->XgoOffline(status, message));
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_EQ(message, "earlier text");
}
TEST_F(ProjectOnlineTest, PostProcessingStopsAtTheFirstFailingDeviceWhileTheReadBackGoesOnAndMarksTheProject)
{
    add("A");
    add("B")->posts = false;
    add("C")->reads = false;
    add("D");
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    EXPECT_FALSE(project->XgoOnlineSuccessPostProcessing(status, message));
    EXPECT_EQ(g_pushes, (std::vector<std::string> { "post A", "post B" }));

    g_pushes.clear();
    project->XpropagateChildModifiedState(false);
    EXPECT_TRUE(project->XgoOfflineSuccessPostProcessing(false, status, message));
    EXPECT_TRUE(g_pushes.empty());
    EXPECT_FALSE(project->XisModified());
    EXPECT_FALSE(project->XgoOfflineSuccessPostProcessing(true, status, message));
    EXPECT_EQ(g_pushes, (std::vector<std::string> { "read A", "read B", "read C", "read D" }));
    EXPECT_TRUE(project->XisModified());
}
TEST_F(ProjectOnlineTest, TheControlSchematicIsCompiledWithTheProjectsDeviceMapsAndOneThatCannotBeSequencedStopsTheCheck)
{
    ScopedControlBlockLibrary blocks;
    ASSERT_TRUE(blocks.libraryLoaded);
    auto* device = add("Only", nullptr, 0x5566);
    device->change = OrvaneDSPNetlistModifiedType_Same;
    XControlSchematicContainer& controls = *project->XgetProjectControlSchematic();
    auto* io = dynamic_cast<XCTLIOModuleComponent*>(addControlBlock(controls, 800001, 1));
    ASSERT_NE(io, nullptr);
    XDSPOrvaneParameterID parameter;
    parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    parameter.XsetDeviceProjectPermID(device->XgetComponentID());
    ASSERT_TRUE(io->XaddDSPParameter(&parameter));
    auto* constant = addControlBlock(controls, 800300, 1);
    ASSERT_TRUE(link(constant, 0, io, 0));

    Lists l;
    ASSERT_TRUE(check(l)) << l.message;
    const juce::File file = settings.child("ProjectControlSchematic.xml");
    const std::string compiled = file.loadFileAsString().toStdString();
    auto loaded = dravik::schematic::makeSchematic();
    ASSERT_TRUE(loaded->XloadControlSchematicXML(file));
    juce::Array<XCTLCompilableComponent*> order;
    loaded->XgenerateSortedProcessingModules(order);
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order[0]->XgetObjectID(), 800300);
    ASSERT_NE(order[1]->XgetDSPParameterID(), nullptr);
    EXPECT_EQ(order[1]->XgetDSPParameterID()->XgetDevicePhysicalID(), 0x5566u) << "bound to the device the project maps";
    EXPECT_EQ(order[1]->XgetInputIOBuffer(0), order[0]->XgetOutputIOBuffer(0));

    ASSERT_TRUE(addUnsequenceableLoop(controls));
    Lists again;
    EXPECT_FALSE(check(again));
    EXPECT_EQ(again.status, OrvaneResultStatus_Error);
    EXPECT_THAT(again.message.toStdString(), testing::EndsWith(literal(71).toStdString() + "CTL0002\n"));
    EXPECT_EQ(file.loadFileAsString().toStdString(), compiled) << "the last compiled file stays";
}
} // namespace
