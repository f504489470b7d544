// The TCP transport of the Pellanor service against the simulated device: what a reply must
// hold to count, the single repeat for a busy device, reading a reply up to the end it
// announces, and the segmented transfers with their codes, sizes and progress reports.
#include "PellanorServiceTestSupport.h"

#include "foundation/XLogger.h"
#include "network/XTCPClient.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{
class PellanorTransportTest : public PellanorServiceTest
{
protected:
    void SetUp() override
    {
        PellanorServiceTest::SetUp();
        start();
        // The busy lines are warnings.
        previousLevel = XLogger::C_CurrentLogLevel;
        XLogger::C_CurrentLogLevel = XLOG_WARNING;
    }

    void TearDown() override
    {
        XLogger::C_CurrentLogLevel = previousLevel;
        PellanorServiceTest::TearDown();
    }

    XLogLevel previousLevel = XLOG_ERROR;

    /** A CPU header frame from the device with this length field and checksum as given. */
    std::vector<uint8_t> corrupted(const PellanorFrame& request, int lengthField, bool badChecksum)
    {
        auto bytes = sim->headerReply(request, 0);
        if (lengthField >= 0)
        {
            bytes[1] = static_cast<uint8_t>(lengthField >> 8);
            bytes[2] = static_cast<uint8_t>(lengthField);
        }
        if (badChecksum)
            bytes[3] = static_cast<uint8_t>(bytes[3] + 1);
        return bytes;
    }
};

std::vector<uint16_t> sequencesOf(const std::vector<PellanorFrame>& frames)
{
    std::vector<uint16_t> out;
    for (const auto& frame : frames)
        out.push_back(frame.sequence);
    return out;
}
} // namespace

// ---- Reply check ---------------------------------------------------------------------------------

struct BadReplyCase
{
    const char* name;
    int lengthField;   // -1: as built
    bool badChecksum;
    bool notAFrame;    // ten bytes that do not start with 0x04
    const char* line;
};

class PellanorBadReplyTest : public PellanorTransportTest, public testing::WithParamInterface<BadReplyCase>
{
};

TEST_P(PellanorBadReplyTest, AReplyThatIsNoValidFrameFailsWithTheLengthLine)
{
    const auto param = GetParam();
    service->XsetReplyTimeout(2000);
    sim->setResponder([&](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
        if (param.notAFrame)
            return std::vector<uint8_t>(10, 0x55);
        return corrupted(request, param.lengthField, param.badChecksum);
    });
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XperformTcpTest(&device)); });
    EXPECT_TRUE(logged(lines, param.line)) << testing::PrintToString(pellanorServiceLines(lines));
    EXPECT_EQ(1u, sim->requestCount());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PellanorBadReplyTest,
    testing::Values(
        BadReplyCase { "checksum", -1, true, false,
                       "XPellanorService->xtcpSendCommandAndGetReply: Error in message length:24 Larger than available "
                       "buffer:26 Or wrong CRC code" },
        // Longer than the reply frame: the bytes that came are not the frame it announces.
        BadReplyCase { "tooLong", 40, false, false,
                       "XPellanorService->xtcpSendCommandAndGetReply: Error in message length:40 Larger than available "
                       "buffer:26 Or wrong CRC code" },
        BadReplyCase { "notAFrame", -1, false, true,
                       "XPellanorService->xtcpSendCommandAndGetReply: Error in message length:0 Larger than available "
                       "buffer:26 Or wrong CRC code" }),
    [](const testing::TestParamInfo<BadReplyCase>& info) { return std::string(info.param.name); });

TEST_F(PellanorTransportTest, AnyResultButZeroAndBusyFailsAtOnceWithItsCode)
{
    sim->resultCode = 5;
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XperformTcpTest(&device)); });
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandAndGetReply: Error in reply result code :5"));
    EXPECT_EQ(1u, sim->requestCount());
}

TEST_F(PellanorTransportTest, ABusyDeviceGetsTheSameFrameOnceMoreAfterTheBusyWait)
{
    service->XsetBusyRetryDelay(300);
    sim->busyReplies = 1;
    const auto begin = std::chrono::steady_clock::now();
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_TRUE(service->XsendDeviceNetlistRunRequest(&device)); });
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
    const auto frames = sim->requests();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(frames[0].bytes, frames[1].bytes);
    EXPECT_EQ(0x0027, frames[1].command);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LoggedLine& line) {
        return line.level == "WARNING"
               && line.message == "XPellanorService->xtcpSendCommandAndGetReply: Device Busy waiting to retry";
    })) << testing::PrintToString(lines);
}

