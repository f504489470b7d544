#pragma once
// A booted board whose board logic is the installed one, as the daemon's entry leaves it:
// commands and timer tasks find it through the platform.
#include "BoardServicesFixture.h"

#include "Board/Platform.h"
#include "micro/SimMicroFrame.h"

#include <algorithm>

class InstalledLogicFixture : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        Platform::GetInstance()->SetLogic(logic.get());
    }

    void TearDown() override
    {
        Platform::GetInstance()->SetLogic(nullptr);
        BoardServicesFixture::TearDown();
    }

    /** How many times the frame of this write went over the bus. */
    size_t writesOf(int command, const std::vector<std::uint8_t>& data) const
    {
        const auto frame = dravik::host::microframe::encodeWrite(0, command, data);
        const auto events = micro->busLog();
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const dravik::host::MicroBusEvent& e) {
            return e.kind == dravik::host::MicroBusEvent::write && e.written == frame;
        }));
    }

    /** The front-panel status words written over the bus, in order. */
    std::vector<int> panelStatuses() const
    {
        std::vector<int> statuses;
        for (const auto& event : micro->busLog())
            for (int status = 0; status <= 6; ++status)
                if (event.kind == dravik::host::MicroBusEvent::write &&
                    event.written == dravik::host::microframe::encodeWrite(0, dravik::micro::C_cmdFrontPanelStatus,
                                                                           {0, static_cast<std::uint8_t>(status)}))
                    statuses.push_back(status);
        return statuses;
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size())
        {
            const size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return out;
    }

    /** The daemon-log lines without their numbered, time-stamped header. */
    static std::vector<std::string> daemonLogTexts()
    {
        std::vector<std::string> texts;
        for (const std::string& line : lines(daemonLog()))
        {
            const size_t at = line.find(" UTC] : ");
            texts.push_back(at == std::string::npos ? line : line.substr(at + 8));
        }
        return texts;
    }

    static bool contains(const std::vector<std::string>& all, const std::string& one)
    {
        return std::find(all.begin(), all.end(), one) != all.end();
    }
};
