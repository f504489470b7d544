#include "support/SharcTestBoard.h"
#include "../../core/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace dravik::test;
using dravik::host::SharcFault;
using namespace sharc;

namespace
{
class DspBulkTransferTest : public SharcBoardTest
{
protected:
    /** A packet of one record of n data words 1, 2, 3, ... */
    static std::vector<uint32_t> packet(uint32_t n, uint32_t type = 1)
    {
        std::vector<uint32_t> p = {n + 9, type, n + 7, 0x20000000u, 0x80A00000u, n, 0, 0, 0};
        for (uint32_t i = 0; i < n; ++i)
            p.push_back(i + 1);
        return p;
    }
};

/** The bulk mappings as the constructor left them. */
class MappedBulk : public L3BulkTransfer
{
public:
    std::string state() const
    {
        return "flags " + std::to_string(bulk_active[0]) + " " + std::to_string(bulk_active[1]) + " arm2dsp " +
               std::to_string(arm2dsp_base[0] != nullptr) + " " + std::to_string(arm2dsp_base[1] != nullptr) +
               " dsp2arm " + std::to_string(dsp2arm_base[0] != nullptr) + " " + std::to_string(dsp2arm_base[1] != nullptr);
    }
};

/** Maps the bulk regions with only `room` bytes of address space left to the process, writes
    the outcome to standard error and ends the process. */
[[noreturn]] void mapWithRoom(rlim_t room)
{
    std::fflush(stdout);
    const rlim_t limit = addressSpaceInUse() + room;
    struct rlimit space;
    space.rlim_cur = limit;
    space.rlim_max = limit;
    ::setrlimit(RLIMIT_AS, &space);
    const std::string state = MappedBulk().state();
    std::fprintf(stderr, "%s\n", state.c_str());
    std::fflush(stderr);
    ::_exit(0);
}
} // namespace

// Mappings that fail (the address space runs out): the bases of a pair of regions are taken
// only when both of its regions were mapped, and a core's flag stays set only when both its
// regions are there, whichever of the two cores' mappings failed first.
TEST_F(DspBulkTransferTest, ARegionPairIsTakenOnlyWholeAndACoreIsActiveOnlyWithBothItsRegions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A stand-in for the DSP memory, reaching the highest region (sparse: it takes no room).
    ASSERT_TRUE(root.child("dev").createDirectory());
    {
        std::FILE* mem = std::fopen(root.child("dev/mem").getFullPathName().toRawUTF8(), "w");
        ASSERT_NE(nullptr, mem);
        ASSERT_EQ(0, ::ftruncate(::fileno(mem), static_cast<off_t>(C_PhysEnd)));
        std::fclose(mem);
    }
    const rlim_t slack = 1024 * 1024;
    const struct
    {
        const char* what;
        rlim_t room;
        const char* state;
    } cases[] = {
        {"nothing maps", 0, "flags 0 0 arm2dsp 0 0 dsp2arm 0 0"},
        {"the views and core 1's ARM-to-DSP region map", 2 * C_BulkViewLength + C_BulkRegionLength + slack,
         "flags 0 0 arm2dsp 0 0 dsp2arm 0 0"},
        {"everything maps", 2 * C_BulkViewLength + 4 * C_BulkRegionLength + slack, "flags 1 1 arm2dsp 1 1 dsp2arm 1 1"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EXIT(mapWithRoom(c.room), ::testing::ExitedWithCode(0), c.state) << c.what;
    }
}

namespace
{
TEST_F(DspBulkTransferTest, BothCoresHaveTheirRegionsMapped)
{
    powerUp();
    SharcInterface dsp;
    EXPECT_EQ(1u, dsp.l3_bulk_active(0));
    EXPECT_EQ(1u, dsp.l3_bulk_active(1));
    EXPECT_EQ(0u, dsp.l3_bulk_active(2));
    EXPECT_EQ(0u, dsp.l3_bulk_active(-1));
}

TEST_F(DspBulkTransferTest, KeyedBulkSendCarriesWholeGroupsOfEightDigits)
{
    powerUp();
    SharcInterface dsp;
    const std::string key = "/DSP/Text_0/9/2/0/0/4";
    ASSERT_TRUE(dsp.add_to_map(key, 2, (1 << 12) | 9, 0, 0, 4));
    // 20 digits: two data words, the last four digits ignored; "zz" is not hexadecimal.
    ASSERT_TRUE(dsp.bulk_send_to_dsp(1, true, key, "0123456789aBcDeFzz31FFFF"));
    ASSERT_TRUE(eventually([] { return !core(1).bulkRecords().empty(); }));
    const auto records = core(1).bulkRecords();
    ASSERT_EQ(1u, records.size());
    const uint64_t packed = packCommand(9, 0, 0, 4);
    EXPECT_EQ(1u, records[0].packetType);
    EXPECT_EQ(word0Of(packed), records[0].word0);
    EXPECT_EQ(word1Of(packed) | C_WriteFlag, records[0].word1);
    EXPECT_EQ(3u, records[0].value);
    EXPECT_EQ((std::vector<uint32_t>{0x01234567u, 0x89ABCDEFu, 0x0031FFFFu}), records[0].data);
    EXPECT_TRUE(core(0).bulkRecords().empty());
}

TEST_F(DspBulkTransferTest, KeyedBulkSendLayoutOfTwentyDigits)
{
    core(0).setFault(SharcFault::BusySlots, true);
    powerUp();
    SharcProbe dsp;
    const std::string key = "/DSP/Text_0/9/2/0/0/4";
    ASSERT_TRUE(dsp.add_to_map(key, 2, 9, 0, 0, 4));
    ASSERT_TRUE(dsp.bulk_send_to_dsp(2, false, key, "00000001000000020000"));
    // The core holds the slot: the packet is still there as the daemon wrote it.
    ASSERT_EQ(1u, dsp.bottomWord(0, C_Arm2DspMaskOffset));
    const uint64_t packed = packCommand(9, 0, 0, 4);
    core(0).setFault(SharcFault::BusySlots, false);
    ASSERT_TRUE(eventually([] { return !core(0).bulkRecords().empty(); }));
    const auto record = core(0).bulkRecords().front();
    EXPECT_EQ(11u, record.packetLength);
    EXPECT_EQ(2u, record.packetType);
    EXPECT_EQ(9u, record.recordLength);
    EXPECT_EQ(word0Of(packed), record.word0);
    EXPECT_EQ(word1Of(packed), record.word1) << "the write flag is left as stored for a read";
    EXPECT_EQ(2u, record.value);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), record.data);
}

