#pragma once
// Identity records of every device family have long field lists, and each family decides per
// field whether it takes part in comparison, in a copy (always, unless the caller keeps the
// target's own data, or never) and in the saved XML element (always, only when not empty, or
// not at all; read back or not). Keeping those decisions in one table per class means that
// comparison, copy, writer and reader cannot drift apart as fields are added.
//
// A table is built once, inside a static member function of the identity class (so the
// accessors may reach private members), and is walked in order: the order of the table is the
// order in which the attributes are written.
//
// A family class follows the pattern of XPellanorDeviceID:
//
//     const XFooDeviceID::FieldTable& XFooDeviceID::xfieldTable()
//     {
//         static const FieldTable table = [] {
//             FieldTable t;
//             t.Xadd<XTextField>("SERIAL_NO", XIDENTITY_MEMBER(serial)).writtenUnlessEmpty();
//             t.Xadd<XNumberField<std::uint8_t>>("UNINIT", XIDENTITY_MEMBER(uninit)).notLoaded();
//             t.Xadd<XTextField>("NETLIST_HASH", XIDENTITY_MEMBER(hash)).copiedUnlessKeeping();
//             t.Xadd<XNumberField<int>>(nullptr, XIDENTITY_MEMBER(temperature)).notCompared();
//             for (int slot = 0; slot < 24; ++slot)   // numbered series: one row per entry
//                 t.Xadd<XNumberField<int>>(...).writtenOnlyIf(...);
//             return t;
//         }();
//         return table;
//     }
//
// and its virtual operations run the base operation first, then the same walk over its own
// table (XisSame, XcopyFields, XwriteAttributes, XreadAttributes). Attribute names are given
// as literals, or as juce::String for numbered series ("CARD_" + juce::String(slot + 1)); the
// row keeps its own copy of the name.
#include "foundation/XCheckedNumber.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

/** When a field's attribute is written. */
enum class OrvaneFieldWrite
{
    Always,      ///< every time, also for an empty text, a zero number or a cleared flag
    UnlessEmpty, ///< skipped for an empty text, a zero number or a cleared flag
    Never        ///< run-time value: never saved, never loaded
};

/** What a copy from another identity does with a field. */
enum class OrvaneFieldCopy
{
    Always,        ///< copied on every copy
    UnlessKeeping, ///< copied only when the caller does not keep the target's own data
    Never          ///< the target keeps its value
};

/** Writes the attribute text of identity and parameter-key elements: a blank, the name, an
    equals sign, a double quote, the value and a double quote, as one append. */
class XIdentityXML
{
public:
    XIdentityXML() = delete;

    /** Appends one attribute; false when the stream refused it. */
    static bool XappendAttribute(juce::FileOutputStream* stream, const juce::String& name,
                                 const juce::String& value);
    /** The value forms shared by the identity classes. */
    static juce::String XformatFlag(bool value);            // "TRUE" / "FALSE"
    static bool XparseFlag(const juce::String& text);       // true only for "TRUE"
    static juce::String XformatMac(const unsigned char* mac);
    static juce::String XformatIP(const unsigned char* ip);
    /** Parse into the bytes; anything that does not parse leaves them all zero. */
    static void XparseMac(const juce::String& text, unsigned char* mac);
    static void XparseIP(const juce::String& text, unsigned char* ip);
    static juce::String XescapeText(const juce::String& text);
    /** Reads a decimal number of a 64-bit unsigned field the way juce::String::getLargeIntValue
        does (leading blanks, an optional "+" or "-", then digits; no digits read as 0; beyond
        64 signed bits the end it passed), except that the values from 2^63 to 2^64 - 1, which
        the writer writes unsigned, come back whole (XCheckedNumber::XreadUnsigned64). */
    static juce::uint64 XparseUnsigned(const juce::String& text);
};

// ---- Numbers and flags read while their record is rewritten ---------------------------------
// A device's identity is rewritten by the thread that hears the device (a copy of a newer
// record, a size or a status it reports) while other threads read it. Its numbers and flags
// are therefore read and written whole, each as one relaxed atomic access: a reader sees the
// old or the new value of a field, never a torn one, and the two threads are not in a data
// race. (On the targets of this program such an access is the plain load or store.)

