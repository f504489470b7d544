// Device information, name, password, addresses, DNS, time zone, e-mail, clock and actions.
#include "PellanorTestSupport.h"
#include "identity/XDravikDeviceID.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace
{
// Pins the byte layout of the CPU device messages and checks that the readers give back what the
// loaders wrote. The identity tests share one path: fillIdentity sets known values,
// deviceInfoFrame loads them and completes the message, and the test compares frame bytes before a
// second message reads the same frame. A message is initialised before anything is loaded or read,
// and its length is updated last, after command and body. Several smaller messages are checked in
// the bound buffer without being completed. The CPU header fills frame bytes 19 to 24, so the body
// starts at 25.
constexpr size_t C_body = 25; // frame offset of body offset 0

// Must stay the same number as the device ID 0x001122334455 set in fillIdentity. The checked
// layouts have no separate ID field, yet the tests expect the ID back, so these six bytes have to
// supply it.
const Bytes C_mac { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };

// Neighbouring fields get different values so that swapped or shifted fields show up: DHCP is on,
// off and on for the three interfaces, and boot ID 0x0A0B reveals its byte order. The tests repeat
// these values as literal bytes, so a change here needs the same change there.
void fillIdentity(XPellanorDeviceID& id)
{
    const uint8_t analog[2] = { 0x21, 0x03 };
    const uint8_t panel[2] = { 0x41, 0x05 };
    const uint8_t ip[4] = { 192, 168, 1, 20 }, gw[4] = { 192, 168, 1, 1 }, mask[4] = { 255, 255, 255, 0 };
    const uint8_t d1ip[4] = { 10, 0, 0, 5 }, d1gw[4] = { 10, 0, 0, 1 }, d1mask[4] = { 255, 0, 0, 0 };
    const uint8_t d2ip[4] = { 172, 16, 0, 9 }, d2gw[4] = { 172, 16, 0, 1 }, d2mask[4] = { 255, 255, 0, 0 };
    id.XsetDeviceAnalogInfo(analog);
    id.XsetDeviceModelName("PX-8800");
    id.XsetDeviceVersion("3.2.17");
    id.XsetDevicePassword("pw1234");
    id.XsetDeviceMac(C_mac.data());
    id.XsetDeviceID(0x001122334455ull);
    id.XsetDeviceIP(ip);
    id.XsetDeviceGateway(gw);
    id.XsetDeviceSubnetMask(mask);
    id.XsetDeviceName("Main Hall");
    id.XsetDeviceDHCPEnabled(true);
    id.XsetDeviceLastRecalledPreset(12);
    id.XsetDeviceUninitializedFlag(1);
    id.XsetDeviceBootID(0x0A0B);
    id.XsetDeviceFrontPanelInfo(panel);
    id.XsetDeviceUpgradeError(3);
    id.XsetDeviceDSPStatus(4);
    id.XsetDeviceDante1IP(d1ip);
    id.XsetDeviceDante1Gateway(d1gw);
    id.XsetDeviceDante1SubnetMask(d1mask);
    id.XsetDeviceDante1DHCPEnabled(false);
    id.XsetDeviceDante2IP(d2ip);
    id.XsetDeviceDante2Gateway(d2gw);
    id.XsetDeviceDante2SubnetMask(d2mask);
    id.XsetDeviceDante2DHCPEnabled(true);
    id.XsetDeviceConsoleApplication(CONSOLE_APP_DRAVIK_CONSOLE);
    id.XsetDeviceSupportFWUpgrade(true);
}

// Lets raw arrays and pointers be compared as Bytes. There is no null or length check: p must
// point to at least four readable bytes.
Bytes bytes4(const unsigned char* p)
{
    return Bytes(p, p + 4);
}

/** Builds a completed device-information frame from the identity. */
Bytes deviceInfoFrame(const XDeviceID& identity)
{
    XPellanorCPUDeviceInfoMessage message;
    uint16_t offset = 0;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
    // compile in a function that returns Bytes. After a failure the function therefore carries on.
    EXPECT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(0x800E, 0, 0);
    message.XloadDeviceInfo(&identity);
    // The length field counts two bytes fewer than the frame: 24 up to the body plus 1024 of body
    // gives 1048, for a frame of 1050 bytes.
    EXPECT_EQ(message.XupdateMessageLengthAndCRC(), 1048);
    return sentFrame(message);
}

class PellanorCPUDevice : public LogCaptureTest
{
};

// Fixed offsets are compared first, because a round trip alone would still pass if writer and
// reader were shifted by the same amount.
TEST_F(PellanorCPUDevice, DeviceInformationLayoutAndRoundTrip)
{
    XPellanorDeviceID sent;
    fillIdentity(sent);
    Bytes frame = deviceInfoFrame(sent);

    EXPECT_THAT(slice(frame, C_body + 0, 2), ElementsAre(0x21, 0x03));
    // The name field spans body 2 to 33. Seven characters end before body 9, where a zero follows,
    // and the version begins at 34.
    EXPECT_EQ(std::string(frame.begin() + C_body + 2, frame.begin() + C_body + 9), "PX-8800");
    EXPECT_EQ(frame[C_body + 9], 0x00);
    EXPECT_EQ(std::string(frame.begin() + C_body + 34, frame.begin() + C_body + 40), "3.2.17");
    EXPECT_EQ(std::string(frame.begin() + C_body + 50, frame.begin() + C_body + 56), "pw1234");
    EXPECT_THAT(slice(frame, C_body + 114, 6), ElementsAreArray(C_mac));
    EXPECT_THAT(slice(frame, C_body + 120, 12), ElementsAre(192, 168, 1, 20, 192, 168, 1, 1, 255, 255, 255, 0));
    EXPECT_EQ(std::string(frame.begin() + C_body + 132, frame.begin() + C_body + 141), "Main Hall");
    // Nine bytes in a row: DHCP flag, last recalled preset 12, uninitialized flag, boot ID high
    // byte first, two front panel bytes, upgrade error 3 and DSP status 4.
    EXPECT_THAT(slice(frame, C_body + 164, 9), ElementsAre(1, 12, 1, 0x0A, 0x0B, 0x41, 0x05, 3, 4));
    // Each Dante block is 13 bytes: address, gateway and mask of four bytes, then the DHCP flag.
    // The first flag is thus at 173 + 12 = 185 and the second block starts at 186.
    EXPECT_THAT(slice(frame, C_body + 173, 13), ElementsAre(10, 0, 0, 5, 10, 0, 0, 1, 255, 0, 0, 0, 0));
    EXPECT_THAT(slice(frame, C_body + 186, 13), ElementsAre(172, 16, 0, 9, 172, 16, 0, 1, 255, 255, 0, 0, 1));
    EXPECT_THAT(slice(frame, C_body + 199, 2), ElementsAre(1, 1));
    EXPECT_EQ(slice(frame, C_body + 58, 56), Bytes(56, 0)) << "reserved";
    // 201 + 823 = 1024, so this reaches the last body byte. A field newly placed in this range
    // makes the check fail.
    EXPECT_EQ(slice(frame, C_body + 201, 823), Bytes(823, 0)) << "reserved";

    XPellanorCPUDeviceInfoMessage received;
    uint16_t offset = 0;
    ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    XPellanorDeviceID read;
    received.XreadDeviceInfo(&read);

    EXPECT_EQ(read.XgetDeviceID(), 0x001122334455ull);
    // Gives one yes or no for all compared fields; the getters below show which value differs.
    EXPECT_TRUE(read.XisTheSameID(&sent)) << "every compared field came through";
    EXPECT_EQ(read.XgetDeviceModelName(), "PX-8800");
    EXPECT_EQ(read.XgetDeviceVersion(), "3.2.17");
    EXPECT_EQ(read.XgetDevicePassword(), "pw1234");
    EXPECT_EQ(read.XgetDeviceName(), "Main Hall");
    EXPECT_EQ(read.XgetDeviceBootID(), 0x0A0B);
    EXPECT_EQ(read.XgetDeviceLastRecalledPreset(), 12);
    EXPECT_EQ(read.XgetDeviceUninitializedFlag(), 1);
    EXPECT_EQ(read.XgetDeviceUpgradeError(), 3);
    EXPECT_EQ(read.XgetDeviceDSPStatus(), 4);
    EXPECT_TRUE(read.XgetDeviceDHCPEnabled());
    EXPECT_FALSE(read.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(read.XgetDeviceDante2DHCPEnabled());
    EXPECT_EQ(bytes4(read.XgetDeviceDante2SubnetMask().data()), Bytes({ 255, 255, 0, 0 }));
    EXPECT_EQ(read.XgetDeviceConsoleApplication(), CONSOLE_APP_DRAVIK_CONSOLE);
    EXPECT_TRUE(read.XgetDeviceSupportFWUpgrade());
}

TEST_F(PellanorCPUDevice, FirmwareUpgradeSupportIsOneOnly)
{
    XPellanorDeviceID sent;
    fillIdentity(sent);
    sent.XsetDeviceSupportFWUpgrade(false);
    Bytes frame = deviceInfoFrame(sent);
    // Frame byte 225 is body offset 200. False is written as 0xFF, not as 0.
    EXPECT_EQ(frame[225], 0xFF);

    // The byte is patched without another length and CRC update, and binding the frame must still
    // succeed. Only 0x01 counts as support; the other three values read as false.
    for (const uint8_t value : { 0x00, 0x02, 0xFF, 0x01 })
    {
        frame[225] = value;
        XPellanorCPUDeviceInfoMessage received;
        uint16_t offset = 0;
        ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
        XPellanorDeviceID read;
        // Starts from the opposite of the expected answer, so a reader that leaves the flag alone
        // fails. For 0x02 it starts true and must become false; for 0x01 it starts false and must
        // become true.
        read.XsetDeviceSupportFWUpgrade(value != 1);
        received.XreadDeviceInfo(&read);
        EXPECT_EQ(read.XgetDeviceSupportFWUpgrade(), value == 1) << int(value);
    }
}

TEST_F(PellanorCPUDevice, AnyNonZeroDhcpByteReadsAsEnabled)
{
    XPellanorDeviceID sent;
    fillIdentity(sent);
    Bytes frame = deviceInfoFrame(sent);
    frame[C_body + 164] = 0x02;
    // Body 185 is the Dante 1 flag, which fillIdentity leaves off, so only the patched 0x02 can
    // turn it on. This flag differs from the firmware one, where 2 means false.
    frame[C_body + 185] = 0x02;
    XPellanorCPUDeviceInfoMessage received;
    uint16_t offset = 0;
    ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    XPellanorDeviceID read;
    received.XreadDeviceInfo(&read);
    EXPECT_TRUE(read.XgetDeviceDHCPEnabled());
    EXPECT_TRUE(read.XgetDeviceDante1DHCPEnabled());
}

// The message takes any XDeviceID pointer but acts only on its own family here. Reading must keep
// the ID 77 and the name, and loading must leave all 1024 body bytes zero.
TEST_F(PellanorCPUDevice, IdentitiesOfAnotherFamilyAreNeitherWrittenNorRead)
{
    XPellanorDeviceID sent;
    fillIdentity(sent);
    Bytes frame = deviceInfoFrame(sent);

    XDravikDeviceID other;
    other.XsetDeviceID(77);
    other.XsetDeviceName("Dravik box");
    XPellanorCPUDeviceInfoMessage received;
    uint16_t offset = 0;
    ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    received.XreadDeviceInfo(&other);
    EXPECT_EQ(other.XgetDeviceID(), 77u);
    EXPECT_EQ(other.XgetDeviceName(), "Dravik box");

    XPellanorCPUDeviceInfoMessage message;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadDeviceInfo(&other);
    EXPECT_EQ(slice(boundBuffer(message), 25, 1024), Bytes(1024, 0));
}

TEST_F(PellanorCPUDevice, ShortDeviceInformation)
{
    XPellanorDeviceID sent;
    fillIdentity(sent);
    XPellanorCPUShortDeviceInfoMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(0x800E, 0, 0);
    message.XloadDeviceInfo(&sent);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 152);
    Bytes frame = sentFrame(message);
    // The short body starts with the last recalled preset. One byte plus a 32-byte model name puts
    // the MAC at 33, and the three addresses follow up to body 50.
    EXPECT_EQ(frame[C_body], 12);
    EXPECT_THAT(slice(frame, C_body + 33, 18),
                ElementsAre(0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 192, 168, 1, 20, 192, 168, 1, 1, 255, 255, 255, 0));

    XPellanorDeviceID read;
    message.XreadDeviceInfo(&read);
    EXPECT_EQ(read.XgetDeviceID(), 0x001122334455ull);
    EXPECT_EQ(read.XgetDeviceModelName(), "PX-8800");
    EXPECT_EQ(read.XgetDeviceLastRecalledPreset(), 12);
    EXPECT_EQ(bytes4(read.XgetDeviceGateway().data()), Bytes({ 192, 168, 1, 1 }));
}

TEST_F(PellanorCPUDevice, TextFieldsAreCutAtTheirWidth)
{
    XPellanorCPUDeviceNameMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    // No character repeats, so the comparison shows exactly where the text was cut: 32 characters
    // end in "kl".
    const juce::String forty = "0123456789abcdefghijABCDEFGHIJklmnopqrst";
    message.XloadDeviceName(forty);
    const Bytes buffer = boundBuffer(message);
    EXPECT_EQ(std::string(buffer.begin() + 25, buffer.begin() + 57), forty.substring(0, 32).toStdString());
    juce::String name;
    message.XreadDeviceName(name);
    EXPECT_EQ(name, forty.substring(0, 32));

    // A name field that begins with 0xFF is empty.
    Bytes frame = buffer;
    frame[25] = 0xFF;
    XPellanorCPUDeviceNameMessage received;
    ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    // A non-empty start value proves that the reader clears the string. The other 31 bytes of the
    // field still hold text, so the first byte alone decides.
    name = "x";
    received.XreadDeviceName(name);
    EXPECT_EQ(name, "");

    // A password of exactly 8 bytes has no terminator and reads back whole.
    XPellanorCPUPasswordMessage password;
    ASSERT_TRUE(password.XinitializeMessage(offset, nullptr, 0));
    password.XloadDevicePassword("12345678");
    const Bytes passwordFrame = boundBuffer(password);
    // 25 bytes before the body, 8 of password and 1 end byte. The reader has to stop at the field
    // width because no zero marks the end.
    ASSERT_EQ(passwordFrame.size(), 34u);
    EXPECT_EQ(std::string(passwordFrame.begin() + 25, passwordFrame.begin() + 33), "12345678");
    juce::String text;
    password.XreadDevicePassword(text);
    EXPECT_EQ(text, "12345678");
}

TEST_F(PellanorCPUDevice, EthernetSetupCopiesOnlyTheAddressesGiven)
{
    XPellanorCPUEthernetInfoMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    const uint8_t ip[4] = { 1, 2, 3, 4 }, gw[4] = { 5, 6, 7, 8 }, mask[4] = { 9, 10, 11, 12 };
    message.XloadDeviceIpSetup(ip, gw, mask, 1);
    message.XloadDante2IpSetup(ip, nullptr, mask, 0x02);
    // Null addresses leave the stored ones alone, but the DHCP byte is written on every call. The
    // main block therefore keeps 1 to 12 from the first call while its flag goes from 1 to 0.
    message.XloadDeviceIpSetup(nullptr, nullptr, nullptr, 0);

    const Bytes body = slice(boundBuffer(message), 25, 39);
    EXPECT_THAT(slice(body, 0, 13), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0));
    EXPECT_EQ(slice(body, 13, 13), Bytes(13, 0));
    // The gateway was passed as null and stays zero. The DHCP value 2 is stored as given, not
    // reduced to 0 or 1.
    EXPECT_THAT(slice(body, 26, 13), ElementsAre(1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12, 2));

    uint8_t readIp[4] = {}, readMask[4] = {}, dhcp = 0;
    uint8_t untouched[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
    message.XreadDante2IpSetup(readIp, nullptr, readMask, &dhcp);
    EXPECT_EQ(bytes4(readIp), Bytes({ 1, 2, 3, 4 }));
    EXPECT_EQ(bytes4(readMask), Bytes({ 9, 10, 11, 12 }));
    EXPECT_EQ(dhcp, 2) << "the DHCP byte is copied unchanged";
    // All outputs may be null at once; the call then has nowhere to write and must simply return.
    message.XreadDante1IpSetup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bytes4(untouched), Bytes(4, 0xEE));
}

