#include "foundation/XXMLTreeReader.h"

#include "foundation/XUtility.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <strings.h>

namespace
{
std::atomic<juce::int64> treesBuilt { 0 };

/** JUCE reads at most this many digits of a character reference; a longer one (leading zeros)
    comes out differently from libxml2's reading. */
constexpr size_t C_juceHexDigits = 8;
constexpr size_t C_juceDecimalDigits = 12;

bool hasLongCharacterReference(const char* text, size_t length)
{
    const char* const end = text + length;
    const char* p = text;
    while ((p = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)))) != nullptr)
    {
        ++p;
        if (p == end || *p != '#')
            continue;
        ++p;
        const bool hex = p != end && *p == 'x';
        if (hex)
            ++p;
        size_t digits = 0;
        while (p != end && *p != ';' && *p != '&')
        {
            ++digits;
            ++p;
        }
        if (digits > (hex ? C_juceHexDigits : C_juceDecimalDigits))
            return true;
    }
    return false;
}

/** What the start tags of a text hold, counted from its bytes before libxml2 reads any, as
    libxml2 will read them: outside comments, CDATA sections, processing instructions and
    declarations, each start tag is an element, and each '=' outside its quoted values an
    attribute, since a start tag holds one between each attribute's name and value and nowhere
    else. Where the text is not well-formed, libxml2 stops at the first fault, and up to there
    the counts are those of what it reads. */
struct XMarkupCounts
{
    size_t elements = 0;
    size_t attributes = 0; // of all elements together
    size_t most = 0;       // on one element
    size_t namespaces = 0; // attributes named "xmlns" or "xmlns:..."
    double valueWork = 0;  // referenceWork of all attribute values together
};

/** About how many bytes JUCE's parser walks to read an attribute value: it appends each
    reference and each run between references to the value as it goes, and every append
    measures the value from its start. So the work is the references times the value's length;
    text, CDATA and comments it gathers in one go. Values of tens of mebibytes took far longer
    per unit of that work than short ones (60 MiB with a few thousand references: over two
    minutes within the bound), so a value longer than 2 MiB has its work multiplied by its
    length in units of 2 MiB. */
double referenceWork(const char* value, const char* end)
{
    size_t references = 0;
    for (const char* p = value; (p = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++references;
    const double length = static_cast<double>(end - value);
    constexpr double C_cachedLength = 2.0 * 1024 * 1024;
    return static_cast<double>(references) * length * std::max(1.0, length / C_cachedLength);
}

/** Past the first closing run of bytes from p, or the end. */
const char* pastClosing(const char* p, const char* end, const char* closing, size_t closingLength)
{
    const auto* found = static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), closing, closingLength));
    return found != nullptr ? found + closingLength : end;
}

bool isNamespaceDeclaration(const char* name, const char* end)
{
    const auto length = static_cast<size_t>(end - name);
    return length >= 5 && std::memcmp(name, "xmlns", 5) == 0 && (length == 5 || name[5] == ':');
}

XMarkupCounts countMarkup(const char* text, size_t length)
{
    const char* const end = text + length;
    XMarkupCounts counts;
    const char* p = text;
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr)
    {
        const auto left = static_cast<size_t>(end - p);
        if (left >= 4 && std::memcmp(p, "<!--", 4) == 0)
        {
            p = pastClosing(p + 4, end, "-->", 3);
            continue;
        }
        if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
        {
            p = pastClosing(p + 9, end, "]]>", 3);
            continue;
        }
        if (left >= 2 && p[1] == '?')
        {
            p = pastClosing(p + 2, end, "?>", 2);
            continue;
        }
        if (left >= 2 && p[1] == '/')
        {
            p += 2;
            continue;
        }
        // A declaration (the document type's, or one of those inside it) ends at its '>', its
        // literals passed over whole (an entity's text is counted when it is declared); the
        // document type's ends at the '<' of the first declaration inside it, which is read
        // on its own.
        const bool declaration = left >= 2 && p[1] == '!';
        size_t attributes = 0;
        const char* name = nullptr; // the last name of the tag, up to nameEnd
        const char* nameEnd = nullptr;
        bool inName = false;
        const char* q = p + 1;
        while (q < end)
        {
            const char c = *q;
            if (c == '"' || c == '\'')
            {
                const auto* close = static_cast<const char*>(std::memchr(q + 1, c, static_cast<size_t>(end - q - 1)));
                if (!declaration && close != nullptr)
                    counts.valueWork += referenceWork(q + 1, close);
                q = close != nullptr ? close + 1 : end;
                name = nullptr;
                inName = false;
                continue;
            }
            if (c == '>')
            {
                ++q;
                break;
            }
            if (c == '<')
                break;
            if (c == '=')
            {
                ++attributes;
                if (!declaration && name != nullptr && isNamespaceDeclaration(name, nameEnd))
                    ++counts.namespaces;
                name = nullptr;
                inName = false;
            }
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            {
                inName = false;
            }
            else
            {
                if (!inName)
                    name = q;
                inName = true;
                nameEnd = q + 1;
            }
            ++q;
        }
        p = q;
        if (declaration)
            continue;
        ++counts.elements;
        counts.attributes += attributes;
        counts.most = std::max(counts.most, attributes);
    }
    return counts;
}

/** Whether libxml2, reading a text in this encoding, finds its markup in bytes that stand for
    themselves: ASCII, the encodings of one byte per character that extend it, and those whose
    further bytes of a character all lie above the quotes, '<', '=' and '>' (Shift_JIS, EUC,
    Big5, GB). In the others (UTF-16, UTF-32, EBCDIC, UTF-7, ISO-2022) the bytes of a
    character can read as a quote or an equals sign, and countMarkup would not count what
    libxml2 reads. */
bool isReadByteForByte(const char* encoding)
{
    if (encoding == nullptr)
        return false;
    std::string plain;
    for (const char* p = encoding; *p != 0; ++p)
        if (*p != '-' && *p != '_' && *p != ' ')
            plain += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    static constexpr std::string_view C_byteForByte[] = { "UTF8", "ASCII", "USASCII", "ISO8859", "ISOLATIN", "LATIN", "WINDOWS125",
                                                          "CP125", "KOI8", "SHIFTJIS", "SJIS", "EUC", "BIG5", "GB" };
    return std::any_of(std::begin(C_byteForByte), std::end(C_byteForByte),
                       [&plain](std::string_view prefix) { return plain.compare(0, prefix.size(), prefix) == 0; });
}

/** Past the XML declaration at the start of the text (after a byte-order mark of UTF-8), or
    null when the text does not start with one that ends. */
