// The frame of the board microcontroller: byte stuffing, CRC-16, transaction headers, command
// frames and the checks of a reply, against fixed bytes and at the edges of their bounds.
#include "board/XMicroFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using namespace dravik::micro;

namespace
{
Bytes encoded(const Bytes& in)
{
    Bytes out(in.size() + 1 + in.size() / 254 + 1, 0xEE);
    const int n = XencodeCobs(in.data(), in.size(), out.data());
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes nonZeroRun(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(1 + i % 255);
    return b;
}

Bytes header(std::uint8_t kind, int target, int command)
{
    Bytes h(C_headerSize);
    XbuildHeader(kind, target, command, h.data());
    return h;
}

/** The frame of a command, or nothing when the codec refuses it. */
Bytes commandFrame(int command, const Bytes& data)
{
    Bytes frame(C_maxPayload, 0xEE);
    const int n = XencodeCommand(command, data.data(), data.size(), frame.data());
    frame.resize(static_cast<size_t>(n));
    return frame;
}

/** Data with zeros and 0xFF among them, so that the stuffing has something to do. */
Bytes mixedData(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i % 7 == 3 ? 0 : i * 37 + 0xFF);
    return b;
}

/** A reply as it lies in the reply buffer: the bytes read, zeros behind them. */
Bytes replyBuffer(const Bytes& wire)
{
    Bytes buffer(C_replySize, 0);
    std::copy_n(wire.begin(), std::min(wire.size(), buffer.size()), buffer.begin());
    return buffer;
}

struct Decoded
{
    XReplyStatus status;
    Bytes data;
    bool untouchedOnError; // the data buffer kept its guard bytes unless the check passed
};

Decoded decode(const Bytes& wire, int command, XFirstCode firstCode = XFirstCode::asSent)
{
    const Bytes buffer = replyBuffer(wire);
    Bytes data(C_maxReplyData + 16, 0xA5);
    const XReply r = XdecodeReply(buffer.data(), buffer.size(), command, data.data(), firstCode);
    const bool guarded = std::all_of(data.begin() + r.dataLength, data.end(), [](std::uint8_t b) { return b == 0xA5; });
    EXPECT_EQ(buffer, replyBuffer(wire)) << "the reply bytes must not change";
    return {r.status, Bytes(data.begin(), data.begin() + r.dataLength), guarded};
}

// The reply of the hardware ID (command 12) with the data 0x01 0x02, as the firmware sends it.
const Bytes C_hardwareIdReply {0x00, 0x01, 0x02, 0x0A, 0x03, 0xE2, 0xD2, 0x04, 0x0C, 0x01, 0x02};
} // namespace

// ---- Byte stuffing --------------------------------------------------------------------------

TEST(MicroFrameCobs, EncodesAndDecodesKnownStreams)
{
    Bytes run254Encoded {0xFF};
    const Bytes run254 = nonZeroRun(254);
    run254Encoded.insert(run254Encoded.end(), run254.begin(), run254.end());
    run254Encoded.push_back(0x01);

    struct Case
    {
        const char* name;
        Bytes plain;
        Bytes stuffed;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {0x01}},
        {"one zero", {0x00}, {0x01, 0x01}},
        {"two zeros", {0x00, 0x00}, {0x01, 0x01, 0x01}},
        {"length block 8", {0x00, 0x08}, {0x01, 0x02, 0x08}},
        {"length block 9", {0x00, 0x09}, {0x01, 0x02, 0x09}},
        {"body of watchdog refresh", {0x8C, 0x5A, 0x00, 0x22, 0x02}, {0x03, 0x8C, 0x5A, 0x03, 0x22, 0x02}},
        {"body of command 34 without data", {0x19, 0x2F, 0x00, 0x22}, {0x03, 0x19, 0x2F, 0x02, 0x22}},
        {"body of command 20", {0x4F, 0xBA, 0x00, 0x14}, {0x03, 0x4F, 0xBA, 0x02, 0x14}},
        {"trailing zero", {0x11, 0x22, 0x00}, {0x03, 0x11, 0x22, 0x01}},
        {"zeros around", {0x00, 0x11, 0x00}, {0x01, 0x02, 0x11, 0x01}},
        {"254 non-zero bytes", run254, run254Encoded},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(encoded(c.plain), c.stuffed) << c.name;

        Bytes back(c.stuffed.size(), 0xEE);
        const int n = XdecodeCobs(c.stuffed.data(), c.stuffed.size(), back.data());
        ASSERT_EQ(n, static_cast<int>(c.plain.size())) << c.name;
        EXPECT_EQ(Bytes(back.begin(), back.begin() + n), c.plain) << c.name;
    }
}

