#pragma once
// The calendar scheduler: a thread that recalls presets at the dates and times listed in
// "./data/scheduler.conf", the schedule file the design software uploads. When schedules are
// due it tells the devices of the project group to switch to the same presets, then recalls
// each on this device through the board logic's preset recall, on its own thread (the recall
// hands the preset's values to the handler threads, which carry the writes out, and waits for
// them). Its tick is the periodic interrupt of the real-time clock, once a second; the same
// thread also re-synchronises the system clock from the board clock at 00:01:30 while NTP is
// off, and reports a daylight-saving jump at the top of each hour.
#include "Utility/Thread.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class DravikClock;
class XDravikMessage;

/** One SCHEDULE element of the file, its attributes kept as read. */
struct DravikSchedulerTask
{
    std::string type;        // "OneTime", "Daily", "Weekly", "Monthly" or "Yearly"
    std::string preset;      // preset number, decimal
    std::string start_date;  // "%Y-%m-%d"
    std::string end_date;    // "%Y-%m-%d", inclusive
    std::string time;        // "%R"
    std::string month;       // "%m"
    std::string day;         // "%d"
    std::string day_of_week; // "%w", 0 = Sunday
};

class DravikScheduler : public orvane_linux::Thread
{
public:
    /** Sends a frame to the devices of the project group; true when it went out. */
    using GroupSender = std::function<bool(XDravikMessage&)>;
    /** Recalls a preset on this device (number 0 to 199); true when it was applied. */
    using PresetRecaller = std::function<bool(int preset)>;

    static constexpr const char* C_ScheduleFile = "./data/scheduler.conf";
    /** Seconds of missed ticks that a late tick still catches up on. */
    static constexpr int64_t C_MaxCatchUpSeconds = 5;

    /** The daemon's scheduler, created on the first call; the board logic's post-start
        starts its thread. */
    static DravikScheduler* GetInstance();
    /** Deletes the daemon's scheduler (its thread, when it runs, stopped first): the next
        GetInstance() makes a new one. The daemon never does; a test does, so that the next test
        meets it as a new run of the daemon would. Nothing may use it meanwhile. */
    static void ClearInstance();

    /** A scheduler with an empty task list (thread "Scheduler", core 0, priority 17,
        SCHED_RR, 16 KiB stack), working with the daemon's clock service and the Dravik
        protocol service's group send. */
    DravikScheduler();
    ~DravikScheduler() override;

    /** Rereads the schedule file into the task list; a file that cannot be opened leaves the
        list as it was, one that does not parse empties it. */
    void load_task_list();

    /** The thread: ticks of the clock service's RTC until stop(). Ends at once when the RTC
        is not active. */
    void run() override;
    /** Ends run() and waits for the thread (the daemon never does). */
    void stop();

    /** One RTC tick at the given system time: each second at most once, and a tick that
        comes late handles the seconds it missed (up to C_MaxCatchUpSeconds). */
    void on_rtc_tick(int64_t seconds);
    /** The work of one second of local time: the daily re-synchronisation, and at second 0
        the hourly zone check and the due schedules. */
    void on_second(int64_t seconds);

    /** Appends the preset of every task due at that local time to the due list. */
    void scheduler_find_schedules(const struct tm& now);
    /** The number of element children of the first node the expression selects in the
        file; -1 when the file does not parse or the expression cannot be evaluated. */
    int get_scheduler_child_node_count(const std::string& xpath);
    /** The attribute of the first node the expression selects in the file; empty when the
        file does not parse, nothing is selected or the attribute is missing. */
    std::string get_scheduler_attribute(const std::string& xpath, const std::string& attribute);

    std::vector<DravikSchedulerTask> get_task_list();
    /** The presets found due and not yet recalled (empty between minutes). */
    std::vector<int> get_due_list() const { return due_list; }

    void set_group_sender(GroupSender sender) { group_sender = std::move(sender); }
    /** How a due preset is recalled here: the installed board logic's preset_recall with the
        number and false (the preset file's mute applies) unless replaced; nothing while no
        board logic is installed. */
    void set_preset_recaller(PresetRecaller recaller) { preset_recaller = std::move(recaller); }
    /** The clock service whose RTC ticks the thread and whose clock it reads (the daemon's
        by default; not owned). */
    void set_clock(DravikClock* clock_service) { clock = clock_service; }

private:
    /** The group frame with every due preset, then the recall of each preset, in order. */
    void recall_due_presets();

    std::mutex list_mutex;
    std::vector<DravikSchedulerTask> task_list;
    std::vector<int> due_list;

    DravikClock* clock;
    GroupSender group_sender;
    PresetRecaller preset_recaller;
    int stop_fd = -1;
    std::atomic<bool> stopping{false};
    bool have_last_second = false;
    int64_t last_second = 0;
};
