#pragma once
// Design devices beside the registry: physical devices of platform proxies that the test
// announces and removes, and the registry and proxy managers cleared after each case.
#include "../registry/RegistryTestSupport.h"
#include "foundation/XMessageThreadLock.h"

namespace dravik::test
{
class DesignDeviceRegistryTest : public RegistryTest
{
protected:
    void TearDown() override
    {
        XPhysicalDeviceManager::XclearInstance();
        proxies.clear();
        XDravikDeviceProxyManager::XclearInstance();
        RegistryTest::TearDown();
    }

    /** A proxy announced to the registry; its physical device. */
    XPhysicalDevice* announce(std::uint64_t id, const juce::String& name)
    {
        proxies.push_back(proxyOfClass(300007, id, name));
        XDeviceProxy* proxy = proxies.back().get();
        EXPECT_NE(proxy, nullptr);
        {
            const XMessageThreadLock lock(nullptr);
            XPhysicalDeviceManager::XgetInstance()->XproxyAddedHandler(proxy);
        }
        return XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(id));
    }
    /** The proxy leaves: the registry deletes its physical device. */
    void remove(std::uint64_t id)
    {
        for (auto& proxy : proxies)
            if (proxy->XgetDeviceID() == id)
            {
                const XMessageThreadLock lock(nullptr);
                XPhysicalDeviceManager::XgetInstance()->XproxyRemovedHandler(proxy.get());
            }
    }

    std::vector<MessageLocked<XDeviceProxy>> proxies;
};
} // namespace dravik::test
