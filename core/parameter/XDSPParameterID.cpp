#include "parameter/XDSPParameterID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

namespace
{
// Current attribute names and their legacy forms; a non-empty MOD_DEF_NAME marks an element
// written by the older format, whose numbers all come from the legacy names.
constexpr const char* C_legacyModuleNameAttribute = "MOD_DEF_NAME";
constexpr const char* C_descNameAttribute = "DESC_NAME";

bool xisLegacyElement(const juce::XmlElement& element)
{
    return element.getStringAttribute(C_legacyModuleNameAttribute).isNotEmpty();
}

bool xwriteAttribute(juce::FileOutputStream* stream, const char* name, const juce::String& value)
{
    return XXMLUtility::XappendText(stream, juce::String(" ") + name + "=\"" + value + "\"");
}

unsigned short xread16(const juce::XmlElement& element, const char* name)
{
    return static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(element, name, 0));
}

/** The leading decimal number of a text (blanks skipped, an optional minus), modulo 2^64. The
    library's 64-bit reader stops at the largest signed value, which would turn a written
    unsigned ID above it into another one. */
juce::uint64 xread64(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::uint64 value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = value * 10 + static_cast<juce::uint64>(c - '0');
    return negative ? 0 - value : value;
}

unsigned char xread8(const juce::XmlElement& element, const char* name)
{
    return static_cast<unsigned char>(XCheckedNumber::XreadIntAttribute(element, name, 0));
}
} // namespace

// ---- Module description --------------------------------------------------------------------

bool XDSPModuleDescription::XloadDSPModuleDescriptionXML(const juce::XmlElement* element)
{
    return XloadDSPModuleDescriptionXMLAttribute(element);
}

bool XDSPModuleDescription::XloadDSPModuleDescriptionXMLAttribute(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    if (xisLegacyElement(*element))
    {
        m_moduleDefinitionName = element->getStringAttribute(C_legacyModuleNameAttribute);
        m_modulePermID = xread16(*element, "MOD_ID");
        m_devicePhysicalID = 0;
        m_deviceProjectPermID = xread16(*element, "DEV_ID");
        return true;
    }

    m_moduleDefinitionName = element->getStringAttribute("MN");
    m_modulePermID = xread16(*element, "MID");
    m_devicePhysicalID = xread64(element->getStringAttribute("DEVICE_PHYSICAL_ID"));
    m_deviceProjectPermID = xread16(*element, "DEVICE_PERM_ID");
    return true;
}

bool XDSPModuleDescription::XupdateDSPModuleDescriptionXML(juce::FileOutputStream* stream) const
{
    return XupdateDSPModuleDescriptionXMLAttribute(stream) && XXMLUtility::XappendText(stream, ">");
}

bool XDSPModuleDescription::XupdateDSPModuleDescriptionXMLAttribute(juce::FileOutputStream* stream) const
{
    // The name is escaped like every other text attribute: a name taken from a network target
    // may hold any character, and one quote or "<" would make the whole file unreadable.
    if (! xwriteAttribute(stream, "MN", XXMLUtility::XconvertTextForXML(m_moduleDefinitionName)))
        return false;
    if (m_modulePermID != 0 && ! xwriteAttribute(stream, "MID", juce::String(m_modulePermID)))
        return false;
    if (m_devicePhysicalID != 0 && ! xwriteAttribute(stream, "DEVICE_PHYSICAL_ID", juce::String(m_devicePhysicalID)))
        return false;
    if (m_deviceProjectPermID != 0 && ! xwriteAttribute(stream, "DEVICE_PERM_ID", juce::String(m_deviceProjectPermID)))
        return false;
    return true;
}

bool XDSPModuleDescription::XisSimilarModuleType(const XDSPModuleDescription* other) const
{
    if (other == nullptr || m_moduleDefinitionName.isEmpty() || other->m_moduleDefinitionName.isEmpty())
        return false;
    return m_moduleDefinitionName == other->m_moduleDefinitionName;
}

bool XDSPModuleDescription::XisTheSameDevice(const XDSPModuleDescription* other) const
{
    return other != nullptr && m_devicePhysicalID == other->m_devicePhysicalID
           && m_deviceProjectPermID == other->m_deviceProjectPermID;
}

bool XDSPModuleDescription::XisTheSameModulePermID(const XDSPModuleDescription* other) const
{
    return other != nullptr && m_modulePermID == other->m_modulePermID;
}

bool XDSPModuleDescription::XisTheSame(const XDSPModuleDescription* other) const
{
    return XisSimilarModuleType(other) && XisTheSameDevice(other) && XisTheSameModulePermID(other);
}

void XDSPModuleDescription::XcopyFromIDObject(const XDSPModuleDescription* source)
{
    if (source == nullptr)
        return;
    m_devicePhysicalID = source->m_devicePhysicalID;
    m_deviceProjectPermID = source->m_deviceProjectPermID;
    m_modulePermID = source->m_modulePermID;
    m_moduleDefinitionName = source->m_moduleDefinitionName;
}

void XDSPModuleDescription::XsetModuleDefinitionName(const char* name)
{
    m_moduleDefinitionName = name == nullptr ? juce::String() : XUtility::XcreateStringFromCharArray(name, C_moduleNameFieldSize);
}

