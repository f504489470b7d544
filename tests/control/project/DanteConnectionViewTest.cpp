// The Dante connection view: a connection-detail device added to the view is linked to every
// other one whose transmit channel (name or label) its receive connections name, and the other
// way round; the change events of receive connections rebuild that input's links, those of
// transmit names add links; events outside their range are logged. Another connectivity device
// is only held.
#include "../design/CardDeviceTestSupport.h"

#include "design/XBaseDevice.h"
#include "project/XDanteConnectionDetailContainer.h"
#include "registry/XPhysicalDevice.h"

#include <functional>

using namespace dravik::test;

namespace
{
/** A physical device without a proxy with the Dante data a test gives it. */
class XDanteData : public XPhysicalDevice
{
public:
    XDanteData() : XPhysicalDevice(nullptr) {}
    juce::String XgetDanteDeviceName() const override { return name; }
    int XgetDanteNumOfInput() const override { return inputs >= 0 ? inputs : receive.size(); }
    int XgetDanteNumOfOutput() const override { return outputs >= 0 ? outputs : transmit.size(); }
    const juce::String* XgetDanteTransmitChannelNames() const override { return transmit.strings.getRawDataPointer(); }
    const juce::String* XgetDanteTransmitChannelLabels() const override { return labels.strings.getRawDataPointer(); }
    const juce::String* XgetDanteReceiveConnectionNames() const override { return receive.strings.getRawDataPointer(); }

    juce::String name;
    juce::StringArray transmit, labels, receive;
    // The channel counts the device reports, when they are not those of its lists.
    int inputs = -1, outputs = -1;
};

// The connection-detail devices of the view, and another connectivity device the view only holds.
constexpr OrvaneObjectID C_detailDeviceID = 7100290;
constexpr OrvaneObjectID C_otherDeviceID = 7100291;
const char* const C_detailRow = R"(<DEFINITION ID="7100290" NAME="DETAIL" DESC="Detail" MASTER_IO_CARD="CARD_CUSTOM_MASTER"/>)";

const juce::String C_inputs[] = { "DD_IN" };
const juce::String C_outputs[] = { "DD_OUT" };
const juce::String C_inOuts[] = { "DD_INOUT" };

/** A design device with connection-detail points that is no connection-detail device. */
class XOtherDanteDevice : public XFamilyDevice<XConnectivityComponent>
{
public:
    explicit XOtherDanteDevice(XPhysicalDevice* device) : XFamilyDevice(device) {}
    void XobjectInitialize() override
    {
        XFamilyDevice::XobjectInitialize();
        xsetElementNameTables(C_inputs, C_outputs, C_inOuts, 1);
    }
};

using Device = XDanteConnectionDetailDevice;

class DanteConnectionViewTest : public LogCaptureTest
{
protected:
    DanteConnectionViewTest()
    {
        XregisterSystemIOObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        view.XobjectInitialize();
    }
    ~DanteConnectionViewTest() override
    {
        view.XclearContainer();
        XObjectFactory::XremoveRows(rows);
    }

    /** The physical device's Dante data: transmit names (labels given or empty) and receive connections. */
    XDanteData* data(const char* name, std::vector<const char*> transmit, std::vector<const char*> receive,
                     std::vector<const char*> labels = {}, int inputs = -1, int outputs = -1)
    {
        auto made = std::make_unique<XDanteData>();
        made->name = name;
        made->inputs = inputs;
        made->outputs = outputs;
        for (size_t k = 0; k < transmit.size(); ++k)
        {
            made->transmit.add(transmit[k]);
            made->labels.add(k < labels.size() ? labels[k] : "");
        }
        for (auto* connection : receive)
            made->receive.add(connection);
        physical.push_back(std::move(made));
        return physical.back().get();
    }

