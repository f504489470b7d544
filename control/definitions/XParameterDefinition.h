#pragma once
// One controllable parameter of a DSP block or control-logic block: its number within the
// module (the definition ID, 0 being valid), value type and default, raw integer range and
// step, the decimal scaling between raw and displayed values (displayed = raw / 10^PRECISION),
// unit, value texts and how the module holds it (once, per channel, per band...).
//
// Values on the device side are raw integers. A parameter with PRECISION 2, D_MIN -10000 and
// D_MAX 1200 runs from -100.00 to 12.00 on a panel. Module definitions own their parameter
// definitions and read them from DSP_PARAMETER, CTL_PARAMETER and AW_DSP_PARAMETER children.
#include "definition/XObjectDefinition.h"
#include "foundation/OrvaneValueDataType.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

/** How a module holds a parameter (DUPLICATE_POLICY). */
enum OrvaneParameterDuplicationPolicy : int32_t
{
    OrvaneParameterDuplication_None = 0,          // "NONE" and every unknown text
    OrvaneParameterDuplication_Module = 1,        // "MODULE": once per module
    OrvaneParameterDuplication_Channel = 2,       // "CHANNEL": per channel
    OrvaneParameterDuplication_Aux = 3,           // "AUX": per aux value (frequency band)
    OrvaneParameterDuplication_AuxChannel0 = 4,   // "AUX_CHNL0": per aux value, on channel 0 only
    OrvaneParameterDuplication_ChannelAux = 5     // "CHANNEL_AUX": per channel and aux value
};

class XParameterDefinition : public XObjectDefinition
{
public:
    /** Value texts exist for the raw values 0 to this one. */
    static constexpr int C_maxMappedValue = 256;
    /** The largest 32-bit value; as a caller's limit or step it means "no limit". */
    static constexpr int C_noLimit = 2147483647;

    XParameterDefinition();
    ~XParameterDefinition() override = default;

    /** The object load (ID 0 accepted), then the parameter's attributes and its choice lists.
        Answers the parameter number. Never refuses on its own attributes: absent or malformed
        numbers take their defaults. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    OrvaneValueDataType XgetDefaultValueType() const { return m_valueType; }
    const juce::var& XgetDefaultRawValue() const { return m_defaultValue; }
    int XgetMaxRawValue() const { return m_rawMaximum; }
    int XgetMinRawValue() const { return m_rawMinimum; }
    int XgetStepRawValue() const { return m_rawStep; }
    const juce::String& XgetUnitString() const { return m_unit; }
    int XgetPrecision() const { return m_precision; }
    int XgetNumberOfDecimal() const { return m_numberOfDecimals; }
    const juce::String& XgetDisplayFormat() const { return m_displayFormat; }
    int XgetModType() const { return m_modType; }
    bool XisNoRead() const { return m_noRead; }
    bool XisMapString() const { return m_mapString; }
    bool XisCurrentValueParameter() const { return ! m_notCurrentValue; }
    bool XsupportPresetSetting() const { return ! m_noPreset; }
    int XgetDuplicationPolicy() const { return m_duplicationPolicy; }
    /** The choices a panel offers: their texts, and their values, each the raw value plus 1. */
    const juce::StringArray& XgetParameterStringList() const { return m_choiceTexts; }
    const juce::Array<int>& XgetPerameterValueList() const { return m_choiceValues; }
    /** The value text of a raw value, empty when it has none. */
    juce::String XgetValueText(int rawValue) const;

    // Displayed values: raw / 10^precision.
    double XgetMaxUIValue() const;
    double XgetMinUIValue() const;
    double XgetStepUIValue() const;
    double XgetDefaultUIValue() const;
    /** The raw range narrowed by a caller's limit: min(maximum, limit), max(minimum, limit). */
    int XgetMaxRawValue(int limit) const;
    int XgetMinRawValue(int limit) const;
    /** The caller's step when it is coarser than the raw step and not C_noLimit, else the raw step. */
    int XgetStepRawValue(int limit) const;
    double XgetMaxUIValue(int limit) const;
    double XgetMinUIValue(int limit) const;
    double XgetStepUIValue(int limit) const;
    /** 10^precision rounded up; 1 for precision 0. */
    double XgetMultiplier() const;

    /** The value text of the raw maximum (minimum) when value texts are on and it has one,
        else the displayed number. */
    juce::String XgetMaxString() const;
    juce::String XgetMinString() const;
    /** The displayed step. A step is a distance between values, so it never takes a value text. */
    juce::String XgetStepString() const;
    /** The displayed number of the narrowed maximum, minimum and step. */
    juce::String XgetMaxString(int limit) const;
    juce::String XgetMinString(int limit) const;
    juce::String XgetStepString(int limit) const;

