#include "model/XObjectFactory.h"

#include "model/XBaseContainer.h"
#include "model/XComponentEditingAttributes.h"
#include "model/XDeviceIOCard.h"
#include "model/XIO.h"
#include "model/XLink.h"

#include "definitions/XIOBoardDefinition.h"

#include "foundation/XLogger.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace
{
// Rows sorted by their first ID, never overlapping.
std::shared_mutex& rowLock()
{
    static std::shared_mutex lock;
    return lock;
}

std::vector<XObjectFactoryRow>& rowTable()
{
    static std::vector<XObjectFactoryRow> rows;
    return rows;
}

void ensureModelRows()
{
    static std::once_flag once;
    std::call_once(once, [] { XregisterModelObjects(); });
}

bool overlaps(const XObjectFactoryRow& a, const XObjectFactoryRow& b)
{
    return a.first <= b.last && b.first <= a.last;
}

juce::String rangeText(const XObjectFactoryRow& row)
{
    return juce::String(row.first) + " to " + juce::String(row.last);
}

void logCreateLine(const char* text, OrvaneObjectID id)
{
    XLogger::Xlog(XLOG_ERROR, juce::String(text) + juce::String(id));
}
} // namespace

bool XObjectFactoryRow::operator==(const XObjectFactoryRow& other) const
{
    return first == other.first && last == other.last && kind == other.kind && create == other.create
           && familyCode == other.familyCode && uniqueNames == other.uniqueNames
           && unique32BitIDs == other.unique32BitIDs;
}

XObjectFactoryRow XObjectFactory::XunbuiltRow(OrvaneObjectID first, OrvaneObjectID last)
{
    return { first, last, XObjectFactoryRowKind::XbuildsNothing, nullptr, C_noClassFamilyCode, false, false };
}

bool XObjectFactory::XaddRows(const std::vector<XObjectFactoryRow>& rows)
{
    std::unique_lock<std::shared_mutex> lock(rowLock());
    auto& table = rowTable();
    bool allTaken = true;

    for (const auto& row : rows)
    {
        if (row.last < row.first || (row.kind == XObjectFactoryRowKind::XbuildsClass) != (row.create != nullptr))
        {
            XLogger::Xlog(XLOG_ERROR, "XObjectFactory::XaddRows: Malformed row for IDs " + rangeText(row) + " refused");
            allTaken = false;
            continue;
        }

        auto position = std::lower_bound(table.begin(), table.end(), row,
                                         [](const XObjectFactoryRow& held, const XObjectFactoryRow& added) {
                                             return held.first < added.first;
                                         });

        if (position != table.end() && *position == row)
            continue;

        const bool clashesAfter = position != table.end() && overlaps(*position, row);
        const bool clashesBefore = position != table.begin() && overlaps(*(position - 1), row);

        if (clashesAfter || clashesBefore)
        {
            const auto& held = clashesAfter ? *position : *(position - 1);
            XLogger::Xlog(XLOG_ERROR, "XObjectFactory::XaddRows: Row for IDs " + rangeText(row)
                                          + " overlaps the row for IDs " + rangeText(held) + "; refused");
            allTaken = false;
            continue;
        }

        table.insert(position, row);
    }

    return allTaken;
}

void XObjectFactory::XremoveRows(const std::vector<XObjectFactoryRow>& rows)
{
    std::unique_lock<std::shared_mutex> lock(rowLock());
    auto& table = rowTable();

    for (const auto& row : rows)
        table.erase(std::remove(table.begin(), table.end(), row), table.end());
}

bool XObjectFactory::XfindRow(OrvaneObjectID id, XObjectFactoryRow& row)
{
    ensureModelRows();

    std::shared_lock<std::shared_mutex> lock(rowLock());
    const auto& table = rowTable();

    // The last row that starts at or below the ID is the only one that can cover it.
    auto after = std::upper_bound(table.begin(), table.end(), id, [](OrvaneObjectID value, const XObjectFactoryRow& held) {
        return value < held.first;
    });

    if (after == table.begin())
        return false;

    const auto& candidate = *(after - 1);

    if (id > candidate.last)
        return false;

    row = candidate;
    return true;
}

XBaseObject* XObjectFactory::XcreateObject(OrvaneObjectID id, XBaseObject* parent, const void* data)
{
    XObjectFactoryRow row;
    XBaseObject* object = nullptr;

    if (! XfindRow(id, row))
        logCreateLine("XBaseObject->XcreateObject: Unknown object ID ", id);
    else if (row.kind == XObjectFactoryRowKind::XdspProcessor)
        logCreateLine("XBaseObject->XcreateObject: Should not instantiate DSP Processor Object object ID ", id);
    else if (row.kind == XObjectFactoryRowKind::XbuildsClass)
        object = row.create(data);

    if (object == nullptr)
    {
        logCreateLine("XBaseObject->XcreateObject: Not Yet Implemented object ID ", id);
        return nullptr;
    }

    // The ID goes in first: components look their definition up by it while they initialise.
    object->m_objectID = id;
    object->m_parent = parent;
    object->XobjectInitialize();
    object->m_classFamilyCode = row.familyCode;

    if (auto* container = object->XasContainer())
        container->XinitContainerChecker(row.uniqueNames, row.unique32BitIDs);

    return object;
}

void XregisterModelObjects()
{
    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XunbuiltRow(0, 0),
        XObjectFactory::XunbuiltRow(120000, 120000),
        XObjectFactory::XunbuiltRow(310000, 310000),
        // The generic container, the Pellanor device, the user-defined schematic, the panel
        // application and the site master device: described by the container library, never
        // built as objects.
        XObjectFactory::XunbuiltRow(130000, 130000),
        XObjectFactory::XunbuiltRow(130002, 130002),
        XObjectFactory::XunbuiltRow(130006, 130006),
        XObjectFactory::XunbuiltRow(130011, 130011),
        XObjectFactory::XunbuiltRow(130018, 130018),
        // Device and image signatures.
        XObjectFactory::XunbuiltRow(230001, 230002),
        // Device models: only these runs are known to the factory, 245002 to 245009 are not.
        XObjectFactory::XunbuiltRow(240000, 240040),
        XObjectFactory::XunbuiltRow(243000, 243020),
        XObjectFactory::XunbuiltRow(245000, 245001),
        XObjectFactory::XunbuiltRow(245010, 245010),
        // Described protocols.
        XObjectFactory::XunbuiltRow(2000000, 3999999),
        { 610000, 610017, XObjectFactoryRowKind::XdspProcessor, nullptr, C_noClassFamilyCode, false, false },
        XObjectFactory::XclassRow<XComponentEditingAttributes>(231000, 231000),
        XObjectFactory::XclassRow<XContainerEditingAttributes>(231001, 231001),
        // The plain point and link, which count setters and old files use.
        XObjectFactory::XclassRow<XIO>(80000, 80000, 500100),
        XObjectFactory::XclassRow<XLink>(90000, 90000, 500200),
    };

    // IO cards: master cards, option cards and network cards, each built from its board.
    XObjectFactory::XappendClassRowsWithData<XDeviceIOCard, XIOBoardDefinition>(
        rows, { { 600000, 600035 }, { 600100, 600143 }, { 601000, 601098 } });

    XObjectFactory::XaddRows(rows);
}
