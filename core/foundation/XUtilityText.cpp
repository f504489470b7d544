// Small text tools: values by type tag, hexadecimal display, character classes of user input,
// fixed-size text fields of messages and records, character rewrites and the colour names.
// Fields and byte buffers come from the network and from files: nothing here reads past the
// size it is given, whatever the bytes hold.
#include "foundation/XUtility.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XStartupOrder.h"
#include "foundation/BinaryData.h"

#include <cstring>
#include <limits>
#include <string>

namespace
{
int hexDigitValue(juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool holdsOnlyCharsOf(const juce::String& text, const juce::String& allowed)
{
    return text.containsOnly(allowed);
}

// "0a ff 00": the first byte "%02x", every further byte " %02x".
juce::String spacedHex(const unsigned char* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return juce::String(text.c_str());
}

// A character-class test shared by the decimal and floating-point checks: only allowed
// characters, "-" at most as the first one, and at most maxPoints full stops.
bool isNumberText(const juce::String& text, const juce::String& allowed, int maxPoints)
{
    if (text.isEmpty() || ! holdsOnlyCharsOf(text, allowed))
        return false;
    if (text.lastIndexOfChar('-') > 0)
        return false;
    int points = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '.' && ++points > maxPoints)
            return false;
    return true;
}
} // namespace

const juce::String XUtility::C_defaultColourName DRAVIK_STARTUP_STEP(17) = "DEFAULT";
const juce::String XUtility::C_transparentColourName DRAVIK_STARTUP_STEP(17) = "TransparentBlack";

// In the order of C_colourNameString. The two property words come first; the rest are the
// web colours with full alpha.
const int XUtility::C_colourID[140] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70,
    71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84,
    85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98,
    99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140,
};

