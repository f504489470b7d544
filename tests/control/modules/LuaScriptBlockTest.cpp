// The Lua script block in passes of the engine: its inputs in, its outputs and debug text out,
// what it reports after a failed run, and the named values scripts keep in "LuaParameter.xml".
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"
#include "../../core/ChildProcess.h"

#include "foundation/XXMLUtility.h"
#include "modules/XCTLLogicBlocks.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "setting/XSystemSetting.h"
#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XParameterDefinition.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace dravik::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace
{
constexpr unsigned short C_block = 4;
const std::string C_errorTarget = "/CTL/ULUA___C/4/9/255/0/1";
const std::string C_debugTarget = "/CTL/ULUA___C/4/9/255/0/2";

juce::var stream(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int b : bytes)
        block.append(&b, 1);
    return block;
}

/** The script as the schematic file holds it: line breaks escaped as a backslash and "r". */
StartValue scriptValue(const juce::String& script)
{
    return { 0, 255, 0, 3, XXMLUtility::XconvertTextForXML(script.replace("\n", "\\r")) };
}

/** A script block with the pins given per type (logic, numeric, byte stream) on each side:
    inputs on buffers 2.., outputs right after them. */
juce::String scriptBlock(std::vector<int> inputs, std::vector<int> outputs, const juce::String& script, int dynamicID = 1)
{
    auto counts = [](const char* side, const std::vector<int>& types) {
        juce::String text;
        for (int type : { 17, 18, 19 })
        {
            const auto n = std::count(types.begin(), types.end(), type);
            if (n > 0)
                text << " U_" << side << "_" << type << "=\"" << static_cast<int>(n) << "\"";
        }
        return text;
    };
    std::sort(inputs.begin(), inputs.end());
    std::sort(outputs.begin(), outputs.end());
    const int in = static_cast<int>(inputs.size());
    const int out = static_cast<int>(outputs.size());
    return blockElement(800800, C_block, dynamicID,
                        counts("IN", inputs).trimStart() + counts("OUT", outputs) + bufferAttributes(in, 2, out, 2 + in),
                        pointElements(inputs, outputs) + currentValues({ scriptValue(script) }));
}

class LuaScriptBlockTest : public ModelTest
{
protected:
    void SetUp() override
    {
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
        XCTLULUA___CComponent::XinitializeLua();
        XCTLULUA___CComponent::XloadParameterXML(); // no file yet: empty lists
    }
    void TearDown() override
    {
        XCTLULUA___CComponent::XcleanupLua();
        XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder;
    }

    /** The library's default "Script Body". */
    static juce::String defaultScript(XCTLULUA___CComponent& block)
    {
        const auto* definition = block.XgetModuleDefinition();
        const auto* body = definition != nullptr ? definition->XgetParameterDefinition(0) : nullptr;
        return body != nullptr ? body->XgetDefaultRawValue().toString() : juce::String();
    }

    void writeScript(const juce::String& script)
    {
        juce::String value(script);
        kit.block(C_block)->XupdateModuleParamFromNetwork(255, 0, 0, value);
    }

    /** The debug texts and error flags reported in one pass. */
    static std::vector<std::string> debugOf(const std::vector<BlockTestKit::Report>& reports)
    {
        return BlockTestKit::reportedUnder(reports, C_debugTarget);
    }
    static std::vector<std::string> errorOf(const std::vector<BlockTestKit::Report>& reports)
    {
        return BlockTestKit::reportedUnder(reports, C_errorTarget);
    }

    /** Runs the script once on a block with one numeric input (buffer 2) and output (buffer 3). */
    std::vector<BlockTestKit::Report> runOnce(const juce::String& script)
    {
        EXPECT_TRUE(kit.load(scriptBlock({ 18 }, { 18 }, script), 3));
        kit.write(2, 1.0);
        return kit.pass();
    }

    TempFolder settings;
    juce::String previousFolder;
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
};

