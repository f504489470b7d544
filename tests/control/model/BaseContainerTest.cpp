// The base container through its named and document forms: component IDs, display order,
// unique names, loading children (what is skipped and what ends a load), writing them back,
// deep copies, notifications, and ownership of the children it lets go.
#include "ModelTestSupport.h"

#include <gmock/gmock.h>

#include <limits>
#include <set>

using namespace dravik::test;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

namespace
{
// Drives containers and documents through adding, removing, renaming, loading, writing and cloning
// children, and checks IDs, orders, names, sizes and notifications after each step. Children are
// heap objects handed over to their container, and a shared counter records which of them are
// destroyed, so ownership can be checked as well as content. Loading tests start from XML text,
// and the round trip compares the written text with it. Log output is captured wherever an error
// is expected, since the message is part of the checked behaviour.
class BaseContainerTest : public ModelTest
{
protected:
    /** A child with that component ID (0: none) and name, added to the container. */
    XTestComponent* addChild(XBaseContainer& container, unsigned short id, const juce::String& name = "Name")
    {
        // The new child is released from its smart pointer because the container takes it over in
        // XaddChild. The pointer returned to the test is for looking and does not own.
        auto* child = make<XTestComponent>(C_testComponentID, dynamic_cast<XBaseObject*>(&container)).release();
        // ID and name are set before the child is added, because adding is the moment when the
        // container replaces an ID of 0 and settles a name that is taken.
        child->XsetComponentID(id);
        child->XsetName(name);
        child->XaddComponentDestroyedListener(&destroyed);
        container.XaddChild(child);
        return child;
    }

    std::string elementOfDocument()
    {
        return writtenBy([&](juce::FileOutputStream* s) { return document->XupdateXML(s, true, true, true); }).text;
    }

    // Gives the IDs in list order, which is the order of adding and has nothing to do with display
    // order or the size of the ID.
    std::vector<unsigned short> idsOf(const XBaseContainer& container) const
    {
        std::vector<unsigned short> ids;
        for (auto* child : container.XgetAllChildrenArray())
            ids.push_back(child->XgetComponentID());
        return ids;
    }