const char* pastXmlDeclaration(const char* text, size_t length)
{
    const char* p = text;
    if (length >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    const auto left = static_cast<size_t>(text + length - p);
    if (left < 5 || std::memcmp(p, "<?xml", 5) != 0)
        return nullptr;
    const auto* close = static_cast<const char*>(memmem(p + 5, left - 5, "?>", 2));
    return close != nullptr ? close + 2 : nullptr;
}

/** Whether JUCE's parser takes the byte for a blank where it skips blanks: a space, a tab, a
    line feed, a vertical tab, a form feed or a carriage return. */
bool isJuceBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** The text as libxml2 is to be shown it where JUCE's parser reads its start otherwise, or
    empty where they read it alike. Before the first element or document type declaration
    JUCE's parser skips blanks of its own kind (vertical tabs and form feeds among them),
    comments and processing instructions, the XML declaration wherever it stands among them;
    libxml2 takes the declaration only at the first byte (after a byte-order mark) and the
    XML blanks only. So the declaration is put first and the vertical tabs and form feeds of
    that start shown as spaces (JUCE's parser skips them inside the comments and instructions
    as well): the bytes stay as many, and as many line feeds stand before each byte after that
    start, so that the line of a fault further on is the file's own. The comments and
    instructions are otherwise shown as they are, for libxml2 to check their characters. */
std::string withStartAsJuceReadsIt(const char* text, size_t length)
{
    const char* const end = text + length;
    const char* const start = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
    const char* declaration = nullptr;
    const char* declarationEnd = nullptr;
    const char* p = start;
    for (;;)
    {
        while (p < end && isJuceBlank(*p))
            ++p;
        const auto left = static_cast<size_t>(end - p);
        const char* close = nullptr;
        size_t closeLength = 0;
        if (left >= 4 && std::memcmp(p, "<!--", 4) == 0)
        {
            close = static_cast<const char*>(memmem(p + 4, left - 4, "-->", 3));
            closeLength = 3;
        }
        else if (left >= 2 && std::memcmp(p, "<?", 2) == 0)
        {
            close = static_cast<const char*>(memmem(p + 2, left - 2, "?>", 2));
            closeLength = 2;
        }
        if (close == nullptr)
            break;
        // "<?xml" then an XML blank, as libxml2 takes its declaration: "<?xml-stylesheet" and
        // the like are instructions it takes anywhere.
        if (declaration == nullptr && closeLength == 2 && left >= 6 && std::memcmp(p, "<?xml", 5) == 0 && isXmlBlank(p[5]))
        {
            declaration = p;
            declarationEnd = close + closeLength;
        }
        p = close + closeLength;
    }
    const char* const startEnd = p;
    const auto otherBlank = [](char c) { return c == '\v' || c == '\f'; };
    const bool moved = declaration != nullptr && declaration != start;
    if (!moved && std::none_of(start, startEnd, otherBlank))
        return {};

    std::string shown;
    shown.reserve(length);
    shown.append(text, start);
    if (moved)
    {
        shown.append(declaration, declarationEnd);
        shown.append(start, declaration);
        shown.append(declarationEnd, end);
    }
    else
    {
        shown.append(start, end);
    }
    const auto from = shown.begin() + (start - text);
    std::replace_if(from, from + (startEnd - start), otherBlank, ' ');
    return shown;
}

/** The refusal of a document with an element of more attributes than taken. */
juce::String tooManyAttributes()
{
    return "has an element with more than " + juce::String(XXMLTreeReader::C_maxAttributes) + " attributes";
}

juce::String tooManyNamespaces()
{
    return "has more than " + juce::String(XXMLTreeReader::C_maxNamespaceDeclarations) + " namespace declarations";
}

/** Bounds on what libxml2 itself spends on a document, for what its type declaration brings:
    the elements of an entity's text (read at each of its references), and the attributes an
    attribute-list declaration gives every element of its name that does not have them. libxml2
    compares each attribute of an element with all those before it and each default with all
    attributes of the element, and looks each namespace prefix up among all namespaces in scope:
    per element that is the square of its attributes, and for all elements the defaults of an
    element times all elements. Checked as the declarations are read and before the first
    element is, so that a document is stopped before that work is done. */
class XParserWork
{
public:
    /** With what the text itself holds, and how many entity references it makes at most. For
        a parse that builds libxml2's tree, whose type declaration libxml2 also builds, the
        attribute-list declarations cost more (see attributeDeclared). */
    XParserWork(const XMarkupCounts& text, size_t references, bool treeBuilt)
        : m_text(text), m_references(references), m_treeBuilt(treeBuilt), m_namespaces(text.namespaces)
    {
    }

    XParserWork(const XParserWork&) = delete;
    XParserWork& operator=(const XParserWork&) = delete;

    /** Why the document is refused; empty while it is not. */
    const juce::String& refusal() const { return m_refusal; }

    /** An entity declared, with its replacement text: false when its elements hold more than
        the bounds take. */
    bool entityDeclared(const xmlChar* name, int type, const xmlChar* content)
    {
        if (type != XML_INTERNAL_GENERAL_ENTITY || content == nullptr)
            return true;
        const char* text = reinterpret_cast<const char*>(content);
        const size_t length = std::strlen(text);
        // The first declaration of a name is the one that holds.
        if (name != nullptr && m_entityReferences.count(reinterpret_cast<const char*>(name)) == 0)
            m_entityReferences.emplace(reinterpret_cast<const char*>(name), referencedEntities(text, length));
        const XMarkupCounts counts = countMarkup(text, length);
        if (counts.most > XXMLTreeReader::C_maxAttributes)
            return refuse(tooManyAttributes());
        m_entityElements += counts.elements;
        m_entityAttributes += counts.attributes;
        m_namespaces += counts.namespaces;
        if (m_namespaces > XXMLTreeReader::C_maxNamespaceDeclarations)
            return refuse(tooManyNamespaces());
        return true;
    }

    /** An attribute declared for an element: false when the bounds are passed. A default is
        given to every element of that name; a namespace declaration by default may stand on
        every level of the elements, so it counts as many times as elements may nest. Where
        libxml2 builds the declarations, it walks all attributes declared for the element for
        each one it adds, and for each further ID attribute of an element it reports every one
        before on the standard error stream, whatever the options say. */
    bool attributeDeclared(const xmlChar* element, const xmlChar* name, int type, int def, const xmlChar* defaultValue)
    {
        Declared& declared = m_declared[std::string(element != nullptr ? reinterpret_cast<const char*>(element) : "")];
        ++declared.attributes;
        if (m_treeBuilt && declared.attributes > static_cast<size_t>(XXMLTreeReader::C_maxAttributes))
            return refuse(tooManyAttributes());
        if (m_treeBuilt && type == XML_ATTRIBUTE_ID && ++declared.ids > 1)
            return refuse("declares more than one ID attribute for an element");
        if (defaultValue == nullptr || def == XML_ATTRIBUTE_IMPLIED || def == XML_ATTRIBUTE_REQUIRED)
            return true;
        if (++declared.defaults > static_cast<size_t>(XXMLTreeReader::C_maxAttributes))
            return refuse(tooManyAttributes());
        m_mostDefaults = std::max(m_mostDefaults, declared.defaults);
        const char* text = name != nullptr ? reinterpret_cast<const char*>(name) : "";
        if (isNamespaceDeclaration(text, text + std::strlen(text)))
        {
            m_namespaces += static_cast<size_t>(XXMLTreeReader::C_maxElementDepth);
            if (m_namespaces > XXMLTreeReader::C_maxNamespaceDeclarations)
                return refuse(tooManyNamespaces());
        }
        return true;
    }

    /** Before the first element is read: false when the attribute defaults would cost more
        than C_maxAttributeDefaultWork for the elements the document may come to hold (those of
        the text, and those of the entities at each reference). */
    bool elementsBegin()
    {
        if (!m_entityReferences.empty()
            && (static_cast<double>(m_references) + 1) * mostExpandedReferences() > XXMLTreeReader::C_maxEntityReferenceExpansions)
            return refuse("has entities that expand to more than " + juce::String(static_cast<juce::int64>(XXMLTreeReader::C_maxEntityReferenceExpansions))
                          + " references");
        if (m_mostDefaults == 0)
            return true;
        const double readings = static_cast<double>(m_references) + 1;
        const double elements = static_cast<double>(m_text.elements) + static_cast<double>(m_entityElements) * readings;
        const double attributes = static_cast<double>(m_text.attributes) + static_cast<double>(m_entityAttributes) * readings;
        const double defaults = static_cast<double>(m_mostDefaults);
        if (defaults * (attributes + elements * defaults) > XXMLTreeReader::C_maxAttributeDefaultWork)
            return refuse("has too many attribute defaults for the number of its elements");
        return true;
    }

private:
    struct Declared
    {
        size_t attributes = 0;
        size_t defaults = 0;
        size_t ids = 0;
    };

    bool refuse(const juce::String& reason)
    {
        if (m_refusal.isEmpty())
            m_refusal = reason;
        return false;
    }

    /** The general entities an entity's text refers to, once per reference ("&name;", not a
        character reference). */
    static std::vector<std::string> referencedEntities(const char* text, size_t length)
    {
        std::vector<std::string> names;
        const char* const end = text + length;
        for (const char* p = static_cast<const char*>(std::memchr(text, '&', length)); p != nullptr;
             p = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p))))
        {
            ++p;
            if (p < end && *p == '#')
                continue;
            const char* close = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
            if (close == nullptr)
                break;
            names.emplace_back(p, close);
            p = close + 1;
        }
        return names;
    }

    /** The most references that one reference to a declared entity expands to, its own and
        those of the entities its text refers to, and theirs in turn (an entity that refers to
        itself, however far round, counts as without end). Walked without recursion: the
        chain of entities may be as long as the declaration. */
    double mostExpandedReferences() const
    {
        constexpr double C_endless = 1e300;
        std::unordered_map<std::string, double> expanded;
        std::unordered_map<std::string, bool> open;
        double most = 0;
        for (const auto& declared : m_entityReferences)
        {
            if (expanded.count(declared.first) != 0)
                continue;
            std::vector<std::pair<const std::string*, size_t>> walk { { &declared.first, 0 } };
            open[declared.first] = true;
            while (!walk.empty())
            {
                auto& [name, next] = walk.back();
                const std::vector<std::string>& refers = m_entityReferences.at(*name);
                if (next < refers.size())
                {
                    const std::string& child = refers[next++];
                    const auto found = m_entityReferences.find(child);
                    if (found == m_entityReferences.end() || expanded.count(child) != 0)
                        continue;
                    if (open[child])
                    {
                        expanded[child] = C_endless;
                        continue;
                    }
                    open[child] = true;
                    walk.emplace_back(&found->first, 0);
                    continue;
                }
                double total = 0;
                for (const std::string& child : refers)
                {
                    const auto found = expanded.find(child);
                    total = std::min(C_endless, total + 1 + (found != expanded.end() ? found->second : 0));
                }
                const auto own = expanded.find(*name);
                expanded[*name] = own != expanded.end() ? std::max(own->second, total) : total;
                open[*name] = false;
                most = std::max(most, expanded[*name]);
                walk.pop_back();
            }
        }
        return most;
    }

    const XMarkupCounts m_text;
    const size_t m_references;
    const bool m_treeBuilt;
    size_t m_namespaces;
    size_t m_entityElements = 0;
    size_t m_entityAttributes = 0;
    size_t m_mostDefaults = 0;
    std::unordered_map<std::string, Declared> m_declared;
    std::unordered_map<std::string, std::vector<std::string>> m_entityReferences;
    juce::String m_refusal;
};

