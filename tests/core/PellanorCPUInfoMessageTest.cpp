// Netlist, schematic and file information, preset enable mask and the ten-preset information
// request and response.
#include "PellanorTestSupport.h"
#include "foundation/XUtility.h"
#include "pellanor/XPellanorCPUInfoMessages.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Checks the CPU messages that describe netlists, schematics, files and presets, mostly by
// comparing raw bytes and then reading the values back. The multi-preset request holds ten CPU
// headers of 6 bytes from byte 19 on, and its response holds ten entries of 71 bytes from the same
// place. requestHeaders decodes the first kind, and responseFrame builds the second by hand, so
// the reader is tested against bytes that the message classes did not write. Preset numbers run
// from 0 to 69 and index the caller's arrays directly. The fixture adds nothing to LogCaptureTest.
class PellanorCPUInfo : public LogCaptureTest
{
};

/** The ten CPU headers of a request frame as (command, preset, sequence). */
std::vector<std::vector<int>> requestHeaders(XPellanorMessage& message)
{
    const Bytes buffer = boundBuffer(message);
    std::vector<std::vector<int>> headers;
    for (int k = 0; k < 10; ++k)
    {
        // Header k starts at 19 + 6k, so the tenth occupies bytes 73 to 78. The message must
        // already be initialised, or there are no such bytes to read.
        const uint8_t* h = buffer.data() + 19 + 6 * k;
        // Each pair is joined high byte first; the shift binds tighter than the or, so 0x00, 0x0F
        // gives 15.
        headers.push_back({ h[0] << 8 | h[1], h[2] << 8 | h[3], h[4] << 8 | h[5] });
    }
    return headers;
}

TEST_F(PellanorCPUInfo, MultiRequestAsksForTenPresets)
{
    XPellanorCPUPresetInfoMultiRequestMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadMultiCommand(15, 60);
    // 18 + 10 * 6 = 78. The ten headers take the place of the usual single header and body, and
    // the end byte brings the frame to 80.
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 78);
    EXPECT_EQ(sentFrame(message).size(), 80u);

    const auto headers = requestHeaders(message);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(headers[static_cast<size_t>(k)], (std::vector<int> { 15, 60 + k, 0 })) << k;
}

TEST_F(PellanorCPUInfo, MultiRequestNearTheEndLeavesTheHeadersPastPresetSixtyNine)
{
    XPellanorCPUPresetInfoMultiRequestMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    // Fills all ten headers with a different command first, so that headers skipped by the next
    // call can be recognised.
    message.XloadMultiCommand(7, 0);
    // Only presets 65 to 69 exist from here on, so five headers are written and the other five
    // keep command 7 with presets 5 to 9.
    message.XloadMultiCommand(15, 65);

    const auto headers = requestHeaders(message);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(headers[static_cast<size_t>(k)], (std::vector<int> { 15, 65 + k, 0 })) << k;
    for (int k = 5; k < 10; ++k)
        EXPECT_EQ(headers[static_cast<size_t>(k)], (std::vector<int> { 7, k, 0 })) << k;

    const auto before = boundBuffer(message);
    // With 70 not even the first preset is valid. Unlike the partial case above, this logs an
    // error and must leave the whole buffer as it was.
    const auto lines = capturedLog([&] { message.XloadMultiCommand(15, 70); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorCPUPresetInfoMultiRequestMessage->XloadMultiCommand: Invalid "
                                             "preset ID. Command aborted!")));
    EXPECT_EQ(boundBuffer(message), before);
}

