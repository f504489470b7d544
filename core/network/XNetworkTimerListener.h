#pragma once
// The receiver of the shared network tick.

class XNetworkTimerListener
{
public:
    virtual ~XNetworkTimerListener() = default;

    /** Called once per network tick (every 1000 ms) on the thread that runs the tick, outside
        the timer manager's lock: keep it short, since the listeners after it wait for it. */
    virtual void XtimerCallback() = 0;
};
