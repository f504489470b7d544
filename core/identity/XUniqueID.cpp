/*
 * Hands out, records and takes back numeric IDs by means of two maps, one of IDs in use with their
 * owners and one of IDs given back, plus a counter where the scan for a new ID begins. Registering
 * or handing out an ID takes it from the second map into the first, and releasing moves it the
 * other way. The counter follows the highest ID registered or handed out, until XsetMinID or
 * Xcleanup sets it anew.
 */
#include "identity/XUniqueID.h"

#include "foundation/XLogger.h"

const char* const XUnique16BitIDNames::C_className = "XUnique16BitID";
const char* const XUnique32BitIDNames::C_className = "XUnique32BitID";
const char* const XUnique64BitIDNames::C_className = "XUnique64BitID";

template <typename IdType, typename KeyType, typename Names>
XUniqueIDAllocator<IdType, KeyType, Names>::XUniqueIDAllocator() = default;

template <typename IdType, typename KeyType, typename Names>
XUniqueIDAllocator<IdType, KeyType, Names>::~XUniqueIDAllocator()
{
    Xcleanup();
}

template <typename IdType, typename KeyType, typename Names>
void XUniqueIDAllocator<IdType, KeyType, Names>::XaddID(IdType id, const void* owner)
{
    const KeyType key = xkey(id);

    if (usedIDs.contains(key))
    {
        if (usedIDs[key] != owner)
            XLogger::Xlog(XLOG_ERROR,
                          juce::String(Names::C_className) + "::XaddID: Duplicate ID already exists ID=\""
                              + juce::String(id) + "\"");
        return;
    }

    usedIDs.set(key, owner);
    // An ID registered from outside may still be waiting for reuse; left there, XnextID would hand
    // it out a second time.
    releasedIDs.remove(key);

    if (id > counter)
        counter = id;
}

template <typename IdType, typename KeyType, typename Names>
bool XUniqueIDAllocator<IdType, KeyType, Names>::XisIDUsed(IdType id, const void* owner) const
{
    if (id == 0)
        return true;

    const KeyType key = xkey(id);
    return usedIDs.contains(key) && usedIDs[key] != owner;
}

template <typename IdType, typename KeyType, typename Names>
IdType XUniqueIDAllocator<IdType, KeyType, Names>::XnextID(const void* owner)
{
    // Released IDs first, in the map's own order. An entry of 0 may sit there (0 was given
    // back); it is no ID, so it is passed over and left alone.
    for (typename juce::HashMap<KeyType, IdType>::Iterator it(releasedIDs); it.next();)
    {
        const IdType id = it.getValue();

        if (id == 0)
            continue;

        // The removal alters the map under the iterator, which is sound only because the loop
        // returns before advancing it again.
        releasedIDs.remove(it.getKey());
        usedIDs.set(xkey(id), owner);

        if (id > counter)
            counter = id;

        return id;
    }

    // A counter moved down to 0 would otherwise hand out 0, which callers read as "none left"
    // while the allocator counted it as used.
    for (IdType n = (counter == 0 ? IdType(1) : counter);; ++n)
    {
        if (n == C_exhaustedID)
            return 0;

        if (! usedIDs.contains(xkey(n)))
        {
            usedIDs.set(xkey(n), owner);
            // The counter stays on the ID just given, not one past it. With 1 and 2 in use and the
            // counter at 1, the scan gives 3 and the next one starts at 3.
            counter = n;
            return n;
        }
    }
}

template <typename IdType, typename KeyType, typename Names>
void XUniqueIDAllocator<IdType, KeyType, Names>::XreleaseID(IdType id)
{
    const KeyType key = xkey(id);
    usedIDs.remove(key);

    if (! releasedIDs.contains(key))
        releasedIDs.set(key, id);
}

template <typename IdType, typename KeyType, typename Names>
void XUniqueIDAllocator<IdType, KeyType, Names>::XsetMinID(IdType id)
{
    // Only the scan follows this bound: a released ID below it is still handed out first.
    counter = id;
}

template <typename IdType, typename KeyType, typename Names>
void XUniqueIDAllocator<IdType, KeyType, Names>::Xcleanup()
{
    usedIDs.clear();
    releasedIDs.clear();
    counter = 1;
}

// The member bodies are in this source file, so each width needs its instantiation here to match
// the extern declaration in the header.
template class XUniqueIDAllocator<unsigned short, short, XUnique16BitIDNames>;
template class XUniqueIDAllocator<unsigned int, int, XUnique32BitIDNames>;
template class XUniqueIDAllocator<unsigned long long, juce::int64, XUnique64BitIDNames>;
