#include "generic/XGenericProxyParamDescription.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericParameterIDDescription.h"
#include "parameter/OrvaneGenericParamType.h"

namespace
{
juce::String xattribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}
} // namespace

bool XwriteGenericHardCodedValue(juce::FileOutputStream* stream, const XGenericHardCodedValue& value)
{
    const juce::String text = XGenericProxyParamDescription::xconvertDataFieldValueToStringValue(
        value.dataType, value.bytes.getData(), static_cast<unsigned int>(value.bytes.getSize()));
    return XXMLUtility::XappendText(stream, "\n<HARDCODE_PARAM_ID" + xattribute("PARAM_KEY_NUM", juce::String(value.paramKeyNumber))
                                                + xattribute("FIELD_D_TYPE", juce::String(value.dataType))
                                                + xattribute("HARDCODED_VALUE", XXMLUtility::XconvertTextForXML(text))
                                                + xattribute("VALUE_WIDTH", juce::String(value.width))
                                                + "></HARDCODE_PARAM_ID>");
}

// ---- Proxy parameter description -----------------------------------------------------------

void XGenericProxyParamDescription::xinterpretStringValueToDataField(const juce::String& text, int dataType,
                                                                     juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (text.isEmpty())
        return;
    if (XisGenericPlainTextType(dataType))
    {
        bytes.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
        return;
    }
    juce::StringArray tokens;
    tokens.addTokens(text, false);
    for (const auto& token : tokens)
    {
        const auto byte = static_cast<unsigned char>(token.getHexValue32() & 0xFF);
        bytes.append(&byte, 1);
    }
}

juce::String XGenericProxyParamDescription::xconvertDataFieldValueToStringValue(int dataType, const void* bytes,
                                                                               unsigned int length)
{
    if (bytes == nullptr || length == 0)
        return {};
    if (XisGenericPlainTextType(dataType))
        return juce::String::fromUTF8(static_cast<const char*>(bytes), static_cast<int>(length));
    return XUtility::XformatHexStringData(bytes, length);
}

bool XGenericProxyParamDescription::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    m_id = XCheckedNumber::XreadIntAttribute(*element, "ID", -1);
    m_keyFields.clearQuick();
    const juce::String keyFields = element->getStringAttribute("KEY_FIELDS");
    if (keyFields.isNotEmpty())
    {
        // The numbers separated by white space: two blanks in a row, or one at either end,
        // separate nothing and name no field.
        juce::StringArray tokens;
        tokens.addTokens(keyFields, false);
        for (const auto& token : tokens)
            if (token.isNotEmpty())
                m_keyFields.add(XCheckedNumber::XreadInt(token));
    }
    m_valueField = XCheckedNumber::XreadIntAttribute(*element, "VALUE_FIELD", -1);
    m_createProxy = element->getStringAttribute("CREATE_PROXY_IF_NEEDED") == "TRUE";
    m_valueBitMask = static_cast<unsigned char>(element->getStringAttribute("VALUE_BIT_MASK").getHexValue32() & 0xFF);
    m_valueBitShift = static_cast<unsigned char>(XCheckedNumber::XreadIntAttribute(*element, "VALUE_BIT_SHIFT", 0));

    m_hardCoded.clearQuick();
    for (auto* child : element->getChildWithTagNameIterator("HARDCODE_PARAM_ID"))
    {
        XGenericHardCodedValue value;
        value.paramKeyNumber = XCheckedNumber::XreadIntAttribute(*child, "PARAM_KEY_NUM", -1);
        value.dataType = XCheckedNumber::XreadIntAttribute(*child, "FIELD_D_TYPE", X_FIELD_UNKNOW_TYPE);
        xinterpretStringValueToDataField(child->getStringAttribute("HARDCODED_VALUE"), value.dataType, value.bytes);
        value.width = static_cast<unsigned int>(value.bytes.getSize());
        if (value.paramKeyNumber >= 0 && value.width > 0)
            m_hardCoded.add(value);
    }
    return true;
}

