// The preset cache file of a device, of either family, as the proxies read it at start-up;
// and a preset's records alone, as a device sends a segment.
//
// Input: byte 0 chooses the family (bit 0: older family), whether the file is padded with
// empty segments to the size the older family writes (bit 1), and whether the rest is one
// preset's records rather than a file (bit 2); then the bytes.
//
// Properties:
//  - nothing reads outside a segment or the file, whatever they hold;
//  - every preset read has a name and a hash, and walking a current-family preset's
//    records ends, moves forward, and hands out only canonical targets;
//  - what is written to the cache file after reading reads back to the same presets: the
//    same segments' filled bytes and the same hashes.
#include "FuzzSupport.h"

#include "image/XDSPDravikPreset.h"
#include "image/XDSPPellanorPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

namespace
{
constexpr unsigned long long C_deviceID = 0x0011223344556677ull;

std::vector<juce::String> walk(XDSPDravikPreset& presets, std::uint16_t id)
{
    std::vector<juce::String> targets;
    XDSPOrvaneParameterID param;
    param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    unsigned int index = 0;
    int value = 0;
    for (int guard = 0; guard < (1 << 20); ++guard)
    {
        const unsigned int before = index;
        if (!presets.XobtainParamIDAndDateFromBuffer(id, index, param, value))
            break;
        DRAVIK_FUZZ_CHECK(index > before, "the record walk moves forward");
        DRAVIK_FUZZ_CHECK(param.XgetProtocolTargetString()
                              == XDSPOrvaneParameterID::XgenerateProtocolTargetString(
                                  param.XgetDravikProcessorType(), param.XgetModuleDefinitionName(),
                                  param.XgetModulePermID(), param.XgetDSPModType(), param.XgetDSPChannelID(),
                                  param.XgetDSPAuxID(), param.XgetDSPParamID()),
                          "a record's identity carries the canonical target");
        targets.push_back(param.XgetProtocolTargetString() + "=" + juce::String(value));
    }
    return targets;
}

/** Name, hash and filled bytes of every preset. */
std::vector<std::string> contents(XDSPOrvanePreset& presets)
{
    std::vector<std::string> all;
    for (unsigned int id = 0; id < presets.XgetMaxNumberOfSystemPreset(); ++id)
    {
        unsigned int length = 0;
        const unsigned char* segment = presets.XgetFilledPresetBuffer(static_cast<std::uint16_t>(id), length);
        if (segment == nullptr || !presets.XhasPreset(static_cast<std::uint16_t>(id)))
        {
            all.emplace_back();
            continue;
        }
        DRAVIK_FUZZ_CHECK(length <= static_cast<unsigned int>(presets.XgetSegmentSize()),
                          "a preset's filled bytes lie in its segment");
        all.push_back(presets.XgetPresetName(static_cast<std::uint16_t>(id)).toStdString() + "|"
                      + presets.XgetHash(static_cast<std::uint16_t>(id)).toStdString() + "|"
                      + std::string(reinterpret_cast<const char*>(segment), length));
    }
    return all;
}

template <class Family>
void throughCacheFile(const std::string& file, bool pad)
{
    Family presets;
    presets.XinitializePresetHeader(C_deviceID);
    std::string bytes = file;
    const size_t full = static_cast<size_t>(presets.XgetMaxNumberOfSystemPreset()) * XDSPOrvanePreset::C_pellanorSegmentSize;
    if (pad && bytes.size() < full)
        bytes.resize(full, '\xff');
    dravik::fuzz::writeFile(presets.XgetCacheFile().getFullPathName().toStdString(), bytes);
    DRAVIK_FUZZ_CHECK(presets.XloadFromCacheFile(), "an existing cache file is read");

    if constexpr (std::is_same_v<Family, XDSPDravikPreset>)
        for (unsigned int id = 0; id < presets.XgetMaxNumberOfSystemPreset(); ++id)
            walk(presets, static_cast<std::uint16_t>(id));
    else
        for (unsigned int id = 0; id < presets.XgetMaxNumberOfSystemPreset(); ++id)
            for (unsigned int slot = 0; slot < 64; ++slot)
            {
                int value = 0;
                presets.XgetPresetDataValue(static_cast<std::uint16_t>(id), slot, value);
            }

    presets.XgenerateAllHash();
    const std::vector<std::string> first = contents(presets);
    DRAVIK_FUZZ_CHECK(presets.XwriteToCacheFile(), "the presets are cached");
    Family reloaded;
    reloaded.XinitializePresetHeader(C_deviceID);
    DRAVIK_FUZZ_CHECK(reloaded.XloadFromCacheFile(), "the cache file is read again");
    reloaded.XgenerateAllHash();
    DRAVIK_FUZZ_CHECK(contents(reloaded) == first, "the cached presets read back as they were");
    presets.XgetCacheFile().deleteFile();
}

void recordsAlone(const std::string& records)
{
    XDSPDravikPreset presets;
    presets.XinitializePresetHeader(C_deviceID);
    if (!presets.XenablePreset(0, "Segment", false))
        return;
    unsigned int size = 0;
    unsigned char* segment = presets.XgetEntirePresetBuffer(0, size);
    const size_t taken = std::min<size_t>(records.size(), XDSPDravikPreset::C_recordSpace);
    std::memcpy(segment + XDSPDravikPreset::C_headerSize, records.data(), taken);
    if (presets.XupdatePresetDataSize(0, static_cast<int>(taken)))
        walk(presets, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 256 * 1024)
        return 0;
    dravik::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const std::string bytes = input.rest();
    if ((mode & 4) != 0)
        recordsAlone(bytes);
    else if ((mode & 1) != 0)
        throughCacheFile<XDSPPellanorPreset>(bytes, (mode & 2) != 0);
    else
        throughCacheFile<XDSPDravikPreset>(bytes, false);
    return 0;
}
