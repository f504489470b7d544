#include "generic/XGenericFieldDescription.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericProxyParamDescription.h"
#include "generic/XGenericValueText.h"
#include "parameter/XGenericValueTable.h"

namespace
{
juce::String xattribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}

bool xisTrue(const juce::XmlElement& element, const char* name)
{
    return element.getStringAttribute(name) == "TRUE";
}

bool xisTextType(int type)
{
    return type >= X_FIELD_ASCII && type <= X_FIELD_ASCII_INT32;
}

template <typename T>
void xstore(juce::MemoryBlock& block, T value)
{
    block.replaceAll(&value, sizeof(T));
}
} // namespace

XGenericFieldDescription::XGenericFieldDescription() = default;
XGenericFieldDescription::~XGenericFieldDescription() = default;

// ---- XML -----------------------------------------------------------------------------------

bool XGenericFieldDescription::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    m_id = static_cast<unsigned char>(XCheckedNumber::XreadIntAttribute(*element, "ID", 0));
    m_keySource = xisTrue(*element, "IS_KEY");
    m_deviceKeySource = xisTrue(*element, "IS_DEVICE_KEY");
    m_valueSource = xisTrue(*element, "IS_VALUE");
    m_proxySource = xisTrue(*element, "IS_PROXY");
    m_dynamicUDPPortSource = xisTrue(*element, "IS_DYNAMIC_UDP_PORT");
    m_sequenceNumberSource = xisTrue(*element, "IS_SEQUENCE_NUMBER");
    m_parameterNumber = static_cast<signed char>(XCheckedNumber::XreadIntAttribute(*element, "PARAM_NUM", -1));
    m_width = XCheckedNumber::XreadIntAttribute(*element, "WIDTH", -1);
    m_littleEndian = xisTrue(*element, "BYTE_ORDER_LE");
    m_fixedWidth = m_width > 0;
    m_writeTerm = xisTrue(*element, "WRITE_TERM");
    m_readTerm = xisTrue(*element, "READ_TERM");
    m_termByte = static_cast<unsigned char>(element->getStringAttribute("TERM_BYTE").getHexValue32() & 0xFF);
    m_stringFormat = element->getStringAttribute("STR_FORMAT");
    m_dataType = XCheckedNumber::XreadIntAttribute(*element, "FIELD_D_TYPE", X_FIELD_UNKNOW_TYPE);
    m_numDecimal = XCheckedNumber::XreadIntAttribute(*element, "VALUE_NUM_DEC", 0);
    m_checksumType = XCheckedNumber::XreadIntAttribute(*element, "CS_TYPE", 0);
    m_inChecksum = xisTrue(*element, "CS_REQ");
    m_validate = xisTrue(*element, "VALIDATE");
    m_stringTableID = XCheckedNumber::XreadIntAttribute(*element, "STRING_LOOKUP_TABLE", -1);

    const juce::String defined = element->getStringAttribute("DEFINED_V");
    if (defined.isNotEmpty())
        XsetupDataValue(defined);

    if (m_proxySource)
        if (auto* proxy = element->getChildByName("FIELD_PROXY"))
            xcreateProxyData()->XloadXML(proxy);
    return true;
}

