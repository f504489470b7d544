// The older family's consoles: the module device base (mapping attributes, answers of the
// definition, Dante labels and channels) and the console that acts by its definition's compile
// type (queries, default children, DSP side, point labels, the pipeline's refusals).
#include "../model/ConnectivityTestSupport.h"
#include "CardDeviceTestSupport.h"
#include "DanteDeviceTestSupport.h"
#include "DesignDeviceRegistrySupport.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XQuorrelDevice.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "parameter/XPropertyData.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "design/XDravikControlDevice.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XPellanorDeviceProxy.h"
#include "../registry/RegistryTestSupport.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <map>

using namespace dravik::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
// One console definition per compile type, and one of none; IDs within the consoles' factory rows.
constexpr OrvaneObjectID C_noTypeID = 200000;
// Indexed by compile type number: entry 5 is the site master row, and a later test compares the
// index itself with XQuorrelDevice::CompileType_SiteMaster. Entry 0 is a filler and no object ID,
// so code that walks the types from 0 has to take C_noTypeID for it.
constexpr OrvaneObjectID C_typeID[7] = { 0, 200001, 200002, 200003, 200004, 200005, 200006 };
constexpr OrvaneObjectID C_undefinedID = 200238; // built as a console, no definition

// The tests below spell out figures taken from these rows, so a changed attribute changes their
// expectations too. In the first row the declared counts and the IO element differ: NUM_NET_IN is
// 3 while G_0_T_2_IN builds 2 points, and NUM_NET_OUT is 8 against 4 points. That shows which of
// the two a query answers from.
const char* const C_rows[] = {
    R"(<DEFINITION ID="200000" NAME="Q0" DESC="Console" MANUFACTURER="Maker" NUM_IN="2" NUM_OUT="2" NUM_NET_IN="3" NUM_NET_OUT="8"
         NUM_LOG_IN="5" NUM_LOG_OUT="6" NV_GUI="410001">
         <IO G_0_T_4_IN="2" G_0_T_4_OUT="2" G_0_T_2_IN="2" G_0_T_2_OUT="4" G_0_T_5_IN="3"/></DEFINITION>)",
    R"(<DEFINITION ID="200001" NAME="Q1" DESC="DSP console" COMPILE_TYPE="PELLANOR_DSP" DSP_D_TYPE="1">
         <IO G_0_T_4_IN="4" G_0_T_5_IN="2" G_0_T_4_OUT="1"/></DEFINITION>)",
    R"(<DEFINITION ID="200002" NAME="Q2" DESC="Touch console" COMPILE_TYPE="PELLANOR_TOUCH"/>)",
    R"(<DEFINITION ID="200003" NAME="Q3" DESC="Mini console" COMPILE_TYPE="PELLANOR_MINI"/>)",
    R"(<DEFINITION ID="200004" NAME="Q4" DESC="PC console" COMPILE_TYPE="PELLANOR_PC"/>)",
    R"(<DEFINITION ID="200005" NAME="Q5" DESC="Site master console" COMPILE_TYPE="PELLANOR_SITE_MANAGER"/>)",
    R"(<DEFINITION ID="200006" NAME="Q6" DESC="Control console" COMPILE_TYPE="DRAVIK_CONTROL"/>)",
    R"(<DEFINITION ID="200007" NAME="Q7" DESC="Console of another maker" MANUFACTURER="Unknown"/>)",
};
// This console has a definition, but its maker is the word "Unknown". That makes it answer maker
// and model from the typed attributes, as a console without a definition does.
constexpr OrvaneObjectID C_unknownMakerID = 200007;

// Expected messages are built from the literal table by number, so that they follow a rewording of
// the table and the tests check which literals are used and in what order.
juce::String literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// Holds the console definitions in the manager's library for the life of a test and hands out
// consoles made by the object factory. A test keeps plain pointers to them; the fixture owns them
// and deletes them in TearDown at the latest.
class ConsoleDeviceTest : public DesignDeviceRegistryTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the look-up and the engine objects, and the
        // definitions last, so that everything is in place before a test makes its first console.
        // A row that does not read fails the test and leaves a null entry in held, which does no
        // harm when the vector is cleared.
        DesignDeviceRegistryTest::SetUp();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        XregisterEngineObjects();
        for (const char* row : C_rows)
            held.push_back(heldDefinition<XPellanorDeviceDefinition>(OrvaneDefintionLibraryType_PellanorDevice, row));
    }
    void TearDown() override
    {
        // The reverse of SetUp. Members are destroyed after TearDown has returned, so without this
        // explicit clear the consoles would still exist when their definitions, the look-up and
        // the base fixture's objects are gone.
        consoles.clear();
        held.clear();
        XDefinitionLookup::XsetCurrent(nullptr);
        DesignDeviceRegistryTest::TearDown();
    }

    /** A console of that object ID made by the factory, mapped to the physical device given. */
    XQuorrelDevice* console(OrvaneObjectID id, XPhysicalDevice* physical = nullptr)
    {
        // The unique_ptr owns the new object until its type is known, so an object of the wrong
        // class is deleted on the early return. EXPECT is used here because an ASSERT cannot
        // return from a function that has a result; the caller then gets null.
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, physical));
        auto* typed = dynamic_cast<XQuorrelDevice*>(made.get());
        EXPECT_NE(typed, nullptr) << id;
        if (typed == nullptr)
            return nullptr;
        // Ownership leaves the unique_ptr here and ends up in consoles below, so the caller must
        // not delete the result.
        made.release();
        // As the design application lays a new console out.
        typed->XreConstructIOPointsFromDefinition();
        // The vector holds owning pointers, so when it grows the consoles stay where they are, and
        // a test may keep several results of console() side by side.
        consoles.emplace_back(typed);
        return typed;
    }

    // The position in the result is the connection index of that side, counted over all kinds of
    // points together. The tests rely on this when they pick a point by number. The points still
    // belong to the component.
    static std::vector<XIO*> points(const XConnectivityComponent& component, bool input)
    {
        std::vector<XIO*> result;
        const int count = input ? component.XgetNumberOfInputConnection() : component.XgetNumberOfOutputConnection();
        for (int i = 0; i < count; ++i)
            result.push_back(input ? component.XgetInputPoint(i) : component.XgetOutputPoint(i));
        return result;
    }

    /** The console's element as XupdateXML writes it. */
    std::string written(XQuorrelDevice& device)
    {
        const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("console", ".xml");
        {
            // The stream lives in a block of its own: its destructor flushes and closes the file,
            // and reading the file before that could miss text still in the buffer.
            juce::FileOutputStream stream(file);
            EXPECT_TRUE(device.XupdateXML(&stream, false, true, true));
        }
        const std::string text = file.loadFileAsString().toStdString();
        file.deleteFile();
        return text;
    }

    // Declared before consoles on purpose of order: members are destroyed in reverse, so the
    // consoles would go before their definitions even if TearDown had not cleared them.
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    // Deleted as a container deletes its children: each leaves its physical device first, whose
    // letters the message thread relays to it until then.
    std::vector<XOwnedObject<XQuorrelDevice>> consoles;
};

