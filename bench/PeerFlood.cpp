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
//   peer_flood pellanor-netlist COUNT [DEVICES]  COUNT netlist-renewed notices, UDP 10003, of the
//                                        first made-up Pellanor device (or of the first DEVICES
//                                        made-up devices in turn)
//   peer_flood pellanor-heartbeats COUNT ROUNDS  ROUNDS rounds, one a second, of heartbeats of
//                                        the first COUNT made-up Pellanor devices, UDP 10002
//   peer_flood answered COUNT SECONDS [DESIGN]  Dravik heartbeats of COUNT made-up devices, each
//                                        at an address of its own (127.10.x.y), whose information
//                                        queries an information server of this program answers
//                                        (TCP 19160; update port 19161 accepts and holds); the
//                                        connections are held for SECONDS. With DESIGN (the
//                                        index of a device the program follows, MAC
//                                        02-7A-00-00-xx-xx), its heartbeats instead, nine a
//                                        second, each from the next made-up device's address
//   peer_flood pellanor-hold SECONDS       the made-up Pellanor devices' TCP port (10001): every
//                                        connection accepted, its requests never answered
//   peer_flood connect-close PORT RATE SECONDS  connections to 127.0.0.1:PORT, each closed (reset)
//                                        at once, RATE a second for SECONDS
#include "identity/XPellanorDeviceID.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "protocol/XDravikMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string macText(unsigned index)
{
    char mac[32];
    std::snprintf(mac, sizeof mac, "02-7A-%02X-%02X-%02X-%02X", (index >> 24) & 0xFF, (index >> 16) & 0xFF,
                  (index >> 8) & 0xFF, index & 0xFF);
    return mac;
}

/** The address of made-up device index in the answered flood: 127.10.x.y. */
std::string answeredIp(unsigned index)
{
    return "127.10." + std::to_string((index >> 8) & 0xFF) + "." + std::to_string(index & 0xFF);
}

std::string heartbeat(unsigned index, const char* model, const char* ip = "127.0.0.1", const char* port = "9")
{
    const std::string macOfDevice = macText(index);
    const char* mac = macOfDevice.c_str();
    XDravikStringMessage frame;
    const auto hb = DravikCommand_HeartBeat;
    frame.XinitializeMessage(hb);
    frame.XaddStringSystemSegment(hb, DravikTarget_Int_SrcMac, mac);
    frame.XaddStringSystemSegment(hb, DravikTarget_Int_DestMac, XDravikMessage::C_systemBroadcastMac);
    // By default a closed port on loopback: the information query each new device asks for
    // fails at once.
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_CtrlPort, port);
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Status, "0");
    frame.XaddStringSystemSegment(hb, DravikTarget_Sys_Ip, ip);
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

std::string pellanorHeartbeat(unsigned index)
{
    unsigned char mac[6];
    pellanorMac(index, mac);
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    message.XloadCommand(PellanorCPU_Heartbeat, 0, 0);
    return pellanorFrame(message, mac);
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

std::string pellanorNetlistNotice(unsigned index = 1)
{
    unsigned char mac[6];
    pellanorMac(index, mac);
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

std::string frameBytes(XDravikMessage& frame)
{
    uint32_t length = 0;
    const char* bytes = frame.XgetOutgoingMessageBuffer(length);
    return bytes != nullptr ? std::string(bytes, length) : std::string();
}

/** The information reply of made-up device index, as a device answers "DevInfo". */
std::string deviceInfoReply(unsigned index, const char* model)
{
    const std::string mac = macText(index);
    const std::string ip = answeredIp(index);
    XDravikStringMessage frame;
    const auto ok = DravikCommand_Ok;
    frame.XinitializeMessage(ok);
    frame.XaddStringSystemSegment(ok, DravikTarget_Int_SrcMac, mac.c_str());
    frame.XaddStringSystemSegment(ok, DravikTarget_Int_DestMac, XDravikMessage::C_systemBroadcastMac);
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_Ip, ip.c_str());
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_Gateway, "127.0.0.1");
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_Subnet, "255.0.0.0");
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_Dhcp, "0");
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_Mac, mac.c_str());
    frame.XaddStringSystemSegment(ok, DravikTarget_Dev_Model, model);
    frame.XaddStringSystemSegment(ok, DravikTarget_Dev_Name, ("Flood " + std::to_string(index)).c_str());
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_CtrlPort, "19160");
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_UpdatePort, "19161");
    frame.XaddStringSystemSegment(ok, DravikTarget_Sys_Version, "1.0.0");
    return frameBytes(frame);
}

