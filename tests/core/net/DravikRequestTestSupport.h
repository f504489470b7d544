#pragma once
// What the request tests share: a scripted device on loopback that records every frame a
// client sends and answers each with what the case says, a device listener that records
// progress, and a fixture with a requesting client service and the identity of the scripted
// device. The scripted device is plain POSIX sockets, independent of the code under test.
#include "DravikServiceTestSupport.h"

#include "foundation/XLabelText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
/** The plain "Ok" answers of the three forms. */
inline std::string okNumeric(const std::vector<std::pair<std::string, std::string>>& segments = {})
{
    return numericFrame(DravikCommand_Ok, segments);
}

inline std::string okString(const std::vector<std::pair<std::string, std::string>>& segments = {})
{
    return stringFrame(DravikCommand_Ok, segments);
}

inline std::string okBinary(const std::string& target, const std::string& data)
{
    return binaryFrame(DravikCommand_Ok, target, data);
}

/** A TCP server on a loopback port of its own choosing. Every frame (ESC to CR) it receives,
    except the pool's keep-alives, is recorded and answered with respond(frame); an empty
    answer sends nothing. Keep-alives are answered with a bare "KeepAlive". */
class ScriptedDevice
{
public:
    std::function<std::string(const std::string&)> respond = [](const std::string&) { return okNumeric(); };

    ScriptedDevice()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        ::listen(listener, 8);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~ScriptedDevice()
    {
        stopping = true;
        acceptor.join();
        for (auto& thread : connections)
            thread.join();
        ::close(listener);
    }

    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    int port() const { return boundPort; }

    std::vector<std::string> frames()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }

    bool waitForFrames(size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, [&] { return received.size() >= count; }, limit);
    }

private:
    void acceptLoop()
    {
        while (!stopping)
        {
            pollfd pfd { listener, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0)
                connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::string pending;
        while (!stopping)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t cr; (cr = pending.find('\r')) != std::string::npos;)
            {
                const std::string frame = pending.substr(0, cr + 1);
                pending.erase(0, cr + 1);
                std::string answer;
                if (XDravikMessage::XobtainValidateCommandID(frame.data(), uint32_t(frame.size()))
                    == DravikCommand_KeepAlive)
                {
                    answer = numericFrame(DravikCommand_KeepAlive, {});
                }
                else
                {
                    answer = respond(frame);
                    std::lock_guard<std::mutex> guard(mutex);
                    received.push_back(frame);
                    changed.notify_all();
                }
                for (size_t done = 0; done < answer.size();)
                {
                    const ssize_t sent = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
                    if (sent <= 0)
                        break;
                    done += static_cast<size_t>(sent);
                }
            }
        }
        ::close(fd);
    }

    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptor;
    std::vector<std::thread> connections;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> received;
};

/** A device listener that also records the progress of transfers. */
class ProgressListener : public RecordingDeviceListener
{
public:
    struct Report
    {
        bool started;
        bool finished;
        juce::String text;
        double fraction;

        bool operator==(const Report& other) const
        {
            return started == other.started && finished == other.finished && text == other.text
                   && fraction == other.fraction;
        }
    };

    void XDeviceLocalProgressUpdate(uint64_t deviceID, bool started, bool finished, const juce::String& text,
                                    double fraction) override
    {
        std::lock_guard<std::mutex> guard(progressMutex);
        progressDevices.push_back(deviceID);
        progress.push_back({ started, finished, text, fraction });
    }

    std::vector<Report> reports()
    {
        std::lock_guard<std::mutex> guard(progressMutex);
        return progress;
    }

    std::vector<uint64_t> devicesReported()
    {
        std::lock_guard<std::mutex> guard(progressMutex);
        return progressDevices;
    }

private:
    std::mutex progressMutex;
    std::vector<Report> progress;
    std::vector<uint64_t> progressDevices;
};

inline std::ostream& operator<<(std::ostream& os, const ProgressListener::Report& report)
{
    return os << "(" << report.started << ", " << report.finished << ", \"" << report.text << "\", " << report.fraction
              << ")";
}

inline juce::String label(int id)
{
    return XLabelText::XgetLabel(static_cast<XLabelTextID>(id));
}

/** A client service that sends its requests to a scripted device (or to the device service
    of the fixture). */
class DravikRequestTest : public DravikServiceTest
{
protected:
    static constexpr uint64_t C_targetID = 0x020000000042ULL;

    void SetUp() override
    {
        DravikServiceTest::SetUp();
        requester = &startClient();
        requester->XaddDeviceServiceListener(&progress);
        XTCPDravikClientTiming timing;
        timing.replyTimeoutMs = 2000;
        timing.busyRetryDelayMs = 200;
        requester->XsetClientTiming(timing);
        aimAt(scripted.port());
    }

    void TearDown() override
    {
        if (requester != nullptr)
            requester->XremoveDeviceServiceListener(&progress);
        DravikServiceTest::TearDown();
    }

    /** The requests go to the control port given. */
    void aimAt(int controlPort)
    {
        const unsigned char ip[4] = { 127, 0, 0, 1 };
        const unsigned char mac[6] = { 0x02, 0, 0, 0, 0, 0x42 };
        target.XsetDeviceIP(ip);
        target.XsetDeviceMac(mac);
        target.XsetDeviceID(C_targetID);
        target.XsetControlPort(static_cast<uint32_t>(controlPort));
    }

    /** The one frame the scripted device got (empty when it got none or more). */
    std::string onlyFrame()
    {
        const auto all = scripted.frames();
        return all.size() == 1 ? all.front() : std::string();
    }

    ScriptedDevice scripted;
    ProgressListener progress;
    XDravikDeviceID target;
    XDravikService* requester = nullptr;
};
} // namespace dravik::test
