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
#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>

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
    /** Reads a decimal number the way juce::String::getIntValue does (leading blanks, an
        optional minus sign, then digits; no digits read as 0), but keeps it modulo 2^64
        instead of going through a signed type, so that every unsigned number this side
        writes (a mask with bit 31 set, a 64-bit ID from 2^63 up) comes back whole. A field
        narrower than 64 bits keeps the low bits, as the 32-bit reading always did. */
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

// ---- Texts read while their record is rewritten ----------------------------------------------
// A text is a handle to shared, counted storage: a reader that copies the handle while a writer
// replaces it may take a count on storage that the writer has just released. Every text of an
// identity (and every table of texts it keeps, such as its preset hashes) is therefore read and
// written under one process-wide lock, held only to copy or replace a handle: nothing else runs
// under it, so it never waits on anything and never nests. Getters hand out copies, never
// references into the record.

/** The lock of every identity's texts and text tables. */
std::mutex& XidentityTextLock();

/** A text field of an identity. */
class XIdentityText
{
public:
    XIdentityText() = default;
    explicit XIdentityText(const char* initial) : text(initial) {}
    XIdentityText(const XIdentityText&) = delete;
    XIdentityText& operator=(const XIdentityText& other) { return *this = other.get(); }

    juce::String get() const
    {
        const std::lock_guard<std::mutex> lock(XidentityTextLock());
        return text;
    }
    operator juce::String() const { return get(); }

    XIdentityText& operator=(const juce::String& value)
    {
        juce::String previous;
        {
            const std::lock_guard<std::mutex> lock(XidentityTextLock());
            previous = text;
            text = value;
        }
        return *this; // the previous storage is released outside the lock
    }

    bool isEmpty() const { return get().isEmpty(); }
    bool isNotEmpty() const { return ! isEmpty(); }
    bool operator==(const juce::String& other) const { return get() == other; }
    bool operator!=(const juce::String& other) const { return get() != other; }

private:
    juce::String text;
};

// ---- Value kinds -----------------------------------------------------------------------------
// Each kind knows how to compare, copy, test for "empty", format and parse one stored value.

/** A text attribute, escaped for XML when written. */
struct XTextField
{
    static bool equal(const XIdentityText& a, const XIdentityText& b) { return a.get() == b.get(); }
    static void copy(XIdentityText& target, const XIdentityText& source) { target = source.get(); }
    static bool isEmpty(const XIdentityText& v) { return v.isEmpty(); }
    static juce::String format(const XIdentityText& v) { return XIdentityXML::XescapeText(v.get()); }
    static void parse(XIdentityText& v, const juce::XmlElement& e, const juce::String& name)
    {
        v = e.getStringAttribute(name);
    }
};

/** A number (or an enumeration held as one), written in decimal: unsigned types unsigned,
    signed types signed. Signed fields are read as juce::XmlElement::getIntAttribute (up to 32
    bits) or juce::String::getLargeIntValue (wider) read them; unsigned fields with
    XIdentityXML::XparseUnsigned, so that what was written unsigned is read back unsigned.
    Either way the field keeps the low bits that fit. Missing or unreadable text loads as 0. */
template <class T>
struct XNumberField
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "numbers and enumerations only");
    static_assert(! std::is_same_v<T, bool>, "flags are XFlagField");

    template <class U, bool = std::is_enum_v<U>> struct RawOf { using type = U; };
    template <class U> struct RawOf<U, true> { using type = std::underlying_type_t<U>; };
    using Raw = typename RawOf<T>::type;

    static bool equal(const T& a, const T& b) { return XidentityLoad(a) == XidentityLoad(b); }
    static void copy(T& target, const T& source) { XidentityStore(target, XidentityLoad(source)); }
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
        if constexpr (! std::is_signed_v<Raw>)
            return static_cast<T>(static_cast<Raw>(XIdentityXML::XparseUnsigned(text)));
        else if constexpr (sizeof(Raw) > 4)
            return static_cast<T>(static_cast<Raw>(text.getLargeIntValue()));
        else
            return static_cast<T>(static_cast<Raw>(text.getIntValue()));
    }
};

/** A flag written as "TRUE" or "FALSE" and read as true only for exactly "TRUE". */
struct XFlagField
{
    static bool equal(const bool& a, const bool& b) { return XidentityLoad(a) == XidentityLoad(b); }
    static void copy(bool& target, const bool& source) { XidentityStore(target, XidentityLoad(source)); }
    static bool isEmpty(const bool& v) { return ! XidentityLoad(v); }
    static juce::String format(const bool& v) { return XIdentityXML::XformatFlag(XidentityLoad(v)); }
    static void parse(bool& v, const juce::XmlElement& e, const juce::String& name)
    {
        XidentityStore(v, XIdentityXML::XparseFlag(e.getStringAttribute(name)));
    }
};

/** Fixed groups of bytes (addresses): compared, copied and tested byte by byte, each byte read
    and written whole as the numbers are, so that a group copied in while the device list is
    written out is never a data race (a reader may see a group half old, half new, as it would
    see two fields of different copies). */
