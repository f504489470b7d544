// The firmware transfer, run in this process against the host board's simulated
// microcontroller with the waits shortened: file checks, the three transfers, the IO package,
// the upgrade log's exact bytes and the reboot that ends every path.
#include "upgrade.h"

#include "UpgradeFixture.h"

#include "HostBoard.h"
#include "micro/SimMicroFrame.h"
#include "micro/SimulatedMicro.h"
#include "shell/HostShellRunner.h"

#include "TestSupport.h"
#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"
#include "i2c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using dravik::host::HostShellRunner;
using dravik::host::MicroBoardInfo;
using dravik::host::MicroBusEvent;
using dravik::host::MicroFault;
using dravik::host::MicroFlashArea;
using dravik::host::SimulatedMicro;
using namespace dravik::micro;
using namespace upgradetest;
namespace frame = dravik::host::microframe;

namespace
{
class UpgradeTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = root.child("root");
        ASSERT_TRUE(home.getChildFile("tmp").createDirectory());
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        ASSERT_EQ(::chdir(home.getFullPathName().toRawUTF8()), 0);

        dravik::host::installHostBoard();
        // The reboot is recorded but leaves this process running.
        dravik::host::hostShellRunner().setRebootAction([] {});
        micro = SimulatedMicro::current();

        Upgrade::Pacing fast;
        fast.afterBegin = std::chrono::milliseconds(0);
        fast.beforeBlockAck = std::chrono::milliseconds(0);
        fast.replyPoll = std::chrono::milliseconds(0);
        fast.mainBeginPoll = std::chrono::milliseconds(0);
        fast.mainBeginPolls = 200;
        fast.afterLogLine = std::chrono::milliseconds(0);
        upgrade()->set_pacing(fast);
    }

    void TearDown() override
    {
        dravik::host::hostShellRunner().setRebootAction(nullptr);
        dravik::host::uninstallHostBoard();
        ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
    }

    static Upgrade* upgrade() { return Upgrade::GetInstance(); }

    /** Places a file at a path of the device's file system. */
    void put(const std::string& devicePath, const Bytes& bytes) { ASSERT_TRUE(writeFile(root.child(devicePath.substr(1)), bytes)); }

    std::string log() const { return dravik::test::readText(home.getChildFile("tmp/dravik_upgrade.log")); }

    int reboots() const
    {
        return juce::StringArray::fromLines(root.child("sim/reboots.log").loadFileAsString().trim()).indexOf("SysReset") >= 0
                   ? juce::StringArray::fromLines(root.child("sim/reboots.log").loadFileAsString().trim()).size()
                   : 0;
    }

    /** Data of every framed command of that number still in the bus log. */
    std::vector<Bytes> commandsSent(int command) const
    {
        std::vector<Bytes> found;
        for (const auto& e : micro->busLog())
        {
            if (e.kind != MicroBusEvent::write || e.written.size() < 7)
                continue;
            std::string reason;
            auto h = frame::parseHeader(e.written.data(), e.written.size(), reason);
            if (!h)
                continue;
            auto f = frame::parsePayload(e.written.data() + 6, e.written.size() - 6, reason);
            if (f && f->command == command)
                found.push_back(f->data);
        }
        return found;
    }

    /** Main-board pacing with a pause before each block's acknowledgement, the rest at once. */
    void paceAcknowledgements(std::chrono::milliseconds pause)
    {
        Upgrade::Pacing p;
        p.afterBegin = std::chrono::milliseconds(0);
        p.beforeBlockAck = pause;
        p.mainBeginPoll = std::chrono::milliseconds(0);
        p.afterLogLine = std::chrono::milliseconds(0);
        upgrade()->set_pacing(p);
    }

    /** Runs the action once the first block's 2 trailing bytes are on the bus (while the tool
        waits for that block's acknowledgement), on a thread of its own; done ends the wait. */
    std::thread onceTheFirstTrailerIsWritten(std::atomic<bool>& done, std::function<void()> action)
    {
        return std::thread([this, &done, action = std::move(action)] {
            const auto written = [&] {
                for (const auto& e : micro->busLog())
                    if (e.kind == MicroBusEvent::write && e.written.size() == 2)
                        return true;
                return false;
            };
            while (!done && !written())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            action();
        });
    }

    void setBoard(const std::function<void(MicroBoardInfo&)>& change)
    {
        MicroBoardInfo info = micro->boardInfo();
        change(info);
        micro->setBoardInfo(info);
    }

    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env {"DRAVIK_ROOT", root.path()};
    dravik::test::ScopedEnv board {"DRAVIK_BOARD", "sim"};
    juce::File home;
    std::string oldCwd;
    std::shared_ptr<SimulatedMicro> micro;
};

const char* const C_mainFile = "/root/tmp/board/mainboard.xfw";
const char* const C_fpIoFile = "/root/tmp/board/io-fp.xfw";
const char* const C_package = "/root/tmp/board/io.zip";
} // namespace

// ---- Main board ---------------------------------------------------------------------------

TEST_F(UpgradeTransfer, MainBoardReceivesExactlyTheFileBlocks)
{
    const Bytes blocks = imageBlocks(1);
    put(C_mainFile, xfwFile(0x5020, blocks));

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");

    const auto flash = micro->flashImage(MicroFlashArea::mainBoard);
    ASSERT_TRUE(flash.present);
    EXPECT_EQ(flash.bootId, 0x5020);
    EXPECT_EQ(flash.writtenCount(), C_firmwareBlocks);
    EXPECT_TRUE(flash.blocks == blocks);
    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Successful [1.2.3 -> ]\n"));
    EXPECT_EQ(reboots(), 1);
    EXPECT_EQ(i2c_fd, -1);
}

TEST_F(UpgradeTransfer, WhenTheRebootDoesNotHappenTheBoardWatchdogComesBackOn)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(1)));
    ASSERT_FALSE(micro->watchdog().enabled);
    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");
    EXPECT_EQ(HostShellRunner::recordedCommands().back(), "SysReset");
    EXPECT_TRUE(micro->watchdog().enabled);
}

