// XDSP3rdPartyParameterID: the byte templates, the messages with their values and checksums,
// reply checks, conversions and editor bounds.
#include "parameter/XDSP3rdPartyParameterID.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr uint8_t C_cr = 0x0D;
// The devices driven this way call 0x0F "LF" and expect exactly that byte.
constexpr uint8_t C_lf = 0x0F;

int clampToInt(juce::int64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int roundDownToInt(double value)
{
    const double floored = std::floor(value);
    if (!(floored == floored)) // NaN
        return 0;
    if (floored >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (floored <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(floored);
}

/** Width of a value format's field; 0 for decimal text (any width) and unknown formats. */
int formatWidth(Orvane3rdPartyValueFormat format)
{
    switch (format)
    {
        case Orvane3rdPartyValue_Binary32: return 4;
        case Orvane3rdPartyValue_Binary16: return 2;
        case Orvane3rdPartyValue_Binary8: return 1;
        case Orvane3rdPartyValue_Base96: return 3;
        default: return 0;
    }
}

/** A hexadecimal token: its hexadecimal digits, anything else ignored; false above 255. */
bool parseHexToken(const std::string& token, int& byte)
{
    unsigned value = 0;
    for (char c : token)
    {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            continue;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 255)
            return false;
    }
    byte = static_cast<int>(value);
    return true;
}

/** A decimal token: leading blanks, an optional sign, the digits up to the first other
    character (none read as 0); false when negative or above 255. */
bool parseDecimalToken(const std::string& token, int& byte)
{
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    unsigned value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
    {
        value = value * 10 + static_cast<unsigned>(token[i] - '0');
        if (value > 255)
            return false;
    }
    if (negative && value != 0)
        return false;
    byte = static_cast<int>(value);
    return true;
}

/** The decimal text of a reply field as an integer: leading blanks, optional sign, digits. */
int parseDecimalField(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    juce::int64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<juce::int64>(value * 10 + (text[i] - '0'), juce::int64(1) << 40);
    return clampToInt(negative ? -value : value);
}
} // namespace

// ---- Templates ------------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::xgenerateControlAllBinary()
{
    xgenerateCustomStartStopBinary();
    return xgenerateControlWriteBinary() && xgenerateControlReadBinary() && xgenerateControlReadResultBinary();
}

void XDSP3rdPartyParameterID::xgenerateCustomStartStopBinary()
{
    const bool hasStart = m_startByteType == Orvane3rdPartyStart_Custom;
    m_startLength = hasStart ? 1 : 0;
    m_effectiveStartByte = hasStart ? m_customStartByte : uint8_t(0);
    switch (m_endByteType)
    {
        case Orvane3rdPartyEnd_CR: m_terminatorLength = 1; m_lastTerminatorByte = C_cr; break;
        case Orvane3rdPartyEnd_LF: m_terminatorLength = 1; m_lastTerminatorByte = C_lf; break;
        case Orvane3rdPartyEnd_CRLF: m_terminatorLength = 2; m_lastTerminatorByte = C_lf; break;
        case Orvane3rdPartyEnd_Custom: m_terminatorLength = 1; m_lastTerminatorByte = m_customEndByte; break;
        default: m_terminatorLength = 0; m_lastTerminatorByte = 0; break;
    }
}

bool XDSP3rdPartyParameterID::xgenerateControlWriteBinary()
{
    return xconvertStringToBinary(m_writeRaw, m_writeTemplate, m_writeBreakdown, false);
}

bool XDSP3rdPartyParameterID::xgenerateControlReadBinary()
{
    return xconvertStringToBinary(m_readRaw, m_readTemplate, m_readBreakdown, false);
}

bool XDSP3rdPartyParameterID::xgenerateControlReadResultBinary()
{
    return xconvertStringToBinary(m_readResultRaw, m_readResultTemplate, m_readResultBreakdown, false);
}

bool XDSP3rdPartyParameterID::xconvertStringToBinary(const juce::String& text, juce::MemoryBlock& output,
                                                     juce::StringArray& breakdown, bool collect) const
{
    breakdown.clearQuick();
    if (text.isEmpty())
    {
        output.reset();
        return true;
    }
    const std::string utf8 = text.toStdString();
    if (utf8.size() > static_cast<size_t>(C_maxRawStringBytes))
        return false;

    std::string command;
    if (m_stringFormat == Orvane3rdPartyString_ASCII)
    {
        command = utf8;
        if (collect)
            for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
                breakdown.add(juce::String::charToString(*c));
    }
    else if (m_stringFormat >= Orvane3rdPartyString_HexBlank && m_stringFormat <= Orvane3rdPartyString_DecimalComma)
    {
        const bool comma = m_stringFormat == Orvane3rdPartyString_HexComma
                           || m_stringFormat == Orvane3rdPartyString_DecimalComma;
        const bool hex = m_stringFormat == Orvane3rdPartyString_HexBlank
                         || m_stringFormat == Orvane3rdPartyString_HexComma;
        const char separator = comma ? ',' : ' ';
        size_t begin = 0;
        while (begin <= utf8.size())
        {
            size_t end = utf8.find(separator, begin);
            if (end == std::string::npos)
                end = utf8.size();
            const std::string token = utf8.substr(begin, end - begin);
            begin = end + 1;
            if (token.empty())
                continue;
            int byte = 0;
            if (!(hex ? parseHexToken(token, byte) : parseDecimalToken(token, byte)))
                return false;
            command.push_back(static_cast<char>(byte));
            if (collect)
                breakdown.add(juce::String::fromUTF8(token.data(), static_cast<int>(token.size())));
        }
    }
    else
    {
        return false;
    }

    juce::MemoryBlock framed;
    if (m_startLength == 1)
        framed.append(&m_effectiveStartByte, 1);
    framed.append(command.data(), command.size());
    switch (m_endByteType)
    {
        case Orvane3rdPartyEnd_CR: framed.append(&C_cr, 1); break;
        case Orvane3rdPartyEnd_LF: framed.append(&C_lf, 1); break;
        case Orvane3rdPartyEnd_CRLF: framed.append(&C_cr, 1); framed.append(&C_lf, 1); break;
        case Orvane3rdPartyEnd_Custom: framed.append(&m_customEndByte, 1); break;
        default: break;
    }
    output.swapWith(framed);
    if (m_checkSumType != Orvane3rdPartyCheckSum_None)
        return xgenerateCheckSum(static_cast<uint8_t*>(output.getData()), output.getSize());
    return true;
}

// ---- Checksums ------------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::xcheckSumFieldFits(size_t size) const
{
    // A length below 0 (an element with a checksum type but no length loads -1) would clear
    // a field of nearly 2^64 bytes.
    if (m_checkSumLength < 0 || m_startLength >= m_checkSumStart)
        return false;
    return static_cast<juce::int64>(size) >= static_cast<juce::int64>(m_checkSumStart) + m_checkSumLength
                                                 + m_terminatorLength - 1;
}

bool XDSP3rdPartyParameterID::xgenerateCheckSum(uint8_t* message, size_t size) const
{
    if (size == 0)
        return false;
    switch (m_checkSumType)
    {
        case Orvane3rdPartyCheckSum_IncludeStart:
        case Orvane3rdPartyCheckSum_ExcludeStart:
        {
            if (!xcheckSumFieldFits(size))
                return false;
            uint8_t* field = message + (m_checkSumStart - 1);
            std::memset(field, 0, static_cast<size_t>(m_checkSumLength));
            const size_t first = m_checkSumType == Orvane3rdPartyCheckSum_IncludeStart ? 0 : static_cast<size_t>(m_startLength);
            const size_t end = size - static_cast<size_t>(m_terminatorLength);
            uint32_t sum = 0;
            for (size_t i = first; i < end; ++i)
                sum += message[i];
            // Requests carry the sum least significant byte first.
            for (int i = 0; i < m_checkSumLength; ++i)
                field[i] = i < 4 ? static_cast<uint8_t>(sum >> (8 * i)) : uint8_t(0);
            return true;
        }
        case Orvane3rdPartyCheckSum_Printable:
        {
            if (size <= 2)
                return false;
            const size_t position = size - static_cast<size_t>(m_terminatorLength) - 1;
            uint8_t sum = 0; // generated as an 8-bit sum, as the devices compute it
            for (size_t i = 0; i < position; ++i)
                sum = static_cast<uint8_t>(sum + message[i]);
            message[position] = static_cast<uint8_t>(sum % 96 + 0x20);
            return true;
        }
        default: return false;
    }
}

bool XDSP3rdPartyParameterID::xvalidateCheckSum(const uint8_t* reply, size_t size) const
{
    if (m_checkSumType == Orvane3rdPartyCheckSum_None)
        return true;
    if (size == 0)
        return false;
    switch (m_checkSumType)
    {
        case Orvane3rdPartyCheckSum_IncludeStart:
        case Orvane3rdPartyCheckSum_ExcludeStart:
        {
            if (!xcheckSumFieldFits(size))
                return false;
            const uint8_t* field = reply + (m_checkSumStart - 1);
            const size_t first = m_checkSumType == Orvane3rdPartyCheckSum_IncludeStart ? 0 : static_cast<size_t>(m_startLength);
            const size_t end = size - static_cast<size_t>(m_terminatorLength);
            uint32_t sum = 0;
            for (size_t i = first; i < end; ++i)
                sum += reply[i];
            for (int i = 0; i < m_checkSumLength; ++i)
                sum -= field[i];
            // Replies carry the sum most significant byte first: the last byte is the lowest.
            for (int i = 0; i < m_checkSumLength; ++i)
            {
                const uint8_t expected = i < 4 ? static_cast<uint8_t>(sum >> (8 * i)) : uint8_t(0);
                if (field[m_checkSumLength - 1 - i] != expected)
                    return false;
            }
            return true;
        }
        case Orvane3rdPartyCheckSum_Printable:
        {
            if (size <= 2)
                return false;
            const size_t end = size - static_cast<size_t>(m_terminatorLength);
            const uint8_t character = reply[end - 1];
            uint32_t sum = 0; // checked over the full sum, as the devices send it
            for (size_t i = 0; i < end; ++i)
                sum += reply[i];
            sum -= character;
            return static_cast<uint8_t>(sum % 96 + 0x20) == character;
        }
        default: return false;
    }
}

bool XDSP3rdPartyParameterID::xvalidateReadResult(const uint8_t* reply, size_t size) const
{
    const size_t templateSize = m_readResultTemplate.getSize();
    if (size == 0 || size > templateSize)
        return false;
    const auto* expected = static_cast<const uint8_t*>(m_readResultTemplate.getData());

    juce::int64 checkFirst = -1, checkLast = -2;
    if (m_checkSumType == Orvane3rdPartyCheckSum_IncludeStart || m_checkSumType == Orvane3rdPartyCheckSum_ExcludeStart)
    {
        checkFirst = m_checkSumStart - 1;
        checkLast = static_cast<juce::int64>(m_checkSumStart) + m_checkSumLength - 2;
    }
    else if (m_checkSumType != Orvane3rdPartyCheckSum_None)
    {
        checkFirst = checkLast = static_cast<juce::int64>(templateSize) - m_terminatorLength - 1;
    }
    juce::int64 valueFirst = -1, valueLast = -2;
    if (m_valueFormat != Orvane3rdPartyValue_None)
    {
        valueFirst = m_readResultValueStart - 1;
        valueLast = static_cast<juce::int64>(m_readResultValueStart) + m_readResultValueLength - 2;
    }
    for (size_t i = 0; i < size; ++i)
    {
        const auto at = static_cast<juce::int64>(i);
        if ((at >= checkFirst && at <= checkLast) || (at >= valueFirst && at <= valueLast))
            continue;
        if (reply[i] != expected[i])
            return false;
    }
    return true;
}

// ---- Values ---------------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::xwriteValue(uint8_t* field, int length, int value) const
{
    switch (m_valueFormat)
    {
        case Orvane3rdPartyValue_Decimal:
        {
            char format[32];
            if (xhasDecimals())
                std::snprintf(format, sizeof(format), "%%0%d.%df", length, m_numOfDecimal);
            else
                std::snprintf(format, sizeof(format), "%%0%dd", length);
            std::string text(static_cast<size_t>(length) + 64, '\0');
            const int written = xhasDecimals()
                                    ? std::snprintf(&text[0], text.size(), format, value / static_cast<double>(xdecimalScale()))
                                    : std::snprintf(&text[0], text.size(), format, value);
            if (written < length)
                return false; // cannot happen with the width given, kept for safety
            std::memcpy(field, text.data(), static_cast<size_t>(length));
            return true;
        }
        case Orvane3rdPartyValue_Binary32:
        {
            if (length != 4)
                return false;
            const auto u = static_cast<uint32_t>(value);
            field[0] = static_cast<uint8_t>(u >> 24);
            field[1] = static_cast<uint8_t>(u >> 16);
            field[2] = static_cast<uint8_t>(u >> 8);
            field[3] = static_cast<uint8_t>(u);
            return true;
        }
        case Orvane3rdPartyValue_Binary16:
        {
            if (length != 2)
                return false;
            field[0] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
            field[1] = static_cast<uint8_t>(value);
            return true;
        }
        case Orvane3rdPartyValue_Binary8:
        {
            if (length != 1)
                return false;
            field[0] = static_cast<uint8_t>(value);
            return true;
        }
        case Orvane3rdPartyValue_Base96:
        {
            // The reader adds up (byte - 0x20) x 96^n, so a digit may be negative. A negative
            // value takes its digits from -32 to 63: each byte stays within 0x00 to 0x5F and
            // reads back, where a digit below -32 would wrap its byte and come back as another
            // number. Positive values keep the digits 0 to 95.
            juce::int64 rest = value;
            for (int i = length - 1; i >= 0; --i)
            {
                int digit = static_cast<int>(((rest % 96) + 96) % 96);
                if (rest < 0 && digit > 63)
                    digit -= 96;
                field[i] = static_cast<uint8_t>(digit + 0x20);
                rest = (rest - digit) / 96;
            }
            return true;
        }
        default: return false;
    }
}

bool XDSP3rdPartyParameterID::xreadValue(const uint8_t* field, int length, int& value) const
{
    switch (m_valueFormat)
    {
        case Orvane3rdPartyValue_Decimal:
        {
            const std::string text(reinterpret_cast<const char*>(field), static_cast<size_t>(length));
            if (xhasDecimals())
            {
                const std::string terminated = text.c_str(); // stops at an embedded 0x00
                const double number = std::strtod(terminated.c_str(), nullptr) * xdecimalScale();
                // A device may answer "nan", which has no integer: it reads 0, as a field
                // without digits does.
                value = std::isnan(number) ? 0
                                           : clampToInt(static_cast<juce::int64>(std::trunc(std::max(std::min(number, 1e15), -1e15))));
            }
            else
            {
                value = parseDecimalField(text);
            }
            return true;
        }
        case Orvane3rdPartyValue_Binary32:
            if (length != 4)
                return false;
            value = static_cast<int32_t>((uint32_t(field[0]) << 24) | (uint32_t(field[1]) << 16)
                                         | (uint32_t(field[2]) << 8) | uint32_t(field[3]));
            return true;
        case Orvane3rdPartyValue_Binary16:
            if (length != 2)
                return false;
            value = (field[0] << 8) | field[1];
            return true;
        case Orvane3rdPartyValue_Binary8:
            if (length != 1)
                return false;
            value = static_cast<int8_t>(field[0]);
            return true;
        case Orvane3rdPartyValue_Base96:
        {
            uint32_t number = 0; // wraps like the devices' own 32-bit arithmetic
            for (int i = 0; i < length; ++i)
                number = number * 96u + static_cast<uint32_t>(field[i] - 0x20);
            value = static_cast<int32_t>(number);
            return true;
        }
        default: return false;
    }
}

// ---- Messages -------------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::xprepare(const juce::MemoryBlock& source, juce::MemoryBlock& output) const
{
    output = source;
    if (m_checkSumType == Orvane3rdPartyCheckSum_None)
        return true;
    return xgenerateCheckSum(static_cast<uint8_t*>(output.getData()), output.getSize());
}

bool XDSP3rdPartyParameterID::XprepareWriteString(juce::MemoryBlock& output, int value) const
{
    output = m_writeTemplate;
    const auto size = static_cast<juce::int64>(output.getSize());
    if (m_valueFormat != Orvane3rdPartyValue_None && m_writeValueStart >= 1 && m_writeValueLength >= 1
        && size >= static_cast<juce::int64>(m_writeValueStart) + m_writeValueLength + m_terminatorLength - 1)
    {
        auto* field = static_cast<uint8_t*>(output.getData()) + (m_writeValueStart - 1);
        if (!xwriteValue(field, m_writeValueLength, value))
            return false;
    }
    if (m_checkSumType == Orvane3rdPartyCheckSum_None)
        return true;
    return xgenerateCheckSum(static_cast<uint8_t*>(output.getData()), output.getSize());
}

bool XDSP3rdPartyParameterID::XprepareWriteString(juce::MemoryBlock& output) const
{
    return xprepare(m_writeTemplate, output);
}

bool XDSP3rdPartyParameterID::XprepareReadString(juce::MemoryBlock& output) const
{
    return xprepare(m_readTemplate, output);
}

bool XDSP3rdPartyParameterID::XprepareReadReplyBuffer(juce::MemoryBlock& reply, int& expectedLength,
                                                      bool& checkEndByte, uint8_t& endByte) const
{
    expectedLength = m_readResultRaw.isNotEmpty() ? static_cast<int>(m_readResultTemplate.getSize()) : 0;
    reply.ensureSize(static_cast<size_t>(expectedLength));
    return XprepareEndByteChecking(checkEndByte, endByte);
}

bool XDSP3rdPartyParameterID::XprepareEndByteChecking(bool& checkEndByte, uint8_t& endByte) const
{
    checkEndByte = m_endByteType != Orvane3rdPartyEnd_None;
    endByte = m_lastTerminatorByte;
    return true;
}

bool XDSP3rdPartyParameterID::XinterpretReadResultString(const juce::MemoryBlock& reply, int& value) const
{
    return XinterpretReadResultString(static_cast<const uint8_t*>(reply.getData()), reply.getSize(), value);
}

bool XDSP3rdPartyParameterID::XinterpretReadResultString(const uint8_t* reply, size_t length, int& value) const
{
    if (reply == nullptr || length == 0 || !xvalidateCheckSum(reply, length) || !xvalidateReadResult(reply, length))
        return false;

    const auto size = static_cast<juce::int64>(length);
    const juce::int64 start = m_readResultValueStart;
    switch (m_valueFormat)
    {
        case Orvane3rdPartyValue_Decimal:
        {
            if (start < 1 || start >= size || m_readResultValueLength < 1)
                return false;
            juce::int64 fieldLength = m_readResultValueLength;
            if (size < start + fieldLength + m_terminatorLength - 1)
                fieldLength = size - m_terminatorLength - start + 1;
            // A field the cut leaves empty (the start on a two-byte terminator) is the empty
            // text, which reads 0.
            return xreadValue(reply + (start - 1), static_cast<int>(juce::jmax<juce::int64>(fieldLength, 0)), value);
        }
        case Orvane3rdPartyValue_Binary32:
        case Orvane3rdPartyValue_Binary16:
        case Orvane3rdPartyValue_Binary8:
        case Orvane3rdPartyValue_Base96:
            if (start < 1 || size < start + m_readResultValueLength + m_terminatorLength - 1)
                return false;
            // A stored length of 0 or less reads no byte: base 96 gives 0, the fixed widths refuse.
            if (m_readResultValueLength < 1)
                return xreadValue(reply, m_readResultValueLength, value);
            return xreadValue(reply + (start - 1), m_readResultValueLength, value);
        default:
            value = 0;
            return false;
    }
}

// ---- Conversions ----------------------------------------------------------------------------

int XDSP3rdPartyParameterID::xdecimalScale() const
{
    static constexpr int C_scales[] = {1, 10, 100, 1000, 10000};
    return xhasDecimals() ? C_scales[m_numOfDecimal] : 1;
}

juce::String XDSP3rdPartyParameterID::xformatWithDecimals(int raw) const
{
    switch (m_numOfDecimal)
    {
        case 1: return juce::String::formatted("%.1f", raw / 10.0);
        case 2: return juce::String::formatted("%.2f", raw / 100.0);
        case 3: return juce::String::formatted("%.3f", raw / 1000.0);
        default: return juce::String(raw);
    }
}

int XDSP3rdPartyParameterID::XconvertUIRawToDSPRaw(int uiMax, int uiMin, int uiRaw) const
{
    const juce::int64 range = static_cast<juce::int64>(uiMax) - uiMin;
    if (range == 0)
        return m_dspMin;
    return clampToInt((static_cast<juce::int64>(uiRaw) - uiMin) * (static_cast<juce::int64>(m_dspMax) - m_dspMin) / range
                      + m_dspMin);
}

int XDSP3rdPartyParameterID::XconvertUIDoubleToDSPRaw(int uiMax, int uiMin, double value) const
{
    return XconvertUIRawToDSPRaw(uiMax, uiMin, XconvertUIDoubleToUIRaw(value));
}

double XDSP3rdPartyParameterID::XconvertUIRawToUIDouble(int uiRaw) const
{
    return static_cast<double>(uiRaw) / xdecimalScale();
}

juce::String XDSP3rdPartyParameterID::XconvertUIRawToUIString(int uiRaw) const
{
    return xformatWithDecimals(uiRaw);
}

int XDSP3rdPartyParameterID::XconvertUIDoubleToUIRaw(double value) const
{
    return roundDownToInt(value * xdecimalScale() + 0.5);
}

int XDSP3rdPartyParameterID::XconvertDSPRawToUIRaw(int uiMax, int uiMin, int dspRaw) const
{
    const juce::int64 range = static_cast<juce::int64>(m_dspMax) - m_dspMin;
    if (range == 0)
        return uiMin;
    return clampToInt((static_cast<juce::int64>(dspRaw) - m_dspMin) * (static_cast<juce::int64>(uiMax) - uiMin) / range
                      + uiMin);
}

double XDSP3rdPartyParameterID::XconvertDSPRawToUIDouble(int uiMax, int uiMin, int dspRaw) const
{
    return static_cast<double>(XconvertDSPRawToUIRaw(uiMax, uiMin, dspRaw)) / xdecimalScale();
}

juce::String XDSP3rdPartyParameterID::XconvertDSPRawToUIString(int uiMax, int uiMin, int dspRaw) const
{
    return XconvertDSPRawToDSPString(XconvertDSPRawToUIRaw(uiMax, uiMin, dspRaw));
}

juce::String XDSP3rdPartyParameterID::XconvertDSPRawToDSPString(int dspRaw) const
{
    return m_valueFormat == Orvane3rdPartyValue_Decimal ? xformatWithDecimals(dspRaw) : juce::String(dspRaw);
}

int XDSP3rdPartyParameterID::XconvertDSPDoubleToDSPRaw(double value) const
{
    if (m_valueFormat == Orvane3rdPartyValue_Decimal && xhasDecimals())
        return roundDownToInt(value * xdecimalScale() + 0.5);
    return roundDownToInt(value + 0.5);
}

int XDSP3rdPartyParameterID::XsnapDSPtoStepPosition(int value, int maximum, int minimum, int step)
{
    if (minimum < value && value < maximum && step != std::numeric_limits<int>::max() && step > 0)
        return clampToInt(value - ((static_cast<juce::int64>(value) - minimum) % step));
    return value;
}

// ---- Editor bounds --------------------------------------------------------------------------

bool XDSP3rdPartyParameterID::XgetCheckSumBoundaryValue(int& minStart, int& maxStart, int& minLength,
                                                        int& maxLength) const
{
    if (m_checkSumType != Orvane3rdPartyCheckSum_IncludeStart && m_checkSumType != Orvane3rdPartyCheckSum_ExcludeStart)
        return false;
    size_t reference = 0;
    for (const auto* buffer : {&m_writeTemplate, &m_readTemplate, &m_readResultTemplate})
        if (buffer->getSize() > 0 && (reference == 0 || buffer->getSize() < reference))
            reference = buffer->getSize();
    if (reference == 0)
        return false;
    const int size = static_cast<int>(reference);
    minStart = m_startLength + 1;
    maxStart = size - m_terminatorLength - (m_checkSumLength > 1 ? m_checkSumLength - 1 : 0);
    minLength = 1;
    maxLength = std::min(size - m_terminatorLength - m_checkSumStart + 1, 2);
    return true;
}

bool XDSP3rdPartyParameterID::xvalueBounds(const juce::MemoryBlock& buffer, int valueLength, int valueStart,
                                           int& minStart, int& maxStart, int& minLength, int& maxLength) const
{
    if (buffer.getSize() == 0 || m_valueFormat == Orvane3rdPartyValue_None)
        return false;
    const int size = static_cast<int>(buffer.getSize());
    minStart = m_startLength + 1;
    maxStart = size - m_terminatorLength - (valueLength > 1 ? valueLength - 1 : 0);
    if (m_valueFormat == Orvane3rdPartyValue_Decimal)
    {
        minLength = 1;
        maxLength = size - m_terminatorLength - valueStart + 1;
    }
    else
    {
        minLength = maxLength = formatWidth(m_valueFormat);
    }
    return true;
}

bool XDSP3rdPartyParameterID::XgetWriteValueBoundaryValue(int& minStart, int& maxStart, int& minLength,
                                                          int& maxLength) const
{
    return xvalueBounds(m_writeTemplate, m_writeValueLength, m_writeValueStart, minStart, maxStart, minLength,
                        maxLength);
}

bool XDSP3rdPartyParameterID::XgetReadResultValueBoundaryValue(int& minStart, int& maxStart, int& minLength,
                                                               int& maxLength) const
{
    return xvalueBounds(m_readResultTemplate, m_readResultValueLength, m_readResultValueStart, minStart, maxStart,
                        minLength, maxLength);
}

// ---- Breakdowns -----------------------------------------------------------------------------

const juce::StringArray& XDSP3rdPartyParameterID::XgetWriteMessageBreakdown()
{
    if (m_writeBreakdown.isEmpty())
        xconvertStringToBinary(m_writeRaw, m_writeTemplate, m_writeBreakdown, true);
    return m_writeBreakdown;
}

const juce::StringArray& XDSP3rdPartyParameterID::XgetReadMessageBreakdown()
{
    if (m_readBreakdown.isEmpty())
        xconvertStringToBinary(m_readRaw, m_readTemplate, m_readBreakdown, true);
    return m_readBreakdown;
}

const juce::StringArray& XDSP3rdPartyParameterID::XgetReadResultMessageBreakdown()
{
    if (m_readResultBreakdown.isEmpty())
        xconvertStringToBinary(m_readResultRaw, m_readResultTemplate, m_readResultBreakdown, true);
    return m_readResultBreakdown;
}
