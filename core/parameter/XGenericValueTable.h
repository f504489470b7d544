#pragma once
// The two lookup tables a described device protocol may carry, each under a table ID unique
// within its protocol:
//
// XGenericValueTable (element VALUE_TABLE) translates non-linearly between the device's value
// (DSP value), the panel's raw value (UI value) and the text shown for it. A generic parameter
// key asks its table first when it converts.
//
// XGenericStringToValueTable (element STRING_TO_INT_TABLE) translates between the texts a
// device sends or expects and the integers used inside the system; the message codec uses it
// for text fields. Texts are compared by their JUCE hash, so case and every character count.
//
// The protocol description reads, writes, copies and owns both; at run time they are only read,
// from several threads at once, without a lock. They live with the parameter keys rather than
// with the protocol descriptions because a generic parameter key converts through its value
// table and the keys lie below the protocol layer.
#include "identity/XIdentityTables.h"

#include <juce_core/juce_core.h>

class XGenericValueTable
{
public:
    /** Display values are searched at most this many decimals deep. */
    static constexpr int C_maxDecimals = 4;

    XGenericValueTable();
    ~XGenericValueTable();

    /** Reads a VALUE_TABLE element into this (freshly constructed) table; true (false only for
        a null element). Earlier entries win; a repeated DSP value is logged at level 1. */
    bool XloadXML(const juce::XmlElement* element);
    /** Writes the VALUE_TABLE element; false at the first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** The target becomes a full copy; a null target is ignored. */
    void XcloneObject(XGenericValueTable* target) const;

    bool XgetUIValueFromDSPValue(int dspValue, int& uiValue) const;
    bool XgetDSPValueFromUIValue(int uiValue, int& dspValue) const;
    /** The text read as a number, searched at the table's precision, then mapped to DSP. */
    bool XgetDSPValueFromUIString(const juce::String& text, int& dspValue) const;
    bool XgetUIValueFromUIString(const juce::String& text, int& uiValue) const;
    bool XgetDSPValueFromUIDouble(double number, int& dspValue) const;
    bool XgetUIValueFromUIDouble(double number, int& uiValue) const;
    /** The display text of the DSP value, or null when the table has none. */
    const juce::String* XgetUIStringFromDSPValue(int dspValue) const;
    /** The display text of the DSP value the UI value maps to, or null. */
    const juce::String* XgetUIStringFromUIValue(int uiValue) const;

    int XgetNumDecimal() const { return m_numDecimal; }
    int XgetTableID() const { return m_tableID; }
    void XsetTableID(int id) { m_tableID = id; }

private:
    /** The first hit from the finest kept precision down to whole numbers. */
    bool xsearchNearestUIValueFromDouble(double number, int& uiValue) const;
    void xclear();

    int m_tableID = -1;
    int m_numDecimal = 0;
    juce::HashMap<int, int> m_dspToUI { 101 };
    juce::HashMap<int, juce::String*> m_dspToText { 101 };
    juce::HashMap<int, int> m_uiToDSP { 101 };
    juce::HashMap<int, double> m_uiToDisplay { 101 };
    /** [k]: the integer part of 10^k times a display value -> its UI value. */
    juce::HashMap<int, int> m_search[C_maxDecimals + 1]; // default size: 101 slots

    JUCE_DECLARE_NON_COPYABLE(XGenericValueTable)
};

class XGenericStringToValueTable : public XGenericStringToValueTableConstants
{
public:
    XGenericStringToValueTable();
    ~XGenericStringToValueTable();

    /** Reads a STRING_TO_INT_TABLE element; true (false only for a null element). Empty texts
        are skipped; a text or integer already present is logged at level 1 and skipped. */
    bool XloadXML(const juce::XmlElement* element);
    /** Writes the STRING_TO_INT_TABLE element; false at the first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** The target's entries are replaced by copies of this table's, with the table ID. */
    void XcloneObject(XGenericStringToValueTable* target) const;

    /** 0 for an empty text or a text the table does not hold. */
    int XgetIntFromString(const juce::String& text) const;
    /** The text of the integer, or C_emptyString. */
    const juce::String& XgetStringFromInt(int value) const;
    const juce::HashMap<int, juce::String*>& XgetIntToStringTable() const { return m_valueToText; }

    // Editing; each answers true when done and false when refused.
    bool XcontainsEntry(int value) const;
    /** Adds the integer with its decimal text, unless the integer or that text is present. */
    bool XaddNewTableEntry(int value);
    bool XremoveTableEntry(int value);
    /** Gives the integer a new text. Refused when the integer has no text, or when the new
        text already names another integer (both directions would no longer agree). */
    bool XupdateEntry(int value, const juce::String& text);
    /** Moves the text of oldValue to newValue; refused when oldValue has none or newValue has. */
    bool xreKeyEntry(int oldValue, int newValue);

    int XgetTableID() const { return m_tableID; }
    void XsetTableID(int id) { m_tableID = id; }

private:
    void xclear();
    void xadd(int value, const juce::String& text);

    int m_tableID = -1;
    juce::HashMap<int, int> m_textToValue { 101 };
    juce::HashMap<int, juce::String*> m_valueToText { 101 };

    JUCE_DECLARE_NON_COPYABLE(XGenericStringToValueTable)
};
