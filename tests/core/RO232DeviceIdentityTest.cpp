#include "identity/XIP232DeviceID.h"
#include "CapturedLog.h"
#include "IdentityXmlTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dravik::test;
using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;

namespace
{
const char* const kNewIdentityElement =
    "\n<DEVICE_RO232 ID=\"0\" NAME=\"VKS-410\" MODEL_NAME=\"VKS-410\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\""
    " GATEWAY=\"0.0.0.0\" SUBNET_MASK=\"0.0.0.0\" DHCP=\"0\""
    " RO232_VER=\"0\" TARGET_IP=\"0.0.0.0\" TARGET_PORT=\"0\" DEVICE_PORT=\"0\" RO232_MODE=\"2\""
    " BAUDRATE=\"115200\" RO232_PARAM=\"3\" RO232_ID=\"0\" RO232_IDTYPE=\"0\">\n</DEVICE_RO232>";

const unsigned char kTarget[4] = { 192, 168, 0, 200 };

void fill(XIP232DeviceID& id)
{
    id.XsetDeviceID(0x00AB00000001ULL);
    id.XsetVersionStatus(0x21);
    id.XsetTargetIP(kTarget);
    id.XsetTargetPort(50000);
    id.XsetDevicePort(1500);
    id.XsetMode(1);
    id.XsetBaudRate(9600);
    id.XsetCommParam(7);
    id.XsetID(300);
    id.XsetIDType(2);
}

class OtherFamilyID : public XDeviceID
{
};

std::unique_ptr<juce::XmlElement> element(const char* attributes)
{
    return parse(std::string("<DEVICE_RO232 ") + attributes + "/>");
}

/** Leaves no access code behind for the next test. */
class AdapterPasswordTest : public LogCaptureTest
{
protected:
    ~AdapterPasswordTest() override { XIP232DeviceID::XclearAdapterPassword(); }
};
} // namespace

// ---- XML ------------------------------------------------------------------------------------

TEST(RO232IdentityXml, NewIdentityWritesTheAdapterDefaults)
{
    XIP232DeviceID id;
    EXPECT_EQ(id.XgetDeviceVersion(), "");
    EXPECT_EQ(id.XgetTargetIPString(), "");
    EXPECT_FALSE(id.XgetDeviceDHCPEnabled());
    auto written = writeElement(id);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text, kNewIdentityElement);
}

TEST(RO232IdentityXml, FilledIdentityLoadsBackWithItsTextsRebuilt)
{
    XIP232DeviceID id;
    fill(id);
    auto written = writeElement(id);
    ASSERT_TRUE(written.ok);
    EXPECT_NE(written.text.find(" RO232_VER=\"33\" TARGET_IP=\"192.168.0.200\" TARGET_PORT=\"50000\" DEVICE_PORT=\"1500\""
                                " RO232_MODE=\"1\" BAUDRATE=\"9600\" RO232_PARAM=\"7\" RO232_ID=\"300\" RO232_IDTYPE=\"2\">"),
              std::string::npos);

    XIP232DeviceID loaded;
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_TRUE(loaded.XisTheSameID(&id));
    EXPECT_EQ(loaded.XgetDeviceVersion(), "2.1");
    EXPECT_EQ(loaded.XgetTargetIPString(), "192.168.0.200");
    EXPECT_EQ(loaded.XgetTargetPort(), 50000);
    EXPECT_EQ(loaded.XgetBaudRate(), 9600u);
}

