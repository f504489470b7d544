#pragma once
// Constant texts shared by the identity and parameter classes: the attribute prefixes of the
// parameter-key XML writers, the start tags of protocol target strings, the JSON keys of a
// DSP control list, the fall-back values of the serial-gateway identity, the entry names of
// platform firmware packages and the empty answer of generic value tables.
//
// Each group is held by a small holder named after the class that reads it, with "Constants"
// appended. The owning class derives from its holder (class XDSPGenericParameterID : public
// XDSPGenericParameterIDConstants, ...), so that XDSPGenericParameterID::C_paramIPTag names
// the constant here.
//
// All of them are built before main and never change; reading them needs no lock. Like every
// static constant text, they must not be read from another file's static initialiser.
//
// An attribute prefix is a blank, the attribute name, "=" and a double quote; a writer
// appends the prefix, the value and C_endQuote.
#include <juce_core/juce_core.h>

#include <array>

/** Key of a text command for a device of another maker (element THIRD_PARTY_CONTROL). */
struct XDSP3rdPartyParameterIDConstants
{
    // Attribute prefixes, in the order the writer emits them.
    static const juce::String C_deviceIPTag;              // IP
    static const juce::String C_ipPortTag;                // PORT
    static const juce::String C_transportTypeTag;         // TRANSPORT
    static const juce::String C_keepTCPConnectionTag;     // TCP_KEEP
    static const juce::String C_periodicReadTag;          // PERIODIC_READ
    static const juce::String C_checksumTypeTag;          // CHECK_SUM
    static const juce::String C_checksumStartTag;         // CHECK_SUM_START
    static const juce::String C_checksumLengthTag;        // CHECK_SUM_LENGTH
    static const juce::String C_writeEnableTag;           // WRITE_ENABLE
    static const juce::String C_readEnableTag;            // READ_ENABLE
    static const juce::String C_stringFormatTag;          // STRING_FORMAT
    static const juce::String C_valueFormatTag;           // VALUE_FORMAT
    static const juce::String C_dspMaxTag;                // DSP_MAX
    static const juce::String C_dspMinTag;                // DSP_MIN
    static const juce::String C_numOfDecTag;              // DSP_DECIMAL
    static const juce::String C_dspUnitTag;               // DSP_UNIT
    static const juce::String C_startByteFormatTag;       // START_TYPE
    static const juce::String C_startByteRawTag;          // START_RAW
    static const juce::String C_endByteFormatTag;         // END_TYPE
    static const juce::String C_endByteRawTag;            // END_RAW
    static const juce::String C_writeRawTag;              // WRITE_RAW
    static const juce::String C_writeValueStartTag;       // WRITE_VALUE_START
    static const juce::String C_writeValueLengthTag;      // WRITE_VALUE_LENGTH
    static const juce::String C_readRawTag;               // READ_RAW
    static const juce::String C_readResultRawTag;         // READ_RESULT_RAW
    static const juce::String C_readResultValueStartTag;  // READ_RESULT_VALUE_START
    static const juce::String C_readResultValueLengthTag; // READ_RESULT_VALUE_LENGTH

    // Byte separators of a command text: "," for string formats 2 and 4, " " for 1 and 3.
    static const juce::String C_comma_separator;
    static const juce::String C_space_separator;
};

/** Generic-protocol key (element GENERIC_CONTROL). */
struct XDSPGenericParameterIDConstants
{
    static const juce::String C_paramIPTag;               // IP
    static const juce::String C_paramPeriodicReadTag;     // PERIODIC_READ
    static const juce::String C_paramProjectDeviceIDTag;  // DEVICE_PERM_ID
    static const juce::String C_paramProtocolIDTag;       // PROTOCOL
    static const juce::String C_paramWriteMsgIDTag;       // WRITE_MSG_ID
    static const juce::String C_paramWriteReplyMsgIDTag;  // WRITE_REPLY_ID
    static const juce::String C_paramReadMsgIDTag;        // READ_MSG_ID
    static const juce::String C_paramReadReplyMsgIDTag;   // READ_REPLY_ID
    static const juce::String C_paramDSPMaxTag;           // DSP_MAX
    static const juce::String C_paramDSPMinTag;           // DSP_MIN
    static const juce::String C_paramDSPNumOfDecTag;      // DSP_DECIMAL
    static const juce::String C_paramDSPUnitTag;          // DSP_UNIT
};

/** Key of a parameter of the HTTP/JSON DSP family (element CANTORELLE_CONTROL). */
struct XDSPCantorelleParameterIDConstants
{
    static const juce::String C_instanceTag;              // INST
    static const juce::String C_moduleNameTag;            // MOD
    static const juce::String C_handleNameTag;            // HANDLE
    static const juce::String C_offsetTag;                // OFFSET
};

