#pragma once
// One Lua driver cache file ("/root/data/LuaDriverCache/Lua_<ID>.xml", XML type 15) read once:
// both the Lua driver library and the device library install from the same file, one after the
// other, and the driver's status needs the file's Lua version. The file is parsed once here and
// every reader walks the same document.
//
// The files are uploaded to the device, so nothing in them is trusted: the device library
// installs from them only DEFINITION elements whose ID is a Lua driver ID (4000000 to 5999999),
// so that a cache file cannot change a built-in device row. The Lua driver library takes every
// DEFINITION with an ID: it holds nothing but Lua drivers, and no look-up across the libraries
// by ID or name asks it.
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class XLuaDriverCacheFile
{
public:
    /** The Lua driver ID family. */
    static constexpr unsigned int C_firstLuaDriverID = 4000000;
    static constexpr unsigned int C_lastLuaDriverID = 5999999;
    static bool XisLuaDriverID(unsigned int id) { return id >= C_firstLuaDriverID && id <= C_lastLuaDriverID; }

    /** Reads the file at the device path: whether it exists, its header type (0 when it does not
        parse or has no ORVANE root or header, 99 for a header of another design console), its
        Lua version and the document. */
    explicit XLuaDriverCacheFile(const juce::String& devicePath);

    /** The file name without its folder, for the log lines. */
    const juce::String& XgetFileName() const { return m_fileName; }
    /** The path as given (a device path). */
    const juce::String& XgetPath() const { return m_path; }
    bool XexistsAsFile() const { return m_exists; }
    int XgetXMLType() const { return m_xmlType; }
    /** The header type without the design-console check, and the header's "XML_LUA_VERSION"
        (empty when absent): what a driver's cached and outdated status is made of. */
    int XgetStatusXMLType() const { return m_statusType; }
    const juce::String& XgetLuaVersion() const { return m_luaVersion; }

    /** Calls visit with every DEFINITION of every DRIVER_DEF of every LIBRARY, in document
        order, with its "ID" (0 when absent or not a number); stops when visit answers false. */
    void XforEachDefinition(const std::function<bool(const juce::XmlElement& element, unsigned int id)>& visit) const;

    /** The "ID" attribute of a DEFINITION element read exactly as the definition itself reads
        it (0 when absent), so that the ID checked is the ID loaded. */
    static unsigned int XreadDefinitionID(const juce::XmlElement& element);

private:
    juce::String m_path;
    juce::String m_fileName;
    bool m_exists = false;
    int m_xmlType = 0;
    int m_statusType = 0;
    juce::String m_luaVersion;
    std::unique_ptr<juce::XmlElement> m_root;
};
