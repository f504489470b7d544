/*
 * Runs the cores as polling threads over one memory-mapped file. The board maps the file, hands
 * each core its pointers with attach(), clears the block with resetMemory() and then starts the
 * thread; attaching and clearing need the thread stopped. run() repeats step(), which moves the
 * status word from 0 to 1 to C_StatusRunning and from then on sends due replies, takes commands
 * and exchanges bulk packets. State shared with the accessors is guarded by the core's mutex,
 * while the faults, the run flag and the pass counter are atomic. xhandle(), xreply() and
 * xflushDelayedReplies() expect the caller to hold that mutex, which is not recursive.
 */
#include "sharc/SimSharcCores.h"

#include "foundation/XDevicePath.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace sharc;

namespace dravik::host
{
namespace
{
// File offset of the window that holds the cores' communication blocks. mmap needs an offset on a
// page boundary, and start() subtracts this value from C_CommBlockPhys to place each block, so
// both blocks must lie inside the window.
constexpr uint64_t C_L2MapStart = 0x200A0000u;
constexpr size_t C_L2MapLength = 0x10000;
/** Commands taken per pass, so that the bulk slots and delayed replies are served too. */
constexpr int C_CommandsPerPass = 256;

// The enumerator's position is its bit: NoBoot gives 1, RejectNetlist, the eighth, gives 0x80. The
// flags share one 32-bit word, so there is room for 32 faults.
uint32_t bit(SharcFault fault)
{
    return 1u << static_cast<uint32_t>(fault);
}

/** Idle passes at the short pause (100 us, about 2 ms) and then at the middle one (1 ms,
    about 50 ms) before the core settles to the long one: a daemon that sends command after
    command gets its answers at once, the next command of an exchange comes within the middle
    pauses, and a daemon that only polls its subscriptions every 20 ms does not cost the host a
    thread per core waking thousands of times a second. The daemon waits for every answer far
    longer than the long pause. */
constexpr int C_ShortPauses = 20;
// Counted from the first idle pass, so passes 0 to 19 pause briefly, 20 to 69 take the middle
// pause and from 70 on the long one applies.
constexpr int C_MiddlePauses = C_ShortPauses + 50;
constexpr long C_LongPauseUs = 5000;

void pause(int idlePasses)
{
    const long us = idlePasses < C_ShortPauses ? 100 : idlePasses < C_MiddlePauses ? 1000 : C_LongPauseUs;
    // The longest pause is 5000 us, or 5,000,000 ns, well below the one second that tv_nsec must
    // stay under; a pause of a second or more would need tv_sec as well.
    timespec t{0, us * 1000L};
    ::nanosleep(&t, nullptr);
}
} // namespace

// ---- One core --------------------------------------------------------------------------------

SimSharcCore::SimSharcCore(int index) : coreIndex(index) {}

SimSharcCore::~SimSharcCore()
{
    // A std::thread destroyed while still joinable ends the program, so the worker is joined
    // before the members go.
    stop();
}

void SimSharcCore::setFault(SharcFault fault, bool on)
{
    if (on)
        faults.fetch_or(bit(fault));
    else
        faults.fetch_and(~bit(fault));
    // Two pass boundaries: the pass that may have read the old flags has ended.
    const uint64_t start = passes.load();
    // The wait is bounded because another thread may hold up the core. An idle pass lasts about 5
    // ms at most, so two passes normally end long before the second is over; a stopped core is not
    // waited for at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (running.load() && passes.load() < start + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

bool SimSharcCore::hasFault(SharcFault fault) const
{
    return (faults.load() & bit(fault)) != 0;
}

// Applies to reads of the system module; writes to the same parameter are still stored. xhandle()
// tests the set before its switch, so even the version query can be silenced this way.
void SimSharcCore::setUnanswered(int parameter, bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    if (on)
        unanswered.insert(parameter);
    else
        unanswered.erase(parameter);
}

void SimSharcCore::setVersion(uint32_t value)
{
    std::lock_guard<std::mutex> guard(lock);
    versionValue = value;
}

void SimSharcCore::setUsage(int type, uint32_t value)
{
    // usage has three entries; any other type is ignored rather than written outside the array.
    if (type < 0 || type > 2)
        return;
    std::lock_guard<std::mutex> guard(lock);
    usage[type] = value;
}

// The values are copied into the delayed reply when the request is handled, so a change made
// during a test affects the next request and not the one under way.
void SimSharcCore::setMemoryTest(uint32_t result, int durationMs)
{
    std::lock_guard<std::mutex> guard(lock);
    memoryTestResult = result;
    memoryTestMs = durationMs;
}

std::optional<uint32_t> SimSharcCore::parameter(uint32_t word0, uint32_t word1) const
{
    std::lock_guard<std::mutex> guard(lock);
    // The write flag is masked out as in xhandle(), so the words of a write and those of a read
    // find the same entry. A parameter never set gives nullopt here, whereas the daemon's read of
    // it is answered with 0.
    auto it = parameters.find(keyOf(word0, word1 & ~C_WriteFlag));
    if (it == parameters.end())
        return std::nullopt;
    return it->second;
}

void SimSharcCore::setParameter(uint32_t word0, uint32_t word1, uint32_t value)
{
    std::lock_guard<std::mutex> guard(lock);
    parameters[keyOf(word0, word1 & ~C_WriteFlag)] = value;
}

uint32_t SimSharcCore::status() const
{
    // A detached core has no status word to read and reports 0, the same value as a core in reset.
    return bottomStruct == nullptr ? 0 : loadShared(bottomStruct, C_StatusWordOffset);
}

uint32_t SimSharcCore::samplingRate() const
{
    std::lock_guard<std::mutex> guard(lock);
    return rate;
}

uint32_t SimSharcCore::platformBits() const
{
    std::lock_guard<std::mutex> guard(lock);
    return platform;
}

bool SimSharcCore::unmuted() const
{
    return bottomStruct != nullptr && (loadShared(bottomStruct, C_ControlWordOffset) & C_ControlUnmute) != 0;
}

std::vector<uint32_t> SimSharcCore::netlistImage() const
{
    std::lock_guard<std::mutex> guard(lock);
    return image;
}

bool SimSharcCore::netlistRunning() const
{
    std::lock_guard<std::mutex> guard(lock);
    return netlistOk;
}

int SimSharcCore::netlistLoads() const
{
    std::lock_guard<std::mutex> guard(lock);
    return loads;
}

std::vector<comm_cmd_struct> SimSharcCore::commandsTaken() const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::vector<comm_cmd_struct>(taken.begin(), taken.end());
}

size_t SimSharcCore::commandCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return takenCount;
}

