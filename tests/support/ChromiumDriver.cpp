/*
 * Runs a headless Chromium as a child process and turns its asynchronous message pipe into
 * blocking calls. Commands are written on the caller's thread, while a reader thread cuts the
 * incoming bytes into messages, files answers by id and appends events to a list. One mutex guards
 * that shared state, and a condition variable wakes a caller waiting for an answer or a load
 * event. The constructor has to start the reader before its first command and obtain a page
 * session before page commands can go out. Navigation, script, mouse input and screenshots all
 * build on the one blocking call.
 */
#include "ChromiumDriver.h"

#include "TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace dravik::test
{
namespace
{
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        made->setProperty(name, value);
    return juce::var(made);
}

/** A descriptor moved above the numbers 3 and 4 that the child's pipe ends take. */
int above4(int fd)
{
    if (fd > 4)
        return fd;
    // If the two pipes got descriptors 3 to 6, the child's read end 3 moves to 10 or higher and
    // its write end 6 stays. An end already on its target number would make dup2 a no-op that
    // leaves close-on-exec set, and the browser would lose it.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

bool writeAll(int fd, const char* bytes, size_t size)
{
    // A pipe may take only part of a long message, so the loop goes on from the first unwritten
    // byte; an interrupted write is simply repeated.
    while (size > 0)
    {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

juce::File ChromiumDriver::XbrowserExecutable()
{
    return juce::File("/usr/bin/chromium");
}

// Each early return leaves pageSession empty, so isRunning reports false. The destructor copes
// with such a half-built object because pid and the two descriptors start at -1.
ChromiumDriver::ChromiumDriver(const juce::File& profileFolder, int width, int height) : profile(profileFolder)
{
    (void) profile.createDirectory();
    int commands[2];
    int answersPipe[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answersPipe, O_CLOEXEC) != 0)
    {
        setError("no pipes");
        return;
    }
    const int childRead = above4(commands[0]);
    const int childWrite = above4(answersPipe[1]);
    toBrowser = commands[1];
    fromBrowser = answersPipe[0];

    const std::string log = profile.getChildFile("chromium.log").getFullPathName().toStdString();
    std::vector<std::string> args = {
        XbrowserExecutable().getFullPathName().toStdString(),
        "--headless",
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile.getChildFile("profile").getFullPathName().toStdString(),
        // The sandbox needs privileges a test's namespace does not give.
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-default-apps",
        "--disable-extensions",
        "--disable-sync",
        "--mute-audio",
        "--no-proxy-server",
        // No name is resolved: only literal loopback addresses can be reached.
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "about:blank",
    };
    // These pointers lead into the strings of args, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childRead, 3);
    posix_spawn_file_actions_adddup2(&actions, childWrite, 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This has to follow the opening of descriptor 1. Both streams then share one file offset, so
    // neither overwrites the other's text in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The two closes that follow let the reader finish: while this process held the browser's
    // write end, read would never report end of file and the destructor's join would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(childRead);
    ::close(childWrite);
    if (spawned != 0)
    {
        // After a failed spawn pid has no dependable value; -1 keeps the destructor from
        // signalling or awaiting a process.
        pid = -1;
        setError("cannot start " + XbrowserExecutable().getFullPathName());
        return;
    }
    reader = std::thread([this] { readLoop(); });

    // One page of our own, attached in flat mode, with the domains whose events the tests read.
    const juce::var target = call("Target.createTarget", object({ { "url", "about:blank" } }), false);
    const juce::String targetID = target["targetId"].toString();
    if (targetID.isEmpty())
        return;
    const juce::var attached = call("Target.attachToTarget", object({ { "targetId", targetID }, { "flatten", true } }), false);
    const juce::String session = attached["sessionId"].toString();
    if (session.isEmpty())
        return;
    {
        // The session is stored before the enable commands below, since they address the page and
        // call refuses them without one.
        const std::lock_guard<std::mutex> guard(lock);
        pageSession = session;
    }
    for (const char* domain : { "Page.enable", "Runtime.enable", "Log.enable", "Network.enable" })
        if (call(domain).isVoid() && lastError().isNotEmpty())
        {
            const std::lock_guard<std::mutex> guard(lock);
            pageSession.clear();
            return;
        }
    call("Emulation.setDeviceMetricsOverride",
         object({ { "width", width }, { "height", height }, { "deviceScaleFactor", 1 }, { "mobile", false } }));
}

ChromiumDriver::~ChromiumDriver()
{
    if (pid > 0)
    {
        // The ids given out by call start at 1, so nobody waits for an answer to id 0.
        send("Browser.close", juce::var(), {}, 0);
        int status = 0;
        const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(10000));
        if (! ended)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    if (toBrowser >= 0)
        ::close(toBrowser);
    // The reader stops at end of file once the browser has gone. Its descriptor is closed only
    // after the join, so the thread cannot read from a number reused for something else.
    if (reader.joinable())
        reader.join();
    if (fromBrowser >= 0)
        ::close(fromBrowser);
}

juce::String ChromiumDriver::lastError() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return error;
}

juce::String ChromiumDriver::browserLog() const
{
    return profile.getChildFile("chromium.log").loadFileAsString();
}

void ChromiumDriver::setError(const juce::String& text)
{
    const std::lock_guard<std::mutex> guard(lock);
    error = text;
}

bool ChromiumDriver::send(const juce::String& method, const juce::var& params, const juce::String& session, int id)
{
    auto* message = new juce::DynamicObject();
    message->setProperty("id", id);
    message->setProperty("method", method);
    if (! params.isVoid())
        message->setProperty("params", params);
    if (session.isNotEmpty())
        message->setProperty("sessionId", session);
    const std::string text = juce::JSON::toString(juce::var(message), true).toStdString();
    // The extra byte is the string's own terminating NUL, which marks the end of the message on
    // the pipe.
    return toBrowser >= 0 && writeAll(toBrowser, text.c_str(), text.size() + 1);
}

juce::var ChromiumDriver::call(const juce::String& method, const juce::var& params, bool toPage, std::chrono::milliseconds patience)
{
    int id = 0;
    juce::String session;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A new id per command keeps answers apart: the constructor's createTarget gets 1,
        // attachToTarget 2 and the four enables 3 to 6. An answer that arrives after its time-out
        // stays in the map and is not taken for a later command's.
        id = nextID++;
        session = toPage ? pageSession : juce::String();
        error.clear();
    }
    if (toPage && session.isEmpty())
    {
        setError(method + ": no page");
        return {};
    }
    if (! send(method, params, session, id))
    {
        setError(method + ": the browser's pipe is closed");
        return {};
    }
    std::unique_lock<std::mutex> waiting(lock);
    if (! eventually(changed, waiting, [&] { return answers.count(id) > 0 || readerDone; }, patience) || answers.count(id) == 0)
    {
        // The mutex is held here and is not recursive, so error is set directly; setError would
        // lock it again and block.
        error = method + ": no answer";
        return {};
    }
    const juce::var answer = answers[id];
    answers.erase(id);
    if (answer.hasProperty("error"))
    {
        error = method + ": " + juce::JSON::toString(answer["error"], true);
        return {};
    }
    return answer["result"];
}

void ChromiumDriver::readLoop()
{
    std::string pending;
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fromBrowser, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        // One read may bring several messages or a part of one. With two whole messages and the
        // start of a third in pending, two are dispatched and the fragment waits for the next
        // read.
        while ((end = pending.find('\0')) != std::string::npos)
        {
            dispatch(juce::String::fromUTF8(pending.data(), static_cast<int>(end)));
            pending.erase(0, end + 1);
        }
    }
    // No answer or event can come after this point, so readerDone ends current waits at once
    // instead of letting them run to their time-out.
    const std::lock_guard<std::mutex> guard(lock);
    readerDone = true;
    changed.notify_all();
}

void ChromiumDriver::dispatch(const juce::String& text)
{
    const juce::var message = juce::JSON::parse(text);
    const std::lock_guard<std::mutex> guard(lock);
    if (message.hasProperty("id"))
        answers[static_cast<int>(message["id"])] = message;
    else if (message.hasProperty("method"))
        received.push_back({ message["method"].toString(), message["params"] });
    changed.notify_all();
}

std::vector<ChromiumEvent> ChromiumDriver::events(const juce::String& method) const
{
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<ChromiumEvent> out;
    for (const auto& event : received)
        if (event.method == method)
            out.push_back(event);
    return out;
}

void ChromiumDriver::clearEvents()
{
    const std::lock_guard<std::mutex> guard(lock);
    received.clear();
}

bool ChromiumDriver::navigate(const juce::String& url)
{
    // The count is taken before the command because the load event may arrive before the answer
    // does. With 2 loads already in the list, the wait below succeeds at the third.
    size_t loadsBefore = events("Page.loadEventFired").size();
    const juce::var result = call("Page.navigate", object({ { "url", url } }));
    if (result.isVoid())
        return false;
    if (result.hasProperty("errorText") && result["errorText"].toString().isNotEmpty())
    {
        setError("Page.navigate: " + result["errorText"].toString());
        return false;
    }
    std::unique_lock<std::mutex> waiting(lock);
    const auto loads = [&] {
        size_t count = 0;
        for (const auto& event : received)
            count += event.method == "Page.loadEventFired" ? 1 : 0;
        return count;
    };
    if (! eventually(changed, waiting, [&] { return loads() > loadsBefore || readerDone; }, std::chrono::milliseconds(30000))
        || loads() <= loadsBefore)
    {
        error = "no load event for " + url;
        return false;
    }
    return true;
}

juce::var ChromiumDriver::evaluate(const juce::String& expression)
{
    const juce::var result =
        call("Runtime.evaluate", object({ { "expression", expression }, { "returnByValue", true }, { "awaitPromise", true } }));
    if (result.isVoid())
        return {};
    if (result.hasProperty("exceptionDetails"))
    {
        setError("evaluate: " + juce::JSON::toString(result["exceptionDetails"], true));
        return {};
    }
    // An expression that yields undefined has no value field and gives void too; lastError is then
    // empty, unlike after an exception.
    return result["result"]["value"];
}

bool ChromiumDriver::waitUntil(const juce::String& expression, std::chrono::milliseconds patience)
{
    // The double negation turns a truthy value into a real boolean. A failed evaluation gives
    // void, which converts to false, so the condition is simply tried again.
    return eventually([&] { return static_cast<bool>(evaluate("!!(" + expression + ")")); }, patience);
}

void ChromiumDriver::click(double x, double y)
{
    // With zero steps the loop in drag is skipped, leaving a move to the point, a press and a
    // release.
    drag(x, y, x, y, 0);
}

void ChromiumDriver::drag(double fromX, double fromY, double toX, double toY, int steps)
{
    const auto mouse = [this](const char* type, double x, double y, int buttons) {
        call("Input.dispatchMouseEvent", object({ { "type", type },
                                                   { "x", x },
                                                   { "y", y },
                                                   { "button", juce::String(std::string(type) == "mouseMoved" && buttons == 0 ? "none" : "left") },
                                                   { "buttons", buttons },
                                                   { "clickCount", std::string(type) == "mouseMoved" ? 0 : 1 } }));
    };
    mouse("mouseMoved", fromX, fromY, 0);
    mouse("mousePressed", fromX, fromY, 1);
    // From (0, 0) to (80, 40) in 8 steps the first move goes to (10, 5) and the last exactly to
    // (80, 40), where the button is then released.
    for (int i = 1; i <= steps; ++i)
        mouse("mouseMoved", fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, 1);
    mouse("mouseReleased", toX, toY, 0);
}

bool ChromiumDriver::screenshot(const juce::File& file)
{
    const juce::var result = call("Page.captureScreenshot", object({ { "format", "png" } }));
    juce::MemoryOutputStream png;
    if (result.isVoid() || ! juce::Base64::convertFromBase64(png, result["data"].toString()) || png.getDataSize() == 0)
        return false;
    return file.replaceWithData(png.getData(), png.getDataSize());
}
} // namespace dravik::test
