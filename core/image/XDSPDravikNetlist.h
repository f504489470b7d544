#pragma once
// Netlist image of a current-family DSP device (one or two cores). Buffer, with
// N = 2 × 8192 and every multi-byte value big-endian:
//
//   0          core sections of 8192 bytes (fill-length field at c × 8192 + 8188)
//   N          permanent module IDs, 2048 × 16 bit
//   N + 4096   dynamic module IDs, entry i belonging to permanent entry i
//   N + 8192   64 preset action-trigger slots of 256 bytes (type, 16-bit value, 0xFF...)
//   N + 24576  parameter-target area, 1 MiB of target/value records
//
// The image is the file the daemon loads ("/root/data/dravik_netlist"), whose layout is the
// same for every model: the board boots both SHARC cores on every model and the daemon sends
// each its section and checks that both run. A design for one core therefore still has both
// sections; the second is an idle core's (a bare header: no module, the design's sampling
// rate, fill length 24), so that every area lies where the daemon reads it.
//
// The filled part (what is cached and sent) is everything up to the last written record.
// Beside the buffer the image carries what is deployed with the netlist but is neither
// cached nor hashed: the IO card list (host byte order), the generic-protocol description,
// the Lua driver list and the two network GPIO routing tables, whose 768 bytes are the
// content of "NetworkLogicConfig.xml" and "NetworkVoltageConfig.xml" in "/root/data/".
#include "image/XDSPOrvaneNetlist.h"

class XDSPOrvaneParameterID;

/** Kind of a preset action trigger as the DSP firmware reads it from the trigger slots. */
enum OrvaneDSPActionTriggerType : std::uint8_t
{
    OrvaneDSPActionTriggerType_None = 0,
    OrvaneDSPActionTriggerType_PresetRecall = 1 // value: the preset number, 0-based
};