    /** A connection-detail device of that name with a detail point per receive connection and
        per transmit channel, added to the view. */
    Device* add(unsigned short id, const char* name, std::vector<const char*> transmit, std::vector<const char*> receive,
                std::vector<const char*> labels = {}, int inputs = -1, int outputs = -1)
    {
        auto* dante = data(name, transmit, receive, labels, inputs, outputs);
        // Built with the view as parent, as a view's load builds its devices.
        auto* device = dynamic_cast<Device*>(XBaseObject::XcreateObject(C_detailDeviceID, &view, dante));
        EXPECT_NE(device, nullptr);
        device->XsetComponentID(id);
        EXPECT_TRUE(device->XsetNumOfDanteInputOutput(0, dante->receive.size(), dante->transmit.size()));
        lastLog = capturedLog([&] { view.XaddChild(device); });
        return device;
    }

    /** The same channels on a connectivity device that is not a connection-detail device. */
    XOtherDanteDevice* addOther(unsigned short id, const char* name, std::vector<const char*> transmit, std::vector<const char*> receive)
    {
        auto* dante = data(name, transmit, receive);
        std::string points;
        for (size_t j = 0; j < receive.size(); ++j)
            points += pointElement("DD_IN", 280013);
        for (size_t k = 0; k < transmit.size(); ++k)
            points += pointElement("DD_OUT", 280013, " IO=\"1\"");
        auto* device = dynamic_cast<XOtherDanteDevice*>(XBaseObject::XcreateObject(C_otherDeviceID, &view, dante));
        EXPECT_NE(device, nullptr);
        const auto xml = parsed("<DEVICE COMP_ID=\"" + std::to_string(id) + "\">" + points + "</DEVICE>");
        // Its own points come from the element, not from a definition (which it notes).
        capturedLog([&] { EXPECT_TRUE(device->XloadXML(xml.get())); });
        lastLog = capturedLog([&] { view.XaddChild(device); });
        return device;
    }

    static XDanteData& dataOf(XBaseDevice* device) { return *dynamic_cast<XDanteData*>(device->XgetMappedPhysicalDevice()); }

    /** The (device, output) pairs that feed the input. */
    static std::vector<std::pair<int, int>> feeds(XConnectivityComponent* device, int input)
    {
        std::vector<std::pair<int, int>> result;
        if (auto* link = dynamic_cast<XLink*>(device->XgetInputPoint(input)->XgetInputLink()))
            result.emplace_back(link->XgetSourceCompID(), link->XgetSourceIndex());
        return result;
    }

    static int linksFrom(XConnectivityComponent* device, int output) { return device->XgetOutputPoint(output)->XgetOutputLinks().size(); }

    // The card boards the device's points are built from, and its definition.
    ScopedCardDefinitions cards;
    std::unique_ptr<ScopedDefinition> detail { heldDefinition(OrvaneDefintionLibraryType_DravikDevice, C_detailRow) };
    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XclassRowWithData<Device, XPhysicalDevice>(C_detailDeviceID, C_detailDeviceID),
        XObjectFactory::XclassRowWithData<XOtherDanteDevice, XPhysicalDevice>(C_otherDeviceID, C_otherDeviceID),
    };
    std::vector<std::unique_ptr<XDanteData>> physical;
    XDanteConnectionDetailContainer view;
    std::vector<LoggedLine> lastLog;
};

/** What an input point is told of its connection names. */
class NameRecorder : public XIOListener
{
public:
    void XinOutLinkCreatedHandler(XBaseObject*, unsigned short, int, unsigned short, int) override {}
    void XoutputLinkCreatedHandler(XBaseObject*, unsigned short, int, unsigned short, int) override {}
    void XinOutLinkDeletedHandler(XBaseObject*) override {}
    void XoutputLinkDeletedHandler(XBaseObject*) override {}
    void XconnectionNameClearedHandler() override { events.push_back("clear"); }
    void XconnectionNameAddedHandler(juce::String name) override { events.push_back("add " + name.toStdString()); }
    std::vector<std::string> events;
};

using Feeds = std::vector<std::pair<int, int>>;

TEST_F(DanteConnectionViewTest, ViewIsNotEditableAndTakesNoPaste)
{
    EXPECT_FALSE(view.XisEditable());
    EXPECT_FALSE(view.XallowComponentPaste(0xFFFFFFFFu));
    XDanteConnectionDetailContainer fresh;
    EXPECT_FALSE(fresh.XisEditable());
}

