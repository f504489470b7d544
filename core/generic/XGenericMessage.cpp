#include "generic/XGenericMessage.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XGenericValueTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if JUCE_BIG_ENDIAN
#error "the value area holds numbers in the little-endian order of the board's processor"
#endif

namespace
{
constexpr double C_powersOfTen[] = { 1.0, 10.0, 100.0, 1000.0, 10000.0 };
constexpr unsigned char C_qvIntMarker = 0x12;
constexpr unsigned char C_qvOffset = 32;
constexpr unsigned int C_qvBase = 96;

/** Bytes of a data type's value in the value area; 0 for the types without a fixed size. */
unsigned int xvalueSize(int type)
{
    switch (type)
    {
        case X_FIELD_UINT8:
        case X_FIELD_INT8:
        case X_FIELD_ASCII_HEX_BYTE:
        case X_FIELD_QV_BYTE:
        case X_FIELD_QV_DEVICE_ID: return 1;
        case X_FIELD_UINT16:
        case X_FIELD_INT16: return 2;
        case X_FIELD_UINT32:
        case X_FIELD_INT32:
        case X_FIELD_FLOAT:
        case X_FIELD_BOOL_TRUE_FALSE:
        case X_FIELD_BOOL_YES_NO:
        case X_FIELD_BOOL_ON_OFF:
        case X_FIELD_ASCII_INT32:
        case X_FIELD_QV_INT: return 4;
        case X_FIELD_UINT64:
        case X_FIELD_INT64:
        case X_FIELD_DOUBLE:
        case X_FIELD_ASCII_DOUBLE: return 8;
        default: return 0;
    }
}

bool xisBinaryNumber(int type)
{
    return type >= X_FIELD_UINT8 && type <= X_FIELD_FLOAT;
}

bool xisTextType(int type)
{
    return (type >= X_FIELD_BOOL_TRUE_FALSE && type <= X_FIELD_BOOL_ON_OFF)
           || (type >= X_FIELD_ASCII && type <= X_FIELD_ASCII_INT32);
}

/** The decimals a parameter key scales floating values by: 1 to 4, else none. */
int xkeyDecimals(const XDSPGenericParameterID* key)
{
    const int d = key != nullptr ? key->XgetNumOfDecimal() : 0;
    return (d >= 1 && d <= 4) ? d : 0;
}

/** The factor a received floating value is scaled by: 10 to the power of the field's decimals,
    whatever they are (a negative count divides; a count too large gives infinity, which the
    conversion to an integer catches). */
double xfieldScale(int decimals)
{
    return std::pow(10.0, static_cast<double>(decimals));
}

template <typename T>
T xget(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T>
int xput(unsigned char* out, unsigned int capacity, T value)
{
    if (capacity < sizeof(T))
        return -1;
    std::memcpy(out, &value, sizeof(T));
    return static_cast<int>(sizeof(T));
}

/** The bytes up to the first zero byte, at most length. */
unsigned int xtextLength(const unsigned char* bytes, unsigned int length)
{
    const void* zero = std::memchr(bytes, 0, length);
    return zero != nullptr ? static_cast<unsigned int>(static_cast<const unsigned char*>(zero) - bytes) : length;
}

juce::String xtextOf(const unsigned char* bytes, unsigned int length)
{
    return juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), static_cast<int>(xtextLength(bytes, length)));
}

juce::uint16 xcrcStep(juce::uint16 crc, unsigned char byte)
{
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1u) != 0 ? static_cast<juce::uint16>((crc >> 1) ^ 0xA001u) : static_cast<juce::uint16>(crc >> 1);
    return crc;
}

