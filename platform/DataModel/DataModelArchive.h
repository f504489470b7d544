#pragma once
// The data file "./data/dravik_data.bin": a Boost Serialization binary archive holding one
// DataFileStorage (the persisted value of every key that was written).
//
// The board is a 32-bit little-endian ARM machine, where Boost's native binary archive writes
// lengths and counts as 32-bit numbers and records sizeof(long) as 4. The file is written and
// read with archive classes that produce exactly those bytes on any host, so that its layout
// does not depend on the host's word size: a file written on a development machine is the
// file the board writes, and the other way round. Everything else is Boost's own binary
// format.
//
// Whoever reads the file (the data model at start-up, the clock service before it) uses
// DataFileStorage::read_from_file, so both read it with the same declarations.
#include "DataModel/DataModel.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/unordered_map.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/variant.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

/** The persisted values: key text to value. The object written to and read from the data
    file. */
struct DataFileStorage
{
    std::unordered_map<std::string, DataModelValue> data;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar& data;
    }

    /** The file's bytes for this storage. False (bytes unspecified) when serialisation
        fails, which takes running out of memory. */
    bool write_to(std::string& bytes) const;
    /** Reads one storage from the file into this object, replacing its content. False when
        the file cannot be opened or is damaged: elements read before the damage stay. A file
        of another archive version than the one written here counts as damaged, and so does one
        that gives a class another version than the 0 written here (that one is also logged). A damaged
        file never makes the reader allocate more than the file holds; the map's bucket
        count, only a hint, is capped at its element count and never refuses a file. */
    bool read_from_file(const std::string& path);
    /** The same for bytes already in memory. */
    bool read_from_bytes(const std::string& bytes);

    /** What a read keeps: every element whose key `known` takes, and of the others only the
        first `others` keys; the rest is counted in `dropped`. */
    struct Keep
    {
        std::function<bool(const std::string&)> known;
        std::size_t others = 0;
        std::size_t dropped = 0;
    };
    /** read_from_file keeping only what `keep` takes. */
    bool read_from_file(const std::string& path, Keep& keep);

private:
    bool read_from(const std::string& path, Keep* keep);
};