/** The value of a number or flag field of an identity. */
template <class T>
T XidentityLoad(const T& field)
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "numbers, flags and enumerations only");
    if constexpr (std::is_enum_v<T>)
    {
        using Raw = std::underlying_type_t<T>;
        return static_cast<T>(__atomic_load_n(reinterpret_cast<const Raw*>(&field), __ATOMIC_RELAXED));
    }
    else
        return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

/** Stores a number or flag field of an identity. */
template <class T, class V>
void XidentityStore(T& field, V value)
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "numbers, flags and enumerations only");
    if constexpr (std::is_enum_v<T>)
    {
        using Raw = std::underlying_type_t<T>;
        __atomic_store_n(reinterpret_cast<Raw*>(&field), static_cast<Raw>(static_cast<T>(value)), __ATOMIC_RELAXED);
    }
    else
        __atomic_store_n(&field, static_cast<T>(value), __ATOMIC_RELAXED);
}

// ---- Texts, tables and lists read while their record is rewritten ----------------------------
// A text is a handle to shared, counted storage: a reader that copies the handle while a writer
// replaces it may take a count on storage that the writer has just released. Every text of an
// identity, and every table or list it keeps (its preset hashes, the rates a device offers), is
// therefore a handle read and replaced under one process-wide lock. A table or list is never
// changed in place: a change builds a new one outside the lock and swaps it in, so that under
// the lock only handles are copied or exchanged. Nothing is allocated or freed under it (a
// replaced handle is let go of after the lock), it never waits on anything and never nests.
// Getters hand out copies, never references into the record.

/** The lock of every identity's texts, tables and lists. */
std::mutex& XidentityTextLock();

/** Holds the identity lock for one step over one or several identities: a whole copy or
    comparison takes it once, so that it sees (and leaves) every field of one state. Handles
    replaced meanwhile are kept here and let go of after the lock. */
class XIdentityLock
{
public:
    /** Takes the lock, with room for this many replaced handles made before it is taken. */
    explicit XIdentityLock(size_t replacedHandles = 0)
    {
        replaced.reserve(replacedHandles);
        lock = std::unique_lock<std::mutex>(XidentityTextLock());
    }
    ~XIdentityLock() { lock.unlock(); } // then the replaced handles go
    XIdentityLock(const XIdentityLock&) = delete;
    XIdentityLock& operator=(const XIdentityLock&) = delete;

    // An empty text or an empty table owns no storage (a fresh copy's fields are all empty):
    // letting go of it under the lock frees nothing, so it is not kept.
    void keep(juce::String&& text)
    {
        if (text.isNotEmpty())
            replaced.push_back({ std::move(text), {} });
    }
    void keep(std::shared_ptr<const void>&& shared)
    {
        if (shared != nullptr)
            replaced.push_back({ {}, std::move(shared) });
    }

private:
    struct Replaced
    {
        juce::String text;
        std::shared_ptr<const void> shared;
    };
    std::vector<Replaced> replaced;
    std::unique_lock<std::mutex> lock;
};

/** A field that holds a handle (a text, or a shared table or list that is never changed in
    place), read and replaced under the identity lock. */
template <class Handle>
class XIdentityHandle
{
public:
    XIdentityHandle() = default;
    explicit XIdentityHandle(Handle initial) : value(std::move(initial)) {}
    XIdentityHandle(const XIdentityHandle&) = delete;
    XIdentityHandle& operator=(const XIdentityHandle&) = delete;

    Handle get() const
    {
        const XIdentityLock lock;
        return value;
    }
    void set(Handle replacement)
    {
        const XIdentityLock lock;
        std::swap(value, replacement);
    } // the previous handle goes with the argument, after the lock

    /** The same while the caller holds the lock. */
    const Handle& get(const XIdentityLock&) const { return value; }
    void set(Handle replacement, XIdentityLock& lock)
    {
        std::swap(value, replacement);
        lock.keep(std::move(replacement));
    }

protected:
    Handle value;
};

