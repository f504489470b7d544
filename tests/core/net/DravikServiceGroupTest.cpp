// The device's project group: the list a "ProjectGroup" frame sets, the members' online state
// from their heartbeats, and the frames sent to the online members on port 19152.
#include "DravikServiceTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// Each ID becomes eight bytes, most significant first, however small it is: 0x0200000000A1 gives
// 00 00 02 00 00 00 00 A1. The data part of a group frame is these blocks back to back, so three
// IDs make 24 bytes.
std::string idBytes(std::initializer_list<uint64_t> ids)
{
    std::string bytes;
    for (const uint64_t id : ids)
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(char((id >> shift) & 0xFF));
    return bytes;
}

// The default target is the one for which the cases expect an Ok; the refused cases pass another.
std::string groupFrame(const std::string& data, const std::string& target = "/Dev/GroupID")
{
    return binaryFrame(DravikCommand_ProjectGroup, target, data);
}

std::string heartbeatOf(const std::string& mac, const std::string& ip)
{
    return stringFrame(DravikCommand_HeartBeat, { { "/Int/SrcMac", mac },
                                                  { "/Int/DestMac", "00-00-00-00-00-00" },
                                                  { "/Sys/CtrlPort", "19150" },
                                                  { "/Sys/Status", "0" },
                                                  { "/Sys/Ip", ip } });
}

struct GroupFrameCase
{
    // Becomes the end of the gtest name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::string frame;
    std::string reply;
    std::vector<std::string> calls; // listener operations with their ID list
    std::vector<uint64_t> members;  // afterwards; the group held C_otherID before
    bool logged;
};

// Found by gtest through the argument type; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const GroupFrameCase& c, std::ostream* os)
{
    *os << c.name;
}

/** The names of this process's threads by thread ID (the kernel keeps 15 bytes of a name). */
std::map<std::string, std::string> threadNames()
{
    std::map<std::string, std::string> names;
    // With an error code the iterator's constructor does not throw when the directory cannot be
    // opened: the loop then has no turn and the map stays empty.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread may end between the listing and this read. Its name then stays empty, which
        // matches no sender.
        std::getline(comm, name);
        names[task.path().filename().string()] = name;
    }
    return names;
}

bool isGroupSenderName(const std::string& name)
{
    // The prefix has 14 characters and so survives the kernel's limit of 15; whatever follows it
    // in the full name may be cut off, hence no comparison of the whole name.
    return name.rfind("TCP Group Proc", 0) == 0;
}

/** Counts the group senders alive at once. A thread that a sender starts bears the sender's
    name until it names itself: a thread seen later under another name was no sender. */
class GroupSenderCount
{
public:
    // One sample keeps the tasks bearing a sender's name now, while renamed collects over all
    // samples. Nothing here is locked, so a sampling thread must be joined before another thread
    // calls peak.
    void sample()
    {
        const auto names = threadNames();
        std::set<std::string> named;
        for (const auto& [task, name] : names)
        {
            if (isGroupSenderName(name))
                named.insert(task);
            else
                renamed.insert(task);
        }
        samples.push_back(std::move(named));
    }
    int peak()
    {
        // A last look gives a thread that was just started the chance to show its own name before
        // the counting. If an earlier sample holds tasks 10, 11 and 12 and task 12 has since been
        // seen under another name, that sample counts 2.
        sample();
        size_t most = 0;
        for (const auto& named : samples)
            most = std::max(most, size_t(std::count_if(named.begin(), named.end(),
                                                       [&](const std::string& task) { return renamed.count(task) == 0; })));
        return int(most);
    }

private:
    std::vector<std::set<std::string>> samples;
    std::set<std::string> renamed;
};

// Counts at this moment and without the correction for renamed threads, so callers poll it until
// it reaches 0.
int liveGroupSenders()
{
    const auto names = threadNames();
    return int(std::count_if(names.begin(), names.end(), [](const auto& entry) { return isGroupSenderName(entry.second); }));
}

const std::string C_ok = "\x1bOk \r";
// The literal is split because a hex escape takes every hex digit that follows: E would be read as
// part of the escape. The O in C_ok is no hex digit, so that one needs no split.
const std::string C_bareError = "\x1b" "Error \r";
// In the recorded calls this ID reads 200000000a1, in lower case and without its leading zero.
constexpr uint64_t C_member = 0x0200000000A1ULL;

