#include "Links/CtlInterface.h"
#include "support/CtlEnginePeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>

using namespace dravik::test;
using namespace ctl_channel;

namespace
{
using Clock = std::chrono::steady_clock;

std::string captured(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

/** The engine's view of the record rings. */
class RecordPeer
{
public:
    ~RecordPeer()
    {
        if (base != nullptr)
            ::munmap(base, C_RecordSegmentSize);
        if (fd >= 0)
            ::close(fd);
    }
    bool open()
    {
        fd = ::shm_open(C_ShmName, O_RDWR, 0);
        if (fd < 0)
            return false;
        void* mapped = ::mmap(nullptr, C_RecordSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        base = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        return base != nullptr;
    }
    uint32_t& index(uint32_t offset) { return *reinterpret_cast<uint32_t*>(base + offset); }
    ctl_comm_cmd_struct ring_a_slot(uint32_t slot)
    {
        ctl_comm_cmd_struct record;
        std::memcpy(&record, base + C_RecordRingAOffset + slot * C_RecordSize, C_RecordSize);
        return record;
    }
    /** Puts a record into ring B as the engine does; false when the ring is full. */
    bool send(uint32_t word0, uint32_t word1, const std::string& value)
    {
        const uint32_t write = index(C_RecordRingBWriteIndex);
        const uint32_t next = (write + 1) % C_RecordSlots;
        if (next == index(C_RecordRingBReadIndex))
            return false;
        uint8_t* slot = base + C_RecordRingBOffset + write * C_RecordSize;
        std::memcpy(slot, &word0, 4);
        std::memcpy(slot + 4, &word1, 4);
        std::memset(slot + 8, 0, C_RecordValueSize);
        std::memcpy(slot + 8, value.data(), std::min<size_t>(value.size(), C_RecordValueSize));
        index(C_RecordRingBWriteIndex) = next;
        return true;
    }
    uint8_t* base = nullptr;

private:
    int fd = -1;
};

class CtlInterfaceFirstGenTest : public ::testing::Test
{
protected:
    std::unique_ptr<CtlInterface> open_channel()
    {
        std::unique_ptr<CtlInterface> channel;
        captured([&] { channel = std::make_unique<CtlInterface>(); });
        EXPECT_TRUE(channel->is_active());
        EXPECT_TRUE(peer.open());
        return channel;
    }

    CtlTestRoot board;
    RecordPeer peer;
};

TEST_F(CtlInterfaceFirstGenTest, CreatesAZeroedPrivateSegmentAndStartsTheEngineWithoutLookingForIt)
{
    std::unique_ptr<CtlInterface> channel;
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface>(); });
    EXPECT_TRUE(channel->is_active());
    EXPECT_EQ(out, "[DEBUG] Enabling Controller App ... \n");
    EXPECT_EQ(board.shell.recorded(), std::vector<std::string>{"nice -n 3 ./DravikControlDevice &"});

    const int fd = ::shm_open(C_ShmName, O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st{};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_size, 0x204010);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(peer.open());
    size_t nonZero = 0;
    for (uint32_t i = 0; i < C_RecordSegmentSize; ++i)
        nonZero += peer.base[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

TEST_F(CtlInterfaceFirstGenTest, AShellThatCannotRunIsReportedButTheChannelStaysActive)
{
    board.shell.status = -1;
    std::unique_ptr<CtlInterface> channel;
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface>(); });
    EXPECT_TRUE(channel->is_active());
    EXPECT_EQ(out, "[DEBUG] Enabling Controller App ... \n[DEBUG] Cannot start DravikControlDevice.\n");
}

TEST_F(CtlInterfaceFirstGenTest, ValueAndReadRecordsCarryTheKeysWordsInNativeOrder)
{
    auto channel = open_channel();
    ASSERT_TRUE(channel->add_to_map("/CTL/Gain/5/1/2/0/9", 1, 5, 2, 0, 9));
    ASSERT_TRUE(channel->send_to_ctl(false, true, "/CTL/Gain/5/1/2/0/9", "12"));
    ASSERT_TRUE(channel->send_to_ctl(false, false, "/CTL/Gain/5/1/2/0/9", "ignored"));
    EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 2u);

