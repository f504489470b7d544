#pragma once
// The built-in web resources of the site master (pictures, style sheets, scripts, server
// scripts), embedded in the control engine beside its BinaryData table and found the same way,
// by resource name (the file name with '.' and '-' replaced by '_'). A table of their own, so
// that the program's table holds its own files alone; the other programs carry an empty one.
#include <cstdint>

namespace XSiteWebResources
{
extern const char* namedResourceList[];
extern const char* originalFilenames[];
extern const int namedResourceListSize;

/** Answers the resource's bytes (followed by a NUL that is not counted) and stores its size,
    or answers null and stores 0. The name is matched by its hash alone. */
const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes);

/** Answers the original file name of a resource, or null. */
const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8);
} // namespace XSiteWebResources
