#pragma once
// The common envelope of every XML document the system writes (declaration, root ORVANE,
// header ORVANE_HEADER, body, closing root tag), reading a header back, escaping text for
// attribute values, appending text to a stream, and rotating backups of a file.
#include "foundation/XOem.h"

#include <juce_core/juce_core.h>

#include <cstring>

/** What a document holds, written as XML_TYPE in its header. 0 and 99 are only results of the
    header reader: no header, and a header written by a foreign application. */
enum OrvaneXMLType : int
{
    ORVANE_XML_TYPE_NONE = 0,
    ORVANE_XML_TYPE_SCHEMATIC = 1,
    ORVANE_XML_TYPE_PANEL = 3,
    ORVANE_XML_TYPE_SYSTEM = 4,
    ORVANE_XML_TYPE_MINI_PANEL = 6,
    ORVANE_XML_TYPE_OLD_SETTINGS = 7,
    ORVANE_XML_TYPE_DSP_PARAMETER = 12,
    ORVANE_XML_TYPE_WALL_CONTROLLER = 13,
    ORVANE_XML_TYPE_CAN_PANEL = 14,
    ORVANE_XML_TYPE_LUA_DRIVER = 15,
    ORVANE_XML_TYPE_FOREIGN_APPLICATION = 99
};

class XXMLUtility
{
public:
    XXMLUtility() = delete;

    // A hand-written attribute is C_sspace, name, C_sequal, C_squot, value, C_squot.
    static const juce::String C_sspace;   // " "
    static const juce::String C_strue;    // "TRUE"
    static const juce::String C_sfalse;   // "FALSE"
    static const juce::String C_sequal;   // "="
    static const juce::String C_snewline; // "\n"
    static const juce::String C_squot;    // "\""
    static const juce::String C_slt;      // "<"
    static const juce::String C_sgt;      // ">"
    static const juce::String C_scloselt; // "</"
    // Escape pairs.
    static const juce::String C_quot;
    static const juce::String C_amp;
    static const juce::String C_apos;
    static const juce::String C_lt;
    static const juce::String C_gt;
    static const juce::String C_XMLquot;
    static const juce::String C_XMLamp;
    static const juce::String C_XMLapos;
    static const juce::String C_XMLlt;
    static const juce::String C_XMLgt;

    /** Writes the declaration, the root line and the header element; false at the first
        failed write (nothing after it is written). */
    static bool XwriteXMLHeader(juce::FileOutputStream* stream, OrvaneXMLType type);
    /** Writes the closing root tag, with no line feed after it. */
    static bool XwriteXMLFooter(juce::FileOutputStream* stream);
    /** Writes the text's UTF-8 bytes; answers what the stream's write answered. */
    static bool XappendText(juce::FileOutputStream* stream, const juce::String& text);
    /** Writes a text attribute: the tag (a blank, the name, an equals sign and a double quote),
        the value escaped as XconvertTextForXML escapes it and the closing double quote, the
        same bytes as XappendText of the three joined, without making the texts. */
    static bool XappendTextAttribute(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& value);
    /** Writes an element's opening "\n<name" or its closing "</name>", without making the
        text. */
    static bool XappendElementStart(juce::FileOutputStream* stream, const juce::String& name);
    static bool XappendElementEnd(juce::FileOutputStream* stream, const juce::String& name);
    /** A line break, then the end tag as XappendElementEnd writes it. */
    static bool XappendElementEndOnNewLine(juce::FileOutputStream* stream, const juce::String& name);
    /** Writes a numeric attribute: the tag (a blank, the name, an equals sign and a double
        quote), the number in decimal and the closing double quote, as XappendText would with
        the three joined, without making the text. */
    static bool XappendNumberAttribute(juce::FileOutputStream* stream, const juce::String& tag, juce::int64 value);
    class XAttributeWriter;

