#pragma once
// Platform firmware of the board with boot ID 0x5021 as the design software loads it: a package
// holding the zipped CPU image and the main-board image of a version.
#include "upgrade/UpgradeFixture.h"

#include "image/XDravikFirmware.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace dravik::test
{
inline bool zipEntries(const juce::File& target, const std::vector<std::pair<juce::String, upgradetest::Bytes>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9, name, juce::Time::getCurrentTime());
    target.deleteFile();
    juce::FileOutputStream out(target);
    return out.openedOk() && builder.writeToStream(out, nullptr);
}

/** The package file in the folder: the CPU image (CRC-32 of everything behind it, the length
    behind the length field, the boot ID, a payload), zipped, and the main-board image. */
inline juce::File firmwarePackage(const juce::File& folder, const upgradetest::Bytes& mainBoard, const juce::String& mainVersion)
{
    upgradetest::Bytes cpu = { 0, 0, 0, 0, 0, 0, 0, 0, 0x50, 0x21, 1, 2, 3, 4, 5, 6 };
    const auto length = static_cast<std::uint32_t>(cpu.size() - 8);
    for (int i = 0; i < 4; ++i)
        cpu[static_cast<size_t>(4 + i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    const auto crc = static_cast<std::uint32_t>(::crc32(0, cpu.data() + 4, static_cast<uInt>(cpu.size() - 4)));
    for (int i = 0; i < 4; ++i)
        cpu[static_cast<size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));

    const juce::File cpuZip = folder.getChildFile("cpu.zip");
    EXPECT_TRUE(zipEntries(cpuZip, { { "image.bin", cpu } }));
    juce::MemoryBlock zippedCpu;
    EXPECT_TRUE(cpuZip.loadFileAsData(zippedCpu));
    const auto* begin = static_cast<const std::uint8_t*>(zippedCpu.getData());
    const juce::File package = folder.getChildFile("package.zip");
    EXPECT_TRUE(zipEntries(package, { { "dravik_unified_v4.11.0.zip", upgradetest::Bytes(begin, begin + zippedCpu.getSize()) },
                                      { "dravik_mosk1_v" + mainVersion + ".xfw", mainBoard } }));
    return package;
}

/** The package loaded for an upgrade of the type. */
inline XDravikFirmware::Ptr loadedPlatformFirmware(const juce::File& folder, const upgradetest::Bytes& mainBoard,
                                             const juce::String& mainVersion, OrvaneDravikFWUpgradeType type)
{
    const juce::File package = firmwarePackage(folder, mainBoard, mainVersion);
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    EXPECT_TRUE(firmware->XisFirmwareIncludeCPUAndMain(0x5021, package, error)) << error;
    EXPECT_TRUE(firmware->XloadFirmwareIncludeCPUAndMain(0x5021, OrvaneFirmwareType_Dravik, type, package));
    return firmware;
}
} // namespace dravik::test
