#include "board/XSystemClock.h"

#include <ctime>
#include <mutex>

namespace dravik::clock
{
namespace
{
std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

TimeSource& installedSource()
{
    static TimeSource source;
    return source;
}
} // namespace

void setSystemTimeSource(TimeSource source)
{
    std::lock_guard<std::mutex> lock(sourceLock());
    installedSource() = std::move(source);
}

int64_t systemNow()
{
    TimeSource source;
    {
        std::lock_guard<std::mutex> lock(sourceLock());
        source = installedSource();
    }
    return source ? source() : static_cast<int64_t>(std::time(nullptr));
}
} // namespace dravik::clock
