#include "model/XLinkList.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

struct XLinkList::Index
{
    /** The number of entries of each link held; the entries of links it does not name are gaps. */
    std::unordered_map<const XComponent*, int> counts;
    int gaps = 0;
    /** Among the lists whose gaps the removal scope of this thread closes. */
    bool waiting = false;
};

namespace
{
/** The removal scopes open on this thread, and the lists with gaps they are to close. */
struct Removals
{
    int depth = 0;
    std::vector<XLinkList*> waiting;
};

thread_local Removals removals;
} // namespace

XLinkList::XLinkList() = default;

XLinkList::~XLinkList()
{
    xleaveRemovals();
}

void XLinkList::xleaveRemovals()
{
    if (m_index == nullptr || ! m_index->waiting)
        return;

    m_index->waiting = false;
    removals.waiting.erase(std::remove(removals.waiting.begin(), removals.waiting.end(), this), removals.waiting.end());
}

int XLinkList::size() const
{
    return m_items.size() - (m_index != nullptr ? m_index->gaps : 0);
}

bool XLinkList::contains(const XComponent* link) const
{
    if (m_index != nullptr)
        return m_index->counts.count(link) != 0;

    return m_items.contains(const_cast<XComponent*>(link));
}

void XLinkList::add(XComponent* link)
{
    // A gap left by this link would read as the link again.
    xcloseGaps();
    m_items.add(link);

    if (m_index != nullptr)
        ++m_index->counts[link];
    else if (m_items.size() > C_lookedThroughAtMost)
    {
        m_index = std::make_unique<Index>();
        m_index->counts.reserve(static_cast<size_t>(m_items.size()) * 2);

        for (auto* held : m_items)
            ++m_index->counts[held];
    }
}

void XLinkList::removeAllInstancesOf(const XComponent* link)
{
    if (m_index == nullptr)
    {
        m_items.removeAllInstancesOf(const_cast<XComponent*>(link));
        return;
    }

    const auto found = m_index->counts.find(link);

    if (found == m_index->counts.end())
        return;

    const int entries = found->second;
    m_index->counts.erase(found);

    if (removals.depth == 0)
    {
        m_items.removeAllInstancesOf(const_cast<XComponent*>(link));
        return;
    }

    m_index->gaps += entries;

    if (! m_index->waiting)
    {
        m_index->waiting = true;
        removals.waiting.push_back(this);
    }
}

void XLinkList::clear()
{
    xleaveRemovals();
    m_items.clearQuick();
    m_index.reset();
}

void XLinkList::swapWith(XLinkList& other)
{
    // Without gaps, neither has anything left for the removal scope.
    for (auto* list : { this, &other })
    {
        list->xcloseGaps();
        list->xleaveRemovals();
    }

    m_items.swapWith(other.m_items);
    std::swap(m_index, other.m_index);
}

void XLinkList::xcloseGaps() const
{
    if (m_index == nullptr || m_index->gaps == 0)
        return;

    // One pass: the links held keep their order, and every entry of a link let go goes. (The
    // array's own removals move the rest for each entry taken out.)
    const auto& counts = m_index->counts;
    XComponent** first = m_items.begin();
    XComponent** last = m_items.end();
    XComponent** kept = std::remove_if(first, last, [&counts](const XComponent* link) { return counts.count(link) == 0; });
    m_items.removeRange(static_cast<int>(kept - first), static_cast<int>(last - kept));
    m_index->gaps = 0;
}

XLinkList::XRemovals::XRemovals()
{
    ++removals.depth;
}

XLinkList::XRemovals::~XRemovals()
{
    if (--removals.depth != 0)
        return;

    while (! removals.waiting.empty())
    {
        XLinkList* list = removals.waiting.back();
        removals.waiting.pop_back();
        list->m_index->waiting = false;
        list->xcloseGaps();
    }
}
