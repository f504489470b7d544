// Consoles pushed through the real proxies of the older family to simulated devices on
// loopback, in the test's network namespace. Acting as a touch or a PC panel, the panel keeps
// the files its proxy loads, and what it holds is the console written under the tag of the panel
// kind it stands for, the transfer file gone from the settings folder. Acting as a DSP
// processor, a mini panel or a site master, the project compiles and pushes it as it does the
// device of that kind, and the simulated processor, panel or site master ends up holding what
// that device would have been given.
#include "PellanorDSPPeer.h"
#include "PellanorDesignNetSupport.h"
#include "PellanorPanelPeer.h"
#include "PellanorProxyNetTestSupport.h"

#include "../design/CardDeviceTestSupport.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XQuorrelDevice.h"
#include "foundation/BinaryData.h"
#include "foundation/XSiteWebResources.h"
#include "foundation/XUtility.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "panels/XControlPanelContainer.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <map>

using namespace dravik::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
// SetUp registers these rows as definitions, and the test's cases create their consoles from the
// same IDs, 200002 for the touch panel and 200004 for the PC. A new kind needs a row here as well
// as a case in the test.
const char* const C_rows[] = {
    R"(<DEFINITION ID="200002" NAME="Q2" DESC="Touch console" COMPILE_TYPE="PELLANOR_TOUCH"/>)",
    R"(<DEFINITION ID="200004" NAME="Q4" DESC="PC console" COMPILE_TYPE="PELLANOR_PC"/>)",
};

class ConsoleDeviceNet : public PellanorProxyNetTest
{
protected:
    // The base class goes first because settings and sim, used below, come from it. The lookup is
    // pointed at the library before the rows are registered, and the responder goes in last, when
    // the fixture is ready to record what arrives.
    void SetUp() override
    {
        PellanorProxyNetTest::SetUp();
        settings->m_settingsFolder = home.path();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        XregisterEngineObjects();
        for (const char* row : C_rows)
            held.push_back(heldDefinition<XPellanorDeviceDefinition>(OrvaneDefintionLibraryType_PellanorDevice, row));
        // The panel keeps every configuration and picture it is given, by name.
        sim->setResponder([this](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
            // The responder returns nothing on both paths, so it records loads without composing a
            // reply of its own.
            if (request.command != PellanorCPU_PCConfigLoad && request.command != PellanorCPU_PCImageLoad)
                return std::nullopt;
            // The load message is decoded from a local copy, so the recorded request stays
            // untouched. That copy ends with the lambda, which is why the map below stores a
            // string owning its bytes instead of the data pointer.
            auto bytes = request.bytes;
            uint16_t offset = 0;
            XPellanorCPUPCDataLoadMessage load;
            load.XinitializeMessage(offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
            juce::String name;
            uint8_t* data = nullptr;
            uint32_t length = 0;
            load.XgetDataSizeAndBufferFromMessage(name, data, length);
            // The map is filled here while the test polls it through file(), so both sides take
            // the same lock.
            const std::lock_guard<std::mutex> guard(lock);
            // The explicit length keeps zero bytes inside pictures. A second load under the same
            // name replaces the first.
            files[name.toStdString()] = std::string(reinterpret_cast<const char*>(data), length);
            return std::nullopt;
        });
    }
    // The responder captures this fixture, so it is removed before anything it could reach. The
    // project goes next, then the proxy the test made itself, then the definitions the consoles
    // were created from, and the lookup is cleared before the base class closes down.
    void TearDown() override
    {
        sim->setResponder({});
        document.reset();
        unmanaged.reset();
        held.clear();
        XDefinitionLookup::XsetCurrent(nullptr);
        PellanorProxyNetTest::TearDown();
    }

    // Returns a copy, so the caller can inspect it after the lock is released. A name that has not
    // arrived gives an empty string, which the test's wait reads as "not there yet"; find() is
    // used so that polling adds no empty entries to the map.
    std::string file(const std::string& name)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = files.find(name);
        return found != files.end() ? found->second : std::string();
    }

