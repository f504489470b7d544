// Loading and saving a large project file ("Project.xml"): system components wired by cables,
// 200 presets, schedules and a control schematic of thousands of blocks, made and saved by the
// program's own classes; beside them the floors a load and a save are measured against, a plain
// JUCE parse of the same file and a write of its bytes.
#include "ChainSchematic.h"

#include "definitions/XSystemComponentDefinition.h"
#include "project/XProjectContainer.h"
#include "project/XSystemComponent.h"
#include "setting/XSystemSetting.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{
using namespace dravik::schematic;

constexpr OrvaneObjectID C_projectID = 130001;
constexpr OrvaneObjectID C_stageBoxID = 75000;
constexpr OrvaneObjectID C_scheduleID = 78103;

/** The content of one size; the presets stay at 200, all the IDs a project has. */
struct Content
{
    int components;
    int schedules;
    int blocks;
};

Content contentOf(int scale)
{
    return { 500 * scale, 1000 * scale, 5000 * scale };
}

/** Boxes with two network-audio inputs and one output, cabled in a chain: each output feeds the
    first input of the next box and the second input of the box after that. */
bool addWiredComponents(XProjectContainer& project, int count)
{
    std::vector<XSystemComponent*> boxes;
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(C_stageBoxID, &project, nullptr));
        auto* box = dynamic_cast<XSystemComponent*>(object.get());
        if (box == nullptr || ! box->XreConstructIOPointsFromDefinition() || box->XgetNumberOfInputConnection() != 2)
            return false;
        object.release();
        box->XsetName("Stage box " + juce::String(i + 1));
        box->XsetComponentSizeAndPosition(40 + 300 * (i % 20), 40 + 200 * (i / 20), 250, 120);
        project.XaddChild(box);
        boxes.push_back(box);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t step = 1; step <= 2 && i + step < boxes.size(); ++step)
            if (boxes[i]->XgetOutputPoint(0)->XcreateNewOutputLink(boxes[i]->XgetComponentID(), 0, boxes[i + step]->XgetComponentID(),
                                                                   static_cast<int>(step) - 1)
                == nullptr)
                return false;
    return true;
}

bool addPresetsAndSchedules(XProjectContainer& project, int schedules)
{
    auto* presets = dynamic_cast<XProjectPresetContainer*>(project.XgetProjectPresetContainer());
    auto* list = project.XgetProjectScheduleContainer();
    if (presets == nullptr || list == nullptr)
        return false;
    for (int id = 0; id < XProjectContainer::C_maxPresets; ++id)
        if (! presets->XaddProjectPresetData(static_cast<unsigned short>(id), "Preset " + juce::String(id + 1), id % 2 == 0))
            return false;

    const juce::Time start(2026, 0, 5, 7, 30);
    for (int i = 0; i < schedules; ++i)
    {
        std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(C_scheduleID, list, nullptr));
        auto* entry = dynamic_cast<XProjectScheduleComponent*>(object.get());
        if (entry == nullptr)
            return false;
        object.release();
        entry->XsetName("Schedule " + juce::String(i + 1));
        entry->XsetPresetID(static_cast<unsigned short>(i % XProjectContainer::C_maxPresets));
        entry->XsetDateTime(start + juce::RelativeTime::minutes(15.0 * i));
        entry->XsetRecurringType(static_cast<OrvaneScheduleRecurringType>(i % 5));
        entry->XsetEndDateTime(start + juce::RelativeTime::days(30.0 + i % 60));
        list->XaddChild(entry);
    }
    return true;
}

/** The folder of the files (also the settings folder, where a save writes its temporary file) and
    one saved project per scale, made once. */
struct Files
{
    juce::TemporaryFile folder { "ProjectFileBench" };
    std::map<int, juce::File> byScale;
    std::unique_ptr<XObjectDefinition> stageBox;

    Files()
    {
        folder.getFile().createDirectory();
        XSystemSetting::XgetInstance()->m_settingsFolder = folder.getFile().getFullPathName();
        auto definition = std::make_unique<XSystemComponentDefinition>();
        const auto element = juce::parseXML("<DEFINITION ID=\"" + juce::String(C_stageBoxID)
                                            + "\" NAME=\"Stage box\" DESC=\"Stage box\"><IO G_0_T_2_IN=\"2\" G_0_T_2_OUT=\"1\"/></DEFINITION>");
        definition->XloadXML(element.get());
        definition->XsetDefinitionID(static_cast<unsigned int>(C_stageBoxID));
        XDefinitionLibraryManager::XgetInstance()
            ->XgetLibrary(OrvaneDefintionLibraryType_SystemComponent)
            ->XreplaceDefinition(static_cast<unsigned int>(C_stageBoxID), definition.release());
    }
    ~Files() { folder.getFile().deleteRecursively(); }

