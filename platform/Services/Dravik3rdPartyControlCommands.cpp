// The commands that act on control objects (SET, SETRAW, GET, GETRAW, INC, INCRAW, DEC, DECRAW,
// TOGGLE), on presets (PRESET), on the connection's groups (CREATE, REMOVE, JOIN, LEAVE) and on
// its subscriptions (SUBSCRIBE, UNSUBSCRIBE). Reads and writes go to the handler of the key and
// wait for its answer.
#include "Services/Dravik3rdPartyControl.h"

#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Utility/Log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// Written by PRESET only, which sends the zero-based preset index to this key as a handler
// request.
const char* const C_CurrentPresetKey = "/Dev/CurrentPreset";
// CREATE puts this character in front of the client's name itself, while the other commands expect
// the name with it: "CREATE" of zone makes "$zone", and "$zone" is what JOIN, GET or SUBSCRIBE
// must then name.
constexpr char C_GroupPrefix = '$';

/** Far outside any difference of two 32-bit values, yet far from the 64-bit limits, so that
    sums of a current value and an amount never overflow. */
constexpr double C_AmountLimit = 4.0e15;

// TOGGLE also starts from the current value but is not a step, since it has no amount to add. Code
// that needs the current value has to test for it separately.
bool is_step_command(const std::string& command)
{
    return command == "INC" || command == "INCRAW" || command == "DEC" || command == "DECRAW";
}

/** A checked number read as a single-precision float; false when it does not fit one. */
bool read_float(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0')
        return false;
    // ERANGE is reported for numbers too small for a float as well. Those are accepted as zero or
    // a tiny value, and only an overflow to infinity is refused.
    if (errno == ERANGE && std::isinf(value))
        return false;
    out = value;
    return true;
}

/** A checked number without "." read as a signed 32-bit integer; false beyond its range. */
bool read_int32(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The number is read in 64 bits and then compared with the 32-bit bounds: 2147483648 is
    // refused here instead of wrapping to a negative value. ERANGE covers digits that do not fit
    // 64 bits either.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

/** The leading integer of a text ("1.5" reads 1); false without digits or beyond 32 bits. */
bool read_leading_int(const std::string& text, long& out)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Unlike the two readers above, this one does not ask that the whole text be used up. The
    // ERANGE test matters where long has only 32 bits, because the two comparisons can then never
    // be true.
    if (end == text.c_str() || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return false;
    out = value;
    return true;
}

/** A scaled amount truncated toward zero, held within a range where it cannot overflow. */
int64_t truncate_amount(float product)
{
    // Converting a NaN to an integer is undefined in C++, and the limits below would not reliably
    // catch one.
    if (std::isnan(product))
        return 0;
    // The product of a large number and the scale may be infinite as a float. Limiting it as a
    // double first brings it into a range that the conversion to int64_t can hold.
    const double limited = std::max(-C_AmountLimit, std::min(C_AmountLimit, static_cast<double>(product)));
    // The cast drops the fraction on both sides of zero: with a scale of 10, "1.55" becomes 15 and
    // "-1.55" becomes -15.
    return static_cast<int64_t>(limited);
}

// Takes 64 bits so that a sum beyond the 32-bit range is compared before it is narrowed:
// 2147483647 plus a step of 10 ends at the maximum and does not wrap.
int32_t clamp_to(int64_t value, int32_t minimum, int32_t maximum)
{
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    return static_cast<int32_t>(value);
}
} // namespace

// ---- Requests to the handlers -------------------------------------------------------------------

void Dravik3rdPartyControl::receive_response(std::unique_ptr<Msg>& msg)
{
    msg.reset();
}

