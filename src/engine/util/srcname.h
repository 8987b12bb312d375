// Source-location names for trace lines: the file name of a source path (the part after its last
// '/') and the length of the name shown in brackets, cut at its first or its last '.'.
//
// Threads: any thread; no shared state.
#pragma once

enum class SrcStem { ToFirstDot, ToLastDot };

// The part of path after its last '/', all of it when there is none; "" for a null path.
const char* srcname_file(const char* path);

// Length of the shown part of a file name: up to its first or last '.', all of it without one.
int srcname_stem_len(const char* file, SrcStem cut);
