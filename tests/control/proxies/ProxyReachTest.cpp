// The reach of work that a proxy handed out and that is carried out later, each step finding
// the device's proxy anew under its ID: a step runs on the proxy that handed the work out and
// on no other, also when another proxy has taken the device's ID or the freed proxy's address.
#include "ProxyTestSupport.h"

#include "identity/XDravikDeviceID.h"
#include "proxies/XProxyLifetime.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>

using namespace dravik::test;

namespace
{
XDravikDeviceID* record()
{
    auto* made = new XDravikDeviceID();
    made->XsetDeviceID(0x0200000000A1ULL);
    made->XsetDeviceName("Annex");
    return made;
}

class ProxyReach : public ProxyTickTest
{
};

using Reached = std::pair<bool, XDeviceProxy*>;

/** Whether the reach ran its step, and on which proxy. */
Reached step(const XProxyReach<XDeviceProxy>& reach)
{
    XDeviceProxy* on = nullptr;
    const bool ran = reach([&on](XDeviceProxy& proxy) { on = &proxy; });
    return { ran, on };
}
} // namespace

TEST_F(ProxyReach, AStepRunsOnlyOnTheProxyThatHandedTheWorkOut)
{
    alignas(XDeviceProxy) unsigned char storage[sizeof(XDeviceProxy)];
    XDeviceProxy* first = new (storage) XDeviceProxy(record());
    XDeviceProxy other(record());
    // What the manager's index holds under the device's ID.
    XDeviceProxy* indexed = first;
    const auto reach = XProxyLifetime::XreachByLookUp<XDeviceProxy>(
        first->XgetInstanceNumber(), [&indexed](XProxyUse<XDeviceProxy>& use) { use.take(indexed); });
    const Reached none { false, nullptr };

    EXPECT_EQ(step(reach), Reached(true, first));
    EXPECT_EQ(first->XgetRunningCommandCount(), 0) << "the step's use outlived the step";
    indexed = &other; // another proxy took the device's ID
    EXPECT_EQ(step(reach), none);
    indexed = nullptr;
    EXPECT_EQ(step(reach), none);

    // The proxy is freed, and the next one is made where it was.
    first->~XDeviceProxy();
    XDeviceProxy* second = new (storage) XDeviceProxy(record());
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    indexed = second;
    EXPECT_EQ(step(reach), none) << "the proxy at the freed one's address was taken for it";
    EXPECT_EQ(second->XgetRunningCommandCount(), 0);
    second->~XDeviceProxy();
}
