#pragma once
// Segmented transfers of images between the design side and a device, one segment per CPU
// frame, and the single extended frame that carries a whole PC panel configuration, image or
// control firmware archive.
//
// A data frame: CPU header (load-data or read-data code, preset number, segment number) at
// frame offset 19, then the segment's bytes at offset 25; L = 24 + segment length. Segment i
// of an image of F bytes holds bytes i*S up to min((i+1)*S, F) - 1, S being the kind's
// segment size. The full size F stays in the object and never travels: a reader sets it once
// before the first segment arrives.
#include "pellanor/XPellanorCPUMessage.h"

class XPellanorCPUDataLoadPayload : public XPellanorCPUPayload
{
public:
    explicit XPellanorCPUDataLoadPayload(uint16_t segmentSize);

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override;
    uint32_t XcalculateMaxMessageLength() override;

    /** Writes the segment number and copies length bytes into the data field. False, logged,
        writing nothing, when length exceeds the segment size or the bound buffer. */
    bool XloadDataSegment(uint16_t segmentNumber, const uint8_t* source, uint16_t length);
    /** Reads the segment number, works out the segment's length from the full size and copies
        that many bytes to destination; returns the length. A segment that would start at or
        beyond the full size, or whose length is more than the frame carries, is not copied:
        0, logged. */
    uint16_t XreadDataSegment(uint16_t& segmentNumber, uint8_t* destination, uint16_t& length);
    /** Segment number, the data in place and the current data size, without copying. */
    void XgetDataSegmentSizeAndBufferFromMessage(uint16_t& segmentNumber, uint8_t*& data, uint16_t& size) const;
    void XsetupFullMessageSize(uint32_t fullSize) { m_fullSize = fullSize; }
    void XsetupCurrentDataSize(uint16_t size) { m_currentDataSize = size; }

    uint16_t XgetSegmentSize() const { return m_segmentSize; }
    uint16_t XgetCurrentDataSize() const { return m_currentDataSize; }
    uint32_t XgetFullMessageSize() const { return m_fullSize; }
    /** The data bytes the bound frame's length field announces (L - 24), when the frame
        holds them all; -1 otherwise. */
    int32_t XgetCarriedDataSize() const;

private:
    const uint16_t m_segmentSize;
    uint8_t* m_dataField = nullptr;
    uint16_t m_currentDataSize = 0;
    uint32_t m_fullSize = 0;
};

/** Base of the eight data messages; creates no payload of its own. */
class XPellanorCPUDataLoadMessage : public XPellanorCPUMessage
{
public:
    bool XloadDataSegment(uint16_t segmentNumber, const uint8_t* source, uint16_t length);
    uint16_t XreadDataSegment(uint16_t& segmentNumber, uint8_t* destination, uint16_t& length);
    /** Takes the current data size from the received frame (its length field less 24) and
        gives the segment number, the data in place and that size. False, logged, with data
        null and size 0, when the frame announces fewer than 24 bytes or more than it holds. */
    bool XgetDataSegmentSizeAndBufferFromMessage(uint16_t& segmentNumber, uint8_t*& data, uint16_t& size);
    void XsetupFullMessageSize(uint32_t fullSize);
    void XsetupCurrentDataSize(uint16_t size);

protected:
    XPellanorCPUDataLoadMessage() = default;
};

// The eight kinds differ only in their segment size.
class XPellanorCPUNetlistLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 1024;
    XPellanorCPUNetlistLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUNetlistLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUNetlistLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUNetlistLoadPayload>()); }
};

class XPellanorCPUSchematicLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 512;
    XPellanorCPUSchematicLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUSchematicLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUSchematicLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUSchematicLoadPayload>()); }
};

class XPellanorCPUPresetLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 512;
    XPellanorCPUPresetLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUPresetLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUPresetLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUPresetLoadPayload>()); }
};

class XPellanorCPUFirmwareLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 512;
    XPellanorCPUFirmwareLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUFirmwareLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUFirmwareLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUFirmwareLoadPayload>()); }
};

class XPellanorCPUZipFirmwareLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 4096;
    XPellanorCPUZipFirmwareLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUZipFirmwareLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUZipFirmwareLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUZipFirmwareLoadPayload>()); }
};

class XPellanorCPUPanelMiniLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 1024;
    XPellanorCPUPanelMiniLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUPanelMiniLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUPanelMiniLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUPanelMiniLoadPayload>()); }
};

class XPellanorCPU3rdPartyConfigLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 512;
    XPellanorCPU3rdPartyConfigLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPU3rdPartyConfigLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPU3rdPartyConfigLoadMessage() { xsetPayload(std::make_unique<XPellanorCPU3rdPartyConfigLoadPayload>()); }
};

