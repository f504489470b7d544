// The device side of the Dravik service, spoken to over real sockets: what it answers itself,
// what it hands to the control-command listener, and what it refuses.
#include "DravikServiceTestSupport.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using Segments = std::vector<std::pair<std::string, std::string>>;

namespace
{
std::string chunkOf(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char(i * 7 + 1);
    return data;
}

/** A binary frame cut inside its encoded data (the CR put back), as a broken peer sends it. */
std::string truncatedBinary(OrvaneDravikCommandID command, const std::string& target, size_t size)
{
    std::string frame = binaryFrame(command, target, chunkOf(size));
    return frame.substr(0, frame.size() - 1 - size / 4) + "\r";
}

struct RefusalCase
{
    const char* name;
    std::string frame;
    std::string reply; // empty: no reply at all
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string C_file = "/root/tmp/a.bin";

/** A keep-alive round trip: afterwards the connection's processor is surely running (the
    server announces a connection before it starts its thread). */
bool answered(TcpPeer& peer)
{
    return commandOf(request(peer, numericFrame(DravikCommand_KeepAlive, {}))) == "KeepAlive";
}

std::vector<RefusalCase> refusalCases()
{
    return {
        { "UnknownCommandWordGetsNoReply", frame("Fetch /Dev/Mute:"), "" },
        { "NoEscGetsNoReply", "Get /Dev/Mute:\r", "" },
        { "RequestWithoutSegment", numericFrame(DravikCommand_Get, {}), errorReply(1) },
        { "RequestWithUnendedMessageID", frame("Get <12/Dev/Mute:"), errorReply(1) },
        { "DevInfoWithUnendedMessageID", frame("DevInfo <7/Int/SrcMac:"), errorReply(0) },
        { "OkOverTcp", frame("Ok "), errorReply(2) },
        { "ErrorOverTcp", errorReply(5), errorReply(2) },
        { "HeartBeatOverTcp", stringFrame(DravikCommand_HeartBeat, { { "/Sys/Ip", "127.0.0.9" } }), errorReply(2) },
        { "SetEthernetOverTcp", stringFrame(DravikCommand_SetEthernet, { { "/Sys/Ip", "10.0.0.1" } }), errorReply(2) },
        { "FileInfoWithoutSegment", stringFrame(DravikCommand_GetFileInfo, {}), errorReply(1) },
        { "DeleteWithoutSegment", stringFrame(DravikCommand_DeleteFile, {}), errorReply(1) },
        { "ChunkWithoutBrackets", binaryFrame(DravikCommand_UploadFile, C_file, "abc"), errorReply(1) },
        { "ChunkStartNotBeforeEnd", binaryFrame(DravikCommand_UploadFile, C_file + "[3 3 10]", ""), errorReply(1) },
        { "ChunkEndBeyondTotal", binaryFrame(DravikCommand_UploadFile, C_file + "[0 11 10]", chunkOf(11)), errorReply(1) },
        { "ChunkAboveOneMebibyte",
          binaryFrame(DravikCommand_DownloadFile, C_file + "[0 1048577 2000000]", ""), errorReply(1) },
        { "ChunkShorterThanItsRange", binaryFrame(DravikCommand_UploadFile, C_file + "[0 10 10]", chunkOf(9)),
          errorReply(1) },
        { "ChunkLongerThanItsRange", binaryFrame(DravikCommand_UploadFile, C_file + "[0 10 10]", chunkOf(11)),
          errorReply(1) },
        { "ChunkWithTruncatedData", truncatedBinary(DravikCommand_UploadFile, C_file + "[0 600 600]", 600),
          errorReply(1) },
        { "UploadWithTruncatedData", truncatedBinary(DravikCommand_Upload, "/Dev/Netlist", 600), errorReply(1) },
        { "GroupListWithTruncatedData", truncatedBinary(DravikCommand_ProjectGroup, "/Dev/GroupID", 600),
          numericFrame(DravikCommand_Error, {}) },
    };
}

class DravikServiceRefusal : public DravikServiceTest, public testing::WithParamInterface<RefusalCase>
{
};

// Whatever cannot be taken is answered as the protocol says, reaches no listener, and the
// connection goes on serving the next request.
TEST_P(DravikServiceRefusal, IsAnsweredAsDescribedAndReachesNoListener)
{
    const RefusalCase& c = GetParam();
    startDevice(false);
    TcpPeer peer(XDravikService::C_controlPort);
    ASSERT_TRUE(peer.isConnected());

    ASSERT_TRUE(peer.send(c.frame));
    const auto replies = receiveFrames(peer, 1, c.reply.empty() ? 300ms : 3000ms);
    if (c.reply.empty())
        EXPECT_TRUE(replies.empty());
    else
        EXPECT_THAT(replies, ElementsAre(c.reply));
    EXPECT_TRUE(control.calls().empty());

    EXPECT_EQ(commandOf(request(peer, numericFrame(DravikCommand_KeepAlive, {}))), "KeepAlive");
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikServiceRefusal, testing::ValuesIn(refusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(DravikServiceTest, KeepAliveIsAnsweredOnEveryPortAndFollowsTheStatusWord)
{
    startDevice(false);
    for (int port : { XDravikService::C_controlPort, XDravikService::C_updatePort, XDravikService::C_groupPort })
    {
        TcpPeer peer(port);
        ASSERT_TRUE(peer.isConnected()) << port;
        EXPECT_EQ(request(peer, numericFrame(DravikCommand_KeepAlive, {})),
                  numericFrame(DravikCommand_KeepAlive, { { "/Sys/UpdatePort", "19151" }, { "/Sys/Status", "0" } }))
            << port;
    }

    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, true);
    settings->XupdateSystemDeviceStatusFlag(OrvaneDeviceStatusFlag(0x80000000u), true);
    TcpPeer peer(XDravikService::C_controlPort);
    EXPECT_EQ(request(peer, numericFrame(DravikCommand_KeepAlive, {})),
              numericFrame(DravikCommand_KeepAlive, { { "/Sys/UpdatePort", "19151" }, { "/Sys/Status", "2147483652" } }));
}

TEST_F(DravikServiceTest, DeviceInformationCarriesTheIdentityInOrder)
{
    const unsigned char dns[4] = { 8, 8, 4, 4 };
    const unsigned char dante[6] = { 0x00, 0x1D, 0xC1, 0x0A, 0x0B, 0xFF };
    own->XsetDeviceDNSIP(dns);
    own->XsetDeviceTimeZone("Europe/Berlin");
    own->XsetDeviceNTPEnabled(true);
    own->XsetDevicePassword("0000");
    own->XsetDeviceMainBoardVersion("1.2-3.4");
    own->XsetCardDanteType(OrvaneDravikDeviceIOBoardType(5));
    own->XsetCardType(2, OrvaneDravikDeviceIOBoardType(3));
    own->XsetCardVersion(2, "2.1");
    own->XsetCardType(23, OrvaneDravikDeviceIOBoardType(9));
    own->XsetCardVersion(23, "0.9");
    own->XsetDeviceDante1Mac(dante);
    own->XsetDeviceSamplingRate(DSP_SAMPLING_RATE_96K);
    own->XsetDeviceSupport3rdPartyControl(true);
    own->XsetDeviceVersion("4.9.0");
    startDevice(false);

    TcpPeer peer(XDravikService::C_controlPort);
    const std::string reply = request(
        peer, stringFrame(DravikCommand_DevInfo, { { "/Int/SrcMac", C_clientMac }, { "/Int/DestMac", "00-00-00-00-00-00" } }));
    EXPECT_EQ(commandOf(reply), "Ok");
    // No serial number, no recovery support: those segments are left out.
    EXPECT_EQ(segmentsOf(reply), (Segments { { "/Int/SrcMac", C_deviceMac },
                                             { "/Int/DestMac", "00-00-00-00-00-00" },
                                             { "/Sys/Ip", "127.0.0.1" },
                                             { "/Sys/Gateway", "127.0.0.254" },
                                             { "/Sys/Subnet", "255.0.0.0" },
                                             { "/Sys/Dhcp", "0" },
                                             { "/Sys/Mac", C_deviceMac },
                                             { "/Dev/Model", "DVK-CP8" },
                                             { "/Dev/Name", "Hall" },
                                             { "/Sys/CtrlPort", "19150" },
                                             { "/Sys/UpdatePort", "19151" },
                                             { "/Sys/Version", "4.9.0" },
                                             { "/Sys/DNSIp", "8.8.4.4" },
                                             { "/Sys/TimeZone", "Europe/Berlin" },
                                             { "/Sys/NTPEnable", "1" },
                                             { "/Dev/Password", "0000" },
                                             { "/Dev/MainBoardVersion", "1.2-3.4" },
                                             { "/Dev/CardID/Dante", "5" },
                                             { "/Dev/CardID/3", "3" },
                                             { "/Dev/CardID/24", "9" },
                                             { "/Sys/Dante1/Mac", "00-1D-C1-0A-0B-FF" },
                                             { "/Dev/CardVersion/3", "2.1" },
                                             { "/Dev/CardVersion/24", "0.9" },
                                             { "/Dev/SamplingRate", "1" },
                                             { "/Dev/3rdPartyCtl", "1" } }));
    EXPECT_TRUE(control.calls().empty());
}

TEST_F(DravikServiceTest, RequestSegmentsGoToTheListenerAndItsResultDecidesTheReply)
{
    control.answer = [](const RecordingControlListener::Call& call, XDravikMessage* reply) {
        if (call.target == "/Dev/Name")
        {
            static_cast<XDravikStringMessage*>(reply)->XaddStringSegment(DravikCommand_Ok, "/Dev/Name", "Hall");
            reply->XsetMessageResultCode(0);
        }
        else if (call.target == "/Dev/Broken")
        {
            reply->XsetMessageResultCode(7);
        }
    };
    startDevice(false);
    TcpPeer peer(XDravikService::C_controlPort);

    EXPECT_EQ(request(peer, stringFrame(DravikCommand_GetStr, { { "/Dev/Name", "0" } })),
              stringFrame(DravikCommand_Ok, { { "/Dev/Name", "Hall" } }));
    EXPECT_EQ(request(peer, numericFrame(DravikCommand_Set, { { "/Dev/Broken", "1" } })), errorReply(7));
    // A segment no listener takes leaves the result at 1.
    EXPECT_EQ(request(peer, numericFrame(DravikCommand_Set, { { "/Dev/Unknown", "1" } })), errorReply(1));
    // The TCP test target alone is answered by the service.
    EXPECT_EQ(request(peer, numericFrame(DravikCommand_Get, { { "/Int/TcpTest", "1" } })), frame("Ok "));

    const auto calls = control.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].command, int(DravikCommand_GetStr));
    EXPECT_EQ(calls[0].data, "0");
    EXPECT_EQ(calls[1].target, "/Dev/Broken");
    EXPECT_EQ(calls[2].target, "/Dev/Unknown");
}

TEST_F(DravikServiceTest, GroupConnectionsAreServedLikeTheControlPort)
{
    startDevice(false);
    TcpPeer peer(XDravikService::C_groupPort);
    EXPECT_EQ(request(peer, numericFrame(DravikCommand_Set, { { "/Dev/Mute", "1" }, { "/Dev/Flash", "0" } })),
              frame("Ok "));
    const auto calls = control.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "target");
    EXPECT_EQ(calls[0].target, "/Dev/Mute");
    EXPECT_EQ(calls[1].target, "/Dev/Flash");
}

