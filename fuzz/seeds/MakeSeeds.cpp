// Writes the seed corpus of every fuzz target with the project's own encoders, so that the
// fuzzers start from inputs the programs really exchange:
//
//   dravik_fuzz_seeds <fuzz folder>      (writes <fuzz folder>/corpus/<target>/<seed>)
//
// The seeds are checked in; run this again after a change of a wire or file format and
// commit what changed. Every seed is deterministic.
#include "ChainSchematic.h"
#include "ControlBlockLibrary.h"
#include "ControlDocuments.h"
#include "definitions/XGenericProtocolDefinitionLibrary.h"
#include "lua/XLuaDriverContainer.h"
#include "panels/XControlPanelContainer.h"
#include "project/XProjectContainer.h"
#include "FuzzSupport.h"
#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingShapes.h"

#include "DataModel/DataModelArchive.h"
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "foundation/XXMLUtility.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPPellanorPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorDSPMessage.h"
#include "protocol/XDravikMessage.h"
#include "setting/XSystemSetting.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Set once in main before the first seed is written. It also leads to the test fixtures: its
// parent is the fuzz folder, and the folder above that must hold tests, so the program has to be
// given the real fuzz folder and not a scratch one.
std::filesystem::path g_corpus;
// Counts successful writes, not distinct files: two seeds with the same target and name would
// overwrite one another and still count twice.
int g_written = 0;

// Every seed ends up here. An existing file of that name is written anew, but nothing clears the
// folder, so a seed that is renamed or no longer produced leaves its old file behind in the
// corpus.
void seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const std::filesystem::path folder = g_corpus / target;
    // Succeeds quietly when the folder is already there. Any other problem throws, and since
    // nothing in this program catches it, the run ends there.
    std::filesystem::create_directories(folder);
    if (!dravik::fuzz::writeFile((folder / name).string(), bytes))
    {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
    ++g_written;
}

// Copies the encoded frame out of the message by its reported length, because a frame may hold
// zero bytes and the messages are locals that are gone once their block ends.
std::string frameOf(const XDravikMessage& message)
{
    uint32_t length = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(length);
    return std::string(frame, length);
}

// ---- Dravik frames ---------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> dravikFrames()
{
    // The first of each pair becomes the seed's file name, so names must be unique within the
    // list. The second is the frame. main uses the same list twice, once for single frame seeds
    // and once joined into streams, so the order here is also the order in the streams.
    std::vector<std::pair<std::string, std::string>> frames;
    {
        // Each frame gets a message object of its own in its own block, so no segment or header
        // state is carried from one seed to the next.
        XDravikNumericMessage m;
        m.XinitializeMessage(DravikCommand_Get, 12);
        m.XaddNumericSystemSegment(DravikCommand_Get, DravikTarget_Dev_Name, "");
        m.XaddNumericSegment(DravikCommand_Get, "/DSP/Gain_0/12/5/3/0/9", "");
        frames.emplace_back("get", frameOf(m));
    }
    {
        XDravikNumericMessage m;
        m.XinitializeMessage(DravikCommand_Set, 13);
        m.XaddNumericSegment(DravikCommand_Set, "/DSP/Gain_0/12/5/3/0/9", -120);
        m.XaddNumericSegment(DravikCommand_Set, "/DSP/Mute_0/13/1/3/0/2", true);
        m.XaddNumericSegment(DravikCommand_Set, "/Int/TcpTest", 1);
        frames.emplace_back("set", frameOf(m));
    }
    {
        XDravikNumericMessage m;
        m.XinitializeMessage(DravikCommand_Subscribe);
        m.XaddNumericSegment(DravikCommand_Subscribe, "/DSP/Level_0/15/1/0/0/1", 0.5);
        frames.emplace_back("subscribe", frameOf(m));
    }
    {
        XDravikStringMessage m;
        m.XinitializeMessage(DravikCommand_SetStr, 4);
        // The value holds a semicolon, a colon and a two-byte UTF-8 character, so this seed brings
        // punctuation and text beyond ASCII into a string segment.
        m.XaddStringSystemSegment(DravikCommand_SetStr, DravikTarget_Dev_Name, "Hall; main: \xc3\xa9");
        m.XaddStringSegment(DravikCommand_SetStr, "/CTL/Logic_0/3/2/0/0/1", "on");
        frames.emplace_back("setstr", frameOf(m));
    }
    {
        XDravikStringMessage m;
        m.XinitializeMessage(DravikCommand_GetFileInfo);
        m.XaddStringSegment(DravikCommand_GetFileInfo, "/root/data/preset.dat", "");
        frames.emplace_back("fileinfo", frameOf(m));
    }
    {
        XDravikStringMessage m;
        m.XinitializeMessage(DravikCommand_DeleteFile);
        m.XaddStringSegment(DravikCommand_DeleteFile, "/root/tmp/old.bin", "");
        frames.emplace_back("deletefile", frameOf(m));
    }
    {
        XDravikStringMessage m;
        m.XinitializeMessage(DravikCommand_DevInfo);
        m.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Dev_Name, "");
        frames.emplace_back("devinfo", frameOf(m));
    }
    {
        // Since 7 and 256 share no factor, the first 256 bytes take every byte value once, zero
        // and CR among them. For example i = 37 gives 259, stored as 3. The remaining 44 bytes
        // repeat the start of the pattern.
        std::string chunk;
        for (int i = 0; i < 300; ++i)
            chunk += static_cast<char>(i * 7);
        XDravikBinaryMessage m;
        m.XinitializeMessage(DravikCommand_UploadFile, 5);
        // The bracket's first two numbers, 0 and 300, agree with the 300 bytes passed as data.
        // Change the chunk's length and the target text together.
        m.XaddBinarySegment(DravikCommand_UploadFile, "/root/data/x.bin[0 300 600]", chunk.data(), 300);
        frames.emplace_back("uploadfile", frameOf(m));
    }
    {
        XDravikBinaryMessage m;
        m.XinitializeMessage(DravikCommand_DownloadFile);
        // The download names its range in the target alone, hence the null pointer with a length
        // of zero.
        m.XaddBinarySegment(DravikCommand_DownloadFile, "/root/data/x.bin[300 600 600]", nullptr, 0);
        frames.emplace_back("downloadfile", frameOf(m));
    }
    {
        // Two eight-byte numbers, high byte first: 0x020000000007 and 0x020000000008. They have
        // the form of the device IDs that fillIdentity sets, which for n = 7 would be the first of
        // them.
        const uint8_t ids[16] = { 0, 0, 0x02, 0, 0, 0, 0, 0x07, 0, 0, 0x02, 0, 0, 0, 0, 0x08 };
        XDravikBinaryMessage m;
        m.XinitializeMessage(DravikCommand_ProjectGroup);
        m.XaddBinarySystemSegment(DravikCommand_ProjectGroup, DravikTarget_Dev_GroupID, ids, sizeof ids);
        frames.emplace_back("projectgroup", frameOf(m));
    }
    {
        // The bytes include zeros, so the length must come from the array: sizeof gives 7 with the
        // literal's terminator and the call takes off 1 to pass 6. A strlen would stop after the
        // first byte.
        const char bytes[] = "\x01\x00\x02\x00\x00\x03";
        XDravikBinaryMessage m;
        m.XinitializeMessage(DravikCommand_Upload);
        m.XaddBinarySegment(DravikCommand_Upload, "/D_B/Table_0/9/7/0/0/1", bytes, sizeof bytes - 1);
        frames.emplace_back("upload", frameOf(m));
    }
    {
        XDravikNumericMessage m;
        m.XinitializeMessage(DravikCommand_KeepAlive);
        frames.emplace_back("keepalive", frameOf(m));
    }
    return frames;
}

// ---- Pellanor frames -------------------------------------------------------------------------

