/*
 * Keeps a dial's look, captions and optional display remap, and turns them into XML attributes,
 * editable properties and web page markup. The numeric look type steers most of it: which
 * properties are offered, which script type name is used and which markup is written. With the
 * remap on, device values pass through XDialRemap on their way to text, and typed values pass back
 * through it before the base converts them. The radio-button options are rebuilt from the raw
 * range both when they are listed and when one is chosen, so both sides must build the same texts.
 */
#include "elements/XControlDialComponent.h"

#include "elements/XElementWeb.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

#include <cstdio>

// Each tag begins with the space that parts it from the attribute before it and ends with the
// opening quote of its value. The names must stay equal to those XloadXMLAttribute reads, or saved
// settings are lost on the next load.
const juce::String XControlDialComponent::C_dialTypeTag(" DIAL_TYPE=\"");
const juce::String XControlDialComponent::C_maxLabelTag(" MAX_LABEL=\"");
const juce::String XControlDialComponent::C_minLabelTag(" MIN_LABEL=\"");
const juce::String XControlDialComponent::C_optionLabelTag(" OPTION_LABEL=\"");
const juce::String XControlDialComponent::C_radioLabelTag(" RADIO_LABEL=\"");
const juce::String XControlDialComponent::C_knobColorNameTag(" KNOB_COLOR=\"");
const juce::String XControlDialComponent::C_railColorNameTag(" RAIL_COLOR=\"");
const juce::String XControlDialComponent::C_optionNotextInputTag(" NO_TEXT_INPUT=\"");
const juce::String XControlDialComponent::C_ctlRemapTag(" CTL_REMAP=\"");
const juce::String XControlDialComponent::C_ctlRemapMaxTag(" CTL_REMAP_MAX=\"");
const juce::String XControlDialComponent::C_ctlRemapMinTag(" CTL_REMAP_MIN=\"");
const juce::String XControlDialComponent::C_ctlRemapDecTag(" CTL_REMAP_DEC=\"");
const juce::String XControlDialComponent::C_ctlRemapUnitTag(" CTL_REMAP_UNIT=\"");
const juce::String XControlDialComponent::C_quorrelDialTypeTag(" DEF_NAME=\"");

namespace
{
/** Panel device files name the first seven looks only. */
OrvaneControlDialType typeOfFamilyName(const juce::String& name)
{
    // "OptionDial" is the name of both 7 and 12; the search ends at 7, so the name resolves to 7.
    // An unknown name gives 0.
    for (OrvaneControlDialType type = 1; type <= 7; ++type)
        if (name == XControlDialComponent::XgetWebObjectType(type))
            return type;

    return 0;
}

// Both prefixes stop inside the id attribute; xwritePage completes them with the component id and
// "_Up" or "_Down".
const juce::String C_dialUp("   <div class=\"XDialUp\" id=\"X_");
const juce::String C_dialDown("   <div class=\"XDialDown\" id=\"X_");
} // namespace

// Linear and without clamping. For a device range of 0 to 1000 shown as 0 to 10, 250 gives 250 *
// 10 / 1000 + 0 = 2.5, and 1200, outside the range, gives 12.
double XDialRemap::XtoDisplay(int v, int dspMax, int dspMin) const
{
    // Subtracted in 64 bits, because the span of two ints may not fit in an int: from -2000000000
    // to 2000000000 it is 4000000000.
    const auto width = static_cast<juce::int64>(dspMax) - dspMin;

    if (width == 0)
        return m_min;

    return static_cast<double>(static_cast<juce::int64>(v) - dspMin) * (m_max - m_min) / static_cast<double>(width) + m_min;
}

juce::String XDialRemap::Xformat(double value) const
{
    // The pattern "%.<n>f" with the stored digit count. A negative count makes no pattern and
    // prints as none. A double has no digit other than 0 past its 1074th decimal, and a count
    // read from a document may be in the billions: the text stops there rather than printing
    // gigabytes of zeros.
    char text[C_widestText];
    // The limit on the digit count also keeps the longest possible text within the buffer, whose
    // size is derived from the same constant. Raising one means raising the other.
    std::snprintf(text, sizeof(text), "%.*f", juce::jlimit(0, C_mostDecimals, m_decimals), value);
    return juce::String(text);
}

juce::String XDialRemap::XtoDisplayText(int v, int dspMax, int dspMin) const
{
    return Xformat(XtoDisplay(v, dspMax, dspMin));
}