// Accepted frames replace the whole group, and the listener hears clearGroup first, then
// updateGroup if an ID is left. Whole blocks of eight bytes count: 8 + 4 bytes give one ID, 5
// bytes give none and so empty the group. Refused frames get the bare error, cause no listener
// call and leave C_otherID in place; the log line separates a malformed request from a target that
// is merely another one.
std::vector<GroupFrameCase> groupFrameCases()
{
    return {
        { "OwnIDAndDuplicatesAreLeftOut", groupFrame(idBytes({ C_deviceID, C_member, C_member })), C_ok,
          { "clearGroup", "updateGroup 200000000a1 " }, { C_member }, false },
        { "BytesBeyondTheLastWholeIDAreIgnored", groupFrame(idBytes({ C_member }) + "abcd"), C_ok,
          { "clearGroup", "updateGroup 200000000a1 " }, { C_member }, false },
        { "FewerThanEightBytesEmptyTheGroup", groupFrame("abcde"), C_ok, { "clearGroup" }, {}, false },
        { "OnlyTheOwnIDEmptiesTheGroup", groupFrame(idBytes({ C_deviceID })), C_ok, { "clearGroup" }, {}, false },
        { "AnotherSystemTargetChangesNothing", groupFrame(idBytes({ C_member }), "/Dev/Name"), C_bareError, {},
          { C_otherID }, false },
        { "NoSystemTargetIsLogged", groupFrame(idBytes({ C_member }), "/Foo/GroupID"), C_bareError, {}, { C_otherID },
          true },
        { "EmptyDataIsLogged", groupFrame(""), C_bareError, {}, { C_otherID }, true },
    };
}

class DravikServiceGroupFrame : public DravikServiceTest, public testing::WithParamInterface<GroupFrameCase>
{
};

