#pragma once
// Who talks to whom: every late-bound link of the daemon is plugged in here, once, by the entry
// before the power-on sequence. The layers below the services reach the board logic and the
// user services only through what is plugged in here (Dispatch/ServiceLinks.h and the setters
// of the handlers, the DSP rings, the network set-up, the clock, the scheduler and the front
// panel); a service's link answers only once the service serves.
class DravikPlatformLogic;
class IFrontEndLink;

namespace daemon_links
{
/** Every link of the daemon: the handlers, the board logic and the user services. */
void plug(DravikPlatformLogic& logic);

/** The board logic's part: the hardware handler's board, the DSP rings' board services, the
    network set-up's board and the task that watches the link it sets up, the clock's, the
    scheduler's and the front panel's board. */
void plug_board_logic(DravikPlatformLogic& logic);

/** A front end as the front-end link, the hardware handler's preset-recall requests routed
    to whichever front end is plugged in, and the front end's periodic tasks for its start to
    register. */
void plug_front_end(IFrontEndLink* front_end);
} // namespace daemon_links
