// Frames come from the network: random bytes of random lengths, with lengths and counts that
// lie, are bound to every message kind and read with every reader. Each frame sits at the end
// of a readable page, so a read one byte past it faults; what the readers hand out must lie
// inside the frame.
#include "GuardedBuffer.h"
#include "PellanorTestSupport.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorDSPMessage.h"

#include <functional>
#include <random>

using namespace dravik::test;

namespace
{
struct Frame
{
    uint8_t* data;
    uint32_t size;
    bool contains(const uint8_t* p, uint64_t count) const
    {
        return p >= data && static_cast<uint64_t>(p - data) + count <= size;
    }
};

/** Binds the frame to a fresh message of the kind and runs every reader of the kind. */
using Reader = std::function<void(const Frame&)>;

template <class M>
bool bind(M& message, const Frame& frame)
{
    uint16_t offset = 0;
    return message.XinitializeMessage(offset, frame.data, frame.size);
}

void readHeader(XPellanorCPUMessage& message)
{
    uint16_t command = 0, preset = 0, sequence = 0;
    message.XreadCommand(command, preset, sequence);
    (void) message.XvalidateMessageCRC();
}

const std::pair<const char*, Reader> C_readers[] = {
    { "Command",
      [](const Frame& f) {
          XPellanorCPUCommandMessage m;
          if (bind(m, f))
          {
              readHeader(m);
              EXPECT_TRUE(!m.XvalidateMessageCRC() || m.XgetLength() + 2u <= f.size);
          }
      } },
    { "DeviceInfo",
      [](const Frame& f) {
          XPellanorCPUDeviceInfoMessage m;
          if (bind(m, f))
          {
              readHeader(m);
              XPellanorDeviceID id;
              m.XreadDeviceInfo(&id);
          }
      } },
    { "ShortDeviceInfo",
      [](const Frame& f) {
          XPellanorCPUShortDeviceInfoMessage m;
          XPellanorDeviceID id;
          if (bind(m, f))
              m.XreadDeviceInfo(&id);
      } },
    { "Halvat",
      [](const Frame& f) {
          XPellanorCPUDeviceHalvatInfoMessage m;
          if (!bind(m, f))
              return;
          bool ntp = false;
          juce::String zone;
          uint8_t dns[4];
          XPellanorEmailSetting email;
          m.XreadTimeZone(ntp, zone);
          m.XreadDNSIp(dns);
          m.XreadEmailSetting(email);
      } },
    { "NameAndPassword",
      [](const Frame& f) {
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
      } },
    { "Ethernet",
      [](const Frame& f) {
          XPellanorCPUEthernetInfoMessage m;
          if (!bind(m, f))
              return;
          uint8_t a[4], b[4], c[4], d = 0;
          m.XreadDeviceIpSetup(a, b, c, &d);
          m.XreadDante1IpSetup(a, b, c, &d);
          m.XreadDante2IpSetup(a, b, c, &d);
      } },
    { "SmallSetups",
      [](const Frame& f) {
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
      } },
    { "Infos",
      [](const Frame& f) {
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
          uint8_t mask[70];
          XPellanorCPUPresetEnableMaskMessage enable;
          if (bind(enable, f))
              enable.XreadPresetMask(mask);
      } },
    { "PresetInfoResponse",
      [](const Frame& f) {
          XPellanorCPUPresetInfoMultiResponseMessage m;
          if (!bind(m, f))
              return;
          uint8_t states[70];
          juce::String names[70], hashes[70];
          m.XreadPresetInfo(60, states, names, hashes);
      } },
    { "DataSegments",
      [](const Frame& f) {
          XPellanorCPUZipFirmwareLoadMessage m;
          if (!bind(m, f))
              return;
          uint16_t sequence = 0, size = 0;
          uint8_t* data = nullptr;
          if (m.XgetDataSegmentSizeAndBufferFromMessage(sequence, data, size))
          {
              EXPECT_TRUE(f.contains(data, size));
          }
          static uint8_t destination[4096];
          for (const uint32_t full : { 1u, 100u, 4096u, 5000u, 1u << 24, 0xFFFFFFFFu })
          {
              m.XsetupFullMessageSize(full);
              uint16_t length = 0;
              m.XreadDataSegment(sequence, destination, length);
          }
      } },
    { "LoadBegins",
      [](const Frame& f) {
          uint8_t type = 0;
          XPellanorCPULoadBeginMessage begin;
          if (bind(begin, f))
              begin.XreadLoadType(type);
          juce::String name, hash;
          uint32_t size = 0;
          XPellanorCPUFileLoadBeginMessage file;
          if (bind(file, f))
              file.XreadFileInfo(name, size, hash);
      } },
    { "PCData",
      [](const Frame& f) {
          XPellanorCPUPCDataLoadMessage m;
          if (!bind(m, f))
              return;
          juce::String name;
          uint8_t* data = nullptr;
          uint32_t size = 0;
          if (m.XgetDataSizeAndBufferFromMessage(name, data, size) > 0)
          {
              EXPECT_TRUE(f.contains(data, size));
          }
      } },
    { "DSP",
      [](const Frame& f) {
          XDSPOrvaneParameterID id;
          int32_t value = 0;
          XPellanorDSPReadMessage read;
          if (bind(read, f))
              read.XreadDSPParameter(&id);
          XPellanorDSPWriteMessage write;
          if (bind(write, f))
              write.XreadDSPParameter(&id, value);
          XPellanorCTRLMessage ctrl;
          if (bind(ctrl, f))
              ctrl.XreadDSPParameter(&id, value);
      } },
    { "MultiDSP",
      [](const Frame& f) {
          XDSPOrvaneParameterID id;
          int32_t value = 0;
          XPellanorDSPMultiReadMessage read;
          if (bind(read, f))
          {
              EXPECT_LE(21u + 14u * read.XreadNumberOfParameters(), f.size);
              for (uint16_t i = 0; i < 72; ++i)
                  read.XreadDSPParameter(i, &id);
          }
          XPellanorDSPMultiWriteMessage write;
          if (bind(write, f))
          {
              EXPECT_LE(21u + 18u * write.XreadNumberOfParameters(), f.size);
              for (uint16_t i = 0; i < 72; ++i)
                  write.XreadDSPParameter(i, &id, value);
          }
          XPellanorCTRLMultiMessage ctrl;
          if (bind(ctrl, f))
              for (uint16_t i = 0; i < ctrl.XreadNumberOfParameters() + 2; ++i)
                  ctrl.XreadDSPParameter(i, &id, value);
      } },
};

/** Random bytes; most frames get a start byte and a length field that may tell the truth,
    be a little off, or be wild, and counts and sizes that are often huge. */
Bytes randomFrame(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    const int lengthKind = percent(random);
    const uint32_t size = lengthKind < 10 ? static_cast<uint32_t>(percent(random) % 26)
                                          : std::uniform_int_distribution<uint32_t>(19, 1200)(random);
    Bytes frame(size);
    for (auto& b : frame)
        b = static_cast<uint8_t>(byte(random));
    if (size < 3)
        return frame;

    frame[0] = 0x04;
    uint32_t L = size - 2;
    const int lie = percent(random);
    if (lie < 30)
        L = static_cast<uint32_t>(byte(random) << 8 | byte(random));
    else if (lie < 45)
        L = L + 1 + static_cast<uint32_t>(percent(random));
    else if (lie < 55)
        L = 0xFFFF;
    frame[1] = static_cast<uint8_t>(L >> 8);
    frame[2] = static_cast<uint8_t>(L);
    // Counts and sizes near the front of the payload are made large now and then.
    if (size > 24 && percent(random) < 50)
        frame[19] = frame[20] = 0xFF;
    if (size > 60 && percent(random) < 50)
        frame[57] = 0x7F;
    return frame;
}

class PellanorMalformedFrames : public LogCaptureTest
{
};

TEST_F(PellanorMalformedFrames, NoReaderGoesPastTheFrame)
{
    std::mt19937 random(20240229);
    int bound = 0;
    capturedLog([&] {
        for (int round = 0; round < 3000; ++round)
        {
            const Bytes bytes = randomFrame(random);
            GuardedBuffer guarded(bytes.data(), bytes.size());
            const Frame frame { guarded.data(), static_cast<uint32_t>(guarded.size()) };

            (void) XPellanorMessage::XgetDeviceID(frame.data, frame.size);
            (void) XPellanorMessage::XgetPortType(frame.data, frame.size);
            (void) XPellanorMessage::XgetPayloadType(frame.data, frame.size);
            (void) XPellanorMessage::XgetResultCode(frame.data, frame.size);

            for (const auto& [name, read] : C_readers)
            {
                SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
                read(frame);
            }
            XPellanorCPUCommandMessage probe;
            bound += bind(probe, frame) ? 1 : 0;
            // Binding writes the payload type and the result code (bytes 17 and 18), nothing else.
            const std::string seen = guarded.contents();
            std::string expected(bytes.begin(), bytes.end());
            for (size_t at : { size_t(17), size_t(18) })
                if (at < seen.size() && at < expected.size())
                    expected[at] = seen[at];
            EXPECT_EQ(seen, expected) << "binding and reading wrote";
        }
    });
    EXPECT_GT(bound, 2000) << "most frames were long enough to be read at all";
}
} // namespace
