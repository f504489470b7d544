/*
 * Keeps the cards fitted to a device and turns them into the component's input and output points.
 * A card is named by the device definition, the XML or an edit, looked up as a board definition by
 * name or ID, and built from that board. XreConstructIOPointsFromDefinition then lays out the
 * points of the cards type by type, reusing existing points where they fit. Edits that rebuild
 * change a card or a count first and put the old one back when the rebuild refuses. Loading goes
 * in the order names, cards, counts, points, because each step reads what the one before it set.
 * The change hooks run only after a successful rebuild.
 */
#include "model/XCardConnectivityComponent.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>

namespace
{
// Limit for each side separately, inputs and outputs. In/out points count as inputs wherever this
// limit is applied.
constexpr int C_maxPoints = XIO::C_maxPointsPerSide;
constexpr int C_fixedGroup = 3;

// Message texts of the card checks and the master-card edits.
constexpr int C_unsupportedCardsText = 383;
constexpr int C_removeCardsQuestion = 384;
constexpr int C_danteCardModifiedText = 429;
constexpr int C_analogInputLimitText = 412;
constexpr int C_analogOutputLimitText = 413;
constexpr int C_analogLimitEndText = 414;
constexpr int C_tooManyInputsText = 192;
constexpr int C_tooManyOutputsText = 193;

// Property IDs of the card configuration.
constexpr int C_firstSlotProperty = 114;
// Slot properties form one unbroken range, so ID minus first ID is the slot. The range is tested
// before the single IDs below, so it must end before 162, which leaves room for at most 48 slots.
constexpr int C_lastSlotProperty = C_firstSlotProperty + XCardConnectivityComponent::C_slotCount - 1;
constexpr int C_danteOptionProperty = 162;
constexpr int C_dantePointsProperty = 184;
constexpr int C_networkLogicPointsProperty = 185;
constexpr int C_networkControlPointsProperty = 186;

/** A master-card count offered as a property (value = count + 1). */
struct MasterProperty
{
    int id;
    OrvaneIOCardAvailableType type;
    OrvaneIOBehavior behavior;
    bool offered;      // 100 is applied but never offered
    bool danteMaster;  // offered only on a Dante-master device
};

constexpr MasterProperty C_masterProperties[] = {
    { 96, OrvaneIOCardAvailableType_Network, OrvaneIOBehavior_InputOutput, true, false },
    { 97, OrvaneIOCardAvailableType_RS232, OrvaneIOBehavior_InputOutput, true, false },
    { 98, OrvaneIOCardAvailableType_RS485, OrvaneIOBehavior_InputOutput, true, false },
    { 99, OrvaneIOCardAvailableType_POT, OrvaneIOBehavior_InputOutput, true, false },
    { 100, OrvaneIOCardAvailableType_USB, OrvaneIOBehavior_InputOutput, false, false },
    { 101, OrvaneIOCardAvailableType_Audio, OrvaneIOBehavior_Input, true, false },
    { 102, OrvaneIOCardAvailableType_Audio, OrvaneIOBehavior_Output, true, false },
    { 103, OrvaneIOCardAvailableType_Logic, OrvaneIOBehavior_Input, true, false },
    { 104, OrvaneIOCardAvailableType_Logic, OrvaneIOBehavior_Output, true, false },
    { 105, OrvaneIOCardAvailableType_Control, OrvaneIOBehavior_Input, true, false },
    { 106, OrvaneIOCardAvailableType_Control, OrvaneIOBehavior_Output, true, false },
    { 107, OrvaneIOCardAvailableType_Dante, OrvaneIOBehavior_Input, true, true },
    { 108, OrvaneIOCardAvailableType_Dante, OrvaneIOBehavior_Output, true, true },
};

// Returns null for an ID outside the table. XupdatePropertyAttributes uses that to pass the ID on
// to the slot and option properties.
const MasterProperty* masterProperty(int id)
{
    for (const auto& property : C_masterProperties)
        if (property.id == id)
            return &property;
    return nullptr;
}

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

// Slots count from 0 here, while the points and the slot hook carry slot + 1.
bool isSlot(int slot)
{
    return slot >= 0 && slot < XCardConnectivityComponent::C_slotCount;
}

/** The name listed at the position of the description (exact case), or false. */
bool listedChoice(const juce::StringArray& names, const juce::StringArray& descriptions, const juce::String& description,
                  juce::String& name)
{
    // With two equal descriptions the first one decides, so descriptions in a list have to differ
    // for each card to be selectable.
    const int position = descriptions.indexOf(description);

    // The two lists may differ in length. StringArray gives an empty string for an index past its
    // end, and the callers take an empty name as "no card", so without this test a bad position
    // would empty the slot instead of being refused.
    if (position < 0 || position >= names.size())
        return false;

    name = names[position];
    return true;
}

/** An unsigned count attribute, or the default when absent. */
juce::uint32 unsignedAttribute(const juce::XmlElement* element, const char* name, juce::uint32 absent)
{
    if (! element->hasAttribute(name))
        return absent;

    // The cast keeps the low 32 bits: a value of -1 becomes 4294967295, which xclampedCount later
    // brings down to the card's maximum.
    return static_cast<juce::uint32>(XCheckedNumber::XreadInt64(element->getStringAttribute(name)));
}

// Direction order within one card and type. Inputs and in/outs share the input list, so the inputs
// of a card come before its in/outs there. Old points are matched by position, so another order
// would replace points instead of keeping them.
constexpr OrvaneIOBehavior C_runOrder[] = { OrvaneIOBehavior_Input, OrvaneIOBehavior_InputOutput, OrvaneIOBehavior_Output };
} // namespace

XCardConnectivityComponent::~XCardConnectivityComponent() = default;

// Null both when no definition is cached and when the cached one is of another class. The callers
// then act as for a device without card rules.
const XDravikDeviceDefinition* XCardConnectivityComponent::xdeviceDefinition() const
{
    return dynamic_cast<const XDravikDeviceDefinition*>(XgetObjectDefinitionCache());
}

// Null when the name is unknown or belongs to something other than an IO board. The board is
// borrowed from the library; nothing here deletes it.
XIOBoardDefinition* XCardConnectivityComponent::xfindBoard(const juce::String& name)
{
    return dynamic_cast<XIOBoardDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(name));
}

XIOBoardDefinition* XCardConnectivityComponent::xfindBoard(OrvaneObjectID id)
{
    return dynamic_cast<XIOBoardDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(id)));
}

// The board must not be null. The result is null when the object made for the board's ID is no IO
// card.
std::unique_ptr<XDeviceIOCard> XCardConnectivityComponent::xbuildCard(XIOBoardDefinition* board, XBaseObject* parent)
{
    // Held through the base type first, so an object that fails the cast below is deleted on
    // return.
    std::unique_ptr<XBaseObject> made(
        XBaseObject::XcreateObject(static_cast<OrvaneObjectID>(board->XgetDefinitionID()), parent, board));
    auto* card = dynamic_cast<XDeviceIOCard*>(made.get());

    if (card == nullptr)
        return nullptr;

    // Given up only once the cast has succeeded, so exactly one pointer owns the object at the
    // end.
    made.release();
    return std::unique_ptr<XDeviceIOCard>(card);
}

// ---- initialisation -----------------------------------------------------------------------------