TEST_F(ConsoleDeviceTest, TheCompileTypeDecidesWhatTheConsoleIs)
{
    struct Case
    {
        OrvaneObjectID id;
        bool dsp, siteMaster;
    };
    // Type 1 is the DSP console and type 5 the site master. The other cases, including the console
    // without a definition, must be neither, so that both queries are checked for a false yes as
    // well.
    for (const Case& c : { Case { C_noTypeID, false, false }, Case { C_typeID[1], true, false }, Case { C_typeID[2], false, false },
                           Case { C_typeID[5], false, true }, Case { C_typeID[6], false, false }, Case { C_undefinedID, false, false } })
    {
        XQuorrelDevice* device = console(c.id);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->XisDSPDevice(), c.dsp) << c.id;
        EXPECT_EQ(device->XisSMDevice(), c.siteMaster) << c.id;
        // The row of C_noTypeID is the one that names NV_GUI. The other consoles answer the same
        // 410001, so a definition without the attribute, and a missing definition, fall back to
        // that object.
        EXPECT_EQ(device->XgetNetworkViewGUIObjectID(), 410001) << c.id;
    }
    EXPECT_EQ(console(C_undefinedID)->XgetDeviceVendor(), "Orvane");
    EXPECT_EQ(console(C_noTypeID)->XgetDeviceVendor(), "Maker");

    // A touch console answers the DSP side as no DSP device does.
    XQuorrelDevice* touch = console(C_typeID[2]);
    EXPECT_EQ(touch->XgetDSPModuleName(1), "");
    // Copying presets succeeds on a console without a DSP, whereas the import further down is
    // refused. Callers cannot read a true here as a sign that there are presets.
    EXPECT_TRUE(touch->XcopyPresetValues(0, 1));
    EXPECT_EQ(touch->Xget3rdPartyControlConfigCount(), 0);
    juce::String name("Volume");
    EXPECT_FALSE(touch->Xcheck3rdPartyControlConfigName(name));
    // The text starts as "kept" to show that the refused import replaces what the caller passed in
    // with its own reason, literal 140.
    juce::String message("kept");
    juce::File none;
    EXPECT_FALSE(touch->XimportSchematic(none, message));
    EXPECT_EQ(message, literal(140));
}

TEST_F(ConsoleDeviceTest, AConsoleTheFactoryMakesIsDrawnAt250By120AndMayStandInItsContainer)
{
    for (const OrvaneObjectID id : { C_noTypeID, C_typeID[1], C_typeID[2], C_typeID[3], C_typeID[4], C_typeID[5], C_typeID[6],
                                     C_undefinedID })
    {
        SCOPED_TRACE(id);
        // Made directly and not by console(), which would also lay out the points. The size
        // checked is therefore the one the factory gives on its own, before any later step could
        // change it. The unique_ptr deletes the console at the end of each turn.
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
        auto* device = dynamic_cast<XQuorrelDevice*>(made.get());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->XgetComponentWidth(), 250);
        EXPECT_EQ(device->XgetComponentHeight(), 120);
        // The mask may carry further bits, so the lowest one is singled out instead of comparing
        // the whole value.
        EXPECT_EQ(device->XgetAllowedContainerMask() & 1, 1);
    }

    // One loaded from a project is drawn as the file says.
    XQuorrelDevice* device = console(C_typeID[1]);
    const auto element = juce::parseXML(R"(<QUORREL_DEVICE X="5" Y="6" WIDTH="300" HEIGHT="90"/>)");
    ASSERT_TRUE(device->XloadXMLAttribute(element.get()));
    EXPECT_EQ(device->XgetComponentWidth(), 300);
    EXPECT_EQ(device->XgetComponentHeight(), 90);
}

TEST_F(ConsoleDeviceTest, TheMappingTravelsInTheElementAndALoadKeepsAnUnknownDevice)
{
    struct Case
    {
        const char* attributes;
        long long mapped;
        std::uint64_t control;
    };
    // A missing attribute and an ID of 0 both mean unmapped, while a negative ID is kept with its
    // sign. In the last case the low four bytes of the control ID are the four parts of the dotted
    // address in order, for example 0x14 for the final 20, and the top byte is 0x0F. Without an
    // address the whole value is 0.
    for (const Case& c : { Case { "", 0, 0 }, Case { R"(MAPPED_DEVICE_ID="0")", 0, 0 }, Case { R"(MAPPED_DEVICE_ID="-5")", -5, 0 },
                           Case { R"(MAPPED_DEVICE_ID="123456789" MAPPED_CONTROL_IP="192.168.1.20")", 123456789, 0x0F000000C0A80114ULL } })
    {
        const auto element = juce::parseXML(std::string("<QUORREL_DEVICE ") + c.attributes + "/>");
        ASSERT_NE(element, nullptr);
        XQuorrelDevice* device = console(C_noTypeID);
        ASSERT_TRUE(device->XloadXMLAttribute(element.get())) << c.attributes;
        ASSERT_TRUE(device->XloadXML(element.get())) << c.attributes;
        EXPECT_EQ(device->XgetMappedDeviceID(), c.mapped) << c.attributes;
        EXPECT_EQ(device->XgetControlMappedDeviceID(), c.control) << c.attributes;
        // No physical device with these IDs is present, so the pointer stays null although the ID
        // is kept. Saving the project again therefore does not lose the mapping. The load must not
        // mark the console as modified either.
        EXPECT_EQ(device->XgetMappedPhysicalDevice(), nullptr) << c.attributes;
        EXPECT_FALSE(device->XisModified()) << c.attributes;
    }

    XQuorrelDevice* device = console(C_noTypeID);
    const auto element = juce::parseXML(R"(<QUORREL_DEVICE MAPPED_DEVICE_ID="42" MAPPED_CONTROL_IP="10.0.0.7"/>)");
    ASSERT_TRUE(device->XloadXMLAttribute(element.get()));
    const std::string text = written(*device);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix. The element begins with a line break because it is written into an enclosing
    // document.
    EXPECT_EQ(text.rfind("\n<QUORREL_DEVICE", 0), 0u) << text;
    EXPECT_NE(text.find(R"( MAPPED_DEVICE_ID="42" MAPPED_CONTROL_IP="10.0.0.7")"), std::string::npos) << text;
    // The closing tag with its line break has 18 characters: 1 for the break, 2 for the opening
    // signs, 14 for the name and 1 for the end sign. A renamed element needs a new number here.
    EXPECT_EQ(text.substr(text.size() - 18), "\n</QUORREL_DEVICE>");
    // An unmapped console leaves both attributes out instead of writing zeros.
    EXPECT_EQ(written(*console(C_noTypeID)).find("MAPPED_"), std::string::npos);
}

