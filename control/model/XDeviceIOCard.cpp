/*
 * Keeps three parallel count arrays (inputs, in/outs, outputs) indexed by card type, filled from
 * the board on initialization, from XML, by a clone or by the custom setters. The three single
 * setters share xsetCustomCount, which checks everything before it writes, so a refusal leaves the
 * arrays as they were. Totals are summed from the arrays at each request, so there is no stored
 * sum to keep in step. The remaining getters forward to the board and give a neutral value when
 * the card has none.
 */
#include "model/XDeviceIOCard.h"

#include "definitions/XIOBoardDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <array>
#include <numeric>

// The position is the card type and the value its IO type: card type 2 gives 5, card type 11 gives
// 20. The order must stay that of OrvaneIOCardAvailableType, or XobjectInitialize would store a
// board's points under the wrong card type.
const OrvaneIOType XDeviceIOCard::C_IOTypeMapping[C_cardTypeCount] = {
    static_cast<OrvaneIOType>(4),  static_cast<OrvaneIOType>(2),  static_cast<OrvaneIOType>(5),
    static_cast<OrvaneIOType>(3),  static_cast<OrvaneIOType>(8),  static_cast<OrvaneIOType>(7),
    static_cast<OrvaneIOType>(9),  static_cast<OrvaneIOType>(10), static_cast<OrvaneIOType>(11),
    static_cast<OrvaneIOType>(12), static_cast<OrvaneIOType>(13), static_cast<OrvaneIOType>(20)
};
// Fallbacks for the getters that return a reference: they have to outlive the call, which a local
// or temporary object would not.
const juce::String XDeviceIOCard::C_emptyLabel;
const juce::Array<int> XDeviceIOCard::C_emptyIntArray;
const juce::StringArray XDeviceIOCard::C_emptyStringArray;
const juce::String XDeviceIOCard::C_elementName("DEVICE_IO_CARD");

namespace
{
constexpr int C_maxPoints = XIO::C_maxPointsPerSide;
constexpr int C_fixedGroup = 3;

/** The attribute names of a card type: inputs, in/outs (named so in stored files), outputs. */
struct CardTypeNames
{
    juce::String input;
    juce::String inOut;
    juce::String output;
};

// The table is built at the first call and kept, so loader and writer use the same strings: type 2
// gives "TYPE_2_IN", "_INOUT2_INOUT" and "TYPE_2_OUT". These spellings are the stored format;
// changing one makes the counts in existing files read as 0. The index is not checked, so callers
// stay within 0 to 11.
const CardTypeNames& namesOf(int type)
{
    static const auto names = [] {
        std::array<CardTypeNames, XDeviceIOCard::C_cardTypeCount> all;
        for (int i = 0; i < XDeviceIOCard::C_cardTypeCount; ++i)
            all[static_cast<size_t>(i)] = { "TYPE_" + juce::String(i) + "_IN", "_INOUT" + juce::String(i) + "_INOUT",
                                            "TYPE_" + juce::String(i) + "_OUT" };
        return all;
    }();
    return names[static_cast<size_t>(type)];
}

// Adds the counts as stored, negative ones included: 8 and -2 make 6 here but 8 in builtPoints.
int sum(const int* counts)
{
    return std::accumulate(counts, counts + XDeviceIOCard::C_cardTypeCount, 0);
}

/** The points the counts build: a count of 0 or less builds none. */
int builtPoints(const int* counts)
{
    return std::accumulate(counts, counts + XDeviceIOCard::C_cardTypeCount, 0,
                           [](int total, int count) { return total + std::max(0, count); });
}
} // namespace

// Overwrites all 36 counts, so custom or loaded counts last only when they are set after this
// call.
void XDeviceIOCard::XobjectInitialize()
{
    for (int type = 0; type < C_cardTypeCount; ++type)
    {
        const int ioType = C_IOTypeMapping[type];
        m_inputs[type] = m_board != nullptr ? m_board->XgetDimension(C_fixedGroup, ioType, OrvaneIOBehavior_Input) : 0;
        m_inOuts[type] = m_board != nullptr ? m_board->XgetDimension(C_fixedGroup, ioType, OrvaneIOBehavior_InputOutput) : 0;
        m_outputs[type] = m_board != nullptr ? m_board->XgetDimension(C_fixedGroup, ioType, OrvaneIOBehavior_Output) : 0;
    }

    XBaseObject::XobjectInitialize();
}

