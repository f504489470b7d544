#include "model/XElementAttributes.h"

XElementAttributes::XElementAttributes(const juce::XmlElement& element) : m_element(element)
{
    const int count = element.getNumAttributes();

    if (count > C_listedAtMost)
        return;

    for (int i = 0; i < count; ++i)
    {
        m_names[i] = &element.getAttributeName(i);
        m_values[i] = &element.getAttributeValue(i);
    }

    m_count = count;
}

const juce::String* XElementAttributes::xfind(const juce::Identifier& name) const
{
    const auto text = name.getCharPointer();

    for (int i = 0; i < m_count; ++i)
        if (m_names[i]->getCharPointer() == text)
            return m_values[i];

    return nullptr;
}

int XElementAttributes::XgetInt(const juce::Identifier& name, int fallback) const
{
    if (m_count < 0)
        return m_element.getIntAttribute(name.toString(), fallback);

    const juce::String* value = xfind(name);
    return value != nullptr ? value->getIntValue() : fallback;
}

const juce::String& XElementAttributes::XgetString(const juce::Identifier& name) const
{
    if (m_count < 0)
        return m_element.getStringAttribute(name.toString());

    static const juce::String empty;
    const juce::String* value = xfind(name);
    return value != nullptr ? *value : empty;
}
