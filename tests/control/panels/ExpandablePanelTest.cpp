// The expandable panel: the grids its elements are repeated in, the channel and aux value each
// copy points at, the online limits, the modules its controls are bound to, dynamic maxima and
// labels, the replacement of earlier copies, and the elements it leaves alone.
#include "../model/ModelTestSupport.h"

#include "compilable/XCompilableComponent.h"
#include "elements/XControlBaseComponent.h"
#include "elements/XDrawingImageComponent.h"
#include "model/XDragableComponent.h"
#include "panels/XExpandableControlPanelContainer.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "project/XProjectObjects.h"

#include <limits>
#include <vector>

using namespace dravik::test;

namespace
{
/** A module the panel's controls can be bound to, with what the panel asks of it. */
class XTestModule : public XCompilableComponent
{
public:
    // The three values passed here are the ones the tests look for again in the controls: a
    // control bound to the mixer must report its component ID 12 and device project 5, and the
    // Cantorelle control must report its name.
    XTestModule(unsigned short id, const char* name, const char* definition, unsigned short deviceProjectID, OrvaneDSPType type)
        : definitionName(definition), deviceProject(deviceProjectID), dspType(type)
    {
        XobjectInitialize();
        XsetComponentID(id);
        XsetName(name);
    }

    juce::String XgetModuleDefinitionName() const override { return definitionName; }
    unsigned short XgetAssociatedDeviceProjectID() override { return deviceProject; }
    OrvaneDSPType XgetDSPDeviceType() const override { return dspType; }
    // Counts the calls that pass true and ignores those that pass false, so a test can tell one
    // notification from two or from none.
    void XpropagateParentModifiedState(bool state) override { modified += state ? 1 : 0; }

    // The buffer methods below are stand-alone stubs: they return 0, leave their reference
    // arguments untouched and keep no state, as the tests here deal with binding and layout, not
    // with signal routing.
    unsigned short XgetNextIOBuffer(int, unsigned short&, unsigned short&) override { return 0; }
    void XreleaseIOBuffer(int, unsigned short) override {}
    unsigned short XgetEmptyInputIOBuffer(int, unsigned short&, unsigned short&) override { return 0; }
    unsigned short XgetEmptyOutputIOBuffer(int, unsigned short&, unsigned short&) override { return 0; }
    XDravikProcessType XdetermineDravikProcessType(OrvaneValueDataType) const override { return DravikProcessType_DSP; }

    juce::String definitionName;
    unsigned short deviceProject;
    OrvaneDSPType dspType;
    int modified = 0;
};

/** The panel with its name comparisons in reach. */
class XTestPanel : public XExpandableControlPanelContainer
{
public:
    using XExpandableControlPanelContainer::xcopyInputPointNames;
    using XExpandableControlPanelContainer::xobtainCompilableModuleInfo;
    using XExpandableControlPanelContainer::xsameInputPointNames;
};

/** Where a control stands and what its parameter points at. */
struct Slot
{
    // The order of these four fields matters: the expected tables fill them by position as x, y,
    // channel, aux, so swapping two would still compile and change the meaning of each table row.
    int x;
    int y;
    int channel;
    int aux;

    // Needed by EXPECT_EQ on whole vectors of slots, which checks number, order and content of the
    // controls in one comparison.
    bool operator==(const Slot& other) const { return x == other.x && y == other.y && channel == other.channel && aux == other.aux; }
};

std::ostream& operator<<(std::ostream& os, const Slot& s)
{
    // Lets the test framework print a slot in readable form when a comparison fails, for example
    // (60,145 ch 4 aux 8), instead of its raw bytes.
    return os << "(" << s.x << "," << s.y << " ch " << s.channel << " aux " << s.aux << ")";
}

/** A native button at 20,100 of size 30 x 40, its copies 10 apart across and 5 down, bound to
    channel 9 and aux 8 of a "MIXER" module. */
std::string control(const std::string& attributes, int compID = 1, const std::string& parameters = "")
{
    // The attributes are pasted directly behind the closing quote of MULTI_Y_OFFSET, so a
    // non-empty string must begin with a space. Non-empty parameters replace the default
    // DSP_CONTROL altogether rather than adding to it, which is how the two-parameter and
    // Cantorelle elements are built.
    return "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"" + std::to_string(compID)
           + "\" X=\"20\" Y=\"100\" WIDTH=\"30\" HEIGHT=\"40\" MULTI_X_OFFSET=\"10\" MULTI_Y_OFFSET=\"5\"" + attributes + ">"
           + (parameters.empty() ? "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"MIXER\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"9\" A=\"8\" P=\"0\"/>"
                                 : parameters)
           + "</COMPONENT>";
}

std::string cantorelleControl(const std::string& attributes, int compID)
{
    // Same geometry as the native control, but its one parameter is of the Cantorelle kind, whose
    // offset and module name the tests read through XDSPCantorelleParameterID.
    return control(" CANTORELLE=\"TRUE\"" + attributes, compID, "<CANTORELLE_CONTROL MOD=\"Gain1\" HANDLE=\"gain\" OFFSET=\"0\"/>");
}

// Fixture for the tests below. A test fills modules if it needs a binding, builds a panel from XML
// with load(), runs expand() and then reads the result back through controls(), slots() or
// disabled(). The panel is replaced by each load(), while modules keeps its content until the test
// changes it.
class ExpandablePanelTest : public LogCaptureTest
{
protected:
    // Registration has to come before load(), which makes the panel by its numeric ID and has its
    // children created from their DEF_ID.
    ExpandablePanelTest() { XregisterEngineObjects(); }