void XCardConnectivityComponent::XobjectInitialize()
{
    // Cards, names and counts are emptied before anything is built, so a repeated call starts from
    // the same state as the first.
    m_masterCard.reset();
    m_danteMaster = false;

    for (int slot = 0; slot < C_slotCount; ++slot)
    {
        m_slotNames[static_cast<size_t>(slot)].clear();
        m_slotCards[static_cast<size_t>(slot)].reset();
    }

    for (auto& option : m_options)
        option = OptionCard();

    // The table is filled as one flat run of IO types times three directions.
    std::fill(&m_pointCounts[0][0], &m_pointCounts[0][0] + XIO::C_IOTypeCount * 3, 0);

    XConnectivityComponent::XobjectInitialize();

    const auto* definition = xdeviceDefinition();

    if (definition == nullptr)
    {
        logError("XCardConnectivityComponent::XobjectInitialize: Cannot obtain Device Definition for ID :" + juce::String(XgetObjectID()));
    }
    else
    {
        // An empty name means the device has no master card and is no error. Only a name without a
        // board is logged.
        if (const juce::String& name = definition->XgetMasterIOCardTypeName(); name.isNotEmpty())
        {
            if (auto* board = xfindBoard(name))
                m_masterCard = xbuildCard(board, this);
            else
                logError("XCardConnectivityComponent::XobjectInitialize: Unknown master card definition :" + name);
        }

        // A device with the Dante option starts without a Dante card; one without it has the
        // fixed Dante card of its rate.
        if (! definition->XisDanteOptionAvailable())
            m_options[Option_Dante].name = definition->XgetDanteDefaultCardName(XgetComponentSamplingRate());

        if (definition->XisNetworkGPIOAvailable())
        {
            // Paired with the options by position: k = 0 is network logic, k = 1 network control.
            // The two enumerators must therefore stay next to each other in this order.
            const juce::String* names[] = { &definition->XgetNetworkLogicCardName(), &definition->XgetNetworkControlCardName() };

            for (int k = 0; k < 2; ++k)
            {
                auto& option = m_options[static_cast<size_t>(Option_NetworkLogic + k)];
                option.name = *names[k];

                if (auto* board = option.name.isNotEmpty() ? xfindBoard(option.name) : nullptr)
                    option.card = xbuildCard(board, this);
            }
        }

        if (definition->XisIOCardConfigurable())
        {
            // The definition may name more slots than the arrays hold, so the smaller number
            // bounds the loop.
            const int slots = std::min(definition->XgetDeviceMaxIOSlots(), static_cast<int>(C_slotCount));

            for (int slot = 0; slot < slots; ++slot)
            {
                const juce::String& name = definition->XgetIOCardTypeName(slot);

                if (name.isEmpty())
                    continue;

                // Stored before the lookup, so a name without a board is kept: XgetOptionCardName
                // still returns it and XupdateXMLAttribute still writes it.
                m_slotNames[static_cast<size_t>(slot)] = name;

                if (auto* board = xfindBoard(name))
                    m_slotCards[static_cast<size_t>(slot)] = xbuildCard(board, this);
                else
                    logError("XCardConnectivityComponent::XobjectInitialize: Unknown IO card definition :" + name
                             + " for IO Slot #:" + juce::String(slot));
            }
        }
    }

    // Builds the fixed Dante card, for which only the name was set above.
    xreGenerateIOOptionCardObject();
}

void XCardConnectivityComponent::xreGenerateIOOptionCardObject()
{
    static const char* const unknownTexts[Option_Count] = {
        "XCardConnectivityComponent::xreGenerateIOOptionCardObject: Unknown dante option card definition :",
        "XCardConnectivityComponent::xreGenerateIOOptionCardObject: Unknown network logic option card definition :",
        "XCardConnectivityComponent::xreGenerateIOOptionCardObject: Unknown network control option card definition :"
    };

    // Options come before slots. For each, a name without a board is logged and leaves the place
    // without a card, and the loop goes on to the next.
    for (int k = 0; k < Option_Count; ++k)
    {
        auto& option = m_options[static_cast<size_t>(k)];
        option.minimum = 0;
        option.maximum = 0;

        if (option.name.isEmpty() || option.card != nullptr)
            continue;

        if (auto* board = xfindBoard(option.name))
        {
            option.card = xbuildCard(board, this);

            if (option.card != nullptr)
            {
                // Kept as unsigned values, the type of the point count they are compared with.
                option.minimum = static_cast<juce::uint32>(option.card->XgetMinNumberOfPoints());
                option.maximum = static_cast<juce::uint32>(option.card->XgetNumberOfPoints());
            }
        }
        else
        {
            logError(unknownTexts[k] + option.name);
        }
    }

    for (int slot = 0; slot < C_slotCount; ++slot)
    {
        const auto& name = m_slotNames[static_cast<size_t>(slot)];
        auto& card = m_slotCards[static_cast<size_t>(slot)];

        if (name.isEmpty() || card != nullptr)
            continue;

        if (auto* board = xfindBoard(name))
            card = xbuildCard(board, this);
        else
            logError("XCardConnectivityComponent::xreGenerateIOOptionCardObject: Unknown IO card definition :" + name
                     + " for IO Slot #:" + juce::String(slot));
    }
}

void XCardConnectivityComponent::XobjectClone(XBaseObject* target, bool flag)
{
    // Cards are copied as new objects belonging to the target; names, counts and limits are copied
    // as values. No card is shared between the two components.
    if (auto* component = dynamic_cast<XCardConnectivityComponent*>(target))
    {
        // A card of the target is replaced only by a card this component has.
        const auto cloneCard = [component, flag](const std::unique_ptr<XDeviceIOCard>& from, std::unique_ptr<XDeviceIOCard>& into) {
            if (from == nullptr)
                return;

            // The copy is made from the object ID without a board; its content comes from the
            // card's own XobjectClone just below.
            std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(from->XgetObjectID(), component, nullptr));

            if (auto* card = dynamic_cast<XDeviceIOCard*>(made.get()))
            {
                from->XobjectClone(card, flag);
                // The new card is filled before it replaces the old one. If the object is no IO
                // card, it is deleted here and the target keeps the card it had.
                made.release();
                into.reset(card);
            }
        };

        component->m_danteMaster = m_danteMaster;
        cloneCard(m_masterCard, component->m_masterCard);

        for (int k = 0; k < Option_Count; ++k)
        {
            const auto& from = m_options[static_cast<size_t>(k)];
            auto& into = component->m_options[static_cast<size_t>(k)];
            into.name = from.name;
            cloneCard(from.card, into.card);
            into.points = from.points;
            into.minimum = from.minimum;
            into.maximum = from.maximum;
        }

        for (size_t slot = 0; slot < C_slotCount; ++slot)
        {
            component->m_slotNames[slot] = m_slotNames[slot];

            // Unlike the master and option cards, an empty slot here also empties the target's
            // slot, so that the card agrees with the slot name copied just before.
            if (m_slotCards[slot] != nullptr)
                cloneCard(m_slotCards[slot], component->m_slotCards[slot]);
            else
                component->m_slotCards[slot].reset();
        }

        // No rebuild runs in this method, so the count table is carried over as it stands.
        std::copy(&m_pointCounts[0][0], &m_pointCounts[0][0] + XIO::C_IOTypeCount * 3, &component->m_pointCounts[0][0]);
    }
    else
    {
        logError("XCardConnectivityComponent::XobjectClone: Invalid object type!");
    }

    // Runs even when the target was of the wrong class and the error above was logged.
    XConnectivityComponent::XobjectClone(target, flag);
}

// ---- building the points ----------------------------------------------------------------------------

juce::uint32 XCardConnectivityComponent::xclampedCount(const OptionCard& option)
{
    // A count without a card has no limits to be held to and passes through unchanged. A loaded
    // count therefore survives the rebuild, and a save, while the card is absent.
    if (option.card == nullptr)
        return option.points;

    // Read from the card itself, because option.minimum and option.maximum are filled only by the
    // call that builds the card.
    const auto minimum = static_cast<juce::uint32>(option.card->XgetMinNumberOfPoints());
    const auto maximum = static_cast<juce::uint32>(option.card->XgetNumberOfPoints());

    if (option.points < minimum)
        return minimum;

    // With limits of 8 and 64, a count of 4 gives 8, 20 stays 20 and 100 gives 64.
    return option.points > maximum ? maximum : option.points;
}

