// Control elements in a web export: the common part of their script object, the pages each
// parameter is registered on, and the one web server line per parameter across pages.
#include "../model/ModelTestSupport.h"

#include <unordered_map>

#include "definitions/XDSPModuleDefinition.h"
#include "elements/XControlBaseComponent.h"
#include "elements/XElementObjects.h"
#include "proxies/XProxyObjects.h"

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_buttonID = 112005;
constexpr OrvaneObjectID C_moduleID = 7100431;
// 0xA1B2C3D4E5
const std::string C_device = "694488913125";

std::unique_ptr<XObjectDefinition> gainModule()
{
    // The Mode parameter runs from -1 to 2 but has texts for 0 and 1 alone, so a list of its texts
    // also has to cover a value without text at either end of the range.
    const auto element = parsed(R"(<DEFINITION ID="7100431" NAME="Gain">
        <DSP_PARAMETER ID="1" NAME="Level" PRECISION="1" D_MIN="-800" D_MAX="120" D_STEP="5" UNIT="dB"/>
        <DSP_PARAMETER ID="2" NAME="Mode" MAP_STR="TRUE" D_MIN="-1" D_MAX="2" STR_0="Off" STR_1="On &quot;1&quot;"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_moduleID));
    return definition;
}

std::string gainChild(int parameter = 1, const std::string& device = C_device)
{
    // Module type, number, channel, aux and parameter come back in both the script object and the
    // server line; DEVICE_PERM_ID appears in neither. The device is given in decimal here and
    // written in hexadecimal there.
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"Gain\" DEVICE_PHYSICAL_ID=\"" + device + "\" DEVICE_PERM_ID=\"3\" MID=\"12\" MT=\"3\" C=\"0\" A=\"0\" P=\""
           + std::to_string(parameter) + "\"/>";
}

using PageMap = XWebParameterPageMap;

class ControlWebTest : public LogCaptureTest
{
protected:
    ControlWebTest()
    {
        XregisterProxyObjects();
        XregisterElementObjects();
    }
    ~ControlWebTest() override
    {
        // The map holds plain pointers. A script call leaves an entry behind and a config call
        // takes it out, so a test that asks for no config still has values here, which must be
        // freed before the map goes.
        for (PageMap::Iterator i(pages); i.next();)
            delete i.getValue();
    }

    std::unique_ptr<XControlBaseComponent> element(const std::string& attributes, const std::string& children)
    {
        auto made = make<XControlBaseComponent>(C_buttonID);
        EXPECT_NE(made, nullptr);
        // DEF_ID repeats the value of C_buttonID as text, so the two have to be changed together.
        const auto xml = parsed("<COMPONENT DEF_ID=\"112005\" X=\"5\" Y=\"7\" WIDTH=\"60\" HEIGHT=\"40\" " + attributes + ">" + children + "</COMPONENT>");
        EXPECT_TRUE(made->XloadXML(xml.get()));
        return made;
    }

    /** What the base part of the element writes to the script for page pageIndex. */
    std::string script(XControlBaseComponent& element, int pageIndex)
    {
        // Declared before the stream and therefore destroyed after it: the page file is closed by
        // the time its folder is removed.
        TempFolder folder;
        juce::FileOutputStream page(juce::File(folder.path()).getChildFile("page.html"));
        int objects = 0;
        // The qualified name switches virtual dispatch off, so a button writes just its base part
        // here. The call also records pageIndex in pages for the element's parameter, which
        // config() reads later.
        return writtenBy([&](juce::FileOutputStream* s) { return element.XControlBaseComponent::XgenerateWebFiles(&page, s, pages, pageIndex, objects); }).text;
    }

    std::string config(XControlBaseComponent& element)
    {
        // Works from the entries that script() left in pages, so every page of a parameter has to
        // be written before its first config call.
        return writtenBy([&](juce::FileOutputStream* s) { return element.XgenerateWebConfigFiles(s, pages); }).text;
    }

    ScopedDefinition button { C_buttonID, "BUTTON", "Button" };
    ScopedDefinition module { OrvaneDefintionLibraryType_DSPModule, C_moduleID, gainModule() };
    PageMap pages;
};

std::string afterGeometry(const std::string& text)
{
    // The two geometry lines come first; the element's own part follows.
    const auto first = text.find('\n');
    // Text with fewer than two line feeds gives an empty result, so a missing geometry line shows
    // up as a failed comparison and not as an exception from substr.
    const auto second = first == std::string::npos ? first : text.find('\n', first + 1);
    return second == std::string::npos ? std::string() : text.substr(second + 1);
}
} // namespace

