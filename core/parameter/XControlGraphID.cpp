#include "parameter/XControlGraphID.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

namespace
{
constexpr const char* C_elementTag = "GRAPH_CONTROL";
constexpr const char* C_graphTypeAttribute = "GRAPH_TYPE";
constexpr const char* C_moduleIDAttribute = "GRAPH_MODULE_ID";
constexpr const char* C_moduleDefNameAttribute = "GRAPH_MODULE_DEF_NAME";
constexpr const char* C_numOfBandAttribute = "GRAPH_NUM_BAND";

// Attribute of each attribute role, current and older forms.
constexpr const char* C_roleAttribute[XControlGraphID::C_numOfAttributeRoles] = {
    "GRAPH_GAIN_PARAM_ID", "GRAPH_FREQ_PARAM_ID",   "GRAPH_BAND_PARAM_ID", "GRAPH_SLOPE_PARAM_ID",
    "GRAPH_ANGLE_PARAM_ID", "GRAPH_BYPASS_PARAM_ID", "GRAPH_TYPE_PARAM_ID",
};
constexpr const char* C_highPassAttribute[XControlGraphID::C_numOfAttributeRoles] = {
    nullptr, "GRAPH_HP_FREQ_PARAM_ID", nullptr, "GRAPH_HP_SLOPE_PARAM_ID", nullptr, "GRAPH_HP_BYPASS_PARAM_ID",
    "GRAPH_HP_TYPE_PARAM_ID",
};
constexpr const char* C_lowPassAttribute[XControlGraphID::C_numOfAttributeRoles] = {
    nullptr, "GRAPH_LP_FREQ_PARAM_ID", nullptr, "GRAPH_LP_SLOPE_PARAM_ID", nullptr, "GRAPH_LP_BYPASS_PARAM_ID",
    "GRAPH_LP_TYPE_PARAM_ID",
};

constexpr int C_highPassType = 5;
constexpr int C_lowPassType = 6;

std::int16_t xreadParam(const juce::XmlElement& element, const char* name)
{
    return static_cast<std::int16_t>(XCheckedNumber::XreadIntAttribute(element, name, -1));
}
} // namespace

// clang-format off
const bool XControlGraphID::C_graphTypeValueParam[C_numOfGraphTypes][C_numOfRoles] = {
    // gain  freq   band   slope  angle  bypass type   fix0   fix1   fix3   fix4   fix6
    { true,  true,  true,  false, false, true,  false, false, false, false, false, false }, // 0
    { true,  true,  true,  false, false, true,  false, false, false, false, false, false }, // 1
    { true,  true,  true,  false, false, true,  false, false, false, false, false, false }, // 2
    { false, true,  false, false, true,  true,  false, false, false, false, false, false }, // 3
    { false, true,  true,  false, false, true,  false, false, false, false, false, false }, // 4
    { false, true,  false, true,  false, true,  true,  false, false, false, false, false }, // 5 high-pass
    { false, true,  false, true,  false, true,  true,  false, false, false, false, false }, // 6 low-pass
    { true,  false, false, false, false, true,  false, false, false, false, false, false }, // 7
    { false, false, false, false, false, false, false, true,  true,  true,  true,  false }, // 8
    { false, false, false, false, false, false, false, false, false, false, false, true  }, // 9
};
// clang-format on
const std::uint8_t XControlGraphID::C_minNumOfBand[C_numOfGraphTypes] = { 1, 1, 1, 1, 1, 1, 1, 10, 1, 1 };
const std::uint8_t XControlGraphID::C_maxNumOfBand[C_numOfGraphTypes] = { 8, 1, 1, 1, 1, 1, 1, 31, 10, 10 };
const double XControlGraphID::C_GEQFreqValue[C_numOfGEQBands] = { 20,   25,   31.5, 40,   50,   63,    80,    100,   125,   160,  200,
                                                                   250,  315,  400,  500,  630,  800,   1000,  1250,  1600,  2000, 2500,
                                                                   3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };
const std::int16_t XControlGraphID::C_fixedParamID[C_numOfRoles] = { -1, -1, -1, -1, -1, -1, -1, 0, 1, 3, 4, 6 };
const juce::String XControlGraphID::C_equalQuote = "=\"";
const juce::String XControlGraphID::C_endQuote = "\"";

