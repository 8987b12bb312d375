// The host process: its start argument (an inherited shared-memory descriptor and the caller's
// layout), the checks of the block's header, the watch on the caller's process, the engine's
// start and end, and the loop that serves one call per call event.
//
// Threads: single-threaded.
#pragma once

namespace rpt {

// Process entry: returns the process's exit code (2 for a bad start, 1 when the engine does not
// start, 0 at the end, -1 when an event cannot be reset or set).
int dll_main(int argc, char** argv);

// Sets the locale from the environment, starts the engine and selects the default character set;
// false when the engine or the character set fails.
bool dll_init();
void dll_exit();

// Closes the events and the caller's process descriptor, unmaps the block and closes its descriptor.
void dll_ipc_close();

// "text [errno] message" on standard error, the message without trailing blanks and periods.
void dll_print_syserr(const char* text);

} // namespace rpt