bool XGenericProxyParamDescription::XupdateXML(juce::FileOutputStream* stream) const
{
    juce::StringArray keyFields;
    for (int field : m_keyFields)
        keyFields.add(juce::String(field));

    juce::String start = "\n<PROCESS_PROXY" + xattribute("ID", juce::String(m_id))
                         + xattribute("KEY_FIELDS", keyFields.joinIntoString(" "))
                         + xattribute("VALUE_FIELD", juce::String(m_valueField));
    if (m_valueBitMask != 0)
        start += xattribute("VALUE_BIT_MASK", "0x" + juce::String::toHexString(static_cast<int>(m_valueBitMask)).paddedLeft('0', 2));
    if (m_valueBitShift != 0)
        start += xattribute("VALUE_BIT_SHIFT", juce::String(static_cast<int>(m_valueBitShift)));
    if (m_createProxy)
        start += xattribute("CREATE_PROXY_IF_NEEDED", "TRUE");
    if (! XXMLUtility::XappendText(stream, start + ">"))
        return false;
    for (const auto& value : m_hardCoded)
        if (! XwriteGenericHardCodedValue(stream, value))
            return false;
    return XXMLUtility::XappendText(stream, "\n</PROCESS_PROXY>");
}

void XGenericProxyParamDescription::XcloneObject(XGenericProxyParamDescription* target) const
{
    if (target != nullptr && target != this)
        *target = *this;
}

void XGenericProxyParamDescription::XinitializeNewProxyParamDescription(
    const juce::OwnedArray<XGenericParameterIDDescription>& keyParams)
{
    const int count = keyParams.size();
    if (count == 0)
        m_keyFields.clearQuick();
    while (m_keyFields.size() < count)
        m_keyFields.add(-1);
    if (m_keyFields.size() > count)
        m_keyFields.removeRange(count, m_keyFields.size() - count);
    for (int i = m_hardCoded.size(); --i >= 0;)
        if (m_hardCoded.getReference(i).paramKeyNumber > count)
            m_hardCoded.remove(i);
}

void XGenericProxyParamDescription::XvalidateMaxFieldNumber(const juce::Array<int>& validFieldNumbers)
{
    if (! validFieldNumbers.contains(m_valueField))
        m_valueField = 0;
    for (auto& field : m_keyFields)
        if (! validFieldNumbers.contains(field))
            field = -1;
}

int XGenericProxyParamDescription::XconvertParamDataTypeToFieldDataType(int paramType)
{
    switch (paramType)
    {
        case X_BINARY:
        case X_BOOL: return X_FIELD_BINARY;
        case X_UINT8: return X_FIELD_UINT8;
        case X_UINT16: return X_FIELD_UINT16;
        case X_UINT32: return X_FIELD_UINT32;
        case X_UINT64: return X_FIELD_UINT64;
        case X_INT8: return X_FIELD_INT8;
        case X_INT16: return X_FIELD_INT16;
        case X_INT32: return X_FIELD_INT32;
        case X_INT64: return X_FIELD_INT64;
        case X_DOUBLE: return X_FIELD_DOUBLE;
        case X_STRING: return X_FIELD_ASCII;
        case X_FLOAT: return X_FIELD_FLOAT;
        default: return X_FIELD_UNKNOW_TYPE;
    }
}

const XGenericHardCodedValue* XGenericProxyParamDescription::XfindHardCodedValue(int paramNumber) const
{
    for (const auto& value : m_hardCoded)
        if (value.paramKeyNumber == paramNumber)
            return &value;
    return nullptr;
}

int XGenericProxyParamDescription::XgetFieldNumberForParam(int paramNumber) const
{
    return juce::isPositiveAndBelow(paramNumber, m_keyFields.size()) ? m_keyFields.getUnchecked(paramNumber) : -1;
}

bool XGenericProxyParamDescription::XgetHCInfoForParam(int paramNumber, juce::String& text, int& width,
                                                       int& dataType) const
{
    if (! juce::isPositiveAndBelow(paramNumber, m_keyFields.size()) || m_keyFields.getUnchecked(paramNumber) != -1)
        return false;
    const auto* value = XfindHardCodedValue(paramNumber);
    if (value == nullptr)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(value->bytes.getData());
    text = XisGenericPlainTextType(value->dataType)
               ? juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), static_cast<int>(value->bytes.getSize()))
               : XUtility::XconvertBinaryDataToDisplayString(bytes, static_cast<int>(value->bytes.getSize()));
    width = static_cast<int>(value->width);
    dataType = value->dataType;
    return true;
}

bool XGenericProxyParamDescription::XsetFieldNumberForValue(int fieldNumber)
{
    m_valueField = fieldNumber;
    return true;
}

bool XGenericProxyParamDescription::XsetValueBitMask(unsigned char mask)
{
    m_valueBitMask = mask;
    return true;
}

bool XGenericProxyParamDescription::XsetValueBitShift(unsigned char shift)
{
    m_valueBitShift = shift;
    return true;
}

