#pragma once
// The IO points that objects of a kind carry: how many points of each group, IO type and
// direction, their labels, and which input and output channel counts a user may choose. Read
// from the IO children of a DEFINITION element:
//
// - a count per dimension key = group * 63 + type * 3 + direction (group 0 to 3: 0 the
//   component-based group, 1 the input group, 2 the output group; type 0 to 20, the control
//   blocks using 17 logic, 18 numeric, 19 byte stream; direction 0 input, 1 output, 2 in/out),
//   in the attribute "G_<group>_T_<type>_<IN|OUT|INOUT>", e.g. G_1_T_17_OUT="2";
// - the label of each point in "<that name>_<index>", e.g. G_1_T_17_OUT_0="Connecting";
// - the offered channel counts in IN_1_TO_64, IN_2_TO_64, IN_<n>, OUT_1_TO_64 and OUT_<n>.
#include "definition/XDragableDefinition.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>

class XConnectivityObjectDefinition : public XDragableDefinition
{
public:
    static constexpr int C_groupCount = 4;
    static constexpr int C_typeCount = 21;
    static constexpr int C_directionCount = 3;
    static constexpr int C_dimensionCount = C_groupCount * C_typeCount * C_directionCount;
    /** Labels are kept for the first points of a dimension: label key = dimension key * 256 +
        index, so a larger index would name a point of the next dimension. */
    static constexpr int C_maxLabelsPerDimension = 256;
    /** Channel counts offered one by one: IN_1 .. IN_128, OUT_1 .. OUT_128. */
    static constexpr int C_maxGroupChannels = 128;

    XConnectivityObjectDefinition() = default;
    ~XConnectivityObjectDefinition() override = default;

    /** The dragable load; when it succeeds, every IO child. The first IO child gives every
        dimension its count (0 when its attribute is absent); in a later one each dimension is
        logged as met again and keeps its first count and labels. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    /** group * 63 + type * 3 + direction; -1 outside the ranges. */
    static int XgetDimensionKey(int group, int type, int direction);
    /** The attribute names of the dimension keys in key order ("G_0_T_0_IN" .. "G_3_T_20_INOUT"). */
    static const std::array<juce::String, C_dimensionCount> C_dimensionName;
    /** The attribute of a dimension key ("G_1_T_17_OUT"); empty outside 0..251. */
    static const juce::String& XgetDimensionName(int key);

    /** The point count of the dimension, 0 when it is not given. */
    int XgetDimension(int group, int type, int direction) const;
    bool XgroupHasPoint(int group) const;
    bool XtypeHasPoint(int type) const;
    bool XbehaviorHasPoint(int direction) const;
    /** The label of a point, or an empty text. */
    juce::String XgetPinLabel(int group, int type, int direction, std::uint16_t index) const;

    const juce::Array<int>& XgetPossibleInGroups() const { return m_possibleInGroups; }
    const juce::Array<int>& XgetPossibleOutGroups() const { return m_possibleOutGroups; }
    const juce::StringArray& XgetPossibleInGroupStrings() const { return m_possibleInGroupTexts; }
    const juce::StringArray& XgetPossibleOutGroupStrings() const { return m_possibleOutGroupTexts; }
    bool XsupportPinLabelPropergation() const { return m_pinLabelPropagation; }
    int XgetInputOutputOffset() const { return m_inputOutputOffset; }

private:
    void xloadIO(const juce::XmlElement& io);

    int m_inputOutputOffset = 0;
    bool m_pinLabelPropagation = true;
    std::map<int, int> m_dimensions;
    std::map<int, juce::String> m_pinLabels;
    juce::Array<int> m_possibleInGroups;
    juce::Array<int> m_possibleOutGroups;
    juce::StringArray m_possibleInGroupTexts;
    juce::StringArray m_possibleOutGroupTexts;
    std::array<bool, C_groupCount> m_groupHasPoints {};
    std::array<bool, C_typeCount> m_typeHasPoints {};
    std::array<bool, C_directionCount> m_directionHasPoints {};
};
