// The card modules of a current-platform DSP schematic and the labels of its IO points.
#include "compilable/XSchematicContainer.h"

#include "compilable/XDSPIOModuleComponent.h"
#include "compilable/XDSPPhysicalIOCardComponent.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <algorithm>

namespace
{
// Given as the card ID to either replace call, this value asks for the slot to be emptied. It is
// tested before the platform check and before the caller's own slot check.
constexpr OrvaneObjectID C_noCard = 9999999;
// Highest slot of the ordinary range. Slots 31 to 34 lie outside it and are tested on their own
// wherever they are allowed.
constexpr unsigned int C_maxSlot = 24;

void logError(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
}

// Slot 32 is left out because XreplaceCardModuleToSchematic places cards there. The two replace
// calls therefore accept separate sets of slots for placing a card.
bool isNetworkSlot(unsigned int slot)
{
    return slot == 31 || slot == 33 || slot == 34;
}

/** A slot the card operations take: 0 to 24 and 31 to 34. */
bool isCardSlot(unsigned int slot)
{
    // Slots 25 to 30 fail both halves and are refused. The slot is unsigned, so the first half
    // needs no lower bound.
    return slot <= C_maxSlot || (slot >= 31 && slot <= 34);
}

} // namespace

/** Where the cards already in the schematic sit, by side. */
struct XCardLayout
{
    // These flags must be read before the coordinates: until a side has counted a card, its X and
    // bottom are plain zeros and not a position.
    bool hasInput = false;
    bool hasOutput = false;
    // Inputs keep the leftmost X and the lowest bottom edge seen, so a new input card can line up
    // under the existing column.
    int inputX = 0;
    int inputBottom = 0;
    // Outputs mirror the inputs: the rightmost X is kept, since their column stands at the right
    // of the schematic.
    int outputX = 0;
    int outputBottom = 0;

    // Widens the layout of the card's side by one card. The result does not depend on the order in
    // which cards are counted.
    void count(const XDSPPhysicalIOCardComponent& card)
    {
        // The height is worked out from the points, 10 for each plus 45: 8 points give 125 before
        // snapping to the grid. The component's own height wins when it is larger, so the next
        // card is not placed over this one.
        int height = static_cast<int>(card.XgetNumberOfPointsPerCard()) * 10 + 45;
        XUtility::XsnapToHigherGrid(height);
        height = std::max(height, card.XgetComponentHeight());
        const int bottom = card.XgetComponentY() + height;

        if (card.XisInputCard())
        {
            // The first card of a side sets the values outright. Taking the minimum with the
            // initial 0 would pin the input column to X 0.
            inputX = hasInput ? std::min(inputX, card.XgetComponentX()) : card.XgetComponentX();
            inputBottom = hasInput ? std::max(inputBottom, bottom) : bottom;
            hasInput = true;
        }
        else
        {
            outputX = hasOutput ? std::max(outputX, card.XgetComponentX()) : card.XgetComponentX();
            outputBottom = hasOutput ? std::max(outputBottom, bottom) : bottom;
            hasOutput = true;
        }
    }
};

// Returns a new array in child order, so a caller may remove children while walking it. The cards
// stay owned by the schematic, and a pointer must not be used after its card is removed.
juce::Array<XDSPPhysicalIOCardComponent*> XSchematicContainer::xcardModules() const
{
    juce::Array<XDSPPhysicalIOCardComponent*> cards;

    for (auto* child : XgetAllChildrenArray())
        if (auto* card = dynamic_cast<XDSPPhysicalIOCardComponent*>(child))
            cards.add(card);

    return cards;
}

// Hands each card the schematic's present hardware, system and CPU modules, the same three that
// xplaceCard gives to a new card.
void XSchematicContainer::xupdateCardSystemModules()
{
    for (auto* card : xcardModules())
        card->XsetSystemModules(m_hardwareModule.get(), m_systemModule.get(), m_cpuModule.get());
}

