// The real DravikUpgrade2 program started on the host board, as the daemon hands over to it:
// what it flashes, the log lines it leaves, the reboot that ends it, and how it shows itself on
// the network while it works.
#include "UpgradeFixture.h"

#include "micro/SimulatedMicro.h"
#include "net/HostNetwork.h"

#include "DeviceProgram.h"
#include "TestSupport.h"
#include "board/XMicroFirmware.h"
#include "protocol/XDravikMessage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using dravik::host::MicroBoardInfo;
using dravik::host::MicroFlashArea;
using dravik::host::SimulatedMicro;
using namespace upgradetest;

namespace
{
const char* const C_model = "DRAVIK MOSK1 TEST";
const char* const C_mac = "02-11-22-33-44-55";

using dravik::test::ProgramRun;

/** DravikUpgrade2 running in the device root as the daemon starts it, its output collected. */
class Program : public dravik::test::DeviceProgram
{
public:
    // The MAC address is handed over in the environment, so the tests know which address the
    // heartbeat must carry and which one requests have to name as their destination.
    Program(const juce::String& root, const std::vector<std::string>& args)
        : DeviceProgram(DRAVIK_UPGRADE_BINARY, root, args, {{"DRAVIK_MAC", C_mac}})
    {
    }
};

// The program runs as a process of its own, so these tests judge it by what it prints, sends and
// leaves under the device root. Board settings and faults must therefore be written there before
// the program starts.
class UpgradeProgram : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.child("root/tmp/board").createDirectory()); }

    // Dropping the leading slash turns a device path into one below the temporary root:
    // "/root/tmp/x" becomes "root/tmp/x" there. A failed ASSERT ends this helper, not the test
    // that called it.
    void put(const std::string& devicePath, const Bytes& bytes) { ASSERT_TRUE(writeFile(root.child(devicePath.substr(1)), bytes)); }
    std::string log() const { return dravik::test::readText(root.child("root/tmp/dravik_upgrade.log")); }
    juce::String reboots() const { return root.child("sim/reboots.log").loadFileAsString(); }
    // Looks the board up by its root path, because the flashing was done by another process and
    // not through an object held here.
    std::shared_ptr<SimulatedMicro> board() const { return SimulatedMicro::forRoot(root.path().toStdString()); }

    dravik::test::TempFolder root;
};

/** The segments of a received frame by system target, as text. */
std::map<int, juce::String> segmentsOf(XDravikMessage& frame)
{
    // Reading the segments moves through the frame, which is why it is taken by non-const
    // reference. If a target occurs twice, the later segment replaces the earlier, and a segment
    // without data becomes an empty string.
    std::map<int, juce::String> found;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (frame.XinterpretNextSegment(target, targetLength, data, dataLength))
        found[XDravikMessage::XdetermineTargetID(target, targetLength)]
            = data == nullptr ? juce::String() : juce::String::fromUTF8(data, static_cast<int>(dataLength));
    return found;
}

/** One request on the control port and its reply (up to the CR that ends a frame). */
std::string askControlPort(const XDravikMessage& request)
{
    // A failed connection or a short write gives an empty string. If the reply stops early, what
    // has arrived so far is returned, and the caller's check of the frame has to catch it.
    juce::StreamingSocket socket;
    if (!socket.connect("127.0.0.1", 19150, static_cast<int>(dravik::test::scaled(std::chrono::seconds(2)).count())))
        return {};
    uint32_t length = 0;
    const char* bytes = request.XgetOutgoingMessageBuffer(length);
    if (socket.write(bytes, static_cast<int>(length)) != static_cast<int>(length))
        return {};
    std::string reply;
    char c;
    // This wait applies to each byte, not to the whole reply, so a slow but steady answer is still
    // read to its end.
    const int waitMs = static_cast<int>(dravik::test::scaled(std::chrono::seconds(3)).count());
    while (socket.waitUntilReady(true, waitMs) == 1 && socket.read(&c, 1, false) == 1)
    {
        reply.push_back(c);
        if (c == '\r')
            break;
    }
    return reply;
}

