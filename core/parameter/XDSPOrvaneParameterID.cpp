#include "parameter/XDSPOrvaneParameterID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <cstring>

namespace
{
constexpr const char* C_elementTag = "DSP_CONTROL";
constexpr int C_tagLength = 5; // "/DSP/", "/CTL/" and "/D_B/"

/** Reads one number of a target as its field's leading decimal integer, the way atoi reads it
    (blanks skipped, an optional sign, the digits up to the first other character; no digits
    read 0), and takes it only when it fits the field: 0 to limit, with no minus sign before
    a number other than 0. A number cut to the field's width would name another parameter. */
bool xreadTargetNumber(const juce::String& field, uint32_t limit, uint32_t& value)
{
    const char* p = field.toRawUTF8();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    uint32_t result = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        result = result * 10 + static_cast<uint32_t>(*p - '0');
        if (result > limit)
            return false;
    }
    if (negative && result != 0)
        return false;
    value = result;
    return true;
}
} // namespace

// ---- XML -----------------------------------------------------------------------------------

bool XDSPOrvaneParameterID::XloadDSPParamXMLAttribute(const juce::XmlElement* element)
{
    if (! XDSPParameterID::XloadDSPParamXMLAttribute(element))
        return false;

    m_dspType = static_cast<OrvaneDSPType>(XCheckedNumber::XreadIntAttribute(*element, "DSP_TYPE", 0));
    m_processType = static_cast<XDravikProcessType>(XCheckedNumber::XreadIntAttribute(*element, "DVK_PROC_T", 0));
    m_module.XloadDSPModuleDescriptionXMLAttribute(element);
    m_parameter.XloadDSPParamDescriptionXMLAttribute(element);
    XupdateOrvaneControlString();
    return true;
}

bool XDSPOrvaneParameterID::XupdateDSPParamXML(juce::FileOutputStream* stream)
{
    return xwriteElement(stream, C_elementTag);
}

bool XDSPOrvaneParameterID::XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream)
{
    if (m_processType != DravikProcessType_DSP
        && ! XXMLUtility::XappendText(stream, C_dravikProcessTypeTag + juce::String(static_cast<int>(m_processType)) + C_endQuote))
        return false;
    if (! XXMLUtility::XappendText(stream, C_dspPrototypTypeTag + juce::String(static_cast<int>(m_dspType)) + C_endQuote))
        return false;
    return m_module.XupdateDSPModuleDescriptionXMLAttribute(stream)
           && m_parameter.XupdateDSPParamDescriptionXMLAttribute(stream);
}

// ---- Behaviour on the network --------------------------------------------------------------

bool XDSPOrvaneParameterID::XisPeriodicBroadcastFromNetwork() const
{
    return m_parameter.XgetDSPModType() == 1;
}

bool XDSPOrvaneParameterID::XneedPeriodicQueryFromNetwork() const
{
    return m_parameter.XgetDSPModType() != 1;
}

bool XDSPOrvaneParameterID::XsupportUpdateSubscription() const
{
    const auto type = m_parameter.XgetDSPModType();
    return m_dspType == OrvaneDSPType_Dravik && (type == 1 || type == 9);
}

// ---- Comparisons ---------------------------------------------------------------------------

bool XDSPOrvaneParameterID::XisTheSame(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_dspType == o->m_dspType && m_processType == o->m_processType
           && m_module.XisTheSame(&o->m_module) && m_parameter.XisTheSame(&o->m_parameter);
}

bool XDSPOrvaneParameterID::XisSimilarModuleType(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_module.XisSimilarModuleType(&o->m_module);
}

bool XDSPOrvaneParameterID::XisTheSameDevice(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_module.XisTheSameDevice(&o->m_module);
}

bool XDSPOrvaneParameterID::XisTheSameModulePermID(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_module.XisTheSameModulePermID(&o->m_module);
}

bool XDSPOrvaneParameterID::XisSimilarModuleParamType(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_parameter.XisSimilarModuleParamType(&o->m_parameter)
           && m_module.XisSimilarModuleType(&o->m_module);
}

bool XDSPOrvaneParameterID::XisTheSameChannel(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_parameter.XisTheSameChannel(&o->m_parameter);
}

bool XDSPOrvaneParameterID::XisTheSameAux(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_parameter.XisTheSameAux(&o->m_parameter);
}

bool XDSPOrvaneParameterID::XisTheSameParamID(const XDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(other);
    return o != nullptr && m_parameter.XisTheSameParamID(&o->m_parameter);
}

