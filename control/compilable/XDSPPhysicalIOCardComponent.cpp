/*
 * Maps the channels of IO cards to IO buffers, device labels and system-module parameters. The
 * base XobjectInitialize sets the input flag, and the kinds then choose their type name by it, so
 * the base call has to come first. XsetCardSlotNumber supplies the slot and channel count, and
 * XsetInOutIOBufferOffset the start of the buffer range; the buffer, channel and reset arithmetic
 * works on these stored values. The kinds differ in their buffer step, their name and the modules
 * they reset. Resets reach only modules handed over earlier through XsetSystemModules.
 */
#include "compilable/XDSPPhysicalIOCardComponent.h"

#include "compilable/XDSPIOPointRules.h"
#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "model/XIO.h"

const juce::String XDSPPhysicalIOCardComponent::C_slotNumberTag(" Slot=\"");
const juce::String XDSPPhysicalIOCardComponent::C_pointsPerCardTag(" PointsPerCard=\"");
const juce::String XDSPPhysicalIOCardComponent::C_typeOrderTag(" TypeOrder=\"");
const juce::String XDSPPhysicalIOCardComponent::C_nameOverrideTag(" NameOverride=\"");

namespace
{
// Has to equal the IO type that XDSPNetworkPhysicalIOCardComponent passes to the base constructor,
// since the Dante label check is switched on by comparing the two.
constexpr int C_danteIOType = 2;
// The buffer step for relay and serial cards: slot 3 starts 2 x 4 = 8 buffers past the offset,
// even for a card with two channels.
constexpr unsigned int C_buffersPerSerialOrRelaySlot = 4;
// These bare names are used for reading, while the tags above, with a leading space and an opening
// quote, are used for writing. Each pair has to change together, or a saved value is no longer
// found on loading.
const char* const C_slotAttribute = "Slot";
const char* const C_pointsPerCardAttribute = "PointsPerCard";
const char* const C_typeOrderAttribute = "TypeOrder";
const char* const C_nameOverrideAttribute = "NameOverride";

/** "<name> S<slot>", as the cards that carry their slot are named. */
juce::String slotName(const juce::String& name, unsigned int slot)
{
    return name + " S" + juce::String(slot);
}
} // namespace

// ---- the card base ------------------------------------------------------------------------

bool XDSPPhysicalIOCardComponent::XisObjectAnInputCard(OrvaneObjectID id)
{
    // An ID that is not listed counts as an output card, unknown ones included. Of the analog
    // pair, for example, 65527 is listed and gives true, while 65526 falls to the default and
    // gives false. A new input card needs its ID here, or its type name and its resets follow the
    // output side.
    switch (static_cast<int>(id))
    {
        case 65507: case 65509: case 65511: case 65513: case 65515: case 65521: case 65523: case 65525: case 65527:
            return true;
        default:
            return false;
    }
}

void XDSPPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPModuleComponent::XobjectInitialize();
    m_inputCard = XisObjectAnInputCard(XgetObjectID());
}

void XDSPPhysicalIOCardComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDSPModuleComponent::XobjectClone(target, flag);
    auto* card = dynamic_cast<XDSPPhysicalIOCardComponent*>(target);
    // The base clone has already run on the target by now; a target that is no card is logged and
    // gets none of the fields below.
    if (card == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPPhysicalIOCardComponent::XobjectClone: Invalid object type!");
        return;
    }
    // The IO type is the class's: a clone target is made by the factory from the same ID.
    card->m_slot = m_slot;
    card->m_bufferOffset = m_bufferOffset;
    card->m_typeOrder = m_typeOrder;
    // Copied directly, without a layout. A later XsetCardSlotNumber with the same count therefore
    // sees no change and leaves the clone's points alone.
    card->m_pointsPerCard = m_pointsPerCard;
    card->m_cardTypeName = m_cardTypeName;
    card->m_nameOverride = m_nameOverride;
    card->m_inputCard = m_inputCard;
    // The source's module pointers are not carried over. Until XsetSystemModules is called on the
    // clone, its resets find no module and do nothing.
    card->XsetSystemModules(nullptr, nullptr, nullptr);
}

bool XDSPPhysicalIOCardComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDSPModuleComponent::XloadXMLAttribute(element))
        return false;
    m_slot = static_cast<unsigned int>(XCheckedNumber::XreadIntAttribute(*element, C_slotAttribute, 0));
    // Only the number is stored here; no points are laid out. When the schematic later passes the
    // same count to XsetCardSlotNumber, the points stay as they were loaded, and only a different
    // count lays them out again.
    m_pointsPerCard = static_cast<unsigned int>(XCheckedNumber::XreadIntAttribute(*element, C_pointsPerCardAttribute, 0));
    m_nameOverride = element->getStringAttribute(C_nameOverrideAttribute);
    m_typeOrder = static_cast<unsigned int>(XCheckedNumber::XreadIntAttribute(*element, C_typeOrderAttribute, 0));
    return true;
}

bool XDSPPhysicalIOCardComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // Each append runs only if the one before it succeeded. The user name is free text, so it is
    // converted for XML first; its tag already holds the opening quote, and only the closing one
    // is added here.
    return XDSPModuleComponent::XupdateXMLAttribute(stream, flag2, flag3)
           && XXMLUtility::XappendNumberAttribute(stream, C_slotNumberTag, m_slot)
           && XXMLUtility::XappendNumberAttribute(stream, C_pointsPerCardTag, m_pointsPerCard)
           && XXMLUtility::XappendText(stream, C_nameOverrideTag + XXMLUtility::XconvertTextForXML(m_nameOverride)
                                                   + XXMLUtility::C_squot)
           && XXMLUtility::XappendNumberAttribute(stream, C_typeOrderTag, m_typeOrder);
}

bool XDSPPhysicalIOCardComponent::XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* point,
                                                                              XComponent* origin, juce::String& label,
                                                                              juce::String& reason)
{
    const auto* io = dynamic_cast<XIO*>(point);
    // The Dante check comes first, and its refusal ends the method before the connectivity check
    // is asked. Other card kinds, and points that are no XIO, go straight to the connectivity
    // check.
    if (io != nullptr && m_ioType == C_danteIOType && ! XDSPIOPointRules::XcheckDanteOutputLabel(*this, *io, 4, label, reason))
        return false;
    return XDSPModuleComponent::XtriggerConnectivityComponentCheckLabelName(propagate, point, origin, label, reason);
}

bool XDSPPhysicalIOCardComponent::XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent* point,
                                                                                         XComponent* origin,
                                                                                         juce::String& label)
{
    // The point's position among the card's points of its direction and type.
    auto* io = dynamic_cast<XIO*>(point);
    int position = 0;
    // A point that cannot be placed on the card has no index on the device, so nothing is handed
    // over; the result is still true.
    if (io == nullptr || ! XDSPIOPointRules::XlocateOnSide(*this, *io, position))
        return true;

    // The index counts through the cards of this kind, not through the slots, so cards of other
    // kinds in between do not shift it. With type order 1, 4 points per card and position 2 it is
    // 1 x 4 + 2 = 6. This relies on the earlier cards of the kind having the same channel count.
    const int index = static_cast<int>(m_typeOrder * m_pointsPerCard) + position;
    XDSPIOPointRules::XhandLabelToDevice(*this, *io, m_ioType, index, origin, label);
    return true;
}

int XDSPPhysicalIOCardComponent::XgetModuleChannelOffset()
{
    // Slots count from 1, so a slot must have been set before this is asked. Slot 3 with 4
    // channels per card gives 2 x 4 = 8.
    return static_cast<int>((m_slot - 1) * m_pointsPerCard);
}

void XDSPPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    // The slot is stored before the count is tried, so it stays changed even when the count is
    // refused below. The kinds' overrides name the module for the new slot in either case.
    m_slot = slot;
    // Moving a card to another slot with the same channel count ends here, which keeps its
    // existing points.
    if (pointsPerCard == m_pointsPerCard)
        return;
    // The group count lays the points out again from the definition. The count is the card's
    // only once its points are: the buffer formulas and the labels count on both agreeing.
    if (! XsetNumberOfInGroup(static_cast<int>(pointsPerCard)))
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPPhysicalIOCardComponent::XsetCardSlotNumber: Cannot lay out "
                                      + juce::String(pointsPerCard) + " points");
        return;
    }
    m_pointsPerCard = pointsPerCard;
}

unsigned short XDSPPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int)
{
    XLogger::Xlog(XLOG_ERROR, "XDSPPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint: Not handled by child. Error!");
    return C_noBuffer;
}

int XDSPPhysicalIOCardComponent::XgetIOBehaviour() const
{
    return XDSPIOPointRules::XgetIOBehaviour(*this);
}

void XDSPPhysicalIOCardComponent::XsetInputPointLabel(int index, const juce::String& label)
{
    XDSPIOPointRules::XsetSidePointLabel(*this, true, index, label);
}

void XDSPPhysicalIOCardComponent::XsetOutputPointLabel(int index, const juce::String& label)
{
    XDSPIOPointRules::XsetSidePointLabel(*this, false, index, label);
}

// The card keeps plain pointers and never deletes them, so they have to be replaced or set to null
// before the modules go away. Null is accepted for each one: the resets skip a module that is not
// there.
void XDSPPhysicalIOCardComponent::XsetSystemModules(XDSPCompilableComponent* hardware, XDSPCompilableComponent* system,
                                                    XDSPCompilableComponent* cpu)
{
    m_hardware = hardware;
    m_system = system;
    m_cpu = cpu;
}

