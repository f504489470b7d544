#include "foundation/XXMLUtility.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLTreeReader.h"
#include "foundation/XLogger.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XUtility.h"
#include "program/XProgramProfile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>

const juce::String XXMLUtility::C_sspace DRAVIK_STARTUP_STEP(18) = " ";
const juce::String XXMLUtility::C_strue DRAVIK_STARTUP_STEP(18) = "TRUE";
const juce::String XXMLUtility::C_sfalse DRAVIK_STARTUP_STEP(18) = "FALSE";
const juce::String XXMLUtility::C_sequal DRAVIK_STARTUP_STEP(18) = "=";
const juce::String XXMLUtility::C_snewline DRAVIK_STARTUP_STEP(18) = "\n";
const juce::String XXMLUtility::C_squot DRAVIK_STARTUP_STEP(18) = "\"";
const juce::String XXMLUtility::C_slt DRAVIK_STARTUP_STEP(18) = "<";
const juce::String XXMLUtility::C_sgt DRAVIK_STARTUP_STEP(18) = ">";
const juce::String XXMLUtility::C_scloselt DRAVIK_STARTUP_STEP(18) = "</";
const juce::String XXMLUtility::C_quot DRAVIK_STARTUP_STEP(18) = "\"";
const juce::String XXMLUtility::C_amp DRAVIK_STARTUP_STEP(18) = "&";
const juce::String XXMLUtility::C_apos DRAVIK_STARTUP_STEP(18) = "'";
const juce::String XXMLUtility::C_lt DRAVIK_STARTUP_STEP(18) = "<";
const juce::String XXMLUtility::C_gt DRAVIK_STARTUP_STEP(18) = ">";
const juce::String XXMLUtility::C_XMLquot DRAVIK_STARTUP_STEP(18) = "&quot;";
const juce::String XXMLUtility::C_XMLamp DRAVIK_STARTUP_STEP(18) = "&amp;";
const juce::String XXMLUtility::C_XMLapos DRAVIK_STARTUP_STEP(18) = "&apos;";
const juce::String XXMLUtility::C_XMLlt DRAVIK_STARTUP_STEP(18) = "&lt;";
const juce::String XXMLUtility::C_XMLgt DRAVIK_STARTUP_STEP(18) = "&gt;";

namespace
{
// Only these console applications write documents this system reads; any other one is
// reported as foreign.
constexpr const char* C_consoleApplication = "DravikConsole";
constexpr const char* C_olderConsoleApplication = "Quorrel";

/** True when the bytes hold no NUL and are UTF-8. ASCII, most of a document, is passed over
    eight bytes at a time; a character of several bytes has none below 0x80, so the bytes are
    UTF-8 exactly when each run of bytes from 0x80 up is (XUtility::XisValidUTF8). */
bool isUTF8WithoutNul(const char* bytes, size_t length)
{
    constexpr std::uint64_t C_ones = 0x0101010101010101ull;
    constexpr std::uint64_t C_high = 0x8080808080808080ull;
    const char* p = bytes;
    const char* const end = bytes + length;
    while (p < end)
    {
        for (; end - p >= 8; p += 8)
        {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            // Stops at a byte from 0x80 up or a zero byte.
            if ((w & C_high) != 0 || ((w - C_ones) & ~w & C_high) != 0)
                break;
        }
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p);
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        const char* run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x80)
            ++p;
        if (!XUtility::XisValidUTF8(run, static_cast<size_t>(p - run)))
            return false;
    }
    return true;
}

juce::String attribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}
} // namespace

namespace
{
// juce::String's byte count walks the characters; its text is zero-terminated UTF-8 without a
// zero inside, so the C library's length is the same number.
size_t bytesOf(const juce::String& text)
{
    return std::strlen(text.toRawUTF8());
}

// The entity of a character XconvertTextForXML replaces, or null.
const char* entityOf(char c, size_t& length)
{
    switch (c)
    {
        case '&': length = 5; return "&amp;";
        case '"': length = 6; return "&quot;";
        case '\'': length = 6; return "&apos;";
        case '<': length = 4; return "&lt;";
        case '>': length = 4; return "&gt;";
        default: return nullptr;
    }
}

} // namespace