std::string banner()
{
    return "DravikUpgrade2 Ver: 2.2   JUCE Ver: 4.8.0_Test4\n";
}
} // namespace

TEST_F(UpgradeProgram, FewerThanFiveArgumentsPrintTheUsage)
{
    // The firmware version is left out, which makes four arguments, one short of what the program
    // needs.
    Program program(root.path(), {"0", "/root/tmp/board/mainboard.xfw", C_model, "4.10.0"});
    const ProgramRun run = program.wait(std::chrono::seconds(20));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, banner()
                           + "Usage:   DravikUpgrade2 <mode: 0=mb  1=io/fp  2=io package> <filename> <dev model> "
                             "<dev version> <current fw version>\r\n");
    // No sim folder means that neither a flash image nor a reboot was recorded: the usage text
    // ends the program before it works on the device.
    EXPECT_FALSE(root.child("sim").exists());
    EXPECT_FALSE(root.child("root/tmp/dravik_upgrade.log").exists());
}

TEST_F(UpgradeProgram, MainBoardFileEndsFlashedLoggedAndRebooted)
{
    const Bytes blocks = imageBlocks(31);
    // The boot ID goes into bytes 4 and 5 of the file, high byte first, and returns as [5020] in
    // the log line. With 128 blocks of 4098 bytes behind the 6-byte header, the file is 524550
    // bytes long.
    put("/root/tmp/board/mainboard.xfw", xfwFile(0x5020, blocks));

    // A sixth argument is ignored.
    Program program(root.path(), {"0", "/root/tmp/board/mainboard.xfw", C_model, "4.10.0", "3.4", "extra"});
    const ProgramRun run = program.wait(std::chrono::seconds(60));

    ASSERT_TRUE(run.exited) << run.out;
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the banner must
    // come first while later output is left open.
    EXPECT_EQ(run.out.rfind(banner(), 0), 0u) << run.out;
    const auto flash = board()->flashImage(MicroFlashArea::mainBoard);
    EXPECT_EQ(flash.bootId, 0x5020);
    EXPECT_EQ(flash.writtenCount(), dravik::micro::C_firmwareBlocks);
    EXPECT_TRUE(flash.blocks == blocks);
    // The version before the arrow is the fifth argument; the place behind the arrow stays empty.
    // The comparison includes the NUL bytes that end prefix and message.
    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Successful [3.4 -> ]\n"));
    EXPECT_EQ(reboots(), "SysReset\n");
}

TEST_F(UpgradeProgram, FailuresLeaveTheirLogLinesAndReboot)
{
    Bytes badCrc = xfwFile(0x5020, imageBlocks(32));
    // Only the stored checksum is changed. The blocks are whole, so nothing but the comparison of
    // the two values can refuse the file.
    badCrc[0] ^= 0xFF;
    put("/root/tmp/board/mainboard.xfw", badCrc);
    put("/root/tmp/board/io-fp.xfw", xfwFile(0x6220, imageBlocks(33)));
    MicroBoardInfo noFrontPanel;
    // The front panel file is valid, but no panel is there to accept the begin request. That case
    // must therefore fail with Invalid Target and name the boot ID, while a file that fails its
    // check is logged under the general [Upgrade] prefix.
    noFrontPanel.frontPanel = false;
    ASSERT_TRUE(SimulatedMicro::writeBoardInfo(root.path().toStdString(), noFrontPanel));

    struct Case
    {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"0", "/root/tmp/board/mainboard.xfw", C_model, "4.10.0", "3.4"},
         logLine("[Upgrade] ", "Update Failed: FW file checksum error\n")},
        // Mode text that is no number counts as the main board.
        {{"x", "/root/tmp/board/mainboard.xfw", C_model, "4.10.0", "3.4"},
         logLine("[Upgrade] ", "Update Failed: FW file checksum error\n")},
        {{"1", "/root/tmp/board/io-fp.xfw", C_model, "4.10.0", "1.2;3.1"},
         logLine("[Frontpanel][6220] ", "Update Failed: Invalid Target\n")},
    };
    int count = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Log lines are appended, so the file is removed to compare one run alone. The reboot
        // record is kept, and its line count has to grow by one with each case.
        root.child("root/tmp/dravik_upgrade.log").deleteFile();
        Program program(root.path(), c.args);
        const ProgramRun run = program.wait(std::chrono::seconds(60));
        ASSERT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(log(), c.line);
        // trim drops the final newline so that it cannot count as a further, empty line.
        EXPECT_EQ(juce::StringArray::fromLines(reboots().trim()).size(), ++count);
    }
    EXPECT_FALSE(board()->flashImage(MicroFlashArea::mainBoard).present);
    EXPECT_FALSE(board()->flashImage(MicroFlashArea::frontPanel).present);
}

