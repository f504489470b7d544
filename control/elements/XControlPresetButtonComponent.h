#pragma once
// The preset elements of a panel. The preset-recall element shows one project preset by number
// and name and follows the project's preset list, which tells it of every change; the
// preset-update element is a control element with nothing of its own. Neither recalls or
// updates a preset itself: operated, they write their bound parameters like any element (the
// recall element always, even an unchanged value).
#include "elements/XControlBaseComponent.h"

#include "model/XProjectPresetListeners.h"

class XControlPresetButtonComponent : public XControlBaseComponent, public XProjectPresetContainerListener
{
public:
    static const juce::String C_presetButtonNameTag;  // " PRESET_NAME=\""
    static const juce::String C_presetButtonIDTag;    // " PRESET_ID=\""

    /** The number standing for the last power-off value. */
    static constexpr unsigned short C_lastPowerOffPresetID = 1000;

    XControlPresetButtonComponent();
    /** Leaves the preset list first, so that the list never calls a deleted element. */
    ~XControlPresetButtonComponent() override;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& map, int& counter1, int& counter2) override;

    /** The list changed: the name is read again for the element's preset number. */
    void XpresetModified(XBaseObject* source) override;

    const juce::String& XgetPresetName() const { return m_presetName; }
    unsigned short XgetPresetID() const { return m_presetID; }
    void XsetPresetName(const juce::String& name) { m_presetName = name; }
    void XsetPresetID(unsigned short id) { m_presetID = id; }

    /** Registers with the preset list of the project the element lies in (none outside a
        project), leaving the list it followed before. */
    void XattachToProjectPresetList();

private:
    /** Tells the element when the list it follows is destroyed, so that it never calls it. */
    class ListWatch : public XComponentDestroyedListener
    {
    public:
        explicit ListWatch(XControlPresetButtonComponent& owner) : m_owner(owner) {}
        void XcomponentDestroyedHandler(XBaseObject* component) override;

    private:
        XControlPresetButtonComponent& m_owner;
    };

    void xleavePresetList();

    juce::String m_presetName;
    unsigned short m_presetID = C_lastPowerOffPresetID;
    ListWatch m_listWatch;
    XProjectPresetListHost* m_presetList = nullptr;
    XComponent* m_presetListComponent = nullptr;
};

class XControlPresetUpdateComponent : public XControlBaseComponent
{
public:
    XControlPresetUpdateComponent() = default;
    ~XControlPresetUpdateComponent() override = default;
};
