#include "parameter/XDeviceGenericParameterID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <cstring>

#if JUCE_BIG_ENDIAN
#error "attribute buffers hold numbers in the little-endian order of the board's processor"
#endif

namespace
{
unsigned int xroundUp4(unsigned int length)
{
    return (length + 3u) & ~3u;
}

/** The leading decimal number of a text (blanks skipped, an optional sign), modulo 2^64, so that
    every integer type reads its width from it by plain truncation, the way a 32-bit reader
    wraps, and an unsigned 64-bit value above the largest signed one comes back unchanged. */
juce::uint64 xreadWrapping(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    juce::uint64 value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = value * 10 + static_cast<juce::uint64>(c - '0');
    return negative ? 0 - value : value;
}

template <typename T>
T xload(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
} // namespace

// ---- Attribute buffer ----------------------------------------------------------------------

XGenericAttributeBuffer::XGenericAttributeBuffer()
    : m_buffer(C_growthStep, true)
{
}

unsigned int XGenericAttributeBuffer::xposition(unsigned int index) const
{
    return index < m_count ? m_positions.getUnchecked(static_cast<int>(index)) : 0;
}

unsigned int XGenericAttributeBuffer::xvalueLength(unsigned int index) const
{
    return index < m_count ? m_valueLengths.getUnchecked(static_cast<int>(index)) : 0;
}

unsigned int XGenericAttributeBuffer::xslotLength(unsigned int index) const
{
    return index < m_count ? m_slotLengths.getUnchecked(static_cast<int>(index)) : 0;
}

void XGenericAttributeBuffer::xensure(unsigned int needed)
{
    if (m_used + needed <= m_capacity)
        return;
    unsigned int capacity = m_capacity;
    while (m_used + needed > capacity)
        capacity += C_growthStep;
    juce::HeapBlock<unsigned char> grown(capacity, true);
    std::memcpy(grown.get(), m_buffer.get(), m_used);
    m_buffer.swapWith(grown);
    m_capacity = capacity;
}

void XGenericAttributeBuffer::xrecomputePositions()
{
    unsigned int position = 0;
    for (int i = 0; i < static_cast<int>(m_count); ++i)
    {
        m_positions.set(i, position);
        position += m_slotLengths.getUnchecked(i);
    }
}

int XGenericAttributeBuffer::xadd(int type, const void* bytes, unsigned int length)
{
    if (bytes == nullptr)
        length = 0;
    const unsigned int slot = xroundUp4(length);
    xensure(slot);
    const unsigned int position = m_used;
    if (slot > 0)
    {
        std::memcpy(m_buffer.get() + position, bytes, length);
        std::memset(m_buffer.get() + position + length, 0, slot - length);
    }
    m_types.add(type);
    m_positions.add(position);
    m_valueLengths.add(length);
    m_slotLengths.add(slot);
    m_used += slot;
    return static_cast<int>(m_count++);
}

bool XGenericAttributeBuffer::xreplaceFixed(unsigned int index, int type, const void* bytes, unsigned int length)
{
    if (index >= m_count || xtype(index) != type || xvalueLength(index) != length)
        return false;
    std::memcpy(m_buffer.get() + xposition(index), bytes, length);
    return true;
}

bool XGenericAttributeBuffer::xreplaceVariable(unsigned int index, int type, const void* bytes, unsigned int length)
{
    if (index >= m_count || xtype(index) != type)
        return false;
    if (bytes == nullptr)
        length = 0;

    const int i = static_cast<int>(index);
    const unsigned int start = m_positions.getUnchecked(i);
    const unsigned int oldSlot = m_slotLengths.getUnchecked(i);
    const unsigned int newSlot = xroundUp4(length);

    if (newSlot != oldSlot)
    {
        if (newSlot > oldSlot)
            xensure(newSlot - oldSlot);
        const unsigned int tail = m_used - (start + oldSlot);
        std::memmove(m_buffer.get() + start + newSlot, m_buffer.get() + start + oldSlot, tail);
        m_used = m_used - oldSlot + newSlot;
        for (int later = i + 1; later < static_cast<int>(m_count); ++later)
            m_positions.set(later, m_positions.getUnchecked(later) - oldSlot + newSlot);
        // What the tail left behind past the new used length is no longer in use; it is
        // cleared so that a later append finds the same zeros as a fresh buffer.
        if (newSlot < oldSlot)
            std::memset(m_buffer.get() + m_used, 0, oldSlot - newSlot);
    }

    if (length > 0)
        std::memcpy(m_buffer.get() + start, bytes, length);
    if (newSlot > length)
        std::memset(m_buffer.get() + start + length, 0, newSlot - length);
    m_valueLengths.set(i, length);
    m_slotLengths.set(i, newSlot);
    return true;
}

bool XGenericAttributeBuffer::xreadFixed(unsigned int index, int type, void* out, unsigned int length) const
{
    if (index >= m_count || xtype(index) != type || xvalueLength(index) != length)
        return false;
    std::memcpy(out, m_buffer.get() + xposition(index), length);
    return true;
}

bool XGenericAttributeBuffer::xreadVariable(unsigned int index, int type, const unsigned char** bytes,
                                            unsigned int& length) const
{
    if (index >= m_count || xtype(index) != type)
        return false;
    if (bytes != nullptr)
        *bytes = m_buffer.get() + xposition(index);
    length = xvalueLength(index);
    return true;
}

void XGenericAttributeBuffer::xclear()
{
    m_used = 0;
    m_count = 0;
    m_types.clearQuick();
    m_positions.clearQuick();
    m_valueLengths.clearQuick();
    m_slotLengths.clearQuick();
}

void XGenericAttributeBuffer::xcopyFrom(const XGenericAttributeBuffer& source)
{
    if (&source == this)
        return;
    if (m_capacity != source.m_capacity)
    {
        m_buffer.allocate(source.m_capacity, false);
        m_capacity = source.m_capacity;
    }
    std::memcpy(m_buffer.get(), source.m_buffer.get(), m_capacity);
    m_used = source.m_used;
    m_types = source.m_types;
    m_valueLengths = source.m_valueLengths;
    m_slotLengths = source.m_slotLengths;
    m_count = source.m_count;
    m_positions.clearQuick();
    m_positions.insertMultiple(0, 0u, static_cast<int>(m_count));
    xrecomputePositions();
}

void XGenericAttributeBuffer::xloadXML(const juce::XmlElement* element, const char* childTag)
{
    xclear();
    if (element == nullptr)
        return;

    for (auto* child : element->getChildWithTagNameIterator(childTag))
    {
        const int type = XCheckedNumber::XreadIntAttribute(*child, "T", 0);
        const juce::String text = child->getStringAttribute("V");
        const juce::uint64 integer = xreadWrapping(text);

        switch (type)
        {
            case X_BINARY:
            {
                // Without a string per piece: a long value of a peer's file would take some 45
                // bytes of the heap for every two bytes of its text.
                juce::MemoryBlock bytes;
                XUtility::XreadHexTokenBytes(text, bytes);
                xadd(type, bytes.getData(), static_cast<unsigned int>(bytes.getSize()));
                break;
            }
            case X_UINT8:
            case X_INT8:
            {
                const auto v = static_cast<unsigned char>(integer);
                xadd(type, &v, 1);
                break;
            }
            case X_UINT16:
            case X_INT16:
            {
                const auto v = static_cast<unsigned short>(integer);
                xadd(type, &v, 2);
                break;
            }
            case X_UINT32:
            case X_INT32:
            {
                const auto v = static_cast<unsigned int>(integer);
                xadd(type, &v, 4);
                break;
            }
            case X_UINT64:
            case X_INT64:
                xadd(type, &integer, 8);
                break;
            case X_DOUBLE:
            {
                const double v = XCheckedNumber::XreadDouble(text);
                xadd(type, &v, 8);
                break;
            }
            case X_FLOAT:
            {
                const auto v = static_cast<float>(XCheckedNumber::XreadDouble(text));
                xadd(type, &v, 4);
                break;
            }
            case X_BOOL:
            {
                const unsigned char v = text == "TRUE" ? 1 : 0;
                xadd(type, &v, 1);
                break;
            }
            case X_STRING:
                xadd(type, text.toRawUTF8(), static_cast<unsigned int>(text.getNumBytesAsUTF8()));
                break;
            default:
                // Kept and counted with its tag, so that indexes stay those of the document.
                xadd(type, nullptr, 0);
                break;
        }
    }
}

juce::String XGenericAttributeBuffer::xvalueText(unsigned int index) const
{
    if (index >= m_count)
        return {};
    const unsigned char* p = m_buffer.get() + xposition(index);
    const unsigned int length = xvalueLength(index);

    switch (xtype(index))
    {
        case X_BINARY: return XUtility::XformatHexStringData(p, length);
        case X_UINT8: return length == 1 ? juce::String(static_cast<int>(p[0])) : juce::String();
        case X_UINT16: return length == 2 ? juce::String(static_cast<int>(xload<juce::uint16>(p))) : juce::String();
        case X_UINT32: return length == 4 ? juce::String(xload<juce::uint32>(p)) : juce::String();
        case X_UINT64: return length == 8 ? juce::String(xload<juce::uint64>(p)) : juce::String();
        case X_INT8: return length == 1 ? juce::String(static_cast<int>(static_cast<signed char>(p[0]))) : juce::String();
        case X_INT16: return length == 2 ? juce::String(static_cast<int>(xload<juce::int16>(p))) : juce::String();
        case X_INT32: return length == 4 ? juce::String(xload<juce::int32>(p)) : juce::String();
        case X_INT64: return length == 8 ? juce::String(xload<juce::int64>(p)) : juce::String();
        case X_DOUBLE: return length == 8 ? juce::String(xload<double>(p)) : juce::String();
        case X_FLOAT: return length == 4 ? juce::String(xload<float>(p)) : juce::String();
        case X_BOOL: return length == 1 ? juce::String(p[0] != 0 ? "TRUE" : "FALSE") : juce::String();
        case X_STRING: return juce::String::fromUTF8(reinterpret_cast<const char*>(p), static_cast<int>(length));
        default: return {};
    }
}

bool XGenericAttributeBuffer::xwriteXML(juce::FileOutputStream* stream, const char* childTag, bool keyForm) const
{
    for (unsigned int i = 0; i < m_count; ++i)
    {
        juce::String value = xvalueText(i);
        if (xtype(i) == X_STRING)
            value = XXMLUtility::XconvertTextForXML(value);

        juce::String line = juce::String("\n<") + childTag + " ";
        if (keyForm)
            line += "T=\"" + juce::String(xtype(i)) + "\" V=\"" + value + "\" ";
        else
            line += XDeviceGenericParameterIDConstants::C_attrTypeTag + juce::String(xtype(i)) + "\""
                    + XDeviceGenericParameterIDConstants::C_attrValueTag + value + "\"";
        line += juce::String("> </") + childTag + ">";
        if (! XXMLUtility::XappendText(stream, line))
            return false;
    }
    return true;
}

// ---- Device attributes ---------------------------------------------------------------------

const juce::String XDeviceGenericParameterID::C_paramTypeName[X_PARAM_TYPE_MAX] = {
    "Unknown",
    "Binary Data (Hex)",
    "Unsigned 8 bit Integer",
    "Unsigend 16 bit Integer",
    "Unsigned 32 bit Integer",
    "Unsigned 64 bit Integer",
    "Signed 8 bit Integer",
    "Signed 16 bit Integer",
    "Signed 32 bit Integer",
    "Signed 64 bit Integer",
    "Double",
    "Boolean (0/1)",
    "String",
    "Float 32 bit",
};

#define X_DEVICE_ATTR_FIXED(Type, Tag)                                                                \
    int XDeviceGenericParameterID::XaddDeviceAttr(Type value)                                          \
    {                                                                                                  \
        return m_deviceAttributes.xadd(Tag, &value, sizeof(Type));                                     \
    }                                                                                                  \
    bool XDeviceGenericParameterID::XreplaceDeviceAttr(unsigned int index, Type value)                 \
    {                                                                                                  \
        return m_deviceAttributes.xreplaceFixed(index, Tag, &value, sizeof(Type));                     \
    }                                                                                                  \
    bool XDeviceGenericParameterID::XreadDeviceAttr(unsigned int index, Type& value) const             \
    {                                                                                                  \
        return m_deviceAttributes.xreadFixed(index, Tag, &value, sizeof(Type));                        \
    }

X_DEVICE_ATTR_FIXED(unsigned char, X_UINT8)
X_DEVICE_ATTR_FIXED(unsigned short, X_UINT16)
X_DEVICE_ATTR_FIXED(unsigned int, X_UINT32)
X_DEVICE_ATTR_FIXED(unsigned long long, X_UINT64)
X_DEVICE_ATTR_FIXED(signed char, X_INT8)
X_DEVICE_ATTR_FIXED(short, X_INT16)
X_DEVICE_ATTR_FIXED(int, X_INT32)
X_DEVICE_ATTR_FIXED(long long, X_INT64)
X_DEVICE_ATTR_FIXED(double, X_DOUBLE)
X_DEVICE_ATTR_FIXED(float, X_FLOAT)
#undef X_DEVICE_ATTR_FIXED

int XDeviceGenericParameterID::XaddDeviceAttr(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return m_deviceAttributes.xadd(X_BOOL, &byte, 1);
}

bool XDeviceGenericParameterID::XreplaceDeviceAttr(unsigned int index, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return m_deviceAttributes.xreplaceFixed(index, X_BOOL, &byte, 1);
}

bool XDeviceGenericParameterID::XreadDeviceAttr(unsigned int index, bool& value) const
{
    unsigned char byte = 0;
    if (! m_deviceAttributes.xreadFixed(index, X_BOOL, &byte, 1))
        return false;
    value = byte != 0;
    return true;
}

int XDeviceGenericParameterID::XaddDeviceAttr(const unsigned char* bytes, unsigned int length)
{
    return m_deviceAttributes.xadd(X_BINARY, bytes, length);
}

bool XDeviceGenericParameterID::XreplaceDeviceAttr(unsigned int index, const unsigned char* bytes, unsigned int length)
{
    return m_deviceAttributes.xreplaceVariable(index, X_BINARY, bytes, length);
}

bool XDeviceGenericParameterID::XreadDeviceAttr(unsigned int index, const unsigned char** bytes,
                                                unsigned int& length) const
{
    return m_deviceAttributes.xreadVariable(index, X_BINARY, bytes, length);
}

int XDeviceGenericParameterID::XaddDeviceAttr(const juce::String& value)
{
    return m_deviceAttributes.xadd(X_STRING, value.toRawUTF8(), static_cast<unsigned int>(value.getNumBytesAsUTF8()));
}

bool XDeviceGenericParameterID::XreplaceDeviceAttr(unsigned int index, const juce::String& value)
{
    return m_deviceAttributes.xreplaceVariable(index, X_STRING, value.toRawUTF8(),
                                               static_cast<unsigned int>(value.getNumBytesAsUTF8()));
}

bool XDeviceGenericParameterID::XreadDeviceAttr(unsigned int index, juce::String& value) const
{
    const unsigned char* bytes = nullptr;
    unsigned int length = 0;
    if (! m_deviceAttributes.xreadVariable(index, X_STRING, &bytes, length))
        return false;
    value = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
    return true;
}

void XDeviceGenericParameterID::XcopyFromDeviceIDObject(const XDeviceGenericParameterID* source)
{
    if (source != nullptr)
        m_deviceAttributes.xcopyFrom(source->m_deviceAttributes);
}

bool XDeviceGenericParameterID::XloadDeviceParamXMLAttribute(const juce::XmlElement* element)
{
    m_deviceAttributes.xloadXML(element, "DEV_ATTR");
    return true;
}

bool XDeviceGenericParameterID::XupdateDeviceParamXML(juce::FileOutputStream* stream) const
{
    return m_deviceAttributes.xwriteXML(stream, "DEV_ATTR", false);
}

void XDeviceGenericParameterID::XdumpParameter() const
{
    XUtility::XdumpBuffer("Parameter Other Value:", m_deviceAttributes.xdata(), m_deviceAttributes.xused());
}
