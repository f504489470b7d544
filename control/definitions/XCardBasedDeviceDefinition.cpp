/*
 * Loads the card part of a device definition from an XML row and answers which cards each slot and
 * the Dante option may hold at each rate. A load splits the card names, resolves them through the
 * current look-up with answers remembered for that load, and builds one choice list per slot and
 * rate. Equal lists are shared between definitions through a locked pool that does not keep them
 * alive itself. The accessors then only index into these lists, so they give empty results until a
 * load has succeeded. The cost functions estimate a row's memory from its attribute text alone,
 * without loading it.
 */
#include "definitions/XCardBasedDeviceDefinition.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XIOBoardDefinition.h"
#include "foundation/XListAttribute.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
// Serves both as the description of the empty choice and as that of a fixed card whose board is
// not found.
const juce::String C_noCard = "None";
// Lets the accessors return a reference even when the slot is out of range.
const juce::String C_noText;

/** "IOCARD_<slot>" or "SLOT_TYPE_<slot>", made once: every device row asks for all 48. */
const juce::String& slotAttributeName(const char* prefix, int slot)
{
    using Names = std::array<juce::String, XCardBasedDeviceDefinition::C_slotCount>;
    const auto make = [](const char* p) {
        Names names;
        for (int i = 0; i < XCardBasedDeviceDefinition::C_slotCount; ++i)
            names[static_cast<size_t>(i)] = p + juce::String(i);
        return names;
    };
    // Built on the first call; later calls only index. The slot is not checked here, so it must be
    // in 0..23.
    static const Names fixed = make("IOCARD_");
    static const Names types = make("SLOT_TYPE_");
    // Only the first letter of the prefix is compared: 'I' picks the fixed card names, anything
    // else the slot type names.
    return (prefix[0] == 'I' ? fixed : types)[static_cast<size_t>(slot)];
}

bool isSlot(int slot)
{
    return slot >= 0 && slot < XCardBasedDeviceDefinition::C_slotCount;
}
} // namespace

namespace
{
// One flag per thread, so a load of outside rows on one thread does not quieten the misses of
// loads running on others.
thread_local bool t_rowsFromOutside = false;
} // namespace

// The former value is kept so that these objects can nest: when an inner one ends, the flag stays
// set for the outer one.
XCardBasedDeviceDefinition::XRowsFromOutside::XRowsFromOutside() : m_before(t_rowsFromOutside)
{
    t_rowsFromOutside = true;
}

XCardBasedDeviceDefinition::XRowsFromOutside::~XRowsFromOutside()
{
    t_rowsFromOutside = m_before;
}

// Only finds and remembers; it does not count a miss. That is left to xtakeKnownIOBoard, which
// runs each time a slot or rate asks for the card.
XCardBasedDeviceDefinition::KnownCard XCardBasedDeviceDefinition::xknowIOBoard(const juce::String& name, CardMisses& misses)
{
    // Each name is looked up once per load: a row asks for it at every slot and rate.
    const auto known = misses.answers.emplace(name.toStdString(), nullptr);
    // The name went in with a null answer; only a new name is looked up. A name that was not found
    // keeps its null and is not looked up again during this load.
    if (known.second)
        if (auto* lookup = XDefinitionLookup::XgetCurrent())
            known.first->second = lookup->XfindDefinition(name);
    KnownCard card;
    card.found = known.first->second;
    // A definition of another kind leaves the board null while found is set, which is how the
    // callers tell a wrong kind from a miss.
    card.board = dynamic_cast<const XIOBoardDefinition*>(card.found);
    return card;
}

void XCardBasedDeviceDefinition::xtellMiss(const juce::String& name, CardMisses& misses)
{
    // A row from a driver list or cache file may name any number of cards, each looked up
    // for every slot and rate: past the first few, the misses are only counted.
    if (! t_rowsFromOutside || misses.count < C_toldMisses)
        XDefinitionLookup::XlogNameNotFound(name);
    else if (misses.count == C_toldMisses)
        misses.firstUntold = name;
    // Counted after the tests above, which therefore see the number of earlier misses. For outside
    // rows, misses 1 to 16 are logged, the 17th leaves its name in firstUntold, and later ones
    // only raise the count.
    ++misses.count;
}

