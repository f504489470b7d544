#include "definitions/XParameterDefinition.h"

#include "definitions/XScriptText.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
int duplicationPolicyOf(const juce::String& text)
{
    if (text == "MODULE")
        return OrvaneParameterDuplication_Module;
    if (text == "CHANNEL")
        return OrvaneParameterDuplication_Channel;
    if (text == "AUX")
        return OrvaneParameterDuplication_Aux;
    if (text == "AUX_CHNL0")
        return OrvaneParameterDuplication_AuxChannel0;
    if (text == "CHANNEL_AUX")
        return OrvaneParameterDuplication_ChannelAux;
    return OrvaneParameterDuplication_None;
}

/** Choice lists without value texts are offered for at most this many steps of the range. */
constexpr int C_maxChoiceSteps = 19;
} // namespace

XParameterDefinition::XParameterDefinition()
{
    m_zeroIDAllowed = true;
}

unsigned int XParameterDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int number = XObjectDefinition::XloadXML(element);
    if (element == nullptr)
        return number;

    m_valueType = static_cast<OrvaneValueDataType>(xreadInteger(element, "VT", OrvaneValueDataTypeInteger));
    m_defaultValue = juce::var(0);
    XUtility::XconvertStringToVarDataValue(m_defaultValue, m_valueType, element->getStringAttribute("DEFAULT"));

    m_rawMaximum = xreadInteger(element, "D_MAX", 1);
    m_rawMinimum = xreadInteger(element, "D_MIN", 0);
    m_rawStep = xreadInteger(element, "D_STEP", 1);
    m_unit = element->getStringAttribute("UNIT");
    m_precision = static_cast<std::uint16_t>(xreadInteger(element, "PRECISION", 0));
    m_noRead = xreadFlag(element, "NOREAD");
    m_mapString = xreadFlag(element, "MAP_STR");
    m_modType = static_cast<std::uint8_t>(xreadInteger(element, "MODTYPE", 0));
    m_notCurrentValue = xreadFlag(element, "NON_CURRENT_VALUE_PARAM");
    m_noPreset = xreadFlag(element, "NO_PRESET");

    xbuildChoices(element);
    m_duplicationPolicy = duplicationPolicyOf(element->getStringAttribute("DUPLICATE_POLICY"));
    xcomputeDisplayFormat();
    return number;
}

void XParameterDefinition::xbuildChoices(const juce::XmlElement* element)
{
    if (m_mapString)
    {
        for (int n = 0; n <= C_maxMappedValue; ++n)
        {
            const juce::String text = element->getStringAttribute("STR_" + juce::String(n));
            if (text.isNotEmpty())
                m_valueTexts.emplace(n, text);
            if (m_rawMinimum <= n && n <= m_rawMaximum)
            {
                m_choiceTexts.add(text);
                m_choiceValues.add(n + 1);
            }
        }
        return;
    }

    // Only a positive step walks the range: a step of 0 would divide by zero and a negative one
    // would never reach the maximum.
    // The span is taken in 64 bits: a library may give a maximum far below the minimum.
    if (m_rawStep <= 0 || m_rawMinimum < 0 || m_precision != 0
        || (static_cast<juce::int64>(m_rawMaximum) - m_rawMinimum) / m_rawStep > C_maxChoiceSteps)
        return;
    for (juce::int64 n = m_rawMinimum; n <= m_rawMaximum; n += m_rawStep)
    {
        m_choiceTexts.add(juce::String(n));
        m_choiceValues.add(static_cast<int>(n + 1));
    }
}

void XParameterDefinition::xcomputeDisplayFormat()
{
    if (m_displayFormat.isNotEmpty())
        return;
    // The decimals that the step can change: a step of 50 at precision 2 moves the first
    // decimal only. More than three are never shown.
    const int p = m_precision;
    int decimals = 0;
    double power = 1.0;
    for (int i = 0; i <= p; ++i, power *= 10.0)
    {
        if (power > m_rawStep)
        {
            decimals = p - i + 1;
            break;
        }
    }
    decimals = std::min(decimals, p);
    switch (decimals)
    {
        case 1: m_displayFormat = "%.1f"; break;
        case 2: m_displayFormat = "%.2f"; break;
        case 3: m_displayFormat = "%.3f"; break;
        default: m_displayFormat = "%.0f"; decimals = 0; break;
    }
    m_numberOfDecimals = decimals;
}

