/*
 * Holds what the passive drawing elements share: saving as XML, writing an entry of the web page's
 * object list, escaping text and carrying a picture. A derived element builds its fields and
 * markup and hands them to xgenerateWebEntry, which places them after the geometry that
 * XDragableComponent exports. The conditional write helpers return true when there is nothing to
 * write, so a save can chain them with && and stop at the first failure.
 */
#include "elements/XDrawingComponent.h"

#include "elements/XImageData.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

namespace
{
const juce::String C_elementName("COMPONENT");
} // namespace

void XDrawingComponent::XobjectInitialize()
{
    XDragableComponent::XobjectInitialize();
    xsetAllowedContainerMask(XgetAllowedContainerMask() | C_panelContainerBits);
}

// Derived classes call this after the base initialisation, because it widens the mask already
// there: 0xd9 with 0x102 added gives 0x1db.
void XDrawingComponent::xsetDrawingDefaults(int width, int height, bool onSchematics)
{
    XsetComponentSize(width, height);

    if (onSchematics)
        xsetAllowedContainerMask(XgetAllowedContainerMask() | C_schematicContainerBits);
}

bool XDrawingComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // The base call writes the attributes and the bracket that ends the start tag, so it has to
    // follow the first write directly. On false the stream may hold half an element.
    return XXMLUtility::XappendText(stream, "\n<" + C_elementName) && XDragableComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

juce::String XDrawingComponent::XconvertTextToScriptString(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();

        switch (c)
        {
            case '\\': out << "\\\\"; break;
            case '"': out << "\\\""; break;
            case '\'': out << "\\'"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '<': out << "\\x3C"; break;
            case '>': out << "\\x3E"; break;
            case 0x2028: out << "\\u2028"; break;
            case 0x2029: out << "\\u2029"; break;
            default:
                // JavaScript reads exactly two hex digits after \x, hence the padding: a tab
                // becomes \x09.
                if (c < 0x20)
                    out << "\\x" << juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 2).toUpperCase();
                else
                    out += c;
        }
    }

    return out;
}

juce::String XDrawingComponent::XpercentEncode(const juce::String& text)
{
    juce::String out;
    const char* bytes = text.toRawUTF8();

    for (size_t i = 0; bytes[i] != 0; ++i)
    {
        const auto b = static_cast<unsigned char>(bytes[i]);

        // Escapes work on single UTF-8 bytes, so é becomes %C3%A9 and & becomes %26. The test
        // against 0x80 keeps the bytes of multi-byte characters out of the letter branch.
        if (juce::CharacterFunctions::isLetterOrDigit(static_cast<char>(b)) && b < 0x80)
            out += static_cast<char>(b);
        else if (b == '-' || b == '_' || b == '.' || b == '~')
            out += static_cast<char>(b);
        else
            out << "%" << juce::String::toHexString(static_cast<int>(b)).paddedLeft('0', 2).toUpperCase();
    }

    return out;
}

bool XDrawingComponent::xgenerateWebEntry(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                          XWebParameterPageMap& map, int& pageIndex, int& counter,
                                          const juce::String& kind, const juce::String& fields, const juce::String& comment,
                                          const juce::String& markup)
{
    const juce::String id(static_cast<int>(XgetComponentID()));
    // The entry takes the counter's value before the increment: with 4 it is G_objectList[4], and
    // the base call below already receives 5.
    XXMLUtility::XappendText(list, "G_objectList[" + juce::String(counter++) + "] =\n{\n");
    XXMLUtility::XappendText(list, "objType:\"" + kind + "\", objName:\"X_" + id + "\", \n");

    if (! XDragableComponent::XgenerateWebFiles(page, list, map, pageIndex, counter))
        return false;

    // Fields and markup are written as they stand, so a caller must escape user text before
    // passing it in.
    XXMLUtility::XappendText(list, fields);
    XXMLUtility::XappendText(list, "\n};\n");
    XXMLUtility::XappendText(page, "   <!-- " + comment + " -->\n");
    XXMLUtility::XappendText(page, markup);
    return true;
}

juce::String XDrawingComponent::xplainMarkup(const char* divClass) const
{
    return juce::String("   <div class=\"") + divClass + "\" id=\"X_" + juce::String(static_cast<int>(XgetComponentID()))
           + "_Obj\" ></div>\n";
}

void XDrawingComponent::xlogInvalidClone(const char* className)
{
    XLogger::Xlog(XLOG_ERROR, juce::String(className) + "::XobjectClone: Invalid object type!");
}

bool XDrawingComponent::xreadFlag(const juce::XmlElement* element, const char* name)
{
    // An absent attribute reads as false, which is why xappendFlag can leave a false flag out.
    return element->getStringAttribute(name) == XXMLUtility::C_strue;
}

bool XDrawingComponent::xappendFlag(juce::FileOutputStream* stream, const juce::String& tag, bool flag)
{
    return ! flag || xappendTagged(stream, tag, XXMLUtility::C_strue);
}

bool XDrawingComponent::xappendText(juce::FileOutputStream* stream, const juce::String& tag, const juce::String& text)
{
    return text.isEmpty() || xappendTagged(stream, tag, XXMLUtility::XconvertTextForXML(text));
}

// ---- pictures -----------------------------------------------------------------------------------

void XDrawingPicture::XreInitialize()
{
    m_name = {};
    m_stored = true;
    m_stale = false;
}

void XDrawingPicture::XloadXMLAttribute(const juce::XmlElement* element)
{
    m_name = element->getStringAttribute("IMAGE");
    // The decoder must accept what toBase64Encoding writes when saving: JUCE's own form with the
    // size in front, not standard Base64.
    const auto data = element->getStringAttribute("IMAGE_DATA");

    if (data.isNotEmpty())
        XUtility::XdecodeBase64MemoryBlock(data, m_data);

    // A missing SYS means not stored, although a new picture starts as stored.
    m_stored = element->getStringAttribute("SYS") == XXMLUtility::C_strue;
}

bool XDrawingPicture::XupdateXMLAttribute(juce::FileOutputStream* stream, const juce::String& nameTag, const juce::String& dataTag,
                                          const juce::String& storeTag) const
{
    const auto append = [stream](const juce::String& tag, const juce::String& value) {
        return XXMLUtility::XappendText(stream, tag + value + "\"");
    };

    return (m_name.isEmpty() || append(nameTag, XXMLUtility::XconvertTextForXML(m_name)))
           && (m_data.getSize() == 0 || XUtility::XisInternalResource(m_name) || append(dataTag, m_data.toBase64Encoding()))
           && (! m_stored || append(storeTag, XXMLUtility::C_strue));
}

bool XDrawingPicture::XloadImageDataFromImageName(juce::String& message)
{
    // A failed load leaves the stale flag alone, so a renamed picture still counts as having no
    // data.
    if (! XImageData::XloadFromImageName(m_name, m_data, message))
        return false;

    m_stale = false;
    return true;
}

bool XDrawingPicture::XloadImageDataFromFile(const juce::String& path, juce::String& message)
{
    return XImageData::XloadFromFile(path, m_data, message);
}

bool XDrawingPicture::XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message)
{
    // Problems reach the caller through status and message; the result tells nothing about them.
    XImageData::XaddToImageList(list, m_name, m_data, m_stored, status, message);
    return true;
}
