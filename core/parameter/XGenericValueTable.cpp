#include "parameter/XGenericValueTable.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <cmath>
#include <limits>

namespace
{
bool xwrite(juce::FileOutputStream* stream, const juce::String& text)
{
    return XXMLUtility::XappendText(stream, text);
}

juce::String xattribute(const char* name, const juce::String& value)
{
    return juce::String(" ") + name + "=\"" + value + "\"";
}

/** The integer part (toward zero) of number times 10^decimals, when it is an int at all: a
    display value of a user's table may be anything, and a cast of a number out of range would
    give an arbitrary key. */
bool xscaledKey(double number, int decimals, int& key)
{
    static constexpr double C_scale[] = { 1.0, 10.0, 100.0, 1000.0, 10000.0 };
    const double scaled = std::trunc(number * C_scale[decimals]);
    if (! std::isfinite(scaled) || scaled < static_cast<double>(std::numeric_limits<int>::min())
        || scaled > static_cast<double>(std::numeric_limits<int>::max()))
        return false;
    key = static_cast<int>(scaled);
    return true;
}
} // namespace

// ---- Value table ---------------------------------------------------------------------------

XGenericValueTable::XGenericValueTable() = default;

XGenericValueTable::~XGenericValueTable()
{
    xclear();
}

void XGenericValueTable::xclear()
{
    for (juce::HashMap<int, juce::String*>::Iterator it(m_dspToText); it.next();)
        delete it.getValue();
    m_dspToText.clear();
    m_dspToUI.clear();
    m_uiToDSP.clear();
    m_uiToDisplay.clear();
    for (auto& map : m_search)
        map.clear();
}

bool XGenericValueTable::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    m_tableID = XCheckedNumber::XreadIntAttribute(*element, "TABLE_ID", -1);
    m_numDecimal = juce::jmin(XCheckedNumber::XreadIntAttribute(*element, "NUM_DECIMAL", 0), C_maxDecimals);

    for (auto* entry : element->getChildWithTagNameIterator("ENTRY"))
    {
        const int dsp = XCheckedNumber::XreadIntAttribute(*entry, "DSP", 0);
        const int ui = XCheckedNumber::XreadIntAttribute(*entry, "UI", 0);
        juce::String text = entry->getStringAttribute("DS");
        if (text.isEmpty())
            text = juce::String(ui);

        if (m_dspToUI.contains(dsp))
        {
            XLogger::Xlog(XLOG_ERROR, "XGenericValueTable::XloadXML: Duplicate table entry:" + juce::String(dsp));
        }
        else
        {
            m_dspToUI.set(dsp, ui);
            m_dspToText.set(dsp, new juce::String(text));
        }

        // The UI side is filled for a repeated DSP value too: another DSP value may still
        // reach this UI value, and earlier entries keep their mappings everywhere.
        if (! m_uiToDSP.contains(ui))
            m_uiToDSP.set(ui, dsp);

        const double display = XCheckedNumber::XreadDouble(text);
        if (! m_uiToDisplay.contains(ui))
            m_uiToDisplay.set(ui, display);

        for (int k = 0; k <= C_maxDecimals; ++k)
        {
            if (k > m_numDecimal)
                break;
            int key = 0;
            if (xscaledKey(display, k, key) && ! m_search[k].contains(key))
                m_search[k].set(key, ui);
        }
    }
    return true;
}

bool XGenericValueTable::XupdateXML(juce::FileOutputStream* stream) const
{
    juce::String start = "\n<VALUE_TABLE" + xattribute("TABLE_ID", juce::String(m_tableID));
    if (m_numDecimal > 0)
        start += xattribute("NUM_DECIMAL", juce::String(m_numDecimal));
    if (! xwrite(stream, start + ">"))
        return false;

    for (juce::HashMap<int, int>::Iterator it(m_dspToUI); it.next();)
    {
        const auto* text = m_dspToText[it.getKey()];
        // The display text is a user's text like any other and is escaped: a quote or "<" in
        // it would leave the whole protocol file unreadable.
        const juce::String line = "\n<ENTRY" + xattribute("DSP", juce::String(it.getKey()))
                                  + xattribute("UI", juce::String(it.getValue()))
                                  + xattribute("DS", XXMLUtility::XconvertTextForXML(text != nullptr ? *text : juce::String()))
                                  + "></ENTRY>";
        if (! xwrite(stream, line))
            return false;
    }
    return xwrite(stream, "\n</VALUE_TABLE>");
}

