/*
 * Checks how a Dante device identity is saved to XML, loaded, compared, copied and guarded against
 * bad interface indexes. Most cases start from fill, which moves the fields away from their
 * defaults, so that a field that was skipped, reset or mixed up with another shows in the result.
 * XML cases either write an identity and parse the text again or load a hand-written DEVICE_DANTE
 * element. The number of interfaces is kept apart from the storage for two of them: it decides
 * which entries are loaded, written, compared and copied, while the storage decides which indexes
 * the accessors accept.
 */
#include "identity/XDanteDeviceID.h"
#include "CapturedLog.h"
#include "IdentityXmlTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace dravik::test;
using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;
using List = XDanteDeviceID::NumberList;

namespace
{
// The part of the element that comes from the base identity, left open so that a test can append
// the Dante attributes. DHCP is written as a digit here, unlike the TRUE and FALSE of the Dante
// interfaces.
const char* const kBaseOfNewIdentity =
    "\n<DEVICE_DANTE ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\""
    " SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\"";

// The two hardware addresses differ in the last byte only, and the two IP addresses differ as
// well, so that exchanged interfaces are noticed. Mask, gateway and DNS are shared by both.
const unsigned char kMac0[6] = { 0x00, 0x1D, 0xC1, 0x0A, 0x0B, 0x00 };
const unsigned char kMac1[6] = { 0x00, 0x1D, 0xC1, 0x0A, 0x0B, 0x01 };
const unsigned char kIP0[4] = { 169, 254, 10, 1 };
const unsigned char kIP1[4] = { 172, 16, 0, 5 };
const unsigned char kMask[4] = { 255, 255, 0, 0 };
const unsigned char kGateway[4] = { 169, 254, 0, 1 };
const unsigned char kDns[4] = { 1, 1, 1, 1 };

List listOf(std::initializer_list<unsigned long long> values)
{
    List list;
    for (auto v : values)
        list.add(v);
    return list;
}

/** Every field away from its default, with two interfaces. */
void fill(XDanteDeviceID& id)
{
    id.XsetDeviceID(0x001DC10A0B00ULL);
    id.XsetDeviceName(juce::String("Stagebox"));
    // Written to XML in decimal: 0x1DC1 is 7617, and the capability 0x12 below is 18.
    id.XsetDanteDeviceManufacturerID(0x1DC1);
    id.XsetDanteDeviceModelID(42);
    id.XsetDanteDeviceVendor(juce::String("Vendor"));
    id.XsetDanteDeviceProductType(juce::String("Box"));
    id.XsetDanteDeviceProductVersion("1.0");
    id.XsetDanteDeviceModelName(juce::String("SB-16"));
    id.XsetDanteDeviceSWVersion("4.2.1");
    id.XsetDanteDeviceFWVersion("4.1.0");
    id.XsetDanteDeviceSRate(48000);
    auto rates = listOf({ 44100, 48000 });
    id.XsetDanteDeviceAvailableSRate(rates);
    id.XsetDanteDeviceEnc(24);
    auto encodings = listOf({ 16, 24, 32 });
    id.XsetDanteDeviceAvailableEnc(encodings);
    id.XsetDanteDeviceCapability(0x12);
    id.XsetDanteDeviceClockPreferredMaster(true);
    id.XsetDanteDeviceClockSlaveOnly(true);
    id.XsetDanteNumOfInput(16);
    id.XsetDanteNumOfOutput(8);
    id.XsetDanteNumOfInterface(2);
    id.XsetDanteDeviceMac(0, kMac0);
    id.XsetDanteDeviceIP(0, kIP0);
    id.XsetDanteDeviceSubnetMask(0, kMask);
    id.XsetDanteDeviceGateway(0, kGateway);
    id.XsetDanteDeviceDNS(0, kDns);
    // Off here and on for interface 1, so that neither a constant answer nor swapped entries can
    // pass.
    id.XsetDanteDeviceDHCP(0, false);
    id.XsetDanteDeviceMac(1, kMac1);
    id.XsetDanteDeviceIP(1, kIP1);
    id.XsetDanteDeviceSubnetMask(1, kMask);
    id.XsetDanteDeviceGateway(1, kGateway);
    id.XsetDanteDeviceDNS(1, kDns);
    id.XsetDanteDeviceDHCP(1, true);
}

// An identity that is an XDeviceID but no XDanteDeviceID and adds nothing of its own. It lets the
// tests reach the paths taken when the other object belongs to a different family.
class OtherFamilyID : public XDeviceID
{
};

// The attributes go into the text as they are, so special characters must already be escaped. Base
// attributes that a case does not name are missing from the element as well.
std::unique_ptr<juce::XmlElement> element(const char* attributes)
{
    return parse(std::string("<DEVICE_DANTE ") + attributes + "/>");
}

// Copies the list into a standard vector, which the test macros can compare and print.
std::vector<unsigned long long> entries(const List& list)
{
    return std::vector<unsigned long long>(list.begin(), list.end());
}
} // namespace

