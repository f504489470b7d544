// Every control test program ends with the proxies' worker pool cleared: a worker that has just
// ended a command a case started is still leaving its thread, and a program that ends under it
// destroys the statics that thread still uses (it crashed at exit now and then on a busy machine).
#include "proxies/XProxyProcessorPool.h"

#include <gtest/gtest.h>

namespace
{
class ProxyWorkersEndFirst : public testing::Environment
{
public:
    void TearDown() override { XProxyProcessorPool::XclearInstance(); }
};

testing::Environment* const C_proxyWorkersEndFirst = testing::AddGlobalTestEnvironment(new ProxyWorkersEndFirst);
} // namespace