    /** Null when the project could not be made or saved. */
    const juce::File* projectOf(int scale)
    {
        auto found = byScale.find(scale);
        if (found != byScale.end())
            return &found->second;

        const Content content = contentOf(scale);
        auto project = makeProject();
        if (project == nullptr || ! addWiredComponents(*project, content.components)
            || ! addPresetsAndSchedules(*project, content.schedules)
            || ! fillChainSchematic(project->XgetProjectControlSchematic(), content.blocks))
            return nullptr;
        project->XsetName("Bench hall");

        const juce::File file = folder.getFile().getChildFile("Project" + juce::String(scale) + ".xml");
        if (! project->XsaveProjectXML(file))
            return nullptr;
        return &byScale.emplace(scale, file).first->second;
    }

    static std::unique_ptr<XProjectContainer> makeProject()
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(C_projectID, nullptr, nullptr));
        auto* project = dynamic_cast<XProjectContainer*>(made.get());
        if (project == nullptr)
            return nullptr;
        made.release();
        return std::unique_ptr<XProjectContainer>(project);
    }
};

Files& files()
{
    static ScopedControlEngineObjects engine;
    static Files made;
    return made;
}

/** The project of the benchmark's scale, or null with the benchmark skipped. */
const juce::File* projectFor(benchmark::State& state)
{
    const juce::File* file = files().projectOf(static_cast<int>(state.range(0)));
    if (file == nullptr)
        state.SkipWithError("the project could not be made");
    else
        state.counters["bytes"] = static_cast<double>(file->getSize());
    return file;
}

void BM_ProjectLoad(benchmark::State& state)
{
    const juce::File* file = projectFor(state);
    if (file == nullptr)
        return;
    const Content content = contentOf(static_cast<int>(state.range(0)));

    for (auto _ : state)
    {
        auto project = Files::makeProject();
        juce::String message;
        if (! project->XloadProjectXML(file->getFullPathName(), message) || project->XgetNumberOfChild() != content.components
            || project->XgetProjectScheduleContainer()->XgetNumberOfChild() != content.schedules
            || project->XgetProjectControlSchematic()->XgetNumberOfChild() != content.blocks)
            state.SkipWithError("the project did not load whole");
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}

// The floor of a load: JUCE's parser alone on the same file.
void BM_ProjectPlainParse(benchmark::State& state)
{
    const juce::File* file = projectFor(state);
    if (file == nullptr)
        return;

    for (auto _ : state)
    {
        auto root = juce::XmlDocument::parse(*file);
        if (root == nullptr)
            state.SkipWithError("the file did not parse");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}

// The same parse with the tree freed, as a load frees the tree it has read: the floor of a load
// that counts what a load pays.
void BM_ProjectPlainParseAndFree(benchmark::State& state)
{
    const juce::File* file = projectFor(state);
    if (file == nullptr)
        return;

    for (auto _ : state)
        if (juce::XmlDocument::parse(*file) == nullptr)
            state.SkipWithError("the file did not parse");
}

void BM_ProjectSave(benchmark::State& state)
{
    const juce::File* file = projectFor(state);
    if (file == nullptr)
        return;
    auto project = Files::makeProject();
    juce::String message;
    if (! project->XloadProjectXML(file->getFullPathName(), message))
    {
        state.SkipWithError("the project did not load");
        return;
    }
    const juce::File target = files().folder.getFile().getChildFile("Saved.xml");

    for (auto _ : state)
        if (! project->XsaveProjectXML(target))
            state.SkipWithError("the project was not saved");

    // What loads saves to the same bytes; a faster save that changed them would not count.
    if (! target.hasIdenticalContentTo(*file))
        state.SkipWithError("the saved file differs from the loaded one");
}

// The floor of a save: the file's bytes written to a file of their own.
void BM_ProjectWriteBytes(benchmark::State& state)
{
    const juce::File* file = projectFor(state);
    if (file == nullptr)
        return;
    juce::MemoryBlock bytes;
    file->loadFileAsData(bytes);
    const juce::File target = files().folder.getFile().getChildFile("Bytes.xml");

    for (auto _ : state)
    {
        juce::FileOutputStream stream(target);
        if (! stream.openedOk() || ! stream.setPosition(0) || ! stream.truncate().wasOk() || ! stream.write(bytes.getData(), bytes.getSize()))
            state.SkipWithError("the bytes were not written");
        stream.flush();
    }
}
} // namespace

BENCHMARK(BM_ProjectLoad)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectPlainParse)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectPlainParseAndFree)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectSave)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectWriteBytes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
