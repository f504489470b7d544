#pragma once
// Shared pieces of the registry tests: recorders of what a physical device tells its status
// listeners and of what the registry tells its device listeners, each with the thread it heard
// it on, and proxies of the families built as their managers build them.
#include "../proxies/ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "registry/XPhysicalDeviceManager.h"
#include "registry/XRegistryObjects.h"
#include "setting/XSystemSetting.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dravik::test
{
/** The events a recorder heard, as text, from whichever thread they came. */
class EventList
{
public:
    std::vector<std::string> events() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }
    /** The events before the first marker, once the marker came (everything sent before it
        has been relayed by then). */
    std::vector<std::string> until(const std::string& marker) const
    {
        EXPECT_TRUE(eventually([&] {
            const auto all = events();
            return std::find(all.begin(), all.end(), marker) != all.end();
        })) << "no " << marker;
        auto all = events();
        all.erase(std::find(all.begin(), all.end(), marker), all.end());
        return all;
    }

protected:
    void xrecord(const std::string& event)
    {
        const std::lock_guard<std::mutex> guard(lock);
        recorded.push_back(event);
    }
    mutable std::mutex lock;
    std::vector<std::string> recorded;
};

/** Records every status event as "<event> <value>". */
class StatusRecorder : public XPhysicalDeviceStatusListener, public EventList
{
public:
    void XdeviceOnlineStatusChangedHandler(XComponent*, bool online) override { xrecord("online " + std::to_string(online)); }
    void XdeviceReadyStatusChangedHandler(XComponent*, OrvaneDeviceReadyStatus s) override { xrecord("ready " + std::to_string(s)); }
    void XdeviceDanteComponentAddedHandler(XComponent*) override { xrecord("dante"); }
    void XdeviceStatusFlagChangedHandler(XComponent*) override { xrecord("status"); }
    void XdeviceLocalStatusFlagChangedHandler(XComponent*) override { xrecord("local"); }
    void XdeviceNetworkTestResultChangedHandler(XComponent*) override { xrecord("test"); }
    void XdeviceUSBStatusChangedHandler(XComponent*, bool a, bool b) override
    {
        xrecord("usb " + std::to_string(a) + std::to_string(b));
    }
    void XdeviceDestroyedHandler(XComponent*) override { xrecord("destroyed"); }
};

/** Records the registry's announcements as "<event> <device name>" and whether each came on
    the message thread. */
class DeviceRecorder : public XPhysicalDeviceListener
{
public:
    void XphysicalDeviceAddedHandler(XComponent* d) override { xrecord("added", d); }
    void XphysicalDeviceRemovedHandler(XComponent* d) override { xrecord("removed", d); }
    void XphysicalDeviceUpdatedHandler(XComponent* d) override { xrecord("updated", d); }

    std::vector<std::string> events() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }
    std::vector<bool> onMessageThread() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return messageThread;
    }
    bool has(const std::string& event) const
    {
        return eventually([&] {
            const auto all = events();
            return std::find(all.begin(), all.end(), event) != all.end();
        });
    }

private:
    void xrecord(const char* what, XComponent* d)
    {
        const std::lock_guard<std::mutex> guard(lock);
        recorded.push_back(std::string(what) + " " + dynamic_cast<XPhysicalDevice*>(d)->XgetDeviceName().toStdString());
        messageThread.push_back(juce::MessageManager::getInstance()->isThisTheMessageThread());
    }
    mutable std::mutex lock;
    std::vector<std::string> recorded;
    std::vector<bool> messageThread;
};

/** A definition of the device library by model name (owned by the library). */
inline XDravikDeviceDefinition* definitionFor(const juce::String& model)
{
    return dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(model));
}

inline XDravikDeviceID* dravikIdentity(std::uint64_t id, const juce::String& name, const juce::String& model)
{
    auto* record = new XDravikDeviceID();
    record->XsetDeviceID(id);
    record->XsetDeviceName(name);
    record->XsetDeviceModelName(model);
    return record;
}

/** A saved own-family device as the device list brings it back: an offline proxy of the
    process's manager, announced to its listeners. */
inline void recreateOfflineDevice(std::uint64_t id, const juce::String& name, const juce::String& password = {})
{
    XDravikDeviceID identity;
    identity.XsetDeviceID(id);
    identity.XsetDeviceName(name);
    identity.XsetDeviceModelName("DRAVIK MOSK1");
    identity.XsetDevicePassword(password);
    XDravikDeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(id, &identity);
}

/** A proxy of the class of the object ID with an own-family identity, as the manager builds
    it; the definition of the model when given. It goes under the message-thread lock. */
inline MessageLocked<XDeviceProxy> proxyOfClass(int objectID, std::uint64_t id, const juce::String& name,
                                                  const juce::String& model = "DRAVIK MOSK1", bool withDefinition = true)
{
    auto* identity = dravikIdentity(id, name, model);
    MessageLocked<XDeviceProxy> proxy(dynamic_cast<XDeviceProxy*>(XBaseObject::XcreateObject(objectID, nullptr, identity)));
    if (proxy == nullptr)
    {
        delete identity;
        return nullptr;
    }
    if (withDefinition)
        if (auto* pellanor = dynamic_cast<XPellanorDeviceProxy*>(proxy.get()))
            pellanor->XsetDeviceDefinitionCache(definitionFor(model));
    return proxy;
}

/** Records each command handed on (mode, number, arguments as text or as the object they
    carry) and accepts it or not, as the test says; nothing reaches a device. */
template <class Base>
class XRecordingProxy : public Base
{
public:
    using Base::Base;
    using Base::XprocessRemoteCommand;

    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command) override
    {
        return xrecord(mode, command, {});
    }
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1) override
    {
        return xrecord(mode, command, { a1 });
    }
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2) override
    {
        return xrecord(mode, command, { a1, a2 });
    }
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3) override
    {
        return xrecord(mode, command, { a1, a2, a3 });
    }
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4) override
    {
        return xrecord(mode, command, { a1, a2, a3, a4 });
    }
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4,
                               const juce::var& a5) override
    {
        return xrecord(mode, command, { a1, a2, a3, a4, a5 });
    }
    bool XprocessRemoteCommand(XProxyProcessingMode mode, XProxyCommandType command, const juce::var& a1,
                               const juce::var& a2, const juce::var& a3, const juce::var& a4, const juce::var& a5,
                               const juce::var& a6, const juce::var& a7) override
    {
        return xrecord(mode, command, { a1, a2, a3, a4, a5, a6, a7 });
    }

    struct Command
    {
        int mode, number;
        std::vector<juce::var> arguments;
    };
    std::vector<Command> commands;
    bool accept = true;

private:
    bool xrecord(XProxyProcessingMode mode, XProxyCommandType command, std::vector<juce::var> arguments)
    {
        commands.push_back({ mode, command, std::move(arguments) });
        return accept;
    }
};

/** The tick of the proxy tests, a message thread, the definition libraries, the physical
    devices' factory rows and a settings folder of the test's own. */
class RegistryTest : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        XregisterRegistryObjects();
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
    }
    void TearDown() override
    {
        XSystemSetting::XgetInstance()->m_settingsFolder.clear();
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        ProxyTickTest::TearDown();
    }
    /** Runs the action on the message thread and waits for it. */
    void onMessageThread(const std::function<void()>& action)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync([&] {
            action();
            done.signal();
        });
        ASSERT_TRUE(done.wait(static_cast<int>(scaled(C_WaitLimit).count())));
    }

    JuceMessageLoop loop;
    TempFolder settings;
};
} // namespace dravik::test
