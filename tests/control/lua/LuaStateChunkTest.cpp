// A chunk run with arguments and results: what crosses into the script and what comes back;
// and the numbers of the library's 32-bit configuration, as scripts see them on the board.
#include "lua/XLuaState.h"

#include <lua5.3/lua.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

namespace
{
// Runs small Lua chunks through an XLuaState and checks the values, error texts and stack depth
// that come out. The first group shares one state per test, opened before the test body, so a
// later chunk in a test also shows that an earlier one left the state fit for use. Arguments go in
// as XLuaScriptValue objects and results come back in the same form, with a number carrying both
// its value and the library's text of it. The second group is a table of one-line chunks, each run
// in a state of its own and compared by text.
class LuaStateChunkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list holds just the null pair that ends a luaL_Reg array, so the test adds no
        // functions of its own. It is static, so it stays in place for as long as any state might
        // refer to it.
        static const luaL_Reg none[] = { { nullptr, nullptr } };
        // The name given here is the one that heads error positions, as in "Chunk:1: no" further
        // down. Changing it breaks those expected texts.
        ASSERT_TRUE(state.XopenState("Chunk", none, XLuaState::Limits {}));
    }

    // Runs a chunk and returns exactly as many values as were asked for, whatever the outcome.
    // Callers index the list straight away, also after a chunk that failed to load, so the size
    // check holds for failures too.
    XLuaScriptValues run(const std::string& script, const XLuaScriptValues& args, int results,
                         XLuaState::Outcome expected = XLuaState::Outcome::Ok)
    {
        XLuaScriptValues out;
        std::string error;
        bool textError = false;
        EXPECT_EQ(state.XrunChunk(script, args, results, out, error, textError), expected) << script << ": " << error;
        EXPECT_EQ(out.size(), static_cast<size_t>(results)) << script;
        return out;
    }

    XLuaState state;
};

TEST_F(LuaStateChunkTest, ArgumentsArriveAsTheVarargAndNumbersCrossAsTheLibrarysFloats)
{
    // A table argument with one field of each plain kind, to see each of them through the
    // crossing.
    XLuaScriptValue table;
    table.kind = XLuaScriptValue::Table;
    table.fields.emplace_back("n", XLuaScriptValue::XmakeNumber(0.1));
    table.fields.emplace_back("b", XLuaScriptValue::XmakeBoolean(true));
    // The length is given because a std::string made from the bare literal would end at the zero
    // byte and hold "a" alone. The script's #t.s then has to be 3.
    table.fields.emplace_back("s", XLuaScriptValue::XmakeText(std::string("a\0b", 3)));

    // The chunk returns eight values and nine are asked for, so out[8] is the one that has to be
    // filled in.
    const auto out = run("local t, extra, big = ...\n"
                         "return t.n, #t.s, t.b, extra, big, 16777217, 7, math.type(big)",
                         { table, XLuaScriptValue::XmakeText("x"), XLuaScriptValue::XmakeNumber(16777217.0) }, 9);
    // 0.1 arrives as the float nearest to it, and comes back as that float, written as the
    // library writes it.
    EXPECT_EQ(out[0].kind, XLuaScriptValue::Number);
    // The float nearest to 0.1, widened to double, is about 0.1000000015, so a comparison with the
    // double 0.1 would fail here.
    EXPECT_EQ(out[0].number, static_cast<double>(0.1f));
    EXPECT_EQ(out[0].bytes, "0.1");
    EXPECT_EQ(out[1].number, 3.0) << "a zero byte in a text is kept";
    EXPECT_EQ(out[1].bytes, "3");
    EXPECT_TRUE(out[2].kind == XLuaScriptValue::Boolean && out[2].boolean);
    EXPECT_EQ(out[3].bytes, "x");
    // A number handed in is a float of the library: 16777217 has none of its own.
    EXPECT_EQ(out[4].number, 16777216.0);
    // Seven significant digits are not enough for the eight of 16777216, so the text turns to
    // exponent form and is rounded: 1.677722e+07.
    EXPECT_EQ(out[4].bytes, "1.677722e+07");
    EXPECT_EQ(out[7].bytes, "float");
    // An integer of the script leaves it as the library's number, a float (so 16777217 is
    // 16777216 again), while its text is that of the integer, exact beyond 2^24.
    EXPECT_EQ(out[5].number, 16777216.0);
    EXPECT_EQ(out[5].bytes, "16777217");
    EXPECT_EQ(out[6].bytes, "7");
    EXPECT_EQ(out[8].kind, XLuaScriptValue::Nil) << "a missing result is nil";
}