template <class M>
std::string pellanorFrame(const std::function<void(M&)>& load)
{
    // Builds one frame of message type M. The caller's load function fills in the command and body
    // between the common addressing and the closing length and CRC. An empty string stands for
    // failure, and the caller leaves such a frame out.
    M m;
    uint16_t offset = 0;
    if (!m.XinitializeMessage(offset, nullptr, 0))
        return {};
    const unsigned char destination[6] = { 0x02, 0, 0, 0, 0, 0x09 };
    m.XupdateSourceDestMacAddress(destination);
    m.XupdatePortType(PellanorPortType_TCP);
    load(m);
    // Has to come after load, because the length and the CRC describe the finished content;
    // anything loaded later would not be covered by them. A result of zero is taken as failure.
    if (m.XupdateMessageLengthAndCRC() == 0)
        return {};
    uint16_t size = 0;
    const uint8_t* bytes = m.XgetMessageBufferAndMessageLength(size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

/** The older family's gain parameter that the DSP frames carry. */
XDSPOrvaneParameterID parameter()
{
    // The values match the target text /DSP/Gain_0/12/5/3/0/9 used in the Dravik frames: 12 is the
    // perm ID, 5 the module type, 3 the channel and the final 9 the parameter. The 0 before the 9
    // has no setter call here and keeps whatever the class starts with.
    XDSPOrvaneParameterID id;
    id.XsetDSPDeviceType(OrvaneDSPType_Pellanor);
    id.XsetModuleDefinitionName(juce::String("Gain_0"));
    id.XsetModulePermID(12);
    id.XsetDSPModType(5);
    id.XsetDSPChannelID(3);
    id.XsetDSPParamID(9);
    return id;
}

std::vector<std::pair<std::string, std::string>> pellanorFrames()
{
    std::vector<std::pair<std::string, std::string>> frames;
    // A frame that could not be built is dropped without a message and the others are still
    // written. The only sign of it is a lower total at the end of the run, so compare the count
    // after changing a message class.
    auto add = [&frames](const std::string& name, const std::string& frame) {
        if (!frame.empty())
            frames.emplace_back(name, frame);
    };
    // The message type is named explicitly because it cannot be deduced from a lambda passed as a
    // std::function. The lambda's auto parameter then becomes a reference to that type.
    add("command", pellanorFrame<XPellanorCPUCommandMessage>(
                       [](auto& m) { m.XloadCommand(PellanorCPU_DeviceInfoRequest, 0, 1); }));
    add("deviceinfo", pellanorFrame<XPellanorCPUDeviceInfoMessage>([](auto& m) {
            XPellanorDeviceID id;
            id.XsetDeviceName(juce::String("Stage left"));
            id.XsetDeviceModelName(juce::String("P-4800"));
            const unsigned char ip[4] = { 10, 0, 0, 7 };
            id.XsetDeviceIP(ip);
            m.XloadCommand(PellanorCPU_DeviceInfo, 0, 0);
            m.XloadDeviceInfo(&id);
        }));
    add("devicename", pellanorFrame<XPellanorCPUDeviceNameMessage>([](auto& m) {
            m.XloadCommand(PellanorCPU_SetDeviceName, 0, 0);
            m.XloadDeviceName("Foyer \xc3\xa9");
        }));
    add("timezone", pellanorFrame<XPellanorCPUDeviceTimeZoneSetupMessage>([](auto& m) {
            m.XloadCommand(PellanorCPU_SetTimeZone, 0, 0);
            m.XloadTimeZone(true, "Europe/Zurich");
        }));
    add("netlistinfo", pellanorFrame<XPellanorCPUNetlistInfoMessage>([](auto& m) {
            m.XloadCommand(PellanorCPU_LoadNetlistInfo, 0, 0);
            m.XloadNetlistInfo(40960, "0123456789abcdef0123456789abcdef");
        }));
    add("fileinfo", pellanorFrame<XPellanorCPUFileInfoMessage>([](auto& m) {
            m.XloadCommand(PellanorCPU_FileInfoRequest, 0, 0);
            m.XloadFileInfo(512, "fedcba9876543210fedcba9876543210");
        }));
    add("action", pellanorFrame<XPellanorCPUActionMessage>([](auto& m) {
            m.XloadCommand(PellanorCPU_Mute, 0, 0);
            m.XloadAction(1);
        }));
    add("fileloadbegin", pellanorFrame<XPellanorCPUFileLoadBeginMessage>([](auto& m) {
            m.XloadCommand(PellanorCPU_FileLoadBegin, 0, 0);
            m.XloadFileInfo("config.xml", 2048, "00112233445566778899aabbccddeeff");
        }));
    add("datasegment", pellanorFrame<XPellanorCPUZipFirmwareLoadMessage>([](auto& m) {
            // The pattern wraps at 256, so i = 86 gives 258, stored as 2. The 2 given to
            // XloadCommand is repeated as the first argument of XloadDataSegment, and the two are
            // kept equal.
            std::vector<uint8_t> data(200);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(i * 3);
            m.XloadCommand(PellanorCPU_FirmwareLoadData, 0, 2);
            m.XloadDataSegment(2, data.data(), static_cast<uint16_t>(data.size()));
        }));
    add("dspread", pellanorFrame<XPellanorDSPReadMessage>([](auto& m) {
            const XDSPOrvaneParameterID id = parameter();
            m.XloadDSPParameter(&id);
        }));
    add("dspwrite", pellanorFrame<XPellanorDSPWriteMessage>([](auto& m) {
            const XDSPOrvaneParameterID id = parameter();
            m.XloadDSPParameter(&id, -300);
        }));
    return frames;
}

/** Stream seeds: the read pattern, the failure choice, then frames back to back. */
std::string streamOf(uint8_t reads, uint8_t failures, const std::vector<std::pair<std::string, std::string>>& frames,
                     const std::string& between = "")
{
    // Only the second half of each pair is used, and the text between is added after every frame,
    // the last one included. With reads 5, failures 2 and frames A and B, the noise stream is 05
    // 02 A noise CR LF B noise CR LF. Appending the two control values as single characters keeps
    // them in the stream even when they are zero.
    std::string stream;
    stream += static_cast<char>(reads);
    stream += static_cast<char>(failures);
    for (const auto& f : frames)
        stream += f.second + between;
    return stream;
}

// ---- Text control ----------------------------------------------------------------------------

void put32(std::string& bytes, size_t at, int32_t value)
{
    // Writes four bytes, high byte first, over bytes that must already exist; the string is not
    // grown. The conversion to unsigned keeps the two's complement pattern for negative values, so
    // -1000 becomes 0xFFFFFC18 and is stored as FF FF FC 18.
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// The records in main are brace lists without field names, so they depend on this field order. A
// field inserted in the middle would shift every value after it, and neighbours of the same type
// would swap without a compile error.
struct Record
{
    std::string name;
    // Shares one byte with the two flags below and is shifted left by two, so only values from 0
    // to 63 survive.
    int form;
    bool toggle, step;
    uint8_t table, decimals;
    int32_t scale, minimum, maximum;
    std::string key;
    // When set, all other fields are ignored and the record's whole slot is filled with 0xFF.
    bool unused;
};

// Lays out a two-byte count, high byte first, followed by slots of 128 bytes. A negative count
// means the true number of records. Any other value goes into the header alone and leaves the
// slots as they are, which is how a header that disagrees with its content is made.
std::string objectFile(const std::vector<Record>& records, int count = -1)
{
    // Starting from zeros matters: names and keys shorter than their fields are never padded
    // explicitly and rely on the zeros already there.
    std::string bytes(2 + 128 * records.size(), '\0');
    const size_t written = count < 0 ? records.size() : static_cast<size_t>(count);
    bytes[0] = static_cast<char>(written >> 8);
    bytes[1] = static_cast<char>(written);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const Record& r = records[i];
        // Slots follow the two count bytes directly, so record 0 starts at 2, record 1 at 130 and
        // record 2 at 258.
        const size_t at = 2 + 128 * i;
        if (r.unused)
        {
            std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 128), '\xff');
            continue;
        }
        // The number of bytes replaced equals the number inserted, so the string keeps its size
        // and the later offsets stay right. A name is cut at 33 bytes, and one of exactly that
        // length fills the field with no zero after it.
        bytes.replace(at, std::min<size_t>(r.name.size(), 33), r.name.substr(0, 33));
        // Bit 0 is toggle, bit 1 is step and the form sits above them. Gain, with form 3 and step
        // only, gives 12 + 2 = 14; Mute, with form 1 and toggle only, gives 4 + 1 = 5.
        bytes[at + 33] = static_cast<char>(r.form << 2 | (r.step ? 2 : 0) | (r.toggle ? 1 : 0));
        bytes[at + 34] = static_cast<char>(r.table);
        bytes[at + 35] = static_cast<char>(r.decimals);
        put32(bytes, at + 36, r.scale);
        put32(bytes, at + 40, r.minimum);
        put32(bytes, at + 44, r.maximum);
        // The key takes bytes 48 to 111 of the slot and is cut at 64. The 16 bytes left up to 128
        // are set to 0xFF by the next statement, unlike the zero padding within the fields.
        bytes.replace(at + 48, std::min<size_t>(r.key.size(), 64), r.key.substr(0, 64));
        std::fill(bytes.begin() + static_cast<long>(at + 112), bytes.begin() + static_cast<long>(at + 128), '\xff');
    }
    return bytes;
}

