#pragma once
// Identity of a device of the Cantorelle family, DSP devices reached over HTTP with JSON and
// found by service discovery: the base identity plus the network settings of the device's two
// Dante interfaces. Comparison and copy are the base ones: the Dante settings change only
// through their setters or a load, never through a heartbeat. The device list saves it as a
// DEVICE_CANTORELLE element.
#include "identity/XDanteInterfaceRecord.h"
#include "identity/XFamilyDeviceID.h"

/** Loads and saves (XFamilyDeviceID) the base attributes, then the Dante ones; missing DHCP
    attributes load as off. The Dante interfaces' accessors are XDanteInterfacePair's. */
class XCantorelleDeviceID : public XFamilyDeviceID<XCantorelleDeviceID, false>, public XDanteInterfacePair
{
public:
    static constexpr const char* C_elementTag = "DEVICE_CANTORELLE";

    XCantorelleDeviceID() = default;
    ~XCantorelleDeviceID() override = default;

private:
    friend class XFamilyDeviceID<XCantorelleDeviceID, false>;
    using FieldTable = XIdentityFieldTable<XCantorelleDeviceID>;
    static const FieldTable& xfieldTable();
};
