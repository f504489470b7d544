// The wall and touch-screen controllers' proxies against a device built on the class library's
// Dravik service that keeps what is uploaded: the control-panel file, the generic-protocol
// definition (or its removal), the Lua drivers named in the ID text, the name and the netlist
// run, each under the controller's own paths; the failures that end a deployment; and the
// runtime-log check when a wall controller comes online.
#include "ProxyTestSupport.h"
#include "DravikProxyNetSupport.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XDevicePath.h"
#include "image/XImageCacheFile.h"
#include "image/XPellanorPanelConfig.h"
#include "proxies/XControlPanelDeviceProxy.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <unistd.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAreArray;

namespace
{
// One row per controller kind, so the same case body can run for both. The paths are kept here as
// plain text and not asked of the proxies, so a proxy that changes a path fails a case.
struct Controller
{
    const char* name;
    // Gives a proxy that the caller owns; controller() puts it into the fixture's holder at once.
    std::function<XDravikDeviceProxy*(XDeviceID*)> make;
    std::string genericFile;
    // The start of a driver's device path; the ID and ".xml" complete it, so driver 12 of the wall
    // controller is "/root/data/LuaDriverCache/Lua_12.xml".
    std::string driverPrefix;
};

const Controller C_wall { "XTevrinDeviceProxy", [](XDeviceID* id) { return new XTevrinDeviceProxy(id); },
                          "/root/data/CustomGenericProtocolConf.xml", "/root/data/LuaDriverCache/Lua_" };
const Controller C_touchScreen { "XLorrinDeviceProxy", [](XDeviceID* id) { return new XLorrinDeviceProxy(id); },
                                 "/./ConfigXML/CustomGenericProtocolConf.xml", "/./LuaDriverCache/Lua_" };

class ControlPanelProxyNet : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        // A refused target gets result code 5 and never reaches the store, so a refused upload
        // leaves no file behind and a refused deletion leaves the old one in place. Everything
        // else is answered by the store as a willing device would.
        control.answer = [this](const auto& call, XDravikMessage* reply) {
            if (refusedTarget.is(call.target))
            {
                reply->XsetMessageResultCode(5);
                return;
            }
            store.answer(call, reply);
        };
    }
    void TearDown() override
    {
        // The proxy goes before the base class takes down what it talks to. The mode is a static
        // of the proxy class, so a case that changed it would otherwise pass its value on to the
        // next case.
        proxy.reset();
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
        DravikProxyDiscovery::TearDown();
    }

    /** A controller proxy of the discovered device, built as the manager would. */
    XDravikDeviceProxy* controller(const Controller& kind)
    {
        // The device is discovered once per case and kept, so a case that builds both kinds of
        // controller builds them for the same device.
        if (discovered == nullptr)
            discovered = discoveredProxy();
        if (discovered == nullptr)
            return nullptr;
        // The controller gets an identity record of its own, filled from the discovered proxy's,
        // so the two proxies do not share one object.
        auto* record = new XDravikDeviceID();
        record->XcopyFromIDObject(discovered->XgetDeviceIDObj(), false);
        // This replaces the controller of an earlier call, so a pointer returned before must not
        // be used after the next call.
        proxy.reset(kind.make(record));
        return proxy.get();
    }

    // An empty generic text leaves the protocol buffer uncreated, which a deployment takes as an
    // order to remove the definition from the device. A device ID of 0 gives a panel that cannot
    // be written to the local cache.
    XPellanorPanelConfig::Ptr panel(const std::string& document, const std::string& generic,
                                    unsigned long long deviceID = C_deviceID)
    {
        XPellanorPanelConfig::Ptr config = new XPellanorPanelConfig();
        config->XsetDeviceID(deviceID);
        // The buffer is made exactly as long as the text, with no terminating zero, so the stored
        // file can be compared with the text byte for byte.
        std::copy(document.begin(), document.end(), config->XcreatePanelConfigBuffer(static_cast<unsigned int>(document.size())));
        if (!generic.empty())
            std::copy(generic.begin(), generic.end(),
                      config->XcreatePanelGenericProtocolBuffer(static_cast<unsigned int>(generic.size())));
        return config;
    }

    /** A Lua driver of this machine's driver cache. */
    static void localDriver(unsigned int id, const std::string& content)
    {
        // The path comes from the driver definition class itself, so the file lies where the
        // deployment looks for it. A failed assertion below ends only this helper, not the case
        // that called it.
        const juce::File file(XgetDevicePath(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(id)));
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithData(content.data(), content.size()));
    }

    // Runs a whole deployment in the calling thread. Because the mode is synchronous, the result
    // is the deployment's own and the store can be checked as soon as this returns.
    bool deploy(XDravikDeviceProxy* target, XPellanorPanelConfig* config, const juce::String& ids,
                const juce::String& name = "Lobby")
    {
        return target->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadControlPanelConfig,
                                             juce::var(config), ids, name);
    }

    /** The device paths of the uploads that began, in order. */
    std::vector<std::string> uploadsBegun()
    {
        std::vector<std::string> paths;
        // A file may go out in several upload calls. The call whose first number is 0 opens it, so
        // each upload is listed once, however many pieces follow.
        for (const auto& call : control.calls("upload"))
            if (!call.numbers.empty() && call.numbers[0] == 0)
                paths.push_back(call.target);
        return paths;
    }

    /** The targets sent, reads left out, in order. The discovered device's own proxy reads
        the device's features while it comes online, which may end after a deployment on a slow
        machine: its reads are not what the deployment sends. */
    std::vector<std::string> targets()
    {
        std::vector<std::string> sent;
        // Each entry joins target and data, so setting the name to Lobby is listed as
        // "/Dev/Name=Lobby".
        for (const auto& call : control.calls("target"))
            if (call.command != DravikCommand_Get && call.command != DravikCommand_GetStr)
                sent.push_back(call.target + "=" + call.data);
        return sent;
    }

    DeviceFiles store;
    XDravikDeviceProxy* discovered = nullptr;
    /** The target the device refuses: set by a case while the device answers the discovered
        device's own proxy on the server's thread. */
    class RefusedTarget
    {
    public:
        void set(const std::string& target)
        {
            const std::lock_guard<std::mutex> guard(lock);
            refused = target;
        }
        bool is(const std::string& target) const
        {
            // The same lock as in set(): the case changes the string in its own thread while the
            // server's thread compares it, and an unguarded string could be read half written.
            const std::lock_guard<std::mutex> guard(lock);
            return refused == target;
        }

    private:
        mutable std::mutex lock;
        std::string refused;
    } refusedTarget;
    MessageLocked<XDravikDeviceProxy> proxy;
};
} // namespace