// ---- XML ------------------------------------------------------------------------------------

TEST(DanteIdentityXml, NewIdentityWritesOnlyTheNumbersAndTheEmptyLists)
{
    XDanteDeviceID id;
    auto written = writeElement(id);
    EXPECT_TRUE(written.ok);
    // What is left out matters as much as what is written: empty texts, zero manufacturer and
    // model ids and clock flags that are off give no attribute, and with no interfaces there are
    // no numbered ones. The other numbers appear as 0 and both lists appear even when empty.
    EXPECT_EQ(written.text, std::string(kBaseOfNewIdentity)
                                + " DANTE_SRATE=\"0\" DANTE_ENC=\"0\" DANTE_CAP_MASK=\"0\" DANTE_NUM_IN=\"0\""
                                  " DANTE_NUM_OUT=\"0\" DANTE_NUM_INTERFACE=\"0\" DANTE_AVAIL_SRATE=\"\""
                                  " DANTE_AVAIL_ENC=\"\">\n</DEVICE_DANTE>");
}

TEST(DanteIdentityXml, FilledIdentityWritesInterfacesTogetherBeforeTheListsAndLoadsBack)
{
    XDanteDeviceID id;
    fill(id);
    auto written = writeElement(id);
    ASSERT_TRUE(written.ok);
    auto e = parse(written.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTagName(), "DEVICE_DANTE");

    auto attributes = attributesOf(*e);
    // Skips the base attributes: the six that a new identity writes and the device name that fill
    // sets. Another base attribute in the output would shift this range, and the comparison below
    // would fail.
    const std::vector<std::pair<std::string, std::string>> dante(attributes.begin() + 7, attributes.end());
    // The order counts, since whole vectors are compared: all attributes of interface 0, then all
    // of interface 1, and the two lists last.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "DANTE_MANUFACTURER_ID", "7617" },
        { "DANTE_MODEL_ID", "42" },
        { "DANTE_VENDOR_NAME", "Vendor" },
        { "DANTE_PRODUCT_TYPE", "Box" },
        { "DANTE_PRODUCT_VERSION", "1.0" },
        { "DANTE_MODEL_NAME", "SB-16" },
        { "DANTE_SW_VERSION", "4.2.1" },
        { "DANTE_FW_VERSION", "4.1.0" },
        { "DANTE_SRATE", "48000" },
        { "DANTE_ENC", "24" },
        { "DANTE_CAP_MASK", "18" },
        { "DANTE_CLOCK_PREFERRED_MASTER", "TRUE" },
        { "DANTE_CLOCK_SLAVE_ONLY", "TRUE" },
        { "DANTE_NUM_IN", "16" },
        { "DANTE_NUM_OUT", "8" },
        { "DANTE_NUM_INTERFACE", "2" },
        { "DANTE_MAC_ADDRESS_0", "00-1D-C1-0A-0B-00" },
        { "DANTE_IP_ADDRESS_0", "169.254.10.1" },
        { "DANTE_SUBNET_0", "255.255.0.0" },
        { "DANTE_GATEWAY_0", "169.254.0.1" },
        { "DANTE_DNS_0", "1.1.1.1" },
        { "DANTE_DHCP_0", "FALSE" },
        { "DANTE_MAC_ADDRESS_1", "00-1D-C1-0A-0B-01" },
        { "DANTE_IP_ADDRESS_1", "172.16.0.5" },
        { "DANTE_SUBNET_1", "255.255.0.0" },
        { "DANTE_GATEWAY_1", "169.254.0.1" },
        { "DANTE_DNS_1", "1.1.1.1" },
        { "DANTE_DHCP_1", "TRUE" },
        { "DANTE_AVAIL_SRATE", "44100 48000" },
        { "DANTE_AVAIL_ENC", "16 24 32" },
    };
    EXPECT_EQ(dante, expected);

    XDanteDeviceID loaded;
    ASSERT_TRUE(loaded.XloadDeviceIDXML(e.get()));
    // Covers the base part and the interfaces in one step. It cannot show a lost manufacturer id,
    // model id or list, so those are read one by one below.
    EXPECT_TRUE(loaded.XisTheSameID(&id));
    // Fields that take no part in the comparison load back as well.
    EXPECT_EQ(loaded.XgetDanteDeviceManufacturerID(), 0x1DC1u);
    EXPECT_EQ(loaded.XgetDanteDeviceModelID(), 42u);
    EXPECT_EQ(entries(loaded.XgetDanteDeviceAvailableSRate()), (std::vector<unsigned long long> { 44100, 48000 }));
    EXPECT_EQ(entries(loaded.XgetDanteDeviceAvailabeEnc()), (std::vector<unsigned long long> { 16, 24, 32 }));
    EXPECT_EQ(bytes(loaded.XgetDanteDeviceDNS(1), 4), bytes(kDns, 4));
    EXPECT_TRUE(loaded.XgetDanteDeviceDHCP(1));
    EXPECT_FALSE(loaded.XgetDanteDeviceDHCP(0));
}

