/*
 * Turns the IO children of a definition element into lookup tables and answers questions about
 * points from them. A group, type and direction are folded into one integer key, and that same key
 * picks the attribute name to read, the stored count and the block of labels. Loading first runs
 * the base load and reads IO data only if that gave a nonzero id; the getters then work on the
 * filled tables alone. Channel count lists are appended to and not cleared, so each IO element
 * read adds to what is already there.
 */
#include "definitions/XConnectivityObjectDefinition.h"

#include "foundation/XLogger.h"

namespace
{
std::array<juce::String, XConnectivityObjectDefinition::C_dimensionCount> buildDimensionNames()
{
    // The loops nest in the same order as the key formula, group outermost and direction
    // innermost, so the running key equals XgetDimensionKey for each triple. Changing one without
    // the other would attach counts to the wrong names.
    std::array<juce::String, XConnectivityObjectDefinition::C_dimensionCount> table;
    const char* const directions[] = { "IN", "OUT", "INOUT" };
    int key = 0;
    for (int group = 0; group < XConnectivityObjectDefinition::C_groupCount; ++group)
        for (int type = 0; type < XConnectivityObjectDefinition::C_typeCount; ++type)
            for (int direction = 0; direction < XConnectivityObjectDefinition::C_directionCount; ++direction)
                table[static_cast<size_t>(key++)] = "G_" + juce::String(group) + "_T_" + juce::String(type) + "_" + directions[direction];
    return table;
}

// Adds to both lists together, so that an index into the texts is also the index of its number.
void offerGroup(int channels, juce::Array<int>& counts, juce::StringArray& texts)
{
    counts.add(channels);
    texts.add(juce::String(channels));
}
} // namespace

// The definitions are loaded once the program runs, never by a static object's constructor.
const std::array<juce::String, XConnectivityObjectDefinition::C_dimensionCount> XConnectivityObjectDefinition::C_dimensionName =
    buildDimensionNames();

int XConnectivityObjectDefinition::XgetDimensionKey(int group, int type, int direction)
{
    if (group < 0 || group >= C_groupCount || type < 0 || type >= C_typeCount || direction < 0 || direction >= C_directionCount)
        return -1;
    // Mixed-radix number with direction as the lowest digit: group 1, type 17, direction 1 gives 1
    // * 63 + 17 * 3 + 1 = 115.
    return group * C_typeCount * C_directionCount + type * C_directionCount + direction;
}

const juce::String& XConnectivityObjectDefinition::XgetDimensionName(int key)
{
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const juce::String none;
    if (key < 0 || key >= C_dimensionCount)
        return none;
    return C_dimensionName[static_cast<size_t>(key)];
}

unsigned int XConnectivityObjectDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XDragableDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    for (const auto* io : element->getChildWithTagNameIterator("IO"))
        xloadIO(*io);
    return id;
}

