#include "project/XProjectScheduleContainer.h"

#include "project/XProjectConfigFiles.h"
#include "project/XProjectListNames.h"

#include "setting/XSystemSetting.h"

#include "foundation/XLiteral.h"
#include "foundation/XXMLUtility.h"

const juce::String XProjectScheduleContainer::C_allowedXMLNode[1] = { "SCHEDULE_OBJECT" }; // the child element's name, spelt out: another file's static may not be built yet
const juce::String XProjectScheduleContainer::C_elementName("SCHEDULER");

namespace
{
constexpr auto C_scheduleTreeType = static_cast<OrvaneSelectionPanelTreeItems>(5);
constexpr auto C_scheduleEditorPanel = static_cast<OrvaneEditingPanelType>(3);
constexpr OrvaneObjectID C_scheduleEditorID = 220015;
constexpr auto C_notDeletedText = static_cast<XLiteralID>(278);
constexpr auto C_nameUsedText = static_cast<XLiteralID>(279);

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}
} // namespace

int XScheduleDateComparator::compareElements(XProjectScheduleComponent* first, XProjectScheduleComponent* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    const auto a = first->XgetDateTime().toMilliseconds();
    const auto b = second->XgetDateTime().toMilliseconds();
    return a < b ? -1 : (a > b ? 1 : 0);
}

int XScheduleNameComparator::compareElements(XProjectScheduleComponent* first, XProjectScheduleComponent* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    return sign(first->XgetComponentName().compare(second->XgetComponentName()));
}

XProjectScheduleContainer::XProjectScheduleContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
    XoverrideComponentTreeType(C_scheduleTreeType);
}

bool XProjectScheduleContainer::xholds(const XProjectScheduleComponent* entry) const
{
    return entry != nullptr && XgetAllChildrenArray().contains(const_cast<XProjectScheduleComponent*>(entry));
}

bool XProjectScheduleContainer::XremoveScheduleItem(XProjectScheduleComponent* entry, juce::String& message)
{
    if (! xholds(entry))
    {
        message = XLiteral::XgetString(C_notDeletedText);
        return false;
    }
    XremoveChild(entry);
    return true;
}

bool XProjectScheduleContainer::XrenameScheduleObjectName(XProjectScheduleComponent* entry, const juce::String& name,
                                                          juce::String& message)
{
    return XProjectListNames::XrenameEntry(*this, xholds(entry) ? entry : nullptr, name, message, C_nameUsedText);
}

void XProjectScheduleContainer::XfillScheduleList(juce::Array<XProjectScheduleComponent*>& entries, bool byName) const
{
    XScheduleNameComparator names;
    XScheduleDateComparator dates;
    for (auto* child : XgetAllChildrenArray())
        if (auto* entry = dynamic_cast<XProjectScheduleComponent*>(child))
        {
            if (byName)
                entries.addSorted(names, entry);
            else
                entries.addSorted(dates, entry);
        }
}

bool XProjectScheduleContainer::XcompileScheduler(juce::String& hash, OrvaneResultStatus& status, juce::String& message)
{
    const juce::File file(XSystemSetting::XgetInstance()->XgetSettingsFilePath(XProjectConfigFiles::C_schedulerFileName));
    return XProjectConfigFiles::XwriteSchedulerFile(file, *this, status, message, hash, "XProjectScheduleContainer::XcompileScheduler");
}

bool XProjectScheduleContainer::XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type,
                                                    juce::Array<XBaseObject*>& editors)
{
    type = C_scheduleEditorPanel;
    XBaseObject* editor = XBaseObject::XcreateObject(C_scheduleEditorID, object, static_cast<XBaseObject*>(this));
    if (editor == nullptr)
        return false;
    editors.add(editor);
    return true;
}

bool XProjectScheduleContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XNamedContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XProjectScheduleContainer::xholdsChild(const XBaseObject& child) const
{
    return dynamic_cast<const XProjectScheduleComponent*>(&child) != nullptr;
}