void xlog(const char* text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

// ---- Checksums -----------------------------------------------------------------------------

void XGenericMessage::Checksums::add(int checksumType, const unsigned char* bytes, unsigned int count)
{
    lastType = checksumType;
    for (unsigned int i = 0; i < count; ++i)
    {
        switch (checksumType)
        {
            case X_CHECKSUM_SUM:
            case X_CHECKSUM_SUM_MOD96: sum += bytes[i]; break;
            case X_CHECKSUM_CRC16: crc = xcrcStep(crc, bytes[i]); break;
            case X_CHECKSUM_XOR: xorValue ^= bytes[i]; break;
            default: break;
        }
    }
}

bool XGenericMessage::Checksums::form(unsigned char* out, unsigned int count, bool littleEndian) const
{
    if (count == 0)
        return false;
    switch (lastType)
    {
        case X_CHECKSUM_SUM:
            std::memset(out, 0, count);
            for (unsigned int i = 0; i < count && i < 4; ++i)
                out[count - 1 - i] = static_cast<unsigned char>(sum >> (8 * i));
            return true;
        case X_CHECKSUM_SUM_MOD96:
            out[0] = static_cast<unsigned char>((sum & 0xFFu) % C_qvBase + C_qvOffset);
            return true;
        case X_CHECKSUM_CRC16:
            std::memset(out, 0, count);
            if (littleEndian)
            {
                out[0] = static_cast<unsigned char>(crc);
                if (count > 1)
                    out[1] = static_cast<unsigned char>(crc >> 8);
            }
            else
            {
                out[count - 1] = static_cast<unsigned char>(crc);
                if (count > 1)
                    out[count - 2] = static_cast<unsigned char>(crc >> 8);
            }
            return true;
        case X_CHECKSUM_XOR:
            out[0] = xorValue;
            return true;
        default:
            return false;
    }
}

// ---- Construction --------------------------------------------------------------------------

XGenericMessage::XGenericMessage(XGenericMessageDescription* description)
    : m_description(description)
{
    const int count = description != nullptr ? description->XgetNumOfFields() : 0;
    m_fields.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_fields.push_back(description->XgetFieldDesc(static_cast<unsigned int>(i)));
    xresetValues();
    m_encodedLengths.assign(m_fields.size(), 0);
}

void XGenericMessage::xresetValues()
{
    m_valuesUsed = 0;
    m_interpreted = false;
    m_valueOffsets.assign(m_fields.size(), -1);
    m_valueLengths.assign(m_fields.size(), 0);
}

const unsigned char* XGenericMessage::XgetFieldValue(int fieldIndex, unsigned int& length) const
{
    length = 0;
    if (fieldIndex < 0 || static_cast<size_t>(fieldIndex) >= m_fields.size() || m_valueOffsets[static_cast<size_t>(fieldIndex)] < 0)
        return nullptr;
    length = m_valueLengths[static_cast<size_t>(fieldIndex)];
    return m_values + m_valueOffsets[static_cast<size_t>(fieldIndex)];
}

// ---- Loading -------------------------------------------------------------------------------

int XGenericMessage::xloadDataValue(int dataType, const juce::var& value, int decimals,
                                    const XGenericStringToValueTable* table, unsigned char* out,
                                    unsigned int capacity) const
{
    const int v = static_cast<int>(value);
    const double scaled = static_cast<double>(v) / C_powersOfTen[decimals];
    switch (dataType)
    {
        case X_FIELD_UINT8:
        case X_FIELD_INT8:
        case X_FIELD_ASCII_HEX_BYTE:
        case X_FIELD_QV_BYTE: return xput(out, capacity, static_cast<juce::uint8>(v));
        case X_FIELD_UINT16:
        case X_FIELD_INT16: return xput(out, capacity, static_cast<juce::uint16>(v));
        case X_FIELD_UINT32:
        case X_FIELD_INT32:
        case X_FIELD_BOOL_TRUE_FALSE:
        case X_FIELD_BOOL_YES_NO:
        case X_FIELD_BOOL_ON_OFF:
        case X_FIELD_ASCII_INT32:
        case X_FIELD_QV_INT: return xput(out, capacity, static_cast<juce::int32>(v));
        case X_FIELD_UINT64:
        case X_FIELD_INT64: return xput(out, capacity, static_cast<juce::int64>(v));
        case X_FIELD_DOUBLE:
        case X_FIELD_ASCII_DOUBLE: return xput(out, capacity, scaled);
        case X_FIELD_FLOAT: return xput(out, capacity, static_cast<float>(scaled));
        case X_FIELD_QV_DEVICE_ID: return xput(out, capacity, static_cast<juce::uint8>(v - 1));
        case X_FIELD_ASCII:
        case X_FIELD_QUOTED_ASCII:
        case X_FIELD_DOUBLE_QUOTED_ASCII:
        {
            const juce::String text = table != nullptr ? table->XgetStringFromInt(v)
                                      : value.isString() ? value.toString()
                                                         : juce::String(scaled);
            const size_t bytes = text.getNumBytesAsUTF8();
            if (bytes > capacity)
                return -1;
            std::memcpy(out, text.toRawUTF8(), bytes);
            return static_cast<int>(bytes);
        }
        default: return 0;
    }
}

int XGenericMessage::xloadMessageValue(int dataType, const unsigned char* attribute, unsigned int attributeLength,
                                       unsigned char* out, unsigned int capacity)
{
    if (dataType == X_FIELD_BINARY || XisGenericPlainTextType(dataType))
    {
        if (attributeLength > capacity)
            return -1;
        if (attributeLength > 0)
            std::memcpy(out, attribute, attributeLength);
        return static_cast<int>(attributeLength);
    }
    if (dataType == X_FIELD_QV_DEVICE_ID)
    {
        if (capacity < 1)
            return -1;
        out[0] = static_cast<unsigned char>((attributeLength > 0 ? attribute[0] : 0) - 1);
        return 1;
    }
    const unsigned int size = xvalueSize(dataType);
    if (size == 0)
        return 0;
    if (size > capacity)
        return -1;
    // An attribute shorter than the field's value (a 32-bit attribute in a 64-bit field) gives
    // its own bytes and zeros: nothing is read from the attribute that follows it.
    const unsigned int taken = std::min(size, attributeLength);
    if (taken > 0)
        std::memcpy(out, attribute, taken);
    std::memset(out + taken, 0, size - taken);
    return static_cast<int>(size);
}

bool XGenericMessage::XloadMessageParamID(const XDSPGenericParameterID* parameterID,
                                          const juce::Array<juce::var*>* dynamicValues, const juce::var& value,
                                          const juce::var& dynamicUDPPort, int& sequenceNumber)
{
    if (m_description == nullptr || parameterID == nullptr)
    {
        xlog("XGenericMessage::XloadMessageParamID: Null messsage description");
        return false;
    }

    xresetValues();

    const int decimals = xkeyDecimals(parameterID);
    const auto& keys = parameterID->XgetKeyAttributeBuffer();
    const auto& devices = parameterID->XgetDeviceAttributeBuffer();
    int dynamicPosition = 0;

    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        const auto& field = *m_fields[i];
        const int type = field.XgetDataType();
        unsigned char* place = m_values + m_valuesUsed;
        const unsigned int capacity = C_bufferSize - m_valuesUsed;
        int length = 0;

        if (field.XisProxySource() && dynamicValues != nullptr && dynamicPosition < dynamicValues->size()
            && (*dynamicValues)[dynamicPosition] != nullptr)
        {
            length = xloadDataValue(type, *(*dynamicValues)[dynamicPosition], decimals, field.XgetStringLookUpTable(),
                                    place, capacity);
            ++dynamicPosition;
        }

        const int paramNumber = field.XgetParameterNumber();
        const XGenericAttributeBuffer* attributes = nullptr;
        if (field.XisKeySource() && paramNumber >= 0)
            attributes = &keys;
        else if (field.XisDeviceKeySource() && paramNumber >= 0)
            attributes = &devices;

        if (attributes != nullptr)
        {
            const auto index = static_cast<unsigned int>(paramNumber);
            if (index < attributes->xcount())
                length = xloadMessageValue(type, attributes->xdata() + attributes->xposition(index),
                                           attributes->xvalueLength(index), place, capacity);
            else
                length = 0;
        }
        else if (field.XisValueSource())
        {
            length = xloadDataValue(type, value, decimals, field.XgetStringLookUpTable(), place, capacity);
        }
        else if (field.XisDynamicUDPPortSource())
        {
            length = xloadDataValue(type, dynamicUDPPort, decimals, field.XgetStringLookUpTable(), place, capacity);
        }
        else if (field.XisSequenceNumberSource())
        {
            length = xloadDataValue(type, juce::var(sequenceNumber), decimals, field.XgetStringLookUpTable(), place, capacity);
            ++sequenceNumber;
        }

        if (length < 0)
        {
            xlog("XGenericMessage::XloadMessageParamID: Values do not fit into the 1024-byte value area. Message not loaded");
            return false;
        }
        if (length > 0)
        {
            m_valueOffsets[i] = static_cast<int>(m_valuesUsed);
            m_valueLengths[i] = static_cast<unsigned int>(length);
            m_valuesUsed += static_cast<unsigned int>(length);
        }
    }
    return true;
}

