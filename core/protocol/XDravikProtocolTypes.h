#pragma once
// Command numbers and data forms of the Dravik protocol.
#include <cstdint>

/** A command of the Dravik protocol: the index of its word in XDravikMessage::C_protocolCommand.
    The daemon carries it in its messages as a 32-bit value. */
enum OrvaneDravikCommandID : uint32_t
{
    DravikCommand_Any = 0,          // "*": never built and never recognised on reading
    DravikCommand_Ok = 1,           // allowed in every data form
    DravikCommand_Error = 2,
    DravikCommand_KeepAlive = 3,
    DravikCommand_DevInfo = 4,
    DravikCommand_HeartBeat = 5,
    DravikCommand_ProjectGroup = 6,
    DravikCommand_Get = 7,
    DravikCommand_GetStr = 8,
    DravikCommand_Set = 9,
    DravikCommand_SetStr = 10,
    DravikCommand_Subscribe = 11,
    DravikCommand_Unsubscribe = 12,
    DravikCommand_Update = 13,
    DravikCommand_UpdateStr = 14,
    DravikCommand_Upload = 15,
    DravikCommand_Download = 16,
    DravikCommand_GetFileInfo = 17,
    DravikCommand_UploadFile = 18,
    DravikCommand_DownloadFile = 19,
    DravikCommand_DeleteFile = 20,
    DravikCommand_Lock = 21,
    DravikCommand_Unlock = 22,
    DravikCommand_Run = 23,
    DravikCommand_Reset = 24,
    DravikCommand_SetEthernet = 25,

    DravikCommand_Count = 26
};

/** The data form of a frame, fixed by its command (XDravikMessage::C_protocolCommandMsgType). */
enum OrvaneDravikMessageType : uint8_t
{
    DravikMessageType_Numeric = 0, // decimal text up to ";" or CR
    DravikMessageType_String = 1,  // text ended by a NUL
    DravikMessageType_Binary = 2   // one segment of byte-stuffed bytes
};

/** Result code carried by a message object, never sent on the wire: 1 after every
    initialisation or reset; the services set 0 for a handled request and send any other
    value as the data of "/Int/Error" in an "Error" reply. */
using OrvaneMessageResultCode = int32_t;