const juce::uint32 XUtility::C_colourARGB[140] = {
    0xFFFFFFFF, // DEFAULT
    0xFFFFFFFF, // TransparentBlack
    0xFFF0F8FF, // AliceBlue
    0xFFFAEBD7, // AntiqueWhite
    0xFF00FFFF, // Aqua
    0xFF7FFFD4, // Aquamarine
    0xFFF0FFFF, // Azure
    0xFFF5F5DC, // Beige
    0xFFFFE4C4, // Bisque
    0xFF000000, // Black
    0xFFFFEBCD, // BlanchedAlmond
    0xFF0000FF, // Blue
    0xFF8A2BE2, // BlueViolet
    0xFFA52A2A, // Brown
    0xFFDEB887, // BurlyWood
    0xFF5F9EA0, // CadetBlue
    0xFF7FFF00, // Chartreuse
    0xFFD2691E, // Chocolate
    0xFFFF7F50, // Coral
    0xFF6495ED, // CornflowerBlue
    0xFFFFF8DC, // Cornsilk
    0xFFDC143C, // Crimson
    0xFF00FFFF, // Cyan
    0xFF00008B, // DarkBlue
    0xFF008B8B, // DarkCyan
    0xFFB8860B, // DarkGoldenRod
    0xFFA9A9A9, // DarkGrey
    0xFF006400, // DarkGreen
    0xFFBDB76B, // DarkKhaki
    0xFF8B008B, // DarkMagenta
    0xFF556B2F, // DarkOliveGreen
    0xFFFF8C00, // DarkOrange
    0xFF9932CC, // DarkOrchid
    0xFF8B0000, // DarkRed
    0xFFE9967A, // DarkSalmon
    0xFF8FBC8F, // DarkSeaGreen
    0xFF483D8B, // DarkSlateBlue
    0xFF2F4F4F, // DarkSlateGrey
    0xFF00CED1, // DarkTurquoise
    0xFF9400D3, // DarkViolet
    0xFFFF1493, // DeepPink
    0xFF00BFFF, // DeepSkyBlue
    0xFF696969, // DimGrey
    0xFF1E90FF, // DodgerBlue
    0xFFB22222, // FireBrick
    0xFFFFFAF0, // FloralWhite
    0xFF228B22, // ForestGreen
    0xFFFF00FF, // Fuchsia
    0xFFDCDCDC, // Gainsboro
    0xFFFFD700, // Gold
    0xFFDAA520, // GoldenRod
    0xFF808080, // Grey
    0xFF008000, // Green
    0xFFADFF2F, // GreenYellow
    0xFFF0FFF0, // HoneyDew
    0xFFFF69B4, // HotPink
    0xFFCD5C5C, // IndianRed
    0xFF4B0082, // Indigo
    0xFFFFFFF0, // Ivory
    0xFFF0E68C, // Khaki
    0xFFE6E6FA, // Lavender
    0xFFFFF0F5, // LavenderBlush
    0xFF7CFC00, // LawnGreen
    0xFFFFFACD, // LemonChiffon
    0xFFADD8E6, // LightBlue
    0xFFF08080, // LightCoral
    0xFFE0FFFF, // LightCyan
    0xFFFAFAD2, // LightGoldenRodYellow
    0xFFD3D3D3, // LightGrey
    0xFF90EE90, // LightGreen
    0xFFFFB6C1, // LightPink
    0xFFFFA07A, // LightSalmon
    0xFF20B2AA, // LightSeaGreen
    0xFF87CEFA, // LightSkyBlue
    0xFF778899, // LightSlateGrey
    0xFFB0C4DE, // LightSteelBlue
    0xFFFFFFE0, // LightYellow
    0xFF00FF00, // Lime
    0xFF32CD32, // LimeGreen
    0xFFFAF0E6, // Linen
    0xFFFF00FF, // Magenta
    0xFF800000, // Maroon
    0xFF66CDAA, // MediumAquaMarine
    0xFF0000CD, // MediumBlue
    0xFFBA55D3, // MediumOrchid
    0xFF9370DB, // MediumPurple
    0xFF3CB371, // MediumSeaGreen
    0xFF7B68EE, // MediumSlateBlue
    0xFF00FA9A, // MediumSpringGreen
    0xFF48D1CC, // MediumTurquoise
    0xFFC71585, // MediumVioletRed
    0xFF191970, // MidnightBlue
    0xFFF5FFFA, // MintCream
    0xFFFFE4E1, // MistyRose
    0xFFFFDEAD, // NavajoWhite
    0xFF000080, // Navy
    0xFFFDF5E6, // OldLace
    0xFF808000, // Olive
    0xFF6B8E23, // OliveDrab
    0xFFFFA500, // Orange
    0xFFFF4500, // OrangeRed
    0xFFDA70D6, // Orchid
    0xFFEEE8AA, // PaleGoldenRod
    0xFF98FB98, // PaleGreen
    0xFFAFEEEE, // PaleTurquoise
    0xFFDB7093, // PaleVioletRed
    0xFFFFEFD5, // PapayaWhip
    0xFFFFDAB9, // PeachPuff
    0xFFCD853F, // Peru
    0xFFFFC0CB, // Pink
    0xFFDDA0DD, // Plum
    0xFFB0E0E6, // PowderBlue
    0xFF800080, // Purple
    0xFFFF0000, // Red
    0xFFBC8F8F, // RosyBrown
    0xFF4169E1, // RoyalBlue
    0xFF8B4513, // SaddleBrown
    0xFFFA8072, // Salmon
    0xFFF4A460, // SandyBrown
    0xFF2E8B57, // SeaGreen
    0xFFFFF5EE, // SeaShell
    0xFFA0522D, // Sienna
    0xFFC0C0C0, // Silver
    0xFF87CEEB, // SkyBlue
    0xFF6A5ACD, // SlateBlue
    0xFF708090, // SlateGrey
    0xFFFFFAFA, // Snow
    0xFF00FF7F, // SpringGreen
    0xFF4682B4, // SteelBlue
    0xFFD2B48C, // Tan
    0xFF008080, // Teal
    0xFFD8BFD8, // Thistle
    0xFFFF6347, // Tomato
    0xFF40E0D0, // Turquoise
    0xFFEE82EE, // Violet
    0xFFF5DEB3, // Wheat
    0xFFFFFFFF, // White
    0xFFF5F5F5, // WhiteSmoke
    0xFFFFFF00, // Yellow
    0xFF9ACD32  // YellowGreen
};

