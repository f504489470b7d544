#pragma once
// One element's attributes, read by names made once. A loader that asks the element for each
// name walks the element's attribute list with a text comparison at every attribute, and the
// whole list for every attribute that is left out (the savers leave out zeros and defaults):
// points and links, thousands in a schematic, ask for twenty to thirty names each while they
// hold three to five attributes, and a block's loaders, one per class of its chain, ask for
// some thirty names among its twenty attributes. Here the attributes are listed once and found
// by the identity of their names: attribute names are juce::Identifiers, which JUCE keeps in
// its global string pool, one text per name, so two names are equal exactly when they share
// their text (which is how juce::Identifier compares itself).
//
// JUCE hands attributes out by index, a step along the list per attribute before the one asked
// for. A reader lists a small element itself (at most C_listedAtMost attributes); a larger one is
// listed once by an XScope around the whole of its loading (XBaseObject::XloadXML opens one),
// and every reader of that element on the same thread while the scope lives uses that listing.
// Anything else is read name by name, as before. Either way the answers are the element's own.
#include <juce_core/juce_core.h>

class XElementAttributes
{
public:
    /** Elements with more attributes are listed only by a scope. */
    static constexpr int C_listedAtMost = 8;
    /** Elements with more attributes are read name by name. */
    static constexpr int C_scopeListsAtMost = 48;

    /** The element's attributes, listed for the readers of it made on this thread while the
        scope lives. The element must stay unchanged meanwhile. Scopes nest (a child element's
        loading inside its parent's). */
    class XScope
    {
    public:
        explicit XScope(const juce::XmlElement& element);
        ~XScope();
        XScope(const XScope&) = delete;
        XScope& operator=(const XScope&) = delete;

    private:
        friend class XElementAttributes;
        const juce::XmlElement& m_element;
        const XScope* m_outer;
        /** The attributes listed, or -1 when the element has too many. */
        int m_count = -1;
        const juce::String* m_names[C_scopeListsAtMost];
        const juce::String* m_values[C_scopeListsAtMost];
    };

    /** The element must outlive the reader and stay unchanged while it is read. */
    explicit XElementAttributes(const juce::XmlElement& element);
    XElementAttributes(const XElementAttributes&) = delete;
    XElementAttributes& operator=(const XElementAttributes&) = delete;

    /** What juce::XmlElement::getIntAttribute answers for the name, the text read by
        XCheckedNumber::XreadInt. */
    int XgetInt(const juce::Identifier& name, int fallback) const;
    /** What juce::XmlElement::getStringAttribute answers for the name. */
    const juce::String& XgetString(const juce::Identifier& name) const;
    /** The value of the attribute, empty or not, and the fallback when the element has none of
        that name. */
    const juce::String& XgetString(const juce::Identifier& name, const juce::String& fallback) const;

private:
    /** Lists up to capacity attributes into the arrays: the count, or -1 when there are more. */
    static int xlist(const juce::XmlElement& element, const juce::String** names, const juce::String** values, int capacity);
    /** The value of the first attribute of that name, or null. */
    const juce::String* xfind(const juce::Identifier& name) const;

    const juce::XmlElement& m_element;
    /** The attributes listed, or -1 when the element is read name by name. */
    int m_count = -1;
    const juce::String* const* m_names = m_ownNames;
    const juce::String* const* m_values = m_ownValues;
    const juce::String* m_ownNames[C_listedAtMost];
    const juce::String* m_ownValues[C_listedAtMost];
};
