// Undo of an undoable container: groups of additions and removals, a group of several objects
// taken back at once, modify entries and their coalescing, nothing recorded while undo is off
// or running, and who owns an object while an entry holds it (run under AddressSanitizer, a
// wrong owner shows as a leak or a use after free).
#include "ModelTestSupport.h"

#include "model/XIO.h"
#include "model/XLinkParticipants.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
class UndoableContainerTest : public ModelTest
{
protected:
    XTestComponent* addChild(const juce::String& name = "Name")
    {
        auto* child = make<XTestComponent>(C_testComponentID, document.get()).release();
        child->XsetName(name);
        child->XaddComponentDestroyedListener(&destroyed);
        document->XaddChild(child);
        return child;
    }

    std::vector<juce::String> namesInOrder() const
    {
        std::vector<juce::String> names;
        int order = 0;
        while (auto* child = dynamic_cast<XNamedComponent*>(document->XgetNextOrderedObject(order)))
            names.push_back(child->XgetComponentName());
        return names;
    }

    DestroyedCounter destroyed; // outlives the children that tell it
    std::unique_ptr<XTestDocument> document = make<XTestDocument>(C_testNamedDocumentID);
};

TEST_F(UndoableContainerTest, EachAdditionIsAGroupOfItsOwn)
{
    addChild("A");
    XTestComponent* b = addChild("B");
    EXPECT_EQ(document->XgetUndoEntryCount(), 4);

    document->XperformUndoAction();

    EXPECT_EQ(namesInOrder(), std::vector<juce::String> { "A" });
    EXPECT_EQ(destroyed.destroyed, std::vector<XBaseObject*> { b });
    EXPECT_TRUE(document->XuseName("B")); // its name went with it

    document->XperformUndoAction();
    EXPECT_EQ(document->XgetNumberOfChild(), 0);
    EXPECT_TRUE(document->XisUndoBufferEmpty());
}

TEST_F(UndoableContainerTest, AGroupOfSeveralRemovalsComesBackAtOnceWithTheirIds)
{
    XTestComponent* a = addChild("A");
    XTestComponent* b = addChild("B");
    XTestComponent* c = addChild("C");
    XTestComponent* d = addChild("D");
    const std::vector<unsigned short> ids { a->XgetComponentID(), b->XgetComponentID(), c->XgetComponentID() };

    document->XpushUndoBufferMultiObjectStart();
    document->XremoveChild(a);
    document->XremoveChild(b);
    document->XremoveChild(c);
    document->XstopUndoBufferMultiObject();
    EXPECT_EQ(namesInOrder(), std::vector<juce::String> { "D" });
    EXPECT_TRUE(destroyed.destroyed.empty());
    EXPECT_TRUE(a->XisManagedByUndoSystem());

    RecordingContainerListener listener;
    document->XaddChildAddedListener(&listener);
    document->XperformUndoAction();
    document->XremoveChildAddedListener(&listener);

    EXPECT_EQ(listener.undoStarted, 1);
    EXPECT_EQ(listener.undoFinished, 1);
    EXPECT_EQ(document->XgetNumberOfChild(), 4);
    EXPECT_EQ(document->XgetChildComponent(ids[0]), a);
    EXPECT_EQ(document->XgetChildComponent(ids[1]), b);
    EXPECT_EQ(document->XgetChildComponent(ids[2]), c);
    EXPECT_FALSE(a->XisManagedByUndoSystem());
    EXPECT_EQ(namesInOrder().size(), 4u);
    EXPECT_EQ(document->XgetChildComponent(d->XgetComponentID()), d);
    EXPECT_TRUE(destroyed.destroyed.empty());

    // The additions before the group are still there to undo.
    EXPECT_FALSE(document->XisUndoBufferEmpty());
}

