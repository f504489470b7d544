// The system components and the ports and cables of every kind: a port reads only cables of
// its own kind (the file comes from outside), every kind's port and cable read back what they
// wrote, a system component's element, properties, picture and bill-of-materials records
// (which refer to the component's and the cable's texts), and the Dante numbering of its
// network-audio ports.
#include "../model/ConnectivityTestSupport.h"

#include "definitions/XSystemComponentDefinition.h"
#include "project/XSystemComponent.h"

#include <gmock/gmock.h>

#include <typeinfo>

using namespace dravik::test;

namespace
{
// The two IDs are neighbours so that the single factory row of the fixture, which runs from the
// first to the second, serves both.
constexpr OrvaneObjectID C_rackID = 7100301;   // a system component with a definition
constexpr OrvaneObjectID C_bareRackID = 7100302; // one without

// One row ties a port ID to the prefix of its XML elements and to the cable it takes. The prefix
// gives the tags: "NA_" becomes NA_OUT for a port and NA_LNK for its cable.
struct Kind
{
    OrvaneObjectID port;
    const char* prefix;
    OrvaneObjectID cable;
    // A reference is enough here, since the object typeid yields lives until the program ends.
    const std::type_info& cableType;
};

// A cable's ID cannot be computed from the port's. Most rows differ by 10000, as 280002 and 290002
// do, but the last one pairs 280020 with 290017, so a new kind needs its cable written out.
const Kind C_kinds[] = {
    { 280002, "NA_", 290002, typeid(XSystemNetworkAudioLink) },
    { 280003, "NL_", 290003, typeid(XSystemNetworkLogicLink) },
    { 280004, "SA_", 290004, typeid(XSystemAudioLink) },
    { 280005, "SL_", 290005, typeid(XSystemLogicLink) },
    { 280007, "NC_", 290007, typeid(XSystemNetworkControlLink) },
    { 280008, "SC_", 290008, typeid(XSystemControlLink) },
    { 280009, "SE_", 290009, typeid(XSystemEthernetLink) },
    { 280010, "S232_", 290010, typeid(XSystemRS232Link) },
    { 280011, "S485_", 290011, typeid(XSystemRS485Link) },
    { 280012, "SPOT_", 290012, typeid(XSystemPotLink) },
    { 280013, "DD_", 290013, typeid(XSystemDanteConnectionDetailLink) },
    { 280020, "SUSB_", 290017, typeid(XSystemUSBLink) },
};

// Builds the definition by parsing XML, the way a definition is loaded. In the IO element
// G_0_T_4_IN="2" asks for two inputs of type 4 and G_0_T_4_OUT="1" for one output; the picture
// test counts on those two inputs and on the image name.
std::unique_ptr<XObjectDefinition> rackDefinition()
{
    auto definition = std::make_unique<XSystemComponentDefinition>();
    const auto element = parsed("<DEFINITION ID=\"" + std::to_string(C_rackID)
                                + "\" NAME=\"Rack\" DESC=\"Amplifier rack\" IMAGE=\"rack-front.png\"><IO G_0_T_4_IN=\"2\" "
                                  "G_0_T_4_OUT=\"1\"/></DEFINITION>");
    // The loader returns the ID it read, so a wrong ID shows up here. A fatal ASSERT is not
    // possible in a function that returns a value.
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_rackID));
    return definition;
}

// Makes XSystemComponent known to the factory under both rack IDs and supplies a definition for
// the first only. Tests then work on single ports through read, or on whole documents through the
// load, save and block helpers of the base.
class SystemComponentTest : public ConnectivityTest
{
protected:
    // The members below are initialised before this body runs, so the rows are complete when they
    // are added. The destructor body takes them out again before the vector is destroyed, which
    // keeps the factory unchanged for later tests.
    SystemComponentTest() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~SystemComponentTest() override { XObjectFactory::XremoveRows(rows); }

