/*
 * Answers the simulated device's DSP requests out of what earlier requests brought. respond() is
 * the one entry for requests: a load-begin marks how much payload the device has gathered so far,
 * the matching load-end takes what came after that mark, and a read-begin hands the kept image to
 * the device to serve. The payload segments themselves are left to the device, so a load works
 * only as begin, data, end. One mutex guards the state, since requests arrive on the device's
 * thread while a test calls the accessors.
 */
#pragma once
// An older-family DSP processor that keeps what it is loaded with, for the simulated Pellanor
// device: the netlist, schematic and third-party configuration images with the sizes and hashes
// it is told, each preset as its segment (state, name and hash are read from the segment as the
// processor reads them), and the preset mask. It serves all of them back to reads and reports
// them in its information replies, so a proxy can deploy a design and verify it as on a real
// processor. A preset is held from its load until a mask disables it.
#include "PellanorDeviceSim.h"
#include "PellanorServiceTestSupport.h"

#include "image/XDSPPellanorPreset.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorCPUMessage.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace dravik::test
{
class PellanorDSPPeer
{
public:
    // Bounds the stored masks and the tables of the preset info reply: numbers 0 to 69 are
    // reported.
    static constexpr int C_presetCount = 70;

    // Keeps only a reference, so the device must outlive the peer. Nothing is registered here: the
    // caller has to route the device's requests to respond().
    explicit PellanorDSPPeer(PellanorDeviceSim& device) : sim(device) {}

    /** Serves every request on the device's thread; nullopt leaves it to the device's default. */
    std::optional<std::vector<uint8_t>> respond(const PellanorFrame& request)
    {
        // A copy, because the request is const and the message classes are given a pointer to
        // writable bytes.
        auto bytes = request.bytes;
        uint16_t offset = 0;
        const auto size = static_cast<uint32_t>(bytes.size());
        switch (request.command)
        {
            case PellanorCPU_NetlistInfoRequest:
            {
                // held() copies the record and lets go of the lock before the reply is built.
                // Until a load-info command has come, the reply carries size 0xFFFFFFFF and an
                // empty hash.
                const auto info = held(netlistInfo);
                return replyOf<XPellanorCPUNetlistInfoMessage>(sim, request, [&](auto& m) { m.XloadNetlistInfo(info.size, info.hash); });
            }
            case PellanorCPU_SchematicInfoRequest:
            {
                const auto info = held(schematicInfo);
                return replyOf<XPellanorCPUSchematicInfoMessage>(sim, request,
                                                                  [&](auto& m) { m.XloadSchematicInfo(info.size, info.hash); });
            }
            case PellanorCPU_LoadNetlistInfo:
            {
                XPellanorCPUNetlistInfoMessage told;
                told.XinitializeMessage(offset, bytes.data(), size);
                Info info;
                told.XreadNetlistInfo(info.size, info.hash);
                keep(netlistInfo, info);
                return std::nullopt;
            }
            case PellanorCPU_LoadSchematicInfo:
            {
                XPellanorCPUSchematicInfoMessage told;
                told.XinitializeMessage(offset, bytes.data(), size);
                Info info;
                told.XreadSchematicInfo(info.size, info.hash);
                keep(schematicInfo, info);
                return std::nullopt;
            }
            case PellanorCPU_NetlistLoadBegin:
            case PellanorCPU_SchematicLoadBegin:
            case PellanorCPU_3rdPartyConfigLoadBegin:
            case PellanorCPU_PresetLoadBegin:
            {
                const std::lock_guard<std::mutex> guard(lock);
                // Only the preset's load-end reads this number, but each kind of begin overwrites
                // it, so a preset transfer has to end before another load begins.
                loading = request.preset;
                // The device's record of a data command runs on over several transfers, so its
                // present length marks where this one starts.
                marks[request.command] = sim.loaded(dataOf(request.command)).size();
                return std::nullopt;
            }
            case PellanorCPU_NetlistLoadEnd: store(PellanorCPU_NetlistLoadBegin, netlist); return std::nullopt;
            case PellanorCPU_SchematicLoadEnd: store(PellanorCPU_SchematicLoadBegin, schematic); return std::nullopt;
            case PellanorCPU_3rdPartyConfigLoadEnd: store(PellanorCPU_3rdPartyConfigLoadBegin, config); return std::nullopt;
            case PellanorCPU_PresetLoadEnd:
            {
                std::vector<uint8_t> segment;
                store(PellanorCPU_PresetLoadBegin, segment);
                // Locked only after store(), which takes the same non-recursive mutex itself; a
                // guard over the whole case would deadlock.
                const std::lock_guard<std::mutex> guard(lock);
                // Loading a number again replaces its segment, while the list below gains a second
                // entry for it.
                presets[loading] = segment;
                loadedPresets.push_back(loading);
                return std::nullopt;
            }
            case PellanorCPU_LoadPresetEnableMask:
            {
                // Byte n of the body is preset n: 0 enabled, 0xFF empty.
                const auto body = request.body();
                const std::lock_guard<std::mutex> guard(lock);
                // A body longer than 70 bytes is cut. A shorter one is kept as it is and leaves
                // the presets past its end alone: { 0, 0xFF, 0 } removes preset 1 at most.
                masks.emplace_back(body.begin(), body.begin() + std::min<size_t>(body.size(), C_presetCount));
                for (size_t n = 0; n < masks.back().size(); ++n)
                    if (masks.back()[n] == 0xFF)
                        presets.erase(static_cast<uint16_t>(n));
                return std::nullopt;
            }
            case PellanorCPU_PresetInfoRequest: return presetInfo(request);
            // The image is in place before the device answers the begin, so the first data read
            // already finds it.
            case PellanorCPU_NetlistReadBegin: serve(PellanorCPU_NetlistReadData, held(netlist)); return std::nullopt;
            case PellanorCPU_SchematicReadBegin: serve(PellanorCPU_SchematicReadData, held(schematic)); return std::nullopt;
            case PellanorCPU_3rdPartyConfigReadBegin: serve(PellanorCPU_3rdPartyConfigReadData, held(config)); return std::nullopt;
            case PellanorCPU_PresetReadBegin:
            {
                // Stays empty for a preset that is not held; the reader then gets nothing but
                // blank memory.
                std::vector<uint8_t> segment;
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    const auto found = presets.find(request.preset);
                    if (found != presets.end())
                        segment = found->second;
                }
                serve(PellanorCPU_PresetReadData, segment);
                return std::nullopt;
            }
            default: return std::nullopt;
        }
    }

    /** The presets loaded since the last call, in order. */
    std::vector<uint16_t> takeLoadedPresets()
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Copied and cleared under one lock, so a load that ends between the two steps cannot drop
        // out unreported.
        auto out = loadedPresets;
        loadedPresets.clear();
        return out;
    }
    std::set<uint16_t> heldPresets()
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::set<uint16_t> out;
        for (const auto& [number, segment] : presets)
            out.insert(number);
        return out;
    }
    // Empty for a preset that is not held and for a segment too short to contain the whole name
    // field.
    juce::String presetName(uint16_t preset)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = presets.find(preset);
        if (found == presets.end() || found->second.size() < XDSPPellanorPreset::C_nameOffset + XDSPPellanorPreset::C_nameSize)
            return {};
        const char* name = reinterpret_cast<const char*>(found->second.data() + XDSPPellanorPreset::C_nameOffset);
        // A name that fills its field has no terminating zero, hence the bounded length.
        return juce::String(name, strnlen(name, XDSPPellanorPreset::C_nameSize));
    }
    // The whole history, oldest first; reading it does not clear it.
    std::vector<std::vector<uint8_t>> masksSeen()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return masks;
    }
    juce::String netlistHash()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return netlistInfo.hash;
    }

