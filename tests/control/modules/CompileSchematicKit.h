#pragma once
// Control schematics built block by block as the design side builds them, for the compile's
// tests: blocks made by the factory (their points laid out from the block library) and links
// drawn between their points. Nothing is compiled here.
#include "ChainSchematic.h"

#include "model/XIO.h"

namespace dravik::test
{
/** The block library's definitions for a test that holds other definitions of its own, or
    runs as a program that does not embed them: the library is loaded when it lacks the
    blocks, and what this loaded is removed again. */
class ScopedControlBlockLibrary
{
public:
    ScopedControlBlockLibrary() : library(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_ControlBlock))
    {
        XregisterEngineObjects();
        XregisterCompilableIOObjects();
        if (library->XgetDefinition(800300u) != nullptr)
            return;
        const juce::Array<int> before = library->XgetDefinitionIDList();
        library->XloadLibraryXML("OrvaneCTLComponentConf_xml");
        // A program that does not embed the library (the daemon's) reads it from the sources.
        if (library->XgetDefinition(800300u) == nullptr)
            library->XloadLibraryConfigFile(juce::String(DRAVIK_TEST_SOURCE_TREE) + "/resources/control/OrvaneCTLComponentConf.xml");
        libraryLoaded = library->XgetDefinition(800300u) != nullptr;
        for (int id : library->XgetDefinitionIDList())
            if (! before.contains(id))
                loaded.add(id);
    }
    ~ScopedControlBlockLibrary()
    {
        for (int id : loaded)
            library->XremoveDefinition(static_cast<unsigned int>(id));
    }
    ScopedControlBlockLibrary(const ScopedControlBlockLibrary&) = delete;
    ScopedControlBlockLibrary& operator=(const ScopedControlBlockLibrary&) = delete;

    bool libraryLoaded = true;

private:
    XObjectDefinitionLibrary* library;
    juce::Array<int> loaded;
};

/** Adds a block of the object ID to the schematic; groups, when given, is its "NUM_IN". */
inline XCTLCompilableComponent* addControlBlock(XControlSchematicContainer& schematic, OrvaneObjectID id, int groups = 0)
{
    std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(id, &schematic, nullptr));
    auto* block = dynamic_cast<XCTLCompilableComponent*>(object.get());
    if (block == nullptr)
        return nullptr;
    object.release();
    if (groups > 0)
        block->XsetNumberOfInGroup(groups);
    block->XsetComponentSizeAndPosition(10 + 80 * schematic.XgetNumberOfChild(), 10, 60, 40);
    schematic.XaddChild(block);
    return block;
}

/** A link from output k of one block to input m of another. */
inline bool link(XCTLCompilableComponent* from, int output, XCTLCompilableComponent* to, int input)
{
    XIO* point = from != nullptr && to != nullptr ? from->XgetOutputPoint(output) : nullptr;
    return point != nullptr && point->XcreateNewOutputLink(from->XgetComponentID(), output, to->XgetComponentID(), input) != nullptr;
}

/** Two add blocks feeding each other with no feedback block between them: no hop reaches them. */
inline bool addUnsequenceableLoop(XControlSchematicContainer& schematic)
{
    auto* first = addControlBlock(schematic, 800304, 2);
    auto* second = addControlBlock(schematic, 800304, 2);
    return link(first, 0, second, 0) && link(second, 0, first, 0);
}
} // namespace dravik::test
