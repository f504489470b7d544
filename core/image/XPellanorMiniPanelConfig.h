#pragma once
// The control table of a mini panel: 240 control items of 64 bytes, written item by item by
// the mini-panel elements when the mini panel is compiled. What is sent, hashed and cached
// ("<deviceID>_MiniPanel.dat" in the settings folder) is the buffer up to the size rounded up
// to a multiple of 1024 bytes; the bytes past the last item are 0xFF.
//
// Control item (multi-byte numbers big-endian), at 64 x n:
//
//   0  device ID (64 bit)     8  module perm ID (16 bit)   10 module type
//   11 module definition name, 8 bytes, zero-filled, no terminator when 8 bytes long
//   19 channel   20 aux   21 param
//   22 raw maximum   26 raw minimum   30 raw step   34 raw target value (32 bit signed each)
//   38 controller ID   39 reverse status   40-63 not written (0xFF)
//
// A blank item (a control without parameter) is 64 bytes of 0xFF.
//
// Shared by reference count between the compile step and a proxy's worker; no lock inside.
#include <juce_core/juce_core.h>

#include <cstdint>

class XPellanorMiniPanelConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XPellanorMiniPanelConfig>;

    static constexpr unsigned int C_itemSize = 64;
    static constexpr unsigned int C_maxItems = 240;
    static constexpr unsigned int C_bufferSize = C_itemSize * C_maxItems; // 15360
    static constexpr unsigned int C_sizeGranule = 1024;
    static const char* const C_cacheFileSuffix; // "_MiniPanel.dat"

    XPellanorMiniPanelConfig();
    ~XPellanorMiniPanelConfig() override;

    void XsetDeviceID(unsigned long long deviceID) { m_deviceID = deviceID; }
    unsigned long long XgetDeviceID() const { return m_deviceID; }

    /** Write position and size 0, every byte 0xFF. */
    void XinitMiniPanelConfigBuffer();
    /** True once 240 items are committed. */
    bool XcheckMiniPanelBufferFull() const;

    // The field writers write into the item at the write position; false (nothing written)
    // once the buffer is full.
    bool XwriteDeviceID(long long deviceID);
    bool XwriteModuleData(unsigned short modulePermID, unsigned char moduleType, const juce::String& moduleName);
    bool XwriteParamData(unsigned char channel, unsigned char aux, unsigned char param);
    bool XwriteDSPData(int rawMax, int rawMin, int rawStep, int rawTarget);
    bool XwriteControllerID(unsigned char controllerID);
    bool XwriteReverseStatus(unsigned char reverse);
    bool XwriteBlankControlItem();
    /** Moves on to the next item; false, with nothing moved, when the buffer is already full,
        so the size can never pass the buffer. */
    bool XcommitDataPosition();
    /** Write position and size after an image was read back from the device into the buffer;
        a count beyond the buffer is cut to it (logged). */
    void XupdateMiniPanelBufferSize(unsigned int size);

    /** The buffer; size receives the size rounded up to a multiple of 1024. */
    const unsigned char* XgetMiniPanelConfigBuffer(unsigned int* size) const;
    /** For reading an image back from the device into the buffer. */
    unsigned char* XgetMiniPanelConfigWritableBuffer() { return m_buffer; }
    unsigned int XgetMiniPanelConfigSize() const { return m_size; }

    /** MD5 of the rounded-up image; stored and returned. */
    juce::String XgenerateHash();
    const juce::String& XgetHash() const { return m_hash; }

    /** Reads the cache file into the start of the buffer and takes its length as the size.
        False, logged, for device ID 0, a missing or unreadable file and a file longer than the
        buffer (the size then reads 0); the write position stays. */
    bool XloadFromCacheFile();
    /** Replaces the cache file by the rounded-up image (written aside, then renamed). False,
        logged, for device ID 0 and when the file cannot be written whole. */
    bool XwriteToCacheFile();
    juce::File XgetCacheFile() const;

private:
    unsigned int xroundedSize() const;
    /** The item at the write position; null once the buffer is full. */
    unsigned char* xitem();

    unsigned long long m_deviceID = 0;
    juce::String m_hash;
    unsigned char m_buffer[C_bufferSize];
    int m_writePosition = 0;
    unsigned int m_size = 0;
};
