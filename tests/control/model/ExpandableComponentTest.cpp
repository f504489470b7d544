// Expandable and dragable components: the expansion settings in XML with their defaults, the
// dynamic display names (kept by index, escaped, read only with their flag), cloning, the
// change messages of the name setters and the question of the element's definition.
#include "JuceMessageLoop.h"
#include "ModelTestSupport.h"

#include "definitions/XContainerDefinition.h"
#include "foundation/XMessageThreadLock.h"
#include "model/XDragableComponent.h"

using namespace dravik::test;

namespace
{
// The definition cases register their definition under this ID and remap the element to it, so
// that both meet on the same number; controlDefinition writes it into the definition's own element
// too.
constexpr OrvaneObjectID C_elementID = 7100020;

/** A panel element as the design side writes one. */
class XTestElement : public XDragableComponent
{
public:
    // The base call writes the attributes and the bracket that closes the start tag, so the tag
    // name must go out before it and the end tag after it. The && chain stops at the first write
    // that fails and answers false.
    bool XupdateXML(juce::FileOutputStream* stream, bool a, bool b, bool c) override
    {
        return XXMLUtility::XappendText(stream, "\n<CONTROL") && XDragableComponent::XupdateXML(stream, a, b, c)
               && XXMLUtility::XappendText(stream, "\n</CONTROL>");
    }
};

class ExpandableTest : public LogCaptureTest
{
protected:
    ExpandableTest() : element(std::make_unique<XTestElement>()) { element->XobjectInitialize(); }

    // The ASSERT macros return from this helper alone, which is why it must be void: after a
    // failed load the calling test goes on with the element as it is.
    void load(const std::string& text)
    {
        auto xml = parsed(text);
        ASSERT_NE(xml, nullptr);
        ASSERT_TRUE(element->XloadXML(xml.get()));
    }

    // Answers the text and drops the result of the write, so a failed write shows up as a
    // difference in the text.
    std::string written()
    {
        return writtenBy([&](juce::FileOutputStream* s) { return element->XupdateXML(s, true, true, true); }).text;
    }