TEST_P(DravikServiceGroupFrame, ReplacesTheGroupOrLeavesItAsItWas)
{
    const GroupFrameCase& c = GetParam();
    auto& service = startDevice(false);
    // The member set beforehand shows whether a refused frame left the group alone. Setting it
    // directly calls no listener, as the cases with an empty call list require.
    const uint64_t before = C_otherID;
    service.XcreateGroupDeviceList(&before, 1);

    TcpPeer peer(XDravikService::C_controlPort);
    std::string reply;
    const auto lines = capturedLog([&] { reply = request(peer, c.frame); });
    EXPECT_EQ(reply, c.reply);

    std::vector<std::string> calls;
    // The calls are read without waiting, so the case also requires that the listener is told
    // before the reply goes out. Only updateGroup carries its ID list into the comparison.
    for (const auto& call : control.calls())
        calls.push_back(call.operation == "updateGroup" ? call.operation + " " + call.target : call.operation);
    EXPECT_EQ(calls, c.calls);

    EXPECT_EQ(service.XgetGroupTable().XgetNumberOfDevices(), int(c.members.size()));
    for (const uint64_t id : c.members)
        EXPECT_TRUE(service.XgetGroupTable().XisMember(id));

    // Other threads may log in the same span, so the one message is searched for instead of
    // comparing the whole list.
    bool logged = false;
    for (const auto& line : lines)
        logged = logged
                 || line.message == "XDravikService->XtcpMessageHandler: Error processing project group setup message";
    EXPECT_EQ(logged, c.logged);
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikServiceGroupFrame, testing::ValuesIn(groupFrameCases()),
                         [](const testing::TestParamInfo<GroupFrameCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(DravikServiceTest, AGroupMemberIsOnlineFromItsHeartbeatUntilTheFourthTurnWithoutOne)
{
    auto& service = startDevice(false);
    // The device's own ID is in the list on purpose: it is left out, and one member remains.
    const uint64_t members[] = { C_otherID, C_deviceID };
    service.XcreateGroupDeviceList(members, 2);
    EXPECT_EQ(service.XgetGroupTable().XgetNumberOfDevices(), 1);
    EXPECT_EQ(service.XgetGroupDeviceIP(C_otherID).toStdString(), "");

    BroadcastListener sender;
    ASSERT_TRUE(sender.broadcast(heartbeatOf(C_otherMac, "127.0.0.9")));
    // The heartbeat is handled on a thread of the service, so its effect has to be waited for.
    ASSERT_TRUE(eventually([&] { return service.XgetGroupDeviceIP(C_otherID) == "127.0.0.9"; }));

    // No service thread runs here, so each call is exactly one turn. Three turns keep the address,
    // and the fourth without a heartbeat takes it away.
    for (int turn = 1; turn <= 3; ++turn)
    {
        service.xcheckGroupDeviceOnline();
        EXPECT_EQ(service.XgetGroupDeviceIP(C_otherID).toStdString(), "127.0.0.9") << turn;
    }
    service.xcheckGroupDeviceOnline();
    EXPECT_EQ(service.XgetGroupDeviceIP(C_otherID).toStdString(), "");

    // A new address comes with the next heartbeat; devices outside the group change nothing.
    ASSERT_TRUE(sender.broadcast(heartbeatOf("02-00-00-00-00-0D", "127.0.0.13")));
    // Sent second from the same socket: once this new address shows, the stranger's heartbeat has
    // gone ahead of it, and the member count below says something about both.
    ASSERT_TRUE(sender.broadcast(heartbeatOf(C_otherMac, "127.0.0.10")));
    ASSERT_TRUE(eventually([&] { return service.XgetGroupDeviceIP(C_otherID) == "127.0.0.10"; }));
    EXPECT_EQ(service.XgetGroupTable().XgetNumberOfDevices(), 1);
    // Adding a member that is already there is refused, and removing succeeds only once.
    EXPECT_FALSE(service.xaddGroupDevice(C_otherID));
    EXPECT_TRUE(service.xremoveGroupDevice(C_otherID));
    EXPECT_FALSE(service.xremoveGroupDevice(C_otherID));
}

TEST_F(DravikServiceTest, TheOfflineToleranceComesFromTheSettings)
{
    // With a tolerance of 1 the address outlasts the first turn and is gone after the second. The
    // value is set before the service starts and the member comes online.
    settings->m_offlineTolerance = 1;
    auto& service = startDevice(false);
    service.XcreateGroupDeviceList(&C_otherID, 1);
    service.xupdateGroupDeviceOnlineStatus(C_otherID, "127.0.0.9");
    service.xcheckGroupDeviceOnline();
    EXPECT_EQ(service.XgetGroupDeviceIP(C_otherID).toStdString(), "127.0.0.9");
    service.xcheckGroupDeviceOnline();
    EXPECT_EQ(service.XgetGroupDeviceIP(C_otherID).toStdString(), "");
}

TEST_F(DravikServiceTest, AGroupMessageGoesToEveryOnlineMemberOnItsOwnConnection)
{
    auto& service = startDevice(false);
    XDravikNumericMessage message;
    message.XinitializeMessage(DravikCommand_Set);
    message.XaddNumericSegment(DravikCommand_Set, "/Dev/CurrentPreset", "4");

    // Nobody online: nothing is sent.
    const uint64_t members[] = { 0x0200000000A2ULL, 0x0200000000A3ULL, 0x0200000000A4ULL, 0x0200000000A5ULL };
    // All four are members, but none has been heard from. Sending then counts as done and starts
    // no sender.
    service.XcreateGroupDeviceList(members, 4);
    EXPECT_TRUE(service.XsendGroupTCPMessage(&message));
    EXPECT_EQ(service.XgetNumberOfGroupProcessors(), 0);

    // Three online members, each on an address of its own; they all reach this device's own
    // group server, which lets the test see every delivery.
    service.xupdateGroupDeviceOnlineStatus(members[0], "127.0.0.2");
    service.xupdateGroupDeviceOnlineStatus(members[1], "127.0.0.3");
    service.xupdateGroupDeviceOnlineStatus(members[2], "127.0.0.4");
    EXPECT_TRUE(service.XsendGroupTCPMessage(&message));
    // The count still holds senders that have finished, since no service thread runs to reap them;
    // otherwise this number would depend on timing. The fourth member stayed offline and gets
    // none.
    EXPECT_EQ(service.XgetNumberOfGroupProcessors(), 3);
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.size() >= 3; }));
    // The wait above ends at the third call. This pause lets a surplus delivery arrive, so that
    // the exact count of 3 can catch it.
    std::this_thread::sleep_for(200ms);
    const auto calls = control.calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.operation, "target");
        EXPECT_EQ(call.command, int(DravikCommand_Set));
        EXPECT_EQ(call.target, "/Dev/CurrentPreset");
        EXPECT_EQ(call.data, "4");
    }

    // Finished threads are reaped by the turn of the service thread.
    ASSERT_TRUE(eventually([&] {
        service.xremoveGroupProcessors();
        return service.XgetNumberOfGroupProcessors() == 0;
    }));
    // Without a message there is nothing to do, which is reported as success.
    EXPECT_TRUE(service.XsendGroupTCPMessage(nullptr));
}

