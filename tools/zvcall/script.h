// What the command zvcall does with a script: cut it into statements and run each through the
// host, printing the heading and report lines of every REPORT and SELECT.
//
// Threads: split_statements any thread (no shared state); run_script on the one thread that uses
// its CallBlock and Host.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zvcall/zvcall.h"

namespace zvcall {

// The statements of a script, each with its ';': a statement ends at the first ';' outside a
// "{...}" comment, as the engine reads it. Trailing text that holds nothing but blanks and
// comments is dropped; other trailing text is the last statement.
std::vector<std::string> split_statements(std::string_view script);

// Exit codes of run_script and of the command.
inline constexpr int ZV_RUN_OK = 0;
inline constexpr int ZV_RUN_STATEMENT_FAILED = 1; // a statement or call failed (explained)
inline constexpr int ZV_RUN_HOST_FAILED = 3;      // the host could not be called

// Runs each statement through Exec; after a REPORT or SELECT prints its heading lines (Hdrline
// until the end) and report lines (Nextrow until the end) to out. Failures are explained on err
// with the host's Explain text; the run stops at the first.
// Each call waits at most timeout_ms.
int run_script(CallBlock& block, Host& host, const std::vector<std::string>& statements, FILE* out, FILE* err,
               int timeout_ms = ZV_CALL_TIMEOUT_MS);

} // namespace zvcall
