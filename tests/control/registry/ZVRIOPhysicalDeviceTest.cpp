// The IO box's physical device: without the IO box's proxy every setter refuses and the
// outputs of the getters stay as the caller set them; its firmware upgrade takes only a
// package of type 4 and refuses an offline box before any file is read.
#include "RegistryTestSupport.h"

#include "registry/XDravikZVRIOPhysicalDevice.h"

using namespace dravik::test;

namespace
{
class ZVRIOPhysical : public RegistryTest
{
protected:
    void TearDown() override
    {
        device.reset();
        proxy.reset();
        RegistryTest::TearDown();
    }
    void make(int proxyObjectID)
    {
        proxy = proxyOfClass(proxyObjectID, 0x001DC1000901ULL, "Box", "DRAVIK MOSK1");
        ASSERT_NE(proxy, nullptr);
        device = makeMessageLocked<XDravikZVRIOPhysicalDevice>(proxy.get());
    }

    MessageLocked<XDeviceProxy> proxy;
    MessageLocked<XDravikZVRIOPhysicalDevice> device;
};
} // namespace

TEST_F(ZVRIOPhysical, OnAPlainDSPProxyEverySetterRefusesAndTheOutputsStay)
{
    make(300007);
    juce::String name("x");
    juce::MemoryBlock command(8, true);
    EXPECT_FALSE(device->XsetPhysicalDeviceBTEnable(true));
    EXPECT_FALSE(device->XsetPhysicalDeviceUSBName(name));
    EXPECT_FALSE(device->XsetPhysicalDeviceAmpChannelConfig(1, 2, 3, 4));
    EXPECT_FALSE(device->XsetPhysicalDeviceAmpTestCmd(command));
    EXPECT_FALSE(device->XreadDeviceAmpInfo());

    juce::String names[5] = { "a", "b", "c", "d", "e" };
    int n[22];
    for (int i = 0; i < 22; ++i)
        n[i] = 100 + i;
    bool b[6] = { true, true, true, true, true, true };
    EXPECT_FALSE(device->XgetPhysicalDeviceAmpInfo(names[0], names[1], names[2], names[3], names[4], n[0], n[1], n[2], n[3],
                                                   n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                                                   n[15], n[16], b[0], n[17], n[18], n[19], n[20], b[1], b[2], b[3], b[4], b[5]));
    EXPECT_EQ(names[4], "e");
    EXPECT_EQ(n[16], 116);
    EXPECT_TRUE(b[5]);
}

TEST_F(ZVRIOPhysical, OnlyAPackageOfTypeFourIsTakenAndAnOfflineBoxIsRefusedFirst)
{
    make(300013);
    juce::File missing = settings.child("none.zip");
    juce::String error;
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_CPU, missing, error));
    EXPECT_EQ(error, "Device is NOT online. Aborting firmware upgrade");

    proxy->XsetProxyOnlineStatus(true);
    error.clear();
    EXPECT_FALSE(device->XperformDeviceFirmwareUpgrade(OrvaneFirmwareType_PellanorImage, OrvaneDravikFWUpgradeType_CPU, missing, error));
    EXPECT_EQ(device->XgetPendingFirmware(), nullptr);
}
