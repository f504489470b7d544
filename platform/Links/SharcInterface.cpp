#include "Links/SharcInterface.h"

#include "Utility/Log.h"
#include "Utility/Util.h"
#include "board/XDeviceIo.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sstream>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace sharc;

int32_t nDspBootMode = C_DspBootNotChosen;

namespace
{
IDspBoardServices* g_boardServices = nullptr;

void sleepMs(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0)
    {
    }
}

void sleepUs(long us)
{
    timespec t{0, us * 1000L};
    ::nanosleep(&t, nullptr);
}

/** Waits for a condition on shared memory without burning the CPU the other side may need:
    a few yields first (the answer is usually there at once), then short sleeps, up to a
    deadline on the monotonic clock. */
template <typename Condition>
bool waitShared(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int spin = 0; spin < 64; ++spin)
    {
        if (condition())
            return true;
        ::sched_yield();
    }
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        sleepUs(100);
    }
    return condition();
}

std::string hexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

} // namespace

void SharcInterface::SetBoardServices(IDspBoardServices* services)
{
    g_boardServices = services;
}

IDspBoardServices* SharcInterface::GetBoardServices()
{
    return g_boardServices;
}

SharcInterface::SharcInterface()
{
    comm_fd = dravik::io::open("/dev/mem", O_RDWR | O_SYNC);
    if (comm_fd >= 0)
    {
        for (int core = 0; core < C_CoreCount; ++core)
        {
            void* p = ::mmap(nullptr, C_CommBlockLength, PROT_READ | PROT_WRITE, MAP_SHARED, comm_fd,
                             static_cast<off_t>(C_CommBlockPhys[core]));
            comm_block[core] = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        }
        if (comm_block[0] != nullptr && comm_block[1] != nullptr)
            xstart_cores();
    }
    if (comm_fd >= 0)
    {
        dravik::io::close(comm_fd);
        comm_fd = -1;
    }
}

SharcInterface::~SharcInterface()
{
    for (auto& block : comm_block)
    {
        if (block == nullptr)
            continue;
        ::msync(block, C_CommBlockLength, MS_SYNC);
        ::munmap(block, C_CommBlockLength);
        block = nullptr;
    }
}

uint32_t SharcInterface::status_word(int core) const
{
    if (core < 0 || core >= C_CoreCount || comm_block[core] == nullptr)
        return 0;
    return loadShared(comm_block[core], C_BottomOffset + C_StatusWordOffset);
}

void SharcInterface::xstart_cores()
{
    uint8_t* b1 = comm_block[0] + C_BottomOffset;
    uint8_t* b2 = comm_block[1] + C_BottomOffset;
    DebugMsg::print_console("Initial ready flag value: [", status_word(0), "] [", status_word(1), "]");

    if (nDspBootMode == C_DspBootOff)
    {
        DebugMsg::print_console("DSP boot disabled.");
        return;
    }
    IDspBoardServices* board = g_boardServices;
    const int platform = board != nullptr ? board->get_dsp_platform() : 0;
    if (nDspBootMode != C_DspBootMemoryTest && platform == 0)
    {
        DebugMsg::print_console("DSP Platform undefined.");
        nDspBootMode = C_DspBootOff;
        return;
    }

    const int rateIndex = board != nullptr ? board->get_sampling_rate() : 0;
    const uint32_t rate = rateIndex == 1 ? 96000u : rateIndex == 2 ? 192000u : 48000u;
    DebugMsg::print_console("test DSP RUN 6");
    for (uint8_t* b : {b1, b2})
        storeShared(b, C_ControlWordOffset, loadShared(b, C_ControlWordOffset) | C_ControlRunRequest);

    // The firmware gives no time for leaving reset; a core that never does must not hold the
    // daemon's start-up for ever.
    if (!waitShared([&] { return status_word(0) != 0 && status_word(1) != 0; }, C_BootTimeoutMs))
    {
        DebugMsg::print_console("Cores not started: [", status_word(0), "] [", status_word(1), "]");
        return;
    }

    const uint32_t platformBits = (platform == 1 || platform == 2) ? static_cast<uint32_t>(platform) : 1u;
    for (uint8_t* b : {b1, b2})
    {
        uint32_t control = loadShared(b, C_ControlWordOffset) | platformBits;
        control &= ~C_ControlUnmute;
        storeShared(b, C_ControlWordOffset, control);
        storeShared(b, C_SamplingRateOffset, rate);
    }
    DebugMsg::print_console("Ready flag prior to checking: [", status_word(0), "] [", status_word(1), "]");

    bool running = false;
    for (int i = 0; i < 2501; ++i)
    {
        if (status_word(0) == C_StatusRunning && status_word(1) == C_StatusRunning)
        {
            running = true;
            break;
        }
        sleepMs(1);
    }
    if (!running)
    {
        DebugMsg::print_console("Cores timeout: [", status_word(0), "] [", status_word(1), "]");
        return;
    }
    DebugMsg::print_console("Both cores are running: [", status_word(0), "] [", status_word(1), "]");
    xread_versions();
}

