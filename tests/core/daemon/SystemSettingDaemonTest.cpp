// The daemon never sets up a settings folder: its settings and identity files lie directly
// under the device's "/", and its identity defaults to the daemon's embedded document.
#include "SystemSettingFixture.h"

#include <vector>

using namespace dravik::test;

namespace
{
// Any identity family will do for what the settings do with it: they load and write it
// through the virtual operations of the base.
class PlainDeviceID : public XDeviceID
{
};

std::vector<unsigned char> bytes(const unsigned char* data, size_t count)
{
    return std::vector<unsigned char>(data, data + count);
}

using DaemonSystemSetting = SystemSettingTest;
} // namespace

TEST_F(DaemonSystemSetting, FilesLieUnderTheDeviceRoot)
{
    auto* identity = new PlainDeviceID();
    settings.XinitializeSystemDevice(identity, "00:11:22:33:44:55", "192.168.1.20", {});

    EXPECT_EQ(settings.m_settingsFolder, "");
    EXPECT_EQ(settings.XgetSettingsFilePath("Settings.xml"), root.path() + "/Settings.xml");
    const std::string saved = readText(root.child("Settings.xml"));
    EXPECT_EQ(saved.rfind(systemHeader() + "\n<SYSTEM_SETTINGS LANGUAGE=\"0\" REGION=\"1\" DISPLAY_STARTUP=\"TRUE\""
                                           " LAST_USED_IP=\"192.168.1.20\" LAST_USED_MAC=\"00:11:22:33:44:55\" ",
                          0),
              0u)
        << saved;
    // Without an identity file the embedded default stays in memory only.
    EXPECT_FALSE(root.child("SystemDevice.xml").exists());

    EXPECT_EQ(identity->XgetDeviceName(), "DRAVIK_DEVICE");
    EXPECT_EQ(identity->XgetDeviceModelName(), "DRAVIK_DEVICE");
    EXPECT_EQ(bytes(identity->XgetDeviceMac().data(), 6), (std::vector<unsigned char> { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 }));
    EXPECT_EQ(identity->XgetDeviceID(), 0x0000001122334455ull);
    EXPECT_EQ(identity->XgetDeviceIPString(), "192.168.1.20");
    EXPECT_EQ(identity->XgetDeviceVersion(), "4.9.0");
}

TEST_F(DaemonSystemSetting, WithoutAMacTheEmbeddedIdentityIsKept)
{
    auto* identity = new PlainDeviceID();
    settings.XinitializeSystemDevice(identity, "", "192.168.1.20", {});

    EXPECT_EQ(identity->XgetDeviceID(), 101u);
    EXPECT_EQ(bytes(identity->XgetDeviceMac().data(), 6), (std::vector<unsigned char> { 0, 0, 0, 0, 0, 0x65 }));
    EXPECT_TRUE(settings.m_ownIPList.isEmpty());
}

TEST_F(DaemonSystemSetting, AnIdentityFileOfAnotherModelIsRewrittenInPlace)
{
    ASSERT_TRUE(writeText(root.child("SystemDevice.xml"),
                          systemHeader() + "\n<DEVICE ID=\"7\" NAME=\"Stage left\" MODEL_NAME=\"OTHER\"/>\n</ORVANE>"));

    auto* identity = new PlainDeviceID();
    settings.XinitializeSystemDevice(identity, "", "192.168.1.20", {});

    EXPECT_EQ(identity->XgetDeviceName(), "Stage left");
    EXPECT_EQ(identity->XgetDeviceModelName(), "DRAVIK_DEVICE");
    const std::string rewritten = readText(root.child("SystemDevice.xml"));
    EXPECT_EQ(rewritten.rfind(systemHeader() + "\n<DEVICE ID=\"7\" NAME=\"Stage left\" MODEL_NAME=\"DRAVIK_DEVICE\" ", 0), 0u)
        << rewritten;
    EXPECT_FALSE(root.child("temp_SystemDevice.xml").exists());
}
