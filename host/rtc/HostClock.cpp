#include "rtc/HostClock.h"

#include "foundation/XDevicePath.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/rtc.h>
#include <pthread.h>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace dravik::host
{
namespace
{
int64_t hostNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string simFile(const char* name)
{
    const juce::String root = XgetDeviceRoot();
    return root.isEmpty() ? std::string() : root.toStdString() + "/sim/" + name;
}

int64_t readOffset(const char* name)
{
    std::ifstream file(simFile(name));
    long long offset = 0;
    if (file >> offset)
        return offset;
    return 0;
}

bool writeOffset(const char* name, int64_t offset)
{
    const std::string path = simFile(name);
    if (path.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream file(path, std::ios::trunc);
    file << offset << '\n';
    return file.good();
}

const char* const C_SystemClockFile = "clock";
const char* const C_RtcFile = "rtc0";

/** The rtc core's periodic rate before anyone sets one. */
constexpr int C_DefaultRate = 1;
constexpr int C_MaxRate = 8192;

class SimulatedRtc : public dravik::io::SimulatedDevice
{
public:
    explicit SimulatedRtc(int flags) : nonBlocking((flags & O_NONBLOCK) != 0) {}

    ~SimulatedRtc() override { stopTicker(); }

    ssize_t read(void* buffer, size_t count) override
    {
        if (count < sizeof(uint32_t))
        {
            errno = EINVAL;
            return -1;
        }
        std::unique_lock<std::mutex> guard(lock);
        // Cleared before the count is taken: a tick that comes after marks it readable again.
        clearReadable();
        if (!periodicOn)
        {
            // Nothing could ever wake the reader.
            errno = nonBlocking ? EAGAIN : EINVAL;
            return -1;
        }
        uint64_t due = ticksSinceStart() - consumed;
        if (due == 0)
        {
            if (nonBlocking)
            {
                errno = EAGAIN;
                return -1;
            }
            const auto next = started + period() * (consumed + 1);
            guard.unlock();
            std::this_thread::sleep_until(next);
            guard.lock();
            due = ticksSinceStart() - consumed;
            if (due == 0)
                due = 1;
        }
        consumed += due;
        if (ticksSinceStart() > consumed)
            notifyReadable();
        const uint32_t word = static_cast<uint32_t>(due << 8) | RTC_PF | RTC_IRQF;
        std::memcpy(buffer, &word, sizeof word);
        return sizeof word;
    }

    ssize_t write(const void*, size_t) override
    {
        errno = EBADF;
        return -1;
    }

    int ioctl(unsigned long request, void* argument) override
    {
        std::lock_guard<std::mutex> guard(lock);
        switch (request)
        {
            case RTC_PIE_ON:
                if (!periodicOn)
                {
                    periodicOn = true;
                    started = std::chrono::steady_clock::now();
                    consumed = 0;
                    startTicker();
                }
                return 0;
            case RTC_PIE_OFF:
                periodicOn = false;
                tickerWake.notify_all();
                return 0;
            case RTC_IRQP_READ:
                if (argument == nullptr)
                    return fail(EFAULT);
                *static_cast<unsigned long*>(argument) = static_cast<unsigned long>(rate);
                return 0;
            case RTC_IRQP_SET:
            {
                const unsigned long wanted = reinterpret_cast<unsigned long>(argument);
                if (wanted == 0 || wanted > C_MaxRate || (wanted & (wanted - 1)) != 0)
                    return fail(EINVAL);
                rate = static_cast<int>(wanted);
                started = std::chrono::steady_clock::now();
                consumed = 0;
                tickerWake.notify_all();
                return 0;
            }
            case RTC_RD_TIME:
            {
                if (argument == nullptr)
                    return fail(EFAULT);
                const time_t now = static_cast<time_t>(HostClock::rtcNow());
                struct tm utc;
                gmtime_r(&now, &utc);
                auto* time = static_cast<struct rtc_time*>(argument);
                std::memset(time, 0, sizeof *time);
                time->tm_sec = utc.tm_sec;
                time->tm_min = utc.tm_min;
                time->tm_hour = utc.tm_hour;
                time->tm_mday = utc.tm_mday;
                time->tm_mon = utc.tm_mon;
                time->tm_year = utc.tm_year;
                time->tm_wday = utc.tm_wday;
                time->tm_yday = utc.tm_yday;
                return 0;
            }
            case RTC_SET_TIME:
            {
                if (argument == nullptr)
                    return fail(EFAULT);
                const auto* time = static_cast<const struct rtc_time*>(argument);
                struct tm utc{};
                utc.tm_sec = time->tm_sec;
                utc.tm_min = time->tm_min;
                utc.tm_hour = time->tm_hour;
                utc.tm_mday = time->tm_mday;
                utc.tm_mon = time->tm_mon;
                utc.tm_year = time->tm_year;
                struct tm check = utc;
                const time_t when = timegm(&check);
                if (check.tm_mday != utc.tm_mday || check.tm_mon != utc.tm_mon || check.tm_hour != utc.tm_hour ||
                    check.tm_min != utc.tm_min || check.tm_sec != utc.tm_sec)
                    return fail(EINVAL);
                return HostClock::setRtcTime(static_cast<int64_t>(when)) ? 0 : fail(EIO);
            }
            default:
                return fail(ENOTTY);
        }
    }

private:
    // Marks the descriptor readable at every periodic interrupt, so that a program waiting on
    // it with poll or epoll wakes as it would on the board's RTC.
    void startTicker()
    {
        if (ticker.joinable())
            return;
        tickerRunning = true;
        ticker = std::thread([this]() {
            ::pthread_setname_np(::pthread_self(), "simrtc");
            std::unique_lock<std::mutex> guard(lock);
            while (tickerRunning)
            {
                if (!periodicOn)
                {
                    tickerWake.wait(guard);
                    continue;
                }
                const auto next = started + period() * (ticksSinceStart() + 1);
                tickerWake.wait_until(guard, next);
                if (tickerRunning && periodicOn && ticksSinceStart() > consumed)
                    notifyReadable();
            }
        });
    }

    void stopTicker()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            tickerRunning = false;
        }
        tickerWake.notify_all();
        if (ticker.joinable())
            ticker.join();
    }

    static int fail(int error)
    {
        errno = error;
        return -1;
    }

    std::chrono::steady_clock::duration period() const
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(1000000000LL / rate));
    }

    uint64_t ticksSinceStart() const
    {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        return static_cast<uint64_t>(elapsed / period());
    }

    std::mutex lock;
    const bool nonBlocking;
    bool periodicOn = false;
    int rate = C_DefaultRate;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    uint64_t consumed = 0;
    std::condition_variable tickerWake;
    bool tickerRunning = false;
    std::thread ticker;
};
} // namespace