TEST_F(UpgradeTransfer, BadFilesAreReportedAndNothingReachesTheBoard)
{
    const Bytes blocks = imageBlocks(2);
    const Bytes good = xfwFile(0x5020, blocks);
    Bytes badCrc = good;
    badCrc[3] ^= 0x01;
    Bytes badBlock = good;
    badBlock[6 + 4098 * 70 + 11] ^= 0x80;
    // Correct CRCs over the wrong number of blocks: the board must not be told it was flashed.
    const Bytes headerOnly = xfwFile(0x5020, {});
    const Bytes oneBlockShort = xfwFile(0x5020, Bytes(blocks.begin(), blocks.end() - C_firmwareBlockSize));

    struct Case
    {
        const char* name;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"stored CRC differs", badCrc, "Update Failed: FW file checksum error\n"},
        {"a data byte differs", badBlock, "Update Failed: FW file checksum error\n"},
        {"header only", headerOnly, "Update Failed: FW file is corrupted\n"},
        {"one block short", oneBlockShort, "Update Failed: FW file is corrupted\n"},
        {"shorter than its header", Bytes {0x01, 0x02, 0x03}, "Update Failed: FW file is corrupted\n"},
    };
    int expectedReboots = 0;
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        micro->clearBusLog();
        put(C_mainFile, c.file);

        upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");

        EXPECT_EQ(log(), logLine("[Upgrade] ", c.message)) << c.name;
        EXPECT_TRUE(commandsSent(C_cmdUpgradeBegin).empty()) << c.name;
        EXPECT_FALSE(micro->flashImage(MicroFlashArea::mainBoard).present) << c.name;
        EXPECT_EQ(reboots(), ++expectedReboots) << c.name;
    }
}

// Bytes after the 128 blocks are read by the check and its checksum covers them; the blocks are
// flashed whole.
TEST_F(UpgradeTransfer, ALongerFileIsFlashedWithItsBlocks)
{
    const Bytes blocks = imageBlocks(2);
    Bytes longer = blocks;
    longer.push_back(0x42);
    put(C_mainFile, xfwFile(0x5020, longer));

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");

    const auto flash = micro->flashImage(MicroFlashArea::mainBoard);
    EXPECT_EQ(flash.writtenCount(), C_firmwareBlocks);
    EXPECT_TRUE(flash.blocks == blocks);
    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Successful [1.2.3 -> ]\n"));
}

TEST_F(UpgradeTransfer, MissingFileIsReported)
{
    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");
    EXPECT_EQ(log(), logLine("[Upgrade] ", "Update Failed: Cannot open file\n"));
    EXPECT_EQ(reboots(), 1);
}

TEST_F(UpgradeTransfer, MainBoardThatNeverAnswersTheBeginIsGivenUp)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(3)));
    micro->setMainBoardBeginDelay(1000000);

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");

    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Failed: Invalid Target\n"));
    EXPECT_EQ(micro->flashImage(MicroFlashArea::mainBoard).writtenCount(), 0);
    EXPECT_EQ(reboots(), 1);
}

TEST_F(UpgradeTransfer, MainBoardWaitsThroughEmptyBeginReplies)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(3)));
    micro->setMainBoardBeginDelay(150); // below the 200 reads allowed here

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "");

    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Successful\n"));
    EXPECT_EQ(micro->flashImage(MicroFlashArea::mainBoard).writtenCount(), C_firmwareBlocks);
}

TEST_F(UpgradeTransfer, MainBoardBlockRefusedStopsTheTransfer)
{
    const Bytes blocks = imageBlocks(4);
    put(C_mainFile, xfwFile(0x5020, blocks));
    micro->failUpgradeBlock(MicroFlashArea::mainBoard, 3);

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");

    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Failed: Error writing to device\n"));
    const auto flash = micro->flashImage(MicroFlashArea::mainBoard);
    EXPECT_EQ(flash.writtenCount(), 3);
    EXPECT_FALSE(flash.written[3]);
    EXPECT_EQ(reboots(), 1);
}

TEST_F(UpgradeTransfer, MainBoardBusFailureIsLoggedAndTheBusClosed)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(5)));
    paceAcknowledgements(std::chrono::milliseconds(5));
    // Once the first block is in, the bus refuses a write.
    std::atomic<bool> done {false};
    std::thread breaker([&] {
        while (!done && micro->flashImage(MicroFlashArea::mainBoard).writtenCount() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        micro->failNextWrites(1);
    });

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");
    done = true;
    breaker.join();

    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Failed: Error writing to device\n"));
    EXPECT_LT(micro->flashImage(MicroFlashArea::mainBoard).writtenCount(), C_firmwareBlocks);
    EXPECT_EQ(i2c_fd, -1);
    EXPECT_EQ(reboots(), 1);
}

// A data write the bus refuses ends the block's data writes; its trailer still goes, and the
// board's acknowledgement judges the block (here it was not whole: refused).
// A data write the bus takes and fails ends the transfer at once: block 1's trailer is not sent
// and no acknowledgement is read; the failure line tells the daemon.
TEST_F(UpgradeTransfer, AMainBoardDataWriteThatFailsEndsTheTransferWithAFailureLine)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(6)));
    paceAcknowledgements(std::chrono::milliseconds(500));
    // While the tool waits for block 0's acknowledgement, the bus is set to refuse the next
    // write: the first data write of block 1.
    std::atomic<bool> done {false};
    std::thread breaker = onceTheFirstTrailerIsWritten(done, [&] { micro->failNextWrites(1); });

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");
    done = true;
    breaker.join();

    const auto events = micro->busLog();
    const auto failed = std::find_if(events.begin(), events.end(), [](const MicroBusEvent& e) { return e.failed; });
    ASSERT_NE(failed, events.end());
    ASSERT_EQ(failed->written.size(), 128u);
    // Nothing more of the block: no further data, no trailer, no acknowledgement read (the
    // framed commands of the end aside).
    for (auto e = failed + 1; e != events.end(); ++e)
    {
        EXPECT_NE(e->kind, MicroBusEvent::read);
        if (e->kind == MicroBusEvent::write)
        {
            EXPECT_NE(e->written.size(), 2u);
            EXPECT_NE(e->written.size(), 128u);
        }
    }
    EXPECT_EQ(micro->flashImage(MicroFlashArea::mainBoard).writtenCount(), 1);
    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Failed: Error writing to device\n"));
    EXPECT_EQ(reboots(), 1);
}

// The bus cannot be opened for block 0's acknowledgement: the transfer ends with a failure line,
// so that the daemon does not read the upgrade as one that went through.
TEST_F(UpgradeTransfer, AMainBoardBusLostBeforeTheAcknowledgementIsLogged)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(7)));
    paceAcknowledgements(std::chrono::milliseconds(500));
    std::atomic<bool> done {false};
    std::thread breaker = onceTheFirstTrailerIsWritten(done, [] { dravik::io::registerSimulatedDevice(C_busDevice, nullptr); });

    upgrade()->run(Upgrade::MODE_MAINBOARD, C_mainFile, "1.2.3");
    done = true;
    breaker.join();

    EXPECT_EQ(micro->flashImage(MicroFlashArea::mainBoard).writtenCount(), 0);
    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Failed: Error writing to device\n"));
    EXPECT_EQ(reboots(), 1);
}

