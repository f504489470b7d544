#pragma once
// A board stand-in for the DSP side: it names the DSP platform and sampling rate the cores are
// started with and counts the watchdog refreshes of the long DSP checks. The DSP tests and the
// daemon benchmark install it with SharcInterface::SetBoardServices before the DSP handler is
// first created.
#include "Links/SharcInterface.h"

#include <atomic>

namespace dravik::test
{
class FakeDspBoard : public IDspBoardServices
{
public:
    int get_dsp_platform() override { return platform; }
    int get_sampling_rate() override { return rateIndex; }
    void refresh_wdt() override { ++watchdogRefreshes; }

    int platform = 1;
    int rateIndex = 0;
    std::atomic<int> watchdogRefreshes{0};
};
} // namespace dravik::test