// Both controllers run against one store and one request log, so what the first round left has to
// be told apart from what the second round does.
TEST_F(ControlPanelProxyNet, ControllersKeepThePanelAndTheListedDriversAndLoseAnAbsentProtocolDefinition)
{
    localDriver(12, "driver twelve");
    localDriver(7, "driver seven");
    for (const Controller* kind : { &C_wall, &C_touchScreen })
    {
        SCOPED_TRACE(kind->name);
        auto* target = controller(*kind);
        ASSERT_NE(target, nullptr);
        // An old definition is put on the device first. Without it the check that the file is gone
        // would also pass for a proxy that deletes nothing.
        store.put(kind->genericFile, "old protocols");
        // The upload log keeps growing over both rounds; only the entries after this count belong
        // to this deployment.
        const auto uploadsBefore = uploadsBegun().size();

        // The empty protocol text asks for the removal. The three words name the drivers 12, 0 and
        // 7, and the missing file of driver 0 is passed over without failing the deployment.
        EXPECT_TRUE(deploy(target, panel("<PANEL/>", "").get(), "12 abc 7"));
        EXPECT_EQ(store.file("/./ControlPanelConfig.xml"), "<PANEL/>");
        EXPECT_FALSE(store.has(kind->genericFile));
        EXPECT_EQ(store.file(kind->driverPrefix + "12.xml"), "driver twelve");
        EXPECT_EQ(store.file(kind->driverPrefix + "7.xml"), "driver seven");
        EXPECT_FALSE(store.has(kind->driverPrefix + "0.xml")) << "abc reads as 0, and there is no local driver 0";
        const auto uploads = uploadsBegun();
        // The order counts here: the panel goes first, then the drivers in the order of the ID
        // text, 12 before 7, not sorted by number.
        EXPECT_THAT(std::vector<std::string>(uploads.begin() + static_cast<long>(uploadsBefore), uploads.end()),
                    ElementsAreArray({ std::string("/./ControlPanelConfig.xml"), kind->driverPrefix + "12.xml",
                                       kind->driverPrefix + "7.xml" }));
        const auto sent = targets();
        // Guards the index below: with fewer than two entries, size() - 2 would wrap round to a
        // huge number.
        ASSERT_GE(sent.size(), 2u);
        // The name and the run command must be the last two writes, in this order, so the device
        // starts its netlist only after all files and its name have arrived.
        EXPECT_EQ(sent[sent.size() - 2], "/Dev/Name=Lobby");
        EXPECT_EQ(sent.back(), "/Dev/NetlistRun=1");
        juce::MemoryBlock cached;
        // The panel is also kept on this machine, in a cache file found by the device ID.
        ASSERT_TRUE(XImageCacheFile::XgetCacheFile(C_deviceID, "_Panel.xml").loadFileAsData(cached));
        EXPECT_EQ(cached.toString(), "<PANEL/>");
        EXPECT_EQ(target->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    }
}

TEST_F(ControlPanelProxyNet, DriverIDTextsAreCutAtWhiteSpaceOnly)
{
    localDriver(12, "driver twelve");
    // A local driver 0 exists in this case, so each word that reads as 0 shows up as an upload and
    // can be counted.
    localDriver(0, "driver zero");
    struct Case
    {
        const char* ids;
        std::vector<std::string> drivers; // uploaded, in order
    };
    auto* target = controller(C_wall);
    ASSERT_NE(target, nullptr);
    // The comma does not cut, so "12,7" is one word that reads as 12. One blank cuts the text into
    // two empty words, both read as 0, while an empty text has no words. The three separators in
    // the last text make four words: "x12" and two empty ones read as 0, then 12.
    for (const Case& c : { Case { "12,7", { "12" } }, Case { " ", { "0", "0" } }, Case { "", {} },
                           Case { "x12\t\r\n12", { "0", "0", "0", "12" } } })
    {
        SCOPED_TRACE(std::string("\"") + c.ids + "\"");
        const auto before = uploadsBegun().size();
        EXPECT_TRUE(deploy(target, panel("<PANEL/>", "<PROTOCOLS/>").get(), c.ids));
        const auto all = uploadsBegun();
        std::vector<std::string> drivers;
        // Keeps only driver uploads, by testing for the prefix at position 0, then strips the
        // prefix and the four characters of ".xml": "/root/data/LuaDriverCache/Lua_12.xml" becomes
        // "12".
        for (auto i = all.begin() + static_cast<long>(before); i != all.end(); ++i)
            if (i->rfind(C_wall.driverPrefix, 0) == 0)
                drivers.push_back(i->substr(C_wall.driverPrefix.size(), i->size() - C_wall.driverPrefix.size() - 4));
        EXPECT_EQ(drivers, c.drivers);
        EXPECT_EQ(store.file(C_wall.genericFile), "<PROTOCOLS/>");
    }
}

// A local driver file is read whole before it is sent, and the driver cache is written from
// outside (driver packages, the device's file transfers): one of an ordinary size, large as it
// may be, is sent whole; one larger than any document is not read, not sent, and says so, and
// the deployment goes on.
TEST_F(ControlPanelProxyNet, ADriverFileIsSentWholeUnlessItIsLargerThanAnyDocument)
{
    // 17 MiB is 17825792 bytes, well below the limit of 67108864, so this driver has to arrive
    // complete.
    const std::string large(17 * 1024 * 1024, 'L');
    localDriver(21, large);
    // Written by hand and not through localDriver(), which would need the whole content in memory.
    // The call for driver 21 has already made the cache directory.
    const juce::File huge(XgetDevicePath(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(22)));
    {
        // Sparse: it takes no room on the disk.
        std::FILE* file = std::fopen(huge.getFullPathName().toRawUTF8(), "w");
        ASSERT_NE(file, nullptr);
        // One byte more than the limit: 64 * 1024 * 1024 + 1 is 67108865, the smallest size that
        // must be turned down.
        ASSERT_EQ(::ftruncate(::fileno(file), static_cast<off_t>(64LL * 1024 * 1024 + 1)), 0);
        std::fclose(file);
    }
    auto* target = controller(C_wall);
    ASSERT_NE(target, nullptr);

    bool deployed = false;
    const auto lines = capturedLog([&] { deployed = deploy(target, panel("<PANEL/>", "<PROTOCOLS/>").get(), "21 22"); });
    EXPECT_TRUE(deployed);
    // Compared inside EXPECT_TRUE so that a failure does not print 17 MiB of text.
    EXPECT_TRUE(store.file(C_wall.driverPrefix + "21.xml") == large) << "the driver went cut or not at all";
    EXPECT_FALSE(store.has(C_wall.driverPrefix + "22.xml"));
    EXPECT_THAT(lines, Contains(errorLine("XTevrinDeviceProxy::xloadDevicePanelConfig: Lua device driver file "
                                          + huge.getFullPathName().toStdString()
                                          + " is larger than 67108864 bytes, not sent!")));
    EXPECT_EQ(store.file("/./ControlPanelConfig.xml"), "<PANEL/>");
    // Removed so the oversized file does not stay in the driver cache for later cases.
    huge.deleteFile();
}

TEST_F(ControlPanelProxyNet, AFailedStepEndsTheDeploymentWithItsLineAndStatusTwo)
{
    // One row per step that can fail. The rows differ in how far the deployment gets, which is
    // seen from whether the name was still asked for.
    struct Case
    {
        std::string refused;            // a target the device refuses
        unsigned long long panelDevice; // 0: the panel cannot be cached
        std::string line;
        // True when the failing step is the name or one after it.
        bool nameSent;
        // Left empty, the deployment deletes the definition. That is how the first two rows refuse
        // the same path and still reach different steps: the first fails the upload, the second
        // the deletion.
        std::string generic = "";
    };
    auto* target = controller(C_touchScreen);
    ASSERT_NE(target, nullptr);
    for (const Case& c : {
             Case { C_touchScreen.genericFile, C_deviceID,
                    "XLorrinDeviceProxy::xloadDevicePanelConfig: error updating device generic protocol definition!", false,
                    "<PROTOCOLS/>" },
             Case { C_touchScreen.genericFile, C_deviceID,
                    "XLorrinDeviceProxy::xloadDevicePanelConfig: error deleting device generic protocol definition!", false },
             Case { "/Dev/Name", C_deviceID, "XLorrinDeviceProxy::xloadDevicePanelConfig: error setting device name!", true },
             Case { "/Dev/NetlistRun", C_deviceID,
                    "XLorrinDeviceProxy::xloadDevicePanelConfig: error sending netwlist run command to device!", true },
             Case { "", 0, "XLorrinDeviceProxy->xloadDevicePanelConfig: error writing Schematic to cache file!", false } })
    {
        SCOPED_TRACE(c.line);
        // Replaces the refusal of the row before, so each row has one cause of failure. In the
        // last row it is the panel's device ID of 0, which makes the cache file fail.
        refusedTarget.set(c.refused);
        // Only the name requests count: the proxy's own background work asks for other targets.
        const auto nameRequests = [this] {
            size_t n = 0;
            for (const auto& call : control.calls("target"))
                n += call.target == "/Dev/Name" ? 1 : 0;
            return n;
        };
        // The request log is not cleared between rows, so only growth beyond this count says that
        // this row sent the name.
        const auto namesBefore = nameRequests();
        // Starts as the opposite of what is expected, so a deployment that never ran could not
        // pass.
        bool result = true;
        const auto lines = capturedLog([&] { result = deploy(target, panel("<P/>", c.generic, c.panelDevice).get(), "", "Lobby"); });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, Contains(errorLine(c.line)));
        // The panel is uploaded before any of the failing steps and is not taken back, so it is on
        // the device in every row.
        EXPECT_EQ(store.file("/./ControlPanelConfig.xml"), "<P/>") << "what was uploaded stays";
        EXPECT_EQ(nameRequests() > namesBefore, c.nameSent);
        EXPECT_EQ(target->XisDeviceReady(), OrvaneDeviceReadyStatus_2);
    }

    // A command with two arguments is not a deployment of this proxy.
    const auto lines = capturedLog([&] {
        // The command needs the panel, the ID text and the name. With the ID text left out the
        // call is turned down, and at least one log line says so.
        EXPECT_FALSE(target->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadControlPanelConfig,
                                                   juce::var(panel("<P/>", "").get()), "Lobby"));
    });
    EXPECT_FALSE(lines.empty());
}