// The inverse of XtoDisplay, except that the fraction is dropped. With a device range of 0 to 255
// shown as 0 to 10, 5.0 gives 127.5 and so 127, which XtoDisplay turns into about 4.98.
int XDialRemap::XtoDevice(double d, int dspMax, int dspMin) const
{
    if (m_max == m_min)
        return dspMin;

    // A zero device width needs no test of its own here: the product becomes 0 and dspMin is left.
    const auto width = static_cast<double>(static_cast<juce::int64>(dspMax) - dspMin);
    return XCheckedNumber::XsaturatedInt((d - m_min) * width / (m_max - m_min) + dspMin);
}

juce::String XControlDialComponent::XgetWebObjectType(OrvaneControlDialType type)
{
    static const char* const names[] = { "Dial",       "VerticalSlider", "HorizontalSlider",     "TextDial",
                                          "UpDownDial", "UpDownScaleDial", "OptionDial",          "CompactDial",
                                          "VerticalSimpleSlider", "HorizontalSimpleSlider", "SimpleDial", "OptionDial" };

    // Types count from 1 and the array from 0. The range test must come first, since a type read
    // from a document can be any int.
    return type >= 1 && type <= 12 ? juce::String(names[type - 1]) : juce::String();
}

void XControlDialComponent::XobjectInitialize()
{
    // A reset dial is a vertical slider, while a document without a type loads as 0.
    m_type = 2;
    m_maxLabel = m_minLabel = m_optionLabel = m_radioLabel = m_knobColour = m_railColour = {};
    m_noTextInput = false;
    m_familyTypeName = {};
    m_remapOn = false;
    m_remap = {};
    m_remapUnit = m_remapDisplayText = {};

    // The online flag and the size are set after the base has initialized itself, so that 50 by
    // 100 is what remains whatever the base chose.
    XControlBaseComponent::XobjectInitialize();
    xsetOnline(false);
    XsetComponentWidth(50);
    XsetComponentHeight(100);
}

void XControlDialComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlDialComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlDialComponent::XobjectClone: Invalid object type!");
        return;
    }

    // The panel device's type name belongs to the file it came from.
    other->m_type = m_type;
    other->m_maxLabel = m_maxLabel;
    other->m_minLabel = m_minLabel;
    other->m_optionLabel = m_optionLabel;
    other->m_radioLabel = m_radioLabel;
    other->m_knobColour = m_knobColour;
    other->m_railColour = m_railColour;
    other->m_noTextInput = m_noTextInput;
    other->m_remapOn = m_remapOn;
    other->m_remap = m_remap;
    other->m_remapUnit = m_remapUnit;
    // The cached text goes along too, although xremappedText builds it anew at each use.
    other->m_remapDisplayText = m_remapDisplayText;
}

bool XControlDialComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    // Each attribute has a default, so loading overwrites every setting and nothing of the dial's
    // earlier state survives. The 0 for a missing type matters below, where it lets DEF_NAME
    // decide.
    m_type = XCheckedNumber::XreadIntAttribute(*element, "DIAL_TYPE", 0);
    m_maxLabel = element->getStringAttribute("MAX_LABEL");
    m_minLabel = element->getStringAttribute("MIN_LABEL");
    m_optionLabel = element->getStringAttribute("OPTION_LABEL");
    m_radioLabel = element->getStringAttribute("RADIO_LABEL");
    m_knobColour = element->getStringAttribute("KNOB_COLOR");
    m_railColour = element->getStringAttribute("RAIL_COLOR");
    // Only the exact text of C_strue switches a flag on; a missing attribute or any other spelling
    // reads as off.
    m_noTextInput = element->getStringAttribute("NO_TEXT_INPUT") == XXMLUtility::C_strue;
    m_remapOn = element->getStringAttribute("CTL_REMAP") == XXMLUtility::C_strue;
    m_remap.m_max = XCheckedNumber::XreadDoubleAttribute(*element, "CTL_REMAP_MAX", 1.0);
    m_remap.m_min = XCheckedNumber::XreadDoubleAttribute(*element, "CTL_REMAP_MIN", 0.0);
    m_remap.m_decimals = XCheckedNumber::XreadIntAttribute(*element, "CTL_REMAP_DEC", 0);
    m_remapUnit = element->getStringAttribute("CTL_REMAP_UNIT");
    m_familyTypeName = element->getStringAttribute("DEF_NAME");

    // An explicit DIAL_TYPE other than 0 wins over the name. With no DIAL_TYPE, "VerticalSlider"
    // gives 2, and a name outside the first seven leaves 0, for which xwritePage writes nothing.
    if (m_type == 0 && m_familyTypeName.isNotEmpty())
        m_type = typeOfFamilyName(m_familyTypeName);

    return true;
}

