#pragma once
// The framing kind of a server and of the connection processors it creates. The numbers are
// fixed: owners pass them around as plain integers and the services compare them.

/** Selects how a server cuts messages out of what it receives. A TCP server serves a kind
    with the processor of that kind, which every kind below has from the start and which
    XTCPServer::XregisterProcessorFactory may replace; any other value is served as kind 0, and
    only when kind 0's factory was taken away are its connections refused. */
enum XNetworkProtocol : int
{
    NetworkProtocol_Pellanor = 0,        // Pellanor binary frames
    NetworkProtocol_Dravik = 1,          // Dravik frames, ESC to CR
    NetworkProtocol_IP232 = 2,           // RO232 records (UDP only; a TCP server treats it as 0)
    NetworkProtocol_Unused = 3,          // no user; a TCP server treats it as 0
    NetworkProtocol_Controller = 4,      // raw controller bytes
    NetworkProtocol_ExternalControl = 5  // external-control text lines ending in CR
};