    /** An attribute's tag (a blank, the name, an equals sign and a double quote) made once,
        with its length and its bytes in a block of fixed size, so that a writer copies it
        without looking for its end. It stands wherever the tag's text does. */
    class XTag
    {
    public:
        explicit XTag(const char* text) : m_text(text), m_length(std::strlen(text))
        {
            if (m_length <= C_room)
                std::memcpy(m_bytes, text, m_length);
        }
        operator const juce::String&() const noexcept { return m_text; }
        const juce::String& XgetText() const noexcept { return m_text; }

    private:
        friend class XAttributeWriter;
        static constexpr size_t C_room = 32;

        juce::String m_text;
        size_t m_length;
        char m_bytes[C_room] = {};
    };

    /** An element's start tag (or a run of its attributes) gathered in a buffer of its own and
        written to the stream in one write when it is full or at XwriteOut: a save writes
        hundreds of thousands of attributes, and a buffered stream write costs more than the
        copy. Its bytes wait only while its owner writes nothing else to the stream: the owner
        calls XwriteOut before any other write, its own or another writer's, reaches the stream.
        The bytes are those the single writers (XappendTextAttribute, XappendNumberAttribute,
        XappendText) would write in the same order. After a failed write nothing more is
        written and XwriteOut answers false. */
    class XAttributeWriter
    {
    public:
        explicit XAttributeWriter(juce::FileOutputStream* stream) : m_stream(stream), m_ok(stream != nullptr) {}
        XAttributeWriter(const XAttributeWriter&) = delete;
        XAttributeWriter& operator=(const XAttributeWriter&) = delete;
        ~XAttributeWriter() { jassert(m_end == m_bytes || ! m_ok); }

        /** The bytes as they are. */
        void XaddBytes(const char* bytes, size_t length)
        {
            if (length <= static_cast<size_t>(m_bytes + sizeof m_bytes - m_end))
            {
                std::memcpy(m_end, bytes, length);
                m_end += length;
            }
            else
                xaddToFullBuffer(bytes, length);
        }
        /** The text's UTF-8 bytes, as XappendText writes them. */
        void XaddText(const juce::String& text);
        /** A text attribute from its tag (a blank, the name and "=\""), as XappendTextAttribute. */
        void XaddTextAttribute(const juce::String& tag, const juce::String& value);
        /** A numeric attribute from its tag, as XappendNumberAttribute. */
        void XaddNumberAttribute(const juce::String& tag, juce::int64 value);
        void XaddTextAttribute(const XTag& tag, const juce::String& value);
        void XaddNumberAttribute(const XTag& tag, juce::int64 value);
        /** The same, left out when the value is 0. */
        void XaddNonZeroNumberAttribute(const juce::String& tag, juce::int64 value)
        {
            if (value != 0)
                XaddNumberAttribute(tag, value);
        }
        void XaddNonZeroNumberAttribute(const XTag& tag, juce::int64 value)
        {
            if (value != 0)
                XaddNumberAttribute(tag, value);
        }
        /** Writes what is gathered; false when this or any earlier write failed (or the stream
            is null). */
        bool XwriteOut();
        juce::FileOutputStream* XgetStream() const { return m_stream; }

    private:
        void xaddEscaped(const char* bytes, size_t length);
        void xaddTextValue(const juce::String& value);
        size_t xroom() const { return static_cast<size_t>(m_bytes + sizeof m_bytes - m_end); }
        void xaddToFullBuffer(const char* bytes, size_t length);

        juce::FileOutputStream* m_stream;
        bool m_ok;
        char m_bytes[1024];
        char* m_end = m_bytes;
    };

    /** The text escaped for an attribute value: & " ' < > become entities. */
    static juce::String XconvertTextForXML(const juce::String& text);

