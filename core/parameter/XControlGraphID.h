#pragma once
// Binds a graph element of a control panel (an equaliser or filter curve) to one DSP module:
// the graph type, the module (perm ID and definition name), per role of the curve the
// parameter number within the module, and the number of bands. The panel's graph element
// keeps one per graph type it shows, stores it as the XML element GRAPH_CONTROL, and expands
// it into one parameter identity per role and band.
//
// Roles: 0 gain, 1 frequency, 2 band, 3 slope, 4 angle, 5 bypass, 6 filter type (each with
// its GRAPH_..._PARAM_ID attribute), and 7 to 11 the fixed parameters 0, 1, 3, 4 and 6, which
// a graph type that uses them always gets and which are never written. A parameter number of
// -1 marks a role that is not used.
//
// A plain value, not a kind of parameter identity; no lock.
#include "identity/XIdentityTables.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XControlGraphID : public XControlGraphIDConstants
{
public:
    static constexpr int C_numOfGraphTypes = 10;
    static constexpr int C_numOfRoles = 12;
    /** Roles that carry an attribute of their own; the rest are fixed. */
    static constexpr int C_numOfAttributeRoles = 7;

    /** Per graph type, the roles it uses. */
    static const bool C_graphTypeValueParam[C_numOfGraphTypes][C_numOfRoles];
    static const std::uint8_t C_minNumOfBand[C_numOfGraphTypes];
    static const std::uint8_t C_maxNumOfBand[C_numOfGraphTypes];
    /** The graphic equaliser's (graph type 7) band centre frequencies in Hz: the
        third-octave series from 20 Hz to 20 kHz, one per band. */
    static constexpr int C_numOfGEQBands = 31;
    static const double C_GEQFreqValue[C_numOfGEQBands];
    /** The parameter number of each fixed role (7 to 11); -1 for the attribute roles. */
    static const std::int16_t C_fixedParamID[C_numOfRoles];
    static const juce::String C_equalQuote; // ="
    static const juce::String C_endQuote;   // "

    XControlGraphID();

    bool XloadControlGraphParamXML(const juce::XmlElement* element);
    /** Reads a GRAPH_CONTROL element. A GRAPH_TYPE of 0 to 9 (missing: 0) becomes the graph
        type and the roles it uses are read (fixed roles set); one outside that range is the
        older form, read by the graph type the owner set before: 0 the equaliser, 5 and 6 the
        high- and low-pass attributes. Types 5 and 6 always have one band. False only for a
        null element. */
    bool XloadControlGraphParamXMLAttribute(const juce::XmlElement* element);
    /** The whole GRAPH_CONTROL element; false at the first failed write. */
    bool XupdateControlGraphParamXML(juce::FileOutputStream* stream) const;
    /** GRAPH_TYPE, GRAPH_MODULE_ID and GRAPH_MODULE_DEF_NAME (escaped) always, each
        attribute role whose number is 0 or more, GRAPH_NUM_BAND when not 0. */
    bool XupdateControlGraphParamXMLAttribute(juce::FileOutputStream* stream) const;
    /** Copies every field; a null source is ignored. */
    void XcopyFromIDObject(const XControlGraphID* source);

    int XgetGraphType() const { return m_graphType; }
    void XsetGraphType(int type) { m_graphType = type; }
    std::uint16_t XgetModuleID() const { return m_moduleID; }
    void XsetModuleID(std::uint16_t id) { m_moduleID = id; }
    const juce::String& XgetModuleDefName() const { return m_moduleDefName; }
    void XsetModuleDefName(const juce::String& name) { m_moduleDefName = name; }
    /** The role's parameter number; -1 for a role out of range. */
    std::int16_t XgetParamID(int role) const;
    void XsetParamID(int role, std::int16_t id);
    std::uint8_t XgetNumOfBand() const { return m_numOfBand; }
    void XsetNumOfBand(std::uint8_t count) { m_numOfBand = count; }

private:
    int m_graphType = 0;
    std::uint16_t m_moduleID = 0;
    juce::String m_moduleDefName;
    std::int16_t m_paramID[C_numOfRoles];
    std::uint8_t m_numOfBand = 0;
};
