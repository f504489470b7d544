#pragma once
// A Pellanor device or design tool seen from the service's side of the wire: frames built with
// the frame classes but sent from a MAC of the peer's own (the frame classes always write the
// own device's MAC as source), a TCP client of port 10001 that reads whole reply frames, and a
// datagram sender for the service's UDP ports. Every case runs in a network namespace of its
// own, so the fixed ports are free and broadcasts stay on loopback.
#include "NetTestSupport.h"

#include "network/XBroadcastAddress.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "pellanor/XPellanorDSPMessage.h"
#include "pellanor/XPellanorMessage.h"
#include "service/XPellanorDSPServiceListener.h"
#include "service/XPellanorDeviceServiceListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test::pellanor
{
using Mac = std::array<uint8_t, 6>;

inline constexpr int C_tcpPort = 10001;
inline constexpr int C_udpPort = 10002;
inline constexpr int C_udpDSPPort = 10006;
inline constexpr int C_udpAuxPort = 10003;

inline constexpr Mac C_broadcastMac { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

/** The 64-bit device ID a MAC stands for (first byte most significant). */
inline uint64_t idOf(const Mac& mac)
{
    uint64_t id = 0;
    for (uint8_t byte : mac)
        id = (id << 8) | byte;
    return id;
}

/** Completes a normal frame as the peer would send it: source MAC the peer's, destination
    given, port type and result code; the frame's L + 2 bytes. */
inline std::string finish(XPellanorMessage& message, const Mac& source, const Mac& destination = C_broadcastMac,
                          XPellanorPortType portType = PellanorPortType_UDP, uint8_t result = 0)
{
    message.XupdateSourceDestMacAddress(destination.data());
    message.XupdatePortType(portType);
    message.XupdateResultCode(result);
    uint32_t size = 0;
    uint8_t* buffer = message.XgetExtendedMessageBufferAndSize(size);
    if (buffer == nullptr || size < 11)
        return {};
    std::copy(source.begin(), source.end(), buffer + 5);
    const uint16_t L = message.XupdateMessageLengthAndCRC();
    return L != 0 ? std::string(reinterpret_cast<const char*>(buffer), L + 2u) : std::string();
}

/** The same for an extended frame. */
inline std::string finishExtended(XPellanorMessage& message, const Mac& source,
                                  XPellanorPortType portType = PellanorPortType_TCP)
{
    message.XupdateSourceDestMacAddress(C_broadcastMac.data());
    message.XupdatePortType(portType);
    uint32_t size = 0;
    uint8_t* buffer = message.XgetExtendedMessageBufferAndSize(size);
    if (buffer == nullptr || size < 11)
        return {};
    std::copy(source.begin(), source.end(), buffer + 5);
    const uint32_t L = message.XupdateExtendedMessageLengthAndCRC();
    return L != 0 ? std::string(reinterpret_cast<const char*>(buffer), L + 2u) : std::string();
}

// ---- Frames ---------------------------------------------------------------------------------

/** A CPU header frame. */
inline std::string cpuFrame(XPellanorCPUCommand command, const Mac& source, uint16_t preset = 0,
                            uint16_t sequence = 0, uint8_t result = 0,
                            XPellanorPortType portType = PellanorPortType_UDP)
{
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(command, preset, sequence);
    return finish(message, source, C_broadcastMac, portType, result);
}

/** A device-information frame (CPU 0x800E) describing the identity. */
inline std::string deviceInfoFrame(const XPellanorDeviceID& identity, const Mac& source)
{
    XPellanorCPUDeviceInfoMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(PellanorCPU_DeviceInfo, 0, 0);
    message.XloadDeviceInfo(&identity);
    return finish(message, source);
}

/** A name change (CPU 0x000B) over TCP. */
inline std::string nameChangeFrame(const juce::String& name, const Mac& source)
{
    XPellanorCPUDeviceNameMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(PellanorCPU_SetDeviceName, 0, 0);
    message.XloadDeviceName(name);
    return finish(message, source, C_broadcastMac, PellanorPortType_TCP);
}

/** A one-byte action frame over TCP. */
inline std::string actionFrame(XPellanorCPUCommand command, uint8_t action, const Mac& source)
{
    XPellanorCPUActionMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(command, 0, 0);
    message.XloadAction(action);
    return finish(message, source, C_broadcastMac, PellanorPortType_TCP);
}

/** One data segment of a load over TCP (the file kind's frame holds the largest segments). */
inline std::string segmentFrame(XPellanorCPUCommand command, uint16_t sequence, const std::string& data,
                                const Mac& source)
{
    XPellanorCPUFileLoadMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(command, 0, sequence);
    if (!message.XloadDataSegment(sequence, reinterpret_cast<const uint8_t*>(data.data()),
                                  static_cast<uint16_t>(data.size())))
        return {};
    return finish(message, source, C_broadcastMac, PellanorPortType_TCP);
}

/** A PC-configuration load (payload type 3, extended frame) over TCP. */
inline std::string pcDataFrame(XPellanorCPUCommand command, const juce::String& name, const std::string& data,
                               const Mac& source)
{
    std::vector<uint8_t> buffer(data.size() + XPellanorCPUPCDataLoadMessage::C_frameOverhead);
    XPellanorCPUPCDataLoadMessage message;
    uint16_t offset = 0;
    if (!message.XinitializeMessage(offset, buffer.data(), static_cast<uint32_t>(buffer.size())))
        return {};
    message.XloadCommand(command, 0, 0);
    if (!message.XloadData(name, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size())))
        return {};
    return finishExtended(message, source);
}

/** A DSP parameter with the fields a record carries. */
inline XDSPOrvaneParameterID dspParameter(const juce::String& module, uint8_t type, uint16_t perm, uint8_t channel,
                                          uint8_t aux, uint8_t param)
{
    XDSPOrvaneParameterID id;
    id.XsetModuleDefinitionName(module);
    id.XsetDSPModType(type);
    id.XsetModulePermID(perm);
    id.XsetDSPChannelID(channel);
    id.XsetDSPAuxID(aux);
    id.XsetDSPParamID(param);
    return id;
}

/** The record fields of a parameter, for comparing: name, type, perm ID, channel, aux, param. */
inline std::string fieldsOf(const XDSPParameterID& id)
{
    return id.XgetModuleDefinitionName().toStdString() + "/" + std::to_string(id.XgetDSPModType()) + "/"
           + std::to_string(id.XgetModulePermID()) + "/" + std::to_string(id.XgetDSPChannelID()) + "/"
           + std::to_string(id.XgetDSPAuxID()) + "/" + std::to_string(id.XgetDSPParamID());
}

/** A DSP value frame (payload type 0). */
inline std::string dspWriteFrame(const XDSPOrvaneParameterID& parameter, int32_t value, const Mac& source,
                                 XPellanorPortType portType = PellanorPortType_UDP)
{
    XPellanorDSPWriteMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadDSPParameter(&parameter, value);
    return finish(message, source, C_broadcastMac, portType);
}

/** A multi-DSP value frame (payload type 2) with the values in order. */
inline std::string multiDspWriteFrame(const std::vector<std::pair<XDSPOrvaneParameterID, int32_t>>& values,
                                      const Mac& source, XPellanorPortType portType = PellanorPortType_UDP)
{
    XPellanorDSPMultiWriteMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadNumberOfParameters(static_cast<uint16_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        message.XloadDSPParameter(static_cast<uint16_t>(i), &values[i].first, values[i].second);
    message.XregenerateMessageBufferFromMessageLength();
    // Regenerating empties the fields: load them again into the buffer of the right size.
    message.XloadNumberOfParameters(static_cast<uint16_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        message.XloadDSPParameter(static_cast<uint16_t>(i), &values[i].first, values[i].second);
    return finish(message, source, C_broadcastMac, portType);
}

/** Sets the 16-bit count field of a multi-DSP frame (offset 19) and mends the checksum, so that
    a frame can announce more records than it holds. */
inline std::string withMultiCount(std::string frame, uint16_t count)
{
    frame[19] = static_cast<char>(count >> 8);
    frame[20] = static_cast<char>(count);
    const uint32_t L = XPellanorBytes::XgetU16(reinterpret_cast<const uint8_t*>(frame.data()) + 1);
    frame[3] = static_cast<char>(XPellanorMessage::XcomputeChecksum(reinterpret_cast<const uint8_t*>(frame.data()), L));
    return frame;
}

// ---- Reading replies ------------------------------------------------------------------------

inline const uint8_t* bytesOf(const std::string& frame)
{
    return reinterpret_cast<const uint8_t*>(frame.data());
}

inline uint16_t lengthOf(const std::string& frame)
{
    return frame.size() >= 3 ? XPellanorBytes::XgetU16(bytesOf(frame) + 1) : 0;
}

inline XPellanorCPUCommand commandOf(const std::string& frame)
{
    return XPellanorCPUMessage::XgetCPUCommand(bytesOf(frame), lengthOf(frame));
}

inline uint8_t resultOf(const std::string& frame)
{
    return XPellanorMessage::XgetResultCode(bytesOf(frame), static_cast<uint32_t>(frame.size()));
}

/** A CPU reply as command, preset, sequence and result code. */
struct CpuReply
{
    XPellanorCPUCommand command = 0xFFFF;
    uint16_t preset = 0;
    uint16_t sequence = 0;
    int result = -1;

    bool operator==(const CpuReply& other) const
    {
        return command == other.command && preset == other.preset && sequence == other.sequence
               && result == other.result;
    }
};

inline std::ostream& operator<<(std::ostream& os, const CpuReply& reply)
{
    return os << "{0x" << std::hex << reply.command << std::dec << " preset " << reply.preset << " seq "
              << reply.sequence << " result " << reply.result << "}";
}

inline CpuReply cpuReplyOf(const std::string& frame)
{
    if (frame.size() < XPellanorMessage::C_minimumFrameSize)
        return {};
    const uint16_t L = lengthOf(frame);
    return { XPellanorCPUMessage::XgetCPUCommand(bytesOf(frame), L),
             XPellanorCPUMessage::XgetCPUPresetNumber(bytesOf(frame), L),
             XPellanorCPUMessage::XgetCPUPayloadSequence(bytesOf(frame), L), resultOf(frame) };
}

/** Whether the frame's checksum is right (a reply's bytes, checked by their definition). */
inline bool checksumHolds(const std::string& frame)
{
    const uint16_t L = lengthOf(frame);
    return frame.size() == L + 2u && static_cast<uint8_t>(frame[3]) == XPellanorMessage::XcomputeChecksum(bytesOf(frame), L)
           && static_cast<uint8_t>(frame[0]) == 0x04 && static_cast<uint8_t>(frame.back()) == 0x05;
}

inline std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes)
    {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---- Sockets --------------------------------------------------------------------------------

/** A design tool's connection to the service's TCP port. */
class TcpClient
{
public:
    explicit TcpClient(int port = C_tcpPort) : peer(port) {}

    bool isConnected() const { return peer.isConnected(); }
    bool send(const std::string& frame) { return peer.send(frame); }
    void close() { peer.close(); }

    /** The next whole reply frame; empty when none came within the (scaled) limit. */
    std::string receiveFrame(std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::string head = pending.empty() ? peer.receive(3, limit) : pending;
        pending.clear();
        if (head.size() < 3)
            head += peer.receive(3 - head.size(), limit);
        if (head.size() < 3)
            return {};
        const size_t total = lengthOf(head) + 2u;
        if (head.size() < total)
            head += peer.receive(total - head.size(), limit);
        if (head.size() < total)
            return {};
        pending = head.substr(total);
        return head.substr(0, total);
    }

    /** Sends the frame and returns its reply frame (empty when none came). */
    std::string exchange(const std::string& frame, std::chrono::milliseconds limit = C_WaitLimit)
    {
        return send(frame) ? receiveFrame(limit) : std::string();
    }

    /** What arrives within the (scaled) quiet time: the bytes of any unexpected reply. */
    std::string receiveFor(std::chrono::milliseconds quiet) { return pending + peer.receiveFor(quiet); }

    bool closedByServer(std::chrono::milliseconds limit = C_WaitLimit) { return peer.closedByServer(limit); }

private:
    TcpPeer peer;
    std::string pending;
};

/** Sends datagrams to the service's UDP ports: to 127.0.0.1, or to the loopback broadcast
    (which every socket bound to the port hears, the service's among them, even while a test
    listens on the same port). */
class UdpSender
{
public:
    UdpSender()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
    ~UdpSender() { ::close(fd); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool sendTo(int port, const std::string& frame) { return xsend("127.0.0.1", port, frame); }
    bool broadcast(int port, const std::string& frame)
    {
        return xsend(XBroadcastAddress::C_loopbackBroadcast, port, frame);
    }

private:
    bool xsend(const char* host, int port, const std::string& frame)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host, &address.sin_addr);
        return ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address))
               == static_cast<ssize_t>(frame.size());
    }

    int fd = -1;
};

