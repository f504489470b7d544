// A list, panel, device or document whose element holds, among good children, one child of a
// class it does not hold: such a child would be written under an element of its own, which the
// owner does not read back, so it is left out with one line and the rest is read. The document
// loads whole, the stray child is nowhere, the save does not write it, and what was saved loads
// back to the same children without a line. A stray child used to fail the whole load, so that
// one such element made a user's whole project unopenable.
#include "../model/ModelTestSupport.h"

#include "design/XDravikDSPDevice.h"
#include "lua/XLuaDriverContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectPresetContainer.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
using Children = std::function<std::vector<OrvaneObjectID>(XBaseObject&)>;

std::vector<OrvaneObjectID> idsOf(const juce::Array<XBaseObject*>& children)
{
    std::vector<OrvaneObjectID> ids;
    for (auto* child : children)
        ids.push_back(child->XgetObjectID());
    return ids;
}

std::vector<OrvaneObjectID> containerChildren(XBaseObject& object)
{
    auto* container = object.XasContainer();
    return container != nullptr ? idsOf(container->XgetAllChildrenArray()) : std::vector<OrvaneObjectID> {};
}

struct StrayCase
{
    const char* name;
    OrvaneObjectID owner;
    /** The owner's element; the stray child, named "Stray", stands between good ones. */
    std::string element;
    const char* strayTag;
    OrvaneObjectID stray;
    std::vector<OrvaneObjectID> kept;
    /** The line's reader. */
    const char* reader = "XBaseContainer->XloadContainerXML";
    /** What the owner holds of the children read. */
    Children children = containerChildren;
    /** The element to load again from what the owner wrote. */
    std::function<std::string(const std::string&)> reloadable = [](const std::string& text) { return text; };
};

const std::string C_preset0 = R"(<PROJECT_PRESET DEF_ID="78101" COMP_ID="1" ID="0" NAME="Morning"/>)";
const std::string C_preset199 = R"(<PROJECT_PRESET DEF_ID="78101" COMP_ID="3" ID="199" NAME="Night" NOMUTE="TRUE"/>)";
const std::string C_strayPresetList = R"(<PROJECT_PRESET DEF_ID="78100" COMP_ID="2" ID="5" NAME="Stray"/>)";

std::string schedule(int componentID, const char* name)
{
    return "<SCHEDULE_OBJECT DEF_ID=\"78103\" COMP_ID=\"" + std::to_string(componentID) + "\" NAME=\"" + name
           + "\" PRESET_ID=\"0\" DATETIME=\"1709623800000\" END_DATE=\"1710228600000\" TYPE=\"2\"/>";
}

std::string thirdParty(int componentID, const char* name)
{
    return "<THIRD_PARTY_CONTROL_OBJECT DEF_ID=\"78105\" COMP_ID=\"" + std::to_string(componentID) + "\" NAME=\"" + name
           + "\" MN=\"Gain\" MID=\"12\"/>";
}

