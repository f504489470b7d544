// Reads of a Dravik device: the frames they send, how values are taken from the reply by
// target, images copied only when whole and fitting, and the preset table.
#include "DravikRequestTestSupport.h"

#include <cstring>

using namespace dravik::test;

namespace
{
using Segments = std::vector<std::pair<std::string, std::string>>;

/** Answers a "Get"/"GetStr" with the given values for the targets it carries. */
std::function<std::string(const std::string&)> answerWith(const Segments& numbers, const Segments& texts)
{
    // The lists are captured by value and go out whole, whatever the frame asks for. That lets a
    // test leave out a requested target or add a foreign one. Any command other than \"GetStr\"
    // gets the numbers.
    return [numbers, texts](const std::string& frame) {
        return commandOf(frame) == "GetStr" ? okString(texts) : okNumeric(numbers);
    };
}

// Byte i is (i * 31 + 7) & 0xFF: 7, 38, 69 and so on. As 31 is odd, 256 bytes in a row hold every
// value once, among them NUL and the ESC and \"\\r\" that begin and end a frame, so data sent
// without its encoding would break the reply.
std::string imageOf(size_t size)
{
    std::string image;
    for (size_t i = 0; i < size; ++i)
        image += static_cast<char>((i * 31 + 7) & 0xFF);
    return image;
}
} // namespace

TEST_F(DravikRequestTest, ConfigInfoTakesValuesByTargetInAnyOrder)
{
    // The reply is out of order, has a target nobody asked for and lacks \"/Dev/Schematic/Size\",
    // so values can be matched by target alone and not by position.
    scripted.respond = answerWith({}, { { "/Dev/Schematic/Hash", "S-HASH" },
                                        { "/Dev/Netlist/Size", "70000" },
                                        { "/Dev/Other", "x" },
                                        { "/Dev/ProjectID", "P-1" },
                                        { "/Dev/Netlist/Hash", "N-HASH" } });
    // Stale values in every output show which ones the call writes, including the size the reply
    // lacks.
    juce::String project = "old", netlistHash = "old", schematicHash = "old";
    uint32_t netlistSize = 9, schematicSize = 9;

    EXPECT_TRUE(requester->XreadDeviceConfigInfo(&target, project, netlistHash, netlistSize, schematicHash, schematicSize));

    // The request names its targets in a fixed order, each with the value \"0\", although the
    // reply may come in any order.
    EXPECT_EQ(stringFrame(DravikCommand_GetStr, { { "/Dev/ProjectID", "0" },
                                                  { "/Dev/Netlist/Hash", "0" },
                                                  { "/Dev/Netlist/Size", "0" },
                                                  { "/Dev/Schematic/Hash", "0" },
                                                  { "/Dev/Schematic/Size", "0" } }),
              onlyFrame());
    EXPECT_EQ(juce::String("P-1"), project);
    EXPECT_EQ(juce::String("N-HASH"), netlistHash);
    // 70000 does not fit into 16 bits, so a size cut to that width would fail here.
    EXPECT_EQ(70000u, netlistSize);
    EXPECT_EQ(juce::String("S-HASH"), schematicHash);
    EXPECT_EQ(0u, schematicSize); // not in the reply
}

// Every segment of a requested target is taken, in the order of the reply: a target that
// comes twice ends with its later value.
TEST_F(DravikRequestTest, ATargetThatComesTwiceKeepsItsLaterValue)
{
    scripted.respond = answerWith({}, { { "/Dev/ProjectID", "P-1" },
                                        { "/Dev/Netlist/Hash", "N-HASH" },
                                        { "/Dev/ProjectID", "P-2" } });
    juce::String project, netlistHash, schematicHash;
    uint32_t netlistSize = 0, schematicSize = 0;

    EXPECT_TRUE(requester->XreadDeviceConfigInfo(&target, project, netlistHash, netlistSize, schematicHash, schematicSize));
    EXPECT_EQ(juce::String("P-2"), project);
    EXPECT_EQ(juce::String("N-HASH"), netlistHash);
}

