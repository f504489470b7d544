#include "protocol/XDravikMessage.h"

#include "CapturedLog.h"
#include "GuardedBuffer.h"
#include "OwnProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::GuardedBuffer;

namespace
{
using namespace std::string_literals;

/** Tests that compare the exact lines the lookups log. */
class DravikSystemTargetLog : public dravik::test::LogCaptureTest
{
};

// The table as the protocol documents it: single texts, and families written as a pattern
// with "#" standing for a number counting up.
struct Family
{
    std::string pattern;
    int first;
    int last;
};

std::vector<std::string> documentedTable()
{
    const std::vector<Family> families = {
        { "/Int/SrcMac", 0, 0 }, { "/Int/DestMac", 0, 0 }, { "/Int/Error", 0, 0 }, { "/Int/TcpTest", 0, 0 },
        { "/Int/UdpTest", 0, 0 }, { "/Int/UdpTestResp", 0, 0 },
        { "/Sys/Status", 0, 0 }, { "/Sys/Ip", 0, 0 }, { "/Sys/Gateway", 0, 0 }, { "/Sys/Subnet", 0, 0 },
        { "/Sys/Dhcp", 0, 0 }, { "/Sys/CtrlPort", 0, 0 }, { "/Sys/UpdatePort", 0, 0 }, { "/Sys/Mac", 0, 0 },
        { "/Sys/Version", 0, 0 }, { "/Sys/NetworkConfig", 0, 0 }, { "/Sys/Dante#/Mac", 1, 1 },
        { "/Sys/Dante#/Ip", 1, 1 }, { "/Sys/Dante#/Gateway", 1, 1 }, { "/Sys/Dante#/Subnet", 1, 1 },
        { "/Sys/Dante#/Dhcp", 1, 1 }, { "/Sys/Dante#/Mac", 2, 2 }, { "/Sys/Dante#/Ip", 2, 2 },
        { "/Sys/Dante#/Gateway", 2, 2 }, { "/Sys/Dante#/Subnet", 2, 2 }, { "/Sys/Dante#/Dhcp", 2, 2 },
        { "/Sys/Clock", 0, 0 }, { "/Sys/TimeZone", 0, 0 }, { "/Sys/NTPEnable", 0, 0 }, { "/Sys/DNSIp", 0, 0 },
        { "/Dev/Model", 0, 0 }, { "/Dev/Name", 0, 0 }, { "/Dev/Flash", 0, 0 }, { "/Dev/Mute", 0, 0 },
        { "/Dev/CurrentPreset", 0, 0 }, { "/Dev/Password", 0, 0 }, { "/Dev/Firmware", 0, 0 },
        { "/Dev/Netlist/Hash", 0, 0 }, { "/Dev/Netlist/Size", 0, 0 }, { "/Dev/Netlist", 0, 0 },
        { "/Dev/Schematic/Hash", 0, 0 }, { "/Dev/Schematic/Size", 0, 0 }, { "/Dev/Schematic", 0, 0 },
        { "/Dev/PresetMask", 0, 0 }, { "/Dev/PresetInfo", 0, 0 }, { "/Dev/3rdPartyConfig", 0, 0 },
        { "/Dev/CurrentValue", 0, 0 }, { "/Dev/Initialize", 0, 0 }, { "/Dev/ClearData", 0, 0 },
        { "/Dev/FirmwareRun", 0, 0 }, { "/Dev/NetlistInit", 0, 0 }, { "/Dev/NetlistRun", 0, 0 },
        { "/Dev/Reset", 0, 0 }, { "/Dev/SamplingRate", 0, 0 }, { "/Dev/PowerOnPreset", 0, 0 },
        { "/Dev/ProjectID", 0, 0 }, { "/Dev/GroupID", 0, 0 }, { "/Dev/PresetUpdate", 0, 0 },
        { "/Dev/PresetDelete", 0, 0 }, { "/Dev/SerialNumber", 0, 0 }, { "/Dev/Scheduler/Enable", 0, 0 },
        { "/Dev/Controller/Enable", 0, 0 }, { "/Dev/SelectedPresetNum", 0, 0 },
        { "/Dev/SelectedPresetName", 0, 0 }, { "/Dev/ActivePresetName", 0, 0 }, { "/Dev/SlotInfo", 0, 0 },
        { "/Dev/TimeoutDisplay", 0, 0 }, { "/Dev/TimeoutMainmenu", 0, 0 }, { "/Dev/AutoLock", 0, 0 },
        { "/Dev/ZvrSettings", 0, 0 }, { "/Dev/GPIO/Logic", 0, 0 }, { "/Dev/GPIO/Voltage", 0, 0 },
        { "/Dev/CardID/Dante", 0, 0 }, { "/Dev/CardID/#", 1, 24 }, { "/Dev/MainBoardVersion", 0, 0 },
        { "/Dev/CardVersion/#", 1, 24 }, { "/Dev/Preset/#", 1, 200 },
        { "/Dev/QuilletRecovery", 0, 0 }, { "/Dev/3rdPartyCtl", 0, 0 },
        { "/CPU/Logic/Input/#", 1, 8 }, { "/CPU/Logic/Output/#", 1, 8 }, { "/CPU/Logic/ControlIn/#", 1, 128 },
        { "/CPU/Logic/ControlOut/#", 1, 128 }, { "/CPU/Logic/PresetTrigger/#", 1, 4 },
        { "/CPU/Serial/Input/#", 1, 24 }, { "/CPU/Serial/Output/#", 1, 24 }, { "/CPU/ProjectGroupList", 0, 0 },
        { "/CPU/File/Upload", 0, 0 }, { "/CPU/File/Download", 0, 0 }, { "/CPU/File/Info", 0, 0 },
        { "/CPU/File/Delete", 0, 0 }, { "/CPU/Input/SP/#", 1, 4 }, { "/CPU/Input/Clip/#", 1, 4 },
        { "/CPU/Output/SP/#", 1, 4 }, { "/CPU/Output/Clip/#", 1, 4 }, { "/CPU/Mips/Overflow/#", 1, 2 },
        { "/CPU/PMDA/Used/#", 1, 2 }, { "/CPU/DMDA/Used/#", 1, 2 }, { "/CPU/ExtMem/Used/#", 1, 2 },
        { "/CPU/Temperature", 0, 0 }, { "/CPU/DspErr/Write", 0, 0 }, { "/CPU/BT/Enable", 0, 0 },
        { "/CPU/BT/BroadcastName", 0, 0 }, { "/CPU/BT/Pairing", 0, 0 }, { "/CPU/BT/ConnectionMode", 0, 0 },
        { "/CPU/BT/LED", 0, 0 }, { "/CPU/BT/SupportedProfile", 0, 0 }, { "/CPU/BT/PIN", 0, 0 },
        { "/CPU/BT/PinCode", 0, 0 }, { "/CPU/BT/ClearPairing", 0, 0 }, { "/CPU/BT/Disconnect", 0, 0 },
        { "/CPU/BT/ConfigApply", 0, 0 }, { "/CPU/USB/Enable", 0, 0 }, { "/CPU/USB/Name", 0, 0 },
        { "/CPU/USB/ID", 0, 0 }, { "/CPU/USB/ConfigApply", 0, 0 }, { "/CPU/VESSA-AMP/MicName", 0, 0 },
        { "/CPU/VESSA-AMP/Ch#Name", 1, 4 }, { "/CPU/VESSA-AMP/InStatus", 0, 0 },
        { "/CPU/VESSA-AMP/Out#Status", 1, 4 }, { "/CPU/VESSA-AMP/Ch#Test", 1, 4 },
        { "/CPU/VESSA-AMP/TestTone", 0, 0 }, { "/CPU/VESSA-AMP/TestVol", 0, 0 },
        { "/CPU/VESSA-AMP/StartTest", 0, 0 }, { "/CPU/VESSA-AMP/PowerTest", 0, 0 },
        { "/CPU/VESSA-AMP/InPower", 0, 0 }, { "/CPU/VESSA-AMP/Standby", 0, 0 },
        { "/CPU/VESSA-AMP/Ch#Impedance", 1, 4 }, { "/CPU/VESSA-AMP/MasterMute", 0, 0 },
        { "/CPU/VESSA-AMP/Ch#Mute", 1, 4 }, { "/CPU/VESSA-AMP/Out#Config", 1, 4 },
        { "/CPU/VESSA-AMP/ConfigApply", 0, 0 }, { "/CPU/Log/Prepare", 0, 0 },
    };
    std::vector<std::string> rows;
    for (const auto& family : families)
    {
        const auto hash = family.pattern.find('#');
        if (hash == std::string::npos)
        {
            rows.push_back(family.pattern);
            continue;
        }
        for (int n = family.first; n <= family.last; ++n)
            rows.push_back(family.pattern.substr(0, hash) + std::to_string(n) + family.pattern.substr(hash + 1));
    }
    return rows;
}

OrvaneSystemTargetID lookup(const std::string& text)
{
    // Placed at the end of a page: a lookup that reads one byte too many faults.
    GuardedBuffer buffer(text);
    return XDravikMessage::XdetermineTargetID(reinterpret_cast<const char*>(buffer.data()),
                                              static_cast<uint32_t>(buffer.size()));
}
} // namespace