// The five counts have no bearing on the result: the offset follows from the class of the card
// alone.
void XSchematicContainer::xupdatePhysicalIOCardIOBufferPosition(unsigned short, unsigned short, unsigned short, unsigned short,
                                                                unsigned short)
{
    for (auto* card : xcardModules())
    {
        // A card that matches none of the classes below gets offset 0, which also overwrites an
        // offset set earlier.
        unsigned short offset = 0;

        if (dynamic_cast<XDSPNetworkPhysicalIOCardComponent*>(card) != nullptr
            || dynamic_cast<XDSPNetworkLogicPhysicalIOCardComponent*>(card) != nullptr)
            offset = 64;
        else if (dynamic_cast<XDSPNetworkControlPhysicalIOCardComponent*>(card) != nullptr)
            offset = 320;
        else if (dynamic_cast<XDSPTriggerActionIOCardComponent*>(card) != nullptr)
            offset = 128;
        else if (dynamic_cast<XDSPControlPhysicalIOCardComponent*>(card) != nullptr)
            offset = 256;

        card->XsetInOutIOBufferOffset(offset);
    }
}

// The counts are crossed: behaviour 0 takes b as its physical inputs and behaviour 1 takes a as
// its physical outputs. With a = 8 and b = 4, an input module gets 4 and an output module 8.
// Modules of another IO type or behaviour keep their counts.
void XSchematicContainer::xapplyAvailablePhysicalIO(int ioType, int a, int b)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XDSPIOModuleComponent*>(child))
            if (static_cast<int>(module->XgetIOType()) == ioType)
            {
                if (module->XgetIOBehaviour() == 0)
                    module->XsetNumberOfPhysicalInput(b);
                else if (module->XgetIOBehaviour() == 1)
                    module->XsetNumberOfPhysicalOutput(a);
            }
}

bool XSchematicContainer::xisDSPIOModule(const XBaseObject* object)
{
    // A null object gives false, because dynamic_cast of a null pointer yields null.
    return dynamic_cast<const XDSPIOModuleComponent*>(object) != nullptr;
}

// ---- point labels ---------------------------------------------------------------------------------

namespace
{
/** Labels a point of a module whose direction is the other one than asked: asked for an input
    (behaviour 0), a source module's output takes it; asked for an output, a sink's input. */
template <class Module>
bool labelOpposite(Module& module, OrvaneIOBehavior behaviour, int index, const juce::String& label)
{
    // A module with the same direction as the one asked for, or with some other behaviour, gives
    // false and stays unlabelled, so that the caller can go on to the next candidate.
    const int own = module.XgetIOBehaviour();

    if (behaviour == OrvaneIOBehavior_Input && own == 1)
        module.XsetOutputPointLabel(index, label);
    else if (behaviour == OrvaneIOBehavior_Output && own == 0)
        module.XsetInputPointLabel(index, label);
    else
        return false;

    return true;
}
} // namespace

// Only the first child with the right IO type and the opposite direction is labelled. The index
// goes to it unchanged, and nothing is reported when no module fits.
void XSchematicContainer::XsetIOModulePointLabel(int ioType, OrvaneIOBehavior behaviour, int index, const juce::String& label)
{
    if (m_dspType != OrvaneDSPType_Pellanor)
    {
        logError("XSchematicContainer::XsetIOModulePointLabel: Invalid Schematic type");
        return;
    }

    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XDSPIOModuleComponent*>(child))
            if (static_cast<int>(module->XgetIOType()) == ioType && labelOpposite(*module, behaviour, index, label))
                return;
}

// Here the index counts points across all cards of one type and direction, so the card holding the
// point has to be found first.
void XSchematicContainer::XsetPhysicalIOCardModulePointLabel(int ioType, OrvaneIOBehavior behaviour, int index,
                                                             const juce::String& label)
{
    if (m_dspType != OrvaneDSPType_Dravik)
    {
        logError("XSchematicContainer::XsetPhysicalIOCardModulePointLabel: Invalid Schematic type");
        return;
    }

    for (auto* card : xcardModules())
    {
        // Trigger action cards are passed over even when their IO type matches.
        if (static_cast<int>(card->XgetIOType()) != ioType || dynamic_cast<XDSPTriggerActionIOCardComponent*>(card) != nullptr)
            continue;

        const unsigned int slot = card->XgetCardSlotNumber();

        // Cards in these slots are not numbered by xreOrderCardModulesInSchematic, so the index is
        // taken as the point on the card itself.
        if (slot >= 31 && slot <= 34)
        {
            if (labelOpposite(*card, behaviour, index, label))
                return;
            continue;
        }

        const int points = static_cast<int>(card->XgetNumberOfPointsPerCard());
        // The card with order number n covers n * points up to (n + 1) * points - 1. With 8
        // points, order number 2 covers 16 to 23, and index 19 becomes point 3 of that card. This
        // relies on the order numbers being up to date after a card change.
        const int first = static_cast<int>(card->XgetCardOrderNumberOfThisType()) * points;

        // Inputs and outputs are numbered separately, so an input card and an output card can
        // cover the same index. labelOpposite then picks the one with the wanted direction.
        if (index >= first && index < first + points && labelOpposite(*card, behaviour, index - first, label))
            return;
    }
}

