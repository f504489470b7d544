// The IO modules and the card modules of a DSP schematic: their kinds and counts, the fixed IO
// buffers and names of the cards, the values they reset in the system modules, their XML, and
// the label rules and hand-over of both.
#include "DSPBlockTestSupport.h"

#include "compilable/XDSPIOModuleComponent.h"
#include "compilable/XDSPPhysicalIOCardComponent.h"
#include "foundation/XLiteral.h"

#include <gmock/gmock.h>

#include <tuple>

using namespace dravik::test;

namespace
{
constexpr OrvaneDefintionLibraryType C_dspLibrary = OrvaneDefintionLibraryType_DSPModule;

/** A DSP module definition of the DSP module library. */
std::unique_ptr<XObjectDefinition> dspDefinition(OrvaneObjectID id, const std::string& attributes, const std::string& io,
                                                 const std::string& parameters = "")
{
    // The number after T in an IO attribute is the point type, as in G_1_T_14_IN, whose input
    // reports type 14. The G_1 points are repeated for each group, while G_0 stands for points the
    // block has once.
    const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"IO" + std::to_string(id) + "\" "
                                + attributes + "><IO " + io + "/>" + parameters + "</DEFINITION>");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    // XloadXML returns the ID it read. Comparing it here catches a malformed fixture string at its
    // source and not later in some unrelated test.
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
    return definition;
}

/** Label changes that reach the device: IO type, behaviour, index and label of each. */
using Handed = std::tuple<int, int, int, std::string>;

/** Stands for the device above the modules: records the labels handed to it. */
class XRecordingDevice : public XTestDocument
{
public:
    // Notes what a module passes up instead of relabelling anything. The type, behaviour and index
    // together name the device's point, so the tests can check the whole address. A component that
    // is not an XIO leaves no entry, which would show as a list that is too short.
    bool XtriggerConnectivityComponentLabelChange(bool, XComponent* component, XComponent*, bool byType,
                                                  juce::String& label) override
    {
        const auto* point = dynamic_cast<XIO*>(component);
        EXPECT_TRUE(byType);
        if (point != nullptr)
            handed.emplace_back(point->XgetPointType(), static_cast<int>(point->XgetPointBehavior()), point->XgetPointIndex(),
                                label.toStdString());
        // Reports success, so that a module handing on the result of the device also returns true.
        return true;
    }

    std::vector<Handed> handed;
};

// Registers a small set of definitions as members, so each test starts with them in the library
// and they are gone when it ends. IDs that are missing here, such as 73, are used on purpose to
// see how a module behaves without a definition.
class DSPIOModuleTest : public DSPBlockTest
{
protected:
    template <class Module>
    std::unique_ptr<Module> module(OrvaneObjectID id, XBaseObject* parent = nullptr)
    {
        auto made = make<Module>(id, parent);
        EXPECT_NE(made, nullptr) << id;
        // The device type is set for each module made here because what a module offers depends on
        // it, as the group count properties do. A test for another platform sets its own type
        // afterwards.
        if (made != nullptr)
            made->XsetDSPDeviceType(OrvaneDSPType_Dravik);
        return made;
    }