TEST_F(DanteConnectionViewTest, AnotherConnectivityDeviceIsHeldButTakesNoPartInTheView)
{
    // The same channels as connection-detail devices would have: each side names the other.
    auto* stage = add(1, "Stage", { "CH1" }, {});
    auto* other = addOther(3, "Other", { "O1" }, { "CH1@Stage" });
    EXPECT_TRUE(lastLog.empty()) << lastLog.front();
    EXPECT_EQ(view.XgetChildComponent(3), other);
    EXPECT_TRUE(feeds(other, 0).empty());
    EXPECT_EQ(linksFrom(stage, 0), 0);

    // A detail device added later is not linked to it either way.
    auto* desk = add(2, "Desk", {}, { "O1@Other" });
    EXPECT_TRUE(containsMessage(lastLog, "Adding Device :Desk numIn:1 numOut:0"));
    EXPECT_TRUE(feeds(desk, 0).empty());
    EXPECT_EQ(linksFrom(other, 0), 0);

    // Its events change nothing, also those a detail device's would.
    for (int type : { 3, 6 })
        EXPECT_TRUE(capturedLog([&] { view.XdanteConnectionInputModifiedHandler(type, other, 0); }).empty()) << type;
    EXPECT_TRUE(capturedLog([&] { view.XdanteConnectionOutputModifiedHandler(7, other, 0); }).empty());
    EXPECT_TRUE(feeds(other, 0).empty());
    EXPECT_TRUE(feeds(desk, 0).empty());
    EXPECT_EQ(linksFrom(stage, 0), 0);

    // A detail device's event still finds its own links.
    dataOf(desk).receive.set(0, "CH1@Stage");
    view.XdanteConnectionInputModifiedHandler(3, desk, 0);
    EXPECT_EQ(feeds(desk, 0), (std::vector<std::pair<int, int>> { { 1, 0 } }));
}

TEST_F(DanteConnectionViewTest, EveryConnectionNameIsMatchedAgainstEveryOutputOfTheNamedDevice)
{
    // Stage (1): outputs CH0, CH9, CH1 (label "Lbl"), CH1 again; Hall (3): H1 with an empty label.
    // The desk (2) arrives last with one input of the connection name. The outputs whose
    // names or labels match are all tried; the input takes the first cable.
    const struct
    {
        const char* connection;
        Feeds feeds;
        std::vector<int> stageLinked; // outputs of Stage that got a link
    } cases[] = {
        { "CH1@Stage", { { 1, 2 } }, { 2 } },
        { "Lbl@Stage", { { 1, 2 } }, { 2 } },
        { "CH9@Stage", { { 1, 1 } }, { 1 } },
        { "H1@Hall", { { 3, 0 } }, {} },
        { "CH1@stage", {}, {} },       // case matters
        { "ch1@Stage", {}, {} },
        { "Stage", {}, {} },           // no separator: no device part, although labels are empty
        { "@Stage", {}, {} },          // begins with the separator
        { "CH1@", {}, {} },
        { "", {}, {} },
        { "CH1@Stage@x", {}, {} },     // a second separator stays in the device part
        { "CH1@Nowhere", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.connection);
        view.XclearContainer();
        auto* stage = add(1, "Stage", { "CH0", "CH9", "CH1", "CH1" }, {}, { "", "", "Lbl", "" });
        add(3, "Hall", { "H1" }, {});
        auto* desk = add(2, "Desk", {}, { c.connection });
        EXPECT_TRUE(containsMessage(lastLog, "Adding Device :Desk numIn:1 numOut:0"));
        EXPECT_EQ(feeds(desk, 0), c.feeds);
        std::vector<int> linked;
        for (int k = 0; k < 4; ++k)
            if (linksFrom(stage, k) > 0)
                linked.push_back(k);
        EXPECT_EQ(linked, c.stageLinked);
        EXPECT_EQ(view.XgetDanteInputLink(desk, 0) != nullptr, ! c.feeds.empty());
    }
}

