// The go-online compile of a site master, as the project runs it: a site master mapped to an
// online physical device, its web server holding P pages of 50 buttons each, every button bound
// to a parameter of its own on one DSP device of the project. One iteration is the device's
// compile: the home page, the page passwords, the web server's parameter table, the project,
// schedule and translator lists, the two files of every page and the push list. Its time should
// grow with the pages alone: 2P pages in at most 2.2 times the time of P.
#include "ModelTestSupport.h"

#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDefinitionLookup.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "design/XPellanorSMDevice.h"
#include "elements/XControlBaseComponent.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XNetworkTimerManager.h"
#include "panels/XControlPanelContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace dravik::test;

constexpr OrvaneObjectID C_gainModule = 7100431;
constexpr int C_boundPerPage = 50;
constexpr short C_dspComponentID = 3;
constexpr long long C_dspDeviceID = 0xA1B2C3D4E5LL;

struct Engine
{
    Engine()
    {
        XNetworkTimerManager::XuseExternalTimeOut();
        XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine);
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        XregisterEngineObjects();
        folder.createDirectory();
        XSystemSetting::XgetInstance()->m_settingsFolder = folder.getFullPathName();
        auto gain = std::make_unique<XDSPModuleDefinition>();
        const auto element = parsed(R"(<DEFINITION ID="7100431" NAME="Gain">
            <DSP_PARAMETER ID="1" NAME="Level" PRECISION="1" D_MIN="-800" D_MAX="120" D_STEP="5" UNIT="dB"/></DEFINITION>)");
        gain->XloadXML(element.get());
        module = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DSPModule, C_gainModule, std::move(gain));
        // No model of the libraries is a site master.
        auto model = std::make_unique<XDravikDeviceDefinition>();
        const auto modelElement = parsed("<DEFINITION ID=\"700070\" NAME=\"PELLANOR SM1\" DESC=\"Site master\" "
                                         "MANUFACTURER=\"Orvane\" PHYSICAL_MODEL=\"PELLANOR_SM1\" PROCESSOR=\"\"/>");
        model->XloadXML(modelElement.get());
        siteModel = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, 700070, std::move(model));
    }
    ~Engine() { folder.deleteRecursively(); }

    juce::File folder { juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("site_master_bench", "") };
    ScopedDefinition button { 112005, "BUTTON", "Button" };
    std::unique_ptr<ScopedDefinition> module;
    std::unique_ptr<ScopedDefinition> siteModel;
};

Engine& engine()
{
    static Engine made;
    return made;
}

/** A project holding the site master of P pages, mapped to an online site master. */
struct Site
{
    explicit Site(int pages)
    {
        engine();
        auto* identity = new XPellanorDeviceID();
        identity->XsetDeviceID(0x0050C2000101ULL);
        identity->XsetDeviceName("SM on the wall");
        proxy = std::make_unique<XPellanorSMDeviceProxy>(identity);
        proxy->XsetProxyOnlineStatus(true);
        physical = std::make_unique<XPellanorSMPhysicalDevice>(proxy.get());
        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        project->XsetName("Site");
        device = dynamic_cast<XPellanorSMDevice*>(XBaseObject::XcreateObject(700070, project.get(), physical.get()));
        device->XsetName("Site Master");
        project->XaddChild(device);
        auto* server = device->XcreateDefaultWebServer();
        auto* serverObject = dynamic_cast<XBaseObject*>(server);
        for (int p = 0; p < pages; ++p)
        {
            auto* page = p == 0 ? dynamic_cast<XControlPanelContainer*>(server->XgetAllChildrenArray()[0])
                                : dynamic_cast<XControlPanelContainer*>(XBaseObject::XcreateObject(130015, serverObject, nullptr));
            page->XsetName("Page " + juce::String(p + 1));
            if (p > 0)
                server->XaddChild(page);
            for (int b = 0; b < C_boundPerPage; ++b)
                addBoundButton(*page, b);
        }
    }
    ~Site()
    {
        project.reset();
        physical.reset();
        proxy.reset();
    }

    /** A button bound to the level of gain block b of the DSP device. */
    static void addBoundButton(XControlPanelContainer& page, int b)
    {
        auto* button = dynamic_cast<XControlBaseComponent*>(XBaseObject::XcreateObject(112005, &page, nullptr));
        const auto xml = parsed("<COMPONENT DEF_ID=\"112005\" X=\"" + std::to_string(5 + 10 * (b % 10)) + "\" Y=\""
                                + std::to_string(7 + 10 * (b / 10))
                                + "\" WIDTH=\"60\" HEIGHT=\"40\"><DSP_CONTROL DSP_TYPE=\"1\" MN=\"Gain\" "
                                  "DEVICE_PHYSICAL_ID=\"694488913125\" DEVICE_PERM_ID=\"3\" MID=\""
                                + std::to_string(12 + b) + "\" MT=\"3\" C=\"0\" A=\"0\" P=\"1\"/></COMPONENT>");
        button->XloadXML(xml.get());
        page.XaddChild(button);
    }

    bool compile(juce::String& message)
    {
        XDeviceIDMap ids, dspIDs;
        ids.set(C_dspComponentID, C_dspDeviceID);
        XDeviceGenericParameterMap parameters;
        XDeviceDSPTypeMap types;
        bool push = false, online = false;
        juce::String target;
        OrvaneDSPNetlistModifiedType change {};
        OrvaneResultStatus status = OrvaneResultStatus_None;
        return device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status) && push;
    }

    std::unique_ptr<XPellanorSMDeviceProxy> proxy;
    std::unique_ptr<XPellanorSMPhysicalDevice> physical;
    std::unique_ptr<XProjectContainer> project;
    XPellanorSMDevice* device = nullptr;
};

void BM_SiteMasterCompile(benchmark::State& state)
{
    Site site(static_cast<int>(state.range(0)));
    juce::String message;
    if (! site.compile(message))
    {
        state.SkipWithError(message.toRawUTF8());
        return;
    }
    const juce::File table = engine().folder.getChildFile("web").getChildFile("webserver.conf");
    // A go-online compiles once; each iteration has its own message, as each go-online has.
    for (auto _ : state)
    {
        message.clear();
        if (! site.compile(message))
        {
            state.SkipWithError(message.toRawUTF8());
            return;
        }
    }
    state.counters["message_lines"] = static_cast<double>(juce::StringArray::fromLines(message).size());
    state.counters["pages"] = static_cast<double>(state.range(0));
    state.counters["bound"] = static_cast<double>(state.range(0) * C_boundPerPage);
    state.counters["table_bytes"] = static_cast<double>(table.getSize());
}
} // namespace

BENCHMARK(BM_SiteMasterCompile)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
