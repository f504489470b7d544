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

    /** The most references that the entities of a document's type declaration may expand to
        at its references, counting those their texts refer to in turn: libxml2 reads an
        entity's text again for each (about a microsecond a reference, a second at this
        figure). The documents of this system declare no entities. */
    static constexpr double C_maxEntityReferenceExpansions = 1 << 20;

    /** The most work JUCE's parser may be given to read the attribute values of a document
        it reads: it appends each entity or character reference of a value, and each run
        between them, measuring the value from its start each time, so the work is about the
        references times the value's length in bytes, times the length in units of 2 MiB for
        a longer value, summed over all values (some seconds at this figure). A driver's
        script is written with its line feeds as they are, which leaves its document to that
        parser: a script of a mebibyte and a half with five escaped characters in every line
        of 45 stays below it. */
    static constexpr double C_maxAttributeValueWork = double(1ull << 38);

    /** The most attributes taken on one element, its own with those its type declaration
        gives it by default. libxml2 compares each attribute of an element with all those
        before it, and JUCE's tree sets each after walking those before it: both take time of
        the square of the attributes. The elements this system writes hold a few hundred at
        most (a component with all its dynamic names). */
    static constexpr int C_maxAttributes = 1024;

    /** The most namespace declarations taken in a document (counting one that its type
        declaration gives by default as many times as elements may nest). libxml2 looks every
        element's namespace up among all those in scope. This system declares none. */
    static constexpr int C_maxNamespaceDeclarations = 64;

    /** The most work libxml2 may be given by the attribute defaults of a type declaration:
        for each element, about its defaults times all its attributes (a few hundredths of a
        second at this figure). */
    static constexpr double C_maxAttributeDefaultWork = 1 << 26;

    /** True when the bytes are one well-formed XML document, as libxml2 reads it, but for what
        JUCE's parser reads past as the writer meant it (see below), whose
        elements nest at most C_maxElementDepth deep (counting those an entity brings), whose
        elements hold at most C_maxAttributes attributes each and at most
        C_maxNamespaceDeclarations namespace declarations all together (counted from the bytes
        and from each entity's text before libxml2 reads them), and whose document type
        declaration, if it has one, gives JUCE's parser no entity to expand without end (no
        ampersand stands in the text that parser takes as the declaration), no more than
        C_maxEntityExpansionWork to expand its references, and libxml2 no more than
        C_maxAttributeDefaultWork for its attribute defaults; where that parser is to read the
        document (no tree is built), its attribute values give it no more than
        C_maxAttributeValueWork. The elements are counted from the
        bytes, so a text that libxml2 would read in an encoding whose markup is not in bytes of
        its own (UTF-16, UTF-32, EBCDIC, UTF-7, ISO-2022; not ASCII, the ISO-8859 and Windows
        ones, Shift_JIS, EUC, Big5, GB) is refused as "not UTF-8" before it is read. No DTD or
        external entity is loaded and the network is never asked. Otherwise false, with the
        reason in error (libxml2's message and line, "has elements nested deeper than 1000
        levels", "has an element with more than 1024 attributes", "has more than 64 namespace
        declarations", "has too many attribute defaults for the number of its elements", "has
        an ampersand in its document type declaration", "has too many entity references for
        the length of its document type declaration", "has too many entity references for the
        length of its attribute values", "not UTF-8", "no content" or "too
        large").

        JUCE's parser reads some faults as their writer meant them, and the check lets them
        through: a control character (other than tab, line feed and carriage return), U+FFFE
        or U+FFFF in text or an attribute value (texts this system writes can hold them, and
        are written as they are); an attribute given twice (the first is found); a reference
        to an undeclared entity (read as its name); an end tag that names another element (it
        closes the open one); and anything after the root element (never read). Any other
        fault is refused: past it the check could not tell what that parser reads.

        With tree given, the same pass also builds the document's element tree and puts it
        there, but only when that tree is sure to be the one juce::XmlDocument makes of the same
        bytes read as UTF-8 (the caller has checked that they are UTF-8 without NUL bytes).
        Where the two parsers may differ (one of the faults above; a document type declaration; a raw tab, carriage
        return or line feed inside an attribute value, which libxml2 turns into a blank and JUCE
        keeps; namespace prefixes or
        declarations; non-blank text or CDATA; names outside ASCII; a declared encoding other
        than UTF-8; a character reference of more digits than JUCE reads) *tree is left null,
        and the caller, knowing the document well-formed, asks JUCE's parser. */
    static bool XcheckDocument(const void* bytes, size_t length, juce::String& error, std::unique_ptr<juce::XmlElement>* tree);

    /** For a parse of libxml2 that builds its own tree of the bytes (xmlReadMemory): false,
        with the reason in error, when reading them would cost libxml2 more than the bounds
        above take (elements nested deeper than C_maxElementDepth, an element of more than
        C_maxAttributes attributes, more than C_maxNamespaceDeclarations namespace
        declarations, attribute defaults of more than C_maxAttributeDefaultWork, a text in an
        encoding whose markup is not counted from its bytes) or when its
        type declaration declares more than C_maxAttributes attributes or more than one ID
        attribute for an element ("declares more than one ID attribute for an element"):
        building that declaration, libxml2 walks the attributes declared before for each, and
        reports every further ID attribute on the standard error stream whatever the options
        say. True otherwise, whether or not the bytes are well-formed (that is for the parse to
        find), and for no bytes at all. */
    static bool XcheckParserWork(const void* bytes, size_t length, juce::String& error);

    /** How many trees XcheckDocument has built since the program started. */
    static juce::int64 XtreesBuilt() noexcept;
};
