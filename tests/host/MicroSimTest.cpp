// The host board's simulated microcontroller, driven through the frame codec of the programs
// on the bus it simulates: what it keeps of the board, what it refuses, what outlives a
// process, and its upgrade loaders.
#include "micro/SimMicroFrame.h"
#include "micro/SimulatedMicro.h"

#include "TestSupport.h"
#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"
#include "board/XMicroFrame.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

using dravik::host::MicroBoardInfo;
using dravik::host::MicroFault;
using dravik::host::MicroFaultPlan;
using dravik::host::MicroFlashArea;
using dravik::host::SimulatedMicro;
using Bytes = std::vector<std::uint8_t>;
namespace frame = dravik::host::microframe;
using namespace dravik::micro;

namespace
{
/** The bus as a program opens it, with the microcontroller selected; closed when it goes. */
class Bus
{
public:
    // A descriptor that cannot select the slave address is closed and set back to -1, so callers
    // need only test `fd >= 0`. I2C_SLAVE takes the address by value in the pointer argument,
    // hence the double cast.
    Bus() : fd(dravik::io::open(C_busDevice, O_RDWR))
    {
        if (fd >= 0 && dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<unsigned long>(C_slaveAddress))) < 0)
        {
            dravik::io::close(fd);
            fd = -1;
        }
    }
    ~Bus()
    {
        if (fd >= 0)
            dravik::io::close(fd);
    }
    // The destructor closes `fd`, so a copy would close the same descriptor twice.
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    int fd;
};

/** What came back for one read transaction. */
struct Reply
{
    // Tells whether the bus carried the transfer, apart from what the codec thinks of the bytes. A
    // board that sends no reply gives `transferred` true with `status` tooShort.
    bool transferred = false;
    XReplyStatus status = XReplyStatus::tooShort;
    Bytes data;
};

class MicroSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The DRAVIK_ROOT override is already in place here, because the fixture's members are
        // constructed before SetUp() runs.
        dravik::host::installSimulatedMicro();
        micro = SimulatedMicro::current();
    }

    void TearDown() override { dravik::io::clearSimulatedDevices(); }

    /** One command in one bus write, header and frame from the codec; true when the bus took
        all of it. */
    bool send(int command, const Bytes& payload)
    {
        // The codec writes its frame straight behind the header, so both leave in a single write()
        // and the board sees one bus transaction.
        std::uint8_t transaction[C_headerSize + C_maxPayload];
        XbuildHeader(C_kindWrite, 0, command, transaction);
        const int frameLength = XencodeCommand(command, payload.data(), payload.size(), transaction + C_headerSize);
        // EXPECT does not end the function, so the return line tests `frameLength > 0` again
        // before `length` is used for a write.
        EXPECT_GT(frameLength, 0) << "command " << command << " refused by the codec";
        const auto length = static_cast<size_t>(C_headerSize + frameLength);
        Bus bus;
        return frameLength > 0 && bus.fd >= 0 && dravik::io::write(bus.fd, transaction, length) == static_cast<ssize_t>(length);
    }

    /** One read transaction: the read header, then `readLength` bytes of reply in the same
        combined transfer, checked by the codec. */
    Reply transact(int command, int target = 0, size_t readLength = C_replySize, XFirstCode firstCode = XFirstCode::asSent)
    {
        std::uint8_t header[C_headerSize];
        XbuildHeader(C_kindRead, target, command, header);
        // The zero fill matters when the transfer fails or is shorter than the buffer:
        // XdecodeReply() below always looks at the whole array, and a failed transfer must come
        // out as tooShort.
        std::uint8_t reply[C_replySize] = {};
        // Two messages in one I2C_RDWR call are joined by a repeated start, with no stop between
        // the header and the reply. The first has no flags and writes; the second reads.
        i2c_msg messages[2];
        messages[0].addr = C_slaveAddress;
        messages[0].flags = 0;
        messages[0].len = C_headerSize;
        messages[0].buf = header;
        messages[1].addr = C_slaveAddress;
        messages[1].flags = I2C_M_RD;
        messages[1].len = static_cast<__u16>(readLength);
        messages[1].buf = reply;
        i2c_rdwr_ioctl_data request;
        request.msgs = messages;
        request.nmsgs = 2;

        Reply r;
        {
            // The inner block closes the bus before the reply is decoded.
            Bus bus;
            r.transferred = bus.fd >= 0 && dravik::io::ioctl(bus.fd, I2C_RDWR, &request) >= 0;
        }
        std::uint8_t data[C_maxReplyData];
        const XReply checked = XdecodeReply(reply, sizeof reply, command, data, firstCode);
        r.status = checked.status;
        r.data.assign(data, data + checked.dataLength);
        return r;
    }

    /** The data of a reply that passed every check; nothing otherwise. */
    Bytes ask(int command, int target = 0)
    {
        // Folds each kind of failure into an empty result. Tests that must tell a bad CRC from a
        // wrong echo call transact() and look at `status`.
        const Reply r = transact(command, target);
        return r.status == XReplyStatus::ok ? r.data : Bytes {};
    }

    /** What the microcontroller has collected in its receive buffer, read as the programs read
        it: the count, then a reply of exactly that many bytes. */
    Bytes receive()
    {
        // The count is two data bytes, so the read asks for the reply overhead plus 2. Both reads
        // here use zeroStandsForOne, unlike transact()'s default.
        const Reply count = transact(C_cmdRxCount, 0, C_replyOverhead + 2, XFirstCode::zeroStandsForOne);
        EXPECT_EQ(count.status, XReplyStatus::ok);
        EXPECT_EQ(count.data.size(), 2u);
        if (count.status != XReplyStatus::ok || count.data.size() != 2)
            return {};
        // High byte first: {0x01, 0x02} means 258 bytes waiting.
        const size_t n = static_cast<size_t>((count.data[0] << 8) | count.data[1]);
        // With nothing waiting no data read is made. An empty return is also what ends the loop of
        // a caller that drains the stream.
        if (n == 0)
            return {};
        const Reply data = transact(C_cmdRxData, 0, n + C_replyOverhead, XFirstCode::zeroStandsForOne);
        EXPECT_EQ(data.status, XReplyStatus::ok);
        EXPECT_EQ(data.data.size(), n);
        return data.data;
    }

    /** One block through the front-panel (flag 1) or IO-card (flag 0) loader, every packet
        acknowledged; the block-end reply. */
    Bytes loadPacketBlock(std::uint8_t flag, int block, const Bytes& data)
    {
        for (int p = 0; p < C_upgradePacketsPerBlock; ++p)
        {
            // A packet is the block number, the packet number and 128 data bytes. Packet 31
            // carries bytes 3968 to 4095 of the block.
            Bytes packet {static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(p)};
            if (p < 32)
                packet.insert(packet.end(), data.begin() + p * 128, data.begin() + p * 128 + 128);
            else
            {
                // The last packet takes what is left from byte 4096 on, and is filled with zeros
                // to the full 130 bytes (2 numbers and 128 data bytes).
                packet.insert(packet.end(), data.begin() + 4096, data.end());
                packet.resize(130, 0);
            }
            EXPECT_TRUE(send(C_cmdUpgradePacket, packet));
            EXPECT_EQ(ask(C_cmdUpgradePacket).size(), static_cast<size_t>(C_upgradePacketAckSize));
        }
        // The packets carry no loader flag; it goes only into this closing command, whose reply
        // holds the verdict on the whole block.
        EXPECT_TRUE(send(C_cmdUpgradeBlockEnd, {flag, static_cast<std::uint8_t>(block)}));
        return ask(C_cmdUpgradeBlockEnd);
    }

    /** A fresh process on the same board: the in-process state goes, the files stay. */
    void restartBoard()
    {
        // The fixture drops its own share first, so that it does not keep the old board alive over
        // the power cycle. Anything a test took from the old `micro` belongs to the board before
        // the restart.
        micro.reset();
        SimulatedMicro::powerCycle(root.path().toStdString());
        micro = SimulatedMicro::current();
    }

    // The order of these members counts: `env` needs the path of `root`, and destruction runs
    // backwards, so the board pointer and the environment go before the folder does.
    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env {"DRAVIK_ROOT", root.path()};
    std::shared_ptr<SimulatedMicro> micro;
};

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes blockOf(int block)
{
    // Each block has its own content, so data stored under the wrong block number shows up. Block
    // 0 starts 0, 13, 26 and block 1 starts 7, 20, 33; values wrap at 256.
    Bytes b(C_firmwareBlockSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(block * 7 + i * 13);
    return b;
}
} // namespace