/** A datagram socket bound to 0.0.0.0 on the port with address reuse, as the service's UDP
    servers are: it hears every broadcast to that port inside the namespace. */
class DatagramListener
{
public:
    explicit DatagramListener(int port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~DatagramListener() { ::close(fd); }
    DatagramListener(const DatagramListener&) = delete;
    DatagramListener& operator=(const DatagramListener&) = delete;

    bool isBound() const { return bound; }

    /** The datagrams that came until one with the CPU command arrived (it included), or the
        (scaled) limit ran out. */
    std::vector<std::string> receiveUntil(XPellanorCPUCommand command, std::chrono::milliseconds limit = C_WaitLimit)
    {
        return receiveUntil([command](const std::string& frame) { return commandOf(frame) == command; }, limit);
    }

    /** The datagrams that came until one of which last holds arrived (it included), or the
        (scaled) limit ran out. */
    std::vector<std::string> receiveUntil(const std::function<bool(const std::string&)>& last,
                                          std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + scaled(limit);
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                continue;
            out.emplace_back(buffer, static_cast<size_t>(n));
            if (out.back().size() >= XPellanorMessage::C_minimumFrameSize && last(out.back()))
                break;
        }
        return out;
    }

private:
    int fd = -1;
    bool bound = false;
};

// ---- Listeners --------------------------------------------------------------------------------