TEST_F(DravikServiceTest, FileRequestsReachTheListenerWithTheirChunk)
{
    control.answer = [](const RecordingControlListener::Call& call, XDravikMessage* reply) {
        if (call.operation == "fileInfo")
            static_cast<XDravikStringMessage*>(reply)->XaddStringFileInfoSegment(DravikCommand_Ok, "/CPU/File/Info", 10,
                                                                                 "abc");
        reply->XsetMessageResultCode(0);
    };
    startDevice(false);
    TcpPeer peer(XDravikService::C_controlPort);

    const std::string chunk = chunkOf(10);
    EXPECT_EQ(request(peer, binaryFrame(DravikCommand_UploadFile, C_file + "[0 10 10]", chunk)), frame("Ok "));
    EXPECT_EQ(request(peer, binaryFrame(DravikCommand_DownloadFile, C_file + "[1048576 1048577 1048577]", "")),
              frame("Ok "));
    EXPECT_EQ(request(peer, stringFrame(DravikCommand_GetFileInfo, { { C_file, "0" } })),
              stringFrame(DravikCommand_Ok, { { "/CPU/File/Info/size", "10" }, { "/CPU/File/Info/hash", "abc" } }));
    EXPECT_EQ(request(peer, stringFrame(DravikCommand_DeleteFile, { { C_file, "0" } })), frame("Ok "));

    const auto calls = control.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].operation, "upload");
    EXPECT_EQ(calls[0].target, C_file);
    EXPECT_EQ(calls[0].data, chunk);
    EXPECT_EQ(calls[0].numbers, (std::vector<uint32_t> { 0, 10, 10 }));
    EXPECT_EQ(calls[1].operation, "download");
    EXPECT_EQ(calls[1].numbers, (std::vector<uint32_t> { 1048576, 1048577, 1048577 }));
    EXPECT_EQ(calls[2].operation, "fileInfo");
    EXPECT_EQ(calls[2].target, C_file);
    EXPECT_EQ(calls[3].operation, "delete");
}

