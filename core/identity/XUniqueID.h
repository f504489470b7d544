#pragma once
// Allocators of IDs that must be unique within one owner's scope: component IDs of a
// container (16 bit), connection numbers of the network services and logic blocks (32 bit),
// and proxy IDs above the MAC-address range (64 bit).
//
// The three widths behave alike; only the ID type and the class name in their log lines
// differ. The ID 0 means "no ID" and is never handed out; the all-ones value of the width
// marks an allocator whose scan has run out. IDs that are given back are handed out again
// before any new one. No locks: an owner that shares an allocator between threads locks
// around every call.
#include <juce_core/juce_core.h>

template <typename IdType, typename KeyType, typename Names>
class XUniqueIDAllocator
{
public:
    XUniqueIDAllocator();
    ~XUniqueIDAllocator();

    /** Registers an ID given from outside (for instance loaded from a file). An ID already
        held by another owner keeps its first owner; the clash is logged. */
    void XaddID(IdType id, const void* owner);

    /** True when the ID cannot be taken by this owner: 0, or held by someone else. An ID the
        asking owner already holds counts as free for it. */
    bool XisIDUsed(IdType id, const void* owner) const;

    /** Hands out an ID: a released one first, else the lowest unused value at or above the
        counter. 0 when nothing is left. */
    IdType XnextID(const void* owner);

    /** Gives an ID back so that the next XnextID hands it out again. */
    void XreleaseID(IdType id);

    /** Moves the start of the next scan, up or down. */
    void XsetMinID(IdType id);

    /** Forgets every used and released ID and starts counting at 1 again. */
    void Xcleanup();

private:
    static constexpr IdType C_exhaustedID = static_cast<IdType>(~static_cast<IdType>(0));

    static KeyType xkey(IdType id) { return static_cast<KeyType>(id); }

    // The maps are keyed by the signed form of the ID; the owner pointer is only compared,
    // never followed.
    juce::HashMap<KeyType, const void*> usedIDs { 101 };
    juce::HashMap<KeyType, IdType> releasedIDs { 101 };
    IdType counter = 1;
};

struct XUnique16BitIDNames { static const char* const C_className; };
struct XUnique32BitIDNames { static const char* const C_className; };
struct XUnique64BitIDNames { static const char* const C_className; };

extern template class XUniqueIDAllocator<unsigned short, short, XUnique16BitIDNames>;
extern template class XUniqueIDAllocator<unsigned int, int, XUnique32BitIDNames>;
extern template class XUniqueIDAllocator<unsigned long long, juce::int64, XUnique64BitIDNames>;

/** Component IDs of the children of one container. */
class XUnique16BitID : public XUniqueIDAllocator<unsigned short, short, XUnique16BitIDNames>
{
};

/** Numbers of connections, servers and clients. */
class XUnique32BitID : public XUniqueIDAllocator<unsigned int, int, XUnique32BitIDNames>
{
};

/** 64-bit IDs; owners set a lower bound with XsetMinID (the network-audio proxy manager starts above the
    MAC-address range, at 2^48). */
class XUnique64BitID : public XUniqueIDAllocator<unsigned long long, juce::int64, XUnique64BitIDNames>
{
};
