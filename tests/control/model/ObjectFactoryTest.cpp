// The factory: its answers at the edges of what the model layer registers, the exact lines it
// logs, the order in which it prepares an object, the checkers of containers, and rows added
// by a higher layer.
#include "ModelTestSupport.h"

#include "model/XComponentEditingAttributes.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
const std::string& C_unknown = C_unknownIDText;
const std::string& C_dsp = C_dspProcessorText;

// Holds one ID and the messages expected before the closing refusal line; an empty list means that
// line stands alone, so an ID can be refused without being called unknown.
struct UnbuiltCase
{
    OrvaneObjectID id;
    std::vector<std::string> lines; // messages before the not-implemented line
};

class FactoryAnswers : public LogCaptureTest, public testing::WithParamInterface<UnbuiltCase>
{
};

TEST_P(FactoryAnswers, BuildNothingAndLogTheirLines)
{
    const UnbuiltCase& c = GetParam();
    // Starts as a non-null value that is never dereferenced, so the nullptr checked below can only
    // have come from the call.
    XBaseObject* made = reinterpret_cast<XBaseObject*>(1);

    const auto lines = capturedLog([&] { made = XBaseObject::XcreateObject(c.id, nullptr, nullptr); });

    EXPECT_EQ(made, nullptr);
    // Compares the whole list, so an extra line, a missing one or a changed order fails as well as
    // a wrong text.
    EXPECT_EQ(lines, refusedCreationLines(c.id, c.lines));
}

// Many IDs sit in pairs on either side of an edge: 610000 and 610017 give the DSP text, while
// their neighbours 609999 and 610018 count as unknown. Likewise 245001 and 245010 add no message,
// but 245002 and 245009 between them do. The smallest int is spelled -2147483647 - 1 because
// 2147483648 does not fit an int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Edges, FactoryAnswers,
    testing::Values(UnbuiltCase { 0, {} }, UnbuiltCase { 9999999, { C_unknown } }, UnbuiltCase { -1, { C_unknown } },
                    UnbuiltCase { -2147483647 - 1, { C_unknown } }, UnbuiltCase { 6000000, { C_unknown } },
                    UnbuiltCase { 120000, {} }, UnbuiltCase { 310000, {} }, UnbuiltCase { 130000, {} },
                    UnbuiltCase { 130018, {} }, UnbuiltCase { 230001, {} }, UnbuiltCase { 230002, {} },
                    UnbuiltCase { 240000, {} }, UnbuiltCase { 240040, {} }, UnbuiltCase { 243020, {} },
                    UnbuiltCase { 245001, {} }, UnbuiltCase { 245002, { C_unknown } }, UnbuiltCase { 245009, { C_unknown } },
                    UnbuiltCase { 245010, {} }, UnbuiltCase { 2000000, {} }, UnbuiltCase { 3999999, {} },
                    UnbuiltCase { 610000, { C_dsp } }, UnbuiltCase { 610017, { C_dsp } },
                    UnbuiltCase { 610018, { C_unknown } }, UnbuiltCase { 609999, { C_unknown } },
                    UnbuiltCase { 800308, { C_unknown } }),
    [](const testing::TestParamInfo<UnbuiltCase>& info) {
        // Test names may not contain a minus sign, hence the word. The ID is widened before it is
        // negated, since negating the smallest int would overflow: -2147483648 becomes
        // "minus2147483648".
        return (info.param.id < 0 ? "minus" + std::to_string(-static_cast<long long>(info.param.id))
                                  : std::to_string(info.param.id));
    });

