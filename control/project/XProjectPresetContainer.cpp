/*
 * Keeps a project's presets as child objects, with two views derived from them: a table of
 * pointers to their names and a pair of option lists holding copies. The editing operations check
 * or locate the entry first, then change it, rebuild the option lists if a name or number is
 * affected, and call the listeners last, so that these read lists already up to date. Look-ups
 * walk the children and take the first match. The last applied presets stand apart from this:
 * setting them calls no listener.
 */
#include "project/XProjectPresetContainer.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

const juce::String XProjectPresetContainer::C_allowedXMLNode[1] = { "PROJECT_PRESET" }; // the child element's name, spelt out: another file's static may not be built yet
const juce::String XProjectPresetContainer::C_elementName("PROJECT_PRESET_LIST");

namespace
{
constexpr auto C_lastPowerOffLabel = static_cast<XLabelTextID>(696);
constexpr auto C_invalidPresetLabel = static_cast<XLabelTextID>(652);

// Two numbers mean that no preset was applied: 1000 is what the last applied fields start with,
// 200 is what a load gives them when the attribute is absent.
bool isNoPreset(unsigned short id)
{
    return id == XProjectPresetContainer::C_noPresetID || id == XProjectPresetContainer::C_noneAppliedID;
}
} // namespace

XProjectPresetContainer::XProjectPresetContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
    xstoreContainerSize(0, 0);
    // Built here so that the last power off option can be offered before anything is loaded or
    // added.
    xregeneratePresetOptionNameIDList();
}

XProjectPreset* XProjectPresetContainer::XgetProjectPreset(unsigned short id) const
{
    // Walks the children instead of the name table, so an entry numbered 200 or more, which has no
    // place in the table, is found too.
    for (auto* child : XgetAllChildrenArray())
        if (auto* preset = dynamic_cast<XProjectPreset*>(child); preset != nullptr && preset->XgetPresetID() == id)
            return preset;
    return nullptr;
}

XProjectPreset* XProjectPresetContainer::xlocate(unsigned short id, const char* operation) const
{
    auto* preset = XgetProjectPreset(id);
    if (preset == nullptr)
        XLogger::Xlog(XLOG_ERROR, juce::String("XProjectPresetContainer::") + operation + ": Cannot locate preset:" + juce::String(id));
    return preset;
}

juce::String XProjectPresetContainer::XgetPresetName(unsigned short id) const
{
    // Tested before the search, so asking for 200 or 1000 logs no error.
    if (isNoPreset(id))
        return XLabelText::XgetLabel(C_lastPowerOffLabel);

    if (auto* preset = xlocate(id, "XgetPresetName"))
        return preset->XgetPresetName();

    return XLabelText::XgetLabel(C_invalidPresetLabel);
}

int XProjectPresetContainer::XgetPresetIDByName(const juce::String& name) const
{
    // The label is compared before the entries, so it wins over an entry of the same name. A
    // caller cannot tell the label from an unknown name by the result: both give 1000.
    if (name == XLabelText::XgetLabel(C_lastPowerOffLabel))
        return C_noneAppliedID;

    for (auto* child : XgetAllChildrenArray())
        if (auto* preset = dynamic_cast<XProjectPreset*>(child); preset != nullptr && preset->XgetPresetName() == name)
            return preset->XgetPresetID();

    return C_noneAppliedID;
}

bool XProjectPresetContainer::XaddProjectPresetData(unsigned short id, const juce::String& name, bool muteAction)
{
    // The number later serves as an index into the name table, whose places run from 0 to 199.
    if (id >= C_maxPresets)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectPresetContainer::XaddProjectPresetData: Invalid preset ID:" + juce::String(id));
        return false;
    }
    if (name.isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectPresetContainer::XaddProjectPresetData: Preset name cannot be empty string.");
        return false;
    }
    // Number and name must each be unused. With preset 3 named A in the list, both 3 named B and 4
    // named A are refused, before any object is made.
    for (auto* child : XgetAllChildrenArray())
    {
        auto* preset = dynamic_cast<XProjectPreset*>(child);
        if (preset != nullptr && (preset->XgetPresetID() == id || preset->XgetPresetName() == name))
        {
            XLogger::Xlog(XLOG_ERROR, "XProjectPresetContainer::XaddProjectPresetData: Duplicate ID or name");
            return false;
        }
    }

    // The unique_ptr owns the new object until it is handed to the list, so an object of the wrong
    // class is deleted by the early return.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(78101, this, nullptr));
    auto* preset = dynamic_cast<XProjectPreset*>(made.get());
    if (preset == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectPresetContainer::XaddProjectPresetData: Error creating preset.");
        return false;
    }

    // Number and name must be set before XaddChild, which files the name under the number and
    // refuses a table place to an empty name or a number of 200 or more.
    preset->m_presetID = id;
    preset->m_presetName = name;
    preset->m_muteAction = muteAction;
    XaddChild(made.release());
    xregeneratePresetOptionNameIDList();
    xinvokePresetModifiedCallback();
    return true;
}

bool XProjectPresetContainer::XremoveProjectPresetData(unsigned short id)
{
    auto* preset = xlocate(id, "XremoveProjectPresetData");
    if (preset == nullptr)
        return false;

    XremoveChild(preset);
    // The option lists hold copies, so the removed entry's name and value stay in them until this
    // rebuild.
    xregeneratePresetOptionNameIDList();
    xinvokePresetModifiedCallback();
    return true;
}