TEST_F(MicroSim, ReportsTheBoardItDescribes)
{
    MicroBoardInfo info;
    info.modelId = "DRAVIK_VINT";
    info.modelName = "VINT-8 with a name of exactly 32c";
    // The literal has 33 characters. Cut to 32 it fills its field in the record completely, which
    // leaves no room for a closing zero.
    info.modelName.resize(32);
    info.slotTypes = {3, 8, 12};
    info.slotVersions = {{2, 1}, {9, 7}, {4, 0}};
    info.frontPanel = false;
    info.samplingRate = 2;
    info.hardwareId = 0xBEEF;
    ASSERT_TRUE(SimulatedMicro::writeBoardInfo(root.path().toStdString(), info));
    // The description was only written to the files, so the board takes it up with this start.
    restartBoard();

    const Bytes record = ask(C_cmdModelRecord);
    ASSERT_EQ(record.size(), 97u);
    // The name takes bytes 32 to 63 and the model id follows directly at 64. The id has 11
    // characters, so byte 75 is the first one behind it and must be zero.
    EXPECT_EQ(std::string(record.begin() + 32, record.begin() + 64), info.modelName);
    EXPECT_EQ(std::string(record.begin() + 64, record.begin() + 75), "DRAVIK_VINT");
    EXPECT_EQ(record[75], 0);

    EXPECT_EQ(ask(C_cmdSlotTypes), (Bytes {3, 8, 12}));
    // Version targets count slots from 1, so target 2 is `slotVersions[1]`. Target 0 is the board
    // itself, and the number after the last slot, 4 here, is the front panel.
    EXPECT_EQ(ask(C_cmdVersion, 2), (Bytes {9, 7}));
    EXPECT_EQ(ask(C_cmdVersion, 0), (Bytes {3, 4}));
    EXPECT_TRUE(ask(C_cmdVersion, 4).empty()) << "no front panel behind the last slot";
    EXPECT_EQ(ask(C_cmdHardwareId), (Bytes {0xBE, 0xEF}));
    EXPECT_EQ(ask(C_cmdSamplingRate), (Bytes {2}));
    EXPECT_EQ(ask(C_cmdBoardReady), (Bytes {1}));
    EXPECT_EQ(ask(C_cmdDanteMac).size(), 12u);
    EXPECT_EQ(ask(C_cmdBootStamps).size(), 28u);
    EXPECT_EQ(ask(C_cmdStatus), (Bytes {0, 0}));

    micro->setMainBoardReady(false);
    EXPECT_EQ(ask(C_cmdBoardReady), (Bytes {0}));
}

