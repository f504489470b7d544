#pragma once
// Numbers that devices of the Dravik family report and that the device definitions use. The
// identity classes store, copy and compare them as plain 32-bit numbers; values other than
// those named here are kept as they come.
#include <cstdint>

/** Sampling-rate code of a device ("/Dev/SamplingRate"). */
enum OrvaneDSPSamplingRate : std::int32_t
{
    DSP_SAMPLING_RATE_48K = 0,
    DSP_SAMPLING_RATE_96K = 1,
    DSP_SAMPLING_RATE_192K = 2
};

/** Board type of an IO card in a slot or of the Dante card; the device model definitions map
    the types to card definitions. */
enum OrvaneDravikDeviceIOBoardType : std::int32_t
{
    IO_BOARD_TYPE_NONE = 0
};

enum OrvaneBluetoothConnectMode : std::int32_t
{
    BT_CONNECT_MODE_MANUAL = 0,
    BT_CONNECT_MODE_RECONNECT = 1
};

enum OrvaneBluetoothProfile : std::int32_t
{
    BT_PROFILE_HFP = 0,
    BT_PROFILE_A2DP_AVRCP = 1,
    BT_PROFILE_HFP_A2DP_AVRCP = 2
};

enum OrvaneUSBConnectionType : std::int32_t
{
    USB_CONNECTION_SPEAKERPHONE_NO_PC_AEC = 0,
    USB_CONNECTION_SPEAKERPHONE_PC_AEC = 1,
    USB_CONNECTION_LINE_IN_OUT = 2
};
