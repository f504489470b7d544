#pragma once
// The part of a device definition that describes a device built from IO cards: a master card,
// 24 slots each holding one card type (fixed, or chosen from a list that depends on the
// device's sampling rate), an optional Dante option card, a fixed card configuration, the
// device's boot ID, physical model and base name, and how the device is controlled
// (configuration mapping, control mapping, control driver type and control protocol).
//
// The control driver type says what the control protocol ID names: 0 a described protocol, 1
// a Lua driver. Sampling-rate classes are those of OrvaneDSPSamplingRate (0 48 kHz, 1 96 kHz,
// 2 192 kHz); the accessors take any other rate as 48 kHz. Card types are looked up by name
// while the definition loads, for each slot and each rate; a name that is no IO board is not
// an error, it is listed as "None" (fixed card) or left out (choice). The first misses of a
// load log the look-up's line each, the rest one line at the end of the load: in a program
// without IO boards every look-up misses, 72 times for each name all slots share.
//
// The base of the Dravik device definitions and of the Lua driver definitions; its XML writer,
// clone and Lua-driver defaults serve the latter.
#include "definition/XDragableDefinition.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class XIOBoardDefinition;

class XCardBasedDeviceDefinition : public XDragableDefinition
{
public:
    static constexpr int C_slotCount = 24;
    static constexpr int C_rateCount = 3;
    /** The control protocol ID of a device that names none. */
    static constexpr std::int32_t C_noControlProtocol = 9999999;

    XCardBasedDeviceDefinition() = default;
    ~XCardBasedDeviceDefinition() override = default;

    /** The drag load; when it refuses (0) nothing further is read. Every load rebuilds the slot
        and Dante lists from scratch. */
    unsigned int XloadXML(const juce::XmlElement* element) override;
    /** The manufacturer attributes, then MASTER_IO_CARD, BOOT_ID ("0x%04x"), PHYSICAL_MODEL,
        BASE_NAME, CONF_MAP, CTL_MAP, CTL_DRIVER_TYPE, CTL_PCOL and DANTE; texts escaped, flags
        and empty texts only when set. Cards, slot types, Dante options and the fixed card
        configuration are not written. */
    bool XupdateXML(juce::FileOutputStream* stream) override;
    /** The manufacturer copy, then every field of this part when the target is card-based. */
    void XcloneObject(XObjectDefinition* target) override;
    /** The manufacturer defaults, the generic Dante model (boot ID 0x4001), control mapping,
        the Lua driver as control driver with the definition's own ID as protocol, and the
        custom master card. */
    void XinitDefinitionForLuaDriver() override;
    /** Configuration mapping follows the Dante flag. */
    void XupdateDefinitionForLuaDriverSave() override;

    std::uint16_t XgetBootID() const { return m_card.bootID; }
    bool XisIOCardConfigurable() const { return m_card.ioCardConfigurable; }
    int XgetDeviceMaxIOSlots() const { return m_card.maxIOSlots; }
    const juce::String& XgetMasterIOCardTypeName() const { return m_card.masterCardName; }
    /** The fixed card of a slot; an empty text for a slot outside 0..23. */
    const juce::String& XgetIOCardTypeName(int slot) const;
    const juce::String& XgetAllAvailableIOCardTypeName() const { return m_card.allSlotTypes; }
    const juce::String& XgetSlotAvailableIOCardTypeName(int slot) const;
    bool XisDanteOptionAvailable() const { return m_card.danteOptionAvailable; }
    const juce::String& XgetDanteDefaultCardName(int rate) const;
    /** The cards a slot may hold at a rate; entry 0 is the fixed card or the empty choice. An
        empty list for a slot outside 0..23. */
    const juce::StringArray& XgetPossibleSlotCardName(int slot, int rate) const;
    const juce::StringArray& XgetPossibleSlotCardDesc(int slot, int rate) const;
    /** 1 for the fixed card or the empty choice, else the card's position in the slot's
        candidate list + 2. */
    const juce::Array<int>& XgetPosslbleSlotCardIndex(int slot, int rate) const;
    bool XisHardcodeCardConfig() const { return m_card.hardcoded; }
    const juce::Array<int>& XgetHardcodeCardConfig() const { return m_card.hardcodedCards; }
    const juce::StringArray& XgetPossibleDanteOptionName(int rate) const;
    const juce::StringArray& XgetPossibleDanteOptionDesc(int rate) const;
    const juce::Array<int>& XgetPossibleDanteOptionIndex(int rate) const;
    const juce::String& XgetPhysicalModel() const { return m_card.physicalModel; }
    const juce::String& XgetModelBaseName() const { return m_card.baseName; }
    bool XisSupportConfigMapping() const { return m_card.configMapping; }
    void XsetSupportConfigMapping(bool supported) { m_card.configMapping = supported; }
    bool XisSupportControlMapping() const { return m_card.controlMapping; }
    std::int32_t XgetControlDriverType() const { return m_card.controlDriverType; }
    std::int32_t XgetControlProtocolID() const { return m_card.controlProtocolID; }
    void XsetControlProtocolID(std::int32_t protocolID) { m_card.controlProtocolID = protocolID; }
    bool XisDante() const { return m_card.dante; }