// The attributes are written in one chain of conditions, so the first failed write ends it and
// returns false. A setting at its empty or off value is skipped and counts as success, because
// loading restores that value from the missing attribute. A remap that is off is skipped as a
// whole, and its range then loads as 0 to 1.
bool XControlDialComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const auto text = [stream](const juce::String& tag, const juce::String& value) {
        // Captions are free text, so they are converted for XML before they go between the quotes.
        return value.isEmpty() || xappendTagged(stream, tag, XXMLUtility::XconvertTextForXML(value));
    };

    // The five remap attributes always travel together, so that a reader never mixes a
    // written range with a default one.
    return (m_type == 0 || xappendNumber(stream, C_dialTypeTag, m_type))
           && text(C_maxLabelTag, m_maxLabel)
           && text(C_minLabelTag, m_minLabel)
           && text(C_optionLabelTag, m_optionLabel)
           && text(C_radioLabelTag, m_radioLabel)
           && text(C_knobColorNameTag, m_knobColour)
           && text(C_railColorNameTag, m_railColour)
           && (! m_noTextInput || xappendTagged(stream, C_optionNotextInputTag, XXMLUtility::C_strue))
           && (! m_remapOn
               || (xappendTagged(stream, C_ctlRemapTag, XXMLUtility::C_strue)
                   && xappendTagged(stream, C_ctlRemapMaxTag, juce::String(m_remap.m_max))
                   && xappendTagged(stream, C_ctlRemapMinTag, juce::String(m_remap.m_min))
                   && xappendNumber(stream, C_ctlRemapDecTag, m_remap.m_decimals)
                   && xappendTagged(stream, C_ctlRemapUnitTag, XXMLUtility::XconvertTextForXML(m_remapUnit))))
           && (! flag3 || text(C_quorrelDialTypeTag, m_familyTypeName));
}

// Returns a reference to the member, which the next call overwrites; a caller that keeps the text
// must copy it, as the two display string methods do by returning by value. The unit follows
// without a space: 250 on a 0 to 1000 device range shown as 0 to 10, with one decimal and the unit
// "dB", reads "2.5dB".
const juce::String& XControlDialComponent::xremappedText(int value)
{
    m_remapDisplayText = m_remap.XtoDisplayText(value, XgetDSPMaxValue(), XgetDSPMinValue());

    if (XgetShowValueUnit())
        m_remapDisplayText << m_remapUnit;

    return m_remapDisplayText;
}

// The base converters expect a number on the base's own display scale. The remapped number is
// therefore taken to a device value first and from there to the base's display value. The stop at
// a whole device value means that typed digits finer than one device step are lost.
double XControlDialComponent::xunmapped(double value) const
{
    return XconvertDSPtoDoubleDisplayValue(m_remap.XtoDevice(value, XgetDSPMaxValue(), XgetDSPMinValue()));
}

juce::String XControlDialComponent::XgetDisplayString()
{
    if (! m_remapOn)
        return XControlBaseComponent::XgetDisplayString();

    return xremappedText(static_cast<int>(XgetDSPRawValue()));
}

juce::String XControlDialComponent::XgetDSPDisplayStringFromDSPValue(int value)
{
    return m_remapOn ? xremappedText(value) : XControlBaseComponent::XgetDSPDisplayStringFromDSPValue(value);
}

// The remap is undone before the base sees the number, so whatever the base does to a typed value
// applies unchanged. The two converters below follow the same pattern.
juce::var& XControlDialComponent::XconvertDisplayDoubleToDSPRawValue(double value)
{
    return XControlBaseComponent::XconvertDisplayDoubleToDSPRawValue(m_remapOn ? xunmapped(value) : value);
}

int XControlDialComponent::XconvertDisplayDoubleToDisplayRawValue(double value)
{
    return XControlBaseComponent::XconvertDisplayDoubleToDisplayRawValue(m_remapOn ? xunmapped(value) : value);
}