void XXMLUtility::XAttributeWriter::xaddToFullBuffer(const char* bytes, size_t length)
{
    // What is gathered goes first; a piece larger than the whole buffer goes straight on.
    if (! XwriteOut())
        return;
    if (length > sizeof m_bytes)
    {
        m_ok = m_stream->write(bytes, length);
        return;
    }
    std::memcpy(m_bytes, bytes, length);
    m_end = m_bytes + length;
}

void XXMLUtility::XAttributeWriter::XaddText(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    XaddBytes(bytes, std::strlen(bytes));
}

// The UTF-8 bytes with the five characters replaced by their entities: one pass gives what
// XconvertTextForXML's replacements give, because no entity holds a character that a later
// replacement would touch other than the ampersand, which is replaced first there.
namespace
{
// The bytes XconvertTextForXML replaces, marked for a scan that looks at one table entry per
// byte.
struct XSpecialBytes
{
    bool special[256] = {};
    constexpr XSpecialBytes() : special()
    {
        for (const char c : { '&', '"', '\'', '<', '>' })
            special[static_cast<unsigned char>(c)] = true;
    }
};
constexpr XSpecialBytes C_specialBytes;

// The longest number and its closing quote.
constexpr size_t C_numberRoom = 21;

// The decimal digits of 0 to 99, two by two.
constexpr char C_digitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";

// Writes the number in decimal and the closing quote; room for C_numberRoom bytes. The
// numbers of a document are nearly all positive and of fewer than nine digits: those are
// made two digits at a time from the end, any other by the library.
inline char* writeNumberAndQuote(char* out, juce::int64 value)
{
    if (value < 0 || value >= 100000000)
    {
        out = std::to_chars(out, out + C_numberRoom - 1, value).ptr;
        *out++ = '"';
        return out;
    }
    auto v = static_cast<std::uint32_t>(value);
    const int digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : v < 10000000 ? 7 : 8;
    char* const end = out + digits;
    char* p = end;
    while (v >= 100)
    {
        p -= 2;
        std::memcpy(p, C_digitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10)
        std::memcpy(p - 2, C_digitPairs + 2 * v, 2);
    else
        p[-1] = static_cast<char>('0' + v);
    *end = '"';
    return end + 1;
}
} // namespace

void XXMLUtility::XAttributeWriter::xaddEscaped(const char* text, size_t length)
{
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (! C_specialBytes.special[static_cast<unsigned char>(text[i])])
            continue;
        size_t entityLength = 0;
        const char* entity = entityOf(text[i], entityLength);
        XaddBytes(text + start, i - start);
        XaddBytes(entity, entityLength);
        start = i + 1;
    }
    XaddBytes(text + start, length - start);
}

void XXMLUtility::XAttributeWriter::xaddTextValue(const juce::String& value)
{
    // One pass finds the first character to escape or, for most texts, the end and so the
    // length.
    const char* bytes = value.toRawUTF8();
    const size_t plain = std::strcspn(bytes, "&\"'<>");
    XaddBytes(bytes, plain);
    if (bytes[plain] != '\0')
        xaddEscaped(bytes + plain, std::strlen(bytes + plain));
    XaddBytes("\"", 1);
}

void XXMLUtility::XAttributeWriter::XaddTextAttribute(const juce::String& tag, const juce::String& value)
{
    XaddText(tag);
    xaddTextValue(value);
}

void XXMLUtility::XAttributeWriter::XaddTextAttribute(const XTag& tag, const juce::String& value)
{
    if (tag.m_length <= XTag::C_room && xroom() >= XTag::C_room)
    {
        std::memcpy(m_end, tag.m_bytes, XTag::C_room);
        m_end += tag.m_length;
    }
    else
        XaddText(tag.m_text);
    xaddTextValue(value);
}

void XXMLUtility::XAttributeWriter::XaddNumberAttribute(const juce::String& tag, juce::int64 value)
{
    // The number is made in place behind the tag when both fit, as nearly all do.
    const char* tagBytes = tag.toRawUTF8();
    const size_t tagLength = std::strlen(tagBytes);
    if (tagLength + C_numberRoom > xroom())
    {
        XaddBytes(tagBytes, tagLength);
        char digits[C_numberRoom];
        XaddBytes(digits, static_cast<size_t>(writeNumberAndQuote(digits, value) - digits));
        return;
    }
    std::memcpy(m_end, tagBytes, tagLength);
    m_end = writeNumberAndQuote(m_end + tagLength, value);
}