    double XconvertDSPtoDoubleDisplayValue(int rawValue) const;
    /** The displayed value rounded half away from zero to the parameter's number of decimals. */
    double XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(int rawValue) const;
    /** floor(10^precision * value + 0.5): halves round upwards, negative ones too. Held within
        the 32-bit range; not a number gives 0. */
    int XconvertDoubleToRawValue(double displayedValue) const;
    /** The value text when value texts are on and the raw value has one, else the displayed
        number in the parameter's format (no unit). */
    juce::String XconvertRawValueToDisplayString(int rawValue) const;
    /** Snaps a raw value down onto the step grid that starts at the lower bound. The bounds are
        narrowed to the raw range; a value at or outside a bound is returned as it is, and so is
        every value when the step is 0. A negative step snaps by its size (the remainder takes
        the sign of the value's distance from the lower bound). */
    int XsnapDSPtoStepPosition(int value, int upper, int lower, int step) const;

protected:
    /** The displayed number of a raw value in the parameter's format. */
    juce::String xformat(int rawValue) const;
    double xscale() const;

    OrvaneValueDataType m_valueType = OrvaneValueDataTypeInteger;
    juce::var m_defaultValue { 0 };
    int m_rawMaximum = 1;
    int m_rawMinimum = 0;
    int m_rawStep = 1;
    bool m_mapString = false;
    std::uint8_t m_modType = 0;
    juce::String m_unit;
    std::uint16_t m_precision = 0;
    bool m_noRead = false;
    juce::String m_displayFormat;
    int m_numberOfDecimals = 0;
    juce::StringArray m_choiceTexts;
    juce::Array<int> m_choiceValues;
    std::map<int, juce::String> m_valueTexts;
    bool m_notCurrentValue = false;
    bool m_noPreset = false;
    int m_duplicationPolicy = OrvaneParameterDuplication_None;

private:
    void xbuildChoices(const juce::XmlElement* element);
    void xcomputeDisplayFormat();
};

/** A parameter of a DSP block (DSP_PARAMETER): how a small panel controls it, its hardware
    role and how third-party control reaches it. */
class XDSPParameterDefinition : public XParameterDefinition
{
public:
    XDSPParameterDefinition() = default;
    ~XDSPParameterDefinition() override = default;

    unsigned int XloadXML(const juce::XmlElement* element) override;

    /** "MINI_CONTROL_DIAL" 1, "MINI_CONTROL_BUTTON" 2, "MINI_CONTROL_DIAL_BUTTON" 3, else 0. */
    int XgetMiniControlType() const { return m_miniControlType; }
    bool XisHWMicPreParameter() const { return m_micPreParameter; }
    bool XisHWLogicOutParameter() const { return m_logicOutParameter; }
    bool XisHWUSBControlParameter() const { return m_usbControlParameter; }
    bool XisLimitedOnParameter() const { return m_limitedOn; }
    bool Xget3rdPartyToggle() const { return m_thirdPartyToggle; }
    bool Xget3rdPartyIncrement() const { return m_thirdPartyIncrement; }
    int Xget3rdPartyDataType() const { return m_thirdPartyDataType; }
    int Xget3rdPartyStringType() const { return m_thirdPartyStringType; }

    /** Appends the parameter's entry of the web control pages: its raw range and step, and with
        value texts on the choices, either the given texts (the first count of them) or, with a
        count below 1, the display text of every raw value of the range, each escaped for the
        script. False when the stream is missing or does not take the entry. */
    bool XgenerateWebFiles(juce::FileOutputStream* stream, int count, const juce::StringArray& texts) const;

private:
    int m_miniControlType = 0;
    bool m_micPreParameter = false;
    bool m_logicOutParameter = false;
    bool m_usbControlParameter = false;
    bool m_limitedOn = false;
    bool m_thirdPartyToggle = false;
    bool m_thirdPartyIncrement = false;
    std::uint8_t m_thirdPartyDataType = 0;
    std::uint8_t m_thirdPartyStringType = 0;
};

/** A parameter of a control-logic block (CTL_PARAMETER); the kind is what tells it apart. */
class XCTLParameterDefinition : public XParameterDefinition
{
public:
    XCTLParameterDefinition() = default;
    ~XCTLParameterDefinition() override = default;
    unsigned int XloadXML(const juce::XmlElement* element) override;
};

/** A parameter of a definition-driven DSP module (AW_DSP_PARAMETER), also reached by its handle. */
class XAWDSPParameterDefinition : public XParameterDefinition
{
public:
    XAWDSPParameterDefinition() = default;
    ~XAWDSPParameterDefinition() override = default;

    unsigned int XloadXML(const juce::XmlElement* element) override;
    const juce::String& XgetAWHandle() const { return m_handle; }

private:
    juce::String m_handle;
};