bool XGenericFieldDescription::XupdateXML(juce::FileOutputStream* stream) const
{
    juce::String text = "\n<FIELD" + xattribute("ID", juce::String(static_cast<int>(m_id)));
    const std::pair<const char*, bool> sources[] = {
        { "IS_KEY", m_keySource },
        { "IS_DEVICE_KEY", m_deviceKeySource },
        { "IS_VALUE", m_valueSource },
        { "IS_PROXY", m_proxySource },
        { "IS_DYNAMIC_UDP_PORT", m_dynamicUDPPortSource },
        { "IS_SEQUENCE_NUMBER", m_sequenceNumberSource },
    };
    for (const auto& source : sources)
        if (source.second)
            text += xattribute(source.first, "TRUE");
    if ((m_keySource || m_deviceKeySource) && m_parameterNumber >= 0)
        text += xattribute("PARAM_NUM", juce::String(static_cast<int>(m_parameterNumber)));
    if (m_width != -1)
        text += xattribute("WIDTH", juce::String(m_width));
    if (m_littleEndian)
        text += xattribute("BYTE_ORDER_LE", "TRUE");
    const bool variableText = xisTextType(m_dataType) && ! m_fixedWidth;
    if (variableText && m_writeTerm)
        text += xattribute("WRITE_TERM", "TRUE");
    if (variableText && m_readTerm)
        text += xattribute("READ_TERM", "TRUE");
    if (variableText)
        text += xattribute("TERM_BYTE", juce::String::toHexString(static_cast<int>(m_termByte)).paddedLeft('0', 2));
    if (m_stringFormat.isNotEmpty())
        text += xattribute("STR_FORMAT", XXMLUtility::XconvertTextForXML(m_stringFormat));
    text += xattribute("FIELD_D_TYPE", juce::String(m_dataType));
    if (m_inChecksum)
        text += xattribute("CS_REQ", "TRUE");
    // A covered field adds its bytes to the running value its own CS_TYPE names; dropping the
    // type of a covered field would make a saved CRC protocol sum its bytes after the next load.
    if (m_dataType == X_FIELD_CHECKSUM || m_inChecksum)
        text += xattribute("CS_TYPE", juce::String(m_checksumType));
    if (m_numDecimal != 0)
        text += xattribute("VALUE_NUM_DEC", juce::String(m_numDecimal));
    if (m_validate)
        text += xattribute("VALIDATE", "TRUE");
    if (m_stringTableID >= 0)
        text += xattribute("STRING_LOOKUP_TABLE", juce::String(m_stringTableID));
    if (m_definedValueText.isNotEmpty())
        text += xattribute("DEFINED_V", XXMLUtility::XconvertTextForXML(m_definedValueText));

    if (! XXMLUtility::XappendText(stream, text + ">"))
        return false;
    if (m_proxySource && m_proxyField != nullptr && ! m_proxyField->XupdateXML(stream))
        return false;
    return XXMLUtility::XappendText(stream, "</FIELD>");
}

void XGenericFieldDescription::XcloneObject(XGenericFieldDescription* target) const
{
    if (target == nullptr || target == this)
        return;
    target->m_id = m_id;
    target->m_keySource = m_keySource;
    target->m_deviceKeySource = m_deviceKeySource;
    target->m_valueSource = m_valueSource;
    target->m_hardCoded = m_hardCoded;
    target->m_proxySource = m_proxySource;
    target->m_dynamicUDPPortSource = m_dynamicUDPPortSource;
    target->m_sequenceNumberSource = m_sequenceNumberSource;
    target->m_parameterNumber = m_parameterNumber;
    target->m_fixedWidth = m_fixedWidth;
    target->m_width = m_width;
    target->m_littleEndian = m_littleEndian;
    target->m_writeTerm = m_writeTerm;
    target->m_readTerm = m_readTerm;
    target->m_termByte = m_termByte;
    target->m_stringFormat = m_stringFormat;
    target->m_dataType = m_dataType;
    target->m_numDecimal = m_numDecimal;
    target->m_inChecksum = m_inChecksum;
    target->m_checksumType = m_checksumType;
    target->m_validate = m_validate;
    target->m_stringTableID = m_stringTableID;
    target->m_definedValueText = m_definedValueText;
    target->m_definedValue.reset();
    target->m_proxyField.reset();
    if (m_proxyField != nullptr)
        m_proxyField->XcloneObject(target->xcreateProxyData());
    target->m_stringTable = nullptr;
    if (m_definedValueText.isNotEmpty())
        target->XsetupDataValue(m_definedValueText);
}

void XGenericFieldDescription::XupdateStringLookupTableReference(const juce::HashMap<int, XGenericStringToValueTable*>& tables)
{
    m_stringTable = (m_stringTableID >= 0 && tables.contains(m_stringTableID)) ? tables[m_stringTableID] : nullptr;
}