std::vector<SimBulkRecord> SimSharcCore::bulkRecords() const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::vector<SimBulkRecord>(records.begin(), records.end());
}

// Packets leave in the order they were queued, at most one per pass, and only once the core is
// running. resetMemory() does not clear this queue, so a packet queued before the power-up is
// still sent after it.
void SimSharcCore::queueDsp2ArmPacket(std::vector<uint32_t> packet)
{
    std::lock_guard<std::mutex> guard(lock);
    outgoing.push_back(std::move(packet));
}

// The count runs from the creation of the core, not from this call: to wait for 3 more commands,
// pass commandCount() + 3 with the count taken before they are sent. The mutex is released while
// waiting, so the core can go on working.
bool SimSharcCore::waitForCommands(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock);
    return progress.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return takenCount >= count; });
}

void SimSharcCore::attach(uint8_t* commBlock, const uint8_t* arm2dsp, uint8_t* dsp2arm)
{
    comm = commBlock;
    // Detached (null) when the board lets go of its memory.
    bottomStruct = commBlock != nullptr ? commBlock + C_BottomOffset : nullptr;
    arm2dspRegion = arm2dsp;
    dsp2armRegion = dsp2arm;
}

void SimSharcCore::resetMemory()
{
    // Writes through comm without a null check, so attach() must have supplied a block first. The
    // parameter table, the faults, the configured answers and the logs of taken commands and
    // records are left as they are.
    std::memset(comm, 0, C_BottomOffset + C_BottomLength);
    std::lock_guard<std::mutex> guard(lock);
    txSlot = 0;
    rate = 0;
    platform = 0;
    image.clear();
    imageExpected = 0;
    loadingImage = false;
    netlistOk = false;
    delayed.clear();
    pendingReplies.clear();
}

