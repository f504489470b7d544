#include "definition/XObjectDefinition.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <limits>

bool XObjectDefinition::xwriteAttribute(juce::FileOutputStream* stream, const char* name, const juce::String& value)
{
    return XXMLUtility::XappendText(stream, juce::String(" ") + name + "=\"" + value + "\"");
}

int XObjectDefinition::xparseInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    juce::int64 value = 0;
    constexpr juce::int64 limit = static_cast<juce::int64>(std::numeric_limits<int>::max()) + 1;
    for (; p.isDigit(); ++p)
        value = std::min(limit, value * 10 + (*p - '0'));
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<juce::int64>(value, std::numeric_limits<int>::max()));
}

int XObjectDefinition::xreadInteger(const juce::XmlElement* element, const juce::String& name, int fallback)
{
    if (element == nullptr || ! element->hasAttribute(name))
        return fallback;
    return xparseInteger(element->getStringAttribute(name));
}

bool XObjectDefinition::xreadFlag(const juce::XmlElement* element, const juce::String& name)
{
    return element != nullptr && element->getStringAttribute(name) == "TRUE";
}

unsigned int XObjectDefinition::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XObjectDeifnition->XloadXML: XML element is null. Definition Skipped!");
        return 0;
    }

    // Read through 64 bits so that IDs above the largest signed 32-bit value keep their value.
    m_definitionID = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("ID")));
    if (m_definitionID == 0 && ! m_zeroIDAllowed)
    {
        XLogger::Xlog(XLOG_ERROR, "XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!");
        return 0;
    }

    m_hidden = element->getStringAttribute("HIDDEN") == "TRUE";
    m_name = element->getStringAttribute("NAME");
    m_description = element->getStringAttribute("DESC");
    m_category1 = element->getStringAttribute("CAT1");
    m_category2 = element->getStringAttribute("CAT2");
    return m_definitionID;
}

bool XObjectDefinition::XupdateXML(juce::FileOutputStream* stream)
{
    return xwriteAttribute(stream, "ID", juce::String(m_definitionID))
           && xwriteAttribute(stream, "NAME", XXMLUtility::XconvertTextForXML(m_name))
           && xwriteAttribute(stream, "DESC", XXMLUtility::XconvertTextForXML(m_description))
           && xwriteAttribute(stream, "CAT1", XXMLUtility::XconvertTextForXML(m_category1))
           && xwriteAttribute(stream, "CAT2", XXMLUtility::XconvertTextForXML(m_category2));
}

void XObjectDefinition::XcloneObject(XObjectDefinition* target)
{
    if (target == nullptr || target == this)
        return;
    target->m_definitionID = m_definitionID;
    target->m_name = m_name;
    target->m_description = m_description;
    target->m_zeroIDAllowed = m_zeroIDAllowed;
    target->m_hidden = m_hidden;
    target->m_category1 = m_category1;
    target->m_category2 = m_category2;
}

void XObjectDefinition::XinitDefinitionForLuaDriver()
{
    m_category1 = "Custom Defined";
    m_category2 = "Others";
    m_hidden = false;
}