    /** The console element as the console writes it under that tag with those flags. */
    std::string element(XQuorrelDevice& device, const juce::String& tag, bool flag2)
    {
        const juce::File target = juce::File(home.path()).getChildFile("element.xml");
        {
            // The inner scope closes the stream, and so flushes it, before the file is read back.
            juce::FileOutputStream stream(target);
            EXPECT_TRUE(device.XupdateXMLWithNodeName(&stream, tag, false, flag2, true));
        }
        const std::string text = target.loadFileAsString().toStdString();
        // A juce::FileOutputStream appends to a file that already exists, so without this a second
        // call would return two elements joined together. It also leaves the settings folder as it
        // was.
        target.deleteFile();
        return text;
    }

    // Guards files, which the responder writes and file() reads.
    std::mutex lock;
    std::map<std::string, std::string> files;
    // Keeps the definitions of C_rows registered while consoles made from them exist; TearDown
    // empties it after the project has gone.
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::unique_ptr<XBaseObject> document;
    // The PC proxy, which the test creates itself instead of getting it from onlineProxy(). It
    // lives in the fixture because it must outlast the loop iteration whose physical device refers
    // to it. It stays null through the touch case.
    MessageLocked<XPellanorDeviceProxy> unmanaged;
};
} // namespace

TEST_F(ConsoleDeviceNet, ATouchAndAPCConsoleEndUpOnTheirPanelAsTheDeviceFileOfTheirKind)
{
    // One panel kind: the definition to create, the tag and flag its element is written with, the
    // name the panel keeps the file under, and the ending of the transfer file's name in the
    // settings folder. That name starts with the device ID, so ID 12 and PanelDevice.xml give
    // "12temp_PanelDevice.xml".
    struct Case
    {
        OrvaneObjectID console;
        const char* tag;
        bool flag2;
        const char* held;
        const char* transfer;
    };
    // document owns the project, and project below is a borrowed view of the same object, valid
    // until TearDown resets document.
    document.reset(XBaseObject::XcreateObject(130001, nullptr, nullptr));
    auto* project = dynamic_cast<XProjectContainer*>(document.get());
    ASSERT_NE(project, nullptr);

    for (const Case& c : { Case { 200002, "TAMSEL_TOUCH_DEVICE", true, "TouchPanel.xml", "PanelDevice.xml" },
                           Case { 200004, "TAMSEL_PC_DEVICE", false, "PCPanel.xml", "PCPanelDevice.xml" } })
    {
        SCOPED_TRACE(c.tag);
        MessageLocked<XPhysicalDevice> physical; // the message thread relays its proxy's letters
        XPellanorDeviceProxy* proxy = nullptr;
        if (c.console == 200002)
        {
            // The model name is set before the proxy is asked for, as the cast below expects a
            // touch proxy back.
            device.XsetDeviceModelName("PELLANOR TOUCH7");
            auto* touch = dynamic_cast<XPellanorTouchDeviceProxy*>(onlineProxy());
            ASSERT_NE(touch, nullptr);
            ASSERT_TRUE(eventually([&] { return touch->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
            physical = makeMessageLocked<XPellanorTouchPhysicalDevice>(touch);
            proxy = touch;
        }
        else
        {
            auto* record = new XPellanorDeviceID();
            record->XcopyFromIDObject(&device, false);
            auto* pc = new XPellanorPCDeviceProxy(record);
            // From here the fixture owns the proxy; pc, physical and proxy just refer to it.
            unmanaged.reset(pc);
            physical = makeMessageLocked<XPellanorPCPhysicalDevice>(pc);
            proxy = pc;
        }

        // The console is tied to this iteration's physical device, which is why it has to leave
        // the project before the iteration ends.
        auto* console = dynamic_cast<XQuorrelDevice*>(XBaseObject::XcreateObject(c.console, project, physical.get()));
        ASSERT_NE(console, nullptr);
        project->XaddChild(console);
        console->XsetName(juce::String("Console ") + c.tag);
        ASSERT_TRUE(console->XcreateDefaultChild());

        // These are filled in by the compile. They are fresh for each case and the flags start
        // false, so a true push below can only have come from this compile, and the target name
        // likewise starts empty.
        XDeviceIDMap ids, dspIDs;
        XDeviceGenericParameterMap parameters;
        XDeviceDSPTypeMap types;
        bool push = false, online = false;
        juce::String target, message;
        OrvaneDSPNetlistModifiedType change {};
        OrvaneResultStatus status {};
        ASSERT_TRUE(console->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status)) << message;
        ASSERT_TRUE(push);
        EXPECT_EQ(target, "Foyer");

        juce::Array<XPhysicalDevice*> pushed;
        ASSERT_TRUE(console->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
        // Both conditions are needed: the file can be complete on the panel while the proxy is
        // still finishing the load, and the checks below include the removal of the transfer file.
        ASSERT_TRUE(eventually([&] { return ! file(c.held).empty() && ! proxy->XisDeviceLoadingInProgress(); },
                               std::chrono::milliseconds(20000)));

        const std::string held = file(c.held);
        // With a start position of 0, rfind can match at index 0 alone, so this asks whether the
        // file begins with the XML declaration. A declaration further in would give npos and fail.
        EXPECT_EQ(held.rfind("<?xml", 0), 0u) << held;
        EXPECT_THAT(held, HasSubstr("XML_TYPE=\"3\""));
        // The console is written out again with the case's tag and flag and looked for inside the
        // file, as the panel's file wraps the element in more than the console itself.
        EXPECT_THAT(held, HasSubstr(element(*console, c.tag, c.flag2)));
        EXPECT_FALSE(juce::File(home.path())
                         .getChildFile(juce::String(static_cast<long long>(deviceID())) + "temp_" + c.transfer)
                         .exists());
        // The physical device the console was created on ends with this iteration, so the console
        // is taken out of the project first.
        project->XremoveChild(console);
        // True for the PC case alone: in the touch case, which runs first, unmanaged is still null
        // while proxy is not. The PC proxy's commands are finished here, before the physical
        // device made on it goes away.
        if (proxy == unmanaged.get())
        {
            EXPECT_TRUE(unmanaged->XwaitForRunningCommands(20000));
        }
    }
}

namespace
{
// The last digit of each ID is also the number console() expects as the compile type: 200003 with
// PELLANOR_MINI must report 3. Rows added here have to keep that pairing.
const char* const C_designRows[] = {
    R"(<DEFINITION ID="200001" NAME="Q1" DESC="DSP console" COMPILE_TYPE="PELLANOR_DSP" DSP_D_TYPE="0"/>)",
    R"(<DEFINITION ID="200003" NAME="Q3" DESC="Mini console" COMPILE_TYPE="PELLANOR_MINI"/>)",
    R"(<DEFINITION ID="200005" NAME="Q5" DESC="Site master console" COMPILE_TYPE="PELLANOR_SITE_MANAGER"/>)",
};

/** Consoles of a project, compiled and pushed by the project's own pipeline through the
    registry's physical devices. */
class ConsoleDesignNet : public PellanorDesignNetTest
{
protected:
    void SetUp() override
    {
        PellanorDesignNetTest::SetUp();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        for (const char* row : C_designRows)
            held.push_back(heldDefinition<XPellanorDeviceDefinition>(OrvaneDefintionLibraryType_PellanorDevice, row));
    }
    // The base class goes down first here, unlike in ConsoleDeviceNet, because the project is
    // inherited and not a member of this fixture. The definitions stay registered until the base
    // has finished.
    void TearDown() override
    {
        PellanorDesignNetTest::TearDown();
        held.clear();
        XDefinitionLookup::XsetCurrent(nullptr);
    }

    /** The console of the definition in the project, mapped to the physical device. */
    XQuorrelDevice* console(OrvaneObjectID id, XPhysicalDevice* physical, const juce::String& name)
    {
        // A null result passes the check below so that it is reported once, by the caller's own
        // ASSERT_NE, instead of being dereferenced here.
        auto* made = addDevice<XQuorrelDevice>(id, physical, name);
        EXPECT_TRUE(made == nullptr || made->XgetCompileType() == static_cast<int>(id - 200000)) << id;
        return made;
    }

    /** The simulated device answers as a DSP processor of the family. */
    PellanorDSPPeer& processor()
    {
        // The peer is created before the responder that reads dspPeer is installed. The returned
        // reference stays valid until the next call replaces the peer or the fixture is destroyed.
        dspPeer = std::make_unique<PellanorDSPPeer>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return dspPeer->respond(request); });
        return *dspPeer;
    }
    /** The simulated device answers as a panel or site master of the family. */
    PanelStore& panelStore()
    {
        // Built before its responder for the same reason as in processor(), and tests read the
        // received files back through store.
        store = std::make_unique<PanelStore>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return store->respond(request); });
        return *store;
    }

    std::vector<std::unique_ptr<ScopedDefinition>> held;
    // Destroyed after the fixture's tear-down has taken the responder that reaches them.
    std::unique_ptr<PellanorDSPPeer> dspPeer;
    std::unique_ptr<PanelStore> store;
};

