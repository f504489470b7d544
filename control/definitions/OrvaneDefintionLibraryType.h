#pragma once
// The index of a library kind in the per-type operations of the definition library manager.
// The Lua driver library has no index: it is reached through the manager's Lua operations.
#include <cstdint>

enum OrvaneDefintionLibraryType : int32_t
{
    OrvaneDefintionLibraryType_IO = 0,
    OrvaneDefintionLibraryType_Link = 1,
    OrvaneDefintionLibraryType_DeviceModel = 2,
    OrvaneDefintionLibraryType_DeviceProcessor = 3,
    OrvaneDefintionLibraryType_IOBoard = 4,
    OrvaneDefintionLibraryType_ControlElement = 5,
    OrvaneDefintionLibraryType_Container = 6,
    OrvaneDefintionLibraryType_Editor = 7,
    OrvaneDefintionLibraryType_MiniPanel = 8,
    OrvaneDefintionLibraryType_DSPModule = 9,
    OrvaneDefintionLibraryType_ControlBlock = 10,
    OrvaneDefintionLibraryType_SystemComponent = 11,
    OrvaneDefintionLibraryType_PellanorDevice = 12,
    OrvaneDefintionLibraryType_DravikDevice = 13,
    OrvaneDefintionLibraryType_ThirdPartyControl = 14,
    OrvaneDefintionLibraryType_GenericControl = 15,
    OrvaneDefintionLibraryType_GenericProtocol = 16,
    OrvaneDefintionLibraryType_DefinitionDrivenDSPModule = 17,
    OrvaneDefintionLibraryType_Count = 18
};
