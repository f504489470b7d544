// The system wiring diagram: cable texts in XML and through their properties, the Dante index
// of network-audio ports, the sources a device's network-audio, network-logic and
// network-control inputs are fed from (through their cables, only from a device and only from a
// port of the same kind), and the in-memory state of the Dante connection-detail ports.
#include "../model/ConnectivityTestSupport.h"
#include "JuceMessageLoop.h"

#include "design/XBaseDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "parameter/XPropertyData.h"
#include "registry/XPhysicalDevice.h"

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_testDeviceID = 7100201;

/** A device without a proxy whose Dante name is "Stage". */
class XStagePhysicalDevice : public XPhysicalDevice
{
public:
    // The null proxy is why the GPIO look-ups below give device ID 0; the Dante look-ups use only
    // the name from the override.
    XStagePhysicalDevice() : XPhysicalDevice(nullptr) {}
    juce::String XgetDanteDeviceName() const override { return "Stage"; }
};

// The factory builds XTestWiringDevice without arguments, so the physical device has to reach its
// constructor through a global.
XPhysicalDevice* g_stage = nullptr;

/** A design device with system ports, mapped to the Stage device. */
class XTestWiringDevice : public XFamilyDevice<XTestSystemBox>
{
public:
    // The global is read at the moment of construction. A device made before the fixture sets it
    // would be mapped to no physical device.
    XTestWiringDevice() : XFamilyDevice(g_stage) {}
};

// Provides the Stage device and a factory row for the test device, so that documents can be loaded
// in which a device and a plain system box stand side by side.
class SystemWiringTest : public ConnectivityTest
{
protected:
    SystemWiringTest()
    {
        // Set before the row is added: from then on the factory can make test devices, and each of
        // them reads the pointer. The members are initialised before this body, so stage already
        // exists.
        g_stage = stage.get();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~SystemWiringTest() override
    {
        // Undone in reverse order: first no new device can be made, then the pointer is cleared,
        // and only after this body is the Stage device itself destroyed.
        XObjectFactory::XremoveRows(rows);
        g_stage = nullptr;
    }

    std::unique_ptr<XStagePhysicalDevice> stage = std::make_unique<XStagePhysicalDevice>();
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestWiringDevice>(C_testDeviceID, C_testDeviceID) };
};

// IO="1" makes a port an output. Ports written without it in these tests are inputs, whose cable
// children are not read.
const std::string C_out = " IO=\"1\"";