/** A name as JUCE's parser reads it: ASCII letters, digits, '_', '-' and '.'. A colon would
    make a prefix, which libxml2 splits off and JUCE keeps; a character outside ASCII is a
    letter to libxml2 but to JUCE only where the C library's classes say so. */
bool isPlainName(const xmlChar* name, size_t& length)
{
    length = 0;
    for (const xmlChar* p = name; *p != 0; ++p, ++length)
    {
        const xmlChar c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return length > 0;
}

/** libxml2 hands out one pointer per distinct name within a parse (its dictionary): each is
    made a juce::Identifier once, not once per element or attribute, which would ask JUCE's
    global string pool, under its lock, every time. */
class XNameTable
{
public:
    struct Entry
    {
        const xmlChar* key = nullptr;
        juce::Identifier name;
        size_t length = 0;
        bool plain = false;
    };

    explicit XNameTable(xmlDictPtr dictionary) : m_dictionary(dictionary), m_entries(64) {}

    /** The entry of the name; a name that is not plain, or not the dictionary's (whose pointer
        could stand for another name later), comes back not plain. */
    const Entry& lookUp(const xmlChar* key)
    {
        size_t slot = slotOf(key);
        if (m_entries[slot].key == key)
            return m_entries[slot];

        if ((m_used + 1) * 2 > m_entries.size())
        {
            grow();
            slot = slotOf(key);
        }
        Entry& entry = m_entries[slot];
        entry.key = key;
        entry.plain = m_dictionary != nullptr && xmlDictOwns(m_dictionary, key) == 1 && isPlainName(key, entry.length);
        if (entry.plain)
            entry.name = juce::Identifier(reinterpret_cast<const char*>(key));
        ++m_used;
        return entry;
    }

private:
    /** The slot holding the key, or the empty one where it would go. */
    size_t slotOf(const xmlChar* key) const
    {
        const size_t mask = m_entries.size() - 1;
        size_t slot = static_cast<size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
        while (m_entries[slot].key != nullptr && m_entries[slot].key != key)
            slot = (slot + 1) & mask;
        return slot;
    }

    void grow()
    {
        std::vector<Entry> old(m_entries.size() * 2);
        old.swap(m_entries);
        for (Entry& entry : old)
            if (entry.key != nullptr)
                m_entries[slotOf(entry.key)] = std::move(entry);
    }

    xmlDictPtr m_dictionary;
    std::vector<Entry> m_entries;
    size_t m_used = 0;
};

/** Short values come again and again in a document (numbers, flags, colours): each is made
    once and shared by the attributes that hold it, which spares an allocation while the tree
    is built and a free when it goes. A slot holds the last value of its hash. */
class XValueTable
{
public:
    /** Sized by the document: about a slot per 64 bytes, from 64 to 4096 slots, so that a
        small document pays for no large table. */
    explicit XValueTable(size_t documentLength)
    {
        while (m_bits < C_maxBits && (documentLength >> (m_bits + 6)) != 0)
            ++m_bits;
        m_slots.resize(size_t(1) << m_bits);
    }

    /** The UTF-8 bytes as text; valid until the next call. */
    const juce::String& textOf(const char* bytes, size_t length)
    {
        if (length == 0)
            return m_empty;
        if (length > 16)
        {
            m_long = juce::String(juce::CharPointer_UTF8(bytes), juce::CharPointer_UTF8(bytes + length));
            return m_long;
        }
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, bytes, std::min<size_t>(length, 8));
        if (length > 8)
            std::memcpy(&high, bytes + 8, length - 8);
        Slot& slot = m_slots[static_cast<size_t>(((low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full)) >> (64 - m_bits))];
        if (slot.length != length || slot.low != low || slot.high != high)
        {
            slot.low = low;
            slot.high = high;
            slot.length = length;
            slot.text = juce::String(juce::CharPointer_UTF8(bytes), juce::CharPointer_UTF8(bytes + length));
        }
        return slot.text;
    }

private:
    static constexpr int C_maxBits = 12;

    struct Slot
    {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        size_t length = 0; // 0: empty
        juce::String text;
    };

    int m_bits = 6;
    std::vector<Slot> m_slots;
    const juce::String m_empty;
    juce::String m_long;
};

