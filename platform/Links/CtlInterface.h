#pragma once
// The first-generation form of the daemon's end of the control channel: the same segment name
// "/ctl_shm", the same start of the engine and the same key maps as CtlInterface2, but rings of
// 1024 fixed-size records (one value text of at most 1023 characters each) instead of byte
// rings. Kept beside CtlInterface2 for engines that speak this form; the daemon itself builds
// a CtlInterface2.
#include "Links/CtlInterfaceCommon.h"
#include "board/XCtlInterfaceLayout.h"

#include <cstdint>
#include <mutex>
#include <string>

/** One record of the first-generation rings, words in the processor's own byte order. */
struct ctl_comm_cmd_struct
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    /** Value text, NUL-terminated; empty for a read. */
    char value[ctl_channel::C_RecordValueSize] = {};
};
static_assert(sizeof(ctl_comm_cmd_struct) == ctl_channel::C_RecordSize, "record size shared with the engine");

class CtlInterface : public ctl_channel::ChannelEnd
{
public:
    /** Creates the segment anew, stops an engine left running and starts a new one. Active
        once the segment is mapped, even when the engine could not be started. */
    CtlInterface();

    /** Puts one record into ring A. Without wait a full ring drops it; with wait it waits
        until the engine has made room, and is given up only when the engine has ended. */
    bool write(bool wait, const ctl_comm_cmd_struct& record);
    /** Takes one record from ring B; an empty ring gives a zero record and ok false (without
        wait, or, with wait, when the engine has ended before it wrote one). The indices are
        taken modulo the ring, so that an index the other side leaves out of range never
        addresses a slot outside it. */
    ctl_comm_cmd_struct read(bool wait, bool* ok);
    /** write() when active, else false. */
    bool send_to_ctl(bool wait, const ctl_comm_cmd_struct& record);
    /** The value record (write) or read record of a controller key; false for an unknown key
        or an inactive channel. A value text is cut to 1023 characters. */
    bool send_to_ctl(bool wait, bool write, const std::string& target, const std::string& value);
    /** read() when active; else a zero record and ok left as it was. */
    ctl_comm_cmd_struct read_from_ctl(bool wait, bool* ok);
    /** Records waiting in ring B. */
    int ctl_msg_available();
    /** Prints the whole segment in hexadecimal on standard output. */
    void dump();

private:
    uint32_t load_index(uint32_t offset) const;
    void store_index(uint32_t offset, uint32_t value);
};