TEST_F(DravikRequestTest, ResourceInfoMapsEachTargetToItsOutput)
{
    // Each value tells its source: the tens stand for the kind of memory, the units for the 1 or 2
    // at the end of the target. Two mixed-up outputs therefore cannot pass.
    scripted.respond = answerWith({ { "/CPU/PMDA/Used/1", "11" },
                                    { "/CPU/PMDA/Used/2", "12" },
                                    { "/CPU/DMDA/Used/1", "21" },
                                    { "/CPU/DMDA/Used/2", "22" },
                                    { "/CPU/ExtMem/Used/1", "31" },
                                    { "/CPU/ExtMem/Used/2", "32" },
                                    { "/CPU/Temperature", "-5" },
                                    { "/CPU/DspErr/Write", "4" } },
                                  {});
    int temperature = 0, pmda1 = 0, dmda1 = 0, ext1 = 0, pmda2 = 0, dmda2 = 0, ext2 = 0, errors = 0;

    EXPECT_TRUE(requester->XreadDeviceResourceInfo(&target, temperature, pmda1, dmda1, ext1, pmda2, dmda2, ext2, errors));

    EXPECT_EQ(numericFrame(DravikCommand_Get, { { "/CPU/PMDA/Used/1", "0" },
                                                { "/CPU/PMDA/Used/2", "0" },
                                                { "/CPU/DMDA/Used/1", "0" },
                                                { "/CPU/DMDA/Used/2", "0" },
                                                { "/CPU/ExtMem/Used/1", "0" },
                                                { "/CPU/ExtMem/Used/2", "0" },
                                                { "/CPU/Temperature", "0" },
                                                { "/CPU/DspErr/Write", "0" } }),
              onlyFrame());
    // The outputs are ordered differently from the targets: first the three memories ending in 1,
    // then the three ending in 2, while the request goes memory by memory. Filling them in request
    // order would swap values such as 12 and 21.
    EXPECT_EQ((std::vector<int> { -5, 11, 21, 31, 12, 22, 32, 4 }),
              (std::vector<int> { temperature, pmda1, dmda1, ext1, pmda2, dmda2, ext2, errors }));
}

TEST_F(DravikRequestTest, BluetoothAndUsbReadNumbersThenTexts)
{
    scripted.respond = answerWith({ { "/CPU/BT/Enable", "1" },
                                    { "/CPU/BT/Pairing", "0" },
                                    { "/CPU/BT/LED", "1" },
                                    { "/CPU/BT/ConnectionMode", "1" },
                                    { "/CPU/BT/SupportedProfile", "2" },
                                    { "/CPU/BT/PIN", "True" },
                                    { "/CPU/USB/Enable", "1" },
                                    { "/CPU/USB/ID", "1" } },
                                  { { "/CPU/BT/BroadcastName", "Room 4" },
                                    { "/CPU/BT/PinCode", "0042" },
                                    { "/CPU/USB/Name", "Conf USB" } });
    // Each flag starts as the opposite of what is expected, and mode and profile start at other
    // values, so an output that is not written fails its check.
    bool enabled = false, pairing = true, led = false, pin = true;
    juce::String name, code;
    OrvaneBluetoothConnectMode mode = BT_CONNECT_MODE_MANUAL;
    OrvaneBluetoothProfile profile = BT_PROFILE_HFP;

    EXPECT_TRUE(requester->XreadDeviceBluetoothInfo(&target, enabled, name, pairing, led, mode, profile, pin, code));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(pairing);
    EXPECT_TRUE(led);
    // The number \"1\" on the wire stands for reconnect, and the \"2\" below for the profile with
    // all three parts. A change of the enum order would break this mapping.
    EXPECT_EQ(BT_CONNECT_MODE_RECONNECT, mode);
    EXPECT_EQ(BT_PROFILE_HFP_A2DP_AVRCP, profile);
    EXPECT_FALSE(pin); // a flag is on only for "1"
    EXPECT_EQ(juce::String("Room 4"), name);
    // The code is read as text; as a number it would lose its leading zeros and become 42.
    EXPECT_EQ(juce::String("0042"), code);

    bool usb = false;
    juce::String usbName;
    OrvaneUSBConnectionType type = USB_CONNECTION_LINE_IN_OUT;
    EXPECT_TRUE(requester->XreadDeviceUSBInfo(&target, usb, usbName, type));
    EXPECT_TRUE(usb);
    EXPECT_EQ(juce::String("Conf USB"), usbName);
    EXPECT_EQ(USB_CONNECTION_SPEAKERPHONE_PC_AEC, type);

    const auto frames = scripted.frames();
    // Each of the two reads needs a numeric frame and then a string frame, since \"Get\" and
    // \"GetStr\" each carry one kind of value. That makes four, in the order of the calls.
    ASSERT_EQ(4u, frames.size());
    EXPECT_EQ(numericFrame(DravikCommand_Get, { { "/CPU/BT/Enable", "0" },
                                                { "/CPU/BT/Pairing", "0" },
                                                { "/CPU/BT/LED", "0" },
                                                { "/CPU/BT/ConnectionMode", "0" },
                                                { "/CPU/BT/SupportedProfile", "0" },
                                                { "/CPU/BT/PIN", "0" } }),
              frames[0]);
    EXPECT_EQ(stringFrame(DravikCommand_GetStr, { { "/CPU/BT/BroadcastName", "0" }, { "/CPU/BT/PinCode", "0" } }),
              frames[1]);
    EXPECT_EQ(numericFrame(DravikCommand_Get, { { "/CPU/USB/Enable", "0" }, { "/CPU/USB/ID", "0" } }), frames[2]);
    EXPECT_EQ(stringFrame(DravikCommand_GetStr, { { "/CPU/USB/Name", "0" } }), frames[3]);
}