TEST_F(LuaScriptBlockTest, TheDefaultScriptCopiesEachInputToTheOutputOfItsKey)
{
    // Inputs 1_Logic, 2_Numeric, 3_Binary on buffers 2 to 4; the same outputs on 5 to 7.
    ASSERT_TRUE(kit.load(scriptBlock({ 17, 18, 19 }, { 17, 18, 19 }, "placeholder"), 7));
    auto* block = kit.block<XCTLULUA___CComponent>(C_block);
    ASSERT_NE(block, nullptr);
    const auto script = defaultScript(*block);
    ASSERT_TRUE(script.contains("local InTable = ..."));
    ASSERT_TRUE(kit.load(scriptBlock({ 17, 18, 19 }, { 17, 18, 19 }, script), 7));

    // First pass: the block is due, but no input changed, so the script does not run.
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.isValid(5));

    kit.write(2, true);
    kit.write(3, 2.5);
    kit.write(4, stream({ 0x41, 0x00, 0xff })); // a zero byte inside the stream stays
    auto reports = kit.pass();
    EXPECT_THAT(debugOf(reports), ElementsAre("Inputs copied to outputs"));
    EXPECT_THAT(errorOf(reports), IsEmpty());
    EXPECT_EQ(kit.value(5), juce::var(true));
    EXPECT_EQ(static_cast<double>(kit.value(6)), 2.5);
    ASSERT_NE(kit.value(7).getBinaryData(), nullptr);
    EXPECT_EQ(*kit.value(7).getBinaryData(), *stream({ 0x41, 0x00, 0xff }).getBinaryData());
    EXPECT_TRUE(kit.wasChanged(5) && kit.wasChanged(6) && kit.wasChanged(7));

    // The same values again: the script runs, but equal outputs are not written again, and the
    // same debug text is not reported again.
    kit.write(2, true);
    kit.write(3, 2.5);
    reports = kit.pass();
    EXPECT_THAT(reports, IsEmpty());
    EXPECT_FALSE(kit.wasChanged(5) || kit.wasChanged(6) || kit.wasChanged(7));

    // Only the numeric input changes; every input is handed to the script, the others as last
    // taken. Numbers cross as single precision: 16777217 has no float of its own.
    kit.write(3, 16777217.0);
    kit.pass();
    EXPECT_EQ(static_cast<double>(kit.value(6)), 16777216.0);
    EXPECT_TRUE(kit.wasChanged(6));
    EXPECT_FALSE(kit.wasChanged(5) || kit.wasChanged(7));
}

TEST_F(LuaScriptBlockTest, ABlockWhoseFileGivesNoScriptRunsTheLibrarysDefaultScript)
{
    // No "PRESET" 1000 at all: the block's current values are the library's defaults, the
    // default script among them.
    const juce::String block = blockElement(800800, C_block, 1, "U_IN_18=\"1\" U_OUT_18=\"1\"" + bufferAttributes(1, 2, 1, 3),
                                            pointElements({ 18 }, { 18 }));
    ASSERT_TRUE(kit.load(block, 3));
    kit.pass();
    kit.write(2, 4.5);
    const auto reports = kit.pass();
    EXPECT_THAT(debugOf(reports), ElementsAre("Inputs copied to outputs"));
    EXPECT_TRUE(kit.isValid(3));
    EXPECT_EQ(static_cast<double>(kit.value(3)), 4.5);
}

TEST_F(LuaScriptBlockTest, OutputsTakeOnlyFieldsOfTheirOwnType)
{
    // Two logic outputs, one numeric, one byte stream: 1_Logic, 2_Logic, 3_Numeric, 4_Binary.
    ASSERT_TRUE(kit.load(scriptBlock({ 18 }, { 17, 17, 18, 19 },
                                     "local t = ...\n"
                                     "return { ['1_Logic'] = t['1_Numeric'] > 1, ['2_Logic'] = 'yes',\n"
                                     "         ['3_Numeric'] = t['1_Numeric'] * 2, ['4_Binary'] = 'A\\0B' }, 'ok'"),
                         6));
    kit.write(2, 1.5);
    kit.pass();
    EXPECT_EQ(kit.value(3), juce::var(true));
    EXPECT_FALSE(kit.isValid(4)) << "a text is no logic value";
    EXPECT_EQ(static_cast<double>(kit.value(5)), 3.0);
    ASSERT_NE(kit.value(6).getBinaryData(), nullptr);
    EXPECT_EQ(kit.value(6).getBinaryData()->getSize(), 3u);
}

