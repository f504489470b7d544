// The settings file "Settings.xml" as the programs read it.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are;
//  - the language read is one the text tables have (the region is kept as stored);
//  - what is written after reading reads back to the same settings: a second read and write
//    gives the same file, byte for byte.
#include "FuzzSupport.h"

#include "foundation/XLogger.h"
#include "setting/XSystemSetting.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 64 * 1024)
        return 0;
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    const std::string path = dravik::fuzz::deviceRoot() + "/Settings.xml";

    dravik::fuzz::writeFile(path, data, size);
    settings->XloadSystemXML();
    DRAVIK_FUZZ_CHECK(settings->m_language >= 0 && settings->m_language < XSystemSetting::C_languageCount,
                      "the language is one of the table's");
    DRAVIK_FUZZ_CHECK(settings->XsaveSystemXML(), "the settings are written");
    const std::string once = dravik::fuzz::readFile(path);

    DRAVIK_FUZZ_CHECK(settings->XloadSystemXML(), "written settings are read: " + once);
    DRAVIK_FUZZ_CHECK(settings->XsaveSystemXML(), "the settings are written again");
    DRAVIK_FUZZ_CHECK(dravik::fuzz::readFile(path) == once, "the written file reads back to itself: " + once);

    // The logger was told where to go by the load; the run stays quiet.
    XLogger::C_CurrentLogLevel = XLOG_NONE;
    return 0;
}
