#pragma once
// The daemon's end of the control channel to the control engine DravikControlDevice: the
// shared-memory segment "/ctl_shm" with two byte rings of length-prefixed messages (ring A
// from the daemon to the engine, ring B back), the start of the engine, and the maps between
// controller target keys and their packed commands.
//
// Message on a ring: 4-byte big-endian length L, then word 0 and word 1 (big-endian), then
// L - 8 value bytes (value text and a NUL; nothing for an internal command; "2" for the
// engine's check reply). Each index has one writing side, which publishes it only after the
// bytes it covers, so a message is never seen half written.
#include "Links/CtlInterfaceCommon.h"
#include "board/XCtlInterfaceLayout.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/** One message: word 0, word 1 (4 bytes each, big-endian), then the value bytes. The length
    field is put in front only when it is sent; a message taken from ring B comes back without
    it. */
using ctl_comm_cmd_t = std::vector<uint8_t>;

class CtlInterface2 : public ctl_channel::ChannelEnd
{
public:
    /** Creates the segment anew, stops an engine left running and starts a new one. Active
        only when the segment is mapped and the engine was started. */
    CtlInterface2();

    /** The packed command of a registered key. */
    bool find_command(const std::string& target, uint64_t& packed);
    /** The key under which the engine's report of this packed command is stored (under the
        channel's mutex). */
    bool find_report_key(uint64_t packed, std::string& target);

    /** Whether a message of n bytes (length field included) fits into ring A now. */
    bool buffer_available(int n);
    /** Copies a message that already begins with its length field into ring A. Without wait a
        message that does not fit is dropped; with wait the engine gets a bounded time to make
        room, and a message is given up (with a console line) when the engine has ended or the
        time ran out. A message that can never fit is refused at once. */
    bool write(bool wait, const ctl_comm_cmd_t& message);
    /** Puts the 4-byte big-endian length in front of the message, then write(). */
    bool send_to_ctl(bool wait, ctl_comm_cmd_t& message);
    /** The value message of a controller key (under the channel's mutex): false when the
        channel is inactive or the key unknown, nothing sent then. */
    bool send_to_ctl(bool wait, bool write, const std::string& target, const std::string& value);

    /** Number of whole messages waiting in ring B; nothing is taken. */
    int msg_available();
    /** Takes the next message from ring B, without its length field and without the NUL that
        ends a value text.
        Without wait an empty ring gives an empty message and ok false; with wait the engine
        gets a bounded time to write. A length that runs past the bytes the engine wrote marks
        the ring as damaged: its content is dropped and ok is false. */
    ctl_comm_cmd_t read(bool wait, bool* ok);
    ctl_comm_cmd_t read_from_ctl(bool wait, bool* ok) { return read(wait, ok); }

    /** The limit of a wait for the engine, in milliseconds. */
    int get_wait_limit_ms() const { return wait_limit_ms; }

private:
    uint32_t load_index(uint32_t offset) const;
    void store_index(uint32_t offset, uint32_t value);
    uint8_t byte_at(uint32_t ringOffset, uint32_t position) const;
    uint32_t be32_at(uint32_t ringOffset, uint32_t position) const;
};
