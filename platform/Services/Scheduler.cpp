#include "Services/Scheduler.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/HwMsgHandler.h"
#include "Services/ClockService.h"
#include "Utility/DaemonInstance.h"
#include "Utility/LibXmlTools.h"
#include "Utility/Log.h"
#include "Utility/Util.h"
#include "board/XDeviceIo.h"
#include "foundation/XXMLTreeReader.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikService.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
const orvane_linux::thread_arg C_SchedulerThreadArg{"Scheduler", 0, 17, SCHED_RR, false, 16384};
const char* const C_NtpKey = "/Sys/NTPEnable";
const char* const C_EnableKey = "/Dev/Scheduler/Enable";
const char* const C_CurrentPresetKey = "/Dev/CurrentPreset";
const char* const C_ScheduleList = "/ORVANE/SCHEDULE_LIST";

/** The schedule file, read and parsed once. */
class XScheduleDocument
{
public:
    XScheduleDocument()
    {
        // The file is a peer's upload: it is read only up to the size of a document, and
        // parsed from memory, so that no compressed file is unpacked on the way; a document
        // whose reading would cost libxml2 time or stack without bound counts as one that
        // does not parse.
        std::vector<uint8_t> bytes;
        juce::String refusal;
        if (Util::load_document_to_vector(DravikScheduler::C_ScheduleFile, bytes, "DravikScheduler::XPathQuery")
                != Util::DocumentRead::loaded
            || bytes.empty() || !XXMLTreeReader::XcheckParserWork(bytes.data(), bytes.size(), refusal))
            return;
        document = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                 DravikScheduler::C_ScheduleFile, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (document != nullptr)
            context = xmlXPathNewContext(document);
    }
    ~XScheduleDocument()
    {
        if (context != nullptr)
            xmlXPathFreeContext(context);
        if (document != nullptr)
            xmlFreeDoc(document);
    }
    XScheduleDocument(const XScheduleDocument&) = delete;
    XScheduleDocument& operator=(const XScheduleDocument&) = delete;

    /** The expression evaluated on the document (freed by the caller with
        xmlXPathFreeObject); null when the file did not parse or the expression could not be
        evaluated. */
    xmlXPathObjectPtr evaluate(const std::string& xpath) const
    {
        if (context == nullptr)
            return nullptr;
        return xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
    }

private:
    xmlDocPtr document = nullptr;
    xmlXPathContextPtr context = nullptr;
};

/** One expression evaluated on the schedule file, parsed for it alone. */
class XPathQuery
{
public:
    explicit XPathQuery(const std::string& xpath) : result(file.evaluate(xpath)) {}
    ~XPathQuery()
    {
        if (result != nullptr)
            xmlXPathFreeObject(result);
    }
    XPathQuery(const XPathQuery&) = delete;
    XPathQuery& operator=(const XPathQuery&) = delete;

    /** Null when the file did not parse or the expression could not be evaluated. */
    xmlXPathObjectPtr get() const { return result; }

private:
    XScheduleDocument file;
    xmlXPathObjectPtr result;
};

/** Whether the node is what the XPath name test "SCHEDULE" selects: an element of that name in
    no namespace. */
bool is_schedule(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE && node->ns == nullptr && xmlStrEqual(node->name, BAD_CAST "SCHEDULE");
}

/** For i = 1 to count, the first node "/ORVANE/SCHEDULE_LIST/SCHEDULE[i]" selects (null where it
    selects none), found from the node set of "/ORVANE/SCHEDULE_LIST" in one walk: the
    expression selects the i-th SCHEDULE child of every SCHEDULE_LIST, in document order, so its
    first node is that of the first list with at least i of them. Evaluated one by one, each
    expression would walk the list's children up to the i-th: a time of the square of the
    list's length. */
std::vector<xmlNodePtr> indexed_schedules(xmlNodeSetPtr lists, int count)
{
    std::vector<xmlNodePtr> schedules(static_cast<size_t>(count), nullptr);
    if (lists == nullptr || lists->nodeTab == nullptr)
        return schedules;
    size_t found = 0; // the first found of them are filled
    for (int l = 0; l < lists->nodeNr && found < schedules.size(); ++l)
    {
        size_t index = 0;
        for (xmlNodePtr child = lists->nodeTab[l]->children; child != nullptr && index < schedules.size(); child = child->next)
        {
            if (!is_schedule(child))
                continue;
            if (index >= found)
                schedules[index] = child;
            ++index;
        }
        found = std::max(found, index);
    }
    return schedules;
}

/** The attribute of the node as get_scheduler_attribute reads it; empty for no node. */
std::string attribute_of(xmlNodePtr node, const char* attribute)
{
    if (node == nullptr)
        return std::string();
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute));
    if (value == nullptr)
        return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool parse(const std::string& text, const char* format, struct tm& out)
{
    std::memset(&out, 0, sizeof out);
    return strptime(text.c_str(), format, &out) != nullptr;
}