// The members and their being online are a peer's to make ("ProjectGroup" and heartbeats):
// however many there are, a group message takes a few threads, and every member gets it.
TEST_F(DravikServiceTest, AGroupOfManyMembersIsSentByAFewThreadsAndEveryMemberGetsTheMessage)
{
    auto& service = startDevice(false);
    XDravikNumericMessage message;
    message.XinitializeMessage(DravikCommand_Set);
    message.XaddNumericSegment(DravikCommand_Set, "/Dev/CurrentPreset", "4");

    // Each member has a connection of its own; they all reach this device's own group server.
    constexpr size_t C_members = 100;
    std::vector<uint64_t> members;
    for (size_t i = 0; i < C_members; ++i)
        members.push_back(0x060000000000ULL + i);
    // The 100 IDs run from 0x060000000000 upwards, so they are distinct and none is the device's
    // own, which would be left out.
    service.XcreateGroupDeviceList(members.data(), int(members.size()));
    for (const uint64_t id : members)
        service.xupdateGroupDeviceOnlineStatus(id, "127.0.0.1");

    // Read by the sampling thread while this one clears it, hence atomic.
    std::atomic<bool> sampling { true };
    GroupSenderCount senders;
    std::thread sampler([&] {
        while (sampling)
        {
            senders.sample();
            std::this_thread::sleep_for(200us);
        }
    });
    EXPECT_TRUE(service.XsendGroupTCPMessage(&message));
    EXPECT_LE(service.XgetNumberOfGroupProcessors(), XDravikService::C_maxGroupSenders);
    // The result is kept and asserted only after the join: a failed ASSERT returns from the test,
    // and destroying a thread that is still joinable would terminate the program.
    const bool reached = control.waitFor([&](const auto& calls) { return calls.size() >= C_members; });
    sampling = false;
    sampler.join();
    ASSERT_TRUE(reached) << control.calls().size() << " of " << C_members << " members reached";

    // The senders end once nothing is left to send, and are reaped; no member got it twice.
    ASSERT_TRUE(eventually([&] {
        service.xremoveGroupProcessors();
        return service.XgetNumberOfGroupProcessors() == 0;
    }));
    // The service's own count is 0 by now; this asks the kernel whether the threads themselves are
    // gone.
    EXPECT_TRUE(eventually([] { return liveGroupSenders() == 0; }));
    EXPECT_LE(senders.peak(), XDravikService::C_maxGroupSenders);
    const auto calls = control.calls();
    // Taken after the last sender ended, so nothing can follow: more than 100 calls would mean a
    // repeated delivery.
    EXPECT_EQ(calls.size(), C_members);
    for (const auto& call : calls)
        EXPECT_EQ(call.target, "/Dev/CurrentPreset");
}

// The group senders send on the group pool: stopping the clients ends them first, so that none
// is left sending on a pool that is gone.
TEST_F(DravikServiceTest, StoppingTheClientsEndsTheGroupSendersBeforeTheirPoolGoes)
{
    auto& service = startDevice(false);
    XDravikNumericMessage message;
    message.XinitializeMessage(DravikCommand_Set);
    message.XaddNumericSegment(DravikCommand_Set, "/Dev/CurrentPreset", "4");
    const uint64_t members[] = { 0x0200000000A2ULL, 0x0200000000A3ULL };
    service.XcreateGroupDeviceList(members, 2);
    for (const uint64_t id : members)
        service.xupdateGroupDeviceOnlineStatus(id, "127.0.0.1");

    EXPECT_TRUE(service.XsendGroupTCPMessage(&message));
    // Called straight after the send, while deliveries may still be under way. Nobody reaps here,
    // so the count of 0 below is the work of the stop itself.
    EXPECT_TRUE(service.XstopClient());
    EXPECT_EQ(service.XgetNumberOfGroupProcessors(), 0);
    EXPECT_TRUE(eventually([] { return liveGroupSenders() == 0; }));
    // Without a pool there is nothing to send on.
    EXPECT_TRUE(service.XsendGroupTCPMessage(&message));
    // Both members are still online, so it is the stopped client and not an empty group that keeps
    // new senders from starting.
    EXPECT_EQ(service.XgetNumberOfGroupProcessors(), 0);
}

TEST(DeviceGroupTable, CountsDownOnlyOnlineMembersAndHandsOutTheirAddresses)
{
    XDeviceGroupTable table;
    EXPECT_TRUE(table.XaddDevice(1, 9));
    EXPECT_TRUE(table.XaddDevice(2, 9));
    // The second argument is the device's own ID, so 9 is refused as a member of its own group.
    EXPECT_FALSE(table.XaddDevice(9, 9));
    table.XupdateOnlineStatus(1, "10.0.0.1", 2);
    // 7 was not added: its status update must not make it a member, as the countdown of -1 below
    // shows.
    table.XupdateOnlineStatus(7, "10.0.0.7", 2);
    table.XcountDown();
    // Member 1 starts at 2 and one turn leaves 1. Member 2 was not online and stays at -1 instead
    // of falling further.
    EXPECT_EQ(table.XgetCountdown(1), 1);
    EXPECT_EQ(table.XgetCountdown(2), -1);
    EXPECT_EQ(table.XgetCountdown(7), -1);
    const auto online = table.XgetOnlineMembers();
    // Asserted, not merely expected, because the next lines read the first element.
    ASSERT_EQ(online.size(), 1);
    EXPECT_EQ(online[0].deviceID, 1u);
    EXPECT_EQ(online[0].ipAddress.toStdString(), "10.0.0.1");
    table.XclearAllDevices();
    EXPECT_EQ(table.XgetNumberOfDevices(), 0);
    EXPECT_EQ(table.XgetDeviceIP(1).toStdString(), "");
}