TEST_F(MicroSim, KeepsWhatTheDaemonWrites)
{
    struct Case
    {
        const char* name;
        int command;
        Bytes payload;
        // Looks at the board after the command and tells whether the value arrived.
        std::function<bool()> took;
    };
    // Write payloads name a slot by its index from 0, while an LED is named by the command number
    // itself. Values are high byte first: the baud rate 0x25, 0x80 is 0x2580, or 9600. Logic
    // outputs are bits with channel 0 lowest, so 0x05 switches on channels 0 and 2. The last case
    // addresses a card of another type, which must change nothing.
    const std::vector<Case> cases = {
        {"network LED", C_cmdLedBase + 2, {2}, [&] { return micro->led(2) == 2; }},
        {"signal LED", C_cmdLedBase, {1}, [&] { return micro->led(0) == 1; }},
        {"fan", C_cmdFanSpeed, {2}, [&] { return micro->fanSpeed() == 2; }},
        {"mute", C_cmdMute, {1}, [&] { return micro->muted() == 1; }},
        {"error LED", C_cmdErrorLed, {1}, [&] { return micro->errorLed() == 1; }},
        {"flash LED", C_cmdFlashLed, {1}, [&] { return micro->flashLed() == 1; }},
        {"phantom", C_cmdPhantom, {3, 1}, [&] { return micro->phantom(3) == 1; }},
        {"mic level", C_cmdMicLevel, {1, 40}, [&] { return micro->micLevel(1) == 40; }},
        {"LED sink", C_cmdLedSink, {5, 1}, [&] { return micro->ledSink(5) == 1; }},
        {"logic outputs", C_cmdLogicOutputs, {3, 0x05}, [&] { return micro->logicOutputs(3) == std::vector<bool> {true, false, true, false}; }},
        {"relays", C_cmdRelayOutput, {3, 1, 0}, [&] { return micro->relayOutputs(3)[0] == 1 && micro->relayOutputs(3)[1] == 0; }},
        {"serial output", C_cmdSerialOutput, {4, 'h', 'i'}, [&] { return micro->serialOutput(4) == textBytes("hi"); }},
        {"baud rate", C_cmdBaudRate, {4, 0x25, 0x80}, [&] { return micro->baudRate(4) == 9600; }},
        {"gpio mode", C_cmdGpioMode, {2, 1}, [&] { return micro->gpioMode(2) == 1; }},
        {"AES mode", C_cmdAesMode, {1, 0}, [&] { return micro->aesMode(1) == 0; }},
        {"AES format", C_cmdAesFormat, {1, 129, 128, 44, 0, 0, 0}, [&] { return micro->aesFormat(1) == (Bytes {129, 128, 44, 0, 0, 0}); }},
        {"panel status", C_cmdFrontPanelStatus, {0, 5}, [&] { return micro->frontPanelStatus() == 5; }},
        {"panel polling", C_cmdFrontPanelPoll, {1}, [&] { return micro->frontPanelPolling(); }},
        {"panel data", C_cmdFrontPanelData, textBytes("N1:Hall;"), [&] { return micro->frontPanelDisplay() == textBytes("N1:Hall;"); }},
        {"signal and clip", C_cmdSignalClip, Bytes(16, 7), [&] { return micro->signalClipRecord() == Bytes(16, 7); }},
        {"USB enable", C_cmdUsbEnable, {5, 1}, [&] { return micro->usbCard(5).enabled == 1; }},
        {"USB volume 1", C_cmdUsbVolume1, {5, 0, 1, 0, 2}, [&] { return micro->usbCard(5).volume[1] == 0x00010002u; }},
        {"USB mute 0", C_cmdUsbMute0, {5, 1}, [&] { return micro->usbCard(5).mute[0] == 1; }},
        {"USB name", C_cmdUsbName, [] {
             // One slot byte and 32 name bytes. The filler behind the zero shows that the name
             // ends there: the board must keep "AB" and none of the 0x5A bytes.
             Bytes b(33, 0x5A);
             b[0] = 5;
             b[1] = 'A';
             b[2] = 'B';
             b[3] = 0;
             return b;
         }(), [&] { return micro->usbCard(5).name == "AB"; }},
        {"USB on a card that is not USB", C_cmdUsbEnable, {0, 1}, [&] { return micro->usbCard(0).enabled == 0; }},
    };
    // The cases share one board and run in order, so each sees what the earlier ones left. A
    // command the bus does not take ends the test; a value that did not arrive is reported and the
    // loop goes on.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(send(c.command, c.payload)) << c.name;
        EXPECT_TRUE(c.took()) << c.name;
    }
    // Covers all cases at once, including the USB command to a card that is not USB: it is ignored
    // without being listed as refused.
    EXPECT_TRUE(micro->rejectedFrames().empty());
    EXPECT_TRUE(micro->refusedCommands().empty());
}

