// zvdbsrv command-line settings: where it listens, every handshake value it announces, fault
// injection, tracing and the database root. Parsed once at start-up from a table of options.
//
// Threads: single-threaded; parsed by main before the poll loop starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvdbsrv/fault.h"
#include "zvdbsrv/store.h"

struct ZvOptions {
    std::vector<std::string> listen; // addresses to listen on (default 127.0.0.1)
    std::string port = "zelvdb";     // service or port; "0" binds a free port
    std::string port_file;           // written with the bound port once listening
    std::string root;                // database root directory (empty: no databases)
    std::string users_file;          // user list for logons (empty: no users)
    // Handshake values.
    uint32_t revision = 21;
    uint32_t byte_order = 1234;
    std::string platform = "LINUX";
    std::string charset = "ISO8859-1";
    uint32_t capabilities = 0x10; // record scans
    uint32_t suggested_size = 32768;
    uint32_t max_size = 1048576; // largest reply body announced (0 means 1 MiB to clients)
    std::string challenge = "zvdbsrv";
    uint32_t max_request = 4u * 1024 * 1024;   // largest request body accepted
    uint32_t max_buffered = 64u * 1024 * 1024; // request bytes held for all connections together
    uint32_t max_slots = ZV_MAX_SLOTS;         // record slots of one database, all its sets together
    uint32_t max_memory = 512;                 // MiB the record slots of one database may take
    // Scan contexts one connection may hold at once: a peer must not grow the server without bound.
    uint32_t max_scans = 4096;
    std::vector<ZvFault> faults;
    std::string trace_flags = "*0";
    std::string log_file;     // trace output (default standard error)
    std::string capture_file; // every received frame appended as a hex line
    std::string redirect;     // open replies name this base instead (with capability 0x80)
    uint32_t root_major = 12; // layout of the roots sent with open replies (5 .. 12)
};

// Parses argv[1..]. False with err set (unknown option, missing or bad value); "--help" gives
// false with err empty.
bool zv_parse_options(int argc, const char* const* argv, ZvOptions& out, std::string& err);

// The usage text listing every option.
std::string zv_usage();