TEST_F(SystemWiringTest, InputsFindTheirSourcesThroughTheirCables)
{
    // The four numbers of a link are source block, source output, destination block and
    // destination input. The network-audio cable 1, 0, 2, 0 runs from output 0 of block 1 to input
    // 0 of block 2; the other two join outputs 1 and 2 to inputs 1 and 2.
    const std::string source = pointElement("NA_OUT", 280002, C_out + " BLBL=\"Ch 1\"", linkElement("NA_LNK", 290002, 1, 0, 2, 0))
                               + pointElement("NL_OUT", 280003, C_out, linkElement("NL_LNK", 290003, 1, 1, 2, 1))
                               + pointElement("NC_OUT", 280007, C_out, linkElement("NC_LNK", 290007, 1, 2, 2, 2));
    // The plain system box feeds inputs 3 and 4 of the same sink with cables of the right kind.
    // That leaves the kind of owner as the only reason for finding no source there. Input 5 gets
    // no cable at all.
    const std::string box = pointElement("NA_OUT", 280002, C_out + " LBL=\"Box\"", linkElement("NA_LNK", 290002, 3, 0, 2, 3))
                            + pointElement("NL_OUT", 280003, C_out, linkElement("NL_LNK", 290003, 3, 1, 2, 4));
    const std::string sink = pointElement("NA_IN", 280002) + pointElement("NL_IN", 280003) + pointElement("NC_IN", 280007)
                             + pointElement("NA_IN", 280002) + pointElement("NL_IN", 280003) + pointElement("NC_IN", 280007);
    ASSERT_TRUE(load(documentElement(blockElement(C_testDeviceID, 1, " CH_OFFSET_DONE=\"TRUE\"", source)
                                     + blockElement(C_testDeviceID, 2, " CH_OFFSET_DONE=\"TRUE\"", sink)
                                     + blockElement(C_testSystemBoxID, 3, " CH_OFFSET_DONE=\"TRUE\"", box))));

    auto* from = block<XTestWiringDevice>(1);
    auto* to = block<XTestWiringDevice>(2);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // Different numbers, none of them 0, so a result names the port it came from and cannot be
    // mistaken for "no source".
    from->XgetOutputPoint(1)->XsetPointTypeIndex(5);
    from->XgetOutputPoint(2)->XsetPointTypeIndex(7);
    // This 9 must not turn up in any result: input 4 is fed from this port, yet the expected
    // answer is 0/0 because the box is no device.
    block<XTestSystemBox>(3)->XgetOutputPoint(1)->XsetPointTypeIndex(9);

    // What each port's look-up gives: the Dante source (device, channel) of a network-audio
    // port, the network GPIO source (device ID, point index) of a network-logic or
    // network-control port. The stand-in device has no proxy, so its device ID is 0; the point
    // index shows the source.
    struct Row
    {
        // The class of the port decides below which look-up is called and how its answer is
        // written: "device/channel" for network audio, "ID/index" for the other two.
        XIO* point;
        std::string source;
        const char* what;
    } rows[] = {
        { to->XgetInputPoint(0), "Stage/Ch 1", "the base label stands in for an empty label" },
        { to->XgetInputPoint(1), "0/5", "network logic from a device" },
        { to->XgetInputPoint(2), "0/7", "network control from a device" },
        { to->XgetInputPoint(3), "/", "a system component is no Dante source" },
        { to->XgetInputPoint(4), "0/0", "a system component is no GPIO source" },
        { to->XgetInputPoint(5), "0/0", "no cable" },
        { from->XgetOutputPoint(0), "/", "an output is fed by nothing, even with a cable" },
        { from->XgetOutputPoint(1), "0/0", "an output is fed by nothing, even with a cable" },
        { from->XgetOutputPoint(2), "0/0", "an output is fed by nothing, even with a cable" },
    };
    for (const auto& row : rows)
    {
        // The presets are values no row expects. An answer of "/" or "0/0" therefore shows that
        // the look-up clears its outputs when there is no source, and does not just leave them
        // alone.
        juce::String device = "x", channel = "x";
        unsigned long long id = 99;
        int index = 99;
        // The three classes are tried in turn, and a port of none of them would leave the presets
        // in place and fail the comparison.
        if (auto* audio = dynamic_cast<XSystemNetworkAudioIO*>(row.point))
            audio->XgetConnectedDanteSourceInfo(device, channel);
        else if (auto* logic = dynamic_cast<XSystemNetworkLogicIO*>(row.point))
            logic->XgetConnectedNetworkGPIOInfo(id, index);
        else if (auto* control = dynamic_cast<XSystemNetworkControlIO*>(row.point))
            control->XgetConnectedNetworkGPIOInfo(id, index);
        const std::string found = dynamic_cast<XSystemNetworkAudioIO*>(row.point) != nullptr
                                      ? (device + "/" + channel).toStdString()
                                      : std::to_string(id) + "/" + std::to_string(index);
        EXPECT_EQ(found, row.source) << row.what;
    }

    unsigned long long device = 99;
    int index = 99;
    // The same port gave 0/0 above when asked what feeds it. This call asks what it offers as a
    // source, and the answer is the index 5 set earlier.
    dynamic_cast<XSystemNetworkLogicIO*>(from->XgetOutputPoint(1))->XgetNetworkGPIOInfo(device, index);
    EXPECT_EQ(index, 5) << "as a source a port gives its own index";
}