TEST_F(LuaStateChunkTest, ATableComesBackWithItsTextKeyedPlainFields)
{
    // Three of the seven fields pass: a, b and c. The nested table, the two entries under number
    // keys and the function are left out without failing the run.
    const auto out = run("return { a = 1.5, b = 'x', c = false, d = {}, [1] = 'listed', [2.5] = true, e = print }", {}, 1);
    ASSERT_EQ(out[0].kind, XLuaScriptValue::Table);
    EXPECT_EQ(out[0].fields.size(), 3u);
    ASSERT_NE(out[0].XfindField("a"), nullptr);
    EXPECT_EQ(out[0].XfindField("a")->number, 1.5);
    EXPECT_EQ(out[0].XfindField("b")->bytes, "x");
    // A field that holds false is still found, which keeps it apart from a field that is absent
    // and gives a null pointer. The pointer is checked before it is used.
    ASSERT_NE(out[0].XfindField("c"), nullptr);
    EXPECT_FALSE(out[0].XfindField("c")->boolean);
    EXPECT_EQ(out[0].XfindField("d"), nullptr);
    EXPECT_EQ(out[0].XfindField("1"), nullptr) << "a number key is not turned into text";
}

TEST_F(LuaStateChunkTest, AFailedEntryGivesNilResultsAndLeavesTheStateUsable)
{
    // An unfinished table constructor is a syntax error, so nothing of this chunk runs and the
    // outcome is LoadFailed. The next chunk compiles and raises its error while running, which
    // gives Failed.
    auto out = run("return {", {}, 2, XLuaState::Outcome::LoadFailed);
    EXPECT_EQ(out[0].kind, XLuaScriptValue::Nil);
    out = run("error('no') return 1", {}, 2, XLuaState::Outcome::Failed);
    EXPECT_EQ(out[0].kind, XLuaScriptValue::Nil);
    // The script has no way out of this loop, so it has to be the state's own default limits that
    // end it. Without them the test would hang.
    out = run("while true do end", {}, 1, XLuaState::Outcome::Failed);
    // Three failures later the same state still takes an argument and hands it back.
    out = run("return ...", { XLuaScriptValue::XmakeNumber(2) }, 1);
    EXPECT_EQ(out[0].number, 2.0);
}

TEST_F(LuaStateChunkTest, AnErrorValueComesBackAsTextOnlyWhenItIsATextOrANumber)
{
    // The processor writes the text to the console, and its "Unknown Error" line otherwise.
    const struct
    {
        const char* script;
        // Lua puts the position before a message that is a string, unless level 0 is given:
        // error('no') gives "Chunk:1: no", error('no', 0) gives "no". Numbers get no position, so
        // error(5) gives "5".
        const char* error;
        bool textError;
    } cases[] = {
        { "error('no', 0)", "no", true },
        { "error('no')", "Chunk:1: no", true },
        { "error(5)", "5", true },
        { "error(2.5)", "2.5", true },
        { "error({})", "", false },
        { "error(true)", "", false },
        { "error()", "", false },
    };
    for (const auto& c : cases)
    {
        // Both outputs start with wrong values, the flag as the opposite of what is expected. A
        // call that left either untouched would fail the case.
        std::string error = "left over";
        bool textError = ! c.textError;
        EXPECT_EQ(state.XrunChunk(c.script, error, textError), XLuaState::Outcome::Failed) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
        EXPECT_EQ(textError, c.textError) << c.script;
        EXPECT_EQ(state.XgetStackDepth(), 0) << c.script;
    }
}