bool XProjectPresetContainer::XmodifyProjectPresetName(unsigned short id, const juce::String& name)
{
    auto* preset = xlocate(id, "XmodifyProjectPresetName");
    if (preset == nullptr)
        return false;

    // The name table needs no update: it points at this very member, whose address does not change
    // on assignment. The option lists hold a copy and must be rebuilt.
    preset->m_presetName = name;
    xregeneratePresetOptionNameIDList();
    xinvokePresetModifiedCallback();
    return true;
}

bool XProjectPresetContainer::XsetProjectPresetMuteOnAction(unsigned short id, bool muteAction)
{
    auto* preset = xlocate(id, "XsetProjectPresetMuteOnAction");
    if (preset == nullptr)
        return false;

    preset->m_muteAction = muteAction;
    // The option lists do not contain the flag, so only the listeners need to hear of it.
    xinvokePresetModifiedCallback();
    return true;
}

void XProjectPresetContainer::XsetLastAppliedOfflinePreset(unsigned short id)
{
    // Applying the same preset again leaves the project's modified state alone. The setter for the
    // online preset stores its value without marking anything.
    if (id == m_lastOffline)
        return;

    m_lastOffline = id;
    XpropagateParentModifiedState(true);
}

void XProjectPresetContainer::XaddProjectPresetModifiedListener(XProjectPresetContainerListener* listener)
{
    // Only the pointer is held, not the object, so a listener has to be removed before it is
    // destroyed.
    m_listeners.addIfNotAlreadyThere(listener);
}

void XProjectPresetContainer::XremoveProjectPresetModifiedListener(XProjectPresetContainerListener* listener)
{
    m_listeners.removeFirstMatchingValue(listener);
}

void XProjectPresetContainer::xinvokePresetModifiedCallback()
{
    // Newest first. A listener may take itself or another out meanwhile: the round goes over the
    // listeners as they were when it began, once each, and passes over those that have left.
    const auto listeners = m_listeners;
    // If A, B and C were added in that order, C is called first; should C remove B, the test skips
    // B and A follows. A listener added during the round waits for the next change.
    for (int i = listeners.size(); --i >= 0;)
        if (m_listeners.contains(listeners.getUnchecked(i)))
            listeners.getUnchecked(i)->XpresetModified(this);
}

// The two lists run in parallel: a text and its value share the same index, so they must be
// cleared and filled together.
void XProjectPresetContainer::xregeneratePresetOptionNameIDList()
{
    m_optionNames.clear();
    m_optionIDs.clear();
    m_optionNames.add(XLabelText::XgetLabel(C_lastPowerOffLabel));
    m_optionIDs.add(C_lastPowerOffOption);

    for (auto* child : XgetAllChildrenArray())
        if (auto* preset = dynamic_cast<XProjectPreset*>(child))
        {
            m_optionNames.add(preset->XgetPresetName());
            // Preset 0 gets value 1 and preset 199 gets 200, so the values of valid numbers stay
            // below the 201 of the first option.
            m_optionIDs.add(preset->XgetPresetID() + 1);
        }
}

void XProjectPresetContainer::XaddChild(XBaseObject* child)
{
    XNamedContainer::XaddChild(child);

    auto* preset = dynamic_cast<XProjectPreset*>(child);
    if (preset == nullptr)
        return;

    // Guards the index below: the table has 200 places, and a new entry's number of 1000 would lie
    // far outside it.
    if (preset->XgetPresetID() >= C_maxPresets || preset->XgetPresetName().isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectPresetContainer::XaddChild: Invalid preset ID or name");
        return;
    }
    m_nameTable[preset->XgetPresetID()] = &preset->m_presetName;
}

void XProjectPresetContainer::XremoveChild(XBaseObject* child)
{
    if (auto* preset = dynamic_cast<XProjectPreset*>(child))
    {
        if (preset->XgetPresetID() >= C_maxPresets)
        {
            XLogger::Xlog(XLOG_ERROR, "XProjectPresetContainer::XremoveChild: Invalid preset ID");
            return;
        }
        // Cleared while the entry is still there to give its number; the base removal comes after.
        m_nameTable[preset->XgetPresetID()] = nullptr;
    }
    XNamedContainer::XremoveChild(child);
}

bool XProjectPresetContainer::XallowComponentPaste(unsigned int mask)
{
    return (mask & 4u) != 0;
}

bool XProjectPresetContainer::XloadXML(const juce::XmlElement* element)
{
    if (! XNamedContainer::XloadXML(element))
        return false;

    // Reads the children, so it has to follow the base load. After a failed load the option lists
    // stay as they were.
    xregeneratePresetOptionNameIDList();
    return true;
}

bool XProjectPresetContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XNamedContainer::XloadXMLAttribute(element))
        return false;

    m_lastOnline = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "LAST_ONLINE", C_noPresetID));
    // Stored directly and not through XsetLastAppliedOfflinePreset, which would mark the project
    // modified merely by loading it.
    m_lastOffline = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "LAST_OFFLINE", C_noPresetID));
    return true;
}

bool XProjectPresetContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XNamedContainer::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XProjectPresetContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // Both numbers are written even when nothing was applied, so a starting value of 1000 comes
    // back as 1000.
    return XNamedContainer::XupdateXMLAttribute(stream, flag2, flag3)
           && xappendAttribute(stream, "LAST_ONLINE", juce::String(m_lastOnline))
           && xappendAttribute(stream, "LAST_OFFLINE", juce::String(m_lastOffline));
}

bool XProjectPresetContainer::xholdsChild(const XBaseObject& child) const
{
    // Classes derived from XProjectPreset pass this test as well.
    return dynamic_cast<const XProjectPreset*>(&child) != nullptr;
}
