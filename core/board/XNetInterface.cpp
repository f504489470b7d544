#include "board/XNetInterface.h"

#include <atomic>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik::net
{
namespace
{
std::atomic<InterfaceAnswerer*>& installed()
{
    static std::atomic<InterfaceAnswerer*> answerer{nullptr};
    return answerer;
}
} // namespace

void setInterfaceAnswerer(InterfaceAnswerer* answerer)
{
    installed().store(answerer);
}

int openInterfaceSocket()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

int interfaceRequest(int socket, unsigned long request, struct ifreq& ifr)
{
    if (auto* answerer = installed().load())
        return answerer->request(request, ifr);
    return ::ioctl(socket, request, &ifr);
}

void closeInterfaceSocket(int socket)
{
    if (socket >= 0)
        ::close(socket);
}
} // namespace dravik::net