void SimSharcCore::start()
{
    // exchange() makes a second start harmless: assigning a new thread to a worker that is still
    // joinable would end the program.
    if (running.exchange(true))
        return;
    worker = std::thread([this] { run(); });
}

void SimSharcCore::stop()
{
    if (!running.exchange(false))
        return;
    // After the flag is cleared the thread finishes its current step and pause. Once join()
    // returns it no longer touches the shared memory, which is what lets release() unmap it.
    if (worker.joinable())
        worker.join();
}

void SimSharcCore::run()
{
    // Named apart from the daemon's own threads, so that the board's share of the CPU shows.
    const std::string name = "simsharc" + std::to_string(coreIndex);
    ::pthread_setname_np(::pthread_self(), name.c_str());
    int idlePasses = 0;
    while (running.load())
    {
        const bool did = step();
        passes.fetch_add(1);
        if (did)
            idlePasses = 0;
        else
        {
            pause(idlePasses);
            // The counter stops at C_MiddlePauses, which already selects the long pause, so it
            // cannot overflow however long the core idles.
            if (idlePasses < C_MiddlePauses)
                ++idlePasses;
        }
    }
}

// Does one pass and tells run() whether anything happened, which decides between going on at once
// and pausing. A pass makes at most one status transition, so a core needs two passes to go from
// reset to running.
bool SimSharcCore::step()
{
    const uint32_t state = loadShared(bottomStruct, C_StatusWordOffset);
    const uint32_t control = loadShared(bottomStruct, C_ControlWordOffset);
    if (state == 0)
    {
        // In reset until the daemon asks the core to run.
        if ((control & C_ControlRunRequest) == 0 || hasFault(SharcFault::NoBoot))
            return false;
        storeShared(bottomStruct, C_StatusWordOffset, 1);
        return true;
    }
    if (state != C_StatusRunning)
    {
        // Booted: the signal path starts once the platform and a sampling rate are given.
        if (hasFault(SharcFault::NoRun))
            return false;
        const uint32_t bits = control & C_ControlPlatformMask;
        const uint32_t hz = loadShared(bottomStruct, C_SamplingRateOffset);
        // Waits with status 1 until at least one platform bit is set and the rate is one of the
        // three accepted; 44100, for instance, keeps the core here.
        if (bits == 0 || (hz != 48000 && hz != 96000 && hz != 192000))
            return false;
        {
            // Recorded before the status word changes, so whoever sees the core running also finds
            // its rate and platform through the accessors. Later changes to the control word or
            // the rate are not picked up while the status stays running.
            std::lock_guard<std::mutex> guard(lock);
            platform = bits;
            rate = hz;
        }
        storeShared(bottomStruct, C_StatusWordOffset, C_StatusRunning);
        return true;
    }

    bool did = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The sum is compared because a reply that merely moves from delayed to pendingReplies is
        // no progress. With one due reply and a full ring the sizes go from 0 + 1 to 1 + 0, the
        // sum stays 1 and the core may still pause.
        const size_t before = pendingReplies.size() + delayed.size();
        xflushDelayedReplies();
        did = pendingReplies.size() + delayed.size() != before;
    }
    // The operator |= does not short-circuit, so all three calls run on every pass; with || a busy
    // command ring would keep the bulk slots from being served.
    did |= xtakeCommands();
    did |= xtakeBulk();
    did |= xsendBulk();
    if (did)
        progress.notify_all();
    return did;
}

