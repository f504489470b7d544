#pragma once
// The checked reading of an XML document in one pass: libxml2 checks the bytes and, from the
// same pass, the element tree is built as juce::XmlDocument would build it from the same text.
#include <juce_core/juce_core.h>

#include <memory>

class XXMLTreeReader
{
public:
    XXMLTreeReader() = delete;

    /** The deepest nesting of elements taken: JUCE's parser reads, and its tree deletes,
        elements by recursion, a level of the stack per level of elements (about a third of a
        kilobyte per level to read them). The documents of this system nest a few levels. */
    static constexpr int C_maxElementDepth = 1000;

    /** The most work JUCE's parser may be given to expand a document's entity references:
        it walks its type declaration for each one, so the work is about the references times
        the declaration's length in bytes (a few hundredths of a second at this figure). */
    static constexpr double C_maxEntityExpansionWork = 1 << 26;

    /** True when the bytes are one well-formed XML document, as libxml2 reads it, whose
        elements nest at most C_maxElementDepth deep (counting those an entity brings) and
        whose document type declaration, if it has one, gives JUCE's parser no entity to expand
        without end (no ampersand stands in the text that parser takes as the declaration) and
        no more than C_maxEntityExpansionWork to expand its references. No DTD or external
        entity is loaded and the network is never asked. Otherwise false, with the reason in
        error (libxml2's message and line, "has elements nested deeper than 1000 levels", "has
        an ampersand in its document type declaration", "has too many entity references for
        the length of its document type declaration", "no content" or "too large").

        With tree given, the same pass also builds the document's element tree and puts it
        there, but only when that tree is sure to be the one juce::XmlDocument makes of the same
        bytes read as UTF-8 (the caller has checked that they are UTF-8 without NUL bytes).
        Where the two parsers may differ (a document type declaration; a raw tab, carriage
        return or line feed inside an attribute value, which libxml2 turns into a blank and JUCE
        keeps; namespace prefixes or
        declarations; non-blank text or CDATA; names outside ASCII; a declared encoding other
        than UTF-8; a character reference of more digits than JUCE reads) *tree is left null,
        and the caller, knowing the document well-formed, asks JUCE's parser. */
    static bool XcheckDocument(const void* bytes, size_t length, juce::String& error, std::unique_ptr<juce::XmlElement>* tree);

    /** How many trees XcheckDocument has built since the program started. */
    static juce::int64 XtreesBuilt() noexcept;
};