    /** What a row's lists take beyond the text of their attributes, reckoned before the row
        is read: a token of two bytes ("1 ") becomes an entry of its own. IOCARD_HARDCODE gives
        a number per token. A card named in SLOT_TYPE, SLOT_TYPE_<n> or DANTE_TYPE becomes a
        text of its own, which the choices keep, and may join the choices of every slot at
        every rate (SLOT_TYPE), of its slot at every rate (SLOT_TYPE_<n>) or of the Dante card
        at every rate (DANTE_TYPE). A default Dante card (DANTE_DEFAULT_TYPE) is split into a
        text of its own and remembered as looked up, a copy of its name each. Tokens are counted between white space, quotes or not, so
        that the reckoning errs on the high side. */
    static juce::int64 XreckonListCost(const juce::XmlElement& element);
    /** What the driver rows of a Lua driver's document (the DEFINITION rows of its DRIVER_DEF
        elements) build while they load: the rows are tried in turn until one loads. */
    static juce::int64 XreckonDriverRowsCost(const juce::XmlElement& document);
    /** The white-space separated runs of a text: at least as many as the tokens it splits into. */
    static juce::int64 XcountTokens(const juce::String& text);

    /** While one lives on a thread, the rows that thread loads came from outside (a driver list
        or a cache file a peer put on the device): their card name misses past the first few are
        only counted. */
    class XRowsFromOutside
    {
    public:
        XRowsFromOutside();
        ~XRowsFromOutside();
        XRowsFromOutside(const XRowsFromOutside&) = delete;
        XRowsFromOutside& operator=(const XRowsFromOutside&) = delete;

    private:
        bool m_before;
    };
    /** Heap per entry beyond its text, measured with glibc (chunk headers counted): a number of
        an array, its spare room included (5 bytes); a text of its own, a string and its slot
        in an array (58 bytes for one letter); a choice of one list, its slots in the three
        arrays of the list (24 bytes). */
    static constexpr juce::int64 C_numberEntryCost = 8;
    static constexpr juce::int64 C_textEntryCost = 80;
    static constexpr juce::int64 C_choiceEntryCost = 40;
    /** A name a load looked up, remembered with its answer for the rest of the load: a hash
        node with its key and a bucket slot, a rehash's old and new buckets side by side
        included (88 bytes). */
    static constexpr juce::int64 C_lookupEntryCost = 96;

protected:
    XCardBasedDeviceDefinition(const XCardBasedDeviceDefinition&) = default;
    XCardBasedDeviceDefinition& operator=(const XCardBasedDeviceDefinition&) = default;