TEST_F(DravikRequestTest, AmpInfoResetsWhatTheReplyLacks)
{
    Segments numbers;
    // The value for slot i is 100 + i, so 100 to 125 are sent and a shifted slot shows at once.
    for (int i = 0; i < 26; ++i) // all but the last, "/CPU/VESSA-AMP/Ch4Mute"
        numbers.emplace_back(XDravikService::C_ampInfoNumberTargets[i], std::to_string(100 + i));
    // The names come in reverse order and three of the five are missing.
    scripted.respond = answerWith(numbers, { { "/CPU/VESSA-AMP/Ch2Name", "Right" }, { "/CPU/VESSA-AMP/MicName", "Mic" } });

    juce::StringArray names { "a", "b", "c", "d", "e" };
    juce::Array<int> values;
    // 27 stale entries, one for each number target. The last must not survive the read, because
    // its target is not in the reply.
    values.insertMultiple(0, 77, 27);
    EXPECT_TRUE(requester->XreadDeviceAmpInfo(&target, names, values));

    ASSERT_EQ(27, values.size());
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(100 + i, values[i]) << XDravikService::C_ampInfoNumberTargets[i];
    // A missing number becomes 0 and not the old 77, so a caller cannot tell an absent value from
    // a real 0.
    EXPECT_EQ(0, values[26]);
    // The microphone comes first and the channels follow, so \"Ch2Name\" lands at index 2. Names
    // missing from the reply are emptied.
    EXPECT_EQ(juce::StringArray({ "Mic", "", "Right", "", "" }), names);
    // The place of a target in this table is the index of its value in the result. Fixing the
    // first and last entries catches a target added or removed without its readers being changed.
    EXPECT_EQ(juce::String("/CPU/VESSA-AMP/Ch4Mute"), XDravikService::C_ampInfoNumberTargets[26]);
    EXPECT_EQ(juce::String("/CPU/VESSA-AMP/InStatus"), XDravikService::C_ampInfoNumberTargets[0]);
}

TEST_F(DravikRequestTest, AFailedReadLogsAndLeavesItsOutputsReset)
{
    scripted.respond = [](const std::string&) { return errorReply(1); };
    juce::String project = "old", netlistHash, schematicHash;
    uint32_t netlistSize = 5, schematicSize = 5;
    const auto log = capturedLog([&] {
        EXPECT_FALSE(
            requester->XreadDeviceConfigInfo(&target, project, netlistHash, netlistSize, schematicHash, schematicSize));
    });
    EXPECT_EQ(errorLine("XDravikService->XreadDeviceConfigInfo: Error writing TCP message to remote. Checking whether "
                        "need to retry..."),
              log.back());
    // The old text is gone although the reply was an error, so outputs are cleared whether or not
    // the read succeeds. Callers who want to keep earlier values need a copy.
    EXPECT_EQ(juce::String(""), project);
    EXPECT_EQ(0u, netlistSize);

    // The values of the first frame of a two-frame read stay when the second fails.
    scripted.respond = [](const std::string& frame) {
        return commandOf(frame) == "Get" ? okNumeric({ { "/CPU/USB/Enable", "1" } }) : errorReply(1);
    };
    bool enabled = false;
    juce::String name = "old";
    OrvaneUSBConnectionType type = USB_CONNECTION_LINE_IN_OUT;
    // The result is false although one output is already valid, so false does not mean that
    // nothing was read.
    EXPECT_FALSE(requester->XreadDeviceUSBInfo(&target, enabled, name, type));
    EXPECT_TRUE(enabled);
    // The name belongs to the second frame, which failed, but it was cleared all the same.
    EXPECT_EQ(juce::String(""), name);
}

TEST_F(DravikRequestTest, AnOkThatCannotBeReadIsNoSuccessfulRead)
{
    // A message ID opened and never closed: the command word is "Ok", the frame is no frame.
    scripted.respond = [](const std::string&) { return std::string("\x1bOk <12;/Dev/ProjectID:P\r"); };
    juce::String project, netlistHash, schematicHash;
    uint32_t netlistSize = 0, schematicSize = 0;
    EXPECT_FALSE(requester->XreadDeviceConfigInfo(&target, project, netlistHash, netlistSize, schematicHash, schematicSize));

    // The same broken reply is given to an image read, which must not take the \"Ok\" for a copied
    // image: the buffer keeps its filler.
    std::string buffer(64, 'k');
    EXPECT_FALSE(requester->XreadDeviceNetlist(&target, buffer.data(), uint32_t(buffer.size())));
    EXPECT_EQ(std::string(64, 'k'), buffer);
}