    void load(const std::string& children)
    {
        // A new panel for each load means that no counts, names or copies of an earlier case carry
        // over, so the first expand() after it runs even with zero counts. The function returns
        // void because the ASSERT macros need that; a failing one leaves load() and not the
        // calling test.
        panel = make<XExpandableControlPanelContainer>(130021);
        ASSERT_NE(panel, nullptr);
        auto xml = parsed("<EXPANABLE_PANEL>" + children + "</EXPANABLE_PANEL>");
        ASSERT_NE(xml, nullptr);
        ASSERT_TRUE(panel->XloadXML(xml.get()));
    }

    bool expand(int inputs, int outputs, int bands, int offset = 0, int inputLimit = 0, int outputLimit = 0,
                const XExpandableControlPanelContainer::NameList* inputNames = nullptr,
                const XExpandableControlPanelContainer::NameList* outputNames = nullptr)
    {
        // The order changes on the way: expand() takes the limits before the names, since more
        // tests set limits or nothing, while the panel takes the names first. The bound modules
        // come from the fixture's member, so they must be set before this call.
        return panel->XexpandMultiChannelControlElements(inputs, outputs, bands, offset, inputNames, outputNames, inputLimit,
                                                         outputLimit, modules);
    }

    /** The controls of the panel in child order. */
    std::vector<XControlBaseComponent*> controls() const
    {
        // Children that are not controls, such as labels, are passed over. The order is kept
        // because the tests rely on it: designed elements come first, then the copies.
        std::vector<XControlBaseComponent*> result;
        for (auto* child : panel->XgetAllChildrenArray())
            if (auto* c = dynamic_cast<XControlBaseComponent*>(child))
                result.push_back(c);
        return result;
    }

    std::vector<Slot> slots() const
    {
        std::vector<Slot> result;
        for (auto* c : controls())
        {
            // The parameter is used without a null check, so slots() is meant for panels whose
            // controls all have at least one parameter, as those built by control() do.
            const auto* parameter = c->XgetFirstControlParamID();
            result.push_back({ c->XgetComponentX(), c->XgetComponentY(), parameter->XgetDSPChannelID(), parameter->XgetDSPAuxID() });
        }
        return result;
    }

    std::vector<bool> disabled() const
    {
        // Reads the flag in the same order as slots(), so entry n of both belongs to the same
        // control.
        std::vector<bool> result;
        for (auto* c : controls())
            result.push_back(c->XisOnlineControlDisabled());
        return result;
    }

