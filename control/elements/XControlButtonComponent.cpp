#include "elements/XControlButtonComponent.h"

#include "elements/XImageData.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "image/XPellanorPanelConfig.h"
#include "parameter/XPropertyData.h"

const juce::String XControlButtonComponent::C_buttonOffTextTag(" BUTTON_TEXT=\"");
const juce::String XControlButtonComponent::C_buttonOnTextTag(" BUTTON_ON_TEXT=\"");
const juce::String XControlButtonComponent::C_buttonOffColorTag(" BUTTON_OFF_COLOR=\"");
const juce::String XControlButtonComponent::C_buttonImageNameTag(" BUTTON_IMG_NAME=\"");
const juce::String XControlButtonComponent::C_buttonOnImageNameTag(" BUTTON_ON_IMG_NAME=\"");
const juce::String XControlButtonComponent::C_buttonImageDataTag(" BUTTON_IMG_DATA=\"");
const juce::String XControlButtonComponent::C_buttonOnImageDataTag(" BUTTON_ON_IMG_DATA=\"");
const juce::String XControlButtonComponent::C_buttonImgLocationTag(" IMG_SYS=\"");
const juce::String XControlButtonComponent::C_buttonOnImgLocationTag(" ON_IMG_SYS=\"");
const juce::String XControlButtonComponent::C_buffonTypeTag(" BUTTON_TYPE=\"");
const juce::String XControlButtonComponent::C_buttonNameTag(" NAME=\"");
const juce::String XControlButtonComponent::C_buttonReverseTag(" REVERSE=\"");
const juce::String XControlButtonComponent::C_buttonMomentaryMinHoldTimeTag(" BUTTON_MIN_HOLD_TIME=\"");
const juce::String XControlButtonComponent::C_buttonMomentaryRepeatTimeTag(" BUTTON_REPEAT_TIME=\"");
const juce::String XControlButtonComponent::C_quorrelButtonTypeTag(" DEF_NAME=\"");

namespace
{
bool hasImage(OrvaneControlButtonType type)
{
    return type == 7 || type == 8 || type == 12;
}

bool hasOnImage(OrvaneControlButtonType type)
{
    return type == 8 || type == 12;
}

/** The type a panel device file names, for the six looks it knows; 0 for any other name. */
OrvaneControlButtonType typeOfFamilyName(const juce::String& name)
{
    static const char* const names[] = { "ActionButton", "ActionColourButton", "ActionRoundButton",
                                         "ToggleButton", "ToggleColorButton",  "ToggleRoundButton" };

    for (int i = 0; i < 6; ++i)
        if (name == names[i])
            return i + 1;

    return 0;
}

/** Decodes the memory-block text form; an empty or absent attribute leaves the block. */
void readData(const juce::XmlElement* element, const char* name, juce::MemoryBlock& block)
{
    const auto text = element->getStringAttribute(name);

    if (text.isNotEmpty())
        XUtility::XdecodeBase64MemoryBlock(text, block);
}
} // namespace

bool XControlButtonComponent::XisActionType(OrvaneControlButtonType type)
{
    return type == 1 || type == 2 || type == 3 || type == 7 || type == 9;
}

bool XControlButtonComponent::XisToggleType(OrvaneControlButtonType type)
{
    return type == 4 || type == 5 || type == 6 || type == 8 || type == 10;
}

bool XControlButtonComponent::XisMomentaryType(OrvaneControlButtonType type)
{
    return type >= 11 && type <= 13;
}

void XControlButtonComponent::XobjectInitialize()
{
    m_type = 1;
    m_offText = m_onText = m_imageName = m_onImageName = m_offColour = m_familyTypeName = {};
    m_imageData.reset();
    m_onImageData.reset();
    m_imageStored = m_onImageStored = true;
    m_imageStale = m_onImageStale = false;
    m_reverse = false;
    m_minHoldTime = C_minHoldTime;
    m_repeatTime = 0;

    XControlBaseComponent::XobjectInitialize();
    xsetForcedWrite(true);
    xsetOnline(false);
}

void XControlButtonComponent::XsetButtonType(OrvaneControlButtonType type)
{
    m_type = type;

    if (XisActionType(type))
        xsetForcedWrite(true);
}

void XControlButtonComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlButtonComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlButtonComponent::XobjectClone: Invalid object type!");
        return;
    }

    // Everything but the panel device's type name, which belongs to the file it came from.
    other->m_type = m_type;
    other->m_offText = m_offText;
    other->m_onText = m_onText;
    other->m_imageName = m_imageName;
    other->m_onImageName = m_onImageName;
    other->m_offColour = m_offColour;
    other->m_imageData = m_imageData;
    other->m_onImageData = m_onImageData;
    other->m_imageStored = m_imageStored;
    other->m_onImageStored = m_onImageStored;
    other->m_imageStale = m_imageStale;
    other->m_onImageStale = m_onImageStale;
    other->m_reverse = m_reverse;
    other->m_minHoldTime = m_minHoldTime;
    other->m_repeatTime = m_repeatTime;
}

bool XControlButtonComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    m_offText = element->getStringAttribute("BUTTON_TEXT");
    m_onText = element->getStringAttribute("BUTTON_ON_TEXT");
    m_imageName = element->getStringAttribute("BUTTON_IMG_NAME");
    m_onImageName = element->getStringAttribute("BUTTON_ON_IMG_NAME");
    m_offColour = element->getStringAttribute("BUTTON_OFF_COLOR");
    readData(element, "BUTTON_IMG_DATA", m_imageData);
    readData(element, "BUTTON_ON_IMG_DATA", m_onImageData);
    m_imageStored = element->getStringAttribute("IMG_SYS") == XXMLUtility::C_strue;
    m_onImageStored = element->getStringAttribute("ON_IMG_SYS") == XXMLUtility::C_strue;

    // Panel device files carry one caption, under NAME.
    if (m_offText.isEmpty() && m_onText.isEmpty())
        m_offText = m_onText = element->getStringAttribute("NAME");

    m_reverse = element->getStringAttribute("REVERSE") == XXMLUtility::C_strue;
    m_minHoldTime = XCheckedNumber::XreadIntAttribute(*element, "BUTTON_MIN_HOLD_TIME", C_minHoldTime);
    m_repeatTime = XCheckedNumber::XreadIntAttribute(*element, "BUTTON_REPEAT_TIME", 0);
    m_type = XCheckedNumber::XreadIntAttribute(*element, "BUTTON_TYPE", 0);
    m_familyTypeName = element->getStringAttribute("DEF_NAME");

    if (m_type == 0 && m_familyTypeName.isNotEmpty())
        m_type = typeOfFamilyName(m_familyTypeName);

    if (XisActionType(m_type))
        xsetForcedWrite(true);

    return true;
}

bool XControlButtonComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const auto text = [stream](const juce::String& tag, const juce::String& value) {
        return xappendTagged(stream, tag, XXMLUtility::XconvertTextForXML(value));
    };
    const auto data = [stream](const juce::String& tag, const juce::String& name, const juce::MemoryBlock& block) {
        // A built-in picture travels by name only.
        return XUtility::XisInternalResource(name) || block.getSize() == 0 || xappendTagged(stream, tag, block.toBase64Encoding());
    };

    return (m_offText.isEmpty() || text(C_buttonOffTextTag, m_offText))
           && (m_onText.isEmpty() || text(C_buttonOnTextTag, m_onText))
           && (m_offColour.isEmpty() || text(C_buttonOffColorTag, m_offColour))
           && (! hasImage(m_type) || m_imageName.isEmpty() || text(C_buttonImageNameTag, m_imageName))
           && (! hasOnImage(m_type) || m_onImageName.isEmpty() || text(C_buttonOnImageNameTag, m_onImageName))
           && (! hasImage(m_type) || data(C_buttonImageDataTag, m_imageName, m_imageData))
           && (! hasOnImage(m_type) || data(C_buttonOnImageDataTag, m_onImageName, m_onImageData))
           && (! hasImage(m_type) || ! m_imageStored || xappendTagged(stream, C_buttonImgLocationTag, XXMLUtility::C_strue))
           && (! hasOnImage(m_type) || ! m_onImageStored || xappendTagged(stream, C_buttonOnImgLocationTag, XXMLUtility::C_strue))
           && (m_type == 0 || xappendNumber(stream, C_buffonTypeTag, m_type))
           && (! flag3 || m_onText.isEmpty() || text(C_buttonNameTag, m_onText))
           && (! m_reverse || xappendTagged(stream, C_buttonReverseTag, XXMLUtility::C_strue))
           && (m_minHoldTime <= C_minHoldTime || xappendNumber(stream, C_buttonMomentaryMinHoldTimeTag, m_minHoldTime))
           && (m_repeatTime < 1 || xappendNumber(stream, C_buttonMomentaryRepeatTimeTag, m_repeatTime))
           && (! flag3 || m_familyTypeName.isEmpty() || text(C_quorrelButtonTypeTag, m_familyTypeName));
}

