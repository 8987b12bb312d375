// zvdbsrv schema text: the declarations as written, before names are resolved.
//
// schema_parse.cpp fills a ZvSchemaText line by line; schema_resolve.cpp turns it into the
// numbered ZvSchema. Names stay text here so that a set may refer to items, indexes and masters
// declared further down; every declaration keeps its line for messages.
//
// Threads: any thread; plain data local to one parse (the catalog parses every schema at start-up).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvdbsrv/schema.h"

struct ZvSegText {
    std::string item;
    int offset = -1; // -1: whole item
    int length = -1;
    int line = 0;
};

struct ZvIndexText { // "index" line inside a set
    std::string name;
    bool defines = false; // has "on" segments (a definition), else a use of one defined elsewhere
    uint32_t attribute = 0;
    uint32_t value = 0; // the set's index-list value
    std::vector<ZvSegText> segs;
    int line = 0;
};

struct ZvPathText { // "path" line of a detail set
    std::string search, master, sort;
    uint32_t value = 0;
    int line = 0;
};

struct ZvFtsText {
    std::string name, via;
    uint32_t values[8] = {0, 32, 1, 0, 0, 0, 0, 0};
    uint32_t extra = 0;
    std::vector<ZvSegText> segs;
    int line = 0;
};

struct ZvSetItemText {
    std::string name;
    uint32_t value = 0;
    int line = 0;
};

struct ZvSetText {
    ZvSet set; // name, type, capacity, value, access, line
    std::vector<ZvSetItemText> items;
    std::string key;
    int key_line = 0;
    std::vector<ZvPathText> paths;
    std::vector<ZvIndexText> indexes;
    std::vector<ZvFtsText> fts;
};

struct ZvSchemaText {
    ZvSchema schema; // items, attributes, users and root value are final as parsed
    std::vector<ZvSetText> sets;
};

// Resolves names and checks the whole definition. err = "file:line: reason".
bool zvdb_resolve_schema(ZvSchemaText& text, const std::string& file, ZvSchema& out, std::string& err);

// "file:line: reason"
std::string zvdb_schema_error(const std::string& file, int line, const std::string& reason);