    /** A port of the kind read from its element; false when the load failed. */
    std::pair<bool, std::unique_ptr<XSystemIO>> read(OrvaneObjectID id, const std::string& element)
    {
        // The port is returned even when its load failed, so that a test can look at the cables it
        // kept. Each call replaces the captured lines, so checks on the log must come before the
        // next read.
        auto port = make<XSystemIO>(id);
        EXPECT_NE(port, nullptr) << id;
        const auto xml = parsed(element);
        bool loaded = false;
        lines = capturedLog([&] { loaded = port->XloadXML(xml.get()); });
        return { loaded, std::move(port) };
    }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XSystemComponent>(C_rackID, C_bareRackID, 501000) };
    // The definition is filed under C_rackID alone. A component made with C_bareRackID therefore
    // has none, which the picture test uses for its empty image name.
    ScopedDefinition rack { OrvaneDefintionLibraryType_SystemComponent, C_rackID, rackDefinition() };
    std::vector<LoggedLine> lines;
};

TEST_F(SystemComponentTest, APortTakesTheCablesItsChildrenNameAndWritesThemWhereItReadsThem)
{
    const std::string refused = "XSystemAudioIO::XloadXML: Error Adding OLD Link.";
    struct Case
    {
        const char* what;
        std::string children;
        bool loads;
        std::vector<OrvaneObjectID> cables;
        // Kept apart from the load result because the two differ: an ID of the wrong class fails
        // with the refusal line, while an ID unknown to the factory fails without it.
        bool refusal;
    } cases[] = {
        { "its own cable", linkElement("SA_LNK", 290004, 1, 0, 2, 0), true, { 290004 }, false },
        { "a cable without DEF_ID", "<SA_LNK SRCID=\"1\"/>", true, {}, false },
        { "another kind's cable", linkElement("SA_LNK", 290005, 1, 0, 2, 0), true, { 290005 }, false },
        { "the cable base", linkElement("SA_LNK", 90002, 1, 0, 2, 0), true, { 90002 }, false },
        // What is no cable cannot be taken as one: the refusal line, and nothing of its class
        // is built.
        { "a port", linkElement("SA_LNK", 280004, 1, 0, 2, 0), false, {}, true },
        { "a system component", linkElement("SA_LNK", C_bareRackID, 1, 0, 2, 0), false, {}, true },
        { "a port between two cables", linkElement("SA_LNK", 290004, 1, 0, 2, 0) + linkElement("SA_LNK", 280008, 1, 0, 3, 0)
                                           + linkElement("SA_LNK", 290008, 1, 0, 4, 0),
          false, { 290004 }, true },
        // As for the points of the modules: the load fails, and says nothing of its own.
        { "an ID the factory does not know", linkElement("SA_LNK", 7777777, 1, 0, 2, 0), false, {}, false },
        { "the cables before a refused one stay",
          linkElement("SA_LNK", 290004, 1, 0, 2, 0) + linkElement("SA_LNK", 7777777, 1, 0, 3, 0), false, { 290004 }, false },
    };

    for (const auto& c : cases)
    {
        // The port is an output because of IO="1"; without it the cable children would be ignored
        // and the cases would test nothing.
        auto [loaded, port] = read(280004, pointElement("SA_OUT", 280004, " IO=\"1\"", c.children));
        EXPECT_EQ(loaded, c.loads) << c.what;
        std::vector<OrvaneObjectID> cables;
        for (auto* cable : port->XgetOutputLinks())
            cables.push_back(cable->XgetObjectID());
        // The vectors are compared with their order, and after a failed load too. In the case of a
        // port between two cables only the first 290004 remains: reading stops at the refused
        // child, so the cable 290008 behind it is not taken.
        EXPECT_EQ(cables, c.cables) << c.what;
        EXPECT_EQ(containsMessage(lines, refused), c.refusal) << c.what;
        for (const auto& line : lines)
            EXPECT_THAT(line.message, testing::Not(testing::HasSubstr("does not belong here"))) << c.what;
        // A failed load leaves only part of the cables, so just the cases that load go on to the
        // round trip.
        if (! c.loads)
            continue;

        // Every cable is written where the port reads it, and read back as the same class.
        XSystemIO* written = port.get();
        const std::string text = writtenBy([written](juce::FileOutputStream* s) { return written->XupdateXML(s, true, false, false); }).text;
        auto [again, copy] = read(280004, text);
        ASSERT_TRUE(again) << text;
        std::vector<OrvaneObjectID> reread;
        for (auto* cable : copy->XgetOutputLinks())
            reread.push_back(cable->XgetObjectID());
        EXPECT_EQ(reread, c.cables) << text;
    }

    // The Dante connection-detail port fails the same way.
    auto [loaded, port] = read(280013, pointElement("DD_OUT", 280013, " IO=\"1\"", linkElement("DD_LNK", 7777777, 1, 0, 2, 0)));
    // The unknown ID makes the load fail here as it does for the audio port, and again without the
    // line about a link that could not be added.
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(containsMessage(lines, "XSystemDanteConnectionDetailIO::XloadXML: Error Adding Link."));
}