    DestroyedCounter destroyed; // outlives the children that tell it
    // Members are destroyed in reverse order of declaration, so the document and its children go
    // while the counter is still there. Swapping the two would let dying children call a listener
    // that is gone.
    std::unique_ptr<XTestDocument> document = make<XTestDocument>(C_testDocumentID);
};

TEST_F(BaseContainerTest, ComponentIdsContinueAboveTheHighestAndReuseFreedOnes)
{
    // In an empty container the numbering starts at 1, as 0 stands for no ID.
    EXPECT_EQ(addChild(*document, 0)->XgetComponentID(), 1);

    auto loaded = make<XTestDocument>(C_testDocumentID);
    auto element = parsed("<DOCUMENT><COMPONENT DEF_ID=\"7100001\" COMP_ID=\"3\"/><COMPONENT DEF_ID=\"7100001\" COMP_ID=\"7\"/>"
                          "<COMPONENT DEF_ID=\"7100001\" COMP_ID=\"5\"/></DOCUMENT>");
    ASSERT_TRUE(loaded->XloadXML(element.get()));

    // The highest loaded ID counts, not the last one: 3, 7, 5 are followed by 8.
    EXPECT_EQ(addChild(*loaded, 0)->XgetComponentID(), 8);
    // The cast selects the overload that removes by component ID; other tests remove by pointer.
    loaded->XremoveChild(static_cast<unsigned short>(5));
    EXPECT_EQ(addChild(*loaded, 0)->XgetComponentID(), 5);
    EXPECT_EQ(addChild(*loaded, 0)->XgetComponentID(), 9);
    // The child that got the freed ID 5 stands where it was added, behind 8, and not in the place
    // of the old 5.
    EXPECT_EQ(idsOf(*loaded), std::vector<unsigned short>({ 3, 7, 8, 5, 9 }));
}

TEST_F(BaseContainerTest, AnIdSharedByTwoChildrenStaysReservedForTheOneLeft)
{
    XTestComponent* first = nullptr;
    XTestComponent* second = nullptr;
    // A duplicate ID is reported twice but does not keep the child out: the count becomes 2 and a
    // lookup by ID finds the one added first.
    const auto lines = capturedLog([&] {
        first = addChild(*document, 5);
        second = addChild(*document, 5);
    });

    EXPECT_THAT(lines, ElementsAre(errorLine("XBaseContainer::XaddChild: duplicate child compID. Cannot add to ID list :5"),
                                   errorLine("XBaseContainer::XaddChild: duplicate child compID :5")));
    EXPECT_EQ(document->XgetNumberOfChild(), 2);
    EXPECT_EQ(document->XgetChildComponent(5), first);

    document->XremoveChild(first);

    EXPECT_EQ(document->XgetChildComponent(5), second);
    // If removing the first child had freed the ID, 5 would be handed out again here, as freed IDs
    // are reused, and two children would share it once more.
    EXPECT_NE(addChild(*document, 0)->XgetComponentID(), 5);

    // The other way round: the one that could not be found goes, the first keeps its ID.
    auto other = make<XTestDocument>(C_testDocumentID);
    XTestComponent* kept = addChild(*other, 6);
    XTestComponent* dropped = nullptr;
    // The same two errors as above are logged here; capturing them keeps them out of the test
    // output, and they are not compared again.
    capturedLog([&] { dropped = addChild(*other, 6); });
    other->XremoveChild(dropped);
    EXPECT_EQ(other->XgetChildComponent(6), kept);
    EXPECT_NE(addChild(*other, 0)->XgetComponentID(), 6);
}

TEST_F(BaseContainerTest, DisplayOrdersCloseUpAfterARemoval)
{
    XTestComponent* a = addChild(*document, 0);
    XTestComponent* b = addChild(*document, 0);
    XTestComponent* c = addChild(*document, 0);
    ASSERT_EQ(std::vector<int>({ a->XgetDisplayOrder(), b->XgetDisplayOrder(), c->XgetDisplayOrder() }), std::vector<int>({ 0, 1, 2 }));

    document->XremoveChild(b);

    // The variable is a cursor passed by reference. It starts at 0, moves on with each child
    // found, and stands at 3 after the call that returns null.
    int order = 0;
    EXPECT_EQ(document->XgetNextOrderedObject(order), a);
    EXPECT_EQ(document->XgetNextOrderedObject(order), c);
    EXPECT_EQ(document->XgetNextOrderedObject(order), nullptr);
    EXPECT_EQ(order, 3);

    // Moving c before a, then a to the end.
    document->XinsertChildDisplayOrder(c, 0);
    // Putting c at 0 pushes a from 0 to 1, so no two children share a place.
    EXPECT_EQ(std::vector<int>({ a->XgetDisplayOrder(), c->XgetDisplayOrder() }), std::vector<int>({ 1, 0 }));
    // a is already the last one, so after the rearranging both numbers must be what they were.
    document->XinsertChildDisplayOrderToLast(a);
    document->XreArrangeChildDisplayOrder();
    EXPECT_EQ(std::vector<int>({ a->XgetDisplayOrder(), c->XgetDisplayOrder() }), std::vector<int>({ 1, 0 }));
    EXPECT_EQ(addChild(*document, 0)->XgetDisplayOrder(), 2);
}

TEST_F(BaseContainerTest, RearrangingKeepsTheSequenceAndListOrderBreaksTies)
{
    struct Case
    {
        std::vector<int> before;
        std::vector<int> after;
    };
    // Taking { 4, 1, 4, 9 }: the 1 comes first and gets 0, the two 4s get 1 and 2 in list order,
    // the 9 gets 3, which gives { 1, 0, 2, 3 }. The other rows add a negative order and the
    // largest int, which must sort like any other value.
    for (const Case& c : { Case { { 4, 1, 4, 9 }, { 1, 0, 2, 3 } }, Case { { 5, 2, 5, -1 }, { 2, 1, 3, 0 } },
                           Case { { 70000, 3, 2147483647, 3 }, { 2, 0, 3, 1 } } })
    {
        auto container = make<XTestNamedContainer>(C_testNamedContainerID);
        std::vector<XTestComponent*> children;
        for (size_t i = 0; i < c.before.size(); ++i)
            children.push_back(addChild(*container, 0));
        // The orders are written in a second loop, once all children are in, because adding a
        // child gives it an order of its own.
        for (size_t i = 0; i < c.before.size(); ++i)
            children[i]->XsetDisplayOrder(c.before[i]);

        container->XreArrangeChildDisplayOrder();

        std::vector<int> after;
        for (auto* child : children)
            after.push_back(child->XgetDisplayOrder());
        EXPECT_EQ(after, c.after);
        // A new child goes to 4, straight after the four, even where an order was 2147483647
        // before the rearranging.
        EXPECT_EQ(addChild(*container, 0)->XgetDisplayOrder(), 4);
    }
}

TEST_F(BaseContainerTest, NamesOfAContainerWithANameCheckerStayUnique)
{
    auto named = make<XTestDocument>(C_testNamedDocumentID);
    // Letter case does not make a name different: "GAIN" collides with "Gain" and gets "-1" in its
    // own spelling. A name that already ends in a separator and a number counts on from there and
    // keeps its separator, so "gain_7" becomes "gain_8" although "gain_1" is free.
    XTestComponent* first = addChild(*named, 0, "Gain");
    XTestComponent* second = addChild(*named, 0, "GAIN");
    XTestComponent* third = addChild(*named, 0, "Gain_7");
    XTestComponent* fourth = addChild(*named, 0, "gain_7");

    EXPECT_EQ(first->XgetComponentName(), "Gain");
    EXPECT_EQ(second->XgetComponentName(), "GAIN-1");
    EXPECT_EQ(third->XgetComponentName(), "Gain_7");
    EXPECT_EQ(fourth->XgetComponentName(), "gain_8");
    // "gain-1" is passed over because "GAIN-1" holds it.
    EXPECT_EQ(named->XobtainAvailableName("gain"), "gain-2");

    named->XremoveChild(first);
    EXPECT_EQ(named->XobtainAvailableName("gain"), "gain");

    // Without a checker names are taken as they come.
    EXPECT_EQ(addChild(*document, 0, "Gain")->XgetComponentName(), "Gain");
    EXPECT_EQ(addChild(*document, 0, "Gain")->XgetComponentName(), "Gain");
    // With no checker there is nothing to keep, so using a name that is taken and releasing one
    // that nobody has both succeed.
    EXPECT_TRUE(document->XuseName("Gain"));
    EXPECT_TRUE(document->XreleaseName("Nobody"));
}

TEST_F(BaseContainerTest, HundredsOfChildrenOfOneNameAreNamedAsTheyComeAroundTakenAndFreedNames)
{
    // The search for a free name goes on from where the last one for the same name stopped;
    // names taken in between, given back by a removal, a rename or a release, and another
    // name's sequence running beside it all still give each child the first free name.
    auto named = make<XTestDocument>(C_testNamedDocumentID);
    // These names lie in the way of the sequences below. They are not put into the list of gains,
    // so its index counts just the children that asked for "Gain".
    for (const char* taken : { "Gain-3", "gain-7", "GAIN-100", "Mix_2" })
        addChild(*named, 0, taken);

    std::vector<XTestComponent*> gains;
    std::vector<juce::String> mixes;
    for (int i = 0; i < 151; ++i)
    {
        gains.push_back(addChild(*named, 0, "Gain"));
        // This runs at 0, 50, 100 and 150 and so gives four children. "Mix_2" is taken, hence
        // Mix_1, Mix_3, Mix_4, Mix_5.
        if (i % 50 == 0)
            mixes.push_back(addChild(*named, 0, "Mix_1")->XgetComponentName());
    }
    // The search has reached 153 by now, so 155 and 160 are taken ahead of it and must be stepped
    // over later.
    addChild(*named, 0, "GAIN-155");
    addChild(*named, 0, "gain-160");
    for (int i = 0; i < 150; ++i)
        gains.push_back(addChild(*named, 0, "Gain"));

    const struct
    {
        size_t index;
        // The suffix is the index plus the taken numbers passed so far. Index 3 skips 3 and
        // becomes 4, index 6 also skips 7 and becomes 8, and index 300 has passed 3, 7, 100, 155
        // and 160 and becomes 305.
        const char* name;
    } expected[] = { { 0, "Gain" },       { 1, "Gain-1" },     { 2, "Gain-2" },     { 3, "Gain-4" },     { 5, "Gain-6" },
                     { 6, "Gain-8" },     { 7, "Gain-9" },     { 97, "Gain-99" },   { 98, "Gain-101" },  { 150, "Gain-153" },
                     { 151, "Gain-154" }, { 152, "Gain-156" }, { 155, "Gain-159" }, { 156, "Gain-161" }, { 300, "Gain-305" } };
    ASSERT_EQ(gains.size(), 301u);
    for (const auto& e : expected)
        EXPECT_EQ(gains[e.index]->XgetComponentName(), e.name) << "child " << e.index;
    EXPECT_THAT(mixes, ElementsAre("Mix_1", "Mix_3", "Mix_4", "Mix_5"));
    // Upper case makes spellings that count as one name equal, so the set is as large as the
    // container just when no name occurs twice.
    std::set<juce::String> distinct;
    for (auto* child : named->XgetAllChildrenArray())
        distinct.insert(dynamic_cast<XNamedComponent*>(child)->XgetComponentName().toUpperCase());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(named->XgetNumberOfChild()));