std::vector<XCardConnectivityComponent::CardRun> XCardConnectivityComponent::xcardRuns() const
{
    static const char* const optionFailures[Option_Count] = {
        "XCardConnectivityComponent::XreConstructIOPointsFromDefinition: Error constructing Dante option card:",
        "XCardConnectivityComponent::XreConstructIOPointsFromDefinition: Error constructing Network Logic option card:",
        "XCardConnectivityComponent::XreConstructIOPointsFromDefinition: Error constructing Network Control option card:"
    };

    // The order of this list, master card, options, then slots, is the order in which the cards'
    // points follow each other within a type. The entries borrow the card pointers, so a list must
    // not outlive a change of cards.
    std::vector<CardRun> runs;

    // Slot number -1 marks points of a card that sits in no slot. The failure text is carried
    // along so that the rebuild can report the right card.
    if (m_masterCard != nullptr)
        runs.push_back({ m_masterCard.get(), C_noLimit, -1,
                         "XCardConnectivityComponent::XreConstructIOPointsFromDefinition: Error constructing Master Card!" });

    for (int k = 0; k < Option_Count; ++k)
        if (const auto& option = m_options[static_cast<size_t>(k)]; option.card != nullptr)
            runs.push_back({ option.card.get(), xclampedCount(option), -1, optionFailures[k] });

    // Empty slots add no run. Slot 0 is passed on as number 1, which keeps slot cards positive and
    // apart from the -1 of the others.
    for (int slot = 0; slot < C_slotCount; ++slot)
        if (auto* card = m_slotCards[static_cast<size_t>(slot)].get())
            runs.push_back({ card, C_noLimit, slot + 1, "XCardConnectivityComponent::XreConstructIOPointsFromDefinition: Error constructing IO Card #:" });

    return runs;
}

int XCardConnectivityComponent::xcardPoints(const XDeviceIOCard* card, juce::uint32 limit, OrvaneIOCardAvailableType type,
                                            OrvaneIOBehavior behavior)
{
    // The limit applies to each type and direction, not to the card as a whole: with a limit of
    // 16, a card of 32 inputs and 32 outputs gives 16 of each. A negative count is returned as it
    // is; testing count > 0 first keeps it out of the unsigned comparison, where it would look
    // huge.
    const int count = card->XgetPointsForType(type, behavior);

    // 0 means no limit.
    if (limit != 0 && count > 0 && limit < static_cast<juce::uint32>(count))
        return static_cast<int>(limit);

    return count;
}

bool XCardConnectivityComponent::xlayoutWithinLimits() const
{
    // Summed in 64 bits, so that large counts from several cards cannot overflow before the
    // comparison.
    std::int64_t inputs = 0;
    std::int64_t outputs = 0;

    // What the rebuild builds: a count of 0 or less builds no point, so a negative count a
    // card was loaded with makes no room for the points of another type.
    for (const auto& run : xcardRuns())
        for (int type = 0; type < XDeviceIOCard::C_cardTypeCount; ++type)
            for (auto behavior : C_runOrder)
                (behavior == OrvaneIOBehavior_Output ? outputs : inputs)
                    += std::max(0, xcardPoints(run.card, run.limit, static_cast<OrvaneIOCardAvailableType>(type), behavior));

    // Exactly C_maxPoints on a side is still allowed.
    return inputs <= C_maxPoints && outputs <= C_maxPoints;
}

// Appends the points of one card, type and direction to the new list. The cursor walks the old
// list and belongs to the caller, because it has to carry on from card to card.
bool XCardConnectivityComponent::xconstructCardPoints(XDeviceIOCard* card, juce::uint32 limit, int slotNumber,
                                                      OrvaneIOCardAvailableType cardType, OrvaneIOType ioType,
                                                      OrvaneIOBehavior behavior, juce::Array<XIO*>& oldPoints,
                                                      juce::Array<XIO*>& newPoints, int& oldCursor, int& newCount)
{
    // A count of 0 or less builds nothing, yet the method still succeeds. False is returned only
    // for a type or direction outside the tables.
    const int count = xcardPoints(card, limit, cardType, behavior);

    // Must come before the count table and the name tables are indexed with these values.
    if (ioType < 0 || ioType >= XIO::C_IOTypeCount || behavior < 0 || behavior > 2)
        return false;

    // Added rather than set, since several cards can have points of one type. The caller zeroes
    // the row before the first card.
    m_pointCounts[ioType][behavior] += count;

    for (int i = 0; i < count; ++i)
    {
        // The label is asked for by the position within this card, counted from 0, not by the
        // position on the device.
        juce::String label = card->XgetPinLabel(static_cast<OrvaneIOGroupType>(C_fixedGroup), ioType, behavior,
                                                static_cast<std::uint16_t>(i));

        // Numbered from 1 within the card, so two cards without pin labels can give points of the
        // same text.
        if (label.isEmpty())
            label = XIO::C_IOTypeName[ioType] + " " + juce::String(i + 1);

        // Once the cursor has passed the end of the old list there is nothing left to reuse, and
        // every further point is made new.
        XIO* held = oldCursor < oldPoints.size() ? oldPoints[oldCursor] : nullptr;

        // Matched by position only: the point at the cursor is kept when it is of the kind and
        // direction asked for here, whichever card built it.
        if (held != nullptr && held->XgetObjectID() == XIO::C_IOTypeToObjectID[ioType] && held->XgetPointBehavior() == behavior)
        {
            // The null marks the point as taken, so the clean-up at the end of the rebuild does
            // not delete it. The object itself lives on in the new list and is not disconnected;
            // only its label and slot number are refreshed.
            oldPoints.set(oldCursor++, nullptr);
            newPoints.add(held);
            ++newCount;
            held->XsetPointBaseLabel(label);
            held->XsetOptionCardSlotNumber(slotNumber);
            continue;
        }

        // A mismatch does not move the cursor. If one card goes from 3 inputs and 1 in/out to 2
        // inputs and 1 in/out, the third old input stays at the cursor, so the in/out point is
        // made new and both old points are later taken as excess.
        auto* point = xcreatePoint(ioType, behavior, label, newCount);

        // A point that cannot be made is left out and the loop goes on; this does not fail the
        // rebuild.
        if (point == nullptr)
            continue;

        newPoints.add(point);
        ++newCount;
        point->XsetOptionCardSlotNumber(slotNumber);
    }

    return true;
}

void XCardConnectivityComponent::xremoveExcessPointsForType(int& cursor, juce::Array<XIO*>& points, OrvaneIOType type,
                                                            juce::Array<XIO*>& removed)
{
    // Moves the cursor past the leftovers of one type so that the next type lines up again. From 4
    // audio and 2 logic inputs to 2 audio and 2 logic, the first two audio points are kept, the
    // other two are collected here, and the cursor stands on the first logic point, which can then
    // be reused.
    while (cursor < points.size() && points[cursor] != nullptr && points[cursor]->XgetIOIDPtr()->m_ioType == type)
    {
        removed.add(points[cursor]);
        points.set(cursor++, nullptr);
    }
}