TEST(DanteIdentityXml, UnsignedNumbersSurviveSaveAndLoadWithTheirTopBitSet)
{
    // Values from 2^63 up do not fit a signed 64-bit number. The small offsets also expose a
    // detour through floating point, where 2^63 + 5 would lose its 5.
    const unsigned long long top64 = 0x8000000000000000ULL;
    const unsigned long long all64 = 0xFFFFFFFFFFFFFFFFULL;
    XDanteDeviceID id;
    id.XsetDeviceID(top64 + 5);
    // The same check for a 32-bit field: 2^31 + 1 is 2147483649 and would turn negative as a
    // signed int.
    id.XsetDanteDeviceCapability(0x80000001u);
    id.XsetDanteDeviceManufacturerID(top64);
    id.XsetDanteDeviceModelID(all64);
    id.XsetDanteDeviceSRate(all64 - 1);
    id.XsetDanteDeviceEnc(top64 + 1);
    auto rates = listOf({ all64, 48000 });
    id.XsetDanteDeviceAvailableSRate(rates);

    auto written = writeElement(id);
    // The space before the name keeps the search from matching the end of a longer one such as
    // DANTE_MODEL_ID.
    EXPECT_NE(written.text.find(" ID=\"9223372036854775813\""), std::string::npos);
    EXPECT_NE(written.text.find(" DANTE_CAP_MASK=\"2147483649\""), std::string::npos);
    EXPECT_NE(written.text.find(" DANTE_MODEL_ID=\"18446744073709551615\""), std::string::npos);

    XDanteDeviceID loaded;
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_EQ(loaded.XgetDeviceID(), top64 + 5);
    EXPECT_EQ(loaded.XgetDanteDeviceCapability(), 0x80000001u);
    EXPECT_EQ(loaded.XgetDanteDeviceManufacturerID(), top64);
    EXPECT_EQ(loaded.XgetDanteDeviceModelID(), all64);
    EXPECT_EQ(loaded.XgetDanteDeviceSRate(), all64 - 1);
    EXPECT_EQ(loaded.XgetDanteDeviceEnc(), top64 + 1);
    EXPECT_EQ(entries(loaded.XgetDanteDeviceAvailableSRate()), (std::vector<unsigned long long> { all64, 48000 }));
    EXPECT_TRUE(loaded.XisTheSameID(&id));
}

