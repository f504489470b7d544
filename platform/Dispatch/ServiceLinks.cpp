/*
 * Keeps one atomic pointer per link interface and hands it out only while the service behind it
 * reports that it serves. Installing stores with release order and the accessors load with acquire
 * order, so a thread that gets a link also sees what was written before it was plugged in.
 */
#include "Dispatch/ServiceLinks.h"

#include <atomic>

namespace service_links
{
namespace
{
// Function-local slots: a link may be plugged in from a static initialiser.
template <typename T>
std::atomic<T*>& slot()
{
    static std::atomic<T*> link{nullptr};
    return link;
}

template <typename T>
void install(T* link)
{
    slot<T>().store(link, std::memory_order_release);
}

template <typename T>
T* serving()
{
    // One load serves both tests and the return, so a link swapped meanwhile cannot slip in
    // unchecked.
    T* link = slot<T>().load(std::memory_order_acquire);
    return link != nullptr && link->is_serving() ? link : nullptr;
}
} // namespace

void install_front_end(IFrontEndLink* link) { install(link); }
IFrontEndLink* front_end() { return serving<IFrontEndLink>(); }
void withdraw_front_end(IFrontEndLink* link)
{
    // Clears the slot only while it still holds this link, so a late withdrawal leaves a newer one
    // in place.
    slot<IFrontEndLink>().compare_exchange_strong(link, nullptr, std::memory_order_acq_rel);
}

void install_front_panel(IFrontPanelLink* link) { install(link); }
IFrontPanelLink* front_panel() { return serving<IFrontPanelLink>(); }

void install_text_control(ITextControlLink* link) { install(link); }
ITextControlLink* text_control() { return serving<ITextControlLink>(); }

void install_serial_bridge(ISerialBridgeLink* link) { install(link); }
ISerialBridgeLink* serial_bridge() { return serving<ISerialBridgeLink>(); }

void install_schedule(IScheduleLink* link) { install(link); }
IScheduleLink* schedule() { return serving<IScheduleLink>(); }

void install_network_status(INetworkStatusLink* link) { install(link); }
INetworkStatusLink* network_status() { return serving<INetworkStatusLink>(); }
} // namespace service_links
