#pragma once
// The brand a program runs as, and the brand-dependent labels, texts, logo, help files and
// download catalogues. The library is built for the maker's own brand (0) and for seven
// other brands that sell the same system under their own names.
#include "foundation/XTextLookup.h"

#include <juce_core/juce_core.h>

/** Brand number: 0 the maker's own brand, 1 to 7 the other brands; 8 answers a lookup by a
    name that no brand has. */
enum OrvaneOemID : int
{
    ORVANE_OEM_ORVANE = 0,
    ORVANE_OEM_1 = 1,
    ORVANE_OEM_2 = 2,
    ORVANE_OEM_3 = 3,
    ORVANE_OEM_4 = 4,
    ORVANE_OEM_5 = 5,
    ORVANE_OEM_6 = 6,
    ORVANE_OEM_7 = 7,
    ORVANE_OEM_UNKNOWN = 8
};

/** Rows of the brand label table. */
enum OrvaneOemLabelID : int
{
    ORVANE_OEM_LABEL_USB_RECOVERY_TITLE = 0,
    ORVANE_OEM_LABEL_BIOS_UPDATE_TITLE = 1,
    ORVANE_OEM_LABEL_ADVANCED_BIOS_UPGRADE_TITLE = 2,
    ORVANE_OEM_LABEL_ADVANCED_RECOVERY_TITLE = 3
};

/** Rows of the brand text table. */
enum OrvaneOemLiteralID : int
{
    ORVANE_OEM_LITERAL_TOUCH_PANEL_PRODUCT = 0,
    ORVANE_OEM_LITERAL_RIGHTS_NOTICE = 1,
    ORVANE_OEM_LITERAL_DESIGN_SOFTWARE = 2,
    ORVANE_OEM_LITERAL_RESERVED = 3
};

enum OrvaneOemImageID : int
{
    ORVANE_OEM_IMAGE_LOGO = 0
};

enum OrvaneOemIntValueID : int
{
    ORVANE_OEM_INT_VALUE_0 = 0
};

enum OrvaneOemDoubleValueID : int
{
    ORVANE_OEM_DOUBLE_VALUE_0 = 0
};

class XOem
{
public:
    XOem() = delete;

    static constexpr int C_numberOfOems = 8;
    static constexpr int C_numberOfOemLabels = 4;
    static constexpr int C_numberOfOemLiterals = 4;

    /** The current brand; 0 until set. */
    static OrvaneOemID C_CurrentOEM;

    // ---- Brand tables, built before the static objects of the programs -------------------
    // By brand: element brand. By row and brand: element row × 8 + brand. By brand and
    // language (an XLanguage): element brand × 7 + language.

    /** The brand names, by brand. */
    static const juce::String C_oemName[C_numberOfOems];
    static const juce::String C_oemLabel[C_numberOfOemLabels * C_numberOfOems];
    static const juce::String C_oemLiteral[C_numberOfOemLiterals * C_numberOfOems];
    /** Embedded logo resource, by brand; empty when the brand has none. */
    static const juce::String C_oemImageName[C_numberOfOems];
    static const int C_oemIntegerValue[C_numberOfOems];
    static const float C_oemDoubleValue[C_numberOfOems];
    static const juce::String C_oemHelpURLZIPName[C_numberOfOems * C_numberOfLanguages];
    /** Download folder of the help files, by brand, ending with a slash. */
    static const juce::String C_oemHelpURLDirectoryName[C_numberOfOems];
    static const juce::String C_oemHelpFileLocalName[C_numberOfOems * C_numberOfLanguages];
    /** The manual of the older Quorrel consoles, by brand and language. */
    static const juce::String C_oemQuorrelHelpFileLocalName[C_numberOfOems * C_numberOfLanguages];
    static const juce::String C_oemPellanorHelpFileLocalName[C_numberOfOems * C_numberOfLanguages];
    /** Catalogues by brand; an empty URL: the brand has no such catalogue. */
    static const juce::URL C_oemConsoleVersionCheckURL[C_numberOfOems];
    static const juce::URL C_oemConsoleFirmwareDetailURL[C_numberOfOems];
    static const juce::URL C_oemConsoleTemplateDetailURL[C_numberOfOems];
    static const juce::URL C_oemConsoleLuaDriverDetailURL[C_numberOfOems];

    // ---- Current brand -------------------------------------------------------------------
    /** Stores the brand; a value outside 0 to 7 stores 0. */
    static void XsetOem(OrvaneOemID oem);
    static OrvaneOemID XgetOem();
    /** The first brand whose name equals the text exactly (case-sensitive); 8 when none. */
    static OrvaneOemID XgetOem(const juce::String& oemName);
    /** The name of the current brand. */
    static const juce::String& XgetOemName();
    /** The name of a brand; empty for a number outside 0 to 7. */
    static const juce::String& XgetOemName(OrvaneOemID oem);

    // ---- Brand tables: current brand ---------------------------------------------------
    /** "*** Unknown Text ***" for an ID outside 0 to 3. */
    static const juce::String& XgetLabel(OrvaneOemLabelID id);
    /** "*** Unknown Text ***" for an ID outside 0 to 3. */
    static const juce::String& XgetString(OrvaneOemLiteralID id);
    /** Embedded logo resource name; empty when the brand has none or for an ID other than 0. */
    static const juce::String& XgetImageName(OrvaneOemImageID id);
    static int XgetInt(OrvaneOemIntValueID id);
    static float XgetDouble(OrvaneOemDoubleValueID id);

    // ---- Help files and catalogues: brand given, language from the settings --------------
    static const juce::String& XgetHelpZipURLName(OrvaneOemID oem);
    static const juce::String& XgetHelpLocalFileName(OrvaneOemID oem);
    static const juce::String& XgetDravikHelpLocalFileName(OrvaneOemID oem);
    static const juce::String& XgetPellanorHelpLocalFileName(OrvaneOemID oem);
    /** The manual of the older Quorrel consoles, the same file for every brand and language. */
    static const juce::String& XgetQuorrelHelpLocalFileName(OrvaneOemID oem);
    static juce::String XgetHelpURLFileName(OrvaneOemID oem);
    static juce::String XgetDravikHelpURLFileName(OrvaneOemID oem);
    static juce::String XgetPellanorHelpURLFileName(OrvaneOemID oem);
    static juce::String XgetQuorrelHelpURLFileName(OrvaneOemID oem);
    static const juce::URL& XgetConsoleVersionCheckURL(OrvaneOemID oem);
    static const juce::URL& XgetConsoleFirmwareDetailURL(OrvaneOemID oem);
    static const juce::URL& XgetConsoleTemplateDetailURL(OrvaneOemID oem);
    static const juce::URL& XgetConsoleOfficialLuaDriverDetailURL(OrvaneOemID oem);

private:
    static int xvalidOem(OrvaneOemID oem);
    static int xsettingsLanguage();
};
