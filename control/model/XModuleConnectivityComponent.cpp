/*
 * Turns group counts, or per-type user counts, into the input and output points of a block. A
 * setter changes a copy of the counts, has the points they would need checked against
 * XIO::C_maxPointsPerSide, and only then stores them and rebuilds the points. Loading from XML
 * makes the same check but only stores the counts; XreConstructIOPointsFromDefinition lays the
 * points out. m_userDefined decides which counts matter: the user counts when it is set, otherwise
 * the group counts multiplied with the dimensions in the definition. The counting in xpointsFor
 * and the laying out in xlayOut must follow the same rules, or the check would not cover what is
 * built.
 */
#include "model/XModuleConnectivityComponent.h"

#include "definitions/XConnectivityObjectDefinition.h"
#include "model/XElementAttributes.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <cstdint>

const XXMLUtility::XTag XModuleConnectivityComponent::C_numInGroupTag(" NUM_IN=\"");
const XXMLUtility::XTag XModuleConnectivityComponent::C_numOutGroupTag(" NUM_OUT=\"");
// Only the start of an attribute name: the type number is appended on writing, so type 17 gives
// U_IN_17. The leading space separates attributes and is not part of the name, so
// XloadXMLAttribute spells its names without it; both spellings must change together.
const juce::String XModuleConnectivityComponent::C_numUserInTag(" U_IN_");
const juce::String XModuleConnectivityComponent::C_numUserOutTag(" U_OUT_");
// The types a user count may be given for. Their order is also the order in which user points are
// laid out, so reordering them moves points to other positions. The values index m_userIn and
// m_userOut directly, so those arrays need more than 19 entries.
const int XModuleConnectivityComponent::C_userPointTypes[6] = { 0, 1, 6, 17, 18, 19 };

namespace
{
// The repetition tables in xpointsFor and xlayOut list four values: groups 0 and 3 occur once,
// group 1 follows the in group count and group 2 the out group count. A further group would need
// its own value in both.
constexpr int C_groupCount = XConnectivityObjectDefinition::C_groupCount;

bool isUserPointType(int type)
{
    return std::find(std::begin(XModuleConnectivityComponent::C_userPointTypes),
                     std::end(XModuleConnectivityComponent::C_userPointTypes), type)
           != std::end(XModuleConnectivityComponent::C_userPointTypes);
}

int firstOf(const juce::Array<int>& values)
{
    return values.isEmpty() ? 0 : values.getFirst();
}
} // namespace

const XConnectivityObjectDefinition* XModuleConnectivityComponent::xdefinition() const
{
    // Null both when no definition is cached and when the cached one is of another kind, so
    // callers have to test the result.
    return dynamic_cast<const XConnectivityObjectDefinition*>(XgetObjectDefinitionCache());
}

void XModuleConnectivityComponent::XobjectInitialize()
{
    std::fill(std::begin(m_userIn), std::end(m_userIn), 0);
    std::fill(std::begin(m_userOut), std::end(m_userOut), 0);
    m_userDefined = false;
    XConnectivityComponent::XobjectInitialize();

    const auto* definition = xdefinition();
    // A new block starts with the first count its definition offers for each side, or 0 where it
    // offers none.
    m_inGroups = definition != nullptr ? firstOf(definition->XgetPossibleInGroups()) : 0;
    m_outGroups = definition != nullptr ? firstOf(definition->XgetPossibleOutGroups()) : 0;
}

// Copies the counts without laying out points from them. A target of another class is logged, and
// the base class part is still cloned.
void XModuleConnectivityComponent::XobjectClone(XBaseObject* target, bool flag)
{
    if (auto* module = dynamic_cast<XModuleConnectivityComponent*>(target))
    {
        module->m_inGroups = m_inGroups;
        module->m_outGroups = m_outGroups;

        if (m_userDefined)
            for (int type : C_userPointTypes)
            {
                module->m_userIn[type] = m_userIn[type];
                module->m_userOut[type] = m_userOut[type];
            }

        module->m_userDefined = m_userDefined;
    }
    else
    {
        XLogger::Xlog(XLOG_ERROR, "XModuleConnectivityComponent::XobjectClone: Invalid object type!");
    }

    XConnectivityComponent::XobjectClone(target, flag);
}

