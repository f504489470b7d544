#include "Tasks/MeterTask.h"

#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Dispatch/ServiceLinks.h"
#include "Services/CurrentValue.h"
#include "protocol/XDravikMessage.h"

#include <mutex>
#include <vector>

DravikTargetUpdateTimerEvent::DravikTargetUpdateTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                           uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once)
{
}

DravikTargetUpdateTimerEvent::~DravikTargetUpdateTimerEvent() = default;

void DravikTargetUpdateTimerEvent::run()
{
    run_each_wakeup("DravikTargetUpdateTimerEvent::run", [] {
        if (IFrontEndLink* front_end = service_links::front_end())
            (void)pass(*front_end, DravikNetworkCurrentValue::instance());
    });
}

bool DravikTargetUpdateTimerEvent::pass(IFrontEndLink& front_end, DravikNetworkCurrentValue& current)
{
    std::lock_guard<std::mutex> guard(front_end.subscription_mutex());
    bool sending = false;

    if (IMeterSubscription* fixed = front_end.static_subscription())
    {
        fixed->pass_flag = true;
        sending = fixed->is_transmitting();
        if (!sending)
        {
            for (const auto& key : fixed->subscribed_keys())
            {
                if (!current.is_changed(key.first))
                    continue;
                fixed->pass_flag = false;
                current.set_taken(key.first);
            }
            if (!fixed->pass_flag)
                for (const auto& key : fixed->subscribed_keys())
                    current.clear_marks_if_taken(key.first);
        }
    }

    std::vector<IMeterSubscription*> table;
    front_end.collect_subscriptions(table);
    for (IMeterSubscription* subscription : table)
    {
        subscription->pass_flag = true;
        if (subscription->is_transmitting())
        {
            sending = true;
            continue;
        }
        for (const auto& key : subscription->subscribed_keys())
        {
            if (!current.is_changed(key.first))
                continue;
            if (subscription->pass_flag)
            {
                subscription->update_message().XresetMessage(DravikCommand_Update);
                subscription->string_update_message().XresetMessage(DravikCommand_UpdateStr);
                subscription->pass_flag = false;
            }
            const DataModelValue value = current.take(key.first);
            const int kind = get_target_info(key.first).kind;
            const juce::String target(key.first);
            if (kind == TARGET_DSP)
                subscription->update_message().XaddNumericSegment(DravikCommand_Update, target,
                                                                  DataModelContainer::variant_to_int(value));
            else if (kind == TARGET_CTL || kind == TARGET_DATA_BLOCK)
            {
                const std::string text = DataModelContainer::variant_to_string(value);
                subscription->string_update_message().XaddStringSegment(
                    DravikCommand_UpdateStr, target, juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
            }
        }
    }

    // Only now, with every connection served, are the changes marked done: a value that
    // changed went to every connection that subscribed to it.
    for (IMeterSubscription* subscription : table)
    {
        if (subscription->pass_flag)
            continue;
        for (const auto& key : subscription->subscribed_keys())
            current.clear_marks_if_taken(key.first);
        subscription->wakeup();
    }
    return sending;
}
