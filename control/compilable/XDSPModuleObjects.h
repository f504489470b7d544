#pragma once
// What a DSP block keeps besides its points: its presets, the list of its third-party control
// configurations and its editor view.
#include "compilable/XDSP3rdPartyControlList.h"
#include "compilable/XModulePreset.h"
#include "model/XBaseObject.h"
#include "model/XComponentEditingAttributes.h"

/** The editor view of a DSP block (object 231002): besides position, size and scale the range
    and options that graph panel elements show for the block. Attributes are written only when
    they differ from their defaults; the minimum is read and written as "GARPH_MIN", the name
    the schematic files carry. */
class XDSPComponentEditingAttributes : public XComponentEditingAttributes
{
public:
    static const juce::String C_graphMaxTag;       // " GRAPH_MAX=\""
    static const juce::String C_graphMinTag;       // " GARPH_MIN=\""
    static const juce::String C_graphShowMagTag;   // " GRAPH_SHOW_MAG=\""
    static const juce::String C_graphShowPhaseTag; // " GRAPH_SHOW_PHASE=\""
    static constexpr double C_defaultGraphMax = 40.0;
    static constexpr double C_defaultGraphMin = -40.0;

    XDSPComponentEditingAttributes() = default;
    ~XDSPComponentEditingAttributes() override = default;

    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    void XgetGraphAttributes(double& maximum, double& minimum, int& showMagnitude, int& showPhase) const;
    /** False, and nothing stored, when all four equal what is stored. */
    bool XsetGraphAttributes(double maximum, double minimum, int showMagnitude, int showPhase);

private:
    double m_graphMax = C_defaultGraphMax;
    double m_graphMin = C_defaultGraphMin;
    // Boolean attributes as the files write them (32-bit numbers, 0 is off).
    int m_showMagnitude = 0;
    int m_showPhase = 0;
};
