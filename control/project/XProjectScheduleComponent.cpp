/*
 * Keeps one timed recall and writes it in two forms. The project file holds the times as plain
 * millisecond counts and is read back here; the scheduler line holds local calendar fields and is
 * only written. Loading and cloning assign the fields directly, while the setters for start, end
 * and type also mark the project modified. An unknown type survives loading and saving and is
 * refused only when the scheduler line is made.
 */
#include "project/XProjectScheduleComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <limits>

// These words are written to the scheduler file as TYPE and looked up by the enum's value, so a
// new kind needs its enum value, its word at the same position and a higher
// C_numberOfRecurringTypes.
const juce::StringArray XProjectScheduleComponent::C_recurringName { "OneTime", "Daily", "Weekly", "Monthly", "Yearly" };
const juce::String XProjectScheduleComponent::C_elementName("SCHEDULE_OBJECT");

namespace
{
/** The local date as the device's scheduler parses it ("%Y-%m-%d"); the library counts months
    from 0. */
juce::String localDate(const juce::Time& time)
{
    return juce::String::formatted("%04d-%02d-%02d", time.getYear(), time.getMonth() + 1, time.getDayOfMonth());
}
} // namespace

void XProjectScheduleComponent::XobjectInitialize()
{
    m_presetID = C_unnumberedID;
    m_dateTime = juce::Time::getCurrentTime();
    m_recurringType = OrvaneScheduleRecurringType_OneTime;
    m_endDateTime = juce::Time::getCurrentTime();
    XNamedComponent::XobjectInitialize();
}

void XProjectScheduleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XNamedComponent::XobjectClone(target, flag);

    auto* entry = dynamic_cast<XProjectScheduleComponent*>(target);
    if (entry == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectScheduleComponent::XobjectClone: Invalid object type!");
        return;
    }

    // Assigned without the setters, so cloning does not mark the target's project modified.
    entry->m_presetID = m_presetID;
    entry->m_dateTime = m_dateTime;
    entry->m_recurringType = m_recurringType;
    entry->m_endDateTime = m_endDateTime;
}

bool XProjectScheduleComponent::XloadXML(const juce::XmlElement* element)
{
    return XNamedComponent::XloadXML(element);
}

bool XProjectScheduleComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XNamedComponent::XloadXMLAttribute(element))
        return false;

    m_presetID = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "PRESET_ID", C_noPresetID));
    m_dateTime = juce::Time(XCheckedNumber::XreadInt64(element->getStringAttribute("DATETIME")));
    m_endDateTime = juce::Time(XCheckedNumber::XreadInt64(element->getStringAttribute("END_DATE")));
    // The enum is based on int, so it can hold any number read here, and saving writes that number
    // back unchanged.
    m_recurringType = static_cast<OrvaneScheduleRecurringType>(XCheckedNumber::XreadIntAttribute(*element, "TYPE", 0));
    return true;
}

bool XProjectScheduleComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendElementStart(stream, C_elementName) && XNamedComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendElementEndOnNewLine(stream, C_elementName);
}

bool XProjectScheduleComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XNamedComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // Start, end and type are left out together with the preset, so such an entry reloads with
    // preset 200, both times 0 and type OneTime.
    if (m_presetID == C_noPresetID)
        return true;

    // Tags made once: a project holds thousands of schedules.
    static const juce::String presetTag(" PRESET_ID=\""), dateTag(" DATETIME=\""), endTag(" END_DATE=\""), typeTag(" TYPE=\"");
    // Milliseconds name the same instant in every time zone, so the project can move between
    // machines; only the scheduler line depends on the local zone.
    return XXMLUtility::XappendNumberAttribute(stream, presetTag, m_presetID)
           && XXMLUtility::XappendNumberAttribute(stream, dateTag, m_dateTime.toMilliseconds())
           && XXMLUtility::XappendNumberAttribute(stream, endTag, m_endDateTime.toMilliseconds())
           && XXMLUtility::XappendNumberAttribute(stream, typeTag, static_cast<int>(m_recurringType));
}

void XProjectScheduleComponent::XsetDateTime(const juce::Time& time)
{
    // The end is not moved along with the start.
    m_dateTime = time;
    XpropagateParentModifiedState(true);
}

void XProjectScheduleComponent::XsetRecurringType(OrvaneScheduleRecurringType type)
{
    // The start comes from the project file and may lie within a day of the end of time: the
    // day after it is then that end, not a sum past 64 bits.
    if (type != m_recurringType && m_recurringType == OrvaneScheduleRecurringType_OneTime)
    {
        const juce::int64 start = m_dateTime.toMilliseconds();
        const juce::int64 last = std::numeric_limits<juce::int64>::max();
        // Compares against the limit less one day, because adding first could already overflow. A
        // start of 1000 gives an end of 86401000.
        m_endDateTime = juce::Time(start > last - C_oneDayMs ? last : start + C_oneDayMs);
    }
    // Stored after the test above, which needs the old type.
    m_recurringType = type;
    XpropagateParentModifiedState(true);
}

void XProjectScheduleComponent::XsetEndDateTime(const juce::Time& time)
{
    m_endDateTime = time;
    XpropagateParentModifiedState(true);
}

bool XProjectScheduleComponent::XgenerateScheduleConfigFile(juce::FileOutputStream* stream) const
{
    // A project file may carry any number here; only the five known ones name a type the
    // device's scheduler matches.
    const int type = static_cast<int>(m_recurringType);
    // Must come before the name look-up: StringArray returns an empty string for an index out of
    // range, so a type of 7 would otherwise produce a line with an empty TYPE.
    if (type < 0 || type >= C_numberOfRecurringTypes)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectScheduleComponent::XgenerateScheduleConfigFile: Invalid schedule type:" + juce::String(type)
                                      + " in " + XgetComponentName());
        return false;
    }

    const juce::String start = localDate(m_dateTime);
    // A one-time entry fires on its start date only, whatever its end holds.
    const juce::String end = m_recurringType == OrvaneScheduleRecurringType_OneTime ? start : localDate(m_endDateTime);

    juce::String line("<SCHEDULE");
    // Values go in unescaped, which holds because they are digits, dashes, colons or the fixed
    // type words. Free text such as a name would have to be escaped first.
    const auto attribute = [&line](const char* name, const juce::String& value) {
        line << " " << name << "=\"" << value << "\"";
    };
    attribute("TYPE", C_recurringName[type]);
    // The preset's own number, not the option value that is one higher: preset 5 is written as 5.
    // Numbers 200 and 1000 are written as they stand.
    attribute("PRESET", juce::String(m_presetID));
    attribute("START_DATE", start);
    attribute("END_DATE", end);
    // Seconds are dropped, so a start 40 seconds past 18:05 is written as 18:05.
    attribute("TIME", juce::String::formatted("%02d:%02d", m_dateTime.getHours(), m_dateTime.getMinutes()));
    // Month, day and weekday come from the start and are written for every type. The month is
    // raised by one because the library counts from 0; the weekday stays as the library gives it,
    // with Sunday as 0.
    attribute("MONTH", juce::String(m_dateTime.getMonth() + 1));
    attribute("DAY", juce::String(m_dateTime.getDayOfMonth()));
    attribute("DAY_OF_WEEK", juce::String(m_dateTime.getDayOfWeek()));
    line << "></SCHEDULE>\n";

    // The finished line goes out in a single append, so there is one result to check.
    if (! XXMLUtility::XappendText(stream, line))
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectScheduleComponent::XgenerateScheduleConfigFile: Cannot write the line of " + XgetComponentName());
        return false;
    }
    return true;
}
