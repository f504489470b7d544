#pragma once
// A site master's web server (object 130014, element "WEB_SERVER"): its children are the web
// control pages (object 130015), unique by name, letter case not counted.
#include "model/XNamedContainer.h"

class XProjectWebServerContainer : public XNamedContainer
{
public:
    static const juce::String C_allowedXMLNode[1]; // "WEB_PANEL"
    static const juce::String C_elementName;       // "WEB_SERVER"

    XProjectWebServerContainer();
    ~XProjectWebServerContainer() override = default;

    /** A new web page, added as a named container adds it, so that a second default page gets
        a name of its own. False (logged) when the factory makes none. */
    bool XcreateDefaultChild() override;
    /** Panel type 1 and one editor 220013 per page; this system builds none, so the array stays
        as it was. True. */
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** Editor 220013 for one of its own pages (none in this system); another child is logged. */
    bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child) override;
    /** "\n<WEB_SERVER", the attributes, the pages, "\n</WEB_SERVER>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
};
