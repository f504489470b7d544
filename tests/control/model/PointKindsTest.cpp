// The point and link kinds: each object ID of the points (80000 to 80003, 280000 to 280020) and
// links (90000 to 90003, 290000 to 290017) builds its own class with its family code, type and
// link object; the element names points and links are written under; and the kinds' links read
// back from those elements.
#include "ConnectivityTestSupport.h"

#include <gmock/gmock.h>

#include <functional>
#include <typeinfo>

using namespace dravik::test;

namespace
{
// Describes what one point ID must build. The type is held by reference because type_info cannot
// be copied; the object typeid refers to lives until the program ends.
struct PointRow
{
    OrvaneObjectID id;
    const std::type_info& type;
    int family;
    int pointType; // -1: the plain classes keep type 0
    OrvaneObjectID linkObject;
};

// Some classes serve two IDs: 80001 and 80003 both build XCompilableIO and differ only in family.
// The physical points 280014 to 280016 reuse the local links 290000, 290001 and 290006, so from
// 280017 on the link number trails the point type by three: type 17 goes with 290014, type 20 with
// 290017.
const PointRow C_pointRows[] = {
    { 80000, typeid(XIO), 500100, -1, 90000 },
    { 80001, typeid(XCompilableIO), 500101, -1, 90000 },
    { 80002, typeid(XSystemIO), 501101, -1, 90002 },
    { 80003, typeid(XCompilableIO), 500150, -1, 90000 },
    { 280000, typeid(XLocalAudioIO), 500102, 0, 290000 },
    { 280001, typeid(XLocalLogicIO), 500103, 1, 290001 },
    { 280002, typeid(XSystemNetworkAudioIO), 501105, 2, 290002 },
    { 280003, typeid(XSystemNetworkLogicIO), 501106, 3, 290003 },
    { 280004, typeid(XSystemAudioIO), 501102, 4, 290004 },
    { 280005, typeid(XSystemLogicIO), 501103, 5, 290005 },
    { 280006, typeid(XLocalControlIO), 500104, 6, 290006 },
    { 280007, typeid(XSystemNetworkControlIO), 501107, 7, 290007 },
    { 280008, typeid(XSystemControlIO), 501104, 8, 290008 },
    { 280009, typeid(XSystemEthernetIO), 501111, 9, 290009 },
    { 280010, typeid(XSystemRS232IO), 501108, 10, 290010 },
    { 280011, typeid(XSystemRS485IO), 501109, 11, 290011 },
    { 280012, typeid(XSystemPotIO), 501110, 12, 290012 },
    { 280013, typeid(XSystemDanteConnectionDetailIO), 501112, 13, 290013 },
    { 280014, typeid(XDSPPhysicalAudioIO), 501113, 14, 290000 },
    { 280015, typeid(XDSPPhysicalLogicIO), 501114, 15, 290001 },
    { 280016, typeid(XDSPPhysicalControlIO), 501115, 16, 290006 },
    { 280017, typeid(XCtlLogicIO), 500151, 17, 290014 },
    { 280018, typeid(XCtlNumericIO), 500152, 18, 290015 },
    { 280019, typeid(XCtlByteStreamIO), 500153, 19, 290016 },
    { 280020, typeid(XSystemUSBIO), 501116, 20, 290017 },
};

// Describes what one link ID must build and the element it is written under when it belongs to no
// point.
struct LinkRow
{
    OrvaneObjectID id;
    const std::type_info& type;
    int family;
    const char* element; // "" for the plain classes, which have no element of their own
};

// 90001 and 90003 share the class XCompilableLink, so the family code is what tells them apart.
const LinkRow C_linkRows[] = {
    { 90000, typeid(XLink), 500200, "" },
    { 90001, typeid(XCompilableLink), 500201, "" },
    { 90002, typeid(XSystemLink), 501201, "" },
    { 90003, typeid(XCompilableLink), 500250, "" },
    { 290000, typeid(XLocalAudioLink), 500202, "LA_LNK" },
    { 290001, typeid(XLocalLogicLink), 500203, "LL_LNK" },
    { 290002, typeid(XSystemNetworkAudioLink), 501205, "NA_LNK" },
    { 290003, typeid(XSystemNetworkLogicLink), 501206, "NL_LNK" },
    { 290004, typeid(XSystemAudioLink), 501202, "SA_LNK" },
    { 290005, typeid(XSystemLogicLink), 501203, "SL_LNK" },
    { 290006, typeid(XLocalControlLink), 500204, "LC_LNK" },
    { 290007, typeid(XSystemNetworkControlLink), 501207, "NC_LNK" },
    { 290008, typeid(XSystemControlLink), 501204, "SC_LNK" },
    { 290009, typeid(XSystemEthernetLink), 501211, "SE_LNK" },
    { 290010, typeid(XSystemRS232Link), 501208, "S232_LNK" },
    { 290011, typeid(XSystemRS485Link), 501209, "S485_LNK" },
    { 290012, typeid(XSystemPotLink), 501210, "SPOT_LNK" },
    { 290013, typeid(XSystemDanteConnectionDetailLink), 501212, "DD_LNK" },
    { 290014, typeid(XCtlLogicLink), 500251, "CL_LNK" },
    { 290015, typeid(XCtlNumericLink), 500252, "CN_LNK" },
    { 290016, typeid(XCtlByteStreamLink), 500253, "CB_LNK" },
    { 290017, typeid(XSystemUSBLink), 501213, "SUSB_LNK" },
};

class PointKindsTest : public ConnectivityTest
{
};

TEST_F(PointKindsTest, EveryPointIDBuildsItsOwnKind)
{
    for (const auto& row : C_pointRows)
    {
        auto point = make<XIO>(row.id);
        ASSERT_NE(point, nullptr) << row.id;
        // typeid on the dereferenced pointer gives the class actually built and must match
        // exactly; a dynamic_cast would also accept a class derived from the expected one.
        EXPECT_EQ(typeid(*point), row.type) << row.id;
        EXPECT_EQ(point->XgetClassFamilyCode(), row.family) << row.id;
        EXPECT_EQ(point->XgetPointType(), row.pointType < 0 ? 0 : row.pointType) << row.id;
        EXPECT_EQ(point->XgetLinkObjectID(), row.linkObject) << row.id;
        // Checks the way back from type to ID. The plain classes are left out because their -1
        // would index before the start of the table.
        if (row.pointType >= 0)
            EXPECT_EQ(XIO::C_IOTypeToObjectID[row.pointType], row.id);
    }
}

TEST_F(PointKindsTest, EveryLinkIDBuildsItsOwnKindWrittenUnderItsElement)
{
    for (const auto& row : C_linkRows)
    {
        auto link = make<XLink>(row.id);
        ASSERT_NE(link, nullptr) << row.id;
        EXPECT_EQ(typeid(*link), row.type) << row.id;
        EXPECT_EQ(link->XgetClassFamilyCode(), row.family) << row.id;

        // After the behaviour come source ID, source index, destination ID and destination index.
        // The expected text shows 4, 1 and 5 as SRCID, SRCIDX and DSTID, while the destination
        // index 0 is not written at all.
        link->XinitializeNewLink(OrvaneLinkBehavior_Output, 4, 1, 5, 0); // no container: nothing bound
        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return link->XupdateXML(s, true, false, false); }).text;
        // The Dante connection-detail cable is made non-editable and says so.
        const std::string nonEditable = row.id == 290013 ? " NON_EDITABLE=\"TRUE\"" : "";
        const std::string attributes = " DEF_ID=\"" + std::to_string(row.id) + "\"" + nonEditable + " SRCID=\"4\" DSTID=\"5\" SRCIDX=\"1\">";
        // A plain link of no point is written under the old link element every point reads.
        const std::string element = *row.element != 0 ? row.element : "LNK";
        // The full text is compared, so an unexpected attribute fails too. For 290001 it is an
        // LL_LNK element with DEF_ID 290001, SRCID 4, DSTID 5 and SRCIDX 1, opened and closed on
        // separate lines.
        EXPECT_EQ(text, "\n<" + element + attributes + "\n</" + element + ">") << row.id;
    }
}

