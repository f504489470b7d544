#pragma once
// How a definition finds, while it loads, the definitions it names in other libraries: a card
// type or a processor by name, a device model by boot ID. The definition library manager owns
// those libraries and plugs itself in here once it is built; until a look-up is plugged in (and
// in a program that loads none of those libraries) every look-up misses, which the loaders
// take as "not found" and answer with their defaults.
#include "definition/XObjectDefinition.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class XDeviceModelDefinition;

class XDefinitionLookup
{
public:
    virtual ~XDefinitionLookup() = default;

    /** The definition of any kind with that name, or null (the look-up logs its own miss). */
    virtual XObjectDefinition* XgetDefinition(const juce::String& name) = 0;
    /** The same look-up without a line for a miss, for a loader that asks for many names and
        tells its misses itself (XlogNameNotFound). */
    virtual XObjectDefinition* XfindDefinition(const juce::String& name) = 0;
    /** The line a look-up by name logs when it misses (level 2). */
    static void XlogNameNotFound(const juce::String& name);
    /** The device model with that boot ID, or null. */
    virtual XDeviceModelDefinition* XgetDeviceModelDefinition(std::uint16_t bootID) = 0;

    /** The look-up in use, or null. */
    static XDefinitionLookup* XgetCurrent();
    /** Plugs a look-up in (null unplugs); the caller keeps it alive while it is plugged. */
    static void XsetCurrent(XDefinitionLookup* lookup);

    /** A boot ID written as hexadecimal text: every hexadecimal digit counts, whatever else
        stands between them ("0x6001" and "6001" are both 0x6001), and only the low 16 bits are
        kept. An empty text is 0. */
    static std::uint16_t XparseBootID(const juce::String& text);
};
