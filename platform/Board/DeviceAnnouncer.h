#pragma once
// How a system command lets the network see that the device's own identity is changing. A
// change is announced in steps: a status bit of the own identity is set and a heartbeat goes
// out at once (so that the design software shows the device as busy), the identity is
// changed, the device-information reply is rebuilt from it and the bit is cleared again.
//
// The network set-up, the network-status task and the clock command announce through the one
// installed announcer; the default one works on the settings singleton's own identity and the
// Dravik protocol service.
#include "identity/XDeviceID.h"

#include <functional>

class XDravikDeviceID;

class DeviceAnnouncer
{
public:
    virtual ~DeviceAnnouncer();

    /** Sets the status bit of the own identity and sends a heartbeat at once. */
    void begin_change(OrvaneDeviceStatusFlag bit);
    /** Rebuilds the device-information reply and clears the status bit. */
    void end_change(OrvaneDeviceStatusFlag bit);
    /** Lets the change act on the own identity while the identity lock is held; does nothing
        while the daemon has no own identity of this family. */
    virtual void change_identity(const std::function<void(XDravikDeviceID&)>& change);

    /** The announcer in use (the default one unless another is installed). */
    static DeviceAnnouncer& current();
    /** Installs an announcer (not owned); null brings the default back. */
    static void install(DeviceAnnouncer* announcer);

protected:
    virtual void set_status(OrvaneDeviceStatusFlag bit, bool on);
    virtual void send_heartbeat();
    virtual void rebuild_device_info();
};
