// Firmware files as the design side loads them before an upgrade: the generic image with its
// text trailer, the current family's packages (real zip files built here for every board) and
// single CPU images.
#include "FirmwarePackageSupport.h"
#include "ImageTestSupport.h"

#include "foundation/XLiteral.h"
#include "image/XDravikFirmware.h"
#include "image/XOrvaneFirmware.h"

#include <zlib.h>

#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// Turns a plain number into an XLiteralID and fetches that text. The tests therefore follow a
// change of wording by themselves, but a change in the numbering of the literals breaks them.
std::string literal(int row)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(row)).toStdString();
}

class FirmwareTest : public ImageTest
{
protected:
    // A failed write is recorded as a test failure, yet the file is still returned, so the test
    // runs on with it. Several tests write the same name again on each pass of a loop and count on
    // the new bytes replacing the old ones.
    juce::File write(const std::string& name, const Bytes& bytes)
    {
        const juce::File file = folder.child(name);
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    }
};

// Copies the image out so that tests can compare it by value. A null buffer and a buffer of zero
// bytes both come back as empty Bytes, so this helper cannot tell them apart.
Bytes imageOf(const XOrvaneFirmware& firmware)
{
    // The odd starting value makes a getter that leaves size untouched visible: 99 would then not
    // match XgetFirmwareSize.
    unsigned int size = 99;
    const unsigned char* bytes = firmware.XgetFirmwareBuffer(size);
    EXPECT_EQ(size, firmware.XgetFirmwareSize());
    return bytes == nullptr ? Bytes() : Bytes(bytes, bytes + size);
}

// ---------------------------------------------------------------- generic image

TEST_F(FirmwareTest, GenericLoadTakesTheWholeFileAndRefusesEmptyOrMissingFiles)
{
    XOrvaneFirmware::Ptr firmware = new XOrvaneFirmware();
    juce::String error;

    // A file that does not exist fails with an empty text, unlike the empty file below, which gets
    // a text and a log line. A caller cannot rely on the text alone to notice the failure.
    EXPECT_FALSE(firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, folder.child("none.bin"), error));
    EXPECT_TRUE(error.isEmpty());

    const juce::File empty = write("empty.bin", {});
    // The load runs inside errorsOf so that what it logs can be checked along with its result. The
    // same failure reports twice: literal 211 goes to the caller and one line with the full path
    // goes to the log.
    const auto errors = errorsOf([&] {
        EXPECT_FALSE(firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, empty, error));
    });
    EXPECT_EQ(error.toStdString(), literal(211));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "XOrvaneFirmware::XloadFirmwareFile: invalid firmware size for file:" + empty.getFullPathName().toStdString());
    // A refused file leaves the object without an image, so its size stays zero.
    EXPECT_EQ(firmware->XgetFirmwareSize(), 0u);

    const Bytes content = bytesOfText("firmware bytes  5a01");
    // The same object is used again after two failed loads, which shows that a failure does not
    // block a later load.
    ASSERT_TRUE(firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, write("fw.bin", content), error));
    EXPECT_EQ(imageOf(*firmware), content);
    EXPECT_EQ(firmware->XgetFirmwareType(), OrvaneFirmwareType_PellanorImage);
}

