#pragma once
// Helpers that more than one of XControlBaseComponent's source files use; only those files
// include it.
#include "elements/XControlBaseComponent.h"

#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <memory>

namespace xcontrol_element
{
/** An empty parameter of the class a control type binds; null for an unknown type. */
inline std::unique_ptr<XDSPParameterID> parameterOfType(int controlType)
{
    switch (controlType)
    {
        case XControlBaseComponent::C_controlNative: return std::make_unique<XDSPOrvaneParameterID>();
        case XControlBaseComponent::C_controlThirdParty: return std::make_unique<XDSP3rdPartyParameterID>();
        case XControlBaseComponent::C_controlGeneric:
        case XControlBaseComponent::C_controlLuaDriver: return std::make_unique<XDSPGenericParameterID>();
        case XControlBaseComponent::C_controlCantorelle: return std::make_unique<XDSPCantorelleParameterID>();
        default: return nullptr;
    }
}

/** The third-party or generic parameter behind a linear map, as one interface. */
template <class Parameter, class Result>
Result byLinear(const XDSP3rdPartyParameterID* third, const XDSPGenericParameterID* generic, Result fallback, Parameter&& call)
{
    if (third != nullptr)
        return call(*third);
    if (generic != nullptr)
        return call(*generic);
    return fallback;
}
} // namespace xcontrol_element
