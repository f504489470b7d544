#include "Models/ModelTableRow.h"

#include "protocol/XDravikMessage.h"

const char* static_data_object::key() const
{
    // The tables name only existing targets; an index beyond them would read past the name
    // table, so it yields no name rather than another key's.
    return target_id < C_systemTargetCount ? XDravikMessage::C_systemTarget[target_id] : "";
}

const hw_subscription_struct* static_data_object::subscription() const
{
    if (handler_type != HANDLER_DSP)
        return nullptr;
    const auto* record = reinterpret_cast<const hw_subscription_struct*>(handler_arg);
    return hw_subscription::is_record(record) ? record : nullptr;
}

namespace hw_subscription
{
namespace
{
template <std::size_t N>
bool within(const std::array<hw_subscription_struct, N>& family, const hw_subscription_struct* record)
{
    // Compared as addresses: a pointer into the middle of an element is no record.
    for (const auto& element : family)
        if (&element == record)
            return true;
    return false;
}
} // namespace

bool is_record(const hw_subscription_struct* record)
{
    using R = DravikSubscriptionRecords;
    return record != nullptr &&
           (within(R::input_signals, record) || within(R::output_signals, record) || within(R::input_clip, record) ||
            within(R::output_clip, record) || within(R::logic_in, record) || within(R::logic_out, record) ||
            within(R::control_in, record) || within(R::control_out, record) || within(R::preset_trigger, record) ||
            within(R::mips_overflow, record));
}
} // namespace hw_subscription
