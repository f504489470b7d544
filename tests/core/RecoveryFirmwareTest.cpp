// Recovery files of the current family: the 32 MiB flash area is a sparse region of a
// temporary file, so a full-size file costs no disk.
#include "ImageTestSupport.h"

#include "foundation/XUtility.h"
#include "image/XDravikRecoveryFirmware.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
using Bytes = std::vector<unsigned char>;
constexpr juce::uint32 C_qspi = 0x2000000;

void appendBE32(Bytes& bytes, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (24 - 8 * i)));
}

void append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

juce::uint32 crcOf(const unsigned char* bytes, size_t count)
{
    return static_cast<juce::uint32>(::crc32(::crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(count)));
}

/** The parts of a full recovery file; the lengths are written as given, so that a test can
    announce more than follows. */
struct RecoveryFile
{
    juce::uint16 bootID = 0x6120;
    juce::uint32 l1 = 0;
    Bytes boot;
    bool withQspi = true;
    bool withL2 = true;
    juce::uint32 l2 = 0;
    Bytes rootFS;
    bool withL3 = true;
    juce::uint32 l3 = 0;
    Bytes network;
};

/** Writes header, L1 and boot image, leaves a 32 MiB hole for the flash image (with a marker
    at each end of it) and appends the rest. The CRC field stays zero: the loader skips it. */
bool writeRecoveryFile(const juce::File& file, const RecoveryFile& r)
{
    Bytes head = { 0, 0, 0, 0, static_cast<unsigned char>(r.bootID >> 8), static_cast<unsigned char>(r.bootID & 0xFF) };
    appendBE32(head, r.l1);
    append(head, r.boot);

    Bytes tail;
    if (r.withL2)
    {
        appendBE32(tail, r.l2);
        append(tail, r.rootFS);
        if (r.withL3)
        {
            appendBE32(tail, r.l3);
            append(tail, r.network);
        }
    }

    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        return false;

    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    if (r.withQspi)
    {
        const off_t qspiStart = static_cast<off_t>(head.size());
        ok = ok && ::pwrite(fd, "Q", 1, qspiStart) == 1 && ::pwrite(fd, "E", 1, qspiStart + C_qspi - 1) == 1;
        ok = ok && ::lseek(fd, qspiStart + C_qspi, SEEK_SET) >= 0;
        ok = ok && ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size());
    }
    return ::close(fd) == 0 && ok;
}

/** The bytes a getter answers, with the size it writes. */
template <typename Getter>
Bytes partOf(Getter getter)
{
    unsigned int size = 0;
    const unsigned char* bytes = getter(size);
    return bytes == nullptr ? Bytes() : Bytes(bytes, bytes + size);
}

Bytes bootOf(const XDravikRecoveryFirmware& f)
{
    return partOf([&](unsigned int& size) { return f.XgetRecoveryBootBuffer(size); });
}

Bytes rootFSOf(const XDravikRecoveryFirmware& f)
{
    return partOf([&](unsigned int& size) { return f.XgetRootFSBuffer(size); });
}

Bytes networkOf(const XDravikRecoveryFirmware& f)
{
    return partOf([&](unsigned int& size) { return f.XgetNetworkUpgradeBuffer(size); });
}

class RecoveryFirmwareTest : public ImageTest
{
protected:
    juce::File recoveryFile() const { return folder.child("device.rec"); }

    XDravikRecoveryFirmware::Ptr loadFull(const RecoveryFile& r, bool& loaded)
    {
        EXPECT_TRUE(writeRecoveryFile(recoveryFile(), r));
        XDravikRecoveryFirmware::Ptr firmware = new XDravikRecoveryFirmware(OrvaneDravikRecoveryType_FullImage);
        loaded = firmware->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, recoveryFile());
        return firmware;
    }
};

