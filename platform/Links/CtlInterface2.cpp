#include "Links/CtlInterface2.h"

#include "Utility/Log.h"
#include "board/XDeviceIo.h"

#include <climits>
#include <fstream>
#include <iostream>

using namespace ctl_channel;

CtlInterface2::CtlInterface2()
{
    if (!create_segment(C_SegmentSize, segment))
        return;
    fd = segment.fd;
    base = segment.base;

    // The old engine must be gone before the new one starts: two engines would drain the
    // same ring A and fight over the pid file.
    stop_engine();

    if (!std::ifstream(C_EngineExecutable, std::ios::binary))
    {
        active = false;
        DebugMsg::print_console("Cannot start DravikControlDevice.");
        return;
    }
    if (dravik::io::runShell(C_EngineStartCommand) < 0)
    {
        // No shell could be run: nothing will drain ring A.
        active = false;
        DebugMsg::print_console("Cannot start DravikControlDevice.");
        return;
    }
    active = true;
    DebugMsg::print_console("Enabling Controller App ... ");
}

bool CtlInterface2::find_command(const std::string& target, uint64_t& packed)
{
    std::lock_guard<std::mutex> lock(mtx);
    const auto it = maps.command_map.find(target);
    if (it == maps.command_map.end())
        return false;
    packed = it->second;
    return true;
}

bool CtlInterface2::find_report_key(uint64_t packed, std::string& target)
{
    // A netlist load registers keys while the control handler forwards reports.
    std::lock_guard<std::mutex> lock(mtx);
    const auto it = maps.report_map.find(packed);
    if (it == maps.report_map.end())
        return false;
    target = it->second;
    return true;
}

uint32_t CtlInterface2::load_index(uint32_t offset) const
{
    // Acquire: the bytes the other side published before its index are visible after it.
    // Masked, so that a damaged index can never address outside its ring.
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(base + offset), __ATOMIC_ACQUIRE) & C_RingMask;
}

void CtlInterface2::store_index(uint32_t offset, uint32_t value)
{
    __atomic_store_n(reinterpret_cast<uint32_t*>(base + offset), value & C_RingMask, __ATOMIC_RELEASE);
}

uint8_t CtlInterface2::byte_at(uint32_t ringOffset, uint32_t position) const
{
    return base[ringOffset + (position & C_RingMask)];
}

uint32_t CtlInterface2::be32_at(uint32_t ringOffset, uint32_t position) const
{
    return (static_cast<uint32_t>(byte_at(ringOffset, position)) << 24)
           | (static_cast<uint32_t>(byte_at(ringOffset, position + 1)) << 16)
           | (static_cast<uint32_t>(byte_at(ringOffset, position + 2)) << 8)
           | static_cast<uint32_t>(byte_at(ringOffset, position + 3));
}

bool CtlInterface2::buffer_available(int n)
{
    if (base == nullptr)
        return false;
    if (n >= static_cast<int>(C_RingSize))
    {
        std::cout << "Message Size exceeded Max Length: " << n << "\n" << std::flush;
        return false;
    }
    const uint32_t readIndex = load_index(C_RingAReadIndex);
    const uint32_t writeIndex = load_index(C_RingAWriteIndex);
    if (readIndex == writeIndex)
        return true;
    if (n <= 0)
        return n == 0;
    // The last free byte stays unused, so that a full ring never looks empty.
    const uint32_t free = (readIndex - writeIndex - 1) & C_RingMask;
    return static_cast<uint32_t>(n) <= free;
}

bool CtlInterface2::write(bool wait, const ctl_comm_cmd_t& message)
{
    if (base == nullptr)
        return false;
    const int size = message.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(message.size());
    if (!buffer_available(size))
    {
        if (!wait || size >= static_cast<int>(C_RingSize))
            return false;
        if (!wait_for([this, size] { return buffer_available(size); }, "message to the controller dropped."))
            return false;
    }
    uint32_t position = load_index(C_RingAWriteIndex);
    for (uint8_t byte : message)
    {
        base[C_RingAOffset + position] = byte;
        position = (position + 1) & C_RingMask;
    }
    store_index(C_RingAWriteIndex, position);
    return true;
}

bool CtlInterface2::send_to_ctl(bool wait, ctl_comm_cmd_t& message)
{
    const uint32_t length = static_cast<uint32_t>(message.size());
    const uint8_t field[C_LengthFieldSize] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                              static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    message.insert(message.begin(), field, field + C_LengthFieldSize);
    return write(wait, message);
}

bool CtlInterface2::send_to_ctl(bool wait, bool write, const std::string& target, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mtx);
    if (!active)
        return false;
    const auto it = maps.command_map.find(target);
    if (it == maps.command_map.end())
        return false;
    const uint32_t word0 = static_cast<uint32_t>(it->second);
    const uint32_t word1 = static_cast<uint32_t>(it->second >> 32) | (write ? C_WriteFlag : 0u);
    ctl_comm_cmd_t message;
    message.reserve(C_HeaderSize + value.size() + 1);
    for (uint32_t word : {word0, word1})
        for (int shift = 24; shift >= 0; shift -= 8)
            message.push_back(static_cast<uint8_t>(word >> shift));
    message.insert(message.end(), value.begin(), value.end());
    message.push_back(0);
    return send_to_ctl(wait, message);
}

int CtlInterface2::msg_available()
{
    if (base == nullptr)
        return 0;
    uint32_t position = load_index(C_RingBReadIndex);
    const uint32_t writeIndex = load_index(C_RingBWriteIndex);
    uint32_t used = (writeIndex - position) & C_RingMask;
    int count = 0;
    // Only whole messages count: a length that runs past the written bytes is not one.
    while (used >= C_LengthFieldSize)
    {
        const uint32_t length = be32_at(C_RingBOffset, position);
        if (length > used - C_LengthFieldSize)
            break;
        ++count;
        position = (position + C_LengthFieldSize + length) & C_RingMask;
        used -= C_LengthFieldSize + length;
    }
    return count;
}

ctl_comm_cmd_t CtlInterface2::read(bool wait, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    if (base == nullptr)
        return {};
    const uint32_t readIndex = load_index(C_RingBReadIndex);
    if (readIndex == load_index(C_RingBWriteIndex))
    {
        if (!wait)
            return {};
        if (!wait_for([this, readIndex] { return readIndex != load_index(C_RingBWriteIndex); },
                      "nothing to read from the controller."))
            return {};
    }
    const uint32_t writeIndex = load_index(C_RingBWriteIndex);
    const uint32_t used = (writeIndex - readIndex) & C_RingMask;
    const uint32_t length = used >= C_LengthFieldSize ? be32_at(C_RingBOffset, readIndex) : 0;
    if (used < C_LengthFieldSize || length > used - C_LengthFieldSize)
    {
        // The engine never publishes part of a message: the ring is damaged. Reading on would
        // take bytes it never wrote and move the read index past its write index.
        DebugMsg::print_console("Damaged message from the controller (length ", length, ", ", used,
                                " bytes written): dropped.");
        store_index(C_RingBReadIndex, writeIndex);
        return {};
    }
    ctl_comm_cmd_t message(length);
    uint32_t position = (readIndex + C_LengthFieldSize) & C_RingMask;
    for (uint32_t i = 0; i < length; ++i)
    {
        message[i] = base[C_RingBOffset + position];
        position = (position + 1) & C_RingMask;
    }
    store_index(C_RingBReadIndex, position);
    // The NUL ends a value text; a header without value keeps all its bytes.
    if (message.size() > C_HeaderSize && message.back() == 0)
        message.pop_back();
    if (ok != nullptr)
        *ok = true;
    return message;
}
