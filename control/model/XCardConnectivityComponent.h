#pragma once
// The connectivity component of a design device whose IO points come from IO cards: one
// master card, 24 option-card slots and, where the device definition (an
// XDravikDeviceDefinition) offers them, a Dante card, a network logic card and a network
// control card. Each card is an XDeviceIOCard built from the IO board named in its slot; each
// slot keeps the definition name of its board. The Dante and network cards build at most as
// many points of each type as their point count says (clamped to the card's range).
//
// Rebuilding the points walks the card types in order and, within one, the master card, the
// Dante card, the network logic and control cards and the slots, inputs, in/outs and outputs
// each. Existing points are matched by position: walking the old list, a point is kept (with
// its links) exactly when it stands where the new layout asks for a point of the same kind and
// direction, whatever card it came from; the others are deleted with their links.
//
// A device holds at most 256 input points (inputs and in/outs) and 256 output points over all
// its cards: a card change that would go beyond is refused and changes nothing, and a stored
// device that would is not loaded.
//
// Editing (slot, Dante and network choices, custom master counts, the sampling-rate checks and
// the properties 96 to 186) is the design tool's; the engine never builds a design device.
#include "model/XConnectivityComponent.h"
#include "model/XDeviceIOCard.h"

#include "identity/OrvaneDeviceEnums.h"

#include <array>
#include <memory>

class XDravikDeviceDefinition;
class XIOBoardDefinition;

class XCardConnectivityComponent : public XConnectivityComponent
{
public:
    static constexpr int C_slotCount = 24;
    /** The largest unsigned 32-bit value: build every point of a card. */
    static constexpr juce::uint32 C_noLimit = 0xFFFFFFFFu;
    /** The custom master card a Dante device configures. */
    static constexpr OrvaneObjectID C_customMasterCardID = 600000;

    XCardConnectivityComponent() = default;
    ~XCardConnectivityComponent() override;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The connectivity load (attributes, stored points), the master card's "DEVICE_IO_CARD"
        child when it is configurable, then the points rebuilt from the cards. False when a
        part fails or the cards would make more than 256 points on a side. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** "CARD_NAME_<slot>", "DANTE_OPTION_NAME", "DANTE_NUM_PTS", "NET_LOGIC_NUM_PTS",
        "NET_CONTROL_NUM_PTS"; the channel offsets count as done. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The connectivity element, then the configurable master card's child. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** Builds the points from the fitted cards (see above); false, with the points unchanged,
        when they would be more than 256 on a side or a card's points cannot be built. */
    bool XreConstructIOPointsFromDefinition() override;

    /** The rate the card choices must support; 0 here. */
    virtual OrvaneDSPSamplingRate XgetComponentSamplingRate();
    /** Told after a slot changed: slot number 1..24, card module ID (9999999 for none) and the
        board's point count. */
    virtual void xpostCardSlotChangedAction(unsigned int slotNumber, OrvaneObjectID moduleID, int points);
    /** Told after the Dante (network logic, network control) card or its count changed. */
    virtual void xpostDanteCardSlotChangedAction(OrvaneObjectID moduleID, int points);
    virtual void xpostNetworkLogicCardSlotChangedAction(OrvaneObjectID moduleID, int points);
    virtual void xpostNetworkControlCardSlotChangedAction(OrvaneObjectID moduleID, int points);
    /** Builds one card's points of one card type and direction, reusing the old point at the
        cursor when it has the kind and direction asked for. */
    virtual bool xconstructCardPoints(XDeviceIOCard* card, juce::uint32 limit, int slotNumber,
                                      OrvaneIOCardAvailableType cardType, OrvaneIOType ioType, OrvaneIOBehavior behavior,
                                      juce::Array<XIO*>& oldPoints, juce::Array<XIO*>& newPoints, int& oldCursor,
                                      int& newCount);

    // ---- queries -------------------------------------------------------------------------------

