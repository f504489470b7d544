// The Lua driver runtime without a network: processor IDs, the console and its texts, the
// sandbox of a driver's state, the bounds that stop a runaway script, single-precision numbers,
// the value path, the timer, and the failure results of the script functions.
#include "LuaRuntimeTestSupport.h"

#include "../../core/CapturedLog.h"
#include "JuceMessageLoop.h"
#include "parameter/OrvaneGenericParamType.h"
#include "parameter/XDeviceGenericParameterID.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
// Exercises the driver runtime by registering small Lua scripts through the fixture and comparing
// what they did with what was expected. A script is C_init plus a body; registering it runs
// LuaDriverInitialization at once, and its report calls travel through XUIUpdateRequest to the
// recording listener, where valuesOf reads them, while errors and warnings are read from the
// processor's console. C_init leaves that function open, so the text added to it must supply the
// closing "end". The manager, default limits and mode flags are shared by the process, so a test
// that changes them depends on TearDown or its own last lines to put them back.
const std::string C_init = std::string(C_prelude) + "function LuaDriverInitialization(pid, ip, params) PID = pid\n";

// Three registrations with one release between them tell reuse apart from plain counting: with 1
// and 2 given out and 1 released, the third driver gets 1, where a counter would give 3. The
// shared pointer in first still holds the old processor, so its ID is free as soon as it leaves
// the registry, not when the object dies.
TEST_F(LuaRuntimeTest, ProcessorIDsAreOneAndTwoAndAReleasedIDIsHandedOutFirst)
{
    auto first = start(C_init + "end", "10.0.0.1");
    auto second = start(C_init + "end", "10.0.0.2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->XgetProcessorID(), 1);
    EXPECT_EQ(second->XgetProcessorID(), 2);
    juce::String error;
    EXPECT_TRUE(manager->XunregisterLuaDeviceDriverProcessing("10.0.0.1", nullptr, error));
    EXPECT_EQ(manager->XgetDeviceDriverProcessor("10.0.0.1"), nullptr);
    auto third = start(C_init + "end", "10.0.0.3");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->XgetProcessorID(), 1);

    // An address without a processor fails and fills the error text, which a caller can show as it
    // stands.
    EXPECT_FALSE(manager->XunregisterLuaDeviceDriverProcessing("10.0.0.9", nullptr, error));
    EXPECT_EQ(error, "Cannot find Lua processor for IP address : 10.0.0.9");
}

// The refusals share one error text, whether the address is taken, all zero or unreadable, so the
// text alone does not tell a caller which it was. The driver registered first must stay in place
// after the three attempts.
TEST_F(LuaRuntimeTest, ASecondRegistrationOfAnAddressOrOneThatIsNoAddressIsRefused)
{
    auto first = start(C_init + "end", "10.0.0.1");
    ASSERT_NE(first, nullptr);
    for (const char* ip : { "10.0.0.1", "0.0.0.0", "not an address" })
    {
        // This definition lives for one pass of the loop only, which is enough because the
        // registration is refused. A registered driver's definition is kept in the fixture's list
        // instead, as a restart goes back to its script.
        auto definition = luaDriver(C_init + "end");
        juce::String error;
        EXPECT_FALSE(manager->XregisterLuaDeviceDriverProcessing(ip, definition.get(), nullptr, error));
        EXPECT_EQ(error, juce::String("Device Driver already registered for IP address : ") + ip);
    }
    EXPECT_EQ(manager->XgetDeviceDriverProcessor("10.0.0.1"), first.get());
}

// The banner is written before the script is loaded, so it precedes each failure text. It can name
// processor 1 every time because the registry is cleared between the starts, which frees the ID.
TEST_F(LuaRuntimeTest, TheConsoleShowsTheBannerAndEachKindOfStartFailure)
{
    const std::string banner = "-------------------- Start of Lua Driver ---------------------\n"
                               " Lua Processor ID : 1\n";
    auto ok = start(C_init + "end", "10.0.0.1");
    EXPECT_EQ(ok->XgetConsoleMessage().toStdString(),
              banner + "------ Lua Driver Initialization Complete Successfully -------\n");
    manager->XclearAllLuaDeviceDriverProcessing();

    auto syntax = start("function (", "10.0.0.1");
    ASSERT_NE(syntax, nullptr); // registered all the same
    EXPECT_THAT(syntax->XgetConsoleMessage().toStdString(),
                testing::StartsWith(banner + "*** Error *** error detected trying to load Lua Script\nTestDriver:1:"));
    manager->XclearAllLuaDeviceDriverProcessing();

    auto chunk = start("\nerror('broken')", "10.0.0.1");
    EXPECT_EQ(chunk->XgetConsoleMessage().toStdString(),
              banner + "*** Error *** error detected when trying initialization script by pcall\nTestDriver:2: broken\n");
    manager->XclearAllLuaDeviceDriverProcessing();

    // This chunk loads and runs without error but defines no LuaDriverInitialization, so the
    // failure comes from the call, the third step after loading and running.
    auto noInit = start("x = 1", "10.0.0.1");
    EXPECT_THAT(noInit->XgetConsoleMessage().toStdString(),
                testing::StartsWith(banner + "*** Error *** error detected when trying to call LuaDriverInitialization\n"));
}