TEST_F(ControlWebTest, TheCommonPartOfAScriptObject)
{
    auto gain = element("", gainChild());
    const auto text = script(*gain, 0);
    // The written y is 30 more than the Y attribute, 7 + 30 = 37, while x, width and height are
    // taken over as they are.
    EXPECT_EQ(text.substr(0, text.find('\n')), "x:5, y:37, width:60, height:40,");
    EXPECT_EQ(afterGeometry(text),
              "numParam:1,\n"
              "device:[0x00A1B2C3D4E5],\n"
              "modName:[\"Gain\"],\n"
              "modType:[3],\n"
              "modNum:[12],\n"
              "channel:[0],\n"
              "aux:[0],\n"
              "param:[1],\n"
              "max:120, min:-800, step:5,\n"
              "nonControl:false,\n"
              "uimax:120, uimin:-800, uistep:5, unit:\"dB\", showunit:true, precision:1");

    // Without a parameter the arrays and the max/min/step line are left out altogether, and the
    // display range falls back to the integer extremes, the lower one being -2147483647.
    auto none = element("NON_CONTROLLABLE=\"TRUE\"", "");
    EXPECT_EQ(afterGeometry(script(*none, 0)),
              "numParam:0,\nnonControl:true,\nuimax:2147483647, uimin:-2147483647, uistep:2147483647, unit:\"\", showunit:true, precision:0");
    EXPECT_EQ(config(*none), "");
}

// The module name and the unit stand in double-quoted script strings: a quote, a line feed or
// a closing script tag in either would end the string (or the page's script) early.
TEST_F(ControlWebTest, TheModuleNameAndTheUnitAreEscapedForTheScript)
{
    const auto element = parsed(R"(<DEFINITION ID="7100432" NAME="Ga&quot;in&lt;/script&gt;">
        <DSP_PARAMETER ID="1" NAME="Level" PRECISION="1" D_MIN="-800" D_MAX="120" D_STEP="5" UNIT="d&quot;B&#10;"/></DEFINITION>)");
    // The name and unit are held unescaped after parsing: the XML entities have become a real
    // quote, a closing script tag and a line feed, which the script writer has to escape again.
    auto definition = std::make_unique<XDSPModuleDefinition>();
    ASSERT_EQ(definition->XloadXML(element.get()), 7100432u);
    ScopedDefinition quoted { OrvaneDefintionLibraryType_DSPModule, 7100432, std::move(definition) };

    // The local variable element hides the fixture's method of that name, hence this->. MN spells
    // the name exactly as the definition does, since nothing else in the child text points to that
    // definition.
    auto gain = this->element("", "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"Ga&quot;in&lt;/script&gt;\" DEVICE_PHYSICAL_ID=\"" + C_device
                                      + "\" DEVICE_PERM_ID=\"3\" MID=\"12\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/>");
    const auto text = afterGeometry(script(*gain, 0));
    EXPECT_NE(text.find("modName:[\"Ga\\\"in<\\/script>\"],\n"), std::string::npos) << text;
    EXPECT_NE(text.find(", unit:\"d\\\"B\\n\", showunit:"), std::string::npos) << text;
}

TEST_F(ControlWebTest, MappedTextsAreListedInOrderAndEscapedForTheScript)
{
    auto mode = element("", gainChild(2, "1"));
    const auto text = afterGeometry(script(*mode, 0));
    // The device number is padded to twelve hexadecimal digits, so device 1 becomes
    // 0x000000000001.
    EXPECT_NE(text.find("device:[0x000000000001],\n"), std::string::npos) << text;
    // Values -1 and 2 have no text in the definition and are listed as their numbers, which keeps
    // one entry per value and the positions aligned with the range.
    EXPECT_NE(text.find("mapStr:true, str:[\"-1\", \"Off\", \"On \\\"1\\\"\", \"2\"],\n"), std::string::npos) << text;

    // Names of an expanded panel: one per value of the element's range, as far as they go.
    auto named = element("MIN=\"0\" MAX=\"1\"", gainChild(2, "1"));
    // MIN and MAX narrow the range to two values, so the third name is dropped; the names given
    // here replace the definition's Off and On.
    named->XsetDynamicDisplayNames(juce::StringArray { "Left</script>", "Right", "Centre" });
    EXPECT_NE(afterGeometry(script(*named, 0)).find("mapStr:true, str:[\"Left<\\/script>\", \"Right\"],\n"), std::string::npos);
}