// ---- Front panel and IO cards -----------------------------------------------------------

TEST_F(UpgradeTransfer, FrontPanelReceivesTheFile)
{
    const Bytes blocks = imageBlocks(6);
    put(C_fpIoFile, xfwFile(0x6220, blocks));

    upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "1.2;3.1;3.2");

    const auto flash = micro->flashImage(MicroFlashArea::frontPanel);
    EXPECT_EQ(flash.bootId, 0x6220);
    EXPECT_EQ(flash.writtenCount(), C_firmwareBlocks);
    EXPECT_TRUE(flash.blocks == blocks);
    EXPECT_EQ(log(), logLine("[Frontpanel][6220] ", "Update Successful [1.2 -> ]\n"));
    EXPECT_EQ(reboots(), 1);
}

TEST_F(UpgradeTransfer, BootIdChoosesFrontPanelOrIoCards)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x6222, 0x7001}; });
    struct Case
    {
        std::uint16_t bootId;
        const char* pattern;
        std::string line;
    };
    const Case cases[] = {
        {0x6022, "FPUP", logLine("[Frontpanel][6022] ", "Update Successful [1.2 -> ]\n")},
        {0x6221, "FPUP", logLine("[Frontpanel][6221] ", "Update Successful [1.2 -> ]\n")},
        {0x6222, "IOUP", logLine("[IO Card][00][6222] ", "Update Successful [3.1 -> ]\n")},
    };
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        put(C_fpIoFile, xfwFile(c.bootId, imageBlocks(c.bootId)));
        upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "1.2;3.1;3.2");
        EXPECT_EQ(log(), c.line) << std::hex << c.bootId;
    }
    EXPECT_EQ(micro->flashImage(MicroFlashArea::ioCard, 0).bootId, 0x6222);
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 0).blocks == imageBlocks(0x6222));
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 1).present);

    // The begin request names the loader by its pattern and passes the boot ID on.
    micro->clearBusLog();
    setBoard([](MicroBoardInfo& b) { b.frontPanel = false; });
    put(C_fpIoFile, xfwFile(0x6221, imageBlocks(7)));
    upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "");
    const auto begins = commandsSent(C_cmdUpgradeBegin);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0], (Bytes {'F', 'P', 'U', 'P', 0x62, 0x21}));
}

TEST_F(UpgradeTransfer, FrontPanelThatRefusesTheBeginIsReported)
{
    setBoard([](MicroBoardInfo& b) { b.frontPanel = false; });
    put(C_fpIoFile, xfwFile(0x6220, imageBlocks(8)));

    upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "1.2;3.1");

    EXPECT_EQ(log(), logLine("[Frontpanel][6220] ", "Update Failed: Invalid Target\n"));
    EXPECT_TRUE(commandsSent(C_cmdUpgradePacket).empty());
    EXPECT_EQ(reboots(), 1);
}

TEST_F(UpgradeTransfer, FrontPanelBlockRefusedStopsTheTransfer)
{
    struct Case
    {
        int block;
        std::uint32_t result;
    };
    for (const Case c : {Case {5, C_blockResultChecksumError}, Case {127, C_blockResultWriteError}, Case {0, C_blockResultBusError}})
    {
        SCOPED_TRACE(c.block);
        // A fresh board for each case: the refusal set up for one block only.
        SimulatedMicro::powerCycle(root.path().toStdString());
        micro = SimulatedMicro::current();
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        micro->failUpgradeBlock(MicroFlashArea::frontPanel, c.block, c.result);
        put(C_fpIoFile, xfwFile(0x6220, imageBlocks(9)));
        upgrade()->set_current_versions("1.2");

        ASSERT_EQ(upgrade()->open_xfw_file(C_fpIoFile), 1);
        EXPECT_EQ(upgrade()->upgrade_fp_io(), 0);

        EXPECT_EQ(log(), logLine("[Frontpanel][6220] ", "Update Failed: Error writing to device\n"));
        const auto flash = micro->flashImage(MicroFlashArea::frontPanel);
        EXPECT_EQ(flash.writtenCount(), c.block);
        EXPECT_FALSE(flash.written[static_cast<size_t>(c.block)]);
        if (c.block < 127)
        {
            EXPECT_FALSE(flash.written[static_cast<size_t>(c.block + 1)]);
            // Nothing of the following block went out.
            for (const auto& packet : commandsSent(C_cmdUpgradePacket))
                EXPECT_LE(packet[0], c.block);
        }
    }
}

TEST_F(UpgradeTransfer, IoCardsReportedOnePerSlot)
{
    // Slots 0 and 2 carry the file's card; slot 2 fails one block in the middle.
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7101, 0x7001, 0x7101, 0x7009}; });
    const Bytes blocks = imageBlocks(10);
    put(C_fpIoFile, xfwFile(0x7101, blocks));
    micro->failUpgradeBlock(MicroFlashArea::ioCard, 40, 0, 2);

    upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, ";3.1;3.2;3.3");

    EXPECT_EQ(log(), logLine("[IO Card][00][7101] ", "Update Successful [3.1 -> ]\n")
                         + logLine("[IO Card][02][7101] ", "Update Failed: Error writing to device\n"));
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 0).blocks == blocks);
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 2).written[40]);
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 1).present);
    EXPECT_EQ(reboots(), 1);
}

namespace
{
/** The loader's answer to one block end, in place of the simulated loader's: a bus that passes
    every transaction on to the host board's and, right after the block-end command of the
    chosen block went out, makes the reply to it the chosen bytes. */
struct BlockEndAnswer
{
    static int& hostBus()
    {
        static int fd = -1;
        return fd;
    }
    static int& block()
    {
        static int number = -1;
        return number;
    }
    static Bytes& data()
    {
        static Bytes bytes;
        return bytes;
    }
};

class BlockEndAnsweringBus : public dravik::io::SimulatedDevice
{
public:
    ssize_t read(void* buffer, size_t count) override { return dravik::io::read(BlockEndAnswer::hostBus(), buffer, count); }

    ssize_t write(const void* data, size_t count) override
    {
        const ssize_t written = dravik::io::write(BlockEndAnswer::hostBus(), data, count);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::string reason;
        if (written == static_cast<ssize_t>(count) && count > 6 && frame::parseHeader(bytes, count, reason))
            if (auto f = frame::parsePayload(bytes + 6, count - 6, reason);
                f && f->command == C_cmdUpgradeBlockEnd && f->data.size() == 2 && f->data[1] == BlockEndAnswer::block())
                SimulatedMicro::current()->setNextRawReply(frame::encodeReply(C_cmdUpgradeBlockEnd, BlockEndAnswer::data()));
        return written;
    }

