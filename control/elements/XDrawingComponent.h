#pragma once
// The passive pieces of a panel or schematic drawing: shapes, lines, images, labels, page
// buttons and a web browser. They bind to no parameter. Each is written as one "COMPONENT"
// element without children (the object ID in "DEF_ID" rebuilds it), may be placed on the
// project, touch, PC, web, Lua and platform panels (mask 0xd9; labels and shapes also on DSP
// and control schematics, 0x102), and writes one entry of a web control page's element list:
//
//   G_objectList[<n>] =
//   {
//   objType:"<kind>", objName:"X_<component ID>", 
//   <position, size, font and colours>
//   <the element's own fields>
//   };
//
// followed by a comment and a div "X_<component ID>_Obj" in the page. Texts that reach the
// list (labels, names, image names) are written as JavaScript string contents: a quote, a
// backslash or a line end of a user's text would otherwise end the string and let the rest of
// the text run as script on the page.
#include "compilable/OrvaneResultStatus.h"

#include "model/XDragableComponent.h"

class XPellanorPanelImageConfig;

class XDrawingComponent : public XDragableComponent
{
public:
    /** Project, touch, PC, web, Lua and platform panels. */
    static constexpr int C_panelContainerBits = 0xd9;
    /** DSP and control schematics. */
    static constexpr int C_schematicContainerBits = 0x102;

    XDrawingComponent() = default;
    ~XDrawingComponent() override = default;

    /** The expandable component's initialisation, then the panel bits of the mask. */
    void XobjectInitialize() override;
    /** "\n<COMPONENT", the attributes and ">", "\n</COMPONENT>"; false at the first failed
        write. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;

    /** The text as the contents of a double-quoted JavaScript string: backslash, quotes and
        line ends escaped, "<" and ">" as \x3C and \x3E so that no markup is closed by it. */
    static juce::String XconvertTextToScriptString(const juce::String& text);
    /** The text with everything but letters, digits and "-_.~" percent-encoded (UTF-8). */
    static juce::String XpercentEncode(const juce::String& text);

protected:
    /** The default size and, for the elements that may stand on schematics, their bits. */
    void xsetDrawingDefaults(int width, int height, bool onSchematics);
    /** Writes the web entry of the element: header (the counter goes up), kind, geometry and
        colours, the element's fields, the closing lines; then the page comment and markup.
        False, after header and kind, when the geometry cannot be exported. */
    bool xgenerateWebEntry(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter,
                           const juce::String& kind, const juce::String& fields, const juce::String& comment,
                           const juce::String& markup);
    /** "   <div class=\"<cls>\" id=\"X_<id>_Obj\" ></div>\n" of the simple elements. */
    juce::String xplainMarkup(const char* divClass) const;
    /** Logs "<className>::XobjectClone: Invalid object type!". */
    static void xlogInvalidClone(const char* className);
    /** A flag attribute: true only for exactly "TRUE". */
    static bool xreadFlag(const juce::XmlElement* element, const char* name);
    /** The editable flag of the element's own properties. */
    bool xeditable(bool flag1, bool flag2) const { return flag1 && flag2 && XisEditable(); }
    static bool xappendFlag(juce::FileOutputStream* stream, const juce::String& tag, bool flag);
    static bool xappendText(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& text);
};

/** A picture carried by an image element or a page button: named by a file or a picture built
    into the program, its bytes possibly stored in the document ("IMAGE_DATA" in the memory
    block's own text form), the image-store flag ("SYS") and whether the name was changed
    since the bytes were loaded. */
class XDrawingPicture
{
public:
    /** Name empty, stored, not stale; the bytes stay. */
    void XreInitialize();
    /** "IMAGE", "IMAGE_DATA" (an empty or absent one leaves the bytes) and "SYS". */
    void XloadXMLAttribute(const juce::XmlElement* element);
    /** "IMAGE" when named, "IMAGE_DATA" when there are bytes and the name is no built-in
        picture, "SYS" when stored; false at the first failed write. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, const juce::String& nameTag, const juce::String& dataTag,
                             const juce::String& storeTag) const;
    /** Loads the bytes for the name; clears the stale flag on success. */
    bool XloadImageDataFromImageName(juce::String& message);
    bool XloadImageDataFromFile(const juce::String& path, juce::String& message);
    /** Adds the bytes to the panel's image list and takes the list's name; a name without bytes
        only warns (status 1, literal 84). Always true. */
    bool XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message);

    bool XhasImageData() const { return m_data.getSize() > 0 && ! m_stale; }

    juce::String m_name;
    juce::MemoryBlock m_data;
    bool m_stored = true;
    bool m_stale = false;
};
