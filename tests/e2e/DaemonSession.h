#pragma once
// What the end-to-end tests share: DravikDsp started as a process in a device root of its own,
// a TCP connection to one of its ports on loopback, and the Dravik frames they exchange.
#include "platform/support/NetlistTestBoard.h"

#include "DeviceProgram.h"
#include "TestSupport.h"
#include "protocol/XDravikMessage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e
{
using dravik::test::eventually;
using dravik::test::scaled;

using Clock = std::chrono::steady_clock;
inline const char* const C_Mac = "02-11-22-33-44-55";

/** DravikDsp running in the device root, its output collected. */
class Daemon : public dravik::test::DeviceProgram
{
public:
    Daemon(const juce::String& root, const std::vector<std::string>& args,
           const dravik::test::StartSignals& signals = {})
        : DeviceProgram(DRAVIK_DSP_BINARY, root, args, {{"DRAVIK_MAC", C_Mac}, {"DRAVIK_NET_IF", "lo"}}, signals)
    {
    }
};

/** A TCP connection to a port of the device on loopback. */
class Connection
{
public:
    explicit Connection(int port, std::chrono::seconds patience = std::chrono::seconds(30))
    {
        eventually(
            [&] {
                fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(port));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                    return true;
                ::close(fd);
                fd = -1;
                return false;
            },
            patience);
    }
    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open() const { return fd >= 0; }

    /** Sends the bytes and returns what comes back up to and with the first CR. */
    std::string ask(const std::string& bytes, int timeoutMs = 10000)
    {
        if (fd < 0 || ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            return {};
        std::string reply;
        const auto end = Clock::now() + scaled(std::chrono::milliseconds(timeoutMs));
        char c;
        while (Clock::now() < end)
        {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            if (::recv(fd, &c, 1, 0) != 1)
                break;
            reply.push_back(c);
            if (c == '\r')
                break;
        }
        return reply;
    }

private:
    int fd = -1;
};

inline std::unique_ptr<XDravikMessage> message_of_kind(OrvaneDravikCommandID command)
{
    switch (XDravikMessage::C_protocolCommandMsgType[command])
    {
    case DravikMessageType_String:
        return std::unique_ptr<XDravikMessage>(new XDravikStringMessage());
    case DravikMessageType_Binary:
        return std::unique_ptr<XDravikMessage>(new XDravikBinaryMessage());
    default:
        return std::unique_ptr<XDravikMessage>(new XDravikNumericMessage());
    }
}

inline std::string frame(OrvaneDravikCommandID command, const std::string& key, const std::string& value)
{
    std::unique_ptr<XDravikMessage> message = message_of_kind(command);
    message->XinitializeMessage(command);
    if (message->XaddSegment(command, key.data(), static_cast<uint32_t>(key.size()), value.data(),
                             static_cast<uint32_t>(value.size())) == 0)
        ADD_FAILURE() << "no frame can carry the target " << key;
    return dravik::test::frame_of(*message);
}

/** The frame a peer sends to hold a connection that it only listens on: the daemon closes a
    connection on which nothing has come for ten of its network ticks, pushes or not. */
inline std::string keepAlive()
{
    XDravikNumericMessage message;
    message.XinitializeMessage(DravikCommand_KeepAlive);
    return dravik::test::frame_of(message);
}

/** The command and the segments of a frame; an "Ok" is read in the form of its request. */
inline std::pair<OrvaneDravikCommandID, std::map<std::string, std::string>> parse(
    const std::string& bytes, OrvaneDravikCommandID request = DravikCommand_SetStr)
{
    const OrvaneDravikCommandID command =
        XDravikMessage::XobtainValidateCommandID(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (command == DravikCommand_Any)
        return {command, {}};
    std::unique_ptr<XDravikMessage> reader = message_of_kind(command == DravikCommand_Ok ? request : command);
    return {command, dravik::test::segments_of(*reader, bytes)};
}
} // namespace e2e