// ---- card modules ---------------------------------------------------------------------------------

bool XSchematicContainer::XgetCardModuleDetail(unsigned int slot, OrvaneObjectID& id, bool& inputCard, unsigned int& pointsPerCard,
                                               int& x, int& y)
{
    if (m_dspType != OrvaneDSPType_Dravik)
    {
        logError("XSchematicContainer::XgetCardModuleDetail: Not supported for NON Dravik system. Abort!");
        return false;
    }

    if (! isCardSlot(slot))
    {
        logError("XSchematicContainer::XgetCardModuleDetail: Slot number larger than system max slot " + juce::String(slot));
        return false;
    }

    // The first card in child order answers, so a slot with an input and an output card reports
    // just one of them. The reference arguments are written only when the result is true.
    for (auto* card : xcardModules())
        if (card->XgetCardSlotNumber() == slot)
        {
            id = card->XgetObjectID();
            inputCard = card->XisInputCard();
            pointsPerCard = card->XgetNumberOfPointsPerCard();
            x = card->XgetComponentX();
            y = card->XgetComponentY();
            return true;
        }

    // An empty slot is a normal answer and, unlike the refusals above, leaves no log line.
    return false;
}

XDSPPhysicalIOCardComponent* XSchematicContainer::xplaceCard(OrvaneObjectID id, unsigned int slot, unsigned int channels, int x, int y)
{
    // The unique_ptr holds the new object until its class is known. If the ID makes something
    // other than a card, the object is destroyed on the early return.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, this, nullptr));
    auto* card = dynamic_cast<XDSPPhysicalIOCardComponent*>(made.get());

    if (card == nullptr)
        return nullptr;

    // Ownership is given up here because the card is about to become a child of the schematic. Its
    // slot, position and system modules are set before XaddChild, so it joins the children
    // complete.
    made.release();
    card->XsetCardSlotNumber(slot, channels);
    card->XsetComponentPosition(x, y);
    card->XsetSystemModules(m_hardwareModule.get(), m_systemModule.get(), m_cpuModule.get());
    XaddChild(card);
    return card;
}

bool XSchematicContainer::xplaceCards(OrvaneObjectID id, OrvaneObjectID outputID, unsigned int slot, unsigned int channels,
                                      bool input, bool matched, int matchX, int matchY, const XCardLayout& layout)
{
    // Without an earlier output card, the column starts 150 left of the container's right edge: a
    // width of 1000 gives X 850, at Y 40.
    const int outputX = layout.hasOutput ? layout.outputX : XgetContainerWidth() - 150;
    const int outputY = layout.hasOutput ? layout.outputBottom + 10 : 40;
    int x = matchX;
    int y = matchY;

    // A match means that a card of the same direction was in the slot, and the new card takes over
    // its position. Otherwise it goes 10 below the lowest card of its side, or to X 10, Y 40 for
    // the first input.
    if (! matched)
    {
        x = input ? (layout.hasInput ? layout.inputX : 10) : outputX;
        y = input ? (layout.hasInput ? layout.inputBottom + 10 : 40) : outputY;
    }

    if (xplaceCard(id, slot, channels, x, y) == nullptr)
        return false;

    // The second card shares the slot and the channel count, but goes to the output column even
    // when the first card took over a matched position.
    if (outputID != C_noObjectID)
        xplaceCard(outputID, slot, channels, outputX, outputY);

    return true;
}

