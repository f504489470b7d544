// The script TCP client outside its running time: before its start and after its stop it finds
// and opens no connection, and says so in its own words.
#include "../../core/CapturedLog.h"

#include "foundation/XLogger.h"
#include "lua/XLuaScriptSockets.h"
#include "network/XNetworkTimerManager.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
const LoggedLine C_notRunning { "WARNING", "XTCPLuaClient->xgetConnection: TCP client service NOT running or exiting!" };
const LoggedLine C_sendFailed { "ERROR  ", "XTCPLuaClient->XsendMessage: Failed to get connection! Aborted!" };

class LuaScriptClientTest : public LogCaptureTest
{
protected:
    LuaScriptClientTest() { XLogger::C_CurrentLogLevel = XLOG_WARNING; }
    ~LuaScriptClientTest() override
    {
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        XNetworkTimerManager::XclearInstance();
    }

    /** A send and a connection check, with what they logged. */
    std::vector<LoggedLine> sendAndCheck(XTCPLuaClient& client, bool& sent, bool& connected)
    {
        return capturedLog([&] {
            bool created = true;
            sent = client.XsendMessage("x", 1, created);
            EXPECT_FALSE(created);
            connected = client.XisTCPConnected();
        });
    }
};

TEST_F(LuaScriptClientTest, AClientThatDoesNotRunGivesNoConnectionAndWarns)
{
    // Port 9 of loopback: were a connection tried, it would be refused and logged.
    XTCPLuaClient client("127.0.0.1", 9);
    bool sent = true, connected = true;
    EXPECT_THAT(sendAndCheck(client, sent, connected), ElementsAre(C_notRunning, C_sendFailed, C_notRunning));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(connected);

    client.XstartClient();
    client.XstopClient();
    sent = connected = true;
    EXPECT_THAT(sendAndCheck(client, sent, connected), ElementsAre(C_notRunning, C_sendFailed, C_notRunning));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(connected);
}
} // namespace
