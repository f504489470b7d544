#pragma once
// The transport a generic-protocol or controller message came over.

enum OrvaneControlTransportType : int
{
    ControlTransport_TCP = 0,
    ControlTransport_UDP = 1
};