// ---- Values by type tag ----------------------------------------------------------------

OrvaneValueDataType XUtility::XdetermineVarDataType(const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return OrvaneValueDataTypeInteger;
    if (value.isBool())
        return OrvaneValueDataTypeBool;
    if (value.isDouble())
        return OrvaneValueDataTypeDouble;
    if (value.isString())
        return OrvaneValueDataTypeString;
    return OrvaneValueDataTypeBinary;
}

void XUtility::XconvertStringToVarDataValue(juce::var& value, OrvaneValueDataType type, const juce::String& text)
{
    switch (type)
    {
        case OrvaneValueDataTypeInteger: value = XCheckedNumber::XreadInt(text); break;
        case OrvaneValueDataTypeBool:    value = (text == C_string1); break;
        case OrvaneValueDataTypeDouble:  value = XCheckedNumber::XreadDouble(text); break;
        case OrvaneValueDataTypeString:  value = text; break;
        case OrvaneValueDataTypeBinary:
        {
            juce::MemoryBlock block;
            block.loadFromHexString(text);
            value = std::move(block);
            break;
        }
        default: break; // a tag from a newer peer: keep what the caller had
    }
}

juce::String XUtility::XconvertVarDataValueToString(const juce::var& value, OrvaneValueDataType type)
{
    switch (type)
    {
        case OrvaneValueDataTypeInteger: return juce::String(static_cast<int>(value));
        case OrvaneValueDataTypeBool:    return static_cast<bool>(value) ? C_string1 : C_string0;
        case OrvaneValueDataTypeDouble:  return juce::String(static_cast<double>(value));
        case OrvaneValueDataTypeString:  return value.toString();
        case OrvaneValueDataTypeBinary:
        {
            const auto* block = value.getBinaryData();
            if (block == nullptr || block->isEmpty())
                return {};
            return juce::String::toHexString(block->getData(), static_cast<int>(block->getSize()), 0);
        }
        default: return {};
    }
}

// ---- Hexadecimal and display text ------------------------------------------------------

unsigned char XUtility::XconvertHexToNum(char high, char low)
{
    const int h = hexDigitValue(static_cast<unsigned char>(high));
    const int l = hexDigitValue(static_cast<unsigned char>(low));
    return static_cast<unsigned char>(16 * (h < 0 ? 0 : h) + (l < 0 ? 0 : l));
}

char XUtility::XconvertNumToHex(unsigned int value, int index)
{
    static const char digits[] = "0123456789ABCDEF";
    const int nibble = juce::jlimit(0, 3, index);
    return digits[(value >> (4 * nibble)) & 0x0F];
}

juce::String XUtility::XconvertStringToHexDisplayStirng(const juce::String& text)
{
    return spacedHex(reinterpret_cast<const unsigned char*>(text.toRawUTF8()), text.getNumBytesAsUTF8());
}

juce::String XUtility::XconvertMemoryBlockToDisplayString(const juce::MemoryBlock& block)
{
    return spacedHex(static_cast<const unsigned char*>(block.getData()), block.getSize());
}

juce::String XUtility::XconvertBinaryDataToDisplayString(const unsigned char* bytes, int count)
{
    if (bytes == nullptr || count < 1)
        return {};
    return spacedHex(bytes, static_cast<size_t>(count));
}

juce::String XUtility::XformatHexStringData(const void* bytes, unsigned int count)
{
    // "%02x " per byte with the last blank removed is the same text as the spaced form.
    return spacedHex(static_cast<const unsigned char*>(bytes), count);
}

juce::String XUtility::XconvertByteToASCII(const juce::MemoryBlock& block)
{
    std::string text;
    text.reserve(block.getSize());
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    for (size_t i = 0; i < block.getSize(); ++i)
    {
        const unsigned char b = bytes[i];
        if (b == 0)
            continue;
        text.push_back((b & 0x80) != 0 || b == '\n' || b == '\r' ? '.' : static_cast<char>(b));
    }
    return juce::String(text.c_str());
}