TEST(RO232IdentityXml, AttributeValuesLoadAsTheirFieldsHoldThem)
{
    struct Case
    {
        const char* attributes;
        std::function<void(const XIP232DeviceID&)> check;
    };
    const Case cases[] = {
        // Missing attributes load as 0, not as the construction defaults.
        { "ID=\"1\"", [](const XIP232DeviceID& id) {
              EXPECT_EQ(id.XgetMode(), 0);
              EXPECT_EQ(id.XgetBaudRate(), 0u);
              EXPECT_EQ(id.XgetCommParam(), 0);
              EXPECT_EQ(id.XgetVersionStatus(), 0);
              EXPECT_EQ(id.XgetDeviceVersion(), "0.0");
              EXPECT_EQ(id.XgetTargetIPString(), "0.0.0.0");
          } },
        // Each field keeps the low bits that fit it.
        { "RO232_MODE=\"258\" RO232_ID=\"70000\" TARGET_PORT=\"65536\" RO232_VER=\"289\"", [](const XIP232DeviceID& id) {
              EXPECT_EQ(id.XgetMode(), 2);
              EXPECT_EQ(id.XgetID(), 4464);
              EXPECT_EQ(id.XgetTargetPort(), 0);
              EXPECT_EQ(id.XgetVersionStatus(), 0x21);
              EXPECT_EQ(id.XgetDeviceVersion(), "2.1");
          } },
        { "TARGET_IP=\"192.168.0.300\"", [](const XIP232DeviceID& id) {
              EXPECT_EQ(bytes(id.XgetTargetIP(), 4), Bytes(4, 0));
              EXPECT_EQ(id.XgetTargetIPString(), "0.0.0.0");
          } },
        { "BAUDRATE=\"4294967295\" RO232_VER=\"26\"", [](const XIP232DeviceID& id) {
              EXPECT_EQ(id.XgetBaudRate(), 4294967295u);
              EXPECT_EQ(id.XgetDeviceVersion(), "1.10");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        XIP232DeviceID id;
        fill(id);
        auto e = element(c.attributes);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(id.XloadDeviceIDXML(e.get()));
        c.check(id);
    }
}

TEST(RO232IdentityXml, FailuresStopTheWriterAndTheLoader)
{
    XIP232DeviceID id;
    fill(id);
    EXPECT_FALSE(id.XloadDeviceIDXMLAttribute(nullptr));
    EXPECT_EQ(id.XgetTargetPort(), 50000);

    auto full = writeElement(id);
    ASSERT_TRUE(full.ok);
    const auto adapterAt = full.text.find(" RO232_VER=");
    for (rlim_t limit : { rlim_t(adapterAt - 1), rlim_t(adapterAt + 1), rlim_t(full.text.size() - 1) })
    {
        SCOPED_TRACE(limit);
        auto cut = writeElement(id, limit);
        EXPECT_FALSE(cut.ok);
        EXPECT_EQ(cut.text, full.text.substr(0, limit));
    }
}

// ---- Version text ---------------------------------------------------------------------------

TEST(RO232Identity, VersionTextFollowsTheVersionStatus)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        { 0x21, "2.1" }, { 0x1A, "1.10" }, { 0xFF, "15.15" }, { 0x00, "0.0" },
    };
    for (const auto& [status, text] : cases)
    {
        XIP232DeviceID id;
        id.XsetVersionStatus(status);
        EXPECT_EQ(id.XgetDeviceVersion(), text);
        EXPECT_EQ(id.XgetVersionStatus(), status);
        // Through the base pointer too: the adapter's version, not the base text.
        const XDeviceID& base = id;
        EXPECT_EQ(base.XgetDeviceVersion(), text);
    }
}

// ---- Comparison and copy --------------------------------------------------------------------

