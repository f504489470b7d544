/*
 * Plays a device on real sockets and keeps what it was sent. One thread accepts TCP connections,
 * each connection gets a thread that cuts the byte stream into frames, and each UDP socket has a
 * thread that only records. A TCP frame is parsed, answered by a script setting or the default
 * behaviour, recorded, and only then replied to. The records, images, DSP values and responder are
 * shared with the test's thread under m_mutex, and m_changed wakes the waiting calls. The
 * connection list has a mutex of its own, and the loops poll with a short timeout to notice
 * m_stopping.
 */
#include "PellanorDeviceSim.h"

#include "parameter/XDSPOrvaneParameterID.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "pellanor/XPellanorDSPMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace dravik::test
{
namespace
{
// Reads a big-endian 16-bit number: the bytes 0x01 0x2C give 300. The caller makes sure two bytes
// are there.
uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t u32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, so a first byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Repeats send until all bytes are out, as a stream socket may take only part of them. False means
// an error, with some bytes perhaps already sent.
bool sendAll(int fd, const uint8_t* data, size_t count)
{
    for (size_t done = 0; done < count;)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test process.
        const ssize_t sent = ::send(fd, data + done, count - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Opens a datagram socket bound to the address (network byte order) and port, or returns -1.
// Address reuse has to be set before bind, because this port is bound more than once.
int udpSocket(in_addr_t address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

/** The segment size of a read-data command; 0 for any other command. */
int readSegmentSize(uint16_t command, int firmwareSegmentSize)
{
    switch (command)
    {
        case PellanorCPU_NetlistReadData:
        case PellanorCPU_PanelMiniReadData: return 1024;
        case PellanorCPU_SchematicReadData:
        case PellanorCPU_3rdPartyConfigReadData:
        case PellanorCPU_PresetReadData: return 512;
        case PellanorCPU_FirmwareReadData: return firmwareSegmentSize;
        default: return 0;
    }
}

bool isLoadData(uint16_t command)
{
    switch (command)
    {
        case PellanorCPU_NetlistLoadData:
        case PellanorCPU_SchematicLoadData:
        case PellanorCPU_FirmwareLoadData:
        case PellanorCPU_PresetLoadData:
        case PellanorCPU_PanelMiniLoadData:
        case PellanorCPU_3rdPartyConfigLoadData:
        case PellanorCPU_FileLoadData: return true;
        default: return false;
    }
}

// Picks the frame class by segment size alone, so panel data travels in the netlist class and
// every 512-byte kind in the preset class. The caller loads the real command afterwards.
std::unique_ptr<XPellanorCPUDataLoadMessage> dataMessage(int segmentSize)
{
    switch (segmentSize)
    {
        case 1024: return std::make_unique<XPellanorCPUNetlistLoadMessage>();
        case 4096: return std::make_unique<XPellanorCPUZipFirmwareLoadMessage>();
        default: return std::make_unique<XPellanorCPUPresetLoadMessage>();
    }
}
} // namespace

// ---- PellanorFrame ------------------------------------------------------------------------------

PellanorFrame PellanorFrame::parse(const uint8_t* bytes, size_t count)
{
    // Frames under 20 bytes return with only the bytes filled, which leaves checksumValid false
    // and command at 0xFFFF.
    PellanorFrame frame;
    frame.bytes.assign(bytes, bytes + count);
    if (count < 20)
        return frame;
    frame.length = u16(bytes + 1);
    // A 16-bit length of 0xFFFF marks an extended frame, whose real length is the 32-bit number at
    // offset 21; hence the 25 bytes needed.
    if (frame.length == 0xFFFF && count >= 25)
    {
        frame.extended = true;
        frame.length = u32(bytes + 21);
    }
    frame.portType = bytes[4];
    std::memcpy(frame.source.data(), bytes + 5, 6);
    std::memcpy(frame.destination.data(), bytes + 11, 6);
    frame.payloadType = bytes[17];
    frame.resultCode = bytes[18];
    // A frame is L + 2 bytes long. The checksum is computed only when all of them are there, so a
    // cut frame stays invalid and nothing is read past its end.
    if (static_cast<size_t>(frame.length) + 2 <= count)
        frame.checksumValid = XPellanorMessage::XcomputeChecksum(bytes, frame.length) == bytes[3];
    if ((frame.payloadType == PellanorPayloadType_CPU || frame.payloadType == PellanorPayloadType_PCData) && count >= 25)
    {
        frame.command = u16(bytes + 19);
        frame.preset = u16(bytes + 21);
        frame.sequence = u16(bytes + 23);
    }
    return frame;
}

std::vector<uint8_t> PellanorFrame::body() const
{
    // Index L + 1 holds the end byte and is left out, and a length larger than the received bytes
    // is cut to them. With L = 30 the body is bytes 25 to 30, six bytes; with L = 24 it is empty.
    const size_t end = std::min<size_t>(static_cast<size_t>(length) + 1, bytes.size());
    return end > 25 ? std::vector<uint8_t>(bytes.begin() + 25, bytes.begin() + static_cast<long>(end))
                    : std::vector<uint8_t>();
}

std::vector<uint8_t> PellanorFrame::payload() const
{
    // Same end as in body(), but starting at offset 19, so for CPU frames the six header bytes are
    // included: L = 30 gives 12 bytes.
    const size_t end = std::min<size_t>(static_cast<size_t>(length) + 1, bytes.size());
    return end > 19 ? std::vector<uint8_t>(bytes.begin() + 19, bytes.begin() + static_cast<long>(end))
                    : std::vector<uint8_t>();
}

// ---- PellanorDeviceSim ---------------------------------------------------------------------------

PellanorDeviceSim::PellanorDeviceSim(std::string address, int tcpPort, int udpPort) : m_address(std::move(address))
{
    const in_addr_t own = ::inet_addr(m_address.c_str());
    // Starts true and is cleared by a failed step, so a side left out with port 0 does not count
    // as a failure.
    m_listening = true;
    if (tcpPort > 0)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in where {};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(tcpPort));
        where.sin_addr.s_addr = own;
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0
                      && ::listen(m_listener, 16) == 0;
    }
    if (udpPort > 0)
    {
        // Unicasts to the device's address reach the socket bound to it (it is the better
        // match than a service's socket on every address); broadcasts reach the one on every
        // address.
        m_udpUnicast = udpSocket(own, udpPort);
        m_udpBroadcast = udpSocket(htonl(INADDR_ANY), udpPort);
        m_listening = m_listening && m_udpUnicast >= 0 && m_udpBroadcast >= 0;
    }

    // Threads start last, when the descriptors are final; the loops read them without a lock.
    if (m_listener >= 0)
        m_acceptor = std::thread([this] { acceptLoop(); });
    for (int fd : { m_udpUnicast, m_udpBroadcast })
        if (fd >= 0)
            m_udpThreads.emplace_back([this, fd] { udpLoop(fd); });
}

PellanorDeviceSim::~PellanorDeviceSim()
{
    // The order matters. The acceptor is joined first because it alone adds to m_connections; the
    // descriptors are closed last so that no loop polls a closed one. Joining under
    // m_connectionMutex cannot block, as the connection threads never take it.
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& thread : m_udpThreads)
        thread.join();
    {
        std::lock_guard<std::mutex> guard(m_connectionMutex);
        for (auto& thread : m_connections)
            thread.join();
    }
    for (int fd : { m_listener, m_udpUnicast, m_udpBroadcast })
        if (fd >= 0)
            ::close(fd);
}

// Shifts the MAC in, first byte highest, leaving the top 16 bits zero: the default MAC gives
// 0x020000000051.
uint64_t PellanorDeviceSim::deviceID() const
{
    uint64_t id = 0;
    for (uint8_t byte : mac)
        id = (id << 8) | byte;
    return id;
}

void PellanorDeviceSim::describe(XDeviceID& identity) const
{
    // inet_addr returns network byte order, so copying its memory yields the address in dotted
    // order: 127, 0, 0, 1.
    const in_addr_t own = ::inet_addr(m_address.c_str());
    unsigned char ip[4];
    std::memcpy(ip, &own, 4);
    identity.XsetDeviceIP(ip);
    identity.XsetDeviceMac(mac.data());
    identity.XsetDeviceID(deviceID());
}

void PellanorDeviceSim::setResponder(Responder responder)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_responder = std::move(responder);
}