class XPellanorCPUFileLoadPayload : public XPellanorCPUDataLoadPayload
{
public:
    static constexpr uint16_t C_segmentSize = 4096;
    XPellanorCPUFileLoadPayload() : XPellanorCPUDataLoadPayload(C_segmentSize) {}
};

class XPellanorCPUFileLoadMessage : public XPellanorCPUDataLoadMessage
{
public:
    XPellanorCPUFileLoadMessage() { xsetPayload(std::make_unique<XPellanorCPUFileLoadPayload>()); }
};

/** Begin frame of a transfer: one load-type byte at frame offset 25 (the system sends 0). */
class XPellanorCPULoadBeginPayload : public XPellanorCPUPayload
{
public:
    static constexpr uint32_t C_bodySize = 1;

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return C_headerSize + C_bodySize; }
    uint32_t XcalculateMaxMessageLength() override { return C_headerSize + C_bodySize; }

    void XloadLoadType(uint8_t loadType);
    void XreadLoadType(uint8_t& loadType) const;

private:
    uint8_t* m_loadTypeField = nullptr;
};

class XPellanorCPULoadBeginMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPULoadBeginMessage();

    void XloadLoadType(uint8_t loadType);
    void XreadLoadType(uint8_t& loadType) const;
};

/** Begin frame of a file transfer: the file's name on the device (120 bytes of text), its
    content hash (32) and its size (32-bit). */
class XPellanorCPUFileLoadBeginPayload : public XPellanorCPUPayload
{
public:
    static constexpr uint32_t C_nameSize = 120;
    static constexpr uint32_t C_hashSize = 32;
    static constexpr uint32_t C_bodySize = C_nameSize + C_hashSize + 4;

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return C_headerSize + C_bodySize; }
    uint32_t XcalculateMaxMessageLength() override { return C_headerSize + C_bodySize; }

    void XloadFileInfo(const juce::String& fileName, uint32_t fileSize, const juce::String& hash);
    void XreadFileInfo(juce::String& fileName, uint32_t& fileSize, juce::String& hash) const;

private:
    uint8_t* m_nameField = nullptr;
    uint8_t* m_hashField = nullptr;
    uint8_t* m_sizeField = nullptr;
};

class XPellanorCPUFileLoadBeginMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUFileLoadBeginMessage();

    void XloadFileInfo(const juce::String& fileName, uint32_t fileSize, const juce::String& hash);
    void XreadFileInfo(juce::String& fileName, uint32_t& fileSize, juce::String& hash) const;
};

/** A whole PC configuration in one extended frame: name (32 bytes of text) at frame offset
    25, data size N (32-bit) at 57, the N data bytes at 61. */
class XPellanorCPUPCDataLoadPayload : public XPellanorCPUPayload
{
public:
    static constexpr uint32_t C_nameSize = 32;
    static constexpr uint32_t C_bodySize = C_nameSize + 4;

    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override;
    uint32_t XcalculateMaxMessageLength() override;
    /** 6 + 36 + N, N read back from the size field. */
    uint32_t XcalculateExtendedMessageLength() override;

    /** False, logged, writing nothing, when the N bytes do not fit the bound buffer. */
    bool XloadData(const juce::String& name, const uint8_t* data, uint32_t size);
    /** Name, data in place and N. When N bytes of data are not all in the bound buffer (or
        beyond the frame's announced length) nothing is given out: 0, logged. */
    uint32_t XgetDataSizeAndBufferFromMessage(juce::String& name, uint8_t*& data, uint32_t& size) const;
    void XsetupCurrentDataSize(uint32_t size);

private:
    uint8_t* m_nameField = nullptr;
    uint8_t* m_sizeField = nullptr;
    uint8_t* m_dataField = nullptr;
};

class XPellanorCPUPCDataLoadMessage : public XPellanorCPUMessage
{
public:
    /** Frame bytes around the data: header 25, name and size 36, end byte 1. */
    static constexpr uint32_t C_frameOverhead = 62;

    XPellanorCPUPCDataLoadMessage();

    /** An extended frame only: 0xFFFF, so that binding without a buffer is refused. */
    uint16_t XcalculateMessageLength() override { return 0xFFFF; }
    uint32_t XcalculateMaxMessageLength() override { return 0xFFFF; }

    bool XloadData(const juce::String& name, const uint8_t* data, uint32_t size);
    uint32_t XgetDataSizeAndBufferFromMessage(juce::String& name, uint8_t*& data, uint32_t& size);
    void XsetupCurrentDataSize(uint32_t size);
};
