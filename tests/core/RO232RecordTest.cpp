// The RO232 gateway records byte for byte: the configuration record with its access code
// (read from its settings file when the first record is built), the reply record, and both
// read back into an identity.
#include "CapturedLog.h"
#include "ChildProcess.h"
#include "SystemSettingFixture.h"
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

/** The access code is a process-wide setting: each test sets its own (or writes its settings
    file into a settings folder of its own) and forgets it. */
class RO232Record : public SystemSettingTest
{
protected:
    RO232Record()
    {
        XIP232DeviceID::XclearAdapterPassword();
        settings.m_settingsFolder = folder.path();
    }
    void TearDown() override { XIP232DeviceID::XclearAdapterPassword(); }

    juce::File settingFile() const { return folder.file().getChildFile("RO232Settings.xml"); }

    /** Writes the settings file: the common envelope around the given element. */
    void writeSetting(const std::string& element)
    {
        ASSERT_TRUE(writeDocument(settingFile(), systemHeader() + "\n" + element + "\n</ORVANE>"));
    }

    TempFolder folder;
};

using Record = std::array<uint8_t, 40>;

Record untouchedRecord()
{
    Record record {};
    record.fill(0xEE);
    return record;
}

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
    EXPECT_EQ(offset, 21) << "on by the payload's size";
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

// The record carries 24 bits of the baud rate: a rate of 2^24 or more gives up its higher
// bits and never carries into the serial parameter code beside them.
TEST_F(RO232Record, ABaudRateBeyondTwentyFourBitsLeavesTheSerialParameterCodeAsItIs)
{
    ASSERT_TRUE(XIP232DeviceID::XsetAdapterPassword("246810"));
    XIP232DeviceID id;
    fill(id);
    id.XsetBaudRate((1u << 24) + 9600);
    Record record = untouchedRecord();
    XIP232ConfigMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    ASSERT_TRUE(message.XloadMessage(&id));
    EXPECT_EQ(slice(record.data(), 29, 4), (Bytes { 0x80, 0x25, 0x00, 0x03 }));

    XIP232DeviceID back;
    message.XreadMessage(&back);
    EXPECT_EQ(back.XgetBaudRate(), 9600u);
    EXPECT_EQ(back.XgetCommParam(), 3);
}

// No code is held: the first record reads it from the settings file, and the records after it
// use it without reading the file again.
TEST_F(RO232Record, TheAccessCodeIsReadFromItsSettingWhenTheFirstRecordIsBuilt)
{
    writeSetting("<RO232_SETTINGS ACCESS_CODE=\"738296\"/>");
    XIP232DeviceID id;
    fill(id);
    Record record = untouchedRecord();
    XIP232ConfigMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());

    EXPECT_TRUE(capturedLog([&] { EXPECT_TRUE(message.XloadMessage(&id)); }).empty());
    EXPECT_EQ(slice(record.data(), 6, 6), (Bytes { '7', '3', '8', '2', '9', '6' }));
    EXPECT_EQ(slice(record.data(), 0, 6), Bytes(C_mac, C_mac + 6));
    EXPECT_TRUE(XIP232DeviceID::XhasAdapterPassword());

    ASSERT_TRUE(settingFile().deleteFile());
    Record second = untouchedRecord();
    offset = 0;
    message.XinitializeMessage(offset, second.data(), second.size());
    EXPECT_TRUE(capturedLog([&] { EXPECT_TRUE(message.XloadMessage(&id)); }).empty());
    EXPECT_EQ(second, record);
}