const XIOBoardDefinition* XCardBasedDeviceDefinition::xtakeKnownIOBoard(const KnownCard& card, const juce::String& name,
                                                                         CardMisses& misses)
{
    // Without a current look-up nothing can be found, and the ask is not counted as a miss.
    if (XDefinitionLookup::XgetCurrent() == nullptr)
        return nullptr;
    // Tests what was found, not the board: a name that belongs to a definition of another kind
    // gives null without being told as missing.
    if (card.found == nullptr)
        xtellMiss(name, misses);
    return card.board;
}

const XIOBoardDefinition* XCardBasedDeviceDefinition::xfindIOBoard(const juce::String& name, CardMisses& misses)
{
    // Tested before xknowIOBoard, so that no null answer is remembered merely because there was no
    // look-up.
    if (XDefinitionLookup::XgetCurrent() == nullptr)
        return nullptr;
    return xtakeKnownIOBoard(xknowIOBoard(name, misses), name, misses);
}

void XCardBasedDeviceDefinition::xlogUntoldMisses(const CardMisses& misses) const
{
    // With 20 misses, 4 are left to report; with 16 or fewer the result is not positive and no
    // line is written.
    const juce::int64 untold = misses.count - C_toldMisses;
    if (! t_rowsFromOutside || untold <= 0 || ! XLogger::XisLevelEnabled(XLOG_WARNING))
        return;
    XLogger::Xlog(XLOG_WARNING, "XCardBasedDeviceDefinition->XloadXML: definition " + juce::String(m_definitionID) + ": "
                                    + juce::String(untold) + (untold == 1 ? " more card name" : " more card names")
                                    + " not found (the first: \"" + misses.firstUntold + "\")");
}

juce::StringArray XCardBasedDeviceDefinition::xsplitTokens(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, " \t\r\n", "\"");
    // Several blanks in a row give empty tokens. They must go, since a token's position decides
    // the index of its card.
    tokens.removeEmptyStrings();
    return tokens;
}

juce::int64 XCardBasedDeviceDefinition::XcountTokens(const juce::String& text)
{
    return XListAttribute::XcountTokens(text);
}

// Adds up all rows of all drivers, although a load stops at the first row that succeeds, so the
// sum covers the case where every row is tried.
juce::int64 XCardBasedDeviceDefinition::XreckonDriverRowsCost(const juce::XmlElement& document)
{
    juce::int64 cost = 0;
    for (const auto* driver : document.getChildWithTagNameIterator("DRIVER_DEF"))
        for (const auto* row : driver->getChildWithTagNameIterator("DEFINITION"))
            cost += XreckonListCost(*row);
    return cost;
}

juce::int64 XCardBasedDeviceDefinition::XreckonListCost(const juce::XmlElement& element)
{
    // 80 + 24 * 3 * 40 = 2960 bytes for a card offered to every slot, against 80 + 3 * 40 = 200
    // for a card offered to one slot or to the Dante option. Two names in SLOT_TYPE thus cost
    // 5920.
    constexpr juce::int64 everySlotCard = C_textEntryCost + C_slotCount * C_rateCount * C_choiceEntryCost;
    constexpr juce::int64 oneSlotCard = C_textEntryCost + C_rateCount * C_choiceEntryCost;

    // The hard-coded cards are split into a text per token while the row loads, then kept as
    // numbers: the split is what the row holds at its peak.
    juce::int64 cost = XcountTokens(element.getStringAttribute("IOCARD_HARDCODE")) * (C_textEntryCost + C_numberEntryCost);
    cost += XcountTokens(element.getStringAttribute("SLOT_TYPE")) * everySlotCard;
    for (int slot = 0; slot < C_slotCount; ++slot)
        cost += XcountTokens(element.getStringAttribute(slotAttributeName("SLOT_TYPE_", slot))) * oneSlotCard;
    cost += XcountTokens(element.getStringAttribute("DANTE_TYPE")) * oneSlotCard;
    // The default Dante cards are split into a text per token, and each name the load looks
    // up is remembered for the rest of the load: two copies of each name while the row loads,
    // however few of them the row keeps.
    const juce::String danteDefaults = element.getStringAttribute("DANTE_DEFAULT_TYPE");
    // For "AB CD" this adds 2 * (80 + 96) for the two tokens and 2 * 5 for the bytes of the text,
    // 362 in all.
    cost += XcountTokens(danteDefaults) * (C_textEntryCost + C_lookupEntryCost)
            + 2 * static_cast<juce::int64>(danteDefaults.getNumBytesAsUTF8());
    return cost;
}

