#pragma once
// A control channel segment as the daemon makes it, under a name of the test's own (so that
// tests running side by side never share one), with the daemon's side of both rings: frames
// put into ring A and taken from ring B byte for byte, at any index.
#include "TestSupport.h"
#include "board/XCtlInterfaceLayout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dravik::test
{
class DaemonSideSegment
{
public:
    DaemonSideSegment() : name("/ctl_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++))
    {
        ::shm_unlink(name.c_str());
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 && ::ftruncate(fd, ctl_channel::C_SegmentSize) == 0)
        {
            void* mapped = ::mmap(nullptr, ctl_channel::C_SegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED)
                base = static_cast<uint8_t*>(mapped);
        }
    }
    ~DaemonSideSegment()
    {
        if (base != nullptr)
            ::munmap(base, ctl_channel::C_SegmentSize);
        if (fd >= 0)
            ::close(fd);
        ::shm_unlink(name.c_str());
    }
    DaemonSideSegment(const DaemonSideSegment&) = delete;
    DaemonSideSegment& operator=(const DaemonSideSegment&) = delete;

    bool ok() const { return base != nullptr; }
    const char* segmentName() const { return name.c_str(); }

    uint32_t index(uint32_t offset) const
    {
        return __atomic_load_n(reinterpret_cast<const uint32_t*>(base + offset), __ATOMIC_ACQUIRE);
    }
    void setIndex(uint32_t offset, uint32_t value)
    {
        __atomic_store_n(reinterpret_cast<uint32_t*>(base + offset), value, __ATOMIC_RELEASE);
    }
    /** Both indexes of a ring at one position: an empty ring whose next frame starts there. */
    void startRingAAt(uint32_t position)
    {
        setIndex(ctl_channel::C_RingAReadIndex, position);
        setIndex(ctl_channel::C_RingAWriteIndex, position);
    }
    void startRingBAt(uint32_t position)
    {
        setIndex(ctl_channel::C_RingBReadIndex, position);
        setIndex(ctl_channel::C_RingBWriteIndex, position);
    }

    /** Raw bytes into ring A at its write index, then the new write index. */
    void putRaw(const std::vector<uint8_t>& bytes)
    {
        uint32_t position = index(ctl_channel::C_RingAWriteIndex);
        for (uint8_t b : bytes)
        {
            base[ctl_channel::C_RingAOffset + position] = b;
            position = (position + 1) & ctl_channel::C_RingMask;
        }
        setIndex(ctl_channel::C_RingAWriteIndex, position);
    }
    /** One frame into ring A: its length field, then the payload. */
    void put(const std::vector<uint8_t>& payload)
    {
        const uint32_t n = static_cast<uint32_t>(payload.size());
        std::vector<uint8_t> frame{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                   static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        frame.insert(frame.end(), payload.begin(), payload.end());
        putRaw(frame);
    }

    /** Every byte waiting in ring B (length fields included), taken. */
    std::vector<uint8_t> takeRingB()
    {
        std::vector<uint8_t> bytes;
        uint32_t position = index(ctl_channel::C_RingBReadIndex);
        const uint32_t end = index(ctl_channel::C_RingBWriteIndex);
        while (position != end)
        {
            bytes.push_back(base[ctl_channel::C_RingBOffset + position]);
            position = (position + 1) & ctl_channel::C_RingMask;
        }
        setIndex(ctl_channel::C_RingBReadIndex, position);
        return bytes;
    }

private:
    static int& counter()
    {
        static int value = 0;
        return value;
    }

    std::string name;
    int fd = -1;
    uint8_t* base = nullptr;
};
} // namespace dravik::test
