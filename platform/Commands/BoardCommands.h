#pragma once
// The system commands that belong to the board: the model name, the serial number kept by the
// microcontroller, the slot report, the device mute and the flashing of the front panel. Each
// acts on its message's command number; a command it does not serve leaves message and data
// model as they came, and the system-command handler answers the message afterwards. The flash
// acts on every command; the mute on any command but a read, which must not unmute a device
// that a netlist load has muted.
#include "Dispatch/SysCommand.h"

#include <cstdint>
#include <vector>

class DravikPlatformLogic;

/** "/Dev/Model": "Get" answers the model name the board reported. The key is never
    written; every other command leaves the message as it came. */
class ModelNameSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/SerialNumber": the number lives in the microcontroller. "GetStr" reads it from
    there, "SetStr" writes the message's value there (the data model is not written); every
    other command leaves the message as it came. */
class SerialNoSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/SlotInfo": "Get" answers the slot report of the cards present; "Upload" stores the
    card-kind words (silently) that the slot configuration takes at the next start;
    "Download" answers the stored words. Every other command leaves the message as it came. */
class SlotInfoSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/Mute": any command but a read stores the value silently, sets or clears the own
    identity's mute bit by the stored value and mutes or unmutes the device (which stays muted
    while no netlist runs). A read leaves message and device as they are: between the netlist
    init and the run the old netlist still runs, and applying the stored value then would
    unmute the device the init muted. */
class AnalogMuteSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/Flash": every command stores its value silently (a message without one stores
    nothing), sets or clears the own identity's flashing bit by the stored value and switches
    the front panel's flashing on or off: a read applies the stored value again. */
class FrontPanelFlashSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** The report byte of one slot: its card type, except for the kinds of card of types 11 and
    17 that the design software tells apart by the card-kind word. */
std::uint8_t slot_report_byte(int card_type, int card_kind);

/** One report byte per slot in slot order (a slot without a card-kind word counts as kind 0),
    then zero bytes up to 24. */
std::vector<std::uint8_t> slot_report(const std::vector<int>& card_types, const std::vector<int>& card_kinds);

/** Slots the slot report always covers. */
constexpr std::size_t C_SlotReportLength = 24;