void XUtility::XreadHexTokenBytes(const juce::String& text, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (text.isEmpty())
        return;

    // The UTF-8 bytes of a character beyond ASCII are neither separators nor hex digits, so
    // the bytes of the text can be walked as they are.
    const auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* const start = text.toRawUTF8();
    size_t count = 1;
    for (const char* p = start; *p != 0; ++p)
        if (isSeparator(*p))
            ++count;

    bytes.setSize(count, false);
    auto* out = static_cast<unsigned char*>(bytes.getData());
    unsigned char value = 0;
    for (const char* p = start;; ++p)
    {
        const char c = *p;
        if (c == 0 || isSeparator(c))
        {
            *out++ = value;
            value = 0;
            if (c == 0)
                break;
            continue;
        }
        const int digit = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(static_cast<unsigned char>(c)));
        if (digit >= 0)
            value = static_cast<unsigned char>((value << 4) | digit);
    }
}

bool XUtility::XloadMemoryBlockWithHexString(const juce::String& text, juce::MemoryBlock& block)
{
    if (! XisHexStringWithSpace(text))
        return false;
    block.loadFromHexString(text);
    return true;
}

void XUtility::XdumpBuffer(const juce::String& prefix, const void* bytes, unsigned int count)
{
    // Kept silent: it sits on per-message paths, where any output would flood the console.
    // The text is built so that a debugging build can print it here.
    const juce::String dump = prefix + XformatHexStringData(bytes, count);
    juce::ignoreUnused(dump);
}

// ---- Character classes -----------------------------------------------------------------

bool XUtility::XisEmptyString(const juce::String& text)
{
    return ! text.containsNonWhitespaceChars();
}

bool XUtility::XisHexString(const juce::String& text)
{
    return text.isNotEmpty() && holdsOnlyCharsOf(text, C_validHexChar);
}

bool XUtility::XisHexStringWithSpace(const juce::String& text)
{
    return text.isNotEmpty() && holdsOnlyCharsOf(text, C_validHexCharWithSpace);
}

bool XUtility::XisASCIIHexString(const juce::String& text)
{
    if (! holdsOnlyCharsOf(text, C_validHexChar))
        return false;
    juce::MemoryBlock block;
    block.loadFromHexString(text);
    return XisASCIIHexData(block);
}

bool XUtility::XisASCIIHexData(const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    for (size_t i = 0; i < block.getSize(); ++i)
        if ((bytes[i] & 0x80) != 0 || bytes[i] == '\n' || bytes[i] == '\r')
            return false;
    return true;
}

bool XUtility::XisDecimalString(const juce::String& text)
{
    return isNumberText(text, C_validDecimalChar, 0);
}

bool XUtility::XisDoubleNumberString(const juce::String& text)
{
    return isNumberText(text, C_validDoubleChar, 1);
}

// ---- UTF-8 ---------------------------------------------------------------------------

