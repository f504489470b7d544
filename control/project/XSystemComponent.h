#pragma once
// A box of the project's system wiring diagram that stands for an item of equipment the
// project documents without driving it. Its ports come from its system-component definition,
// read by the system element-name tables; it carries free manufacturer and model texts (the
// component's override texts, properties 20 and 42) for the bill of materials.
#include "model/XModuleConnectivityComponent.h"

class XSystemComponent : public XModuleConnectivityComponent
{
public:
    XSystemComponent() = default;
    ~XSystemComponent() override = default;

    /** The base initialisation, then the system element-name tables (length 11) and the
        project's bit of the allowed containers. */
    void XobjectInitialize() override;
    /** One "COMPONENT" element: attributes, input-side ports, output-side ports. False at the
        first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The module's properties, then 20 (manufacturer) and 42 (model). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** The record refers to the component's manufacturer and model texts, then the
        connectivity component's walk over its cabled inputs. */
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;

    /** The picture its system-component definition names; empty without one. */
    juce::String XgetComponentImageName() const;
};