TEST_F(PellanorTransportTest, TwoBusyRepliesFailAfterTheOneRepeat)
{
    service->XsetBusyRetryDelay(300);
    sim->busyReplies = 2;
    const auto begin = std::chrono::steady_clock::now();
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XsendDeviceNetlistRunRequest(&device)); });
    // The second busy reply is waited out too before the failure.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(600));
    EXPECT_EQ(2u, sim->requestCount());
    EXPECT_EQ(2, std::count_if(lines.begin(), lines.end(), [](const LoggedLine& line) {
                  return line.level == "WARNING"
                         && line.message == "XPellanorService->xtcpSendCommandAndGetReply: Device Busy waiting to retry";
              }));
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandAndGetReply: Failed after all retry"));
    EXPECT_TRUE(logged(lines, "XPellanorService->XsendDeviceNetlistRunRequest: Error sending netlist run command to "
                              "device"));
}

TEST_F(PellanorTransportTest, TheBusyWaitIsTwoSecondsUnlessShortened)
{
    EXPECT_EQ(2000, XPellanorService::C_defaultBusyRetryDelayMs);
    XPellanorService fresh;
    EXPECT_EQ(2000, fresh.XgetBusyRetryDelay());
}

TEST_F(PellanorTransportTest, ADSPReadAnsweredBusyTwiceFailsAndTellsTheListenersNothing)
{
    sim->busyReplies = 2;
    XDSPOrvaneParameterID parameter;
    parameter.XsetModulePermID(12);
    int value = -1;
    EXPECT_FALSE(service->XsendDSPReadCommand(&device, &parameter, &value));
    EXPECT_EQ(-1, value);
    EXPECT_THAT(dsp.received(), IsEmpty());
    EXPECT_EQ(2u, sim->requestCount());
}

TEST_F(PellanorTransportTest, ARequestToNoDeviceOrWithoutClientFails)
{
    auto lines = capturedLog([&] { EXPECT_FALSE(service->XperformTcpTest(nullptr)); });
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandAndGetReply: Null device to send to! Operation "
                              "aborted!"));
    service->XstopClient();
    lines = capturedLog([&] { EXPECT_FALSE(service->XperformTcpTest(&device)); });
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandAndGetReply: Error writing TCP message to remote. "
                              "Checking whether need to retry..."));
    EXPECT_EQ(0u, sim->requestCount());
}

// ---- Reading a reply up to its announced end -----------------------------------------------------

struct AnnouncedCase
{
    std::vector<uint8_t> bytes;
    unsigned int expected;
};

TEST(PellanorAnnouncedFrameSize, TheSizeComesFromTheLengthFieldOrTheExtendedLength)
{
    const std::vector<AnnouncedCase> cases {
        { {}, 0 },
        { { 0x04 }, 0 },
        { { 0x04, 0x00 }, 0 },
        { { 0x04, 0x00, 0x18 }, 26 },
        { { 0x04, 0x01, 0x00, 0x00 }, 258 },
        { { 0x55, 0x00, 0x18 }, 3 },                           // no frame: judged as it came
        { { 0x04, 0xFF, 0xFF, 0x00, 0x00 }, 0 },               // extended: its length not yet there
        { [] {
              std::vector<uint8_t> b(25, 0);
              b[0] = 0x04;
              b[1] = b[2] = 0xFF;
              b[21] = 0x00; b[22] = 0x01; b[23] = 0x00; b[24] = 0x10; // 65552
              return b;
          }(),
          65554 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, XPellanorService::XgetAnnouncedFrameSize(c.bytes.data(), unsigned(c.bytes.size())))
            << testing::PrintToString(c.bytes);
}

TEST_F(PellanorTransportTest, AReplyInTwoWritesIsReadUpToItsAnnouncedEnd)
{
    sim->splitReplies = true;
    EXPECT_TRUE(service->XperformTcpTest(&device));
    EXPECT_TRUE(service->XperformTcpTest(&device));
    EXPECT_EQ(1, sim->connectionsAccepted()); // the connection stayed usable: nothing was left behind
}

TEST_F(PellanorTransportTest, AShortLastSegmentDoesNotWaitForTheClientsReplyLimit)
{
    // A reply frame sized for a full segment while the last segment is shorter: the read
    // must end at the end the reply announces, not at the client's 55 s limit.
    const auto image = pattern(1024 + 100);
    sim->setReadImage(PellanorCPU_NetlistReadData, image);
    std::vector<uint8_t> read(image.size());
    const auto begin = std::chrono::steady_clock::now();
    const auto lines = capturedLog(
        [&] { EXPECT_TRUE(service->XreadNetlistFromDevice(&device, read.data(), uint32_t(read.size()))); });
    EXPECT_LT(std::chrono::steady_clock::now() - begin, scaled(std::chrono::milliseconds(20000)));
    EXPECT_TRUE(pellanorServiceLines(lines).empty());
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const LoggedLine& line) { return line.message.find("Timeout") != std::string::npos; }));
    EXPECT_EQ(image, read);
}