TEST_F(PointKindsTest, APointIsWrittenUnderItsPrefixAndBehaviour)
{
    // Behaviour 0 gives the ending IN, 1 gives OUT and 2 gives INOUT; 5 is written as INOUT as
    // well.
    struct Case
    {
        OrvaneObjectID id;
        int behavior;
        std::string element;
    } cases[] = { { 280017, 1, "CL_OUT" }, { 280019, 2, "CB_INOUT" }, { 280020, 0, "SUSB_IN" }, { 280014, 5, "PA_INOUT" } };

    for (const auto& c : cases)
    {
        auto point = make<XIO>(c.id);
        point->XsetBehavior(static_cast<OrvaneIOBehavior>(c.behavior));
        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, true, false, false); }).text;
        // rfind with position 0 can match only at the start, so this is a prefix test. The space
        // after the name keeps a longer element name from passing.
        EXPECT_EQ(text.rfind("\n<" + c.element + " ", 0), 0u) << text;
        // The closing tag is three characters longer than the name, for the two before it and the
        // one after: SUSB_IN takes the last ten characters.
        EXPECT_EQ(text.substr(text.size() - c.element.size() - 3), "</" + c.element + ">") << text;
    }
}

TEST_F(PointKindsTest, APhysicalPointKeepsItsLinksAsLocalLinks)
{
    auto point = make<XIO>(280014);
    point->XsetBehavior(OrvaneIOBehavior_Output);
    // Of these four children only the first and the last become links, those with destinations 2
    // and 5.
    const std::string links = linkElement("LA_LNK", 290000, 1, 0, 2, 0) + linkElement("PA_LNK", 290000, 1, 0, 3, 0)
                              + "<LA_LNK SRCID=\"1\" DSTID=\"4\"/>" + linkElement("LA_LNK", 290001, 1, 0, 5, 0);

    bool loaded = false;
    capturedLog([&] { loaded = point->XloadXML(parsed(pointElement("PA_OUT", 280014, " IO=\"1\"", links)).get()); });
    ASSERT_TRUE(loaded);

    // "PA_LNK" is no link element and a link child without DEF_ID is skipped; a link of another
    // kind ("LL_LNK") is taken and written where this point reads it back.
    const auto& read = point->XgetOutputLinks();
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0]->XgetObjectID(), 290000);
    EXPECT_EQ(read[1]->XgetObjectID(), 290001);

    const std::string text = writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, true, false, false); }).text;
    EXPECT_NE(text.find("\n<LA_LNK DEF_ID=\"290000\" SRCID=\"1\" DSTID=\"2\">\n</LA_LNK>"), std::string::npos) << text;
    EXPECT_NE(text.find("\n<LA_LNK DEF_ID=\"290001\" SRCID=\"1\" DSTID=\"5\">\n</LA_LNK>"), std::string::npos) << text;
}