    int ioctl(unsigned long request, void* argument) override
    {
        return dravik::io::ioctl(BlockEndAnswer::hostBus(), request, argument);
    }

    static std::unique_ptr<dravik::io::SimulatedDevice> open(const std::string&, int)
    {
        return std::make_unique<BlockEndAnsweringBus>();
    }
};

Bytes be32Bytes(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}
} // namespace

// A block the IO-card loader does not accept, with no failed card named in its answer, counts
// against every card that takes part: nothing says which of them the block reached whole. A
// block that names its failed card counts against that card only.
TEST_F(UpgradeTransfer, ABlockRefusedWithoutNamingACardCountsAgainstEveryCard)
{
    const std::uint32_t counter = (40 & 0x1F) << 3;
    const auto twelve = [&](std::uint32_t failed) {
        Bytes reply = be32Bytes(C_blockResultWriteError | counter);
        for (std::uint32_t word : {failed, std::uint32_t(0x5)})
        {
            const Bytes part = be32Bytes(word);
            reply.insert(reply.end(), part.begin(), part.end());
        }
        return reply;
    };
    struct Case
    {
        const char* name;
        Bytes answer;
        std::string log;
    };
    const Case cases[] = {
        {"a 12-byte answer naming no card", twelve(0),
         logLine("[IO Card][00][7101] ", "Update Failed: Error writing to device\n")
             + logLine("[IO Card][02][7101] ", "Update Failed: Error writing to device\n")},
        {"a 4-byte answer", be32Bytes(C_blockResultChecksumError | counter),
         logLine("[IO Card][00][7101] ", "Update Failed: Error writing to device\n")
             + logLine("[IO Card][02][7101] ", "Update Failed: Error writing to device\n")},
        {"a 12-byte answer naming slot 2", twelve(0x4),
         logLine("[IO Card][00][7101] ", "Update Successful [3.1 -> ]\n")
             + logLine("[IO Card][02][7101] ", "Update Failed: Error writing to device\n")},
    };

    BlockEndAnswer::hostBus() = dravik::io::open(dravik::micro::C_busDevice, O_RDWR);
    ASSERT_GE(BlockEndAnswer::hostBus(), 0);
    dravik::io::registerSimulatedDevice(dravik::micro::C_busDevice, &BlockEndAnsweringBus::open);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7101, 0x7001, 0x7101}; });
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        micro->clearBusLog();
        put(C_fpIoFile, xfwFile(0x7101, imageBlocks(14)));
        BlockEndAnswer::block() = 40;
        BlockEndAnswer::data() = c.answer;

        upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, ";3.1;3.2;3.3");

        EXPECT_EQ(log(), c.log);
        // The answer was the one given: block 41 and on were still sent.
        bool laterBlockSent = false;
        for (const auto& packet : commandsSent(C_cmdUpgradePacket))
            laterBlockSent = laterBlockSent || packet[0] == 127;
        EXPECT_TRUE(laterBlockSent);
    }
    BlockEndAnswer::block() = -1;
    dravik::io::close(BlockEndAnswer::hostBus());
    BlockEndAnswer::hostBus() = -1;
}

TEST_F(UpgradeTransfer, PacketWithoutAcknowledgementIsSentAgain)
{
    const Bytes blocks = imageBlocks(11);
    put(C_fpIoFile, xfwFile(0x6220, blocks));
    micro->injectFault(MicroFault::none, 1);      // the begin answer
    // The first packet's reply is spoilt and lost: the packet has to go again.
    micro->injectFault(MicroFault::wrongEcho, 2);

    upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "");

    EXPECT_EQ(log(), logLine("[Frontpanel][6220] ", "Update Successful\n"));
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::frontPanel).blocks == blocks);
}

TEST_F(UpgradeTransfer, APacketGivenUpLeavesItsBlockToTheLoadersResult)
{
    // Every reply of the first packet's three tries is spoilt, but the packet itself reaches
    // the loader each time: the block is the loader's to judge, and its result decides.
    struct Case
    {
        const char* name;
        std::uint16_t bootId;
        MicroFlashArea area;
        bool refused; // the loader refuses block 0
        std::string log;
    };
    const Case cases[] = {
        {"front panel, block taken", 0x6220, MicroFlashArea::frontPanel, false,
         logLine("[Frontpanel][6220] ", "Update Successful\n")},
        {"front panel, block refused", 0x6220, MicroFlashArea::frontPanel, true,
         logLine("[Frontpanel][6220] ", "Update Failed: Error writing to device\n")},
        {"IO cards, block taken", 0x7101, MicroFlashArea::ioCard, false,
         logLine("[IO Card][00][7101] ", "Update Successful\n") + logLine("[IO Card][02][7101] ", "Update Successful\n")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh board for each case; slots 0 and 2 carry the IO file's card.
        SimulatedMicro::powerCycle(root.path().toStdString());
        micro = SimulatedMicro::current();
        setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7101, 0x7001, 0x7101}; });
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        const Bytes blocks = imageBlocks(12);
        put(C_fpIoFile, xfwFile(c.bootId, blocks));
        if (c.refused)
            micro->failUpgradeBlock(c.area, 0, C_blockResultChecksumError);
        micro->injectFault(MicroFault::none, 1);     // the begin answer
        micro->injectFault(MicroFault::badCrc, 300); // every reply wait of the first packet's three tries

        upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "");

        EXPECT_EQ(log(), c.log);
        if (c.refused)
        {
            // The transfer stopped at block 0, whose packets are all still in the bus log.
            int firstPacketTries = 0;
            for (const auto& p : commandsSent(C_cmdUpgradePacket))
            {
                EXPECT_EQ(p[0], 0) << "a packet of block " << int(p[0]) << " was sent";
                firstPacketTries += p[1] == 0 ? 1 : 0;
            }
            EXPECT_EQ(firstPacketTries, 3);
            EXPECT_EQ(micro->flashImage(c.area).writtenCount(), 0);
        }
        else
        {
            EXPECT_TRUE(micro->flashImage(c.area).blocks == blocks);
            if (c.area == MicroFlashArea::ioCard)
                EXPECT_TRUE(micro->flashImage(c.area, 2).blocks == blocks);
        }
    }
}