TEST_F(SystemWiringTest, AnInputFedByACableOfAnotherKindFindsNoSource)
{
    // A network-audio cable ending at a network-logic input, a network-logic cable ending at a
    // network-control input: each input's look-up reads only a cable of its own kind.
    const std::string source = pointElement("NA_OUT", 280002, C_out + " LBL=\"Ch 1\"", linkElement("NA_LNK", 290002, 1, 0, 2, 1))
                               + pointElement("NL_OUT", 280003, C_out, linkElement("NL_LNK", 290003, 1, 1, 2, 2));
    const std::string sink = pointElement("NA_IN", 280002) + pointElement("NL_IN", 280003) + pointElement("NC_IN", 280007);
    ASSERT_TRUE(load(documentElement(blockElement(C_testDeviceID, 1, " CH_OFFSET_DONE=\"TRUE\"", source)
                                     + blockElement(C_testDeviceID, 2, " CH_OFFSET_DONE=\"TRUE\"", sink))));
    auto* from = block<XTestWiringDevice>(1);
    auto* to = block<XTestWiringDevice>(2);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // With 5 on the source, a look-up at the control input that followed the network-logic cable
    // would give 0/5, which differs clearly from the expected 0/0.
    from->XgetOutputPoint(1)->XsetPointTypeIndex(5);
    // Without these two checks the test could pass for the wrong reason, since an input with no
    // cable gives 0/0 as well.
    ASSERT_NE(dynamic_cast<const XSystemNetworkAudioLink*>(to->XgetInputPoint(1)->XgetInputLink()), nullptr);
    ASSERT_NE(dynamic_cast<const XSystemNetworkLogicLink*>(to->XgetInputPoint(2)->XgetInputLink()), nullptr);

    unsigned long long id = 99;
    int index = 99;
    dynamic_cast<XSystemNetworkLogicIO*>(to->XgetInputPoint(1))->XgetConnectedNetworkGPIOInfo(id, index);
    EXPECT_EQ(std::to_string(id) + "/" + std::to_string(index), "0/0");
    // Preset again, so that the zeros left by the first look-up cannot pass for the answer of the
    // second.
    id = 99;
    index = 99;
    dynamic_cast<XSystemNetworkControlIO*>(to->XgetInputPoint(2))->XgetConnectedNetworkGPIOInfo(id, index);
    EXPECT_EQ(std::to_string(id) + "/" + std::to_string(index), "0/0");
}

TEST_F(SystemWiringTest, CableTextsRoundTripEscapedAndOnlyWhenSet)
{
    // The attributes stand in the writer's order and with its escapes, because the saved text is
    // searched for this exact string.
    const std::string cable = "\n<SA_LNK DEF_ID=\"290004\" SRCID=\"1\" DSTID=\"2\" CABLE=\"C-1\" CABLE_TYPE=\"Cat6\" CABLE_LENGTH=\"12 m\" "
                              "CABLE_DESC=\"a &lt;b&gt; &amp; &quot;c&quot;\" CABLE_COLOR=\"DEFAULT\">\n</SA_LNK>";
    // The second cable leaves the same output and ends at input 1. It has no texts, and finding it
    // unchanged in the saved document shows that unset texts are left out and not written as empty
    // attributes.
    const std::string plain = linkElement("SA_LNK", 290004, 1, 0, 2, 1);
    const std::string text = documentElement(blockElement(C_testSystemBoxID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                                          pointElement("SA_OUT", 280004, " PT=\"4\" IO=\"1\"", cable + plain))
                                             + blockElement(C_testSystemBoxID, 2, " CH_OFFSET_DONE=\"TRUE\"",
                                                            pointElement("SA_IN", 280004, " PT=\"4\"") + pointElement("SA_IN", 280004, " PT=\"4\"")));
    ASSERT_TRUE(load(text));
    const auto saved = save();
    EXPECT_NE(saved.find(cable), std::string::npos) << saved;
    EXPECT_NE(saved.find(plain), std::string::npos) << saved;

    // Links keep the order of the file, so entry 0 is the cable with the texts.
    auto* link = dynamic_cast<XSystemLink*>(block<XTestSystemBox>(1)->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->XgetCableDescription(), "a <b> & \"c\"");
    EXPECT_EQ(link->XgetCableColourName(), "DEFAULT") << "a file's colour stays as read";

    // Setting the colour as a property turns "TransparentBlack" and "DEFAULT" into an empty name,
    // unlike loading it from a file. The "red" between them matters: without it the last case
    // would already find the name empty from the first.
    const struct
    {
        int id;
        const char* value;
        const char* colour;
    } edits[] = { { 41, "TransparentBlack", "" }, { 41, "red", "red" }, { 41, "DEFAULT", "" } };
    for (const auto& edit : edits)
    {
        juce::var value(edit.value);
        EXPECT_TRUE(link->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(edit.id), value));
        EXPECT_EQ(link->XgetCableColourName(), edit.colour) << edit.value;
    }
    juce::var value("x");
    // An ID the cable does not know is answered with false, so a caller can tell that nothing took
    // the value.
    EXPECT_FALSE(link->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(9999), value));
}