void PellanorDeviceSim::setReadImage(uint16_t readDataCommand, std::vector<uint8_t> image)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_readImages[readDataCommand] = std::move(image);
}

void PellanorDeviceSim::setDSPValue(uint16_t permID, int32_t value)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_dspValues[permID] = value;
}

// Returns a copy, so the test can walk it while connection threads go on recording.
std::vector<PellanorFrame> PellanorDeviceSim::requests()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

std::vector<PellanorFrame> PellanorDeviceSim::datagrams()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_datagrams;
}

// Takes every TCP request, so one without a CPU header shows up as 0xFFFF. The lock is taken
// inside requests(); holding m_mutex here would deadlock.
std::vector<uint16_t> PellanorDeviceSim::commands()
{
    std::vector<uint16_t> out;
    for (const auto& frame : requests())
        out.push_back(frame.command);
    return out;
}

size_t PellanorDeviceSim::requestCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests.size();
}

// Counts all requests since the last clearRecords(), so it returns at once when enough are already
// there. A counted request has been answered internally, so its loaded data is already visible.
bool PellanorDeviceSim::waitForRequests(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, limit, [&] { return m_requests.size() >= count; });
}

// Searches all recorded datagrams, earlier ones included. The predicate runs with m_mutex held and
// must not call methods of this object that lock it.
bool PellanorDeviceSim::waitForDatagram(const std::function<bool(const PellanorFrame&)>& predicate,
                                        std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, limit, [&] {
        for (const auto& frame : m_datagrams)
            if (predicate(frame))
                return true;
        return false;
    });
}

