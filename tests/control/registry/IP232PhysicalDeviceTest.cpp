// The serial gateway's physical device: the gateway's settings through its proxy, the table's
// defaults without one, and a new configuration handed on shared by reference.
#include "RegistryTestSupport.h"

#include "registry/XIP232PhysicalDevice.h"

using namespace dravik::test;

TEST(IP232PhysicalDevice, WithoutAGatewayProxyTheDefaultsAndNoConfiguration)
{
    XIP232PhysicalDevice bare(nullptr);
    EXPECT_EQ(bare.XgetDeviceBaudRate(), 600);
    EXPECT_EQ(bare.XgetDeviceOperatingMode(), 1);
    EXPECT_EQ(bare.XgetDeviceCommParam(), 3);
    EXPECT_EQ(bare.XgetDeviceTargetIPString(), "0.0.0.0");
    EXPECT_EQ(bare.XgetNetworkViewGUIObjectID(), 410010);
    juce::ReferenceCountedObjectPtr<XIP232DeviceID> identity = new XIP232DeviceID();
    EXPECT_FALSE(bare.XconfigRO232Device(identity.get()));
    EXPECT_EQ(identity->getReferenceCount(), 1);
}

TEST(IP232PhysicalDevice, ReadsTheGatewaySettingsOfItsProxy)
{
    auto* record = new XIP232DeviceID();
    record->XsetBaudRate(9600);
    record->XsetTargetPort(50000);
    XIP232DeviceProxy proxy(record);
    XIP232PhysicalDevice device(&proxy);
    EXPECT_EQ(device.XgetDeviceBaudRate(), 9600);
    EXPECT_EQ(device.XgetDeviceTargetPort(), 50000);
    EXPECT_EQ(device.XgetDeviceVendor(), XIP232DeviceIDConstants::C_defaultManufacture);
}

// The configuration goes to a worker as command 22 in mode 0, the identity shared through the
// var; the answer is the hand-over's, also for no identity (the worker then sends nothing).
TEST(IP232PhysicalDevice, AConfigurationAnswersWhatItsHandOverToAWorkerAnswers)
{
    using Gateway = XRecordingProxy<XIP232DeviceProxy>;
    Gateway proxy(new XIP232DeviceID());
    XIP232PhysicalDevice device(&proxy);
    juce::ReferenceCountedObjectPtr<XIP232DeviceID> identity = new XIP232DeviceID();
    for (XIP232DeviceID* given : { identity.get(), static_cast<XIP232DeviceID*>(nullptr) })
        for (bool accepted : { true, false })
        {
            SCOPED_TRACE(std::string(given != nullptr ? "identity" : "none") + (accepted ? ", taken" : ", not taken"));
            proxy.commands.clear();
            proxy.accept = accepted;
            EXPECT_EQ(device.XconfigRO232Device(given), accepted);
            ASSERT_EQ(proxy.commands.size(), 1u);
            EXPECT_EQ(proxy.commands[0].mode, XProxyProcessingMode_Async);
            EXPECT_EQ(proxy.commands[0].number, XProxyCommand_ConfigSerialGateway);
            ASSERT_EQ(proxy.commands[0].arguments.size(), 1u);
            EXPECT_EQ(proxy.commands[0].arguments[0].getObject(), given);
        }
    proxy.commands.clear();
    EXPECT_EQ(identity->getReferenceCount(), 1);
}
