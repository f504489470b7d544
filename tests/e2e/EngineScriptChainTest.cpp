// A control schematic of a constant, a Lua script and a store block, deployed to the real
// daemon, run by the real engine it starts: a client's write to the constant comes back through
// the daemon as the script's debug text and as the store's values.
#include "EngineDeployment.h"

#include "foundation/XXMLUtility.h"

#include <map>

namespace
{
using namespace e2e;

const std::string C_ConstantKey = "/CTL/NCONST_C/4/9/0/0/0";
const std::string C_DebugKey = "/CTL/ULUA___C/5/9/255/0/2";
const std::string C_ErrorKey = "/CTL/ULUA___C/5/9/255/0/1";
const std::string C_StoreInKey = "/CTL/NSTORE_C/6/9/0/0/0";
const std::string C_StoredKey = "/CTL/NSTORE_C/6/5/0/0/2";

/** Constant (module 4) on buffer 2, the script (module 5) doubles it onto buffer 3, the store
    (module 6) takes buffer 3 and passes it on to buffer 4. */
std::string chainSchematic()
{
    const juce::String script = "local t = ...\\rlocal x = t['1_Numeric']\\r"
                                "return { ['1_Numeric'] = x * 2 }, string.format('doubled %g', x)";
    return controlSchematic(
        "<COMPONENT DEF_ID=\"800300\" COMP_ID=\"4\" NAME=\"Constant\" X=\"10\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
        "DYNAMIC_ID=\"1\" COMPILED_ID=\"4\" NUM_OUT_IO=\"1\" NUM_IN=\"1\" OUT_BUF_0=\"2\">"
        "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>"
        "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"9\" C=\"0\" A=\"0\" P=\"0\" VT=\"2\" V=\"1.5\"/></PRESET></COMPONENT>\n"
        "<COMPONENT DEF_ID=\"800800\" COMP_ID=\"5\" NAME=\"Script\" X=\"90\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
        "DYNAMIC_ID=\"2\" COMPILED_ID=\"5\" NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\" U_IN_18=\"1\" U_OUT_18=\"1\" IN_BUF_0=\"2\" OUT_BUF_0=\"3\">"
        "<CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"0\"></CN_IN><CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>"
        "<PRESET DEF_ID=\"230000\" ID=\"1000\"><DSP_V MT=\"0\" C=\"255\" A=\"0\" P=\"0\" VT=\"3\" V=\""
            + XXMLUtility::XconvertTextForXML(script).toStdString() + "\"/></PRESET></COMPONENT>\n"
        "<COMPONENT DEF_ID=\"800604\" COMP_ID=\"6\" NAME=\"Store\" X=\"170\" Y=\"10\" WIDTH=\"60\" HEIGHT=\"40\" "
        "DYNAMIC_ID=\"3\" COMPILED_ID=\"6\" NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\" NUM_IN=\"1\" IN_BUF_0=\"3\" OUT_BUF_0=\"4\">"
        "<CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"0\"></CN_IN><CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT></COMPONENT>\n",
        4);
}
} // namespace

class EngineScriptChainTest : public EngineDeploymentTest
{
protected:
    /** Takes the frames the daemon pushes on the update connection until the values it
        carried last hold every expected value; a peer watches controller values so, without
        asking the daemon again and again. When the daemon stays quiet, the peer holds the
        connection with a keep-alive, as the device's own clients do: a slow daemon must not
        drop the connection before its pushes come. */
    bool pushedUntil(Connection& updates, const std::map<std::string, std::string>& expected)
    {
        bool quiet = false;
        const bool held = dravik::test::eventually(
            [&] {
                const std::string bytes = updates.ask(quiet ? keepAlive() : std::string(), 1000);
                quiet = bytes.empty();
                take(bytes);
                for (const auto& v : expected)
                    if (latest[v.first] != v.second)
                        return false;
                return true;
            },
            std::chrono::seconds(30));
        if (!held)
            for (const auto& v : expected)
                ADD_FAILURE() << v.first << " was pushed as " << testing::PrintToString(latest[v.first]) << ", not \""
                              << v.second << "\"";
        return held;
    }

    /** The values a pushed frame (or the answer to a subscription) carries. */
    void take(const std::string& bytes)
    {
        for (auto command : {DravikCommand_UpdateStr, DravikCommand_Update})
            for (const auto& v : parse(bytes, command).second)
                latest[v.first] = v.second;
    }

    std::map<std::string, std::string> latest;
};

TEST_F(EngineScriptChainTest, AConstantLuaScriptAndStoreChainReportsItsValues)
{
    placeNetlist("/DSP/Gain_0/12/0/3/0/9:0;");
    Daemon& daemon = startDaemon();
    ASSERT_TRUE(daemon.waitFor("Controller running normally.", std::chrono::seconds(60))) << daemon.out();
    Connection control(19150);
    ASSERT_TRUE(control.open());

    // The controller's records carry texts, each ended by a zero byte.
    std::string records = "/DSP/Gain_0/12/0/3/0/9:0;";
    for (const auto& key : {C_ConstantKey, C_DebugKey, C_ErrorKey, C_StoreInKey, C_StoredKey})
        records += key + ":-" + std::string(1, '\0');
    deploy(control, daemon, chainSchematic(), records, true);
    ASSERT_TRUE(daemon.waitFor("Received run command", std::chrono::seconds(30))) << daemon.out();

    Connection updates(19151);
    ASSERT_TRUE(updates.open());
    for (const auto& key : {C_ConstantKey, C_DebugKey, C_ErrorKey, C_StoreInKey, C_StoredKey})
        take(updates.ask(frame(DravikCommand_Subscribe, key, "0"), 1000)); // the value at once

    // The first pass: the constant's start value runs through the chain.
    EXPECT_TRUE(pushedUntil(updates, {{C_ConstantKey, "1.5"}, {C_DebugKey, "doubled 1.5"}, {C_StoreInKey, "3"}, {C_StoredKey, "3"}}))
        << daemon.out();

    // A client's write to the constant: the script runs again and the store takes its result.
    // The client connects for its write; the deployment's connection may have been idle for
    // longer than the daemon keeps one.
    Connection client(19150);
    ASSERT_TRUE(client.open());
    EXPECT_EQ(parse(client.ask(frame(DravikCommand_SetStr, C_ConstantKey, "7")), DravikCommand_SetStr).first, DravikCommand_Ok)
        << daemon.out();
    EXPECT_TRUE(pushedUntil(updates, {{C_DebugKey, "doubled 7"}, {C_StoreInKey, "14"}, {C_StoredKey, "14"}}))
        << daemon.out();
    EXPECT_NE(latest[C_ErrorKey], "1") << "no run failed";
}