// Start, restart with a text and restart without one give "definition", "override", "definition":
// the override serves for one run and is not remembered. The processor keeps its ID through both
// restarts, so a PID known elsewhere stays valid.
TEST_F(LuaRuntimeTest, ARestartRunsTheGivenTextAndAnEmptyTextTheDefinitionsScriptAgain)
{
    auto driver = start(C_init + "report('ran', 'definition') end");
    driver->XrestartProcessor(juce::String(C_init + "report('ran', 'override') end"));
    driver->XrestartProcessor({});
    EXPECT_THAT(listener.valuesOf("ran"), testing::ElementsAre("definition", "override", "definition"));
    EXPECT_EQ(driver->XgetProcessorID(), 1);
    EXPECT_THAT(driver->XgetConsoleMessage().toStdString(), testing::StartsWith("-------------------- Start of Lua Driver"));
}

// The limit itself is still allowed: three blocks of 1000 make 3000 and nothing goes. The next 5
// characters make 3005, one step of 1500 is cut from the front, and 1505 remain: 1500 of the old
// text and the new line.
TEST_F(LuaRuntimeTest, TheConsoleKeepsItsNewestPartAbove3000Characters)
{
    auto driver = start(C_init + "end");
    driver->XclearConsoleLog();
    const juce::String block = juce::String::repeatedString("a", 1000);
    for (int i = 0; i < 3; ++i)
        driver->XConsoleLog(block);
    EXPECT_EQ(driver->XgetConsoleMessage().length(), 3000);
    driver->XConsoleLog("tail\n");
    EXPECT_EQ(driver->XgetConsoleMessage(), juce::String::repeatedString("a", 1500) + "tail\n");
}

// A script's error text can be as long as its memory allows, and its callbacks fail at every
// event: the console keeps its newest part, dropped in steps of 1500 characters, whatever the
// length of the lines that come.
TEST_F(LuaRuntimeTest, TheConsoleStaysBoundedWhenLinesAreLongerThanItsLimit)
{
    auto driver = start(C_init + "end");
    // Each row gives the characters already there, the length of the new line and what must
    // remain. In the third, 1000 + 4600 = 5600 is above 3000, one drop leaves 4100, still above,
    // and a second leaves 2600. A single drop per append would pass the first two rows and fail
    // here.
    const struct
    {
        int before, line, kept;
    } cases[] = {
        { 0, 3001, 1501 },            // one drop
        { 2000, 2000, 2500 },         // one drop, as with short lines
        { 1000, 4600, 2600 },         // two drops
        { 0, 1000000, 2500 },         // 666 drops
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.line));
        driver->XclearConsoleLog();
        if (c.before > 0)
            driver->XConsoleLog(juce::String::repeatedString("a", c.before));
        // The line ends in a marker of 4 characters, taken off the repeat count so that the total
        // is exactly c.line. The marker shows that the newest end survives, and the comparison
        // below that the kept part is one unbroken tail of old and new text together.
        const juce::String line = juce::String::repeatedString("b", c.line - 4) + "end\n";
        driver->XConsoleLog(line);
        const juce::String console = driver->XgetConsoleMessage();
        EXPECT_EQ(console.length(), c.kept);
        EXPECT_TRUE(console.endsWith("end\n"));
        EXPECT_EQ(console, (juce::String::repeatedString("a", c.before) + line).getLastCharacters(c.kept));
    }
    // Two hundred failing callbacks of a megabyte each leave a console of its bound.
    driver->XclearConsoleLog();
    // The loop does not clear the console between appends, so each one starts from what the last
    // left behind. Only the bound is checked here, the exact lengths being covered by the cases
    // above.
    for (int i = 0; i < 200; ++i)
        driver->XConsoleLog(juce::String::repeatedString("x", 1000000) + "\n");
    EXPECT_LE(driver->XgetConsoleMessage().length(), 3000);
}

// The processor's operation behind the script function XConsoleLog (the overload beside the
// console append): the debug flag puts the text on the console, the design-tool log flag in the
// class-library log, and it answers true with either, both or neither.
TEST_F(LuaRuntimeTest, TheConsoleLogOperationWritesWhereTheTwoFlagsSay)
{
    // The two flags are static and reach every driver of the process, so their values are read
    // first and written back after the loop. TearDown resets the log mode but not the debug mode.
    auto driver = start(C_init + "end");
    const bool debugBefore = XLuaDeviceDriverManager::XgetDebugMode();
    const bool logBefore = XLuaDeviceDriverManager::XgetOrvaneRadivareLogMode();
    struct Case
    {
        bool debug, log;
    };
    for (const Case c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        SCOPED_TRACE(std::string("debug ") + (c.debug ? "on" : "off") + ", log " + (c.log ? "on" : "off"));
        XLuaDeviceDriverManager::XsetDebugMode(c.debug);
        XLuaDeviceDriverManager::XsetOrvaneRadivareLogMode(c.log);
        driver->XclearConsoleLog();
        // A fresh list for each combination, so that the size check shows this one call added
        // exactly one result. That check is an ASSERT because results[0] is read right after it.
        XLuaDeviceDriverProcessor::Results results;
        const auto lines = capturedLog(
            [&] { driver->XConsoleLog(XLuaDeviceDriverProcessor::Args { XLuaScriptValue::XmakeText("note") }, results); });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, XLuaScriptValue::Boolean);
        EXPECT_TRUE(results[0].boolean);
        // The console gets the bare text without a newline, while the log line carries the prefix
        // "Lua Log : " and is written at error level. The two flags act independently, so with
        // both on the text appears in both places.
        EXPECT_EQ(driver->XgetConsoleMessage(), c.debug ? "note" : "");
        EXPECT_EQ(lines, c.log ? std::vector<LoggedLine> { errorLine("Lua Log : note") } : std::vector<LoggedLine> {});
    }
    XLuaDeviceDriverManager::XsetDebugMode(debugBefore);
    XLuaDeviceDriverManager::XsetOrvaneRadivareLogMode(logBefore);
}