// The last six characters of the image are the trailer: four for the boot ID in hex, padded on the
// left with blanks, then two for the type in hex. In "xxxx  5a01" they are "  5a" and "01", so
// boot ID 0x5A with type 1 is accepted. The four leading characters play no part in the check.
TEST_F(FirmwareTest, GenericTrailerIsCheckedTypeFirstThenBootID)
{
    struct Case
    {
        std::string content;
        juce::uint16 bootID;
        juce::uint8 type;
        // Says whether validation accepts the image. One refusal in the table comes without a
        // text, so this cannot be derived from errorTail.
        bool accepted;
        std::string errorTail; // after the literal 213
    };
    // An error tail reads wanted value, arrow, found value. Asking for type 0 of "xxxx  5a01"
    // gives "0->0x01", and asking for boot ID 0x5B gives "5b->0x  5a", where the blanks of the
    // padded trailer remain. "xxxx40400f" shows that the type is hex as well, since 0f matches 15.
    // The six characters "  5a01" are the shortest accepted text.
    const std::vector<Case> cases = {
        { "xxxx  5a01", 0x5A, 1, true, "" },
        { "xxxx  5a01", 0x5A, 0, false, "0->0x01" },
        { "xxxx  5a01", 0x5B, 1, false, "5b->0x  5a" },
        // Both wrong: the type is named, not the boot ID.
        { "xxxx  5a01", 0x5B, 2, false, "2->0x01" },
        { "xxxx40400f", 0x4040, 15, true, "" },
        { "  5a01", 0x5A, 1, true, "" },
        { " 5a01", 0x5A, 1, false, "" }, // shorter than the trailer: no text
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        XOrvaneFirmware::Ptr firmware = new XOrvaneFirmware();
        juce::String error;
        // Loading does not look at the trailer: each content here loads, even those that
        // validation refuses afterwards.
        ASSERT_TRUE(firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, write("t.bin", bytesOfText(c.content)), error));
        EXPECT_EQ(firmware->XvalidateFirmwareData(c.bootID, c.type, error), c.accepted);
        // An empty tail stands for an entirely empty error, not for literal 213 with nothing
        // behind it.
        EXPECT_EQ(error.toStdString(), c.errorTail.empty() ? "" : literal(213) + c.errorTail);
    }
}

// The replacement overwrites the four characters in front of the last two and leaves the length
// and the type digits alone. With 0x4041, "0123456789" keeps "0123" and "89" and gets "4041"
// between them.
TEST_F(FirmwareTest, ReplacingTheBootIDWritesItsPaddedHexText)
{
    struct Case
    {
        std::string before;
        juce::uint16 bootID;
        std::string after;
    };
    // 0x5A has two hex digits, so it is written as "  5a" to fill the four places and wipe out the
    // old "4001" fully. "01234" is shorter than the six-character trailer and stays as it is.
    const std::vector<Case> cases = {
        { "0123456789", 0x4041, "0123404189" },
        { "0123404001", 0x5A, "0123  5a01" },
        { "01234", 0x4041, "01234" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.before);
        XOrvaneFirmware::Ptr firmware = new XOrvaneFirmware();
        juce::String error;
        ASSERT_TRUE(firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, write("r.bin", bytesOfText(c.before)), error));
        firmware->XreplaceFirmwareBootID(c.bootID);
        EXPECT_EQ(imageOf(*firmware), bytesOfText(c.after));
    }

    // A recovery image of the general boot ID takes the device's own and then validates with it.
    XOrvaneFirmware::Ptr firmware = new XOrvaneFirmware();
    juce::String error;
    // The trailer of "abc404001" is "404001": boot ID 0x4040 and type 1. After the replacement it
    // reads "412301", so the type still validates while the old boot ID no longer does.
    ASSERT_TRUE(firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, write("g.bin", bytesOfText("abc404001")), error));
    ASSERT_TRUE(firmware->XvalidateFirmwareData(0x4040, 1, error));
    firmware->XreplaceFirmwareBootID(0x4123);
    EXPECT_TRUE(firmware->XvalidateFirmwareData(0x4123, 1, error));
    EXPECT_FALSE(firmware->XvalidateFirmwareData(0x4040, 1, error));
}

// ---------------------------------------------------------------- packages

struct Board
{
    // One row of the table ties a boot ID to the entry names its package uses. A name is built as
    // prefix, version and suffix, and the rows for 0x6121, 0x6122 and 0x6123 share a CPU prefix,
    // so the boot ID is needed to tell which other entries belong.
    juce::uint16 bootID;
    std::string cpuPrefix;
    std::string mainPrefix; // empty: none
    std::string fpPrefix;   // empty: none
    // Front panel entries end in ".bin" for some boards and ".xfw" for another, while the CPU
    // entries end in ".zip" and the main board entries in ".xfw" for the whole table.
    std::string fpSuffix;
    // When true, a package without the front panel entry still counts as complete. In the table
    // this holds for 0x6122.
    bool fpOptional;
};

