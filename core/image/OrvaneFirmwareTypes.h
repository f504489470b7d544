#pragma once
// The numbers that say what a firmware file is and what it is for. They come from the device
// definitions and the device protocol as plain numbers, so any value may be held; only the
// named ones have a meaning here.
#include <cstdint>

/** Kind of a firmware file, as the device definitions store it. */
enum OrvaneFirmwareType : int32_t
{
    OrvaneFirmwareType_None = 0,
    OrvaneFirmwareType_PellanorImage = 1, // older family, plain image
    OrvaneFirmwareType_PellanorZip = 2,   // older family, zip package
    OrvaneFirmwareType_AndroidZip = 3,    // touch panel application package
    OrvaneFirmwareType_Dravik = 4,        // current family platform firmware
    OrvaneFirmwareType_Quillet = 5        // recovery that sends the recovery boot image alone
};

/** What a firmware upgrade of a current-family device replaces; sent as one digit, 0 to 8. */
enum OrvaneDravikFWUpgradeType : int32_t
{
    OrvaneDravikFWUpgradeType_MainBoard = 0,
    OrvaneDravikFWUpgradeType_CPU = 1,
    OrvaneDravikFWUpgradeType_CPUAndMainBoard = 2,
    OrvaneDravikFWUpgradeType_FrontPanelOrIOCard = 3,
    OrvaneDravikFWUpgradeType_AllIOCards = 7
};

/** How a current-family device is brought back from a broken system. Type 3 reads the full
    recovery file (boot image, QSPI flash image, root file system, network upgrade image); the
    others take the file's payload whole as the boot image. */
enum OrvaneDravikRecoveryType : int32_t
{
    OrvaneDravikRecoveryType_FullImage = 3
};
