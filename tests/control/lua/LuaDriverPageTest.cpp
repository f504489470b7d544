// The Lua driver page ("LUA_PANEL"): its element reads back to the same bytes with every free
// text escaped, the panel's attribute rules, the state of a new page, and the names and driver
// ID it passes to the elements that address the driver.
#include "LuaDriverPageSupport.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::HasSubstr;
using testing::Not;

namespace
{
// Pages are made by the factory, loaded from element text and written back to text, so the tests
// can compare what a page reads with what it writes. The fixture's rows must be in the factory
// before a page or one of its elements is created, and they are removed when the test ends.
class LuaDriverPage : public ModelTest
{
protected:
    ScopedLuaPageRows pageRows;

    /** A page loaded from a "LUA_PANEL" element with the attributes and children. */
    std::unique_ptr<XControlPanelLuaContainer> load(const juce::String& attributes, const juce::String& children = {})
    {
        // DEF_ID and NAME are already in the tag, so the attributes passed in must not repeat
        // them: XML allows a name once per element.
        const auto element = parsed(("<LUA_PANEL DEF_ID=\"130027\" NAME=\"Main\" " + attributes + ">" + children
                                     + "</LUA_PANEL>")
                                        .toStdString());
        auto page = newLuaPage();
        // Text that does not parse, a page the factory does not make and a refused load all end as
        // null, so callers check the page before using it.
        if (element == nullptr || page == nullptr || ! page->XloadXML(element.get()))
            return nullptr;
        return page;
    }
    static std::string written(XControlPanelLuaContainer& page)
    {
        const auto out = writtenBy([&](juce::FileOutputStream* s) { return page.XupdateXML(s, false, false, false); });
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method has to return the text.
        EXPECT_TRUE(out.result);
        return out.text;
    }
};

TEST_F(LuaDriverPage, ReadsBackToTheSameBytesWithEveryFreeTextEscaped)
{
    // The bytes include a zero and a line feed, so the length comes from sizeof: text handling
    // that stops at a zero would lose all six.
    const char bytes[] = { 0, 'P', 'N', 'G', '\n', static_cast<char>(0xFF) };
    juce::MemoryBlock image(bytes, sizeof(bytes));
    // The password is needed for the two logout flags to hold. A timeout of 0 checks that zero is
    // kept as a value and not replaced by the default of 120.
    auto page = load("PASSWORD=\"p&quot;w&amp;&lt;d&gt;&apos;\" AUTO_LOGOUT=\"TRUE\" TIMEOUT_LOGOUT=\"TRUE\" "
                     "TIMEOUT_HOME=\"TRUE\" TIMEOUT_TIME=\"0\" BG_COLOR=\"my &quot;blue&quot;\" "
                     "BG_IMAGE=\"back &amp; front.png\" BG_IMAGE_DATA=\""
                         + image.toBase64Encoding() + "\" SYS=\"TRUE\" CONTAINER_WIDTH=\"800\" CONTAINER_HEIGHT=\"480\"",
                     uiObjectElement(3, "Volume <main>") + uiObjectElement(4, "Mute & \"all\""));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->XgetPanelPassword(), "p\"w&<d>'");
    EXPECT_TRUE(page->XisAutoLogout());
    EXPECT_TRUE(page->XisTimeoutLogout());
    EXPECT_TRUE(page->XisTimeoutHome());
    EXPECT_EQ(page->XgetTimeoutTime(), 0);
    EXPECT_EQ(page->XgetBackgroundColorName(), "my \"blue\"");
    EXPECT_EQ(page->XgetBackgroundImageName(), "back & front.png");
    EXPECT_EQ(page->XgetBackgroundImageData(), image);
    EXPECT_EQ(page->XgetContainerWidth(), 800);
    ASSERT_EQ(page->XgetNumberOfChild(), 2);

    // The page's own first output is the reference, not the input, since a written page starts
    // with a line break that the input lacks. Loading that output and writing it again must change
    // nothing.
    const std::string first = written(*page);
    EXPECT_EQ(first.rfind("\n<LUA_PANEL DEF_ID=\"130027\"", 0), 0u) << first;
    EXPECT_THAT(first, testing::EndsWith("\n</LUA_PANEL>"));
    const auto element = parsed(first);
    ASSERT_NE(element, nullptr) << first;
    auto again = newLuaPage();
    ASSERT_TRUE(again->XloadXML(element.get()));
    EXPECT_EQ(again->XgetBackgroundColorName(), "my \"blue\"");
    EXPECT_EQ(written(*again), first);
}