TEST_F(ConsoleDeviceTest, OnlyAnOlderFamilyPhysicalDeviceGivesTheConsoleAFirmwareState)
{
    XPhysicalDevice* own = announce(0x001DC1000201ULL, "Stage");
    ASSERT_NE(dynamic_cast<XPellanorPhysicalDevice*>(own), nullptr);
    // The proxy announced last is at the back of the list, so it has to be fetched before another
    // device is announced. The outdated flags are set on this proxy, and the physical device is
    // asked through the console.
    XDeviceProxy* proxy = proxies.back().get();
    XRecordingDantePhysicalDevice dante;

    const struct
    {
        const char* name;
        XPhysicalDevice* physical;
        bool majorOutdated, minorOutdated;
        int status;
    } cases[] = {
        { "own family, current", own, false, false, 2 },
        { "own family, minor update", own, false, true, 1 },
        { "own family, below the minimum", own, true, false, 0 },
        { "Dante device", &dante, false, false, 0 },
        { "unmapped", nullptr, false, false, 0 },
    };
    // The cases share one proxy, and its flags stay set from one turn to the next. Both are
    // written every time, otherwise the minor flag of the second case would still be set in the
    // third. The answer 0 covers two situations: firmware below the minimum, and no older-family
    // device to ask.
    for (const auto& c : cases)
    {
        proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_FW_MAJOR_OUTDATED, c.majorOutdated);
        proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_FW_MINOR_OUTDATED, c.minorOutdated);
        XQuorrelDevice* device = console(C_noTypeID, c.physical);
        ASSERT_EQ(device->XgetMappedPhysicalDevice(), c.physical) << c.name;
        EXPECT_EQ(device->XgetPhysicalDeviceFirmwareStatus(), c.status) << c.name;
    }
}

TEST_F(ConsoleDeviceTest, PointsAndCountsComeFromTheConnectivityDefinition)
{
    XQuorrelDevice* device = console(C_noTypeID);
    // The points come from the IO element: 2 of type 4, 2 of type 2 and 3 of type 5 make 7 inputs;
    // 2 and 4 make 6 outputs.
    EXPECT_EQ(device->XgetNumberOfInputConnection(), 7);
    EXPECT_EQ(device->XgetNumberOfOutputConnection(), 6);

    struct Case
    {
        int type, behavior, count;
    };
    // The counts by kind come from the NUM_ attributes and not from the points built. Type 2
    // therefore answers 3 inputs and 8 outputs, although the console has 2 and 4 such points. A
    // kind the definition has no count for, and a behavior that is neither input nor output,
    // answer 0.
    for (const Case& c : { Case { 4, 0, 2 }, Case { 4, 1, 2 }, Case { 2, 0, 3 }, Case { 2, 1, 8 }, Case { 5, 0, 5 }, Case { 5, 1, 6 },
                           Case { 3, 0, 0 }, Case { 4, 2, 0 } })
        EXPECT_EQ(device->XgetNumIOPoints(static_cast<OrvaneIOType>(c.type), static_cast<OrvaneIOBehavior>(c.behavior)), c.count)
            << c.type << "/" << c.behavior;
    // Without a definition every kind answers as the device base does.
    EXPECT_EQ(console(C_undefinedID)->XgetNumIOPoints(static_cast<OrvaneIOType>(4), OrvaneIOBehavior_Input), 0);

    XBOMData record;
    bool added = false;
    juce::Array<XBOMData*> list;
    int primary = 0, secondary = 0;
    device->XfillBOMList(&record, false, added, list, true, primary, secondary);
    // The record holds its texts through pointers, so this check has to stop the test before the
    // maker is read through one.
    ASSERT_NE(record.m_manufacturer, nullptr);
    EXPECT_EQ(*record.m_manufacturer, "Maker");
    EXPECT_EQ(*record.m_modelDescription, "Console");
    EXPECT_FALSE(record.m_text.contains(" x ("));
}

TEST_F(ConsoleDeviceTest, DanteOutputLabelsMayNeitherBeEmptyNorRepeatAnother)
{
    XQuorrelDevice* device = console(C_noTypeID);
    const auto outputs = points(*device, false);
    std::vector<XIO*> dante;
    for (XIO* point : outputs)
        if (point->XisDanteNetworkAudioPoint())
            dante.push_back(point);
    // Four Dante outputs, from G_0_T_2_OUT="4". The assertion also guards the fixed indices used
    // below.
    ASSERT_EQ(dante.size(), 4u);
    dante[1]->XsetPointLabel("Stage L");

    struct Case
    {
        XIO* point;
        const char* label;
        bool accepted;
        juce::String message;
    };
    // A refused label comes with a reason: literal 224 for an empty one, literal 225 followed by
    // the label for one in use. The third case offers a point the label it already has, which must
    // not count as a repeat. Accepted labels leave the message empty.
    for (const Case& c : { Case { dante[0], "", false, literal(224) }, Case { dante[0], "Stage L", false, literal(225) + "Stage L" },
                           Case { dante[1], "Stage L", true, "" }, Case { dante[0], "Stage R", true, "" } })
    {
        juce::String label(c.label), message;
        EXPECT_EQ(device->XtriggerConnectivityComponentCheckLabelName(false, c.point, nullptr, label, message), c.accepted) << c.label;
        EXPECT_EQ(message, c.message) << c.label;
    }
}

TEST_F(ConsoleDeviceTest, ThePushLabelsTheDanteChannelsOfTheOutputsAndEmptiesTheRest)
{
    // The double keeps a list of the calls made on it as text, which the test compares. It offers
    // 8 transmit channels for the console's 4 Dante outputs, so channels 4 to 7 have no point.
    XRecordingDantePhysicalDevice physical;
    physical.outputs = 8;
    physical.inputs = 2;
    physical.txNames[0] = "Out 1";
    physical.txNames[3] = "Spare";
    XQuorrelDevice* device = console(C_noTypeID, &physical);
    ASSERT_EQ(device->XgetMappedPhysicalDevice(), &physical);

    std::vector<XIO*> dante;
    for (XIO* point : points(*device, false))
        if (point->XisDanteNetworkAudioPoint())
            dante.push_back(point);
    ASSERT_EQ(dante.size(), 4u);
    dante[0]->XsetPointLabel("Out 1"); // already the channel's name: not sent
    dante[1]->XsetPointLabel("Out 2");
    dante[2]->XsetPointLabel("Out 3");
    dante[3]->XsetPointLabel("");      // takes channel 3 but leaves its label

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    physical.calls.clear();
    // The qualified name skips the console's own override and runs the module device base's push
    // alone. That limits the test to the Dante channels, without the steps the override takes by
    // compile type.
    EXPECT_TRUE(device->XPellanorBaseDevice::XpushProjectToPhysicalDevice(pushed, false, true, message));
    std::vector<std::string> transmit;
    for (const auto& call : physical.calls)
        if (call.rfind("tx ", 0) == 0)
            transmit.push_back(call);
    // Traced by channel: 0 already has its name, 1 and 2 get theirs, 3 belongs to an output
    // without a label and keeps "Spare", and 4 to 7 belong to no output and are emptied. The
    // difference between 3 and the last four is whether a point takes the channel, not whether
    // there is a label.
    EXPECT_THAT(transmit, ElementsAre("tx 1 'Out 2'", "tx 2 'Out 3'", "tx 4 ''", "tx 5 ''", "tx 6 ''", "tx 7 ''"));

    // A device with fewer channels than the design has points is written within its channels.
    physical.outputs = 2;
    physical.calls.clear();
    EXPECT_TRUE(device->XPellanorBaseDevice::XpushProjectToPhysicalDevice(pushed, false, false, message));
    transmit.clear();
    for (const auto& call : physical.calls)
        if (call.rfind("tx ", 0) == 0)
            transmit.push_back(call);
    // With 2 channels left, channel 0 already has its name and channel 1 is written. The outputs
    // on channels 2 and 3 are passed over, and the empty message below shows that this is not
    // reported as an error.
    EXPECT_THAT(transmit, ElementsAre("tx 1 'Out 2'"));
    EXPECT_EQ(message, "");

    physical.calls.clear();
    OrvaneResultStatus status = OrvaneResultStatus_None;
    EXPECT_TRUE(device->XpushProjectPreProcessing(status, message));
    // The match is exact, so the preparation of a push mutes in ascending order and makes no other
    // call that the double records.
    EXPECT_THAT(physical.calls, ElementsAre("mute 0 on", "mute 1 on", "mute 2 on", "mute 3 on"));
}