// ---- Loading ---------------------------------------------------------------------------------

unsigned int XCardBasedDeviceDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XDragableDefinition::XloadXML(element);
    // A refused row leaves the card data as it was before the call.
    if (id == 0)
        return 0;

    m_card.ioCardConfigurable = xreadFlag(element, "IOCARD_CONFIGURABLE");
    m_card.maxIOSlots = xreadInteger(element, "IOCARD_MAX", 0);
    m_card.masterCardName = element->getStringAttribute("MASTER_IO_CARD");
    m_card.allSlotTypes = element->getStringAttribute("SLOT_TYPE");
    const juce::StringArray allSlotCandidates = xsplitTokens(m_card.allSlotTypes);
    // Lives for this one load: remembered answers are plain pointers to definitions and are not
    // kept beyond it.
    CardMisses misses;
    // The cards every slot may take are looked up once, not at each slot and rate.
    std::vector<KnownCard> allSlotCards;
    allSlotCards.reserve(static_cast<size_t>(allSlotCandidates.size()));
    // Entry k belongs to candidate k; xloadSlot relies on the two lists having the same order and
    // length. Misses are not counted here but when a slot asks.
    for (const auto& name : allSlotCandidates)
        allSlotCards.push_back(xknowIOBoard(name, misses));
    for (int slot = 0; slot < C_slotCount; ++slot)
        xloadSlot(*element, slot, allSlotCandidates, allSlotCards, misses);

    m_card.bootID = XDefinitionLookup::XparseBootID(element->getStringAttribute("BOOT_ID"));
    m_card.physicalModel = element->getStringAttribute("PHYSICAL_MODEL");
    m_card.baseName = element->getStringAttribute("BASE_NAME");
    m_card.configMapping = xreadFlag(element, "CONF_MAP");
    m_card.controlMapping = xreadFlag(element, "CTL_MAP");
    m_card.controlDriverType = xreadInteger(element, "CTL_DRIVER_TYPE", 0);
    m_card.controlProtocolID = xreadInteger(element, "CTL_PCOL", C_noControlProtocol);
    // Must be read before xloadDante, which builds the option lists only when this flag is set.
    m_card.danteOptionAvailable = xreadFlag(element, "DANTE_OPTION_AVAILABLE");

    xloadDante(*element, misses);
    // Comes after the slots and the Dante cards, so that the count covers every card look-up of
    // the load.
    xlogUntoldMisses(misses);

    // Any text sets the flag, one of blanks too: the row says the cards are hard-coded, here
    // to none.
    const juce::String hardcodedText = element->getStringAttribute("IOCARD_HARDCODE");
    m_card.hardcoded = hardcodedText.isNotEmpty();
    // The loop below only appends, so without this a second load would add its cards to those of
    // the first.
    m_card.hardcodedCards.clear();
    for (const auto& token : xsplitTokens(hardcodedText))
        m_card.hardcodedCards.add(xparseInteger(token));
    return id;
}