TEST(DanteIdentityXml, AttributeValuesLoadAsTheirFieldsHoldThem)
{
    struct Case
    {
        const char* attributes;
        std::function<void(const XDanteDeviceID&)> check;
    };
    const Case cases[] = {
        { "DANTE_AVAIL_SRATE=\"48000  96000\" DANTE_AVAIL_ENC=\"\"", [](const XDanteDeviceID& id) {
              // Two spaces in a row enclose an empty item, which is read as 0, so the list gets
              // three entries. An entirely empty text gives an empty list and not a single 0.
              EXPECT_EQ(entries(id.XgetDanteDeviceAvailableSRate()), (std::vector<unsigned long long> { 48000, 0, 96000 }));
              EXPECT_TRUE(id.XgetDanteDeviceAvailabeEnc().isEmpty());
          } },
        // Missing attributes give zero, empty or off; a missing list is empty.
        { "DANTE_NUM_INTERFACE=\"2\"", [](const XDanteDeviceID& id) {
              EXPECT_EQ(id.XgetDanteDeviceManufacturerID(), 0u);
              EXPECT_EQ(id.XgetDanteDeviceVendor(), "");
              EXPECT_EQ(id.XgetDanteNumOfInput(), 0);
              EXPECT_FALSE(id.XgetDanteDeviceClockPreferredMaster());
              EXPECT_TRUE(id.XgetDanteDeviceAvailableSRate().isEmpty());
              EXPECT_EQ(bytes(id.XgetDanteDeviceMac(0), 6), Bytes(6, 0));
              EXPECT_EQ(bytes(id.XgetDanteDeviceIP(1), 4), Bytes(4, 0));
              EXPECT_FALSE(id.XgetDanteDeviceDHCP(1));
          } },
        { "DANTE_CLOCK_PREFERRED_MASTER=\"true\" DANTE_CLOCK_SLAVE_ONLY=\"True\" DANTE_NUM_INTERFACE=\"1\" DANTE_DHCP_0=\"1\"",
          [](const XDanteDeviceID& id) {
              // A flag is on only for the exact text that the writer uses, TRUE. Neither
              // lower-case true nor 1 turns it on.
              EXPECT_FALSE(id.XgetDanteDeviceClockPreferredMaster());
              EXPECT_FALSE(id.XgetDanteDeviceDHCP(0));
          } },
        // A malformed address clears only its own entry.
        { "DANTE_NUM_INTERFACE=\"1\" DANTE_IP_ADDRESS_0=\"169.254.10\" DANTE_SUBNET_0=\"255.255.0.0\"",
          [](const XDanteDeviceID& id) {
              EXPECT_EQ(bytes(id.XgetDanteDeviceIP(0), 4), Bytes(4, 0));
              EXPECT_EQ(bytes(id.XgetDanteDeviceSubnetMask(0), 4), bytes(kMask, 4));
          } },
        // Three interfaces: the two that have storage load, the number stays 3.
        { "DANTE_NUM_INTERFACE=\"3\" DANTE_IP_ADDRESS_0=\"10.0.0.1\" DANTE_IP_ADDRESS_1=\"10.0.0.2\""
          " DANTE_IP_ADDRESS_2=\"10.0.0.3\"",
          [](const XDanteDeviceID& id) {
              EXPECT_EQ(id.XgetDanteNumOfInterface(), 3);
              EXPECT_EQ(bytes(id.XgetDanteDeviceIP(0), 4), (Bytes { 10, 0, 0, 1 }));
              EXPECT_EQ(bytes(id.XgetDanteDeviceIP(1), 4), (Bytes { 10, 0, 0, 2 }));
          } },
        // A leading plus sign is the number's own, in the lists too.
        { "DANTE_SRATE=\"+48000\" DANTE_MANUFACTURER_ID=\" +7\" DANTE_CAP_MASK=\"+3\" DANTE_NUM_IN=\"+4\""
          " DANTE_AVAIL_SRATE=\"+44100 48000\"",
          [](const XDanteDeviceID& id) {
              // Leading white space before the sign is accepted too, as " +7" shows.
              EXPECT_EQ(id.XgetDanteDeviceSRate(), 48000u);
              EXPECT_EQ(id.XgetDanteDeviceManufacturerID(), 7u);
              EXPECT_EQ(id.XgetDanteDeviceCapability(), 3u);
              EXPECT_EQ(id.XgetDanteNumOfInput(), 4);
              EXPECT_EQ(entries(id.XgetDanteDeviceAvailableSRate()), (std::vector<unsigned long long> { 44100, 48000 }));
          } },
        // Negative counts keep their sign.
        { "DANTE_NUM_IN=\"-4\" DANTE_NUM_OUT=\"x\"", [](const XDanteDeviceID& id) {
              // Text that is no number gives 0, and the load as a whole still succeeds.
              EXPECT_EQ(id.XgetDanteNumOfInput(), -4);
              EXPECT_EQ(id.XgetDanteNumOfOutput(), 0);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        XDanteDeviceID id;
        // The identity is filled before the load, so a zero or empty result proves that the loader
        // reset the field and did not merely leave a default in place.
        fill(id);
        auto e = element(c.attributes);
        ASSERT_NE(e, nullptr);
        // The result does not judge the values: malformed addresses and numbers still give true.
        EXPECT_TRUE(id.XloadDeviceIDXML(e.get()));
        c.check(id);
    }
}

TEST(DanteIdentityXml, EntriesAtOrAboveTheNumberOfInterfacesAreNeitherLoadedNorWritten)
{
    XDanteDeviceID id;
    fill(id);
    // The number drops from 2 to 1 while the element still carries attributes for interface 1,
    // which the loader must pass over.
    auto e = element("DANTE_NUM_INTERFACE=\"1\" DANTE_IP_ADDRESS_1=\"10.0.0.2\" DANTE_DHCP_1=\"FALSE\"");
    ASSERT_TRUE(id.XloadDeviceIDXML(e.get()));
    // Interface 1 keeps what it held before.
    EXPECT_EQ(bytes(id.XgetDanteDeviceIP(1), 4), bytes(kIP1, 4));
    // The accessor still answers for index 1 although the number of interfaces is now 1.
    EXPECT_TRUE(id.XgetDanteDeviceDHCP(1));

    auto text = writeElement(id).text;
    EXPECT_NE(text.find(" DANTE_DHCP_0="), std::string::npos);
    // All attributes of an interface end in its index, so this one search covers address, mask,
    // gateway, DNS and DHCP of interface 1.
    EXPECT_EQ(text.find("_1="), std::string::npos);

    // Raising the number brings the stored entry 1 back into the output with its values from fill.
    // The number is written as 3, but only the two entries with storage follow it.
    id.XsetDanteNumOfInterface(3);
    text = writeElement(id).text;
    EXPECT_NE(text.find(" DANTE_NUM_INTERFACE=\"3\""), std::string::npos);
    EXPECT_NE(text.find(" DANTE_DHCP_1=\"TRUE\""), std::string::npos);
    EXPECT_EQ(text.find("_2="), std::string::npos);
}

TEST(DanteIdentityXml, ALoadLeavesNoTraceOfThePreviousElement)
{
    XDanteDeviceID id;
    auto first = element("DANTE_VENDOR_NAME=\"A\" DANTE_AVAIL_SRATE=\"44100 48000\" DANTE_AVAIL_ENC=\"16\" DANTE_MODEL_ID=\"3\"");
    auto second = element("DANTE_AVAIL_SRATE=\"96000\"");
    ASSERT_TRUE(id.XloadDeviceIDXML(first.get()));
    ASSERT_TRUE(id.XloadDeviceIDXML(second.get()));
    // The list is replaced and not appended to; otherwise 44100 and 48000 would stand before
    // 96000.
    EXPECT_EQ(entries(id.XgetDanteDeviceAvailableSRate()), (std::vector<unsigned long long> { 96000 }));
    EXPECT_TRUE(id.XgetDanteDeviceAvailabeEnc().isEmpty());
    EXPECT_EQ(id.XgetDanteDeviceVendor(), "");
    EXPECT_EQ(id.XgetDanteDeviceModelID(), 0u);
}

TEST(DanteIdentityXml, TextsAreEscapedAndZeroIdsLeftOut)
{
    XDanteDeviceID id;
    id.XsetDanteDeviceVendor(juce::String("A&B \"Audio\""));
    id.XsetDanteDeviceModelID(9);
    auto text = writeElement(id).text;
    EXPECT_NE(text.find(" DANTE_VENDOR_NAME=\"A&amp;B &quot;Audio&quot;\""), std::string::npos);
    EXPECT_EQ(text.find("DANTE_MANUFACTURER_ID"), std::string::npos);

    XDanteDeviceID loaded;
    // An id of zero is not in the text, so the loader has to take the missing attribute as 0.
    // Without that reset this 5 would survive the load.
    loaded.XsetDanteDeviceManufacturerID(5);
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_EQ(loaded.XgetDanteDeviceVendor(), "A&B \"Audio\"");
    EXPECT_EQ(loaded.XgetDanteDeviceManufacturerID(), 0u);
    EXPECT_EQ(loaded.XgetDanteDeviceModelID(), 9u);
}

TEST(DanteIdentityXml, FailuresStopTheWriterAndTheLoader)
{
    XDanteDeviceID id;
    fill(id);
    // A null element is refused before anything is cleared, which is why the vendor is still
    // there.
    EXPECT_FALSE(id.XloadDeviceIDXMLAttribute(nullptr));
    EXPECT_EQ(id.XgetDanteDeviceVendor(), "Vendor");

    auto full = writeElement(id);
    ASSERT_TRUE(full.ok);
    const auto listAt = full.text.find(" DANTE_AVAIL_SRATE=");
    ASSERT_NE(listAt, std::string::npos);
    // Three places to run out of room: within the base attributes, within the name of the first
    // list attribute, and two characters before the end, inside the closing tag.
    for (rlim_t limit : { rlim_t(40), rlim_t(listAt + 2), rlim_t(full.text.size() - 2) })
    {
        SCOPED_TRACE(limit);
        auto cut = writeElement(id, limit);
        EXPECT_FALSE(cut.ok);
        // The text must be an exact prefix of the full output, so nothing may be dropped or added
        // ahead of the cut.
        EXPECT_EQ(cut.text, full.text.substr(0, limit));
        EXPECT_EQ(cut.text.find("</DEVICE_DANTE>"), std::string::npos);
    }
}

// ---- Setters and interfaces -----------------------------------------------------------------

class DanteIdentityLog : public LogCaptureTest
{
};

TEST_F(DanteIdentityLog, BadInterfaceIndexesAreLoggedAndRefused)
{
    XDanteDeviceID id;
    fill(id);
    // Six bytes are enough for a hardware address, and the setters for four-byte addresses can
    // share the array.
    const unsigned char ones[6] = { 1, 1, 1, 1, 1, 1 };
    const struct
    {
        const char* operation;
        // Setters have no answer, so their entries return true and prove nothing by themselves;
        // the log line and the comparison after the loop check them. The DHCP getter has no empty
        // result and answers false instead.
        std::function<bool(XDanteDeviceID&, int)> call; // true: the call answered "nothing"
    } cases[] = {
        { "XgetDanteDeviceMac", [](auto& d, int i) { return ! d.XgetDanteDeviceMac(i).has_value(); } },
        { "XgetDanteDeviceIP", [](auto& d, int i) { return ! d.XgetDanteDeviceIP(i).has_value(); } },
        { "XgetDanteDeviceSubnetMask", [](auto& d, int i) { return ! d.XgetDanteDeviceSubnetMask(i).has_value(); } },
        { "XgetDanteDeviceGateway", [](auto& d, int i) { return ! d.XgetDanteDeviceGateway(i).has_value(); } },
        { "XgetDanteDeviceDNS", [](auto& d, int i) { return ! d.XgetDanteDeviceDNS(i).has_value(); } },
        { "XgetDanteDeviceDHCP", [](auto& d, int i) { return ! d.XgetDanteDeviceDHCP(i); } },
        { "XsetDanteDeviceMac", [&](auto& d, int i) { d.XsetDanteDeviceMac(i, ones); return true; } },
        { "XsetDanteDeviceIP", [&](auto& d, int i) { d.XsetDanteDeviceIP(i, ones); return true; } },
        { "XsetDanteDeviceSubnetMask", [&](auto& d, int i) { d.XsetDanteDeviceSubnetMask(i, ones); return true; } },
        { "XsetDanteDeviceGateway", [&](auto& d, int i) { d.XsetDanteDeviceGateway(i, ones); return true; } },
        { "XsetDanteDeviceDNS", [&](auto& d, int i) { d.XsetDanteDeviceDNS(i, ones); return true; } },
        { "XsetDanteDeviceDHCP", [](auto& d, int i) { d.XsetDanteDeviceDHCP(i, false); return true; } },
    };
    // 2 is the first index past the storage, and -1 lies below it.
    for (const auto& c : cases)
        for (int index : { 2, -1 })
        {
            SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(index));
            bool refused = false;
            auto lines = capturedLog([&] { refused = c.call(id, index); });
            EXPECT_TRUE(refused);
            // Comparing the whole vector demands exactly one line, with the name of the called
            // method and the refused index.
            EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(std::string("XDanteDeviceID->") + c.operation
                                                                + ": Invalid interface Number " + std::to_string(index)) });
        }

    // Filled in the same way as the identity under test. Had a refused setter written into another
    // entry, for example by clamping the index, the two would now differ.
    XDanteDeviceID before;
    fill(before);
    EXPECT_TRUE(id.XisTheSameID(&before));
    // A valid index must leave the log empty.
    EXPECT_EQ(capturedLog([&] { EXPECT_TRUE(id.XgetDanteDeviceIP(1).has_value()); }), std::vector<LoggedLine> {});
}

