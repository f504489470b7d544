/*
 * Keeps an element's value in several forms, the device's raw value, the raw value shown, its
 * double and its text, and converts between them. Device values enter at xrefreshFromDSPRawValue,
 * which fills all of these forms; for linear parameters it continues through
 * xrefreshFromUIRawValue. The conversions ask the definition first and otherwise a cached
 * third-party or generic parameter. With a definition the shown and the device raw values share
 * one scale, while a linear parameter maps the device's range onto m_rawMin to m_rawMax.
 */
#include "elements/XControlBaseComponent.h"
#include "elements/XControlBaseComponentShared.h"

#include "definitions/XParameterDefinition.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPGenericParameterID.h"

using xcontrol_element::byLinear;

// ---- values and conversions --------------------------------------------------------------------
// The element converts nothing itself: the definition (own-family and Cantorelle parameters),
// the third-party parameter or the generic parameter does, in that order.

void XControlBaseComponent::xrefreshFromDSPRawValue(const juce::var& raw)
{
    // The var is stored before any conversion, so the device value is kept even when nothing can
    // convert it and the other forms stay as they were.
    m_dspRawValue = raw;

    if (m_definition != nullptr)
    {
        const int value = static_cast<int>(raw);
        // A definition works on device values directly, so the shown raw value is the same number:
        // raw 40 gives m_uiRawValue 40.
        m_uiRawValue = value;
        m_uiValue = m_definition->XconvertDSPtoDoubleDisplayValue(value);
        m_uiValueCorrected = m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);
        m_displayString = m_definition->XconvertRawValueToDisplayString(value);

        // The unit becomes part of the stored text, so a change of m_showUnit needs another
        // refresh before it shows.
        if (m_showUnit)
            m_displayString << m_definition->XgetUnitString();
        return;
    }

    // The type decides which cache counts, so at most one of the two pointers is set; a cache that
    // belongs to another type is ignored.
    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third == nullptr && generic == nullptr)
        return;

    const int dspRaw = static_cast<int>(raw);
    // The element's own limits are the target range of the map, so they must be in place before
    // the value is refreshed. The result then feeds the double and the text below.
    m_uiRawValue = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertDSPRawToUIRaw(m_rawMax, m_rawMin, dspRaw); });
    xrefreshFromUIRawValue();
}

// Rebuilds the double and the text from m_uiRawValue, which must be set first; m_dspRawValue is
// left alone. The third-party cache wins if both are set, and without either the call changes
// nothing.
void XControlBaseComponent::xrefreshFromUIRawValue()
{
    const auto* third = m_thirdPartyCache;
    const auto* generic = m_genericCache;

    if (third == nullptr && generic == nullptr)
        return;

    m_uiValue = byLinear(third, generic, 0.0, [&](const auto& p) { return p.XconvertUIRawToUIDouble(m_uiRawValue); });
    // Linear parameters give one double only, so the corrected value is the same number.
    m_uiValueCorrected = m_uiValue;
    m_displayString = byLinear(third, generic, juce::String(), [&](const auto& p) { return p.XconvertUIRawToUIString(m_uiRawValue); });

    if (m_showUnit)
        m_displayString << byLinear(third, generic, juce::String(), [](const auto& p) { return p.XgetDisplayUnit(); });
}

// Converts nothing: it returns the text of the last refresh, including the unit if that was shown
// then.
juce::String XControlBaseComponent::XgetDisplayString()
{
    return m_displayString;
}

// The narrower limit wins: a definition up to 100 with m_rawMax 80 gives 80, and with m_rawMax 120
// gives 100. An unset m_rawMax is not treated specially.
int XControlBaseComponent::XgetUIRawMaxValue() const
{
    return m_definition != nullptr ? std::min(m_definition->XgetMaxRawValue(), m_rawMax) : m_rawMax;
}

// Mirror of the maximum: the higher of the two lower limits wins, so 0 in the definition and 10 in
// the element give 10.
int XControlBaseComponent::XgetUIRawMinValue() const
{
    return m_definition != nullptr ? std::max(m_definition->XgetMinRawValue(), m_rawMin) : m_rawMin;
}

namespace
{
// The definition's step is the smallest one allowed, and the sentinel means that the element set
// none. With an own step of 5, a request of 2 gives 5 and a request of 7 stays 7, as it is not
// rounded to a multiple.
int effectiveStep(const XParameterDefinition* definition, int step)
{
    if (definition == nullptr)
        return step;

    const int own = definition->XgetStepRawValue();
    return step == XControlBaseComponent::C_rawMaxSentinel || step <= own ? own : step;
}
} // namespace

int XControlBaseComponent::XgetUIRawStep() const
{
    return effectiveStep(m_definition, m_rawStep);
}