void XXMLUtility::XAttributeWriter::XaddNumberAttribute(const XTag& tag, juce::int64 value)
{
    // The whole block of the tag is copied, a fixed size the compiler copies without a loop;
    // the bytes past the tag are overwritten by the number.
    if (tag.m_length > XTag::C_room || xroom() < XTag::C_room + C_numberRoom)
    {
        XaddNumberAttribute(tag.m_text, value);
        return;
    }
    std::memcpy(m_end, tag.m_bytes, XTag::C_room);
    m_end = writeNumberAndQuote(m_end + tag.m_length, value);
}

bool XXMLUtility::XAttributeWriter::XwriteOut()
{
    if (m_ok && m_end != m_bytes)
        m_ok = m_stream->write(m_bytes, static_cast<size_t>(m_end - m_bytes));
    m_end = m_bytes;
    return m_ok;
}

bool XXMLUtility::XappendText(juce::FileOutputStream* stream, const juce::String& text)
{
    if (stream == nullptr)
        return false;
    return stream->write(text.toRawUTF8(), bytesOf(text));
}

bool XXMLUtility::XappendTextAttribute(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& value)
{
    XAttributeWriter writer(stream);
    writer.XaddTextAttribute(tag, value);
    return writer.XwriteOut();
}

bool XXMLUtility::XappendElementStart(juce::FileOutputStream* stream, const juce::String& name)
{
    XAttributeWriter writer(stream);
    writer.XaddBytes("\n<", 2);
    writer.XaddText(name);
    return writer.XwriteOut();
}

namespace
{
bool appendEndTag(juce::FileOutputStream* stream, const char* opening, size_t openingLength, const juce::String& name)
{
    XXMLUtility::XAttributeWriter writer(stream);
    writer.XaddBytes(opening, openingLength);
    writer.XaddText(name);
    writer.XaddBytes(">", 1);
    return writer.XwriteOut();
}
} // namespace

bool XXMLUtility::XappendElementEnd(juce::FileOutputStream* stream, const juce::String& name)
{
    return appendEndTag(stream, "</", 2, name);
}

bool XXMLUtility::XappendElementEndOnNewLine(juce::FileOutputStream* stream, const juce::String& name)
{
    return appendEndTag(stream, "\n</", 3, name);
}

bool XXMLUtility::XappendNumberAttribute(juce::FileOutputStream* stream, const juce::String& tag, juce::int64 value)
{
    XAttributeWriter writer(stream);
    writer.XaddNumberAttribute(tag, value);
    return writer.XwriteOut();
}

bool XXMLUtility::XwriteXMLHeader(juce::FileOutputStream* stream, OrvaneXMLType type)
{
    const juce::String parts[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n",
        "<ORVANE>\n",
        "  <ORVANE_HEADER",
        attribute("XML_TYPE", juce::String(static_cast<int>(type))),
        attribute("XML_CONSOLE_APP", C_consoleApplication),
        attribute("XML_APP_VERSION", XgetProgramProfile().softwareVersion),
        attribute("XML_OEM_ID", juce::String(static_cast<int>(XOem::XgetOem()))),
        "></ORVANE_HEADER>",
    };
    for (const juce::String& part : parts)
        if (!XappendText(stream, part))
            return false;
    return true;
}

bool XXMLUtility::XwriteXMLFooter(juce::FileOutputStream* stream)
{
    return XappendText(stream, "</ORVANE>");
}

juce::String XXMLUtility::XconvertTextForXML(const juce::String& text)
{
    // Most texts hold nothing to escape: one look instead of five replacements.
    // The five are ASCII, which no byte of a longer UTF-8 sequence is: the raw bytes tell.
    if (std::strpbrk(text.toRawUTF8(), "&\"'<>") == nullptr)
        return text;

    // One pass over the bytes: a replacement per character made a text of many of them take
    // time of the square of its length (a driver's script of a mebibyte: minutes).
    const char* const bytes = text.toRawUTF8();
    const size_t length = std::strlen(bytes);
    std::string escaped;
    escaped.reserve(length + length / 4);
    for (size_t i = 0; i < length; ++i)
    {
        switch (bytes[i])
        {
            case '&': escaped += C_XMLamp.toRawUTF8(); break;
            case '"': escaped += C_XMLquot.toRawUTF8(); break;
            case '\'': escaped += C_XMLapos.toRawUTF8(); break;
            case '<': escaped += C_XMLlt.toRawUTF8(); break;
            case '>': escaped += C_XMLgt.toRawUTF8(); break;
            default: escaped += bytes[i]; break;
        }
    }
    return juce::String::fromUTF8(escaped.data(), static_cast<int>(escaped.size()));
}

