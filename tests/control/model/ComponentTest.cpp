// The component base: its attributes in XML, the modified state climbing and falling through
// the tree, change messages (delivered on a JUCE message loop), destroyed listeners, requests
// passed to the parent, and the editing attributes.
#include "JuceMessageLoop.h"
#include "ModelTestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "model/XComponentEditingAttributes.h"

#include <atomic>
#include <limits>

using namespace dravik::test;

namespace
{
std::string attributesOf(XComponent& component)
{
    // Naming XComponent in the call keeps an override in a test class from adding its own
    // attributes to the text being compared.
    return writtenBy([&](juce::FileOutputStream* s) { return component.XComponent::XupdateXMLAttribute(s, true, true); }).text;
}

class ComponentTest : public ModelTest
{
protected:
    // Made without a parent, so requests and state changes sent upwards from it end at the
    // component itself. Each test gets a new one with its fixture.
    std::unique_ptr<XTestComponent> component = make<XTestComponent>(C_testComponentID);
};

TEST_F(ComponentTest, AttributesAreWrittenOnlyWhenTheyDifferFromWhatAMissingOneReads)
{
    struct Case
    {
        const char* element;
        const char* written;
        unsigned short id;
        bool editable;
    };
    // All cases load into the same component, so each one also checks that a missing attribute
    // puts its default back: the third expects ID 0 after the second left 4464. That number is
    // 70000 cut to 16 bits, 70000 - 65536. An ID of 0 is not written but a display order of 0 is,
    // because its default is -1. Only the upper-case "TRUE" makes a component non-editable.
    for (const Case& c : {
             Case { "<C/>", " DEF_ID=\"7100001\"", 0, true },
             Case { "<C COMP_ID=\"70000\" DISPLAY_ORDER=\"0\"/>", " DEF_ID=\"7100001\" COMP_ID=\"4464\" DISPLAY_ORDER=\"0\"", 4464, true },
             Case { "<C NON_EDITABLE=\"true\"/>", " DEF_ID=\"7100001\"", 0, true },
             Case { "<C NON_EDITABLE=\"TRUE\"/>", " DEF_ID=\"7100001\" NON_EDITABLE=\"TRUE\"", 0, false },
             Case { "<C O_MODEL=\"A&amp;B&lt;C\" O_MANUFACTURER=\"&quot;M&apos;\"/>",
                    " DEF_ID=\"7100001\" O_MODEL=\"A&amp;B&lt;C\" O_MANUFACTURER=\"&quot;M&apos;\"", 0, true },
         })
    {
        auto element = parsed(c.element);
        ASSERT_TRUE(component->XComponent::XloadXMLAttribute(element.get())) << c.element;
        EXPECT_EQ(component->XgetComponentID(), c.id) << c.element;
        EXPECT_EQ(component->XisEditable(), c.editable) << c.element;
        EXPECT_EQ(attributesOf(*component), c.written) << c.element;
    }

    // The fields hold the plain characters; escaping happens only in the written XML. The display
    // order is back at -1 because the last case has no DISPLAY_ORDER.
    EXPECT_EQ(component->XgetOverrideModel(), "A&B<C");
    EXPECT_EQ(component->XgetOverrideManufacturer(), "\"M'");
    EXPECT_EQ(component->XgetDisplayOrder(), -1);
}

TEST_F(ComponentTest, ModifiedStateClimbsUntilAnAncestorHasItAndASaveClearsTheTree)
{
    auto outer = make<XTestDocument>(C_testDocumentID);
    // The smart pointer gives up the child because the container receives it through XaddChild on
    // the next line. The parent is also passed at construction, which is the link the upward calls
    // follow.
    auto* inner = make<XTestDocument>(C_testDocumentID, outer.get()).release();
    outer->XaddChild(inner);
    auto* leaf = make<XTestComponent>(C_testComponentID, inner).release();
    inner->XaddChild(leaf);
    // Clears whatever state building the tree left behind, so that the flags checked next can only
    // come from the leaf.
    outer->XpropagateChildModifiedState(false);
    ASSERT_FALSE(inner->XisModified());

    leaf->XpropagateParentModifiedState(true);
    EXPECT_TRUE(leaf->XisModified());
    EXPECT_TRUE(inner->XisModified());
    EXPECT_TRUE(outer->XisModified());

    // A clean leaf under modified containers: only the leaf changes.
    leaf->XsetModifiedState(false);
    outer->XsetModifiedState(false);
    leaf->XpropagateParentModifiedState(true);
    // The inner document was still modified, so the climb stopped there and never reached the
    // outer one, which had been cleared by hand.
    EXPECT_FALSE(outer->XisModified());

    // The downward pass does not stop at a node that already has the state: the outer document is
    // clean here, yet the inner one and the leaf below it are still cleared.
    outer->XpropagateChildModifiedState(false);
    EXPECT_FALSE(outer->XisModified());
    EXPECT_FALSE(inner->XisModified());
    EXPECT_FALSE(leaf->XisModified());
}

TEST_F(ComponentTest, ATrueStateAlwaysSendsAChangeMessageAFalseOneNever)
{
    // Change messages are posted and delivered later on the message thread, so without a running
    // loop the listener would never be called.
    JuceMessageLoop loop;
    CountingListener listener;
    ChangeMessageSettler messages;
    component->addChangeListener(&listener);

    EXPECT_TRUE(component->XsetModifiedState(true));
    // Waiting here matters because a JUCE broadcaster merges messages that are still pending: two
    // quick calls could arrive as one callback and the count would stay at 1.
    ASSERT_TRUE(eventually([&] { return listener.count == 1; }));

    // The result tells whether the state changed, not whether a message was sent: setting true
    // again answers false but still notifies.
    EXPECT_FALSE(component->XsetModifiedState(true));
    ASSERT_TRUE(eventually([&] { return listener.count == 2; }));

    EXPECT_TRUE(component->XsetModifiedState(false));
    // There is no count to wait for when nothing should arrive, so the queue is settled first;
    // checking at once could pass before a late message came in.
    ASSERT_TRUE(messages.settle());
    EXPECT_EQ(listener.count, 2);

    // The component belongs to the fixture and outlives this local listener, so the listener has
    // to be removed before it goes out of scope. The lock keeps the message thread from delivering
    // a callback during the removal.
    const XMessageThreadLock lock(nullptr);
    component->removeChangeListener(&listener);
}

class RecordingDestroyedListener : public XComponentDestroyedListener
{
public:
    explicit RecordingDestroyedListener(XComponent* watched) : watched(watched) {}
    void XcomponentDestroyedHandler(XBaseObject* component) override
    {
        seen.push_back(component);
        // Leaves the list from inside the notification, while the watched component is being
        // destroyed and is going through its listeners.
        watched->XremoveComponentDestroyedListener(this);
    }
    XComponent* watched;
    std::vector<XBaseObject*> seen;
};

TEST_F(ComponentTest, DestroyedListenersAreToldOnceAndMayLeaveMeanwhile)
{
    // Kept for comparing addresses after the reset; it must not be dereferenced from then on.
    auto* raw = component.get();
    RecordingDestroyedListener first(raw);
    RecordingDestroyedListener second(raw);
    raw->XaddComponentDestroyedListener(&first);
    // Added twice but told once. The second listener comes after it to show that a listener
    // leaving during the walk does not make the next one get skipped.
    raw->XaddComponentDestroyedListener(&first);
    raw->XaddComponentDestroyedListener(&second);

    component.reset();

    EXPECT_EQ(first.seen, std::vector<XBaseObject*> { raw });
    EXPECT_EQ(second.seen, std::vector<XBaseObject*> { raw });
}

TEST(ComponentIDOrder, ComparesUnsignedAndIgnoresNull)
{
    ScopedTestRows rows;
    auto low = make<XTestComponent>(C_testComponentID);
    auto high = make<XTestComponent>(C_testComponentID);
    low->XsetComponentID(1);
    // As a signed 16-bit number 65535 would be -1 and sort before 1; the results below hold only
    // for an unsigned comparison. A null element compares as equal to anything, giving 0.
    high->XsetComponentID(65535);

    EXPECT_EQ(XComponentIDOrderComparator::compareElements(low.get(), high.get()), -1);
    EXPECT_EQ(XComponentIDOrderComparator::compareElements(high.get(), low.get()), 1);
    EXPECT_EQ(XComponentIDOrderComparator::compareElements(high.get(), high.get()), 0);
    EXPECT_EQ(XComponentIDOrderComparator::compareElements(nullptr, high.get()), 0);
}

/** A container that answers the third-party requests as a design device would. */
class XAnsweringDocument : public XTestDocument
{
public:
    int XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID) override
    {
        // Keeps the device ID so the test can see that it arrives unchanged through the levels in
        // between.
        asked = deviceID;
        return 7;
    }
    // Ends the search of XgetContainerProject at this object, including when the search starts
    // from it.
    bool XisProjectContainer() const override { return true; }
    unsigned short asked = 0;
};