private:
    struct Info
    {
        uint32_t size = 0xFFFFFFFFu;
        juce::String hash;
    };

    // The preset's begin is served by the default, so a further kind of load needs a case of its
    // own or it would read preset data.
    static uint16_t dataOf(uint16_t begin)
    {
        switch (begin)
        {
            case PellanorCPU_NetlistLoadBegin: return PellanorCPU_NetlistLoadData;
            case PellanorCPU_SchematicLoadBegin: return PellanorCPU_SchematicLoadData;
            case PellanorCPU_3rdPartyConfigLoadBegin: return PellanorCPU_3rdPartyConfigLoadData;
            default: return PellanorCPU_PresetLoadData;
        }
    }
    // The returned copy is made before the guard is released. Must not be called with the lock
    // held.
    template <class T>
    T held(const T& what)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return what;
    }
    void keep(Info& into, const Info& info)
    {
        const std::lock_guard<std::mutex> guard(lock);
        into = info;
    }
    /** What the transfer that the begin command opened carried. */
    void store(uint16_t begin, std::vector<uint8_t>& into)
    {
        auto all = sim.loaded(dataOf(begin));
        const std::lock_guard<std::mutex> guard(lock);
        // With a mark of 3000 and a record of 5000 bytes, the last 2000 are this transfer. The
        // minimum keeps the erase inside a record that became shorter after the begin, and an end
        // without a begin finds mark 0 and takes everything.
        all.erase(all.begin(), all.begin() + static_cast<long>(std::min(marks[begin], all.size())));
        into = all;
    }
    /** Reads get the image followed by the processor's blank memory, as far as a reader asks. */
    void serve(uint16_t readData, std::vector<uint8_t> image)
    {
        // Pads the by-value copy, not the kept image: 2000 bytes are served as 133072.
        image.resize(image.size() + C_blankMemory, 0);
        sim.setReadImage(readData, std::move(image));
    }
    std::vector<uint8_t> presetInfo(const PellanorFrame& request)
    {
        uint8_t states[C_presetCount];
        juce::String names[C_presetCount], hashes[C_presetCount];
        // A preset that is not held keeps this state, with an empty name and hash.
        std::fill(std::begin(states), std::end(states), uint8_t { 0xFF });
        {
            const std::lock_guard<std::mutex> guard(lock);
            for (const auto& [number, segment] : presets)
            {
                // The number indexes the tables, so 70 and above must be skipped. A segment that
                // ends before its hash field does is reported as if it were not held.
                if (number >= C_presetCount || segment.size() < XDSPPellanorPreset::C_hashOffset + XDSPPellanorPreset::C_hashSize)
                    continue;
                states[number] = segment[0];
                const auto* text = reinterpret_cast<const char*>(segment.data());
                names[number] = juce::String(text + XDSPPellanorPreset::C_nameOffset,
                                             strnlen(text + XDSPPellanorPreset::C_nameOffset, XDSPPellanorPreset::C_nameSize));
                hashes[number] = juce::String(text + XDSPPellanorPreset::C_hashOffset,
                                              strnlen(text + XDSPPellanorPreset::C_hashOffset, XDSPPellanorPreset::C_hashSize));
            }
        }
        return replyOf<XPellanorCPUPresetInfoMultiResponseMessage>(
            sim, request, [&](auto& m) { m.XloadPresetInfo(request.preset, states, names, hashes); });
    }

    static constexpr size_t C_blankMemory = 131072;
    PellanorDeviceSim& sim;
    // Guards the members below it. The helpers store(), keep() and held() lock it themselves.
    std::mutex lock;
    Info netlistInfo;
    Info schematicInfo;
    std::vector<uint8_t> netlist;
    std::vector<uint8_t> schematic;
    std::vector<uint8_t> config;
    std::map<uint16_t, std::vector<uint8_t>> presets;
    std::vector<uint16_t> loadedPresets;
    std::vector<std::vector<uint8_t>> masks;
    // Length of the device's payload record at the start of a transfer, by load-begin command.
    std::map<uint16_t, size_t> marks;
    uint16_t loading = 0;
};
} // namespace dravik::test