// ---- Reading documents ---------------------------------------------------------------------

bool XXMLUtility::XisWellFormedXML(const void* bytes, size_t length, juce::String& error)
{
    return XXMLTreeReader::XcheckDocument(bytes, length, error, nullptr);
}

std::unique_ptr<juce::XmlElement> XXMLUtility::XparseXMLFile(const juce::File& file, juce::int64 maxSize, juce::String& error)
{
    error.clear();
    if (!file.existsAsFile())
    {
        error = "not a file";
        return nullptr;
    }
    const juce::int64 size = file.getSize();
    if (size > maxSize)
    {
        error = "file too large (" + juce::String(size) + " bytes)";
        return nullptr;
    }
    juce::MemoryBlock content;
    if (!file.loadFileAsData(content))
    {
        error = "cannot read the file";
        return nullptr;
    }
    return XparseXML(content.getData(), content.getSize(), error);
}

std::unique_ptr<juce::XmlElement> XXMLUtility::XparseXML(const void* data, size_t size, juce::String& error)
{
    error.clear();
    // The tree is read as UTF-8 whatever the declaration says; bytes in another encoding would
    // reach JUCE's character walk unchecked.
    const auto* bytes = static_cast<const char*>(data);
    size_t length = bytes != nullptr ? size : 0;
    if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
    {
        bytes += 3;
        length -= 3;
    }
    const bool utf8 = isUTF8WithoutNul(bytes, length);

    // One pass of libxml2 checks the document and, for the documents this system writes,
    // builds the tree as well. JUCE's parser over-reads its text or never returns on some
    // damaged documents: it sees only what libxml2 found well-formed, and only where the pass
    // left the tree to it.
    std::unique_ptr<juce::XmlElement> root;
    if (!XXMLTreeReader::XcheckDocument(data, size, error, utf8 ? &root : nullptr))
        return nullptr;
    if (!utf8)
    {
        error = "not UTF-8";
        return nullptr;
    }
    if (root != nullptr)
        return root;

    juce::String text;
    XUtility::XconvertUTF8ToString(bytes, length, text);
    juce::XmlDocument document(text);
    root = document.getDocumentElement();
    if (root == nullptr)
        error = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String("no element");
    return root;
}

std::unique_ptr<juce::XmlElement> XXMLUtility::XparseXMLFile(const juce::File& file, juce::String& error)
{
    return XparseXMLFile(file, std::numeric_limits<juce::int64>::max(), error);
}

std::unique_ptr<juce::XmlElement> XXMLUtility::XparsePeerDocument(const juce::File& file, const juce::String& reader, juce::String& error)
{
    const juce::int64 size = file.existsAsFile() ? file.getSize() : 0;
    if (size > XUtility::C_maxDocumentSize)
    {
        error = "file too large (" + juce::String(size) + " bytes)";
        XLogger::Xlog(XLOG_ERROR, reader + ": " + file.getFullPathName() + " is " + juce::String(size) + " bytes, more than the "
                                      + juce::String(XUtility::C_maxDocumentSize) + " read into memory");
        return nullptr;
    }
    // The same bound again: the file may have grown since its size was taken.
    return XparseXMLFile(file, XUtility::C_maxDocumentSize, error);
}

const juce::XmlElement* XXMLUtility::xheaderOf(const juce::XmlElement* root)
{
    if (root == nullptr || !root->hasTagName("ORVANE"))
        return nullptr;
    return root->getChildByName("ORVANE_HEADER");
}

std::unique_ptr<juce::XmlElement> XXMLUtility::xparseHeaderOf(const juce::File& file, juce::XmlElement*& header)
{
    header = nullptr;
    if (!file.existsAsFile())
        return nullptr;
    juce::String error;
    std::unique_ptr<juce::XmlElement> root = XparseXMLFile(file, error);
    if (root == nullptr || !root->hasTagName("ORVANE"))
        return nullptr;
    header = root->getChildByName("ORVANE_HEADER");
    if (header == nullptr)
        return nullptr;
    return root;
}

int XXMLUtility::XretrieverOrvaneXMLType(juce::File& file, juce::String& consoleApp, juce::String& appVersion, OrvaneOemID& oem)
{
    juce::XmlElement* header = nullptr;
    const std::unique_ptr<juce::XmlElement> root = xparseHeaderOf(file, header);
    return XretrieverOrvaneXMLType(root.get(), consoleApp, appVersion, oem);
}