void XConnectivityObjectDefinition::xloadIO(const juce::XmlElement& io)
{
    // Anything but the exact text "FALSE" leaves propagation on, an absent attribute included.
    // This value and the offset are overwritten by each IO element, so the last one decides.
    m_pinLabelPropagation = io.getStringAttribute("SUPPORT_PROPAGATE") != "FALSE";
    m_inputOutputOffset = xreadInteger(&io, "INPUTOUTPUT_OFFSET", 0);

    for (int key = 0; key < C_dimensionCount; ++key)
    {
        // An absent dimension is stored as 0 like a written one: the first IO element holds
        // every key, and a second one adds nothing.
        const juce::String& name = XgetDimensionName(key);
        const int count = xreadInteger(&io, name, 0);
        if (count > 0)
        {
            // Undoes the key formula: for 115, 115 / 63 = 1 is the group, 115 / 3 = 38 and 38 % 21
            // = 17 the type, 115 % 3 = 1 the direction.
            const int group = key / (C_typeCount * C_directionCount);
            const int type = key / C_directionCount % C_typeCount;
            const int direction = key % C_directionCount;
            m_groupHasPoints[static_cast<size_t>(group)] = true;
            m_typeHasPoints[static_cast<size_t>(type)] = true;
            m_directionHasPoints[static_cast<size_t>(direction)] = true;
        }
        // emplace leaves an existing entry untouched, and the continue below also skips the
        // labels, so count and labels come from the same element.
        if (! m_dimensions.emplace(key, count).second)
        {
            XLogger::Xlog(XLOG_ERROR, "XConnectivityObjectDefinition->XloadXML: Duplicate IO dimension data for :" + name + ". Skipping!");
            continue;
        }
        // A negative count makes this limit negative and the label loop does not run.
        const int labelled = std::min(count, C_maxLabelsPerDimension);
        for (int index = 0; index < labelled; ++index)
        {
            const juce::String label = io.getStringAttribute(name + "_" + juce::String(index));
            // Blank labels are not stored; XgetPinLabel answers an empty text for a missing entry,
            // which gives the caller the same result.
            if (label.isNotEmpty())
                m_pinLabels.emplace(key * C_maxLabelsPerDimension + index, label);
        }
    }

    // A range flag takes precedence: the single IN_ flags are read only when neither range is set.
    // Counts from 65 to 128 can therefore be offered only one by one.
    if (xreadFlag(&io, "IN_1_TO_64"))
    {
        for (int n = 1; n <= 64; ++n)
            offerGroup(n, m_possibleInGroups, m_possibleInGroupTexts);
    }
    else if (xreadFlag(&io, "IN_2_TO_64"))
    {
        for (int n = 2; n <= 64; ++n)
            offerGroup(n, m_possibleInGroups, m_possibleInGroupTexts);
    }
    else
    {
        for (int n = 1; n <= C_maxGroupChannels; ++n)
            if (xreadFlag(&io, "IN_" + juce::String(n)))
                offerGroup(n, m_possibleInGroups, m_possibleInGroupTexts);
    }

    if (xreadFlag(&io, "OUT_1_TO_64"))
    {
        for (int n = 1; n <= 64; ++n)
            offerGroup(n, m_possibleOutGroups, m_possibleOutGroupTexts);
    }
    else
    {
        for (int n = 1; n <= C_maxGroupChannels; ++n)
            if (xreadFlag(&io, "OUT_" + juce::String(n)))
                offerGroup(n, m_possibleOutGroups, m_possibleOutGroupTexts);
    }
}

int XConnectivityObjectDefinition::XgetDimension(int group, int type, int direction) const
{
    // Arguments out of range give key -1, which is never stored, so they end in the same 0 as a
    // dimension that was not loaded.
    const auto found = m_dimensions.find(XgetDimensionKey(group, type, direction));
    return found != m_dimensions.end() ? found->second : 0;
}

bool XConnectivityObjectDefinition::XgroupHasPoint(int group) const
{
    return group >= 0 && group < C_groupCount && m_groupHasPoints[static_cast<size_t>(group)];
}

bool XConnectivityObjectDefinition::XtypeHasPoint(int type) const
{
    return type >= 0 && type < C_typeCount && m_typeHasPoints[static_cast<size_t>(type)];
}

bool XConnectivityObjectDefinition::XbehaviorHasPoint(int direction) const
{
    return direction >= 0 && direction < C_directionCount && m_directionHasPoints[static_cast<size_t>(direction)];
}

juce::String XConnectivityObjectDefinition::XgetPinLabel(int group, int type, int direction, std::uint16_t index) const
{
    const int key = XgetDimensionKey(group, type, direction);
    // Without the index limit, index 256 of key 115 would become 115 * 256 + 256, which is label 0
    // of key 116.
    if (key < 0 || index >= C_maxLabelsPerDimension)
        return {};
    const auto found = m_pinLabels.find(key * C_maxLabelsPerDimension + index);
    return found != m_pinLabels.end() ? found->second : juce::String();
}