std::vector<uint8_t> PellanorDeviceSim::loaded(uint16_t loadDataCommand)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_loaded.find(loadDataCommand);
    return found != m_loaded.end() ? found->second : std::vector<uint8_t>();
}

// Drops only the records; images, DSP values and script settings stay. Request indices start at 0
// again, which also moves the request that failRequestIndex hits.
void PellanorDeviceSim::clearRecords()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_requests.clear();
    m_datagrams.clear();
    m_loaded.clear();
}

std::vector<uint8_t> PellanorDeviceSim::finish(XPellanorMessage& frame, const std::array<uint8_t, 6>& to,
                                               uint8_t result, uint8_t portType) const
{
    // This call also writes a source MAC, so the device's own is copied in after it. Length and
    // checksum come last because they must cover every field set before.
    frame.XupdateSourceDestMacAddress(to.data());
    uint32_t size = 0;
    uint8_t* buffer = frame.XgetExtendedMessageBufferAndSize(size);
    // An empty result means the frame could not be completed; serve() then sends nothing.
    if (buffer == nullptr)
        return {};
    // The source is this device, whatever identity the process has set as its own.
    std::memcpy(buffer + 5, mac.data(), 6);
    frame.XupdatePortType(static_cast<XPellanorPortType>(portType));
    frame.XupdateResultCode(result);
    if (frame.XupdateMessageLengthAndCRC() == 0)
        return {};
    uint16_t count = 0;
    frame.XgetMessageBufferAndMessageLength(count);
    return std::vector<uint8_t>(buffer, buffer + count);
}

// Builds a reply without data, addressed to the request's source MAC and carrying its preset and
// sequence, so the sender can match it.
std::vector<uint8_t> PellanorDeviceSim::headerReply(const PellanorFrame& request, uint8_t result) const
{
    XPellanorCPUCommandMessage reply;
    uint16_t offset = 0;
    reply.XinitializeMessage(offset, nullptr, 0);
    reply.XloadCommand(XPellanorCPUMessage::XgetReplyCommand(request.command), request.preset, request.sequence);
    return finish(reply, request.source, result);
}

bool PellanorDeviceSim::sendDatagram(const std::vector<uint8_t>& bytes, const std::string& to, int port)
{
    // A new, unbound socket is used for each call, so the datagram leaves from a port the system
    // picks and not from the device's UDP port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = ::inet_addr(to.c_str());
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&where), sizeof(where));
    ::close(fd);
    return sent == static_cast<ssize_t>(bytes.size());
}

void PellanorDeviceSim::record(const PellanorFrame& frame, bool tcp)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    (tcp ? m_requests : m_datagrams).push_back(frame);
    m_changed.notify_all();
}

