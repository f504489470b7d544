#pragma once
// The receiver of the shared network tick.

class XNetworkTimerListener
{
public:
    virtual ~XNetworkTimerListener() = default;

    /** Called once per network tick (every 1000 ms) on the thread that runs the tick, while
        the timer manager's lock is held: keep it short and never wait here for something
        that the tick thread holds. */
    virtual void XtimerCallback() = 0;
};
