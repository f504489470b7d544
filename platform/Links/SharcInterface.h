#pragma once
// The daemon's only link to the two SHARC DSP cores: the command ring (ARM to DSP), the reply
// ring (DSP to ARM) and the control and status words of each core's communication block in
// shared memory, and the maps from target keys to packed commands filled while a netlist is
// loaded.
#include "Links/DspBulkTransfer.h"
#include "board/XSharcInterfaceLayout.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

/** The process-wide DSP boot mode: 0, 1, 2 boot the cores; 3 memory test; 4 DSP boot off;
    99 not chosen yet (its value before main runs). */
extern int32_t nDspBootMode;

constexpr int32_t C_DspBootOff = 4;
constexpr int32_t C_DspBootMemoryTest = 3;
constexpr int32_t C_DspBootNotChosen = 99;

/** What the DSP side asks of the board logic. The board logic installs its implementation
    before the DSP message handler is first created; without one, the model counts as having
    no DSP platform. */
class IDspBoardServices
{
public:
    virtual ~IDspBoardServices() = default;
    /** The selected model's DSP platform number: 0 none, 1 or 2. */
    virtual int get_dsp_platform() = 0;
    /** The sampling-rate index: 1 for 96 kHz, 2 for 192 kHz, anything else 48 kHz. */
    virtual int get_sampling_rate() = 0;
    /** Refreshes the board watchdog during long DSP checks. */
    virtual void refresh_wdt() = 0;
};

class SharcInterface : public L3BulkTransfer
{
public:
    /** Installs the board services (not owned; null removes them). */
    static void SetBoardServices(IDspBoardServices* services);
    static IDspBoardServices* GetBoardServices();

    /** Maps the communication blocks, starts both cores, waits until they run and reads their
        firmware versions. Never fails outright: a failure leaves the cores inactive. */
    SharcInterface();
    ~SharcInterface();

    bool is_core_active(int core) const;

    /** Word 1 in the upper 32 bits, word 0 in the lower; the write flag is left clear. */
    static uint64_t pack_dsp_command(int module, int channel, int aux, int parameter);

    std::string get_dsp_version() const;

    /** Sets (true) or clears bit 30 of both cores' control words. */
    void set_config_unmute(bool unmute);

    /** Appends one command to the core's command ring. Without block, false at once when the
        ring is full; with block, waits (yielding, bounded) for a free slot and gives up with
        false and a console line when the core does not make room in time. */
    bool write(int core, bool block, const comm_cmd_struct& command);

    /** write() when the core is active, else false. */
    bool send_to_dsp(int core, bool block, const comm_cmd_struct& command);
    /** Keyed send: the key's packed command with bit 31 set for a write and cleared for a read,
        to the key's core; false for an unknown key or an inactive core. */
    bool send_to_dsp(bool block, bool write_flag, const std::string& key, int value);

    /** What became of a keyed send. Only a full ring can mend itself: the core frees its
        slots as it runs. */
    enum class KeyedSendResult
    {
        sent,
        /** The key has no command in the netlist maps. */
        no_command,
        /** The key's core does not run. */
        core_inactive,
        /** The key's core has no free slot in its command ring. */
        ring_full,
    };
    /** The keyed send of send_to_dsp, telling why a command did not go. */
    KeyedSendResult send_keyed_to_dsp(bool block, bool write_flag, const std::string& key, int value);

    /** Takes one reply from the core's reply ring (all zero when none). With wait, checks up to
        9 more times 10 ms apart, then prints "read_from_dsp timeout!". */
    comm_cmd_struct read(int core, bool wait, bool* success);
    /** read() when the core is active; otherwise zeros and the flag left untouched. */
    comm_cmd_struct read_from_dsp(int core, bool wait, bool* success);

    /** Number of replies waiting in the core's reply ring (used as a yes/no). */
    int dsp_msg_available(int core);

    void set_io_level(int channel, int level);
    void set_io_mute(int channel, int mute, int time);
    /** The ramp byte is not sent: the firmware takes the value 3. */
    void set_io_ramp(int channel, uint8_t ramp);

    /** Registers a netlist parameter. The module word carries the module ID in bits 0-11 and
        the core index in bits 12-15. False when the key was already registered or its reverse
        entry existed. */
    bool add_to_map(const std::string& key, int kind, int module_word, int channel, int aux, int parameter);
    /** Empties the command map and both reverse maps (core map and hardware reply maps stay). */
    void clear_map();

    /** Sends a text of hexadecimal digits (8 per data word) as one bulk packet of the given
        type to the key's core. True when the packet was placed in a slot. */
    bool bulk_send_to_dsp(int type, bool write_flag, const std::string& key, const std::string& hex);

    /** The bound of a blocking ring write. */
    static constexpr int C_BlockingWriteTimeoutMs = 2500;
    /** The bound of the wait for the cores to leave reset after the run request. */
    static constexpr int C_BootTimeoutMs = 5000;

protected:
    uint8_t core_active[sharc::C_CoreCount] = {0, 0};
    std::string version;
    int comm_fd = -1;
    uint8_t* comm_block[sharc::C_CoreCount] = {nullptr, nullptr};

    /** Guards the maps below and the keyed sends (lock order: after the DSP handler's busy
        and subscription mutexes). */
    std::mutex mtx;
    std::unordered_map<std::string, uint64_t> command_map;
    std::unordered_map<uint64_t, std::string> TargetIDMap1;
    std::unordered_map<uint64_t, std::string> TargetIDMap2;
    std::unordered_map<std::string, int> core_map;
    std::unordered_map<uint64_t, std::string> hw_reply_map[sharc::C_CoreCount];

    /** Reads the status word of a core (0 when its block is not mapped). */
    uint32_t status_word(int core) const;

private:
    bool xwrite(int core, bool block, const comm_cmd_struct& command);
    void xstart_cores();
    void xread_versions();

    /** Every writer of one command ring goes through this lock, the innermost of all: the
        DSP handler, the board logic's IO commands and the netlist load write into the same
        rings from different threads. */
    std::mutex ring_mutex[sharc::C_CoreCount];
};
