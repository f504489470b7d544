/*
 * Connects the proxy classes to the object factory and to the code that reads device values back.
 * XregisterProxyObjects first installs the value source, then hands the factory its rows in one
 * call. Later reads go through that source to XDSPProxyManager.
 */
#include "proxies/XProxyObjects.h"

#include "proxies/XCantorelleDeviceProxy.h"
#include "proxies/XDanteDeviceProxy.h"
#include "proxies/XDeviceProxy.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XZVROmeldaDeviceProxy.h"
#include "proxies/XDSP3rdPartyProxy.h"
#include "proxies/XDSPCantorelleProxy.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPOrvaneProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikZVRIODeviceProxy.h"
#include "proxies/XIP232DeviceProxy.h"
#include "proxies/XPellanorPanelDeviceProxy.h"

#include "compilable/XDeviceParameterValues.h"
#include "model/XObjectFactory.h"

namespace
{
/** The modules read the values of a device's parameters from the parameter proxies. */
class XProxyParameterValues : public XDeviceParameterValueSource
{
public:
    bool XgetExistingParameterValue(std::uint64_t deviceID, XDSPParameterID* key, juce::var& value) override
    {
        // The ID goes on as a signed number, with key and value passed through untouched; the
        // manager's result alone tells the caller whether a value was found.
        return XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyValue(static_cast<long long>(deviceID), key, value);
    }
};

// Gives both number arguments of the row the same ID, so a row cannot be entered with two that
// differ.
template <class T>
XObjectFactoryRow deviceProxy(OrvaneObjectID id)
{
    return XObjectFactory::XclassRowWithData<T, XDeviceID>(id, id);
}
} // namespace

void XregisterProxyObjects()
{
    // Static because XsetSource receives its address: the object has to outlive this call, and a
    // second call hands over the same one.
    static XProxyParameterValues values;
    XDeviceParameterValueSource::XsetSource(&values);

    // For example, the XDanteDeviceProxy entry becomes XclassRowWithData<XDanteDeviceProxy,
    // XDeviceID>(300006, 300006), while the 31000x rows name no data type.
    XObjectFactory::XaddRows({
        deviceProxy<XDeviceProxy>(300000),
        deviceProxy<XPellanorDeviceProxy>(300001),
        deviceProxy<XPellanorDSPDeviceProxy>(300002),
        deviceProxy<XPellanorMiniDeviceProxy>(300003),
        deviceProxy<XPellanorTouchDeviceProxy>(300004),
        deviceProxy<XPellanorPCDeviceProxy>(300005),
        deviceProxy<XDanteDeviceProxy>(300006),
        deviceProxy<XDravikDSPDeviceProxy>(300007),
        deviceProxy<XPellanorSMDeviceProxy>(300008),
        deviceProxy<XDravikControlDeviceProxy>(300009),
        deviceProxy<XIP232DeviceProxy>(300010),
        deviceProxy<XLorrinDeviceProxy>(300011),
        deviceProxy<XTevrinDeviceProxy>(300012),
        deviceProxy<XDravikZVRIODeviceProxy>(300013),
        deviceProxy<XDravikWanDeviceProxy>(300014),
        deviceProxy<XZVROmeldaDeviceProxy>(300015),
        deviceProxy<XCantorelleDSPDeviceProxy>(300016),
        XObjectFactory::XclassRow<XDSPOrvaneProxy>(310001, 310001),
        XObjectFactory::XclassRow<XDSP3rdPartyProxy>(310002, 310002),
        XObjectFactory::XclassRow<XDSPGenericProxy>(310003, 310003),
        XObjectFactory::XclassRow<XDSPCantorelleProxy>(310004, 310004),
    });
}
