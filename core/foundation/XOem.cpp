#include "foundation/XOem.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XTextLookup.h"

OrvaneOemID XOem::C_CurrentOEM = ORVANE_OEM_ORVANE;

namespace
{
constexpr int C_oems = XOem::C_numberOfOems;
constexpr int C_languages = C_numberOfLanguages;

// The maker's content server, the one place that names it; the other brands have no download
// server of their own.
#define DRAVIK_OEM0_HELP_SERVER "http://content.orvane.example"
#define DRAVIK_OEM0_CATALOGUE_SERVER "https://content.orvane.example"

#define DRAVIK_SEVEN(text) text, text, text, text, text, text, text

const juce::String d_UnknownText DRAVIK_STARTUP_STEP(9)("*** Unknown Text ***");
const juce::String d_UnknownImage DRAVIK_STARTUP_STEP(9);

/** The answers for an integer or a float ID the brand tables do not have. */
constexpr int d_UnknownInt = 0;
constexpr float d_UnknownDouble = 0.0f;
} // namespace

// The tables are built before the static objects of the programs, in the order of the start-up
// (names and titles, fallbacks, help, catalogues), so that they outlive them all.

const juce::String XOem::C_oemName DRAVIK_STARTUP_STEP(8)[C_oems] = {
    "Orvane", "OEM1", "OEM2", "OEM3", "OEM4", "OEM5", "OEM6", "OEM7"
};

// Row-major: row id × 8 + brand. Brands without a title of their own show the brand-free one.
const juce::String XOem::C_oemLabel DRAVIK_STARTUP_STEP(8)[C_numberOfOemLabels * C_oems] = {
    // 0: title of the USB firmware recovery: the own brand names the series it serves
    "Pellanor / Dravik / Lorrin", DRAVIK_SEVEN("Device USB Firmware Recovery"),
    // 1: title of the system (BIOS) update, the same for every brand
    "Dravik System (BIOS) Update", DRAVIK_SEVEN("Dravik System (BIOS) Update"),
    // 2: title of the advanced BIOS upgrade
    "Dravik Advance BIOS Upgrade ...", DRAVIK_SEVEN("Device Advance BIOS Upgrade ..."),
    // 3: title of the advanced recovery, the same for every brand
    "Pellanor Advance Recovery ...", DRAVIK_SEVEN("Pellanor Advance Recovery ..."),
};

const juce::String XOem::C_oemLiteral DRAVIK_STARTUP_STEP(8)[C_numberOfOemLiterals * C_oems] = {
    // 0: the brand's touch-panel control product
    "Lorrin", "Touch Panel Control", "Touch Panel Control", "Touch Panel Control",
    "Touch Panel Control", "Touch Panel Control", "Touch Panel Control", "Touch Panel Control",
    // 1: the brand's rights notice
    "\n\nCopyright (c) Orvane. All rights reserved.", "\n\nAll rights reserved.", "\n\nAll rights reserved.", "\n\nAll rights reserved.",
    "\n\nAll rights reserved.", "\n\nAll rights reserved.", "\n\nAll rights reserved.", "\n\nAll rights reserved.",
    // 2: the brand's design software
    "Orvane Radivare", "DSP Designer", "DSP Designer", "DSP Designer",
    "DSP Designer", "DSP Designer", "DSP Designer", "DSP Designer",
    // 3: reserved, empty for every brand
    "", "", "", "", "", "", "", "",
};

// Logo resource of each brand; empty when the brand has none.
const juce::String XOem::C_oemImageName DRAVIK_STARTUP_STEP(8)[C_oems] = {
    "LogoWhiteOnBlack_png", "", "", "", "", "", "", ""
};

const int XOem::C_oemIntegerValue[C_oems] = { 0, 0, 0, 0, 0, 0, 0, 0 };
const float XOem::C_oemDoubleValue[C_oems] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

// Help tables: brand × 7 + language. Brands without help of their own download the maker's
// help archive and keep the files directly in their help folder.
const juce::String XOem::C_oemHelpURLZIPName DRAVIK_STARTUP_STEP(10)[C_oems * C_languages] = {
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/DravikHelp.zip"),
};

const juce::String XOem::C_oemHelpURLDirectoryName DRAVIK_STARTUP_STEP(10)[C_oems] = {
    DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/",
    DRAVIK_SEVEN(DRAVIK_OEM0_HELP_SERVER "/radivare/OrvaneRadivareHelp/")
};