// ---- Identities and settings -----------------------------------------------------------------

std::string elementOf(XDeviceID& identity)
{
    // A JUCE file output stream goes on at the end of an existing file. Without the deletion, the
    // second identity's text would follow the first one's and the device list would hold elements
    // twice.
    const juce::File file(dravik::fuzz::deviceRoot() + "/element.xml");
    file.deleteFile();
    {
        // The inner block ends the stream's life before the file is read back. The stream is
        // buffered, so reading while it is still open could give a cut or empty element.
        juce::FileOutputStream stream(file);
        identity.XupdateDeviceIDXML(&stream);
    }
    return dravik::fuzz::readFile(file.getFullPathName().toStdString());
}

void fillIdentity(XDeviceID& id, int n)
{
    // The ampersand and angle brackets are put in raw, so the XML writer has to escape them and a
    // reader of the seed meets the escaped form.
    id.XsetDeviceName(juce::String("Device ") + juce::String(n) + " & <amp>");
    id.XsetDeviceModelName(juce::String("DRAVIK_DEVICE"));
    const unsigned char mac[6] = { 0x02, 0, 0, 0, 0, static_cast<unsigned char>(n) };
    const unsigned char ip[4] = { 192, 168, 0, static_cast<unsigned char>(20 + n) };
    const unsigned char mask[4] = { 255, 255, 255, 0 };
    id.XsetDeviceMac(mac);
    id.XsetDeviceID(0x020000000000ull + static_cast<unsigned>(n));
    id.XsetDeviceIP(ip);
    id.XsetDeviceSubnetMask(mask);
    // Even numbers get DHCP on and odd ones off, so a list of several devices holds both settings.
    id.XsetDeviceDHCPEnabled(n % 2 == 0);
    id.XsetDevicePresetHash(0, "0123456789abcdef0123456789abcdef");
    id.XsetDevicePresetHash(3, "fedcba9876543210fedcba9876543210");
}

// ---- Documents of the design side -------------------------------------------------------------

/** A picture's bytes in the base-64 form the documents carry them in. */
std::string pictureText(int size)
{
    // The content is a byte pattern and no decodable image. JUCE's encoding is its own: the
    // decimal byte count and a dot come first, and the alphabet differs from the usual base 64, so
    // 40 bytes give a text starting with "40." that an ordinary decoder cannot read.
    juce::MemoryBlock picture;
    for (int i = 0; i < size; ++i)
    {
        const auto byte = static_cast<unsigned char>(i * 37 + 11);
        picture.append(&byte, 1);
    }
    return picture.toBase64Encoding().toStdString();
}

/** An object of the factory loaded from an element's text; null when either fails. */
template <class T>
std::unique_ptr<T> loadedObject(OrvaneObjectID id, const std::string& text)
{
    // A failure to create, parse or load prints the start of the text and ends the program with
    // status 1. What is returned is therefore never null, and the callers use it without a check.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
    // Refers to the object that made still owns, and is null if the factory gave nothing or an
    // object of another class. Ownership moves to the typed pointer only after all checks have
    // passed.
    auto* typed = dynamic_cast<T*>(made.get());
    const auto element = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    if (typed == nullptr || element == nullptr || ! typed->XloadXML(element.get()))
    {
        std::fprintf(stderr, "cannot load %d from %s\n", static_cast<int>(id), text.substr(0, 80).c_str());
        std::exit(1);
    }
    made.release();
    return std::unique_ptr<T>(typed);
}

/** The custom protocols of the tests' protocol file, each exported alone, with bytes a device
    of that protocol sends (its start, stop and checksum as the fixture describes them). */
