#include "definitions/XIOBoardDefinition.h"

namespace
{
/** The white-space separated tokens of a text; runs of blanks, tabs and line breaks make no
    empty tokens, so that every later value keeps its place. */
juce::StringArray whiteSpaceTokens(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, " \t\r\n", "");
    tokens.removeEmptyStrings();
    return tokens;
}
} // namespace

unsigned int XIOBoardDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XConnectivityObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_fixedArchitecture = xreadFlag(element, "IOFIX");
    m_masterBoard = xreadFlag(element, "MASTER");
    m_cardModuleID = xreadInteger(element, "CARD_MODULE_ID", 9999999);
    m_numberOfPoints = xreadInteger(element, "NUM_OF_POINTS", 0);
    m_minNumberOfPoints = xreadInteger(element, "MIN_NUM_OF_POINTS", m_numberOfPoints);
    m_supportedSamplingRate = xreadInteger(element, "SUPPORT_RATE", C_everySamplingRate);
    for (const auto& token : whiteSpaceTokens(element->getStringAttribute("AFFELIATES")))
        m_affiliates.add(xparseInteger(token));
    m_sku = element->getStringAttribute("SKU");

    // The range is offered one count at a time. The boards come from the program's own
    // library, never from outside; a count a device cannot take is refused where it is chosen.
    if (m_minNumberOfPoints != 0 && m_minNumberOfPoints < m_numberOfPoints)
    {
        for (int count = m_minNumberOfPoints; count <= m_numberOfPoints; ++count)
        {
            m_possibleNumberOfPoints.add(count);
            m_possibleNumberOfPointsTexts.add(juce::String(count));
        }
    }
    return id;
}

bool XIOBoardDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XIOBoardDefinition>(element, "XIOBoardDefinitionLibrary");
}