// ---- Generating ----------------------------------------------------------------------------

bool XGenericMessage::xappend(const void* bytes, unsigned int count)
{
    if (count > C_bufferSize - m_length)
        return false;
    if (count > 0)
        std::memcpy(m_buffer + m_length, bytes, count);
    m_length += count;
    return true;
}

bool XGenericMessage::XisUsableStringFormat(const juce::String& format, bool forDouble)
{
    // A number written as a width or precision: digits only, none of them beyond what one
    // message can hold (printf would pad or compute that many characters).
    const auto number = [](juce::String::CharPointerType& p) {
        unsigned int value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = std::min(value * 10 + static_cast<unsigned int>(*p - '0'), C_bufferSize + 1);
            ++p;
        }
        return value;
    };

    int conversions = 0;
    for (auto p = format.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
            ++p;
        // No "*" (it would take an argument that is not there), no argument numbers ("$").
        if (number(p) > C_bufferSize || *p == '*' || *p == '$')
            return false;
        if (*p == '.')
        {
            ++p;
            if (number(p) > C_bufferSize || *p == '*')
                return false;
        }

        // The length modifier must name the type the value is passed as: a double takes "l",
        // which changes nothing for its conversions; an int takes "h" and "hh", which print
        // it as a short or a char. Any other modifier names a wider or another type.
        int shorts = 0;
        bool isLong = false;
        while (*p == 'h' && shorts < 2)
        {
            ++shorts;
            ++p;
        }
        if (shorts == 0 && *p == 'l')
        {
            isLong = true;
            ++p;
        }

        const juce::juce_wchar c = *p;
        bool fits = false;
        if (forDouble)
            fits = shorts == 0 && juce::String("fFeEgGaA").containsChar(c);
        else if (c == 'c')
            fits = shorts == 0 && ! isLong; // "%lc" takes a wide character
        else
            fits = ! isLong && juce::String("diouxX").containsChar(c);
        // Text conversions, "%n", "%p" and the rest do not fit a number; one value fills one
        // conversion only.
        if (c == 0 || ! fits || ++conversions > 1)
            return false;
    }
    return true;
}

