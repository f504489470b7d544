#pragma once
// Headless Chromium driven over its DevTools pipe (--remote-debugging-pipe: the browser reads
// commands from its fd 3 and writes answers and events to its fd 4, each message one JSON text
// ended by a NUL). The browser runs with a profile folder of its own and resolves no name, so
// it reaches loopback addresses only. One page is opened and attached in flat mode; the test
// navigates it, evaluates script in it, sends real mouse events and takes screenshots, and
// reads the events the page raised (script exceptions, console calls, log entries, network
// responses and failures).
#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace dravik::test
{
struct ChromiumEvent
{
    juce::String method;
    juce::var params;
};

class ChromiumDriver
{
public:
    /** The browser of the system ("/usr/bin/chromium"). */
    static juce::File XbrowserExecutable();

    /** Starts the browser with its profile (and its output, "chromium.log") in the folder;
        isRunning tells whether it answered. */
    explicit ChromiumDriver(const juce::File& profileFolder, int width = 1024, int height = 768);
    /** Closes the browser and waits for it (killing it when it does not end in time). */
    ~ChromiumDriver();
    ChromiumDriver(const ChromiumDriver&) = delete;
    ChromiumDriver& operator=(const ChromiumDriver&) = delete;

    bool isRunning() const { return pageSession.isNotEmpty(); }
    /** What went wrong last (a command's error, a time-out), for the test's messages. */
    juce::String lastError() const;
    /** The browser's own output so far. */
    juce::String browserLog() const;

    /** Sends the command to the page (or to the browser) and waits for its answer: the result,
        or void with lastError set. */
    juce::var call(const juce::String& method, const juce::var& params = juce::var(), bool toPage = true,
                   std::chrono::milliseconds patience = std::chrono::milliseconds(30000));

    /** Loads the URL and waits for the page's load event; false on a failed navigation. */
    bool navigate(const juce::String& url);
    /** The value of the expression in the page (promises awaited); void when it threw. */
    juce::var evaluate(const juce::String& expression);
    /** Whether the expression became true within the time (a bounded condition wait). */
    bool waitUntil(const juce::String& expression, std::chrono::milliseconds patience = std::chrono::milliseconds(20000));

    /** A press and release of the left button at the point (page coordinates). */
    void click(double x, double y);
    /** Presses at from, moves to to in steps and releases there. */
    void drag(double fromX, double fromY, double toX, double toY, int steps = 8);
    /** The page as PNG bytes, written to the file; false when none came. */
    bool screenshot(const juce::File& file);

    /** The events of that method raised since the start (or the last clearEvents). */
    std::vector<ChromiumEvent> events(const juce::String& method) const;
    void clearEvents();

private:
    bool send(const juce::String& method, const juce::var& params, const juce::String& session, int id);
    void readLoop();
    void dispatch(const juce::String& text);
    void setError(const juce::String& error);

    juce::File profile;
    pid_t pid = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    std::thread reader;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::map<int, juce::var> answers;
    std::vector<ChromiumEvent> received;
    int nextID = 1;
    bool readerDone = false;
    juce::String error;
    juce::String pageSession;
};
} // namespace dravik::test