// ---- Values ----------------------------------------------------------------------------------

double XParameterDefinition::xscale() const
{
    return std::pow(10.0, static_cast<double>(m_precision));
}

juce::String XParameterDefinition::xformat(int rawValue) const
{
    const juce::String format = m_displayFormat.isNotEmpty() ? m_displayFormat : juce::String("%.0f");
    return juce::String::formatted(format, rawValue / xscale());
}

juce::String XParameterDefinition::XgetValueText(int rawValue) const
{
    const auto found = m_valueTexts.find(rawValue);
    return found != m_valueTexts.end() ? found->second : juce::String();
}

double XParameterDefinition::XgetMaxUIValue() const { return m_rawMaximum / xscale(); }
double XParameterDefinition::XgetMinUIValue() const { return m_rawMinimum / xscale(); }
double XParameterDefinition::XgetStepUIValue() const { return m_rawStep / xscale(); }
double XParameterDefinition::XgetDefaultUIValue() const { return static_cast<int>(m_defaultValue) / xscale(); }

int XParameterDefinition::XgetMaxRawValue(int limit) const { return std::min(m_rawMaximum, limit); }
int XParameterDefinition::XgetMinRawValue(int limit) const { return std::max(m_rawMinimum, limit); }

int XParameterDefinition::XgetStepRawValue(int limit) const
{
    return (limit == C_noLimit || limit <= m_rawStep) ? m_rawStep : limit;
}

double XParameterDefinition::XgetMaxUIValue(int limit) const { return XgetMaxRawValue(limit) / xscale(); }
double XParameterDefinition::XgetMinUIValue(int limit) const { return XgetMinRawValue(limit) / xscale(); }
double XParameterDefinition::XgetStepUIValue(int limit) const { return XgetStepRawValue(limit) / xscale(); }

double XParameterDefinition::XgetMultiplier() const
{
    return m_precision != 0 ? std::ceil(xscale()) : 1.0;
}

juce::String XParameterDefinition::XgetMaxString() const
{
    if (m_mapString && m_rawMaximum >= 0 && m_rawMaximum <= C_maxMappedValue && m_valueTexts.count(m_rawMaximum) != 0)
        return m_valueTexts.at(m_rawMaximum);
    return XgetMaxString(m_rawMaximum);
}

juce::String XParameterDefinition::XgetMinString() const
{
    if (m_mapString && m_rawMinimum >= 0 && m_rawMinimum <= C_maxMappedValue && m_valueTexts.count(m_rawMinimum) != 0)
        return m_valueTexts.at(m_rawMinimum);
    return XgetMinString(m_rawMinimum);
}

juce::String XParameterDefinition::XgetStepString() const
{
    return xformat(m_rawStep);
}

juce::String XParameterDefinition::XgetMaxString(int limit) const { return xformat(XgetMaxRawValue(limit)); }
juce::String XParameterDefinition::XgetMinString(int limit) const { return xformat(XgetMinRawValue(limit)); }
juce::String XParameterDefinition::XgetStepString(int limit) const { return xformat(XgetStepRawValue(limit)); }

double XParameterDefinition::XconvertDSPtoDoubleDisplayValue(int rawValue) const
{
    return rawValue / xscale();
}

double XParameterDefinition::XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(int rawValue) const
{
    const double value = rawValue / xscale();
    if (m_numberOfDecimals > 0)
    {
        const double power = std::pow(10.0, m_numberOfDecimals);
        return (value < 0 ? std::ceil(power * value - 0.5) : std::floor(power * value + 0.5)) / power;
    }
    return value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
}