TEST_F(PellanorTransportTest, TheTcpClientReadsUpToTheAnnouncedEndOnlyWhenAskedTo)
{
    XTCPClient client;
    client.XstartClient();
    client.XoverrideReplyTimeoutValue(400);
    XPellanorCPUCommandMessage request;
    uint16_t offset = 0;
    request.XinitializeMessage(offset, nullptr, 0);
    request.XloadCommand(PellanorCPU_TCPTest, 0, 0);
    request.XupdatePortType(PellanorPortType_TCP);
    request.XupdateMessageLengthAndCRC();
    uint16_t size = 0;
    const uint8_t* bytes = request.XgetMessageBufferAndMessageLength(size);

    std::vector<uint8_t> reply(200);
    const std::string timeoutLine =
        "XTCPClientConnection->XsendMessageAndGetReply: Timeout on waiting for remote reply. Only 26 bytes read";
    // Framed: the 26 bytes of the header reply end the read; the connection stays.
    auto lines = capturedLog([&] {
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(26, client.XsendMessageAndGetFramedReply("127.0.0.1", 10001, true, bytes, size, reply.data(),
                                                               unsigned(reply.size()),
                                                               &XPellanorService::XgetAnnouncedFrameSize));
    });
    EXPECT_FALSE(logged(lines, timeoutLine));
    EXPECT_EQ(1, sim->connectionsAccepted());
    // Unframed, as other callers read: until the buffer is full or the limit has passed; a
    // short reply then closes the connection.
    lines = capturedLog([&] {
        EXPECT_EQ(26, client.XsendMessageAndGetReply("127.0.0.1", 10001, true, bytes, size, reply.data(),
                                                     unsigned(reply.size()), false, false, 0));
    });
    EXPECT_TRUE(logged(lines, timeoutLine));
    client.XstopClient();
}

// ---- Segmented transfers -------------------------------------------------------------------------

struct TransferCase
{
    const char* name;
    bool read;
    uint16_t begin, segment, end;
    uint16_t preset;
    uint16_t segmentSize;
    int label;
    const char* labelText;
    std::function<bool(XPellanorService&, XDeviceID*, std::vector<uint8_t>&)> run;
};

class PellanorTransferTest : public PellanorTransportTest, public testing::WithParamInterface<TransferCase>
{
};

TEST_P(PellanorTransferTest, BeginSegmentsAndEndCarryTheTransfersCodesPresetAndSizes)
{
    const auto param = GetParam();
    // Two full segments and a short one.
    const auto image = pattern(size_t(param.segmentSize) * 2 + 37, 3);
    std::vector<uint8_t> buffer = param.read ? std::vector<uint8_t>(image.size()) : image;
    if (param.read)
    {
        sim->firmwareSegmentSize = param.segmentSize;
        sim->setReadImage(param.segment, image);
    }
    ASSERT_TRUE(param.run(*service, &device, buffer));

    const auto frames = sim->requests();
    std::vector<uint16_t> commands, presets;
    for (const auto& frame : frames)
    {
        commands.push_back(frame.command);
        presets.push_back(frame.preset);
        EXPECT_EQ(PellanorPortType_TCP, frame.portType);
        EXPECT_TRUE(frame.checksumValid);
        EXPECT_TRUE(std::equal(frame.destination.begin(), frame.destination.end(), sim->mac.begin()));
    }
    EXPECT_THAT(commands, ElementsAre(param.begin, param.segment, param.segment, param.segment, param.end));
    EXPECT_THAT(presets, testing::Each(param.preset));
    ASSERT_EQ(5u, frames.size());
    EXPECT_THAT(sequencesOf(frames), ElementsAre(0, 0, 1, 2, 0));
    if (param.begin != PellanorCPU_FileLoadBegin)
    {
        EXPECT_THAT(frames[0].body(), ElementsAre(0)); // load type 0
    }

    if (param.read)
    {
        EXPECT_EQ(image, buffer);
    }
    else
    {
        EXPECT_EQ(image, sim->loaded(param.segment));
        EXPECT_EQ(24u + param.segmentSize, frames[1].length);
        EXPECT_EQ(24u + 37u, frames[3].length);
    }

    const auto reports = devices.reports();
    ASSERT_EQ(3u, reports.size());
    for (const auto& report : reports)
    {
        EXPECT_EQ(sim->deviceID(), report.deviceID);
        EXPECT_EQ(param.labelText, report.label);
        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(param.label)).toStdString(), report.label);
    }
    EXPECT_TRUE(reports[0].first);
    EXPECT_FALSE(reports[0].last);
    EXPECT_EQ(0.0, reports[0].fraction);
    EXPECT_EQ(0.5, reports[1].fraction);
    EXPECT_FALSE(reports[2].first);
    EXPECT_TRUE(reports[2].last);
    EXPECT_EQ(1.0, reports[2].fraction);
}

