// The daemon's microcontroller link against the host board's simulated microcontroller:
// exact frames on the bus, reply checks and their error results, limits and the bus lock.
#include "Links/K10Interface.h"
#include "Links/cobs.h"
#include "Links/crc.h"
// The upgrade tool's checksums, to hold the daemon's against.
#include "../../../upgrade/crc.h"

#include "micro/SimMicroFrame.h"
#include "micro/SimulatedMicro.h"

#include "MicroCodecChecks.h"
#include "TestSupport.h"
#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using dravik::host::MicroBusEvent;
using dravik::host::MicroFault;
using dravik::host::SimulatedMicro;
using Bytes = std::vector<std::uint8_t>;
namespace frame = dravik::host::microframe;
using namespace dravik::micro;

namespace
{
// The fixture installs a simulated microcontroller and opens a link onto it for each test. Members
// are built before SetUp runs, so DRAVIK_ROOT already points at the temporary folder when the link
// opens its bus device. They are destroyed in reverse order: the link goes first, then the
// simulator, the environment setting and the folder.
class MicroLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator has to be in place before the link is made, because the link opens the bus
        // while it is constructed and is_active() reports the outcome right after.
        dravik::host::installSimulatedMicro();
        micro = SimulatedMicro::current();
        link = std::make_unique<K10Interface>();
        ASSERT_TRUE(link->is_active());
        // Whatever opening the link put on the bus is dropped, so tests that count events start
        // from zero.
        micro->clearBusLog();
    }

    void TearDown() override { dravik::io::clearSimulatedDevices(); }

    std::vector<MicroBusEvent> events() const { return micro->busLog(); }

    /** The bytes the link's last transaction put on the bus (header for a transfer). */
    Bytes lastWritten() const
    {
        // An empty log gives an empty frame, so a comparison simply fails; back() on an empty
        // vector would be undefined behaviour.
        const auto log = events();
        return log.empty() ? Bytes {} : log.back().written;
    }

    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env {"DRAVIK_ROOT", root.path()};
    std::shared_ptr<SimulatedMicro> micro;
    std::unique_ptr<K10Interface> link;
    std::uint8_t data[C_maxData] {};
};

// Builds one record as the receive stream carries it: the sync marker, the channel, a 16-bit
// length with the high byte first, then the text. For "AB" on channel 3 the bytes after the marker
// are 03 00 02 41 42.
Bytes feedRecord(const std::string& text, std::uint8_t channel)
{
    Bytes record(C_streamSyncMarker, C_streamSyncMarker + C_streamSyncMarkerLength);
    record.push_back(channel);
    record.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    record.push_back(static_cast<std::uint8_t>(text.size()));
    record.insert(record.end(), text.begin(), text.end());
    return record;
}
} // namespace

TEST(MicroLinkCodec, TheDaemonsNamesStuffAndCheckTheFrame)
{
    dravik::test::expectMicroCodec(orvane_linux::cobs::encode, orvane_linux::cobs::decode, orvane_linux::crc::cal16);
}

