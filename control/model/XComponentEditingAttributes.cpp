/*
 * Loads, changes and saves the editor position, size and scale of an object as an XML element of
 * its own. The setters report whether a value really changed, so a caller can tell an edit from a
 * repeated value. Saving writes the opening name, lets the base write the inside, and then closes
 * the element; the defaults used in loading stand in for the attributes that saving leaves out.
 */
#include "model/XComponentEditingAttributes.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

const juce::String XComponentEditingAttributes::C_editorXTag(" X=\"");
const juce::String XComponentEditingAttributes::C_editorXYTag(" Y=\"");
const juce::String XComponentEditingAttributes::C_editorWidthTag(" WIDTH=\"");
const juce::String XComponentEditingAttributes::C_editorHeightTag(" HEIGHT=\"");
const juce::String XComponentEditingAttributes::C_editorScaleTag(" SCALE=\"");
const juce::String XComponentEditingAttributes::C_elementName("EDIT_ATTR");

// The defaults given here have to agree with the conditions in XupdateXMLAttribute: a value that
// is not written must come back as the default, 0 for the four integers and 1 for the scale.
bool XComponentEditingAttributes::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XBaseObject::XloadXMLAttribute(element))
        return false;

    m_x = XCheckedNumber::XreadIntAttribute(*element, "X", 0);
    m_y = XCheckedNumber::XreadIntAttribute(*element, "Y", 0);
    m_width = XCheckedNumber::XreadIntAttribute(*element, "WIDTH", 0);
    m_height = XCheckedNumber::XreadIntAttribute(*element, "HEIGHT", 0);
    m_scale = XCheckedNumber::XreadDoubleAttribute(*element, "SCALE", 1.0);
    return true;
}

bool XComponentEditingAttributes::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XXMLUtility::XappendText(stream, XXMLUtility::C_snewline + XXMLUtility::C_slt + C_elementName))
        return false;

    // The base call has to stand between the two texts, because the attributes belong inside the
    // tag opened above. Any failed write ends the method, which leaves the element unfinished in
    // the stream and answers false.
    if (! XBaseObject::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    return XXMLUtility::XappendText(stream, XXMLUtility::C_snewline + XXMLUtility::C_scloselt + C_elementName
                                                + XXMLUtility::C_sgt);
}

bool XComponentEditingAttributes::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XBaseObject::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    if (! xappendNumbers(stream,
                         { { &C_editorXTag, m_x }, { &C_editorXYTag, m_y }, { &C_editorWidthTag, m_width },
                           { &C_editorHeightTag, m_height } },
                         [](int value) { return value > 0; }))
        return false;

    // A scale of 0.5 is written, while 1.0 is left out and comes back through the default.
    if (m_scale < 1.0 && ! xappendTagged(stream, C_editorScaleTag, juce::String(m_scale)))
        return false;

    return true;
}

bool XComponentEditingAttributes::XsetPosition(int x, int y)
{
    if (x == m_x && y == m_y)
        return false;

    m_x = x;
    m_y = y;
    return true;
}

bool XComponentEditingAttributes::XsetSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return false;

    m_width = width;
    m_height = height;
    return true;
}

bool XComponentEditingAttributes::XsetScale(double scale)
{
    // Compared in hundredths, in single precision, so that a change of exactly 0.01 counts.
    // Only a difference of at least one hundredth either way changes the scale: a scale that
    // is no number compares with nothing and is not taken.
    const float difference = static_cast<float>((m_scale - scale) * 100.0);

    // Going from 1.0 to 0.995 gives about 0.5 and is ignored; going to 0.98 gives about 2 and is
    // taken. Small steps do not add up unnoticed, since each is measured against the stored scale.
    if (! (difference >= 1.0f || difference <= -1.0f))
        return false;

    m_scale = scale;
    return true;
}
