// Compile and validation of DSP schematics on the DSP fixture library of the tests: chains of
// one-in/one-out gain blocks on the two-core fixture processor, in a project with 200 named
// presets, with third-party control names on the first 1,000 blocks.
#include "DSPFixtureLibrary.h"
#include "SchematicFixtureDevice.h"

#include "compilable/XSchematicContainer.h"
#include "identity/XUniqueName.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using dravik::test::ScopedDSPFixtureLibrary;

constexpr OrvaneObjectID C_source = 1;
constexpr OrvaneObjectID C_gain = 5;
constexpr OrvaneObjectID C_logic = 6;
constexpr OrvaneObjectID C_sink = 8;

struct Engine
{
    Engine() { XregisterEngineObjects(); }
    ScopedDSPFixtureLibrary library;
};

Engine& engine()
{
    static Engine made;
    return made;
}

XDSPCompilableComponent* add(XSchematicContainer& schematic, OrvaneObjectID id, int inGroups, int outGroups)
{
    auto* made = XBaseObject::XcreateObject(id, dynamic_cast<XBaseObject*>(&schematic), nullptr);
    auto* block = dynamic_cast<XDSPCompilableComponent*>(made);
    if (block == nullptr)
    {
        delete made;
        return nullptr;
    }
    block->XsetDSPDeviceType(OrvaneDSPType_Dravik);
    // A name of its own: the container's name checker would otherwise try one generated name
    // after the other for each block.
    static int named = 0;
    block->XsetName("B" + juce::String(++named));
    if (inGroups > 0)
        block->XsetNumberOfInGroup(inGroups);
    if (outGroups > 0)
        block->XsetNumberOfOutGroup(outGroups);
    schematic.XaddChild(block);
    return block;
}

void connect(XDSPCompilableComponent* from, XDSPCompilableComponent* to, int output = 0)
{
    from->XgetOutputPoint(output)->XcreateNewOutputLink(from->XgetComponentID(), output, to->XgetComponentID(), 0);
}

/** A project holding one two-core schematic of chains of blocks, each chain of length blocks
    after a source: gains (two meters each, so at most 1,000 of them within the meter limit of
    2,048) ending in a sink, then logic blocks. */
struct Design
{
    Design(int blocks, int chainLength, int gains = 1000)
    {
        engine();
        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        schematic.reset(dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, project.get(), nullptr)));
        schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, 2);
        schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});

        for (int preset = 0; preset < 200; ++preset)
            project->XsetProjectPresetName(preset, "Preset " + juce::String(preset + 1));

        XUniqueName names;
        unsigned int count = 0;
        int made = 0;

        while (made < blocks)
        {
            auto* source = add(*schematic, C_source, 0, 1);
            XDSPCompilableComponent* previous = source;
            const bool audio = made < gains;
            for (int i = 0; i < chainLength && made < blocks && (made < gains) == audio; ++i, ++made)
            {
                auto* block = add(*schematic, audio ? C_gain : C_logic, 1, 1);
                connect(previous, block, previous == source && ! audio ? 1 : 0);
                if (audio)
                    block->Xset3rdPartyConfig(0, 0, 0, 1, "Gain " + juce::String(made + 1), names, count);
                previous = block;
            }
            if (audio)
                connect(previous, add(*schematic, C_sink, 1, 0));
        }
    }

    std::unique_ptr<XProjectContainer> project;
    std::unique_ptr<XSchematicContainer> schematic;
    dravik::test::XFixtureSchematicDevice device;
};

/** The images of the device, made once as a device design keeps them between compiles. */
struct Images
{
    XDSPDravikNetlist::Ptr netlist { new XDSPDravikNetlist() };
    XDSPDravikPreset::Ptr preset { new XDSPDravikPreset() };
    XDSPDravik3rdPartyControlConfig::Ptr config { new XDSPDravik3rdPartyControlConfig() };

    void prepare()
    {
        // An image is filled once: its write positions start afresh only after a clearing.
        netlist->XclearNetlist();
        netlist->XinitializeNetlistHeader(1, 2);
        preset->XinitializePresetHeader(1);
        // The device design enables the project's presets before it compiles.
        for (int p = 0; p < 200; ++p)
            preset->XenablePreset(static_cast<std::uint16_t>(p), "Preset " + juce::String(p + 1), false);
        config->XinitializeBuffer();
        config->XsetDeviceID(1);
    }
};

void BM_DSPSchematicCompile(benchmark::State& state)
{
    Design design(static_cast<int>(state.range(0)), 1000, std::min(1000, static_cast<int>(state.range(0))));
    Images images;

    for (auto _ : state)
    {
        state.PauseTiming();
        images.prepare();
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        state.ResumeTiming();

        if (! design.schematic->XcompileSchematic(&design.device, images.netlist.get(), images.preset.get(), images.config.get(),
                                                  status, message))
        {
            state.SkipWithError(message.toRawUTF8());
            break;
        }
    }

    state.counters["blocks"] = static_cast<double>(design.schematic->XgetNumberOfChild());
}

void BM_DSPSchematicValidate(benchmark::State& state)
{
    // Chains of 50 blocks: the hop walk follows a chain link by link.
    Design design(static_cast<int>(state.range(0)), 50);

    for (auto _ : state)
    {
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        if (! design.schematic->XvalidateSchematic(&design.device, status, message))
        {
            state.SkipWithError(message.toRawUTF8());
            break;
        }
    }

    state.counters["blocks"] = static_cast<double>(design.schematic->XgetNumberOfChild());
}
} // namespace

BENCHMARK(BM_DSPSchematicCompile)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DSPSchematicValidate)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
