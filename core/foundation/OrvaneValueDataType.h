#pragma once
// The kind of a value held in a juce::var, as stored in data models, module values and
// protocol records. The numbers are written into files and messages: never renumber.
enum OrvaneValueDataType : int
{
    OrvaneValueDataTypeInteger = 0, // 32- or 64-bit integer
    OrvaneValueDataTypeBool = 1,
    OrvaneValueDataTypeDouble = 2,
    OrvaneValueDataTypeString = 3,
    OrvaneValueDataTypeBinary = 4   // a juce::MemoryBlock inside the var
};