void XDSPPhysicalIOCardComponent::XgetSystemModules(XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system,
                                                    XDSPCompilableComponent*& cpu) const
{
    hardware = m_hardware;
    system = m_system;
    cpu = m_cpu;
}

void XDSPPhysicalIOCardComponent::xsetCardTypeName(const juce::String& input, const juce::String& output)
{
    // Reads the flag that the base XobjectInitialize sets; called before it, this would choose by
    // an old or default flag.
    m_cardTypeName = m_inputCard ? input : output;
}

unsigned short XDSPPhysicalIOCardComponent::xslotBuffer(unsigned int step, int pointIndex) const
{
    // With offset 100, slot 2, step 8 and point 3 the buffer is 100 + 8 + 3 = 111. The sum is
    // formed in unsigned int and then cut to 16 bits, so offset, slot and step together have to
    // stay within that range. The slot has to be 1 or higher.
    return static_cast<unsigned short>(m_bufferOffset + (m_slot - 1) * step + static_cast<unsigned int>(pointIndex));
}

unsigned short XDSPPhysicalIOCardComponent::xfixedBuffer(int pointIndex) const
{
    // With offset 100, point 3 is buffer 103 in whatever slot the card sits. Two such cards given
    // the same offset would name the same buffers.
    return static_cast<unsigned short>(m_bufferOffset + static_cast<unsigned int>(pointIndex));
}

void XDSPPhysicalIOCardComponent::xresetCardChannels(std::initializer_list<XDSPCompilableComponent*> modules) const
{
    // The range follows from the slot stored now. To reset the channels of a slot the card is
    // leaving, this has to run before XsetCardSlotNumber stores the new one. Slot 2 with 4 points
    // per card and a group count of 4 covers channels 4 to 7.
    const unsigned int first = (m_slot - 1) * m_pointsPerCard;
    // The length comes from the module's actual group count; a negative count is taken as 0, which
    // leaves the range empty.
    const unsigned int end = first + static_cast<unsigned int>(std::max(0, XgetNumberOfInGroup()));
    // Channel numbers are passed on as unsigned char, so they have to stay below 256.
    for (unsigned int channel = first; channel < end; ++channel)
        for (auto* module : modules)
            if (module != nullptr)
                module->XresetNoPresetValueParamToModule(static_cast<unsigned char>(channel));
}

// ---- audio --------------------------------------------------------------------------------

void XDSPAudioPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    // Set before the definition is looked up, so a card without a definition ends with type 0 and
    // an empty type name instead of values from an earlier initialisation.
    m_audioCardType = 0;
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr)
    {
        xsetCardTypeName(juce::String());
        return;
    }
    // IDs come in pairs, input and output, that share one audio type; the input flag then picks
    // which of the two names is kept. An ID outside the pairs keeps type 0 with a general name.
    switch (definition->XgetDefinitionID())
    {
        case 65527: case 65526: m_audioCardType = 0; xsetCardTypeName("Analog In", "Analog Out"); break;
        case 65515: case 65514: m_audioCardType = 1; xsetCardTypeName("AES/EBU In", "AES/EBU Out"); break;
        case 65513: case 65512: m_audioCardType = 2; xsetCardTypeName("USB In", "USB Out"); break;
        default: xsetCardTypeName("Input", "Output"); break;
    }
}

void XDSPAudioPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    // Indexed by m_audioCardType, so the order has to follow the numbers given in
    // XobjectInitialize. Type 1 in slot 3 becomes "AES/EBU Card S3"; a type outside 0 to 2 would
    // give "Card S3".
    static const char* const names[] = { "Analog Audio Card", "AES/EBU Card", "USB Card" };
    XsetName(slotName(m_audioCardType >= 0 && m_audioCardType <= 2 ? names[m_audioCardType] : "Card", slot));
}

void XDSPAudioPhysicalIOCardComponent::XresetSystemModuleParameters()
{
    // Channel by channel, the hardware module before the system module.
    if (XisInputCard())
        xresetCardChannels({ xhardwareModule(), xsystemModule() });
}

unsigned short XDSPAudioPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    // The step is this card's own channel count, so the buffers of neighbouring slots join without
    // gap or overlap when their cards have equal counts. With 8 channels, point 0 in slot 2 is
    // offset + 8.
    return xslotBuffer(XgetNumberOfPointsPerCard(), pointIndex);
}

// ---- control, logic, relay, serial ----------------------------------------------------------

void XDSPControlPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Control In", "Control Out");
}

void XDSPControlPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName(slotName("GPIO Voltage Card", slot));
}

unsigned short XDSPControlPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    // Uses the stored count, which XsetCardSlotNumber changes only after a successful layout, so a
    // refused count does not move the buffers through the step.
    return xslotBuffer(XgetNumberOfPointsPerCard(), pointIndex);
}

void XDSPLogicPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Logic In", "Logic Out");
}

void XDSPLogicPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName(slotName("GPIO Card", slot));
}

void XDSPLogicPhysicalIOCardComponent::XresetSystemModuleParameters()
{
    // The opposite side from audio cards: input cards reset nothing here, and the system module is
    // not involved.
    if (! XisInputCard())
        xresetCardChannels({ xhardwareModule() });
}

unsigned short XDSPLogicPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    return xslotBuffer(XgetNumberOfPointsPerCard(), pointIndex);
}

void XDSPRelayPhysicalOutputCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    // The one-name form ignores the input flag, as this kind has outputs only.
    xsetCardTypeName("Relay Out");
}

void XDSPRelayPhysicalOutputCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName(slotName("Relay Card", slot));
}

unsigned short XDSPRelayPhysicalOutputCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    // Point 1 in slot 2 is offset + 4 + 1. A point index of 4 or more would run into the buffers
    // of the next slot.
    return xslotBuffer(C_buffersPerSerialOrRelaySlot, pointIndex);
}

void XDSPSerialPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Serial In", "Serial Out");
}

void XDSPSerialPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    // The slot is left out of the name, so serial cards in different slots are named alike.
    XsetName("Serial");
}

unsigned short XDSPSerialPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    return xslotBuffer(C_buffersPerSerialOrRelaySlot, pointIndex);
}

int XDSPSerialPhysicalIOCardComponent::XgetModuleChannelOffset()
{
    // Each slot counts as one channel here, whatever the card's point count: slot 3 gives 2, where
    // the base formula with 4 points would give 8.
    return static_cast<int>(XgetCardSlotNumber()) - 1;
}

// ---- cards that ignore their slot -----------------------------------------------------------

void XDSPNetworkPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Dante In", "Dante Out");
}

void XDSPNetworkPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    // The slot plays no part in this card's name or buffers, but the base call is still needed: it
    // stores the channel count and lays the points out.
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName("Dante Card");
}

unsigned short XDSPNetworkPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    return xfixedBuffer(pointIndex);
}

void XDSPNetworkLogicPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Network Logic In", "Network Logic Out");
}

void XDSPNetworkLogicPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    // The base call is what applies a new channel count; the name that follows is the same for
    // every slot.
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName("Network Logic");
}

unsigned short XDSPNetworkLogicPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    return xfixedBuffer(pointIndex);
}

void XDSPNetworkControlPhysicalIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Network Control In", "Network Control Out");
}

void XDSPNetworkControlPhysicalIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName("Network Voltage");
}

unsigned short XDSPNetworkControlPhysicalIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    // Only the offset keeps this kind's buffers apart from those of other kinds, so it has to be
    // set before buffers are asked for.
    return xfixedBuffer(pointIndex);
}

// ---- action triggers ------------------------------------------------------------------------

void XDSPTriggerActionIOCardComponent::XobjectInitialize()
{
    XDSPPhysicalIOCardComponent::XobjectInitialize();
    xsetCardTypeName("Trigger Action");
}

void XDSPTriggerActionIOCardComponent::XsetCardSlotNumber(unsigned int slot, unsigned int pointsPerCard)
{
    XDSPPhysicalIOCardComponent::XsetCardSlotNumber(slot, pointsPerCard);
    XsetName("Action Trigger Module");
}

void XDSPTriggerActionIOCardComponent::XresetSystemModuleParameters()
{
    // The loop below covers all 64 trigger channels rather than the card's current count, so
    // channels the card had under a larger count are reset too. That is why xresetCardChannels,
    // which stops at the group count, is not used.
    if (XisInputCard() || xcpuModule() == nullptr)
        return;
    for (int channel = 0; channel < C_triggerChannels; ++channel)
        xcpuModule()->XresetNoPresetValueParamToModule(static_cast<unsigned char>(channel));
}

unsigned short XDSPTriggerActionIOCardComponent::XgetIOBufferForPhysicalPoint(int pointIndex)
{
    return xfixedBuffer(pointIndex);
}

bool XDSPTriggerActionIOCardComponent::XreConstructIOPointsFromDefinition()
{
    // The layout has to come first because the loop below starts at the group count it leaves.
    // With 16 channels after the layout, channels 16 to 63 are reset; with 64 the loop does not
    // run. A failed layout resets nothing.
    if (! XDSPPhysicalIOCardComponent::XreConstructIOPointsFromDefinition())
        return false;
    // The trigger channels the card no longer has go back to what presets leave them.
    if (! XisInputCard() && xcpuModule() != nullptr)
        for (int channel = std::max(0, XgetNumberOfInGroup()); channel < C_triggerChannels; ++channel)
            xcpuModule()->XresetNoPresetValueParamToModule(static_cast<unsigned char>(channel));
    return true;
}