// A table constructor stores no entry for a nil value, so the loop over absent visits only names
// that do exist and reports none when the sandbox holds. The later reports look at load: a dumped
// binary function is refused with an error, source text works, and text passed with mode 'b',
// which standard Lua would refuse, still gives a function, so the script's mode argument does not
// decide.
TEST_F(LuaRuntimeTest, AScriptStateHoldsOnlyTheAllowedLibraries)
{
    auto driver = start(C_init + R"(
        local absent = { io = io, package = package, require = require, dofile = dofile, loadfile = loadfile,
                         debug = debug, execute = os.execute, exit = os.exit, remove = os.remove,
                         getenv = os.getenv, tmpname = os.tmpname }
        for name, value in pairs(absent) do report('present', name) end
        local present = { string.format, table.insert, math.floor, utf8.char, coroutine.wrap,
                          os.time, os.clock, os.date, os.difftime, pcall, load }
        report('count', #present)
        local binary = string.dump(function() return 1 end)
        local f, err = load(binary)
        report('binary', tostring(f) .. ' ' .. tostring(err ~= nil))
        local g = load('return 6 * 7')
        report('text', g())
        local env = load('return x', 'chunk', 'b', { x = 5 })
        report('forced', type(env))
    end)");
    ASSERT_NE(driver, nullptr);
    // Without this check the empty "present" list would prove little, since a script that failed
    // on its first lines would report nothing either.
    EXPECT_THAT(driver->XgetConsoleMessage().toStdString(), HasSubstr("Initialization Complete"));
    EXPECT_THAT(listener.valuesOf("present"), testing::IsEmpty());
    EXPECT_THAT(listener.valuesOf("count"), testing::ElementsAre("11"));
    EXPECT_THAT(listener.valuesOf("binary"), testing::ElementsAre("nil true"));
    EXPECT_THAT(listener.valuesOf("text"), testing::ElementsAre("42"));
    EXPECT_THAT(listener.valuesOf("forced"), testing::ElementsAre("function"));
}

// One script that would never end by itself. The body must stay on one line, because the expected
// text holds its line number, and expected is only a part of the console text.
struct Runaway
{
    const char* name;
    const char* body;
    const char* expected;
};

class LuaRuntimeRunaway : public LuaRuntimeTest, public testing::WithParamInterface<Runaway>
{
};

TEST_P(LuaRuntimeRunaway, IsStoppedWithTheDriverNameAndLineWhileOtherDriversGoOn)
{
    // Three separate bounds, each low enough to be met quickly: two million instructions, 4 MiB
    // and 1.5 s. The rows name the one they must hit, so a change to one value can make another
    // bound win and alter the message. TearDown puts the defaults back for the tests that follow.
    XLuaState::Limits limits;
    limits.instructions = 2000000;
    limits.memoryBytes = 4 * 1024 * 1024;
    limits.wallClockMs = 1500;
    XLuaDeviceDriverProcessor::XsetDefaultLimits(limits);
    auto runaway = start(C_init + "end\nfunction LuaUIUpdatedCallback(k, v)\n" + GetParam().body + "\nend", "10.0.0.1");
    auto other = start(C_init + "end\nfunction LuaUIUpdatedCallback(k, v) report(k, v) end", "10.0.0.2");
    ASSERT_NE(runaway, nullptr);
    ASSERT_NE(other, nullptr);

    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String("level"));
    for (int round = 0; round < 2; ++round) // a stopped script can be entered again, and is stopped again
    {
        // Clearing before each round makes the second message come from the second stop; a
        // leftover of the first would otherwise satisfy the check.
        runaway->XclearConsoleLog();
        runaway->XUIChangedHandler(&key, juce::var(round));
        EXPECT_THAT(runaway->XgetConsoleMessage().toStdString(), HasSubstr(GetParam().expected)) << GetParam().name;
    }
    // The second driver is called only after both stops and must still answer. None of the runaway
    // bodies reports anything, so the single "5" can only be its own.
    other->XUIChangedHandler(&key, juce::var(5));
    EXPECT_THAT(listener.valuesOf("level"), testing::ElementsAre("5"));
}