/** The weekday (0 = Sunday) of a calendar date. */
int weekday_of(int year, int month, int day)
{
    struct tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = 12;
    const time_t moment = timegm(&date);
    struct tm back{};
    gmtime_r(&moment, &back);
    return back.tm_wday;
}
} // namespace

namespace
{
DaemonInstance<DravikScheduler> g_instance;
} // namespace

DravikScheduler* DravikScheduler::GetInstance()
{
    return g_instance.get([] { return new DravikScheduler(); });
}

void DravikScheduler::ClearInstance()
{
    DravikScheduler* instance = g_instance.take();
    if (instance == nullptr)
        return;
    if (instance->is_started() && !instance->stopping.load())
        instance->stop();
    delete instance;
}

DravikScheduler::DravikScheduler()
    : orvane_linux::Thread(C_SchedulerThreadArg), clock(nullptr),
      group_sender([](XDravikMessage& frame) { return XDravikService::XgetInstance()->XsendGroupTCPMessage(&frame); })
{
    xmlInitParser();
    stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DravikScheduler::~DravikScheduler()
{
    if (stop_fd >= 0)
        ::close(stop_fd);
}

void DravikScheduler::load_task_list()
{
    {
        std::ifstream file(C_ScheduleFile);
        if (!file.is_open())
            return;
    }
    // A file larger than any document is not read, and leaves the list as it was, as a missing
    // file does.
    if (Util::document_too_large(C_ScheduleFile, "DravikScheduler::load_task_list"))
        return;
    std::lock_guard<std::mutex> lock(list_mutex);
    task_list.clear();
    // The queries of get_scheduler_child_node_count and get_scheduler_attribute, all on one
    // parse of the file: parsed afresh for each, a load would read the file 1 + 8 n times.
    const XScheduleDocument file;
    const std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> lists(file.evaluate(C_ScheduleList), &xmlXPathFreeObject);
    const int count = lists != nullptr ? LibXmlTools::get_xpath_nodes_child_element_count(lists->nodesetval) : -1;
    if (count >= 1)
    {
        task_list.reserve(static_cast<size_t>(count));
        for (xmlNodePtr node : indexed_schedules(lists->nodesetval, count))
        {
            DravikSchedulerTask task;
            task.type = attribute_of(node, "TYPE");
            task.preset = attribute_of(node, "PRESET");
            task.start_date = attribute_of(node, "START_DATE");
            task.end_date = attribute_of(node, "END_DATE");
            task.time = attribute_of(node, "TIME");
            task.month = attribute_of(node, "MONTH");
            task.day = attribute_of(node, "DAY");
            task.day_of_week = attribute_of(node, "DAY_OF_WEEK");
            task_list.push_back(std::move(task));
        }
    }
}

std::vector<DravikSchedulerTask> DravikScheduler::get_task_list()
{
    std::lock_guard<std::mutex> lock(list_mutex);
    return task_list;
}

int DravikScheduler::get_scheduler_child_node_count(const std::string& xpath)
{
    XPathQuery query(xpath);
    if (query.get() == nullptr)
        return -1;
    return LibXmlTools::get_xpath_nodes_child_element_count(query.get()->nodesetval);
}

std::string DravikScheduler::get_scheduler_attribute(const std::string& xpath, const std::string& attribute)
{
    XPathQuery query(xpath);
    if (query.get() == nullptr)
        return std::string();
    xmlChar* value = LibXmlTools::read_xpath_nodes_attribute(query.get()->nodesetval,
                                                             reinterpret_cast<const xmlChar*>(attribute.c_str()));
    if (value == nullptr)
        return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

void DravikScheduler::run()
{
    DravikClock& clock_service = clock != nullptr ? *clock : *DravikClock::GetInstance();
    const int rtc_fd = clock_service.get_rtc().get_rtc_descriptor();
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0)
        return;
    // Without a real-time clock no schedule ever runs.
    if (!clock_service.get_rtc().is_active())
    {
        ::close(poller);
        return;
    }
    load_task_list();

    struct epoll_event wanted{};
    wanted.events = EPOLLIN;
    wanted.data.fd = rtc_fd;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, rtc_fd, &wanted);
    if (stop_fd >= 0)
    {
        wanted.data.fd = stop_fd;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, stop_fd, &wanted);
    }

    while (!stopping.load())
    {
        struct epoll_event event{};
        // On a valid epoll instance the wait fails only when a signal cuts it short: like an
        // event of another descriptor, that is passed over.
        if (::epoll_wait(poller, &event, 1, -1) <= 0 || event.data.fd != rtc_fd)
            continue;
        // Takes the interrupt, so that the next one wakes the loop again.
        uint32_t interrupt = 0;
        if (dravik::io::read(rtc_fd, &interrupt, sizeof interrupt) != static_cast<ssize_t>(sizeof interrupt))
            continue;
        on_rtc_tick(clock_service.get_time_in_sec());
    }
    ::close(poller);
}