// Looks for an equal list under the lock and shares it, or else makes a copy that takes itself out
// of the pool when its last holder goes.
XCardBasedDeviceDefinition::SharedChoices XCardBasedDeviceDefinition::xintern(const Choices& choices)
{
    // The lists held now, by key; an entry leaves with its list. Built on first use and never
    // destroyed: definitions destroyed at exit, after a pool at namespace scope would be, still
    // let their lists go into it.
    struct Entry
    {
        const Choices* list;
        // Weak, so that the pool does not keep a list alive. A shared pointer here would hold
        // every list ever made.
        std::weak_ptr<const Choices> held;
    };
    struct Pool
    {
        std::recursive_mutex lock;
        std::unordered_multimap<juce::uint64, Entry> lists;
    };
    static Pool* const pool = new Pool;

    // The key only narrows the search. Different lists may get the same key, which is why the pool
    // is a multimap and the contents are compared below.
    juce::uint64 key = static_cast<juce::uint64>(choices.names.size());
    for (int i = 0; i < choices.names.size(); ++i)
        key = key * 1000003u + static_cast<juce::uint64>(choices.names[i].hashCode64()) * 31u
              + static_cast<juce::uint64>(choices.descriptions[i].hashCode64()) + static_cast<juce::uint64>(choices.indexes[i]);

    // Recursive: a new list whose reference cannot be made, or whose entry cannot be, is let
    // go at once, under this lock.
    const std::lock_guard<std::recursive_mutex> lock(pool->lock);
    const auto range = pool->lists.equal_range(key);
    // An entry is taken out before its list is deleted, so every list still entered can be
    // read here. One whose last holder is letting it go answers nothing: its entry leaves as
    // soon as this look-up is done, and an equal list is made anew.
    for (auto entry = range.first; entry != range.second; ++entry)
        if (*entry->second.list == choices)
            if (SharedChoices held = entry->second.held.lock(); held != nullptr)
                return held;

    // Runs when the last holder lets the list go, on whichever thread that is. It carries the key
    // because the entry has to be found again in the pool.
    const auto release = [key](const Choices* list) {
        {
            const std::lock_guard<std::recursive_mutex> released(pool->lock);
            const auto entries = pool->lists.equal_range(key);
            for (auto entry = entries.first; entry != entries.second; ++entry)
                if (entry->second.list == list)
                {
                    pool->lists.erase(entry);
                    break;
                }
        }
        // Only after the entry is gone, since a search in xintern reads the list through the
        // entry's plain pointer.
        delete list;
    };
    SharedChoices made(new Choices(choices), release);
    pool->lists.emplace(key, Entry { made.get(), made });
    return made;
}

// Fills one slot's lists for the three rates. A fixed card rules out any choice: the slot types
// are then not consulted.
void XCardBasedDeviceDefinition::xloadSlot(const juce::XmlElement& element, int slot, const juce::StringArray& allSlotCandidates,
                                           const std::vector<KnownCard>& allSlotCards, CardMisses& misses)
{
    auto& rates = m_card.slotChoices[static_cast<size_t>(slot)];

    const juce::String fixedCard = element.getStringAttribute(slotAttributeName("IOCARD_", slot));
    m_card.fixedCardNames[static_cast<size_t>(slot)] = fixedCard;
    if (fixedCard.isNotEmpty())
    {
        // A fixed card is listed at every rate, whatever rates it supports.
        for (int rate = 0; rate < C_rateCount; ++rate)
        {
            // Asked at each rate, so an unknown fixed card counts as three misses, though it is
            // looked up once.
            const XIOBoardDefinition* board = xfindIOBoard(fixedCard, misses);
            Choices choices;
            choices.add(fixedCard, 1, board != nullptr ? board->XgetDefinitionDescription() : C_noCard);
            // The three lists are equal, so the pool gives the same shared list for every rate.
            rates[static_cast<size_t>(rate)] = xintern(choices);
        }
        return;
    }

    m_card.slotTypes[static_cast<size_t>(slot)] = element.getStringAttribute(slotAttributeName("SLOT_TYPE_", slot));
    // The cards for every slot come first and the slot's own after them. This order lets position
    // k below pick the answer already held in allSlotCards. A name present in both parts is listed
    // twice, with different indexes.
    juce::StringArray candidates = allSlotCandidates;
    candidates.addArray(xsplitTokens(m_card.slotTypes[static_cast<size_t>(slot)]));

    // A card that misses a rate keeps its position, so that the index of a card is the same
    // at every rate.
    for (int rate = 0; rate < C_rateCount; ++rate)
    {
        Choices choices;
        // Always the first entry, so a slot can be left empty even when no card supports the rate.
        choices.add({}, 1, C_noCard);
        for (int k = 0; k < candidates.size(); ++k)
        {
            // Positions below the size of allSlotCards use the answers fetched before the slots
            // were loaded; the slot's own cards go through the remembered look-up. Both ways count
            // a miss each time.
            const XIOBoardDefinition* board = static_cast<size_t>(k) < allSlotCards.size()
                                                  ? xtakeKnownIOBoard(allSlotCards[static_cast<size_t>(k)], candidates[k], misses)
                                                  : xfindIOBoard(candidates[k], misses);
            // Index 1 is taken by the empty choice, hence k + 2. With candidates A, B and C where
            // B lacks this rate, the indexes are 1, 2 and 4: C keeps 4 whether B is listed or not.
            if (board != nullptr && board->XisSamplingRateSupported(rate))
                choices.add(candidates[k], k + 2, board->XgetDefinitionDescription());
        }
        rates[static_cast<size_t>(rate)] = xintern(choices);
    }
}