const juce::String XOem::C_oemHelpFileLocalName DRAVIK_STARTUP_STEP(10)[C_oems * C_languages] = {
    DRAVIK_SEVEN("DravikHelp/DravikHelp.pdf"), DRAVIK_SEVEN("DravikHelp.pdf"),
    DRAVIK_SEVEN("DravikHelp.pdf"), DRAVIK_SEVEN("DravikHelp.pdf"),
    DRAVIK_SEVEN("DravikHelp.pdf"), DRAVIK_SEVEN("DravikHelp.pdf"),
    DRAVIK_SEVEN("DravikHelp.pdf"), DRAVIK_SEVEN("DravikHelp.pdf"),
};

// The manual of the older Quorrel consoles: one file for every brand and language.
const juce::String XOem::C_oemQuorrelHelpFileLocalName DRAVIK_STARTUP_STEP(10)[C_oems * C_languages] = {
    DRAVIK_SEVEN("QuorrelHelp.pdf"), DRAVIK_SEVEN("QuorrelHelp.pdf"),
    DRAVIK_SEVEN("QuorrelHelp.pdf"), DRAVIK_SEVEN("QuorrelHelp.pdf"),
    DRAVIK_SEVEN("QuorrelHelp.pdf"), DRAVIK_SEVEN("QuorrelHelp.pdf"),
    DRAVIK_SEVEN("QuorrelHelp.pdf"), DRAVIK_SEVEN("QuorrelHelp.pdf"),
};

const juce::String XOem::C_oemPellanorHelpFileLocalName DRAVIK_STARTUP_STEP(10)[C_oems * C_languages] = {
    DRAVIK_SEVEN("DravikHelp/PellanorHelp.pdf"), DRAVIK_SEVEN("PellanorHelp.pdf"),
    DRAVIK_SEVEN("PellanorHelp.pdf"), DRAVIK_SEVEN("PellanorHelp.pdf"),
    DRAVIK_SEVEN("PellanorHelp.pdf"), DRAVIK_SEVEN("PellanorHelp.pdf"),
    DRAVIK_SEVEN("PellanorHelp.pdf"), DRAVIK_SEVEN("PellanorHelp.pdf"),
};

// Catalogues: the own brand's, on its content server; brands 1 to 7 have none and keep an
// empty URL.
const juce::URL XOem::C_oemConsoleVersionCheckURL DRAVIK_STARTUP_STEP(11)[C_oems] = {
    juce::URL(DRAVIK_OEM0_CATALOGUE_SERVER "/radivare/Software/OrvaneRadivareVersion.xml")
};
const juce::URL XOem::C_oemConsoleFirmwareDetailURL DRAVIK_STARTUP_STEP(11)[C_oems] = {
    juce::URL(DRAVIK_OEM0_CATALOGUE_SERVER "/radivare/Software/FirmwareVersion.xml")
};
const juce::URL XOem::C_oemConsoleTemplateDetailURL DRAVIK_STARTUP_STEP(11)[C_oems] = {
    juce::URL(DRAVIK_OEM0_CATALOGUE_SERVER "/radivare/Software/DSPTemplateList.xml")
};
const juce::URL XOem::C_oemConsoleLuaDriverDetailURL DRAVIK_STARTUP_STEP(11)[C_oems] = {
    juce::URL(DRAVIK_OEM0_CATALOGUE_SERVER "/radivare/Software/LuaOfficalDriver.xml")
};

#undef DRAVIK_SEVEN

// ---- Current brand ----------------------------------------------------------------------------

void XOem::XsetOem(OrvaneOemID oem)
{
    C_CurrentOEM = (oem >= 0 && oem < C_oems) ? oem : ORVANE_OEM_ORVANE;
}

OrvaneOemID XOem::XgetOem()
{
    return C_CurrentOEM;
}

OrvaneOemID XOem::XgetOem(const juce::String& oemName)
{
    for (int oem = 0; oem < C_oems; ++oem)
        if (C_oemName[oem] == oemName)
            return static_cast<OrvaneOemID>(oem);
    return ORVANE_OEM_UNKNOWN;
}

const juce::String& XOem::XgetOemName()
{
    return C_oemName[xvalidOem(C_CurrentOEM)];
}

const juce::String& XOem::XgetOemName(OrvaneOemID oem)
{
    if (oem < 0 || oem >= C_oems)
        return d_UnknownImage;
    return C_oemName[oem];
}