// ---- Sources -------------------------------------------------------------------------------

void XGenericFieldDescription::xclearSources()
{
    m_keySource = false;
    m_deviceKeySource = false;
    m_valueSource = false;
    m_hardCoded = false;
    m_proxySource = false;
    m_dynamicUDPPortSource = false;
    m_sequenceNumberSource = false;
    m_validate = false;
}

void XGenericFieldDescription::xleaveChecksumType(int dataType)
{
    if (m_dataType == X_FIELD_CHECKSUM)
        m_dataType = dataType;
}

void XGenericFieldDescription::XsetFieldSourceAsUIKey()
{
    xclearSources();
    m_keySource = true;
    xleaveChecksumType(X_FIELD_UNKNOW_TYPE);
    XclearDataValue();
}

void XGenericFieldDescription::XsetFieldSourceAsDeviceKey()
{
    xclearSources();
    m_deviceKeySource = true;
    xleaveChecksumType(X_FIELD_UNKNOW_TYPE);
    XclearDataValue();
}

void XGenericFieldDescription::XsetFieldSourceAsHardcodeValue()
{
    xclearSources();
    m_hardCoded = true;
    if (m_dataType == X_FIELD_CHECKSUM)
        XsetFieldDataType(X_FIELD_BINARY);
}

void XGenericFieldDescription::XsetFieldSourceAsDSPValue()
{
    xclearSources();
    m_valueSource = true;
    xleaveChecksumType(X_FIELD_UNKNOW_TYPE);
    XclearDataValue();
}

void XGenericFieldDescription::XsetFieldSourceAsProxy()
{
    xclearSources();
    m_proxySource = true;
    xleaveChecksumType(X_FIELD_UNKNOW_TYPE);
    XclearDataValue();
}

void XGenericFieldDescription::XsetFieldSourceAsDynamicUDPPort()
{
    xclearSources();
    m_dynamicUDPPortSource = true;
    xleaveChecksumType(X_FIELD_UNKNOW_TYPE);
    XclearDataValue();
}

void XGenericFieldDescription::XsetFieldSourceAsSequenceNumber()
{
    xclearSources();
    m_sequenceNumberSource = true;
    xleaveChecksumType(X_FIELD_UNKNOW_TYPE);
    XclearDataValue();
}

void XGenericFieldDescription::XsetFieldSourceAsCheckSum()
{
    xclearSources();
    XclearDataValue();
    if (m_dataType != X_FIELD_CHECKSUM)
        XsetFieldDataType(X_FIELD_CHECKSUM);
}

void XGenericFieldDescription::XsetFieldSourceAsIncomingValidate()
{
    xclearSources();
    m_hardCoded = true;
    m_sequenceNumberSource = true;
    m_validate = true;
}

void XGenericFieldDescription::XsetFieldSourceAsIncomingUnspecified()
{
    xclearSources();
    m_sequenceNumberSource = true;
    XclearDataValue();
}

// ---- Type, width and defined value ---------------------------------------------------------

void XGenericFieldDescription::XsetFieldDataType(int dataType)
{
    m_dataType = dataType;
    switch (dataType)
    {
        case X_FIELD_BINARY:
        case X_FIELD_UINT8:
        case X_FIELD_INT8:
        case X_FIELD_QV_BYTE:
        case X_FIELD_QV_DEVICE_ID:
        case X_FIELD_ASCII:
        case X_FIELD_QUOTED_ASCII:
        case X_FIELD_DOUBLE_QUOTED_ASCII:
        case X_FIELD_ASCII_HEX_BYTE:
        case X_FIELD_ASCII_DOUBLE:
        case X_FIELD_ASCII_INT32: XsetFieldLength(true, 1); break;
        case X_FIELD_UINT16:
        case X_FIELD_INT16: XsetFieldLength(true, 2); break;
        case X_FIELD_UINT32:
        case X_FIELD_INT32:
        case X_FIELD_FLOAT:
        case X_FIELD_QV_INT: XsetFieldLength(true, 4); break;
        case X_FIELD_UINT64:
        case X_FIELD_INT64:
        case X_FIELD_DOUBLE: XsetFieldLength(true, 8); break;
        case X_FIELD_BOOL_TRUE_FALSE:
        case X_FIELD_BOOL_YES_NO:
        case X_FIELD_BOOL_ON_OFF: XsetFieldLength(false, -1); break;
        case X_FIELD_CHECKSUM:
            XsetFieldSourceAsCheckSum();
            XsetCheckSumType(m_checksumType);
            break;
        default: break;
    }

    juce::String error;
    if (m_hardCoded && ! XvalidateDataValue(m_definedValueText, error))
        XsetupDataValue("0");
    else
        XsetupDataValue(m_definedValueText);
}

