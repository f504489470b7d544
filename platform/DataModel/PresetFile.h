#pragma once
// A preset file "./data/dravik_preset_<n>" (n = 0 to 199; users count from 1), written by the
// design software through "/Dev/Preset/<n + 1>" (big-endian numbers):
//
//   0    preset number (2 bytes, not read)
//   2    4 bytes, not read
//   6    mute flag: 0 recall without muting, anything else mutes during the recall
//   7    name, 32 bytes of UTF-8 padded with NUL bytes (no NUL when 32 bytes long)
//   39   not read (hash and filler)
//   80   the values: "/target:value;" records as in the netlist
//
// A preset exists when its file can be read; its records are read from offset 80 up to the
// end of the file, so a file that ends before 80 has none. A file that ends within its name
// field is refused as a whole where the name would be read (the recall, with a console line of
// its own, and the name look-ups), though it exists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace preset_file
{
constexpr int C_Count = 200;
constexpr int C_LastNumber = C_Count - 1;
constexpr size_t C_MuteOffset = 6;
constexpr size_t C_NameOffset = 7;
constexpr size_t C_NameSize = 32;
constexpr size_t C_HeaderSize = 80;
/** The least a file must hold to be recalled: mute flag and name field. */
constexpr size_t C_MinimumSize = C_NameOffset + C_NameSize;

/** "./data/dravik_preset_" and the number in decimal. */
std::string path(int number);

enum class ReadResult
{
    ok,
    /** No file, or it cannot be read (or is larger than any document, and is not read). */
    missing,
    /** Shorter than C_MinimumSize: it ends within its name field. */
    malformed
};

/** Reads the file of the preset and checks its layout; bytes holds the whole file when ok. */
ReadResult read(int number, std::vector<std::uint8_t>& bytes);

/** The 32 bytes of the name field as they stand (NUL padding included). The bytes must be
    a file that read() accepted. */
std::string name_field(const std::vector<std::uint8_t>& bytes);

/** The name a name field holds: its bytes up to the first NUL (all 32 without one). */
std::string name_text(const std::string& field);
} // namespace preset_file