class XDSPDravikNetlist : public XDSPOrvaneNetlist
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPDravikNetlist>;

    static constexpr unsigned int C_maxCores = 2;
    static constexpr unsigned int C_sectionSize = 8192;
    static constexpr unsigned int C_maxModulesPerCore = 1024;
    static constexpr unsigned int C_idListSize = 4096;
    static constexpr unsigned int C_triggerSlotCount = 64;
    static constexpr unsigned int C_triggerSlotSize = 256;
    static constexpr unsigned int C_targetAreaSize = 1048576;
    /** From the end of the core sections to the parameter-target area. */
    static constexpr unsigned int C_targetAreaStart = 2 * C_idListSize + C_triggerSlotCount * C_triggerSlotSize;
    /** Bytes after the core sections. */
    static constexpr unsigned int C_areasAfterSections = C_targetAreaStart + C_targetAreaSize;
    static constexpr unsigned int C_maxCards = 24;
    static constexpr unsigned int C_networkConfigEntries = 64;
    static constexpr unsigned int C_networkConfigEntrySize = 12;
    static constexpr unsigned int C_networkConfigSize = C_networkConfigEntries * C_networkConfigEntrySize;
    static const char* const C_networkLogicConfigFile;   // "/root/data/NetworkLogicConfig.xml"
    static const char* const C_networkVoltageConfigFile; // "/root/data/NetworkVoltageConfig.xml"

    XDSPDravikNetlist();
    ~XDSPDravikNetlist() override;

    /** Sizes the buffer for the cores (at most two) and resets ID lists, trigger slots,
        target area and card list; a section no core of the design uses becomes an idle
        core's. */
    void XinitializeNetlistHeader(unsigned long long deviceID, unsigned int numOfCore) override;
    /** Keeps a buffer that already has the geometry, else allocates one filled with 0xFF.
        The sections of both board cores are there whatever the number of cores. */
    void XreAllocateMemory(unsigned int numOfCore) override;
    /** The fill lengths of the design's cores; an idle core's section takes the sampling
        rate of the first core's header. */
    void XupdateNetlistSize() override;
    /** The base rebuild; the target fill follows the filled length so that records appended
        after a load come after the loaded ones. */
    void XUpdateCacheFromBuffer(unsigned int filledLength) override;
    /** Writes ID lists, trigger slots and records to "DSP_paramDebug.txt" in the settings folder. */
    void XdumpParamSection() override;

    // ---- Parameter-target area ---------------------------------------------------------------

    /** Appends a numeric record; false when it does not fit (the area stays as it was). */
    bool XwriteParameterTarget(const juce::String& target, int value);
    /** Appends a text record ("/CTL" and "/D_B" targets). */
    bool XwriteParameterTarget(const juce::String& target, const juce::String& value);
    /** Reads the record at index (an offset into the target area) and moves index past it.
        A record whose target names no parameter is logged and passed over, so a walk from 0
        until false sees every readable record and the identity only ever receives a record
        that decoded whole. The identity must be of DSP type 1. */
    bool XobtainParamIDAndValueFromBuffer(unsigned int& index, XDSPOrvaneParameterID& param, int& value);
    /** Bytes of records written to the target area. */
    unsigned int XgetTargetFill() const { return m_targetFill; }

    bool XwritePresetActionTriggerParameter(std::uint8_t slot, OrvaneDSPActionTriggerType type, std::uint16_t value);

    // ---- IO cards ----------------------------------------------------------------------------

    void XclearCardConfig();
    /** Appends while fewer than 24 cards are listed; further IDs are ignored. */
    void XaddCardIDToList(int cardID);
    /** Replaces the list by the first count IDs; refused as a whole for more than 24 or when
        the array holds fewer than count IDs. */
    void XsetHardcodeCardConfig(unsigned int count, const juce::Array<int>& cardIDs);
    /** The card IDs in host byte order; size = cards × 4 bytes. */
    const int* XgetCardConfigBuffer(unsigned int& size) const;

    // ---- Generic-protocol description and Lua drivers ---------------------------------------

    /** Replaces the buffer by an uninitialised one of the size for the caller to fill; null
        (size 0) when the size is 0 or the memory cannot be had. */
    unsigned char* XcreateGenericProtocolBuffer(unsigned int size);
    unsigned char* XgetGenericProtocolBuffer(unsigned int& size) const;
    unsigned int XgetGenericProtocolSize() const { return m_genericProtocolSize; }
    void XclearGenericProtocol();

    void XsetLuaDriverList(const juce::String& list) { m_luaDriverList = list; }
    juce::String XgetLuaDriverList() const { return m_luaDriverList; }

    // ---- Network GPIO routing tables ---------------------------------------------------------

    /** Entry index (0-63) in file form: device ID and point big-endian. */
    void XsetNetworkLogicConfig(int index, unsigned long long deviceID, int point);
    void XsetNetworkVoltageConfig(int index, unsigned long long deviceID, int point);
    const unsigned char* XgetNetworkLogicBuffer(unsigned int& size) const;
    const unsigned char* XgetNetworkVoltageBuffer(unsigned int& size) const;
    /** Reads the device file into the table, converting each entry to host byte order (the
        form the daemon's network GPIO service reads). A missing file leaves a zero table. */
    void XreloadNetworkLogicConfigFile();
    void XreloadNetworkVoltageConfigFile();
    /** Entry index of a table in host byte order, as left by a reload. */
    static void XgetHostOrderNetworkEntry(const unsigned char* table, int index, unsigned long long& deviceID, int& point);

protected:
    unsigned int xsectionSize() const override { return C_sectionSize; }

private:
    /** Writes the bare header and the fill length of every section no core of the design uses. */
    void xwriteIdleSections();
    bool xappendTarget(const juce::String& target, const juce::String& value, bool textValue);
    unsigned int xtargetAreaLength() const;
    unsigned char* xtargetArea() const;
    static void xsetNetworkEntry(unsigned char* table, int index, unsigned long long deviceID, int point,
                                 const char* invalidIndexMessage);
    static void xreloadNetworkTable(unsigned char* table, const char* deviceFile, const char* notFoundMessage);

    unsigned int m_targetFill = 0;
    unsigned int m_cardCount = 0;
    int m_cardIDs[C_maxCards] = {};
    unsigned int m_genericProtocolSize = 0;
    std::unique_ptr<unsigned char[]> m_genericProtocolBuffer;
    juce::String m_luaDriverList;
    unsigned int m_networkLogicSize = C_networkConfigSize;
    unsigned int m_networkVoltageSize = C_networkConfigSize;
    unsigned char m_networkLogicTable[C_networkConfigSize] = {};
    unsigned char m_networkVoltageTable[C_networkConfigSize] = {};
};
