#pragma once
// The status a validation or compile of a design reports beside its message text.
#include <cstdint>

enum OrvaneResultStatus : std::int32_t
{
    OrvaneResultStatus_None = 0,
    /** The operation succeeded; the message says what to look at. */
    OrvaneResultStatus_Warning = 1,
    OrvaneResultStatus_Error = 2
};