namespace
{
using Run = std::function<bool(XPellanorService&, XDeviceID*, std::vector<uint8_t>&)>;
template <class F>
Run run(F f)
{
    return [f](XPellanorService& s, XDeviceID* d, std::vector<uint8_t>& b) { return f(s, d, b.data(), uint32_t(b.size())); };
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Transfers, PellanorTransferTest,
    testing::Values(
        TransferCase { "ReadNetlist", true, 0x13, 0x15, 0x17, 0, 1024, 258, "Reading Netlist",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadNetlistFromDevice(d, b, n); }) },
        TransferCase { "LoadNetlist", false, 0x14, 0x16, 0x18, 0, 1024, 257, "Loading Netlist",
                       run([](auto& s, auto d, auto b, auto n) { return s.XloadNetlistToDevice(d, b, n); }) },
        TransferCase { "ReadSchematic", true, 0x1B, 0x1D, 0x1F, 0, 512, 260, "Reading Schematic",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadSchematicFromDevice(d, b, n); }) },
        TransferCase { "LoadSchematic", false, 0x1C, 0x1E, 0x20, 0, 512, 259, "Loading Schematic",
                       run([](auto& s, auto d, auto b, auto n) { return s.XloadSchematicToDevice(d, b, n); }) },
        TransferCase { "Read3rdParty", true, 0x52, 0x54, 0x56, 0, 512, 488, "Reading 3rd Party Config",
                       run([](auto& s, auto d, auto b, auto n) { return s.Xread3rdPartyConfigFromDevice(d, b, n); }) },
        TransferCase { "Load3rdParty", false, 0x51, 0x53, 0x55, 0, 512, 489, "Loading 3rd Party Config",
                       run([](auto& s, auto d, auto b, auto n) { return s.Xload3rdPartyConfigToDevice(d, b, n); }) },
        TransferCase { "ReadMiniPanel", true, 0x3A, 0x34, 0x3C, 0, 1024, 280, "Reading Mini Panel",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadMiniPanelConfigFromDevice(d, b, n); }) },
        TransferCase { "LoadMiniPanel", false, 0x39, 0x33, 0x3B, 0, 1024, 279, "Load Mini Panel",
                       run([](auto& s, auto d, auto b, auto n) { return s.XloadMiniPanelConfigToDevice(d, b, n); }) },
        TransferCase { "ReadCurrentValues", true, 0x2B, 0x2D, 0x2F, 70, 512, 256, "Reading Current Value",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadCurrentDSPValueFromDevice(d, b, n); }) },
        TransferCase { "ReadPreset", true, 0x2B, 0x2D, 0x2F, 12, 512, 262, "Reading Preset",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadPresetDataFromDevice(d, 12, b, n); }) },
        TransferCase { "LoadPreset", false, 0x2C, 0x2E, 0x30, 12, 512, 261, "Loading Preset",
                       run([](auto& s, auto d, auto b, auto n) { return s.XloadPresetDataToDevice(d, 12, b, n); }) },
        TransferCase { "ReadFirmware", true, 0x21, 0x23, 0x25, 0, 512, 623, "Loading and Verifying Firmware",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadFirmwareFromDevice(d, b, n, 512); }) },
        TransferCase { "ReadZipFirmware", true, 0x21, 0x23, 0x25, 0, 4096, 623, "Loading and Verifying Firmware",
                       run([](auto& s, auto d, auto b, auto n) { return s.XreadZipFirmwareFromDevice(d, b, n, 4096); }) },
        // Firmware loads end with 0x0025, the end of a firmware read, as the devices expect.
        TransferCase { "LoadFirmware", false, 0x22, 0x24, 0x25, 0, 512, 623, "Loading and Verifying Firmware",
                       run([](auto& s, auto d, auto b, auto n) { return s.XloadFirmwareToDevice(d, b, n, 512); }) },
        TransferCase { "LoadZipFirmware", false, 0x22, 0x24, 0x25, 0, 4096, 623, "Loading and Verifying Firmware",
                       run([](auto& s, auto d, auto b, auto n) { return s.XloadZipFirmwareToDevice(d, b, n, 4096); }) },
        TransferCase { "LoadFile", false, 0x3D, 0x3F, 0x41, 0, 4096, 281, "Loading File",
                       run([](auto& s, auto d, auto b, auto n) {
                           return s.XloadFileToDevice(d, "/root/logo.png", "0123456789abcdef0123456789abcdef", b, n);
                       }) }),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