TEST_F(MicroSim, ReportsInputsOfTheCards)
{
    // Default board: slots 1, 1, 8, 9, 10, 12 of a model with four channels per card.
    micro->setLogicInput(2, 0, true);
    // Inputs 0 and 3 give the bits 0x01 and 0x08, hence the first byte 0x09 below.
    micro->setLogicInput(2, 3, true);
    micro->setControlVoltage(2, 1, 0x0123);
    // Nine bytes for a card: the input bits, then four voltages of two bytes, high byte first.
    // Channel 1 therefore sits in bytes 3 and 4.
    const Bytes card2 {0x09, 0x00, 0x00, 0x01, 0x23, 0x00, 0x00, 0x00, 0x00};
    // Reads count slots from 1, so 3 is the card set above as index 2. Target 0 asks for every
    // input card; with only one on the board both answers are the same.
    EXPECT_EQ(ask(C_cmdControlInputs, 3), card2);
    EXPECT_EQ(ask(C_cmdControlInputs, 0), card2);

    // A configurable card counts as an input card once it is set to inputs.
    MicroBoardInfo info = micro->boardInfo();
    info.slotTypes = {11, 8};
    micro->setBoardInfo(info);
    micro->setLogicInput(0, 1, true);
    // Only the type 8 card answers so far, although an input of the configurable card is already
    // set.
    EXPECT_EQ(ask(C_cmdControlInputs, 0).size(), 9u);
    ASSERT_TRUE(send(C_cmdGpioMode, {0, C_gpioModeInputs}));
    const Bytes both = ask(C_cmdControlInputs, 0);
    ASSERT_EQ(both.size(), 18u);
    // Slot 0 comes first, and its channel 1 is bit 0x02. The input was set before the mode change
    // and must not be lost by it.
    EXPECT_EQ(both[0], 0x02);

    // The button raises bit 0x40 of the status word, and it stays up until the reset is reported
    // as complete.
    micro->pressResetButton();
    EXPECT_EQ(ask(C_cmdStatus), (Bytes {0x00, 0x40}));
    ASSERT_TRUE(send(C_cmdIpResetComplete, {}));
    EXPECT_EQ(ask(C_cmdStatus), (Bytes {0x00, 0x00}));
    // The payload is a 16-bit mask, high byte first, and then the state for its bits: 0x0200
    // switched on.
    ASSERT_TRUE(send(C_cmdStatus, {0x02, 0x00, 1}));
    EXPECT_EQ(micro->status(), 0x0200);
}

TEST_F(MicroSim, ReportsUsbCardsInSlotOrder)
{
    MicroBoardInfo info = micro->boardInfo();
    info.slotTypes = {12, 1, 12};
    micro->setBoardInfo(info);
    micro->setUsbVersion(0, 4, 1);
    micro->setUsbVersion(2, 5, 2);
    micro->setUsbHidHook(2, 1);
    ASSERT_TRUE(send(C_cmdUsbVolume0, {2, 0x11, 0x22, 0x33, 0x44}));

    // The replies hold USB cards only, packed in slot order with no gap for slot 1. The card in
    // slot 2 is thus the second entry, although writes address it by its slot index 2.
    EXPECT_EQ(ask(C_cmdUsbVersions), (Bytes {4, 1, 5, 2}));
    EXPECT_EQ(ask(C_cmdUsbHidHook), (Bytes {0, 1}));
    EXPECT_EQ(ask(C_cmdUsbVolume0), (Bytes {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(ask(C_cmdUsbMute1), (Bytes {0, 0}));
}

TEST_F(MicroSim, RefusesFramesThatFailTheirChecks)
{
    // send() builds its own valid frames, so this test opens the bus itself and writes bytes that
    // were altered after encoding.
    const int fd = dravik::io::open(C_busDevice, O_RDWR);
    ASSERT_GT(fd, 0);
    ASSERT_EQ(dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x26ul)), 0);

    const Bytes good = frame::encodeWrite(0, C_cmdFanSpeed, {1});
    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> spoil;
        const char* reason;
    };
    // Each case alters one byte of a good frame and names the reason the board must give. The same
    // byte 11 appears twice: a flipped bit is found by the body CRC, a zero by the rule that none
    // may stand inside a frame.
    const std::vector<Case> cases = {
        {"header CRC", [](Bytes& b) { b[0] ^= 1; }, "header CRC"},
        {"body CRC", [](Bytes& b) { b[11] ^= 0x80; }, "body CRC"},
        {"length field", [](Bytes& b) { b[9] = 0x0A; }, "length field"},
        {"stuffing", [](Bytes& b) { b[10] = 0x20; }, "stuffing"},
        {"zero inside", [](Bytes& b) { b[11] = 0x00; }, "zero inside the frame"},
        {"no delimiter", [](Bytes& b) { b[6] = 0x01; }, "no delimiter"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so the faults do not add up and hide one another.
        Bytes bad = good;
        c.spoil(bad);
        dravik::io::write(fd, bad.data(), bad.size());
        // back() on an empty list is undefined, so this has to be an ASSERT.
        ASSERT_FALSE(micro->rejectedFrames().empty()) << c.name;
        EXPECT_EQ(micro->rejectedFrames().back(), c.reason) << c.name;
    }
    // No spoilt frame may have an effect. The unaltered frame sent next does set the fan, which
    // shows that the spoiling alone caused the refusals.
    EXPECT_EQ(micro->fanSpeed(), 0);

    dravik::io::write(fd, good.data(), good.size());
    EXPECT_EQ(micro->fanSpeed(), 1);

    // Another slave address gets no acknowledge.
    ASSERT_EQ(dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x27ul)), 0);
    EXPECT_EQ(dravik::io::write(fd, good.data(), good.size()), -1);
    dravik::io::close(fd);
}

