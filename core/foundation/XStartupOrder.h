#pragma once
// The order in which the class library builds its fixed texts, lists and constants before a
// program's entry point runs, ahead of every other static object of the programs, and so
// destroys them after all of those at exit (the last built goes first). A static object of any
// subsystem may therefore look up a label, a message or an XML constant in its destructor.
//
//   1 label table          2 unknown label         3 message table      4 unknown message
//   5 tooltip table        6 unknown tooltip       7 log level names    8 brand tables
//   9 brand fallbacks     10 brand help tables    11 brand catalogues  12 release note
//  13 settings object     14 settings name lists  15 spreadsheet texts 16 time zones
//  17 utility constants   18 XML constants        19 Lua driver names  20 definition manager
//
// Nothing built in one step reads what a later step builds. An ordinary static object leaves
// them alone while it is built, though the order would allow it: the address sanitizer's
// initialisation-order check does not know these steps and stops the program at such a read.
#define DRAVIK_STARTUP_PRIORITY(step) (1000 + 10 * (step))
#define DRAVIK_STARTUP_STEP(step) [[gnu::init_priority(DRAVIK_STARTUP_PRIORITY(step))]]
