// The system-target table of XDravikMessage, its lookups, the typing of targets by prefix and
// the file-chunk target.
#include "protocol/XDravikMessage.h"

#include "foundation/XLogger.h"

#include <cstring>
#include <mutex>

const char* const XDravikMessage::C_systemTarget[C_systemTargetCount] = {
#define DRAVIK_SYSTEM_TARGET(id, text) text,
#include "protocol/XDravikSystemTargetList.h"
#undef DRAVIK_SYSTEM_TARGET
};

const uint8_t XDravikMessage::C_systemTargetSize[C_systemTargetCount] = {
#define DRAVIK_SYSTEM_TARGET(id, text) uint8_t(sizeof(text) - 1),
#include "protocol/XDravikSystemTargetList.h"
#undef DRAVIK_SYSTEM_TARGET
};

const juce::String* XDravikMessage::C_systemTargetString = nullptr;
const juce::HashMap<juce::int64, int>* XDravikMessage::C_systemTargetHashMap = nullptr;

namespace
{
struct SystemTargetTables
{
    juce::String strings[C_systemTargetCount];
    // 101 slots as on the board; each maps a text's hash to its row number + 1 so that the
    // map's default value 0 means "absent" and a lookup takes one probe.
    juce::HashMap<juce::int64, int> rows { 101 };

    SystemTargetTables()
    {
        for (uint32_t row = 0; row < C_systemTargetCount; ++row)
        {
            strings[row] = juce::String(XDravikMessage::C_systemTarget[row]);
            const juce::int64 hash = strings[row].hashCode64();
            if (rows.contains(hash))
                XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XinitializeSubSystem: duplicate system target hash: "
                                              + strings[row]);
            else
                rows.set(hash, int(row) + 1);
        }
    }
};

// juce::String::hashCode64 of the bytes taken as a UTF-8 juce::String of that length,
// computed without building the string: h = h * 101 + character, over the characters before
// the first NUL. Multi-byte sequences are decoded as juce decodes them, but never beyond the
// given length.
juce::int64 hashTargetText(const uint8_t* bytes, uint32_t length)
{
    juce::uint64 hash = 0;
    uint32_t position = 0;
    while (position < length && bytes[position] != 0)
    {
        uint32_t character = bytes[position++];
        if (character >= 0x80)
        {
            uint32_t mask = 0x7f;
            uint32_t bit = 0x40;
            int extraBytes = 0;
            while ((character & bit) != 0 && bit > 0x8)
            {
                mask >>= 1;
                ++extraBytes;
                bit >>= 1;
            }
            character &= mask;
            while (--extraBytes >= 0 && position < length && (bytes[position] & 0xc0) == 0x80)
                character = (character << 6) | (bytes[position++] & 0x3fu);
        }
        hash = hash * 101u + character;
    }
    return static_cast<juce::int64>(hash);
}

bool startsWithLonger(const char* target, uint32_t length, const char* prefix)
{
    const size_t prefixLength = std::strlen(prefix);
    return length > prefixLength && std::memcmp(target, prefix, prefixLength) == 0;
}

bool isTokenBreak(uint8_t byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// The leading decimal digits of a token; 0 without any. Saturates, so that an oversized
// number can never wrap into a small, acceptable one.
uint32_t leadingNumber(const uint8_t* token, uint32_t length)
{
    juce::uint64 value = 0;
    for (uint32_t i = 0; i < length && token[i] >= '0' && token[i] <= '9'; ++i)
    {
        value = value * 10u + uint32_t(token[i] - '0');
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}
} // namespace

void XDravikMessage::XinitializeSubSystem()
{
    if (C_protocolInitialized.load(std::memory_order_acquire))
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        static SystemTargetTables tables;
        C_systemTargetString = tables.strings;
        C_systemTargetHashMap = &tables.rows;
        C_protocolInitialized.store(true, std::memory_order_release);
    });
}

const juce::String& XDravikMessage::XgetSystemTarget(uint32_t target)
{
    XinitializeSubSystem();
    if (target >= C_systemTargetCount)
    {
        static const juce::String none;
        return none;
    }
    return C_systemTargetString[target];
}