// The 20 ms poll timeout bounds how long the destructor waits for this loop; a plain blocking
// accept would never see m_stopping.
void PellanorDeviceSim::acceptLoop()
{
    while (!m_stopping)
    {
        pollfd pfd { m_listener, POLLIN, 0 };
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Without Nagle's delay small writes leave at once, which keeps the two pieces of a split
        // reply apart.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        ++m_accepted;
        std::lock_guard<std::mutex> guard(m_connectionMutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void PellanorDeviceSim::udpLoop(int fd)
{
    // Larger than any UDP payload, so no datagram is truncated.
    std::vector<uint8_t> buffer(65536);
    while (!m_stopping)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        sockaddr_in from {};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            continue;
        auto frame = PellanorFrame::parse(buffer.data(), static_cast<size_t>(n));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        frame.fromAddress = text;
        record(frame, false);
    }
}

// Runs one connection until the client closes, an error occurs or the object stops. TCP keeps no
// frame borders, so bytes collect in pending: one recv may bring half a frame or several.
void PellanorDeviceSim::serve(int fd)
{
    std::vector<uint8_t> pending;
    std::vector<uint8_t> chunk(65536);
    size_t index = 0;
    while (!m_stopping)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);

        for (;;)
        {
            // Resynchronise on the start byte, then take a whole frame when it is there.
            while (!pending.empty() && pending.front() != XPellanorMessage::C_startByte)
                pending.erase(pending.begin());
            // The start byte and the 16-bit length are needed to know the frame's size.
            if (pending.size() < 3)
                break;
            // Computed in 64 bits so that adding 2 cannot wrap, even for a 32-bit length of
            // 0xFFFFFFFF.
            uint64_t total = u16(pending.data() + 1) + 2ull;
            if (total == 0xFFFFull + 2)
            {
                if (pending.size() < 25)
                    break;
                total = u32(pending.data() + 21) + 2ull;
            }
            if (pending.size() < total)
                break;
            const auto frame = PellanorFrame::parse(pending.data(), static_cast<size_t>(total));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));

            std::vector<uint8_t> reply;
            {
                // Recorded before the answer goes out, so a waiting test sees it first.
                std::lock_guard<std::mutex> guard(m_mutex);
                // The number of requests recorded so far is this one's zero-based index, counted
                // over all connections.
                index = m_requests.size();
            }
            reply = answer(frame, index);
            record(frame, true);
            if (reply.empty())
                continue;
            if (splitReplies && reply.size() > 3)
            {
                // The first piece ends right after the length field, so the client knows the size
                // but must wait for the rest.
                sendAll(fd, reply.data(), 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                sendAll(fd, reply.data() + 3, reply.size() - 3);
            }
            else
            {
                sendAll(fd, reply.data(), reply.size());
            }
        }
    }
    ::close(fd);
}

// Order of precedence: responder, busy count, failing index, forced result, default. Only the
// default path stores load data or DSP writes, so a segment refused as busy and sent again is
// stored once.
std::vector<uint8_t> PellanorDeviceSim::answer(const PellanorFrame& request, size_t index)
{
    Responder responder;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Copied under the lock but called outside it, so a responder may itself use the locking
        // methods.
        responder = m_responder;
    }
    if (responder)
        if (auto scripted = responder(request))
            return *scripted;

    // Busy answers count as requests too: with busyReplies at 2, the first request answered
    // normally has index 2.
    if (busyReplies.load() > 0)
    {
        --busyReplies;
        return headerReply(request, XPellanorMessage::C_resultBusy);
    }
    if (failRequestIndex.load() >= 0 && static_cast<size_t>(failRequestIndex.load()) == index)
        return headerReply(request, static_cast<uint8_t>(failRequestResult.load()));
    const int forced = resultCode.load();
    // Zero falls through to the default answer, which already carries result 0.
    if (forced > 0)
        return headerReply(request, static_cast<uint8_t>(forced));
    return defaultAnswer(request, 0);
}