TEST_F(DanteConnectionViewTest, ReceiveConnectionEventsRebuildThatInputOnly)
{
    // The desk (2) starts fed by Stage's CH1 (output 0) on input 0 and by Hall on input 1; the
    // event for input 0 follows a change of its connection name.
    const struct
    {
        const char* connection;
        int changeType;
        Feeds feeds;
        std::vector<std::string> names; // what input 0's point hears
    } cases[] = {
        { "H1@Hall", 3, { { 3, 0 } }, { "clear", "add H1@Hall" } },
        { "H1@Hall", 6, { { 3, 0 } }, { "clear", "add H1@Hall" } },
        { "Lbl@Stage", 3, { { 1, 1 } }, { "clear", "add Lbl@Stage" } },
        // The name of the device's own output: the device itself is searched too.
        { "Own@Desk", 3, { { 2, 0 } }, { "clear", "add Own@Desk" } },
        { "", 3, {}, { "clear" } },
        { "@Stage", 6, {}, { "clear" } },
        { "CH1@Nowhere", 3, {}, { "clear", "add CH1@Nowhere" } },
        // Other receive events leave the link as it was.
        { "H1@Hall", 0, { { 1, 0 } }, {} },
        { "H1@Hall", 1, { { 1, 0 } }, {} },
        { "H1@Hall", 2, { { 1, 0 } }, {} },
        { "H1@Hall", 4, { { 1, 0 } }, {} },
        { "H1@Hall", 5, { { 1, 0 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.connection) + " type " + std::to_string(c.changeType));
        view.XclearContainer();
        auto* stage = add(1, "Stage", { "CH1", "CH2" }, {}, { "", "Lbl" });
        add(3, "Hall", { "H1", "H2" }, {});
        auto* desk = add(2, "Desk", { "Own" }, { "CH1@Stage", "H2@Hall" });
        ASSERT_EQ(feeds(desk, 0), (Feeds { { 1, 0 } }));

        NameRecorder names;
        desk->XgetInputPoint(0)->XaddIOListener(&names);
        dataOf(desk).receive.set(0, c.connection);
        view.XdanteConnectionInputModifiedHandler(c.changeType, desk, 0);
        desk->XgetInputPoint(0)->XremoveIOListener(&names);

        EXPECT_EQ(feeds(desk, 0), c.feeds);
        EXPECT_EQ(names.events, c.names);
        EXPECT_EQ(linksFrom(stage, 0), (c.feeds == Feeds { { 1, 0 } }) ? 1 : 0);
        EXPECT_EQ(feeds(desk, 1), (Feeds { { 3, 1 } })) << "the other input keeps its link";
    }
}

TEST_F(DanteConnectionViewTest, AConnectionEventNamingTheLinkedOutputKeepsThatLink)
{
    auto* stage = add(1, "Stage", { "CH1", "X" }, {}, { "", "CH1" });
    auto* desk = add(2, "Desk", {}, { "CH1@Stage" });
    XComponent* before = desk->XgetInputPoint(0)->XgetInputLink();
    ASSERT_NE(before, nullptr);

    NameRecorder names;
    desk->XgetInputPoint(0)->XaddIOListener(&names);
    view.XdanteConnectionInputModifiedHandler(6, desk, 0);
    desk->XgetInputPoint(0)->XremoveIOListener(&names);

    // The same link object: nothing deleted, nothing added, and the name is not given again.
    EXPECT_EQ(desk->XgetInputPoint(0)->XgetInputLink(), before);
    EXPECT_EQ(linksFrom(stage, 0) + linksFrom(stage, 1), 1);
    EXPECT_EQ(names.events, std::vector<std::string> { "clear" });
}

TEST_F(DanteConnectionViewTest, ATransmitNameEventAddsTheLinksOfThatOutputAndKeepsTheOldOnes)
{
    // Desk 2 names the output's old name, desk 3 its new one, desk 4 another output.
    const struct
    {
        int changeType;
        bool added;
    } cases[] = { { 7, true }, { 8, false }, { 9, false }, { 10, false }, { 11, false },
                  { 12, false }, { 13, false }, { 14, false }, { 15, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.changeType);
        view.XclearContainer();
        auto* stage = add(1, "Stage", { "OLD", "B" }, {});
        auto* oldDesk = add(2, "Old", {}, { "OLD@Stage" });
        auto* newDesk = add(3, "New", {}, { "NEW@Stage" });
        auto* other = add(4, "Other", {}, { "NEW2@Stage" });
        ASSERT_EQ(feeds(oldDesk, 0), (Feeds { { 1, 0 } }));

        dataOf(stage).transmit.set(0, "NEW");
        dataOf(stage).transmit.set(1, "NEW2");
        const auto lines = capturedLog([&] { view.XdanteConnectionOutputModifiedHandler(c.changeType, stage, 0); });
        EXPECT_TRUE(lines.empty());

        EXPECT_EQ(feeds(oldDesk, 0), (Feeds { { 1, 0 } })) << "a link to the old name stays";
        EXPECT_EQ(feeds(newDesk, 0), c.added ? (Feeds { { 1, 0 } }) : Feeds {});
        EXPECT_TRUE(feeds(other, 0).empty()) << "only the output of the event";
    }
}

TEST_F(DanteConnectionViewTest, EventTypesOutsideTheirHandlersRangeAreLogged)
{
    auto* stage = add(1, "Stage", { "CH1" }, {});
    auto* desk = add(2, "Desk", {}, { "CH1@Stage" });
    const struct
    {
        bool input;
        int type;
    } cases[] = { { true, 7 }, { true, 15 }, { true, -1 }, { true, 1 << 30 }, { false, 6 }, { false, 0 }, { false, 16 }, { false, -1 } };

    for (const auto& c : cases)
    {
        const auto lines = capturedLog([&] {
            if (c.input)
                view.XdanteConnectionInputModifiedHandler(c.type, desk, 0);
            else
                view.XdanteConnectionOutputModifiedHandler(c.type, stage, 0);
        });
        const std::string handler = c.input ? "XdanteConnectionInputModifiedHandler" : "XdanteConnectionOutputModifiedHandler";
        EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XDanteConnectionDetailContainer::" + handler + ": Invalid event type:"
                                                              + std::to_string(c.type)) })
            << c.type;
        EXPECT_EQ(feeds(desk, 0), (Feeds { { 1, 0 } }));
    }
}