void XDSPOrvaneParameterID::XcopyFromIDObject(const XDSPParameterID* source)
{
    XDSPParameterID::XcopyFromIDObject(source);

    const auto* o = dynamic_cast<const XDSPOrvaneParameterID*>(source);
    if (o == nullptr || o == this)
        return;
    m_dspType = o->m_dspType;
    m_processType = o->m_processType;
    m_protocolTargetString = o->m_protocolTargetString;
    m_rebuildTargetString = o->m_rebuildTargetString;
    m_builtProcessType = o->m_builtProcessType;
    m_builtModuleName = o->m_builtModuleName;
    m_builtModulePermID = o->m_builtModulePermID;
    m_builtModuleType = o->m_builtModuleType;
    m_builtChannelID = o->m_builtChannelID;
    m_builtAuxID = o->m_builtAuxID;
    m_builtParamID = o->m_builtParamID;
    m_module.XcopyFromIDObject(&o->m_module);
    m_parameter.XcopyFromIDObject(&o->m_parameter);
}

// ---- Types ---------------------------------------------------------------------------------

void XDSPOrvaneParameterID::XsetDSPDeviceType(OrvaneDSPType type)
{
    if (type != m_dspType)
    {
        m_dspType = type;
        m_rebuildTargetString = true;
    }
    XregenerateProxyKey();
}

void XDSPOrvaneParameterID::XsetDravikProcessorType(XDravikProcessType type)
{
    if (type != m_processType)
    {
        m_processType = type;
        m_rebuildTargetString = true;
    }
    XregenerateProxyKey();
}

// ---- Keys ----------------------------------------------------------------------------------

juce::int64 XDSPOrvaneParameterID::XgenerateProxyKey()
{
    if (m_proxyKey == -1)
        m_proxyKey = xcomputeProxyKey(false);
    return m_proxyKey;
}

juce::int64 XDSPOrvaneParameterID::XregenerateProxyKey()
{
    m_proxyKey = xcomputeProxyKey(true);
    return m_proxyKey;
}

juce::int64 XDSPOrvaneParameterID::xcomputeProxyKey(bool recomputeParamKey)
{
    if (m_dspType != OrvaneDSPType_Pellanor)
    {
        XupdateOrvaneControlString();
        // The same hash the Dravik codec gives a received target, so that a value arriving
        // for this target finds its proxy.
        return m_protocolTargetString.hashCode64();
    }

    // Older family: no target strings; module name and perm ID make the upper word. The
    // parameter key is added sign-extended, so a negative one borrows from the upper word.
    const auto moduleHash = static_cast<uint32_t>(
        (m_module.XgetModuleDefinitionName() + juce::String(m_module.XgetModulePermID())).hashCode());
    const int32_t paramKey = recomputeParamKey ? m_parameter.XregenerateParamKey() : m_parameter.XgenerateParamKey();
    const uint64_t key = (uint64_t(moduleHash) << 32) + static_cast<uint64_t>(static_cast<int64_t>(paramKey));
    return static_cast<juce::int64>(key);
}

// ---- Target strings ------------------------------------------------------------------------

juce::String XDSPOrvaneParameterID::XgenerateProtocolTargetString(XDravikProcessType processType,
                                                                   const juce::String& moduleName,
                                                                   unsigned short modulePermID,
                                                                   unsigned char moduleType, unsigned char channel,
                                                                   unsigned char aux, unsigned char param)
{
    const juce::String* tag = &C_dspStringStartTag;
    if (processType == DravikProcessType_Control)
        tag = &C_ctlStringStartTag;
    else if (processType == DravikProcessType_Binary)
        tag = &C_dspBinaryStringStartTag;

    juce::String target;
    target.preallocateBytes(static_cast<size_t>(C_tagLength + moduleName.getNumBytesAsUTF8() + 24));
    target << *tag << moduleName << C_stringSepTag << juce::String(static_cast<unsigned int>(modulePermID))
           << C_stringSepTag << juce::String(static_cast<unsigned int>(moduleType))
           << C_stringSepTag << juce::String(static_cast<unsigned int>(channel))
           << C_stringSepTag << juce::String(static_cast<unsigned int>(aux))
           << C_stringSepTag << juce::String(static_cast<unsigned int>(param));
    return target;
}