int XControlDialComponent::XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(double value)
{
    return XControlBaseComponent::XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(m_remapOn ? xunmapped(value) : value);
}

double XControlDialComponent::XconvertDisplayRawValueToDisplayDouble(int value)
{
    if (! m_remapOn)
        return XControlBaseComponent::XconvertDisplayRawValueToDisplayDouble(value);

    return XControlBaseComponent::XconvertDisplayRawValueToDisplayDouble(XCheckedNumber::XsaturatedInt(xunmapped(static_cast<double>(value))));
}

// The raw value in brackets keeps two options apart when their display texts are equal, for
// instance after rounding to few decimals. xchooseRadioOption finds an option by this text alone,
// so the format must be the same for listing and choosing.
juce::String XControlDialComponent::xradioText(int value)
{
    return XgetDSPDisplayStirngFromDisplayRawValue(value) + " (" + juce::String(value) + ")";
}

// The values handed out are one above the raw ones, so a raw 0 becomes 1. Pass an array for raw to
// get the unshifted values in the same order.
void XControlDialComponent::xradioOptions(juce::StringArray& texts, juce::Array<int>& values, juce::Array<int>* raw)
{
    // In 64 bits: the sentinel range is wider than an int. A step of 0 offers nothing; a
    // negative one counts down to 0 steps, so it offers the minimum alone when the range is
    // narrower than the step, and nothing otherwise.
    const juce::int64 minimum = XgetUIRawMinValue();
    const juce::int64 maximum = XgetUIRawMaxValue();
    const juce::int64 step = XgetUIRawStep();

    if (step == 0 || maximum < minimum)
        return;

    // Counts down so that the largest value comes first. For 0 to 10 in steps of 4 the division
    // gives 2, so the options are 8, 4 and 0 with the values 9, 5 and 1; the maximum of 10 is not
    // on a step and is not offered.
    for (juce::int64 k = (maximum - minimum) / step; k >= 0; --k)
    {
        const auto v = static_cast<int>(minimum + k * step);
        texts.add(xradioText(v));
        // Widened before adding, as v + 1 would overflow an int when v is the largest one.
        values.add(static_cast<int>(static_cast<juce::int64>(v) + 1));
        if (raw != nullptr)
            raw->add(v);
    }
}

// The base must build its entries first, because some of them are removed again further down. The
// property numbers are the same ones that XupdatePropertyAttributes switches on, and a new entry
// needs its case there to be editable.
bool XControlDialComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2 && XisEditable();
    // The remap entries follow the caller's flags alone, so they can stay editable on a dial whose
    // XisEditable is false.
    const bool callerEditable = flag1 && flag2;
    const auto add = [&list](int id, bool canEdit, const juce::var& value) {
        list.XaddPropertyData(static_cast<OrvanePropertyID>(id), canEdit, value);
    };

    add(86, editable, m_type);

    if (m_type != 12)
    {
        add(90, editable, m_maxLabel);
        add(91, editable, m_minLabel);
    }

    // Types 7 and 12 are drawn as a select menu with no text field, so a switch for text input has
    // nothing to act on.
    if (m_type != 7 && m_type != 12)
        add(164, editable, m_noTextInput);

    if (XhasKnobAndRail(m_type))
    {
        add(93, editable, m_knobColour);
        add(94, editable, m_railColour);
    }

    const int control = XgetControlType();

    if ((control == C_controlThirdParty || control == C_controlGeneric || control == C_controlLuaDriver) && m_type == 7)
        add(92, editable, m_optionLabel);

    // The target value is offered in one of three ways: as plain text when the parameter has no
    // strings, as the parameter's own strings and values when the minimum is below 0, and
    // otherwise as options computed from the range and step. xchooseRadioOption makes the same
    // distinction and must change together with this.
    if (m_type == 12)
    {
        const auto strings = XgetParameterStringList();
        const int target = XgetUIRawTargetValue();

        if (strings.isEmpty())
        {
            add(26, editable, XgetDSPDisplayStringFromDSPValue(target));
        }
        else if (XgetUIRawMinValue() < 0)
        {
            add(27, editable, XgetDSPDisplayStirngFromDisplayRawValue(target));
            list.XsetPropertyOptions(static_cast<OrvanePropertyID>(27), strings, XgetParameterValueList());
        }
        else
        {
            juce::StringArray texts;
            juce::Array<int> values;
            xradioOptions(texts, values);
            // Uses the same text builder as the options, so the current target matches one of them
            // whenever it lies on a step.
            add(27, editable, xradioText(target));
            list.XsetPropertyOptions(static_cast<OrvanePropertyID>(27), texts, values);
        }

        add(204, editable, m_radioLabel);
        list.XremovePropertyData(static_cast<OrvanePropertyID>(145));
    }

    if (m_remapOn)
    {
        add(169, callerEditable, m_remap.Xformat(m_remap.m_max));
        add(170, callerEditable, m_remap.Xformat(m_remap.m_min));
        // Shown one higher than stored: 2 decimals appear as 3, and the update takes the 1 off
        // again.
        add(171, callerEditable, m_remap.m_decimals + 1);
        add(172, callerEditable, m_remapUnit);

        // The remap replaces the range texts and the end captions.
        for (int id : { 23, 24, 25, 90, 91 })
            list.XremovePropertyData(static_cast<OrvanePropertyID>(id));
    }

    return true;
}

