#include "elements/XControlBaseComponent.h"
#include "elements/XControlPresetButtonComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "model/XBaseContainer.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"
#include "setting/XSystemSetting.h"

// ---- properties ----------------------------------------------------------------------------------

namespace
{
void add(XPropertyDataList& list, int key, bool readOnly, const juce::var& value)
{
    list.XaddPropertyData(static_cast<OrvanePropertyID>(key), ! readOnly, value);
}

bool superUser()
{
    return XSystemSetting::XgetInstance()->m_superUser;
}

void warn(int literal)
{
    XComponent::xshowWarningMessage(XLiteral::XgetString(static_cast<XLiteralID>(literal)));
}
} // namespace

juce::String XControlBaseComponent::xdeviceName(unsigned short device) const
{
    auto* container = dynamic_cast<XBaseContainer*>(const_cast<XControlBaseComponent*>(this)->XgetContainerProject());
    return container != nullptr && device != 0 ? container->XgetChildComponentName(device) : juce::String();
}

bool XControlBaseComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    const bool callerLocked = ! (flag1 && flag2);
    const bool locked = callerLocked || ! XisEditable();

    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    auto* first = XgetFirstControlParamID();
    auto* project = dynamic_cast<XElementHostProject*>(XgetContainerProject());
    const auto count = m_parameters.size();

    const auto parameterTexts = [this](bool native) {
        juce::Array<juce::var> texts;
        auto* host = dynamic_cast<XElementHostProject*>(XgetContainerProject());

        for (const auto& parameter : m_parameters)
        {
            const auto device = parameter->XgetDeviceProjectPermID();

            if (native && dynamic_cast<XDSPOrvaneParameterID*>(parameter.get()) != nullptr)
            {
                const auto module = parameter->XgetModulePermID();
                const auto moduleName = host != nullptr ? host->XgetProjectDeviceModuleName(device, module) : juce::String();
                texts.add(xdeviceName(device) + "\n  " + moduleName + " (" + juce::String(module) + "): Ch "
                          + juce::String(parameter->XgetDSPChannelID() + 1) + " Aux " + juce::String(parameter->XgetDSPAuxID() + 1));
            }
            else if (! native && dynamic_cast<XDSPGenericParameterID*>(parameter.get()) != nullptr)
                texts.add(xdeviceName(device) + "\n  " + parameter->XgetParameterDescriptionName());
        }

        return juce::var(texts);
    };

    switch (m_controlType)
    {
        case C_controlThirdParty:
            if (auto* third = dynamic_cast<XDSP3rdPartyParameterID*>(first))
            {
                add(list, 144, locked, third->XgetNumOfDecimal() + 1);
                add(list, 145, locked, third->XgetDisplayUnit());
                add(list, 138, locked, third->XgetParameterDescriptionName());
                add(list, 139, locked, third->m_deviceIP);
                add(list, 140, locked, static_cast<int>(third->m_port));
                add(list, 141, locked, third->m_transport + 1);
                if (third->m_transport == 0)
                    add(list, 142, locked, third->m_keepConnection);
                add(list, 143, locked, third->m_periodicRead);
            }
            break;

        case C_controlGeneric:
        case C_controlLuaDriver:
        {
            auto* generic = dynamic_cast<XDSPGenericParameterID*>(first);
            const bool lua = m_controlType == C_controlLuaDriver;

            if (count == 1 && generic != nullptr && lua)
            {
                juce::String objectName;
                if (! generic->XreadKeyAttr(0, objectName))
                    objectName = "Unknown object name";

                add(list, 144, locked, generic->XgetNumOfDecimal() + 1);
                add(list, 145, locked, generic->XgetDisplayUnit());
                add(list, 163, locked, m_description);
                add(list, 161, locked, m_nonControllable);
                add(list, 202, locked, objectName);
                if (project != nullptr)
                    add(list, 13, true, xdeviceName(generic->XgetDeviceProjectPermID()));
            }
            else if (count == 1 && generic != nullptr && project != nullptr)
            {
                add(list, 144, ! superUser(), generic->XgetNumOfDecimal() + 1);
                add(list, 145, ! superUser(), generic->XgetDisplayUnit());
                add(list, 13, true, xdeviceName(generic->XgetDeviceProjectPermID()));
                add(list, 163, ! superUser(), m_description);

                if (superUser())
                {
                    add(list, 139, locked, generic->XgetDeviceIPAddress());
                    add(list, 143, locked, generic->XisPeriodicRead());
                    add(list, 160, locked, m_netDelay);
                    add(list, 161, locked, m_nonControllable);
                }
            }
            else if (count > 1 && generic != nullptr && project != nullptr)
            {
                const bool readOnly = lua ? locked : ! superUser();
                add(list, 144, readOnly, generic->XgetNumOfDecimal() + 1);
                add(list, 145, readOnly, generic->XgetDisplayUnit());
                add(list, 19, false, parameterTexts(false));
            }
            break;
        }

        case C_controlNative:
            if (project != nullptr && dynamic_cast<XDSPOrvaneParameterID*>(first) != nullptr)
            {
                const auto device = first->XgetDeviceProjectPermID();
                const auto module = first->XgetModulePermID();
                const auto parameterText = project->XgetProjectDeviceModuleParamName(device, module, first->XgetDSPParamID()) + " ("
                                           + juce::String(first->XgetDSPParamID()) + ")";

                if (dynamic_cast<XControlPresetButtonComponent*>(this) != nullptr)
                {
                    add(list, 16, true, static_cast<int>(first->XgetDSPModType()));
                    add(list, 15, true, parameterText);
                    add(list, 13, true, xdeviceName(device));
                    add(list, 14, true, project->XgetProjectDeviceModuleName(device, module) + " (" + juce::String(module) + ")");
                    add(list, 17, true, first->XgetDSPChannelID() + 1);
                    add(list, 18, true, first->XgetDSPAuxID() + 1);
                }
                else
                {
                    if (superUser())
                        add(list, 161, locked, m_nonControllable);
                    add(list, 16, true, static_cast<int>(first->XgetDSPModType()));
                    add(list, 15, true, parameterText);
                    add(list, 19, false, parameterTexts(true));
                }
            }
            break;

        default: break;
    }

    add(list, 95, callerLocked, m_showUnit);
    add(list, 23, callerLocked, XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawMaxValue()));
    add(list, 24, callerLocked, XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawMinValue()));
    add(list, 25, callerLocked, XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawStep()));
    return true;
}

