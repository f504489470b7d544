#include "identity/XCantorelleDeviceID.h"
#include "IdentityXmlTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;

namespace
{
const char* const kNewIdentityElement =
    "\n<DEVICE_CANTORELLE ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\""
    " SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\""
    " DANTE_MAC_1=\"00-00-00-00-00-00\" DANTE_IP_1=\"0.0.0.0\" DANTE_GATEWAY_1=\"0.0.0.0\""
    " DANTE_SUBNET_1=\"0.0.0.0\" DANTE_DHCP_1=\"1\""
    " DANTE_MAC_2=\"00-00-00-00-00-00\" DANTE_IP_2=\"0.0.0.0\" DANTE_GATEWAY_2=\"0.0.0.0\""
    " DANTE_SUBNET_2=\"0.0.0.0\" DANTE_DHCP_2=\"1\">\n</DEVICE_CANTORELLE>";

const unsigned char kMac1[6] = { 0x02, 0x00, 0x5E, 0x10, 0x00, 0x01 };
const unsigned char kMac2[6] = { 0x02, 0x00, 0x5E, 0x10, 0x00, 0x02 };
const unsigned char kIP1[4] = { 10, 1, 0, 5 };
const unsigned char kIP2[4] = { 10, 2, 0, 5 };
const unsigned char kGateway[4] = { 10, 1, 0, 1 };
const unsigned char kMask[4] = { 255, 255, 0, 0 };

void fill(XCantorelleDeviceID& id)
{
    id.XsetDeviceID(0x02005E100000ULL);
    id.XsetDeviceModelName(juce::String("CT-8"));
    id.XsetDeviceDante1Mac(kMac1);
    id.XsetDeviceDante1IP(kIP1);
    id.XsetDeviceDante1Gateway(kGateway);
    id.XsetDeviceDante1SubnetMask(kMask);
    id.XsetDeviceDante1DHCPEnabled(false);
    id.XsetDeviceDante2Mac(kMac2);
    id.XsetDeviceDante2IP(kIP2);
    id.XsetDeviceDante2Gateway(kGateway);
    id.XsetDeviceDante2SubnetMask(kMask);
    id.XsetDeviceDante2DHCPEnabled(true);
}

std::unique_ptr<juce::XmlElement> element(const char* attributes)
{
    return parse(std::string("<DEVICE_CANTORELLE ") + attributes + "/>");
}
} // namespace

TEST(CantorelleIdentityXml, NewIdentityWritesBothInterfacesWithDhcpOn)
{
    XCantorelleDeviceID id;
    auto written = writeElement(id);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text, kNewIdentityElement);
}

TEST(CantorelleIdentityXml, FilledIdentityLoadsBack)
{
    XCantorelleDeviceID id;
    fill(id);
    auto written = writeElement(id);
    ASSERT_TRUE(written.ok);
    EXPECT_NE(written.text.find(" DANTE_MAC_1=\"02-00-5E-10-00-01\" DANTE_IP_1=\"10.1.0.5\" DANTE_GATEWAY_1=\"10.1.0.1\""
                                " DANTE_SUBNET_1=\"255.255.0.0\" DANTE_DHCP_1=\"0\" DANTE_MAC_2=\"02-00-5E-10-00-02\""),
              std::string::npos);

    XCantorelleDeviceID loaded;
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_EQ(bytes(loaded.XgetDeviceDante1Mac(), 6), bytes(kMac1, 6));
    EXPECT_EQ(bytes(loaded.XgetDeviceDante1IP(), 4), bytes(kIP1, 4));
    EXPECT_EQ(bytes(loaded.XgetDeviceDante1Gateway(), 4), bytes(kGateway, 4));
    EXPECT_EQ(bytes(loaded.XgetDeviceDante1SubnetMask(), 4), bytes(kMask, 4));
    EXPECT_FALSE(loaded.XgetDeviceDante1DHCPEnabled());
    EXPECT_EQ(bytes(loaded.XgetDeviceDante2Mac(), 6), bytes(kMac2, 6));
    EXPECT_EQ(bytes(loaded.XgetDeviceDante2IP(), 4), bytes(kIP2, 4));
    EXPECT_TRUE(loaded.XgetDeviceDante2DHCPEnabled());
    EXPECT_EQ(loaded.XgetDeviceModelName(), "CT-8");
}

