#pragma once
// In-memory image of the compiled DSP netlist of one DSP device: one fixed-size section per
// DSP core, each opening with a 24-byte big-endian core header followed by the module records
// the design compiler writes, then family-specific areas (module ID lists, triggers,
// parameter tables). The design compiler fills it; the device proxies send it, cache it in
// "<deviceID>_Netlist.dat" in the settings folder and read it back to map modules.
//
// The buffer geometry belongs to the family classes (XDSPDravikNetlist, XDSPPellanorNetlist).
// Core section layout (S = section size):
//   0-1 modules, 2-3 audio IO buffers, 4-5 IO pins, 6-7 IIR, 8-9 EQ, 10-11 bands, 12-13 0,
//   14-15 inter-core audio buffers, 16-19 FIR (32 bit), 20-21 logic IO buffers, 22 0,
//   23 sampling-rate code, 24.. module records (16-bit words),
//   S-4..S-3 fill length (the write position), S-2..S-1 0.
//
// Shared by reference count between the design model, the proxies and their worker threads;
// no lock inside: users serialise access.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>

class XDSPOrvaneNetlist : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPOrvaneNetlist>;

    static constexpr unsigned int C_coreHeaderSize = 24;
    static constexpr unsigned int C_maxCoreSlots = 2;
    static constexpr unsigned int C_fillLengthFieldSize = 4;
    static constexpr unsigned int C_samplingRateOffset = 23; // within a core header
    static const char* const C_cacheFileSuffix; // "_Netlist.dat"

    XDSPOrvaneNetlist();
    ~XDSPOrvaneNetlist() override;
    XDSPOrvaneNetlist(const XDSPOrvaneNetlist&) = delete;
    XDSPOrvaneNetlist& operator=(const XDSPOrvaneNetlist&) = delete;

    /** Stores device ID and core count and zeroes each core's 24-byte header. The family
        overrides size the buffer first. Write positions are not reset: an image is filled
        once, after construction. */
    virtual void XinitializeNetlistHeader(unsigned long long deviceID, unsigned int numOfCore);
    /** Sizes the buffer for the number of cores (family geometry). */
    virtual void XreAllocateMemory(unsigned int numOfCore) = 0;
    /** Writes each core's write position into its fill-length field. */
    virtual void XupdateNetlistSize();
    /** Rebuilds module counts and the permanent-to-dynamic map from the buffer after the
        first filledLength bytes were written from outside (cache, memory or device). */
    virtual void XUpdateCacheFromBuffer(unsigned int filledLength);
    /** Debugging dump of the areas after the core sections. */
    virtual void XdumpParamSection() = 0;

    void XsetDeviceID(unsigned long long deviceID) { m_deviceID = deviceID; }
    unsigned long long XgetDeviceID() const { return m_deviceID; }

    // ---- Core header fields ----------------------------------------------------------------
    // A core number not below the number of cores is logged and nothing is written.
    void XsetHeaderNumOfModule(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfAudioIOBuffer(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfIOPin(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfIIR(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfEQ(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfBand(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfInterCoreAudioBuffer(unsigned int core, std::uint16_t value);
    void XsetHeaderNumOfFIR(unsigned int core, std::uint32_t value);
    void XsetHeaderNumOfLogicIOBuffer(unsigned int core, std::uint16_t value);
    void XsetHeaderSamplingRate(unsigned int core, std::uint8_t value);

    /** Appends one module-record word to the core's section. False for a bad core and when
        the word would reach into the section's fill-length field; the position then rests at
        the section size, which the compiler reports as an overflowing netlist. */
    bool XwriteBinaryDataArray(unsigned int core, std::uint16_t word);
    /** Append a module's permanent and dynamic ID; entry i of both lists is one module. */
    bool XwritePermID(std::uint16_t id);
    bool XwriteDynamicID(std::uint16_t id);

    /** MD5 text of all core sections (not the areas after them); stored and returned. */
    juce::String XgenerateHash();
    juce::String XgetHash() const { return m_hash; }

    /** The buffer; size is set to the filled length (what is cached and sent). */
    unsigned char* XgetFilledNetlistBuffer(unsigned int& size);
    /** The buffer; size is set to the whole buffer size, for receiving an image. */
    unsigned char* XgetEntireNetlistBuffer(unsigned int& size);

    unsigned int XgetNumOfCore() const { return m_numOfCore; }
    /** The core's next free byte (24 after construction); 0 for a bad core. */
    unsigned int XgetNetlistPos(unsigned int core);
    /** Module count of the core as read from its header by the last rebuild; 0 for a bad core. */
    unsigned int XgetNumberOfModulesForCore(unsigned int core);
    /** Sum of the cores' module counts, at most maximum modules per core × cores. */
    std::uint16_t XgetTotalNumberOfModules() const;
    /** The dynamic ID of a module by permanent ID; false when the image does not list it. */
    bool XgetDynamicModuleID(std::uint16_t permID, std::uint16_t& dynamicID) const;
    /** The module's name (filled by the family that carries names); empty when unknown. */
    juce::String XgetModuleName(std::uint16_t permID) const;

    bool XloadFromCacheFile();
    /** Installs an image held in memory (a fixed netlist of a fixed-architecture device). */
    bool XloadFromMemoryBuffer(const unsigned char* bytes, int length);
    bool XwriteToCacheFile();

    void XenableDravikDSPOptions(bool webInterface, bool scheduler, bool controller);
    bool XisWebInterfaceEnabled() const { return m_webInterfaceEnabled; }
    bool XisSchedulerEnabled() const { return m_schedulerEnabled; }
    bool XisControllerEnabled() const { return m_controllerEnabled; }

    /** Writes the core's section, four bytes a line, to "DSP_debug_<core>.txt" in the settings
        folder. */
    void XdumpDebug(unsigned int core);

    /** The cache file of this image's device. */
    juce::File XgetCacheFile() const;

protected:
    /** Core number check shared by the accessors: logs "<method>: Invalid core number :<n>". */
    bool xisValidCore(unsigned int core, const char* method) const;
    /** Start of the core's section in the buffer, null when there is none. */
    unsigned char* xsection(unsigned int core) const;
    /** Bytes of one core's section: the bytes of all sections shared by the cores, unless
        the family fixes it. */
    virtual unsigned int xsectionSize() const;
    /** Replaces the buffer by a new one of the size, filled with 0xFF; false when out of
        memory (no buffer then). */
    bool xallocateBuffer(int size);
    void xsetHeader16(unsigned int core, unsigned int offset, std::uint16_t value, const char* method);
    bool xappendID(int listOffset, std::uint16_t& count, std::uint16_t id);
    /** Sum of the cached module counts, capped at maximum modules per core × cores. */
    unsigned int xcappedModuleTotal() const;

    unsigned long long m_deviceID = 0;
    juce::String m_hash;
    std::unique_ptr<unsigned char[]> m_buffer;
    int m_bufferSize = 0;
    int m_filledLength = 0;
    int m_netlistSize = 0;   // cores × section size
    unsigned int m_numOfCore = 1;
    unsigned int m_maxModulesPerCore = 0;
    bool m_webInterfaceEnabled = false;
    bool m_schedulerEnabled = false;
    bool m_controllerEnabled = false;

    // Places in the buffer as byte offsets (-1: none), so that a reallocation can never
    // leave a pointer into a freed buffer.
    int m_sectionOffset[C_maxCoreSlots] = { -1, -1 };
    int m_fillLengthOffset[C_maxCoreSlots] = { -1, -1 };
    std::uint16_t m_writePosition[C_maxCoreSlots] = { C_coreHeaderSize, C_coreHeaderSize };
    int m_actionTriggerOffset = -1;
    int m_parameterAreaOffset = -1;
    int m_permIDListOffset = -1;
    int m_dynamicIDListOffset = -1;

    std::uint16_t m_moduleCount[C_maxCoreSlots] = { 0, 0 };
    std::map<std::int16_t, juce::String> m_moduleNameMap;
    std::map<std::int16_t, std::uint16_t> m_permToDynamicMap;
    std::uint16_t m_permIDCount = 0;
    std::uint16_t m_dynamicIDCount = 0;
};