TEST_F(UpgradeTransfer, BlockEndWithoutAResultCountsAsFailed)
{
    // Begin answer and 33 packet acknowledgements, then no readable block-end reply.
    const int beforeBlockEnd = 1 + C_upgradePacketsPerBlock;
    struct Case
    {
        const char* name;
        std::uint16_t bootId;
        std::string line;
    };
    const Case cases[] = {
        {"front panel", 0x6220, logLine("[Frontpanel][6220] ", "Update Failed: Error writing to device\n")},
        {"IO cards", 0x7001,
         logLine("[IO Card][00][7001] ", "Update Failed: Error writing to device\n")
             + logLine("[IO Card][01][7001] ", "Update Failed: Error writing to device\n")},
    };
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        put(C_fpIoFile, xfwFile(c.bootId, imageBlocks(13)));
        micro->injectFault(MicroFault::none, beforeBlockEnd);
        micro->injectFault(MicroFault::badCrc, 100);

        upgrade()->run(Upgrade::MODE_FP_IO, C_fpIoFile, "");

        EXPECT_EQ(log(), c.line) << c.name;
    }
}

TEST_F(UpgradeTransfer, FileCutShortDuringTheTransferIsAFailure)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7101}; });
    struct Case
    {
        const char* name;
        std::uint16_t bootId;
        std::function<void()> transfer;
        MicroFlashArea area;
        std::string line;
    };
    const Case cases[] = {
        {"main board", 0x5020, [] { upgrade()->upgrade_mainboard(); }, MicroFlashArea::mainBoard,
         logLine("[Mainboard][5020] ", "Update Failed: FW file is corrupted\n")},
        {"front panel", 0x6220, [] { EXPECT_EQ(upgrade()->upgrade_fp_io(), 0); }, MicroFlashArea::frontPanel,
         logLine("[Frontpanel][6220] ", "Update Failed: FW file is corrupted\n")},
        {"IO card", 0x7101, [] { upgrade()->upgrade_fp_io(); }, MicroFlashArea::ioCard,
         logLine("[IO Card][00][7101] ", "Update Failed: FW file is corrupted\n")},
    };
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        put(C_mainFile, xfwFile(c.bootId, imageBlocks(15)));
        ASSERT_EQ(upgrade()->open_xfw_file(C_mainFile), 1) << c.name;
        // The file passed its check, then loses everything after its tenth block and a bit.
        ASSERT_EQ(::truncate(root.child(juce::String(C_mainFile).substring(1)).getFullPathName().toRawUTF8(),
                             6 + 10 * C_firmwareBlockSize + 100),
                  0);

        c.transfer();

        EXPECT_EQ(log(), c.line) << c.name;
        EXPECT_EQ(micro->flashImage(c.area).writtenCount(), 10) << c.name;
    }
}

TEST_F(UpgradeTransfer, OtherModesCheckTheFileAndSendNothing)
{
    put(C_mainFile, xfwFile(0x5020, imageBlocks(14)));
    micro->clearBusLog();

    upgrade()->run(3, C_mainFile, "1.2.3");

    EXPECT_TRUE(commandsSent(C_cmdUpgradeBegin).empty());
    EXPECT_FALSE(home.getChildFile("tmp/dravik_upgrade.log").exists());
    EXPECT_EQ(reboots(), 1);
}

// ---- IO package ---------------------------------------------------------------------------

namespace
{
bool writeZip(const juce::File& zip, const std::vector<std::pair<juce::String, Bytes>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, name, juce::Time(2024, 0, 1, 0, 0));
    zip.getParentDirectory().createDirectory();
    zip.deleteFile();
    juce::FileOutputStream out(zip);
    return out.openedOk() && builder.writeToStream(out, nullptr);
}
} // namespace

TEST_F(UpgradeTransfer, PackageFlashesEveryFileItHolds)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7001, 0x7002}; });
    ASSERT_TRUE(writeZip(root.child("root/tmp/board/io.zip"),
                         {{"a_frontpanel.xfw", xfwFile(0x6220, imageBlocks(20))},
                          {"b_card.xfw", xfwFile(0x7002, imageBlocks(21))},
                          {"c_broken.xfw", Bytes {0, 1, 2, 3, 4, 5, 6, 7}}}));
    // Left over from an earlier package: removed before the new one is unpacked.
    ASSERT_TRUE(writeFile(home.getChildFile("tmp/io_fw/old.xfw"), xfwFile(0x7001, imageBlocks(22))));
    ASSERT_TRUE(home.getChildFile("tmp/io_fw/oldfolder").createDirectory());

    upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, "1.2;3.1;3.2");

    EXPECT_EQ(log(), logLine("[Frontpanel][6220] ", "Update Successful [1.2 -> ]\n")
                         + logLine("[IO Card][01][7002] ", "Update Successful [3.2 -> ]\n")
                         + logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n"));
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::frontPanel).blocks == imageBlocks(20));
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 1).blocks == imageBlocks(21));
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 0).present);
    EXPECT_FALSE(home.getChildFile("tmp/io_fw/old.xfw").exists());
    EXPECT_FALSE(home.getChildFile("tmp/io_fw/oldfolder").exists());
    EXPECT_EQ(reboots(), 1);
}

// A member that is a link names a file anywhere (a huge one, or one of the kernel's that
// reads without end): it is skipped as a folder is, and what it names is never read.
TEST_F(UpgradeTransfer, ALinkInAPackageIsSkippedAndWhatItNamesNeverRead)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7002}; });
    const juce::File outside = root.child("outside/card.xfw");
    ASSERT_TRUE(writeFile(outside, xfwFile(0x7002, imageBlocks(24))));
    const juce::File source = root.child("link_source");
    ASSERT_TRUE(source.createDirectory());
    ASSERT_EQ(::symlink(outside.getFullPathName().toRawUTF8(), source.getChildFile("card.xfw").getFullPathName().toRawUTF8()), 0);
    const juce::File zip = root.child("root/tmp/board/io.zip");
    ASSERT_TRUE(zip.getParentDirectory().createDirectory());
    const std::string command = "cd '" + source.getFullPathName().toStdString() + "' && zip -q -y '" + zip.getFullPathName().toStdString() + "' card.xfw";
    ASSERT_EQ(std::system(command.c_str()), 0);

    upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, ";3.1");

    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 0).present);
    EXPECT_EQ(log(), logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n"));
    EXPECT_EQ(reboots(), 1);
}

TEST_F(UpgradeTransfer, PackageNameNeverReachesAShell)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7002}; });
    const std::string name = "/root/tmp/board/io;touch injected;$(touch injected2).zip";
    ASSERT_TRUE(writeZip(root.child(name.substr(1)), {{"card.xfw", xfwFile(0x7002, imageBlocks(23))}}));

    upgrade()->run(Upgrade::MODE_IO_PACKAGE, name.c_str(), ";3.1");

    EXPECT_EQ(log(), logLine("[IO Card][00][7002] ", "Update Successful [3.1 -> ]\n"));
    const auto commands = HostShellRunner::recordedCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        HostShellRunner::argvAsCommandLine({"unzip", "-o", name, "-d", "./tmp/io_fw"})),
              commands.end());
    EXPECT_FALSE(home.getChildFile("injected").exists());
    EXPECT_FALSE(home.getChildFile("injected2").exists());
    EXPECT_FALSE(root.child("injected").exists());
}