    const ctl_comm_cmd_struct write = peer.ring_a_slot(0);
    EXPECT_EQ(write.word0, 0x20000000u);
    EXPECT_EQ(write.word1, 0x80A04001u);
    EXPECT_STREQ(write.value, "12");
    // Native byte order: on this machine the low byte comes first.
    EXPECT_EQ(peer.base[4], 0x01);
    EXPECT_EQ(peer.base[7], 0x80);

    const ctl_comm_cmd_struct read = peer.ring_a_slot(1);
    EXPECT_EQ(read.word0, 0x20000000u);
    EXPECT_EQ(read.word1, 0x00A04001u);
    EXPECT_EQ(read.value[0], '\0');

    EXPECT_FALSE(channel->send_to_ctl(false, true, "/CTL/Unknown/1/1/0/0/0", "1"));
    EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 2u);
}

TEST_F(CtlInterfaceFirstGenTest, ALongValueIsCutTo1023Characters)
{
    auto channel = open_channel();
    ASSERT_TRUE(channel->add_to_map("/CTL/Text/7/1/0/0/3", 1, 7, 0, 0, 3));
    const std::string value(2000, 'v');
    ASSERT_TRUE(channel->send_to_ctl(false, true, "/CTL/Text/7/1/0/0/3", value));
    const ctl_comm_cmd_struct record = peer.ring_a_slot(0);
    EXPECT_EQ(std::string(record.value), value.substr(0, 1023));
}

TEST_F(CtlInterfaceFirstGenTest, RingAHoldsAtMost1023Records)
{
    auto channel = open_channel();
    ctl_comm_cmd_struct record;
    record.word0 = word0_of(C_CmdRun);
    record.word1 = word1_of(C_InternalPermId, 0, 0, C_CmdRun, true);
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(channel->send_to_ctl(false, record)) << i;
    EXPECT_FALSE(channel->send_to_ctl(false, record));
    EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 1023u);
    // Once the engine took one, there is room for exactly one more, in slot 1023.
    peer.index(C_RecordRingAReadIndex) = 1;
    EXPECT_TRUE(channel->send_to_ctl(false, record));
    EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 0u);
}

TEST_F(CtlInterfaceFirstGenTest, RecordsFromRingBAreCountedAndTakenInOrder)
{
    auto channel = open_channel();
    peer.index(C_RecordRingBReadIndex) = 1000;
    peer.index(C_RecordRingBWriteIndex) = 1000;
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE(peer.send(word0_of(9), word1_of(5, 2, 0, 9, false), std::to_string(i)));
    EXPECT_EQ(channel->ctl_msg_available(), 1023);

    for (int i = 0; i < 1023; ++i)
    {
        bool ok = false;
        const ctl_comm_cmd_struct record = channel->read_from_ctl(false, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(std::string(record.value), std::to_string(i));
        ASSERT_EQ(record.word1, 0x00A04001u);
    }
    EXPECT_EQ(channel->ctl_msg_available(), 0);
    EXPECT_EQ(peer.index(C_RecordRingBReadIndex), (1000u + 1023u) % 1024u);

    bool ok = true;
    const ctl_comm_cmd_struct none = channel->read(false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(none.word0, 0u);
    EXPECT_EQ(none.word1, 0u);
    EXPECT_EQ(none.value[0], '\0');
}

TEST_F(CtlInterfaceFirstGenTest, AValueWithoutItsNulIsHandedOnTerminated)
{
    auto channel = open_channel();
    ASSERT_TRUE(peer.send(0, 0, std::string(1024, 'x')));
    bool ok = false;
    const ctl_comm_cmd_struct record = channel->read(false, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::strlen(record.value), 1023u);
}

// A write that waits for room in ring A, and a read that waits for a record in ring B, give
// up with their line once the pid file shows the engine has ended: nobody would ever make the
// room or write the record.
TEST_F(CtlInterfaceFirstGenTest, AWaitingWriteOrReadGivesUpWhenTheEngineHasEnded)
{
    const struct
    {
        const char* what;
        bool write;
        const char* line;
    } cases[] = {
        { "write to a full ring A", true, "[DEBUG] DravikControlDevice is not running: record to the controller dropped.\n" },
        { "read from an empty ring B", false, "[DEBUG] DravikControlDevice is not running: nothing to read from the controller.\n" },
    };
    auto channel = open_channel();
    board.write_pid_file("not a process\n");
    peer.index(C_RecordRingAReadIndex) = 10;
    peer.index(C_RecordRingAWriteIndex) = 9;
    // Ring B is empty; the slot it would read next holds an old record.
    peer.index(C_RecordRingBReadIndex) = 7;
    peer.index(C_RecordRingBWriteIndex) = 7;
    const uint32_t old = 0x12345678u;
    std::memcpy(peer.base + C_RecordRingBOffset + 7 * C_RecordSize, &old, 4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ctl_comm_cmd_struct record;
        bool done = true;
        ctl_comm_cmd_struct taken;
        taken.word0 = 0xAAAAAAAAu;
        std::string out;
        const auto start = Clock::now();
        auto waiting = std::async(std::launch::async, [&] {
            out = captured([&] {
                if (c.write)
                    done = channel->write(true, record);
                else
                    taken = channel->read(true, &done);
            });
        });
        if (waiting.wait_for(scaled(std::chrono::seconds(5))) != std::future_status::ready)
        {
            ADD_FAILURE() << "the " << (c.write ? "write" : "read") << " still waits for an engine that has ended";
            std::_Exit(1);
        }
        EXPECT_FALSE(done);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1000);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 9u);
        EXPECT_EQ(peer.index(C_RecordRingBReadIndex), 7u);
        if (!c.write)
        {
            // The blank record, not a slot's contents.
            EXPECT_EQ(taken.word0, 0u);
            EXPECT_EQ(taken.word1, 0u);
            EXPECT_EQ(taken.value[0], '\0');
        }
    }
}