void XDeviceIOCard::XobjectClone(XBaseObject* target, bool flag)
{
    XBaseObject::XobjectClone(target, flag);

    // The base part has already been cloned when the target's type is checked; a target of another
    // class therefore keeps that part and misses only the board and the counts.
    auto* card = dynamic_cast<XDeviceIOCard*>(target);

    if (card == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDeviceIOCard::XobjectClone: Invalid object type!");
        return;
    }

    // Only the pointer is copied: both cards then refer to the same board definition, which
    // neither of them owns.
    card->m_board = m_board;
    std::copy(std::begin(m_inputs), std::end(m_inputs), std::begin(card->m_inputs));
    std::copy(std::begin(m_inOuts), std::end(m_inOuts), std::begin(card->m_inOuts));
    std::copy(std::begin(m_outputs), std::end(m_outputs), std::begin(card->m_outputs));
}

// ---- XML ---------------------------------------------------------------------------------------

bool XDeviceIOCard::XloadXML(const juce::XmlElement* element)
{
    return XBaseObject::XloadXML(element);
}

bool XDeviceIOCard::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XBaseObject::XloadXMLAttribute(element))
        return false;

    // Every count is assigned, so a load replaces the earlier counts instead of merging with them.
    // The default of 0 matches the writer, which leaves such counts out.
    for (int type = 0; type < C_cardTypeCount; ++type)
    {
        const auto& names = namesOf(type);
        m_inputs[type] = XCheckedNumber::XreadIntAttribute(*element, names.input, 0);
        m_inOuts[type] = XCheckedNumber::XreadIntAttribute(*element, names.inOut, 0);
        m_outputs[type] = XCheckedNumber::XreadIntAttribute(*element, names.output, 0);
    }

    return true;
}

bool XDeviceIOCard::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    // The && chain keeps the pieces in file order and stops at the first write that fails; what
    // was written before it stays in the stream.
    return XXMLUtility::XappendElementStart(stream, C_elementName) && XBaseObject::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XDeviceIOCard::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XBaseObject::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    for (int type = 0; type < C_cardTypeCount; ++type)
    {
        const auto& names = namesOf(type);

        // The pairs refer to the strings of the static table, so no name is copied. A count below
        // 0 is left out like a 0, so a stored -2 comes back as 0 after saving and loading.
        for (const auto& [name, count] : { std::pair<const juce::String&, int>(names.input, m_inputs[type]),
                                           std::pair<const juce::String&, int>(names.inOut, m_inOuts[type]),
                                           std::pair<const juce::String&, int>(names.output, m_outputs[type]) })
            if (count > 0 && ! xappendAttribute(stream, name, juce::String(count)))
                return false;
    }

    return true;
}

// ---- counts ------------------------------------------------------------------------------------

OrvaneIOType XDeviceIOCard::XgetOrvaneIOType(OrvaneIOCardAvailableType type)
{
    return C_IOTypeMapping[type];
}

// A card type outside the range also ends as 0, because each branch goes through xcount.
int XDeviceIOCard::XgetPointsForType(OrvaneIOCardAvailableType type, OrvaneIOBehavior behavior) const
{
    switch (behavior)
    {
        case OrvaneIOBehavior_Input:
            return XgetInputPointsForType(type);
        case OrvaneIOBehavior_InputOutput:
            return XgetInputOutputPointsForType(type);
        case OrvaneIOBehavior_Output:
            return XgetOutputPointsForType(type);
    }

    return 0;
}

int XDeviceIOCard::XgetInputTotal() const
{
    // In/outs count on the input side only, as in the limit check: 8 inputs, 4 in/outs and 8
    // outputs give an input total of 12 and an output total of 8.
    return sum(m_inputs) + sum(m_inOuts);
}

int XDeviceIOCard::XgetOutputTotal() const
{
    return sum(m_outputs);
}

// Each pointer must lead to at least 12 readable ints. The 256 limit is not applied here, yet the
// single setters measure from the result: after 300 inputs of one type, lowering it to 280 is
// refused and lowering it to 256 is accepted.
bool XDeviceIOCard::XsetCustomCardConfig(const int* inputs, const int* inOuts, const int* outputs)
{
    if (m_board == nullptr || m_board->XisFixedArchitecture())
    {
        XLogger::Xlog(XLOG_ERROR, "XDeviceIOCard->XsetCustomCardConfig: Trying to set custom config to fixed architecture card.");
        return false;
    }

    std::copy(inputs, inputs + C_cardTypeCount, std::begin(m_inputs));
    std::copy(inOuts, inOuts + C_cardTypeCount, std::begin(m_inOuts));
    std::copy(outputs, outputs + C_cardTypeCount, std::begin(m_outputs));
    return true;
}

