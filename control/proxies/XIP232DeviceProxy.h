#pragma once
// The proxy of one RO232 serial gateway: answers the gateway's serial and network settings
// from its identity record and sends a new configuration on command 22. A gateway answers a
// discovery only every ten seconds, so its proxy waits ten ticks more than others before it
// counts it offline.
#include "proxies/XDeviceProxy.h"

#include "identity/XIP232DeviceID.h"

#include <cstdint>

class XIP232DeviceProxy : public XDeviceProxy
{
public:
    static const juce::String C_defaultRO232DeviceImageName; // "device_ro232_png"
    /** Extra ticks of the online countdown. */
    static constexpr int C_onlineDetectionDelay = 10;

    explicit XIP232DeviceProxy(XDeviceID* identity);

    // ---- Settings (from an RO232 record, else the defaults) -----------------------------------
    /** A copy of the target address; the default address without a record. */
    XIPAddress XgetDeviceTargetIP() const;
    juce::String XgetDeviceTargetIPString() const;
    std::uint8_t XgetRO232VersionStatus() const;
    std::uint16_t XgetDevicePort() const;
    std::uint16_t XgetDeviceTargetPort() const;
    std::uint8_t XgetDeviceOperatingMode() const;
    std::uint32_t XgetDeviceBaudRate() const;
    std::uint8_t XgetDeviceCommParam() const;
    juce::String XgetDeviceImageName() const override { return C_defaultRO232DeviceImageName; }

    /** Broadcasts the record as the gateway's new configuration (a discovery follows); the own
        record is left for the gateway's next reply to update. */
    bool XconfigRO232Device(XIP232DeviceID* identity);

    using XDeviceProxy::XperformRemoteCommand;
    /** Command 22 with an RO232 record configures the gateway; with any other value false. */
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;

    /** The base behaviour; on a change action 40 and joining or leaving the tick. */
    bool XsetProxyOnlineStatus(bool online) override;

private:
    const XIP232DeviceID* xro232ID() const { return dynamic_cast<const XIP232DeviceID*>(XgetDeviceIDObj()); }
};
