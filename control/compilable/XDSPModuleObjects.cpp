/*
 * Loads, saves and compares the four graph settings that a DSP block's editor view adds to its
 * base class. Both XML directions run the base class first and stop when it fails, so the graph
 * settings are touched only after the base part has succeeded. A setting left out on saving comes
 * back as its default on loading, which means both directions have to use the same defaults.
 */
#include "compilable/XDSPModuleObjects.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

const juce::String XDSPComponentEditingAttributes::C_graphMaxTag(" GRAPH_MAX=\"");
const juce::String XDSPComponentEditingAttributes::C_graphMinTag(" GARPH_MIN=\"");
const juce::String XDSPComponentEditingAttributes::C_graphShowMagTag(" GRAPH_SHOW_MAG=\"");
const juce::String XDSPComponentEditingAttributes::C_graphShowPhaseTag(" GRAPH_SHOW_PHASE=\"");

bool XDSPComponentEditingAttributes::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XComponentEditingAttributes::XloadXMLAttribute(element))
        return false;
    m_graphMax = XCheckedNumber::XreadDoubleAttribute(*element, "GRAPH_MAX", C_defaultGraphMax);
    m_graphMin = XCheckedNumber::XreadDoubleAttribute(*element, "GARPH_MIN", C_defaultGraphMin);
    m_showMagnitude = XCheckedNumber::XreadIntAttribute(*element, "GRAPH_SHOW_MAG", 0);
    m_showPhase = XCheckedNumber::XreadIntAttribute(*element, "GRAPH_SHOW_PHASE", 0);
    return true;
}

bool XDSPComponentEditingAttributes::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // The chain writes in order and ends at the first append that fails; a limit at its default
    // counts as success with nothing written. With a maximum of 40 and a minimum of -60, only the
    // minimum tag goes out of the two.
    return XComponentEditingAttributes::XupdateXMLAttribute(stream, flag2, flag3)
           && (m_graphMax == C_defaultGraphMax || xappendTagged(stream, C_graphMaxTag, juce::String(m_graphMax)))
           && (m_graphMin == C_defaultGraphMin || xappendTagged(stream, C_graphMinTag, juce::String(m_graphMin)))
           && xappendNonZeroNumbers(stream, { { C_graphShowMagTag, m_showMagnitude }, { C_graphShowPhaseTag, m_showPhase } });
}

void XDSPComponentEditingAttributes::XgetGraphAttributes(double& maximum, double& minimum, int& showMagnitude, int& showPhase) const
{
    maximum = m_graphMax;
    minimum = m_graphMin;
    showMagnitude = m_showMagnitude;
    showPhase = m_showPhase;
}

bool XDSPComponentEditingAttributes::XsetGraphAttributes(double maximum, double minimum, int showMagnitude, int showPhase)
{
    // The doubles are compared exactly, so the smallest difference counts as a change and returns
    // true. A NaN equals nothing, itself included, so passing one reports a change every time.
    if (maximum == m_graphMax && minimum == m_graphMin && showMagnitude == m_showMagnitude && showPhase == m_showPhase)
        return false;
    m_graphMax = maximum;
    m_graphMin = minimum;
    m_showMagnitude = showMagnitude;
    m_showPhase = showPhase;
    return true;
}
