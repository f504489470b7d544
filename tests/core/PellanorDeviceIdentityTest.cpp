#include "identity/XPellanorDeviceID.h"
#include "IdentityXmlTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;

namespace
{
const char* const kNewIdentityElement =
    "\n<DEVICE_PELLANOR ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\""
    " SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\""
    " BOOT_ID=\"0\" ANALOG_ID=\"0\" ANALOG_VERSION=\"0\" PANEL_ID=\"0\" PANEL_VERSION=\"0\""
    " LAST_RECALLED_PRESET=\"0\" UNINIT=\"0\""
    " DANTE_IP_1=\"0.0.0.0\" DANTE_GATEWAY_1=\"0.0.0.0\" DANTE_SUBNET_1=\"0.0.0.0\" DANTE_DHCP_1=\"1\""
    " DANTE_IP_2=\"0.0.0.0\" DANTE_GATEWAY_2=\"0.0.0.0\" DANTE_SUBNET_2=\"0.0.0.0\" DANTE_DHCP_2=\"1\""
    " DNS_IP=\"0.0.0.0\" NTP=\"FALSE\" CONSOLE_APP=\"0\" NETLIST_SIZE=\"0\" NETLIST_HASH=\"\""
    " SCHEMATIC_SIZE=\"0\" SCHEMATIC_HASH=\"\">\n</DEVICE_PELLANOR>";

/** Every field set to a value other than its default. */
void fill(XPellanorDeviceID& id)
{
    const unsigned char mac[6] = { 0x00, 0x00, 0x00, 0x00, 0x00, 0x66 };
    const unsigned char ip[4] = { 10, 0, 0, 7 };
    const unsigned char mask[4] = { 255, 0, 0, 0 };
    const unsigned char gateway[4] = { 10, 0, 0, 1 };
    id.XsetDeviceID(102);
    id.XsetDeviceName(juce::String("Lobby"));
    id.XsetDeviceModelName(juce::String("PL-16"));
    id.XsetDeviceVersion(juce::String("3.2.1"));
    id.XsetDeviceMac(mac);
    id.XsetDeviceIP(ip);
    id.XsetDeviceGateway(gateway);
    id.XsetDeviceSubnetMask(mask);
    id.XsetDevicePresetHash(2, "hash2");

    const unsigned char analog[2] = { 3, 4 };
    const unsigned char panel[2] = { 5, 6 };
    const unsigned char d1ip[4] = { 169, 254, 1, 1 }, d1gw[4] = { 169, 254, 0, 1 }, d1mask[4] = { 255, 255, 0, 0 };
    const unsigned char d2ip[4] = { 169, 254, 2, 2 }, d2gw[4] = { 169, 254, 0, 2 }, d2mask[4] = { 255, 255, 255, 0 };
    const unsigned char dns[4] = { 8, 8, 4, 4 };
    id.XsetDeviceLocalPassword(juce::String("local"));
    id.XsetDevicePassword(juce::String("device"));
    id.XsetDeviceBootID(0x5021);
    id.XsetDeviceAnalogInfo(analog);
    id.XsetDeviceFrontPanelInfo(panel);
    id.XsetDeviceUpgradeError(5);
    id.XsetDeviceDSPStatus(0);
    id.XsetDeviceLastRecalledPreset(12);
    id.XsetDeviceUninitializedFlag(1);
    id.XsetDeviceDante1IP(d1ip);
    id.XsetDeviceDante1Gateway(d1gw);
    id.XsetDeviceDante1SubnetMask(d1mask);
    id.XsetDeviceDante1DHCPEnabled(false);
    id.XsetDeviceDante2IP(d2ip);
    id.XsetDeviceDante2Gateway(d2gw);
    id.XsetDeviceDante2SubnetMask(d2mask);
    id.XsetDeviceDante2DHCPEnabled(false);
    id.XsetDeviceDNSIP(dns);
    id.XsetDeviceNTPEnabled(true);
    id.XsetDeviceTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    id.XsetDeviceConsoleApplication(CONSOLE_APP_DRAVIK_CONSOLE);
    id.XsetDeviceNetlistSize(40960);
    id.XsetDeviceNetlistHash("0123456789abcdef0123456789abcdef");
    id.XsetDeviceSchematicSize(1024);
    id.XsetDeviceSchematicHash("fedcba9876543210fedcba9876543210");
    id.XsetDeviceSupportFWUpgrade(true);
    id.XsetDeviceUpgrading(true);
}

/** Checks the fields that XisTheSameID leaves out. */
void expectSameLocalData(const XPellanorDeviceID& a, const XPellanorDeviceID& b)
{
    EXPECT_EQ(a.XgetDeviceLastRecalledPreset(), b.XgetDeviceLastRecalledPreset());
    EXPECT_EQ(a.XgetDeviceUninitializedFlag(), b.XgetDeviceUninitializedFlag());
    EXPECT_EQ(a.XgetDeviceNetlistSize(), b.XgetDeviceNetlistSize());
    EXPECT_EQ(a.XgetDeviceNetlistHash(), b.XgetDeviceNetlistHash());
    EXPECT_EQ(a.XgetDeviceSchematicSize(), b.XgetDeviceSchematicSize());
    EXPECT_EQ(a.XgetDeviceSchematicHash(), b.XgetDeviceSchematicHash());
}

class OtherFamilyID : public XDeviceID
{
};
} // namespace

