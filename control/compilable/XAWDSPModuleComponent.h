#pragma once
// A definition-driven DSP block (objects 2057, 2068 and 2155): its parameters are described by
// an XAWDSPModuleDefinition, named parameters and one per-channel parameter, instead of a DSP
// module definition. Such blocks enter a DSP schematic from a JSON module list that sets their
// channel count; in the schematic file they are ordinary "COMPONENT" elements. They take part
// in no IO-buffer assignment: every buffer they are asked for is 0.
#include "compilable/XCompilableComponent.h"

class XAWDSPModuleComponent : public XCompilableComponent
{
public:
    static const juce::String C_numChannelTag; // " NUM_CH=\""

    XAWDSPModuleComponent() = default;
    ~XAWDSPModuleComponent() override = default;

    /** The compilable initialisation, then one channel. */
    void XobjectInitialize() override;
    /** The compilable clone, then the channel count. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    /** The compilable attributes, then NUM_CH (1 when absent). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** A "COMPONENT" element. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The compilable attributes, then NUM_CH unless it is 1. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    unsigned short XgetNextIOBuffer(int, unsigned short&, unsigned short&) override { return 0; }
    void XreleaseIOBuffer(int, unsigned short) override {}
    unsigned short XgetEmptyInputIOBuffer(int, unsigned short&, unsigned short&) override { return 0; }
    unsigned short XgetEmptyOutputIOBuffer(int, unsigned short&, unsigned short&) override { return 0; }
    /** Every value is reached through a "/DSP/" target. */
    XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType) const override { return DravikProcessType_DSP; }
    /** The block's DSP editing attributes (object 231002), made the first time. */
    XComponentEditingAttributes* XcreateEditingAttributes() override;

    int XgetNumberOfChannel() const { return m_channels; }
    void XsetNumberOfChannel(int channels) { m_channels = channels; }
    /** The definition's per-channel parameter name, or empty for another kind of definition. */
    juce::String XgetChannelParameterName() const;
    /** The definition's description, or empty for another kind of definition. */
    juce::String XgetModuleTypeName() const;

private:
    int m_channels = 1;
};