void SharcInterface::xread_versions()
{
    const uint64_t packed = pack_dsp_command(C_SystemModule, 0, 0, C_ParamVersion);
    comm_cmd_struct query;
    query.word0 = word0Of(packed);
    query.word1 = word1Of(packed);
    query.value = 0;

    std::string text[C_CoreCount];
    for (int core = 0; core < C_CoreCount; ++core)
    {
        write(core, true, query);
        bool answered = false;
        for (int i = 0; i < 1251 && !answered; ++i)
        {
            sleepMs(1);
            if (dsp_msg_available(core) == 0)
                continue;
            bool taken = false;
            const comm_cmd_struct reply = read(core, false, &taken);
            if (!taken)
                continue;
            answered = true;
            if (reply.value != 0 && reply.word0 == query.word0 && reply.word1 == query.word1)
            {
                core_active[core] = 1;
                text[core] = "0" + hexText(reply.value);
            }
            else
            {
                core_active[core] = 0;
                text[core] = "Inactive";
                DebugMsg::print_console("unexpected reply from core", core + 1);
            }
        }
        if (!answered)
        {
            DebugMsg::print_console("Core", core + 1, " cannot read version.");
            core_active[core] = 0;
            text[core] = "Inactive";
        }
    }
    version = text[0] == text[1] ? text[0].substr(0, 4) : std::string("Unknown");
    DebugMsg::print_console("DSP Version - CORE 1: ", text[0], "  CORE 2: ", text[1]);
}

bool SharcInterface::is_core_active(int core) const
{
    if (core < 0 || core >= C_CoreCount)
        return false;
    return core_active[core] != 0;
}

uint64_t SharcInterface::pack_dsp_command(int module, int channel, int aux, int parameter)
{
    return packCommand(module, channel, aux, parameter);
}

std::string SharcInterface::get_dsp_version() const
{
    return version;
}

void SharcInterface::set_config_unmute(bool unmute)
{
    for (uint8_t* block : comm_block)
    {
        if (block == nullptr)
            continue;
        const size_t offset = C_BottomOffset + C_ControlWordOffset;
        const uint32_t control = loadShared(block, offset);
        storeShared(block, offset, unmute ? (control | C_ControlUnmute) : (control & ~C_ControlUnmute));
    }
}

