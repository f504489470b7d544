#include "generic/XGenericOutgoingMessageDescription.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XXMLUtility.h"

bool XGenericOutgoingMessageDescription::XloadXML(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;
    m_messageID = XCheckedNumber::XreadIntAttribute(*element, "MESSAGE_ID", -1);
    m_periodicTime = XCheckedNumber::XreadIntAttribute(*element, "PERIODIC_TIME", -1);
    m_startOffset = XCheckedNumber::XreadIntAttribute(*element, "MSG_START_OFFSET", -1);
    m_sendGap = XCheckedNumber::XreadIntAttribute(*element, "MSG_SEND_GAP", -1);
    return true;
}

bool XGenericOutgoingMessageDescription::XupdateXML(juce::FileOutputStream* stream) const
{
    juce::String text = "\n<OUT_MESSAGE";
    const std::pair<const char*, int> attributes[] = {
        { "MESSAGE_ID", m_messageID },
        { "PERIODIC_TIME", m_periodicTime },
        { "MSG_SEND_GAP", m_sendGap },
        { "MSG_START_OFFSET", m_startOffset },
    };
    for (const auto& attribute : attributes)
        if (attribute.second != -1)
            text += juce::String(" ") + attribute.first + "=\"" + juce::String(attribute.second) + "\"";
    return XXMLUtility::XappendText(stream, text + "></OUT_MESSAGE>");
}

void XGenericOutgoingMessageDescription::XcloneObject(XGenericOutgoingMessageDescription* target) const
{
    if (target == nullptr || target == this)
        return;
    target->m_messageID = m_messageID;
    target->m_periodicTime = m_periodicTime;
    target->m_startOffset = m_startOffset;
    target->m_sendGap = m_sendGap;
}
