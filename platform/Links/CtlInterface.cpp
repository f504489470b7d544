#include "Links/CtlInterface.h"

#include "Utility/Log.h"
#include "board/XDeviceIo.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace ctl_channel;

namespace
{
constexpr uint32_t C_SlotMask = C_RecordSlots - 1;
}

CtlInterface::CtlInterface()
{
    // A record that waits for room or for the engine's answer waits as long as the engine
    // runs: one given up while the engine is busy (loading a schematic, say) would be lost.
    // The wait ends only when the engine has ended.
    wait_limit_ms = C_NoWaitLimit;
    if (!create_segment(C_RecordSegmentSize, segment))
        return;
    fd = segment.fd;
    base = segment.base;

    stop_engine();

    // This form starts the engine without looking for its executable first; the channel
    // counts as active once the segment is mapped.
    DebugMsg::print_console("Enabling Controller App ... ");
    if (dravik::io::runShell(C_EngineStartCommand) < 0)
        DebugMsg::print_console("Cannot start DravikControlDevice.");
    active = true;
}

uint32_t CtlInterface::load_index(uint32_t offset) const
{
    // Masked, so that a damaged index can never address a slot outside the ring.
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(base + offset), __ATOMIC_ACQUIRE) & C_SlotMask;
}

void CtlInterface::store_index(uint32_t offset, uint32_t value)
{
    __atomic_store_n(reinterpret_cast<uint32_t*>(base + offset), value & C_SlotMask, __ATOMIC_RELEASE);
}

bool CtlInterface::write(bool wait, const ctl_comm_cmd_struct& record)
{
    if (base == nullptr)
        return false;
    const auto full = [this] {
        return ((load_index(C_RecordRingAWriteIndex) + 1) & C_SlotMask) == load_index(C_RecordRingAReadIndex);
    };
    if (full())
    {
        if (!wait || !wait_for([&full] { return !full(); }, "record to the controller dropped."))
            return false;
    }
    const uint32_t writeIndex = load_index(C_RecordRingAWriteIndex);
    std::memcpy(base + C_RecordRingAOffset + writeIndex * C_RecordSize, &record, C_RecordSize);
    store_index(C_RecordRingAWriteIndex, writeIndex + 1);
    return true;
}

ctl_comm_cmd_struct CtlInterface::read(bool wait, bool* ok)
{
    ctl_comm_cmd_struct record;
    if (ok != nullptr)
        *ok = false;
    if (base == nullptr)
        return record;
    const auto empty = [this] {
        return load_index(C_RecordRingBReadIndex) == load_index(C_RecordRingBWriteIndex);
    };
    if (empty())
    {
        if (!wait || !wait_for([&empty] { return !empty(); }, "nothing to read from the controller."))
            return record;
    }
    const uint32_t readIndex = load_index(C_RecordRingBReadIndex);
    std::memcpy(&record, base + C_RecordRingBOffset + readIndex * C_RecordSize, C_RecordSize);
    // The engine's text may lack its NUL: the record handed on always ends in one.
    record.value[C_RecordValueSize - 1] = 0;
    store_index(C_RecordRingBReadIndex, readIndex + 1);
    if (ok != nullptr)
        *ok = true;
    return record;
}

bool CtlInterface::send_to_ctl(bool wait, const ctl_comm_cmd_struct& record)
{
    return active && write(wait, record);
}

bool CtlInterface::send_to_ctl(bool wait, bool write, const std::string& target, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mtx);
    const auto it = maps.command_map.find(target);
    if (it == maps.command_map.end())
        return false;
    ctl_comm_cmd_struct record;
    record.word0 = static_cast<uint32_t>(it->second);
    record.word1 = static_cast<uint32_t>(it->second >> 32);
    if (write)
    {
        record.word1 |= C_WriteFlag;
        const size_t length = value.size() < C_RecordValueSize - 1 ? value.size() : C_RecordValueSize - 1;
        std::memcpy(record.value, value.data(), length);
        record.value[length] = 0;
    }
    return send_to_ctl(wait, record);
}

ctl_comm_cmd_struct CtlInterface::read_from_ctl(bool wait, bool* ok)
{
    if (!active)
        return ctl_comm_cmd_struct{};
    return read(wait, ok);
}

int CtlInterface::ctl_msg_available()
{
    if (base == nullptr)
        return 0;
    return static_cast<int>((load_index(C_RecordRingBWriteIndex) - load_index(C_RecordRingBReadIndex)) & C_SlotMask);
}

void CtlInterface::dump()
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "DravikDSP Dump: ";
    if (base != nullptr)
    {
        text.reserve(text.size() + segment.size * 2 + 2);
        for (size_t i = 0; i < segment.size; ++i)
        {
            text += digits[base[i] >> 4];
            text += digits[base[i] & 0xF];
        }
    }
    text += "\r\n";
    std::cout << text << std::flush;
}