    /** The look-ups of card names that one load missed. */
    /** The card look-ups of one load: their answers by name (a row asks for each name at every
        slot and rate, and the libraries do not change during a load) and the misses. */
    struct CardMisses
    {
        juce::int64 count = 0;
        juce::String firstUntold;
        std::unordered_map<std::string, const XObjectDefinition*> answers;
    };
    /** The misses of a load of a row from outside told with the look-up's own line; the rest are
        counted. The program's own rows tell every miss. */
    static constexpr juce::int64 C_toldMisses = 16;

    /** The IO board of that name, or null; a miss is logged or counted in the load's misses. */
    static const XIOBoardDefinition* xfindIOBoard(const juce::String& name, CardMisses& misses);
    /** A card the load looked up already: what the look-up gave (null for a miss, which is
        logged or counted again, as every ask's miss is). */
    struct KnownCard
    {
        const XObjectDefinition* found = nullptr;
        const XIOBoardDefinition* board = nullptr;
    };
    static KnownCard xknowIOBoard(const juce::String& name, CardMisses& misses);
    static const XIOBoardDefinition* xtakeKnownIOBoard(const KnownCard& card, const juce::String& name, CardMisses& misses);
    static void xtellMiss(const juce::String& name, CardMisses& misses);
    /** One line for the misses of a load beyond those told, when there are any. */
    void xlogUntoldMisses(const CardMisses& misses) const;
    /** The white-space separated tokens of a text; a token in double quotes is kept whole,
        quotes included (as JUCE's tokeniser keeps it). */
    static juce::StringArray xsplitTokens(const juce::String& text);

private:
    /** Names, descriptions and indexes of one choice list. Lists are immutable once made and
        shared: most slots of most devices offer the same few lists (the empty choice above
        all), and a device holds 72 slot lists and 3 Dante lists, so each distinct list is kept
        once for the whole program (xintern) and the definitions hold it together. A list goes
        when the last definition lets it go: rows reloaded from driver cache files bring card
        names of their own, and the lists they no longer offer must not stay behind. */
    struct Choices
    {
        juce::StringArray names;
        juce::StringArray descriptions;
        juce::Array<int> indexes;

        void add(const juce::String& name, int index, const juce::String& description)
        {
            names.add(name);
            indexes.add(index);
            descriptions.add(description);
        }
        bool operator==(const Choices& other) const
        {
            return names == other.names && descriptions == other.descriptions && indexes == other.indexes;
        }
    };
    using SharedChoices = std::shared_ptr<const Choices>;
    /** The shared list equal to the given one, made when no definition holds one. */
    static SharedChoices xintern(const Choices& choices);

    /** Every field of this part, so that a clone copies them in one go. */
    struct CardData
    {
        std::uint16_t bootID = 0;
        bool ioCardConfigurable = false;
        int maxIOSlots = 0;
        juce::String masterCardName;
        std::array<juce::String, C_slotCount> fixedCardNames;
        juce::String allSlotTypes;
        std::array<juce::String, C_slotCount> slotTypes;
        bool danteOptionAvailable = false;
        std::array<juce::String, C_rateCount> danteDefaultCards;
        std::array<std::array<SharedChoices, C_rateCount>, C_slotCount> slotChoices {};
        bool hardcoded = false;
        juce::Array<int> hardcodedCards;
        std::array<SharedChoices, C_rateCount> danteChoices {};
        juce::String physicalModel;
        juce::String baseName;
        bool configMapping = false;
        bool controlMapping = false;
        std::int32_t controlDriverType = 0;
        std::int32_t controlProtocolID = C_noControlProtocol;
        bool dante = false;
    };

    void xloadSlot(const juce::XmlElement& element, int slot, const juce::StringArray& allSlotCandidates,
                   const std::vector<KnownCard>& allSlotCards, CardMisses& misses);
    void xloadDante(const juce::XmlElement& element, CardMisses& misses);
    static int xrateIndex(int rate) { return rate >= 0 && rate < C_rateCount ? rate : 0; }
    const Choices& xslotChoices(int slot, int rate) const;
    const Choices& xdanteChoices(int rate) const;

    CardData m_card;
};