bool SimSharcCore::xtakeCommands()
{
    if (hasFault(SharcFault::StallCommands))
        return false;
    bool did = false;
    for (int n = 0; n < C_CommandsPerPass; ++n)
    {
        // The modulo keeps an index read from shared memory inside the ring, whatever the other
        // side wrote there.
        const uint32_t r = loadShared(comm, C_CommandReadIndexOffset) % C_RingSlots;
        const uint32_t w = loadShared(comm, C_CommandWriteIndexOffset) % C_RingSlots;
        if (r == w)
            break;
        // Taken anew for each command, so that an accessor in another thread can get in between
        // commands instead of waiting for the whole pass.
        std::lock_guard<std::mutex> guard(lock);
        // A reply ring that is still full holds the commands back rather than losing answers.
        if (!pendingReplies.empty())
            break;
        const uint8_t* slot = comm + C_CommandRingOffset + static_cast<size_t>(r) * sizeof(comm_cmd_struct);
        comm_cmd_struct command;
        command.word0 = loadShared(slot, 0);
        command.word1 = loadShared(slot, 4);
        command.value = loadShared(slot, 8);
        xhandle(command);
        // The read index moves on only after the command has been copied and handled, since
        // advancing it gives the slot back to the daemon for reuse.
        storeShared(comm, C_CommandReadIndexOffset, (r + 1) % C_RingSlots);
        did = true;
    }
    return did;
}

void SimSharcCore::xhandle(const comm_cmd_struct& command)
{
    taken.push_back(command);
    // Goes on counting after the log is trimmed: after 65537 commands the log holds 65536 and the
    // count is 65537.
    ++takenCount;
    if (taken.size() > C_KeptCommands)
        taken.pop_front();
    // Both words zero mark image data, so such a command never reaches the parameter table.
    // Outside an image load it is logged and otherwise ignored.
    if (command.word0 == 0 && command.word1 == 0)
    {
        // A word of a netlist image; words beyond the announced count are not part of it.
        if (loadingImage)
        {
            image.push_back(command.value);
            if (image.size() >= imageExpected)
            {
                loadingImage = false;
                netlistOk = !hasFault(SharcFault::RejectNetlist);
            }
        }
        return;
    }

    const bool isWrite = (command.word1 & C_WriteFlag) != 0;
    const uint64_t key = keyOf(command.word0, command.word1 & ~C_WriteFlag);
    const int module = moduleOf(command.word1);
    const int param = parameterOf(command.word0, command.word1);
    if (isWrite)
    {
        if (module == C_SystemModule && param == C_ParamNetlistLoad)
        {
            // A header drops whatever was loaded before, even a half-received image, and netlistOk
            // stays false until the last announced word is in. A header announcing 0 words just
            // leaves the core without a netlist.
            ++loads;
            image.clear();
            imageExpected = command.value;
            loadingImage = command.value > 0;
            netlistOk = false;
            return;
        }
        parameters[key] = command.value;
        return;
    }

    if (module == C_SystemModule)
    {
        if (unanswered.count(param) != 0)
            return;
        switch (param)
        {
        case C_ParamVersion:
            if (!hasFault(SharcFault::NoVersion))
                xreply(command.word0, command.word1, versionValue);
            return;
        case C_ParamNetlistState:
            xreply(command.word0, command.word1, netlistOk ? C_NetlistStateRunning : C_NetlistStateReset);
            return;
        case C_ParamPmdaUsage:
            xreply(command.word0, command.word1, usage[0]);
            return;
        case C_ParamDmdaUsage:
            xreply(command.word0, command.word1, usage[1]);
            return;
        case C_ParamExtMemUsage:
            xreply(command.word0, command.word1, usage[2]);
            return;
        case C_ParamMemoryTest:
        {
            comm_cmd_struct reply;
            reply.word0 = command.word0;
            reply.word1 = command.word1;
            reply.value = memoryTestResult;
            // The reply is parked with its due time instead of sleeping here, which would hold the
            // mutex and stop the core from taking other commands while the test runs.
            delayed.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(memoryTestMs), reply});
            return;
        }
        // Other system parameters behave like those of any module: they fall through to the table
        // and read back what was last written.
        default:
            break;
        }
    }
    auto it = parameters.find(key);
    xreply(command.word0, command.word1, it == parameters.end() ? 0u : it->second);
}

