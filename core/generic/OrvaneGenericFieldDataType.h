#pragma once
// The data type of one field of a described message (FIELD_D_TYPE) and the kind of checksum a
// checksum field carries (CS_TYPE). The numbers stand in protocol files; they never change.
// The wire form of each type is the message codec's (XGenericMessage).
enum OrvaneGenericFieldDataType : int
{
    X_FIELD_BINARY = 0,
    X_FIELD_UINT8 = 10,
    X_FIELD_UINT16 = 11,
    X_FIELD_UINT32 = 12,
    X_FIELD_UINT64 = 13,
    X_FIELD_INT8 = 14,
    X_FIELD_INT16 = 15,
    X_FIELD_INT32 = 16,
    X_FIELD_INT64 = 17,
    X_FIELD_DOUBLE = 18,
    X_FIELD_FLOAT = 19,
    X_FIELD_BOOL_TRUE_FALSE = 20,
    X_FIELD_BOOL_YES_NO = 21,
    X_FIELD_BOOL_ON_OFF = 22,
    X_FIELD_ASCII = 30,
    X_FIELD_QUOTED_ASCII = 31,        // the text in single quotes
    X_FIELD_DOUBLE_QUOTED_ASCII = 32, // the text in double quotes
    X_FIELD_ASCII_HEX_BYTE = 33,      // one byte as two hexadecimal characters
    X_FIELD_ASCII_DOUBLE = 34,        // a double as text
    X_FIELD_ASCII_INT32 = 35,         // an integer as text
    X_FIELD_QV_INT = 40,              // the older processor series' integer: 0x12 and three base-96 digits
    X_FIELD_QV_BYTE = 41,             // the older series' byte: value plus 32
    X_FIELD_QV_DEVICE_ID = 42,        // the older series' device number, entered from 1, carried from 0
    X_FIELD_CHECKSUM = 100,
    X_FIELD_UNKNOW_TYPE = 1000
};

enum OrvaneGenericFieldCheckSumType : int
{
    X_CHECKSUM_SUM = 0,         // additive sum, big-endian over the field's width
    X_CHECKSUM_SUM_MOD96 = 1,   // one byte: (low byte of the sum modulo 96) + 32
    X_CHECKSUM_CRC16 = 2,       // CRC-16/ARC
    X_CHECKSUM_XOR = 3          // exclusive or of the covered bytes
};

/** Whether a data type is one of the texts 30 to 32 whose bytes travel as they are. */
inline bool XisGenericPlainTextType(int type)
{
    return type >= X_FIELD_ASCII && type <= X_FIELD_DOUBLE_QUOTED_ASCII;
}