template <size_t N>
struct XByteGroupField
{
    static bool equal(const unsigned char (&a)[N], const unsigned char (&b)[N])
    {
        for (size_t i = 0; i < N; ++i)
            if (XidentityLoad(a[i]) != XidentityLoad(b[i]))
                return false;
        return true;
    }
    static void copy(unsigned char (&target)[N], const unsigned char (&source)[N])
    {
        for (size_t i = 0; i < N; ++i)
            XidentityStore(target[i], XidentityLoad(source[i]));
    }
    static bool isEmpty(const unsigned char (&v)[N])
    {
        for (size_t i = 0; i < N; ++i)
            if (XidentityLoad(v[i]) != 0)
                return false;
        return true;
    }
    /** The bytes as they stand, for formatting. */
    static std::array<unsigned char, N> load(const unsigned char (&v)[N])
    {
        std::array<unsigned char, N> bytes {};
        for (size_t i = 0; i < N; ++i)
            bytes[i] = XidentityLoad(v[i]);
        return bytes;
    }
    static void store(unsigned char (&v)[N], const unsigned char* bytes)
    {
        for (size_t i = 0; i < N; ++i)
            XidentityStore(v[i], bytes[i]);
    }
};

/** Copies a byte group from the caller's bytes (exactly N of them); null leaves it as it is. */
template <size_t N>
void XcopyByteGroup(unsigned char (&target)[N], const unsigned char* source)
{
    if (source != nullptr)
        XByteGroupField<N>::store(target, source);
}

/** A MAC address: six upper-case hex pairs joined by "-". */
struct XMacField : XByteGroupField<6>
{
    static juce::String format(const unsigned char (&v)[6]) { return XIdentityXML::XformatMac(load(v).data()); }
    static void parse(unsigned char (&v)[6], const juce::XmlElement& e, const juce::String& name)
    {
        unsigned char bytes[6];
        XIdentityXML::XparseMac(e.getStringAttribute(name), bytes);
        store(v, bytes);
    }
};

/** An IPv4 address held as four bytes, first octet first: dotted decimal text. */
struct XIPField : XByteGroupField<4>
{
    static juce::String format(const unsigned char (&v)[4]) { return XIdentityXML::XformatIP(load(v).data()); }
    static void parse(unsigned char (&v)[4], const juce::XmlElement& e, const juce::String& name)
    {
        unsigned char bytes[4];
        XIdentityXML::XparseIP(e.getStringAttribute(name), bytes);
        store(v, bytes);
    }
};

/** A list of numbers, written as the entries in list order, each in decimal as XNumberField
    writes it, joined by single blanks (an empty list gives an empty text). Reading empties the
    list, splits the text at every blank, tab or line break, and reads each piece as
    XNumberField reads a number: two blanks in a row give an entry 0. */
template <class T>
struct XNumberListField
{
    using List = juce::Array<T>;

    static bool equal(const List& a, const List& b) { return a == b; }
    static void copy(List& target, const List& source) { target = source; }
    static bool isEmpty(const List& v) { return v.isEmpty(); }
    static juce::String format(const List& v)
    {
        juce::StringArray parts;
        for (const auto& entry : v)
            parts.add(XNumberField<T>::format(entry));
        return parts.joinIntoString(" ");
    }
    static void parse(List& v, const juce::XmlElement& e, const juce::String& name)
    {
        v.clearQuick();
        juce::StringArray tokens;
        tokens.addTokens(e.getStringAttribute(name), " \t\r\n", "");
        for (const auto& token : tokens)
            v.add(XNumberField<T>::parseText(token));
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

    std::function<bool(const Owner&, const Owner&)> same;
    std::function<void(Owner&, const Owner&)> assign;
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
        operations make the field take no part in that operation. */
    Field& XaddCustom()
    {
        return fields.emplace_back();
    }

    bool XisSame(const Owner& a, const Owner& b) const
    {
        for (const auto& f : fields)
        {
            if (! f.compared || ! f.same || ! isActive(f, a))
                continue;
            if (! f.same(a, b))
                return false;
        }
        return true;
    }

    void XcopyFields(Owner& target, const Owner& source, bool keepOwn) const
    {
        for (const auto& f : fields)
        {
            if (! f.assign || f.copy == OrvaneFieldCopy::Never)
                continue;
            if (f.copy == OrvaneFieldCopy::UnlessKeeping && keepOwn)
                continue;
            if (! isActive(f, source))
                continue;
            f.assign(target, source);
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
        f.same = [access](const Owner& a, const Owner& b) { return Kind::equal(access(a), access(b)); };
        f.assign = [access](Owner& t, const Owner& s) { Kind::copy(access(t), access(s)); };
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
};

/** The accessor of a member for XIdentityFieldTable::Xadd. */
#define XIDENTITY_MEMBER(member) [](auto& owner) -> auto& { return owner.member; }