int XOem::xvalidOem(OrvaneOemID oem)
{
    // The getters index tables by brand; a brand outside 0 to 7 reads as the own brand
    // rather than past the end of a table.
    return (oem >= 0 && oem < C_oems) ? static_cast<int>(oem) : 0;
}

int XOem::xsettingsLanguage()
{
    return XtoValidLanguage(XSystemSettingBase::XgetCurrent().m_language);
}

// ---- Brand tables: current brand ----------------------------------------------------------

const juce::String& XOem::XgetLabel(OrvaneOemLabelID id)
{
    if (id < 0 || id >= C_numberOfOemLabels)
        return d_UnknownText;
    return C_oemLabel[id * C_oems + xvalidOem(C_CurrentOEM)];
}

const juce::String& XOem::XgetString(OrvaneOemLiteralID id)
{
    if (id < 0 || id >= C_numberOfOemLiterals)
        return d_UnknownText;
    return C_oemLiteral[id * C_oems + xvalidOem(C_CurrentOEM)];
}

const juce::String& XOem::XgetImageName(OrvaneOemImageID id)
{
    if (id != ORVANE_OEM_IMAGE_LOGO)
        return d_UnknownImage;
    return C_oemImageName[xvalidOem(C_CurrentOEM)];
}

int XOem::XgetInt(OrvaneOemIntValueID id)
{
    if (id != ORVANE_OEM_INT_VALUE_0)
        return d_UnknownInt;
    return C_oemIntegerValue[xvalidOem(C_CurrentOEM)];
}

float XOem::XgetDouble(OrvaneOemDoubleValueID id)
{
    if (id != ORVANE_OEM_DOUBLE_VALUE_0)
        return d_UnknownDouble;
    return C_oemDoubleValue[xvalidOem(C_CurrentOEM)];
}

// ---- Help files and catalogues --------------------------------------------------------------

const juce::String& XOem::XgetHelpZipURLName(OrvaneOemID oem)
{
    return C_oemHelpURLZIPName[xvalidOem(oem) * C_languages + xsettingsLanguage()];
}

const juce::String& XOem::XgetHelpLocalFileName(OrvaneOemID oem)
{
    return C_oemHelpFileLocalName[xvalidOem(oem) * C_languages + xsettingsLanguage()];
}

const juce::String& XOem::XgetDravikHelpLocalFileName(OrvaneOemID oem)
{
    return XgetHelpLocalFileName(oem);
}

const juce::String& XOem::XgetPellanorHelpLocalFileName(OrvaneOemID oem)
{
    return C_oemPellanorHelpFileLocalName[xvalidOem(oem) * C_languages + xsettingsLanguage()];
}

const juce::String& XOem::XgetQuorrelHelpLocalFileName(OrvaneOemID oem)
{
    return C_oemQuorrelHelpFileLocalName[xvalidOem(oem) * C_languages + xsettingsLanguage()];
}

juce::String XOem::XgetHelpURLFileName(OrvaneOemID oem)
{
    return C_oemHelpURLDirectoryName[xvalidOem(oem)] + XgetHelpLocalFileName(oem);
}

juce::String XOem::XgetDravikHelpURLFileName(OrvaneOemID oem)
{
    return XgetHelpURLFileName(oem);
}

juce::String XOem::XgetPellanorHelpURLFileName(OrvaneOemID oem)
{
    return C_oemHelpURLDirectoryName[xvalidOem(oem)] + XgetPellanorHelpLocalFileName(oem);
}

juce::String XOem::XgetQuorrelHelpURLFileName(OrvaneOemID oem)
{
    return C_oemHelpURLDirectoryName[xvalidOem(oem)] + XgetQuorrelHelpLocalFileName(oem);
}

const juce::URL& XOem::XgetConsoleVersionCheckURL(OrvaneOemID oem)
{
    return C_oemConsoleVersionCheckURL[xvalidOem(oem)];
}

const juce::URL& XOem::XgetConsoleFirmwareDetailURL(OrvaneOemID oem)
{
    return C_oemConsoleFirmwareDetailURL[xvalidOem(oem)];
}

const juce::URL& XOem::XgetConsoleTemplateDetailURL(OrvaneOemID oem)
{
    return C_oemConsoleTemplateDetailURL[xvalidOem(oem)];
}

const juce::URL& XOem::XgetConsoleOfficialLuaDriverDetailURL(OrvaneOemID oem)
{
    return C_oemConsoleLuaDriverDetailURL[xvalidOem(oem)];
}