/** A text field of an identity. */
class XIdentityText : public XIdentityHandle<juce::String>
{
public:
    XIdentityText() = default;
    explicit XIdentityText(const char* initial) : XIdentityHandle(juce::String(initial)) {}
    XIdentityText& operator=(const XIdentityText& other)
    {
        set(other.get());
        return *this;
    }
    XIdentityText& operator=(const juce::String& text)
    {
        set(text);
        return *this;
    }
    operator juce::String() const { return get(); }

    bool isEmpty() const { return get().isEmpty(); }
    bool isNotEmpty() const { return ! isEmpty(); }
    bool operator==(const juce::String& other) const { return get() == other; }
    bool operator!=(const juce::String& other) const { return get() != other; }
};

/** A table or list of an identity, shared between identities and never changed in place; no
    table (null) is the empty one. */
template <class Value>
class XIdentityShared : public XIdentityHandle<std::shared_ptr<const Value>>
{
public:
    using Ptr = std::shared_ptr<const Value>;

    /** Replaces the value with change(current) (current null when empty), built outside the
        lock; repeated when another change came meanwhile, so that none is lost. */
    template <class Change>
    void update(Change change)
    {
        for (;;)
        {
            const Ptr current = this->get();
            Ptr next = change(current.get());
            const XIdentityLock lock;
            if (this->value != current)
                continue; // next and the lock go; derive again from the newer value
            std::swap(this->value, next);
            return; // the value replaced goes with next, after the lock
        }
    }

    void set(Value replacement) { XIdentityHandle<Ptr>::set(std::make_shared<const Value>(std::move(replacement))); }
    using XIdentityHandle<Ptr>::set;
};

// ---- Addresses read while their record is rewritten -----------------------------------------
// An address (a MAC, an IP, a mask) is stored as one word, read and written in one relaxed
// atomic access: a reader sees the old or the new address whole, never some bytes of each.

/** The bytes of an address, handed out by value. */
using XMacAddress = std::array<unsigned char, 6>;
using XIPAddress = std::array<unsigned char, 4>;

/** A group of up to eight bytes of an identity (an address, a pair of codes), read and written
    whole. */
template <size_t N>
class XIdentityBytes
{
    static_assert(N >= 1 && N <= 8, "a group fits one word");
    using Word = std::conditional_t<(N <= 4), std::uint32_t, std::uint64_t>;

public:
    using Value = std::array<unsigned char, N>;

    XIdentityBytes() = default;
    explicit XIdentityBytes(const Value& initial) : word(pack(initial.data())) {}
    XIdentityBytes(const XIdentityBytes&) = delete;
    XIdentityBytes& operator=(const XIdentityBytes&) = delete;

    Value get() const { return unpack(__atomic_load_n(&word, __ATOMIC_RELAXED)); }
    /** Copies N bytes; null leaves the group as it is. */
    void set(const unsigned char* bytes)
    {
        if (bytes != nullptr)
            __atomic_store_n(&word, pack(bytes), __ATOMIC_RELAXED);
    }
    void set(const Value& bytes) { set(bytes.data()); }
    /** Replaces one byte, leaving the others as they stand. */
    void setByte(size_t index, unsigned char byte)
    {
        Word current = __atomic_load_n(&word, __ATOMIC_RELAXED);
        for (;;)
        {
            auto bytes = unpack(current);
            bytes[index] = byte;
            if (__atomic_compare_exchange_n(&word, &current, pack(bytes.data()), true, __ATOMIC_RELAXED,
                                            __ATOMIC_RELAXED))
                return;
        }
    }

private:
    static Word pack(const unsigned char* bytes)
    {
        Word w = 0;
        std::memcpy(&w, bytes, N);
        return w;
    }
    static Value unpack(Word w)
    {
        Value bytes {};
        std::memcpy(bytes.data(), &w, N);
        return bytes;
    }

    Word word = 0;
};

// ---- Value kinds -----------------------------------------------------------------------------
// Each kind knows how to compare, copy, test for "empty", format and parse one stored value.
// Comparison and copy run with the identity lock held (one lock for a whole comparison or
// copy); C_handles tells how many handles a copy of the field may replace.

