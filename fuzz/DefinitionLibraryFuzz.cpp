// A definition library file (root ORVANE, XML type 4) as the control engine's libraries read
// it from disk, loaded into a library of every kind: modules, control blocks, containers,
// panel parts, system components, device models and processors, both device families, IO
// boards, described protocols and Lua drivers.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are, and never hangs;
//  - every definition a library lists is found by its ID, and one found by its name has
//    that name; no more names than definitions are counted;
//  - a module's parameter numbers are 0 to 127, each found with its own number;
//  - a parameter's conversions stay in range: snapping leaves a value between the lower bound
//    and itself, the choice lists are as long as each other.
#include "FuzzSupport.h"

#include "definitions/XContainerDefinition.h"
#include "definitions/XDeviceModelDefinition.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XGenericProtocolDefinitionLibrary.h"
#include "definitions/XIOBoardDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "definitions/XModuleDefinitionLibraries.h"
#include "definitions/XPanelPartDefinitions.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "definitions/XSystemComponentDefinition.h"

#include <functional>
#include <memory>
#include <string>

namespace
{
void checkParameter(const XParameterDefinition& parameter)
{
    DRAVIK_FUZZ_CHECK(parameter.XgetParameterStringList().size() == parameter.XgetPerameterValueList().size(),
                      "choice texts and values pair up");
    const int lowest = parameter.XgetMinRawValue();
    const int highest = parameter.XgetMaxRawValue();
    for (const int value : { lowest, highest, lowest / 2 + highest / 2, 0, 1, 256, -1 })
    {
        const int snapped = parameter.XsnapDSPtoStepPosition(value, XParameterDefinition::C_noLimit, -2147483647 - 1,
                                                             XParameterDefinition::C_noLimit);
        DRAVIK_FUZZ_CHECK(snapped <= value && (snapped == value || snapped >= lowest), "a value snaps down within the range");
        parameter.XconvertRawValueToDisplayString(value);
        parameter.XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(value);
    }
    parameter.XgetMaxString();
    parameter.XgetMinString();
    parameter.XgetStepString();
    parameter.XconvertDoubleToRawValue(parameter.XgetMaxUIValue());
}

void checkLibrary(XObjectDefinitionLibrary& library, const juce::String& path)
{
    library.XloadLibraryConfigFile(path);
    const juce::Array<int> ids = library.XgetDefinitionIDList();
    DRAVIK_FUZZ_CHECK(library.XgetNumberOfDefinition() <= ids.size(), "no more names than definitions");
    for (const int id : ids)
    {
        const XObjectDefinition* definition = library.XgetDefinition(static_cast<unsigned int>(id));
        DRAVIK_FUZZ_CHECK(definition != nullptr && static_cast<int>(definition->XgetDefinitionID()) == id,
                          "a listed definition is found by its ID");
        const XObjectDefinition* byName = library.XgetDefinition(definition->XgetDefinitionName());
        DRAVIK_FUZZ_CHECK(byName != nullptr && byName->XgetDefinitionName().hashCode64() == definition->XgetDefinitionName().hashCode64(),
                          "a listed definition's name is held");

        if (const auto* module = dynamic_cast<const XDSPModuleDefinition*>(definition))
        {
            for (const std::uint8_t number : module->XgetParameterIDList())
            {
                DRAVIK_FUZZ_CHECK(number < 128, "parameter numbers are 0 to 127");
                const XParameterDefinition* parameter = module->XgetParameterDefinition(number);
                DRAVIK_FUZZ_CHECK(parameter != nullptr && parameter->XgetDefinitionID() == number, "a parameter is found by its number");
                checkParameter(*parameter);
            }
            for (int key = 0; key < XConnectivityObjectDefinition::C_dimensionCount; ++key)
                module->XgetPinLabel(key / 63, key / 3 % 21, key % 3, 255);
        }
        if (const auto* module = dynamic_cast<const XAWDSPModuleDefinition*>(definition))
            for (const std::uint8_t number : module->XgetParameterIDList())
            {
                const XAWDSPParameterDefinition* parameter = module->XgetParameterDefinition(number);
                DRAVIK_FUZZ_CHECK(parameter != nullptr && parameter->XgetDefinitionID() == number, "a parameter is found by its number");
                checkParameter(*parameter);
            }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 64 * 1024)
        return 0;
    const std::string path = dravik::fuzz::workingFolder() + "/data/FuzzLibrary.xml";
    dravik::fuzz::writeFile(path, data, size);

    const std::function<std::unique_ptr<XObjectDefinitionLibrary>()> kinds[] = {
        [] { return std::make_unique<XCTLDefinitionLibrary>(); },
        [] { return std::make_unique<XAWDSPDefinitionLibrary>(); },
        [] { return std::make_unique<XContainerDefinitionLibrary>(); },
        [] { return std::make_unique<XControlDefinitionLibrary>(); },
        [] { return std::make_unique<XMiniPanelDefinitionLibrary>(); },
        [] { return std::make_unique<XIODefinitionLibrary>(); },
        [] { return std::make_unique<XSystemComponentDefinitionLibrary>(); },
        [] { return std::make_unique<XDSPDefinitionLibrary>(); },
        [] { return std::make_unique<XLinkDefinitionLibrary>(); },
        [] { return std::make_unique<XEditorDefinitionLibrary>(); },
        [] { return std::make_unique<XDeviceModelDefinitionLibrary>(); },
        [] { return std::make_unique<XDeviceProcessorDefinitionLibrary>(); },
        [] { return std::make_unique<XPellanorDeviceDefinitionLibrary>(); },
        [] { return std::make_unique<XDravikDeviceDefinitionLibrary>(); },
        [] { return std::make_unique<XIOBoardDefinitionLibrary>(); },
        [] { return std::make_unique<XGenericProtocolDefinitionLibrary>(); },
        [] { return std::make_unique<XLuaDeviceDriverDefinitionLibrary>(); },
    };
    for (const auto& make : kinds)
    {
        auto library = make();
        checkLibrary(*library, "/root/data/FuzzLibrary.xml");
        // A second load meets every definition again and keeps the first of each.
        checkLibrary(*library, "/root/data/FuzzLibrary.xml");
    }
    return 0;
}
