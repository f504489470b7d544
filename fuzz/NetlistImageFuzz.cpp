// A netlist image of a current-family device as it arrives: installed from memory, received
// into the buffer with a filled length of the sender's choosing, or as records alone in the
// parameter-target area.
//
// Input: byte 0 chooses the way in (bits 0-1) and the number of cores (bit 2: two), then the
// image's bytes (for the received way, four bytes of filled length first).
//
// Properties:
//  - nothing reads outside the image's buffer, whatever it holds;
//  - the module counts stay within what the cores can hold, and every module the image
//    lists maps to a dynamic ID;
//  - the walk over the parameter records ends, moves forward with every record, and hands
//    out only identities whose target is the canonical form of their fields;
//  - an image written to its cache file is read back with the same filled bytes and the same
//    records.
#include "FuzzSupport.h"

#include "image/XDSPDravikNetlist.h"
#include "image/XImageCacheFile.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr unsigned long long C_deviceID = 0x0011223344556677ull;

struct Record
{
    juce::String target;
    int value;
    bool operator==(const Record& other) const { return target == other.target && value == other.value; }
};

std::vector<Record> records(XDSPDravikNetlist& netlist)
{
    std::vector<Record> found;
    XDSPOrvaneParameterID param;
    param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    unsigned int index = 0;
    int value = 0;
    for (int guard = 0; guard < (1 << 20); ++guard)
    {
        const unsigned int before = index;
        if (!netlist.XobtainParamIDAndValueFromBuffer(index, param, value))
            break;
        DRAVIK_FUZZ_CHECK(index > before, "the record walk moves forward");
        DRAVIK_FUZZ_CHECK(param.XgetProtocolTargetString()
                              == XDSPOrvaneParameterID::XgenerateProtocolTargetString(
                                  param.XgetDravikProcessorType(), param.XgetModuleDefinitionName(),
                                  param.XgetModulePermID(), param.XgetDSPModType(), param.XgetDSPChannelID(),
                                  param.XgetDSPAuxID(), param.XgetDSPParamID()),
                          "a record's identity carries the canonical target");
        DRAVIK_FUZZ_CHECK(param.XgetDevicePhysicalID() == C_deviceID, "a record's identity belongs to the device");
        found.push_back({ param.XgetProtocolTargetString(), value });
    }
    return found;
}

void checkModules(XDSPDravikNetlist& netlist, unsigned int cores)
{
    DRAVIK_FUZZ_CHECK(netlist.XgetTotalNumberOfModules() <= XDSPDravikNetlist::C_maxModulesPerCore * cores,
                      "the module count is within the cores' room");
    unsigned int size = 0;
    const unsigned char* buffer = netlist.XgetEntireNetlistBuffer(size);
    const unsigned int modules = netlist.XgetTotalNumberOfModules();
    const unsigned int listAt = XDSPDravikNetlist::C_maxCores * XDSPDravikNetlist::C_sectionSize;
    for (unsigned int i = 0; i < modules && listAt + 2 * i + 2 <= size; ++i)
    {
        const auto permID = XImageCacheFile::XgetBigEndian16(buffer + listAt + 2 * i);
        std::uint16_t dynamicID = 0;
        DRAVIK_FUZZ_CHECK(netlist.XgetDynamicModuleID(permID, dynamicID), "a listed module maps to a dynamic ID");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const unsigned int cores = (mode & 4) != 0 ? 2 : 1;

    XDSPDravikNetlist::Ptr netlist(new XDSPDravikNetlist());
    netlist->XinitializeNetlistHeader(C_deviceID, cores);
    unsigned int bufferSize = 0;
    unsigned char* buffer = netlist->XgetEntireNetlistBuffer(bufferSize);
    const unsigned int areaStart = XDSPDravikNetlist::C_maxCores * XDSPDravikNetlist::C_sectionSize + XDSPDravikNetlist::C_targetAreaStart;

    switch (mode & 3)
    {
        case 0:
        {
            const std::string image = input.rest();
            netlist->XloadFromMemoryBuffer(reinterpret_cast<const unsigned char*>(image.data()), static_cast<int>(image.size()));
            break;
        }
        case 1:
        {
            const std::string lengthBytes = input.bytes(4);
            uint32_t filled = 0;
            for (char c : lengthBytes)
                filled = filled << 8 | static_cast<uint8_t>(c);
            const std::string image = input.bytes(bufferSize);
            std::memcpy(buffer, image.data(), image.size());
            netlist->XUpdateCacheFromBuffer(filled);
            break;
        }
        default:
        {
            const std::string area = input.bytes(XDSPDravikNetlist::C_targetAreaSize);
            std::memcpy(buffer + areaStart, area.data(), area.size());
            netlist->XUpdateCacheFromBuffer(areaStart + static_cast<unsigned int>(area.size()));
            break;
        }
    }

    unsigned int filledSize = 0;
    netlist->XgetFilledNetlistBuffer(filledSize);
    DRAVIK_FUZZ_CHECK(filledSize <= bufferSize, "the filled length stays within the buffer");
    checkModules(*netlist, cores);
    const std::vector<Record> walked = records(*netlist);

    // Through the cache file.
    if (filledSize > 0)
    {
        DRAVIK_FUZZ_CHECK(netlist->XwriteToCacheFile(), "an image with content is cached");
        XDSPDravikNetlist::Ptr reloaded(new XDSPDravikNetlist());
        reloaded->XinitializeNetlistHeader(C_deviceID, cores);
        const bool loaded = reloaded->XloadFromCacheFile();
        DRAVIK_FUZZ_CHECK(loaded == (filledSize >= XDSPDravikNetlist::C_maxCores * XDSPDravikNetlist::C_sectionSize),
                          "a cached image of at least the core sections loads");
        if (loaded)
        {
            unsigned int again = 0;
            const unsigned char* bytes = reloaded->XgetFilledNetlistBuffer(again);
            unsigned int firstSize = 0;
            const unsigned char* first = netlist->XgetFilledNetlistBuffer(firstSize);
            DRAVIK_FUZZ_CHECK(again == firstSize && std::memcmp(bytes, first, again) == 0,
                              "the cached image reads back byte for byte");
            DRAVIK_FUZZ_CHECK(records(*reloaded) == walked, "the cached image has the same records");
        }
        netlist->XgetCacheFile().deleteFile();
    }
    return 0;
}
