// The go-online compile of a project's platform DSP devices, as the project runs it: each device
// mapped to an online physical device, its schematic of gain chains on the fixture library's
// two-core processor, 200 named presets, one associated control device. One iteration compiles
// every device (images, schematic and control-device files, the comparison with what the device
// reports), with the images of the last compile filled again or, after a push, made anew;
// beside it the schematic compiles alone, into images the bench keeps, so that the device's
// own steps show as the difference.
#include "DravikDSPDeviceTestSupport.h"
#include "DSPFixtureLibrary.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "identity/XDravikDeviceID.h"
#include "network/XNetworkTimerManager.h"
#include "project/XProjectObjects.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "registry/XDravikPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace dravik::test;

constexpr OrvaneObjectID C_benchDevice = 7100721;
constexpr int C_chainsPerDevice = 20;

struct Engine
{
    Engine()
    {
        XNetworkTimerManager::XuseExternalTimeOut();
        XregisterEngineObjects();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        XSystemSetting::XgetInstance()->m_settingsFolder = folder.getFullPathName();
        auto definition = std::make_unique<XDravikDeviceDefinition>();
        const auto element = juce::parseXML(R"(<DEFINITION ID="7100721" NAME="BENCH_DSP" DESC="Bench processor" PROCESSOR="SHARC_2C"/>)");
        definition->XloadXML(element.get());
        XDefinitionLibraryManager::XgetInstance()->XreplaceDefinition(OrvaneDefintionLibraryType_DravikDevice, C_benchDevice,
                                                                      definition.release());
        XObjectFactory::XaddRows({ XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_benchDevice, C_benchDevice) });
    }
    juce::File folder { juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("dsp_device_bench", "") };
    ScopedDSPFixtureLibrary library;
    ScopedTestProjectRow projectRow;
};

Engine& engine()
{
    static Engine made;
    return made;
}

/** A project of N devices, each mapped to an online physical device of its own. */
struct Project
{
    explicit Project(int devices)
    {
        auto& e = engine();
        e.folder.createDirectory();
        project.reset(dynamic_cast<XTestDeviceProject*>(XBaseObject::XcreateObject(C_testDeviceProjectID, nullptr, nullptr)));
        for (unsigned short preset = 0; preset < 200; ++preset)
            project->presets[preset] = { "Preset " + juce::String(preset + 1), false };
        auto* control = dynamic_cast<XBaseDevice*>(XBaseObject::XcreateObject(701012, project.get(), nullptr));
        project->XaddChild(dynamic_cast<XBaseObject*>(control));

        for (int d = 0; d < devices; ++d)
        {
            auto* identity = new XDravikDeviceID();
            identity->XsetDeviceID(0x020000000000ULL + static_cast<std::uint64_t>(d));
            identity->XsetDeviceName("Rack " + juce::String(d + 1));
            identity->XsetDeviceModelName("DRAVIK MOSK1");
            proxies.push_back(std::make_unique<XDravikDSPDeviceProxy>(identity));
            proxies.back()->XsetProxyOnlineStatus(true);
            physical.push_back(std::make_unique<XDravikDSPPhysicalDevice>(proxies.back().get()));
            auto* device = addDSPDevice(*project, C_benchDevice, physical.back().get(), 2, "DSP " + juce::String(d + 1));
            for (int chain = 0; chain < C_chainsPerDevice; ++chain)
                addGainChain(*schematicOf(*device), "D" + juce::String(d) + "C" + juce::String(chain));
            for (unsigned short preset = 0; preset < 200; ++preset)
                device->XsetCurrentValueToPreset(preset);
            device->XaddAssociatedControlDevice(control);
            devices_.push_back(device);
            groupIDs.set(static_cast<short>(device->XgetComponentID()), device->XgetMappedDeviceID());
        }
    }
    ~Project()
    {
        project.reset();
        physical.clear();
        proxies.clear();
    }

    std::unique_ptr<XTestDeviceProject> project;
    std::vector<std::unique_ptr<XDravikDSPDeviceProxy>> proxies;
    std::vector<std::unique_ptr<XDravikDSPPhysicalDevice>> physical;
    std::vector<XDravikDSPDevice*> devices_;
    XDeviceIDMap groupIDs;
};

bool compileAll(benchmark::State& state, Project& design)
{
    for (auto* device : design.devices_)
    {
        const auto c = compile(*device, &design.groupIDs);
        if (! c.result || c.change != OrvaneDSPNetlistModifiedType_Modified)
        {
            state.SkipWithError(c.message.toRawUTF8());
            return false;
        }
    }
    return true;
}

/** A go-online of devices that were compiled before and not pushed since: their images are
    filled again. */
void BM_DravikDSPDeviceGoOnlineCompile(benchmark::State& state)
{
    Project design(static_cast<int>(state.range(0)));
    if (! compileAll(state, design))
        return;
    for (auto _ : state)
        if (! compileAll(state, design))
            return;
    state.counters["devices"] = static_cast<double>(design.devices_.size());
}

/** A go-online right after a push whose transfers still hold the images: every device makes
    its images anew. */
void BM_DravikDSPDeviceGoOnlineCompileNewImages(benchmark::State& state)
{
    Project design(static_cast<int>(state.range(0)));
    std::vector<XDSPDravikPreset::Ptr> transferred;
    for (auto _ : state)
    {
        state.PauseTiming();
        transferred.clear();
        for (auto* device : design.devices_)
            transferred.push_back(device->XgetCompiledPreset());
        state.ResumeTiming();
        if (! compileAll(state, design))
            return;
    }
    state.counters["devices"] = static_cast<double>(design.devices_.size());
}

void BM_DravikDSPDeviceSchematicCompiles(benchmark::State& state)
{
    Project design(static_cast<int>(state.range(0)));
    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    XDSPDravikPreset::Ptr preset = new XDSPDravikPreset();
    XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    for (auto _ : state)
        for (auto* device : design.devices_)
        {
            state.PauseTiming();
            netlist->XclearNetlist();
            netlist->XinitializeNetlistHeader(1, 2);
            preset->XinitializePresetHeader(1);
            // The device design enables the project's presets before it compiles.
            for (std::uint16_t p = 0; p < 200; ++p)
                preset->XenablePreset(p, "Preset " + juce::String(p + 1), false);
            config->XinitializeBuffer();
            state.ResumeTiming();
            OrvaneResultStatus status = OrvaneResultStatus_None;
            juce::String message;
            if (! schematicOf(*device)->XcompileSchematic(device, netlist.get(), preset.get(), config.get(), status, message))
            {
                state.SkipWithError(message.toRawUTF8());
                return;
            }
        }
    state.counters["devices"] = static_cast<double>(design.devices_.size());
}
} // namespace

BENCHMARK(BM_DravikDSPDeviceGoOnlineCompile)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DravikDSPDeviceGoOnlineCompileNewImages)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DravikDSPDeviceSchematicCompiles)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
