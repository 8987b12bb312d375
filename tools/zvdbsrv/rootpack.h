// zvdbsrv root builder: packs a parsed schema into the root object that closes the open reply.
//
// The layout depends on the root's major version (5 to 12): older majors carry fewer parts, and
// majors 5 and 6 encode item types as storage class plus letter. Every 32-bit word is written in
// the server's announced byte order. Only the object's bytes are produced; the u32 length that
// precedes it on the wire is the caller's.
//
// Threads: any thread; pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvdbsrv/schema.h"

struct ZvRootOptions {
    int major = 12;        // 5 .. 12
    int byte_order = 1234; // 1234 little-endian or 4321 big-endian
    uint32_t root_id = 0;  // majors 11 and 12: the id later references name
    std::string user;      // decides each set's access word
};

// Full root. False with err set when the major or byte order is out of range, or the schema
// holds something the major's layout cannot carry (a flag word using the top byte in majors 5-6).
bool zvdb_pack_root(const ZvSchema& schema, const ZvRootOptions& opt, std::vector<uint8_t>& out,
                    std::string& err);

// Reference to a root already sent on the connection (majors 11 and 12): 12 bytes.
// open_count counts the opens of that root on the connection, this one included.
bool zvdb_pack_root_ref(int major, uint32_t root_id, uint32_t open_count, int byte_order,
                        std::vector<uint8_t>& out, std::string& err);