bool XGenericMessage::xwriteField(const XGenericFieldDescription& field, const unsigned char* value,
                                  unsigned int valueLength)
{
    const int type = field.XgetDataType();
    const int width = field.XgetWidth();
    const bool fixed = field.XisFixedWidth() && width > 0;

    if (type == X_FIELD_BINARY)
    {
        const unsigned int count = static_cast<unsigned int>(std::max(0, width));
        if (count > C_bufferSize - m_length)
            return false;
        const unsigned int taken = std::min(count, valueLength);
        if (taken > 0)
            std::memcpy(m_buffer + m_length, value, taken);
        std::memset(m_buffer + m_length + taken, 0, count - taken);
        m_length += count;
        return true;
    }

    if (XisGenericPlainTextType(type))
    {
        const bool quoted = type != X_FIELD_ASCII;
        const unsigned char quote = type == X_FIELD_QUOTED_ASCII ? '\'' : '"';
        if (quoted && ! xappendByte(quote))
            return false;
        if (fixed)
        {
            const unsigned int room = static_cast<unsigned int>(quoted ? std::max(0, width - 2) : width);
            if (room > C_bufferSize - m_length)
                return false;
            const unsigned int taken = std::min(room, valueLength);
            if (taken > 0)
                std::memcpy(m_buffer + m_length, value, taken);
            std::memset(m_buffer + m_length + taken, 0, room - taken);
            m_length += room;
            return ! quoted || xappendByte(quote);
        }
        if (! xappend(value, valueLength) || (quoted && ! xappendByte(quote)))
            return false;
        return ! field.XisWriteTerm() || xappendByte(field.XgetTermByte());
    }

    const unsigned int size = xvalueSize(type);
    if (size == 0)
        return true; // 1000 and unknown types take no bytes; 100 is handled by the caller

    // A field without a value (a proxy field beyond the dynamic values) comes as null and
    // zero: it is written as zero, and memcpy must not see the null even for no bytes.
    unsigned char number[8] = {};
    const unsigned int taken = std::min(size, valueLength);
    if (taken > 0)
        std::memcpy(number, value, taken);

    if (xisBinaryNumber(type))
    {
        if (! field.XisLittleEndian())
            std::reverse(number, number + size);
        return xappend(number, size);
    }

    switch (type)
    {
        case X_FIELD_BOOL_TRUE_FALSE:
        case X_FIELD_BOOL_YES_NO:
        case X_FIELD_BOOL_ON_OFF:
        {
            const bool on = xget<juce::int32>(number) != 0;
            const char* text = type == X_FIELD_BOOL_TRUE_FALSE ? (on ? "TRUE" : "FALSE")
                               : type == X_FIELD_BOOL_YES_NO   ? (on ? "YES" : "NO")
                                                               : (on ? "ON" : "OFF");
            return xappend(text, static_cast<unsigned int>(std::strlen(text)));
        }
        case X_FIELD_ASCII_HEX_BYTE:
        {
            char text[3];
            std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned int>(number[0]));
            return xappend(text, 2);
        }
        case X_FIELD_ASCII_DOUBLE:
        {
            const double d = xget<double>(number);
            const juce::String& format = field.XgetStringFormat();
            if (fixed && format.isNotEmpty() && XisUsableStringFormat(format, true))
            {
                char text[C_bufferSize];
                const int written = std::snprintf(text, sizeof(text), format.toRawUTF8(), d);
                return written >= 0 && xappend(text, std::min(static_cast<unsigned int>(written), C_bufferSize - 1));
            }
            const juce::String text(d);
            return xappend(text.toRawUTF8(), static_cast<unsigned int>(text.getNumBytesAsUTF8()));
        }
        case X_FIELD_ASCII_INT32:
        {
            const juce::int32 i = xget<juce::int32>(number);
            const juce::String& format = field.XgetStringFormat();
            char text[C_bufferSize];
            int written = 0;
            if (fixed && format.isNotEmpty() && XisUsableStringFormat(format, false))
                written = std::snprintf(text, sizeof(text), format.toRawUTF8(), i);
            else
                written = std::snprintf(text, sizeof(text), "%d", i);
            return written >= 0 && xappend(text, std::min(static_cast<unsigned int>(written), C_bufferSize - 1));
        }
        case X_FIELD_QV_INT:
        {
            const auto v = xget<juce::uint32>(number);
            const unsigned char bytes[4] = { C_qvIntMarker,
                                             static_cast<unsigned char>((v / (C_qvBase * C_qvBase)) % C_qvBase + C_qvOffset),
                                             static_cast<unsigned char>((v / C_qvBase) % C_qvBase + C_qvOffset),
                                             static_cast<unsigned char>(v % C_qvBase + C_qvOffset) };
            return xappend(bytes, 4);
        }
        case X_FIELD_QV_BYTE:
        case X_FIELD_QV_DEVICE_ID: return xappendByte(static_cast<unsigned char>(number[0] + C_qvOffset));
        default: return true;
    }
}