TEST_F(DravikRequestTest, ClockIsReadOnlyFromANonEmptyValue)
{
    juce::String clock = "unchanged";
    // An \"Ok\" without any segment is a valid reply but holds no clock, so the read fails.
    scripted.respond = [](const std::string&) { return okString(); };
    EXPECT_FALSE(requester->XreadDeviceRTClock(&target, clock));
    // Unlike the other text outputs here, the clock is not cleared on failure; the caller keeps
    // what it had.
    EXPECT_EQ(juce::String("unchanged"), clock);

    // The empty first segment is passed over and the search goes on to the second one with the
    // same target.
    scripted.respond = [](const std::string&) { return okString({ { "/Sys/Clock", "" }, { "/Sys/Clock", "2026-03-01 08:15:00" } }); };
    EXPECT_TRUE(requester->XreadDeviceRTClock(&target, clock));
    EXPECT_EQ(juce::String("2026-03-01 08:15:00"), clock);
    EXPECT_EQ(stringFrame(DravikCommand_GetStr, { { "/Sys/Clock", "0" } }), scripted.frames().back());
}

// The opposite of the config read, where the later value wins. A shared lookup for both would have
// to keep this difference.
TEST_F(DravikRequestTest, ClockTakesTheFirstSegmentThatHasAValue)
{
    using Segments = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* name;
        Segments reply;
        // Whether the read should succeed; the field after it is the text the caller's clock
        // should hold afterwards, which is the starting text if nothing was found.
        bool found;
        const char* clock;
    };
    const Case cases[] = {
        { "filled, then empty", { { "/Sys/Clock", "08:15" }, { "/Sys/Clock", "" } }, true, "08:15" },
        { "two values", { { "/Sys/Clock", "08:15" }, { "/Sys/Clock", "09:30" } }, true, "08:15" },
        { "empty, then filled", { { "/Sys/Clock", "" }, { "/Sys/Clock", "09:30" } }, true, "09:30" },
        { "another target's value", { { "/Sys/TimeZone", "CET" }, { "/Sys/Clock", "" } }, false, "unchanged" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scripted.respond = [&c](const std::string&) { return okString(c.reply); };
        juce::String clock = "unchanged";
        EXPECT_EQ(requester->XreadDeviceRTClock(&target, clock), c.found);
        EXPECT_EQ(juce::String(c.clock), clock);
    }
}

TEST_F(DravikRequestTest, SchedulerAndControllerHashesAreReadOnlyWhenSwitchedOn)
{
    // Switched off, the read is complete after one frame: the file is not asked about, and the old
    // hash is cleared so that it is not taken for the current one.
    scripted.respond = [](const std::string&) { return okNumeric({ { "/Dev/Scheduler/Enable", "0" } }); };
    bool enabled = true;
    juce::String hash = "old";
    EXPECT_TRUE(requester->XreadDeviceSchedulerInfo(&target, "/root/data/scheduler.conf", enabled, hash));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(juce::String(""), hash);
    EXPECT_EQ(numericFrame(DravikCommand_Get, { { "/Dev/Scheduler/Enable", "0" } }), onlyFrame());

    // Switched on, the read takes two steps: the flag from a numeric frame, then the hash of the
    // given file through the same file info request that DravikFileTransferTest.cpp covers.
    scripted.respond = [](const std::string& frame) {
        if (commandOf(frame) == "GetFileInfo")
            return okString({ { "/CPU/File/Info/size", "12" }, { "/CPU/File/Info/hash", "C0FFEE" } });
        return okNumeric({ { "/Dev/Controller/Enable", "1" } });
    };
    EXPECT_TRUE(requester->XreadDeviceControllerInfo(&target, "/root/data/ProjectControlSchematic.xml", enabled, hash));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(juce::String("C0FFEE"), hash);
    const auto frames = scripted.frames();
    // One frame from the scheduler read above and two from this one, which is why the checks start
    // at index 1.
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(numericFrame(DravikCommand_Get, { { "/Dev/Controller/Enable", "0" } }), frames[1]);
    EXPECT_EQ(stringFrame(DravikCommand_GetFileInfo, { { "/root/data/ProjectControlSchematic.xml", "0" } }), frames[2]);

    // The flag arrives but the file info is refused. A known flag without its hash is not enough,
    // and the whole read fails.
    scripted.respond = [](const std::string& frame) {
        return commandOf(frame) == "GetFileInfo" ? errorReply(1) : okNumeric({ { "/Dev/Scheduler/Enable", "1" } });
    };
    const auto log = capturedLog([&] {
        EXPECT_FALSE(requester->XreadDeviceSchedulerInfo(&target, "/root/data/scheduler.conf", enabled, hash));
    });
    // The last line names the read that was called, not the file info request inside it that
    // failed.
    EXPECT_EQ(errorLine("XDravikService->XreadDeviceSchedulerInfo: Error reading file hash"), log.back());
}

