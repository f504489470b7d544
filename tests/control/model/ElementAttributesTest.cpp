// Reading an element's attributes by names made once: every answer must be the element's own
// (getIntAttribute and getStringAttribute), whether the element is small enough to be listed
// once or read name by name, parsed from text or built in code.
#include "TestSupport.h"

#include "model/XElementAttributes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace dravik::test;

namespace
{
const juce::File C_resources = juce::File(DRAVIK_TEST_SOURCE_TREE).getChildFile("tests/control/resources");

/** Asks the reader and the element the same names; answers one failure text per difference. */
void expectSameAnswers(const juce::XmlElement& element, const juce::StringArray& names)
{
    const XElementAttributes attributes(element);

    for (const juce::String& name : names)
    {
        const juce::Identifier id(name);
        EXPECT_EQ(attributes.XgetInt(id, -7), element.getIntAttribute(name, -7)) << element.getTagName() << " " << name;
        EXPECT_EQ(attributes.XgetString(id), element.getStringAttribute(name)) << element.getTagName() << " " << name;
    }
}

/** Every name an element holds, and names it does not. */
juce::StringArray namesToAsk(const juce::XmlElement& element)
{
    juce::StringArray names { "ABSENT", "P0X", "COMP_ID", "DEF_ID", "def_id", "DEF", "DEF_ID_LONGER", "NAME", "TAG_N", "T" };

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add(element.getAttributeName(i));

    return names;
}
} // namespace

TEST(ElementAttributes, AnswersWhatTheElementAnswersForEveryShape)
{
    struct Case
    {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        { "no attribute", "<E/>" },
        { "one", R"(<E DEF_ID="290015"/>)" },
        { "texts, empty and signed values", R"(<E DEF_ID="12abc" NAME="" TAG_N="x &amp; y" T="-3" SX=" 4"/>)" },
        { "names that differ in case or length", R"(<E def_id="1" DEF_ID="2" DEF="3" DEF_ID_LONGER="4"/>)" },
        { "as many as are listed", R"(<E A="1" B="2" C="3" D="4" E="5" F="6" G="7" T="8"/>)" },
        { "one more than are listed", R"(<E A="1" B="2" C="3" D="4" E="5" F="6" G="7" T="8" NAME="nine"/>)" },
        { "a block", R"(<COMPONENT DEF_ID="800304" COMP_ID="2" DISPLAY_ORDER="1" X="100" Y="20" WIDTH="60" HEIGHT="40" NAME="Sum" NUM_IN_IO="2" IN_BUF_0="2"/>)" },
    };
    static_assert(XElementAttributes::C_listedAtMost == 8, "the cases above sit around the limit");

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<juce::XmlElement> element = juce::parseXML(juce::String(c.text));
        ASSERT_NE(element, nullptr);
        expectSameAnswers(*element, namesToAsk(*element));
    }

    // Built in code, with names made from texts at run time, not parsed.
    juce::XmlElement built("CN_LNK");
    built.setAttribute(juce::String("SRC") + "ID", 4);
    built.setAttribute("DSTID", "5");
    built.setAttribute(juce::Identifier(juce::String("P") + juce::String(0) + "X"), 30);
    expectSameAnswers(built, namesToAsk(built));
    const XElementAttributes attributes(built);
    EXPECT_EQ(attributes.XgetInt(juce::Identifier("P0X"), 0), 30);
    EXPECT_EQ(attributes.XgetInt(juce::Identifier("P0Y"), 9), 9);
}

namespace
{
/** Asks every element of the tree inside scopes nested as the loaders nest them (an element's
    scope around its children's, a second scope of the same element inside the first), and
    again once its scopes have ended; answers the number of elements. */
int expectSameAnswersInScopes(const juce::XmlElement& element)
{
    int elements = 1;
    {
        const XElementAttributes::XScope scope(element);
        expectSameAnswers(element, namesToAsk(element));
        {
            const XElementAttributes::XScope again(element);
            expectSameAnswers(element, namesToAsk(element));
        }

        for (const auto* child : element.getChildIterator())
            elements += expectSameAnswersInScopes(*child);

        expectSameAnswers(element, namesToAsk(element));
    }
    expectSameAnswers(element, namesToAsk(element));
    return elements;
}
} // namespace

TEST(ElementAttributes, AnswersWhatEveryElementOfTheGoldenFilesAnswersInAndOutOfScopes)
{
    for (const char* file : { "ControlSchematicGolden.xml", "ProjectGolden.xml", "ControlSchematicFixture.xml" })
    {
        SCOPED_TRACE(file);
        const std::unique_ptr<juce::XmlElement> root = juce::parseXML(C_resources.getChildFile(file));
        ASSERT_NE(root, nullptr);
        EXPECT_GT(expectSameAnswersInScopes(*root), 10);
    }
}

TEST(ElementAttributes, AScopeListsUpToItsLimitAndReadsLargerElementsNameByName)
{
    for (const int count : { XElementAttributes::C_scopeListsAtMost, XElementAttributes::C_scopeListsAtMost + 1 })
    {
        SCOPED_TRACE(count);
        juce::XmlElement element("COMPONENT");
        juce::StringArray names;

        for (int i = 0; i < count; ++i)
        {
            element.setAttribute("A" + juce::String(i), i * 3);
            names.add("A" + juce::String(i));
        }

        names.add("A" + juce::String(count));
        const XElementAttributes::XScope scope(element);
        expectSameAnswers(element, names);
        EXPECT_EQ(XElementAttributes(element).XgetInt(juce::Identifier("A" + juce::String(count - 1)), 0), (count - 1) * 3);
    }
}
