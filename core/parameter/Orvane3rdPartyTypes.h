#pragma once
// The settings of a raw command to a device of another maker (XDSP3rdPartyParameterID): how
// the typed command texts are written, how the value is carried, how each message starts and
// ends and which checksum it carries. Each travels as a plain decimal XML attribute, so any
// 32-bit value may be held; only the named ones have a meaning, and the operations treat any
// other value as they say.
#include <cstdint>

/** Checksum of every message. */
enum Orvane3rdPartyCheckSumType : int32_t
{
    Orvane3rdPartyCheckSum_None = 0,
    /** Additive byte sum from the first byte of the message, start byte included. */
    Orvane3rdPartyCheckSum_IncludeStart = 1,
    /** Additive byte sum from the first byte after the start byte. */
    Orvane3rdPartyCheckSum_ExcludeStart = 2,
    /** One printable character just before the terminator: byte sum modulo 96 plus 0x20. */
    Orvane3rdPartyCheckSum_Printable = 3
};

/** How the three command texts are written. */
enum Orvane3rdPartyStringFormat : int32_t
{
    Orvane3rdPartyString_ASCII = 0,        // the UTF-8 bytes of the text are the command
    Orvane3rdPartyString_HexBlank = 1,     // hexadecimal byte values separated by blanks
    Orvane3rdPartyString_HexComma = 2,     // hexadecimal byte values separated by commas
    Orvane3rdPartyString_DecimalBlank = 3, // decimal byte values separated by blanks
    Orvane3rdPartyString_DecimalComma = 4  // decimal byte values separated by commas
};

/** How the value is carried inside the write command and the reply. */
enum Orvane3rdPartyValueFormat : int32_t
{
    Orvane3rdPartyValue_None = 0,      // the messages carry no value
    Orvane3rdPartyValue_Decimal = 1,   // zero-padded decimal text of a fixed width, with the decimals
    Orvane3rdPartyValue_Binary32 = 2,  // 32-bit integer, most significant byte first
    Orvane3rdPartyValue_Binary16 = 3,  // 16-bit integer, most significant byte first
    Orvane3rdPartyValue_Binary8 = 4,   // 8-bit integer
    Orvane3rdPartyValue_Base96 = 5     // printable base-96 digits, most significant first
};

/** Byte put before every message. */
enum Orvane3rdPartyStringStart : int32_t
{
    Orvane3rdPartyStart_None = 0,
    Orvane3rdPartyStart_Custom = 1 // the custom start byte
};

/** Terminator appended to every message. The peers call 0x0F "LF": it is 0x0F, not 0x0A. */
enum Orvane3rdPartyStringEnd : int32_t
{
    Orvane3rdPartyEnd_None = 0,
    Orvane3rdPartyEnd_CR = 1,   // 0x0D
    Orvane3rdPartyEnd_LF = 2,   // 0x0F
    Orvane3rdPartyEnd_CRLF = 3, // 0x0D 0x0F
    Orvane3rdPartyEnd_Custom = 4
};

/** Outcome of the last connection test of the device. */
enum Orvane3rdPartyTCPTestState : int32_t
{
    Orvane3rdPartyTCPTest_NotTested = 0,
    /** A test is under way: set by whoever starts one, so that a display can tell it from
        "not tested"; no operation of the identity sets it. */
    Orvane3rdPartyTCPTest_Testing = 1,
    Orvane3rdPartyTCPTest_Passed = 2,
    Orvane3rdPartyTCPTest_Failed = 3
};

/** Transport of the commands: the values of the TRANSPORT attribute. */
enum Orvane3rdPartyTransport : int32_t
{
    Orvane3rdPartyTransport_TCP = 0,
    Orvane3rdPartyTransport_UDP = 1
};