bool SharcInterface::write(int core, bool block, const comm_cmd_struct& command)
{
    if (core < 0 || core >= C_CoreCount || comm_block[core] == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(ring_mutex[core]);
    return xwrite(core, block, command);
}

bool SharcInterface::xwrite(int core, bool block, const comm_cmd_struct& command)
{
    uint8_t* base = comm_block[core];
    const uint32_t w = loadShared(base, C_CommandWriteIndexOffset) % C_RingSlots;
    const uint32_t next = (w + 1) % C_RingSlots;
    auto hasRoom = [&] { return loadShared(base, C_CommandReadIndexOffset) % C_RingSlots != next; };
    if (!hasRoom())
    {
        if (!block)
            return false;
        if (!waitShared(hasRoom, C_BlockingWriteTimeoutMs))
        {
            DebugMsg::print_console("Core", core + 1, " command ring full: write timed out");
            return false;
        }
    }
    uint8_t* slot = base + C_CommandRingOffset + static_cast<size_t>(w) * sizeof(comm_cmd_struct);
    storeShared(slot, 0, command.word0);
    storeShared(slot, 4, command.word1);
    storeShared(slot, 8, command.value);
    storeShared(base, C_CommandWriteIndexOffset, next);
    return true;
}

bool SharcInterface::send_to_dsp(int core, bool block, const comm_cmd_struct& command)
{
    if (!is_core_active(core))
        return false;
    return write(core, block, command);
}

bool SharcInterface::send_to_dsp(bool block, bool write_flag, const std::string& key, int value)
{
    return send_keyed_to_dsp(block, write_flag, key, value) == KeyedSendResult::sent;
}

SharcInterface::KeyedSendResult SharcInterface::send_keyed_to_dsp(bool block, bool write_flag, const std::string& key,
                                                                  int value)
{
    std::lock_guard<std::mutex> guard(mtx);
    const auto command = command_map.find(key);
    const auto core = core_map.find(key);
    if (command == command_map.end() || core == core_map.end())
        return KeyedSendResult::no_command;
    comm_cmd_struct cmd;
    cmd.word0 = word0Of(command->second);
    cmd.word1 = write_flag ? (word1Of(command->second) | C_WriteFlag) : (word1Of(command->second) & ~C_WriteFlag);
    cmd.value = static_cast<uint32_t>(value);
    if (!is_core_active(core->second))
        return KeyedSendResult::core_inactive;
    // An active core has its block mapped: a write that fails found no free slot.
    return write(core->second, block, cmd) ? KeyedSendResult::sent : KeyedSendResult::ring_full;
}

comm_cmd_struct SharcInterface::read(int core, bool wait, bool* success)
{
    comm_cmd_struct reply;
    if (core < 0 || core >= C_CoreCount || comm_block[core] == nullptr)
    {
        if (success != nullptr)
            *success = false;
        return reply;
    }
    uint8_t* base = comm_block[core];
    for (int check = 0;; ++check)
    {
        const uint32_t r = loadShared(base, C_ReplyReadIndexOffset) % C_RingSlots;
        const uint32_t w = loadShared(base, C_ReplyWriteIndexOffset) % C_RingSlots;
        if (r != w)
        {
            const uint8_t* slot = base + C_ReplyRingOffset + static_cast<size_t>(r) * sizeof(comm_cmd_struct);
            reply.word0 = loadShared(slot, 0);
            reply.word1 = loadShared(slot, 4);
            reply.value = loadShared(slot, 8);
            storeShared(base, C_ReplyReadIndexOffset, (r + 1) % C_RingSlots);
            if (success != nullptr)
                *success = true;
            return reply;
        }
        if (!wait || check == 9)
            break;
        sleepMs(10);
    }
    if (wait)
        DebugMsg::print_console("read_from_dsp timeout!");
    if (success != nullptr)
        *success = false;
    return comm_cmd_struct{};
}

comm_cmd_struct SharcInterface::read_from_dsp(int core, bool wait, bool* success)
{
    if (!is_core_active(core))
        return comm_cmd_struct{};
    return read(core, wait, success);
}

int SharcInterface::dsp_msg_available(int core)
{
    if (core < 0 || core >= C_CoreCount || comm_block[core] == nullptr)
        return 0;
    const int r = static_cast<int>(loadShared(comm_block[core], C_ReplyReadIndexOffset) % C_RingSlots);
    const int w = static_cast<int>(loadShared(comm_block[core], C_ReplyWriteIndexOffset) % C_RingSlots);
    if (r == w)
        return 0;
    if ((w + 1) % static_cast<int>(C_RingSlots) == r)
        return static_cast<int>(C_RingSlots);
    return w > r ? w - r : w - r + static_cast<int>(C_RingSlots);
}

namespace
{
comm_cmd_struct ioCommand(int parameter, int channel, uint32_t value)
{
    const uint64_t packed = packCommand(C_SystemModule, channel & 0xFF, 0, parameter);
    comm_cmd_struct cmd;
    cmd.word0 = word0Of(packed);
    cmd.word1 = word1Of(packed) | C_WriteFlag;
    cmd.value = value;
    return cmd;
}
} // namespace

void SharcInterface::set_io_level(int channel, int level)
{
    if (is_core_active(0))
        write(0, false, ioCommand(C_ParamIoLevel, channel, static_cast<uint32_t>(level)));
}

void SharcInterface::set_io_mute(int channel, int mute, int time)
{
    if (is_core_active(0))
        write(0, false, ioCommand(C_ParamIoMute, channel, static_cast<uint32_t>(mute | (time << 1))));
}

void SharcInterface::set_io_ramp(int channel, uint8_t)
{
    if (is_core_active(0))
        write(0, false, ioCommand(C_ParamIoRamp, channel, 3u));
}

bool SharcInterface::add_to_map(const std::string& key, int kind, int module_word, int channel, int aux, int parameter)
{
    const int coreIndex = (module_word >> 12) & 0xF;
    const uint64_t packed = pack_dsp_command(module_word & 0xFFF, channel, aux, parameter);
    std::lock_guard<std::mutex> guard(mtx);
    core_map[key] = coreIndex;
    if (!command_map.emplace(key, packed).second)
        return false;
    if (kind == 1 || kind == 5 || kind == 9)
    {
        if (coreIndex == 0)
            return TargetIDMap1.emplace(packed, key).second;
        if (coreIndex == 1)
            return TargetIDMap2.emplace(packed, key).second;
    }
    return true;
}

void SharcInterface::clear_map()
{
    std::lock_guard<std::mutex> guard(mtx);
    command_map.clear();
    TargetIDMap1.clear();
    TargetIDMap2.clear();
}

bool SharcInterface::bulk_send_to_dsp(int type, bool write_flag, const std::string& key, const std::string& hex)
{
    std::lock_guard<std::mutex> guard(mtx);
    const auto command = command_map.find(key);
    const auto core = core_map.find(key);
    if (command == command_map.end() || core == core_map.end())
        return false;
    const int coreIndex = core->second;
    if (!is_core_active(coreIndex) || l3_bulk_active(coreIndex) == 0)
        return false;

    const size_t n = hex.size() / 8;
    if (n + C_BulkPacketHeaderWords + C_BulkRecordHeaderWords > C_BulkMaxWords)
    {
        DebugMsg::print_console("bulk_send_to_dsp: ", n, " data words do not fit one slot");
        return false;
    }
    std::vector<uint32_t> packet;
    packet.reserve(n + 9);
    packet.push_back(static_cast<uint32_t>(n + 9));
    packet.push_back(static_cast<uint32_t>(type));
    packet.push_back(static_cast<uint32_t>(n + 7));
    packet.push_back(word0Of(command->second));
    packet.push_back(write_flag ? (word1Of(command->second) | C_WriteFlag) : word1Of(command->second));
    packet.push_back(static_cast<uint32_t>(n));
    packet.push_back(0);
    packet.push_back(0);
    packet.push_back(0);
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t word = 0;
        for (size_t pair = 0; pair < 4; ++pair)
            word = word << 8 | Util::hextobyte(hex[8 * i + 2 * pair], hex[8 * i + 2 * pair + 1]);
        packet.push_back(word);
    }
    return DspBlkXfer_Arm2DspTx(coreIndex, packet.data()) != -1;
}
