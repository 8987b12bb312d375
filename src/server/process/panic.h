// The server process's fatal-error handling: the panic that ends a process on a broken invariant
// or a failed allocation, the handler sessions hand the engine for its own panics, the process's
// allocation-failure handler, and the end of the server thread with an exit code.
//
// Threads: any thread may panic; the hook and the stored code are set before threads start.
#pragma once

// Traces "panic: %s [%s:%d]" (D, 0) with the file name after its last '/'; with Panic=dump in the
// configuration aborts the process (leaving a crash dump), otherwise ExitServerThread(6).
[[noreturn]] void srv_panic(const char* text, const char* source_file, int line);

// The engine's fatal handler that sessions install: traces the panic line, then srv_panic.
[[noreturn]] void srv_engine_fatal(const char* text, const char* source_file, int line);

// The allocation-failure handler: removes itself, then srv_engine_fatal("memory allocation
// failed").
void srv_new_handler();

// Stores the exit code; without a registered done hook ends the process with it, else calls the
// hook (which tells the service host) and ends the calling thread.
[[noreturn]] void ExitServerThread(int code);
// As ExitServerThread, for a thread that then returns from its start routine instead of being
// ended: a thread ended from within unwinds its stack, for which the C library loads the shared
// unwinder, a cost every client handler would pay at its end.
void EndServerThread(int code);
// The code ExitServerThread stored (0 before any).
int ServerExitCode();
using ServerDoneHook = void (*)(int code);
void SetServerDoneHook(ServerDoneHook hook);
