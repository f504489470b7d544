/*
 * Stores, compares and hashes the address of one device control. The address comes in through the
 * XML reader or the setters, is joined into m_targetString, and both key types are hashes of that
 * string. The XML reader and the copy write the fields directly, while the setters also rebuild
 * the string, so the string and the stored proxy key can lag behind the fields. Code that needs a
 * current key after a change has to go through XregenerateProxyKey.
 */
#include "parameter/XDSPCantorelleParameterID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

namespace
{
constexpr const char* C_elementTag = "CANTORELLE_CONTROL";
constexpr const char* C_targetStart = "/dspcName/";
constexpr const char* C_targetEnd = "/1";

// The tag already carries the opening quote, so only the closing one is added. The value goes out
// as it is, which is why callers escape free text first.
bool xwrite(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& value)
{
    return XXMLUtility::XappendText(stream, tag + value + XDSPParameterIDConstants::C_endQuote);
}

/** The attribute name of a "<blank>NAME=\"" tag, for reading. */
juce::String xname(const juce::String& tag)
{
    // Reader and writer share one constant per attribute: a tag written as a blank, INST, an
    // equals sign and a quote is looked up as INST.
    return tag.trim().upToFirstOccurrenceOf("=", false, false);
}
} // namespace

bool XDSPCantorelleParameterID::XloadDSPParamXMLAttribute(const juce::XmlElement* element)
{
    if (! XDSPParameterID::XloadDSPParamXMLAttribute(element))
        return false;

    // The default 0 mirrors the writer, which leaves out a zero instance or offset, so a missing
    // attribute and a stored 0 load alike.
    m_instance = XCheckedNumber::XreadIntAttribute(*element, xname(C_instanceTag), 0);
    m_moduleName = element->getStringAttribute(xname(C_moduleNameTag));
    m_handle = element->getStringAttribute(xname(C_handleNameTag));
    m_offset = XCheckedNumber::XreadIntAttribute(*element, xname(C_offsetTag), 0);
    return m_module.XloadDSPModuleDescriptionXMLAttribute(element);
}

bool XDSPCantorelleParameterID::XupdateDSPParamXML(juce::FileOutputStream* stream)
{
    return xwriteElement(stream, C_elementTag);
}

bool XDSPCantorelleParameterID::XupdateDSPParamXMLAttribute(juce::FileOutputStream* stream)
{
    // Module names and handles come from the device's own control list: a quote or "<" in
    // one must not make the whole project file unreadable, so they are escaped like every
    // other text attribute.
    if (m_instance != 0 && ! xwrite(stream, C_instanceTag, juce::String(m_instance)))
        return false;
    if (m_moduleName.isNotEmpty() && ! xwrite(stream, C_moduleNameTag, XXMLUtility::XconvertTextForXML(m_moduleName)))
        return false;
    if (m_handle.isNotEmpty() && ! xwrite(stream, C_handleNameTag, XXMLUtility::XconvertTextForXML(m_handle)))
        return false;
    if (m_offset != 0 && ! xwrite(stream, C_offsetTag, juce::String(m_offset)))
        return false;
    // Attributes are appended one after another, so a failure here or above leaves the earlier
    // ones in the stream.
    return m_module.XupdateDSPModuleDescriptionXMLAttribute(stream);
}

bool XDSPCantorelleParameterID::XisTheSame(const XDSPParameterID* other) const
{
    const auto* cantorelle = dynamic_cast<const XDSPCantorelleParameterID*>(other);

    // The cast also yields null for a null argument, so comparing with nothing gives false.
    if (cantorelle == nullptr)
        return false;

    // Equality here does not mean equal keys: Gain1/gain/2 on instances 0 and 3 compares as the
    // same control, yet the paths being hashed differ.
    return m_moduleName == cantorelle->m_moduleName && m_handle == cantorelle->m_handle && m_offset == cantorelle->m_offset
           && m_module.XisTheSame(&cantorelle->m_module);
}

bool XDSPCantorelleParameterID::XisTheSameDevice(const XDSPParameterID* other) const
{
    const auto* cantorelle = dynamic_cast<const XDSPCantorelleParameterID*>(other);
    return cantorelle != nullptr && m_module.XisTheSameDevice(&cantorelle->m_module);
}

void XDSPCantorelleParameterID::XcopyFromIDObject(const XDSPParameterID* source)
{
    XDSPParameterID::XcopyFromIDObject(source);

    // A source of another kind stops here, having passed on only what the base class copies.
    if (const auto* cantorelle = dynamic_cast<const XDSPCantorelleParameterID*>(source))
    {
        m_moduleName = cantorelle->m_moduleName;
        m_handle = cantorelle->m_handle;
        m_offset = cantorelle->m_offset;
        m_targetString = cantorelle->m_targetString;
        m_module.XcopyFromIDObject(&cantorelle->m_module);
    }
}

juce::int64 XDSPCantorelleParameterID::XgenerateProxyKey()
{
    // -1 marks a key not yet computed. Any other value is returned as stored, even if a setter has
    // changed the path since.
    if (m_proxyKey == -1)
        return XregenerateProxyKey();

    return m_proxyKey;
}

juce::int64 XDSPCantorelleParameterID::XregenerateProxyKey()
{
    // The rebuild must come before the hash, because fields loaded from XML have not reached the
    // path yet.
    XupdateCantorelleControlString();
    m_proxyKey = m_targetString.hashCode64();
    return m_proxyKey;
}

int32_t XDSPCantorelleParameterID::XgenerateParamKey()
{
    // Nothing is cached, so this key follows each path change at once, unlike the proxy key.
    return m_targetString.hashCode();
}

int32_t XDSPCantorelleParameterID::XregenerateParamKey()
{
    return m_targetString.hashCode();
}

juce::String XDSPCantorelleParameterID::XgenerateProtocolTargetString(int instance, const juce::String& moduleName,
                                                                      const juce::String& handle, int offset)
{
    return juce::String(C_targetStart) + juce::String(instance) + "/" + moduleName + "/" + handle + "/"
           + juce::String(offset) + C_targetEnd;
}

void XDSPCantorelleParameterID::XupdateCantorelleControlString()
{
    m_targetString = XgenerateProtocolTargetString(m_instance, m_moduleName, m_handle, m_offset);
}

void XDSPCantorelleParameterID::XsetAWInstance(int instance)
{
    // Setting the value already held does not build a path that is still missing, for instance
    // right after loading.
    if (instance == m_instance)
        return;

    m_instance = instance;
    // The rebuild reads the member fields, so the new value has to be stored first.
    XupdateCantorelleControlString();
}

void XDSPCantorelleParameterID::XsetAWModuleName(const juce::String& name)
{
    if (name == m_moduleName)
        return;

    m_moduleName = name;
    XupdateCantorelleControlString();
}

void XDSPCantorelleParameterID::XsetAWHandle(const juce::String& handle)
{
    if (handle == m_handle)
        return;

    m_handle = handle;
    XupdateCantorelleControlString();
}

void XDSPCantorelleParameterID::XsetAWOffset(int offset)
{
    if (offset == m_offset)
        return;

    // Going from offset 2 to 5 turns a path ending in /2/1 into one ending in /5/1, while a proxy
    // key already stored still belongs to the old path.
    m_offset = offset;
    XupdateCantorelleControlString();
}

juce::String XDSPCantorelleParameterID::XconvertRawValueToDisplayString(int raw)
{
    return juce::String(static_cast<double>(raw), 0);
}
