#pragma once
// Bulk packets between the daemon and the SHARC cores: values that do not fit one command
// word (string parameters, echo-canceller tuning data) travel through two L3 regions per core,
// each cut into 32 slots of 128 KiB whose occupancy is a bit mask in the core's bottom
// structure. L3BulkTransfer maps those regions and moves whole packets in and out of slots.
#include "board/XSharcInterfaceLayout.h"

#include <cstdint>
#include <mutex>

/** DspBlkXfer_Struct: word 0 the packet length in words (header included), word 1 the packet
    type, then records. The packet is handled as an array of words; this names the header. */
struct DspBlkXfer_Struct
{
    uint32_t length;
    uint32_t type;
};

/** Results of DspBlkXfer_Dsp2ArmRx. */
enum DspBulkRxResult : int
{
    C_BulkRxCopied = 0,
    /** Bad argument, unmapped region, or a slot that held an empty packet (freed). */
    C_BulkRxNone = 1,
    C_BulkRxNextNotReady = 2,
    C_BulkRxNoneReady = 3,
};

/** Results of checkValidPacket. */
enum DspBulkPacketCheck : int
{
    C_BulkPacketValid = 0,
    C_BulkPacketBadType = -1,
    C_BulkPacketTooLong = -2,
    C_BulkPacketBadRecords = -3,
};

class L3BulkTransfer
{
public:
    /** Opens "/dev/mem" and maps the two L2 views and the four L3 regions. A core whose
        mappings fail has its bulk-active flag cleared; nothing is thrown. */
    L3BulkTransfer();
    ~L3BulkTransfer();
    L3BulkTransfer(const L3BulkTransfer&) = delete;
    L3BulkTransfer& operator=(const L3BulkTransfer&) = delete;

    /** 1 when both bulk regions of the core are mapped; 0 for any other index. */
    uint8_t l3_bulk_active(int core) const;

    /** Copies the packet into the core's next ARM-to-DSP slot and marks it taken. Returns the
        slot used (0-31), or -1: bad argument, unmapped region, all slots busy, next slot busy
        (the next call tries the following slot), empty packet, or a packet longer than a
        slot. Sends to one core are serialised. */
    int DspBlkXfer_Arm2DspTx(int core, const uint32_t* packet);

    /** Copies the packet of the core's next DSP-to-ARM slot into the buffer (room for one
        slot, 0x20000 bytes) and frees the slot; a packet whose length word is beyond a slot
        is copied as the whole slot (its length word unchanged). Returns a DspBulkRxResult. */
    int DspBlkXfer_Dsp2ArmRx(int core, uint32_t* packet);

    /** 0 valid, -1 type above 2, -2 length above one slot, -3 record lengths do not add up
        (with the console line "Invalid Packet : -3 <sum> <length>"). The packet must hold as
        many words as its length word says. */
    static int checkValidPacket(const uint32_t* packet);

protected:
    uint8_t bulk_active[sharc::C_CoreCount] = {0, 0};
    int bulk_fd = -1;
    uint8_t* l2_view[sharc::C_CoreCount] = {nullptr, nullptr};
    const uint8_t* dsp2arm_region[sharc::C_CoreCount] = {nullptr, nullptr};
    uint8_t* arm2dsp_region[sharc::C_CoreCount] = {nullptr, nullptr};
    /** DspComm_Bottom_Struct of each core, inside the L2 views. */
    uint8_t* bottom[sharc::C_CoreCount] = {nullptr, nullptr};
    const uint8_t* dsp2arm_base[sharc::C_CoreCount] = {nullptr, nullptr};
    uint8_t* arm2dsp_base[sharc::C_CoreCount] = {nullptr, nullptr};

private:
    /** The keyed bulk send (DSP handler thread) and the echo-canceller transfers (tuning
        server threads) share each core's slots and next-slot indices. */
    std::mutex tx_mutex[sharc::C_CoreCount];
    std::mutex rx_mutex[sharc::C_CoreCount];
};