// Each row closes a different way out. The caught loop wraps its work in pcall, so a stop that
// pcall could swallow would let the outer loop run on; the coroutine loop checks that the
// instruction count also holds inside a coroutine. In the recursion the "1 +" prevents a tail
// call, so every level keeps its frame and memory runs out. The allocation keeps its strings in t,
// out of the collector's reach. In the slow loop one search over 300 letters without a "b" tries
// about 300 * 301 / 2 = 45150 positions within a single library call.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LuaRuntimeRunaway,
    testing::Values(Runaway { "loop", "while true do end", "TestDriver:6: script stopped: instruction limit reached\n" },
                    Runaway { "caught loop", "while true do pcall(function() while true do end end) end",
                              "TestDriver:6: script stopped: instruction limit reached\n" },
                    Runaway { "recursion", "local function f(n) return 1 + f(n + 1) end f(1)",
                              "TestDriver:6: script stopped: not enough memory" },
                    Runaway { "allocation", "local t = {} while true do t[#t + 1] = string.rep('x', 1000) .. #t end",
                              "TestDriver:6: script stopped: not enough memory" },
                    // Few instructions, each a search of a fraction of a millisecond that allocates nothing (so
                    // that no garbage left by the first round can make the second one run out of
                    // memory instead): the time bound ends it.
                    Runaway { "slow loop", "local s = string.rep('a', 300) while true do string.find(s, '.-b') end",
                              "TestDriver:6: script stopped: time limit reached\n" },
                    Runaway { "coroutine loop", "local c = coroutine.wrap(function() while true do end end) c()",
                              "TestDriver:6: script stopped: instruction limit reached\n" }),
    [](const testing::TestParamInfo<Runaway>& info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterized
        // test, so "caught loop" becomes "caught_loop". The names must also differ from row to
        // row.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The time bound is the script's own running: a sleep longer than the bound is slept whole, and
// the script goes on after it.
TEST_F(LuaRuntimeTest, ASleepLongerThanTheTimeBoundIsSleptWholeAndTheScriptGoesOn)
{
    // Only the time bound is changed, the other limits keep their defaults. At 300 ms the first
    // sleep of 800 ms is already well beyond it, so counting sleep as running time would stop the
    // script before its report.
    XLuaState::Limits limits;
    limits.wallClockMs = 300;
    XLuaDeviceDriverProcessor::XsetDefaultLimits(limits);
    // After the sleeps the script runs on for more instructions than the bound looks at once.
    auto driver = start(C_init + "end\nfunction LuaUIUpdatedCallback(k, v) XSleep(PID, 800) XSleep(PID, 100) "
                                 "for i = 1, 20000 do end report(k, v) end");
    ASSERT_NE(driver, nullptr);
    driver->XclearConsoleLog();
    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String("level"));
    const auto began = std::chrono::steady_clock::now();
    driver->XUIChangedHandler(&key, juce::var(3));
    // The sleeps add up to 900 ms. The 850 leaves some room for the clock and still cannot be
    // reached by the longer sleep alone, so both must have been slept.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(850));
    EXPECT_THAT(listener.valuesOf("level"), testing::ElementsAre("3"));
    // A stop would have left its message here, so the empty console shows that neither the sleeps
    // nor the loop after them met a limit.
    EXPECT_EQ(driver->XgetConsoleMessage(), "");
}

TEST_F(LuaRuntimeTest, ADriverStoppedWhileItsScriptSleepsStopsAtOnce)
{
    // The unregistering waits for the script that holds the driver; a sleep of 30 s must not
    // hold it that long, nor must the script's thread sleep on after the stop.
    auto driver = start(C_init + "end\nfunction LuaUIUpdatedCallback(k, v) report('asleep', v) XSleep(PID, 30000) end");
    ASSERT_NE(driver, nullptr);
    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String("level"));
    std::atomic<bool> returned { false };
    // XUIChangedHandler runs the script on the calling thread and returns when the callback does,
    // so it needs a thread of its own here while the test stops the driver. The shared pointer in
    // driver keeps the processor alive for that call after the registry has let go of it.
    std::thread caller([&] {
        driver->XUIChangedHandler(&key, juce::var(3));
        returned = true;
    });
    // The script reports just before it sleeps, so once this arrives the callback is known to be
    // running and to hold the driver. Unregistering earlier could meet an idle driver and test
    // nothing.
    ASSERT_TRUE(listener.waitFor("asleep")) << "the script never began";

    const auto began = std::chrono::steady_clock::now();
    juce::String error;
    const bool unregistered = manager->XunregisterLuaDeviceDriverProcessing("127.0.0.1", nullptr, error);
    const auto took = std::chrono::steady_clock::now() - began;
    // Asked before the join, because after it the flag is true in any case. This way a script that
    // sleeps on past the stop shows up as a failure and not merely as a slow test.
    const bool ended = eventually([&] { return returned.load(); });
    caller.join();
    EXPECT_TRUE(unregistered) << error;
    EXPECT_LT(took, std::chrono::seconds(10)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(ended);
}

