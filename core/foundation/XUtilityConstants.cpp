#include "foundation/XUtility.h"
#include "foundation/XStartupOrder.h"

#include <cstring>

const juce::String XUtility::C_filterOutIPs DRAVIK_STARTUP_STEP(17)[2] = { "127.0.0.1", "0.0.0.0" };
const juce::String XUtility::C_filterOutMACs DRAVIK_STARTUP_STEP(17)[1] = { "00-00-00-00-00-00" };
const juce::String XUtility::C_ipBroadcastAddress DRAVIK_STARTUP_STEP(17) = "255.255.255.255";
const juce::String XUtility::C_validDecimalChar DRAVIK_STARTUP_STEP(17) = "0123456789-";
const juce::String XUtility::C_validDoubleChar DRAVIK_STARTUP_STEP(17) = "0123456789.-";
const juce::String XUtility::C_validHexChar DRAVIK_STARTUP_STEP(17) = "0123456789AaBbCcDdEeFf";
const juce::String XUtility::C_validHexCharWithSpace DRAVIK_STARTUP_STEP(17) = "0123456789AaBbCcDdEeFf ";
const juce::String XUtility::C_validMacSeparacter DRAVIK_STARTUP_STEP(17) = ":-";
const juce::String XUtility::C_validSimplePasswordCharacter DRAVIK_STARTUP_STEP(17) = "0123456789";
const juce::String XUtility::C_minusSignChar DRAVIK_STARTUP_STEP(17) = "-";
const juce::String XUtility::C_decimalChar DRAVIK_STARTUP_STEP(17) = ".";
const juce::String XUtility::C_validDanteDeviceNameChar DRAVIK_STARTUP_STEP(17) = "ABCDEFGHIJKLMONPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-0123456789";
const juce::String XUtility::C_invalidDanteLabelChar DRAVIK_STARTUP_STEP(17) = "@.";
const juce::String XUtility::C_invalid3rdPartyNameChar DRAVIK_STARTUP_STEP(17) = "=\" ";
const juce::String XUtility::C_versionSeparatorChar DRAVIK_STARTUP_STEP(17) = " .-_";
const juce::String XUtility::C_signatureHashName DRAVIK_STARTUP_STEP(17) = "FILE_HASH";
const juce::String XUtility::C_signatureEmptyHash DRAVIK_STARTUP_STEP(17) = juce::String::repeatedString(" ", 32);
const juce::String XUtility::C_timeFormat DRAVIK_STARTUP_STEP(17) = "%Y-%m-%d %H:%M:%S";
const juce::String XUtility::C_stringEmpty DRAVIK_STARTUP_STEP(17);
const juce::String XUtility::C_string0 DRAVIK_STARTUP_STEP(17) = "0";
const juce::String XUtility::C_string1 DRAVIK_STARTUP_STEP(17) = "1";
const char* const XUtility::C_stringTrue = "True";
const char* const XUtility::C_stringFalse = "False";
const int XUtility::C_stringTrueSize = static_cast<int>(std::strlen(XUtility::C_stringTrue));
const int XUtility::C_stringFalseSize = static_cast<int>(std::strlen(XUtility::C_stringFalse));
const juce::String XUtility::C_d_bTargetPrefix DRAVIK_STARTUP_STEP(17) = "/D_B";
const juce::String XUtility::C_ctlTargetPrefix DRAVIK_STARTUP_STEP(17) = "/CTL";
const juce::String XUtility::C_cr DRAVIK_STARTUP_STEP(17) = "\r";
const juce::String XUtility::C_escapedCr DRAVIK_STARTUP_STEP(17) = "\\r";

// In the order of the colour table: the same index gives a name's colour.
const juce::String XUtility::C_colourNameString DRAVIK_STARTUP_STEP(17)[140] = {
    "DEFAULT",
    "TransparentBlack",
    "AliceBlue",
    "AntiqueWhite",
    "Aqua",
    "Aquamarine",
    "Azure",
    "Beige",
    "Bisque",
    "Black",
    "BlanchedAlmond",
    "Blue",
    "BlueViolet",
    "Brown",
    "BurlyWood",
    "CadetBlue",
    "Chartreuse",
    "Chocolate",
    "Coral",
    "CornflowerBlue",
    "Cornsilk",
    "Crimson",
    "Cyan",
    "DarkBlue",
    "DarkCyan",
    "DarkGoldenRod",
    "DarkGrey",
    "DarkGreen",
    "DarkKhaki",
    "DarkMagenta",
    "DarkOliveGreen",
    "DarkOrange",
    "DarkOrchid",
    "DarkRed",
    "DarkSalmon",
    "DarkSeaGreen",
    "DarkSlateBlue",
    "DarkSlateGrey",
    "DarkTurquoise",
    "DarkViolet",
    "DeepPink",
    "DeepSkyBlue",
    "DimGrey",
    "DodgerBlue",
    "FireBrick",
    "FloralWhite",
    "ForestGreen",
    "Fuchsia",
    "Gainsboro",
    "Gold",
    "GoldenRod",
    "Grey",
    "Green",
    "GreenYellow",
    "HoneyDew",
    "HotPink",
    "IndianRed",
    "Indigo",
    "Ivory",
    "Khaki",
    "Lavender",
    "LavenderBlush",
    "LawnGreen",
    "LemonChiffon",
    "LightBlue",
    "LightCoral",
    "LightCyan",
    "LightGoldenRodYellow",
    "LightGrey",
    "LightGreen",
    "LightPink",
    "LightSalmon",
    "LightSeaGreen",
    "LightSkyBlue",
    "LightSlateGrey",
    "LightSteelBlue",
    "LightYellow",
    "Lime",
    "LimeGreen",
    "Linen",
    "Magenta",
    "Maroon",
    "MediumAquaMarine",
    "MediumBlue",
    "MediumOrchid",
    "MediumPurple",
    "MediumSeaGreen",
    "MediumSlateBlue",
    "MediumSpringGreen",
    "MediumTurquoise",
    "MediumVioletRed",
    "MidnightBlue",
    "MintCream",
    "MistyRose",
    "NavajoWhite",
    "Navy",
    "OldLace",
    "Olive",
    "OliveDrab",
    "Orange",
    "OrangeRed",
    "Orchid",
    "PaleGoldenRod",
    "PaleGreen",
    "PaleTurquoise",
    "PaleVioletRed",
    "PapayaWhip",
    "PeachPuff",
    "Peru",
    "Pink",
    "Plum",
    "PowderBlue",
    "Purple",
    "Red",
    "RosyBrown",
    "RoyalBlue",
    "SaddleBrown",
    "Salmon",
    "SandyBrown",
    "SeaGreen",
    "SeaShell",
    "Sienna",
    "Silver",
    "SkyBlue",
    "SlateBlue",
    "SlateGrey",
    "Snow",
    "SpringGreen",
    "SteelBlue",
    "Tan",
    "Teal",
    "Thistle",
    "Tomato",
    "Turquoise",
    "Violet",
    "Wheat",
    "White",
    "WhiteSmoke",
    "Yellow",
    "YellowGreen"
};