TEST_F(MicroSim, ClockSerialNumberAndRateOutliveAProcess)
{
    const std::uint32_t t = 1700000000u;
    // The same moment as `t`, high byte first: 1700000000 is 0x6553F100.
    ASSERT_TRUE(send(C_cmdSetClock, {0x65, 0x53, 0xF1, 0x00}));
    Bytes serial = textBytes("DRV-2024-000042");
    // 15 characters and 9 bytes of 0xFF. The board must give back all 24 bytes, filler included.
    serial.resize(24, 0xFF);
    ASSERT_TRUE(send(C_cmdSetSerialNumber, serial));
    ASSERT_TRUE(send(C_cmdSetSamplingRate, {1}));
    ASSERT_TRUE(send(C_cmdLedBase, {2}));

    restartBoard();

    const Bytes clock = ask(C_cmdGetClock);
    ASSERT_EQ(clock.size(), 4u);
    // The first byte is widened before the shift, because a value of 0x80 or more shifted by 24
    // does not fit a signed int. The other shifts stay within range.
    const std::uint32_t seconds = (std::uint32_t(clock[0]) << 24) | (clock[1] << 16) | (clock[2] << 8) | clock[3];
    // The clock keeps running over the restart, so the reading may lie up to five seconds past the
    // time that was set.
    EXPECT_GE(seconds, t);
    EXPECT_LE(seconds, t + 5);
    EXPECT_EQ(ask(C_cmdSerialNumber), serial);
    EXPECT_EQ(ask(C_cmdSamplingRate), (Bytes {1}));
    EXPECT_EQ(micro->led(0), 0) << "LEDs are not kept through a power cycle";
}

TEST_F(MicroSim, SerialAndPanelBytesComeAsStreamRecords)
{
    // Serial input of slot 0 arrives as channel 1; channel 0 belongs to the front panel, whose key
    // comes as the text "P:*".
    micro->feedSerialInput(0, textBytes("xyz"));
    micro->pressFrontPanelKey("P", "*");
    const Bytes got = receive();
    Bytes expected;
    for (auto [channel, text] : {std::pair<std::uint8_t, std::string> {1, "xyz"}, {0, "P:*"}})
    {
        // A record is the 8-byte marker, the channel, a zero byte, the length and the text. With
        // three characters each, both records take 14 bytes, so 28 are expected, in the order they
        // were fed.
        expected.insert(expected.end(), C_streamSyncMarker, C_streamSyncMarker + 8);
        expected.push_back(channel);
        expected.push_back(0);
        expected.push_back(static_cast<std::uint8_t>(text.size()));
        expected.insert(expected.end(), text.begin(), text.end());
    }
    EXPECT_EQ(got, expected);
}

TEST_F(MicroSim, LongStreamsComeInPiecesThatFitAReply)
{
    micro->feedSerialInput(3, Bytes(600, 0x61));
    // Compared with the bytes waiting and not with 600, because the stream also carries the record
    // headers.
    const size_t total = micro->pendingReceiveBytes();
    size_t got = 0;
    Bytes part;
    // Every read takes something away; the bound only stops a board that would not empty.
    for (int reads = 0; reads < 100 && !(part = receive()).empty(); ++reads)
    {
        // A piece holds at most 230 bytes, so 600 bytes of text need at least three reads.
        EXPECT_LE(part.size(), 230u);
        got += part.size();
    }
    // Tells the two ends of the loop apart: `part` is empty only if the board ran dry, not if the
    // bound of 100 reads was reached.
    EXPECT_TRUE(part.empty());
    EXPECT_EQ(got, total);
}

TEST_F(MicroSim, MainBoardLoaderTakesRawBlocks)
{
    // Begin: the loader answers with empty frames while it erases, then with its answer.
    micro->setMainBoardBeginDelay(2);
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x4D, 0x42, 0x55, 0x50, 0x50, 0x20}));
    EXPECT_TRUE(ask(C_cmdUpgradeBegin).empty());
    EXPECT_TRUE(ask(C_cmdUpgradeBegin).empty());
    // A delay of 2 means two empty replies; the third request gets the answer.
    EXPECT_EQ(ask(C_cmdUpgradeBegin), Bytes(C_beginAnswer, C_beginAnswer + 3));

    // Set before the first block is sent, and it acts only when block 2 is complete.
    micro->failUpgradeBlock(MicroFlashArea::mainBoard, 2);
    for (int block = 0; block < 3; ++block)
    {
        const Bytes b = blockOf(block);
        // These writes have no header, frame or part number, so the loader can place the bytes
        // only by their order. 32 parts of 128 bytes and one of 2 make the 4098 bytes of a block.
        for (int part = 0; part < 33; ++part)
        {
            const int fd = dravik::io::open(C_busDevice, O_RDWR);
            ASSERT_EQ(dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x26ul)), 0);
            const size_t offset = size_t(part) * 128;
            const size_t size = part < 32 ? 128 : 2;
            ASSERT_EQ(dravik::io::write(fd, b.data() + offset, size), static_cast<ssize_t>(size));
            dravik::io::close(fd);
        }
        const int fd = dravik::io::open(C_busDevice, O_RDWR);
        dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x26ul));
        std::uint8_t ack[4] = {};
        // After the last part a plain read, with no command before it, fetches the four bytes that
        // accept or refuse the block.
        ASSERT_EQ(dravik::io::read(fd, ack, 4), 4);
        dravik::io::close(fd);
        const bool acked = Bytes(ack, ack + 4) == Bytes(C_mainBoardBlockAck, C_mainBoardBlockAck + 4);
        EXPECT_EQ(acked, block < 2) << block;
    }

    const auto image = micro->flashImage(MicroFlashArea::mainBoard);
    ASSERT_TRUE(image.present);
    // The boot id is taken from the last two bytes of the begin command, 0x50 and 0x20.
    EXPECT_EQ(image.bootId, 0x5020);
    EXPECT_EQ(image.writtenCount(), 2);
    EXPECT_EQ(Bytes(image.blocks.begin(), image.blocks.begin() + C_firmwareBlockSize), blockOf(0));
    EXPECT_EQ(Bytes(image.blocks.begin() + C_firmwareBlockSize, image.blocks.begin() + 2 * C_firmwareBlockSize), blockOf(1));
    EXPECT_FALSE(image.written[2]);
}