std::string keepAliveReply()
{
    XDravikNumericMessage frame;
    const auto ka = DravikCommand_KeepAlive;
    frame.XinitializeMessage(ka);
    frame.XaddNumericSystemSegment(ka, DravikTarget_Sys_UpdatePort, 19161);
    frame.XaddNumericSystemSegment(ka, DravikTarget_Sys_Status, 0);
    return frameBytes(frame);
}

int listenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4096) != 0)
    {
        std::perror("listen");
        std::exit(1);
    }
    return fd;
}

/** The made-up device a connection was made to, by the local address it reached. */
unsigned deviceOfConnection(int fd)
{
    sockaddr_in local {};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    const uint32_t address = ntohl(local.sin_addr.s_addr);
    return address & 0xFFFF;
}

/** Heartbeats of count made-up devices, once a second, whose information queries are answered.
    With a design device (the index of a device the program follows), the heartbeats are all
    that device's instead, of a model the program does not know, nine a second, each from the
    address of the next made-up device, whose information (of an unknown model too) is what
    the query gets. */
int answered(unsigned count, int seconds, unsigned designDevice)
{
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    const int control = listenOn(19160);
    const int update = listenOn(19161);
    std::atomic<bool> stop { false };
    std::atomic<unsigned> controlAccepted { 0 }, updateAccepted { 0 }, infoAnswered { 0 };
    std::atomic<unsigned> open { 0 };

    std::thread server([&, designDevice] {
        struct Connection
        {
            bool control;
            unsigned device;
            std::string received;
        };
        std::map<int, Connection> connections;
        const std::string keepAlive = keepAliveReply();
        std::vector<pollfd> fds;
        while (!stop)
        {
            fds.clear();
            fds.push_back({ control, POLLIN, 0 });
            fds.push_back({ update, POLLIN, 0 });
            for (const auto& c : connections)
                fds.push_back({ c.first, POLLIN, 0 });
            if (::poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (const auto& p : fds)
            {
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                if (p.fd == control || p.fd == update)
                {
                    const int fd = ::accept(p.fd, nullptr, nullptr);
                    if (fd < 0)
                        continue;
                    connections[fd] = { p.fd == control, deviceOfConnection(fd), {} };
                    ++(p.fd == control ? controlAccepted : updateAccepted);
                    ++open;
                    continue;
                }
                char buffer[4096];
                const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
                auto& c = connections[p.fd];
                if (n <= 0)
                {
                    ::close(p.fd);
                    connections.erase(p.fd);
                    --open;
                    continue;
                }
                if (!c.control)
                    continue; // the update connection's frames go nowhere
                c.received.append(buffer, static_cast<size_t>(n));
                for (;;)
                {
                    const size_t esc = c.received.find('\x1B');
                    const size_t cr = esc == std::string::npos ? esc : c.received.find('\r', esc);
                    if (cr == std::string::npos)
                        break;
                    const std::string frame = c.received.substr(esc, cr - esc + 1);
                    c.received.erase(0, cr + 1);
                    const auto command = XDravikMessage::XobtainValidateCommandID(frame.data(), static_cast<uint32_t>(frame.size()));
                    std::string reply;
                    if (command == DravikCommand_DevInfo)
                    {
                        reply = deviceInfoReply(c.device, designDevice != 0 ? "NO SUCH MODEL" : "DRAVIK MOSK1");
                        ++infoAnswered;
                    }
                    else if (command == DravikCommand_KeepAlive)
                    {
                        reply = keepAlive;
                    }
                    if (!reply.empty())
                        (void) ::write(p.fd, reply.data(), reply.size());
                }
            }
        }
        for (const auto& c : connections)
            ::close(c.first);
    });

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(19153);
    to.sin_addr.s_addr = inet_addr("127.255.255.255");
    const auto start = std::chrono::steady_clock::now();
    unsigned next = 1;
    for (int second = 0; second < seconds; ++second)
    {
        for (unsigned i = 1; designDevice != 0 && i <= 9 && next <= count; ++i, ++next)
        {
            const std::string frame = heartbeat(designDevice, "NO SUCH MODEL", answeredIp(next).c_str(), "19160");
            (void) ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            // Past the duplicate interval of the heartbeats of one device.
            std::this_thread::sleep_for(std::chrono::milliseconds(105));
        }
        for (unsigned i = 1; designDevice == 0 && i <= count; ++i)
        {
            const std::string frame = heartbeat(i, "DRAVIK MOSK1", answeredIp(i).c_str(), "19160");
            (void) ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("t=%ds control accepted %u, update accepted %u, information answered %u, open %u\n", second,
                    controlAccepted.load(), updateAccepted.load(), infoAnswered.load(), open.load());
        std::fflush(stdout);
        std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
    }
    stop = true;
    server.join();
    ::close(fd);
    return 0;
}

/** The made-up Pellanor devices' TCP port (10001 on 127.0.0.1, their address): accepts every
    connection and reads what comes, answering nothing, for seconds. */
int pellanorHold(int seconds)
{
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    const int listener = listenOn(10001);
    std::vector<int> open;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<pollfd> fds;
    unsigned accepted = 0;
    auto report = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until)
    {
        fds.clear();
        fds.push_back({ listener, POLLIN, 0 });
        for (const int fd : open)
            fds.push_back({ fd, POLLIN, 0 });
        if (::poll(fds.data(), fds.size(), 100) > 0)
            for (const auto& p : fds)
            {
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                if (p.fd == listener)
                {
                    const int fd = ::accept(listener, nullptr, nullptr);
                    if (fd >= 0)
                    {
                        open.push_back(fd);
                        ++accepted;
                    }
                    continue;
                }
                char buffer[4096];
                if (::read(p.fd, buffer, sizeof buffer) <= 0)
                {
                    ::close(p.fd);
                    open.erase(std::find(open.begin(), open.end(), p.fd));
                }
            }
        if (std::chrono::steady_clock::now() - report >= std::chrono::seconds(1))
        {
            report = std::chrono::steady_clock::now();
            std::printf("held: %u accepted, %zu open\n", accepted, open.size());
            std::fflush(stdout);
        }
    }
    for (const int fd : open)
        ::close(fd);
    ::close(listener);
    return 0;
}

/** rate connections a second for seconds, each reset as soon as it is made. */
int connectClose(int port, unsigned rate, int seconds)
{
    constexpr unsigned C_threads = 8;
    std::atomic<unsigned> made { 0 }, failed { 0 };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < C_threads; ++t)
        threads.emplace_back([&, t] {
            const unsigned share = rate / C_threads;
            for (int second = 0; second < seconds; ++second)
            {
                const auto until = start + std::chrono::seconds(second + 1);
                for (unsigned i = 0; i < share && std::chrono::steady_clock::now() < until; ++i)
                {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    // A reset, not a close: no TIME_WAIT, so the ports of a long flood never run out.
                    const linger reset { 1, 0 };
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    sockaddr_in to {};
                    to.sin_family = AF_INET;
                    to.sin_port = htons(static_cast<uint16_t>(port));
                    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + t);
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                        ++made;
                    else
                        ++failed;
                    ::close(fd);
                }
                std::this_thread::sleep_until(until);
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::printf("%u connections made and reset, %u failed, in %d s\n", made.load(), failed.load(), seconds);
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
    {
        const unsigned devices = argc >= 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u;
        return datagrams(count, 10003, [devices](unsigned i) { return pellanorNetlistNotice(1 + (i - 1) % std::max(1u, devices)); });
    }
    if (mode == "pellanor-heartbeats" && argc >= 4)
    {
        const int rounds = std::atoi(argv[3]);
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < rounds; ++round)
        {
            datagrams(count, 10002, [](unsigned i) { return pellanorHeartbeat(i); });
            std::this_thread::sleep_until(start + std::chrono::seconds(round + 1));
        }
        return 0;
    }
    if (mode == "answered" && argc >= 4)
        return answered(count, std::atoi(argv[3]), argc >= 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 0u);
    if (mode == "pellanor-hold" && argc >= 3)
        return pellanorHold(std::atoi(argv[2]));
    if (mode == "connect-close" && argc >= 5)
        return connectClose(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])), std::atoi(argv[4]));
    if (mode == "connect" && argc >= 5)
        return connections(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: peer_flood heartbeats|pellanor-info COUNT [MODEL] | pellanor-netlist COUNT [DEVICES]"
                         " | pellanor-heartbeats COUNT ROUNDS | answered COUNT SECONDS [DESIGN] | connect PORT COUNT SECONDS"
                         " | pellanor-hold SECONDS | connect-close PORT RATE SECONDS\n");
    return 2;
}
