// debug_hexdump: the engine's text dump of statement texts and protocol buffers into the trace
// output, 64 bytes per line shown as characters (others as '.').
//
// Callers test the trace level first (gdebug_enabled). Threads: any; a dump goes out as one block,
// never mixed with trace lines of other threads.
#pragma once

// Writes a header line ("<title>: <length> bytes"), then the body lines; from 2048 bytes on only
// the first 256 bytes and the tail from (length - 256) rounded down to 16 are shown. Writes
// nothing when the trace has no output stream.
void debug_hexdump(const char* title, const void* data, unsigned length);
