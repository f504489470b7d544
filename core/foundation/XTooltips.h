#pragma once
// Tooltip texts by numeric ID in the current tooltip language.
#include "foundation/XTextLookup.h"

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

    /** Stores the language of the tooltip lookups; a value outside the seven columns is English. */
    static void XsetLanguage(XLanguage language);
    /** The tooltip in the current language, its English text when that cell is empty, and
        "*** Unknown Message ***" for a row this program's table does not have. */
    static const juce::String& XgetString(XTooltipsID id);

    static int XgetNumberOfRows();
};
