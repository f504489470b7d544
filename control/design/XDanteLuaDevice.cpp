#include "design/XDanteDevice.h"
#include "design/XDevicePanel.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

namespace
{
/** The installed driver of a Lua device's object ID, or null. */
XLuaDeviceDriverDefinition* installedDriver(OrvaneObjectID id)
{
    if (id < XDanteDevice::C_firstLuaDriverID || id > XDanteDevice::C_lastLuaDriverID)
        return nullptr;
    return XDefinitionLibraryManager::XgetInstance()->XgetLuaDeviceDriverDefinition(static_cast<unsigned int>(id));
}

} // namespace

bool XDanteLuaDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDanteDevice::XloadXMLAttribute(element))
        return false;
    m_manufacturer = element->getStringAttribute("LUA_MANF");
    m_description = element->getStringAttribute("LUA_DESC");
    m_author = element->getStringAttribute("LUA_AUTHOR");
    m_createDate = element->getStringAttribute("LUA_CDATE");
    m_signature = element->getStringAttribute("LUA_SIGN");
    return true;
}

bool XDanteLuaDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDanteDevice::XupdateXMLAttribute(stream, flag2, flag3))
        return false;
    const OrvaneObjectID id = XgetObjectID();
    if (id < C_firstLuaDriverID || id > C_lastLuaDriverID)
        return true;
    // Without its driver installed (a project loaded where its custom driver sits under
    // another ID) the device writes the identity it was loaded with: dropped, the signature
    // would leave a file whose device matches no driver.
    const XLuaDeviceDriverDefinition* driver = installedDriver(id);
    if (driver != nullptr)
    {
        m_manufacturer = driver->XgetManufacturer();
        m_description = driver->XgetDefinitionDescription();
        m_author = driver->XgetDriverAuthor();
        m_createDate = driver->XgetDriverCreateDate();
    }

    const std::pair<const char*, const juce::String*> attributes[] = {
        { " LUA_MANF=\"", &m_manufacturer },
        { " LUA_AUTHOR=\"", &m_author },
        { " LUA_CDATE=\"", &m_createDate },
        { " LUA_DESC=\"", &m_description },
    };
    for (const auto& [tag, value] : attributes)
        if (value->isNotEmpty()
            && ! XXMLUtility::XappendText(stream, juce::String(tag) + XXMLUtility::XconvertTextForXML(*value) + "\""))
            return false;

    if (id <= C_lastOfficialDriverID)
        return true;
    // The installed driver's signature, also when empty; without the driver the one loaded,
    // when there is one. A signature is a text like any other: unescaped, a quote or an
    // ampersand in it would leave a file that no longer loads.
    const juce::String& signature = driver != nullptr ? driver->XgetDriverSignature() : m_signature;
    if (driver == nullptr && signature.isEmpty())
        return true;
    return XXMLUtility::XappendText(stream, " LUA_SIGN=\"" + XXMLUtility::XconvertTextForXML(signature) + "\"");
}

void XDanteLuaDevice::XreMapObjectID(OrvaneObjectID id)
{
    XDanteDevice::XreMapObjectID(id);
    // Each control panel points its elements that a Lua driver can drive at the new driver.
    for (XBaseObject* child : XgetAllChildrenArray())
        if (auto* panel = dynamic_cast<XDevicePanel*>(child))
            panel->XupdateUIObjectLuaDriverID(static_cast<unsigned int>(id));
}

bool XDanteLuaDevice::XreConstructIOPointsFromDefinition()
{
    if (const auto* definition = xdravikDefinition())
        xsetupMasterCardIOPoints(definition->XgetNumIn(), definition->XgetNumOut(), definition->XgetNumNetworkIn(),
                                 definition->XgetNumNetworkOut());
    return XDanteDevice::XreConstructIOPointsFromDefinition();
}

juce::String XDanteLuaDevice::xdriverIdentityLines() const
{
    const std::pair<int, const juce::String*> lines[] = {
        { 405, &m_description }, { 24, &m_manufacturer }, { 401, &m_author }, { 935, &m_createDate }
    };
    juce::String text;
    for (const auto& [label, value] : lines)
        text << "\n      - " << XLabelText::XgetLabel(static_cast<XLabelTextID>(label)) << *value;
    return text;
}

bool XDanteLuaDevice::XcheckAndValidateCustomLuaDriver(int& foundID, bool& remap, juce::String& message)
{
    foundID = 0;
    remap = false;
    const OrvaneObjectID id = XgetObjectID();

    if (id < C_firstLuaDriverID || id > C_lastLuaDriverID)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteLuaDevice::XcheckValidCustomLuaDriver: Object ID not Lua device : " + juce::String(id));
        return false;
    }

    if (id <= C_lastOfficialDriverID)
    {
        if (const auto* driver = installedDriver(id); driver != nullptr && driver->XisDriverCached())
            return true;
        message = XLiteral::XgetString(static_cast<XLiteralID>(466)) + juce::String(id) + xdriverIdentityLines()
                  + XLiteral::XgetString(static_cast<XLiteralID>(468));
        return false;
    }

    // The library finds no driver for an empty signature (a device written while its driver
    // was missing), not even one installed without a signature.
    foundID = static_cast<int>(XDefinitionLibraryManager::XgetInstance()->XsearchLuaDefinitionIDWithSignature(m_signature));
    if (foundID < 1)
    {
        foundID = 0;
        message = XLiteral::XgetString(static_cast<XLiteralID>(467)) + juce::String(id) + xdriverIdentityLines();
        return false;
    }
    remap = foundID != id;
    return true;
}