// The wait limit applies to each request, not to the whole line. Members of a group are asked one
// after another, so with the default of 10000 ms a SET on a group of five can hold its line for 50
// seconds when no handler answers.
Dravik3rdPartyControl::Reply Dravik3rdPartyControl::request(OrvaneDravikCommandID cmd, const std::string& key,
                                                             SetDataMode mode, DataModelValue value)
{
    // A request of its own: the lines of other connections send and wait beside it. A handler
    // that never answers must not hold the line for ever.
    MsgRequest requests;
    const MsgOutcome outcome = requests.ask(
        [&](MsgCallback callback) {
            // SET_DATA_NONE marks a read: the value argument is left out of the dispatch and
            // callers pass an empty one.
            if (mode == SET_DATA_NONE)
                return dispatch(std::move(callback), cmd, key);
            return dispatch(mode, std::move(callback), cmd, key, value);
        },
        std::chrono::milliseconds(reply_wait_limit_ms.load()));
    // A Reply starts as failed, so a path that does not reach the answered branch below reports
    // failure without setting anything.
    Reply reply;
    if (outcome.status != DISPATCH_QUEUED)
    {
        // Nobody will answer: the command fails rather than reading what an earlier request
        // left in the reply.
        DebugMsg::print_console("3rdPartyControl - request not accepted for ", key, ", status = ", outcome.status);
        return reply;
    }
    if (outcome.answered_all())
    {
        // An answer with a non-zero result still counts as a failure, so callers must look at
        // failed before they use the value.
        reply.failed = outcome.result != 0;
        reply.value = outcome.value;
    }
    else
        DebugMsg::print_console("3rdPartyControl - request ",
                                outcome.end == MSG_WAIT_DROPPED ? "dropped" : "not answered in time", " for ", key);
    return reply;
}

// ---- Addressing ---------------------------------------------------------------------------------

bool Dravik3rdPartyControl::resolve_members(int connID, const std::string& name, std::vector<std::string>& members)
{
    // The caller must hold the group lock, because the group map is read here without taking it.
    members.clear();
    // A plain name is handed back unchecked, the empty one included. Whether it is a configured
    // object is found out when the caller looks it up.
    if (name.empty() || name[0] != C_GroupPrefix)
    {
        members.push_back(name);
        return true;
    }
    const auto connection = group_map.find(connID);
    if (connection == group_map.end())
        return false;
    const auto group = connection->second.find(name);
    if (group == connection->second.end())
        return false;
    // The names are copied so that the caller can release the group lock before it waits for a
    // handler. They come in the set's sorted order, not in the order of joining. An empty group
    // succeeds with no members, and a command on it then answers OK without doing anything.
    members.assign(group->second.begin(), group->second.end());
    return true;
}

// ---- Object commands ----------------------------------------------------------------------------

int Dravik3rdPartyControl::compute_write(const Dravik3rdPartyPacketContent& content,
                                         const Dravik3rdPartyControlDetails& details, int64_t& value)
{
    const std::string& command = content.command;
    // Stays zero for TOGGLE, which matches none of the branches below and takes no value.
    value = 0;
    if (command == "SET")
    {
        // This works because the value types and value forms share their numbers: boolean is 1 in
        // both, text and named are 2, number and scaled are 3. Renumbering either enum would break
        // it. An object of the raw form can't be written with SET and needs SETRAW.
        if (content.value_type != details.value_form())
            return THIRDPARTY_ERR_VALUE_KIND;
        switch (details.value_form())
        {
        case THIRDPARTY_FORM_BOOLEAN:
            // The bounds of the range stand for the two states, so an object with a range of 0 to
            // 5 gets 5 for TRUE, not 1.
            value = content.value == "TRUE" ? details.maximum : details.minimum;
            break;
        case THIRDPARTY_FORM_NAMED:
        {
            const auto& table = Dravik3rdPartyDataStringTable(details.table_index);
            const auto entry = table.find(content.value);
            if (entry == table.end())
                return THIRDPARTY_ERR_INVALID_VALUE;
            value = entry->second;
            break;
        }
        case THIRDPARTY_FORM_SCALED:
        {
            float number = 0.0f;
            if (!read_float(content.value, number))
                return THIRDPARTY_ERR_VALUE_KIND;
            // For a scale of 10, "-12.5" becomes the raw value -125. The range is not checked
            // here; apply_write does that.
            value = truncate_amount(number * static_cast<float>(details.scale));
            break;
        }
        default:
            return THIRDPARTY_ERR_VALUE_KIND;
        }
    }
    else if (command == "SETRAW" || command == "INCRAW" || command == "DECRAW")
    {
        int32_t number = 0;
        // Raw values are whole numbers, so even "1.0" is refused, as is anything outside 32 bits.
        if (content.value.find('.') != std::string::npos || !read_int32(content.value, number))
            return THIRDPARTY_ERR_VALUE_KIND;
        value = number;
    }
    else if (command == "INC" || command == "DEC")
    {
        // The object's scale applies whatever its value form. An amount that scales to less than
        // one raw unit truncates to nothing: "INC" by 0.05 with a scale of 10 gives 0, and the
        // current value is written again.
        float number = 0.0f;
        if (!read_float(content.value, number))
            return THIRDPARTY_ERR_VALUE_KIND;
        value = truncate_amount(number * static_cast<float>(details.scale));
    }
    // Negating in 64 bits keeps the lowest raw amount valid: -2147483648 becomes 2147483648, which
    // an int32_t could not hold.
    if (command == "DEC" || command == "DECRAW")
        value = -value;
    return 0;
}