//==============================================================================================
// The table

TEST(DravikSystemTargetTable, RowsAreTheDocumentedTextsInOrder)
{
    const std::vector<std::string> expected = documentedTable();
    ASSERT_EQ(expected.size(), 729u);
    ASSERT_EQ(C_systemTargetCount, 729u);
    for (uint32_t row = 0; row < C_systemTargetCount; ++row)
    {
        ASSERT_EQ(XDravikMessage::C_systemTarget[row], expected[row]) << "row " << row;
        EXPECT_EQ(XDravikMessage::C_systemTargetSize[row], expected[row].size()) << "row " << row;
        EXPECT_EQ(XDravikMessage::XgetSystemTarget(row), juce::String(expected[row])) << "row " << row;
    }
}

TEST(DravikSystemTargetTable, RowNumbersAreThePositionsOfTheTextsInTheTable)
{
    // The documented table has no rows of its own: "/Dev/SelectedPresetName" is row 63,
    // "/CPU/ProjectGroupList" row 648.
    const std::pair<uint32_t, const char*> anchors[] = {
        { 61, "/Dev/Controller/Enable" }, { 62, "/Dev/SelectedPresetNum" }, { 63, "/Dev/SelectedPresetName" },
        { 121, "/Dev/CardVersion/24" }, { 122, "/Dev/Preset/1" }, { 648, "/CPU/ProjectGroupList" },
        { 728, "/CPU/Log/Prepare" },
    };
    for (const auto& [row, text] : anchors)
        EXPECT_STREQ(XDravikMessage::C_systemTarget[row], text) << "row " << row;

    EXPECT_EQ(DravikTarget_Dev_SelectedPresetName, 63u);
    EXPECT_EQ(DravikTarget_Dev_Preset_1, 122u);
    EXPECT_EQ(DravikTarget_CPU_ProjectGroupList, 648u);
    EXPECT_EQ(DravikTarget_CPU_Log_Prepare, 728u);
    EXPECT_EQ(DravikTarget_NotFound, 729u);

    // 6 internal, 24 system, 294 device and 405 processor targets.
    std::map<std::string, int> perPrefix;
    for (uint32_t row = 0; row < C_systemTargetCount; ++row)
        ++perPrefix[std::string(XDravikMessage::C_systemTarget[row], 5)];
    EXPECT_EQ(perPrefix, (std::map<std::string, int> { { "/CPU/", 405 }, { "/Dev/", 294 }, { "/Int/", 6 }, { "/Sys/", 24 } }));
}