// The first flag of a property list tells whether the editor may change what the cable adds,
// as it tells the link's own entries.
TEST_F(SystemWiringTest, CableTextsAreEditableExactlyWhenTheFirstFlagIsSet)
{
    const std::string cable = "\n<SA_LNK DEF_ID=\"290004\" SRCID=\"1\" DSTID=\"2\" CABLE=\"C-1\" CABLE_TYPE=\"Cat6\" CABLE_LENGTH=\"12 m\" "
                              "CABLE_DESC=\"spare\" CABLE_COLOR=\"red\">\n</SA_LNK>";
    ASSERT_TRUE(load(documentElement(blockElement(C_testSystemBoxID, 1, " CH_OFFSET_DONE=\"TRUE\"",
                                                  pointElement("SA_OUT", 280004, " PT=\"4\" IO=\"1\"", cable))
                                     + blockElement(C_testSystemBoxID, 2, " CH_OFFSET_DONE=\"TRUE\"", pointElement("SA_IN", 280004, " PT=\"4\"")))));
    auto* link = dynamic_cast<XSystemLink*>(block<XTestSystemBox>(1)->XgetOutputPoint(0)->XgetOutputLinks()[0]);
    ASSERT_NE(link, nullptr);

    const std::pair<int, const char*> texts[] = { { 34, "C-1" }, { 38, "Cat6" }, { 39, "12 m" }, { 40, "spare" }, { 41, "red" } };
    // All four pairs of flags are tried, because with equal flags alone a mix-up of the first and
    // the second would go unnoticed.
    for (const bool first : { true, false })
        for (const bool second : { true, false })
        {
            XPropertyDataList list;
            ASSERT_TRUE(link->XloadPropertyAttributes(list, first, second));
            for (const auto& [id, text] : texts)
            {
                // Looked up first and checked for null, as the entry is dereferenced below; a
                // missing entry then ends the test and does not crash it.
                const auto* entry = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(id));
                ASSERT_NE(entry, nullptr) << id;
                EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(id)).toString(), text) << id;
                EXPECT_EQ(entry->XisEditable(), first) << id << " " << first << second;
            }
        }
}

TEST_F(SystemWiringTest, DanteIndexIsWrittenOnlyWhenNotZero)
{
    auto point = make<XSystemNetworkAudioIO>(280002);
    ASSERT_NE(point, nullptr);
    // Writes the port anew on each call, so the text always shows the index as it is at that
    // moment.
    const auto written = [&] { return writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, false, false, false); }).text; };
    // A new port has index 0, and the attribute is left out for it; 3 is the value that makes it
    // appear.
    EXPECT_EQ(written().find("DANTE_IDX"), std::string::npos);
    point->XsetPointDanteIndex(3);
    EXPECT_NE(written().find(" DANTE_IDX=\"3\""), std::string::npos) << written();

    auto xml = parsed(written());
    auto back = make<XSystemNetworkAudioIO>(280002);
    ASSERT_TRUE(back->XloadXML(xml.get()));
    EXPECT_EQ(back->XgetPointDanteIndex(), 3);
}