TEST_F(LuaStateChunkTest, EveryEntryLeavesTheStackEmptyWhetherItRanOrFailed)
{
    // The script block refuses to start a script on a state whose stack holds anything.
    const struct
    {
        const char* script;
        // Asking for more or fewer values than the chunk returns is part of the check: four values
        // with one asked for must not leave three on the stack.
        int results;
        XLuaState::Outcome outcome;
    } entries[] = {
        { "return 1, 'a', {}", 3, XLuaState::Outcome::Ok },
        { "return 1, 2, 3, 4", 1, XLuaState::Outcome::Ok },
        { "return", 2, XLuaState::Outcome::Ok },
        { "return {", 2, XLuaState::Outcome::LoadFailed },
        { "error({})", 2, XLuaState::Outcome::Failed },
        { "local t = {} for i = 1, 100 do t[i] = i end error(t)", 1, XLuaState::Outcome::Failed },
    };
    for (const auto& entry : entries)
    {
        // Each chunk also gets an argument that it does not use. In the load failure no script
        // code takes it, and it still may not stay on the stack.
        run(entry.script, { XLuaScriptValue::XmakeNumber(1) }, entry.results, entry.outcome);
        EXPECT_EQ(state.XgetStackDepth(), 0) << entry.script;
    }
    std::string error;
    bool textError = false;
    // Calling a global that does not exist takes another path than a chunk and must clear the
    // stack as well.
    EXPECT_EQ(state.XcallGlobal("missing", {}, error, textError), XLuaState::Outcome::Failed);
    EXPECT_EQ(state.XgetStackDepth(), 0);
    state.XcloseState();
    // The depth can be asked of a closed state and is then 0.
    EXPECT_EQ(state.XgetStackDepth(), 0);
}
} // namespace