/** A text attribute, escaped for XML when written. */
struct XTextField
{
    static constexpr size_t C_handles = 1;
    static bool equal(const XIdentityText& a, const XIdentityText& b, const XIdentityLock& lock)
    {
        return a.get(lock) == b.get(lock);
    }
    static void copy(XIdentityText& target, const XIdentityText& source, XIdentityLock& lock)
    {
        target.set(source.get(lock), lock);
    }
    static bool isEmpty(const XIdentityText& v) { return v.isEmpty(); }
    static juce::String format(const XIdentityText& v) { return XIdentityXML::XescapeText(v.get()); }
    static void parse(XIdentityText& v, const juce::XmlElement& e, const juce::String& name)
    {
        v = e.getStringAttribute(name);
    }
};

/** A number (or an enumeration held as one), written in decimal: unsigned types unsigned,
    signed types signed. Signed fields are read as juce::XmlElement::getIntAttribute (up to 32
    bits) or juce::String::getLargeIntValue (wider) read them; unsigned fields up to 32 bits
    as getIntAttribute reads them too (every value the writer writes, a mask with bit 31 set
    among them, reads back), wider ones with XIdentityXML::XparseUnsigned, so that a 64-bit
    value written unsigned is read back unsigned. Either way the field keeps the low bits that
    fit. Missing or unreadable text loads as 0. */
template <class T>
struct XNumberField
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "numbers and enumerations only");
    static_assert(! std::is_same_v<T, bool>, "flags are XFlagField");

    template <class U, bool = std::is_enum_v<U>> struct RawOf { using type = U; };
    template <class U> struct RawOf<U, true> { using type = std::underlying_type_t<U>; };
    using Raw = typename RawOf<T>::type;

    static constexpr size_t C_handles = 0;
    static bool equal(const T& a, const T& b, const XIdentityLock&) { return XidentityLoad(a) == XidentityLoad(b); }
    static void copy(T& target, const T& source, XIdentityLock&) { XidentityStore(target, XidentityLoad(source)); }
    static bool isEmpty(const T& v) { return static_cast<Raw>(XidentityLoad(v)) == 0; }
    static juce::String format(const T& field)
    {
        const T v = XidentityLoad(field);
        if constexpr (std::is_signed_v<Raw>)
            return juce::String(static_cast<juce::int64>(static_cast<Raw>(v)));
        else
            return juce::String(static_cast<juce::uint64>(static_cast<Raw>(v)));
    }
    static void parse(T& v, const juce::XmlElement& e, const juce::String& name)
    {
        XidentityStore(v, parseText(e.getStringAttribute(name)));
    }
    /** One number from its text; also used for the entries of number lists. */
    static T parseText(const juce::String& text)
    {
        if constexpr (! std::is_signed_v<Raw> && sizeof(Raw) > 4)
            return static_cast<T>(static_cast<Raw>(XIdentityXML::XparseUnsigned(text)));
        else if constexpr (! std::is_signed_v<Raw>)
            return static_cast<T>(static_cast<Raw>(XCheckedNumber::XreadInt(text)));
        else if constexpr (sizeof(Raw) > 4)
            return static_cast<T>(static_cast<Raw>(XCheckedNumber::XreadInt64(text)));
        else
            return static_cast<T>(static_cast<Raw>(XCheckedNumber::XreadInt(text)));
    }
};

/** A flag written as "TRUE" or "FALSE" and read as true only for exactly "TRUE". */
struct XFlagField
{
    static constexpr size_t C_handles = 0;
    static bool equal(const bool& a, const bool& b, const XIdentityLock&) { return XidentityLoad(a) == XidentityLoad(b); }
    static void copy(bool& target, const bool& source, XIdentityLock&) { XidentityStore(target, XidentityLoad(source)); }
    static bool isEmpty(const bool& v) { return ! XidentityLoad(v); }
    static juce::String format(const bool& v) { return XIdentityXML::XformatFlag(XidentityLoad(v)); }
    static void parse(bool& v, const juce::XmlElement& e, const juce::String& name)
    {
        XidentityStore(v, XIdentityXML::XparseFlag(e.getStringAttribute(name)));
    }
};