TEST(DravikSystemTargetTable, EveryRowResolvesToItselfWithItsStringHash)
{
    for (uint32_t row = 0; row < C_systemTargetCount; ++row)
    {
        const std::string text = XDravikMessage::C_systemTarget[row];
        juce::int64 hash = 0;
        ASSERT_EQ(XDravikMessage::XdetermineTargetID(text.data(), static_cast<uint32_t>(text.size()), hash), row)
            << text;
        EXPECT_EQ(hash, juce::String(text).hashCode64()) << text;
    }
}

//==============================================================================================
// Lookup

TEST(DravikSystemTargetLookup, LookupBeforeAnyMessageWasBuiltFindsTheTarget)
{
    // Each test runs in its own process: nothing has built the tables yet. A server that
    // reads a frame before it ever built one must still resolve its targets.
    if (!dravik::test::inOwnProcess())
        return;
    ASSERT_FALSE(XDravikMessage::C_protocolInitialized.load());
    EXPECT_EQ(lookup("/Sys/Ip"), DravikTarget_Sys_Ip);
}

TEST(DravikSystemTargetLookup, OnlyTheExactTextIsFound)
{
    const std::pair<std::string, OrvaneSystemTargetID> cases[] = {
        { "/Sys/Ip", DravikTarget_Sys_Ip },
        { "/Sys/Ip/", DravikTarget_NotFound },
        { "/Sys/IP", DravikTarget_NotFound },
        { "/sys/ip", DravikTarget_NotFound },
        { "/Sys/I", DravikTarget_NotFound },
        { "/Dev/Preset/200", DravikTarget_Dev_Preset_200 },
        { "/Dev/Preset/201", DravikTarget_NotFound },
        { "/Dev/Preset/0", DravikTarget_NotFound },
        { "/DSP/DVKEQ/1/2/0/0/3", DravikTarget_NotFound },
        { "/CPU/VESSA-AMP/Ch3Mute", DravikTarget_CPU_VESSA_AMP_Ch3Mute },
        { std::string(200, 'x'), DravikTarget_NotFound },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(lookup(text), expected) << text;
}

TEST(DravikSystemTargetLookup, ATextWithTheSameHashIsNotTheTarget)
{
    // Raising one character by 1 and lowering the next by 101 keeps h = h * 101 + c: a foreign
    // text with the hash of "/Sys/Ip".
    const std::string forged = "/Sys/J\x0b";
    ASSERT_EQ(juce::String(forged).hashCode64(), juce::String("/Sys/Ip").hashCode64());
    juce::int64 hash = 0;
    EXPECT_EQ(XDravikMessage::XdetermineTargetID(forged.data(), static_cast<uint32_t>(forged.size()), hash),
              DravikTarget_NotFound);
    EXPECT_EQ(hash, juce::String(forged).hashCode64());

    // A string hash stops at a NUL; the bytes after it still make the target a different one.
    EXPECT_EQ(lookup("/Sys/Ip\0/../x"s), DravikTarget_NotFound);
}

TEST(DravikSystemTargetLookup, HashMatchesTheStringHashOfAnyUtf8Target)
{
    // Parameter proxies key their values by juce::String::hashCode64 of their target text.
    const std::string texts[] = {
        "/DSP/DVKEQ/1/2/0/0/3", "/CTL/DVKLOGIC/4/1/0/2/0", "/D_B/Gr\xc3\xbc\xc3\x9f" "e/1",
        "/DSP/\xe4\xb8\xad\xe6\x96\x87/1", "/DSP/\xf0\x9f\x8e\xb5/9", "/x",
    };
    for (const auto& text : texts)
    {
        juce::int64 hash = 0;
        XDravikMessage::XdetermineTargetID(text.data(), static_cast<uint32_t>(text.size()), hash);
        EXPECT_EQ(hash, juce::String::fromUTF8(text.data(), static_cast<int>(text.size())).hashCode64()) << text;
    }
}

TEST_F(DravikSystemTargetLog, InvalidInputIsLoggedAndNotFound)
{
    const std::string tooLong = "/" + std::string(200, 'x');
    const std::string longest = std::string(200, 'x');
    juce::int64 hash = 99;
    std::vector<OrvaneSystemTargetID> results;
    const auto lines = capturedLog([&] {
        results.push_back(XDravikMessage::XdetermineTargetID(tooLong.data(), 201, hash));
        results.push_back(XDravikMessage::XdetermineTargetID(nullptr, 5));
        results.push_back(XDravikMessage::XdetermineTargetID("/Sys/Ip", 0));
        results.push_back(XDravikMessage::XdetermineTargetID(longest.data(), 200)); // silently not found
    });
    EXPECT_EQ(results, std::vector<OrvaneSystemTargetID>(4, DravikTarget_NotFound));
    EXPECT_EQ(hash, 0);
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         3, errorLine("XDravikMessage::XdetermineTargetID: Invalid Target Parsing")));
}

