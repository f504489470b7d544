#pragma once
// What the Pellanor service tests share: the own identity in the settings (MAC
// 00-11-22-33-44-55 on 127.0.0.1), recording listeners of the two listener interfaces, and a
// fixture with a service started as the control engine starts it (clients, UDP servers, no
// heartbeat) and a simulated device on 127.0.0.1 with its identity. Every case runs in a
// network namespace of its own, so the fixed ports are free and broadcasts stay on loopback.
#include "NetTestSupport.h"
#include "SystemSettingFixture.h"
#include "PellanorDeviceSim.h"

#include "foundation/XLabelText.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dravik::test
{
inline const char* const C_ownMacText = "00-11-22-33-44-55";
inline constexpr uint64_t C_ownID = 0x001122334455ULL;

/** A reply frame of the kind, loaded by fill, answering the request with result 0. */
template <class Message>
std::vector<uint8_t> replyOf(PellanorDeviceSim& sim, const PellanorFrame& request,
                             const std::function<void(Message&)>& fill)
{
    Message reply;
    uint16_t offset = 0;
    reply.XinitializeMessage(offset, nullptr, 0);
    reply.XloadCommand(XPellanorCPUMessage::XgetReplyCommand(request.command), request.preset, request.sequence);
    fill(reply);
    return sim.finish(reply, request.source, 0);
}

/** Records what the device-service listener is told. */
class PellanorDeviceRecorder : public XPellanorDeviceServiceListener
{
public:
    struct Progress
    {
        uint64_t deviceID;
        bool first;
        bool last;
        std::string label;
        double fraction;
    };

    void XDeviceHeartBeatReceived(uint64_t id, uint16_t status) override
    {
        add("heartbeat " + std::to_string(id) + " " + std::to_string(status));
    }
    void XDeviceLocalProgressUpdate(uint64_t id, bool first, bool last, const juce::String& label,
                                    double fraction) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        progress.push_back({ id, first, last, label.toStdString(), fraction });
        changed.notify_all();
    }
    void XDeviceInfoReceived(uint64_t id, XDeviceID*, bool) override { add("info " + std::to_string(id)); }
    void XDevicePresetRecalled(uint64_t id) override { add("recalled " + std::to_string(id)); }
    void XDeviceNetlistRenewed(uint64_t id) override { add("renewed " + std::to_string(id)); }
    void XConfigReLoadReceived() override { add("config"); }
    void XAndroidFirmwareLoadReceived() override { add("firmware"); }
    void XDeviceFlashActionReceived(bool on) override { add(on ? "flash on" : "flash off"); }
    void XDeviceUDPTestResultReceived(uint64_t id) override { add("udpTest " + std::to_string(id)); }

    std::vector<Progress> reports()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return progress;
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        progress.clear();
        recorded.clear();
    }

private:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        recorded.push_back(event);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Progress> progress;
    std::vector<std::string> recorded;
};

/** Records the DSP values handed on. */
class PellanorDSPRecorder : public XPellanorDSPServiceListener
{
public:
    struct Value
    {
        uint64_t deviceID;
        unsigned short permID;
        unsigned char channel;
        int value;
    };

    void XDSPPellanorDataUpdated(uint64_t id, XDSPOrvaneParameterID* parameter, int value) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        values.push_back({ id, parameter->XgetModulePermID(), parameter->XgetDSPChannelID(), value });
    }
    void XDSPQueryInterestedInDevice(uint64_t, bool& interested) override { interested = true; }

    std::vector<Value> received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return values;
    }

private:
    std::mutex mutex;
    std::vector<Value> values;
};

inline std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

/** A text in a fixed-width field: its bytes, then zeros up to the width. */
inline std::vector<uint8_t> field(const std::string& text, size_t width)
{
    std::vector<uint8_t> out(width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width), out.begin());
    return out;
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline std::vector<uint8_t> pattern(size_t count, uint8_t seed = 1)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return out;
}

/** The lines of the service among those logged. */
inline std::vector<std::string> pellanorServiceLines(const std::vector<LoggedLine>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.message.rfind("XPellanorService", 0) == 0)
            out.push_back(line.message);
    return out;
}

inline bool logged(const std::vector<LoggedLine>& lines, const std::string& message)
{
    return std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& line) { return line.message == message; });
}

/** The own identity in the settings, a service started as the control engine starts it and a
    simulated device with its identity. The settings go back to their first-use values after
    the case (its identity, status bits, own addresses). */
class PellanorServiceTest : private FreshSettingsAfterwards, public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        settings = XSystemSetting::XgetInstance();
        auto* identity = new XPellanorDeviceID();
        settings->XinitializeSystemDevice(identity, C_ownMacText, "127.0.0.1", juce::StringArray("127.0.0.1"));
        identity->XsetDevicePassword("pw1234");
        own = identity;
        simulated = std::make_unique<PellanorDeviceSim>("127.0.0.1", simTcpPort, simUdpPort);
        sim = simulated.get();
        sim->describe(device);
        ASSERT_TRUE(sim->listening());
    }

    void TearDown() override
    {
        if (service != nullptr)
        {
            service->XremoveDeviceServiceListener(&devices);
            service->XremoveDSPServiceListener(&dsp);
            service->XstopService();
            service->stopThread(3000);
            service->XstopClient();
            service.reset();
        }
        simulated.reset();
        XPellanorMessage::XsetSystemDevice(nullptr);
        SteppedTickTest::TearDown();
    }

    /** A service with clients and UDP servers (the control engine's start), or with the flags
        given; a short busy wait unless said otherwise. */
    XPellanorService& start(bool server = false, bool heartbeat = false, bool withThread = false)
    {
        service = makeService();
        service->XaddDeviceServiceListener(&devices);
        service->XaddDSPServiceListener(&dsp);
        service->XsetBusyRetryDelay(C_shortBusyDelayMs);
        service->XstartClient();
        juce::Array<int> failed;
        EXPECT_TRUE(service->XstartService(own, server, heartbeat, failed));
        EXPECT_TRUE(failed.isEmpty());
        if (withThread)
            service->startThread();
        return *service;
    }

    virtual std::unique_ptr<XPellanorService> makeService() { return std::make_unique<XPellanorService>(); }

    static constexpr int C_shortBusyDelayMs = 50;

    XSystemSetting* settings = nullptr;
    XPellanorDeviceID* own = nullptr;
    /** The simulated device's ports (0: none). A case that starts the service's own TCP server
        keeps the device off 10001. */
    int simTcpPort = PellanorDeviceSim::C_tcpPort;
    int simUdpPort = PellanorDeviceSim::C_udpPort;
    std::unique_ptr<PellanorDeviceSim> simulated;
    PellanorDeviceSim* sim = nullptr;
    XPellanorDeviceID device;
    PellanorDeviceRecorder devices;
    PellanorDSPRecorder dsp;
    std::unique_ptr<XPellanorService> service;
};
} // namespace dravik::test