TEST_F(ConsoleDeviceTest, ThePushNamesTheReceiveChannelsOfLabelledInputsAndLeavesTheOthersTheirNames)
{
    // Four receive channels face two Dante inputs, so channels 2 and 3 are taken by no input.
    // Channel 2 has a name all the same, to show that a push does not empty it. This differs from
    // the transmit side, where such channels lose their label.
    XRecordingDantePhysicalDevice physical;
    physical.inputs = 4;
    physical.rxNames[0] = "In 1";
    physical.rxNames[1] = "In 2";
    physical.rxNames[2] = "Same";
    XQuorrelDevice* device = console(C_noTypeID, &physical);
    ASSERT_EQ(device->XgetMappedPhysicalDevice(), &physical);

    std::vector<XIO*> dante;
    for (XIO* point : points(*device, true))
        if (point->XisDanteNetworkAudioPoint())
            dante.push_back(point);
    ASSERT_EQ(dante.size(), 2u);
    const struct
    {
        const char* first;
        const char* second;
        std::vector<std::string> named;
    } cases[] = {
        { "Vox", "", { "rx 0 'Vox'" } },     // the unlabelled input keeps "In 2"
        { "", "", {} },                       // neither channel is renamed to nothing
        { "In 1", "Keys", { "rx 1 'Keys'" } }, // a label equal to the name is not sent
    };
    for (const auto& c : cases)
    {
        // The console and its points are the same in every turn, so both labels are set again each
        // time, including the empty ones.
        dante[0]->XsetPointLabel(c.first);
        dante[1]->XsetPointLabel(c.second);
        juce::Array<XPhysicalDevice*> pushed;
        juce::String message;
        physical.calls.clear();
        EXPECT_TRUE(device->XPellanorBaseDevice::XpushProjectToPhysicalDevice(pushed, false, false, message));
        // The recorded calls are sorted into namings and subscriptions, because a missing label
        // holds back the first but not the second. Calls of other kinds are ignored.
        std::vector<std::string> named, subscriptions;
        for (const auto& call : physical.calls)
            if (call.rfind("rx ", 0) == 0)
                named.push_back(call);
            else if (call.rfind("clear ", 0) == 0 || call.rfind("connect ", 0) == 0)
                subscriptions.push_back(call);
        EXPECT_EQ(named, c.named) << c.first << "/" << c.second;
        // Unlabelled or not, every input's channel follows the diagram (no cable: cleared),
        // and so does every channel no input takes.
        EXPECT_THAT(subscriptions, ElementsAre("clear 0", "clear 1", "clear 2", "clear 3")) << c.first << "/" << c.second;
    }
}

TEST_F(ConsoleDeviceTest, WithoutADefinitionEveryPipelineStepReportsItsCode)
{
    // The console is mapped to an announced device and connected, so that the refusals below can
    // only come from the missing definition and not from the mapping.
    XPhysicalDevice* physical = announce(0x001DC1000101ULL, "Stage");
    ASSERT_NE(physical, nullptr);
    XQuorrelDevice* device = console(C_undefinedID, physical);
    ASSERT_TRUE(device->XisDeviceMappedAndConnected());
    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = false, online = false;
    juce::String target, message;
    // These variables are outputs of the compile, passed by reference. Message and status are
    // reset before each further step, so that a value left by the step before cannot satisfy the
    // next check.
    auto change = OrvaneDSPNetlistModifiedType_NotCompared;
    auto status = OrvaneResultStatus_None;

    EXPECT_FALSE(device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
    // The three letters name the step, COM, VAL or PSH, so a user's report tells where the
    // pipeline stopped. A save and a compile also set the error status; a push has the message
    // alone.
    EXPECT_EQ(message, "Internal Error. Code=COM0001\n");
    EXPECT_EQ(status, OrvaneResultStatus_Error);

    message.clear();
    status = OrvaneResultStatus_None;
    EXPECT_FALSE(device->XvalidateDeviceForSave(status, message));
    EXPECT_EQ(message, "Internal Error. Code=VAL0001\n");
    EXPECT_EQ(status, OrvaneResultStatus_Error);

    message.clear();
    juce::Array<XPhysicalDevice*> pushed;
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, false, message));
    EXPECT_EQ(message, "Internal Error. Code=PSH0001\n");

    // A console of a definition but in no project cannot compile either.
    message.clear();
    EXPECT_FALSE(console(C_typeID[6], physical)->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change,
                                                                 message, status));
    EXPECT_EQ(message, "Internal Error. Code=COM0001\n");
}

TEST_F(ConsoleDeviceTest, AnUnmappedConsoleCompilesToNoPushAndItsPushFails)
{
    XQuorrelDevice* device = console(C_typeID[2]);
    device->XsetName("Lobby panel");
    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    // Starts as true, because the compile has to switch it off itself: an unmapped console
    // compiles successfully, with a warning status and no message, and merely has nothing to push
    // to.
    bool push = true, online = false;
    juce::String target, message;
    auto change = OrvaneDSPNetlistModifiedType_NotCompared;
    auto status = OrvaneResultStatus_None;
    EXPECT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
    EXPECT_FALSE(push);
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, "");

    juce::Array<XPhysicalDevice*> pushed;
    // A push of the same console is a failure, unlike its compile, and its message names the
    // console between two literals. The list of pushed devices must stay empty, so that nothing is
    // done for it afterwards.
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, false, message));
    EXPECT_EQ(message, literal(12) + "Lobby panel" + literal(15) + "\n");
    EXPECT_TRUE(pushed.isEmpty());
}

