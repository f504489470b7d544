#pragma once
// The own family's proxies beside a device built on the class library's service, over real
// sockets in the test's network namespace: the device is a service of its own with the
// settings' identity, the engine's side is the program-wide service as a client whose device
// listener is a proxy manager.
#include "../../core/net/DravikServiceTestSupport.h"

#include "JuceMessageLoop.h"
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XMessageThreadLock.h"
#include "image/XOrvaneFirmware.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gtest/gtest.h>

#include <list>
#include <mutex>

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace dravik::test
{
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };
};

/** The device's files by path; it can spoil the last byte it sends back, report a size of its
    own instead of the file's, or refuse the uploads or reads of some paths. */
class DeviceFiles
{
public:
    void answer(const RecordingControlListener::Call& call, XDravikMessage* reply)
    {
        const std::lock_guard<std::mutex> guard(lock);
        reply->XsetMessageResultCode(0);
        if ((call.operation == "upload" && refusedUpload.count(call.target) != 0)
            || (call.operation == "download" && refusedDownload.count(call.target) != 0))
        {
            reply->XsetMessageResultCode(1);
            return;
        }
        if (call.operation == "delete")
        {
            files.erase(call.target);
            return;
        }
        if (call.operation != "upload" && files.count(call.target) == 0)
        {
            // Nothing stored: a read finds an empty file.
            if (call.operation == "fileInfo")
                static_cast<XDravikStringMessage*>(reply)->XaddStringFileInfoSegment(DravikCommand_Ok, "/CPU/File/Info",
                                                                                      reportedSize.load(), "");
            return;
        }
        std::string& file = files[call.target];
        if (call.operation == "upload")
        {
            if (call.numbers[0] == 0)
                file.clear();
            file.resize(call.numbers[0]);
            file += call.data;
        }
        else if (call.operation == "download")
        {
            const uint32_t start = call.numbers[0], end = call.numbers[1];
            if (end > file.size())
                return;
            std::string chunk = file.substr(start, end - start);
            if (spoilLastByte && end == file.size() && !chunk.empty())
                chunk.back() = static_cast<char>(chunk.back() ^ 0x5A);
            const std::string target = call.target + "[" + std::to_string(start) + " " + std::to_string(end) + " "
                                       + std::to_string(call.numbers[2]) + "]";
            static_cast<XDravikBinaryMessage*>(reply)->XaddBinarySegment(DravikCommand_Ok, juce::String(target), chunk.data(),
                                                                         uint32_t(chunk.size()));
        }
        else if (call.operation == "fileInfo")
        {
            const uint32_t size = reportedSize.load() != 0 ? reportedSize.load() : uint32_t(file.size());
            static_cast<XDravikStringMessage*>(reply)->XaddStringFileInfoSegment(
                DravikCommand_Ok, "/CPU/File/Info", size, juce::MD5(file.data(), file.size()).toHexString());
        }
        reply->XsetMessageResultCode(0);
    }
    bool has(const std::string& path)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return files.count(path) != 0;
    }
    std::string file(const std::string& path)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return files[path];
    }
    void put(const std::string& path, const std::string& content)
    {
        const std::lock_guard<std::mutex> guard(lock);
        files[path] = content;
    }

    std::atomic<bool> spoilLastByte { false };
    std::atomic<uint32_t> reportedSize { 0 };
    /** Paths whose uploads, or reads, the device refuses (set before the case runs). */
    std::set<std::string> refusedUpload;
    std::set<std::string> refusedDownload;

private:
    std::mutex lock;
    std::map<std::string, std::string> files;
};

/** What a proxy tells of its load's progress while it is watched: the transfer reports the
    engine's service makes for the device (the manager hands each to the proxy, which tells it
    with one "f"), and every "f" the proxy sends. Every change of the shown progress is told:
    a load that ends with its progress cleared tells at least one "f" more than its reports. */
class ProgressAnnouncements
{
public:
    ProgressAnnouncements(XDeviceProxy& watched, std::uint64_t deviceID) : proxy(watched), reports(retained(deviceID))
    {
        {
            // A broadcaster's listeners are the message thread's: its deliveries read them there.
            const XMessageThreadLock onMessageThread(nullptr);
            proxy.addActionListener(&actions);
        }
        // Only then are the reports counted: each one counted is told to a listening recorder.
        XDravikService::XgetInstance()->XaddDeviceServiceListener(&reports);
    }
    ~ProgressAnnouncements()
    {
        XDravikService::XgetInstance()->XremoveDeviceServiceListener(&reports);
        const XMessageThreadLock onMessageThread(nullptr);
        proxy.removeActionListener(&actions);
    }
    ProgressAnnouncements(const ProgressAnnouncements&) = delete;
    ProgressAnnouncements& operator=(const ProgressAnnouncements&) = delete;

