#include "lua/XLuaDriverContainer.h"

#include "lua/XLuaDriverPage.h"

#include "definitions/XCardBasedDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "definitions/XLuaDriverCacheFile.h"
#include "definitions/XToldRows.h"

#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "model/XObjectFactory.h"
#include "parameter/XPropertyData.h"

namespace
{
constexpr int C_streamBufferSize = 32768;
constexpr OrvaneObjectID C_pageObjectID = 130027;
constexpr OrvaneObjectID C_driverEditorIDs[] = { 220021, 220020 };
constexpr OrvaneObjectID C_pageEditorID = 220008;
constexpr OrvaneEditingPanelType C_driverEditorPanel = static_cast<OrvaneEditingPanelType>(1);
constexpr OrvanePropertyID C_uiObjectNamesProperty = static_cast<OrvanePropertyID>(203);

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

bool XLuaDriverContainer::xholdsChild(const XBaseObject& child) const
{
    return child.XgetObjectID() == C_pageObjectID;
}

XLuaDriverContainer::XLuaDriverContainer()
{
    static const juce::String allowed[] = { C_allowedXMLNode };
    xsetAllowedChildElementNames(allowed, 1);
}

template <typename Value, typename Getter, typename Setter>
void XLuaDriverContainer::xset(const Value& value, Getter get, Setter set)
{
    if ((m_definition.*get)() == value)
        return;
    (m_definition.*set)(value);
    XpropagateParentModifiedState(true);
}

void XLuaDriverContainer::XsetDriverName(const juce::String& v)
{
    xset(v, &XObjectDefinition::XgetDefinitionName, &XObjectDefinition::XsetDefinitionName);
}
void XLuaDriverContainer::XsetDriverDescription(const juce::String& v)
{
    xset(v, &XObjectDefinition::XgetDefinitionDescription, &XObjectDefinition::XsetDefinitionDescription);
}
void XLuaDriverContainer::XsetDriverManufacturer(const juce::String& v)
{
    xset(v, &XManufacturerDefinition::XgetManufacturer, &XManufacturerDefinition::XsetManufacturer);
}
void XLuaDriverContainer::XsetDriverVersion(const juce::String& v)
{
    xset(v, &XLuaDeviceDriverDefinition::XgetDriverVersion, &XLuaDeviceDriverDefinition::XsetDriverVersion);
}
void XLuaDriverContainer::XsetDriverCat1(const juce::String& v)
{
    xset(v, &XObjectDefinition::XgetDefinitionCategory1, &XObjectDefinition::XsetDefinitionCategory1);
}
void XLuaDriverContainer::XsetDriverCat2(const juce::String& v)
{
    xset(v, &XObjectDefinition::XgetDefinitionCategory2, &XObjectDefinition::XsetDefinitionCategory2);
}
void XLuaDriverContainer::XsetDriverAuthor(const juce::String& v)
{
    xset(v, &XLuaDeviceDriverDefinition::XgetDriverAuthor, &XLuaDeviceDriverDefinition::XsetDriverAuthor);
}
void XLuaDriverContainer::XsetScriptBody(const juce::String& v)
{
    xset(v, &XLuaDeviceDriverDefinition::XgetLuaScript, &XLuaDeviceDriverDefinition::XsetLuaScript);
}
void XLuaDriverContainer::XsetNumInput(std::uint16_t count)
{
    xset(count, &XLuaDeviceDriverDefinition::XgetNumIn, &XLuaDeviceDriverDefinition::XsetNumIn);
}
void XLuaDriverContainer::XsetNumOutput(std::uint16_t count)
{
    xset(count, &XLuaDeviceDriverDefinition::XgetNumOut, &XLuaDeviceDriverDefinition::XsetNumOut);
}
void XLuaDriverContainer::XsetNumNetInput(std::uint16_t count)
{
    xset(count, &XLuaDeviceDriverDefinition::XgetNumNetworkIn, &XLuaDeviceDriverDefinition::XsetNumNetworkIn);
}
void XLuaDriverContainer::XsetNumNetOutput(std::uint16_t count)
{
    xset(count, &XLuaDeviceDriverDefinition::XgetNumNetworkOut, &XLuaDeviceDriverDefinition::XsetNumNetworkOut);
}

void XLuaDriverContainer::XsetDriverID(unsigned int id)
{
    if (m_definition.XgetDefinitionID() == id)
        return;
    m_definition.XsetDefinitionID(id);
    m_definition.XsetControlProtocolID(static_cast<std::int32_t>(id));
    XpropagateParentModifiedState(true);
}

XGenericParameterIDDescription* XLuaDriverContainer::XnewDeviceIDParameterDescription(int& index)
{
    return m_definition.XnewDeviceIDParameterDescription(index);
}

bool XLuaDriverContainer::XdeleteDeviceIDParameterDescription(int index)
{
    return m_definition.XdeleteDeviceIDParameterDescription(index);
}

void XLuaDriverContainer::XupdateDriverModifiedDate()
{
    m_definition.XsetDriverModifyDate(XUtility::XgetCurrentTimeStampUpToSecond());
}

bool XLuaDriverContainer::XcreateDefaultChild()
{
    XBaseObject* object = XObjectFactory::XcreateObject(C_pageObjectID, xselfObject(), nullptr);
    auto* page = dynamic_cast<XNamedContainer*>(object);
    if (page == nullptr)
    {
        delete object;
        logError("XLuaDriverContainer::XcreateDefaultChild: Error creating child panel");
        return false;
    }
    page->XsetName("Page 1");
    XaddChild(object);
    return true;
}

bool XLuaDriverContainer::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XNamedContainer::XloadPropertyAttributes(list, flag1, flag2))
        return false;
    list.XaddPropertyData(C_uiObjectNamesProperty, true, juce::var(m_uiObjectNames));
    for (int id : { 1, 3, 4, 5, 6, 7, 8, 9, 22 })
        list.XremovePropertyData(static_cast<OrvanePropertyID>(id));
    return true;
}

