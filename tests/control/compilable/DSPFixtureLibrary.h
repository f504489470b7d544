/*
 * Parses a fixture file and registers its definitions with the process-wide definition manager,
 * then takes them out again on destruction. The constructor lets make choose a class from each
 * library's TYPE, and the loaded list records what the manager accepted, so the destructor removes
 * exactly those entries. An object of this class must outlive the blocks built from its
 * definitions.
 */
#pragma once
// The DSP definitions of tests/control/resources/DSPModuleFixtureLibrary.xml in the program's
// definition libraries for the life of the object (DSP blocks, a two-core processor "SHARC_2C"
// and its device "TEST_2C"), for the tests of DSP blocks and DSP schematics.
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDSPModuleDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace dravik::test
{
class ScopedDSPFixtureLibrary
{
public:
    static juce::File XgetFile()
    {
        return juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("tests/control/resources/DSPModuleFixtureLibrary.xml");
    }

    ScopedDSPFixtureLibrary()
    {
        // A failed parse is recorded with EXPECT and followed by a return, because the fatal
        // ASSERT macros cannot be used in a constructor.
        const auto document = juce::parseXML(XgetFile());
        EXPECT_NE(document, nullptr) << XgetFile().getFullPathName();
        if (document == nullptr)
            return;
        auto* manager = XDefinitionLibraryManager::XgetInstance();
        for (const auto* library : document->getChildWithTagNameIterator("LIBRARY"))
        {
            // A library without a TYPE gets -1, for which make returns null.
            const auto type = static_cast<OrvaneDefintionLibraryType>(library->getIntAttribute("TYPE", -1));
            for (const auto* element : library->getChildWithTagNameIterator("DEFINITION"))
            {
                auto definition = make(type);
                EXPECT_NE(definition, nullptr) << "no definition class for library " << type;
                // A null definition gives ID 0, which the check below keeps away from the manager.
                const unsigned int id = definition != nullptr ? definition->XloadXML(element) : 0;
                EXPECT_NE(id, 0u) << element->toString();
                if (id != 0 && manager->XreplaceDefinition(type, id, definition.get()))
                {
                    // Ownership passes to the manager only on success; a refused definition is
                    // destroyed with the pointer.
                    definition.release();
                    loaded.emplace_back(type, id);
                }
                else
                    ADD_FAILURE() << "definition " << id << " not taken";
            }
        }
    }

    ~ScopedDSPFixtureLibrary()
    {
        for (const auto& [type, id] : loaded)
            XDefinitionLibraryManager::XgetInstance()->XremoveDefinition(type, id);
    }

    // A copy would remove the same definitions a second time.
    ScopedDSPFixtureLibrary(const ScopedDSPFixtureLibrary&) = delete;
    ScopedDSPFixtureLibrary& operator=(const ScopedDSPFixtureLibrary&) = delete;

private:
    static std::unique_ptr<XObjectDefinition> make(OrvaneDefintionLibraryType type)
    {
        switch (type)
        {
        case OrvaneDefintionLibraryType_DSPModule:
            return std::make_unique<XDSPModuleDefinition>();
        case OrvaneDefintionLibraryType_DeviceProcessor:
            return std::make_unique<XDeviceProcessorDefinition>();
        case OrvaneDefintionLibraryType_DravikDevice:
            return std::make_unique<XDravikDeviceDefinition>();
        default:
            return nullptr;
        }
    }

    std::vector<std::pair<OrvaneDefintionLibraryType, unsigned int>> loaded;
};
} // namespace dravik::test