// ---- counts and their bounds -----------------------------------------------------------------

XModuleConnectivityComponent::Counts XModuleConnectivityComponent::xcounts() const
{
    // Setters work on this copy, so a refused change leaves the members as they were.
    Counts counts;
    counts.inGroups = m_inGroups;
    counts.outGroups = m_outGroups;
    std::copy(std::begin(m_userIn), std::end(m_userIn), std::begin(counts.userIn));
    std::copy(std::begin(m_userOut), std::end(m_userOut), std::begin(counts.userOut));
    return counts;
}

void XModuleConnectivityComponent::xapply(const Counts& counts)
{
    m_inGroups = counts.inGroups;
    m_outGroups = counts.outGroups;
    std::copy(std::begin(counts.userIn), std::end(counts.userIn), std::begin(m_userIn));
    std::copy(std::begin(counts.userOut), std::end(counts.userOut), std::begin(m_userOut));
}

// Computes how many points the counts would give without creating any. In/out points (dimension 2)
// count as inputs, because xlayOut puts them on the input side. For example, a group 1 with 2
// inputs, 1 in/out and 1 output, repeated 3 times, adds 3 * (2 + 1) = 9 inputs and 3 * 1 = 3
// outputs.
void XModuleConnectivityComponent::xpointsFor(const Counts& counts, int& inputs, int& outputs) const
{
    // Summed in 64 bits because a count from a file can be as large as an int holds, and
    // multiplied by a dimension it would overflow 32 bits and might pass the check.
    std::int64_t in = 0;
    std::int64_t out = 0;

    if (m_userDefined)
    {
        // A type counted negative is laid out no time, as a negative group count is.
        for (int type : C_userPointTypes)
        {
            in += std::max(counts.userIn[type], 0);
            out += std::max(counts.userOut[type], 0);
        }
    }
    else if (const auto* definition = xdefinition())
    {
        // A group repeated a negative number of times is laid out no time.
        const std::int64_t repetitions[C_groupCount] = { 1, std::max(counts.inGroups, 0), std::max(counts.outGroups, 0), 1 };

        for (int group = 0; group < C_groupCount; ++group)
            if (definition->XgroupHasPoint(group))
                for (int type = 0; type < XIO::C_IOTypeCount; ++type)
                    if (definition->XtypeHasPoint(type))
                    {
                        in += repetitions[group] * (definition->XgetDimension(group, type, 0) + definition->XgetDimension(group, type, 2));
                        out += repetitions[group] * definition->XgetDimension(group, type, 1);
                    }
    }

    // A sum beyond the int range becomes INT32_MAX rather than wrapping to a small or negative
    // number, so it still compares as too many.
    const auto clamp = [](std::int64_t value) { return static_cast<int>(std::min<std::int64_t>(value, INT32_MAX)); };
    inputs = clamp(in);
    outputs = clamp(out);
}

// Returns the fault as text, empty when the counts fit; each caller logs it under its own method
// name.
juce::String XModuleConnectivityComponent::xcheckCounts(const Counts& counts) const
{
    // Any group or user count is taken, a group count the definition does not offer too (a
    // negative count lays its group or type out no time), as long as the points fit.
    int inputs = 0;
    int outputs = 0;
    xpointsFor(counts, inputs, outputs);

    if (inputs > XIO::C_maxPointsPerSide || outputs > XIO::C_maxPointsPerSide)
        return "Too many points: " + juce::String(inputs) + " inputs, " + juce::String(outputs) + " outputs, the maximum is "
               + juce::String(XIO::C_maxPointsPerSide);

    return {};
}

// The path shared by all count setters. The check comes before xapply, so refused counts change
// neither the members nor the points.
bool XModuleConnectivityComponent::xchangeCounts(const Counts& counts, const char* method)
{
    const juce::String fault = xcheckCounts(counts);

    if (fault.isNotEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, juce::String("XModuleConnectivityComponent::") + method + ": " + fault);
        return false;
    }

    xapply(counts);
    XreConstructIOPointsFromDefinition();
    return true;
}

