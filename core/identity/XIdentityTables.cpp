#include "identity/XIdentityTables.h"

#include <cstring>

// Every prefix is built from string literals only, so that no constant here depends on the
// construction order of another file's statics.
#define XATTRIBUTE_PREFIX(name) juce::String(" " name "=\"")

// ---- Third-party command key ----------------------------------------------------------------
const juce::String XDSP3rdPartyParameterIDConstants::C_deviceIPTag = XATTRIBUTE_PREFIX("IP");
const juce::String XDSP3rdPartyParameterIDConstants::C_ipPortTag = XATTRIBUTE_PREFIX("PORT");
const juce::String XDSP3rdPartyParameterIDConstants::C_transportTypeTag = XATTRIBUTE_PREFIX("TRANSPORT");
const juce::String XDSP3rdPartyParameterIDConstants::C_keepTCPConnectionTag = XATTRIBUTE_PREFIX("TCP_KEEP");
const juce::String XDSP3rdPartyParameterIDConstants::C_periodicReadTag = XATTRIBUTE_PREFIX("PERIODIC_READ");
const juce::String XDSP3rdPartyParameterIDConstants::C_checksumTypeTag = XATTRIBUTE_PREFIX("CHECK_SUM");
const juce::String XDSP3rdPartyParameterIDConstants::C_checksumStartTag = XATTRIBUTE_PREFIX("CHECK_SUM_START");
const juce::String XDSP3rdPartyParameterIDConstants::C_checksumLengthTag = XATTRIBUTE_PREFIX("CHECK_SUM_LENGTH");
const juce::String XDSP3rdPartyParameterIDConstants::C_writeEnableTag = XATTRIBUTE_PREFIX("WRITE_ENABLE");
const juce::String XDSP3rdPartyParameterIDConstants::C_readEnableTag = XATTRIBUTE_PREFIX("READ_ENABLE");
const juce::String XDSP3rdPartyParameterIDConstants::C_stringFormatTag = XATTRIBUTE_PREFIX("STRING_FORMAT");
const juce::String XDSP3rdPartyParameterIDConstants::C_valueFormatTag = XATTRIBUTE_PREFIX("VALUE_FORMAT");
const juce::String XDSP3rdPartyParameterIDConstants::C_dspMaxTag = XATTRIBUTE_PREFIX("DSP_MAX");
const juce::String XDSP3rdPartyParameterIDConstants::C_dspMinTag = XATTRIBUTE_PREFIX("DSP_MIN");
const juce::String XDSP3rdPartyParameterIDConstants::C_numOfDecTag = XATTRIBUTE_PREFIX("DSP_DECIMAL");
const juce::String XDSP3rdPartyParameterIDConstants::C_dspUnitTag = XATTRIBUTE_PREFIX("DSP_UNIT");
const juce::String XDSP3rdPartyParameterIDConstants::C_startByteFormatTag = XATTRIBUTE_PREFIX("START_TYPE");
const juce::String XDSP3rdPartyParameterIDConstants::C_startByteRawTag = XATTRIBUTE_PREFIX("START_RAW");
const juce::String XDSP3rdPartyParameterIDConstants::C_endByteFormatTag = XATTRIBUTE_PREFIX("END_TYPE");
const juce::String XDSP3rdPartyParameterIDConstants::C_endByteRawTag = XATTRIBUTE_PREFIX("END_RAW");
const juce::String XDSP3rdPartyParameterIDConstants::C_writeRawTag = XATTRIBUTE_PREFIX("WRITE_RAW");
const juce::String XDSP3rdPartyParameterIDConstants::C_writeValueStartTag = XATTRIBUTE_PREFIX("WRITE_VALUE_START");
const juce::String XDSP3rdPartyParameterIDConstants::C_writeValueLengthTag = XATTRIBUTE_PREFIX("WRITE_VALUE_LENGTH");
const juce::String XDSP3rdPartyParameterIDConstants::C_readRawTag = XATTRIBUTE_PREFIX("READ_RAW");
const juce::String XDSP3rdPartyParameterIDConstants::C_readResultRawTag = XATTRIBUTE_PREFIX("READ_RESULT_RAW");
const juce::String XDSP3rdPartyParameterIDConstants::C_readResultValueStartTag = XATTRIBUTE_PREFIX("READ_RESULT_VALUE_START");
const juce::String XDSP3rdPartyParameterIDConstants::C_readResultValueLengthTag = XATTRIBUTE_PREFIX("READ_RESULT_VALUE_LENGTH");
const juce::String XDSP3rdPartyParameterIDConstants::C_comma_separator = ",";
const juce::String XDSP3rdPartyParameterIDConstants::C_space_separator = " ";