const unsigned char* XGenericMessage::XgenerateMessageBuffer(unsigned int& length)
{
    length = 0;
    if (m_description == nullptr)
    {
        xlog("XGenericMessage::XgenerateMessageBuffer: Null messsage description");
        return nullptr;
    }

    m_length = 0;
    Checksums checksums;
    int checksumPlace = -1;
    unsigned int checksumWidth = 0;
    bool checksumLittleEndian = false;

    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        const auto& field = *m_fields[i];
        const int type = field.XgetDataType();
        const unsigned int before = m_length;

        const unsigned char* value = nullptr;
        unsigned int valueLength = 0;
        const bool hardCoded = field.XisHardCoded() && field.XgetDefinedValueLength() > 0;
        const unsigned char* loaded = m_valueOffsets[i] >= 0 ? m_values + m_valueOffsets[i] : nullptr;

        if (type == X_FIELD_CHECKSUM)
        {
            const unsigned int count = static_cast<unsigned int>(std::max(0, field.XgetWidth()));
            if (count > C_bufferSize - m_length)
            {
                xlog("XGenericMessage::XgenerateMessageBuffer: Message does not fit into the 1024-byte buffer. Not generated");
                m_length = 0;
                return nullptr;
            }
            checksumPlace = static_cast<int>(m_length);
            checksumWidth = count;
            checksumLittleEndian = field.XisLittleEndian();
            checksums.lastType = field.XgetCheckSumType();
            std::memset(m_buffer + m_length, 0, count);
            m_length += count;
        }
        else
        {
            if (type == X_FIELD_BINARY || XisGenericPlainTextType(type))
            {
                if (hardCoded)
                {
                    value = field.XgetDefinedValue();
                    valueLength = field.XgetDefinedValueLength();
                }
                else if (loaded != nullptr)
                {
                    value = loaded;
                    valueLength = m_valueLengths[i];
                }
            }
            else
            {
                const unsigned int size = xvalueSize(type);
                if (hardCoded && field.XgetDefinedValueLength() == size)
                {
                    value = field.XgetDefinedValue();
                    valueLength = size;
                }
                else if (loaded != nullptr && m_valueLengths[i] == size)
                {
                    value = loaded;
                    valueLength = size;
                }
            }

            if (! xwriteField(field, value, valueLength))
            {
                xlog("XGenericMessage::XgenerateMessageBuffer: Message does not fit into the 1024-byte buffer. Not generated");
                m_length = 0;
                return nullptr;
            }
        }

        m_encodedLengths[i] = m_length - before;
        if (field.XisInChecksum())
            checksums.add(field.XgetCheckSumType(), m_buffer + before, m_length - before);
    }

    if (checksumPlace >= 0)
        checksums.form(m_buffer + checksumPlace, checksumWidth, checksumLittleEndian);

    length = m_length;
    return m_buffer;
}

const unsigned char* XGenericMessage::XgetExistingMessageBuffer(unsigned int& length) const
{
    length = m_length;
    return m_buffer;
}

// ---- Interpreting --------------------------------------------------------------------------

bool XGenericMessage::xstoreValue(int fieldIndex, const void* bytes, unsigned int count)
{
    if (count > C_bufferSize - m_valuesUsed)
        return false;
    if (count > 0)
        std::memcpy(m_values + m_valuesUsed, bytes, count);
    m_valueOffsets[static_cast<size_t>(fieldIndex)] = static_cast<int>(m_valuesUsed);
    m_valueLengths[static_cast<size_t>(fieldIndex)] = count;
    m_valuesUsed += count;
    return true;
}