// Shared opening of both replace calls. When done comes back true, the returned value is the
// caller's final result; when it is false, the caller must go on and ignore the value. The method
// name is used only in the log line.
bool XSchematicContainer::xremoveOrRefuseCard(OrvaneObjectID id, unsigned int slot, const char* method, bool& done)
{
    done = true;

    // No card: the slot is emptied.
    if (id == C_noCard)
    {
        // An empty slot, an invalid slot or another platform ends here with false, and no
        // renumbering is needed because nothing was removed.
        if (! xclearCardModuleFromSchematic(slot))
            return false;
        // Removal moves up the cards behind it: audio inputs in slots 1, 2 and 3 have order
        // numbers 0, 1 and 2, and without slot 1 the other two become 0 and 1.
        xreOrderCardModulesInSchematic();
        return true;
    }

    if (m_dspType != OrvaneDSPType_Dravik)
    {
        logError(juce::String("XSchematicContainer::") + method + ": Not supported for NON Dravik system. Abort!");
        return false;
    }

    done = false;
    return false;
}

bool XSchematicContainer::XreplaceCardModuleToSchematic(OrvaneObjectID id, unsigned int slot, unsigned int channels)
{
    const bool input = XDSPPhysicalIOCardComponent::XisObjectAnInputCard(id);
    bool done = false;

    // The initialiser runs before the condition, so done already holds the answer of the call when
    // it is tested.
    if (const bool result = xremoveOrRefuseCard(id, slot, "XreplaceCardModuleToSchematic", done); done)
        return result;

    // Slots 31, 33 and 34 are refused here; they belong to XreplaceNetworkCardModuleToSchematic.
    if (slot > C_maxSlot && slot != 32)
    {
        logError("XSchematicContainer::XreplaceCardModuleToSchematic: Slot number larger than system max slot " + juce::String(slot));
        return false;
    }

    XCardLayout layout;
    bool matched = false;
    int x = 0;
    int y = 0;

    // Positions must be read before the slot is cleared below, since clearing removes the very
    // card whose place is to be kept.
    for (auto* card : xcardModules())
    {
        // The direction has to match as well as the slot. An input card replacing an output card
        // does not inherit a position on the output side.
        if (card->XgetCardSlotNumber() == slot && card->XisInputCard() == input)
        {
            matched = true;
            x = card->XgetComponentX();
            y = card->XgetComponentY();
            break;
        }
        layout.count(*card);
    }

    // Clears cards of both directions from the slot. The result is ignored because false is also
    // the answer for a slot that was empty, which is normal for a first placement.
    xclearCardModuleFromSchematic(slot);
    const bool placed = xplaceCards(id, id == 65507 ? 65506 : C_noObjectID, slot, channels, input, matched, x, y, layout);
    // Runs even when placing failed, because the clearing may already have changed which cards are
    // left to number.
    xreOrderCardModulesInSchematic();
    return placed;
}

bool XSchematicContainer::XreplaceNetworkCardModuleToSchematic(OrvaneObjectID id, unsigned int slot, unsigned int channels)
{
    const bool input = XDSPPhysicalIOCardComponent::XisObjectAnInputCard(id);
    bool done = false;

    if (const bool result = xremoveOrRefuseCard(id, slot, "XreplaceNetworkCardModuleToSchematic", done); done)
        return result;

    if (! isNetworkSlot(slot))
    {
        logError("XSchematicContainer::XreplaceNetworkCardModuleToSchematic: Invalid slot number for network IO slots" + juce::String(slot));
        return false;
    }

    XCardLayout layout;
    XDSPPhysicalIOCardComponent* slotInput = nullptr;
    XDSPPhysicalIOCardComponent* slotOutput = nullptr;

    for (auto* card : xcardModules())
    {
        if (slotInput != nullptr && slotOutput != nullptr)
            break;

        // Cards of the slot itself stay out of the layout. The conditional expression picks which
        // of the two pointers is assigned, by the direction of the card.
        if (card->XgetCardSlotNumber() == slot)
            (card->XisInputCard() ? slotInput : slotOutput) = card;
        else
            layout.count(*card);
    }

    if (slotInput != nullptr || slotOutput != nullptr)
    {
        // The slot keeps its cards; only the channel count follows.
        for (auto* card : { slotInput, slotOutput })
            if (card != nullptr)
            {
                card->XsetNumberOfInGroup(static_cast<int>(channels));
                card->XinvokeDataModelUpdatedCallback();
            }
    }
    else
    {
        // Three IDs bring a second card with them, each with the ID one lower: 65525 brings 65524.
        // Any other ID is placed alone.
        const OrvaneObjectID second = id == 65525 ? 65524 : id == 65511 ? 65510 : id == 65509 ? 65508 : C_noObjectID;
        // This branch is reached only when the slot held no card, so the loop above never stopped
        // early and the layout covers every card. The two zeros are not used without a match.
        if (! xplaceCards(id, second, slot, channels, input, false, 0, 0, layout))
            return false;
    }

    xreOrderCardModulesInSchematic();
    return true;
}

