// Numbers of the identity elements as texts beyond what their fields hold: read as the XML
// element's own readings read them (getIntAttribute for fields up to 32 bits, getLargeIntValue
// for 64-bit ones), which go to the end of the signed 64-bit range they passed and then keep
// the low bits that fit, never round modulo 2^64. A 64-bit field takes the values from 2^63 to
// 2^64 - 1 whole, which its writer writes unsigned.
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XPellanorDeviceID.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<juce::XmlElement> elementWith(const std::string& tag, const std::initializer_list<const char*>& names, const std::string& text)
{
    auto element = std::make_unique<juce::XmlElement>(juce::String(tag));
    for (const char* name : names)
        element->setAttribute(name, juce::String(text));
    return element;
}

struct Reading
{
    const char* text;
    std::uint32_t as32;  // a field of 32 bits
    std::uint16_t as16;
    std::uint8_t as8;
    std::uint64_t as64;
};

// atoi and atoll of these texts (glibc: strtol and strtoll, 64 bits on this target), the low
// bits kept; 2^63 to 2^64 - 1 whole in 64 bits.
const Reading C_readings[] = {
    { "9223372036854775807", 0xFFFFFFFFu, 0xFFFF, 0xFF, 9223372036854775807ull },
    { "9223372036854775808", 0xFFFFFFFFu, 0xFFFF, 0xFF, 9223372036854775808ull },
    { "18446744073709551615", 0xFFFFFFFFu, 0xFFFF, 0xFF, 18446744073709551615ull },
    { "18446744073709551616", 0xFFFFFFFFu, 0xFFFF, 0xFF, 9223372036854775807ull },
    { "99999999999999999999", 0xFFFFFFFFu, 0xFFFF, 0xFF, 9223372036854775807ull },
    { "-9223372036854775808", 0u, 0, 0, 9223372036854775808ull },
    { "-9223372036854775809", 0u, 0, 0, 9223372036854775808ull },
    { "-99999999999999999999", 0u, 0, 0, 9223372036854775808ull },
    { "4294967296", 0u, 0, 0, 4294967296ull },
    { "4294967295", 0xFFFFFFFFu, 0xFFFF, 0xFF, 4294967295ull },
    { "-1", 0xFFFFFFFFu, 0xFFFF, 0xFF, 18446744073709551615ull },
    { " +257x", 257u, 257, 1, 257ull },
};
} // namespace

TEST(IdentityNumberTexts, BaseAndDravikFieldsSaturateAtTheSignedEndThenKeepTheirLowBits)
{
    for (const Reading& r : C_readings)
    {
        SCOPED_TRACE(r.text);
        XDravikDeviceID id;
        auto element = elementWith("DEVICE_DRAVIK", { "ID", "DHCP", "CONTROL_PORT", "NETLIST_SIZE", "DANTE_DHCP_1" }, r.text);
        ASSERT_TRUE(id.XloadDeviceIDXMLAttribute(element.get()));
        EXPECT_EQ(id.XgetDeviceID(), r.as64);
        EXPECT_EQ(id.XgetDeviceDHCPEnabled(), r.as8 != 0);
        EXPECT_EQ(id.XgetControlPort(), r.as32);
        EXPECT_EQ(id.XgetDeviceNetlistSize(), r.as32);
        EXPECT_EQ(id.XgetDeviceDante1DHCPEnabled(), r.as8 != 0);
    }
}

TEST(IdentityNumberTexts, PellanorDanteRO232AndCantorelleFieldsReadAlike)
{
    for (const Reading& r : C_readings)
    {
        SCOPED_TRACE(r.text);
        XPellanorDeviceID pellanor;
        auto element = elementWith("DEVICE_PELLANOR", { "BOOT_ID", "NETLIST_SIZE", "DANTE_DHCP_1" }, r.text);
        ASSERT_TRUE(pellanor.XloadDeviceIDXMLAttribute(element.get()));
        EXPECT_EQ(pellanor.XgetDeviceBootID(), r.as16);
        EXPECT_EQ(pellanor.XgetDeviceNetlistSize(), r.as32);
        EXPECT_EQ(pellanor.XgetDeviceDante1DHCPEnabled(), r.as8 != 0);

        XDanteDeviceID dante;
        element = elementWith("DEVICE_DANTE", { "DANTE_SRATE", "DANTE_CAP_MASK" }, r.text);
        element->setAttribute("DANTE_AVAIL_SRATE", juce::String(r.text).trim() + " 48000");
        ASSERT_TRUE(dante.XloadDeviceIDXMLAttribute(element.get()));
        EXPECT_EQ(dante.XgetDanteDeviceSRate(), r.as64);
        EXPECT_EQ(dante.XgetDanteDeviceCapability(), r.as32);
        const auto rates = dante.XgetDanteDeviceAvailableSRate();
        ASSERT_GE(rates.size(), 1);
        EXPECT_EQ(static_cast<std::uint64_t>(rates[0]), r.as64);

        XIP232DeviceID adapter;
        element = elementWith("DEVICE_RO232", { "BAUDRATE", "RO232_MODE" }, r.text);
        ASSERT_TRUE(adapter.XloadDeviceIDXMLAttribute(element.get()));
        EXPECT_EQ(adapter.XgetBaudRate(), r.as32);
        EXPECT_EQ(adapter.XgetMode(), r.as8);

        XCantorelleDeviceID cantorelle;
        element = elementWith("DEVICE_CANTORELLE", { "DANTE_DHCP_1" }, r.text);
        ASSERT_TRUE(cantorelle.XloadDeviceIDXMLAttribute(element.get()));
        EXPECT_EQ(cantorelle.XgetDeviceDante1DHCPEnabled(), r.as8 != 0);
    }
}