// ---- Image reads -------------------------------------------------------------------------------

namespace
{
// One image read of the service with everything the shared tests need to know about it: the target
// it asks for, the number of its progress text and the log line it ends with when the image cannot
// be taken.
struct ImageCase
{
    const char* name;
    // Hides the different signatures. The string is both buffer and capacity: its size is passed
    // as the room available.
    std::function<bool(XDravikService&, XDeviceID*, std::string&)> read;
    std::string target;
    int label;
    std::string readBackError;
};

std::vector<ImageCase> imageCases()
{
    // The rows capture these two helpers by copy, since the returned functions are called after
    // this one has ended.
    auto data = [](std::string& b) { return static_cast<void*>(b.data()); };
    auto size = [](std::string& b) { return static_cast<uint32_t>(b.size()); };
    // The preset row passes 4 and expects \"/Dev/Preset/5\": the caller counts presets from 0, the
    // target from 1.
    return {
        { "netlist", [=](auto& s, auto* d, auto& b) { return s.XreadDeviceNetlist(d, data(b), size(b)); },
          "/Dev/Netlist", 258, "XDravikService->XreadDeviceNetlist: Error reading back Netlist data" },
        { "schematic", [=](auto& s, auto* d, auto& b) { return s.XreadDeviceSchematic(d, data(b), size(b)); },
          "/Dev/Schematic", 260, "XDravikService->XreadDeviceSchematic: Error reading back Schematic data" },
        { "preset", [=](auto& s, auto* d, auto& b) { return s.XreadDevicePresetData(d, 4u, data(b), size(b)); },
          "/Dev/Preset/5", 262, "XDravikService->XreadDevicePresetData: Error reading back preset data" },
        { "3rdParty", [=](auto& s, auto* d, auto& b) { return s.XreadDevice3rdPartyConfig(d, data(b), size(b)); },
          "/Dev/3rdPartyConfig", 488,
          "XDravikService->XreadDevice3rdPartyConfig: Error reading back 3rd party config data" },
        { "firmware", [=](auto& s, auto* d, auto& b) { return s.XreadDeviceFirmware(d, data(b), size(b)); },
          "/Dev/Firmware", 623, "XDravikService->XreadDeviceFirmware: Error reading back firmware data" },
    };
}
} // namespace

TEST_F(DravikRequestTest, ImagesAreCopiedWhenTheyFitAndRefusedWhenTheyDoNot)
{
    const std::string image = imageOf(1000);
    for (const auto& c : imageCases())
    {
        SCOPED_TRACE(c.name);
        // Progress reports add up over the rows, so the check below starts after those already
        // there.
        const size_t reportsBefore = progress.reports().size();

        // Exactly the buffer's size, then one byte more.
        scripted.respond = [&c, &image](const std::string&) { return okBinary(c.target, image); };
        std::string buffer(1000, '\0');
        EXPECT_TRUE(c.read(*requester, &target, buffer));
        EXPECT_EQ(image, buffer);
        // The request is a download with an empty data part; the device alone decides how many
        // bytes come back.
        EXPECT_EQ(binaryFrame(DravikCommand_Download, c.target, ""), scripted.frames().back());

        const std::string larger = imageOf(1001);
        scripted.respond = [&c, &larger](const std::string&) { return okBinary(c.target, larger); };
        // Room for 1000 bytes against an image of 1001. The filler must stay, as an image that is
        // too large is refused whole and not cut to fit.
        std::string small(1000, 's');
        const auto log = capturedLog([&] { EXPECT_FALSE(c.read(*requester, &target, small)); });
        EXPECT_EQ(errorLine(c.readBackError), log.back());
        EXPECT_EQ(std::string(1000, 's'), small);

        const auto reports = progress.reports();
        // The read that worked reports start and end, the refused one only its start. A listener
        // gets no end for a failed read.
        EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, label(c.label), 0.0 },
                                                           { false, true, label(c.label), 1.0 },
                                                           { true, false, label(c.label), 0.0 } }),
                  std::vector<ProgressListener::Report>(reports.begin() + long(reportsBefore), reports.end()));
    }
    // The last responder refers to a string of the loop body that no longer exists, so it is
    // replaced before anything else can call it.
    scripted.respond = [](const std::string&) { return okNumeric(); };
}

TEST_F(DravikRequestTest, AnImageOfAnotherTargetOrWithoutDataIsRefused)
{
    std::string buffer(16, 'k');
    // Three kinds of \"Ok\" without a usable image: data under another target, the right target
    // without data, and a numeric reply without any segment.
    for (const auto& answer : { okBinary("/Dev/Schematic", "abc"), okBinary("/Dev/Netlist", ""), okNumeric() })
    {
        scripted.respond = [answer](const std::string&) { return answer; };
        EXPECT_FALSE(requester->XreadDeviceNetlist(&target, buffer.data(), uint32_t(buffer.size())));
    }
    EXPECT_EQ(std::string(16, 'k'), buffer);
}