TEST_F(RecoveryFirmwareTest, FullFileGivesEveryPart)
{
    RecoveryFile r;
    r.l1 = 3;
    r.boot = { 0xB0, 0xB1, 0xB2 };
    r.l2 = 2;
    r.rootFS = { 0x01, 0x02 };
    r.l3 = 1;
    r.network = { 0x03 };

    bool loaded = false;
    auto firmware = loadFull(r, loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(firmware->XgetBootIDHi(), 0x61);
    EXPECT_EQ(firmware->XgetBootIDLo(), 0x20);
    EXPECT_EQ(bootOf(*firmware), r.boot);
    EXPECT_EQ(rootFSOf(*firmware), r.rootFS);
    EXPECT_EQ(networkOf(*firmware), r.network);

    unsigned int size = 0;
    const unsigned char* qspi = firmware->XgetQSPIBuffer(size);
    ASSERT_EQ(size, C_qspi);
    EXPECT_EQ(qspi[0], 'Q');
    EXPECT_EQ(qspi[1], 0);
    EXPECT_EQ(qspi[C_qspi - 1], 'E');
}

/** Parts at the end that the file does not hold whole stay empty, and the load still succeeds;
    a length beyond the file is never allocated. */
TEST_F(RecoveryFirmwareTest, LaterPartsTheFileDoesNotHoldStayEmpty)
{
    struct Case
    {
        const char* name;
        RecoveryFile file;
        Bytes rootFS, network;
    };
    RecoveryFile endsAfterL2;
    endsAfterL2.l2 = 2;
    endsAfterL2.withL3 = false;

    RecoveryFile hugeL2;
    hugeL2.l2 = 0xFFFFFFF0u;
    hugeL2.rootFS = { 1, 2, 3, 4, 5, 6 };

    RecoveryFile wrappingL2; // L2 + 4 is 0 in 32 bits
    wrappingL2.l2 = 0xFFFFFFFCu;
    wrappingL2.rootFS = { 1, 2, 3, 4, 5, 6 };

    RecoveryFile hugeL3;
    hugeL3.l2 = 2;
    hugeL3.rootFS = { 1, 2 };
    hugeL3.l3 = 0xFFFFFFFFu;
    hugeL3.network = { 3 };

    RecoveryFile shortL3;
    shortL3.l2 = 1;
    shortL3.rootFS = { 9 };
    shortL3.l3 = 2;
    shortL3.network = { 3 };

    const std::vector<Case> cases = {
        { "ends after L2", endsAfterL2, {}, {} },
        { "L2 beyond the file", hugeL2, {}, {} },
        { "L2 wrapping in 32 bits", wrappingL2, {}, {} },
        { "L3 beyond the file", hugeL3, { 1, 2 }, {} },
        { "L3 one byte short", shortL3, { 9 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool loaded = false;
        auto firmware = loadFull(c.file, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(rootFSOf(*firmware), c.rootFS);
        EXPECT_EQ(networkOf(*firmware), c.network);
        unsigned int size = 0;
        EXPECT_NE(firmware->XgetQSPIBuffer(size), nullptr);
        EXPECT_EQ(size, C_qspi);
    }
}

/** A boot image length that, added to the flash image in 32 bits, would wrap round to a small
    number: the load must fail instead of allocating L1 bytes or reading past the file. */
TEST_F(RecoveryFirmwareTest, BootImageLengthIsWeighedAgainstTheFileIn64Bits)
{
    struct Case
    {
        const char* name;
        juce::uint32 l1;
        Bytes boot;
        bool withQspi;
        bool withL2;
    };
    const std::vector<Case> cases = {
        { "wraps to 0 in 32 bits", 0xFE000000u - 4u, { 1, 2, 3, 4 }, true, true },
        { "wraps to 4 in 32 bits", 0xFE000000u, { 1, 2, 3, 4 }, true, true },
        { "largest", 0xFFFFFFFFu, { 1, 2, 3, 4 }, true, true },
        { "one byte more than the file", 5, { 1, 2, 3, 4 }, true, false },
        { "no L2 after the flash image", 0, {}, true, false },
        { "no flash image", 0, {}, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecoveryFile r;
        r.l1 = c.l1;
        r.boot = c.boot;
        r.withQspi = c.withQspi;
        r.withL2 = c.withL2;
        bool loaded = true;
        XDravikRecoveryFirmware::Ptr firmware;
        // Refused on the length alone, before any buffer is asked for; the loader writes no line.
        const auto errors = errorsOf([&] { firmware = loadFull(r, loaded); });
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(errors.empty()) << errors.front();
        unsigned int size = 1;
        EXPECT_EQ(firmware->XgetRecoveryBootBuffer(size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(firmware->XgetQSPIBuffer(size), nullptr);
    }
}

TEST_F(RecoveryFirmwareTest, OtherCombinationsTakeThePayloadWhole)
{
    struct Case
    {
        const char* name;
        OrvaneFirmwareType type;
        int recoveryType;
        Bytes file;
        bool loads;
        Bytes boot;
    };
    const Bytes payload = { 0, 0, 0, 9, 0xAA, 0xBB, 0xCC };
    Bytes withHeader = { 1, 2, 3, 4, 0x61, 0x21 };
    append(withHeader, payload);

    const std::vector<Case> cases = {
        { "5 bytes", OrvaneFirmwareType_PellanorImage, 3, { 1, 2, 3, 4, 5 }, false, {} },
        { "6 bytes, other type", OrvaneFirmwareType_PellanorImage, 3, { 1, 2, 3, 4, 0x61, 0x21 }, true, {} },
        { "type 4, recovery type 2", OrvaneFirmwareType_Dravik, 2, withHeader, true, payload },
        { "type 5, recovery type 3", OrvaneFirmwareType_Quillet, 3, withHeader, true, payload },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(recoveryFile(), c.file));
        XDravikRecoveryFirmware::Ptr firmware = new XDravikRecoveryFirmware(static_cast<OrvaneDravikRecoveryType>(c.recoveryType));
        EXPECT_EQ(firmware->XloadDataFromFirmwareFile(c.type, recoveryFile()), c.loads);
        EXPECT_EQ(bootOf(*firmware), c.boot);
        // The type given chooses the layout; the image stays a firmware of type 4, which the
        // proxies upload (the Quillet path included).
        EXPECT_EQ(firmware->XgetFirmwareType(), OrvaneFirmwareType_Dravik);
        if (c.loads)
        {
            EXPECT_EQ(firmware->XgetBootIDHi(), 0x61);
            EXPECT_EQ(firmware->XgetBootIDLo(), 0x21);
        }
    }

    XDravikRecoveryFirmware::Ptr firmware = new XDravikRecoveryFirmware(OrvaneDravikRecoveryType_FullImage);
    EXPECT_FALSE(firmware->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, folder.child("missing.rec")));
}

TEST_F(RecoveryFirmwareTest, NetworkRecoveryImageIsWrittenZippedAndSent)
{
    RecoveryFile r;
    r.l2 = 2;
    r.rootFS = { 0x01, 0x02 };
    r.l3 = 1;
    r.network = { 0x03 };
    bool loaded = false;
    auto firmware = loadFull(r, loaded);
    ASSERT_TRUE(loaded);

    // A longer image of an earlier recovery lies there: it is replaced, not appended to.
    const juce::File xfw = folder.child("recovery.xfw");
    ASSERT_TRUE(writeBytes(xfw, Bytes(100, 0xEE)));
    ASSERT_TRUE(writeBytes(folder.child("recovery.zip"), Bytes(50, 0xEE)));

    ASSERT_TRUE(firmware->XprepareDravikNetworkRecoveryBuffer());

    const Bytes body = { 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x03 };
    const juce::uint32 crc = crcOf(body.data(), body.size());
    Bytes expected = { static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                       static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc) };
    append(expected, body);
    EXPECT_EQ(fileBytes(xfw), expected);
    EXPECT_EQ(expected.size(), 19u);

    const Bytes zip = fileBytes(folder.child("recovery.zip"));
    unsigned int size = 0;
    const unsigned char* sent = firmware->XgetFirmwareBuffer(size);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(Bytes(sent, sent + size), zip);

    juce::MemoryInputStream zipStream(zip.data(), zip.size(), false);
    juce::ZipFile archive(zipStream);
    ASSERT_EQ(archive.getNumEntries(), 1);
    EXPECT_EQ(archive.getEntry(0)->filename, "recovery.xfw");
    std::unique_ptr<juce::InputStream> entry(archive.createStreamForEntry(0));
    ASSERT_NE(entry, nullptr);
    juce::MemoryBlock unzipped;
    entry->readIntoMemoryBlock(unzipped);
    const auto* unzippedBytes = static_cast<const unsigned char*>(unzipped.getData());
    EXPECT_EQ(Bytes(unzippedBytes, unzippedBytes + unzipped.getSize()), expected);
    EXPECT_EQ(folderContent(), (std::vector<std::string> { "device.rec", "recovery.xfw", "recovery.zip" }))
        << "a temporary file was left behind";
}

TEST_F(RecoveryFirmwareTest, NetworkRecoveryImageNeedsBothPartsAndAWritableFolder)
{
    RecoveryFile r;
    r.l2 = 2;
    r.withL3 = false;
    bool loaded = false;
    auto firmware = loadFull(r, loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(firmware->XprepareDravikNetworkRecoveryBuffer()); }),
              std::vector<std::string> { "XDravikRecoveryFirmware::XprepareDravikNetworkRecoveryBuffer: Invalid data buffer" });

    RecoveryFile full;
    full.l2 = 1;
    full.rootFS = { 1 };
    full.l3 = 1;
    full.network = { 2 };
    auto complete = loadFull(full, loaded);
    ASSERT_TRUE(loaded);

    // The settings folder is gone: nothing may be reported as built.
    settings.m_settingsFolder = folder.child("gone").getFullPathName();
    const auto errors = errorsOf([&] { EXPECT_FALSE(complete->XprepareDravikNetworkRecoveryBuffer()); });
    EXPECT_TRUE(errors.empty()) << "only an empty part is logged";
    EXPECT_EQ(complete->XgetFirmwareSize(), 0u);
    EXPECT_FALSE(folder.child("gone").exists());
}

// A disk that fills while "recovery.xfw" is written must not give a cut-short image that is
// zipped and sent as the recovery image.
TEST_F(RecoveryFirmwareTest, ARecoveryImageCutShortOnDiskIsNeitherZippedNorSent)
{
    RecoveryFile r;
    r.l2 = 16384;
    r.rootFS = Bytes(16384, 0);
    r.l3 = 1;
    r.network = { 7 };
    bool loaded = false;
    auto firmware = loadFull(r, loaded);
    ASSERT_TRUE(loaded);

    std::vector<std::string> errors;
    {
        FileSizeLimit limit(4096);
        errors = errorsOf([&] { EXPECT_FALSE(firmware->XprepareDravikNetworkRecoveryBuffer()); });
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(firmware->XgetFirmwareSize(), 0u);
    EXPECT_EQ(folderContent(), std::vector<std::string> { "device.rec" });
}

TEST_F(RecoveryFirmwareTest, QuilletPathMovesTheBootImage)
{
    const Bytes file = { 0, 0, 0, 0, 0x61, 0x20, 7, 8, 9 };
    ASSERT_TRUE(writeBytes(recoveryFile(), file));
    XDravikRecoveryFirmware::Ptr firmware = new XDravikRecoveryFirmware(OrvaneDravikRecoveryType_FullImage);
    ASSERT_TRUE(firmware->XloadDataFromFirmwareFile(OrvaneFirmwareType_Quillet, recoveryFile()));
    ASSERT_TRUE(firmware->XprepareQuilletNetworkRecoveryBuffer());
    EXPECT_EQ(partOf([&](unsigned int& size) { return firmware->XgetFirmwareBuffer(size); }), (Bytes { 7, 8, 9 }));
    EXPECT_TRUE(bootOf(*firmware).empty());

    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(firmware->XprepareQuilletNetworkRecoveryBuffer()); }),
              std::vector<std::string> { "XDravikRecoveryFirmware::XprepareQuilletNetworkRecoveryBuffer: Invalid data buffer" });
}