TEST_F(MicroSim, FrontPanelLoaderTakesPacketsAndReportsEachBlock)
{
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x46, 0x50, 0x55, 0x50, 0x62, 0x21}));
    EXPECT_EQ(ask(C_cmdUpgradeBegin), Bytes(C_beginAnswer, C_beginAnswer + 3));

    // Sends one block and returns its result without the counter. `skipPacket` leaves that packet
    // out; -1 matches no packet, so the block is complete.
    auto sendBlock = [&](int block, int skipPacket) {
        const Bytes b = blockOf(block);
        for (int p = 0; p < C_upgradePacketsPerBlock; ++p)
        {
            if (p == skipPacket)
                continue;
            Bytes packet {static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(p)};
            if (p < 32)
                packet.insert(packet.end(), b.begin() + p * 128, b.begin() + p * 128 + 128);
            else
            {
                packet.insert(packet.end(), b.begin() + 4096, b.end());
                packet.resize(130, 0);
            }
            EXPECT_TRUE(send(C_cmdUpgradePacket, packet));
            EXPECT_EQ(ask(C_cmdUpgradePacket).size(), static_cast<size_t>(C_upgradePacketAckSize));
        }
        EXPECT_TRUE(send(C_cmdUpgradeBlockEnd, {1, static_cast<std::uint8_t>(block)}));
        const Bytes result = ask(C_cmdUpgradeBlockEnd);
        EXPECT_EQ(result.size(), 4u);
        // An ASSERT cannot be used in a lambda that returns a value, so a short reply leaves by
        // hand before the bytes are read. The 0 returned is not C_blockResultOk.
        if (result.size() != 4)
            return 0u;
        const std::uint32_t word = (std::uint32_t(result[0]) << 24) | (result[1] << 16) | (result[2] << 8) | result[3];
        // Bits 3 to 7 hold the block number modulo 32: block 5 gives 5 << 3, or 0x28. The mask in
        // the return then removes them, so the caller can compare the plain result codes.
        EXPECT_EQ(word & 0xF8u, static_cast<std::uint32_t>(block & 0x1F) << 3) << "the loader's counter";
        return word & C_blockResultMask;
    };

    micro->failUpgradeBlock(MicroFlashArea::frontPanel, 5, C_blockResultBusError);
    EXPECT_EQ(sendBlock(0, -1), C_blockResultOk);
    // Packet 7 is missing, yet each packet that was sent is acknowledged; the gap comes out only
    // in the block-end result.
    EXPECT_EQ(sendBlock(1, 7), C_blockResultChecksumError);
    EXPECT_EQ(sendBlock(5, -1), C_blockResultBusError);

    const auto image = micro->flashImage(MicroFlashArea::frontPanel);
    ASSERT_TRUE(image.present);
    EXPECT_EQ(image.bootId, 0x6221);
    EXPECT_TRUE(image.written[0]);
    EXPECT_FALSE(image.written[1]);
    EXPECT_FALSE(image.written[5]);
    EXPECT_EQ(Bytes(image.blocks.begin(), image.blocks.begin() + C_firmwareBlockSize), blockOf(0));
}

TEST_F(MicroSim, IoLoaderReportsTheCardsThatTakePart)
{
    MicroBoardInfo info = micro->boardInfo();
    info.slotTypes = {9, 8, 9};
    // The begin command below names 0x6301, which slots 0 and 2 have. Slot 1 has another id and
    // stays out of the upgrade.
    info.slotBootIds = {0x6301, 0x6302, 0x6301};
    micro->setBoardInfo(info);
    // The arguments are the area, the block, the result code and the slot, so only the card in
    // slot 2 fails block 0.
    micro->failUpgradeBlock(MicroFlashArea::ioCard, 0, 0, 2);

    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x49, 0x4F, 0x55, 0x50, 0x63, 0x01}));
    EXPECT_EQ(ask(C_cmdUpgradeBegin), Bytes(C_beginAnswer, C_beginAnswer + 3));
    const Bytes b = blockOf(0);
    for (int p = 0; p < C_upgradePacketsPerBlock; ++p)
    {
        Bytes packet {0, static_cast<std::uint8_t>(p)};
        if (p < 32)
            packet.insert(packet.end(), b.begin() + p * 128, b.begin() + p * 128 + 128);
        else
        {
            packet.insert(packet.end(), b.begin() + 4096, b.end());
            packet.resize(130, 0);
        }
        send(C_cmdUpgradePacket, packet);
        ask(C_cmdUpgradePacket);
    }
    send(C_cmdUpgradeBlockEnd, {0, 0});
    const Bytes result = ask(C_cmdUpgradeBlockEnd);
    // Three words of four bytes: the block result, the cards that failed and the cards that took
    // part. A card is the bit of its slot index, so slot 2 is 0x04, and slots 0 and 2 together are
    // 0x05.
    ASSERT_EQ(result.size(), 12u);
    EXPECT_EQ(Bytes(result.begin() + 4, result.end()), (Bytes {0, 0, 0, 0x04, 0, 0, 0, 0x05})) << "failed: slot 2; taking part: slots 0 and 2";
    // One failing card does not hold back the others: slot 0 keeps the block that slot 2 lost.
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 0).written[0]);
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 1).present);
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 2).written[0]);
}