int Dravik3rdPartyControl::apply_write(const std::string& command, const Dravik3rdPartyControlDetails& details,
                                       int64_t value, int64_t current, int32_t& raw)
{
    // With a range of 0 to 100 and a current value of 95, a step of 10 gives 105 and is stored as
    // 100 by the clamp below.
    if (is_step_command(command))
        value += current;
    else if (command == "TOGGLE")
    {
        // Only the two bounds can be toggled. A value between them has no opposite and yields an
        // error, with nothing written.
        if (current == details.maximum)
            raw = details.minimum;
        else if (current == details.minimum)
            raw = details.maximum;
        else
            return THIRDPARTY_ERR_INVALID_VALUE;
        return 0;
    }
    // A value out of range is held at the nearer bound and not refused: "SETRAW" 500 on a range of
    // 0 to 100 stores 100.
    raw = clamp_to(value, details.minimum, details.maximum);
    return 0;
}

// Each member goes through look-up, permission check and then either a read or compute_write,
// apply_write and a write. A member that fails sets the result and is skipped, and the remaining
// members are still carried out, so a group command can take effect in part.
int Dravik3rdPartyControl::control_commands_handler(Dravik3rdPartyPacketContent& content)
{
    std::vector<std::string> members;
    {
        // The group lock covers the look-up only: the requests below wait for handlers.
        std::lock_guard<std::mutex> groups(group_mutex);
        if (!resolve_members(content.conn_id, content.control_object, members))
            return THIRDPARTY_ERR_UNKNOWN_GROUP;
    }
    // Holding the snapshot keeps this configuration alive for the whole loop. The references to
    // control details stay valid even if a reload swaps the configuration while the line waits for
    // a handler.
    const std::shared_ptr<const Config> current = config_snapshot();
    const std::string& command = content.command;
    const bool read = command == "GET" || command == "GETRAW";
    int result = THIRDPARTY_REPLY_OK;
    std::string collected;

    for (const std::string& member : members)
    {
        const auto found = current->controls.find(member);
        if (found == current->controls.end())
        {
            result = THIRDPARTY_ERR_UNKNOWN_OBJECT;
            continue;
        }
        const Dravik3rdPartyControlDetails& details = found->second;
        if ((is_step_command(command) && !details.step_allowed()) || (command == "TOGGLE" && !details.toggle_allowed()))
        {
            result = THIRDPARTY_ERR_NOT_ENABLED;
            continue;
        }

        if (read)
        {
            const Reply reply = request(DravikCommand_Get, details.key, SET_DATA_NONE, DataModelValue());
            if (reply.failed)
            {
                reread_cached_value(member, details.key);
                result = THIRDPARTY_ERR_HANDLER_FAILED;
                continue;
            }
            const int raw = DataModelContainer::variant_to_int(reply.value);
            const std::string text = command == "GET" ? value_text(details, raw) : std::to_string(raw);
            content.reply = text;
            // A group answers with one entry per member that could be read, such as "a=1" and
            // "b=2", each ended by a carriage return. A single member, including the only one of a
            // group, answers with its bare text from content.reply instead.
            collected += member + "=" + text + "\r";
            result = members.size() == 1 ? THIRDPARTY_REPLY_VALUE : THIRDPARTY_REPLY_TEXT;
            continue;
        }

        int64_t value = 0;
        // Worked out for each member because form, table and scale belong to the object. It comes
        // before any request, so an unsuitable value costs no wait.
        int code = compute_write(content, details, value);
        if (code != 0)
        {
            result = code;
            continue;
        }
        // Hides the configuration pointer of the same name for the rest of the loop body. It stays
        // zero for SET and SETRAW, where apply_write does not use it.
        int64_t current = 0;
        if (is_step_command(command) || command == "TOGGLE")
        {
            // Read through the handler, behind every write already queued for the key.
            const Reply read_back = request(DravikCommand_Get, details.key, SET_DATA_NONE, DataModelValue());
            if (read_back.failed)
            {
                reread_cached_value(member, details.key);
                result = THIRDPARTY_ERR_HANDLER_FAILED;
                continue;
            }
            current = DataModelContainer::variant_to_int(read_back.value);
        }
        int32_t raw = 0;
        code = apply_write(command, details, value, current, raw);
        if (code != 0)
        {
            result = code;
            continue;
        }
        const Reply reply = request(DravikCommand_Set, details.key, SET_DATA_NOTIFY, DataModelValue(static_cast<int>(raw)));
        if (reply.failed)
        {
            reread_cached_value(member, details.key);
            result = THIRDPARTY_ERR_HANDLER_FAILED;
            continue;
        }
        // For SET and SETRAW a success replaces an error left by an earlier member, so the last
        // member decides the answer. A successful step or TOGGLE leaves such an error standing.
        if (command == "SET" || command == "SETRAW")
            result = THIRDPARTY_REPLY_OK;
    }
    if (result == THIRDPARTY_REPLY_TEXT)
        content.reply = collected;
    return result;
}

