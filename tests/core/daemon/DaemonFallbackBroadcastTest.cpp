// The daemon's build of the network set-up and reset requests: their UDP fall-back goes on
// every interface and once more to 255.255.255.255.
#include "FallbackBroadcastChecks.h"

using namespace dravik::test;

namespace
{
class DaemonFallbackBroadcast : public LogCaptureTest
{
};
} // namespace

TEST_F(DaemonFallbackBroadcast, TheDaemonBroadcastsOnEveryInterfaceAndToEveryNetwork)
{
    checkFallbackBroadcasts(true);
}