TEST_F(SystemComponentTest, OnlyOutputAndInOutPortsReadCables)
{
    const std::string cable = linkElement("SA_LNK", 290004, 1, 0, 2, 0);

    // The second child carries the ID 7777777, which makes an output's load fail. The input still
    // loads, so its children are skipped before their IDs are looked up. No IO attribute means an
    // input.
    auto [input, in] = read(280004, pointElement("SA_IN", 280004, "", cable + linkElement("SA_LNK", 7777777, 1, 0, 2, 0)));
    EXPECT_TRUE(input) << "an input ignores its cable children, whatever they name";
    EXPECT_TRUE(in->XgetOutputLinks().isEmpty());
    EXPECT_EQ(in->XgetPointBehavior(), OrvaneIOBehavior_Input);
    EXPECT_EQ(in->XgetPointType(), 4) << "without PT the kind's type";

    auto [inOut, both] = read(280004, pointElement("SA_INOUT", 280004, " IO=\"2\"", cable));
    EXPECT_TRUE(inOut);
    EXPECT_TRUE(both->XgetOutputLinks().isEmpty());
    // Code that walks only the output links misses the cables of an in/out port; both lists have
    // to be visited to see every cable.
    EXPECT_EQ(both->XgetInOutSourceLinks().size(), 1) << "an in/out port owns its cables as in/out source links";
}

TEST_F(SystemComponentTest, EveryKindReadsBackWhatItWrote)
{
    for (const auto& kind : C_kinds)
    {
        const std::string prefix = kind.prefix;
        // Spelled exactly as the writer lays it out, with a line break before the element and
        // before its end tag, because it is searched for in the saved text character by character.
        const std::string cable = "\n<" + prefix + "LNK DEF_ID=\"" + std::to_string(kind.cable)
                                  + "\" SRCID=\"1\" DSTID=\"2\" CABLE=\"K-" + std::to_string(kind.cable) + "\">\n</" + prefix + "LNK>";
        auto [loaded, port] = read(kind.port, pointElement(prefix + "OUT", static_cast<int>(kind.port), " LBL=\"Out\" IO=\"1\"", cable));
        ASSERT_TRUE(loaded) << prefix;
        ASSERT_EQ(port->XgetOutputLinks().size(), 1) << prefix;
        // typeid on the object gives its exact class. A dynamic_cast would also accept a class
        // derived from the expected one.
        EXPECT_EQ(typeid(*port->XgetOutputLinks()[0]), kind.cableType) << prefix;

        const auto first = writtenBy([&](juce::FileOutputStream* s) { return port->XupdateXML(s, true, false, false); });
        ASSERT_TRUE(first.result) << prefix;
        // Searching backwards from position 0 can match only at the very start, so this checks how
        // the text begins.
        EXPECT_EQ(first.text.rfind("\n<" + prefix + "OUT DEF_ID=\"" + std::to_string(kind.port) + "\"", 0), 0u) << first.text;
        // The port's end tag follows the cable's directly, with no line break between them.
        EXPECT_NE(first.text.find(cable + "</" + prefix + "OUT>"), std::string::npos) << first.text;

        auto [again, back] = read(kind.port, first.text);
        ASSERT_TRUE(again) << prefix;
        const auto second = writtenBy([&](juce::FileOutputStream* s) { return back->XupdateXML(s, true, false, false); });
        // The first text came from a port read from handwritten XML, the second from a port read
        // from the writer's own output. If they are equal, saving again changes nothing.
        EXPECT_EQ(second.text, first.text) << prefix;
    }
}

