#include "DataModel/PresetFile.h"

#include "Utility/Util.h"

namespace preset_file
{
std::string path(int number)
{
    return "./data/dravik_preset_" + std::to_string(number);
}

ReadResult read(int number, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // A preset file is a peer's upload: one larger than any document is not read, so it counts
    // as a file that cannot be read.
    if (Util::load_document_to_vector(path(number), bytes, "preset_file::read") != Util::DocumentRead::loaded)
    {
        bytes.clear();
        return ReadResult::missing;
    }
    if (bytes.size() < C_MinimumSize)
        return ReadResult::malformed;
    return ReadResult::ok;
}

std::string name_field(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < C_NameOffset + C_NameSize)
        return std::string();
    return std::string(bytes.begin() + C_NameOffset, bytes.begin() + C_NameOffset + C_NameSize);
}

std::string name_text(const std::string& field)
{
    return field.substr(0, field.find('\0'));
}
} // namespace preset_file
