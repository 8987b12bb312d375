// The description of one result column as a cursor and the result description see it. An array of
// them ends with an entry whose name is absent. Catalog results use constant tables of these; a
// result read from the engine gets an owned array whose texts are copies kept beside it.
//
// Threads: plain data; an owned array belongs to one cursor of one session.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct CursorColumnDesc {
    const char* name = nullptr; // absent: the end of the array
    int32_t sqlType = 0;        // ODBC type code
    int32_t length = 0;
    int32_t nullable = 0; // 0 or 1
    const char* owner = nullptr;
    const char* table = nullptr;
    int32_t precision = 0;
    int16_t scale = 0;
    int32_t flags = 0; // bit 0: updatable
};

// An array built at run time: the entries (ended by a nameless one) and the texts they point at.
struct CursorColumnArray {
    std::vector<CursorColumnDesc> descs;
    std::deque<std::string> texts; // a deque keeps earlier texts in place while it grows

    // A copy of text that lives as long as the array (none stays none).
    const char* Keep(const char* text) {
        if (!text)
            return nullptr;
        texts.emplace_back(text);
        return texts.back().c_str();
    }
};