TEST(RO232IdentityCompare, EveryAdapterSettingCounts)
{
    struct Case
    {
        const char* what;
        std::function<void(XIP232DeviceID&)> change;
    };
    const unsigned char other[4] = { 10, 0, 0, 1 };
    const Case cases[] = {
        { "version", [](auto& id) { id.XsetVersionStatus(0x22); } },
        { "target ip", [&](auto& id) { id.XsetTargetIP(other); } },
        { "target port", [](auto& id) { id.XsetTargetPort(50001); } },
        { "device port", [](auto& id) { id.XsetDevicePort(1501); } },
        { "mode", [](auto& id) { id.XsetMode(2); } },
        { "baud rate", [](auto& id) { id.XsetBaudRate(19200); } },
        { "comm param", [](auto& id) { id.XsetCommParam(3); } },
        { "id", [](auto& id) { id.XsetID(301); } },
        { "id type", [](auto& id) { id.XsetIDType(0); } },
        { "base part", [](auto& id) { id.XsetDeviceDHCPEnabled(true); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XIP232DeviceID a, b;
        fill(a);
        fill(b);
        ASSERT_TRUE(a.XisTheSameID(&b));
        c.change(b);
        EXPECT_FALSE(a.XisTheSameID(&b));
        EXPECT_FALSE(b.XisTheSameID(&a));
    }
}

TEST(RO232IdentityCompare, OtherFamiliesAndNullAreNeverTheSame)
{
    XIP232DeviceID adapter;
    OtherFamilyID other;
    other.XcopyFromIDObject(&adapter, false);
    ASSERT_TRUE(other.XisTheSameID(&adapter));
    EXPECT_FALSE(adapter.XisTheSameID(&other));
    EXPECT_FALSE(adapter.XisTheSameID(nullptr));
}

TEST(RO232IdentityCopy, AdapterFieldsAndTheirTextsAreCopied)
{
    XIP232DeviceID source, target;
    fill(source);
    target.XcopyFromIDObject(&source, true);
    EXPECT_TRUE(target.XisTheSameID(&source));
    EXPECT_EQ(target.XgetDeviceVersion(), "2.1");
    EXPECT_EQ(target.XgetTargetIPString(), "192.168.0.200");
    EXPECT_EQ(target.XgetDeviceID(), 0x00AB00000001ULL);
}

TEST(RO232IdentityCopy, FromAnotherFamilyOnlyTheBasePartChanges)
{
    OtherFamilyID source;
    source.XsetDeviceID(5);
    source.XsetDeviceName(juce::String("Other"));
    XIP232DeviceID target;
    fill(target);
    target.XcopyFromIDObject(&source, false);
    EXPECT_EQ(target.XgetDeviceID(), 5u);
    EXPECT_EQ(target.XgetDeviceName(), "Other");
    EXPECT_EQ(target.XgetTargetPort(), 50000);
    EXPECT_EQ(target.XgetDeviceVersion(), "2.1");
    EXPECT_EQ(target.XgetBaudRate(), 9600u);
}

TEST(RO232Identity, HeldByReferenceCountAndDeletedThroughTheBase)
{
    juce::ReferenceCountedObjectPtr<XIP232DeviceID> held(new XIP232DeviceID());
    EXPECT_EQ(held->getReferenceCount(), 1);
    std::unique_ptr<XDeviceID> owned = std::make_unique<XIP232DeviceID>();
    EXPECT_EQ(owned->XgetDeviceModelName(), "VKS-410");
    EXPECT_EQ(XIP232DeviceID::C_defaultIPAddressString, "0.0.0.0");
}

// ---- The access code ------------------------------------------------------------------------

TEST_F(AdapterPasswordTest, CodeIsUnsetUntilConfiguredAndTakesOnlySixDigits)
{
    unsigned char code[6] = { 'x', 'x', 'x', 'x', 'x', 'x' };
    EXPECT_FALSE(XIP232DeviceID::XhasAdapterPassword());
    EXPECT_FALSE(XIP232DeviceID::XgetAdapterPassword(code));
    EXPECT_EQ(bytes(code, 6), Bytes(6, 'x'));

    ASSERT_TRUE(XIP232DeviceID::XsetAdapterPassword("504913"));
    ASSERT_TRUE(XIP232DeviceID::XgetAdapterPassword(code));
    EXPECT_EQ(bytes(code, 6), (Bytes { '5', '0', '4', '9', '1', '3' }));

    // Refused texts leave the code as it was, and the refusal does not show the text.
    for (const char* bad : { "50491", "5049133", "50491a", " 504913", "" })
    {
        SCOPED_TRACE(bad);
        bool accepted = true;
        auto lines = capturedLog([&] { accepted = XIP232DeviceID::XsetAdapterPassword(bad); });
        EXPECT_FALSE(accepted);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "ERROR  ");
        if (*bad != 0)
        {
            EXPECT_EQ(lines[0].message.find(bad), std::string::npos);
        }
        ASSERT_TRUE(XIP232DeviceID::XgetAdapterPassword(code));
        EXPECT_EQ(bytes(code, 6), (Bytes { '5', '0', '4', '9', '1', '3' }));
    }

    // A good code is taken without a log line.
    EXPECT_TRUE(capturedLog([] { EXPECT_TRUE(XIP232DeviceID::XsetAdapterPassword("000111")); }).empty());

    XIP232DeviceID::XclearAdapterPassword();
    EXPECT_FALSE(XIP232DeviceID::XhasAdapterPassword());
    EXPECT_FALSE(XIP232DeviceID::XgetAdapterPassword(code));
}
