#pragma once
// The parts of the daemon's end of the control channel that both channel forms share: the
// shared-memory segment the daemon owns, the stop of a control engine left running by an
// earlier daemon, the question whether an engine runs at all, the wait on the engine's side
// of a ring, and the state both channel ends keep (ChannelEnd).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ctl_channel
{
/** Word 1 in the upper and word 0 in the lower half, write flag clear. Each field is kept to
    its width (perm ID 10 bits, the others 8), so that an out-of-range value cannot spill into
    its neighbours or the write flag. */
uint64_t pack_command(int perm_id, int channel, int aux, int param);

/** The two maps between controller keys and packed commands. Not locked: the channel's mutex
    guards them. */
struct KeyMaps
{
    /** Every controller key of the netlist. */
    std::unordered_map<std::string, uint64_t> command_map;
    /** Keys of parameter kinds 1, 5 and 9: the values the engine reports back. */
    std::unordered_map<uint64_t, std::string> report_map;

    /** Registers one key: false for a key already registered (the first entry stays), for a
        packed command already reported under another key, and for fields the command words
        cannot carry (perm ID from 1023 on, which names the internal commands; channel, aux or
        param outside 0 to 255). */
    bool add(const std::string& target, int kind, int perm_id, int channel, int aux, int param);
    void clear();
};

/** The daemon's mapping of "/ctl_shm" and what it needs to remove only its own segment. */
struct SharedSegment
{
    int fd = -1;
    uint8_t* base = nullptr;
    size_t size = 0;
    /** Identity of the segment this process created; another daemon's or a later one's
        segment of the same name is never removed. */
    dev_t device = 0;
    ino_t inode = 0;
    bool owned = false;
};

/** Creates "/ctl_shm" anew (mode 0600, zeroed, the given size) and maps it shared. A segment
    of that name left by an earlier daemon is removed first, so that nobody else's mapping or
    permissions carry over. False, with nothing left open or mapped, on any failure. */
bool create_segment(size_t size, SharedSegment& segment);

/** Flushes and unmaps the mapping, closes the descriptor and removes the name, the last only
    when the name still refers to the segment this process created. */
void release_segment(SharedSegment& segment);

/** How long a stopped engine gets to end on SIGTERM before it is killed, and after that. */
constexpr int C_EngineTermWaitMs = 3000;
constexpr int C_EngineKillWaitMs = 1000;

/** The process number in the engine's pid file, when the text is one (digits around blanks,
    never 0, 1 or this process); -1 otherwise. */
pid_t parse_engine_pid(const char* text, size_t length);

/** True when the process runs and is the control engine. A process has ended when it is gone
    or only its zombie main thread is left; one whose main thread has ended while other threads
    run on still runs. */
bool is_engine_process(pid_t pid);

/** When the pid file "./tmp/DravikControlDevice.pid" can be read: says so on the console,
    sends SIGTERM to the process it names, but only when that process is the control engine,
    waits a bounded time for it to end (killing it when it does not), and removes the pid
    file. Without a pid file nothing happens. */
void stop_engine(int termWaitMs = C_EngineTermWaitMs, int killWaitMs = C_EngineKillWaitMs);

enum class EngineState
{
    Running,     // the pid file names a running control engine
    NotRunning,  // the pid file names no running control engine
    Unknown      // no pid file (yet): a just-started engine writes it a moment later
};
EngineState engine_state();

enum class WaitResult
{
    Ready,
    EngineGone,
    TimedOut
};

/** Waits until ready() answers true, sleeping between looks so that the waiting thread leaves
    the processor to the engine. Gives up when no engine was started, when the pid file shows
    that the engine has ended, or after limitMs (never, for C_NoWaitLimit). */
WaitResult wait_for_engine(const std::function<bool()>& ready, bool engineStarted, int limitMs);

/** Default limit of a wait for the engine: long enough for it to load a schematic, which
    keeps it from draining ring A for a while. */
constexpr int C_DefaultWaitLimitMs = 10000;
/** A wait that lasts as long as the engine runs. */
constexpr int C_NoWaitLimit = -1;

/** What both forms of the daemon's channel end (CtlInterface, CtlInterface2) keep the same
    way: the mapped segment, whose release ends the channel, the key maps under the channel's
    mutex, and the wait for the engine (bounded by the wait limit, which each form sets). Each
    form maps its segment, starts the engine and sets active in its constructor. */
class ChannelEnd
{
public:
    ChannelEnd(const ChannelEnd&) = delete;
    ChannelEnd& operator=(const ChannelEnd&) = delete;

    /** Whether the channel can be used; each form says when it is set. */
    bool is_active() const { return active; }

    /** The packed command of a controller parameter (pack_command). */
    static uint64_t pack_ctl_command(int perm_id, int channel, int aux, int param)
    {
        return pack_command(perm_id, channel, aux, param);
    }

    /** Registers one controller key under the mutex (KeyMaps::add): key → packed command, and
        for parameter kinds 1, 5 and 9 packed command → key. */
    bool add_to_map(const std::string& target, int kind, int perm_id, int channel, int aux, int param);
    /** Empties both maps. */
    void clear_map();

    /** The limit of a wait for the engine, in milliseconds (C_NoWaitLimit: none). */
    void set_wait_limit_ms(int limit) { wait_limit_ms = limit; }

protected:
    ChannelEnd() = default;
    /** Releases the segment. */
    ~ChannelEnd();

    /** Guards both maps and every write into ring A, from the room check to the new write
        index: the senders of internal commands hold it around their send_to_ctl. */
    std::mutex& channel_mutex() { return mtx; }

    /** wait_for_engine within the wait limit; when it gives up, a console line says why and
        what was given up. */
    bool wait_for(const std::function<bool()>& ready, const char* what);

    bool active = false;
    int fd = -1;
    uint8_t* base = nullptr;
    std::mutex mtx;
    KeyMaps maps;

    SharedSegment segment;
    int wait_limit_ms = C_DefaultWaitLimitMs;
};
} // namespace ctl_channel