TEST_F(SystemWiringTest, OnlyTheConnectionDetailPortsAndCablesAreNotEditableFromTheStart)
{
    // Made by the factory, as a project load makes them; the flag is written with them.
    const struct
    {
        OrvaneObjectID id;
        bool editable;
    } cases[] = { { 280013, false }, { 290013, false }, { 280002, true }, { 290002, true }, { 280004, true }, { 290004, true } };
    for (const auto& c : cases)
    {
        // Made through the common base class, so one table can hold ports and cables together.
        auto made = make<XComponent>(c.id);
        ASSERT_NE(made, nullptr) << c.id;
        EXPECT_EQ(made->XisEditable(), c.editable) << c.id;
        const std::string text = writtenBy([&](juce::FileOutputStream* s) { return made->XupdateXML(s, false, false, false); }).text;
        // Checked in both directions: the attribute must be present for the two detail objects and
        // absent for the other four.
        EXPECT_EQ(text.find(" NON_EDITABLE=\"TRUE\"") != std::string::npos, ! c.editable) << c.id << text;
    }

    // A detail port read back from its element stays as it was written.
    auto point = make<XSystemDanteConnectionDetailIO>(280013);
    ASSERT_NE(point, nullptr);
    auto xml = parsed(writtenBy([&](juce::FileOutputStream* s) { return point->XupdateXML(s, false, false, false); }).text);
    auto back = make<XSystemDanteConnectionDetailIO>(280013);
    ASSERT_TRUE(back->XloadXML(xml.get()));
    EXPECT_FALSE(back->XisEditable());
}

TEST_F(SystemWiringTest, ConnectionDetailPortsKeepTheirStateInMemoryAndRefuseCopies)
{
    // Declared before the ports, so it is destroyed after them; the ports' change messages need a
    // message loop to exist while they live.
    const JuceMessageLoop loop;
    auto point = make<XSystemDanteConnectionDetailIO>(280013);
    ASSERT_NE(point, nullptr);
    // -1 stands for "no pending link", which is why clearing must bring back -1 and not 0, a
    // possible position.
    EXPECT_EQ(point->XgetPendingLinkIndicatorPosX(), -1);
    point->XsetPendingLinkIndicator(40);
    EXPECT_EQ(point->XgetPendingLinkIndicatorPosX(), 40);
    point->XclearPendingLinkIndicator();
    EXPECT_EQ(point->XgetPendingLinkIndicatorPosX(), -1);
    point->XsetConnectionReadyHighlight(true);
    point->XsetConnectionReadyHighlight(true);
    EXPECT_TRUE(point->XisReadyHighlight());

    auto copy = make<XSystemDanteConnectionDetailIO>(280013);
    point->XsetPointLabel("In 1");
    // The label is set just before, so that a copy that went ahead would show. The refusal has two
    // parts: the log line, and a target that did not take the label.
    const auto lines = capturedLog([&] { point->XobjectClone(copy.get(), true); });
    EXPECT_TRUE(containsMessage(lines, "XSystemDanteConnectionDetailIO::XobjectClone: Does NOT support object clone for Dante Connection Detail IO!"));
    EXPECT_NE(copy->XgetPointLabel(), "In 1");
}

TEST_F(SystemWiringTest, ADetailPortTellsItsListenersOncePerHighlightChange)
{
    const JuceMessageLoop loop;
    auto point = make<XSystemDanteConnectionDetailIO>(280013);
    ASSERT_NE(point, nullptr);
    CountingListener listener;
    ChangeMessageSettler messages;
    {
        // JUCE wants listeners added on the message thread or with that thread locked. The inner
        // block releases the lock before the steps below start waiting for messages to be
        // delivered.
        const XMessageThreadLock lock(nullptr);
        point->addChangeListener(&listener);
    }

    // Each step is settled before the next, so that a message of one step cannot be merged
    // into that of another: the count is the number of changes told.
    const struct
    {
        // The port starts without highlight, so setting false tells nothing. After that only a
        // real change counts: true gives 1, true again stays at 1, false gives 2, and the last
        // true gives 3.
        bool highlight;
        int told;
    } steps[] = { { false, 0 }, { true, 1 }, { true, 1 }, { false, 2 }, { false, 2 }, { true, 3 } };
    for (const auto& step : steps)
    {
        point->XsetConnectionReadyHighlight(step.highlight);
        ASSERT_TRUE(messages.settle());
        EXPECT_EQ(listener.count, step.told) << "after setting " << step.highlight;
        EXPECT_EQ(point->XisReadyHighlight(), step.highlight);
    }

    // The port holds only a pointer to the listener, and the listener, declared later, is
    // destroyed first. It therefore has to be removed before the test ends, again under the lock.
    const XMessageThreadLock lock(nullptr);
    point->removeChangeListener(&listener);
}
} // namespace