int XXMLUtility::XretrieverOrvaneXMLType(const juce::XmlElement* root, juce::String& consoleApp, juce::String& appVersion, OrvaneOemID& oem)
{
    const juce::XmlElement* header = xheaderOf(root);
    if (header == nullptr)
        return ORVANE_XML_TYPE_NONE;

    const int type = XCheckedNumber::XreadIntAttribute(*header, "XML_TYPE", 0);
    consoleApp = header->getStringAttribute("XML_CONSOLE_APP");
    appVersion = header->getStringAttribute("XML_APP_VERSION");

    // The brand name wins over the number when it names a brand we know.
    const juce::String oemName = header->getStringAttribute("XML_OEM");
    OrvaneOemID byName = ORVANE_OEM_UNKNOWN;
    if (oemName.isNotEmpty())
        byName = XOem::XgetOem(oemName);
    if (byName != ORVANE_OEM_UNKNOWN)
        oem = byName;
    else
        oem = static_cast<OrvaneOemID>(XCheckedNumber::XreadIntAttribute(*header, "XML_OEM_ID", 0));

    if (consoleApp.isEmpty() || consoleApp == C_olderConsoleApplication || consoleApp == C_consoleApplication)
        return type;
    return ORVANE_XML_TYPE_FOREIGN_APPLICATION;
}

int XXMLUtility::XretrieverOrvaneXMLType(juce::String& filePath, juce::String& consoleApp, juce::String& appVersion, OrvaneOemID& oem)
{
    if (filePath.isEmpty())
        return ORVANE_XML_TYPE_NONE;
    juce::File file = juce::File::isAbsolutePath(filePath) ? juce::File(filePath)
                                                           : juce::File::getCurrentWorkingDirectory().getChildFile(filePath);
    return XretrieverOrvaneXMLType(file, consoleApp, appVersion, oem);
}

int XXMLUtility::XretrieverOrvaneXMLLuaDriverType(juce::File& file, juce::String& luaVersion)
{
    juce::XmlElement* header = nullptr;
    const std::unique_ptr<juce::XmlElement> root = xparseHeaderOf(file, header);
    return XretrieverOrvaneXMLLuaDriverType(root.get(), luaVersion);
}

int XXMLUtility::XretrieverOrvaneXMLLuaDriverType(const juce::XmlElement* root, juce::String& luaVersion)
{
    const juce::XmlElement* header = xheaderOf(root);
    if (header == nullptr)
        return ORVANE_XML_TYPE_NONE;
    luaVersion = header->getStringAttribute("XML_LUA_VERSION");
    return XCheckedNumber::XreadIntAttribute(*header, "XML_TYPE", 0);
}

void XXMLUtility::XbackupFile(juce::File& file)
{
    const juce::String path = file.getFullPathName();
    auto backup = [&path](int n) { return juce::File(path + "_Backup_" + juce::String(n)); };

    for (int n = 3; n >= 2; --n)
    {
        const juce::File newer = backup(n);
        const juce::File older = backup(n - 1);
        if (newer.exists())
            newer.deleteFile();
        if (older.exists())
            older.moveFileTo(newer);
    }
    const juce::File first = backup(1);
    if (first.exists())
        first.deleteFile();
    // Without the file itself there is nothing to copy; the rotation still runs.
    file.copyFileTo(first);
}

bool XXMLUtility::XreplaceFile(const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return false;
    if (std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;
    if (errno != EXDEV)
        return false;

    // Another file system: a copy beside the target, renamed over it once it is whole and on
    // the disk, so that neither a disk too full for the copy nor a power cut after the rename
    // costs anything of the target. (The copy does not check its own last write; its size
    // shows it.)
    const juce::File beside = target.getSiblingFile(source.getFileName());
    if (beside == source)
        return false;
    if (source.copyFileTo(beside) && beside.getSize() == source.getSize() && XUtility::XsyncToDisk(beside)
        && std::rename(beside.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
    {
        source.deleteFile();
        return true;
    }
    beside.deleteFile();
    return false;
}

void XXMLUtility::XbackupFileVersion(juce::File& file, juce::String& suffix)
{
    const juce::File target(file.getFullPathName() + "_" + suffix);
    if (target.exists())
        target.deleteFile();
    file.copyFileTo(target);
}
