#pragma once
// A service of described protocols of the test's own, run as the control engine runs the
// process's one: clients, service and thread started, and stopped in the opposite order.
#include "generic/XGenericDSPService.h"

#include <gtest/gtest.h>

namespace dravik::test
{
/** Starts the clients, the service and its thread; false when the clients or the service did not start. */
inline bool startTestService(XGenericDSPService& service)
{
    if (! service.XstartClient() || ! service.XstartService())
        return false;
    service.startThread();
    return true;
}

/** Stops the service, its thread (within 5 s) and its clients. */
inline void stopTestService(XGenericDSPService& service)
{
    service.XstopService();
    service.stopThread(5000);
    service.XstopClient();
}
} // namespace dravik::test
