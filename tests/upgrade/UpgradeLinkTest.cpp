// The upgrade tool's own microcontroller link: the CRC-32 of firmware files, the exact bytes of
// framed commands on the bus, and every reply check, against the simulated microcontroller.
#include "cobs.h"
#include "comm.h"
#include "crc.h"
#include "i2c.h"

#include "micro/SimMicroFrame.h"
#include "micro/SimulatedMicro.h"

#include "MicroCodecChecks.h"
#include "TestSupport.h"
#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"

#include <gtest/gtest.h>

#include <zlib.h>

using dravik::host::MicroBusEvent;
using dravik::host::MicroFault;
using dravik::host::SimulatedMicro;
using Bytes = std::vector<std::uint8_t>;
namespace frame = dravik::host::microframe;
using namespace dravik::micro;

namespace
{
// Takes the characters alone, without a terminating NUL, so the check text "123456789" gives nine
// bytes and the checksums below cover just these.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Every test gets its own device root and simulated microcontroller. The members are built before
// SetUp runs, so DRAVIK_ROOT already names the temporary folder when the microcontroller is
// installed. root has to stay declared above env, which takes its path.
class UpgradeLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dravik::host::installSimulatedMicro();
        micro = SimulatedMicro::current();
    }

    void TearDown() override { dravik::io::clearSimulatedDevices(); }

    // Returns a copy: a log taken before clearBusLog keeps its events. It also works after the
    // microcontroller is uninstalled, because the fixture's shared pointer keeps the object alive.
    std::vector<MicroBusEvent> events() const { return micro->busLog(); }

    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env {"DRAVIK_ROOT", root.path()};
    std::shared_ptr<SimulatedMicro> micro;
};
} // namespace

TEST(UpgradeChecksums, FrameStuffingAndCrc16)
{
    dravik::test::expectMicroCodec(cobs_encode, cobs_decode, crc_cal16);
}

TEST(UpgradeChecksums, Crc32MatchesZlibOverChunks)
{
    Bytes data(10000);
    // The product alone would repeat every 256 bytes. The added i >> 7 shifts each repetition by
    // two, so byte 0 is 0 and byte 256 is 2, and a chunk taken from a wrong offset changes the
    // checksum.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    const auto expected = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));

    EXPECT_EQ(~cal32(data.data(), data.size()), expected);
    // Continued over uneven chunks, as the file check reads the file.
    std::uint32_t reg = cal32(data.data(), 4096);
    // The chunks are 4096, 1 and 5903 bytes, 10000 together. The register is handed on as it is
    // and inverted once, after the last chunk; inverting it in between would give another result.
    reg = cal32_multi(reg, data.data() + 4096, 1);
    reg = cal32_multi(reg, data.data() + 4097, data.size() - 4097);
    EXPECT_EQ(~reg, expected);

    const Bytes check = text("123456789");
    EXPECT_EQ(~cal32(check.data(), check.size()), 0xCBF43926u);
}