std::vector<StrayCase> strayCases()
{
    std::vector<StrayCase> cases;
    cases.push_back({ "the preset list", 78100,
                      "<PROJECT_PRESET_LIST DEF_ID=\"78100\">" + C_preset0 + C_strayPresetList + C_preset199 + "</PROJECT_PRESET_LIST>",
                      "PROJECT_PRESET", 78100, { 78101, 78101 } });
    cases.push_back({ "the schedule list", 130017,
                      "<SCHEDULER DEF_ID=\"130017\" NAME=\"Week\">" + schedule(1, "Morning")
                          + R"(<SCHEDULE_OBJECT DEF_ID="78101" COMP_ID="2" ID="4" NAME="Stray"/>)" + schedule(3, "Evening")
                          + "</SCHEDULER>",
                      "SCHEDULE_OBJECT", 78101, { 78103, 78103 } });
    cases.push_back({ "the third-party control list", 130016,
                      "<THIRD_PARTY_CONTROL DEF_ID=\"130016\">" + thirdParty(1, "Level")
                          + R"(<THIRD_PARTY_CONTROL_OBJECT DEF_ID="78103" COMP_ID="2" NAME="Stray" PRESET_ID="0"/>)"
                          + thirdParty(3, "Mute") + "</THIRD_PARTY_CONTROL>",
                      "THIRD_PARTY_CONTROL_OBJECT", 78103, { 78105, 78105 } });
    cases.push_back({ "a panel", 130007,
                      R"(<PC_PANEL DEF_ID="130007" NAME="Lobby"><COMPONENT DEF_ID="112100" COMP_ID="1"/>)"
                      R"(<COMPONENT DEF_ID="701012" COMP_ID="2" NAME="Stray"/><COMPONENT DEF_ID="112100" COMP_ID="3"/></PC_PANEL>)",
                      "COMPONENT", 701012, { 112100, 112100 } });
    cases.push_back({ "a control device", 701012,
                      R"(<DRAVIK_CONTROL_DEVICE DEF_ID="701012" NAME="Touch"><DRAVIK_PANEL DEF_ID="130020" COMP_ID="1" NAME="One"/>)"
                      R"(<DRAVIK_PANEL DEF_ID="130007" COMP_ID="2" NAME="Stray"/><DRAVIK_PANEL DEF_ID="130020" COMP_ID="3" NAME="Two"/>)"
                      R"(</DRAVIK_CONTROL_DEVICE>)",
                      "DRAVIK_PANEL", 130007, { 130020, 130020 } });
    cases.push_back({ "a wall controller", 701021,
                      R"(<TEVRIN_DEVICE DEF_ID="701021" NAME="Wall"><TEVRIN_PANEL DEF_ID="130023" COMP_ID="1" NAME="One"/>)"
                      R"(<TEVRIN_PANEL DEF_ID="130020" COMP_ID="2" NAME="Stray"/></TEVRIN_DEVICE>)",
                      "TEVRIN_PANEL", 130020, { 130023 } });
    {
        StrayCase lua { "a Lua driver document", 130026,
                        R"(<LIBRARY><DRIVER_DEF><DEFINITION ID="4500009" NAME="First" TYPE="2"/></DRIVER_DEF>)"
                        R"(<LUA_INTERFACE_DEF DEF_ID="130026"><LUA_PANEL DEF_ID="130027" COMP_ID="1" NAME="Page 1"/>)"
                        R"(<LUA_PANEL DEF_ID="130008" COMP_ID="2" NAME="Stray"/><LUA_PANEL DEF_ID="130027" COMP_ID="3" NAME="Page 2"/>)"
                        R"(</LUA_INTERFACE_DEF></LIBRARY>)",
                        "LUA_PANEL", 130008, { 130027, 130027 } };
        lua.reloadable = [](const std::string& text) { return "<LIBRARY>" + text + "</LIBRARY>"; };
        cases.push_back(lua);
    }
    {
        // The platform DSP device's own control device: a device of another class under
        // "DRAVIK_CONTROL_DEVICE" is left out, and the control device after it is taken.
        StrayCase dsp { "a platform DSP device", 700700,
                        R"(<DRAVIK_DSP_DEVICE DEF_ID="700700" COMP_ID="1" NAME="Hall"><DRAVIK_CONTROL_DEVICE DEF_ID="700701" NAME="Stray"/>)"
                        R"(<DRAVIK_CONTROL_DEVICE DEF_ID="701012" NAME="Own panel"/></DRAVIK_DSP_DEVICE>)",
                        "DRAVIK_CONTROL_DEVICE", 700701, { 701012 }, "XDravikDSPDevice->XloadXML" };
        dsp.children = [](XBaseObject& object) {
            auto* control = dynamic_cast<XDravikDSPDevice&>(object).XgetDefaultControlDevice();
            return control != nullptr ? std::vector<OrvaneObjectID> { control->XgetObjectID() } : std::vector<OrvaneObjectID> {};
        };
        cases.push_back(dsp);
    }
    {
        // The project reads its preset list with the list's reader.
        StrayCase project { "a project's preset list", 130001,
                            "<PROJECT DEF_ID=\"130001\" NAME=\"Hall\"><PROJECT_PRESET_LIST DEF_ID=\"78100\">" + C_preset0 + C_strayPresetList
                                + C_preset199 + "</PROJECT_PRESET_LIST></PROJECT>",
                            "PROJECT_PRESET", 78100, { 78101, 78101 } };
        project.children = [](XBaseObject& object) {
            auto* presets = dynamic_cast<XProjectContainer&>(object).XgetProjectPresetContainer();
            return presets != nullptr ? containerChildren(*presets) : std::vector<OrvaneObjectID> {};
        };
        cases.push_back(project);
    }
    return cases;
}