bool XCardConnectivityComponent::XreConstructIOPointsFromDefinition()
{
    // Tested before anything is touched, so a layout that is too large leaves points, counts and
    // the count table as they were.
    if (! xlayoutWithinLimits())
    {
        logError("XCardConnectivityComponent::XreConstructIOPointsFromDefinition: The cards make more than "
                 + juce::String(C_maxPoints) + " input or output points, points not rebuilt");
        return false;
    }

    // The limited counts are stored back, so that properties, hooks and a save show the number the
    // rebuild works with.
    for (auto& option : m_options)
        option.points = xclampedCount(option);

    // Working copies: a failed rebuild leaves the component's lists as they were.
    juce::Array<XIO*> oldInputs(xinputPoints());
    juce::Array<XIO*> oldOutputs(xoutputPoints());
    juce::Array<XIO*> newInputs;
    juce::Array<XIO*> newOutputs;
    // The cursors are positions in the old lists; the counts below are the points put in the new
    // ones. The two drift apart as soon as a point is added or dropped.
    int inputCursor = 0;
    int outputCursor = 0;
    int inputCount = 0;
    int outputCount = 0;
    juce::Array<XIO*> removed;
    const auto runs = xcardRuns();

    // Type is the outer loop, then card, then direction. This places the points of one type from
    // all cards next to each other, which the removal of excess points and the type index both
    // depend on.
    for (int type = 0; type < XDeviceIOCard::C_cardTypeCount; ++type)
    {
        const auto cardType = static_cast<OrvaneIOCardAvailableType>(type);
        const OrvaneIOType ioType = XDeviceIOCard::XgetOrvaneIOType(cardType);
        std::fill(std::begin(m_pointCounts[ioType]), std::end(m_pointCounts[ioType]), 0);

        for (const auto& run : runs)
        {
            for (auto behavior : C_runOrder)
            {
                // Only pure outputs go to the output side; in/out points are kept with the inputs.
                const bool output = behavior == OrvaneIOBehavior_Output;

                if (xconstructCardPoints(run.card, run.limit, run.slotNumber, cardType, ioType, behavior,
                                         output ? oldOutputs : oldInputs, output ? newOutputs : newInputs,
                                         output ? outputCursor : inputCursor, output ? outputCount : inputCount))
                    continue;

                // Slot cards are reported with their number counted from 0, so slotNumber 3 is
                // logged as 2. For the other cards the text already names the card.
                logError(run.slotNumber > 0 ? run.failure + juce::String(run.slotNumber - 1) : juce::String(run.failure));

                // Points made by this rebuild go; the old ones stay where they were.
                for (auto* side : { &newInputs, &newOutputs })
                    for (auto* point : *side)
                        if (! xinputPoints().contains(point) && ! xoutputPoints().contains(point))
                            delete point;

                return false;
            }
        }

        // Runs after every card has had its turn for this type. Done earlier, it would take points
        // that a later card could still reuse.
        xremoveExcessPointsForType(inputCursor, oldInputs, ioType, removed);
        xremoveExcessPointsForType(outputCursor, oldOutputs, ioType, removed);
    }

    // The points no card needs go with their links, now that the rebuild cannot fail.
    for (auto* side : { &removed, &oldInputs, &oldOutputs })
        for (auto* point : *side)
            if (point != nullptr)
            {
                // Null entries are points that were kept or already moved to the removed list, so
                // no point is deleted twice.
                point->XdisconnectComponent();
                delete point;
            }

    // The old pointer lists end up in the local arrays, which hold plain pointers and delete
    // nothing when they go out of scope. The kept points therefore have one place left, the
    // component's lists.
    xinputPoints().swapWith(newInputs);
    xoutputPoints().swapWith(newOutputs);
    xsetPointCounts(inputCount, outputCount);
    // Must follow the swap, because it numbers the points in the component's own lists.
    xreOrderIOPointsIndex();
    return true;
}

void XCardConnectivityComponent::xreOrderIOPointsIndex()
{
    for (auto* side : { &xinputPoints(), &xoutputPoints() })
    {
        // Each side is numbered on its own, starting again from 0.
        int typeIndex = 0;
        // A value no point type is expected to equal, so the first point begins a new run.
        int previousType = -1;
        int danteIndex = 0;

        for (int i = 0; i < side->size(); ++i)
        {
            auto* point = side->getUnchecked(i);

            if (point == nullptr)
                continue;

            point->XsetPointIndex(i);
            // Counts within a run of one type: audio, audio, logic gives 0, 1, 0. It relies on the
            // points of a type lying together, as the rebuild leaves them.
            typeIndex = point->XgetPointType() == previousType ? typeIndex + 1 : 0;
            previousType = point->XgetPointType();
            point->XsetPointTypeIndex(typeIndex);

            // Unlike the type index, this number does not start again when the type changes; it
            // runs on over the whole side.
            if (point->XisDanteNetworkAudioPoint())
                point->XsetPointDanteIndex(danteIndex++);
        }
    }
}

// The rate decides which Dante default card and which lists of possible cards are taken from the
// definition.
OrvaneDSPSamplingRate XCardConnectivityComponent::XgetComponentSamplingRate()
{
    return DSP_SAMPLING_RATE_48K;
}

// These hooks do nothing here. They are called once a card change or count change has been
// rebuilt, with the module ID and the number of points; an emptied slot is reported with
// C_noObjectID and 0. Slots are passed counting from 1.
void XCardConnectivityComponent::xpostCardSlotChangedAction(unsigned int, OrvaneObjectID, int) {}
void XCardConnectivityComponent::xpostDanteCardSlotChangedAction(OrvaneObjectID, int) {}
void XCardConnectivityComponent::xpostNetworkLogicCardSlotChangedAction(OrvaneObjectID, int) {}
void XCardConnectivityComponent::xpostNetworkControlCardSlotChangedAction(OrvaneObjectID, int) {}

// ---- XML ----------------------------------------------------------------------------------------

bool XCardConnectivityComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XConnectivityComponent::XloadXMLAttribute(element))
        return false;

    // The card layout sets the offsets; they count as done whatever the element says.
    xsetChannelOffsets(XgetNumberOfChannelInputConnectionOffset(), XgetNumberOfChannelOutputConnectionOffset());

    if (const auto* definition = xdeviceDefinition())
    {
        // Every slot name is overwritten: a missing attribute reads as an empty string, which
        // means no card.
        if (definition->XisIOCardConfigurable())
            for (int slot = 0; slot < C_slotCount; ++slot)
                m_slotNames[static_cast<size_t>(slot)] = element->getStringAttribute("CARD_NAME_" + juce::String(slot));

        // A stored name counts only where the device offers a choice. Otherwise the definition
        // decides, and the element's value is ignored.
        m_options[Option_Dante].name = definition->XisDanteOptionAvailable()
                                           ? element->getStringAttribute("DANTE_OPTION_NAME")
                                           : definition->XgetDanteDefaultCardName(XgetComponentSamplingRate());

        if (definition->XisNetworkGPIOAvailable())
        {
            // The network card names are taken from the definition and are not written to the XML.
            m_options[Option_NetworkLogic].name = definition->XgetNetworkLogicCardName();
            m_options[Option_NetworkControl].name = definition->XgetNetworkControlCardName();
        }
    }

    // Has to stand between the names and the counts: it builds cards from the names just read and
    // sets the limits used below for absent counts.
    xreGenerateIOOptionCardObject();

    auto& dante = m_options[Option_Dante];
    auto& logic = m_options[Option_NetworkLogic];
    auto& control = m_options[Option_NetworkControl];
    // Taken as stored, without limiting; the rebuild in XloadXML does that. Without an attribute,
    // Dante takes the maximum and the two network counts take the minimum.
    dante.points = unsignedAttribute(element, "DANTE_NUM_PTS", dante.maximum);
    logic.points = unsignedAttribute(element, "NET_LOGIC_NUM_PTS", logic.minimum);
    control.points = unsignedAttribute(element, "NET_CONTROL_NUM_PTS", control.minimum);
    return true;
}

