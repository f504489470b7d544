#pragma once
// One IO card type: its IO points (the connectivity attributes), its point count or range of
// point counts, the sampling rate it supports (4: every rate), the DSP card module that carries
// its audio, the cards it counts as equivalent ("AFFELIATES", spelled so in the library files)
// and its stock-keeping code.
#include "definitions/XConnectivityObjectDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

#include "identity/OrvaneDeviceEnums.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XIOBoardDefinition : public XConnectivityObjectDefinition
{
public:
    /** The supported rate of a card that works at every sampling rate. */
    static constexpr std::int32_t C_everySamplingRate = 4;

    XIOBoardDefinition() = default;
    ~XIOBoardDefinition() override = default;

    /** The connectivity load; when it refuses (0) nothing further is read. A range of point
        counts is offered when MIN_NUM_OF_POINTS is not 0 and is below NUM_OF_POINTS. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    bool XisFixedArchitecture() const { return m_fixedArchitecture; }
    bool XisMasterBoard() const { return m_masterBoard; }
    std::int32_t XgetCardModuleID() const { return m_cardModuleID; }
    int XgetMinNumberOfPoints() const { return m_minNumberOfPoints; }
    int XgetNumberOfPoints() const { return m_numberOfPoints; }
    const juce::Array<int>& XgetPossibleNumOfPoints() const { return m_possibleNumberOfPoints; }
    const juce::StringArray& XgetPossibleNumberOfPointsStrings() const { return m_possibleNumberOfPointsTexts; }
    /** True when the card named by its object ID counts as equivalent to this one. */
    bool XisAffeliateCard(std::int32_t objectID) const { return m_affiliates.contains(objectID); }
    std::int32_t XgetSupportedSamplingRate() const { return m_supportedSamplingRate; }
    /** Whether the card can be placed in a device running at that rate. */
    bool XisSamplingRateSupported(std::int32_t rate) const
    {
        return m_supportedSamplingRate == C_everySamplingRate || m_supportedSamplingRate == rate;
    }
    /** The stock-keeping code, or the description when the card has none. */
    const juce::String& XgetSKU() const { return m_sku.isNotEmpty() ? m_sku : m_description; }

private:
    bool m_fixedArchitecture = false;
    bool m_masterBoard = false;
    std::int32_t m_cardModuleID = 9999999;
    int m_minNumberOfPoints = 0;
    int m_numberOfPoints = 0;
    juce::Array<int> m_possibleNumberOfPoints;
    juce::StringArray m_possibleNumberOfPointsTexts;
    juce::Array<std::int32_t> m_affiliates;
    std::int32_t m_supportedSamplingRate = C_everySamplingRate;
    juce::String m_sku;
};

class XIOBoardDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