// Picks the default card for each rate, then builds the option lists. The defaults are set even
// when the option is not available.
void XCardBasedDeviceDefinition::xloadDante(const juce::XmlElement& element, CardMisses& misses)
{
    const juce::StringArray defaults = xsplitTokens(element.getStringAttribute("DANTE_DEFAULT_TYPE"));
    for (int rate = 0; rate < C_rateCount; ++rate)
    {
        auto& card = m_card.danteDefaultCards[static_cast<size_t>(rate)];
        // Leaves the name empty when no default supports the rate, and drops the one from an
        // earlier load.
        card.clear();
        // The first name in the row's order that supports the rate wins. Names after it are not
        // asked for at this rate and so cannot count as misses.
        for (const auto& name : defaults)
            if (const XIOBoardDefinition* board = xfindIOBoard(name, misses); board != nullptr && board->XisSamplingRateSupported(rate))
            {
                card = name;
                break;
            }
    }

    // Drops the lists of an earlier load. If the option is not available they stay null, and the
    // accessors then give a list with no entries at all, not even "None".
    m_card.danteChoices.fill(nullptr);
    // Read before the early return, so the flag is set whether or not the option is available.
    m_card.dante = xreadFlag(&element, "DANTE");
    if (! m_card.danteOptionAvailable)
        return;

    const juce::StringArray options = xsplitTokens(element.getStringAttribute("DANTE_TYPE"));
    // Same numbering as for the slots: 1 for the empty choice, k + 2 for the option at position k,
    // with gaps where a card lacks the rate.
    for (int rate = 0; rate < C_rateCount; ++rate)
    {
        Choices choices;
        choices.add({}, 1, C_noCard);
        for (int k = 0; k < options.size(); ++k)
            if (const XIOBoardDefinition* board = xfindIOBoard(options[k], misses); board != nullptr && board->XisSamplingRateSupported(rate))
                choices.add(options[k], k + 2, board->XgetDefinitionDescription());
        m_card.danteChoices[static_cast<size_t>(rate)] = xintern(choices);
    }
}

// ---- Writing, copying, Lua driver defaults ----------------------------------------------------

bool XCardBasedDeviceDefinition::XupdateXML(juce::FileOutputStream* stream)
{
    if (! XManufacturerDefinition::XupdateXML(stream))
        return false;
    // Puts the value between quotes as it is; free text has to be converted for XML by the caller,
    // as the name attributes below are.
    const auto write = [stream](const char* name, const juce::String& value) {
        return XXMLUtility::XappendText(stream, XXMLUtility::C_sspace + name + XXMLUtility::C_sequal + XXMLUtility::C_squot + value
                                                    + XXMLUtility::C_squot);
    };
    if (m_card.masterCardName.isNotEmpty() && ! write("MASTER_IO_CARD", XXMLUtility::XconvertTextForXML(m_card.masterCardName)))
        return false;
    // Padded to four hexadecimal digits: a boot ID of 5 is written as 0x0005. The cast gives the
    // unsigned int that %x expects.
    if (! write("BOOT_ID", juce::String::formatted("0x%04x", static_cast<unsigned int>(m_card.bootID))))
        return false;
    if (m_card.physicalModel.isNotEmpty() && ! write("PHYSICAL_MODEL", XXMLUtility::XconvertTextForXML(m_card.physicalModel)))
        return false;
    if (m_card.baseName.isNotEmpty() && ! write("BASE_NAME", XXMLUtility::XconvertTextForXML(m_card.baseName)))
        return false;
    if (m_card.configMapping && ! write("CONF_MAP", "TRUE"))
        return false;
    if (m_card.controlMapping && ! write("CTL_MAP", "TRUE"))
        return false;
    if (! write("CTL_DRIVER_TYPE", juce::String(m_card.controlDriverType)))
        return false;
    if (! write("CTL_PCOL", juce::String(m_card.controlProtocolID)))
        return false;
    if (m_card.dante && ! write("DANTE", "TRUE"))
        return false;
    return true;
}

