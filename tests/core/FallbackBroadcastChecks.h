#pragma once
// The UDP fall-backs of the network set-up and remote reset requests as a program's build makes
// them. The service's two broadcast senders, which choose where a broadcast goes, are replaced
// by ones that record what they were asked to send: no datagram leaves, and no connection is
// made (no client pool runs, so the TCP attempt fails at once).
#include "CapturedLog.h"

#include "identity/XDravikDeviceID.h"
#include "service/XDravikService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik::test
{
class FallbackRecordingService : public XDravikService
{
public:
    struct Sent
    {
        std::string to;
        std::string frame;
    };

    bool xudpSendBroadcastCommandToAllInterfaces(XDravikMessage* frame) override
    {
        return record("every interface", frame, interfacesAnswer);
    }

    bool xudpSendBroadcastCommandtoUniverse(XDravikMessage* frame) override
    {
        return record("255.255.255.255", frame, everyNetworkAnswer);
    }

    std::vector<Sent> sent;
    bool interfacesAnswer = true;
    bool everyNetworkAnswer = true;

private:
    bool record(const char* to, XDravikMessage* frame, bool answer)
    {
        uint32_t length = 0;
        const char* bytes = frame != nullptr ? frame->XgetOutgoingMessageBuffer(length) : nullptr;
        sent.push_back({ to, bytes != nullptr ? std::string(bytes, length) : std::string() });
        return answer;
    }
};

/** Runs both fall-backs, with the broadcast on every interface answering true and then false,
    and checks that each went on every interface and, when toEveryNetwork, once more to
    255.255.255.255 with the same frame; the result is always the per-interface broadcast's. */
inline void checkFallbackBroadcasts(bool toEveryNetwork)
{
    XDravikDeviceID target;
    const unsigned char mac[6] = { 0x02, 0x00, 0x00, 0x00, 0x00, 0x42 };
    target.XsetDeviceMac(mac);
    const uint8_t ip[4] = { 10, 1, 2, 3 }, gateway[4] = { 10, 1, 2, 254 }, mask[4] = { 255, 255, 0, 0 },
                  dns[4] = { 10, 1, 0, 53 }, none[4] = {};

    struct Request
    {
        const char* name;
        const char* command;
        std::function<bool(XDravikService&)> run;
    };
    const Request requests[] = {
        { "network set-up", "SetEthernet",
          [&](XDravikService& service) {
              return service.XsendDeviceEthernetSetupRequest(&target, ip, gateway, mask, 1, dns, none, none, none, 0,
                                                             none, none, none, 0);
          } },
        { "reset, TCP first", "Reset", [&](XDravikService& service) {
              return service.XsendDeviceRemoteResetRequest(&target, true, true);
          } },
        { "reset by UDP", "Reset", [&](XDravikService& service) {
              return service.XsendDeviceRemoteResetRequest(&target, false, true);
          } },
    };

    for (const Request& request : requests)
        for (const bool interfacesAnswer : { true, false })
        {
            SCOPED_TRACE(std::string(request.name) + (interfacesAnswer ? ", sent" : ", not sent"));
            FallbackRecordingService service;
            service.interfacesAnswer = interfacesAnswer;
            service.everyNetworkAnswer = !interfacesAnswer;
            bool result = !interfacesAnswer;
            capturedLog([&] { result = request.run(service); });

            EXPECT_EQ(result, interfacesAnswer);
            ASSERT_EQ(service.sent.size(), toEveryNetwork ? 2u : 1u);
            EXPECT_EQ(service.sent[0].to, "every interface");
            EXPECT_EQ(service.sent[0].frame.rfind(std::string("\x1b") + request.command + " ", 0), 0u)
                << service.sent[0].frame;
            EXPECT_NE(service.sent[0].frame.find("/Int/DestMac:02-00-00-00-00-42"), std::string::npos);
            if (toEveryNetwork)
            {
                EXPECT_EQ(service.sent[1].to, "255.255.255.255");
                EXPECT_EQ(service.sent[1].frame, service.sent[0].frame);
            }
        }
}
} // namespace dravik::test
