#pragma once
// The presets of a project (object 78100, element "PROJECT_PRESET_LIST"): the entries, unique
// by number and by name when added here, a table of their names by number (0 to 199), the
// option texts and values of the project's preset choice (values are number + 1; the first
// option, "Last Power Off Value", is 201), the presets last applied online and offline, and the
// listeners told of every change made through the list's own operations (a load tells none).
//
// The name table points at the entries' own names, so a renamed entry shows at once; an
// entry removed through the list leaves no pointer behind.
#include "project/XProjectPreset.h"

#include "model/XNamedContainer.h"
#include "model/XProjectPresetListeners.h"

#include <array>

class XProjectPresetContainer : public XNamedContainer, public XProjectPresetListHost
{
public:
    static constexpr int C_maxPresets = 200;
    static constexpr unsigned short C_noPresetID = XProjectPreset::C_noPresetID;
    static constexpr unsigned short C_noneAppliedID = 1000;
    static constexpr int C_lastPowerOffOption = 201;
    static const juce::String C_allowedXMLNode[1]; // "PROJECT_PRESET"
    static const juce::String C_elementName;       // "PROJECT_PRESET_LIST"

    /** One allowed child name, size 0 x 0, the option lists built. */
    XProjectPresetContainer();
    ~XProjectPresetContainer() override = default;

    // ---- Look-ups ------------------------------------------------------------------------------
    /** The first entry with the number, or null. */
    XProjectPreset* XgetProjectPreset(unsigned short id) const;
    /** "Last Power Off Value" for 200 and 1000; the entry's name; else "Invalid Preset" (logged). */
    juce::String XgetPresetName(unsigned short id) const override;
    /** 1000 for "Last Power Off Value" or a name no entry has; else the first entry's number. */
    int XgetPresetIDByName(const juce::String& name) const;
    /** The names by number (null: no valid entry of that number). */
    const std::array<const juce::String*, C_maxPresets>& XgetPresetNamePointers() const { return m_nameTable; }
    unsigned short XgetLastAppliedOnlinePreset() const { return m_lastOnline; }
    unsigned short XgetLastAppliedOfflinePreset() const { return m_lastOffline; }
    const juce::StringArray& XgetpresetOptionNameList() const { return m_optionNames; }
    const juce::Array<int>& XgetpresetOptionIDList() const { return m_optionIDs; }

    // ---- Changes (false, logged, and nothing changed on failure) -----------------------------
    /** A new entry: number 0 to 199, a name no entry has (case matters), the mute flag. */
    bool XaddProjectPresetData(unsigned short id, const juce::String& name, bool muteAction);
    bool XremoveProjectPresetData(unsigned short id);
    /** Renames the first entry with the number; the name is not checked. */
    bool XmodifyProjectPresetName(unsigned short id, const juce::String& name);
    bool XsetProjectPresetMuteOnAction(unsigned short id, bool muteAction);
    void XsetLastAppliedOnlinePreset(unsigned short id) { m_lastOnline = id; }
    /** A different value is stored and marks the list (and the project) modified. */
    void XsetLastAppliedOfflinePreset(unsigned short id);
    /** A listener is held once; listeners are told newest first. */
    void XaddProjectPresetModifiedListener(XProjectPresetContainerListener* listener) override;
    void XremoveProjectPresetModifiedListener(XProjectPresetContainerListener* listener) override;

    // ---- Container ------------------------------------------------------------------------------
    /** Adds; an entry numbered 0 to 199 with a name takes its table place (else logged, kept). */
    void XaddChild(XBaseObject* child) override;
    /** An entry numbered 200 or more is not removed (logged); a valid one leaves the table first. */
    void XremoveChild(XBaseObject* child) override;
    using XNamedContainer::XremoveChild;
    /** Bit 2 (4) of the mask. */
    bool XallowComponentPaste(unsigned int mask) override;
    /** The named container's load; then the option lists. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The named attributes, then LAST_ONLINE and LAST_OFFLINE (200 when absent). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<PROJECT_PRESET_LIST", the attributes, the entries, "\n</PROJECT_PRESET_LIST>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

protected:
    /** Its own entries only: an object of another class is written under an element of its
        own, which the list would not read back. */
    bool xholdsChild(const XBaseObject& child) const override;

private:
    void xregeneratePresetOptionNameIDList();
    void xinvokePresetModifiedCallback();
    /** The entry and the log line of the operation when there is none. */
    XProjectPreset* xlocate(unsigned short id, const char* operation) const;

    std::array<const juce::String*, C_maxPresets> m_nameTable {};
    unsigned short m_lastOnline = C_noneAppliedID;
    unsigned short m_lastOffline = C_noneAppliedID;
    juce::StringArray m_optionNames;
    juce::Array<int> m_optionIDs;
    juce::Array<XProjectPresetContainerListener*> m_listeners;
};