void DravikScheduler::stop()
{
    stopping.store(true);
    if (stop_fd >= 0)
    {
        const uint64_t one = 1;
        (void)::write(stop_fd, &one, sizeof one);
    }
    join();
}

void DravikScheduler::on_rtc_tick(int64_t seconds)
{
    if (have_last_second && seconds == last_second)
        return;
    int64_t first = seconds;
    if (have_last_second && seconds > last_second && seconds - last_second <= C_MaxCatchUpSeconds)
        first = last_second + 1;
    have_last_second = true;
    last_second = seconds;
    for (int64_t second = first; second <= seconds; ++second)
        on_second(second);
}

void DravikScheduler::on_second(int64_t seconds)
{
    DravikClock& clock_service = clock != nullptr ? *clock : *DravikClock::GetInstance();
    DataModelContainer* data = DataModelContainer::GetInstance();
    const struct tm now = DravikClock::local_time_of(seconds);

    if (now.tm_hour == 0 && now.tm_min == 1 && now.tm_sec == 30 && data->get_data_to_int(C_NtpKey) == 0)
        clock_service.sync_clock();
    if (now.tm_sec != 0)
        return;

    if (now.tm_min == 0)
    {
        const int jump = clock_service.has_time_zone_changed(now.tm_hour);
        if (jump > 0)
            DebugMsg::print_console("Time moved forward by ", jump, " hour(s)!");
        else if (jump < 0)
            DebugMsg::print_console("Time moved backward by ", jump, " hour(s)!");
    }

    if (!data->get_data_to_bool(C_EnableKey))
        return;
    DebugMsg::print_console("Scheduler alarm rang on ", now.tm_year + 1900, "-", now.tm_mon + 1, "-", now.tm_mday,
                            " @ ", now.tm_hour, ":", now.tm_min, ":", now.tm_sec);
    scheduler_find_schedules(now);
    if (!due_list.empty())
        recall_due_presets();
}

void DravikScheduler::recall_due_presets()
{
    XDravikNumericMessage frame;
    frame.XinitializeMessage(DravikCommand_Set);
    for (int preset : due_list)
        frame.XaddNumericSegment(DravikCommand_Set, juce::String(C_CurrentPresetKey), preset);
    if (group_sender)
        group_sender(frame);

    for (int preset : due_list)
    {
        if (preset_recaller)
            preset_recaller(preset);
        else if (auto* logic = dynamic_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic()))
            logic->preset_recall(preset, false);
    }
    due_list.clear();
}

void DravikScheduler::scheduler_find_schedules(const struct tm& now)
{
    const int year = now.tm_year + 1900;
    const int month = now.tm_mon + 1;
    const int day = now.tm_mday;
    const auto today = std::make_tuple(year, month, day);
    const int weekday = weekday_of(year, month, day);

    std::lock_guard<std::mutex> lock(list_mutex);
    for (const DravikSchedulerTask& task : task_list)
    {
        struct tm start{};
        struct tm end{};
        if (!parse(task.start_date, "%Y-%m-%d", start) || !parse(task.end_date, "%Y-%m-%d", end))
            continue;
        const auto first = std::make_tuple(start.tm_year + 1900, start.tm_mon + 1, start.tm_mday);
        const auto last = std::make_tuple(end.tm_year + 1900, end.tm_mon + 1, end.tm_mday);
        if (today < first || last < today)
            continue;

        struct tm at{};
        const bool on_time = parse(task.time, "%R", at) && at.tm_hour == now.tm_hour && at.tm_min == now.tm_min;
        struct tm field{};
        const char* label = nullptr;
        bool due = false;
        if (task.type == "OneTime")
        {
            label = "ONETIME";
            due = on_time;
        }
        else if (task.type == "Daily")
        {
            label = "DAILY";
            due = on_time;
        }
        else if (task.type == "Weekly")
        {
            label = "WEEKLY";
            due = on_time && parse(task.day_of_week, "%w", field) && field.tm_wday == weekday;
        }
        else if (task.type == "Monthly")
        {
            label = "MONTHLY";
            due = on_time && parse(task.day, "%d", field) && field.tm_mday == day;
        }
        else if (task.type == "Yearly")
        {
            label = "YEARLY";
            struct tm day_field{};
            due = on_time && parse(task.month, "%m", field) && field.tm_mon + 1 == month &&
                  parse(task.day, "%d", day_field) && day_field.tm_mday == day;
        }
        if (!due)
            continue;
        try
        {
            due_list.push_back(std::stoi(task.preset));
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("scheduler_find_schedules - SCHEDULE_TYPE_", label, " : ", e.what());
        }
    }
}