// ---- Presets --------------------------------------------------------------------------------------

int Dravik3rdPartyControl::preset_handler(Dravik3rdPartyPacketContent& content)
{
    int index = -1;
    if (content.value_type == THIRDPARTY_VALUE_NUMBER)
    {
        // Users count presets from 1, the data model from 0.
        long number = 0;
        // Only the leading integer counts, so "3.7" selects the same preset as "3".
        if (!read_leading_int(content.value, number))
            return THIRDPARTY_ERR_PRESET_NUMBER;
        // The number may be the lowest int: one less is taken in the long it was read in.
        const long wanted = number - 1;
        // The range is tested first, so the board is asked only about 0 to 199: "200" becomes 199
        // and is looked up, while "0" becomes -1 and "201" becomes 200, and both are refused
        // without asking.
        if (wanted < 0 || wanted >= C_PresetCount || !board->is_preset_enable(static_cast<int>(wanted)))
            return THIRDPARTY_ERR_PRESET_NUMBER;
        index = static_cast<int>(wanted);
    }
    else if (content.value_type == THIRDPARTY_VALUE_TEXT)
    {
        index = board->find_preset_name(content.value);
        if (index < 0)
            return THIRDPARTY_ERR_PRESET_NAME;
    }
    else
        return THIRDPARTY_ERR_PRESET_NUMBER;

    // Recalling a preset is an ordinary write to the handler: a client's "3" is sent as 2, and the
    // line waits for the answer as it does for an object.
    const Reply reply = request(DravikCommand_Set, C_CurrentPresetKey, SET_DATA_NOTIFY, DataModelValue(index));
    return reply.failed ? static_cast<int>(THIRDPARTY_ERR_HANDLER_FAILED) : static_cast<int>(THIRDPARTY_REPLY_OK);
}