void SimSharcCore::xreply(uint32_t word0, uint32_t word1, uint32_t value)
{
    if (hasFault(SharcFault::Silent))
        return;
    comm_cmd_struct reply;
    reply.word0 = word0;
    // Flipping bit 5 changes word 1 whatever its value, for example 0x00 to 0x20 and 0x20 to 0x00.
    reply.word1 = hasFault(SharcFault::WrongEcho) ? (word1 ^ (1u << 5)) : word1;
    reply.value = value;
    pendingReplies.push_back(reply);
    // Replies go through the queue even when the ring has room, so a new answer cannot overtake
    // one still waiting.
    xflushDelayedReplies();
}

// Moves due replies into pendingReplies, then copies from there to the ring until it is full. What
// does not fit stays queued for a later pass, and xtakeCommands() takes nothing more until the
// queue is empty.
void SimSharcCore::xflushDelayedReplies()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = delayed.begin(); it != delayed.end();)
    {
        if (it->due <= now)
        {
            // Under this fault a due reply is still removed from the delayed list, just not sent,
            // so it does not turn up when the fault is switched off later.
            if (!hasFault(SharcFault::Silent))
                pendingReplies.push_back(it->reply);
            it = delayed.erase(it);
        }
        else
            ++it;
    }
    while (!pendingReplies.empty())
    {
        const uint32_t w = loadShared(comm, C_ReplyWriteIndexOffset) % C_RingSlots;
        const uint32_t r = loadShared(comm, C_ReplyReadIndexOffset) % C_RingSlots;
        const uint32_t next = (w + 1) % C_RingSlots;
        // One slot always stays free, since equal indices mean an empty ring. With 8 slots, for
        // example, w = 7 and r = 0 is full: writing would bring w to 0 and make the ring look
        // empty.
        if (next == r)
            return;
        const comm_cmd_struct& reply = pendingReplies.front();
        uint8_t* slot = comm + C_ReplyRingOffset + static_cast<size_t>(w) * sizeof(comm_cmd_struct);
        storeShared(slot, 0, reply.word0);
        storeShared(slot, 4, reply.word1);
        storeShared(slot, 8, reply.value);
        // Stored after the three words, because the moved index is what announces the slot as
        // filled.
        storeShared(comm, C_ReplyWriteIndexOffset, next);
        pendingReplies.pop_front();
    }
}