// ---- XML ------------------------------------------------------------------------------------

TEST(PellanorIdentityXml, NewIdentityWritesTheBaseAndTheAlwaysWrittenAttributes)
{
    XPellanorDeviceID id;
    auto written = writeElement(id);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text, kNewIdentityElement);
}

TEST(PellanorIdentityXml, FilledIdentityRoundTripsExceptTheRunTimeCodes)
{
    XPellanorDeviceID id;
    fill(id);
    auto written = writeElement(id);
    ASSERT_TRUE(written.ok);
    auto element = parse(written.text);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "DEVICE_PELLANOR");
    auto attributes = attributesOf(*element);
    ASSERT_FALSE(attributes.empty());
    EXPECT_EQ(attributes.back(), std::make_pair(std::string("UPGRADING"), std::string("TRUE")));
    EXPECT_EQ(element->getStringAttribute("LOCAL_PASS"), "local");
    EXPECT_EQ(element->getStringAttribute("CONSOLE_APP"), "1");
    EXPECT_EQ(element->getStringAttribute("BOOT_ID"), "20513");
    EXPECT_EQ(element->getStringAttribute("DANTE_DHCP_2"), "0");

    XPellanorDeviceID loaded;
    ASSERT_TRUE(loaded.XloadDeviceIDXML(element.get()));
    EXPECT_TRUE(loaded.XisTheSameID(&id));
    expectSameLocalData(loaded, id);
    EXPECT_EQ(loaded.XgetDeviceLocalPassword(), "local");
    EXPECT_EQ(loaded.XgetDevicePresetHash(2), "hash2");
    EXPECT_EQ(bytes(loaded.XgetDeviceAnalogInfo(), 2), (Bytes { 3, 4 }));
    EXPECT_EQ(bytes(loaded.XgetDeviceFrontPanelInfo(), 2), (Bytes { 5, 6 }));
    EXPECT_EQ(bytes(loaded.XgetDeviceDante2SubnetMask(), 4), (Bytes { 255, 255, 255, 0 }));
    EXPECT_EQ(bytes(loaded.XgetDeviceDNSIP(), 4), (Bytes { 8, 8, 4, 4 }));
    EXPECT_FALSE(loaded.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(loaded.XgetDeviceSupportFWUpgrade());
    EXPECT_TRUE(loaded.XgetDeviceUpgrading());
    EXPECT_EQ(loaded.XgetDeviceBroadcastIPString(), "10.255.255.255");
    // Run-time codes are not saved: the new identity keeps its own.
    EXPECT_EQ(loaded.XgetDeviceUpgradeError(), 0xFF);
    EXPECT_EQ(loaded.XgetDeviceDSPStatus(), 1);
}