TEST_F(RecoveryFirmwareTest, WallAmplifierPatchWritesBootIDAndMac)
{
    struct Case
    {
        const char* name;
        size_t bootSize;
        bool replaceMac;
        const char* mac;
        bool patched;
        Bytes macBytes; // expected at 0x40028 when patched
    };
    const std::vector<Case> cases = {
        { "boot ID only", 0x42002, false, "", true, { 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A } },
        { "with MAC", 0x42002, true, "00:1a:2B:3c:4d:5e", true, { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E } },
        { "text that is no MAC", 0x42002, true, "not a mac", true, { 0, 0, 0, 0, 0, 0 } },
        { "one byte short of the boot ID", 0x42001, false, "", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes file = { 0, 0, 0, 0, 0x40, 0x40 };
        file.resize(6 + c.bootSize, 0x5A);
        ASSERT_TRUE(writeBytes(recoveryFile(), file));
        XDravikRecoveryFirmware::Ptr firmware = new XDravikRecoveryFirmware(static_cast<OrvaneDravikRecoveryType>(2));
        ASSERT_TRUE(firmware->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, recoveryFile()));

        std::vector<std::string> errors = errorsOf([&] {
            EXPECT_EQ(firmware->XreplaceOmeldaFirmwareInfo(c.replaceMac, false, 0x6120, c.mac), c.patched);
        });
        const Bytes boot = bootOf(*firmware);
        ASSERT_EQ(boot.size(), c.bootSize);

        if (c.patched)
        {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(boot[0x42000], 0x20);
            EXPECT_EQ(boot[0x42001], 0x61);
            EXPECT_EQ(Bytes(boot.begin() + 0x40028, boot.begin() + 0x4002E), c.macBytes);
            EXPECT_EQ(boot[0x40027], 0x5A);
            EXPECT_EQ(boot[0x4002E], 0x5A);
        }
        else
        {
            EXPECT_EQ(errors, std::vector<std::string> {
                                  "XDravikRecoveryFirmware::XreplaceOmeldaFirmwareInfo: Invalid data buffer : BootID segment not exists" });
            EXPECT_EQ(boot[0x42000], 0x5A);
        }
    }
}