    /** True when the bytes are one well-formed XML document, as libxml2 reads it, that JUCE's
        parser reads in bounded time and stack (XXMLTreeReader::XcheckDocument: nesting depth,
        the entities of a document type declaration), taking the faults JUCE's parser reads
        past as it reads them (control characters in texts and values, a repeated attribute,
        an undeclared entity, a mismatched end tag, content after the root, blanks before
        the XML declaration): no DTD or external entity is loaded and the network is never
        asked. Otherwise false, with the reason in error. */
    static bool XisWellFormedXML(const void* bytes, size_t length, juce::String& error);
    /** The document in the bytes, parsed: taken only when XisWellFormedXML takes it and it is
        UTF-8 without NUL bytes (a UTF-8 byte-order mark may lead). The tree is the one
        juce::XmlDocument makes of the text: the checking pass builds it where it is sure to be
        the same (XXMLTreeReader), JUCE's parser otherwise. Null, with the reason in error,
        when refused by those checks. */
    static std::unique_ptr<juce::XmlElement> XparseXML(const void* bytes, size_t length, juce::String& error);
    /** The document in a file from disk or the network, parsed as XparseXML parses it. Null,
        with the reason in error, when the file is missing, unreadable or larger than maxSize
        bytes, or refused by XparseXML. */
    static std::unique_ptr<juce::XmlElement> XparseXMLFile(const juce::File& file, juce::int64 maxSize, juce::String& error);
    /** The same without a limit on the size. */
    static std::unique_ptr<juce::XmlElement> XparseXMLFile(const juce::File& file, juce::String& error);
    /** XparseXMLFile for a document that a peer can put on the device or send (through the
        file commands, an upload, a driver package or a controller deployment): a file larger
        than XUtility::C_maxDocumentSize is refused before a byte of it is read, with the line
        "<reader>: <path> is <size> bytes, more than the 67108864 read into memory" logged at
        level 1. Any other refusal is XparseXMLFile's, with no line. */
    static std::unique_ptr<juce::XmlElement> XparsePeerDocument(const juce::File& file, const juce::String& reader, juce::String& error);

    /** Reads a document's header: answers its XML_TYPE, 0 when the file, the ORVANE root or the
        header is missing (out-parameters then untouched), 99 when the header names a console
        application other than ours. */
    static int XretrieverOrvaneXMLType(juce::File& file, juce::String& consoleApp, juce::String& appVersion, OrvaneOemID& oem);
    static int XretrieverOrvaneXMLType(juce::String& filePath, juce::String& consoleApp, juce::String& appVersion, OrvaneOemID& oem);
    /** The same for a document already parsed (root null counts as missing), so that a reader
        that needs the whole document anyway parses the file once. */
    static int XretrieverOrvaneXMLType(const juce::XmlElement* root, juce::String& consoleApp, juce::String& appVersion, OrvaneOemID& oem);
    /** Reads a Lua driver document's header: answers its XML_TYPE (0 when missing) and its
        XML_LUA_VERSION. No console-application check. */
    static int XretrieverOrvaneXMLLuaDriverType(juce::File& file, juce::String& luaVersion);
    static int XretrieverOrvaneXMLLuaDriverType(const juce::XmlElement* root, juce::String& luaVersion);

    /** Rotates the file's backups "<path>_Backup_1".."_3" and copies the file into the first. */
    static void XbackupFile(juce::File& file);
    /** Copies the file to "<path>_<suffix>", replacing an older copy. */
    static void XbackupFileVersion(juce::File& file, juce::String& suffix);

    /** Puts source in the place of target in one step (a rename): a reader finds the old
        target or the new file whole, never none. Across file systems the source is copied
        beside the target first and that copy, whole and synced to the disk, renamed. False
        when it failed, with the target as it was and no copy left beside it; the source is
        gone only on success. */
    static bool XreplaceFile(const juce::File& source, const juce::File& target);

private:
    /** The header element of a parsed ORVANE document, or null. */
    static const juce::XmlElement* xheaderOf(const juce::XmlElement* root);
    static std::unique_ptr<juce::XmlElement> xparseHeaderOf(const juce::File& file, juce::XmlElement*& header);
};
