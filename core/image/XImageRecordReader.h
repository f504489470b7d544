#pragma once
// Walks the target/value records of a netlist's parameter-target area or of a preset, turning
// each record into a parameter identity and its value.
#include <juce_core/juce_core.h>

class XDSPOrvaneParameterID;

class XImageRecordReader
{
public:
    XImageRecordReader() = delete;

    /** Reads the next record at position (within records of recordsLength bytes) into the
        identity (given deviceID as device physical ID, proxy key regenerated) and the value
        (the record's value as a decimal integer, 0 without a value), and moves position past
        it. A record whose target does not decode is logged as "<caller>: Cannot decode
        target : <target>" and passed over, and so is one whose target or value is not valid
        UTF-8 (logged as "<caller>: record is not valid UTF-8"); the identity is only changed
        by a record that decoded whole. False at the end of the records or where no further
        record can be cut from them. */
    static bool XreadNextParameter(const char* caller, unsigned char* records, unsigned int recordsLength,
                                   unsigned int& position, unsigned long long deviceID,
                                   XDSPOrvaneParameterID& param, int& value);
};