TEST_F(PellanorCPUDevice, HalvatInformationFields)
{
    XPellanorCPUDeviceHalvatInfoMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    const uint8_t dns[4] = { 8, 8, 4, 4 };
    XPellanorEmailSetting email;
    // The fourth entry has seven characters for a field of six, so it must lose its last one,
    // while "secret" fills the next field from its first byte.
    const char* settings[6] = { "smtp.example.net", "alerts@example.net", "user", "1234567", "secret", "ops" };
    for (int i = 0; i < 6; ++i)
        email.setting[i] = settings[i];
    message.XloadTimeZone(true, "Europe/Vienna");
    message.XloadDNSIp(dns);
    message.XloadEmailSetting(email);

    // The body joins three blocks: time zone at 0 (flag plus 80 bytes), DNS at 81 and e-mail at
    // 85. Inside the last, a setting sits at 85 plus its own start, so the fourth is at 85 + 99 =
    // 184.
    const Bytes body = slice(boundBuffer(message), 25, 1024);
    EXPECT_EQ(body[0], 1);
    EXPECT_EQ(std::string(body.begin() + 1, body.begin() + 14), "Europe/Vienna");
    EXPECT_THAT(slice(body, 81, 4), ElementsAre(8, 8, 4, 4));
    EXPECT_EQ(std::string(body.begin() + 85, body.begin() + 101), "smtp.example.net");
    EXPECT_EQ(std::string(body.begin() + 151, body.begin() + 155), "user");
    EXPECT_EQ(std::string(body.begin() + 184, body.begin() + 190), "123456") << "setting 4 is six bytes wide";
    EXPECT_EQ(std::string(body.begin() + 190, body.begin() + 196), "secret");
    EXPECT_EQ(std::string(body.begin() + 223, body.begin() + 226), "ops");

    bool ntp = false;
    juce::String zone;
    uint8_t readDns[4] = {};
    XPellanorEmailSetting read;
    message.XreadTimeZone(ntp, zone);
    message.XreadDNSIp(readDns);
    message.XreadEmailSetting(read);
    EXPECT_TRUE(ntp);
    EXPECT_EQ(zone, "Europe/Vienna");
    EXPECT_EQ(bytes4(readDns), Bytes({ 8, 8, 4, 4 }));
    EXPECT_EQ(read.setting[1], "alerts@example.net");
    EXPECT_EQ(read.setting[3], "123456");
    EXPECT_EQ(read.setting[5], "ops");
}