TEST_F(LuaScriptBlockTest, WhatAScriptReturnsDecidesBetweenItsDebugTextAndAnError)
{
    struct Case
    {
        const char* script;
        std::vector<std::string> error;
        std::string debugStart;
        std::string debugContains;
    };
    const std::string resultError = "Error : Expecting script to return a table and a debug string!\n";
    const Case cases[] = {
        { "return {}, 'fine'", {}, "fine", "fine" },
        { "return {}, 5", {}, "5", "5" },
        // An escaped carriage return (a backslash and "r") in the debug text becomes a real one.
        { "return {}, 'two' .. string.char(92) .. 'rlines'", {}, "two\rlines", "two\rlines" },
        { "return {}", { "1" }, resultError, "Debug string not found!" },
        { "return {}, {}", { "1" }, resultError, "Debug string not found!" },
        { "return 1, 'x'", { "1" }, resultError, "Table not found!" },
        { "return", { "1" }, resultError, "Table not found!" },
        { "return {", { "1" }, "Error : Lua LoadString error detected in Script!\n\nScript aborted!\n", "expected" },
        { "error('boom')", { "1" }, "Error : Lua pcall error detected in Script!\n\nScript aborted!\n", "boom" },
        // The state is the drivers' sandbox: no files, no processes, no modules.
        { "io.open('/etc/passwd')", { "1" }, "Error : Lua pcall error detected in Script!", "io" },
        { "os.execute('true')", { "1" }, "Error : Lua pcall error detected in Script!", "execute" },
        { "require('os')", { "1" }, "Error : Lua pcall error detected in Script!", "require" },
        // Binary chunks cannot be loaded.
        { "return {}, tostring(load(string.dump(function() end)))", {}, "nil", "nil" },
    };
    for (const auto& c : cases)
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(scriptBlock({ 18 }, { 18 }, c.script), 3));
        local.write(2, 1.0);
        const auto reports = local.pass();
        EXPECT_EQ(errorOf(reports), c.error) << c.script;
        const auto debug = debugOf(reports);
        ASSERT_EQ(debug.size(), 1u) << c.script;
        EXPECT_THAT(debug[0], StartsWith(c.debugStart)) << c.script;
        EXPECT_THAT(debug[0], HasSubstr(c.debugContains)) << c.script;
    }
}

TEST_F(LuaScriptBlockTest, AfterAnErrorTheNextGoodRunReportsScriptErrorZeroOnce)
{
    ASSERT_TRUE(kit.load(scriptBlock({ 18 }, { 18 }, "return 1"), 3));
    kit.write(2, 1.0);
    auto reports = kit.pass();
    EXPECT_THAT(errorOf(reports), ElementsAre("1"));

    // The block stays due, but with no changed input it does not run (and reports nothing).
    EXPECT_TRUE(kit.block(C_block)->XisProcessingNeeded());
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.block(C_block)->XisProcessingNeeded());

    // A failing run reports both values every time.
    kit.write(2, 2.0);
    reports = kit.pass();
    EXPECT_THAT(errorOf(reports), ElementsAre("1"));
    EXPECT_EQ(debugOf(reports).size(), 1u);

    // A new script from the daemon marks the block but runs only at the next changed input.
    writeScript("local t = ...\\rreturn { ['1_Numeric'] = t['1_Numeric'] + 1 }, 'good'");
    EXPECT_TRUE(kit.block(C_block)->XisProcessingNeeded());
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.isValid(3));

    kit.write(2, 3.0);
    reports = kit.pass();
    EXPECT_THAT(errorOf(reports), ElementsAre("0"));
    EXPECT_THAT(debugOf(reports), ElementsAre("good"));
    EXPECT_EQ(static_cast<double>(kit.value(3)), 4.0);

    kit.write(2, 4.0);
    reports = kit.pass();
    EXPECT_THAT(reports, IsEmpty()) << "no error to clear, the same debug text";
    EXPECT_EQ(static_cast<double>(kit.value(3)), 5.0);

    // Writes to anything but the script are ignored.
    juce::String other("return {}, 'other'");
    kit.block(C_block)->XupdateModuleParamFromNetwork(0, 0, 0, other);
    kit.block(C_block)->XupdateModuleParamFromNetwork(255, 0, 2, other);
    EXPECT_EQ(kit.block<XCTLULUA___CComponent>(C_block)->XgetScript().toStdString(),
              "local t = ...\rreturn { ['1_Numeric'] = t['1_Numeric'] + 1 }, 'good'");
}