/** Records the calls of both listener interfaces as lines of text, in the order they came:
    "HeartBeat <id> <status>", "DeviceInfo <id> <name> <model> <valid>", "PresetRecalled <id>",
    "NetlistRenewed <id>", "ConfigReLoad", "AndroidFirmwareLoad", "Flash <0|1>",
    "UDPTestResult <id>", "Progress ...", "Data <id> <fields> <value>", "Query <id>". The DSP side
    answers each query with interested. */
class RecordingListeners : public XPellanorDeviceServiceListener, public XPellanorDSPServiceListener
{
public:
    std::atomic<bool> interested { false };

    void XDeviceHeartBeatReceived(uint64_t id, uint16_t statusWord) override
    {
        add("HeartBeat " + std::to_string(id) + " " + std::to_string(statusWord));
    }
    void XDeviceLocalProgressUpdate(uint64_t id, bool first, bool last, const juce::String& label, double fraction) override
    {
        add("Progress " + std::to_string(id) + " " + std::to_string(first) + std::to_string(last) + " "
            + label.toStdString() + " " + std::to_string(fraction));
    }
    void XDeviceInfoReceived(uint64_t id, XDeviceID* identity, bool valid) override
    {
        add("DeviceInfo " + std::to_string(id) + " " + identity->XgetDeviceName().toStdString() + " "
            + identity->XgetDeviceModelName().toStdString() + " " + std::to_string(valid));
    }
    void XDevicePresetRecalled(uint64_t id) override { add("PresetRecalled " + std::to_string(id)); }
    void XDeviceNetlistRenewed(uint64_t id) override { add("NetlistRenewed " + std::to_string(id)); }
    void XConfigReLoadReceived() override { add("ConfigReLoad"); }
    void XAndroidFirmwareLoadReceived() override { add("AndroidFirmwareLoad"); }
    void XDeviceFlashActionReceived(bool on) override { add("Flash " + std::to_string(on)); }
    void XDeviceUDPTestResultReceived(uint64_t id) override { add("UDPTestResult " + std::to_string(id)); }

    void XDSPPellanorDataUpdated(uint64_t id, XDSPOrvaneParameterID* parameter, int value) override
    {
        add("Data " + std::to_string(id) + " " + fieldsOf(*parameter) + " " + std::to_string(value));
    }
    void XDSPQueryInterestedInDevice(uint64_t id, bool& wanted) override
    {
        add("Query " + std::to_string(id));
        wanted = interested.load();
    }

    /** Waits until the line is among the calls; the calls so far. */
    bool waitFor(const std::string& line, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); },
                          limit);
    }

    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.clear();
    }

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(line);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};
} // namespace dravik::test::pellanor
