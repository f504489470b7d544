#pragma once
// Static helpers shared by every program: time stamps, address and identity conversions,
// text/hex/value conversions, names and versions, target/value records, hashes, checksums
// and zip. Never instantiated. Each group of operations lives in its own XUtility*.cpp.
#include <juce_core/juce_core.h>

#include <cstdint>

class XUtility
{
public:
    XUtility() = delete;

    // ---- Shared constants (XUtilityConstants.cpp) --------------------------------------
    static const juce::String C_filterOutIPs[2];        // "127.0.0.1", "0.0.0.0"
    static const juce::String C_filterOutMACs[1];       // "00-00-00-00-00-00"
    static const juce::String C_ipBroadcastAddress;     // "255.255.255.255"
    static const juce::String C_validDecimalChar;       // "0123456789-"
    static const juce::String C_validDoubleChar;        // "0123456789.-"
    static const juce::String C_validHexChar;           // "0123456789AaBbCcDdEeFf"
    static const juce::String C_validHexCharWithSpace;  // the same and one blank
    static const juce::String C_validMacSeparacter;     // ":-"
    static const juce::String C_validSimplePasswordCharacter; // "0123456789"
    static const juce::String C_minusSignChar;          // "-"
    static const juce::String C_decimalChar;            // "."
    static const juce::String C_validDanteDeviceNameChar;
    static const juce::String C_invalidDanteLabelChar;  // "@."
    static const juce::String C_invalid3rdPartyNameChar; // "=\" "
    static const juce::String C_versionSeparatorChar;   // " .-_"
    static const juce::String C_signatureHashName;      // "FILE_HASH"
    static const juce::String C_signatureEmptyHash;     // 32 blanks
    static const juce::String C_timeFormat;             // "%Y-%m-%d %H:%M:%S"
    static const juce::String C_stringEmpty;
    static const juce::String C_string0;
    static const juce::String C_string1;
    static const char* const C_stringTrue;              // "True"
    static const char* const C_stringFalse;             // "False"
    static const int C_stringTrueSize;                  // 4
    static const int C_stringFalseSize;                 // 5
    static const juce::String C_d_bTargetPrefix;        // "/D_B"
    static const juce::String C_ctlTargetPrefix;        // "/CTL"
    static const juce::String C_cr;                     // "\r"
    static const juce::String C_escapedCr;              // "\\r"
    static const juce::String C_colourNameString[140];

    // ---- Time stamps (XUtilityTime.cpp) -------------------------------------------------
    static juce::String XgetCurrentTimeStamp();
    static juce::String XgetCurrentTimeStampUpToSecond();
    static juce::String XgetSystemClock();
    /** The stamp of a given local time: "YYYY-MM-DD hh:mm:ss.mmm" and the same up to the seconds. */
    static juce::String XgetTimeStamp(const juce::Time& time);
    static juce::String XgetTimeStampUpToSecond(const juce::Time& time);

    // ---- Address and identity conversions (XUtilityAddress.cpp) -------------------------

    // ---- Text, hex and value conversions (XUtilityText.cpp) -----------------------------

    // ---- Names, versions and validation (XUtilityNames.cpp) -----------------------------

