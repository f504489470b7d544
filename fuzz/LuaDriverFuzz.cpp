// A Lua driver document (XML type 15: LIBRARY > DRIVER_DEF > DEFINITION, and LUA_INTERFACE_DEF
// with the driver's pages) read both ways the system reads one: as the design side's driver
// file, and as a driver cache file "/root/data/LuaDriverCache/Lua_<ID>.xml" that the control
// engine installs into its Lua driver library.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are, and never hangs; a page's
//    picture of any size prefix costs no more memory than its text;
//  - a driver file that loads saves, and the saved file loads and saves again to the same
//    bytes (but for the modification date, which a save sets to the time);
//  - every driver installed from a cache file has a Lua driver ID and is found by it; a signed
//    custom driver is found by its signature; installing the file again changes nothing;
//  - an installed driver written as a cache file installs to a driver that writes the same.
#include "ControlDocuments.h"

#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "definitions/XLuaDriverCacheFile.h"
#include "foundation/XXMLUtility.h"
#include "lua/XLuaDriverContainer.h"

#include <string>

namespace
{
std::string savedDriver(XLuaDriverContainer& document, const std::string& path)
{
    DRAVIK_FUZZ_CHECK(document.XsaveDriverXML(path), "a loaded driver file saves");
    return dravik::fuzz::readFile(path);
}

void driverFile(const std::string& path)
{
    XLuaDriverContainer document;
    if (! document.XloadDriverXML(path))
        return;
    const std::string working = dravik::fuzz::workingFolder();
    const std::string once = savedDriver(document, working + "/once.xml");
    XLuaDriverContainer again;
    DRAVIK_FUZZ_CHECK(again.XloadDriverXML(working + "/once.xml"), "a saved driver file loads: " + once);
    const std::string twice = savedDriver(again, working + "/twice.xml");
    DRAVIK_FUZZ_CHECK(dravik::fuzz::withoutAttribute(twice, "M_DATE") == dravik::fuzz::withoutAttribute(once, "M_DATE"),
                      "a saved driver file saves again to the same bytes:\n" + once + "\n" + twice);
}

/** Every driver of the library as one cache file. */
std::string cacheFileOf(XLuaDeviceDriverDefinitionLibrary& library, const std::string& path)
{
    const juce::File file(path);
    file.deleteFile();
    {
        juce::FileOutputStream stream(file);
        bool written = XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_LUA_DRIVER) && XXMLUtility::XappendText(&stream, "\n<LIBRARY>\n<DRIVER_DEF>");
        for (const int id : library.XgetDefinitionIDList())
            written = written && library.XgetLuaDeviceDriverDefinition(static_cast<unsigned int>(id))->XupdateXML(&stream);
        written = written && XXMLUtility::XappendText(&stream, "\n</DRIVER_DEF>\n</LIBRARY>\n") && XXMLUtility::XwriteXMLFooter(&stream);
        DRAVIK_FUZZ_CHECK(written, "installed drivers are written");
    }
    return dravik::fuzz::readFile(path);
}

void checkInstalled(const XLuaDeviceDriverDefinitionLibrary& library)
{
    for (const int id : library.XgetDefinitionIDList())
    {
        DRAVIK_FUZZ_CHECK(XLuaDriverCacheFile::XisLuaDriverID(static_cast<unsigned int>(id)), "an installed driver has a Lua driver ID");
        const XLuaDeviceDriverDefinition* driver = library.XgetLuaDeviceDriverDefinition(static_cast<unsigned int>(id));
        DRAVIK_FUZZ_CHECK(driver != nullptr && static_cast<int>(driver->XgetDefinitionID()) == id, "an installed driver is found by its ID");
        const juce::String& signature = driver->XgetDriverSignature();
        if (! XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(static_cast<unsigned int>(id)) || signature.isEmpty())
            continue;
        const unsigned int found = library.XsearchDefinitionIDWithSignature(signature);
        const XLuaDeviceDriverDefinition* byName = library.XgetLuaDeviceDriverDefinition(found);
        DRAVIK_FUZZ_CHECK(byName != nullptr && byName->XgetDriverSignature() == signature, "a signed custom driver is found by its signature");
    }
}

void cacheFile(const std::string& devicePath)
{
    XLuaDeviceDriverDefinitionLibrary library;
    library.XreInstallLuaDriverXML(devicePath);
    checkInstalled(library);
    const juce::Array<int> ids = library.XgetDefinitionIDList();
    library.XreInstallLuaDriverXML(devicePath);
    checkInstalled(library);
    DRAVIK_FUZZ_CHECK(library.XgetDefinitionIDList() == ids, "installing a file again installs the same drivers");
    if (ids.isEmpty())
        return;

    const std::string working = dravik::fuzz::workingFolder();
    const std::string once = cacheFileOf(library, working + "/data/LuaDriverCache/Lua_4500001.xml");
    XLuaDeviceDriverDefinitionLibrary again;
    again.XreInstallLuaDriverXML("/root/data/LuaDriverCache/Lua_4500001.xml");
    DRAVIK_FUZZ_CHECK(again.XgetDefinitionIDList() == ids, "written drivers install again: " + once);
    DRAVIK_FUZZ_CHECK(cacheFileOf(again, working + "/data/LuaDriverCache/Lua_4500002.xml") == once,
                      "written drivers install to drivers that write the same: " + once);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::prepareDocuments();
    if (size > 64 * 1024)
        return 0;
    const std::string working = dravik::fuzz::workingFolder();
    juce::File(working + "/data/LuaDriverCache").createDirectory();
    const std::string path = working + "/data/LuaDriverCache/Lua_4500000.xml";
    dravik::fuzz::writeFile(path, data, size);

    driverFile(path);
    cacheFile("/root/data/LuaDriverCache/Lua_4500000.xml");
    return 0;
}
