#pragma once
// Writes simple reports as one-file word-processing documents in the 2003 XML format:
// document properties, titles, boxed titles, tables and empty lines. The caller opens the
// stream, decides the order of the pieces and closes the stream; this class keeps no state,
// so different streams may be written on different threads.
#include <juce_core/juce_core.h>

class XMSWordDocWriter
{
public:
    XMSWordDocWriter() = delete;

    /** The XML declaration, the root start tag and the document properties (title, author),
        up to and including the opening of the body. */
    static void XbeginDoc(juce::FileOutputStream& stream, const juce::String& title, const juce::String& author);
    /** Closes the body and the root element. */
    static void XendDoc(juce::FileOutputStream& stream);

    /** A bold one-line paragraph; the font size is in half-points. */
    static void XwriteTitle(juce::FileOutputStream& stream, int fontSize, const juce::String& text);
    /** A bold paragraph framed on four sides, preceded by tabCount tabs. */
    static void XwriteBoxedTitle(juce::FileOutputStream& stream, int fontSize, int tabCount,
                                 const juce::String& borderColour, const juce::String& text);

    /** The start of a full-width table with columnCount grid columns. */
    static void XwriteBeginTable(juce::FileOutputStream& stream, int columnCount);
    /** One table row, one cell per text. Border sizes are in eighths of a point: the side size
        frames the first and last cell, the top/bottom size applies to every cell when the
        matching flag is set. */
    static void XwriteTableRow(juce::FileOutputStream& stream, const juce::StringArray& cellTexts, int fontSize,
                               bool bold, bool topBorder, bool bottomBorder, int sideBorderSize,
                               int topBottomBorderSize);
    static void XwriteEndTable(juce::FileOutputStream& stream);

    static void XwriteEmptyLine(juce::FileOutputStream& stream);

    /** Writes the text's UTF-8 bytes unchanged; every other operation writes through it. */
    static void XappendText(juce::FileOutputStream& stream, const juce::String& text);
};