TEST_F(MicroSim, LoaderRefusesAnUnknownPattern)
{
    // The last two bytes are the boot id the main-board test uses with success, so it is the first
    // four that get the command refused.
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {1, 2, 3, 4, 0x50, 0x20}));
    const Bytes answer = ask(C_cmdUpgradeBegin);
    // A refusal is a full three-byte answer with other content. An empty reply would mean that the
    // loader is still erasing.
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_NE(answer, Bytes(C_beginAnswer, C_beginAnswer + 3));
    // Packets outside a front-panel or IO upgrade are not acknowledged.
    send(C_cmdUpgradePacket, Bytes(130, 1));
    EXPECT_TRUE(ask(C_cmdUpgradePacket).empty());
}

TEST_F(MicroSim, FaultFileSpoilsWhatItNamesFromTheStart)
{
    MicroBoardInfo info = micro->boardInfo();
    info.slotTypes = {9, 8, 9};
    info.slotBootIds = {0x6301, 0x6302, 0x6301};
    // The IO-card part at the end of this test needs this layout to last through restartBoard().
    micro->setBoardInfo(info);

    MicroFaultPlan plan;
    plan.failedWrites = 1;
    plan.mainBoardBeginDelay = 0;
    plan.blockFailures = {
        {MicroFlashArea::mainBoard, 0, 0, 0},
        {MicroFlashArea::frontPanel, 1, C_blockResultBusError, 0},
        {MicroFlashArea::ioCard, SimulatedMicro::C_everyBlock, 0, 2},
    };
    // Every kind of spoilt reply, each with what the check of a reply finds in it.
    struct Spoilt
    {
        MicroFault fault;
        XReplyStatus status;
        size_t dataLength;
    };
    // Faults are used up in this order, one for each reply. `none` takes a place too and lets a
    // good reply through between the bad ones. The results hold for transact()'s default,
    // XFirstCode::asSent.
    const std::vector<Spoilt> replies = {
        {MicroFault::noReply, XReplyStatus::tooShort, 0},
        {MicroFault::wrongEcho, XReplyStatus::wrongCommand, 0},
        {MicroFault::badStuffing, XReplyStatus::badStuffing, 0},
        {MicroFault::badLength, XReplyStatus::badLength, 0},
        {MicroFault::badCrc, XReplyStatus::badCrc, 0},
        {MicroFault::none, XReplyStatus::ok, 2},
        {MicroFault::zeroFirstCode, XReplyStatus::tooShort, 0},
        {MicroFault::oversizedCount, XReplyStatus::ok, 2}, // spoils only a receive count
        {MicroFault::transferFails, XReplyStatus::tooShort, 0},
    };
    // The queue is built from the same table the loop below checks, so reply i always meets fault
    // i.
    for (const auto& r : replies)
        plan.replyFaults.push_back(r.fault);
    ASSERT_TRUE(SimulatedMicro::writeFaults(root.path().toStdString(), plan));

    // The board that is already up keeps the faults it came up with: none.
    ASSERT_TRUE(send(C_cmdErrorLed, {1}));
    EXPECT_EQ(micro->errorLed(), 1);

    restartBoard();

    // `failedWrites` is 1, so this write is lost and the next one goes through. Both leave the
    // reply faults alone, since only replies use those up.
    EXPECT_FALSE(send(C_cmdErrorLed, {1})) << "the first write is lost on the bus";
    EXPECT_EQ(micro->errorLed(), 0);
    ASSERT_TRUE(send(C_cmdErrorLed, {1}));
    EXPECT_EQ(micro->errorLed(), 1);

    for (size_t i = 0; i < replies.size(); ++i)
    {
        const Reply r = transact(C_cmdHardwareId);
        // Only transferFails stops the transfer itself. The other faults deliver bytes, and the
        // codec has to find what is wrong with them.
        EXPECT_EQ(r.transferred, replies[i].fault != MicroFault::transferFails) << "reply " << i;
        EXPECT_EQ(r.status, replies[i].status) << "reply " << i;
        EXPECT_EQ(r.data.size(), replies[i].dataLength) << "reply " << i;
    }
    EXPECT_EQ(ask(C_cmdHardwareId).size(), 2u) << "the queue is spent";

    // Main board: no empty begin replies, block 0 refused.
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x4D, 0x42, 0x55, 0x50, 0x50, 0x20}));
    EXPECT_EQ(ask(C_cmdUpgradeBegin), Bytes(C_beginAnswer, C_beginAnswer + 3));
    const Bytes b0 = blockOf(0);
    // 33 rounds for a block of 4098 bytes; the last one, at offset 4096, writes 2.
    for (size_t offset = 0; offset < b0.size(); offset += 128)
    {
        const int fd = dravik::io::open(C_busDevice, O_RDWR);
        ASSERT_EQ(dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x26ul)), 0);
        const size_t size = std::min<size_t>(128, b0.size() - offset);
        ASSERT_EQ(dravik::io::write(fd, b0.data() + offset, size), static_cast<ssize_t>(size));
        dravik::io::close(fd);
    }
    {
        const int fd = dravik::io::open(C_busDevice, O_RDWR);
        ASSERT_EQ(dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x26ul)), 0);
        std::uint8_t ack[4] = {};
        ASSERT_EQ(dravik::io::read(fd, ack, 4), 4);
        dravik::io::close(fd);
        // A refused block is still answered with four bytes, so the read succeeds and only the
        // content tells.
        EXPECT_NE(Bytes(ack, ack + 4), Bytes(C_mainBoardBlockAck, C_mainBoardBlockAck + 4));
    }
    EXPECT_EQ(micro->flashImage(MicroFlashArea::mainBoard).writtenCount(), 0);

    // Front panel: block 0 goes through, block 1 gets the result of the file.
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x46, 0x50, 0x55, 0x50, 0x62, 0x21}));
    EXPECT_EQ(ask(C_cmdUpgradeBegin), Bytes(C_beginAnswer, C_beginAnswer + 3));
    EXPECT_EQ(loadPacketBlock(1, 0, blockOf(0)), (Bytes {0, 0, 0, 0x01}));
    // As one word this is 0x0108: 0x0100 is the bus error and 0x08 the counter, 1 << 3. Block 0
    // above had counter 0 and the plain success code 1.
    EXPECT_EQ(loadPacketBlock(1, 1, blockOf(1)), (Bytes {0, 0, 0x01, 0x08})) << "bus error, counter 1";

    // IO cards: slot 2 fails each block, slot 0 takes them all.
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x49, 0x4F, 0x55, 0x50, 0x63, 0x01}));
    EXPECT_EQ(ask(C_cmdUpgradeBegin), Bytes(C_beginAnswer, C_beginAnswer + 3));
    for (int block = 0; block < 3; ++block)
    {
        const Bytes result = loadPacketBlock(0, block, blockOf(block));
        ASSERT_EQ(result.size(), 12u);
        EXPECT_EQ(Bytes(result.begin() + 4, result.end()), (Bytes {0, 0, 0, 0x04, 0, 0, 0, 0x05})) << block;
    }
    // C_everyBlock ties the failure to slot 2 for all three blocks, while slot 0 stores each of
    // them.
    EXPECT_EQ(micro->flashImage(MicroFlashArea::ioCard, 0).writtenCount(), 3);
    EXPECT_EQ(micro->flashImage(MicroFlashArea::ioCard, 2).writtenCount(), 0);
}

