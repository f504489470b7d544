/*
 * Fills the string tables that the header declares, in sets of three: inputs, outputs and in/outs.
 * The tables are juce::String objects built at program start, so a static initialiser in another
 * source file must not rely on them being filled yet.
 */
#include "model/XIOElementNames.h"

const juce::String XIOElementNames::C_DSPAllowedInputIO[] = { "LA_IN", "LL_IN", "LC_IN", "PA_IN", "PL_IN",
                                                              "PC_IN", "SA_IN", "SL_IN", "SC_IN" };
const juce::String XIOElementNames::C_DSPAllowedOutputIO[] = { "LA_OUT", "LL_OUT", "LC_OUT", "PA_OUT", "PL_OUT",
                                                               "PC_OUT", "SA_OUT", "SL_OUT", "SC_OUT" };
// The array has C_DSPTableLength (9) entries like its two neighbours, so the six names are padded
// to nine and one length serves the three tables.
const juce::String XIOElementNames::C_DSPAllowedInputOutputIO[] = { "LA_INOUT", "LL_INOUT", "LC_INOUT", "SA_INOUT", "SL_INOUT",
                                                                    "SC_INOUT", "",         "",         "" };
const juce::String XIOElementNames::C_CTLAllowedInputIO[] = { "CL_IN", "CN_IN", "CB_IN" };
const juce::String XIOElementNames::C_CTLAllowedOutputIO[] = { "CL_OUT", "CN_OUT", "CB_OUT" };
const juce::String XIOElementNames::C_CTLAllowedInputOutputIO[] = { "CL_INOUT", "CN_INOUT", "CB_INOUT" };

// Adjacent string literals are joined by the compiler, so the suffix must itself be a literal:
// "SA_" followed by "IN" becomes "SA_IN". The list holds eleven prefixes to match
// C_SystemTableLength and C_DeviceTableLength; a prefix added here needs both lengths raised.
#define DRAVIK_SYSTEM_IO_NAMES(suffix)                                                                                    \
    {                                                                                                                     \
        "SA_" suffix, "SL_" suffix, "SC_" suffix, "NA_" suffix, "NL_" suffix, "NC_" suffix, "SE_" suffix, "S232_" suffix, \
            "S485_" suffix, "SPOT_" suffix, "SUSB_" suffix                                                                \
    }

const juce::String XIOElementNames::C_SystemAllowedInputIO[] = DRAVIK_SYSTEM_IO_NAMES("IN");
const juce::String XIOElementNames::C_SystemAllowedOutputIO[] = DRAVIK_SYSTEM_IO_NAMES("OUT");
const juce::String XIOElementNames::C_SystemAllowedInputOutputIO[] = DRAVIK_SYSTEM_IO_NAMES("INOUT");
const juce::String XIOElementNames::C_DeviceAllowedInputIO[] = DRAVIK_SYSTEM_IO_NAMES("IN");
const juce::String XIOElementNames::C_DeviceAllowedOutputIO[] = DRAVIK_SYSTEM_IO_NAMES("OUT");
const juce::String XIOElementNames::C_DeviceAllowedInputOutputIO[] = DRAVIK_SYSTEM_IO_NAMES("INOUT");

#undef DRAVIK_SYSTEM_IO_NAMES
