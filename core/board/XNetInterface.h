#pragma once
// The door to the kernel's interface requests (SIOCGIFFLAGS, SIOCGIFHWADDR, SIOCGIFADDR,
// SIOCGIFNETMASK, SIOCGIFBRDADDR) for the device's own network interfaces.
//
// On the board the requests go to the kernel on an IPv4 socket. A program on the simulated
// board installs an answerer that reports the simulated interface "eth0" (its address as the
// device's shell commands set it, a stable MAC address, the loopback broadcast) without
// touching the host's interfaces.
#include <net/if.h>

namespace dravik::net
{
/** Answers interface requests in place of the kernel. */
class InterfaceAnswerer
{
public:
    virtual ~InterfaceAnswerer() = default;
    /** As ioctl(2) on an IPv4 socket: fills the request's answer; 0, or -1 with errno set. */
    virtual int request(unsigned long request, struct ifreq& ifr) = 0;
};

/** Installs the answerer; null restores the kernel. Not owned. */
void setInterfaceAnswerer(InterfaceAnswerer* answerer);

/** Opens the IPv4 socket the requests travel on; -1 when no socket can be had. */
int openInterfaceSocket();
/** Issues one interface request on a socket from openInterfaceSocket. */
int interfaceRequest(int socket, unsigned long request, struct ifreq& ifr);
/** Closes a socket from openInterfaceSocket. */
void closeInterfaceSocket(int socket);
} // namespace dravik::net
