// The Dante connection view: a device added to the view is linked to every other device whose
// transmit channel (name or label) its receive connections name, and the other way round; the
// change events of receive connections rebuild that input's links, those of transmit names add
// links; events outside their range are logged.
#include "../model/ConnectivityTestSupport.h"

#include "design/XBaseDevice.h"
#include "project/XDanteConnectionDetailContainer.h"
#include "registry/XPhysicalDevice.h"

using namespace dravik::test;

namespace
{
/** A physical device without a proxy with the Dante data a test gives it. */
class XDanteData : public XPhysicalDevice
{
public:
    XDanteData() : XPhysicalDevice(nullptr) {}
    juce::String XgetDanteDeviceName() const override { return name; }
    int XgetDanteNumOfInput() const override { return receive.size(); }
    int XgetDanteNumOfOutput() const override { return transmit.size(); }
    const juce::String* XgetDanteTransmitChannelNames() const override { return transmit.strings.getRawDataPointer(); }
    const juce::String* XgetDanteTransmitChannelLabels() const override { return labels.strings.getRawDataPointer(); }
    const juce::String* XgetDanteReceiveConnectionNames() const override { return receive.strings.getRawDataPointer(); }

    juce::String name;
    juce::StringArray transmit, labels, receive;
};

constexpr OrvaneObjectID C_testDanteDeviceID = 7100202;

const juce::String C_inputs[] = { "DD_IN" };
const juce::String C_outputs[] = { "DD_OUT" };
const juce::String C_inOuts[] = { "DD_INOUT" };

/** A design device with connection-detail points only. */
class XTestDanteDevice : public XFamilyDevice<XConnectivityComponent>
{
public:
    explicit XTestDanteDevice(XPhysicalDevice* device) : XFamilyDevice(device) {}
    void XobjectInitialize() override
    {
        XFamilyDevice::XobjectInitialize();
        xsetElementNameTables(C_inputs, C_outputs, C_inOuts, 1);
    }
};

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

    /** A device of that name with its transmit names (labels "L" + name) and receive connections. */
    XTestDanteDevice* add(unsigned short id, const char* name, std::vector<const char*> transmit, std::vector<const char*> receive,
                          std::vector<const char*> labels = {})
    {
        auto data = std::make_unique<XDanteData>();
        data->name = name;
        for (size_t k = 0; k < transmit.size(); ++k)
        {
            data->transmit.add(transmit[k]);
            data->labels.add(k < labels.size() ? labels[k] : "");
        }
        for (auto* connection : receive)
            data->receive.add(connection);

        std::string points;
        for (size_t j = 0; j < receive.size(); ++j)
            points += pointElement("DD_IN", 280013);
        for (size_t k = 0; k < transmit.size(); ++k)
            points += pointElement("DD_OUT", 280013, " IO=\"1\"");

        // Built with the view as parent, as a view's load builds its devices.
        auto* device = dynamic_cast<XTestDanteDevice*>(XBaseObject::XcreateObject(C_testDanteDeviceID, &view, data.get()));
        EXPECT_NE(device, nullptr);
        const auto xml = parsed("<DEVICE COMP_ID=\"" + std::to_string(id) + "\">" + points + "</DEVICE>");
        EXPECT_TRUE(device->XloadXML(xml.get()));
        physical.push_back(std::move(data));
        lastLog = capturedLog([&] { view.XaddChild(device); });
        return device;
    }

    XDanteData& dataOf(XTestDanteDevice* device) { return *dynamic_cast<XDanteData*>(device->XgetMappedPhysicalDevice()); }

    /** The (device, output) pairs that feed the input. */
    static std::vector<std::pair<int, int>> feeds(XTestDanteDevice* device, int input)
    {
        std::vector<std::pair<int, int>> result;
        if (auto* link = dynamic_cast<XLink*>(device->XgetInputPoint(input)->XgetInputLink()))
            result.emplace_back(link->XgetSourceCompID(), link->XgetSourceIndex());
        return result;
    }

    static int linksFrom(XTestDanteDevice* device, int output) { return device->XgetOutputPoint(output)->XgetOutputLinks().size(); }

    std::vector<XObjectFactoryRow> rows {
        XObjectFactory::XclassRowWithData<XTestDanteDevice, XPhysicalDevice>(C_testDanteDeviceID, C_testDanteDeviceID)
    };
    std::vector<std::unique_ptr<XDanteData>> physical;
    XDanteConnectionDetailContainer view;
    std::vector<LoggedLine> lastLog;
};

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
