// The controller client's send when every attempt fails on a connection the peer resets: each
// failed attempt is followed by a new connection, the last attempt too, so a peer that is gone
// by then is reported as such before the connection is given up.
#include "ResettingPeer.h"

#include "network/XTCPControllerClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
class ControllerClientSend : public SteppedTickTest
{
};
} // namespace

TEST_F(ControllerClientSend, EveryFailedAttemptIsFollowedByAReconnectionTheLastOneToo)
{
    // The connection the send opens and the two made after the first and second attempts are
    // each reset while the message is written; the peer is gone when the third attempt fails.
    ResettingPeer peer(3);
    ASSERT_TRUE(peer.isListening());
    const std::string to = "127.0.0.1:" + std::to_string(peer.port());
    const std::vector<char> message(ResettingPeer::C_unbufferedMessageSize, 'm');

    XTCPControllerClient client;
    client.XstartClient();
    bool fresh = false;
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(client.XsendMessage("127.0.0.1", peer.port(), true, message.data(),
                                         static_cast<uint32_t>(message.size()), fresh));
    });
    EXPECT_TRUE(fresh);
    EXPECT_EQ(peer.finish(), 3);
    EXPECT_EQ(sendLinesOf(lines, "XTCPControllerClientConnection"),
              linesOfThreeResetAttempts("XTCPControllerClientConnection", to));
    EXPECT_FALSE(client.XisTCPConnected("127.0.0.1", peer.port(), true));
    client.XstopClient();
}