TEST(DravikSystemTargetLookup, OutOfRangeNumbersGiveNoText)
{
    EXPECT_EQ(XDravikMessage::XgetSystemTarget(DravikTarget_NotFound), juce::String());
    EXPECT_EQ(XDravikMessage::XgetSystemTarget(0xFFFFFFFFu), juce::String());
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Set));
    testing::internal::CaptureStdout();
    EXPECT_EQ(message.XaddNumericSystemSegment(DravikCommand_Set, DravikTarget_NotFound, 1), 0);
    testing::internal::GetCapturedStdout();
}

//==============================================================================================
// Kinds of targets

TEST(DravikSystemTargetKind, PrefixDecidesTheKind)
{
    const std::pair<std::string, OrvaneDravikTargetType> cases[] = {
        { "/Int/SrcMac", DravikTargetType_Internal },
        { "/Sys/Ip", DravikTargetType_System },
        { "/Dev/Name", DravikTargetType_Device },
        { "/DSP/DVKEQ/1/2/0/0/3", DravikTargetType_DSPText },
        { "/D_B/DVKANLG0/2/0/1/0/5", DravikTargetType_DSPBinary },
        { "/CTL/DVKLOGIC/1", DravikTargetType_Controller },
        { "/CTLx", DravikTargetType_Controller },
        { "/CTL", DravikTargetType_Other },
        { "/Dev/", DravikTargetType_Other },
        { "/Int/", DravikTargetType_Other },
        { "/CPU/Temperature", DravikTargetType_Other },
        { "/dev/Name", DravikTargetType_Other },
        { "Dev/Name", DravikTargetType_Other },
    };
    for (const auto& [text, kind] : cases)
    {
        GuardedBuffer buffer(text);
        EXPECT_EQ(XDravikMessage::XdetermineTargetType(reinterpret_cast<const char*>(buffer.data()),
                                                       static_cast<uint32_t>(buffer.size())),
                  kind)
            << text;
    }
}