TEST(MicroFrameCobs, FullBlockGetsItsOwnFinalCode)
{
    const Bytes run = nonZeroRun(254);
    const Bytes out = encoded(run);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out.front(), 0xFF);
    EXPECT_EQ(out.back(), 0x01);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end() - 1), run);

    Bytes back(out.size());
    EXPECT_EQ(XdecodeCobs(out.data(), out.size(), back.data()), 254);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 254), run);

    // A stream may also end with a full block: no zero follows its bytes.
    const Bytes withoutFinalCode(out.begin(), out.end() - 1);
    Bytes decoded(withoutFinalCode.size(), 0xEE);
    ASSERT_EQ(XdecodeCobs(withoutFinalCode.data(), withoutFinalCode.size(), decoded.data()), 254);
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 254), run);
}

TEST(MicroFrameCobs, EncodedLengthCountsEveryFullBlock)
{
    for (size_t n : {0u, 1u, 253u, 254u, 255u, 508u, 600u})
    {
        const Bytes out = encoded(nonZeroRun(n));
        EXPECT_EQ(out.size(), n + 1 + n / 254) << n;
        for (std::uint8_t b : out)
            ASSERT_NE(b, 0) << n;
    }
}

TEST(MicroFrameCobs, RoundTripsInPlace)
{
    const std::vector<Bytes> inputs = {
        {0x00},
        {0x01, 0x00, 0x02, 0x00, 0x00, 0x03},
        nonZeroRun(300),
        [] {
            Bytes b = nonZeroRun(254);
            b.push_back(0);
            b.push_back(7);
            return b;
        }(),
        mixedData(240),
    };
    for (const Bytes& in : inputs)
    {
        Bytes buffer = encoded(in);
        const int n = XdecodeCobs(buffer.data(), buffer.size(), buffer.data());
        ASSERT_EQ(n, static_cast<int>(in.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), in);
    }
}

TEST(MicroFrameCobs, DecodesAndWritesTheZeroBehindTheLastBlock)
{
    Bytes in {0x01, 0x01};
    Bytes out(2, 0xEE);
    EXPECT_EQ(XdecodeCobs(in.data(), 2, out.data()), 1);
    EXPECT_EQ(out, (Bytes {0x00, 0x00}));

    Bytes in2 {0x03, 0x41, 0x42};
    Bytes out2(3, 0xEE);
    EXPECT_EQ(XdecodeCobs(in2.data(), 3, out2.data()), 2);
    EXPECT_EQ(out2, (Bytes {0x41, 0x42, 0x00}));

    EXPECT_EQ(XdecodeCobs(in.data(), in.size(), in.data()), 1);
    EXPECT_EQ(in[0], 0x00);
}

TEST(MicroFrameCobs, AZeroCodeIsABlockOfNoBytesAsCodeOneIs)
{
    Bytes in {0x01, 0x00, 0x01};
    Bytes out(3, 0xEE);
    EXPECT_EQ(XdecodeCobs(in.data(), in.size(), out.data()), 2);
    EXPECT_EQ(out, (Bytes {0x00, 0x00, 0x00}));

    Bytes in2 {0x02, 0x41, 0x00, 0x01};
    EXPECT_EQ(XdecodeCobs(in2.data(), in2.size(), in2.data()), 3);
    EXPECT_EQ(in2, (Bytes {0x41, 0x00, 0x00, 0x00}));
}