// Both lists hold plain substrings of the written page. An absent "LOGOUT" rules out AUTO_LOGOUT
// and TIMEOUT_LOGOUT at once, and "BG_IMAGE" also covers BG_IMAGE_DATA.
struct AttributeCase
{
    const char* name;
    const char* attributes;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

class LuaDriverPageAttributes : public LuaDriverPage, public testing::WithParamInterface<AttributeCase>
{
};

TEST_P(LuaDriverPageAttributes, LoadAndWriteAsThePanelsRulesSay)
{
    auto page = load(GetParam().attributes);
    ASSERT_NE(page, nullptr);
    const std::string text = written(*page);
    for (const auto& attribute : GetParam().present)
        EXPECT_THAT(text, HasSubstr(attribute));
    for (const auto& attribute : GetParam().absent)
        EXPECT_THAT(text, Not(HasSubstr(attribute)));
}

// Each case isolates one rule. In flags_are_upper_case a password is given, so AUTO_LOGOUT can be
// missing only because "true" is not "TRUE". The names become part of the test names, so they must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LuaDriverPageAttributes,
    testing::Values(
        AttributeCase { "logout_needs_a_password", "AUTO_LOGOUT=\"TRUE\" TIMEOUT_LOGOUT=\"TRUE\"", {}, { "LOGOUT", "PASSWORD" } },
        AttributeCase { "flags_are_upper_case", "PASSWORD=\"x\" AUTO_LOGOUT=\"true\" SYS=\"True\"", { " PASSWORD=\"x\"" },
                        { "AUTO_LOGOUT", " SYS=" } },
        AttributeCase { "default_timeout_not_written", "TIMEOUT_TIME=\"120\" TIMEOUT_HOME=\"TRUE\"",
                        { " TIMEOUT_HOME=\"TRUE\"" }, { "TIMEOUT_TIME" } },
        AttributeCase { "image_data_needs_a_name", "BG_IMAGE_DATA=\"3.AAAA\"", {}, { "BG_IMAGE" } },
        AttributeCase { "name_without_data", "BG_IMAGE=\"a.png\"", { " BG_IMAGE=\"a.png\"" }, { "BG_IMAGE_DATA" } },
        AttributeCase { "damaged_image_data_dropped", "BG_IMAGE=\"a.png\" BG_IMAGE_DATA=\"garbage\"", { " BG_IMAGE=\"a.png\"" },
                        { "BG_IMAGE_DATA" } },
        AttributeCase { "no_colour_reads_as_transparent_black", "", { " BG_COLOR=\"transparentBlack\"" }, {} }),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

TEST_F(LuaDriverPage, ANewPageIsTransparentOnTheFirstSizeWithTheSystemImage)
{
    auto page = newLuaPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->XgetContainerWidth(), 656);
    EXPECT_EQ(page->XgetContainerHeight(), 369);
    EXPECT_EQ(static_cast<int>(page->XgetComponentTreeType()), 6);
    int count = 0;
    const juce::String* names = nullptr;
    const int* widths = nullptr;
    const int* heights = nullptr;
    bool flag = false;
    page->XgetContainerAllowSize(count, names, widths, heights, flag);
    // Checked with ASSERT because the pointers start as null and index 2 is read next. That entry
    // is the new page's 656 by 369 turned upright.
    ASSERT_EQ(count, 10);
    EXPECT_EQ(names[2], "Lorrin50 Portrait");
    EXPECT_EQ(widths[2], 369);
    EXPECT_EQ(heights[2], 656);
    EXPECT_TRUE(page->XallowComponentPaste(0x80 | 0x10));
    // 0x30 contains 0x10 as well, so having that bit is not enough for a paste to be allowed.
    EXPECT_FALSE(page->XallowComponentPaste(0x30));

    const std::string text = written(*page);
    EXPECT_THAT(text, HasSubstr(" BG_COLOR=\"transparentBlack\""));
    EXPECT_THAT(text, HasSubstr(" SYS=\"TRUE\""));
    EXPECT_THAT(text, HasSubstr(" CONTAINER_WIDTH=\"656\" CONTAINER_HEIGHT=\"369\""));
}

TEST_F(LuaDriverPage, GivesItsElementsTheDriverAndAddsTheirNamesInOrderOnce)
{
    // The third element has no name and adds none. "Mute" and "mute" differ by case and both
    // count.
    auto page = load("", uiObjectElement(1, "Volume") + uiObjectElement(2, "Mute") + uiObjectElement(3, "")
                             + uiObjectElement(4, "mute"));
    ASSERT_NE(page, nullptr);
    juce::StringArray names { "Bass", "Zone" }; // what pages before this one gave
    page->XgetAllNamedUIObjects(names);
    // The order is by character code, capitals first, which puts "mute" after "Zone". Two names
    // given before and three new ones make five, and the second call finds them all present.
    EXPECT_EQ(names.joinIntoString(","), "Bass,Mute,Volume,Zone,mute");
    page->XgetAllNamedUIObjects(names);
    EXPECT_EQ(names.size(), 5);

    // The ID goes to all four elements, including the one without a name that the list of names
    // leaves out.
    page->XupdateUIObjectLuaDriverID(4500003);
    for (auto* child : page->XgetAllChildrenArray())
        EXPECT_EQ(dynamic_cast<XTestLuaUIObject*>(child)->driverID, 4500003u);
}
} // namespace
