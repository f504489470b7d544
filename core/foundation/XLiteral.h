#pragma once
// Message texts (errors, prompts, confirmations, some log texts) by numeric ID in the current
// message language.
#include "foundation/XTextLookup.h"

#include <vector>

/** Row numbers of the message table. Callers may pass any row number by casting; the names
    below are the rows that the class library itself uses. */
enum XLiteralID : int
{
    XLITERAL_INVALID_FIRMWARE_FILE_SIZE = 211,
    XLITERAL_INVALID_FIRMWARE_FILE_TYPE = 213,
    XLITERAL_INVALID_DSP_PARAMETER_FILE_TYPE = 291,
    XLITERAL_IP_CANNOT_BE_ZERO = 351,
    XLITERAL_IP_GATEWAY_NOT_SAME_SEGMENT = 352,
    XLITERAL_CANNOT_OPEN_FILE = 401,
    XLITERAL_NO_COEFFICIENT_DATA = 402,
    XLITERAL_NUMBER_OF_COEFFICIENTS_IS = 403,
    XLITERAL_COEFFICIENTS_EXCEED_TAPS = 404,
    XLITERAL_FILE_NOT_FOUND = 450,
    XLITERAL_FIRMWARE_WITHOUT_CPU_DATA = 451,
    XLITERAL_FIRMWARE_WITHOUT_MAIN_BOARD_DATA = 452,
    XLITERAL_UNSUPPORTED_DEVICE_BOOT_ID = 453,
    XLITERAL_FIRMWARE_WITHOUT_FRONT_PANEL_DATA = 475,
    XLITERAL_LAST = 495
};

class XLiteral
{
public:
    XLiteral() = delete;

    /** The language of the message lookups; English until set. */
    static XLanguage C_CurrentLanguage;
    /** This program's edition of the message table, row-major, seven cells a row (one per
        language); an empty cell has no text in that language. Built before the static objects
        of the programs and destroyed after them all. */
    static const std::vector<juce::String> C_Literal;

    /** Stores the language of the message lookups; a value outside the seven columns is English. */
    static void XsetLanguage(XLanguage language);
    /** The message in the current language, its English text when that cell is empty, and
        "*** Unknown Message ***" for a row the table does not have. */
    static const juce::String& XgetString(XLiteralID id);

    static int XgetNumberOfRows();
};