/** A response frame as a device sends it: entry k at 19 + 71k. */
Bytes responseFrame(int first)
{
    Bytes frame = receivedHeader(728, 1);
    for (int k = 0; k < 10; ++k)
    {
        const int preset = first + k;
        // Reply command 0x800F, preset, sequence 0. The preset's high byte is fixed at zero, so
        // first + 9 must not exceed 255.
        Bytes entry { 0x80, 0x0F, 0x00, static_cast<uint8_t>(preset), 0x00, 0x00 };
        // Multiples of three get 0xFF and the others 0x01, so the states vary between entries.
        // With state, name and hash an entry is 6 + 1 + 32 + 32 = 71 bytes.
        entry.push_back(preset % 3 == 0 ? 0xFF : 0x01);
        Bytes name(32, 0), hash(32, 0);
        const std::string text = "Preset " + std::to_string(preset);
        std::copy(text.begin(), text.end(), name.begin());
        // The digits start at preset % 16, so ten consecutive presets get ten different hashes.
        // Preset 61 starts at index 13 and reads "def0...".
        for (int i = 0; i < 32; ++i)
            hash[static_cast<size_t>(i)] = "0123456789abcdef"[(preset + i) % 16];
        entry.insert(entry.end(), name.begin(), name.end());
        entry.insert(entry.end(), hash.begin(), hash.end());
        frame.insert(frame.end(), entry.begin(), entry.end());
    }
    frame.push_back(0x05);
    return frame;
}

TEST_F(PellanorCPUInfo, MultiResponseFillsTheElementsOfItsPresets)
{
    Bytes frame = responseFrame(60);
    ASSERT_EQ(frame.size(), 730u);

    XPellanorCPUPresetInfoMultiResponseMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), 730));
    uint16_t command = 0;
    // The ordinary header reader works here because the first entry's header lies at byte 19,
    // where a single CPU header would be.
    message.XreadCommand(command);
    EXPECT_EQ(command, 0x800F);

    uint8_t states[70];
    juce::String names[70], hashes[70];
    // 0x42 is neither of the two states used in the frame, so an element that the reader should
    // not touch is easy to tell.
    std::fill(std::begin(states), std::end(states), 0x42);
    message.XreadPresetInfo(60, states, names, hashes);
    EXPECT_EQ(states[59], 0x42) << "elements before first untouched";
    EXPECT_EQ(names[59], "");
    for (int p = 60; p < 70; ++p)
    {
        EXPECT_EQ(states[p], p % 3 == 0 ? 0xFF : 0x01) << p;
        EXPECT_EQ(names[p], "Preset " + juce::String(p));
        EXPECT_EQ(hashes[p].length(), 32);
    }
    EXPECT_EQ(hashes[61].substring(0, 3), "def");

    // Round trip through the writer: same body bytes, headers untouched.
    XPellanorCPUPresetInfoMultiResponseMessage built;
    ASSERT_TRUE(built.XinitializeMessage(offset, nullptr, 0));
    // Only the 65 bytes after each entry's header are written. Command and preset stay zero, so
    // this call alone does not make a complete response.
    built.XloadPresetInfo(60, states, names, hashes);
    const Bytes buffer = boundBuffer(built);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(slice(buffer, 19 + 71 * k + 6, 65), slice(frame, 19 + 71 * k + 6, 65)) << k;
        EXPECT_EQ(slice(buffer, 19 + 71 * k, 6), Bytes(6, 0)) << k;
    }
}

TEST_F(PellanorCPUInfo, MultiResponseRefusesAFirstPresetWhoseTenDoNotFit)
{
    Bytes frame = responseFrame(60);
    XPellanorCPUPresetInfoMultiResponseMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), 730));
    uint8_t states[70] = {};
    juce::String names[70], hashes[70];
    // 61 + 9 = 70 is past the last preset. The reader refuses all ten with one log line rather
    // than filling the nine that fit, unlike the request loader, which shortens its list.
    const auto lines = capturedLog([&] { message.XreadPresetInfo(61, states, names, hashes); });
    EXPECT_EQ(lines.size(), 1u);
    for (const auto& name : names)
        EXPECT_EQ(name, "");
}

TEST_F(PellanorCPUInfo, NetlistInfoOfNothingIsAllZero)
{
    XPellanorCPUNetlistInfoMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(0x8011, 0, 0);
    std::vector<uint8_t> stale(36, 0x33);
    uint16_t size = 0;
    // Writes directly into the message's own buffer, which exists only after initialisation.
    // Without these old bytes, a loader that skips empty input would pass too.
    std::copy(stale.begin(), stale.end(), message.XgetMessageBufferAndSize(size) + 25);
    message.XloadNetlistInfo(0, "");
    // 24 + 4 bytes of size + 32 of hash.
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 60);
    EXPECT_EQ(slice(sentFrame(message), 25, 36), Bytes(36, 0));
}