bool XCardConnectivityComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XConnectivityComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // Board names are free texts like any other: written escaped.
    const auto text = [stream](const juce::String& name, const juce::String& value) {
        return xappendAttribute(stream, name, XXMLUtility::XconvertTextForXML(value));
    };
    const auto* definition = xdeviceDefinition();

    // Written by name, not by card, so a slot whose board is unknown keeps its entry. Empty slots
    // write nothing.
    if (definition != nullptr && definition->XisIOCardConfigurable())
        for (int slot = 0; slot < C_slotCount; ++slot)
            if (const auto& name = m_slotNames[static_cast<size_t>(slot)]; name.isNotEmpty() && ! text("CARD_NAME_" + juce::String(slot), name))
                return false;

    // A fixed Dante card is not stored, since loading takes its name from the definition again.
    if (definition != nullptr && definition->XisDanteOptionAvailable() && m_options[Option_Dante].name.isNotEmpty()
        && ! text("DANTE_OPTION_NAME", m_options[Option_Dante].name))
        return false;

    const std::pair<const char*, juce::uint32> counts[] = { { "DANTE_NUM_PTS", m_options[Option_Dante].points },
                                                            { "NET_LOGIC_NUM_PTS", m_options[Option_NetworkLogic].points },
                                                            { "NET_CONTROL_NUM_PTS", m_options[Option_NetworkControl].points } };

    // A count of 0 is left out; on loading it takes the default of an absent attribute.
    for (const auto& [name, count] : counts)
        if (count != 0 && ! xappendAttribute(stream, name, juce::String(count)))
            return false;

    return true;
}

bool XCardConnectivityComponent::XloadXML(const juce::XmlElement* element)
{
    if (! XConnectivityComponent::XloadXML(element))
        return false;

    // A missing card element is accepted and leaves the master card as it is; only an element that
    // fails to load stops the loading.
    if (m_masterCard != nullptr && m_masterCard->XisCardConfigurable())
        if (const auto* card = element->getChildByName(XDeviceIOCard::C_elementName); card != nullptr && ! m_masterCard->XloadXML(card))
            return false;

    // A stored device cannot be larger than any device can be.
    if (! xlayoutWithinLimits())
    {
        logError("XCardConnectivityComponent::XloadXML: The cards make more than " + juce::String(C_maxPoints)
                 + " input or output points, load refused");
        return false;
    }

    // The limit was checked just above, so a refusal here can come only from a card whose points
    // cannot be constructed. That is logged and the load still succeeds.
    XreConstructIOPointsFromDefinition();
    return true;
}

bool XCardConnectivityComponent::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;

    // Written under the same condition as XloadXML reads it, so the two have to change together.
    if (m_masterCard != nullptr && m_masterCard->XisCardConfigurable())
        return m_masterCard->XupdateXML(stream, flag1, flag2, flag3);

    return true;
}

// ---- queries ------------------------------------------------------------------------------------

int XCardConnectivityComponent::XgetNumberOfPointForType(OrvaneIOType type, OrvaneIOBehavior behavior) const
{
    // A type or direction outside the table answers 0 instead of reading past it.
    if (type < 0 || type >= XIO::C_IOTypeCount || behavior < 0 || behavior > 2)
        return 0;

    return m_pointCounts[type][behavior];
}

XDeviceIOCard* XCardConnectivityComponent::XgetOptionCard(int slot) const
{
    // An empty slot and a slot out of range both give null, so callers need only one test. The
    // component keeps ownership of the card.
    return isSlot(slot) ? m_slotCards[static_cast<size_t>(slot)].get() : nullptr;
}

const juce::String& XCardConnectivityComponent::XgetOptionCardName(int slot) const
{
    return isSlot(slot) ? m_slotNames[static_cast<size_t>(slot)] : XDeviceIOCard::C_emptyLabel;
}

const juce::String& XCardConnectivityComponent::XgetOptionCardDescription(int slot) const
{
    if (auto* card = XgetOptionCard(slot))
        return card->XgetCardDescription();

    // Reached for a slot without a card: the stored name is shown for a board that was not found,
    // and an empty text for an empty slot.
    return XgetOptionCardName(slot);
}

const juce::String& XCardConnectivityComponent::XgetOptionCardSKU(int slot) const
{
    auto* card = XgetOptionCard(slot);
    return card != nullptr ? card->XgetSKU() : XDeviceIOCard::C_emptyLabel;
}

OrvaneObjectID XCardConnectivityComponent::XgetOptionCardID(int slot) const
{
    auto* card = XgetOptionCard(slot);
    return card != nullptr ? card->XgetObjectID() : C_noObjectID;
}

OrvaneObjectID XCardConnectivityComponent::XgetDanteOptionCardID() const
{
    auto* card = XgetDanteCard();
    return card != nullptr ? card->XgetObjectID() : C_noObjectID;
}

const juce::String& XCardConnectivityComponent::XgetDanteOptionCardSKU() const
{
    auto* card = XgetDanteCard();
    return card != nullptr ? card->XgetSKU() : XDeviceIOCard::C_emptyLabel;
}

bool XCardConnectivityComponent::XhasOptionCardDefined() const
{
    const auto* definition = xdeviceDefinition();

    return definition != nullptr && definition->XisIOCardConfigurable()
           && std::any_of(m_slotCards.begin(), m_slotCards.end(), [](const auto& card) { return card != nullptr; });
}

bool XCardConnectivityComponent::XhasDanteIODefined() const
{
    const auto* definition = xdeviceDefinition();
    // A Dante card that comes fixed with the device does not count; only one fitted through the
    // option does.
    return definition != nullptr && definition->XisDanteOptionAvailable() && XgetDanteCard() != nullptr;
}

int XCardConnectivityComponent::XgetNumberOfIOPointsForType(int slot, OrvaneIOCardAvailableType type, bool input) const
{
    auto* card = XgetOptionCard(slot);

    // An empty slot adds 0, so callers can sum over the slots without testing each one.
    if (card == nullptr)
        return 0;

    return input ? card->XgetInputPointsForType(type) : card->XgetOutputPointsForType(type);
}

// ---- editing: cards ----------------------------------------------------------------------------------

bool XCardConnectivityComponent::XsetCustomMasterCardConfig(const int* inputs, const int* inOuts, const int* outputs)
{
    auto* board = xfindBoard(C_customMasterCardID);

    if (board == nullptr)
    {
        logError("XCardConnectivityComponent::XsetCustomMasterCardConfig: Cannot obtain custom master card definition");
        return false;
    }

    // If one of the three arrays is null no card is built, and the call ends in the error below
    // with the present card untouched.
    auto card = inputs != nullptr && inOuts != nullptr && outputs != nullptr ? xbuildCard(board, this) : nullptr;

    if (card != nullptr && card->XsetCustomCardConfig(inputs, inOuts, outputs))
    {
        // After the swap the local pointer holds the previous card. It is deleted on return if the
        // rebuild succeeds and swapped back if it does not.
        std::swap(m_masterCard, card);

        if (XreConstructIOPointsFromDefinition())
            return true;

        std::swap(m_masterCard, card);
    }

    logError("XCardConnectivityComponent::XsetCustomMasterCardConfig: Error re-constructing IO points");
    return false;
}

bool XCardConnectivityComponent::xsetupMasterCardIOPoints(juce::uint16 audioIn, juce::uint16 audioOut, juce::uint16 danteIn,
                                                          juce::uint16 danteOut)
{
    // Changes only the counts held by the card. No rebuild runs here, so the points follow at the
    // next XreConstructIOPointsFromDefinition.
    if (m_masterCard == nullptr || ! m_masterCard->XisCardConfigurable())
        return false;

    // Every count is tried, each refusal with its own log line; the answer is the last one's.
    m_masterCard->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, audioIn);
    m_masterCard->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Audio, audioOut);
    m_masterCard->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Dante, danteIn);
    return m_masterCard->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Dante, danteOut);
}