// The table is built on the first call and shared by the tests, so they must not depend on
// changing it. A new row is picked up by the tests that loop over it, and its prefixes then decide
// what they expect.
const std::vector<Board>& boards()
{
    static const std::vector<Board> table = {
        { 0x5020, "dravik_unified_v", "dravik_vint_main_v", "", "", false },
        { 0x5021, "dravik_unified_v", "dravik_mosk1_v", "", "", false },
        { 0x6120, "omelda_v", "omelda_mainboard_v", "", "", false },
        { 0x6121, "pemdra_v", "pemdra_bt_mainboard_v", "bm83_v", ".bin", false },
        { 0x6122, "pemdra_v", "pemdra_usb_mainboard_v", "pemdra_usb_lpc_v", ".xfw", true },
        { 0x6123, "pemdra_v", "", "", "", false },
        { 0x6124, "vessa_v", "", "vessa_amp_v", ".bin", false },
    };
    return table;
}

struct Package
{
    // The CPU image is packed in a zip of its own, which then becomes an entry of the package.
    // Tests keep these inner bytes because they are what the load is expected to hold.
    Bytes zippedCpu;
    Bytes main = bytesOfText("main board image");
    Bytes fp = bytesOfText("front panel image");
    // The order here becomes the order in the archive, which matters because the first name with a
    // matching prefix is the one taken.
    std::vector<ZipEntry> entries;
};

/** A complete package for the board: CPU 4.2.0, main board 4.3, front panel 1.7. */
Package packageFor(const Board& board, bool withCpu = true, bool withMain = true, bool withFp = true)
{
    // Builds the entries for one board, leaving out the kinds that are switched off or that the
    // board does not have. For 0x6121 the names are "pemdra_v4.2.0.zip",
    // "pemdra_bt_mainboard_v4.3.xfw" and "bm83_v1.7.bin". The fields main and fp are filled even
    // when their entries are left out, so callers look at the prefixes before comparing.
    Package package;
    package.zippedCpu = zipOf({ { "cpu.img", cpuImage(board.bootID) } });
    package.entries.push_back({ "readme.txt", bytesOfText("notes") });

    if (withCpu)
        package.entries.push_back({ board.cpuPrefix + "4.2.0.zip", package.zippedCpu });
    if (withMain && ! board.mainPrefix.empty())
        package.entries.push_back({ board.mainPrefix + "4.3.xfw", package.main });
    if (withFp && ! board.fpPrefix.empty())
        package.entries.push_back({ board.fpPrefix + "1.7" + board.fpSuffix, package.fp });

    return package;
}

// Walks the normal sequence for each board: check the package, read the versions, load, then
// compare the three images. The readme entry comes first in each package, so the search also has
// to pass over a name that fits no prefix.
TEST_F(FirmwareTest, EveryBoardFindsAndLoadsItsEntries)
{
    for (const auto& board : boards())
    {
        SCOPED_TRACE(juce::String::toHexString(board.bootID).toStdString());
        const Package package = packageFor(board);
        const juce::File file = write("package.zip", zipOf(package.entries));

        XDravikFirmware::Ptr firmware = new XDravikFirmware();
        juce::String error;
        ASSERT_TRUE(firmware->XisFirmwareIncludeCPUAndMain(board.bootID, file, error)) << error;
        EXPECT_TRUE(error.isEmpty());
        // The versions are available after the check alone, before the images are loaded. They are
        // the part of the entry name between prefix and suffix, and a kind the board lacks has an
        // empty version.
        EXPECT_EQ(firmware->XgetCpuFirmwareVersion(), "4.2.0");
        EXPECT_EQ(firmware->XgetMainFirmwareVersion(), board.mainPrefix.empty() ? "" : "4.3");
        EXPECT_EQ(firmware->XgetFPFirmwareVersion(), board.fpPrefix.empty() ? "" : "1.7");

        ASSERT_TRUE(firmware->XloadFirmwareIncludeCPUAndMain(board.bootID, OrvaneFirmwareType_Dravik,
                                                             OrvaneDravikFWUpgradeType_CPUAndMainBoard, file));
        // What is sent is the CPU entry as the package stores it, still zipped.
        EXPECT_EQ(imageOf(*firmware), package.zippedCpu);
        // The boot ID is offered as two bytes: 0x6121 gives 0x61 and 0x21.
        EXPECT_EQ(firmware->XgetBootIDHi(), board.bootID >> 8);
        EXPECT_EQ(firmware->XgetBootIDLo(), board.bootID & 0xFF);
        EXPECT_EQ(firmware->XgetDravikFirmwareUpgradeType(), OrvaneDravikFWUpgradeType_CPUAndMainBoard);
        EXPECT_TRUE(firmware->XvalidateFirmwareData(board.bootID, 0, error));

        // Shared by the two getters below, so the second call must overwrite it even when there is
        // no front panel, or the main board's size would remain and fail the check for zero.
        unsigned int size = 0;
        const unsigned char* main = firmware->XgetMainFirmwareBuffer(size);
        EXPECT_EQ(size, board.mainPrefix.empty() ? 0u : package.main.size());
        // The pointer is only used when the board has a main board image.
        if (! board.mainPrefix.empty())
        {
            EXPECT_EQ(Bytes(main, main + size), package.main);
        }

        const unsigned char* fp = firmware->XgetFPFirmwareBuffer(size);
        EXPECT_EQ(size, board.fpPrefix.empty() ? 0u : package.fp.size());
        if (! board.fpPrefix.empty())
        {
            EXPECT_EQ(Bytes(fp, fp + size), package.fp);
        }
    }
}