/** Builds the element tree from the SAX2 callbacks of the checking pass. Gives up (and the
    caller asks JUCE's parser) wherever the tree could differ from JUCE's. */
class XTreeBuilder
{
public:
    XTreeBuilder(xmlParserCtxtPtr context, size_t documentLength) : m_context(context), m_names(context->dict), m_values(documentLength)
    {
        m_open.reserve(64);
        m_children.reserve(1024);
    }

    ~XTreeBuilder() { abandon(); }

    XTreeBuilder(const XTreeBuilder&) = delete;
    XTreeBuilder& operator=(const XTreeBuilder&) = delete;

    /** The finished tree, or null when the builder gave up or the document did not close. */
    std::unique_ptr<juce::XmlElement> take()
    {
        if (!m_building || !m_open.empty())
            return nullptr;
        return std::move(m_root);
    }

    void abandon()
    {
        m_building = false;
        for (juce::XmlElement* child : m_children)
            delete child;
        m_children.clear();
        m_open.clear();
        m_root.reset();
    }

    void start(const xmlChar* localName, const xmlChar* prefix, int namespaceCount, int attributeCount, int defaultedCount, const xmlChar** attributes)
    {
        if (!m_building)
            return;
        // Namespaces: libxml2 splits prefixes off and hands declarations over apart from the
        // attributes; JUCE keeps both as written, in their order.
        if (prefix != nullptr || namespaceCount != 0 || defaultedCount != 0)
            return abandon();
        const XNameTable::Entry& tag = m_names.lookUp(localName);
        const char* open = nullptr;
        const char* tagEnd = nullptr;
        if (!tag.plain || !rawTag(tag, open, tagEnd) || !rawTagIsSafe(open + 1 + tag.length, tagEnd, attributeCount))
            return abandon();

        // JUCE's parser reads the values of such a tag in time of their references times their
        // length: past the bound the tree is left to the caller, whose check of the whole
        // document refuses it then.
        const bool byJuce = attributeCount > C_attributesSetOneByOne;
        if (byJuce && (m_juceValueWork += valueWorkOf(open + 1 + tag.length, tagEnd)) > XXMLTreeReader::C_maxAttributeValueWork)
            return abandon();
        std::unique_ptr<juce::XmlElement> element = byJuce ? madeByJuce(open, tagEnd, tag, attributeCount)
                                                           : madeOneByOne(tag, attributeCount, attributes);
        if (element == nullptr)
            return abandon();

        juce::XmlElement* made = element.get();
        if (m_open.empty())
        {
            m_root = std::move(element);
        }
        else
        {
            m_children.push_back(element.release());
        }
        m_open.push_back({ made, m_children.size() });
    }

    void end()
    {
        if (!m_building || m_open.empty())
            return;
        const Open closing = m_open.back();
        m_open.pop_back();
        // Linked from the last to the first: prepending is one step, appending walks the list.
        for (size_t i = m_children.size(); i > closing.firstChild; --i)
            closing.element->prependChildElement(m_children[i - 1]);
        m_children.resize(closing.firstChild);
    }

    void text(const xmlChar* text, int length)
    {
        if (!m_building)
            return;
        // JUCE drops text that is only blanks; anything else becomes a text element by rules of
        // its own (blocks across comments, entities), which JUCE's parser applies itself.
        for (int i = 0; i < length; ++i)
        {
            const xmlChar c = text[i];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
                return abandon();
        }
    }

private:
    struct Open
    {
        juce::XmlElement* element;
        size_t firstChild; // where its children begin in m_children
    };

    /** The value libxml2 hands over, as text. Without entity substitution (which would also
        read external entities) libxml2 keeps an ampersand of a value, whether written "&amp;"
        or as a character reference, as "&#38;", for a tree builder to decode; every other
        reference comes decoded, and with no document type declaration there is no other
        entity. So every ampersand in the value starts "&#38;". */
    const juce::String* valueOf(const char* value, const char* end)
    {
        const auto length = static_cast<size_t>(end - value);
        const auto* ampersand = static_cast<const char*>(std::memchr(value, '&', length));
        if (ampersand == nullptr)
            return &m_values.textOf(value, length);

        std::string decoded(value, ampersand);
        for (const char* p = ampersand; p < end;)
        {
            if (*p != '&')
            {
                decoded += *p++;
                continue;
            }
            if (end - p < 5 || std::memcmp(p, "&#38;", 5) != 0)
                return nullptr;
            decoded += '&';
            p += 5;
        }
        m_decoded = juce::String::fromUTF8(decoded.data(), static_cast<int>(decoded.size()));
        return &m_decoded;
    }

    /** The element with the attributes libxml2 handed over, set one by one; null where the
        names or values could come out otherwise than in JUCE's tree. */
    std::unique_ptr<juce::XmlElement> madeOneByOne(const XNameTable::Entry& tag, int attributeCount, const xmlChar** attributes)
    {
        auto element = std::make_unique<juce::XmlElement>(tag.name);
        for (int i = 0; i < attributeCount; ++i)
        {
            const xmlChar* const* attribute = attributes + 5 * i; // name, prefix, URI, value, end of value
            if (attribute[1] != nullptr)
                return nullptr;
            const XNameTable::Entry& name = m_names.lookUp(attribute[0]);
            if (!name.plain)
                return nullptr;
            const juce::String* value = valueOf(reinterpret_cast<const char*>(attribute[3]), reinterpret_cast<const char*>(attribute[4]));
            if (value == nullptr)
                return nullptr;
            element->setAttribute(name.name, *value);
        }
        return element;
    }

    /** juce::XmlElement::setAttribute walks the attributes set before for one of the same name,
        so that setting them one by one takes time of the square of their number; JUCE's parser
        appends them to the list. Past this many, where the walks would cost more than that
        parser's reading of the tag, the element is made by that parser. */
    static constexpr int C_attributesSetOneByOne = 256;

    /** referenceWork of the quoted values in a start tag's bytes after its name. */
    static double valueWorkOf(const char* p, const char* end)
    {
        double work = 0;
        while (p < end)
        {
            const auto* quote = std::find_if(p, end, [](char c) { return c == '"' || c == '\''; });
            if (quote == end)
                break;
            const auto* close = static_cast<const char*>(std::memchr(quote + 1, *quote, static_cast<size_t>(end - quote - 1)));
            if (close == nullptr)
                break;
            work += referenceWork(quote + 1, close);
            p = close + 1;
        }
        return work;
    }