    // ---- Target/value records (XUtilityRecords.cpp) -------------------------------------
    // A buffer is a run of records "target:value" separated by ";" and ended by one carriage
    // return. Targets beginning "/CTL" or "/D_B" carry text values ended by a zero byte; every
    // other target carries a numeric value. The writers refuse any record that a reader could
    // not take back whole, so one bad record never hides the records after it.
    static bool XaddNextNumericSegmentToBuffer(unsigned char* buffer, unsigned int capacity,
                                               unsigned int& usedLength,
                                               const unsigned char* target, unsigned int targetLength,
                                               const unsigned char* value, unsigned int valueLength);
    static bool XaddNextStringSegmentToBuffer(unsigned char* buffer, unsigned int capacity,
                                              unsigned int& usedLength,
                                              const unsigned char* target, unsigned int targetLength,
                                              const unsigned char* value, unsigned int valueLength);
    static bool XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity,
                                                  unsigned int& usedLength, const juce::String& target,
                                                  const juce::String& value);
    static bool XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity,
                                                  unsigned int& usedLength, const juce::String& target,
                                                  int value);
    static bool XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity,
                                                  unsigned int& usedLength, const juce::String& target,
                                                  double value);
    static bool XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity,
                                                  unsigned int& usedLength, const juce::String& target,
                                                  bool value);
    /** Reads the record at position; the outputs point into the buffer (a zero-length value
        gives a null start). False at the end of the content or on a malformed record. */
    static bool XobtainNextTargetDataPairFromBuffer(unsigned char* buffer, unsigned int size,
                                                    unsigned int& position,
                                                    unsigned char*& target, unsigned int& targetLength,
                                                    unsigned char*& value, unsigned int& valueLength);

    // ---- Hashes, checksums, zip and data files (XUtilityHash.cpp) ------------------------
    /** MD5 of the bytes as 32 lower-case hex digits: the content hash by which images and
        files are recognised on both sides of the network. */
    static juce::String XgenerateArrayHashCode(const unsigned char* bytes, int count);
    /** Content hash of the file; empty when the file is missing, empty or unreadable. */
    static juce::String XgenerateFileHashCode(const juce::File& file);
    static int Xgenerate32BitHashForMemoryBlock(const juce::MemoryBlock& block);
    static int Xgenerate32BitHashForMemoryBlock(const unsigned char* bytes, int count);
    static long long Xgenerate64BitHashForMemoryBlock(const juce::MemoryBlock& block);
    static long long Xgenerate64BitHashForMemoryBlock(const unsigned char* bytes, int count);

    /** Builds the table of a reflected CRC once; later calls keep the first table. */
    static void XinitializeCRC32Table(unsigned int polynomial);
    /** Running CRC over the bytes, no inversion at either end: start with 0xFFFFFFFF and
        complement the result for the CRC-32 of zlib. Without a table built first, the table
        of the polynomial 0xEDB88320 is built. */
    static unsigned int XcalculateCRC32(unsigned int value, const unsigned char* bytes, int count);
    static unsigned int C_crcLookupTable[256];
    static bool C_crc32Initialized; // set once, inside the one-time build of the table

    // Zip archives. Writers append to an existing archive file: delete an old one first.
    static bool XgenerateZipFile(const juce::File& file);
    static bool XgenerateZipFile(const juce::String& archivePath, const juce::File& file);
    static bool XgenerateZipFileWithDefaultName(const juce::String& archivePath, const juce::File& file);
    static bool XgenerateDirectoryZipFile(const juce::String& archivePath, const juce::File& directory);
    static bool XunzipFile(const juce::File& archive, const juce::File& targetDirectory);
    static juce::StringArray XgetZipFileNames(const juce::File& archive);
    static bool XunzipIndividualFileWithinZipFile(const juce::File& archive, const juce::String& entryName,
                                                  const juce::File& targetDirectory);
    static bool XunzipBinaryData(const void* bytes, unsigned int count, const juce::File& targetDirectory);
    static bool XisZipData(const void* bytes, unsigned int count);
    /** The first entry's bytes into the start of output (grown, never shrunk). */
    static bool XunzipMemoryToMemory(const void* bytes, unsigned int count, juce::MemoryBlock& output);
    static bool XunzipIndividualFileMemoryToMemory(const void* bytes, unsigned int count,
                                                   const juce::String& entryName, juce::MemoryBlock& output);
    static void XfixFilePath(juce::String& path);
    /** Largest entry that the in-memory unzip accepts; an archive declaring more is refused. */
    static const juce::int64 C_maxUnzipToMemorySize;

    // Whole files and device data files.
    /** On success the caller owns buffer and frees it with delete[]. */
    static bool XloadDataFromFile(const juce::String& path, unsigned char*& buffer, unsigned int& length);
    static bool XsaveImage(const char* bytes, int count, juce::String folder, juce::String fileName);
    static juce::String XgetFileName(juce::File file);
    static juce::String XgetPath(juce::File file);
    /** Coefficients as big-endian 32-bit floats; message explains a failure to the user. */
    static bool XloadFIRCoefficientFromFile(const juce::File& file, juce::MemoryBlock& output,
                                            int maxCount, juce::String& message);
    static bool XloadAECADIConfigFromFile(const juce::File& file, juce::MemoryBlock& output,
                                          juce::String& message);
    /** Reads the trailer of an older-family firmware text; false unless the trailer's line
        count and length describe lines that lie inside the text. */
    static bool XgetPellanorFirmwareInfo(const unsigned char* text, unsigned int length,
                                         unsigned int& lineCount, unsigned int& lineLength,
                                         unsigned int& thirdValue, unsigned int& fourthValue);
    /** Writes the model names into the image at 0x4000 and 0x4030 and re-encodes the lines in
        place. False, with the text untouched, when the layout does not fit the text or the
        image does not reach the model-name bytes. */
    static bool XinsertModelStringIntoPellanorFirmware(unsigned char* text, unsigned int length,
                                                       unsigned int lineCount, unsigned int lineLength,
                                                       const juce::String& modelName,
                                                       const juce::String& secondModelName);
    static const unsigned int C_pellanorFirmwareMaxLength; // 2,101,262

    // Editor grid of 10 units; division truncates towards zero.
    static void XsnapToGrid(int& v);
    static void XsnapToGrid(int& x, int& y);
    static void XsnapToGrid(int& x1, int& y1, int& x2, int& y2);
    static void XsnapToLowerGrid(int& v);
    static void XsnapToLowerGrid(int& x, int& y);
    static void XsnapToLowerGrid(int& x1, int& y1, int& x2, int& y2);
    static void XsnapToHigherGrid(int& v);
    static void XsnapToHigherGrid(int& x, int& y);
    static void XsnapToHigherGrid(int& x1, int& y1, int& x2, int& y2);

    static juce::int64 XgenerateRandom64BitNumber();
};