bool XLuaDriverContainer::XcreateObjectEditor(XBaseObject*, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = C_driverEditorPanel;
    editors.clear();
    const auto add = [&](OrvaneObjectID id, XBaseObject* target) {
        if (XBaseObject* editor = XObjectFactory::XcreateObject(id, xselfObject(), target))
            editors.add(editor);
    };
    for (const OrvaneObjectID id : C_driverEditorIDs)
        add(id, xselfObject());
    for (auto* child : XgetAllChildrenArray())
        if (dynamic_cast<XLuaDriverPage*>(child) != nullptr)
            add(C_pageEditorID, child);
    return true;
}

bool XLuaDriverContainer::XcreateObjectEditorForChild(XBaseObject*, XBaseObject* child)
{
    if (! XgetAllChildrenArray().contains(child) || dynamic_cast<XLuaDriverPage*>(child) == nullptr)
        return false;
    std::unique_ptr<XBaseObject> editor(XObjectFactory::XcreateObject(C_pageEditorID, xselfObject(), child));
    return editor != nullptr;
}

void XLuaDriverContainer::XupdateAllIntefaceObjectLuaDriverID()
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* page = dynamic_cast<XLuaDriverPage*>(child))
            page->XupdateUIObjectLuaDriverID(XgetDriverID());
}

void XLuaDriverContainer::XupdateAllUIObjectsNameList()
{
    juce::StringArray names;
    for (auto* child : XgetAllChildrenArray())
        if (auto* page = dynamic_cast<XLuaDriverPage*>(child))
            page->XgetAllNamedUIObjects(names);
    m_uiObjectNames.clear();
    for (const auto& name : names)
        m_uiObjectNames << name << "\n";
}

bool XLuaDriverContainer::XcontainerClone(XBaseContainer* target)
{
    const bool cloned = XNamedContainer::XcontainerClone(target);
    if (auto* driver = dynamic_cast<XLuaDriverContainer*>(target))
        m_definition.XcloneObject(&driver->m_definition);
    return cloned;
}

bool XLuaDriverContainer::XloadXML(const juce::XmlElement* library)
{
    if (library == nullptr)
        return false;
    bool definitionLoaded = false;
    // The driver's document comes with a schematic or a package from outside.
    const XCardBasedDeviceDefinition::XRowsFromOutside fromOutside;
    XToldRows withoutID;
    for (auto* driver : library->getChildWithTagNameIterator("DRIVER_DEF"))
    {
        for (auto* definition : driver->getChildWithTagNameIterator("DEFINITION"))
        {
            // A row without ID is refused before anything else is read: past the first few,
            // such rows are only counted.
            if (XLuaDriverCacheFile::XreadDefinitionID(*definition) == 0 && ! m_definition.XisZeroIDAllowed()
                && ! withoutID.XtellNext())
                continue;
            if (m_definition.XloadXML(definition) != 0)
            {
                definitionLoaded = true;
                break;
            }
        }
        if (definitionLoaded)
            break;
    }
    withoutID.XlogUntold("XLuaDriverContainer::XloadXML: ", "definitions without ID skipped");
    if (!definitionLoaded)
    {
        logError("XLuaDriverContainer::XloadXML: Driver tag not found!");
        return false;
    }

    bool interfaceLoaded = false;
    for (auto* interface : library->getChildWithTagNameIterator("LUA_INTERFACE_DEF"))
        if (XSizableComponent::XloadXML(interface))
        {
            interfaceLoaded = true;
            break;
        }
    if (!interfaceLoaded)
    {
        logError("XLuaDriverContainer::XloadXML: Interface tag not found!");
        return false;
    }
    XpropagateChildModifiedState(false);
    return true;
}