    /** The element JUCE's parser makes of the start tag's own bytes: the tree JUCE makes of the
        document holds the same element (its children come after). Null when it is not the
        element libxml2 reported. */
    static std::unique_ptr<juce::XmlElement> madeByJuce(const char* open, const char* end, const XNameTable::Entry& tag, int attributeCount)
    {
        std::string bytes(open, end);
        bytes += "/>";
        juce::XmlDocument document(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())));
        std::unique_ptr<juce::XmlElement> element = document.getDocumentElement();
        if (element == nullptr || element->getTagName() != tag.name.toString() || element->getNumAttributes() != attributeCount)
            return nullptr;
        return element;
    }

    /** Where the start tag's own bytes stand in libxml2's buffer: until the tag's attributes are
        handed over, libxml2 keeps the whole tag there; it runs from its '<' (the last one before
        the parser's position, as '<' cannot stand inside a tag) to that position, which is at
        the tag's closing "/>" or ">". False when the bytes there are not the tag's. */
    bool rawTag(const XNameTable::Entry& tag, const char*& open, const char*& end) const
    {
        const xmlParserInputPtr input = m_context->input;
        if (input == nullptr || input->base == nullptr || input->cur == nullptr || input->cur < input->base)
            return false;
        const auto* base = reinterpret_cast<const char*>(input->base);
        end = reinterpret_cast<const char*>(input->cur);
        open = static_cast<const char*>(memrchr(base, '<', static_cast<size_t>(end - base)));
        if (open == nullptr || static_cast<size_t>(end - open) < tag.length + 1
            || std::memcmp(open + 1, tag.key, tag.length) != 0)
            return false;
        const char* p = open + 1 + tag.length;
        return p == end || *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'; // else the name goes on: another element's
    }

    /** True when the start tag's bytes after its name hold the given number of attribute
        values and no tab, carriage return or line feed inside any of them. libxml2 reports a
        value with those as blanks, JUCE keeps them: files written by this system hold raw line
        feeds in values of texts that had one. Anything unexpected counts as unsafe. */
    static bool rawTagIsSafe(const char* p, const char* end, int attributeCount)
    {
        // Most tags are one line with values in double quotes: then the values are half the
        // double quotes, and no value can hold a tab or a line end.
        const TagBytes bytes = countTagBytes(p, end);
        if (!bytes.control && bytes.apostrophes == 0)
            return bytes.quotes == 2 * static_cast<size_t>(attributeCount);

        int values = 0;
        while (p < end)
        {
            const char c = *p;
            if (c != '"' && c != '\'')
            {
                ++p;
                continue;
            }
            const auto* close = static_cast<const char*>(std::memchr(p + 1, c, static_cast<size_t>(end - p - 1)));
            if (close == nullptr)
                return false;
            for (const char* q = p + 1; q < close; ++q)
                if (*q == '\n' || *q == '\t' || *q == '\r')
                    return false;
            ++values;
            p = close + 1;
        }
        return values == attributeCount;
    }

    struct TagBytes
    {
        size_t quotes = 0;
        size_t apostrophes = 0;
        bool control = false; // a byte below 0x20
    };

    /** Counts eight bytes at a time: a byte of a word is zero exactly where the high bit of
        ~(((w & 0x7F..) + 0x7F..) | w | 0x7F..) is set; those bits moved down to the low bit of
        each byte and multiplied by 0x0101.. add up in the top byte. */
    static TagBytes countTagBytes(const char* p, const char* end)
    {
        constexpr std::uint64_t C_low = 0x7F7F7F7F7F7F7F7Full;
        constexpr std::uint64_t C_ones = 0x0101010101010101ull;
        auto zeroBytes = [](std::uint64_t w) { return ~(((w & C_low) + C_low) | w | C_low); };

        TagBytes counted;
        std::uint64_t control = 0;
        for (; end - p >= 8; p += 8)
        {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            counted.quotes += static_cast<size_t>(((zeroBytes(w ^ (C_ones * '"')) >> 7) * C_ones) >> 56);
            counted.apostrophes += static_cast<size_t>(((zeroBytes(w ^ (C_ones * '\'')) >> 7) * C_ones) >> 56);
            // Some byte is below 0x20 exactly when this is not zero.
            control |= (w - C_ones * 0x20) & ~w & (C_ones * 0x80);
        }
        for (; p < end; ++p)
        {
            counted.quotes += *p == '"';
            counted.apostrophes += *p == '\'';
            control |= static_cast<unsigned char>(*p) < 0x20;
        }
        counted.control = control != 0;
        return counted;
    }

    xmlParserCtxtPtr m_context;
    XNameTable m_names;
    XValueTable m_values;
    juce::String m_decoded;
    double m_juceValueWork = 0; // of the tags made by JUCE's parser so far
    bool m_building = true;
    std::unique_ptr<juce::XmlElement> m_root;
    std::vector<Open> m_open;
    // The elements made below the root whose parent is still open, in document order; an
    // element's children follow it, and are linked into it when it closes.
    std::vector<juce::XmlElement*> m_children;
};

/** The faults of a document that JUCE's parser reads past as the document's own writer meant
    it, and that libxml2 reports as fatal: an attribute given twice (JUCE keeps both, and its
    look-ups find the first), a reference to an entity nobody declared (JUCE reads it as its
    name), an end tag whose name is not the open element's (JUCE's closes the open element
    whatever it names, as libxml2 does when it goes on), and anything after the root element has
    closed (JUCE reads no further). libxml2 is told to go on past these, and past nothing else: at
    any other fatal fault the pass stops, so that the document is still checked up to its end
    wherever JUCE's parser reads it. */
struct XFaultsReadPast
{
    explicit XFaultsReadPast(xmlParserCtxtPtr document) : m_document(document) {}

    /** libxml2's report of a fault (its structured error handler, on the pass's thread). */
    void reported(const xmlError& error)
    {
        // Only fatal faults make a document not well-formed; warnings, namespace and validity
        // errors leave it as it is read today.
        if (error.level != XML_ERR_FATAL || m_refused)
            return;
        const bool readPast = error.code == XML_ERR_ATTRIBUTE_REDEFINED || error.code == XML_ERR_UNDECLARED_ENTITY
            || error.code == XML_ERR_TAG_NAME_MISMATCH || (error.code == XML_ERR_DOCUMENT_END && m_rootClosed);
        if (readPast)
        {
            ++m_readPast;
            return;
        }
        m_refused = true;
        xmlStopParser(m_document);
        if (error.ctxt != nullptr && error.ctxt != m_document)
            xmlStopParser(static_cast<xmlParserCtxtPtr>(error.ctxt));
    }

    void rootClosed() { m_rootClosed = true; }

    /** True when libxml2 met faults and all of them were of those read past. */
    bool onlyReadPast() const { return m_readPast > 0 && !m_refused; }
    /** True when libxml2 met one of those faults: its view of the document is no longer JUCE's. */
    bool anyReadPast() const { return m_readPast > 0; }

    /** The pass on this thread, for libxml2's error handler, which is handed no state of ours. */
    static thread_local XFaultsReadPast* t_current;

private:
    xmlParserCtxtPtr m_document;
    bool m_rootClosed = false;
    size_t m_readPast = 0;
    bool m_refused = false;
};

