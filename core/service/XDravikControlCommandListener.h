#pragma once
// The device side of the Dravik protocol: the one object of a program (the daemon's network
// front end, the upgrade tool's network object) to which XDravikService hands every request
// it does not answer itself. Calls run on the network thread that received the request; the
// reply frame belongs to the service and lives only during the call.
#include "protocol/XDravikMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XDravikControlCommandListener
{
public:
    virtual ~XDravikControlCommandListener() = default;

    /** One segment (not "/Int/") of a request on a control or group connection. The listener
        adds its answer segments to the reply and sets the reply's result code: 0 for success,
        any other value is sent back as the code of an "Error" reply. Data is null with length
        0 when the segment carries none. */
    virtual void XProcessTCPCommandTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                          const char* data, uint32_t dataLength, XDravikMessage* reply) = 0;

    /** "GetFileInfo": target is the file name. The reply is sent as the listener leaves it. */
    virtual void XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) = 0;

    /** "UploadFile": one chunk. fileNameLength counts the bytes of the name before "[";
        numbers holds start, end and total of the chunk (start < end <= total, end - start at
        most 1048576), and the data is exactly end - start bytes long. */
    virtual void XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                           uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                           XDravikMessage* reply) = 0;

    /** "DownloadFile": as the upload; the data is normally empty. */
    virtual void XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                             uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                             XDravikMessage* reply) = 0;

    /** "DeleteFile": target is the file name. */
    virtual void XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) = 0;

    /** The device is to restart: 5000 ms after a TCP "Reset", at once after a UDP one; at
        most once in the life of the service. */
    virtual void XProcessDeviceReset() = 0;

    /** A UDP "SetEthernet" for this device. Addresses are 4 bytes, most significant first; an
        address the frame did not carry is 0.0.0.0. */
    virtual void XProcessDeviceEthernetSetup(const uint8_t* ipAddress, const uint8_t* gateway,
                                             const uint8_t* subnetMask, bool dhcpEnabled,
                                             const uint8_t* dnsServer) = 0;

    /** An update connection (port 19151) was accepted and given this ID. */
    virtual void XUpdateTCPConnectionDetected(int connectionID) = 0;
    /** The update connection with this ID is gone; the ID may be handed out again. */
    virtual void XUpdateTCPConnectionDisconnected(int connectionID) = 0;

    /** A project-group list arrived: the old group is gone. */
    virtual void XClearAllGroupDeviceRequest() = 0;
    /** The new group after a project-group list (the IDs that were taken, in list order). */
    virtual void XUpdateGroupDeviceRequest(const uint64_t* deviceIDs, int count) = 0;

    /** One segment (not "/Int/") of a request on an update connection; nothing is replied. */
    virtual void XProcessUpdateTCPCommandTarget(int connectionID, OrvaneDravikCommandID command, const char* target,
                                                uint32_t targetLength, const char* data, uint32_t dataLength) = 0;
};