// The base is asked first, and a property it reports as changed goes no further. A false result
// covers both an unknown property and a value that was already set.
bool XControlDialComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XControlBaseComponent::XupdatePropertyAttributes(id, value))
        return true;

    // Assigns only on a difference and reports whether there was one, which keeps an unchanged
    // edit from marking the parent as modified.
    const auto changeTo = [](auto& member, const auto& next) {
        if (member == next)
            return false;
        member = next;
        return true;
    };

    bool changed = false;

    switch (static_cast<int>(id))
    {
        case 26:
        {
            const auto text = value.toString();
            // Text that is not a number leaves the target as it was.
            if (XUtility::XisDoubleNumberString(text))
            {
                // Works on a copy, since the target is reached only through its getter and setter.
                // The conversion is this class's own override, so with the remap on the typed
                // number is read on the remapped scale.
                int target = XgetUIRawTargetValue();
                changed = changeTo(target, XconvertDisplayDoubleToDisplayRawValue(XCheckedNumber::XreadDouble(text)));
                XsetUIRawTargetValue(target);
            }
            break;
        }
        case 27: changed = xchooseRadioOption(value.toString()); break;
        case 86: changed = changeTo(m_type, static_cast<int>(value)); break;
        case 90: changed = changeTo(m_maxLabel, value.toString()); break;
        case 91: changed = changeTo(m_minLabel, value.toString()); break;
        case 92: changed = changeTo(m_optionLabel, value.toString()); break;
        case 204: changed = changeTo(m_radioLabel, value.toString()); break;
        case 93: changed = changeTo(m_knobColour, xelement_web::XstoredColourName(value.toString())); break;
        case 94: changed = changeTo(m_railColour, xelement_web::XstoredColourName(value.toString())); break;
        case 164: changed = changeTo(m_noTextInput, static_cast<bool>(value)); break;
        case 169:
        {
            // The range keeps its direction: a maximum not above the minimum is refused.
            const double x = XCheckedNumber::XreadDouble(value.toString());
            // The new maximum is checked against the current minimum, so the order of edits
            // counts. Moving 0 to 10 up to 20 to 30 works with the maximum first; a minimum of 20
            // entered first is refused, as it is not below 10.
            if (x != m_remap.m_max && x > m_remap.m_min)
                changed = changeTo(m_remap.m_max, x);
            break;
        }
        case 170:
        {
            // The mirror of the maximum's rule. Being strict, both tests also keep an edit from
            // making the range zero wide.
            const double x = XCheckedNumber::XreadDouble(value.toString());
            if (x != m_remap.m_min && x < m_remap.m_max)
                changed = changeTo(m_remap.m_min, x);
            break;
        }
        case 171:
        {
            const int shown = static_cast<int>(value);
            if (shown != m_remap.m_decimals + 1)
            {
                // A shown 0 is stored as -1, which Xformat prints as no decimals.
                m_remap.m_decimals = shown - 1;
                changed = true;
            }
            break;
        }
        case 172: changed = changeTo(m_remapUnit, value.toString()); break;
        default: break;
    }

    // Reached by every case, so a new one only has to set changed.
    if (changed)
        XpropagateParentModifiedState(true);

    return changed;
}