TEST_F(UpgradeProgram, IoPackageFlashesItsCards)
{
    MicroBoardInfo info;
    // Slots 1 and 2 carry the kind of card the package is for; slot 0 has another kind and must
    // stay untouched.
    info.slotBootIds = {0x7001, 0x7002, 0x7002};
    ASSERT_TRUE(SimulatedMicro::writeBoardInfo(root.path().toStdString(), info));
    juce::ZipFile::Builder zip;
    const Bytes card = xfwFile(0x7002, imageBlocks(34));
    Bytes broken = card;
    // Byte 100 lies behind the 6-byte header, inside the first block, so the stored checksum no
    // longer fits. The archive is built from the changed bytes, so unzip finds nothing wrong and
    // the firmware check has to refuse the file.
    broken[100] ^= 0x01;
    // The builder takes ownership of the stream, and the last constructor argument makes the
    // stream keep its own copy of the bytes. Level 0 stores them uncompressed.
    zip.addEntry(new juce::MemoryInputStream(card.data(), card.size(), true), 0, "card.xfw", juce::Time(2024, 0, 1, 0, 0));
    zip.addEntry(new juce::MemoryInputStream(broken.data(), broken.size(), true), 0, "damaged.xfw", juce::Time(2024, 0, 1, 0, 0));
    {
        // The stream lives in its own block so that the archive is written out and closed before
        // the program opens it.
        juce::FileOutputStream out(root.child("root/tmp/board/io.zip"));
        ASSERT_TRUE(out.openedOk() && zip.writeToStream(out, nullptr));
    }

    // 258 is 0x102, whose low byte is 2, and the run treats it as the package mode. In the version
    // list the front panel comes first, so slot 1 takes the third entry, 2.0, and slot 2 the
    // fourth, 2.1.
    Program program(root.path(), {"258", "/root/tmp/board/io.zip", C_model, "4.10.0", "N/A;1.0;2.0;2.1"});
    const ProgramRun run = program.wait(std::chrono::seconds(90));

    ASSERT_TRUE(run.exited) << run.out;
    // The damaged member adds its own failure line and takes nothing away from the two flashed
    // cards. The whole package ends in one reboot, not one for each file.
    EXPECT_EQ(log(), logLine("[IO Card][01][7002] ", "Update Successful [2.0 -> ]\n")
                         + logLine("[IO Card][02][7002] ", "Update Successful [2.1 -> ]\n")
                         + logLine("[Upgrade] ", "Update Failed: FW file checksum error\n"));
    EXPECT_TRUE(board()->flashImage(MicroFlashArea::ioCard, 1).blocks == imageBlocks(34));
    EXPECT_TRUE(board()->flashImage(MicroFlashArea::ioCard, 2).blocks == imageBlocks(34));
    EXPECT_FALSE(board()->flashImage(MicroFlashArea::ioCard, 0).present);
    EXPECT_EQ(reboots(), "SysReset\n");
}

