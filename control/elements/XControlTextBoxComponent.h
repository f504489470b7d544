#pragma once
// The elements that handle a value as text: the web panel's text box, and the control-logic
// text box and text editor, which only keep settings for their text.
#include "elements/XControlBaseComponent.h"

class XControlTextBoxComponent : public XControlBaseComponent
{
public:
    XControlTextBoxComponent() = default;
    ~XControlTextBoxComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The script entry is the base's body alone; the page takes the lamp's form. */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& map, int& counter1, int& counter2) override;
};

class XControlCTLTextBoxComponent : public XControlBaseComponent
{
public:
    static const juce::String C_textDataTypeTag;   // " TEXT_VT=\""
    static const juce::String C_textHexStringTag;  // " HEX_CONV=\""
    static const juce::String C_textMaxAsciiTag;   // " MAX_ASCII=\""

    XControlCTLTextBoxComponent() = default;
    ~XControlCTLTextBoxComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    int XgetTextBoxDataType() const { return m_valueType; }
    int XgetTextBoxDisplayOption() const { return m_displayOption; }
    int XgetMaxAscii() const { return m_maxAscii; }

private:
    int m_valueType = 0;
    int m_displayOption = 0;
    int m_maxAscii = -1;
};

class XControlCTLTextEditorComponent : public XControlBaseComponent
{
public:
    static const juce::String C_supportLoadFromFileTag;  // " LOAD_FILE=\""

    XControlCTLTextEditorComponent() = default;
    ~XControlCTLTextEditorComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    bool XgetSupportLoadFromFile() const { return m_loadFromFile; }

private:
    bool m_loadFromFile = true;
};