TEST(DanteIdentity, ByteStringTextsKeepAtMost32Bytes)
{
    // The byte 0xFF never occurs in valid UTF-8. The stored text ends before it, so with the byte
    // at index 9 only nine characters remain, well short of the limit.
    std::string fortyWithFF(40, 'v');
    fortyWithFF[9] = '\xFF';
    const std::pair<std::string, std::string> cases[] = {
        { std::string(32, 'a'), std::string(32, 'a') },
        { std::string(40, 'b'), std::string(32, 'b') },
        { fortyWithFF, std::string(9, 'v') },
    };
    for (const auto& [input, stored] : cases)
    {
        SCOPED_TRACE(input);
        XDanteDeviceID id;
        // Passing a plain character pointer selects the setters that cut the text.
        id.XsetDanteDeviceVendor(input.c_str());
        id.XsetDanteDeviceProductType(input.c_str());
        id.XsetDanteDeviceModelName(input.c_str());
        EXPECT_EQ(id.XgetDanteDeviceVendor().toStdString(), stored);
        EXPECT_EQ(id.XgetDanteDeviceProductType().toStdString(), stored);
        EXPECT_EQ(id.XgetDanteDeviceModelName().toStdString(), stored);
    }
    XDanteDeviceID id;
    // The limit does not apply when a juce::String is passed: all 40 characters stay.
    id.XsetDanteDeviceVendor(juce::String(std::string(40, 'c')));
    EXPECT_EQ(id.XgetDanteDeviceVendor().length(), 40);
}