bool XGenericMessage::XinterpretMessageBuffer(const void* data, unsigned int length)
{
    if (m_description == nullptr)
    {
        xlog("XGenericMessage::XinterpretMessageBuffer: Null messsage description");
        return false;
    }

    xresetValues();
    std::fill(m_encodedLengths.begin(), m_encodedLengths.end(), 0u);
    if (data == nullptr)
        length = 0;

    const auto* bytes = static_cast<const unsigned char*>(data);
    bool valid = true;
    unsigned int consumed = 0;
    Checksums checksums;
    int checksumPlace = -1;
    unsigned int checksumWidth = 0;
    bool checksumLittleEndian = false;
    int checksumType = -1;

    for (size_t i = 0; i < m_fields.size() && consumed < length && valid; ++i)
    {
        const auto& field = *m_fields[i];
        const int type = field.XgetDataType();
        const int width = field.XgetWidth();
        const bool fixed = field.XisFixedWidth() && width > 0;
        const unsigned char* at = bytes + consumed;
        const unsigned int remaining = length - consumed;

        unsigned char decoded[8] = {};
        const unsigned char* value = nullptr;
        unsigned int valueLength = 0;
        unsigned int take = 0;
        const unsigned char* text = nullptr;
        unsigned int textLength = 0;

        if (type == X_FIELD_CHECKSUM || type == X_FIELD_BINARY)
        {
            take = static_cast<unsigned int>(std::max(0, width));
        }
        else if (xisBinaryNumber(type))
        {
            take = xvalueSize(type);
        }
        else if (type == X_FIELD_QV_INT)
        {
            take = 4;
        }
        else if (type == X_FIELD_QV_BYTE || type == X_FIELD_QV_DEVICE_ID)
        {
            take = 1;
        }
        else if (xisTextType(type))
        {
            if (fixed)
            {
                take = static_cast<unsigned int>(width);
                text = at;
                textLength = std::min(take, remaining);
            }
            else
            {
                const unsigned int limit = width >= 0 ? std::min(static_cast<unsigned int>(width), remaining) : remaining;
                const void* term = std::memchr(at, field.XgetTermByte(), limit);
                text = at;
                if (term != nullptr)
                {
                    textLength = static_cast<unsigned int>(static_cast<const unsigned char*>(term) - at);
                    take = textLength + (field.XisReadTerm() ? 1u : 0u);
                }
                else
                {
                    textLength = limit;
                    take = limit;
                }
            }
        }

        // A field the data do not hold whole ends the reading: it and the fields after it have
        // no value, which alone does not make the message invalid.
        if (take > remaining)
            break;

        if (type == X_FIELD_CHECKSUM)
        {
            checksumPlace = static_cast<int>(consumed);
            checksumWidth = take;
            checksumLittleEndian = field.XisLittleEndian();
            checksumType = field.XgetCheckSumType();
        }
        else if (type == X_FIELD_BINARY)
        {
            value = at;
            valueLength = take;
        }
        else if (xisBinaryNumber(type))
        {
            std::memcpy(decoded, at, take);
            if (! field.XisLittleEndian())
                std::reverse(decoded, decoded + take);
            value = decoded;
            valueLength = take;
        }
        else if (type == X_FIELD_QV_INT)
        {
            // Each digit is its byte minus 32, below 0x20 a negative digit: the value is signed.
            const auto digit = [](unsigned char byte) { return static_cast<juce::int32>(byte) - C_qvOffset; };
            const juce::int32 v = (digit(at[1]) * static_cast<juce::int32>(C_qvBase) + digit(at[2]))
                                      * static_cast<juce::int32>(C_qvBase)
                                  + digit(at[3]);
            std::memcpy(decoded, &v, 4);
            value = decoded;
            valueLength = 4;
        }
        else if (type == X_FIELD_QV_BYTE || type == X_FIELD_QV_DEVICE_ID)
        {
            decoded[0] = static_cast<unsigned char>(at[0] - C_qvOffset);
            value = decoded;
            valueLength = 1;
        }
        else if (XisGenericPlainTextType(type))
        {
            value = text;
            valueLength = textLength;
        }
        else if (xisTextType(type))
        {
            const juce::String s = xtextOf(text, textLength);
            switch (type)
            {
                case X_FIELD_BOOL_TRUE_FALSE: valueLength = static_cast<unsigned int>(xput(decoded, 8, static_cast<juce::int32>(s.equalsIgnoreCase("TRUE") ? 1 : 0))); break;
                case X_FIELD_BOOL_YES_NO: valueLength = static_cast<unsigned int>(xput(decoded, 8, static_cast<juce::int32>(s.equalsIgnoreCase("YES") ? 1 : 0))); break;
                case X_FIELD_BOOL_ON_OFF: valueLength = static_cast<unsigned int>(xput(decoded, 8, static_cast<juce::int32>(s.equalsIgnoreCase("ON") ? 1 : 0))); break;
                case X_FIELD_ASCII_HEX_BYTE: valueLength = static_cast<unsigned int>(xput(decoded, 8, static_cast<juce::uint8>(s.getHexValue32() & 0xFF))); break;
                case X_FIELD_ASCII_DOUBLE: valueLength = static_cast<unsigned int>(xput(decoded, 8, XCheckedNumber::XreadDouble(s))); break;
                case X_FIELD_ASCII_INT32: valueLength = static_cast<unsigned int>(xput(decoded, 8, static_cast<juce::int32>(XCheckedNumber::XreadInt(s)))); break;
                default: break;
            }
            value = decoded;
        }

        // A field the protocol fixes takes its fixed value; the received bytes only serve the
        // check of a validated field.
        if (field.XisHardCoded() && field.XgetDefinedValueLength() > 0 && type != X_FIELD_CHECKSUM)
        {
            const unsigned char* defined = field.XgetDefinedValue();
            const unsigned int definedLength = field.XgetDefinedValueLength();
            if (field.XisValidate())
            {
                if (type == X_FIELD_BINARY)
                {
                    // Compared as the generator writes it: the defined bytes, zero padded to WIDTH.
                    for (unsigned int b = 0; b < take && valid; ++b)
                        valid = at[b] == (b < definedLength ? defined[b] : 0);
                }
                else if (XisGenericPlainTextType(type))
                {
                    valid = textLength == definedLength && std::memcmp(text, defined, definedLength) == 0;
                }
                else
                {
                    valid = valueLength == definedLength && value != nullptr && std::memcmp(value, defined, definedLength) == 0;
                }
            }
            value = defined;
            valueLength = definedLength;
        }

        if (value != nullptr && type != X_FIELD_CHECKSUM && ! xstoreValue(static_cast<int>(i), value, valueLength))
        {
            xlog("XGenericMessage::XinterpretMessageBuffer: Values do not fit into the 1024-byte value area. Message skipped");
            return false;
        }

        m_encodedLengths[i] = take;
        if (field.XisInChecksum())
        {
            checksums.add(field.XgetCheckSumType(), at, take);
            checksumType = field.XgetCheckSumType();
        }
        consumed += take;
    }

    if (checksumPlace >= 0 && valid && checksumWidth > C_bufferSize)
        valid = false;
    if (checksumPlace >= 0 && valid)
    {
        checksums.lastType = checksumType;
        unsigned char expected[C_bufferSize];
        if (checksums.form(expected, checksumWidth, checksumLittleEndian))
        {
            const unsigned int compared = checksums.lastType == X_CHECKSUM_SUM || checksums.lastType == X_CHECKSUM_CRC16
                                              ? checksumWidth
                                              : 1u;
            valid = std::memcmp(expected, bytes + checksumPlace, compared) == 0;
        }
    }

    m_interpreted = valid;
    return valid;
}

