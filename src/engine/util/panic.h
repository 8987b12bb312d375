// The engine's last-resort stop for broken internal invariants, and its allocation-failure
// handler.
//
// panic first calls the handler that the host installed (vrex_hdlr), which may save what it
// needs and end the process itself; a handler that returns lets the panic go on: the text goes
// to the trace ('K' level 0) and to standard error, and the process aborts.
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

// The host's panic handler: panic text, full source path, line.
using PanicHandler = void (*)(const char* text, const char* source_path, int line);

// Stops the process; never returns.
[[noreturn]] void panic(const char* text, const char* source_path, int line);

// panic with the calling site's location.
#define PANIC(text) panic((text), __FILE__, __LINE__)

// Installs the handler that panic calls first (null removes it) and returns the previous one.
PanicHandler panic_set_handler(PanicHandler handler);

// The engine's new-handler (installed by engine start-up): removes itself, so that a failing
// allocation inside the panic path fails the ordinary way, then panics with
// "memory allocation failed".
void out_of_memory();