bool XControlButtonComponent::XloadButtonImageDataFromImageName(juce::String& message)
{
    if (! XImageData::XloadFromImageName(m_imageName, m_imageData, message))
        return false;

    m_imageStale = false;
    return true;
}

bool XControlButtonComponent::XloadButtonOnImageDataFromImageName(juce::String& message)
{
    if (! XImageData::XloadFromImageName(m_onImageName, m_onImageData, message))
        return false;

    m_onImageStale = false;
    return true;
}

bool XControlButtonComponent::XloadButtonImageDataFromFile(const juce::String& path, juce::String& message)
{
    return XImageData::XloadFromFile(path, m_imageData, message);
}

bool XControlButtonComponent::XloadButtonOnImageDataFromFile(const juce::String& path, juce::String& message)
{
    return XImageData::XloadFromFile(path, m_onImageData, message);
}

bool XControlButtonComponent::XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message)
{
    XImageData::XaddToImageList(list, m_imageName, m_imageData, m_imageStored, status, message);
    XImageData::XaddToImageList(list, m_onImageName, m_onImageData, m_onImageStored, status, message);
    return true;
}

// ---- properties --------------------------------------------------------------------------------------

bool XControlButtonComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2 && XisEditable();
    const auto add = [&list, editable](int key, const juce::var& value) {
        list.XaddPropertyData(static_cast<OrvanePropertyID>(key), editable, value);
    };

    add(88, m_type);

    if (m_type == 7 || m_type == 8 || m_type == 12)
    {
        if (m_type != 7)
            add(80, m_onImageName);
        add(81, m_imageName);
    }
    else if (XisToggleType(m_type) || XisMomentaryType(m_type))
    {
        add(78, m_onText);
        add(79, m_offText);
    }
    else
        add(79, m_offText);

    add(32, m_reverse);

    if (XisActionType(m_type))
    {
        const auto target = XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawTargetValue());
        const auto texts = XgetParameterStringList();

        if (texts.isEmpty())
            add(26, target);
        else
        {
            list.XsetPropertyOptions(static_cast<OrvanePropertyID>(27), texts, XgetParameterValueList());
            add(27, target);
        }
    }

    if (m_type == 5 || m_type == 6 || m_type == 10 || m_type == 11 || m_type == 13)
        add(82, m_offColour);

    // These two looks take no body colour of their own.
    if (m_type == 1 || m_type == 4)
        list.XremovePropertyData(static_cast<OrvanePropertyID>(7));

    if (XisMomentaryType(m_type))
    {
        add(176, m_minHoldTime);
        add(177, m_repeatTime);
    }

    return true;
}

bool XControlButtonComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XControlBaseComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (! xapplyButtonProperty(static_cast<int>(id), value))
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

void XControlButtonComponent::xchangeType(OrvaneControlButtonType type)
{
    const bool wasAction = XisActionType(m_type);
    const bool isAction = XisActionType(type);

    if (wasAction && ! isAction)
        XsetUIRawTargetValue(-1);
    else if (! wasAction && isAction)
        XsetUIRawTargetValue(XgetUIRawMinValue());

    m_type = type;
    xsetForcedWrite(isAction);

    // An action button writes one value: the range of the parameter is its own again.
    if (isAction)
        XresetUIRawRange();
}