// A setting that is missing or malformed refuses every record with the record's line, after a
// line that says what was wrong (the code itself never appears); nothing is written, and a
// setting put right afterwards is read by the next record.
TEST_F(RO232Record, AMissingOrMalformedSettingRefusesTheRecord)
{
    const std::string missing = "XIP232DeviceID::XloadAdapterPasswordSetting: No RO232 access code setting in "
                                + settingFile().getFullPathName().toStdString();
    const std::string malformed = "XIP232DeviceID::XsetAdapterPassword: the access code must be six decimal digits";
    const std::string refused = "XIP232ConfigMessage->XloadMessage: No RO232 access code is set. Configuration not built";
    const struct
    {
        const char* name;
        const char* element; // nullptr: no settings file
        std::string reason;
    } cases[] = {
        { "no file", nullptr, missing },
        { "no element", "<SYSTEM_SETTINGS ACCESS_CODE=\"738296\"/>", missing },
        { "no attribute", "<RO232_SETTINGS CODE=\"738296\"/>", missing },
        { "five digits", "<RO232_SETTINGS ACCESS_CODE=\"73829\"/>", malformed },
        { "seven digits", "<RO232_SETTINGS ACCESS_CODE=\"7382961\"/>", malformed },
        { "a letter", "<RO232_SETTINGS ACCESS_CODE=\"73829a\"/>", malformed },
        { "a blank", "<RO232_SETTINGS ACCESS_CODE=\" 738296\"/>", malformed },
        { "empty", "<RO232_SETTINGS ACCESS_CODE=\"\"/>", malformed },
    };
    XIP232DeviceID id;
    fill(id);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        settingFile().deleteFile();
        if (c.element != nullptr)
            writeSetting(c.element);
        Record record = untouchedRecord();
        XIP232ConfigMessage message;
        uint16_t offset = 0;
        message.XinitializeMessage(offset, record.data(), record.size());

        const auto lines = capturedLog([&] { EXPECT_FALSE(message.XloadMessage(&id)); });
        EXPECT_EQ(lines, (std::vector<LoggedLine> { errorLine(c.reason), errorLine(refused) }));
        EXPECT_EQ(record, untouchedRecord());
        EXPECT_FALSE(XIP232DeviceID::XhasAdapterPassword());
    }

    writeSetting("<RO232_SETTINGS ACCESS_CODE=\"000417\"/>");
    Record record = untouchedRecord();
    XIP232ConfigMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    EXPECT_TRUE(message.XloadMessage(&id));
    EXPECT_EQ(slice(record.data(), 6, 6), (Bytes { '0', '0', '0', '4', '1', '7' }));
}

// The settings file goes through the same checks as every other document: one that the parser
// would never finish (an entity that expands without end), or one far larger than the setting,
// is refused with a line naming the file and why, and the record is refused at once. Each runs
// in a child process, so that a parse that never returns fails the case instead of blocking it.
TEST_F(RO232Record, ADamagedSettingFileIsRefusedWithoutParsingItRaw)
{
    const std::string refused = "XIP232ConfigMessage->XloadMessage: No RO232 access code is set. Configuration not built";
    const std::string cannotParse = "XIP232DeviceID::XloadAdapterPasswordSetting: cannot parse "
                                    + settingFile().getFullPathName().toStdString() + ": ";
    const struct
    {
        const char* name;
        std::string content;
        std::string reason; // a part of the checked parse's reason
    } cases[] = {
        { "an entity that expands without end",
          "<!DOCTYPE O [<!ENTITY e \"aa;&\">]><O><RO232_SETTINGS ACCESS_CODE=\"&e;\"/></O>", "(line " },
        { "larger than the cap",
          systemHeader() + "\n<RO232_SETTINGS ACCESS_CODE=\"738296\"/>\n<!-- " + std::string(1024 * 1024, 'x')
              + " -->\n</ORVANE>",
          "file too large (" },
    };
    XIP232DeviceID id;
    fill(id);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeDocument(settingFile(), c.content));
        const ChildOutcome outcome = answerInChild([&] {
            Record record = untouchedRecord();
            XIP232ConfigMessage message;
            uint16_t offset = 0;
            message.XinitializeMessage(offset, record.data(), record.size());
            bool loaded = true;
            const auto lines = capturedLog([&] { loaded = message.XloadMessage(&id); });
            return ! loaded && record == untouchedRecord() && ! XIP232DeviceID::XhasAdapterPassword()
                   && lines.size() == 2 && lines[0].level == "ERROR  "
                   && lines[0].message.rfind(cannotParse, 0) == 0
                   && lines[0].message.find(c.reason, cannotParse.size()) != std::string::npos
                   && lines[1] == errorLine(refused);
        });
        EXPECT_EQ(outcome, ChildOutcome::True);
    }

    // The same checks let a good file through.
    writeSetting("<RO232_SETTINGS ACCESS_CODE=\"738296\"/>");
    Record record = untouchedRecord();
    XIP232ConfigMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    EXPECT_TRUE(message.XloadMessage(&id));
    EXPECT_EQ(slice(record.data(), 6, 6), (Bytes { '7', '3', '8', '2', '9', '6' }));
}

TEST_F(RO232Record, ReplyRecordRoundTrip)
{
    XIP232DeviceID id;
    fill(id);
    std::array<uint8_t, 35> record {};
    XIP232ReplyMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, record.data(), record.size());
    EXPECT_EQ(offset, 21) << "on by the payload's size";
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
