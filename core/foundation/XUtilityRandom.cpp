#include "foundation/XUtility.h"

#include <mutex>
#include <random>

juce::int64 XUtility::XgenerateRandom64BitNumber()
{
    // One generator for the process, seeded once: one seeded by the clock at every call gives
    // the same number to every caller within a millisecond (proxies made together would all
    // take the same phase).
    static std::mutex lock;
    static std::mt19937_64 generator { (static_cast<std::uint64_t>(std::random_device {}()) << 32)
                                       ^ static_cast<std::uint64_t>(juce::Time::getHighResolutionTicks()) };
    const std::lock_guard<std::mutex> guard(lock);
    return static_cast<juce::int64>(generator());
}