TEST_F(DspBulkTransferTest, KeyedBulkSendRefusals)
{
    powerUp();
    SharcInterface dsp;
    EXPECT_FALSE(dsp.bulk_send_to_dsp(1, true, "/DSP/Missing/1/2/0/0/0", "00000001"));
    const std::string key = "/DSP/Text_0/9/2/0/0/4";
    ASSERT_TRUE(dsp.add_to_map(key, 2, 9, 0, 0, 4));
    // More data words than one slot can hold is refused before anything is built or sent.
    const std::string tooLong((C_BulkMaxWords - 8) * 8, '1');
    EXPECT_FALSE(dsp.bulk_send_to_dsp(1, true, key, tooLong));
    const std::string fits((C_BulkMaxWords - 9) * 8, '1');
    EXPECT_TRUE(dsp.bulk_send_to_dsp(1, true, key, fits));
    ASSERT_TRUE(eventually([] { return !core(0).bulkRecords().empty(); }));
    EXPECT_EQ(1u, core(0).bulkRecords().size());
    EXPECT_EQ(C_BulkMaxWords - 9, core(0).bulkRecords()[0].data.size());
}

TEST_F(DspBulkTransferTest, BusyNextSlotIsSkippedForTheFollowingSend)
{
    core(0).setFault(SharcFault::BusySlots, true);
    powerUp();
    SharcProbe dsp;
    dsp.setBottomWord(0, C_Arm2DspMaskOffset, 1u << 5);
    dsp.setBottomWord(0, C_Arm2DspNextOffset, 5);
    const auto p = packet(3);
    EXPECT_EQ(-1, dsp.DspBlkXfer_Arm2DspTx(0, p.data()));
    EXPECT_EQ(1u, dsp.bottomWord(0, C_TxSlotBusyCountOffset));
    EXPECT_EQ(6u, dsp.bottomWord(0, C_Arm2DspNextOffset));
    EXPECT_EQ(6, dsp.DspBlkXfer_Arm2DspTx(0, p.data()));
    EXPECT_EQ((1u << 5) | (1u << 6), dsp.bottomWord(0, C_Arm2DspMaskOffset));
    EXPECT_EQ(7u, dsp.bottomWord(0, C_Arm2DspNextOffset));
}