/** The DSP console's compile: the step the project made and the images' hashes, kept before a
    push lets go of them. */
struct DSPPass
{
    // The steps are handed to pushProject unchanged, so a push carries out exactly the compile
    // whose hashes are kept beside them.
    std::vector<XProjectDeviceStep> steps;
    // Stays empty when the compile left no netlist or no preset image, which is why the test first
    // asserts that it is filled.
    juce::String netlistHash;
    // Indexed by preset number, so two passes can be compared preset by preset.
    juce::String presetHash[PellanorDSPPeer::C_presetCount];
};
} // namespace

TEST_F(ConsoleDesignNet, ADSPConsoleIsDeployedAndFoundTheSameAndAPresetAloneChangingIsFoundTheSameAndLoadedAlone)
{
    // The peer is in place before the device is registered, so the proxy meets a DSP processor
    // from its first request.
    PellanorDSPPeer& peer = processor();
    auto* physical = registeredDevice<XPellanorDSPPhysicalDevice>("PELLANOR DSP8");
    ASSERT_NE(physical, nullptr);
    auto* dspProxy = dynamic_cast<XPellanorDSPDeviceProxy*>(proxy);
    ASSERT_NE(dspProxy, nullptr);

    auto* presets = project->XgetProjectPresetList();
    ASSERT_NE(presets, nullptr);
    // 0 and 69 are the two ends of the range the processor holds, and 5 lies inside it.
    ASSERT_TRUE(presets->XaddProjectPresetData(0, "Morning", false));
    ASSERT_TRUE(presets->XaddProjectPresetData(5, "Evening", true));
    ASSERT_TRUE(presets->XaddProjectPresetData(69, "Last", true));
    // Beyond the processor's 70 presets: never sent.
    ASSERT_TRUE(presets->XaddProjectPresetData(120, "Night", true));
    auto* desk = console(200001, physical, "Desk DSP");
    ASSERT_NE(desk, nullptr);
    auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, desk, nullptr));
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
    desk->XaddChild(schematic);

    // Compiles the project and copies out the hashes at once, because a push releases the images
    // and nothing could be read from them afterwards.
    const auto compile = [&] {
        DSPPass pass;
        pass.steps = compileProject();
        const XPellanorDSPImages& images = desk->XgetCompiledDSPImages();
        if (images.netlist != nullptr && images.preset != nullptr)
        {
            pass.netlistHash = images.netlist->XgetHash();
            // The preset hashes are generated before they are read in the loop below.
            images.preset->XgenerateAllHash();
            for (int n = 0; n < PellanorDSPPeer::C_presetCount; ++n)
                pass.presetHash[n] = images.preset->XgetHash(static_cast<std::uint16_t>(n));
        }
        return pass;
    };
    // Pushes one pass and waits until the processor has taken it. Clearing the records first makes
    // every sentCount() after it refer to this push alone. The result is true once loading has
    // ended, the reported netlist hash is that of the pass, the device is ready again and the
    // proxy has finished its commands; if the first wait runs out, the second is skipped.
    const auto push = [&](DSPPass& pass) {
        sim->clearRecords();
        EXPECT_EQ(pushProject(pass.steps).size(), 1);
        return eventually([&] {
            return ! dspProxy->XisDeviceLoadingInProgress() && dspProxy->XgetDeviceNetlistHash() == pass.netlistHash
                   && proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
        }, std::chrono::milliseconds(30000)) && proxy->XwaitForRunningCommands(20000);
    };

    // The processor holds nothing yet.
    auto first = compile();
    ASSERT_EQ(first.steps.size(), 1u);
    EXPECT_TRUE(first.steps[0].push);
    EXPECT_TRUE(first.steps[0].targetOnline);
    // With nothing on the processor to match, the netlist counts as changed.
    EXPECT_EQ(first.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Modified);
    ASSERT_NE(dynamic_cast<XDSPPellanorNetlist*>(desk->XgetCompiledDSPImages().netlist.get()), nullptr);
    ASSERT_FALSE(first.netlistHash.isEmpty());

    ASSERT_TRUE(push(first));
    // The push has released the images, so from here the first compile is known through the hashes
    // in first.
    EXPECT_EQ(desk->XgetCompiledDSPImages().netlist, nullptr);
    EXPECT_EQ(sentCount(PellanorCPU_NetlistLoadBegin), 1u);
    EXPECT_EQ(sentCount(PellanorCPU_SchematicLoadBegin), 1u);
    EXPECT_EQ(peer.netlistHash(), first.netlistHash);
    // Preset 120 was added to the project but is missing here, while 69, the last in range, is
    // present.
    EXPECT_EQ(peer.heldPresets(), (std::set<uint16_t> { 0, 5, 69 }));
    EXPECT_EQ(peer.presetName(69), "Last");
    // Drops the list of presets loaded by the first push; otherwise 0 and 5 would show up in the
    // check after the third pass.
    peer.takeLoadedPresets();

    // What the processor reports is what was compiled.
    auto second = compile();
    // This pass is compiled and never pushed. It shows that the hash read back from the processor
    // matches a fresh compile of the unchanged project.
    ASSERT_EQ(second.steps.size(), 1u);
    EXPECT_EQ(second.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
    EXPECT_FALSE(second.steps[0].needsImages);

    // Preset 69 alone differs: the console compares no presets and finds the processor the
    // same, but its push hands the presets over and only that preset is loaded.
    project->XsetProjectPresetName(69, "Final");
    auto third = compile();
    ASSERT_EQ(third.steps.size(), 1u);
    EXPECT_EQ(third.steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
    EXPECT_FALSE(third.steps[0].needsImages);
    EXPECT_TRUE(third.steps[0].push);
    // The first hash was asserted to be filled, so equality also shows that this compile produced
    // images although the step says it needs none.
    EXPECT_EQ(third.netlistHash, first.netlistHash);
    // Presets 0 to 68 must keep their hashes, including the numbers that were never given a name,
    // so the rename has reached no other preset.
    for (int n = 0; n < 69; ++n)
        EXPECT_EQ(third.presetHash[n], first.presetHash[n]) << n;
    EXPECT_NE(third.presetHash[69], first.presetHash[69]);
    ASSERT_TRUE(push(third));
    // No netlist load is sent, so the new name below can only have come with the preset.
    EXPECT_EQ(sentCount(PellanorCPU_NetlistLoadBegin), 0u);
    EXPECT_THAT(peer.takeLoadedPresets(), ElementsAre(69));
    EXPECT_EQ(peer.presetName(69), "Final");
    EXPECT_EQ(compile().steps[0].netlistChange, OrvaneDSPNetlistModifiedType_Same);
}

TEST_F(ConsoleDesignNet, AMiniConsoleLoadsItsItemsAndItsDeviceFileOfType6)
{
    panelStore();
    auto* physical = registeredDevice<XPellanorMiniPhysicalDevice>("PELLANOR WALL4");
    ASSERT_NE(physical, nullptr);
    // The identity of a processor that is never connected. The item built for the mini panel must
    // carry it, as the loop over the item's first eight bytes shows.
    constexpr long long C_processor = 0x001DC1000188LL;
    auto* dsp = addDevice<XPellanorDSPDevice>(700000, nullptr, "Hall DSP");
    ASSERT_NE(dsp, nullptr);
    ASSERT_TRUE(mapToAbsentDevice(*dsp, C_processor));

    auto* keys = console(200003, physical, "Wall console");
    ASSERT_NE(keys, nullptr);
    auto* panel = dynamic_cast<XControlPanelMiniContainer*>(XBaseObject::XcreateObject(130008, keys, nullptr));
    ASSERT_NE(panel, nullptr);
    keys->XaddChild(panel);
    // One component with one DSP control, so the compile should give exactly one item.
    // DEVICE_PERM_ID is filled in at run time with the component ID the project gave the DSP
    // device, linking the control to it.
    const auto document = juce::parseXML(
        "<MINI_PANEL DEF_ID=\"130008\" NAME=\"Wall\"><COMPONENT DEF_ID=\"113001\" COMP_ID=\"1\" CONTROLLER_ID=\"4\" MAX=\"200\" "
        "MIN=\"-10\" STEP=\"5\"><DSP_CONTROL DSP_TYPE=\"1\" MN=\"GAIN\" MID=\"7\" DEVICE_PERM_ID=\""
        + juce::String(dsp->XgetComponentID()) + "\" MT=\"9\" C=\"1\" A=\"3\" P=\"2\"/></COMPONENT></MINI_PANEL>");
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(panel->XloadXML(document.get()));

    auto steps = compileProject();
    // The DSP device comes first and the mini console second, so the checks look at steps[1].
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].device, keys);
    EXPECT_TRUE(steps[1].push);
    EXPECT_TRUE(steps[1].targetOnline);
    EXPECT_EQ(steps[1].netlistChange, OrvaneDSPNetlistModifiedType_NotCompared);
    XPellanorMiniPanelConfig::Ptr config = keys->XgetMiniPanelConfig();
    ASSERT_NE(config, nullptr);
    // The size of a single item, matching the one control loaded above.
    ASSERT_EQ(config->XgetMiniPanelConfigSize(), XPellanorMiniPanelConfig::C_itemSize);
    const unsigned char* item = config->XgetMiniPanelConfigWritableBuffer();
    unsigned long long target = 0;
    // Reads the target as eight bytes, highest first. For 0x001DC1000188 they are 00 00 00 1D C1
    // 00 01 88: after four bytes target is 0x1D, after five 0x1DC1, and after eight the whole
    // number. The item therefore names the processor's own identity, not the component ID written
    // in the XML.
    for (int b = 0; b < 8; ++b)
        target = (target << 8) | item[b];
    EXPECT_EQ(target, static_cast<unsigned long long>(C_processor));
    // The value 4 comes from CONTROLLER_ID in the XML above.
    EXPECT_EQ(item[38], 4) << "controller ID";
    unsigned int size = 0;
    const unsigned char* bytes = config->XgetMiniPanelConfigBuffer(&size);
    ASSERT_NE(bytes, nullptr);
    // A copy of the compiled items, taken before the push so that the comparison with what the
    // panel received does not depend on the configuration any more.
    const std::vector<uint8_t> items(bytes, bytes + size);

    sim->clearRecords();
    // Of the two steps one device is pushed, as the DSP device is mapped to a processor that is
    // absent.
    EXPECT_EQ(pushProject(steps).size(), 1);
    ASSERT_TRUE(eventually([&] {
        const auto all = sim->commands();
        // The empty check comes first because back() on an empty vector is undefined. The reset
        // has to be the last command seen, so both the items and the device file have gone out by
        // then.
        return ! all.empty() && all.back() == PellanorCPU_RemoteReset && ! proxy->XisDeviceLoadingInProgress();
    }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(sentCount(PellanorCPU_PanelMiniLoadBegin), 1u);
    auto loaded = sim->loaded(PellanorCPU_PanelMiniLoadData);
    // More bytes may arrive than the items take up, so the received data is cut to their length
    // before the comparison. The size check keeps resize() from padding a short load with zeros.
    ASSERT_GE(loaded.size(), items.size());
    loaded.resize(items.size());
    EXPECT_EQ(loaded, items);
    // The device file travels as a mini panel's, the console under the mini panel's tag.
    EXPECT_EQ(sentCount(PellanorCPU_SchematicLoadBegin), 1u);
    const auto file = sim->loaded(PellanorCPU_SchematicLoadData);
    const std::string text(file.begin(), file.end());
    EXPECT_THAT(text, HasSubstr("XML_TYPE=\"6\""));
    // The tag is left open because attributes follow the element's name.
    EXPECT_THAT(text, HasSubstr("<TAMSEL_MINI_DEVICE"));
    EXPECT_THAT(text, HasSubstr("Wall console"));
    EXPECT_EQ(keys->XgetMiniPanelConfig(), nullptr) << "the push lets go of the images";
    EXPECT_TRUE(transferFilesLeft().isEmpty()) << transferFilesLeft().joinIntoString(", ");
}

TEST_F(ConsoleDesignNet, ASiteMasterConsolesPeerEndsUpHoldingTheSiteFilesAndTheFortyResources)
{
    panelStore();
    auto* physical = announcedSiteMaster();
    ASSERT_NE(physical, nullptr);
    auto* hall = console(200005, physical, "Hall console");
    ASSERT_NE(hall, nullptr);
    // The default child brings the web server container, which already holds one page; the test
    // renames that page and adds a second.
    ASSERT_NE(hall->XcreateDefaultChildObject(), nullptr);
    auto* server = dynamic_cast<XBaseContainer*>(hall->XgetWebServerContainer());
    ASSERT_NE(server, nullptr);
    auto* foyer = dynamic_cast<XNamedComponent*>(XBaseObject::XcreateObject(130015, hall->XgetWebServerContainer(), nullptr));
    ASSERT_NE(foyer, nullptr);
    foyer->XsetName("Foyer");
    server->XaddChild(dynamic_cast<XBaseObject*>(foyer));
    // Index 0 is the page that was there by default, as Foyer was added after it. Its name has a
    // space on purpose: the file names below are expected with an underscore, "Main Hall" becoming
    // "Main_Hall".
    auto* first = dynamic_cast<XNamedComponent*>(server->XgetAllChildrenArray()[0]);
    ASSERT_NE(first, nullptr);
    first->XsetName("Main Hall");

    auto steps = compileProject();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].push);
    // The test keeps its own reference, since the console drops the list during the push. The push
    // adds to this same list, so the resources can be counted through it afterwards.
    XPellanorWebFileListConfig::Ptr files = hall->XgetWebFileList();
    ASSERT_NE(files, nullptr);
    sim->clearRecords();
    EXPECT_EQ(pushProject(steps).size(), 1);
    ASSERT_TRUE(siteMasterPushFinished());
    // The console's push adds the built-in resources to the list it hands over.
    ASSERT_EQ(files->XgetNumberOfResources(), 40);
    // Worked out after the push, because the list has no built-in resources before it.
    const auto expected = siteFilesInOrder({ "Main_Hall", "Foyer" }, *files);

    // Compares order as well as content, so a file that is missing, extra or sent twice fails here
    // too.
    EXPECT_EQ(store->filesInArrivalOrder(), expected);
    EXPECT_EQ(expected[10], "styles/Dial10X.png");
    EXPECT_EQ(expected.back(), "cgi/XLogin.php");
    // Each resource arrives as the program carries it.
    for (int i = 0; i < files->XgetNumberOfResources(); ++i)
    {
        // The local and remote name lists run in parallel: entry i of the first finds the built-in
        // bytes, and entry i of the second is the name the site master received them under.
        int size = 0;
        const char* bytes = XSiteWebResources::getNamedResource(
            XUtility::XconvertFileNameToResourceName(files->XgetLocalResourceNameList()[i]).toRawUTF8(), size);
        ASSERT_NE(bytes, nullptr) << files->XgetLocalResourceNameList()[i];
        // The explicit size lets binary resources with zero bytes inside be compared whole.
        EXPECT_EQ(store->file(files->XgetRemoteResourceNameList()[i].toStdString()), std::string(bytes, static_cast<size_t>(size)))
            << files->XgetRemoteResourceNameList()[i];
    }
    // Foyer is the second page, which is number 1 when counting from zero.
    EXPECT_THAT(store->file("Foyer.html"), HasSubstr("XObjectList_1.js"));
    EXPECT_EQ(hall->XgetWebFileList(), nullptr) << "the push lets go of the lists";
}