bool XControlBaseComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (! xapplyProperty(static_cast<int>(id), value))
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

bool XControlBaseComponent::xsetRangeProperty(int key, const juce::var& value)
{
    const auto text = value.toString();

    if (! XUtility::XisDoubleNumberString(text))
        return false;

    const int raw = XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(XCheckedNumber::XreadDouble(text));

    if (key == 25)
    {
        if (raw == m_rawStep)
            return false;
        m_rawStep = raw;
        return true;
    }

    int& target = key == 23 ? m_rawMax : m_rawMin;

    if (raw == target)
        return false;

    if (key == 23 ? raw <= m_rawMin : raw >= m_rawMax)
    {
        warn(key == 23 ? 145 : 146);
        return false;
    }

    target = raw;
    xupdateLuaControlParameterMaxMinFromUI();
    return true;
}

bool XControlBaseComponent::xapplyProperty(int key, const juce::var& value)
{
    auto* first = XgetFirstControlParamID();
    auto* third = m_controlType == C_controlThirdParty ? dynamic_cast<XDSP3rdPartyParameterID*>(first) : nullptr;
    auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? dynamic_cast<XDSPGenericParameterID*>(first)
                                                                                               : nullptr;
    bool changed = false;

    switch (key)
    {
        case 19:
        {
            const int index = static_cast<int>(value);

            if (m_parameters.size() <= 1 || index < 0 || index >= XgetNumberOfDSPParameters())
                return false;

            if (! XremoveDSPParameter(m_parameters[static_cast<size_t>(index)].get()))
            {
                warn(63);
                return false;
            }

            XupdateDSPParameterCache();
            return true;
        }

        case 23:
        case 24:
        case 25: return xsetRangeProperty(key, value);

        case 95:
            if (static_cast<bool>(value) == m_showUnit)
                return false;
            m_showUnit = static_cast<bool>(value);
            XforceUpdateDisplayString();
            return true;

        case 138:
            if (third == nullptr)
                return false;
            third->XsetParameterDescriptionName(value.toString());
            return true;

        case 139:
        {
            if (third == nullptr && generic == nullptr)
                return false;

            const auto address = value.toString();

            if (XUtility::XconvertStringToIPAddress(address) == 0)
            {
                warn(53);
                return false;
            }

            if (third != nullptr)
                third->m_deviceIP = address;
            else
                generic->XsetDeviceIPAddress(address);
            return true;
        }

        case 140:
        {
            if (third == nullptr)
                return false;

            const int port = static_cast<int>(value);

            if (port == static_cast<int>(third->m_port))
                return false;

            if (port < 1 || port > 65535)
            {
                warn(143);
                return false;
            }

            third->m_port = static_cast<uint32_t>(port);
            return true;
        }

        case 141:
            if (third == nullptr || static_cast<int>(value) == third->m_transport + 1)
                return false;
            third->m_transport = static_cast<int>(value) - 1;
            return true;

        case 142:
            if (third == nullptr || static_cast<bool>(value) == third->m_keepConnection)
                return false;
            third->m_keepConnection = static_cast<bool>(value);
            return true;

        case 143:
            if (third != nullptr)
            {
                if (static_cast<bool>(value) == third->m_periodicRead)
                    return false;
                third->m_periodicRead = static_cast<bool>(value);
                return true;
            }
            if (generic != nullptr && m_controlType == C_controlGeneric)
            {
                if (static_cast<bool>(value) == generic->XisPeriodicRead())
                    return false;
                generic->XsetPeriodicRead(static_cast<bool>(value));
                return true;
            }
            return false;

        case 144:
            if (third != nullptr)
                return third->XsetNumOfDecimal(static_cast<int>(value) - 1, changed);
            if (generic != nullptr)
                return generic->XsetNumOfDecimal(static_cast<int>(value) - 1, changed);
            return false;

        case 145:
            if (third != nullptr)
            {
                third->XsetDisplayUnit(value.toString(), changed);
                m_displayString = third->XconvertUIRawToUIString(m_uiRawValue) + (m_showUnit ? third->XgetDisplayUnit() : juce::String());
                return true;
            }
            if (generic != nullptr)
            {
                generic->XsetDisplayUnit(value.toString(), changed);
                m_displayString = generic->XconvertUIRawToUIString(m_uiRawValue) + (m_showUnit ? generic->XgetDisplayUnit() : juce::String());
                return true;
            }
            return false;

        case 160:
            if (static_cast<int>(value) == m_netDelay)
                return false;
            m_netDelay = static_cast<int>(value);
            return true;

        case 161:
            if (static_cast<bool>(value) == m_nonControllable)
                return false;
            m_nonControllable = static_cast<bool>(value);
            return true;

        case 163:
            if (m_controlType != C_controlGeneric && m_controlType != C_controlLuaDriver)
                return false;
            m_description = value.toString();
            return true;

        case 202:
            return m_controlType == C_controlLuaDriver && generic != nullptr && generic->XreplaceKeyAttr(0u, value.toString());

        default: return false;
    }
}