TEST_F(ControlPanelProxyNet, AWallControllerLooksForItsRuntimeLogOnlyInModeZero)
{
    auto* target = controller(C_wall);
    ASSERT_NE(target, nullptr);
    struct Case
    {
        OrvaneDravikDeviceProxyMode mode;
        std::string log; // empty: none on the device
        bool hasLog;
        bool asked;
    };
    // The last row has a log on the device but a mode that does not look for it. The flag must
    // stay false and no request may go out, which shows that the mode decides and not the file.
    for (const Case& c : { Case { OrvaneDravikDeviceProxyMode_All, "started", true, true },
                           Case { OrvaneDravikDeviceProxyMode_All, "", false, true },
                           Case { OrvaneDravikDeviceProxyMode_None, "started", false, false } })
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        XDravikDeviceProxy::C_dravikDeviceProxyMode = c.mode;
        // Every row writes the log file anew, because the content of the row before would still be
        // in the store.
        if (c.log.empty())
            store.put(XDravikDeviceProxy::C_logfileFileName.toStdString(), "");
        else
            store.put(XDravikDeviceProxy::C_logfileFileName.toStdString(), c.log);
        // Counted before the proxy goes online, so the later comparison sees only the requests of
        // this row.
        const auto asked = control.count("fileInfo");
        EXPECT_TRUE(target->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline));
        EXPECT_EQ(target->XhasLogfile(), c.hasLog);
        EXPECT_EQ(control.count("fileInfo") > asked, c.asked);
        EXPECT_EQ(target->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);

        // Going offline must clear the flag. The next row then starts without a log found earlier,
        // and its result comes from its own online command.
        EXPECT_TRUE(target->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOffline));
        EXPECT_FALSE(target->XhasLogfile());
    }
}

