// The Lua script block run by the real controller: the controller makes the shared state, reads
// "LuaParameter.xml" each time its thread starts, and a script that never ends costs one
// stopped run, not the engine.
#include "EngineTestSupport.h"

#include "foundation/XXMLUtility.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "setting/XSystemSetting.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace dravik::test;

namespace
{
/** Every report of every pass, in order. */
struct ReportLog : XControllerProcessorListener
{
    // Both arrays run in parallel: targets[i] names the parameter whose text is values[i]. One
    // call appends its whole pass under one lock, so a test that sees one report of a pass can see
    // the others too.
    void XModuleParameterUpdated(juce::Array<juce::String*>& targets, juce::StringArray& values) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < targets.size(); ++i)
            reports.emplace_back(targets[i]->toStdString(), values[i].toStdString());
    }
    // Hands out a copy, so a test can compare it while later passes go on adding. A target not yet
    // reported gives an empty list, on which back() must not be called.
    std::vector<std::string> under(const std::string& target)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> texts;
        for (const auto& r : reports)
            if (r.first == target)
                texts.push_back(r.second);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> reports;
};

// The last number of the target picks the script block's parameter: 0 takes the script, 1 reports
// the error, 2 the text the script returns second.
const std::string C_debugTarget = "/CTL/ULUA___C/5/9/255/0/2";
const std::string C_errorTarget = "/CTL/ULUA___C/5/9/255/0/1";

/** A script block (module 5) whose numeric input is the constant's first output (buffer 2)
    and whose numeric output is buffer 3. */
juce::String scriptAfterConstant(const juce::String& script)
{
    // One input at buffer 2 and one output at buffer 3. Line breaks become the two characters
    // backslash and r before the XML escaping, so the start value holds the script on one line.
    return blockElement(800800, 5, 2, "U_IN_18=\"1\" U_OUT_18=\"1\"" + bufferAttributes(1, 2, 1, 3),
                        pointElements({ 18 }, { 18 })
                            + currentValues({ { 0, 255, 0, 3, XXMLUtility::XconvertTextForXML(script.replace("\n", "\\r")) } }));
}

class ControllerScriptBlockTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The settings object is a singleton that outlives the test, so its old folder is kept for
        // TearDown.
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = home.path();
        processor = std::make_unique<XControllerProcessor>();
        processor->XaddParameterListener(&log);
    }
    void TearDown() override
    {
        // The controller goes first, while its folder is still the temporary one; then the setting
        // goes back and the base class stops the generic service.
        processor.reset();
        XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder;
        EngineTest::TearDown();
    }

    /** What the daemon's restart and run commands do. */
    void restartAndRun(const juce::String& path)
    {
        processor->XstopProcess();
        ASSERT_TRUE(processor->XstartProcess(path));
        ASSERT_TRUE(processor->XrunProcess());
        processor->startThread();
    }

    juce::String previousFolder;
    // Declared before processor and so destroyed after it: the registered listener outlives the
    // controller.
    ReportLog log;
    std::unique_ptr<XControllerProcessor> processor;
};

TEST_F(ControllerScriptBlockTest, TheControllerMakesAndClosesTheSharedState)
{
    EXPECT_TRUE(XCTLULUA___CComponent::XisLuaOpen());
    processor.reset();
    EXPECT_FALSE(XCTLULUA___CComponent::XisLuaOpen());
}

TEST_F(ControllerScriptBlockTest, NamedValuesOutliveARestartOfTheThreadThroughTheFile)
{
    // With nothing stored the fallback gives 0, so the first run saves 1 and returns 'run 1'. The
    // number in the text tells which stored value the script found.
    const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1)
                                                 + scriptAfterConstant("local n = tonumber(XloadPersistentParameter('runs')) or 0\n"
                                                                       "n = n + 1\n"
                                                                       "XsavePersistentParameter('runs', n)\n"
                                                                       "return { ['1_Numeric'] = n }, 'run ' .. n"),
                                             3);
    restartAndRun(path);
    ASSERT_TRUE(eventually([&] { return log.under(C_debugTarget) == std::vector<std::string> { "run 1" }; }));

    restartAndRun(path);
    ASSERT_TRUE(eventually([&] { return log.under(C_debugTarget).size() == 2; }));
    EXPECT_EQ(log.under(C_debugTarget).back(), "run 2");

    // The thread reads the file when it starts: what the file says is what the script finds.
    processor->XstopProcess();
    // The last run saved 2, so a thread that ignored the new file would report 'run 3'; 41 from
    // the file gives 'run 42'. Stopping first keeps a running script from saving over the
    // replacement.
    ASSERT_TRUE(XCTLULUA___CComponent::XgetParameterFile().replaceWithText(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<PARAM  NAME=\"runs\" VALUE=\"41\"></PARAM>\n</ORVANE>"));
    restartAndRun(path);
    ASSERT_TRUE(eventually([&] { return log.under(C_debugTarget).size() == 3; }));
    EXPECT_EQ(log.under(C_debugTarget).back(), "run 42");
    EXPECT_TRUE(log.under(C_errorTarget).empty());
}

TEST_F(ControllerScriptBlockTest, AScriptFromTheDaemonThatLoopsIsStoppedAndThePassesGoOn)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1) + scriptAfterConstant("return {}, 'ready'"), 3);
    restartAndRun(path);
    // Waiting for 'ready' fixes the starting point at one debug text, which the count of two below
    // relies on.
    ASSERT_TRUE(eventually([&] { return log.under(C_debugTarget) == std::vector<std::string> { "ready" }; }));

    juce::String script("while true do end");
    ASSERT_TRUE(processor->XprocessCTLParameterUpdate("/CTL/ULUA___C/5/9/255/0/0", script));
    juce::String value("7");
    ASSERT_TRUE(processor->XprocessCTLParameterUpdate(4, 0, 0, 0, value));
    ASSERT_TRUE(eventually([&] { return log.under(C_errorTarget) == std::vector<std::string> { "1" }; }));
    // The error and its debug text arrive in one pass, so no second wait is needed once the error
    // shows. Exactly one error and one new text mean that the endless script was stopped once over
    // both writes.
    const auto debug = log.under(C_debugTarget);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_NE(debug[1].find("script stopped: instruction limit reached"), std::string::npos) << debug[1];
    EXPECT_EQ(log.under("/CTL/NCONST_C/4/9/0/0/0").back(), "7") << "the constant's value of the same pass";

    // The engine goes on: a later write still reaches its block and is reported.
    value = "8";
    ASSERT_TRUE(processor->XprocessCTLParameterUpdate(4, 0, 0, 0, value));
    EXPECT_TRUE(eventually([&] { return log.under("/CTL/NCONST_C/4/9/0/0/0").back() == "8"; }));
}
} // namespace