bool XCardConnectivityComponent::XvalidatePointSizeChangedForComponent(OrvaneIOCardAvailableType type,
                                                                       OrvaneIOBehavior behavior, int count)
{
    if (m_masterCard == nullptr || ! XDeviceIOCard::XisCardType(type) || behavior < 0 || behavior > 2 || count < 0)
        return false;

    std::int64_t inputs = 0;
    std::int64_t outputs = 0;

    for (const auto& run : xcardRuns())
    {
        // Whole card totals are summed here, without the point limit of an option card, so this
        // test does not work from the same figures as xlayoutWithinLimits.
        inputs += run.card->XgetInputTotal();
        outputs += run.card->XgetOutputTotal();
    }

    // The new count replaces the current one instead of adding to it: with 100 inputs in total, of
    // which 8 are of this type, a request for 12 gives 104.
    const int current = m_masterCard->XgetPointsForType(type, behavior);
    (behavior == OrvaneIOBehavior_Output ? outputs : inputs) += count - current;
    return inputs <= C_maxPoints && outputs <= C_maxPoints;
}

bool XCardConnectivityComponent::XvalidateMaxAnalogPoints(juce::String& message)
{
    const auto* definition = xdeviceDefinition();

    if (definition == nullptr)
        return true;

    // Only the cards in the slots are counted; audio points of the master card are not part of
    // these limits.
    const int slots = std::min(definition->XgetDeviceMaxIOSlots(), static_cast<int>(C_slotCount));
    const int maxInputs = definition->XgetMaxNumOfAnalogInput();
    const int maxOutputs = definition->XgetMaxNumOfAnalogOutput();
    int inputs = 0;
    int outputs = 0;

    for (int slot = 0; slot < slots; ++slot)
    {
        inputs += XgetNumberOfIOPointsForType(slot, OrvaneIOCardAvailableType_Audio, true);
        outputs += XgetNumberOfIOPointsForType(slot, OrvaneIOCardAvailableType_Audio, false);

        // A maximum of 0 means no limit, and reaching the maximum exactly is allowed. The sum
        // grows slot by slot, so the check ends at the first slot that goes over, with inputs
        // tested before outputs.
        if (maxInputs != 0 && maxInputs < inputs)
        {
            message = literal(C_analogInputLimitText) + juce::String(maxInputs) + literal(C_analogLimitEndText);
            return false;
        }

        if (maxOutputs != 0 && maxOutputs < outputs)
        {
            message = literal(C_analogOutputLimitText) + juce::String(maxOutputs) + literal(C_analogLimitEndText);
            return false;
        }
    }

    return true;
}

bool XCardConnectivityComponent::xlistedSlotCard(int slot, const juce::String& description, juce::String& name)
{
    const auto* definition = xdeviceDefinition();
    const OrvaneDSPSamplingRate rate = XgetComponentSamplingRate();

    // Can succeed with an empty name, which stands for a list entry without a card. True also
    // tells the caller that the definition exists and the slot is in range.
    return definition != nullptr && isSlot(slot)
           && listedChoice(definition->XgetPossibleSlotCardName(slot, rate), definition->XgetPossibleSlotCardDesc(slot, rate),
                           description, name);
}

bool XCardConnectivityComponent::XvalidateCardSlotChange(int slot, juce::String& description, juce::String& message)
{
    const auto* definition = xdeviceDefinition();
    juce::String name;

    // A description that is not listed raises no objection here, since no message would fit it;
    // XupdateCardSlotFromCardDescription refuses it instead.
    if (! xlistedSlotCard(slot, description, name))
        return true;

    const auto* board = name.isNotEmpty() ? xfindBoard(name) : nullptr;

    if (board == nullptr)
        return true;

    // The definition needs no null test here, because xlistedSlotCard has already failed without
    // one.
    const int slots = std::min(definition->XgetDeviceMaxIOSlots(), static_cast<int>(C_slotCount));
    const struct
    {
        int maximum;
        OrvaneIOBehavior behavior;
        bool input;
        int text;
    } sides[] = { { definition->XgetMaxNumOfAnalogInput(), OrvaneIOBehavior_Input, true, C_analogInputLimitText },
                  { definition->XgetMaxNumOfAnalogOutput(), OrvaneIOBehavior_Output, false, C_analogOutputLimitText } };

    for (const auto& side : sides)
    {
        // Read from the board, since the card is not built for a mere check.
        const int own = board->XgetDimension(C_fixedGroup, XDeviceIOCard::C_IOTypeMapping[OrvaneIOCardAvailableType_Audio], side.behavior);

        // Without a limit, or with a new card that has no points on this side, the change cannot
        // exceed the limit.
        if (side.maximum == 0 || own <= 0)
            continue;

        int total = own;

        for (int other = 0; other < slots; ++other)
        {
            // The card now in the slot is left out because the new one takes its place. With a
            // maximum of 12 and a new card of 4, others of 4 and 4 just fit, while a third of 4
            // makes 16 and is refused.
            if (other != slot)
                total += XgetNumberOfIOPointsForType(other, OrvaneIOCardAvailableType_Audio, side.input);

            if (side.maximum < total)
            {
                message = literal(side.text) + juce::String(side.maximum) + literal(C_analogLimitEndText);
                return false;
            }
        }
    }

    return true;
}

// The slot must be in range; both callers check it. A null board empties the slot.
bool XCardConnectivityComponent::xfitSlot(int slot, const juce::String& name, XIOBoardDefinition* board)
{
    auto card = board != nullptr ? xbuildCard(board, this) : nullptr;
    juce::String previousName = name;
    auto& slotCard = m_slotCards[static_cast<size_t>(slot)];
    auto& slotName = m_slotNames[static_cast<size_t>(slot)];
    // From here on the locals hold the old card and name, so the same two swaps undo the change if
    // the rebuild refuses.
    std::swap(slotCard, card);
    std::swap(slotName, previousName);

    if (! XreConstructIOPointsFromDefinition())
    {
        std::swap(slotCard, card);
        std::swap(slotName, previousName);
        return false;
    }

    // Reported only after the rebuild, so the points already match the card when the hook runs.
    xpostCardSlotChangedAction(static_cast<unsigned int>(slot + 1), board != nullptr ? board->XgetCardModuleID() : C_noObjectID,
                               board != nullptr ? board->XgetNumberOfPoints() : 0);
    return true;
}

bool XCardConnectivityComponent::XupdateCardSlotFromCardDescription(int slot, juce::String& description)
{
    juce::String name;

    if (! xlistedSlotCard(slot, description, name))
        return false;

    auto* board = name.isNotEmpty() ? xfindBoard(name) : nullptr;
    // A listed name without a board is not refused: the slot is emptied, and its name with it.
    return xfitSlot(slot, board != nullptr ? name : juce::String(), board);
}

bool XCardConnectivityComponent::XupdateCardSlotFromCardID(int slot, OrvaneObjectID id)
{
    if (xdeviceDefinition() == nullptr || ! isSlot(slot))
        return false;

    // An ID below 1, C_noObjectID and an ID without a board all empty the slot.
    // XremoveReplaceInvalidIOCardConfig removes cards this way.
    auto* board = id >= 1 && id != C_noObjectID ? xfindBoard(id) : nullptr;
    return xfitSlot(slot, board != nullptr ? board->XgetDefinitionName() : juce::String(), board);
}