TEST_F(PellanorCPUInfo, NetlistSchematicAndFileInformationLayouts)
{
    const Bytes content { 1, 2, 3, 4, 5 };
    const juce::String hash = XUtility::XgenerateArrayHashCode(content.data(), 5);
    uint16_t offset = 0;

    XPellanorCPUSchematicInfoMessage schematic;
    ASSERT_TRUE(schematic.XinitializeMessage(offset, nullptr, 0));
    // Four different bytes show that the size is stored high byte first, followed by the hash up
    // to body offset 35.
    schematic.XloadSchematicInfo(0x01020304, hash);
    Bytes body = slice(boundBuffer(schematic), 25, 36);
    EXPECT_THAT(slice(body, 0, 4), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(std::string(body.begin() + 4, body.end()), hash.toStdString());

    // The file information has the hash first.
    XPellanorCPUFileInfoMessage file;
    ASSERT_TRUE(file.XinitializeMessage(offset, nullptr, 0));
    file.XloadFileInfo(0x01020304, hash);
    body = slice(boundBuffer(file), 25, 36);
    EXPECT_EQ(std::string(body.begin(), body.begin() + 32), hash.toStdString());
    EXPECT_THAT(slice(body, 32, 4), ElementsAre(1, 2, 3, 4));

    uint32_t size = 0;
    juce::String readHash;
    file.XreadFileInfo(size, readHash);
    EXPECT_EQ(size, 0x01020304u);
    EXPECT_EQ(readHash, hash);
    XPellanorCPUNetlistInfoMessage netlist;
    ASSERT_TRUE(netlist.XinitializeMessage(offset, nullptr, 0));
    // 77 differs from the size read before, so the value checked below must come from the netlist
    // reader.
    netlist.XloadNetlistInfo(77, hash);
    netlist.XreadNetlistInfo(size, readHash);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(readHash, hash);
}

TEST_F(PellanorCPUInfo, FileNamesAreCutAtOneHundredTwentyBytes)
{
    // 11 + 130 = 141 characters. After the cut, the path and 109 of the x remain.
    const juce::String name = "/root/data/" + juce::String::repeatedString("x", 130);
    uint16_t offset = 0;
    XPellanorCPUFileInfoReadMessage request;
    ASSERT_TRUE(request.XinitializeMessage(offset, nullptr, 0));
    request.XloadFilename(name);
    juce::String read;
    request.XreadFilename(read);
    EXPECT_EQ(read, name.substring(0, 120));
    // 25 + 120 - 1 = 144.
    EXPECT_EQ(boundBuffer(request)[144], 'x') << "the last name byte, no terminator";

    XPellanorCPUFileDeleteMessage remove;
    ASSERT_TRUE(remove.XinitializeMessage(offset, nullptr, 0));
    remove.XloadFilename("old.xml");
    remove.XreadFilename(read);
    EXPECT_EQ(read, "old.xml");
}

TEST_F(PellanorCPUInfo, PresetEnableMask)
{
    uint8_t mask[70];
    for (int i = 0; i < 70; ++i)
        mask[i] = i % 2 == 0 ? 0x00 : 0xFF;
    XPellanorCPUPresetEnableMaskMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(16, 0, 0);
    message.XloadPresetMask(mask);
    // A null mask must be ignored; if it cleared the body, the comparison with the alternating
    // pattern would fail.
    message.XloadPresetMask(nullptr);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 94);
    EXPECT_EQ(slice(sentFrame(message), 25, 70), Bytes(mask, mask + 70));
    uint8_t read[70] = {};
    message.XreadPresetMask(read);
    EXPECT_EQ(Bytes(read, read + 70), Bytes(mask, mask + 70));
}
} // namespace
