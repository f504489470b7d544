#pragma once
// The control schematic as the engine meets it, for the tests: the model's test helpers and the
// schematics of ChainSchematic.h.
#include "../model/ModelTestSupport.h"
#include "ChainSchematic.h"

namespace dravik::test
{
using schematic::makeChainSchematic;
using schematic::makeSchematic;

/** The engine's objects for a test, which fails when the block library does not load. */
class ScopedControlEngineObjects : public schematic::ScopedControlEngineObjects
{
public:
    ScopedControlEngineObjects() { EXPECT_TRUE(libraryLoaded); }
};
} // namespace dravik::test