/** Base of every parameter key. */
struct XDSPParameterIDConstants
{
    static const juce::String C_paramDescNameTag;         // DESC_NAME
    /** Closes every attribute value of every parameter-key writer. */
    static const juce::String C_endQuote;
};

/** Key of a parameter of a Dravik-family DSP or controller (element DSP_CONTROL). */
struct XDSPOrvaneParameterIDConstants
{
    static const juce::String C_dspPrototypTypeTag;       // DSP_TYPE
    static const juce::String C_dravikProcessTypeTag;     // DVK_PROC_T

    // Start of a protocol target string by process type: 0 DSP, 1 control logic, 2 binary.
    static const juce::String C_dspStringStartTag;        // "/DSP/"
    static const juce::String C_ctlStringStartTag;        // "/CTL/"
    static const juce::String C_dspBinaryStringStartTag;  // "/D_B/"
    /** Between the fields of a target string. */
    static const juce::String C_stringSepTag;             // "/"
    /** Answer of the proxies' protocol control string when they hold no key of their kind. */
    static const juce::String C_emptyProtocolString;
};

/** One device attribute (element DEV_ATTR). */
struct XDeviceGenericParameterIDConstants
{
    static const juce::String C_attrTypeTag;              // T
    static const juce::String C_attrValueTag;             // V
};

/** Graph control key (element GRAPH_CONTROL). */
struct XControlGraphIDConstants
{
    /** Written before each attribute name. */
    static const juce::String C_space;
};

/** JSON members of the control list that an HTTP/JSON DSP device reports. */
struct XDSPOrvaneSchematicConstants
{
    static const juce::String C_modNameTag;               // "mod_name"
    static const juce::String C_classIDTag;               // "classID"
    static const juce::String C_IDTag;                    // "ID"
    static const juce::String C_ctrlListTag;              // "ctrlList"
    static const juce::String C_ctrlNameTag;              // "ctrl_name"
    static const juce::String C_ctrlHandleTag;            // "handle"
    static const juce::String C_ctrlMaskTag;              // "mask"
    static const juce::String C_ctrlSizeTag;              // "size"
};

/** What the serial-gateway proxies and physical devices report when they hold no gateway
    identity. */
struct XIP232DeviceIDConstants
{
    static const juce::String C_defaultManufacture;       // vendor shown for every gateway
    static const juce::String C_defaultIPAddressString;   // "0.0.0.0"
    static const unsigned char C_defaultIPAddress[4];     // 0.0.0.0 as bytes
    /** C_defaultIPAddress as a value, as the address getters hand addresses out. */
    static std::array<unsigned char, 4> XgetDefaultIPAddress();
};

/** Entry names of platform firmware packages. An entry is found by the prefix for the board's
    boot ID; its version is the text after the prefix up to the last occurrence of the suffix. */
struct XDravikFirmwareConstants
{
    static const juce::String C_cpuFWPrefix;              // CPU image, boot IDs 0x5020 and 0x5021
    static const juce::String C_vintFWPrefix;             // main board, boot ID 0x5020
    static const juce::String C_moskFWPrefix;             // main board, boot ID 0x5021
    static const juce::String C_omeldaCpuFWPrefix;        // CPU image, boot ID 0x6120
    static const juce::String C_omeldaMainFWPrefix;       // main board, boot ID 0x6120
    static const juce::String C_pemdraCpuFWPrefix;        // CPU image, boot IDs 0x6121 to 0x6123
    static const juce::String C_pemdraBTMainFWPrefix;     // main board, boot ID 0x6121
    static const juce::String C_pemdraBTFPFWPrefix;       // front panel, boot ID 0x6121
    static const juce::String C_pemdraUSBMainFWPrefix;    // main board, boot ID 0x6122
    static const juce::String C_pemdraUSBFPFWPrefix;      // front panel, boot ID 0x6122
    static const juce::String C_vessaCpuFWPrefix;         // CPU image, boot ID 0x6124
    static const juce::String C_vessaFPFWPrefix;          // front panel, boot ID 0x6124

    static const juce::String C_zipSubfix;                // end of a CPU image's version
    static const juce::String C_xfwSubfix;                // end of a main-board version (and 0x6122 front panel)
    static const juce::String C_binSubfix;                // end of the 0x6121 and 0x6124 front-panel versions

    // Lowest versions that take the network upgrades (compared with XcheckDeviceVersion).
    static const juce::String C_vintNewMainVersion;       // main board of boot ID 0x5020
    static const juce::String C_moskNewMainVersion;       // main board of boot ID 0x5021
    static const juce::String C_cpuNewUpgradeVersion;     // CPU firmware, newer upgrade command
};

/** Value tables of the generic protocols. */
struct XGenericStringToValueTableConstants
{
    /** Answered by reference for a number the table does not hold. */
    static const juce::String C_emptyString;
};
