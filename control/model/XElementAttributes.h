#pragma once
// One element's attributes, read by names made once. A loader that asks the element for each
// name walks the element's attribute list with a text comparison at every attribute, and the
// whole list for every attribute that is left out (the savers leave out zeros and defaults):
// points and links, thousands in a schematic, ask for twenty to thirty names each while they
// hold three to five attributes. Here a small element's attributes are listed once and found
// by the identity of their names: attribute names are juce::Identifiers, which JUCE keeps in
// its global string pool, one text per name, so two names are equal exactly when they share
// their text (which is how juce::Identifier compares itself).
//
// JUCE hands attributes out by index, a step along the list per attribute before the one asked
// for; an element with more attributes than C_listedAtMost is therefore read as before, name by
// name. Either way the answers are the element's own.
#include <juce_core/juce_core.h>

class XElementAttributes
{
public:
    /** The element must outlive the reader and stay unchanged while it is read. */
    explicit XElementAttributes(const juce::XmlElement& element);

    /** What juce::XmlElement::getIntAttribute answers for the name. */
    int XgetInt(const juce::Identifier& name, int fallback) const;
    /** What juce::XmlElement::getStringAttribute answers for the name. */
    const juce::String& XgetString(const juce::Identifier& name) const;

    /** Elements with more attributes are read name by name. */
    static constexpr int C_listedAtMost = 8;

private:
    /** The value of the first attribute of that name, or null. */
    const juce::String* xfind(const juce::Identifier& name) const;

    const juce::XmlElement& m_element;
    /** The attributes listed, or -1 when the element is read name by name. */
    int m_count = -1;
    const juce::String* m_names[C_listedAtMost] = {};
    const juce::String* m_values[C_listedAtMost] = {};
};