TEST_F(UpgradeTransfer, PackageFailuresAreLoggedAndRebooted)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::string line;
    };
    const juce::File zip = root.child("root/tmp/board/io.zip");
    const Case cases[] = {
        {"missing package", [&] { zip.deleteFile(); }, logLine("[Upgrade] ", "Update Failed: Cannot open file\n")},
        {"not a zip archive", [&] { writeFile(zip, Bytes(100, 0x33)); },
         logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n")},
        {"no firmware inside", [&] { writeZip(zip, {{"empty/", Bytes {}}}); },
         logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n")},
    };
    int expectedReboots = 0;
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        c.prepare();
        upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, "");
        EXPECT_EQ(log(), c.line) << c.name;
        EXPECT_EQ(reboots(), ++expectedReboots) << c.name;
    }
}

namespace
{
/** The stored (uncompressed) zip of the entries, with patch applied to its bytes. */
bool writePatchedZip(const juce::File& zip, const std::vector<std::pair<juce::String, Bytes>>& entries,
                     const std::function<bool(Bytes&)>& patch)
{
    if (!writeZip(zip, entries))
        return false;
    juce::MemoryBlock raw;
    if (!zip.loadFileAsData(raw))
        return false;
    Bytes bytes(static_cast<const std::uint8_t*>(raw.getData()), static_cast<const std::uint8_t*>(raw.getData()) + raw.getSize());
    return patch(bytes) && writeFile(zip, bytes);
}

/** Gives the member of that name a compression method no unzip knows, in its local and central
    headers: unzip skips it and extracts the rest. */
bool giveUnknownMethod(Bytes& zip, const std::string& name)
{
    struct Header
    {
        std::uint32_t signature;
        size_t method, nameLength, fixedSize;
    };
    const Header headers[] = {{0x04034b50, 8, 26, 30}, {0x02014b50, 10, 28, 46}};
    const auto le16 = [&](size_t at) { return size_t(zip[at]) | size_t(zip[at + 1]) << 8; };
    int patched = 0;
    for (const auto& h : headers)
        for (size_t at = 0; at + h.fixedSize <= zip.size(); ++at)
        {
            const std::uint32_t word = std::uint32_t(zip[at]) | std::uint32_t(zip[at + 1]) << 8
                                       | std::uint32_t(zip[at + 2]) << 16 | std::uint32_t(zip[at + 3]) << 24;
            const size_t length = le16(at + h.nameLength);
            if (word != h.signature || at + h.fixedSize + length > zip.size()
                || std::string(zip.begin() + long(at + h.fixedSize), zip.begin() + long(at + h.fixedSize + length)) != name)
                continue;
            zip[at + h.method] = 99;
            zip[at + h.method + 1] = 0;
            ++patched;
        }
    return patched == 2;
}

/** Flips one byte inside the stored data of the member that holds these bytes: unzip extracts it
    with a CRC error. */
bool flipAByteOf(Bytes& zip, const Bytes& member)
{
    const auto at = std::search(zip.begin(), zip.end(), member.begin(), member.begin() + 64);
    if (at == zip.end())
        return false;
    *(at + 6 + 100) ^= 0x01;
    return true;
}
} // namespace

// An archive unzip extracts only in part: every member that reached the folder and passes its
// own check is flashed, and the package is logged as failed all the same, so a member that never
// got extracted is not taken for a success.
TEST_F(UpgradeTransfer, APackageExtractedInPartFlashesWhatCameOutWholeAndIsLoggedAsFailed)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7002}; });
    const Bytes other = xfwFile(0x7001, imageBlocks(26));
    struct Case
    {
        const char* name;
        int cardSeed;
        std::function<bool(Bytes&)> patch;
        std::string lines;
    };
    const std::string flashed = logLine("[IO Card][00][7002] ", "Update Successful [3.1 -> ]\n");
    const std::string packageFailed = logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n");
    const Case cases[] = {
        // Extracted with its flipped byte: its own check refuses it, then the package line.
        {"a member with a flipped byte", 27, [&](Bytes& zip) { return flipAByteOf(zip, other); },
         flashed + logLine("[Upgrade] ", "Update Failed: FW file checksum error\n") + packageFailed},
        // Never extracted: only the package line tells of it.
        {"a member unzip cannot extract", 28, [](Bytes& zip) { return giveUnknownMethod(zip, "b_other.xfw"); },
         flashed + packageFailed},
    };
    int expectedReboots = 0;
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        ASSERT_TRUE(writePatchedZip(root.child(juce::String(C_package).substring(1)),
                                    {{"a_card.xfw", xfwFile(0x7002, imageBlocks(c.cardSeed))}, {"b_other.xfw", other}}, c.patch))
            << c.name;

        upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, ";3.1");

        EXPECT_EQ(log(), c.lines) << c.name;
        EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 0).blocks == imageBlocks(c.cardSeed)) << c.name;
        EXPECT_EQ(reboots(), ++expectedReboots) << c.name;
    }
}

// unzip cannot be started at all: the package is reported as failed and the device rebooted, not
// left idle with its upgrading bit set.
TEST_F(UpgradeTransfer, AnUnzipThatCannotStartEndsInTheReboot)
{
    struct NoPrograms : dravik::io::ShellRunner
    {
        int run(const std::string& line) override { return dravik::host::hostShellRunner().run(line); }
        int runArgv(const std::vector<std::string>&) override { return -1; }
        int runCapture(const std::string& line, std::string& output) override
        {
            return dravik::host::hostShellRunner().runCapture(line, output);
        }
    } shell;
    ASSERT_TRUE(writeZip(root.child("root/tmp/board/io.zip"), {{"card.xfw", xfwFile(0x7002, imageBlocks(24))}}));
    dravik::io::setShellRunner(&shell);
    upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, "");
    dravik::io::setShellRunner(&dravik::host::hostShellRunner());

    EXPECT_EQ(log(), logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n"));
    EXPECT_EQ(reboots(), 1);
    EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 0).present);
}

// ---- IO package bounds --------------------------------------------------------------------

