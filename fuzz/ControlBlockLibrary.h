#pragma once
// The control engine's objects for the schematic fuzz target and its seeds: every layer's rows,
// and the blocks the seeds use in the control-block library, read from a library file as the
// engine reads its own (the fuzz programs do not embed the engine's library).
#include "FuzzSupport.h"

#include "compilable/XCompilableIO.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XObjectDefinitionLibrary.h"
#include "foundation/XXMLUtility.h"
#include "project/XProjectObjects.h"

namespace dravik::fuzz
{
/** The rows of every layer and the seeds' blocks (logic AND, numeric constant and add, bytes
    to logic, Lua script) with their points as the engine's library lays them out. Once per
    process. */
inline void prepareControlEngine()
{
    static const bool prepared = [] {
        XregisterEngineObjects();
        XregisterCompilableIOObjects();
        const juce::File file(deviceRoot() + "/ControlBlocks.xml");
        {
            file.deleteFile();
            juce::FileOutputStream stream(file);
            XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM);
            XXMLUtility::XappendText(&stream, R"(
<LIBRARY>
<DEFINITION ID="800100" NAME="AND____C" DESC="Logic AND"><IO G_1_T_17_IN="1" G_2_T_17_OUT="1" IN_2_TO_64="TRUE" OUT_1="TRUE"/></DEFINITION>
<DEFINITION ID="800300" NAME="NCONST_C" DESC="Numeric Constant" IS_SIGNAL_SOURCE="TRUE"><IO G_1_T_18_OUT="1" IN_1_TO_64="TRUE"/></DEFINITION>
<DEFINITION ID="800304" NAME="NADD___C" DESC="Numeric Value Add"><IO G_0_T_18_OUT="1" G_0_T_18_OUT_0="Result" G_1_T_18_IN="1" G_1_T_18_IN_0="Value" IN_1_TO_64="TRUE"/></DEFINITION>
<DEFINITION ID="800506" NAME="BTOL___C" DESC="Binary Data to Logic Convertor"><IO G_1_T_19_IN="1" G_1_T_17_OUT="1" IN_1_TO_64="TRUE"/></DEFINITION>
<DEFINITION ID="800800" NAME="ULUA___C" DESC="Lua Script"><IO/></DEFINITION>
</LIBRARY>
)");
            XXMLUtility::XwriteXMLFooter(&stream);
        }
        auto* library = XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_ControlBlock);
        return library->XloadLibraryConfigFile(file.getFullPathName());
    }();
    if (! prepared)
        fail(__FILE__, __LINE__, "prepared", "the control blocks' library did not load");
}
} // namespace dravik::fuzz