// Narrows the limit when it is stored, so the definition must be bound first for that to happen.
// XgetUIRawMaxValue narrows again, which covers a value stored earlier without a definition.
void XControlBaseComponent::XsetUIRawMaxValue(int value)
{
    m_rawMax = m_definition != nullptr ? std::min(m_definition->XgetMaxRawValue(), value) : value;
}

void XControlBaseComponent::XsetUIRawMinValue(int value)
{
    m_rawMin = m_definition != nullptr ? std::max(m_definition->XgetMinRawValue(), value) : value;
}

// Stores the step already resolved: with a definition the sentinel is replaced by the definition's
// step here.
void XControlBaseComponent::XsetUIRawStep(int value)
{
    m_rawStep = effectiveStep(m_definition, value);
}

// The device's own limit, which ignores any narrowing by the element. Only when neither a
// definition nor a cached parameter of the matching type exists does the element's limit stand in.
int XControlBaseComponent::XgetDSPMaxValue() const
{
    if (m_definition != nullptr)
        return m_definition->XgetMaxRawValue();
    if (m_controlType == C_controlThirdParty && m_thirdPartyCache != nullptr)
        return m_thirdPartyCache->XgetDSPMax();
    if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
        return m_genericCache->XgetDSPMax();
    return m_rawMax;
}

int XControlBaseComponent::XgetDSPMinValue() const
{
    if (m_definition != nullptr)
        return m_definition->XgetMinRawValue();
    if (m_controlType == C_controlThirdParty && m_thirdPartyCache != nullptr)
        return m_thirdPartyCache->XgetDSPMin();
    if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
        return m_genericCache->XgetDSPMin();
    return m_rawMin;
}

int XControlBaseComponent::XgetPrecision() const
{
    return m_definition != nullptr ? m_definition->XgetPrecision() : 0;
}

int XControlBaseComponent::XgetNumOfDecimal() const
{
    if (m_definition != nullptr)
    {
        // The decimals the step can still change: step 1 at precision 2 shows 2, step 10 one.
        const int precision = m_definition->XgetPrecision();
        const juce::int64 step = m_definition->XgetStepRawValue();
        // In 64 bits the power can pass ten digits, where a 32-bit integer would overflow.
        juce::int64 power = 1;

        // Finds the first power of ten above the step. At precision 2, step 10 fails against 1 and
        // 10 and passes against 100 at j = 2, which gives 2 - 2 + 1 = 1. Step 100 passes nowhere
        // and gives 0.
        for (int j = 0; j <= precision; ++j, power *= 10)
            if (step < power)
                return precision - j + 1;

        return 0;
    }

    if ((m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver) && m_genericCache != nullptr)
        return m_genericCache->XgetNumOfDecimal();

    return 0;
}

// Handed out by the two list getters below when there is no definition. They return by value, so
// callers cannot alter these shared lists.
const juce::StringArray XControlBaseComponent::C_emptyStringArray;
const juce::Array<int> XControlBaseComponent::C_emptyValueArray;

juce::StringArray XControlBaseComponent::XgetParameterStringList()
{
    return m_definition != nullptr ? m_definition->XgetParameterStringList() : C_emptyStringArray;
}

juce::Array<int> XControlBaseComponent::XgetParameterValueList() const
{
    return m_definition != nullptr ? m_definition->XgetPerameterValueList() : C_emptyValueArray;
}

juce::String XControlBaseComponent::XgetUIUnitString() const
{
    return m_definition != nullptr ? m_definition->XgetUnitString() : juce::String();
}

// Lua drivers are left out, although they share the generic parameter class and its cache.
bool XControlBaseComponent::XhasLookupTable() const
{
    return m_controlType == C_controlGeneric && m_genericCache != nullptr && m_genericCache->XhasLookupTable();
}

juce::String XControlBaseComponent::XgetDSPDisplayStringFromDSPValue(int value)
{
    if (m_definition != nullptr)
    {
        const auto& names = XgetDynamicDisplayNames();

        // The value itself is the index into the names, so value 0 takes the first one. A value
        // outside the list or an empty name falls through to the definition's text.
        if (XhasDynamicDisplayNames() && value >= 0 && value < names.size() && names[value].isNotEmpty())
            return names[value];

        // The unit is added here whatever m_showUnit says; a dynamic name above is returned
        // without one.
        return m_definition->XconvertRawValueToDisplayString(value) + m_definition->XgetUnitString();
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, juce::String(), [&](const auto& p) { return p.XconvertDSPRawToUIString(m_rawMax, m_rawMin, value); });
}