int64_t HostClock::systemNow()
{
    return hostNow() + readOffset(C_SystemClockFile);
}

bool HostClock::setSystemTime(int64_t epochSeconds)
{
    return writeOffset(C_SystemClockFile, epochSeconds - hostNow());
}

bool HostClock::synchroniseSystemTime()
{
    return writeOffset(C_SystemClockFile, 0);
}

int64_t HostClock::rtcNow()
{
    return hostNow() + readOffset(C_RtcFile);
}

bool HostClock::setRtcTime(int64_t epochSeconds)
{
    return writeOffset(C_RtcFile, epochSeconds - hostNow());
}

bool HostClock::toLocal(int64_t epochSeconds, struct tm& local)
{
    const time_t when = static_cast<time_t>(epochSeconds);
    if (std::getenv("TZ") == nullptr)
        return gmtime_r(&when, &local) != nullptr;
    tzset();
    return localtime_r(&when, &local) != nullptr;
}

bool HostClock::fromLocal(const struct tm& local, int64_t& epochSeconds)
{
    struct tm normalised = local;
    time_t when;
    if (std::getenv("TZ") == nullptr)
        when = timegm(&normalised);
    else
    {
        tzset();
        normalised.tm_isdst = -1;
        when = mktime(&normalised);
    }
    if (when == static_cast<time_t>(-1) && !(local.tm_year == 69 && local.tm_mon == 11 && local.tm_mday == 31))
        return false;
    // A date that the calendar does not have comes back moved (30 February becomes 1 March).
    if (normalised.tm_year != local.tm_year || normalised.tm_mon != local.tm_mon ||
        normalised.tm_mday != local.tm_mday || normalised.tm_hour != local.tm_hour ||
        normalised.tm_min != local.tm_min || normalised.tm_sec != local.tm_sec)
        return false;
    epochSeconds = static_cast<int64_t>(when);
    return true;
}

std::unique_ptr<dravik::io::SimulatedDevice> openSimulatedRtc(const std::string&, int flags)
{
    return std::make_unique<SimulatedRtc>(flags);
}
} // namespace dravik::host
