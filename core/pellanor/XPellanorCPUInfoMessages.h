#pragma once
// CPU message kinds with which the design side compares what a device holds with what it
// wants to load: size and content hash of the netlist, the schematic and a named file, the
// names and hashes of the stored presets (ten per frame), the preset enable mask, and a file
// delete request. A content hash is an MD5 digest as 32 lower-case hexadecimal characters
// (it fills its 32-byte field without terminator; an empty hash is 32 zero bytes).
#include "pellanor/XPellanorCPUMessage.h"

#include <array>

/** Size and content hash of the netlist (schematic): size (32-bit) at body offset 0, hash at 4. */
class XPellanorCPUImageInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 36;
    XPellanorCPUImageInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

protected:
    void xloadInfo(uint32_t size, const juce::String& hash);
    void xreadInfo(uint32_t& size, juce::String& hash) const;
};

class XPellanorCPUNetlistInfoPayload : public XPellanorCPUImageInfoPayload
{
public:
    void XloadNetlistInfo(uint32_t size, const juce::String& hash) { xloadInfo(size, hash); }
    void XreadNetlistInfo(uint32_t& size, juce::String& hash) const { xreadInfo(size, hash); }
};

class XPellanorCPUNetlistInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUNetlistInfoMessage();
    void XloadNetlistInfo(uint32_t size, const juce::String& hash);
    void XreadNetlistInfo(uint32_t& size, juce::String& hash) const;
};

class XPellanorCPUSchematicInfoPayload : public XPellanorCPUImageInfoPayload
{
public:
    void XloadSchematicInfo(uint32_t size, const juce::String& hash) { xloadInfo(size, hash); }
    void XreadSchematicInfo(uint32_t& size, juce::String& hash) const { xreadInfo(size, hash); }
};

class XPellanorCPUSchematicInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUSchematicInfoMessage();
    void XloadSchematicInfo(uint32_t size, const juce::String& hash);
    void XreadSchematicInfo(uint32_t& size, juce::String& hash) const;
};

/** A file's name on the device: 120 bytes of text. */
class XPellanorCPUFileNamePayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 120;
    XPellanorCPUFileNamePayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadFilename(const juce::String& name);
    void XreadFilename(juce::String& name) const;
};

class XPellanorCPUFileInfoReadPayload : public XPellanorCPUFileNamePayload
{
};

class XPellanorCPUFileInfoReadMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUFileInfoReadMessage();
    void XloadFilename(const juce::String& name);
    void XreadFilename(juce::String& name) const;
};

/** No operation of the system sends it; kept for the devices that understand it. */
class XPellanorCPUFileDeletePayload : public XPellanorCPUFileNamePayload
{
};

class XPellanorCPUFileDeleteMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUFileDeleteMessage();
    void XloadFilename(const juce::String& name);
    void XreadFilename(juce::String& name) const;
};

/** Content hash (32) at body offset 0, then the size (32-bit) at 32: the reverse order of the
    netlist information. */
class XPellanorCPUFileInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 36;
    XPellanorCPUFileInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadFileInfo(uint32_t size, const juce::String& hash);
    void XreadFileInfo(uint32_t& size, juce::String& hash) const;
};

class XPellanorCPUFileInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUFileInfoMessage();
    void XloadFileInfo(uint32_t size, const juce::String& hash);
    void XreadFileInfo(uint32_t& size, juce::String& hash) const;
};

/** Byte k for preset k: 0 for a preset the design side stores, 0xFF for an empty slot. */
class XPellanorCPUPresetEnableMaskPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 70;
    XPellanorCPUPresetEnableMaskPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    /** 70 bytes; nothing when given none. */
    void XloadPresetMask(const uint8_t* mask);
    void XreadPresetMask(uint8_t* mask) const;
};

class XPellanorCPUPresetEnableMaskMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUPresetEnableMaskMessage();
    void XloadPresetMask(const uint8_t* mask);
    void XreadPresetMask(uint8_t* mask) const;
};

/** One preset's entry: state (0xFF: empty slot), name (32), content hash (32). */
class XPellanorCPUPresetInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 65;
    XPellanorCPUPresetInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadPresetInfo(uint8_t state, const juce::String& name, const juce::String& hash);
    void XreadPresetInfo(uint8_t& state, juce::String& name, juce::String& hash) const;
};

/** Ten CPU headers back to back, header k asking for preset first + k. */
class XPellanorCPUPresetInfoMultiRequestMessage : public XPellanorCPUMessage
{
public:
    static constexpr int C_entries = 10;
    static constexpr int C_presetCount = 70;

    XPellanorCPUPresetInfoMultiRequestMessage();

    uint16_t XcalculateMessageLength() override;
    uint32_t XcalculateMaxMessageLength() override;
    uint32_t XcalculateExtendedMessageLength() override;

    /** Writes (command, first + k, 0) into header k while first + k is below 70; headers of
        numbers from 70 keep what they held. first above 69: logged, nothing written. */
    void XloadMultiCommand(XPellanorCPUCommand command, uint16_t first);

protected:
    void xbindPayloads(uint8_t* buffer, uint32_t size, uint32_t& offset) override;

private:
    std::array<XPellanorCPUPayload, C_entries - 1> m_further;
};

/** Ten entries of 71 bytes back to back, each a CPU header and a preset's entry. */
class XPellanorCPUPresetInfoMultiResponseMessage : public XPellanorCPUMessage
{
public:
    static constexpr int C_entries = 10;
    static constexpr int C_presetCount = 70;

    XPellanorCPUPresetInfoMultiResponseMessage();

    uint16_t XcalculateMessageLength() override;
    uint32_t XcalculateMaxMessageLength() override;
    uint32_t XcalculateExtendedMessageLength() override;

    /** Writes the bodies of the ten entries from elements first to first + 9 of arrays of 70
        presets (the headers are left alone). first above 60 or a missing array: nothing. */
    void XloadPresetInfo(uint16_t first, const uint8_t* states, const juce::String* names, const juce::String* hashes);
    /** Reads the ten entries' bodies into elements first to first + 9. */
    void XreadPresetInfo(uint16_t first, uint8_t* states, juce::String* names, juce::String* hashes) const;

protected:
    void xbindPayloads(uint8_t* buffer, uint32_t size, uint32_t& offset) override;

private:
    XPellanorCPUPresetInfoPayload* xentry(int k);
    const XPellanorCPUPresetInfoPayload* xentry(int k) const;
    bool xcheckFirst(uint16_t first, const char* operation) const;

    std::array<XPellanorCPUPresetInfoPayload, C_entries - 1> m_further;
};