TEST_F(PellanorCPUDevice, NtpFlagReadsAsOnOnlyWhenOne)
{
    XPellanorCPUDeviceTimeZoneSetupMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadTimeZone(false, "UTC");
    Bytes frame = boundBuffer(message);
    EXPECT_EQ(frame[25], 0);

    frame[25] = 0x02;
    XPellanorCPUDeviceTimeZoneSetupMessage received;
    ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    // Starts true so that the result must come from the reader. The value 2 means off here,
    // whereas the DHCP flags take any non-zero byte as on.
    bool ntp = true;
    juce::String zone;
    received.XreadTimeZone(ntp, zone);
    EXPECT_FALSE(ntp);
    EXPECT_EQ(zone, "UTC");
}

TEST_F(PellanorCPUDevice, EmailSetupBodyIsTheSixSettingsBackToBack)
{
    XPellanorCPUDeviceEmailSetupMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    XPellanorEmailSetting email;
    // Forty characters exceed the widest field of 33, so each field is filled to its last byte,
    // and a letter per setting exposes any overlap.
    for (int i = 0; i < 6; ++i)
        email.setting[i] = juce::String::repeatedString(juce::String::charToString(juce::juce_wchar('a' + i)), 40);
    message.XloadEmailSetting(email);
    const Bytes body = slice(boundBuffer(message), 25, 171);
    // Running sums of the widths: 99 + 6 = 105, 105 + 33 = 138, and 138 + 33 = 171, the body size.
    const size_t starts[6] = { 0, 33, 66, 99, 105, 138 };
    const size_t widths[6] = { 33, 33, 33, 6, 33, 33 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(slice(body, starts[i], widths[i]), Bytes(widths[i], static_cast<uint8_t>('a' + i))) << i;
}

TEST_F(PellanorCPUDevice, ClockAndActions)
{
    XPellanorCPURTCMessage clock;
    uint16_t offset = 0;
    ASSERT_TRUE(clock.XinitializeMessage(offset, nullptr, 0));
    clock.XloadCommand(69, 0, 0);
    clock.XloadRTCString("2024-02-29 23:59:58");
    // 24 + 19 characters of clock text. The end byte therefore lies at 25 + 19 = 44.
    ASSERT_EQ(clock.XupdateMessageLengthAndCRC(), 43);
    const Bytes frame = sentFrame(clock);
    EXPECT_EQ(std::string(frame.begin() + 25, frame.begin() + 44), "2024-02-29 23:59:58");
    EXPECT_EQ(frame[44], 0x05) << "no terminator: the end byte follows";
    juce::String text;
    clock.XreadRTCString(text);
    EXPECT_EQ(text, "2024-02-29 23:59:58");

    XPellanorCPUActionMessage action;
    ASSERT_TRUE(action.XinitializeMessage(offset, nullptr, 0));
    action.XloadCommand(13, 0, 0);
    action.XloadAction(1);
    // 24 plus a single action byte.
    ASSERT_EQ(action.XupdateMessageLengthAndCRC(), 25);
    EXPECT_EQ(sentFrame(action)[25], 1);
    uint8_t value = 0;
    action.XreadAction(value);
    EXPECT_EQ(value, 1);
}

TEST_F(PellanorCPUDevice, DnsSetupIgnoresMissingBytes)
{
    XPellanorCPUDeviceDNSSetupMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    const uint8_t dns[4] = { 9, 9, 9, 9 };
    message.XloadDNSIp(dns);
    // Comes after the valid load on purpose of the check below: a null pointer must neither crash
    // nor wipe the four stored nines.
    message.XloadDNSIp(nullptr);
    message.XreadDNSIp(nullptr);
    uint8_t read[4] = {};
    message.XreadDNSIp(read);
    EXPECT_EQ(bytes4(read), Bytes(4, 9));
}
} // namespace