thread_local XFaultsReadPast* XFaultsReadPast::t_current = nullptr;

/** Whether the byte at p starts a character that JUCE's parser reads in text and attribute
    values like any other, which XML 1.0 does not allow and libxml2 refuses: a control
    character other than tab, line feed and carriage return (one byte), or U+FFFE or U+FFFF
    (three bytes). Texts this system writes can hold them (a name a peer sent, a tree text),
    and the writers store them as they are, as JUCE's parser reads them back. Answers the
    number of bytes, 0 for none. */
size_t disallowedCharacterAt(const char* p, const char* end)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20)
        return (c == '\t' || c == '\n' || c == '\r' || c == 0) ? 0 : 1;
    if (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF
        && (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF))
        return 3;
    return 0;
}

/** The text with each of those characters replaced, byte for byte, by '~': a character that
    libxml2 takes wherever text and attribute values may hold one, and refuses wherever JUCE's
    parser would also take the original for something other than content (in a name, between
    attributes, before the root), so that the check still refuses what it refused there. Empty
    when the text holds none. */
std::string withDisallowedCharactersMasked(const char* text, size_t length)
{
    const char* const end = text + length;
    std::string masked;
    for (const char* p = text; p < end; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0xEF)
            continue;
        const size_t bytes = disallowedCharacterAt(p, end);
        if (bytes == 0)
            continue;
        if (masked.empty())
            masked.assign(text, length);
        masked.replace(static_cast<size_t>(p - text), bytes, bytes, '~');
        p += bytes - 1;
    }
    return masked;
}

/** What the checking pass learns of a document as it goes, handed to libxml2's callbacks: how
    deep its elements nest, and the tree builder when a tree is wanted. JUCE's parser reads a
    document and deletes its tree by recursion, one level of the stack per level of elements,
    so a document nested deeper than the limit is stopped here, before any tree is made. The
    content of an entity comes as elements of its own parse (another context), once, at the
    first reference; JUCE's parser puts those elements wherever the entity is referenced, so
    the deepest entity content counts on top of the deepest element of the document. The
    declarations of entities and attributes, and the start of the elements, go through the
    bounds of XParserWork. */
class XParseState
{
public:
    XParseState(xmlParserCtxtPtr document, XParserWork& work, XFaultsReadPast& faults) : m_document(document), m_work(work), m_faults(faults) {}

    XParseState(const XParseState&) = delete;
    XParseState& operator=(const XParseState&) = delete;

    void build(XTreeBuilder* builder) { m_builder = builder; }

    bool tooDeep() const { return m_tooDeep; }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int namespaceCount, const xmlChar**,
                             int attributeCount, int defaultedCount, const xmlChar** attributes)
    {
        XParseState& state = of(context);
        const bool inDocument = context == state.m_document;
        if (inDocument && !state.m_begun)
        {
            // All declarations are read by now, and only this element's own attributes.
            state.m_begun = true;
            if (!state.m_work.elementsBegin())
                return state.stop(context);
        }
        int& depth = inDocument ? state.m_depth : state.m_entityDepth;
        int& deepest = inDocument ? state.m_deepest : state.m_deepestEntity;
        deepest = std::max(deepest, ++depth);
        if (state.m_deepest + state.m_deepestEntity > XXMLTreeReader::C_maxElementDepth)
        {
            state.m_tooDeep = true;
            return state.stop(context);
        }
        if (inDocument && state.m_builder != nullptr)
            state.m_builder->start(localName, prefix, namespaceCount, attributeCount, defaultedCount, attributes);
    }

    static void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        XParseState& state = of(context);
        const bool inDocument = context == state.m_document;
        --(inDocument ? state.m_depth : state.m_entityDepth);
        if (inDocument && state.m_depth == 0)
            state.m_faults.rootClosed();
        if (inDocument && state.m_builder != nullptr)
            state.m_builder->end();
    }

    static void characters(void* context, const xmlChar* text, int length)
    {
        XParseState& state = of(context);
        if (context == state.m_document && state.m_builder != nullptr)
            state.m_builder->text(text, length);
    }

    static void cdataBlock(void* context, const xmlChar*, int)
    {
        XParseState& state = of(context);
        if (state.m_builder != nullptr)
            state.m_builder->abandon();
    }

    /** Entities are declared as usual once the bounds have taken their text. */
    static void entityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId, xmlChar* content)
    {
        XParseState& state = of(context);
        if (!state.m_work.entityDeclared(name, type, content))
            return state.stop(context);
        xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
    }

    /** Attribute declarations are counted, not built: no pass reads them from the tree, and
        libxml2's building of them costs time of its own (see XParserWork). The parser keeps
        what it needs of them (the defaults, the types that change how values are read) apart
        from the tree. */
    static void attributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type, int def, const xmlChar* defaultValue,
                              xmlEnumerationPtr values)
    {
        xmlFreeEnumeration(values);
        XParseState& state = of(context);
        if (!state.m_work.attributeDeclared(element, name, type, def, defaultValue))
            state.stop(context);
    }

private:
    /** Ends the parse of the document, and of the entity's text whose context this is. */
    void stop(void* context)
    {
        xmlStopParser(m_document);
        if (context != m_document)
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }

    // The context of the document or of an entity's content: both carry the state.
    static XParseState& of(void* context) { return *static_cast<XParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

    xmlParserCtxtPtr m_document;
    XParserWork& m_work;
    XFaultsReadPast& m_faults;
    XTreeBuilder* m_builder = nullptr;
    bool m_begun = false; // the first element of the document is reached
    int m_depth = 0;
    int m_deepest = 0;
    int m_entityDepth = 0;
    int m_deepestEntity = 0;
    bool m_tooDeep = false;
};

/** Where JUCE's parser looks for a document type declaration: past blanks, comments and
    processing instructions (the XML declaration is one to it), as its own skipping reads
    them; the caller has dropped a byte-order mark as it does for that parser. In a
    well-formed document only XML blanks stand there, so this is where the document's own
    declaration is, if it has one; JUCE's parser reads no other. */
const char* whereJuceReadsTheTypeDeclaration(const char* p, const char* end)
{
    for (;;)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        const auto left = static_cast<size_t>(end - p);
        const char* close = nullptr;
        if (left >= 4 && std::memcmp(p, "<!--", 4) == 0)
            close = static_cast<const char*>(memmem(p + 4, left - 4, "-->", 3));
        else if (left >= 2 && std::memcmp(p, "<?", 2) == 0)
            close = static_cast<const char*>(memmem(p + 2, left - 2, "?>", 2));
        else
            return p;
        if (close == nullptr)
            return end;
        p = close + (p[1] == '!' ? 3 : 2);
    }
}

/** The document type declaration as JUCE's parser takes it: the run from "<!DOCTYPE" to the
    '>' that balances the '<' and '>' it has met. It takes the declarations from that text by
    its own rough reading (inside comments too, and past the declaration where its brackets
    do not balance) and reads nothing from elsewhere, as it is given the text alone. */
struct XJuceTypeDeclaration
{
    size_t length = 0;      // 0: none
    bool ampersand = false; // an entity value could refer to another: its expansion can loop for ever
    size_t percents = 0;    // at most this many parameter-entity references
};