bool XControlButtonComponent::xapplyButtonProperty(int key, const juce::var& value)
{
    const auto text = value.toString();

    switch (key)
    {
        case 26:
        {
            if (! XUtility::XisDoubleNumberString(text))
                return false;

            const int target = XconvertDisplayDoubleToDisplayRawValue(XCheckedNumber::XreadDouble(text));

            if (target == XgetUIRawTargetValue())
                return false;

            XsetUIRawTargetValue(target);
            return true;
        }

        case 27:
        {
            const int index = XgetParameterStringList().indexOf(text);
            const auto values = XgetParameterValueList();
            const int entry = index >= 0 && index < values.size() ? values[index] : 0;

            if (entry < 1 || entry - 1 == XgetUIRawTargetValue())
                return false;

            XsetUIRawTargetValue(entry - 1);
            return true;
        }

        case 32: m_reverse = static_cast<bool>(value); return true;
        case 78: m_onText = text; return true;
        case 79: m_offText = text; return true;
        case 80:
            m_onImageName = text;
            m_onImageStale = true;
            return true;
        case 81:
            m_imageName = text;
            m_imageStale = true;
            return true;
        case 82: m_offColour = text == XUtility::C_defaultColourName ? juce::String() : text; return true;

        case 88:
        {
            const int type = static_cast<int>(value);

            if (type == m_type)
                return false;

            xchangeType(type);
            return true;
        }

        case 176:
        {
            const int hold = static_cast<int>(value);

            if (hold == m_minHoldTime)
                return false;

            m_minHoldTime = std::max(hold, C_minHoldTime);
            return true;
        }

        case 177:
            if (static_cast<int>(value) == m_repeatTime)
                return false;
            m_repeatTime = static_cast<int>(value);
            return true;

        default: return false;
    }
}

// ---- web export ----------------------------------------------------------------------------------------

juce::String XControlButtonComponent::XgetWebObjectType(OrvaneControlButtonType type)
{
    static const char* const names[] = { "",
                                         "ActionButton",
                                         "ToggleColorButton",
                                         "ToggleRoundButton",
                                         "ToggleButton",
                                         "ToggleColorButton",
                                         "ToggleRoundButton",
                                         "ActionImageButton",
                                         "ToggleImageButton",
                                         "ActionSimpleButton",
                                         "ToggleSimpleButton",
                                         "ToggleRoundButton",
                                         "ToggleImageButton",
                                         "ToggleSimpleButton" };
    return type >= 1 && type <= 13 ? juce::String(names[type]) : juce::String();
}

bool XControlButtonComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                                XWebParameterPageMap& parameterPages, int& pageIndex,
                                                int& objectIndex)
{
    const juce::String id(static_cast<int>(XgetComponentID()));
    const int index = objectIndex++;

    XXMLUtility::XappendText(script, "G_objectList[" + juce::String(index) + "] =\n{\n");
    XXMLUtility::XappendText(script, "objType:\"" + XgetWebObjectType(m_type) + "\", objName:\"X_" + id + "\", \n");

    if (! XControlBaseComponent::XgenerateWebFiles(page, script, parameterPages, pageIndex, objectIndex))
        return false;

    const auto label = [](const juce::String& text) { return XescapeForScript(XUtility::XconvertLabelStringToWebLabelString(text)); };
    juce::String entry;

    if (m_type == 7)
        entry << ",\nimage:\"" << XescapeForScript(m_imageName) << "\"";
    else if (m_type == 8 || m_type == 12)
        entry << ",\nimage:\"" << XescapeForScript(m_imageName) << "\", onImage:\"" << XescapeForScript(m_onImageName) << "\"";

    if (XisActionType(m_type))
        entry << ",\nobjLabel:\"" << label(m_offText) << "\", actionValue:" << XgetUIRawTargetValue() << "\n";
    else if (XisToggleType(m_type) || XisMomentaryType(m_type))
        entry << ",\nobjLabel:\"" << label(m_offText) << "\", objOnLabel:\"" << label(m_onText) << "\", objOffColor:\""
              << XescapeForScript(m_offColour) << "\", reverse:" << (m_reverse ? "true" : "false") << "\n";

    entry << "\n};\n";
    XXMLUtility::XappendText(script, entry);

    if (m_type < 1 || m_type > 13)
        return true;

    const char* comment = XisActionType(m_type) ? "   <!-- Action Button -->\n"
                          : XisToggleType(m_type) ? "   <!-- Toggle Button -->\n"
                                                  : "   <!-- Momentary Button -->\n";
    const juce::String lines[] = { comment,
                                   "   <div class=\"XButtonObject\" id=\"X_" + id + "_Obj\" >\n",
                                   "   <div class=\"XButtonOffMask\" id=\"X_" + id + "_OffMask\"></div>\n",
                                   "   <div class=\"XButtonName\" id=\"X_" + id + "_Name\"></div>\n",
                                   "   <div class=\"XButtonAction\" id=\"X_" + id + "_Action\"></div>\n",
                                   "   <div class=\"XControlOff\" id=\"X_" + id + "_Off\"></div>\n   </div>\n" };

    for (const auto& line : lines)
        XXMLUtility::XappendText(page, line);

    return true;
}