void XGenericFieldDescription::XsetFieldLength(bool fixedWidth, int width)
{
    m_fixedWidth = fixedWidth;
    m_width = fixedWidth ? width : -1;
}

void XGenericFieldDescription::XsetFieldTermByte(unsigned char termByte, bool readTerm, bool writeTerm)
{
    m_termByte = termByte;
    m_readTerm = readTerm;
    m_writeTerm = readTerm ? false : writeTerm;
}

void XGenericFieldDescription::XsetCheckSumType(int checksumType)
{
    m_checksumType = checksumType;
    if (checksumType == X_CHECKSUM_SUM || checksumType == X_CHECKSUM_SUM_MOD96 || checksumType == X_CHECKSUM_XOR)
        XsetFieldLength(true, 1);
    else if (checksumType == X_CHECKSUM_CRC16)
        XsetFieldLength(true, 2);
}

void XGenericFieldDescription::XsetParameterNumber(signed char number)
{
    if (m_keySource || m_deviceKeySource)
        m_parameterNumber = number;
}

void XGenericFieldDescription::XsetupDataValue(const juce::String& text)
{
    m_definedValue.reset();
    if (text.isNotEmpty())
    {
        switch (m_dataType)
        {
            case X_FIELD_BINARY: XGenericValueText::XparseHexTokens(text, m_definedValue); break;
            case X_FIELD_UINT8:
            case X_FIELD_INT8:
            case X_FIELD_ASCII_HEX_BYTE: xstore(m_definedValue, static_cast<juce::uint8>(XCheckedNumber::XreadInt(text))); break;
            case X_FIELD_UINT16:
            case X_FIELD_INT16: xstore(m_definedValue, static_cast<juce::uint16>(XCheckedNumber::XreadInt(text))); break;
            case X_FIELD_UINT32:
            case X_FIELD_INT32: xstore(m_definedValue, static_cast<juce::uint32>(XCheckedNumber::XreadInt64(text))); break;
            case X_FIELD_ASCII_INT32: xstore(m_definedValue, static_cast<juce::uint32>(XCheckedNumber::XreadInt(text))); break;
            case X_FIELD_UINT64:
            case X_FIELD_INT64: xstore(m_definedValue, static_cast<juce::int64>(XCheckedNumber::XreadInt64(text))); break;
            case X_FIELD_DOUBLE:
            case X_FIELD_ASCII_DOUBLE: xstore(m_definedValue, XCheckedNumber::XreadDouble(text)); break;
            case X_FIELD_FLOAT: xstore(m_definedValue, static_cast<float>(XCheckedNumber::XreadDouble(text))); break;
            case X_FIELD_BOOL_TRUE_FALSE: xstore(m_definedValue, static_cast<juce::int32>(text.equalsIgnoreCase("TRUE") ? 1 : 0)); break;
            case X_FIELD_BOOL_YES_NO: xstore(m_definedValue, static_cast<juce::int32>(text.equalsIgnoreCase("YES") ? 1 : 0)); break;
            case X_FIELD_BOOL_ON_OFF: xstore(m_definedValue, static_cast<juce::int32>(text.equalsIgnoreCase("ON") ? 1 : 0)); break;
            case X_FIELD_ASCII:
            case X_FIELD_QUOTED_ASCII:
            case X_FIELD_DOUBLE_QUOTED_ASCII: m_definedValue.append(text.toRawUTF8(), text.getNumBytesAsUTF8()); break;
            default: break;
        }
    }
    m_hardCoded = m_definedValue.getSize() > 0;
    m_definedValueText = m_hardCoded ? text : juce::String();
}

