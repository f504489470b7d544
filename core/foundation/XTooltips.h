#pragma once
// Tooltip texts by numeric ID in the current tooltip language.
#include "foundation/XTextLookup.h"

#include <vector>

/** Row numbers of the tooltip table; callers pass row numbers by casting. */
enum XTooltipsID : int
{
    XTOOLTIP_FIRST = 0,
    XTOOLTIP_LAST = 236
};

class XTooltips
{
public:
    XTooltips() = delete;

    /** The language of the tooltip lookups; English until set. */
    static XLanguage C_CurrentLanguage;
    /** This program's edition of the tooltip table, row-major, seven cells a row (one per
        language); an empty cell has no text in that language. Built before the static objects
        of the programs and destroyed after them all. */
    static const std::vector<juce::String> C_Tooltips;

    /** Stores the language of the tooltip lookups; a value outside the seven columns is English. */
    static void XsetLanguage(XLanguage language);
    /** The tooltip in the current language, its English text when that cell is empty, and
        "*** Unknown Message ***" for a row this program's table does not have. */
    static const juce::String& XgetString(XTooltipsID id);

    static int XgetNumberOfRows();
};