// An "Ok" whose image data was cut off inside its encoding carries no image: what decoded of it
// is not copied, and the read fails with its read-back line.
TEST_F(DravikRequestTest, AnImageWhoseDataWasCutShortIsRefused)
{
    const std::string image = imageOf(600);
    for (const auto& c : imageCases())
    {
        SCOPED_TRACE(c.name);
        const std::string whole = okBinary(c.target, image);
        // Takes off the closing \"\\r\" and 150 characters of the encoded data, then closes the
        // frame again. The frame ends properly and only the data inside is incomplete.
        const std::string cut = whole.substr(0, whole.size() - 1 - 150) + "\r";
        scripted.respond = [&cut](const std::string&) { return cut; };
        // 1000 bytes would hold the whole image of 600, so the refusal cannot come from a lack of
        // room.
        std::string buffer(1000, 'k');
        const auto log = capturedLog([&] { EXPECT_FALSE(c.read(*requester, &target, buffer)); });
        // Must stop the test if there is no line, because back() on an empty vector is undefined.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(errorLine(c.readBackError), log.back());
        EXPECT_EQ(std::string(1000, 'k'), buffer);
    }
    // Replaces the responder that refers to the cut reply of the last loop pass.
    scripted.respond = [](const std::string&) { return okNumeric(); };
}

TEST_F(DravikRequestTest, CurrentValueSnapshotGivesItsLength)
{
    const std::string snapshot = imageOf(300);
    scripted.respond = [&snapshot](const std::string&) { return okBinary("/Dev/CurrentValue", snapshot); };
    std::string buffer(4096, '\0');
    // The length goes both ways: it passes the room in the buffer, 4096, and comes back as the
    // bytes copied, 300. It has to be set again before each call.
    uint32_t length = uint32_t(buffer.size());
    EXPECT_TRUE(requester->XreadDeviceCurrentDSPValue(&target, buffer.data(), length));
    EXPECT_EQ(300u, length);
    EXPECT_EQ(snapshot, buffer.substr(0, 300));
    EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, label(256), 0.0 }, { false, true, label(256), 1.0 } }),
              progress.reports());

    scripted.respond = [](const std::string&) { return okBinary("/Dev/CurrentValue", ""); };
    length = uint32_t(buffer.size());
    EXPECT_FALSE(requester->XreadDeviceCurrentDSPValue(&target, buffer.data(), length));
    // On failure the length comes back as 0, so a caller that overlooks the result still finds no
    // bytes to use.
    EXPECT_EQ(0u, length);

    // Larger than the buffer: refused, nothing written past it.
    std::string tiny(100, 't');
    // The snapshot has 300 bytes and the buffer 100. Nothing is copied, not even the part that
    // would fit.
    length = 100;
    scripted.respond = [&snapshot](const std::string&) { return okBinary("/Dev/CurrentValue", snapshot); };
    EXPECT_FALSE(requester->XreadDeviceCurrentDSPValue(&target, tiny.data(), length));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(std::string(100, 't'), tiny);
}

// ---- Preset table ------------------------------------------------------------------------------

namespace
{
// Builds one table record of 80 bytes: number in bytes 0 and 1, size in 2 to 5, both with the high
// byte first, one byte at 6, name in 7 to 38, hash in 39 to 79. A size of 70000 becomes 00 01 11
// 70.
std::string presetRecord(int number, uint32_t size, const std::string& name, const std::string& hash)
{
    // Filled with NUL first, so shorter names and hashes are padded and end where their text does.
    std::string record(80, '\0');
    record[0] = char(number >> 8);
    record[1] = char(number & 0xFF);
    record[2] = char(size >> 24);
    record[3] = char((size >> 16) & 0xFF);
    record[4] = char((size >> 8) & 0xFF);
    record[5] = char(size & 0xFF);
    // Neither size nor name. Being non-zero, it would show up in a name read from one byte too
    // early.
    record[6] = '\x7f';
    // As many bytes are replaced as are put in, which keeps the record at 80 bytes. A longer name
    // is cut at 32, a longer hash at 41.
    record.replace(7, std::min<size_t>(name.size(), 32), name.substr(0, 32));
    record.replace(39, std::min<size_t>(hash.size(), 41), hash.substr(0, 41));
    return record;
}
} // namespace