void XGenericFieldDescription::XsetDataSizeToFieldWidth()
{
    XsetFieldLength(true, static_cast<int>(m_definedValue.getSize()));
}

bool XGenericFieldDescription::XvalidateDataValue(const juce::String& text, juce::String& error) const
{
    using namespace XGenericValueText;
    switch (m_dataType)
    {
        case X_FIELD_BINARY:
            if (XUtility::XisHexStringWithSpace(text))
                return true;
            error = "Value contains non hex data. Proper format should be space separated Hex value \"FF FF FF\"";
            return false;
        case X_FIELD_UINT8:
        case X_FIELD_ASCII_HEX_BYTE:
            return XcheckDecimalRange(text, 0, 255, "Value cannot be less than 0.", "Value cannot be greater than 255.", error);
        case X_FIELD_UINT16:
            return XcheckDecimalRange(text, 0, 65535, "Value cannot be less than 0.", "Value cannot be greater than 65536.", error);
        case X_FIELD_UINT32:
            return XcheckDecimalRange(text, 0, 4294967295ll, "Value cannot be less than 0.",
                                      "Value cannot be greater than 4294967296.", error);
        case X_FIELD_INT8:
            return XcheckDecimalRange(text, -128, 127, "Value cannot be less than -128.", "Value cannot be greater than 127.", error);
        case X_FIELD_INT16:
            return XcheckDecimalRange(text, -32768, 32767, "Value cannot be less than -32768.",
                                      "Value cannot be greater than 32768.", error);
        case X_FIELD_INT32:
        case X_FIELD_ASCII_INT32:
            return XcheckDecimalRange(text, -2147483648ll, 2147483647ll, "Value cannot be less than -2147483648.",
                                      "Value cannot be greater than 2147483648.", error);
        case X_FIELD_UINT64:
        case X_FIELD_INT64:
            if (XisDecimal(text))
                return true;
            error = "Value contain non-decimal characters.";
            return false;
        case X_FIELD_DOUBLE:
        case X_FIELD_FLOAT:
        case X_FIELD_ASCII_DOUBLE:
            if (XisNumber(text))
                return true;
            error = "Value contain non-double value characters.";
            return false;
        case X_FIELD_BOOL_TRUE_FALSE:
            if (text.equalsIgnoreCase("TRUE") || text.equalsIgnoreCase("FALSE"))
                return true;
            error = "Value can only be \"True\" or \"False\".";
            return false;
        case X_FIELD_BOOL_YES_NO:
            if (text.equalsIgnoreCase("YES") || text.equalsIgnoreCase("NO"))
                return true;
            error = "Value can only be \"Yes\" or \"No\".";
            return false;
        case X_FIELD_BOOL_ON_OFF:
            if (text.equalsIgnoreCase("ON") || text.equalsIgnoreCase("OFF"))
                return true;
            error = "Value can only be \"On\" or \"Off\".";
            return false;
        case X_FIELD_ASCII:
        case X_FIELD_QUOTED_ASCII:
        case X_FIELD_DOUBLE_QUOTED_ASCII:
            if (text.isNotEmpty())
                return true;
            error = "Value cannot be empty string.";
            return false;
        default:
            error = "Unknown data type.";
            return false;
    }
}

void XGenericFieldDescription::XclearDataValue()
{
    m_definedValue.reset();
    m_hardCoded = false;
    m_definedValueText.clear();
}

XGenericProxyFieldDescription* XGenericFieldDescription::xcreateProxyData()
{
    m_proxyField = std::make_unique<XGenericProxyFieldDescription>();
    return m_proxyField.get();
}