void XGenericValueTable::XcloneObject(XGenericValueTable* target) const
{
    if (target == nullptr || target == this)
        return;
    target->xclear();
    target->m_tableID = m_tableID;
    target->m_numDecimal = m_numDecimal;
    for (juce::HashMap<int, int>::Iterator it(m_dspToUI); it.next();)
        target->m_dspToUI.set(it.getKey(), it.getValue());
    for (juce::HashMap<int, juce::String*>::Iterator it(m_dspToText); it.next();)
        target->m_dspToText.set(it.getKey(), new juce::String(*it.getValue()));
    for (juce::HashMap<int, int>::Iterator it(m_uiToDSP); it.next();)
        target->m_uiToDSP.set(it.getKey(), it.getValue());
    for (juce::HashMap<int, double>::Iterator it(m_uiToDisplay); it.next();)
        target->m_uiToDisplay.set(it.getKey(), it.getValue());
    for (int k = 0; k <= C_maxDecimals; ++k)
        for (juce::HashMap<int, int>::Iterator it(m_search[k]); it.next();)
            target->m_search[k].set(it.getKey(), it.getValue());
}

bool XGenericValueTable::XgetUIValueFromDSPValue(int dspValue, int& uiValue) const
{
    if (! m_dspToUI.contains(dspValue))
        return false;
    uiValue = m_dspToUI[dspValue];
    return true;
}

bool XGenericValueTable::XgetDSPValueFromUIValue(int uiValue, int& dspValue) const
{
    if (! m_uiToDSP.contains(uiValue))
        return false;
    dspValue = m_uiToDSP[uiValue];
    return true;
}

bool XGenericValueTable::xsearchNearestUIValueFromDouble(double number, int& uiValue) const
{
    for (int k = m_numDecimal; k >= 0; --k)
    {
        int key = 0;
        if (xscaledKey(number, k, key) && m_search[k].contains(key))
        {
            uiValue = m_search[k][key];
            return true;
        }
    }
    return false;
}

bool XGenericValueTable::XgetDSPValueFromUIString(const juce::String& text, int& dspValue) const
{
    return XgetDSPValueFromUIDouble(XCheckedNumber::XreadDouble(text), dspValue);
}

bool XGenericValueTable::XgetUIValueFromUIString(const juce::String& text, int& uiValue) const
{
    return xsearchNearestUIValueFromDouble(XCheckedNumber::XreadDouble(text), uiValue);
}

bool XGenericValueTable::XgetDSPValueFromUIDouble(double number, int& dspValue) const
{
    int ui = 0;
    return xsearchNearestUIValueFromDouble(number, ui) && XgetDSPValueFromUIValue(ui, dspValue);
}

bool XGenericValueTable::XgetUIValueFromUIDouble(double number, int& uiValue) const
{
    return xsearchNearestUIValueFromDouble(number, uiValue);
}

const juce::String* XGenericValueTable::XgetUIStringFromDSPValue(int dspValue) const
{
    return m_dspToText.contains(dspValue) ? m_dspToText[dspValue] : nullptr;
}

const juce::String* XGenericValueTable::XgetUIStringFromUIValue(int uiValue) const
{
    int dsp = 0;
    if (! XgetDSPValueFromUIValue(uiValue, dsp))
        return nullptr;
    return XgetUIStringFromDSPValue(dsp);
}

// ---- String table --------------------------------------------------------------------------

XGenericStringToValueTable::XGenericStringToValueTable() = default;

XGenericStringToValueTable::~XGenericStringToValueTable()
{
    xclear();
}

void XGenericStringToValueTable::xclear()
{
    for (juce::HashMap<int, juce::String*>::Iterator it(m_valueToText); it.next();)
        delete it.getValue();
    m_valueToText.clear();
    m_textToValue.clear();
}