TEST_F(ConsoleDeviceTest, DefaultChildrenFollowTheCompileType)
{
    XQuorrelDevice* touch = console(C_typeID[2]);
    ASSERT_TRUE(touch->XcreateDefaultChild());
    ASSERT_EQ(touch->XgetAllChildrenArray().size(), 1);
    EXPECT_EQ(touch->XgetAllChildrenArray()[0]->XgetObjectID(), 130013);
    EXPECT_EQ(dynamic_cast<XNamedComponent*>(touch->XgetAllChildrenArray()[0])->XgetComponentName(), "Page 1");

    XQuorrelDevice* siteMaster = console(C_typeID[5]);
    ASSERT_TRUE(siteMaster->XcreateDefaultChild());
    std::vector<OrvaneObjectID> kinds;
    for (auto* child : siteMaster->XgetAllChildrenArray())
        kinds.push_back(child->XgetObjectID());
    // The order matters as well as the kinds, because the two checks below find the web server
    // container as the first child and the schedule container as the third.
    EXPECT_THAT(kinds, ElementsAre(130014, 130016, 130017));
    EXPECT_EQ(siteMaster->XgetWebServerContainer(), siteMaster->XgetAllChildrenArray()[0]);
    EXPECT_EQ(siteMaster->XgetScheduleContainer(), siteMaster->XgetAllChildrenArray()[2]);

    // No template for the DSP console's schematic: nothing is added.
    XQuorrelDevice* dsp = console(C_typeID[1]);
    EXPECT_FALSE(dsp->XcreateDefaultChild());
    EXPECT_TRUE(dsp->XgetAllChildrenArray().isEmpty());
    EXPECT_FALSE(console(C_undefinedID)->XcreateDefaultChild());
}

TEST_F(ConsoleDeviceTest, APointLabelChangeReachesThePointOfItsKind)
{
    XQuorrelDevice* dsp = console(C_typeID[1]);
    const auto inputs = points(*dsp, true); // four audio inputs, then two logic inputs
    ASSERT_EQ(inputs.size(), 6u);

    // By kind: the third audio input.
    XIO probe;
    probe.XgetIOIDPtr()->m_ioType = static_cast<OrvaneIOType>(4);
    probe.XgetIOIDPtr()->m_ioBehavior = OrvaneIOBehavior_Input;
    probe.XgetIOIDPtr()->m_pointIndex = 2;
    juce::String label("Lectern");
    EXPECT_TRUE(dsp->XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, true, label));
    EXPECT_EQ(inputs[2]->XgetPointLabel(), "Lectern");

    // Logic input 1 by kind is the sixth input; without the flag index 1 is the second input.
    probe.XgetIOIDPtr()->m_ioType = static_cast<OrvaneIOType>(5);
    // The same index leads to two different points. Counted within the logic inputs, index 1 lies
    // behind the four audio inputs at 4 + 1 = 5; counted over all inputs it is the second audio
    // input.
    probe.XgetIOIDPtr()->m_pointIndex = 1;
    label = "Door";
    EXPECT_TRUE(dsp->XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, true, label));
    EXPECT_EQ(inputs[5]->XgetPointLabel(), "Door");
    label = "Mic 2";
    EXPECT_TRUE(dsp->XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, false, label));
    EXPECT_EQ(inputs[1]->XgetPointLabel(), "Mic 2");

    // The six inputs have the indices 0 to 5, so 6 is the first one out of range. It has to be
    // refused without touching a label.
    probe.XgetIOIDPtr()->m_pointIndex = 6;
    EXPECT_FALSE(dsp->XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, false, label));
    EXPECT_TRUE(dsp->XtriggerConnectivityComponentPostLabelChangeProcessing(false, inputs[0], nullptr, label));

    // Only a DSP console follows label changes.
    XQuorrelDevice* touch = console(C_typeID[2]);
    probe.XgetIOIDPtr()->m_pointIndex = 0;
    EXPECT_FALSE(touch->XtriggerConnectivityComponentLabelChange(false, &probe, nullptr, false, label));
    EXPECT_FALSE(touch->XtriggerConnectivityComponentPostLabelChangeProcessing(false, &probe, nullptr, label));
}