// ---- Generic-protocol key -------------------------------------------------------------------
const juce::String XDSPGenericParameterIDConstants::C_paramIPTag = XATTRIBUTE_PREFIX("IP");
const juce::String XDSPGenericParameterIDConstants::C_paramPeriodicReadTag = XATTRIBUTE_PREFIX("PERIODIC_READ");
const juce::String XDSPGenericParameterIDConstants::C_paramProjectDeviceIDTag = XATTRIBUTE_PREFIX("DEVICE_PERM_ID");
const juce::String XDSPGenericParameterIDConstants::C_paramProtocolIDTag = XATTRIBUTE_PREFIX("PROTOCOL");
const juce::String XDSPGenericParameterIDConstants::C_paramWriteMsgIDTag = XATTRIBUTE_PREFIX("WRITE_MSG_ID");
const juce::String XDSPGenericParameterIDConstants::C_paramWriteReplyMsgIDTag = XATTRIBUTE_PREFIX("WRITE_REPLY_ID");
const juce::String XDSPGenericParameterIDConstants::C_paramReadMsgIDTag = XATTRIBUTE_PREFIX("READ_MSG_ID");
const juce::String XDSPGenericParameterIDConstants::C_paramReadReplyMsgIDTag = XATTRIBUTE_PREFIX("READ_REPLY_ID");
const juce::String XDSPGenericParameterIDConstants::C_paramDSPMaxTag = XATTRIBUTE_PREFIX("DSP_MAX");
const juce::String XDSPGenericParameterIDConstants::C_paramDSPMinTag = XATTRIBUTE_PREFIX("DSP_MIN");
const juce::String XDSPGenericParameterIDConstants::C_paramDSPNumOfDecTag = XATTRIBUTE_PREFIX("DSP_DECIMAL");
const juce::String XDSPGenericParameterIDConstants::C_paramDSPUnitTag = XATTRIBUTE_PREFIX("DSP_UNIT");

// ---- HTTP/JSON DSP key ----------------------------------------------------------------------
const juce::String XDSPCantorelleParameterIDConstants::C_instanceTag = XATTRIBUTE_PREFIX("INST");
const juce::String XDSPCantorelleParameterIDConstants::C_moduleNameTag = XATTRIBUTE_PREFIX("MOD");
const juce::String XDSPCantorelleParameterIDConstants::C_handleNameTag = XATTRIBUTE_PREFIX("HANDLE");
const juce::String XDSPCantorelleParameterIDConstants::C_offsetTag = XATTRIBUTE_PREFIX("OFFSET");

// ---- Parameter keys in general --------------------------------------------------------------
const juce::String XDSPParameterIDConstants::C_paramDescNameTag = XATTRIBUTE_PREFIX("DESC_NAME");
const juce::String XDSPParameterIDConstants::C_endQuote = "\"";

const juce::String XDSPOrvaneParameterIDConstants::C_dspPrototypTypeTag = XATTRIBUTE_PREFIX("DSP_TYPE");
const juce::String XDSPOrvaneParameterIDConstants::C_dravikProcessTypeTag = XATTRIBUTE_PREFIX("DVK_PROC_T");
const juce::String XDSPOrvaneParameterIDConstants::C_dspStringStartTag = "/DSP/";
const juce::String XDSPOrvaneParameterIDConstants::C_ctlStringStartTag = "/CTL/";
const juce::String XDSPOrvaneParameterIDConstants::C_dspBinaryStringStartTag = "/D_B/";
const juce::String XDSPOrvaneParameterIDConstants::C_stringSepTag = "/";
const juce::String XDSPOrvaneParameterIDConstants::C_emptyProtocolString;

