#pragma once
// The type of one key attribute or device attribute of a parameter of a device whose protocol
// is described in XML. The numbers are written as PARAM_ID_D_TYPE in protocol descriptions and
// as T in KEY_ATTR and DEV_ATTR elements, so they never change.
enum OrvaneGenericParamType : int
{
    X_INVALID = 0,
    X_BINARY = 1,
    X_UINT8 = 2,
    X_UINT16 = 3,
    X_UINT32 = 4,
    X_UINT64 = 5,
    X_INT8 = 6,
    X_INT16 = 7,
    X_INT32 = 8,
    X_INT64 = 9,
    X_DOUBLE = 10,
    X_BOOL = 11,
    X_STRING = 12,
    X_FLOAT = 13,
    X_PARAM_TYPE_MAX = 14 // the count, one past the last type
};
