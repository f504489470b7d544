#include "generic/XGenericParameterIDDescription.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericValueText.h"

namespace
{
juce::String xattribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}
} // namespace

int XGenericParameterIDDescription::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return m_id;
    m_id = XCheckedNumber::XreadIntAttribute(*element, "ID", -1);
    m_type = XCheckedNumber::XreadIntAttribute(*element, "PARAM_ID_D_TYPE", X_INVALID);
    m_name = element->getStringAttribute("NAME");
    m_default = element->getStringAttribute("DEFAULT");
    return m_id;
}

bool XGenericParameterIDDescription::XupdateXML(juce::FileOutputStream* stream, const juce::String& tag) const
{
    return XXMLUtility::XappendText(stream, "\n<" + tag + xattribute("ID", juce::String(m_id))
                                                + xattribute("PARAM_ID_D_TYPE", juce::String(m_type))
                                                + xattribute("NAME", XXMLUtility::XconvertTextForXML(m_name))
                                                + xattribute("DEFAULT", XXMLUtility::XconvertTextForXML(m_default))
                                                + "></" + tag + ">");
}

void XGenericParameterIDDescription::XcloneObject(XGenericParameterIDDescription* target) const
{
    if (target != nullptr && target != this)
        *target = *this;
}

void XGenericParameterIDDescription::XsetupDataValue(const juce::String& text)
{
    m_default = text.isEmpty() ? XgenerateDefaultValueString() : text;
}

juce::String XGenericParameterIDDescription::XgenerateDefaultValueString() const
{
    switch (m_type)
    {
        case X_BINARY: return "00";
        case X_UINT8:
        case X_UINT16:
        case X_UINT32:
        case X_UINT64:
        case X_INT8:
        case X_INT16:
        case X_INT32:
        case X_INT64:
        case X_BOOL: return "0";
        case X_DOUBLE:
        case X_FLOAT: return "0.0";
        default: return {};
    }
}

bool XGenericParameterIDDescription::XvalidateDataValue(const juce::String& text, juce::String& error) const
{
    using namespace XGenericValueText;
    switch (m_type)
    {
        case X_BINARY:
            if (XUtility::XisHexStringWithSpace(text))
                return true;
            error = "Value contains non hex data. Proper format shoudl be space separated Hex value \"FF FF FF\"";
            return false;
        case X_UINT8:
            return XcheckDecimalRange(text, 0, 255, "Value cannot be less than 0.", "Value cannot be greater than 255.", error);
        case X_UINT16:
            return XcheckDecimalRange(text, 0, 65535, "Value cannot be less than 0.", "Value cannot be greater than 65536.", error);
        case X_UINT32:
            return XcheckDecimalRange(text, 0, 4294967295ll, "Value cannot be less than 0.",
                                      "Value cannot be greater than 4294967296.", error);
        case X_UINT64:
        case X_INT64:
            if (XisDecimal(text))
                return true;
            error = "Value contain non-decimal characters.";
            return false;
        case X_INT8:
            return XcheckDecimalRange(text, -128, 127, "Value cannot be less than -128.", "Value cannot be greater than 127.", error);
        case X_INT16:
            return XcheckDecimalRange(text, -32768, 32767, "Value cannot be less than -32768.",
                                      "Value cannot be greater than 32768.", error);
        case X_INT32:
            return XcheckDecimalRange(text, -2147483648ll, 2147483647ll, "Value cannot be less than -2147483648.",
                                      "Value cannot be greater than 2147483648.", error);
        case X_DOUBLE:
        case X_FLOAT:
            if (XisNumber(text))
                return true;
            error = "Value contain non-double value characters.";
            return false;
        case X_BOOL:
            if (text == "0" || text == "1")
                return true;
            error = text.isEmpty() ? "Value cannot be empty string." : "Value should be either be \"0\" or \"1\".";
            return false;
        case X_STRING:
            if (text.isNotEmpty())
                return true;
            error = "Value cannot be empty string.";
            return false;
        default:
            error = "Unknown Data Type.";
            return false;
    }
}
