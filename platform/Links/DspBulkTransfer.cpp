#include "Links/DspBulkTransfer.h"

#include "Utility/Log.h"
#include "board/XDeviceIo.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace sharc;

namespace
{
void* mapPhysical(int fd, uint64_t phys, size_t length, int protection)
{
    void* p = ::mmap(nullptr, length, protection, MAP_SHARED, fd, static_cast<off_t>(phys));
    return p == MAP_FAILED ? nullptr : p;
}

void unmap(const void* p, size_t length)
{
    if (p == nullptr)
        return;
    ::msync(const_cast<void*>(p), length, MS_SYNC);
    ::munmap(const_cast<void*>(p), length);
}

/** Counters and masks live in shared memory; the DSP clears mask bits while the daemon sets
    others, so a mask is changed with one atomic read-modify-write, never load-and-store. */
void setMaskBit(uint8_t* bottomStruct, size_t offset, uint32_t slot)
{
    auto* word = reinterpret_cast<uint32_t*>(bottomStruct + offset);
    __atomic_fetch_or(word, 1u << slot, __ATOMIC_RELEASE);
}

void clearMaskBit(uint8_t* bottomStruct, size_t offset, uint32_t slot)
{
    auto* word = reinterpret_cast<uint32_t*>(bottomStruct + offset);
    __atomic_fetch_and(word, ~(1u << slot), __ATOMIC_RELEASE);
}

void countUp(uint8_t* bottomStruct, size_t offset)
{
    storeShared(bottomStruct, offset, loadShared(bottomStruct, offset) + 1);
}
} // namespace

L3BulkTransfer::L3BulkTransfer()
{
    bulk_fd = dravik::io::open("/dev/mem", O_RDWR | O_SYNC);
    if (bulk_fd < 0)
    {
        bulk_fd = -1;
        return;
    }
    bulk_active[0] = 1;
    bulk_active[1] = 1;

    // The L2 views: without core 1's there is no point looking at core 2's.
    l2_view[0] = static_cast<uint8_t*>(mapPhysical(bulk_fd, C_BulkViewPhys[0], C_BulkViewLength, PROT_READ | PROT_WRITE));
    if (l2_view[0] == nullptr)
        bulk_active[0] = 0;
    else
    {
        l2_view[1] = static_cast<uint8_t*>(mapPhysical(bulk_fd, C_BulkViewPhys[1], C_BulkViewLength, PROT_READ | PROT_WRITE));
        if (l2_view[1] == nullptr)
            bulk_active[1] = 0;
    }
    if (l2_view[0] != nullptr && l2_view[1] != nullptr)
    {
        for (int core = 0; core < C_CoreCount; ++core)
        {
            bottom[core] = l2_view[core] + C_BulkViewBottomOffset[core];
            std::printf("[Core %d] L2 Memory %x mapped at address %p.\n", core + 1,
                        static_cast<unsigned>(C_BulkViewPhys[core]), static_cast<void*>(l2_view[core]));
            std::printf("[Core %d] L2 Memory DspComm_Bottom_Struct location : %p\n", core + 1,
                        static_cast<void*>(bottom[core]));
        }
    }

    arm2dsp_region[0] = static_cast<uint8_t*>(mapPhysical(bulk_fd, C_Arm2DspPhys[0], C_BulkRegionLength, PROT_WRITE));
    if (arm2dsp_region[0] == nullptr)
        bulk_active[0] = 0;
    else
    {
        arm2dsp_region[1] = static_cast<uint8_t*>(mapPhysical(bulk_fd, C_Arm2DspPhys[1], C_BulkRegionLength, PROT_WRITE));
        if (arm2dsp_region[1] == nullptr)
            bulk_active[1] = 0;
    }
    // The bases are taken, and said, only for a pair that was mapped whole.
    for (int core = 0; core < C_CoreCount && arm2dsp_region[0] != nullptr && arm2dsp_region[1] != nullptr; ++core)
    {
        arm2dsp_base[core] = arm2dsp_region[core];
        std::printf("[Core %d] L3 ARM2DSP Memory %x mapped at address %p.\n", core + 1,
                    static_cast<unsigned>(C_Arm2DspPhys[core]), static_cast<void*>(arm2dsp_region[core]));
        std::printf("[Core %d] L3 ARM2DSP Memory offset location : %x\n", core + 1, 0u);
    }

    dsp2arm_region[0] = static_cast<const uint8_t*>(mapPhysical(bulk_fd, C_Dsp2ArmPhys[0], C_BulkRegionLength, PROT_READ));
    if (dsp2arm_region[0] == nullptr)
        bulk_active[0] = 0;
    else
    {
        dsp2arm_region[1] = static_cast<const uint8_t*>(mapPhysical(bulk_fd, C_Dsp2ArmPhys[1], C_BulkRegionLength, PROT_READ));
        if (dsp2arm_region[1] == nullptr)
            bulk_active[1] = 0;
    }
    for (int core = 0; core < C_CoreCount && dsp2arm_region[0] != nullptr && dsp2arm_region[1] != nullptr; ++core)
    {
        dsp2arm_base[core] = dsp2arm_region[core];
        std::printf("[Core %d] L3 DSP2ARM Memory %x mapped at address %p.\n", core + 1,
                    static_cast<unsigned>(C_Dsp2ArmPhys[core]), static_cast<const void*>(dsp2arm_region[core]));
        std::printf("[Core %d] L3 DSP2ARM Memory offset location : %x\n", core + 1, 0u);
    }
    // A core is bulk-active only with both its regions (and its view) mapped: a flag left set
    // for a core whose region was never mapped would send through a null base.
    for (int core = 0; core < C_CoreCount; ++core)
        if (l2_view[core] == nullptr || arm2dsp_base[core] == nullptr || dsp2arm_base[core] == nullptr)
            bulk_active[core] = 0;
    std::fflush(stdout);
}