TEST(MicroFrameCobs, RefusesStreamsThatRunPastTheirEnd)
{
    struct Case
    {
        const char* name;
        Bytes input;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"code beyond the end", {0x05, 0x41, 0x42}},
        {"zero codes hide a long block", {0x00, 0x00, 0x03, 0x41}},
        {"a block behind a zero code runs past the end", {0x02, 0x11, 0x00, 0x22}},
        {"full block one byte short", [] {
             Bytes b {0xFF};
             const Bytes run = nonZeroRun(253);
             b.insert(b.end(), run.begin(), run.end());
             return b;
         }()},
        {"0xFF blocks cut short", Bytes(200, 0xFF)},
    };
    for (const auto& c : cases)
    {
        // A decoder that trusted the code bytes would write past the input's length; the
        // guard bytes behind it show that.
        Bytes out(c.input.size() + 8, 0xA5);
        EXPECT_EQ(XdecodeCobs(c.input.data(), c.input.size(), out.data()), -1) << c.name;
        for (size_t i = c.input.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << c.name << " wrote past the input's length at " << i;
    }
}

// ---- CRC-16 ---------------------------------------------------------------------------------

TEST(MicroFrameCrc, Crc16IsCcittFalse)
{
    const std::string check = "123456789";
    EXPECT_EQ(XcalculateCrc16(reinterpret_cast<const std::uint8_t*>(check.data()), 9), 0x29B1);
    EXPECT_EQ(XcalculateCrc16(nullptr, 0), 0xFFFF);
    // The header and body CRCs of frames the firmware expects.
    const Bytes writeHeader34 {0x57, 0x00, 0x00, 0x22};
    EXPECT_EQ(XcalculateCrc16(writeHeader34.data(), 4), 0xA4F6);
    const Bytes writeHeader20 {0x57, 0x00, 0x00, 0x14};
    EXPECT_EQ(XcalculateCrc16(writeHeader20.data(), 4), 0xF263);
    const Bytes body {0x00, 0x22, 0x02};
    EXPECT_EQ(XcalculateCrc16(body.data(), 3), 0x8C5A);
}

// ---- Headers and command frames ---------------------------------------------------------------