TEST_F(DravikRequestTest, PresetTableFillsTheHeldPresetsAndResetsTheRest)
{
    std::string table;
    // Records without size, name or hash stand for presets the device does not hold. Record i
    // starts at byte i * 80, which the two replacements below rely on.
    for (int i = 0; i < 200; ++i)
        table += presetRecord(i, 0, "", "");
    table.replace(0, 80, presetRecord(0, 1234, "Morning", "0123456789ABCDEF0123456789ABCDEF"));
    // A name of all 32 bytes has no NUL; the hash field holds more than 32 characters.
    table.replace(5 * 80, 80, presetRecord(5, 70000, std::string(32, 'N'), std::string(40, 'h')));
    table += presetRecord(250, 99, "Beyond", "ffff"); // past the table: skipped
    table += std::string(79, '\x01');                 // a partial record: ignored
    scripted.respond = [&table](const std::string&) { return okBinary("/Dev/PresetInfo", table); };

    // Everything starts as 7 or \"stale\", so an entry that was passed over can be told from one
    // that was reset.
    std::vector<uint8_t> status(200, 7);
    std::vector<uint32_t> sizes(200, 7);
    std::vector<juce::String> names(200, "stale"), hashes(200, "stale");
    EXPECT_TRUE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), hashes.data(), 200));

    EXPECT_EQ(binaryFrame(DravikCommand_Download, "/Dev/PresetInfo", ""), onlyFrame());
    for (int i = 0; i < 200; ++i)
    {
        if (i == 0 || i == 5)
            continue;
        // A status of 255 marks a preset that is not held, 0 one that is.
        EXPECT_EQ(255, status[size_t(i)]) << i;
        EXPECT_EQ(0u, sizes[size_t(i)]) << i;
        EXPECT_EQ(juce::String(""), names[size_t(i)]) << i;
    }
    EXPECT_EQ(0, status[0]);
    EXPECT_EQ(1234u, sizes[0]);
    EXPECT_EQ(juce::String("Morning"), names[0]);
    EXPECT_EQ(juce::String("0123456789ABCDEF0123456789ABCDEF"), hashes[0]);
    EXPECT_EQ(0, status[5]);
    EXPECT_EQ(70000u, sizes[5]);
    // The hash field follows the name directly, so a read that waited for a NUL would run on into
    // it. The length of the field has to end the name.
    EXPECT_EQ(juce::String(std::string(32, 'N')), names[5]);
    // Of the 40 characters in the record, 32 are taken.
    EXPECT_EQ(juce::String(std::string(32, 'h')), hashes[5]);
    // Unlike the image reads, this one does not report any progress, though it uses the same
    // download command.
    EXPECT_TRUE(progress.reports().empty());
}

TEST_F(DravikRequestTest, PresetTableOfASmallerCountNeverWritesPastIt)
{
    // The first record carries number 1 and the second number 3: the number in the record picks
    // the entry, not its place in the table.
    const std::string table = presetRecord(1, 10, "One", "a") + presetRecord(3, 30, "Three", "c");
    scripted.respond = [&table](const std::string&) { return okBinary("/Dev/PresetInfo", table); };

    // Guard entries after the three the caller has.
    std::vector<uint8_t> status(4, 9);
    std::vector<uint32_t> sizes(4, 9);
    std::vector<juce::String> names(4, "guard"), hashes(4, "guard");
    EXPECT_TRUE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), hashes.data(), 3));
    // With a count of 3 the entries 0 to 2 may be written. Preset 1 is filled, 0 and 2 are reset,
    // and preset 3 is dropped because its entry is the guard.
    EXPECT_EQ((std::vector<uint8_t> { 255, 0, 255, 9 }), status);
    EXPECT_EQ((std::vector<uint32_t> { 0, 10, 0, 9 }), sizes);
    EXPECT_EQ(juce::String("guard"), names[3]);

    // A reply without a usable segment still counts, with the table reset.
    scripted.respond = [](const std::string&) { return okBinary("/Dev/Other", "x"); };
    EXPECT_TRUE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), hashes.data(), 3));
    // Entry 1, held after the first read, is back to 255. Here true says that the device answered,
    // not that presets were found.
    EXPECT_EQ((std::vector<uint8_t> { 255, 255, 255, 9 }), status);
}