TEST_F(DravikServiceTest, AFileRequestTheListenerRefusesIsAnsweredWithItsCodeNeverOk)
{
    // A listener that leaves the reply untouched: it goes out as it stands.
    startDevice(false);
    TcpPeer peer(XDravikService::C_controlPort);
    EXPECT_EQ(request(peer, stringFrame(DravikCommand_DeleteFile, { { C_file, "0" } })), frame("Ok "));

    // One that refuses (a path outside its folders: 14; a chunk it cannot write: 9).
    for (int code : { 14, 9 })
    {
        control.answer = [code](const RecordingControlListener::Call&, XDravikMessage* reply) {
            reply->XsetMessageResultCode(code);
        };
        EXPECT_EQ(request(peer, binaryFrame(DravikCommand_UploadFile, C_file + "[0 10 10]", chunkOf(10))),
                  frame("Error /Int/Error:" + std::to_string(code)));
        EXPECT_EQ(request(peer, stringFrame(DravikCommand_DeleteFile, { { C_file, "0" } })),
                  frame("Error /Int/Error:" + std::to_string(code)));
    }
}

TEST_F(DravikServiceTest, UpdateConnectionsGetAnIDTheirRequestsAreNotAnsweredAndValuesArePushed)
{
    auto& service = startDevice(false);
    auto first = std::make_unique<TcpPeer>(XDravikService::C_updatePort);
    TcpPeer second(XDravikService::C_updatePort);
    ASSERT_TRUE(answered(*first));
    ASSERT_TRUE(answered(second));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.size() >= 2; }));
    EXPECT_EQ(service.XgetNumberOfUpdateConnections(), 2);

    // Requests on an update connection go to the update operation and get no reply.
    ASSERT_TRUE(second.send(numericFrame(DravikCommand_Subscribe, { { "/DSP/Gain/1/7/0/0/0", "" } })));
    EXPECT_TRUE(receiveFrames(second, 1, 300ms).empty());
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.size() >= 3; }));
    const auto calls = control.calls();
    EXPECT_EQ(calls[0].operation, "connected");
    EXPECT_EQ(calls[1].operation, "connected");
    EXPECT_EQ(calls[2].operation, "updateTarget");
    EXPECT_EQ(calls[2].command, int(DravikCommand_Subscribe));
    EXPECT_EQ(calls[2].target, "/DSP/Gain/1/7/0/0/0");
    const int secondID = calls[2].connectionID;
    EXPECT_TRUE(secondID == 1 || secondID == 2);

    XDravikNumericMessage update;
    update.XinitializeMessage(DravikCommand_Update);
    update.XaddNumericSegment(DravikCommand_Update, "/DSP/Gain/1/7/0/0/0", "-12");
    EXPECT_TRUE(service.XsendDSPTCPUpdateMessage(secondID, &update));
    EXPECT_THAT(receiveFrames(second, 1), ElementsAre(bytesOf(update)));

    // A connection that goes is reported on the next tick and cannot be pushed to any more.
    const int firstID = 3 - secondID;
    first.reset();
    ASSERT_TRUE(eventually([&] {
        tick();
        return control.count("disconnected") == 1;
    }));
    EXPECT_EQ(control.calls().back().connectionID, firstID);
    const auto lines = capturedLog([&] { EXPECT_FALSE(service.XsendDSPTCPUpdateMessage(firstID, &update)); });
    EXPECT_THAT(dravikServiceLines(lines),
                ElementsAre("XDravikService::XsendDSPTCPUpdateMessage: Cannot locate tcp connection! Operation aborted!"));
    EXPECT_EQ(service.XgetNumberOfUpdateConnections(), 1);

    // Its ID is handed out again.
    TcpPeer third(XDravikService::C_updatePort);
    ASSERT_TRUE(answered(third));
    ASSERT_TRUE(control.waitFor([](const auto& c) { return c.size() >= 5; }));
    EXPECT_EQ(control.calls().back().connectionID, firstID);
}