namespace
{
/** A chunk and the text its one result has, as it comes back from the state (a number with
    the library's own text of it), or, for an error, a part of the error text. */
struct Numbers32
{
    const char* name;
    const char* chunk;
    const char* text;
    // When set, text is looked for within the error message instead of being compared with the
    // result. It defaults to false, so rows that succeed leave it out.
    bool fails = false;
};

// Numbers and texts both give their bytes, so 5 and '5' look alike here. Rows that care about the
// type ask for math.type in the chunk.
std::string textOf(const XLuaScriptValue& value)
{
    switch (value.kind)
    {
        case XLuaScriptValue::Number:
        case XLuaScriptValue::Text: return value.bytes;
        case XLuaScriptValue::Boolean: return value.boolean ? "true" : "false";
        case XLuaScriptValue::Nil: return "nil";
        default: return "table";
    }
}

// GoogleTest finds this function by its name and argument type and prints the chunk in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Numbers32& chunk, std::ostream* os)
{
    *os << chunk.chunk;
}

class LuaStateNumbers : public testing::TestWithParam<Numbers32>
{
};

TEST_P(LuaStateNumbers, AreThoseOfThe32BitConfiguration)
{
    static const luaL_Reg none[] = { { nullptr, nullptr } };
    XLuaState state;
    ASSERT_TRUE(state.XopenState("Chunk", none, XLuaState::Limits {}));
    XLuaScriptValues out;
    std::string error;
    bool textError = false;
    const auto outcome = state.XrunChunk(GetParam().chunk, {}, 1, out, error, textError);
    if (GetParam().fails)
    {
        // The first result can be read even after a failure, because a failed run still fills the
        // list with nil.
        EXPECT_EQ(outcome, XLuaState::Outcome::Failed) << textOf(out[0]);
        EXPECT_THAT(error, testing::HasSubstr(GetParam().text));
        return;
    }
    ASSERT_EQ(outcome, XLuaState::Outcome::Ok) << error;
    EXPECT_EQ(textOf(out[0]), GetParam().text) << GetParam().chunk;
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, LuaStateNumbers,
    testing::Values(
        // Integers are 32 bits wide and wrap around.
        Numbers32 { "maxinteger", "return math.maxinteger", "2147483647" },
        Numbers32 { "mininteger", "return math.mininteger", "-2147483648" },
        Numbers32 { "max plus one wraps", "return math.maxinteger + 1", "-2147483648" },
        Numbers32 { "min minus one wraps", "return math.mininteger - 1", "2147483647" },
        Numbers32 { "product wraps", "return 2147483647 * 2", "-2" },
        Numbers32 { "hex literal wraps", "return 0xffffffff", "-1" },
        Numbers32 { "shift out of the word", "return (1 << 31) .. ',' .. (1 << 32)", "-2147483648,0" },
        Numbers32 { "hex format of minus one", "return string.format('%x', -1)", "ffffffff" },
        Numbers32 { "integers are exact past 2^24", "return 16777216 + 1", "16777217" },
        // Floats are single precision and written with 7 significant digits.
        Numbers32 { "0.1 + 0.2", "return 0.1 + 0.2", "0.3" },
        Numbers32 { "0.1 + 0.2 is 0.3", "return 0.1 + 0.2 == 0.3", "true" },
        Numbers32 { "0.1 widened", "return string.format('%.10f', 0.1)", "0.1000000015" },
        Numbers32 { "16777217.0", "return 16777217.0", "1.677722e+07" },
        Numbers32 { "16777217.0 is 2^24", "return 16777217.0 == 16777216", "true" },
        Numbers32 { "2^24 + 1", "return string.format('%.1f', 2^24 + 1)", "16777216.0" },
        Numbers32 { "2^24 + 1 is 2^24", "return 2^24 + 1 == 2^24", "true" },
        Numbers32 { "pi", "return math.pi", "3.141593" },
        Numbers32 { "maxinteger as a float", "return math.maxinteger + 0.0", "2.147484e+09" },
        // Numbers in texts, as drivers build their commands.
        Numbers32 { "SET VOL 0.1", "return 'SET VOL ' .. 0.1", "SET VOL 0.1" },
        Numbers32 { "F3.0", "return 'F' .. 3.0", "F3.0" },
        Numbers32 { "F3", "return 'F' .. 3", "F3" },
        Numbers32 { "tostring of a whole float", "return tostring(5.0)", "5.0" },
        Numbers32 { "tostring of an integer", "return tostring(5)", "5" },
        Numbers32 { "tostring of a third", "return tostring(1 / 3)", "0.3333333" },
        Numbers32 { "tostring of 2.5", "return tostring(2.5)", "2.5" },
        Numbers32 { "format %d of 3.0", "return string.format('%d', 3.0)", "3" },
        Numbers32 { "format %d of 3.5", "return string.format('%d', 3.5)", "number has no integer representation", true },
        Numbers32 { "a text as a number", "return '0.1' + 0", "0.1" },
        // Floor division and modulo of negatives.
        Numbers32 { "7 // -2", "return 7 // -2", "-4" },
        Numbers32 { "-7 // 2", "return -7 // 2", "-4" },
        Numbers32 { "-7 % 3", "return -7 % 3", "2" },
        Numbers32 { "7 % -3", "return 7 % -3", "-2" },
        Numbers32 { "-7.5 // 2", "return -7.5 // 2", "-4.0" },
        Numbers32 { "-7.5 % 2", "return -7.5 % 2", "0.5" },
        Numbers32 { "mininteger // -1 wraps", "return math.mininteger // -1", "-2147483648" },
        // Beyond 32 bits.
        Numbers32 { "2^31 | 0", "return 2^31 | 0", "Chunk:1: number has no integer representation", true },
        Numbers32 { "a literal beyond 32 bits", "return 100000000000", "1e+11" },
        Numbers32 { "is a float", "return math.type(100000000000)", "float" },
        Numbers32 { "three thousand million", "return 3000000000", "3e+09" },
        Numbers32 { "floor of 2^31", "return math.floor(2^31)", "2.147484e+09" },
        Numbers32 { "tointeger of 3.0", "return math.tointeger(3.0)", "3" },
        Numbers32 { "tointeger of 2^24", "return math.tointeger(2^24)", "16777216" },
        Numbers32 { "tointeger of 2^31", "return math.tointeger(2^31)", "nil" },
        Numbers32 { "tointeger of 3.5", "return math.tointeger(3.5)", "nil" }),
    [](const testing::TestParamInfo<Numbers32>& info) {
        std::string name;
        // GoogleTest allows no spaces or punctuation in a test name, so "F3.0" becomes "F3_0". Two
        // rows whose names differ in punctuation alone would end up equal, and duplicates are
        // refused. The cast keeps isalnum away from negative char values, for which it is
        // undefined.
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });
} // namespace