XJuceTypeDeclaration juceTypeDeclaration(const char* text, size_t length)
{
    static constexpr char C_doctype[] = "<!DOCTYPE";
    constexpr size_t C_doctypeLength = sizeof C_doctype - 1;
    const char* const end = text + length;
    const char* p = text;
    if (length >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    p = whereJuceReadsTheTypeDeclaration(p, end);

    XJuceTypeDeclaration declaration;
    if (static_cast<size_t>(end - p) < C_doctypeLength || std::memcmp(p, C_doctype, C_doctypeLength) != 0)
        return declaration;
    const char* q = p + C_doctypeLength;
    for (int open = 1; q < end && open > 0; ++q)
    {
        if (*q == '<')
            ++open;
        else if (*q == '>')
            --open;
        else if (*q == '&')
            declaration.ampersand = true;
        else if (*q == '%')
            ++declaration.percents;
    }
    declaration.length = static_cast<size_t>(q - p);
    return declaration;
}

/** The references of the text JUCE's parser looks up in the type declaration: each ampersand
    that starts neither a character reference nor one of the five entities it knows (in any
    case of letters, as it compares them). Ampersands in comments and CDATA count too. */
size_t entityLookUps(const char* text, size_t length)
{
    static constexpr std::string_view C_known[] = { "amp;", "quot;", "apos;", "lt;", "gt;" };
    const char* const end = text + length;
    size_t lookUps = 0;
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)))) != nullptr;)
    {
        ++p;
        if (p < end && *p == '#')
            continue;
        const auto left = static_cast<size_t>(end - p);
        const bool known = std::any_of(std::begin(C_known), std::end(C_known), [p, left](std::string_view name) {
            return left >= name.size() && strncasecmp(p, name.data(), name.size()) == 0;
        });
        lookUps += known ? 0 : 1;
    }
    return lookUps;
}

/** About how many bytes of its type declaration JUCE's parser walks to expand the document's
    entity references. At the first reference it cuts the declaration into words; each
    parameter-entity reference among them is looked up by walking all words, removed, and its
    value's words put in its place one by one, each insertion moving the words after it (at
    most the declaration's length per reference, so the words become at most length times
    (references + 1)). Then every reference of the text is looked up by walking all words
    again. None of it happens without a reference to look up. */
double entityExpansionWork(const XJuceTypeDeclaration& declaration, size_t lookUps)
{
    if (declaration.length == 0 || lookUps == 0)
        return 0;
    const double length = static_cast<double>(declaration.length);
    const double percents = static_cast<double>(declaration.percents);
    const double words = length * (percents + 1);
    return (static_cast<double>(lookUps) + percents * (length + 2)) * words;
}
} // namespace