// While the engine runs, a write waits until it has made room and a read until it has written,
// however long that takes (a schematic load keeps the engine from its rings for a while): a
// record given up meanwhile would be lost. Both are still waiting well past ten seconds.
TEST_F(CtlInterfaceFirstGenTest, AWaitingWriteAndReadLastAsLongAsTheEngineRuns)
{
    auto channel = open_channel();
    // A running engine that neither drains ring A nor writes ring B for now.
    EngineProcessOptions busy;
    busy.serve = false;
    ASSERT_GT(board.spawn(busy), 0);
    peer.index(C_RecordRingAReadIndex) = 10;
    peer.index(C_RecordRingAWriteIndex) = 9;

    ctl_comm_cmd_struct record;
    record.word0 = word0_of(C_CmdRestart);
    record.word1 = word1_of(C_InternalPermId, 0, 0, C_CmdRestart, true);
    const auto start = Clock::now();
    auto written = std::async(std::launch::async, [&] { return channel->write(true, record); });
    bool readOk = false;
    auto taken = std::async(std::launch::async, [&] { return channel->read(true, &readOk); });

    const auto waited = std::chrono::seconds(12);
    bool gaveUp = false;
    while (Clock::now() - start < waited && !gaveUp)
        gaveUp = written.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready
                 || taken.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
    EXPECT_FALSE(gaveUp) << "a wait ended while the engine still runs";

    // The engine takes a record and answers one.
    peer.index(C_RecordRingAReadIndex) = 11;
    ASSERT_TRUE(peer.send(word0_of(9), word1_of(5, 2, 0, 9, false), "12"));
    if (written.wait_for(scaled(std::chrono::seconds(5))) != std::future_status::ready
        || taken.wait_for(scaled(std::chrono::seconds(5))) != std::future_status::ready)
    {
        ADD_FAILURE() << "the waits did not end once the engine made room and wrote";
        std::_Exit(1);
    }
    EXPECT_TRUE(written.get());
    EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 10u);
    EXPECT_EQ(peer.ring_a_slot(9).word1, 0xFFE00000u);
    const ctl_comm_cmd_struct answer = taken.get();
    EXPECT_TRUE(readOk);
    EXPECT_STREQ(answer.value, "12");
    EXPECT_EQ(answer.word1, 0x00A04001u);
}