class ChildOfAnotherClassTest : public LogCaptureTest
{
protected:
    void SetUp() override { XregisterEngineObjects(); }
};

/** The lines that report a child left out. */
std::vector<LoggedLine> leftOut(const std::vector<LoggedLine>& lines)
{
    std::vector<LoggedLine> found;
    for (const auto& line : lines)
        if (line.message.find("does not belong here") != std::string::npos)
            found.push_back(line);
    return found;
}

TEST_F(ChildOfAnotherClassTest, TheStrayChildIsLeftOutWithOneLineAndTheRestLoadsAndSavesWithoutIt)
{
    for (const auto& c : strayCases())
    {
        SCOPED_TRACE(c.name);
        XOwnedObject<> owner(XBaseObject::XcreateObject(c.owner, nullptr, nullptr));
        ASSERT_NE(owner, nullptr);
        const auto element = parsed(c.element);
        ASSERT_NE(element, nullptr) << c.element;

        bool loaded = false;
        const auto lines = capturedLog([&] { loaded = owner->XloadXML(element.get()); });
        EXPECT_TRUE(loaded) << "one stray child fails no document";
        EXPECT_EQ(c.children(*owner), c.kept) << "the good children are there, the stray one is not";
        EXPECT_THAT(leftOut(lines), testing::ElementsAre(LoggedLine { "ERROR  ", std::string(c.reader) + ": " + c.strayTag + " of object ID "
                                                                                    + std::to_string(c.stray)
                                                                                    + " does not belong here, left out" }));

        const Written saved = writtenBy([&](juce::FileOutputStream* s) { return owner->XupdateXML(s, false, false, false); });
        ASSERT_TRUE(saved.result);
        EXPECT_THAT(saved.text, testing::Not(testing::HasSubstr("Stray")));

        // What was saved is what loads back: the same children, nothing left out.
        XOwnedObject<> again(XBaseObject::XcreateObject(c.owner, nullptr, nullptr));
        ASSERT_NE(again, nullptr);
        const auto back = parsed(c.reloadable(saved.text));
        ASSERT_NE(back, nullptr) << saved.text;
        bool reloaded = false;
        const auto linesAgain = capturedLog([&] { reloaded = again->XloadXML(back.get()); });
        EXPECT_TRUE(reloaded) << saved.text;
        EXPECT_EQ(c.children(*again), c.kept);
        EXPECT_TRUE(leftOut(linesAgain).empty());
    }
}

TEST_F(ChildOfAnotherClassTest, AChildTheFactoryCannotMakeOrThatCannotBeReadStillFailsTheLoad)
{
    // Left out is only a child of another class: the reader still fails where it cannot build
    // a child or the child's own reader fails, with the children before it kept.
    const std::string first = R"(<DRAVIK_PANEL DEF_ID="130020" COMP_ID="1" NAME="One"/>)";
    const std::string last = R"(<DRAVIK_PANEL DEF_ID="130020" COMP_ID="3" NAME="Two"/>)";
    const struct
    {
        const char* name;
        std::string page;
    } cases[] = {
        { "an object ID the factory does not know", R"(<DRAVIK_PANEL DEF_ID="6999999" COMP_ID="2"/>)" },
        { "a page whose own reader fails", R"(<DRAVIK_PANEL DEF_ID="130020" COMP_ID="2"><COMPONENT DEF_ID="6999999"/></DRAVIK_PANEL>)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XOwnedObject<> device(XBaseObject::XcreateObject(701012, nullptr, nullptr));
        ASSERT_NE(device, nullptr);
        const auto element = parsed(R"(<DRAVIK_CONTROL_DEVICE DEF_ID="701012" NAME="Touch">)" + first + c.page + last + "</DRAVIK_CONTROL_DEVICE>");
        ASSERT_NE(element, nullptr);
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = device->XloadXML(element.get()); });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(containerChildren(*device), std::vector<OrvaneObjectID> { 130020 }) << "the page before it stays";
        EXPECT_TRUE(leftOut(lines).empty());
    }
}
} // namespace
