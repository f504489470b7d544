#include "DataModel/DataModelArchive.h"

#include "Utility/Log.h"
#include "Utility/Util.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/binary_oarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>
#include <boost/serialization/array_optimization.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/detail/stack_constructor.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>

// The board's sizes as the archive header records them.
constexpr unsigned char C_DataFileSizeofInt = 4;
constexpr unsigned char C_DataFileSizeofLong = 4;
constexpr unsigned char C_DataFileSizeofFloat = 4;
constexpr unsigned char C_DataFileSizeofDouble = 8;
// The version of every class in the file: none has ever changed its layout.
constexpr unsigned int C_DataFileClassVersion = 0;

/** Boost's binary output archive as the board writes it: lengths and counts in 32 bits. */
class DataFileOArchive
    : public boost::archive::binary_oarchive_impl<DataFileOArchive, char, std::char_traits<char>>
{
    using base = boost::archive::binary_oarchive_impl<DataFileOArchive, char, std::char_traits<char>>;
    friend class boost::archive::detail::interface_oarchive<DataFileOArchive>;
    friend class boost::archive::basic_binary_oarchive<DataFileOArchive>;
    friend class boost::archive::basic_binary_oprimitive<DataFileOArchive, char, std::char_traits<char>>;
    friend class boost::archive::save_access;

public:
    /** Writes the archive header at once. */
    explicit DataFileOArchive(std::ostream& os);

protected:
    using base::save;
    void save(const std::string& s);
    void save(const boost::serialization::collection_size_type& t);
    void save(const bool t);

private:
    void save_u32(uint32_t v);
};

/** Boost's binary input archive for files of the board's layout. Every length and count is
    checked against the size of the input before anything is allocated for it. */
class DataFileIArchive
    : public boost::archive::binary_iarchive_impl<DataFileIArchive, char, std::char_traits<char>>
{
    using base = boost::archive::binary_iarchive_impl<DataFileIArchive, char, std::char_traits<char>>;
    friend class boost::archive::detail::interface_iarchive<DataFileIArchive>;
    friend class boost::archive::basic_binary_iarchive<DataFileIArchive>;
    friend class boost::archive::basic_binary_iprimitive<DataFileIArchive, char, std::char_traits<char>>;
    friend class boost::archive::load_access;

public:
    /** Reads and checks the archive header at once; throws boost::archive::archive_exception
        when it is not one of ours: another word size or byte order, or another library
        version than the one this program writes (Boost reads the counts of older versions
        on a path of its own, which no bound of ours reaches). input_size bounds every length
        and count read later. */
    DataFileIArchive(std::istream& is, uint64_t input_size);

    /** A count that is only a hint (a map's bucket count): read as written, not bounded and
        never refused; whoever uses it caps it. */
    uint32_t load_size_hint() { return load_u32(); }

    /** What the map keeps of its elements; null keeps every one. */
    DataFileStorage::Keep* keep = nullptr;

protected:
    using base::load;
    void load(std::string& s);
    void load(boost::serialization::collection_size_type& t);
    void load(bool& t);

    using base::load_override;
    /** A class version other than the one written here (every class of the file is at 0) is
        refused: Boost would read the object as if it were ours and hand it to a layout it was
        not written with, and what the daemon writes from it would carry our version on data of
        another. */
    void load_override(boost::archive::version_type& t);

private:
    uint32_t load_u32();
    uint32_t load_length();

    uint64_t limit;
};

using DataFileMap = std::unordered_map<std::string, DataModelValue>;

// The data file's own two containers are read by these instead of Boost's templates (a
// function beats a template of the same rank, and Boost looks for them by the argument types):
// Boost's map reader refuses a file whose bucket count is larger than the file (the count is
// only a hint for the table's size, and a map that was emptied keeps its buckets, so such a
// file is written after every reset of the keys), and Boost's variant reader takes a negative
// alternative index into arithmetic that overflows.
namespace boost
{
namespace serialization
{
void load(DataFileIArchive& ar, DataFileMap& map, const unsigned int version);
void load(DataFileIArchive& ar, DataModelValue& value, const unsigned int version);
} // namespace serialization
} // namespace boost