// Works from one reading of the mask; a slot filled after that waits for the next pass. Slots are
// visited by index, so records are logged in slot order.
bool SimSharcCore::xtakeBulk()
{
    if (hasFault(SharcFault::BusySlots))
        return false;
    const uint32_t mask = loadShared(bottomStruct, C_Arm2DspMaskOffset);
    if (mask == 0)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    for (uint32_t slotIndex = 0; slotIndex < C_BulkSlots; ++slotIndex)
    {
        if ((mask & (1u << slotIndex)) == 0)
            continue;
        const auto* words = reinterpret_cast<const uint32_t*>(arm2dspRegion + static_cast<size_t>(slotIndex) * C_BulkSlotBytes);
        const uint32_t length = words[0];
        // The length comes from shared memory and bounds all reads below. A packet outside the
        // range is skipped, but its slot is still released, so it cannot block the daemon.
        if (length >= C_BulkPacketHeaderWords && length <= C_BulkMaxWords)
        {
            const uint32_t type = words[1];
            uint32_t position = C_BulkPacketHeaderWords;
            while (position < length)
            {
                const uint32_t recordLength = words[position];
                // The lower bound guarantees that position advances, as a record length of 0 would
                // loop forever; the upper bound keeps the record inside the packet. A bad record
                // ends the packet, while the records before it stay taken.
                if (recordLength < C_BulkRecordHeaderWords || recordLength > length - position)
                    break;
                SimBulkRecord record;
                record.packetLength = length;
                record.packetType = type;
                record.recordLength = recordLength;
                record.word0 = words[position + 1];
                record.word1 = words[position + 2];
                record.value = words[position + 3];
                record.data.assign(words + position + C_BulkRecordHeaderWords, words + position + recordLength);
                // Echo-canceller test data comes straight back as the tuning reply.
                if (parameterOf(record.word0, record.word1) == C_AecParamTestData
                    && channelOf(record.word1) == C_AecChannel)
                {
                    // Nine words precede the data: packet length, packet type, record length, the
                    // two address words, the value and three zeros. The record length leaves out
                    // the first two, so 4 data words give a packet length of 13 and a record
                    // length of 11.
                    std::vector<uint32_t> reply = {static_cast<uint32_t>(record.data.size() + 9), C_BulkPacketTypeData,
                                                   static_cast<uint32_t>(record.data.size() + 7), record.word0,
                                                   record.word1 & ~C_WriteFlag, record.value, 0, 0, 0};
                    reply.insert(reply.end(), record.data.begin(), record.data.end());
                    outgoing.push_back(std::move(reply));
                }
                // The record is moved from here, so the echo above must copy its data first.
                records.push_back(std::move(record));
                if (records.size() > C_KeptCommands)
                    records.pop_front();
                position += recordLength;
            }
        }
        auto* maskWord = reinterpret_cast<uint32_t*>(bottomStruct + C_Arm2DspMaskOffset);
        // An atomic AND clears this slot's bit without losing bits the daemon sets meanwhile for
        // other slots. The release order keeps the reads of the packet before the point where the
        // slot counts as free.
        __atomic_fetch_and(maskWord, ~(1u << slotIndex), __ATOMIC_RELEASE);
    }
    return true;
}

bool SimSharcCore::xsendBulk()
{
    std::lock_guard<std::mutex> guard(lock);
    if (outgoing.empty())
        return false;
    const uint32_t mask = loadShared(bottomStruct, C_Dsp2ArmMaskOffset);
    // Slots are used strictly in turn. If the next one is still busy the packet waits, even when
    // another slot is free, so the order of the packets is kept.
    if ((mask & (1u << txSlot)) != 0)
        return false;
    const std::vector<uint32_t>& packet = outgoing.front();
    const size_t words = std::min(packet.size(), static_cast<size_t>(C_BulkMaxWords));
    std::memcpy(dsp2armRegion + static_cast<size_t>(txSlot) * C_BulkSlotBytes, packet.data(), words * 4u);
    auto* maskWord = reinterpret_cast<uint32_t*>(bottomStruct + C_Dsp2ArmMaskOffset);
    // The bit is set after the copy and with release order, so a reader that sees it with acquire
    // order finds the whole packet in the slot.
    __atomic_fetch_or(maskWord, 1u << txSlot, __ATOMIC_RELEASE);
    txSlot = (txSlot + 1) % C_BulkSlots;
    outgoing.pop_front();
    return true;
}

// ---- The board -------------------------------------------------------------------------------

SimSharcBoard::SimSharcBoard()
{
    for (int i = 0; i < C_CoreCount; ++i)
        cores[i] = std::make_unique<SimSharcCore>(i);
}

SimSharcBoard& SimSharcBoard::instance()
{
    // Allocated and never deleted, so no destructor runs at exit while the core threads or other
    // code may still use the board.
    static SimSharcBoard* board = new SimSharcBoard();
    return *board;
}