TEST_F(DravikRequestTest, APresetTableCutShortGivesTheWholeRecordsThatCameWhereverTheCutFalls)
{
    std::string table;
    // Every preset is held and carries its number in size, name and hash, so a record that is
    // damaged or out of place can be recognised.
    for (int i = 0; i < 200; ++i)
        table += presetRecord(i, 100 + static_cast<uint32_t>(i), "P" + std::to_string(i), "h" + std::to_string(i));
    const std::string whole = okBinary("/Dev/PresetInfo", table);
    // Cuts inside the encoding and between its blocks alike.
    for (size_t keep = whole.size() / 2; keep < whole.size() / 2 + 200; ++keep)
    {
        SCOPED_TRACE(keep);
        const std::string cut = whole.substr(0, keep) + "\r";
        scripted.respond = [&cut](const std::string&) { return cut; };
        std::vector<uint8_t> status(200, 7);
        std::vector<uint32_t> sizes(200, 7);
        std::vector<juce::String> names(200), hashes(200);
        // The log is caught but not compared: whether a cut reply leaves a line is left open, and
        // only the table counts.
        capturedLog([&] {
            EXPECT_TRUE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), hashes.data(), 200));
        });
        int held = 0;
        // Counts the held presets from the start up to the first gap. The loop after it makes sure
        // that no further one follows.
        while (held < 200 && status[static_cast<size_t>(held)] == 0)
            ++held;
        // Half the frame carries a little less than half the table, and nothing after the
        // first lost record is held.
        EXPECT_GT(held, 90);
        EXPECT_LT(held, 110);
        for (int i = held; i < 200; ++i)
            EXPECT_EQ(255, status[static_cast<size_t>(i)]) << i;
        // The last held record must be complete. With 99 held it is number 98, named \"P98\" with
        // size 198; a half-received record must not appear with a shortened name.
        EXPECT_EQ(juce::String("P" + std::to_string(held - 1)), names[static_cast<size_t>(held - 1)]);
        EXPECT_EQ(static_cast<uint32_t>(100 + held - 1), sizes[static_cast<size_t>(held - 1)]);
    }
}

TEST_F(DravikRequestTest, PresetTableTakesEveryPresetBelowTheCountItIsGiven)
{
    // A table of 210 entries: presets up to 209 are taken, only the first 200 are reset.
    const std::string table = presetRecord(5, 50, "Five", "a") + presetRecord(205, 2050, "TwoOFive", "b")
                              + presetRecord(210, 99, "Beyond", "c");
    scripted.respond = [&table](const std::string&) { return okBinary("/Dev/PresetInfo", table); };
    // One entry more than the count of 210, as a guard for preset 210, which the reply also
    // contains.
    std::vector<uint8_t> status(211, 7);
    std::vector<uint32_t> sizes(211, 7);
    std::vector<juce::String> names(211, "stale"), hashes(211, "stale");
    EXPECT_TRUE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), hashes.data(), 210));
    EXPECT_EQ(0, status[5]);
    // Below 200, entries without a record are reset as usual.
    EXPECT_EQ(255, status[6]);
    EXPECT_EQ(255, status[199]);
    EXPECT_EQ(0, status[205]);
    EXPECT_EQ(2050u, sizes[205]);
    EXPECT_EQ(juce::String("TwoOFive"), names[205]);
    EXPECT_EQ(juce::String("b"), hashes[205]);
    // Entries from 200 on are written only when a record for them arrives. A caller with a larger
    // table has to set them beforehand, or it cannot tell old content from a held preset.
    EXPECT_EQ(7, status[200]) << "not reset";
    // The count is exclusive: with 210 the last preset taken is 209.
    EXPECT_EQ(7, status[210]) << "past the count";
    EXPECT_EQ(juce::String("stale"), names[210]);
}

TEST_F(DravikRequestTest, PresetTableWithoutItsArraysIsRefusedUnsent)
{
    // A usable reply is ready, so the refusals below come from the missing arrays and not from the
    // device.
    scripted.respond = [](const std::string&) { return okBinary("/Dev/PresetInfo", presetRecord(0, 1, "x", "y")); };
    std::vector<uint8_t> status(3, 9);
    std::vector<uint32_t> sizes(3, 9);
    std::vector<juce::String> names(3), hashes(3);
    const std::vector<LoggedLine> refused { errorLine("XDravikService->XreadDevicePresetInfo: No table to fill! Operation aborted!") };
    // Each of the four arrays is left out in turn while the other three are valid. The whole log
    // is compared, so the refusal is the one line written.
    EXPECT_EQ(refused, capturedLog([&] { EXPECT_FALSE(requester->XreadDevicePresetInfo(&target, nullptr, sizes.data(), names.data(), hashes.data(), 3)); }));
    EXPECT_EQ(refused, capturedLog([&] { EXPECT_FALSE(requester->XreadDevicePresetInfo(&target, status.data(), nullptr, names.data(), hashes.data(), 3)); }));
    EXPECT_EQ(refused, capturedLog([&] { EXPECT_FALSE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), nullptr, hashes.data(), 3)); }));
    EXPECT_EQ(refused, capturedLog([&] { EXPECT_FALSE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), nullptr, 3)); }));
    EXPECT_TRUE(scripted.frames().empty());
    // The status array was valid in three of the four calls and is still untouched: the arrays are
    // checked before any entry is reset.
    EXPECT_EQ((std::vector<uint8_t> { 9, 9, 9 }), status);

    // A count below 1 takes nothing, but the table is still asked for.
    EXPECT_TRUE(requester->XreadDevicePresetInfo(&target, status.data(), sizes.data(), names.data(), hashes.data(), -1));
    EXPECT_EQ(1u, scripted.frames().size());
    EXPECT_EQ((std::vector<uint8_t> { 9, 9, 9 }), status);
}