bool XModuleConnectivityComponent::XsetNumberOfInGroup(int count)
{
    Counts counts = xcounts();
    counts.inGroups = count;
    return xchangeCounts(counts, "XsetNumberOfInGroup");
}

bool XModuleConnectivityComponent::XsetNumberOfOutGroup(int count)
{
    Counts counts = xcounts();
    counts.outGroups = count;
    return xchangeCounts(counts, "XsetNumberOfOutGroup");
}

bool XModuleConnectivityComponent::xsetUserCount(bool input, int type, int count, const char* method)
{
    // The type is used as an array index below, so one that is not listed is turned away first,
    // without a log entry.
    if (! isUserPointType(type))
        return false;

    Counts counts = xcounts();
    (input ? counts.userIn : counts.userOut)[type] = count;
    return xchangeCounts(counts, method);
}

bool XModuleConnectivityComponent::XsetNumberOfUserInputs(int type, int count)
{
    return xsetUserCount(true, type, count, "XsetNumberOfUserInputs");
}

bool XModuleConnectivityComponent::XsetNumberOfUserOutputs(int type, int count)
{
    return xsetUserCount(false, type, count, "XsetNumberOfUserOutputs");
}

int XModuleConnectivityComponent::XgetNumberOfUserInputs(int type) const
{
    // An unlisted type reads as 0 instead of indexing the array.
    return isUserPointType(type) ? m_userIn[type] : 0;
}

int XModuleConnectivityComponent::XgetNumberOfUserOutputs(int type) const
{
    return isUserPointType(type) ? m_userOut[type] : 0;
}

// ---- XML and properties --------------------------------------------------------------------------

bool XModuleConnectivityComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XConnectivityComponent::XloadXMLAttribute(element))
        return false;

    // Names made once: every block reads them.
    static const struct Names
    {
        juce::Identifier inGroups { "NUM_IN" }, outGroups { "NUM_OUT" };
        // Indexed by the position in C_userPointTypes, not by the type itself: userIn[3] holds the
        // name for type 17.
        juce::Identifier userIn[std::size(C_userPointTypes)], userOut[std::size(C_userPointTypes)];

        Names()
        {
            for (size_t k = 0; k < std::size(C_userPointTypes); ++k)
            {
                userIn[k] = juce::Identifier("U_IN_" + juce::String(C_userPointTypes[k]));
                userOut[k] = juce::Identifier("U_OUT_" + juce::String(C_userPointTypes[k]));
            }
        }
    } names;
    const XElementAttributes attributes(*element);
    // Starting from the present counts keeps the user counts unchanged when the block is not user
    // defined and the loop below is skipped.
    Counts counts = xcounts();
    counts.inGroups = attributes.XgetInt(names.inGroups, 0);
    counts.outGroups = attributes.XgetInt(names.outGroups, 0);

    if (m_userDefined)
        for (size_t k = 0; k < std::size(C_userPointTypes); ++k)
        {
            const int type = C_userPointTypes[k];
            counts.userIn[type] = attributes.XgetInt(names.userIn[k], 0);
            counts.userOut[type] = attributes.XgetInt(names.userOut[k], 0);
        }

    // A file cannot ask for more points than a component can hold.
    const juce::String fault = xcheckCounts(counts);

    if (fault.isNotEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, "XModuleConnectivityComponent::XloadXMLAttribute: " + fault);
        return false;
    }

    xapply(counts);
    return true;
}

bool XModuleConnectivityComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    XXMLUtility::XAttributeWriter writer(stream);
    const bool gathered = xgatherXMLAttributes(writer, flag2, flag3);
    // XwriteOut stands first so that it runs even when gathering failed: what was gathered until
    // then is still written, and the result is false.
    return writer.XwriteOut() && gathered;
}

