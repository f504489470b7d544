#pragma once
// The host board's two simulated SHARC cores. Each is a thread that maps the same memory file
// as the daemon ($DRAVIK_ROOT/dev/mem, at the board's physical offsets) and behaves as the DSP
// firmware does: it leaves reset on the run request and reports "running" once it has its
// platform and sampling rate, consumes the command ring, answers reads in the reply ring with
// the request's words echoed, keeps a table of parameter values so that a read returns what
// was written, reports version, netlist state, memory use and the memory test, takes netlist
// images, and serves the bulk slots. It talks to the daemon only through that memory.
//
// Tests reach the cores through the accessors below (to look at what arrived and to make a
// core misbehave); the daemon never does.
#include "board/XSharcInterfaceLayout.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dravik::host
{
/** Ways a simulated core can be told to misbehave. */
enum class SharcFault
{
    /** Never leaves reset: the status word stays 0 after the run request. */
    NoBoot,
    /** Leaves reset but never reports "running" (status stays 1). */
    NoRun,
    /** Ignores the firmware-version query. */
    NoVersion,
    /** Answers every read with word 1 changed, so that no echo matches. */
    WrongEcho,
    /** Stops taking commands from the command ring, which then fills up. */
    StallCommands,
    /** Stops taking ARM-to-DSP bulk packets, so their slots stay busy. */
    BusySlots,
    /** Takes commands but answers no read at all. */
    Silent,
    /** Takes netlist images but reports the reset state afterwards. */
    RejectNetlist,
};

/** One record of a bulk packet that reached a core. */
struct SimBulkRecord
{
    uint32_t packetLength = 0;
    uint32_t packetType = 0;
    uint32_t recordLength = 0;
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t value = 0;
    std::vector<uint32_t> data;
};

class SimSharcCore
{
public:
    explicit SimSharcCore(int index);
    ~SimSharcCore();
    SimSharcCore(const SimSharcCore&) = delete;
    SimSharcCore& operator=(const SimSharcCore&) = delete;

    int index() const { return coreIndex; }

    /** Switches a fault on or off. When the core runs, returns once it has finished the pass
        it was in, so that everything the daemon does afterwards meets the new behaviour. */
    void setFault(SharcFault fault, bool on);
    bool hasFault(SharcFault fault) const;

    /** Leaves reads of one parameter of the system module (1023) unanswered, as a firmware
        that does not know the query would. */
    void setUnanswered(int parameter, bool on);

    /** The value the version query answers (the daemon shows it as "0" + lower-case hex). */
    void setVersion(uint32_t value);
    /** Usage answers: type 0 PMDA, 1 DMDA, 2 external memory. */
    void setUsage(int type, uint32_t value);
    /** The memory test's result and how long the test takes. */
    void setMemoryTest(uint32_t result, int durationMs);

    /** The parameter table, keyed by word 0 and word 1 without the write flag. */
    std::optional<uint32_t> parameter(uint32_t word0, uint32_t word1) const;
    /** Changes a value as the signal path would (a meter moving). */
    void setParameter(uint32_t word0, uint32_t word1, uint32_t value);

    /** The status word as the core last wrote it. */
    uint32_t status() const;
    /** The sampling rate and platform bits the daemon gave when the core started running. */
    uint32_t samplingRate() const;
    uint32_t platformBits() const;
    /** The configuration-unmute bit as the daemon set it (read from the control word). */
    bool unmuted() const;

    /** The last netlist image taken, and whether the core runs it. */
    std::vector<uint32_t> netlistImage() const;
    bool netlistRunning() const;
    /** How many netlist headers the core has received. */
    int netlistLoads() const;

    /** The commands the core has taken from its ring, in order (netlist words included): the
        last C_KeptCommands of them, so that a long run does not grow without end. */
    std::vector<comm_cmd_struct> commandsTaken() const;
    /** How many commands the core has taken in all. */
    size_t commandCount() const;
    static constexpr size_t C_KeptCommands = 65536;
    /** The bulk records the core has taken, in order (the last C_KeptCommands of them). */
    std::vector<SimBulkRecord> bulkRecords() const;
    /** Queues a DSP-to-ARM packet (whole, header included) for the daemon to receive. */
    void queueDsp2ArmPacket(std::vector<uint32_t> packet);

    /** Waits until the core has taken at least count commands; false after the time-out. */
    bool waitForCommands(size_t count, int timeoutMs) const;

private:
    friend class SimSharcBoard;
    void attach(uint8_t* commBlock, const uint8_t* arm2dsp, uint8_t* dsp2arm);
    void resetMemory();
    void start();
    void stop();
    void run();
    bool step();
    bool xtakeCommands();
    bool xtakeBulk();
    bool xsendBulk();
    void xhandle(const comm_cmd_struct& command);
    void xreply(uint32_t word0, uint32_t word1, uint32_t value);
    void xflushDelayedReplies();

    const int coreIndex;
    uint8_t* comm = nullptr;
    uint8_t* bottomStruct = nullptr;
    const uint8_t* arm2dspRegion = nullptr;
    uint8_t* dsp2armRegion = nullptr;

    std::atomic<uint32_t> faults{0};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> passes{0};
    std::thread worker;

    mutable std::mutex lock;
    mutable std::condition_variable progress;
    uint32_t versionValue = 0x410;
    uint32_t usage[3] = {35, 40, 12};
    uint32_t memoryTestResult = 0;
    int memoryTestMs = 20;
    std::map<uint64_t, uint32_t> parameters;
    std::set<int> unanswered;
    std::vector<uint32_t> image;
    uint32_t imageExpected = 0;
    bool loadingImage = false;
    bool netlistOk = false;
    int loads = 0;
    std::deque<comm_cmd_struct> taken;
    size_t takenCount = 0;
    std::deque<SimBulkRecord> records;
    std::deque<std::vector<uint32_t>> outgoing;
    uint32_t txSlot = 0;
    uint32_t rate = 0;
    uint32_t platform = 0;
    /** Replies due later (the memory test), with the time they are due. */
    struct Delayed
    {
        std::chrono::steady_clock::time_point due;
        comm_cmd_struct reply;
    };
    std::vector<Delayed> delayed;
    /** Replies that did not fit the full reply ring yet. */
    std::deque<comm_cmd_struct> pendingReplies;
};

/** Both simulated cores and the memory file they share with the daemon. */
class SimSharcBoard
{
public:
    /** The board of this process (one per process, created on first use, never destroyed, so
        that the daemon's mappings and threads never outlive it). */
    static SimSharcBoard& instance();

    /** Makes $DRAVIK_ROOT/dev/mem (a sparse file reaching every physical address the daemon
        maps), clears the communication blocks as a power-up does, and starts both core
        threads. False when the file cannot be made or mapped. Again on the same device root
        it only starts core threads that were stopped; on another root (a program that installs
        the board once more after changing DRAVIK_ROOT) the cores leave the old root's memory
        and are powered up on the new one's, with the faults and answers they were given. */
    bool start();
    /** Stops both core threads (the memory stays mapped). */
    void stop();
    /** Stops both cores, lets go of their memory and puts them back as they were made: no
        fault, the default answers, nothing taken. The next start() powers up a new board. */
    void powerOff();
    bool isStarted() const { return started; }

    SimSharcCore& core(int index) { return *cores[index]; }

private:
    SimSharcBoard();
    /** Stops the cores and unmaps the memory they ran on. */
    void release();

    bool started = false;
    /** The memory file the cores run on while started. */
    std::string mappedPath;
    uint8_t* l2 = nullptr;
    void* bulk[sharc::C_CoreCount][2] = {};
    std::unique_ptr<SimSharcCore> cores[sharc::C_CoreCount];
};

/** Starts the simulated cores for the host board; false when they cannot run. */
bool installSimulatedSharcCores();
} // namespace dravik::host