    /** A point's label changed as the editor changes it. */
    static bool relabel(XIO* point, const juce::String& label)
    {
        juce::var value(label);
        return point != nullptr && point->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(0), value);
    }

    // IO modules: an audio source (outputs), an audio sink (inputs), a Dante sink with an
    // audio input per group and one logic input.
    ScopedDefinition audioIn { C_dspLibrary, 3, dspDefinition(3, "IS_SIGNAL_SOURCE=\"TRUE\"", "G_2_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\"") };
    ScopedDefinition audioOut { C_dspLibrary, 4, dspDefinition(4, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    // The one logic input comes before the audio inputs, so with three groups the block has inputs
    // 0 to 3 and its first audio input is input 1.
    ScopedDefinition danteOut { C_dspLibrary, 64,
                                dspDefinition(64, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_0_T_1_IN=\"1\" G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    // An audio sink wired to card points.
    ScopedDefinition wiredOut { C_dspLibrary, 116, dspDefinition(116, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_14_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    // Cards: one point per input group.
    ScopedDefinition analogOut { C_dspLibrary, 65526, dspDefinition(65526, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition analogIn { C_dspLibrary, 65527, dspDefinition(65527, "IS_SIGNAL_SOURCE=\"TRUE\"", "G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition aesOut { C_dspLibrary, 65514, dspDefinition(65514, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition usbIn { C_dspLibrary, 65513, dspDefinition(65513, "IS_SIGNAL_SOURCE=\"TRUE\"", "G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition usbOut { C_dspLibrary, 65512, dspDefinition(65512, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition logicOut { C_dspLibrary, 65522, dspDefinition(65522, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_1_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition danteCardOut { C_dspLibrary, 65524,
                                    dspDefinition(65524, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_0_T_1_IN=\"1\" G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    // The trigger module has one logic input per group and no audio points.
    ScopedDefinition triggers { C_dspLibrary, 65520, dspDefinition(65520, "IS_SIGNAL_OUTPUT=\"TRUE\"", "G_1_T_1_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
};
} // namespace

TEST_F(DSPIOModuleTest, EachIOModuleKindServesItsIOTypeAndItsDefinitionSaysTheDirection)
{
    // Several of these IDs have no definition in the fixture, yet they must report their IO type.
    // The type therefore follows from the ID alone, unlike the direction checked further down.
    const std::tuple<OrvaneObjectID, int> kinds[] = { { 3, 4 }, { 4, 4 }, { 63, 2 }, { 64, 2 }, { 73, 5 }, { 121, 5 }, { 122, 8 }, { 123, 8 } };
    for (const auto& [id, type] : kinds)
    {
        auto made = module<XDSPIOModuleComponent>(id);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->XgetIOType(), type) << id;
        EXPECT_FALSE(made->XallowDelete());
        EXPECT_FALSE(made->XallowCopy());
    }
    // A definition marked as a signal source gives 1 and one marked as a signal output gives 0.
    // Without a definition there is nothing to read the direction from, and 99 stands for that.
    EXPECT_EQ(module<XDSPIOModuleComponent>(3)->XgetIOBehaviour(), 1);
    EXPECT_EQ(module<XDSPIOModuleComponent>(4)->XgetIOBehaviour(), 0);
    EXPECT_EQ(module<XDSPIOModuleComponent>(73)->XgetIOBehaviour(), 99) << "no definition";
}

TEST_F(DSPIOModuleTest, PhysicalCountsReachTheCompileAndTheCloneButNotTheFile)
{
    auto sink = module<XDSPIOModuleComponent>(4);
    ASSERT_TRUE(sink->XsetNumberOfInGroup(2));
    sink->XsetNumberOfPhysicalIO(0, 6);
    // Sets the input count alone. The 6 outputs from the call before have to stay, which gives 8
    // and 6 below.
    sink->XsetNumberOfPhysicalInput(8);
    EXPECT_EQ(sink->XgetPhysicalInputConnection(), 8);
    EXPECT_EQ(sink->XgetPhysicalOutputConnection(), 6);

    auto copy = module<XDSPIOModuleComponent>(4);
    // The clone target is a new module, so the 8 and 6 it shows afterwards can only have come from
    // the source module.
    sink->XobjectClone(copy.get(), false);
    int inputs = 0, outputs = 0;
    copy->XgetNumberOfPhysicalIO(inputs, outputs);
    EXPECT_EQ(std::make_pair(inputs, outputs), std::make_pair(8, 6));

    // Writes the module with its counts at 8 and 6 and loads the text into a new module. Both
    // counts come back as 0, so whoever loads a module has to set them again.
    const std::string written = writtenBy([&](juce::FileOutputStream* s) { return sink->XupdateXML(s, true, false, false); }).text;
    auto loaded = module<XDSPIOModuleComponent>(4);
    const auto element = parsed(written);
    ASSERT_NE(element, nullptr) << written;
    ASSERT_TRUE(loaded->XloadXML(element.get())) << written;
    EXPECT_EQ(loaded->XgetNumberOfPhysicalInput(), 0);
    EXPECT_EQ(loaded->XgetNumberOfPhysicalOutput(), 0);
}

TEST_F(DSPIOModuleTest, OlderPlatformIOModulesOfferNoGroupCounts)
{
    for (const auto type : { OrvaneDSPType_Pellanor, OrvaneDSPType_Dravik })
    {
        auto sink = module<XDSPIOModuleComponent>(4);
        // Replaces the device type that the fixture's module helper has already set.
        sink->XsetDSPDeviceType(type);
        XPropertyDataList list;
        ASSERT_TRUE(sink->XloadPropertyAttributes(list, true, false));
        // Properties 10 and 11 are taken together: the Dravik type must offer both, and the
        // Pellanor type must lack at least one.
        const bool offered = list.XhasData(static_cast<OrvanePropertyID>(10)) && list.XhasData(static_cast<OrvanePropertyID>(11));
        EXPECT_EQ(offered, type == OrvaneDSPType_Dravik) << type;
    }
}

// Runs the label check against a module with one channel already named. The check only answers and
// gives a reason; a label is stored by XsetInputPointLabel, which is why the same strings can be
// tried one after another.
TEST_F(DSPIOModuleTest, DanteOutputChannelsNeedAUniqueLabel)
{
    XRecordingDevice device;
    auto dante = module<XDSPIOModuleComponent>(64, &device);
    ASSERT_TRUE(dante->XsetNumberOfInGroup(3));
    // Input 0 is the logic input, 1 to 3 the audio inputs.
    dante->XsetInputPointLabel(1, "Stage");
    juce::String reason;
    juce::String empty, same("Stage"), blanks("   "), fresh("Foyer");

    EXPECT_FALSE(dante->XtriggerConnectivityComponentCheckLabelName(false, dante->XgetInputPoint(2), nullptr, empty, reason));
    EXPECT_EQ(reason, XLiteral::XgetString(static_cast<XLiteralID>(224)));
    EXPECT_FALSE(dante->XtriggerConnectivityComponentCheckLabelName(false, dante->XgetInputPoint(2), nullptr, same, reason));
    // The reason is literal 225 with the offending label appended, while the empty label above
    // gets literal 224 alone.
    EXPECT_EQ(reason, XLiteral::XgetString(static_cast<XLiteralID>(225)) + "Stage");
    // Blanks pass the rule and then show the base label again.
    EXPECT_TRUE(dante->XtriggerConnectivityComponentCheckLabelName(false, dante->XgetInputPoint(2), nullptr, blanks, reason));
    EXPECT_TRUE(dante->XtriggerConnectivityComponentCheckLabelName(false, dante->XgetInputPoint(1), nullptr, same, reason))
        << "its own label";
    EXPECT_TRUE(dante->XtriggerConnectivityComponentCheckLabelName(false, dante->XgetInputPoint(2), nullptr, fresh, reason));
    // Only the audio inputs count as other Dante channels; modules of other kinds are not checked.
    dante->XsetInputPointLabel(0, "Cue");
    juce::String cue("Cue");
    // "Cue" is taken by input 0, but that is the logic input, so audio input 2 may use it too.
    EXPECT_TRUE(dante->XtriggerConnectivityComponentCheckLabelName(false, dante->XgetInputPoint(2), nullptr, cue, reason));
    auto audio = module<XDSPIOModuleComponent>(4, &device);
    ASSERT_TRUE(audio->XsetNumberOfInGroup(2));
    // Module 4 is an audio sink and not a Dante one, so even an empty label passes.
    EXPECT_TRUE(audio->XtriggerConnectivityComponentCheckLabelName(false, audio->XgetInputPoint(1), nullptr, empty, reason));

    dante->XsetInputPointLabel(2, "   ");
    // A label of blanks counts as no label, and the point shows its base label instead.
    EXPECT_EQ(dante->XgetInputPoint(2)->XgetPointLabel(), dante->XgetInputPoint(2)->XgetPointBaseLabel());
    // The module has inputs 0 to 3 only, so 9 names no point and the call must simply return.
    dante->XsetInputPointLabel(9, "nowhere");
}

// A signal that enters the schematic through a module's output arrives at the device on an input.
// The label therefore goes to a device point with the same type and index but the opposite
// behaviour, where 0 is an input and 1 an output.
TEST_F(DSPIOModuleTest, ALabelTypedOnAnIOModuleNamesTheDevicesPointOfTheOtherDirection)
{
    XRecordingDevice device;
    auto source = module<XDSPIOModuleComponent>(3, &device);
    ASSERT_TRUE(source->XsetNumberOfOutGroup(3));
    juce::String label("Lectern");
    EXPECT_TRUE(source->XtriggerConnectivityComponentPostLabelChangeProcessing(false, source->XgetOutputPoint(2), nullptr, label));
    // Output 2 of the source module becomes input 2 of the device: IO type 4, behaviour 0, index
    // 2.
    EXPECT_THAT(device.handed, testing::ElementsAre(Handed { 4, 0, 2, "Lectern" }));

    auto sink = module<XDSPIOModuleComponent>(4, &device);
    ASSERT_TRUE(sink->XsetNumberOfInGroup(2));
    // ElementsAre compares the whole list, so the entry from the source module has to go first.
    device.handed.clear();
    EXPECT_TRUE(sink->XtriggerConnectivityComponentPostLabelChangeProcessing(false, sink->XgetInputPoint(1), nullptr, label));
    // The sink is the mirror case: its input 1 names the device's output 1.
    EXPECT_THAT(device.handed, testing::ElementsAre(Handed { 4, 1, 1, "Lectern" }));

    // A module wired to card points leaves the device's labels alone.
    auto wired = module<XDSPIOModuleComponent>(116, &device);
    ASSERT_TRUE(wired->XsetNumberOfInGroup(2));
    // The rest of this case means something only if the point really has type 14, so the test
    // stops here if the definition gives another one.
    ASSERT_EQ(wired->XgetInputPoint(1)->XgetPointType(), 14);
    device.handed.clear();
    EXPECT_TRUE(wired->XtriggerConnectivityComponentPostLabelChangeProcessing(false, wired->XgetInputPoint(1), nullptr, label));
    // The call still returns true: leaving the device alone is a normal outcome and not a failure.
    EXPECT_TRUE(device.handed.empty());

    // A point of another module is not the module's to hand over.
    device.handed.clear();
    EXPECT_TRUE(sink->XtriggerConnectivityComponentPostLabelChangeProcessing(false, source->XgetOutputPoint(0), nullptr, label));
    EXPECT_TRUE(device.handed.empty());
}

TEST_F(DSPIOModuleTest, CardBuffersFollowTheirKindsRule)
{
    struct Case
    {
        OrvaneObjectID id;
        unsigned int slot, points;
        unsigned short offset;
        int point;
        unsigned short buffer;
        int channelOffset;
    };
    // An ordinary card counts its buffers from the offset, past the points of the slots before it.
    // With offset 100, slot 3 and 8 points, point 7 gives 100 + 2 * 8 + 7 = 123, and the channel
    // offset is 2 * 8 = 16. In the last row 65530 + 8 + 7 = 65545 wraps at 65536 and leaves 9.
    const Case cases[] = {
        { 65526, 1, 8, 100, 0, 100, 0 }, { 65526, 1, 8, 100, 7, 107, 0 }, { 65526, 3, 8, 100, 0, 116, 16 },
        { 65526, 3, 8, 100, 7, 123, 16 }, { 65521, 2, 4, 256, 1, 261, 4 }, { 65522, 2, 4, 0, 3, 7, 4 },
        // Relay and serial: four buffers per slot whatever the channel count.
        { 65505, 3, 8, 40, 0, 48, 16 }, { 65506, 3, 2, 40, 0, 48, 2 },
        // Dante, network logic and voltage and triggers ignore their slot.
        { 65524, 5, 8, 64, 3, 67, 0 }, { 65510, 5, 8, 64, 3, 67, 0 }, { 65508, 5, 8, 320, 3, 323, 0 },
        { 65520, 5, 8, 128, 3, 131, 0 },
        // Computed in 16 bits.
        { 65526, 2, 8, 65530, 7, 9, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " slot " << c.slot << " point " << c.point);
        auto card = module<XDSPPhysicalIOCardComponent>(c.id);
        ASSERT_NE(card, nullptr);
        // The slot, the channel count and the offset are everything the buffer number needs
        // besides the card's kind, so nothing has to be compiled or connected.
        card->XsetCardSlotNumber(c.slot, c.points);
        card->XsetInOutIOBufferOffset(c.offset);
        EXPECT_EQ(card->XgetIOBufferForPhysicalPoint(c.point), c.buffer);
        EXPECT_EQ(card->XgetModuleChannelOffset(), c.channelOffset);
    }
}

TEST_F(DSPIOModuleTest, CardsAreNamedFromTheirKindAndSlot)
{
    // Cards that can stand in several slots carry the slot as "S" and its number. The serial,
    // Dante, network and trigger modules leave it out, so their names stay the same for slot 3 or
    // 7.
    const std::tuple<OrvaneObjectID, unsigned int, std::string, std::string, bool> cases[] = {
        { 65526, 2, "Analog Audio Card S2", "Analog Out", false }, { 65527, 1, "Analog Audio Card S1", "Analog In", true },
        { 65514, 3, "AES/EBU Card S3", "AES/EBU Out", false },     { 65513, 4, "USB Card S4", "USB In", true },
        { 65521, 2, "GPIO Voltage Card S2", "Control In", true },  { 65522, 5, "GPIO Card S5", "Logic Out", false },
        { 65505, 6, "Relay Card S6", "Relay Out", false },         { 65507, 3, "Serial", "Serial In", true },
        { 65525, 7, "Dante Card", "Dante In", true },              { 65511, 7, "Network Logic", "Network Logic In", true },
        { 65508, 7, "Network Voltage", "Network Control Out", false }, { 65520, 1, "Action Trigger Module", "Trigger Action", false },
    };
    for (const auto& [id, slot, name, typeName, input] : cases)
    {
        SCOPED_TRACE(id);
        auto card = module<XDSPPhysicalIOCardComponent>(id);
        ASSERT_NE(card, nullptr);
        // Passes back the count the card already has, so only the slot changes.
        card->XsetCardSlotNumber(slot, card->XgetNumberOfPointsPerCard());
        EXPECT_EQ(card->XgetComponentName().toStdString(), name);
        EXPECT_EQ(card->XgetCardTypeName().toStdString(), typeName);
        EXPECT_EQ(card->XisInputCard(), input);
        // The static form has to agree with the object while knowing nothing but the ID, so both
        // need the same change when a new card kind is added.
        EXPECT_EQ(XDSPPhysicalIOCardComponent::XisObjectAnInputCard(id), input);
    }
    auto usb = module<XDSPAudioPhysicalIOCardComponent>(65512);
    EXPECT_EQ(usb->XgetAudioCardType(), 2);
}

TEST_F(DSPIOModuleTest, ANewChannelCountLaysTheCardOutAgainAndTheSameOneOnlyMovesIt)
{
    auto card = module<XDSPPhysicalIOCardComponent>(65526);
    card->XsetCardSlotNumber(1, 8);
    EXPECT_EQ(card->XgetNumberOfInGroup(), 8);
    EXPECT_EQ(card->XgetNumberOfInputConnection(), 8);
    // Kept to show by its address that a move to another slot does not build the points again.
    // Links hang on these points, so a rebuild would cost the card its connections.
    auto* first = card->XgetInputPoint(0);
    card->XsetCardSlotNumber(3, 8);
    EXPECT_EQ(card->XgetCardSlotNumber(), 3u);
    EXPECT_EQ(card->XgetInputPoint(0), first) << "the points stay";
    // From here on the old pointer is not used, because a new count lays the points out again.
    card->XsetCardSlotNumber(3, 4);
    EXPECT_EQ(card->XgetNumberOfInputConnection(), 4);
}

TEST_F(DSPIOModuleTest, AChannelCountTheCardRefusesLeavesItsCountPointsAndBuffersTogether)
{
    // Slot 1, 8 points, buffers from 100; then slot 3 with a count that would give the card
    // more than 256 points: the card moves, and its buffers, channel offset and labels still
    // count the 8 points it has.
    XRecordingDevice device;
    auto card = module<XDSPPhysicalIOCardComponent>(65526, &device);
    card->XsetCardSlotNumber(1, 8);
    card->XsetInOutIOBufferOffset(100);
    // Order number 1 places the card second among the cards of its kind, since the count starts at
    // 0.
    card->XsetCardOrderNumberOfThisType(1);

    // The slot and the count arrive in one call, but only the count is refused. The error goes to
    // the log, which is captured here because the call itself reports nothing.
    const auto lines = capturedLog([&] { card->XsetCardSlotNumber(3, 257); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XDSPPhysicalIOCardComponent::XsetCardSlotNumber: Cannot lay out 257 points")));
    EXPECT_EQ(card->XgetCardSlotNumber(), 3u);
    EXPECT_EQ(card->XgetNumberOfPointsPerCard(), 8u);
    EXPECT_EQ(card->XgetNumberOfInGroup(), 8);
    EXPECT_EQ(card->XgetNumberOfInputConnection(), 8);
    // Using the refused count would give 100 + 2 * 257 + 7 = 621, a buffer far outside the card's
    // own range.
    EXPECT_EQ(card->XgetIOBufferForPhysicalPoint(7), 100 + 2 * 8 + 7);
    EXPECT_EQ(card->XgetModuleChannelOffset(), 16);

    juce::String label("Stage");
    EXPECT_TRUE(card->XtriggerConnectivityComponentPostLabelChangeProcessing(false, card->XgetInputPoint(2), nullptr, label));
    // One earlier card of 8 points and input 2 give index 10. The label index uses the card's
    // order among its kind, not its slot, which would give 18 here.
    EXPECT_THAT(device.handed, testing::ElementsAre(Handed { 4, 1, 8 + 2, "Stage" }));

    // A count it takes still lays it out again.
    card->XsetCardSlotNumber(3, 4);
    EXPECT_EQ(card->XgetNumberOfPointsPerCard(), 4u);
    EXPECT_EQ(card->XgetNumberOfInputConnection(), 4);
    // With the accepted count of 4 this is 100 + 8 + 3 = 111, so the offset of 100 survives the
    // new layout.
    EXPECT_EQ(card->XgetIOBufferForPhysicalPoint(3), 100 + 2 * 4 + 3);
}

TEST_F(DSPIOModuleTest, ACardKeepsSlotChannelsNameAndOrderInItsElement)
{
    auto card = module<XDSPPhysicalIOCardComponent>(65526);
    card->XsetCardSlotNumber(2, 4);
    card->XsetCardOrderNumberOfThisType(1);
    card->XsetInOutIOBufferOffset(100);
    const std::string written = writtenBy([&](juce::FileOutputStream* s) { return card->XupdateXML(s, true, false, false); }).text;
    // The empty name override is written as well, so a card always has all four attributes in its
    // element.
    EXPECT_THAT(written, testing::HasSubstr(" Slot=\"2\" PointsPerCard=\"4\" NameOverride=\"\" TypeOrder=\"1\""));

    auto loaded = module<XDSPPhysicalIOCardComponent>(65526);
    auto element = parsed(written);
    ASSERT_NE(element, nullptr) << written;
    // Quotes and an ampersand have to be escaped in XML. Loading and writing the name again shows
    // whether both directions treat them alike.
    element->setAttribute("NameOverride", "Desk \"A\" & B");
    ASSERT_TRUE(loaded->XloadXML(element.get())) << written;
    EXPECT_EQ(loaded->XgetCardSlotNumber(), 2u);
    EXPECT_EQ(loaded->XgetNumberOfPointsPerCard(), 4u);
    EXPECT_EQ(loaded->XgetCardOrderNumberOfThisType(), 1u);
    EXPECT_EQ(loaded->XgetCardNameOverride(), "Desk \"A\" & B");
    EXPECT_EQ(loaded->XgetInOutIOBufferOffset(), 0) << "set by the schematic, never saved";

    // The numbers are read from their leading digits, 0 without any; the card loads either way.
    const std::tuple<const char*, const char*, unsigned int> numbers[] = {
        { "Slot", "two", 0 }, { "Slot", "3rd", 3 }, { "PointsPerCard", "eight", 0 }, { "TypeOrder", "2 of 4", 2 } };
    for (const auto& [name, text, expected] : numbers)
    {
        auto edited = parsed(written);
        edited->setAttribute(name, text);
        ASSERT_TRUE(loaded->XloadXML(edited.get())) << name << "=" << text;
        // Picks the getter that belongs to the edited attribute, as the three numbers share one
        // table.
        const unsigned int read = std::string(name) == "Slot"            ? loaded->XgetCardSlotNumber()
                                  : std::string(name) == "PointsPerCard" ? loaded->XgetNumberOfPointsPerCard()
                                                                         : loaded->XgetCardOrderNumberOfThisType();
        EXPECT_EQ(read, expected) << name << "=" << text;
    }
    // Each pass of the loop loaded an element with an edited number and an empty name. This load
    // brings back the name that the second half of the test needs.
    ASSERT_TRUE(loaded->XloadXML(element.get()));

    // The name comes back as it went out.
    const std::string again = writtenBy([&](juce::FileOutputStream* s) { return loaded->XupdateXML(s, true, false, false); }).text;
    auto reread = parsed(again);
    ASSERT_NE(reread, nullptr) << again;
    EXPECT_EQ(reread->getStringAttribute("NameOverride"), "Desk \"A\" & B");
}

// Fills both modules with 55, lets one card leave its slot and looks at every channel. Channels
// outside the card's range must keep 55, since they belong to cards in other slots.
TEST_F(DSPIOModuleTest, ACardLeavingItsSlotResetsItsChannelsInTheSystemModules)
{
    // The gain block's "Level" (module type 9, parameter 3) is a value presets do not cover.
    auto* hardware = dspBlock(C_gainBlock, 16, 1);
    auto* system = dspBlock(C_gainBlock, 16, 1);
    ASSERT_NE(hardware, nullptr);
    ASSERT_NE(system, nullptr);
    // Reads the level of one channel. Gain blocks stand in for the system modules here, as their
    // level is a value the reset reaches.
    const auto level = [](XDSPCompilableComponent* m, int channel) {
        juce::var value;
        m->XgetCurrentValue(9, static_cast<unsigned char>(channel), 0, 3, value);
        return static_cast<int>(value);
    };
    // Runs before each case, so that zeros left by one card are not taken for the work of the
    // next.
    const auto setAll = [&] {
        for (auto* m : { hardware, system })
            for (int channel = 0; channel < 16; ++channel)
                ASSERT_TRUE(m->XsetCurrentValue(9, static_cast<unsigned char>(channel), 0, 3, 55));
    };

    struct Case
    {
        OrvaneObjectID id;
        bool hardwareReset, systemReset;
    };
    // The audio input card resets both modules, the audio output card neither, and the logic
    // output card the hardware module only.
    for (const Case& c : { Case { 65527, true, true }, Case { 65526, false, false }, Case { 65522, true, false } })
    {
        SCOPED_TRACE(c.id);
        setAll();
        auto card = module<XDSPPhysicalIOCardComponent>(c.id == 65522 ? 65522 : c.id);
        card->XsetCardSlotNumber(2, 4);
        // The system modules are handed over after the slot is set, so the reset call below is the
        // only step that can change a level.
        card->XsetSystemModules(hardware, system, nullptr);
        card->XresetSystemModuleParameters();
        for (int channel = 0; channel < 16; ++channel)
        {
            // Slot 2 with 4 points covers the channels from (2 - 1) * 4 = 4 up to 7.
            const bool mine = channel >= 4 && channel < 8;
            EXPECT_EQ(level(hardware, channel), mine && c.hardwareReset ? 0 : 55) << channel;
            EXPECT_EQ(level(system, channel), mine && c.systemReset ? 0 : 55) << channel;
        }
    }
}

TEST_F(DSPIOModuleTest, ACardHandsALabelToTheDevicesPointAtItsPlaceAmongTheCardsOfItsKind)
{
    XRecordingDevice device;
    auto card = module<XDSPPhysicalIOCardComponent>(65524, &device);
    card->XsetCardSlotNumber(1, 8);
    card->XsetCardOrderNumberOfThisType(1);
    // Input 0 is the logic input; the second audio input is input 2.
    juce::String label("Booth");
    EXPECT_TRUE(card->XtriggerConnectivityComponentPostLabelChangeProcessing(false, card->XgetInputPoint(2), nullptr, label));
    // Input 2 is the second audio input, so it has place 1 on the card once the logic input is
    // left out. One earlier card of 8 channels puts it at 8 + 1 = 9.
    EXPECT_THAT(device.handed, testing::ElementsAre(Handed { 2, 1, 9, "Booth" }));

    // The Dante rule on the card's audio inputs.
    juce::String reason, empty;
    card->XsetInputPointLabel(1, "Booth");
    EXPECT_FALSE(card->XtriggerConnectivityComponentCheckLabelName(false, card->XgetInputPoint(3), nullptr, empty, reason));
    EXPECT_EQ(reason, XLiteral::XgetString(static_cast<XLiteralID>(224)));

    // A clone keeps the card's place but not the schematic's system modules.
    auto* gain = dspBlock(C_gainBlock, 1, 1);
    card->XsetSystemModules(gain, gain, gain);
    auto copy = module<XDSPPhysicalIOCardComponent>(65524);
    // The system modules belong to the schematic the card stands in, so a clone starts without
    // them and needs XsetSystemModules before it can reset anything.
    card->XobjectClone(copy.get(), false);
    EXPECT_EQ(copy->XgetCardOrderNumberOfThisType(), 1u);
    EXPECT_EQ(copy->XgetNumberOfPointsPerCard(), 8u);
    XDSPCompilableComponent *hardware = nullptr, *system = nullptr, *cpu = nullptr;
    copy->XgetSystemModules(hardware, system, cpu);
    EXPECT_EQ(hardware, nullptr);
    EXPECT_EQ(system, nullptr);
    EXPECT_EQ(cpu, nullptr);

    // The trigger module hands nothing over.
    device.handed.clear();
    auto trigger = module<XDSPPhysicalIOCardComponent>(65520, &device);
    trigger->XsetCardSlotNumber(1, 4);
    EXPECT_TRUE(trigger->XtriggerConnectivityComponentPostLabelChangeProcessing(false, trigger->XgetInputPoint(0), nullptr, label));
    // The empty label that the Dante card refuses passes here, because the trigger module has no
    // label rule.
    EXPECT_TRUE(trigger->XtriggerConnectivityComponentCheckLabelName(false, trigger->XgetInputPoint(0), nullptr, empty, reason));
    EXPECT_TRUE(device.handed.empty());
}

// The trigger module gives up channels in two ways: a smaller count resets those beyond it, and
// leaving the slot resets the ones it had as well.
TEST_F(DSPIOModuleTest, TheTriggerModuleResetsTheCPUModulesTriggerChannelsItDoesNotHave)
{
    auto* cpu = dspBlock(C_gainBlock, 64, 1);
    ASSERT_NE(cpu, nullptr);
    for (int channel = 0; channel < 64; ++channel)
        ASSERT_TRUE(cpu->XsetCurrentValue(9, static_cast<unsigned char>(channel), 0, 3, 55));
    const auto level = [cpu](int channel) {
        juce::var value;
        cpu->XgetCurrentValue(9, static_cast<unsigned char>(channel), 0, 3, value);
        return static_cast<int>(value);
    };

    auto trigger = module<XDSPPhysicalIOCardComponent>(65520);
    // The CPU module has to be known before the slot is set, because setting the count already
    // resets the channels left over.
    trigger->XsetSystemModules(nullptr, nullptr, cpu);
    trigger->XsetCardSlotNumber(1, 4);
    // With 4 points the module has channels 0 to 3, so channel 3 keeps its 55 while channel 4 and
    // the last one, 63, go to 0.
    EXPECT_EQ(level(3), 55);
    EXPECT_EQ(level(4), 0);
    EXPECT_EQ(level(63), 0);

    trigger->XresetSystemModuleParameters();
    EXPECT_EQ(level(0), 0) << "leaving its slot, every trigger channel";
}