namespace
{
/** Lead bytes from first to last, the continuation bytes after them and the range of the
    first continuation byte (every later one is 80 to BF). */
struct Utf8Lead
{
    unsigned char first;
    unsigned char last;
    unsigned char extra;
    unsigned char low;
    unsigned char high;
};

constexpr Utf8Lead C_utf8Leads[] = {
    { 0xC2, 0xDF, 1, 0x80, 0xBF },
    { 0xE0, 0xE0, 2, 0xA0, 0xBF },
    { 0xE1, 0xEC, 2, 0x80, 0xBF },
    { 0xED, 0xED, 2, 0x80, 0x9F },
    { 0xEE, 0xEF, 2, 0x80, 0xBF },
    { 0xF0, 0xF0, 3, 0x90, 0xBF },
    { 0xF1, 0xF3, 3, 0x80, 0xBF },
    { 0xF4, 0xF4, 3, 0x80, 0x8F },
};

/** The number of bytes at the end that begin a sequence of C_utf8Leads without finishing it
    (0 when the bytes do not end that way). */
size_t utf8SequenceCutAtEnd(const unsigned char* bytes, size_t length)
{
    for (size_t back = 1; back <= 3 && back <= length; ++back)
    {
        const unsigned char byte = bytes[length - back];
        if (byte >= 0x80 && byte <= 0xBF)
            continue;
        for (const Utf8Lead& form : C_utf8Leads)
            if (byte >= form.first && byte <= form.last)
                return form.extra >= back ? back : 0;
        return 0;
    }
    return 0;
}

/** The length of the well-formed sequence at p, of at most remaining bytes, or 0 when none
    begins there; then prefix holds how many of its bytes begin a sequence before it goes
    wrong (at least 1), the part that one replacement character stands for. */
size_t utf8SequenceAt(const unsigned char* p, size_t remaining, size_t& prefix)
{
    prefix = 1;
    if (p[0] < 0x80)
        return 1;
    const Utf8Lead* form = nullptr;
    for (const Utf8Lead& candidate : C_utf8Leads)
        if (p[0] >= candidate.first && p[0] <= candidate.last)
            form = &candidate;
    if (form == nullptr)
        return 0;
    for (size_t k = 1; k <= form->extra; ++k)
    {
        const unsigned char low = k == 1 ? form->low : 0x80;
        const unsigned char high = k == 1 ? form->high : 0xBF;
        if (k >= remaining || p[k] < low || p[k] > high)
            return 0;
        prefix = k + 1;
    }
    return static_cast<size_t>(form->extra) + 1;
}
} // namespace

bool XUtility::XisValidUTF8(const void* bytes, size_t length)
{
    if (length == 0)
        return true;
    if (bytes == nullptr)
        return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte fixes the number of continuation bytes and the range of the first
        // one, which is what shuts out overlong forms (C0, C1, E0 80-9F, F0 80-8F),
        // surrogates (ED A0-BF) and code points above U+10FFFF (F4 90-BF, F5-FF).
        const Utf8Lead* form = nullptr;
        for (const Utf8Lead& candidate : C_utf8Leads)
            if (lead >= candidate.first && lead <= candidate.last)
                form = &candidate;
        if (form == nullptr)
            return false;
        const size_t extra = form->extra;
        const unsigned char low = form->low;
        const unsigned char high = form->high;
        if (extra > length - i - 1)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool XUtility::XdecodeBase64MemoryBlock(const juce::String& text, juce::MemoryBlock& block)
{
    // JUCE's reader makes the block as large as the integer before the first full stop says
    // before it reads a character: a negative count throws out of the load, a huge one takes
    // that much memory for a text of a few bytes. A text never needs more bytes than it has
    // characters; every count up to that is read as JUCE reads it.
    const int dot = text.indexOfChar('.');
    if (dot < 0)
        return false;
    const int count = XCheckedNumber::XreadInt(text.substring(0, dot));
    if (count < 0 || count > text.length())
    {
        XLogger::Xlog(XLOG_ERROR, count < 0 ? "XUtility::XdecodeBase64MemoryBlock: negative byte count"
                                            : "XUtility::XdecodeBase64MemoryBlock: byte count beyond the text");
        return false;
    }

    juce::MemoryBlock decoded;
    decoded.fromBase64Encoding(text);
    block.swapWith(decoded);
    return true;
}

bool XUtility::XconvertUTF8ToString(const void* bytes, size_t length, juce::String& text)
{
    text = juce::String();
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()) || !XisValidUTF8(bytes, length))
        return false;
    if (length > 0)
        text = juce::String::fromUTF8(static_cast<const char*>(bytes), static_cast<int>(length));
    return true;
}

// ---- Fixed fields ----------------------------------------------------------------------

int XUtility::XorvaneStringLength(const char* text)
{
    if (text == nullptr)
        return 0;
    int length = 0;
    while (text[length] != 0 && static_cast<unsigned char>(text[length]) != 0xFF)
        ++length;
    return length;
}

void XUtility::XfillCharArrayWithString(char* field, int fieldSize, const juce::String& text)
{
    if (field == nullptr)
        return;
    XfillCharArrayWithCharArray(field, fieldSize, text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8()));
}

