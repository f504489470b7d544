#pragma once
// The engine's end of the control channel "/ctl_shm" to the daemon: ring A brings the daemon's
// internal commands and value writes, ring B takes the engine's check answers and value
// reports back. Layout, frame and command words: board/XCtlInterfaceLayout.h, which the
// daemon's end takes as well.
//
// The daemon owns the segment: it creates it, and it makes the next engine's segment before
// it stops the old engine. The engine therefore only opens and maps it, and never removes the
// name: an engine ending late would otherwise take away its successor's channel.
//
// Kept in a namespace of its own: the daemon's end carries the same class name, and a program
// or test that links both libraries must not mix them up.
#include "board/XCtlInterfaceLayout.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ctl_engine
{
/** The payload of one frame: word 0, word 1 (big-endian), then the value bytes. */
using ctl_comm_cmd_t = std::vector<uint8_t>;

class CtlInterface2
{
public:
    /** Opens the existing segment read-write (never creating it) and maps it. The name is the
        board's "/ctl_shm"; tests give a name of their own. */
    explicit CtlInterface2(const char* name = ctl_channel::C_ShmName);
    /** Flushes and unmaps the mapping and closes the descriptor; the name stays. */
    ~CtlInterface2();
    CtlInterface2(const CtlInterface2&) = delete;
    CtlInterface2& operator=(const CtlInterface2&) = delete;

    bool is_mapped() const { return base != nullptr; }

    /** Whether a frame of n bytes (length field included) fits into ring B now. */
    bool buffer_available(size_t n);
    /** Copies a frame that already begins with its length field into ring B. Without blocking
        a frame that does not fit is refused at once; with blocking it is retried until it
        fits. A frame that can never fit is refused either way. */
    bool write(bool blocking, const ctl_comm_cmd_t& frame);
    /** Puts the 4-byte big-endian length in front of the message (changing it), then write(). */
    bool send_to_cpu(bool blocking, ctl_comm_cmd_t& message);
    /** Sends one value report without blocking: the same frame send_to_cpu makes of word 0,
        word 1 (big-endian), the text and one zero byte, framed straight into ring B without
        building the message first. False when it does not fit now. */
    bool send_report_to_cpu(uint32_t word0, uint32_t word1, const char* text, size_t length);

    /** The reports of one pass into ring B under one hold of the writer lock: each frame is the
        one send_report_to_cpu makes and is refused alike when it does not fit, but the room is
        looked up again only when a frame needs more than was free, and the daemon sees the
        frames when the batch ends (or when the room is looked up again). */
    class report_batch
    {
    public:
        explicit report_batch(CtlInterface2& channel);
        ~report_batch();
        report_batch(const report_batch&) = delete;
        report_batch& operator=(const report_batch&) = delete;
        bool send(uint32_t word0, uint32_t word1, const char* text, size_t length);

    private:
        /** Stores the write index when frames were added, then the room the daemon left. */
        void publish_and_measure();

        CtlInterface2& channel;
        std::lock_guard<std::mutex> lock;
        uint32_t start = 0;
        uint32_t position = 0;
        uint32_t room = 0;
    };

    /** The next frame's payload from ring A. Without blocking an empty ring gives an empty
        message and ok false. A length running past the bytes the daemon wrote means the ring
        is damaged: its content is dropped (logged) and ok is false. */
    ctl_comm_cmd_t read(bool blocking, bool* ok = nullptr);
    ctl_comm_cmd_t read_from_cpu(bool blocking, bool* ok = nullptr) { return read(blocking, ok); }
    /** The number of frames waiting in ring A; a damaged frame counts as one, so that the
        reads of a tick reach it and drop it. */
    int msg_available();

private:
    uint32_t load_index(uint32_t offset) const;
    void store_index(uint32_t offset, uint32_t value);
    uint32_t be32_at(uint32_t ringOffset, uint32_t position) const;
    /** Copies bytes into ring B from position on, wrapping at its end; the position after them. */
    uint32_t put_ring_b(uint32_t position, const uint8_t* bytes, size_t count);

    int fd = -1;
    uint8_t* base = nullptr;
    /** Serialises the writers of ring B (the check answer, the controller's reports) from the
        room check to the store of the write index. */
    std::mutex writerLock;
};
} // namespace ctl_engine