TEST_F(LuaScriptBlockTest, AScriptThatDoesNotEndIsStoppedAndThePassGoesOn)
{
    // The script block first, a NOT block after it in the same pass.
    const juce::String notBlock = blockElement(800102, 9, 2, "NUM_IN=\"1\"" + bufferAttributes(1, 4, 1, 5),
                                               pointElements({ 17 }, { 17 }));
    for (const char* script : { "while true do end",
                                "local t = {} while true do t[#t + 1] = string.rep('x', 4096) end",
                                "while true do pcall(function() while true do end end) end" })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(scriptBlock({ 18 }, { 18 }, "return {}, 'ok'") + notBlock, 5));
        local.write(2, 1.0);
        local.pass();
        juce::String value(script);
        local.block(C_block)->XupdateModuleParamFromNetwork(255, 0, 0, value);
        local.write(2, 2.0);
        local.write(4, true);
        const auto reports = local.pass();
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, C_errorTarget), ElementsAre("1")) << script;
        const auto debug = BlockTestKit::reportedUnder(reports, C_debugTarget);
        ASSERT_EQ(debug.size(), 1u) << script;
        EXPECT_THAT(debug[0], StartsWith("Error : Lua pcall error detected in Script!")) << script;
        EXPECT_THAT(debug[0], HasSubstr("script stopped")) << script;
        EXPECT_TRUE(local.isValid(5) && local.wasChanged(5)) << "the next block ran in the same pass: " << script;

        // The state serves the next script.
        value = "return {}, 'again'";
        local.block(C_block)->XupdateModuleParamFromNetwork(255, 0, 0, value);
        local.write(2, 3.0);
        EXPECT_THAT(BlockTestKit::reportedUnder(local.pass(), C_debugTarget), ElementsAre("again")) << script;
    }
}

TEST_F(LuaScriptBlockTest, GlobalsOfOneScriptBlockReachTheNextRun)
{
    ASSERT_TRUE(kit.load(scriptBlock({ 18 }, { 18 },
                                     "Runs = (Runs or 0) + 1\nreturn { ['1_Numeric'] = Runs }, tostring(Runs)"),
                         3));
    for (double v : { 1.0, 2.0, 3.0 })
    {
        kit.write(2, v);
        kit.pass();
    }
    EXPECT_EQ(static_cast<double>(kit.value(3)), 3.0);
}

// ---- the persistent parameters -----------------------------------------------------------------

TEST_F(LuaScriptBlockTest, ScriptsKeepNamedValuesInTheParameterFile)
{
    struct Step
    {
        const char* call;
        const char* result;
    };
    const Step steps[] = {
        { "XsavePersistentParameter('Level', 12.5)", "true" },
        { "XloadPersistentParameter('Level')", "12.5" },
        { "XsavePersistentParameter('Level', 'high')", "true" }, // a known name takes the new value
        { "XloadPersistentParameter('Level')", "high" },
        { "XsavePersistentParameter('Quote\"&<', 'a \"b\" & <c>')", "true" },
        { "XloadPersistentParameter('Quote\"&<')", "a \"b\" & <c>" },
        { "XloadPersistentParameter('Unknown')", "" },
        { "XloadPersistentParameter('')", "" },
        { "XloadPersistentParameter({})", "" },
        { "XsavePersistentParameter('', 'x')", "false" },
        { "XsavePersistentParameter('x', {})", "false" },
        { "XsavePersistentParameter('x')", "false" },
        { "XclearPersistentParameter('Level')", "true" },
        { "XclearPersistentParameter('Level')", "false" },
        { "XloadPersistentParameter('Level')", "" },
    };
    ASSERT_TRUE(kit.load(scriptBlock({ 18 }, { 18 }, "return {}, ''"), 3));
    double input = 0;
    std::string previous;
    for (const auto& step : steps)
    {
        writeScript(juce::String("return {}, tostring(") + step.call + ")");
        kit.write(2, ++input);
        const auto reports = kit.pass();
        EXPECT_THAT(errorOf(reports), IsEmpty()) << step.call;
        // An unchanged debug text is not reported again.
        if (previous == step.result)
            EXPECT_THAT(debugOf(reports), IsEmpty()) << step.call;
        else
            EXPECT_THAT(debugOf(reports), ElementsAre(step.result)) << step.call;
        previous = step.result;
    }

    // The file holds the one value left, escaped, and reads back unchanged.
    const auto file = XCTLULUA___CComponent::XgetParameterFile();
    const auto text = file.loadFileAsString();
    EXPECT_THAT(text.toStdString(),
                HasSubstr("\n<PARAM  NAME=\"Quote&quot;&amp;&lt;\" VALUE=\"a &quot;b&quot; &amp; &lt;c&gt;\"></PARAM>"));
    EXPECT_FALSE(XCTLULUA___CComponent::XgetParameterFile().getSiblingFile("temp_LuaParameter.xml").exists());
    ASSERT_TRUE(XCTLULUA___CComponent::XloadParameterXML());
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames(), juce::StringArray("Quote\"&<"));
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterValues(), juce::StringArray("a \"b\" & <c>"));
}