    // A removed child's name is the first free one again, and only once.
    named->XremoveChild(gains[48]);
    EXPECT_EQ(addChild(*named, 0, "Gain")->XgetComponentName(), "Gain-50");
    EXPECT_EQ(addChild(*named, 0, "Gain")->XgetComponentName(), "Gain-306");

    // So is the old name of a renamed child; a rename to a taken name frees nothing.
    ASSERT_EQ(gains[58]->XgetComponentName(), "Gain-60");
    EXPECT_TRUE(gains[58]->XreplaceName("Renamed"));
    EXPECT_EQ(addChild(*named, 0, "Gain")->XgetComponentName(), "Gain-60");
    // Child 59 is "Gain-61" and asks for a name that child 60 holds. The rename fails and it must
    // keep its old name: if "Gain-61" had been let go, the next child would get it instead of
    // "Gain-307".
    bool renamed = true;
    EXPECT_THAT(capturedLog([&] { renamed = gains[59]->XreplaceName("gain-62"); }),
                ElementsAre(errorLine("XNamedComponent::XreplaceName: Cannot use name :gain-62 in container")));
    EXPECT_FALSE(renamed);
    EXPECT_EQ(addChild(*named, 0, "Gain")->XgetComponentName(), "Gain-307");

    // A name reserved ahead of the search is passed over; released, it is free again.
    EXPECT_TRUE(named->XuseName("Gain-308"));
    EXPECT_EQ(named->XobtainAvailableName("Gain"), "Gain-309");
    EXPECT_EQ(named->XobtainAvailableName("Gain"), "Gain-309"); // nothing is reserved by asking
    EXPECT_EQ(named->XobtainAvailableName("gain"), "gain-309");
    // The release is spelled in another letter case than the reservation and still frees it.
    EXPECT_TRUE(named->XreleaseName("gain-308"));
    EXPECT_EQ(named->XobtainAvailableName("Gain"), "Gain-308");