// ---- Comparison and copy --------------------------------------------------------------------

TEST(DanteIdentityCompare, IdsAndListsTakeNoPartEverythingElseDoes)
{
    struct Case
    {
        const char* what;
        std::function<void(XDanteDeviceID&)> change;
        // Whether the two identities still count as the same after the change.
        bool same;
    };
    const unsigned char other[6] = { 9, 9, 9, 9, 9, 9 };
    // Each entry changes one thing to a value that differs from the one in fill. The vendor and
    // product type differ in letter case alone, so the comparison must respect case.
    const Case cases[] = {
        { "manufacturer id", [](auto& id) { id.XsetDanteDeviceManufacturerID(1); }, true },
        { "model id", [](auto& id) { id.XsetDanteDeviceModelID(1); }, true },
        { "available rates", [](auto& id) { auto l = listOf({ 96000 }); id.XsetDanteDeviceAvailableSRate(l); }, true },
        { "available encodings", [](auto& id) { auto l = listOf({}); id.XsetDanteDeviceAvailableEnc(l); }, true },
        { "base part", [](auto& id) { id.XsetDeviceName(juce::String("Other")); }, false },
        { "inputs", [](auto& id) { id.XsetDanteNumOfInput(15); }, false },
        { "outputs", [](auto& id) { id.XsetDanteNumOfOutput(7); }, false },
        { "interfaces", [](auto& id) { id.XsetDanteNumOfInterface(1); }, false },
        { "vendor", [](auto& id) { id.XsetDanteDeviceVendor(juce::String("vendor")); }, false },
        { "product type", [](auto& id) { id.XsetDanteDeviceProductType(juce::String("box")); }, false },
        { "product version", [](auto& id) { id.XsetDanteDeviceProductVersion("1.1"); }, false },
        { "model name", [](auto& id) { id.XsetDanteDeviceModelName(juce::String("SB-8")); }, false },
        { "sw version", [](auto& id) { id.XsetDanteDeviceSWVersion("4.2.2"); }, false },
        { "fw version", [](auto& id) { id.XsetDanteDeviceFWVersion("4.1.1"); }, false },
        { "rate", [](auto& id) { id.XsetDanteDeviceSRate(96000); }, false },
        { "encoding", [](auto& id) { id.XsetDanteDeviceEnc(32); }, false },
        { "capability", [](auto& id) { id.XsetDanteDeviceCapability(0x13); }, false },
        { "preferred master", [](auto& id) { id.XsetDanteDeviceClockPreferredMaster(false); }, false },
        { "slave only", [](auto& id) { id.XsetDanteDeviceClockSlaveOnly(false); }, false },
        { "mac 1", [&](auto& id) { id.XsetDanteDeviceMac(1, other); }, false },
        { "ip 0", [&](auto& id) { id.XsetDanteDeviceIP(0, other); }, false },
        { "mask 1", [&](auto& id) { id.XsetDanteDeviceSubnetMask(1, other); }, false },
        { "gateway 0", [&](auto& id) { id.XsetDanteDeviceGateway(0, other); }, false },
        { "dns 1", [&](auto& id) { id.XsetDanteDeviceDNS(1, other); }, false },
        { "dhcp 0", [](auto& id) { id.XsetDanteDeviceDHCP(0, true); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XDanteDeviceID a, b;
        fill(a);
        fill(b);
        // Without this check, a pair that differed from the start would satisfy the cases that
        // expect a difference.
        ASSERT_TRUE(a.XisTheSameID(&b));
        c.change(b);
        // Asked in both directions, since each object runs the comparison against its own fields
        // and number of interfaces.
        EXPECT_EQ(a.XisTheSameID(&b), c.same);
        EXPECT_EQ(b.XisTheSameID(&a), c.same);
    }

    // An interface beyond the number of interfaces takes no part.
    XDanteDeviceID a, b;
    fill(a);
    fill(b);
    // Both numbers are lowered, because a difference in the number itself would already make the
    // identities differ. Entry 1 then holds different addresses but is not looked at.
    a.XsetDanteNumOfInterface(1);
    b.XsetDanteNumOfInterface(1);
    b.XsetDanteDeviceIP(1, other);
    EXPECT_TRUE(a.XisTheSameID(&b));
}

TEST(DanteIdentityCompare, OtherFamiliesAndNullAreNeverTheSame)
{
    XDanteDeviceID dante;
    OtherFamilyID other;
    // The base comparison accepts the pair, as both have the default base part. The refusal in the
    // next check therefore comes from the Dante side looking at the family, and the answer depends
    // on which object is asked.
    ASSERT_TRUE(other.XisTheSameID(&dante));
    EXPECT_FALSE(dante.XisTheSameID(&other));
    EXPECT_FALSE(dante.XisTheSameID(nullptr));
}

TEST(DanteIdentityCopy, EverythingButTheIdsIsTakenAndTheFlagConcernsOnlyTheBase)
{
    for (bool keep : { true, false })
    {
        SCOPED_TRACE(keep);
        XDanteDeviceID source, target;
        fill(source);
        // Source and target use different slots for their preset hashes, so the result shows whose
        // set remained. With the flag on, slot 2 keeps target2 and slot 1 stays empty; with it
        // off, slot 1 gets source1 and slot 2 is cleared.
        source.XsetDevicePresetHash(1, "source1");
        target.XsetDanteDeviceManufacturerID(77);
        target.XsetDanteDeviceModelID(78);
        // Longer than the source's list of two, so a copy that only overwrote the first entries
        // would leave 3 and 4 behind.
        auto mine = listOf({ 1, 2, 3, 4 });
        target.XsetDanteDeviceAvailableSRate(mine);
        target.XsetDevicePresetHash(2, "target2");

        target.XcopyFromIDObject(&source, keep);
        // Holds for both values of the flag, so the preset hashes, which differ when they are
        // kept, take no part in the comparison.
        EXPECT_TRUE(target.XisTheSameID(&source));
        // The ids that the comparison ignores are not copied either, so the target keeps 77 and
        // 78. The lists are ignored by the comparison too but are copied.
        EXPECT_EQ(target.XgetDanteDeviceManufacturerID(), 77u);
        EXPECT_EQ(target.XgetDanteDeviceModelID(), 78u);
        EXPECT_EQ(entries(target.XgetDanteDeviceAvailableSRate()), (std::vector<unsigned long long> { 44100, 48000 }));
        EXPECT_EQ(entries(target.XgetDanteDeviceAvailabeEnc()), (std::vector<unsigned long long> { 16, 24, 32 }));
        EXPECT_EQ(bytes(target.XgetDanteDeviceMac(1), 6), bytes(kMac1, 6));
        EXPECT_EQ(target.XgetDevicePresetHash(2), keep ? "target2" : "");
        EXPECT_EQ(target.XgetDevicePresetHash(1), keep ? "" : "source1");
    }
}

TEST(DanteIdentityCopy, InterfacesBeyondTheSourcesNumberStayTheTargets)
{
    XDanteDeviceID source, target;
    fill(source);
    fill(target);
    const unsigned char mine[4] = { 10, 10, 10, 10 };
    // Differs from the source's address for interface 1, which would otherwise be equal after fill
    // and hide an unwanted copy.
    target.XsetDanteDeviceIP(1, mine);
    // The source's number limits the copy: entry 0 is taken, entry 1 is not, and the target's own
    // number becomes 1.
    source.XsetDanteNumOfInterface(1);
    target.XcopyFromIDObject(&source, false);
    EXPECT_EQ(target.XgetDanteNumOfInterface(), 1);
    EXPECT_EQ(bytes(target.XgetDanteDeviceIP(0), 4), bytes(kIP0, 4));
    EXPECT_EQ(bytes(target.XgetDanteDeviceIP(1), 4), bytes(mine, 4));
}

TEST(DanteIdentityCopy, FromAnotherFamilyOnlyTheBasePartChanges)
{
    OtherFamilyID source;
    source.XsetDeviceID(12);
    XDanteDeviceID target, before;
    fill(target);
    fill(before);
    // The source has no Dante part to take from, so only base fields such as the device ID change,
    // and the target's Dante fields keep their values from fill.
    target.XcopyFromIDObject(&source, false);
    EXPECT_EQ(target.XgetDeviceID(), 12u);
    EXPECT_EQ(target.XgetDanteDeviceVendor(), "Vendor");
    EXPECT_EQ(target.XgetDanteNumOfInterface(), 2);
    EXPECT_EQ(bytes(target.XgetDanteDeviceMac(0), 6), bytes(kMac0, 6));
    // The second filled identity supplies the expected list, as the target's own may have been
    // changed by the copy.
    EXPECT_EQ(entries(target.XgetDanteDeviceAvailableSRate()), entries(before.XgetDanteDeviceAvailableSRate()));
}