XControlGraphID::XControlGraphID()
{
    for (auto& id : m_paramID)
        id = -1;
}

std::int16_t XControlGraphID::XgetParamID(int role) const
{
    return role >= 0 && role < C_numOfRoles ? m_paramID[role] : static_cast<std::int16_t>(-1);
}

void XControlGraphID::XsetParamID(int role, std::int16_t id)
{
    if (role >= 0 && role < C_numOfRoles)
        m_paramID[role] = id;
}

bool XControlGraphID::XloadControlGraphParamXML(const juce::XmlElement* element)
{
    return XloadControlGraphParamXMLAttribute(element);
}

bool XControlGraphID::XloadControlGraphParamXMLAttribute(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    const int type = XCheckedNumber::XreadIntAttribute(*element, C_graphTypeAttribute, 0);
    m_moduleID = static_cast<std::uint16_t>(XCheckedNumber::XreadIntAttribute(*element, C_moduleIDAttribute, 0));
    m_moduleDefName = element->getStringAttribute(C_moduleDefNameAttribute);

    if (type >= 0 && type < C_numOfGraphTypes)
    {
        m_graphType = type;

        for (int role = 0; role < C_numOfRoles; ++role)
        {
            if (! C_graphTypeValueParam[type][role])
                continue;

            m_paramID[role] = role < C_numOfAttributeRoles ? xreadParam(*element, C_roleAttribute[role]) : C_fixedParamID[role];
        }

        m_numOfBand = (type == C_highPassType || type == C_lowPassType)
                          ? std::uint8_t(1)
                          : static_cast<std::uint8_t>(XCheckedNumber::XreadIntAttribute(*element, C_numOfBandAttribute, 0));
        return true;
    }

    // The older form carried no usable type: the owner knows which graph it reads.
    const char* const* names = nullptr;

    if (m_graphType == 0)
    {
        for (int role : { 0, 1, 2, 5 })
            m_paramID[role] = xreadParam(*element, C_roleAttribute[role]);
        m_numOfBand = 8;
        return true;
    }

    if (m_graphType == C_highPassType)
        names = C_highPassAttribute;
    else if (m_graphType == C_lowPassType)
        names = C_lowPassAttribute;

    if (names != nullptr)
    {
        for (int role : { 1, 3, 5, 6 })
            m_paramID[role] = xreadParam(*element, names[role]);
        m_numOfBand = 1;
    }

    return true;
}

bool XControlGraphID::XupdateControlGraphParamXML(juce::FileOutputStream* stream) const
{
    return XXMLUtility::XappendText(stream, juce::String("\n<") + C_elementTag) && XupdateControlGraphParamXMLAttribute(stream)
           && XXMLUtility::XappendText(stream, juce::String(">\n</") + C_elementTag + ">");
}

bool XControlGraphID::XupdateControlGraphParamXMLAttribute(juce::FileOutputStream* stream) const
{
    const auto write = [stream](const char* name, const juce::String& value) {
        return XXMLUtility::XappendText(stream, C_space + name + C_equalQuote + value + C_endQuote);
    };

    // The definition name is escaped like every other text attribute: one quote in it would
    // make the whole panel file unreadable.
    if (! write(C_graphTypeAttribute, juce::String(m_graphType)) || ! write(C_moduleIDAttribute, juce::String(m_moduleID))
        || ! write(C_moduleDefNameAttribute, XXMLUtility::XconvertTextForXML(m_moduleDefName)))
        return false;

    for (int role = 0; role < C_numOfAttributeRoles; ++role)
        if (m_paramID[role] >= 0 && ! write(C_roleAttribute[role], juce::String(m_paramID[role])))
            return false;

    return m_numOfBand == 0 || write(C_numOfBandAttribute, juce::String(m_numOfBand));
}

void XControlGraphID::XcopyFromIDObject(const XControlGraphID* source)
{
    if (source == nullptr)
        return;

    m_graphType = source->m_graphType;
    m_moduleID = source->m_moduleID;
    m_moduleDefName = source->m_moduleDefName;
    for (int role = 0; role < C_numOfRoles; ++role)
        m_paramID[role] = source->m_paramID[role];
    m_numOfBand = source->m_numOfBand;
}