TEST_F(DspBulkTransferTest, AllSlotsBusyRefusesWithoutMovingTheIndex)
{
    core(1).setFault(SharcFault::BusySlots, true);
    powerUp();
    SharcProbe dsp;
    const auto p = packet(1);
    for (int slot = 0; slot < 32; ++slot)
        ASSERT_EQ(slot, dsp.DspBlkXfer_Arm2DspTx(1, p.data()));
    EXPECT_EQ(0xFFFFFFFFu, dsp.bottomWord(1, C_Arm2DspMaskOffset));
    EXPECT_EQ(0u, dsp.bottomWord(1, C_Arm2DspNextOffset));
    EXPECT_EQ(-1, dsp.DspBlkXfer_Arm2DspTx(1, p.data()));
    EXPECT_EQ(0u, dsp.bottomWord(1, C_Arm2DspNextOffset));
    EXPECT_EQ(1u, dsp.bottomWord(1, C_TxAllBusyCountOffset));

    // Once the core takes them, the slots are free again.
    core(1).setFault(SharcFault::BusySlots, false);
    ASSERT_TRUE(eventually([&] { return dsp.bottomWord(1, C_Arm2DspMaskOffset) == 0; }));
    EXPECT_EQ(32u, core(1).bulkRecords().size());
    EXPECT_EQ(0, dsp.DspBlkXfer_Arm2DspTx(1, p.data()));
}

TEST_F(DspBulkTransferTest, EmptyAndOverlongPacketsAreRefusedWithTheIndexUnchanged)
{
    core(0).setFault(SharcFault::BusySlots, true);
    powerUp();
    SharcProbe dsp;
    dsp.setBottomWord(0, C_Arm2DspNextOffset, 3);
    std::vector<uint32_t> empty = packet(2);
    empty[0] = 0;
    EXPECT_EQ(-1, dsp.DspBlkXfer_Arm2DspTx(0, empty.data()));
    // A length beyond one slot would be cut and delivered with a length word that lies.
    std::vector<uint32_t> overlong = packet(C_BulkMaxWords - 8);
    ASSERT_EQ(C_BulkMaxWords + 1, overlong[0]);
    EXPECT_EQ(-1, dsp.DspBlkXfer_Arm2DspTx(0, overlong.data()));
    EXPECT_EQ(3u, dsp.bottomWord(0, C_Arm2DspNextOffset));
    EXPECT_EQ(0u, dsp.bottomWord(0, C_Arm2DspMaskOffset));

    std::vector<uint32_t> full = packet(C_BulkMaxWords - 9);
    EXPECT_EQ(3, dsp.DspBlkXfer_Arm2DspTx(0, full.data())) << "exactly one slot is accepted";
    EXPECT_EQ(-1, dsp.DspBlkXfer_Arm2DspTx(0, nullptr));
    EXPECT_EQ(-1, dsp.DspBlkXfer_Arm2DspTx(2, full.data()));
}

