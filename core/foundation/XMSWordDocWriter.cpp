#include "foundation/XMSWordDocWriter.h"

#include "foundation/XXMLUtility.h"

// Titles, the author and cell texts are user texts (project, company and device names):
// they are escaped here so that a "&" or "<" in a name cannot break the document. Only
// XappendText writes markup as given.
namespace
{
juce::String escaped(const juce::String& text)
{
    return XXMLUtility::XconvertTextForXML(text);
}
} // namespace

void XMSWordDocWriter::XappendText(juce::FileOutputStream& stream, const juce::String& text)
{
    // Write errors stay with the stream; the caller checks its status when it closes it.
    stream.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void XMSWordDocWriter::XbeginDoc(juce::FileOutputStream& stream, const juce::String& title, const juce::String& author)
{
    XappendText(stream, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    XappendText(stream, "<?mso-application progid=\"Word.Document\"?>\n");
    XappendText(stream, "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\""
                        " xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n");
    XappendText(stream, "<o:DocumentProperties>\n");
    XappendText(stream, "<o:Title>" + escaped(title) + "</o:Title>\n");
    XappendText(stream, "<o:Author>" + escaped(author) + "</o:Author>\n");
    XappendText(stream, "</o:DocumentProperties>\n");
    XappendText(stream, "<w:fonts></w:fonts>\n");
    XappendText(stream, "<w:styles></w:styles>\n");
    XappendText(stream, "<w:docPr></w:docPr>\n");
    XappendText(stream, "<w:body>\n");
}

void XMSWordDocWriter::XendDoc(juce::FileOutputStream& stream)
{
    XappendText(stream, "</w:body>\n");
    XappendText(stream, "</w:wordDocument>\n");
}

void XMSWordDocWriter::XwriteTitle(juce::FileOutputStream& stream, int fontSize, const juce::String& text)
{
    XappendText(stream, "<w:p> <w:r> <w:rPr> <w:b /> <w:sz w:val=\"" + juce::String(fontSize)
                            + "\" /> </w:rPr> <w:t>" + escaped(text) + " </w:t> </w:r> </w:p>\n");
}

void XMSWordDocWriter::XwriteBoxedTitle(juce::FileOutputStream& stream, int fontSize, int tabCount,
                                        const juce::String& borderColour, const juce::String& text)
{
    juce::String piece("<w:p> <w:pPr> <w:pBdr>\n");
    for (const char* side : { "top", "left", "bottom", "right" })
        piece << "    <w:" << side << " w:val=\"single\" w:sz=\"24\" w:space=\"1\" w:color=\"" << borderColour
              << "\" />\n";
    piece << "     </w:pBdr> </w:pPr>\n";
    piece << "<w:r> <w:rPr> <w:b /> <w:sz w:val=\"" << fontSize << "\" /> </w:rPr> ";
    for (int i = 0; i < tabCount; ++i)
        piece << "<w:tab/> ";
    piece << "<w:t>" << escaped(text) << " </w:t> </w:r>\n";
    piece << "</w:p>\n";
    XappendText(stream, piece);
}

void XMSWordDocWriter::XwriteBeginTable(juce::FileOutputStream& stream, int columnCount)
{
    XappendText(stream, "<w:tbl>\n");
    XappendText(stream, "  <w:tblPr> <w:tblStyle w:val=\"TableGrid\" /> <w:tblW w:w=\"5000\" w:type=\"pct\" /> "
                        "</w:tblPr>\n");
    XappendText(stream, "  <w:tblGrid>\n");
    for (int i = 0; i < columnCount; ++i)
        XappendText(stream, "    <w:gridCol />\n");
    XappendText(stream, "  </w:tblGrid>\n");
}

void XMSWordDocWriter::XwriteTableRow(juce::FileOutputStream& stream, const juce::StringArray& cellTexts, int fontSize,
                                      bool bold, bool topBorder, bool bottomBorder, int sideBorderSize,
                                      int topBottomBorderSize)
{
    XappendText(stream, "  <w:tr>\n");

    const int last = cellTexts.size() - 1;
    for (int i = 0; i <= last; ++i)
    {
        const bool left = sideBorderSize > 0 && i == 0;
        const bool right = sideBorderSize > 0 && i == last;

        juce::String cell("    <w:tc> <w:p> ");
        if (topBorder || bottomBorder || left || right)
        {
            auto border = [](const char* side, int size) {
                return juce::String("<w:") + side + " w:val=\"single\" w:sz=\"" + juce::String(size) + "\" /> ";
            };
            cell << "<w:pPr> <w:pBdr> ";
            if (topBorder)
                cell << border("top", topBottomBorderSize);
            if (left)
                cell << border("left", sideBorderSize);
            if (bottomBorder)
                cell << border("bottom", topBottomBorderSize);
            if (right)
                cell << border("right", sideBorderSize);
            cell << "</w:pBdr> </w:pPr> ";
        }
        cell << "<w:r> <w:rPr> ";
        if (bold)
            cell << "<w:b /> ";
        cell << "<w:sz w:val=\"" << fontSize << "\" /> </w:rPr> <w:t>" << escaped(cellTexts[i])
             << "</w:t> </w:r> </w:p> </w:tc>\n";
        XappendText(stream, cell);
    }

    XappendText(stream, "</w:tr>\n");
}

void XMSWordDocWriter::XwriteEndTable(juce::FileOutputStream& stream)
{
    XappendText(stream, "</w:tbl>\n");
}

void XMSWordDocWriter::XwriteEmptyLine(juce::FileOutputStream& stream)
{
    XappendText(stream, "<w:p> </w:p>\n");
}
