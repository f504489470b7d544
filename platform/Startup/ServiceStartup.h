#pragma once
// The board logic's post-start sequence: once the handler threads run, it arms or disarms the
// board watchdog, registers the periodic tasks, configures the slot cards, applies every
// stored value, recalls the power-on preset, starts the service threads and the network
// services, runs the controller, reports the last upgrade and unmutes. Later steps rely on the
// keys, handlers and stored values earlier ones set up, so the order is binding.
class Dravik3rdPartyControl;
class DravikNetwork;
class DravikPlatformLogic;

namespace service_startup
{
/** The whole sequence (the work of DravikPlatformLogic::post_init). */
bool post_init(DravikPlatformLogic& logic);

/** Arms the board watchdog and registers "K10Wdt" in DSP boot mode 1; disarms it otherwise. */
void init_watchdog(DravikPlatformLogic& logic, int boot_mode);
/** Recalls the power-on preset (below 1000), or marks the last power-off values on a model
    with a display front panel. */
void apply_power_on_preset(DravikPlatformLogic& logic);
/** Without a good netlist every USB card is enabled with its default name. */
void enable_usb_cards_without_netlist(DravikPlatformLogic& logic);
/** Creates "/root/tmp/board" and "/root/tmp/io_fw" where the upgrade uploads land. */
void prepare_upgrade_folders();
/** Reports the last upgrade and sets or clears the firmware-upgrade-error status bit. */
void report_last_upgrade(DravikPlatformLogic& logic);
/** Starts the text control service (port 10007 and its push loop) and loads its objects. */
void start_text_control(Dravik3rdPartyControl& text_control);
} // namespace service_startup
