#pragma once
// Small enumerations of the object model that the design tool gives meaning to: the kind of
// tree item under which a container is listed and the kind of editor panel an object opens.
// The engine only stores and passes them on.
#include <cstdint>

enum OrvaneSelectionPanelTreeItems : std::int32_t
{
    OrvaneSelectionPanelTreeItems_None = 0
};

enum OrvaneEditingPanelType : std::int32_t
{
    OrvaneEditingPanelType_None = 0
};