int XParameterDefinition::XconvertDoubleToRawValue(double displayedValue) const
{
    const double raw = std::floor(xscale() * displayedValue + 0.5);
    if (std::isnan(raw))
        return 0;
    if (raw >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (raw <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(raw);
}

juce::String XParameterDefinition::XconvertRawValueToDisplayString(int rawValue) const
{
    if (m_mapString && rawValue >= 0 && rawValue <= C_maxMappedValue)
    {
        const auto found = m_valueTexts.find(rawValue);
        if (found != m_valueTexts.end())
            return found->second;
    }
    return xformat(rawValue);
}

int XParameterDefinition::XsnapDSPtoStepPosition(int value, int upper, int lower, int step) const
{
    const int upperBound = std::min(upper, m_rawMaximum);
    const int lowerBound = std::max(lower, m_rawMinimum);
    if (value >= upperBound || value <= lowerBound)
        return value;
    const int usedStep = (step == C_noLimit || step <= m_rawStep) ? m_rawStep : step;
    // A step of 0 has no grid to snap to.
    if (usedStep == 0)
        return value;
    const juce::int64 offset = (static_cast<juce::int64>(value) - lowerBound) % usedStep;
    return static_cast<int>(value - offset);
}

// ---- Kinds -----------------------------------------------------------------------------------

unsigned int XDSPParameterDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int number = XParameterDefinition::XloadXML(element);
    if (element == nullptr)
        return number;
    m_micPreParameter = xreadFlag(element, "MIC_PRE_PARAM");
    m_logicOutParameter = xreadFlag(element, "HW_LOGIC_OUT_PARAM");
    m_usbControlParameter = xreadFlag(element, "USB_CTL_PARAM");
    m_limitedOn = xreadFlag(element, "LIMIT");
    const juce::String miniControl = element->getStringAttribute("MINI_CONTROL_TYPE");
    m_miniControlType = miniControl == "MINI_CONTROL_DIAL"          ? 1
                        : miniControl == "MINI_CONTROL_BUTTON"      ? 2
                        : miniControl == "MINI_CONTROL_DIAL_BUTTON" ? 3
                                                                    : 0;
    m_thirdPartyDataType = static_cast<std::uint8_t>(xreadInteger(element, "THIRD_TYPE", 0));
    m_thirdPartyStringType = static_cast<std::uint8_t>(xreadInteger(element, "THIRD_STRING_TYPE", 0));
    m_thirdPartyToggle = xreadFlag(element, "THIRD_TOGGLE");
    m_thirdPartyIncrement = xreadFlag(element, "THIRD_INC");
    return number;
}

bool XDSPParameterDefinition::XgenerateWebFiles(juce::FileOutputStream* stream, int count, const juce::StringArray& texts) const
{
    juce::String entry = "max:" + juce::String(m_rawMaximum) + ", " + "min:" + juce::String(m_rawMinimum) + ", " + "step:"
                         + juce::String(m_rawStep) + ",\n";

    if (m_mapString)
    {
        juce::StringArray choices;
        if (count < 1)
        {
            for (juce::int64 raw = m_rawMinimum; raw <= m_rawMaximum; ++raw)
                choices.add(XconvertRawValueToDisplayString(static_cast<int>(raw)));
        }
        else
        {
            for (int i = 0; i < count && i < texts.size(); ++i)
                choices.add(texts[i]);
        }

        // Value texts and display names are free texts: a quote, a line break or "</" in one
        // would break the page's script.
        entry << "mapStr:true, str:[";
        for (int i = 0; i < choices.size(); ++i)
            entry << (i > 0 ? ", " : "") << "\"" << XScriptText::XescapeForScript(choices[i]) << "\"";
        entry << "],\n";
    }

    // A stream that cannot take the entry leaves the page incomplete: say so.
    return XXMLUtility::XappendText(stream, entry);
}

unsigned int XCTLParameterDefinition::XloadXML(const juce::XmlElement* element)
{
    return XParameterDefinition::XloadXML(element);
}

unsigned int XAWDSPParameterDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int number = XParameterDefinition::XloadXML(element);
    if (element != nullptr)
        m_handle = element->getStringAttribute("HANDLE");
    return number;
}