const juce::String XDeviceGenericParameterIDConstants::C_attrTypeTag = XATTRIBUTE_PREFIX("T");
const juce::String XDeviceGenericParameterIDConstants::C_attrValueTag = XATTRIBUTE_PREFIX("V");

const juce::String XControlGraphIDConstants::C_space = " ";

// ---- JSON control list ----------------------------------------------------------------------
const juce::String XDSPOrvaneSchematicConstants::C_modNameTag = "mod_name";
const juce::String XDSPOrvaneSchematicConstants::C_classIDTag = "classID";
const juce::String XDSPOrvaneSchematicConstants::C_IDTag = "ID";
const juce::String XDSPOrvaneSchematicConstants::C_ctrlListTag = "ctrlList";
const juce::String XDSPOrvaneSchematicConstants::C_ctrlNameTag = "ctrl_name";
const juce::String XDSPOrvaneSchematicConstants::C_ctrlHandleTag = "handle";
const juce::String XDSPOrvaneSchematicConstants::C_ctrlMaskTag = "mask";
const juce::String XDSPOrvaneSchematicConstants::C_ctrlSizeTag = "size";

// ---- Serial-gateway fall-backs --------------------------------------------------------------
const juce::String XIP232DeviceIDConstants::C_defaultManufacture = "Orvane";
const juce::String XIP232DeviceIDConstants::C_defaultIPAddressString = "0.0.0.0";
const unsigned char XIP232DeviceIDConstants::C_defaultIPAddress[4] = { 0, 0, 0, 0 };

std::array<unsigned char, 4> XIP232DeviceIDConstants::XgetDefaultIPAddress()
{
    std::array<unsigned char, 4> bytes {};
    std::memcpy(bytes.data(), C_defaultIPAddress, bytes.size());
    return bytes;
}

// ---- Platform firmware packages -------------------------------------------------------------
const juce::String XDravikFirmwareConstants::C_cpuFWPrefix = "dravik_unified_v";
const juce::String XDravikFirmwareConstants::C_vintFWPrefix = "dravik_vint_main_v";
const juce::String XDravikFirmwareConstants::C_moskFWPrefix = "dravik_mosk1_v";
const juce::String XDravikFirmwareConstants::C_omeldaCpuFWPrefix = "omelda_v";
const juce::String XDravikFirmwareConstants::C_omeldaMainFWPrefix = "omelda_mainboard_v";
const juce::String XDravikFirmwareConstants::C_pemdraCpuFWPrefix = "pemdra_v";
const juce::String XDravikFirmwareConstants::C_pemdraBTMainFWPrefix = "pemdra_bt_mainboard_v";
const juce::String XDravikFirmwareConstants::C_pemdraBTFPFWPrefix = "bm83_v";
const juce::String XDravikFirmwareConstants::C_pemdraUSBMainFWPrefix = "pemdra_usb_mainboard_v";
const juce::String XDravikFirmwareConstants::C_pemdraUSBFPFWPrefix = "pemdra_usb_lpc_v";
const juce::String XDravikFirmwareConstants::C_vessaCpuFWPrefix = "vessa_v";
const juce::String XDravikFirmwareConstants::C_vessaFPFWPrefix = "vessa_amp_v";
const juce::String XDravikFirmwareConstants::C_zipSubfix = ".zip";
const juce::String XDravikFirmwareConstants::C_xfwSubfix = ".xfw";
const juce::String XDravikFirmwareConstants::C_binSubfix = ".bin";
const juce::String XDravikFirmwareConstants::C_vintNewMainVersion = "6.0";
const juce::String XDravikFirmwareConstants::C_moskNewMainVersion = "4.1";
const juce::String XDravikFirmwareConstants::C_cpuNewUpgradeVersion = "4.1.0";

// ---- Generic value tables -------------------------------------------------------------------
const juce::String XGenericStringToValueTableConstants::C_emptyString;

#undef XATTRIBUTE_PREFIX