TEST_F(DanteConnectionViewTest, NullDevicesAreLoggedAndIgnored)
{
    add(1, "Stage", { "CH1" }, {});
    const struct
    {
        std::function<void()> call;
        const char* line; // empty: nothing logged
    } cases[] = {
        { [&] { view.XreConstructDanteIOConnection(nullptr); },
          "XDanteConnectionDetailContainer::XreConstructDanteIOConnection: Invalid object type passed in!" },
        { [&] { EXPECT_EQ(view.XgetDanteInputLink(nullptr, 0), nullptr); },
          "XDanteConnectionDetailContainer::xgetDanteInputLinkObj: Invalid object type passed in!" },
        { [&] { view.XdanteConnectionInputModifiedHandler(3, nullptr, 0); }, "" },
        { [&] { view.XdanteConnectionOutputModifiedHandler(7, nullptr, 0); }, "" },
    };

    for (const auto& c : cases)
    {
        const auto lines = capturedLog(c.call);
        if (*c.line == '\0')
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(c.line) });
    }
}

TEST_F(DanteConnectionViewTest, AnAddedDeviceIsLinkedByTransmitNameOrLabel)
{
    const struct
    {
        const char* connection;
        bool linked;
    } cases[] = {
        { "CH1@Stage", true },    // the transmit name
        { "Lbl@Stage", true },    // the transmit label
        { "CH1@stage", false },   // case matters
        { "@Stage", false },      // no channel part
        { "CH1@", false },        // no device part
        { "CH1@Hall", false },
    };

    for (const auto& c : cases)
    {
        view.XclearContainer();
        auto* stage = add(1, "Stage", { "CH0", "CH9", "CH1" }, {}, { "", "", "Lbl" });
        auto* desk = add(2, "Desk", {}, { c.connection });
        EXPECT_TRUE(containsMessage(lastLog, "Adding Device :Desk numIn:1 numOut:0")) << c.connection;
        EXPECT_EQ(linksFrom(stage, 2), c.linked ? 1 : 0) << c.connection;
        EXPECT_EQ(feeds(desk, 0).size(), c.linked ? 1u : 0u) << c.connection;
    }
}