bool XModuleConnectivityComponent::xgatherXMLAttributes(XXMLUtility::XAttributeWriter& writer, bool flag2, bool flag3)
{
    if (! XConnectivityComponent::xgatherXMLAttributes(writer, flag2, flag3))
        return false;

    writer.XaddNonZeroNumberAttribute(C_numInGroupTag, m_inGroups);
    writer.XaddNonZeroNumberAttribute(C_numOutGroupTag, m_outGroups);

    if (! m_userDefined)
        return true;

    // Counts below 1 are not written. They lay out no points, so nothing of the layout is lost by
    // leaving them out.
    for (int type : C_userPointTypes)
    {
        if (m_userIn[type] >= 1)
            writer.XaddText(C_numUserInTag + juce::String(type) + C_equalQuote + juce::String(m_userIn[type]) + C_endQuote);

        if (m_userOut[type] >= 1)
            writer.XaddText(C_numUserOutTag + juce::String(type) + C_equalQuote + juce::String(m_userOut[type]) + C_endQuote);
    }

    return true;
}

bool XModuleConnectivityComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XNamedComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // The points of a user defined block do not depend on the group counts, so these are not
    // offered as properties.
    if (m_userDefined)
        return true;

    const bool editable = flag1 && flag2 && XisEditable();
    // These two numbers must match the ones XupdatePropertyAttributes tests, or an edited value
    // would not reach its setter.
    const auto in = static_cast<OrvanePropertyID>(10);
    const auto out = static_cast<OrvanePropertyID>(11);

    if (const auto* definition = xdefinition())
    {
        list.XsetPropertyOptions(in, definition->XgetPossibleInGroupStrings(), definition->XgetPossibleInGroups());
        list.XsetPropertyOptions(out, definition->XgetPossibleOutGroupStrings(), definition->XgetPossibleOutGroups());
    }

    list.XaddPropertyData(in, editable, juce::var(m_inGroups));
    list.XaddPropertyData(out, editable, juce::var(m_outGroups));
    return true;
}

bool XModuleConnectivityComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XNamedComponent::XupdatePropertyAttributes(id, value))
        return true;

    // Handled whatever the layout answers: a count whose points would not fit is refused by
    // the setter (logged) and changes nothing.
    if (id == 10)
        XsetNumberOfInGroup(static_cast<int>(value));
    else if (id == 11)
        XsetNumberOfOutGroup(static_cast<int>(value));
    else
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

// ---- layout -----------------------------------------------------------------------------------------

void XModuleConnectivityComponent::xfillSlot(juce::Array<XIO*>& points, int count, int& cursor, int type,
                                             OrvaneIOBehavior behavior, const juce::String& label, int group, int repetition)
{
    // A point already at this position is kept if its type and behavior fit, so the object
    // survives a rebuild and only its label is renewed. Matching goes by position, not by pin
    // name.
    if (cursor < count && cursor < points.size())
    {
        if (auto* held = points[cursor])
        {
            if (held->XgetPointType() == type && held->XgetPointBehavior() == behavior)
            {
                held->XsetPointBaseLabel(label);
                ++cursor;
                return;
            }

            // Disconnected before it is deleted, so that its links are let go while the point
            // still exists. The slot is then set to null, because xcreatePoint may return null and
            // the array would otherwise keep a pointer to the deleted point.
            held->XdisconnectComponent();
            delete held;
            points.set(cursor, nullptr);
        }
    }

    auto* point = xcreatePoint(type, behavior, label, cursor);

    // The cursor stays where it is, so the next pin takes this position.
    if (point == nullptr)
        return;

    point->XsetGroupType(static_cast<OrvaneIOGroupType>(group));
    point->XsetGroupIndex(repetition);

    // The cursor is at most the array size, since it starts at 0 and moves on only past a filled
    // slot. Appending therefore puts the point exactly at the cursor.
    if (cursor < points.size())
        points.set(cursor, point);
    else
        points.add(point);

    ++cursor;
}