TEST_F(ConsoleDeviceTest, AnImportTakesOnlyADesignOfThePlainDSPType)
{
    XQuorrelDevice* dsp = console(C_typeID[1]);
    // The console takes the schematic over with XaddChild, hence the release. The plain pointer is
    // kept to tell later whether the child is still the same one.
    auto* current = make<XSchematicContainer>(130005, dsp).release();
    ASSERT_NE(current, nullptr);
    dsp->XaddChild(current);

    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("design", ".xml");
    {
        auto other = make<XSchematicContainer>(130005);
        ASSERT_NE(other, nullptr);
        // The design is saved with type 1, which is also the DSP_D_TYPE of the console's
        // definition. A comparison with the definition would let it pass, so the refusal shows
        // that the file's type is compared with 0.
        other->XsetDSPDeviceType(static_cast<OrvaneDSPType>(1), 1);
        ASSERT_TRUE(other->XsaveSchematicXML(file, true));
    }
    juce::String message;
    juce::File source(file);
    // The definition names DSP type 1, yet a console takes type 0 designs only.
    EXPECT_FALSE(dsp->XimportSchematic(source, message));
    EXPECT_EQ(message, literal(261));
    // A refused import has to leave the existing schematic in place, which calls for checking the
    // type before the old child is given up.
    ASSERT_EQ(dsp->XgetAllChildrenArray().size(), 1);
    EXPECT_EQ(dsp->XgetAllChildrenArray()[0], current);

    {
        auto plain = make<XSchematicContainer>(130005);
        plain->XsetDSPDeviceType(static_cast<OrvaneDSPType>(0), 1);
        // The same file is written again, now with type 0, so that the second import differs from
        // the first in the type of the design alone.
        ASSERT_TRUE(plain->XsaveSchematicXML(file, true));
    }
    message.clear();
    EXPECT_TRUE(dsp->XimportSchematic(source, message));
    ASSERT_EQ(dsp->XgetAllChildrenArray().size(), 1);
    auto* imported = dynamic_cast<XSchematicContainer*>(dsp->XgetAllChildrenArray()[0]);
    ASSERT_NE(imported, nullptr);
    // The import replaces the schematic instead of adding a second one. From here on the old
    // pointer may be compared but not followed, since the console no longer holds that child.
    EXPECT_NE(imported, current);
    // The physical IO update gave the imported schematic the definition's DSP type and figures.
    EXPECT_EQ(static_cast<int>(imported->XgetDSPDeviceType()), 1);
    file.deleteFile();
}
TEST_F(ConsoleDeviceTest, AControlPanelConsoleIsPushedAsAControlDeviceFileWithoutDrivers)
{
    auto* identity = new XPellanorDeviceID();
    identity->XsetDeviceID(42);
    identity->XsetDeviceName("Engine");
    identity->XsetDeviceModelName("DRAVIK_CONTROL_SYSTEM");
    // Both go under the message-thread lock: the message thread relays the proxy's letters.
    auto proxy = makeMessageLocked<XRecordingProxy<XDravikControlDeviceProxy>>(identity);
    proxy->XsetDeviceDefinitionCache(definitionFor("DRAVIK_CONTROL_SYSTEM"));
    auto physical = makeMessageLocked<XDravikControlPhysicalDevice>(proxy.get());

    std::unique_ptr<XBaseObject> document(XBaseObject::XcreateObject(130001, nullptr, nullptr));
    auto* project = dynamic_cast<XProjectContainer*>(document.get());
    ASSERT_NE(project, nullptr);
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(C_typeID[6], project, physical.get()));
    auto* device = dynamic_cast<XQuorrelDevice*>(made.get());
    ASSERT_NE(device, nullptr);
    // This console goes into a project, since a console outside one does not compile. Creating it
    // with the project as parent does not add it; that happens here, and the project owns it from
    // now on. For that reason it is not made by console(), which would keep it as its own.
    project->XaddChild(made.release());
    device->XsetName("Foyer");
    ASSERT_TRUE(device->XcreateDefaultChild());
    ASSERT_TRUE(device->XisDeviceMappedAndConnected());

    // A push before any compile has nothing to hand over.
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_FALSE(device->XpushProjectToPhysicalDevice(pushed, false, false, message));
    EXPECT_EQ(message, literal(68) + "Foyer\n");
    // The refused push must stop before the device hears of it: no command may have reached the
    // proxy.
    EXPECT_TRUE(proxy->commands.empty());

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = false, online = true;
    juce::String target;
    auto change = OrvaneDSPNetlistModifiedType_NotCompared;
    auto status = OrvaneResultStatus_None;
    message.clear();
    // The compile builds the panel configuration and keeps it in the console until a push collects
    // it. It also names the mapped device as target and asks for a push. There is no netlist to
    // compare on this type, so the change value stays as it was.
    ASSERT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status)) << message;
    EXPECT_TRUE(push);
    EXPECT_EQ(target, "Engine");
    EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_NotCompared);
    ASSERT_NE(device->XgetPanelConfig(), nullptr);

    ASSERT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, false, message)) << message;
    EXPECT_EQ(pushed, juce::Array<XPhysicalDevice*>({ physical.get() }));
    ASSERT_EQ(proxy->commands.size(), 1u);
    EXPECT_EQ(proxy->commands.back().number, XProxyCommand_LoadControlPanelConfig);
    // The command carries the configuration as an object inside a juce::var, which holds a counted
    // reference. It therefore stays alive as long as the recorded command does, although the
    // console has already let go of it.
    auto* config = dynamic_cast<XPellanorPanelConfig*>(proxy->commands.back().arguments.at(0).getObject());
    ASSERT_NE(config, nullptr);
    unsigned int size = 0;
    const auto* bytes = config->XgetPanelConfigBuffer(&size);
    // The buffer comes with a separate size, so the text is built from both and does not rely on a
    // terminating zero.
    const std::string file(reinterpret_cast<const char*>(bytes), size);
    // The console under the control device's tag, with its page, in a file of XML type 3.
    EXPECT_THAT(file, HasSubstr("XML_TYPE=\"3\""));
    EXPECT_THAT(file, HasSubstr("\n<DRAVIK_CONTROL_DEVICE"));
    EXPECT_THAT(file, HasSubstr("\n</DRAVIK_CONTROL_DEVICE>"));
    EXPECT_THAT(file, testing::Not(HasSubstr("QUORREL_DEVICE")));
    // The configuration travels in memory within the command, so no transfer file may be left on
    // disk for this device.
    EXPECT_FALSE(XPanelDeviceBase::XgetTransferFile(42, "DravikControlDevice.xml").exists());
    EXPECT_EQ(device->XgetPanelConfig(), nullptr) << "the push hands the configuration over";
    // Deletes the console together with its project while the physical device and the proxy still
    // exist. The pointers device and project must not be used after this.
    document.reset();
}
} // namespace

TEST_F(ConsoleDeviceTest, OnlyAConsoleConfiguredAsSiteMasterIsTheProjectsSiteMaster)
{
    for (int type = 0; type < 7; ++type)
    {
        // A new project for each type: with a shared one, the site master added at type 5 would
        // still be found when type 6 is checked.
        std::unique_ptr<XBaseObject> document(XBaseObject::XcreateObject(130001, nullptr, nullptr));
        auto* project = dynamic_cast<XProjectContainer*>(document.get());
        ASSERT_NE(project, nullptr);
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(type == 0 ? C_noTypeID : C_typeID[type], project, nullptr));
        ASSERT_NE(dynamic_cast<XQuorrelDevice*>(made.get()), nullptr) << type;
        project->XaddChild(made.release());
        EXPECT_EQ(project->XcheckSiteManagerDeviceExists(), type == XQuorrelDevice::CompileType_SiteMaster) << type;
    }
}

// ---- The module device base: editors, entries, the configuration address, the device's state -------

namespace
{
/** An editor of the design tool, standing in for the ones this program does not build: it
    keeps what it was made to edit and counts the editors alive. */
class XConsoleEditor : public XTestComponent
{
public:
    // The factory rows below pass the object to be edited as the argument. The editor does not own
    // it, so the object has to outlive the editor for as long as subject is read.
    explicit XConsoleEditor(XBaseObject* subject) : subject(subject) { ++alive; }
    ~XConsoleEditor() override { --alive; }
    XBaseObject* subject;
    // One count for the whole program, not set back between tests. A test has to compare it with
    // the value from before its own calls instead of with 0.
    static inline int alive = 0;
};

class ScopedConsoleEditorRows
{
public:
    // The rows below are a member with an initializer, so they are filled before this body runs
    // and hands them to the factory.
    ScopedConsoleEditorRows() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~ScopedConsoleEditorRows() { XObjectFactory::XremoveRows(rows); }

private:
    // The two numbers of a row are the first and the last object ID it covers: the second row
    // answers for both 220004 and 220005, the others for one ID each.
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XConsoleEditor, XBaseObject>(220001, 220001),
                                          XObjectFactory::XclassRowWithData<XConsoleEditor, XBaseObject>(220004, 220005),
                                          XObjectFactory::XclassRowWithData<XConsoleEditor, XBaseObject>(220011, 220011),
                                          XObjectFactory::XclassRowWithData<XConsoleEditor, XBaseObject>(220013, 220013) };
};
} // namespace

