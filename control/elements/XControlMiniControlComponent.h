#pragma once
// The controls of a mini panel, a small hardware panel with numbered controls: a button and a
// dial. Compiling the panel has each element write one 64-byte control item per bound
// parameter (and per target device) into the panel's configuration image.
#include "elements/XControlBaseComponent.h"

class XPellanorMiniPanelConfig;

class XControlMiniControlComponent : public XControlBaseComponent
{
public:
    static const juce::String C_miniControlIDTag;  // " CONTROLLER_ID=\""
    static const juce::String C_miniLabelTag;      // " MINI_LABEL=\""

    XControlMiniControlComponent() = default;
    ~XControlMiniControlComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    bool XhasData() const { return XgetNumberOfDSPParameters() > 0; }
    const juce::String& XgetMiniLabel() const { return m_label; }

    /** Writes the element's items: a blank one without parameters, else one per parameter,
        for each device of the list when the element controls all devices. Parameters that no
        longer fit into a full image are left out; false only when a write fails. */
    bool XfillMiniPanelConfigBuffer(const juce::Array<juce::uint64>& devices, XPellanorMiniPanelConfig* image);

protected:
    juce::uint8 m_reverse = 0;

private:
    juce::uint8 m_controllerID = 0;
    juce::String m_label;
};

class XControlMiniButtonComponent : public XControlMiniControlComponent
{
public:
    static const juce::String C_miniInvertTag;    // "  REVERSE=\""
    static const juce::String C_miniAsActionTag;  // "  AS_ACTION=\""

    XControlMiniButtonComponent() = default;
    ~XControlMiniButtonComponent() override = default;

    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    void XsetActAsAction(bool action) { m_asAction = action; }
    bool XisActAsAction() const { return m_asAction; }

private:
    bool m_asAction = false;
};

class XControlMiniDialComponent : public XControlMiniControlComponent
{
public:
    ~XControlMiniDialComponent() override = default;
};
