/*
 * Keeps the drawing's size in step with its children and carries the three document texts through
 * XML and the property list. Adding or removing a child resizes after the base class has done its
 * part; loading and clearing raise m_resizeDeferred around the base call, so the child methods
 * skip their own resize and one follows at the end.
 */
#include "model/XDocumentContainer.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>

namespace
{
constexpr int C_rightMargin = 300;
constexpr int C_bottomMargin = 200;
} // namespace

void XDocumentContainer::XsetDocumentMinimumSize(int width, int height)
{
    // The axes are raised separately: from 700 x 700, a call with 1000 and 500 gives 1000 x 700.
    m_minimumWidth = std::max(m_minimumWidth, width);
    m_minimumHeight = std::max(m_minimumHeight, height);
    XresizeDocumentContainerBasedOnChild();
}

void XDocumentContainer::XresizeDocumentContainerBasedOnChild()
{
    // A right extent of 900 and a bottom extent of 400 under the 700 x 700 minimum give 1200 x
    // 700: the width comes from 900 + 300, while 400 + 200 stays below the minimum.
    int right = 0;
    int bottom = 0;
    XdetermineMinimumContainerSize(right, bottom);
    // The margins are added in 64 bits: a child's extent may be the int's end.
    XsetContainerSize(std::max(XCheckedNumber::XclampedInt(static_cast<juce::int64>(right) + C_rightMargin), m_minimumWidth),
                      std::max(XCheckedNumber::XclampedInt(static_cast<juce::int64>(bottom) + C_bottomMargin), m_minimumHeight));
}

bool XDocumentContainer::XloadContainerXML(const juce::XmlElement* element)
{
    const int before = XgetNumberOfChild();
    m_resizeDeferred = true;
    const bool loaded = XUndoableContainer::XloadContainerXML(element);
    m_resizeDeferred = false;

    // This runs even when loading failed, since children that came before the failure still need
    // room. With no change in number, a size read from the file stays.
    if (XgetNumberOfChild() != before)
        XresizeDocumentContainerBasedOnChild();

    return loaded;
}

void XDocumentContainer::XaddChild(XBaseObject* child)
{
    // The base call comes first so that the new child is among those measured.
    XUndoableContainer::XaddChild(child);

    if (! m_resizeDeferred)
        XresizeDocumentContainerBasedOnChild();
}

void XDocumentContainer::XclearContainer()
{
    const int before = XgetNumberOfChild();
    m_resizeDeferred = true;
    XUndoableContainer::XclearContainer();
    m_resizeDeferred = false;

    if (before != 0)
        XresizeDocumentContainerBasedOnChild();
}

void XDocumentContainer::XremoveChild(XBaseObject* child)
{
    XUndoableContainer::XremoveChild(child);

    if (! m_resizeDeferred)
        XresizeDocumentContainerBasedOnChild();
}

bool XDocumentContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XUndoableContainer::XloadXMLAttribute(element))
        return false;

    // An absent attribute reads as an empty text, so loading also clears texts left from before.
    m_title = element->getStringAttribute("DOC_TITLE");
    m_number = element->getStringAttribute("DOC_NUMBER");
    m_date = element->getStringAttribute("DOC_DATE");
    return true;
}

bool XDocumentContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XUndoableContainer::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const struct
    {
        const char* name;
        const juce::String& text;
    } texts[] = { { "DOC_TITLE", m_title }, { "DOC_NUMBER", m_number }, { "DOC_DATE", m_date } };

    for (const auto& text : texts)
        if (text.text.isNotEmpty() && ! xappendAttribute(stream, text.name, XXMLUtility::XconvertTextForXML(text.text)))
            return false;

    return true;
}

bool XDocumentContainer::XloadPropertyAttributes(XPropertyDataList& list, bool editable, bool other)
{
    if (! XUndoableContainer::XloadPropertyAttributes(list, editable, other))
        return false;

    // The removals must follow the base call, which fills the list they take entries from.
    for (int id : { 0, 1, 3, 4, 5, 6, 7, 8, 9, 22 })
        list.XremovePropertyData(static_cast<OrvanePropertyID>(id));

    list.XaddPropertyData(static_cast<OrvanePropertyID>(156), editable, juce::var(m_title));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(157), editable, juce::var(m_number));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(158), editable, juce::var(m_date));
    return true;
}

bool XDocumentContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // The base class gets the first chance at an ID; only one it does not take reaches the three
    // texts.
    if (XUndoableContainer::XupdatePropertyAttributes(id, value))
        return true;

    juce::String* target = id == 156 ? &m_title : (id == 157 ? &m_number : (id == 158 ? &m_date : nullptr));

    if (target == nullptr)
        return false;

    *target = value.toString();
    // Only an edit through the property list marks the document as modified here; the plain
    // setters in the header do not.
    XpropagateParentModifiedState(true);
    return true;
}