TEST_F(UndoableContainerTest, WithUndoDisabledARemovalDeletesAtOnceAndRecordsNothing)
{
    XTestComponent* a = addChild("A");
    const int entries = document->XgetUndoEntryCount();

    document->XdisableUndo();
    document->XremoveChild(a);
    document->XenableUndo();

    EXPECT_EQ(destroyed.destroyed, std::vector<XBaseObject*> { a });
    // The entry of its addition went with it: an undo now has nothing to take back.
    EXPECT_LT(document->XgetUndoEntryCount(), entries);
    document->XperformUndoAction();
    EXPECT_EQ(document->XgetNumberOfChild(), 0);
}

TEST_F(UndoableContainerTest, ModifyRecordsOfOneObjectInARowKeepTheFirstState)
{
    XTestComponent* a = addChild("A");
    XTestComponent* b = addChild("B");
    a->XsetComponentPosition(10, 10);
    b->XsetComponentPosition(50, 50);

    document->XpushUndoBufferStart();
    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, a);
    a->XsetComponentPosition(20, 20);
    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, a);
    a->XsetComponentPosition(30, 30);
    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, b);
    b->XsetComponentPosition(60, 60);
    // Two additions (a group start and an entry each), a group start, one copy of a, one of b.
    EXPECT_EQ(document->XgetUndoEntryCount(), 7);

    document->XperformUndoAction();

    EXPECT_EQ(std::make_pair(a->XgetComponentX(), a->XgetComponentY()), std::make_pair(10, 10));
    EXPECT_EQ(std::make_pair(b->XgetComponentX(), b->XgetComponentY()), std::make_pair(50, 50));
    EXPECT_EQ(document->XgetNumberOfChild(), 2);
    EXPECT_TRUE(destroyed.destroyed.empty());
}

TEST_F(UndoableContainerTest, RefusedRecordsAreLogged)
{
    XBaseObject plain;
    const auto lines = capturedLog([&] {
        document->XpushUndoBuffer(ORVANE_UNDO_ADD, nullptr);
        document->XpushUndoBuffer(static_cast<OrvaneUndoActionType>(9), &plain);
    });

    EXPECT_THAT(lines, ElementsAre(errorLine("XUndoableContainer::XpushUndoBuffer: Trying to push in empty object. Ignored!"),
                                   errorLine("XUndoableContainer::XpushUndoBuffer: Invalid Type :9")));
    EXPECT_EQ(document->XgetUndoEntryCount(), 0);
}

