/*
 * Implements the panel elements that show a picture and a text. The image leaves loading, saving
 * and export to one XDrawingPicture and adds the property handling, where a rename marks the bytes
 * as outdated. The label keeps two texts: the one shown, and a template from which
 * XsubstitudeDynamicLabel computes the shown one for a copy at a given row and column. Attribute
 * and property calls go to the base first, and the class adds its part only if the base succeeded
 * or, for updates, did not take the property.
 */
#include "elements/XDrawingImageComponent.h"

#include "compilable/XDSPModuleComponent.h"

#include "foundation/XUtility.h"

// The blank separates the attribute from the one before it, and the opening quote is closed by the
// code that appends the value. Loading spells the same names without blank and quote, so a renamed
// attribute must change in both places.
const juce::String XDrawingImageComponent::C_imgNameTag(" IMAGE=\"");
const juce::String XDrawingImageComponent::C_imgDataTag(" IMAGE_DATA=\"");
const juce::String XDrawingImageComponent::C_imgLocationTag(" SYS=\"");
const juce::String XDrawingLabelComponent::C_labelTextTag(" LABEL_TEXT=\"");
const juce::String XDrawingLabelComponent::C_labelDynTextTag(" DYNAMIC_LABEL_TEXT=\"");
const juce::String XDrawingLabelComponent::C_inputSubstitudeString("#i");
const juce::String XDrawingLabelComponent::C_outputSubstitudeString("#o");
const juce::String XDrawingLabelComponent::C_frequencySubstitudeString("#f");
const juce::String XDrawingLabelComponent::C_frequencyStringSubtitudeString("#GEQFrequency");

namespace
{
// The page button's file gives the same constant another number, 84. Both are local to their file,
// so the two sources cannot be joined into one translation unit as they are.
constexpr auto C_imageNameProperty = static_cast<OrvanePropertyID>(31);
constexpr auto C_labelTextProperty = static_cast<OrvanePropertyID>(33);
} // namespace

void XDrawingImageComponent::XobjectInitialize()
{
    m_picture.XreInitialize();
    XDrawingComponent::XobjectInitialize();
    xsetDrawingDefaults(60, 60, false);
}

void XDrawingImageComponent::XobjectClone(XBaseObject* target, bool flag)
{
    // The base part is handed over before the type check, so a target of another class has already
    // been through the base clone when the error is logged.
    XDragableComponent::XobjectClone(target, flag);
    auto* other = dynamic_cast<XDrawingImageComponent*>(target);

    if (other == nullptr)
    {
        xlogInvalidClone("XDrawingImageComponent");
        return;
    }

    // Copies name, bytes and both flags; a MemoryBlock copies its contents, so the clone owns its
    // own bytes.
    other->m_picture = m_picture;
}

bool XDrawingImageComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    m_picture.XloadXMLAttribute(element);
    return true;
}

bool XDrawingImageComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3)
           && m_picture.XupdateXMLAttribute(stream, C_imgNameTag, C_imgDataTag, C_imgLocationTag);
}

bool XDrawingImageComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XaddPropertyData(C_imageNameProperty, xeditable(flag1, flag2), juce::var(m_picture.m_name));
    return true;
}

bool XDrawingImageComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // True means the base has dealt with the property, and nothing more is done here.
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (id != C_imageNameProperty)
        return false;

    m_picture.m_name = value.toString();

    // An empty name leaves nothing to load, so the picture is simply empty and not stale. After
    // any other name XhasImageData answers false until a load by that name succeeds, which keeps
    // the old bytes from passing for the new picture.
    if (m_picture.m_name.isEmpty())
    {
        m_picture.m_data.reset();
        m_picture.m_stale = false;
    }
    else
    {
        m_picture.m_stale = true;
    }

    XpropagateParentModifiedState(true);
    return true;
}

bool XDrawingImageComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                               XWebParameterPageMap& map, int& pageIndex, int& counter)
{
    return xgenerateWebEntry(page, list, map, pageIndex, counter, "Image",
                             "image:\"" + XconvertTextToScriptString(m_picture.m_name) + "\"\n", "Image",
                             xplainMarkup("XImageObject"));
}

// ---- label ----------------------------------------------------------------------------------------

void XDrawingLabelComponent::XobjectInitialize()
{
    m_text = {};
    XDrawingComponent::XobjectInitialize();
    xsetDrawingDefaults(60, 20, true);
}

void XDrawingLabelComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDragableComponent::XobjectClone(target, flag);
    auto* other = dynamic_cast<XDrawingLabelComponent*>(target);

    if (other == nullptr)
    {
        xlogInvalidClone("XDrawingLabelComponent");
        return;
    }

    // The dynamic text goes along so that each copy can have its own channel filled in afterwards.
    other->m_text = m_text;
    other->m_dynamicText = m_dynamicText;
}

