#pragma once
// A definition look-up for the device definition tests, answering from the libraries a test
// loads, the way the definition library manager does in the program: a miss by name logs the
// manager's level-2 line. It is plugged in for the test's lifetime.
#include "DefinitionTestSupport.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XDeviceModelDefinition.h"
#include "foundation/XLogger.h"

#include <map>
#include <string>
#include <vector>

namespace dravik::test
{
class LibraryLookup : public XDefinitionLookup
{
public:
    LibraryLookup() { XDefinitionLookup::XsetCurrent(this); }
    ~LibraryLookup() override { XDefinitionLookup::XsetCurrent(nullptr); }
    LibraryLookup(const LibraryLookup&) = delete;
    LibraryLookup& operator=(const LibraryLookup&) = delete;

    /** Libraries searched by name, in order. */
    std::vector<const XObjectDefinitionLibrary*> libraries;
    const XDeviceModelDefinitionLibrary* models = nullptr;

    /** How often each name was asked for by name, with or without the miss's line. */
    std::map<std::string, int> asked;

    XObjectDefinition* XgetDefinition(const juce::String& name) override
    {
        XObjectDefinition* definition = XfindDefinition(name);
        if (definition == nullptr)
            XLogger::Xlog(XLOG_WARNING, "XDefinitionLibraryManager->XgetDefinition: Definition Name not found: " + name);
        return definition;
    }

    XObjectDefinition* XfindDefinition(const juce::String& name) override
    {
        ++asked[name.toStdString()];
        for (const auto* library : libraries)
            if (auto* definition = library->XgetDefinition(name))
                return definition;
        return nullptr;
    }

    XDeviceModelDefinition* XgetDeviceModelDefinition(std::uint16_t bootID) override
    {
        return models != nullptr ? models->XgetDeviceModelDefinition(bootID) : nullptr;
    }
};

/** A JUCE string array as a standard vector, for the matchers. */
inline std::vector<std::string> texts(const juce::StringArray& array)
{
    std::vector<std::string> result;
    for (const auto& text : array)
        result.push_back(text.toStdString());
    return result;
}

inline LoggedLine missLine(const std::string& name)
{
    return warningLine("XDefinitionLibraryManager->XgetDefinition: Definition Name not found: " + name);
}
} // namespace dravik::test