void XGenericStringToValueTable::xadd(int value, const juce::String& text)
{
    m_textToValue.set(text.hashCode(), value);
    m_valueToText.set(value, new juce::String(text));
}

bool XGenericStringToValueTable::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    m_tableID = XCheckedNumber::XreadIntAttribute(*element, "TABLE_ID", -1);
    for (auto* entry : element->getChildWithTagNameIterator("ENTRY"))
    {
        const juce::String text = entry->getStringAttribute("DSP_STR");
        const int value = XCheckedNumber::XreadIntAttribute(*entry, "DSP_INT", 0);
        if (text.isEmpty())
            continue;
        if (m_textToValue.contains(text.hashCode()) || m_valueToText.contains(value))
        {
            XLogger::Xlog(XLOG_ERROR, "XGenericStringToValueTable::XloadXML: Duplicate table entry:" + text + " : "
                                          + juce::String(value));
            continue;
        }
        xadd(value, text);
    }
    return true;
}

bool XGenericStringToValueTable::XupdateXML(juce::FileOutputStream* stream) const
{
    if (! xwrite(stream, "\n<STRING_TO_INT_TABLE" + xattribute("TABLE_ID", juce::String(m_tableID)) + ">"))
        return false;
    for (juce::HashMap<int, juce::String*>::Iterator it(m_valueToText); it.next();)
    {
        const juce::String line = "\n<ENTRY" + xattribute("DSP_STR", XXMLUtility::XconvertTextForXML(*it.getValue()))
                                  + xattribute("DSP_INT", juce::String(it.getKey())) + "></ENTRY>";
        if (! xwrite(stream, line))
            return false;
    }
    return xwrite(stream, "\n</STRING_TO_INT_TABLE>");
}

void XGenericStringToValueTable::XcloneObject(XGenericStringToValueTable* target) const
{
    if (target == nullptr || target == this)
        return;
    target->xclear();
    target->m_tableID = m_tableID;
    for (juce::HashMap<int, juce::String*>::Iterator it(m_valueToText); it.next();)
        target->xadd(it.getKey(), *it.getValue());
}

int XGenericStringToValueTable::XgetIntFromString(const juce::String& text) const
{
    if (text.isEmpty())
        return 0;
    const int hash = text.hashCode();
    return m_textToValue.contains(hash) ? m_textToValue[hash] : 0;
}

const juce::String& XGenericStringToValueTable::XgetStringFromInt(int value) const
{
    if (! m_valueToText.contains(value))
        return C_emptyString;
    return *m_valueToText[value];
}

bool XGenericStringToValueTable::XcontainsEntry(int value) const
{
    return m_valueToText.contains(value);
}

bool XGenericStringToValueTable::XaddNewTableEntry(int value)
{
    const juce::String text(value);
    if (m_valueToText.contains(value) || m_textToValue.contains(text.hashCode()))
        return false;
    xadd(value, text);
    return true;
}

bool XGenericStringToValueTable::XremoveTableEntry(int value)
{
    if (! m_valueToText.contains(value))
        return false;
    auto* text = m_valueToText[value];
    m_textToValue.remove(text->hashCode());
    m_valueToText.remove(value);
    delete text;
    return true;
}

bool XGenericStringToValueTable::XupdateEntry(int value, const juce::String& text)
{
    if (! m_valueToText.contains(value))
        return false;
    const int newHash = text.hashCode();
    if (m_textToValue.contains(newHash) && m_textToValue[newHash] != value)
        return false;
    auto* stored = m_valueToText[value];
    m_textToValue.remove(stored->hashCode());
    *stored = text;
    m_textToValue.set(newHash, value);
    return true;
}

bool XGenericStringToValueTable::xreKeyEntry(int oldValue, int newValue)
{
    if (! m_valueToText.contains(oldValue) || m_valueToText.contains(newValue))
        return false;
    auto* text = m_valueToText[oldValue];
    m_valueToText.remove(oldValue);
    m_valueToText.set(newValue, text);
    m_textToValue.set(text->hashCode(), newValue);
    return true;
}