TEST_F(ComponentTest, RequestsClimbToTheAncestorThatAnswersThem)
{
    XAnsweringDocument project;
    // The middle document has no answer of its own, so the 7 and the recorded 12 show that it
    // hands the request on to its parent.
    auto* inner = make<XTestDocument>(C_testDocumentID, &project).release();
    project.XaddChild(inner);
    auto* leaf = make<XTestComponent>(C_testComponentID, inner).release();
    inner->XaddChild(leaf);

    EXPECT_EQ(leaf->XpropagateParentCheck3rdPartyControlConfigCountRequest(12), 7);
    EXPECT_EQ(project.asked, 12);
    EXPECT_EQ(leaf->XgetContainerProject(), &project);
    EXPECT_EQ(project.XgetContainerProject(), &project);

    // Without a parent: no answer, except the post-processing, which lets the change go on.
    juce::String label;
    EXPECT_EQ(component->XpropagateParentCheck3rdPartyControlConfigCountRequest(12), 0);
    EXPECT_FALSE(component->XpropagateParentCheck3rdPartyControlConfigNameRequest(12, label));
    EXPECT_TRUE(component->XtriggerConnectivityComponentPostLabelChangeProcessing(true, nullptr, nullptr, label));
    EXPECT_EQ(component->XgetContainerProject(), nullptr);
}