TEST_F(MicroSim, FaultFileComesBackWithEveryStartAndIsNeverRequired)
{
    const std::string rootPath = root.path().toStdString();
    MicroFaultPlan plan;
    plan.replyFaults = {MicroFault::wrongEcho};
    ASSERT_TRUE(SimulatedMicro::writeFaults(rootPath, plan));
    // Uses transact() and not ask(), because the kind of failure has to be seen.
    auto hardwareId = [&] { return transact(C_cmdHardwareId); };

    // A fault given in memory ends with its process; the file's come back at every start.
    micro->injectFault(MicroFault::badCrc);
    for (int start = 0; start < 2; ++start)
    {
        restartBoard();
        // wrongCommand and not badCrc shows that the file's fault is at work and the injected one
        // has gone. The second request is good again, since each start loads the single fault
        // once.
        EXPECT_EQ(hardwareId().status, XReplyStatus::wrongCommand) << start;
        EXPECT_EQ(ask(C_cmdHardwareId).size(), 2u) << start;
    }

    // A line the board cannot read costs only itself.
    ASSERT_TRUE(root.child("sim/micro/faults.txt")
                    .replaceWithText("reply_fault=badCrc\n"
                                     "reply_fault=noSuchFault\n"
                                     "fail_block=io_card,x,0,2\n"
                                     "fail_block=io_card,1,0\n"
                                     "failed_writes=-1\n"
                                     "main_board_begin_delay=2x\n"
                                     "garbage\n"
                                     "\n"
                                     "# a note\n"
                                     "reply_fault=wrongEcho\r\n"));
    restartBoard();
    // The two readable faults apply in file order, and nothing between them takes a place in the
    // queue. The second line ends in a carriage return and must still be understood.
    EXPECT_EQ(hardwareId().status, XReplyStatus::badCrc);
    EXPECT_EQ(hardwareId().status, XReplyStatus::wrongCommand);
    EXPECT_EQ(ask(C_cmdHardwareId).size(), 2u);
    // The line `failed_writes=-1` is dropped, so the very first write gets through.
    ASSERT_TRUE(send(C_cmdErrorLed, {1}));
    EXPECT_EQ(micro->errorLed(), 1);
    ASSERT_TRUE(send(C_cmdUpgradeBegin, {0x4D, 0x42, 0x55, 0x50, 0x50, 0x20}));
    EXPECT_TRUE(ask(C_cmdUpgradeBegin).empty()) << "the usual begin delay";

    // Without the file, and after an empty plan, the board has no faults.
    ASSERT_TRUE(root.child("sim/micro/faults.txt").deleteFile());
    restartBoard();
    EXPECT_EQ(ask(C_cmdHardwareId).size(), 2u);
    ASSERT_TRUE(SimulatedMicro::writeFaults(rootPath, MicroFaultPlan {}));
    restartBoard();
    EXPECT_EQ(ask(C_cmdHardwareId).size(), 2u);

    // A plan the file could not carry is refused and leaves the file as it was.
    plan.blockFailures = {{MicroFlashArea::ioCard, 0, 0, 32}};
    // Slot 32 makes the plan unusable. It still holds the wrongEcho fault from above, so had any
    // of it reached the file, the first reply after the restart would fail its check.
    EXPECT_FALSE(SimulatedMicro::writeFaults(rootPath, plan));
    restartBoard();
    EXPECT_EQ(ask(C_cmdHardwareId).size(), 2u);
}