TEST(UpgradeChecksums, Crc32IsTheUninvertedRegister)
{
    const Bytes check = text("123456789");
    // The common CRC-32 of the check text is 0xCBF43926; the register before the final
    // inversion is its complement.
    EXPECT_EQ(cal32(check.data(), check.size()), 0x340BC6D9u);
    // With a length of zero the result is the untouched seed, and the pointer doesn't matter: null
    // is accepted as well.
    EXPECT_EQ(cal32(check.data(), 0), 0xFFFFFFFFu);
    EXPECT_EQ(cal32(nullptr, 0), 0xFFFFFFFFu);

    const std::uint32_t head = cal32(check.data(), 4);
    EXPECT_EQ(cal32_multi(head, check.data() + 4, 5), 0x340BC6D9u);
    // No data leaves any register as it is.
    EXPECT_EQ(cal32_multi(0x12345678u, check.data(), 0), 0x12345678u);
    EXPECT_EQ(cal32_multi(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(UpgradeChecksums, TheTableIsTheOneOfThePolynomial)
{
    EXPECT_EQ(polynomial, 0xEDB88320u);
    EXPECT_EQ(seed, 0xFFFFFFFFu);
    ASSERT_NE(crc_table, nullptr);
    // Each entry is the register after the byte n shifted through from a zero register, bit by
    // bit with the reflected polynomial.
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        // For n = 128 the first seven steps only shift, leaving 1. The eighth finds the low bit
        // set and leaves 0 ^ polynomial, so entry 128 is 0xEDB88320 itself.
        std::uint32_t reg = n;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) != 0 ? (reg >> 1) ^ polynomial : reg >> 1;
        ASSERT_EQ(static_cast<std::uint32_t>(crc_table[n]), reg) << "entry " << n;
    }
    // A table-driven step over one byte from the seed gives the register cal32 gives.
    const std::uint8_t byte = 0x31;
    // Here the index is (0xFFFFFFFF ^ 0x31) & 0xFF = 0xCE, so entry 206 is combined with the
    // shifted seed 0x00FFFFFF.
    const std::uint32_t step = (seed >> 8) ^ static_cast<std::uint32_t>(crc_table[(seed ^ byte) & 0xFFu]);
    EXPECT_EQ(cal32(&byte, 1), step);
}

TEST_F(UpgradeLink, CommandsGoOutAsExactFrames)
{
    struct Case
    {
        const char* name;
        int command;
        Bytes data;
        Bytes wire;
    };
    // The first six bytes are the header, with 0x57 ('W') where a read has 0x52 ('R'). A zero and
    // the COBS stream follow: 01 02 08 03 4F BA 02 14 unstuffs to 00 08 00 4F BA 00 14. The stream
    // itself holds no zero, and a write goes out without a closing one.
    const Case cases[] = {
        {"host started", C_cmdHostStarted, {},
         {0xF2, 0x63, 0x57, 0x00, 0x00, 0x14, 0x00, 0x01, 0x02, 0x08, 0x03, 0x4F, 0xBA, 0x02, 0x14}},
        {"watchdog off", C_cmdWatchdog, {0x01},
         {0xA4, 0xF6, 0x57, 0x00, 0x00, 0x22, 0x00, 0x01, 0x02, 0x09, 0x03, 0xBC, 0x39, 0x03, 0x22, 0x01}},
    };
    for (const auto& c : cases)
    {
        micro->clearBusLog();
        EXPECT_EQ(comm_write(0, static_cast<std::uint16_t>(c.command), c.data.data(), c.data.size()), 1) << c.name;
        const auto log = events();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].kind, MicroBusEvent::write) << c.name;
        EXPECT_EQ(log[0].written, c.wire) << c.name;
    }
    // The commands must also have been understood: the data byte 0x01 leaves the watchdog off, and
    // the start is counted once. The closing check on i2c_fd shows that comm_write gives the bus
    // back, since -1 stands for no open bus.
    EXPECT_EQ(micro->watchdog().enabled, false);
    EXPECT_EQ(micro->hostStartCount(), 1);
    EXPECT_TRUE(micro->rejectedFrames().empty());
    EXPECT_EQ(i2c_fd, -1);
}