bool XControlDialComponent::xchooseRadioOption(const juce::String& chosen)
{
    const auto strings = XgetParameterStringList();

    // Without parameter strings, property 26 holds the target as text and there is no option to
    // choose.
    if (strings.isEmpty())
        return false;

    if (XgetUIRawMinValue() < 0)
    {
        const auto values = XgetParameterValueList();
        const int at = strings.indexOf(chosen);
        // Strings and values are paired by index. A text that is not found, or one without a
        // matching value, becomes 0 and is refused by the test below.
        const int e = at >= 0 && at < values.size() ? values[at] : 0;

        // Listed values are one above the raw target: 5 stands for 4. Choosing the option already
        // set returns false in this branch. The sum is made in 64 bits because the target may be
        // the largest int.
        if (e < 1 || static_cast<juce::int64>(e) == static_cast<juce::int64>(XgetUIRawTargetValue()) + 1)
            return false;

        XsetUIRawTargetValue(e - 1);
        return true;
    }

    juce::StringArray texts;
    juce::Array<int> values;
    juce::Array<int> raw;
    // Rebuilds the list that was offered, this time with the raw values, so that the target is set
    // without undoing the shift by 1.
    xradioOptions(texts, values, &raw);
    bool chosenOne = false;

    // Every option of that text sets the target in turn, so the last (smallest) one stays; the
    // choice counts even when it is the value already set.
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i] == chosen)
        {
            XsetUIRawTargetValue(raw[i]);
            chosenOne = true;
        }

    return chosenOne;
}

// The script entry is put together in order: opened here, filled by the base, extended with the
// colours, then closed. The page markup is written last and is skipped when the base fails.
bool XControlDialComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                              XWebParameterPageMap& map, int& counter1, int& counter2)
{
    const juce::String id(static_cast<int>(XgetComponentID()));

    xelement_web::XopenEntry(script, counter2, XgetWebObjectType(m_type), id);

    if (! XControlBaseComponent::XgenerateWebFiles(page, script, map, counter1, counter2))
        return false;

    if (XhasKnobAndRail(m_type))
    {
        // The comma ends the base's last field; it is written only with the colours, so an entry
        // without them has no dangling separator.
        XXMLUtility::XappendText(script, ",\n");
        XXMLUtility::XappendText(script, "objKnobColor:\"" + XescapeForScript(m_knobColour) + "\", " + "objRailColor:\""
                                             + XescapeForScript(m_railColour) + "\"");
    }

    XXMLUtility::XappendText(script, "\n};\n");
    xwritePage(page, id);
    return true;
}