    // The bare name comes before every numbered one, so it is offered again as soon as its holder
    // is gone.
    named->XremoveChild(gains[0]);
    EXPECT_EQ(named->XobtainAvailableName("Gain"), "Gain");

    // Names that differ in letter case only are one name, and a generated name asked for goes
    // on along the same sequence: each child still gets the first free name of its own
    // sequence, in its own letter case, around removals, reservations and renames.
    auto shapes = make<XTestDocument>(C_testNamedDocumentID);
    // The rows depend on each other and must stay in this order. When "Gain-1" is asked for, 1, 2
    // and 3 are taken in mixed case, so it gets 4. "Gain-7" is free and is taken as it is, so a
    // later "gAIN" passes 7 and gets 8. In "Gain7" the digit has no separator before it and
    // belongs to the name, hence "GAIN7-1" instead of a counted-up digit.
    const struct
    {
        const char* asked;
        const char* given;
    } sequence[] = { { "Gain", "Gain" },       { "Gain", "Gain-1" },     { "gain", "gain-2" },    { "GAIN", "GAIN-3" },
                     { "Gain-1", "Gain-4" },   { "gain-2", "gain-5" },   { "Gain-7", "Gain-7" },  { "Gain", "Gain-6" },
                     { "gAIN", "gAIN-8" },     { "Gain-3", "Gain-9" },   { "Gain-0", "Gain-0" },  { "Gain-0", "Gain-10" },
                     { "Gain_1", "Gain_1" },   { "gain_1", "gain_2" },   { "Gain7", "Gain7" },    { "GAIN7", "GAIN7-1" },
                     { "Gain7-1", "Gain7-2" }, { "Gain-2", "Gain-11" } };
    std::vector<XTestComponent*> given;
    for (const auto& s : sequence)
    {
        given.push_back(addChild(*shapes, 0, s.asked));
        EXPECT_EQ(given.back()->XgetComponentName(), s.given) << "asked " << s.asked;
    }
    shapes->XremoveChild(given[5]); // "gain-5"
    EXPECT_EQ(addChild(*shapes, 0, "Gain")->XgetComponentName(), "Gain-5");
    // All numbers from 1 to 11 are taken again at this point, so the first free one is 12.
    EXPECT_EQ(addChild(*shapes, 0, "gain-1")->XgetComponentName(), "gain-12");
    EXPECT_TRUE(shapes->XuseName("GAIN-13"));
    // 13 is reserved, so both the numbered and the bare request get 14. Once it is released, the
    // next request gets 13.
    EXPECT_EQ(shapes->XobtainAvailableName("Gain-4"), "Gain-14");
    EXPECT_EQ(shapes->XobtainAvailableName("gain"), "gain-14");
    EXPECT_TRUE(shapes->XreleaseName("gain-13"));
    EXPECT_EQ(shapes->XobtainAvailableName("Gain-5"), "Gain-13");
    ASSERT_EQ(given[7]->XgetComponentName(), "Gain-6");
    // The rename frees 6, and a request for the taken "GAIN-5" finds it as the next number up.
    EXPECT_TRUE(given[7]->XreplaceName("Other"));
    EXPECT_EQ(addChild(*shapes, 0, "GAIN-5")->XgetComponentName(), "GAIN-6");