TEST_F(ConsoleDeviceTest, TheEditorsFollowTheKindOfTheFirstChildAndOneIsMadePerPage)
{
    ScopedConsoleEditorRows editorRows;
    // The first child decides. The web page case shows it: a touch page follows, which would have
    // an editor, but the web page in front makes the whole call fail. Panel type 0 goes with a
    // single editor and 1 with one editor per page.
    const struct
    {
        const char* what;
        std::vector<OrvaneObjectID> children;
        bool made;
        int panelType;
        OrvaneObjectID editor; // 0: none
    } cases[] = {
        { "schematic", { 130005 }, true, 0, 220001 },
        { "mini panel", { 130008 }, true, 0, 220005 },
        { "PC pages", { 130007, 130007 }, true, 1, 220004 },
        { "touch pages", { 130013, 130013 }, true, 1, 220011 },
        { "control panels", { 130020, 130020 }, true, 1, 220011 },
        { "a web page first", { 130015, 130013 }, false, 0, 0 },
        { "no child", {}, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XQuorrelDevice* device = console(C_noTypeID);
        std::vector<XBaseObject*> children;
        for (const OrvaneObjectID id : c.children)
        {
            XBaseObject* child = XBaseObject::XcreateObject(id, device, nullptr);
            ASSERT_NE(child, nullptr) << id;
            if (auto* named = dynamic_cast<XNamedComponent*>(child))
                named->XsetName("Child " + juce::String(static_cast<int>(children.size())));
            device->XaddChild(child);
            children.push_back(child);
        }
        // Pages of one kind: the list order changes, the display order stays, and the page
        // shown first is edited first.
        if (children.size() == 2 && c.children[0] == c.children[1])
            device->XmoveChildOrder(0, 1);

        // Starts at 7, which no case expects, so the call has to write the type itself. It does so
        // when it fails too, where 0 is expected.
        auto type = static_cast<OrvaneEditingPanelType>(7);
        juce::Array<XBaseObject*> editors;
        const auto lines = capturedLog([&] { EXPECT_EQ(device->XcreateObjectEditor(nullptr, type, editors), c.made); });
        EXPECT_EQ(static_cast<int>(type), c.panelType);
        std::vector<XBaseObject*> subjects;
        for (auto* editor : editors)
        {
            EXPECT_EQ(editor->XgetObjectID(), c.editor);
            // The editors belong to the caller, who deletes them. The subject is noted first,
            // because the comparison below needs it after the editor is gone.
            subjects.push_back(dynamic_cast<XConsoleEditor*>(editor)->subject);
            delete editor;
        }
        if (c.editor == 0)
        {
            EXPECT_TRUE(subjects.empty());
            EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XPellanorBaseDevice::XcreateObjectEditor: Not able to obtain child for device") });
        }
        else
        {
            // For pages the subjects must come in the order the children were added, although the
            // list order was swapped above. For the other kinds there is one editor, made for the
            // first child.
            EXPECT_EQ(subjects, c.panelType == 1 ? children : std::vector<XBaseObject*> { children[0] });
        }
    }
}

TEST_F(ConsoleDeviceTest, AChildsEditorIsThatOfItsKindAndIsNotKeptHere)
{
    ScopedConsoleEditorRows editorRows;
    XQuorrelDevice* device = console(C_noTypeID);
    std::map<OrvaneObjectID, XBaseObject*> children;
    // All kinds sit in one console together, behind a schematic as first child. Here the kind of
    // the child asked for decides, unlike the call for the whole device.
    for (const OrvaneObjectID id : { 130005, 130008, 130007, 130013, 130015, 130020, 130017 })
    {
        XBaseObject* child = XBaseObject::XcreateObject(id, device, nullptr);
        ASSERT_NE(child, nullptr) << id;
        device->XaddChild(child);
        children[id] = child;
    }
    // The count is compared before and after the six calls. It has to be the same, so an editor
    // made by a call must not outlive it when no designer is there to keep it.
    const int before = XConsoleEditor::alive;
    for (const OrvaneObjectID id : { 130005, 130008, 130007, 130013, 130015, 130020 })
        EXPECT_TRUE(device->XcreateObjectEditorForChild(nullptr, children[id])) << id;
    EXPECT_EQ(XConsoleEditor::alive, before) << "the editor belongs to the designer that asked";

    // A schedule has no editor of its own; an object of another device is no child.
    auto lines = capturedLog([&] { EXPECT_FALSE(device->XcreateObjectEditorForChild(nullptr, children[130017])); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XPellanorBaseDevice::XcreateObjectEditorForChild: Not able to obtain child for device") });
    XTestComponent stranger;
    lines = capturedLog([&] { EXPECT_FALSE(device->XcreateObjectEditorForChild(nullptr, &stranger)); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XPellanorBaseDevice->XcreateObjectEditorForChild: Child not found!") });
}

TEST_F(ConsoleDeviceTest, MakerAndModelComeFromTheDefinitionUnlessItsMakerIsUnknown)
{
    const auto element = juce::parseXML(R"(<QUORREL_DEVICE O_MANUFACTURER="Acme" O_MODEL="Desk 9"/>)");
    const auto plain = juce::parseXML(R"(<QUORREL_DEVICE O_MODEL="Desk 9"/>)");
    ASSERT_NE(element, nullptr);
    const struct
    {
        const char* what;
        OrvaneObjectID id;
        const juce::XmlElement* overrides;
        const char *maker, *model;
        bool editable;
    } cases[] = {
        { "a known maker", C_noTypeID, element.get(), "Maker", "Console", false },
        { "an unknown maker", C_unknownMakerID, element.get(), "Acme", "Desk 9", true },
        { "an unknown maker, no maker typed", C_unknownMakerID, plain.get(), "Unknown", "Desk 9", true },
        { "no definition", C_undefinedID, element.get(), "Acme", "Desk 9", true },
    };
    // The cases build up in steps. A known maker ignores the typed texts and locks both fields. An
    // unknown maker lets them through one by one: with a model but no maker typed, the model is
    // "Desk 9" while the maker stays "Unknown". Without a definition the typed texts are all there
    // is.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XQuorrelDevice* device = console(c.id);
        ASSERT_TRUE(device->XloadXMLAttribute(c.overrides));
        XPropertyDataList list;
        ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
        EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(20)).toString(), c.maker);
        EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(42)).toString(), c.model);
        EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(20))->XisEditable(), c.editable);
        EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(42))->XisEditable(), c.editable);
    }
}

TEST_F(ConsoleDeviceTest, AConfigurationAddressInUseNamesTheDeviceThatHasIt)
{
    XQuorrelDevice* device = console(C_noTypeID);
    const auto element = juce::parseXML(R"(<QUORREL_DEVICE NAME="Lobby" MAPPED_CONTROL_IP="10.0.0.7"/>)");
    ASSERT_TRUE(device->XloadXMLAttribute(element.get()));
    ASSERT_EQ(device->XgetComponentName(), "Lobby");

    juce::String message = "kept";
    // A free address returns false and leaves the caller's text alone; a true comes with the
    // message filled in.
    EXPECT_FALSE(device->XcheckConfigIPUsed("10.0.0.8", message));
    EXPECT_EQ(message, "kept");
    EXPECT_TRUE(device->XcheckConfigIPUsed("10.0.0.7", message));
    EXPECT_EQ(message, literal(233) + "10.0.0.7" + literal(234) + "Lobby" + literal(235));
    // The line above checks the literals used, this one the wording they add up to. A change to
    // one of these literals has to be repeated here.
    EXPECT_EQ(message, "Device Config IP address 10.0.0.7 is being used by device Lobby\n\nPlease enter another IP Address.");
}