TEST_F(ControlWebTest, OneServerLinePerParameterListsEveryPageItIsUsedOn)
{
    auto onThree = element("", gainChild());
    auto alsoOnThree = element("", gainChild());
    auto onOne = element("", gainChild());
    auto other = element("", gainChild(1, "2"));
    // Page 3 is registered first and twice, page 1 after it. The expected "1, 3" therefore shows
    // that pages are sorted and that a repeated page is listed once.
    script(*onThree, 3);
    script(*alsoOnThree, 3);
    script(*onOne, 1);
    script(*other, 1);

    // The first element asked writes the line for every page and takes the entry out of the map.
    // The two others with the same parameter then find none and write nothing, whatever page they
    // are on.
    EXPECT_EQ(config(*onThree), "<DSP DEV=\"0x00A1B2C3D4E5\" NAME=\"Gain\" MT=\"3\" MOD=\"12\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"1, 3\" ></DSP>\n");
    EXPECT_EQ(config(*alsoOnThree), "");
    EXPECT_EQ(config(*onOne), "");
    EXPECT_EQ(config(*other), "<DSP DEV=\"0x000000000002\" NAME=\"Gain\" MT=\"3\" MOD=\"12\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"1\" ></DSP>\n");
    EXPECT_EQ(pages.size(), 0);
}

TEST_F(ControlWebTest, ParametersWhoseRouteTextsShareAHashKeepTheirOwnLines)
{
    // Two device IDs of one length whose decimal texts share the 32-bit hash: the route texts
    // "<device>:<proxy key>" of the same parameter on both devices then share it too.
    std::unordered_map<int, juce::uint64> seen;
    // Zero stands for "nothing found yet", which works because the ids tried start at
    // 100000000000.
    juce::uint64 first = 0, second = 0;
    for (juce::uint64 i = 0; i < 4000000 && first == 0; ++i)
    {
        const juce::uint64 id = 100000000000ull + i * 7919ull;
        // emplace leaves an existing entry alone, so on a clash the iterator still gives the
        // earlier id, and that one becomes the first of the pair.
        const auto [at, added] = seen.emplace(juce::String(id).hashCode(), id);
        if (! added)
            first = at->second, second = id;
    }
    ASSERT_NE(first, 0u) << "no two device texts with one hash found";

    auto onPageZero = element("", gainChild(1, std::to_string(first)));
    auto onPageTwo = element("", gainChild(1, std::to_string(second)));
    const auto routeZero = XControlBaseComponent::XgetWebRouteText(*onPageZero->XgetFirstControlParamID());
    const auto routeTwo = XControlBaseComponent::XgetWebRouteText(*onPageTwo->XgetFirstControlParamID());
    // Both conditions must hold or the test would prove nothing. JUCE hashes from left to right,
    // so adding the same ":<proxy key>" to two texts of equal hash keeps the hashes equal.
    ASSERT_NE(routeZero, routeTwo);
    ASSERT_EQ(routeZero.hashCode(), routeTwo.hashCode()) << routeZero << " " << routeTwo;

    script(*onPageZero, 0);
    script(*onPageTwo, 2);
    const auto line = [](juce::uint64 id, const char* page) {
        return "<DSP DEV=\"0x" + juce::String::formatted("%012llX", static_cast<unsigned long long>(id)).toStdString()
               + "\" NAME=\"Gain\" MT=\"3\" MOD=\"12\" CH=\"0\" AUX=\"0\" PARAM=\"1\" PAGE=\"" + page + "\" ></DSP>\n";
    };
    // Were the entries told apart by hash alone, the first line would list pages "0, 2" and the
    // second element would write nothing.
    EXPECT_EQ(config(*onPageZero), line(first, "0"));
    EXPECT_EQ(config(*onPageTwo), line(second, "2"));
    EXPECT_EQ(pages.size(), 0);
}

TEST_F(ControlWebTest, ScriptTextsStayAsTheyAreUnlessTheyWouldBreakTheString)
{
    // The right-hand texts are doubly escaped because they are C++ literals: "a\\\"b" is the
    // script text a\"b. A line feed has a short form, whereas the bell character takes the
    // four-digit one.
    const std::pair<const char*, const char*> cases[] = {
        { "Gain dB", "Gain dB" },         { "a\"b", "a\\\"b" },        { "back\\slash", "back\\\\slash" },
        { "two\nlines", "two\\nlines" }, { "</script>", "<\\/script>" }, { "bell\x07", "bell\\u0007" },
        { "it's", "it\\'s" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(XControlBaseComponent::XescapeForScript(c.first), juce::String(c.second)) << c.first;
}