    // At scale: 150 children of one name, then the names generated from it asked for in
    // turn (every second one in lower case), and 200 letter-case variants of one name.
    auto numbered = make<XTestDocument>(C_testNamedDocumentID);
    std::vector<juce::String> numberedNames;
    // The first 150 children become "Gain" to "Gain-149". Each request k of the next loop finds
    // its own name taken and gets the number 149 + k in the letter case it asked with: k = 1 gives
    // "gain-150", k = 150 gives "Gain-299".
    for (int i = 0; i < 150; ++i)
        numberedNames.push_back(addChild(*numbered, 0, "Gain")->XgetComponentName());
    for (int k = 1; k <= 150; ++k)
        numberedNames.push_back(addChild(*numbered, 0, juce::String(k % 2 == 1 ? "gain-" : "Gain-") + juce::String(k))->XgetComponentName());
    auto cased = make<XTestDocument>(C_testNamedDocumentID);
    std::vector<juce::String> casedNames;
    for (int i = 0; i < 200; ++i)
    {
        juce::String variant;
        // Bit b of i decides whether letter b is a capital, so 200 different spellings of one name
        // arise. For i = 199, which is 128 + 64 + 4 + 2 + 1, the capitals are A, B, C, G and H. As
        // all of them count as the same name, the suffix equals i.
        for (int b = 0; b < 18; ++b)
            variant += juce::String::charToString(static_cast<juce::juce_wchar>(((i >> b) & 1) != 0 ? 'A' + b : 'a' + b));
        casedNames.push_back(addChild(*cased, 0, variant)->XgetComponentName());
    }
    const struct
    {
        const std::vector<juce::String>& names;
        size_t index;
        const char* name;
    } atScale[] = { { numberedNames, 0, "Gain" },
                    { numberedNames, 1, "Gain-1" },
                    { numberedNames, 149, "Gain-149" },
                    { numberedNames, 150, "gain-150" },
                    { numberedNames, 151, "Gain-151" },
                    { numberedNames, 298, "gain-298" },
                    { numberedNames, 299, "Gain-299" },
                    { casedNames, 0, "abcdefghijklmnopqr" },
                    { casedNames, 1, "Abcdefghijklmnopqr-1" },
                    { casedNames, 2, "aBcdefghijklmnopqr-2" },
                    { casedNames, 3, "ABcdefghijklmnopqr-3" },
                    { casedNames, 199, "ABCdefGHijklmnopqr-199" } };
    ASSERT_EQ(numberedNames.size(), 300u);
    ASSERT_EQ(casedNames.size(), 200u);
    for (const auto& e : atScale)
        EXPECT_EQ(e.names[e.index], e.name) << "child " << e.index;
    // Within this loop the name document stands for the loop's own variable and hides the
    // fixture's member.
    for (auto* document : { numbered.get(), cased.get() })
    {
        std::set<juce::String> distinct;
        for (auto* child : document->XgetAllChildrenArray())
            distinct.insert(dynamic_cast<XNamedComponent*>(child)->XgetComponentName().toUpperCase());
        EXPECT_EQ(distinct.size(), static_cast<size_t>(document->XgetNumberOfChild()));
    }
}

TEST_F(BaseContainerTest, LoadSkipsForeignAndIdlessElementsAndStopsAtAnUnknownId)
{
    // The foreign tag, the element without DEF_ID and the ID 9999999 are passed over without a log
    // line. The ID 6000000 ends the load, so the valid component 6 and the editing attributes
    // behind it are not read.
    const std::string text = "<DOCUMENT CONTAINER_WIDTH=\"900\">"
                             "<OTHER DEF_ID=\"7100001\" COMP_ID=\"1\"/>"
                             "<COMPONENT COMP_ID=\"2\"/>"
                             "<COMPONENT DEF_ID=\"9999999\" COMP_ID=\"3\"/>"
                             "<COMPONENT DEF_ID=\"7100001\" COMP_ID=\"4\"/>"
                             "<COMPONENT DEF_ID=\"6000000\" COMP_ID=\"5\"/>"
                             "<COMPONENT DEF_ID=\"7100001\" COMP_ID=\"6\"/>"
                             "<EDIT_ATTR DEF_ID=\"231001\" X=\"4\"/>"
                             "</DOCUMENT>";
    auto element = parsed(text);
    bool loaded = true;
    auto container = make<XTestNamedContainer>(C_testNamedContainerID);

    const auto lines = capturedLog([&] { loaded = container->XloadXML(element.get()); });

    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XBaseObject->XcreateObject: Unknown object ID 6000000"),
                                   errorLine("XBaseObject->XcreateObject: Not Yet Implemented object ID 6000000")));
    // What was loaded before the stop stays in the container although the load as a whole reports
    // failure.
    EXPECT_EQ(idsOf(*container), std::vector<unsigned short> { 4 });
    EXPECT_EQ(container->XgetEditingAttributes(), nullptr);
    // The container's own attributes were taken in before the children. The height is missing from
    // the element and reads as 0.
    EXPECT_EQ(container->XgetContainerWidth(), 900);
    EXPECT_EQ(container->XgetContainerHeight(), 0);
}