// The array passed must be one of this card's own and must belong to the side inputSide names,
// because the total below takes the old counts[type] out of that side's sum. The method name
// serves only the log text.
bool XDeviceIOCard::xsetCustomCount(Counts& counts, bool inputSide, OrvaneIOCardAvailableType type, int count,
                                    const char* method)
{
    const juce::String prefix = juce::String("XDeviceIOCard::") + method + ": ";

    if (! XisCardConfigurable())
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Card NON-Configurable");
        return false;
    }

    // The counts are arrays of the twelve card types: another type would be written past them.
    if (! XisCardType(type))
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Invalid card type " + juce::String(type));
        return false;
    }

    // Measured from the counts the card holds, however they were set (a load or a whole-card
    // set included): a total kept apart from them would let a card past 256 points after
    // either, or refuse a count that fits. Measured in the points they build: a negative count
    // a card was stored with builds none and makes no room for the points of another type.
    const int built = inputSide ? builtPoints(m_inputs) + builtPoints(m_inOuts) : builtPoints(m_outputs);
    // The new count takes the place of the old one instead of adding to it. With 250 points built,
    // raising a type from 10 to 16 gives 256 and passes; raising it to 17 gives 257 and is
    // refused.
    const int total = built + std::max(0, count) - std::max(0, counts[type]);

    if (total > C_maxPoints)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + (inputSide ? "Exceed max number of Input points" : "Exceed max number of Output points"));
        return false;
    }

    // The count is stored unclamped: a -3 builds no points, but it does lower XgetInputTotal or
    // XgetOutputTotal by 3.
    counts[type] = count;
    return true;
}

bool XDeviceIOCard::XsetCustomInputPointsForType(OrvaneIOCardAvailableType type, int count)
{
    return xsetCustomCount(m_inputs, true, type, count, "XsetCustomInputPointsForType");
}

bool XDeviceIOCard::XsetCustomInputOutputPointsForType(OrvaneIOCardAvailableType type, int count)
{
    // In/outs are measured on the input side, so 200 inputs and 56 in/outs fill it, and one more
    // of either is refused.
    return xsetCustomCount(m_inOuts, true, type, count, "XsetCustomInputOutputPointsForType");
}

bool XDeviceIOCard::XsetCustomOutputPointsForType(OrvaneIOCardAvailableType type, int count)
{
    return xsetCustomCount(m_outputs, false, type, count, "XsetCustomOutputPointsForType");
}

// ---- board getters -------------------------------------------------------------------------------

bool XDeviceIOCard::XisCardConfigurable() const
{
    // A card without a board counts as not configurable, which is why the single setters refuse it
    // before they look at the type or the count.
    return m_board != nullptr && ! m_board->XisFixedArchitecture();
}

bool XDeviceIOCard::XisCardVariableIOPoints() const
{
    // Variability is derived from two numbers: a board with 16 points and a minimum of 8 is
    // variable, one with 8 and 8 is not.
    return m_board != nullptr && m_board->XgetNumberOfPoints() != m_board->XgetMinNumberOfPoints();
}

OrvaneObjectID XDeviceIOCard::XgetCardModuleID() const
{
    return m_board != nullptr ? m_board->XgetCardModuleID() : C_noObjectID;
}

int XDeviceIOCard::XgetMinNumberOfPoints() const
{
    return m_board != nullptr ? m_board->XgetMinNumberOfPoints() : 0;
}

int XDeviceIOCard::XgetNumberOfPoints() const
{
    return m_board != nullptr ? m_board->XgetNumberOfPoints() : 0;
}

const juce::Array<int>& XDeviceIOCard::XgetPossibleNumOfPoints() const
{
    return m_board != nullptr ? m_board->XgetPossibleNumOfPoints() : C_emptyIntArray;
}

const juce::StringArray& XDeviceIOCard::XgetPossibleNumberOfPointsStrings() const
{
    return m_board != nullptr ? m_board->XgetPossibleNumberOfPointsStrings() : C_emptyStringArray;
}

const juce::String& XDeviceIOCard::XgetCardDescription() const
{
    return m_board != nullptr ? m_board->XgetDefinitionDescription() : C_emptyLabel;
}

const juce::String& XDeviceIOCard::XgetSKU() const
{
    return m_board != nullptr ? m_board->XgetSKU() : C_emptyLabel;
}

std::int32_t XDeviceIOCard::XgetCardSamplingRate() const
{
    return m_board != nullptr ? m_board->XgetSupportedSamplingRate() : 0;
}

bool XDeviceIOCard::XsupportsSamplingRate(std::int32_t rate) const
{
    // Without a board the supported rate is 0, so such a card fits no real sampling rate.
    const std::int32_t supported = XgetCardSamplingRate();
    return supported == XIOBoardDefinition::C_everySamplingRate || supported == rate;
}

juce::String XDeviceIOCard::XgetPinLabel(OrvaneIOGroupType group, OrvaneIOType type, OrvaneIOBehavior behavior,
                                         std::uint16_t index) const
{
    return m_board != nullptr ? m_board->XgetPinLabel(group, type, behavior, index) : C_emptyLabel;
}
