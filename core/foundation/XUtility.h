#pragma once
// Static helpers shared by every program: time stamps, address and identity conversions,
// text/hex/value conversions, names and versions, target/value records, hashes, checksums
// and zip. Never instantiated. Each group of operations lives in its own XUtility*.cpp.
#include <juce_core/juce_core.h>

#include <cstdint>

class XUtility
{
public:
    XUtility() = delete;

    // ---- Shared constants (XUtilityConstants.cpp) --------------------------------------
    static const juce::String C_filterOutIPs[2];        // "127.0.0.1", "0.0.0.0"
    static const juce::String C_filterOutMACs[1];       // "00-00-00-00-00-00"
    static const juce::String C_ipBroadcastAddress;     // "255.255.255.255"
    static const juce::String C_validDecimalChar;       // "0123456789-"
    static const juce::String C_validDoubleChar;        // "0123456789.-"
    static const juce::String C_validHexChar;           // "0123456789AaBbCcDdEeFf"
    static const juce::String C_validHexCharWithSpace;  // the same and one blank
    static const juce::String C_validMacSeparacter;     // ":-"
    static const juce::String C_validSimplePasswordCharacter; // "0123456789"
    static const juce::String C_minusSignChar;          // "-"
    static const juce::String C_decimalChar;            // "."
    static const juce::String C_validDanteDeviceNameChar;
    static const juce::String C_invalidDanteLabelChar;  // "@."
    static const juce::String C_invalid3rdPartyNameChar; // "=\" "
    static const juce::String C_versionSeparatorChar;   // " .-_"
    static const juce::String C_signatureHashName;      // "FILE_HASH"
    static const juce::String C_signatureEmptyHash;     // 32 blanks
    static const juce::String C_timeFormat;             // "%Y-%m-%d %H:%M:%S"
    static const juce::String C_stringEmpty;
    static const juce::String C_string0;
    static const juce::String C_string1;
    static const char* const C_stringTrue;              // "True"
    static const char* const C_stringFalse;             // "False"
    static const int C_stringTrueSize;                  // 4
    static const int C_stringFalseSize;                 // 5
    static const juce::String C_d_bTargetPrefix;        // "/D_B"
    static const juce::String C_ctlTargetPrefix;        // "/CTL"
    static const juce::String C_cr;                     // "\r"
    static const juce::String C_escapedCr;              // "\\r"
    static const juce::String C_colourNameString[140];

    // ---- Time stamps (XUtilityTime.cpp) -------------------------------------------------
    static juce::String XgetCurrentTimeStamp();
    static juce::String XgetCurrentTimeStampUpToSecond();
    static juce::String XgetSystemClock();
    /** The stamp of a given local time: "YYYY-MM-DD hh:mm:ss.mmm" and the same up to the seconds. */
    static juce::String XgetTimeStamp(const juce::Time& time);
    static juce::String XgetTimeStampUpToSecond(const juce::Time& time);

    // ---- Address and identity conversions (XUtilityAddress.cpp) -------------------------

    // ---- Text, hex and value conversions (XUtilityText.cpp) -----------------------------

    // ---- Names, versions and validation (XUtilityNames.cpp) -----------------------------

    // ---- Target/value records (XUtilityRecords.cpp) -------------------------------------

    // ---- Hashes, checksums, zip and data files (XUtilityHash.cpp) ------------------------
};