TEST_F(ComponentTest, WithoutADefinitionTheDescriptionIsUnknown)
{
    XPropertyDataList list;
    ASSERT_TRUE(component->XComponent::XloadPropertyAttributes(list, true, true));

    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(2)).toString(), "Unknown");
    EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(2))->XisEditable());
    EXPECT_EQ(component->XgetObjectDefinitionName(), "");
}

TEST_F(ComponentTest, FindsItsDefinitionByObjectIdAndLosesItWhenTheIdChanges)
{
    // The definition is registered under the component's object ID before the component is made,
    // so the lookup by that ID can find it.
    ScopedDefinition definition(C_testComponentID, "TEST_COMPONENT", "A component of the tests");
    auto defined = make<XTestComponent>(C_testComponentID);
    XPropertyDataList list;
    defined->XComponent::XloadPropertyAttributes(list, false, false);

    EXPECT_EQ(defined->XgetObjectDefinitionCache(), definition.held);
    EXPECT_EQ(defined->XgetObjectDefinitionName(), "TEST_COMPONENT");
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(2)).toString(), "A component of the tests");

    // The cached definition belongs to the old object ID. Keeping it after the change would give
    // the component the name and description of another kind of object.
    defined->XreMapObjectID(C_testOtherComponentID);
    EXPECT_EQ(defined->XgetObjectDefinitionCache(), nullptr);
}

