// The RO232 gateway records byte for byte: the configuration record with its access code
// setting, the reply record, and both read back into an identity.
#include "CapturedLog.h"
#include "network/XIP232Message.h"

#include <gmock/gmock.h>

#include <array>
#include <vector>

using namespace dravik::test;
using Bytes = std::vector<uint8_t>;

namespace
{
const unsigned char C_mac[6] = { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E };

void fill(XIP232DeviceID& id)
{
    const unsigned char ip[4] = { 192, 168, 1, 50 }, gateway[4] = { 192, 168, 1, 1 }, mask[4] = { 255, 255, 255, 0 },
                        target[4] = { 192, 168, 1, 10 };
    id.XsetDeviceMac(C_mac);
    id.XsetDeviceIP(ip);
    id.XsetDeviceGateway(gateway);
    id.XsetDeviceSubnetMask(mask);
    id.XsetDevicePort(4001);
    id.XsetTargetIP(target);
    id.XsetTargetPort(5000);
    id.XsetMode(1);
    id.XsetBaudRate(9600);
    id.XsetCommParam(3);
    id.XsetID(0x1234);
    id.XsetIDType(7);
    id.XsetVersionStatus(0x21);
}

Bytes slice(const uint8_t* bytes, size_t from, size_t count)
{
    return Bytes(bytes + from, bytes + from + count);
}

/** The access code is a process-wide setting: each test sets its own and forgets it. */
class RO232Record : public LogCaptureTest
{
protected:
    void TearDown() override { XIP232DeviceID::XclearAdapterPassword(); }
};

void expectSameGateway(const XIP232DeviceID& back)
{
    EXPECT_EQ(back.XgetDeviceID(), 0x001A2B3C4D5Eull);
    EXPECT_EQ(slice(back.XgetDeviceMac().data(), 0, 6), Bytes(C_mac, C_mac + 6));
    EXPECT_EQ(back.XgetDeviceIPString(), "192.168.1.50");
    EXPECT_EQ(slice(back.XgetDeviceGateway().data(), 0, 4), (Bytes { 192, 168, 1, 1 }));
    EXPECT_EQ(slice(back.XgetDeviceSubnetMask().data(), 0, 4), (Bytes { 255, 255, 255, 0 }));
    EXPECT_EQ(back.XgetTargetIPString(), "192.168.1.10");
    EXPECT_EQ(back.XgetTargetPort(), 5000);
    EXPECT_EQ(back.XgetDevicePort(), 4001);
    EXPECT_EQ(back.XgetMode(), 1);
    EXPECT_EQ(back.XgetBaudRate(), 9600u);
    EXPECT_EQ(back.XgetCommParam(), 3);
    EXPECT_EQ(back.XgetID(), 0x1234);
    EXPECT_EQ(back.XgetIDType(), 7);
}
} // namespace

TEST_F(RO232Record, ConfigurationRecordByteForByte)
{
    ASSERT_TRUE(XIP232DeviceID::XsetAdapterPassword("246810"));
    XIP232DeviceID id;
    fill(id);
    std::array<uint8_t, 40> record {};
    record.fill(0xEE);
    XIP232ConfigMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    EXPECT_EQ(offset, 33);
    ASSERT_TRUE(message.XloadMessage(&id));

    const uint8_t* r = record.data();
    EXPECT_EQ(slice(r, 0, 6), Bytes(C_mac, C_mac + 6));
    EXPECT_EQ(slice(r, 6, 6), (Bytes { '2', '4', '6', '8', '1', '0' }));
    EXPECT_EQ(slice(r, 12, 4), (Bytes { 0x0A, 0x01, 0xA8, 0xC0 }));
    EXPECT_EQ(slice(r, 16, 2), (Bytes { 0x88, 0x13 }));
    EXPECT_EQ(slice(r, 18, 4), (Bytes { 0x32, 0x01, 0xA8, 0xC0 }));
    EXPECT_EQ(slice(r, 22, 2), (Bytes { 0xA1, 0x0F }));
    EXPECT_EQ(slice(r, 24, 4), (Bytes { 0x01, 0x01, 0xA8, 0xC0 }));
    EXPECT_EQ(r[28], 0x01);
    EXPECT_EQ(slice(r, 29, 4), (Bytes { 0x80, 0x25, 0x00, 0x03 }));
    EXPECT_EQ(slice(r, 33, 3), (Bytes { 0x34, 0x12, 0x07 }));
    EXPECT_EQ(slice(r, 36, 4), (Bytes { 0x00, 0xFF, 0xFF, 0xFF }));

    XIP232DeviceID back;
    message.XreadMessage(&back);
    expectSameGateway(back);
}

TEST_F(RO232Record, WithoutAnAccessCodeNoConfigurationIsWritten)
{
    XIP232DeviceID::XclearAdapterPassword();
    XIP232DeviceID id;
    fill(id);
    std::array<uint8_t, 40> record {};
    record.fill(0xEE);
    XIP232ConfigMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    const auto lines = capturedLog([&] { EXPECT_FALSE(message.XloadMessage(&id)); });
    EXPECT_EQ(lines.size(), 1u);
    std::array<uint8_t, 40> untouched {};
    untouched.fill(0xEE);
    EXPECT_EQ(record, untouched);
    EXPECT_FALSE(XIP232DeviceID::XsetAdapterPassword("12345")) << "six digits or nothing";
    EXPECT_FALSE(XIP232DeviceID::XsetAdapterPassword("12345a"));
}

TEST_F(RO232Record, ReplyRecordRoundTrip)
{
    XIP232DeviceID id;
    fill(id);
    std::array<uint8_t, 35> record {};
    XIP232ReplyMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    EXPECT_EQ(offset, 28);
    message.XloadMessage(&id);
    EXPECT_EQ(record[6], 0x21);
    EXPECT_EQ(slice(record.data(), 7, 4), (Bytes { 0x0A, 0x01, 0xA8, 0xC0 }));
    EXPECT_EQ(slice(record.data(), 28, 7), (Bytes { 0x34, 0x12, 0x07, 0x00, 0xFF, 0xFF, 0xFF }));

    XIP232DeviceID back;
    message.XreadMessage(&back);
    expectSameGateway(back);
    EXPECT_EQ(back.XgetVersionStatus(), 0x21);
}

TEST_F(RO232Record, ShortBufferBindsNothing)
{
    XIP232DeviceID id;
    fill(id);
    std::array<uint8_t, 34> record {};
    XIP232ReplyMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    message.XloadMessage(&id);
    EXPECT_EQ(record, (std::array<uint8_t, 34> {}));
    XIP232DeviceID back;
    message.XreadMessage(&back);
    EXPECT_EQ(back.XgetDeviceID(), 0u);
}
