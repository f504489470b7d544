#pragma once
// For the few cases that need a process of their own: a case that checks what happens the
// first time a process does something (the first use of a static, the logger's first file
// line) or that changes the process for good (it clears the network tick, which is never made
// again). ctest runs every case in a process of its own; a developer who runs a whole program,
// or a filter of several cases, gets the same result through a new run of the test program that
// runs only that case.
//
//     TEST_F(Fixture, Case)
//     {
//         if (! dravik::test::inOwnProcess())
//             return;
//         ...
//
// The fixture's SetUp runs in both processes, so it must change nothing for good.

namespace dravik::test
{
/** True when this process runs only the current case (once), as ctest runs it: the case goes
    on here. Otherwise the test program is started again for this case alone (with none of this
    run's GTEST_ variables, so that it writes no report and takes no shard of its own); what it
    prints is passed on, a failure or a crash there is a failure of the case here, a skip there
    a skip here, and the answer is false: the case returns at once. */
bool inOwnProcess();

/** The same for a case that needs the process set up otherwise than the program sets up its
    other cases (a global environment that reads the variable): true in the process started for
    it, where the variable is set to "1"; elsewhere, also when this process runs only the case,
    the case is run by a new process with the variable set, and the answer is false. */
bool inOwnProcessWith(const char* variable);
} // namespace dravik::test
