#include "engine/CtlInterface2.h"

#include "foundation/XLogger.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

using namespace ctl_channel;

namespace ctl_engine
{
CtlInterface2::CtlInterface2(const char* name)
{
    fd = ::shm_open(name, O_RDWR, 0666);
    if (fd < 0)
    {
        std::printf("Could not open shared memory device\r");
        std::fflush(stdout);
        return;
    }
    void* mapped = ::mmap(nullptr, C_SegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
    {
        std::printf("CTL shared memory mapping failed: %d\r\n", errno);
        std::fflush(stdout);
        return;
    }
    base = static_cast<uint8_t*>(mapped);
    std::printf("CTL shared memory mapped\r");
    std::fflush(stdout);
}

CtlInterface2::~CtlInterface2()
{
    if (base != nullptr)
    {
        ::msync(base, C_SegmentSize, MS_SYNC);
        ::munmap(base, C_SegmentSize);
    }
    if (fd >= 0)
        ::close(fd);
}

uint32_t CtlInterface2::load_index(uint32_t offset) const
{
    // Acquire: the bytes the daemon wrote before it stored its index are seen after it. Masked,
    // so that a damaged index never addresses outside its ring.
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(base + offset), __ATOMIC_ACQUIRE) & C_RingMask;
}

void CtlInterface2::store_index(uint32_t offset, uint32_t value)
{
    // Release: the daemon sees the frame's bytes before the index that covers them.
    __atomic_store_n(reinterpret_cast<uint32_t*>(base + offset), value & C_RingMask, __ATOMIC_RELEASE);
}

uint32_t CtlInterface2::be32_at(uint32_t ringOffset, uint32_t position) const
{
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i)
        word = (word << 8) | base[ringOffset + ((position + i) & C_RingMask)];
    return word;
}

bool CtlInterface2::buffer_available(size_t n)
{
    if (base == nullptr || n > C_RingMask)
        return false;
    const uint32_t readIndex = load_index(C_RingBReadIndex);
    const uint32_t writeIndex = load_index(C_RingBWriteIndex);
    if (readIndex == writeIndex)
        return true;
    // One byte always stays free, so that a full ring never looks empty.
    return n <= ((readIndex - writeIndex - 1) & C_RingMask);
}

bool CtlInterface2::write(bool blocking, const ctl_comm_cmd_t& frame)
{
    if (base == nullptr || frame.size() > C_RingMask)
        return false;
    std::lock_guard<std::mutex> lock(writerLock);
    while (!buffer_available(frame.size()))
        if (!blocking)
            return false;
    const uint32_t position = put_ring_b(load_index(C_RingBWriteIndex), frame.data(), frame.size());
    store_index(C_RingBWriteIndex, position);
    return true;
}

uint32_t CtlInterface2::put_ring_b(uint32_t position, const uint8_t* bytes, size_t count)
{
    // At most two copies: up to the ring's end, then from its start.
    const size_t first = std::min<size_t>(count, C_RingSize - position);
    if (first > 0)
        std::memcpy(base + C_RingBOffset + position, bytes, first);
    if (count > first)
        std::memcpy(base + C_RingBOffset, bytes + first, count - first);
    return static_cast<uint32_t>((position + count) & C_RingMask);
}

bool CtlInterface2::send_report_to_cpu(uint32_t word0, uint32_t word1, const char* text, size_t length)
{
    report_batch batch(*this);
    return batch.send(word0, word1, text, length);
}

CtlInterface2::report_batch::report_batch(CtlInterface2& owner) : channel(owner), lock(owner.writerLock)
{
    if (channel.base == nullptr)
        return;
    start = position = channel.load_index(C_RingBWriteIndex);
    publish_and_measure();
}

CtlInterface2::report_batch::~report_batch()
{
    if (channel.base != nullptr && position != start)
        channel.store_index(C_RingBWriteIndex, position);
}

void CtlInterface2::report_batch::publish_and_measure()
{
    if (position != start)
    {
        channel.store_index(C_RingBWriteIndex, position);
        start = position;
    }
    // As buffer_available: one byte always stays free, so that a full ring never looks empty.
    room = (channel.load_index(C_RingBReadIndex) - position - 1) & C_RingMask;
}