TEST_F(ConsoleDeviceTest, FirmwareAndPasswordStateAreThoseOfAnOlderFamilyDevice)
{
    auto* identity = new XPellanorDeviceID();
    identity->XsetDeviceID(0x001DC1000201ULL);
    identity->XsetDeviceName("Desk");
    auto proxy = makeMessageLocked<XPellanorDeviceProxy>(identity);
    auto older = makeMessageLocked<XPellanorPhysicalDevice>(proxy.get());
    // This is the identity record the proxy itself holds. Changing it below is seen by the console
    // through its physical device, with no letter sent in between.
    auto* record = dynamic_cast<XPellanorDeviceID*>(proxy->XgetDeviceIDObj());
    ASSERT_NE(record, nullptr);
    XQuorrelDevice* device = console(C_noTypeID, older.get());
    ASSERT_EQ(device->XgetMappedPhysicalDevice(), older.get());

    // Firmware: major version below the model's 0, a minor update 1, current 2.
    const struct
    {
        bool major, minor;
        int status;
    } firmware[] = { { true, true, 0 }, { false, true, 1 }, { false, false, 2 } };
    // The first case sets both flags and expects 0, so an outdated major version outweighs a
    // pending minor update.
    for (const auto& f : firmware)
    {
        proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_FW_MAJOR_OUTDATED, f.major);
        proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_FW_MINOR_OUTDATED, f.minor);
        EXPECT_EQ(device->XgetPhysicalDeviceFirmwareStatus(), f.status) << f.major << f.minor;
    }

    // Password: none is valid; one the user has not typed is not.
    const struct
    {
        const char *reported, *typed;
        bool has, valid;
    } passwords[] = { { "", "", false, true }, { "1234", "", true, false }, { "1234", "9999", true, false }, { "1234", "1234", true, true } };
    // Validity is a comparison of the two texts. A device that reports no password is valid with
    // nothing typed, which is why has and valid differ in the first case; "1234" reported needs
    // exactly "1234" typed.
    for (const auto& p : passwords)
    {
        record->XsetDevicePassword(p.reported);
        record->XsetDeviceLocalPassword(p.typed);
        EXPECT_EQ(device->XisPhysicalDeviceHasPassword(), p.has) << p.reported << "/" << p.typed;
        EXPECT_EQ(device->XisPhysicalDevicePasswordValid(), p.valid) << p.reported << "/" << p.typed;
    }

    // Unmapped, or mapped to a device of another family: no firmware state, no password.
    class XOtherFamilyDevice : public XPhysicalDevice
    {
    public:
        XOtherFamilyDevice() : XPhysicalDevice(nullptr) {}
    } otherFamily;
    // The casts are needed because a braced list in a range loop must have a single element type,
    // and nullptr and the address of a derived class do not share one.
    for (XPhysicalDevice* other : { static_cast<XPhysicalDevice*>(nullptr), static_cast<XPhysicalDevice*>(&otherFamily) })
    {
        XQuorrelDevice* elsewhere = console(C_noTypeID, other);
        EXPECT_EQ(elsewhere->XgetPhysicalDeviceFirmwareStatus(), 0);
        EXPECT_FALSE(elsewhere->XisPhysicalDeviceHasPassword());
        // Not valid, although there is no password here either. The answer true for a device
        // without a password holds for the older family alone, so callers have to ask for a
        // mapping first.
        EXPECT_FALSE(elsewhere->XisPhysicalDevicePasswordValid());
    }
    // The physical devices are locals of this test and are gone before TearDown runs. The consoles
    // mapped to them are deleted here, while they can still leave those devices.
    consoles.clear();
}

TEST_F(ConsoleDeviceTest, TheDanteNamesAreReadBackIntoThePointsOfTheirChannels)
{
    XRecordingDantePhysicalDevice physical;
    physical.inputs = 4;  // receive channels
    physical.outputs = 8; // transmit channels
    // Names are filled in for 8 receive channels although the device has 4. Channel 5 thus has the
    // name "rx5", and the input set to it shows whether the count is respected.
    for (int i = 0; i < 8; ++i)
    {
        physical.rxNames[static_cast<size_t>(i)] = "rx" + juce::String(i);
        physical.txNames[static_cast<size_t>(i)] = "tx" + juce::String(i);
    }
    physical.txLabels[0] = "Main L";
    XQuorrelDevice* device = console(C_noTypeID, &physical);
    ASSERT_EQ(device->XgetMappedPhysicalDevice(), &physical);

    std::vector<XIO*> inputs, outputs;
    for (XIO* point : points(*device, true))
        if (point->XisDanteNetworkAudioPoint())
            inputs.push_back(point);
    for (XIO* point : points(*device, false))
        if (point->XisDanteNetworkAudioPoint())
            outputs.push_back(point);
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(outputs.size(), 4u);
    const int inputChannels[] = { 1, 5 };          // 5 lies beyond the four receive channels
    const int outputChannels[] = { 0, 1, 7, 9 };   // 9 beyond the eight transmit channels
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // The channel is set by hand so that it differs from the point's position. A read that
        // went by position would give the first input "rx0" instead of "rx1".
        inputs[i]->XsetPointDanteIndex(inputChannels[i]);
        inputs[i]->XsetPointLabel("in");
    }
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        outputs[i]->XsetPointDanteIndex(outputChannels[i]);
        outputs[i]->XsetPointLabel("out");
    }

    int inputCount = -1, outputCount = -1;
    // Both counts are the channels of the device, 4 and 8, and not the 2 and 4 points that could
    // take a name. A point whose channel lies beyond the count keeps its label.
    device->XupdateDanteIONamesFromPhysicalDevice(inputCount, outputCount);
    EXPECT_EQ(inputCount, 4);
    EXPECT_EQ(outputCount, 8);
    EXPECT_EQ(inputs[0]->XgetPointLabel(), "rx1");
    EXPECT_EQ(inputs[1]->XgetPointLabel(), "in");
    EXPECT_EQ(outputs[0]->XgetPointLabel(), "Main L") << "the label where the channel has one";
    EXPECT_EQ(outputs[1]->XgetPointLabel(), "tx1") << "else its name";
    EXPECT_EQ(outputs[2]->XgetPointLabel(), "tx7");
    EXPECT_EQ(outputs[3]->XgetPointLabel(), "out");

    // A console of no Dante device reads nothing and says so.
    XQuorrelDevice* plain = console(C_noTypeID);
    // The log level is global. It is set so that the warning is let through, and put back before
    // the checks so that later tests run with the level they expect.
    const XLogLevel level = XLogger::C_CurrentLogLevel;
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    inputCount = outputCount = -1;
    const auto lines = capturedLog([&] { plain->XupdateDanteIONamesFromPhysicalDevice(inputCount, outputCount); });
    XLogger::C_CurrentLogLevel = level;
    EXPECT_EQ(lines, (std::vector<LoggedLine> { { "WARNING", "XPellanorBaseDevice::XupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored" } }));
    // Still -1: for a console without a Dante device the counts are not written at all, so a
    // caller has to initialise them.
    EXPECT_EQ(inputCount, -1);
    EXPECT_EQ(outputCount, -1);
}
