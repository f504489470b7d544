// DravikDsp, the platform daemon: boots the board, owns the device's data model, drives the DSP
// cores and the board microcontroller, and serves the device protocols. Its one argument is the
// boot option: "0", "1" or "2" boot the DSP cores ("1" also arms the board watchdog), "3" runs
// the DSP memory test and ends with its result, anything else runs with the DSP boot off.
#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/SysMsgHandler.h"
#include "Dispatch/TimerEventManager.h"
#include "Links/CtlInterfaceCommon.h"
#include "Models/ModelSelect.h"
#include "Services/ClockService.h"
#include "Startup/DaemonLinks.h"
#include "Utility/Log.h"

#include "HostBoard.h"
#include "foundation/XDevicePath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr int C_DiagnosticClockError = -3;

/** The message on standard error, after everything written to standard output so far. */
void report_failure(const std::string& message)
{
    std::cout.flush();
    std::fflush(stdout);
    std::cerr << message << std::endl;
}

/** Ends a start that cannot go on: a message on standard error and a failure status. */
int failed_start(const std::string& why)
{
    report_failure("DravikDsp: start failed: " + why);
    return EXIT_FAILURE;
}

/** The same before main runs, where nothing can return a status. */
[[noreturn]] void stop_before_main(const std::string& message)
{
    report_failure(message);
    std::_Exit(EXIT_FAILURE);
}

/** The signals by which a service manager, a terminal or a user ends the daemon. */
constexpr int C_EndSignals[] = {SIGTERM, SIGINT, SIGHUP};

/** Written by the handler, read by the main thread: the number of the signal that came. */
int end_signal_pipe[2] = {-1, -1};

extern "C" void on_end_signal(int signal_number)
{
    // Only what a handler may do: one write that never blocks, errno kept for the thread it
    // interrupted.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(end_signal_pipe[1], &number, 1);
    errno = saved;
}

/** Catches the end signals, so that the daemon can stop the control engine it starts before
    it ends; false (and they end it at once) when that cannot be set up. The pipe is closed on
    exec, and a program started from here gets the caught signals' default handling back.
    SIGINT and SIGHUP that the daemon was started with ignored (under nohup, or as a background
    job of a shell without job control) stay ignored, so that neither ends it, and the control
    engine inherits them ignored as the daemon was given them. SIGTERM is caught in any case:
    it is how the daemon is stopped, and how the daemon stops its engine, which must not
    inherit it ignored. */
bool catch_end_signals()
{
    if (::pipe2(end_signal_pipe, O_CLOEXEC) != 0)
        return false;
    // A handler never waits, however many signals come before the main thread reads them.
    const int flags = ::fcntl(end_signal_pipe[1], F_GETFL);
    if (flags < 0 || ::fcntl(end_signal_pipe[1], F_SETFL, flags | O_NONBLOCK) != 0)
    {
        ::close(end_signal_pipe[0]);
        ::close(end_signal_pipe[1]);
        end_signal_pipe[0] = end_signal_pipe[1] = -1;
        return false;
    }
    struct sigaction action{};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : C_EndSignals)
    {
        struct sigaction given{};
        if (signal_number != SIGTERM && ::sigaction(signal_number, nullptr, &given) == 0
            && given.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    return true;
}

/** Serves until an end signal comes; then stops the control engine, which would otherwise go
    on driving its devices with no daemon behind it, and ends by that signal as an uncaught one
    would have ended it. Without caught signals it serves for ever. */
[[noreturn]] void serve_until_end_signal(bool caught)
{
    unsigned char number = 0;
    while (caught)
    {
        const ssize_t got = ::read(end_signal_pipe[0], &number, 1);
        if (got == 1)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        caught = false;
    }
    if (!caught)
    {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1000));
    }
    DebugMsg::print_console("DravikDsp ending on signal ", static_cast<int>(number), ".");
    ctl_channel::stop_engine();
    std::cout.flush();
    std::fflush(stdout);
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);
}