OrvaneSystemTargetID XDravikMessage::XdetermineTargetID(const char* target, uint32_t length)
{
    juce::int64 hash = 0;
    return XdetermineTargetID(target, length, hash);
}

OrvaneSystemTargetID XDravikMessage::XdetermineTargetID(const char* target, uint32_t length, juce::int64& hash)
{
    hash = 0;
    if (target == nullptr || length == 0 || length > C_maxTargetLookupLength)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XdetermineTargetID: Invalid Target Parsing");
        return DravikTarget_NotFound;
    }
    XinitializeSubSystem();

    hash = hashTargetText(reinterpret_cast<const uint8_t*>(target), length);
    const int entry = (*C_systemTargetHashMap)[hash];
    if (entry == 0)
        return DravikTarget_NotFound;

    // A hash names a row only when the text is that row's: other texts share hashes, and the
    // hash ends at a NUL where the bytes may not.
    const auto row = static_cast<uint32_t>(entry - 1);
    if (C_systemTargetSize[row] != length || std::memcmp(C_systemTarget[row], target, length) != 0)
        return DravikTarget_NotFound;
    return static_cast<OrvaneSystemTargetID>(row);
}

OrvaneDravikTargetType XDravikMessage::XdetermineTargetType(const char* target, uint32_t length)
{
    if (target == nullptr || length == 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XdetermineTargetType: Null Target Ponter Detected");
        return DravikTargetType_Other;
    }
    static const char* const prefixes[] = { C_internalTargetPrefix, C_systemTargetPrefix, C_deviceTargetPrefix,
                                            C_dspControlTargetPrefix, C_dspBinaryTargetPrefix,
                                            C_ctlControlTargetPrefix };
    for (uint8_t kind = 0; kind < 6; ++kind)
        if (startsWithLonger(target, length, prefixes[kind]))
            return static_cast<OrvaneDravikTargetType>(kind);
    return DravikTargetType_Other;
}

bool XDravikMessage::XisInternalTarget(const char* target, uint32_t length)
{
    return target != nullptr && startsWithLonger(target, length, C_internalTargetPrefix);
}

bool XDravikMessage::XinterpretFileTargetInfo(const char* target, uint32_t length, uint32_t& pathLength,
                                              juce::Array<uint32_t>& numbers)
{
    pathLength = length;
    if (target == nullptr || length < 3 || target[length - 1] != ']')
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(target);

    // The numbers are in the bracket group that ends the target; a "[" inside the file path
    // must not be taken for its start. The search begins right before the closing "]": an
    // empty final group "[]" is that group, not a reason to take an earlier one inside the
    // path.
    uint32_t open = 0;
    bool found = false;
    for (uint32_t i = length - 1; i-- > 0;)
        if (bytes[i] == '[')
        {
            open = i;
            found = true;
            break;
        }
    if (!found)
        return false;

    // Split the group's content at white space as a tokeniser with quoting would: adjacent
    // breaks give empty tokens, text in double quotes stays one token.
    const uint32_t end = length - 1;
    uint32_t values[3] = { 0, 0, 0 };
    uint32_t tokens = 0;
    uint32_t position = open + 1;
    if (position < end)
    {
        for (;;)
        {
            const uint32_t tokenStart = position;
            bool quoted = false;
            while (position < end && (quoted || !isTokenBreak(bytes[position])))
            {
                if (bytes[position] == '"')
                    quoted = !quoted;
                ++position;
            }
            if (tokens < 3)
                values[tokens] = leadingNumber(bytes + tokenStart, position - tokenStart);
            ++tokens;
            if (position >= end)
                break;
            ++position;
        }
    }
    if (tokens < 3)
        return false;

    numbers.clearQuick();
    numbers.add(values[0], values[1], values[2]);
    pathLength = open;
    const uint32_t start = values[0];
    const uint32_t stop = values[1];
    const uint32_t total = values[2];
    return start < stop && stop <= total && stop - start <= C_maxFileChunkSize;
}