TEST_F(UpgradeProgram, FailingIoCardIsLoggedAndTheOtherCardsAreFlashed)
{
    const std::string rootPath = root.path().toStdString();
    MicroBoardInfo info;
    info.slotBootIds = {0x7002, 0x7001, 0x7002, 0x7002};
    ASSERT_TRUE(SimulatedMicro::writeBoardInfo(rootPath, info));
    // The card of slot 2 refuses every block; the program meets the fault as a process of its own.
    dravik::host::MicroFaultPlan faults;
    faults.blockFailures = {{MicroFlashArea::ioCard, SimulatedMicro::C_everyBlock, 0, 2}};
    ASSERT_TRUE(SimulatedMicro::writeFaults(rootPath, faults));
    const Bytes blocks = imageBlocks(36);
    put("/root/tmp/board/io-fp.xfw", xfwFile(0x7002, blocks));

    // Slot n takes entry n + 1 of the versions: slot 0 is logged with 3.0 and slot 3 with 3.2.
    // Slot 2 would have 3.1, but a failure line names no version.
    Program program(root.path(), {"1", "/root/tmp/board/io-fp.xfw", C_model, "4.10.0", "1.2;3.0;1.0;3.1;3.2"});
    const ProgramRun run = program.wait(std::chrono::seconds(90));

    ASSERT_TRUE(run.exited) << run.out;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(log(), logLine("[IO Card][00][7002] ", "Update Successful [3.0 -> ]\n")
                         + logLine("[IO Card][02][7002] ", "Update Failed: Error writing to device\n")
                         + logLine("[IO Card][03][7002] ", "Update Successful [3.2 -> ]\n"));
    for (int slot : {0, 3})
    {
        SCOPED_TRACE(slot);
        const auto flash = board()->flashImage(MicroFlashArea::ioCard, slot);
        EXPECT_EQ(flash.bootId, 0x7002);
        EXPECT_EQ(flash.writtenCount(), dravik::micro::C_firmwareBlocks);
        EXPECT_TRUE(flash.blocks == blocks);
    }
    // The failing card was erased when the upgrade began and took no block since.
    const auto failed = board()->flashImage(MicroFlashArea::ioCard, 2);
    EXPECT_EQ(failed.writtenCount(), 0);
    // Erased flash reads as 0xFF throughout, so a single block written after the erase would show.
    EXPECT_TRUE(failed.blocks == Bytes(blocks.size(), 0xFF));
    EXPECT_FALSE(board()->flashImage(MicroFlashArea::ioCard, 1).present) << "another kind of card";
    EXPECT_FALSE(board()->flashImage(MicroFlashArea::frontPanel).present);
    EXPECT_EQ(reboots(), "SysReset\n");
}

