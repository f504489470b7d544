#include "Dispatch/ServiceLinks.h"

#include <atomic>

namespace service_links
{
namespace
{
// Function-local slots: a service may plug its link in from a static initialiser of its own.
template <typename T>
std::atomic<T*>& slot()
{
    static std::atomic<T*> link{nullptr};
    return link;
}
} // namespace

void install_front_end(IFrontEndLink* link)
{
    slot<IFrontEndLink>().store(link, std::memory_order_release);
}

IFrontEndLink* front_end()
{
    return slot<IFrontEndLink>().load(std::memory_order_acquire);
}

void install_front_panel(IFrontPanelLink* link)
{
    slot<IFrontPanelLink>().store(link, std::memory_order_release);
}

IFrontPanelLink* front_panel()
{
    return slot<IFrontPanelLink>().load(std::memory_order_acquire);
}

void install_text_control(ITextControlLink* link)
{
    slot<ITextControlLink>().store(link, std::memory_order_release);
}

ITextControlLink* text_control()
{
    return slot<ITextControlLink>().load(std::memory_order_acquire);
}

void install_serial_bridge(ISerialBridgeLink* link)
{
    slot<ISerialBridgeLink>().store(link, std::memory_order_release);
}

ISerialBridgeLink* serial_bridge()
{
    return slot<ISerialBridgeLink>().load(std::memory_order_acquire);
}
} // namespace service_links