void protocolSeeds(const std::filesystem::path& source)
{
    // The fixture's header names another console: its definitions are taken one by one.
    XGenericProtocolDefinitionLibrary library;
    juce::String error;
    const auto fixture = XXMLUtility::XparseXMLFile(
        juce::File((source / "tests" / "core" / "generic" / "fixtures" / "CustomGenericProtocolConf.xml").string()), 1 << 20, error);
    const juce::XmlElement* rows = fixture != nullptr ? fixture->getChildByName("LIBRARY") : nullptr;
    if (rows == nullptr)
    {
        std::fprintf(stderr, "the protocol fixture did not load: %s\n", error.toRawUTF8());
        std::exit(1);
    }
    // A definition that yields ID 0 or that the library does not accept is skipped here without a
    // message. The count check further down notices the gap.
    for (const auto* row : rows->getChildWithTagNameIterator("DEFINITION"))
    {
        auto protocol = std::make_unique<XGenericProtocolDefinition>();
        const unsigned int id = protocol->XloadXML(row);
        // The pointer is released only when the library reports success. On refusal the unique_ptr
        // still owns the definition and frees it.
        if (id != 0 && library.XreplaceDefinition(id, protocol.get()))
            protocol.release();
    }
    // Writes the chosen definitions between header and footer to a scratch file and returns its
    // text. The library is held by reference, so calls made after a reload export the reloaded
    // definitions. The file is deleted first and the stream closed before reading, for the reasons
    // given in elementOf.
    const auto exported = [&library](const juce::Array<int>& ids) {
        const juce::File file(dravik::fuzz::workingFolder() + "/data/exported.xml");
        file.deleteFile();
        {
            juce::FileOutputStream stream(file);
            library.XexportGenericProtocolXMLHeader(&stream);
            for (const int id : ids)
                library.XexportGenericProtocolXML(&stream, static_cast<unsigned int>(id));
            library.XexportGenericProtocolXMLFooter(&stream);
        }
        return dravik::fuzz::readFile(file.getFullPathName().toStdString());
    };
    // The document is written under this path of the working folder, while the library is told to
    // load /root/data/Protocols.xml. The two must lead to the same file for the reload below to
    // see the new text.
    const std::string copy = dravik::fuzz::workingFolder() + "/data/Protocols.xml";
    // A gain report of channel 3 with its CRC (the fixture's CRC-16, polynomial 0xA001), a
    // noise byte before it and one with a broken CRC after it.
    const auto gainReport = [](int channel, int value, const std::string& text, bool breakCrc) {
        // Builds an 11-byte report: start byte 02, six covered bytes, two CRC bytes, CR and LF.
        // gainReport(3, 0x1234, "ON", false) gives 02 03 12 34 4F 4E 00, then the CRC with its
        // high byte first, then 0D 0A. The start byte is not part of the CRC.
        std::string covered = { static_cast<char>(channel), static_cast<char>(value >> 8), static_cast<char>(value) };
        covered += text;
        // Brings the covered part to six bytes, which leaves three for the text: "ON" gains one
        // zero, "OFF" fits exactly and anything longer would be cut.
        covered.resize(6, '\0');
        unsigned int crc = 0;
        for (const char c : covered)
        {
            // The cast is needed where char is signed: a byte of 0x80 or more would otherwise be
            // widened as a negative number and set the upper bits of the CRC.
            crc ^= static_cast<unsigned char>(c);
            for (int i = 0; i < 8; ++i)
                crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
        // Flipping the lowest bit always makes the CRC wrong while length, start and stop stay as
        // they should be, so the checksum is the only thing amiss in the report.
        if (breakCrc)
            crc ^= 1;
        return "\x02" + covered + std::string { static_cast<char>(crc >> 8), static_cast<char>(crc), '\r', '\n' };
    };
    const std::string separator = "\n--received--\n";
    // Matched to the library's definitions by position, not by name: entry 0 goes with the first
    // ID in the list and so on. A definition added to the fixture needs an entry here in the same
    // place. The matrix text states its length of 13, made up of 5, 6 and 2 bytes for its three
    // messages.
    const std::pair<const char*, std::string> received[] = {
        { "rack", "\x55" + gainReport(3, 0x1234, "ON", false) + gainReport(4, 1, "OFF", true) },
        { "matrix", std::string("R\x02\x01\x09\r" "L-3.5\r" "X\r", 13) },
        { "older", "MUTE 1\r" },
    };
    const juce::Array<int> ids = library.XgetDefinitionIDList();
    // Guards the loop below, which indexes received with the same counter. More than three IDs
    // would read past the array, and fewer mean that a definition was skipped while loading.
    if (ids.size() != 3)
    {
        std::fprintf(stderr, "the protocol fixture gave %d protocols\n", ids.size());
        std::exit(1);
    }
    for (int i = 0; i < ids.size(); ++i)
        seed("protocol_description", received[i].first, exported({ ids[i] }) + separator + received[i].second);
    seed("definition_library", "protocols", exported(ids));

    // Framing kinds whose parameters the export must keep: a length in the message between
    // start and stop bytes, and fifteen start bytes.
    const auto single = [&](const std::string& attributes) {
        // Wraps one set of framing attributes in a full protocol document, loads it through the
        // library and returns the library's own export. Each call overwrites the same file and
        // uses the same ID, so writing, reloading and exporting have to stay in this order.
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/><LIBRARY>"
                                 "<DEFINITION ID=\"2500009\" NAME=\"Framed\" MANUFACTURER=\"Workshop\" CUSTOM=\"TRUE\" REMOTE_PORT=\"4002\" "
                                 + attributes + " PROCESS_MESSAGE_ID_LIST=\"1\"><MSG ID=\"1\" NAME=\"Level\" IN_OUT=\"1\">"
                                 "<FIELD ID=\"0\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                 "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"15\" WIDTH=\"2\"/>"
                                 "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"0\" VALUE_FIELD=\"1\"/></MSG>"
                                 "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"1\"/></DEFINITION></LIBRARY></ORVANE>";
        dravik::fuzz::writeFile(copy, text);
        library.XreloadLibraryConfigFile("/root/data/Protocols.xml");
        return exported({ 2500009 });
    };
    // The length byte follows the start byte. In the first frame 03 covers 01 00 05: the one-byte
    // key field holds 1 and the two-byte value field 00 05. In the second, 02 covers only 02 00,
    // one byte less than the two fields need. The size of 11 is stated because the data holds
    // zeros.
    seed("protocol_description", "length-with-start-stop",
         single("FRAME_TYPE=\"6\" LENGTH_SIZE=\"1\" LENGTH_START=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"") + separator
             + std::string("\x7e\x03\x01\x00\x05\x0a\x7e\x02\x02\x00\x0a", 11));
    // After the start bytes 01 to 0f come key 04, value 00 09 and the stop byte 00, 19 bytes in
    // all. The value itself contains a zero, so the stop byte's value also turns up inside the
    // message.
    seed("protocol_description", "fifteen-start-bytes",
         single("FRAME_TYPE=\"1\" START_BYTES=\"1 2 3 4 5 6 7 8 9 a b c d e f\" STOP_BYTES=\"0\"") + separator
             + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x04\x00\x09\x00", 19));
}

/** Lua driver documents: the design side's driver file with two pages (a background picture,
    a password), and a cache file with an official and a signed custom driver. */
void luaDriverSeeds()
{
    XLuaDriverContainer document;
    document.XsetDriverID(4500003);
    document.XsetDriverName("Projector & <Screen>");
    document.XsetDriverDescription("Drives \"the\" projector");
    document.XsetDriverManufacturer("Maker");
    document.XsetDriverVersion("2.1.0");
    // The script contains a less-than sign and an ampersand, which must be escaped in XML and come
    // back unchanged for the script to keep its meaning.
    document.XsetScriptBody("function LuaDriverInitialization(pid) if pid < 2 then x = '&' end end");
    document.XsetNumInput(2);
    document.XsetNumNetOutput(1);
    int position = 0;
    document.XnewDeviceIDParameterDescription(position)->XsetName("port");
    // The attribute text is already escaped: after parsing, the password is a"b and the colour
    // x&y. The driver document then has to escape both again when it saves.
    auto page = loadedObject<XControlPanelLuaContainer>(130027,
        "<LUA_PANEL DEF_ID=\"130027\" COMP_ID=\"1\" NAME=\"Page 1\" PASSWORD=\"a&quot;b\" TIMEOUT_LOGOUT=\"TRUE\" "
        "BG_COLOR=\"x&amp;y\" BG_IMAGE=\"i.png\" BG_IMAGE_DATA=\"" + pictureText(40) + "\" SYS=\"TRUE\"/>");
    // release passes the page on to the document. If the unique_ptr kept it, the page would be
    // destroyed at the end of this function while the document still refers to it.
    document.XaddChild(page.release());
    document.XaddChild(loadedObject<XControlPanelLuaContainer>(130027, "<LUA_PANEL DEF_ID=\"130027\" COMP_ID=\"2\" NAME=\"Page 2\"/>").release());
    const std::string path = dravik::fuzz::workingFolder() + "/LuaDriver.xml";
    if (! document.XsaveDriverXML(path))
    {
        std::fprintf(stderr, "the Lua driver file did not save\n");
        std::exit(1);
    }
    seed("lua_driver", "driver-file", dravik::fuzz::readFile(path));

    const juce::File cache(dravik::fuzz::workingFolder() + "/Lua_cache.xml");
    // The stream below appends, so a cache file left from before would end up as two documents in
    // one.
    cache.deleteFile();
    {
        juce::FileOutputStream stream(cache);
        XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_LUA_DRIVER);
        XXMLUtility::XappendText(&stream, "\n<LIBRARY>\n<DRIVER_DEF>");
        // Two drivers with the same content apart from the number, one on each side of the custom
        // ID test. The custom flag is derived from the ID with the driver class's own check, so
        // flag and ID cannot disagree.
        for (const unsigned int id : { 4000007u, 4500004u })
        {
            XLuaDeviceDriverDefinition driver;
            driver.XsetDefinitionID(id);
            driver.XsetDefinitionName("Driver " + juce::String(id));
            driver.XsetDefinitionDescription("Amp & driver " + juce::String(id));
            driver.XsetManufacturer("Maker \"M\"");
            driver.XsetDriverAuthor("A. Author");
            driver.XsetDriverCreateDate("2024-05-06 07:08:09");
            driver.XsetCustomDriver(XLuaDeviceDriverDefinition::XisLuaDriverIDCustomID(id));
            driver.XsetLuaScript("function LuaDriverInitialization(pid) end");
            driver.XsetNumIn(2);
            int at = 0;
            driver.XnewDeviceIDParameterDescription(at)->XsetName("address");
            // Comes after the setters and before the element is written, so that the signature
            // belongs to the finished driver and is part of the text.
            driver.XgenerateDriverSignature();
            driver.XupdateXML(&stream);
        }
        XXMLUtility::XappendText(&stream, "\n</DRIVER_DEF>\n</LIBRARY>\n");
        XXMLUtility::XwriteXMLFooter(&stream);
    }
    // The same text serves two targets, one reading it as a Lua driver document and one as a
    // definition library.
    const std::string cached = dravik::fuzz::readFile(cache.getFullPathName().toStdString());
    seed("lua_driver", "cache-file", cached);
    seed("definition_library", "lua-drivers", cached);
}

/** A panel file of each kind with a background picture and elements carrying pictures; the
    first byte names the kind as the target reads it. */
void panelSeeds()
{
    const std::string picture = pictureText(64);
    // Starts with a blank because it is added straight after the NAME attribute of each panel's
    // opening tag.
    const std::string background = " BG_COLOR=\"a&amp;b\" BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"" + picture + "\"";
    const std::string pictures = "<COMPONENT DEF_ID=\"112101\" COMP_ID=\"1\" IMAGE=\"i.png\" IMAGE_DATA=\"" + picture + "\"/>"
                                 "<COMPONENT DEF_ID=\"112016\" COMP_ID=\"2\" BUTTON_TYPE=\"2\" PAGE_NAME=\"P\" NAME=\"L\" IMAGE=\"p.png\" IMAGE_DATA=\"" + picture + "\"/>"
                                 "<COMPONENT DEF_ID=\"112005\" COMP_ID=\"3\" BUTTON_IMG_NAME=\"u.png\" BUTTON_IMG_DATA=\"" + picture
                                 + "\" BUTTON_ON_IMG_NAME=\"d.png\" BUTTON_ON_IMG_DATA=\"" + picture + "\"/>";
    // The position in this table is written into the seed as its first byte, so pc is 0 and can is
    // 5. Reordering or inserting rows changes which panel kind the target takes an existing seed
    // for.
    const struct
    {
        const char* name;
        OrvaneObjectID id;
        const char* element;
        std::string children;
    } kinds[] = {
        { "pc", 130007, "PC_PANEL", pictures },
        { "touch", 130013, "TOUCH_PANEL", pictures },
        { "mini", 130008, "MINI_PANEL", "<COMPONENT DEF_ID=\"113001\" COMP_ID=\"1\"/>" },
        { "platform", 130020, "DRAVIK_PANEL", pictures },
        { "wall", 130023, "TEVRIN_PANEL",
          "<COMPONENT DEF_ID=\"113003\" COMP_ID=\"1\" CONTROLLER_ID=\"3\" TEVRIN_LABEL=\"Zone &lt;1&gt;\" ACTION_TYPE=\"5\" "
          "LABEL_IMAGE=\"TRUE\" IMAGE=\"a.png\" IMAGE_DATA=\"" + picture + "\" OPT_STR=\"Low,Mid,High\"/>" },
        { "can", 130024, "CAN_PANEL", "" },
    };
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i)
    {
        const auto& kind = kinds[i];
        auto panel = loadedObject<XControlPanelContainer>(kind.id, std::string("<") + kind.element + " NAME=\"Lobby\"" + background + ">"
                                                                       + kind.children + "</" + kind.element + ">");
        const std::string path = dravik::fuzz::workingFolder() + "/Panel.xml";
        if (! panel->XsavePanelXML(juce::File(path)))
        {
            std::fprintf(stderr, "the %s panel did not save\n", kind.name);
            std::exit(1);
        }
        // A string of one character made from the index keeps the zero byte of the first kind,
        // which a plain string literal would lose as its terminator.
        seed("control_panel", kind.name, std::string(1, static_cast<char>(i)) + dravik::fuzz::readFile(path));
    }
}

/** The tests' project of every device class, saved as the design side saves it: as it is,
    with pictures on a panel, and with its Lua device under another ID than its custom driver
    (the signature finds the driver). */
void projectSeeds(const std::filesystem::path& source)
{
    const std::string golden = dravik::fuzz::readFile((source / "tests" / "control" / "resources" / "ProjectGolden.xml").string());
    // Works on a copy and changes the first match only. A missing match ends the program, because
    // otherwise a change in the fixture would silently turn the variant into a second copy of the
    // golden project.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        if (at == std::string::npos)
        {
            std::fprintf(stderr, "the project fixture has no %s\n", from.c_str());
            std::exit(1);
        }
        return text.replace(at, from.size(), to);
    };
    const std::string picture = pictureText(48);
    // The pictures variant replaces the whole end of Lobby's opening tag: the background
    // attributes go in before the closing bracket and a component with its own picture becomes the
    // panel's first child. The last variant alters nothing but the device's DEF_ID.
    const std::pair<const char*, std::string> projects[] = {
        { "golden", golden },
        { "pictures", replaced(golden, "NAME=\"Lobby\" BG_COLOR=\"transparentBlack\">",
                               "NAME=\"Lobby\" BG_COLOR=\"transparentBlack\" BG_IMAGE=\"b.png\" BG_IMAGE_DATA=\"" + picture
                                   + "\"><COMPONENT DEF_ID=\"112101\" COMP_ID=\"90\" IMAGE=\"i.png\" IMAGE_DATA=\"" + picture + "\"/>") },
        { "lua-device-under-another-id", replaced(golden, "<DANTE_DEVICE DEF_ID=\"4500002\"", "<DANTE_DEVICE DEF_ID=\"4500003\"") },
    };
    for (const auto& [name, text] : projects)
    {
        const std::string loadedFrom = dravik::fuzz::workingFolder() + "/data/Source.xml";
        // The fixture holds the project element without a document around it, so the XML
        // declaration, the root and its header are added before loading.
        dravik::fuzz::writeFile(loadedFrom, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n"
                                                + text + "\n</ORVANE>");
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130001, nullptr, nullptr));
        auto* project = dynamic_cast<XProjectContainer*>(made.get());
        juce::String message;
        const std::string path = dravik::fuzz::workingFolder() + "/Project.xml";
        // All three projects are saved under one path. Removing the file first means that what is
        // read below can only be the present project.
        juce::File(path).deleteFile();
        // The tests run from left to right, so nothing is loaded through a null pointer and
        // nothing is saved after a failed load.
        if (project == nullptr || ! project->XloadProjectXML(juce::String(loadedFrom), message) || ! project->XsaveProjectXML(juce::File(path)))
        {
            std::fprintf(stderr, "the %s project did not load and save: %s\n", name, message.toRawUTF8());
            std::exit(1);
        }
        seed("project_document", name, dravik::fuzz::readFile(path));
    }
}
} // namespace