TEST_F(UpgradeProgram, DeviceStaysVisibleAsUpgradingAndIgnoresRequests)
{
    put("/root/tmp/board/mainboard.xfw", xfwFile(0x5020, imageBlocks(35)));

    // The heartbeats are broadcast on the service's UDP port; this socket shares the port as
    // the program's own server does.
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The socket is bound before the program starts, so even its first heartbeat can be received.
    ASSERT_GE(udp, 0);
    const int on = 1;
    // Address reuse has to be set before bind, or the port could not be shared with the program.
    // Broadcast permission is needed for the set-up request sent from this same socket further
    // down.
    ASSERT_EQ(::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    ASSERT_EQ(::setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_port = htons(19153);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    Program program(root.path(), {"0", "/root/tmp/board/mainboard.xfw", C_model, "4.10.0", "3.4"});

    std::map<int, juce::String> heartbeat;
    // Each try waits up to 200 ms for one datagram and passes over anything that is not a readable
    // heartbeat. The map stays empty until one is found, which is also how the check below notices
    // that none came.
    dravik::test::eventually(
        [&] {
            pollfd p {udp, POLLIN, 0};
            if (::poll(&p, 1, 200) != 1)
                return false;
            char buffer[2048];
            const ssize_t n = ::recv(udp, buffer, sizeof buffer, 0);
            XDravikStringMessage frame;
            if (n > 0 && frame.XinterpretMessageBuffer(buffer, static_cast<uint32_t>(n))
                && frame.XgetMessageCommandID() == DravikCommand_HeartBeat)
                heartbeat = segmentsOf(frame);
            return !heartbeat.empty();
        },
        std::chrono::seconds(8));
    ASSERT_FALSE(heartbeat.empty()) << "no heartbeat heard";
    EXPECT_EQ(heartbeat[DravikTarget_Dev_Model], C_model);
    EXPECT_EQ(heartbeat[DravikTarget_Int_SrcMac], C_mac);
    // Only this one bit is tested: a status of 0x41 passes as 0x40 does, while 0x01 fails.
    EXPECT_NE(heartbeat[DravikTarget_Sys_Status].getLargeIntValue() & 0x40, 0) << heartbeat[DravikTarget_Sys_Status];

    // Device information: the model and the version of the command line.
    XDravikStringMessage info;
    ASSERT_TRUE(info.XinitializeMessage(DravikCommand_DevInfo));
    info.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Int_SrcMac, "02-AA-BB-CC-DD-EE");
    // The request names the program's own MAC address as its destination; the source is made up
    // and belongs to no interface of the test.
    info.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Int_DestMac, C_mac);
    const std::string infoReply = askControlPort(info);
    XDravikStringMessage infoFrame;
    ASSERT_TRUE(infoFrame.XinterpretMessageBuffer(infoReply.data(), static_cast<uint32_t>(infoReply.size()))) << infoReply;
    auto fields = segmentsOf(infoFrame);
    EXPECT_EQ(fields[DravikTarget_Sys_Version], "4.10.0");
    EXPECT_EQ(fields[DravikTarget_Dev_Model], C_model);
    EXPECT_EQ(fields[DravikTarget_Sys_Mac], C_mac);

    // A network set-up request is heard and changes nothing.
    XDravikStringMessage setup;
    ASSERT_TRUE(setup.XinitializeMessage(DravikCommand_SetEthernet));
    setup.XaddStringSystemSegment(DravikCommand_SetEthernet, DravikTarget_Int_SrcMac, "02-AA-BB-CC-DD-EE");
    setup.XaddStringSystemSegment(DravikCommand_SetEthernet, DravikTarget_Int_DestMac, C_mac);
    setup.XaddStringSystemSegment(DravikCommand_SetEthernet, DravikTarget_Sys_Ip, "127.0.0.9");
    setup.XaddStringSystemSegment(DravikCommand_SetEthernet, DravikTarget_Sys_Subnet, "255.0.0.0");
    setup.XaddStringSystemSegment(DravikCommand_SetEthernet, DravikTarget_Sys_Dhcp, "0");
    uint32_t setupLength = 0;
    const char* setupBytes = setup.XgetOutgoingMessageBuffer(setupLength);
    sockaddr_in loopbackBroadcast {};
    loopbackBroadcast.sin_family = AF_INET;
    loopbackBroadcast.sin_port = htons(19153);
    // This is the broadcast address of the loopback network, so the request reaches the program's
    // socket without leaving the machine.
    loopbackBroadcast.sin_addr.s_addr = inet_addr("127.255.255.255");
    ASSERT_EQ(::sendto(udp, setupBytes, setupLength, 0, reinterpret_cast<sockaddr*>(&loopbackBroadcast), sizeof loopbackBroadcast),
              static_cast<ssize_t>(setupLength));
    ::close(udp);

    const ProgramRun run = program.wait(std::chrono::seconds(60));
    ASSERT_TRUE(run.exited) << run.out;
    // The debug line proves that the request arrived. Without it, the checks below would also pass
    // if the datagram had simply been lost.
    EXPECT_NE(run.out.find("[DEBUG] Network::XProcessDeviceEthernetSetup\n"), std::string::npos) << run.out;
    // Apart from empty lines, only the route query and the reboot may appear. A command that set
    // an address would fail here.
    for (const auto& line : juce::StringArray::fromLines(root.child("sim/shell.log").loadFileAsString()))
        EXPECT_TRUE(line.isEmpty() || line == "ip route > /root/tmp/gw.tmp" || line == "SysReset") << line;
    // Until now only the program was given this root. HostNetwork is asked in the test's own
    // process, so the variable has to be set here too. No value for eth0 means that no setting was
    // stored.
    const dravik::test::ScopedEnv sameRoot("DRAVIK_ROOT", root.path());
    EXPECT_FALSE(dravik::host::HostNetwork::readInterface("eth0").has_value());
    EXPECT_EQ(log(), logLine("[Mainboard][5020] ", "Update Successful [3.4 -> ]\n"));
}
