/*
 * Adds one saved number, the channel count, to a compilable block and looks up the block's display
 * names in its definition. Loading, cloning and writing each run the base class step first; when
 * that step fails on a load or a write, the count is neither read nor written. Both name getters
 * cast the cached definition afresh on each call.
 */
#include "compilable/XAWDSPModuleComponent.h"

#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"

const juce::String XAWDSPModuleComponent::C_numChannelTag(" NUM_CH=\"");

namespace
{
constexpr OrvaneObjectID C_dspEditingAttributesID = 231002;
// Saved files depend on this number: a block with this count writes no attribute, and a load
// without the attribute falls back to it, so another value would change what existing files mean.
constexpr int C_defaultChannels = 1;
} // namespace

void XAWDSPModuleComponent::XobjectInitialize()
{
    XCompilableComponent::XobjectInitialize();
    m_channels = C_defaultChannels;
}

void XAWDSPModuleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XCompilableComponent::XobjectClone(target, flag);
    auto* block = dynamic_cast<XAWDSPModuleComponent*>(target);
    // The base clone has already run, so a target of another class keeps what that gave it and
    // only misses the channel count.
    if (block == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XAWDSPModuleComponent::XobjectClone: Invalid object type!");
        return;
    }
    block->m_channels = m_channels;
}

bool XAWDSPModuleComponent::XloadXML(const juce::XmlElement* element)
{
    return XCompilableComponent::XloadXML(element);
}

bool XAWDSPModuleComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCompilableComponent::XloadXMLAttribute(element))
        return false;
    m_channels = XCheckedNumber::XreadIntAttribute(*element, "NUM_CH", C_defaultChannels);
    return true;
}

bool XAWDSPModuleComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // The null child means that nothing follows the block's own output before its closing tag.
    return xupdateComponentElement(stream, flag1, flag2, flag3, nullptr);
}

bool XAWDSPModuleComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XCompilableComponent::XupdateXMLAttribute(stream, flag2, flag3)
           && (m_channels == C_defaultChannels || xappendNumber(stream, C_numChannelTag, m_channels));
}

XComponentEditingAttributes* XAWDSPModuleComponent::XcreateEditingAttributes()
{
    return xcreateEditingAttributes(C_dspEditingAttributesID);
}

juce::String XAWDSPModuleComponent::XgetChannelParameterName() const
{
    const auto* definition = dynamic_cast<const XAWDSPModuleDefinition*>(XgetObjectDefinitionCache());
    return definition != nullptr ? definition->XgetChannelParameterName() : juce::String();
}

juce::String XAWDSPModuleComponent::XgetModuleTypeName() const
{
    const auto* definition = dynamic_cast<const XAWDSPModuleDefinition*>(XgetObjectDefinitionCache());
    return definition != nullptr ? definition->XgetDefinitionDescription() : juce::String();
}