bool XGenericProxyParamDescription::XsetCreateProxyIfNotFound(bool create)
{
    m_createProxy = create;
    return true;
}

void XGenericProxyParamDescription::xremoveHardCoded(int paramNumber)
{
    for (int i = m_hardCoded.size(); --i >= 0;)
        if (m_hardCoded.getReference(i).paramKeyNumber == paramNumber)
            m_hardCoded.remove(i);
}

bool XGenericProxyParamDescription::XsetFieldNumberForParam(int paramNumber, int fieldNumber)
{
    if (! juce::isPositiveAndBelow(paramNumber, m_keyFields.size()))
        return false;
    m_keyFields.set(paramNumber, fieldNumber);
    xremoveHardCoded(paramNumber);
    return true;
}

bool XGenericProxyParamDescription::XsetHCInfoForParam(int paramNumber, const juce::String& text, int dataType)
{
    if (! juce::isPositiveAndBelow(paramNumber, m_keyFields.size()))
        return false;
    m_keyFields.set(paramNumber, -1);

    XGenericHardCodedValue value;
    value.paramKeyNumber = paramNumber;
    value.dataType = dataType;
    xinterpretStringValueToDataField(text, dataType, value.bytes);
    value.width = static_cast<unsigned int>(value.bytes.getSize());

    for (auto& existing : m_hardCoded)
        if (existing.paramKeyNumber == paramNumber)
        {
            existing = value;
            return true;
        }
    m_hardCoded.add(value);
    return true;
}

bool XGenericProxyParamDescription::XclearSettingForParam(int paramNumber)
{
    if (! juce::isPositiveAndBelow(paramNumber, m_keyFields.size()))
        return false;
    m_keyFields.set(paramNumber, -1);
    xremoveHardCoded(paramNumber);
    return true;
}

// ---- Proxy field description ---------------------------------------------------------------

bool XGenericProxyFieldDescription::XloadXML(const juce::XmlElement* element)
{
    m_hardCoded.clearQuick();
    if (element == nullptr)
        return true;

    for (auto* child : element->getChildWithTagNameIterator("HARDCODE_PARAM_ID"))
    {
        XGenericHardCodedValue value;
        value.paramKeyNumber = XCheckedNumber::XreadIntAttribute(*child, "PARAM_KEY_NUM", -1);
        value.dataType = XCheckedNumber::XreadIntAttribute(*child, "FIELD_D_TYPE", X_FIELD_UNKNOW_TYPE);
        const int width = XCheckedNumber::XreadIntAttribute(*child, "VALUE_WIDTH", -1);
        const juce::String text = child->getStringAttribute("HARDCODED_VALUE");

        if (XisGenericPlainTextType(value.dataType))
        {
            if (width > C_maxValueWidth)
            {
                XLogger::Xlog(XLOG_ERROR, "XGenericProxyFieldDescription::XloadXML: VALUE_WIDTH too large, entry dropped:"
                                              + juce::String(width));
                continue;
            }
            if (width > 0 && text.isNotEmpty())
            {
                // The text fills the width from the start; a shorter text is padded with zero
                // bytes, so the key attribute never takes bytes that were not given.
                value.bytes.setSize(static_cast<size_t>(width), true);
                value.bytes.copyFrom(text.toRawUTF8(), 0,
                                     juce::jmin(static_cast<size_t>(width), text.getNumBytesAsUTF8()));
                value.width = static_cast<unsigned int>(width);
            }
        }
        else
        {
            XGenericProxyParamDescription::xinterpretStringValueToDataField(text, value.dataType, value.bytes);
            value.width = static_cast<unsigned int>(value.bytes.getSize());
        }

        if (value.paramKeyNumber >= 0 && value.bytes.getSize() > 0 && value.width > 0)
            m_hardCoded.add(value);
    }
    return true;
}

bool XGenericProxyFieldDescription::XupdateXML(juce::FileOutputStream* stream) const
{
    if (! XXMLUtility::XappendText(stream, "\n<FIELD_PROXY>"))
        return false;
    for (const auto& value : m_hardCoded)
        if (! XwriteGenericHardCodedValue(stream, value))
            return false;
    return XXMLUtility::XappendText(stream, "\n</FIELD_PROXY>");
}

void XGenericProxyFieldDescription::XcloneObject(XGenericProxyFieldDescription* target) const
{
    if (target != nullptr && target != this)
        target->m_hardCoded = m_hardCoded;
}
