#include "project/XProjectThirdPartyControlComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

const juce::String XProjectThirdPartyControlComponent::C_elementName("THIRD_PARTY_CONTROL_OBJECT");

void XProjectThirdPartyControlComponent::XobjectInitialize()
{
    XNamedComponent::XobjectInitialize();
    m_precision = 0;
}

void XProjectThirdPartyControlComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XNamedComponent::XobjectClone(target, flag);

    auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(target);
    if (entry == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectThirdPartyControlComponent::XobjectClone: Invalid object type!");
        return;
    }

    entry->m_parameterID.XcopyFromIDObject(&m_parameterID);
    entry->m_precision = m_precision;
}

bool XProjectThirdPartyControlComponent::XloadXML(const juce::XmlElement* element)
{
    return XNamedComponent::XloadXML(element);
}

bool XProjectThirdPartyControlComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XNamedComponent::XloadXMLAttribute(element))
        return false;

    // The identity keeps whatever it could read; the entry stays loadable without it.
    (void) m_parameterID.XloadDSPParamXMLAttribute(element);
    m_precision = XCheckedNumber::XreadIntAttribute(*element, "PRECISION", 0);
    return true;
}

bool XProjectThirdPartyControlComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XNamedComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XProjectThirdPartyControlComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XNamedComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendAttribute(stream, "PRECISION", juce::String(m_precision))
           && m_parameterID.XupdateDSPParamXMLAttribute(stream);
}

void XProjectThirdPartyControlComponent::XsetParameterIDData(const XDSPOrvaneParameterID* parameter)
{
    m_parameterID.XcopyFromIDObject(parameter);
}

bool XProjectThirdPartyControlComponent::XcompileComponent(const XDeviceIDMap& devices)
{
    const unsigned short device = m_parameterID.XgetDeviceProjectPermID();
    const auto key = static_cast<short>(device);
    if (device == 0 || ! devices.contains(key))
        return false;
    m_parameterID.XsetDevicePhysicalID(static_cast<juce::uint64>(devices[key]));
    return true;
}

bool XProjectThirdPartyControlComponent::XgenerateThirdPartyConfigFile(juce::FileOutputStream* stream) const
{
    // Escaped first, padded after: the width is what a reader sees, entities included.
    const juce::String controlID = XXMLUtility::XconvertTextForXML(XgetComponentName()).paddedRight(' ', C_controlIDWidth);

    juce::String line("<DSP");
    const auto attribute = [&line](const char* name, const juce::String& value) {
        line << " " << name << "=\"" << value << "\"";
    };
    attribute("CONTROL_ID", controlID);
    attribute("DEV", "0x" + juce::String::formatted("%012llX", static_cast<unsigned long long>(m_parameterID.XgetDevicePhysicalID())));
    attribute("NAME", XXMLUtility::XconvertTextForXML(m_parameterID.XgetModuleDefinitionName()));
    attribute("MT", juce::String(static_cast<int>(m_parameterID.XgetDSPModType())));
    attribute("MOD", juce::String(m_parameterID.XgetModulePermID()));
    attribute("CH", juce::String(static_cast<int>(m_parameterID.XgetDSPChannelID())));
    attribute("AUX", juce::String(static_cast<int>(m_parameterID.XgetDSPAuxID())));
    attribute("PARAM", juce::String(static_cast<int>(m_parameterID.XgetDSPParamID())));
    attribute("PRECISION", juce::String(m_precision));
    line << "></DSP>\n";

    if (! XXMLUtility::XappendText(stream, line))
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectThirdPartyControlComponent::XgenerateThirdPartyConfigFile: Cannot write the line of "
                                      + XgetComponentName());
        return false;
    }
    return true;
}