TEST_F(SystemComponentTest, AnyBehaviourButInputAndOutputIsWrittenAsInOut)
{
    // The value 2 is the in/out behaviour itself. The value 3 shows that the writer takes in/out
    // as its fallback and does not test for 2.
    for (const int behavior : { 2, 3 })
    {
        auto port = make<XSystemIO>(280020);
        port->XsetBehavior(static_cast<OrvaneIOBehavior>(behavior));
        const auto text = writtenBy([&](juce::FileOutputStream* s) { return port->XupdateXML(s, true, false, false); }).text;
        EXPECT_EQ(text.rfind("\n<SUSB_INOUT ", 0), 0u) << text;
        // 13 is the length of the end tag </SUSB_INOUT>; another tag needs another count.
        EXPECT_EQ(text.substr(text.size() - 13), "</SUSB_INOUT>") << text;
    }
}

TEST_F(SystemComponentTest, AComponentReadsItsPortsByTheSystemTablesAndWritesThemBack)
{
    // Inputs and outputs are mixed on purpose. The input side becomes NC_IN, NC_INOUT, SUSB_IN,
    // NA_IN, NA_IN at positions 0 to 4, and the output side SUSB_OUT, NA_OUT at 0 and 1.
    const std::string ports = pointElement("NC_IN", 280007, " PT=\"7\"") + pointElement("NC_INOUT", 280007, " PT=\"7\" IO=\"2\"")
                              + pointElement("SUSB_IN", 280020, " PT=\"20\"") + pointElement("NA_IN", 280002, " PT=\"2\" DANTE_IDX=\"7\"")
                              + pointElement("NA_IN", 280002, " PT=\"2\"") + pointElement("SUSB_OUT", 280020, " PT=\"20\" IO=\"1\"")
                              + pointElement("NA_OUT", 280002, " PT=\"2\" IO=\"1\" DANTE_IDX=\"5\"");
    ASSERT_TRUE(load(documentElement(blockElement(C_bareRackID, 1, " CH_OFFSET_DONE=\"TRUE\" O_MANUFACTURER=\"Maker &amp; Co\"", ports))));
    auto* box = block<XSystemComponent>(1);
    ASSERT_NE(box, nullptr);
    // The in/out port is counted on the input side, which makes five inputs out of four IN
    // elements and one INOUT.
    EXPECT_EQ(box->XgetNumberOfInputConnection(), 5);
    EXPECT_EQ(box->XgetNumberOfOutputConnection(), 2);
    EXPECT_EQ(box->XgetOverrideManufacturer(), "Maker & Co");

    // The file's Dante indexes give way to the owner's numbering, per side.
    const auto dante = [](XIO* point) { return dynamic_cast<XSystemNetworkAudioIO*>(point)->XgetPointDanteIndex(); };
    // Only network-audio ports are numbered, from 0 on each side. The input at position 3 had
    // index 7 in the file and gets 0, the next had none and gets 1, and the output with 5 starts
    // again at 0.
    EXPECT_EQ(dante(box->XgetInputPoint(3)), 0);
    EXPECT_EQ(dante(box->XgetInputPoint(4)), 1);
    EXPECT_EQ(dante(box->XgetOutputPoint(1)), 0);

    const std::string saved = save();
    const auto reloaded = saved;
    ASSERT_TRUE(load(reloaded));
    // The first save already holds the new Dante numbers, so loading and saving once more must
    // give the same text.
    EXPECT_EQ(save(), saved);
    EXPECT_NE(saved.find("\n<COMPONENT DEF_ID=\"" + std::to_string(C_bareRackID) + "\""), std::string::npos) << saved;
    // The space after the tag name keeps the search from matching an SUSB_INOUT element.
    EXPECT_LT(saved.find("<SUSB_IN "), saved.find("<SUSB_OUT ")) << "input side first";
    EXPECT_NE(saved.find("</NA_OUT>\n</COMPONENT>"), std::string::npos) << saved;
}

