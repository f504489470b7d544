#pragma once
// The editable document of one Lua device driver (object 130026): the driver's definition
// (identity, script, pin counts, device parameters) with the user-interface pages ("LUA_PANEL",
// object 130027) that the driver exposes. It is the design side's working form of a driver,
// saved to and loaded from a driver file ("LuaDriver.xml" by default):
//   ORVANE (header of XML type 15) > LIBRARY > DRIVER_DEF > DEFINITION
//                                            > LUA_INTERFACE_DEF (component attributes, pages)
// A save writes "temp_LuaDriver.xml" in the settings folder first and moves it over the target
// only once the whole text is written and flushed. Drivers reach the engine as definitions in the
// driver cache; the engine's object table still builds one where a loaded schematic names it.
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "model/XNamedContainer.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XGenericParameterIDDescription;

class XLuaDriverContainer : public XNamedContainer
{
public:
    static constexpr const char* C_allowedXMLNode = "LUA_PANEL";
    static constexpr const char* C_defaultFileName = "LuaDriver.xml";
    static constexpr const char* C_temporaryPrefix = "temp_";

    XLuaDriverContainer();
    ~XLuaDriverContainer() override = default;

    /** Loads a driver file into this document; false (logged) when it is missing, does not
        parse, or is no driver file. */
    bool XloadDriverXML(const juce::String& path);
    /** Saves this document as a driver file at path, through the temporary file. */
    bool XsaveDriverXML(const juce::String& path);

    /** Reads the first "DEFINITION" of a "DRIVER_DEF" that loads, then the first
        "LUA_INTERFACE_DEF" that loads, of the given "LIBRARY" element. */
    bool XloadXML(const juce::XmlElement* library) override;
    /** Writes "DRIVER_DEF" and "LUA_INTERFACE_DEF". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The base clone, then the definition into a driver document's definition. */
    bool XcontainerClone(XBaseContainer* target) override;
    /** A page (130027) named "Page 1"; false (logged) when none could be made. */
    bool XcreateDefaultChild() override;
    /** The named component's properties, then 203, the UI object names; without the entries
        of name, position, size and colours. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;

    /** Panel type 1; the editors of the driver (220021, 220020), then one page editor (220008)
        per page, each as far as the factory builds it. True. */
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** Whether a page editor (220008) was built for the child, a page of this document. */
    bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child) override;

    /** Every page's elements address this driver. */
    void XupdateAllIntefaceObjectLuaDriverID();
    /** The names of the named UI objects of all pages, in ascending order, each followed by
        "\n". */
    void XupdateAllUIObjectsNameList();
    const juce::String& XgetUIObjectNames() const { return m_uiObjectNames; }

    XLuaDeviceDriverDefinition& XgetDefinition() { return m_definition; }
    unsigned int XgetDriverID() const { return m_definition.XgetDefinitionID(); }
    const juce::String& XgetDriverName() const { return m_definition.XgetDefinitionName(); }
    const juce::String& XgetDriverDescription() const { return m_definition.XgetDefinitionDescription(); }
    const juce::String& XgetDriverManufacturer() const { return m_definition.XgetManufacturer(); }
    const juce::String& XgetDriverCat1() const { return m_definition.XgetDefinitionCategory1(); }
    const juce::String& XgetDriverCat2() const { return m_definition.XgetDefinitionCategory2(); }
    const juce::String& XgetDriverVersion() const { return m_definition.XgetDriverVersion(); }
    const juce::String& XgetDriverAuthor() const { return m_definition.XgetDriverAuthor(); }
    const juce::String& XgetDriverCreateDate() const { return m_definition.XgetDriverCreateDate(); }
    const juce::String& XgetDriverModifiedDate() const { return m_definition.XgetDriverModifyDate(); }
    const juce::String& XgetDriverSignature() const { return m_definition.XgetDriverSignature(); }
    const juce::String& XgetScriptBody() const { return m_definition.XgetLuaScript(); }
    std::uint16_t XgetNumInput() const { return m_definition.XgetNumIn(); }
    std::uint16_t XgetNumOutput() const { return m_definition.XgetNumOut(); }
    std::uint16_t XgetNumNetInput() const { return m_definition.XgetNumNetworkIn(); }
    std::uint16_t XgetNumNetOutput() const { return m_definition.XgetNumNetworkOut(); }
    int XgetNumberOfDeviceParameters() const { return m_definition.XgetNumberOfDeviceParameters(); }
    XGenericParameterIDDescription* XgetDeviceIDParameterDescription(int index) const
    {
        return m_definition.XgetDeviceIDParameterDescription(index);
    }

    // Setters: an equal value changes nothing; a new one marks the document modified.
    void XsetDriverName(const juce::String& value);
    void XsetDriverDescription(const juce::String& value);
    void XsetDriverManufacturer(const juce::String& value);
    void XsetDriverVersion(const juce::String& value);
    void XsetDriverCat1(const juce::String& value);
    void XsetDriverCat2(const juce::String& value);
    void XsetDriverAuthor(const juce::String& value);
    void XsetScriptBody(const juce::String& value);
    void XsetNumInput(std::uint16_t count);
    void XsetNumOutput(std::uint16_t count);
    void XsetNumNetInput(std::uint16_t count);
    void XsetNumNetOutput(std::uint16_t count);
    /** Also the definition's control protocol ID. */
    void XsetDriverID(unsigned int id);

    XGenericParameterIDDescription* XnewDeviceIDParameterDescription(int& index);
    bool XdeleteDeviceIDParameterDescription(int index);
    /** The modification date to now, to the second; the document is not marked modified. */
    void XupdateDriverModifiedDate();
    void XupdateDefinitionUniqueNameAndDescription() { m_definition.XupdateDefinitionUniqueNameAndDescription(); }
    void XupdateAuthorAndDate() { m_definition.XupdateAuthorAndDate(); }

protected:
    /** Pages only (object 130027): anything else under "LUA_PANEL" is written under an element
        of its own, which the document would not read back. */
    bool xholdsChild(const XBaseObject& child) const override;

private:
    template <typename Value, typename Getter, typename Setter>
    void xset(const Value& value, Getter get, Setter set);

    XLuaDeviceDriverDefinition m_definition;
    juce::String m_uiObjectNames;
};