TEST_F(PellanorTransportTest, AFileLoadsBeginFrameCarriesNameSizeAndHash)
{
    const auto image = pattern(5000);
    ASSERT_TRUE(service->XloadFileToDevice(&device, "/root/logo.png", "0123456789abcdef0123456789abcdef", image.data(),
                                           uint32_t(image.size())));
    const auto begin = sim->requests().front();
    EXPECT_EQ(concat({ field("/root/logo.png", 120), field("0123456789abcdef0123456789abcdef", 32),
                       { 0x00, 0x00, 0x13, 0x88 } }),
              begin.body());
}

TEST_F(PellanorTransportTest, AnImageOfWholeSegmentsEndsWithAFullOneAndOneByteMoreAddsASegment)
{
    for (size_t length : { size_t(3 * 512), size_t(3 * 512 + 1) })
    {
        sim->clearRecords();
        const auto image = pattern(length);
        ASSERT_TRUE(service->XloadSchematicToDevice(&device, image.data(), uint32_t(length)));
        const auto frames = sim->requests();
        ASSERT_EQ(length == 3 * 512 ? 5u : 6u, frames.size());
        EXPECT_EQ(length == 3 * 512 ? 24u + 512u : 24u + 1u, frames[frames.size() - 2].length);
        EXPECT_EQ(image, sim->loaded(PellanorCPU_SchematicLoadData));
    }
}

TEST_F(PellanorTransportTest, ATransferOfOneSegmentReportsFirstAndLastWithFractionOne)
{
    const auto image = pattern(100);
    ASSERT_TRUE(service->XloadNetlistToDevice(&device, image.data(), uint32_t(image.size())));
    const auto reports = devices.reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].first);
    EXPECT_TRUE(reports[0].last);
    EXPECT_EQ(1.0, reports[0].fraction);
}

TEST_F(PellanorTransportTest, AnEmptyImageSendsNothing)
{
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XloadNetlistToDevice(&device, nullptr, 0)); });
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandSequenceAndGetReply: Number of segment is less than or "
                              "equal zero"));
    EXPECT_EQ(0u, sim->requestCount());
    EXPECT_THAT(devices.reports(), IsEmpty());
}

// Segment numbers are 16-bit: an image of more segments cannot be numbered and is refused
// before anything is sent, where a count cut to 16 bits would carry its first segment only and
// report the whole image as loaded.
TEST_F(PellanorTransportTest, AnImageOfMoreSegmentsThanCanBeNumberedIsRefused)
{
    const auto image = pattern(65536 * 512 + 1);
    const auto lines
        = capturedLog([&] { EXPECT_FALSE(service->XloadSchematicToDevice(&device, image.data(), uint32_t(image.size()))); });
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandSequenceAndGetReply: Number of segment exceeds the "
                              "segment numbers: 65537"));
    EXPECT_EQ(0u, sim->requestCount());
    EXPECT_THAT(devices.reports(), IsEmpty());
}

TEST_F(PellanorTransportTest, AReadReplyOfAnotherSegmentEndsTheTransferWithoutEndFrame)
{
    const auto image = pattern(3 * 1024);
    sim->setReadImage(PellanorCPU_NetlistReadData, image);
    sim->wrongSequenceAt = 1;
    std::vector<uint8_t> read(image.size());
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XreadNetlistFromDevice(&device, read.data(), 3 * 1024)); });
    EXPECT_THAT(sim->commands(), ElementsAre(0x13, 0x15, 0x15));
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandSequenceAndGetReply: return buffer wrong at segment:1"));
    // What was read before stays in the caller's buffer.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, read.begin()));
    EXPECT_EQ(1u, devices.reports().size());
}