// ---- Parameter description -----------------------------------------------------------------

bool XDSPParameterDescription::XloadDSPParamDescriptionXMLAttribute(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    const bool legacy = xisLegacyElement(*element);
    m_moduleType = xread8(*element, legacy ? "MOD_TYPE" : "MT");
    m_channelID = xread8(*element, legacy ? "CHNL_ID" : "C");
    m_auxID = xread8(*element, legacy ? "AUX_ID" : "A");
    m_paramID = xread8(*element, legacy ? "PARAM_ID" : "P");
    return true;
}

bool XDSPParameterDescription::XupdateDSPParamDescriptionXMLAttribute(juce::FileOutputStream* stream) const
{
    return xwriteAttribute(stream, "MT", juce::String(m_moduleType))
           && xwriteAttribute(stream, "C", juce::String(m_channelID))
           && xwriteAttribute(stream, "A", juce::String(m_auxID))
           && xwriteAttribute(stream, "P", juce::String(m_paramID));
}

bool XDSPParameterDescription::XisPeriodicBroadcastFromNetwork() const
{
    return m_moduleType == 1 || m_moduleType == 9;
}

bool XDSPParameterDescription::XisSimilarModuleParamType(const XDSPParameterDescription* other) const
{
    return other != nullptr && m_moduleType == other->m_moduleType && m_paramID == other->m_paramID;
}

bool XDSPParameterDescription::XisTheSameChannel(const XDSPParameterDescription* other) const
{
    return other != nullptr && m_channelID == other->m_channelID;
}

bool XDSPParameterDescription::XisTheSameAux(const XDSPParameterDescription* other) const
{
    return other != nullptr && m_auxID == other->m_auxID;
}

bool XDSPParameterDescription::XisTheSameParamID(const XDSPParameterDescription* other) const
{
    return other != nullptr && m_paramID == other->m_paramID;
}

bool XDSPParameterDescription::XisTheSame(const XDSPParameterDescription* other) const
{
    return XisSimilarModuleParamType(other) && XisTheSameChannel(other) && XisTheSameAux(other);
}

void XDSPParameterDescription::XcopyFromIDObject(const XDSPParameterDescription* source)
{
    if (source == nullptr)
        return;
    m_moduleType = source->m_moduleType;
    m_channelID = source->m_channelID;
    m_auxID = source->m_auxID;
    m_paramID = source->m_paramID;
}

int32_t XDSPParameterDescription::XcomputeParamKey(unsigned char moduleType, unsigned char channel,
                                                   unsigned char aux, unsigned char param)
{
    const uint32_t key = (uint32_t(moduleType) << 24) | (uint32_t(channel) << 16) | (uint32_t(aux) << 8) | param;
    return static_cast<int32_t>(key);
}

int32_t XDSPParameterDescription::XgenerateParamKey()
{
    if (m_paramKey == -1)
        m_paramKey = XcomputeParamKey(m_moduleType, m_channelID, m_auxID, m_paramID);
    return m_paramKey;
}

int32_t XDSPParameterDescription::XregenerateParamKey()
{
    m_paramKey = XcomputeParamKey(m_moduleType, m_channelID, m_auxID, m_paramID);
    return m_paramKey;
}

void XDSPParameterDescription::XdecodeKeyValueToObject(int32_t key)
{
    const auto bits = static_cast<uint32_t>(key);
    m_moduleType = static_cast<unsigned char>(bits >> 24);
    m_channelID = static_cast<unsigned char>(bits >> 16);
    m_auxID = static_cast<unsigned char>(bits >> 8);
    m_paramID = static_cast<unsigned char>(bits);
}

// ---- Identity base -------------------------------------------------------------------------

bool XDSPParameterID::XloadDSPParamXML(const juce::XmlElement* element)
{
    return XloadDSPParamXMLAttribute(element);
}

bool XDSPParameterID::XloadDSPParamXMLAttribute(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;
    m_parameterDescriptionName = element->getStringAttribute(C_descNameAttribute);
    return true;
}

bool XDSPParameterID::XupdateDSPParamXML(juce::FileOutputStream* stream)
{
    if (! XupdateDSPParamXMLAttribute(stream))
        return false;
    if (m_parameterDescriptionName.isNotEmpty()
        && ! XXMLUtility::XappendText(stream, C_paramDescNameTag + XXMLUtility::XconvertTextForXML(m_parameterDescriptionName)
                                                  + C_endQuote))
        return false;
    return XXMLUtility::XappendText(stream, ">");
}

bool XDSPParameterID::XupdateDSPParamXMLAttribute(juce::FileOutputStream*)
{
    return true;
}

void XDSPParameterID::XcopyFromIDObject(const XDSPParameterID* source)
{
    if (source != nullptr)
        m_parameterDescriptionName = source->m_parameterDescriptionName;
}

bool XDSPParameterID::xwriteElement(juce::FileOutputStream* stream, const char* tag)
{
    return XXMLUtility::XappendText(stream, juce::String("\n<") + tag)
           && XDSPParameterID::XupdateDSPParamXML(stream)
           && XXMLUtility::XappendText(stream, juce::String("\n</") + tag + ">");
}