TEST_F(DravikServiceTest, APushWithoutBytesIsRefused)
{
    auto& service = startDevice(false);
    TcpPeer peer(XDravikService::C_updatePort);
    ASSERT_TRUE(answered(peer));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return !calls.empty(); }));
    XDravikNumericMessage empty;
    const auto lines = capturedLog([&] { EXPECT_FALSE(service.XsendDSPTCPUpdateMessage(1, &empty)); });
    EXPECT_THAT(dravikServiceLines(lines),
                ElementsAre("XDravikService::XsendDSPTCPUpdateMessage: Invalid message! Operation aborted!"));
}

TEST_F(DravikServiceTest, TcpResetIsAnsweredEveryTimeAndCarriedOutOnceAfterFiveSeconds)
{
    // The program-wide service takes one reset in its life.
    if (!inOwnProcess())
        return;
    startDevice(false);
    TcpPeer peer(XDravikService::C_controlPort);
    const auto start = std::chrono::steady_clock::now();
    const std::string ok = frame("Ok ");
    EXPECT_EQ(request(peer, stringFrame(DravikCommand_Reset, { { "/Int/DestMac", C_deviceMac } })), ok);
    EXPECT_EQ(request(peer, stringFrame(DravikCommand_Reset, {})), ok);
    EXPECT_TRUE(XDravikService::XgetInstance()->XisResetRequested());
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(control.count("reset"), 0u);
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return !calls.empty(); }, 2000ms));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(control.count("reset"), 1u);
    EXPECT_GE(control.resetTimes.front() - start, 4900ms);
}

TEST_F(DravikServiceTest, AfterAStopNoPushReachesAConnectionOfTheClosedServer)
{
    auto& service = startDevice(false);
    TcpPeer peer(XDravikService::C_updatePort);
    ASSERT_TRUE(answered(peer));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return !calls.empty(); }));
    const int id = control.calls().front().connectionID;
    XDravikNumericMessage update;
    update.XinitializeMessage(DravikCommand_Update);
    update.XaddNumericSegment(DravikCommand_Update, "/DSP/Gain/1/7/0/0/0", "1");

    // Stopping deletes the server's connections without reporting them one by one: the
    // service must forget them itself, or the next push would write through a deleted one.
    service.XstopService();
    EXPECT_FALSE(service.XsendDSPTCPUpdateMessage(id, &update));
    EXPECT_EQ(service.XgetNumberOfUpdateConnections(), 0);
}
