#pragma once
// Control schematics of any size as the engine meets them, shared by the tests, the benchmark
// and the fuzz target's seed maker: every layer's rows registered and the embedded control-block
// library in the definition library manager, so that real blocks lay out their points from their
// definitions; and a chain of blocks made by this program's own classes.
#include "compilable/XCompilableIO.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XObjectDefinitionLibrary.h"
#include "modules/XControlSchematicContainer.h"
#include "project/XProjectObjects.h"

#include <memory>
#include <vector>

namespace dravik::schematic
{
/** The engine's rows and the embedded control-block library in the manager for the life of
    the object (a library that held definitions already is left as it was). */
class ScopedControlEngineObjects
{
public:
    ScopedControlEngineObjects() : library(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_ControlBlock))
    {
        XregisterEngineObjects();
        XregisterCompilableIOObjects();
        if (library->XgetNumberOfDefinition() == 0)
        {
            libraryLoaded = library->XloadLibraryXML("OrvaneCTLComponentConf_xml");
            loaded = library->XgetDefinitionIDList();
        }
    }
    ~ScopedControlEngineObjects()
    {
        for (int id : loaded)
            library->XremoveDefinition(static_cast<unsigned int>(id));
    }
    ScopedControlEngineObjects(const ScopedControlEngineObjects&) = delete;
    ScopedControlEngineObjects& operator=(const ScopedControlEngineObjects&) = delete;

    /** False when the library had to be loaded and could not be. */
    bool libraryLoaded = true;

private:
    XObjectDefinitionLibrary* library;
    juce::Array<int> loaded;
};

/** An empty schematic as the factory makes it. */
inline std::unique_ptr<XControlSchematicContainer> makeSchematic()
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130022, nullptr, nullptr));
    auto* schematic = dynamic_cast<XControlSchematicContainer*>(made.get());
    if (schematic == nullptr)
        return nullptr;
    made.release();
    return std::unique_ptr<XControlSchematicContainer>(schematic);
}

/** A schematic of numeric add blocks in a chain, as a compile leaves it: each block has three
    points (two inputs, one output), and its output feeds the first input of the next block and
    the second input of the block after that, so that there are two links per block (but for
    the last two). Dynamic IDs run backwards, so that the processing order is not the list
    order. The schematic (empty, such as a project's own) is filled in place; false when a
    block could not be made. */
inline bool fillChainSchematic(XControlSchematicContainer* schematic, int blocks)
{
    schematic->XdisableUndo();
    std::vector<XCTLCompilableComponent*> made;
    made.reserve(static_cast<size_t>(blocks));

    for (int i = 0; i < blocks; ++i)
    {
        std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(800304, schematic, nullptr));
        auto* block = dynamic_cast<XCTLCompilableComponent*>(object.get());
        if (block == nullptr)
            return false;
        object.release();
        block->XsetNumberOfInGroup(2);
        block->XsetName("Add " + juce::String(i + 1));
        block->XsetComponentSizeAndPosition(10 + 80 * (i % 30), 10 + 60 * (i / 30), 60, 40);
        block->XsetComponentDynamicModuleID(static_cast<unsigned short>(blocks - 1 - i));
        block->XsetOutputIOBuffer(0, i + 2);
        schematic->XaddChild(block);
        made.push_back(block);
    }

    for (int i = 0; i < blocks; ++i)
        for (int step = 1; step <= 2; ++step)
            if (i + step < blocks)
            {
                auto* from = made[static_cast<size_t>(i)];
                auto* to = made[static_cast<size_t>(i + step)];
                from->XgetOutputPoint(0)->XcreateNewOutputLink(from->XgetComponentID(), 0, to->XgetComponentID(), step - 1);
                to->XsetInputIOBuffer(step - 1, i + 2);
            }

    schematic->XsetMaxIOBuffer(blocks + 1);
    schematic->XenableUndo();
    return true;
}

/** A fresh schematic from the factory filled as fillChainSchematic fills one. */
inline std::unique_ptr<XControlSchematicContainer> makeChainSchematic(int blocks)
{
    auto schematic = makeSchematic();
    if (schematic == nullptr || ! fillChainSchematic(schematic.get(), blocks))
        return nullptr;
    return schematic;
}
} // namespace dravik::schematic