/** A group of bytes (an address), compared, copied and tested whole. */
template <size_t N>
struct XByteGroupField
{
    static constexpr size_t C_handles = 0;
    static bool equal(const XIdentityBytes<N>& a, const XIdentityBytes<N>& b, const XIdentityLock&)
    {
        return a.get() == b.get();
    }
    static void copy(XIdentityBytes<N>& target, const XIdentityBytes<N>& source, XIdentityLock&)
    {
        target.set(source.get());
    }
    static bool isEmpty(const XIdentityBytes<N>& v)
    {
        const auto bytes = v.get();
        for (auto b : bytes)
            if (b != 0)
                return false;
        return true;
    }
};

/** Copies a byte group from the caller's bytes (exactly N of them); null leaves it as it is. */
template <size_t N>
void XcopyByteGroup(XIdentityBytes<N>& target, const unsigned char* source)
{
    target.set(source);
}

/** One byte of a group that is saved as a number of its own (a board's ID and version). */
template <size_t N, size_t Index>
struct XGroupByteField
{
    static_assert(Index < N, "a byte of the group");
    using Byte = XNumberField<std::uint8_t>;

    static constexpr size_t C_handles = 0;
    static bool equal(const XIdentityBytes<N>& a, const XIdentityBytes<N>& b, const XIdentityLock&)
    {
        return a.get()[Index] == b.get()[Index];
    }
    static void copy(XIdentityBytes<N>& target, const XIdentityBytes<N>& source, XIdentityLock&)
    {
        target.setByte(Index, source.get()[Index]);
    }
    static bool isEmpty(const XIdentityBytes<N>& v) { return v.get()[Index] == 0; }
    static juce::String format(const XIdentityBytes<N>& v)
    {
        const std::uint8_t byte = v.get()[Index];
        return Byte::format(byte);
    }
    static void parse(XIdentityBytes<N>& v, const juce::XmlElement& e, const juce::String& name)
    {
        v.setByte(Index, Byte::parseText(e.getStringAttribute(name)));
    }
};

/** A MAC address: six upper-case hex pairs joined by "-". */
struct XMacField : XByteGroupField<6>
{
    static juce::String format(const XIdentityBytes<6>& v) { return XIdentityXML::XformatMac(v.get().data()); }
    static void parse(XIdentityBytes<6>& v, const juce::XmlElement& e, const juce::String& name)
    {
        unsigned char bytes[6];
        XIdentityXML::XparseMac(e.getStringAttribute(name), bytes);
        v.set(bytes);
    }
};

/** An IPv4 address held as four bytes, first octet first: dotted decimal text. */
struct XIPField : XByteGroupField<4>
{
    static juce::String format(const XIdentityBytes<4>& v) { return XIdentityXML::XformatIP(v.get().data()); }
    static void parse(XIdentityBytes<4>& v, const juce::XmlElement& e, const juce::String& name)
    {
        unsigned char bytes[4];
        XIdentityXML::XparseIP(e.getStringAttribute(name), bytes);
        v.set(bytes);
    }
};

/** A list of numbers, written as the entries in list order, each in decimal as XNumberField
    writes it, joined by single blanks (an empty list gives an empty text). Reading replaces
    the list with the entries of the text, split at every blank, tab or line break and each read
    as XNumberField reads a number: two blanks in a row give an entry 0. The list is shared and
    never changed in place: a copy shares it, a load or a setter puts a new one in. */
template <class T>
struct XNumberListField
{
    using List = juce::Array<T>;
    using Stored = XIdentityShared<List>;

    static constexpr size_t C_handles = 1;
    /** The list as it stands, as a copy of the caller's own. */
    static List value(const Stored& v)
    {
        const auto list = v.get();
        return list != nullptr ? *list : List();
    }
    static bool equal(const Stored& a, const Stored& b, const XIdentityLock& lock)
    {
        const auto* x = a.get(lock).get();
        const auto* y = b.get(lock).get();
        const bool xEmpty = x == nullptr || x->isEmpty();
        const bool yEmpty = y == nullptr || y->isEmpty();
        if (xEmpty || yEmpty)
            return xEmpty == yEmpty;
        return *x == *y;
    }
    static void copy(Stored& target, const Stored& source, XIdentityLock& lock) { target.set(source.get(lock), lock); }
    static bool isEmpty(const Stored& v)
    {
        const auto list = v.get();
        return list == nullptr || list->isEmpty();
    }
    static juce::String format(const Stored& v)
    {
        juce::StringArray parts;
        if (const auto list = v.get())
            for (const auto& entry : *list)
                parts.add(XNumberField<T>::format(entry));
        return parts.joinIntoString(" ");
    }
    static void parse(Stored& v, const juce::XmlElement& e, const juce::String& name)
    {
        List list;
        juce::StringArray tokens;
        tokens.addTokens(e.getStringAttribute(name), " \t\r\n", "");
        for (const auto& token : tokens)
            list.add(XNumberField<T>::parseText(token));
        v.set(std::move(list));
    }
};

