// DravikUpgrade2: flashes the main board, the front panel or the IO cards through the board
// microcontroller and reboots the device. The daemon starts it by exec.
#include "entry.h"

int main(int argc, char** argv)
{
    return upgrade_main(argc, argv);
}
