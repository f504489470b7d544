#include "engine/XProtocolRegistration.h"

#include "foundation/XLogger.h"
#include "modules/XCTLIOModules.h"
#include "parameter/XDSPGenericParameterID.h"

namespace
{
const char* const C_noAddress = "0.0.0.0";
}

void XProtocolDevices::XaddDevice(XDSPGenericParameterID& parameter)
{
    XCTLIOModuleComponent::XaddGenericDevice(parameter, addresses, ids, parameters);
}

bool XregisterProtocolDevices(const XProtocolDevices& devices, const XProtocolRegistrationKind& kind,
                              juce::String& error)
{
    return XregisterProtocolDevices(devices.addresses, devices.ids, devices.parameters, kind, error);
}

bool XregisterProtocolDevices(const juce::StringArray& addresses, const juce::Array<OrvaneObjectID>& ids,
                              const juce::Array<XDeviceGenericParameterID*>& parameters,
                              const XProtocolRegistrationKind& kind, juce::String& error)
{
    bool result = true;
    const int count = juce::jmin(addresses.size(), ids.size());
    for (int i = 0; i < count; ++i)
    {
        const juce::String& address = addresses[i];
        const OrvaneObjectID id = ids[i];
        if (address == C_noAddress || id == C_noObjectID)
            continue;
        const auto definitionID = static_cast<unsigned int>(id);
        XDeviceGenericParameterID* parameter = parameters[i];
        if (parameter == nullptr || !kind.registerDevice(address, definitionID, parameter, error))
        {
            XLogger::Xlog(XLOG_ERROR, kind.failureLine + juce::String(id));
            result = false;
        }
    }
    return result;
}