TEST_F(PointKindsTest, AnInputPointReadsNoLinks)
{
    auto point = make<XIO>(280017);
    // The element carries no IO attribute, and the point acts as an input. Its link children are
    // passed over without failing the load, the bare LNK included.
    ASSERT_TRUE(point->XloadXML(parsed(pointElement("CL_IN", 280017, "", linkElement("CL_LNK", 290014, 1, 0, 2, 0) + "<LNK/>")).get()));
    EXPECT_TRUE(point->XgetOutputLinks().isEmpty());
    EXPECT_FALSE(point->XisConnected());
}

TEST_F(PointKindsTest, ALinkElementBuildsTheLinkItsDEF_IDNamesWrittenWhereThePointReadsIt)
{
    // The plain link and another kind's link are taken and written as this point's links are,
    // so that they read back.
    auto point = make<XIO>(280018);
    // None of the children has a SRCID, and the text expected below has none either: the missing
    // value is not filled in on writing.
    ASSERT_TRUE(point->XloadXML(parsed(pointElement("CN_OUT", 280018, " IO=\"1\"",
                                                    "<CN_LNK DEF_ID=\"90000\" DSTID=\"2\"/>"
                                                    "<CN_LNK DEF_ID=\"290014\" DSTID=\"3\"/>"
                                                    "<CN_LNK DEF_ID=\"290015\" DSTID=\"4\"/>"))
                                    .get()));
    // Lists the link IDs in the order the point holds them, so comparing two lists checks the
    // order as well as the classes.
    const auto classes = [](const XIO& p) {
        std::vector<OrvaneObjectID> ids;
        for (auto* link : p.XgetOutputLinks())
            ids.push_back(link->XgetObjectID());
        return ids;
    };
    EXPECT_EQ(classes(*point), (std::vector<OrvaneObjectID> { 90000, 290014, 290015 }));

    const std::string text = writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, true, false, false); }).text;
    for (const char* link : { "\n<CN_LNK DEF_ID=\"90000\" DSTID=\"2\">\n</CN_LNK>", "\n<CN_LNK DEF_ID=\"290014\" DSTID=\"3\">\n</CN_LNK>",
                              "\n<CN_LNK DEF_ID=\"290015\" DSTID=\"4\">\n</CN_LNK>" })
        EXPECT_THAT(text, testing::HasSubstr(link));

    // A fresh point loads what the first one wrote, which shows that the two foreign links survive
    // a save under this point's element.
    auto again = make<XIO>(280018);
    ASSERT_TRUE(again->XloadXML(parsed(text).get())) << text;
    EXPECT_EQ(classes(*again), classes(*point));
}