TEST_F(DspBulkTransferTest, ReceiveResults)
{
    core(0).setFault(SharcFault::Silent, true);
    powerUp();
    SharcProbe dsp;
    std::vector<uint32_t> buffer(C_BulkSlotBytes / 4, 0xEEEEEEEEu);

    EXPECT_EQ(C_BulkRxNoneReady, dsp.DspBlkXfer_Dsp2ArmRx(0, buffer.data()));
    EXPECT_EQ(1u, dsp.bottomWord(0, C_RxNoneReadyCountOffset));
    EXPECT_EQ(C_BulkRxNone, dsp.DspBlkXfer_Dsp2ArmRx(0, nullptr));
    EXPECT_EQ(C_BulkRxNone, dsp.DspBlkXfer_Dsp2ArmRx(3, buffer.data()));

    // The core fills slots 0, 1, 2 in turn.
    core(0).queueDsp2ArmPacket(packet(4));
    std::vector<uint32_t> zeroLength = packet(1);
    zeroLength[0] = 0;
    core(0).queueDsp2ArmPacket(zeroLength);
    // A length word beyond the slot, and a slot full of words that end with a marker.
    std::vector<uint32_t> overlong(C_BulkMaxWords, 0x5A5A5A5Au);
    overlong[0] = C_BulkMaxWords + 0x1000;
    overlong.back() = 0xC0FFEE01u;
    core(0).queueDsp2ArmPacket(overlong);
    ASSERT_TRUE(eventually([&] { return dsp.bottomWord(0, C_Dsp2ArmMaskOffset) == 7u; }));

    dsp.setBottomWord(0, C_Dsp2ArmNextOffset, 4);
    EXPECT_EQ(C_BulkRxNextNotReady, dsp.DspBlkXfer_Dsp2ArmRx(0, buffer.data()));
    EXPECT_EQ(1u, dsp.bottomWord(0, C_RxNotReadyCountOffset));
    EXPECT_EQ(4u, dsp.bottomWord(0, C_Dsp2ArmNextOffset));
    dsp.setBottomWord(0, C_Dsp2ArmNextOffset, 0);

    EXPECT_EQ(C_BulkRxCopied, dsp.DspBlkXfer_Dsp2ArmRx(0, buffer.data()));
    const auto sent = packet(4);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buffer.begin()));
    EXPECT_EQ(0xEEEEEEEEu, buffer[sent.size()]) << "nothing beyond the packet is copied";

    buffer[0] = 0x12345678u;
    EXPECT_EQ(C_BulkRxNone, dsp.DspBlkXfer_Dsp2ArmRx(0, buffer.data()));
    EXPECT_EQ(0x12345678u, buffer[0]) << "an empty slot copies nothing";

    // An overlong packet is copied as the whole slot, no further, its length word as it came.
    std::vector<uint32_t> guarded(C_BulkSlotBytes / 4 + 1, 0xEEEEEEEEu);
    EXPECT_EQ(C_BulkRxCopied, dsp.DspBlkXfer_Dsp2ArmRx(0, guarded.data()));
    EXPECT_EQ(C_BulkMaxWords + 0x1000, guarded[0]);
    EXPECT_EQ(0x5A5A5A5Au, guarded[1]);
    EXPECT_EQ(0xC0FFEE01u, guarded[C_BulkSlotBytes / 4 - 1]) << "the whole slot is copied";
    EXPECT_EQ(0xEEEEEEEEu, guarded[C_BulkSlotBytes / 4]) << "nothing beyond the slot";
    EXPECT_EQ(0u, dsp.bottomWord(0, C_Dsp2ArmMaskOffset)) << "every slot was freed";
    EXPECT_EQ(3u, dsp.bottomWord(0, C_Dsp2ArmNextOffset));
}

TEST(DspBulkPacketCheckTest, CheckValidPacket)
{
    struct Case
    {
        std::vector<uint32_t> packet;
        int expected;
    };
    const std::vector<Case> cases = {
        {{2, 1}, C_BulkPacketValid},
        {{11, 1, 9, 0, 0, 2, 0, 0, 0, 5, 6}, C_BulkPacketValid},
        {{11, 1, 8, 0, 0, 2, 0, 0, 0, 5, 6}, C_BulkPacketBadRecords},
        {{13, 0, 7, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}, C_BulkPacketValid},  // two records
        {{11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, C_BulkPacketBadRecords},   // a zero record stops the walk
        {{11, 1, 0xFFFFFFF0u, 0, 0, 0, 0, 0, 0, 0, 0}, C_BulkPacketBadRecords},
        {{1, 1}, C_BulkPacketBadRecords},
        {{2, 3}, C_BulkPacketBadType},
        {{C_BulkMaxWords + 1, 1}, C_BulkPacketTooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, L3BulkTransfer::checkValidPacket(c.packet.data())) << c.packet[0] << "/" << c.packet[2 % c.packet.size()];
}

TEST(DspBulkPacketCheckTest, InvalidPacketLineGivesSumAndLength)
{
    // The walk reads the word after the short record (6) as the next record's length.
    const std::vector<uint32_t> p = {11, 1, 8, 0, 0, 2, 0, 0, 0, 5, 6};
    testing::internal::CaptureStdout();
    EXPECT_EQ(-3, L3BulkTransfer::checkValidPacket(p.data()));
    EXPECT_EQ("Invalid Packet : -3 14 11\n", testing::internal::GetCapturedStdout());
}
} // namespace