// Leaves out entries and checks which one the error names. A fresh firmware object is made for
// each case, so versions found in one package cannot leak into the next.
TEST_F(FirmwareTest, MissingEntriesAreNamedInOrderCpuMainFrontPanel)
{
    for (const auto& board : boards())
    {
        SCOPED_TRACE(juce::String::toHexString(board.bootID).toStdString());

        struct Case
        {
            bool cpu, main, fp;
        };

        // The cases add one kind at a time: nothing, CPU only, then CPU and main board. The front
        // panel is left out of all three.
        for (const Case c : { Case { false, false, false }, Case { true, false, false }, Case { true, true, false } })
        {
            XDravikFirmware::Ptr firmware = new XDravikFirmware();
            juce::String error;
            const juce::File file = write("package.zip", zipOf(packageFor(board, c.cpu, c.main, c.fp).entries));
            const bool complete = firmware->XisFirmwareIncludeCPUAndMain(board.bootID, file, error);

            std::string expected;
            // The first missing kind decides the text, and a kind the board does not use is
            // skipped. With the CPU alone, 0x6123 is complete because both of its other prefixes
            // are empty, while 0x6122 asks for its main board with literal 452. With CPU and main
            // board, 0x6122 is complete and 0x6121 gets literal 475.
            if (! c.cpu)
                expected = literal(451);
            else if (! c.main && ! board.mainPrefix.empty())
                expected = literal(452);
            else if (! c.fp && ! board.fpPrefix.empty() && ! board.fpOptional)
                expected = literal(475);

            EXPECT_EQ(complete, expected.empty());
            EXPECT_EQ(error.toStdString(), expected);

            if (complete)
            {
                // The optional front panel of 0x6122 may be absent: the load goes on with none.
                ASSERT_TRUE(firmware->XloadFirmwareIncludeCPUAndMain(board.bootID, OrvaneFirmwareType_Dravik,
                                                                     OrvaneDravikFWUpgradeType_CPU, file));
                EXPECT_EQ(firmware->XgetFPFirmwareSize(), 0u);
            }
        }
    }
}

TEST_F(FirmwareTest, PackageChecksFileAndBootIDFirst)
{
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    const juce::File missing = folder.child("missing.zip");
    // The boot ID is a known one here, so the missing file is the sole reason to refuse. The text
    // is literal 450 followed by the full path.
    EXPECT_FALSE(firmware->XisFirmwareIncludeCPUAndMain(0x5020, missing, error));
    EXPECT_EQ(error.toStdString(), literal(450) + missing.getFullPathName().toStdString());

    const juce::File file = write("package.zip", zipOf(packageFor(boards()[0]).entries));
    // The package is a good one for 0x5020, but 0x4000 has no row of entry names. Both the check
    // and the load refuse it, and the check prints the ID in hex.
    EXPECT_FALSE(firmware->XisFirmwareIncludeCPUAndMain(0x4000, file, error));
    EXPECT_EQ(error.toStdString(), literal(453) + "0x4000");
    EXPECT_FALSE(firmware->XloadFirmwareIncludeCPUAndMain(0x4000, OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_CPU, file));
}