TEST_F(RecoveryFirmwareTest, FileBootIDOnlyWithMatchingCrc)
{
    Bytes sound = { 0, 0, 0, 0, 0x61, 0x22, 'p', 'a', 'y', 'l', 'o', 'a', 'd' };
    const juce::uint32 crc = crcOf(sound.data() + 4, sound.size() - 4);
    for (int i = 0; i < 4; ++i)
        sound[static_cast<size_t>(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));

    Bytes wrongCrc = sound;
    wrongCrc[3] ^= 1;
    Bytes changedPayload = sound;
    changedPayload.back() ^= 0x80;
    Bytes headerOnly = { 0, 0, 0, 0, 0x61, 0x22 };
    const juce::uint32 headerCrc = crcOf(headerOnly.data() + 4, 2);
    for (int i = 0; i < 4; ++i)
        headerOnly[static_cast<size_t>(i)] = static_cast<unsigned char>(headerCrc >> (24 - 8 * i));

    struct Case
    {
        const char* name;
        Bytes file;
        juce::uint16 bootID;
    };
    const std::vector<Case> cases = {
        { "sound", sound, 0x6122 },
        { "header only", headerOnly, 0x6122 },
        { "CRC changed", wrongCrc, 0 },
        { "payload changed", changedPayload, 0 },
        { "5 bytes", Bytes(sound.begin(), sound.begin() + 5), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(recoveryFile(), c.file));
        EXPECT_EQ(XDravikRecoveryFirmware::XValidategetFWFileBootID(recoveryFile()), c.bootID);
    }
    EXPECT_EQ(XDravikRecoveryFirmware::XValidategetFWFileBootID(folder.child("missing")), 0);
}
} // namespace