// Runs all groups in one process, and they share the device and working folders and the settings
// object. A wrong call returns 2; a seed that cannot be written, or a design document that cannot
// be built, ends the run with 1.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
        return 2;
    }
    // Made absolute before anything else runs, so a relative argument keeps its meaning even if
    // the working directory changes later.
    g_corpus = std::filesystem::absolute(argv[1]) / "corpus";
    dravik::fuzz::prepareProcess();
    XDravikMessage::XinitializeSubSystem();

    // Dravik frames, their binary encoding and their file-chunk targets.
    const auto frames = dravikFrames();
    for (const auto& f : frames)
        seed("dravik_frame", f.first, f.second);
    // 562 bytes: eight mixed ones with zeros, CRs, a semicolon and a colon, then a run of 300
    // equal bytes and one of 254. The first part states its length because it begins and ends with
    // a zero.
    const std::string plain = std::string("\x00\x01\x02\r\r;:\x00", 8) + std::string(300, 'a') + std::string(254, '\x7f');
    seed("dravik_binary", "plain", plain);
    // Sized for the longest possible result first, since the encoder writes through a bare
    // pointer, then cut to the length the encoder returns.
    std::vector<uint8_t> stuffed(static_cast<size_t>(XDravikBinaryMessage::xmaxEncodedSize(static_cast<uint32_t>(plain.size()))));
    stuffed.resize(XDravikBinaryMessage::xencodeBuffer(reinterpret_cast<const uint8_t*>(plain.data()),
                                                       static_cast<uint32_t>(plain.size()), stuffed.data()));
    seed("dravik_binary", "stuffed", std::string(stuffed.begin(), stuffed.end()));
    seed("file_chunk_target", "first", "/root/data/x.bin[0 4096 10000]");
    // The file name has brackets and a blank of its own, so the numbers stand in the last pair of
    // brackets and not in the first.
    seed("file_chunk_target", "last", "/root/tmp/[a] b.dat[8192 10000 10000]");
    seed("file_chunk_target", "quoted", "/./data/y[\"0\" 1048576 2000000]");

    // Parameter targets as the writer builds them.
    seed("parameter_target", "dsp", XDSPOrvaneParameterID::XgenerateProtocolTargetString(
                                        DravikProcessType_DSP, "Gain_0", 12, 5, 3, 0, 9).toStdString());
    // 65535 and 255 are the largest values of 16 and 8 unsigned bits, and the name has a character
    // beyond ASCII. The seed after this one has zero in every numeric place, so the two mark both
    // ends.
    seed("parameter_target", "ctl", XDSPOrvaneParameterID::XgenerateProtocolTargetString(
                                        DravikProcessType_Control, "Logic \xc3\xa9", 65535, 255, 0, 255, 1).toStdString());
    seed("parameter_target", "binary", XDSPOrvaneParameterID::XgenerateProtocolTargetString(
                                           DravikProcessType_Binary, "", 0, 0, 0, 0, 0).toStdString());

    // Pellanor frames.
    const auto pellanor = pellanorFrames();
    for (const auto& f : pellanor)
        seed("pellanor_frame", f.first, f.second);

    // The three stream framers.
    seed("dravik_stream", "frames", streamOf(3, 0, frames));
    // The text after each frame is no frame itself, so a reader has to find the next start on its
    // own.
    seed("dravik_stream", "frames-with-noise", streamOf(5, 2, frames, "noise\r\n"));
    seed("dravik_stream", "large-reads", streamOf(7, 0, frames));
    seed("pellanor_stream", "frames", streamOf(3, 0, pellanor));
    seed("pellanor_stream", "frames-small-reads", streamOf(0, 0, pellanor));
    // The names are empty because streamOf uses only the text. A reader that cuts at CR finds the
    // LF after GET Gain at the start of the next line: it makes a line of its own, up to the first
    // of the two CRs before SET, and the second CR is skipped.
    const std::vector<std::pair<std::string, std::string>> lines = {
        { "", "LOGIN \"\"\r" }, { "", "GET Gain\r\n" }, { "", "\r\rSET \"Mute\" TRUE\r" }, { "", "KEEPALIVE\r" },
    };
    seed("text_control_stream", "lines", streamOf(2, 0, lines));
    seed("text_control_stream", "lines-failing", streamOf(4, 3, lines));

    // Text control lines (first byte: which connection each line uses) and object files.
    const char* const textLines[] = {
        "\x05" "GET Gain\rSET Gain -3.5\rGETRAW Gain\rINC Gain 1\rDEC Gain 0.5\r",
        "\x00" "SET Mute TRUE\rTOGGLE Mute\rGET Mute\rSETRAW Raw -7\rINCRAW Raw 100\rTOGGLE Raw\r",
        "\x03" "SET Filter \"LR\"\rGET Filter\rSET Slope \"24db/Oct\"\rINC Slope 1\r",
        "\x0f" "CREATE $all\rJOIN $all \"Gain\"\rJOIN $all \"Raw\"\rGET $all\rSET $all 2\rLEAVE $all \"Raw\"\rREMOVE $all\r",
        "\x00" "SUBSCRIBE Gain\rSUBSCRIBE Mute \"UDP\"\rINTERVAL 250\rREFRESH\rUNSUBSCRIBE Gain\r",
        "\x00" "PRESET 2\rPRESET \"B\"\rLOGIN \"\"\rHEARTBEAT\rKEEPALIVE\rDEVINFO\rSTATUS\rLS\rLG\rLC\r",
    };
    int n = 0;
    for (const char* text : textLines)
    {
        // The first byte may be zero, so strlen starts behind it and the 1 puts it back. The rest
        // of each text must be free of zeros. The first byte is a literal of its own because a hex
        // escape takes in every hex digit that follows, as the C of CREATE would be after 0f.
        const size_t length = std::strlen(text + 1) + 1;
        seed("text_control_line", "lines-" + std::to_string(++n), std::string(text, length));
    }
    // The unused record stands between used ones, so a reader has to pass over its slot and still
    // find Slope behind it.
    const std::vector<Record> objects = {
        { "Gain", 3, false, true, 0, 1, 10, -1000, 100, "/DSP/Gain_0/12/5/3/0/9", false },
        { "Mute", 1, true, false, 0, 0, 1, 0, 1, "/DSP/Mute_0/13/1/3/0/2", false },
        { "Filter", 2, false, false, 1, 0, 1, 0, 3, "/DSP/Filter_0/14/5/0/0/4", false },
        { "Raw", 0, true, true, 0, 0, 1, -50, 50, "/DSP/Level_0/15/1/0/0/1", false },
        { "", 0, false, false, 0, 0, 0, 0, 0, "", true },
        { "Slope", 2, false, true, 2, 0, 1, 0, 7, "/DSP/Slope_0/16/5/1/0/5", false },
    };
    seed("text_control_config", "objects", objectFile(objects));
    // The header says nine records while the data holds six: 770 bytes, where nine would need
    // 1154.
    seed("text_control_config", "count-beyond-file", objectFile(objects, 9));
    // Two records share the name Gain but differ in form, limits and key, so it shows which one a
    // reader kept.
    seed("text_control_config", "duplicate-names",
         objectFile({ objects[0], { "Gain", 0, true, true, 0, 0, 1, -5, 5, "/DSP/Level_0/15/1/0/0/1", false } }));

    // Identity and settings files, written by the settings and the identity classes.
    {
        // The one settings object of the process: whatever is set here stays set for all the seeds
        // made after it.
        XSystemSetting* settings = XSystemSetting::XgetInstance();
        const std::string devicePath = dravik::fuzz::deviceRoot() + "/SystemDevice.xml";
        // Removes a device file from before, so the text read below comes from the save in this
        // block.
        std::remove(devicePath.c_str());
        // Given to the settings without being freed here. The pointer stays in use after the
        // hand-over: fillIdentity sets its values after the initialisation and before the save, so
        // they are the ones that reach the file.
        auto* own = new XDravikDeviceID();
        settings->XinitializeSystemDevice(own, "00-11-22-33-44-55", "10.1.2.3", juce::StringArray());
        fillIdentity(*own, 1);
        settings->XsaveSystemDeviceXML();
        seed("identity_xml", "system-device", dravik::fuzz::readFile(devicePath));

        std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>";
        XDravikDeviceID dravik;
        XDanteDeviceID dante;
        XPellanorDeviceID pellanorId;
        XCantorelleDeviceID cantorelle;
        XIP232DeviceID ip232;
        int k = 0;
        // Each class writes its own kind of element. The running number goes from 1 to 5, so no
        // two devices share an address and the second and fourth have DHCP on.
        for (XDeviceID* id : std::initializer_list<XDeviceID*> { &dravik, &dante, &pellanorId, &cantorelle, &ip232 })
        {
            fillIdentity(*id, ++k);
            list += elementOf(*id);
        }
        list += "\n</ORVANE>\n";
        seed("identity_xml", "device-list", list);

        settings->m_language = 3;
        settings->m_region = 5;
        settings->m_superUser = true;
        settings->m_lastControlWidth = 800;
        settings->m_dspTreeText = "a<b>&\"c\"";
        settings->XupdateRecentProjectList("/home/user/show \xc3\xa9.dvk");
        settings->XsaveSystemXML();
        seed("settings_xml", "settings", dravik::fuzz::readFile(dravik::fuzz::deviceRoot() + "/Settings.xml"));
    }

    // Definition libraries: the header as every document of the system has it, around rows of
    // the kinds the control engine loads (a control block with points, labels and parameters,
    // containers) and of the design-side modules.
    {
        // Puts the given rows into a complete library document with the project's own XML header
        // and footer, again with a fresh file that is closed before it is read.
        const auto library = [](const std::string& rows) {
            const juce::File file(dravik::fuzz::deviceRoot() + "/library.xml");
            file.deleteFile();
            {
                juce::FileOutputStream stream(file);
                XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM);
                XXMLUtility::XappendText(&stream, "\n<LIBRARY>" + juce::String(rows) + "\n</LIBRARY>\n");
                XXMLUtility::XwriteXMLFooter(&stream);
            }
            return dravik::fuzz::readFile(file.getFullPathName().toStdString());
        };
        seed("definition_library", "control-block", library(R"(
<DEFINITION ID="800004" NAME="CTL_TCP_CLIENT" DESC="TCP Client" DISPLAY_ORDER="4" CAT1="Network" DRAG_CUR="cursor_orvane.cur">
<IO G_0_T_19_IN="1" G_0_T_19_OUT="1" G_1_T_17_OUT="2" G_1_T_17_OUT_0="Connecting" G_1_T_17_OUT_1="Connected" IN_1_TO_64="TRUE" OUT_2="TRUE"/>
<CTL_PARAMETER ID="0" NAME="IP" VT="3" DEFAULT="127.0.0.1"/>
<CTL_PARAMETER ID="1" NAME="PORT" VT="0" DEFAULT="4000" D_MIN="1" D_MAX="65535"/>
<CTL_PARAMETER ID="2" NAME="MODE" MAP_STR="TRUE" D_MIN="0" D_MAX="2" STR_0="Off" STR_1="On" DUPLICATE_POLICY="CHANNEL"/>
</DEFINITION>)"));
        // The raw string needs its own delimiter x here, because the text (A)(B) followed by a
        // quote contains the very characters that would end a plain raw string.
        seed("definition_library", "dsp-module", library(R"x(
<DEFINITION ID="700001" NAME="GAIN" SUPPORTED_PROCESSOR="(A)(B)" EXCLUDED_SAMPLING_RATE="2" EXCLUSIVE_MOD_ID="700002 700003">
<IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1="TRUE" IN_2="TRUE" SUPPORT_PROPAGATE="FALSE"/>
<DSP_PELLANOR_MIPS MIPS_BASE="10" MEM_BASE="1 2 3 4 5 6 7"/><DSP_DRAVIK_MIPS CH_ONLY="TRUE" SINGLE_DM_BASE="4 4"/>
<DSP_FREQUENCY FRQ_1="TRUE" FRQ_4="TRUE"/><DSP_DELAY DELAY_2="TRUE"/>
<DSP_PARAMETER ID="0" NAME="Gain" VT="0" DEFAULT="-150" D_MIN="-10000" D_MAX="1200" D_STEP="10" PRECISION="2" UNIT="dB" MINI_CONTROL_TYPE="MINI_CONTROL_DIAL"/>
<DSP_PARAMETER ID="1" NAME="Mute" VT="1" D_MAX="1" MAP_STR="TRUE" STR_0="Off" STR_1="On"/>
</DEFINITION>
<DEFINITION ID="900001" NAME="AW_EQ" CHANNEL_PARAM="channels"><AW_DSP_PARAMETER ID="1" NAME="Gain" HANDLE="gain" D_STEP="0"/></DEFINITION>)x"));
        // ID 130022 appears twice, first in full and then with nothing but its name, so a reader
        // meets a duplicate definition.
        seed("definition_library", "containers", library(R"(
<DEFINITION ID="130010" NAME="CUSTOM_PAGE" DESC="Customized Control" DISPLAY_ORDER="1010" CAT1="PANEL" OEM="ALL" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneQuorrelCustomPageTreeItem"/>
<DEFINITION ID="130022" NAME="CTL_SCHEMATIC" DESC="Controller Design" DISPLAY_ORDER="1022" CAT1="HIDDEN" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneGenericTreeItem"/>
<DEFINITION ID="250001" NAME="WALL" WIDTH="320" HEIGHT="240" TEMPLATE="Fader" DRAVIK_ONLY="TRUE"/>
<DEFINITION ID="130022" NAME="CTL_SCHEMATIC"/>)"));
    }

    // Netlist images: built as the design compiler builds them.
    for (unsigned int cores : { 1u, 2u })
    {
        XDSPDravikNetlist::Ptr netlist(new XDSPDravikNetlist());
        netlist->XinitializeNetlistHeader(0x0011223344556677ull, cores);
        for (unsigned int core = 0; core < cores; ++core)
        {
            // The 3 given for each core must agree with the ID loop below, which writes 3 * cores
            // pairs.
            netlist->XsetHeaderNumOfModule(core, 3);
            netlist->XsetHeaderSamplingRate(core, 1);
            // Multiplying by 257 repeats the value in both bytes, so word 3 is 0x0303 and the data
            // reads the same in either byte order. The largest, 39 * 257 = 10023, fits in 16 bits.
            for (std::uint16_t word = 0; word < 40; ++word)
                netlist->XwriteBinaryDataArray(core, static_cast<std::uint16_t>(word * 257));
        }
        // With two cores this gives the perm IDs 100 to 105 paired with the dynamic IDs 0 to 5.
        for (std::uint16_t i = 0; i < 3 * cores; ++i)
        {
            netlist->XwritePermID(static_cast<std::uint16_t>(100 + i));
            netlist->XwriteDynamicID(static_cast<std::uint16_t>(i));
        }
        netlist->XupdateNetlistSize();
        netlist->XwritePresetActionTriggerParameter(0, OrvaneDSPActionTriggerType_PresetRecall, 2);
        netlist->XwriteParameterTarget("/DSP/Gain_0/12/5/3/0/9", -120);
        netlist->XwriteParameterTarget("/DSP/Mute_0/13/1/3/0/2", 1);
        netlist->XwriteParameterTarget("/CTL/Logic_0/3/2/0/0/1", juce::String("on"));
        unsigned int size = 0;
        const unsigned char* image = netlist->XgetFilledNetlistBuffer(size);
        const std::string bytes(reinterpret_cast<const char*>(image), size);
        // The seed's first byte tells the target how to read the rest: bit 2 means two cores, bit
        // 0 a size in front of the image, and the value 2 the record area alone. So memory-2
        // starts with 4 and received-2 with 5.
        const char coresBit = cores == 2 ? 4 : 0;
        seed("netlist_image", "memory-" + std::to_string(cores), std::string(1, coresBit) + bytes);
        std::string received(1, static_cast<char>(coresBit | 1));
        // The image size as four bytes, high byte first; a size of 0x1234 would be 00 00 12 34.
        received += std::string({ static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                                  static_cast<char>(size >> 8), static_cast<char>(size) });
        seed("netlist_image", "received-" + std::to_string(cores), received + bytes);
        if (cores == 1)
        {
            // Skips the first section and the part of the next that lies before the target area,
            // leaving the records up to the image's end. The start must not lie beyond the image,
            // or substr throws.
            const unsigned int areaStart = XDSPDravikNetlist::C_sectionSize + XDSPDravikNetlist::C_targetAreaStart;
            seed("netlist_image", "records", std::string(1, 2) + bytes.substr(areaStart));
        }
    }

    // Preset images: cache files as the images write them.
    {
        XDSPDravikPreset presets;
        presets.XinitializePresetHeader(0x0011223344556677ull);
        presets.XenablePreset(0, "Day", false);
        // Preset 4 follows preset 0 directly, so the image has unused presets between two enabled
        // ones. The two also differ in their last argument and in how many values they get.
        presets.XenablePreset(4, "Night \xc3\xa9", true);
        presets.XwriteNextPresetValue(0, "/DSP/Gain_0/12/5/3/0/9", -60);
        presets.XwriteNextPresetValue(0, "/DSP/Mute_0/13/1/3/0/2", 0);
        presets.XwriteNextPresetValue(4, "/DSP/Gain_0/12/5/3/0/9", -200);
        // The hashes are made once all values are in and before the file is written; a value added
        // later would not match them.
        presets.XgenerateAllHash();
        presets.XwriteToCacheFile();
        const std::string file = dravik::fuzz::readFile(presets.XgetCacheFile().getFullPathName().toStdString());
        seed("preset_image", "dravik-cache", std::string(1, 0) + file);
        unsigned int length = 0;
        const unsigned char* segment = presets.XgetFilledPresetBuffer(0, length);
        // Drops the segment's header and keeps the records behind it. The length counts the header
        // too, so the same amount is taken off it.
        seed("preset_image", "dravik-records",
             std::string(1, 4) + std::string(reinterpret_cast<const char*>(segment) + XDSPDravikPreset::C_headerSize,
                                             length - XDSPDravikPreset::C_headerSize));
        // The cache file was only a way to get the bytes and is removed, so it is not left in the
        // device folder as a real preset.
        presets.XgetCacheFile().deleteFile();
    }
    {
        XDSPPellanorPreset presets;
        presets.XinitializePresetHeader(0x0011223344556677ull);
        presets.XenablePreset(0, "Day", false);
        presets.XenablePreset(1, "Night", true);
        // Each turn adds one entry to both presets, so they stay level at 20. Preset 0 runs from
        // -5000 to 14000 in steps of 1000. Preset 1 gets a disabled entry for every v that divides
        // by 3, seven in all, and -v for the other thirteen.
        for (int v = 0; v < 20; ++v)
        {
            presets.XwriteNextPresetValue(0, v * 1000 - 5000);
            if (v % 3 == 0)
                presets.XwriteNextDisabledPresetValue(1);
            else
                presets.XwriteNextPresetValue(1, -v);
        }
        presets.XgenerateAllHash();
        presets.XwriteToCacheFile();
        const std::string file = dravik::fuzz::readFile(presets.XgetCacheFile().getFullPathName().toStdString());
        // The two enabled segments; the rest is padded with empty segments by the target.
        seed("preset_image", "pellanor-cache", std::string(1, 3) + file.substr(0, 2 * XDSPPellanorPreset::C_segmentSize));
        presets.XgetCacheFile().deleteFile();
    }

    // The data file, as the data model writes it.
    {
        DataFileStorage storage;
        storage.data["/Dev/Name"] = std::string("Hall \xc3\xa9");
        storage.data["/DSP/Gain_0/12/5/3/0/9"] = -120;
        // Four thousand million is more than a signed 32-bit number can hold, so this entry shows
        // whether the unsigned type survives writing and reading.
        storage.data["/Sys/Uptime"] = DataModelULong(4000000000u);
        storage.data["/DSP/Level_0/15/1/0/0/1"] = 0.25f;
        storage.data["/Dev/Mute"] = true;
        storage.data["/Dev/Blank"] = DataModelBlank();
        std::string bytes;
        storage.write_to(bytes);
        seed("data_file", "values", bytes);
        DataFileStorage empty;
        empty.write_to(bytes);
        seed("data_file", "empty", bytes);
    }

    // Firmware files: a full, valid file built from a short pattern (mode 1), and files cut
    // short or holding only their header (mode 0).
    seed("firmware_file", "full-from-pattern", std::string("\x01\x00\x00\x00\x00\x12\x34" "firmware", 15));
    // The length is stated for each of these seeds because their zero bytes would otherwise end
    // the text. This one is 7 bytes, the mode and six more; the one cut short has the same form
    // followed by 5000 filler bytes.
    seed("firmware_file", "header-only", std::string("\x00\xde\xad\xbe\xef\x12\x34", 7));
    seed("firmware_file", "cut-short", std::string("\x00\x00\x00\x00\x00\x12\x34", 7) + std::string(5000, '\x5a'));

    // Control schematics, as the design side's compile saves them: a chain of blocks with its
    // drivers and editing attributes, and the tests' fixture (an old-layout block, a
    // user-defined block, logic, numeric and byte-stream links) loaded and saved.
    {
        // Must come before the first schematic is made, as the blocks rely on the control engine
        // being set up.
        dravik::fuzz::prepareControlEngine();
        // Saves a schematic and reads back the text. The hash is required by the call but is not
        // used here. One scratch file serves all the schematics.
        const auto savedText = [](XControlSchematicContainer& schematic) {
            const juce::File file(dravik::fuzz::workingFolder() + "/schematic.xml");
            juce::String hash;
            schematic.XsaveControlSchematicXML(file, hash, true);
            return dravik::fuzz::readFile(file.getFullPathName().toStdString());
        };
        auto chain = dravik::schematic::makeChainSchematic(4);
        chain->XaddLocallyInstalledLuaDriverID(12);
        chain->XaddLocallyInstalledLuaDriverID(7);
        chain->XcreateEditingAttributes();
        seed("control_schematic", "chain", savedText(*chain));
        // A label and a rectangle beside the blocks, as a user annotates the schematic.
        auto drawn = dravik::schematic::makeChainSchematic(3);
        // Creates an object by ID with the schematic as its parent, and sets its number and place
        // before adding it. If the factory gives no drawing component the result is null, the
        // casts below then also give null, and the schematic is saved without that drawing.
        const auto drawing = [&](OrvaneObjectID id, int componentID, int x) {
            auto* made = dynamic_cast<XDrawingComponent*>(XBaseObject::XcreateObject(id, drawn.get(), nullptr));
            if (made != nullptr)
            {
                made->XsetComponentID(static_cast<unsigned short>(componentID));
                made->XsetComponentSizeAndPosition(x, 200, 60, 40);
                drawn->XaddChild(made);
            }
            return made;
        };
        if (auto* label = dynamic_cast<XDrawingLabelComponent*>(drawing(70010, 20, 10)))
            label->XsetLabelText("Zone \"A\" & <B>");
        if (auto* rectangle = dynamic_cast<XDrawingRectangleComponent*>(drawing(112102, 21, 100)))
        {
            rectangle->XsetLineThickness(2);
            rectangle->XsetFillArea(true);
        }
        seed("control_schematic", "drawings", savedText(*drawn));
        auto fixture = dravik::schematic::makeSchematic();
        const auto source = g_corpus.parent_path() / ".." / "tests" / "control" / "resources" / "ControlSchematicFixture.xml";
        // Other than the protocol and project fixtures, a schematic that does not load only prints
        // a message and the run goes on, so the seed is not written and the total is one lower.
        if (fixture->XloadControlSchematicXML(juce::File(source.lexically_normal().string())))
            seed("control_schematic", "fixture", savedText(*fixture));
        else
            std::fprintf(stderr, "the schematic fixture did not load: %s\n", source.c_str());
    }

    // Documents of the design side: described protocols with bytes received, Lua drivers,
    // panels of every kind and projects, each written by its own writer.
    {
        // Prepares what the project and panel classes need, so it has to run before the four
        // groups below.
        dravik::fuzz::prepareProjects();
        // The folder that holds both the fuzz folder and tests. The normal form drops the two dots
        // by text alone, without looking at the disk.
        const std::filesystem::path source = (g_corpus.parent_path() / "..").lexically_normal();
        protocolSeeds(source);
        luaDriverSeeds();
        panelSeeds();
        projectSeeds(source);
    }

    std::fprintf(stderr, "%d seeds written to %s\n", g_written, g_corpus.c_str());
    return 0;
}