    /** Points built per IO type (0..20) and direction by the last rebuild. */
    int XgetNumberOfPointForType(OrvaneIOType type, OrvaneIOBehavior behavior) const;
    const juce::String& XgetOptionCardName(int slot) const;
    /** The card's description, else the slot name; empty outside 0..23. */
    const juce::String& XgetOptionCardDescription(int slot) const;
    const juce::String& XgetOptionCardSKU(int slot) const;
    OrvaneObjectID XgetOptionCardID(int slot) const;
    const juce::String& XgetDanteOptionCardName() const { return m_options[Option_Dante].name; }
    OrvaneObjectID XgetDanteOptionCardID() const;
    const juce::String& XgetDanteOptionCardSKU() const;
    bool XhasOptionCardDefined() const;
    bool XhasDanteIODefined() const;
    /** A slot card's inputs (input true) or outputs of a card type; 0 for an empty slot. */
    int XgetNumberOfIOPointsForType(int slot, OrvaneIOCardAvailableType type, bool input) const;

    XDeviceIOCard* XgetMasterCard() const { return m_masterCard.get(); }
    XDeviceIOCard* XgetOptionCard(int slot) const;
    XDeviceIOCard* XgetDanteCard() const { return m_options[Option_Dante].card.get(); }
    XDeviceIOCard* XgetNetworkLogicCard() const { return m_options[Option_NetworkLogic].card.get(); }
    XDeviceIOCard* XgetNetworkControlCard() const { return m_options[Option_NetworkControl].card.get(); }
    const juce::String& XgetNetworkLogicCardName() const { return m_options[Option_NetworkLogic].name; }
    const juce::String& XgetNetworkControlCardName() const { return m_options[Option_NetworkControl].name; }
    juce::uint32 XgetDantePointCount() const { return m_options[Option_Dante].points; }
    juce::uint32 XgetNetworkLogicPointCount() const { return m_options[Option_NetworkLogic].points; }
    juce::uint32 XgetNetworkControlPointCount() const { return m_options[Option_NetworkControl].points; }
    bool XisDanteMaster() const { return m_danteMaster; }

    // ---- editing -------------------------------------------------------------------------------

    /** A new custom master card (600000) with these counts (12 inputs, 12 in/outs, 12 outputs
        by card type), points rebuilt; false, nothing changed, when refused. */
    bool XsetCustomMasterCardConfig(const int* inputs, const int* inOuts, const int* outputs);
    /** Audio inputs and outputs, Dante inputs and outputs of a configurable master card; the
        caller rebuilds. False when there is no such card; else whether the last count (Dante
        outputs) was taken (each refused count logs its own line). */
    bool xsetupMasterCardIOPoints(juce::uint16 audioIn, juce::uint16 audioOut, juce::uint16 danteIn, juce::uint16 danteOut);
    /** Whether the master card's count of a card type and direction may become count: the
        inputs (and in/outs) and the outputs of all fitted cards stay within 256. False
        without a master card. */
    bool XvalidatePointSizeChangedForComponent(OrvaneIOCardAvailableType type, OrvaneIOBehavior behavior, int count);
    /** The slots' analog channels against the definition's limits; the message says which. */
    bool XvalidateMaxAnalogPoints(juce::String& message);
    /** The same for the slots with the card of that description in slot. */
    bool XvalidateCardSlotChange(int slot, juce::String& description, juce::String& message);
    /** Fits a slot with the card the definition lists under that description (at the
        component's rate); false, nothing changed, for a description not listed. */
    bool XupdateCardSlotFromCardDescription(int slot, juce::String& description);
    /** Fits a slot with the board of that ID; 9999999 (or an ID that is no board) empties it. */
    bool XupdateCardSlotFromCardID(int slot, OrvaneObjectID id);
    bool XupdateDanteSlotFromCardDescription(juce::String& description);
    bool XupdateDanteSlotFromCardID(OrvaneObjectID id);
    /** Rebuild after the point count of the card changed, then the post action. */
    bool xupdateDanteCardConfig();
    bool xupdateNetworkLogicConfig();
    bool xupdateNetworkControlConfig();
    /** Lists the cards that do not support the rate; false then, with the message (texts 383,
        429 and 384). */
    bool XcheckIOCardConfig(OrvaneDSPSamplingRate rate, juce::String& message);
    /** Removes the cards that do not support the rate; a fixed Dante card is replaced by the
        rate's default. */
    void XremoveReplaceInvalidIOCardConfig(OrvaneDSPSamplingRate rate);
    bool XloadIOCardConfigPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2);
    bool XupdateIOCardConfigPropertyAttributes(OrvanePropertyID id, juce::var& value);