bool XSchematicContainer::XclearAllCardModuleFromSchematic()
{
    for (unsigned int slot = 1; slot <= C_maxSlot; ++slot)
        xclearCardModuleFromSchematic(slot);

    for (unsigned int slot : { 31u, 33u, 34u })
        xclearCardModuleFromSchematic(slot);

    // The returned value speaks for slot 32 alone; the results of the other slots are dropped.
    return xclearCardModuleFromSchematic(32);
}

bool XSchematicContainer::xclearCardModuleFromSchematic(unsigned int slot)
{
    if (m_dspType != OrvaneDSPType_Dravik)
    {
        logError("XSchematicContainer::xclearCardModuleFromSchematic: Not supported for NON Dravik system. Abort!");
        return false;
    }

    if (! isCardSlot(slot))
    {
        logError("XSchematicContainer::xclearCardModuleFromSchematic: Slot number larger than system max slot " + juce::String(slot));
        return false;
    }

    // The cards are collected first, so the children change only after the search is over.
    juce::Array<XDSPPhysicalIOCardComponent*> inSlot;

    for (auto* card : xcardModules())
        if (card->XgetCardSlotNumber() == slot)
            inSlot.add(card);

    for (auto* card : inSlot)
    {
        // Parameters are reset and wires cut while the card is still a child. The pointer is not
        // touched after XremoveChild.
        card->XresetSystemModuleParameters();
        card->XdisconnectComponent();
        XremoveChild(card);
    }

    // True only if a card was removed. An empty slot gives the same false as a refused one, but
    // without a log line.
    return ! inSlot.isEmpty();
}

void XSchematicContainer::xreOrderCardModulesInSchematic()
{
    if (m_dspType != OrvaneDSPType_Dravik)
    {
        logError("XSchematicContainer::xreOrderCardModulesInSchematic: Invalid Schematic type");
        return;
    }

    // Index 0 counts inputs and index 1 outputs. Counting starts at 0, so the first card of a kind
    // covers the points from index 0 in the label lookup.
    unsigned int audio[2] = {};
    unsigned int logic[2] = {};
    unsigned int control[2] = {};
    const auto cards = xcardModules();

    // Numbers follow the slots, not the order of the children: audio inputs added to slot 5 and
    // then slot 2 get 1 and 0. Cards in slots 31 to 34 are not visited and keep the number they
    // have.
    for (unsigned int slot = 1; slot <= C_maxSlot; ++slot)
        for (auto* card : cards)
        {
            if (card->XgetCardSlotNumber() != slot)
                continue;

            const int side = card->XisInputCard() ? 0 : 1;

            // The first matching class decides the counter, and each card raises one counter at
            // most.
            if (dynamic_cast<XDSPAudioPhysicalIOCardComponent*>(card) != nullptr)
                card->XsetCardOrderNumberOfThisType(audio[side]++);
            else if (dynamic_cast<XDSPLogicPhysicalIOCardComponent*>(card) != nullptr)
                card->XsetCardOrderNumberOfThisType(logic[side]++);
            else if (dynamic_cast<XDSPControlPhysicalIOCardComponent*>(card) != nullptr)
                card->XsetCardOrderNumberOfThisType(control[side]++);
            // Relay output cards count among the logic outputs.
            else if (dynamic_cast<XDSPRelayPhysicalOutputCardComponent*>(card) != nullptr)
                card->XsetCardOrderNumberOfThisType(logic[1]++);
            else if (dynamic_cast<XDSPNetworkPhysicalIOCardComponent*>(card) != nullptr
                     || dynamic_cast<XDSPNetworkLogicPhysicalIOCardComponent*>(card) != nullptr
                     || dynamic_cast<XDSPNetworkControlPhysicalIOCardComponent*>(card) != nullptr)
                card->XsetCardOrderNumberOfThisType(0);
        }
}