    std::unique_ptr<XTestElement> element;
};

// What the component itself writes before the expansion settings, for an element at 0,0 of size 0.
const std::string C_head = "\n<CONTROL DEF_ID=\"9999999\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\"";

TEST_F(ExpandableTest, EverySettingRoundTripsInItsOrder)
{
    // The same text is loaded and expected back, so it must keep the writer's attribute order and
    // escapes. The offsets are non-zero and the flags TRUE because settings at their defaults are
    // left out when written.
    const std::string text = C_head
                             + " DYN_MAX_OFFSET=\"-2\" DYN_INPUT_MAX=\"TRUE\" DYN_OUTPUT_MAX=\"TRUE\" DYN_FREQ_MAX=\"TRUE\" "
                               "DYN_INPUT_LABEL=\"TRUE\" DYN_OUTPUT_LABEL=\"TRUE\" HAS_DYN_NAME=\"TRUE\" PER_INPUT=\"TRUE\" "
                               "PER_OUTPUT=\"TRUE\" PER_FREQUENCY=\"TRUE\" PER_CARD=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\" "
                               "MULTI_X_OFFSET=\"40\" MULTI_Y_OFFSET=\"-30\" DYN_NAME_0=\"In &quot;1&quot;\" "
                               "DYN_NAME_256=\"Last &amp; &lt;final&gt;\">\n</CONTROL>";
    load(text);

    EXPECT_EQ(element->XgetDynamicMaxOffset(), -2);
    EXPECT_TRUE(element->XisDynamicFrequencyMax());
    EXPECT_TRUE(element->XisControlPerCardChannel());
    EXPECT_TRUE(element->XisPerChannelVertical());
    EXPECT_EQ(element->XgetPerChannelYOffset(), -30);
    // A load with the flag makes the list full length, indices 0 to 256, whatever names are
    // present; 256 is therefore the last index that can be stored.
    ASSERT_EQ(element->XgetDynamicDisplayNames().size(), 257);
    EXPECT_EQ(element->XgetDynamicDisplayNames()[0], "In \"1\"");
    EXPECT_EQ(element->XgetDynamicDisplayNames()[256], "Last & <final>");
    EXPECT_EQ(written(), text);
}

TEST_F(ExpandableTest, ANameKeepsItsIndexWhenThoseBeforeItAreMissing)
{
    // Index 3 lies behind three missing names, and 257 is one past the last index, so "beyond" is
    // dropped without failing the load.
    load("<CONTROL HAS_DYN_NAME=\"TRUE\" DYN_NAME_3=\"Mic\" DYN_NAME_257=\"beyond\"/>");

    const auto& names = element->XgetDynamicDisplayNames();
    ASSERT_EQ(names.size(), 257);
    EXPECT_EQ(names[3], "Mic");
    // Joined without a separator, the list equals "Mic" only if the other 256 entries are empty.
    EXPECT_EQ(names.joinIntoString(""), "Mic");
    EXPECT_EQ(written(), C_head + " HAS_DYN_NAME=\"TRUE\" DYN_NAME_3=\"Mic\">\n</CONTROL>");
}

TEST_F(ExpandableTest, AReloadReplacesTheNamesOfTheEarlierLoad)
{
    load("<CONTROL HAS_DYN_NAME=\"TRUE\" DYN_NAME_0=\"Old\"/>");
    // The second element has no DYN_NAME_0, so "Old" would survive at index 0 if the load only
    // overwrote the names it finds.
    load("<CONTROL HAS_DYN_NAME=\"TRUE\" DYN_NAME_1=\"New\"/>");

    EXPECT_EQ(element->XgetDynamicDisplayNames().size(), 257);
    EXPECT_EQ(written(), C_head + " HAS_DYN_NAME=\"TRUE\" DYN_NAME_1=\"New\">\n</CONTROL>");
}

TEST_F(ExpandableTest, ALoadWithoutTheFlagLeavesTheNamesTheListHolds)
{
    load("<CONTROL HAS_DYN_NAME=\"TRUE\" DYN_NAME_0=\"Old\"/>");
    // Without the flag the names are neither read nor cleared: "Unused" does not arrive at index
    // 1, and "Old" stays at index 0.
    load("<CONTROL DYN_NAME_1=\"Unused\"/>");

    // The names are no longer in use, and none is written; the list is as the first load left it.
    EXPECT_FALSE(element->XhasDynamicDisplayNames());
    const auto& names = element->XgetDynamicDisplayNames();
    ASSERT_EQ(names.size(), 257);
    EXPECT_EQ(names.joinIntoString(""), "Old");
    EXPECT_EQ(written(), C_head + ">\n</CONTROL>");
}

struct ReadCase
{
    // Becomes part of the test's name, so it must be unique among the cases and hold no spaces or
    // punctuation.
    const char* name;
    // Pasted straight behind the tag name, so a text that is not empty begins with a space.
    std::string attributes;
    std::string writtenBack; // the settings written after the component's own attributes
};

// The fixture already is a gtest test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base.
class ExpandableReading : public ExpandableTest, public testing::WithParamInterface<ReadCase>
{
};

TEST_P(ExpandableReading, TakesOnlyExactTextsAndWritesDirectionOnlyForChannelCopies)
{
    load("<CONTROL" + GetParam().attributes + "/>");
    EXPECT_EQ(written(), C_head + GetParam().writtenBack + ">\n</CONTROL>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandableReading,
    testing::Values(ReadCase { "NamesWithoutTheirFlagAreIgnored", " DYN_NAME_5=\"x\"", "" },
                    ReadCase { "FlagsAreCaseSensitive", " PER_INPUT=\"true\" DYN_INPUT_MAX=\"yes\"", "" },
                    ReadCase { "LowerCaseVerticalIsHorizontal", " PER_OUTPUT=\"TRUE\" CHANNEL_DIRECTION=\"vertical\"",
                               " PER_OUTPUT=\"TRUE\" CHANNEL_DIRECTION=\"Horizontal\"" },
                    ReadCase { "CardCopiesStoreNoDirection", " PER_CARD=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"",
                               " PER_CARD=\"TRUE\"" },
                    ReadCase { "FrequencyCopiesStoreTheirDirection", " PER_FREQUENCY=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"",
                               " PER_FREQUENCY=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\"" },
                    ReadCase { "ZeroOffsetsAreNotWritten", " DYN_MAX_OFFSET=\"0\" MULTI_X_OFFSET=\"0\" MULTI_Y_OFFSET=\"7\"",
                               " MULTI_Y_OFFSET=\"7\"" },
                    ReadCase { "AFlagWithoutNamesWritesOnlyTheFlag", " HAS_DYN_NAME=\"TRUE\"", " HAS_DYN_NAME=\"TRUE\"" }),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(ExpandableTest, CloneCopiesTheSettingsButNotTheExpandedMark)
{
    load("<CONTROL DYN_MAX_OFFSET=\"3\" PER_INPUT=\"TRUE\" CHANNEL_DIRECTION=\"Vertical\" MULTI_X_OFFSET=\"20\" "
         "HAS_DYN_NAME=\"TRUE\" DYN_NAME_2=\"Bass\"/>");
    // Set on the source just before cloning, so that the copy's unset mark proves the clone leaves
    // it out.
    element->XsetExpandedComponent();
    XTestElement copy;
    copy.XobjectInitialize();

    element->XobjectClone(&copy, false);

    EXPECT_FALSE(copy.XisExpandedComponent());
    EXPECT_TRUE(element->XisExpandedComponent());
    EXPECT_EQ(copy.XgetDynamicMaxOffset(), 3);
    EXPECT_TRUE(copy.XisControlPerInputChannel());
    EXPECT_TRUE(copy.XisPerChannelVertical());
    EXPECT_EQ(copy.XgetPerChannelXOffset(), 20);
    EXPECT_EQ(copy.XgetDynamicDisplayNames(), element->XgetDynamicDisplayNames());
    EXPECT_TRUE(copy.XhasDynamicDisplayNames());
}

TEST_F(ExpandableTest, CloningIntoAnotherClassIsRefusedWithALine)
{
    load("<CONTROL HAS_DYN_NAME=\"TRUE\" DYN_NAME_0=\"A\"/>");
    XTestComponent other;
    other.XobjectInitialize();

    const auto lines = capturedLog([&] {
        element->XobjectClone(&other, false);
        element->XcloneDynamicDisplayNames(&other);
    });

    EXPECT_EQ(lines, (std::vector<LoggedLine> { errorLine("XExpandableComponent::XobjectClone: Invalid object type!"),
                                                errorLine("XExpandableComponent::XcloneDynamicDisplayNames: Invalid object type!") }));
}

TEST_F(ExpandableTest, NameCloneAndClear)
{
    XTestElement other;
    other.XobjectInitialize();
    // PER_INPUT is there as a counter-check: it must not reach the other element, since this clone
    // carries the names and their flag alone.
    load("<CONTROL HAS_DYN_NAME=\"TRUE\" DYN_NAME_0=\"L\" DYN_NAME_1=\"R\" PER_INPUT=\"TRUE\"/>");

    element->XcloneDynamicDisplayNames(&other);
    EXPECT_TRUE(other.XhasDynamicDisplayNames());
    EXPECT_EQ(other.XgetDynamicDisplayNames(), element->XgetDynamicDisplayNames());
    EXPECT_FALSE(other.XisControlPerInputChannel());

    // Clearing empties the list to size 0 instead of leaving 257 empty entries. The source still
    // has its 257, so the two elements do not share a list.
    other.XclearDynamicDisplayNames();
    EXPECT_FALSE(other.XhasDynamicDisplayNames());
    EXPECT_TRUE(other.XgetDynamicDisplayNames().isEmpty());
    EXPECT_EQ(element->XgetDynamicDisplayNames().size(), 257);
}

TEST_F(ExpandableTest, SettingNamesSendsAChangeMessageUnlessTheArrayIsMissing)
{
    JuceMessageLoop loop;
    CountingListener listener;
    ChangeMessageSettler messages;
    {
        // JUCE wants listeners added with the message thread locked. The block ends the lock
        // before the waits below, as the message thread could not deliver anything while it is
        // held.
        const XMessageThreadLock lock(nullptr);
        element->addChangeListener(&listener);
    }

    element->XsetDynamicDisplayNames(juce::StringArray { "A" });
    // Waiting here keeps the two changes apart: JUCE merges change messages that are still
    // pending, so a second set made too early could be counted together with the first.
    ASSERT_TRUE(eventually([&] { return listener.count == 1; }));

    juce::String first("First");
    // A null entry becomes an empty name and keeps its place, so the list has two entries; the
    // setters do not fill it up to 257 as a load does.
    juce::Array<juce::String*> pointers { &first, nullptr };
    element->XsetDynamicDisplayNames(&pointers);
    ASSERT_TRUE(eventually([&] { return listener.count == 2; }));
    EXPECT_EQ(element->XgetDynamicDisplayNames(), (juce::StringArray { "First", "" }));

    // The cast picks the pointer overload. A missing array empties the list and leaves the flag
    // on, but sends no message.
    element->XsetDynamicDisplayNames(static_cast<const juce::Array<juce::String*>*>(nullptr));
    // A message that must not come cannot be waited for, so whatever is pending is settled first
    // and the count must still be 2.
    ASSERT_TRUE(messages.settle());
    EXPECT_EQ(listener.count, 2);
    EXPECT_TRUE(element->XhasDynamicDisplayNames());
    EXPECT_TRUE(element->XgetDynamicDisplayNames().isEmpty());

    // The listener is a local while the element belongs to the fixture and outlives it, so it has
    // to be removed before the test ends.
    const XMessageThreadLock lock(nullptr);
    element->removeChangeListener(&listener);
}

std::unique_ptr<XObjectDefinition> controlDefinition(const std::string& flag)
{
    auto definition = std::make_unique<XControlDefinition>();
    // The flag text goes in raw behind the NAME attribute and needs its own leading space; an
    // empty one leaves the attribute out.
    auto xml = parsed("<DEFINITION ID=\"" + std::to_string(C_elementID) + "\" NAME=\"Knob\"" + flag + "/>");
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(definition->XloadXML(xml.get()), 0u);
    return definition;
}

// The answer is true unless a control definition is found that lacks the flag: no definition and a
// definition of another class both count as true.
TEST(DragableComponent, IsForTheOwnFamilyOnlyAsItsControlDefinitionSays)
{
    struct Case
    {
        const char* name;
        OrvaneDefintionLibraryType library;
        std::unique_ptr<XObjectDefinition> definition;
        bool dravikOnly;
    };
    Case cases[] = {
        { "none", OrvaneDefintionLibraryType_ControlElement, nullptr, true },
        { "control, not only", OrvaneDefintionLibraryType_ControlElement, controlDefinition(""), false },
        { "control, only", OrvaneDefintionLibraryType_ControlElement, controlDefinition(" DRAVIK_ONLY=\"TRUE\""), true },
        { "another kind", OrvaneDefintionLibraryType_Container, std::make_unique<XContainerDefinition>(), true },
    };

    // Taken by non-const reference because the definition is moved out of the case below; a
    // unique_ptr cannot be copied.
    for (auto& c : cases)
    {
        // Declared before the element, so it is destroyed after it and the definition stays
        // registered while the element is asked. It stays null in the first case.
        std::unique_ptr<ScopedDefinition> definition;
        if (c.definition != nullptr)
            definition = std::make_unique<ScopedDefinition>(c.library, C_elementID, std::move(c.definition));

        XTestElement element;
        element.XreMapObjectID(C_elementID);
        EXPECT_EQ(element.XisDravikOnly(), c.dravikOnly) << c.name;
    }
}
} // namespace