// ---- Groups -----------------------------------------------------------------------------------------

int Dravik3rdPartyControl::group_commands_handler(Dravik3rdPartyPacketContent& content)
{
    const std::shared_ptr<const Config> current = config_snapshot();
    // Held to the end of the function, which is allowed because nothing below sends a request to a
    // handler.
    std::lock_guard<std::mutex> groups(group_mutex);
    // Creates an empty entry for a connection that has no groups yet. The reference stays valid
    // while the lock is held, since adding to a std::map does not move its elements.
    Dravik3rdPartyControlGroup& connectionGroups = group_map[content.conn_id];
    const std::string& name = content.control_object;
    const std::string& command = content.command;

    if (command == "CREATE")
    {
        try
        {
            const bool known = connectionGroups.count(C_GroupPrefix + name) != 0;
            // A group that already exists passes whatever the limits say, because creating it
            // again adds nothing.
            if (!known && (connectionGroups.size() >= C_MaxGroupsPerConnection || name.size() > C_MaxGroupNameBytes))
            {
                DebugMsg::print_console("Error creating group: ", name);
                return THIRDPARTY_REPLY_OK;
            }
            // For an existing name emplace changes nothing, so a repeated "CREATE" keeps the
            // group's members.
            connectionGroups.emplace(C_GroupPrefix + name, std::set<std::string>());
        }
        catch (const std::exception&)
        {
            DebugMsg::print_console("Error creating group: ", name);
        }
        return THIRDPARTY_REPLY_OK;
    }
    if (command == "REMOVE")
    {
        // Subscriptions made through the group survive this, because they are stored under the
        // names of the members.
        if (connectionGroups.erase(name) == 0)
        {
            DebugMsg::print_console("Error removing group: ", name);
            return THIRDPARTY_ERR_UNKNOWN_GROUP;
        }
        return THIRDPARTY_REPLY_OK;
    }

    const auto group = connectionGroups.find(name);
    if (group == connectionGroups.end())
    {
        DebugMsg::print_console("Cannot found group: ", name);
        return THIRDPARTY_ERR_UNKNOWN_GROUP;
    }
    std::set<std::string>& members = group->second;
    const std::string& member = content.value;

    if (command == "LEAVE")
    {
        // The group stays when its last member leaves. Being empty, it then accepts an object of
        // any kind as its next member.
        if (members.erase(member) == 0)
        {
            DebugMsg::print_console(member, " does not belongs to group ", name);
            return THIRDPARTY_ERR_NOT_IN_GROUP;
        }
        return THIRDPARTY_REPLY_OK;
    }

    // JOIN
    try
    {
        if (members.count(member) != 0)
        {
            DebugMsg::print_console(member, " already belongs to group ", name);
            return THIRDPARTY_ERR_ALREADY_IN_GROUP;
        }
        const auto joining = current->controls.find(member);
        if (joining == current->controls.end())
        {
            DebugMsg::print_console(member, " is an invalid control object!");
            return THIRDPARTY_ERR_UNKNOWN_OBJECT;
        }
        // The first member of a group sets its kind, so an empty group takes any configured
        // object.
        if (!members.empty())
        {
            // Members of a group are the same parameter of the same kind of module, so that
            // one value suits them all.
            const auto first = current->controls.find(*members.begin());
            const TargetInfo joiningInfo = get_target_info(joining->second.key);
            const TargetInfo firstInfo =
                first != current->controls.end() ? get_target_info(first->second.key) : TargetInfo();
            if (first == current->controls.end() || joiningInfo.module != firstInfo.module ||
                joiningInfo.param != firstInfo.param)
            {
                DebugMsg::print_console(member, " cannot be joined with other members in group ", name);
                return THIRDPARTY_ERR_CANNOT_JOIN;
            }
        }
        // Counted over all groups of the connection, so an object that is in two of them counts
        // twice.
        size_t held = 0;
        for (const auto& each : connectionGroups)
            held += each.second.size();
        // The insertion is tried only below the limit. Either failure is logged and the client
        // still gets OK, as with a failed "CREATE".
        if (held >= C_MaxGroupMembersPerConnection || !members.insert(member).second)
            DebugMsg::print_console("Error joining group: ", name, " for target = ", member);
    }
    catch (const std::exception& e)
    {
        DebugMsg::print_console("exception in JOIN ", e.what());
    }
    return THIRDPARTY_REPLY_OK;
}

