#pragma once
// The process's local time zone pinned to a POSIX TZ text for the life of the object, so that
// local breakdowns (and a device given the same text) agree whatever zone the machine has.
// The re-entrant conversions read TZ only when told to, so both ends re-read it.
#include "TestSupport.h"

#include <ctime>
#include <memory>

namespace dravik::test
{
/** East of UTC by five hours, and west by five, neither with summer time. */
inline const char* const C_zoneEast = "EAST-5";
inline const char* const C_zoneWest = "WEST5";

class PinnedZone
{
public:
    explicit PinnedZone(const char* zone) : env(std::make_unique<ScopedEnv>("TZ", zone)) { ::tzset(); }
    ~PinnedZone()
    {
        env.reset();
        ::tzset();
    }
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::unique_ptr<ScopedEnv> env;
};
} // namespace dravik::test
