// A control schematic that holds drawings (a label and a rectangle, as the design side lets a
// user annotate the schematic) or objects of other classes beside its blocks: the engine loads
// it and runs the blocks as it runs them without the others.
#include "EngineTestSupport.h"

#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingShapes.h"
#include "modules/XControlSchematicContainer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dravik::test;

namespace
{
const juce::String C_label = "\n<COMPONENT DEF_ID=\"70010\" COMP_ID=\"20\" X=\"40\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"20\" "
                             "LABEL_TEXT=\"Zone &quot;A&quot;\">\n</COMPONENT>";
const juce::String C_rectangle = "\n<COMPONENT DEF_ID=\"112102\" COMP_ID=\"21\" WIDTH=\"60\" HEIGHT=\"60\" LINE_THICKNESS=\"2\" "
                                 "FILL_AREA=\"TRUE\">\n</COMPONENT>";

class ControllerDrawingsTest : public EngineTest
{
protected:
    void TearDown() override
    {
        gate.open();
        processor.XstopProcess();
        processor.stopThread(5000);
        EngineTest::TearDown();
    }

    /** What the first pass of the schematic reports. */
    std::vector<std::pair<std::string, std::string>> firstPass(const juce::String& components)
    {
        const juce::String store = blockElement(800604, 12, 2, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3), pointElements({ 18 }, { 18 }));
        const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1) + components + store, 3);
        EXPECT_TRUE(processor.XstartProcess(path));
        EXPECT_TRUE(processor.XrunProcess());
        processor.XaddParameterListener(&recorder);
        processor.XsetCycleWait(gate.wait());
        processor.startThread();
        EXPECT_TRUE(eventually([&] { return processor.XgetCycleCount() == 1; }));
        const auto passes = recorder.taken();
        return passes.size() == 1 ? passes[0] : std::vector<std::pair<std::string, std::string>> {};
    }

    CycleGate gate;
    XControllerProcessor processor;
    PassRecorder recorder;
};

TEST_F(ControllerDrawingsTest, BlocksRunAsBeforeBesideALabelAndARectangle)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "/CTL/NCONST_C/4/9/0/0/0", "1.5" }, { "/CTL/NSTORE_C/12/9/0/0/0", "1.5" }, { "/CTL/NSTORE_C/12/5/0/0/2", "1.5" }
    };
    EXPECT_EQ(firstPass(C_label + C_rectangle), expected);
}

/** Components of classes that are no control-logic block: a panel's image, page button and web
    browser, a parameter proxy, a DSP schematic, an IO card, a device proxy and a physical
    device, each built by the factory without data. */
juce::String otherComponents()
{
    juce::String components;
    int componentID = 30;
    for (const char* id : { "70015", "112016", "112105", "310001", "130005", "600000", "300007", "320008" })
        components << "\n<COMPONENT DEF_ID=\"" << id << "\" COMP_ID=\"" << componentID++ << "\">\n</COMPONENT>";
    return components;
}

TEST_F(ControllerDrawingsTest, BlocksRunAsBeforeBesideObjectsOfOtherClasses)
{
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "/CTL/NCONST_C/4/9/0/0/0", "1.5" }, { "/CTL/NSTORE_C/12/9/0/0/0", "1.5" }, { "/CTL/NSTORE_C/12/5/0/0/2", "1.5" }
    };
    EXPECT_EQ(firstPass(otherComponents()), expected);
}

TEST_F(ControllerDrawingsTest, AFileWhoseComponentsWouldTakeTooMuchMemoryIsNotStarted)
{
    // 2,000 graph elements of a panel, 58 KB of file, would take 360 MB: the load is refused
    // before they are built, and the engine is ready for the next file.
    juce::String graphs;
    for (int i = 0; i < 2000; ++i)
        graphs << "\n<COMPONENT DEF_ID=\"112010\"/>";
    const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1) + graphs, 3);
    bool started = true;
    const auto lines = capturedLog([&] { started = processor.XstartProcess(path); });
    ASSERT_FALSE(started);
    EXPECT_TRUE(processor.XisProcessorReadyToStart());
    const auto logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& line) { return line.message == text; });
    };
    EXPECT_TRUE(logged("XControlSchematicContainer::XloadContainerXML: Schematic not loaded, its components would take more than 384 MiB"));
    EXPECT_TRUE(logged("XControllerProcessor::XstartProcess: Error loading in Config file! Abort!"));

    const std::vector<std::pair<std::string, std::string>> expected = {
        { "/CTL/NCONST_C/4/9/0/0/0", "1.5" }, { "/CTL/NSTORE_C/12/9/0/0/0", "1.5" }, { "/CTL/NSTORE_C/12/5/0/0/2", "1.5" }
    };
    EXPECT_EQ(firstPass(otherComponents()), expected);
}

class ControlSchematicDrawingsTest : public EngineTest
{
};

TEST_F(ControlSchematicDrawingsTest, TheSchematicKeepsItsDrawingsAndSavesThemBack)
{
    auto schematic = dravik::schematic::makeSchematic();
    ASSERT_NE(schematic, nullptr);
    const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1) + C_label + C_rectangle, 3);
    ASSERT_TRUE(schematic->XloadControlSchematicXML(juce::File(path)));

    auto* label = dynamic_cast<XDrawingLabelComponent*>(schematic->XgetChildComponent(20));
    auto* rectangle = dynamic_cast<XDrawingRectangleComponent*>(schematic->XgetChildComponent(21));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(label->XgetLabelText(), "Zone \"A\"");
    EXPECT_TRUE(rectangle->XgetFillArea());
    EXPECT_EQ(rectangle->XgetLineThickness(), 2);

    juce::Array<XCTLCompilableComponent*> blocks;
    schematic->XgenerateSortedProcessingModules(blocks);
    EXPECT_EQ(blocks.size(), 1) << "drawings are not processed";

    TempFolder folder;
    const juce::File saved = folder.child("saved.xml");
    juce::String hash;
    ASSERT_TRUE(schematic->XsaveControlSchematicXML(saved, hash, true));
    const std::string text = readText(saved);
    EXPECT_NE(text.find("LABEL_TEXT=\"Zone &quot;A&quot;\""), std::string::npos) << text;
    EXPECT_NE(text.find("FILL_AREA=\"TRUE\""), std::string::npos) << text;

    auto again = dravik::schematic::makeSchematic();
    ASSERT_TRUE(again->XloadControlSchematicXML(saved));
    EXPECT_EQ(again->XgetNumberOfChild(), 3);
}

TEST_F(ControlSchematicDrawingsTest, ObjectsOfOtherClassesAreReadAndStayOutOfTheProcessing)
{
    auto schematic = dravik::schematic::makeSchematic();
    const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1) + otherComponents(), 3);
    ASSERT_TRUE(schematic->XloadControlSchematicXML(juce::File(path)));
    EXPECT_EQ(schematic->XgetNumberOfChild(), 9);

    juce::Array<XCTLCompilableComponent*> blocks;
    schematic->XgenerateSortedProcessingModules(blocks);
    EXPECT_EQ(blocks.size(), 1);
}
} // namespace