TEST_F(ControlPanelProxyNet, EachControllerUploadsFirmwareUnderItsOwnName)
{
    const std::string package(3000, 'F');
    // Pairs each controller with the only path its package may take; the paths of the two kinds
    // differ in folder, not in file name.
    for (const auto& [kind, path] : { std::make_pair(&C_wall, std::string("/root/tmp/Firmware.zip")),
                                      std::make_pair(&C_touchScreen, std::string("/./Firmware.zip")) })
    {
        SCOPED_TRACE(kind->name);
        auto* target = controller(*kind);
        ASSERT_NE(target, nullptr);
        auto firmware = platformFirmware(package);
        EXPECT_TRUE(target->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware,
                                                  juce::var(firmware.get())));
        EXPECT_TRUE(store.file(path) == package);
        // Emptied after the check, so that both names must now read empty. If the proxy had also
        // written the package under the other name, that copy would still be there and fail the
        // next line.
        store.put(path, "");
        EXPECT_TRUE(store.file("/root/tmp/Firmware.zip").empty() && store.file("/./Firmware.zip").empty())
            << "the package went under one name only";
    }
}

TEST_F(ControlPanelProxyNet, ADriverTheDeviceRefusesIsLoggedAndTheDeploymentGoesOn)
{
    localDriver(12, "driver twelve");
    localDriver(7, "driver seven");
    auto* target = controller(C_touchScreen);
    ASSERT_NE(target, nullptr);
    // The refused driver is the first in the list, so the arrival of driver 7 shows that the loop
    // went on after the failure. Unlike a refused name or protocol definition, a refused driver
    // costs neither the result nor the ready status.
    refusedTarget.set(C_touchScreen.driverPrefix + "12.xml");
    bool result = false;
    const auto lines = capturedLog([&] { result = deploy(target, panel("<P/>", "").get(), "12 7"); });
    EXPECT_TRUE(result);
    EXPECT_THAT(lines, Contains(errorLine("XLorrinDeviceProxy::xloadDevicePanelConfig: error updating Lua device driver definition!")));
    EXPECT_FALSE(store.has(C_touchScreen.driverPrefix + "12.xml"));
    EXPECT_EQ(store.file(C_touchScreen.driverPrefix + "7.xml"), "driver seven");
    EXPECT_EQ(target->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
}