TEST_F(FirmwareTest, TheFirstNameWithAKindsPrefixIsThatKindsEntryWithTheVersionUpToTheLastSuffix)
{
    // The two CPU images are given different contents so that the comparison after the load shows
    // which of them was taken.
    const Bytes first = zipOf({ { "cpu", cpuImage(0x5021, "first") } });
    const Bytes second = zipOf({ { "cpu", cpuImage(0x5021, "second") } });
    const juce::File file = write("package.zip", zipOf({
        { "readme.txt", bytesOfText("not an image") },
        { "dravik_unified_v4.2.0.zip", first },
        { "dravik_unified_v4.9.0.zip", second },
        { "dravik_mosk1_v4.3.xfw.xfw", bytesOfText("main 4.3.xfw") },
        { "dravik_mosk1_v4.4.xfw", bytesOfText("main 4.4") },
    }));

    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    ASSERT_TRUE(firmware->XisFirmwareIncludeCPUAndMain(0x5021, file, error));
    // Cutting "4.2.0.zip" at its suffix leaves 4.2.0. The later entry 4.9.0 is ignored although
    // its version is higher.
    EXPECT_EQ(firmware->XgetCpuFirmwareVersion(), "4.2.0");
    // The cut is made at the last ".xfw": "4.3.xfw.xfw" leaves "4.3.xfw". The load then has to
    // find the entry whose full name is "dravik_mosk1_v4.3.xfw.xfw".
    EXPECT_EQ(firmware->XgetMainFirmwareVersion(), "4.3.xfw");
    ASSERT_TRUE(firmware->XloadFirmwareIncludeCPUAndMain(0x5021, OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_CPU, file));
    EXPECT_EQ(imageOf(*firmware), first);
    unsigned int size = 0;
    const unsigned char* main = firmware->XgetMainFirmwareBuffer(size);
    EXPECT_EQ(Bytes(main, main + size), bytesOfText("main 4.3.xfw"));
}

TEST_F(FirmwareTest, AFirstNameWithThePrefixButNotTheSuffixNamesAVersionThePackageLacks)
{
    // The notes come first: their name gives the version, and no entry of that version exists.
    const juce::File file = write("package.zip", zipOf({
        { "dravik_unified_v4.2.0-notes.txt", bytesOfText("not an image") },
        { "dravik_unified_v4.2.0.zip", zipOf({ { "cpu", cpuImage(0x5021) } }) },
        { "dravik_mosk1_v4.3.xfw.bak", bytesOfText("old main") },
        { "dravik_mosk1_v4.3.xfw", bytesOfText("main 4.3") },
    }));

    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    ASSERT_TRUE(firmware->XisFirmwareIncludeCPUAndMain(0x5021, file, error));
    // There is no ".zip" in the rest of this name, so the whole rest becomes the version.
    EXPECT_EQ(firmware->XgetCpuFirmwareVersion(), "4.2.0-notes.txt");
    // Up to the last ".xfw": the backup names the version whose entry follows it.
    EXPECT_EQ(firmware->XgetMainFirmwareVersion(), "4.3");
    // With that version the CPU entry would have to be called
    // "dravik_unified_v4.2.0-notes.txt.zip", which the package does not hold. The check passed all
    // the same, so a caller must look at the result of the load too.
    EXPECT_FALSE(firmware->XloadFirmwareIncludeCPUAndMain(0x5021, OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_CPU, file));
}

