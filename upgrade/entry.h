#pragma once
// The upgrade tool's entry: what main() does, kept in the library so that its argument
// handling can be exercised without starting a process.

/** Writes the usage line. */
void usage();

/** The mode argument: its decimal value modulo 256, text that is no number counting as 0. */
unsigned char upgrade_mode(const char* text);

/** Banner, argument check, watchdog off, network presence and the upgrade. Returns 0 only
    after the usage line (fewer than five arguments); otherwise it never returns. */
int upgrade_main(int argc, char** argv);