TEST(CantorelleIdentityXml, AttributeValuesLoadAsTheirFieldsHoldThem)
{
    struct Case
    {
        const char* attributes;
        std::function<void(const XCantorelleDeviceID&)> check;
        const char* rewritten; // a piece of the element written after the load, or null
    };
    const Case cases[] = {
        { "ID=\"3\"", [](const XCantorelleDeviceID& id) {
              EXPECT_FALSE(id.XgetDeviceDante1DHCPEnabled());
              EXPECT_FALSE(id.XgetDeviceDante2DHCPEnabled());
              EXPECT_EQ(bytes(id.XgetDeviceDante2Mac(), 6), Bytes(6, 0));
          },
          nullptr },
        // Any non-zero byte reads as on and is written back as it was stored.
        { "DANTE_DHCP_2=\"2\"", [](const XCantorelleDeviceID& id) { EXPECT_TRUE(id.XgetDeviceDante2DHCPEnabled()); },
          " DANTE_DHCP_2=\"2\"" },
        { "DANTE_MAC_1=\"02-00-5G-10-00-01\"", [](const XCantorelleDeviceID& id) {
              EXPECT_EQ(bytes(id.XgetDeviceDante1Mac(), 6), Bytes(6, 0));
          },
          " DANTE_MAC_1=\"00-00-00-00-00-00\"" },
        { "DANTE_IP_2=\"10.2.0\" DANTE_SUBNET_2=\"255.255.0.0\"", [](const XCantorelleDeviceID& id) {
              EXPECT_EQ(bytes(id.XgetDeviceDante2IP(), 4), Bytes(4, 0));
              EXPECT_EQ(bytes(id.XgetDeviceDante2SubnetMask(), 4), bytes(kMask, 4));
          },
          nullptr },
        { "DANTE_DHCP_1=\"256\"", [](const XCantorelleDeviceID& id) { EXPECT_FALSE(id.XgetDeviceDante1DHCPEnabled()); },
          " DANTE_DHCP_1=\"0\"" },
        // A leading plus sign is the number's own.
        { "DANTE_DHCP_1=\"+1\"", [](const XCantorelleDeviceID& id) { EXPECT_TRUE(id.XgetDeviceDante1DHCPEnabled()); },
          " DANTE_DHCP_1=\"1\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        XCantorelleDeviceID id;
        fill(id);
        auto e = element(c.attributes);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(id.XloadDeviceIDXML(e.get()));
        c.check(id);
        if (c.rewritten != nullptr)
        {
            EXPECT_NE(writeElement(id).text.find(c.rewritten), std::string::npos);
        }
    }

    XCantorelleDeviceID id;
    id.XsetDeviceDante2DHCPEnabled(true);
    EXPECT_NE(writeElement(id).text.find(" DANTE_DHCP_2=\"1\""), std::string::npos);
}

TEST(CantorelleIdentityXml, FailuresStopTheWriterAndTheLoader)
{
    XCantorelleDeviceID id;
    fill(id);
    EXPECT_FALSE(id.XloadDeviceIDXMLAttribute(nullptr));
    EXPECT_EQ(bytes(id.XgetDeviceDante1IP(), 4), bytes(kIP1, 4));

    auto full = writeElement(id);
    ASSERT_TRUE(full.ok);
    const auto danteAt = full.text.find(" DANTE_MAC_1=");
    for (rlim_t limit : { rlim_t(danteAt - 1), rlim_t(danteAt + 20), rlim_t(full.text.size() - 1) })
    {
        SCOPED_TRACE(limit);
        auto cut = writeElement(id, limit);
        EXPECT_FALSE(cut.ok);
        EXPECT_EQ(cut.text, full.text.substr(0, limit));
    }
}

TEST(CantorelleIdentity, DanteSettingsTakeNoPartInComparisonOrCopy)
{
    XCantorelleDeviceID a, b;
    fill(a);
    fill(b);
    const unsigned char other[4] = { 192, 0, 2, 1 };
    b.XsetDeviceDante2IP(other);
    b.XsetDeviceDante1DHCPEnabled(true);
    EXPECT_TRUE(a.XisTheSameID(&b));

    XCantorelleDeviceID target;
    target.XcopyFromIDObject(&b, false);
    EXPECT_EQ(target.XgetDeviceID(), b.XgetDeviceID());
    EXPECT_EQ(target.XgetDeviceModelName(), "CT-8");
    EXPECT_EQ(bytes(target.XgetDeviceDante2IP(), 4), Bytes(4, 0));
    EXPECT_TRUE(target.XgetDeviceDante1DHCPEnabled());

    // The base part still counts.
    b.XsetDeviceModelName(juce::String("CT-16"));
    EXPECT_FALSE(a.XisTheSameID(&b));
}