TEST(PellanorIdentityXml, NewIdentityReloadsUnchanged)
{
    XPellanorDeviceID id, loaded;
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_TRUE(loaded.XisTheSameID(&id));
    EXPECT_TRUE(loaded.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(loaded.XgetDeviceDante2DHCPEnabled());
    EXPECT_EQ(writeElement(loaded).text, kNewIdentityElement);
}

TEST(PellanorIdentityXml, AttributeValuesLoadAsTheirFieldsHoldThem)
{
    struct Case
    {
        const char* element;
        std::function<void(const XPellanorDeviceID&)> check;
    };
    const Case cases[] = {
        // Missing attributes: off, although a new identity starts with both Dante DHCP on.
        { "<DEVICE_PELLANOR/>", [](const XPellanorDeviceID& id) {
              EXPECT_FALSE(id.XgetDeviceDante1DHCPEnabled());
              EXPECT_FALSE(id.XgetDeviceDante2DHCPEnabled());
              EXPECT_EQ(id.XgetDeviceLocalPassword(), "");
              EXPECT_EQ(id.XgetDeviceTimeZone(), "");
              EXPECT_EQ(id.XgetDeviceLastRecalledPreset(), 0);
              EXPECT_EQ(bytes(id.XgetDeviceDante1IP(), 4), Bytes(4, 0));
              EXPECT_FALSE(id.XgetDeviceUpgrading());
          } },
        { "<DEVICE_PELLANOR NTP=\"true\" FW_UPGRADE=\"True\" UPGRADING=\"1\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_FALSE(id.XgetDeviceNTPEnabled());
              EXPECT_FALSE(id.XgetDeviceSupportFWUpgrade());
              EXPECT_FALSE(id.XgetDeviceUpgrading());
          } },
        { "<DEVICE_PELLANOR NTP=\"TRUE\" FW_UPGRADE=\"TRUE\" UPGRADING=\"TRUE\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_TRUE(id.XgetDeviceNTPEnabled());
              EXPECT_TRUE(id.XgetDeviceSupportFWUpgrade());
              EXPECT_TRUE(id.XgetDeviceUpgrading());
          } },
        // Numbers keep the low bits that fit their field.
        { "<DEVICE_PELLANOR BOOT_ID=\"65537\" ANALOG_ID=\"300\" PANEL_VERSION=\"-1\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_EQ(id.XgetDeviceBootID(), 1);
              EXPECT_EQ(id.XgetDeviceAnalogInfo()[0], 44);
              EXPECT_EQ(id.XgetDeviceFrontPanelInfo()[1], 255);
          } },
        { "<DEVICE_PELLANOR BOOT_ID=\"+7\" NETLIST_SIZE=\" +9\" ANALOG_ID=\"+2\" LAST_RECALLED_PRESET=\"+3\" DANTE_DHCP_1=\"+1\"/>",
          [](const XPellanorDeviceID& id) {
              EXPECT_EQ(id.XgetDeviceBootID(), 7);
              EXPECT_EQ(id.XgetDeviceNetlistSize(), 9u);
              EXPECT_EQ(id.XgetDeviceAnalogInfo()[0], 2);
              EXPECT_EQ(id.XgetDeviceLastRecalledPreset(), 3);
              EXPECT_TRUE(id.XgetDeviceDante1DHCPEnabled());
          } },
        { "<DEVICE_PELLANOR DANTE_DHCP_1=\"256\" DANTE_DHCP_2=\"2\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_FALSE(id.XgetDeviceDante1DHCPEnabled());
              EXPECT_TRUE(id.XgetDeviceDante2DHCPEnabled());
          } },
        { "<DEVICE_PELLANOR CONSOLE_APP=\"-3\" NETLIST_SIZE=\"abc\" SCHEMATIC_SIZE=\"4294967295\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_EQ(static_cast<int>(id.XgetDeviceConsoleApplication()), -3);
              EXPECT_EQ(id.XgetDeviceNetlistSize(), 0u);
              // Sizes from 2^31 up come back whole through the 32-bit reading.
              EXPECT_EQ(id.XgetDeviceSchematicSize(), 4294967295u);
          } },
        { "<DEVICE_PELLANOR LAST_RECALLED_PRESET=\"7\" UNINIT=\"1\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_EQ(id.XgetDeviceLastRecalledPreset(), 7);
              EXPECT_EQ(id.XgetDeviceUninitializedFlag(), 1);
          } },
        { "<DEVICE_PELLANOR DANTE_IP_1=\"169.254.1\" DNS_IP=\"8.8.8.800\" DANTE_SUBNET_2=\"255.255.0.0\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_EQ(bytes(id.XgetDeviceDante1IP(), 4), Bytes(4, 0));
              EXPECT_EQ(bytes(id.XgetDeviceDNSIP(), 4), Bytes(4, 0));
              EXPECT_EQ(bytes(id.XgetDeviceDante2SubnetMask(), 4), (Bytes { 255, 255, 0, 0 }));
          } },
        { "<DEVICE_PELLANOR PASSWORD0=\"twelve-chars\"/>", [](const XPellanorDeviceID& id) {
              EXPECT_EQ(id.XgetDevicePassword(), "twelve-chars");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        XPellanorDeviceID id;
        fill(id);
        auto element = parse(c.element);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(id.XloadDeviceIDXML(element.get()));
        c.check(id);
        // The loader never touches the run-time codes.
        EXPECT_EQ(id.XgetDeviceUpgradeError(), 5);
        EXPECT_EQ(id.XgetDeviceDSPStatus(), 0);
    }
}