TEST(MicroFrame, HeadersAreExact)
{
    struct Case
    {
        const char* name;
        std::uint8_t kind;
        int target;
        int command;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"write, command 34", C_kindWrite, 0, C_cmdWatchdog, {0xA4, 0xF6, 0x57, 0x00, 0x00, 0x22}},
        {"write on target 3", C_kindWrite, 3, C_cmdMute, {0x89, 0x61, 0x57, 0x03, 0x00, 0x07}},
        {"only the target's low byte goes out", C_kindWrite, 0x103, C_cmdMute, {0x89, 0x61, 0x57, 0x03, 0x00, 0x07}},
        {"read, upgrade begin", C_kindRead, 0, C_cmdUpgradeBegin, {0x16, 0xC3, 0x52, 0x00, 0x00, 0x55}},
        {"read, receive count", C_kindRead, 0, C_cmdRxCount, {0xA5, 0xB8, 0x52, 0x00, 0x00, 0x4F}},
        {"read, a command above 255", C_kindRead, 0, C_cmdBootStamps, {0xE0, 0x52, 0x52, 0x00, 0xFF, 0xF1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(header(c.kind, c.target, c.command), c.expected) << c.name;
}

TEST(MicroFrame, CommandFramesAreExact)
{
    struct Case
    {
        const char* name;
        int command;
        Bytes data;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"watchdog refresh", C_cmdWatchdog, {0x02}, {0x00, 0x01, 0x02, 0x09, 0x03, 0x8C, 0x5A, 0x03, 0x22, 0x02}},
        {"watchdog off", C_cmdWatchdog, {0x01}, {0x00, 0x01, 0x02, 0x09, 0x03, 0xBC, 0x39, 0x03, 0x22, 0x01}},
        {"no data", C_cmdWatchdog, {}, {0x00, 0x01, 0x02, 0x08, 0x03, 0x19, 0x2F, 0x02, 0x22}},
        {"host started", C_cmdHostStarted, {}, {0x00, 0x01, 0x02, 0x08, 0x03, 0x4F, 0xBA, 0x02, 0x14}},
        {"a zero among the data", C_cmdStatus, {0x02, 0x00, 0x01}, {0x00, 0x01, 0x02, 0x0B, 0x03, 0x82, 0x25, 0x03, 0x02, 0x02, 0x02, 0x01}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandFrame(c.command, c.data), c.expected) << c.name;
}

TEST(MicroFrame, CommandDataEndsAtTheMaximum)
{
    const Bytes longest = mixedData(C_maxData);
    const Bytes frame = commandFrame(C_cmdFrontPanelData, longest);
    // The longest command fills the payload exactly.
    ASSERT_EQ(frame.size(), static_cast<size_t>(C_maxPayload));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 1) << "only the delimiter may be zero";

    Bytes untouched(C_maxPayload, 0xEE);
    const Bytes tooLong = mixedData(C_maxData + 1);
    EXPECT_EQ(XencodeCommand(C_cmdFrontPanelData, tooLong.data(), tooLong.size(), untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(C_maxPayload, 0xEE)) << "a refused frame writes nothing";
    // A length that wrapped from a negative count is refused too.
    EXPECT_EQ(XencodeCommand(C_cmdFrontPanelData, tooLong.data(), static_cast<std::size_t>(-1), untouched.data()), 0);
}

// ---- Replies ----------------------------------------------------------------------------------

TEST(MicroFrame, ReplyDataComesOutOfAKnownReply)
{
    const Decoded d = decode(C_hardwareIdReply, C_cmdHardwareId);
    EXPECT_EQ(d.status, XReplyStatus::ok);
    EXPECT_EQ(d.data, (Bytes {0x01, 0x02}));
    EXPECT_TRUE(d.untouchedOnError) << "nothing beyond the data may be written";

    // Seven decoded bytes: a reply without data.
    const Decoded empty = decode({0x00, 0x01, 0x02, 0x08, 0x03, 0xEA, 0xD0, 0x02, 0x3C}, C_cmdFrontPanelRead);
    EXPECT_EQ(empty.status, XReplyStatus::ok);
    EXPECT_TRUE(empty.data.empty());

    // A reply read with exactly its own length has no zero behind it.
    Bytes data(C_maxReplyData);
    const XReply exact = XdecodeReply(C_hardwareIdReply.data(), C_hardwareIdReply.size(), C_cmdHardwareId, data.data());
    EXPECT_EQ(exact.status, XReplyStatus::ok);
    EXPECT_EQ(exact.dataLength, 2);
}

TEST(MicroFrame, EveryFaultOfAReplyHasItsStatus)
{
    auto spoilt = [](std::size_t at, std::uint8_t value) {
        Bytes b = C_hardwareIdReply;
        b[at] = value;
        return b;
    };
    Bytes runsOn(C_replySize, 0x01);
    runsOn[0] = 0x00;
    struct Case
    {
        const char* name;
        Bytes wire;
        int command;
        XReplyStatus expected;
    };
    const std::vector<Case> cases = {
        {"no leading zero", spoilt(0, 0x11), C_cmdHardwareId, XReplyStatus::noLeadingZero},
        {"nothing sent", {}, C_cmdHardwareId, XReplyStatus::tooShort},
        {"zero first code", spoilt(1, 0x00), C_cmdHardwareId, XReplyStatus::tooShort},
        {"four encoded bytes", {0x00, 0x01, 0x02, 0x03, 0x04}, C_cmdHardwareId, XReplyStatus::tooShort},
        {"no end inside the reply", runsOn, C_cmdHardwareId, XReplyStatus::tooLong},
        {"first code past the stream", spoilt(1, 0x0B), C_cmdHardwareId, XReplyStatus::badStuffing},
        // Five encoded bytes decode to four: the "length" 5 matches the stream and command 0
        // would match the zeros behind it, but there is no room for a CRC or a command.
        {"no room for the fields", {0x00, 0x01, 0x02, 0x05, 0x01, 0x01}, 0, XReplyStatus::noRoomForFields},
        {"another command with its right CRC", {0x00, 0x01, 0x02, 0x0A, 0x03, 0xA2, 0x64, 0x02, 0x02, 0x02, 0x40}, C_cmdHardwareId,
         XReplyStatus::wrongCommand},
        {"length field one too many", spoilt(3, 0x0B), C_cmdHardwareId, XReplyStatus::badLength},
        {"length field one too few", spoilt(3, 0x09), C_cmdHardwareId, XReplyStatus::badLength},
        {"body CRC", spoilt(5, 0xE3), C_cmdHardwareId, XReplyStatus::badCrc},
        {"a data byte", spoilt(10, 0x03), C_cmdHardwareId, XReplyStatus::badCrc},
    };
    for (const auto& c : cases)
    {
        const Decoded d = decode(c.wire, c.command);
        EXPECT_EQ(d.status, c.expected) << c.name;
        EXPECT_TRUE(d.data.empty()) << c.name;
        EXPECT_TRUE(d.untouchedOnError) << c.name << ": nothing may be copied";
    }
}

TEST(MicroFrame, ZeroFirstCodeStandsForOneOnlyWhereAllowed)
{
    Bytes zeroFirst = C_hardwareIdReply;
    zeroFirst[1] = 0x00;
    EXPECT_EQ(decode(zeroFirst, C_cmdHardwareId).status, XReplyStatus::tooShort);
    const Decoded allowed = decode(zeroFirst, C_cmdHardwareId, XFirstCode::zeroStandsForOne);
    EXPECT_EQ(allowed.status, XReplyStatus::ok);
    EXPECT_EQ(allowed.data, (Bytes {0x01, 0x02}));

    // With nothing behind it the zero is no stream at all.
    EXPECT_EQ(decode({0x00, 0x00}, C_cmdHardwareId, XFirstCode::zeroStandsForOne).status, XReplyStatus::tooShort);
    EXPECT_EQ(decode({}, C_cmdHardwareId, XFirstCode::zeroStandsForOne).status, XReplyStatus::tooShort);
    // It does not excuse any other check.
    Bytes badCrc = zeroFirst;
    badCrc[5] ^= 0x01;
    EXPECT_EQ(decode(badCrc, C_cmdHardwareId, XFirstCode::zeroStandsForOne).status, XReplyStatus::badCrc);
}

TEST(MicroFrame, EveryCommandFrameDecodesAsItsReply)
{
    // A reply has the shape of a command frame; every length a reply may have comes back whole.
    for (int n = 0; n <= C_maxReplyData; ++n)
    {
        const Bytes data = mixedData(static_cast<size_t>(n));
        const Bytes frame = commandFrame(0x0100 + n, data);
        ASSERT_EQ(frame.size(), static_cast<size_t>(n + C_replyOverhead)) << n;
        const Decoded d = decode(frame, 0x0100 + n);
        ASSERT_EQ(d.status, XReplyStatus::ok) << n;
        EXPECT_EQ(d.data, data) << n;
    }
}

TEST(MicroFrame, ReplyStreamEndsAtItsBound)
{
    // The longest reply: 230 data bytes, a stream of 238 behind the leading zero, and one
    // zero left in the 240-byte read to show where it ends.
    ASSERT_EQ(C_maxReplyData, 230);
    const Bytes longest = mixedData(C_maxReplyData);
    const Decoded d = decode(commandFrame(C_cmdRxData, longest), C_cmdRxData);
    EXPECT_EQ(d.status, XReplyStatus::ok);
    EXPECT_EQ(d.data, longest);

    // One data byte more fills the read to its last byte: that stream is refused, although
    // its own fields would agree, since nothing shows that it ended there.
    const Bytes oneMore = mixedData(C_maxReplyData + 1);
    const Bytes wire = commandFrame(C_cmdRxData, oneMore);
    ASSERT_EQ(wire.size(), static_cast<size_t>(C_replySize));
    const Decoded refused = decode(wire, C_cmdRxData);
    EXPECT_EQ(refused.status, XReplyStatus::tooLong);
    EXPECT_TRUE(refused.untouchedOnError);

    // A larger buffer does not widen the bound.
    Bytes big(C_replySize + 40, 0);
    std::copy(wire.begin(), wire.end(), big.begin());
    Bytes out(C_maxReplyData + 16, 0xA5);
    EXPECT_EQ(XdecodeReply(big.data(), big.size(), C_cmdRxData, out.data()).status, XReplyStatus::tooLong);
}