bool XCardConnectivityComponent::xfitDante(const juce::String& name, XIOBoardDefinition* board)
{
    auto& dante = m_options[Option_Dante];
    // Moved aside whole, card included, so that a refused rebuild can put it back. The option is
    // then assigned afresh, because the moved-from value is not to be relied on.
    OptionCard previous = std::move(dante);
    dante = OptionCard();
    dante.name = name;
    // The count is carried over to the new card and limited below: 32 points moved to a card of 8
    // to 16 become 16.
    dante.points = previous.points;

    if (board != nullptr)
        dante.card = xbuildCard(board, this);

    OrvaneObjectID moduleID = C_noObjectID;

    if (dante.card != nullptr)
    {
        dante.minimum = static_cast<juce::uint32>(dante.card->XgetMinNumberOfPoints());
        dante.maximum = static_cast<juce::uint32>(dante.card->XgetNumberOfPoints());
        moduleID = board->XgetCardModuleID();
    }
    else
    {
        // Without a card the count falls to 0, so a card fitted later starts from its minimum.
        dante.points = 0;
    }

    if (dante.points < dante.minimum)
        dante.points = dante.minimum;
    else if (dante.points > dante.maximum)
        dante.points = dante.maximum;

    if (! XreConstructIOPointsFromDefinition())
    {
        // The new card is deleted by this assignment, and the old card returns with its name,
        // count and limits.
        dante = std::move(previous);
        return false;
    }

    xpostDanteCardSlotChangedAction(moduleID, static_cast<int>(dante.points));
    return true;
}

bool XCardConnectivityComponent::XupdateDanteSlotFromCardDescription(juce::String& description)
{
    const auto* definition = xdeviceDefinition();
    const OrvaneDSPSamplingRate rate = XgetComponentSamplingRate();
    juce::String name;

    if (definition == nullptr
        || ! listedChoice(definition->XgetPossibleDanteOptionName(rate), definition->XgetPossibleDanteOptionDesc(rate),
                          description, name))
        return false;

    // An empty name takes the card out. A listed name without a board also leaves the option
    // without a card, but unlike a slot the option keeps that name.
    return xfitDante(name, name.isNotEmpty() ? xfindBoard(name) : nullptr);
}

bool XCardConnectivityComponent::XupdateDanteSlotFromCardID(OrvaneObjectID id)
{
    if (xdeviceDefinition() == nullptr)
        return false;

    auto* board = id >= 1 && id != C_noObjectID ? xfindBoard(id) : nullptr;
    return xfitDante(board != nullptr ? board->XgetDefinitionName() : juce::String(), board);
}

void XCardConnectivityComponent::xpostOptionChanged(Option option, OrvaneObjectID moduleID, int points)
{
    switch (option)
    {
        case Option_Dante:
            xpostDanteCardSlotChangedAction(moduleID, points);
            break;
        case Option_NetworkLogic:
            xpostNetworkLogicCardSlotChangedAction(moduleID, points);
            break;
        case Option_NetworkControl:
        // Option_Count is no real option and no caller passes it; it is listed so that the switch
        // covers every enumerator.
        case Option_Count:
            xpostNetworkControlCardSlotChangedAction(moduleID, points);
            break;
    }
}

bool XCardConnectivityComponent::xupdateOptionConfig(Option option)
{
    // The rebuild also brings the stored count within the card's limits, so the hook below reports
    // the limited number, not the one asked for.
    if (! XreConstructIOPointsFromDefinition())
        return false;

    const auto& card = m_options[static_cast<size_t>(option)];

    // Without a card there is nothing to report, yet the call still succeeds.
    if (card.card != nullptr)
        xpostOptionChanged(option, card.card->XgetCardModuleID(), static_cast<int>(card.points));

    return true;
}

bool XCardConnectivityComponent::xupdateDanteCardConfig()
{
    return xupdateOptionConfig(Option_Dante);
}

bool XCardConnectivityComponent::xupdateNetworkLogicConfig()
{
    return xupdateOptionConfig(Option_NetworkLogic);
}

bool XCardConnectivityComponent::xupdateNetworkControlConfig()
{
    return xupdateOptionConfig(Option_NetworkControl);
}

bool XCardConnectivityComponent::xsetOptionPointCount(Option option, const juce::var& value, bool (XCardConnectivityComponent::*update)())
{
    // The count is unsigned: a negative integer is stored as its unsigned value, which the
    // rebuild brings within the card's limits (its maximum).
    const auto count = static_cast<juce::uint32>(static_cast<int>(value));
    auto& card = m_options[static_cast<size_t>(option)];

    // An unchanged count returns false like a refusal, so the caller does not mark the device as
    // modified.
    if (count == card.points)
        return false;

    const juce::uint32 previous = card.points;
    card.points = count;

    if ((this->*update)())
        return true;

    // Needed because the count was changed before the rebuild, which reads it from the option.
    card.points = previous;
    return false;
}

// ---- editing: sampling rate --------------------------------------------------------------------------

bool XCardConnectivityComponent::XcheckIOCardConfig(OrvaneDSPSamplingRate rate, juce::String& message)
{
    const auto* definition = xdeviceDefinition();

    // Without a definition there is nothing to ask, and the message is left as it was.
    if (definition == nullptr)
        return true;

    bool unsupported = false;
    // The first unsupported card replaces the message with the heading; later ones only add their
    // line. The flag therefore serves both as the result and as the mark that the heading is
    // written.
    const auto list = [&](const XDeviceIOCard& card) {
        if (! unsupported)
            message = literal(C_unsupportedCardsText);

        unsupported = true;
        message << "    " << card.XgetCardDescription() << "\n";
    };

    for (const auto& card : m_slotCards)
        if (card != nullptr && ! card->XsupportsSamplingRate(rate))
            list(*card);

    if (auto* dante = XgetDanteCard(); dante != nullptr && ! dante->XsupportsSamplingRate(rate))
    {
        if (definition->XisDanteOptionAvailable())
        {
            list(*dante);
        }
        else if (! unsupported)
        {
            // A fixed Dante card is replaced, not removed.
            message = literal(C_danteCardModifiedText);
            unsupported = true;
        }
    }

    if (! unsupported)
        return true;

    // Appended last, after the list of cards. This method only asks;
    // XremoveReplaceInvalidIOCardConfig makes the change.
    message << literal(C_removeCardsQuestion);
    return false;
}

void XCardConnectivityComponent::XremoveReplaceInvalidIOCardConfig(OrvaneDSPSamplingRate rate)
{
    if (const auto* definition = xdeviceDefinition())
    {
        for (int slot = 0; slot < C_slotCount; ++slot)
            if (auto* card = XgetOptionCard(slot); card != nullptr && ! card->XsupportsSamplingRate(rate))
                XupdateCardSlotFromCardID(slot, C_noObjectID);

        if (auto* dante = XgetDanteCard(); dante != nullptr && ! dante->XsupportsSamplingRate(rate))
        {
            // Stays at C_noObjectID when the Dante card is optional, or when the definition has no
            // usable default for the new rate; the card is then removed. A fixed card is otherwise
            // exchanged for the default of that rate.
            OrvaneObjectID replacement = C_noObjectID;

            if (! definition->XisDanteOptionAvailable())
                if (const auto& name = definition->XgetDanteDefaultCardName(rate); name.isNotEmpty())
                    if (auto* board = xfindBoard(name))
                        replacement = static_cast<OrvaneObjectID>(board->XgetDefinitionID());

            XupdateDanteSlotFromCardID(replacement);
        }
    }

    // Raised even when no card had to go.
    XpropagateParentModifiedState(true);
}

// ---- properties -----------------------------------------------------------------------------------

juce::String XCardConnectivityComponent::xdescriptionOf(const juce::StringArray& names, const juce::StringArray& descriptions,
                                                        const juce::String& name, const juce::String& fallback)
{
    // The reverse of listedChoice: it goes from the stored name to the text shown, and uses the
    // fallback when the name is not in the list for this rate.
    const int position = names.indexOf(name);
    return position >= 0 && position < descriptions.size() ? descriptions[position] : fallback;
}

