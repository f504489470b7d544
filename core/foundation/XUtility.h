#pragma once
// Static helpers shared by every program: time stamps, address and identity conversions,
// text/hex/value conversions, names and versions, target/value records, hashes, checksums
// and zip. Never instantiated. Each group of operations lives in its own XUtility*.cpp.
#include <juce_core/juce_core.h>

#include "foundation/OrvaneValueDataType.h"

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
    // A MAC address is 6 bytes in wire order; a device ID holds it in its low 48 bits with
    // byte 0 most significant. An IPv4 address is 4 bytes in dotted order or a number with
    // byte 0 most significant (the Dante module's numbers: byte 0 least significant).
    // Null pointers give an empty text, 0 or false, and nothing is written.
    static juce::String XconvertMacAddressToString(const unsigned char* mac);
    static juce::String XconvertMacAddressToFileNameUse(const unsigned char* mac);
    static juce::String XconvertMacFileNameToMacAddressString(const juce::String& fileName);
    /** Six hex pairs at 0, 3, 6, ... separated by ":" or "-"; on failure the six bytes are 0. */
    static bool XconvertStringToMacAddress(const juce::String& text, unsigned char* mac);
    static long long XconvertMacAddressToID(const unsigned char* mac);
    /** Byte-reversed (bits 0-7 to byte 0): not the inverse of XconvertMacAddressToID. */
    static void XconvertIDToMacAddress(long long id, unsigned char* mac);
    /** The exact inverse of XconvertMacAddressToID. */
    static void XconvertCorrectIDToMacAddress(long long id, unsigned char* mac);
    static juce::String XconvertIpAddressToString(const unsigned char* ip);
    static juce::String XconvertPellanorIpAddressToString(const unsigned char* ip);
    static juce::String XconvertIpAddressToString(unsigned int ip);
    /** Four dotted decimal parts of 0 to 255; on failure the four bytes are 0. */
    static bool XconvertStringToIPAddress(const juce::String& text, unsigned char* ip);
    /** 0 when the text is not an IPv4 address. */
    static unsigned int XconvertStringToIPAddress(const juce::String& text);
    static void XconvertIpAddressToByteArray(unsigned int ip, unsigned char* bytes);
    static void XconvertDanteIpAddressToByteArray(unsigned int ip, unsigned char* bytes);
    static unsigned int XconvertIpAddressToInt(const unsigned char* ip);
    /** Swaps bytes 0 and 3, 1 and 2 in place. */
    static void XreverseIpAddressByteOrder(unsigned char* ip);
    static bool XisSameIPAddress(const unsigned char* first, const unsigned char* second);
    /** With DHCP off: no zero address and IP and gateway in one subnet; message gets the
        user's reason on failure. */
    static bool XvalidateEthernetSetup(const unsigned char* ip, const unsigned char* gateway,
                                       const unsigned char* subnetMask, bool dhcp, juce::String& message);
    static bool XvalidateEthernetSameSubnet(const unsigned char* first, const unsigned char* second,
                                            const unsigned char* subnetMask);
    static bool XvalidateInterfacesSameSubnet(const unsigned char* ip, const juce::StringArray& interfaces,
                                              const unsigned char* subnetMask);
    // The host's own addresses, asked anew at every call, in the order the system gives them.
    static juce::String XgetSystemMacAddressList();
    static void XgetSystemFilteredMacAddressList(juce::StringArray& macs);
    /** The first address when index is out of range; mac untouched when the host has none. */
    static void XgetSystemMacAddress(int index, unsigned char* mac);
    static juce::String XgetSystemIPAddressList();
    static void XgetSystemFilteredIPAddressList(juce::StringArray& ips);
    /** The first address when index is out of range; ip untouched when the host has none. */
    static void XgetSystemIPAddress(int index, unsigned char* ip);
    /** Drops loopback 127.0.0.1, 0.0.0.0 and multicast addresses from a list of IPv4 texts. */
    static juce::StringArray xfilterIPAddressTexts(const juce::StringArray& ips);
    /** Drops the all-zero MAC from a list of MAC texts. */
    static juce::StringArray xfilterMacAddressTexts(const juce::StringArray& macs);


    // ---- Text, hex and value conversions (XUtilityText.cpp) -----------------------------
    // Values by type tag (OrvaneValueDataType): integer, bool "1"/"0", double, text, binary
    // as lower-case hex.
    static OrvaneValueDataType XdetermineVarDataType(const juce::var& value);
    /** An unknown tag leaves value unchanged. */
    static void XconvertStringToVarDataValue(juce::var& value, OrvaneValueDataType type, const juce::String& text);
    /** An unknown tag, or binary without binary data, gives the empty text. */
    static juce::String XconvertVarDataValueToString(const juce::var& value, OrvaneValueDataType type);

    // Hexadecimal and display text.
    /** 16 x high + low; a character that is no hex digit counts 0. */
    static unsigned char XconvertHexToNum(char high, char low);
    /** Upper-case digit of the nibble at index (0 = bits 0-3, 3 and above = bits 12-15). */
    static char XconvertNumToHex(unsigned int value, int index);
    /** Bytes as "0a ff 00". */
    static juce::String XconvertStringToHexDisplayStirng(const juce::String& text);
    static juce::String XconvertMemoryBlockToDisplayString(const juce::MemoryBlock& block);
    static juce::String XconvertBinaryDataToDisplayString(const unsigned char* bytes, int count);
    /** Bytes as "%02x " with the last blank removed. */
    static juce::String XformatHexStringData(const void* bytes, unsigned int count);
    /** One character per byte; "." for bytes with bit 7 set, line feeds and carriage returns. */
    static juce::String XconvertByteToASCII(const juce::MemoryBlock& block);
    /** One byte per token of a text of hexadecimal numbers cut at blank, tab, CR and LF as
        juce::StringArray::addTokens cuts it: every separator ends a token, so adjacent, leading
        and trailing separators give empty tokens. A byte is the low 8 bits of its token's hex
        digits (anything else in the token is passed over; none read 0). An empty text gives no
        bytes. The bytes are made in one pass, without a string per token. */
    static void XreadHexTokenBytes(const juce::String& text, juce::MemoryBlock& bytes);
    /** False, block untouched, unless the text holds only hex digits and blanks. */
    static bool XloadMemoryBlockWithHexString(const juce::String& text, juce::MemoryBlock& block);
    /** The largest picture file a user may choose for an element or a panel: 2 MiB. */
    static constexpr size_t C_maxPictureSize = 2097152;
    /** The largest document read from a file or a buffer that a peer can put on the device
        (through the file commands, an upload, a driver package or a controller deployment) or
        send: 64 MiB. Far beyond any document this system writes, short of letting such a file
        take the memory of the program that reads it. */
    static constexpr juce::int64 C_maxDocumentSize = 64 * 1024 * 1024;
    /** Reads juce::MemoryBlock's base-64 text form (the byte count in decimal, a full stop, six
        bits per character, as toBase64Encoding writes it) from a document into block, as
        juce::MemoryBlock::fromBase64Encoding reads it: the count is the integer value of what
        stands before the first full stop, the block that many bytes, zero-filled, with the
        bits the characters give. A text without a full stop answers false and leaves the block.
        JUCE's own reader trusts the count: a negative or huge one throws or takes gigabytes for
        a text of a few bytes. A negative count or one above the text's length is refused
        (false, one line logged, block unchanged), so that a picture never takes more memory
        than its text in the document. */
    static bool XdecodeBase64MemoryBlock(const juce::String& text, juce::MemoryBlock& block);
    /** Silent on purpose: callers on message paths keep it as a hook for field debugging. */
    static void XdumpBuffer(const juce::String& prefix, const void* bytes, unsigned int count);

    // Character classes of user input.
    static bool XisEmptyString(const juce::String& text);
    static bool XisHexString(const juce::String& text);
    static bool XisHexStringWithSpace(const juce::String& text);
    static bool XisASCIIHexString(const juce::String& text);
    static bool XisASCIIHexData(const juce::MemoryBlock& block);
    static bool XisDecimalString(const juce::String& text);
    static bool XisDoubleNumberString(const juce::String& text);

    // Received bytes (frames, images, records) become text only when they are UTF-8 without
    // a flaw: JUCE's strings trust their bytes, and a sequence cut short or malformed makes
    // their character walk step over the terminator.
    /** True for well-formed UTF-8: no overlong form (such as C0 80), no surrogate (U+D800 to
        U+DFFF), nothing above U+10FFFF, no stray continuation byte, no sequence cut short.
        NUL bytes count as characters. No bytes (length 0) are valid; null with a length not. */
    static bool XisValidUTF8(const void* bytes, size_t length);
    /** The bytes as text when XisValidUTF8 takes them; otherwise false and text empty. */
    static bool XconvertUTF8ToString(const void* bytes, size_t length, juce::String& text);

    // Fixed-size text fields of messages and records: zero-padded, no terminator when full;
    // a reader stops at the first 0x00 or 0xFF byte and never reads past the field.
    /** Bytes before the first 0x00 or 0xFF; the text must be terminated by one of them. */
    static int XorvaneStringLength(const char* text);
    static void XfillCharArrayWithString(char* field, int fieldSize, const juce::String& text);
    static void XfillCharArrayWithCharArray(char* field, int fieldSize, const char* source, int sourceLength);
    /** The field's text up to its first 0x00 or 0xFF, read as UTF-8. A full field may end
        inside a character (the writers cut by bytes): that character is left out. Each other
        run of bytes that is not UTF-8 reads as one replacement character (U+FFFD). */
    static juce::String XcreateStringFromCharArray(const char* field, int fieldSize);
    /** As XcreateStringFromCharArray, but only a 0x00 byte ends the text: a 0xFF byte is one
        of its bytes (read, as no UTF-8, as a replacement character). */
    static juce::String XcreateStringFromZeroEndedField(const char* field, int fieldSize);

    // Text rewrites.
    static juce::String XunescapeString(const juce::String& text);
    static juce::String XconvertFileNameToResourceName(const juce::String& fileName);
    static juce::String XconvertStringToWebString(const juce::String& text);
    static juce::String XconvertLabelStringToWebLabelString(const juce::String& text);
    static juce::String XreplaceStringCRToEscapedCR(const juce::String& text);
    static juce::String XreplaceEscapedCRtoStringCR(const juce::String& text);

    // Lookups.
    /** True when a file of that resource name is embedded in the program. */
    static bool XisInternalResource(const juce::String& resourceName);
    /** ARGB of the colour name, letter case ignored; -1 (0xFFFFFFFF) for an unknown name. */
    static int XgetColourARGB(const juce::String& colourName);
    static const juce::uint32 C_colourARGB[140];  // parallel to C_colourNameString
    /** The colour IDs, row number plus one (1 to 140), parallel to C_colourNameString. */
    static const int C_colourID[140];
    static const juce::String C_defaultColourName;     // "DEFAULT"
    static const juce::String C_transparentColourName; // "TransparentBlack"


    // ---- Names, versions and validation (XUtilityNames.cpp) -----------------------------
    /** A Dante module that still carries the maker's default name: a 17-byte MAC text with "-". */
    static bool XisOrvaneDanteName(const juce::String& name);
    /** On failure invalidChars gets every offending character in order, repeats included. */
    static bool XvalidateDanteDeviceName(const juce::String& name, juce::String& invalidChars);
    /** On failure invalidChars gets those of "@" and "." that occur, each once. */
    static bool XvalidateDanteLabelName(const juce::String& label, juce::String& invalidChars);
    /** True when the clock text ("%Y-%m-%d %H:%M:%S") is within 30 s of the local clock;
        ahead tells whether it is more than 30 s ahead. */
    static bool XvalidateTimeWithSystemClock(const juce::String& timeText, bool& ahead);
    // A Dante subscription is "channel@device"; an action event is "name@number".
    static void XbreakDanteConnectionName(const juce::String& connectionName, juce::String& deviceName,
                                          juce::String& channelName);
    static bool XcompareDanteConnectionName(const juce::String& connectionName, const juce::String& deviceName,
                                            const juce::String& channelName);
    static juce::String XconstructDanteConnectionName(const juce::String& deviceName, const juce::String& channelName);
    static juce::String XconstructActionEventString(const juce::String& actionName, int number);
    static void XbreakActionEventString(const juce::String& eventText, juce::String& actionName, int& number);
    /** Whether actual is at least required, by major, minor and build number. An empty
        required version is always met, an empty actual one never. */
    static bool XcheckDeviceVersion(const juce::String& requiredVersion, const juce::String& actualVersion);
    static bool XcheckDeviceMajorVersion(const juce::String& requiredVersion, const juce::String& actualVersion);
    /** Whether the file's FILE_HASH attribute holds the MD5 of the file with the attribute
        blanked. */
    static bool XvalidateFileSignature(const juce::File& file);
    static bool Xvalidate3rdPartyControlName(const juce::String& name, juce::String& invalidChars);
    static bool Xvalidate3rdPartyControlNameLength(const juce::String& name);
    /** Empty, or exactly four decimal digits. */
    static bool XvalidateSimplePassword(const juce::String& password);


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

    // ---- Content hashes (XUtilityHash.cpp) -------------------------------------------
    /** MD5 of the bytes as 32 lower-case hex digits: the content hash by which images and
        files are recognised on both sides of the network. */
    static juce::String XgenerateArrayHashCode(const unsigned char* bytes, int count);
    /** Content hash of the file; empty when the file is missing, empty or unreadable. */
    static juce::String XgenerateFileHashCode(const juce::File& file);
    static int Xgenerate32BitHashForMemoryBlock(const juce::MemoryBlock& block);
    static int Xgenerate32BitHashForMemoryBlock(const unsigned char* bytes, int count);
    static long long Xgenerate64BitHashForMemoryBlock(const juce::MemoryBlock& block);
    static long long Xgenerate64BitHashForMemoryBlock(const unsigned char* bytes, int count);

    // ---- CRC-32 (XUtilityChecksum.cpp) -----------------------------------------------
    /** Builds the table of a reflected CRC once; later calls keep the first table. */
    static void XinitializeCRC32Table(unsigned int polynomial);
    /** Running CRC over the bytes, no inversion at either end: start with 0xFFFFFFFF and
        complement the result for the CRC-32 of zlib. The table is the one XinitializeCRC32Table
        built; the caller builds it first. */
    static unsigned int XcalculateCRC32(unsigned int value, const unsigned char* bytes, int count);
    static unsigned int C_crcLookupTable[256];
    static bool C_crc32Initialized; // set once, inside the one-time build of the table

    // ---- Zip archives (XUtilityZip.cpp) ----------------------------------------------
    // Writers append to an existing archive file: delete an old one first.
    static bool XgenerateZipFile(const juce::File& file);
    static bool XgenerateZipFile(const juce::String& archivePath, const juce::File& file);
    static bool XgenerateZipFileWithDefaultName(const juce::String& archivePath, const juce::File& file);
    static bool XgenerateDirectoryZipFile(const juce::String& archivePath, const juce::File& directory);
    static bool XunzipFile(const juce::File& archive, const juce::File& targetDirectory);
    static juce::StringArray XgetZipFileNames(const juce::File& archive);
    /** Every central-directory header signature in the archive's bytes. unzip walks the
        headers that follow one another from the directory's start, whatever count the
        directory's end gives, and each begins with one: this is at least the number of members
        unzip may extract from an archive a peer sent, 0 for a file that cannot be read. */
    static juce::int64 XcountZipCentralHeaders(const juce::File& archive);
    static bool XunzipIndividualFileWithinZipFile(const juce::File& archive, const juce::String& entryName,
                                                  const juce::File& targetDirectory);
    static bool XunzipBinaryData(const void* bytes, unsigned int count, const juce::File& targetDirectory);
    static bool XisZipData(const void* bytes, unsigned int count);
    /** The first entry's bytes into the start of output (grown, never shrunk). */
    static bool XunzipMemoryToMemory(const void* bytes, unsigned int count, juce::MemoryBlock& output);
    /** The same for an archive a peer sent: an entry whose length is above maxSize is refused
        (false) before a byte of it is unpacked, so that a few compressed bytes never take
        gigabytes. */
    static bool XunzipMemoryToMemory(const void* bytes, unsigned int count, juce::MemoryBlock& output, juce::int64 maxSize);
    static bool XunzipIndividualFileMemoryToMemory(const void* bytes, unsigned int count,
                                                   const juce::String& entryName, juce::MemoryBlock& output);
    /** Largest entry that the in-memory unzip accepts; an entry whose size is more is refused
        before anything of it is read. The archives come from devices and uploaded packages, and
        a packed entry can unpack to a thousand times its size. */
    static constexpr juce::int64 C_maxUnzipToMemorySize = 256LL * 1024 * 1024;

    // ---- Whole files and device data files (XUtilityFiles.cpp) -----------------------
    static void XfixFilePath(juce::String& path);
    /** On success the caller owns buffer and frees it with delete[]. */
    static bool XloadDataFromFile(const juce::String& path, unsigned char*& buffer, unsigned int& length);
    static bool XsaveImage(const char* bytes, int count, juce::String folder, juce::String fileName);
    /** Flushes the stream and answers whether every byte written to it is in its file: the
        stream buffers, so a full disk shows only when the buffer goes out, and a write the disk
        cut short shows only in the size of the file (the stream's status stays good then).
        The stream's flush also syncs the file to the disk, and a failed sync fails it. */
    static bool XflushStreamWhole(juce::FileOutputStream& stream);
    /** Syncs a file's bytes, or a folder's entries, to the disk; whether the disk took them. A
        file renamed into place must be on the disk first, or a power cut may leave the name
        on an empty file; a folder synced after a rename keeps the rename. */
    static bool XsyncToDisk(const juce::File& file);
    static juce::String XgetFileName(juce::File file);
    static juce::String XgetPath(juce::File file);
    /** Coefficients as big-endian 32-bit floats; message explains a failure to the user. */
    static bool XloadFIRCoefficientFromFile(const juce::File& file, juce::MemoryBlock& output,
                                            int maxCount, juce::String& message);
    static bool XloadAECADIConfigFromFile(const juce::File& file, juce::MemoryBlock& output,
                                          juce::String& message);

    // ---- The older family's firmware text (XUtilityFirmware.cpp) ---------------------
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

    // ---- Editor grid (XUtilityGrid.cpp): 10 units; division truncates towards zero ----
    static void XsnapToGrid(int& v);
    static void XsnapToGrid(int& x, int& y);
    static void XsnapToGrid(int& x1, int& y1, int& x2, int& y2);
    static void XsnapToLowerGrid(int& v);
    static void XsnapToLowerGrid(int& x, int& y);
    static void XsnapToLowerGrid(int& x1, int& y1, int& x2, int& y2);
    static void XsnapToHigherGrid(int& v);
    static void XsnapToHigherGrid(int& x, int& y);
    static void XsnapToHigherGrid(int& x1, int& y1, int& x2, int& y2);

    // ---- Random numbers (XUtilityRandom.cpp) -----------------------------------------
    static juce::int64 XgenerateRandom64BitNumber();
};
