/*
 * Keeps a preset number and a cached name in step with the project's preset list, saves both as
 * XML attributes and writes them into the generated web page. Initialising resets both fields and
 * then attaches to the list; after that a list change calls XpresetModified, which looks the name
 * up again by number. The list is held as two raw pointers to one object, its preset interface and
 * its component side, set and cleared together. Two registrations go with them, one for changes
 * and one for the list's destruction, so either object may be destroyed first.
 */
#include "elements/XControlPresetButtonComponent.h"

#include "elements/XElementWeb.h"

#include "design/XDeviceHosts.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

// The tags carry the leading space and the opening quote; the names inside must match those
// XloadXMLAttribute reads, or saved values are lost on loading.
const juce::String XControlPresetButtonComponent::C_presetButtonNameTag(" PRESET_NAME=\"");
const juce::String XControlPresetButtonComponent::C_presetButtonIDTag(" PRESET_ID=\"");

// The watch merely stores the reference, so passing *this during construction calls nothing on the
// unfinished element.
XControlPresetButtonComponent::XControlPresetButtonComponent() : m_listWatch(*this)
{
}

XControlPresetButtonComponent::~XControlPresetButtonComponent()
{
    xleavePresetList();
}

void XControlPresetButtonComponent::ListWatch::XcomponentDestroyedHandler(XBaseObject* component)
{
    if (component != nullptr && component == m_owner.m_presetListComponent)
    {
        // The list goes first: forget it without calling it.
        m_owner.m_presetList = nullptr;
        m_owner.m_presetListComponent = nullptr;
    }
}

void XControlPresetButtonComponent::xleavePresetList()
{
    // After the list's destruction both pointers are already null, so this does nothing then and
    // can be called repeatedly.
    if (m_presetList != nullptr)
        m_presetList->XremoveProjectPresetModifiedListener(this);
    if (m_presetListComponent != nullptr)
        m_presetListComponent->XremoveComponentDestroyedListener(&m_listWatch);

    m_presetList = nullptr;
    m_presetListComponent = nullptr;
}

void XControlPresetButtonComponent::XattachToProjectPresetList()
{
    XProjectPresetListHost* list = nullptr;
    XComponent* listComponent = nullptr;

    // Outside a project both locals stay null, which makes the steps below leave the old list and
    // follow none.
    if (auto* project = dynamic_cast<XDeviceProject*>(XgetContainerProject()))
    {
        XBaseObject* container = project->XgetProjectPresetContainer();
        list = dynamic_cast<XProjectPresetListHost*>(container);
        listComponent = dynamic_cast<XComponent*>(container);
    }

    // The same list again, or none before and none now, changes nothing; without this test a
    // repeated call would leave and register anew.
    if (list == m_presetList)
        return;

    xleavePresetList();

    // Both sides are needed: a list whose destruction could not be watched is not followed at all.
    if (list == nullptr || listComponent == nullptr)
        return;

    m_presetList = list;
    m_presetListComponent = listComponent;
    m_presetList->XaddProjectPresetModifiedListener(this);
    m_presetListComponent->XaddComponentDestroyedListener(&m_listWatch);
}

void XControlPresetButtonComponent::XobjectInitialize()
{
    m_presetName = {};
    m_presetID = C_lastPowerOffPresetID;

    XControlBaseComponent::XobjectInitialize();
    // A recall is sent even when the parameter already holds the value.
    xsetForcedWrite(true);
    xsetOnline(false);
    // Size and flags are set after the base call, so they stand whatever the base sets.
    XsetComponentWidth(80);
    XsetComponentHeight(40);

    XattachToProjectPresetList();
}

void XControlPresetButtonComponent::XpresetModified(XBaseObject* source)
{
    // A null source or one that is no preset list clears the name; the callback below runs in
    // either case.
    if (auto* list = dynamic_cast<XProjectPresetListHost*>(source))
        m_presetName = list->XgetPresetName(m_presetID);
    else
        m_presetName = {};

    XinvokeDataModelUpdatedCallback();
}

void XControlPresetButtonComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlPresetButtonComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlPresetButtonComponent::XobjectClone: Invalid object type!");
        return;
    }

    // The list pointers are not copied: a registration belongs to one element, and the target
    // keeps its own.
    other->m_presetName = m_presetName;
    other->m_presetID = m_presetID;
}

bool XControlPresetButtonComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    m_presetName = element->getStringAttribute("PRESET_NAME");
    m_presetID = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "PRESET_ID", C_lastPowerOffPresetID));
    return true;
}

bool XControlPresetButtonComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // An empty name is left out and reads back as empty, while the number is written even when it
    // is the default 1000.
    if (m_presetName.isNotEmpty() && ! xappendTagged(stream, C_presetButtonNameTag, XXMLUtility::XconvertTextForXML(m_presetName)))
        return false;

    return xappendNumber(stream, C_presetButtonIDTag, m_presetID);
}

bool XControlPresetButtonComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // The recall sends its one value: no range to edit.
    for (int id : { 23, 24, 25 })
        list.XremovePropertyData(static_cast<OrvanePropertyID>(id));

    return true;
}

bool XControlPresetButtonComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                                      XWebParameterPageMap& map, int& counter1, int& counter2)
{
    const juce::String id(static_cast<int>(XgetComponentID()));

    xelement_web::XopenEntry(script, counter2, "PresetButton", id);

    if (! XControlBaseComponent::XgenerateWebFiles(page, script, map, counter1, counter2))
        return false;

    if (XgetNumberOfDSPParameters() == 0)
        return false;

    // Separates the fields the base wrote from those that follow.
    XXMLUtility::XappendText(script, ",\n");

    if (XisControlToAllDevices() && ! XgetAllDeviceIDs().isEmpty())
    {
        juce::StringArray devices;
        // Twelve hex digits with leading zeros: device 4660 becomes 0x000000001234.
        for (auto device : XgetAllDeviceIDs())
            devices.add("0x" + juce::String::formatted("%012llX", static_cast<unsigned long long>(device)));
        XXMLUtility::XappendText(script, "toAllDevice:true, deviceList:[" + devices.joinIntoString(", ") + "],\n");
    }

    XXMLUtility::XappendText(script, "presetID:" + juce::String(m_presetID) + ", presetNameString:\""
                                         + XescapeForScript(m_presetName) + "\"\n");
    XXMLUtility::XappendText(script, "\n};\n");

    XXMLUtility::XappendText(page, "   <!-- Preset Button -->\n");
    // The ids are built from the component ID, so element 7 gets X_7_Obj, X_7_Number, X_7_Name and
    // X_7_Action.
    XXMLUtility::XappendText(page, "   <div class=\"XPresetObject\" id=\"X_" + id + "_Obj\" >\n");
    XXMLUtility::XappendText(page, "   <div class=\"XPresetNumber\" id=\"X_" + id + "_Number\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"XPresetName\" id=\"X_" + id + "_Name\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"XPresetAction\" id=\"X_" + id + "_Action\"></div>\n   </div>\n");
    return true;
}
