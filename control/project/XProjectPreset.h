#pragma once
// One preset of a project (object 78101, element "PROJECT_PRESET"): its number, its name and
// whether recalling it mutes the outputs meanwhile ("NOMUTE"). The preset list gives an entry
// its number, name and flag; the DSP devices put the name and flag into the preset of that
// number in their preset images.
//
// Numbers: 0 to 199 are presets; 200 is "no preset" (an entry of 200 writes none of its own
// attributes, and a loaded entry without "ID" gets it); 1000 is an entry the list has not
// numbered yet.
#include "model/XComponent.h"

class XProjectPreset : public XComponent
{
public:
    static constexpr unsigned short C_noPresetID = 200;
    static constexpr unsigned short C_unnumberedID = 1000;
    static const juce::String C_elementName; // "PROJECT_PRESET"

    XProjectPreset() = default;
    ~XProjectPreset() override = default;

    /** Empty name, number 1000, flag true, then the component's initialisation. */
    void XobjectInitialize() override;
    /** The component's clone, then name, number and flag into a preset entry (else logged). */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    /** The component's attributes, then NAME (empty), ID (200, low 16 bits) and NOMUTE (true
        only for exactly "TRUE"). */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<PROJECT_PRESET", the attributes and ">", "\n</PROJECT_PRESET>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The component's attributes, then (unless the number is 200) ID, NAME escaped, NOMUTE. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    unsigned short XgetPresetID() const { return m_presetID; }
    const juce::String& XgetPresetName() const { return m_presetName; }
    bool XgetPresetMuteAction() const { return m_muteAction; }

private:
    friend class XProjectPresetContainer;

    juce::String m_presetName;
    unsigned short m_presetID = C_unnumberedID;
    bool m_muteAction = true;
};

/** Orders entries by ascending preset number (a missing entry compares equal). */
class XProjectPresetIDOrderComparator
{
public:
    static int compareElements(const XProjectPreset* a, const XProjectPreset* b);
};