namespace
{
TEST_F(SystemWiringTest, AConnectionDetailCableRefusesCopiesAndTellsEveryStateItIsGiven)
{
    const JuceMessageLoop loop;
    // Writes the attributes alone, without an element around them, so two cables can be compared
    // by their whole written state.
    const auto attributes = [](XBaseObject& cable) {
        return writtenBy([&](juce::FileOutputStream* s) { return cable.XupdateXMLAttribute(s, false, false); }).text;
    };
    // A plain cable copies its texts and ends; the detail cable copies nothing.
    const struct
    {
        OrvaneObjectID id;
        const char* element;
        bool copied;
    } cases[] = { { 290004, "SA_LNK", true }, { 290013, "DD_LNK", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Both kinds are handled through the base class, so XobjectClone has to reach the detail
        // cable's own refusal through a virtual call.
        auto source = make<XSystemLink>(c.id);
        auto target = make<XSystemLink>(c.id);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        const auto xml = parsed(std::string("<") + c.element + " DEF_ID=\"" + std::to_string(c.id)
                                + "\" SRCID=\"1\" DSTID=\"2\" SRCIDX=\"3\" CABLE=\"C-9\" CABLE_TYPE=\"Cat6\"/>");
        ASSERT_TRUE(source->XloadXMLAttribute(xml.get()));
        // Taken before the clone: for the detail cable the target must be exactly as it was, ends
        // included, and the cable ID alone would not show that.
        const auto before = attributes(*target);
        const auto lines = capturedLog([&] { source->XobjectClone(target.get(), true); });
        EXPECT_EQ(target->XgetCableID(), c.copied ? "C-9" : "");
        EXPECT_EQ(attributes(*target) == before, ! c.copied) << attributes(*target);
        EXPECT_EQ(containsMessage(lines, "XSystemDanteConnectionDetailLink::XobjectClone: Does NOT support object clone for Dante "
                                         "Connection Detail Link!"),
                  ! c.copied);
    }

    // The state lives in memory only and every setting is told, the same state again too.
    auto cable = make<XSystemDanteConnectionDetailLink>(290013);
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->XgetLinkConnectionState(), 0);
    CountingListener listener;
    ChangeMessageSettler messages;
    {
        const XMessageThreadLock lock(nullptr);
        cable->addChangeListener(&listener);
    }
    // Setting 2 twice is told twice, so the count goes 1, 2, 3. This differs from the port's
    // highlight, where a repeated value stays silent; a check for equal values added here would
    // break the second step.
    const struct
    {
        int state;
        int told;
    } steps[] = { { 2, 1 }, { 2, 2 }, { 0, 3 } };
    for (const auto& step : steps)
    {
        cable->XsetLinkConnectionState(step.state);
        ASSERT_TRUE(messages.settle());
        EXPECT_EQ(listener.count, step.told) << step.state;
        EXPECT_EQ(cable->XgetLinkConnectionState(), step.state);
    }
    // The state is 0 at this point. Writing again after setting 5 must give the same text, so a
    // saved project does not carry the connection state.
    const auto written = attributes(*cable);
    cable->XsetLinkConnectionState(5);
    EXPECT_EQ(attributes(*cable), written) << "the state is not written";
    // Setting 5 has sent one more message. It is settled before the lock is taken and the listener
    // removed, so nothing is still on its way at the end.
    ASSERT_TRUE(messages.settle());
    const XMessageThreadLock lock(nullptr);
    cable->removeChangeListener(&listener);
}
} // namespace