bool XDrawingLabelComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    m_text = element->getStringAttribute("LABEL_TEXT");
    m_dynamicText = element->getStringAttribute("DYNAMIC_LABEL_TEXT");

    // getStringAttribute gives an empty string for an absent attribute too, so the fallback covers
    // both cases.
    if (m_text.isEmpty())
        m_text = element->getStringAttribute("NAME");

    return true;
}

bool XDrawingLabelComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendText(stream, C_labelTextTag, m_text)
           && xappendText(stream, C_labelDynTextTag, m_dynamicText);
}

bool XDrawingLabelComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // Only the shown text is listed; in this class the dynamic text changes only by loading or
    // cloning.
    list.XaddPropertyData(C_labelTextProperty, xeditable(flag1, flag2), juce::var(m_text));
    return true;
}

bool XDrawingLabelComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (id != C_labelTextProperty)
        return false;

    // The dynamic text stays as it was, so a later substitution that finds a token replaces this
    // edit.
    m_text = value.toString();
    XpropagateParentModifiedState(true);
    return true;
}

bool XDrawingLabelComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                               XWebParameterPageMap& map, int& pageIndex, int& counter)
{
    // Script escaping comes last so that it also covers whatever the label conversion puts into
    // the text; the other way round, the conversion would work on finished escapes.
    const juce::String text = XconvertTextToScriptString(XUtility::XconvertLabelStringToWebLabelString(m_text));
    const juce::String id(static_cast<int>(XgetComponentID()));
    return xgenerateWebEntry(page, list, map, pageIndex, counter, "Label", "objLabel:\"" + text + "\", labelText:\"" + text + "\"",
                             "Label",
                             "   <div class=\"XLabelObject\" id=\"X_" + id + "_Obj\" >\n   <div class=\"XLabelName\" id=\"X_" + id
                                 + "_Name\"></div>\n   </div>\n");
}

namespace
{
/** The label for a channel token: the channel's name when the list holds a non-empty one,
    else the dynamic text with the first whole-word token replaced by the channel number. */
juce::String channelLabel(const juce::String& dynamicText, const juce::String& token, int channel,
                          const juce::Array<juce::String*>* names)
{
    // The range test must come first, because getUnchecked does not check the index in release
    // builds. An index outside the list, a null entry and an empty name all fall through to the
    // number.
    if (names != nullptr && channel >= 0 && channel < names->size())
        if (const juce::String* name = names->getUnchecked(channel); name != nullptr && name->isNotEmpty())
            return *name;

    const int at = dynamicText.indexOfWholeWord(token);

    // A token inside a longer word stands for nothing: the text stays as the user wrote it.
    if (at < 0)
        return dynamicText;

    // Channels count from 0 here and from 1 on the label: "In #i" with channel 2 finds the token
    // at 3 and gives "In 3". A second token in the text stays as it is.
    return dynamicText.substring(0, at) + juce::String(channel + 1) + dynamicText.substring(at + token.length());
}

int frequencyIndex(int perRow, int column)
{
    // Picks the bands of a smaller equaliser from the 31 labels: every third from 2 for 10 bands,
    // every second from 1 for 15. The last columns, 9 and 14, both give 29. Other band counts take
    // the first label.
    switch (perRow)
    {
        case 10: return 3 * column + 2;
        case 15: return 2 * column + 1;
        case 31: return column;
        default: return 0;
    }
}
} // namespace

void XDrawingLabelComponent::XsubstitudeDynamicLabel(int perRow, int row, int column, const juce::Array<juce::String*>* inputNames,
                                                     const juce::Array<juce::String*>* outputNames)
{
    if (m_dynamicText.isEmpty())
        return;

    bool applied = false;

    // Each step starts again from the dynamic text, not from the result of the step before.
    // Without names, "#i to #o" at row 0, column 1 first becomes "1 to #o" and then "#i to 2".
    if (m_dynamicText.contains(C_inputSubstitudeString))
    {
        m_text = channelLabel(m_dynamicText, C_inputSubstitudeString, row, inputNames);
        applied = true;
    }

    if (m_dynamicText.contains(C_outputSubstitudeString))
    {
        m_text = channelLabel(m_dynamicText, C_outputSubstitudeString, column, outputNames);
        applied = true;
    }

    if (m_dynamicText.contains(C_frequencySubstitudeString))
    {
        // Passing no name list forces the number: "Band #f" at column 4 gives "Band 5".
        m_text = channelLabel(m_dynamicText, C_frequencySubstitudeString, column, nullptr);
        applied = true;
    }

    // The whole text must match, so the token with anything added is left alone. It contains none
    // of the shorter tokens, so no earlier step has applied. With 10 bands, column 3 takes label
    // 11.
    if (m_dynamicText == C_frequencyStringSubtitudeString)
    {
        const int index = frequencyIndex(perRow, column);
        // The expanding panel keeps the column below the band count; a caller that does not
        // gets the first label rather than a read past the table.
        m_text = XDSPModuleComponent::C_GEQFrequencyLabelString[index >= 0 && index < 31 ? index : 0];
        applied = true;
    }

    if (applied)
        XinvokeDataModelUpdatedCallback();
}
