// The settings file "Settings.xml" as the programs read it.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are;
//  - the language and the region are kept as read; whatever the language, the lookups that
//    take it stay inside their tables (a value outside the seven columns reads as English);
//  - what is written after reading reads back to the same settings: a second read and write
//    gives the same file, byte for byte.
#include "FuzzSupport.h"

#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XOem.h"
#include "foundation/XTooltips.h"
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
    const auto language = static_cast<XLanguage>(settings->m_language);
    XLiteral::XsetLanguage(language);
    XLabelText::XsetLanguage(language);
    XTooltips::XsetLanguage(language);
    DRAVIK_FUZZ_CHECK(XLabelText::XgetLabel(XLABEL_MANUFACTURER).isNotEmpty()
                          && XLiteral::XgetString(static_cast<XLiteralID>(401)).isNotEmpty()
                          && XTooltips::XgetString(static_cast<XTooltipsID>(0)).isNotEmpty(),
                      "the lookups answer in the language read");
    DRAVIK_FUZZ_CHECK(XOem::XgetHelpLocalFileName(ORVANE_OEM_ORVANE).isNotEmpty(), "the help file is the brand's");
    DRAVIK_FUZZ_CHECK(settings->XsaveSystemXML(), "the settings are written");
    const std::string once = dravik::fuzz::readFile(path);

    DRAVIK_FUZZ_CHECK(settings->XloadSystemXML(), "written settings are read: " + once);
    DRAVIK_FUZZ_CHECK(settings->XsaveSystemXML(), "the settings are written again");
    DRAVIK_FUZZ_CHECK(dravik::fuzz::readFile(path) == once, "the written file reads back to itself: " + once);

    // The logger was told where to go by the load; the run stays quiet.
    XLogger::C_CurrentLogLevel = XLOG_NONE;
    return 0;
}
