#pragma once
// The two system commands with which the design software replaces the device's netlist: "Run"
// to "/Dev/NetlistInit" quiets the device and clears its stored values (keeping the network
// settings, the password and the clock settings), the netlist file is uploaded, and "Run" to
// "/Dev/NetlistRun" loads the new netlist and brings every service back. Between the two the
// board logic's netlist-loading flag is set: preset recalls are refused, and the run command
// knows that the device was prepared.
//
// Both run on the system-command thread and answer only after the whole step, so the client's
// reply tells it that the step is over.
#include "Dispatch/SysCommand.h"

#include <string>
#include <vector>

/** The user services that a netlist load quiets and brings back, as the netlist commands see
    them. The daemon's own reach each service through its link (Dispatch/ServiceLinks.h); a
    service whose link is not plugged in or that does not serve yet is left out, and the netlist
    commands work the same without it. Tests install services of their own. */
class NetlistServices
{
public:
    virtual ~NetlistServices();

    /** Stops and resumes the serial bridge (waiting for a pass in progress). */
    virtual void pause_serial_bridge(bool pause);
    /** Re-creates the front panel's subscriptions of the netlist keys. */
    virtual void reload_front_panel_subscriptions();
    /** Re-creates the front end's static subscription from the handlers' static maps. */
    virtual void reload_static_subscription();
    /** Closes every text-control connection and reloads the text control configuration. */
    virtual void reload_text_control();
    /** Reloads the scheduler's task list. */
    virtual void reload_schedule();

    /** The services in use: the installed ones, else the daemon's own. */
    static NetlistServices& current();
    /** Installs services (not owned); null brings the daemon's own back. */
    static void install(NetlistServices* services);
};

/** "/Dev/NetlistInit": "Run" sets the netlist-loading flag, pauses the IO task and the serial
    bridge, stops the DSP and control subscriptions and waits until the handlers are idle, sets
    the loading status bit with a heartbeat, mutes, and clears the stored values but the kept
    keys. Any other command does nothing. */
class NetlistInitSysMsg : public ISysMsg
{
public:
    /** The keys whose values a netlist change keeps, in the order they are read. */
    static const std::vector<std::string>& kept_keys();

public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/NetlistRun": "Run" after the init command loads the netlist and brings every service
    back; without the init command it only says so. Any other command does nothing. */
class NetlistRunSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** The name of the IO task that serves the IO cards: "SerialIO" with the serial read scheme,
    else "LogicIO". */
std::string io_task_name(bool serial_read_scheme);