protected:
    void xsetDanteMaster(bool master) { m_danteMaster = master; }
    /** Stores a network card's point count as given, without a rebuild: a device bringing
        its counts into its cards' range before the points are made. */
    void xstoreDantePointCount(juce::uint32 points) { m_options[Option_Dante].points = points; }
    void xstoreNetworkLogicPointCount(juce::uint32 points) { m_options[Option_NetworkLogic].points = points; }
    void xstoreNetworkControlPointCount(juce::uint32 points) { m_options[Option_NetworkControl].points = points; }
    /** The cached definition as a device definition, or null. */
    const XDravikDeviceDefinition* xdeviceDefinition() const;

private:
    enum Option
    {
        Option_Dante = 0,
        Option_NetworkLogic = 1,
        Option_NetworkControl = 2,
        Option_Count = 3
    };

    /** A Dante or network card: its board name, the card, its point count and range. */
    struct OptionCard
    {
        juce::String name;
        std::unique_ptr<XDeviceIOCard> card;
        juce::uint32 points = 0;
        juce::uint32 minimum = 0;
        juce::uint32 maximum = 0;
    };

    /** One card of the layout walk with the limit of its points and its slot number. */
    struct CardRun
    {
        XDeviceIOCard* card;
        juce::uint32 limit;
        int slotNumber;
        const char* failure;
    };

    /** The board name the definition lists under the description for the slot, at the
        component's rate; false without a definition or when it is not listed. */
    bool xlistedSlotCard(int slot, const juce::String& description, juce::String& name);
    static XIOBoardDefinition* xfindBoard(const juce::String& name);
    static XIOBoardDefinition* xfindBoard(OrvaneObjectID id);
    std::unique_ptr<XDeviceIOCard> xbuildCard(XIOBoardDefinition* board, XBaseObject* parent);
    /** Builds the option cards and slot cards newly named; clears the option limits. */
    void xreGenerateIOOptionCardObject();
    /** The option point count raised to the card's minimum or lowered to its maximum. */
    static juce::uint32 xclampedCount(const OptionCard& option);
    /** Every fitted card in layout order (option counts as clamped). */
    std::vector<CardRun> xcardRuns() const;
    /** The points a card builds of a type and direction under its limit. */
    static int xcardPoints(const XDeviceIOCard* card, juce::uint32 limit, OrvaneIOCardAvailableType type,
                           OrvaneIOBehavior behavior);
    /** Whether the fitted cards make at most 256 points on each side. */
    bool xlayoutWithinLimits() const;
    /** Takes the old points of the type at the cursor out of the list (into removed): no card
        needs them. */
    void xremoveExcessPointsForType(int& cursor, juce::Array<XIO*>& points, OrvaneIOType type, juce::Array<XIO*>& removed);
    void xreOrderIOPointsIndex();
    /** Swaps a new board into the slot, rebuilds and posts; nothing changes (false) when the
        layout would be too large. */
    bool xfitSlot(int slot, const juce::String& name, XIOBoardDefinition* board);
    bool xfitDante(const juce::String& name, XIOBoardDefinition* board);
    /** Sets an option's point count (the value's integer, as unsigned) and rebuilds through
        the option's update; false for the current count or one that makes the layout too large
        (the count is then put back). */
    bool xsetOptionPointCount(Option option, const juce::var& value, bool (XCardConnectivityComponent::*update)());
    bool xupdateOptionConfig(Option option);
    void xpostOptionChanged(Option option, OrvaneObjectID moduleID, int points);
    /** The description at the position of name in names (fallback when not listed). */
    static juce::String xdescriptionOf(const juce::StringArray& names, const juce::StringArray& descriptions,
                                       const juce::String& name, const juce::String& fallback);

    bool m_danteMaster = false;
    std::unique_ptr<XDeviceIOCard> m_masterCard;
    std::array<OptionCard, Option_Count> m_options;
    std::array<juce::String, C_slotCount> m_slotNames;
    std::array<std::unique_ptr<XDeviceIOCard>, C_slotCount> m_slotCards;
    int m_pointCounts[XIO::C_IOTypeCount][3] = {};
};
