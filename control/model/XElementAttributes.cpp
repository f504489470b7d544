/*
 * Answers attribute lookups from arrays of pointers to an element's names and values, so that its
 * attribute list is walked once and not for each lookup. Scopes form a chain per thread, and a
 * reader built inside a scope of the same element borrows its listing. The element must stay alive
 * and unchanged meanwhile, as the arrays point into it.
 */
#include "model/XElementAttributes.h"

#include "foundation/XCheckedNumber.h"

#include <algorithm>

namespace
{
/** The innermost scope of this thread. */
thread_local const XElementAttributes::XScope* t_innermostScope = nullptr;
} // namespace

// A result of -1 means the arrays are too small; nothing is listed then, and the getters ask the
// element itself.
int XElementAttributes::xlist(const juce::XmlElement& element, const juce::String** names, const juce::String** values, int capacity)
{
    const int count = element.getNumAttributes();

    if (count > capacity)
        return -1;

    for (int i = 0; i < count; ++i)
    {
        names[i] = &element.getAttributeName(i);
        values[i] = &element.getAttributeValue(i);
    }

    return count;
}

XElementAttributes::XScope::XScope(const juce::XmlElement& element) : m_element(element), m_outer(t_innermostScope)
{
    // A scope inside one of the same element (the container's around the object's own) takes
    // over its listing instead of walking the list again.
    const XScope* same = m_outer;

    while (same != nullptr && &same->m_element != &element)
        same = same->m_outer;

    if (same != nullptr)
    {
        m_count = same->m_count;
        // The count may be -1, which has to copy nothing.
        std::copy_n(same->m_names, std::max(m_count, 0), m_names);
        std::copy_n(same->m_values, std::max(m_count, 0), m_values);
    }
    else
    {
        m_count = xlist(element, m_names, m_values, C_scopeListsAtMost);
    }

    t_innermostScope = this;
}

XElementAttributes::XScope::~XScope()
{
    // Restoring the outer scope is right only when scopes end in reverse order on the thread that
    // opened them.
    t_innermostScope = m_outer;
}

XElementAttributes::XElementAttributes(const juce::XmlElement& element) : m_element(element)
{
    for (const XScope* scope = t_innermostScope; scope != nullptr; scope = scope->m_outer)
        if (&scope->m_element == &element)
        {
            // The arrays stay the scope's, so this reader must not outlive it.
            m_count = scope->m_count;
            m_names = scope->m_names;
            m_values = scope->m_values;
            return;
        }

    m_count = xlist(element, m_ownNames, m_ownValues, C_listedAtMost);
}

const juce::String* XElementAttributes::xfind(const juce::Identifier& name) const
{
    const auto text = name.getCharPointer();

    // Comparing addresses is enough because JUCE pools identifier texts: equal names share one
    // string.
    for (int i = 0; i < m_count; ++i)
        if (m_names[i]->getCharPointer() == text)
            return m_values[i];

    return nullptr;
}

int XElementAttributes::XgetInt(const juce::Identifier& name, int fallback) const
{
    if (m_count < 0)
        return XCheckedNumber::XreadIntAttribute(m_element, name.toString(), fallback);

    const juce::String* value = xfind(name);
    return value != nullptr ? XCheckedNumber::XreadInt(*value) : fallback;
}

const juce::String& XElementAttributes::XgetString(const juce::Identifier& name) const
{
    if (m_count < 0)
        return m_element.getStringAttribute(name.toString());

    static const juce::String empty;
    const juce::String* value = xfind(name);
    return value != nullptr ? *value : empty;
}

const juce::String& XElementAttributes::XgetString(const juce::Identifier& name, const juce::String& fallback) const
{
    // The presence test is needed because an absent attribute and an empty one both read as empty
    // text.
    if (m_count < 0)
        return m_element.hasAttribute(name.toString()) ? m_element.getStringAttribute(name.toString()) : fallback;

    const juce::String* value = xfind(name);
    return value != nullptr ? *value : fallback;
}