/** What exists before main runs, in this order: on a development machine the simulated board
    in place of the board's hardware; the device's "/root" as the working folder ("./data/" and
    "./tmp/" are relative to it); the daemon log opened on "./tmp/orvane.log"; and the board
    logic, which opens the microcontroller link, waits for the main board and reads the board
    information. The log object itself is constant-initialised, ready before any of this.
    This unit's objects are built before those of the library's units (the program's own
    unit comes first on the link line), so what these steps use is constant-initialised or
    made on first use; the initialisation-order check of the address sanitizer build watches
    over it. */
DravikPlatformLogic* start_before_main()
{
    if (dravik::host::hostBoardSelected())
        dravik::host::installHostBoard();
    const juce::String home = XgetDevicePath("/root");
    if (::chdir(home.toRawUTF8()) != 0)
        stop_before_main("DravikDsp: start failed: cannot change into " + home.toStdString());
    // A daemon without its log would run on and lose every line of it: it stops here.
    try
    {
        log_inst.open();
    }
    catch (const std::exception& e)
    {
        stop_before_main(e.what());
    }
    try
    {
        // Never destroyed: the threads that use it run until the process ends.
        return new DravikPlatformLogic();
    }
    catch (const std::exception& e)
    {
        stop_before_main(std::string("DravikDsp: start failed: ") + e.what());
    }
    catch (...)
    {
        stop_before_main("DravikDsp: start failed: unknown error");
    }
}

/** The board logic, for the life of the process. */
DravikPlatformLogic* const board_logic = start_before_main();

int run(const std::string& option)
{
    DravikPlatformLogic& logic = *board_logic;
    Platform::GetInstance()->SetLogic(&logic);
    daemon_links::plug(logic);

    int number = 0;
    if (!boot_option_number(option, number))
        return failed_start("the boot option \"" + option + "\" is not a number");

    if (number == C_DspBootMemoryTest)
        DebugMsg::print_console("Diagnostic Mode will skip Linux Clock settings.");
    else
    {
        DravikClock::GetInstance()->init();
    }
    DebugMsg::print_console("FW Ver: ", C_DaemonFirmwareVersion, " JUCE Ver: ", C_DaemonLibraryVersion);
    DebugMsg::print_console("PID: ", ::getpid());
    std::signal(SIGPIPE, SIG_IGN);

    if (nDspBootMode == C_DspBootNotChosen)
        nDspBootMode = boot_mode_for_option(option);
    const bool danteMissing = !logic.get_dante() && logic.get_model_info().dante_module == 1;
    if (nDspBootMode == C_DspBootMemoryTest)
    {
        DebugMsg::print_console("Running DSP Diagnostic");
        DspMsgHandler* dsp = DspMsgHandler::GetInstance();
        if (!danteMissing)
        {
            const int result = dsp->start_mem_test();
            std::cout.flush();
            std::_Exit(result);
        }
        DebugMsg::print_console("DSP Clock Error");
        std::cout.flush();
        std::_Exit(C_DiagnosticClockError);
    }
    if (danteMissing)
        nDspBootMode = C_DspBootOff;
    // Not in the diagnostic run above, which starts no engine and must stay stoppable. Here,
    // before the control engine is started (during the power-on sequence below): a signal that
    // comes meanwhile is held until the start is done, and then stops the engine.
    const bool endSignalsCaught = catch_end_signals();

    TimerEventManager::GetInstance()->start(nullptr);
    Platform::GetInstance()->power_on_init();
    HwMsgHandler::GetInstance()->start(nullptr);
    SysMsgHandler::GetInstance()->start(nullptr);
    DspMsgHandler::GetInstance()->start(nullptr);
    CtlMsgHandler::GetInstance()->start(nullptr);
    Platform::GetInstance()->post_init();

    // Everything runs on the threads started above; the daemon never ends by itself, only by an
    // end signal.
    serve_until_end_signal(endSignalsCaught);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        DebugMsg::print_console("Usage: DravikDsp <boot option>");
        return 1;
    }
    try
    {
        return run(argv[1]);
    }
    catch (const std::exception& e)
    {
        return failed_start(e.what());
    }
    catch (const char* text)
    {
        return failed_start(text != nullptr ? text : "unknown error");
    }
    catch (...)
    {
        return failed_start("unknown error");
    }
}