void XUtility::XfillCharArrayWithCharArray(char* field, int fieldSize, const char* source, int sourceLength)
{
    if (field == nullptr || source == nullptr || fieldSize <= 0)
        return;
    const int copied = juce::jlimit(0, fieldSize, sourceLength);
    std::memmove(field, source, static_cast<size_t>(copied));
    std::memset(field + copied, 0, static_cast<size_t>(fieldSize - copied));
}

namespace
{
/** The text of the first length bytes of a field of fieldSize bytes, read as UTF-8. */
juce::String xfieldText(const char* field, int length, int fieldSize)
{
    // Bounded by the length the caller found: a full field has no terminator of its own. The
    // writers fill a field byte by byte, so a full one may end inside a character: that
    // character is dropped.
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    size_t taken = static_cast<size_t>(length);
    if (length == fieldSize)
        taken -= utf8SequenceCutAtEnd(bytes, taken);
    if (XUtility::XisValidUTF8(bytes, taken))
        return juce::String::fromUTF8(field, static_cast<int>(taken));

    // JUCE keeps such bytes as they are, and its string walks step over as many bytes as a
    // lead byte announces, past the end of the text. Each run that is no UTF-8 (a name from an
    // older device in another encoding) becomes one replacement character; the rest of the
    // text stays.
    std::string text;
    text.reserve(taken + 8);
    for (size_t i = 0; i < taken;)
    {
        size_t prefix = 1;
        const size_t sequence = utf8SequenceAt(bytes + i, taken - i, prefix);
        if (sequence != 0)
        {
            text.append(field + i, sequence);
            i += sequence;
        }
        else
        {
            text.append("\xEF\xBF\xBD");
            i += prefix;
        }
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

juce::String XUtility::XcreateStringFromCharArray(const char* field, int fieldSize)
{
    if (field == nullptr || fieldSize <= 0)
        return {};
    int length = 0;
    while (length < fieldSize && field[length] != 0 && static_cast<unsigned char>(field[length]) != 0xFF)
        ++length;
    return xfieldText(field, length, fieldSize);
}

juce::String XUtility::XcreateStringFromZeroEndedField(const char* field, int fieldSize)
{
    if (field == nullptr || fieldSize <= 0)
        return {};
    int length = 0;
    while (length < fieldSize && field[length] != 0)
        ++length;
    return xfieldText(field, length, fieldSize);
}

// ---- Text rewrites ---------------------------------------------------------------------

juce::String XUtility::XunescapeString(const juce::String& text)
{
    juce::String result = text;
    if (result.startsWithChar('"') && result.endsWithChar('"'))
        result = result.length() < 2 ? juce::String() : result.substring(1, result.length() - 1);
    return result.replace("\\\"", "\"");
}

juce::String XUtility::XconvertFileNameToResourceName(const juce::String& fileName)
{
    return fileName.replaceCharacter('-', '_').replaceCharacter('.', '_');
}

juce::String XUtility::XconvertStringToWebString(const juce::String& text)
{
    return text.replaceCharacter(' ', '_');
}

juce::String XUtility::XconvertLabelStringToWebLabelString(const juce::String& text)
{
    return text.replaceCharacter('\n', ' ');
}

juce::String XUtility::XreplaceStringCRToEscapedCR(const juce::String& text)
{
    return text.replace("\r", "\\r");
}

juce::String XUtility::XreplaceEscapedCRtoStringCR(const juce::String& text)
{
    return text.replace("\\r", "\r");
}

// ---- Lookups ---------------------------------------------------------------------------

bool XUtility::XisInternalResource(const juce::String& resourceName)
{
    int size = 0;
    return BinaryData::getNamedResource(resourceName.toRawUTF8(), size) != nullptr;
}

int XUtility::XgetColourARGB(const juce::String& colourName)
{
    for (int i = 0; i < static_cast<int>(juce::numElementsInArray(C_colourARGB)); ++i)
        if (C_colourNameString[i].equalsIgnoreCase(colourName))
            return static_cast<int>(C_colourARGB[i]);
    return -1;
}