L3BulkTransfer::~L3BulkTransfer()
{
    for (int core = 0; core < C_CoreCount; ++core)
    {
        unmap(l2_view[core], C_BulkViewLength);
        unmap(arm2dsp_region[core], C_BulkRegionLength);
        unmap(dsp2arm_region[core], C_BulkRegionLength);
    }
    if (bulk_fd >= 0)
        dravik::io::close(bulk_fd);
}

uint8_t L3BulkTransfer::l3_bulk_active(int core) const
{
    if (core < 0 || core >= C_CoreCount)
        return 0;
    return bulk_active[core];
}

int L3BulkTransfer::DspBlkXfer_Arm2DspTx(int core, const uint32_t* packet)
{
    if (packet == nullptr || core < 0 || core >= C_CoreCount || arm2dsp_base[core] == nullptr
        || bottom[core] == nullptr)
        return -1;

    std::lock_guard<std::mutex> guard(tx_mutex[core]);
    uint8_t* b = bottom[core];
    const uint32_t next = loadShared(b, C_Arm2DspNextOffset) % C_BulkSlots;
    const uint32_t mask = loadShared(b, C_Arm2DspMaskOffset);
    if (mask == 0xFFFFFFFFu)
    {
        countUp(b, C_TxAllBusyCountOffset);
        return -1;
    }
    if ((mask & (1u << next)) != 0)
    {
        countUp(b, C_TxSlotBusyCountOffset);
        storeShared(b, C_Arm2DspNextOffset, (next + 1) % C_BulkSlots);
        return -1;
    }
    const uint32_t length = packet[0];
    if (length == 0)
        return -1;
    if (length > C_BulkMaxWords)
    {
        // Cutting it to one slot would hand the DSP a packet whose length word lies about its
        // content; refuse it whole and keep the slot free.
        DebugMsg::print_console("DspBlkXfer_Arm2DspTx: packet of ", length, " words longer than a slot");
        return -1;
    }
    std::memcpy(arm2dsp_base[core] + static_cast<size_t>(next) * C_BulkSlotBytes, packet,
                static_cast<size_t>(length) * 4u);
    setMaskBit(b, C_Arm2DspMaskOffset, next);
    storeShared(b, C_Arm2DspNextOffset, (next + 1) % C_BulkSlots);
    return static_cast<int>(next);
}

int L3BulkTransfer::DspBlkXfer_Dsp2ArmRx(int core, uint32_t* packet)
{
    if (packet == nullptr || core < 0 || core >= C_CoreCount || dsp2arm_base[core] == nullptr
        || bottom[core] == nullptr)
        return C_BulkRxNone;

    std::lock_guard<std::mutex> guard(rx_mutex[core]);
    uint8_t* b = bottom[core];
    const uint32_t mask = loadShared(b, C_Dsp2ArmMaskOffset);
    if (mask == 0)
    {
        countUp(b, C_RxNoneReadyCountOffset);
        return C_BulkRxNoneReady;
    }
    const uint32_t next = loadShared(b, C_Dsp2ArmNextOffset) % C_BulkSlots;
    if ((mask & (1u << next)) == 0)
    {
        countUp(b, C_RxNotReadyCountOffset);
        return C_BulkRxNextNotReady;
    }
    const uint8_t* slot = dsp2arm_base[core] + static_cast<size_t>(next) * C_BulkSlotBytes;
    const uint32_t length = loadShared(slot, 0);
    int result = C_BulkRxNone;
    if (length > 0)
    {
        // A length beyond the slot gets the whole slot, which the caller's buffer holds.
        const size_t bytes = length > C_BulkMaxWords ? C_BulkSlotBytes : static_cast<size_t>(length) * 4u;
        std::memcpy(packet, slot, bytes);
        result = C_BulkRxCopied;
    }
    clearMaskBit(b, C_Dsp2ArmMaskOffset, next);
    storeShared(b, C_Dsp2ArmNextOffset, (next + 1) % C_BulkSlots);
    return result;
}

int L3BulkTransfer::checkValidPacket(const uint32_t* packet)
{
    const uint32_t length = packet[0];
    if (packet[1] > C_BulkMaxPacketType)
        return C_BulkPacketBadType;
    if (length > C_BulkMaxWords)
        return C_BulkPacketTooLong;
    if (length <= C_BulkPacketHeaderWords)
    {
        if (length == C_BulkPacketHeaderWords)
            return C_BulkPacketValid;
        std::printf("Invalid Packet : %d %d %d\n", C_BulkPacketBadRecords, 0, static_cast<int>(length));
        return C_BulkPacketBadRecords;
    }
    uint64_t sum = 0;
    uint32_t position = C_BulkPacketHeaderWords;
    while (position < length)
    {
        const uint32_t recordLength = packet[position];
        if (recordLength == 0)
            break;
        sum += recordLength;
        // A record that runs past the end ends the walk without a read beyond the packet.
        if (recordLength >= length - position)
            break;
        position += recordLength;
    }
    if (C_BulkPacketHeaderWords + sum == length)
        return C_BulkPacketValid;
    std::printf("Invalid Packet : %d %d %d\n", C_BulkPacketBadRecords, static_cast<int>(sum), static_cast<int>(length));
    return C_BulkPacketBadRecords;
}
