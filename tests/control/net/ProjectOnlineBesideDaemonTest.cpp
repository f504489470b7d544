// A project going online onto the real DravikDsp on the host board: a platform DSP device that
// holds the scheduler role and a platform control device after it, the DSP device mapped to the
// daemon through the real proxy manager and registry. The check lists the control device
// first, the push runs the design, the scheduler file and the zip copy of the project file
// reach the device, and after the next online check nothing needs loading.
#include "DravikDesignBesideDaemon.h"
#include "../project/ProjectOnlineLists.h"

#include "design/XDravikControlDevice.h"
#include "foundation/XUtility.h"
#include "project/XProjectContainer.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_controlDevice = 701012;

class ProjectOnlineBesideDaemon : public DravikDesignBesideDaemon
{
protected:
    // A design tool's view of the device: all of its files, the project backup among them.
    ProjectOnlineBesideDaemon() : DravikDesignBesideDaemon(OrvaneDravikDeviceProxyMode_All) {}

    void TearDown() override
    {
        project.reset();
        DravikDesignBesideDaemon::TearDown();
    }

    using Lists = ProjectOnlineLists;
    bool check(Lists& l) { return l.checkOnline(*project); }

    std::unique_ptr<XProjectContainer> project;
};

TEST_F(ProjectOnlineBesideDaemon, TheProjectGoesOnlineAndTheDeviceRunsItsDesignWithSchedulerAndBackup)
{
    daemon = startDaemon();
    startManagedClient();
    auto* physical = readyDevice();
    ASSERT_NE(physical, nullptr);
    auto* proxy = dynamic_cast<XDravikDSPDeviceProxy*>(physical->XgetDeviceProxy());
    ASSERT_NE(proxy, nullptr);

    project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
    ASSERT_NE(project, nullptr);
    project->XsetName("Hall");
    ASSERT_TRUE(project->XgetProjectPresetList()->XaddProjectPresetData(0, "Morning", false));
    auto* hallDSP = addDSPDevice(*project, C_stageDevice, physical, 2, "Hall DSP");
    ASSERT_NE(hallDSP, nullptr);
    ASSERT_NE(addGainChain(*schematicOf(*hallDSP), "Main"), nullptr);
    ASSERT_TRUE(hallDSP->XsetCurrentValueToPreset(0));
    // The first platform DSP device takes both roles.
    ASSERT_TRUE(hallDSP->XhasScheduleOption());
    auto* control = dynamic_cast<XDravikControlDevice*>(XBaseObject::XcreateObject(C_controlDevice, project.get(), nullptr));
    ASSERT_NE(control, nullptr);
    control->XsetName("Wall 1");
    project->XaddChild(control);

    // The project has a file of its own: its zip copy is the device's backup.
    const juce::File projectFile = home.child("Hall.xml");
    ASSERT_TRUE(projectFile.replaceWithText("<ORVANE><PROJECT NAME=\"Hall\"/></ORVANE>\n"));
    project->XsetProjectFileName(projectFile.getFullPathName());

    Lists l;
    ASSERT_TRUE(check(l)) << l.message;
    ASSERT_EQ(l.devices.size(), 2);
    EXPECT_EQ(l.devices[0], control);
    EXPECT_TRUE(l.loadNeeded[0]);
    EXPECT_EQ(l.devices[1], hallDSP);
    EXPECT_EQ(l.names[1], "Hall DSP");
    EXPECT_TRUE(l.mapped[1]);
    EXPECT_TRUE(l.online[1]);
    EXPECT_EQ(l.types[1], OrvaneDSPNetlistModifiedType_Modified);
    EXPECT_TRUE(l.loadNeeded[1]);
    EXPECT_TRUE(l.backupAllowed) << l.backupMessage;
    EXPECT_EQ(l.backups, (juce::Array<bool> { false, true }));
    const juce::String netlistHash = hallDSP->XgetCompiledDSPNetlistHash();
    const juce::File schedulerFile = home.child("systemScheduler.conf");
    ASSERT_TRUE(schedulerFile.existsAsFile());
    ASSERT_TRUE(home.child("ProjectControlSchematic.xml").existsAsFile());

    // The caller pushes what is mapped and needs loading.
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(project->XgoOnline(pushed, l.devices, l.selected, l.loadNeeded, l.types, l.backups, l.backupAllowed, message))
        << message;
    EXPECT_TRUE(pushed.contains(physical));
    const juce::File zip = home.child("TempProjectXML.zip");
    ASSERT_TRUE(zip.existsAsFile());
    ASSERT_TRUE(eventually([&] {
        return ! proxy->XisDeviceLoadingInProgress() && proxy->XgetDeviceNetlistHash() == netlistHash
               && physical->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
    }, std::chrono::milliseconds(60000))) << daemon->out();
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & LOCAL_STATUS_LOAD_ERROR, 0u);
    OrvaneResultStatus status = OrvaneResultStatus_None;
    EXPECT_TRUE(project->XgoOnlineSuccessPostProcessing(status, message)) << message;

    // The device holds the scheduler file and the project backup, byte for byte.
    const juce::File deviceScheduler = device.child("root/data/scheduler.conf");
    ASSERT_TRUE(deviceScheduler.existsAsFile()) << daemon->out();
    EXPECT_EQ(deviceScheduler.loadFileAsString(), schedulerFile.loadFileAsString());
    const juce::File backup = device.child("root/data/ProjectFileBackup.xml");
    ASSERT_TRUE(backup.existsAsFile()) << daemon->out();
    EXPECT_EQ(XUtility::XgenerateFileHashCode(backup), XUtility::XgenerateFileHashCode(zip));

    // After the next online check the device reports the scheduler the project compiled, and
    // a second check finds nothing to load.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline)) << daemon->out();
    juce::String schedulerHash;
    OrvaneResultStatus compiled = OrvaneResultStatus_None;
    ASSERT_TRUE(project->XgetProjectScheduleContainer()->XcompileScheduler(schedulerHash, compiled, message));
    EXPECT_TRUE(physical->XgetPhysicalDeviceSchedulerEnabled());
    EXPECT_EQ(physical->XgetPhysicalDeviceSchedulerHash(), schedulerHash);
    EXPECT_TRUE(physical->XhasProjectBackupFile());

    Lists second;
    ASSERT_TRUE(check(second)) << second.message;
    ASSERT_EQ(second.devices.size(), 2);
    EXPECT_EQ(second.devices[1], hallDSP);
    EXPECT_EQ(second.types[1], OrvaneDSPNetlistModifiedType_Same);
    EXPECT_FALSE(second.loadNeeded[1]);
}
} // namespace
