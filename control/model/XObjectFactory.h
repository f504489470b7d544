#pragma once
// The one factory of the object model: every object is made from its object ID here
// (XBaseObject::XcreateObject forwards to XcreateObject).
//
// The factory's knowledge is a table of rows, each covering one run of object IDs. A row says
// what the factory answers for its IDs:
//
//   - XbuildsClass: construct the row's class through its creator (which receives the
//     factory's data argument and may ignore it), store the object ID and the parent, run the
//     most derived XobjectInitialize, store the row's class family code and, when the object
//     is a container (a cross cast to XBaseContainer succeeds), create the container's
//     checkers that the row asks for (unique names, unique 32-bit IDs);
//   - XbuildsNothing: the ID is recognised but builds nothing; one level-1 line,
//     "XBaseObject->XcreateObject: Not Yet Implemented object ID <id>";
//   - XdspProcessor: a DSP processor must never be built; the line "XBaseObject->
//     XcreateObject: Should not instantiate DSP Processor Object object ID <id>" and then the
//     not-implemented line.
//
// An ID that no row covers is unknown: "XBaseObject->XcreateObject: Unknown object ID <id>"
// and then the not-implemented line. Every failure answers null; the caller owns what is
// built. A container class is handed out as its XBaseObject part (for a named container that
// part lies inside its named-component part): convert it with dynamic_cast to the class.
//
// Each layer of the control engine adds the rows of the classes it builds with a registration
// function of its own (for example XregisterModelObjects below, which the factory runs itself
// before its first answer). A lower layer never names a higher layer's classes: the program's
// start-up, and a test, call the higher layers' registration functions before they create
// objects of those layers. No registration is left to a static initialiser (the linker drops
// object files of a static library that nothing refers to). Registering the same rows again
// is harmless; a row that overlaps a different row is refused and logged, so two layers can
// never disagree silently about an ID.
//
// Rows are read under a shared lock (objects are made on the message thread and on service
// threads) and written under an exclusive one.
#include "model/XBaseObject.h"

#include <initializer_list>
#include <utility>
#include <vector>

/** Makes an object of one class; the argument is the factory's data argument. */
using XObjectCreator = XBaseObject* (*)(const void* data);

enum class XObjectFactoryRowKind
{
    XbuildsClass,
    XbuildsNothing,
    XdspProcessor
};

/** One row of the factory's table: object IDs first to last (inclusive) and the answer. */
struct XObjectFactoryRow
{
    OrvaneObjectID first = 0;
    OrvaneObjectID last = 0;
    XObjectFactoryRowKind kind = XObjectFactoryRowKind::XbuildsNothing;
    /** For XbuildsClass: the creator; null in the other kinds. */
    XObjectCreator create = nullptr;
    /** Class family code stored after initialisation. */
    int familyCode = C_noClassFamilyCode;
    /** Checkers a container gets: a unique-name checker, a unique 32-bit ID allocator. */
    bool uniqueNames = false;
    bool unique32BitIDs = false;

    bool operator==(const XObjectFactoryRow& other) const;
};

/** Creators for rows: a class built without argument, and a class whose constructor takes the
    factory's data as a pointer to Data (null allowed; what the class does with it, such as
    taking it over, is the class's contract). */
template <class T>
XBaseObject* XcreateWithoutData(const void*)
{
    return static_cast<XBaseObject*>(new T());
}

template <class T, class Data>
XBaseObject* XcreateWithData(const void* data)
{
    return static_cast<XBaseObject*>(new T(static_cast<Data*>(const_cast<void*>(data))));
}

class XObjectFactory
{
public:
    XObjectFactory() = delete;

    /** A row that builds T without argument for first..last. */
    template <class T>
    static XObjectFactoryRow XclassRow(OrvaneObjectID first, OrvaneObjectID last, int familyCode = C_noClassFamilyCode,
                                       bool uniqueNames = false, bool unique32BitIDs = false)
    {
        return { first, last, XObjectFactoryRowKind::XbuildsClass, &XcreateWithoutData<T>, familyCode, uniqueNames,
                 unique32BitIDs };
    }

