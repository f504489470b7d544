#include "elements/XControlBaseComponent.h"

#include "compilable/XDSPModuleComponent.h"
#include "definitions/XParameterDefinition.h"
#include "parameter/XDSPOrvaneParameterID.h"

// ---- presets and third-party names of the attached module ----------------------------------------

bool XControlBaseComponent::XhasPresetDefined(unsigned short presetID) const
{
    if (m_controlType != C_controlNative || m_onlineMode || m_module == nullptr)
        return false;

    return std::any_of(m_parameters.begin(), m_parameters.end(), [this, presetID](const auto& parameter) {
        return parameter != nullptr && m_module->XhasPresetDefined(presetID, parameter->XgenerateParamKey());
    });
}

bool XControlBaseComponent::XsetCurrentValueToPreset(unsigned short presetID)
{
    if (m_controlType != C_controlNative || m_onlineMode || m_module == nullptr)
        return false;

    if (! XisSupportPresetSetting())
        return true;

    bool all = true;

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            all = m_module->XsetCurrentValueToPreset(presetID, parameter->XgenerateParamKey()) && all;

    return all;
}

bool XControlBaseComponent::XremovePresetValue(unsigned short presetID)
{
    if (m_controlType != C_controlNative || m_onlineMode || m_module == nullptr)
        return false;

    bool all = true;

    for (const auto& parameter : m_parameters)
        if (parameter != nullptr)
            all = m_module->XremovePresetValues(presetID, parameter->XgenerateParamKey()) && all;

    return all;
}

XDSPModuleComponent* XControlBaseComponent::xconfigModule() const
{
    return m_controlType == C_controlNative ? dynamic_cast<XDSPModuleComponent*>(m_module) : nullptr;
}

XDSPParameterID* XControlBaseComponent::xsingleParameter() const
{
    return m_controlType == C_controlNative && m_parameters.size() == 1 ? m_parameters.front().get() : nullptr;
}

bool XControlBaseComponent::Xhas3rdPartyConfigDefined() const
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();
    return module != nullptr && parameter != nullptr && ! m_onlineMode && module->Xhas3rdPartyConfigDefined(parameter->XgenerateParamKey());
}

bool XControlBaseComponent::Xget3rdPartyConfigName(juce::String& name) const
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();

    if (module != nullptr && parameter != nullptr && ! m_onlineMode && module->Xget3rdPartyConfigName(parameter->XgenerateParamKey(), name))
        return true;

    name.clear();
    return false;
}

bool XControlBaseComponent::Xcheck3rdPartyConfigNameRequest(juce::String& name)
{
    auto* module = xconfigModule();
    return module != nullptr && module->Xcheck3rdPartyConfigNameRequest(name);
}

int XControlBaseComponent::Xcheck3rdPartyConfigCountRequest()
{
    auto* module = xconfigModule();
    return module != nullptr ? module->Xcheck3rdPartyConfigCountRequest() : 0;
}

bool XControlBaseComponent::Xset3rdPartyConfigRequest(juce::String& name)
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();
    return module != nullptr && parameter != nullptr && module->Xset3rdPartyConfigRequest(parameter->XgenerateParamKey(), name);
}

bool XControlBaseComponent::Xmodify3rdPartyConfigRequest(juce::String& name)
{
    return Xset3rdPartyConfigRequest(name);
}

bool XControlBaseComponent::Xremove3rdPartyConfigRequest()
{
    auto* module = xconfigModule();
    auto* parameter = xsingleParameter();
    return module != nullptr && parameter != nullptr && module->Xremove3rdPartyConfigRequest(parameter->XgenerateParamKey());
}

int XControlBaseComponent::Xget3rdPartyConfigDataType() const
{
    const auto* definition = xnativeDSPDefinition();
    return definition != nullptr ? definition->Xget3rdPartyDataType() : 0;
}

bool XControlBaseComponent::Xget3rdPartyConfigDataReadOnly() const
{
    // Nothing says that a parameter without a definition may be written.
    return m_controlType != C_controlNative || m_definition == nullptr || m_definition->XgetModType() == 1;
}

bool XControlBaseComponent::Xget3rdPartyConfigToggleEnabled() const
{
    const auto* definition = xnativeDSPDefinition();
    return definition == nullptr || definition->Xget3rdPartyToggle();
}

bool XControlBaseComponent::Xget3rdPartyConfigIncrementEnabled() const
{
    const auto* definition = xnativeDSPDefinition();
    return definition == nullptr || definition->Xget3rdPartyIncrement();
}

juce::String XControlBaseComponent::Xget3rdPartyDravikControlTargetString() const
{
    auto* native = dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID());
    return native != nullptr ? native->XgetProtocolTargetString() : juce::String();
}

juce::String XControlBaseComponent::Xget3rdPartyDravikControlPrecision() const
{
    if (dynamic_cast<const XDSPOrvaneParameterID*>(XgetFirstControlParamID()) == nullptr)
        return {};

    static const char* const texts[] = { "No decimal (value x 1)", "1 decimal place (value x 10)", "2 decimal places (value x 100)",
                                         "3 decimal places (value x 1000)", "4 decimal places (value x 10000)" };
    const int precision = XgetPrecision();
    return precision >= 0 && precision <= 4 ? juce::String(texts[precision]) : juce::String();
}