namespace
{
/** For whom the pass checks a document: for JUCE's parser, which reads it after the pass or
    takes the pass's tree, or for a parse of libxml2 that builds its own tree from the same
    bytes, for which only libxml2's own work is bounded. */
enum class XReader
{
    juce,
    libxml2Tree
};

/** The checking pass of XcheckDocument and XcheckParserWork over bytes that are not empty
    and no longer than INT_MAX. */
bool checkingPass(const char* text, size_t length, XReader reader, juce::String& error, std::unique_ptr<juce::XmlElement>* tree)
{
    // Once, before any thread parses: libxml2 sets up its global state here.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    const bool forJuce = reader == XReader::juce;

    // A declaration after blank lines or a comment (a hand-edited file) is read as JUCE's
    // parser reads it.
    const std::string reordered = forJuce ? withStartAsJuceReadsIt(text, length) : std::string();
    if (!reordered.empty())
        text = reordered.data();

    // JUCE's parser reads control characters (and U+FFFE, U+FFFF) in text and attribute values
    // as any other; libxml2 is shown them masked, and the tree is then left to JUCE's parser,
    // which reads them from the text itself.
    const std::string masked = forJuce ? withDisallowedCharactersMasked(text, length) : std::string();
    if (!masked.empty())
        text = masked.data();

    // For every entity reference JUCE's parser walks the document's type declaration: the
    // time would grow with both without bound. That is told from the text alone, before
    // libxml2 spends time on references that would be refused anyway.
    const XJuceTypeDeclaration declaration = juceTypeDeclaration(text, length);
    static constexpr char C_doctype[] = "<!DOCTYPE";
    const bool typeDeclared = memmem(text, length, C_doctype, sizeof C_doctype - 1) != nullptr;
    const size_t references = typeDeclared ? entityLookUps(text, length) : 0;
    if (forJuce && !declaration.ampersand && declaration.length != 0
        && entityExpansionWork(declaration, references) > XXMLTreeReader::C_maxEntityExpansionWork)
    {
        error = "has too many entity references for the length of its document type declaration";
        return false;
    }

    const bool building = forJuce && tree != nullptr && masked.empty() && !hasLongCharacterReference(text, length);

    // Fed in pieces: as libxml2's buffer moves on with the pieces, a document of any length up
    // to the callers' limits stays within its look-up limits (a whole document in memory is
    // refused after ten million bytes).
    // Only the bytes given are read: without XML_PARSE_NOENT and XML_PARSE_DTDLOAD no entity
    // or DTD is fetched from elsewhere, and XML_PARSE_NONET shuts out the network besides.
    // Messages go to error, not to the standard error stream.
    // The document and its type declaration are made as usual (an entity the declaration
    // names is declared, attribute declarations are counted); of the content only the element
    // tree is kept, when one is wanted.
    xmlSAXHandler handler;
    xmlSAXVersion(&handler, 2);
    // The elements are followed in every pass, for their depth.
    handler.startElementNs = &XParseState::startElement;
    handler.endElementNs = &XParseState::endElement;
    handler.characters = building ? &XParseState::characters : nullptr;
    handler.ignorableWhitespace = handler.characters;
    handler.cdataBlock = building ? &XParseState::cdataBlock : nullptr;
    handler.entityDecl = &XParseState::entityDecl;
    handler.attributeDecl = &XParseState::attributeDecl;
    handler.comment = nullptr;
    handler.processingInstruction = nullptr;
    handler.reference = nullptr;
    handler.serror = [](void*, xmlErrorPtr reported) {
        if (XFaultsReadPast::t_current != nullptr && reported != nullptr)
            XFaultsReadPast::t_current->reported(*reported);
    };

    const size_t first = std::min<size_t>(length, 4); // enough to tell the encoding
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, text, static_cast<int>(first), nullptr);
    if (context == nullptr)
    {
        error = "no memory for the parser";
        return false;
    }
    // Without a document type declaration no entity can be declared, so nothing can be
    // expanded beyond the bytes given: then libxml2's own limits are lifted, and an attribute
    // value or a name of any length is read (by default it refuses one of ten million bytes).
    // With one, the limits that bound entity expansion stay.
    // For JUCE's parser libxml2 goes on past the faults that parser reads past (XFaultsReadPast),
    // and is stopped at any other.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (typeDeclared ? 0 : XML_PARSE_HUGE)
                                   | (forJuce ? XML_PARSE_RECOVER : 0));
    XFaultsReadPast faults(context);
    XFaultsReadPast::t_current = &faults;
    struct XForgetFaults
    {
        ~XForgetFaults() { XFaultsReadPast::t_current = nullptr; }
    } forgetFaults;
    // After a fault read past, libxml2 answers its code for every further piece: the pass goes
    // on while no other fault stopped it.
    const auto goingOn = [&faults, context](int status) {
        return status == 0 || (faults.onlyReadPast() && context->instate != XML_PARSER_EOF);
    };

    // libxml2 reads the text in the encoding its first bytes show, or the one its XML
    // declaration names: fed to the end of that declaration, the parser has chosen it, and
    // has read no markup yet. The elements are counted from the bytes only where those are
    // the markup libxml2 reads; a text in any other encoding is refused as not UTF-8, the
    // encoding every document read here is written in.
    constexpr size_t C_piece = 64 * 1024;
    int status = 0;
    size_t fed = first;
    const char* xmlDeclarationEnd = pastXmlDeclaration(text, length);
    for (const size_t through = xmlDeclarationEnd != nullptr ? static_cast<size_t>(xmlDeclarationEnd - text) : 0; goingOn(status) && fed < through;)
    {
        const size_t piece = std::min(C_piece, through - fed);
        status = xmlParseChunk(context, text + fed, static_cast<int>(piece), 0);
        fed += piece;
    }
    const xmlCharEncodingHandler* encoder = context->input != nullptr && context->input->buf != nullptr ? context->input->buf->encoder : nullptr;
    if (goingOn(status) && encoder != nullptr && !isReadByteForByte(encoder->name))
    {
        error = "not UTF-8";
        xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
        return false;
    }

    // libxml2 compares each attribute of an element with those before it, and looks namespace
    // prefixes up among all namespaces in scope: both are counted before it reads the markup.
    const XMarkupCounts markup = countMarkup(text, length);
    if (markup.most > static_cast<size_t>(XXMLTreeReader::C_maxAttributes))
        error = tooManyAttributes();
    else if (markup.namespaces > static_cast<size_t>(XXMLTreeReader::C_maxNamespaceDeclarations))
        error = tooManyNamespaces();
    if (error.isNotEmpty())
    {
        xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
        return false;
    }

    XParserWork work(markup, references, !forJuce);
    XParseState state(context, work, faults);
    context->_private = &state;
    std::unique_ptr<XTreeBuilder> builder;
    if (building)
    {
        builder = std::make_unique<XTreeBuilder>(context, length);
        state.build(builder.get());
    }

    // While a comment, instruction, section or tag is still open the parser holds what it was
    // given and looks for its end from its start again with every piece: pieces of 64 KiB made a
    // document near the size cap take half a minute. The next piece is then as long as what the
    // parser holds (up to 4 MiB), so that the looks add up to a few times the construct's length.
    // Otherwise pieces stay short: the parser moves what it has not read yet to the front of its
    // buffer every few KiB it reads, and a long piece made each such move as long.
    // Longer pieces than 4 MiB would pass the length up to which the parser looks ahead for the
    // end of a run of text.
    constexpr size_t C_longestPiece = 4 * 1024 * 1024;
    const auto heldUnread = [context]() -> size_t {
        const xmlParserInputPtr input = context->input;
        if (input == nullptr || input->cur == nullptr || input->end == nullptr || input->end < input->cur)
            return 0;
        return static_cast<size_t>(input->end - input->cur);
    };
    for (size_t offset = fed, next = C_piece; goingOn(status) && offset < length;)
    {
        const size_t piece = std::min(next, length - offset);
        status = xmlParseChunk(context, text + offset, static_cast<int>(piece), 0);
        offset += piece;
        next = std::min(std::max(C_piece, heldUnread()), C_longestPiece);
    }
    if (goingOn(status))
        status = xmlParseChunk(context, nullptr, 0, 1);
    // Well-formed but for faults JUCE's parser reads past.
    const bool readPast = forJuce && faults.onlyReadPast();

    if (state.tooDeep())
    {
        error = "has elements nested deeper than " + juce::String(XXMLTreeReader::C_maxElementDepth) + " levels";
    }
    else if (work.refusal().isNotEmpty())
    {
        error = work.refusal();
    }
    else if (!forJuce)
    {
        // Whether the bytes are well-formed is for the reader's own parse to find.
    }
    else if (!readPast && (status != 0 || context->wellFormed == 0))
    {
        // libxml2's message may quote the document's bytes, which need not be UTF-8: JUCE's
        // conversion trusts its bytes and walks past the end of a broken sequence.
        const xmlError* last = xmlCtxtGetLastError(context);
        juce::String message;
        if (last != nullptr && last->message != nullptr
            && XUtility::XconvertUTF8ToString(last->message, std::strlen(last->message), message) && message.trim().isNotEmpty())
            error = message.trim() + " (line " + juce::String(last->line) + ")";
        else if (last != nullptr)
            error = "not well-formed (line " + juce::String(last->line) + ")";
        else
            error = "not well-formed";
    }
    else if (declaration.ampersand)
    {
        error = "has an ampersand in its document type declaration";
    }

    // Text that libxml2 converted from another encoding is not what JUCE reads.
    const bool converted = context->charset != XML_CHAR_ENCODING_UTF8
        || (context->input != nullptr && context->input->buf != nullptr && context->input->buf->encoder != nullptr);
    // JUCE's parser skips a document type declaration by counting angle brackets, not by its
    // grammar: past one, its tree is left to that parser.
    const bool declared = context->myDoc != nullptr && context->myDoc->intSubset != nullptr;
    if (builder != nullptr && error.isEmpty() && !converted && !declared && !faults.anyReadPast())
    {
        *tree = builder->take();
        if (*tree != nullptr)
            ++treesBuilt;
    }
    builder.reset();
    // Where JUCE's parser is to read the document, the check or the caller (no tree built),
    // its values must not cost it more than the bound; the builder's own reading is linear.
    if (forJuce && error.isEmpty() && (tree == nullptr || *tree == nullptr) && markup.valueWork > XXMLTreeReader::C_maxAttributeValueWork)
        error = "has too many entity references for the length of its attribute values";
    xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    return error.isEmpty();
}

/** The checks every caller makes first: no bytes, or more than libxml2 takes in one go. */
bool hasSizeToCheck(const void* bytes, size_t length, juce::String& error)
{
    error.clear();
    if (bytes == nullptr || length == 0)
    {
        error = "no content";
        return false;
    }
    if (length > static_cast<size_t>(INT_MAX))
    {
        error = "too large";
        return false;
    }
    return true;
}
} // namespace

bool XXMLTreeReader::XcheckDocument(const void* bytes, size_t length, juce::String& error, std::unique_ptr<juce::XmlElement>* tree)
{
    if (tree != nullptr)
        tree->reset();
    if (!hasSizeToCheck(bytes, length, error))
        return false;
    return checkingPass(static_cast<const char*>(bytes), length, XReader::juce, error, tree);
}

bool XXMLTreeReader::XcheckParserWork(const void* bytes, size_t length, juce::String& error)
{
    error.clear();
    if (bytes == nullptr || length == 0)
        return true; // nothing for libxml2 to work on
    if (!hasSizeToCheck(bytes, length, error))
        return false;
    return checkingPass(static_cast<const char*>(bytes), length, XReader::libxml2Tree, error, nullptr);
}

juce::int64 XXMLTreeReader::XtreesBuilt() noexcept
{
    return treesBuilt.load();
}