TEST_F(BaseContainerTest, AWrittenDocumentLoadsAndWritesBackTheSame)
{
    // The text is in the exact form the writer gives, line breaks included. Attributes missing
    // here, such as Y on the first component or a document number, must be left out on writing
    // too. The size has to be what the children lead to, 1200 by 700, because a load works it out
    // anew and any other number would not come back. The list order differs from the display order
    // on purpose, so that a writer sorting by display order would fail.
    const std::string text = "\n<DOCUMENT DEF_ID=\"7100010\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" "
                             "CONTAINER_WIDTH=\"1200\" CONTAINER_HEIGHT=\"700\" NAME=\"Doc\" DOC_TITLE=\"A &amp; B\" DOC_DATE=\"2026\">"
                             "\n<COMPONENT DEF_ID=\"7100001\" COMP_ID=\"3\" DISPLAY_ORDER=\"1\" X=\"100\" WIDTH=\"800\" HEIGHT=\"10\" "
                             "COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" NAME=\"One\">\n</COMPONENT>"
                             "\n<COMPONENT DEF_ID=\"7100002\" COMP_ID=\"7\" DISPLAY_ORDER=\"0\" Y=\"20\" WIDTH=\"10\" HEIGHT=\"380\" "
                             "COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" NAME=\"Two\">\n</COMPONENT>"
                             "\n<EDIT_ATTR DEF_ID=\"231001\" X=\"4\" SCALE=\"0.25\">\n</EDIT_ATTR>"
                             "\n</DOCUMENT>";
    auto element = parsed(text);
    ASSERT_TRUE(document->XloadXML(element.get()));

    // The entity is resolved on loading, and the comparison of the whole text shows that it is
    // escaped again on writing.
    EXPECT_EQ(document->XgetDocumentTitle(), "A & B");
    EXPECT_EQ(document->XgetDocumentNumber(), "");
    ASSERT_NE(document->XgetEditingAttributes(), nullptr);
    EXPECT_EQ(document->XgetEditingAttributes()->XgetX(), 4);
    EXPECT_EQ(elementOfDocument(), text);
}

TEST_F(BaseContainerTest, ClearingRemovesEveryChildWithItsNotification)
{
    RecordingContainerListener listener;
    document->XaddChildRemovedListener(&listener);
    document->XaddChildAddedListener(&listener);
    std::vector<XBaseObject*> children;
    for (int i = 0; i < 5; ++i)
        children.push_back(addChild(*document, 0));
    // Widest first, so that a resize after each removal would shrink the drawing step by step.
    for (int i = 0; i < 3; ++i)
        static_cast<XTestComponent*>(children[static_cast<size_t>(i)])->XsetComponentSize(2000 - 500 * i, 10);
    document->XresizeDocumentContainerBasedOnChild();
    // The notices from the set-up are dropped, so that what is recorded from here on comes from
    // the clearing alone.
    listener.sizes.clear();

    document->XclearContainer();

    // One resize when all are gone, not one per child.
    EXPECT_EQ(listener.sizes, (std::vector<std::pair<int, int>> { { 700, 700 } }));

    EXPECT_EQ(listener.added, children);
    // Children are told as removed in the order in which they were added, while the order of their
    // destruction is left open below.
    EXPECT_EQ(listener.removed, children);
    // The removals were recorded for undo; clearing drops the records with the children.
    EXPECT_THAT(destroyed.destroyed, UnorderedElementsAreArray(children));
    EXPECT_EQ(document->XgetNumberOfChild(), 0);
    EXPECT_EQ(document->XgetUndoEntryCount(), 0);
}