    /** The transfer reports made so far. */
    int transferReports() const { return reports.count.load(); }
    /** The "f" the proxy sent so far, once every message it sent before has been delivered. */
    int localStatusAnnouncements()
    {
        proxy.XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
        const auto told = actions.untilMarker("P");
        return static_cast<int>(std::count(told.begin(), told.end(), "f"));
    }

private:
    class Reports : public RecordingDeviceListener
    {
    public:
        explicit Reports(std::uint64_t id) : device(id) {}
        void XDeviceLocalProgressUpdate(uint64_t id, bool, bool, const juce::String&, double) override
        {
            if (id == device)
                ++count;
        }
        const std::uint64_t device;
        std::atomic<int> count { 0 };
    };

    /** A recorder that lives as long as the process: the service's threads keep running past
        a case, and a call under way when the recorder is signed off may still reach it. */
    static Reports& retained(std::uint64_t deviceID)
    {
        static std::mutex keeping;
        static std::list<Reports> kept;
        const std::lock_guard<std::mutex> hold(keeping);
        return kept.emplace_back(deviceID);
    }

    XDeviceProxy& proxy;
    Reports& reports;
    ActionRecorder actions;
};

class DravikProxyDiscovery : public DravikServiceTest
{
protected:
    void SetUp() override
    {
        DravikServiceTest::SetUp();
        own->XsetDeviceModelName("DRAVIK MOSK1");
        settings->m_offlineTolerance = 3;
        XregisterProxyObjects();
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
    }
    void TearDown() override
    {
        for (auto* service : startedServices)
        {
            service->XstopService();
            service->stopThread(3000);
            service->XstopClient();
        }
        startedServices.clear();
        XDravikService::XgetInstance()->XremoveDeviceServiceListener(managed.get());
        managed.reset();
        deviceService.reset();
        XProxyProcessorPool::XclearInstance();
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        DravikServiceTest::TearDown();
    }

    /** The device: a service of its own with the settings' identity, servers and heartbeat. */
    XDravikService& startOwnDevice()
    {
        deviceService = std::make_unique<XDravikService>();
        deviceService->XaddControlCommandListener(&control);
        deviceService->XstartClient();
        juce::Array<int> failed;
        EXPECT_TRUE(deviceService->XstartService(own, true, false, true, true, failed));
        deviceService->startThread();
        startedServices.push_back(deviceService.get());
        return *deviceService;
    }

    /** The engine's side: the program-wide service as a client (device-information queries
        on), whose device listener is the manager, as the engine starts them. */
    void startManagedClient()
    {
        unsigned char mac[6] = {};
        XUtility::XconvertStringToMacAddress(C_clientMac, mac);
        clientIdentity.XsetDeviceMac(mac);
        clientIdentity.XsetDeviceID(C_clientID);
        auto& engine = *XDravikService::XgetInstance();
        engine.XaddDeviceServiceListener(managed.get());
        engine.XstartClient();
        juce::Array<int> failed;
        ASSERT_TRUE(engine.XstartService(&clientIdentity, false, true, false, false, failed));
        engine.startThread();
        startedServices.push_back(&engine);
    }

    /** A firmware package of the own family made of the bytes. */
    XOrvaneFirmware::Ptr platformFirmware(const std::string& bytes)
    {
        const juce::File file = home.child("firmware.bin");
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        XOrvaneFirmware::Ptr image = new XOrvaneFirmware();
        juce::String error;
        EXPECT_TRUE(image->XloadFirmwareFile(OrvaneFirmwareType_Dravik, file, error)) << error;
        return image;
    }

    JuceMessageLoop loop;
    std::unique_ptr<XDravikService> deviceService;
    std::unique_ptr<XDravikDeviceProxyManager> managed = std::make_unique<XDravikDeviceProxyManager>();

    /** Starts both sides and waits until the device's proxy is online with its information. */
    XDravikDeviceProxy* discoveredProxy()
    {
        startOwnDevice();
        startManagedClient();
        XDravikDeviceProxy* proxy = nullptr;
        eventually([&] {
            proxy = managed->XgetDravikDeviceProxy(static_cast<long long>(C_deviceID));
            return proxy != nullptr && proxy->XgetDeviceName() == "Hall" && proxy->XgetProxyOnlineStatus();
        }, std::chrono::milliseconds(6000));
        return proxy != nullptr && proxy->XgetProxyOnlineStatus() ? proxy : nullptr;
    }
};
} // namespace dravik::test