TEST(MicroLinkCodec, TheDaemonsCrc32IsTheRegisterStartedAtAllOnesAndNotInverted)
{
    namespace crc = orvane_linux::crc;
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(check.data());
    // The table must be filled before the first cal32 call, and the case list below already calls
    // it while it is being initialised.
    crc::initialize_crc32_table();

    struct Case
    {
        const char* name;
        std::uint32_t got;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // The complement of the common CRC-32 of the check text, 0xCBF43926.
        {"check text", crc::cal32(bytes, 9), 0x340BC6D9u},
        {"one byte 'a'", crc::cal32(reinterpret_cast<const std::uint8_t*>("a"), 1), 0x174841BCu},
        {"no bytes", crc::cal32(bytes, 0), 0xFFFFFFFFu},
        {"no buffer", crc::cal32(nullptr, 0), 0xFFFFFFFFu},
        {"negative length", crc::cal32(bytes, -1), 0xFFFFFFFFu},
        {"register, no bytes", crc::cal32(0x12345678u, bytes, 0), 0x12345678u},
        {"register, negative length", crc::cal32(0x12345678u, bytes, -9), 0x12345678u},
        // The register form goes on from the register it is given, with no start value and
        // no inversion of its own.
        {"register all ones", crc::cal32(0xFFFFFFFFu, bytes, 9), 0x340BC6D9u},
        {"register zero", crc::cal32(0u, bytes, 9), 0x2DFD2D88u},
        {"register 0x12345678", crc::cal32(0x12345678u, bytes, 9), 0xE7FD94D5u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;

    // Two steps through the register form give the one-step value, wherever the bytes are cut.
    for (int cut = 0; cut <= 9; ++cut)
        EXPECT_EQ(crc::cal32(crc::cal32(bytes, cut), bytes + cut, 9 - cut), 0x340BC6D9u) << "cut at " << cut;
}

TEST(MicroLinkCodec, TheDaemonsCrc32AgreesWithTheUpgradeTools)
{
    // Both programs check the same firmware files: over any bytes the register is the same.
    Bytes data(70000);
    // The multiplication scatters the index over the upper bits, so the bytes do not follow a
    // plain counting pattern.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // The lengths sit on both sides of 255 and go past 65535, so a length narrowed to 8 or 16 bits
    // on either side would show.
    for (const int length : {0, 1, 4, 255, 256, 4097, 70000})
    {
        EXPECT_EQ(orvane_linux::crc::cal32(data.data(), length), ::cal32(data.data(), static_cast<std::size_t>(length)))
            << length << " bytes";
        // The first third goes through the starting form and the rest through the register form.
        // Length 4 is cut into 1 and 3 bytes; length 1 into 0 and 1, which covers an empty head.
        const std::uint32_t head = orvane_linux::crc::cal32(data.data(), length / 3);
        EXPECT_EQ(orvane_linux::crc::cal32(head, data.data() + length / 3, length - length / 3),
                  ::cal32_multi(head, data.data() + length / 3, static_cast<std::size_t>(length - length / 3)))
            << length << " bytes in two steps";
    }
}

// Each expected frame is a six-byte header, a zero byte and a stuffed stream without zeros. For
// the watchdog refresh the stream 01 02 09 03 8C 5A 03 22 02 decodes to 00 09 00 8C 5A 00 22 02:
// the length 9 counts the stuffed bytes, 8C 5A is the CRC, 22 the command and 02 the data.
TEST_F(MicroLink, WritesPutTheExactFrameOnTheBus)
{
    struct Case
    {
        const char* name;
        int command;
        Bytes payload;
        Bytes wire;
    };
    const std::vector<Case> cases = {
        {"watchdog refresh", 0x0022, {0x02}, {0xA4, 0xF6, 0x57, 0x00, 0x00, 0x22, 0x00, 0x01, 0x02, 0x09, 0x03, 0x8C, 0x5A, 0x03, 0x22, 0x02}},
        {"no data", 0x0022, {}, {0xA4, 0xF6, 0x57, 0x00, 0x00, 0x22, 0x00, 0x01, 0x02, 0x08, 0x03, 0x19, 0x2F, 0x02, 0x22}},
        {"host started", 20, {}, {0xF2, 0x63, 0x57, 0x00, 0x00, 0x14, 0x00, 0x01, 0x02, 0x08, 0x03, 0x4F, 0xBA, 0x02, 0x14}},
        {"watchdog off", 34, {0x01}, {0xA4, 0xF6, 0x57, 0x00, 0x00, 0x22, 0x00, 0x01, 0x02, 0x09, 0x03, 0xBC, 0x39, 0x03, 0x22, 0x01}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(link->write(0, c.command, c.payload.data(), static_cast<int>(c.payload.size())), 1) << c.name;
        EXPECT_EQ(lastWritten(), c.wire) << c.name;
    }
    EXPECT_TRUE(micro->rejectedFrames().empty());
    // The simulated firmware acted on what it received (a watchdog command needs its byte).
    EXPECT_EQ(micro->refusedCommands(), std::vector<int> {0x22});
    // Three of the writes carry command 0x22: data 02 refreshes the watchdog, data 01 switches it
    // off and the one without data is refused, so a single refresh is counted.
    EXPECT_EQ(micro->watchdog().refreshes, 1);
    EXPECT_FALSE(micro->watchdog().enabled);
    EXPECT_EQ(micro->hostStartCount(), 1);
}

// The limit follows from the frame: 231 data bytes and 7 fixed bytes make 238, stuffing adds one
// code byte and the leading zero brings it to 240, behind the six header bytes.
TEST_F(MicroLink, WriteTakesAtMost231DataBytes)
{
    Bytes big(232);
    // Values that count up, with a zero at the front, let the comparison further down notice a
    // byte lost or shifted by the stuffing.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i);

    EXPECT_EQ(link->write(0, C_cmdFrontPanelData, big.data(), 231), 1);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events().back().written.size(), 6u + 240u);
    EXPECT_TRUE(micro->rejectedFrames().empty());
    EXPECT_EQ(micro->frontPanelDisplay(), Bytes(big.begin(), big.begin() + 231));

    micro->clearBusLog();
    // A length outside 0 to 231 is refused with 0 before the bus is touched, while an accepted
    // write returns 1.
    EXPECT_EQ(link->write(0, C_cmdFrontPanelData, big.data(), 232), 0);
    EXPECT_EQ(link->write(0, C_cmdFrontPanelData, big.data(), -1), 0);
    EXPECT_TRUE(events().empty());
}

// A read header carries 0x52 where a write header carries 0x57, and ends with the command.
TEST_F(MicroLink, ReadHeadersAreExact)
{
    link->read(0, C_cmdUpgradeBegin, data);
    EXPECT_EQ(lastWritten(), (Bytes {0x16, 0xC3, 0x52, 0x00, 0x00, 0x55}));
    // read() is given no expected size, so it fetches the full 240 bytes however short the reply
    // is.
    EXPECT_EQ(events().back().returned.size(), 240u);

    micro->feedSerialInput(2, {0x41});
    micro->clearBusLog();
    bool retry = false;
    link->read_rx_buffer(data, retry);
    const auto log = events();
    // Reading the receive buffer takes two transfers: command 4F fetches the count and command 4E
    // the data. The count reply is 11 bytes long: two data bytes and nine of framing, which are
    // the leading zero, one code byte and the seven fixed bytes.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].written, (Bytes {0xA5, 0xB8, 0x52, 0x00, 0x00, 0x4F}));
    EXPECT_EQ(log[0].returned.size(), 11u);
    EXPECT_EQ(log[1].written, (Bytes {0xB5, 0x99, 0x52, 0x00, 0x00, 0x4E}));
}

// read() returns the number of data bytes it copied and a negative code on failure, so 0 is a good
// reply without data.
TEST_F(MicroLink, ReadCopiesTheReplyData)
{
    EXPECT_EQ(link->read(0, C_cmdHardwareId, data), 2);
    EXPECT_EQ(data[0], 0x01);
    EXPECT_EQ(data[1], 0x02);

    const auto slots = micro->boardInfo().slotTypes;
    EXPECT_EQ(link->read(0, C_cmdSlotTypes, data), static_cast<int>(slots.size()));
    EXPECT_EQ(Bytes(data, data + slots.size()), slots);

    // Targets other than 0 reach the slot cards and the front panel behind them.
    ASSERT_EQ(link->read(static_cast<int>(slots.size()) + 1, C_cmdVersion, data), 2);
    EXPECT_EQ(data[0], micro->boardInfo().frontPanelVersion[0]);
    // Nothing answers one target past the front panel, and that gives the same -2 as a silent bus.
    EXPECT_EQ(link->read(static_cast<int>(slots.size()) + 2, C_cmdVersion, data), -2);

    // A frame of exactly seven decoded bytes carries no data.
    EXPECT_EQ(link->read(0, C_cmdFrontPanelRead, data), 0);
}

// An injected fault spoils one transfer. The codes separate a reply that never usably came (-2)
// from one that failed at unstuffing (-4), command echo (-5), length (-6) or CRC (-7).
TEST_F(MicroLink, SpoiltRepliesGiveTheirErrorCodes)
{
    struct Case
    {
        const char* name;
        MicroFault fault;
        int expected;
    };
    const std::vector<Case> cases = {
        {"nothing sent", MicroFault::noReply, -2},
        {"transfer failed", MicroFault::transferFails, -2},
        {"zero first code", MicroFault::zeroFirstCode, -2},
        {"bad stuffing", MicroFault::badStuffing, -4},
        {"other command echoed", MicroFault::wrongEcho, -5},
        {"length field", MicroFault::badLength, -6},
        {"crc", MicroFault::badCrc, -7},
    };
    for (const auto& c : cases)
    {
        // The fill byte differs from the first ID byte, 0x01, so data copied before the checks
        // were through would show. It is set again in each pass because the good read at the end
        // overwrites it.
        std::memset(data, 0xAA, sizeof(data));
        micro->injectFault(c.fault);
        EXPECT_EQ(link->read(0, C_cmdHardwareId, data), c.expected) << c.name;
        EXPECT_EQ(data[0], 0xAA) << c.name << ": nothing may be copied";
        // The next read is clean again.
        EXPECT_EQ(link->read(0, C_cmdHardwareId, data), 2) << c.name;
    }
}

// The length of the stream is judged before its content: 4 bytes give -2 and 239 give -3, while
// streams of 5 and of 238 bytes get as far as the later checks.
TEST_F(MicroLink, MalformedRepliesOnTheWire)
{
    struct Case
    {
        const char* name;
        int command;
        Bytes wire;
        int expected;
    };
    // After the leading zero come 239 bytes without a zero, one more than the longest stream that
    // is accepted.
    Bytes tooLong(240, 0x01);
    tooLong[0] = 0x00;
    // 230 data bytes decode from a stream of 238, which with the leading zero takes 239 of the 240
    // fetched bytes and leaves one for the closing zero.
    Bytes longest = frame::encodeReply(C_cmdHardwareId, Bytes(230, 0x33));
    Bytes wrongEchoGoodCrc = frame::encodeReply(C_cmdStatus, {0x01, 0x02});
    const std::vector<Case> cases = {
        {"no leading zero", C_cmdHardwareId, {0x01, 0x02, 0x09, 0x03}, -1},
        {"all zeros", C_cmdHardwareId, {}, -2},
        {"stream of four", C_cmdHardwareId, {0x00, 0x01, 0x02, 0x03, 0x04}, -2},
        {"stream of 239", C_cmdHardwareId, tooLong, -3},
        {"another command with its right CRC", C_cmdHardwareId, wrongEchoGoodCrc, -5},
        // Decodes to four bytes: its "length" 5 matches the stream, and command 0 would match
        // the zeros behind it, but there is no room for a CRC or command: refused as a bad length.
        {"decodes to fewer than seven bytes", 0, {0x00, 0x01, 0x02, 0x05, 0x01, 0x01}, -6},
        {"longest reply", C_cmdHardwareId, longest, 230},
    };
    for (const auto& c : cases)
    {
        micro->setNextRawReply(c.wire);
        EXPECT_EQ(link->read(0, c.command, data), c.expected) << c.name;
    }
}

TEST_F(MicroLink, Read2AsksForTheReplyOfTheExpectedSize)
{
    // The transfer is sized from the expected data: 24 bytes plus nine of framing make the 33
    // checked next.
    EXPECT_EQ(link->read2(0, C_cmdSerialNumber, data, 24), 24);
    EXPECT_EQ(events().back().returned.size(), 33u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 11), "SIM00000001");

    // Asking for less than the firmware sends cuts its frame short: never a success.
    EXPECT_LT(link->read2(0, C_cmdSerialNumber, data, 10), 0);

    // More than the reply buffer holds is refused before anything goes over the bus.
    micro->clearBusLog();
    EXPECT_EQ(link->read2(0, C_cmdSerialNumber, data, 232), -3);
    EXPECT_EQ(link->read2(0, C_cmdSerialNumber, data, -1), -3);
    EXPECT_TRUE(events().empty());
}

TEST_F(MicroLink, ReceiveBufferDeliversTheSerialStream)
{
    micro->feedSerialInput(2, {0x41, 0x42});
    bool retry = false;
    std::memset(data, 0, sizeof(data));
    const int n = link->read_rx_buffer(data, retry);
    const Bytes expected = feedRecord("AB", 3);
    // The length is asserted before a vector is built from data to data + n, since a negative
    // error code would make that range invalid.
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(Bytes(data, data + n), expected);
    EXPECT_FALSE(retry);

    // Nothing left: the count says 0 and no data read follows.
    micro->clearBusLog();
    EXPECT_EQ(link->read_rx_buffer(data, retry), 0);
    EXPECT_EQ(events().size(), 1u);
}

// read() answers a zero first code with -2, but both transfers of the receive buffer accept it.
// The decoded frame begins with a zero byte, so the proper first code is 01 and can be put back.
TEST_F(MicroLink, ReceiveBufferAcceptsAZeroFirstCode)
{
    micro->pressFrontPanelKey("N1", "7");
    // Injected faults queue up and are used one per transfer, so the order here decides which read
    // each one hits.
    micro->injectFault(MicroFault::zeroFirstCode); // count read
    micro->injectFault(MicroFault::zeroFirstCode); // data read
    bool retry = false;
    const Bytes expected = feedRecord("N1:7", 0);
    ASSERT_EQ(link->read_rx_buffer(data, retry), static_cast<int>(expected.size()));
    EXPECT_EQ(Bytes(data, data + expected.size()), expected);
}

TEST_F(MicroLink, ReceiveBufferRefusesACountBeyondTheReplyBuffer)
{
    micro->feedSerialInput(0, {1, 2, 3});
    // This counts the whole record with its marker, channel and length, not just the three bytes
    // fed in.
    const size_t pending = micro->pendingReceiveBytes();
    micro->injectFault(MicroFault::oversizedCount);
    std::memset(data, 0xAA, sizeof(data));
    bool retry = false;
    EXPECT_EQ(link->read_rx_buffer(data, retry), -10);
    EXPECT_EQ(events().size(), 1u) << "no data read for a count that cannot fit";
    EXPECT_EQ(data[0], 0xAA);
    EXPECT_EQ(micro->pendingReceiveBytes(), pending);
    // The bytes are still there for the next read.
    EXPECT_EQ(link->read_rx_buffer(data, retry), static_cast<int>(pending));
}

TEST_F(MicroLink, ReceiveBufferRepeatsAFailedDataReadAFewTimes)
{
    micro->feedSerialInput(4, {9, 8, 7});
    const int pending = static_cast<int>(micro->pendingReceiveBytes());

    // The entry without a fault lets the count read pass, so that the failure falls on the data
    // read.
    micro->injectFault(MicroFault::none);
    micro->injectFault(MicroFault::transferFails);
    bool retry = false;
    EXPECT_EQ(link->read_rx_buffer(data, retry), pending);
    EXPECT_TRUE(retry);

    // The successful read emptied the buffer, so feeding the same three bytes brings back the same
    // pending count.
    micro->feedSerialInput(4, {9, 8, 7});
    micro->clearBusLog();
    micro->injectFault(MicroFault::none);
    micro->injectFault(MicroFault::transferFails, K10Interface::C_rxDataAttempts);
    // The flag is still true from the first half and must be cleared for the check below to mean
    // anything.
    retry = false;
    EXPECT_EQ(link->read_rx_buffer(data, retry), -9);
    EXPECT_TRUE(retry);
    // One count read and every data attempt appear in the log, failed transfers included.
    EXPECT_EQ(events().size(), 1u + K10Interface::C_rxDataAttempts);
    EXPECT_EQ(static_cast<int>(micro->pendingReceiveBytes()), pending) << "failed transfers take nothing away";
}

// Errors of the count read keep the codes of read(), while errors of the data read have codes of
// their own from -9 down, so the caller can tell which step failed. Unlike a failed transfer, none
// of these faults is retried, and the flag stays false.
TEST_F(MicroLink, ReceiveBufferCodesOfBothReads)
{
    struct Case
    {
        const char* name;
        std::vector<MicroFault> faults;
        int expected;
    };
    const std::vector<Case> cases = {
        {"count: crc", {MicroFault::badCrc}, -7},
        {"count: echo", {MicroFault::wrongEcho}, -5},
        {"count: nothing", {MicroFault::noReply}, -2},
        {"data: nothing", {MicroFault::none, MicroFault::noReply}, -9},
        {"data: stuffing", {MicroFault::none, MicroFault::badStuffing}, -11},
        {"data: echo", {MicroFault::none, MicroFault::wrongEcho}, -12},
        {"data: length", {MicroFault::none, MicroFault::badLength}, -13},
        {"data: crc", {MicroFault::none, MicroFault::badCrc}, -14},
    };
    for (const auto& c : cases)
    {
        micro->feedSerialInput(1, {0x55});
        for (auto f : c.faults)
            micro->injectFault(f);
        bool retry = false;
        EXPECT_EQ(link->read_rx_buffer(data, retry), c.expected) << c.name;
        EXPECT_FALSE(retry) << c.name;
        // A failed count read leaves its bytes waiting. They are drained here so that they do not
        // add to the record of the next case.
        while (link->read_rx_buffer(data, retry) > 0)
        {
        }
    }
}

// The limit is inclusive: a need of 1024 fits and 1025 does not. A query whose reply is spoilt
// counts as no space.
TEST_F(MicroLink, BufferSpaceIsComparedWithTheNeed)
{
    EXPECT_TRUE(link->check_buffer_available(1024));
    EXPECT_FALSE(link->check_buffer_available(1025));
    micro->injectFault(MicroFault::badCrc);
    EXPECT_FALSE(link->check_buffer_available(1));
}

// A result of 1 says that the frame was accepted, not that it arrived: the bus write fails and the
// LED stays off. A caller cannot learn of a bus failure from write().
TEST_F(MicroLink, FailedBusWriteStillCountsAsHandedOver)
{
    micro->failNextWrites(1);
    const std::uint8_t on = 1;
    EXPECT_EQ(link->write(0, C_cmdErrorLed, &on, 1), 1);
    EXPECT_EQ(micro->errorLed(), 0);
}

TEST_F(MicroLink, UnopenedBusSendsNothingAndReadsFail)
{
    dravik::io::clearSimulatedDevices(); // "/dev/i2c-1" does not exist under the temporary root
    // The fixture's link opened its bus before the devices were removed, so a second link is
    // needed to meet a missing one.
    K10Interface closed;
    EXPECT_FALSE(closed.is_active());
    const std::uint8_t on = 1;
    EXPECT_EQ(closed.write(0, C_cmdErrorLed, &on, 1), 1);
    EXPECT_EQ(closed.read(0, C_cmdHardwareId, data), -2);
    bool retry = false;
    EXPECT_EQ(closed.read_rx_buffer(data, retry), -2);
    EXPECT_TRUE(events().empty());
}

namespace
{
/** A bus on which no slave can be selected. */
class NoSlaveBus : public dravik::io::SimulatedDevice
{
public:
    ssize_t read(void*, size_t) override { return -1; }
    ssize_t write(const void*, size_t) override { return -1; }
    // Opening the device works and only the selection fails. EBUSY is what Linux reports when a
    // kernel driver already holds the slave address.
    int ioctl(unsigned long, void*) override
    {
        errno = EBUSY;
        return -1;
    }
};
} // namespace

TEST_F(MicroLink, FailedSlaveSelectionLeavesNoDescriptorBehind)
{
    dravik::io::registerSimulatedDevice(C_busDevice, [](const std::string&, int) -> std::unique_ptr<dravik::io::SimulatedDevice> {
        return std::make_unique<NoSlaveBus>();
    });
    // The link is on the heap so that it can be destroyed in the middle of the test, while the
    // other descriptor is still open.
    auto refused = std::make_unique<K10Interface>();
    EXPECT_FALSE(refused->is_active());

    // The number the link had is free again and goes to the next file opened; the link must
    // not close that file when it goes.
    const int other = ::open(root.path().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    refused.reset();
    // F_GETFD fails on a closed descriptor, so a second close of the reused number by the link
    // would show here.
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << "the link closed a descriptor that was not its own";
    ::close(other);
}

TEST_F(MicroLink, ConcurrentCallersGetTheirOwnReplies)
{
    // Many threads share the one link; each must get the reply to its own command out of
    // the shared reply buffer, even while the others' transfers are still on the bus.
    micro->setBusTime(std::chrono::microseconds(50));
    // The workers only count mismatches; the total is checked once they have all been joined.
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::uint8_t mine[C_maxData];
            for (int i = 0; i < 100; ++i)
            {
                // Even threads read the 2-byte hardware ID, odd ones the 24-byte serial number,
                // and the odd ones write as well. The replies differ in length and content, so one
                // handed to the wrong caller is counted.
                if (t % 2 == 0)
                {
                    if (link->read(0, C_cmdHardwareId, mine) != 2 || mine[0] != 0x01 || mine[1] != 0x02)
                        ++wrong;
                }
                else
                {
                    const int n = link->read(0, C_cmdSerialNumber, mine);
                    if (n != 24 || mine[0] != 'S')
                        ++wrong;
                    const std::uint8_t led = static_cast<std::uint8_t>(i & 1);
                    link->write(0, C_cmdLedBase, &led, 1);
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(micro->rejectedFrames().empty());
}
