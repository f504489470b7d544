// One Pellanor frame as a connection hands it on, bound in place to every message kind and
// read with every reader of the kind.
//
// Properties:
//  - binding and reading stay inside the frame (the frame is a block of exactly its size,
//    so the sanitizers see a byte read past it), and binding writes nothing into it;
//  - what a reader hands out in place lies inside the frame;
//  - a frame whose checksum is taken as valid holds its announced length, and its checksum
//    byte is the sum the frame's own helper computes.
#include "FuzzSupport.h"

#include "identity/XPellanorDeviceID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorDSPMessage.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Borrows the bytes: the block belongs to the entry point and has to outlive the frame and the
// messages bound to it. The pointer is not const because binding takes writable memory.
struct Frame
{
    uint8_t* data;
    uint32_t size;
    // An empty range passes whatever its pointer is, null included. The sum is made in 64 bits, so
    // a large count cannot wrap round to a small one. In a frame of 30 bytes, 10 bytes from offset
    // 20 pass (30 <= 30) and 11 do not.
    bool contains(const uint8_t* p, uint64_t count) const
    {
        return count == 0 || (p >= data && static_cast<uint64_t>(p - data) + count <= size);
    }
};

// Starts from offset 0 on each call, so that every kind is laid over the same first byte. When it
// gives false the message must not be read, and the callers skip its readers.
template <class M>
bool bind(M& message, const Frame& frame)
{
    uint16_t offset = 0;
    return message.XinitializeMessage(offset, frame.data, frame.size);
}

// Needs a message that has been bound. A checksum that does not validate is no failure, since
// arbitrary input seldom has a right one; the checks below apply only to frames the message itself
// accepts.
void checkCRC(XPellanorMessage& message, const Frame& frame)
{
    if (!message.XvalidateMessageCRC())
        return;
    const uint32_t L = message.XgetLength();
    // Offsets 0 to L have to lie in the frame: an announced length of 28 needs at least 29 bytes.
    DRAVIK_FUZZ_CHECK(L + 1u <= frame.size, "a frame with a valid checksum holds its length");
    // Byte 3 carries the checksum. With C_needToGenerateCRC off the condition is true at once and
    // no sum is computed.
    DRAVIK_FUZZ_CHECK(!XPellanorMessage::C_needToGenerateCRC || frame.data[3] == XPellanorMessage::XcomputeChecksum(frame.data, L),
                      "a valid checksum is the frame's sum");
}

// The three values are dropped: reading them is the test, as a read outside the block is what the
// sanitizers report.
void readHeader(XPellanorCPUMessage& message, const Frame& frame)
{
    uint16_t command = 0, preset = 0, sequence = 0;
    message.XreadCommand(command, preset, sequence);
    checkCRC(message, frame);
}

