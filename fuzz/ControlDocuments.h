#pragma once
// What the document targets share (panels, projects, Lua drivers): the control engine's objects
// and blocks (ControlBlockLibrary.h), a settings folder of the device root's own for the temp
// files the document writers go through, and a document's text without the attributes that
// change on every save.
#include "ControlBlockLibrary.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "setting/XSystemSetting.h"

#include <regex>
#include <string>

namespace dravik::fuzz
{
/** The settings folder "<working folder>/settings". Once per process. */
inline void prepareDocuments()
{
    prepareControlEngine();
    static const bool prepared = [] {
        const juce::File folder(workingFolder() + "/settings");
        folder.createDirectory();
        XSystemSetting::XgetInstance()->m_settingsFolder = folder.getFullPathName();
        return folder.isDirectory();
    }();
    if (! prepared)
        fail(__FILE__, __LINE__, "prepared", "no settings folder");
}

/** For projects besides: a platform DSP model with a CAN bus (700700) in the device library
    and a custom Lua driver (4500002, signed "sig<\"&>"), as a project of every device class
    needs them. Once per process. */
inline void prepareProjects()
{
    prepareDocuments();
    static const bool prepared = [] {
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        const juce::File file(deviceRoot() + "/Devices.xml");
        {
            file.deleteFile();
            juce::FileOutputStream stream(file);
            XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM);
            XXMLUtility::XappendText(&stream, "\n<LIBRARY>\n<DEFINITION ID=\"700700\" NAME=\"HALL_DSP\" DESC=\"Hall processor\" "
                                              "PROCESSOR=\"SHARC_2C\" CAN=\"TRUE\"/>\n</LIBRARY>\n");
            XXMLUtility::XwriteXMLFooter(&stream);
        }
        auto* manager = XDefinitionLibraryManager::XgetInstance();
        if (! manager->XgetLibrary(OrvaneDefintionLibraryType_DravikDevice)->XloadLibraryConfigFile(file.getFullPathName()))
            return false;
        constexpr unsigned int C_driverID = 4500002;
        auto driver = std::make_unique<XLuaDeviceDriverDefinition>();
        driver->XsetDefinitionName("Amp driver");
        driver->XsetDefinitionDescription("Amp & driver");
        driver->XsetManufacturer("Maker \"M\"");
        driver->XsetDriverAuthor("A. Author");
        driver->XsetDriverCreateDate("2024-05-06 07:08:09");
        driver->XsetDriverSignature("sig<\"&>");
        driver->XsetCustomDriver(true);
        driver->XsetDefinitionID(C_driverID);
        auto& library = manager->XgetLuaDriverLibrary();
        if (! library.XreplaceDefinition(C_driverID, driver.release()))
            return false;
        return library.XupdateDefinitionSignature(static_cast<int>(C_driverID), "sig<\"&>");
    }();
    if (! prepared)
        fail(__FILE__, __LINE__, "prepared", "the project's definitions did not load");
}

/** The text without the attribute (name="...") wherever it stands. */
inline std::string withoutAttribute(const std::string& text, const std::string& name)
{
    return std::regex_replace(text, std::regex(" " + name + "=\"[^\"]*\""), "");
}
} // namespace dravik::fuzz