bool SimSharcBoard::start()
{
    // Without a device root the path would be the machine's own /dev/mem.
    if (XgetDeviceRoot().isEmpty())
        return false;
    const juce::File memFile(XgetDevicePath("/dev/mem"));
    const std::string memPath = memFile.getFullPathName().toStdString();
    // Memory and core state are left as they were here; core start() does nothing for a thread
    // that already runs.
    if (started && memPath == mappedPath)
    {
        for (auto& c : cores)
            c->start();
        return true;
    }
    // The cores run on the memory of another device root: that board is switched off, and the
    // one of this root powered up, so that the cores share the memory file with the programs
    // of this root.
    release();
    if (!memFile.getParentDirectory().createDirectory())
        return false;
    const int fd = ::open(memFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info{};
    // The file is only ever lengthened, so one already large enough keeps its size. Pages beyond
    // the end of the file could be mapped, but touching them would raise SIGBUS.
    if (::fstat(fd, &info) != 0
        || (static_cast<uint64_t>(info.st_size) < C_PhysEnd && ::ftruncate(fd, static_cast<off_t>(C_PhysEnd)) != 0))
    {
        ::close(fd);
        return false;
    }
    void* l2map = ::mmap(nullptr, C_L2MapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(C_L2MapStart));
    void* regions[C_CoreCount][2];
    bool mapped = l2map != MAP_FAILED;
    for (int i = 0; i < C_CoreCount; ++i)
    {
        // Read-only, since a core never writes to this region: it releases a packet through the
        // mask word in its communication block.
        regions[i][0] = ::mmap(nullptr, C_BulkRegionLength, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(C_Arm2DspPhys[i]));
        regions[i][1] = ::mmap(nullptr, C_BulkRegionLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                               static_cast<off_t>(C_Dsp2ArmPhys[i]));
        // Every region is attempted even after one fails, so that all entries hold either a
        // mapping or MAP_FAILED and the cleanup below can tell them apart.
        mapped = mapped && regions[i][0] != MAP_FAILED && regions[i][1] != MAP_FAILED;
    }
    ::close(fd);
    if (!mapped)
    {
        if (l2map != MAP_FAILED)
            ::munmap(l2map, C_L2MapLength);
        for (auto& pair : regions)
            for (void* region : pair)
                if (region != MAP_FAILED)
                    ::munmap(region, C_BulkRegionLength);
        return false;
    }

    l2 = static_cast<uint8_t*>(l2map);
    // A power-up: every core in reset, rings and slots empty.
    std::memset(l2, 0, C_L2MapLength);
    for (int i = 0; i < C_CoreCount; ++i)
    {
        bulk[i][0] = regions[i][0];
        bulk[i][1] = regions[i][1];
        cores[i]->attach(l2 + (C_CommBlockPhys[i] - C_L2MapStart), static_cast<const uint8_t*>(regions[i][0]),
                         static_cast<uint8_t*>(regions[i][1]));
        // Needs the pointers from attach() just above, and runs before any thread starts because
        // it clears the shared block without the mutex.
        cores[i]->resetMemory();
    }
    mappedPath = memPath;
    started = true;
    for (auto& c : cores)
        c->start();
    return true;
}

void SimSharcBoard::stop()
{
    for (auto& c : cores)
        c->stop();
}

// Replaces the core objects, so a reference obtained earlier from core() is no longer valid and
// must be fetched again.
void SimSharcBoard::powerOff()
{
    release();
    for (int i = 0; i < C_CoreCount; ++i)
        cores[i] = std::make_unique<SimSharcCore>(i);
}

void SimSharcBoard::release()
{
    // Must come before the unmapping: a thread still in a pass would access memory that is gone.
    // It also comes before the check of started, so the threads are stopped in either case.
    stop();
    if (!started)
        return;
    started = false;
    mappedPath.clear();
    ::munmap(l2, C_L2MapLength);
    l2 = nullptr;
    for (int i = 0; i < C_CoreCount; ++i)
    {
        // With null pointers status() and unmuted() give 0 and false instead of reading the
        // unmapped block.
        cores[i]->attach(nullptr, nullptr, nullptr);
        for (void*& region : bulk[i])
        {
            ::munmap(region, C_BulkRegionLength);
            region = nullptr;
        }
    }
}

// May be called repeatedly: on the same device root it leaves running cores alone, and without a
// device root it returns false.
bool installSimulatedSharcCores()
{
    return SimSharcBoard::instance().start();
}
} // namespace dravik::host