std::vector<uint8_t> PellanorDeviceSim::defaultAnswer(const PellanorFrame& request, uint8_t result)
{
    auto payload = request.payload();
    if (request.payloadType == PellanorPayloadType_DSP)
    {
        // A read (14-byte record) answers with the value; a write stores it and answers with
        // the parameter echoed.
        XDSPOrvaneParameterID parameter;
        const uint8_t* record = request.bytes.data() + 19;
        if (payload.size() < XPellanorDSPReadPayload::C_recordSize)
            return headerReply(request, 1);
        XPellanorDSPReadPayload::XreadRecord(record, parameter, false);
        const bool write = (record[9] & 0x80) != 0;
        const uint16_t perm = parameter.XgetModulePermID();
        if (write)
        {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                // A write carries its value right behind the 14-byte record. It replaces any value
                // from setDSPValue(), and later reads return it.
                m_dspValues[perm] = static_cast<int32_t>(u32(record + 14));
            }
            // The classes look swapped but fit their content: the read message holds a parameter
            // without a value, the write message one with it.
            XPellanorDSPReadMessage echo;
            uint16_t offset = 0;
            echo.XinitializeMessage(offset, nullptr, 0);
            echo.XloadDSPParameter(&parameter);
            return finish(echo, request.source, result);
        }
        int32_t value = 1000 + perm;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (const auto found = m_dspValues.find(perm); found != m_dspValues.end())
                value = found->second;
        }
        XPellanorDSPWriteMessage reply;
        uint16_t offset = 0;
        reply.XinitializeMessage(offset, nullptr, 0);
        reply.XloadDSPParameter(&parameter, value);
        return finish(reply, request.source, result);
    }

    if (request.payloadType == PellanorPayloadType_MultiDSP)
    {
        if (payload.size() < 2)
            return headerReply(request, 1);
        const uint16_t count = std::min<uint16_t>(u16(payload.data()), 70);
        XPellanorDSPMultiWriteMessage reply;
        uint16_t offset = 0;
        reply.XinitializeMessage(offset, nullptr, 0);
        reply.XloadNumberOfParameters(count);
        // Record k must lie wholly inside the payload, behind the 2-byte count. With 30 bytes and
        // a count of 5, k = 1 ends at exactly 30 and k = 2 would need 44, so two values are
        // loaded.
        for (uint16_t k = 0; k < count && 2u + (k + 1u) * 14u <= payload.size(); ++k)
        {
            XDSPOrvaneParameterID parameter;
            XPellanorDSPReadPayload::XreadRecord(payload.data() + 2 + k * 14, parameter, false);
            int32_t value = 1000 + parameter.XgetModulePermID();
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (const auto found = m_dspValues.find(parameter.XgetModulePermID()); found != m_dspValues.end())
                    value = found->second;
            }
            reply.XloadDSPParameter(k, &parameter, value);
        }
        return finish(reply, request.source, result);
    }

    if (request.payloadType == PellanorPayloadType_CPU)
    {
        const int segmentSize = readSegmentSize(request.command, firmwareSegmentSize.load());
        if (segmentSize > 0)
        {
            std::vector<uint8_t> image;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                image = m_readImages[request.command];
            }
            // For a 1300-byte image in 512-byte segments, sequence 2 starts at 1024 and brings the
            // last 276 bytes; sequence 3 starts at 1536 and gets result 1. An image never set is
            // empty and fails at sequence 0.
            const size_t start = static_cast<size_t>(request.sequence) * static_cast<size_t>(segmentSize);
            if (start >= image.size())
                return headerReply(request, 1);
            size_t count = std::min<size_t>(static_cast<size_t>(segmentSize), image.size() - start);
            uint16_t number = request.sequence;
            // Only the number in the reply changes; the data is still that of the requested
            // segment.
            if (wrongSequenceAt.load() == request.sequence)
                number = static_cast<uint16_t>(number + 1);
            // The start lies inside the image, so count is at least 1 and cannot wrap below zero.
            if (shortSegmentAt.load() == request.sequence)
                count -= 1;
            auto reply = dataMessage(segmentSize);
            uint16_t offset = 0;
            reply->XinitializeMessage(offset, nullptr, 0);
            reply->XloadCommand(XPellanorCPUMessage::XgetReplyCommand(request.command), request.preset, number);
            reply->XloadDataSegment(number, image.data() + start, static_cast<uint16_t>(count));
            return finish(*reply, request.source, result);
        }
        if (isLoadData(request.command))
        {
            const auto data = request.body();
            std::lock_guard<std::mutex> guard(m_mutex);
            auto& into = m_loaded[request.command];
            // Appended in arrival order whatever the sequence number, so a segment sent twice
            // appears twice.
            into.insert(into.end(), data.begin(), data.end());
        }
        return headerReply(request, result);
    }

    // PC data is acknowledged but not added to m_loaded; its content is found in the recorded
    // request.
    if (request.payloadType == PellanorPayloadType_PCData)
        return headerReply(request, result);
    return headerReply(request, 1);
}
} // namespace dravik::test