// 16777217 is 2^24 + 1, the first whole number a single-precision float cannot hold: as a device
// parameter it becomes 16777216, while the same literal in the script is an integer and keeps its
// last digit. The script passes numbers straight to XUIUpdateRequest instead of report, so that
// the runtime's own conversion to text is tested and not Lua's tostring.
TEST_F(LuaRuntimeTest, NumbersReachTheScriptInSinglePrecisionAndDeviceParametersByTheirKeys)
{
    XDeviceGenericParameterID parameters;
    parameters.XaddDeviceAttr(16777217.0);
    parameters.XaddDeviceAttr(2.5);
    parameters.XaddDeviceAttr(true);
    parameters.XaddDeviceAttr(juce::String("Hall"));
    parameters.XaddDeviceAttr(static_cast<unsigned char>(9)); // not a type a script is given
    // The zero byte in the middle shows that the length travels with the data: a copy that ended
    // at the zero would arrive as 1 byte. The script swaps it for the digit 0 to make it visible,
    // which gives "3:a0b".
    const unsigned char raw[] = { 'a', 0, 'b' };
    parameters.XaddDeviceAttr(raw, 3u);
    definitions.push_back(luaDriver(C_init + R"(
        for k, v in pairs(params) do
            if type(v) == 'number' then XUIUpdateRequest(PID, k, v)
            elseif type(v) == 'string' then report(k, #v .. ':' .. v:gsub('%z', '0'))
            else report(k, v) end
        end
        XUIUpdateRequest(PID, 'direct', 16777217)
        XUIUpdateRequest(PID, 'small', 0.1)
        report('exact', params.half == 2.5 and params.big == 16777216)
    end)"));
    // Names and values are paired by position, so this order must match that of the XaddDeviceAttr
    // calls above. "byte" keeps its place although its value never reaches the script; without it
    // "raw" would name the wrong value.
    const char* names[] = { "big", "half", "flag", "name", "byte", "raw" };
    for (const char* name : names)
    {
        int position = 0;
        definitions.back()->XnewDeviceIDParameterDescription(position)->XsetName(name);
    }
    juce::String error;
    // Registered by hand because start makes the definition and registers it in one go. The
    // parameter names have to be in the definition before that, as the script reads params during
    // the registration itself.
    ASSERT_TRUE(manager->XregisterLuaDeviceDriverProcessing("10.0.0.4", definitions.back().get(), &parameters, error));
    // A device parameter is a float of the library, and a number used as text is written as
    // the library writes it: 16777217 has no float of its own, and 0.1 is the float's 0.1.
    // An integer of the script itself stays exact.
    EXPECT_THAT(listener.valuesOf("big"), testing::ElementsAre("1.677722e+07"));
    EXPECT_THAT(listener.valuesOf("direct"), testing::ElementsAre("16777217"));
    EXPECT_THAT(listener.valuesOf("exact"), testing::ElementsAre("true"));
    EXPECT_THAT(listener.valuesOf("half"), testing::ElementsAre("2.5"));
    EXPECT_THAT(listener.valuesOf("flag"), testing::ElementsAre("true"));
    EXPECT_THAT(listener.valuesOf("name"), testing::ElementsAre("4:Hall"));
    EXPECT_THAT(listener.valuesOf("raw"), testing::ElementsAre("3:a0b"));
    EXPECT_THAT(listener.valuesOf("byte"), testing::IsEmpty());
    EXPECT_THAT(listener.valuesOf("small"), testing::ElementsAre("0.1"));
}

TEST_F(LuaRuntimeTest, AReportedValueCarriesTheDeviceAddressAndDriverAndAValueRequestIsAnswered)
{
    // Set before the start, because the script asks for the value while it is being initialized.
    // The listener leaves the value of a key it does not know untouched, and the script then sees
    // an empty string, not nil, which report would have written as "nil".
    listener.states["mute"] = "1";
    auto driver = start(C_init + R"(
        XUIUpdateRequest(PID, 'volume', 12)
        XUIUpdateRequest(PID, 'empty')
        report('mute', XUIGetStatus(PID, 'mute'))
        report('unknown', XUIGetStatus(PID, 'nothing'))
    end)", "10.1.2.3");
    EXPECT_THAT(listener.valuesOf("volume"), testing::ElementsAre("12"));
    EXPECT_THAT(listener.valuesOf("empty"), testing::ElementsAre(""));
    EXPECT_THAT(listener.valuesOf("mute"), testing::ElementsAre("1"));
    EXPECT_THAT(listener.valuesOf("unknown"), testing::ElementsAre(""));
    // The fields below are read directly, so the test takes the listener's lock itself. It must
    // come after the valuesOf calls: they take the same mutex, which is not recursive, and would
    // block for ever.
    const std::lock_guard<std::mutex> guard(listener.lock);
    EXPECT_EQ(listener.protocols.front(), 4000007u);
    EXPECT_EQ(listener.addresses.front(), "10.1.2.3");
    EXPECT_TRUE(listener.created);
}

// The number 5 goes in as a juce::var and comes out as a Lua string, so a script that calculates
// with v has to convert it first. The call without a key must add no second report.
TEST_F(LuaRuntimeTest, AWrittenValueReachesLuaUIUpdatedCallbackAsText)
{
    auto driver = start(C_init + "end\nfunction LuaUIUpdatedCallback(k, v) report('got', k .. '=' .. v .. ':' .. type(v)) end");
    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String("key"));
    driver->XUIChangedHandler(&key, juce::var(5));
    driver->XUIChangedHandler(nullptr, juce::var(6)); // no key: nothing to call
    EXPECT_THAT(listener.valuesOf("got"), testing::ElementsAre("key=5:string"));
}

// The helper all joins every result of a call with commas, using table.pack so that nil results
// count too. A leading comma therefore means an empty first result: ",200.0,false" is an empty
// text, 200 and false. Where several calls are passed to it at once, Lua keeps one result of each
// but the last.
TEST_F(LuaRuntimeTest, ScriptFunctionsGiveTheirFailureResults)
{
    // Results are numbers of the float kind, as on the board's single-precision build: tostring
    // writes them with ".0".
    auto driver = start(C_init + R"(
        local function all(...) local t = table.pack(...) for i = 1, t.n do t[i] = tostring(t[i]) end return table.concat(t, ',') end
        report('getWrong', all(XURLSendGetRequest('x', 1, 'u')))
        report('getUnknownPid', all(XURLSendGetRequest(99, 1, 'u')))
        report('getUnknownClient', all(XURLSendGetRequest(PID, 7, 'u')))
        report('httpWrong', all(XHTTPSendRequest(PID, {}, 'u', '', '', '')))
        report('httpUnknownPid', all(XHTTPSendRequest(99, 1, 'u', '', '', '')))
        report('json', all(XURLJsonGetString(99, 1, 'a')))
        report('jsonClient', all(XURLJsonGetInteger(PID, 3, 'a')))
        report('setup', all(XTCPServerSetup(PID, 0, 0), XTCPClientSetup(PID, '', 502, 0), XUDPServerSetup(PID, -1)))
        report('status', all(XUIGetStatus(nil, 'k')))
        report('timer', all(XStartTimer(PID, 20), XStartTimer(PID, -1), XStopTimer(PID), XConsoleLog(PID, 'hidden')))
        report('udp', all(XUDPClientSendMessage(PID, '127.0.0.1', 9, 0, string.rep('x', 2049))))
        report('close', all(XTCPServerClose(PID, 4), XTCPClientIsConnected(PID, 4), XHTTPSetPassword(PID, 2, 'a:b')))
    end)");
    // A first argument that is no processor ID and one that belongs to no processor end alike,
    // with code 200 and false; only an unknown client gives 400. A script must therefore look at
    // the last result, as the code alone can read like success.
    EXPECT_THAT(listener.valuesOf("getWrong"), testing::ElementsAre(",200.0,false"));
    EXPECT_THAT(listener.valuesOf("getUnknownPid"), testing::ElementsAre(",200.0,false"));
    EXPECT_THAT(listener.valuesOf("getUnknownClient"), testing::ElementsAre(",400.0,false"));
    EXPECT_THAT(listener.valuesOf("httpWrong"), testing::ElementsAre(",400.0"));
    // This call gives two results and no success flag, so for an unknown processor the empty text
    // beside 200 is all a script gets.
    EXPECT_THAT(listener.valuesOf("httpUnknownPid"), testing::ElementsAre(",200.0"));
    EXPECT_THAT(listener.valuesOf("json"), testing::ElementsAre("false"));
    EXPECT_THAT(listener.valuesOf("jsonClient"), testing::ElementsAre("false,0.0"));
    EXPECT_THAT(listener.valuesOf("setup"), testing::ElementsAre("0.0,0.0,0.0"));
    EXPECT_THAT(listener.valuesOf("status"), testing::ElementsAre(""));
    // XStartTimer answers true even for the intervals it ignores, 20 being below the minimum of 50
    // and -1 negative. The warning on the console is the only sign of it.
    EXPECT_THAT(listener.valuesOf("timer"), testing::ElementsAre("true,true,true,true"));
    EXPECT_THAT(listener.valuesOf("udp"), testing::ElementsAre("false"));
    EXPECT_THAT(listener.valuesOf("close"), testing::ElementsAre("false,false,false"));
    const std::string console = driver->XgetConsoleMessage().toStdString();
    // The texts are compared letter by letter as the processor writes them, so a change of wording
    // there has to be made here too. Their order is not checked.
    for (const char* line : { "XLuaDeviceDriverProcessor::XURLSendGetRequest: Error cannot find client ID : 7",
                              "XURLJsonGetInteger: Error cannot find client ID : 3",
                              "XTCPServerSetup: Error setup TCP server at Port : 0",
                              "XTCPClientSetup: Invalid TCP IP and Port : :502",
                              "XUDPServerSetup: Invalid UDP Server Port : -1",
                              "*** Warning *** XStartTimer inteval cannot be smaller than min interval : 50. Timer ignored!",
                              "*** Warning *** XStartTimer called with negative interval. Ignored!",
                              "XUDPClientSendMessage: Error sending UDP message to remote 127.0.0.1:9",
                              "XTCPServerClose: Error cannot find server ID : 4",
                              "XTCPClientIsConnected: Error cannot find client ID : 4",
                              "XLuaDeviceDriverProcessor::XHTTPClientSetPassword: Error detected null URL client object for client ID : 2" })
        EXPECT_THAT(console, HasSubstr(line));
    // XConsoleLog answered true above although its text went nowhere, because the debug mode is
    // off.
    EXPECT_THAT(console, testing::Not(HasSubstr("hidden")));
    EXPECT_THAT(console, testing::Not(HasSubstr("XHTTPSendRequest: Error cannot find client ID : 1"))); // unknown pid: silent
}

// The conversions can be read from the IDs in the messages: infinity and 1e10 become 2147483647,
// their negatives -2147483648, and 0/0 becomes 0. The timer follows the same rule, so NaN counts
// as an interval of 0 and draws the minimum warning, while minus infinity draws the negative one.
TEST_F(LuaRuntimeTest, NumbersBeyondAnIntReachTheScriptFunctionsAsTheEndTheyPassed)
{
    // An ID, port or time beyond an int is taken as the end of the range it passed and NaN as
    // 0, as the board's processor converts them; a processor ID that is no int finds nothing.
    auto driver = start(C_init + R"(
        local function all(...) local t = table.pack(...) for i = 1, t.n do t[i] = tostring(t[i]) end return table.concat(t, ',') end
        report('close', all(XTCPServerClose(PID, math.huge), XTCPServerClose(PID, -math.huge), XTCPServerClose(PID, 0/0),
                            XTCPClientClose(PID, 1e10), XUDPServerClose(PID, -1e10)))
        report('setup', all(XUDPServerSetup(PID, -math.huge), XTCPServerSetup(PID, 0/0, 0)))
        report('timer', all(XStartTimer(PID, 1e10), XStopTimer(PID), XStartTimer(PID, 0/0), XStartTimer(PID, -math.huge)))
        report('pid', all(XURLSendGetRequest(0/0, 1, 'u')))
        report('pid', all(XURLSendGetRequest(math.huge, 1, 'u')))
        report('pid', all(XTCPServerClose(-math.huge, 1)))
    end)");
    EXPECT_THAT(listener.valuesOf("close"), testing::ElementsAre("false,false,false,false,false"));
    EXPECT_THAT(listener.valuesOf("setup"), testing::ElementsAre("0.0,0.0"));
    EXPECT_THAT(listener.valuesOf("timer"), testing::ElementsAre("true,true,true,true"));
    EXPECT_THAT(listener.valuesOf("pid"), testing::ElementsAre(",200.0,false", ",200.0,false", "false"));
    const std::string console = driver->XgetConsoleMessage().toStdString();
    for (const char* line : { "XTCPServerClose: Error cannot find server ID : 2147483647",
                              "XTCPServerClose: Error cannot find server ID : -2147483648",
                              "XTCPServerClose: Error cannot find server ID : 0",
                              "XTCPClientClose: Error cannot find client ID : 2147483647",
                              "XUDPServerClose: Error cannot find server ID : -2147483648",
                              "XUDPServerSetup: Invalid UDP Server Port : -2147483648",
                              "XTCPServerSetup: Error setup TCP server at Port : 0",
                              "*** Warning *** XStartTimer inteval cannot be smaller than min interval : 50. Timer ignored!",
                              "*** Warning *** XStartTimer called with negative interval. Ignored!" })
        EXPECT_THAT(console, HasSubstr(line));
    // 1e10 ms is a long interval, not a negative one: exactly one call (-inf) was negative.
    const std::string negative = "XStartTimer called with negative interval";
    // The first and last place of the text are the same only if it occurs once. Were it absent,
    // both searches would fail and still be equal, but the loop above has already required it.
    EXPECT_EQ(console.find(negative), console.rfind(negative));
    // The accepted interval started JUCE's timer thread, which would otherwise still run while
    // the process's statics go.
    XLuaDeviceDriverManager::XclearInstance();
    juce::DeletedAtShutdown::deleteAll();
}

// URL clients get 1 and 2 and the HTTP client gets 1 as well, so an ID means something only
// together with its kind. After the URL client 1 is closed the next one gets 1 again although 2 is
// still open: the lowest free number is taken, not the one after the highest.
TEST_F(LuaRuntimeTest, URLAndHTTPClientsAreNumberedAndClosedEachInTheirOwnList)
{
    // The two kinds share their set-up and close: each still counts its own IDs from 1, and a
    // close of an ID not (or no longer) open is answered false with the kind's own line.
    auto driver = start(C_init + R"(
        local function all(...) local t = table.pack(...) for i = 1, t.n do t[i] = tostring(t[i]) end return table.concat(t, ',') end
        local u1, u2, h1 = XURLClientSetup(PID), XURLClientSetup(PID), XHTTPClientSetup(PID)
        report('ids', all(u1, u2, h1))
        report('url', all(XURLClientClose(PID, u1), XURLClientClose(PID, u1), XURLClientClose(PID, 9)))
        report('http', all(XHTTPClientClose(PID, h1), XHTTPClientClose(PID, h1)))
        report('reused', all(XURLClientSetup(PID), XHTTPClientSetup(PID)))
    end)");
    EXPECT_THAT(listener.valuesOf("ids"), testing::ElementsAre("1.0,2.0,1.0"));
    EXPECT_THAT(listener.valuesOf("url"), testing::ElementsAre("true,false,false"));
    EXPECT_THAT(listener.valuesOf("http"), testing::ElementsAre("true,false"));
    EXPECT_THAT(listener.valuesOf("reused"), testing::ElementsAre("1.0,1.0"));
    const std::string console = driver->XgetConsoleMessage().toStdString();
    EXPECT_THAT(console, HasSubstr("XURLClientClose: Error cannot find client ID : 1"));
    EXPECT_THAT(console, HasSubstr("XURLClientClose: Error cannot find client ID : 9"));
    EXPECT_THAT(console, HasSubstr("XHTTLClientClose: Error cannot find client ID : 1"));
}

TEST_F(LuaRuntimeTest, TheTimerTicksEvery50MsAndAShorterIntervalLeavesItAsItWas)
{
    // JUCE delivers its timer callbacks through the message loop, so one has to run for the ticks
    // to arrive. It is declared before the driver and so outlives that pointer.
    JuceMessageLoop loop;
    auto driver = start(C_init + R"(
        XStartTimer(PID, 49)
        n = 0
    end
    function LuaTimerCallback() n = n + 1 report('tick', n) if n == 3 then XStopTimer(PID) end end
    function LuaUIUpdatedCallback(k, v) XStartTimer(PID, tonumber(v)) end)");
    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String("timer"));
    EXPECT_THAT(driver->XgetConsoleMessage().toStdString(),
                HasSubstr("XStartTimer inteval cannot be smaller than min interval : 50. Timer ignored!"));
    const auto started = std::chrono::steady_clock::now();
    // The interval reaches the script as the text "50", which the callback turns back into a
    // number. It is the smallest one accepted; the 49 tried during initialization left a warning
    // and no timer, and the script simply went on.
    driver->XUIChangedHandler(&key, juce::var(50));
    ASSERT_TRUE(listener.waitFor("tick", 3));
    // The first tick may come early (JUCE's timer thread counts from its last wake-up); the
    // two after it come one interval after the callback before them ended.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));
    EXPECT_THAT(listener.valuesOf("tick"), testing::ElementsAre("1", "2", "3"));
    // JUCE's timer thread would otherwise still run while the process's statics go.
    XLuaDeviceDriverManager::XclearInstance();
    juce::DeletedAtShutdown::deleteAll();
}

