/*
 * Holds the one pointer through which loading definitions reach other libraries, and two static
 * helpers that work without it.
 */
#include "definitions/XDefinitionLookup.h"

#include "foundation/XLogger.h"

#include <atomic>

namespace
{
std::atomic<XDefinitionLookup*> currentLookup { nullptr };
} // namespace

XDefinitionLookup* XDefinitionLookup::XgetCurrent()
{
    return currentLookup.load();
}

void XDefinitionLookup::XsetCurrent(XDefinitionLookup* lookup)
{
    currentLookup.store(lookup);
}

void XDefinitionLookup::XlogNameNotFound(const juce::String& name)
{
    if (XLogger::XisLevelEnabled(XLOG_WARNING))
        XLogger::Xlog(XLOG_WARNING, "XDefinitionLibraryManager->XgetDefinition: Definition Name not found: " + name);
}

std::uint16_t XDefinitionLookup::XparseBootID(const juce::String& text)
{
    std::uint32_t value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // A character that is no hexadecimal digit gives -1 and is skipped. Each digit moves the
        // earlier ones up four bits and the mask drops the oldest, so "16001" ends as 0x6001.
        const int digit = juce::CharacterFunctions::getHexDigitValue(*p);
        if (digit >= 0)
            value = ((value << 4) | static_cast<std::uint32_t>(digit)) & 0xffffu;
    }
    return static_cast<std::uint16_t>(value);
}
