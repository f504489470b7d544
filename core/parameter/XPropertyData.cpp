#include "parameter/XPropertyData.h"

#include "foundation/XLogger.h"

void XPropertyData::XclearData()
{
    m_hasValue = false;
    m_multiple = false;
    m_editable = false;
    m_sameValue = false;
    m_hasOptions = false;
    m_optionTexts.clear();
    m_optionValues.clear();
    m_hasLimits = false;
    m_minimum = C_initialMinimum;
    m_maximum = C_initialMaximum;
    m_step = 0;
}

bool XPropertyData::XsetPropertyData(bool editable, const juce::var& value)
{
    if (editable)
        m_editable = true;

    if (! m_hasValue)
    {
        m_value = value;
        m_hasValue = true;
        m_sameValue = true;
        return m_multiple;
    }

    m_multiple = true;
    m_sameValue = value == m_value;
    return m_multiple;
}

void XPropertyData::XsetOptions(const juce::StringArray& texts, const juce::Array<int>& values)
{
    if (! m_hasOptions)
    {
        m_optionTexts = texts;
        m_optionValues = values;
        m_hasOptions = true;
        return;
    }

    juce::StringArray keptTexts;
    juce::Array<int> keptValues;

    for (int i = 0; i < m_optionTexts.size(); ++i)
    {
        if (! texts.contains(m_optionTexts[i], false))
            continue;

        keptTexts.add(m_optionTexts[i]);
        // A first report with fewer values than texts keeps its texts; the missing values
        // read as 0 rather than from past the list.
        keptValues.add(i < m_optionValues.size() ? m_optionValues[i] : 0);
    }

    m_optionTexts = keptTexts;
    m_optionValues = keptValues;
}

void XPropertyData::XsetLimits(int minimum, int maximum, int step)
{
    if (! m_hasLimits)
    {
        m_minimum = minimum;
        m_maximum = maximum;
        m_step = step;
        m_hasLimits = true;
        return;
    }

    m_minimum = juce::jmin(m_minimum, minimum);
    m_maximum = juce::jmax(m_maximum, maximum);
    m_step = juce::jmax(m_step, step);
}

// ---- List -----------------------------------------------------------------------------------

XPropertyDataList::XPropertyDataList()
{
    for (int32_t id = 0; id < OrvanePropertyID_Count; ++id)
        m_entries[id] = XPropertyData(id);
}

XPropertyData* XPropertyDataList::xentry(OrvanePropertyID id, const char* method) const
{
    if (id < 0 || id >= OrvanePropertyID_Count)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String("XPropertyDataList::") + method + ": Invalid property ID :"
                                      + juce::String(static_cast<int>(id)));
        return nullptr;
    }

    return &m_entries[id];
}

void XPropertyDataList::XclearAll()
{
    m_multipleValues = false;

    for (auto& entry : m_entries)
        entry.XclearData();
}

bool XPropertyDataList::XaddPropertyData(OrvanePropertyID id, bool editable, const juce::var& value)
{
    XPropertyData* entry = xentry(id, "XaddPropertyData");

    if (entry == nullptr)
        return false;

    if (entry->XsetPropertyData(editable, value))
        m_multipleValues = true;

    return true;
}

void XPropertyDataList::XremovePropertyData(OrvanePropertyID id)
{
    if (XPropertyData* entry = xentry(id, "XremovePropertyData"))
        entry->XclearData();
}

void XPropertyDataList::XsetPropertyOptions(OrvanePropertyID id, const juce::StringArray& texts,
                                            const juce::Array<int>& values)
{
    if (XPropertyData* entry = xentry(id, "XsetPropertyOptions"))
        entry->XsetOptions(texts, values);
}

void XPropertyDataList::XsetPropertyLimits(OrvanePropertyID id, int minimum, int maximum, int step)
{
    if (XPropertyData* entry = xentry(id, "XsetPropertyLimits"))
        entry->XsetLimits(minimum, maximum, step);
}

bool XPropertyDataList::XhasData(OrvanePropertyID id) const
{
    const XPropertyData* entry = xentry(id, "XhasData");
    return entry != nullptr && entry->XhasValue();
}

XPropertyData* XPropertyDataList::XgetPropertyDataObject(OrvanePropertyID id)
{
    return xentry(id, "XgetPropertyDataObject");
}

juce::var XPropertyDataList::XgetData(OrvanePropertyID id) const
{
    const XPropertyData* entry = xentry(id, "XgetData");
    return entry != nullptr ? entry->XgetValue() : juce::var();
}

void XIODescription::XcopyFromIDObject(const XIODescription* source)
{
    if (source == nullptr)
        return;

    m_ioType = source->m_ioType;
    m_ioBehavior = source->m_ioBehavior;
    m_pointIndex = source->m_pointIndex;
}
