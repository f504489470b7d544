#include "definitions/XLuaDriverCacheFile.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XDevicePath.h"
#include "foundation/XXMLUtility.h"

XLuaDriverCacheFile::XLuaDriverCacheFile(const juce::String& devicePath) : m_path(devicePath)
{
    const juce::File file(XgetDevicePath(devicePath));
    m_fileName = file.getFileName();
    m_exists = file.existsAsFile();
    if (! m_exists)
        return;
    juce::String error;
    // The cache is the data folder's, written by driver packages, controller deployments and
    // the file commands: a file is read only up to the size of a document.
    m_root = XXMLUtility::XparsePeerDocument(file, "XLuaDriverCacheFile::XLuaDriverCacheFile", error);
    // The installers take the type the way library files are checked, which refuses a header
    // of another design console; the driver's status only looks at the type and Lua version.
    juce::String consoleApp;
    juce::String appVersion;
    OrvaneOemID oem {};
    m_xmlType = XXMLUtility::XretrieverOrvaneXMLType(m_root.get(), consoleApp, appVersion, oem);
    m_statusType = XXMLUtility::XretrieverOrvaneXMLLuaDriverType(m_root.get(), m_luaVersion);
}

unsigned int XLuaDriverCacheFile::XreadDefinitionID(const juce::XmlElement& element)
{
    return static_cast<unsigned int>(XCheckedNumber::XreadInt64(element.getStringAttribute("ID")));
}

void XLuaDriverCacheFile::XforEachDefinition(const std::function<bool(const juce::XmlElement&, unsigned int)>& visit) const
{
    if (m_root == nullptr)
        return;
    for (const auto* library : m_root->getChildWithTagNameIterator("LIBRARY"))
        for (const auto* driver : library->getChildWithTagNameIterator("DRIVER_DEF"))
            for (const auto* element : driver->getChildWithTagNameIterator("DEFINITION"))
                if (! visit(*element, XreadDefinitionID(*element)))
                    return;
}