/** CPU images that break one rule each, and what a single-image load says about them. */
TEST_F(FirmwareTest, CpuImageChecksInPackagesAndSingleFiles)
{
    const Bytes sound = cpuImage(0x5020);
    Bytes longLength = sound;
    // Bytes 4 to 7 of a CPU image hold a big-endian length. Here it is set to a value the loader
    // must refuse.
    putBE32(longLength, 4, static_cast<juce::uint32>(sound.size() - 7));
    // The checksum in bytes 0 to 3 covers everything from byte 4 on, so it is computed after the
    // length has been changed. Otherwise the image would break two rules and the test could not
    // tell which one was caught.
    putBE32(longLength, 0, crcOf(longLength.data() + 4, longLength.size() - 4));
    // Holds the right checksum in the wrong byte order: a value of 0x11223344 would be stored as
    // 44 33 22 11.
    Bytes littleEndianCrc = sound;
    const juce::uint32 crc = crcOf(sound.data() + 4, sound.size() - 4);
    for (int i = 0; i < 4; ++i)
        littleEndianCrc[static_cast<size_t>(i)] = static_cast<unsigned char>(crc >> (8 * i));
    const Bytes shortImage(sound.begin(), sound.begin() + 9);

    struct Case
    {
        const char* name;
        Bytes image;
        bool loads;
        std::string error;
    };
    // Two of the broken images come with a text of their own. The nine-byte image fails with an
    // empty one, so the result has to be checked as well.
    const std::vector<Case> cases = {
        { "sound", sound, true, "" },
        { "length total-7", longLength, false, "Detected invalid Dravik DSP fimware file!" },
        { "little-endian CRC", littleEndianCrc, false, "Invalid CRC32 checksum" },
        { "9 bytes", shortImage, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loaders expect the CPU image inside a zip, so broken images are zipped correctly and
        // the fault lies in the content alone.
        const Bytes zipped = zipOf({ { "cpu", c.image } });

        XDravikFirmware::Ptr single = new XDravikFirmware();
        juce::String error;
        EXPECT_EQ(single->XloadFirmwareFile(OrvaneFirmwareType_Dravik, write("cpu.zip", zipped), error), c.loads);
        EXPECT_EQ(error.toStdString(), c.error);
        if (c.loads)
        {
            EXPECT_EQ(imageOf(*single), zipped);
            EXPECT_EQ(single->XgetBootIDHi(), 0x50);
            EXPECT_EQ(single->XgetBootIDLo(), 0x20);
        }

        const juce::File package = write("package.zip", zipOf({ { "dravik_unified_v5.0.zip", zipped },
                                                                { "dravik_vint_main_v6.0.xfw", bytesOfText("main") } }));
        XDravikFirmware::Ptr packaged = new XDravikFirmware();
        // The check passes for the broken images as well, since it goes by the entry names. It is
        // the load below that opens the CPU entry and finds the fault.
        ASSERT_TRUE(packaged->XisFirmwareIncludeCPUAndMain(0x5020, package, error));
        EXPECT_EQ(packaged->XloadFirmwareIncludeCPUAndMain(0x5020, OrvaneFirmwareType_Dravik,
                                                           OrvaneDravikFWUpgradeType_CPUAndMainBoard, package),
                  c.loads);
    }

    // A single image that is no zip at all.
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    // The image itself is sound but not zipped, which is enough for a refusal.
    EXPECT_FALSE(firmware->XloadFirmwareFile(OrvaneFirmwareType_Dravik, write("raw.bin", sound), error));
    const juce::File missing = folder.child("gone.zip");
    EXPECT_FALSE(firmware->XloadFirmwareFile(OrvaneFirmwareType_Dravik, missing, error));
    EXPECT_EQ(error.toStdString(), literal(450) + missing.getFullPathName().toStdString());
}

TEST_F(FirmwareTest, BootIDGroupsAcceptEachOthersImages)
{
    struct Case
    {
        juce::uint16 device, image;
        bool accepted;
    };
    // The accepted pairs show three groups: 0x5020 with 0x5021, 0x3022 with 0x6024, and the IDs
    // 0x6120, 0x6122, 0x6123 and 0x6124. An ID outside the groups, such as 0x6125 or 0x1234, takes
    // an image with exactly its own value.
    const std::vector<Case> cases = {
        { 0x5020, 0x5021, true }, { 0x5021, 0x5020, true }, { 0x5020, 0x6120, false },
        { 0x3022, 0x6024, true }, { 0x6024, 0x3022, true }, { 0x3022, 0x5020, false },
        { 0x6122, 0x6124, true }, { 0x6120, 0x6123, true }, { 0x6124, 0x6125, false },
        { 0x6125, 0x6125, true }, { 0x1234, 0x1234, true }, { 0x1234, 0x1235, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::toHexString(c.device).toStdString() + " " + juce::String::toHexString(c.image).toStdString());
        XDravikFirmware::Ptr firmware = new XDravikFirmware();
        juce::String error;
        ASSERT_TRUE(firmware->XloadFirmwareFile(OrvaneFirmwareType_Dravik, write("cpu.zip", zipOf({ { "c", cpuImage(c.image) } })), error));
        EXPECT_EQ(firmware->XvalidateFirmwareData(c.device, 0, error), c.accepted);
        if (! c.accepted)
        {
            // The device's ID comes first and the image's ID second: device 0x5020 with an image
            // for 0x6120 ends in "5020->6120".
            EXPECT_EQ(error.toStdString(), literal(213) + juce::String::toHexString(c.device).toStdString() + "->"
                                               + juce::String::formatted("%2x%2x", c.image >> 8, c.image & 0xFF).toStdString());
        }
    }

    // The high and low bytes are printed "%2x" each: a small byte keeps its blank.
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    ASSERT_TRUE(firmware->XloadFirmwareFile(OrvaneFirmwareType_Dravik, write("cpu.zip", zipOf({ { "c", cpuImage(0x0507) } })), error));
    EXPECT_FALSE(firmware->XvalidateFirmwareData(0x5020, 0, error));
    EXPECT_EQ(error.toStdString(), literal(213) + "5020-> 5 7");
}

TEST(FirmwareVersionGates, NetworkUpgradesNeedTheirVersions)
{
    // An empty version counts as too old. The limit lies between 4.0.9, which is refused, and
    // 4.1.0.
    EXPECT_FALSE(XDravikFirmware::XsupportNewNetworkUpgradeCommand(""));
    EXPECT_FALSE(XDravikFirmware::XsupportNewNetworkUpgradeCommand("4.0.9"));
    EXPECT_TRUE(XDravikFirmware::XsupportNewNetworkUpgradeCommand("4.1.0"));
    EXPECT_TRUE(XDravikFirmware::XsupportNewNetworkUpgradeCommand("4.10.2"));

    struct Case
    {
        juce::uint16 bootID;
        const char* version;
        bool supported;
    };
    // The minimum depends on the board: 0x5020 is refused at 5.9 and accepted at 6.0, while 0x5021
    // is accepted from 4.1. For 0x6120 even 9.9 is not enough.
    for (const auto& c : { Case { 0x5020, "5.9", false }, Case { 0x5020, "6.0", true }, Case { 0x5021, "4.1", true },
                           Case { 0x5021, "4.0", false }, Case { 0x6120, "9.9", false }, Case { 0x6120, "", false } })
        EXPECT_EQ(XDravikFirmware::XsupportNetworkMainBoardUpgrade(c.bootID, c.version), c.supported)
            << std::hex << c.bootID << " " << c.version;
}

TEST_F(FirmwareTest, XfwAndPlainZipAreTakenWhole)
{
    const Bytes xfw = bytesOfText("whole xfw file for the upgrade tool");
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;

    EXPECT_FALSE(firmware->XloadXFWFirmwareFile(OrvaneDravikFWUpgradeType_MainBoard, folder.child("none.xfw"), error));
    EXPECT_TRUE(error.isEmpty());
    // An empty file is read whole too: it is the proxy's upload that refuses an empty image.
    EXPECT_TRUE(firmware->XloadXFWFirmwareFile(OrvaneDravikFWUpgradeType_MainBoard, write("empty.xfw", {}), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(firmware->XgetXfwFirmwareSize(), 0u);
    // The same object loads again after the empty file: the new bytes and the new upgrade type
    // replace the earlier ones.
    ASSERT_TRUE(firmware->XloadXFWFirmwareFile(OrvaneDravikFWUpgradeType_FrontPanelOrIOCard, write("m.xfw", xfw), error));
    unsigned int size = 0;
    const unsigned char* bytes = firmware->XgetXfwFirmwareBuffer(size);
    EXPECT_EQ(Bytes(bytes, bytes + size), xfw);
    EXPECT_EQ(firmware->XgetXfwFirmwareSize(), xfw.size());
    EXPECT_EQ(firmware->XgetDravikFirmwareUpgradeType(), OrvaneDravikFWUpgradeType_FrontPanelOrIOCard);

    const Bytes plain = zipOf({ { "io1.bin", bytesOfText("card one") }, { "io2.bin", bytesOfText("card two") } });
    XDravikFirmware::Ptr zipFirmware = new XDravikFirmware();
    const juce::File missing = folder.child("none.zip");
    EXPECT_FALSE(zipFirmware->XloadDataFromPlainZipFirmwareFile(OrvaneFirmwareType_Quillet, missing,
                                                                OrvaneDravikFWUpgradeType_AllIOCards, error));
    EXPECT_EQ(error.toStdString(), literal(450) + missing.getFullPathName().toStdString());
    // Removes the text of the failed load, because the next load is expected to leave error empty.
    error.clear();
    EXPECT_TRUE(zipFirmware->XloadDataFromPlainZipFirmwareFile(OrvaneFirmwareType_Quillet, write("empty.zip", {}),
                                                               OrvaneDravikFWUpgradeType_AllIOCards, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(imageOf(*zipFirmware).empty());
    ASSERT_TRUE(zipFirmware->XloadDataFromPlainZipFirmwareFile(OrvaneFirmwareType_Quillet, write("io.zip", plain),
                                                               OrvaneDravikFWUpgradeType_AllIOCards, error));
    // The archive is kept packed, with both card entries in it, byte for byte as in the file.
    EXPECT_EQ(imageOf(*zipFirmware), plain);
    EXPECT_EQ(zipFirmware->XgetDravikFirmwareUpgradeType(), OrvaneDravikFWUpgradeType_AllIOCards);
    // The firmware type argument is not taken: the object stays a current-family firmware.
    EXPECT_EQ(zipFirmware->XgetFirmwareType(), OrvaneFirmwareType_Dravik);
}

// A file that exists but cannot be read is a failed load and nothing more: the loaders log
// nothing, and only the plain zip names the failure in its text.
TEST_F(FirmwareTest, LoadersThatCannotReadTheirFileFailWithoutALogLine)
{
    const juce::File file = write("fw.bin", bytesOfText("some firmware bytes"));
    for (const juce::int64 readable : { juce::int64(-1), juce::int64(3) })
    {
        SCOPED_TRACE(readable);
        UnreadableCacheFiles unreadable(readable);
        XDravikFirmware::Ptr firmware = new XDravikFirmware();
        juce::String error;
        // The loads run inside the capture so that a single logged line, from whichever loader,
        // fails the test.
        const auto lines = capturedLog([&] {
            EXPECT_FALSE(firmware->XloadFirmwareFile(OrvaneFirmwareType_Dravik, file, error));
            EXPECT_FALSE(firmware->XloadXFWFirmwareFile(OrvaneDravikFWUpgradeType_MainBoard, file, error));
            // 0x6123 needs nothing but a CPU entry, so no other missing kind can be the reason for
            // the failure.
            EXPECT_FALSE(firmware->XloadFirmwareIncludeCPUAndMain(0x6123, OrvaneFirmwareType_Dravik,
                                                                  OrvaneDravikFWUpgradeType_CPUAndMainBoard, file));
            EXPECT_TRUE(error.isEmpty());
            EXPECT_FALSE(firmware->XloadDataFromPlainZipFirmwareFile(OrvaneFirmwareType_Dravik, file,
                                                                     OrvaneDravikFWUpgradeType_AllIOCards, error));
            EXPECT_EQ(error.toStdString(), "Cannot read fimware file!");

            XOrvaneFirmware::Ptr generic = new XOrvaneFirmware();
            // The plain zip load above left its text here. It has to go, because the generic load
            // is expected to add none.
            error.clear();
            EXPECT_FALSE(generic->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, file, error));
            EXPECT_TRUE(error.isEmpty());
        });
        // The message part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
}
} // namespace