// ---- The table -------------------------------------------------------------------------------

/** One row of an identity's field table. */
template <class Owner>
struct XIdentityField
{
    juce::String attribute; ///< empty: the field has no attribute of its own
    OrvaneFieldWrite write = OrvaneFieldWrite::Always;
    bool loaded = true;    ///< false: written, but loading leaves the field as it was
    bool compared = true;  ///< takes part in XisTheSameID
    OrvaneFieldCopy copy = OrvaneFieldCopy::Always;
    std::function<bool(const Owner&)> writeCondition;  ///< further condition for writing
    std::function<bool(const Owner&)> activeCondition; ///< the field exists only while it holds

    /** Compare and copy run with the identity lock held: they read and replace handles and
        numbers only, and take no lock of their own. */
    std::function<bool(const Owner&, const Owner&, const XIdentityLock&)> same;
    std::function<void(Owner&, const Owner&, XIdentityLock&)> assign;
    /** Handles (texts, tables, lists) that one copy of the field may replace. */
    size_t handles = 0;
    std::function<bool(const Owner&)> isEmpty;
    /** Appends the field's attribute(s); a field may write several (a numbered series). */
    std::function<bool(const Owner&, juce::FileOutputStream*)> writeAttributes;
    std::function<void(Owner&, const juce::XmlElement&)> readAttributes;

    XIdentityField& writtenUnlessEmpty() { write = OrvaneFieldWrite::UnlessEmpty; return *this; }
    /** A flag that appears as "TRUE" only while it is set. */
    XIdentityField& writtenOnlyWhenSet() { return writtenUnlessEmpty(); }
    XIdentityField& writtenOnlyIf(std::function<bool(const Owner&)> condition)
    {
        writeCondition = std::move(condition);
        return *this;
    }
    /** Saved for others to read, but a load never changes it. */
    XIdentityField& notLoaded() { loaded = false; return *this; }
    /** A run-time value: no attribute. */
    XIdentityField& notSaved() { write = OrvaneFieldWrite::Never; loaded = false; return *this; }
    XIdentityField& notCompared() { compared = false; return *this; }
    XIdentityField& copiedUnlessKeeping() { copy = OrvaneFieldCopy::UnlessKeeping; return *this; }
    XIdentityField& neverCopied() { copy = OrvaneFieldCopy::Never; return *this; }
    /** The field counts (compare, copy, write, load) only while the condition holds for the
        identity at hand: the target of a load, the source of a copy, the first of a compare. */
    XIdentityField& activeOnlyIf(std::function<bool(const Owner&)> condition)
    {
        activeCondition = std::move(condition);
        return *this;
    }
};

template <class Owner>
class XIdentityFieldTable
{
public:
    using Field = XIdentityField<Owner>;

    /** Adds a field of the value kind Kind; access(owner) returns a reference to the stored
        value and is called with const and non-const owners. A null attribute makes a run-time
        field: compared and copied as its rules say, never saved. */
    template <class Kind, class Access>
    Field& Xadd(const char* attribute, Access access)
    {
        if (attribute == nullptr)
            return xaddKind<Kind>(juce::String(), access).notSaved();
        return xaddKind<Kind>(juce::String(attribute), access);
    }

    /** The same with a computed name, for numbered series of attributes. */
    template <class Kind, class Access>
    Field& Xadd(const juce::String& attribute, Access access)
    {
        jassert(attribute.isNotEmpty());
        return xaddKind<Kind>(attribute, access);
    }

    /** Adds a field whose operations the caller supplies (numbered series, lists). Unset
        operations make the field take no part in that operation; a copy of the field may
        replace up to the given number of handles. */
    Field& XaddCustom(size_t handles = 0)
    {
        Field& f = fields.emplace_back();
        f.handles = handles;
        handleCount += handles;
        return f;
    }