TEST_F(SystemComponentTest, APortOrComponentWhoseCableCannotBeWrittenReportsTheFailure)
{
    // Every write counts, the cables' too: a port or a component that lost one in the file
    // reports false.
    const std::string cables = linkElement("SA_LNK", 290004, 1, 0, 2, 0) + linkElement("SA_LNK", 290004, 1, 0, 3, 0);
    auto [loaded, port] = read(280004, pointElement("SA_OUT", 280004, " IO=\"1\"", cables));
    ASSERT_TRUE(loaded);
    EXPECT_THAT(failuresReportedAsSuccess([&](juce::FileOutputStream* s) { return port->XupdateXML(s, true, false, false); }),
                ::testing::IsEmpty());

    // The same check one level up: the failure has to pass from the cable through its port to the
    // component's own result.
    ASSERT_TRUE(load(documentElement(blockElement(C_bareRackID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                                  pointElement("SA_IN", 280004) + pointElement("SA_OUT", 280004, " IO=\"1\"", cables)))));
    auto* box = block<XSystemComponent>(1);
    ASSERT_NE(box, nullptr);
    EXPECT_THAT(failuresReportedAsSuccess([&](juce::FileOutputStream* s) { return box->XupdateXML(s, true, false, false); }),
                ::testing::IsEmpty());
}

TEST_F(SystemComponentTest, ItsPictureAndPlaceComeFromItsDefinition)
{
    auto box = make<XSystemComponent>(C_rackID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->XgetComponentImageName(), "rack-front.png");
    // The image name is available from the definition before this call; the ports are laid out by
    // it, and their count is checked only afterwards.
    ASSERT_TRUE(box->XreConstructIOPointsFromDefinition());
    ASSERT_EQ(box->XgetNumberOfInputConnection(), 2) << "ports laid out from the definition";
    EXPECT_EQ(typeid(*box->XgetInputPoint(0)), typeid(XSystemAudioIO));
    // Only the lowest bit of the mask is tested, so other containers may be allowed as well
    // without breaking this check.
    EXPECT_EQ(box->XgetAllowedContainerMask() & 1, 1) << "it may stand in a project";

    auto bare = make<XSystemComponent>(C_bareRackID);
    EXPECT_EQ(bare->XgetComponentImageName(), "");
}

TEST_F(SystemComponentTest, ManufacturerAndModelAreEditableProperties)
{
    auto box = make<XSystemComponent>(C_rackID);
    juce::var maker("Acme"), model("X-200");
    EXPECT_TRUE(box->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(20), maker));
    EXPECT_TRUE(box->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(42), model));

    // The texts must be listed in both cases; the flag changes only whether the entries can be
    // edited. Leaving an entry out when it is not editable would fail the two text checks.
    for (const bool editable : { true, false })
    {
        XPropertyDataList list;
        ASSERT_TRUE(box->XloadPropertyAttributes(list, editable, true));
        EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(20)).toString(), "Acme");
        EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(42)).toString(), "X-200");
        EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(20))->XisEditable(), editable);
        EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(42))->XisEditable(), editable);
    }
}