TEST_F(PointKindsTest, ALinkChildTheFactoryCannotBuildFailsThePointsLoadInEveryFamily)
{
    // The module pins, the physical points and the system ports alike: skipped, the link would
    // be gone from the next save. The link read before it stays; nothing after it is read.
    for (const auto& row : C_pointRows)
    {
        // The plain classes are left out: their links have no element of their own to build the
        // children from.
        if (row.pointType < 0)
            continue;
        const std::string name = XIO::XgetLinkElementName(row.linkObject).toStdString();
        // The behaviour decides where links are kept: 1 puts them in the output links, 2 in the
        // in-out source links. Both loads must fail in the same way.
        for (const int behavior : { 1, 2 })
        {
            SCOPED_TRACE(std::to_string(row.id) + " behaviour " + std::to_string(behavior));
            // A good link, one with an ID no row covers, and another good link, with destinations
            // 2, 3 and 4. The bad one is in the middle so that what happens before and after it
            // can be told apart.
            const std::string links = linkElement(name, static_cast<int>(row.linkObject), 1, 0, 2, 0)
                                      + linkElement(name, 7777777, 1, 0, 3, 0)
                                      + linkElement(name, static_cast<int>(row.linkObject), 1, 0, 4, 0);
            auto point = make<XIO>(row.id);
            ASSERT_NE(point, nullptr);
            const auto element = parsed(pointElement("X", static_cast<int>(row.id), " IO=\"" + std::to_string(behavior) + "\"", links));
            // Starts as true so that the false expected below must come from the load itself.
            bool loaded = true;
            const auto lines = capturedLog([&] { loaded = point->XloadXML(element.get()); });
            EXPECT_FALSE(loaded);
            // The factory says which ID it could not build; the point adds no line of its own.
            EXPECT_EQ(lines, refusedCreationLines(7777777, { C_unknownIDText }));
            const auto& held = behavior == 1 ? point->XgetOutputLinks() : point->XgetInOutSourceLinks();
            // Exactly one link tells both halves: none would mean the first was dropped, two that
            // reading went on past the failure.
            ASSERT_EQ(held.size(), 1);
            EXPECT_EQ(held[0]->XgetObjectID(), row.linkObject);
        }
    }
}