    /** Handles that one copy over the whole table may replace (room to reserve before the
        identity lock is taken). */
    size_t XhandleCount() const { return handleCount; }

    /** Compares under one hold of the identity lock. */
    bool XisSame(const Owner& a, const Owner& b) const
    {
        const XIdentityLock lock;
        return XisSame(a, b, lock);
    }

    /** The same while the caller holds the lock (a comparison of several tables at once). */
    bool XisSame(const Owner& a, const Owner& b, const XIdentityLock& lock) const
    {
        for (const auto& f : fields)
        {
            if (! f.compared || ! f.same || ! isActive(f, a))
                continue;
            if (! f.same(a, b, lock))
                return false;
        }
        return true;
    }

    /** Copies under one hold of the identity lock: the target takes every field of one state
        of the source, and a reader of the target sees all of the copy or none of it. */
    void XcopyFields(Owner& target, const Owner& source, bool keepOwn) const
    {
        XIdentityLock lock(handleCount);
        XcopyFields(target, source, keepOwn, lock);
    }

    /** The same while the caller holds the lock (a copy of several tables at once). */
    void XcopyFields(Owner& target, const Owner& source, bool keepOwn, XIdentityLock& lock) const
    {
        for (const auto& f : fields)
        {
            if (! f.assign || f.copy == OrvaneFieldCopy::Never)
                continue;
            if (f.copy == OrvaneFieldCopy::UnlessKeeping && keepOwn)
                continue;
            if (! isActive(f, source))
                continue;
            f.assign(target, source, lock);
        }
    }

    /** Appends the attributes in table order; stops at the first refused append with false. */
    bool XwriteAttributes(const Owner& owner, juce::FileOutputStream* stream) const
    {
        for (const auto& f : fields)
        {
            if (f.write == OrvaneFieldWrite::Never || ! f.writeAttributes || ! isActive(f, owner))
                continue;
            if (f.write == OrvaneFieldWrite::UnlessEmpty && f.isEmpty && f.isEmpty(owner))
                continue;
            if (f.writeCondition && ! f.writeCondition(owner))
                continue;
            if (! f.writeAttributes(owner, stream))
                return false;
        }
        return true;
    }

    /** Reads the attributes by name; a missing one gives the kind's empty value. */
    void XreadAttributes(Owner& owner, const juce::XmlElement& element) const
    {
        for (const auto& f : fields)
        {
            if (! f.loaded || f.write == OrvaneFieldWrite::Never || ! f.readAttributes)
                continue;
            if (! isActive(f, owner))
                continue;
            f.readAttributes(owner, element);
        }
    }

private:
    template <class Kind, class Access>
    Field& xaddKind(const juce::String& attribute, Access access)
    {
        Field& f = fields.emplace_back();
        f.attribute = attribute;
        f.same = [access](const Owner& a, const Owner& b, const XIdentityLock& lock) {
            return Kind::equal(access(a), access(b), lock);
        };
        f.assign = [access](Owner& t, const Owner& s, XIdentityLock& lock) { Kind::copy(access(t), access(s), lock); };
        f.handles = Kind::C_handles;
        handleCount += Kind::C_handles;
        f.isEmpty = [access](const Owner& o) { return Kind::isEmpty(access(o)); };
        f.writeAttributes = [access, attribute](const Owner& o, juce::FileOutputStream* stream) {
            return XIdentityXML::XappendAttribute(stream, attribute, Kind::format(access(o)));
        };
        f.readAttributes = [access, attribute](Owner& o, const juce::XmlElement& e) {
            Kind::parse(access(o), e, attribute);
        };
        return f;
    }

    static bool isActive(const Field& f, const Owner& o)
    {
        return ! f.activeCondition || f.activeCondition(o);
    }

    std::deque<Field> fields; // a deque keeps earlier rows in place while later ones are added
    size_t handleCount = 0;
};

/** The accessor of a member for XIdentityFieldTable::Xadd. */
#define XIDENTITY_MEMBER(member) [](auto& owner) -> auto& { return owner.member; }
