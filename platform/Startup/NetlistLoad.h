#pragma once
// The netlist file "./data/dravik_netlist" as the board logic loads it (big-endian numbers):
//
//   0      core image 1 (8192 bytes), loaded into SHARC core 1
//   8192   core image 2 (8192 bytes), loaded into SHARC core 2
//   16384  module IDs: 2048 16-bit permanent IDs, the list ends with the first 0xFFFF
//   20480  module placements, parallel to the IDs: bits 12-15 core index, bits 0-11 the
//          module's dynamic number in that core
//   24576  action triggers: 64 records of 256 bytes (type byte, 255 data bytes)
//   40960  parameter records "/target:value;" up to the end of the file
//
// In each core image only three words are the daemon's: the module count at 0 (at most
// 1024), the image length at 8188 (the bytes sent to the core) and a 0 at 8190.
//
// A file is refused before anything of the running netlist changes when it is shorter than
// its fixed part (40960 bytes), or when it announces more modules or a longer image than the
// layout holds: the images are sent by their announced lengths, and a length beyond its
// 8192 bytes would send the next section (or bytes past the file) to the core.
//
// DravikPlatformLogic::netlist_init (in NetlistLoad.cpp) loads it: images into the cores,
// triggers into the board logic, one data-model key per parameter record with its handler,
// command map entry and listeners.
#include <cstddef>

namespace netlist_file
{
constexpr const char* C_Path = "./data/dravik_netlist";

constexpr size_t C_ImageSize = 8192;
constexpr size_t C_Image1Offset = 0;
constexpr size_t C_Image2Offset = 8192;
/** Within a core image. */
constexpr size_t C_ModuleCountOffset = 0;
constexpr size_t C_ImageLengthOffset = 8188;
constexpr size_t C_ImageZeroOffset = 8190;
constexpr int C_MaxModules = 1024;

constexpr size_t C_ModuleIdOffset = 16384;
constexpr size_t C_PlacementOffset = 20480;
constexpr int C_ModuleTableEntries = 2048;
constexpr int C_ModuleListEnd = 0xFFFF;

constexpr size_t C_TriggerOffset = 24576;
constexpr int C_TriggerCount = 64;
constexpr size_t C_TriggerSize = 256;

constexpr size_t C_RecordOffset = 40960;
} // namespace netlist_file