// A target that is not card-based gets the manufacturer part only, and cloning onto itself leaves
// the card data alone.
void XCardBasedDeviceDefinition::XcloneObject(XObjectDefinition* target)
{
    XManufacturerDefinition::XcloneObject(target);
    if (auto* card = dynamic_cast<XCardBasedDeviceDefinition*>(target); card != nullptr && card != this)
        card->m_card = m_card;
}

void XCardBasedDeviceDefinition::XinitDefinitionForLuaDriver()
{
    XManufacturerDefinition::XinitDefinitionForLuaDriver();
    m_card.bootID = 0x4001;
    m_card.controlMapping = true;
    m_card.configMapping = false;
    m_card.controlDriverType = 1;
    // Takes the ID as it is at this call. If the definition's ID changes later, the protocol ID
    // does not follow and has to be set with XsetControlProtocolID.
    m_card.controlProtocolID = static_cast<std::int32_t>(m_definitionID);
    m_card.masterCardName = "CARD_CUSTOM_MASTER";
}

void XCardBasedDeviceDefinition::XupdateDefinitionForLuaDriverSave()
{
    XObjectDefinition::XupdateDefinitionForLuaDriverSave();
    // Overwrites whatever XsetSupportConfigMapping set before the save.
    m_card.configMapping = m_card.dante;
}

// ---- Accessors -------------------------------------------------------------------------------

const juce::String& XCardBasedDeviceDefinition::XgetIOCardTypeName(int slot) const
{
    return isSlot(slot) ? m_card.fixedCardNames[static_cast<size_t>(slot)] : C_noText;
}

const juce::String& XCardBasedDeviceDefinition::XgetSlotAvailableIOCardTypeName(int slot) const
{
    return isSlot(slot) ? m_card.slotTypes[static_cast<size_t>(slot)] : C_noText;
}

const juce::String& XCardBasedDeviceDefinition::XgetDanteDefaultCardName(int rate) const
{
    // An unknown rate is read as rate 0, so unlike a slot it has no empty answer of its own.
    return m_card.danteDefaultCards[static_cast<size_t>(xrateIndex(rate))];
}

// The one place where slot and rate are checked for the three slot accessors. The reference points
// into a shared list that this definition holds; a new load may let that list go.
const XCardBasedDeviceDefinition::Choices& XCardBasedDeviceDefinition::xslotChoices(int slot, int rate) const
{
    static const Choices none;
    if (! isSlot(slot))
        return none;
    const auto& choices = m_card.slotChoices[static_cast<size_t>(slot)][static_cast<size_t>(xrateIndex(rate))];
    // Null until a load has filled the slot; callers then see an empty list instead.
    return choices != nullptr ? *choices : none;
}

const XCardBasedDeviceDefinition::Choices& XCardBasedDeviceDefinition::xdanteChoices(int rate) const
{
    static const Choices none;
    const auto& choices = m_card.danteChoices[static_cast<size_t>(xrateIndex(rate))];
    // Also null after a load of a row whose Dante option is not available.
    return choices != nullptr ? *choices : none;
}

// The names, descriptions and indexes of a slot run in parallel: entry i of each describes the
// same card, provided slot and rate are the same in all three calls.
const juce::StringArray& XCardBasedDeviceDefinition::XgetPossibleSlotCardName(int slot, int rate) const
{
    return xslotChoices(slot, rate).names;
}

const juce::StringArray& XCardBasedDeviceDefinition::XgetPossibleSlotCardDesc(int slot, int rate) const
{
    return xslotChoices(slot, rate).descriptions;
}

// These are the stable card numbers, not positions in the name list: with 1, 2 and 4, the card
// numbered 4 is the third name.
const juce::Array<int>& XCardBasedDeviceDefinition::XgetPosslbleSlotCardIndex(int slot, int rate) const
{
    return xslotChoices(slot, rate).indexes;
}

const juce::StringArray& XCardBasedDeviceDefinition::XgetPossibleDanteOptionName(int rate) const
{
    return xdanteChoices(rate).names;
}

const juce::StringArray& XCardBasedDeviceDefinition::XgetPossibleDanteOptionDesc(int rate) const
{
    return xdanteChoices(rate).descriptions;
}

// Parallel to the Dante names and descriptions for the same rate.
const juce::Array<int>& XCardBasedDeviceDefinition::XgetPossibleDanteOptionIndex(int rate) const
{
    return xdanteChoices(rate).indexes;
}
