#pragma once
// The schedule list of a project (object 130017, or 78102; element "SCHEDULER"): the timed
// preset recalls, unique by name, renamed and removed on request, handed out sorted by date or
// by name, and compiled into "systemScheduler.conf" in the settings folder, the file the
// platform DSP device with the scheduler role receives as its "/root/data/scheduler.conf".
// The file itself is written by XProjectConfigFiles, which a site master's compile shares.
#include "project/XProjectScheduleComponent.h"

#include "compilable/OrvaneResultStatus.h"

#include "model/XNamedContainer.h"

/** Orders entries by their start, earliest first; 0 when either is null. */
struct XScheduleDateComparator
{
    static int compareElements(XProjectScheduleComponent* first, XProjectScheduleComponent* second);
};

/** Orders entries by name, by character code and with case; 0 when either is null. */
struct XScheduleNameComparator
{
    static int compareElements(XProjectScheduleComponent* first, XProjectScheduleComponent* second);
};

class XProjectScheduleContainer : public XNamedContainer
{
public:
    static const juce::String C_allowedXMLNode[1]; // "SCHEDULE_OBJECT"
    static const juce::String C_elementName;       // "SCHEDULER"

    /** One allowed child name, tree type 5. */
    XProjectScheduleContainer();
    ~XProjectScheduleContainer() override = default;

    /** Removes an entry of this list (deleted unless the undo keeps it); false with message 278
        for any other. */
    bool XremoveScheduleItem(XProjectScheduleComponent* entry, juce::String& message);
    /** Renames an entry of this list; false with message 273 (not here), 274 (empty) or 279
        (taken, letter case not counted), the list unchanged. Its own name again is true. */
    bool XrenameScheduleObjectName(XProjectScheduleComponent* entry, const juce::String& name, juce::String& message);
    /** Adds every entry, in child order, to the array by sorted insertion, by name or by start;
        the array is not emptied first. */
    void XfillScheduleList(juce::Array<XProjectScheduleComponent*>& entries, bool byName) const;
    /** Writes "systemScheduler.conf" in the settings folder: true with its MD5 in hash; false
        (status 2 and the error line when an entry or the file could not be written whole, the
        file then gone) with hash empty. */
    bool XcompileScheduler(juce::String& hash, OrvaneResultStatus& status, juce::String& message);

    /** Panel type 3 and editor 220015, which this system does not build: false. */
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** "\n<SCHEDULER", the attributes, the entries, "\n</SCHEDULER>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;

protected:
    /** Its own entries only: an object of another class is written under an element of its
        own, which the list would not read back. */
    bool xholdsChild(const XBaseObject& child) const override;

private:
    bool xholds(const XProjectScheduleComponent* entry) const;
};
