// The report engine's trace: one level per class letter A-Z, one stream, lines tagged with the
// process id, and hex dumps. Letters used: O session and error items, Q devices and panic,
// Y scanner and parser. Level 0 lines are always written when a stream is set.
//
// Threads: the engine is single-threaded; this state has no lock.
#pragma once

#include <cstdio>

namespace rpt {

// True when letter is A-Z and its level is at least level.
bool debug_enabled(int letter, int level);

// Writes "(pid) L<level>: text" when debug_enabled(letter, level) and a stream is set. A text
// that begins with a newline gets an empty line before it.
void debug_print(int letter, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Hex dump with a title; long data shows its first 256 bytes and its end only.
void debug_dump(const char* title, const void* data, int size);

// Switches the stream; the previous one is closed unless it is null, stderr or stdout.
void debug_set_output(std::FILE* stream);

// debug_set_output(stream), then debug_set_flags(flags).
void debug_init(const char* flags, std::FILE* stream);

// Sets the levels from a flag string ("O3Y", "*2") and writes a header into a log file.
void debug_set_flags(const char* flags);

} // namespace rpt
