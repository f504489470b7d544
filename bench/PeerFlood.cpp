// What a hostile peer on the local network can send, for a look at what the running programs
// spend on it (threads, memory) with /proc. Every datagram and connection goes to loopback only;
// run it, and the programs, in a network namespace of their own (tests/support/netns-run.sh).
//
//   peer_flood heartbeats COUNT [MODEL]   Dravik heartbeats of COUNT made-up devices (one MAC
//                                        each) to the loopback broadcast, UDP 19153
//   peer_flood connect PORT COUNT SECONDS  COUNT idle TCP connections to 127.0.0.1:PORT, held
//                                        for SECONDS (those the server refuses are counted)
//   peer_flood pellanor-info COUNT [MODEL] Pellanor device information of COUNT made-up devices
//                                        to the loopback broadcast, UDP 10002
//   peer_flood pellanor-netlist COUNT      COUNT netlist-renewed notices of the first made-up
//                                        Pellanor device, UDP 10003
#include "identity/XPellanorDeviceID.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "protocol/XDravikMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string heartbeat(unsigned index, const char* model)
{
    char mac[32];
    std::snprintf(mac, sizeof mac, "02-7A-%02X-%02X-%02X-%02X", (index >> 24) & 0xFF, (index >> 16) & 0xFF,
                  (index >> 8) & 0xFF, index & 0xFF);
    XDravikStringMessage frame;
    const auto hb = DravikCommand_HeartBeat;
    frame.XinitializeMessage(hb);
    frame.XaddStringSystemSegment(hb, DravikTarget_Int_SrcMac, mac);
    frame.XaddStringSystemSegment(hb, DravikTarget_Int_DestMac, XDravikMessage::C_systemBroadcastMac);
    // A closed port on loopback: the information query each new device asks for fails at once.
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_CtrlPort, "9");
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Status, "0");
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Ip, "127.0.0.1");
    frame.XaddStringSystemSegment(hb, DravikTarget_Dev_Model, model);
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Gateway, "127.0.0.1");
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Subnet, "255.0.0.0");
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Dhcp, "0");
    uint32_t length = 0;
    const char* bytes = frame.XgetOutgoingMessageBuffer(length);
    return std::string(bytes, length);
}

void pellanorMac(unsigned index, unsigned char* mac)
{
    const unsigned char bytes[6] = { 0x02, 0x7B, static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                     static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index) };
    std::memcpy(mac, bytes, 6);
}

/** Completes a Pellanor frame as a device sends it: broadcast destination, UDP, source MAC. */
std::string pellanorFrame(XPellanorMessage& message, const unsigned char* source)
{
    static const unsigned char broadcast[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    message.XupdateSourceDestMacAddress(broadcast);
    message.XupdatePortType(PellanorPortType_UDP);
    message.XupdateResultCode(0);
    uint32_t size = 0;
    uint8_t* buffer = message.XgetExtendedMessageBufferAndSize(size);
    if (buffer == nullptr || size < 11)
        return {};
    std::memcpy(buffer + 5, source, 6);
    const uint16_t length = message.XupdateMessageLengthAndCRC();
    return length != 0 ? std::string(reinterpret_cast<const char*>(buffer), length + 2u) : std::string();
}

std::string pellanorInfo(unsigned index, const char* model)
{
    unsigned char mac[6];
    pellanorMac(index, mac);
    uint64_t id = 0;
    for (const unsigned char byte : mac)
        id = (id << 8) | byte;
    XPellanorDeviceID identity;
    identity.XsetDeviceID(id);
    identity.XsetDeviceMac(mac);
    const unsigned char ip[4] = { 127, 0, 0, 1 };
    identity.XsetDeviceIP(ip);
    identity.XsetDeviceModelName(model);
    identity.XsetDeviceName("Flood " + juce::String(index));
    XPellanorCPUDeviceInfoMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(PellanorCPU_DeviceInfo, 0, 0);
    message.XloadDeviceInfo(&identity);
    return pellanorFrame(message, mac);
}

std::string pellanorNetlistNotice()
{
    unsigned char mac[6];
    pellanorMac(1, mac);
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(PellanorCPU_NetlistRenewedNotice, 0, 0);
    return pellanorFrame(message, mac);
}

template <class Frame>
int datagrams(unsigned count, int port, Frame frameOf)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = inet_addr("127.255.255.255");
    unsigned sent = 0;
    for (unsigned i = 1; i <= count; ++i)
    {
        const std::string frame = frameOf(i);
        if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
            ++sent;
        // Paced a little: the point is how many devices are kept, not how many datagrams drop.
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    std::printf("%u datagrams sent\n", sent);
    return 0;
}

int connections(int port, unsigned count, int seconds)
{
    std::vector<int> open;
    unsigned refused = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        {
            ++refused;
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        open.push_back(fd);
    }
    std::printf("%zu connections open, %u refused\n", open.size(), refused);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (const int fd : open)
        ::close(fd);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const unsigned count = argc >= 3 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    const char* model = argc >= 4 ? argv[3] : nullptr;
    if (mode == "heartbeats" && argc >= 3)
        return datagrams(count, 19153, [model](unsigned i) { return heartbeat(i, model != nullptr ? model : "DRAVIK MOSK1"); });
    if (mode == "pellanor-info" && argc >= 3)
        return datagrams(count, 10002, [model](unsigned i) { return pellanorInfo(i, model != nullptr ? model : "PELLANOR DSP8"); });
    if (mode == "pellanor-netlist" && argc >= 3)
        return datagrams(count, 10003, [](unsigned) { return pellanorNetlistNotice(); });
    if (mode == "connect" && argc >= 5)
        return connections(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: peer_flood heartbeats|pellanor-info COUNT [MODEL] | pellanor-netlist COUNT"
                         " | connect PORT COUNT SECONDS\n");
    return 2;
}