TEST_F(BaseContainerTest, SizeChangesAreToldOnlyWhenTheSizeChanges)
{
    RecordingContainerListener listener;
    document->XaddChildAddedListener(&listener);

    // Nothing is recorded for this call either, which fits a document that starts out at 3000 by
    // 2000. If that starting size changes, the expected list changes with it.
    document->XsetContainerSize(3000, 2000);
    document->XsetContainerSize(3000, 2000);
    document->XsetContainerSize(3000, 2001);

    EXPECT_EQ(listener.sizes, (std::vector<std::pair<int, int>> { { 3000, 2001 } }));
}

TEST_F(BaseContainerTest, AnUndoManagedChildIsLetGoButNotDeleted)
{
    auto container = make<XTestNamedContainer>(C_testNamedContainerID);
    XTestComponent* child = addChild(*container, 0);
    // The flag moves ownership away from the container: removal takes the child off the list but
    // leaves deleting it to someone else.
    child->XsetManagedByUndoSystem(true);

    container->XremoveChild(child);

    // Declared after the container and therefore destroyed before it, which matters because the
    // child still points to the container as its parent.
    std::unique_ptr<XTestComponent> owned(child); // the test is now its owner
    EXPECT_TRUE(destroyed.destroyed.empty());
    EXPECT_EQ(container->XgetNumberOfChild(), 0);
    EXPECT_EQ(child->XgetParent(), container.get());
}

TEST_F(BaseContainerTest, OnlyChildrenCanBeRemoved)
{
    auto stranger = make<XTestComponent>(C_testComponentID);
    const auto lines = capturedLog([&] { document->XremoveChild(stranger.get()); });

    EXPECT_THAT(lines, ElementsAre(errorLine("XBaseContainer::XremoveChild: object is not a child of this container")));
    // The stranger still belongs to its smart pointer, so a container that deleted it here would
    // lead to a second delete at the end of the test.
    EXPECT_TRUE(destroyed.destroyed.empty());
}

TEST_F(BaseContainerTest, ACloneCopiesTheChildrenDeeply)
{
    // The inner document is itself a container with a child, so a copy that went down one level
    // only would lose the leaf.
    auto* inner = make<XTestDocument>(C_testDocumentID, document.get()).release();
    document->XaddChild(inner);
    XTestComponent* leaf = addChild(*inner, 4, "Leaf");
    leaf->XsetComponentPosition(30, 40);
    document->XsetContainerSize(1234, 777);

    auto copy = make<XTestDocument>(C_testDocumentID);
    // The clone is written into an existing, empty document of the same kind instead of being
    // returned.
    ASSERT_TRUE(document->XcontainerClone(copy.get()));

    ASSERT_EQ(copy->XgetNumberOfChild(), 1);
    auto* copiedInner = dynamic_cast<XTestDocument*>(copy->XgetAllChildrenArray()[0]);
    ASSERT_NE(copiedInner, nullptr);
    EXPECT_NE(copiedInner, inner);
    // The parent must be the copy; a pointer carried over from the source would tie the copied
    // child to the original tree.
    EXPECT_EQ(copiedInner->XgetParent(), copy.get());
    // The leaf is found under ID 4, so the clone keeps component IDs and does not number anew.
    auto* copiedLeaf = dynamic_cast<XTestComponent*>(copiedInner->XgetChildComponent(4));
    ASSERT_NE(copiedLeaf, nullptr);
    EXPECT_NE(copiedLeaf, leaf);
    EXPECT_EQ(copiedLeaf->XgetComponentName(), "Leaf");
    EXPECT_EQ(copiedLeaf->XgetComponentX(), 30);
}

TEST_F(BaseContainerTest, ADocumentGrowsWithItsChildrenAboveItsMinimum)
{
    XTestComponent* wide = addChild(*document, 0);
    wide->XsetComponentSizeAndPosition(100, 0, 800, 10);
    XTestComponent* tall = addChild(*document, 0);
    tall->XsetComponentSizeAndPosition(0, 20, 10, 380);
    document->XresizeDocumentContainerBasedOnChild();
    // The children reach to 100 + 800 = 900 across and 20 + 380 = 400 down. The document adds 300
    // to the width, giving 1200, and 200 to the height, giving 600, which is raised to the least
    // height of 700.
    EXPECT_EQ(document->XgetContainerWidth(), 1200);
    EXPECT_EQ(document->XgetContainerHeight(), 700);

    // The new minimum works at once: it lifts the width from 1200 to 1500, but its lower height
    // does not pull 700 down. A smaller minimum afterwards does not shrink the document either.
    document->XsetDocumentMinimumSize(1500, 600);
    EXPECT_EQ(document->XgetContainerWidth(), 1500);
    EXPECT_EQ(document->XgetContainerHeight(), 700);

    document->XsetDocumentMinimumSize(100, 100);
    EXPECT_EQ(document->XgetContainerWidth(), 1500);
}