TEST_F(PellanorTransportTest, AReplyOfAnEarlierSegmentForTheShortLastOneIsNotCopiedPastTheImage)
{
    // The last segment holds 10 bytes; a reply numbered as segment 0 would carry a full
    // segment: copied at the last segment's place it would run past the image.
    const auto image = pattern(1024 + 10);
    sim->setReadImage(PellanorCPU_NetlistReadData, image);
    sim->setResponder([&](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
        if (request.command != PellanorCPU_NetlistReadData || request.sequence != 1)
            return std::nullopt;
        XPellanorCPUNetlistLoadMessage reply;
        uint16_t offset = 0;
        reply.XinitializeMessage(offset, nullptr, 0);
        reply.XloadCommand(0x8015, 0, 0);
        reply.XloadDataSegment(0, image.data(), 1024);
        return sim->finish(reply, request.source, 0);
    });
    std::vector<uint8_t> guarded(image.size() + 1024, 0xEE);
    EXPECT_FALSE(service->XreadNetlistFromDevice(&device, guarded.data(), uint32_t(image.size())));
    EXPECT_TRUE(std::all_of(guarded.begin() + long(image.size()), guarded.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_THAT(sim->commands(), ElementsAre(0x13, 0x15, 0x15));
}

TEST_F(PellanorTransportTest, AShortSegmentFailsAtThatSegment)
{
    const auto image = pattern(3 * 512);
    sim->setReadImage(PellanorCPU_SchematicReadData, image);
    sim->shortSegmentAt = 2;
    std::vector<uint8_t> read(image.size());
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XreadSchematicFromDevice(&device, read.data(), 3 * 512)); });
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandSequenceAndGetReply: return buffer wrong at segment:2"));
    EXPECT_THAT(sim->commands(), ElementsAre(0x1B, 0x1D, 0x1D, 0x1D));
}

TEST_F(PellanorTransportTest, AFailedLoadSegmentEndsTheTransferWithoutEndFrame)
{
    const auto image = pattern(3 * 1024);
    sim->failRequestIndex = 2; // begin, segment 0, then segment 1 fails
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XloadNetlistToDevice(&device, image.data(), 3 * 1024)); });
    EXPECT_THAT(sim->commands(), ElementsAre(0x14, 0x16, 0x16));
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandSequenceAndGetReply: Failed to send load command at "
                              "segment:1"));
}

TEST_F(PellanorTransportTest, AFailedBeginSendsNoSegment)
{
    const auto image = pattern(100);
    sim->resultCode = 7;
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XloadNetlistToDevice(&device, image.data(), 100)); });
    EXPECT_THAT(sim->commands(), ElementsAre(0x14));
    EXPECT_TRUE(logged(lines, "XPellanorService->xtcpSendCommandSequenceAndGetReply: Error sending begin message:20"));
}

// The segment numbers and offsets of both sides follow from the frame's segment size (512 for
// the firmware frame, 4096 for the zip one): a larger size does not fit the frame, a smaller one
// would put the bytes at the wrong offsets on the device.
TEST_F(PellanorTransportTest, AFirmwareSegmentSizeThatIsNotTheFramesIsRefused)
{
    const auto image = pattern(2000);
    struct Case
    {
        bool zip;
        unsigned int size;
    };
    for (const Case c : { Case { false, 4096 }, Case { false, 256 }, Case { false, 0 }, Case { true, 512 },
                          Case { true, 8192 } })
    {
        SCOPED_TRACE(std::string(c.zip ? "zip " : "") + std::to_string(c.size));
        const auto lines = capturedLog([&] {
            EXPECT_FALSE(c.zip ? service->XloadZipFirmwareToDevice(&device, image.data(), 2000, c.size)
                               : service->XloadFirmwareToDevice(&device, image.data(), 2000, c.size));
        });
        EXPECT_EQ(0u, sim->requestCount());
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             errorLine("XPellanorService->xtcpSendCommandSequenceAndGetReply: Invalid data message or "
                                       "segment size:"
                                       + std::to_string(c.size))),
                  1);
    }
    // The frame's own sizes go through.
    EXPECT_TRUE(service->XloadFirmwareToDevice(&device, image.data(), 2000, 512));
    EXPECT_TRUE(service->XloadZipFirmwareToDevice(&device, image.data(), 2000, 4096));
}