TEST(ObjectFactory, EditingAttributesAreBuiltAsTheirClassWithoutFamily)
{
    // Declared before the component so that it is destroyed after it; the component's parent
    // pointer stays valid for its whole life.
    XBaseObject parent;
    std::unique_ptr<XBaseObject> component(XBaseObject::XcreateObject(231000, &parent, nullptr));
    std::unique_ptr<XBaseObject> container(XBaseObject::XcreateObject(231001, nullptr, nullptr));

    ASSERT_NE(component, nullptr);
    ASSERT_NE(container, nullptr);
    EXPECT_NE(dynamic_cast<XComponentEditingAttributes*>(component.get()), nullptr);
    // The two IDs are neighbours but build different classes, so the component must not pass for
    // the container's class.
    EXPECT_EQ(dynamic_cast<XContainerEditingAttributes*>(component.get()), nullptr);
    EXPECT_NE(dynamic_cast<XContainerEditingAttributes*>(container.get()), nullptr);
    EXPECT_EQ(component->XgetObjectID(), 231000);
    EXPECT_EQ(component->XgetParent(), &parent);
    EXPECT_EQ(container->XgetParent(), nullptr);
    // Creation by ID gives this object no family and no display order: both still hold the values
    // that mean unset.
    EXPECT_EQ(component->XgetClassFamilyCode(), C_noClassFamilyCode);
    EXPECT_EQ(component->XgetDisplayOrder(), -1);
}

/** Records what it saw while it was initialised. */
class XProbe : public XBaseObject
{
public:
    explicit XProbe(const int* data) : data(data) {}
    void XobjectInitialize() override
    {
        // The base runs first, so the values recorded next are those the object holds once the
        // base part is initialised.
        XBaseObject::XobjectInitialize();
        idSeen = XgetObjectID();
        parentSeen = XgetParent();
        familySeen = XgetClassFamilyCode();
    }

    // Points at the caller's data without owning it; the test compares the address, not the number
    // behind it.
    const int* data;
    OrvaneObjectID idSeen = 0;
    XBaseObject* parentSeen = nullptr;
    int familySeen = 0;
};

// Keeps factory rows registered for one scope. The destructor also runs when an ASSERT leaves the
// test early, so the rows do not leak into later tests.
class ScopedRows
{
public:
    // Members are initialised in the order they are declared, so rows must stay declared before
    // taken: XaddRows reads the member, and r is empty-handed after the move.
    explicit ScopedRows(std::vector<XObjectFactoryRow> r) : rows(std::move(r)), taken(XObjectFactory::XaddRows(rows)) {}
    ~ScopedRows() { XObjectFactory::XremoveRows(rows); }
    std::vector<XObjectFactoryRow> rows;
    bool taken;
};

TEST(ObjectFactory, StoresIdAndParentBeforeInitialisingAndTheFamilyAfter)
{
    // The third argument is the family code. Being declared first, the rows are removed last,
    // after the object built from them is gone.
    ScopedRows rows({ XObjectFactory::XclassRowWithData<XProbe, const int>(7200000, 7200009, 500150) });
    ASSERT_TRUE(rows.taken);
    XBaseObject parent;
    const int data = 42;

    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(7200005, &parent, &data));

    auto* probe = dynamic_cast<XProbe*>(made.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->data, &data);
    EXPECT_EQ(probe->idSeen, 7200005);
    EXPECT_EQ(probe->parentSeen, &parent);
    // During initialisation the object has its ID and parent but no family; 500150 appears only
    // once creation has finished. An XobjectInitialize override therefore cannot rely on the
    // family code.
    EXPECT_EQ(probe->familySeen, C_noClassFamilyCode);
    EXPECT_EQ(probe->XgetClassFamilyCode(), 500150);
}

