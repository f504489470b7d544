#pragma once
// Shared pieces of the parameter proxy tests: a clock the test sets, pauses that are recorded
// (and can be held at a gate) instead of waited for, and a parameter proxy whose send and read
// steps the test scripts.
#include "ProxyTestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "parameter/XDSPGenericParameterID.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"

#include <deque>

namespace dravik::test
{
/** The proxies' clock stands where the test puts it; every pause is recorded and, while the
    gate is armed, held there until the test lets it go. */
class SteppedClock
{
public:
    /** Installs the clock for the process (after the tick fixture installed its pauses). */
    void install()
    {
        XProxyClock::XsetNowSource([this] { return now.load(); });
        XProxyClock::XsetSleepSource([this](int ms) {
            Gate* held = nullptr;
            {
                const std::lock_guard<std::mutex> guard(lock);
                pauses.push_back(ms);
                held = gate;
            }
            changed.notify_all();
            if (held != nullptr)
                held->wait();
        });
    }
    ~SteppedClock()
    {
        XProxyClock::XsetNowSource({});
        XProxyClock::XsetSleepSource([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    std::vector<int> recordedPauses() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return pauses;
    }
    void clearPauses()
    {
        const std::lock_guard<std::mutex> guard(lock);
        pauses.clear();
    }
    /** Pauses from now on wait at the gate (null: they return at once). */
    void holdPausesAt(Gate* held)
    {
        const std::lock_guard<std::mutex> guard(lock);
        gate = held;
    }

    std::atomic<std::int64_t> now { 10000000 };

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<int> pauses;
    Gate* gate = nullptr;
};

/** A parameter proxy whose send answers what the test scripts (and may wait at a gate), and
    whose read delivers the value the test sets. */
class XScriptedDSPProxy : public XDSPProxy
{
public:
    using SendResult = XDSPProxy::SendResult;

    XScriptedDSPProxy() { XobjectInitialize(); }
    ~XScriptedDSPProxy() override { XwaitForRunningCommands(-1); }

    XDeviceID* XgetDeviceIDCache() override { return nullptr; }
    void XclearDeviceIDCache() override {}

    std::vector<juce::var> sent() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return values;
    }
    /** Waits until no worker runs on the proxy. */
    bool settled() { return XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())); }

    std::atomic<SendResult> result { SendResult::Sent };
    Gate* sendGate = nullptr;
    juce::var readValue;

protected:
    bool xDSPWrite() override
    {
        return xpacedWrite([this](const juce::var& value) {
            {
                const std::lock_guard<std::mutex> guard(lock);
                values.push_back(value);
            }
            if (sendGate != nullptr)
                sendGate->wait();
            return result.load();
        });
    }
    bool xDSPRead() override
    {
        juce::var value = readValue;
        xfinishRead(value, true);
        return true;
    }

private:
    mutable std::mutex lock;
    std::vector<juce::var> values;
};

/** Counts the change messages of a broadcaster (delivered on the message thread). */
class ChangeCount : public juce::ChangeListener
{
public:
    /** Joins the broadcaster's list, and leaves it when it goes, under the message-thread lock:
        the message thread walks that list while it delivers. */
    explicit ChangeCount(juce::ChangeBroadcaster& source) : broadcaster(source)
    {
        const XMessageThreadLock lock(nullptr);
        broadcaster.addChangeListener(this);
    }
    ~ChangeCount() override
    {
        const XMessageThreadLock lock(nullptr);
        broadcaster.removeChangeListener(this);
    }
    ChangeCount(const ChangeCount&) = delete;
    ChangeCount& operator=(const ChangeCount&) = delete;

    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };

private:
    juce::ChangeBroadcaster& broadcaster;
};

/** The key of a described-protocol parameter of the device at the address. */
inline std::unique_ptr<XDSPGenericParameterID> genericKey(unsigned int address, unsigned int attribute,
                                                          unsigned int protocol = XDSPGenericProxy::C_noProtocol)
{
    auto key = std::make_unique<XDSPGenericParameterID>();
    bool changed = false;
    key->XsetProtocolID(protocol, changed);
    key->XsetDevicePhysicalID(address);
    key->XaddKeyAttr(attribute);
    key->XregenerateProxyKey();
    return key;
}

/** A registry of parameter proxies of the case's own on the process's stepped tick, with a
    message loop; the process's family managers are cleared at the end. */
class DSPRegistryTest : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        XDSPProxy::C_needDSPProxyCleanup = false;
        manager = std::make_unique<XDSPProxyManager>();
        timer->XaddTimerListener(manager.get());
    }
    void TearDown() override
    {
        timer->XremoveTimerListener(manager.get());
        manager.reset();
        XDSPProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        XPellanorDeviceProxyManager::XclearInstance();
        ProxyTickTest::TearDown();
    }

    JuceMessageLoop loop;
    std::unique_ptr<XDSPProxyManager> manager;
};
} // namespace dravik::test