TEST_F(UpgradeLink, LongestDataGoesOutAndOneMoreByteDoesNot)
{
    const Bytes longest(C_maxData, 0x5A);
    EXPECT_EQ(comm_write(0, C_cmdSerialOutput, longest.data(), longest.size()), 1);
    auto log = events();
    ASSERT_EQ(log.size(), 1u);
    // The expected bytes come from the encoder on the simulated side, so two separate frame
    // builders have to agree at the largest size.
    EXPECT_EQ(log[0].written, frame::encodeWrite(0, C_cmdSerialOutput, longest));
    EXPECT_TRUE(micro->rejectedFrames().empty());

    micro->clearBusLog();
    const Bytes tooLong(C_maxData + 1, 0x5A);
    // Data that is too long is refused whole, not cut: the result is 0 and the bus sees no event
    // at all.
    EXPECT_EQ(comm_write(0, C_cmdSerialOutput, tooLong.data(), tooLong.size()), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(UpgradeLink, ReadHeaderAsksForTheFullReply)
{
    std::uint8_t header[6];
    i2c_make_header('R', 0, C_cmdUpgradeBegin, header);
    EXPECT_EQ(Bytes(header, header + 6), (Bytes {0x16, 0xC3, 0x52, 0x00, 0x00, 0x55}));

    std::uint8_t data[C_maxData];
    EXPECT_EQ(comm_read(0, C_cmdUpgradeBegin, data), 0); // no loader running: a frame without data
    const auto log = events();
    ASSERT_EQ(log.size(), 1u);
    // Request and reply form one transfer event, not a write followed by a read. The reply is
    // fetched at its full size even though this frame carries no data.
    EXPECT_EQ(log[0].kind, MicroBusEvent::transfer);
    EXPECT_EQ(log[0].written, (Bytes {0x16, 0xC3, 0x52, 0x00, 0x00, 0x55}));
    EXPECT_EQ(log[0].returned.size(), static_cast<size_t>(C_replySize));
}

TEST_F(UpgradeLink, ReadCopiesTheReplyData)
{
    // The loader's pattern is followed by the boot ID 0x6220, high byte first. This write has to
    // come before the read: without it the same read returns 0, as in the test above.
    const std::uint8_t begin[6] = {'F', 'P', 'U', 'P', 0x62, 0x20};
    ASSERT_EQ(comm_write(0, C_cmdUpgradeBegin, begin, sizeof begin), 1);
    std::uint8_t data[C_maxData] = {};
    ASSERT_EQ(comm_read(0, C_cmdUpgradeBegin, data), 3);
    EXPECT_EQ(Bytes(data, data + 3), Bytes(C_beginAnswer, C_beginAnswer + 3));
}

TEST_F(UpgradeLink, SpoiltRepliesGiveTheirErrorCodes)
{
    struct Case
    {
        MicroFault fault;
        int expected;
    };
    const Case cases[] = {
        {MicroFault::noReply, COMM_ERR_TOO_SHORT}, // zeros only: no encoded bytes
        {MicroFault::transferFails, COMM_ERR_NO_FRAME},
        {MicroFault::wrongEcho, COMM_ERR_COMMAND},
        {MicroFault::badLength, COMM_ERR_LENGTH},
        {MicroFault::badCrc, COMM_ERR_CRC},
        {MicroFault::badStuffing, COMM_ERR_LENGTH},
    };
    for (const auto& c : cases)
    {
        std::uint8_t data[C_maxData];
        // The fill makes a stray copy visible: comm_read may touch the caller's buffer only after
        // every check of the reply has passed.
        std::fill(std::begin(data), std::end(data), 0xA5);
        micro->injectFault(c.fault);
        EXPECT_EQ(comm_read(0, C_cmdSlotTypes, data), c.expected) << static_cast<int>(c.fault);
        EXPECT_TRUE(std::all_of(std::begin(data), std::end(data), [](std::uint8_t b) { return b == 0xA5; }))
            << "data copied despite error " << c.expected;
        EXPECT_EQ(i2c_fd, -1);
    }
    // The next clean reply is read as usual.
    std::uint8_t data[C_maxData];
    EXPECT_EQ(comm_read(0, C_cmdSlotTypes, data), static_cast<int>(micro->boardInfo().slotTypes.size()));
}

TEST_F(UpgradeLink, MalformedRepliesStayInsideTheReplyBuffer)
{
    Bytes allFF(C_replySize, 0xFF);
    allFF[0] = 0x00;
    Bytes shortStream {0x00, 0x01, 0x02, 0x08, 0x00};
    // By the COBS rules this stream unstuffs to 00 05 00 00. Four bytes cannot be a frame, as even
    // the host-started command without data unstuffs to seven.
    Bytes fiveBytes {0x00, 0x01, 0x02, 0x05, 0x01, 0x01, 0x00};
    Bytes noLeadingZero = frame::encodeReply(C_cmdSlotTypes, Bytes {1, 2});
    // The rest of the frame stays valid, so only the check of the first byte can refuse it.
    noLeadingZero[0] = 0x11;
    struct Case
    {
        const char* name;
        Bytes wire;
        int expected;
    };
    const Case cases[] = {
        {"no closing zero, stuffing runs past the buffer", allFF, COMM_ERR_LENGTH},
        {"four encoded bytes", shortStream, COMM_ERR_TOO_SHORT},
        {"too few decoded bytes for a frame", fiveBytes, COMM_ERR_TOO_SHORT},
        {"no leading zero", noLeadingZero, COMM_ERR_NO_FRAME},
    };
    for (const auto& c : cases)
    {
        // The 16 extra bytes lie behind the largest data size and carry the same fill, so a copy
        // running too far shows up there.
        std::uint8_t data[C_maxData + 16];
        std::fill(std::begin(data), std::end(data), 0xA5);
        micro->setNextRawReply(c.wire);
        EXPECT_EQ(comm_read(0, C_cmdSlotTypes, data), c.expected) << c.name;
        EXPECT_TRUE(std::all_of(std::begin(data), std::end(data), [](std::uint8_t b) { return b == 0xA5; })) << c.name;
    }

    // The longest reply comes through whole: 230 data bytes, and a zero left in the read
    // behind its stream.
    Bytes longest(C_replySize - C_replyOverhead - 1);
    // The values run from 1 to 230 without repeating, so a shifted or shortened copy cannot
    // compare equal.
    for (size_t i = 0; i < longest.size(); ++i)
        longest[i] = static_cast<std::uint8_t>(i + 1);
    micro->setNextRawReply(frame::encodeReply(C_cmdSlotTypes, longest));
    std::uint8_t data[C_maxData];
    ASSERT_EQ(comm_read(0, C_cmdSlotTypes, data), static_cast<int>(longest.size()));
    EXPECT_EQ(Bytes(data, data + longest.size()), longest);

    // One byte more fills the read to its last byte with no end in sight: refused, as the
    // daemon's link refuses it, although its own fields agree.
    longest.push_back(0x42);
    micro->setNextRawReply(frame::encodeReply(C_cmdSlotTypes, longest));
    std::fill(std::begin(data), std::end(data), 0xA5);
    EXPECT_EQ(comm_read(0, C_cmdSlotTypes, data), COMM_ERR_LENGTH);
    EXPECT_TRUE(std::all_of(std::begin(data), std::end(data), [](std::uint8_t b) { return b == 0xA5; }));
}

TEST_F(UpgradeLink, WithoutTheBusNothingIsSentAndReadsFail)
{
    dravik::host::uninstallSimulatedMicro();
    const std::uint8_t off = C_watchdogDisable;
    EXPECT_EQ(comm_write(0, C_cmdWatchdog, &off, 1), 0);
    std::uint8_t data[C_maxData];
    // A bus that cannot be opened gives the same code as a transfer that fails on an open one.
    EXPECT_EQ(comm_read(0, C_cmdSlotTypes, data), COMM_ERR_NO_FRAME);
    EXPECT_EQ(i2c_open(C_slaveAddress), 0);
    EXPECT_EQ(i2c_fd, -1);
    EXPECT_TRUE(events().empty());
}

TEST_F(UpgradeLink, RawAccessNeedsAnOpenBus)
{
    std::uint8_t buffer[4] = {};
    // Without an open bus, raw access returns 0; a transaction that fails on an open bus returns
    // -1. Callers can tell the two apart.
    EXPECT_EQ(i2c_write(buffer, 4), 0);
    EXPECT_EQ(i2c_read(buffer, 4), 0);
    ASSERT_EQ(i2c_open(C_slaveAddress), 1);
    // The refused second open leaves the first in place, as the writes below still use it.
    EXPECT_EQ(i2c_open(C_slaveAddress), 0); // already open
    micro->failNextWrites(1);
    EXPECT_EQ(i2c_write(buffer, 4), -1);
    EXPECT_GE(i2c_fd, 0); // a failed write leaves the bus to its caller
    EXPECT_EQ(i2c_write(buffer, 4), 4);
    // i2c_fd is shared by the whole process. Left open here, it would make the next i2c_open
    // return 0.
    i2c_close();
    EXPECT_EQ(i2c_fd, -1);
}