// ---- Reading values back -------------------------------------------------------------------

juce::var XGenericMessage::xreadDataValue(int dataType, const unsigned char* bytes, unsigned int length, int decimals,
                                          const XGenericStringToValueTable* table)
{
    const double scale = xfieldScale(decimals);
    const unsigned int size = xvalueSize(dataType);
    if (size > 0 && length < size)
        return {};

    switch (dataType)
    {
        case X_FIELD_UINT8:
        case X_FIELD_ASCII_HEX_BYTE:
        case X_FIELD_QV_BYTE: return juce::var(static_cast<int>(bytes[0]));
        case X_FIELD_UINT16: return juce::var(static_cast<int>(xget<juce::uint16>(bytes)));
        case X_FIELD_UINT32:
        case X_FIELD_INT32:
        case X_FIELD_BOOL_TRUE_FALSE:
        case X_FIELD_BOOL_YES_NO:
        case X_FIELD_BOOL_ON_OFF:
        case X_FIELD_ASCII_INT32:
        case X_FIELD_QV_INT: return juce::var(static_cast<int>(xget<juce::int32>(bytes)));
        case X_FIELD_UINT64:
        case X_FIELD_INT64: return juce::var(xget<juce::int64>(bytes));
        case X_FIELD_INT8: return juce::var(static_cast<int>(static_cast<signed char>(bytes[0])));
        case X_FIELD_INT16: return juce::var(static_cast<int>(xget<juce::int16>(bytes)));
        case X_FIELD_DOUBLE:
        case X_FIELD_ASCII_DOUBLE:
        {
            const double scaled = std::trunc(xget<double>(bytes) * scale);
            return juce::var(std::isfinite(scaled) ? static_cast<int>(juce::jlimit(-2147483648.0, 2147483647.0, scaled)) : 0);
        }
        case X_FIELD_FLOAT:
        {
            const double scaled = std::trunc(static_cast<double>(xget<float>(bytes)) * scale);
            return juce::var(std::isfinite(scaled) ? static_cast<int>(juce::jlimit(-2147483648.0, 2147483647.0, scaled)) : 0);
        }
        case X_FIELD_ASCII:
        case X_FIELD_QUOTED_ASCII:
        case X_FIELD_DOUBLE_QUOTED_ASCII:
        {
            const juce::String text = xtextOf(bytes, length);
            if (table != nullptr)
                return juce::var(table->XgetIntFromString(text));
            return juce::var(text);
        }
        case X_FIELD_QV_DEVICE_ID: return juce::var(static_cast<int>(bytes[0]) + 1);
        default: return {};
    }
}

bool XGenericMessage::XreadMessageProxyParam(const XGenericProxyParamDescription* proxy,
                                             XDSPGenericParameterID* parameterID, juce::var& value) const
{
    if (m_description == nullptr || proxy == nullptr || parameterID == nullptr)
    {
        xlog("XGenericMessage::XreadMessageProxyParam: Null messsage description");
        return false;
    }

    const auto& keyFields = proxy->XgetKeyFields();
    for (int i = 0; i < keyFields.size(); ++i)
    {
        const int f = keyFields.getUnchecked(i);
        const unsigned char* data = nullptr;
        unsigned int dataLength = 0;
        int type = X_FIELD_UNKNOW_TYPE;

        if (f >= 0 && static_cast<size_t>(f) < m_fields.size())
        {
            data = XgetFieldValue(f, dataLength);
            type = m_fields[static_cast<size_t>(f)]->XgetDataType();
        }
        else if (f < 0)
        {
            if (const auto* fixed = proxy->XfindHardCodedValue(i))
            {
                data = static_cast<const unsigned char*>(fixed->bytes.getData());
                dataLength = std::min(fixed->width, static_cast<unsigned int>(fixed->bytes.getSize()));
                type = fixed->dataType;
            }
        }
        if (data != nullptr)
            XreplaceParamIDKeyAttribute(parameterID, type, static_cast<unsigned int>(i), data, dataLength);
    }

    const int valueField = proxy->XgetValueField();
    unsigned int valueLength = 0;
    const unsigned char* valueBytes = XgetFieldValue(valueField, valueLength);
    if (valueBytes != nullptr)
    {
        const auto& field = *m_fields[static_cast<size_t>(valueField)];
        // A field of a type that gives no parameter value (binary, checksum, unknown) leaves
        // the caller's value as it was.
        const juce::var read = xreadDataValue(field.XgetDataType(), valueBytes, valueLength, field.XgetValueNumDecimal(),
                                              field.XgetStringLookUpTable());
        if (! read.isVoid())
        {
            value = read;
            if (proxy->XgetValueBitMask() != 0)
                value = juce::var((static_cast<int>(value) & proxy->XgetValueBitMask()) >> proxy->XgetValueBitShift());
        }
    }
    return true;
}