// Each callback looks up the IDs 0, 1 and 2 in turn, 2000 times, so the registry is being read
// nearly all the while it is cleared. ID 0 belongs to no driver, and 1 and 2 stop being found part
// of the way through, so lookups that succeed and lookups that fail are both mixed with the
// clearing.
TEST_F(LuaRuntimeTest, ClearAllEmptiesTheRegistryWhileScriptsLookProcessorsUp)
{
    // Switched on only so that the clearing can be seen to switch it off again, which is checked
    // further down.
    XLuaDeviceDriverManager::XsetDebugMode(true);
    // These shared pointers keep the processors alive after the registry drops them, since the
    // writer thread goes on calling them until go is false.
    std::vector<std::shared_ptr<XLuaDeviceDriverProcessor>> drivers;
    for (int i = 1; i <= 2; ++i)
        drivers.push_back(start(C_init + "end\nfunction LuaUIUpdatedCallback(k, v) for i = 1, 2000 do XUIGetStatus(i % 3, k) end report(k, v) end",
                                ("10.0.0." + std::to_string(i)).c_str()));
    std::atomic<bool> go { true };
    std::thread writer([&] {
        XDSPGenericParameterID key;
        key.XaddKeyAttr(juce::String("w"));
        while (go)
            for (auto& driver : drivers)
                driver->XUIChangedHandler(&key, juce::var(1));
    });
    // Two reports show that the writer is under way, so the clearing really meets running scripts.
    // The flag is lowered only after the clearing has returned, for the same reason.
    ASSERT_TRUE(listener.waitFor("w", 2));
    EXPECT_TRUE(manager->XclearAllLuaDeviceDriverProcessing());
    go = false;
    writer.join();
    EXPECT_FALSE(XLuaDeviceDriverManager::XgetDebugMode());
    EXPECT_EQ(manager->XgetProcessorByID(1), nullptr);
    EXPECT_EQ(manager->XgetProcessorByID(2), nullptr);
    auto next = start(C_init + "end", "10.0.0.3");
    // Both IDs are free again, and either may be given out first after a full clearing, so the
    // test accepts both.
    EXPECT_THAT(next->XgetProcessorID(), testing::AnyOf(1, 2));
}
// A blocking request of a script runs on a thread of its own; an exception there (no memory
// for a reply, say) would end the whole control engine. It fails the request instead.
TEST(LuaBlockingRequest, ARequestThatThrowsFailsAndEndsItsThreadWithoutEndingTheProcess)
{
    // The stop flag stays false throughout, so a request can end only by finishing or by throwing.
    const std::atomic<bool> stop { false };
    bool ran = false;
    EXPECT_TRUE(XLuaDeviceDriverProcessor::XrunDetached([&] { ran = true; }, stop));
    // Read straight after the call without any waiting: XrunDetached returns true only once the
    // work on the other thread is done.
    EXPECT_TRUE(ran);

    // Starts as true, so the false expected below must come from the call itself.
    bool finished = true;
    const auto lines = capturedLog([&] {
        finished = XLuaDeviceDriverProcessor::XrunDetached([] { throw std::bad_alloc(); }, stop);
    });
    EXPECT_FALSE(finished);
    EXPECT_TRUE(containsMessage(lines, "XLuaDeviceDriverProcessor::XrunDetached: Exception in a blocking request. Request failed"));
    // The thread that threw must be counted out like one that ended normally. If it were not, this
    // wait would run to its limit and answer false, and anyone waiting for the requests to end
    // would be held up the same way.
    EXPECT_TRUE(XLuaDeviceDriverProcessor::XwaitForDetachedRequests(10000)) << "the request's thread was not counted as ended";
}
} // namespace