TEST_F(DravikSystemTargetLog, NullTargetIsLoggedAsAnyOtherKind)
{
    std::vector<OrvaneDravikTargetType> kinds;
    const auto lines = capturedLog([&] {
        kinds.push_back(XDravikMessage::XdetermineTargetType(nullptr, 4));
        kinds.push_back(XDravikMessage::XdetermineTargetType("/Sys/Ip", 0));
    });
    EXPECT_EQ(kinds, std::vector<OrvaneDravikTargetType>(2, DravikTargetType_Other));
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         2, errorLine("XDravikMessage::XdetermineTargetType: Null Target Ponter Detected")));
}

TEST(DravikSystemTargetKind, InternalTargetsNeedMoreThanThePrefix)
{
    EXPECT_TRUE(XDravikMessage::XisInternalTarget("/Int/Error", 10));
    EXPECT_TRUE(XDravikMessage::XisInternalTarget("/Int/X", 6));
    EXPECT_FALSE(XDravikMessage::XisInternalTarget("/Int/", 5));
    EXPECT_FALSE(XDravikMessage::XisInternalTarget("/Int/Error", 4));
    EXPECT_FALSE(XDravikMessage::XisInternalTarget("/Sys/Error", 10));
    EXPECT_FALSE(XDravikMessage::XisInternalTarget(nullptr, 10));
}

//==============================================================================================
// File-chunk targets

TEST(DravikFileChunkTarget, ChunksAreSplitAndChecked)
{
    struct Case
    {
        std::string target;
        bool valid;
        uint32_t pathLength;               // expected path length
        std::vector<uint32_t> numbers;     // empty: the list is not filled
    };
    const std::string path = "/root/data/ProjectControlSchematic.xml";
    const uint32_t p = static_cast<uint32_t>(path.size());
    const Case cases[] = {
        { path + "[0 100 100]", true, p, { 0, 100, 100 } },
        { path + "[0 1048576 3000000]", true, p, { 0, 1048576, 3000000 } },
        { path + "[2097152 3000000 3000000]", true, p, { 2097152, 3000000, 3000000 } },
        { path + "[100 100 200]", false, p, { 100, 100, 200 } },          // empty range
        { path + "[0 300 200]", false, p, { 0, 300, 200 } },              // beyond the file
        { path + "[0 1048577 2000000]", false, p, { 0, 1048577, 2000000 } }, // too large a part
        { path + "[0 100 100", false, p + 10, {} },                       // no closing bracket
        { path + "[0 100]", false, p + 7, {} },                           // two numbers
        { path, false, p, {} },
        { "[]", false, 2, {} },
        { "]", false, 1, {} },
        // A bracket inside the path is part of the path.
        { "/root/data/take[2]/a.bin[0 10 10]", true, 24, { 0, 10, 10 } },
        { "/root/data/x[1 2 3]/y[0 10 10]", true, 21, { 0, 10, 10 } },
        // An empty final group is the final group: a group inside the path is not taken instead.
        { "/root/data/x[0 10 10]/y[]", false, 25, {} },
        { "/root/data/x[0 10 10][]", false, 23, {} },
        // Numbers too large for 32 bits never wrap into an acceptable chunk.
        { path + "[0 4294967396 4294967396]", false, p, { 0, 0xFFFFFFFFu, 0xFFFFFFFFu } },
        // Leading digits count; a token without them is 0; the first three tokens are used.
        { path + "[0x 10kB 10 7]", true, p, { 0, 10, 10 } },
        { path + "[a 10 10]", true, p, { 0, 10, 10 } },
        // Adjacent blanks give an empty token, as a tokeniser keeps them.
        { path + "[0  10 10]", false, p, { 0, 0, 10 } },
        { path + "[0\t10\t10]", true, p, { 0, 10, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        GuardedBuffer buffer(c.target);
        uint32_t pathLength = 12345;
        juce::Array<uint32_t> numbers { 7u, 7u, 7u, 7u };
        EXPECT_EQ(XDravikMessage::XinterpretFileTargetInfo(reinterpret_cast<const char*>(buffer.data()),
                                                           static_cast<uint32_t>(buffer.size()), pathLength, numbers),
                  c.valid);
        EXPECT_EQ(pathLength, c.pathLength);
        if (!c.numbers.empty())
        {
            EXPECT_EQ(std::vector<uint32_t>(numbers.begin(), numbers.end()), c.numbers);
        }
    }
}
