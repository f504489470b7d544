#include "generic/XGenericMessageDescription.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

namespace
{
juce::String xattribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}
} // namespace

XGenericMessageDescription::~XGenericMessageDescription()
{
    xcleanup();
}

int XGenericMessageDescription::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return m_id;

    m_id = XCheckedNumber::XreadIntAttribute(*element, "ID", 0);
    m_name = element->getStringAttribute("NAME");
    m_description = element->getStringAttribute("DESC");
    m_lookupTable = XCheckedNumber::XreadIntAttribute(*element, "LOOKUP_TABLE", -1);
    m_direction = XCheckedNumber::XreadIntAttribute(*element, "IN_OUT", 0);

    for (auto* field : element->getChildWithTagNameIterator("FIELD"))
        xcreateField()->XloadXML(field);

    // A processing proxy is numbered by its place among all children of the message, FIELD
    // elements included, whatever its own ID says; the count runs in 8 bits.
    unsigned char position = 0;
    for (auto* child : element->getChildIterator())
    {
        if (child->hasTagName("PROCESS_PROXY"))
        {
            auto* proxy = xcreateProcessingProxy();
            proxy->XloadXML(child);
            proxy->XsetID(position);
        }
        ++position;
    }

    xregenerateDynamicProxyFieldList();
    return m_id;
}

bool XGenericMessageDescription::XupdateXML(juce::FileOutputStream* stream) const
{
    juce::String start = "\n<MSG" + xattribute("ID", juce::String(m_id))
                         + xattribute("NAME", XXMLUtility::XconvertTextForXML(m_name))
                         + xattribute("DESC", XXMLUtility::XconvertTextForXML(m_description));
    if (m_lookupTable >= 0)
        start += xattribute("LOOKUP_TABLE", juce::String(m_lookupTable));
    start += xattribute("IN_OUT", juce::String(m_direction)) + ">";
    if (! XXMLUtility::XappendText(stream, start))
        return false;
    for (auto* field : m_fields)
        if (! field->XupdateXML(stream))
            return false;
    for (auto* proxy : m_proxies)
        if (! proxy->XupdateXML(stream))
            return false;
    return XXMLUtility::XappendText(stream, "\n</MSG>");
}

void XGenericMessageDescription::XcloneObject(XGenericMessageDescription* target) const
{
    if (target == nullptr || target == this)
        return;
    target->xcleanup();
    target->m_id = m_id;
    target->m_name = m_name;
    target->m_description = m_description;
    target->m_lookupTable = m_lookupTable;
    target->m_direction = m_direction;
    for (auto* field : m_fields)
        field->XcloneObject(target->xcreateField());
    for (auto* proxy : m_proxies)
        proxy->XcloneObject(target->xcreateProcessingProxy());
    target->xregenerateDynamicProxyFieldList();
}

juce::String XGenericMessageDescription::XgetMessageIDStringList(const juce::Array<XGenericMessageDescription*>& messages)
{
    juce::StringArray ids;
    for (auto* message : messages)
        if (message != nullptr)
            ids.add(juce::String(message->m_id));
    return ids.joinIntoString(" ");
}

XGenericFieldDescription* XGenericMessageDescription::XgetFieldDesc(unsigned int index) const
{
    return index < static_cast<unsigned int>(m_fields.size()) ? m_fields.getUnchecked(static_cast<int>(index)) : nullptr;
}

XGenericProxyParamDescription* XGenericMessageDescription::XgetProxyParamDesc(unsigned int index) const
{
    return index < static_cast<unsigned int>(m_proxies.size()) ? m_proxies.getUnchecked(static_cast<int>(index)) : nullptr;
}

XGenericFieldDescription* XGenericMessageDescription::XgetDynamicProxyField(unsigned int index) const
{
    return index < static_cast<unsigned int>(m_dynamicProxyFields.size())
               ? m_dynamicProxyFields.getUnchecked(static_cast<int>(index))
               : nullptr;
}

void XGenericMessageDescription::XupdateStringLookupTableReference(const juce::HashMap<int, XGenericStringToValueTable*>& tables)
{
    for (auto* field : m_fields)
        field->XupdateStringLookupTableReference(tables);
}

void XGenericMessageDescription::xcleanup()
{
    m_dynamicProxyFields.clear();
    m_fields.clear();
    m_proxies.clear();
}

XGenericFieldDescription* XGenericMessageDescription::xcreateField()
{
    return m_fields.add(new XGenericFieldDescription());
}

XGenericProxyParamDescription* XGenericMessageDescription::xcreateProcessingProxy()
{
    return m_proxies.add(new XGenericProxyParamDescription());
}

void XGenericMessageDescription::xaddDynamicProxyField(XGenericFieldDescription* field)
{
    if (field != nullptr)
        m_dynamicProxyFields.add(field);
}

void XGenericMessageDescription::xregenerateDynamicProxyFieldList()
{
    m_dynamicProxyFields.clear();
    for (auto* field : m_fields)
        if (field->XisProxySource())
            m_dynamicProxyFields.add(field);
}