TEST_F(ComponentTest, OverridePropertiesChangeOnlyOnADifferentText)
{
    auto document = make<XTestDocument>(C_testDocumentID);
    auto* child = make<XTestComponent>(C_testComponentID, document.get()).release();
    document->XaddChild(child);
    // Starts from a clean tree, so a modified document afterwards proves that the child's property
    // change climbed to it.
    document->XpropagateChildModifiedState(false);

    juce::var model("M-1");
    EXPECT_TRUE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(42), model));
    EXPECT_EQ(child->XgetOverrideModel(), "M-1");
    EXPECT_TRUE(document->XisModified());

    // Cleared again before the same text is set a second time; an equal text must answer false and
    // leave the document clean.
    document->XpropagateChildModifiedState(false);
    EXPECT_FALSE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(42), model));
    EXPECT_FALSE(document->XisModified());
}

TEST(EditingAttributes, WrittenOnlyWhereTheyDifferFromTheDefaults)
{
    struct Case
    {
        const char* element;
        const char* written;
        double scale;
    };
    for (const Case& c : {
             Case { "<EDIT_ATTR/>", "\n<EDIT_ATTR DEF_ID=\"231000\">\n</EDIT_ATTR>", 1.0 },
             Case { "<EDIT_ATTR X=\"-4\" Y=\"5\" WIDTH=\"0\" HEIGHT=\"7\" SCALE=\"1.5\"/>",
                    "\n<EDIT_ATTR DEF_ID=\"231000\" Y=\"5\" HEIGHT=\"7\">\n</EDIT_ATTR>", 1.5 },
             Case { "<EDIT_ATTR SCALE=\"0.5\"/>", "\n<EDIT_ATTR DEF_ID=\"231000\" SCALE=\"0.5\">\n</EDIT_ATTR>", 0.5 },
         })
    {
        // A new object for each case, so defaults come from construction and nothing carries over
        // from the case before.
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(231000, nullptr, nullptr));
        auto* attributes = dynamic_cast<XComponentEditingAttributes*>(made.get());
        ASSERT_NE(attributes, nullptr);
        auto element = parsed(c.element);

        ASSERT_TRUE(attributes->XloadXMLAttribute(element.get()));
        // The held scale and the written text are checked separately because a loaded value need
        // not be written: 1.5 is held, but no SCALE appears in that case's output, while 0.5
        // appears in the next.
        EXPECT_DOUBLE_EQ(attributes->XgetScale(), c.scale) << c.element;
        EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return attributes->XupdateXML(s, true, true, true); }).text,
                  c.written);
    }
}

TEST(EditingAttributes, ScaleChangesBelowOneHundredthAreIgnored)
{
    XComponentEditingAttributes attributes;

    // 0.995 is only 0.005 away from the current 1.0 and is dropped. 0.99 is a full hundredth away
    // and is taken, so the limit itself counts as a change.
    EXPECT_FALSE(attributes.XsetScale(0.995));
    EXPECT_DOUBLE_EQ(attributes.XgetScale(), 1.0);
    EXPECT_TRUE(attributes.XsetScale(0.99));
    EXPECT_DOUBLE_EQ(attributes.XgetScale(), 0.99);
    // A position equal to the current one is no change, while for the size one differing side is
    // enough: the width stays 0 and the height becomes 3.
    EXPECT_FALSE(attributes.XsetPosition(0, 0));
    EXPECT_TRUE(attributes.XsetSize(0, 3));
}

TEST(EditingAttributes, AScaleThatIsNoNumberIsRefusedAndTheScaleKept)
{
    // No number differs by a hundredth from the scale: it is refused, whatever the scale is.
    XComponentEditingAttributes attributes;
    // Every ordered comparison with NaN is false, so the setter must accept on "differs by at
    // least a hundredth". Written the other way round, as a refusal of small differences, the
    // check would let NaN through.
    EXPECT_FALSE(attributes.XsetScale(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(attributes.XgetScale(), 1.0);
    // Moves the scale off its default, so the second refusal shows that the current value is kept
    // rather than reset to 1.0.
    ASSERT_TRUE(attributes.XsetScale(0.25));
    EXPECT_FALSE(attributes.XsetScale(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_DOUBLE_EQ(attributes.XgetScale(), 0.25);
    // A scale beyond every number is a change like any other.
    EXPECT_TRUE(attributes.XsetScale(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(attributes.XgetScale(), std::numeric_limits<double>::infinity());
}
} // namespace