// The indices live in a segment the other side writes too: one it leaves outside the ring
// (a faulty engine, or a foreign process that got at "/ctl_shm") is taken modulo the ring,
// so that no record is written over the other ring or read from beyond the ring's end.
TEST_F(CtlInterfaceFirstGenTest, AnIndexOutsideTheRingNeverAddressesBeyondIt)
{
    auto channel = open_channel();

    // Ring A's write index 1031 names slot 7; unmasked it would name slot 7 of ring B.
    peer.index(C_RecordRingAReadIndex) = 0;
    peer.index(C_RecordRingAWriteIndex) = 1024 + 7;
    ctl_comm_cmd_struct record;
    record.word0 = word0_of(C_CmdRun);
    record.word1 = word1_of(C_InternalPermId, 0, 0, C_CmdRun, true);
    std::strcpy(record.value, "to the engine");
    ASSERT_TRUE(channel->write(false, record));
    EXPECT_STREQ(peer.ring_a_slot(7).value, "to the engine");
    EXPECT_EQ(peer.ring_a_slot(7).word1, 0xFFE00000u);
    EXPECT_EQ(peer.index(C_RecordRingAWriteIndex), 8u);
    const uint8_t* ringBSlot7 = peer.base + C_RecordRingBOffset + 7 * C_RecordSize;
    EXPECT_TRUE(std::all_of(ringBSlot7, ringBSlot7 + C_RecordSize, [](uint8_t b) { return b == 0; }))
        << "the record landed in the engine's ring";

    // Ring B's read index 1024 names slot 0; unmasked it would name the index words behind
    // the ring.
    peer.index(C_RecordRingBReadIndex) = 0;
    peer.index(C_RecordRingBWriteIndex) = 0;
    ASSERT_TRUE(peer.send(word0_of(9), word1_of(5, 2, 0, 9, false), "from the engine"));
    peer.index(C_RecordRingBReadIndex) = 1024;
    EXPECT_EQ(channel->ctl_msg_available(), 1);
    bool ok = false;
    const ctl_comm_cmd_struct answer = channel->read(false, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(answer.value, "from the engine");
    EXPECT_EQ(answer.word1, 0x00A04001u);
    EXPECT_EQ(peer.index(C_RecordRingBReadIndex), 1u);
    EXPECT_EQ(channel->ctl_msg_available(), 0);
}

TEST_F(CtlInterfaceFirstGenTest, WithoutASegmentNothingIsSentOrRead)
{
    const std::string shmPath = std::string("/dev/shm") + C_ShmName;
    ASSERT_EQ(::mkdir(shmPath.c_str(), 0700), 0);
    std::unique_ptr<CtlInterface> channel;
    const std::string out = captured([&] { channel = std::make_unique<CtlInterface>(); });
    EXPECT_FALSE(channel->is_active());
    EXPECT_EQ(out, "");
    EXPECT_TRUE(board.shell.recorded().empty());

    ASSERT_TRUE(channel->add_to_map("/CTL/Gain/5/1/2/0/9", 1, 5, 2, 0, 9));
    EXPECT_FALSE(channel->send_to_ctl(true, true, "/CTL/Gain/5/1/2/0/9", "1"));
    EXPECT_EQ(channel->ctl_msg_available(), 0);
    // An inactive channel leaves the caller's flag as it was.
    bool ok = true;
    const ctl_comm_cmd_struct record = channel->read_from_ctl(true, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(record.word1, 0u);
    channel.reset();
    struct stat st{};
    EXPECT_EQ(::stat(shmPath.c_str(), &st), 0);
    ::rmdir(shmPath.c_str());
}

TEST_F(CtlInterfaceFirstGenTest, DumpPrintsTheWholeSegmentInHexadecimal)
{
    auto channel = open_channel();
    peer.base[0] = 0xAB;
    peer.base[C_RecordSegmentSize - 1] = 0x0C;
    const std::string out = captured([&] { channel->dump(); });
    const std::string prefix = "DravikDSP Dump: ";
    ASSERT_EQ(out.size(), prefix.size() + 2 * C_RecordSegmentSize + 2);
    EXPECT_EQ(out.substr(0, prefix.size() + 4), prefix + "ab00");
    EXPECT_EQ(out.substr(out.size() - 4), "0c\r\n");
    EXPECT_EQ(out.find_first_not_of("0123456789abcdef", prefix.size()), out.size() - 2);
}
} // namespace
