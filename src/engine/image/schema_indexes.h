// The indexes of an open database as the schema load reads them (DBINFO 503, then 506 or, on a
// server without it, 502), and each item's list of the indexes that start with it.
//
// A server that refuses 506 (condition -31) is asked with 502 for that index and every later one
// of the process.
//
// Threads: the 506/502 choice is process-wide; one thread at a time uses the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/schema_items.h"

inline constexpr int IndexFlag_NoCase = 0x10;
inline constexpr int kMaxIndexSegments = 8;

struct IndexSegment {
    ItemDesc* item = nullptr;
    int offset = 0; // first byte within the item
    int length = 0; // bytes
};

struct IndexDesc {
    int indexno = 0;
    int flags = 0;
    std::string name;
    int seg_cnt = 0;
    IndexSegment segments[kMaxIndexSegments];

    bool no_case() const { return (flags & IndexFlag_NoCase) != 0; }
};

// 1 while DBINFO 506 is asked, 0 after a server refused it. The setter is for tests.
int image_index_info_mode();
void image_set_index_info_mode(int mode);

// Reads the indexes of database dbid (items already loaded) into out and links every index whose
// first segment starts at byte 0 into its item's list. Status as load_schema_items.
int load_schema_indexes(uint32_t dbid, const char* path, const SchemaItems& items,
                        std::vector<std::unique_ptr<IndexDesc>>* out);
