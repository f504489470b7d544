#pragma once
// "/Dev/ClearData": returns the device to its delivered state while it stays reachable. Every
// file of the data folder goes (netlist, presets, schematic, control and group files, the
// persisted values), every value returns to its model-table default, subscriptions and group
// memberships end; the network settings and the password are kept, so the design software
// keeps its connection and its access. The device stays muted afterwards.
#include "Dispatch/SysCommand.h"

#include <chrono>

/** Clears for every command but a read, which leaves message and device as they are;
    refused without any change while a netlist is being loaded. The message is answered as it
    came. */
class ClearUserDataSysMsg : public ISysMsg
{
public:
    /** Between two looks whether the hardware and DSP queues are empty (tests shorten it). */
    static void set_quiet_step(std::chrono::milliseconds step);

public:
    void process(std::unique_ptr<Msg>& msg) override;
};
