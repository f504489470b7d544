#pragma once
// One IO card fitted to a card-based design device: its master card, a card in an option
// slot, or its Dante, network logic or network control card. It is built from the board's
// definition (the definition library owns it; the card only points at it, and may be given
// none) and holds, for each of the twelve card types, the input, in/out and output points the
// card contributes. A fixed card takes its counts from the board; a configurable one (the
// custom master card) has them set one by one or as a whole and keeps them in its own element,
// "DEVICE_IO_CARD". Cards exist only on the design side; the engine builds none.
//
// A single count change that would bring the card above 256 input points (inputs and in/outs
// together) or 256 output points is refused; the whole-card set and the loader take the counts
// as given (the card component refuses a device whose cards make more than 256 points). The
// totals the single setters measure from are always those of the counts, however they were set.
#include "model/XBaseObject.h"
#include "model/XIO.h"

#include <cstdint>

class XIOBoardDefinition;

/** The kinds of points a card can contribute, each tied to one IO type (XDeviceIOCard::
    C_IOTypeMapping): 0 audio, 1 Dante, 2 logic, 3 network logic, 4 control, 5 network control,
    6 network, 7 RS232, 8 RS485, 9 potentiometer, 10 Dante detail, 11 USB. */
enum OrvaneIOCardAvailableType : int32_t
{
    OrvaneIOCardAvailableType_Audio = 0,
    OrvaneIOCardAvailableType_Dante = 1,
    OrvaneIOCardAvailableType_Logic = 2,
    OrvaneIOCardAvailableType_NetworkLogic = 3,
    OrvaneIOCardAvailableType_Control = 4,
    OrvaneIOCardAvailableType_NetworkControl = 5,
    OrvaneIOCardAvailableType_Network = 6,
    OrvaneIOCardAvailableType_RS232 = 7,
    OrvaneIOCardAvailableType_RS485 = 8,
    OrvaneIOCardAvailableType_POT = 9,
    OrvaneIOCardAvailableType_DanteDetail = 10,
    OrvaneIOCardAvailableType_USB = 11,
    OrvaneIOCardAvailableType_Count = 12
};

class XDeviceIOCard : public XBaseObject
{
public:
    static constexpr int C_cardTypeCount = OrvaneIOCardAvailableType_Count;
    /** The IO type of each card type. */
    static const OrvaneIOType C_IOTypeMapping[C_cardTypeCount];
    static const juce::String C_emptyLabel;
    static const juce::Array<int> C_emptyIntArray;
    static const juce::StringArray C_emptyStringArray;
    static const juce::String C_elementName; // "DEVICE_IO_CARD"

    explicit XDeviceIOCard(XIOBoardDefinition* board) : m_board(board) {}
    ~XDeviceIOCard() override = default;

    /** The counts from the board's fixed group (group 3) per card type; 0 without a board. */
    void XobjectInitialize() override;
    /** The board and the counts go into a target card; another target is logged. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXML(const juce::XmlElement* element) override;
    /** "TYPE_<i>_IN", "_INOUT<i>_INOUT" and "TYPE_<i>_OUT" (0 when absent), as they stand.
        The board is not read: the card keeps the one it was built with. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<DEVICE_IO_CARD", the attributes, ">", "\n</DEVICE_IO_CARD>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** DEF_ID, then the counts that are not 0, card type by card type. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** The IO type of a card type; callers pass 0..11. */
    static OrvaneIOType XgetOrvaneIOType(OrvaneIOCardAvailableType type);
    static bool XisCardType(int type) { return type >= 0 && type < C_cardTypeCount; }

    /** The stored counts; 0 outside 0..11. */
    int XgetInputPointsForType(OrvaneIOCardAvailableType type) const { return xcount(m_inputs, type); }
    int XgetInputOutputPointsForType(OrvaneIOCardAvailableType type) const { return xcount(m_inOuts, type); }
    int XgetOutputPointsForType(OrvaneIOCardAvailableType type) const { return xcount(m_outputs, type); }
    /** The count of a card type in a direction (0 input, 1 output, 2 in/out; 0 otherwise). */
    int XgetPointsForType(OrvaneIOCardAvailableType type, OrvaneIOBehavior behavior) const;
    /** Inputs and in/outs over every card type. */
    int XgetInputTotal() const;
    int XgetOutputTotal() const;

    /** A board that is not of fixed architecture. */
    bool XisCardConfigurable() const;
    /** A board that offers more than one point count. */
    bool XisCardVariableIOPoints() const;

    XIOBoardDefinition* XgetIOBoardDefinition() const { return m_board; }
    OrvaneObjectID XgetCardModuleID() const;                                // [9999999]
    int XgetMinNumberOfPoints() const;                                      // [0]
    int XgetNumberOfPoints() const;                                         // [0]
    const juce::Array<int>& XgetPossibleNumOfPoints() const;                // [C_emptyIntArray]
    const juce::StringArray& XgetPossibleNumberOfPointsStrings() const;     // [C_emptyStringArray]
    const juce::String& XgetCardDescription() const;                        // [C_emptyLabel]
    const juce::String& XgetSKU() const;                                    // [C_emptyLabel]
    /** The board's supported rate, 4 meaning every rate [0]. */
    std::int32_t XgetCardSamplingRate() const;
    /** Whether a device running at the rate can hold the card. */
    bool XsupportsSamplingRate(std::int32_t rate) const;
    juce::String XgetPinLabel(OrvaneIOGroupType group, OrvaneIOType type, OrvaneIOBehavior behavior,
                              std::uint16_t index) const;                   // [C_emptyLabel]

    /** Sets the 36 counts (12 from each array: inputs, in/outs, outputs) of a configurable
        card; a fixed or boardless card is refused (logged) and changes nothing. */
    bool XsetCustomCardConfig(const int* inputs, const int* inOuts, const int* outputs);
    /** Sets one count of a configurable card; refused (logged, nothing changed) for a fixed
        card, a card type outside 0..11 or a count that brings the side above 256. */
    bool XsetCustomInputPointsForType(OrvaneIOCardAvailableType type, int count);
    bool XsetCustomInputOutputPointsForType(OrvaneIOCardAvailableType type, int count);
    bool XsetCustomOutputPointsForType(OrvaneIOCardAvailableType type, int count);

private:
    using Counts = int[C_cardTypeCount];

    static int xcount(const Counts& counts, int type) { return XisCardType(type) ? counts[type] : 0; }
    bool xsetCustomCount(Counts& counts, bool inputSide, OrvaneIOCardAvailableType type, int count, const char* method);

    XIOBoardDefinition* m_board;
    Counts m_inputs = {};
    Counts m_inOuts = {};
    Counts m_outputs = {};
};