TEST_F(UndoableContainerTest, AModifyOfAnotherClassIsRefusedOnlyOnTopOfAModifyEntry)
{
    // A point is neither a sizable component nor a link. Below anything but a modify entry
    // with an object its copy is pushed, and the undo drops it with one line; on top of one
    // it is refused.
    XTestComponent* a = addChild("A");
    a->XsetComponentPosition(10, 10);
    auto point = make<XIO>(80000);
    const int before = document->XgetUndoEntryCount();

    document->XpushUndoBufferStart();
    auto lines = capturedLog([&] { document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, point.get()); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(document->XgetUndoEntryCount(), before + 2);

    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, a);
    a->XsetComponentPosition(20, 20);
    lines = capturedLog([&] { document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, point.get()); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XUndoableContainer::XpushUndoBuffer: Unhandled object type! Abort push!")));
    EXPECT_EQ(document->XgetUndoEntryCount(), before + 3);

    lines = capturedLog([&] { document->XperformUndoAction(); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XUndoableContainer::XperformUndoAction: Undo Pop operation. Unknown object type :80000")));
    EXPECT_EQ(std::make_pair(a->XgetComponentX(), a->XgetComponentY()), std::make_pair(10, 10));
    EXPECT_EQ(document->XgetUndoEntryCount(), before + 1); // the group start stays
}

TEST_F(UndoableContainerTest, ALoneGroupStartCountsAsEmpty)
{
    document->XpushUndoBufferStart();
    document->XpushUndoBufferStart();
    EXPECT_EQ(document->XgetUndoEntryCount(), 1);

    EXPECT_TRUE(document->XisUndoBufferEmpty());
    EXPECT_EQ(document->XgetUndoEntryCount(), 0);

    OrvaneUndoActionType action {};
    XBaseObject* object = nullptr;
    EXPECT_FALSE(document->XpopUndoBuffer(action, object));
}

TEST_F(UndoableContainerTest, PoppedEntriesHandTheirObjectsOver)
{
    XTestComponent* a = addChild("A");
    document->XremoveChild(a);
    document->XpopUndoStart();

    OrvaneUndoActionType action {};
    XBaseObject* object = nullptr;
    ASSERT_TRUE(document->XpopUndoBuffer(action, object));
    std::unique_ptr<XBaseObject> owned(object);

    EXPECT_EQ(action, ORVANE_UNDO_DELETE);
    EXPECT_EQ(object, a);
    EXPECT_FALSE(object->XisManagedByUndoSystem());
    EXPECT_FALSE(document->XpopUndoBuffer(action, object)); // the group start of the addition
}

TEST_F(UndoableContainerTest, ClearingDeletesEveryChildAndEveryEntry)
{
    XTestComponent* a = addChild("A");
    XTestComponent* b = addChild("B");
    document->XremoveChild(a); // held by its entry from now on

    document->XclearContainer();

    EXPECT_EQ(document->XgetNumberOfChild(), 0);
    EXPECT_EQ(document->XgetUndoEntryCount(), 0);
    EXPECT_EQ(destroyed.destroyed.size(), 2u);
    EXPECT_NE(std::find(destroyed.destroyed.begin(), destroyed.destroyed.end(), a), destroyed.destroyed.end());
    EXPECT_NE(std::find(destroyed.destroyed.begin(), destroyed.destroyed.end(), b), destroyed.destroyed.end());
}

TEST_F(UndoableContainerTest, ALoadRecordsNothing)
{
    auto element = parsed("<DOCUMENT><COMPONENT DEF_ID=\"7100001\" COMP_ID=\"3\"/><COMPONENT DEF_ID=\"7100001\"/></DOCUMENT>");

    ASSERT_TRUE(document->XloadXML(element.get()));

    EXPECT_EQ(document->XgetNumberOfChild(), 2);
    EXPECT_EQ(document->XgetUndoEntryCount(), 0);
    EXPECT_FALSE(document->XisUndoDisabled());

    // A failed load switches recording back on too.
    auto broken = parsed("<DOCUMENT><COMPONENT DEF_ID=\"6000000\"/></DOCUMENT>");
    capturedLog([&] { EXPECT_FALSE(document->XloadXML(broken.get())); });
    EXPECT_FALSE(document->XisUndoDisabled());
}

TEST_F(UndoableContainerTest, RecordsPendingAtDestructionAreFreed)
{
    XTestComponent* a = addChild("A");
    document->XremoveChild(a);
    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, addChild("B"));

    document.reset();

    // a from its entry, b from the children; the saved copy of b, which tells nobody, is
    // checked by the leak sanitizer.
    EXPECT_EQ(destroyed.destroyed.size(), 2u);
}
} // namespace

namespace
{
/** The links of one source point, owned by it, as an IO point holds them. */
struct TestPoint
{
    std::vector<std::unique_ptr<XBaseObject>> links;
    bool acceptsReconnect = true;
};

TestPoint* g_point = nullptr;

/** A link that replays itself as a real link does: from and into its point. */
class XTestLink : public XComponent, public XUndoableLink
{
public:
    void XobjectClone(XBaseObject* target, bool flag) override
    {
        XComponent::XobjectClone(target, flag);
        if (auto* link = dynamic_cast<XTestLink*>(target))
        {
            link->destination = destination;
            link->gain = gain;
        }
    }
    bool XisSameUndoLink(const XBaseObject* other) const override
    {
        const auto* link = dynamic_cast<const XTestLink*>(other);
        return link != nullptr && link->destination == destination;
    }
    void XundoRestoreSavedState(XBaseContainer&) override
    {
        for (auto& held : g_point->links)
            if (auto* live = dynamic_cast<XTestLink*>(held.get()); live != nullptr && XisSameUndoLink(live))
                XobjectClone(live, false);
    }
    bool XundoReconnectRemoved() override
    {
        if (! g_point->acceptsReconnect)
            return false;
        g_point->links.emplace_back(this);
        return true;
    }
    void XundoRemoveAdded() override
    {
        auto& links = g_point->links;
        links.erase(std::remove_if(links.begin(), links.end(), [this](const auto& held) { return held.get() == this; }), links.end());
    }

    int destination = 0;
    int gain = 0;
};

constexpr OrvaneObjectID C_testLinkID = 7100020;

class LinkUndoTest : public UndoableContainerTest
{
protected:
    LinkUndoTest() { g_point = &point; }
    ~LinkUndoTest() override
    {
        g_point = nullptr;
        XObjectFactory::XremoveRows(rows);
    }

    /** A link into the point, recorded as an addition. */
    XTestLink* connect(int destination)
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(C_testLinkID, nullptr, nullptr));
        auto* link = dynamic_cast<XTestLink*>(made.get());
        link->destination = destination;
        link->XaddComponentDestroyedListener(&destroyed);
        point.links.push_back(std::move(made));
        document->XpushUndoBufferStart();
        document->XpushUndoBuffer(ORVANE_UNDO_ADD, link);
        return link;
    }

    /** Takes the link out of the point as a removal: recorded first, then let go unless the
        record took it over. */
    void disconnect(XTestLink* link)
    {
        document->XpushUndoBufferStart();
        document->XpushUndoBuffer(ORVANE_UNDO_DELETE, link);
        for (auto& held : point.links)
            if (held.get() == link)
            {
                if (link->XisManagedByUndoSystem())
                    held.release();
                held.reset();
            }
        point.links.erase(std::remove(point.links.begin(), point.links.end(), nullptr), point.links.end());
    }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestLink>(C_testLinkID, C_testLinkID) };
    bool taken = XObjectFactory::XaddRows(rows);
    TestPoint point;
};

