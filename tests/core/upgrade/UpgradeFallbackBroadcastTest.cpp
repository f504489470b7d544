// The upgrade tool's build of the network set-up and reset requests: their UDP fall-back goes
// on every interface only, with no second broadcast to 255.255.255.255.
#include "FallbackBroadcastChecks.h"

using namespace dravik::test;

namespace
{
class UpgradeFallbackBroadcast : public LogCaptureTest
{
};
} // namespace

TEST_F(UpgradeFallbackBroadcast, TheUpgradeToolBroadcastsOnEveryInterfaceOnly)
{
    checkFallbackBroadcasts(false);
}