TEST_F(SystemComponentTest, BillOfMaterialsRecordsReferToTheComponentAndItsCables)
{
    // The cable belongs to the output of component 1 and ends at component 2. The record is filled
    // from component 2, so the texts have to be found from the receiving end.
    const std::string source = pointElement("SA_OUT", 280004, " IO=\"1\"",
                                            "\n<SA_LNK DEF_ID=\"290004\" SRCID=\"1\" DSTID=\"2\" CABLE=\"C-1\" CABLE_TYPE=\"XLR\" "
                                            "CABLE_LENGTH=\"5 m\" CABLE_DESC=\"Front\" CABLE_COLOR=\"red\">\n</SA_LNK>");
    // Two inputs but only one cable, so the expected cable count of 1 shows that an input without
    // a cable is not counted.
    const std::string sink = pointElement("SA_IN", 280004) + pointElement("SA_IN", 280004);
    ASSERT_TRUE(load(documentElement(blockElement(C_bareRackID, 1, " CH_OFFSET_DONE=\"TRUE\"", source)
                                     + blockElement(C_bareRackID, 2, " CH_OFFSET_DONE=\"TRUE\"", sink))));
    auto* box = block<XSystemComponent>(2);
    ASSERT_NE(box, nullptr);

    juce::Array<XBOMData*> list;
    // On success the record sits in the list as a plain pointer, and a juce::Array does not delete
    // what its pointers refer to. The unique_ptr below takes it over, while record stays usable
    // until the test ends.
    auto* record = new XBOMData();
    bool added = false;
    int equipment = 0, cables = 0;
    box->XfillBOMList(record, true, added, list, true, equipment, cables);
    ASSERT_TRUE(added);
    ASSERT_EQ(list.size(), 1);
    const std::unique_ptr<XBOMData> owned(list[0]);

    // The record's members point to the texts of the component and the cable and hold no copies,
    // so a record may be read only while both of them exist.
    ASSERT_NE(record->m_manufacturer, nullptr);
    ASSERT_NE(record->m_modelDescription, nullptr);
    EXPECT_EQ(*record->m_manufacturer, "") << "empty texts stay empty, no fall-back";
    ASSERT_NE(record->m_cableText[1], nullptr);
    EXPECT_EQ(*record->m_cableText[0], "XLR");
    EXPECT_EQ(*record->m_cableText[1], "C-1");
    EXPECT_EQ(*record->m_cableText[2], "5 m");
    EXPECT_EQ(*record->m_cableText[3], "Front");
    EXPECT_EQ(equipment, 1);
    EXPECT_EQ(cables, 1);

    // References: what is changed after the list was filled shows in the record.
    juce::var maker("Acme"), id("C-2");
    box->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(20), maker);
    // The cable is reached through component 1, which owns it as an output link, although the
    // record came from component 2. A change made there must show in the record all the same.
    auto* cable = dynamic_cast<XSystemLink*>(block<XSystemComponent>(1)->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    ASSERT_NE(cable, nullptr);
    cable->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(34), id);
    EXPECT_EQ(*record->m_manufacturer, "Acme");
    EXPECT_EQ(*record->m_cableText[1], "C-2");

    XPropertyDataList properties;
    ASSERT_TRUE(cable->XloadPropertyAttributes(properties, true, true));
    const std::pair<int, const char*> texts[] = { { 34, "C-2" }, { 38, "XLR" }, { 39, "5 m" }, { 40, "Front" }, { 41, "red" } };
    for (const auto& [property, text] : texts)
        EXPECT_EQ(properties.XgetData(static_cast<OrvanePropertyID>(property)).toString(), text) << property;

    // A null record is reported in the log and adds nothing, so the list keeps its one entry.
    lines = capturedLog([&] { box->XfillBOMList(nullptr, true, added, list, true, equipment, cables); });
    EXPECT_TRUE(containsMessage(lines, "XSystemComponent::XfillBOMList: null bomData"));
    EXPECT_EQ(list.size(), 1);
}
} // namespace
