// Loading and saving the control schematic the engine reads on every restart, on generated
// schematics of numeric blocks in a chain (three points and two links per block), as this
// program writes them.
#include "ChainSchematic.h"

#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{
using namespace dravik::schematic;

/** The folder of the files and one saved schematic per size, made once. */
struct Files
{
    juce::TemporaryFile folder { "ControlSchematicBench" };
    std::map<int, juce::File> bySize;

    Files()
    {
        folder.getFile().createDirectory();
        // A save writes its temporary file in the settings folder.
        XSystemSetting::XgetInstance()->m_settingsFolder = folder.getFile().getFullPathName();
    }
    ~Files() { folder.getFile().deleteRecursively(); }

    const juce::File& schematicOf(int blocks)
    {
        auto found = bySize.find(blocks);
        if (found != bySize.end())
            return found->second;

        const juce::File file = folder.getFile().getChildFile("Schematic" + juce::String(blocks) + ".xml");
        juce::String hash;
        makeChainSchematic(blocks)->XsaveControlSchematicXML(file, hash, true);
        return bySize.emplace(blocks, file).first->second;
    }
};

Files& files()
{
    static ScopedControlEngineObjects engine;
    static Files made;
    return made;
}

void BM_ControlSchematicLoad(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    const juce::File& file = files().schematicOf(blocks);

    for (auto _ : state)
    {
        auto schematic = makeSchematic();
        if (! schematic->XloadControlSchematicXML(file) || schematic->XgetNumberOfChild() != blocks)
            state.SkipWithError("the schematic did not load");
        state.PauseTiming();
        schematic.reset();
        state.ResumeTiming();
    }

    state.SetItemsProcessed(state.iterations() * blocks);
}

// The share of a load that is the file's check and parse (libxml2, then JUCE's parser).
void BM_ControlSchematicParse(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    const juce::File& file = files().schematicOf(blocks);

    for (auto _ : state)
    {
        juce::String error;
        auto root = XXMLUtility::XparseXMLFile(file, XControlSchematicContainer::C_maxFileSize, error);
        if (root == nullptr)
            state.SkipWithError("the file did not parse");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }

    state.SetItemsProcessed(state.iterations() * blocks);
}

// The share of the parse that is libxml2's check of the bytes.
void BM_ControlSchematicWellFormed(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    juce::MemoryBlock bytes;
    files().schematicOf(blocks).loadFileAsData(bytes);

    for (auto _ : state)
    {
        juce::String error;
        if (! XXMLUtility::XisWellFormedXML(bytes.getData(), bytes.getSize(), error))
            state.SkipWithError("the file is not well-formed");
    }

    state.SetItemsProcessed(state.iterations() * blocks);
}

void BM_ControlSchematicSave(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    const juce::File& source = files().schematicOf(blocks);
    auto schematic = makeSchematic();
    schematic->XloadControlSchematicXML(source);
    const juce::File target = files().folder.getFile().getChildFile("Saved.xml");

    for (auto _ : state)
    {
        juce::String hash;
        if (! schematic->XsaveControlSchematicXML(target, hash, true))
            state.SkipWithError("the schematic was not saved");
    }

    state.SetItemsProcessed(state.iterations() * blocks);
    state.counters["bytes"] = static_cast<double>(target.getSize());
}
} // namespace

BENCHMARK(BM_ControlSchematicLoad)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControlSchematicParse)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControlSchematicWellFormed)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControlSchematicSave)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
