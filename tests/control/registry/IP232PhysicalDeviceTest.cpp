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
