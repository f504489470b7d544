#pragma once
// A sizable component with a name ("NAME", written escaped when not empty). A container with
// a name checker keeps the names of its named children unique: XreplaceName renames only when
// the container can reserve the new name, and gives the reservation back when the rename
// fails; XsetName stores a name without asking anybody.
#include "model/XSizableComponent.h"

class XNamedComponent : public XSizableComponent
{
public:
    static const XXMLUtility::XTag C_compNameTag; // " NAME=\""

    XNamedComponent() = default;
    ~XNamedComponent() override = default;
    XNamedComponent* XasNamed() override { return this; }

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** Property 1 renames through the container; an empty or taken name changes nothing. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& map, int& counter1, int& counter2) override;

    const juce::String& XgetComponentName() const { return m_name; }
    void XsetName(const juce::String& name) { m_name = name; }
    /** Renames through the parent container's name checker; false (logged) when the parent is
        no container, the new name is taken or the current name cannot be released. */
    bool XreplaceName(const juce::String& name);

protected:
    /** This class's attributes after its bases', gathered for one write by XupdateXMLAttribute;
        false when a write on the way failed. */
    bool xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3);

private:
    juce::String m_name;
};