// Fills both sides from position 0, reusing fitting points, and cuts off what remains. The caller
// must have checked the counts, and that a definition exists, as it is used below without a test.
void XModuleConnectivityComponent::xlayOut(const Counts& counts)
{
    auto& inputs = xinputPoints();
    auto& outputs = xoutputPoints();
    const int inputCount = std::min(XgetNumberOfInputConnection(), inputs.size());
    const int outputCount = std::min(XgetNumberOfOutputConnection(), outputs.size());

    // Entries beyond the counts are no points of the component.
    xtruncatePoints(inputs, inputCount);
    xtruncatePoints(outputs, outputCount);

    int i = 0;
    int j = 0;

    if (m_userDefined)
    {
        // Inputs and outputs advance separately, so each side is ordered by type as listed in
        // C_userPointTypes. User points get an empty label, group 0 and repetition 0.
        for (int type : C_userPointTypes)
        {
            for (int q = 0; q < counts.userIn[type]; ++q)
                xfillSlot(inputs, inputCount, i, type, OrvaneIOBehavior_Input, {}, 0, 0);

            for (int q = 0; q < counts.userOut[type]; ++q)
                xfillSlot(outputs, outputCount, j, type, OrvaneIOBehavior_Output, {}, 0, 0);
        }
    }
    else
    {
        const auto* definition = xdefinition();
        const int repetitions[C_groupCount] = { 1, counts.inGroups, counts.outGroups, 1 };

        for (int group = 0; group < C_groupCount; ++group)
        {
            // A group without points lays out nothing however often it repeats (a file may give
            // it any count): its repetitions are not walked.
            for (int m = 0; definition->XgroupHasPoint(group) && m < repetitions[group]; ++m)
            {
                // Labels are numbered from 1 only when the group repeats: a pin "In" stays "In"
                // with one repetition and becomes "In 1" and "In 2" with two. The group index
                // given to the point counts from 0.
                const juce::String suffix = repetitions[group] >= 2 ? " " + juce::String(m + 1) : juce::String();

                for (int type = 0; type < XIO::C_IOTypeCount; ++type)
                {
                    if (! definition->XtypeHasPoint(type))
                        continue;

                    const struct
                    {
                        OrvaneIOBehavior behavior;
                        bool input;
                    } runs[] = { { OrvaneIOBehavior_Input, true }, { OrvaneIOBehavior_InputOutput, true }, { OrvaneIOBehavior_Output, false } };

                    for (const auto& run : runs)
                    {
                        // The behavior value doubles as the dimension index, so it has to agree
                        // with the indices 0, 1 and 2 that xpointsFor uses.
                        const int n = definition->XgetDimension(group, type, static_cast<int>(run.behavior));

                        for (int q = 0; q < n; ++q)
                        {
                            const juce::String label = definition->XgetPinLabel(group, type, static_cast<int>(run.behavior),
                                                                                static_cast<std::uint16_t>(q)) + suffix;

                            if (run.input)
                                xfillSlot(inputs, inputCount, i, type, run.behavior, label, group, m);
                            else
                                xfillSlot(outputs, outputCount, j, type, run.behavior, label, group, m);
                        }
                    }
                }
            }

            // Group 0 comes first and is not repeated, so at this moment i and j are the numbers
            // of points in front of the repeating groups.
            if (group == 0)
                xsetChannelOffsets(i, j);
        }
    }

    // Drops the points left over from a larger layout. With 1 input in group 0, 2 in group 1 and 1
    // in group 3, going from 3 to 2 in groups shrinks the side from 8 to 6, and positions 6 and 7
    // go.
    xtruncatePoints(inputs, i);
    xtruncatePoints(outputs, j);
    // The next layout reads these counts to know which entries are points it may reuse, so they
    // must match the arrays just cut.
    xsetPointCounts(i, j);
    xnumberDantePoints();
}

bool XModuleConnectivityComponent::XreConstructIOPointsFromDefinition()
{
    // Required for user defined blocks too, although their points come from the user counts alone.
    if (xdefinition() == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XModuleConnectivityComponent::XreConstructIOPointsFromDefinition: no defintion found!");
        return false;
    }

    const Counts counts = xcounts();
    // Checked here as well because stored counts need not have come through a setter:
    // XobjectInitialize takes them from the definition and XobjectClone copies them unchecked.
    const juce::String fault = xcheckCounts(counts);

    if (fault.isNotEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, "XModuleConnectivityComponent::XreConstructIOPointsFromDefinition: " + fault);
        return false;
    }

    xlayOut(counts);
    return true;
}