    // The modules outlive the panel, whose controls watch them.
    XTestModule mixer { 12, "Mixer 1", "MIXER", 5, OrvaneDSPType_Dravik };
    XTestModule older { 14, "Matrix 2", "MATRIX", 6, OrvaneDSPType_Pellanor };
    juce::Array<XCompilableComponent*> modules;
    // Members are destroyed in reverse order of declaration, so the panel has to stay below the
    // modules to go first.
    std::unique_ptr<XExpandableControlPanelContainer> panel;
};

TEST_F(ExpandablePanelTest, GridsPlaceTheCopiesAndPointEachAtItsChannel)
{
    // Copies step 40 across (30 + 10) and 45 down (40 + 5) from 20,100.
    const struct
    {
        // Flags that ask for repetition, followed by the counts they are combined with. A flag
        // without its count, or a count without its flag, gives no copies.
        const char* attributes;
        int inputs, outputs, bands, offset;
        // Worked example for 2 inputs by 3 outputs, not vertical, offset 10: the copy for i = 1, k
        // = 2 gets channel 10 + 1 * 3 + 2 = 15, x = 20 + 1 * 40 = 60 and y = 100 + 2 * 45 = 190.
        // With CHANNEL_DIRECTION vertical, i moves down and k across instead.
        std::vector<Slot> expected;
    } cases[] = {
        { " PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 4, 0, 0, 0,
          { { 20, 100, 0, 8 }, { 20, 145, 1, 8 }, { 20, 190, 2, 8 }, { 20, 235, 3, 8 } } },
        { " PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 4, 0, 0, 3,
          { { 20, 100, 3, 8 }, { 20, 145, 4, 8 }, { 20, 190, 5, 8 }, { 20, 235, 6, 8 } } },
        { " PER_INPUT=\"TRUE\"", 3, 0, 0, 0, { { 20, 100, 0, 8 }, { 60, 100, 1, 8 }, { 100, 100, 2, 8 } } },
        // Inputs by outputs: i * 3 + k in row order; vertical rows go down, the outputs across.
        { " PER_INPUT=\"TRUE\" PER_OUTPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 2, 3, 0, 0,
          { { 20, 100, 0, 8 }, { 60, 100, 1, 8 }, { 100, 100, 2, 8 }, { 20, 145, 3, 8 }, { 60, 145, 4, 8 }, { 100, 145, 5, 8 } } },
        { " PER_INPUT=\"TRUE\" PER_OUTPUT=\"TRUE\"", 2, 3, 0, 10,
          { { 20, 100, 10, 8 }, { 20, 145, 11, 8 }, { 20, 190, 12, 8 }, { 60, 100, 13, 8 }, { 60, 145, 14, 8 }, { 60, 190, 15, 8 } } },
        { " PER_INPUT=\"TRUE\" PER_FREQUENCY=\"TRUE\"", 2, 0, 2, 0,
          { { 20, 100, 0, 8 }, { 20, 145, 1, 8 }, { 60, 100, 2, 8 }, { 60, 145, 3, 8 } } },
        // A single row of outputs goes down when vertical, across otherwise.
        { " PER_OUTPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 0, 3, 0, 0, { { 20, 100, 0, 8 }, { 20, 145, 1, 8 }, { 20, 190, 2, 8 } } },
        // Without outputs, one per input.
        { " PER_OUTPUT=\"TRUE\"", 2, 0, 0, 0, { { 20, 100, 0, 8 }, { 60, 100, 1, 8 } } },
        { " PER_FREQUENCY=\"TRUE\"", 0, 0, 3, 0, { { 20, 100, 0, 8 }, { 60, 100, 1, 8 }, { 100, 100, 2, 8 } } },
        { " PER_CARD=\"TRUE\"", 0, 0, 0, 7, { { 20, 100, 7, 8 } } },
        // Counts its flags do not ask for: the element stays as it is.
        { " PER_INPUT=\"TRUE\"", 0, 4, 2, 7, { { 20, 100, 9, 8 } } },
        { "", 4, 4, 4, 7, { { 20, 100, 9, 8 } } },
        // With aux: channel i (no offset) and aux k; a row of outputs or bands sets the aux only.
        { " USE_AUX=\"TRUE\" PER_INPUT=\"TRUE\" PER_OUTPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 2, 3, 0, 4,
          { { 20, 100, 0, 0 }, { 60, 100, 0, 1 }, { 100, 100, 0, 2 }, { 20, 145, 1, 0 }, { 60, 145, 1, 1 }, { 100, 145, 1, 2 } } },
        { " USE_AUX=\"TRUE\" PER_INPUT=\"TRUE\"", 2, 0, 0, 4, { { 20, 100, 0, 0 }, { 60, 100, 1, 0 } } },
        { " USE_AUX=\"TRUE\" PER_OUTPUT=\"TRUE\"", 0, 3, 0, 4, { { 20, 100, 9, 0 }, { 60, 100, 9, 1 }, { 100, 100, 9, 2 } } },
        { " USE_AUX=\"TRUE\" PER_FREQUENCY=\"TRUE\"", 0, 0, 2, 4, { { 20, 100, 9, 0 }, { 60, 100, 9, 1 } } },
        // Use aux needs a count: a card channel without counts takes the channel.
        { " USE_AUX=\"TRUE\" PER_CARD=\"TRUE\"", 0, 0, 0, 4, { { 20, 100, 4, 8 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes + (" " + std::to_string(c.inputs) + "/" + std::to_string(c.outputs) + "/" + std::to_string(c.bands)));
        load(control(c.attributes));
        EXPECT_TRUE(expand(c.inputs, c.outputs, c.bands, c.offset));
        // Compares the full list, so a missing or surplus copy fails here as well as a wrong place
        // or channel.
        EXPECT_EQ(slots(), c.expected);

        // The designed element stays first and unmarked; every copy is marked and numbered anew.
        const auto all = controls();
        // Must be an ASSERT: front() on an empty vector is undefined, so the test cannot go on
        // without a control.
        ASSERT_FALSE(all.empty());
        EXPECT_FALSE(all.front()->XisExpandedComponent());
        EXPECT_EQ(all.front()->XgetComponentID(), 1);
        for (size_t n = 1; n < all.size(); ++n)
        {
            EXPECT_TRUE(all[n]->XisExpandedComponent());
            // The panel holds one designed element with ID 1, so the copy at index 1 gets ID 2,
            // the one at index 2 gets ID 3, and so on without gaps.
            EXPECT_EQ(all[n]->XgetComponentID(), static_cast<int>(n + 1));
            // Display orders run on by one from the designed element, which keeps the stacking the
            // same as the child order.
            EXPECT_EQ(all[n]->XgetDisplayOrder(), all[n - 1]->XgetDisplayOrder() + 1);
        }
    }
}

TEST_F(ExpandablePanelTest, ChannelIDsWrapAtEightBitsWhileCantorelleOffsetsRunOn)
{
    // Both kinds of element sit in one panel and see the same call, so the different results come
    // from the parameter type alone.
    load(control(" PER_INPUT=\"TRUE\"", 1) + cantorelleControl(" PER_INPUT=\"TRUE\"", 2));
    EXPECT_TRUE(expand(8, 0, 0, 250));

    // The native and Cantorelle controls are mixed in child order. Sorting them into two lists
    // keeps the order within each kind, which is what the expected values describe.
    std::vector<int> channels, offsets;
    for (auto* c : controls())
    {
        if (auto* cantorelle = dynamic_cast<XDSPCantorelleParameterID*>(c->XgetFirstControlParamID()))
            offsets.push_back(cantorelle->XgetAWOffset());
        else
            channels.push_back(c->XgetDSPParameterChannelID());
    }
    // From offset 250 the seventh channel would be 256, which does not fit in eight bits and
    // becomes 0; the eighth becomes 1. The Cantorelle offset is not cut and reaches 256 and 257.
    EXPECT_EQ(channels, (std::vector<int> { 250, 251, 252, 253, 254, 255, 0, 1 }));
    EXPECT_EQ(offsets, (std::vector<int> { 250, 251, 252, 253, 254, 255, 256, 257 }));
}

TEST_F(ExpandablePanelTest, LimitsDisableTheChannelsBeyondThemForOlderFamilyModulesOnly)
{
    // Every control starts disabled, so one that is left alone stays so.
    const std::string rows = " PER_INPUT=\"TRUE\" ONLINE_DISABLE=\"TRUE\"";
    // In the grid the input limit is compared with i and the output limit with k. For 2 by 3 with
    // output limit 1, the copies at k = 1 and 2 are disabled in both rows; with input limit 1 and
    // output limit 3, the whole second row is.
    const std::string grid = " PER_INPUT=\"TRUE\" PER_OUTPUT=\"TRUE\" ONLINE_DISABLE=\"TRUE\"";
    const struct
    {
        std::string attributes;
        // A limit of 0 means no limit: the controls are then enabled rather than all disabled.
        int inputs, outputs, inputLimit, outputLimit;
        // Null stands for no module at all, for which the limits apply as they do for the older
        // module. With the mixer the flag is not touched, so the controls keep the disabled state
        // they were loaded with.
        XTestModule* module;
        std::vector<bool> expected;
    } cases[] = {
        { rows, 4, 0, 2, 0, nullptr, { false, false, true, true } },
        { rows, 4, 0, 4, 0, nullptr, { false, false, false, false } },
        { rows, 4, 0, 0, 0, nullptr, { false, false, false, false } },
        { rows, 4, 0, 2, 0, &older, { false, false, true, true } },
        { rows, 4, 0, 2, 0, &mixer, { true, true, true, true } },
        { grid, 2, 3, 0, 1, nullptr, { false, true, true, false, true, true } },
        { grid, 2, 3, 1, 3, nullptr, { false, false, false, true, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes + " limits " + std::to_string(c.inputLimit) + "/" + std::to_string(c.outputLimit));
        // The array belongs to the fixture and outlasts load(), so the module of the previous case
        // has to be taken out first.
        modules.clear();
        if (c.module != nullptr)
            modules.add(c.module);
        load(control(c.attributes));
        expand(c.inputs, c.outputs, 0, 0, c.inputLimit, c.outputLimit);
        EXPECT_EQ(disabled(), c.expected);
    }
}

TEST_F(ExpandablePanelTest, AnElementLeftInPlaceIsDisabledByItsOwnChannelAgainstTheOutputLimit)
{
    const struct
    {
        // The limit takes effect only when the output count exceeds it: with channel 5 and limit
        // 4, 6 outputs disable the element but 4 outputs do not. Channel 3 lies below the limit,
        // channel 255 is exempt, and limit 0 switches the check off.
        int channel, outputs, outputLimit;
        bool expected;
    } cases[] = {
        { 5, 6, 4, true }, { 3, 6, 4, false }, { 5, 4, 4, false }, { 255, 6, 4, false }, { 5, 6, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.outputs) + " " + std::to_string(c.outputLimit));
        // No repetition flags and no ONLINE_DISABLE, so the element stays single and starts
        // enabled; a true result can only come from the expansion.
        load(control("", 1,
                     "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"MIXER\" MT=\"0\" C=\"" + std::to_string(c.channel) + "\" A=\"0\" P=\"0\"/>"));
        expand(0, c.outputs, 0, 0, 0, c.outputLimit);
        EXPECT_EQ(disabled(), std::vector<bool> { c.expected });
    }
}

TEST_F(ExpandablePanelTest, AnElementWithTwoParametersIsLoggedPerSlotAndLeftAsItIs)
{
    // The two parameters differ in P alone. It is their number, not their content, that keeps the
    // element from being expanded.
    const std::string two = "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"MIXER\" MT=\"0\" C=\"9\" A=\"8\" P=\"0\"/>"
                            "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"MIXER\" MT=\"0\" C=\"9\" A=\"8\" P=\"1\"/>";
    load(control(" PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 1, two) + control(" PER_INPUT=\"TRUE\"", 2));

    // Only the expansion runs inside the capture, so messages from loading do not enter the count.
    // The call still returns true: an element that cannot be expanded is not a failure of the
    // whole panel.
    const auto lines = capturedLog([&] { EXPECT_TRUE(expand(3, 0, 0, 0)); });
    int logged = 0;
    for (const auto& line : lines)
        logged += line == errorLine("XExpandableControlPanelContainer->XexpandMultiChannelControlElements: Cannot expand object "
                                    "with more than 1 DSP parameters");
    // One message for each of the 3 input slots, the first included, so the designed element is
    // not pointed at channel 0 either.
    EXPECT_EQ(logged, 3);

    // The single-parameter element beside it is expanded as usual.
    const auto all = controls();
    // One element with two parameters and no copies, plus the second element with its 2 copies.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]->XgetNumberOfDSPParameters(), 2);
    EXPECT_EQ(all[0]->XgetComponentY(), 100);
    for (int p = 0; p < 2; ++p)
        EXPECT_EQ(all[0]->XgetDSPParameter(p)->XgetDSPChannelID(), 9);
    // Index 1 is the second designed element and the rest are its copies, none of which may have
    // picked up a parameter from its neighbour.
    for (size_t n = 1; n < all.size(); ++n)
        EXPECT_EQ(all[n]->XgetNumberOfDSPParameters(), 1);
}

TEST_F(ExpandablePanelTest, AFirstCallWithoutCountsRunsAndTheSameCallAgainChangesNothing)
{
    load(control(" PER_CARD=\"TRUE\"", 1) + control(" PER_INPUT=\"TRUE\"", 2));
    // The counts start at -1, a value no real call passes. This makes a first call with all counts
    // 0 differ from the stored state, so that it runs.
    EXPECT_EQ(panel->XgetLastInputCount(), -1);
    EXPECT_TRUE(expand(0, 0, 0, 6));

    // The card element takes the offset 6 as its channel without needing a count, while the
    // per-input element has no inputs and keeps its designed channel 9.
    EXPECT_EQ(slots(), (std::vector<Slot> { { 20, 100, 6, 8 }, { 20, 100, 9, 8 } }));
    EXPECT_EQ(panel->XgetLastInputCount(), 0);
    EXPECT_EQ(panel->XgetLastOutputCount(), 0);
    EXPECT_EQ(panel->XgetLastBandCount(), 0);
    // The children reach 50 across and 140 down.
    EXPECT_EQ(panel->XgetContainerWidth(), 60);
    EXPECT_EQ(panel->XgetContainerHeight(), 150);

    // Anything changed since stays: the same call does not run again, and does not resize.
    controls()[0]->XsetComponentPosition(300, 400);
    // Channel 1 serves as a marker: a run would overwrite it with the offset 6, so finding it
    // afterwards shows that the call was skipped.
    controls()[0]->XsetDSPParameterChannelID(1);
    EXPECT_TRUE(expand(0, 0, 0, 6));
    EXPECT_EQ(slots().front(), (Slot { 300, 400, 1, 8 }));
    EXPECT_EQ(panel->XgetContainerWidth(), 60);

    // The channel offset alone does not count as a change; a count does.
    EXPECT_TRUE(expand(0, 0, 0, 2));
    // The offset went from 6 to 2, yet the marker is still there. A caller that changes the offset
    // alone gets no new channels until a count or a name changes too.
    EXPECT_EQ(slots().front().channel, 1);
    EXPECT_TRUE(expand(1, 0, 0, 2));
    // The input count went from 0 to 1, so the panel runs again with offset 2. The element keeps
    // the position it was moved to, which shows that the expansion starts from its present place
    // and not from the loaded one.
    EXPECT_EQ(slots().front(), (Slot { 300, 400, 2, 8 }));
    // The size follows the moved element: 300 + 30 + 10 = 340 across, 400 + 40 + 10 = 450 down.
    EXPECT_EQ(panel->XgetContainerWidth(), 340);
    EXPECT_EQ(panel->XgetContainerHeight(), 450);
}

TEST_F(ExpandablePanelTest, APanelWhoseElementReachesBeyondTheIntRangeEndsAtTheIntsEnd)
{
    // The button stands 30 wide at X: its extent, and the panel's 10 beyond it, are held at
    // the int's end once they pass it.
    const std::pair<const char*, int> cases[] = {
        { "2147483600", 2147483640 },
        { "2147483610", std::numeric_limits<int>::max() },
        { "2147483647", std::numeric_limits<int>::max() },
    };
    // The first case ends at 2147483600 + 40 = 2147483640 and still fits. In the second the
    // extent, 2147483640, fits but the added 10 passes 2147483647. In the third the extent itself
    // already passes it. A plain int sum would overflow, which is undefined behaviour.
    for (const auto& [x, width] : cases)
    {
        SCOPED_TRACE(x);
        // Written out here because control() fixes X at 20.
        load("<COMPONENT DEF_ID=\"112005\" COMP_ID=\"1\" X=\"" + std::string(x)
             + "\" Y=\"100\" WIDTH=\"30\" HEIGHT=\"40\"><DSP_CONTROL DSP_TYPE=\"1\" MN=\"MIXER\" DEVICE_PERM_ID=\"3\" MT=\"0\" "
               "C=\"9\" A=\"8\" P=\"0\"/></COMPONENT>");
        EXPECT_TRUE(expand(0, 0, 0));
        EXPECT_EQ(panel->XgetContainerWidth(), width);
        EXPECT_EQ(panel->XgetContainerHeight(), 150);
    }
}

TEST_F(ExpandablePanelTest, NamesAreComparedEntryByEntry)
{
    juce::String a("A"), b("B"), empty;
    using L = XExpandableControlPanelContainer::NameList;
    // The lists hold pointers to the strings, so the strings are declared first and must live as
    // long as the lists.
    const L none, ab { &a, &b }, aNull { &a, nullptr }, aEmpty { &a, &empty }, ba { &b, &a }, abb { &a, &b, &b };

    const struct
    {
        // The stored list is copied into the panel first and the given one compared with it. A
        // null list equals an empty one, and a null entry equals an empty string, but a list with
        // one null entry more is different because the lengths differ.
        const L* stored;
        const L* given;
        bool same;
    } cases[] = {
        { nullptr, nullptr, true }, { nullptr, &none, true }, { &ab, nullptr, false }, { &ab, &none, false },
        { &ab, &ab, true },         { &ab, &ba, false },      { &ab, &abb, false },    { &aNull, &aEmpty, true },
        { &aEmpty, &aNull, true },  { &ab, &aNull, false },   { nullptr, &aNull, false },
    };

    for (const auto& c : cases)
    {
        // A new object for each case, so a null stored list is compared against a panel that has
        // held no names before.
        XTestPanel names;
        names.xcopyInputPointNames(c.stored);
        EXPECT_EQ(names.xsameInputPointNames(c.given), c.same) << (c.stored ? c.stored->size() : -1) << " " << (c.given ? c.given->size() : -1);
    }

    // A change of names alone expands again.
    load(control(" PER_INPUT=\"TRUE\" DYN_INPUT_MAX=\"TRUE\" DYN_INPUT_LABEL=\"TRUE\"", 1));
    // The counts are the same in both calls, so only the swapped names can cause the second run.
    // The label flag is set together with the maximum flag because it gives no names without it.
    expand(2, 0, 0, 0, 0, 0, &ab);
    EXPECT_EQ(controls()[0]->XgetDynamicDisplayNames(), juce::StringArray("A", "B"));
    expand(2, 0, 0, 0, 0, 0, &ba);
    EXPECT_EQ(controls()[0]->XgetDynamicDisplayNames(), juce::StringArray("B", "A"));
    // Still the designed element and one copy: the second run replaced the earlier copy instead of
    // adding another.
    EXPECT_EQ(controls().size(), 2u);
}

TEST_F(ExpandablePanelTest, ASecondExpansionReplacesTheCopiesOfTheFirst)
{
    load(control(" PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"", 1) + control("", 2));
    expand(4, 0, 0, 0);
    // Four for the repeated element and one for the element without flags.
    ASSERT_EQ(controls().size(), 5u);

    expand(2, 0, 0, 0);
    // The designed elements in their order, then the new copy.
    EXPECT_EQ(slots(), (std::vector<Slot> { { 20, 100, 0, 8 }, { 20, 100, 9, 8 }, { 20, 145, 1, 8 } }));
    std::vector<int> orders;
    for (auto* c : controls())
        orders.push_back(c->XgetDisplayOrder());
    // The orders are numbered without gaps after the old copies are gone, so repeated expansions
    // do not push them ever higher.
    EXPECT_EQ(orders, (std::vector<int> { 0, 1, 2 }));
    // The panel shrinks with its content: the lowest copy now ends at 145 + 40 = 185, plus 10,
    // where four rows had needed 235 + 40 + 10 = 285.
    EXPECT_EQ(panel->XgetContainerHeight(), 195);
}

TEST_F(ExpandablePanelTest, ControlsAreBoundToTheOneModuleOrToTheModuleTheirParameterNames)
{
    const struct
    {
        // A single module is bound without looking at its definition name, which is why the older
        // \"MATRIX\" module takes a \"MIXER\" control. With two entries the name decides. A null
        // entry counts towards the number, so the older module beside a null is searched by name,
        // does not match, and leaves the IDs at 0.
        std::vector<XCompilableComponent*> given;
        int moduleID, deviceProjectID;
        const char* cantorelleName;
        OrvaneDSPType type;
    } cases[] = {
        { { &mixer }, 12, 5, "Mixer 1", OrvaneDSPType_Dravik },
        // By definition name ("MIXER" for the native control): the Cantorelle name stays empty.
        { { &older, &mixer }, 12, 5, "", OrvaneDSPType_Dravik },
        { { &older }, 14, 6, "Matrix 2", OrvaneDSPType_Pellanor },
        { { &older, nullptr }, 0, 0, "", OrvaneDSPType_Pellanor },
        { {}, 0, 0, "", OrvaneDSPType_Pellanor },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.moduleID);
        modules.clearQuick();
        for (auto* m : c.given)
            modules.add(m);
        load(control(" PER_INPUT=\"TRUE\"", 1) + cantorelleControl("", 2));
        expand(2, 0, 0, 0);

        for (auto* element : controls())
        {
            auto* parameter = element->XgetFirstControlParamID();
            // A Cantorelle parameter refers to its module by name, a native one by module and
            // device project IDs, so each kind is checked by its own fields.
            if (auto* cantorelle = dynamic_cast<XDSPCantorelleParameterID*>(parameter))
                EXPECT_EQ(cantorelle->XgetAWModuleName(), c.cantorelleName);
            else
            {
                EXPECT_EQ(parameter->XgetModulePermID(), c.moduleID);
                EXPECT_EQ(parameter->XgetDeviceProjectPermID(), c.deviceProjectID);
                EXPECT_EQ(element->XgetDSPDeviceType(), static_cast<int>(c.type));
            }
        }
        // The panel keeps the list as given, null entries included.
        EXPECT_EQ(panel->XgetAssociatedModules().size(), static_cast<int>(c.given.size()));
    }

    // The modules are replaced also by a call that changes nothing else.
    modules = { &older };
    // The counts match the last case of the loop, so no expansion is due; the module list must be
    // taken over before the panel decides to skip the rest.
    expand(2, 0, 0, 0);
    EXPECT_EQ(panel->XgetAssociatedModules(), modules);

    modules = { &mixer, nullptr, &older };
    expand(2, 0, 0, 0);
    // Set back to 0 so that the checks below count the one call that follows and nothing from the
    // bindings before it.
    mixer.modified = older.modified = 0;
    panel->XsetAssociatedCompilableComponentModified();
    // Each module is told exactly once, and the null entry between them is passed over without
    // ending the walk.
    EXPECT_EQ(mixer.modified, 1);
    EXPECT_EQ(older.modified, 1);

    XTestPanel lookup;
    // Both start at 1, so the zero sum shows that the lookup clears its outputs even when it finds
    // nothing. The values are unsigned and added as int, so the sum is 0 only if both are.
    unsigned short device = 1, module = 1;
    EXPECT_EQ(lookup.xobtainCompilableModuleInfo("MIXER", device, module), nullptr);
    EXPECT_EQ(device + module, 0);
}

TEST_F(ExpandablePanelTest, MaximaAndDisplayNamesFollowTheCounts)
{
    juce::String in1("Vox"), in2("Gtr"), out1("Main");
    const XExpandableControlPanelContainer::NameList inputs { &in1, &in2 }, outputs { &out1 };
    const struct
    {
        const char* attributes;
        int inputCount, outputCount, bandCount;
        // The maximum is the count less one plus DYN_MAX_OFFSET: 2 inputs with offset 1 give 2 - 1
        // + 1 = 2, and 5 bands with offset -1 give 5 - 1 - 1 = 3. A rule whose count is 0 is
        // passed over for the next one, and with no maximum flag the designed MAX of 77 stays.
        int rawMax;
        juce::StringArray names;
    } cases[] = {
        { " DYN_INPUT_MAX=\"TRUE\" DYN_INPUT_LABEL=\"TRUE\" DYN_MAX_OFFSET=\"1\"", 2, 1, 5, 2, { "Vox", "Gtr" } },
        { " DYN_INPUT_MAX=\"TRUE\"", 2, 1, 5, 1, {} },
        // The first rule that applies decides.
        { " DYN_INPUT_MAX=\"TRUE\" DYN_OUTPUT_MAX=\"TRUE\" DYN_OUTPUT_LABEL=\"TRUE\"", 0, 1, 5, 0, { "Main" } },
        { " DYN_OUTPUT_MAX=\"TRUE\" DYN_FREQ_MAX=\"TRUE\" DYN_MAX_OFFSET=\"-1\"", 2, 0, 5, 3, {} },
        { " DYN_INPUT_LABEL=\"TRUE\" MAX=\"77\"", 2, 1, 5, 77, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        load(control(c.attributes));
        // Both name lists are passed in every case, so an empty result comes from the flags and
        // not from missing names.
        expand(c.inputCount, c.outputCount, c.bandCount, 0, 0, 0, &inputs, &outputs);
        EXPECT_EQ(controls()[0]->XgetUIRawMaxValue(), c.rawMax);
        EXPECT_EQ(controls()[0]->XgetDynamicDisplayNames(), c.names);
    }
}

TEST_F(ExpandablePanelTest, LabelsOfTheCopiesTakeTheirRowsName)
{
    juce::String vox("Vox"), bass("Bass");
    // The second input has no name on purpose: its label falls back to the number of the row
    // counted from one, here 2.
    const XExpandableControlPanelContainer::NameList names { &vox, nullptr, &bass };
    load("<COMPONENT DEF_ID=\"112100\" COMP_ID=\"1\" Y=\"10\" HEIGHT=\"20\" PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\" "
         "LABEL_TEXT=\"x\" DYNAMIC_LABEL_TEXT=\"#i\"/>");
    expand(3, 0, 0, 0, 0, 0, &names);

    std::vector<std::string> labels;
    std::vector<int> ys;
    for (auto* child : panel->XgetAllChildrenArray())
        if (auto* label = dynamic_cast<XDrawingLabelComponent*>(child))
        {
            labels.push_back(label->XgetLabelText().toStdString());
            ys.push_back(label->XgetComponentY());
        }
    // The #i of the dynamic text is replaced for each row, the designed element included, so the
    // loaded text x no longer shows.
    EXPECT_EQ(labels, (std::vector<std::string> { "Vox", "2", "Bass" }));
    // No MULTI_Y_OFFSET is given, so the rows follow each other at the label's height of 20.
    EXPECT_EQ(ys, (std::vector<int> { 10, 30, 50 }));
}

/** A drawing element of a kind the factory stops knowing once it is loaded. */
class XVanishingElement : public XDragableComponent
{
};

TEST_F(ExpandablePanelTest, ASlotTheFactoryCannotFillIsLoggedAndSkipped)
{
    constexpr OrvaneObjectID C_vanishingID = 7100301;
    // Kept in a variable because the same rows are handed over again for removal.
    const std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XVanishingElement>(C_vanishingID, C_vanishingID) };
    ASSERT_TRUE(XObjectFactory::XaddRows(rows));
    load("<COMPONENT DEF_ID=\"7100301\" COMP_ID=\"1\" X=\"20\" Y=\"100\" WIDTH=\"30\" HEIGHT=\"40\" PER_INPUT=\"TRUE\"/>");
    // The order matters: the element has to be loaded while its row is known, and the row has to
    // go before the expansion, so that the designed element exists but no copy of it can be
    // created.
    XObjectFactory::XremoveRows(rows);

    const auto lines = capturedLog([&] { EXPECT_TRUE(expand(3, 0, 0, 0)); });
    int logged = 0;
    for (const auto& line : lines)
        logged += line == errorLine("XExpandableControlPanelContainer->XexpandMultiChannelControlElements: Error creating object, "
                                    "skipping this object");
    // Of the 3 slots the first is filled by the designed element itself, so the factory is asked,
    // and fails, for the other 2.
    EXPECT_EQ(logged, 2);
    ASSERT_EQ(panel->XgetNumberOfChild(), 1);
    // The call counts as done despite the skipped slots: the input count is stored, so the same
    // call again would not retry them.
    EXPECT_EQ(panel->XgetLastInputCount(), 3);
}

TEST_F(ExpandablePanelTest, ThePanelIsWrittenAsItsOwnElementAndTakesNoPaste)
{
    load(control(" PER_INPUT=\"TRUE\""));
    expand(2, 0, 0, 0);
    const auto text = writtenBy([&](juce::FileOutputStream* s) { return panel->XupdateXML(s, false, false, false); }).text;
    // Searching backwards from position 0 can match at the start only, so this tests that the text
    // begins with the tag. The tag's spelling is the one load() uses and must stay the same for
    // written panels to be read back.
    EXPECT_EQ(text.rfind("\n<EXPANABLE_PANEL", 0), 0u) << text;

    // Copies saved and loaded again are ordinary elements.
    auto back = make<XExpandableControlPanelContainer>(130021);
    auto xml = parsed(text);
    ASSERT_NE(xml, nullptr);
    ASSERT_TRUE(back->XloadXML(xml.get()));
    // The designed element and its one copy. As the mark of a copy does not survive the saving, a
    // later expansion of the loaded panel would treat both as designed elements.
    ASSERT_EQ(back->XgetNumberOfChild(), 2);
    for (auto* child : back->XgetAllChildrenArray())
        EXPECT_FALSE(dynamic_cast<XExpandableComponent*>(child)->XisExpandedComponent());

    // All bits are set in the argument, so the refusal does not hang on one particular bit.
    EXPECT_FALSE(panel->XallowComponentPaste(0xFFFFFFFFu));

    auto lines = capturedLog([&] { EXPECT_FALSE(panel->XloadContainerXMLFromResource("NoSuchPanel_xml")); });
    ASSERT_FALSE(lines.empty());
    // Only the beginning is compared, as the text after it comes from the parser.
    EXPECT_EQ(lines.front().message.rfind("XExpandableControlPanelContainer->XloadContainerXMLFromResource: Cannot Parse XML from "
                                          "resource:NoSuchPanel_xml *** Error : ",
                                          0),
              0u)
        << lines.front();
    lines = capturedLog([&] { EXPECT_FALSE(panel->XloadContainerXMLFromResource("Settings_xml")); });
    // A resource that fails on the missing node instead of on parsing gives this message, and it
    // must be the only line logged.
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XExpandableControlPanelContainer->XloadContainerXMLFromResource: Node NOT found:") });
}
} // namespace
