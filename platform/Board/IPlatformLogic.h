#pragma once
// The board logic as the daemon's start-up sees it: the steps of the power-on and
// post-start sequences, and the few operations other parts ask of the board as a whole.
// DravikPlatformLogic is the one implementation.
#include <string>

class IPlatformLogic
{
public:
    virtual ~IPlatformLogic() = 0;

    /** Writes the boot report to the daemon log. */
    virtual bool boot_log_init() = 0;
    /** Builds the data model of the selected model; true when it was built. */
    virtual bool sys_structure_init() = 0;
    /** Sets the network up from the stored values. */
    virtual bool network_init() = 0;
    /** The post-start sequence: tasks, stored values applied, services. */
    virtual bool post_init() = 0;
    /** Loads the stored netlist into the DSP cores and creates its keys. */
    virtual bool netlist_init(bool power_on) = 0;
    /** Chooses and registers the IO task. */
    virtual bool serial_init() = 0;
    virtual bool preset_recall(int number, bool keep_mute) = 0;
    virtual bool device_mute(bool mute) = 0;
    /** Runs a firmware upgrade from the given file. */
    virtual bool upgrade_run(const std::string& path) = 0;

    /** Set by the implementation's constructor; the start-up requires it not to be empty. */
    std::string PlatformName;
};

inline IPlatformLogic::~IPlatformLogic() = default;