TEST_F(DanteConnectionViewTest, LinksComeBothWaysAndAnInputTakesOneOfTwoMatchingOutputs)
{
    // The receiving device comes first: the sender's arrival links it. Both outputs match, but
    // an input point holds one cable, so the second is refused by the wiring.
    auto* desk = add(2, "Desk", {}, { "CH1@Stage" });
    auto* stage = add(1, "Stage", { "CH1", "CH1" }, {});
    EXPECT_EQ(linksFrom(stage, 0), 1);
    EXPECT_EQ(linksFrom(stage, 1), 0);
    EXPECT_EQ(feeds(desk, 0), (std::vector<std::pair<int, int>> { { 1, 0 } }));
}

TEST_F(DanteConnectionViewTest, ConnectionChangesMoveTheLinkOfThatInput)
{
    auto* stage = add(1, "Stage", { "CH1" }, {});
    auto* hall = add(3, "Hall", { "H1" }, {});
    auto* desk = add(2, "Desk", {}, { "CH1@Stage" });
    ASSERT_EQ(feeds(desk, 0), (std::vector<std::pair<int, int>> { { 1, 0 } }));

    // The same name again: the link stays.
    view.XdanteConnectionInputModifiedHandler(3, desk, 0);
    EXPECT_EQ(linksFrom(stage, 0), 1);

    dataOf(desk).receive.set(0, "H1@Hall");
    view.XdanteConnectionInputModifiedHandler(6, desk, 0);
    EXPECT_EQ(linksFrom(stage, 0), 0);
    EXPECT_EQ(feeds(desk, 0), (std::vector<std::pair<int, int>> { { 3, 0 } }));
    EXPECT_NE(view.XgetDanteInputLink(desk, 0), nullptr);

    dataOf(desk).receive.set(0, "");
    view.XdanteConnectionInputModifiedHandler(3, desk, 0);
    EXPECT_EQ(linksFrom(hall, 0), 0);
    EXPECT_TRUE(feeds(desk, 0).empty());
}

TEST_F(DanteConnectionViewTest, OnlyTheirEventsChangeLinks)
{
    auto* stage = add(1, "Stage", { "OLD" }, {});
    auto* desk = add(2, "Desk", {}, { "NEW@Stage" });
    ASSERT_EQ(linksFrom(stage, 0), 0);
    dataOf(stage).transmit.set(0, "NEW");

    // Every change type but 7 leaves the output alone; 3 and 6 are the input's.
    for (int type = 0; type <= 15; ++type)
    {
        const auto lines = capturedLog([&] {
            if (type <= 6)
                view.XdanteConnectionInputModifiedHandler(type, desk, 5);
            if (type != 7)
                view.XdanteConnectionOutputModifiedHandler(type, stage, 0);
        });
        const bool outputInvalid = type < 7;
        EXPECT_EQ(containsMessage(lines, "XDanteConnectionDetailContainer::XdanteConnectionOutputModifiedHandler: Invalid event type:"
                                             + std::to_string(type)),
                  outputInvalid)
            << type;
        EXPECT_EQ(linksFrom(stage, 0), 0) << type;
    }

    view.XdanteConnectionOutputModifiedHandler(7, stage, 0);
    EXPECT_EQ(linksFrom(stage, 0), 1);
    view.XdanteConnectionOutputModifiedHandler(7, stage, 0);
    EXPECT_EQ(linksFrom(stage, 0), 1) << "no second link for the same route";

    for (int type : { 7, -1 })
    {
        const auto lines = capturedLog([&] { view.XdanteConnectionInputModifiedHandler(type, desk, 0); });
        EXPECT_TRUE(containsMessage(lines, "XDanteConnectionDetailContainer::XdanteConnectionInputModifiedHandler: Invalid event type:"
                                               + std::to_string(type)));
    }
    const auto lines = capturedLog([&] { view.XdanteConnectionOutputModifiedHandler(16, stage, 0); });
    EXPECT_TRUE(containsMessage(lines, "XDanteConnectionDetailContainer::XdanteConnectionOutputModifiedHandler: Invalid event type:16"));
}