TEST_F(BaseContainerTest, ALoadedDocumentTakesItsSizeFromItsChildrenWhenItHasAny)
{
    auto element = parsed("<DOCUMENT CONTAINER_WIDTH=\"5\" CONTAINER_HEIGHT=\"6\">"
                          "<COMPONENT DEF_ID=\"7100001\" X=\"100\" WIDTH=\"800\"/>"
                          "<COMPONENT DEF_ID=\"7100001\" Y=\"20\" HEIGHT=\"580\"/></DOCUMENT>");
    RecordingContainerListener listener;
    document->XaddChildAddedListener(&listener);
    ASSERT_TRUE(document->XloadXML(element.get()));
    // The size of 5 by 6 in the element gives way to 900 + 300 and 600 + 200. There is one notice
    // for the whole load, none for the size as read.
    EXPECT_EQ(listener.sizes, (std::vector<std::pair<int, int>> { { 1200, 800 } }));
    document->XremoveChildAddedListener(&listener);

    auto empty = make<XTestDocument>(C_testDocumentID);
    auto bare = parsed("<DOCUMENT CONTAINER_WIDTH=\"5\" CONTAINER_HEIGHT=\"6\"/>");
    ASSERT_TRUE(empty->XloadXML(bare.get()));
    // Without children there is nothing to measure, so the size in the element stands, even though
    // it lies far below 700.
    EXPECT_EQ(std::make_pair(empty->XgetContainerWidth(), empty->XgetContainerHeight()), std::make_pair(5, 6));
}

TEST_F(BaseContainerTest, ADocumentWhoseChildReachesBeyondTheIntRangeEndsAtTheIntsEnd)
{
    // A document from outside may place a child anywhere: an extent or a margin that passes
    // the int range is held at its end, the children within it keep their own extent.
    struct Case
    {
        const char* children;
        int width;
        int height;
    };
    const int most = std::numeric_limits<int>::max();
    // In the first row X plus WIDTH passes the int range, in the third the edge at 2147483510
    // still fits but the margin of 300 does not. The last one lands exactly on the end: 2147483337
    // + 10 + 300 = 2147483647. The other direction of the first two rows shows that one
    // overflowing side leaves the other side's result alone.
    const Case cases[] = {
        { R"(<COMPONENT DEF_ID="7100001" X="2147483647" WIDTH="60"/><COMPONENT DEF_ID="7100001" Y="20" HEIGHT="580"/>)",
          most, 800 },
        { R"(<COMPONENT DEF_ID="7100001" X="100" WIDTH="800" Y="2147483600" HEIGHT="2147483600"/>)", 1200, most },
        { R"(<COMPONENT DEF_ID="7100001" X="2147483500" WIDTH="10" Y="2147483500" HEIGHT="10"/>)", most, most },
        // Right at the end; far below the top, so the least height a document has.
        { R"(<COMPONENT DEF_ID="7100001" X="2147483337" WIDTH="10" Y="-2147483648" HEIGHT="-2147483648"/>)", most, 700 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.children);
        auto loaded = make<XTestDocument>(C_testDocumentID);
        auto element = parsed(std::string("<DOCUMENT CONTAINER_WIDTH=\"5\" CONTAINER_HEIGHT=\"6\">") + c.children + "</DOCUMENT>");
        ASSERT_TRUE(loaded->XloadXML(element.get()));
        EXPECT_EQ(std::make_pair(loaded->XgetContainerWidth(), loaded->XgetContainerHeight()), std::make_pair(c.width, c.height));
    }
}

TEST_F(BaseContainerTest, DocumentTextPropertiesMarkTheTreeModified)
{
    auto* inner = make<XTestDocument>(C_testDocumentID, document.get()).release();
    document->XaddChild(inner);
    // Building the tree may itself mark it as modified, so the state is cleared first. Otherwise
    // the check after the update would prove nothing.
    document->XpropagateChildModifiedState(false);
    juce::var title("T & <x>");

    EXPECT_TRUE(inner->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(156), title));

    EXPECT_EQ(inner->XgetDocumentTitle(), "T & <x>");
    // The change was made on the inner document; the outer one has to report it as well.
    EXPECT_TRUE(document->XisModified());
    XPropertyDataList list;
    ASSERT_TRUE(inner->XloadPropertyAttributes(list, false, false));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(1)));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(3)));
    EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(2)));
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(156)).toString(), "T & <x>");
    // The title is listed as not editable, yet the update above was accepted. The mark describes
    // the entry in the list and does not block XupdatePropertyAttributes.
    EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(156))->XisEditable());
}
} // namespace