juce::String XControlBaseComponent::XgetDSPDisplayStirngFromDisplayRawValue(int value)
{
    // The base's text, not a leaf's: a dial's remap applies to device values only.
    if (m_definition != nullptr)
        return XControlBaseComponent::XgetDSPDisplayStringFromDSPValue(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    // The value is already on the shown scale, so no limits are passed, unlike the conversion from
    // a device value.
    return byLinear(third, generic, juce::String(), [&](const auto& p) { return p.XconvertUIRawToUIString(value); });
}

// Leaves the stored state alone. Without anything to convert with, it answers with the current
// m_uiValue instead of the argument.
double XControlBaseComponent::XconvertDSPtoDoubleDisplayValue(int value) const
{
    if (m_definition != nullptr)
        return m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, m_uiValue, [&](const auto& p) { return p.XconvertDSPRawToUIDouble(m_rawMax, m_rawMin, value); });
}

// Writes its result into m_dspRawValue and returns a reference to that member, so the next refresh
// or conversion changes what the caller holds. Copy it if the old value is still needed.
juce::var& XControlBaseComponent::XconvertDisplayDoubleToDSPRawValue(double value)
{
    if (m_definition != nullptr)
    {
        const int raw = m_definition->XconvertDoubleToRawValue(value);

        // An out-of-range value is dropped, not clamped: with limits 0 to 80, a result of 90
        // leaves the former device value in place and returns that.
        if (raw >= XgetUIRawMinValue() && raw <= XgetUIRawMaxValue())
            m_dspRawValue = raw;

        return m_dspRawValue;
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third != nullptr || generic != nullptr)
        m_dspRawValue = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertUIDoubleToDSPRaw(m_rawMax, m_rawMin, value); });

    return m_dspRawValue;
}

// Computes the shown raw value without storing it. A result outside the limits gives the current
// m_uiRawValue, so the caller sees no change rather than a clamped value.
int XControlBaseComponent::XconvertDisplayDoubleToDisplayRawValue(double value)
{
    if (m_definition != nullptr)
    {
        const int raw = m_definition->XconvertDoubleToRawValue(value);
        return raw >= XgetUIRawMinValue() && raw <= XgetUIRawMaxValue() ? raw : m_uiRawValue;
    }

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third == nullptr && generic == nullptr)
        return m_uiRawValue;

    const int raw = byLinear(third, generic, 0, [&](const auto& p) { return p.XconvertUIDoubleToUIRaw(value); });
    return raw >= m_rawMin && raw <= m_rawMax ? raw : m_uiRawValue;
}

// For callers that need the plain result, even outside the element's limits. The current raw value
// comes back only when nothing can convert.
int XControlBaseComponent::XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(double value)
{
    if (m_definition != nullptr)
        return m_definition->XconvertDoubleToRawValue(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, m_uiRawValue, [&](const auto& p) { return p.XconvertUIDoubleToUIRaw(value); });
}

double XControlBaseComponent::XconvertDisplayRawValueToDisplayDouble(int value)
{
    if (m_definition != nullptr)
        return m_definition->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;
    return byLinear(third, generic, 0.0, [&](const auto& p) { return p.XconvertUIRawToUIDouble(value); });
}

// Works on the element's stored limits and step, not on the narrowed ones that the getters
// compute. A value without a definition or parameter comes back unsnapped.
int XControlBaseComponent::XsnapToStepPosition(int value) const
{
    if (m_definition != nullptr)
        return m_definition->XsnapDSPtoStepPosition(value, m_rawMax, m_rawMin, m_rawStep);

    const auto* third = m_controlType == C_controlThirdParty ? m_thirdPartyCache : nullptr;
    const auto* generic = m_controlType == C_controlGeneric || m_controlType == C_controlLuaDriver ? m_genericCache : nullptr;

    if (third != nullptr)
        return XDSP3rdPartyParameterID::XsnapDSPtoStepPosition(value, m_rawMax, m_rawMin, m_rawStep);
    if (generic != nullptr)
        return generic->XsnapDSPtoStepPosition(value, m_rawMax, m_rawMin, m_rawStep);
    return value;
}

// Carries the element's limits into the first generic parameter of a Lua control; for other types
// it does nothing.
void XControlBaseComponent::xupdateLuaControlParameterMaxMinFromUI()
{
    auto* parameter = m_controlType == C_controlLuaDriver ? xfirstGeneric() : nullptr;

    if (parameter == nullptr)
        return;

    bool maxChanged = false, minChanged = false;
    parameter->XsetDSPMax(m_rawMax, maxChanged);
    parameter->XsetDSPMin(m_rawMin, minChanged);

    // Both limits are written before this test, and the parent is marked as modified only if one
    // of them really changed.
    if (maxChanged || minChanged)
        XpropagateParentModifiedState(true);
}
