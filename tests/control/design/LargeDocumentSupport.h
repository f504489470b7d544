#pragma once
// Documents larger than 64 MiB for the readers of the design devices' files, which read a
// document of any size.
#include <cstddef>
#include <string>

namespace dravik::test
{
/** The size every grown document exceeds. */
constexpr std::size_t C_grownDocumentFloor = std::size_t(64) * 1024 * 1024;

/** The document with blank runs put before its root's end tag (its last "</") until it is larger
    than 64 MiB. Each run stays below the length up to which libxml2 takes one run of text and is
    closed by an empty comment, so that the document stays well-formed and its tree the same. */
inline std::string grownPast64MiB(const std::string& document)
{
    const std::size_t end = document.rfind("</");
    if (end == std::string::npos)
        return document;
    const std::string run = std::string(9800000, ' ') + "<!---->";
    std::string grown = document.substr(0, end);
    while (grown.size() + (document.size() - end) <= C_grownDocumentFloor)
        grown += run;
    grown += document.substr(end);
    return grown;
}
} // namespace dravik::test