TEST_F(LinkUndoTest, AnAddedLinkIsTakenOutOfItsPoint)
{
    ASSERT_TRUE(taken);
    XTestLink* link = connect(1);

    document->XperformUndoAction();

    EXPECT_TRUE(point.links.empty());
    EXPECT_EQ(destroyed.destroyed, std::vector<XBaseObject*> { link });
}

TEST_F(LinkUndoTest, ARemovedLinkGoesBackToItsPointOrIsDeleted)
{
    ASSERT_TRUE(taken);
    XTestLink* kept = connect(1);
    XTestLink* lost = connect(2);
    disconnect(kept);
    EXPECT_TRUE(kept->XisManagedByUndoSystem());
    EXPECT_TRUE(destroyed.destroyed.empty());

    document->XperformUndoAction();
    ASSERT_EQ(point.links.size(), 2u);
    EXPECT_FALSE(kept->XisManagedByUndoSystem());

    disconnect(lost);
    point.acceptsReconnect = false;
    document->XperformUndoAction();
    EXPECT_EQ(point.links.size(), 1u);
    EXPECT_EQ(destroyed.destroyed, std::vector<XBaseObject*> { lost });
}

TEST_F(LinkUndoTest, ModificationsOfOneLinkInARowKeepTheFirstState)
{
    ASSERT_TRUE(taken);
    XTestLink* link = connect(1);
    link->gain = 5;

    document->XpushUndoBufferStart();
    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, link);
    link->gain = 6;
    document->XpushUndoBuffer(ORVANE_UNDO_MODIFY, link);
    link->gain = 7;
    const int entries = document->XgetUndoEntryCount();

    document->XperformUndoAction();

    EXPECT_EQ(link->gain, 5);
    // The addition's group start and entry, then one group start and a single copy.
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(point.links.size(), 1u);
}
} // namespace
