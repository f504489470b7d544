#pragma once
// Netlist image of an older-family DSP device: one core with a 4096-byte section, then a
// parameter section of fixed layout. The buffer is 65,536 bytes, filled with 0xFF when
// allocated, every multi-byte value big-endian:
//
//   0       4096   core section (fill-length field at 4092)
//   4096    8192   module numbers (the module's permanent ID), 4096 x 16 bit
//   12288   8192   channel numbers, 4096 x 16 bit
//   20480   8192   aux numbers, 4096 x 16 bit
//   28672   8192   parameter numbers, 4096 x 16 bit
//   36864   4096   module types, 4096 x 8 bit
//   40960   16384  default values, 4096 x signed 32 bit
//   57344   4096   module names, 512 fields of 8 bytes (zero-padded, no terminator when full)
//   61440   1024   network configuration area (not written by the image)
//   62464   1024   permanent module IDs, 512 x 16 bit
//   63488   1024   dynamic module IDs, 512 x 16 bit
//   64512   1024   not used
//
// Parameter entry i is entry i of the six parameter arrays; an entry whose module number is
// 0xFFFF is empty. Indexes 0 to 4093 are used. Name field j belongs to permanent-ID entry j.
// The whole buffer is what is cached and sent; the hash covers the core section only.
#include "image/XDSPOrvaneNetlist.h"

class XDSPOrvaneParameterID;

class XDSPPellanorNetlist : public XDSPOrvaneNetlist
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPPellanorNetlist>;

    static constexpr unsigned int C_sectionSize = 4096;
    static constexpr unsigned int C_maxModules = 512;
    static constexpr unsigned int C_maxParameters = 4094;
    static constexpr unsigned int C_areasAfterSection = 61440;
    static constexpr unsigned int C_bufferSize = C_sectionSize + C_areasAfterSection;
    static constexpr unsigned int C_moduleNumberOffset = 4096;
    static constexpr unsigned int C_channelNumberOffset = 12288;
    static constexpr unsigned int C_auxNumberOffset = 20480;
    static constexpr unsigned int C_paramNumberOffset = 28672;
    static constexpr unsigned int C_moduleTypeOffset = 36864;
    static constexpr unsigned int C_defaultValueOffset = 40960;
    static constexpr unsigned int C_moduleNameOffset = 57344;
    static constexpr unsigned int C_moduleNameAreaSize = 4096;
    static constexpr unsigned int C_moduleNameFieldSize = 8;
    static constexpr unsigned int C_networkConfigOffset = 61440;
    static constexpr unsigned int C_permIDListOffset = 62464;
    static constexpr unsigned int C_dynamicIDListOffset = 63488;

    XDSPPellanorNetlist();
    ~XDSPPellanorNetlist() override;

    /** The image has exactly one core: any other number is logged and changes nothing. */
    void XinitializeNetlistHeader(unsigned long long deviceID, unsigned int numOfCore) override;
    /** The base clearing, then the parameter arrays and names. */
    void XclearNetlist() override;
    /** Netlist size cores x 4096, buffer size cores x 4096 + 61,440: keeps a buffer of those
        sizes, else allocates one filled with 0xFF whose whole length is the filled length.
        The parameter areas are read and written only in a buffer that holds them. */
    void XreAllocateMemory(unsigned int numOfCore) override;
    /** The base rebuild, then the module names by permanent ID. */
    void XUpdateCacheFromBuffer(unsigned int filledLength) override;
    /** Writes the parameter section to "DSP_paramDebug.txt" in the settings folder. */
    void XdumpParamSection() override;

    // ---- Parameter arrays: each writes its next entry; false after 4094 entries ------------
    bool XwriteModuleNumber(std::uint16_t value);
    bool XwriteChannelNumber(std::uint16_t value);
    bool XwriteAuxNumber(std::uint16_t value);
    bool XwriteParamNumber(std::uint16_t value);
    bool XwriteModTye(std::uint8_t value);
    bool XwriteDefaultValue(std::int32_t value);
    /** The next 8-byte name field; false after 512 names. */
    bool XwriteModuleName(const juce::String& name);

    /** Fills the identity from parameter entry index (the index is read, not advanced): the
        image's device ID, the module number as module perm ID, the module type, the low 8 bits
        of channel, aux and parameter number, and the module's name (empty when the image names
        no such module); the proxy key is regenerated. False for an index of 4094 or more
        (logged) and, silently, for an empty entry; the identity is then untouched. */
    bool XobtainParamIDFromIndex(unsigned int& index, XDSPOrvaneParameterID& param);

private:
    void xresetParameterArrays();
    bool xwriteEntry(std::uint16_t& count, unsigned int offset, unsigned int width, std::uint32_t value);

    std::uint16_t m_moduleNumberCount = 0;
    std::uint16_t m_channelNumberCount = 0;
    std::uint16_t m_auxNumberCount = 0;
    std::uint16_t m_paramNumberCount = 0;
    std::uint16_t m_moduleTypeCount = 0;
    std::uint16_t m_defaultValueCount = 0;
    std::uint16_t m_moduleNamePosition = 0;
};