namespace
{
std::uint32_t le32At(const Bytes& b, size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

void putLe32(Bytes& b, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/** The offset of the archive's directory end. */
size_t directoryEnd(const Bytes& zip)
{
    for (size_t at = zip.size() - 22;; --at)
        if (le32At(zip, at) == 0x06054b50 || at == 0)
            return at;
}

/** Makes every member's local and central header claim that it unpacks to that many bytes. */
bool claimUnpackedSize(Bytes& zip, std::uint32_t bytes)
{
    const size_t end = directoryEnd(zip);
    const int members = zip[end + 10] | zip[end + 11] << 8;
    size_t at = le32At(zip, end + 16);
    for (int i = 0; i < members; ++i)
    {
        if (le32At(zip, at) != 0x02014b50)
            return false;
        putLe32(zip, at + 24, bytes);
        putLe32(zip, le32At(zip, at + 42) + 22, bytes);
        at += 46 + size_t(zip[at + 28] | zip[at + 29] << 8) + size_t(zip[at + 30] | zip[at + 31] << 8)
              + size_t(zip[at + 32] | zip[at + 33] << 8);
    }
    return true;
}

/** Makes the directory's end count one member, whatever the directory holds. */
bool countOneMember(Bytes& zip)
{
    const size_t end = directoryEnd(zip);
    zip[end + 8] = zip[end + 10] = 1;
    zip[end + 9] = zip[end + 11] = 0;
    return true;
}

std::vector<std::pair<juce::String, Bytes>> tinyMembers(int count)
{
    std::vector<std::pair<juce::String, Bytes>> members;
    for (int i = 0; i < count; ++i)
        members.push_back({"m" + juce::String(i).paddedLeft('0', 3) + ".xfw", Bytes {std::uint8_t(i)}});
    return members;
}

/** The regular files unzip left in the package folder. */
int unpackedFiles(const juce::File& home)
{
    return home.getChildFile("tmp/io_fw").getNumberOfChildFiles(juce::File::findFiles);
}
} // namespace

// A package whose directory says it holds more than an IO package does is refused before unzip
// writes anything, with the one line of a package that cannot be extracted, and the reboot.
TEST_F(UpgradeTransfer, APackageBeyondWhatAnIoPackageHoldsIsRefusedBeforeAnythingIsUnpacked)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7002}; });
    const Bytes card = xfwFile(0x7002, imageBlocks(40));
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, Bytes>> members;
        std::function<bool(Bytes&)> patch;
    };
    std::vector<std::pair<juce::String, Bytes>> cardAndTiny = tinyMembers(Upgrade::C_packageMembers);
    cardAndTiny.insert(cardAndTiny.begin(), {"a_card.xfw", card});
    std::vector<std::pair<juce::String, Bytes>> cardAndFew = tinyMembers(32);
    cardAndFew.insert(cardAndFew.begin(), {"a_card.xfw", card});
    const Case cases[] = {
        {"a few hundred members", tinyMembers(300), [](Bytes&) { return true; }},
        {"one member more than the bound", cardAndTiny, [](Bytes&) { return true; }},
        {"a member claiming more than a member may hold", {{"a_card.xfw", card}},
         [](Bytes& zip) { return claimUnpackedSize(zip, std::uint32_t(Upgrade::C_packageMemberBytes + 1)); }},
        {"members claiming more in all than a package may hold", cardAndFew,
         [](Bytes& zip) { return claimUnpackedSize(zip, std::uint32_t(Upgrade::C_packageBytes / 32)); }},
        {"a directory whose end counts fewer members than it holds", cardAndTiny, countOneMember},
    };
    const std::string refused = logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n");
    int expectedReboots = 0;
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        ASSERT_TRUE(home.getChildFile("tmp/io_fw").createDirectory());
        ASSERT_TRUE(writePatchedZip(root.child(juce::String(C_package).substring(1)), c.members, c.patch)) << c.name;

        upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, ";3.1");

        EXPECT_EQ(log(), refused) << c.name;
        EXPECT_EQ(unpackedFiles(home), 0) << c.name;
        EXPECT_FALSE(micro->flashImage(MicroFlashArea::ioCard, 0).present) << c.name;
        EXPECT_EQ(reboots(), ++expectedReboots) << c.name;
    }
}

// A directory may claim less than a member inflates to, and unzip writes what it inflates: no
// file grows past the largest member a package may hold, and the package is logged as failed.
TEST_F(UpgradeTransfer, AMemberInflatingPastWhatItsDirectoryClaimsIsCutOff)
{
    const juce::File zip = root.child(juce::String(C_package).substring(1));
    {
        juce::MemoryBlock zeros(size_t(4 * Upgrade::C_packageMemberBytes), true);
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(zeros, true), 9, "card.xfw", juce::Time(2024, 0, 1, 0, 0));
        zip.getParentDirectory().createDirectory();
        juce::FileOutputStream out(zip);
        ASSERT_TRUE(out.openedOk() && builder.writeToStream(out, nullptr));
    }
    juce::MemoryBlock raw;
    ASSERT_TRUE(zip.loadFileAsData(raw));
    Bytes bytes(static_cast<const std::uint8_t*>(raw.getData()), static_cast<const std::uint8_t*>(raw.getData()) + raw.getSize());
    ASSERT_TRUE(claimUnpackedSize(bytes, 6 + 128 * 4098));
    ASSERT_TRUE(writeFile(zip, bytes));
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The board's runner, which also notes the tool's own limit on the files it writes each
    // time it is asked to run a program without a shell.
    struct LimitWatch : dravik::io::ShellRunner
    {
        std::vector<rlim_t> callerLimits;
        int run(const std::string& line) override { return dravik::host::hostShellRunner().run(line); }
        int runArgv(const std::vector<std::string>& argv) override
        {
            note();
            return dravik::host::hostShellRunner().runArgv(argv);
        }
        int runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long bytes) override
        {
            note();
            return dravik::host::hostShellRunner().runArgvWithFileSizeLimit(argv, bytes);
        }
        int runCapture(const std::string& line, std::string& output) override
        {
            return dravik::host::hostShellRunner().runCapture(line, output);
        }
        int signalProcess(pid_t pid, const std::string& name, int signal, const std::string& recordedAs) override
        {
            return dravik::host::hostShellRunner().signalProcess(pid, name, signal, recordedAs);
        }
        void note()
        {
            rlimit now {};
            callerLimits.push_back(::getrlimit(RLIMIT_FSIZE, &now) == 0 ? now.rlim_cur : 0);
        }
    } shell;
    dravik::io::setShellRunner(&shell);

    upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, "");
    dravik::io::setShellRunner(&dravik::host::hostShellRunner());

    EXPECT_LE(home.getChildFile("tmp/io_fw/card.xfw").getSize(), Upgrade::C_packageMemberBytes);
    const std::string packageFailed = logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n");
    const std::string text = log();
    ASSERT_GE(text.size(), packageFailed.size());
    EXPECT_EQ(text.substr(text.size() - packageFailed.size()), packageFailed);
    EXPECT_EQ(text.find("Successful"), std::string::npos);
    EXPECT_EQ(reboots(), 1);
    // The limit is unzip's alone: the tool's own, which its other threads write under while
    // unzip runs, is never lowered.
    ASSERT_FALSE(shell.callerLimits.empty());
    for (const rlim_t limit : shell.callerLimits)
        EXPECT_EQ(limit, before.rlim_cur);
    rlimit now {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &now), 0);
    EXPECT_EQ(now.rlim_cur, before.rlim_cur);
}

