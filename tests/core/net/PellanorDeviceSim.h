#pragma once
// A simulated device of the Pellanor family for the tests of the Pellanor service: a TCP
// server on the device's port 10001 and UDP sockets on port 10002, speaking real frames built
// with the frame classes. It records every frame it receives and answers TCP requests as a
// device does: CPU commands with the command's reply code and the request's preset and
// sequence numbers, read segments from the image set for the transfer, DSP reads with the
// values it holds, PC data with a header. Scripts change the answer: a result code, busy
// answers, a wrong segment number, a short segment, a reply in two pieces, or any reply.
//
// Every net test runs in a network namespace of its own, so the fixed ports are free; the
// device address is on loopback (127.0.0.1 by default, any 127.x address works).
#include "identity/XPellanorDeviceID.h"
#include "pellanor/XPellanorMessage.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
/** One received frame, read field by field from its bytes. */
struct PellanorFrame
{
    std::vector<uint8_t> bytes;
    uint32_t length = 0; ///< L (the 32-bit one of an extended frame)
    bool extended = false;
    bool checksumValid = false;
    uint8_t portType = 0;
    uint8_t payloadType = 0;
    uint8_t resultCode = 0;
    std::array<uint8_t, 6> source {};
    std::array<uint8_t, 6> destination {};
    /** The CPU header (payload type 1 and 3). */
    uint16_t command = 0xFFFF;
    uint16_t preset = 0;
    uint16_t sequence = 0;
    /** Where a datagram came from (dotted address). */
    std::string fromAddress;

    /** The bytes after the CPU header up to the end of the frame's L (CPU body). */
    std::vector<uint8_t> body() const;
    /** The bytes from the payload's first byte up to L (DSP payloads). */
    std::vector<uint8_t> payload() const;

    /** Reads a whole frame (start byte to end byte). */
    static PellanorFrame parse(const uint8_t* bytes, size_t count);
};

class PellanorDeviceSim
{
public:
    static constexpr int C_tcpPort = 10001;
    static constexpr int C_udpPort = 10002;

    /** Listens on address:tcpPort and receives datagrams to address:udpPort and to the
        port's broadcast; a port of 0 leaves that side out. */
    explicit PellanorDeviceSim(std::string address = "127.0.0.1", int tcpPort = C_tcpPort, int udpPort = C_udpPort);
    ~PellanorDeviceSim();
    PellanorDeviceSim(const PellanorDeviceSim&) = delete;
    PellanorDeviceSim& operator=(const PellanorDeviceSim&) = delete;

    bool listening() const { return m_listening; }
    const std::string& address() const { return m_address; }

    // ---- The device's identity -------------------------------------------------------------
    std::array<uint8_t, 6> mac { { 0x02, 0x00, 0x00, 0x00, 0x00, 0x51 } };
    /** The 64-bit ID made of the MAC. */
    uint64_t deviceID() const;
    /** Fills the identity with the device's address, MAC and ID. */
    void describe(XDeviceID& identity) const;

    // ---- Script ----------------------------------------------------------------------------
    /** The next n requests are answered with result 20 (busy). */
    std::atomic<int> busyReplies { 0 };
    /** Result code of every answer when 0 or more (default behaviour otherwise). */
    std::atomic<int> resultCode { -1 };
    /** The result code of the request with this index (0 = first TCP request), when set. */
    std::atomic<int> failRequestIndex { -1 };
    std::atomic<int> failRequestResult { 5 };
    /** A read segment with this number is answered with the number plus one. */
    std::atomic<int> wrongSequenceAt { -1 };
    /** A read segment with this number is answered one byte short. */
    std::atomic<int> shortSegmentAt { -1 };
    /** Answers are written in two pieces: the first three bytes, a pause, the rest. */
    std::atomic<bool> splitReplies { false };
    /** Segment size of the firmware reads (0x0023): 512 or 4096. */
    std::atomic<int> firmwareSegmentSize { 512 };

    /** Any reply: a value replaces the default answer (an empty one sends nothing). */
    using Responder = std::function<std::optional<std::vector<uint8_t>>(const PellanorFrame&)>;
    void setResponder(Responder responder);
    /** The image a read transfer serves, by the transfer's read-data command. */
    void setReadImage(uint16_t readDataCommand, std::vector<uint8_t> image);
    /** The value of a DSP parameter by its perm ID; unknown ones read as 1000 + perm ID. */
    void setDSPValue(uint16_t permID, int32_t value);

    // ---- Records ---------------------------------------------------------------------------
    std::vector<PellanorFrame> requests();
    std::vector<PellanorFrame> datagrams();
    /** The commands of the CPU requests, in order. */
    std::vector<uint16_t> commands();
    size_t requestCount();
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    bool waitForDatagram(const std::function<bool(const PellanorFrame&)>& predicate,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    /** The data of the segments loaded with this load-data command, in arrival order. */
    std::vector<uint8_t> loaded(uint16_t loadDataCommand);
    /** Number of TCP connections accepted so far. */
    int connectionsAccepted() const { return m_accepted; }
    void clearRecords();

    // ---- Building frames -----------------------------------------------------------------
    /** Completes a frame from this device to the MAC (the request's source): port type 1,
        source MAC the device's, the result code, length and checksum. The frame's bytes. */
    std::vector<uint8_t> finish(XPellanorMessage& frame, const std::array<uint8_t, 6>& to, uint8_t result,
                                uint8_t portType = PellanorPortType_TCP) const;
    /** A CPU header frame answering the request with result. */
    std::vector<uint8_t> headerReply(const PellanorFrame& request, uint8_t result) const;
    /** Sends a datagram from the device to the address and port. */
    bool sendDatagram(const std::vector<uint8_t>& bytes, const std::string& to, int port);

private:
    void acceptLoop();
    void serve(int fd);
    void udpLoop(int fd);
    std::vector<uint8_t> answer(const PellanorFrame& request, size_t index);
    std::vector<uint8_t> defaultAnswer(const PellanorFrame& request, uint8_t result);
    void record(const PellanorFrame& frame, bool tcp);

    const std::string m_address;
    int m_listener = -1;
    int m_udpUnicast = -1;
    int m_udpBroadcast = -1;
    bool m_listening = false;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_accepted { 0 };
    std::thread m_acceptor;
    std::vector<std::thread> m_udpThreads;
    std::mutex m_connectionMutex;
    std::vector<std::thread> m_connections;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PellanorFrame> m_requests;
    std::vector<PellanorFrame> m_datagrams;
    std::map<uint16_t, std::vector<uint8_t>> m_loaded;
    std::map<uint16_t, std::vector<uint8_t>> m_readImages;
    std::map<uint16_t, int32_t> m_dspValues;
    Responder m_responder;
};
} // namespace dravik::test
