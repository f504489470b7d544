#pragma once
// The system commands of the preset keys. Each acts on its message's command number; a
// command it does not serve leaves message and data model as they came, and the system-command
// handler answers the message afterwards.
#include "Dispatch/SysCommand.h"

class DravikPlatformLogic;

/** "/Dev/CurrentPreset": a "Set" stores the number (silently; a blank value keeps the one
    held) and recalls the preset the key then holds, with the display's status 4 while it
    runs. A refused number therefore recalls the preset held before. */
class PresetRecallSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/PresetDelete": a "Set" of a number the key accepts removes that preset's file. A
    number the key refuses removes nothing (removing the file of the number held before would
    delete a preset nobody named); the answer does not tell the two apart. */
class PresetDeleteSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** "/Dev/SelectedPresetNum", the display's browsing of presets: a "Get" answers the number, a
    "Set" stores it and shows the name of that preset (32 bytes, blanks when it has none) as
    "/Dev/SelectedPresetName" on the display, without changing that key. */
class SelectedPresetNumSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** The board logic the preset commands work with: the installed one (the board logic
    installs itself as the hardware handler's board when it is made); null before. */
DravikPlatformLogic* preset_board_logic();