bool XLuaDriverContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendText(stream, "\n<DRIVER_DEF>\n") && m_definition.XupdateXML(stream)
           && XXMLUtility::XappendText(stream, "\n</DRIVER_DEF>\n") && XXMLUtility::XappendText(stream, "\n<LUA_INTERFACE_DEF")
           && XSizableComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</LUA_INTERFACE_DEF>\n");
}

bool XLuaDriverContainer::XloadDriverXML(const juce::String& path)
{
    const juce::File file(path);
    if (!file.existsAsFile())
    {
        logError("XLuaDriverContainer::XloadDriverXML: Driver file does not exists :" + path);
        return false;
    }
    // The checked parse, as every other document load: JUCE's parser alone never returns on
    // some damaged files and over-reads on others. A driver document comes in a driver package
    // or lies in the data folder's cache: it is read only up to the size of a document.
    juce::String error;
    const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparsePeerDocument(file, "XLuaDriverContainer::XloadDriverXML", error);
    if (root == nullptr)
    {
        logError("XLuaDriverContainer::XloadDriverXML: Cannot Parse XML from file:" + file.getFileName() + " *** Error : " + error);
        return false;
    }
    const juce::XmlElement* library = root->hasTagName("ORVANE") ? root->getChildByName("LIBRARY") : nullptr;
    if (library == nullptr)
        return false;
    // Outside a schematic's load nothing else reckons what the rows' card lists build (a few
    // bytes of card names become choices of every slot at every rate): the file is held to the
    // bound of the driver library's rows.
    if (XCardBasedDeviceDefinition::XreckonDriverRowsCost(*library) > XLuaDeviceDriverDefinitionLibrary::C_maxHeldCost)
    {
        logError("XLuaDriverContainer::XloadDriverXML: Driver file not loaded, its rows would take more than "
                 + juce::String(XLuaDeviceDriverDefinitionLibrary::C_maxHeldCost / (1024 * 1024)) + " MiB : " + file.getFileName());
        return false;
    }
    return XloadXML(library);
}

bool XLuaDriverContainer::XsaveDriverXML(const juce::String& path)
{
    const juce::File temporary(XSystemSettingBase::XgetCurrent().m_settingsFolder + "/" + C_temporaryPrefix
                               + C_defaultFileName);
    if (temporary.existsAsFile())
        temporary.deleteFile();
    temporary.create();
    if (temporary.existsAsFile())
    {
        juce::FileOutputStream stream(temporary, C_streamBufferSize);
        if (stream.failedToOpen())
            return false;
        m_definition.XgenerateDriverSignature();
        XupdateDriverModifiedDate();
        XupdateAllIntefaceObjectLuaDriverID();

        if (!XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_LUA_DRIVER)
            || !XXMLUtility::XappendText(&stream, "\n<LIBRARY>\n"))
        {
            logError("XLuaDriverContainer::XsaveDriverXML: Error writing header");
            return false;
        }
        if (!XupdateXML(&stream, false, false, false))
        {
            logError("XLuaDriverContainer::XsaveDriverXML: Error writing container data");
            return false;
        }
        if (!XXMLUtility::XappendText(&stream, "\n</LIBRARY>\n") || !XXMLUtility::XwriteXMLFooter(&stream))
        {
            logError("XLuaDriverContainer::XsaveDriverXML: Error writing end tag and footer");
            return false;
        }
        // The last bytes reach the file only with the flush: a flush the disk cut short would
        // otherwise move a truncated file over the driver.
        if (!XUtility::XflushStreamWhole(stream))
        {
            logError("XLuaDriverContainer::XsaveDriverXML: Error writing end tag and footer");
            return false;
        }
    }
    if (!temporary.existsAsFile() || !temporary.moveFileTo(juce::File(path)))
    {
        logError("XLuaDriverContainer::XsaveDriverXML: Error copying temp file");
        return false;
    }
    XpropagateChildModifiedState(false);
    return true;
}
