#pragma once
// One timed preset recall of a project (object 78103 or 114001, element "SCHEDULE_OBJECT"): the
// preset it recalls, the start (whose time of day is the time of every occurrence and whose
// weekday, day and month the recurring kinds repeat on), the last day of a recurring entry and
// the kind of recurrence. Each entry writes its own line of the scheduler file the device's
// scheduler reads ("<SCHEDULE ...></SCHEDULE>"), in the local zone of the writing machine.
//
// Preset 1000 is a new entry, 200 an entry without a preset: such an entry saves none of its
// own attributes in the project file, but still gets a line in the scheduler file.
#include "model/XNamedComponent.h"

enum OrvaneScheduleRecurringType : int
{
    OrvaneScheduleRecurringType_OneTime = 0,
    OrvaneScheduleRecurringType_Daily = 1,
    OrvaneScheduleRecurringType_Weekly = 2,
    OrvaneScheduleRecurringType_Monthly = 3,
    OrvaneScheduleRecurringType_Yearly = 4
};

class XProjectScheduleComponent : public XNamedComponent
{
public:
    static constexpr unsigned short C_noPresetID = 200;
    static constexpr unsigned short C_unnumberedID = 1000;
    static constexpr int C_numberOfRecurringTypes = 5;
    static constexpr juce::int64 C_oneDayMs = 86400000;
    /** "OneTime", "Daily", "Weekly", "Monthly", "Yearly", indexed by the recurrence type. */
    static const juce::StringArray C_recurringName;
    static const juce::String C_elementName; // "SCHEDULE_OBJECT"

    XProjectScheduleComponent() = default;
    ~XProjectScheduleComponent() override = default;

    /** Preset 1000, start and end now, "OneTime", then the named component's initialisation. */
    void XobjectInitialize() override;
    /** The named component's clone, then preset, start, type and end into a schedule entry
        (another kind is logged and gets nothing more). */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    /** The named component's attributes, then PRESET_ID (200, low 16 bits), DATETIME and
        END_DATE (milliseconds, 0) and TYPE (0), each by its leading decimal number. A TYPE
        outside 0 to 4 is kept as read: the scheduler-file line refuses it. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<SCHEDULE_OBJECT", the attributes and ">", "\n</SCHEDULE_OBJECT>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The named component's attributes, then (unless the preset is 200) PRESET_ID, DATETIME,
        END_DATE and TYPE; false at the first failed write. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    unsigned short XgetPresetID() const { return m_presetID; }
    const juce::Time& XgetDateTime() const { return m_dateTime; }
    OrvaneScheduleRecurringType XgetRecurringType() const { return m_recurringType; }
    const juce::Time& XgetEndDateTime() const { return m_endDateTime; }

    /** Stores the preset; nobody is told. */
    void XsetPresetID(unsigned short presetID) { m_presetID = presetID; }
    /** Stores the start and marks the document modified. */
    void XsetDateTime(const juce::Time& time);
    /** Leaving "OneTime" for another type moves the end to one day after the start; the type is
        stored and the document marked modified, also when it has not changed. */
    void XsetRecurringType(OrvaneScheduleRecurringType type);
    /** Stores the end and marks the document modified. */
    void XsetEndDateTime(const juce::Time& time);

    /** Appends the entry's scheduler-file line: TYPE, PRESET, START_DATE, END_DATE (the start
        date again for "OneTime"), TIME, MONTH, DAY and DAY_OF_WEEK, all from the local
        breakdown of the start and end. False, with the reason logged, for a type outside 0 to
        4 (nothing is written) and when the append fails. */
    bool XgenerateScheduleConfigFile(juce::FileOutputStream* stream) const;

private:
    unsigned short m_presetID = C_unnumberedID;
    juce::Time m_dateTime;
    juce::Time m_endDateTime;
    OrvaneScheduleRecurringType m_recurringType = OrvaneScheduleRecurringType_OneTime;
};
