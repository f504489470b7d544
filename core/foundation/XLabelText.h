#pragma once
// Short labels and column headings by numeric ID in the current label language.
#include "foundation/XTextLookup.h"

#include <vector>

/** Row numbers of the label table. Callers may pass any row number by casting; the names
    below are the rows that the class library itself uses. */
enum XLabelTextID : int
{
    XLABEL_MANUFACTURER = 111,
    XLABEL_DEVICE_NAME = 131,
    XLABEL_CABLE_ID = 147,
    XLABEL_MODEL_PART = 152,
    XLABEL_CAPABILITY = 159,
    XLABEL_PROJECT = 298,
    XLABEL_AUTHOR = 401,
    XLABEL_CONTROL_MAX = 474,
    XLABEL_CONTROL_MIN = 475,
    XLABEL_CONTROL_NAME = 493,
    XLABEL_DATA_TYPE = 494,
    XLABEL_MAX_RAW = 495,
    XLABEL_MIN_RAW = 496,
    XLABEL_SUPPORT_TOGGLE = 497,
    XLABEL_SUPPORT_INCREMENT = 498,
    XLABEL_ITEMS = 506,
    XLABEL_MODULE = 547,
    XLABEL_IN_CHANNEL = 548,
    XLABEL_CHANNEL_BAND = 549,
    XLABEL_PARAMETER = 550,
    XLABEL_INPUT_CONNECTIONS = 555,
    XLABEL_CABLE_NUMBER = 556,
    XLABEL_WIRE_TYPE = 557,
    XLABEL_CABLE_LENGTH = 558,
    XLABEL_DESCRIPTION = 559,
    XLABEL_CONTROL_ELEMENT_LIST = 564,
    XLABEL_EQUIPMENT_LIST = 566,
    XLABEL_RELATED_CABLE_ITEM = 567,
    XLABEL_CABLE_LIST = 568,
    XLABEL_COMPANY = 569,
    XLABEL_DEVICE_OPTIONS = 831,
    XLABEL_LAST = 995
};

class XLabelText
{
public:
    XLabelText() = delete;

    /** The language of the label lookups; English until set. */
    static XLanguage C_CurrentLanguage;
    /** This program's edition of the label table, row-major, seven cells a row (one per
        language); an empty cell has no text in that language. Built before the static objects
        of the programs and destroyed after them all. */
    static const std::vector<juce::String> C_LabelText;

    /** Stores the language of the label lookups; a value outside the seven columns is English. */
    static void XsetLanguage(XLanguage language);
    /** The label in the current language, its English text when that cell is empty, and
        "*** Unknown ***" for a row this program's table does not have. */
    static const juce::String& XgetLabel(XLabelTextID id);

    /** Number of rows of this program's edition of the table. */
    static int XgetNumberOfRows();
};