bool XCardConnectivityComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XConnectivityComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // Both flags and the component's own state must allow editing; otherwise the properties are
    // still listed, but locked.
    const bool editable = flag1 && flag2 && XisEditable();

    if (m_masterCard != nullptr && m_masterCard->XisCardConfigurable())
        for (const auto& property : C_masterProperties)
            if (property.offered && (! property.danteMaster || m_danteMaster))
                list.XaddPropertyData(static_cast<OrvanePropertyID>(property.id), editable,
                                      juce::var(m_masterCard->XgetPointsForType(property.type, property.behavior) + 1));

    return XloadIOCardConfigPropertyAttributes(list, flag1, flag2);
}

bool XCardConnectivityComponent::XloadIOCardConfigPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    const auto* definition = xdeviceDefinition();

    if (definition == nullptr)
        return true;

    const bool editable = flag1 && flag2 && XisEditable();
    const OrvaneDSPSamplingRate rate = XgetComponentSamplingRate();

    if (definition->XisIOCardConfigurable())
    {
        const int slots = std::min(definition->XgetDeviceMaxIOSlots(), static_cast<int>(C_slotCount));

        for (int slot = 0; slot < slots; ++slot)
        {
            const auto id = static_cast<OrvanePropertyID>(C_firstSlotProperty + slot);
            // The list depends on slot and rate, so a name stored for another rate may be absent
            // from it. The property then shows the first description.
            const auto& descriptions = definition->XgetPossibleSlotCardDesc(slot, rate);
            list.XsetPropertyOptions(id, descriptions, definition->XgetPosslbleSlotCardIndex(slot, rate));
            list.XaddPropertyData(id, editable,
                                  xdescriptionOf(definition->XgetPossibleSlotCardName(slot, rate), descriptions,
                                                 m_slotNames[static_cast<size_t>(slot)], descriptions[0]));
        }
    }

    if (definition->XisDanteOptionAvailable())
    {
        const auto id = static_cast<OrvanePropertyID>(C_danteOptionProperty);
        const auto& descriptions = definition->XgetPossibleDanteOptionDesc(rate);
        list.XsetPropertyOptions(id, descriptions, definition->XgetPossibleDanteOptionIndex(rate));
        // A Dante name outside the list shows an empty text, where a slot shows the first entry.
        list.XaddPropertyData(id, editable,
                              xdescriptionOf(definition->XgetPossibleDanteOptionName(rate), descriptions,
                                             m_options[Option_Dante].name, {}));
    }

    const auto addCount = [&](int property, const OptionCard& option) {
        // Only a card with a selectable number of points gets a count property.
        if (option.card == nullptr || ! option.card->XisCardVariableIOPoints())
            return;

        const auto id = static_cast<OrvanePropertyID>(property);
        list.XsetPropertyOptions(id, option.card->XgetPossibleNumberOfPointsStrings(), option.card->XgetPossibleNumOfPoints());
        list.XaddPropertyData(id, editable, juce::var(static_cast<int>(option.points)));
    };

    // Not tied to the Dante option, so a fixed Dante card with a variable count can be edited too.
    addCount(C_dantePointsProperty, m_options[Option_Dante]);

    if (definition->XisNetworkGPIOAvailable())
    {
        addCount(C_networkLogicPointsProperty, m_options[Option_NetworkLogic]);
        addCount(C_networkControlPointsProperty, m_options[Option_NetworkControl]);
    }

    return true;
}

bool XCardConnectivityComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // The base class is asked first, and an ID it accepts goes no further.
    if (XConnectivityComponent::XupdatePropertyAttributes(id, value))
        return true;

    const auto* property = masterProperty(id);

    if (property == nullptr)
        return XupdateIOCardConfigPropertyAttributes(id, value);

    // Without a master card there is nothing to edit.
    if (m_masterCard == nullptr)
        return false;

    // Undoes the + 1 of XloadPropertyAttributes: a value of 9 means 8 points and 1 means none. A
    // value of 0 gives -1, which the check below refuses.
    const int count = static_cast<int>(value) - 1;
    bool accepted = XvalidatePointSizeChangedForComponent(property->type, property->behavior, count);

    // The card's counts as they were, for an edit whose rebuild is refused.
    int inputs[XDeviceIOCard::C_cardTypeCount];
    int inOuts[XDeviceIOCard::C_cardTypeCount];
    int outputs[XDeviceIOCard::C_cardTypeCount];

    // Taken for all types, not just the edited one, because XsetCustomCardConfig can only put a
    // card back as a whole.
    for (int type = 0; type < XDeviceIOCard::C_cardTypeCount; ++type)
    {
        const auto cardType = static_cast<OrvaneIOCardAvailableType>(type);
        inputs[type] = m_masterCard->XgetInputPointsForType(cardType);
        inOuts[type] = m_masterCard->XgetInputOutputPointsForType(cardType);
        outputs[type] = m_masterCard->XgetOutputPointsForType(cardType);
    }

    if (accepted)
    {
        switch (property->behavior)
        {
            case OrvaneIOBehavior_Input:
                accepted = m_masterCard->XsetCustomInputPointsForType(property->type, count);
                break;
            case OrvaneIOBehavior_InputOutput:
                accepted = m_masterCard->XsetCustomInputOutputPointsForType(property->type, count);
                break;
            case OrvaneIOBehavior_Output:
                accepted = m_masterCard->XsetCustomOutputPointsForType(property->type, count);
                break;
        }
    }

    // The check and the card's setter add in a negative count the card holds (loaded, or set
    // as a whole card), the rebuild counts it as no point: it can refuse a layout they let
    // through. The card then gets its counts back, so that the device keeps the points it
    // has and a save still loads.
    if (accepted && ! XreConstructIOPointsFromDefinition())
    {
        // No second rebuild is needed, as a refused one leaves the point lists as they were.
        m_masterCard->XsetCustomCardConfig(inputs, inOuts, outputs);
        accepted = false;
    }

    if (! accepted)
    {
        const bool output = property->behavior == OrvaneIOBehavior_Output;
        // The same text is shown whatever caused the refusal, and in/out types are reported as
        // inputs.
        xshowWarningMessage(literal(output ? C_tooManyOutputsText : C_tooManyInputsText) + juce::String(C_maxPoints));
        return false;
    }

    XpropagateParentModifiedState(true);
    return true;
}

bool XCardConnectivityComponent::XupdateIOCardConfigPropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // Stays false for an ID not handled here, a refused change and an unchanged count.
    bool result = false;

    if (id >= C_firstSlotProperty && id <= C_lastSlotProperty)
    {
        juce::String description = value.toString();
        // Property 114 is slot 0, 115 is slot 1, and so on.
        result = XupdateCardSlotFromCardDescription(id - C_firstSlotProperty, description);
    }
    else if (id == C_danteOptionProperty)
    {
        juce::String description = value.toString();
        result = XupdateDanteSlotFromCardDescription(description);
    }
    else if (id == C_dantePointsProperty)
    {
        result = xsetOptionPointCount(Option_Dante, value, &XCardConnectivityComponent::xupdateDanteCardConfig);
    }
    else if (id == C_networkLogicPointsProperty)
    {
        result = xsetOptionPointCount(Option_NetworkLogic, value, &XCardConnectivityComponent::xupdateNetworkLogicConfig);
    }
    else if (id == C_networkControlPointsProperty)
    {
        result = xsetOptionPointCount(Option_NetworkControl, value, &XCardConnectivityComponent::xupdateNetworkControlConfig);
    }

    // Marks the device as modified only when a card or count was really changed and rebuilt.
    if (result)
        XpropagateParentModifiedState(true);

    return result;
}
