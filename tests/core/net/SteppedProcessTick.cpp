// The process's network tick is made once, by its first user, in the mode asked for then, and
// never again after it is cleared. Most cases of this program step it (SteppedTickTest); the
// others do not mind how it ticks. Were the first case to use it to make it tick by itself,
// every stepping case after it in the same process would find a tick it cannot step, so the
// tick is made stepped for every case of the program, whichever comes first. A case that needs
// the process's tick to run by itself runs in a process of its own (inOwnProcessWithItsOwnTick),
// where this choice is not made.
#include "NetTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace
{
class SteppedProcessTick : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* ownTick = std::getenv(dravik::test::C_ownTickVariable);
        if (ownTick == nullptr || std::strcmp(ownTick, "1") != 0)
            ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut()) << "the process's tick was made before the first case";
    }
};

[[maybe_unused]] testing::Environment* const C_steppedProcessTick = testing::AddGlobalTestEnvironment(new SteppedProcessTick);
} // namespace
