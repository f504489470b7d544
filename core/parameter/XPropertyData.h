#pragma once
// Small value records of the design-side object model:
//
// - XPropertyDataList collects the editable properties of one or more selected design
//   objects by property ID. Each object reports its properties (value, whether it may be
//   edited, choice list, numeric limits); with several objects selected the list merges the
//   reports, so that an editor can show a common value, the choices all of them offer and
//   limits that cover them all.
// - XBOMData is one row of a bill of materials.
// - XIODescription is the three-number description every IO point carries.
//
// Plain values without locks.
#include <juce_core/juce_core.h>

#include <cstdint>

/** Property of a design object; the list holds the IDs 0 to 211. */
enum OrvanePropertyID : int32_t
{
    OrvanePropertyID_First = 0,
    OrvanePropertyID_Count = 212
};

/** Kind of an IO point, as the device definitions number it. */
enum OrvaneIOType : int32_t
{
    OrvaneIOType_None = 0
};

/** Direction of an IO point. */
enum OrvaneIOBehavior : int32_t
{
    OrvaneIOBehavior_Input = 0,
    OrvaneIOBehavior_Output = 1,
    OrvaneIOBehavior_InputOutput = 2
};

class XPropertyData
{
public:
    static constexpr int32_t C_initialMinimum = 2147483647;
    static constexpr int32_t C_initialMaximum = -2147483647;

    explicit XPropertyData(int32_t propertyID = 0) : m_propertyID(propertyID) {}

    /** Clears the flags, both choice lists and the limits; the ID and the stored value stay,
        the value counting as absent until the next report. */
    void XclearData();
    /** A report: editable is kept once set; the first value is stored, a later one only
        sets the multiple flag and whether it equals the first. Answers the multiple flag. */
    bool XsetPropertyData(bool editable, const juce::var& value);
    /** The first report is taken whole; a later one keeps, in their order and with their
        values, only the stored choices whose text it also offers (case-sensitive). */
    void XsetOptions(const juce::StringArray& texts, const juce::Array<int>& values);
    /** The first report is taken; later ones widen the range and keep the larger step. */
    void XsetLimits(int minimum, int maximum, int step);

    int32_t XgetPropertyID() const { return m_propertyID; }
    const juce::var& XgetValue() const { return m_value; }
    bool XhasValue() const { return m_hasValue; }
    bool XisMultiple() const { return m_multiple; }
    bool XisEditable() const { return m_editable; }
    bool XisSameValue() const { return m_sameValue; }
    bool XhasOptions() const { return m_hasOptions; }
    const juce::StringArray& XgetOptionTexts() const { return m_optionTexts; }
    const juce::Array<int>& XgetOptionValues() const { return m_optionValues; }
    bool XhasLimits() const { return m_hasLimits; }
    int32_t XgetMinimum() const { return m_minimum; }
    int32_t XgetMaximum() const { return m_maximum; }
    int32_t XgetStep() const { return m_step; }

private:
    int32_t m_propertyID;
    juce::var m_value;
    bool m_hasValue = false;
    bool m_multiple = false;
    bool m_editable = false;
    bool m_sameValue = false;
    bool m_hasOptions = false;
    juce::StringArray m_optionTexts;
    juce::Array<int> m_optionValues;
    bool m_hasLimits = false;
    int32_t m_minimum = C_initialMinimum;
    int32_t m_maximum = C_initialMaximum;
    int32_t m_step = 0;
};

class XPropertyDataList
{
public:
    XPropertyDataList();

    void XclearAll();
    /** Reports a value; a second value for any entry sets the list's multiple flag. A
        property ID outside 0 to 211 is logged and ignored (false). */
    bool XaddPropertyData(OrvanePropertyID id, bool editable, const juce::var& value);
    void XremovePropertyData(OrvanePropertyID id);
    void XsetPropertyOptions(OrvanePropertyID id, const juce::StringArray& texts, const juce::Array<int>& values);
    void XsetPropertyLimits(OrvanePropertyID id, int minimum, int maximum, int step);
    bool XhasData(OrvanePropertyID id) const;
    /** The entry; null for an ID outside the list. */
    XPropertyData* XgetPropertyDataObject(OrvanePropertyID id);
    /** The entry's value; void for an ID outside the list. */
    juce::var XgetData(OrvanePropertyID id) const;
    bool XhasMultipleValues() const { return m_multipleValues; }

private:
    /** The entry, or null (logged) for an ID outside the list. */
    XPropertyData* xentry(OrvanePropertyID id, const char* method) const;

    bool m_multipleValues = false;
    mutable XPropertyData m_entries[OrvanePropertyID_Count];
};

/** One row of a bill of materials. The texts held by pointer belong to the design object
    that filled the row, which outlives it. */
class XBOMData
{
public:
    int32_t m_equipmentNumber = -1;
    const juce::String* m_componentName = nullptr;
    const juce::String* m_manufacturer = nullptr;
    const juce::String* m_modelDescription = nullptr;
    juce::String m_text;
    juce::String m_portLabel;
    int32_t m_cableNumber = -1;
    const juce::String* m_cableText[4] = { nullptr, nullptr, nullptr, nullptr };
};

/** IO type, behaviour and point index of an IO point; the owning point sets all three. */
class XIODescription
{
public:
    /** Copies the three fields; a null source is ignored. */
    void XcopyFromIDObject(const XIODescription* source);

    OrvaneIOType m_ioType = OrvaneIOType_None;
    OrvaneIOBehavior m_ioBehavior = OrvaneIOBehavior_Input;
    int32_t m_pointIndex = 0;
};
