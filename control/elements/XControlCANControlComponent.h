#pragma once
// The controls of a panel reached over a CAN bus: a button and a dial, each known to the panel
// by an 8-bit control ID that the panel document carries.
#include "elements/XControlBaseComponent.h"

class XControlCANControlComponent : public XControlBaseComponent
{
public:
    static const juce::String C_canControlIDTag;  // " CONTROL_ID=\""

    XControlCANControlComponent() = default;
    ~XControlCANControlComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The base's entries without the show-unit switch: the panel shows no unit. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;

    bool XhasData() const { return XgetNumberOfDSPParameters() > 0; }

private:
    juce::uint8 m_controlID = 0;
};

class XControlCANButtonComponent : public XControlCANControlComponent
{
public:
    ~XControlCANButtonComponent() override = default;
};

class XControlCANDialComponent : public XControlCANControlComponent
{
public:
    ~XControlCANDialComponent() override = default;
};
