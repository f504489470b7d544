// A chunk run with arguments and results: what crosses into the script and what comes back.
#include "lua/XLuaState.h"

#include <lua5.3/lua.hpp>

#include <gtest/gtest.h>

namespace
{
class LuaStateChunkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static const luaL_Reg none[] = { { nullptr, nullptr } };
        ASSERT_TRUE(state.XopenState("Chunk", none, XLuaState::Limits {}));
    }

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

TEST_F(LuaStateChunkTest, ArgumentsArriveAsTheVarargAndResultsComeBackRounded)
{
    XLuaScriptValue table;
    table.kind = XLuaScriptValue::Table;
    table.fields.emplace_back("n", XLuaScriptValue::XmakeNumber(0.1));
    table.fields.emplace_back("b", XLuaScriptValue::XmakeBoolean(true));
    table.fields.emplace_back("s", XLuaScriptValue::XmakeText(std::string("a\0b", 3)));

    const auto out = run("local t, extra = ...\n"
                         "return t.n, #t.s, t.b, extra, 16777217, 7",
                         { table, XLuaScriptValue::XmakeText("x") }, 7);
    // 0.1 arrives as the float nearest to it, and a number leaving the script is rounded too.
    EXPECT_EQ(out[0].kind, XLuaScriptValue::Number);
    EXPECT_EQ(out[0].number, static_cast<double>(0.1f));
    EXPECT_EQ(out[1].number, 3.0) << "a zero byte in a text is kept";
    EXPECT_TRUE(out[2].kind == XLuaScriptValue::Boolean && out[2].boolean);
    EXPECT_EQ(out[3].bytes, "x");
    EXPECT_EQ(out[4].number, 16777216.0);
    EXPECT_EQ(out[4].bytes, "16777216") << "a number carries its text as Lua writes it";
    EXPECT_EQ(out[5].bytes, "7");
    EXPECT_EQ(out[6].kind, XLuaScriptValue::Nil) << "a missing result is nil";
}

TEST_F(LuaStateChunkTest, ATableComesBackWithItsTextKeyedPlainFields)
{
    const auto out = run("return { a = 1.5, b = 'x', c = false, d = {}, [1] = 'listed', [2.5] = true, e = print }", {}, 1);
    ASSERT_EQ(out[0].kind, XLuaScriptValue::Table);
    EXPECT_EQ(out[0].fields.size(), 3u);
    ASSERT_NE(out[0].XfindField("a"), nullptr);
    EXPECT_EQ(out[0].XfindField("a")->number, 1.5);
    EXPECT_EQ(out[0].XfindField("b")->bytes, "x");
    ASSERT_NE(out[0].XfindField("c"), nullptr);
    EXPECT_FALSE(out[0].XfindField("c")->boolean);
    EXPECT_EQ(out[0].XfindField("d"), nullptr);
    EXPECT_EQ(out[0].XfindField("1"), nullptr) << "a number key is not turned into text";
}

TEST_F(LuaStateChunkTest, AFailedEntryGivesNilResultsAndLeavesTheStateUsable)
{
    auto out = run("return {", {}, 2, XLuaState::Outcome::LoadFailed);
    EXPECT_EQ(out[0].kind, XLuaScriptValue::Nil);
    out = run("error('no') return 1", {}, 2, XLuaState::Outcome::Failed);
    EXPECT_EQ(out[0].kind, XLuaScriptValue::Nil);
    out = run("while true do end", {}, 1, XLuaState::Outcome::Failed);
    out = run("return ...", { XLuaScriptValue::XmakeNumber(2) }, 1);
    EXPECT_EQ(out[0].number, 2.0);
}
} // namespace