// Tries each kind on the frame without asking its payload type, so readers also meet frames laid
// out for another kind. A refused binding skips only that kind's readers. As the kinds share the
// bytes, a later one sees bytes 17 and 18 as earlier bindings left them.
void readAll(const Frame& f)
{
    {
        XPellanorCPUCommandMessage m;
        if (bind(m, f))
            readHeader(m, f);
    }
    {
        XPellanorCPUDeviceInfoMessage m;
        // Both device info readers fill this one identity, so the second may start from what the
        // first left in it.
        XPellanorDeviceID id;
        if (bind(m, f))
            m.XreadDeviceInfo(&id);
        XPellanorCPUShortDeviceInfoMessage s;
        if (bind(s, f))
            s.XreadDeviceInfo(&id);
    }
    {
        XPellanorCPUDeviceHalvatInfoMessage m;
        if (bind(m, f))
        {
            bool ntp = false;
            juce::String zone;
            // The reader gets a bare pointer and no size, so it has to keep to these four bytes.
            uint8_t dns[4];
            XPellanorEmailSetting email;
            m.XreadTimeZone(ntp, zone);
            m.XreadDNSIp(dns);
            m.XreadEmailSetting(email);
        }
    }
    {
        juce::String text;
        XPellanorCPUDeviceNameMessage name;
        if (bind(name, f))
            name.XreadDeviceName(text);
        XPellanorCPUPasswordMessage password;
        if (bind(password, f))
            password.XreadDevicePassword(text);
        XPellanorCPURTCMessage clock;
        if (bind(clock, f))
            clock.XreadRTCString(text);
    }
    {
        XPellanorCPUEthernetInfoMessage m;
        if (bind(m, f))
        {
            // The three reads reuse the same arrays; nothing is compared between them, so
            // overwriting is harmless here.
            uint8_t a[4], b[4], c[4], d = 0;
            m.XreadDeviceIpSetup(a, b, c, &d);
            m.XreadDante1IpSetup(a, b, c, &d);
            m.XreadDante2IpSetup(a, b, c, &d);
        }
    }
    {
        uint8_t bytes[4];
        XPellanorCPUDeviceDNSSetupMessage dns;
        if (bind(dns, f))
            dns.XreadDNSIp(bytes);
        bool ntp = false;
        juce::String zone;
        XPellanorCPUDeviceTimeZoneSetupMessage timeZone;
        if (bind(timeZone, f))
            timeZone.XreadTimeZone(ntp, zone);
        XPellanorEmailSetting email;
        XPellanorCPUDeviceEmailSetupMessage mail;
        if (bind(mail, f))
            mail.XreadEmailSetting(email);
        uint8_t action = 0;
        XPellanorCPUActionMessage act;
        if (bind(act, f))
            act.XreadAction(action);
    }
    {
        uint32_t size = 0;
        juce::String text;
        XPellanorCPUNetlistInfoMessage netlist;
        if (bind(netlist, f))
            netlist.XreadNetlistInfo(size, text);
        XPellanorCPUSchematicInfoMessage schematic;
        if (bind(schematic, f))
            schematic.XreadSchematicInfo(size, text);
        XPellanorCPUFileInfoMessage file;
        if (bind(file, f))
            file.XreadFileInfo(size, text);
        XPellanorCPUFileInfoReadMessage request;
        if (bind(request, f))
            request.XreadFilename(text);
        XPellanorCPUFileDeleteMessage remove;
        if (bind(remove, f))
            remove.XreadFilename(text);
        // No size is passed with the mask, so a reader that wrote more than 70 bytes would run
        // over the stack array.
        uint8_t mask[70];
        XPellanorCPUPresetEnableMaskMessage enable;
        if (bind(enable, f))
            enable.XreadPresetMask(mask);
    }
    {
        XPellanorCPUPresetInfoMultiResponseMessage m;
        if (bind(m, f))
        {
            // Both passes of the loop below get the same arrays, so the second meets strings that
            // may already be set.
            uint8_t states[70];
            juce::String names[70], hashes[70];
            for (uint16_t first : { 0, 60 })
                m.XreadPresetInfo(first, states, names, hashes);
        }
    }
    {
        XPellanorCPUZipFirmwareLoadMessage m;
        if (bind(m, f))
        {
            uint16_t sequence = 0, size = 0;
            // Receives a pointer to the segment where it lies, not a copy, which is why it can be
            // tested against the frame's bounds. It is looked at only if the call succeeds.
            uint8_t* data = nullptr;
            if (m.XgetDataSegmentSizeAndBufferFromMessage(sequence, data, size))
                DRAVIK_FUZZ_CHECK(f.contains(data, size), "a data segment lies in the frame");
            // Copied lengths are 16-bit, at most 65535, so a segment of any length they can
            // express fits.
            std::vector<uint8_t> destination(65536);
            // The full size comes from outside the frame, so values from one byte up to the
            // largest 32-bit number are tried against the same segment.
            for (const uint32_t full : { 1u, 100u, 4096u, 5000u, 1u << 24, 0xFFFFFFFFu })
            {
                // Has to come before the read, which would otherwise work with the full size of
                // the previous turn.
                m.XsetupFullMessageSize(full);
                uint16_t length = 0;
                const uint16_t copied = m.XreadDataSegment(sequence, destination.data(), length);
                // A copy leaves no pointer into the frame to test, so only its length is held
                // against the frame's size.
                DRAVIK_FUZZ_CHECK(copied <= f.size, "a copied segment came from the frame");
            }
        }
    }
    {
        uint8_t type = 0;
        XPellanorCPULoadBeginMessage begin;
        if (bind(begin, f))
            begin.XreadLoadType(type);
        juce::String name, hash;
        uint32_t size = 0;
        XPellanorCPUFileLoadBeginMessage file;
        if (bind(file, f))
            file.XreadFileInfo(name, size, hash);
    }
    {
        XPellanorCPUPCDataLoadMessage m;
        if (bind(m, f))
        {
            juce::String name;
            uint8_t* data = nullptr;
            uint32_t size = 0;
            // The data and size are examined only for a result above zero; otherwise they may
            // still be the null and 0 set above.
            if (m.XgetDataSizeAndBufferFromMessage(name, data, size) > 0)
                DRAVIK_FUZZ_CHECK(f.contains(data, size), "PC data lies in the frame");
        }
    }
    {
        // Shared by the three kinds below and not reset between them, so a reader may be given an
        // identity that is already filled.
        XDSPOrvaneParameterID id;
        int32_t value = 0;
        XPellanorDSPReadMessage read;
        if (bind(read, f))
        {
            read.XreadDSPParameter(&id);
            // The check takes the base class, so it serves this DSP message just as readHeader
            // uses it for a CPU message.
            checkCRC(read, f);
        }
        XPellanorDSPWriteMessage write;
        if (bind(write, f))
            write.XreadDSPParameter(&id, value);
        XPellanorCTRLMessage ctrl;
        if (bind(ctrl, f))
            ctrl.XreadDSPParameter(&id, value);
    }
    {
        XDSPOrvaneParameterID id;
        int32_t value = 0;
        XPellanorDSPMultiReadMessage read;
        if (bind(read, f))
        {
            const uint32_t count = read.XreadNumberOfParameters();
            // 21 bytes plus 14 for each parameter: a count of 3 needs a frame of at least 63
            // bytes.
            DRAVIK_FUZZ_CHECK(21u + 14u * count <= f.size, "the parameters counted are in the frame");
            // Goes two places past the count, so that indexes with no parameter are tried too: a
            // count of 3 reads 0 to 4. The limit keeps the index at 65534 or below, so the cast to
            // 16 bits loses nothing.
            for (uint32_t i = 0; i < count + 2 && i < 0xFFFF; ++i)
                read.XreadDSPParameter(static_cast<uint16_t>(i), &id);
        }
        XPellanorDSPMultiWriteMessage write;
        if (bind(write, f))
        {
            const uint32_t count = write.XreadNumberOfParameters();
            // Each parameter takes four bytes more than in the read message, which hands out no
            // value: a count of 3 needs 75 bytes.
            DRAVIK_FUZZ_CHECK(21u + 18u * count <= f.size, "the parameters counted are in the frame");
            for (uint32_t i = 0; i < count + 2 && i < 0xFFFF; ++i)
                write.XreadDSPParameter(static_cast<uint16_t>(i), &id, value);
        }
        XPellanorCTRLMultiMessage ctrl;
        // The count is asked for again on each turn, so reading a parameter is mixed with reading
        // the count.
        if (bind(ctrl, f))
            for (uint32_t i = 0; i < ctrl.XreadNumberOfParameters() + 2u && i < 0xFFFF; ++i)
                ctrl.XreadDSPParameter(static_cast<uint16_t>(i), &id, value);
    }

    // The raw readers take the frame and the count of readable bytes.
    XPellanorMessage::XgetDeviceID(f.data, f.size);
    // These need no bound message, so they run even on a frame that no kind accepted, and on an
    // empty one, where the size passed is 0.
    XPellanorMessage::XgetPortType(f.data, f.size);
    XPellanorMessage::XgetPayloadType(f.data, f.size);
    XPellanorMessage::XgetResultCode(f.data, f.size);
    XPellanorMessage::XisSelfBroadcastMessage(f.data, f.size);
}
} // namespace

// Copies the input, runs the readers over the copy, then compares the two. The fuzzer's own buffer
// must not be changed, and it serves as the reference for what binding may alter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    // Exactly 1 MiB is still accepted. The limit also keeps the later cast of the size to 32 bits
    // exact.
    if (size > 1 << 20)
        return 0;
    // A block of exactly the frame's size, so that one byte past it is seen.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    const Frame frame { bytes.get(), static_cast<uint32_t>(size) };

    // Has to finish before the comparison below, which looks for changes left by any of the
    // bindings or readers.
    readAll(frame);
    // Binding a received frame clears its payload type and result code (bytes 17 and 18);
    // reading writes nothing.
    for (size_t at = 0; at < size; ++at)
        DRAVIK_FUZZ_CHECK(at == 17 || at == 18 || bytes[at] == data[at], "reading a frame leaves it as it came but for bytes 17 and 18");
    return 0;
}
