// The temporary data source "~$": built by a client from database specifications it sends.
//
// Threads: none (a pure check).
#pragma once

// True when name is exactly "~$".
bool IsTmpDsnName(const char* name);