    /** A row that builds T with the data as Data* for first..last. */
    template <class T, class Data>
    static XObjectFactoryRow XclassRowWithData(OrvaneObjectID first, OrvaneObjectID last,
                                               int familyCode = C_noClassFamilyCode, bool uniqueNames = false,
                                               bool unique32BitIDs = false)
    {
        return { first, last, XObjectFactoryRowKind::XbuildsClass, &XcreateWithData<T, Data>, familyCode, uniqueNames,
                 unique32BitIDs };
    }

    /** Rows of one class for several runs of IDs ("1, 2, 5 to 36, ..."): one row per run. */
    template <class T>
    static std::vector<XObjectFactoryRow> XclassRows(std::initializer_list<std::pair<OrvaneObjectID, OrvaneObjectID>> runs,
                                                     int familyCode = C_noClassFamilyCode, bool uniqueNames = false,
                                                     bool unique32BitIDs = false)
    {
        std::vector<XObjectFactoryRow> rows;
        XappendClassRows<T>(rows, runs, familyCode, uniqueNames, unique32BitIDs);
        return rows;
    }

    /** Appends rows of one class for several runs of IDs to a layer's rows. */
    template <class T>
    static void XappendClassRows(std::vector<XObjectFactoryRow>& rows,
                                 std::initializer_list<std::pair<OrvaneObjectID, OrvaneObjectID>> runs,
                                 int familyCode = C_noClassFamilyCode, bool uniqueNames = false, bool unique32BitIDs = false)
    {
        for (const auto& run : runs)
            rows.push_back(XclassRow<T>(run.first, run.second, familyCode, uniqueNames, unique32BitIDs));
    }

    /** The same for a class built with the data as Data*. */
    template <class T, class Data>
    static void XappendClassRowsWithData(std::vector<XObjectFactoryRow>& rows,
                                         std::initializer_list<std::pair<OrvaneObjectID, OrvaneObjectID>> runs,
                                         int familyCode = C_noClassFamilyCode, bool uniqueNames = false,
                                         bool unique32BitIDs = false)
    {
        for (const auto& run : runs)
            rows.push_back(XclassRowWithData<T, Data>(run.first, run.second, familyCode, uniqueNames, unique32BitIDs));
    }

    /** A row of IDs that are recognised and build nothing. */
    static XObjectFactoryRow XunbuiltRow(OrvaneObjectID first, OrvaneObjectID last);

    /** Adds rows; each is taken unless it overlaps a different row (logged at level 1, the
        others still taken) or is malformed (last before first, or a class row without
        creator). A row equal to one held is taken silently. True when every row was taken. */
    static bool XaddRows(const std::vector<XObjectFactoryRow>& rows);
    /** Takes out the rows equal to these (a layer or fixture that goes away); others stay. */
    static void XremoveRows(const std::vector<XObjectFactoryRow>& rows);

    /** The row covering the ID, copied; false when the ID is unknown. */
    static bool XfindRow(OrvaneObjectID id, XObjectFactoryRow& row);

    /** Builds the object of that ID with that parent (stored, not added to) and data. */
    static XBaseObject* XcreateObject(OrvaneObjectID id, XBaseObject* parent, const void* data);
};

/** The rows of this layer: the recognised IDs that build nothing (0, 120000, 310000, the
    generic container and the other unbuilt container kinds, the signatures, the device-model
    IDs and the generic protocol IDs), the DSP processors 610000 to 610017, the component and
    container editing attributes (231000, 231001), the plain IO point and link (80000,
    90000) and the IO cards (600000 to 600035, 600100 to 600143, 601000 to 601098, built with
    the data as XIOBoardDefinition). The factory runs it before it answers for the first time; calling it
    again changes nothing. */
void XregisterModelObjects();