// ---- Subscriptions ------------------------------------------------------------------------------------

void Dravik3rdPartyControl::release_polling_if_unused(const Config& current, const std::string& name)
{
    // The caller must hold the subscription lock and have erased its own entry already, or that
    // entry would be found here and the polling would go on. With two connections subscribed to an
    // object, the first to leave changes nothing and the second ends the polling.
    for (const auto& connection : subscription_map)
        if (connection.second.count(name) != 0)
            return;
    const auto found = current.controls.find(name);
    if (found != current.controls.end())
        board->remove_thirdparty_subscription(found->second.key);
}

int Dravik3rdPartyControl::subscription_commands_handler(Dravik3rdPartyPacketContent& content)
{
    const std::shared_ptr<const Config> current = config_snapshot();
    // Value lines are gathered here under the locks and sent after the block has released them.
    std::vector<Outgoing> outgoing;
    int result = THIRDPARTY_REPLY_OK;
    {
        std::lock_guard<std::mutex> subscriptions(subscription_mutex);
        std::lock_guard<std::mutex> groups(group_mutex);
        std::vector<std::string> members;
        if (!resolve_members(content.conn_id, content.control_object, members))
            return THIRDPARTY_ERR_UNKNOWN_GROUP;
        Dravik3rdPartyControlSubscription& subscribed = subscription_map[content.conn_id];

        for (const std::string& member : members)
        {
            const auto found = current->controls.find(member);
            if (found == current->controls.end())
            {
                result = THIRDPARTY_ERR_UNKNOWN_OBJECT;
                continue;
            }
            const Dravik3rdPartyControlDetails& details = found->second;

            if (content.command == "UNSUBSCRIBE")
            {
                // One member that is not subscribed does not stop the others from being
                // unsubscribed, but its error remains the answer of the line.
                if (subscribed.erase(member) == 0)
                {
                    DebugMsg::print_console(member, " is not subscribed.");
                    result = THIRDPARTY_ERR_NOT_SUBSCRIBED;
                    continue;
                }
                release_polling_if_unused(*current, member);
                continue;
            }

            // A second "SUBSCRIBE" is accepted without effect, even with another transport. To
            // move from TCP to UDP a client has to unsubscribe first.
            if (subscribed.count(member) != 0)
                continue;
            const std::string& transportText = content.value;
            subscribed.emplace(member, transportText);
            // Any other transport text is stored as a subscription too, but gets no initial value.
            if (transportText == "TCP" || transportText == "UDP")
            {
                // Stays an empty value when the cache has no entry for the object. Only the
                // pointer is copied under the values lock, so a long value does not prolong it.
                SharedValue value = share(DataModelValue());
                {
                    std::lock_guard<std::mutex> values(values_mutex);
                    const auto cached = current_values.find(member);
                    if (cached != current_values.end())
                        value = cached->second.value;
                }
                // The cached value goes out at once, so a new subscriber does not have to wait for
                // the first change.
                outgoing.push_back(Outgoing{transportText == "UDP", content.conn_id, member, std::move(value)});
            }
            if (get_target_info(details.key).type == 1)
                board->add_thirdparty_subscription(details.key);
        }
    }
    send_all(outgoing);
    return result;
}