bool CtlInterface2::report_batch::send(uint32_t word0, uint32_t word1, const char* text, size_t length)
{
    constexpr size_t C_fixed = C_LengthFieldSize + C_HeaderSize;
    const size_t frameLength = C_fixed + length + 1;
    if (channel.base == nullptr || frameLength > C_RingMask)
        return false;
    if (frameLength > room)
    {
        // The daemon may have taken frames since the room was measured.
        publish_and_measure();
        if (frameLength > room)
            return false;
    }
    const auto payloadLength = static_cast<uint32_t>(frameLength - C_LengthFieldSize);
    const uint8_t head[C_fixed] = {static_cast<uint8_t>(payloadLength >> 24), static_cast<uint8_t>(payloadLength >> 16),
                                   static_cast<uint8_t>(payloadLength >> 8),  static_cast<uint8_t>(payloadLength),
                                   static_cast<uint8_t>(word0 >> 24),         static_cast<uint8_t>(word0 >> 16),
                                   static_cast<uint8_t>(word0 >> 8),          static_cast<uint8_t>(word0),
                                   static_cast<uint8_t>(word1 >> 24),         static_cast<uint8_t>(word1 >> 16),
                                   static_cast<uint8_t>(word1 >> 8),          static_cast<uint8_t>(word1)};
    if (position + frameLength <= C_RingSize)
    {
        // Most frames lie before the ring's end: written in place.
        uint8_t* at = channel.base + C_RingBOffset + position;
        std::memcpy(at, head, C_fixed);
        if (length > 0)
            std::memcpy(at + C_fixed, text, length);
        at[C_fixed + length] = 0;
        position = static_cast<uint32_t>((position + frameLength) & C_RingMask);
    }
    else
    {
        const uint8_t end = 0;
        position = channel.put_ring_b(position, head, C_fixed);
        position = channel.put_ring_b(position, reinterpret_cast<const uint8_t*>(text), length);
        position = channel.put_ring_b(position, &end, 1);
    }
    room -= static_cast<uint32_t>(frameLength);
    return true;
}

bool CtlInterface2::send_to_cpu(bool blocking, ctl_comm_cmd_t& message)
{
    const uint32_t length = static_cast<uint32_t>(message.size());
    const uint8_t field[C_LengthFieldSize] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                              static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    message.insert(message.begin(), field, field + C_LengthFieldSize);
    return write(blocking, message);
}

int CtlInterface2::msg_available()
{
    if (base == nullptr)
        return 0;
    uint32_t position = load_index(C_RingAReadIndex);
    uint32_t used = (load_index(C_RingAWriteIndex) - position) & C_RingMask;
    int count = 0;
    while (used > 0)
    {
        ++count;
        const uint32_t length = used >= C_LengthFieldSize ? be32_at(C_RingAOffset, position) : 0;
        if (used < C_LengthFieldSize || length > used - C_LengthFieldSize)
            break; // damaged: the read that reaches it drops the ring's content
        position = (position + C_LengthFieldSize + length) & C_RingMask;
        used -= C_LengthFieldSize + length;
    }
    return count;
}

ctl_comm_cmd_t CtlInterface2::read(bool blocking, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    if (base == nullptr)
        return {};
    const uint32_t readIndex = load_index(C_RingAReadIndex);
    uint32_t writeIndex = load_index(C_RingAWriteIndex);
    while (readIndex == writeIndex)
    {
        if (!blocking)
            return {};
        writeIndex = load_index(C_RingAWriteIndex);
    }
    const uint32_t used = (writeIndex - readIndex) & C_RingMask;
    const uint32_t length = used >= C_LengthFieldSize ? be32_at(C_RingAOffset, readIndex) : 0;
    if (used < C_LengthFieldSize || length > used - C_LengthFieldSize)
    {
        // The daemon stores its index only after a whole frame: this is not one. Reading on
        // would take bytes it never wrote and run the read index past its write index.
        XLogger::Xlog(XLOG_ERROR, "CtlInterface2::read : damaged frame from the daemon (length " + juce::String(length)
                                      + ", " + juce::String(used) + " bytes written), ring dropped");
        store_index(C_RingAReadIndex, writeIndex);
        return {};
    }
    ctl_comm_cmd_t message(length);
    uint32_t position = (readIndex + C_LengthFieldSize) & C_RingMask;
    for (uint32_t i = 0; i < length; ++i)
    {
        message[i] = base[C_RingAOffset + position];
        position = (position + 1) & C_RingMask;
    }
    store_index(C_RingAReadIndex, position);
    if (ok != nullptr)
        *ok = true;
    return message;
}
} // namespace ctl_engine
