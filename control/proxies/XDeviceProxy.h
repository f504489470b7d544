#pragma once
// The proxy of one device on the network, made by its family's proxy manager when the
// device's identity first arrives. It takes the identity over and deletes it with itself.
#include "proxies/XBaseProxy.h"

#include "identity/XDeviceID.h"

#include <memory>

class XDeviceProxy : public XBaseProxy
{
public:
    /** Takes the identity over; null is allowed (a proxy of no device yet). */
    explicit XDeviceProxy(XDeviceID* identity) : m_identity(identity) {}
    ~XDeviceProxy() override = default;

    XDeviceID* XgetDeviceID() const { return m_identity.get(); }

private:
    std::unique_ptr<XDeviceID> m_identity;
};

/** The devices of the older family. */
class XPellanorDeviceProxy : public XDeviceProxy
{
public:
    using XDeviceProxy::XDeviceProxy;
};

class XPellanorDSPDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
};

class XPellanorMiniDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
};

class XPellanorTouchDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
};

class XPellanorPCDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
};

class XPellanorSMDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
};

// The own family's devices, Dante devices and the devices of other makers.
#define DRAVIK_DEVICE_PROXY(name)                                                                                      \
    class name : public XDeviceProxy                                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        using XDeviceProxy::XDeviceProxy;                                                                              \
    };

DRAVIK_DEVICE_PROXY(XDanteDeviceProxy)
DRAVIK_DEVICE_PROXY(XDravikDSPDeviceProxy)
DRAVIK_DEVICE_PROXY(XDravikControlDeviceProxy)
DRAVIK_DEVICE_PROXY(XIP232DeviceProxy)
DRAVIK_DEVICE_PROXY(XLorrinDeviceProxy)
DRAVIK_DEVICE_PROXY(XTevrinDeviceProxy)
DRAVIK_DEVICE_PROXY(XDravikZVRIODeviceProxy)
DRAVIK_DEVICE_PROXY(XDravikWanDeviceProxy)
DRAVIK_DEVICE_PROXY(XZVROmeldaDeviceProxy)
DRAVIK_DEVICE_PROXY(XCantorelleDSPDeviceProxy)

#undef DRAVIK_DEVICE_PROXY
