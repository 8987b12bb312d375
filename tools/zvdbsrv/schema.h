// zvdbsrv schema model: one database's definition as read from its `schema` text file.
//
// The parser (schema_parse.cpp) fills these records from the text and resolves every name into a
// position, so the root builder and the data layer work with numbers only. Positions are 0-based
// in declaration order: items, indexes (in the order they are defined inside the sets), sets.
// Sizes are in bytes here; the text uses IMAGE units (see README "Schema language").
//
// Threads: plain data, no locking; loaded once at start-up, then only read by the server's poll loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ZvAccess : int { None = 0, Read = 1, Write = 3 }; // the root's access word bits

struct ZvItem {
    std::string name;   // upper case, at most 16 characters
    char type = 'X';    // B, E, I, K, P, U, X or Z (J is stored as I)
    int count = 1;      // elements (array items: more than 1)
    int size = 1;       // bytes of one element
    uint32_t flags = 0; // flag word: 2 date, 4 | (scale + 1) << 4 scaled number, raw bits
    int line = 0;       // declaring line, for messages
};

struct ZvSegment {  // part of an index key or of a full-text field
    int item = 0;   // item position
    int offset = 0; // first byte within the item
    int length = 0; // bytes
};

struct ZvIndex {
    std::string name;
    uint32_t attribute = 0;      // 0x10: keys compare ignoring case
    std::vector<ZvSegment> segs; // 1 to 8
    int line = 0;
};

struct ZvPath {         // as the root carries it, from this set's point of view
    int set = 0;        // related set position
    uint32_t value = 0; // second value of the path entry
    int search = 0;     // search item position in the detail set's item list
    int sort = -1;      // sort item position in the detail set's item list, -1 none
};

struct ZvSetIndex {
    int index = 0;      // index position
    uint32_t value = 0; // second value of the set's index-list entry
};

struct ZvFtsField {
    std::string name;                               // empty: named after its single segment's item
    int mset = -1;                                  // master set the field is reached through, -1 none
    int path_idx = 0;                               // this set's path leading to mset
    uint32_t values[8] = {0, 32, 1, 0, 0, 0, 0, 0}; // further values; [1] longest, [2] shortest word
    uint32_t extra = 0;                             // further value carried by the newest root layout
    std::vector<ZvSegment> segs;                    // 1 to 8
    int line = 0;
};

struct ZvUserAccess {
    std::string user; // upper case; "*" anyone
    ZvAccess access = ZvAccess::None;
};

struct ZvSet {
    std::string name;
    char type = 'D';                   // 'A' automatic master, 'M' manual master, 'D' detail
    uint32_t capacity = 0;             // 0: no limit
    uint32_t value = 0;                // further value of the set record
    std::vector<int> items;            // item positions in record order
    std::vector<uint32_t> item_values; // per-item values, parallel to items
    int key = -1;                      // masters: position of the key item within `items`
    std::vector<ZvPath> paths;
    std::vector<ZvSetIndex> indexes;
    std::vector<ZvFtsField> fts;
    std::vector<ZvUserAccess> access; // per-set overrides of the database's user list
    int record_length = 0;            // bytes
    int line = 0;
};

struct ZvAttribute {
    std::string name;
    uint32_t value = 0;
    std::string text;
};

struct ZvSchema {
    std::vector<ZvItem> items;
    std::vector<ZvIndex> indexes;
    std::vector<ZvSet> sets;
    std::vector<ZvAttribute> attributes;
    std::vector<ZvUserAccess> users; // database-wide access
    uint32_t root_value = 0;         // further value of the root header
};

// Parses schema text. `file` names the text in messages. On failure returns false with err =
// "file:line: reason" and `out` in an unspecified state.
bool zvdb_parse_schema(const std::string& text, const std::string& file, ZvSchema& out, std::string& err);

// Reads and parses a schema file.
bool zvdb_read_schema(const std::string& path, ZvSchema& out, std::string& err);

// Access of a user (any case; empty = not logged on) to a set: the set's own lines first, then the
// database's; exact names before "*". A schema without any user or access line is open to all.
ZvAccess zvdb_set_access(const ZvSchema& schema, int set, const std::string& user);
