// The engine's function interface for its host program (the ODBC server's client handler).
//
// Threads: one engine per process, used by one thread at a time.
#pragma once

#include "engine/util/panic.h"

// Installs the callback that a panic calls before the process stops (null removes it); traces
// "vrex_hdlr(0x...)" under 'K' level 2 with the callback's address. Returns 0.
int vrex_hdlr(PanicHandler handler);