TEST(PellanorIdentityXml, LoadThroughTheBaseReachesTheFamilyAttributes)
{
    std::unique_ptr<XDeviceID> id = std::make_unique<XPellanorDeviceID>();
    auto element = parse("<DEVICE ID=\"102\" BOOT_ID=\"20512\" TIMEZONE=\"UTC0\"/>");
    ASSERT_TRUE(id->XloadDeviceIDXML(element.get()));
    auto* pellanor = dynamic_cast<XPellanorDeviceID*>(id.get());
    ASSERT_NE(pellanor, nullptr);
    EXPECT_EQ(pellanor->XgetDeviceID(), 102u);
    EXPECT_EQ(pellanor->XgetDeviceBootID(), 0x5020);
    EXPECT_EQ(pellanor->XgetDeviceTimeZone(), "UTC0");

    EXPECT_FALSE(pellanor->XloadDeviceIDXMLAttribute(nullptr));
}

TEST(PellanorIdentityXml, PasswordsWithMarkupCharactersAreEscapedAndLoadBack)
{
    XPellanorDeviceID id;
    id.XsetDevicePassword(juce::String("a<b&c\"d"));
    id.XsetDeviceLocalPassword(juce::String("x>y'z"));
    auto written = writeElement(id);
    EXPECT_NE(written.text.find("PASSWORD0=\"a&lt;b&amp;c&quot;d\""), std::string::npos);
    EXPECT_NE(written.text.find("LOCAL_PASS=\"x&gt;y&apos;z\""), std::string::npos);

    XPellanorDeviceID loaded;
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_EQ(loaded.XgetDevicePassword(), "a<b&c\"d");
    EXPECT_EQ(loaded.XgetDeviceLocalPassword(), "x>y'z");
}

TEST(PellanorIdentityXml, RefusedWriteStopsBeforeTheFamilyAttributesOrTheClosingText)
{
    XPellanorDeviceID id;
    fill(id);
    auto full = writeElement(id);
    ASSERT_TRUE(full.ok);
    const auto bootAt = full.text.find(" BOOT_ID=");
    ASSERT_NE(bootAt, std::string::npos);

    // Inside the base attributes: nothing of the family is written after the refusal.
    for (rlim_t limit : { rlim_t(20), rlim_t(bootAt - 2), rlim_t(bootAt + 4), rlim_t(full.text.size() - 1) })
    {
        SCOPED_TRACE(limit);
        auto cut = writeElement(id, limit);
        EXPECT_FALSE(cut.ok);
        EXPECT_EQ(cut.text, full.text.substr(0, limit));
        EXPECT_EQ(cut.text.find("</DEVICE_PELLANOR>"), std::string::npos);
    }
}

// ---- Setters --------------------------------------------------------------------------------