TEST(ObjectFactory, ContainersComeBackAsTheirObjectPartWithTheCheckersOfTheirRow)
{
    ScopedTestRows testRows;

    struct Case
    {
        OrvaneObjectID id;
        bool names;
        bool ids;
    };
    // The three documents step through the checkers: neither, names only, then names and IDs
    // together.
    for (const Case& c : { Case { C_testDocumentID, false, false }, Case { C_testNamedDocumentID, true, false },
                           Case { C_testCheckedDocumentID, true, true } })
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(c.id, nullptr, nullptr));
        auto* document = dynamic_cast<XTestDocument*>(made.get());
        ASSERT_NE(document, nullptr) << c.id;
        // The object part of a named container is not where the container begins.
        EXPECT_EQ(static_cast<XBaseObject*>(static_cast<XNamedComponent*>(document)), made.get());
        // Both sides become void* so that plain addresses are compared; comparing pointers to
        // related classes directly could convert one of them first and hide the offset.
        EXPECT_NE(static_cast<void*>(static_cast<XBaseContainer*>(document)), static_cast<void*>(made.get()));
        EXPECT_EQ(document->XhasNameChecker(), c.names) << c.id;
        EXPECT_EQ(document->XhasUnique32BitIDs(), c.ids) << c.id;
    }
}

TEST(ObjectFactory, RowsOfALayerCanBeAddedAgainButNeverOverlapOthers)
{
    ScopedRows rows({ XObjectFactory::XclassRow<XComponentEditingAttributes>(7300000, 7300010) });
    ASSERT_TRUE(rows.taken);
    // An identical row is accepted a second time, unlike the rows below that merely share an ID
    // with it.
    EXPECT_TRUE(XObjectFactory::XaddRows(rows.rows));

    bool taken = true;
    const auto lines = capturedLog([&] {
        // The first row starts on the held row's last ID and the second ends on its first, so both
        // ends of a range count as inside it. The third ends before it starts. All three are
        // reported, so one refusal does not stop the check of the rows after it.
        taken = XObjectFactory::XaddRows({ XObjectFactory::XclassRow<XContainerEditingAttributes>(7300010, 7300020),
                                           XObjectFactory::XunbuiltRow(7299990, 7300000),
                                           XObjectFactory::XunbuiltRow(7300030, 7300020) });
    });

    EXPECT_FALSE(taken);
    EXPECT_THAT(lines,
                ElementsAre(errorLine("XObjectFactory::XaddRows: Row for IDs 7300010 to 7300020 overlaps the row for IDs "
                                      "7300000 to 7300010; refused"),
                            errorLine("XObjectFactory::XaddRows: Row for IDs 7299990 to 7300000 overlaps the row for IDs "
                                      "7300000 to 7300010; refused"),
                            errorLine("XObjectFactory::XaddRows: Malformed row for IDs 7300030 to 7300020 refused")));

    XObjectFactoryRow row;
    // The shared ID 7300010 still leads to the row that held it first.
    ASSERT_TRUE(XObjectFactory::XfindRow(7300010, row));
    EXPECT_EQ(row, rows.rows[0]);
    // Nothing of the refused rows was kept: 7300011 would belong to the first of them and 7299999
    // to the second.
    EXPECT_FALSE(XObjectFactory::XfindRow(7300011, row));
    EXPECT_FALSE(XObjectFactory::XfindRow(7299999, row));
}

TEST(ObjectFactory, SeveralRunsOfOneClass)
{
    // One call yields a row for each run, all with the same class and family 500000.
    ScopedRows rows(XObjectFactory::XclassRows<XComponentEditingAttributes>({ { 7400001, 7400002 }, { 7400005, 7400036 } }, 500000));
    ASSERT_TRUE(rows.taken);

    for (OrvaneObjectID id : { 7400001, 7400002, 7400005, 7400036 })
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
        ASSERT_NE(made, nullptr) << id;
        EXPECT_EQ(made->XgetClassFamilyCode(), 500000);
    }

    // These IDs lie just outside the runs, and 7400003 and 7400004 fill the gap between them,
    // which must not be bridged.
    for (OrvaneObjectID id : { 7400000, 7400003, 7400004, 7400037 })
    {
        XObjectFactoryRow row;
        EXPECT_FALSE(XObjectFactory::XfindRow(id, row)) << id;
    }
}
} // namespace