// Chooses the outer markup and collects the inner parts by look type, then writes everything in
// one pass. Every element id is "X_", the component id and a suffix, so component 7 gets X_7_Obj,
// X_7_Value and so on.
void XControlDialComponent::xwritePage(juce::FileOutputStream* page, const juce::String& id) const
{
    // Opening fragments of the elements that looks have in common. Each stops inside the id
    // attribute, where the component id and a suffix are added.
    struct Template
    {
        const char* comment;
        const char* object;
        const char* holder;
        const char* input;
    };

    static const Template round { nullptr, "   <div class=\"XDialObject\" id=\"X_", "   <div class=\"XDialValueHolder\" id=\"X_",
                                  "   <input class=\"XDialValue\" id=\"X_" };
    static const Template vertical { nullptr, "   <div class=\"XVerticalSliderObject\" id=\"X_",
                                     "   <div class=\"XVerticalSliderValueHolder\" id=\"X_",
                                     "   <input class=\"XVerticalSliderValue\" id=\"X_" };
    static const Template horizontal { nullptr, "   <div class=\"XHorizontalSliderObject\" id=\"X_",
                                       "   <div class=\"XHorizontalSliderValueHolder\" id=\"X_",
                                       "   <input class=\"XHorizontalSliderValue\" id=\"X_" };
    // The null holder and input tell the writing step below to leave out the value field, as the
    // menu shows the value itself.
    static const Template option { nullptr, "   <div class=\"XOptionObject\" id=\"X_", nullptr, nullptr };

    // A dial that is not controllable still shows its value: the menu is disabled and the text
    // field becomes read-only.
    const bool nc = XisNonControllable();
    const Template* look = nullptr;
    juce::String comment;
    juce::StringArray parts;

    const auto upDown = [&parts, &id] {
        parts.add(C_dialUp + id + "_Up\" ></div>\n");
        parts.add(C_dialDown + id + "_Down\" ></div>\n");
    };
    const auto slit = [&parts, &id](const juce::String& p) {
        parts.add("   <div class=\"X" + p + "SliderSlit\" id=\"X_" + id + "_Slit\"></div>\n");
    };
    const auto select = [&parts, &id, nc] {
        parts.add("   <select class=\"XOptionSelect\" id=\"X_" + id + "_Select\" " + juce::String(nc ? "disabled" : "") + "></select>\n");
    };

    switch (m_type)
    {
        case 1:
            comment = "   <!-- Round Dial -->\n";
            look = &round;
            parts.add("   <div class=\"XDialRotateThumb\" id=\"X_" + id + "_RotateThumb\" ></div>\n");
            upDown();
            break;
        case 2:
        case 3:
        {
            const juce::String p = m_type == 2 ? "Vertical" : "Horizontal";
            comment = "   <!-- " + p + " Slider -->\n";
            look = m_type == 2 ? &vertical : &horizontal;
            slit(p);
            parts.add("   <div class=\"X" + p + "SliderThumb\" id=\"X_" + id + "_Thumb\"></div>\n");
            break;
        }
        // Both types get the same markup; the script entry tells them apart by its type name,
        // "TextDial" or "CompactDial".
        case 4:
        case 8:
            comment = "   <!-- Text Dial -->\n";
            look = &round;
            parts.add("   <div class=\"XDialThumb\" id=\"X_" + id + "_Thumb\" ></div>\n");
            parts.add("   <div class=\"XDialIndicator\" id=\"X_" + id + "_Indicator\" ></div>\n");
            break;
        case 5:
            comment = "   <!-- Up Down Dial -->\n";
            look = &round;
            upDown();
            break;
        case 6:
            comment = "   <!-- Up Down Scale Dial -->\n";
            look = &round;
            upDown();
            parts.add("   <div class=\"XDial1X\" id=\"X_" + id + "_1X\" ></div>\n");
            parts.add("   <div class=\"XDial5X\" id=\"X_" + id + "_5X\" ></div>\n");
            parts.add("   <div class=\"XDial10X\" id=\"X_" + id + "_10X\" ></div>\n");
            break;
        // These two share the script type name as well, so only the page comment differs here.
        case 7:
        case 12:
            comment = m_type == 7 ? "   <!-- Option Dial -->\n" : "   <!-- Radio Button Dial TEMP use Option menu -->\n";
            look = &option;
            select();
            break;
        // The simple sliders reuse the outer elements and the slit of types 2 and 3; the class of
        // the thumb is what sets them apart.
        case 9:
        case 10:
        {
            const juce::String p = m_type == 9 ? "Vertical" : "Horizontal";
            comment = "   <!-- " + p + " Simple Slider -->\n";
            look = m_type == 9 ? &vertical : &horizontal;
            slit(p);
            parts.add("   <div class=\"X" + p + "SimpleSliderThumb\" id=\"X_" + id + "_Thumb\"></div>\n");
            break;
        }
        case 11:
            comment = "   <!-- Simple Round Dial -->\n";
            look = &round;
            // The mark is nested in the thumb, so it turns along when the thumb is rotated.
            parts.add("   <div class=\"XDialSimpleRotateThumb\" id=\"X_" + id + "_RotateThumb\" >\n"
                      + "        <div class=\"XDialSimpleRotateMark\" id=\"X_" + id + "_RotateMark\" ></div>\n" + "</div>\n");
            upDown();
            break;
        // Leaves before anything is written, so look is never null further down. A new type needs
        // a case here and a name in XgetWebObjectType.
        default: return;
    }

    XXMLUtility::XappendText(page, comment);
    // The object element stays open while the parts and the value field are written into it; the
    // last append closes it.
    XXMLUtility::XappendText(page, juce::String(look->object) + id + "_Obj\" >\n");

    for (const auto& part : parts)
        XXMLUtility::XappendText(page, part);

    if (look->holder != nullptr)
    {
        XXMLUtility::XappendText(page, juce::String(look->holder) + id + "_ValueHolder\">\n");
        // Both endings also close the holder opened just above.
        XXMLUtility::XappendText(page, juce::String(look->input) + id + "_Value\" type=\"text\" "
                                           + juce::String(nc ? "readonly></div>\n" : "></div>\n"));
    }

    // The first closing tag ends the "_Off" element, the second the object element.
    XXMLUtility::XappendText(page, "   <div class=\"XControlOff\" id=\"X_" + id + "_Off\"></div>\n   </div>\n");
}
