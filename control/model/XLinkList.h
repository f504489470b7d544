#pragma once
// One list of links of an IO point (its output links, the in/out links that start or end at
// it), in list order, as a juce::Array of them reads. A point can hold any number of links (a
// file puts hundreds of thousands on one point, or has as many in/out links end at one), and
// each link taken in or let go is looked for in the list first: beyond a few links the list
// counts the entries of each link it holds, so that looking one up does not walk the list.
//
// Letting a link go moves every entry behind it. While a removal scope (XLinkList::XRemovals)
// lives on a thread, as while a point lets all its links go, a link let go from a long list
// on that thread leaves a gap instead; the gaps of every list close in one pass each when the
// outermost scope ends, or before the list's entries are read. Whatever asks only for the
// size or for a link sees the list as if each removal had been made at once.
#include <juce_core/juce_core.h>

#include <memory>

class XComponent;

class XLinkList
{
public:
    XLinkList();
    ~XLinkList();
    XLinkList(const XLinkList&) = delete;
    XLinkList& operator=(const XLinkList&) = delete;

    /** The links in list order. */
    const juce::Array<XComponent*>& XgetArray() const
    {
        if (m_index != nullptr)
            xcloseGaps();

        return m_items;
    }
    XComponent* const* begin() const { return XgetArray().begin(); }
    XComponent* const* end() const { return XgetArray().end(); }
    int size() const;
    bool isEmpty() const { return size() == 0; }
    bool contains(const XComponent* link) const;

    /** Appends the link; one held already is listed again, as an array would list it. */
    void add(XComponent* link);
    /** Takes every entry of the link out. */
    void removeAllInstancesOf(const XComponent* link);
    void clear();
    void swapWith(XLinkList& other);

    /** While one lives on the thread, removals from long lists on it leave gaps. */
    class XRemovals
    {
    public:
        XRemovals();
        ~XRemovals();
        XRemovals(const XRemovals&) = delete;
        XRemovals& operator=(const XRemovals&) = delete;
    };

private:
    /** A list of this many links at most is looked through; a longer one counts its links. */
    static constexpr int C_lookedThroughAtMost = 16;

    /** Made once the list is longer than C_lookedThroughAtMost: a list of a few links, as
        nearly every point has, takes no more than its array and a pointer. */
    struct Index;

    void xcloseGaps() const;
    /** Takes the list off those the removal scope of the thread is to close. */
    void xleaveRemovals();

    mutable juce::Array<XComponent*> m_items;
    std::unique_ptr<Index> m_index;
};