TEST_F(LuaScriptBlockTest, TheParameterFileKeepsTheFirstOfRepeatedNamesAndSkipsEmptyEntries)
{
    const auto file = XCTLULUA___CComponent::XgetParameterFile();
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ANY_ROOT>\n"
                                     "<PARAM NAME=\"a\" VALUE=\"first\"></PARAM>\n"
                                     "<PARAM NAME=\"a\" VALUE=\"second\"></PARAM>\n"
                                     "<PARAM NAME=\"\" VALUE=\"no name\"></PARAM>\n"
                                     "<PARAM NAME=\"empty\" VALUE=\"\"></PARAM>\n"
                                     "<PARAM VALUE=\"missing name\"></PARAM>\n"
                                     "<OTHER NAME=\"o\" VALUE=\"other element\"></OTHER>\n"
                                     "<PARAM NAME=\"b\" VALUE=\"2\"/>\n"
                                     "</ANY_ROOT>\n"));
    ASSERT_TRUE(XCTLULUA___CComponent::XloadParameterXML());
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames(), juce::StringArray("a", "b"));
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterValues(), juce::StringArray("first", "2"));

    // A file that does not parse, or none at all, leaves the lists empty, without a word.
    ASSERT_TRUE(file.replaceWithText("<ANY_ROOT><PARAM NAME=\"a\" VALUE=\"1\"></ANY_ROOT>"));
    bool loaded = true;
    EXPECT_THAT(capturedLog([&] { loaded = XCTLULUA___CComponent::XloadParameterXML(); }), IsEmpty());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames().size(), 0);
    ASSERT_TRUE(file.deleteFile());
    EXPECT_FALSE(XCTLULUA___CComponent::XloadParameterXML());
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterValues().size(), 0);
}