// Every member failing its check writes a line and the pause after it: past the first sixteen,
// the failures are counted in one line, so a package costs a bounded number of lines and pauses.
// Members that pass are flashed and logged as ever.
TEST_F(UpgradeTransfer, MembersFailingTheirCheckAreLoggedSixteenAtMostThenCounted)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7002}; });
    const std::string flashed = logLine("[IO Card][00][7002] ", "Update Successful [3.1 -> ]\n");
    const std::string corrupted = logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n");
    struct Case
    {
        int failing;
        std::string rest;
    };
    const Case cases[] = {
        {1, ""},
        {16, ""},
        {17, logLine("[Upgrade] ", "Update Failed: 1 more file failed the firmware check\n")},
        {60, logLine("[Upgrade] ", "Update Failed: 44 more files failed the firmware check\n")},
    };
    for (const auto& c : cases)
    {
        home.getChildFile("tmp/dravik_upgrade.log").deleteFile();
        std::vector<std::pair<juce::String, Bytes>> members = tinyMembers(c.failing);
        members.insert(members.begin(), {"a_card.xfw", xfwFile(0x7002, imageBlocks(41 + c.failing))});
        ASSERT_TRUE(writeZip(root.child(juce::String(C_package).substring(1)), members));

        upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, ";3.1");

        std::string expected = flashed;
        for (int i = 0; i < std::min(c.failing, Upgrade::C_toldCheckFailures); ++i)
            expected += corrupted;
        EXPECT_EQ(log(), expected + c.rest) << c.failing;
        EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 0).blocks == imageBlocks(41 + c.failing)) << c.failing;
    }
}

// A package at the bounds, its card image as large as a member may be and the rest of its
// members folders, is unpacked and flashed as any other.
TEST_F(UpgradeTransfer, APackageAtTheBoundsIsUnpackedAndFlashed)
{
    setBoard([](MicroBoardInfo& b) { b.slotBootIds = {0x7002}; });
    Bytes blocks = imageBlocks(50);
    blocks.resize(size_t(Upgrade::C_packageMemberBytes) - 6, 0x5A);
    std::vector<std::pair<juce::String, Bytes>> members {{"a_card.xfw", xfwFile(0x7002, blocks)}};
    for (int i = 1; i < Upgrade::C_packageMembers; ++i)
        members.push_back({"d" + juce::String(i).paddedLeft('0', 2) + "/", Bytes {}});
    ASSERT_TRUE(writeZip(root.child(juce::String(C_package).substring(1)), members));

    upgrade()->run(Upgrade::MODE_IO_PACKAGE, C_package, ";3.1");

    EXPECT_EQ(log(), logLine("[IO Card][00][7002] ", "Update Successful [3.1 -> ]\n"));
    EXPECT_TRUE(micro->flashImage(MicroFlashArea::ioCard, 0).blocks == imageBlocks(50));
    EXPECT_EQ(home.getChildFile("tmp/io_fw/a_card.xfw").getSize(), Upgrade::C_packageMemberBytes);
    EXPECT_EQ(reboots(), 1);
}

// ---- Upgrade log --------------------------------------------------------------------------

TEST_F(UpgradeTransfer, LogLinesCarryTargetSlotVersionAndReason)
{
    struct Case
    {
        int target;
        int slot;
        unsigned int bootId;
        std::uint32_t result;
        std::string versions;
        std::string line;
    };
    const Case cases[] = {
        {1, 0, 0x5020, 0, "1.2.3", logLine("[Mainboard][5020] ", "Update Successful [1.2.3 -> ]\n")},
        {2, 1, 0x7001, 0, ";3.1;3.2", logLine("[IO Card][01][7001] ", "Update Successful [3.2 -> ]\n")},
        {2, 0, 0x7001, 0, ";3.1;3.2", logLine("[IO Card][00][7001] ", "Update Successful [3.1 -> ]\n")},
        {2, 5, 0x7001, 0, "2.0;3.1;3.2", logLine("[IO Card][05][7001] ", "Update Successful [2.0 -> ]\n")},
        {2, 31, 0xABCD, 0, "", logLine("[IO Card][1F][ABCD] ", "Update Successful\n")},
        {2, 255, 0x7001, 5, "", logLine("[IO Card][7001] ", "Update Failed: Error writing to device\n")},
        {3, 255, 0x6220, 0, "1.4;3.1", logLine("[Frontpanel][6220] ", "Update Successful [1.4 -> ]\n")},
        {3, 255, 0x6220, 0, "1.4", logLine("[Frontpanel][6220] ", "Update Successful [1.4 -> ]\n")},
        {0, 0, 0, 1, "1.2.3", logLine("[Upgrade] ", "Update Failed: Cannot open file\n")},
        {0, 0, 0, 2, "", logLine("[Upgrade] ", "Update Failed: FW file is corrupted\n")},
        {0, 0, 0, 3, "", logLine("[Upgrade] ", "Update Failed: FW file checksum error\n")},
        {1, 0, 0x0A0B, 4, "", logLine("[Mainboard][0A0B] ", "Update Failed: Invalid Target\n")},
        {0, 0, 0, 9, "", logLine("[Upgrade] ", "Update Failed: ")},
        {0, 0, 0, 0, "1.0", logLine("[Upgrade] ", "Update Successful")},
        {7, 0, 0x1234, 0, "1.0", logLine("", "Update Successful")},
    };
    for (const auto& c : cases)
    {
        const juce::File file = home.getChildFile("tmp/dravik_upgrade.log");
        file.deleteFile();
        upgrade()->set_current_versions(c.versions);
        upgrade()->set_result(c.result);
        upgrade()->write_log(c.target, c.slot, c.bootId);
        EXPECT_EQ(log(), c.line) << c.target << " " << c.slot << " " << c.result << " " << c.versions;
    }
    // Lines are appended to what the daemon or an earlier target left.
    upgrade()->set_result(0);
    upgrade()->set_current_versions("");
    upgrade()->write_log(1, 0, 0x5020);
    EXPECT_EQ(log(), logLine("", "Update Successful") + logLine("[Mainboard][5020] ", "Update Successful\n"));
}