void XDSPOrvaneParameterID::XupdateOrvaneControlString()
{
    if (m_dspType != OrvaneDSPType_Dravik)
        return;

    const bool changed = m_rebuildTargetString || m_builtProcessType != m_processType
                         || m_builtModulePermID != m_module.XgetModulePermID()
                         || m_builtModuleName != m_module.XgetModuleDefinitionName()
                         || m_builtModuleType != m_parameter.XgetDSPModType()
                         || m_builtChannelID != m_parameter.XgetDSPChannelID()
                         || m_builtAuxID != m_parameter.XgetDSPAuxID()
                         || m_builtParamID != m_parameter.XgetDSPParamID();
    if (! changed)
        return;

    m_rebuildTargetString = false;
    m_builtProcessType = m_processType;
    m_builtModuleName = m_module.XgetModuleDefinitionName();
    m_builtModulePermID = m_module.XgetModulePermID();
    m_builtModuleType = m_parameter.XgetDSPModType();
    m_builtChannelID = m_parameter.XgetDSPChannelID();
    m_builtAuxID = m_parameter.XgetDSPAuxID();
    m_builtParamID = m_parameter.XgetDSPParamID();
    m_protocolTargetString = XgenerateProtocolTargetString(m_processType, m_builtModuleName, m_builtModulePermID,
                                                           m_builtModuleType, m_builtChannelID, m_builtAuxID,
                                                           m_builtParamID);
}

bool XDSPOrvaneParameterID::XdecodeParameterFromControlString(const juce::String& target)
{
    if (m_dspType != OrvaneDSPType_Dravik)
        return false;

    XDravikProcessType processType;
    if (target.startsWith(C_dspStringStartTag))
        processType = DravikProcessType_DSP;
    else if (target.startsWith(C_dspBinaryStringStartTag))
        processType = DravikProcessType_Binary;
    else if (target.startsWith(C_ctlStringStartTag))
        processType = DravikProcessType_Control;
    else
        return false;

    // Everything is read into locals first: a target refused half-way leaves the identity
    // naming the parameter it named before, not a mix of two.
    const int length = target.length();
    int position = C_tagLength;
    int slash = position < length ? target.indexOfChar(position, '/') : -1;
    if (slash < 0)
        return false;
    const juce::String moduleName = target.substring(position, slash);

    // Module perm ID, module type, channel and aux each end at a "/", the param is the rest.
    static constexpr uint32_t limits[5] = { 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF };
    uint32_t numbers[5] = {};
    for (int field = 0; field < 5; ++field)
    {
        position = slash + 1;
        if (field < 4)
        {
            slash = position < length ? target.indexOfChar(position, '/') : -1;
            if (slash < 0)
                return false;
        }
        else if (position >= length)
            return false;
        const juce::String text = field < 4 ? target.substring(position, slash) : target.substring(position);
        if (! xreadTargetNumber(text, limits[field], numbers[field]))
            return false;
    }

    m_processType = processType;
    m_module.XsetModuleDefinitionName(moduleName);
    m_module.XsetModulePermID(static_cast<unsigned short>(numbers[0]));
    m_parameter.XsetDSPModType(static_cast<unsigned char>(numbers[1]));
    m_parameter.XsetDSPChannelID(static_cast<unsigned char>(numbers[2]));
    m_parameter.XsetDSPAuxID(static_cast<unsigned char>(numbers[3]));
    m_parameter.XsetDSPParamID(static_cast<unsigned char>(numbers[4]));
    m_rebuildTargetString = true;
    XupdateOrvaneControlString();
    return true;
}

bool XDSPOrvaneParameterID::XdecodeParameterFromControlString(const char* target, uint32_t length)
{
    if (target == nullptr || length == 0 || std::memchr(target, 0, length) != nullptr)
        return false;

    // Only valid UTF-8 becomes text: JUCE's reader walks past the end of a sequence that is
    // cut or malformed.
    juce::String text;
    if (!XUtility::XconvertUTF8ToString(target, length, text))
        return false;
    return XdecodeParameterFromControlString(text);
}

void XDSPOrvaneParameterID::XdumpParameterID() const
{
    juce::String line;
    line << "Pellanor DSP Parameter:"
         << " Protocol Type: " << static_cast<int>(m_dspType)
         << " Dravik processor type: " << static_cast<int>(m_processType)
         << " Protocol Target String: " << m_protocolTargetString
         << " Physical Device: " << juce::String(m_module.XgetDevicePhysicalID())
         << " mod ID:" << static_cast<int>(m_module.XgetModulePermID())
         << " ->" << m_module.XgetModuleDefinitionName()
         << " ModType:" << static_cast<int>(m_parameter.XgetDSPModType())
         << " Ch:" << static_cast<int>(m_parameter.XgetDSPChannelID())
         << " Aux:" << static_cast<int>(m_parameter.XgetDSPAuxID())
         << " Param:" << static_cast<int>(m_parameter.XgetDSPParamID());
    XLogger::Xlog(XLOG_ERROR, line);
}