// ---- Storing into attributes ---------------------------------------------------------------

namespace
{
/** Stores a value-area value through the attribute family of the key or the device part. */
template <typename Family>
bool xreplaceAttribute(Family& family, int dataType, unsigned int index, const void* data, unsigned int length)
{
    if (data == nullptr)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const unsigned int size = xvalueSize(dataType);
    if (size > 0 && length < size)
        return false;

    switch (dataType)
    {
        case X_FIELD_BINARY: return family.binary(index, bytes, length);
        case X_FIELD_UINT8:
        case X_FIELD_ASCII_HEX_BYTE:
        case X_FIELD_QV_BYTE: return family.replace(index, static_cast<unsigned char>(bytes[0]));
        case X_FIELD_UINT16: return family.replace(index, xget<unsigned short>(bytes));
        case X_FIELD_UINT32: return family.replace(index, xget<unsigned int>(bytes));
        case X_FIELD_UINT64: return family.replace(index, xget<unsigned long long>(bytes));
        case X_FIELD_INT8: return family.replace(index, static_cast<signed char>(bytes[0]));
        case X_FIELD_INT16: return family.replace(index, xget<short>(bytes));
        case X_FIELD_INT32:
        case X_FIELD_BOOL_TRUE_FALSE:
        case X_FIELD_BOOL_YES_NO:
        case X_FIELD_BOOL_ON_OFF:
        case X_FIELD_ASCII_INT32:
        case X_FIELD_QV_INT: return family.replace(index, xget<int>(bytes));
        case X_FIELD_QV_DEVICE_ID: return family.replace(index, static_cast<int>(bytes[0]) + 1);
        case X_FIELD_INT64: return family.replace(index, xget<long long>(bytes));
        case X_FIELD_DOUBLE:
        case X_FIELD_ASCII_DOUBLE: return family.replace(index, xget<double>(bytes));
        case X_FIELD_FLOAT: return family.replace(index, xget<float>(bytes));
        case X_FIELD_ASCII:
        case X_FIELD_QUOTED_ASCII:
        case X_FIELD_DOUBLE_QUOTED_ASCII: return family.text(index, reinterpret_cast<const char*>(bytes), xtextLength(bytes, length));
        default: return false;
    }
}

struct XKeyFamily
{
    XDSPGenericParameterID& key;
    template <typename T>
    bool replace(unsigned int index, T value) { return key.XreplaceKeyAttr(index, value); }
    bool binary(unsigned int index, const unsigned char* bytes, unsigned int length) { return key.XreplaceKeyAttr(index, bytes, length); }
    bool text(unsigned int index, const char* bytes, unsigned int length) { return key.XreplaceKeyAttrUTF8(index, bytes, length); }
};

struct XDeviceFamily
{
    XDeviceGenericParameterID& device;
    template <typename T>
    bool replace(unsigned int index, T value) { return device.XreplaceDeviceAttr(index, value); }
    bool binary(unsigned int index, const unsigned char* bytes, unsigned int length) { return device.XreplaceDeviceAttr(index, bytes, length); }
    bool text(unsigned int index, const char* bytes, unsigned int length) { return device.XreplaceDeviceAttrUTF8(index, bytes, length); }
};
} // namespace

bool XGenericMessage::XreplaceParamIDKeyAttribute(XDSPGenericParameterID* parameterID, int dataType, unsigned int index,
                                                  const void* bytes, unsigned int length)
{
    if (parameterID == nullptr)
        return false;
    XKeyFamily family { *parameterID };
    return xreplaceAttribute(family, dataType, index, bytes, length);
}

bool XGenericMessage::XreplaceParamIDDeviceAttribute(XDSPGenericParameterID* parameterID, int dataType,
                                                     unsigned int index, const void* bytes, unsigned int length)
{
    if (parameterID == nullptr)
        return false;
    XDeviceFamily family { *parameterID };
    return xreplaceAttribute(family, dataType, index, bytes, length);
}