TEST_F(PointKindsTest, ALinkChildNamingAClassThatIsNoLinkFailsThePointsLoadWithItsRefusalInEveryFamily)
{
    // A point (or any object that is no link) cannot be added as a link: the load fails with
    // the kind's line, as for a link the point cannot take, and nothing of that class is built
    // under the point. The link read before it stays; nothing after it is read.
    for (const auto& row : C_pointRows)
    {
        if (row.pointType < 0)
            continue;
        // GCC and Clang put the length of a global class name in front of it, so XSystemPotIO
        // reads "12XSystemPotIO". Dropping the leading digits leaves the name as the log line
        // spells it.
        std::string className = row.type.name();
        className.erase(0, className.find_first_not_of("0123456789"));
        // The connection-detail point words its refusal differently from the other kinds, without
        // "OLD".
        const std::string refusal = className
                                    + (row.id == 280013 ? "::XloadXML: Error Adding Link." : "::XloadXML: Error Adding OLD Link.");
        const std::string name = XIO::XgetLinkElementName(row.linkObject).toStdString();
        for (const int behavior : { 1, 2 })
        {
            SCOPED_TRACE(std::to_string(row.id) + " behaviour " + std::to_string(behavior));
            // The middle child names 280000, a point ID the factory can build. The refusal
            // therefore has to come from the point and not from the factory, unlike with an
            // unknown ID.
            const std::string links = linkElement(name, static_cast<int>(row.linkObject), 1, 0, 2, 0)
                                      + linkElement(name, 280000, 1, 0, 3, 0)
                                      + linkElement(name, static_cast<int>(row.linkObject), 1, 0, 4, 0);
            auto point = make<XIO>(row.id);
            ASSERT_NE(point, nullptr);
            const auto element = parsed(pointElement("X", static_cast<int>(row.id), " IO=\"" + std::to_string(behavior) + "\"", links));
            bool loaded = true;
            const auto lines = capturedLog([&] { loaded = point->XloadXML(element.get()); });
            EXPECT_FALSE(loaded);
            // A single line is allowed, so a message from the factory beside the point's own would
            // fail the test.
            EXPECT_THAT(lines, testing::ElementsAre(errorLine(refusal)));
            const auto& held = behavior == 1 ? point->XgetOutputLinks() : point->XgetInOutSourceLinks();
            ASSERT_EQ(held.size(), 1);
            EXPECT_EQ(held[0]->XgetObjectID(), row.linkObject);
        }
    }
}