TEST(PellanorIdentity, NewIdentityDefaults)
{
    XPellanorDeviceID id;
    EXPECT_EQ(id.XgetDeviceUpgradeError(), 0xFF);
    EXPECT_EQ(id.XgetDeviceDSPStatus(), 1);
    EXPECT_TRUE(id.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(id.XgetDeviceDante2DHCPEnabled());
    EXPECT_FALSE(id.XgetDeviceNTPEnabled());
    EXPECT_EQ(id.XgetDeviceConsoleApplication(), CONSOLE_APP_NONE);
    EXPECT_EQ(bytes(id.XgetDeviceAnalogInfo(), 2), Bytes(2, 0));
}

TEST(PellanorIdentity, ByteStringPasswordsKeepAtMostEightBytes)
{
    using Setter = void (XPellanorDeviceID::*)(const char*);
    using Getter = juce::String (XPellanorDeviceID::*)() const;
    struct Case
    {
        Setter set;
        Getter get;
        std::string input, stored;
    };
    std::string twelveWithFF = "abcdefghijkl";
    twelveWithFF[3] = '\xFF';
    const Case cases[] = {
        { &XPellanorDeviceID::XsetDevicePassword, &XPellanorDeviceID::XgetDevicePassword, "abcdefgh", "abcdefgh" },
        { &XPellanorDeviceID::XsetDevicePassword, &XPellanorDeviceID::XgetDevicePassword, "abcdefghijkl", "abcdefgh" },
        { &XPellanorDeviceID::XsetDevicePassword, &XPellanorDeviceID::XgetDevicePassword, twelveWithFF, "abc" },
        { &XPellanorDeviceID::XsetDevicePassword, &XPellanorDeviceID::XgetDevicePassword, "", "" },
        { &XPellanorDeviceID::XsetDeviceLocalPassword, &XPellanorDeviceID::XgetDeviceLocalPassword, "abcdefghi", "abcdefgh" },
        { &XPellanorDeviceID::XsetDeviceLocalPassword, &XPellanorDeviceID::XgetDeviceLocalPassword, "1234", "1234" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        XPellanorDeviceID id;
        (id.*c.set)(c.input.c_str());
        EXPECT_EQ((id.*c.get)().toStdString(), c.stored);
    }
    XPellanorDeviceID id;
    id.XsetDevicePassword(juce::String("abcdefghijkl"));
    EXPECT_EQ(id.XgetDevicePassword(), "abcdefghijkl");
}

// ---- Comparison and copy --------------------------------------------------------------------

TEST(PellanorIdentityCompare, LocalDataTakesNoPartButEveryReportedFieldDoes)
{
    struct Case
    {
        const char* what;
        std::function<void(XPellanorDeviceID&)> change;
        bool same;
    };
    const unsigned char twoBytes[2] = { 9, 9 };
    const unsigned char address[4] = { 1, 2, 3, 4 };
    const Case cases[] = {
        { "local password", [](auto& id) { id.XsetDeviceLocalPassword(juce::String("other")); }, true },
        { "last recalled preset", [](auto& id) { id.XsetDeviceLastRecalledPreset(1); }, true },
        { "uninitialised", [](auto& id) { id.XsetDeviceUninitializedFlag(0); }, true },
        { "upgrade error", [](auto& id) { id.XsetDeviceUpgradeError(0); }, true },
        { "dsp status", [](auto& id) { id.XsetDeviceDSPStatus(3); }, true },
        { "netlist size", [](auto& id) { id.XsetDeviceNetlistSize(1); }, true },
        { "netlist hash", [](auto& id) { id.XsetDeviceNetlistHash("x"); }, true },
        { "schematic size", [](auto& id) { id.XsetDeviceSchematicSize(1); }, true },
        { "schematic hash", [](auto& id) { id.XsetDeviceSchematicHash("x"); }, true },
        { "base field", [](auto& id) { id.XsetDeviceDHCPEnabled(false); }, false },
        { "device password", [](auto& id) { id.XsetDevicePassword(juce::String("Device")); }, false },
        { "boot id", [](auto& id) { id.XsetDeviceBootID(1); }, false },
        { "analog info", [&](auto& id) { id.XsetDeviceAnalogInfo(twoBytes); }, false },
        { "front panel", [&](auto& id) { id.XsetDeviceFrontPanelInfo(twoBytes); }, false },
        { "dante 1 ip", [&](auto& id) { id.XsetDeviceDante1IP(address); }, false },
        { "dante 1 gateway", [&](auto& id) { id.XsetDeviceDante1Gateway(address); }, false },
        { "dante 1 mask", [&](auto& id) { id.XsetDeviceDante1SubnetMask(address); }, false },
        { "dante 2 ip", [&](auto& id) { id.XsetDeviceDante2IP(address); }, false },
        { "dante 2 gateway", [&](auto& id) { id.XsetDeviceDante2Gateway(address); }, false },
        { "dante 2 mask", [&](auto& id) { id.XsetDeviceDante2SubnetMask(address); }, false },
        { "dante 1 dhcp", [](auto& id) { id.XsetDeviceDante1DHCPEnabled(true); }, false },
        { "dante 2 dhcp", [](auto& id) { id.XsetDeviceDante2DHCPEnabled(true); }, false },
        { "dns", [&](auto& id) { id.XsetDeviceDNSIP(address); }, false },
        { "ntp", [](auto& id) { id.XsetDeviceNTPEnabled(false); }, false },
        { "time zone case", [](auto& id) { id.XsetDeviceTimeZone("cet-1CEST,M3.5.0,M10.5.0/3"); }, false },
        { "console app", [](auto& id) { id.XsetDeviceConsoleApplication(CONSOLE_APP_NONE); }, false },
        { "fw upgrade support", [](auto& id) { id.XsetDeviceSupportFWUpgrade(false); }, false },
        { "upgrading", [](auto& id) { id.XsetDeviceUpgrading(false); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XPellanorDeviceID a, b;
        fill(a);
        fill(b);
        ASSERT_TRUE(a.XisTheSameID(&b));
        c.change(b);
        EXPECT_EQ(a.XisTheSameID(&b), c.same);
        EXPECT_EQ(b.XisTheSameID(&a), c.same);
    }
}

TEST(PellanorIdentityCompare, OtherFamiliesAndNullAreNeverTheSame)
{
    XPellanorDeviceID pellanor;
    OtherFamilyID other;
    // Equal base parts.
    ASSERT_TRUE(other.XisTheSameID(&pellanor));
    EXPECT_FALSE(pellanor.XisTheSameID(&other));
    EXPECT_FALSE(pellanor.XisTheSameID(nullptr));
}

TEST(PellanorIdentityCompare, FirmwareUpgradeStatus)
{
    XPellanorDeviceID a, b;
    a.XsetDeviceUpgrading(true);
    EXPECT_FALSE(a.XisTheSameFirmwareUpgradeStatus(&b));
    b.XsetDeviceUpgrading(true);
    EXPECT_TRUE(a.XisTheSameFirmwareUpgradeStatus(&b));
    // Only the upgrading flag counts.
    b.XsetDeviceBootID(7);
    EXPECT_TRUE(a.XisTheSameFirmwareUpgradeStatus(&b));
}

TEST(PellanorIdentityCopy, FlagKeepsTheTargetsLocalPasswordAndPresetHashes)
{
    for (bool keep : { true, false })
    {
        SCOPED_TRACE(keep);
        XPellanorDeviceID source, target;
        fill(source);
        target.XsetDeviceLocalPassword(juce::String("mine"));
        target.XsetDevicePresetHash(9, "mine9");
        target.XsetDeviceStatusFlag(0x80);

        target.XcopyFromIDObject(&source, keep);

        EXPECT_TRUE(target.XisTheSameID(&source));
        expectSameLocalData(target, source);
        // Run-time codes travel with a copy although they are never saved.
        EXPECT_EQ(target.XgetDeviceUpgradeError(), 5);
        EXPECT_EQ(target.XgetDeviceDSPStatus(), 0);
        EXPECT_EQ(target.XgetDeviceLocalPassword(), keep ? "mine" : "local");
        EXPECT_EQ(target.XgetDevicePresetHash(9), keep ? "mine9" : "");
        EXPECT_EQ(target.XgetDevicePresetHash(2), keep ? "" : "hash2");
        EXPECT_EQ(target.XgetDeviceStatusFlag(), 0x80u);
    }
}

TEST(PellanorIdentityCopy, FromAnotherFamilyOnlyTheBasePartChanges)
{
    OtherFamilyID source;
    const unsigned char ip[4] = { 192, 168, 0, 9 };
    source.XsetDeviceID(77);
    source.XsetDeviceIP(ip);
    XPellanorDeviceID target;
    fill(target);

    target.XcopyFromIDObject(&source, false);
    EXPECT_EQ(target.XgetDeviceID(), 77u);
    EXPECT_EQ(target.XgetDeviceIPString(), "192.168.0.9");
    EXPECT_EQ(target.XgetDeviceBootID(), 0x5021);
    EXPECT_EQ(target.XgetDeviceLocalPassword(), "local");
    EXPECT_EQ(target.XgetDeviceNetlistHash(), "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(target.XgetDeviceUpgrading());

    // And a Pellanor identity hands only its base part to another family.
    OtherFamilyID base;
    base.XcopyFromIDObject(&target, false);
    EXPECT_TRUE(base.XisTheSameID(&target));
}