BOOST_SERIALIZATION_REGISTER_ARCHIVE(DataFileOArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(DataFileOArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(DataFileIArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(DataFileIArchive)

namespace boost
{
namespace archive
{
template class basic_binary_oprimitive<DataFileOArchive, char, std::char_traits<char>>;
template class basic_binary_oarchive<DataFileOArchive>;
template class binary_oarchive_impl<DataFileOArchive, char, std::char_traits<char>>;
template class detail::archive_serializer_map<DataFileOArchive>;

template class basic_binary_iprimitive<DataFileIArchive, char, std::char_traits<char>>;
template class basic_binary_iarchive<DataFileIArchive>;
template class binary_iarchive_impl<DataFileIArchive, char, std::char_traits<char>>;
template class detail::archive_serializer_map<DataFileIArchive>;
} // namespace archive
} // namespace boost

using boost::archive::archive_exception;

// ---- Output --------------------------------------------------------------------------------

DataFileOArchive::DataFileOArchive(std::ostream& os) : base(os, 0)
{
    // Signature and library version as Boost writes them, then the board's native sizes.
    this->basic_binary_oarchive<DataFileOArchive>::init();
    base::save(C_DataFileSizeofInt);
    base::save(C_DataFileSizeofLong);
    base::save(C_DataFileSizeofFloat);
    base::save(C_DataFileSizeofDouble);
    base::save(int32_t(1));
}

void DataFileOArchive::save_u32(uint32_t v)
{
    save_binary(&v, sizeof(v));
}

void DataFileOArchive::save(const std::string& s)
{
    save_u32(static_cast<uint32_t>(s.size()));
    save_binary(s.data(), s.size());
}

void DataFileOArchive::save(const boost::serialization::collection_size_type& t)
{
    save_u32(static_cast<uint32_t>(static_cast<std::size_t>(t)));
}

void DataFileOArchive::save(const bool t)
{
    const unsigned char b = t ? 1 : 0;
    save_binary(&b, 1);
}

// ---- Input ---------------------------------------------------------------------------------

DataFileIArchive::DataFileIArchive(std::istream& is, uint64_t input_size) : base(is, 0), limit(input_size)
{
    // The header as Boost reads it (basic_binary_iarchive::init), but with the library version
    // checked while it is still the raw byte of the file: Boost turns that byte into its 16-bit
    // version type first, and the end of the file (-1) does not fit there (an assertion in a
    // build that checks them, a number cut to 16 bits in one that does not).
    std::string signature;
    *this >> signature;
    if (signature != boost::archive::BOOST_ARCHIVE_SIGNATURE())
        boost::serialization::throw_exception(archive_exception(archive_exception::invalid_signature));
    const int version = this->m_sb.sbumpc();
    if (version != static_cast<int>(boost::archive::BOOST_ARCHIVE_VERSION()))
        boost::serialization::throw_exception(archive_exception(archive_exception::unsupported_version));
    // The version is written in two bytes; as Boost does for every version from 8 on (the
    // only ones its writers have made for years), the low byte is the version, the high one is
    // passed over.
    this->m_sb.sbumpc();
    set_library_version(boost::serialization::library_version_type(static_cast<unsigned int>(version)));
    const unsigned char expected[4] = {C_DataFileSizeofInt, C_DataFileSizeofLong, C_DataFileSizeofFloat,
                                       C_DataFileSizeofDouble};
    for (unsigned char size : expected)
    {
        unsigned char found = 0;
        base::load(found);
        if (found != size)
            boost::serialization::throw_exception(archive_exception(archive_exception::incompatible_native_format));
    }
    int32_t one = 0;
    base::load(one);
    if (one != 1)
        boost::serialization::throw_exception(
            archive_exception(archive_exception::incompatible_native_format, "endian setting"));
}

void DataFileIArchive::load_override(boost::archive::version_type& t)
{
    base::load_override(t);
    if (t != boost::archive::version_type(C_DataFileClassVersion))
        boost::serialization::throw_exception(archive_exception(archive_exception::unsupported_class_version));
}

uint32_t DataFileIArchive::load_u32()
{
    uint32_t v = 0;
    load_binary(&v, sizeof(v));
    return v;
}

uint32_t DataFileIArchive::load_length()
{
    const uint32_t n = load_u32();
    // Each counted item takes at least one byte of the input: a larger count is damage.
    if (n > limit)
        boost::serialization::throw_exception(archive_exception(archive_exception::input_stream_error));
    return n;
}

void DataFileIArchive::load(std::string& s)
{
    const uint32_t n = load_length();
    s.resize(n);
    if (n > 0)
        load_binary(&s[0], n);
}

void DataFileIArchive::load(boost::serialization::collection_size_type& t)
{
    t = boost::serialization::collection_size_type(load_length());
}

void DataFileIArchive::load(bool& t)
{
    unsigned char b = 0;
    load_binary(&b, 1);
    if (b > 1)
        boost::serialization::throw_exception(archive_exception(archive_exception::input_stream_error));
    t = b == 1;
}

// ---- The containers of the file -----------------------------------------------------------

void boost::serialization::load(DataFileIArchive& ar, DataFileMap& map, const unsigned int)
{
    // Boost's layout: element count, bucket count, item version, then the elements.
    collection_size_type count;
    ar >> BOOST_SERIALIZATION_NVP(count);
    const uint32_t buckets = ar.load_size_hint();
    item_version_type itemVersion(0);
    if (library_version_type(3) < ar.get_library_version())
        ar >> BOOST_SERIALIZATION_NVP(itemVersion);
    // The elements' class version, as for every other class of the file.
    if (itemVersion != item_version_type(C_DataFileClassVersion))
        boost::serialization::throw_exception(archive_exception(archive_exception::unsupported_class_version));

    map.clear();
    DataFileStorage::Keep* keep = ar.keep;
    std::size_t others = 0;
    // The element count is bounded by the file's size; as many buckets as elements will do.
    map.rehash(std::min<std::size_t>(buckets, count));
    // Read as Boost's own reader does, but an element of a key the reader does not take past
    // its number of those is read and not held.
    for (std::size_t left = count; left > 0; --left)
    {
        detail::stack_construct<DataFileIArchive, DataFileMap::value_type> element(ar, itemVersion);
        ar >> make_nvp("item", element.reference());
        const std::string& key = element.reference().first;
        if (keep != nullptr && !keep->known(key) && map.find(key) == map.end())
        {
            if (others >= keep->others)
            {
                ++keep->dropped;
                continue;
            }
            ++others;
        }
        const auto result = map.insert(std::move(element.reference()));
        if (result.second)
            ar.reset_object_address(&result.first->second, &element.reference().second);
    }
    // The table was sized for every element of the file; it holds only what was kept.
    if (keep != nullptr && keep->dropped > 0)
        map.rehash(0);
}

void boost::serialization::load(DataFileIArchive& ar, DataModelValue& value, const unsigned int version)
{
    int which = 0;
    ar >> BOOST_SERIALIZATION_NVP(which);
    if (which < 0 || which >= boost::mpl::size<DataModelValue::types>::value)
        boost::serialization::throw_exception(archive_exception(archive_exception::unsupported_version));
    variant_impl<DataModelValue::types>::load(ar, which, value, version);
}

// ---- Storage -------------------------------------------------------------------------------

bool DataFileStorage::write_to(std::string& bytes) const
{
    try
    {
        std::ostringstream out(std::ios::out | std::ios::binary);
        {
            DataFileOArchive archive(out);
            archive << *this;
        }
        if (!out)
            return false;
        bytes = out.str();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

namespace
{
bool readStorage(std::istream& in, uint64_t size, DataFileStorage& storage, DataFileStorage::Keep* keep = nullptr)
{
    try
    {
        DataFileIArchive archive(in, size);
        archive.keep = keep;
        archive >> storage;
        return true;
    }
    catch (const archive_exception& e)
    {
        // Damage, or a version of the file that is not ours.
        if (e.code == archive_exception::unsupported_class_version)
            DebugMsg::print_console("Data file of another class version not read");
        return false;
    }
    catch (const std::exception&)
    {
        // std::bad_alloc, or an error thrown by the stream.
        return false;
    }
}
} // namespace

bool DataFileStorage::read_from_file(const std::string& path)
{
    return read_from(path, nullptr);
}

bool DataFileStorage::read_from_file(const std::string& path, Keep& keep)
{
    return read_from(path, &keep);
}

bool DataFileStorage::read_from(const std::string& path, Keep* keep)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    // The file lies in the data folder, which the file commands write: what its entries make
    // in memory grows with its size, so one larger than any document is read as a damaged one.
    if (Util::document_too_large(path, "DataFileStorage::read_from_file"))
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0 || !in)
        return false;
    return readStorage(in, static_cast<uint64_t>(size), *this, keep);
}

bool DataFileStorage::read_from_bytes(const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    return readStorage(in, bytes.size(), *this);
}