TEST_F(PointKindsTest, APlainPointIsWrittenUnderItsTypesElementAndItsLinksUnderTheOldLinkElement)
{
    // Of no kind, a point and its links have no element of their own; each is written where a
    // load reads it back by its class.
    struct Case
    {
        OrvaneObjectID point;
        OrvaneObjectID link;
    } cases[] = { { 80000, 90000 }, { 80001, 90000 }, { 80002, 90002 } };

    for (const auto& c : cases)
    {
        // PT supplies what the plain class cannot: type 18 leads to the CN prefix, the same as for
        // 280018. The LNK child has no DEF_ID, so the class of the link is chosen by the point:
        // 90000 for the first two cases and 90002 for the system point.
        const std::string element = pointElement("CN_OUT", static_cast<int>(c.point), " PT=\"18\" IO=\"1\"",
                                                  "<LNK SRCID=\"1\" DSTID=\"2\"/>");
        auto point = make<XIO>(c.point);
        ASSERT_TRUE(point->XloadXML(parsed(element).get())) << c.point;
        ASSERT_EQ(point->XgetOutputLinks().size(), 1) << c.point;
        EXPECT_EQ(point->XgetOutputLinks()[0]->XgetObjectID(), c.link) << c.point;

        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, true, false, false); }).text;
        // The link now carries the DEF_ID it was read without, so the next load no longer depends
        // on the point's choice.
        EXPECT_EQ(text, "\n<CN_OUT DEF_ID=\"" + std::to_string(c.point) + "\" PT=\"18\" IO=\"1\">\n<LNK DEF_ID=\"" + std::to_string(c.link)
                            + "\" SRCID=\"1\" DSTID=\"2\">\n</LNK></CN_OUT>");
        auto again = make<XIO>(c.point);
        ASSERT_TRUE(again->XloadXML(parsed(text).get())) << text;
        // Writing the reloaded point must give the same text again; from here on loading and
        // saving change nothing.
        EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return again->XupdateXML(s, true, false, false); }).text, text);
    }
}

TEST_F(PointKindsTest, APointWhoseLinkCannotBeWrittenReportsTheFailure)
{
    // A file saved without a cable, or with half of its element, must not pass as written.
    for (const auto& row : C_pointRows)
        for (const char* behavior : { " IO=\"1\"", " IO=\"2\"" })
        {
            SCOPED_TRACE(std::to_string(row.id) + behavior);
            auto point = make<XIO>(row.id);
            ASSERT_NE(point, nullptr);
            // Every kind, plain or not, takes the old LNK element here, so one text serves the
            // whole table. Two links are used so that a write can also fail after the first one is
            // complete.
            ASSERT_TRUE(point->XloadXML(
                parsed(pointElement("X_OUT", static_cast<int>(row.id), behavior, "<LNK SRCID=\"1\" DSTID=\"2\"/><LNK SRCID=\"1\" DSTID=\"3\"/>"))
                    .get()));
            // Only one of the two lists is filled, depending on the behaviour; the sum spares the
            // test from asking which.
            ASSERT_EQ(point->XgetOutputLinks().size() + point->XgetInOutSourceLinks().size(), 2);
            // The list must be empty: each entry would be a failed write for which XupdateXML
            // still returned success.
            EXPECT_THAT(failuresReportedAsSuccess([&](juce::FileOutputStream* s) { return point->XupdateXML(s, true, false, false); }),
                        ::testing::IsEmpty());
        }
}

TEST_F(PointKindsTest, TheDanteConnectionDetailTellsItsListeners)
{
    // Records the name events in one list, so their order is checked along with their content; the
    // link handlers do nothing because no link is made here. It is declared before the point and
    // so outlives it, which keeps the registered pointer valid.
    struct Listener : XIOListener
    {
        void XinOutLinkCreatedHandler(XBaseObject*, unsigned short, int, unsigned short, int) override {}
        void XoutputLinkCreatedHandler(XBaseObject*, unsigned short, int, unsigned short, int) override {}
        void XinOutLinkDeletedHandler(XBaseObject*) override {}
        void XoutputLinkDeletedHandler(XBaseObject*) override {}
        void XconnectionNameClearedHandler() override { events.push_back("cleared"); }
        void XconnectionNameAddedHandler(juce::String name) override { events.push_back(name.toStdString()); }
        std::vector<std::string> events;
    } listener;

    // Made as its concrete class, not as XIO like the other points, because the connection name
    // methods are called on it directly.
    auto point = make<XSystemDanteConnectionDetailIO>(280013);
    point->XaddIOListener(&listener);
    point->XclearConnectionName();
    point->XaddConnectionName("Stage left");

    // One call gives one event: clearing reports no name, and adding passes on the name exactly as
    // given.
    EXPECT_EQ(listener.events, (std::vector<std::string> { "cleared", "Stage left" }));
}
} // namespace