TEST_F(LuaScriptBlockTest, PersistentParametersAreBoundedInNumberAndBytesAndASaveBeyondFails)
{
    const int bound = XCTLULUA___CComponent::C_maxParameters;
    const juce::String fill = "local ok = 0 for i = 1, " + juce::String(bound + 50)
                              + " do if XsavePersistentParameter('p' .. i, 'v') then ok = ok + 1 end end return {}, tostring(ok)";
    ASSERT_TRUE(kit.load(scriptBlock({ 18 }, { 18 }, fill), 3));
    kit.write(2, 1.0);
    EXPECT_THAT(debugOf(kit.pass()), ElementsAre(std::to_string(bound)));
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames().size(), bound);
    EXPECT_FALSE(XCTLULUA___CComponent::XgetParameterNames().contains("p" + juce::String(bound + 1)));

    struct Step
    {
        const char* call;
        const char* result;
    };
    const Step steps[] = {
        { "XsavePersistentParameter('p1', 'w')", "true" }, // a known name still takes a new value
        { "XsavePersistentParameter('p1', string.rep('x', 1024 * 1024))", "false" }, // beyond the bytes
        { "XloadPersistentParameter('p1')", "w" },
        { "XsavePersistentParameter('new', 'v')", "false" },
        { "XclearPersistentParameter('p2')", "true" },
        { "XsavePersistentParameter('new', 'v')", "true" }, // a cleared one made room
    };
    double input = 1;
    std::string previous = std::to_string(bound);
    for (const auto& step : steps)
    {
        writeScript(juce::String("return {}, tostring(") + step.call + ")");
        kit.write(2, ++input);
        // An unchanged debug text is not reported again.
        if (previous == step.result)
            EXPECT_THAT(debugOf(kit.pass()), IsEmpty()) << step.call;
        else
            EXPECT_THAT(debugOf(kit.pass()), ElementsAre(step.result)) << step.call;
        previous = step.result;
    }
    EXPECT_TRUE(XCTLULUA___CComponent::XgetParameterNames().contains("new"));

    // A file that holds more than the bound is read as far as it fits.
    const auto file = XCTLULUA___CComponent::XgetParameterFile();
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>";
    for (int i = 0; i < bound + 10; ++i)
        text += "<PARAM  NAME=\"n" + std::to_string(i) + "\" VALUE=\"1\"></PARAM>";
    text += "</ORVANE>";
    ASSERT_TRUE(file.replaceWithText(juce::String(text)));
    ASSERT_TRUE(XCTLULUA___CComponent::XloadParameterXML());
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames().size(), bound);
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames()[bound - 1], "n" + juce::String(bound - 1));
}

TEST_F(LuaScriptBlockTest, AFailedSaveLeavesTheOldFileAndTheScriptIsTold)
{
    ASSERT_TRUE(kit.load(scriptBlock({ 18 }, { 18 }, "return {}, tostring(XsavePersistentParameter('k', 'old'))"), 3));
    kit.write(2, 1.0);
    EXPECT_THAT(debugOf(kit.pass()), ElementsAre("true"));
    const auto file = XCTLULUA___CComponent::XgetParameterFile();
    const auto before = file.loadFileAsString();
    ASSERT_TRUE(before.contains("VALUE=\"old\""));

    // The temporary file cannot be made: the write fails before it reaches the file.
    ASSERT_TRUE(file.getSiblingFile("temp_LuaParameter.xml").createDirectory());
    writeScript("return {}, tostring(XsavePersistentParameter('k', 'new'))");
    kit.write(2, 2.0);
    EXPECT_THAT(debugOf(kit.pass()), ElementsAre("false"));
    EXPECT_EQ(file.loadFileAsString(), before);
    // The list in memory keeps the change.
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterValues(), juce::StringArray("new"));

    // A disk that takes no byte of the new file, or only its first 100 bytes: the same. Each
    // save runs in a child process, whose files the limit holds.
    ASSERT_TRUE(file.getSiblingFile("temp_LuaParameter.xml").deleteRecursively());
    writeScript("local t = ... return {}, tostring(XsavePersistentParameter('k', 'new')) .. ' ' .. t['1_Numeric']");
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit);
        EXPECT_EQ(answerInChild([&] {
                      if (! limitFileSize(limit))
                          return false;
                      kit.write(2, 3.0);
                      return debugOf(kit.pass()) == std::vector<std::string> { "false 3.0" } && file.loadFileAsString() == before;
                  }),
                  ChildOutcome::True);
    }
}
// Read as JUCE's parser reads it, of any size: here more than 16 MiB.
TEST_F(LuaScriptBlockTest, ALargeParameterFileIsRead)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>";
    const std::string comment = "<!--" + std::string(1024 * 1024, ' ') + "-->";
    for (int i = 0; i < 17; ++i)
        text += comment;
    text += "<PARAM  NAME=\"big\" VALUE=\"1\"></PARAM></ORVANE>";
    const auto file = XCTLULUA___CComponent::XgetParameterFile();
    ASSERT_TRUE(file.replaceWithText(juce::String(text)));
    ASSERT_GT(file.getSize(), 16 * 1024 * 1024);
    ASSERT_TRUE(XCTLULUA___CComponent::XloadParameterXML());
    EXPECT_EQ(XCTLULUA___CComponent::XgetParameterNames(), juce::StringArray("big"));
}
} // namespace