TEST_F(DanteConnectionViewTest, ChannelIndexesBeyondTheDevicesChannelsChangeNothing)
{
    auto* stage = add(1, "Stage", { "CH1" }, {});
    auto* desk = add(2, "Desk", {}, { "CH1@Stage" });
    view.XdanteConnectionInputModifiedHandler(3, desk, 7);
    view.XdanteConnectionInputModifiedHandler(3, desk, -1);
    view.XdanteConnectionOutputModifiedHandler(7, stage, 4);
    EXPECT_EQ(linksFrom(stage, 0), 1);
    EXPECT_EQ(view.XgetDanteInputLink(desk, 9), nullptr);
}
} // namespace

namespace
{
TEST_F(DanteConnectionViewTest, TheAddingLineGivesTheChannelCountsTheDeviceReports)
{
    // Counts the device reports without (yet) the names of those channels: the line gives the
    // counts, and nothing is linked through channels without names.
    auto* stage = add(1, "Stage", { "CH1" }, {}, {}, 4, -1);
    EXPECT_TRUE(containsMessage(lastLog, "Adding Device :Stage numIn:4 numOut:1"));
    add(3, "Rack", {}, {}, {}, 0, 6);
    EXPECT_TRUE(containsMessage(lastLog, "Adding Device :Rack numIn:0 numOut:6"));
    auto* desk = add(2, "Desk", {}, { "CH1@Stage" });
    EXPECT_TRUE(containsMessage(lastLog, "Adding Device :Desk numIn:1 numOut:0"));
    EXPECT_EQ(feeds(desk, 0), (Feeds { { 1, 0 } }));
    EXPECT_EQ(linksFrom(stage, 0), 1);
}

TEST_F(DanteConnectionViewTest, ThePointsOfAChannelAreFoundByIndexAndANullDeviceIsLoggedForInputs)
{
    auto* stage = add(1, "Stage", { "CH1", "CH2" }, { "X@Y" });
    const struct
    {
        bool input;
        XBaseDevice* device;
        int index;
        XIO* point;
        const char* line; // empty: nothing logged
    } cases[] = {
        { true, stage, 0, stage->XgetInputPoint(0), "" },
        { false, stage, 1, stage->XgetOutputPoint(1), "" },
        { true, stage, 1, nullptr, "" },
        { false, stage, 2, nullptr, "" },
        { false, stage, -1, nullptr, "" },
        { true, nullptr, 0, nullptr, "XDanteConnectionDetailContainer::xgetDanteInputIO: Invalid object type passed in!" },
        { false, nullptr, 0, nullptr, "" },
    };
    ASSERT_NE(stage->XgetOutputPoint(1), nullptr);

    for (const auto& c : cases)
    {
        XIO* found = nullptr;
        const auto lines = capturedLog([&] {
            found = c.input ? static_cast<XIO*>(view.xgetDanteInputObj(c.device, c.index))
                            : static_cast<XIO*>(view.xgetDanteOutputObj(c.device, c.index));
        });
        EXPECT_EQ(found, c.point) << c.input << " " << c.index;
        if (*c.line == '\0')
            EXPECT_TRUE(lines.empty()) << c.input << " " << c.index;
        else
            EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine(c.line) });
    }

    // Confirmations only look their point up: nothing is logged and no link changes.
    auto* desk = add(2, "Desk", {}, { "CH2@Stage" });
    for (int type : { 4, 5 })
        EXPECT_TRUE(capturedLog([&] { view.XdanteConnectionInputModifiedHandler(type, desk, 0); }).empty()) << type;
    for (int type : { 12, 14, 15 })
        EXPECT_TRUE(capturedLog([&] { view.XdanteConnectionOutputModifiedHandler(type, stage, 1); }).empty()) << type;
    EXPECT_EQ(feeds(desk, 0), (Feeds { { 1, 1 } }));
}
} // namespace
